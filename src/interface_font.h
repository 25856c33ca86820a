#pragma once
// Antialiased interface fonts 100 to 110 ("font%d.aaf", one blend level per pixel) and their
// font family, which the game's start-up registers with the font manager.
#include "font_manager.h"

static constexpr int INTERFACE_FONT_COUNT = 16;  // files font0.aaf .. font15.aaf
static constexpr int INTERFACE_FONT_FIRST = 100;

extern FontManager gModernFontManager;  // fonts 100..110, font n using file n - 100

// Loads every file and makes the first loaded font current within the family; -1 when none
// loads. Does nothing while fonts are loaded. Ends the process when out of memory.
int interfaceFontsInit();
void interfaceFontsExit();  // safe twice

// Until a font is loaded these draw nothing and measure 0.
void interfaceFontSetCurrentImpl(int font);  // an unloaded font changes nothing
void interfaceFontDrawImpl(
    unsigned char *buffer, const char *string, int width, int pitch, int flags);
int interfaceFontGetLineHeightImpl();
int interfaceFontGetStringWidthImpl(const char *string);
int interfaceFontGetCharacterWidthImpl(int ch);
int interfaceFontGetMonospacedStringWidthImpl(const char *string);
int interfaceFontGetLetterSpacingImpl();
int interfaceFontGetBufferSizeImpl(const char *string);
int interfaceFontGetMonospacedCharacterWidthImpl();
