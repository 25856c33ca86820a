/*
 * Keeps a table of elevators and runs the modal panel on which the player picks a level.
 * elevatorsInit fills the table from the constants below and lets an optional ini file change it;
 * it has to run first, because elevatorSelectLevel refuses elevators whose level count is still 0.
 * A selection locks the art and builds the window, derives the start level from the current map,
 * waits for a button or a label key, moves the indicator to the choice and hands back map,
 * elevation and tile. Three optional hooks can replace the panel, watch its sounds or supply its
 * clock.
 */
#include "elevator.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "button.h"
#include "config.h"
#include "debug.h"
#include "draw.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "screen_kit.h"
#include "scripts.h"
#include "video.h"
#include "window_manager.h"

ElevatorDescription gElevatorDescriptions[ELEVATOR_COUNT][ELEVATOR_LEVEL_MAX];
ElevatorBackground gElevatorBackgrounds[ELEVATOR_COUNT];
int gElevatorLevels[ELEVATOR_COUNT];
char gElevatorLevelLabels[ELEVATOR_COUNT][ELEVATOR_LEVEL_MAX];

namespace {

constexpr int ELEVATOR_BUTTON_PRESSED_ART = 141;
constexpr int ELEVATOR_BUTTON_NORMAL_ART = 142;
constexpr int ELEVATOR_INDICATOR_ART = 149;
// The button of level n puts out 500 + n. elevatorChoose treats positive codes below this base as
// keys, so the base separates clicks from key presses.
constexpr int ELEVATOR_BUTTON_CODE = 500;
constexpr int ELEVATOR_INDICATOR_X = 121;
constexpr int ELEVATOR_INDICATOR_Y = 41;
// Rows kept free below the panel when it is centred: on a 480-row screen a background 300 rows
// high starts at row (480 - 300 - 101) / 2 = 39.
constexpr int ELEVATOR_BAR_HEIGHT = 101;

constexpr ElevatorDescription kEmpty = { 0, 0, -1 };

// Row n here and in the three tables below describes the same elevator, so a change of order has
// to be made in all four. Real levels come first in a row and kEmpty, known by its tile of -1,
// fills the rest.
constexpr ElevatorDescription kBuiltInDescriptions[ELEVATOR_BUILT_IN_COUNT][ELEVATOR_LEVEL_MAX] = {
    { { 14, 0, 18940 }, { 14, 1, 18936 }, { 15, 0, 21340 }, { 15, 1, 21340 } },
    { { 13, 0, 20502 }, { 14, 0, 14912 }, kEmpty, kEmpty },
    { { 33, 0, 12498 }, { 33, 1, 20094 }, { 34, 0, 17312 }, kEmpty },
    { { 34, 0, 16140 }, { 34, 1, 16140 }, kEmpty, kEmpty },
    { { 49, 0, 14920 }, { 49, 1, 15120 }, { 50, 0, 12944 }, kEmpty },
    { { 50, 0, 24520 }, { 50, 1, 25316 }, kEmpty, kEmpty },
    { { 42, 0, 22526 }, { 42, 1, 22526 }, { 42, 2, 22526 }, kEmpty },
    { { 42, 2, 14086 }, { 43, 0, 14086 }, { 43, 2, 14086 }, kEmpty },
    { { 40, 0, 14104 }, { 40, 1, 22504 }, { 40, 2, 17312 }, kEmpty },
    { { 9, 0, 13704 }, { 9, 1, 23302 }, { 9, 2, 17308 }, kEmpty },
    { { 28, 0, 19300 }, { 28, 1, 19300 }, { 28, 2, 20110 }, kEmpty },
    { { 28, 2, 20118 }, { 29, 0, 21710 }, kEmpty, kEmpty },
    { { 28, 0, 20122 }, { 28, 1, 20124 }, { 28, 2, 20940 }, { 29, 0, 22540 } },
    { { 12, 1, 16052 }, { 12, 2, 14480 }, kEmpty, kEmpty },
    { { 6, 0, 14104 }, { 6, 1, 22504 }, { 6, 2, 17312 }, kEmpty },
    { { 30, 0, 14104 }, { 30, 1, 22504 }, { 30, 2, 17312 }, kEmpty },
    { { 36, 0, 13704 }, { 36, 1, 23302 }, { 36, 2, 17308 }, kEmpty },
    { { 39, 0, 17285 }, { 36, 0, 19472 }, kEmpty, kEmpty },
    { { 109, 2, 10701 }, { 109, 1, 10705 }, kEmpty, kEmpty },
    { { 109, 2, 14697 }, { 109, 1, 15099 }, kEmpty, kEmpty },
    { { 109, 2, 23877 }, { 109, 1, 25481 }, kEmpty, kEmpty },
    { { 109, 2, 26130 }, { 109, 1, 24721 }, kEmpty, kEmpty },
    { { 137, 0, 23953 }, { 148, 1, 16526 }, kEmpty, kEmpty },
    { { 62, 0, 13901 }, { 63, 1, 17923 }, kEmpty, kEmpty },
};

constexpr ElevatorBackground kBuiltInBackgrounds[ELEVATOR_BUILT_IN_COUNT] = { { 143, -1 },
    { 143, 150 }, { 144, -1 }, { 144, 145 }, { 146, -1 }, { 146, 147 }, { 146, -1 }, { 146, 151 },
    { 148, -1 }, { 146, -1 }, { 146, -1 }, { 146, 147 }, { 388, -1 }, { 143, 150 }, { 148, -1 },
    { 148, -1 }, { 148, -1 }, { 143, 150 }, { 143, 150 }, { 143, 150 }, { 143, 150 }, { 143, 150 },
    { 143, 150 }, { 143, 150 } };

// Each count equals the number of real levels in the elevator's row above and the number of its
// labels below; elevator 7 has three levels and the labels "346".
constexpr int kBuiltInLevels[ELEVATOR_BUILT_IN_COUNT] = { 4, 2, 3, 2, 3, 2, 3, 3, 3, 3, 3, 2, 4, 2,
    3, 3, 3, 2, 2, 2, 2, 2, 2, 2 };

// One char wider than gElevatorLevelLabels because a literal such as "1234" brings its own NUL.
// The copy leaves that NUL behind, so readers of a row must also stop at the level count.
constexpr char kBuiltInLabels[ELEVATOR_BUILT_IN_COUNT][ELEVATOR_LEVEL_MAX + 1] = { "1234", "G1",
    "123", "34", "123", "34", "123", "346", "123", "123", "123", "34", "1234", "12", "123", "123",
    "123", "12", "12", "12", "12", "12", "12", "12" };

// By the number of levels less 2 and the distance moved; distance 0 is never looked up.
const char *const gElevatorSoundEffects[3][ELEVATOR_LEVEL_MAX] = {
    { "ELV1_1", "ELV1_1", "ERROR", "ERROR" },
    { "ELV1_2", "ELV1_2", "ELV1_1", "ERROR" },
    { "ELV1_3", "ELV1_3", "ELV2_3", "ELV1_1" },
};

ElevatorSeamProc *gElevatorSeamProc;
ElevatorSoundProbe *gElevatorSoundProbe;
ElevatorClockProc *gElevatorClock;

// Zeroes everything before copying the built-in rows, so a repeated init drops what an ini file
// changed earlier, and elevators 24 to 49 are left with a level count of 0.
void elevatorsResetTable()
{
    memset(gElevatorDescriptions, 0, sizeof(gElevatorDescriptions));
    memset(gElevatorBackgrounds, 0, sizeof(gElevatorBackgrounds));
    memset(gElevatorLevels, 0, sizeof(gElevatorLevels));
    memset(gElevatorLevelLabels, 0, sizeof(gElevatorLevelLabels));
    for (int elevator = 0; elevator < ELEVATOR_BUILT_IN_COUNT; elevator++) {
        memcpy(gElevatorDescriptions[elevator], kBuiltInDescriptions[elevator],
            sizeof(gElevatorDescriptions[elevator]));
        gElevatorBackgrounds[elevator] = kBuiltInBackgrounds[elevator];
        gElevatorLevels[elevator] = kBuiltInLevels[elevator];
        memcpy(gElevatorLevelLabels[elevator], kBuiltInLabels[elevator], ELEVATOR_LEVEL_MAX);
    }
}

// A key of the file into *value; absent leaves it, a value that is not a whole decimal number
// (leading zeros are no octal here) is logged and leaves it too. True when the value was set.
bool elevatorsReadInt(
    Config *config, const char *path, const char *section, const char *key, int *value)
{
    char *text;
    if (!configGetString(config, section, key, &text) || text == nullptr) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise reject
    // a good number.
    errno = 0;
    char *end;
    long number = strtol(text, &end, 10);
    while (isspace((unsigned char)*end)) {
        end++;
    }
    // "12x" stops at the x and is refused. Where long is wider than int, an oversized value can
    // pass errno, so the range is compared before the cast.
    if (end == text || *end != '\0' || errno != 0 || number < INT_MIN || number > INT_MAX) {
        debugPrint(
            "\nelevatorsInit: %s: [%s] %s=%s is not a number, ignored\n", path, section, key, text);
        return false;
    }
    *value = (int)number;
    return true;
}

void elevatorsApplyFile(Config *config, const char *path)
{
    // The first pass reads each section's own values, the second resolves Image. This lets an
    // elevator borrow the look of one with a higher number, whose section has been read by then.
    char section[16];
    char key[32];
    for (int elevator = 0; elevator < ELEVATOR_COUNT; elevator++) {
        snprintf(section, sizeof(section), "%d", elevator);
        elevatorsReadInt(
            config, path, section, "MainFrm", &gElevatorBackgrounds[elevator].backgroundFrmId);
        elevatorsReadInt(
            config, path, section, "ButtonsFrm", &gElevatorBackgrounds[elevator].panelFrmId);
        for (int level = 0; level < ELEVATOR_LEVEL_MAX; level++) {
            ElevatorDescription *description = &gElevatorDescriptions[elevator][level];
            snprintf(key, sizeof(key), "ID%d", level + 1);
            elevatorsReadInt(config, path, section, key, &description->map);
            snprintf(key, sizeof(key), "Elevation%d", level + 1);
            elevatorsReadInt(config, path, section, key, &description->elevation);
            snprintf(key, sizeof(key), "Tile%d", level + 1);
            elevatorsReadInt(config, path, section, key, &description->tile);
        }
        // The file cannot set the level count of a built-in elevator directly. For 24 to 49 the
        // count is held to 2..4, the size of a row, and defaults to 2, so after a file is read
        // each of them has at least two levels even without a section.
        if (elevator >= ELEVATOR_BUILT_IN_COUNT) {
            int buttons = 2;
            elevatorsReadInt(config, path, section, "ButtonCount", &buttons);
            gElevatorLevels[elevator] = buttons < 2 ? 2 : (buttons > 4 ? 4 : buttons);
        }
    }

    // Image copies background, level count and key labels but not the destinations, which stay the
    // elevator's own. Copies run in ascending order: if 30 names 10 and 10 names 5, elevator 30
    // receives the look of 5.
    for (int elevator = 0; elevator < ELEVATOR_COUNT; elevator++) {
        snprintf(section, sizeof(section), "%d", elevator);
        int image;
        if (!elevatorsReadInt(config, path, section, "Image", &image)) {
            continue;
        }
        image = image < 0 ? 0 : (image >= ELEVATOR_COUNT ? ELEVATOR_COUNT - 1 : image);
        if (image != elevator) {
            gElevatorBackgrounds[elevator] = gElevatorBackgrounds[image];
            gElevatorLevels[elevator] = gElevatorLevels[image];
            memcpy(gElevatorLevelLabels[elevator], gElevatorLevelLabels[image], ELEVATOR_LEVEL_MAX);
        }
    }
}

unsigned int elevatorTicks()
{
    return gElevatorClock != nullptr ? gElevatorClock() : getTicks();
}

void elevatorPlaySound(const char *name)
{
    if (gElevatorSoundProbe != nullptr) {
        gElevatorSoundProbe(name);
    }
    soundPlayFile(name);
}

// The panel's art in the kit.
enum ElevatorArt {
    ELEVATOR_ART_PRESSED,
    ELEVATOR_ART_NORMAL,
    ELEVATOR_ART_INDICATOR,
    ELEVATOR_ART_BACKGROUND,
    ELEVATOR_ART_PANEL,
};

bool elevatorLock(ScreenKit *kit, int index, int art)
{
    if (kit->art[index].lock(buildFid(OBJ_TYPE_INTERFACE, art, 0, 0, 0))) {
        return true;
    }
    debugPrint("\nelevatorSelectLevel: no interface art %d\n", art);
    return false;
}

// The window with its background, panel and buttons; false (logged) when anything is missing.
bool elevatorPanelBuild(ScreenKit *kit, int elevator)
{
    const ElevatorBackground &art = gElevatorBackgrounds[elevator];
    // The pictures are locked before the window is created, so a missing one ends the build with
    // nothing on screen. A panel number of -1 skips the last lock, and the empty slot is tested
    // further down.
    if (!elevatorLock(kit, ELEVATOR_ART_PRESSED, ELEVATOR_BUTTON_PRESSED_ART)
        || !elevatorLock(kit, ELEVATOR_ART_NORMAL, ELEVATOR_BUTTON_NORMAL_ART)
        || !elevatorLock(kit, ELEVATOR_ART_INDICATOR, ELEVATOR_INDICATOR_ART)
        || !elevatorLock(kit, ELEVATOR_ART_BACKGROUND, art.backgroundFrmId)
        || (art.panelFrmId != -1 && !elevatorLock(kit, ELEVATOR_ART_PANEL, art.panelFrmId))) {
        return false;
    }
    // The indicator's frames are stacked in one picture and elevatorDrawIndicator divides its
    // height by 13; fewer than 13 rows would give frames of height 0.
    if (kit->art[ELEVATOR_ART_INDICATOR].getHeight() < ELEVATOR_INDICATOR_FRAMES) {
        debugPrint("\nelevatorSelectLevel: the indicator art is too small\n");
        return false;
    }

    const FrmImage &background = kit->art[ELEVATOR_ART_BACKGROUND];
    int width = background.getWidth();
    int height = background.getHeight();
    if (screenKitCreateWindow(kit, (screenGetWidth() - width) / 2,
            (screenGetHeight() - height - ELEVATOR_BAR_HEIGHT) / 2, width, height,
            WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE)
        == -1) {
        debugPrint("\nelevatorSelectLevel: no window\n");
        return false;
    }
    unsigned char *buffer = windowGetBuffer(kit->window);
    blitBufferToBuffer(background.getData(), width, height, width, buffer, width);

    // The panel sits on the bottom edge.
    const FrmImage &panel = kit->art[ELEVATOR_ART_PANEL];
    if (panel.isLocked()) {
        int panelHeight = panel.getHeight() < height ? panel.getHeight() : height;
        screenKitBlit(panel.getData(), panel.getWidth(), panel.getHeight(), panel.getWidth(),
            buffer, width, Rect { 0, 0, width - 1, height - 1 }, 0, height - panelHeight, false);
    }

    const FrmImage &pressed = kit->art[ELEVATOR_ART_PRESSED];
    // Level 0 has the top button: buttons stand at rows 40, 100, 160 and 220 and put out 500 to
    // 503.
    for (int level = 0; level < gElevatorLevels[elevator]; level++) {
        int button =
            buttonCreate(kit->window, 13, 40 + 60 * level, pressed.getWidth(), pressed.getHeight(),
                -1, -1, -1, ELEVATOR_BUTTON_CODE + level, kit->art[ELEVATOR_ART_NORMAL].getData(),
                pressed.getData(), nullptr, BUTTON_TRANSPARENT);
        if (button == -1) {
            debugPrint("\nelevatorSelectLevel: no button\n");
            return false;
        }
        buttonSetCallbacks(button, _gsound_red_butt_press, nullptr);
    }
    return true;
}

void elevatorDrawIndicator(ScreenKit *kit, int frame)
{
    // Clamped to 0..12 because the number becomes an offset into the art: frame 3 starts 3 *
    // frameHeight rows down.
    frame = frame < 0
        ? 0
        : (frame >= ELEVATOR_INDICATOR_FRAMES ? ELEVATOR_INDICATOR_FRAMES - 1 : frame);
    const FrmImage &indicator = kit->art[ELEVATOR_ART_INDICATOR];
    int width = indicator.getWidth();
    int frameHeight = indicator.getHeight() / ELEVATOR_INDICATOR_FRAMES;
    int windowWidth = windowGetWidth(kit->window);
    int windowHeight = windowGetHeight(kit->window);
    screenKitBlit(indicator.getData() + width * frameHeight * frame, width, frameHeight, width,
        windowGetBuffer(kit->window), windowWidth, Rect { 0, 0, windowWidth - 1, windowHeight - 1 },
        ELEVATOR_INDICATOR_X, ELEVATOR_INDICATOR_Y, false);
    windowRefresh(kit->window);
}

// The level the panel opens at: the request counted from the level of the current map, the
// rules of the odd elevators, and never outside the elevator's levels.
int elevatorStartLevel(int elevator, int map, int requested)
{
    // The first level on the current map is the base and the request is added to it. On elevator
    // 7, map 43 is found at index 1: a request of 0 opens level 1, while a request of 2 would
    // reach index 3, which has tile -1, so the request itself stays as level 2.
    int level = requested;
    for (int current = 0; current < ELEVATOR_LEVEL_MAX; current++) {
        if (gElevatorDescriptions[elevator][current].map == map) {
            int moved = current + level;
            if (moved >= 0 && moved < ELEVATOR_LEVEL_MAX
                && gElevatorDescriptions[elevator][moved].tile != -1) {
                level = moved;
            }
            break;
        }
    }

    // Here the number so far need not be an index into the elevator's own levels. Elevator 11 on
    // map 28 with a request of 2 finds index 2 empty, keeps 2 and turns it into level 0; elevator
    // 5 turns 2 and 3 into 0 and 1; elevator 4 turns 4 into 2.
    if (elevator == 11) {
        level = level <= 2 ? level - 2 : level - 3;
    } else if (elevator == 5) {
        if (level >= 2) {
            level -= 2;
        }
    } else if (elevator == 4 && level == 4) {
        level = 2;
    }
    if (level > 3) {
        level -= 3;
    }

    // The result places the indicator and is subtracted from the choice to index the sounds, so it
    // must be a real level; on elevator 11 a 1 arrives here as -1.
    int last = gElevatorLevels[elevator] - 1;
    return level < 0 ? 0 : (level > last ? last : level);
}

void elevatorWaitSince(unsigned int start, unsigned int ms)
{
    // With a test clock this spins until ms have passed, so that clock has to advance between
    // calls. The unsigned difference stays right when the counter wraps.
    if (gElevatorClock == nullptr) {
        inputBlockSince(start, ms);
        return;
    }
    while (elevatorTicks() - start < ms) { }
}

// Moves the indicator a frame step at a time at 3600 / 13 ms a frame.
void elevatorMoveIndicator(ScreenKit *kit, int levels, int from, int to)
{
    // A level is 12 / (levels - 1) frames and a step is (levels - 1) / 12 of a frame. Four levels
    // give 4 frames a level in 16 steps of 0.25, 69 ms each; two levels give 12 frames in 144
    // steps, 23 ms each. The divisions need at least two levels, which elevatorSelectLevel checks.
    int steps = abs(to - from) * 144 / ((levels - 1) * (levels - 1));
    double framesPerLevel = 12.0 / (levels - 1);
    double step = (to > from ? 1.0 : -1.0) * (levels - 1) / 12.0;
    unsigned int delay = (unsigned int)(3600.0 / 13.0 * (levels - 1) / 12.0);
    for (int index = 1; index <= steps; index++) {
        sharedFpsLimiter.mark();
        unsigned int start = elevatorTicks();
        double position = framesPerLevel * from + step * index;
        // The 1e-9 keeps a position that rounding left just below a whole number from showing the
        // frame before.
        elevatorDrawIndicator(kit, (int)floor(position + 1e-9));
        elevatorWaitSince(start, delay);
        screenKitEndFrame();
    }
    if (gElevatorClock != nullptr) {
        elevatorWaitSince(elevatorTicks(), 200);
    } else {
        inputPauseForTocks(200);
    }
}

// The player's choice: a level, or -1 for Escape (or a quit request).
int elevatorChoose(int elevator)
{
    int levels = gElevatorLevels[elevator];
    while (true) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        int chosen = -2;
        if (code == KEY_ESCAPE || _game_user_wants_to_quit != 0) {
            chosen = -1;
        } else if (code >= ELEVATOR_BUTTON_CODE && code < ELEVATOR_BUTTON_CODE + levels) {
            chosen = code - ELEVATOR_BUTTON_CODE;
        } else if (code > 0 && code < ELEVATOR_BUTTON_CODE) {
            // toupper takes the values of an unsigned char, so larger codes are compared as they
            // are. Folding both sides lets g choose the label G of elevator 1.
            int key = code < 256 ? toupper(code) : code;
            for (int level = 0; level < levels && gElevatorLevelLabels[elevator][level] != '\0';
                 level++) {
                if (toupper((unsigned char)gElevatorLevelLabels[elevator][level]) == key) {
                    chosen = level;
                    break;
                }
            }
        }
        screenKitEndFrame();
        if (chosen != -2) {
            return chosen;
        }
    }
}

}  // namespace

