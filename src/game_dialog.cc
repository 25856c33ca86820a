#include "game_dialog.h"

Object *gGameDialogSpeaker = nullptr;
int gGameDialogSid = -1;
int gGameDialogHeadFid = -1;
int gGameDialogReactionOrFidget = 0;

bool _gdialogActive()
{
    return false;
}

void gameDialogEnter(Object *, int) { }

// Nothing is shown, so scripts building a conversation see no failure.
int _gdialogInitFromScript(int, int)
{
    return 0;
}

int _gdialogExitFromScript()
{
    return 0;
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

int gameDialogAddMessageOptionWithProcIdentifier(int, int, const char *, int)
{
    return 0;
}

int gameDialogAddTextOptionWithProcIdentifier(int, const char *, const char *, int)
{
    return 0;
}

int gameDialogAddMessageOptionWithProc(int, int, int, int)
{
    return 0;
}

int gameDialogAddTextOptionWithProc(int, const char *, int, int)
{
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
