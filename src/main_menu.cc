/*
 * Builds the main menu as one hidden window, shows and hides it with optional palette fades, and
 * waits for the player's choice. mainMenuWindowInit paints background, texts, buttons and labels
 * into the window and sets gMainMenuWindowInitialized last, so hide, unhide and free do nothing
 * until a build has succeeded completely. The expected order is init, unhide, handle events, hide,
 * free. mainMenuWindowHandleEvents returns a MainMenuOption and starts nothing itself. A failed
 * build and a normal free share mainMenuRelease, which copes with a half-built menu.
 */
#include "main_menu.h"

#include <ctype.h>
#include <string.h>

#include "art.h"
#include "button.h"
#include "color.h"
#include "config.h"
#include "debug.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "message.h"
#include "mouse.h"
#include "palette.h"
#include "screen_kit.h"
#include "sound.h"
#include "version.h"
#include "video.h"
#include "window_manager.h"

static constexpr int MAIN_MENU_WIDTH = 640;
static constexpr int MAIN_MENU_HEIGHT = 480;
static constexpr int MAIN_MENU_BUTTON_COUNT = 6;
static constexpr int MAIN_MENU_BUTTON_SIZE = 26;
// Handed to each button as its press event. The event loop answers this code with a sound and
// makes no choice from it.
static constexpr int MAIN_MENU_BUTTON_PRESSED = 1111;
static constexpr int MAIN_MENU_BUTTON_STEP = 41;
// An index into the button tables below, so it has to move along if the order of the buttons
// changes.
static constexpr int MAIN_MENU_CREDITS_BUTTON = 4;
static constexpr int MAIN_MENU_BACKGROUND_ART = 140;
static constexpr int MAIN_MENU_BUTTON_UP_ART = 299;
static constexpr int MAIN_MENU_BUTTON_DOWN_ART = 300;
static constexpr int MAIN_MENU_SMALL_FONT = 100;
static constexpr int MAIN_MENU_BIG_FONT = 104;
// An index into _colorTable with five bits per channel, packed as (r << 10) | (g << 5) | b. 0x5263
// is red 20, green 19, blue 3.
static constexpr int MAIN_MENU_DEFAULT_COLOR = 0x5263;
static constexpr int MAIN_MENU_TEXT_FLAGS = WINDOW_TEXT_NO_FILL | WINDOW_TEXT_CLIP;
static constexpr int MAIN_MENU_FIRST_LABEL = 9;  // misc messages 9 to 14, in button order
static constexpr int MAIN_MENU_NOTICE = 20;
static constexpr unsigned int MAIN_MENU_TIMEOUT_MS = 120000;
static constexpr int SCAN_LEFT_SHIFT = 225;
static constexpr int SCAN_RIGHT_SHIFT = 229;

// The key, the result, the button and the label share one index, so the tables must stay in step:
// index 2 is 'l', MAIN_MENU_LOAD_GAME and misc message 11. Letters are kept in lower case, because
// mainMenuButtonForKey derives the upper case from them.
static const int gMainMenuButtonKeyBindings[MAIN_MENU_BUTTON_COUNT] = { 'i', 'n', 'l', 'o', 'c',
    'e' };
static const int _return_values[MAIN_MENU_BUTTON_COUNT] = { MAIN_MENU_INTRO, MAIN_MENU_NEW_GAME,
    MAIN_MENU_LOAD_GAME, MAIN_MENU_OPTIONS, MAIN_MENU_CREDITS, MAIN_MENU_EXIT };

static int gMainMenuWindow = -1;
static unsigned char *gMainMenuWindowBuffer;
static bool gMainMenuWindowInitialized;
static bool gMainMenuWindowHidden;
static int gMainMenuButtons[MAIN_MENU_BUTTON_COUNT] = { -1, -1, -1, -1, -1, -1 };
// A handle that is not null counts as a lock still to be given back with artUnlock.
static CacheEntry *gMainMenuButtonNormalHandle;
static CacheEntry *gMainMenuButtonPressedHandle;
static unsigned char *_mainMenuButtonNormalFrmImage;
static unsigned char *_mainMenuButtonPressedFrmImage;
static MainMenuSoundProbe *gMainMenuSoundProbe;

// The probe is told before the sound is started, so it sees the name whether or not the file can
// be played.
static void mainMenuPlaySound(const char *name)
{
    if (gMainMenuSoundProbe != nullptr) {
        gMainMenuSoundProbe(name);
    }
    soundPlayFile(name);
}

