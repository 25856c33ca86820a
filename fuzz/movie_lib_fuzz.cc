// Input: an MVE stream. Prepares it over an in-memory read procedure and steps it to its end,
// with audio going into a paused engine buffer and a clock that moves a second per reading,
// so that every wait ends.
#include "movie_lib.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "audio_engine.h"
#include "input.h"
#include "memory.h"

static const uint8_t *gInput;
static size_t gInputSize;
static size_t gInputPos;
static uint32_t gNow;

static bool readInput(int key, void *buffer, unsigned int length)
{
    if (key != 1 || gInputSize - gInputPos < length) {
        return false;
    }
    memcpy(buffer, gInput + gInputPos, length);
    gInputPos += length;
    return true;
}

static uint32_t fuzzClock()
{
    gNow += 1000;
    return gNow;
}

// Reads every entry handed over, so that a palette range past the table shows.
static void touchPalette(unsigned char *palette, int first, int count)
{
    unsigned int sum = 0;
    for (int index = first * 3; index < (first + count) * 3; index++) {
        sum += palette[index];
    }
    if (sum == 0xFFFFFFFF) {
        abort();
    }
}

static void touchFrame(SDL_Surface *surface, int width, int height, int sourceX, int sourceY,
    int sourceWidth, int sourceHeight, int destX, int destY)
{
    (void)width;
    (void)height;
    (void)sourceX;
    (void)sourceY;
    (void)sourceWidth;
    (void)sourceHeight;
    (void)destX;
    (void)destY;
    if (surface == nullptr) {
        abort();
    }
}

static void shutDownAudio()
{
    movieLibReset();
    audioEngineExit();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool audio = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        gProgramIsActive = true;
        bool ready = audioEngineInit();
        if (ready) {
            audioEnginePause();
        }
        atexit(shutDownAudio);
        return ready;
    }();
    (void)audio;

    if (size > 1 << 20) {
        return 0;
    }

    movieLibReset();
    movieLibSetMemoryProcs(internal_malloc, internal_free);
    movieLibSetReadProc(readInput);
    movieLibSetPaletteEntriesProc(touchPalette);
    _MVE_sfCallbacks(touchFrame);
    movieLibSetTimeProc(fuzzClock);
    movieLibSetShowMode(data != nullptr && size > 0 && (data[size - 1] & 1) ? 3 : 4);
    gInput = data;
    gInputSize = size;
    gInputPos = 0;
    gNow = 0;

    if (_MVE_rmPrepMovie(1, -1, -1, 0) == 0) {
        for (int step = 0; step < 2000 && _MVE_rmStepMovie() == 0; step++) { }
    }
    movieLibReset();
    return 0;
}
