#include "options.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "art.h"
#include "button.h"
#include "color.h"
#include "compat.h"
#include "cycle.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "grayscale.h"
#include "input.h"
#include "keyboard.h"
#include "loadsave.h"
#include "map.h"
#include "message.h"
#include "mouse.h"
#include "preferences.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

namespace {

enum OptionsFrm {
    OPTIONS_FRM_BACKGROUND,
    OPTIONS_FRM_BUTTON_PRESSED,
    OPTIONS_FRM_BUTTON_NORMAL,
    OPTIONS_FRM_COUNT,
};

enum PauseFrm {
    PAUSE_FRM_BACKGROUND,
    PAUSE_FRM_BOX,
    PAUSE_FRM_BUTTON_NORMAL,
    PAUSE_FRM_BUTTON_PRESSED,
    PAUSE_FRM_COUNT,
};

constexpr int gOptionsWindowFrmIds[OPTIONS_FRM_COUNT] = { 220, 222, 221 };
constexpr int gPauseWindowFrmIds[PAUSE_FRM_COUNT] = { 208, 209, 8, 9 };

constexpr int OPTIONS_BUTTON_COUNT = 5;
constexpr int OPTIONS_CODE_SAVE = 500;
constexpr int OPTIONS_CODE_LOAD = 501;
constexpr int OPTIONS_CODE_PREFERENCES = 502;
constexpr int OPTIONS_CODE_QUIT = 503;
constexpr int OPTIONS_CODE_DONE = 504;
constexpr int OPTIONS_LABEL_COLOR = 0x4A23;
constexpr int OPTIONS_PRESSED_LABEL_COLOR = 0x3983;
constexpr int OPTIONS_SPARE_BYTES = 1024;

}  // namespace

static MessageList gPreferencesMessageList;
static MessageListItem gPreferencesMessageListItem;
static int gOptionsWindow = -1;
static int gOptionsWindowOldFont = -1;
static bool gOptionsWindowIsoWasEnabled;
static bool gOptionsWindowGameMouseObjectsWasVisible;
static FrmImage _optionsFrmImages[OPTIONS_FRM_COUNT];
static std::vector<unsigned char> _opbtns[OPTIONS_BUTTON_COUNT * 2];
static OptionsSoundProbe *gOptionsSoundProbe;

void optionsSetSoundProbe(OptionsSoundProbe *probe)
{
    gOptionsSoundProbe = probe;
}

static void optionsPlaySound(const char *name)
{
    if (gOptionsSoundProbe != nullptr) {
        gOptionsSoundProbe(name);
    }
    soundPlayFile(name);
}

static bool optionsLoadMessages()
{
    return gameMessageListLoad(&gPreferencesMessageList, "options.msg");
}

static const char *optionsText(int number)
{
    return getmsg(&gPreferencesMessageList, &gPreferencesMessageListItem, number);
}

static void optionsRelease()
{
    for (std::vector<unsigned char> &image : _opbtns) {
        std::vector<unsigned char>().swap(image);
    }
    for (FrmImage &image : _optionsFrmImages) {
        image.unlock();
    }
    messageListFree(&gPreferencesMessageList);
}

int _init_options_menu()
{
    preferencesInit();
    grayscalePaletteUpdate(0, 255);
    return 0;
}

