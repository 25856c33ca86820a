/*
 * Holds the services that span the whole game: start-up, reset and exit, the global variables, the
 * in-game keys, the interface lock, the dialog state and the splash screen. gameInitWithOptions
 * brings up configuration, archives, window and fonts, then gameInitComponents runs the remaining
 * subsystems in a fixed order; gameReset and gameExit walk step tables of their own. gameHandleKey
 * looks a key code up in a table, checks what the action needs and runs it. Two probes let a test
 * follow the start-up steps or stand in for key actions.
 */
#include "game.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "automap.h"
#include "character_editor.h"
#include "character_selector.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "draw.h"
#include "endgame.h"
#include "fatal.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game_dialog.h"
#include "game_memory.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "interface_font.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_arrays.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "korva_global_vars.h"
#include "korva_object_lists.h"
#include "loadsave.h"
#include "managed_window.h"
#include "map.h"
#include "memory.h"
#include "message_box.h"
#include "mouse.h"
#include "movie.h"
#include "movie_effects.h"
#include "object.h"
#include "options.h"
#include "palette.h"
#include "party_member.h"
#include "perk.h"
#include "preferences.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "skill_picker.h"
#include "stat.h"
#include "tabrix.h"
#include "tile.h"
#include "trait.h"
#include "version.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"

static constexpr int GLOBAL_VARS_LINE_SIZE = 258;      // 257 characters a read
static constexpr int GLOBAL_VARS_SECTION_LENGTH = 16;  // characters of a section line compared
static constexpr int KARMA_MESSAGE_SIZE = 80;

// gameRequestState puts a pending value here, and gameUpdateState later turns it into the settled
// one.
static int gGameState;                                      // GameState
static bool gGameUiDisabled;                                // the interface lock
static int gGameGlobalPointersLength;                       // entries of gGameGlobalPointers
static ReallocProc *gGlobalVarsRealloc = internal_realloc;  // grows the variables being read

// A set of bits, so several modes can be on at the same time.
int GameMode::currentGameMode = 0;
// 0 while the game goes on. A confirmed quit stores 2, and waiting loops such as the help screen's
// end on any value but 0.
int _game_user_wants_to_quit = 0;
int *gGameGlobalVars = nullptr;
int gGameGlobalVarsLength = 0;
void **gGameGlobalPointers = nullptr;
static unsigned int *gGameGlobalPointerSerials;  // beside each pointer: its object's serial
char gMessagePathPrefix[] = "game\\";

// Initialises the list and fills it from the named file under gMessagePathPrefix. When it returns
// false the list was either never set up or has already been freed, so the caller has nothing to
// release.
bool gameMessageListLoad(MessageList *list, const char *name)
{
    if (!messageListInit(list)) {
        return false;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, name);
    if (!messageListLoad(list, path)) {
        messageListFree(list);
        return false;
    }
    return true;
}

MessageList gMiscMessageList = { 0, nullptr };

void GameMode::enterGameMode(int bits)
{
    currentGameMode |= bits;
}

void GameMode::exitGameMode(int bits)
{
    currentGameMode &= ~bits;
}

// True if at least one of the given bits is set; it does not ask for all of them.
bool GameMode::isInGameMode(int bits)
{
    return (currentGameMode & bits) != 0;
}

// Holds a mode for the lifetime of a scope, so that each early return leaves the mode too. The
// bits are not counted: when two scopes of the same bit nest, the end of the inner one clears it
// for both.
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

// Records a wish to change state; the change itself waits for gameUpdateState. GAME_STATE_NORMAL,
// for example, is stored as GAME_STATE_NORMAL_PENDING and settles at the next update. A dialog
// request while a dialog is current returns -1 and changes nothing. A value without a case of its
// own is stored as given.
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

// Moves a pending state to its settled form. States without a case here stay as they are, so
// repeated calls do no harm.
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

// ---------------------------------------------------------------------------------------------
// In-game keys

static constexpr int GAME_KEY_ITEM_SLOT = -20;  // the bar's item button
static constexpr int GAME_KEY_NONE = -1;
static constexpr int GAME_KEY_MOUSE_EVENT = -2;
static constexpr int GAME_KEY_VOLUME_STEP = 2047;
static constexpr int GAME_KEY_WARNING_COLOR = 0x7E48;
static constexpr int GAME_KEY_DATE_SIZE = 128;
static constexpr int GAME_KEY_MESSAGE_SIZE = 260;
static constexpr int GAME_KEY_MONTH_MESSAGE_BASE = 499;  // + month 1..12: "editor.msg" 500..511
static constexpr int GAME_HELP_ART = 297;
static constexpr int SCAN_LEFT_ALT = 226;
static constexpr int SCAN_RIGHT_ALT = 230;

// Numbers in gMiscMessageList, which start-up fills from misc.msg.
enum MiscMessage {
    MISC_MESSAGE_QUIT = 0,
    MISC_MESSAGE_SCREENSHOT_SAVED = 3,
    MISC_MESSAGE_QUICK_LOADED = 4,
    MISC_MESSAGE_QUICK_SAVED = 5,
    MISC_MESSAGE_NOT_IN_COMBAT = 7,
    MISC_MESSAGE_SCREENSHOT_FAILED = 8,
};

// While set, it receives the name of a key action and the action itself is skipped.
static GameKeyProbe *gGameKeyProbe;

void gameSetKeyProbe(GameKeyProbe *probe)
{
    gGameKeyProbe = probe;
}

// True when a test's probe stands in for the call.
static bool gameKeyProbed(const char *call)
{
    if (gGameKeyProbe == nullptr) {
        return false;
    }
    gGameKeyProbe(call);
    return true;
}

// Null when the list lacks the number, for instance before start-up has loaded it; each caller
// here checks for that.
static const char *gameMiscMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gMiscMessageList, &item) ? item.text : nullptr;
}

static void gameShowMiscMessage(int number)
{
    const char *text = gameMiscMessage(number);
    if (text != nullptr) {
        displayMonitorAddMessage(text);
    }
}

// What a question box does around itself: the map view stopped, the cursor objects out of the
// way, the system cursor shown and the arrow set; all put back when it closes.
struct GameQuestionFrame {
    bool isoWasEnabled;
    bool objectsHidden = false;
    bool cursorShown;
    int oldCursor;

    GameQuestionFrame()
    {
        isoWasEnabled = isoDisable();
        // The cursor objects are hidden only if this frame has just stopped the map view, so a box
        // opened over another screen leaves them alone.
        if (isoWasEnabled && gameMouseObjectsIsVisible()) {
            gameMouseObjectsHide();
            objectsHidden = true;
        }
        cursorShown = cursorIsHidden();
        if (cursorShown) {
            mouseShowCursor();
        }
        oldCursor = gameMouseGetCursor();
        gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    }

    // Undoes the constructor's steps in reverse order. The recorded flags keep it from showing or
    // enabling what was already off before, which lets frames nest.
    ~GameQuestionFrame()
    {
        gameMouseSetCursor(oldCursor);
        if (cursorShown) {
            mouseHideCursor();
        }
        if (objectsHidden) {
            gameMouseObjectsShow();
        }
        if (isoWasEnabled) {
            isoEnable();
        }
    }

    // A copy would run the restoring destructor a second time.
    GameQuestionFrame(const GameQuestionFrame &) = delete;
    GameQuestionFrame &operator=(const GameQuestionFrame &) = delete;
};

// Asks the player whether to quit and notes a yes in _game_user_wants_to_quit. Returns the box's
// answer, or -1 if the question's text is missing.
int showQuitConfirmationDialog()
{
    const char *question = gameMiscMessage(MISC_MESSAGE_QUIT);
    if (question == nullptr) {
        return -1;
    }

    // Built after the text check, so a missing message leaves the cursor and the map view
    // untouched.
    GameQuestionFrame frame;
    int color = _colorTable[GAME_KEY_WARNING_COLOR];
    int rc =
        showDialogBox(question, nullptr, 0, 169, 117, color, nullptr, color, MESSAGE_BOX_YES_NO);
    // A box that could not be shown (-1) is no answer: only yes ends the game.
    if (rc == 1) {
        _game_user_wants_to_quit = 2;
    }
    return rc;
}

