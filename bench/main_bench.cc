// One idle frame of the game loop on the generated set's first map at 1920 x 1080, without the
// frame-rate limiter, against a memcpy of the frame's pixels. The program's window needs
// OpenGL: without an X server the frame is skipped with a note.
#include "main.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_window.h"
#include "character_selector.h"
#include "content_writer.h"
#include "game.h"
#include "input.h"
#include "map.h"
#include "object.h"
#include "scripts.h"
#include "video.h"

static constexpr int FRAME_WIDTH = 1920;
static constexpr int FRAME_HEIGHT = 1080;
static constexpr int FRAME_ITERATIONS = 300;

static void BM_MainGameLoopFrame(benchmark::State &state)
{
    if (!benchWindowAvailable()) {
        state.SkipWithError("no OpenGL window (run under an X server)");
        return;
    }

    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "main-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    fs::path folder = pattern;
    contentWriteGame(contentBuild(), folder.string(), false);
    std::ofstream(folder / "xr_res.ini")
        << "[MAIN]\nSCR_WIDTH=" << FRAME_WIDTH << "\nSCR_HEIGHT=" << FRAME_HEIGHT
        << "\nWINDOWED=1\nSCALE_2X=0\n\n[IFACE]\nIFACE_BAR_MODE=1\nIFACE_BAR_WIDTH=640\n";
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    // The video layer leaves its drawing procedures in place after it closes.
    ScreenBlitFunc *blit = _scr_blit;
    ScreenBlitFunc *mouseBlit = _mouse_blit;
    ScreenTransBlitFunc *mouseBlitTrans = _mouse_blit_trans;
    ZeroMemFunc *zeroMem = _zero_mem;

    char arg0[] = "main_bench";
    char *argv[] = { arg0, nullptr };
    if (gameInitWithOptions("ASHVALE II", false, 0, 0, 1, argv) != 0) {
        fs::current_path(previous);
        state.SkipWithError("start-up failed");
        return;
    }
    // The selector waits for a choice: "t" takes the character shown.
    enqueueInputEvent('t');
    characterSelectorOpen();
    char map[] = "HAVEN.MAP";
    _main_load_new(map);
    scriptsEnable();

    for (auto _ : state) {
        mainGameLoopFrame();
    }
    state.SetItemsProcessed(state.iterations());

    scriptsDisable();
    objectHide(gDude, nullptr);
    _map_exit();
    gameReset();
    gameExit();
    _scr_blit = blit;
    _mouse_blit = mouseBlit;
    _mouse_blit_trans = mouseBlitTrans;
    _zero_mem = zeroMem;
    fs::current_path(previous);
    std::error_code error;
    fs::remove_all(folder, error);
}

// Start-up runs once per process: the frames are counted, not timed to a minimum.
BENCHMARK(BM_MainGameLoopFrame)->Iterations(FRAME_ITERATIONS)->Unit(benchmark::kMicrosecond);

static void BM_MainGameLoopFrameMemcpy(benchmark::State &state)
{
    std::vector<unsigned char> source((size_t)FRAME_WIDTH * FRAME_HEIGHT, 7);
    std::vector<unsigned char> destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MainGameLoopFrameMemcpy)->Unit(benchmark::kMicrosecond);
