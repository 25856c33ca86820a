/*
 * Runs a conversation with an object from its first check to the return to the map. gameDialogTalk
 * runs the speaker's talk procedure; while it runs, _gdialogInitFromScript opens the screen, the
 * reply and option setters fill a node, _gdialogGo or _gdialogSayMessage runs the choice loop over
 * it, and _gdialogExitFromScript closes the screen. The panels hang on two shared values:
 * _dialogue_state names the panel in use, and _dialogue_switch_mode asks for another one.
 * gameDialogTicker carries out the request by sliding the new panel in, and the choice loop then
 * runs that panel's own loop until it asks for the way back. The same ticker animates the head
 * with fidgets, mood transitions and lip frames. A reply has to be set before its options, because
 * setting one drops the options gathered so far.
 */
#include "game_dialog.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "button.h"
#include "cache.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "critter.h"
#include "debug.h"
#include "dialog.h"
#include "display_monitor.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "interpreter.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "lip_sync.h"
#include "managed_window.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "random.h"
#include "screen_kit.h"
#include "scripts.h"
#include "skill.h"
#include "sound.h"
#include "stat.h"
#include "text_object.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

static constexpr int DIALOG_FONT = 101;
static constexpr int PAGE_AUTO_MS = 9999;      // a page stays this long before the next one shows
static constexpr int KEY_OPTION_ENTER = 1200;  // + option index: the mouse entered it
static constexpr int KEY_OPTION_EXIT = 1300;
// An option carries one of these three values. _gdProcessChoice turns 49, 50 and 51 into -1, 0 and
// 1 for the head, and the Empathy perk's option colours are picked from them.
static constexpr int REACTION_GOOD = 49;
static constexpr int REACTION_NEUTRAL = 50;
static constexpr int REACTION_BAD = 51;
// The head's moods double as the animation numbers of its fidgets. The transitions between moods
// are numbered around them: from neutral 4 to good 1 the head plays animation 3, and from neutral
// to bad 7 it plays 5.
static constexpr int HEAD_GOOD = 1;
static constexpr int HEAD_NEUTRAL = 4;
static constexpr int HEAD_BAD = 7;

// The options of the node on view; just the first gGameDialogOptionEntriesLength count.
// _gdProcessChoice works from a copy, since a choice's procedure refills the array.
GameDialogOptionEntry gDialogOptionEntries[GAME_DIALOG_OPTIONS_CAPACITY];
int gGameDialogOptionEntriesLength = 0;
// The conversation so far, a reply and its answer per entry. replyText and optionText are owned
// copies, set for plain text; for script messages the ids are kept and the text is fetched when
// the list is shown.
GameDialogReviewEntry gDialogReviewEntries[GAME_DIALOG_REVIEW_CAPACITY];
int gGameDialogReviewEntriesLength = 0;
// The program in which the chosen option's procedure runs; null until a reply is set.
Program *gDialogReplyProgram = nullptr;
// -1 means that no reply is set, and the choice loop is then not started. A list above 0 has its
// message fetched whenever the node is drawn.
int gDialogReplyMessageListId = -1;
int gDialogReplyMessageId = 0;
char gDialogReplyText[GAME_DIALOG_TEXT_SIZE];
// Both input and output of the drawing: the page starts here, and afterwards it holds the start of
// the following page, or 0 when the text ended on this one.
int gDialogReplyPageOffset = 0;
Object *gGameDialogSpeaker = nullptr;
int gGameDialogSid = -1;
int gGameDialogHeadFid = -1;
int gGameDialogReactionOrFidget = 0;
bool gGameDialogSpeakerIsPartyMember = false;
int gGameDialogBackground = 2;
int gGameDialogBarterModifier = 0;
// Non-zero while gameDialogTalk runs the talk procedure and its clean-up; _gdialogActive answers
// from it and gameDialogBarter refuses without it.
int _dialog_state_fix = 0;
// 1 while the conversation screen is open. This is apart from _dialogue_state, which tells the
// panels of that screen from one another.
int _gdialog_state = -1;
// 0 no panel, 1 conversation, 4 barter, 10 party member control, 13 customisation. A request for
// barter or for the control panel sets it ahead of the ticker's work, so it can name a panel that
// has not slid in yet.
int _dialogue_state = 0;
// 0 for no change. The requests are 1 back to the conversation, 2 barter, 8 control and 11
// customisation. The ticker turns 2, 8 and 11 into 3, 9 and 12, which tell the choice loop to run
// that panel, and turns 1 into 0.
int _dialogue_switch_mode = 0;
// Makes the conversation's first panel appear at once where later ones slide in.
int _dialogue_just_started = 0;
// How many choice loops are running inside one another. The outermost one makes and destroys the
// reply and options windows, which the inner ones share.
int _gdReenterLevel = 0;
// True between a successful lipsLoad and the lipsFree that belongs to it.
bool gGameDialogLipSyncStarted = false;
// While it is on, the '0' key does not end a node.
bool gGameDialogFix = true;
bool gNumberOptions = false;
// Locked in the art cache through gGameDialogFidgetFrmHandle. Null when there is no head, and
// while a transition plays, which also keeps the ticker off the head display.
Art *gGameDialogFidgetFrm = nullptr;
int gGameDialogFidgetReaction = HEAD_NEUTRAL;
int gGameDialogWindow = -1;
int gGameDialogReplyWindow = -1;
int gGameDialogOptionsWindow = -1;
// Set when a fidget or a speech has run out; the ticker then waits _tocksWaiting before it picks
// another fidget.
bool _can_start_new_fidget = false;
// Half of this is added to the roll that picks a fidget, so a longer silence favours the higher
// variants.
int _dialogue_seconds_since_last_input = 0;
// Asks for one refresh of the map before a conversation without a head copies the map into the
// head display.
bool _talk_need_to_center = true;

static int gGameDialogOldCenterTile = -1;  // hexes, -1 none
static int gGameDialogOldDudeTile = -1;
static int gGameDialogOldMusicVolume = -1;  // -1: the music was stopped
static bool _boxesWereDisabled;             // the indicator boxes were shown when the screen opened
// Set by _gdialogSystemEnter alone. The opening screen then disables the mouse, and the closing
// one enables it again and clears this.
static bool _gdDialogTurnMouseOff;
// True once the screen has been opened or closed during the talk; the entry functions scroll the
// map back just in that case.
static bool _gdDialogWentOff;
static bool gGameDialogWorldWasOn;  // the talk switched the live map off
// The conversation's modal state, game mode and font, from the script's start to its end.
static ScreenKit gGameDialogKit;
static bool gGameDialogUiWasLocked;   // when the conversation began
static int gGameDialogLoopFont = -1;  // the font before the outermost choice loop
static int gGameDialogReplyUpButton = -1;
static int gGameDialogReplyDownButton = -1;
static bool _gdReplyTooBig;  // the reply on view has more than one page
static bool gGameDialogAutoPaging;
static unsigned int gGameDialogPageShownAt;  // ms of the background clock
// Offsets of the pages seen, oldest first. Each page starts past the one before inside the
// 900-byte reply, so no reply has more pages than the history holds.
static int gGameDialogPages[GAME_DIALOG_TEXT_SIZE];
static int gGameDialogPagesLength;  // 1..GAME_DIALOG_TEXT_SIZE
static int gGameDialogPageOnView;   // index into gGameDialogPages
// The barter panel's offer tables and the speaker's proxy, while the panel is up.
Object *_peon_table_obj = nullptr;
Object *_barterer_table_obj = nullptr;
Object *_barterer_temp_obj = nullptr;
// Set once the barter panel, its buttons, tables and proxy are all there, so that the destroy
// function does nothing for a half-made panel.
static bool gGameDialogBarterPanelUp;
static GameDialogSeamProbe *gGameDialogSeamProbe;
static GameDialogSeamProbe *gGameDialogScreenProbe;
// -1 makes _gdialogExitFromScript refuse to close, for tests.
static int gGameDialogSeamExitResult;
static bool gGameDialogSeamActive;

static void gameDialogSeamSee(const char *call, int value)
{
    if (gGameDialogSeamProbe != nullptr) {
        gGameDialogSeamProbe(call, value);
    }
}

static void gameDialogScreenSee(const char *call, int value)
{
    if (gGameDialogScreenProbe != nullptr) {
        gGameDialogScreenProbe(call, value);
    }
}

void gameDialogSetSeamProbe(GameDialogSeamProbe *probe)
{
    gGameDialogSeamProbe = probe;
}

void gameDialogSetScreenProbe(GameDialogSeamProbe *probe)
{
    gGameDialogScreenProbe = probe;
}

void gameDialogSetSeamExitResult(int result)
{
    gGameDialogSeamExitResult = result;
}

void gameDialogSetSeamActive(bool active)
{
    gGameDialogSeamActive = active;
}

// Safe to call at any time, since it acts once per started speech. The flag is cleared before
// lipsFree, so the lip data is freed a single time.
static void gameDialogEndLips()
{
    if (gGameDialogLipSyncStarted) {
        debugPrint("Ending lipsynch system");
        gGameDialogLipSyncStarted = false;
        lipsFree();
    }
}

// Clears the pointers after freeing, so an entry may be emptied twice. The ids of the answer are
// left alone; gameDialogReviewAppend sets them when the slot is used again.
static void gameDialogReviewEntryEmpty(GameDialogReviewEntry *entry)
{
    entry->replyMessageListId = 0;
    entry->replyMessageId = 0;
    internal_free(entry->replyText);
    entry->replyText = nullptr;
    internal_free(entry->optionText);
    entry->optionText = nullptr;
}

int gameDialogInit()
{
    // The defaults go in before the configuration is read into the same variables.
    gGameDialogFix = true;
    gNumberOptions = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogueFix", &gGameDialogFix);
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "NumbersInDialogue", &gNumberOptions);
    // The wait before the first new fidget, in milliseconds; the ticker draws later waits between
    // 4 and 7 seconds.
    _tocksWaiting = 10000;
    return 0;
}

// Puts the node, the review and the barter modifier back to empty. Windows and head art are not
// touched; gameDialogExit releases those first.
int gameDialogReset()
{
    gameDialogEndLips();
    // Goes over the whole array and not just the counted entries: _gdialogStart sets the count to
    // 0 without freeing, so slots past the count can still own text.
    for (int index = 0; index < GAME_DIALOG_REVIEW_CAPACITY; index++) {
        gameDialogReviewEntryEmpty(&gDialogReviewEntries[index]);
    }
    gGameDialogReviewEntriesLength = 0;
    gGameDialogOptionEntriesLength = 0;
    gDialogReplyProgram = nullptr;
    gDialogReplyMessageListId = -1;
    gDialogReplyMessageId = 0;
    gDialogReplyText[0] = '\0';
    gDialogReplyPageOffset = 0;
    gGameDialogBarterModifier = 0;
    gGameDialogSpeakerIsPartyMember = false;
    return 0;
}

static void gameDialogScreenRelease();
static void gameDialogHeadRelease();
static void gameDialogPartyButtonsRelease();
int gameDialogHighlightsInit();

// The screen goes first, with its windows, buttons and locked art, and then the data behind it.
int gameDialogExit()
{
    gameDialogScreenRelease();
    return gameDialogReset();
}

// Drops each pointer to the object that is held here: the speaker, the two barter tables and the
// proxy. Later steps test these for null, so the conversation can go on without the object.
void gameDialogForgetObject(Object *object)
{
    if (object == nullptr) {
        return;
    }
    for (Object **held :
        { &gGameDialogSpeaker, &_peon_table_obj, &_barterer_table_obj, &_barterer_temp_obj }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
}

bool _gdialogActive()
{
    return _dialog_state_fix != 0 || gGameDialogSeamActive;
}

// A null object counts as no item, so callers that test for "not an item" still have to check for
// null before using it.
static bool objectIsItem(const Object *object)
{
    return object != nullptr && pidGetType(object->pid) == PROTO_TYPE_ITEM;
}

static bool combatIsRunning()
{
    return (gCombatState & 0x01) != 0;
}

// Shown on the monitor for a script's request with its flag, else only logged.
static void gameDialogReportProtoMessage(int number, int toMonitor)
{
    MessageListItem item;
    item.number = number;
    // item.number selects the message, and the lookup fills in text, which is read just after a
    // success.
    if (!messageListGetItem(&gProtoMessageList, &item)) {
        debugPrint("\nError: gdialog: Can't find message!");
        return;
    }
    if (toMonitor != 0) {
        displayMonitorAddMessage(item.text);
    } else {
        debugPrint("%s", item.text);
    }
}

// Steps shared by both entries: checks, the talk procedure, and the clean-up after it.
static void gameDialogTalk(Object *speaker, int toMonitor)
{
    if (speaker == nullptr) {
        debugPrint("\nError: gdialogEnter: target was NULL!");
        return;
    }
    // Cleared before the refusals below. Otherwise a refused talk would leave the value of the
    // last conversation, and _gdialogSystemEnter would scroll the map for a screen that never
    // opened.
    _gdDialogWentOff = false;
    if (combatIsRunning() || speaker->sid == -1) {
        return;
    }
    // A copy, because scriptExecProcFollowing may change it to the id the speaker's script has
    // after the procedure.
    int sid = speaker->sid;
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return;
    }

    // The script's type sits in the top byte of its id. Items and spatial scripts are spoken to
    // without the reach test; for others -1 reports message 660 and -2 message 661.
    if (!objectIsItem(speaker) && ((unsigned)sid >> 24) != SCRIPT_TYPE_SPATIAL) {
        int reach = _action_can_talk_to(gDude, speaker);
        if (reach == -1 || reach == -2) {
            gameDialogReportProtoMessage(reach == -1 ? 660 : 661, toMonitor);
            return;
        }
    }

    // Every talk starts without a modifier, so one set for an earlier speaker does not carry over.
    gGameDialogBarterModifier = 0;
    // Taken before the procedure runs, since it may scroll the map or move the player. The two
    // tiles decide where the view goes afterwards.
    gGameDialogOldCenterTile = gCenterTile;
    gGameDialogOldDudeTile = gDude != nullptr ? gDude->tile : -1;
    // The result tells whether the map was running; a map that was already stopped stays stopped
    // at the end.
    gGameDialogWorldWasOn = isoDisable();
    gGameDialogSpeaker = speaker;
    gGameDialogSpeakerIsPartyMember = objectIsPartyMember(speaker);
    // Both are set before the procedure: gameDialogBarter returns -1 while _dialog_state_fix is 0,
    // and the first panel reads _dialogue_just_started.
    _dialog_state_fix = 1;
    _dialogue_just_started = 1;

    // Joining or leaving the party gives the speaker's script another id.
    scriptExecProcFollowing(&sid, SCRIPT_PROC_TALK);
    if (scriptGetScript(sid, &script) == -1) {
        // The speaker's script is gone after its own procedure, so there is nothing left to clean
        // up for it but the hidden cursor objects.
        gameMouseObjectsShow();
    } else if (script->overrides == 0 && _dialogue_state == 4) {
        // The talk procedure ended while asking for barter.
        gameDialogEndLips();
        if (_gdialog_state == 1) {
            // With 2, 8 or 11 still pending the ticker has not replaced the conversation panel, so
            // that is the one to destroy. With 1 pending the barter panel may still be up; its
            // destroy function does nothing if it is not.
            if (_dialogue_switch_mode == 2 || _dialogue_switch_mode == 8
                || _dialogue_switch_mode == 11) {
                _gdialog_window_destroy();
            } else if (_dialogue_switch_mode == 1) {
                _gdialog_barter_destroy_win();
            }
            // With the talk over the asked-for switch can never run; left pending it would
            // refuse the close and keep the screen, its paused colours and hidden cursors.
            _dialogue_switch_mode = 0;
            _gdialogExitFromScript();
        }
        _gdialog_state = 0;
        _dialogue_state = 0;
        // If the talk moved the player, the view goes to the new tile and not to the old centre.
        if (gDude != nullptr && gDude->tile != gGameDialogOldDudeTile) {
            gGameDialogOldCenterTile = gDude->tile;
        }
        if (_gdDialogWentOff) {
            _tile_scroll_to(gGameDialogOldCenterTile, 2);
        }
    } else {
        // The procedure may have ended without showing a panel, and the flag must not reach a
        // later one.
        _dialogue_just_started = 0;
    }

    if (gGameDialogWorldWasOn) {
        isoEnable();
        gGameDialogWorldWasOn = false;
    }
    // Runs with the map back on but before _dialog_state_fix is cleared, so _gdialogActive still
    // answers true inside the map update procedures.
    scriptsExecMapUpdateProc();
    _dialog_state_fix = 0;
}

// Starts a conversation from the game state machine. gGameDialogSpeaker has to be set beforehand,
// as it is the speaker passed on; refusals are logged and not shown. Afterwards the game goes to
// the after-dialog state even if the talk was refused.
void _gdialogSystemEnter()
{
    // Commits the state that is pending before the talk begins.
    gameUpdateState();
    _gdDialogTurnMouseOff = true;
    soundContinueAll();

    gameDialogTalk(gGameDialogSpeaker, 0);

    soundContinueAll();
    // Done again here because the map update procedures at the end of gameDialogTalk may have
    // moved the player too.
    if (gDude != nullptr && gDude->tile != gGameDialogOldDudeTile) {
        gGameDialogOldCenterTile = gDude->tile;
    }
    if (_gdDialogWentOff) {
        _tile_scroll_to(gGameDialogOldCenterTile, 2);
    }
    // Requested and committed at once, so the caller finds the new state in force.
    gameRequestState(GAME_STATE_AFTER_DIALOG);
    gameUpdateState();
}

// The direct way into a conversation, without a change of game state and without turning the mouse
// off. toMonitor decides whether the reason for a refusal is shown to the player or logged.
void gameDialogEnter(Object *speaker, int toMonitor)
{
    if (combatIsRunning()) {
        return;
    }
    gameDialogTalk(speaker, toMonitor);
}

