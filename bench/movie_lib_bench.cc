/*
 * Times movie decoding at two levels over one generated movie: stepping through all its frames,
 * and decoding the blocks of the last frame alone. benchMovie builds the movie once, and readBench
 * feeds it to the library from memory through gBenchStream and gBenchPos, which prepBench has to
 * set before a read. The library works on global state, so both benchmarks reset it before they
 * set it up and again when done. A plain copy of a frame of the same size is the baseline.
 */
#include "movie_lib.h"

#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "memory.h"
#include "movie_block_decoder.h"
#include "mve_writer.h"

namespace {

constexpr int kWidthBlocks = 80;  // 640 x 480
constexpr int kHeightBlocks = 60;
constexpr int kFrames = 8;

struct BenchMovie {
    MveBytes movie;
    MveBytes map;  // of the last frame, for the block decoder alone
    MveBytes data;
};

// Frames of mixed modes: half the blocks copied (modes 0 to 5; the first frame paints them in
// one colour), the rest painted in every layout, and no timer, so nothing waits. A frame's
// data must fit one opcode (64 KB), as in real movies.
const BenchMovie &benchMovie()
{
    static const BenchMovie movie = [] {
        // Pairs of block mode and layout within that mode, 17 in all.
        static const int layouts[][2] = { { 7, 0 }, { 7, 1 }, { 8, 0 }, { 8, 1 }, { 8, 2 },
            { 9, 0 }, { 9, 1 }, { 9, 2 }, { 9, 3 }, { 10, 0 }, { 10, 1 }, { 10, 2 }, { 11, 0 },
            { 12, 0 }, { 13, 0 }, { 14, 0 }, { 15, 0 } };
        MveVideoEncoder encoder(kWidthBlocks, kHeightBlocks);
        MveWriter writer;
        writer.initVideo(0, kWidthBlocks, kHeightBlocks).endChunk();
        for (int frame = 0; frame < kFrames; frame++) {
            encoder.beginFrame();
            for (int block = 0; block < kWidthBlocks * kHeightBlocks; block++) {
                if (block % 2 == 0 && frame == 0) {
                    MveBytes flat(64, (uint8_t)block);
                    encoder.paint(14, flat.data());
                    continue;
                }
                if (block % 2 == 0) {
                    // block is even here, so halving it first lets all six modes come up in turn:
                    // blocks 0, 2 and 6 give modes 0, 1 and 3, and block 12 starts again at 0.
                    int mode = (block / 2) % 6;
                    // Mode 3 is replaced by mode 1 in the first two block rows, blocks 0 to 159:
                    // block 6 becomes mode 1, while block 162 keeps mode 3.
                    encoder.copy(mode == 3 && block < 2 * kWidthBlocks ? 1 : mode,
                        (uint8_t)(block * 7), (uint8_t)(block % 9 - 4));
                    continue;
                }
                // Adding the frame number moves each block to the next layout in the next frame:
                // block 1 takes { 7, 1 } in frame 0 and { 8, 0 } in frame 1.
                const int *layout = layouts[(block + frame) % std::size(layouts)];
                MveBytes target = mveSampleBlock(layout[0], layout[1], (uint32_t)block);
                encoder.paint(layout[0], target.data(), layout[1]);
            }
            writer.decodingMap(encoder.map());
            writer.videoData(3, 0, 0, kWidthBlocks, kHeightBlocks, 1, encoder.data());
            writer.showFrame(0, 0, 0).endChunk();
        }
        BenchMovie result;
        result.movie = writer.endOfStream().finish();
        // No beginFrame follows the last frame, so the encoder still holds that frame's map and
        // data.
        result.map = encoder.map();
        result.data = encoder.data();
        return result;
    }();
    return movie;
}

const MveBytes *gBenchStream;
size_t gBenchPos;

bool readBench(int key, void *buffer, unsigned int length)
{
    (void)key;
    // The position only grows by lengths that passed this test, so it stays within the size and
    // the unsigned subtraction can't wrap. A read that doesn't fit copies nothing and leaves the
    // position alone.
    if (gBenchStream->size() - gBenchPos < length) {
        return false;
    }
    memcpy(buffer, gBenchStream->data() + gBenchPos, length);
    gBenchPos += length;
    return true;
}

void prepBench()
{
    gBenchStream = &(benchMovie().movie);
    gBenchPos = 0;
    _MVE_rmPrepMovie(1, 0, 0, 0);
}

}  // namespace

static void BM_MovieLibStepMovie(benchmark::State &state)
{
    benchMovie();
    movieLibReset();
    movieLibSetMemoryProcs(internal_malloc, internal_free);
    movieLibSetReadProc(readBench);
    prepBench();
    int64_t frames = 0;
    for (auto _ : state) {
        // A nonzero result means no frame was stepped, as at the end of the stream. The movie is
        // then closed and rewound with the clock stopped, and the pass isn't counted, so the items
        // are frames rather than iterations.
        if (_MVE_rmStepMovie() != 0) {
            state.PauseTiming();
            _MVE_rmEndMovie();
            prepBench();
            state.ResumeTiming();
            continue;
        }
        frames++;
    }
    state.SetItemsProcessed(frames);
    movieLibReset();
}

BENCHMARK(BM_MovieLibStepMovie)->Unit(benchmark::kMicrosecond);

static void BM_MovieLibBlockDecode(benchmark::State &state)
{
    const BenchMovie &movie = benchMovie();
    movieLibReset();
    std::vector<uint8_t> current(kWidthBlocks * 8 * kHeightBlocks * 8, 1);
    std::vector<uint8_t> previous(current.size(), 2);
    _mveBW = kWidthBlocks * 8;
    _mveBH = kHeightBlocks * 8;
    gMveLineMultiplier = 1;
    for (int index = 0; index < 256; index++) {
        // The index is read as a signed byte and scaled to a row offset: 1 gives 640, 127 gives
        // 81280, 128 gives -81920 and 255 gives -640.
        gMveRowOffsets[index] = (index < 128 ? index : index - 256) * _mveBW;
    }
    // The globals point straight into the two vectors, so these must not be resized or destroyed
    // before the last decode.
    gMovieDirectDrawSurfaceBuffer1 = current.data();
    gMovieDirectDrawSurfaceBuffer2 = previous.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(_nfPkDecomp(movie.map.data(), movie.map.size(), movie.data.data(),
            movie.data.size(), 0, 0, kWidthBlocks, kHeightBlocks));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    movieLibReset();
}

BENCHMARK(BM_MovieLibBlockDecode)->Unit(benchmark::kMicrosecond);

// Baseline: copying a whole 640 x 480 frame.
static void BM_MovieLibBaselineFrameCopy(benchmark::State &state)
{
    std::vector<uint8_t> from(640 * 480, 3);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MovieLibBaselineFrameCopy)->Unit(benchmark::kMicrosecond);
