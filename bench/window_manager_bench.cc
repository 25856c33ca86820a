// A full-screen repaint of ten overlapping windows, against one memcpy of the 8-bit screen.
#include "window_manager.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "search_path_scope.h"
#include "text_font.h"
#include "video.h"
#include "xfile.h"

namespace {

int gBenchWidth;
int gBenchHeight;
std::vector<unsigned char> gBenchScreen;
long gBenchBlits;

// The 8-bit screen only: the conversion to the display is the video's cost, not composition's.
void benchScreenBlit(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY)
{
    (void)bufferHeight;
    gBenchBlits++;
    for (int y = 0; y < height; y++) {
        memcpy(&gBenchScreen[(size_t)(destY + y) * gBenchWidth + destX],
            buffer + (srcY + y) * pitch + srcX, (size_t)width);
    }
}

int benchVideoInit()
{
    if (directDrawInit(gBenchWidth, gBenchHeight, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, gBenchWidth - 1, gBenchHeight - 1 };
    _scr_blit = benchScreenBlit;
    _mouse_blit = benchScreenBlit;
    _mouse_blit_trans = nullptr;
    gBenchScreen.assign((size_t)gBenchWidth * gBenchHeight, 0);
    return 0;
}

void benchVideoExit()
{
    directDrawFree();
}

// A window manager on a screen of the size, with a font in a folder of its own.
struct BenchWindowManager {
    SearchPathScope searchPath;  // first in, last out: the window manager has let go by then
    std::string folder;
    bool ready = false;
    // The video hooks other benchmarks use.
    Rect savedScreen = _scr_size;
    ScreenBlitFunc *savedBlit = _scr_blit;
    ScreenBlitFunc *savedMouseBlit = _mouse_blit;
    ScreenTransBlitFunc *savedMouseBlitTrans = _mouse_blit_trans;

    BenchWindowManager(int width, int height)
    {
        char pattern[] = "/tmp/ashvale-wm-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<unsigned char> font = fonFileBytes(fonSampleFont(10));
        std::ofstream(folder + "/font0.fon", std::ios::binary)
            .write((const char *)font.data(), (std::streamsize)font.size());
        xbaseOpen(folder.c_str());
        fontManagerReset();
        gBenchWidth = width;
        gBenchHeight = height;
        ready = windowManagerInit(benchVideoInit, benchVideoExit, 0) == 0;
    }

    ~BenchWindowManager()
    {
        windowManagerExit();
        fontManagerReset();
        std::filesystem::remove_all(folder);
        _scr_size = savedScreen;
        _scr_blit = savedBlit;
        _mouse_blit = savedMouseBlit;
        _mouse_blit_trans = savedMouseBlitTrans;
    }
};

// Nanoseconds of one memcpy of the 8-bit screen: the best of a few batches.
double memcpyScreenNanoseconds(size_t size)
{
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size, 0);
    static constexpr int BATCHES = 5;
    static constexpr int ROUNDS = 20;
    double best = 0;
    for (int batch = 0; batch < BATCHES; batch++) {
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < ROUNDS; round++) {
            from[round] = (unsigned char)round;
            memcpy(to.data(), from.data(), size);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        auto end = std::chrono::steady_clock::now();
        double each = std::chrono::duration<double, std::nano>(end - start).count() / ROUNDS;
        if (batch == 0 || each < best) {
            best = each;
        }
    }
    return best;
}

// "x_memcpy" is one full repaint over one memcpy of the screen, measured in the same run.
void BM_WindowManagerRefreshAll(benchmark::State &state)
{
    int width = (int)state.range(0);
    int height = (int)state.range(1);
    BenchWindowManager manager(width, height);
    if (!manager.ready) {
        state.SkipWithError("window manager did not start");
        return;
    }

    // Ten windows, each 60% of the screen, stepped across it so that every one overlaps others.
    int windowWidth = width * 6 / 10;
    int windowHeight = height * 6 / 10;
    for (int index = 0; index < 10; index++) {
        int x = (width - windowWidth) * index / 9;
        int y = (height - windowHeight) * ((index * 7) % 10) / 9;
        int windowId = windowCreate(x, y, windowWidth, windowHeight, index + 1, 0);
        if (windowId == -1) {
            state.SkipWithError("no window");
            return;
        }
    }

    double baseline = memcpyScreenNanoseconds((size_t)width * height);
    Rect screen = _scr_size;
    gBenchBlits = 0;
    windowRefreshAll(&screen);
    state.counters["pieces"] = (double)gBenchBlits;

    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        windowRefreshAll(&screen);
        benchmark::ClobberMemory();
        auto end = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::nano>(end - start).count();
    }
    state.counters["x_memcpy"] = total / (double)state.iterations() / baseline;
    state.SetBytesProcessed((int64_t)state.iterations() * width * height);
}

BENCHMARK(BM_WindowManagerRefreshAll)->Args({ 640, 480 })->Args({ 1920, 1080 });

}  // namespace