// Opens the conversation screen. headFid -1 means a speaker without a head: the map shows in the
// display and the music is halved, where a head stops it. Returns -1 while the conversation panel
// is already up, and 0 without doing anything when another panel of an open screen is.
int _gdialogInitFromScript(int headFid, int reaction)
{
    gameDialogSeamSee("_gdialogInitFromScript", reaction);
    if (_dialogue_state == 1) {
        return -1;
    }
    if (_gdialog_state == 1) {
        return 0;
    }

    animationStop();
    _boxesWereDisabled = indicatorBarHide();
    // Read again because the procedure may have changed the party before it opened the screen; the
    // choice of panel depends on it.
    gGameDialogSpeakerIsPartyMember = objectIsPartyMember(gGameDialogSpeaker);
    if (_gdDialogTurnMouseOff) {
        _gmouse_disable(0);
    }
    // Lets the exit tell a lock made during the talk from one that was there before.
    gGameDialogUiWasLocked = gameUiIsDisabled();
    screenKitEnter(
        &gGameDialogKit, GAME_MODE_DIALOG, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    // Set after the kit is entered, since the kit holds the font that was current before the
    // conversation.
    fontSetCurrent(DIALOG_FONT);

    // The same rectangles, in the 640 x 480 area, as the reply and options windows that the choice
    // loop makes.
    dialogSetReplyWindow(135, 225, 379, 58, nullptr);
    dialogSetReplyColor(0.3f, 0.3f, 0.3f);
    dialogSetOptionWindow(127, 335, 393, 117, nullptr);
    dialogSetOptionColor(0.2f, 0.2f, 0.2f);
    dialogSetReplyTitle(nullptr);
    _dialogRegisterWinDrawCallbacks(_demo_copy_title, _demo_copy_options);

    gameDialogHighlightsInit();
    textObjectsReset();
    // An item as speaker leaves the view where it is, and the exit skips the scroll back for items
    // to match.
    if (gGameDialogSpeaker != nullptr && !objectIsItem(gGameDialogSpeaker)) {
        _tile_scroll_to(gGameDialogSpeaker->tile, 2);
    }
    _talk_need_to_center = true;

    // Set before the windows are built, because _gdialogExitFromScript picks the panel to destroy
    // by it.
    _dialogue_state = 1;
    // The background comes first: the panel starts out as a copy of the background rows behind it.
    gameDialogBackgroundWindowCreate();
    _gdialog_window_create();

    tickersAdd(gameDialogTicker);
    // Puts the first picture into the head display, so the background window and its display
    // buffer have to exist by now.
    _gdSetupFidget(headFid, reaction);
    _gdialog_state = 1;
    _gmouse_disable_scrolling();

    // For example, a volume of 20000 drops to 10000 for the talk and is set back by the exit. With
    // a head, -1 is stored instead to tell the exit that the music must be restarted.
    if (headFid == -1) {
        gGameDialogOldMusicVolume = backgroundSoundGetVolume();
        backgroundSoundSetVolume(gGameDialogOldMusicVolume / 2);
    } else {
        gGameDialogOldMusicVolume = -1;
        backgroundSoundDelete();
    }

    _gdDialogWentOff = true;
    return 0;
}

// Closes the screen and undoes _gdialogInitFromScript. Returns -1 and keeps everything while a
// switch to barter, control or customisation is pending, because the conversation goes on in that
// panel. Returns 0 when the screen is closed or was not open.
int _gdialogExitFromScript()
{
    gameDialogSeamSee("_gdialogExitFromScript", gGameDialogSeamExitResult);
    if (gGameDialogSeamExitResult == -1 || _dialogue_switch_mode == 2 || _dialogue_switch_mode == 8
        || _dialogue_switch_mode == 11) {
        return -1;
    }
    if (_gdialog_state != 1) {
        return 0;
    }

    gameDialogEndLips();
    // Frees the texts of the conversation; the count stays until _gdialogStart or a reset sets it
    // to 0.
    for (int index = 0; index < gGameDialogReviewEntriesLength; index++) {
        gameDialogReviewEntryEmpty(&gDialogReviewEntries[index]);
    }

    // The ticker draws into the background window and can open panels, so it has to stop before
    // the windows go.
    tickersRemove(gameDialogTicker);
    // Without a speaker the view is scrolled back as well, since a null object does not count as
    // an item.
    if (!objectIsItem(gGameDialogSpeaker) && gDude != nullptr) {
        if (gDude->tile != gGameDialogOldDudeTile) {
            gGameDialogOldCenterTile = gDude->tile;
        }
        _tile_scroll_to(gGameDialogOldCenterTile, 2);
    }

    {
        ScopedGameMode panelChange(GAME_MODE_DIALOG_PANEL_CHANGE);
        // Covers the conversation and barter panels; the control and customisation panels are
        // freed by their own key handlers and loop.
        if (_dialogue_state == 1) {
            _gdialog_window_destroy();
        } else if (_dialogue_state == 4) {
            _gdialog_barter_destroy_win();
        }
        // After the panel, whose slide copies the background's pixels as it leaves.
        gameDialogBackgroundWindowDestroy();
    }

    gameDialogHeadRelease();
    gameDialogHighlightsExit();

    _gdialog_state = 0;
    _dialogue_state = 0;
    // An interface locked during the talk keeps the cursor objects hidden until its unlock.
    if (gameUiIsDisabled() && !gGameDialogUiWasLocked) {
        gGameDialogKit.modal.cursorObjectsWereVisible = false;
    }
    screenKitLeave(&gGameDialogKit);
    // A locked interface keeps scrolling off.
    if (!gameUiIsDisabled()) {
        _gmouse_enable_scrolling();
    }

    // -1 was stored when a head stopped the music; any other value is the volume from before it
    // was halved.
    if (gGameDialogOldMusicVolume == -1) {
        backgroundSoundRestart(11);
    } else {
        backgroundSoundSetVolume(gGameDialogOldMusicVolume);
    }

    // The boxes come back just when hiding them at the start reported that they were on view.
    if (_boxesWereDisabled) {
        indicatorBarShow();
    }
    _boxesWereDisabled = false;
    if (_gdDialogTurnMouseOff) {
        if (!gameUiIsDisabled()) {
            _gmouse_enable();
        }
        _gdDialogTurnMouseOff = false;
    }
    _gdDialogWentOff = true;
    return 0;
}

// Starts a fresh review and node. Texts of old review entries stay allocated until their slot is
// used again or a reset empties them.
int _gdialogStart()
{
    gGameDialogReviewEntriesLength = 0;
    gGameDialogOptionEntriesLength = 0;
    return 0;
}

// -------------------------------------------------------------------------------------------
// The node: options and replies.

static GameDialogOptionEntry *gameDialogNewOption(
    int messageList, int messageId, int procedure, int reaction)
{
    if (gGameDialogOptionEntriesLength >= GAME_DIALOG_OPTIONS_CAPACITY) {
        debugPrint("\nError: dialog: Ran out of options!");
        return nullptr;
    }
    // The entry is filled but not yet counted: the callers raise the length once they are done, so
    // a text option can still use the old length for its number.
    GameDialogOptionEntry *entry = &gDialogOptionEntries[gGameDialogOptionEntriesLength];
    entry->messageListId = messageList;
    entry->messageId = messageId;
    entry->reaction = reaction;
    entry->procedure = procedure;
    // -1 keeps gameDialogOptionButtonsDestroy away from the entry, and top and bottom stay 0 if
    // the option never finds room in the window.
    entry->btn = -1;
    entry->top = 0;
    entry->bottom = 0;
    entry->text[0] = '\0';
    return entry;
}

// Leaves the text empty; gameDialogOptionBuildText fetches the message when the node is drawn.
static int gameDialogAddMessageOption(int messageList, int messageId, int procedure, int reaction)
{
    GameDialogOptionEntry *entry = gameDialogNewOption(messageList, messageId, procedure, reaction);
    if (entry == nullptr) {
        return -1;
    }
    gGameDialogOptionEntriesLength++;
    return 0;
}

// Builds the final text at once, since there is no message to fetch later. With numbers on, the
// third option reads "3. " and the text; without them it starts with the mark character. A null
// text counts as empty, and a long one is cut to the entry's size.
static int gameDialogAddTextOption(const char *text, int procedure, int reaction)
{
    GameDialogOptionEntry *entry =
        gameDialogNewOption(GAME_DIALOG_LIST_TEXT, GAME_DIALOG_LIST_TEXT, procedure, reaction);
    if (entry == nullptr) {
        return -1;
    }
    if (text == nullptr) {
        text = "";
    }
    if (gNumberOptions) {
        snprintf(
            entry->text, sizeof(entry->text), "%d. %s", gGameDialogOptionEntriesLength + 1, text);
    } else {
        snprintf(entry->text, sizeof(entry->text), "%c %s", '\x95', text);
    }
    gGameDialogOptionEntriesLength++;
    return 0;
}

// The procedure's name is ignored. With procedure 0 nothing runs when the option is chosen, so no
// new options appear and the node ends.
int gameDialogAddMessageOptionWithProcIdentifier(
    int messageList, int messageId, const char *, int reaction)
{
    gameDialogSeamSee("gameDialogAddMessageOptionWithProcIdentifier", messageId);
    return gameDialogAddMessageOption(messageList, messageId, 0, reaction);
}

// Ignores the list and the procedure's name; like its message twin it adds an option that ends the
// node.
int gameDialogAddTextOptionWithProcIdentifier(int, const char *text, const char *, int reaction)
{
    gameDialogSeamSee("gameDialogAddTextOptionWithProcIdentifier", reaction);
    return gameDialogAddTextOption(text, 0, reaction);
}

// procedure is run in the program of the current reply. If it sets a new reply with options, the
// same loop goes on with that node.
int gameDialogAddMessageOptionWithProc(int messageList, int messageId, int procedure, int reaction)
{
    gameDialogSeamSee("gameDialogAddMessageOptionWithProc", messageId);
    return gameDialogAddMessageOption(messageList, messageId, procedure, reaction);
}

int gameDialogAddTextOptionWithProc(int, const char *text, int procedure, int reaction)
{
    gameDialogSeamSee("gameDialogAddTextOptionWithProc", reaction);
    return gameDialogAddTextOption(text, procedure, reaction);
}

// A review entry for the new reply, unless the list is full; null then.
static GameDialogReviewEntry *gameDialogReviewAppend(int messageList, int messageId)
{
    // Once the list is full, new replies are left out and the older ones stay.
    if (gGameDialogReviewEntriesLength >= GAME_DIALOG_REVIEW_CAPACITY) {
        debugPrint("\nError: Ran out of review slots!");
        return nullptr;
    }
    GameDialogReviewEntry *entry = &gDialogReviewEntries[gGameDialogReviewEntriesLength];
    entry->replyMessageListId = messageList;
    entry->replyMessageId = messageId;
    // An earlier conversation may have left its text in this slot, because the count is reset
    // without freeing.
    internal_free(entry->replyText);
    entry->replyText = nullptr;
    // Marks the reply as unanswered, so the review shows no answer line until
    // gameDialogReviewRecordAnswer fills it in.
    entry->optionMessageListId = GAME_DIALOG_LIST_UNANSWERED;
    entry->optionMessageId = GAME_DIALOG_LIST_UNANSWERED;
    internal_free(entry->optionText);
    entry->optionText = nullptr;
    gGameDialogReviewEntriesLength++;
    return entry;
}

// Begins a new node: the text goes back to its first page and the options of the previous node are
// dropped. Options therefore have to be added after the reply, never before it.
static void gameDialogSetReply(Program *program, int messageList, int messageId)
{
    gDialogReplyProgram = program;
    gDialogReplyMessageListId = messageList;
    gDialogReplyMessageId = messageId;
    gDialogReplyPageOffset = 0;
    gDialogReplyText[0] = '\0';
    gGameDialogOptionEntriesLength = 0;
}

// Keeps the ids alone; _gdProcessUpdate fetches the text. A full review list does not stop the
// reply.
int gameDialogSetMessageReply(Program *program, int messageList, int messageId)
{
    gameDialogReviewAppend(messageList, messageId);
    gameDialogSetReply(program, messageList, messageId);
    return 0;
}

int gameDialogSetTextReply(Program *program, int, const char *text)
{
    if (text == nullptr) {
        text = "";
    }
    // The review keeps the whole text, while the copy for the window is cut to
    // GAME_DIALOG_TEXT_SIZE.
    GameDialogReviewEntry *entry =
        gameDialogReviewAppend(GAME_DIALOG_LIST_TEXT, GAME_DIALOG_LIST_TEXT);
    if (entry != nullptr) {
        entry->replyText = internal_strdup(text);
    }
    gameDialogSetReply(program, GAME_DIALOG_LIST_TEXT, GAME_DIALOG_LIST_TEXT);
    // After gameDialogSetReply, which empties this buffer.
    snprintf(gDialogReplyText, sizeof(gDialogReplyText), "%s", text);
    return 0;
}

// -------------------------------------------------------------------------------------------
// The choice loop.

static void gameDialogPagingRestart()
{
    // Has to run after the reply's first page was drawn, because a non-zero offset is what shows
    // that more text follows. If page one ends at offset 180, the history starts as { 0 } and
    // paging is on; a reply that fits leaves 0 and switches paging off.
    _gdReplyTooBig = gDialogReplyPageOffset != 0;
    gGameDialogAutoPaging = _gdReplyTooBig;
    gGameDialogPageShownAt = _get_bk_time();
    gGameDialogPages[0] = 0;
    gGameDialogPagesLength = 1;
    gGameDialogPageOnView = 0;
}

// The page after the newest one seen, when text remains. False when none remains.
static bool gameDialogPageRecordNext()
{
    int offset = gDialogReplyPageOffset;
    // An offset of 0 after the last page, or one not past the newest page, means there is nothing
    // more to show. With pages { 0 } and offset 180, the history becomes { 0, 180 }.
    if (offset <= gGameDialogPages[gGameDialogPagesLength - 1]
        || gGameDialogPagesLength >= GAME_DIALOG_TEXT_SIZE) {
        return false;
    }
    // Recorded before the drawing, which moves the offset on to the page after this one.
    gGameDialogPages[gGameDialogPagesLength++] = offset;
    gGameDialogPageOnView = gGameDialogPagesLength - 1;
    gameDialogRenderReply();
    return true;
}

// Goes back to a page already seen. Drawing it also restores the offset of its follower, so once
// the newest page is on view again, gameDialogPageRecordNext can continue from there.
static void gameDialogPageShow(int page)
{
    gGameDialogPageOnView = page;
    gDialogReplyPageOffset = gGameDialogPages[page];
    gameDialogRenderReply();
}

static void gameDialogPagingHandle(int key)
{
    unsigned int now = _get_bk_time();
    // Pages turn by themselves after about ten seconds, or at once with the space key, until the
    // text ends or the player uses an arrow key.
    if (gGameDialogAutoPaging
        && (getTicksBetween(now, gGameDialogPageShownAt) > (unsigned)PAGE_AUTO_MS || key == ' ')) {
        // Shown from the newest page: the offset of the page after it is current.
        gGameDialogAutoPaging = gameDialogPageRecordNext() && gDialogReplyPageOffset != 0;
        gGameDialogPageShownAt = now;
    }

    if (key == KEY_ARROW_UP) {
        // Paging by hand ends the automatic paging for this reply.
        gGameDialogAutoPaging = false;
        if (gGameDialogPageOnView > 0) {
            gameDialogPageShow(gGameDialogPageOnView - 1);
        }
    } else if (key == KEY_ARROW_DOWN) {
        gGameDialogAutoPaging = false;
        // Seen pages come from the history; on the newest one the arrow asks for a page that has
        // not been shown yet.
        if (gGameDialogPageOnView < gGameDialogPagesLength - 1) {
            gameDialogPageShow(gGameDialogPageOnView + 1);
        } else {
            gameDialogPageRecordNext();
        }
    }
}

static void gameDialogReplyButtonOnMouseEnter(int buttonId, int)
{
    // The arrow cursors appear just when there is something to page through.
    if (_gdReplyTooBig) {
        gameMouseSetCursor(buttonId == gGameDialogReplyUpButton
                ? GAME_MOUSE_CURSOR_SMALL_ARROW_UP
                : GAME_MOUSE_CURSOR_SMALL_ARROW_DOWN);
    }
}

static void gameDialogReplyButtonOnMouseExit(int, int)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

// Walks the whole array and not the current count, which may have been set to 0 by a new reply
// while buttons were still recorded.
static void gameDialogOptionButtonsDestroy()
{
    for (int index = 0; index < GAME_DIALOG_OPTIONS_CAPACITY; index++) {
        GameDialogOptionEntry *entry = &gDialogOptionEntries[index];
        if (entry->btn != -1) {
            buttonDestroy(entry->btn);
            entry->btn = -1;
        }
    }
}

static void gameDialogLoopWindowsDestroy()
{
    if (gGameDialogReplyWindow != -1) {
        windowDestroy(gGameDialogReplyWindow);
        gGameDialogReplyWindow = -1;
    }
    // The two reply buttons belong to the window just destroyed, so their ids are simply
    // forgotten.
    gGameDialogReplyUpButton = -1;
    gGameDialogReplyDownButton = -1;
    if (gGameDialogOptionsWindow != -1) {
        windowDestroy(gGameDialogOptionsWindow);
        gGameDialogOptionsWindow = -1;
    }
}

// Makes one of two invisible strips over the reply, 28 rows each, from row 1 and from row 29 of
// the 58. They send the arrow key codes, so a click and a key take the same way through
// gameDialogPagingHandle.
static int gameDialogReplyButtonCreate(int y, int code)
{
    int btn = buttonCreate(
        gGameDialogReplyWindow, 1, y, 377, 28, -1, -1, code, -1, nullptr, nullptr, nullptr, 0);
    if (btn == -1) {
        return -1;
    }
    buttonSetCallbacks(btn, _gsound_red_butt_press, _gsound_red_butt_release);
    buttonSetMouseCallbacks(
        btn, gameDialogReplyButtonOnMouseEnter, gameDialogReplyButtonOnMouseExit, nullptr, nullptr);
    return btn;
}

// Makes both windows or none. Their places are given in a 640 x 480 area centred on the screen: at
// 800 x 600 that area begins at (80, 60), so the reply window goes to (215, 285).
static int gameDialogLoopWindowsCreate()
{
    int left = (screenGetWidth() - 640) / 2;
    int top = (screenGetHeight() - 480) / 2;
    gGameDialogReplyWindow = windowCreate(left + 135, top + 225, 379, 58, 256, 4);
    if (gGameDialogReplyWindow == -1) {
        return -1;
    }
    gGameDialogReplyUpButton = gameDialogReplyButtonCreate(1, KEY_ARROW_UP);
    gGameDialogReplyDownButton = gameDialogReplyButtonCreate(29, KEY_ARROW_DOWN);
    if (gGameDialogReplyUpButton == -1 || gGameDialogReplyDownButton == -1) {
        gameDialogLoopWindowsDestroy();
        return -1;
    }
    gGameDialogOptionsWindow = windowCreate(left + 127, top + 335, 393, 117, 256, 4);
    if (gGameDialogOptionsWindow == -1) {
        gameDialogLoopWindowsDestroy();
        return -1;
    }
    return 0;
}

static int _gdProcessChoice(int index);

// The choice loop: draws the node, takes input and answers until a node ends or a quit is
// requested. It can be entered again from a procedure that it runs itself; the level counter keeps
// the windows and the saved font with the outermost loop. -1 is returned when the windows cannot
// be made, otherwise 0.
static int _gdProcess()
{
    if (_gdReenterLevel == 0) {
        if (gameDialogLoopWindowsCreate() == -1) {
            return -1;
        }
        gGameDialogLoopFont = fontGetCurrent();
        fontSetCurrent(DIALOG_FONT);
    }

    _gdReenterLevel++;
    // Draws first, because gameDialogPagingRestart reads the offset that the drawing leaves
    // behind.
    _gdProcessUpdate();
    gameDialogPagingRestart();

    while (true) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        // Lets the wheel turn the reply's pages like the arrow keys.
        convertMouseWheelToArrowKey(&key);
        screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT);
        // A quit leaves the loop at once; the clean-up below still runs.
        if (_game_user_wants_to_quit != 0) {
            break;
        }

        // The ticker has slid the panel in and set one of these modes. Each call runs the panel's
        // own loop and comes back when the panel is done, so the choice loop stands still
        // meanwhile.
        if (_dialogue_switch_mode == 3) {
            gameDialogBarterRun();
        } else if (_dialogue_switch_mode == 9) {
            gameDialogPartyControlRun();
        } else if (_dialogue_switch_mode == 12) {
            gameDialogPartyCustomizationRun();
        }
        // The keyboard's way to the barter button, with the same checks on the speaker.
        if (key == 'b' && gGameDialogSpeaker != nullptr
            && pidGetType(gGameDialogSpeaker->pid) == PROTO_TYPE_CRITTER
            && gGameDialogSpeaker->sid != -1) {
            gameDialogBarterButtonUpMouseUp();
        }

        if (_gdReplyTooBig) {
            gameDialogPagingHandle(key);
        }

        // Needs a value of its own, because -1 stands for leaving the node without an option.
        int choice = -2;  // none
        // The mouse codes carry the option's index: 1203 means that the mouse entered the option
        // with index 3.
        if (key >= KEY_OPTION_ENTER && key < KEY_OPTION_ENTER + GAME_DIALOG_OPTIONS_CAPACITY) {
            gameDialogOptionOnMouseEnter(key - KEY_OPTION_ENTER);
        } else if (key >= KEY_OPTION_EXIT && key < KEY_OPTION_EXIT + GAME_DIALOG_OPTIONS_CAPACITY) {
            gameDialogOptionOnMouseExit(key - KEY_OPTION_EXIT);
        } else if (key >= '1' && key <= '9') {
            // '3' chooses index 2, and a digit past the last option is ignored. The options'
            // buttons send the same digits on release, so a click arrives here too.
            if (key - '1' < gGameDialogOptionEntriesLength) {
                choice = key - '1';
            }
        } else if (key == '0' && !gGameDialogFix) {
            choice = -1;
        }

        if (choice != -2) {
            int rc = _gdProcessChoice(choice);
            // The answer takes its key along: held through a slow answer it would repeat, and
            // it or keys typed with it would reach the next node or, after the last, the game's
            // keys ('1' is Sneak there).
            keyboardReset();
            inputEventQueueReset();
            if (rc == -1) {
                break;
            }
            // The new node has been drawn by _gdProcessChoice, so its offset is current and the
            // page history can start over.
            gameDialogPagingRestart();
        }

        screenKitEndFrame();
    }

    _gdReenterLevel--;
    // Inner loops leave the windows to the loop around them.
    if (_gdReenterLevel == 0) {
        gameDialogOptionButtonsDestroy();
        gameDialogLoopWindowsDestroy();
        fontSetCurrent(gGameDialogLoopFont);
    }
    return 0;
}

