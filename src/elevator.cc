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
constexpr int ELEVATOR_BUTTON_CODE = 500;
constexpr int ELEVATOR_INDICATOR_X = 121;
constexpr int ELEVATOR_INDICATOR_Y = 41;
constexpr int ELEVATOR_BAR_HEIGHT = 101;

constexpr ElevatorDescription kEmpty = { 0, 0, -1 };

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

constexpr int kBuiltInLevels[ELEVATOR_BUILT_IN_COUNT] = { 4, 2, 3, 2, 3, 2, 3, 3, 3, 3, 3, 2, 4, 2,
    3, 3, 3, 2, 2, 2, 2, 2, 2, 2 };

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

int gElevatorWindow = -1;
unsigned char *gElevatorWindowBuffer;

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
    errno = 0;
    char *end;
    long number = strtol(text, &end, 10);
    while (isspace((unsigned char)*end)) {
        end++;
    }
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
        if (elevator >= ELEVATOR_BUILT_IN_COUNT) {
            int buttons = 2;
            elevatorsReadInt(config, path, section, "ButtonCount", &buttons);
            gElevatorLevels[elevator] = buttons < 2 ? 2 : (buttons > 4 ? 4 : buttons);
        }
    }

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

struct ElevatorPanel {
    FrmImage buttonPressed;
    FrmImage buttonNormal;
    FrmImage indicator;
    FrmImage background;
    FrmImage panel;
};

bool elevatorLock(FrmImage *image, int art)
{
    if (image->lock(buildFid(OBJ_TYPE_INTERFACE, art, 0, 0, 0))) {
        return true;
    }
    debugPrint("\nelevatorSelectLevel: no interface art %d\n", art);
    return false;
}

// The window with its background, panel and buttons; false (logged) when anything is missing.
bool elevatorPanelBuild(ElevatorPanel *panel, int elevator)
{
    const ElevatorBackground &art = gElevatorBackgrounds[elevator];
    if (!elevatorLock(&panel->buttonPressed, ELEVATOR_BUTTON_PRESSED_ART)
        || !elevatorLock(&panel->buttonNormal, ELEVATOR_BUTTON_NORMAL_ART)
        || !elevatorLock(&panel->indicator, ELEVATOR_INDICATOR_ART)
        || !elevatorLock(&panel->background, art.backgroundFrmId)
        || (art.panelFrmId != -1 && !elevatorLock(&panel->panel, art.panelFrmId))) {
        return false;
    }
    if (panel->indicator.getHeight() < ELEVATOR_INDICATOR_FRAMES) {
        debugPrint("\nelevatorSelectLevel: the indicator art is too small\n");
        return false;
    }

    int width = panel->background.getWidth();
    int height = panel->background.getHeight();
    gElevatorWindow = windowCreate((screenGetWidth() - width) / 2,
        (screenGetHeight() - height - ELEVATOR_BAR_HEIGHT) / 2, width, height,
        WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE);
    if (gElevatorWindow == -1) {
        debugPrint("\nelevatorSelectLevel: no window\n");
        return false;
    }
    gElevatorWindowBuffer = windowGetBuffer(gElevatorWindow);
    blitBufferToBuffer(
        panel->background.getData(), width, height, width, gElevatorWindowBuffer, width);

    if (panel->panel.isLocked()) {
        int panelWidth = panel->panel.getWidth() < width ? panel->panel.getWidth() : width;
        int panelHeight = panel->panel.getHeight() < height ? panel->panel.getHeight() : height;
        blitBufferToBuffer(panel->panel.getData(), panelWidth, panelHeight, panel->panel.getWidth(),
            gElevatorWindowBuffer + width * (height - panelHeight), width);
    }

    for (int level = 0; level < gElevatorLevels[elevator]; level++) {
        int button = buttonCreate(gElevatorWindow, 13, 40 + 60 * level,
            panel->buttonPressed.getWidth(), panel->buttonPressed.getHeight(), -1, -1, -1,
            ELEVATOR_BUTTON_CODE + level, panel->buttonNormal.getData(),
            panel->buttonPressed.getData(), nullptr, BUTTON_TRANSPARENT);
        if (button == -1) {
            debugPrint("\nelevatorSelectLevel: no button\n");
            return false;
        }
        buttonSetCallbacks(button, _gsound_red_butt_press, nullptr);
    }
    return true;
}

