#include "game_dialog.h"

Object *gGameDialogSpeaker = nullptr;
int gGameDialogSid = -1;
int gGameDialogHeadFid = -1;
int gGameDialogReactionOrFidget = 0;
static GameDialogSeamProbe *gGameDialogSeamProbe;
static int gGameDialogSeamExitResult;
static bool gGameDialogSeamActive;

static void gameDialogSeamSee(const char *call, int value)
{
    if (gGameDialogSeamProbe != nullptr) {
        gGameDialogSeamProbe(call, value);
    }
}

void gameDialogSetSeamProbe(GameDialogSeamProbe *probe)
{
    gGameDialogSeamProbe = probe;
}

void gameDialogSetSeamExitResult(int result)
{
    gGameDialogSeamExitResult = result;
}

void gameDialogSetSeamActive(bool active)
{
    gGameDialogSeamActive = active;
}

bool _gdialogActive()
{
    return gGameDialogSeamActive;
}

void gameDialogEnter(Object *, int) { }

// Nothing is shown, so scripts building a conversation see no failure.
int _gdialogInitFromScript(int, int reaction)
{
    gameDialogSeamSee("_gdialogInitFromScript", reaction);
    return 0;
}

int _gdialogExitFromScript()
{
    gameDialogSeamSee("_gdialogExitFromScript", gGameDialogSeamExitResult);
    return gGameDialogSeamExitResult;
}

int _gdialogStart()
{
    return 0;
}

int _gdialogGo()
{
    return 0;
}

int _gdialogSayMessage()
{
    gameDialogSeamSee("_gdialogSayMessage", 0);
    return 0;
}

int gameDialogSetMessageReply(Program *, int, int)
{
    return 0;
}

int gameDialogSetTextReply(Program *, int, const char *)
{
    return 0;
}

int gameDialogAddMessageOptionWithProcIdentifier(int, int messageId, const char *, int)
{
    gameDialogSeamSee("gameDialogAddMessageOptionWithProcIdentifier", messageId);
    return 0;
}

int gameDialogAddTextOptionWithProcIdentifier(int, const char *, const char *, int reaction)
{
    gameDialogSeamSee("gameDialogAddTextOptionWithProcIdentifier", reaction);
    return 0;
}

int gameDialogAddMessageOptionWithProc(int, int messageId, int, int)
{
    gameDialogSeamSee("gameDialogAddMessageOptionWithProc", messageId);
    return 0;
}

int gameDialogAddTextOptionWithProc(int, const char *, int, int reaction)
{
    gameDialogSeamSee("gameDialogAddTextOptionWithProc", reaction);
    return 0;
}

void gameDialogStartLips(const char *) { }

void gameDialogRenderSupplementaryMessage(const char *) { }

int gameDialogSetBackground(int)
{
    return 0;
}

int gameDialogEnable()
{
    return 0;
}

int gameDialogDisable()
{
    return 0;
}

void gameDialogSetBarterModifier(int) { }

int gameDialogBarter(int)
{
    return -1;
}

void _gdialogUpdatePartyStatus() { }

int _talk_to_critter_reacts(int)
{
    return 0;
}
