/*
 * Shows a window of eight skill buttons with the player's values beside them and answers with the
 * button chosen. mervaneOpen has mervaneWindowInit build the window, then turns input codes into a
 * result until one ends the loop, and finally gives everything back through screenKitLeave. Both
 * work on one shared ScreenKit and one cached pointer to the window's pixels, so a single picker
 * can be open at a time. The index into gMervaneSkills ties a row together: its value, its label
 * message, its button code and the number returned.
 */
#include "skill_picker.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "color.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "message.h"
#include "object.h"
#include "screen_kit.h"
#include "skill.h"
#include "video.h"
#include "window_manager.h"

static constexpr int MERVANE_SKILL_COUNT = 8;
static constexpr int MERVANE_FONT = 103;
static constexpr int MERVANE_BAR_WIDTH = 640;  // the bar's own width
static constexpr int MERVANE_CANCEL_CODE = 500;
// The row buttons send consecutive codes, 501 to 508, so this must stay one above the cancel code:
// mervaneOpen subtracts 500 to get its answer of 1 to 8.
static constexpr int MERVANE_FIRST_SKILL_CODE = 501;
static constexpr int MERVANE_DIGIT_WIDTH = 14;
static constexpr int MERVANE_DIGIT_HEIGHT = 24;
static constexpr int MERVANE_BUTTON_SPACING = 36;
static constexpr int MERVANE_WINDOW_FLAGS = WINDOW_MODAL | WINDOW_NO_RAISE;
static constexpr int MERVANE_LABEL_COLOR = 0x4A23;
static constexpr int MERVANE_VALUE_LIMIT = 999;  // three digits
static constexpr size_t MERVANE_SPARE_BYTES = 512;

// These positions index both gMervaneFrmIds and the kit's art array, so a new picture needs its
// entry at the same place in both lists.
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

static ScreenKit gMervaneKit;  // the window, its art and messages, the buttons' images
static unsigned char *gMervaneWindowBuffer = nullptr;

