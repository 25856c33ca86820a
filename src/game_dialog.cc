#include "game_dialog.h"

#include <stdio.h>
#include <string.h>

#include "actions.h"
#include "animation.h"
#include "button.h"
#include "combat.h"
#include "config.h"
#include "cycle.h"
#include "debug.h"
#include "dialog.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "interpreter.h"
#include "korva_config.h"
#include "lip_sync.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "scripts.h"
#include "sound.h"
#include "text_object.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

static constexpr int DIALOG_FONT = 101;
static constexpr int PAGE_AUTO_MS = 9999;  // a page stays this long before the next one shows
static constexpr int KEY_PAGE_UP = 328;
static constexpr int KEY_PAGE_DOWN = 336;
static constexpr int KEY_OPTION_ENTER = 1200;  // + option index: the mouse entered it
static constexpr int KEY_OPTION_EXIT = 1300;
static constexpr int REACTION_GOOD = 49;
static constexpr int REACTION_NEUTRAL = 50;
static constexpr int REACTION_BAD = 51;
static constexpr int HEAD_GOOD = 1;
static constexpr int HEAD_NEUTRAL = 4;
static constexpr int HEAD_BAD = 7;

GameDialogOptionEntry gDialogOptionEntries[GAME_DIALOG_OPTIONS_CAPACITY];
int gGameDialogOptionEntriesLength = 0;
GameDialogReviewEntry gDialogReviewEntries[GAME_DIALOG_REVIEW_CAPACITY];
int gGameDialogReviewEntriesLength = 0;
Program *gDialogReplyProgram = nullptr;
int gDialogReplyMessageListId = -1;
int gDialogReplyMessageId = 0;
char gDialogReplyText[GAME_DIALOG_TEXT_SIZE];
int gDialogReplyPageOffset = 0;
Object *gGameDialogSpeaker = nullptr;
int gGameDialogSid = -1;
int gGameDialogHeadFid = -1;
int gGameDialogReactionOrFidget = 0;
bool gGameDialogSpeakerIsPartyMember = false;
int gGameDialogBackground = 2;
int gGameDialogBarterModifier = 0;
int _dialog_state_fix = 0;
int _gdialog_state = -1;
int _dialogue_state = 0;
int _dialogue_switch_mode = 0;
int _dialogue_just_started = 0;
int _gdReenterLevel = 0;
bool gGameDialogLipSyncStarted = false;
bool gGameDialogFix = true;
bool gNumberOptions = false;
Art *gGameDialogFidgetFrm = nullptr;
int gGameDialogFidgetReaction = HEAD_NEUTRAL;
int gGameDialogWindow = -1;
int gGameDialogReplyWindow = -1;
int gGameDialogOptionsWindow = -1;
bool _can_start_new_fidget = false;
int _dialogue_seconds_since_last_input = 0;
bool _talk_need_to_center = true;

static int gGameDialogOldCenterTile = -1;  // hexes, -1 none
static int gGameDialogOldDudeTile = -1;
static int gGameDialogOldMusicVolume = -1;  // -1: the music was stopped
static bool _boxesWereDisabled;             // the indicator boxes were shown when the screen opened
static bool _gdDialogTurnMouseOff;
static bool _gdDialogWentOff;
static bool gGameDialogWorldWasOn;  // the talk switched the live map off
static int _oldFont = -1;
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
static GameDialogSeamProbe *gGameDialogSeamProbe;
static GameDialogSeamProbe *gGameDialogScreenProbe;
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

static void gameDialogEndLips()
{
    if (gGameDialogLipSyncStarted) {
        debugPrint("Ending lipsynch system");
        gGameDialogLipSyncStarted = false;
        lipsFree();
    }
}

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
    gGameDialogFix = true;
    gNumberOptions = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogueFix", &gGameDialogFix);
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "NumbersInDialogue", &gNumberOptions);
    return 0;
}

int gameDialogReset()
{
    gameDialogEndLips();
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
    return 0;
}

int gameDialogExit()
{
    return gameDialogReset();
}