int optionsWindowInit()
{
    gOptionsWindowOldFont = fontGetCurrent();
    if (!optionsLoadMessages()) {
        return -1;
    }
    for (int index = 0; index < OPTIONS_FRM_COUNT; index++) {
        if (!_optionsFrmImages[index].lock(
                buildFid(OBJ_TYPE_INTERFACE, gOptionsWindowFrmIds[index], 0, 0, 0))) {
            optionsRelease();
            return -1;
        }
    }

    const FrmImage &normal = _optionsFrmImages[OPTIONS_FRM_BUTTON_NORMAL];
    const FrmImage &pressed = _optionsFrmImages[OPTIONS_FRM_BUTTON_PRESSED];
    int buttonWidth = normal.getWidth();
    int buttonHeight = normal.getHeight();
    size_t size = (size_t)buttonWidth * buttonHeight;
    size_t pressedSize = (size_t)pressed.getWidth() * pressed.getHeight();
    for (int index = 0; index < OPTIONS_BUTTON_COUNT * 2; index += 2) {
        _opbtns[index].assign(size + OPTIONS_SPARE_BYTES, 0);
        _opbtns[index + 1].assign(size + OPTIONS_SPARE_BYTES, 0);
        memcpy(_opbtns[index].data(), normal.getData(), size);
        memcpy(_opbtns[index + 1].data(), pressed.getData(), std::min(size, pressedSize));
    }

    const FrmImage &background = _optionsFrmImages[OPTIONS_FRM_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    gOptionsWindow =
        windowCreate((screenGetWidth() - width) / 2, (screenGetHeight() - height) / 2 - 60, width,
            height, WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE);
    if (gOptionsWindow == -1) {
        optionsRelease();
        return -1;
    }

    gOptionsWindowIsoWasEnabled = isoDisable();
    gOptionsWindowGameMouseObjectsWasVisible = gameMouseObjectsIsVisible();
    if (gOptionsWindowGameMouseObjectsWasVisible) {
        gameMouseObjectsHide();
    }
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    unsigned char *buffer = windowGetBuffer(gOptionsWindow);
    memcpy(buffer, background.getData(), (size_t)width * height);

    fontSetCurrent(103);
    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < OPTIONS_BUTTON_COUNT; index++) {
        const char *label = optionsText(index);
        int x = std::max((buttonWidth - fontGetStringWidth(label)) / 2, 0);
        int y = std::max((buttonHeight - lineHeight) / 2 + 1, 0);
        if (y + lineHeight <= buttonHeight) {
            fontDrawText(_opbtns[index * 2].data() + buttonWidth * y + x, label, buttonWidth - x,
                buttonWidth, _colorTable[OPTIONS_LABEL_COLOR]);
            fontDrawText(_opbtns[index * 2 + 1].data() + buttonWidth * y + x, label,
                buttonWidth - x, buttonWidth, _colorTable[OPTIONS_PRESSED_LABEL_COLOR]);
        }
        int button = buttonCreate(gOptionsWindow, 13, 17 + index * (buttonHeight + 3), buttonWidth,
            buttonHeight, -1, -1, -1, OPTIONS_CODE_SAVE + index, _opbtns[index * 2].data(),
            _opbtns[index * 2 + 1].data(), nullptr, BUTTON_TRANSPARENT);
        if (button != -1) {
            buttonSetCallbacks(button, _gsound_lrg_butt_press, _gsound_lrg_butt_release);
        }
    }

    fontSetCurrent(101);
    windowRefresh(gOptionsWindow);
    return 0;
}

static void optionsWindowFree()
{
    windowDestroy(gOptionsWindow);
    gOptionsWindow = -1;
    if (gOptionsWindowOldFont != -1) {
        fontSetCurrent(gOptionsWindowOldFont);
    }
    optionsRelease();
    if (gOptionsWindowGameMouseObjectsWasVisible) {
        gameMouseObjectsShow();
    }
    if (gOptionsWindowIsoWasEnabled) {
        isoEnable();
    }
}

