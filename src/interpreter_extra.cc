#include "interpreter_extra.h"

// Filled in when the game opcode library lands.

int _initIntExtra()
{
    return 0;
}

void _intExtraClose_() { }

void intExtraRemoveProgramReferences(Program *program)
{
    (void)program;
}
