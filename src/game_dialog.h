#pragma once
// The conversation screen: entering and leaving a conversation, the node a talk procedure builds
// (one reply and up to 30 options), the review list of the exchange, the modal loop that waits
// for the player's choice, the head reactions and the panel switches. Until the windows, the
// heads and the panels land, nothing is drawn and choices come by key.

struct Art;
struct Object;
struct Program;

static constexpr int GAME_DIALOG_OPTIONS_CAPACITY = 30;
static constexpr int GAME_DIALOG_REVIEW_CAPACITY = 80;
static constexpr int GAME_DIALOG_TEXT_SIZE = 900;

// Message list ids of options and replies besides a script's own lists (0 or more).
static constexpr int GAME_DIALOG_LIST_CONTINUE = -1;  // the automatic option
static constexpr int GAME_DIALOG_LIST_PROTO = -2;     // message 650 of the prototype list
static constexpr int GAME_DIALOG_LIST_UNANSWERED = -3;
static constexpr int GAME_DIALOG_LIST_TEXT = -4;  // the text is given directly

struct GameDialogOptionEntry {
    int messageListId;
    int messageId;
    int reaction;                      // 49 good, 50 neutral, 51 bad
    int procedure;                     // of gDialogReplyProgram; 0 runs nothing
    int btn;                           // -1 while not shown
    int top;                           // rows in the options window, set when drawn
    char text[GAME_DIALOG_TEXT_SIZE];  // with its number or bullet; message options when drawn
    int bottom;
};

struct GameDialogReviewEntry {
    int replyMessageListId;
    int replyMessageId;
    char *replyText;          // owned; text replies only
    int optionMessageListId;  // GAME_DIALOG_LIST_UNANSWERED until answered
    int optionMessageId;
    char *optionText;  // owned; text options only
};

extern GameDialogOptionEntry gDialogOptionEntries[GAME_DIALOG_OPTIONS_CAPACITY];
extern int gGameDialogOptionEntriesLength;
extern GameDialogReviewEntry gDialogReviewEntries[GAME_DIALOG_REVIEW_CAPACITY];
extern int gGameDialogReviewEntriesLength;

extern Program *gDialogReplyProgram;
extern int gDialogReplyMessageListId;  // -1: no reply pending
extern int gDialogReplyMessageId;
extern char gDialogReplyText[GAME_DIALOG_TEXT_SIZE];
// The first character of the page on view; 0 at the start or once the last page was drawn.
extern int gDialogReplyPageOffset;

extern Object *gGameDialogSpeaker;
extern int gGameDialogSid;      // the talking script, -1 none
extern int gGameDialogHeadFid;  // -1 none; art type 8 while a head is shown
extern int gGameDialogReactionOrFidget;
extern bool gGameDialogSpeakerIsPartyMember;
extern int gGameDialogBackground;  // 2 at start
extern int gGameDialogBarterModifier;
extern int _dialog_state_fix;  // 1 while a talk procedure runs
extern int _gdialog_state;     // 1 while the screen is open; -1 at start
extern int _dialogue_state;    // panel on view: 0 none, 1 talk, 4 barter, 10/13 party panels
extern int
    _dialogue_switch_mode;  // 0, or the panel switch pending (2, 8, 11) or running (3, 9, 12)
extern int _dialogue_just_started;
extern int _gdReenterLevel;  // nested choice loops
extern bool gGameDialogLipSyncStarted;
extern bool gGameDialogFix;  // "DialogueFix": '0' chooses nothing
extern bool gNumberOptions;  // "NumbersInDialogue"

int gameDialogInit();   // 0
int gameDialogReset();  // 0; empties the node and the review list
int gameDialogExit();   // 0
// The speaker is let go when its object is freed.
void gameDialogForgetObject(Object *object);

