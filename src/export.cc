#include "export.h"

// Filled in when the export tables land.

void _initExport() { }

void externalVariablesClear() { }

int externalVariableCreate(Program *program, const char *name)
{
    (void)program;
    (void)name;
    return 1;
}

int externalVariableSetValue(Program *program, const char *name, ProgramValue &value)
{
    (void)program;
    (void)name;
    (void)value;
    return 1;
}

int externalVariableGetValue(Program *program, const char *name, ProgramValue &value)
{
    (void)program;
    (void)name;
    (void)value;
    return 1;
}

int externalProcedureCreate(Program *program, const char *name, int address, int argumentCount)
{
    (void)program;
    (void)name;
    (void)address;
    (void)argumentCount;
    return 1;
}

Program *externalProcedureGetProgram(const char *name, int *addressPtr, int *argumentCountPtr)
{
    (void)name;
    (void)addressPtr;
    (void)argumentCountPtr;
    return nullptr;
}
