#include "credits.h"

#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "color.h"
#include "compat.h"
#include "db.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game_mouse.h"
#include "input.h"
#include "message.h"
#include "palette.h"
#include "screen_kit.h"
#include "video.h"
#include "window_manager.h"

static constexpr int CREDITS_WINDOW_FLAGS = 0x14;
static constexpr int CREDITS_DARK_FONT = 103;
static constexpr int CREDITS_LIGHT_FONT = 104;
static constexpr int CREDITS_DARK_COLOR = (13 << 10) | (11 << 5) | 9;
static constexpr int CREDITS_LIGHT_COLOR = (18 << 10) | (15 << 5) | 5;
static constexpr int CREDITS_GREY_COLOR = (17 << 10) | (17 << 5) | 17;

static XFile *gCreditsFile;
static int gCreditsWindowTitleFont;
static int gCreditsWindowNameFont;
static int gCreditsWindowTitleColor;  // palette indices
static int gCreditsWindowNameColor;

// The screen being rolled: the picture, the text so far and the line being scrolled in, each
// as wide as the screen.
struct CreditsScreen {
    int window;
    int width;
    int height;
    int lineHeight;             // the taller of the two fonts
    unsigned char *background;  // width x height
    unsigned char *text;        // width x height, 0 transparent; a ring of rows
    int textTop;                // the ring's row shown at the top of the screen
    unsigned char *line;        // width x lineHeight
};

// The next shown line of the file with its font and colour; false at the end of the file.
static bool creditsFileGetNextLine(char *text, int *fontPtr, int *colorPtr)
{
    char line[CREDITS_LINE_SIZE];
    while (fileReadString(line, sizeof(line), gCreditsFile) != nullptr) {
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
            line[--length] = '\0';
        }

        const char *shown = line;
        if (line[0] == ';') {
            continue;
        } else if (line[0] == '@') {
            *fontPtr = gCreditsWindowTitleFont;
            *colorPtr = gCreditsWindowTitleColor;
            shown = line + 1;
        } else if (line[0] == '#') {
            *fontPtr = gCreditsWindowNameFont;
            *colorPtr = _colorTable[CREDITS_GREY_COLOR];
            shown = line + 1;
        } else {
            *fontPtr = gCreditsWindowNameFont;
            *colorPtr = gCreditsWindowNameColor;
        }
        strcpy(text, shown);
        return true;
    }
    return false;
}

// The picture's pixels where the text has none (0), the text's elsewhere: one pass instead of a
// copy of the picture and a second one over it. Both pixels are read before the select, so that
// the compiler can vectorise it.
static void creditsCompose(
    unsigned char *dest, const unsigned char *picture, const unsigned char *text, size_t size)
{
    for (size_t index = 0; index < size; index++) {
        unsigned char pixel = text[index];
        unsigned char under = picture[index];
        dest[index] = pixel != 0 ? pixel : under;
    }
}

// One pixel row up: the text moves up, the row of the line buffer enters at the bottom, the
// frame waits for its 38 ms. False when input ends the credits.
static bool creditsScrollRow(
    CreditsScreen *screen, const unsigned char *row, int rowWidth, unsigned int *lastRowTime)
{
    sharedFpsLimiter.mark();
    if (inputGetInput() != -1) {
        return false;
    }

    // The text moves up by turning its ring: the top row goes round to be the new bottom one.
    int width = screen->width;
    unsigned char *bottom = screen->text + (size_t)width * screen->textTop;
    screen->textTop = (screen->textTop + 1) % screen->height;
    memset(bottom, 0, (size_t)width);
    if (row != nullptr && rowWidth > 0) {
        memcpy(bottom + (width - rowWidth) / 2, row, (size_t)rowWidth);
    }

    // The picture with the text over it: the ring from its top row down, then from its start.
    unsigned char *buffer = windowGetBuffer(screen->window);
    size_t upper = (size_t)width * (screen->height - screen->textTop);
    creditsCompose(
        buffer, screen->background, screen->text + (size_t)width * screen->textTop, upper);
    creditsCompose(
        buffer + upper, screen->background + upper, screen->text, (size_t)width * screen->textTop);

    inputBlockSince(*lastRowTime, CREDITS_ROW_DELAY);
    *lastRowTime = getTicks();

    windowRefresh(screen->window);
    sharedFpsLimiter.throttle();
    renderPresent();
    return true;
}

