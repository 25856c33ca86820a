#pragma once
// The game's palette layer: remembers the palette on screen and fades to black, white or any
// palette over a number of steps calibrated to the machine.
#include "color.h"

typedef unsigned int(PaletteTimeProc)();

extern unsigned char gPalette[COLOR_PALETTE_SIZE];  // on screen, before gamma
extern unsigned char gPaletteWhite[COLOR_PALETTE_SIZE];
extern unsigned char gPaletteBlack[COLOR_PALETTE_SIZE];
extern int gPaletteFadeSteps;  // steps of a game fade, about 0.7 seconds

// Always 0; times a few unpaced steps of a trial fade to size gPaletteFadeSteps, as a paced
// 60-step trial would.
int paletteInit();
void paletteReset();
void paletteExit();

void paletteFadeTo(const unsigned char *palette);  // pauses colour cycling meanwhile
void paletteSetEntries(const unsigned char *palette);
void paletteSetEntriesInRange(const unsigned char *entries, int first, int last);

// For tests: the clock of the trial fade, and a procedure that fades run in place of the
// sound service whatever the state of music and speech. Null restores getTicks and the usual
// choice (soundContinueAll while music or speech is enabled).
void paletteSetTimeProc(PaletteTimeProc *proc);
void paletteSetSoundServiceProc(ColorTransitionCallback *proc);
