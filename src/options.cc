/*
 * Builds and runs two modal windows on top of the game: a five-button options menu and a pause box
 * over a grey map view. Both go through the same steps of entering a screen kit, loading art and
 * texts, creating a window and looping over input until something ends the loop. The menu shares
 * one static kit between its build function and its loop, while the pause window has a kit local
 * to its call. The grey table has to be filled by the start-up function before a pause can use it.
 */
#include "options.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

#include "art.h"
#include "color.h"
#include "debug.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "grayscale.h"
#include "input.h"
#include "keyboard.h"
#include "loadsave.h"
#include "map.h"
#include "mouse.h"
#include "preferences.h"
#include "screen_kit.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

namespace {

// The order here must match gOptionsWindowFrmIds, since these values index both that array and the
// kit's art. Pressed comes before normal, so 222 is the pressed button and 221 the normal one.
enum OptionsFrm {
    OPTIONS_FRM_BACKGROUND,
    OPTIONS_FRM_BUTTON_PRESSED,
    OPTIONS_FRM_BUTTON_NORMAL,
    OPTIONS_FRM_COUNT,
};

// Indexes gPauseWindowFrmIds the same way, but with normal before pressed, the reverse of the
// options list.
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
// The button row is given only this first code, so the five codes stay consecutive and in the
// order of labels 0 to 4: label 0 goes with 500, label 4 with 504.
constexpr int OPTIONS_CODE_SAVE = 500;
constexpr int OPTIONS_CODE_LOAD = 501;
constexpr int OPTIONS_CODE_PREFERENCES = 502;
constexpr int OPTIONS_CODE_QUIT = 503;
constexpr int OPTIONS_CODE_DONE = 504;
// An index into _colorTable, not a colour to draw with; pauseRun looks it up first.
constexpr int OPTIONS_LABEL_COLOR = 0x4A23;
constexpr int OPTIONS_SPARE_BYTES = 1024;

}  // namespace

// Entered by optionsWindowInit and left by showOptions, so only one options menu can be open at a
// time.
static ScreenKit gOptionsKit;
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

int _init_options_menu()
{
    preferencesInit();
    grayscalePaletteUpdate(0, 255);
    return 0;
}

// On success the kit stays entered and the caller must call screenKitLeave; on failure it has
// already been left here, so the caller must not do it again.
int optionsWindowInit()
{
    ScreenKit *kit = &gOptionsKit;
    screenKitEnter(kit, GAME_MODE_OPTIONS, SCREEN_KIT_COVERS_MAP);
    if (!screenKitLoadMessages(kit, "options.msg")
        || !screenKitLockArt(kit, gOptionsWindowFrmIds, OPTIONS_FRM_COUNT)) {
        screenKitLeave(kit);
        return -1;
    }

    const FrmImage &background = kit->art[OPTIONS_FRM_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    // Centred, then raised by 60 pixels: on a 480-pixel-high screen a 200-pixel-high background
    // gets y = 140 - 60 = 80.
    if (screenKitCreateWindow(kit, (screenGetWidth() - width) / 2,
            (screenGetHeight() - height) / 2 - 60, width, height, WINDOW_COLOR_BACKGROUND,
            WINDOW_MODAL | WINDOW_NO_RAISE)
        == -1) {
        screenKitLeave(kit);
        return -1;
    }
    // One straight copy works because the window has exactly the background's width and height, so
    // the rows line up.
    memcpy(windowGetBuffer(kit->window), background.getData(), (size_t)width * height);

    // The labels need this font current while the row is built; 101 is set again afterwards.
    fontSetCurrent(103);
    const char *labels[OPTIONS_BUTTON_COUNT];
    for (int index = 0; index < OPTIONS_BUTTON_COUNT; index++) {
        labels[index] = screenKitText(kit, index);
    }
    const ScreenKitButtonRow row = { &kit->art[OPTIONS_FRM_BUTTON_NORMAL],
        &kit->art[OPTIONS_FRM_BUTTON_PRESSED], 13, 17,
        kit->art[OPTIONS_FRM_BUTTON_NORMAL].getHeight() + 3, 0, OPTIONS_SPARE_BYTES,
        OPTIONS_CODE_SAVE, SCREEN_KIT_SOUNDS_LARGE };
    screenKitButtonRow(kit, row, labels, OPTIONS_BUTTON_COUNT);

    fontSetCurrent(101);
    windowRefresh(kit->window);
    return 0;
}

int showOptions()
{
    if (optionsWindowInit() == -1) {
        debugPrint("\nOPTION MENU: Error loading option dialog data!\n");
        return -1;
    }

    // -1 means "keep running" inside the loop, so a caller sees -1 only when the window could not
    // be built.
    int rc = -1;
    while (rc == -1) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // Tested before the shared keys and the switch, so a pending quit request closes the menu
        // whatever code came in.
        if (code == KEY_ESCAPE || code == OPTIONS_CODE_DONE || _game_user_wants_to_quit != 0) {
            rc = 0;
        } else if (!screenKitHandleKey(code, SCREEN_KIT_KEYS_ALL)) {
            switch (code) {
                case KEY_RETURN:
                case 'D':
                case 'd':
                case 'O':
                case 'o':
                    // Played by hand because a key press gets no button sound; the preferences
                    // button's own code, below, skips this call.
                    optionsPlaySound("ib1p1xx1");
                    rc = 0;
                    break;
                case 'E':
                case 'e':
                case OPTIONS_CODE_QUIT:
                    // The result is not used: the menu stays open unless _game_user_wants_to_quit
                    // is non-zero on the next pass.
                    showQuitConfirmationDialog();
                    break;
                case 'L':
                case 'l':
                case OPTIONS_CODE_LOAD:
                    // Any result other than 1 leaves rc at -1, so the player returns to the menu;
                    // saving works the same way.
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
                default:
                    break;
            }
        }
        screenKitEndFrame();
    }

    screenKitLeave(&gOptionsKit);
    return rc;
}

