#pragma once
// Script programs: tagged values, the value and return stacks, the per-program string heap,
// the .int loader, the execution loop with its opcode table, the core opcodes and operators,
// outside procedure calls, the program list and the per-tick scheduler.
#include <memory>
#include <stddef.h>
#include <stdint.h>

struct Object;
struct Program;
struct ProgramListNode;
struct ProgramStringIndex;
struct ProgramTranslation;
struct XFile;

// Value tags; a literal instruction uses its value's tag as its opcode.
enum : uint16_t {
    VALUE_TYPE_INT = 0xC001,
    VALUE_TYPE_FLOAT = 0xA001,
    VALUE_TYPE_STRING = 0x9001,
    VALUE_TYPE_DYNAMIC_STRING = 0x9801,
    VALUE_TYPE_PTR = 0xE001,
    VALUE_TYPE_DYNAMIC_BIT = 0x0800,  // the dynamic kind of string
    VALUE_TYPE_STRING_BIT = 0x1000,   // any string
};

// Low half of Program::flags; the high half holds the opcode being executed.
enum : int {
    PROGRAM_FLAG_EXITED = 0x01,
    PROGRAM_FLAG_RUNNING = 0x02,
    PROGRAM_FLAG_ERROR = 0x04,
    PROGRAM_FLAG_STOPPED = 0x08,
    PROGRAM_FLAG_WAITING = 0x10,       // checkWaitFunc decides when to go on
    PROGRAM_FLAG_CALL_WAITING = 0x20,  // waits for a call or a child; not run
    PROGRAM_FLAG_LEAVE_SLICE = 0x40,
    PROGRAM_FLAG_CRITICAL_SECTION = 0x80,  // steps are not counted against the slice
    PROGRAM_FLAG_SPAWN_WAITING = 0x100,    // waits for a spawned child's exit; not run
    PROGRAM_FLAGS_STOP_MASK = 0x16D,       // any of these ends a slice
    PROGRAM_FLAGS_BLOCKED_MASK = 0x120,    // any of these keeps a slice from starting
};

enum : int {
    PROCEDURE_FLAG_TIMED = 0x01,
    PROCEDURE_FLAG_CONDITIONAL = 0x02,
    PROCEDURE_FLAG_IMPORTED = 0x04,
    PROCEDURE_FLAG_CRITICAL = 0x10,
};

// The six big-endian u32 fields of a procedure table entry, in file order.
enum ProcedureField {
    PROCEDURE_FIELD_NAME,
    PROCEDURE_FIELD_FLAGS,
    PROCEDURE_FIELD_TIME,
    PROCEDURE_FIELD_CONDITION,
    PROCEDURE_FIELD_BODY,
    PROCEDURE_FIELD_ARGUMENT_COUNT,
};

static constexpr int PROGRAM_HEAD_SIZE = 42;
static constexpr int PROCEDURE_ENTRY_SIZE = 24;
// Return addresses in the head for calls made from outside the program.
static constexpr int PROGRAM_RETURN_LOCAL_SLICED = 20;
static constexpr int PROGRAM_RETURN_LOCAL_TO_END = 24;
static constexpr int PROGRAM_RETURN_IMPORTED_SLICED = 28;
static constexpr int PROGRAM_RETURN_IMPORTED_TO_END = 32;
static constexpr int PROGRAM_STACK_LIMIT = 4096;  // a push onto a stack this full or fuller fails
static constexpr int OPCODE_MAX_COUNT = 768;      // opcodes 0x8000..0x82FF
static constexpr int PROGRAM_STRING_MAX_LENGTH = 32765;  // longer texts are cut when interned

typedef void(OpcodeHandler)(Program *program);
typedef int(InterpretCheckWaitFunc)(Program *program);  // non-zero: keep waiting
typedef unsigned int(InterpretTimerFunc)();             // milliseconds
typedef int(InterpretOutputFunc)(char *text);