// The answer to the newest reply, for the review.
static void gameDialogReviewRecordAnswer(const GameDialogOptionEntry *option)
{
    // At a full list the newest reply may have found no slot, so the answer is not written under
    // an older one.
    if (gGameDialogReviewEntriesLength >= GAME_DIALOG_REVIEW_CAPACITY) {
        debugPrint("\nError: Ran out of review slots!");
        return;
    }
    if (gGameDialogReviewEntriesLength == 0) {
        return;
    }
    GameDialogReviewEntry *entry = &gDialogReviewEntries[gGameDialogReviewEntriesLength - 1];
    // Replaces an answer that the entry already holds, as happens when one reply is answered more
    // than once.
    internal_free(entry->optionText);
    entry->optionText = nullptr;
    // Plain text has to be copied, because the option entry is about to be overwritten; a message
    // can be fetched again by its ids.
    if (option->messageListId == GAME_DIALOG_LIST_TEXT) {
        entry->optionMessageListId = GAME_DIALOG_LIST_TEXT;
        entry->optionMessageId = GAME_DIALOG_LIST_TEXT;
        entry->optionText = internal_strdup(option->text);
    } else {
        entry->optionMessageListId = option->messageListId;
        entry->optionMessageId = option->messageId;
    }
}

// -1 when the node ends (the procedure set no options).
static int _gdProcessChoice(int index)
{
    mouseHideCursor();
    // Must come before the procedure runs: new options set btn to -1 in these entries, and the old
    // buttons' ids would be lost.
    gameDialogOptionButtonsDestroy();

    // A copy: the procedure below fills the entries anew.
    static const GameDialogOptionEntry kNoOption = {};
    // Index -1 gives an empty option. It has no valid reaction and no procedure, so the head does
    // not react and the node ends.
    GameDialogOptionEntry option = index == -1 ? kNoOption : gDialogOptionEntries[index];
    gameDialogReviewRecordAnswer(&option);

    // Keeps the ticker from picking a new fidget between the speech just ended and the reaction
    // below.
    _can_start_new_fidget = false;
    gameDialogEndLips();

    bool valid = true;
    int reaction = 0;
    // Turns the option's value into the scale of _talk_to_critter_reacts, where -1 is better and 1
    // is worse. An unknown value is logged and leaves the head as it is.
    switch (option.reaction) {
        case REACTION_NEUTRAL:
            reaction = 0;
            break;
        case REACTION_BAD:
            reaction = 1;
            break;
        case REACTION_GOOD:
            reaction = -1;
            break;
        default:
            valid = false;
            debugPrint("\nError: dialog: Empathy Perk: invalid reaction!");
            break;
    }

    // Both windows are cleared to what lies behind them and just the chosen option is drawn again,
    // highlighted. It stays on view while the head's transition plays. This has to happen before
    // the count is set to 0, as the drawing checks the index against it.
    _demo_copy_title(gGameDialogReplyWindow);
    _demo_copy_options(gGameDialogOptionsWindow);
    windowRefresh(gGameDialogReplyWindow);
    windowRefresh(gGameDialogOptionsWindow);
    gameDialogOptionOnMouseEnter(index);
    if (valid) {
        _talk_to_critter_reacts(reaction);
    }

    // Set to 0 before the procedure, so that the count afterwards tells whether it set a new node.
    gGameDialogOptionEntriesLength = 0;
    // Just the outermost loop runs procedures; in a nested loop a choice ends the node without
    // one.
    if (_gdReenterLevel <= 1 && option.procedure != 0 && gDialogReplyProgram != nullptr) {
        _executeProcedure(gDialogReplyProgram, option.procedure);
    }

    mouseShowCursor();
    // No options means that the script has nothing more to ask here.
    if (gGameDialogOptionEntriesLength < 1) {
        return -1;
    }
    _gdProcessUpdate();
    return 0;
}

// A reply without options would give the player nothing to choose, so a single neutral option is
// added. It has no procedure and therefore ends the node.
static void gameDialogAddContinueOption()
{
    if (gGameDialogOptionEntriesLength < 1) {
        gameDialogAddMessageOption(GAME_DIALOG_LIST_CONTINUE, -1, 0, REACTION_NEUTRAL);
    }
}

// Runs the node set so far. Without a reply it returns 0 at once; -1 comes from windows that could
// not be made. The options are dropped afterwards, but the reply stays set, unlike in
// _gdialogSayMessage.
int _gdialogGo()
{
    if (gDialogReplyMessageListId == -1) {
        return 0;
    }
    gameDialogAddContinueOption();
    int rc = _gdProcess();
    gGameDialogOptionEntriesLength = 0;
    return rc;
}

// Shows the reply with whatever options it has and then forgets it, so a following _gdialogGo
// without a new reply does nothing. A failure of the loop is not passed on.
int _gdialogSayMessage()
{
    gameDialogSeamSee("_gdialogSayMessage", 0);
    mouseShowCursor();
    if (gDialogReplyMessageListId != -1) {
        gameDialogAddContinueOption();
        _gdProcess();
        gGameDialogOptionEntriesLength = 0;
    }
    gDialogReplyMessageListId = -1;
    return 0;
}

// -------------------------------------------------------------------------------------------
// Head reactions, the ticker and the panels.

int _talk_to_critter_reacts(int reaction)
{
    static const char *const kSaid[3] = { "Said Good", "Said Neutral", "Said Bad" };
    debugPrint("Dialogue Reaction: ");
    if (reaction >= -1 && reaction <= 1) {
        debugPrint("%s\n", kSaid[reaction + 1]);
    }
    _dialogue_seconds_since_last_input = 0;

    // {current reaction, transition, next reaction} for -1 (better) and 1 (worse).
    static const int kBetter[3][3] = { { HEAD_GOOD, 0, HEAD_GOOD }, { HEAD_NEUTRAL, 3, HEAD_GOOD },
        { HEAD_BAD, 6, HEAD_NEUTRAL } };
    static const int kWorse[3][3] = { { HEAD_GOOD, 2, HEAD_NEUTRAL }, { HEAD_NEUTRAL, 5, HEAD_BAD },
        { HEAD_BAD, 8, HEAD_BAD } };
    if (reaction != -1 && reaction != 1) {
        return 0;
    }
    // With a neutral head and reaction 1 the row { 4, 5, 7 } matches: transition 5 plays and the
    // bad fidgets follow. A head already at its best or worst stays there. Without a head the mood
    // is -1, which matches no row.
    const int(*table)[3] = reaction == -1 ? kBetter : kWorse;
    for (int row = 0; row < 3; row++) {
        if (table[row][0] == gGameDialogFidgetReaction) {
            // A transition needs a fidget to follow on and a panel on screen; the mood changes
            // even without them.
            if (gGameDialogFidgetFrm != nullptr && gGameDialogWindow != -1) {
                _gdPlayTransition(table[row][1]);
            }
            _gdSetupFidget(gGameDialogHeadFid, table[row][2]);
            break;
        }
    }
    return 0;
}

// -1 keeps the current background. The new one is used from the next drawing of the head, which
// reads the number each time.
int gameDialogSetBackground(int background)
{
    if (background != -1) {
        gGameDialogBackground = background;
    }
    return background;
}

// Movies bracket themselves with these in and out of conversations: outside one the ticker
// must not stay behind.
int gameDialogEnable()
{
    if (_gdialog_state == 1) {
        tickersAdd(gameDialogTicker);
    }
    return 0;
}

// The counterpart of gameDialogEnable; while the ticker is off, the head stands still and no
// requested panel is opened.
int gameDialogDisable()
{
    tickersRemove(gameDialogTicker);
    return 0;
}

// Called when the party may have changed during the talk. A party member's panel has its own art
// and one more button, so the panel is rebuilt when the membership differs from the one it was
// built for. On other panels nothing is done and the old value is kept.
void _gdialogUpdatePartyStatus()
{
    if (_dialogue_state != 1) {
        return;
    }
    bool isPartyMember = objectIsPartyMember(gGameDialogSpeaker);
    if (isPartyMember == gGameDialogSpeakerIsPartyMember) {
        return;
    }
    gGameDialogSpeakerIsPartyMember = isPartyMember;

    ScopedGameMode panelChange(GAME_MODE_DIALOG_PANEL_CHANGE);
    // These windows lie over the panel and would show above it while it slides out and in.
    windowHide(gGameDialogReplyWindow);
    windowHide(gGameDialogOptionsWindow);
    _gdialog_window_destroy();
    _gdialog_window_create();
    windowShow(gGameDialogReplyWindow);
    windowShow(gGameDialogOptionsWindow);
}

void gameDialogSetBarterModifier(int modifier)
{
    gGameDialogBarterModifier = modifier;
}

// -------------------------------------------------------------------------------------------
// The screen: background, lower panel, reply and options windows, text, caps and review.

static constexpr int ART_PANEL = 99;
static constexpr int ART_PANEL_PARTY = 389;
static constexpr int ART_BACKGROUND = 103;
static constexpr int ART_REVIEW = 102;
static constexpr int ART_BUTTON_RED_UP = 96;
static constexpr int ART_BUTTON_RED_DOWN = 95;
static constexpr int ART_REVIEW_BUTTON_UP = 97;
static constexpr int ART_REVIEW_BUTTON_DOWN = 98;
static constexpr int SCREEN_WIDTH = 640;
static constexpr int SCREEN_HEIGHT = 480;
static constexpr int REPLY_X = 135;
static constexpr int REPLY_Y = 225;
static constexpr int REPLY_WIDTH = 379;
static constexpr int OPTIONS_X = 127;
static constexpr int OPTIONS_Y = 335;
static constexpr int OPTIONS_WIDTH = 393;
static constexpr int OPTIONS_BOTTOM = 112;  // of the options rectangle
// How far a panel moves in one step of its slide.
static constexpr int SLIDE_ROWS = 10;
static constexpr int SLIDE_WAIT_MS = 33;  // a slide step waits more than 32 ms
static constexpr int BORDER_PIECES = 8;
static constexpr int REVIEW_TEXT_TOP = 76;
// Once the text has gone below this row of the review window, no further name or text is started.
static constexpr int REVIEW_STOP_ROW = 406;
static constexpr int PANEL_BUTTONS = 9;
static constexpr int PERK_EMPATHY = 22;

static int gGameDialogBackgroundWindow = -1;
// Points into the background window's buffer at the head display's corner (126, 14). Rows are 640
// bytes apart, and it is null whenever that window does not exist.
unsigned char *gGameDialogDisplayBuffer = nullptr;
// The head display's frame: left, top, right, bottom (right and bottom exclusive).
static const Rect kBorderRects[BORDER_PIECES] = { { 126, 14, 152, 40 }, { 488, 14, 514, 40 },
    { 126, 188, 152, 214 }, { 488, 188, 514, 214 }, { 152, 14, 488, 24 }, { 152, 204, 488, 214 },
    { 126, 40, 136, 188 }, { 504, 40, 514, 188 } };
// Copies of the frame around the head display. They are drawn again after each picture of the
// head, which covers them.
static unsigned char *_backgrndBufs[BORDER_PIECES];
static FrmImage gGameDialogPanelFrm;
static FrmImage gGameDialogRedButtonUpFrm;
static FrmImage gGameDialogRedButtonDownFrm;
static FrmImage gGameDialogReviewButtonUpFrm;
static FrmImage gGameDialogReviewButtonDownFrm;
// Shared by the conversation and barter panels, which are never up together; -1 marks an empty
// slot.
static int _gdialog_buttons[PANEL_BUTTONS] = { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
// gGameDialogWindow holds whichever panel is up, so this flag tells whether it is the conversation
// panel.
static bool _gdialog_window_created;
static int _gd_replyWin = -1;
static int _gd_optionsWin = -1;
static Rect _replyRect = { 5, 10, 374, 58 };
static Rect _optionRect = { 5, 5, 388, OPTIONS_BOTTOM };

static int screenLeft()
{
    return (screenGetWidth() - SCREEN_WIDTH) / 2;
}

static int screenTop()
{
    return (screenGetHeight() - SCREEN_HEIGHT) / 2;
}

// Each component runs from 0 to 31 and fills five bits of the table's index: (0, 31, 0) gives 31
// << 5, or 992, whose entry is the palette colour to draw with.
static int dialogColor(int red, int green, int blue)
{
    return _colorTable[(red << 10) | (green << 5) | blue];
}

static int interfaceFid(int index)
{
    return buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0);
}

// The part of a window's buffer inside rect (inclusive edges), for a blit into it.
static Rect windowClip(int window, int left, int top, int right, int bottom)
{
    return { std::max(left, 0), std::max(top, 0), std::min(right, windowGetWidth(window) - 1),
        std::min(bottom, windowGetHeight(window) - 1) };
}

// The lower panel's art back over a piece of its window.
static void gameDialogPanelRestore(int x, int y, int width, int height)
{
    screenKitBlit(gGameDialogPanelFrm.getData(), gGameDialogPanelFrm.getWidth(),
        gGameDialogPanelFrm.getHeight(), gGameDialogPanelFrm.getWidth(),
        windowGetBuffer(gGameDialogWindow), windowGetWidth(gGameDialogWindow),
        windowClip(gGameDialogWindow, x, y, x + width - 1, y + height - 1), 0, 0, false);
}

// A step of a slide: refresh, wait until more than 32 ms have passed since it began, present.
static void gameDialogSlideStep(int window, unsigned int began, int row)
{
    windowRefresh(window);
    inputBlockSince(began, (unsigned)SLIDE_WAIT_MS);
    renderPresent();
    soundContinueAll();
    gameDialogScreenSee("gameDialogSlideStep", row);
}

// -1 on failure, nothing made.
static int gameDialogButtonArtLock(FrmImage &image, int index)
{
    // Art that is already held counts as success. The red button pictures are used by several
    // panels, and the selection window asks for them while the customisation panel still has them.
    if (image.isLocked()) {
        return 0;
    }
    if (!image.lock(interfaceFid(index))) {
        image.unlock();
        return -1;
    }
    return 0;
}

// The buttons go before their pictures are unlocked, since they were made from that picture data.
// Empty slots and unlocked images are passed over, so a half-made set can be cleaned up too.
static void gameDialogPanelButtonsDestroy()
{
    for (int &button : _gdialog_buttons) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    gGameDialogRedButtonUpFrm.unlock();
    gGameDialogRedButtonDownFrm.unlock();
    gGameDialogReviewButtonUpFrm.unlock();
    gGameDialogReviewButtonDownFrm.unlock();
}

static void gameDialogReviewButtonCallback(int, int)
{
    gameDialogReviewButtonOnMouseUp();
}

static void gameDialogBarterButtonCallback(int, int)
{
    gameDialogBarterButtonUpMouseUp();
}

static void gameDialogCombatControlButtonCallback(int, int)
{
    gameDialogCombatControlButtonOnMouseUp();
}

static int gameDialogPanelButtonAdd(
    int slot, int x, int y, FrmImage &up, FrmImage &down, ButtonCallback *onMouseUp, bool redSounds)
{
    // No key code is given; the button acts through its mouse-up callback and does not pass
    // through the choice loop's keys.
    int button = screenKitButton(gGameDialogWindow, x, y, up.getWidth(), up.getHeight(), -1,
        up.getData(), down.getData(), redSounds ? SCREEN_KIT_SOUNDS_RED : SCREEN_KIT_SOUNDS_MEDIUM);
    if (button == -1) {
        return -1;
    }
    buttonSetMouseCallbacks(button, nullptr, nullptr, nullptr, onMouseUp);
    _gdialog_buttons[slot] = button;
    return 0;
}

// Barter goes to slot 0 and review to slot 1; control goes to slot 2 for party members alone. On a
// failure the buttons made so far stay in their slots for _gdialog_window_create to destroy.
static int gameDialogPanelButtonsCreate()
{
    if (gameDialogButtonArtLock(gGameDialogRedButtonUpFrm, ART_BUTTON_RED_UP) == -1
        || gameDialogButtonArtLock(gGameDialogRedButtonDownFrm, ART_BUTTON_RED_DOWN) == -1
        || gameDialogButtonArtLock(gGameDialogReviewButtonUpFrm, ART_REVIEW_BUTTON_UP) == -1
        || gameDialogButtonArtLock(gGameDialogReviewButtonDownFrm, ART_REVIEW_BUTTON_DOWN) == -1) {
        return -1;
    }
    if (gameDialogPanelButtonAdd(0, 593, 41, gGameDialogRedButtonUpFrm, gGameDialogRedButtonDownFrm,
            gameDialogBarterButtonCallback, false)
        == -1) {
        return -1;
    }
    if (gameDialogPanelButtonAdd(1, 13, 154, gGameDialogReviewButtonUpFrm,
            gGameDialogReviewButtonDownFrm, gameDialogReviewButtonCallback, true)
        == -1) {
        return -1;
    }
    if (gGameDialogSpeakerIsPartyMember
        && gameDialogPanelButtonAdd(2, 593, 116, gGameDialogRedButtonUpFrm,
               gGameDialogRedButtonDownFrm, gameDialogCombatControlButtonCallback, false)
            == -1) {
        return -1;
    }
    return 0;
}