// The window over the greyed map view until a key other than the brightness ones.
static void pauseRun(ScreenKit *kit)
{
    const FrmImage &background = kit->art[PAUSE_FRM_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    unsigned char *buffer = windowGetBuffer(kit->window);
    memcpy(buffer, background.getData(), (size_t)width * height);
    const FrmImage &box = kit->art[PAUSE_FRM_BOX];
    screenKitBlit(box.getData(), box.getWidth(), box.getHeight(), box.getWidth(), buffer, width,
        Rect { 0, 0, width - 1, height - 1 }, 13, 42, true);

    int color = _colorTable[OPTIONS_LABEL_COLOR];
    fontSetCurrent(103);
    screenKitDrawText(buffer, width, height, 52, 45, screenKitText(kit, 300), color);
    fontSetCurrent(104);
    const char *title = screenKitText(kit, 301);
    // The measurement needs font 104 already set. A 200-pixel window and a 60-pixel title give 70
    // + 2 = 72; a 300-pixel title would give -48, which is clamped to 0.
    int titleX = std::clamp((width - fontGetStringWidth(title)) / 2 + 2, 0, width - 1);
    screenKitDrawText(buffer, width, height, titleX, 10, title, color);

    const FrmImage &normal = kit->art[PAUSE_FRM_BUTTON_NORMAL];
    screenKitButton(kit->window, 26, 46, normal.getWidth(), normal.getHeight(), OPTIONS_CODE_DONE,
        normal.getData(), kit->art[PAUSE_FRM_BUTTON_PRESSED].getData(), SCREEN_KIT_SOUNDS_RED);
    windowRefresh(kit->window);

    bool done = false;
    while (!done) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // The codes -1 and -2 do not count as a key, otherwise the window could close without one.
        // Brightness keys are used up by the handler and keep the pause going.
        if (!screenKitHandleKey(code, SCREEN_KIT_KEYS_BRIGHTNESS) && code != -1 && code != -2) {
            done = true;
        }
        if (_game_user_wants_to_quit != 0) {
            done = true;
        }
        screenKitEndFrame();
    }
}

int showPause(bool)
{
    ScopedScreenKit kit;
    screenKitEnter(&kit, 0, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    mouseHideCursor();
    // Redrawn first so the greying starts from a fresh colour view; it then changes the window's
    // own buffer in place, which is why a second redraw is needed at the end.
    tileWindowRefresh();
    if (gIsoWindow != -1) {
        int width = windowGetWidth(gIsoWindow);
        grayscalePaletteApply(
            windowGetBuffer(gIsoWindow), width, windowGetHeight(gIsoWindow), width);
        windowRefresh(gIsoWindow);
    }
    mouseShowCursor();

    // On every way out the map view is drawn again, in colour, before the kit gives back the rest.
    const FrmImage &background = kit.art[PAUSE_FRM_BACKGROUND];
    int rc = -1;
    if (!screenKitLockArt(&kit, gPauseWindowFrmIds, PAUSE_FRM_COUNT)) {
        debugPrint("\n** Error loading pause window graphics! **\n");
    } else if (screenKitLoadMessages(&kit, "options.msg")) {  // a missing list fails quietly
        int width = background.getWidth();
        int height = background.getHeight();
        if (screenKitCreateWindow(&kit, (screenGetWidth() - width) / 2,
                (screenGetHeight() - height) / 2 - 54, width, height, WINDOW_COLOR_BACKGROUND,
                WINDOW_MODAL | WINDOW_NO_RAISE)
            == -1) {
            debugPrint("\n** Error opening pause window! **\n");
        } else {
            pauseRun(&kit);
            rc = 0;
        }
    }
    tileWindowRefresh();
    return rc;
}
