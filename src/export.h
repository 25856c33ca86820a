#pragma once
// Variables and procedures that programs export to each other by name.

struct Program;
struct ProgramValue;

void _initExport();
void externalVariablesClear();  // frees the owners' names and string values at shutdown

// 0 on success, 1 on failure.
int externalVariableCreate(Program *program, const char *name);
int externalVariableSetValue(Program *program, const char *name, ProgramValue &value);
int externalVariableGetValue(Program *program, const char *name, ProgramValue &value);
int externalProcedureCreate(Program *program, const char *name, int address, int argumentCount);
// The exporting program, or null.
Program *externalProcedureGetProgram(const char *name, int *addressPtr, int *argumentCountPtr);