void elevatorsInit()
{
    // The built-in rows go in first, so a missing setting or an unreadable file still leaves
    // elevators 0 to 23 usable.
    elevatorsResetTable();

    char *path;
    if (!configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ElevatorsFile", &path)
        || path == nullptr || path[0] == '\0') {
        return;
    }
    Config config;
    if (!configInit(&config)) {
        return;
    }
    if (configRead(&config, path, false)) {
        elevatorsApplyFile(&config, path);
    } else {
        debugPrint("\nelevatorsInit: cannot read %s, the built-in elevators stay\n", path);
    }
    configFree(&config);
}

int elevatorSelectLevel(int elevator, int *mapPtr, int *levelPtr, int *tilePtr)
{
    if (gElevatorSeamProc != nullptr) {
        return gElevatorSeamProc(elevator, mapPtr, levelPtr, tilePtr);
    }

    // Elevators of the ini range stay empty until the file fills them; a script may still ask.
    if (elevator < 0 || elevator >= ELEVATOR_COUNT || gElevatorLevels[elevator] < 2
        || gElevatorLevels[elevator] > ELEVATOR_LEVEL_MAX) {
        debugPrint("\nelevatorSelectLevel: no elevator %d\n", elevator);
        return -1;
    }

    int levels = gElevatorLevels[elevator];
    int chosen = -1;
    int level = 0;
    bool built;
    {
        // The block ends the kit's lifetime before the chosen destination is written.
        // scriptsEnable at its end runs whether or not the panel was built, and so pairs with
        // scriptsDisable.
        ScopedScreenKit kit;
        screenKitEnter(&kit, 0, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
        scriptsDisable();
        built = elevatorPanelBuild(&kit, elevator);
        if (built) {
            // Written back at once, which is why a player who leaves with Escape finds the shown
            // level in *levelPtr.
            level = elevatorStartLevel(elevator, *mapPtr, *levelPtr);
            *levelPtr = level;
            debugPrint("\n the start elev level %d\n", level);
            elevatorDrawIndicator(&kit, (int)(12.0 / (levels - 1) * level));

            chosen = elevatorChoose(elevator);
            // Picking the level already shown closes the panel without sound or movement.
            // Otherwise level count and distance select the sound: three levels and a distance of
            // 2 give row 1, column 2, which is ELV1_1.
            if (chosen >= 0 && chosen != level) {
                elevatorPlaySound(gElevatorSoundEffects[levels - 2][abs(chosen - level)]);
                elevatorMoveIndicator(&kit, levels, level, chosen);
            }
        }
        scriptsEnable();
    }

    if (!built) {
        return -1;
    }
    if (chosen >= 0) {
        const ElevatorDescription &description = gElevatorDescriptions[elevator][chosen];
        *mapPtr = description.map;
        *levelPtr = description.elevation;
        *tilePtr = description.tile;
    }
    return 0;
}

void elevatorSetSeamProc(ElevatorSeamProc *proc)
{
    gElevatorSeamProc = proc;
}

void elevatorSetSoundProbe(ElevatorSoundProbe *probe)
{
    gElevatorSoundProbe = probe;
}

void elevatorSetClock(ElevatorClockProc *clock)
{
    gElevatorClock = clock;
}
