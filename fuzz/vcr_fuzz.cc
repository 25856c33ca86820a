// Input: a recording file. Playback either refuses it or runs it to its end (or to a bounded
// number of polls) and stops cleanly: one completion call, nothing left allocated.
#include "vcr.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include <SDL.h>

#include "keyboard.h"
#include "memory.h"
#include "mouse.h"
#include "video.h"

static constexpr int FUZZ_MAX_POLLS = 2000;

static bool gFuzzReady;
// mkdtemp fills in the X's in place, so the array must be writable; the file path is built from it
// afterwards.
static char gFuzzFolder[] = "/tmp/vcr-fuzz-XXXXXX";
static std::string gFuzzPath;
// Never reset between inputs: the clock goes on from where the last recording left it.
static unsigned int gFuzzNow;
static int gFuzzCompletions;

static void removeFuzzFolder()
{
    remove(gFuzzPath.c_str());
    rmdir(gFuzzFolder);
}

// Moves on every read so that the playback's waits end.
static unsigned int fuzzClock()
{
    gFuzzNow += 50;
    return gFuzzNow;
}

static void fuzzCompleted(int reason)
{
    if (reason != VCR_PLAYBACK_COMPLETION_REASON_COMPLETED
        && reason != VCR_PLAYBACK_COMPLETION_REASON_TERMINATED) {
        abort();
    }
    gFuzzCompletions++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gFuzzReady) {
        if (mkdtemp(gFuzzFolder) == nullptr || SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
            abort();
        }
        gFuzzPath = std::string(gFuzzFolder) + "/play.sdf";
        atexit(removeFuzzFolder);
        _scr_size = { 0, 0, 639, 479 };
        // Playback, keyboard and mouse share one clock, so each of them moves time on for the
        // others.
        vcrSetTimeProc(fuzzClock);
        keyboardSetTimeProc(fuzzClock);
        mouseSetTimeProc(fuzzClock);
        if (keyboardInit() != 0 || mouseInit() != 0) {
            abort();
        }
        mouseShowCursor();
        gFuzzReady = true;
    }

    FILE *stream = fopen(gFuzzPath.c_str(), "wb");
    if (stream == nullptr) {
        abort();
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    int blocks = gMemoryBlocksCurrentCount;
    // Reset for each input, because the check below expects exactly one completion call per
    // accepted recording.
    gFuzzCompletions = 0;
    if (vcrPlay(gFuzzPath.c_str(), 0, fuzzCompleted)) {
        for (int poll = 0; poll < FUZZ_MAX_POLLS && vcrGetState() != VCR_STATE_TURNED_OFF; poll++) {
            // The mouse is polled only when the update did not play a mouse event itself.
            if (vcrUpdate() != VCR_UPDATE_MOUSE_PLAYED) {
                _mouse_info();
            }
            // Empties the key queue on each poll, so played keys do not pile up or reach the next
            // input.
            while (_kb_getch() != -1) { }
        }
        // A recording still running after 2000 polls is ended here; one that has already ended
        // must not report a second time.
        vcrStop();
        vcrUpdate();
        if (gFuzzCompletions != 1) {
            abort();
        }
    }

    // Checked for refused files as well: they too must leave playback off and no block behind.
    if (vcrGetState() != VCR_STATE_TURNED_OFF || gMemoryBlocksCurrentCount != blocks) {
        abort();
    }
    return 0;
}