void gameDialogForgetObject(Object *object)
{
    if (object != nullptr && gGameDialogSpeaker == object) {
        gGameDialogSpeaker = nullptr;
    }
}

bool _gdialogActive()
{
    return _dialog_state_fix != 0 || gGameDialogSeamActive;
}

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
    _gdDialogWentOff = false;
    if (combatIsRunning() || speaker->sid == -1) {
        return;
    }
    int sid = speaker->sid;
    Script *script;
    if (scriptGetScript(sid, &script) == -1) {
        return;
    }

    if (!objectIsItem(speaker) && ((unsigned)sid >> 24) != SCRIPT_TYPE_SPATIAL) {
        int reach = _action_can_talk_to(gDude, speaker);
        if (reach == -1 || reach == -2) {
            gameDialogReportProtoMessage(reach == -1 ? 660 : 661, toMonitor);
            return;
        }
    }

    gGameDialogBarterModifier = 0;
    gGameDialogOldCenterTile = gCenterTile;
    gGameDialogOldDudeTile = gDude != nullptr ? gDude->tile : -1;
    gGameDialogWorldWasOn = isoDisable();
    gGameDialogSpeaker = speaker;
    gGameDialogSpeakerIsPartyMember = objectIsPartyMember(speaker);
    _dialog_state_fix = 1;
    _dialogue_just_started = 1;

    scriptExecProc(sid, SCRIPT_PROC_TALK);

    if (scriptGetScript(sid, &script) == -1) {
        gameMouseObjectsShow();
    } else if (script->overrides == 0 && _dialogue_state == 4) {
        // The talk procedure ended while asking for barter.
        gameDialogEndLips();
        if (_gdialog_state == 1) {
            if (_dialogue_switch_mode == 2 || _dialogue_switch_mode == 8
                || _dialogue_switch_mode == 11) {
                _gdialog_window_destroy();
            } else if (_dialogue_switch_mode == 1) {
                _gdialog_barter_destroy_win();
            }
            _gdialogExitFromScript();
        }
        _gdialog_state = 0;
        _dialogue_state = 0;
        if (gDude != nullptr && gDude->tile != gGameDialogOldDudeTile) {
            gGameDialogOldCenterTile = gDude->tile;
        }
        if (_gdDialogWentOff) {
            _tile_scroll_to(gGameDialogOldCenterTile, 2);
        }
    } else {
        _dialogue_just_started = 0;
    }

    if (gGameDialogWorldWasOn) {
        isoEnable();
        gGameDialogWorldWasOn = false;
    }
    scriptsExecMapUpdateProc();
    _dialog_state_fix = 0;
}

void _gdialogSystemEnter()
{
    gameUpdateState();
    _gdDialogTurnMouseOff = true;
    soundContinueAll();

    gameDialogTalk(gGameDialogSpeaker, 0);

    soundContinueAll();
    if (gDude != nullptr && gDude->tile != gGameDialogOldDudeTile) {
        gGameDialogOldCenterTile = gDude->tile;
    }
    if (_gdDialogWentOff) {
        _tile_scroll_to(gGameDialogOldCenterTile, 2);
    }
    gameRequestState(GAME_STATE_AFTER_DIALOG);
    gameUpdateState();
}

