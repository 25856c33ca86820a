#include "skill_picker.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "button.h"
#include "color.h"
#include "cycle.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "skill.h"
#include "video.h"
#include "window_manager.h"

static constexpr int MERVANE_SKILL_COUNT = 8;
static constexpr int MERVANE_FONT = 103;
static constexpr int MERVANE_BAR_WIDTH = 640;  // the bar's own width
static constexpr int MERVANE_CANCEL_CODE = 500;
static constexpr int MERVANE_FIRST_SKILL_CODE = 501;
static constexpr int MERVANE_DIGIT_WIDTH = 14;
static constexpr int MERVANE_DIGIT_HEIGHT = 24;
static constexpr int MERVANE_BUTTON_SPACING = 36;
static constexpr int MERVANE_WINDOW_FLAGS = WINDOW_MODAL | WINDOW_NO_RAISE;
static constexpr int MERVANE_BUTTON_FLAGS = BUTTON_TRANSPARENT;
static constexpr int MERVANE_LABEL_COLOR = 0x4A23;
static constexpr int MERVANE_PRESSED_LABEL_COLOR = 0x3983;
static constexpr int MERVANE_VALUE_LIMIT = 999;  // three digits

enum {
    MERVANE_FRM_BACKGROUND,
    MERVANE_FRM_BUTTON_ON,
    MERVANE_FRM_BUTTON_OFF,
    MERVANE_FRM_CANCEL_OFF,
    MERVANE_FRM_CANCEL_ON,
    MERVANE_FRM_DIGITS,
    MERVANE_FRM_COUNT,
};

// Sneak, lockpick, steal, traps, first aid, doctor, science, repair.
static const int gMervaneSkills[MERVANE_SKILL_COUNT] = { SKILL_SNEAK, 9, SKILL_STEAL, 11,
    SKILL_FIRST_AID, SKILL_DOCTOR, 12, SKILL_REPAIR };

static const int gMervaneFrmIds[MERVANE_FRM_COUNT] = { 121, 119, 120, 8, 9, 170 };

static CacheEntry *gMervaneFrmHandles[MERVANE_FRM_COUNT];
static unsigned char *gMervaneFrmData[MERVANE_FRM_COUNT];
static int gMervaneFrmWidths[MERVANE_FRM_COUNT];
static int gMervaneFrmHeights[MERVANE_FRM_COUNT];

static unsigned char *gMervaneButtonsData[MERVANE_SKILL_COUNT * 2];
static int gMervaneWindow = -1;
static unsigned char *gMervaneWindowBuffer = nullptr;
static MessageList gMervaneMessageList;
static int gMervaneWindowOldFont = -1;
static bool gMervaneWindowIsoWasEnabled = false;

static void mervaneFreeButtons()
{
    for (unsigned char *&buffer : gMervaneButtonsData) {
        if (buffer != nullptr) {
            internal_free(buffer);
            buffer = nullptr;
        }
    }
}

static void mervaneUnlockArt()
{
    for (int index = 0; index < MERVANE_FRM_COUNT; index++) {
        if (gMervaneFrmHandles[index] != nullptr) {
            artUnlock(gMervaneFrmHandles[index]);
        }
        gMervaneFrmHandles[index] = nullptr;
        gMervaneFrmData[index] = nullptr;
    }
}

static const char *mervaneGetMessage(int number)
{
    MessageListItem item;
    return getmsg(&gMervaneMessageList, &item, number);
}

// Draws text in the current font into an image, cut at its right edge.
static void mervaneDrawText(
    unsigned char *buffer, int width, int height, int x, int y, const char *text, int color)
{
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    fontDrawText(buffer + y * width + x, text, width - x, width, color);
}

