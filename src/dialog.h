#pragma once
// Say-dialogues that scripts build: a stack of up to four open dialogues with named replies and
// their options, the look of the reply and option windows, and the display that lets the player
// pick an option with the mouse or the number keys.

struct Program;

static constexpr int DIALOG_STACK_SIZE = 4;

enum DialogOptionKind {
    DIALOG_OPTION_PROCEDURE = 1,
    DIALOG_OPTION_TEXT = 2,
};

typedef void(DialogWinDrawCallback)(int win);

struct DialogOption {
    char *text;

    union {
        char *string;   // the reply that a text option goes to
        int procedure;  // the procedure that a procedure option runs
    };

    int kind;
    int value;
    unsigned short font;
    unsigned short flags;
};

struct DialogReply {
    char *text;
    char *second;
    char *name;
    DialogOption *options;
    int optionCount;
};

struct Dialog {
    Program *program;
    DialogReply *replies;
    int replyCount;
    int currentReply;
    int exitReply;
};

extern int gDialogReplyColorR;
extern int gDialogReplyColorG;
extern int gDialogReplyColorB;
extern int gDialogOptionColorR;
extern int gDialogOptionColorG;
extern int gDialogOptionColorB;
extern int _replyRGBset;
extern int _optionRGBset;
extern int gDialogBorderX;
extern int gDialogBorderY;
extern int gDialogOptionSpacing;
extern unsigned short gDialogOptionFlags;
extern int _TimeOut;

int _dialogStart(Program *program);  // 1 with four open
// Open dialogues of a freed program run none of its procedures.
void dialogRemoveProgramReferences(Program *program);
int _dialogRestart();
int _dialogGotoReply(const char *name);  // null: the first reply
int dialogSetReplyTitle(const char *title);
int _dialogReply(const char *name, const char *text);
int _dialogOption(const char *text, const char *second);
int _dialogOptionProc(const char *text, int procedure);
int _dialogMessage(const char *text, const char *second, int timeout);
// Shows the top dialogue from its reply at startingPosition. -2 when it stays open for the
// player (the caller waits until it closes), -1 with none open.
int _dialogEnd(int startingPosition);
int _dialogGetExitPoint();
int _dialogQuit();
// The background name is kept as given (not copied).
int dialogSetOptionWindow(int x, int y, int width, int height, char *background);
int dialogSetReplyWindow(int x, int y, int width, int height, char *background);
int dialogSetBorder(int x, int y);
int dialogSetOptionSpacing(int spacing);
int dialogSetOptionColor(float r, float g, float b);
int dialogSetReplyColor(float r, float g, float b);
int _dialogSetOptionFlags(int flags);  // 1
// The four image names become the dialogue's own (freed by the next call or _dialogClose).
int _dialogSetScrollUp(
    int id, int value, char *image1, char *image2, char *image3, char *image4, int flag);
int _dialogSetScrollDown(
    int id, int value, char *image1, char *image2, char *image3, char *image4, int flag);
void _dialogClose();
int _dialogGetDialogDepth();  // -1 with none open
void _dialogRegisterWinDrawCallbacks(DialogWinDrawCallback *reply, DialogWinDrawCallback *options);
int _dialogToggleMediaFlag(int bits);
int _dialogGetMediaFlag();

const Dialog *dialogGetTop();  // null with none open
// The player's keys while a dialogue is shown: 1 to 9 choose an option, Escape closes it.
// True when the key was taken.
bool dialogHandleInput(int key);
