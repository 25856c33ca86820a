#pragma once
// Font families and the current font: every text call of the system goes through the eight
// procedures of the family that serves the current font number.

// Text-drawing flags, the last argument of every draw procedure; the low byte is the colour.
static constexpr int FONT_SHADOW = 0x10000;     // first drawn one pixel right and down in black
static constexpr int FONT_UNDERLINE = 0x20000;  // the drawn text's advance, on the last row
static constexpr int FONT_MONO = 0x40000;       // every character in a cell of the widest

static constexpr int FONT_MANAGER_MAX = 10;

typedef void(FontManagerSetCurrentFontProc)(int font);
// Draws at most width pixels of text into an 8-bit buffer of the given pitch.
typedef void(FontManagerDrawTextProc)(
    unsigned char *buffer, const char *string, int width, int pitch, int flags);
typedef int(FontManagerGetLineHeightProc)();
typedef int(FontManagerGetStringWidthProc)(const char *string);
typedef int(FontManagerGetCharacterWidthProc)(int ch);
typedef int(FontManagerGetMonospacedStringWidthProc)(const char *string);
typedef int(FontManagerGetLetterSpacingProc)();
typedef int(FontManagerGetBufferSizeProc)(const char *string);  // width x line height
typedef int(FontManagerGetMonospacedCharacterWidthProc)();      // letter spacing included

struct FontManager {
    int minFont;
    int maxFont;  // inclusive
    FontManagerSetCurrentFontProc *setCurrentProc;
    FontManagerDrawTextProc *drawTextProc;
    FontManagerGetLineHeightProc *getLineHeightProc;
    FontManagerGetStringWidthProc *getStringWidthProc;
    FontManagerGetCharacterWidthProc *getCharacterWidthProc;
    FontManagerGetMonospacedStringWidthProc *getMonospacedStringWidthProc;
    FontManagerGetLetterSpacingProc *getLetterSpacingProc;
    FontManagerGetBufferSizeProc *getBufferSizeProc;
    FontManagerGetMonospacedCharacterWidthProc *getMonospacedCharacterWidthProc;
};

// The current family's procedures. Until a font is current they draw nothing and measure 0.
extern FontManagerDrawTextProc *fontDrawText;
extern FontManagerGetLineHeightProc *fontGetLineHeight;
extern FontManagerGetStringWidthProc *fontGetStringWidth;
extern FontManagerGetCharacterWidthProc *fontGetCharacterWidth;
extern FontManagerGetMonospacedStringWidthProc *fontGetMonospacedStringWidth;
extern FontManagerGetLetterSpacingProc *fontGetLetterSpacing;
extern FontManagerGetBufferSizeProc *fontGetBufferSize;
extern FontManagerGetMonospacedCharacterWidthProc *fontGetMonospacedCharacterWidth;

// Forgets every family and the current font (nothing in the game empties the registry).
void fontManagerReset();

// The structure is copied. -1 for null, a full registry, or a range overlapping a family's.
int fontManagerAdd(FontManager *fontManager);
void fontSetCurrent(int font);  // a number no family serves changes nothing
int fontGetCurrent();           // -1 until a font is selected