void mainMenuSetSoundProbe(MainMenuSoundProbe *probe)
{
    gMainMenuSoundProbe = probe;
}

// A "Misc" setting of the korva configuration; hexadecimal with 0x works. 0 when absent.
static int mainMenuSetting(const char *key)
{
    // The callers take 0 as "not set": an offset then adds nothing and a colour falls back to the
    // default. Palette index 0 therefore cannot be chosen as a menu colour.
    int value = 0;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, &value, 0);
    return value;
}

static const char *mainMenuMiscMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gMiscMessageList, &item) ? item.text : nullptr;
}

// The handles are tested one by one because mainMenuLockButtonImages may have stopped after the
// first. Setting them to null makes a second call do nothing.
static void mainMenuReleaseButtonImages()
{
    if (gMainMenuButtonNormalHandle != nullptr) {
        artUnlock(gMainMenuButtonNormalHandle);
    }
    if (gMainMenuButtonPressedHandle != nullptr) {
        artUnlock(gMainMenuButtonPressedHandle);
    }
    gMainMenuButtonNormalHandle = nullptr;
    gMainMenuButtonPressedHandle = nullptr;
    _mainMenuButtonNormalFrmImage = nullptr;
    _mainMenuButtonPressedFrmImage = nullptr;
}

// Destroying the window takes its buttons with it.
static void mainMenuRelease()
{
    mainMenuReleaseButtonImages();
    if (gMainMenuWindow != -1) {
        windowDestroy(gMainMenuWindow);
    }
    gMainMenuWindow = -1;
    gMainMenuWindowBuffer = nullptr;
    for (int index = 0; index < MAIN_MENU_BUTTON_COUNT; index++) {
        gMainMenuButtons[index] = -1;
    }
}

static bool mainMenuDrawBackground()
{
    CacheEntry *handle;
    int width;
    int height;
    // The pixels are borrowed from the art cache, so they are copied into the window before the
    // handle is unlocked.
    unsigned char *data = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, MAIN_MENU_BACKGROUND_ART, 0, 0, 0), &handle, &width, &height);
    if (data == nullptr) {
        return false;
    }
    // A smaller picture leaves the rest in the window colour.
    screenKitBlit(data, width, height, width, gMainMenuWindowBuffer, MAIN_MENU_WIDTH,
        Rect { 0, 0, MAIN_MENU_WIDTH - 1, MAIN_MENU_HEIGHT - 1 }, 0, 0, false);
    artUnlock(handle);
    return true;
}

// The notice at the bottom left and the version line at the bottom right.
static void mainMenuDrawSmallTexts()
{
    // A plain value such as 0x3C colours both texts with index 0x3C. With 0x1003C the notice takes
    // the default colour, while the version line is drawn with the whole value, flag bits
    // included.
    int fontColor = mainMenuSetting("MainMenuFontColour");
    int smallColor = fontColor == 0 || (fontColor & 0x10000) != 0
        ? _colorTable[MAIN_MENU_DEFAULT_COLOR]
        : fontColor & 0xFF;

    const char *notice = mainMenuMiscMessage(MAIN_MENU_NOTICE);
    if (notice != nullptr) {
        windowDrawText(gMainMenuWindow, notice, 0, 15 + mainMenuSetting("MainMenuCreditsOffsetX"),
            460 + mainMenuSetting("MainMenuCreditsOffsetY"), smallColor | MAIN_MENU_TEXT_FLAGS);
    }

    char version[VERSION_MAX];
    versionGetVersion(version, sizeof(version));
    // Right-aligned to x = 615: a version 100 pixels wide starts at 515. The width is measured in
    // the current font, so the caller must have selected the small font already.
    windowDrawText(gMainMenuWindow, version, 0, 615 - fontGetStringWidth(version), 460,
        (fontColor != 0 ? fontColor : smallColor) | MAIN_MENU_TEXT_FLAGS);
}