// One skill's value as three large digits. Values are cut to what three digits hold, so that
// a script's extreme value cannot take a glyph from beyond the digit art.
static void mervaneDrawValue(int row, int value)
{
    const unsigned char *digits = gMervaneFrmData[MERVANE_FRM_DIGITS];
    int artWidth = gMervaneFrmWidths[MERVANE_FRM_DIGITS];
    int half = artWidth / 2;
    // Both colours must hold ten glyphs, else the art is not a digit strip.
    if (digits == nullptr || half < 10 * MERVANE_DIGIT_WIDTH
        || gMervaneFrmHeights[MERVANE_FRM_DIGITS] < MERVANE_DIGIT_HEIGHT) {
        return;
    }
    value = std::clamp(value, -MERVANE_VALUE_LIMIT, MERVANE_VALUE_LIMIT);
    const unsigned char *strip = value < 0 ? digits + half : digits;
    int magnitude = abs(value);
    int places[3] = { magnitude / 100, magnitude / 10 % 10, magnitude % 10 };
    int windowWidth = gMervaneFrmWidths[MERVANE_FRM_BACKGROUND];
    int y = 48 + MERVANE_BUTTON_SPACING * row;
    if (y + MERVANE_DIGIT_HEIGHT > gMervaneFrmHeights[MERVANE_FRM_BACKGROUND]) {
        return;
    }
    for (int place = 0; place < 3; place++) {
        int x = 110 + place * MERVANE_DIGIT_WIDTH;
        if (x + MERVANE_DIGIT_WIDTH > windowWidth) {
            return;
        }
        blitBufferToBuffer(strip + places[place] * MERVANE_DIGIT_WIDTH, MERVANE_DIGIT_WIDTH,
            MERVANE_DIGIT_HEIGHT, artWidth, gMervaneWindowBuffer + y * windowWidth + x,
            windowWidth);
    }
}

static bool mervaneMakeButtonImages()
{
    int width = gMervaneFrmWidths[MERVANE_FRM_BUTTON_OFF];
    int height = gMervaneFrmHeights[MERVANE_FRM_BUTTON_OFF];
    size_t size = (size_t)width * height;
    size_t downSize = (size_t)gMervaneFrmWidths[MERVANE_FRM_BUTTON_ON]
        * gMervaneFrmHeights[MERVANE_FRM_BUTTON_ON];
    for (int index = 0; index < MERVANE_SKILL_COUNT * 2; index++) {
        gMervaneButtonsData[index] = (unsigned char *)internal_malloc(size + 512);
        if (gMervaneButtonsData[index] == nullptr) {
            mervaneFreeButtons();
            return false;
        }
        bool down = index % 2 == 1;
        memset(gMervaneButtonsData[index], 0, size + 512);
        memcpy(gMervaneButtonsData[index],
            gMervaneFrmData[down ? MERVANE_FRM_BUTTON_ON : MERVANE_FRM_BUTTON_OFF],
            std::min(size, down ? downSize : size));
    }
    return true;
}

static void mervaneReleaseAll()
{
    mervaneFreeButtons();
    mervaneUnlockArt();
    messageListFree(&gMervaneMessageList);
}