// Shows a box inside the question frame and returns its answer. The quit request found on entry is
// set to 0 for as long as the box is open and put back afterwards.
int gameShowNotice(const char *title, const char **lines, int lineCount, int flags)
{
    GameQuestionFrame frame;
    // The box answers at once while a quit is requested; the player should read this one.
    int quitRequest = _game_user_wants_to_quit;
    _game_user_wants_to_quit = 0;
    int color = _colorTable[GAME_KEY_WARNING_COLOR];
    int rc = showDialogBox(title, lines, lineCount, 169, 117, color, nullptr, color, flags);
    _game_user_wants_to_quit = quitRequest;
    return rc;
}

// The message takes the title's place, and there are no lines below it.
int gameShowDeathDialog(const char *message)
{
    return gameShowNotice(message, nullptr, 0, MESSAGE_BOX_LARGE);
}

// p and z open the wrist computer, which combat does not allow.
static void gameShowNotInCombat()
{
    if (gameKeyProbed("refusal")) {
        return;
    }
    soundPlayFile("iisxxxx1");
    const char *text = gameMiscMessage(MISC_MESSAGE_NOT_IN_COMBAT);
    if (text == nullptr) {
        return;
    }
    // The text is cut to 259 characters here, which leaves room for the terminator.
    char message[GAME_KEY_MESSAGE_SIZE];
    snprintf(message, sizeof(message), "%s", text);
    int color = _colorTable[GAME_KEY_WARNING_COLOR];
    showDialogBox(message, nullptr, 0, 192, 116, color, nullptr, color, 0);
}

static void gameSkillCursor(int mode)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_USE_CROSSHAIR);
    gameMouseSetMode(mode);
}

static void gameSneak()
{
    if (gameKeyProbed("sneak")) {
        return;
    }
    gameMouseSetCursor(GAME_MOUSE_CURSOR_USE_CROSSHAIR);
    _action_skill_use(SKILL_SNEAK);
}

// The skill cursor modes of keys 2 to 8 and of the picker's choices 2 to 8.
static const int gGameSkillModes[] = { GAME_MOUSE_MODE_USE_LOCKPICK, GAME_MOUSE_MODE_USE_STEAL,
    GAME_MOUSE_MODE_USE_TRAPS, GAME_MOUSE_MODE_USE_FIRST_AID, GAME_MOUSE_MODE_USE_DOCTOR,
    GAME_MOUSE_MODE_USE_SCIENCE, GAME_MOUSE_MODE_USE_REPAIR };

static void gameSkillKey(int skill)
{
    if (skill == 1) {
        gameSneak();
        return;
    }
    // The mode number is part of the name, so a probe can tell which cursor a key selects.
    char call[16];
    snprintf(call, sizeof(call), "mode %d", gGameSkillModes[skill - 2]);
    if (gameKeyProbed(call)) {
        return;
    }
    gameSkillCursor(gGameSkillModes[skill - 2]);
}

static void gameSkillPicker()
{
    if (gameKeyProbed("mervaneOpen")) {
        return;
    }
    int choice = mervaneOpen();
    if (choice == -1) {
        debugPrint("\n ** Error calling mervane_select()! ** \n");
        return;
    }
    // Choice 1 starts sneaking without the crosshair that gameSneak sets for key 1. Choices 2 to 8
    // share the path of the number keys, and any other choice does nothing.
    if (choice == 1) {
        if (gameKeyProbed("sneak")) {
            return;
        }
        _action_skill_use(SKILL_SNEAK);
    } else if (choice >= 2 && choice <= 8) {
        gameSkillKey(choice);
    }
}

static void gameShowVersion()
{
    if (gameKeyProbed("version")) {
        return;
    }
    char version[VERSION_MAX];
    versionGetVersion(version, sizeof(version));
    displayMonitorAddMessage(version);
    displayMonitorAddMessage("Dec 11 1998 16:54:30");
}

// Adds one line of the form "month: day/year time" to the display monitor. The month names are in
// editor.msg and not in gMiscMessageList, so that file is loaded for this one call and its list
// freed again whether or not the month was found.
static void gameShowDate()
{
    if (gameKeyProbed("date")) {
        return;
    }
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);

    MessageList messages;
    if (!messageListInit(&messages)) {
        return;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "editor.msg");
    MessageListItem item;
    item.number = GAME_KEY_MONTH_MESSAGE_BASE + month;
    if (messageListLoad(&messages, path) && messageListGetItem(&messages, &item)) {
        char date[GAME_KEY_DATE_SIZE];
        snprintf(date, sizeof(date), "%s: %d/%d %s", item.text, day, year, gameTimeGetTimeString());
        displayMonitorAddMessage(date);
    }
    messageListFree(&messages);
}

// Presents the picture, waits out the rest of the frame and marks the start of the next. throttle
// measures from the last mark, so marking before it would make each pass wait a full frame.
static void gameFrame()
{
    renderPresent();
    sharedFpsLimiter.throttle();
    sharedFpsLimiter.mark();
}

// The help picture over a blacked-out screen until any key or click.
static void gameShowHelp()
{
    if (gameKeyProbed("help")) {
        return;
    }
    ScopedGameMode gameMode(GAME_MODE_HELP);
    bool isoWasEnabled = isoDisable();
    gameMouseObjectsHide();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    bool colorCycleWasEnabled = colorCycleEnabled();
    colorCycleDisable();

    int screenWidth = screenGetWidth();
    int screenHeight = screenGetHeight();
    // Both windows start hidden, so that nothing shows until the palette and the contents are
    // ready.
    int backdrop =
        windowCreate(0, 0, screenWidth, screenHeight, 0, WINDOW_HIDDEN | WINDOW_TOP_LAYER);
    int window = windowCreate((screenWidth - 640) / 2, (screenHeight - 480) / 2, 640, 480, 0,
        WINDOW_HIDDEN | WINDOW_TOP_LAYER);
    // If this window or its picture cannot be had, the display part is skipped, but the clean-up
    // and the restoring steps below still run.
    unsigned char *buffer = window != -1 ? windowGetBuffer(window) : nullptr;
    {
        FrmImage picture;
        if (buffer != nullptr
            && picture.lock(buildFid(OBJ_TYPE_INTERFACE, GAME_HELP_ART, 0, 0, 0))) {
            // The screen goes black before the help palette replaces the game's, so the map is not
            // seen in the wrong colours.
            paletteSetEntries(gPaletteBlack);
            int width = picture.getWidth() < 640 ? picture.getWidth() : 640;
            int height = picture.getHeight() < 480 ? picture.getHeight() : 480;
            // A larger picture is cropped to 640 x 480 and not scaled. The source pitch is
            // therefore the picture's full width, while the target pitch is the window's 640.
            blitBufferToBuffer(picture.getData(), width, height, picture.getWidth(), buffer, 640);
            colorPaletteLoad("art\\intrface\\helpscrn.pal");
            paletteSetEntries(_cmap);
            windowFill(
                backdrop, 0, 0, screenWidth, screenHeight, intensityColorTable[_colorTable[0]][0]);
            windowShow(backdrop);
            windowShow(window);

            // A fresh mark, because the last one dates from before the windows and the picture
            // were set up.
            sharedFpsLimiter.mark();
            while (inputGetInput() == GAME_KEY_NONE && _game_user_wants_to_quit == 0) {
                gameFrame();
            }
            // The click that closed the picture must not reach the map on its release.
            while (mouseGetEvent() != 0) {
                gameFrame();
                inputGetInput();
            }
            // Black again until the windows are gone and the game's palette is back.
            paletteSetEntries(gPaletteBlack);
        }
    }
    if (window != -1) {
        windowDestroy(window);
    }
    if (backdrop != -1) {
        windowDestroy(backdrop);
    }
    colorPaletteLoad("color.pal");
    paletteSetEntries(_cmap);

    // Colour cycling starts again only if it was on before, since the player may have been on a
    // screen that had stopped it.
    if (colorCycleWasEnabled) {
        colorCycleEnable();
    }
    gameMouseObjectsShow();
    if (isoWasEnabled) {
        isoEnable();
    }
}

