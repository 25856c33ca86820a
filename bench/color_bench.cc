#include "color.h"

#include <string.h>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "direct_draw.h"
#include "fps_limiter.h"
#include "palette_file.h"
#include "video.h"

// Loading a palette file without its tables computes the intensity and mix tables; one with
// them only copies. The copy is the baseline.
static void colorBenchLoad(benchmark::State &state, bool tagged)
{
    static const std::vector<unsigned char> cmap = paletteFixtureCmap();
    static const std::vector<unsigned char> table = paletteNearestColorTable(cmap);
    std::vector<unsigned char> tables(3 * 65536, 1);
    paletteMemoryFilesInstall();
    paletteMemoryFileAdd("bench.pal", paletteFileBytes(cmap, table, tagged ? &tables : nullptr));
    for (auto _ : state) {
        bool loaded = colorPaletteLoad("bench.pal");
        benchmark::DoNotOptimize(loaded);
        benchmark::ClobberMemory();
    }
    paletteMemoryFilesUninstall();
}

static void BM_ColorTablesLoadStored(benchmark::State &state)
{
    colorBenchLoad(state, true);
}

BENCHMARK(BM_ColorTablesLoadStored);

static void BM_ColorTablesCompute(benchmark::State &state)
{
    colorBenchLoad(state, false);
}

BENCHMARK(BM_ColorTablesCompute);

// A 640 x 480 screen presented through a software renderer at every fade step, as on screen.
class FadeScreen {
public:
    FadeScreen()
    {
        mLimiter = sharedFpsLimiter;
        sharedFpsLimiter = FpsLimiter(100000);  // measure the work, not the frame waits
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        mWindow = SDL_CreateWindow("bench", 0, 0, 640, 480, 0);
        if (mWindow != nullptr) {
            gSdlRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        }
        if (gSdlRenderer != nullptr) {
            gSdlTexture = SDL_CreateTexture(
                gSdlRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
        }
        directDrawInit(640, 480, 8);
        for (int y = 0; y < 480; y++) {
            memset((unsigned char *)gSdlSurface->pixels + y * gSdlSurface->pitch, y & 0xFF, 640);
        }
    }

    ~FadeScreen()
    {
        directDrawFree();
        destroyRenderer();
        if (mWindow != nullptr) {
            SDL_DestroyWindow(mWindow);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sharedFpsLimiter = mLimiter;
    }

private:
    FpsLimiter mLimiter;
    SDL_Window *mWindow = nullptr;
};

// One present of the whole screen in new colours.
static void BM_ColorScreenConvertBaseline(benchmark::State &state)
{
    FadeScreen screen;
    for (auto _ : state) {
        videoMarkAllChanged();
        renderPresent();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ColorScreenConvertBaseline);

// steps = 1 shows two palettes: step 0 and the target.
static void BM_ColorPaletteFadeStep(benchmark::State &state)
{
    FadeScreen screen;
    unsigned char from[COLOR_PALETTE_SIZE];
    unsigned char to[COLOR_PALETTE_SIZE];
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        from[i] = (unsigned char)(i % 64);
        to[i] = (unsigned char)(63 - i % 64);
    }
    for (auto _ : state) {
        colorPaletteFadeBetween(from, to, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK(BM_ColorPaletteFadeStep);
