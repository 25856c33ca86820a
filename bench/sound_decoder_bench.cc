/*
 * Measures how fast the sound decoder turns a minute of compressed stereo into PCM, next to a
 * plain copy of as many bytes. The compressed file is generated once and kept in memory, and the
 * decoder pulls it through a read callback, so no disk access is timed. Both benchmarks work in
 * pieces of 16,384 bytes and report the same counters.
 */
#include "sound_decoder.h"

#include <stdint.h>
#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "acm_writer.h"

// A minute of 22050 Hz stereo in blocks of 128 columns by 16 rows, random band data.
static constexpr uint32_t kMinuteSamples = 60 * 22050 * 2;

static const std::vector<unsigned char> &minuteOfMusic()
{
    static const std::vector<unsigned char> bytes = [] {
        // The sample count covers both channels: 60 * 22050 * 2 = 2,646,000. Seven levels give 2^7
        // = 128 columns.
        AcmHeader header;
        header.samples = kMinuteSamples;
        header.channels = 2;
        header.levels = 7;
        header.rows = 16;
        return acmRandomFile(header, 2024);
    }();
    return bytes;
}

struct Source {
    const std::vector<unsigned char> *bytes;
    size_t pos;
};

static int readSource(void *data, void *buffer, unsigned int size)
{
    Source *source = (Source *)data;
    // pos does not pass the end, so this cannot wrap. A 1000-byte source asked for 512 at a time
    // gives 512, then 488, then 0 for the end.
    size_t count = source->bytes->size() - source->pos;
    if (count > size) {
        count = size;
    }
    memcpy(buffer, source->bytes->data() + source->pos, count);
    source->pos += count;
    return (int)count;
}

// realtime_x: seconds of sound decoded per second, on one core.
static void BM_SoundDecoderDecode(benchmark::State &state)
{
    const std::vector<unsigned char> &bytes = minuteOfMusic();
    std::vector<unsigned char> out(16384);  // the sound layer's refills are of this order
    for (auto _ : state) {
        // A new cursor for each iteration starts the file from the beginning. It must outlive the
        // decoder, which gets its address.
        Source source = { &bytes, 0 };
        int channels;
        int rate;
        int samples;
        SoundDecoder *decoder = soundDecoderInit(readSource, &source, &channels, &rate, &samples);
        size_t total = 0;
        size_t got;
        while ((got = soundDecoderDecode(decoder, out.data(), out.size())) != 0) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
        soundDecoderFree(decoder);
    }
    // Two bytes for each 16-bit sample, 5,292,000 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * (int64_t)kMinuteSamples * 2);
    // kIsRate divides the sum by the measured time: 10 iterations in 2 seconds give 600 / 2 = 300.
    state.counters["realtime_x"] =
        benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SoundDecoderDecode)->Unit(benchmark::kMillisecond);

// Baseline in the same run: copying the minute's PCM bytes in the same pieces.
static void BM_SoundDecoderCopyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> pcm((size_t)kMinuteSamples * 2, 0x5A);
    std::vector<unsigned char> out(16384);
    for (auto _ : state) {
        for (size_t pos = 0; pos < pcm.size(); pos += out.size()) {
            // The last piece is shorter: after 322 full ones, 16,352 bytes remain.
            size_t count = std::min(out.size(), pcm.size() - pos);
            memcpy(out.data(), pcm.data() + pos, count);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)pcm.size());
    state.counters["realtime_x"] =
        benchmark::Counter(60.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SoundDecoderCopyBaseline)->Unit(benchmark::kMillisecond);
