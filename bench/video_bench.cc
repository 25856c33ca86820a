#include "video.h"

#include <chrono>
#include <string.h>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "thread_clock.h"

namespace {

// The screen surfaces at a size, with a palette and a full-screen 8-bit picture to show.
struct BenchScreen {
    std::vector<unsigned char> picture;
    int width;
    int height;

    BenchScreen(int w, int h)
        : picture((size_t)w * h)
        , width(w)
        , height(h)
    {
        for (size_t i = 0; i < picture.size(); i++) {
            picture[i] = (unsigned char)(i * 2654435761u >> 24);
        }
        directDrawInit(w, h, 8);
        unsigned char palette[768];
        for (int i = 0; i < 768; i++) {
            palette[i] = (unsigned char)(i * 7 % 64);
        }
        directDrawSetPalette(palette);
        _scr_size = { 0, 0, w - 1, h - 1 };
    }

    ~BenchScreen()
    {
        directDrawFree();
    }

    void show()
    {
        _scr_blit(picture.data(), width, height, 0, 0, width, height, 0, 0);
    }
};

// Nanoseconds of one memcpy of a 32-bit frame of the size, measured now: the best of a few
// batches, so that a busy moment does not flatter the ratio.
double memcpyFrameNanoseconds(int width, int height)
{
    size_t size = (size_t)width * height * 4;
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size, 0);
    static constexpr int BATCHES = 5;
    static constexpr int ROUNDS = 20;
    memcpy(to.data(), from.data(), size);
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

void BM_VideoMemcpyFrame32(benchmark::State &state)
{
    size_t size = (size_t)state.range(0) * state.range(1) * 4;
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size, 0);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

// The screen blit: copy into the 8-bit surface (the present converts it).
// "x_memcpy" is the time of one blit over one memcpy of the 32-bit frame.
void BM_VideoBlitConvert(benchmark::State &state)
{
    int width = (int)state.range(0);
    int height = (int)state.range(1);
    BenchScreen screen(width, height);
    double baseline = memcpyFrameNanoseconds(width, height);

    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        screen.show();
        auto end = std::chrono::steady_clock::now();
        total += std::chrono::duration<double, std::nano>(end - start).count();
    }
    state.counters["x_memcpy"] = total / (double)state.iterations() / baseline;
}

static constexpr int RATIO_ROUNDS = 21;
static constexpr int RATIO_COPIES = 4;  // memcpys a round

// Blit, convert and present through a software renderer on a plain window, as the program's
// unscaled window does, with the fastest conversion the limit allows on this processor; the
// label names it. "x_memcpy" is one frame over one memcpy of the 32-bit frame, from interleaved
// rounds on the thread's clock.
void blitPresent(benchmark::State &state, VideoConversion fastest)
{
    int width = (int)state.range(0);
    int height = (int)state.range(1);
    // The window surface is the window system's own, not a GL texture, as the program sets it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window *window = SDL_CreateWindow("bench", 0, 0, width, height, 0);
    SDL_Renderer *renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        return;
    }
    SDL_RenderSetLogicalSize(renderer, width, height);
    gSdlRenderer = renderer;
    gSdlTexture = SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);

    state.SetLabel(videoConversionName(videoLimitConversion(fastest)));
    {
        BenchScreen screen(width, height);
        auto frame = [&] {
            screen.show();
            renderPresent();
        };
        for (auto _ : state) {
            frame();
        }

        size_t size = (size_t)width * height * 4;
        std::vector<unsigned char> from(size, 1);
        std::vector<unsigned char> to(size, 0);
        auto copy = [&] {
            memcpy(to.data(), from.data(), size);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        };
        auto copies = [&] {
            for (int index = 0; index < RATIO_COPIES; index++) {
                copy();
            }
        };
        state.counters["x_memcpy"] =
            benchInterleavedRatio(RATIO_ROUNDS, frame, copies) * RATIO_COPIES;
    }

    SDL_DestroyTexture(gSdlTexture);
    gSdlTexture = nullptr;
    SDL_DestroyRenderer(renderer);
    gSdlRenderer = nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    videoLimitConversion(VIDEO_CONVERSION_VBMI);
}

void BM_VideoBlitPresent(benchmark::State &state)
{
    blitPresent(state, VIDEO_CONVERSION_VBMI);
}

// The same as on a processor without AVX-512 byte permutes, and one without AVX2 either.
void BM_VideoBlitPresentAvx2(benchmark::State &state)
{
    blitPresent(state, VIDEO_CONVERSION_AVX2);
}

void BM_VideoBlitPresentPlain(benchmark::State &state)
{
    blitPresent(state, VIDEO_CONVERSION_PLAIN);
}

}  // namespace

BENCHMARK(BM_VideoMemcpyFrame32)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_VideoBlitConvert)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_VideoBlitPresent)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_VideoBlitPresentAvx2)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_VideoBlitPresentPlain)->Args({ 640, 480 })->Args({ 1920, 1080 });
