#pragma once
// Writes .int programs for tests, fuzz seeds and benchmarks: the head with its entry jump and
// return stubs, the procedure, identifier and static string tables, and code with labels.
#include <initializer_list>
#include <stdint.h>
#include <string>
#include <vector>

#include "interpreter.h"

// Core opcodes by name (the operators included).
enum IntOpcode : uint16_t {
    OP_NOOP = 0x8000,
    OP_PUSH = 0x8001,
    OP_CRITICAL_START = 0x8002,
    OP_CRITICAL_DONE = 0x8003,
    OP_JUMP = 0x8004,
    OP_CALL = 0x8005,
    OP_DELAYED_CALL = 0x8006,
    OP_CONDITIONAL_CALL = 0x8007,
    OP_CALL_START = 0x8008,
    OP_EXEC = 0x8009,
    OP_SPAWN = 0x800A,
    OP_FORK = 0x800B,
    OP_A_TO_D = 0x800C,  // return stack to value stack
    OP_D_TO_A = 0x800D,  // value stack to return stack
    OP_EXIT = 0x800E,
    OP_DETACH = 0x800F,
    OP_EXIT_PROGRAM = 0x8010,
    OP_STOP_PROGRAM = 0x8011,
    OP_FETCH_GLOBAL = 0x8012,
    OP_STORE_GLOBAL = 0x8013,
    OP_FETCH_EXTERNAL = 0x8014,
    OP_STORE_EXTERNAL = 0x8015,
    OP_EXPORT_VARIABLE = 0x8016,
    OP_EXPORT_PROCEDURE = 0x8017,
    OP_SWAP = 0x8018,
    OP_SWAP_RETURN = 0x8019,
    OP_POP = 0x801A,
    OP_DUP = 0x801B,
    OP_POP_RETURN = 0x801C,
    OP_POP_EXIT = 0x801D,
    OP_POP_ADDRESS = 0x801E,
    OP_POP_FLAGS = 0x801F,
    OP_POP_FLAGS_RETURN = 0x8020,
    OP_POP_FLAGS_EXIT = 0x8021,
    OP_POP_FLAGS_RETURN_EXTERN = 0x8022,
    OP_POP_FLAGS_EXIT_EXTERN = 0x8023,
    OP_POP_FLAGS_RETURN_VAL_EXTERN = 0x8024,
    OP_POP_FLAGS_RETURN_VAL_EXIT = 0x8025,
    OP_POP_FLAGS_RETURN_VAL_EXIT_EXTERN = 0x8026,
    OP_CHECK_ARGUMENT_COUNT = 0x8027,
    OP_LOOKUP_STRING_PROC = 0x8028,
    OP_POP_BASE = 0x8029,
    OP_POP_TO_BASE = 0x802A,
    OP_PUSH_BASE = 0x802B,
    OP_SET_GLOBAL = 0x802C,
    OP_FETCH_PROCEDURE_ADDRESS = 0x802D,
    OP_DUMP = 0x802E,
    OP_IF = 0x802F,
    OP_WHILE = 0x8030,
    OP_STORE = 0x8031,
    OP_FETCH = 0x8032,
    OP_EQUAL = 0x8033,
    OP_NOT_EQUAL = 0x8034,
    OP_LESS_EQUAL = 0x8035,
    OP_GREATER_EQUAL = 0x8036,
    OP_LESS = 0x8037,
    OP_GREATER = 0x8038,
    OP_ADD = 0x8039,
    OP_SUBTRACT = 0x803A,
    OP_MULTIPLY = 0x803B,
    OP_DIVIDE = 0x803C,
    OP_MODULO = 0x803D,
    OP_AND = 0x803E,
    OP_OR = 0x803F,
    OP_BITWISE_AND = 0x8040,
    OP_BITWISE_OR = 0x8041,
    OP_BITWISE_XOR = 0x8042,
    OP_BITWISE_NOT = 0x8043,
    OP_FLOOR = 0x8044,
    OP_NOT = 0x8045,
    OP_NEGATE = 0x8046,
    OP_WAIT = 0x8047,
    OP_CANCEL = 0x8048,
    OP_CANCEL_ALL = 0x8049,
    OP_CRITICAL_START_2 = 0x804A,
    OP_CRITICAL_DONE_2 = 0x804B,
};

