// The copy a buffered movie frame takes on its way to a full-HD window: 640 x 480 stretched to
// 1920 x 1080, against a plain copy of the same output size.
#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "window.h"

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kWindowWidth = 1920;
constexpr int kWindowHeight = 1080;

std::vector<unsigned char> frame()
{
    std::vector<unsigned char> pixels((size_t)kFrameWidth * kFrameHeight);
    for (size_t index = 0; index < pixels.size(); index++) {
        // Only the low 8 bits are kept. A row further down adds 640 * 7 = 4480, which is 128
        // modulo 256, so without the row term the rows would repeat in pairs; index 640 gives
        // 4481, stored as 129.
        pixels[index] = (unsigned char)(index * 7 + index / kFrameWidth);
    }
    return pixels;
}

void BM_MovieFrameStretchedTo1080p(benchmark::State &state)
{
    std::vector<unsigned char> source = frame();
    std::vector<unsigned char> window((size_t)kWindowWidth * kWindowHeight);
    for (auto _ : state) {
        // Each pitch equals its width, so rows lie back to back in both buffers. The picture grows
        // 3 times across and 2.25 times down.
        _drawScaled(window.data(), kWindowWidth, kWindowHeight, kWindowWidth, source.data(),
            kFrameWidth, kFrameHeight, kFrameWidth);
        benchmark::DoNotOptimize(window.data());
    }
    // Counts output bytes, 2,073,600 per iteration, as the baseline does, so the two throughputs
    // compare directly.
    state.SetBytesProcessed((int64_t)state.iterations() * kWindowWidth * kWindowHeight);
}

BENCHMARK(BM_MovieFrameStretchedTo1080p);

void BM_MovieFrameCopyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> source((size_t)kWindowWidth * kWindowHeight, 3);
    std::vector<unsigned char> window(source.size());
    for (auto _ : state) {
        memcpy(window.data(), source.data(), source.size());
        benchmark::DoNotOptimize(window.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kWindowWidth * kWindowHeight);
}

BENCHMARK(BM_MovieFrameCopyBaseline);

}  // namespace
