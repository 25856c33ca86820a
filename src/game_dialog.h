#pragma once
// The conversation screen: talking heads, replies and options that scripts build. Until it
// lands no conversation opens: the operations return at once and the queries answer none.

struct Object;
struct Program;

extern Object *gGameDialogSpeaker;
extern int gGameDialogSid;      // the talking script, -1 none
extern int gGameDialogHeadFid;  // -1 none; art type 8 while a head is shown
extern int gGameDialogReactionOrFidget;

bool _gdialogActive();
void gameDialogEnter(Object *speaker, int toMonitor);   // runs the speaker's "talk_p_proc"
int _gdialogInitFromScript(int headFid, int reaction);  // -1 when a conversation is open
int _gdialogExitFromScript();                           // -1 when it cannot close now
int _gdialogStart();                                    // 0 on success
int _gdialogGo();
int _gdialogSayMessage();

int gameDialogSetMessageReply(Program *program, int messageList, int messageId);
int gameDialogSetTextReply(Program *program, int messageList, const char *text);
// Message list and number -2 with a null procedure and reaction 50 give the closing option.
int gameDialogAddMessageOptionWithProcIdentifier(
    int messageList, int messageId, const char *procedureName, int reaction);
int gameDialogAddTextOptionWithProcIdentifier(
    int messageList, const char *text, const char *procedureName, int reaction);
int gameDialogAddMessageOptionWithProc(int messageList, int messageId, int procedure, int reaction);
int gameDialogAddTextOptionWithProc(int messageList, const char *text, int procedure, int reaction);

void gameDialogStartLips(const char *speechName);  // null: the bleep
void gameDialogRenderSupplementaryMessage(const char *text);
int gameDialogSetBackground(int background);  // -1 keeps it
int gameDialogEnable();
int gameDialogDisable();
void gameDialogSetBarterModifier(int modifier);
int gameDialogBarter(int modifier);  // -1 on failure
void _gdialogUpdatePartyStatus();
int _talk_to_critter_reacts(int reaction);

// For tests, until the screen lands: sees the calls that open, close and fill a conversation
// (the name and its first number: the reaction, the message number, or the text option's
// reaction); what _gdialogExitFromScript answers (0 at start) and whether _gdialogActive says a
// conversation is open (false at start). Null unhooks.
typedef void(GameDialogSeamProbe)(const char *call, int value);
void gameDialogSetSeamProbe(GameDialogSeamProbe *probe);
void gameDialogSetSeamExitResult(int result);
void gameDialogSetSeamActive(bool active);