// The sound layer refuses volumes outside its range, so the steps stop at the ends.
static void gameChangeMasterVolume(int delta)
{
    if (gameKeyProbed(delta < 0 ? "volume down" : "volume up")) {
        return;
    }
    // At a volume of 1000, a step of -2047 gives -1047, which is raised to 0.
    int volume = gameSoundGetMasterVolume() + delta;
    if (volume < 0) {
        volume = 0;
    } else if (volume > GAME_SOUND_VOLUME_MAX) {
        volume = GAME_SOUND_VOLUME_MAX;
    }
    gameSoundSetMasterVolume(volume);
}

// Mode 1 comes from the ordinary load keys and mode 2 from the quick load key. A result of 1 is
// confirmed on the display monitor for a quick load only, -1 goes to the debug output, and any
// other result passes in silence.
static void gameLoad(int mode)
{
    if (gameKeyProbed(mode == 2 ? "quick load" : "lsgLoadGame")) {
        return;
    }
    int rc = lsgLoadGame(mode);
    if (rc == -1) {
        debugPrint("\n ** Error calling LoadGame()! **\n");
    } else if (rc == 1 && mode == 2) {
        gameShowMiscMessage(MISC_MESSAGE_QUICK_LOADED);
    }
}

// The counterpart of gameLoad, with the same modes and the same treatment of the results.
static void gameSave(int mode)
{
    if (gameKeyProbed(mode == 2 ? "quick save" : "lsgSaveGame")) {
        return;
    }
    int rc = lsgSaveGame(mode);
    if (rc == -1) {
        debugPrint("\n ** Error calling SaveGame()! **\n");
    } else if (rc == 1 && mode == 2) {
        gameShowMiscMessage(MISC_MESSAGE_QUICK_SAVED);
    }
}

static void gameRotateDude(bool clockwise)
{
    if (gameKeyProbed(clockwise ? "rotate clockwise" : "rotate counter-clockwise")) {
        return;
    }
    // If the reserved animation sequence cannot begin, the key press is dropped. Once it has
    // begun, reg_anim_end has to close it.
    if (gDude == nullptr || reg_anim_begin(ANIMATION_REQUEST_RESERVED) != 0) {
        return;
    }
    if (clockwise) {
        animationRegisterRotateClockwise(gDude);
    } else {
        animationRegisterRotateCounterClockwise(gDude);
    }
    reg_anim_end();
}

static void gameCenterOnDude()
{
    if (gameKeyProbed("center")) {
        return;
    }
    if (gDude == nullptr) {
        return;
    }
    // Centring takes just a tile number, so the view must first be on the elevation where the dude
    // stands.
    if (gDude->elevation != gElevation) {
        mapSetElevation(gDude->elevation);
    }
    if (gIsMapper) {
        tileSetCenter(gDude->tile, 1);
    } else {
        _tile_scroll_to(gDude->tile, 2);
    }
}

// The arrow keys and the wheel both come through here, so a probe sees them as the same call. A dy
// of -1 is one step up, and a dx of -1 one step left.
static void gameScroll(int dx, int dy)
{
    char call[32];
    snprintf(call, sizeof(call), "mapScroll %d %d", dx, dy);
    if (gameKeyProbed(call)) {
        return;
    }
    mapScroll(dx, dy);
}

// Conditions that gameKeyAllowed tests before an action may run.
enum GameKeyNeed {
    GAME_KEY_NEEDS_NOTHING,
    GAME_KEY_NEEDS_BAR,
    GAME_KEY_NEEDS_BAR_NO_ALT,         // Alt-Tab belongs to the system
    GAME_KEY_NEEDS_BAR_OUT_OF_COMBAT,  // the combat turn itself starts no combat
};

// One row of the key table: the codes that trigger it, the condition, whether a click is heard,
// and the code to run. gameHandleKey deals with need and click, so run need not repeat them. run
// is told about combat because P and Z answer with a message there instead of being dropped.
struct GameKeyAction {
    int codes[3];  // 0 for unused places
    GameKeyNeed need;
    bool click;
    void (*run)(bool isInCombatMode);
};

// Searched from the top, and the first row holding the code wins, so a code repeated further down
// would not be reached. Negative codes work like any other, but 0 cannot be used as a code because
// it marks an unused place.
static const GameKeyAction gGameKeyActions[] = {
    { { KEY_TAB }, GAME_KEY_NEEDS_BAR_NO_ALT, true,
        [](bool) {
            if (gameKeyProbed("automapShow")) {
                return;
            }
            automapShow(true, false);
        } },
    { { 12, 319 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameLoad(1); } },
    { { 16 }, GAME_KEY_NEEDS_NOTHING, true,
        [](bool) {
            if (gameKeyProbed("showPause")) {
                return;
            }
            showPause(false);
        } },
    { { 17, 24, KEY_F10 }, GAME_KEY_NEEDS_NOTHING, true,
        [](bool) {
            if (gameKeyProbed("showQuitConfirmationDialog")) {
                return;
            }
            showQuitConfirmationDialog();
        } },
    { { 19, 318 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameSave(1); } },
    { { 22 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameShowVersion(); } },
    { { KEY_ESCAPE, 'O', 'o' }, GAME_KEY_NEEDS_BAR, true,
        [](bool) {
            if (gameKeyProbed("showOptions")) {
                return;
            }
            showOptions();
        } },
    { { '1', '!' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(1); } },
    { { '2', '@' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(2); } },
    { { '3', '#' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(3); } },
    { { '4', '$' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(4); } },
    { { '5', '%' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(5); } },
    { { '6', '^' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(6); } },
    { { '7', '&' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(7); } },
    { { '8', '*' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillKey(8); } },
    { { '+', '=' }, GAME_KEY_NEEDS_NOTHING, false,
        [](bool) {
            if (gameKeyProbed("brightnessIncrease")) {
                return;
            }
            brightnessIncrease();
        } },
    { { '-', '_' }, GAME_KEY_NEEDS_NOTHING, false,
        [](bool) {
            if (gameKeyProbed("brightnessDecrease")) {
                return;
            }
            brightnessDecrease();
        } },
    { { ',', '<' }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameRotateDude(false); } },
    { { '.', '>' }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameRotateDude(true); } },
    { { '/', '?' }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameShowDate(); } },
    { { 'A', 'a' }, GAME_KEY_NEEDS_BAR_OUT_OF_COMBAT, false,
        [](bool) {
            if (gameKeyProbed("_combat")) {
                return;
            }
            _combat(nullptr);
        } },
    { { 'B', 'b' }, GAME_KEY_NEEDS_BAR, true,
        [](bool) {
            if (gameKeyProbed("interfaceBarSwapHands")) {
                return;
            }
            interfaceBarSwapHands(true);
        } },
    { { 'C', 'c' }, GAME_KEY_NEEDS_BAR, true,
        [](bool) {
            if (gameKeyProbed("characterEditorShow")) {
                return;
            }
            // The editor runs with the map view stopped, and the view comes back only if it was
            // running before.
            bool isoWasEnabled = isoDisable();
            characterEditorShow(false);
            if (isoWasEnabled) {
                isoEnable();
            }
        } },
    { { 'I', 'i' }, GAME_KEY_NEEDS_BAR, true,
        [](bool) {
            if (gameKeyProbed("inventoryOpen")) {
                return;
            }
            inventoryOpen();
        } },
    { { 'M', 'm' }, GAME_KEY_NEEDS_NOTHING, false,
        [](bool) {
            if (gameKeyProbed("gameMouseCycleMode")) {
                return;
            }
            gameMouseCycleMode();
        } },
    { { 'N', 'n' }, GAME_KEY_NEEDS_BAR, true,
        [](bool) {
            if (gameKeyProbed("interfaceCycleItemAction")) {
                return;
            }
            interfaceCycleItemAction();
        } },
    { { 'P', 'p' }, GAME_KEY_NEEDS_BAR, true,
        [](bool isInCombatMode) {
            // The refusal is checked first, so in combat a probe is told "refusal" and not
            // "tabrixOpen 0".
            if (isInCombatMode) {
                gameShowNotInCombat();
                return;
            }
            if (gameKeyProbed("tabrixOpen 0")) {
                return;
            }
            tabrixOpen(0);
        } },
    { { 'S', 's' }, GAME_KEY_NEEDS_BAR, true, [](bool) { gameSkillPicker(); } },
    { { 'Z', 'z' }, GAME_KEY_NEEDS_BAR, true,
        [](bool isInCombatMode) {
            // Refused in combat just as P is; outside it the two keys differ in the argument to
            // tabrixOpen, 1 here and 0 there.
            if (isInCombatMode) {
                gameShowNotInCombat();
                return;
            }
            if (gameKeyProbed("tabrixOpen 1")) {
                return;
            }
            tabrixOpen(1);
        } },
    { { KEY_F1 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameShowHelp(); } },
    { { 316 }, GAME_KEY_NEEDS_NOTHING, false,
        [](bool) { gameChangeMasterVolume(-GAME_KEY_VOLUME_STEP); } },
    { { 317 }, GAME_KEY_NEEDS_NOTHING, false,
        [](bool) { gameChangeMasterVolume(GAME_KEY_VOLUME_STEP); } },
    { { 320 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameSave(2); } },
    { { 321 }, GAME_KEY_NEEDS_NOTHING, true, [](bool) { gameLoad(2); } },
    { { KEY_HOME }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameCenterOnDude(); } },
    { { KEY_ARROW_UP }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameScroll(0, -1); } },
    { { KEY_ARROW_LEFT }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameScroll(-1, 0); } },
    { { KEY_ARROW_RIGHT }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameScroll(1, 0); } },
    { { KEY_ARROW_DOWN }, GAME_KEY_NEEDS_NOTHING, false, [](bool) { gameScroll(0, 1); } },
    { { GAME_KEY_ITEM_SLOT }, GAME_KEY_NEEDS_BAR, false,
        [](bool) {
            if (gameKeyProbed("_intface_use_item")) {
                return;
            }
            _intface_use_item();
        } },
};