static bool creditsCreateScreen(ScreenKit *kit, CreditsScreen *screen, int backgroundFid)
{
    int width = screenGetWidth();
    int height = screenGetHeight();
    screen->width = width;
    screen->height = height;

    fontSetCurrent(gCreditsWindowTitleFont);
    int titleHeight = fontGetLineHeight();
    fontSetCurrent(gCreditsWindowNameFont);
    int nameHeight = fontGetLineHeight();
    screen->lineHeight = titleHeight > nameHeight ? titleHeight : nameHeight;

    screen->window =
        screenKitCreateWindow(kit, 0, 0, width, height, _colorTable[0], CREDITS_WINDOW_FLAGS);
    if (screen->window == -1 || width <= 0 || height <= 0 || screen->lineHeight <= 0) {
        return false;
    }

    size_t size = (size_t)width * height;
    screen->background = (unsigned char *)malloc(size);
    screen->text = (unsigned char *)calloc(size, 1);
    screen->line = (unsigned char *)malloc((size_t)width * screen->lineHeight);
    if (screen->background == nullptr || screen->text == nullptr || screen->line == nullptr) {
        return false;
    }
    memset(screen->background, _colorTable[0], size);

    if (backgroundFid != -1) {
        CacheEntry *handle = nullptr;
        Art *art = artLock(backgroundFid, &handle);
        if (art != nullptr) {
            int artWidth = artGetWidth(art, 0, 0);
            int artHeight = artGetHeight(art, 0, 0);
            unsigned char *data = artGetFrameData(art, 0, 0);
            // A picture larger than the screen shows its middle.
            int shownWidth = artWidth < width ? artWidth : width;
            int shownHeight = artHeight < height ? artHeight : height;
            if (data != nullptr) {
                blitBufferToBuffer(data + (size_t)artWidth * ((artHeight - shownHeight) / 2)
                        + (artWidth - shownWidth) / 2,
                    shownWidth, shownHeight, artWidth,
                    screen->background + (size_t)width * ((height - shownHeight) / 2)
                        + (width - shownWidth) / 2,
                    width);
            }
            artUnlock(handle);
        }
    }

    memcpy(windowGetBuffer(screen->window), screen->background, size);
    windowRefresh(screen->window);
    return true;
}

static void creditsRoll(CreditsScreen *screen)
{
    int width = screen->width;
    unsigned int lastRowTime = getTicks();
    char text[CREDITS_LINE_SIZE];
    int font;
    int color;
    while (creditsFileGetNextLine(text, &font, &color)) {
        fontSetCurrent(font);
        int textWidth = fontGetStringWidth(text);
        if (textWidth >= width) {
            continue;
        }

        memset(screen->line, 0, (size_t)width * screen->lineHeight);
        fontDrawText(screen->line, text, width, width, color);
        for (int row = 0; row < screen->lineHeight; row++) {
            if (!creditsScrollRow(
                    screen, screen->line + (size_t)width * row, textWidth, &lastRowTime)) {
                return;
            }
        }
    }

    for (int row = 0; row < screen->height; row++) {
        if (!creditsScrollRow(screen, nullptr, 0, &lastRowTime)) {
            return;
        }
    }
}

void creditsOpen(const char *fileName, int backgroundFid, bool alternative)
{
    int oldFont = fontGetCurrent();
    colorPaletteLoad("color.pal");

    if (alternative) {
        gCreditsWindowTitleFont = CREDITS_LIGHT_FONT;
        gCreditsWindowNameFont = CREDITS_DARK_FONT;
        gCreditsWindowTitleColor = _colorTable[CREDITS_LIGHT_COLOR];
        gCreditsWindowNameColor = _colorTable[CREDITS_DARK_COLOR];
    } else {
        gCreditsWindowTitleFont = CREDITS_DARK_FONT;
        gCreditsWindowNameFont = CREDITS_LIGHT_FONT;
        gCreditsWindowTitleColor = _colorTable[CREDITS_DARK_COLOR];
        gCreditsWindowNameColor = _colorTable[CREDITS_LIGHT_COLOR];
    }

    char path[COMPAT_MAX_PATH];
    if (fileName == nullptr || !_message_make_path(path, sizeof(path), fileName)
        || (gCreditsFile = fileOpen(path, "rt")) == nullptr) {
        fontSetCurrent(oldFont);
        return;
    }

    ScopedScreenKit kit;
    screenKitEnter(&kit, 0, SCREEN_KIT_OWN_PALETTE);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    gameMouseBlankCursor();

    CreditsScreen screen = {};
    screen.window = -1;
    if (creditsCreateScreen(&kit, &screen, backgroundFid)) {
        paletteFadeTo(_cmap);
        creditsRoll(&screen);
    }

    free(screen.line);
    free(screen.text);
    free(screen.background);
    paletteFadeTo(gPaletteBlack);
    gameMouseUnblankCursor();
    screenKitLeave(&kit);  // puts the font back too
    fileClose(gCreditsFile);
    gCreditsFile = nullptr;
}
