#include "font_manager.h"

#include <stddef.h>

static void fontNoDrawText(
    unsigned char *buffer, const char *string, int width, int pitch, int flags);
static int fontNoLineHeight();
static int fontNoStringWidth(const char *string);
static int fontNoCharacterWidth(int ch);
static int fontNoLetterSpacing();
static int fontNoMonospacedCharacterWidth();

static FontManager gFontManagers[FONT_MANAGER_MAX];  // in registration order
static int gFontManagersCount;                       // 0..10
static int gCurrentFont = -1;

FontManagerDrawTextProc *fontDrawText = fontNoDrawText;
FontManagerGetLineHeightProc *fontGetLineHeight = fontNoLineHeight;
FontManagerGetStringWidthProc *fontGetStringWidth = fontNoStringWidth;
FontManagerGetCharacterWidthProc *fontGetCharacterWidth = fontNoCharacterWidth;
// fontNoStringWidth also stands in for the monospaced width and the buffer size, as all three take
// a string and return an int.
FontManagerGetMonospacedStringWidthProc *fontGetMonospacedStringWidth = fontNoStringWidth;
FontManagerGetLetterSpacingProc *fontGetLetterSpacing = fontNoLetterSpacing;
FontManagerGetBufferSizeProc *fontGetBufferSize = fontNoStringWidth;
FontManagerGetMonospacedCharacterWidthProc *fontGetMonospacedCharacterWidth =
    fontNoMonospacedCharacterWidth;

// Stand-ins before any font is current, so that early text calls are harmless.
static void fontNoDrawText(
    unsigned char *buffer, const char *string, int width, int pitch, int flags)
{
    (void)buffer;
    (void)string;
    (void)width;
    (void)pitch;
    (void)flags;
}

static int fontNoLineHeight()
{
    return 0;
}

static int fontNoStringWidth(const char *string)
{
    (void)string;
    return 0;
}

static int fontNoCharacterWidth(int ch)
{
    (void)ch;
    return 0;
}

static int fontNoLetterSpacing()
{
    return 0;
}

static int fontNoMonospacedCharacterWidth()
{
    return 0;
}

void fontManagerReset()
{
    for (int index = 0; index < FONT_MANAGER_MAX; index++) {
        gFontManagers[index] = FontManager {};
    }
    gFontManagersCount = 0;
    gCurrentFont = -1;
    fontDrawText = fontNoDrawText;
    fontGetLineHeight = fontNoLineHeight;
    fontGetStringWidth = fontNoStringWidth;
    fontGetCharacterWidth = fontNoCharacterWidth;
    fontGetMonospacedStringWidth = fontNoStringWidth;
    fontGetLetterSpacing = fontNoLetterSpacing;
    fontGetBufferSize = fontNoStringWidth;
    fontGetMonospacedCharacterWidth = fontNoMonospacedCharacterWidth;
}

int fontManagerAdd(FontManager *fontManager)
{
    if (fontManager == nullptr || gFontManagersCount >= FONT_MANAGER_MAX) {
        return -1;
    }

    for (int index = 0; index < gFontManagersCount; index++) {
        const FontManager &other = gFontManagers[index];
        // low and high bound the numbers that both ranges share. Ranges 0..9 and 5..12 give 5..9
        // and are refused, while 0..9 and 10..15 give 10..9, which is empty, and pass.
        int low = fontManager->minFont > other.minFont ? fontManager->minFont : other.minFont;
        int high = fontManager->maxFont < other.maxFont ? fontManager->maxFont : other.maxFont;
        if (low <= high) {
            return -1;
        }
    }

    gFontManagers[gFontManagersCount++] = *fontManager;
    return 0;
}

void fontSetCurrent(int font)
{
    // fontManagerAdd refuses overlapping ranges, so at most one family matches and the order of
    // registration does not matter.
    for (int index = 0; index < gFontManagersCount; index++) {
        const FontManager &manager = gFontManagers[index];
        if (font < manager.minFont || font > manager.maxFont) {
            continue;
        }

        gCurrentFont = font;
        fontDrawText = manager.drawTextProc;
        fontGetLineHeight = manager.getLineHeightProc;
        fontGetStringWidth = manager.getStringWidthProc;
        fontGetCharacterWidth = manager.getCharacterWidthProc;
        fontGetMonospacedStringWidth = manager.getMonospacedStringWidthProc;
        fontGetLetterSpacing = manager.getLetterSpacingProc;
        fontGetBufferSize = manager.getBufferSizeProc;
        fontGetMonospacedCharacterWidth = manager.getMonospacedCharacterWidthProc;
        // The family learns the number last, when the public pointers already lead to its
        // procedures. None of them is checked for null here, so a family must fill in every one.
        manager.setCurrentProc(font);
        return;
    }
}

int fontGetCurrent()
{
    return gCurrentFont;
}