// On failure a lock may still be held; the caller gives it back through mainMenuRelease.
static bool mainMenuLockButtonImages()
{
    int width;
    int height;
    _mainMenuButtonNormalFrmImage = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, MAIN_MENU_BUTTON_UP_ART, 0, 0, 0),
        &gMainMenuButtonNormalHandle, &width, &height);
    // The buttons read 26 x 26 pixels of each image.
    if (_mainMenuButtonNormalFrmImage == nullptr || width < MAIN_MENU_BUTTON_SIZE
        || height < MAIN_MENU_BUTTON_SIZE) {
        return false;
    }
    _mainMenuButtonPressedFrmImage = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, MAIN_MENU_BUTTON_DOWN_ART, 0, 0, 0),
        &gMainMenuButtonPressedHandle, &width, &height);
    return _mainMenuButtonPressedFrmImage != nullptr && width >= MAIN_MENU_BUTTON_SIZE
        && height >= MAIN_MENU_BUTTON_SIZE;
}

static bool mainMenuCreateButtons(int offsetX, int offsetY)
{
    for (int index = 0; index < MAIN_MENU_BUTTON_COUNT; index++) {
        // Each button gets its key letter as an event code, so a click reaches the event loop as
        // the same code as the typed key. The tops are 41 pixels apart: with no offset, button 3
        // is at 19 + 123 = 142.
        int button = buttonCreate(gMainMenuWindow, 30 + offsetX,
            19 + MAIN_MENU_BUTTON_STEP * index + offsetY, MAIN_MENU_BUTTON_SIZE,
            MAIN_MENU_BUTTON_SIZE, -1, -1, MAIN_MENU_BUTTON_PRESSED,
            gMainMenuButtonKeyBindings[index], _mainMenuButtonNormalFrmImage,
            _mainMenuButtonPressedFrmImage, nullptr, BUTTON_TRANSPARENT);
        if (button == -1) {
            return false;
        }
        gMainMenuButtons[index] = button;
        buttonSetMask(button, _mainMenuButtonNormalFrmImage);
    }
    return true;
}

// Each label centred beside its button; one that would leave the picture is not drawn.
static void mainMenuDrawLabels(int offsetX, int offsetY)
{
    // Has to come before the widths are measured below. The big font is left selected, and
    // mainMenuWindowInit puts the former one back.
    fontSetCurrent(MAIN_MENU_BIG_FONT);
    int bigColor = mainMenuSetting("MainMenuBigFontColour");
    int color = bigColor != 0 ? bigColor & 0xFF : _colorTable[MAIN_MENU_DEFAULT_COLOR];
    for (int index = 0; index < MAIN_MENU_BUTTON_COUNT; index++) {
        const char *label = mainMenuMiscMessage(MAIN_MENU_FIRST_LABEL + index);
        if (label != nullptr) {
            // An 80 pixel label starts at 126 - 40 = 86. Labels use the same step of 41 as the
            // buttons, so the two must be changed together.
            screenKitDrawText(gMainMenuWindowBuffer, MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT,
                126 + offsetX - fontGetStringWidth(label) / 2,
                20 + offsetY + MAIN_MENU_BUTTON_STEP * index, label, color);
        }
    }
}

int mainMenuWindowInit()
{
    if (gMainMenuWindowInitialized) {
        return 0;
    }

    colorPaletteLoad("color.pal");

    // Centred on the screen: at 800 x 600 the window's corner is at (80, 60).
    gMainMenuWindow = windowCreate((screenGetWidth() - MAIN_MENU_WIDTH) / 2,
        (screenGetHeight() - MAIN_MENU_HEIGHT) / 2, MAIN_MENU_WIDTH, MAIN_MENU_HEIGHT, 0,
        WINDOW_HIDDEN | WINDOW_TOP_LAYER);
    if (gMainMenuWindow == -1) {
        debugPrint("\nmainMenuWindowInit: no window\n");
        return -1;
    }
    gMainMenuWindowBuffer = windowGetBuffer(gMainMenuWindow);
    if (!mainMenuDrawBackground()) {
        debugPrint("\nmainMenuWindowInit: no background art\n");
        mainMenuRelease();
        return -1;
    }

    // Saved after the earlier failure exits and restored on both ways out below, so the caller's
    // font survives a failed build too.
    int oldFont = fontGetCurrent();
    fontSetCurrent(MAIN_MENU_SMALL_FONT);
    mainMenuDrawSmallTexts();

    int offsetX = mainMenuSetting("MainMenuOffsetX");
    int offsetY = mainMenuSetting("MainMenuOffsetY");
    if (!mainMenuLockButtonImages() || !mainMenuCreateButtons(offsetX, offsetY)) {
        debugPrint("\nmainMenuWindowInit: no buttons\n");
        mainMenuRelease();
        fontSetCurrent(oldFont);
        return -1;
    }

    mainMenuDrawLabels(offsetX, offsetY);
    fontSetCurrent(oldFont);

    gMainMenuWindowInitialized = true;
    // Matches the WINDOW_HIDDEN flag given at creation. Without it the first mainMenuWindowUnhide
    // would return at once.
    gMainMenuWindowHidden = true;
    return 0;
}

