#include "palette.h"

#include <string.h>

#include "cycle.h"
#include "debug.h"
#include "game_sound.h"
#include "input.h"
#include "sound.h"

static constexpr int CALIBRATION_STEPS = 60;
static constexpr unsigned int CALIBRATION_BUDGET = 42000;  // ms x steps: 0.7 s at 60 fps
static constexpr int NOMINAL_FADE_STEPS = 42;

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

int paletteInit()
{
    memset(gPaletteBlack, 0, sizeof(gPaletteBlack));
    memset(gPaletteWhite, 63, sizeof(gPaletteWhite));
    memcpy(gPalette, _cmap, sizeof(gPalette));

    unsigned int start = gPaletteTimeProc();
    colorPaletteSetTransitionCallback(paletteSoundService());
    colorPaletteFadeBetween(gPalette, gPalette, CALIBRATION_STEPS);
    colorPaletteSetTransitionCallback(nullptr);

    unsigned int now = gPaletteTimeProc();
    unsigned int elapsed = now < start ? 2147483647u : now - start;
    // The limiter makes the trial last about a second; a clock that stood still would divide
    // by zero, so it gets the steps of a normal machine.
    gPaletteFadeSteps = elapsed != 0 ? (int)(CALIBRATION_BUDGET / elapsed) : NOMINAL_FADE_STEPS;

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