static const GameKeyAction *gameKeyFindAction(int code)
{
    for (const GameKeyAction &action : gGameKeyActions) {
        for (int candidate : action.codes) {
            // Without the test for 0, a code of 0 would match the first row with an unused place,
            // which is Tab's.
            if (candidate != 0 && candidate == code) {
                return &action;
            }
        }
    }
    return nullptr;
}

// Decides whether the row's condition holds at this moment. Apart from the rows that need nothing,
// the interface bar must be enabled, so gameUiDisable blocks those keys through the bar it
// disables.
static bool gameKeyAllowed(const GameKeyAction *action, bool isInCombatMode)
{
    switch (action->need) {
        case GAME_KEY_NEEDS_NOTHING:
            return true;
        case GAME_KEY_NEEDS_BAR:
            return interfaceBarEnabled();
        case GAME_KEY_NEEDS_BAR_NO_ALT:
            return interfaceBarEnabled() && gPressedPhysicalKeys[SCAN_LEFT_ALT] == 0
                && gPressedPhysicalKeys[SCAN_RIGHT_ALT] == 0;
        case GAME_KEY_NEEDS_BAR_OUT_OF_COMBAT:
            return interfaceBarEnabled() && !isInCombatMode;
    }
    // Reached only for a value without a case above, which refuses the key.
    return false;
}

// One step per axis whatever the wheel's amount.
static void gameHandleWheel()
{
    if ((mouseGetEvent() & MOUSE_EVENT_WHEEL) == 0) {
        return;
    }
    int dx;
    int dy;
    mouseGetWheel(&dx, &dy);
    // Each axis is reduced to its sign, and the vertical one is turned round: a wheel dy of 3
    // scrolls by -1, which is up, while a dx of 3 scrolls by 1.
    gameScroll(dx > 0 ? 1 : dx < 0 ? -1 : 0, dy > 0 ? -1 : dy < 0 ? 1 : 0);
}

// Handles one input code and returns 0 in every case. A pending dialog is entered first. Then no
// key means a look at the wheel, the mouse code goes to the mouse handler, and any other code is
// looked up in the table. A code that is unknown or not allowed is dropped without a sound.
int gameHandleKey(int code, bool isInCombatMode)
{
    // With a probe set, entering the dialog is just reported. Either way the code is still handled
    // below.
    if (gGameState == GAME_STATE_DIALOG_PENDING && !gameKeyProbed("_gdialogSystemEnter")) {
        _gdialogSystemEnter();
    }

    if (code == GAME_KEY_NONE) {
        gameHandleWheel();
        return 0;
    }

    if (code == GAME_KEY_MOUSE_EVENT) {
        int x;
        int y;
        mouseGetPosition(&x, &y);
        if (!gameKeyProbed("_gmouse_handle_event")) {
            _gmouse_handle_event(x, y, mouseGetEvent());
        }
        return 0;
    }

    // While the mouse scrolls the map, keys are dropped; the wheel and the mouse events above are
    // still handled.
    if (_gmouse_is_scrolling()) {
        return 0;
    }

    const GameKeyAction *action = gameKeyFindAction(code);
    if (action == nullptr || !gameKeyAllowed(action, isInCombatMode)) {
        return 0;
    }
    // The click comes before the action, because an action such as the help screen returns only
    // after the player has closed it.
    if (action->click) {
        soundPlayFile("ib1p1xx1");
    }
    action->run(isInCombatMode);
    return 0;
}

// Locks the player's input. This is a switch and not a counter: a second call does nothing, not
// even with another keepScrolling, and a single gameUiEnable ends the lock however often it was
// asked for.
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

// Undoes gameUiDisable in reverse order and does nothing without a lock, so gameReset can call it
// unconditionally.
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

// The integer after the first '='; 0 without one, and clamped to int.
static int globalVarsParseValue(const char *line)
{
    const char *equals = strchr(line, '=');
    if (equals == nullptr) {
        return 0;
    }

    // strtol skips leading blanks and stops at the first character it cannot use, so "X := 25 "
    // gives 25, and text without digits gives 0.
    long value = strtol(equals + 1, nullptr, 10);
    // Where long is wider than int, 3000000000 becomes INT_MAX here instead of being cut to some
    // other number.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return (int)value;
}

// Reads one integer per line from the section's heading to the end of the file, or from the top
// when section is null. If the heading is not found, the search uses up the file and the result is
// an empty list with 0 returned. On success the caller owns *values and frees it with
// internal_free. On -1 both outputs keep what they held.
int globalVarsRead(const char *path, const char *section, int *count, int **values)
{
    _inven_reset_dude();

    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return -1;
    }

    char line[GLOBAL_VARS_LINE_SIZE];
    if (section != nullptr) {
        // Just the start of a line is compared, and at most 16 characters of it.
        // "GAME_GLOBAL_VARS:" has 17, so its colon plays no part.
        size_t length = strnlen(section, GLOBAL_VARS_SECTION_LENGTH);
        while (fileReadString(line, sizeof(line), stream) != nullptr) {
            if (strncmp(line, section, length) == 0) {
                break;
            }
        }
    }

    // Read into an array of its own, grown by doubling: the old one stays until the read
    // succeeds.
    int *newValues = nullptr;
    int newCount = 0;
    int capacity = 0;
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        // A variable's index is its line's place among the lines that count, so adding or removing
        // one shifts those after it. Empty lines and // lines take no index, but a line of blanks
        // does and reads as 0.
        if (line[0] == '\n' || strncmp(line, "//", 2) == 0) {
            continue;
        }

        // Cutting the remark off first keeps an '=' inside it from being taken for the value's
        // when the text before it has none.
        char *semicolon = strchr(line, ';');
        if (semicolon != nullptr) {
            *semicolon = '\0';
        }

        if (newCount == capacity) {
            int *grown = nullptr;
            // The test keeps the doubled size in bytes within an int. Past that limit grown stays
            // null and takes the same way out as a failed allocation. The capacity goes 64, 128,
            // 256, so the 65th value causes the second allocation.
            if (capacity <= INT_MAX / 2 / (int)sizeof(int)) {
                int newCapacity = capacity == 0 ? 64 : capacity * 2;
                grown = (int *)gGlobalVarsRealloc(newValues, sizeof(int) * (size_t)newCapacity);
                capacity = newCapacity;
            }
            if (grown == nullptr) {
                debugPrint("\nError: out of memory for the global variables of %s\n", path);
                // The result went into grown, so newValues still points to the earlier block and
                // can be freed.
                internal_free(newValues);
                fileClose(stream);
                return -1;
            }
            newValues = grown;
        }

        newValues[newCount++] = globalVarsParseValue(line);
    }
    fileClose(stream);

    // A count of 0 says that *values holds nothing to free, so a caller must set both before its
    // first read.
    if (*count != 0) {
        internal_free(*values);
    }
    *values = newValues;
    *count = newCount;
    return 0;
}

