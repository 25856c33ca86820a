/*
 * Runs a program in a child process over a fresh folder and reports how it ended. harnessRun
 * prepares the folder, has recording() turn the input into bytes for a file, forks, and lets
 * startChild set up the environment and exec; the parent waits, decodes the status and loads the
 * output, which harnessVerdict condenses for a failure message. The input helpers just build
 * entries for that recording. The content functions near the end supply folders for runs to copy,
 * through one cache helper, and remember them in function statics.
 */
#include "harness.h"

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "content_cache.h"
#include "content_writer.h"
#include "temp_dir.h"
#include "vcr_writer.h"

namespace {

constexpr int kStartX = 320;
constexpr int kStartY = 240;
constexpr unsigned int kFrameMs = 16;  // the recording's time of a frame: the game's 60 a second

long long nowMs()
{
    // A monotonic clock, so that setting the system's time does not move a deadline.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The input as a recording: an initial state, then each event at its poll.
std::vector<unsigned char> recording(const std::vector<HarnessInput> &input)
{
    // Mouse entries hold steps from the previous position, so the input must be walked in frame
    // order; the stable sort keeps the caller's order within a frame.
    std::vector<HarnessInput> ordered = input;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const HarnessInput &a, const HarnessInput &b) { return a.frame < b.frame; });

    struct Timed {
        int frame;
        VcrEntry entry;
    };

    std::vector<Timed> events;
    int x = kStartX;
    int y = kStartY;
    auto at = [](int frame) { return (unsigned int)frame * kFrameMs; };
    for (const HarnessInput &event : ordered) {
        int frame = std::max(event.frame, 1);
        switch (event.kind) {
            case HarnessInput::KEY:
                events.push_back({ frame, vcrKeyEntry(at(frame), frame, event.a) });
                events.push_back(
                    { frame + 1, vcrKeyEntry(at(frame + 1), frame + 1, event.a, true) });
                break;
            case HarnessInput::MOVE:
            case HarnessInput::HOLD:
            case HarnessInput::CLICK: {
                // The step is the new position less the last one: a first click at (45, 32) is
                // written as -275, -208. The button entries after it step by 0, 0 and leave the
                // cursor there.
                events.push_back(
                    { frame, vcrMouseEntry(at(frame), frame, event.a - x, event.b - y, 0) });
                x = event.a;
                y = event.b;
                if (event.kind == HarnessInput::CLICK) {
                    int button = event.c != 0 ? 2 : 1;
                    events.push_back(
                        { frame + 1, vcrMouseEntry(at(frame + 1), frame + 1, 0, 0, button) });
                    events.push_back(
                        { frame + 2, vcrMouseEntry(at(frame + 2), frame + 2, 0, 0, 0) });
                } else if (event.kind == HarnessInput::HOLD) {
                    // Down on every frame of the hold, as a held button reads.
                    int last = frame + std::max(event.c, 1);
                    // A hold at frame 10 with c 3 is down at 11, 12 and 13 and up at 14; a c below
                    // 1 counts as 1.
                    for (int down = frame + 1; down <= last; down++) {
                        events.push_back({ down, vcrMouseEntry(at(down), down, 0, 0, 1) });
                    }
                    events.push_back({ last + 1, vcrMouseEntry(at(last + 1), last + 1, 0, 0, 0) });
                }
                break;
            }
        }
    }
    // One input's later entries can lie past the next input's first, such as a key at 15 during a
    // hold from 10 to 30, so the entries need a sort of their own.
    std::stable_sort(events.begin(), events.end(),
        [](const Timed &a, const Timed &b) { return a.frame < b.frame; });

    std::vector<VcrEntry> entries = { vcrInitialStateEntry(kStartX, kStartY, 0) };
    for (const Timed &event : events) {
        entries.push_back(event.entry);
    }
    return vcrRecordingBytes(entries);
}

