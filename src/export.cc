/*
 * Shares variables and procedures between programs by name, through two fixed hash tables with
 * open addressing. Names are hashed without regard to case, and a collision moves on by a constant
 * step until the name, a free slot or the home slot turns up. Variables belong to a program path
 * and hold their own copy of a string, so they outlast the program that exported them. Procedures
 * belong to a live Program pointer and go when that program is deleted, which needs _initExport to
 * have run first. The creating and setting calls return 0 on success and 1 on refusal.
 */
#include "export.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "compat.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "memory.h"

struct ExternalVariable {
    char name[EXPORT_NAME_LENGTH + 1];  // empty: a free slot
    char *owner;                        // path of the exporting program, owned
    ProgramValue value;                 // a string is kept in stringValue, tagged dynamic
    char *stringValue;                  // owned
};

// The program is borrowed, not owned. A free slot has both a null program and an empty name:
// searching tests the first and inserting tests the second, so the two must change together.
struct ExternalProcedure {
    char name[EXPORT_NAME_LENGTH + 1];
    Program *program;  // null: a free slot
    int argumentCount;
    int address;
};

// Static storage starts zeroed, so every name is empty and every slot is free before the first
// export.
static ExternalVariable gExternalVariables[EXPORT_TABLE_SIZE];
static ExternalProcedure gExternalProcedures[EXPORT_TABLE_SIZE];

// The step must share no factor with the table size, or a walk would come back to its home slot
// without having seen the whole table.
static constexpr int EXPORT_PROBE_STEP = 7;

// Lowering the case here matches the caseless comparison in the searches. "AB" and "ab" both give
// 97, then 9 * 97 + 98 = 971, before the remainder picks the slot.
static unsigned int exportHashName(const char *name)
{
    uint32_t hash = 0;
    // Read as unsigned because tolower is undefined for negative values other than EOF, which a
    // signed char above 127 would give.
    for (const unsigned char *at = (const unsigned char *)name; *at != '\0'; at++) {
        hash = (hash >> 29) + 9 * hash + (uint32_t)tolower(*at);
    }
    return hash % EXPORT_TABLE_SIZE;
}

static int exportNextSlot(int slot)
{
    slot += EXPORT_PROBE_STEP;
    // One subtraction is enough, as the slot was already in range. In a table of 100, slot 96
    // would go to 103 and wrap to 3.
    if (slot >= EXPORT_TABLE_SIZE) {
        slot -= EXPORT_TABLE_SIZE;
    }
    return slot;
}

// An empty name has to be refused before any search, since it would compare equal to a free
// variable slot.
static bool exportNameUsable(const char *name)
{
    return name != nullptr && name[0] != '\0';
}

static void exportStoreName(char *dest, const char *name)
{
    strncpy(dest, name, EXPORT_NAME_LENGTH);
    // strncpy writes no terminator when the name fills the whole length.
    dest[EXPORT_NAME_LENGTH] = '\0';
}

// Goes by the tag alone, so stringValue may still be null after externalVariablesClear.
static bool externalVariableIsString(const ExternalVariable &variable)
{
    return variable.value.opcode == VALUE_TYPE_DYNAMIC_STRING;
}

// The walk ends at the first empty slot after home: variables are only ever cleared wholesale,
// so there are no gaps to step over.
static ExternalVariable *externalVariableFind(const char *name)
{
    const int home = (int)exportHashName(name);
    int slot = home;
    if (compat_stricmp(gExternalVariables[slot].name, name) == 0) {
        return &(gExternalVariables[slot]);
    }

    while (gExternalVariables[slot].name[0] != '\0') {
        slot = exportNextSlot(slot);
        // Back at home with no empty slot met: the table is full and the name is not in it.
        if (slot == home) {
            return nullptr;
        }
        if (compat_stricmp(gExternalVariables[slot].name, name) == 0) {
            return &(gExternalVariables[slot]);
        }
    }
    return nullptr;
}

// Removed procedures leave free slots, so the walk steps over them to the end of the cycle.
static ExternalProcedure *externalProcedureFind(const char *name)
{
    const int home = (int)exportHashName(name);
    int slot = home;
    do {
        ExternalProcedure *procedure = &(gExternalProcedures[slot]);
        if (procedure->program != nullptr && compat_stricmp(procedure->name, name) == 0) {
            return procedure;
        }
        slot = exportNextSlot(slot);
    } while (slot != home);
    return nullptr;
}

void _initExport()
{
    intLibRegisterProgramDeleteCallback(_removeProgramReferences);
}

void externalVariablesClear()
{
    // The slots keep their names, as the interpreter closes; the pointers are forgotten so that a
    // later clear or export cannot free them twice.
    for (ExternalVariable &variable : gExternalVariables) {
        if (variable.name[0] != '\0') {
            internal_free(variable.owner);
            variable.owner = nullptr;
        }
        if (externalVariableIsString(variable)) {
            internal_free(variable.stringValue);
            variable.stringValue = nullptr;
        }
    }
}

