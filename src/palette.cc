#include "palette.h"

#include <algorithm>
#include <stdint.h>
#include <string.h>

#include "cycle.h"
#include "debug.h"
#include "game_sound.h"
#include "input.h"
#include "sound.h"
#include "video.h"

static constexpr int CALIBRATION_STEPS = 60;
static constexpr unsigned int CALIBRATION_BUDGET = 42000;  // ms x steps: 0.7 s at 60 fps
// The paced trial's length when no step outlasts its frame: 60 frames at 60 per second.
static constexpr unsigned int CALIBRATION_PACED_MS = 1000;
static constexpr int TRIAL_STEPS = 4;  // timed, after one that warms the present up

unsigned char gPalette[COLOR_PALETTE_SIZE];
unsigned char gPaletteWhite[COLOR_PALETTE_SIZE];
unsigned char gPaletteBlack[COLOR_PALETTE_SIZE];
int gPaletteFadeSteps;
static PaletteTimeProc *gPaletteTimeProc = getTicks;
static ColorTransitionCallback *gPaletteSoundServiceProc;  // null: the usual choice

// Streamed music and speech starve during a fade unless something feeds them.
static ColorTransitionCallback *paletteSoundService()
{
    if (gPaletteSoundServiceProc != nullptr) {
        return gPaletteSoundServiceProc;
    }
    if (backgroundSoundIsEnabled() || speechIsEnabled()) {
        return soundContinueAll;
    }
    return nullptr;
}

// A fade step is paced to a frame, so only a machine whose step outlasts the frame needs fewer
// steps to keep a fade at 0.7 s. A few unpaced steps of the trial fade (the palette onto
// itself) tell that without waiting out the whole second; the line reports what the paced
// 60 steps would have taken.
int paletteInit()
{
    memset(gPaletteBlack, 0, sizeof(gPaletteBlack));
    memset(gPaletteWhite, 63, sizeof(gPaletteWhite));
    memcpy(gPalette, _cmap, sizeof(gPalette));

    ColorTransitionCallback *soundService = paletteSoundService();
    if (soundService != nullptr) {
        soundService();
    }
    _setSystemPalette(gPalette);
    renderPresent();

    unsigned int start = gPaletteTimeProc();
    for (int step = 0; step < TRIAL_STEPS; step++) {
        _setSystemPalette(gPalette);
        renderPresent();
    }
    unsigned int now = gPaletteTimeProc();

    unsigned int elapsed = 2147483647u;
    if (now >= start) {
        uint64_t unpaced = (uint64_t)(now - start) * CALIBRATION_STEPS / TRIAL_STEPS;
        elapsed = (unsigned int)std::min<uint64_t>(
            std::max<uint64_t>(unpaced, CALIBRATION_PACED_MS), 2147483647u);
    }
    gPaletteFadeSteps = (int)(CALIBRATION_BUDGET / elapsed);

    debugPrint("\nFade time is %u\nFade steps are %d\n", elapsed, gPaletteFadeSteps);
    return 0;
}

void paletteReset() { }

void paletteExit() { }

void paletteFadeTo(const unsigned char *palette)
{
    bool cycling = colorCycleEnabled();
    colorCycleDisable();

    colorPaletteSetTransitionCallback(paletteSoundService());
    colorPaletteFadeBetween(gPalette, palette, gPaletteFadeSteps);
    colorPaletteSetTransitionCallback(nullptr);

    memmove(gPalette, palette, sizeof(gPalette));

    if (cycling) {
        colorCycleEnable();
    }
}

void paletteSetEntries(const unsigned char *palette)
{
    memmove(gPalette, palette, sizeof(gPalette));
    _setSystemPalette(gPalette);
}

void paletteSetEntriesInRange(const unsigned char *entries, int first, int last)
{
    if (first < 0 || last > 255 || first > last) {
        return;
    }
    memmove(gPalette + 3 * first, entries, 3 * (last - first + 1));
    _setSystemPaletteEntries(gPalette + 3 * first, first, last);
}

void paletteSetTimeProc(PaletteTimeProc *proc)
{
    gPaletteTimeProc = proc != nullptr ? proc : getTicks;
}

void paletteSetSoundServiceProc(ColorTransitionCallback *proc)
{
    gPaletteSoundServiceProc = proc;
}