// In the child: the environment, the folder and the output; then the program. Never returns.
[[noreturn]] void startChild(const HarnessRun &run, const std::string &folder,
    const std::string &outputPath, const std::string &recordingPath)
{
    // A group of its own lets the parent kill the child with what it starts, without hitting the
    // test program.
    setpgid(0, 0);
    int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || chdir(folder.c_str()) != 0) {
        // _exit skips the exit handlers and unwritten stream buffers that fork copied from the
        // test program, which must not run or be written twice.
        _exit(127);
    }
    // Both descriptors share one open file and its offset, so output and errors do not overwrite
    // each other.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close(output);

    std::string driver = run.window ? "x11" : "dummy";
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASHVALE_DEBUG", "1", 1);
    if (run.testClock) {
        setenv("ASHVALE_TEST_CLOCK", "1", 1);
    } else {
        unsetenv("ASHVALE_TEST_CLOCK");
    }
    if (!recordingPath.empty()) {
        setenv("ASHVALE_INPUT_RECORDING", recordingPath.c_str(), 1);
    } else {
        unsetenv("ASHVALE_INPUT_RECORDING");
    }
    if (run.window) {
        // The GL libraries free from modules they unload.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    // Set last, so that a run's own values win over those above.
    for (const auto &[name, value] : run.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::vector<std::string> words;
    if (run.window) {
        words = { "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset" };
    }
    words.push_back(run.program.empty() ? harnessProgramPath() : run.program);
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char *> argv;
    // argv points into the strings of words, so words must not change from here to the exec.
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

HarnessInput harnessKey(int frame, int scancode)
{
    return { HarnessInput::KEY, frame, scancode, 0, 0 };
}

HarnessInput harnessMove(int frame, int x, int y)
{
    return { HarnessInput::MOVE, frame, x, y, 0 };
}

HarnessInput harnessClick(int frame, int x, int y, bool right)
{
    return { HarnessInput::CLICK, frame, x, y, right ? 1 : 0 };
}

HarnessInput harnessHold(int frame, int x, int y, int frames)
{
    return { HarnessInput::HOLD, frame, x, y, frames };
}

void harnessType(std::vector<HarnessInput> &input, int frame, const std::string &letters)
{
    for (char letter : letters) {
        // Relies on SDL's scan codes for A to Z being consecutive: 'c' gives SDL_SCANCODE_A + 2.
        // The step of two frames leaves room for each key's release.
        input.push_back(harnessKey(frame, SDL_SCANCODE_A + (letter - 'a')));
        frame += 2;
    }
}

// A pair of columns moves the point 48 right and 12 up, a single column left over 32 right, and a
// row 16 right and 12 down. With centre and tile both 20100, reverse is 99, left 98, offsetX 272
// and delta 1, so x is 304 and y 182, and the result is (320, 190), the middle of the view.
std::pair<int, int> harnessHexPoint(int centre, int tile)
{
    constexpr int kGridWidth = 200;
    constexpr int kViewWidth = 640;
    constexpr int kViewHeight = 380;
    constexpr int kCellWidth = 32;
    constexpr int kCellHeight = 16;
    // Columns run right to left; the view starts on an even one.
    int reverse = kGridWidth - 1 - centre % kGridWidth;
    int left = reverse & ~1;
    // With an odd reverse the centre's own delta is 1, worth 32 pixels, which the cell width taken
    // off here makes up for. Centre 20101 has reverse 98, offsetX 304 and delta 0, and also lands
    // on (320, 190).
    int offsetX = (kViewWidth - kCellWidth) / 2 - ((reverse & 1) != 0 ? kCellWidth : 0);
    int offsetY = (kViewHeight - kCellHeight) / 2;
    int rows = tile / kGridWidth - centre / kGridWidth;
    int delta = (kGridWidth - 1 - tile % kGridWidth) - left;
    // Rounds down, not toward zero, so that delta - 2 * pairs is 0 or 1 on both sides: delta -1
    // gives pairs -1 and 1 left over, delta -2 gives -1 and 0.
    int pairs = delta >= 0 ? delta / 2 : -((1 - delta) / 2);
    int x = offsetX + 48 * pairs + 32 * (delta - 2 * pairs) + 16 * rows;
    int y = offsetY - 12 * pairs + 12 * rows;
    return { x + kCellWidth / 2, y + kCellHeight / 2 };
}

HarnessInput harnessClickHex(int frame, int centre, int tile)
{
    auto [x, y] = harnessHexPoint(centre, tile);
    return harnessClick(frame, x, y);
}

HarnessResult harnessRun(const HarnessRun &run, const std::string &scratch)
{
    namespace fs = std::filesystem;
    HarnessResult result;
    result.folder = (fs::path(scratch) / "game").string();
    std::error_code error;
    // Saves and settings of an earlier run in the same scratch folder must not carry over into
    // this one.
    fs::remove_all(result.folder, error);
    fs::create_directories(result.folder, error);
    if (!run.content.empty()) {
        fs::copy(run.content, result.folder, fs::copy_options::recursive, error);
    }
    if (error) {
        result.output = "harness: cannot prepare " + result.folder + ": " + error.message();
        return result;
    }

    std::string recordingPath;
    if (!run.input.empty()) {
        recordingPath = (fs::path(scratch) / "input.vcr").string();
        std::vector<unsigned char> bytes = recording(run.input);
        std::ofstream stream(recordingPath, std::ios::binary);
        stream.write((const char *)bytes.data(), (std::streamsize)bytes.size());
        if (!stream) {
            result.output = "harness: cannot write " + recordingPath;
            return result;
        }
    }
    std::string outputPath = (fs::path(scratch) / "output.txt").string();

    pid_t child = fork();
    if (child < 0) {
        result.output = "harness: fork failed";
        return result;
    }
    if (child == 0) {
        // Ends in exec or _exit, so only the parent goes on below. A program that cannot be
        // executed still counts as started, with status 127.
        startChild(run, result.folder, outputPath, recordingPath);
    }
    result.started = true;
    // Both sides set the group, so that a kill right after the fork reaches the whole of it.
    setpgid(child, child);

    int status = 0;
    if (run.timeLimitMs <= 0) {
        // No wall clock: a loaded machine only makes the wait longer.
        while (waitpid(child, &status, 0) == -1 && errno == EINTR) { }
    } else {
        long long deadline = nowMs() + run.timeLimitMs;
        while (true) {
            // Asked before the deadline is checked, so a child that has already ended is not
            // reported as timed out.
            pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                break;
            }
            if (nowMs() >= deadline) {
                result.timedOut = true;
                // The negative id addresses the whole process group. The waitpid after it reaps
                // the child and fills status, so a timed-out result can have its signal set too.
                kill(-child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            usleep(5000);
        }
    }
    if (result.timedOut) {
        // Whatever the child started in its group goes with it.
        kill(-child, SIGKILL);
    }

    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    std::vector<unsigned char> output = readFileBytes(outputPath);
    result.output.assign(output.begin(), output.end());
    return result;
}

std::string harnessVerdict(const HarnessResult &result, int lastLines)
{
    std::string verdict;
    // The time limit is tested ahead of the signal, because the kill leaves a signal in the result
    // as well.
    if (!result.started) {
        verdict = "the program was not started";
    } else if (result.timedOut) {
        verdict = "the program was killed at its time limit";
    } else if (result.signal != 0) {
        verdict = "the program was ended by signal " + std::to_string(result.signal) + " ("
            + strsignal(result.signal) + ")";
    } else {
        verdict = "the program exited with status " + std::to_string(result.exitStatus);
    }
    const std::string &output = result.output;
    // Wherever they are in a long output: the engine's reasons for an end and the sanitizers'
    // reports.
    std::string reasons;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end;
        std::string line = output.substr(start, end - start);
        for (const char *mark :
            { "ashvale: ", "Sanitizer", "runtime error:", "terminate called" }) {
            if (line.find(mark) != std::string::npos) {
                reasons += line + "\n";
                break;
            }
        }
        start = end + 1;
    }
    if (!reasons.empty()) {
        verdict += "\n" + reasons;
    }
    // Steps back over lastLines + 1 newlines, since the one closing the output counts too: with
    // lines a, b and c (6 characters) and lastLines 2, from goes 6, 5, 3, 1 and b and c remain.
    // Without a closing newline one more line is kept.
    size_t from = output.size();
    for (int line = 0; line <= lastLines && from > 0; line++) {
        from = output.rfind('\n', from - 1);
        if (from == std::string::npos) {
            from = 0;
            break;
        }
    }
    return verdict + "\nthe end of its output:\n" + output.substr(from);
}

std::string harnessContentCacheName(const std::string &kind, const std::vector<std::string> &inputs)
{
    // Kind "game" and one file of 1200 bytes changed at 50 s and 7 ns give "game-1200-50.7". A
    // file that stat cannot reach empties the name, which sends cachedContentFolder to its scratch
    // folder.
    std::string name = kind;
    for (const std::string &input : inputs) {
        struct stat file;
        if (stat(input.c_str(), &file) != 0) {
            return std::string();
        }
        name += "-" + std::to_string((long long)file.st_size) + "-"
            + std::to_string((long long)file.st_mtim.tv_sec) + "."
            + std::to_string((long long)file.st_mtim.tv_nsec);
    }
    return name;
}

// The set is made by the engine and the content generator: a change to either makes a new one.
std::vector<std::string> harnessContentCacheInputs()
{
    return { ASHVALE_ENGINE_LIBRARY, ASHVALE_FIXTURES_LIBRARY };
}

namespace {

std::string contentCacheName(const std::string &kind)
{
    return harnessContentCacheName(kind, harnessContentCacheInputs());
}

// KIND's folder in the build's cache, written by WRITE once per build; in a scratch folder kept
// for the process when the cache cannot be used.
std::string cachedContentFolder(
    const std::string &kind, const std::function<bool(const std::string &)> &write)
{
    std::string name = contentCacheName(kind);
    std::string folder;
    if (!name.empty()) {
        folder = contentCacheFolder(ASHVALE_CONTENT_CACHE_FOLDER, name, write);
    }
    if (folder.empty()) {
        // One TempDir serves every kind, each in a folder named after it; it is static because
        // callers keep the returned path.
        static TempDir scratch;
        folder = scratch.file(kind);
        if (!write(folder)) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot write the content set into " << folder;
        }
    }
    return folder;
}

}  // namespace

const ContentSet &harnessContentSet()
{
    static ContentSet set;
    static bool read = false;
    if (!read) {
        // Set before the work, so that a failure is reported once and later calls return the set
        // as it stands.
        read = true;
        std::string folder = cachedContentFolder("set",
            [](const std::string &into) { return contentWriteFolder(contentBuild(), into); });
        if (!contentReadFolder(folder, &set)) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot read the content set from " << folder;
        }
    }
    return set;
}

const std::string &harnessContentFolder()
{
    static std::string folder;
    if (folder.empty()) {
        const ContentSet &set = harnessContentSet();
        folder = cachedContentFolder(
            "game", [&](const std::string &into) { return contentWriteGame(set, into, false); });
    }
    return folder;
}

const std::string &harnessFrameTimedContentFolder()
{
    static std::string folder;
    if (folder.empty()) {
        // A copy, because the erase must not reach the set that the whole process shares. The kind
        // "timed" keeps the smaller set apart from "game" in the cache.
        ContentSet set = harnessContentSet();
        set.files.erase("art/cuts/council.mve");
        folder = cachedContentFolder(
            "timed", [&](const std::string &into) { return contentWriteGame(set, into, false); });
    }
    return folder;
}

std::string harnessProgramPath()
{
    return ASHVALE_PROGRAM_PATH;
}
