#include "interpreter_lib.h"

// Filled in when the script library lands.

int intLibInit()
{
    return 0;
}

void intLibExit() { }

void intLibUpdate() { }

void intLibRemoveProgramReferences(Program *program)
{
    (void)program;
}
