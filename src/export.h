#pragma once
// Variables and procedures that programs export to each other by name.

struct Program;
struct ProgramValue;

static constexpr int EXPORT_TABLE_SIZE = 1013;  // slots of each table; prime, probed by 7
static constexpr int EXPORT_NAME_LENGTH = 31;   // longer names are stored cut

// Registers the procedure clean-up with the script library; once after the core opcodes.
void _initExport();
void externalVariablesClear();  // frees the owners' names and string values at shutdown

// 0 on success, 1 on failure (a name owned by another program, a full table, an empty name).
int externalVariableCreate(Program *program, const char *name);
// A string value is copied; reading it back interns the text into the reading program.
int externalVariableSetValue(Program *program, const char *name, ProgramValue &value);
int externalVariableGetValue(Program *program, const char *name, ProgramValue &value);
int externalProcedureCreate(Program *program, const char *name, int address, int argumentCount);
// The exporting program, or null.
Program *externalProcedureGetProgram(const char *name, int *addressPtr, int *argumentCountPtr);

void _removeProgramReferences(Program *program);  // forgets every procedure the program exported
void _exportClearAllVariables();