int mervaneWindowInit()
{
    gMervaneWindowOldFont = fontGetCurrent();
    gMervaneWindowIsoWasEnabled = false;
    gameMouseObjectsHide();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);

    if (!messageListInit(&gMervaneMessageList)) {
        return -1;
    }
    char path[260];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "mervane.msg");
    if (!messageListLoad(&gMervaneMessageList, path)) {
        messageListFree(&gMervaneMessageList);
        return -1;
    }

    for (int index = 0; index < MERVANE_FRM_COUNT; index++) {
        int fid = buildFid(OBJ_TYPE_INTERFACE, gMervaneFrmIds[index], 0, 0, 0);
        gMervaneFrmData[index] = artLockFrameDataReturningSize(
            fid, &gMervaneFrmHandles[index], &gMervaneFrmWidths[index], &gMervaneFrmHeights[index]);
        if (gMervaneFrmData[index] == nullptr || gMervaneFrmWidths[index] <= 0) {
            mervaneUnlockArt();
            messageListFree(&gMervaneMessageList);
            return -1;
        }
    }

    if (!mervaneMakeButtonImages()) {
        mervaneUnlockArt();
        messageListFree(&gMervaneMessageList);
        return -1;
    }

    int backgroundWidth = gMervaneFrmWidths[MERVANE_FRM_BACKGROUND];
    int backgroundHeight = gMervaneFrmHeights[MERVANE_FRM_BACKGROUND];
    int barWidth = gInterfaceBarWidth > 0 ? gInterfaceBarWidth : MERVANE_BAR_WIDTH;
    int x = barWidth + (screenGetWidth() - barWidth) / 2 - backgroundWidth - 4;
    int y = screenGetHeight() - backgroundHeight - 107;
    gMervaneWindow = windowCreate(
        x, y, backgroundWidth, backgroundHeight, WINDOW_COLOR_BACKGROUND, MERVANE_WINDOW_FLAGS);
    if (gMervaneWindow == -1) {
        mervaneReleaseAll();
        return -1;
    }

    gMervaneWindowIsoWasEnabled = isoDisable();
    colorCycleDisable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);

    gMervaneWindowBuffer = windowGetBuffer(gMervaneWindow);
    memcpy(gMervaneWindowBuffer, gMervaneFrmData[MERVANE_FRM_BACKGROUND],
        (size_t)backgroundWidth * backgroundHeight);
    fontSetCurrent(MERVANE_FONT);

    int labelColor = _colorTable[MERVANE_LABEL_COLOR];
    int pressedColor = _colorTable[MERVANE_PRESSED_LABEL_COLOR];
    mervaneDrawText(gMervaneWindowBuffer, backgroundWidth, backgroundHeight, 55, 14,
        mervaneGetMessage(100), labelColor);

    for (int index = 0; index < MERVANE_SKILL_COUNT; index++) {
        mervaneDrawValue(index, skillGetValue(gDude, gMervaneSkills[index]));
    }

    int buttonWidth = gMervaneFrmWidths[MERVANE_FRM_BUTTON_OFF];
    int buttonHeight = gMervaneFrmHeights[MERVANE_FRM_BUTTON_OFF];
    for (int index = 0; index < MERVANE_SKILL_COUNT; index++) {
        const char *label = mervaneGetMessage(102 + index);
        int labelX = std::max(0, (buttonWidth - fontGetStringWidth(label)) / 2 + 1);
        int labelY = (buttonHeight - fontGetLineHeight()) / 2 + 1;
        mervaneDrawText(gMervaneButtonsData[index * 2], buttonWidth, buttonHeight, labelX, labelY,
            label, labelColor);
        mervaneDrawText(gMervaneButtonsData[index * 2 + 1], buttonWidth, buttonHeight, labelX,
            labelY, label, pressedColor);
        int button = buttonCreate(gMervaneWindow, 15, 45 + MERVANE_BUTTON_SPACING * index,
            buttonWidth, buttonHeight, -1, -1, -1, MERVANE_FIRST_SKILL_CODE + index,
            gMervaneButtonsData[index * 2], gMervaneButtonsData[index * 2 + 1], nullptr,
            MERVANE_BUTTON_FLAGS);
        if (button != -1) {
            buttonSetCallbacks(button, _gsound_lrg_butt_press, _gsound_lrg_butt_release);
        }
    }

    mervaneDrawText(gMervaneWindowBuffer, backgroundWidth, backgroundHeight, 72, 337,
        mervaneGetMessage(101), labelColor);
    int cancel = buttonCreate(gMervaneWindow, 48, 338, gMervaneFrmWidths[MERVANE_FRM_CANCEL_OFF],
        gMervaneFrmHeights[MERVANE_FRM_CANCEL_OFF], -1, -1, -1, MERVANE_CANCEL_CODE,
        gMervaneFrmData[MERVANE_FRM_CANCEL_OFF], gMervaneFrmData[MERVANE_FRM_CANCEL_ON], nullptr,
        MERVANE_BUTTON_FLAGS);
    if (cancel != -1) {
        buttonSetCallbacks(cancel, _gsound_red_butt_press, _gsound_red_butt_release);
    }

    windowRefresh(gMervaneWindow);
    return 0;
}

static void mervaneWindowFree()
{
    windowDestroy(gMervaneWindow);
    gMervaneWindow = -1;
    gMervaneWindowBuffer = nullptr;
    mervaneReleaseAll();
    if (gMervaneWindowOldFont != -1) {
        fontSetCurrent(gMervaneWindowOldFont);
    }
    if (gMervaneWindowIsoWasEnabled) {
        isoEnable();
    }
    colorCycleEnable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

static void mervaneEndFrame()
{
    renderPresent();
    sharedFpsLimiter.throttle();
}

int mervaneOpen()
{
    ScopedGameMode gameMode(GAME_MODE_SKILLDEX);

    if (mervaneWindowInit() == -1) {
        debugPrint("\n ** Error loading mervane dialog data! **\n");
        return -1;
    }

    int result = -1;
    while (result == -1) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        if (key == KEY_ESCAPE || key == 'S' || key == 's' || key == MERVANE_CANCEL_CODE
            || _game_user_wants_to_quit != 0) {
            mervaneEndFrame();
            result = 0;
        } else if (key == KEY_RETURN) {
            soundPlayFile("ib1p1xx1");
            mervaneEndFrame();
            result = 0;
        } else if (key >= MERVANE_FIRST_SKILL_CODE
            && key < MERVANE_FIRST_SKILL_CODE + MERVANE_SKILL_COUNT) {
            mervaneEndFrame();
            inputBlockForTocks(111);
            result = key - MERVANE_CANCEL_CODE;
        } else {
            mervaneEndFrame();
        }
    }

    mervaneWindowFree();
    return result;
}
