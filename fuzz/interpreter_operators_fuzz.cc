// Input: records of 11 bytes: operator, left kind, left payload (4), right kind, right payload
// (4). Each record runs as its own program; every operator must leave exactly one value or end
// the program with a fatal error.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "int_assembler.h"
#include "interpreter.h"

// Builds a tiny program from each record, runs it and checks the stack it leaves. The extra
// opcodes run inside that program: two turn a pushed literal into an operand kind that pushOperand
// makes no other way, and the third follows the operator and inspects its result. Handlers are
// registered once, before the first program runs, and each program is freed before the next
// record.
static constexpr uint16_t OP_FUZZ_DYNAMIC = 0x82E0;  // static string -> dynamic string
static constexpr uint16_t OP_FUZZ_POINTER = 0x82E1;  // int -> pointer of that address
static constexpr uint16_t OP_FUZZ_CHECK = 0x82E2;    // the one result, then stop
static constexpr size_t RECORD_SIZE = 11;
static constexpr size_t RECORD_MAX_COUNT = 256;

static const char *const gTexts[] = { "", "a", "abc", "10", "9", "-1", "2.50000", "1.5",
    "2147483647", "some longer text that makes the heap grow a little" };

static void opFuzzDynamic(Program *program)
{
    // The copy keeps the push from reading its source out of the program's own storage.
    std::string text = programStackPopString(program);
    programStackPushString(program, text.c_str());
}

static void opFuzzPointer(Program *program)
{
    int value = programStackPopInteger(program);
    // Going through unsigned int stops sign extension: on a 64-bit build -1 becomes 0xFFFFFFFF,
    // with the upper half zero.
    programStackPushPointer(program, (void *)(uintptr_t)(unsigned int)value);
}

static void opFuzzCheck(Program *program)
{
    if (program->stack.count != 1) {
        fprintf(stderr, "operator %x left %d values\n", (unsigned int)program->flags >> 16,
            program->stack.count);
        abort();
    }
    // Emptying the stack matters: the caller accepts a stopped program only when its count is 0.
    programStackPopValue(program);
    program->flags |= PROGRAM_FLAG_STOPPED;
}

static uint32_t readU32(const uint8_t *data)
{
    // Big-endian, so 00 00 01 02 gives 258. The casts come before the shifts because a top byte of
    // 0x80 or more, shifted by 24, would not fit a signed int.
    return ((uint32_t)data[0] << 24) | ((uint32_t)data[1] << 16) | ((uint32_t)data[2] << 8)
        | data[3];
}

static void pushOperand(IntAssembler &a, uint8_t kind, uint32_t payload)
{
    switch (kind % 5) {
        case 0:
            a.literal(VALUE_TYPE_INT, payload);
            break;
        case 1:
            a.literal(VALUE_TYPE_FLOAT, payload);
            break;
        case 2:
            // Any payload picks a text: with ten entries, 13 selects index 3, "10".
            a.push(gTexts[payload % (sizeof(gTexts) / sizeof(gTexts[0]))]);
            break;
        case 3:
            a.push(gTexts[payload % (sizeof(gTexts) / sizeof(gTexts[0]))]).op(OP_FUZZ_DYNAMIC);
            break;
        case 4:
            a.literal(VALUE_TYPE_INT, payload).op(OP_FUZZ_POINTER);
            break;
    }
}

static bool isUnary(uint16_t opcode)
{
    return opcode == OP_BITWISE_NOT || opcode == OP_FLOOR || opcode == OP_NOT
        || opcode == OP_NEGATE;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        interpreterRegisterOpcodeHandlers();
        interpreterRegisterOpcode(OP_FUZZ_DYNAMIC, opFuzzDynamic);
        interpreterRegisterOpcode(OP_FUZZ_POINTER, opFuzzPointer);
        interpreterRegisterOpcode(OP_FUZZ_CHECK, opFuzzCheck);
        ready = true;
    }

    size_t count = size / RECORD_SIZE;
    if (count > RECORD_MAX_COUNT) {
        count = RECORD_MAX_COUNT;
    }
    for (size_t index = 0; index < count; index++) {
        const uint8_t *record = data + index * RECORD_SIZE;
        // The + 1 makes OP_NEGATE reachable, since the range includes both ends.
        uint16_t opcode = (uint16_t)(OP_EQUAL + record[0] % (OP_NEGATE - OP_EQUAL + 1));

        IntAssembler a;
        pushOperand(a, record[1], readU32(record + 2));
        // A second operand under a unary operator would leave an extra value on the stack, and the
        // check demands exactly one.
        if (!isUnary(opcode)) {
            pushOperand(a, record[6], readU32(record + 7));
        }
        a.op(opcode).op(OP_FUZZ_CHECK);
        Program *program = a.load("fuzz.int");
        if (program == nullptr) {
            abort();
        }
        _interpret(program, -1);
        // Either the check ran (stopped, stack empty) or a fatal error ended the program.
        bool checked = (program->flags & PROGRAM_FLAG_STOPPED) != 0 && program->stack.count == 0;
        if (!checked && (program->flags & PROGRAM_FLAG_ERROR) == 0) {
            abort();
        }
        programFree(program);
    }
    return 0;
}