bool _gdialogActive();
void _gdialogSystemEnter();                             // the conversation the game state asks for
void gameDialogEnter(Object *speaker, int toMonitor);   // a script's request; its talk procedure
int _gdialogInitFromScript(int headFid, int reaction);  // -1 when the panel is already up
int _gdialogExitFromScript();  // -1 while a panel switch is pending (modes 2, 8, 11)
int _gdialogStart();           // 0
int _gdialogGo();              // 0, or -1 when its windows cannot be made
int _gdialogSayMessage();      // 0

int gameDialogSetMessageReply(Program *program, int messageList, int messageId);
int gameDialogSetTextReply(Program *program, int messageList, const char *text);
// 0, or -1 with 30 options. Message list and number -2 with reaction 50 give the closing option.
int gameDialogAddMessageOptionWithProcIdentifier(
    int messageList, int messageId, const char *procedureName, int reaction);
int gameDialogAddTextOptionWithProcIdentifier(
    int messageList, const char *text, const char *procedureName, int reaction);
int gameDialogAddMessageOptionWithProc(int messageList, int messageId, int procedure, int reaction);
int gameDialogAddTextOptionWithProc(int messageList, const char *text, int procedure, int reaction);

int gameDialogSetBackground(int background);  // -1 keeps it; the argument
int gameDialogEnable();                       // the dialogue ticker back on; 0
int gameDialogDisable();                      // 0
void _gdialogUpdatePartyStatus();
int _talk_to_critter_reacts(int reaction);  // -1 better, 0 none, 1 worse; 0

// Later parts of the screen; until they land they draw nothing and open nothing.
void gameDialogStartLips(const char *speechName);  // null: the bleep
void gameDialogRenderSupplementaryMessage(const char *text);
void gameDialogSetBarterModifier(int modifier);
int gameDialogBarter(int modifier);  // -1 on failure
void gameDialogBarterButtonUpMouseUp();
void gameDialogBarterRun();              // the barter screen inside the conversation
void gameDialogPartyControlRun();        // the party-member control panel
void gameDialogPartyCustomizationRun();  // the customisation panel
void _gdialog_barter_destroy_win();
int _gdialog_window_create();  // the lower panel; 0 or -1
void _gdialog_window_destroy();
int gameDialogBackgroundWindowCreate();  // 0 or -1
void gameDialogBackgroundWindowDestroy();
int gameDialogHighlightsInit();  // the highlight art and blend tables; 0 or -1
void gameDialogHighlightsExit();
void _demo_copy_title(int replyWindow);
void _demo_copy_options(int optionsWindow);
void gameDialogRenderReply();  // the page at gDialogReplyPageOffset; moves it to the next page
void _gdProcessUpdate();       // the whole node
void gameDialogOptionOnMouseEnter(int index);  // -1 does nothing
void gameDialogOptionOnMouseExit(int index);
void gameDialogTicker();
void _gdSetupFidget(int headFid, int reaction);
void _gdPlayTransition(int animation);
extern Art *gGameDialogFidgetFrm;      // null while no fidget is loaded
extern int gGameDialogFidgetReaction;  // 1 good, 4 neutral, 7 bad
extern int gGameDialogWindow;          // the lower panel, -1 none
extern int gGameDialogReplyWindow;     // -1 none
extern int gGameDialogOptionsWindow;   // -1 none
extern bool _can_start_new_fidget;
extern int _dialogue_seconds_since_last_input;
extern bool _talk_need_to_center;

// For tests: sees the calls that open, close and fill a conversation (the name and its first
// number: the reaction, the message number, or the text option's reaction), and apart from
// those the calls into the later parts of the screen (the name and its argument, 0 without
// one). An exit result of -1 makes _gdialogExitFromScript refuse; an active flag makes
// _gdialogActive answer true. Null unhooks.
typedef void(GameDialogSeamProbe)(const char *call, int value);
void gameDialogSetSeamProbe(GameDialogSeamProbe *probe);
void gameDialogSetScreenProbe(GameDialogSeamProbe *probe);
void gameDialogSetSeamExitResult(int result);
void gameDialogSetSeamActive(bool active);
