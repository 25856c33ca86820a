// One input poll with nothing to report: the event pump, the key repeat pass, the tickers,
// the mouse and the button check.
#include "input.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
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

void BM_InputGetInputIdle(benchmark::State &state)
{
    SearchPathScope searchPath;
    // The video hooks other benchmarks use.
    Rect savedScreen = _scr_size;
    ScreenBlitFunc *savedBlit = _scr_blit;
    ScreenBlitFunc *savedMouseBlit = _mouse_blit;
    ScreenTransBlitFunc *savedMouseBlitTrans = _mouse_blit_trans;

    char pattern[] = "/tmp/ashvale-input-bench-XXXXXX";
    std::string folder = mkdtemp(pattern);
    std::vector<unsigned char> font = fonFileBytes(fonSampleFont(10));
    std::ofstream(folder + "/font0.fon", std::ios::binary)
        .write((const char *)font.data(), (std::streamsize)font.size());
    xbaseOpen(folder.c_str());
    fontManagerReset();

    if (windowManagerInit(benchInputVideoInit, benchInputVideoExit, 0) != 0) {
        state.SkipWithError("window manager did not start");
        std::filesystem::remove_all(folder);
        _scr_size = savedScreen;
        _scr_blit = savedBlit;
        _mouse_blit = savedMouseBlit;
        _mouse_blit_trans = savedMouseBlitTrans;
        return;
    }

    // A few tickers, as the game keeps registered.
    tickersAdd(benchTicker);
    tickersAdd(benchTicker);
    tickersAdd(benchTicker);

    int codes = 0;
    for (auto _ : state) {
        codes += inputGetInput() != -1;
    }
    benchmark::DoNotOptimize(codes);
    state.counters["codes"] = codes;

    windowManagerExit();
    fontManagerReset();
    std::filesystem::remove_all(folder);
    _scr_size = savedScreen;
    _scr_blit = savedBlit;
    _mouse_blit = savedMouseBlit;
    _mouse_blit_trans = savedMouseBlitTrans;
}

BENCHMARK(BM_InputGetInputIdle);

}  // namespace