// Locks the panel art and slides a window of its height in at the bottom of the area (at once
// as the conversation's first panel). partsCreate, when given, puts the panel's buttons on before
// the last frame is presented: a button made after it stays blank until the mouse passes over
// it. 0; -1 with nothing made, or when partsCreate failed, with the window left to the caller.
static int gameDialogPanelSlideIn(int artIndex, int (*partsCreate)() = nullptr)
{
    // Releases the art of the panel before, as one image serves all panels in turn.
    gGameDialogPanelFrm.unlock();
    if (!gGameDialogPanelFrm.lock(interfaceFid(artIndex))) {
        gGameDialogPanelFrm.unlock();
        return -1;
    }
    int width = gGameDialogPanelFrm.getWidth();
    // Taller art is cut to the 480 rows of the area.
    int height = std::min(gGameDialogPanelFrm.getHeight(), SCREEN_HEIGHT);
    const unsigned char *art = gGameDialogPanelFrm.getData();
    gGameDialogWindow = windowCreate(
        screenLeft(), screenTop() + SCREEN_HEIGHT - height, SCREEN_WIDTH, height, 256, 2);
    if (gGameDialogWindow == -1) {
        gGameDialogPanelFrm.unlock();
        return -1;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    const Rect clip = { 0, 0, SCREEN_WIDTH - 1, height - 1 };
    // It starts out as what lies behind it, so that it comes up out of nothing.
    screenKitBlit(windowGetBuffer(gGameDialogBackgroundWindow), SCREEN_WIDTH, SCREEN_HEIGHT,
        SCREEN_WIDTH, buffer, SCREEN_WIDTH, clip, 0, height - SCREEN_HEIGHT, false);

    if (_dialogue_just_started) {
        if (gGameDialogBackgroundWindow != -1) {
            windowRefresh(gGameDialogBackgroundWindow);
        }
        unsigned int began = getTicks();
        screenKitBlit(art, width, height, width, buffer, SCREEN_WIDTH, clip, 0, 0, false);
        // Cleared here so that the next panel slides.
        _dialogue_just_started = 0;
        if (partsCreate != nullptr && partsCreate() == -1) {
            return -1;
        }
        gameDialogSlideStep(gGameDialogWindow, began, 0);
    } else {
        // The first band is what does not fill a whole step. At a height of 195 the art's top 5
        // rows appear at row 190, then 15 at row 180, and so on up to 195 at row 0. At 190 there
        // is no remainder, so it starts with 10 rows at row 180.
        int row = SLIDE_ROWS * (height / SLIDE_ROWS);
        int rows = height % SLIDE_ROWS;
        if (rows == 0) {
            row -= SLIDE_ROWS;
            rows = SLIDE_ROWS;
        }
        while (row >= 0) {
            unsigned int began = getTicks();
            screenKitBlit(art, width, rows, width, buffer, SCREEN_WIDTH, clip, 0, row, false);
            // In the last step the panel has reached its place, so the parts go on before that
            // frame is presented.
            if (row == 0 && partsCreate != nullptr && partsCreate() == -1) {
                return -1;
            }
            gameDialogSlideStep(gGameDialogWindow, began, row);
            row -= SLIDE_ROWS;
            rows += SLIDE_ROWS;
        }
    }
    return 0;
}

// Takes the panel away without a slide. It also serves after failures, when there may be art but
// no window.
static void gameDialogPanelDiscard()
{
    if (gGameDialogWindow != -1) {
        windowDestroy(gGameDialogWindow);
        gGameDialogWindow = -1;
    }
    gGameDialogPanelFrm.unlock();
}

// The panel slides out, its window goes and its art is let go.
static void gameDialogPanelSlideOut()
{
    if (gGameDialogWindow == -1) {
        return;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    int height = windowGetHeight(gGameDialogWindow);
    int width = gGameDialogPanelFrm.getWidth();
    const unsigned char *art = gGameDialogPanelFrm.getData();
    const unsigned char *behind = windowGetBuffer(gGameDialogBackgroundWindow);
    const Rect clip = { 0, 0, SCREEN_WIDTH - 1, height - 1 };
    // Each step moves the art 10 rows down. At a height of 195 the last step is row 180, which
    // leaves 5 rows of art at row 190; the window goes right after it.
    for (int row = 0; height - row >= SLIDE_ROWS; row += SLIDE_ROWS) {
        unsigned int began = getTicks();
        // The background's rows behind this band only.
        const Rect band = { 0, row, SCREEN_WIDTH - 1, row + SLIDE_ROWS - 1 };
        // The background is drawn shifted up by the rows above the panel: for a panel of 190 rows
        // the offset is -290, so background row 290 lands on the window's row 0.
        screenKitBlit(behind, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH, buffer, SCREEN_WIDTH, band,
            0, height - SCREEN_HEIGHT, false);
        screenKitBlit(art, width, height - row - SLIDE_ROWS, width, buffer, SCREEN_WIDTH, clip, 0,
            row + SLIDE_ROWS, false);
        gameDialogSlideStep(gGameDialogWindow, began, row);
    }
    gameDialogPanelDiscard();
}

// Brings up the conversation panel, in the form for party members or for others. Returns -1 if it
// is already there or cannot be made.
int _gdialog_window_create()
{
    gameDialogScreenSee("_gdialog_window_create", 0);
    if (_gdialog_window_created) {
        return -1;
    }
    if (gameDialogPanelSlideIn(gGameDialogSpeakerIsPartyMember ? ART_PANEL_PARTY : ART_PANEL,
            gameDialogPanelButtonsCreate)
        == -1) {
        // gameDialogPanelSlideIn leaves its window behind when the buttons fail, so both are
        // cleared away here; with nothing made these calls have no effect.
        gameDialogPanelButtonsDestroy();
        gameDialogPanelDiscard();
        return -1;
    }
    _gdialog_window_created = true;
    return 0;
}

// Does nothing without a panel, so it may be called on paths where it is not known whether one is
// up.
void _gdialog_window_destroy()
{
    gameDialogScreenSee("_gdialog_window_destroy", 0);
    if (gGameDialogWindow == -1) {
        return;
    }
    gameDialogPanelButtonsDestroy();
    gameDialogPanelSlideOut();
    _gdialog_window_created = false;
}

static void gameDialogBorderPiecesFree()
{
    for (unsigned char *&piece : _backgrndBufs) {
        internal_free(piece);
        piece = nullptr;
    }
}

// Makes the window behind everything else, with the head display in it. An existing window is kept
// and counts as success; after a failure nothing of it remains.
int gameDialogBackgroundWindowCreate()
{
    gameDialogScreenSee("gameDialogBackgroundWindowCreate", 0);
    if (gGameDialogBackgroundWindow != -1) {
        return 0;
    }
    FrmImage background;
    if (!background.lock(interfaceFid(ART_BACKGROUND))) {
        return -1;
    }
    gGameDialogBackgroundWindow =
        windowCreate(screenLeft(), screenTop(), SCREEN_WIDTH, SCREEN_HEIGHT, 256, 2);
    if (gGameDialogBackgroundWindow == -1) {
        return -1;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogBackgroundWindow);
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), buffer, SCREEN_WIDTH, { 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1 },
        0, 0, false);
    // Column 126 of row 14, which is byte 14 * 640 + 126 = 9086 of the window.
    gGameDialogDisplayBuffer = buffer + SCREEN_WIDTH * 14 + 126;

    // Taken while the window holds nothing but its own picture, as the head will later be drawn
    // across these places. The fifth piece, for instance, is 336 x 10 pixels and takes 3360 bytes.
    for (int piece = 0; piece < BORDER_PIECES; piece++) {
        const Rect &rect = kBorderRects[piece];
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        _backgrndBufs[piece] = (unsigned char *)internal_malloc((size_t)width * height);
        if (_backgrndBufs[piece] == nullptr) {
            gameDialogBackgroundWindowDestroy();
            return -1;
        }
        blitBufferToBuffer(buffer + rect.top * SCREEN_WIDTH + rect.left, width, height,
            SCREEN_WIDTH, _backgrndBufs[piece], width);
    }
    windowRefresh(gGameDialogBackgroundWindow);
    return 0;
}

void gameDialogBackgroundWindowDestroy()
{
    gameDialogScreenSee("gameDialogBackgroundWindowDestroy", 0);
    gameDialogBorderPiecesFree();
    // Cleared along with the window it points into; gameDialogRenderTalkingHead draws nothing
    // while it is null.
    gGameDialogDisplayBuffer = nullptr;
    if (gGameDialogBackgroundWindow != -1) {
        windowDestroy(gGameDialogBackgroundWindow);
        gGameDialogBackgroundWindow = -1;
    }
}

// A screen still up when the game ends lets go of its windows and art at once.
static void gameDialogScreenRelease()
{
    gGameDialogBarterPanelUp = false;
    if (_gdialog_window_created) {
        gameDialogPanelButtonsDestroy();
        windowDestroy(gGameDialogWindow);
        gGameDialogWindow = -1;
        gGameDialogPanelFrm.unlock();
        _gdialog_window_created = false;
    }
    gameDialogPartyButtonsRelease();
    gameDialogPanelDiscard();
    gameDialogHeadRelease();
    gameDialogHighlightsExit();
    gameDialogBorderPiecesFree();
    gGameDialogDisplayBuffer = nullptr;
    if (gGameDialogBackgroundWindow != -1) {
        windowDestroy(gGameDialogBackgroundWindow);
        gGameDialogBackgroundWindow = -1;
    }
}

// Puts the frame back over the head. The transparent blit leaves the head visible where a piece
// has colour 0.
void gameDialogDrawBorderPieces()
{
    if (gGameDialogBackgroundWindow == -1) {
        return;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogBackgroundWindow);
    for (int piece = 0; piece < BORDER_PIECES; piece++) {
        const Rect &rect = kBorderRects[piece];
        if (_backgrndBufs[piece] != nullptr) {
            int width = rect.right - rect.left;
            blitBufferToBufferTrans(_backgrndBufs[piece], width, rect.bottom - rect.top, width,
                buffer + rect.top * SCREEN_WIDTH + rect.left, SCREEN_WIDTH);
        }
    }
}

// What lies behind one of the two text windows, copied into it; name is the caller's for the
// log.
static void gameDialogCopyBehind(
    const char *name, int window, int from, int fromX, int fromY, int *remembered)
{
    *remembered = window;
    if (window == -1) {
        debugPrint("\nError: %s: win invalid!", name);
        return;
    }
    int width = windowGetWidth(window);
    if (width < 1) {
        debugPrint("\nError: %s: width invalid!", name);
        return;
    }
    int height = windowGetHeight(window);
    if (height < 1) {
        debugPrint("\nError: %s: length invalid!", name);
        return;
    }
    if (from == -1) {
        debugPrint("\nError: %s: dialogueBackWindow wasn't created!", name);
        return;
    }
    unsigned char *source = windowGetBuffer(from);
    unsigned char *buffer = windowGetBuffer(window);
    if (source == nullptr || buffer == nullptr) {
        debugPrint("\nError: %s: couldn't get buffer!", name);
        return;
    }
    int fromWidth = windowGetWidth(from);
    // Negative offsets bring the source's point (fromX, fromY) to the window's corner, so the text
    // window looks transparent.
    screenKitBlit(source, fromWidth, windowGetHeight(from), fromWidth, buffer, width,
        { 0, 0, width - 1, height - 1 }, -fromX, -fromY, false);
}

// Rows of the lower panel lie 480 - its height below the area's top.
static int panelRow(int row)
{
    // A panel of 190 rows begins at row 290 of the area, so row 335, where the options start, is
    // its row 45.
    return row - (SCREEN_HEIGHT - windowGetHeight(gGameDialogWindow));
}

// The reply window lies over the background window, so its backdrop comes from there; this also
// wipes the text drawn before.
void _demo_copy_title(int replyWindow)
{
    gameDialogCopyBehind("demo_copy_title", replyWindow, gGameDialogBackgroundWindow, REPLY_X,
        REPLY_Y, &_gd_replyWin);
}

// The options window lies over the lower panel, not the background, so the area's row has to be
// turned into a row of the panel.
void _demo_copy_options(int optionsWindow)
{
    gameDialogCopyBehind("demo_copy_options", optionsWindow, gGameDialogWindow, OPTIONS_X,
        panelRow(OPTIONS_Y), &_gd_optionsWin);
}

// Wipes a part of the options window by copying the panel's pixels back. The rectangle's right and
// bottom are exclusive, hence the - 1 for the clip.
static void _gDialogRefreshOptionsRect(int window, const Rect &rect)
{
    if (window == -1) {
        debugPrint("\nError: gDialogRefreshOptionsRect: win invalid!");
        return;
    }
    if (gGameDialogWindow == -1) {
        debugPrint("\nError: gDialogRefreshOptionsRect: dialogueBackWindow wasn't created!");
        return;
    }
    unsigned char *source = windowGetBuffer(gGameDialogWindow);
    unsigned char *buffer = windowGetBuffer(window);
    if (source == nullptr || buffer == nullptr) {
        debugPrint("\nError: gDialogRefreshOptionsRect: couldn't get buffer!");
        return;
    }
    // An option that found no room has top and bottom 0 and ends up here.
    if (rect.top >= rect.bottom) {
        debugPrint("\nError: gDialogRefreshOptionsRect: Invalid Rect (too many options)!");
        return;
    }
    int panelWidth = windowGetWidth(gGameDialogWindow);
    screenKitBlit(source, panelWidth, windowGetHeight(gGameDialogWindow), panelWidth, buffer,
        windowGetWidth(window),
        windowClip(window, rect.left, rect.top, rect.right - 1, rect.bottom - 1), -OPTIONS_X,
        -panelRow(OPTIONS_Y), false);
}

// Draws word-wrapped text from *pageOffset on, as many lines as rect holds, and returns the row
// below the last one; rect->top moves with it. Afterwards *pageOffset is where the next page
// starts, or 0 when the text ended. The string is cut with zero bytes while it is measured and
// restored, so it must be writable. rect->left serves for the width alone: the buffer has to point
// at the column where the text begins.
int gameDialogDrawText(unsigned char *buffer, Rect *rect, char *string, int *pageOffset,
    int advance, int pitch, int color)
{
    int width = rect->right - rect->left;
    // start equals string for the text's very first line alone, which is indented by 10 pixels; a
    // page further on begins flush.
    char *start = pageOffset != nullptr ? string + *pageOffset : string;
    auto done = [&] {
        if (pageOffset != nullptr) {
            *pageOffset = 0;
        }
    };

    while (true) {
        if (*start == '\0') {
            done();
            break;
        }
        int lineHeight = fontGetLineHeight();
        char *brk = nullptr;
        if (fontGetStringWidth(start) > width) {
            // The search begins one character on, so a space at the very start does not give an
            // empty line.
            brk = strchr(start + 1, ' ');
            if (brk == nullptr) {
                // One word to the end: drawn cut to the width.
                if (rect->top + lineHeight <= rect->bottom) {
                    fontDrawText(buffer + pitch * rect->top + (start == string ? 10 : 0), start,
                        width, pitch, color);
                    rect->top += advance;
                    done();
                }
                // If the word found no room below, the offset still points at it and the next page
                // begins with it.
                break;
            }
            // Moves the break on, word by word, while the text up to the next space is narrower
            // than the line. If "one two" takes 300 of 369 pixels and "one two three" 380, the
            // break stays after "two".
            while (true) {
                char *next = strchr(brk + 1, ' ');
                if (next == nullptr) {
                    break;
                }
                *next = '\0';
                bool narrower = fontGetStringWidth(start) < width;
                *next = ' ';
                if (!narrower) {
                    break;
                }
                brk = next;
            }
        }

        char kept = '\0';
        // Ends the string at the break for measuring and drawing; each way out below puts the
        // character back.
        if (brk != nullptr) {
            kept = *brk;
            *brk = '\0';
        }
        // A single word wider than the line, with more text after it, stops the drawing. The
        // offset goes to 0, so no further page is offered.
        if (fontGetStringWidth(start) > width) {
            if (brk != nullptr) {
                *brk = kept;
            }
            debugPrint("\nError: display_msg: word too long!");
            done();
            break;
        }
        // No room for another line. The offset is left on this line's start, which is what makes
        // it the next page.
        if (rect->bottom - lineHeight < rect->top) {
            if (brk != nullptr) {
                *brk = kept;
            }
            break;
        }
        fontDrawText(
            buffer + pitch * rect->top + (start == string ? 10 : 0), start, width, pitch, color);
        if (brk == nullptr) {
            rect->top += advance;
            done();
            break;
        }
        *brk = kept;
        rect->top += advance;
        // Passes the line and the space behind it: a line of 11 characters moves the offset by 12.
        if (pageOffset != nullptr) {
            *pageOffset += (int)(brk - start) + 1;
        }
        start = brk + 1;
        // The text ended in a space, so nothing is left for another line or page.
        if (*start == '\0') {
            done();
            break;
        }
    }
    return rect->top;
}

// Draws the page at gDialogReplyPageOffset and leaves the next page's offset there, so calling it
// twice in a row shows two different pages unless the offset is set back in between.
void gameDialogRenderReply()
{
    int page = gDialogReplyPageOffset;
    if (gGameDialogReplyWindow != -1) {
        // Set anew each time, because drawing moves the top edge down.
        _replyRect = { 5, 10, 374, 58 };
        _demo_copy_title(gGameDialogReplyWindow);
        gameDialogDrawText(windowGetBuffer(gGameDialogReplyWindow), &_replyRect, gDialogReplyText,
            &gDialogReplyPageOffset, fontGetLineHeight(), REPLY_WIDTH, dialogColor(0, 31, 0));
        windowRefresh(gGameDialogReplyWindow);
    }
    // The probe sees the page drawn and may move the offset on.
    gameDialogScreenSee("gameDialogRenderReply", page);
}

// A script's dialogue message; a message that cannot be had reads "Error" and is logged, so that
// one missing message file does not end the game.
static const char *gameDialogScriptMessage(int list, int message, bool speech, const char *logged)
{
    // Speech is asked for just when a node's reply is shown; options and the review want the text
    // alone.
    const char *text = _scr_get_msg_str_speech(list, message, speech ? 1 : 0);
    if (text == nullptr) {
        debugPrint("%s", logged);
        return "Error";
    }
    return text;
}

static constexpr const char *kOptionMessageError = "\nGDialog::Error Grabbing text message!";

static bool gameDialogEmpathy()
{
    return gDude != nullptr && perkGetRank(gDude, PERK_EMPATHY) != 0;
}

// The option's colour: normal or highlighted, by reaction with the Empathy perk; an invalid
// reaction keeps the given colour (normal) or takes the plain highlight.
static int gameDialogOptionColor(const GameDialogOptionEntry *entry, bool highlighted, int kept)
{
    int plain = highlighted ? dialogColor(31, 31, 11) : dialogColor(0, 31, 0);
    if (!gameDialogEmpathy()) {
        return plain;
    }
    switch (entry->reaction) {
        case REACTION_NEUTRAL:
            return plain;
        case REACTION_BAD:
            return highlighted ? dialogColor(31, 10, 10) : dialogColor(31, 0, 0);
        case REACTION_GOOD:
            return highlighted ? dialogColor(31, 0, 31) : dialogColor(0, 0, 31);
        default:
            debugPrint("\nError: dialog: Empathy Perk: invalid reaction!");
            return highlighted ? plain : kept;
    }
}

// The text an option shows; false when a prototype message is missing.
static bool gameDialogOptionBuildText(GameDialogOptionEntry *entry, int index)
{
    char *text = entry->text;
    size_t size = sizeof(entry->text);
    // Script messages are fetched anew each time the node is drawn. An option that matches none of
    // the three branches keeps the text it already has, as plain text options need.
    if (entry->messageListId >= 0) {
        const char *message = gameDialogScriptMessage(
            entry->messageListId, entry->messageId, false, kOptionMessageError);
        if (gNumberOptions) {
            snprintf(text, size, "%d. %s", index + 1, message);
        } else {
            snprintf(text, size, "%c %s", '\x95', message);
        }
    } else if (entry->messageListId == GAME_DIALOG_LIST_CONTINUE) {
        if (index == 0) {
            // At an intelligence of 3 or less the lone continue option shows prototype message
            // 655; otherwise its text stays empty.
            if (gDude != nullptr && critterGetStat(gDude, STAT_INTELLIGENCE) <= 3) {
                MessageListItem item;
                item.number = 655;
                if (!messageListGetItem(&gProtoMessageList, &item)) {
                    debugPrint("\nError...can't find message!");
                    return false;
                }
                if (gNumberOptions) {
                    snprintf(text, size, "%d. %s", 1, item.text);
                } else {
                    snprintf(text, size, "%s", item.text);
                }
            }
        } else if (gNumberOptions) {
            snprintf(text, size, "%d. %s", index + 1, " ");
        } else {
            snprintf(text, size, "%s", " ");
        }
    } else if (entry->messageListId == GAME_DIALOG_LIST_PROTO) {
        MessageListItem item;
        item.number = 650;
        if (!messageListGetItem(&gProtoMessageList, &item)) {
            debugPrint("\nError...can't find message!");
            return false;
        }
        if (gNumberOptions) {
            snprintf(text, size, "%d. %s", index + 1, item.text);
        } else {
            snprintf(text, size, "%c %s", '\x95', item.text);
        }
    }
    return true;
}