// Lets a test make the growth in globalVarsRead fail; null puts internal_realloc back.
void gameSetGlobalVarsReallocProc(ReallocProc *proc)
{
    gGlobalVarsRealloc = proc != nullptr ? proc : internal_realloc;
}

// Reads the variables and builds the pointer and serial tables at the same length. All three new
// arrays are complete before the old ones are freed, so on -1 the game still has its previous
// variables. A file without variables succeeds with length 0 and no tables.
int gameLoadGlobalVars()
{
    int count = 0;
    int *values = nullptr;
    if (globalVarsRead("data\\obrin13.gam", "GAME_GLOBAL_VARS:", &count, &values) == -1) {
        return -1;
    }

    void **pointers = nullptr;
    unsigned int *serials = nullptr;
    if (count != 0) {
        pointers = (void **)internal_malloc(sizeof(*pointers) * (size_t)count);
        serials = (unsigned int *)internal_malloc(sizeof(*serials) * (size_t)count);
        if (pointers == nullptr || serials == nullptr) {
            debugPrint("\nError: out of memory for the global variables\n");
            internal_free(serials);
            internal_free(pointers);
            internal_free(values);
            return -1;
        }
        // Each variable starts out without an object: a null pointer with serial 0.
        memset(pointers, 0, sizeof(*pointers) * (size_t)count);
        memset(serials, 0, sizeof(*serials) * (size_t)count);
    }

    gameFreeGlobalVars();
    gGameGlobalVars = values;
    gGameGlobalVarsLength = count;
    gGameGlobalPointers = pointers;
    gGameGlobalPointerSerials = serials;
    gGameGlobalPointersLength = count;
    return 0;
}

// Frees the three arrays and sets both lengths to 0, so that the index checks refuse every later
// access. The objects behind the global pointers are not freed, as the table merely holds their
// addresses.
void gameFreeGlobalVars()
{
    internal_free(gGameGlobalVars);
    internal_free(gGameGlobalPointers);
    internal_free(gGameGlobalPointerSerials);
    gGameGlobalVars = nullptr;
    gGameGlobalPointers = nullptr;
    gGameGlobalPointerSerials = nullptr;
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

// An index out of range gives 0, which the caller cannot tell from a stored 0.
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

    // From -2000000000 to 2000000000 the change is 4000000000, which overflows an int but fits a
    // long long.
    long long difference = (long long)newValue - oldValue;
    char text[KARMA_MESSAGE_SIZE];
    if (difference > 0) {
        snprintf(text, sizeof(text), "You gained %lld karma.", difference);
    } else {
        // The word "lost" already carries the sign, so a change of -5 is shown as 5.
        snprintf(text, sizeof(text), "You lost %lld karma.", -difference);
    }
    displayMonitorAddMessage(text);
}

// Stores the value and returns 0, or returns -1 and stores nothing when the index is out of range.
int gameSetGlobalVar(int index, int value)
{
    if (!gameGlobalVarIsValid(index)) {
        return -1;
    }

    // Variable 0 holds the karma. The message compares old and new, so it has to come before the
    // store.
    if (index == 0) {
        gameShowKarmaChange(gGameGlobalVars[index], value);
    }
    gGameGlobalVars[index] = value;
    return 0;
}

void *gameGetGlobalPointer(int index, unsigned int *serial)
{
    // Cleared before the index is checked, so a refused index yields a null pointer together with
    // serial 0. Callers that do not need the serial may pass null for it.
    if (serial != nullptr) {
        *serial = 0;
    }
    if (!gameGlobalPointerIsValid(index)) {
        return nullptr;
    }
    if (serial != nullptr) {
        *serial = gGameGlobalPointerSerials[index];
    }
    return gGameGlobalPointers[index];
}

// Pointer and serial are replaced together, so a reader finds the serial that was stored with that
// pointer. Nothing is freed or checked here: an earlier pointer is simply overwritten.
int gameSetGlobalPointer(int index, void *pointer, unsigned int serial)
{
    if (!gameGlobalPointerIsValid(index)) {
        return -1;
    }
    gGameGlobalPointers[index] = pointer;
    gGameGlobalPointerSerials[index] = serial;
    return 0;
}

// Prepares the game for a screen of its own and notes in the structure what has to be undone. Each
// call needs one gameModalScreenLeave with the same structure. The flags choose the steps:
// GAME_MODAL_SCREEN_KEEPS_MAP leaves the map view running, GAME_MODAL_SCREEN_COVERS_MAP hides the
// cursor objects, and GAME_MODAL_SCREEN_OWN_PALETTE stops the colour cycle.
void gameModalScreenEnter(GameModalScreen *screen, int flags)
{
    screen->flags = flags;
    // With the flag set, && skips isoDisable altogether and stores false, so leaving does not
    // enable a view that entering never stopped.
    screen->isoWasEnabled = (flags & GAME_MODAL_SCREEN_KEEPS_MAP) == 0 && isoDisable();

    screen->cursorObjectsWereVisible = false;
    if ((flags & GAME_MODAL_SCREEN_COVERS_MAP) != 0) {
        // Read before the hiding; the other way round it would be false, and the objects would
        // stay hidden after the screen.
        screen->cursorObjectsWereVisible = gameMouseObjectsIsVisible();
        gameMouseObjectsHide();
    }

    screen->cursorWasHidden = cursorIsHidden();
    if (screen->cursorWasHidden) {
        mouseShowCursor();
    }
    screen->oldCursor = gameMouseGetCursor();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);

    // Stays false when the flag is absent, so leaving does not touch a colour cycle that went on
    // running.
    screen->colorCycleWasEnabled = false;
    if ((flags & GAME_MODAL_SCREEN_OWN_PALETTE) != 0) {
        screen->colorCycleWasEnabled = colorCycleEnabled();
        colorCycleDisable();
    }
}

