// The program's start-up on the generated set, on the real clock: from starting it in a child
// process to its main menu's first frame (the first step of the menu's fade-in) and to the
// menu's first input poll (the fade done, ready for input), and its peak resident set there.
// The child is the shipped main function with the end-to-end tests' probe, which reports at
// both points and leaves. It measures the real window: without an X server it is skipped.
#include <algorithm>
#include <filesystem>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_window.h"
#include "content_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;

double secondsNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

struct StartFigures {
    double firstFrameSeconds = 0;  // from the fork to the menu's first frame
    double seconds = 0;            // from the fork to the menu's first input poll
    long peakKb = 0;               // the peak resident set at the menu
    long ownKb = 0;                // of it, the program's own memory resident then
    long filesKb = 0;              // and the mapped files (the program and its libraries)
    long processorMs = 0;
};

// One start; false when the program did not get to its menu.
bool startOnce(const std::string &folder, StartFigures *figures)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return false;
    }
    double started = secondsNow();
    pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        close(channel[0]);
        close(channel[1]);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASHVALE_E2E_TRACE", "/dev/null", 1);
        setenv("ASHVALE_E2E_EXIT_AT_MENU", "1", 1);
        unsetenv("ASHVALE_TEST_CLOCK");
        unsetenv("ASHVALE_DEBUG");
        execl(ASHVALE_E2E_PROBE_PATH, ASHVALE_E2E_PROBE_PATH, (char *)nullptr);
        _exit(127);
    }
    close(channel[1]);

    // The debug output is off: the probe's own lines are all there is on its output.
    FILE *output = fdopen(channel[0], "r");
    char line[256];
    bool reached = false;
    while (output != nullptr && fgets(line, sizeof(line), output) != nullptr) {
        if (strstr(line, "e2e: the menu's first frame") == line) {
            figures->firstFrameSeconds = secondsNow() - started;
        }
        if (sscanf(line,
                "e2e: at the menu, peak resident %ld kB, own %ld kB, files %ld kB, processor %ld "
                "ms",
                &figures->peakKb, &figures->ownKb, &figures->filesKb, &figures->processorMs)
            == 4) {
            figures->seconds = secondsNow() - started;
            reached = true;
            break;
        }
    }
    if (output != nullptr) {
        fclose(output);
    } else {
        close(channel[0]);
    }
    if (!reached) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return reached;
}

void BM_StartUpToTheMainMenu(benchmark::State &state)
{
    if (!benchWindowAvailable()) {
        state.SkipWithError("no OpenGL window (run under an X server)");
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "startup-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string folder = pattern;
    contentWriteGame(contentBuild(), folder, false);

    StartFigures most;
    std::vector<double> firstFrames;
    for (auto _ : state) {
        StartFigures figures;
        if (!startOnce(folder, &figures)) {
            state.SkipWithError("the program did not reach its menu");
            break;
        }
        state.SetIterationTime(figures.seconds);
        firstFrames.push_back(figures.firstFrameSeconds);
        most.peakKb = std::max(most.peakKb, figures.peakKb);
        most.ownKb = std::max(most.ownKb, figures.ownKb);
        most.filesKb = std::max(most.filesKb, figures.filesKb);
        most.processorMs = std::max(most.processorMs, figures.processorMs);
    }
    // The time is to the menu ready for input: its fade-in (0.7 s) is part of what the player
    // sees. The first frame is the start-up's own cost.
    if (!firstFrames.empty()) {
        std::sort(firstFrames.begin(), firstFrames.end());
        state.counters["first_frame_ms"] = firstFrames[firstFrames.size() / 2] * 1000.0;
    }
    state.counters["peak_MB"] = (double)most.peakKb / 1024.0;
    state.counters["own_MB"] = (double)most.ownKb / 1024.0;
    state.counters["files_MB"] = (double)most.filesKb / 1024.0;
    state.counters["processor_ms"] = (double)most.processorMs;

    std::error_code error;
    fs::remove_all(folder, error);
}

}  // namespace

// A start is a whole process: counted, not timed to a minimum.
BENCHMARK(BM_StartUpToTheMainMenu)
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
