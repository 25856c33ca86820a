/*
 * Measures how fast the drawing routines work on one-byte pixels, mostly over a 1920 x 1080
 * buffer, with plain memset and memcpy timed on the same area as a floor to compare against.
 * Buffers are allocated and filled before the timed loop, so the loop holds little but the routine
 * under test. Each iteration ends by clobbering memory, which makes the compiler treat the writes
 * as seen. Results are bytes per second, except for lines and rectangles, which count pixels.
 */
#include "draw.h"

#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

static constexpr int WIDTH = 1920;
static constexpr int HEIGHT = 1080;
static constexpr int64_t AREA = (int64_t)WIDTH * HEIGHT;

// A picture with about a quarter of its pixels transparent.
std::vector<unsigned char> makePicture(int width, int height)
{
    std::vector<unsigned char> picture((size_t)width * height);
    for (size_t i = 0; i < picture.size(); i++) {
        // Bits 24 to 31 of the product give scattered but repeatable values. Index 1 gives 158,
        // which stays; index 2 gives 60, a multiple of four, and becomes 0.
        unsigned char value = (unsigned char)(i * 2654435761u >> 24);
        picture[i] = (value & 3) == 0 ? 0 : value;
    }
    return picture;
}

void BM_DrawMemsetBaseline(benchmark::State &state)
{
    std::vector<unsigned char> dest(AREA);
    for (auto _ : state) {
        memset(dest.data(), 7, AREA);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

void BM_DrawMemcpyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> src = makePicture(WIDTH, HEIGHT);
    std::vector<unsigned char> dest(AREA);
    for (auto _ : state) {
        memcpy(dest.data(), src.data(), AREA);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

void BM_DrawFill(benchmark::State &state)
{
    std::vector<unsigned char> dest(AREA);
    for (auto _ : state) {
        // Same value and area as the memset baseline, so the two rates compare directly.
        bufferFill(dest.data(), WIDTH, HEIGHT, WIDTH, 7);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

// range(0): 0 opaque, 1 transparent.
void BM_DrawCopy(benchmark::State &state)
{
    std::vector<unsigned char> src = makePicture(WIDTH, HEIGHT);
    std::vector<unsigned char> dest(AREA);
    bool transparent = state.range(0) != 0;
    for (auto _ : state) {
        if (transparent) {
            blitBufferToBufferTrans(src.data(), WIDTH, HEIGHT, WIDTH, dest.data(), WIDTH);
        } else {
            blitBufferToBuffer(src.data(), WIDTH, HEIGHT, WIDTH, dest.data(), WIDTH);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

// range(0): 0 opaque, 1 transparent; range(1): 0 enlarge 640x360 to full, 1 shrink full to
// 640x360. Bytes count the destination.
void BM_DrawStretch(benchmark::State &state)
{
    bool transparent = state.range(0) != 0;
    bool shrink = state.range(1) != 0;
    // Both directions scale by three along each axis; only the roles of the two sizes swap.
    int srcWidth = shrink ? WIDTH : 640;
    int srcHeight = shrink ? HEIGHT : 360;
    int destWidth = shrink ? 640 : WIDTH;
    int destHeight = shrink ? 360 : HEIGHT;
    std::vector<unsigned char> src = makePicture(srcWidth, srcHeight);
    std::vector<unsigned char> dest((size_t)destWidth * destHeight);
    for (auto _ : state) {
        if (transparent) {
            blitBufferToBufferStretchTrans(src.data(), srcWidth, srcHeight, srcWidth, dest.data(),
                destWidth, destHeight, destWidth);
        } else {
            blitBufferToBufferStretch(src.data(), srcWidth, srcHeight, srcWidth, dest.data(),
                destWidth, destHeight, destWidth);
        }
        benchmark::ClobberMemory();
    }
    // Enlarging counts 2,073,600 bytes an iteration and shrinking 230,400, so the rates compare
    // the cost per destination pixel.
    state.SetBytesProcessed(state.iterations() * destWidth * destHeight);
}

void BM_DrawSwapColors(benchmark::State &state)
{
    std::vector<unsigned char> dest = makePicture(WIDTH, HEIGHT);
    for (auto _ : state) {
        // The picture is not rebuilt between iterations, so each pass starts from what the last
        // one left. Neither 5 nor 9 is a multiple of four, so makePicture keeps pixels of both
        // values.
        _swap_color_buf(dest.data(), WIDTH, HEIGHT, WIDTH, 5, 9);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

void BM_DrawLighten(benchmark::State &state)
{
    std::vector<unsigned char> dest = makePicture(WIDTH, HEIGHT);
    for (auto _ : state) {
        _lighten_buf(dest.data(), WIDTH, HEIGHT, WIDTH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

// A filled disc in the middle of the area.
void BM_DrawOutline(benchmark::State &state)
{
    std::vector<unsigned char> shape(AREA, 0);
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            int dx = x - WIDTH / 2;
            int dy = y - HEIGHT / 2;
            // The comparison is strict, so the middle row is set from x = 561 to 1359, and 140
            // empty rows remain below the disc.
            if (dx * dx + dy * dy < 400 * 400) {
                shape[(size_t)y * WIDTH + x] = 5;
            }
        }
    }
    std::vector<unsigned char> dest(AREA);
    for (auto _ : state) {
        // The outline is drawn into dest itself, so the plain disc is copied back before each
        // pass, with the clock stopped to keep the copy out of the result.
        state.PauseTiming();
        memcpy(dest.data(), shape.data(), AREA);
        state.ResumeTiming();
        bufferOutline(dest.data(), WIDTH, HEIGHT, WIDTH, 9);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AREA);
}

// Lines across the whole area in every direction, and the largest rectangle outline.
void BM_DrawLinesAndRects(benchmark::State &state)
{
    std::vector<unsigned char> dest(AREA);
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int x = 0; x < WIDTH; x += 64) {
            // The call passes no height, so both ends must lie inside the buffer. The far end
            // mirrors the start: x = 0 runs to 1919 and the last start, 1856, runs to 63, which
            // turns the slope from one side to the other.
            bufferDrawLine(dest.data(), WIDTH, x, 0, WIDTH - 1 - x, HEIGHT - 1, 3);
            pixels += HEIGHT;
        }
        for (int y = 0; y < HEIGHT; y += 64) {
            bufferDrawLine(dest.data(), WIDTH, 0, y, WIDTH - 1, HEIGHT - 1 - y, 4);
            pixels += WIDTH;
        }
        bufferDrawRect(dest.data(), WIDTH, 0, 0, WIDTH - 1, HEIGHT - 1, 5);
        pixels += 2 * (WIDTH + HEIGHT);
        benchmark::ClobberMemory();
    }
    // The total already spans all iterations; kIsRate divides it by the elapsed time.
    state.counters["pixels_per_second"] =
        benchmark::Counter((double)pixels, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DrawMemsetBaseline);
BENCHMARK(BM_DrawMemcpyBaseline);
BENCHMARK(BM_DrawFill);
BENCHMARK(BM_DrawCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_DrawStretch)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 })->Args({ 1, 1 });
BENCHMARK(BM_DrawSwapColors);
BENCHMARK(BM_DrawLighten);
BENCHMARK(BM_DrawOutline);
BENCHMARK(BM_DrawLinesAndRects);
