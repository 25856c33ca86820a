#include "game.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "config.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "fatal.h"
#include "game_mouse.h"
#include "interface.h"
#include "inventory.h"
#include "keyboard.h"
#include "korva_config.h"
#include "memory.h"
#include "message_box.h"

static constexpr int GLOBAL_VARS_LINE_SIZE = 258;      // 257 characters a read
static constexpr int GLOBAL_VARS_SECTION_LENGTH = 16;  // characters of a section line compared
static constexpr int KARMA_MESSAGE_SIZE = 80;

static int gGameState;                 // GameState
static bool gGameUiDisabled;           // the interface lock
static int gGameGlobalPointersLength;  // entries of gGameGlobalPointers

int GameMode::currentGameMode = 0;
int _game_user_wants_to_quit = 0;
int *gGameGlobalVars = nullptr;
int gGameGlobalVarsLength = 0;
void **gGameGlobalPointers = nullptr;
char gMessagePathPrefix[] = "game\\";
MessageList gMiscMessageList = { 0, nullptr };

void GameMode::enterGameMode(int bits)
{
    currentGameMode |= bits;
}

void GameMode::exitGameMode(int bits)
{
    currentGameMode &= ~bits;
}

bool GameMode::isInGameMode(int bits)
{
    return (currentGameMode & bits) != 0;
}

ScopedGameMode::ScopedGameMode(int bit)
    : mBit(bit)
{
    GameMode::enterGameMode(mBit);
}

ScopedGameMode::~ScopedGameMode()
{
    GameMode::exitGameMode(mBit);
}

int gameGetState()
{
    return gGameState;
}

int gameRequestState(int state)
{
    switch (state) {
        case GAME_STATE_NORMAL:
            state = GAME_STATE_NORMAL_PENDING;
            break;
        case GAME_STATE_AFTER_DIALOG:
            state = GAME_STATE_AFTER_DIALOG_PENDING;
            break;
        case GAME_STATE_DIALOG:
        case GAME_STATE_DIALOG_PENDING:
            if (gGameState == GAME_STATE_DIALOG) {
                return -1;
            }
            state = GAME_STATE_DIALOG_PENDING;
            break;
    }

    gGameState = state;
    return 0;
}

void gameUpdateState()
{
    switch (gGameState) {
        case GAME_STATE_NORMAL_PENDING:
            gGameState = GAME_STATE_NORMAL;
            break;
        case GAME_STATE_AFTER_DIALOG_PENDING:
            gGameState = GAME_STATE_AFTER_DIALOG;
            break;
        case GAME_STATE_DIALOG_PENDING:
            gGameState = GAME_STATE_DIALOG;
            break;
    }
}

int gameHandleKey(int, bool)
{
    return 0;
}

void gameUiDisable(int keepScrolling)
{
    if (gGameUiDisabled) {
        return;
    }

    gameMouseObjectsHide();
    _gmouse_disable(keepScrolling);
    keyboardDisable();
    interfaceBarDisable();
    gGameUiDisabled = true;
}

void gameUiEnable()
{
    if (!gGameUiDisabled) {
        return;
    }

    interfaceBarEnable();
    keyboardEnable();
    keyboardReset();
    _gmouse_enable();
    gameMouseObjectsShow();
    gGameUiDisabled = false;
}

bool gameUiIsDisabled()
{
    return gGameUiDisabled;
}

// Filled in when the game shell lands: without its message list there is no question to ask.
int showQuitConfirmationDialog()
{
    return -1;
}

int gameShowDeathDialog(const char *message)
{
    return showDialogBox(message, nullptr, 0, 169, 117, 0, nullptr, 0, MESSAGE_BOX_LARGE);
}

