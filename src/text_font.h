#pragma once
// Bitmap text fonts 0 to 9 ("font%d.fon", 1 bit per pixel) and their font family.
#include "font_manager.h"

static constexpr int TEXT_FONT_COUNT = 10;

extern FontManager gTextFontManager;  // fonts 0..9

// Loads every font, registers the family and makes the first loaded font current.
// -1 when no font loads or the family can't be registered.
int textFontsInit();
void textFontsExit();  // safe twice
// Replaces one font with its file; a bad file is refused (logged) and leaves it unloaded.
int textFontLoad(int font);

void textFontSetCurrentImpl(int font);  // an unloaded font changes nothing
void textFontDrawImpl(unsigned char *buffer, const char *string, int width, int pitch, int flags);
int textFontGetLineHeightImpl();
int textFontGeStringWidthImpl(const char *string);
int textFontGetCharacterWidthImpl(int ch);
int textFontGetMonospacedStringWidthImpl(const char *string);
int textFontGetLetterSpacingImpl();
int textFontGetBufferSizeImpl(const char *string);
int textFontGetMonospacedCharacterWidthImpl();