// One skill's value as three large digits. Values are cut to what three digits hold, so that
// a script's extreme value cannot take a glyph from beyond the digit art.
static void mervaneDrawValue(int row, int value)
{
    const FrmImage &digitArt = gMervaneKit.art[MERVANE_FRM_DIGITS];
    const FrmImage &background = gMervaneKit.art[MERVANE_FRM_BACKGROUND];
    const unsigned char *digits = digitArt.getData();
    int artWidth = digitArt.getWidth();
    // The art holds two digit strips side by side: the left half for values of 0 and above, the
    // right half for negative ones.
    int half = artWidth / 2;
    // Both colours must hold ten glyphs, else the art is not a digit strip.
    if (digits == nullptr || half < 10 * MERVANE_DIGIT_WIDTH
        || digitArt.getHeight() < MERVANE_DIGIT_HEIGHT) {
        return;
    }
    // Cutting the value first also keeps abs away from the lowest int, whose magnitude an int
    // cannot hold. A value of -5 becomes 005 taken from the right half.
    value = std::clamp(value, -MERVANE_VALUE_LIMIT, MERVANE_VALUE_LIMIT);
    const unsigned char *strip = value < 0 ? digits + half : digits;
    int magnitude = abs(value);
    // Leading zeros are drawn: 47 gives the places 0, 4 and 7.
    int places[3] = { magnitude / 100, magnitude / 10 % 10, magnitude % 10 };
    int windowWidth = background.getWidth();
    // The last row, 7, starts at 48 + 7 * 36 = 300 and needs a background at least 324 high; a row
    // that does not fit is left out rather than written past the buffer.
    int y = 48 + MERVANE_BUTTON_SPACING * row;
    if (y + MERVANE_DIGIT_HEIGHT > background.getHeight()) {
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

int mervaneWindowInit()
{
    ScreenKit *kit = &gMervaneKit;
    screenKitEnter(kit, GAME_MODE_SKILLDEX, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    if (!screenKitLoadMessages(kit, "mervane.msg")
        || !screenKitLockArt(kit, gMervaneFrmIds, MERVANE_FRM_COUNT)) {
        screenKitLeave(kit);
        return -1;
    }

    const FrmImage &background = kit->art[MERVANE_FRM_BACKGROUND];
    int backgroundWidth = background.getWidth();
    int backgroundHeight = background.getHeight();
    int barWidth = gInterfaceBarWidth > 0 ? gInterfaceBarWidth : MERVANE_BAR_WIDTH;
    // Puts the window's right edge 4 pixels inside the centred bar's right end. On an 800 wide
    // screen with a 640 bar that end is at 640 + 80 = 720, so the window ends at 716.
    int x = barWidth + (screenGetWidth() - barWidth) / 2 - backgroundWidth - 4;
    int y = screenGetHeight() - backgroundHeight - 107;
    if (screenKitCreateWindow(kit, x, y, backgroundWidth, backgroundHeight, WINDOW_COLOR_BACKGROUND,
            MERVANE_WINDOW_FLAGS)
        == -1) {
        screenKitLeave(kit);
        return -1;
    }

    gMervaneWindowBuffer = windowGetBuffer(kit->window);
    // The background covers the whole buffer, so it must be copied before text and digits are
    // drawn. The window was created with the background's exact size, which makes one plain copy
    // enough.
    memcpy(gMervaneWindowBuffer, background.getData(), (size_t)backgroundWidth * backgroundHeight);
    fontSetCurrent(MERVANE_FONT);

    int labelColor = _colorTable[MERVANE_LABEL_COLOR];
    screenKitDrawText(gMervaneWindowBuffer, backgroundWidth, backgroundHeight, 55, 14,
        screenKitText(kit, 100), labelColor);

    for (int index = 0; index < MERVANE_SKILL_COUNT; index++) {
        mervaneDrawValue(index, skillGetValue(gDude, gMervaneSkills[index]));
    }

    const char *labels[MERVANE_SKILL_COUNT];
    for (int index = 0; index < MERVANE_SKILL_COUNT; index++) {
        labels[index] = screenKitText(kit, 102 + index);
    }
    const ScreenKitButtonRow row = { &kit->art[MERVANE_FRM_BUTTON_OFF],
        &kit->art[MERVANE_FRM_BUTTON_ON], 15, 45, MERVANE_BUTTON_SPACING, 1, MERVANE_SPARE_BYTES,
        MERVANE_FIRST_SKILL_CODE, SCREEN_KIT_SOUNDS_LARGE };
    screenKitButtonRow(kit, row, labels, MERVANE_SKILL_COUNT);

    screenKitDrawText(gMervaneWindowBuffer, backgroundWidth, backgroundHeight, 72, 337,
        screenKitText(kit, 101), labelColor);
    const FrmImage &cancel = kit->art[MERVANE_FRM_CANCEL_OFF];
    screenKitButton(kit->window, 48, 338, cancel.getWidth(), cancel.getHeight(),
        MERVANE_CANCEL_CODE, cancel.getData(), kit->art[MERVANE_FRM_CANCEL_ON].getData(),
        SCREEN_KIT_SOUNDS_RED);

    windowRefresh(kit->window);
    return 0;
}

int mervaneOpen()
{
    if (mervaneWindowInit() == -1) {
        debugPrint("\n ** Error loading mervane dialog data! **\n");
        return -1;
    }

    // Here -1 means still open; a result of 0 to 8 ends the loop.
    int result = -1;
    while (result == -1) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        // A pending request to quit the game closes the picker too, so the loop cannot hold the
        // quit up.
        if (key == KEY_ESCAPE || key == 'S' || key == 's' || key == MERVANE_CANCEL_CODE
            || _game_user_wants_to_quit != 0) {
            screenKitEndFrame();
            result = 0;
        } else if (key == KEY_RETURN) {
            soundPlayFile("ib1p1xx1");
            screenKitEndFrame();
            result = 0;
        } else if (key >= MERVANE_FIRST_SKILL_CODE
            && key < MERVANE_FIRST_SKILL_CODE + MERVANE_SKILL_COUNT) {
            screenKitEndFrame();
            inputBlockForTocks(111);
            result = key - MERVANE_CANCEL_CODE;
        } else {
            screenKitEndFrame();
        }
    }

    // The window's buffer goes with the kit, so the cached pointer is dropped right after.
    screenKitLeave(&gMervaneKit);
    gMervaneWindowBuffer = nullptr;
    return result;
}