// Draws the whole node: the reply's page, then the options from top to bottom with a button over
// each. It needs both text windows and runs for the first node and after each answer that leads to
// another.
void _gdProcessUpdate()
{
    gameDialogScreenSee("_gdProcessUpdate", gGameDialogOptionEntriesLength);
    gameDialogOptionButtonsDestroy();
    _replyRect = { 5, 10, 374, 58 };
    _optionRect = { 5, 5, 388, OPTIONS_BOTTOM };
    _demo_copy_title(gGameDialogReplyWindow);
    _demo_copy_options(gGameDialogOptionsWindow);

    // Plain text is already in the buffer; a message is fetched here, and asking for it with
    // speech is what lets the head talk.
    if (gDialogReplyMessageListId > 0) {
        const char *text = gameDialogScriptMessage(gDialogReplyMessageListId, gDialogReplyMessageId,
            true, "\n'GDialog::Error Grabbing text message!");
        snprintf(gDialogReplyText, sizeof(gDialogReplyText), "%s", text);
    }
    gameDialogRenderReply();

    unsigned char *buffer = windowGetBuffer(gGameDialogOptionsWindow);
    int lineHeight = fontGetLineHeight();
    int width = _optionRect.right - _optionRect.left;
    // Kept from option to option, since one with an invalid reaction takes the colour of the one
    // before it.
    int color = dialogColor(0, 31, 0);
    bool skipped = false;
    for (int index = 0; index < gGameDialogOptionEntriesLength; index++) {
        GameDialogOptionEntry *entry = &gDialogOptionEntries[index];
        color = gameDialogOptionColor(entry, false, color);
        // A missing prototype message ends the list here, so the options after it are not drawn.
        if (!gameDialogOptionBuildText(entry, index)) {
            break;
        }

        // Rounds up: at 383 pixels a text of 800 needs (800 + 382) / 383 = 3 lines. The 2 rows
        // added are the gap below the option.
        int lines = (fontGetStringWidth(entry->text) + width - 1) / width;
        int height = lines * lineHeight + 2;
        // An option that is too tall is passed over, and a shorter one after it may still fit. It
        // gets no button but still counts, so the numbers of the others do not shift.
        if (_optionRect.top + height >= _optionRect.bottom) {
            if (skipped) {
                debugPrint("Error: couldn't make button because it went below the window.\n");
            }
            skipped = true;
            continue;
        }

        // Kept for gameDialogOptionDraw, which wipes and redraws this band when the mouse enters
        // or leaves.
        entry->top = _optionRect.top;
        entry->bottom = _optionRect.top + height;
        // The first button reaches up to the window's edge, above its text.
        int y = index == 0 ? 0 : _optionRect.top;
        if (buffer != nullptr) {
            gameDialogDrawText(
                buffer, &_optionRect, entry->text, nullptr, lineHeight, OPTIONS_WIDTH, color);
        }
        int below = _optionRect.top;
        _optionRect.top += 2;
        // The mouse entering sends 1200 + index, leaving sends 1300 + index, and releasing the
        // button sends the option's digit.
        entry->btn = buttonCreate(gGameDialogOptionsWindow, 2, y, 379, below - y - 2,
            KEY_OPTION_ENTER + index, KEY_OPTION_EXIT + index, -1, '1' + index, nullptr, nullptr,
            nullptr, 0);
        if (entry->btn == -1) {
            debugPrint("\nError: Can't create button!");
        } else {
            buttonSetCallbacks(entry->btn, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }

    gameDialogRenderCaps();
    if (gGameDialogReplyWindow != -1) {
        windowRefresh(gGameDialogReplyWindow);
    }
    if (gGameDialogOptionsWindow != -1) {
        windowRefresh(gGameDialogOptionsWindow);
    }
}

static void gameDialogOptionDraw(int index, bool highlighted)
{
    // The index may be -1, from a node left without an option, or belong to an option that is no
    // longer there.
    if (index < 0 || index >= gGameDialogOptionEntriesLength || gGameDialogOptionsWindow == -1) {
        return;
    }
    GameDialogOptionEntry *entry = &gDialogOptionEntries[index];
    // The old text has to be wiped first, because the letters are drawn over whatever is there.
    // Band and text share the rows kept by _gdProcessUpdate, so the neighbours are not touched.
    Rect band = { 0, entry->top, 391, entry->bottom };
    _gDialogRefreshOptionsRect(gGameDialogOptionsWindow, band);
    Rect text = { 5, entry->top, 388, entry->bottom };
    int color = gameDialogOptionColor(entry, highlighted, dialogColor(0, 31, 0));
    gameDialogDrawText(windowGetBuffer(gGameDialogOptionsWindow), &text, entry->text, nullptr,
        fontGetLineHeight(), OPTIONS_WIDTH, color);
    band.right = OPTIONS_WIDTH;
    windowRefreshRect(gGameDialogOptionsWindow, &band);
}

void gameDialogOptionOnMouseEnter(int index)
{
    gameDialogScreenSee("gameDialogOptionOnMouseEnter", index);
    gameDialogOptionDraw(index, true);
}

void gameDialogOptionOnMouseExit(int index)
{
    gameDialogScreenSee("gameDialogOptionOnMouseExit", index);
    gameDialogOptionDraw(index, false);
}

// Shows a remark in the reply window without changing the reply itself, which returns when the
// node is next drawn. Text beyond the window's height is not shown.
void gameDialogRenderSupplementaryMessage(const char *text)
{
    gameDialogScreenSee("gameDialogRenderSupplementaryMessage", 0);
    if (gGameDialogReplyWindow == -1) {
        debugPrint("\nError: Reply window doesn't exist!");
        return;
    }
    _replyRect = { 5, 10, 374, 58 };
    _demo_copy_title(gGameDialogReplyWindow);
    // gameDialogDrawText writes into the string while it measures, and the given text may be a
    // message list's own.
    char copy[GAME_DIALOG_TEXT_SIZE];
    snprintf(copy, sizeof(copy), "%s", text != nullptr ? text : "");
    // An offset of its own, so that the paging of the real reply is not disturbed.
    int offset = 0;
    gameDialogDrawText(windowGetBuffer(gGameDialogReplyWindow), &_replyRect, copy, &offset,
        fontGetLineHeight(), REPLY_WIDTH, dialogColor(0, 31, 0));
    // A switch to another panel hides this window, and the remark may come from that panel.
    windowShow(gGameDialogReplyWindow);
    windowRefresh(gGameDialogReplyWindow);
}

// Shows the player's money on the conversation panel. It is drawn with each node and again after
// the return from another panel, since a trade changes it.
void gameDialogRenderCaps()
{
    if (gGameDialogWindow == -1 || !gGameDialogPanelFrm.isLocked()) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(DIALOG_FONT);
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    int width = windowGetWidth(gGameDialogWindow);
    int height = windowGetHeight(gGameDialogWindow);
    int lineHeight = fontGetLineHeight();
    Rect rect = { 5, 36, 70, 36 + lineHeight };
    // The old amount may be wider than the new one, so the panel's art is put back first.
    gameDialogPanelRestore(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);

    char text[20];
    snprintf(text, sizeof(text), "$%d", gDude != nullptr ? itemGetTotalCaps(gDude) : 0);
    // At most 60 pixels wide and centred on column 38: an amount of 24 pixels begins at column 26.
    int textWidth = std::min(fontGetStringWidth(text), 60);
    if (36 + lineHeight <= height) {
        fontDrawText(buffer + width * 36 + 38 - textWidth / 2, text, textWidth, width,
            dialogColor(0, 31, 0));
    }
    gameDialogScreenSee("gameDialogRenderCaps", textWidth);
    windowRefreshRect(gGameDialogWindow, &rect);
    fontSetCurrent(oldFont);
}

// -------------------------------------------------------------------------------------------
// The review window.

// A frame's input in a window over the conversation; true when Escape or a quit request leaves it.
static bool gameDialogWindowInput(int *key)
{
    sharedFpsLimiter.mark();
    *key = inputGetInput();
    screenKitHandleKey(*key, SCREEN_KIT_KEYS_QUIT);
    return _game_user_wants_to_quit != 0 || *key == 27;
}

// The review's art in its kit: the window's picture, then up, down and done, each up and down.
static constexpr int REVIEW_ART_COUNT = 7;
static const int kReviewArt[REVIEW_ART_COUNT] = { ART_REVIEW, 89, 90, 87, 88, 91, 92 };

// The entries from first on, as far as they fit.
static void gameDialogReviewWindowUpdate(int window, const FrmImage &art, int first)
{
    gameDialogScreenSee("gameDialogReviewWindowUpdate", first);
    unsigned char *buffer = windowGetBuffer(window);
    if (buffer == nullptr) {
        debugPrint("\nError: gdialog: review: can't find buffer!");
        return;
    }
    int width = SCREEN_WIDTH;
    // Restores the text area alone; the buttons and the rest of the picture stay.
    screenKitBlit(art.getData(), art.getWidth(), art.getHeight(), art.getWidth(), buffer, width,
        { 88, REVIEW_TEXT_TOP, 433, 431 }, 0, 0, false);

    int lineHeight = fontGetLineHeight();
    Rect rect = { 113, REVIEW_TEXT_TOP, 422, 418 };
    int y = REVIEW_TEXT_TOP;
    char name[61];
    char text[GAME_DIALOG_TEXT_SIZE];
    // Writes a speaker's name and, below it, what was said, and moves y past both. It answers
    // false once y is beyond REVIEW_STOP_ROW, which ends the list.
    auto line = [&](Object *speaker, int nameColor, const char *said, int textColor) {
        const char *who = speaker != nullptr ? objectGetName(speaker) : nullptr;
        snprintf(name, sizeof(name), "%s:", who != nullptr ? who : "");
        fontDrawText(buffer + width * y + 88, name, 180, width, nameColor);
        y += lineHeight + 2;
        rect.top = y;
        snprintf(text, sizeof(text), "%s", said);
        // gameDialogDrawText takes the column from the buffer pointer, hence the + 113, and the
        // row from rect.top.
        y = gameDialogDrawText(buffer + 113, &rect, text, nullptr, lineHeight, width, textColor);
        return y <= REVIEW_STOP_ROW;
    };

    for (int index = first; index < gGameDialogReviewEntriesLength; index++) {
        GameDialogReviewEntry *entry = &gDialogReviewEntries[index];
        gameDialogScreenSee("gameDialogReviewEntry", index);
        // Plain text was copied into the entry; for a message the pointer is null and the text is
        // fetched by its ids.
        const char *reply = entry->replyText != nullptr
            ? entry->replyText
            : gameDialogScriptMessage(
                entry->replyMessageListId, entry->replyMessageId, false, kOptionMessageError);
        if (!line(gGameDialogSpeaker, dialogColor(0, 31, 0), reply, dialogColor(0, 24, 0))) {
            break;
        }
        // The newest reply has no answer yet, as the review is opened before one is chosen.
        if (entry->optionMessageListId != GAME_DIALOG_LIST_UNANSWERED) {
            gameDialogScreenSee("gameDialogReviewAnswer", index);
            const char *answer = entry->optionText != nullptr
                ? entry->optionText
                : gameDialogScriptMessage(
                    entry->optionMessageListId, entry->optionMessageId, false, kOptionMessageError);
            if (!line(gDude, dialogColor(20, 20, 20), answer, dialogColor(15, 15, 15))) {
                break;
            }
        }
    }
    Rect refresh = { 88, REVIEW_TEXT_TOP, 434, 432 };
    windowRefreshRect(window, &refresh);
}

// Shows the conversation so far in a window of its own and returns when it is closed. If the
// window, its art or a button cannot be had, it is logged and the conversation goes on.
void gameDialogReviewButtonOnMouseUp()
{
    gameDialogScreenSee("gameDialogReviewButtonOnMouseUp", 0);
    // The speech stops, since the ticker that drives the lips is taken off while the window is
    // open.
    gameDialogEndLips();

    ScopedScreenKit kit;
    bool made = screenKitCreateWindow(&kit, screenLeft(), screenTop(), SCREEN_WIDTH, SCREEN_HEIGHT,
                    256, WINDOW_MODAL | WINDOW_TOP_LAYER)
            != -1
        && screenKitLockArt(&kit, kReviewArt, REVIEW_ART_COUNT);
    if (made) {
        const FrmImage &art = kit.art[0];
        screenKitBlit(art.getData(), art.getWidth(), art.getHeight(), art.getWidth(),
            windowGetBuffer(kit.window), SCREEN_WIDTH,
            { 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1 }, 0, 0, false);

        // Place, size, picture, key code and sound of each button. art is the index of the raised
        // picture in the kit, and the pressed one follows it. The last button sends 27, the Escape
        // that closes the window.
        const struct {
            int x;
            int y;
            int width;
            int height;
            int art;
            int code;
            int sounds;
        } buttons[3] = { { 475, 152, 35, 35, 1, KEY_ARROW_UP, SCREEN_KIT_SOUNDS_MEDIUM },
            { 475, 191, 35, 37, 3, KEY_ARROW_DOWN, SCREEN_KIT_SOUNDS_MEDIUM },
            { 499, 398, 82, 46, 5, 27, SCREEN_KIT_SOUNDS_RED } };

        for (const auto &each : buttons) {
            if (screenKitButton(kit.window, each.x, each.y, each.width, each.height, each.code,
                    kit.art[each.art].getData(), kit.art[each.art + 1].getData(), each.sounds)
                == -1) {
                made = false;
                break;
            }
        }
    }
    if (!made) {
        debugPrint("\nError initializing review window!");
        return;
    }

    screenKitEnter(&kit, GAME_MODE_DIALOG_REVIEW, 0);
    fontSetCurrent(DIALOG_FONT);
    // Without the ticker the head does not move behind the window and no panel switch can begin
    // under it; it is added again at the end.
    tickersRemove(gameDialogTicker);
    int first = 0;
    gameDialogReviewWindowUpdate(kit.window, kit.art[0], first);
    windowRefresh(kit.window);
    int key;
    // One entry per key press. first stays between 0 and the last entry, so at least one entry
    // remains on view if there is any.
    while (!gameDialogWindowInput(&key)) {
        if (key == KEY_ARROW_UP && first > 0) {
            first--;
            gameDialogReviewWindowUpdate(kit.window, kit.art[0], first);
        } else if (key == KEY_ARROW_DOWN && first < gGameDialogReviewEntriesLength - 1) {
            first++;
            gameDialogReviewWindowUpdate(kit.window, kit.art[0], first);
        }
        screenKitEndFrame();
    }
    tickersAdd(gameDialogTicker);
}

// -------------------------------------------------------------------------------------------
// The talking head: fidgets, transitions, lips and the light on the head display.

static constexpr int HEAD_WIDTH = 388;
static constexpr int HEAD_HEIGHT = 200;
static constexpr int HEAD_LEFT = 126;  // of the display in the background window
static constexpr int HEAD_TOP = 14;
static constexpr int FIDGET_FIRST_WAIT_MS = 10000;
static constexpr int ART_UPPER_HIGHLIGHT = 115;
static constexpr int ART_LOWER_HIGHLIGHT = 116;

// The lip sheet's frame for each phoneme.
static const int _head_phoneme_lookup[LIPS_PHONEMES] = { 0, 3, 1, 1, 3, 1, 1, 1, 7, 8, 7, 3, 1, 8,
    1, 7, 7, 6, 6, 2, 2, 2, 2, 4, 4, 5, 5, 2, 2, 2, 2, 2, 6, 2, 2, 5, 8, 2, 2, 2, 2, 8 };

// The fidget's whole art id; the ticker reads the head and the mood back out of it. -1 without a
// head.
int gGameDialogFidgetFid = -1;
static CacheEntry *gGameDialogFidgetFrmHandle;
// The frame to be drawn next; equal to the frame count when the fidget has run out.
int gGameDialogFidgetFrmCurrentFrame = 0;
int gGameDialogFidgetUpdateDelay = 0;
static unsigned int gGameDialogFidgetLastUpdateTimestamp;
// Milliseconds between the last frame of a fidget and the choice of the next.
int _tocksWaiting = FIDGET_FIRST_WAIT_MS;
static int _lipsFID;  // 0 none
// The sheet of mouth shapes for the current mood, locked beside the fidget so that speech can
// start at any time.
static Art *_lipsFp;
static CacheEntry *_lipsKey;
// The animation number of the sheet held: 9 good, 10 neutral, 11 bad.
int _phone_anim;
// The frames' x offsets added up since the last frame 0; each frame is placed by this sum.
static int _totalHotx;
static FrmImage _upperHighlightFrmImage;
static FrmImage _lowerHighlightFrmImage;
static unsigned char *_light_BlendTable;
static unsigned char *_dark_BlendTable;

// The blend tables are asked for and freed by colour, so both calls have to get the same value.
// That is why it comes from one place.
static int gameDialogLightColor()
{
    return dialogColor(17, 17, 17);
}

static int gameDialogDarkColor()
{
    return dialogColor(21, 21, 11);
}

static void gameDialogLogLockFailure()
{
    debugPrint("failure!\n");
    char stats[256];
    if (cachePrintStats(&gArtCache, stats, sizeof(stats))) {
        debugPrint("%s", stats);
    }
}

// Pixels at (x, y) of the head display, cut to its 388 x 200: head art comes from data and mods,
// and the display is only a piece of the background window.
static void headDisplayDraw(
    const unsigned char *pixels, int width, int height, int pitch, int x, int y, bool transparent)
{
    screenKitBlit(pixels, width, height, pitch, gGameDialogDisplayBuffer, SCREEN_WIDTH,
        { 0, 0, HEAD_WIDTH - 1, HEAD_HEIGHT - 1 }, x, y, transparent);
}

// Tints dest through the table, whose rows of 256 each stand for a strength. A highlight pixel p
// picks row (256 - p) >> 4: 16 gives row 15 and 255 gives row 0. A pixel of 0 also uses row 0.
void gameDialogBlendHighlight(unsigned char *dest, int destPitch, const unsigned char *highlight,
    int width, int height, int highlightPitch, const unsigned char *table)
{
    if (dest == nullptr || highlight == nullptr || table == nullptr) {
        return;
    }
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int p = highlight[y * highlightPitch + x];
            unsigned char &b = dest[y * destPitch + x];
            b = p != 0 ? table[((256 - p) >> 4) * 256 + b] : table[b];
        }
    }
}

