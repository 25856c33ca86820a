/*
 * Times the decoding of a PCX picture against a plain read of the same file, and the scaled copy
 * of a 640 x 480 buffer at several sizes. The two PCX benchmarks share one generated file: the
 * first call for its path writes it, and later calls return the stored path. The scaling benchmark
 * works on memory buffers alone.
 */
#include "pcx.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "db.h"
#include "memory.h"
#include "pcx_writer.h"
#include "window.h"

namespace {

// A 640 x 480 picture with flat bands (long runs) and noisy blocks (mostly literals), written
// once to a file that lives for the whole run.
const std::string &benchPcxPath()
{
    static std::string path = [] {
        std::vector<unsigned char> pixels(640 * 480);
        unsigned int seed = 12345;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                seed = seed * 1103515245 + 12345;
                // Blocks of 40 x 30 pixels alternate like a chessboard. Along a row, a flat
                // block's value changes only where x / 64 does: x 80 to 119 is one run of 40,
                // while x 40 to 79 splits at 64 into runs of 24 and 16.
                bool noisy = ((x / 40) + (y / 30)) % 2 == 1;
                pixels[y * 640 + x] = (unsigned char)(noisy ? (seed >> 16) : (y * 3 + x / 64));
            }
        }
        std::vector<unsigned char> palette(768);
        for (int index = 0; index < 768; index++) {
            palette[index] = (unsigned char)index;
        }
        std::vector<unsigned char> file = pcxFileBytes(640, 480, pixels, palette);
        std::string name = "/tmp/pcx_bench_" + std::to_string(getpid()) + ".pcx";
        FILE *stream = fopen(name.c_str(), "wb");
        fwrite(file.data(), 1, file.size(), stream);
        fclose(stream);
        atexit([] { remove(benchPcxPath().c_str()); });
        return name;
    }();
    return path;
}

// Baseline: the same file's bytes read whole through the file layer.
void BM_PcxReadFileBytes(benchmark::State &state)
{
    const std::string &path = benchPcxPath();
    // 1,048,576 bytes are enough for the whole file: PCX run-length coding costs at most two bytes
    // a pixel, 614,400 here, plus header and palette.
    std::vector<unsigned char> buffer(1 << 20);
    for (auto _ : state) {
        XFile *stream = fileOpen(path.c_str(), "rb");
        size_t read = fileRead(buffer.data(), 1, buffer.size(), stream);
        fileClose(stream);
        benchmark::DoNotOptimize(read);
    }
}

BENCHMARK(BM_PcxReadFileBytes);

void BM_PcxRead(benchmark::State &state)
{
    const std::string &path = benchPcxPath();
    unsigned char palette[PCX_PALETTE_SIZE];
    for (auto _ : state) {
        int width;
        int height;
        unsigned char *pixels = pcxRead(path.c_str(), &width, &height, palette);
        benchmark::DoNotOptimize(pixels);
        internal_free(pixels);
    }
    // Counts decoded pixels, 307,200 an iteration, not the bytes of the packed file.
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}

BENCHMARK(BM_PcxRead);

// A 640 x 480 screen scaled to the given size; the same size is the plain-copy baseline.
void BM_WindowDrawScaledBuf(benchmark::State &state)
{
    int destWidth = (int)state.range(0);
    // Keeps the 4:3 shape of the source: 320 gives 240 and 1280 gives 960.
    int destHeight = destWidth * 3 / 4;
    std::vector<unsigned char> src(640 * 480);
    for (size_t index = 0; index < src.size(); index++) {
        src[index] = (unsigned char)(index * 7);
    }
    std::vector<unsigned char> dest((size_t)destWidth * destHeight);
    for (auto _ : state) {
        _drawScaledBuf(dest.data(), destWidth, destHeight, src.data(), 640, 480);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * destWidth * destHeight);
}

BENCHMARK(BM_WindowDrawScaledBuf)->Arg(640)->Arg(320)->Arg(800)->Arg(1280);

}  // namespace
