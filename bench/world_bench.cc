// The generated content set through the world components: frames of the game's work per second
// with the view refreshed as the world asks and nothing else drawn, a full redraw of the map
// view at 1920x1080 against a memcpy of the same 8-bit frame, the content loaded and its first
// frame drawn, and the peak memory of a run.
#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "compat.h"
#include "content_writer.h"
#include "input.h"
#include "map.h"
#include "object.h"
#include "scripts.h"
#include "tile.h"

namespace {

uint32_t gBenchClock = 0;  // ms; the frames step it, so the game's time moves with them

uint32_t benchClock()
{
    return gBenchClock;
}

// The content written once into a temp folder, which is the working folder while it lives.
class WorldBenchContent {
public:
    WorldBenchContent()
    {
        if (getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr) {
            abort();
        }
        char pattern[] = "/tmp/world-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        if (!contentWriteFolder(contentBuild(), mFolder + "/content")) {
            abort();
        }
        compatSetTimeProc(benchClock);
    }

    ~WorldBenchContent()
    {
        compatSetTimeProc(nullptr);
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    // Starts the world over a view of that size, loads the first map and shows the player;
    // false, with the benchmark skipped and the world stopped, on failure.
    bool start(benchmark::State &state, std::vector<unsigned char> &view, int width, int height)
    {
        view.assign((size_t)width * height, 0);
        std::filesystem::remove_all(mFolder + "/patches");
        if (contentWorldStart((mFolder + "/content").c_str(), view.data(), width, height) != 0
            || mapLoadByName(CONTENT_HAVEN_FILE) != 0) {
            state.SkipWithError("the content did not load");
            contentWorldStop();
            return false;
        }
        objectShow(gDude, nullptr);
        return true;
    }

private:
    std::string mFolder;
    char mSavedFolder[4096];
};

// One frame of the game's work, as the scenario test steps it.
void worldFrame()
{
    gBenchClock += 50;
    tickersExecute();
    scriptsHandleRequests();
    mapHandleTransition();
}

// Keeps the player walking between the start and the door's hex.
void keepWalking()
{
    if (animationIsBusy(gDude) == 0) {
        int target =
            gDude->tile == CONTENT_START_TILE ? CONTENT_DOOR_TILE + 200 : CONTENT_START_TILE;
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        animationRegisterMoveToTile(gDude, target, 0, -1, 0);
        reg_anim_end();
    }
}

long peakResidentKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Frames per second of the first map with the player walking back and forth, the map's
// scripts and critters running, and the view only refreshed where the world asks.
void BM_WorldScenarioTicks(benchmark::State &state)
{
    WorldBenchContent content;
    std::vector<unsigned char> view;
    if (!content.start(state, view, 640, 480)) {
        return;
    }
    for (auto _ : state) {
        keepWalking();
        worldFrame();
        benchmark::DoNotOptimize(gDude->tile);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_rss_kb"] = (double)peakResidentKilobytes();
    contentWorldStop();
}

BENCHMARK(BM_WorldScenarioTicks);

// A full redraw of the map view at 1920x1080; vs_memcpy is its time over a memcpy of the same
// frame measured in the same run (the aim: within 20).
void BM_WorldRedrawFullView(benchmark::State &state)
{
    WorldBenchContent content;
    std::vector<unsigned char> view;
    if (!content.start(state, view, 1920, 1080)) {
        return;
    }
    tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW);

    std::vector<unsigned char> copy(view.size());
    constexpr int kCopies = 200;
    auto copyStart = std::chrono::steady_clock::now();
    for (int index = 0; index < kCopies; index++) {
        memcpy(copy.data(), view.data(), view.size());
        benchmark::ClobberMemory();
    }
    double copySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count()
        / kCopies;

    auto redrawStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tileWindowRefresh();
        benchmark::DoNotOptimize(view.data());
    }
    double redrawSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - redrawStart).count()
        / (double)state.iterations();
    state.counters["vs_memcpy"] = redrawSeconds / copySeconds;
    state.SetBytesProcessed(state.iterations() * (int64_t)view.size());
    contentWorldStop();
}

BENCHMARK(BM_WorldRedrawFullView)->Unit(benchmark::kMicrosecond);

// The world started over the content, the first map loaded and its first frame drawn (the
// aim: under 100 ms).
void BM_WorldLoadAndFirstFrame(benchmark::State &state)
{
    WorldBenchContent content;
    std::vector<unsigned char> view;
    for (auto _ : state) {
        if (!content.start(state, view, 640, 480)) {
            return;
        }
        tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW);
        tileWindowRefresh();
        benchmark::DoNotOptimize(view.data());
        state.PauseTiming();
        contentWorldStop();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_WorldLoadAndFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