// A highlight over the background window at (x, y), cut to the window.
static void gameDialogLight(const FrmImage &image, int x, int y, const unsigned char *table)
{
    if (!image.isLocked() || gGameDialogBackgroundWindow == -1) {
        return;
    }
    // The part of the image inside the 640 x 480 window, in the image's own coordinates. At x =
    // 426 no more than 214 columns are left.
    int left = std::max(0, -x);
    int top = std::max(0, -y);
    int right = std::min(image.getWidth(), SCREEN_WIDTH - x);
    int bottom = std::min(image.getHeight(), SCREEN_HEIGHT - y);
    if (left >= right || top >= bottom) {
        return;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogBackgroundWindow);
    gameDialogBlendHighlight(buffer + (y + top) * SCREEN_WIDTH + x + left, SCREEN_WIDTH,
        image.getData() + top * image.getWidth() + left, right - left, bottom - top,
        image.getWidth(), table);
}

// May be called again while everything is held. On a failure it lets go of both pictures and
// tables, and gameDialogLight then skips its work, so the head appears without the light.
int gameDialogHighlightsInit()
{
    if (gameDialogButtonArtLock(_upperHighlightFrmImage, ART_UPPER_HIGHLIGHT) == -1
        || gameDialogButtonArtLock(_lowerHighlightFrmImage, ART_LOWER_HIGHLIGHT) == -1) {
        gameDialogHighlightsExit();
        return -1;
    }
    if (_light_BlendTable == nullptr) {
        _light_BlendTable = _getColorBlendTable(gameDialogLightColor());
    }
    if (_dark_BlendTable == nullptr) {
        _dark_BlendTable = _getColorBlendTable(gameDialogDarkColor());
    }
    if (_light_BlendTable == nullptr || _dark_BlendTable == nullptr) {
        gameDialogHighlightsExit();
        return -1;
    }
    return 0;
}

void gameDialogHighlightsExit()
{
    if (_light_BlendTable != nullptr) {
        _freeColorBlendTable(gameDialogLightColor());
        _light_BlendTable = nullptr;
    }
    if (_dark_BlendTable != nullptr) {
        _freeColorBlendTable(gameDialogDarkColor());
        _dark_BlendTable = nullptr;
    }
    _upperHighlightFrmImage.unlock();
    _lowerHighlightFrmImage.unlock();
}

// Linear offsets of the head display read as rows of the background window.
static int floorDivide(long long value, int by)
{
    // Division in C++ rounds towards 0, but a position before the first row has to go to the row
    // above: -5 by 640 gives -1 here.
    long long quotient = value / by;
    if (value % by != 0 && value < 0) {
        quotient--;
    }
    return (int)quotient;
}

// Draws one picture into the head display: a frame of art over the background, or the middle of
// the map when art is null. The light and the frame follow on top, and then just the display's
// part of the window is refreshed.
void gameDialogRenderTalkingHead(Art *art, int frame)
{
    gameDialogScreenSee("gameDialogRenderTalkingHead", art != nullptr ? frame : -1);
    if (gGameDialogWindow == -1 || gGameDialogDisplayBuffer == nullptr) {
        return;
    }

    if (art != nullptr) {
        // Frame 0 begins a new sequence.
        if (frame == 0) {
            _totalHotx = 0;
        }
        // Locked for this one drawing and released right after it, so gameDialogSetBackground
        // works without reloading anything itself.
        CacheEntry *backgroundKey = nullptr;
        Art *background =
            artLock(buildFid(OBJ_TYPE_BACKGROUND, gGameDialogBackground, 0, 0, 0), &backgroundKey);
        if (background == nullptr) {
            debugPrint("\tError locking background in display...\n");
        } else {
            const unsigned char *pixels = artGetFrameData(background, 0, 0);
            if (pixels == nullptr) {
                debugPrint("\tError getting background data in display...\n");
            } else {
                int width = artGetWidth(background, 0, 0);
                headDisplayDraw(pixels, width, artGetHeight(background, 0, 0), width, 0, 0, false);
            }
        }
        if (backgroundKey != nullptr) {
            artUnlock(backgroundKey);
        }

        int width = artGetWidth(art, frame, 0);
        int height = artGetHeight(art, frame, 0);
        const unsigned char *pixels = artGetFrameData(art, frame, 0);
        int dx = 0;
        int dy = 0;
        artGetRotationOffsets(art, 0, &dx, &dy);
        int frameX = 0;
        int frameY = 0;
        artGetFrameOffsets(art, frame, 0, &frameX, &frameY);
        // Added even if the picture turns out to be missing, so that the frames after it keep
        // their place.
        _totalHotx += frameX;
        if (pixels == nullptr) {
            debugPrint("\tError getting head data in display...\n");
        } else {
            // A linear offset from the display's corner in rows of 640, with the head standing on
            // the bottom edge and centred. A frame of 300 x 180 without shifts gives 20 * 640 + 44
            // = 12844.
            long long offset = (long long)(HEAD_HEIGHT - height) * SCREEN_WIDTH
                + (HEAD_WIDTH - width) / 2 + dx + _totalHotx;
            // Head art is laid out for the row shift being dropped at the display's top.
            if (offset + (long long)dy * width > 0) {
                offset += (long long)dy * width;
            }
            // Adding HEAD_LEFT counts from the window's edge, so a head reaching left of the
            // display keeps its row and gets a negative column. 12844 gives row 20 and column 44.
            int row = floorDivide(offset + HEAD_LEFT, SCREEN_WIDTH);
            int column = (int)(offset - (long long)row * SCREEN_WIDTH);
            headDisplayDraw(pixels, width, height, width, column, row, true);
        }
    } else {
        // Once per conversation, so that the copied map shows the view as it is after the scroll
        // to the speaker.
        if (_talk_need_to_center) {
            _talk_need_to_center = false;
            tileWindowRefresh();
        }
        if (gIsoWindow != -1) {
            int width = windowGetWidth(gIsoWindow);
            int height = windowGetHeight(gIsoWindow);
            const unsigned char *map = windowGetBuffer(gIsoWindow);
            // The middle of the map window: at 800 pixels wide the copy starts at column 206.
            int x = (width - HEAD_WIDTH) / 2;
            int y = (height - 232) / 2;
            // A map window smaller than the display gives a negative x or y; those columns and
            // rows are left out.
            int left = std::max(0, -x);
            int top = std::max(0, -y);
            if (map != nullptr) {
                headDisplayDraw(map + (size_t)(y + top) * width + x + left,
                    std::min(HEAD_WIDTH, width - x) - left, std::min(HEAD_HEIGHT, height - y) - top,
                    width, left, top, false);
            }
        }
    }

    // The order matters: the light falls on the new picture, and the frame then covers the edges
    // of both.
    gameDialogLight(_upperHighlightFrmImage, 426, 15, _light_BlendTable);
    gameDialogLight(
        _lowerHighlightFrmImage, 129, 213 - _lowerHighlightFrmImage.getHeight(), _dark_BlendTable);
    gameDialogDrawBorderPieces();
    Rect rect = { HEAD_LEFT, HEAD_TOP, HEAD_LEFT + HEAD_WIDTH, HEAD_TOP + HEAD_HEIGHT };
    windowRefreshRect(gGameDialogBackgroundWindow, &rect);
}

static void gameDialogLipsRelease()
{
    if (_lipsKey != nullptr && artUnlock(_lipsKey) == -1) {
        debugPrint("failure unlocking lips frame!\n");
    }
    _lipsKey = nullptr;
    _lipsFp = nullptr;
    _lipsFID = 0;
}

static void gameDialogFidgetRelease()
{
    if (gGameDialogFidgetFrmHandle != nullptr && artUnlock(gGameDialogFidgetFrmHandle) == -1) {
        debugPrint("failure!\n");
    }
    gGameDialogFidgetFrmHandle = nullptr;
    gGameDialogFidgetFrm = nullptr;
}

// The head's art goes with the screen.
static void gameDialogHeadRelease()
{
    gameDialogFidgetRelease();
    gGameDialogFidgetFid = -1;
    gameDialogLipsRelease();
}

// Picks and locks a fidget for the head in the given mood, and the lip sheet that goes with the
// mood. head may be a whole art id or just its index; -1 stands for no head, lets go of the head
// art and draws the map.
void _gdSetupFidget(int head, int reaction)
{
    gameDialogScreenSee("_gdSetupFidget", reaction);
    gGameDialogFidgetFrmCurrentFrame = 0;
    if (head == -1) {
        gameDialogFidgetRelease();
        gGameDialogFidgetFid = -1;
        // Matches no row of the mood tables, so answers do not start transitions without a head.
        gGameDialogFidgetReaction = -1;
        gGameDialogFidgetUpdateDelay = 0;
        gGameDialogFidgetLastUpdateTimestamp = 0;
        gameDialogRenderTalkingHead(nullptr, 0);
        gameDialogLipsRelease();
        return;
    }
    int index = head & FID_INDEX_MASK;

    // The lip sheets follow the mood as animation 9 for good, 11 for bad and 10 for anything else.
    int animation = reaction == HEAD_GOOD ? 9 : (reaction == HEAD_BAD ? 11 : 10);
    // The sheet is kept while the mood stays the same and exchanged when it changes.
    if (_lipsFID != 0 && animation != _phone_anim) {
        gameDialogLipsRelease();
    }
    if (_lipsFID == 0) {
        _phone_anim = animation;
        _lipsFID = buildFid(OBJ_TYPE_HEAD, index, animation, 0, 0);
        _lipsFp = artLock(_lipsFID, &_lipsKey);
        if (_lipsFp == nullptr) {
            gameDialogLogLockFailure();
        }
    }

    int count = artGetFidgetCount(buildFid(OBJ_TYPE_HEAD, index, reaction, 0, 0));
    // The art lists answer 0 for a head or mood they do not know.
    if (count <= 0) {
        debugPrint("\tError - No available fidgets for given frame id\n");
        return;
    }
    // A roll of 1 to 100, raised by half a point for each second of silence.
    int roll = randomBetween(1, 100) + _dialogue_seconds_since_last_input / 2;
    // One fidget, or more than three, takes the last one. With two, the first comes at 67 or less:
    // 67 times in 100 after an answer, and 57 after 20 seconds of silence. With three, rolls up to
    // 51 give the first, 52 to 76 the second, and 77 or more the third.
    int variant = count;
    if (count == 2) {
        variant = roll <= 67 ? 1 : 2;
    } else if (count == 3) {
        _dialogue_seconds_since_last_input = 0;
        variant = roll <= 51 ? 1 : (roll >= 77 ? 3 : 2);
    }
    debugPrint("Choosing fidget %d out of %d\n", variant, count);

    // The old fidget is unlocked before its handle is overwritten; otherwise it would stay locked
    // in the cache.
    gameDialogFidgetRelease();
    gGameDialogFidgetFid = buildFid(OBJ_TYPE_HEAD, index, reaction, variant, 0);
    gGameDialogFidgetFrm = artLock(gGameDialogFidgetFid, &gGameDialogFidgetFrmHandle);
    if (gGameDialogFidgetFrm == nullptr) {
        gameDialogLogLockFailure();
    }
    gGameDialogFidgetReaction = reaction;
    // 0 counts as long ago, so the first frame is drawn at the ticker's next turn.
    gGameDialogFidgetLastUpdateTimestamp = 0;
    // At 10 frames a second this is 100 ms; the 1 keeps a rate of 0 from dividing by zero.
    gGameDialogFidgetUpdateDelay = 1000 / std::max(1, artGetFramesPerSecond(gGameDialogFidgetFrm));
}

// Frames from *frame to the last of art, one each delay, in a loop of their own.
static void gameDialogPlayOut(Art *art, int *frame, int delay, unsigned int *last)
{
    int count = artGetFrameCount(art);
    while (*frame < count) {
        sharedFpsLimiter.mark();
        if (getTicksSince(*last) >= (unsigned)delay) {
            gameDialogRenderTalkingHead(art, *frame);
            *last = getTicks();
            (*frame)++;
        }
        screenKitEndFrame();
    }
}

// Lets the running fidget finish and then plays the transition, and returns when both are done.
// The fidget is gone afterwards, so the caller has to set up a new one with _gdSetupFidget.
void _gdPlayTransition(int animation)
{
    gameDialogScreenSee("_gdPlayTransition", animation);
    if (gGameDialogFidgetFrm == nullptr) {
        return;
    }
    mouseHideCursor();
    debugPrint("Starting transition...\n");
    debugPrint("Waiting for fidget to complete...\n");
    gameDialogPlayOut(gGameDialogFidgetFrm, &gGameDialogFidgetFrmCurrentFrame,
        gGameDialogFidgetUpdateDelay, &gGameDialogFidgetLastUpdateTimestamp);
    // Unlocked just now, after its last frame was drawn.
    if (artUnlock(gGameDialogFidgetFrmHandle) == -1) {
        debugPrint("\tError unlocking fidget in transition func...");
    }
    gGameDialogFidgetFrmHandle = nullptr;
    // While this is null the ticker leaves the display alone, so it does not draw over the
    // transition.
    gGameDialogFidgetFrm = nullptr;

    CacheEntry *key = nullptr;
    Art *transition = artLock(
        buildFid(OBJ_TYPE_HEAD, gGameDialogFidgetFid & FID_INDEX_MASK, animation, 0, 0), &key);
    if (transition == nullptr) {
        debugPrint("\tError locking transition...\n");
    }
    int delay = 1000 / std::max(1, artGetFramesPerSecond(transition));
    int frame = 0;
    // 0 makes the first frame due at once.
    unsigned int last = 0;
    if (transition != nullptr) {
        gameDialogPlayOut(transition, &frame, delay, &last);
    }
    if (key != nullptr && artUnlock(key) == -1) {
        debugPrint("\tError unlocking transition...\n");
    }
    debugPrint("Finished transition...\n");
    mouseShowCursor();
}

// Starts the speech of the reply with its mouth movements. Without a speech name a sound is played
// instead. If the head's name or the lip data cannot be had, the reply stays silent.
void gameDialogStartLips(const char *speechName)
{
    gameDialogScreenSee("gameDialogStartLips", speechName != nullptr ? 1 : 0);
    if (speechName == nullptr) {
        debugPrint("\nGDialog: Bleep!");
        soundPlayFile("censor");
        return;
    }
    char headName[16];
    if (artCopyFileName(OBJ_TYPE_HEAD, gGameDialogHeadFid & FID_INDEX_MASK, headName) == -1) {
        return;
    }
    if (lipsLoad(speechName, headName) == -1) {
        return;
    }
    // Set after a successful load alone, because gameDialogEndLips frees the lip data whenever it
    // finds this set.
    gGameDialogLipSyncStarted = true;
    lipsStart();
    debugPrint("Starting lipsynch speech");
}

static bool gameDialogSpeechPlaying()
{
    return (gLipsData.flags & LIPS_FLAG_PLAYING) != 0 && gLipsData.sound != nullptr
        && soundIsPlaying(gLipsData.sound);
}

static void gameDialogReturnToTalk();
static void gameDialogPartyControlOpen();
static void gameDialogPartyCustomizationOpen();

// The regular work of an open conversation: panel switches first, then the head. One picture at
// most is drawn for the fidget per call, so it never waits for a frame, though a panel's slide
// holds it up.
void gameDialogTicker()
{
    gameDialogScreenSee("gameDialogTicker", 0);
    // Each handler changes the mode first or last, so a request is carried out once. This stands
    // before the head's test because speakers without a head can trade too.
    switch (_dialogue_switch_mode) {
        case 1:
            gameDialogReturnToTalk();
            break;
        case 2:
            _gdialog_barter_create_win();
            break;
        case 8:
            gameDialogPartyControlOpen();
            break;
        case 11:
            gameDialogPartyCustomizationOpen();
            break;
    }

    if (gGameDialogFidgetFrm == nullptr) {
        return;
    }

    // While a speech runs, the mouth follows the phonemes and no fidget is drawn. A phoneme
    // outside the table shows frame 0.
    if (gGameDialogLipSyncStarted) {
        lipsTicker();
        if (gLipsPhonemeChanged) {
            int phoneme = gLipsCurrentPhoneme;
            int frame = phoneme >= 0 && phoneme < LIPS_PHONEMES ? _head_phoneme_lookup[phoneme] : 0;
            if (_lipsFp != nullptr) {
                gameDialogRenderTalkingHead(_lipsFp, frame);
            }
            gLipsPhonemeChanged = false;
        }
        if (gameDialogSpeechPlaying()) {
            return;
        }
        // The speech is over: the mouth returns to the sheet's frame 0 and the wait for the next
        // fidget begins.
        gameDialogEndLips();
        if (_lipsFp != nullptr) {
            gameDialogRenderTalkingHead(_lipsFp, 0);
        }
        _can_start_new_fidget = true;
        _dialogue_seconds_since_last_input = 3;
        gGameDialogFidgetFrmCurrentFrame = 0;
        return;
    }

    if (_can_start_new_fidget) {
        // Counted from the last fidget frame drawn, not from the end of the speech.
        if (getTicksSince(gGameDialogFidgetLastUpdateTimestamp) < (unsigned)_tocksWaiting) {
            return;
        }
        _can_start_new_fidget = false;
        // The wait itself is added to the silence, so 5000 ms count as 5 seconds in the next roll.
        _dialogue_seconds_since_last_input += _tocksWaiting / 1000;
        _tocksWaiting = 1000 * randomBetween(4, 7);
        // The low bits of the id are the head's index, and bits 16 to 23 its mood, so another
        // fidget of the same mood is chosen.
        _gdSetupFidget(gGameDialogFidgetFid & FID_INDEX_MASK, (gGameDialogFidgetFid >> 16) & 0xFF);
        return;
    }

    if (getTicksSince(gGameDialogFidgetLastUpdateTimestamp)
        < (unsigned)gGameDialogFidgetUpdateDelay) {
        return;
    }
    if (gGameDialogFidgetFrmCurrentFrame < artGetFrameCount(gGameDialogFidgetFrm)) {
        gameDialogRenderTalkingHead(gGameDialogFidgetFrm, gGameDialogFidgetFrmCurrentFrame);
        gGameDialogFidgetLastUpdateTimestamp = getTicks();
        gGameDialogFidgetFrmCurrentFrame++;
    } else {
        // After the last frame the head goes back to the first one and rests there.
        gameDialogRenderTalkingHead(gGameDialogFidgetFrm, 0);
        _can_start_new_fidget = true;
    }
}

// Switch mode 1: the conversation panel comes back.
static void gameDialogReturnToTalk()
{
    // Does nothing when the way back comes from the control panel, which has already been freed by
    // its own key handler.
    _gdialog_barter_destroy_win();
    _gdialog_window_create();
    // The windows were hidden when the other panel was asked for. They exist just while a choice
    // loop runs.
    if (gGameDialogReplyWindow != -1) {
        windowShow(gGameDialogReplyWindow);
    }
    if (gGameDialogOptionsWindow != -1) {
        windowShow(gGameDialogOptionsWindow);
        gameDialogRenderCaps();
    }
    _dialogue_switch_mode = 0;
}

// -------------------------------------------------------------------------------------------
// Barter: the panel, its table objects and the proxy, and the way back to the conversation.

static constexpr int ART_PANEL_BARTER = 111;
static constexpr int ART_PANEL_BARTER_PARTY = 420;
static constexpr int CRITTER_BARTER = 0x02;  // the prototype's critter flag: it trades

static bool gameDialogSpeakerIsScriptedCritter()
{
    return gGameDialogSpeaker != nullptr
        && pidGetType(gGameDialogSpeaker->pid) == PROTO_TYPE_CRITTER
        && gGameDialogSpeaker->sid != -1;
}