void mainMenuWindowFree()
{
    if (!gMainMenuWindowInitialized) {
        return;
    }
    mainMenuRelease();
    gMainMenuWindowInitialized = false;
}

void mainMenuWindowHide(bool animate)
{
    if (!gMainMenuWindowInitialized || gMainMenuWindowHidden) {
        return;
    }

    soundContinueAll();
    if (animate) {
        // The fade runs before windowHide, so the menu is still on screen while it darkens.
        // Without animate the palette is left alone.
        paletteFadeTo(gPaletteBlack);
        soundContinueAll();
    }
    windowHide(gMainMenuWindow);
    gMainMenuWindowHidden = true;
}

void mainMenuWindowUnhide(bool animate)
{
    if (!gMainMenuWindowInitialized || !gMainMenuWindowHidden) {
        return;
    }

    // Shown before the fade, so a palette left black by mainMenuWindowHide(true) brightens with
    // the menu already in place. Without animate no palette is loaded, and the caller needs a
    // visible one.
    windowShow(gMainMenuWindow);
    if (animate) {
        colorPaletteLoad("color.pal");
        paletteFadeTo(_cmap);
    }
    gMainMenuWindowHidden = false;
}

// The button whose key (in either case) the code is; -1 for none.
static int mainMenuButtonForKey(int code)
{
    for (int index = 0; index < MAIN_MENU_BUTTON_COUNT; index++) {
        int key = gMainMenuButtonKeyBindings[index];
        if (code == key || code == toupper(key)) {
            return index;
        }
    }
    return -1;
}

int mainMenuWindowHandleEvents()
{
    // The menu's window outlives this wait; only the cursor and the rest of the modal state are
    // the wait's own.
    ScopedScreenKit kit;
    screenKitEnter(&kit, 0, 0);

    // Input does not restart the count: the idle show comes 120 seconds after the wait began.
    unsigned int start = getTicks();
    int result = -1;
    for (;;) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        screenKitHandleKey(code, SCREEN_KIT_KEYS_BRIGHTNESS);

        int button = mainMenuButtonForKey(code);
        if (button != -1) {
            mainMenuPlaySound("nmselec1");
            // The choice does not leave the loop here. The frame is finished with
            // screenKitEndFrame first, and the test of result at the bottom then ends the wait.
            result = _return_values[button];
            // Shift is read from the key state and not from the letter's case. A shifted click on
            // the button thus gives the quotes as well, and a capital C from Caps Lock alone still
            // gives the credits.
            if (button == MAIN_MENU_CREDITS_BUTTON
                && (gPressedPhysicalKeys[SCAN_LEFT_SHIFT] != 0
                    || gPressedPhysicalKeys[SCAN_RIGHT_SHIFT] != 0)) {
                result = MAIN_MENU_QUOTES;
            }
        } else if (code == 18) {  // Ctrl-R
            result = MAIN_MENU_RECORD_SELFRUN;
            break;
        } else if (code == 'D' || code == 'd') {
            result = MAIN_MENU_SELFRUN;
            break;
        } else if (code == MAIN_MENU_BUTTON_PRESSED) {
            // Plays for the first press event and stays silent while the button is held down.
            if ((mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_REPEAT) == 0) {
                mainMenuPlaySound("nmselec0");
            }
            continue;
        }

        if (code == KEY_ESCAPE) {
            mainMenuPlaySound("nmselec1");
            result = MAIN_MENU_EXIT;
            break;
        }

        // A value of 2 is cleared and the wait goes on, so it does not end the menu. The timeout
        // is not tested in that frame.
        if (_game_user_wants_to_quit == 2) {
            _game_user_wants_to_quit = 0;
        } else if (getTicksSince(start) >= MAIN_MENU_TIMEOUT_MS) {
            screenKitEndFrame();
            result = MAIN_MENU_TIMEOUT;
            break;
        }

        screenKitEndFrame();
        if (result != -1) {
            break;
        }
    }
    return result;
}

bool _main_menu_is_enabled()
{
    return true;
}