// Works from the notes taken on entry, in reverse order. The old cursor shape is set in every
// case; the other steps run only for what gameModalScreenEnter changed.
void gameModalScreenLeave(GameModalScreen *screen)
{
    if (screen->colorCycleWasEnabled) {
        colorCycleEnable();
    }

    gameMouseSetCursor(screen->oldCursor);
    if (screen->cursorWasHidden) {
        mouseHideCursor();
    }

    if (screen->cursorObjectsWereVisible) {
        gameMouseObjectsShow();
    }
    if (screen->isoWasEnabled) {
        isoEnable();
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up, reset and exit

static constexpr int SPLASH_IMAGE_COUNT = 10;
static constexpr unsigned int SPLASH_MAGIC = 0x52495833;  // "RIX3"
// Four bytes of magic, two of width, two of height, and two more that the reader skips.
static constexpr int SPLASH_HEADER_SIZE = 10;

// Hears the name of each step just before it runs. Unlike the key probe, it does not replace the
// step.
static GameLifecycleProbe *gGameLifecycleProbe;

bool gIsMapper = false;

void gameSetLifecycleProbe(GameLifecycleProbe *probe)
{
    gGameLifecycleProbe = probe;
}

void gameLifecycleStep(const char *name)
{
    if (gGameLifecycleProbe != nullptr) {
        gGameLifecycleProbe(name);
    }
}

// The ordinary start-up registers no debug output, and a start-up that fails must still say
// why.
static void gameReportFailure(const char *text)
{
    // The text goes to the error output if debugPrint reports -1. It is flushed at once, since the
    // process may end soon after.
    if (debugPrint("%s", text) == -1) {
        fputs(text, stderr);
        fflush(stderr);
    }
}

// An empty setting stands for none.
static const char *gameSettingPath(const std::string &value)
{
    // The pointer leads into the setting's own string, so it is good only until that string
    // changes.
    return value.empty() ? nullptr : value.c_str();
}

// Opens the master and critter archives, which the game cannot do without, and then the optional
// patches. If one of the first two fails, the player sees the reason in a box, and the settings
// and the configuration that gameInitWithOptions has already loaded are closed before -1 is
// returned.
static int gameOpenArchives()
{
    static const char *const kMissing[2] = {
        "Could not find the master datafile. Please make sure the ASHVALE CD is in the drive "
        "and that you are running ASHVALE from the directory you installed it to.",
        "Could not find the critter datafile. Please make sure the ASHVALE CD is in the drive "
        "and that you are running ASHVALE from the directory you installed it to.",
    };
    // In these arrays and in kMissing, index 0 is the master archive and 1 the critter archive.
    const std::string *archives[2] = { &settings.system.master_dat, &settings.system.critter_dat };
    const std::string *patches[2] = { &settings.system.master_patches,
        &settings.system.critter_patches };

    for (int index = 0; index < 2; index++) {
        gameLifecycleStep(index == 0 ? "dbOpen master" : "dbOpen critter");
        if (dbOpen(gameSettingPath(*archives[index]), 0, gameSettingPath(*patches[index]), 1)
            != 0) {
            debugPrint("%s\n", kMissing[index]);
            showMesageBox(kMissing[index]);
            settingsExit(false);
            korvaConfigExit();
            return -1;
        }
    }

    char name[COMPAT_MAX_PATH];
    // All 1000 names from patch000.dat to patch999.dat are tried, so gaps in the numbering are
    // allowed.
    for (int number = 0; number < 1000; number++) {
        snprintf(name, sizeof(name), "patch%03d.dat", number);
        if (compat_access(name, 0) == 0) {
            gameLifecycleStep(name);
            // The result is not checked: a patch that does not open does not stop the start-up.
            dbOpen(name, 0, nullptr, 1);
        }
    }

    if (compat_access("xr_res.dat", 0) == 0) {
        gameLifecycleStep("xr_res.dat");
        dbOpen("xr_res.dat", 0, nullptr, 1);
    }
    return 0;
}

static void gameSetKeyboardLayout()
{
    static const struct {
        const char *language;
        int layout;
    } kLayouts[] = { { "french", 1 }, { "german", 2 }, { "italian", 3 }, { "spanish", 4 } };

    for (const auto &entry : kLayouts) {
        // Case does not matter. A language that is not listed, English among them, leaves the
        // keyboard layout as it is.
        if (compat_stricmp(settings.system.language.c_str(), entry.language) == 0) {
            keyboardSetLayout(entry.layout);
            return;
        }
    }
}

// The steps after the fonts: each failure has its own line, the rest are not checked.
static int gameInitComponents()
{
    gameLifecycleStep("tileDisable");
    tileDisable();
    gameLifecycleStep("randomInit");
    randomInit();
    gameLifecycleStep("badwordsInit");
    badwordsInit();
    gameLifecycleStep("skillsInit");
    skillsInit();
    gameLifecycleStep("statsInit");
    statsInit();

    gameLifecycleStep("partyMembersInit");
    if (partyMembersInit() != 0) {
        gameReportFailure("Failed on partyMember_init\n");
        return -1;
    }

    gameLifecycleStep("perksInit");
    perksInit();
    gameLifecycleStep("traitsInit");
    traitsInit();
    gameLifecycleStep("itemsInit");
    itemsInit();
    gameLifecycleStep("queueInit");
    queueInit();
    gameLifecycleStep("critterInit");
    critterInit();
    gameLifecycleStep("aiInit");
    aiInit();
    gameLifecycleStep("_inven_reset_dude");
    _inven_reset_dude();

    gameLifecycleStep("gameSoundInit");
    // A failure here is just noted, and the start-up goes on.
    if (gameSoundInit() != 0) {
        debugPrint("Sound initialization failed.\n");
    }
    debugPrint(">gsound_init\t");

    gameLifecycleStep("movieInit");
    movieInit();
    debugPrint(">initMovie\t\t");

    // A null failure text marks a step whose result is ignored, and a null progress text a step
    // that reports nothing when it is done.
    struct Step {
        const char *name;
        int (*init)();
        const char *failure;
        const char *progress;
    };

    // Runs from top to bottom, so a step may build on those above it: messageListLoad, for one,
    // fills the list that messageListInit has just prepared. The lambdas adapt functions that
    // return void or bool to the int form, where 0 is success.
    static const Step kSteps[] = {
        { "gameMoviesInit", gameMoviesInit, "Failed on gmovie_init\n", ">gmovie_init\t" },
        { "movieEffectsInit", movieEffectsInit, "Failed on moviefx_init\n", ">moviefx_init\t" },
        { "isoInit", isoInit, "Failed on iso_init\n", ">iso_init\t" },
        { "gameMouseInit", gameMouseInit, "Failed on gmouse_init\n", ">gmouse_init\t" },
        { "protoInit", protoInit, "Failed on proto_init\n", ">proto_init\t" },
        { "animationInit", animationInit, nullptr, ">anim_init\t" },
        { "scriptsInit", scriptsInit, "Failed on scr_init\n", ">scr_init\t" },
        { "gameLoadGlobalVars", gameLoadGlobalVars, "Failed on game_load_info\n",
            ">game_load_info\t" },
        { "_scr_game_init", _scr_game_init, "Failed on scr_game_init\n", ">scr_game_init\t" },
        { "wmWorldMap_init", wmWorldMap_init, "Failed on wmWorldMap_init\n", ">wmWorldMap_init\t" },
        { "characterEditorInit", [] { return characterEditorInit(), 0; }, nullptr,
            ">CharEditInit\t" },
        { "tabrixInit", [] { return tabrixInit(), 0; }, nullptr, ">tbx_init\t\t" },
        { "_InitLoadSave", [] { return _InitLoadSave(), lsgInit(), 0; }, nullptr,
            ">InitLoadSave\t" },
        { "gameDialogInit", gameDialogInit, "Failed on gdialog_init\n", ">gdialog_init\t" },
        { "combatInit", combatInit, "Failed on combat_init\n", ">combat_init\t" },
        { "automapInit", automapInit, "Failed on automap_init\n", ">automap_init\t" },
        { "messageListInit", [] { return messageListInit(&gMiscMessageList) ? 0 : -1; },
            "Failed on message_init\n", ">message_init\t" },
        { "messageListLoad",
            [] {
                char path[COMPAT_MAX_PATH];
                snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "misc.msg");
                return messageListLoad(&gMiscMessageList, path) ? 0 : -1;
            },
            "Failed on message_load\n", ">message_load\t" },
        { "scriptsDisable", scriptsDisable, "Failed on scr_disable\n", ">scr_disable\t" },
        { "_init_options_menu", _init_options_menu, "Failed on init_options_menu\n",
            ">init_options_menu\n" },
        { "endgameDeathEndingInit", endgameDeathEndingInit, "Failed on endgameDeathEndingInit",
            ">endgameDeathEndingInit\n" },
        { "premadeCharactersInit", premadeCharactersInit, nullptr, nullptr },
        { "korva_gl_vars_init", [] { return korva_gl_vars_init() ? 0 : -1; },
            "Failed on korva_gl_vars_init", nullptr },
        { "korvaListsInit", [] { return korvaListsInit() ? 0 : -1; }, "Failed on korvaListsInit",
            nullptr },
        { "korvaArraysInit", [] { return korvaArraysInit() ? 0 : -1; }, "Failed on korvaArraysInit",
            nullptr },
        { "korva_gl_scr_init", [] { return korva_gl_scr_init() ? 0 : -1; },
            "Failed on korva_gl_scr_init", nullptr },
    };

    for (const Step &step : kSteps) {
        gameLifecycleStep(step.name);
        // The fatal code is honoured only for wmWorldMap_init itself. Should another step return
        // the same number, it counts as an ordinary failure.
        int rc = step.init();
        // The world map has already shown its data error in a box: that ends the process.
        if (rc == WORLDMAP_INIT_FATAL && step.init == wmWorldMap_init) {
            debugPrint("%s", step.failure);
            fatalExit(1, step.failure);
        }
        // The first failure ends the walk. Steps that have already run are not undone here.
        if (rc != 0 && step.failure != nullptr) {
            gameReportFailure(step.failure);
            return -1;
        }
        if (step.progress != nullptr) {
            debugPrint("%s", step.progress);
        }
    }
    return 0;
}

// Brings the game up in the order in which the parts depend on each other. The settings name the
// archives, so they come first; the window must exist before the splash is drawn on it. Returns -1
// as soon as the memory, the archives or the components fail, and 0 otherwise.
int gameInitWithOptions(
    const char *windowTitle, bool isMapper, int font, int flags, int argc, char **argv)
{
    gameLifecycleStep("gameInitWithOptions");
    gameLifecycleStep("gameMemoryInit");
    if (gameMemoryInit() == -1) {
        return -1;
    }

    gameLifecycleStep("korvaConfigInit");
    korvaConfigInit(argc, argv);
    gameLifecycleStep("settingsInit");
    settingsInit(isMapper, argc, argv);
    gIsMapper = isMapper;

    if (gameOpenArchives() != 0) {
        return -1;
    }

    gameLifecycleStep("messageListRepositoryInit");
    messageListRepositoryInit();

    gameLifecycleStep("_initWindow");
    programWindowSetTitle(windowTitle);
    _initWindow(1, flags);

    gameLifecycleStep("paletteInit");
    paletteInit();
    gameSetKeyboardLayout();

    int skipOpeningMovies = 0;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "SkipOpeningMovies", &skipOpeningMovies, 0);
    // A setting of 1 still shows the splash; it takes 2 or more to skip it. The mapper goes
    // without it in any case.
    if (!gIsMapper && skipOpeningMovies < 2) {
        gameLifecycleStep("gameShowSplash");
        gameShowSplash();
    }

    gameLifecycleStep("interfaceFontsInit");
    interfaceFontsInit();
    // The family must be registered before the selection, because fontSetCurrent silently ignores
    // a number that no family serves.
    fontManagerAdd(&gModernFontManager);
    fontSetCurrent(font);

    // From here on F12 leads to gameTakeScreenshot. Its messages are not available until
    // gameInitComponents has loaded misc.msg.
    screenshotHandlerConfigure(KEY_F12, gameTakeScreenshot);
    pauseHandlerConfigure(-1, nullptr);

    if (gameInitComponents() != 0) {
        return -1;
    }

    char *iniFolder = nullptr;
    if (configGetString(&gKorvaConfig, KORVA_CONFIG_SCRIPTS_KEY, "IniConfigFolder", &iniFolder)) {
        korva_ini_set_base_path(iniFolder);
    } else {
        korva_ini_set_base_path("");
    }

    gameLifecycleStep("messageListRepositorySetStandardMessageList");
    // The repository is handed the address of the list, so gameExit withdraws it before the list
    // is freed.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MISC, &gMiscMessageList);
    return 0;
}