// Asks for the barter panel; the ticker slides it in later. A speaker whose prototype does not
// trade gets a remark instead, message 913 for a party member and 903 for others.
void gameDialogBarterButtonUpMouseUp()
{
    gameDialogScreenSee("gameDialogBarterButtonUpMouseUp", 0);
    if (!gameDialogSpeakerIsScriptedCritter()) {
        return;
    }
    Proto *proto = nullptr;
    if (protoGetProto(gGameDialogSpeaker->pid, &proto) != -1
        && (proto->critter.data.flags & CRITTER_BARTER) != 0) {
        if (gameDialogSpeechPlaying()) {
            gameDialogEndLips();
        }
        _dialogue_switch_mode = 2;
        // Set at once, so that gameDialogTalk finds barter asked for even if the talk procedure
        // ends before the ticker runs.
        _dialogue_state = 4;
        windowHide(gGameDialogReplyWindow);
        windowHide(gGameDialogOptionsWindow);
        return;
    }
    MessageListItem item;
    item.number = gGameDialogSpeakerIsPartyMember ? 913 : 903;
    if (!messageListGetItem(&gProtoMessageList, &item)) {
        debugPrint("\nError: gdialog: Can't find message!");
        return;
    }
    gameDialogRenderSupplementaryMessage(item.text);
}

// The script's way to barter. It works during a talk alone and sets the modifier for the trade.
int gameDialogBarter(int modifier)
{
    if (_dialog_state_fix == 0) {
        return -1;
    }
    gGameDialogBarterModifier = modifier;
    if (gameDialogSpeakerIsScriptedCritter()) {
        gameDialogBarterButtonUpMouseUp();
    }
    // Set here once more because the button's handler declines speakers without the trade flag,
    // while a script's request holds for them as well.
    _dialogue_state = 4;
    _dialogue_switch_mode = 2;
    return 0;
}

// Ends a trade in favour of the talk. The state set to 1 is how gameDialogBarterRun sees on its
// return that the way back has already been arranged.
void _barter_end_to_talk_to()
{
    _dialogQuit();
    _dialogClose();
    _updatePrograms();
    _updateWindows();
    _dialogue_state = 1;
    _dialogue_switch_mode = 1;
}

// Every stack left on the tables goes back to its owner, and the proxy's to the speaker.
static void gameDialogBarterReturnStacks()
{
    if (_peon_table_obj != nullptr && gDude != nullptr) {
        itemMoveAll(_peon_table_obj, gDude);
    }
    if (gGameDialogSpeaker != nullptr) {
        for (Object *from : { _barterer_table_obj, _barterer_temp_obj }) {
            if (from != nullptr) {
                itemMoveAll(from, gGameDialogSpeaker);
            }
        }
    }
}

static void gameDialogBarterObjectsDestroy()
{
    // Before the tables go, or what lies on them would go with them.
    gameDialogBarterReturnStacks();
    for (Object **object : { &_barterer_temp_obj, &_barterer_table_obj, &_peon_table_obj }) {
        if (*object != nullptr) {
            // The pointer is cleared before the object is destroyed, so nothing reached from
            // objectDestroy can find the dying object through it.
            Object *gone = *object;
            *object = nullptr;
            objectDestroy(gone, nullptr);
        }
    }
}

// The buttons send their key codes to the window's input, which the trade screen reads.
static int gameDialogBarterButtonAdd(int slot, int x, int y, int key)
{
    int button =
        screenKitButton(gGameDialogWindow, x, y, 14, 14, key, gGameDialogRedButtonUpFrm.getData(),
            gGameDialogRedButtonDownFrm.getData(), SCREEN_KIT_SOUNDS_MEDIUM);
    if (button == -1) {
        return -1;
    }
    _gdialog_buttons[slot] = button;
    return 0;
}

// The 'm' and 't' buttons, the two tables and the proxy: 0, or -1 with some of them missing.
static int gameDialogBarterPartsCreate()
{
    if (gameDialogButtonArtLock(gGameDialogRedButtonUpFrm, ART_BUTTON_RED_UP) == -1
        || gameDialogButtonArtLock(gGameDialogRedButtonDownFrm, ART_BUTTON_RED_DOWN) == -1
        || gameDialogBarterButtonAdd(0, 41, 163, 'm') == -1
        || gameDialogBarterButtonAdd(1, 584, 162, 't') == -1) {
        return -1;
    }
    for (Object **table : { &_peon_table_obj, &_barterer_table_obj }) {
        if (objectCreateWithFidPid(table, -1, -1) == -1) {
            *table = nullptr;
            return -1;
        }
        (*table)->flags |= OBJECT_HIDDEN;
    }
    // The proxy has the speaker's looks but no script, and is hidden and kept out of saved games.
    // Its pointer is set to null on a failure so that the clean-up does not touch it.
    if (gGameDialogSpeaker == nullptr
        || objectCreateWithFidPid(&_barterer_temp_obj, gGameDialogSpeaker->fid, -1) == -1) {
        _barterer_temp_obj = nullptr;
        return -1;
    }
    _barterer_temp_obj->flags |= OBJECT_HIDDEN | OBJECT_NOT_SAVED;
    _barterer_temp_obj->sid = -1;
    return 0;
}

// Puts the barter panel in place of the conversation panel. If that fails, what was made is
// removed and switch mode 1 has the ticker bring the conversation back.
int _gdialog_barter_create_win()
{
    gameDialogScreenSee("_gdialog_barter_create_win", 0);
    // Set at the start, so that the ticker does not begin the same switch again; the choice loop
    // runs the trade when it sees 3.
    _dialogue_switch_mode = 3;
    // Not a scoped mode, because the change lasts until gameDialogBarterRun takes over and clears
    // it there.
    GameMode::enterGameMode(GAME_MODE_DIALOG_PANEL_CHANGE);
    _gdialog_window_destroy();
    _dialogue_state = 4;
    int artIndex = gGameDialogSpeakerIsPartyMember ? ART_PANEL_BARTER_PARTY : ART_PANEL_BARTER;
    if (gameDialogPanelSlideIn(artIndex) == 0 && gameDialogBarterPartsCreate() == 0) {
        gGameDialogBarterPanelUp = true;
        return 0;
    }
    // Without the whole panel there is no trade: the conversation goes on.
    debugPrint("\nError: gdialog: barter panel could not be made!");
    gameDialogBarterObjectsDestroy();
    gameDialogPanelButtonsDestroy();
    gameDialogPanelDiscard();
    GameMode::exitGameMode(GAME_MODE_DIALOG_PANEL_CHANGE);
    _dialogue_switch_mode = 1;
    _dialogue_state = 1;
    return -1;
}

// Returns the goods, removes the objects and slides the panel out. Does nothing when the panel is
// not up, which the callers rely on.
void _gdialog_barter_destroy_win()
{
    gameDialogScreenSee("_gdialog_barter_destroy_win", 0);
    if (!gGameDialogBarterPanelUp) {
        return;
    }
    gameDialogBarterObjectsDestroy();
    gameDialogPanelButtonsDestroy();
    gameDialogPanelSlideOut();
    gGameDialogBarterPanelUp = false;
    // The trade may have brought the speaker a weapon or ammunition.
    if (gGameDialogSpeaker != nullptr) {
        aiAttemptWeaponReload(gGameDialogSpeaker, false);
    }
}

// Runs the trade from the choice loop and then sees to the way back. The panel's window and tables
// were made by _gdialog_barter_create_win.
void gameDialogBarterRun()
{
    gameDialogScreenSee("gameDialogBarterRun", 0);
    _dialogue_state = 4;
    GameMode::exitGameMode(GAME_MODE_DIALOG_PANEL_CHANGE);
    inventoryOpenTrade(gGameDialogWindow, gGameDialogSpeaker, _peon_table_obj, _barterer_table_obj,
        gGameDialogBarterModifier);
    // Whatever was not agreed on goes back at once; the destroy function below does it again and
    // then finds the tables empty.
    gameDialogBarterReturnStacks();
    // A state other than 4 means that something during the trade, such as _barter_end_to_talk_to,
    // has already chosen what comes next, and it must not be overwritten.
    bool leftByTalk = _dialogue_state != 4;
    _gdialog_barter_destroy_win();
    if (!leftByTalk) {
        _dialogue_switch_mode = 1;
        _dialogue_state = 1;
    }
}

// -------------------------------------------------------------------------------------------
// The party member's control and customisation panels.

static constexpr int ART_PANEL_CONTROL = 390;
static constexpr int ART_PANEL_CUSTOM = 391;
static constexpr int ART_CUSTOM_SELECT = 419;
static constexpr int PID_NO_ARMOR_CHANGE = 0x10000a1;
static constexpr int CUSTOM_ROWS = 6;
static constexpr int CUSTOM_CHOICES = 6;
static constexpr int CUSTOM_SELECT_MARGIN = 42;
static constexpr int DOUBLE_CLICK_MS = 250;
static constexpr int PARTY_BUTTONS = 7;  // the most a panel makes besides dispositions
static constexpr int DISPOSITIONS = 5;

struct GameDialogDispositionButton {
    int x;
    int y;
    int art[3];  // normal, pressed, disabled
    int code;
    int disposition;
};

// The rows are in the order of gGameDialogDispositionButtons and gGameDialogDispositionFrms.
// Disposition 0, the last row, differs from the others: choosing it also opens the customisation
// panel.
static const GameDialogDispositionButton gGameDialogDispositionButtonsData[DISPOSITIONS] = {
    { 438, 37, { 397, 395, 396 }, 2098, 4 },
    { 438, 67, { 394, 392, 393 }, 2103, 3 },
    { 438, 96, { 406, 404, 405 }, 2102, 2 },
    { 438, 126, { 400, 398, 399 }, 2111, 1 },
    { 438, 156, { 403, 401, 402 }, 2099, 0 },
};

struct GameDialogCustomChoice {
    int messageId;  // in "game\custom.msg"; -1 ends the row
    int value;
};

// A choice's value equals its column. gameDialogCustomChoiceMessage uses the value as the column
// index, so a new choice has to keep to that.
static const GameDialogCustomChoice _custom_settings[CUSTOM_ROWS][CUSTOM_CHOICES] = {
    { { 100, 0 }, { 101, 1 }, { 102, 2 }, { 103, 3 }, { 104, 4 }, { -1, 0 } },
    { { 200, 0 }, { 201, 1 }, { 202, 2 }, { 203, 3 }, { 204, 4 }, { 205, 5 } },
    { { 300, 0 }, { 301, 1 }, { 302, 2 }, { 303, 3 }, { 304, 4 }, { 305, 5 } },
    { { 400, 0 }, { 401, 1 }, { 402, 2 }, { 403, 3 }, { 404, 4 }, { -1, 0 } },
    { { 500, 0 }, { 501, 1 }, { 502, 2 }, { 503, 3 }, { 504, 4 }, { -1, 0 } },
    { { 600, 0 }, { 601, 1 }, { 602, 2 }, { 603, 3 }, { 604, 4 }, { -1, 0 } },
};

struct GameDialogCustomButton {
    int x;
    int y;
    int normal;
    int pressed;
};

// Place and pictures of the button for each row; the button sends the row's number as its key
// code.
static const GameDialogCustomButton _custom_button_info[CUSTOM_ROWS] = { { 95, 9, 410, 409 },
    { 96, 38, 416, 415 }, { 96, 68, 418, 417 }, { 96, 98, 414, 413 }, { 96, 127, 408, 407 },
    { 96, 157, 412, 411 } };

// Getters, setters and support tests share the row order of _custom_settings, so a change to one
// table has to be made in all of them.
static int (*const kCustomGetters[CUSTOM_ROWS])(Object *) = { aiGetAreaAttackMode, aiGetRunAwayMode,
    aiGetBestWeapon, aiGetDistance, aiGetAttackWho, aiGetChemUse };
static int (*const kCustomSetters[CUSTOM_ROWS])(Object *, int) = { aiSetAreaAttackMode,
    aiSetRunAwayMode, aiSetBestWeapon, aiSetDistance, aiSetAttackWho, aiSetChemUse };
static bool (*const kCustomSupports[CUSTOM_ROWS])(
    Object *, int) = { partyMemberSupportsAreaAttackMode, partyMemberSupportsRunAwayMode,
    partyMemberSupportsBestWeapon, partyMemberSupportsDistance, partyMemberSupportsAttackWho,
    partyMemberSupportsChemUse };

static int gGameDialogPartyButtons[PARTY_BUTTONS] = { -1, -1, -1, -1, -1, -1, -1 };
static int gGameDialogDispositionButtons[DISPOSITIONS] = { -1, -1, -1, -1, -1 };
static FrmImage gGameDialogDispositionFrms[DISPOSITIONS][3];
static FrmImage gGameDialogCustomButtonFrms[CUSTOM_ROWS][2];
// The member's current value per row, read when the panel opens and kept in step by
// gameDialogCustomApply.
static int _custom_current_selected[CUSTOM_ROWS];
static MessageList gCustomMessageList;
static bool gCustomMessageListLoaded;

static int gameDialogPartyButtonAdd(int slot, int x, int y, int width, int height,
    unsigned char *normal, unsigned char *pressed, int upCode)
{
    int button = screenKitButton(
        gGameDialogWindow, x, y, width, height, upCode, normal, pressed, SCREEN_KIT_SOUNDS_MEDIUM);
    if (button == -1) {
        return -1;
    }
    gGameDialogPartyButtons[slot] = button;
    return 0;
}

static int gameDialogPartyRedButtonAdd(int slot, int x, int y, int upCode)
{
    return gameDialogPartyButtonAdd(slot, x, y, 14, 14, gGameDialogRedButtonUpFrm.getData(),
        gGameDialogRedButtonDownFrm.getData(), upCode);
}

// Serves both party panels and takes a half-made one as well, since empty slots and unlocked art
// are passed over. The buttons go before the art they show.
static void gameDialogPartyButtonsRelease()
{
    for (int &button : gGameDialogPartyButtons) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    for (int &button : gGameDialogDispositionButtons) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    for (auto &images : gGameDialogDispositionFrms) {
        for (FrmImage &image : images) {
            image.unlock();
        }
    }
    for (auto &images : gGameDialogCustomButtonFrms) {
        for (FrmImage &image : images) {
            image.unlock();
        }
    }
    gGameDialogRedButtonUpFrm.unlock();
    gGameDialogRedButtonDownFrm.unlock();
}

// The panel's buttons and their art go; the panel slides out.
static void gameDialogPartyPanelFree()
{
    gameDialogPartyButtonsRelease();
    gameDialogPanelSlideOut();
}

void partyMemberControlWindowFree()
{
    gameDialogScreenSee("partyMemberControlWindowFree", 0);
    gameDialogPartyPanelFree();
}

void partyMemberCustomizationWindowFree()
{
    gameDialogScreenSee("partyMemberCustomizationWindowFree", 0);
    gameDialogPartyPanelFree();
    // The messages are loaded when the panel opens and freed with it; the flag keeps a failed load
    // from being freed twice.
    if (gCustomMessageListLoaded) {
        messageListFree(&gCustomMessageList);
        gCustomMessageListLoaded = false;
    }
}

// Asks for the control panel; the ticker opens it. The text windows are hidden now because they
// lie over the panel that will slide.
void gameDialogCombatControlButtonOnMouseUp()
{
    gameDialogScreenSee("gameDialogCombatControlButtonOnMouseUp", 0);
    _dialogue_switch_mode = 8;
    _dialogue_state = 10;
    windowHide(gGameDialogReplyWindow);
    windowHide(gGameDialogOptionsWindow);
}

// An absent message gives an empty string, so callers can print the result without a test.
static const char *gameDialogProtoMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gProtoMessageList, &item) ? item.text : "";
}

// Restores a piece of the panel from its art and writes text into it, width wide.
static void gameDialogPanelText(int x, int y, int width, int height, const char *text, int color)
{
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    int pitch = windowGetWidth(gGameDialogWindow);
    int rows = windowGetHeight(gGameDialogWindow);
    gameDialogPanelRestore(x, y, width, height);
    // Text that would leave the panel is not drawn, as panel art of another height gives a window
    // of another height.
    if (text != nullptr && y + fontGetLineHeight() <= rows && x + width <= pitch) {
        fontDrawText(buffer + pitch * y + x, text, width, pitch, color);
    }
}