// A tagged value. The payload is as wide as a pointer in memory; wherever a value is written to a
// file it is the 32-bit word of the formats.
struct ProgramValue {
    uint16_t opcode;  // the tag
    // Of a pointer to an object, the object's serial when the value was made: a destroyed
    // object's address taken by a new one is then still refused. 0 for other values.
    uint32_t serial;

    union {
        int integerValue;  // ints, and string offsets
        float floatValue;
        void *pointerValue;
    };

    ProgramValue()
        : opcode(VALUE_TYPE_INT)
        , serial(0)
        , pointerValue(nullptr)
    {
    }

    ProgramValue(int value)
        : opcode(VALUE_TYPE_INT)
        , serial(0)
        , pointerValue(nullptr)
    {
        integerValue = value;
    }

    ProgramValue(Object *object);  // a live object, or null

    bool isInt() const;
    bool isFloat() const;
    bool isString() const;  // static or dynamic
    bool isPointer() const;
    int asInt() const;  // floats truncate toward zero (saturating); other tags give 0
    float asFloat() const;
    bool isEmpty() const;  // the truth rule of the conditional opcodes
};

struct ProgramStack {
    ProgramValue *values;
    int count;
    int capacity;
};

struct Program {
    char *name;           // owned copy of the path
    unsigned char *data;  // owned image
    Program *parent;      // not owned
    Program *child;       // not owned
    int instructionPointer;
    int frameBase;                  // -1 after loading
    int globalBase;                 // -1 after loading
    unsigned char *staticStrings;   // text of offset o at +o+4
    unsigned char *dynamicStrings;  // owned heap, null until the first interning
    unsigned char *identifiers;     // text of offset o at +o
    unsigned char *procedures;
    uint64_t waitEnd;  // interpreter time, ms
    uint64_t waitStart;
    int64_t firstRunTime;  // -1 until the first slice
    InterpretCheckWaitFunc *checkWaitFunc;
    int flags;
    int windowId;
    bool exited;  // references removed; the scheduler frees it
    ProgramStack stack;
    ProgramStack returnStack;
    int dataSize;
    int procedureCount;
    int identifiersSize;  // bytes from `identifiers` to `staticStrings`
    int dynamicStringsCapacity;
    ProgramStringIndex *dynamicStringIndex;  // lookups that spare the heap walks
    bool dynamicStringsSettled;              // a sweep now would change nothing
    // Slices of it now running, and interpreter code still reading it. While it is held,
    // programFree only detaches it (freed set); the last release frees it.
    int holdCount;
    bool freed;
    ProgramTranslation *translation;  // the code as the dispatch runs it; built lazily
};

// A node owns nothing; the scheduler or programListFree frees the program with it.
struct ProgramListNode {
    Program *program;
    ProgramListNode *next;
    ProgramListNode *prev;
};

// The program whose slice is running, or null. Read only outside this component.
extern Program *gInterpreterCurrentProgram;
// Newest program first.
extern ProgramListNode *gInterpreterProgramListHead;

// Value stack. Typed pops check the tag and raise a fatal script error on a mismatch; with no
// program running they return 0 / null / "" instead.
void programStackPushValue(Program *program, const ProgramValue &programValue);
void programStackPushInteger(Program *program, int value);
void programStackPushFloat(Program *program, float value);
void programStackPushString(Program *program, const char *string);
// Either push gives a live object its serial; any other pointer goes without one.
void programStackPushPointer(Program *program, void *value);
void programStackPushObject(Program *program, Object *object);  // a live object, or null
// The object a value names while it lives, else null (a value of another kind included).
Object *programValueObject(const ProgramValue &value);
ProgramValue programStackPopValue(Program *program);
int programStackPopInteger(Program *program);
float programStackPopFloat(Program *program);
// The text stays readable until the slice ends or the next interning into the same heap.
char *programStackPopString(Program *program);

// Return stack; the typed pops do not check the tag.
void programReturnStackPushValue(Program *program, const ProgramValue &programValue);
void programReturnStackPushInteger(Program *program, int value);
ProgramValue programReturnStackPopValue(Program *program);
int programReturnStackPopInteger(Program *program);