// Puts the subsystems back to where a new game can start, while the window, the archives and the
// settings stay open. Some steps borrow a start-up or exit function, such as characterEditorInit
// or queueExit.
void gameReset()
{
    // The lambdas drop results, so a step that fails does not stop those after it. If
    // gameLoadGlobalVars fails, for example, the previous variables simply stay in place.
    static const struct {
        const char *name;
        void (*reset)();
    } kSteps[] = {
        { "tileDisable", tileDisable },
        { "paletteReset", paletteReset },
        { "randomReset", randomReset },
        { "skillsReset", skillsReset },
        { "statsReset", statsReset },
        { "perksReset", perksReset },
        { "traitsReset", traitsReset },
        { "itemsReset", itemsReset },
        { "queueExit", [] { queueExit(); } },
        { "animationReset", animationReset },
        { "lsgInit", [] { lsgInit(); } },
        { "critterReset", critterReset },
        { "aiReset", aiReset },
        { "_inven_reset_dude", _inven_reset_dude },
        { "gameSoundReset", [] { gameSoundReset(); } },
        { "_movieStop", _movieStop },
        { "movieEffectsReset", movieEffectsReset },
        { "gameMoviesReset", gameMoviesReset },
        { "isoReset", isoReset },
        { "gameMouseReset", [] { gameMouseReset(); } },
        { "protoReset", protoReset },
        { "_scr_reset", [] { _scr_reset(); } },
        { "gameLoadGlobalVars", [] { gameLoadGlobalVars(); } },
        { "scriptsReset", [] { scriptsReset(); } },
        { "wmWorldMap_reset", [] { wmWorldMap_reset(); } },
        { "partyMembersReset", partyMembersReset },
        { "characterEditorInit", characterEditorInit },
        { "tabrixReset", tabrixReset },
        { "_ResetLoadSave", _ResetLoadSave },
        { "gameDialogReset", [] { gameDialogReset(); } },
        { "combatReset", combatReset },
        { "_game_user_wants_to_quit", [] { _game_user_wants_to_quit = 0; } },
        { "automapReset", [] { automapReset(); } },
        { "_init_options_menu", [] { _init_options_menu(); } },
        { "korva_gl_vars_reset", korva_gl_vars_reset },
        { "korvaListsReset", korvaListsReset },
        { "messageListRepositoryReset", messageListRepositoryReset },
        { "korvaArraysReset", korvaArraysReset },
        { "korva_gl_scr_reset", korva_gl_scr_reset },
    };

    gameLifecycleStep("gameReset");
    // A script's input lock must not outlive its game: the menu and the next one take input.
    gameUiEnable();
    for (const auto &step : kSteps) {
        gameLifecycleStep(step.name);
        step.reset();
    }
}

// Closes everything down, with the services that others rest on at the end: the window, the
// message repository, the archives, the settings and finally the configuration.
void gameExit()
{
    gameLifecycleStep("gameExit");
    debugPrint("\nGame Exit\n");

    static const struct {
        const char *name;
        void (*exit)();
    } kSteps[] = {
        { "korva_gl_scr_exit", korva_gl_scr_exit },
        { "korvaArraysExit", korvaArraysExit },
        { "korvaListsExit", korvaListsExit },
        { "korva_gl_vars_exit", korva_gl_vars_exit },
        { "premadeCharactersExit", premadeCharactersExit },
        { "tileDisable", tileDisable },
        { "messageListFree",
            [] {
                // Withdrawn first, or the repository would be left with the address of a list
                // whose messages are gone.
                messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MISC, nullptr);
                messageListFree(&gMiscMessageList);
            } },
        { "combatExit", combatExit },
        { "gameDialogExit", [] { gameDialogExit(); } },
        { "_scr_game_exit", [] { _scr_game_exit(); } },
        { "gameFreeGlobalVars", gameFreeGlobalVars },
        { "scriptsExit", [] { scriptsExit(); } },
        { "animationExit", animationExit },
        { "protoExit", protoExit },
        { "gameMouseExit", gameMouseExit },
        { "isoExit", isoExit },
        { "movieEffectsExit", movieEffectsExit },
        { "movieExit", movieExit },
        { "gameSoundExit", [] { gameSoundExit(); } },
        { "aiExit", [] { aiExit(); } },
        { "critterExit", critterExit },
        { "itemsExit", itemsExit },
        { "queueExit", [] { queueExit(); } },
        { "perksExit", perksExit },
        { "statsExit", statsExit },
        { "skillsExit", skillsExit },
        { "traitsExit", traitsExit },
        { "randomExit", randomExit },
        { "badwordsExit", badwordsExit },
        { "automapExit", automapExit },
        { "paletteExit", paletteExit },
        { "wmWorldMap_exit", [] { wmWorldMap_exit(); } },
        { "partyMembersExit", partyMembersExit },
        { "endgameDeathEndingExit", [] { endgameDeathEndingExit(); } },
        { "interfaceFontsExit", interfaceFontsExit },
        { "_windowClose", _windowClose },
        { "messageListRepositoryExit", messageListRepositoryExit },
        { "dbExit", dbExit },
        { "settingsExit", [] { settingsExit(true); } },
        { "korvaConfigExit", [] { korvaConfigExit(); } },
    };

    for (const auto &step : kSteps) {
        gameLifecycleStep(step.name);
        step.exit();
    }
}