// Usage:
//   IntAssembler a;
//   a.entry().op(OP_STOP_PROGRAM);
//   a.beginProcedure("start").op(OP_ADD, {1, 2}).op(OP_POP).endProcedure();
//   Program *program = a.load();
// Literals are pushed with their value tags (0xC001, 0xA001, 0x9001); code addresses are absolute
// and fixed up when the image is built.
class IntAssembler {
public:
    struct Label {
        int id = -1;
    };

    // A literal pushed before an opcode.
    struct Arg {
        Arg(int value);
        Arg(float value);
        Arg(double value);
        Arg(const char *text);
        Arg(const std::string &text);
        Arg(Label label);  // the label's code address as an int

        enum Kind {
            INT,
            FLOAT,
            STRING,
            ADDRESS
        } kind;

        int32_t integer = 0;
        float real = 0.0f;
        std::string text;
        Label label;
    };

    IntAssembler();

    // Tables. Offsets are final at once; equal texts share one entry.
    int identifier(const std::string &name);  // counted from the length field: the first is 4
    int string(const std::string &text);      // the first static string is 0
    // Declares the procedure on first use; returns its index (declaration order).
    int procedure(const std::string &name, uint32_t flags = 0, int argumentCount = 0);
    // Declares if needed, binds the body here and emits the prologue (OP_PUSH_BASE).
    IntAssembler &beginProcedure(
        const std::string &name, uint32_t flags = 0, int argumentCount = 0);
    IntAssembler &bindProcedure(const std::string &name);  // body here, no prologue
    IntAssembler &endProcedure();  // OP_POP_TO_BASE, OP_POP_BASE, OP_POP_RETURN
    IntAssembler &returnValue();   // the same, keeping the top value for an OP_CALL caller
    void setProcedureCondition(int index, Label label);
    void setProcedureField(int index, ProcedureField field, uint32_t value);  // raw, applied last

    // Head: execution starts with a jump to the entry (default: the first code byte).
    IntAssembler &entry();
    void setReturnStub(int returnAddress, uint16_t opcode);  // 20, 24, 28 or 32

    Label newLabel();
    IntAssembler &bind(Label label);
    Label here();

    // Code.
    IntAssembler &op(uint16_t opcode);
    IntAssembler &op(uint16_t opcode, std::initializer_list<Arg> args);  // pushes args first
    IntAssembler &push(const Arg &arg);
    IntAssembler &pushProcedure(const std::string &name);  // the index as an int literal
    IntAssembler &literal(uint16_t tag, uint32_t payload);
    IntAssembler &jump(Label target);         // push address, OP_JUMP
    IntAssembler &jumpIfEmpty(Label target);  // pops the top value; jumps when it is empty
    // OP_CALL of a local procedure: return address to the return stack, args, count, index.
    IntAssembler &call(const std::string &name, std::initializer_list<Arg> args = {});
    IntAssembler &word16(uint16_t value);  // raw code words, for malformed programs
    IntAssembler &word32(uint32_t value);

    // Offsets in the built image; valid once every table entry is declared.
    int address(Label label) const;
    int codeBase() const;
    int staticStringsOffset() const;  // file offset of the static table's length field
    int identifiersOffset() const;    // file offset of the identifier table's length field

    std::vector<unsigned char> build() const;
    Program *load(const char *name = "test.int") const;  // programCreateFromMemory(build())

    static void patchU32(std::vector<unsigned char> &image, size_t offset, uint32_t value);

private:
    struct Procedure {
        std::string text;
        int name;
        uint32_t flags;
        int argumentCount;
        Label body;
        Label condition;
    };

    struct Override {
        int index;
        ProcedureField field;
        uint32_t value;
    };

    int findProcedure(const std::string &name) const;

    std::vector<unsigned char> mIdentifiers;
    std::vector<unsigned char> mStrings;
    std::vector<std::string> mIdentifierTexts;
    std::vector<int> mIdentifierOffsets;
    std::vector<std::string> mStringTexts;
    std::vector<int> mStringOffsets;
    std::vector<Procedure> mProcedures;
    std::vector<Override> mOverrides;
    std::vector<unsigned char> mCode;
    std::vector<int> mLabels;  // code positions, -1 while unbound
    std::vector<std::pair<size_t, Label>> mFixups;
    Label mEntry;
    uint16_t mStubs[4];
};