// Strings. programPushString returns the heap offset of the interned text (count 0 when new).
int programPushString(Program *program, const char *string);
char *programGetString(Program *program, uint16_t opcode, int offset);  // null for non-strings
char *programGetIdentifier(Program *program, int offset);
void _interpretDecStringRef(Program *program, uint16_t opcode, int offset);

// False, with a log line naming the opcode, for a file name from a script that could leave the
// game's folders (absolute, with a drive, or with a ".." component).
bool interpreterFileNameAllowed(const char *opcodeName, const char *fileName);

// Loader. A malformed image is logged and refused (null).
Program *programCreateByPath(const char *path);
// The program read from an open stream, which it closes; path names it.
Program *programCreateFromStream(const char *path, XFile *stream);
Program *programCreateFromMemory(const char *name, const unsigned char *image, int size);
int programFindProcedure(Program *program, const char *name);  // case-blind; -1 when none
// Detaches the program (list, links, references) and frees it; a program whose slice runs, at any
// depth, is freed when that slice ends.
void programFree(Program *program);
char *_defaultFilename_(char *name);
char *_interpretMangleName(char *name);

// Procedure table fields, big-endian in the image. A bad index is a fatal script error (0).
uint32_t programProcedureGetField(Program *program, int index, ProcedureField field);
void programProcedureSetField(Program *program, int index, ProcedureField field, uint32_t value);

// Owns a block of the internal allocator (internal_malloc, internal_strdup); release() hands it on.
struct ProgramBlockFree {
    void operator()(void *block) const;
};

using ProgramBlock = std::unique_ptr<char, ProgramBlockFree>;

// Execution.
void interpreterRegisterOpcodeHandlers();
// Handlers: a fatal script error leaves the handler by an exception from the pop, push or call
// that raised it. Whatever a handler allocates is held by an owning type (ProgramBlock,
// std::string, std::vector) until it is handed on, never by a raw pointer across a call that can
// raise. A handler may free any program, its own included (programFree, programListFree): the
// program is only detached then, and freed once no slice of it runs.
void interpreterRegisterOpcode(int opcode, OpcodeHandler *handler);
OpcodeHandler *interpreterGetOpcodeHandler(int opcode);  // null when the slot is empty
// At most count steps; a negative count runs until the program stops, leaves the slice or waits.
void _interpret(Program *program, int count);
// For tests: run every step through the plain decoder and the handlers, the reference that the
// translated code must match.
void interpreterSetReferenceDispatch(bool reference);
// For tests and benchmarks: the ops its translated code holds so far, 0 before its first step.
int programTranslatedOps(Program *program);
// Abandons the running slice (the program ends with an error); returns only with none running.
void programFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
int _interpretOutput(const char *format, ...) __attribute__((format(printf, 1, 2)));
void _interpretOutputFunc(InterpretOutputFunc *func);
void _interpretClose();

// Program list and scheduling.
void runProgram(Program *program);  // marks it running and lists it
ProgramListNode *programListNodeCreate(Program *program);
// Loads, lists and runs a first slice; null when it fails or its first slice freed it.
Program *runScript(char *name);
void programListFree();  // frees every listed program (a running one once it stops)
void _updatePrograms();  // one tick: slices, then due timed and conditional procedures

// Outside calls of procedure `index` (a bad index is logged and ignored).
// _executeProcedure runs it to its end now; _executeProc lets the program run it in its next
// slices (a critical procedure runs at once) and then resume where it was.
void _executeProcedure(Program *program, int index);
void _executeProc(Program *program, int index);

// Milliseconds from the timer hook, widened to 64 bits so that it never wraps in play.
uint64_t interpreterGetTime();
void interpreterSetTimerFunc(InterpretTimerFunc *func);  // null restores the frame clock
int _checkWait(Program *program);                        // opWait's check: 1 until waitEnd passes