int showOptions()
{
    ScopedGameMode gameMode(GAME_MODE_OPTIONS);

    if (optionsWindowInit() == -1) {
        debugPrint("\nOPTION MENU: Error loading option dialog data!\n");
        return -1;
    }

    int rc = -1;
    while (rc == -1) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (code == KEY_ESCAPE || code == OPTIONS_CODE_DONE || _game_user_wants_to_quit != 0) {
            rc = 0;
        } else {
            switch (code) {
                case KEY_RETURN:
                case 'D':
                case 'd':
                case 'O':
                case 'o':
                    optionsPlaySound("ib1p1xx1");
                    rc = 0;
                    break;
                case 17:  // Ctrl-Q
                case 24:  // Ctrl-X
                case 'E':
                case 'e':
                case KEY_F10:
                case OPTIONS_CODE_QUIT:
                    showQuitConfirmationDialog();
                    break;
                case '+':
                case '=':
                    brightnessIncrease();
                    break;
                case '-':
                case '_':
                    brightnessDecrease();
                    break;
                case 'L':
                case 'l':
                case OPTIONS_CODE_LOAD:
                    if (lsgLoadGame(1) == 1) {
                        rc = 1;
                    }
                    break;
                case 'P':
                case 'p':
                    optionsPlaySound("ib1p1xx1");
                    doPreferences(false);
                    break;
                case OPTIONS_CODE_PREFERENCES:
                    doPreferences(false);
                    break;
                case 'S':
                case 's':
                case OPTIONS_CODE_SAVE:
                    if (lsgSaveGame(1) == 1) {
                        rc = 1;
                    }
                    break;
                case KEY_F12:
                    takeScreenshot();
                    break;
                default:
                    break;
            }
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    optionsWindowFree();
    return rc;
}

// The map view as it was before the pause, in colour.
static void pauseRestore(bool isoWasEnabled, bool objectsWereVisible)
{
    tileWindowRefresh();
    if (objectsWereVisible) {
        gameMouseObjectsShow();
    }
    if (isoWasEnabled) {
        isoEnable();
    }
    colorCycleEnable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

int showPause(bool)
{
    bool isoWasEnabled = isoDisable();
    colorCycleDisable();
    bool objectsWereVisible = gameMouseObjectsIsVisible();
    if (objectsWereVisible) {
        gameMouseObjectsHide();
    }
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    mouseHideCursor();
    tileWindowRefresh();
    if (gIsoWindow != -1) {
        int width = windowGetWidth(gIsoWindow);
        grayscalePaletteApply(
            windowGetBuffer(gIsoWindow), width, windowGetHeight(gIsoWindow), width);
        windowRefresh(gIsoWindow);
    }
    mouseShowCursor();

    FrmImage images[PAUSE_FRM_COUNT];
    for (int index = 0; index < PAUSE_FRM_COUNT; index++) {
        if (!images[index].lock(buildFid(OBJ_TYPE_INTERFACE, gPauseWindowFrmIds[index], 0, 0, 0))) {
            debugPrint("\n** Error loading pause window graphics! **\n");
            pauseRestore(isoWasEnabled, objectsWereVisible);
            return -1;
        }
    }
    if (!optionsLoadMessages()) {
        pauseRestore(isoWasEnabled, objectsWereVisible);
        return -1;
    }

    const FrmImage &background = images[PAUSE_FRM_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    int window = windowCreate((screenGetWidth() - width) / 2, (screenGetHeight() - height) / 2 - 54,
        width, height, WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE);
    if (window == -1) {
        messageListFree(&gPreferencesMessageList);
        debugPrint("\n** Error opening pause window! **\n");
        pauseRestore(isoWasEnabled, objectsWereVisible);
        return -1;
    }

    unsigned char *buffer = windowGetBuffer(window);
    memcpy(buffer, background.getData(), (size_t)width * height);
    const FrmImage &box = images[PAUSE_FRM_BOX];
    int boxWidth = std::min(box.getWidth(), width - 13);
    int boxHeight = std::min(box.getHeight(), height - 42);
    if (boxWidth > 0 && boxHeight > 0) {
        blitBufferToBufferTrans(
            box.getData(), boxWidth, boxHeight, box.getWidth(), buffer + width * 42 + 13, width);
    }

    int oldFont = fontGetCurrent();
    int color = _colorTable[OPTIONS_LABEL_COLOR];
    fontSetCurrent(103);
    if (45 + fontGetLineHeight() <= height) {
        fontDrawText(buffer + width * 45 + 52, optionsText(300), width - 52, width, color);
    }
    fontSetCurrent(104);
    const char *title = optionsText(301);
    int titleX = std::clamp((width - fontGetStringWidth(title)) / 2 + 2, 0, width - 1);
    if (10 + fontGetLineHeight() <= height) {
        fontDrawText(buffer + width * 10 + titleX, title, width - titleX, width, color);
    }

    const FrmImage &pressed = images[PAUSE_FRM_BUTTON_PRESSED];
    int button = buttonCreate(window, 26, 46, images[PAUSE_FRM_BUTTON_NORMAL].getWidth(),
        images[PAUSE_FRM_BUTTON_NORMAL].getHeight(), -1, -1, -1, 504,
        images[PAUSE_FRM_BUTTON_NORMAL].getData(), pressed.getData(), nullptr, BUTTON_TRANSPARENT);
    if (button != -1) {
        buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    }
    windowRefresh(window);

    bool done = false;
    while (!done) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (code == '+' || code == '=') {
            brightnessIncrease();
        } else if (code == '-' || code == '_') {
            brightnessDecrease();
        } else if (code != -1 && code != -2) {
            done = true;
        }
        if (_game_user_wants_to_quit != 0) {
            done = true;
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    windowDestroy(window);
    messageListFree(&gPreferencesMessageList);
    pauseRestore(isoWasEnabled, objectsWereVisible);
    if (oldFont != -1) {
        fontSetCurrent(oldFont);
    }
    return 0;
}