void gameDialogEnter(Object *speaker, int toMonitor)
{
    if (combatIsRunning()) {
        return;
    }
    gameDialogTalk(speaker, toMonitor);
}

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
    gGameDialogSpeakerIsPartyMember = objectIsPartyMember(gGameDialogSpeaker);
    _oldFont = fontGetCurrent();
    fontSetCurrent(DIALOG_FONT);

    dialogSetReplyWindow(135, 225, 379, 58, nullptr);
    dialogSetReplyColor(0.3f, 0.3f, 0.3f);
    dialogSetOptionWindow(127, 335, 393, 117, nullptr);
    dialogSetOptionColor(0.2f, 0.2f, 0.2f);
    dialogSetReplyTitle(nullptr);
    _dialogRegisterWinDrawCallbacks(_demo_copy_title, _demo_copy_options);

    gameDialogHighlightsInit();

    colorCycleDisable();
    if (_gdDialogTurnMouseOff) {
        _gmouse_disable(0);
    }
    gameMouseObjectsHide();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    textObjectsReset();
    if (gGameDialogSpeaker != nullptr && !objectIsItem(gGameDialogSpeaker)) {
        _tile_scroll_to(gGameDialogSpeaker->tile, 2);
    }
    _talk_need_to_center = true;

    _dialogue_state = 1;
    gameDialogBackgroundWindowCreate();
    _gdialog_window_create();

    tickersAdd(gameDialogTicker);
    _gdSetupFidget(headFid, reaction);
    _gdialog_state = 1;
    _gmouse_disable_scrolling();

    if (headFid == -1) {
        gGameDialogOldMusicVolume = backgroundSoundGetVolume();
        backgroundSoundSetVolume(gGameDialogOldMusicVolume / 2);
    } else {
        gGameDialogOldMusicVolume = -1;
        backgroundSoundDelete();
    }

    _gdDialogWentOff = true;
    GameMode::enterGameMode(GAME_MODE_DIALOG);
    return 0;
}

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
    for (int index = 0; index < gGameDialogReviewEntriesLength; index++) {
        gameDialogReviewEntryEmpty(&gDialogReviewEntries[index]);
    }

    tickersRemove(gameDialogTicker);
    if (!objectIsItem(gGameDialogSpeaker) && gDude != nullptr) {
        if (gDude->tile != gGameDialogOldDudeTile) {
            gGameDialogOldCenterTile = gDude->tile;
        }
        _tile_scroll_to(gGameDialogOldCenterTile, 2);
    }

    GameMode::exitGameMode(GAME_MODE_DIALOG);
    {
        ScopedGameMode panelChange(GAME_MODE_DIALOG_PANEL_CHANGE);
        if (_dialogue_state == 1) {
            _gdialog_window_destroy();
        } else if (_dialogue_state == 4) {
            _gdialog_barter_destroy_win();
        }
        gameDialogBackgroundWindowDestroy();
    }

    fontSetCurrent(_oldFont);
    gameDialogHighlightsExit();

    _gdialog_state = 0;
    _dialogue_state = 0;
    colorCycleEnable();
    if (!gameUiIsDisabled()) {
        _gmouse_enable_scrolling();
    }

    if (gGameDialogOldMusicVolume == -1) {
        backgroundSoundRestart(11);
    } else {
        backgroundSoundSetVolume(gGameDialogOldMusicVolume);
    }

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
    if (!gameUiIsDisabled()) {
        gameMouseObjectsShow();
    }
    _gdDialogWentOff = true;
    return 0;
}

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
    GameDialogOptionEntry *entry = &gDialogOptionEntries[gGameDialogOptionEntriesLength];
    entry->messageListId = messageList;
    entry->messageId = messageId;
    entry->reaction = reaction;
    entry->procedure = procedure;
    entry->btn = -1;
    entry->top = 0;
    entry->bottom = 0;
    entry->text[0] = '\0';
    return entry;
}

static int gameDialogAddMessageOption(int messageList, int messageId, int procedure, int reaction)
{
    GameDialogOptionEntry *entry = gameDialogNewOption(messageList, messageId, procedure, reaction);
    if (entry == nullptr) {
        return -1;
    }
    gGameDialogOptionEntriesLength++;
    return 0;
}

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

int gameDialogAddMessageOptionWithProcIdentifier(
    int messageList, int messageId, const char *, int reaction)
{
    gameDialogSeamSee("gameDialogAddMessageOptionWithProcIdentifier", messageId);
    return gameDialogAddMessageOption(messageList, messageId, 0, reaction);
}