// Has the default handler save the picture, then tells the player how it went. Any result other
// than 0 is turned into -1.
int gameTakeScreenshot(int width, int height, unsigned char *buffer, unsigned char *palette)
{
    MessageListItem item;
    int rc = screenshotHandlerDefaultImpl(width, height, buffer, palette);
    // These are MISC_MESSAGE_SCREENSHOT_FAILED and MISC_MESSAGE_SCREENSHOT_SAVED.
    item.number = rc != 0 ? 8 : 3;
    if (messageListGetItem(&gMiscMessageList, &item)) {
        displayMonitorAddMessage(item.text);
    }
    return rc != 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The splash screen

int splashImageRead(XFile *stream, SplashImage *image)
{
    // Emptied first, so that after any failure pixels is null and nothing needs freeing. After a
    // success the caller owns the pixels and releases them with splashImageFree.
    image->width = 0;
    image->height = 0;
    image->pixels = nullptr;

    unsigned char header[SPLASH_HEADER_SIZE];
    if (fileRead(header, 1, sizeof(header), stream) != sizeof(header)) {
        return -1;
    }
    // The magic is stored with its high byte first, but the sizes with their low byte first: the
    // bytes 0x40 0x01 make a width of 0x0140, which is 320.
    unsigned int magic = ((unsigned int)header[0] << 24) | ((unsigned int)header[1] << 16)
        | ((unsigned int)header[2] << 8) | header[3];
    int width = header[4] | (header[5] << 8);
    int height = header[6] | (header[7] << 8);
    // A size of 0 would divide by zero when the image is fitted to the screen.
    if (magic != SPLASH_MAGIC || width == 0 || height == 0) {
        return -1;
    }

    if (fileRead(image->palette, 1, sizeof(image->palette), stream) != sizeof(image->palette)) {
        return -1;
    }

    // The file may be shorter than its size says: no allocation for pixels that are not there.
    size_t size = (size_t)width * (size_t)height;
    // The pixels follow the header and the palette, so what remains after those two must cover
    // width x height; 320 x 200 needs 64000 bytes. The first half of the test keeps the
    // subtraction from going below 0, which would turn into a huge size_t.
    long fileSize = fileGetSize(stream);
    if (fileSize < SPLASH_HEADER_SIZE + (long)sizeof(image->palette)
        || (size_t)(fileSize - SPLASH_HEADER_SIZE - (long)sizeof(image->palette)) < size) {
        return -1;
    }

    unsigned char *pixels = (unsigned char *)internal_malloc(size);
    if (pixels == nullptr) {
        return -1;
    }
    if (fileRead(pixels, 1, size, stream) != size) {
        internal_free(pixels);
        return -1;
    }

    // The image is filled in only now that every pixel has been read, so no caller sees a size
    // without its pixels.
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    return 0;
}

void splashImageFree(SplashImage *image)
{
    internal_free(image->pixels);
    image->pixels = nullptr;
    image->width = 0;
    image->height = 0;
}

// Finds where an image goes on the screen. Mode 0 centres it at its own size if it fits. Mode 2
// fills the screen and ignores the proportions. Any other mode, and mode 0 with an image that is
// too large, gives the largest size that fits with the proportions kept. Returns false, with rect
// untouched, for sizes below 1 or a result without any pixels.
bool splashComputeRect(
    int mode, int screenWidth, int screenHeight, int imageWidth, int imageHeight, Rect *rect)
{
    if (screenWidth <= 0 || screenHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) {
        return false;
    }

    long long x = 0;
    long long y = 0;
    long long width;
    long long height;
    // On an 800 x 600 screen a 640 x 480 image lands at x 80 and y 60.
    if (mode == 0 && screenWidth >= imageWidth && screenHeight >= imageHeight) {
        width = imageWidth;
        height = imageHeight;
        x = (screenWidth - imageWidth) / 2;
        y = (screenHeight - imageHeight) / 2;
    } else if (mode == 2) {
        width = screenWidth;
        height = screenHeight;
    } else if ((long long)screenHeight * imageWidth >= (long long)screenWidth * imageHeight) {
        // The width is the limit here. In mode 1, a 640 x 480 image on an 800 x 800 screen becomes
        // 800 wide and 800 * 480 / 640 = 600 high, with y at 100.
        width = screenWidth;
        height = (long long)screenWidth * imageHeight / imageWidth;
        y = (screenHeight - height) / 2;
    } else {
        // The height is the limit here. In mode 1, a 640 x 480 image on a 1920 x 1080 screen
        // becomes 1080 high and 1080 * 640 / 480 = 1440 wide, with x at 240.
        height = screenHeight;
        width = (long long)screenHeight * imageWidth / imageHeight;
        x = (screenWidth - width) / 2;
    }

    // Integer division can round a very flat image down to nothing: 2000 x 1 on a screen 800 wide
    // gives a height of 800 / 2000 = 0.
    if (width <= 0 || height <= 0) {
        return false;
    }
    rect->left = (int)x;
    rect->top = (int)y;
    // The right and bottom edges belong to the rectangle: an x of 80 and a width of 640 end at
    // 719. splashDraw adds the 1 back.
    rect->right = (int)(x + width - 1);
    rect->bottom = (int)(y + height - 1);
    return true;
}

// Reads the mode from xr_res.ini, and gives 0 when that file cannot be read.
static int splashSizeMode()
{
    Config config;
    int mode = 0;
    if (!configInit(&config)) {
        return 0;
    }
    if (configRead(&config, "xr_res.ini", false)) {
        configGetInt(&config, "STATIC_SCREENS", "SPLASH_SCRN_SIZE", &mode, 0);
    }
    configFree(&config);
    return mode;
}

static void splashDraw(const SplashImage *image)
{
    int screenWidth = screenGetWidth();
    int screenHeight = screenGetHeight();
    Rect rect;
    if (!splashComputeRect(
            splashSizeMode(), screenWidth, screenHeight, image->width, image->height, &rect)) {
        return;
    }

    int width = rect.right - rect.left + 1;
    int height = rect.bottom - rect.top + 1;
    // At its own size the image goes straight to the screen; any other size needs a stretched
    // copy.
    if (width == image->width && height == image->height) {
        _scr_blit(image->pixels, width, height, 0, 0, width, height, rect.left, rect.top);
        return;
    }

    unsigned char *stretched = (unsigned char *)internal_malloc((size_t)width * (size_t)height);
    // Without memory for the copy the splash is left out, and the start-up goes on.
    if (stretched == nullptr) {
        return;
    }
    blitBufferToBufferStretch(
        image->pixels, image->width, image->height, image->width, stretched, width, height, width);
    _scr_blit(stretched, width, height, 0, 0, width, height, rect.left, rect.top);
    internal_free(stretched);
}

// Shows one splash picture and moves the setting on, so that the next start shows another. English
// pictures are in art\splash\, those of other languages in a folder named after the language.
// Without a usable picture it returns quietly.
void gameShowSplash()
{
    std::string folder = "art\\splash\\";
    if (compat_stricmp(settings.system.language.c_str(), "english") != 0) {
        folder = "art\\" + settings.system.language + "\\splash\\";
    }

    // A number outside the images (a hand-edited file) starts again at the first.
    int number = settings.system.splash;
    if (number < 0 || number >= SPLASH_IMAGE_COUNT) {
        number = 0;
    }

    XFile *stream = nullptr;
    // Each number is tried once, wrapping from 9 to 0. Starting at 8 with only splash2.rix
    // present, the tries are 8, 9, 0, 1 and 2.
    for (int tries = 0; tries < SPLASH_IMAGE_COUNT; tries++) {
        std::string path = folder + "splash" + std::to_string(number) + ".rix";
        stream = fileOpen(path.c_str(), "rb");
        if (stream != nullptr) {
            break;
        }
        number = (number + 1) % SPLASH_IMAGE_COUNT;
    }
    if (stream == nullptr) {
        return;
    }

    SplashImage image;
    int rc = splashImageRead(stream, &image);
    fileClose(stream);
    // A picture that cannot be read ends the splash here and leaves the stored number as it was.
    if (rc != 0) {
        return;
    }

    // With the palette black the picture is drawn unseen, and the fade then brings it up in its
    // own colours.
    paletteSetEntries(gPaletteBlack);
    splashDraw(&image);
    paletteFadeTo(image.palette);
    splashImageFree(&image);

    // The number kept is that of the picture actually found, plus 1. After picture 9 this stores
    // 10, which the range check above turns into 0 at the next start.
    settings.system.splash = number + 1;
}
