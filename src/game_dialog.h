#pragma once
// The conversation screen: entering and leaving a conversation, the node a talk procedure builds
// (one reply and up to 30 options), the review list of the exchange, the modal loop that waits
// for the player's choice, the head reactions and the panel switches; the screen's windows,
// the wrapped and paged text and the review window; the talking head and the party member's
// panels, and the round trip into barter.

struct Art;
struct Rect;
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

// Lip-synced speech for a reply while a head is shown; null plays the bleep.
void gameDialogStartLips(const char *speechName);

// The barter screen's round trip: the barter panel with its 'm' and 't' buttons, the two
// offer tables and the speaker's proxy, which every stack left on them leaves for its owner.
void gameDialogSetBarterModifier(int modifier);
int gameDialogBarter(int modifier);  // -1 when no talk procedure runs
void gameDialogBarterButtonUpMouseUp();
void gameDialogBarterRun();  // the barter screen inside the conversation (switch mode 3)
// Switch mode 2: the barter panel. -1 when it cannot be made: nothing is kept and the
// conversation panel comes back (switch mode 1).
int _gdialog_barter_create_win();
void _gdialog_barter_destroy_win();  // nothing when no barter panel is up
void _barter_end_to_talk_to();       // the barter screen's talk button
// The offer tables and the proxy while the barter panel is up; null otherwise.
extern Object *_peon_table_obj;
extern Object *_barterer_table_obj;
extern Object *_barterer_temp_obj;

// The party member's panels: the control panel (switch modes 8 and 9) and the customisation
// panel (11 and 12), in place of the conversation panel.
void gameDialogPartyControlRun();        // the control panel's loop
void gameDialogPartyCustomizationRun();  // the customisation panel's loop
void gameDialogCombatControlButtonOnMouseUp();
void partyMemberControlWindowUpdate();
void partyMemberCustomizationWindowUpdate();
void partyMemberControlWindowFree();
void partyMemberCustomizationWindowFree();
// The choices of a customisation row in the selection window's buffer; selected -1 is none.
void _gdCustomSelectRedraw(unsigned char *buffer, int width, int row, int selected);
// A click on choice (its line) of the selection window of a row: another choice that exists and
// that the member supports becomes *selected; a second click on the selection within 250 ms
// applies it through the row's setter (true). Every click notes its time in *lastClick.
bool gameDialogCustomSelectClick(
    int row, int choice, int *selected, unsigned int now, unsigned int *lastClick);
int gameDialogCustomCurrent(int row);  // the row's current choice while the panel is open
int gameDialogHighlightsInit();        // the highlight art and blend tables; 0 or -1
void gameDialogHighlightsExit();

// The screen. Its windows lie in the 640 x 480 area centred on the screen.
int _gdialog_window_create();  // the lower panel slides in; 0, or -1 (also when it is up)
void _gdialog_window_destroy();
int gameDialogBackgroundWindowCreate();  // 0 or -1; saves the head display's border pieces
void gameDialogBackgroundWindowDestroy();
void gameDialogDrawBorderPieces();               // the saved border back over a new head picture
extern unsigned char *gGameDialogDisplayBuffer;  // the head display, pitch 640; null none
void _demo_copy_title(int replyWindow);          // what lies behind the reply window
void _demo_copy_options(int optionsWindow);
// Wraps text into rect from *pageOffset (null: from its start), lines advance rows apart: the
// first line of the whole text 10 pixels in from the buffer's left edge, later lines at it.
// Leaves *pageOffset at the first line that did not fit, or 0 once the text is done. The row
// below the last line drawn.
int gameDialogDrawText(unsigned char *buffer, Rect *rect, char *text, int *pageOffset, int advance,
    int pitch, int color);
void gameDialogRenderReply();  // the page at gDialogReplyPageOffset; moves it to the next page
void _gdProcessUpdate();       // the whole node: reply, options with their buttons, caps
void gameDialogOptionOnMouseEnter(int index);  // -1 does nothing
void gameDialogOptionOnMouseExit(int index);
void gameDialogRenderSupplementaryMessage(const char *text);  // its first page only
void gameDialogRenderCaps();
void gameDialogReviewButtonOnMouseUp();  // the modal review window
void gameDialogTicker();
// The talking head. head is a head's frame identifier or its number; -1 shows the map.
void _gdSetupFidget(int head, int reaction);
void _gdPlayTransition(int animation);  // modal: the fidget plays out, then the sheet
// One head frame into the head display, or the map around a speaker without a head (null).
void gameDialogRenderTalkingHead(Art *art, int frame);
// Lights a piece of the screen through a blend table: highlight pixel p over b gives
// table[((256 - p) >> 4) * 256 + b], and table[b] where p is 0.
void gameDialogBlendHighlight(unsigned char *dest, int destPitch, const unsigned char *highlight,
    int width, int height, int highlightPitch, const unsigned char *table);
extern Art *gGameDialogFidgetFrm;      // null while no fidget is loaded
extern int gGameDialogFidgetReaction;  // 1 good, 4 neutral, 7 bad; -1 without a head
extern int gGameDialogFidgetFid;       // -1 without a fidget
extern int gGameDialogFidgetFrmCurrentFrame;
extern int gGameDialogFidgetUpdateDelay;  // ms a frame
extern int _tocksWaiting;                 // ms before the next fidget starts
extern int _phone_anim;                   // the lip sheet's animation, 9 to 11
extern int gGameDialogWindow;             // the lower panel, -1 none
extern int gGameDialogReplyWindow;        // -1 none
extern int gGameDialogOptionsWindow;      // -1 none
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