int gameDialogAddTextOptionWithProcIdentifier(int, const char *text, const char *, int reaction)
{
    gameDialogSeamSee("gameDialogAddTextOptionWithProcIdentifier", reaction);
    return gameDialogAddTextOption(text, 0, reaction);
}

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
    if (gGameDialogReviewEntriesLength >= GAME_DIALOG_REVIEW_CAPACITY) {
        debugPrint("\nError: Ran out of review slots!");
        return nullptr;
    }
    GameDialogReviewEntry *entry = &gDialogReviewEntries[gGameDialogReviewEntriesLength];
    entry->replyMessageListId = messageList;
    entry->replyMessageId = messageId;
    internal_free(entry->replyText);
    entry->replyText = nullptr;
    entry->optionMessageListId = GAME_DIALOG_LIST_UNANSWERED;
    entry->optionMessageId = GAME_DIALOG_LIST_UNANSWERED;
    internal_free(entry->optionText);
    entry->optionText = nullptr;
    gGameDialogReviewEntriesLength++;
    return entry;
}

static void gameDialogSetReply(Program *program, int messageList, int messageId)
{
    gDialogReplyProgram = program;
    gDialogReplyMessageListId = messageList;
    gDialogReplyMessageId = messageId;
    gDialogReplyPageOffset = 0;
    gDialogReplyText[0] = '\0';
    gGameDialogOptionEntriesLength = 0;
}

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
    GameDialogReviewEntry *entry =
        gameDialogReviewAppend(GAME_DIALOG_LIST_TEXT, GAME_DIALOG_LIST_TEXT);
    if (entry != nullptr) {
        entry->replyText = internal_strdup(text);
    }
    gameDialogSetReply(program, GAME_DIALOG_LIST_TEXT, GAME_DIALOG_LIST_TEXT);
    snprintf(gDialogReplyText, sizeof(gDialogReplyText), "%s", text);
    return 0;
}

// -------------------------------------------------------------------------------------------
// The choice loop.

static void gameDialogPagingRestart()
{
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
    if (offset <= gGameDialogPages[gGameDialogPagesLength - 1]
        || gGameDialogPagesLength >= GAME_DIALOG_TEXT_SIZE) {
        return false;
    }
    gGameDialogPages[gGameDialogPagesLength++] = offset;
    gGameDialogPageOnView = gGameDialogPagesLength - 1;
    gameDialogRenderReply();
    return true;
}

static void gameDialogPageShow(int page)
{
    gGameDialogPageOnView = page;
    gDialogReplyPageOffset = gGameDialogPages[page];
    gameDialogRenderReply();
}

static void gameDialogPagingHandle(int key)
{
    unsigned int now = _get_bk_time();
    if (gGameDialogAutoPaging
        && (getTicksBetween(now, gGameDialogPageShownAt) > (unsigned)PAGE_AUTO_MS || key == ' ')) {
        // Shown from the newest page: the offset of the page after it is current.
        gGameDialogAutoPaging = gameDialogPageRecordNext() && gDialogReplyPageOffset != 0;
        gGameDialogPageShownAt = now;
    }

    if (key == KEY_PAGE_UP) {
        gGameDialogAutoPaging = false;
        if (gGameDialogPageOnView > 0) {
            gameDialogPageShow(gGameDialogPageOnView - 1);
        }
    } else if (key == KEY_PAGE_DOWN) {
        gGameDialogAutoPaging = false;
        if (gGameDialogPageOnView < gGameDialogPagesLength - 1) {
            gameDialogPageShow(gGameDialogPageOnView + 1);
        } else {
            gameDialogPageRecordNext();
        }
    }
}

static void gameDialogReplyButtonOnMouseEnter(int buttonId, int)
{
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
    gGameDialogReplyUpButton = -1;
    gGameDialogReplyDownButton = -1;
    if (gGameDialogOptionsWindow != -1) {
        windowDestroy(gGameDialogOptionsWindow);
        gGameDialogOptionsWindow = -1;
    }
}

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

