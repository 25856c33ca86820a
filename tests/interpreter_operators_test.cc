/*
 * Runs single operators on operands of different types and compares what they leave behind with a
 * table. Each row becomes a tiny program: check() pushes the left and then the right operand, runs
 * the operator and expects either one value or a fatal error. Two test opcodes turn literals into
 * dynamic strings and pointers, which the assembler cannot write directly, so they must be
 * registered before a row runs. A second test moves values between the data stack and the return
 * stack and looks at the reference count of a moved string.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "int_assembler.h"
#include "interpreter.h"

namespace {

// Test opcodes that turn a literal into an operand the code cannot write directly.
constexpr uint16_t OP_TEST_TO_DYNAMIC = 0x82E0;  // static string -> dynamic string
constexpr uint16_t OP_TEST_TO_POINTER = 0x82E1;  // int -> pointer with that address

void opTestToDynamic(Program *program)
{
    std::string text = programStackPopString(program);
    programStackPushString(program, text.c_str());
}

void opTestToPointer(Program *program)
{
    // Widened as unsigned, so a negative int does not sign-extend into a larger address where
    // pointers have 64 bits. pointerText() and check() convert the same way, and the three must
    // agree.
    int value = programStackPopInteger(program);
    programStackPushPointer(program, (void *)(uintptr_t)(unsigned int)value);
}

enum Kind {
    INT,
    FLOAT,
    STATIC,
    DYNAMIC,
    POINTER,
    NONE,  // a unary operator's missing right operand
};

// The kind says which of the other fields counts. The makers below fill the fields in this order,
// so a new field in the middle would shift their values.
struct Operand {
    Kind kind;
    int integer = 0;
    float real = 0.0f;
    const char *text = "";
};

Operand I(int value)
{
    return { INT, value };
}

Operand F(float value)
{
    return { FLOAT, 0, value };
}

Operand S(const char *text)
{
    return { STATIC, 0, 0.0f, text };
}

Operand D(const char *text)
{
    return { DYNAMIC, 0, 0.0f, text };
}

Operand P(int address)
{
    return { POINTER, address };
}

// Fills the right side of the rows for unary operators; pushOperand() emits no code for it.
const Operand X = { NONE };

// The result: one value, or a fatal error with its message and both operands gone.
struct Expected {
    Kind kind;
    int integer = 0;
    float real = 0.0f;
    std::string text;
    // When set, check() ignores the value fields and looks for this text between the error prefix
    // and a newline, both of which it adds itself.
    const char *fatal = nullptr;
};

Expected RI(int value)
{
    return { INT, value, 0.0f, "" };
}

Expected RF(float value)
{
    return { FLOAT, 0, value, "" };
}

Expected RD(const std::string &text)
{
    return { DYNAMIC, 0, 0.0f, text };
}

Expected RP(int address)
{
    return { POINTER, address, 0.0f, "" };
}

Expected Fatal(const char *message)
{
    return { NONE, 0, 0.0f, "", message };
}

struct Case {
    uint16_t opcode;
    Operand left;
    Operand right;
    Expected expected;
};

// The text that %p gives for an address differs between C libraries, so the rows that join a
// pointer to a string build their expected text at run time.
std::string pointerText(int address)
{
    char text[80];
    snprintf(text, sizeof(text), "%p", (void *)(uintptr_t)(unsigned int)address);
    return text;
}

const float NaN = NAN;

class InterpreterOperatorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test framework builds a new fixture object for each test, so the flag is static to
        // keep the registration to one per process.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_TO_DYNAMIC, opTestToDynamic);
        interpreterRegisterOpcode(OP_TEST_TO_POINTER, opTestToPointer);
    }

    static void pushOperand(IntAssembler &a, const Operand &operand)
    {
        switch (operand.kind) {
            case INT:
                a.push(operand.integer);
                break;
            case FLOAT:
                a.push(operand.real);
                break;
            case STATIC:
                a.push(operand.text);
                break;
            case DYNAMIC:
                a.push(operand.text).op(OP_TEST_TO_DYNAMIC);
                break;
            case POINTER:
                a.push(operand.integer).op(OP_TEST_TO_POINTER);
                break;
            case NONE:
                break;
        }
    }

    // Loads, runs and frees one program per row. The ASSERT macros return from this function
    // alone, so after a failed row the caller still goes on to the next one.
    void check(const Case &c)
    {
        // New for each row, so an error text from an earlier row cannot match.
        DebugCapture log;
        IntAssembler a;
        pushOperand(a, c.left);
        pushOperand(a, c.right);
        a.op(c.opcode).op(OP_STOP_PROGRAM);
        Program *program = a.load();
        ASSERT_NE(program, nullptr);
        _interpret(program, -1);

        const Expected &e = c.expected;
        if (e.fatal != nullptr) {
            EXPECT_NE(program->flags & PROGRAM_FLAG_ERROR, 0);
            EXPECT_TRUE(log.contains(std::string("Error during execution: ") + e.fatal + "\n"))
                << log.text();
            // A failing operator has still taken its operands off the stack.
            EXPECT_EQ(program->stack.count, 0);
            programFree(program);
            return;
        }

        EXPECT_EQ(program->flags & PROGRAM_FLAG_ERROR, 0) << log.text();
        ASSERT_EQ(program->stack.count, 1);
        const ProgramValue &value = program->stack.values[0];
        switch (e.kind) {
            case INT:
                EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
                EXPECT_EQ(value.integerValue, e.integer);
                break;
            case FLOAT:
                EXPECT_EQ(value.opcode, VALUE_TYPE_FLOAT);
                // NaN is unequal to itself, so it needs its own test. 0.0 and -0.0 are equal, so
                // the sign is compared separately below.
                if (isnan(e.real)) {
                    EXPECT_TRUE(isnan(value.floatValue));
                } else {
                    EXPECT_EQ(value.floatValue, e.real);
                    EXPECT_EQ(signbit(value.floatValue), signbit(e.real));
                }
                break;
            case STATIC:
            case DYNAMIC:
                EXPECT_EQ(
                    value.opcode, e.kind == STATIC ? VALUE_TYPE_STRING : VALUE_TYPE_DYNAMIC_STRING);
                // The text is compared and not the offset, which depends on how the strings were
                // stored.
                EXPECT_STREQ(
                    programGetString(program, value.opcode, value.integerValue), e.text.c_str());
                break;
            case POINTER:
                EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
                EXPECT_EQ(value.pointerValue, (void *)(uintptr_t)(unsigned int)e.integer);
                break;
            case NONE:
                break;
        }
        programFree(program);
    }
};

// An int sum that reaches INT_MAX becomes a float, so 2147483646 + 1 gives 2147483648.0, while
// -2147483647 + -1 stays the int INT_MIN. Subtraction and multiplication wrap instead: 65536 *
// 65536 is 2^32 and gives 0. INT_MIN / -1 gives INT_MIN, with remainder 0. Bitwise operators cut
// floats toward zero, so 5 & 2.9 is 5 & 2 = 0 and -7.9 becomes -7.
TEST_F(InterpreterOperatorsTest, OperatorsCombineTheirOperandsByTag)
{
    // AND treats -0.0 as false, yet NOT of -0.0 gives 0, so the two must not share one truth test.
    // A number against a string is compared as text: "10" is less than 9 because '1' comes before
    // '9', and 2.5 equals "2.50000" but not "2.5". As a float 16777217 would round to 16777216, so
    // ints and floats are compared without that loss. Against a pointer an int counts as unsigned,
    // which makes -1 larger than 0x10.
    const Case cases[] = {
        // Addition, with float promotion of int sums that reach INT_MAX or pass INT_MIN.
        { OP_ADD, I(2147483646), I(1), RF(2147483648.0f) },
        { OP_ADD, I(2147483646), I(0), RI(2147483646) },
        { OP_ADD, I(-2147483647), I(-1), RI(INT_MIN) },
        { OP_ADD, I(INT_MIN), I(-1), RF(-2147483649.0f) },
        { OP_ADD, I(-5), I(3), RI(-2) },
        { OP_ADD, I(2), F(1.5f), RF(3.5f) },
        { OP_ADD, F(1.5f), I(2), RF(3.5f) },
        { OP_ADD, F(1.5f), F(0.25f), RF(1.75f) },
        { OP_ADD, S("a"), I(1), RD("a1") },
        { OP_ADD, I(1), S("a"), RD("1a") },
        { OP_ADD, F(1.5f), S("x"), RD("1.50000x") },
        { OP_ADD, S("x"), F(1.5f), RD("x1.50000") },
        { OP_ADD, S("ab"), S("cd"), RD("abcd") },
        { OP_ADD, D("ab"), D("cd"), RD("abcd") },
        { OP_ADD, P(0x10), S("x"), RD(pointerText(0x10) + "x") },
        { OP_ADD, D("x"), P(0x10), RD("x" + pointerText(0x10)) },
        // The pairs without a result.
        { OP_ADD, I(1), P(0x10), Fatal("Invalid operand types c001 and e001 for +") },
        { OP_ADD, P(0x10), I(1), Fatal("Invalid operand types e001 and c001 for +") },
        { OP_ADD, F(1.0f), P(0x10), Fatal("Invalid operand types a001 and e001 for +") },
        { OP_ADD, P(0x10), P(0x10), Fatal("Invalid operand types e001 and e001 for +") },

        { OP_SUBTRACT, I(INT_MAX), I(-1), RI(INT_MIN) },
        { OP_SUBTRACT, I(5), F(1.5f), RF(3.5f) },
        { OP_SUBTRACT, F(5.5f), I(2), RF(3.5f) },
        { OP_SUBTRACT, F(0.5f), F(0.25f), RF(0.25f) },
        { OP_SUBTRACT, I(5), P(2), RI(3) },
        { OP_SUBTRACT, S("a"), I(1), Fatal("Invalid operand types 9001 and c001 for -") },
        { OP_SUBTRACT, P(8), I(1), Fatal("Invalid operand types e001 and c001 for -") },

        { OP_MULTIPLY, I(65536), I(65536), RI(0) },
        { OP_MULTIPLY, I(-3), I(7), RI(-21) },
        { OP_MULTIPLY, I(2), F(1.5f), RF(3.0f) },
        { OP_MULTIPLY, F(1.5f), I(2), RF(3.0f) },
        { OP_MULTIPLY, D("a"), I(2), Fatal("Invalid operand types 9801 and c001 for *") },

        { OP_DIVIDE, I(7), I(2), RI(3) },
        { OP_DIVIDE, I(-7), I(2), RI(-3) },
        { OP_DIVIDE, I(7), F(2.0f), RF(3.5f) },
        { OP_DIVIDE, F(7.0f), I(2), RF(3.5f) },
        { OP_DIVIDE, F(1.0f), F(4.0f), RF(0.25f) },
        { OP_DIVIDE, I(INT_MIN), I(-1), RI(INT_MIN) },
        { OP_DIVIDE, I(7), I(-1), RI(-7) },
        { OP_DIVIDE, I(-7), I(-1), RI(7) },
        { OP_DIVIDE, I(INT_MAX), I(-1), RI(-INT_MAX) },
        { OP_DIVIDE, F(7.0f), I(-1), RF(-7.0f) },
        { OP_DIVIDE, F(1.0f), I(0), Fatal("Division (DIV) by zero") },
        { OP_DIVIDE, I(1), F(0.0f), Fatal("Division (DIV) by zero") },
        { OP_DIVIDE, I(1), F(-0.0f), Fatal("Division (DIV) by zero") },
        { OP_DIVIDE, I(1), I(0), Fatal("Division (DIV) by zero") },
        { OP_DIVIDE, F(1.0f), F(-0.0f), Fatal("Division (DIV) by zero") },
        { OP_DIVIDE, S("a"), I(1), Fatal("Invalid operand types 9001 and c001 for /") },

        { OP_MODULO, I(7), I(-2), RI(1) },
        { OP_MODULO, I(-7), I(2), RI(-1) },
        { OP_MODULO, I(INT_MIN), I(-1), RI(0) },
        { OP_MODULO, F(3.7f), I(0), Fatal("Trying to MOD a float") },
        { OP_MODULO, I(7), F(0.5f), Fatal("Trying to MOD with a float") },
        { OP_MODULO, I(7), I(0), Fatal("Division (MOD) by zero") },
        { OP_MODULO, P(7), I(2), Fatal("Invalid operand types e001 and c001 for %") },

        // Logical operators: no short circuit; a string is always true.
        { OP_OR, F(0.0f), I(0), RI(0) },
        { OP_OR, F(NaN), I(0), RI(1) },
        { OP_AND, F(-0.0f), I(1), RI(0) },
        { OP_AND, S(""), I(1), RI(1) },
        { OP_AND, D(""), I(1), RI(1) },
        { OP_AND, P(0), I(1), RI(0) },
        { OP_OR, P(4), I(0), RI(1) },
        { OP_NOT, F(0.0f), X, RI(1) },
        { OP_NOT, F(-0.0f), X, RI(0) },
        { OP_NOT, I(5), X, RI(0) },
        { OP_NOT, P(0), X, RI(1) },

        { OP_BITWISE_AND, I(5), F(2.9f), RI(0) },
        { OP_BITWISE_OR, I(6), I(1), RI(7) },
        { OP_BITWISE_XOR, F(7.9f), I(1), RI(6) },
        { OP_BITWISE_XOR, F(-7.9f), I(0), RI(-7) },
        { OP_BITWISE_OR, I(1), P(6), RI(7) },
        { OP_BITWISE_AND, S("a"), I(1), Fatal("Invalid operand types 9001 and c001 for &") },
        { OP_BITWISE_NOT, I(0), X, RI(-1) },
        { OP_BITWISE_NOT, F(1.0f), X, Fatal("integer expected, got a001") },

        { OP_FLOOR, F(-1.5f), X, RI(-1) },
        { OP_FLOOR, F(1.5f), X, RI(1) },
        { OP_FLOOR, I(7), X, RI(7) },
        { OP_FLOOR, D("ab"), X, RD("ab") },
        { OP_FLOOR, P(9), X, RP(9) },
        // Floats out of the int range saturate; 2^31 itself is out of it.
        { OP_FLOOR, F(2147483648.0f), X, RI(INT_MAX) },
        { OP_FLOOR, F(2147483520.0f), X, RI(2147483520) },
        { OP_FLOOR, F(-2147483648.0f), X, RI(INT_MIN) },
        { OP_FLOOR, F(-2147483904.0f), X, RI(INT_MIN) },
        { OP_BITWISE_OR, F(2147483648.0f), I(0), RI(INT_MAX) },
        { OP_FLOOR, S("x"), X, Fatal("Invalid arg given to floor()") },

        { OP_NEGATE, I(INT_MIN), X, RI(INT_MIN) },
        { OP_NEGATE, I(5), X, RI(-5) },
        { OP_NEGATE, F(1.5f), X, RF(-1.5f) },
        { OP_NEGATE, S("x"), X, Fatal("Invalid arg given to NEG") },

        // Comparisons: numbers by value (ints against floats exactly), strings by bytes,
        // strings against numbers through the number's text.
        { OP_LESS, I(-1), I(1), RI(1) },
        // Equal operands tell the inclusive comparisons from the strict ones.
        { OP_LESS_EQUAL, I(3), I(3), RI(1) },
        { OP_GREATER_EQUAL, I(-3), I(-3), RI(1) },
        { OP_LESS, I(3), I(3), RI(0) },
        { OP_GREATER, I(3), I(3), RI(0) },
        { OP_LESS_EQUAL, F(2.5f), F(2.5f), RI(1) },
        { OP_LESS_EQUAL, I(2), F(2.0f), RI(1) },
        { OP_GREATER_EQUAL, F(2.0f), I(2), RI(1) },
        { OP_LESS, F(2.5f), F(2.5f), RI(0) },
        { OP_LESS_EQUAL, S("abc"), D("abc"), RI(1) },
        { OP_GREATER_EQUAL, D("abc"), S("abc"), RI(1) },
        { OP_LESS, S("abc"), S("abc"), RI(0) },
        { OP_GREATER, D("abc"), D("abc"), RI(0) },
        { OP_LESS_EQUAL, I(5), S("5"), RI(1) },
        { OP_LESS_EQUAL, P(0x10), P(0x10), RI(1) },
        { OP_GREATER, I(16777217), F(16777216.0f), RI(1) },
        { OP_LESS_EQUAL, F(3.5f), I(3), RI(0) },
        { OP_GREATER_EQUAL, F(2.0f), F(2.0f), RI(1) },
        { OP_EQUAL, F(NaN), F(NaN), RI(0) },
        { OP_NOT_EQUAL, F(NaN), I(1), RI(1) },
        { OP_LESS, F(NaN), I(1), RI(0) },
        { OP_GREATER_EQUAL, I(1), F(NaN), RI(0) },
        { OP_LESS, S("abc"), S("abd"), RI(1) },
        { OP_EQUAL, S("abc"), D("abc"), RI(1) },
        { OP_GREATER, D("\xe9"), S("z"), RI(1) },
        { OP_LESS, S("10"), I(9), RI(1) },
        { OP_EQUAL, I(5), S("5"), RI(1) },
        { OP_EQUAL, F(2.5f), S("2.50000"), RI(1) },
        { OP_EQUAL, F(2.5f), S("2.5"), RI(0) },
        { OP_GREATER, S("b"), F(1.0f), RI(1) },
        { OP_EQUAL, P(0x10), I(16), RI(1) },
        { OP_NOT_EQUAL, P(0x10), P(0x10), RI(0) },
        { OP_EQUAL, I(0), P(0), RI(1) },
        { OP_GREATER, P(0x10), I(-1), RI(0) },
        { OP_LESS_EQUAL, P(0x10), I(-1), RI(1) },
        { OP_EQUAL, P(0x10), S("x"), RI(0) },
        { OP_NOT_EQUAL, P(0x10), F(16.0f), RI(1) },
        { OP_LESS, F(1.0f), P(0x10), RI(0) },
    };

    for (const Case &c : cases) {
        // The row number counts from 0 in the table. std::dec is needed because std::hex stays in
        // force on the stream.
        SCOPED_TRACE(testing::Message()
            << "opcode " << std::hex << c.opcode << " case " << std::dec << (&c - cases));
        check(c);
    }
}

TEST_F(InterpreterOperatorsTest, ValuesMoveBetweenTheStacksWithTheirReferences)
{
    IntAssembler a;
    // The return stack gets "moved" and then 1. Moving back takes the last one first, so the data
    // stack ends as 1 with "moved" on top, the reverse of the order in which they were pushed.
    a.push("moved").op(OP_TEST_TO_DYNAMIC).op(OP_D_TO_A).push(1).op(OP_D_TO_A);
    a.op(OP_A_TO_D).op(OP_A_TO_D).op(OP_STOP_PROGRAM);
    Program *program = a.load();
    ASSERT_NE(program, nullptr);
    _interpret(program, -1);

    // The string kept its one reference through both moves, so the sweep left it alone.
    ASSERT_EQ(program->stack.count, 2);
    EXPECT_EQ(program->returnStack.count, 0);
    const ProgramValue &top = program->stack.values[1];
    ASSERT_EQ(top.opcode, VALUE_TYPE_DYNAMIC_STRING);
    uint16_t count;
    // The 16-bit count follows the 16-bit size at the start of the string's block. A move that
    // added a reference would show 2 here.
    memcpy(&count, program->dynamicStrings + top.integerValue + 2, sizeof(count));
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(programStackPopString(program), "moved");
    EXPECT_EQ(programStackPopInteger(program), 1);
    // The pointer is used again for the underflow cases, so this program has to be freed first.
    programFree(program);

    const struct {
        uint16_t opcode;
        const char *message;
    } underflows[] = {
        { OP_A_TO_D, "programReturnStackPopValue: Stack underflow." },
        { OP_D_TO_A, "programStackPopValue: Stack underflow." },
    };

    for (const auto &c : underflows) {
        SCOPED_TRACE(c.message);
        DebugCapture log;
        IntAssembler b;
        // Both stacks are empty, so the message names the stack that the opcode takes its value
        // from: the return stack for OP_A_TO_D, the data stack for OP_D_TO_A.
        b.op(c.opcode).op(OP_STOP_PROGRAM);
        program = b.load();
        _interpret(program, -1);
        EXPECT_NE(program->flags & PROGRAM_FLAG_ERROR, 0);
        EXPECT_TRUE(log.contains(c.message));
        programFree(program);
    }
}

}  // namespace
