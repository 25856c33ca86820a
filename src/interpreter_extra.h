#pragma once
// The game's opcode library: handlers that bind scripts to the world, their table and their
// registration, and the error lines they share.
#include "interpreter.h"

struct Object;
struct Program;

// Program flag bits as this library uses them: busy while a handler runs code that may run other
// scripts; stop once a handler destroyed, killed or damaged the program's own self object.
static constexpr int PROGRAM_IS_WAITING = PROGRAM_FLAG_CALL_WAITING;     // 0x20
static constexpr int PROGRAM_STOP_ON_SELF = PROGRAM_FLAG_SPAWN_WAITING;  // 0x100

static constexpr int GAME_OPCODE_FIRST = 0x80A1;
static constexpr int GAME_OPCODE_LAST = 0x8155;
static constexpr int GAME_OPCODE_COUNT = GAME_OPCODE_LAST - GAME_OPCODE_FIRST + 1;  // 181

// One entry of the library's table. Argument kinds in script order (the handler pops them last
// first): 'i' integer, 'o' object or the integer 0, 's' string, 'v' any value. The result kind is
// 0 for none, else one of the same letters ('v' where the type depends on the path).
struct GameOpcode {
    int opcode;
    const char *name;        // the handler's name
    OpcodeHandler *handler;  // null while the handler is not built yet
    const char *arguments;
    char result;
};

// The table in opcode order, GAME_OPCODE_COUNT entries (0x80D0 and 0x80DD share a handler).
const GameOpcode *intExtraGetOpcodes();
const GameOpcode *intExtraFindOpcode(int opcode);  // null outside the library's range

int _initIntExtra();  // registers the table, then the korva handlers; korvaOpcodesInit's result
void _intExtraClose_();
void intExtraUpdate();
void intExtraRemoveProgramReferences(Program *program);

// Error lines: both cut at 260 characters. Reasons index _dbg_error_strs (0-3).
void scriptError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void scriptPredefinedError(Program *program, const char *opName, int reason);
// An argument the running opcode refuses or clamps (an index, count or amount out of range, a
// name too long, an object that is gone): one line naming the program, the opcode and the value,
// only the first time for each program and opcode, so that a loop cannot flood the log.
void scriptRefusedArgument(Program *program, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
extern const char *_dbg_error_strs[4];

// An object argument: a live object, or null for the integer 0 and for an object that is gone
// (refused with a line); anything else is a fatal script error.
Object *scriptPopObject(Program *program);

// The art correction after an item left a critter's hand (flags: the item's hand and worn bits).
void _correctFidForRemovedItem(Object *critter, Object *item, int flags);
