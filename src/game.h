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
// Starts list and loads the message file name of the game's folder; on failure the list is
// freed again and false is returned.
bool gameMessageListLoad(MessageList *list, const char *name);
extern MessageList gMiscMessageList;

int gameGetState();
int gameRequestState(int state);  // 0, or -1 when refused while a conversation runs
void gameUpdateState();           // commits a pending state

// The game loop's handler of one input code (also the combat turn's and the demo's): a
// pending conversation first, the wheel, mouse events, then the key table; keys that open
// screens need the interface bar. Always 0.
int gameHandleKey(int code, bool isInCombatMode);
// For tests: sees the name of each call gameHandleKey would make, in place of making it; null
// unhooks.
typedef void(GameKeyProbe)(const char *call);
void gameSetKeyProbe(GameKeyProbe *probe);

void gameUiDisable(int keepScrolling);  // bit 0 keeps edge scrolling; the lock does not count
void gameUiEnable();                    // also empties the key queue
bool gameUiIsDisabled();

// 1 for yes (which requests the quit: 2), 0 for no, -1 when misc message 0 or the box is
// missing (no quit then).
int showQuitConfirmationDialog();
// A box (showDialogBox's flags) that waits for the player even while a quit is requested; the
// box's result.
int gameShowNotice(const char *title, const char **lines, int lineCount, int flags);
int gameShowDeathDialog(const char *message);  // a large notice

// A variable file: a line per variable after the section line (first 16 characters compared),
// "//" lines and empty lines skipped, ";" starts a comment, the value follows the first "=".
// The old array is freed once the new one is read. 0, or -1 with count and values unchanged
// when the file cannot be opened or the memory runs out.
int globalVarsRead(const char *path, const char *section, int *count, int **values);
// For tests: what grows the array being read (internal_realloc; null restores it).
void gameSetGlobalVarsReallocProc(void *(*proc)(void *ptr, size_t size));
// "data\obrin13.gam" into the variables, and a new pointer table of nulls; 0, or -1 with the
// old variables and pointers kept when the file cannot be opened or the memory runs out.
int gameLoadGlobalVars();
void gameFreeGlobalVars();

int gameGetGlobalVar(int index);  // 0 with a log line out of range
// With the korva setting "DisplayKarmaChanges", a change of variable 0 (karma) is shown on the
// display monitor. -1 with a log line out of range.
int gameSetGlobalVar(int index, int value);
// Null with a log line out of range. serial, when given, gets the serial stored beside it.
void *gameGetGlobalPointer(int index, unsigned int *serial = nullptr);
int gameSetGlobalPointer(int index, void *pointer, unsigned int serial = 0);

// What every modal screen does around its own loop: steps in before building its windows and
// puts everything back after destroying them.
enum GameModalScreenFlags {
    GAME_MODAL_SCREEN_COVERS_MAP = 0x1,   // also hides the hex and bouncing cursors
    GAME_MODAL_SCREEN_OWN_PALETTE = 0x2,  // also pauses colour cycling
    GAME_MODAL_SCREEN_KEEPS_MAP = 0x4,    // leaves the map view running
};

struct GameModalScreen {
    int flags;           // GameModalScreenFlags
    bool isoWasEnabled;  // the map view was running and is started again
    bool cursorObjectsWereVisible;
    bool cursorWasHidden;  // the system cursor is hidden again
    int oldCursor;         // the in-game cursor put back
    bool colorCycleWasEnabled;
};

// Stops the map view, shows the system cursor with the arrow, and by the flags hides the
// cursor objects and pauses colour cycling.
void gameModalScreenEnter(GameModalScreen *screen, int flags);
void gameModalScreenLeave(GameModalScreen *screen);

// The game's life cycle.
extern bool gIsMapper;  // whether the program runs as the map editor; the game passes false

// Brings every component up in its order; 0, or -1 at the first failure (logged, and also
// written to standard error when no debug output is registered). font becomes the current
// text font, flags go to the video start, argc and argv to the configuration and settings.
int gameInitWithOptions(
    const char *windowTitle, bool isMapper, int font, int flags, int argc, char **argv);
void gameReset();  // every component to its new-game state; the state and mode bits stay
void gameExit();   // tears everything down and writes the main configuration file

// The F12 handler: the screen into the next free "scr%.5d.bmp", the outcome on the monitor.
int gameTakeScreenshot(int width, int height, unsigned char *buffer, unsigned char *palette);

// For tests: sees the name of each step of start-up, reset and exit, and the main loop's
// milestones, as it is taken; null unhooks.
typedef void(GameLifecycleProbe)(const char *step);
void gameSetLifecycleProbe(GameLifecycleProbe *probe);
void gameLifecycleStep(const char *step);  // hands the step to the probe

// A splash image (".rix"): "RIX3" (big-endian word), width and height (16-bit little-endian),
// two unread bytes, a 768-byte palette of 6-bit components, then width x height pixels.
struct SplashImage {
    int width;
    int height;
    unsigned char palette[768];
    unsigned char *pixels;  // owned; free with splashImageFree
};

struct Rect;
struct XFile;

// 0, or -1 for a wrong magic, a width or height of 0, a file shorter than its size or no
// memory; the image then holds nothing.
int splashImageRead(XFile *stream, SplashImage *image);
void splashImageFree(SplashImage *image);
// Where a w x h image goes on a screenWidth x screenHeight screen in the size mode of
// "xr_res.ini" (0 centred when it fits, 2 stretched to the screen, else the aspect ratio
// kept). false when the result would be empty.
bool splashComputeRect(
    int mode, int screenWidth, int screenHeight, int imageWidth, int imageHeight, Rect *rect);
// Shows the next splash image of the language's folder and advances the "splash" setting.
void gameShowSplash();