static int gameDialogLoopWindowsCreate()
{
    int left = (screenGetWidth() - 640) / 2;
    int top = (screenGetHeight() - 480) / 2;
    gGameDialogReplyWindow = windowCreate(left + 135, top + 225, 379, 58, 256, 4);
    if (gGameDialogReplyWindow == -1) {
        return -1;
    }
    gGameDialogReplyUpButton = gameDialogReplyButtonCreate(1, KEY_PAGE_UP);
    gGameDialogReplyDownButton = gameDialogReplyButtonCreate(29, KEY_PAGE_DOWN);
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
    _gdProcessUpdate();
    gameDialogPagingRestart();

    while (true) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        convertMouseWheelToArrowKey(&key);
        if (key == 17 || key == 24 || key == 324) {
            showQuitConfirmationDialog();
        }
        if (_game_user_wants_to_quit != 0) {
            break;
        }

        if (_dialogue_switch_mode == 3) {
            gameDialogBarterRun();
        } else if (_dialogue_switch_mode == 9) {
            gameDialogPartyControlRun();
        } else if (_dialogue_switch_mode == 12) {
            gameDialogPartyCustomizationRun();
        }
        if (key == 'b' && gGameDialogSpeaker != nullptr
            && pidGetType(gGameDialogSpeaker->pid) == PROTO_TYPE_CRITTER
            && gGameDialogSpeaker->sid != -1) {
            gameDialogBarterButtonUpMouseUp();
        }

        if (_gdReplyTooBig) {
            gameDialogPagingHandle(key);
        }

        int choice = -2;  // none
        if (key >= KEY_OPTION_ENTER && key < KEY_OPTION_ENTER + GAME_DIALOG_OPTIONS_CAPACITY) {
            gameDialogOptionOnMouseEnter(key - KEY_OPTION_ENTER);
        } else if (key >= KEY_OPTION_EXIT && key < KEY_OPTION_EXIT + GAME_DIALOG_OPTIONS_CAPACITY) {
            gameDialogOptionOnMouseExit(key - KEY_OPTION_EXIT);
        } else if (key >= '1' && key <= '9') {
            if (key - '1' < gGameDialogOptionEntriesLength) {
                choice = key - '1';
            }
        } else if (key == '0' && !gGameDialogFix) {
            choice = -1;
        }

        if (choice != -2) {
            if (_gdProcessChoice(choice) == -1) {
                break;
            }
            gameDialogPagingRestart();
        }

        renderPresent();
        sharedFpsLimiter.throttle();
    }

    _gdReenterLevel--;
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
    if (gGameDialogReviewEntriesLength >= GAME_DIALOG_REVIEW_CAPACITY) {
        debugPrint("\nError: Ran out of review slots!");
        return;
    }
    if (gGameDialogReviewEntriesLength == 0) {
        return;
    }
    GameDialogReviewEntry *entry = &gDialogReviewEntries[gGameDialogReviewEntriesLength - 1];
    internal_free(entry->optionText);
    entry->optionText = nullptr;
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
    gameDialogOptionButtonsDestroy();

    // A copy: the procedure below fills the entries anew.
    static const GameDialogOptionEntry kNoOption = {};
    GameDialogOptionEntry option = index == -1 ? kNoOption : gDialogOptionEntries[index];
    gameDialogReviewRecordAnswer(&option);

    _can_start_new_fidget = false;
    gameDialogEndLips();

    bool valid = true;
    int reaction = 0;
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

    _demo_copy_title(gGameDialogReplyWindow);
    _demo_copy_options(gGameDialogOptionsWindow);
    windowRefresh(gGameDialogReplyWindow);
    windowRefresh(gGameDialogOptionsWindow);
    gameDialogOptionOnMouseEnter(index);
    if (valid) {
        _talk_to_critter_reacts(reaction);
    }

    gGameDialogOptionEntriesLength = 0;
    if (_gdReenterLevel <= 1 && option.procedure != 0 && gDialogReplyProgram != nullptr) {
        _executeProcedure(gDialogReplyProgram, option.procedure);
    }

    mouseShowCursor();
    if (gGameDialogOptionEntriesLength < 1) {
        return -1;
    }
    _gdProcessUpdate();
    return 0;
}

