// One input poll with nothing to report (the event pump, the key repeat pass, the tickers, the
// mouse and the button check), and the share of a core a screen that waits for the player takes.
#include "input.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <time.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "compat.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "fps_limiter.h"
#include "screen_kit.h"
#include "search_path_scope.h"
#include "video.h"
#include "window_manager.h"
#include "xfile.h"

namespace {

void benchDiscardBlit(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY)
{
    benchmark::DoNotOptimize(buffer);
    (void)pitch;
    (void)bufferHeight;
    (void)srcX;
    (void)srcY;
    (void)width;
    (void)height;
    (void)destX;
    (void)destY;
}

int benchInputVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, 639, 479 };
    _scr_blit = benchDiscardBlit;
    _mouse_blit = benchDiscardBlit;
    _mouse_blit_trans = nullptr;
    return 0;
}

void benchInputVideoExit()
{
    directDrawFree();
}

int gTickerRuns;

void benchTicker()
{
    gTickerRuns++;
}

// A window manager over a discarding screen, with a font and a few tickers as the game keeps
// registered; the video hooks other benchmarks use are put back at the end.
class InputBenchScreen {
public:
    InputBenchScreen()
        : mScreen(_scr_size)
        , mBlit(_scr_blit)
        , mMouseBlit(_mouse_blit)
        , mMouseBlitTrans(_mouse_blit_trans)
    {
        char pattern[] = "/tmp/ashvale-input-bench-XXXXXX";
        mFolder = mkdtemp(pattern);
        std::vector<unsigned char> font = fonFileBytes(fonSampleFont(10));
        std::ofstream(mFolder + "/font0.fon", std::ios::binary)
            .write((const char *)font.data(), (std::streamsize)font.size());
        xbaseOpen(mFolder.c_str());
        fontManagerReset();
        mStarted = windowManagerInit(benchInputVideoInit, benchInputVideoExit, 0) == 0;
        if (mStarted) {
            tickersAdd(benchTicker);
            tickersAdd(benchTicker);
            tickersAdd(benchTicker);
        }
    }

    ~InputBenchScreen()
    {
        if (mStarted) {
            windowManagerExit();
        }
        fontManagerReset();
        std::filesystem::remove_all(mFolder);
        _scr_size = mScreen;
        _scr_blit = mBlit;
        _mouse_blit = mMouseBlit;
        _mouse_blit_trans = mMouseBlitTrans;
    }

    bool started() const
    {
        return mStarted;
    }

private:
    SearchPathScope mSearchPath;
    Rect mScreen;
    ScreenBlitFunc *mBlit;
    ScreenBlitFunc *mMouseBlit;
    ScreenTransBlitFunc *mMouseBlitTrans;
    std::string mFolder;
    bool mStarted = false;
};

void BM_InputGetInputIdle(benchmark::State &state)
{
    InputBenchScreen screen;
    if (!screen.started()) {
        state.SkipWithError("window manager did not start");
        return;
    }
    int codes = 0;
    for (auto _ : state) {
        codes += inputGetInput() != -1;
    }
    benchmark::DoNotOptimize(codes);
    state.counters["codes"] = codes;
}

BENCHMARK(BM_InputGetInputIdle);

double benchClockSeconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// The frames of a screen that waits for the player under the real clock (the load and save
// screens' and the file pickers' loop: a poll, then the kit's frame limiter, 41 ms a frame): the
// share of one core the process uses while a player reads the screen, its processor time over
// the time that passed, in per cent.
void BM_InputWaitingScreenCpuShare(benchmark::State &state)
{
    InputBenchScreen screen;
    if (!screen.started()) {
        state.SkipWithError("window manager did not start");
        return;
    }
    if (compatTimeIsReplaced()) {
        state.SkipWithError("needs the real clock");
        return;
    }
    constexpr unsigned int kFrameMs = 41;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        double cpuStart = benchClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double wallStart = benchClockSeconds(CLOCK_MONOTONIC);
        unsigned int start = getTicks();
        sharedFpsLimiter.mark();
        benchmark::DoNotOptimize(inputGetInput());
        screenKitEndFrameAfter(start, kFrameMs);
        cpu += benchClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        wall += benchClockSeconds(CLOCK_MONOTONIC) - wallStart;
    }
    state.counters["cpu_share_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["frame_ms"] = 1000.0 * wall / (double)state.iterations();
}

BENCHMARK(BM_InputWaitingScreenCpuShare)->Iterations(48)->Unit(benchmark::kMillisecond);

}  // namespace
