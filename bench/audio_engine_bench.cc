#include "audio_engine.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "input.h"
#include "thread_clock.h"

// The source formats of the buffers: the device's own, the effects' mono, and a rate to convert.
struct MixSource {
    int channels;
    int rate;
};

static const MixSource kMixSources[] = { { 2, 22050 }, { 1, 22050 }, { 1, 44100 } };

static bool openDevice()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    gProgramIsActive = true;
    if (!audioEngineInit()) {
        return false;
    }
    // The benchmark is the only caller of the callback.
    audioEnginePause();
    return true;
}

static int periodBytes()
{
    return 1024 * SDL_AUDIO_BITSIZE(gAudioEngineSpec.format) / 8 * gAudioEngineSpec.channels;
}

// CPU time per period as a percentage of the period's real time (1024 frames at the device rate).
static void reportPeriodPercent(benchmark::State &state, double cpuSeconds)
{
    double periodSeconds = 1024.0 / gAudioEngineSpec.freq;
    state.counters["period_percent"] =
        100.0 * cpuSeconds / (double)state.iterations() / periodSeconds;
}

// Eight looping one-second tones, mixed one device period per iteration.
static void BM_AudioEngineMixin(benchmark::State &state)
{
    if (!openDevice()) {
        state.SkipWithError("no audio device");
        return;
    }

    const MixSource &source = kMixSources[state.range(0)];
    int frames = source.rate;
    std::vector<int16_t> samples((size_t)frames * source.channels);
    for (size_t i = 0; i < samples.size(); i++) {
        samples[i] =
            (int16_t)(8000 * sin(2.0 * M_PI * 440.0 * (double)(i / source.channels) / source.rate));
    }

    for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
        unsigned int size = (unsigned int)(samples.size() * sizeof(int16_t));
        int buffer = audioEngineCreateSoundBuffer(size, 16, source.channels, source.rate);
        void *ptr;
        unsigned int bytes;
        audioEngineSoundBufferLock(buffer, 0, size, &ptr, &bytes, nullptr, nullptr, 0);
        memcpy(ptr, samples.data(), bytes);
        audioEngineSoundBufferSetVolume(buffer, 100);
        audioEngineSoundBufferPlay(buffer, AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING);
    }

    std::vector<Uint8> out((size_t)periodBytes());
    double start = benchThreadNanoseconds();
    for (auto _ : state) {
        audioEngineMixin(nullptr, out.data(), (int)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    reportPeriodPercent(state, (benchThreadNanoseconds() - start) / 1e9);

    for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
        audioEngineSoundBufferRelease(index);
    }
    audioEngineExit();
}

BENCHMARK(BM_AudioEngineMixin)->DenseRange(0, 2)->ArgName("source");

// Baseline: the least any mixer does per period, a silence fill and eight volume mixes of
// ready-converted audio.
static void BM_AudioEngineMixinBaseline(benchmark::State &state)
{
    if (!openDevice()) {
        state.SkipWithError("no audio device");
        return;
    }

    std::vector<Uint8> ready((size_t)periodBytes(), 0x21);
    std::vector<Uint8> out(ready.size());
    double start = benchThreadNanoseconds();
    for (auto _ : state) {
        memset(out.data(), gAudioEngineSpec.silence, out.size());
        for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
            SDL_MixAudioFormat(
                out.data(), ready.data(), gAudioEngineSpec.format, (Uint32)out.size(), 100);
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportPeriodPercent(state, (benchThreadNanoseconds() - start) / 1e9);
    audioEngineExit();
}

BENCHMARK(BM_AudioEngineMixinBaseline);