// Redraws what changes on the control panel: gear, picture and figures. Each piece is restored
// from the panel's art before it is written, so it can be called after each change.
void partyMemberControlWindowUpdate()
{
    gameDialogScreenSee("partyMemberControlWindowUpdate", 0);
    Object *member = gGameDialogSpeaker;
    if (gGameDialogWindow == -1 || member == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(DIALOG_FONT);
    int green = dialogColor(0, 31, 0);
    int lineHeight = fontGetLineHeight();
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    int pitch = windowGetWidth(gGameDialogWindow);
    int rows = windowGetHeight(gGameDialogWindow);

    char text[256];
    Object *weapon = critterGetItem2(member);
    snprintf(text, sizeof(text), "%s",
        weapon != nullptr ? objectGetName(weapon) : gameDialogProtoMessage(10));
    gameDialogPanelText(112, 20, 110, lineHeight, text, green);
    Object *armor = critterGetArmor(member);
    snprintf(text, sizeof(text), "%s",
        armor != nullptr ? objectGetName(armor) : gameDialogProtoMessage(10));
    gameDialogPanelText(112, 49, 110, lineHeight, text, green);

    // The member as it stands, facing the player's way.
    gameDialogPanelText(8, 84, 70, 98, nullptr, green);
    int fid = member->fid;
    CacheEntry *key = nullptr;
    // Rebuilt from the member's own art id with its index and the weapon code from bits 12 to 15,
    // but animation 0, so it stands still whatever it was doing.
    Art *art =
        artLock(buildFid(fid >> 24 & 0xF, fid & FID_INDEX_MASK, 0, (fid & 0xF000) >> 12, 0), &key);
    if (art != nullptr) {
        int width = artGetWidth(art, 0, 3);
        int height = artGetHeight(art, 0, 3);
        const unsigned char *pixels = artGetFrameData(art, 0, 3);
        // Centred on (39, 132) of the panel: a picture 40 wide begins at column 19. One that would
        // reach outside the window is left out.
        int x = 39 - width / 2;
        int y = 132 - height / 2;
        if (pixels != nullptr && x >= 0 && y >= 0 && x + width <= pitch && y + height <= rows) {
            blitBufferToBufferTrans(pixels, width, height, width, buffer + pitch * y + x, pitch);
        }
    }
    if (key != nullptr) {
        artUnlock(key);
    }

    gameDialogPanelText(232, 80, 132, 106, nullptr, green);
    snprintf(text, sizeof(text), "%d/%d", critterGetStat(member, STAT_CURRENT_HIT_POINTS),
        critterGetStat(member, STAT_MAXIMUM_HIT_POINTS));
    gameDialogPanelText(240, 96, 115, lineHeight, text, green);
    const char *skill = skillGetName(partyMemberGetBestSkill(member));
    gameDialogPanelText(240, 113, 115, lineHeight, skill != nullptr ? skill : "", green);
    snprintf(text, sizeof(text), "%d/%d ", objectGetInventoryWeight(member),
        critterGetStat(member, STAT_CARRY_WEIGHT));
    // The load is shown in red when it is too much for the member.
    gameDialogPanelText(240, 131, 115, lineHeight, text,
        critterIsEncumbered(member) ? dialogColor(31, 0, 0) : green);
    snprintf(text, sizeof(text), "%d", critterGetStat(member, STAT_MELEE_DAMAGE));
    gameDialogPanelText(240, 148, 115, lineHeight, text, green);
    int maximum = critterGetStat(member, STAT_MAXIMUM_ACTION_POINTS);
    // Outside combat the maximum stands for the current points as well.
    snprintf(text, sizeof(text), "%d/%d ", combatIsRunning() ? member->data.critter.ap : maximum,
        maximum);
    gameDialogPanelText(240, 167, 115, lineHeight, text, green);

    windowRefresh(gGameDialogWindow);
    fontSetCurrent(oldFont);
}

// Switch mode 8: the control panel in place of the conversation panel.
static void gameDialogPartyControlOpen()
{
    gameDialogScreenSee("gameDialogPartyControlOpen", 0);
    // Set before the work, so that the ticker does not repeat it; 9 has the choice loop run
    // gameDialogPartyControlRun.
    _dialogue_switch_mode = 9;
    _gdialog_window_destroy();
    if (gameDialogPanelSlideIn(ART_PANEL_CONTROL) == -1) {
        return;
    }
    bool made = gameDialogButtonArtLock(gGameDialogRedButtonUpFrm, ART_BUTTON_RED_UP) == 0
        && gameDialogButtonArtLock(gGameDialogRedButtonDownFrm, ART_BUTTON_RED_DOWN) == 0;
    // Column, row and key code: 27 goes back to the talk, 'd' trades, 'w' picks a weapon and 'a'
    // armour.
    const int keys[4][3] = { { 593, 41, 27 }, { 593, 97, 'd' }, { 236, 15, 'w' },
        { 235, 46, 'a' } };
    for (int slot = 0; made && slot < 4; slot++) {
        made = gameDialogPartyRedButtonAdd(slot, keys[slot][0], keys[slot][1], keys[slot][2]) == 0;
    }
    // made stops both loops at the first failure, and partyMemberControlWindowFree then removes
    // whatever exists.
    for (int index = 0; made && index < DISPOSITIONS; index++) {
        const GameDialogDispositionButton &data = gGameDialogDispositionButtonsData[index];
        FrmImage(&images)[3] = gGameDialogDispositionFrms[index];
        for (int state = 0; made && state < 3; state++) {
            made = gameDialogButtonArtLock(images[state], data.art[state]) == 0;
        }
        if (!made) {
            break;
        }
        int button = buttonCreate(gGameDialogWindow, data.x, data.y, images[0].getWidth(),
            images[0].getHeight(), -1, -1, data.code, -1, images[0].getData(), images[1].getData(),
            nullptr, BUTTON_TOGGLE | BUTTON_TRANSPARENT);
        if (button == -1) {
            made = false;
            break;
        }
        // Recorded at once, so that a failure in a later row still finds this button to destroy.
        gGameDialogDispositionButtons[index] = button;
        _win_register_button_disable(button, images[2].getData(), images[2].getData(), nullptr);
        buttonSetCallbacks(button, _gsound_med_butt_press, _gsound_med_butt_release);
        // The button stays visible with its third picture, but a disposition that the member does
        // not support cannot be picked.
        if (!partyMemberSupportsDisposition(gGameDialogSpeaker, data.disposition)) {
            buttonDisable(button);
        }
    }
    if (made) {
        // As a group just one of the five stays pressed.
        made = _win_group_radio_buttons(DISPOSITIONS, gGameDialogDispositionButtons) == 0;
    }
    if (!made) {
        partyMemberControlWindowFree();
        return;
    }
    // The button of the member's present disposition starts out pressed.
    int current = aiGetDisposition(gGameDialogSpeaker);
    for (int index = 0; index < DISPOSITIONS; index++) {
        if (gGameDialogDispositionButtonsData[index].disposition == current) {
            _win_set_button_rest_state(gGameDialogDispositionButtons[index], true, 0);
        }
    }
    partyMemberControlWindowUpdate();
    _dialogue_state = 10;
    windowRefresh(gGameDialogWindow);
}

// A word from the member after it changed its gear.
static void gameDialogPartyComment()
{
    // The three listed prototypes draw from messages 677 and 678, others from 670 to 674.
    int pid = gGameDialogSpeaker->pid;
    int number = pid == 0x1000156 || pid == 0x1000088 || pid == 0x1000180
        ? 677 + randomBetween(0, 1)
        : 670 + randomBetween(0, 4);
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gProtoMessageList, &item)) {
        gameDialogRenderSupplementaryMessage(item.text);
    }
    partyMemberControlWindowUpdate();
}

// A key of the control panel; true when the panel closed.
static bool gameDialogPartyControlKey(int key)
{
    Object *member = gGameDialogSpeaker;
    if (member == nullptr) {
        return true;
    }
    switch (key) {
        // The state and mode are set for the ticker's return to the conversation, and the panel is
        // freed here.
        case 27:
            _dialogue_switch_mode = 1;
            _dialogue_state = 1;
            partyMemberControlWindowFree();
            return true;
        case 'w': {
            // The hand is emptied first and the search then runs over the inventory. If no weapon
            // is found, the hand stays empty and the panel is just redrawn.
            _inven_unwield(member, 1);
            Object *weapon = _ai_search_inven_weap(member, false, nullptr);
            if (weapon != nullptr) {
                _inven_wield(member, weapon, 1);
                aiAttemptWeaponReload(member, false);
                gameDialogPartyComment();
            } else {
                partyMemberControlWindowUpdate();
            }
            return false;
        }
        case 'a':
            // For this prototype the armour stays as it is, but the comment comes all the same.
            if (member->pid != PID_NO_ARMOR_CHANGE) {
                Object *armor = _ai_search_inven_armor(member);
                if (armor != nullptr) {
                    _inven_wield(member, armor, 0);
                }
            }
            gameDialogPartyComment();
            return false;
        case 'd': {
            Proto *proto = nullptr;
            // The same trade flag as for the barter button; without it a remark is shown and the
            // panel stays.
            if (pidGetType(member->pid) == PROTO_TYPE_CRITTER
                && protoGetProto(member->pid, &proto) != -1
                && (proto->critter.data.flags & CRITTER_BARTER) == 0) {
                gameDialogRenderSupplementaryMessage(
                    gameDialogProtoMessage(objectIsPartyMember(member) ? 913 : 903));
                return false;
            }
            // Goes straight from this panel to barter, without the conversation panel in between.
            _dialogue_switch_mode = 2;
            _dialogue_state = 4;
            partyMemberControlWindowFree();
            return true;
        }
    }
    // Dispositions 1 to 4 take effect at once and leave the panel open; 0 is kept for the test
    // below.
    for (const GameDialogDispositionButton &data : gGameDialogDispositionButtonsData) {
        if (key == data.code && data.disposition != 0) {
            aiSetDisposition(member, data.disposition);
            return false;
        }
    }
    // A left release over the last disposition button counts as well as its code.
    if (key == 2099
        || ((mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_UP) != 0
            && mouseHitTestInWindow(gGameDialogWindow, 438, 156, 547, 184))) {
        aiSetDisposition(member, 0);
        // State and mode are set before the panel is freed: the loop ends and the ticker opens the
        // customisation panel next.
        _dialogue_state = 13;
        _dialogue_switch_mode = 11;
        renderPresent();
        partyMemberControlWindowFree();
        return true;
    }
    return false;
}

// A panel's loop while its switch mode lasts: the quit keys, then key gives the panel a key and
// answers true once the panel closed; a quit request frees it.
static void gameDialogPanelLoop(int mode, bool (*key)(int), void (*free)())
{
    while (_dialogue_switch_mode == mode) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT);
        if (_game_user_wants_to_quit != 0) {
            // A quit leaves the key handler no chance to close the panel, so it is freed here.
            free();
            break;
        }
        if (key(code)) {
            break;
        }
        screenKitEndFrame();
    }
}

// Runs until a key closes the panel or changes the switch mode; the handler has then already said
// which panel follows.
void gameDialogPartyControlRun()
{
    gameDialogScreenSee("gameDialogPartyControlRun", 0);
    gameDialogPanelLoop(9, gameDialogPartyControlKey, partyMemberControlWindowFree);
}

// The message of a row's current choice: 99 when the value is none of the row's choices.
static int gameDialogCustomChoiceMessage(int row, int value)
{
    // The value serves as the column. A column with message -1 is past the row's end: value 5 is
    // valid in the second row but not in the first.
    if (value >= 0 && value < CUSTOM_CHOICES && _custom_settings[row][value].messageId != -1) {
        return _custom_settings[row][value].messageId;
    }
    return 99;
}

static const char *gameDialogCustomMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gCustomMessageList, &item) ? item.text : "";
}

// Redraws the whole panel, which wipes the old texts, and writes the name of each row's current
// choice beside its button.
void partyMemberCustomizationWindowUpdate()
{
    gameDialogScreenSee("partyMemberCustomizationWindowUpdate", 0);
    if (gGameDialogWindow == -1) {
        return;
    }
    unsigned char *buffer = windowGetBuffer(gGameDialogWindow);
    int pitch = windowGetWidth(gGameDialogWindow);
    int rows = windowGetHeight(gGameDialogWindow);
    gameDialogPanelRestore(0, 0, pitch, rows);
    int oldFont = fontGetCurrent();
    fontSetCurrent(DIALOG_FONT);
    static const int kRows[CUSTOM_ROWS] = { 20, 48, 78, 108, 137, 166 };
    for (int row = 0; row < CUSTOM_ROWS; row++) {
        int value = _custom_current_selected[row];
        if (row == 0 && value != -1) {
            debugPrint("\nburst: %d", value);
        }
        const char *text = gameDialogCustomMessage(gameDialogCustomChoiceMessage(row, value));
        // A row that the window is too short for is left out.
        if (kRows[row] + fontGetLineHeight() <= rows) {
            fontDrawText(
                buffer + pitch * kRows[row] + 232, text, 248, pitch, dialogColor(0, 31, 0));
        }
    }
    windowRefresh(gGameDialogWindow);
    fontSetCurrent(oldFont);
}

// Switch mode 11: the customisation panel in place of the conversation panel.
static void gameDialogPartyCustomizationOpen()
{
    gameDialogScreenSee("gameDialogPartyCustomizationOpen", 0);
    // Set before the work so that the ticker does not start it again.
    _dialogue_switch_mode = 12;
    _gdialog_window_destroy();
    // Loaded once per opening; a list whose file cannot be read is freed again right away.
    if (!gCustomMessageListLoaded) {
        if (!messageListInit(&gCustomMessageList)) {
            return;
        }
        if (!messageListLoad(&gCustomMessageList, "game\\custom.msg")) {
            messageListFree(&gCustomMessageList);
            return;
        }
        gCustomMessageListLoaded = true;
    }
    if (gameDialogPanelSlideIn(ART_PANEL_CUSTOM) == -1) {
        partyMemberCustomizationWindowFree();
        return;
    }
    bool made = gameDialogButtonArtLock(gGameDialogRedButtonUpFrm, ART_BUTTON_RED_UP) == 0
        && gameDialogButtonArtLock(gGameDialogRedButtonDownFrm, ART_BUTTON_RED_DOWN) == 0
        && gameDialogPartyRedButtonAdd(0, 593, 101, 13) == 0;
    // The button of row n sends n and takes slot n + 1, since slot 0 holds the red button that
    // sends Enter.
    for (int row = 0; made && row < CUSTOM_ROWS; row++) {
        const GameDialogCustomButton &info = _custom_button_info[row];
        FrmImage(&images)[2] = gGameDialogCustomButtonFrms[row];
        made = gameDialogButtonArtLock(images[0], info.normal) == 0
            && gameDialogButtonArtLock(images[1], info.pressed) == 0
            && gameDialogPartyButtonAdd(row + 1, info.x, info.y, images[0].getWidth(),
                   images[0].getHeight(), images[0].getData(), images[1].getData(), row)
                == 0;
    }
    if (!made) {
        partyMemberCustomizationWindowFree();
        return;
    }
    for (int row = 0; row < CUSTOM_ROWS; row++) {
        // Read from the member each time the panel opens, so changes made elsewhere show up.
        _custom_current_selected[row] = kCustomGetters[row](gGameDialogSpeaker);
    }
    partyMemberCustomizationWindowUpdate();
    _dialogue_state = 13;
}

// Lists a row's choices from the window's margin down, one per text line: grey when the member
// does not support it, bright for the selected one, green otherwise. It leaves DIALOG_FONT
// current.
void _gdCustomSelectRedraw(unsigned char *buffer, int width, int row, int selected)
{
    gameDialogScreenSee("_gdCustomSelectRedraw", selected);
    if (buffer == nullptr || row < 0 || row >= CUSTOM_ROWS) {
        return;
    }
    fontSetCurrent(DIALOG_FONT);
    int lineHeight = fontGetLineHeight();
    for (int index = 0; index < CUSTOM_CHOICES; index++) {
        const GameDialogCustomChoice &choice = _custom_settings[row][index];
        if (choice.messageId == -1) {
            continue;
        }
        int color = dialogColor(0, 31, 0);
        if (!kCustomSupports[row](gGameDialogSpeaker, choice.value)) {
            color = dialogColor(15, 15, 15);
        } else if (index == selected) {
            color = dialogColor(31, 31, 11);
        }
        // The line's place follows from the column's index, and gameDialogCustomSelect divides the
        // mouse's row the same way to find the choice.
        fontDrawText(buffer + width * (CUSTOM_SELECT_MARGIN + index * lineHeight) + 42,
            gameDialogCustomMessage(choice.messageId), width - 84, width, color);
    }
}

// Gives the choice to the member and to the panel's own copy. A selection of -1 or a column past
// the row's end changes nothing.
static void gameDialogCustomApply(int row, int selected)
{
    if (selected < 0 || selected >= CUSTOM_CHOICES
        || _custom_settings[row][selected].messageId == -1) {
        return;
    }
    _custom_current_selected[row] = selected;
    kCustomSetters[row](gGameDialogSpeaker, _custom_settings[row][selected].value);
}

// Handles a click on a choice and answers true when it was applied. The first click selects;
// another on the same choice within 250 ms applies it. With a selection at 1000 ms, a click at
// 1200 applies and one at 1300 does not.
bool gameDialogCustomSelectClick(
    int row, int choice, int *selected, unsigned int now, unsigned int *lastClick)
{
    bool applied = false;
    if (row >= 0 && row < CUSTOM_ROWS && choice >= 0 && choice < CUSTOM_CHOICES) {
        const GameDialogCustomChoice &each = _custom_settings[row][choice];
        if (choice == *selected) {
            if (getTicksBetween(now, *lastClick) < (unsigned)DOUBLE_CLICK_MS) {
                gameDialogCustomApply(row, choice);
                applied = true;
            }
        } else if (each.messageId != -1 && kCustomSupports[row](gGameDialogSpeaker, each.value)) {
            *selected = choice;
        }
    }
    *lastClick = now;
    return applied;
}

// The selection window of a row: modal until a choice is applied or the window is left.
static void gameDialogCustomSelect(int row)
{
    gameDialogScreenSee("gameDialogCustomSelect", row);
    if (gGameDialogSpeaker == nullptr) {
        return;
    }
    ScopedScreenKit kit;
    static const int kSelectArt[] = { ART_CUSTOM_SELECT };
    // The art comes before the window, because its size is the window's size.
    if (!screenKitLockArt(&kit, kSelectArt, 1)) {
        return;
    }
    const FrmImage &background = kit.art[0];
    int width = background.getWidth();
    int height = background.getHeight();
    int window = screenKitCreateWindow(&kit, (screenGetWidth() - width) / 2,
        (screenGetHeight() - height) / 2, width, height, 256, WINDOW_MODAL | WINDOW_TOP_LAYER);
    if (window == -1) {
        return;
    }
    unsigned char *buffer = windowGetBuffer(window);
    bool made = gameDialogButtonArtLock(gGameDialogRedButtonUpFrm, ART_BUTTON_RED_UP) == 0
        && gameDialogButtonArtLock(gGameDialogRedButtonDownFrm, ART_BUTTON_RED_DOWN) == 0;
    // Column, row and key code of the two buttons: Enter applies the selection and Escape leaves
    // without it.
    const int buttons[2][3] = { { 70, 164, 13 }, { 176, 163, 27 } };
    for (int index = 0; made && index < 2; index++) {
        made = screenKitButton(window, buttons[index][0], buttons[index][1], 14, 14,
                   buttons[index][2], gGameDialogRedButtonUpFrm.getData(),
                   gGameDialogRedButtonDownFrm.getData(), SCREEN_KIT_SOUNDS_MEDIUM)
            != -1;
    }
    if (!made) {
        return;
    }
    screenKitEnter(&kit, 0, 0);

    // A value outside the row's choices leaves none highlighted.
    int value = _custom_current_selected[row];
    int selected = gameDialogCustomChoiceMessage(row, value) != 99 ? value : -1;
    // Draws everything anew, as a moved highlight would otherwise leave the old line bright.
    auto drawWindow = [&] {
        screenKitBlit(background.getData(), width, height, width, buffer, width,
            { 0, 0, width - 1, height - 1 }, 0, 0, false);
        fontSetCurrent(103);
        // The row's number is also the number of its heading in the message list; 10 and 11 label
        // the two buttons.
        const int labels[3][3] = { { row, 40, 15 }, { 10, 88, 163 }, { 11, 193, 162 } };
        for (const auto &label : labels) {
            screenKitDrawText(buffer, width, height, label[1], label[2],
                gameDialogCustomMessage(label[0]), dialogColor(18, 17, 3));
        }
        _gdCustomSelectRedraw(buffer, width, row, selected);
        windowRefresh(window);
    };
    drawWindow();

    unsigned int lastClick = 0;
    // Taken after drawWindow, which leaves DIALOG_FONT current, so that a line here is as tall as
    // a line of the list.
    int lineHeight = fontGetLineHeight();
    int key;
    while (!gameDialogWindowInput(&key)) {
        if (key == 13) {
            gameDialogCustomApply(row, selected);
            break;
        }
        if ((mouseGetEvent() & MOUSE_EVENT_LEFT_BUTTON_UP) != 0
            && mouseHitTestInWindow(window, CUSTOM_SELECT_MARGIN, CUSTOM_SELECT_MARGIN,
                width - CUSTOM_SELECT_MARGIN, height - CUSTOM_SELECT_MARGIN)) {
            int x;
            int y;
            mouseGetPositionInWindow(window, &x, &y);
            int before = selected;
            // With lines of 10 rows a click at row 67 is (67 - 42) / 10 = choice 2. The 1 guards
            // against a line height of 0.
            if (gameDialogCustomSelectClick(row,
                    (y - CUSTOM_SELECT_MARGIN) / std::max(1, lineHeight), &selected, getTicks(),
                    &lastClick)) {
                break;
            }
            // Redraws just when the click moved the selection.
            if (selected != before) {
                drawWindow();
            }
        }
        screenKitEndFrame();
    }

    renderPresent();
    // Leaves the modal state before the panel below is redrawn with the new choice.
    screenKitLeave(&kit);
    partyMemberCustomizationWindowUpdate();
}

// A key of the customisation panel; true when the panel closed.
static bool gameDialogPartyCustomizationKey(int key)
{
    // Both keys go back to the control panel. There is nothing to cancel, because each selection
    // window has already applied its choice.
    if (key == 13 || key == 27) {
        _dialogue_switch_mode = 8;
        _dialogue_state = 10;
        renderPresent();
        partyMemberCustomizationWindowFree();
        return true;
    }
    // The row buttons send 0 to 5; other codes are ignored.
    if (key >= 0 && key < CUSTOM_ROWS) {
        gameDialogCustomSelect(key);
    }
    return false;
}

void gameDialogPartyCustomizationRun()
{
    gameDialogScreenSee("gameDialogPartyCustomizationRun", 0);
    gameDialogPanelLoop(12, gameDialogPartyCustomizationKey, partyMemberCustomizationWindowFree);
}

// The value the panel holds for a row, or -1 for a row that does not exist.
int gameDialogCustomCurrent(int row)
{
    return row >= 0 && row < CUSTOM_ROWS ? _custom_current_selected[row] : -1;
}