void elevatorDrawIndicator(ElevatorPanel *panel, int frame)
{
    frame = frame < 0
        ? 0
        : (frame >= ELEVATOR_INDICATOR_FRAMES ? ELEVATOR_INDICATOR_FRAMES - 1 : frame);
    int width = panel->indicator.getWidth();
    int frameHeight = panel->indicator.getHeight() / ELEVATOR_INDICATOR_FRAMES;
    int windowWidth = windowGetWidth(gElevatorWindow);
    int windowHeight = windowGetHeight(gElevatorWindow);
    int drawnWidth = windowWidth - ELEVATOR_INDICATOR_X;
    int drawnHeight = windowHeight - ELEVATOR_INDICATOR_Y;
    if (drawnWidth <= 0 || drawnHeight <= 0) {
        return;
    }
    blitBufferToBuffer(panel->indicator.getData() + width * frameHeight * frame,
        width < drawnWidth ? width : drawnWidth,
        frameHeight < drawnHeight ? frameHeight : drawnHeight, width,
        gElevatorWindowBuffer + windowWidth * ELEVATOR_INDICATOR_Y + ELEVATOR_INDICATOR_X,
        windowWidth);
    windowRefresh(gElevatorWindow);
}

// The level the panel opens at: the request counted from the level of the current map, the
// rules of the odd elevators, and never outside the elevator's levels.
int elevatorStartLevel(int elevator, int map, int requested)
{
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

    int last = gElevatorLevels[elevator] - 1;
    return level < 0 ? 0 : (level > last ? last : level);
}

void elevatorWaitSince(unsigned int start, unsigned int ms)
{
    while (elevatorTicks() - start < ms) { }
}

// Moves the indicator a frame step at a time at 3600 / 13 ms a frame.
void elevatorMoveIndicator(ElevatorPanel *panel, int levels, int from, int to)
{
    int steps = abs(to - from) * 144 / ((levels - 1) * (levels - 1));
    double framesPerLevel = 12.0 / (levels - 1);
    double step = (to > from ? 1.0 : -1.0) * (levels - 1) / 12.0;
    unsigned int delay = (unsigned int)(3600.0 / 13.0 * (levels - 1) / 12.0);
    for (int index = 1; index <= steps; index++) {
        sharedFpsLimiter.mark();
        unsigned int start = elevatorTicks();
        double position = framesPerLevel * from + step * index;
        elevatorDrawIndicator(panel, (int)floor(position + 1e-9));
        elevatorWaitSince(start, delay);
        renderPresent();
        sharedFpsLimiter.throttle();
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
            int key = code < 256 ? toupper(code) : code;
            for (int level = 0; level < levels && gElevatorLevelLabels[elevator][level] != '\0';
                 level++) {
                if (toupper((unsigned char)gElevatorLevelLabels[elevator][level]) == key) {
                    chosen = level;
                    break;
                }
            }
        }
        renderPresent();
        sharedFpsLimiter.throttle();
        if (chosen != -2) {
            return chosen;
        }
    }
}

}  // namespace

void elevatorsInit()
{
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

    GameModalScreen screen;
    gameModalScreenEnter(&screen, GAME_MODAL_SCREEN_COVERS_MAP | GAME_MODAL_SCREEN_OWN_PALETTE);
    scriptsDisable();

    int levels = gElevatorLevels[elevator];
    int chosen = -1;
    int level = 0;
    bool built;
    {
        ElevatorPanel panel;
        built = elevatorPanelBuild(&panel, elevator);
        if (built) {
            level = elevatorStartLevel(elevator, *mapPtr, *levelPtr);
            *levelPtr = level;
            debugPrint("\n the start elev level %d\n", level);
            elevatorDrawIndicator(&panel, (int)(12.0 / (levels - 1) * level));

            chosen = elevatorChoose(elevator);
            if (chosen >= 0 && chosen != level) {
                elevatorPlaySound(gElevatorSoundEffects[levels - 2][abs(chosen - level)]);
                elevatorMoveIndicator(&panel, levels, level, chosen);
            }
        }
        if (gElevatorWindow != -1) {
            windowDestroy(gElevatorWindow);
            gElevatorWindow = -1;
            gElevatorWindowBuffer = nullptr;
        }
    }

    scriptsEnable();
    gameModalScreenLeave(&screen);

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