int externalVariableCreate(Program *program, const char *name)
{
    if (program == nullptr || !exportNameUsable(name)) {
        return 1;
    }

    const char *programName = program->name != nullptr ? program->name : "";
    ExternalVariable *variable = externalVariableFind(name);
    if (variable != nullptr) {
        // Ownership is by path, so a reloaded program may export its variable again. A slot whose
        // owner was forgotten by externalVariablesClear refuses everyone until
        // _exportClearAllVariables empties it.
        if (variable->owner == nullptr || compat_stricmp(variable->owner, programName) != 0) {
            return 1;
        }
        if (externalVariableIsString(*variable)) {
            internal_free(variable->stringValue);
            variable->stringValue = nullptr;
        }
        // Exporting again resets the variable to 0 and drops its old value.
        variable->value = ProgramValue(0);
        return 0;
    }

    const int home = (int)exportHashName(name);
    int slot = home;
    while (gExternalVariables[slot].name[0] != '\0') {
        slot = exportNextSlot(slot);
        if (slot == home) {
            return 1;
        }
    }

    // Copied before the slot is touched, so running out of memory leaves the slot free.
    char *owner = internal_strdup(programName);
    if (owner == nullptr) {
        return 1;
    }

    variable = &(gExternalVariables[slot]);
    exportStoreName(variable->name, name);
    variable->owner = owner;
    variable->value = ProgramValue(0);
    variable->stringValue = nullptr;
    return 0;
}

// Ownership is not checked: any program may set an exported variable. The program passed in serves
// to look up the text of a string value.
int externalVariableSetValue(Program *program, const char *name, ProgramValue &value)
{
    if (!exportNameUsable(name)) {
        return 1;
    }

    ExternalVariable *variable = externalVariableFind(name);
    if (variable == nullptr) {
        return 1;
    }

    if (externalVariableIsString(*variable)) {
        internal_free(variable->stringValue);
        variable->stringValue = nullptr;
    }

    // Masking the dynamic bit lets static and dynamic strings through alike. Both are copied,
    // because the integer in the value means something only to the program that supplied it.
    if ((value.opcode & ~VALUE_TYPE_DYNAMIC_BIT) == VALUE_TYPE_STRING) {
        const char *text = programGetString(program, value.opcode, value.integerValue);
        variable->stringValue = internal_strdup(text != nullptr ? text : "");
        variable->value = ProgramValue(0);
        // Without the copy the variable is an int 0 rather than a string with no text.
        if (variable->stringValue != nullptr) {
            variable->value.opcode = VALUE_TYPE_DYNAMIC_STRING;
        }
    } else {
        variable->value = value;
    }
    return 0;
}

int externalVariableGetValue(Program *program, const char *name, ProgramValue &value)
{
    if (!exportNameUsable(name)) {
        return 1;
    }

    ExternalVariable *variable = externalVariableFind(name);
    if (variable == nullptr) {
        return 1;
    }

    if (externalVariableIsString(*variable)) {
        value = ProgramValue(0);
        value.opcode = VALUE_TYPE_DYNAMIC_STRING;
        // The text is pushed into the reading program, so the value it receives refers to its own
        // strings and not to the table's copy.
        value.integerValue = programPushString(
            program, variable->stringValue != nullptr ? variable->stringValue : "");
    } else {
        value = variable->value;
    }
    return 0;
}

int externalProcedureCreate(Program *program, const char *name, int address, int argumentCount)
{
    if (program == nullptr || !exportNameUsable(name)) {
        return 1;
    }

    ExternalProcedure *procedure = externalProcedureFind(name);
    if (procedure != nullptr) {
        // Compared by pointer, unlike variables: a second Program loaded from the same path cannot
        // take over the name while the first still holds it.
        if (procedure->program != program) {
            return 1;
        }
        procedure->address = address;
        procedure->argumentCount = argumentCount;
        return 0;
    }

    const int home = (int)exportHashName(name);
    int slot = home;
    // Takes the first free slot, which may be a gap left by a removal. The full search above has
    // already ruled out the same name further along the walk.
    while (gExternalProcedures[slot].name[0] != '\0') {
        slot = exportNextSlot(slot);
        if (slot == home) {
            return 1;
        }
    }

    procedure = &(gExternalProcedures[slot]);
    exportStoreName(procedure->name, name);
    procedure->argumentCount = argumentCount;
    procedure->address = address;
    procedure->program = program;
    return 0;
}

// Both outputs are written only when the procedure is found; on null they keep what the caller had
// in them.
Program *externalProcedureGetProgram(const char *name, int *addressPtr, int *argumentCountPtr)
{
    if (!exportNameUsable(name)) {
        return nullptr;
    }

    ExternalProcedure *procedure = externalProcedureFind(name);
    if (procedure == nullptr) {
        return nullptr;
    }

    *addressPtr = procedure->address;
    *argumentCountPtr = procedure->argumentCount;
    return procedure->program;
}

// Runs as the interpreter's delete callback, so no slot keeps a pointer to a program that is gone.
// Exported variables are left alone.
void _removeProgramReferences(Program *program)
{
    if (program == nullptr) {
        return;
    }

    for (ExternalProcedure &procedure : gExternalProcedures) {
        if (procedure.program == program) {
            procedure.name[0] = '\0';
            procedure.program = nullptr;
        }
    }
}

// Empties every slot in one pass. Freeing single variables instead would leave gaps, and
// externalVariableFind would stop at them and miss names stored beyond.
void _exportClearAllVariables()
{
    for (ExternalVariable &variable : gExternalVariables) {
        if (variable.name[0] == '\0') {
            continue;
        }
        if (externalVariableIsString(variable)) {
            internal_free(variable.stringValue);
            variable.stringValue = nullptr;
        }
        internal_free(variable.owner);
        variable.owner = nullptr;
        variable.name[0] = '\0';
        // Takes off the string tag, so a free slot no longer counts as holding text.
        variable.value.opcode = 0;
    }
}
