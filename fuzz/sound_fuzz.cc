// Input: a sound file as the sound layer plays it: found through the file layer, decoded as ACM
// or read as raw PCM, loaded whole or streamed through the ring, then mixed and served for a
// bounded time with a pause, a seek and loops on the way. The last byte picks the way.
#include "sound.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>

#include "audio.h"
#include "audio_engine.h"
#include "db.h"
#include "fuzz_scratch.h"

static constexpr int FUZZ_MIX_PERIODS = 48;
// A memory sound grows with what its file yields, and ACM blocks of a million values can yield
// hundreds of MB from a few kB: beyond this the target answers out of memory, which the layer
// must take as well.
static constexpr size_t FUZZ_ALLOCATION_CAP = 8 << 20;
static constexpr int FUZZ_PERIOD_FRAMES = 512;

enum FuzzMode {
    FUZZ_STREAMING = 0x01,
    FUZZ_LOOPING = 0x02,
    FUZZ_RAW = 0x04,
    FUZZ_8BIT = 0x08,
    FUZZ_STEREO = 0x10,
    FUZZ_PAUSE = 0x20,
    FUZZ_SEEK = 0x40,
    FUZZ_RELOAD = 0x80,
};

static int gEnded;

static void tearDown()
{
    audioExit();
    soundExit();
    dbExit();
}

static bool isAcm(char *filePath)
{
    const char *dot = strrchr(filePath, '.');
    return dot != nullptr && strcmp(dot, ".acm") == 0;
}

static void countEnd(void *userData, int reason)
{
    (void)userData;
    if (reason != SOUND_CALLBACK_ENDED && reason != SOUND_CALLBACK_LOOPED) {
        abort();
    }
    gEnded++;
}

static void *cappedMalloc(size_t size)
{
    return size <= FUZZ_ALLOCATION_CAP ? malloc(size) : nullptr;
}

static void *cappedRealloc(void *ptr, size_t size)
{
    return size <= FUZZ_ALLOCATION_CAP ? realloc(ptr, size) : nullptr;
}

static void setUp()
{
    if (dbOpen(fuzzScratchFolder().c_str(), 0, nullptr, 0) != 0) {
        abort();
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    soundSetFadeTimerEnabled(false);
    soundSetMemoryProcs(cappedMalloc, cappedRealloc, free);
    if (soundInit(-1, 4, -1, 1024, 22050) != 0) {
        abort();
    }
    // The target mixes by calling the device callback itself.
    audioEnginePause();
    audioInit(isAcm);
    atexit(tearDown);
}

static void mix(int periods)
{
    std::vector<int16_t> period(FUZZ_PERIOD_FRAMES * 2);
    for (int index = 0; index < periods; index++) {
        audioEngineMixin(nullptr, (Uint8 *)period.data(), (int)(period.size() * sizeof(int16_t)));
        soundContinueAll();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }

    int mode = size != 0 ? data[size - 1] : 0;
    std::string name = (mode & FUZZ_RAW) != 0 ? "s.raw" : "s.acm";
    fuzzScratchWrite(name, data, size);

    int type = (mode & FUZZ_STREAMING) != 0 ? SOUND_TYPE_STREAMING : SOUND_TYPE_MEMORY;
    int flags = (mode & FUZZ_8BIT) != 0 ? 0 : SOUND_FLAG_16BIT;
    if ((mode & FUZZ_LOOPING) != 0) {
        flags |= SOUND_FLAG_LOOPING;
    } else if (type == SOUND_TYPE_STREAMING) {
        flags |= SOUND_FLAG_ENDS_AT_EOF;
    }
    Sound *sound = soundAllocate(type, flags);
    if (sound == nullptr) {
        abort();
    }
    if ((mode & FUZZ_STEREO) != 0) {
        soundSetChannels(sound, 3);
    }
    gEnded = 0;
    soundSetCallback(sound, countEnd, nullptr);

    int loads = (mode & FUZZ_RELOAD) != 0 ? 2 : 1;
    bool loaded = false;
    for (int load = 0; load < loads; load++) {
        loaded = soundLoad(sound, name.data()) == 0;
    }
    if (loaded) {
        soundGetDuration(sound);
        if ((mode & FUZZ_LOOPING) != 0) {
            soundSetLooping(sound, 2);
        }
        if (soundPlay(sound) == 0) {
            mix(FUZZ_MIX_PERIODS / 2);
            if ((mode & FUZZ_PAUSE) != 0 && soundPause(sound) == 0) {
                mix(2);
                soundResume(sound);
            }
            if ((mode & FUZZ_SEEK) != 0) {
                _soundSetPosition(sound, (int)(size * 3));
            }
            _soundGetPosition(sound);
            mix(FUZZ_MIX_PERIODS / 2);
        }
    }
    soundDelete(sound);
    return 0;
}