// The integer after the first '='; 0 without one, and clamped to int.
static int globalVarsParseValue(const char *line)
{
    const char *equals = strchr(line, '=');
    if (equals == nullptr) {
        return 0;
    }

    long value = strtol(equals + 1, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return (int)value;
}

int globalVarsRead(const char *path, const char *section, int *count, int **values)
{
    _inven_reset_dude();

    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return -1;
    }

    if (*count != 0) {
        internal_free(*values);
    }
    // A freed array must not be grown again below.
    *values = nullptr;
    *count = 0;

    char line[GLOBAL_VARS_LINE_SIZE];
    if (section != nullptr) {
        size_t length = strnlen(section, GLOBAL_VARS_SECTION_LENGTH);
        while (fileReadString(line, sizeof(line), stream) != nullptr) {
            if (strncmp(line, section, length) == 0) {
                break;
            }
        }
    }

    // Grown by doubling: a file may hold many lines.
    int capacity = 0;
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        if (line[0] == '\n' || strncmp(line, "//", 2) == 0) {
            continue;
        }

        char *semicolon = strchr(line, ';');
        if (semicolon != nullptr) {
            *semicolon = '\0';
        }

        if (*count == capacity) {
            if (capacity > INT_MAX / 2 / (int)sizeof(int)) {
                debugPrint("\nError: too many global variables in %s\n", path);
                fatalExit(1);
            }
            int newCapacity = capacity == 0 ? 64 : capacity * 2;
            int *newValues =
                (int *)internal_realloc(*values, sizeof(**values) * (size_t)newCapacity);
            if (newValues == nullptr) {
                debugPrint("\nError: out of memory for the global variables of %s\n", path);
                fatalExit(1);
            }
            *values = newValues;
            capacity = newCapacity;
        }

        (*values)[*count] = globalVarsParseValue(line);
        (*count)++;
    }

    fileClose(stream);
    return 0;
}

int gameLoadGlobalVars()
{
    if (globalVarsRead(
            "data\\obrin13.gam", "GAME_GLOBAL_VARS:", &gGameGlobalVarsLength, &gGameGlobalVars)
        == -1) {
        return -1;
    }

    internal_free(gGameGlobalPointers);
    gGameGlobalPointers = nullptr;
    gGameGlobalPointersLength = 0;
    if (gGameGlobalVarsLength == 0) {
        return 0;
    }

    size_t size = sizeof(*gGameGlobalPointers) * (size_t)gGameGlobalVarsLength;
    gGameGlobalPointers = (void **)internal_malloc(size);
    if (gGameGlobalPointers == nullptr) {
        return -1;
    }
    memset(gGameGlobalPointers, 0, size);
    gGameGlobalPointersLength = gGameGlobalVarsLength;
    return 0;
}

void gameFreeGlobalVars()
{
    internal_free(gGameGlobalVars);
    internal_free(gGameGlobalPointers);
    gGameGlobalVars = nullptr;
    gGameGlobalPointers = nullptr;
    gGameGlobalPointersLength = 0;
    gGameGlobalVarsLength = 0;
}

static bool gameGlobalVarIsValid(int index)
{
    if (index < 0 || index >= gGameGlobalVarsLength) {
        debugPrint("ERROR: attempt to reference global var out of range: %d", index);
        return false;
    }
    return true;
}

// The pointer table is made by gameLoadGlobalVars: a direct read of the variables may leave
// it shorter.
static bool gameGlobalPointerIsValid(int index)
{
    if (index < 0 || index >= gGameGlobalVarsLength || index >= gGameGlobalPointersLength) {
        debugPrint("ERROR: attempt to reference global pointer out of range: %d", index);
        return false;
    }
    return true;
}

int gameGetGlobalVar(int index)
{
    if (!gameGlobalVarIsValid(index)) {
        return 0;
    }
    return gGameGlobalVars[index];
}

// The difference of two ints may not fit one.
static void gameShowKarmaChange(int oldValue, int newValue)
{
    bool enabled = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DisplayKarmaChanges", &enabled);
    if (!enabled || oldValue == newValue) {
        return;
    }

    long long difference = (long long)newValue - oldValue;
    char text[KARMA_MESSAGE_SIZE];
    if (difference > 0) {
        snprintf(text, sizeof(text), "You gained %lld karma.", difference);
    } else {
        snprintf(text, sizeof(text), "You lost %lld karma.", -difference);
    }
    displayMonitorAddMessage(text);
}

int gameSetGlobalVar(int index, int value)
{
    if (!gameGlobalVarIsValid(index)) {
        return -1;
    }

    if (index == 0) {
        gameShowKarmaChange(gGameGlobalVars[index], value);
    }
    gGameGlobalVars[index] = value;
    return 0;
}

void *gameGetGlobalPointer(int index)
{
    if (!gameGlobalPointerIsValid(index)) {
        return nullptr;
    }
    return gGameGlobalPointers[index];
}

int gameSetGlobalPointer(int index, void *pointer)
{
    if (!gameGlobalPointerIsValid(index)) {
        return -1;
    }
    gGameGlobalPointers[index] = pointer;
    return 0;
}