static void gameDialogAddContinueOption()
{
    if (gGameDialogOptionEntriesLength < 1) {
        gameDialogAddMessageOption(GAME_DIALOG_LIST_CONTINUE, -1, 0, REACTION_NEUTRAL);
    }
}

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
    const int(*table)[3] = reaction == -1 ? kBetter : kWorse;
    for (int row = 0; row < 3; row++) {
        if (table[row][0] == gGameDialogFidgetReaction) {
            if (gGameDialogFidgetFrm != nullptr && gGameDialogWindow != -1) {
                _gdPlayTransition(table[row][1]);
            }
            _gdSetupFidget(gGameDialogHeadFid, table[row][2]);
            break;
        }
    }
    return 0;
}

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

int gameDialogDisable()
{
    tickersRemove(gameDialogTicker);
    return 0;
}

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
    windowHide(gGameDialogReplyWindow);
    windowHide(gGameDialogOptionsWindow);
    _gdialog_window_destroy();
    _gdialog_window_create();
    windowShow(gGameDialogReplyWindow);
    windowShow(gGameDialogOptionsWindow);
}

// -------------------------------------------------------------------------------------------
// Seams of the screen's later parts: nothing drawn, nothing opened.

void gameDialogStartLips(const char *) { }

void gameDialogRenderSupplementaryMessage(const char *) { }

void gameDialogSetBarterModifier(int modifier)
{
    gGameDialogBarterModifier = modifier;
}

int gameDialogBarter(int)
{
    return -1;
}

void gameDialogBarterButtonUpMouseUp()
{
    gameDialogScreenSee("gameDialogBarterButtonUpMouseUp", 0);
}

void gameDialogBarterRun()
{
    gameDialogScreenSee("gameDialogBarterRun", 0);
}

void gameDialogPartyControlRun()
{
    gameDialogScreenSee("gameDialogPartyControlRun", 0);
}

void gameDialogPartyCustomizationRun()
{
    gameDialogScreenSee("gameDialogPartyCustomizationRun", 0);
}

void _gdialog_barter_destroy_win()
{
    gameDialogScreenSee("_gdialog_barter_destroy_win", 0);
}

int _gdialog_window_create()
{
    gameDialogScreenSee("_gdialog_window_create", 0);
    return 0;
}

void _gdialog_window_destroy()
{
    gameDialogScreenSee("_gdialog_window_destroy", 0);
}

int gameDialogBackgroundWindowCreate()
{
    gameDialogScreenSee("gameDialogBackgroundWindowCreate", 0);
    return 0;
}

void gameDialogBackgroundWindowDestroy()
{
    gameDialogScreenSee("gameDialogBackgroundWindowDestroy", 0);
}

int gameDialogHighlightsInit()
{
    return 0;
}

void gameDialogHighlightsExit() { }

void _demo_copy_title(int) { }

void _demo_copy_options(int) { }

// Until the text lands every reply fits one page; the probe sees the offset of the page drawn
// and may move the offset on.
void gameDialogRenderReply()
{
    int page = gDialogReplyPageOffset;
    gDialogReplyPageOffset = 0;
    gameDialogScreenSee("gameDialogRenderReply", page);
}

void _gdProcessUpdate()
{
    gameDialogScreenSee("_gdProcessUpdate", gGameDialogOptionEntriesLength);
    gameDialogRenderReply();
}

void gameDialogOptionOnMouseEnter(int index)
{
    gameDialogScreenSee("gameDialogOptionOnMouseEnter", index);
}

void gameDialogOptionOnMouseExit(int index)
{
    gameDialogScreenSee("gameDialogOptionOnMouseExit", index);
}

void gameDialogTicker()
{
    gameDialogScreenSee("gameDialogTicker", 0);
}

void _gdSetupFidget(int, int reaction)
{
    gGameDialogFidgetReaction = reaction;
    gameDialogScreenSee("_gdSetupFidget", reaction);
}

void _gdPlayTransition(int animation)
{
    gameDialogScreenSee("_gdPlayTransition", animation);
}
