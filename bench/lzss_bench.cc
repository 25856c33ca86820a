/*
 * Measures the speed of graphCompress and graphDecompress, with memcpy and zlib on the same data
 * as yardsticks. The benchmark argument picks the input: 0 for the image, 1 for the text. Inputs
 * are made before the timed loop from a fixed seed, so the benchmarks work on identical bytes.
 * Throughput is counted in unpacked bytes in both directions, which keeps the figures comparable.
 */
#include "lzss.h"

#include <random>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

using Bytes = std::vector<unsigned char>;

// 0: a 100 x 100 map image of runs with scattered pixels; 1: 64 KB of text-like words.
static Bytes benchInput(int kind)
{
    std::mt19937 random(3);
    if (kind == 0) {
        Bytes image(10000);
        for (int index = 0; index < 10000; index++) {
            int x = index % 100;
            int y = index / 100;
            // The cells are 13 pixels wide and 7 high, and every third one along a row is 0. On
            // the top row x = 0 to 12 gives 0, x = 13 to 38 gives 0xE4, and x = 39 starts over
            // with 0.
            image[index] = (unsigned char)((((x / 13) + (y / 7)) % 3 == 0) ? 0 : 0xE4);
            if (random() % 40 == 0) {
                image[index] = (unsigned char)random();
            }
        }
        return image;
    }
    const char *words[] = { "the ", "vault ", "water ", "chip ", "of ", "and ", "radiation ",
        "caravan ", "\n", "brahmin ", "1234 " };
    std::string text;
    while (text.size() < 65536) {
        text += words[random() % std::size(words)];
    }
    // The last word may run past 65536, so the text is cut back to the exact size.
    text.resize(65536);
    return Bytes(text.begin(), text.end());
}

static void BM_LzssCompress(benchmark::State &state)
{
    Bytes input = benchInput((int)state.range(0));
    Bytes output(input.size());
    int size = 0;
    for (auto _ : state) {
        size = graphCompress(input.data(), output.data(), (int)input.size());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)input.size());
    // Packed size over original size, so smaller means better compression.
    state.counters["ratio"] = (double)size / (double)input.size();
}

BENCHMARK(BM_LzssCompress)->Arg(0)->Arg(1);

static void BM_LzssDecompress(benchmark::State &state)
{
    Bytes input = benchInput((int)state.range(0));
    Bytes packed(input.size());
    // Packing happens once, outside the loop, so the timing covers unpacking alone.
    int size = graphCompress(input.data(), packed.data(), (int)input.size());
    Bytes output(input.size());
    for (auto _ : state) {
        int result = graphDecompress(packed.data(), size, output.data(), (int)output.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)input.size());
}

BENCHMARK(BM_LzssDecompress)->Arg(0)->Arg(1);

static void BM_LzssBaselineMemcpy(benchmark::State &state)
{
    Bytes input = benchInput((int)state.range(0));
    Bytes output(input.size());
    for (auto _ : state) {
        memcpy(output.data(), input.data(), input.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)input.size());
}

BENCHMARK(BM_LzssBaselineMemcpy)->Arg(0)->Arg(1);

static void BM_LzssBaselineZlibCompress(benchmark::State &state)
{
    Bytes input = benchInput((int)state.range(0));
    // compressBound gives zlib's worst case, which can exceed the input's own size.
    Bytes output(compressBound(input.size()));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 reads the capacity from size and overwrites it with the packed length. Without
        // this reset the second pass would be offered a buffer as small as the first result.
        size = output.size();
        compress2(output.data(), &size, input.data(), input.size(), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)input.size());
    state.counters["ratio"] = (double)size / (double)input.size();
}

BENCHMARK(BM_LzssBaselineZlibCompress)->Arg(0)->Arg(1);

static void BM_LzssBaselineZlibUncompress(benchmark::State &state)
{
    Bytes input = benchInput((int)state.range(0));
    Bytes packed(compressBound(input.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, input.data(), input.size(), Z_DEFAULT_COMPRESSION);
    Bytes output(input.size());
    for (auto _ : state) {
        // Set again on each pass for the same reason: uncompress takes the capacity in and gives
        // the length out.
        uLongf size = output.size();
        uncompress(output.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)input.size());
}

BENCHMARK(BM_LzssBaselineZlibUncompress)->Arg(0)->Arg(1);
