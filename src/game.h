#pragma once
// The game shell: the game state and its conversation handshake, the open screens, the quit
// request, the interface lock, and the game's global variables.
#include "interpreter.h"
#include "message.h"

// The game opcodes' names for two interpreter flags of a Program; no bits of their own.
static constexpr int PROGRAM_FLAG_BUSY = PROGRAM_FLAG_CALL_WAITING;   // a handler runs other code
static constexpr int PROGRAM_FLAG_STOP = PROGRAM_FLAG_SPAWN_WAITING;  // its self object is gone

enum GameState {
    GAME_STATE_NORMAL = 0,
    GAME_STATE_NORMAL_PENDING = 1,
    GAME_STATE_AFTER_DIALOG = 2,
    GAME_STATE_AFTER_DIALOG_PENDING = 3,
    GAME_STATE_DIALOG = 4,
    GAME_STATE_DIALOG_PENDING = 5,
};

// One bit per open screen.
enum GameModeBits {
    GAME_MODE_WORLDMAP = 0x1,
    GAME_MODE_DIALOG = 0x4,
    GAME_MODE_OPTIONS = 0x8,
    GAME_MODE_SAVEGAME = 0x10,
    GAME_MODE_LOADGAME = 0x20,
    GAME_MODE_COMBAT = 0x40,
    GAME_MODE_PREFERENCES = 0x80,
    GAME_MODE_HELP = 0x100,
    GAME_MODE_EDITOR = 0x200,
    GAME_MODE_TABRIX = 0x400,
    GAME_MODE_PLAYER_TURN = 0x800,
    GAME_MODE_INVENTORY = 0x1000,
    GAME_MODE_AUTOMAP = 0x2000,
    GAME_MODE_SKILLDEX = 0x4000,
    GAME_MODE_USE_ON = 0x8000,
    GAME_MODE_LOOT = 0x10000,
    GAME_MODE_BARTER = 0x20000,
    GAME_MODE_DIALOG_REVIEW = 0x80000,
    GAME_MODE_COUNTER = 0x100000,
    GAME_MODE_DIALOG_PANEL_CHANGE = (int)0x80000000,
};

class GameMode {
public:
    static int currentGameMode;  // GameModeBits; none at start

    static void enterGameMode(int bits);
    static void exitGameMode(int bits);
    static bool isInGameMode(int bits);  // any of them
};

// Sets a mode bit for its lifetime; an inner screen with the same bit clears it on leaving.
class ScopedGameMode {
public:
    explicit ScopedGameMode(int bit);
    ~ScopedGameMode();
    ScopedGameMode(const ScopedGameMode &) = delete;
    ScopedGameMode &operator=(const ScopedGameMode &) = delete;

private:
    int mBit;
};

extern int _game_user_wants_to_quit;  // 0 none; the game loops end when it is non-zero

extern int *gGameGlobalVars;
extern int gGameGlobalVarsLength;
extern void **gGameGlobalPointers;  // beside each variable; null: the variable holds a number
extern char gMessagePathPrefix[];   // "game\"
extern MessageList gMiscMessageList;

int gameGetState();
int gameRequestState(int state);  // 0, or -1 when refused while a conversation runs
void gameUpdateState();           // commits a pending state

// The in-game key handling; always 0. It does nothing until the game shell lands.
int gameHandleKey(int code, bool isInCombatMode);

void gameUiDisable(int keepScrolling);  // bit 0 keeps edge scrolling; the lock does not count
void gameUiEnable();                    // also empties the key queue
bool gameUiIsDisabled();

// Non-zero for yes (which requests the quit), 0 for no, -1 when the question is missing.
int showQuitConfirmationDialog();
int gameShowDeathDialog(const char *message);  // the box's result

// A variable file: a line per variable after the section line (first 16 characters compared),
// "//" lines and empty lines skipped, ";" starts a comment, the value follows the first "=".
// The old array is freed. 0, or -1 with count and values unchanged when the file cannot be
// opened.
int globalVarsRead(const char *path, const char *section, int *count, int **values);
// "data\obrin13.gam" into the variables, and a new pointer table of nulls; 0, or -1 with the
// old variables and pointers kept when the file cannot be opened.
int gameLoadGlobalVars();
void gameFreeGlobalVars();

int gameGetGlobalVar(int index);  // 0 with a log line out of range
// With the korva setting "DisplayKarmaChanges", a change of variable 0 (karma) is shown on the
// display monitor. -1 with a log line out of range.
int gameSetGlobalVar(int index, int value);
void *gameGetGlobalPointer(int index);  // null with a log line out of range
int gameSetGlobalPointer(int index, void *pointer);
