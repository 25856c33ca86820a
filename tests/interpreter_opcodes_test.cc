/*
 * Checks the opcode handlers by assembling small programs with IntAssembler, running them through
 * _interpret and reading the program's stacks, flags, procedure table, string heap and the
 * captured debug log. Where bytecode alone cannot set up a state, a test opcode calls the function
 * in gHook, which works on the running program from C++. The fixture registers the handlers, puts
 * a settable clock in place of the timer and frees the loaded programs when a test ends. Exported
 * variables are shared between programs, so the test that makes them also clears them.
 */
#include <functional>
#include <math.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "debug_capture.h"
#include "export.h"
#include "int_assembler.h"
#include "interpreter.h"

namespace {

constexpr uint16_t OP_TEST_HOOK = 0x82E4;

// Work for the hook opcode, set before the program runs. An empty function makes the opcode do
// nothing; otherwise its effect on the stacks is whatever the function does.
std::function<void(Program *)> gHook;

void opTestHook(Program *program)
{
    if (gHook) {
        gHook(program);
    }
}

// The time that the interpreter sees. It stands still unless a test changes it, so a delay of 2
// given at 5000 is stored as exactly 7000.
unsigned int gNow = 0;

unsigned int testClock()
{
    return gNow;
}

class InterpreterOpcodesTest : public testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        gHook = nullptr;
        gNow = 5000;
        interpreterSetTimerFunc(testClock);
    }

    void TearDown() override
    {
        for (Program *program : mPrograms) {
            programFree(program);
        }
        // Some hooks capture locals of the test by reference. Those are gone by now, so the
        // function must not stay callable.
        gHook = nullptr;
        interpreterSetTimerFunc(nullptr);
    }

    // Hands ownership to the fixture: the caller may use the pointer until the test ends but must
    // not free it, since TearDown does.
    Program *load(const IntAssembler &assembler, const char *name = "test.int")
    {
        Program *program = assembler.load(name);
        EXPECT_NE(program, nullptr);
        mPrograms.push_back(program);
        return program;
    }

    // Runs the code to its end and gives the program.
    Program *run(const IntAssembler &assembler, const char *name = "test.int")
    {
        Program *program = load(assembler, name);
        _interpret(program, -1);
        return program;
    }

    static bool failed(Program *program)
    {
        return (program->flags & PROGRAM_FLAG_ERROR) != 0;
    }

    // Collects the debug output of the whole test. Loops over failing cases clear it first, or a
    // message from an earlier case could satisfy contains() for a later one.
    DebugCapture mLog;
    std::vector<Program *> mPrograms;
};

// Writes raw words instead of using push(), so the encoding itself is pinned down: a 16-bit
// opcode, then a 32-bit payload, with the opcode becoming the tag of the value. 0x2A is 42,
// 0x3FC00000 is the bit pattern of the float 1.5, and 0xFFFFFFFE read as a signed int is -2.
TEST_F(InterpreterOpcodesTest, LiteralsDecodeWithTheirOpcodeAsTag)
{
    IntAssembler a;
    a.string("first");
    a.word16(0xC001).word32(0x0000002A);
    a.word16(0xA001).word32(0x3FC00000);
    a.word16(0x9001).word32(0);
    a.word16(0xC001).word32(0xFFFFFFFE);
    a.op(OP_STOP_PROGRAM);
    Program *program = run(a);

    ASSERT_FALSE(failed(program));
    ASSERT_EQ(program->stack.count, 4);
    const ProgramValue *values = program->stack.values;
    EXPECT_EQ(values[0].opcode, VALUE_TYPE_INT);
    EXPECT_EQ(values[0].integerValue, 42);
    EXPECT_EQ(values[1].opcode, VALUE_TYPE_FLOAT);
    EXPECT_EQ(values[1].floatValue, 1.5f);
    EXPECT_EQ(values[2].opcode, VALUE_TYPE_STRING);
    EXPECT_EQ(programGetString(program, values[2].opcode, values[2].integerValue),
        (char *)program->staticStrings + 4);
    EXPECT_STREQ((char *)program->staticStrings + 4, "first");
    EXPECT_EQ(values[3].integerValue, -2);
}

// Empty: int, static string or pointer with payload 0, a float equal to 0.0, a dynamic string.
TEST_F(InterpreterOpcodesTest, IfAndWhileJumpOnEmptyConditions)
{
    constexpr uint16_t OP_TEST_DYNAMIC = 0x82E5;
    constexpr uint16_t OP_TEST_POINTER = 0x82E6;
    interpreterRegisterOpcode(OP_TEST_DYNAMIC, [](Program *program) {
        std::string text = programStackPopString(program);
        programStackPushString(program, text.c_str());
    });
    interpreterRegisterOpcode(OP_TEST_POINTER, [](Program *program) {
        programStackPushPointer(program, (void *)(uintptr_t)programStackPopInteger(program));
    });

    struct Case {
        const char *name;
        std::function<void(IntAssembler &)> push;
        bool empty;
    };

    // A static string is judged by its offset and not its text, so "zero" at offset 0 counts as
    // empty while "" at a later offset does not. A dynamic string counts as empty even with text
    // in it. -0.0 equals 0.0 and is empty, but NaN equals nothing, 0.0 included, and so is not.
    const Case cases[] = {
        { "int 0", [](IntAssembler &a) { a.push(0); }, true },
        { "int 1", [](IntAssembler &a) { a.push(1); }, false },
        { "int -1", [](IntAssembler &a) { a.push(-1); }, false },
        { "float 0.0", [](IntAssembler &a) { a.push(0.0f); }, true },
        { "float -0.0", [](IntAssembler &a) { a.push(-0.0f); }, true },
        { "float 0.5", [](IntAssembler &a) { a.push(0.5f); }, false },
        { "float NaN", [](IntAssembler &a) { a.push((float)NAN); }, false },
        { "static string at 0", [](IntAssembler &a) { a.push("zero"); }, true },
        { "static string past 0", [](IntAssembler &a) { a.push("later"); }, false },
        { "empty static string past 0", [](IntAssembler &a) { a.push(""); }, false },
        { "dynamic string", [](IntAssembler &a) { a.push("later").op(OP_TEST_DYNAMIC); }, true },
        { "null pointer", [](IntAssembler &a) { a.push(0).op(OP_TEST_POINTER); }, true },
        { "pointer", [](IntAssembler &a) { a.push(64).op(OP_TEST_POINTER); }, false },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t opcode : { OP_IF, OP_WHILE }) {
            SCOPED_TRACE(opcode == OP_IF ? "if" : "while");
            IntAssembler a;
            // Takes offset 0 in the string table, so that "later" and "" land past it and test the
            // nonzero case.
            a.string("zero");
            IntAssembler::Label target = a.newLabel();
            // The address goes below the condition. Not jumping runs on to the marker 100, jumping
            // lands on 200, so the top value tells which way was taken.
            a.push(target);
            c.push(a);
            a.op(opcode).push(100).op(OP_STOP_PROGRAM);
            a.bind(target).push(200).op(OP_STOP_PROGRAM);
            Program *program = run(a);

            ASSERT_FALSE(failed(program)) << mLog.text();
            // The marker on top; below it the address, which only while leaves when it goes on.
            int depth = opcode == OP_WHILE && !c.empty ? 2 : 1;
            ASSERT_EQ(program->stack.count, depth);
            EXPECT_EQ(program->stack.values[depth - 1].integerValue, c.empty ? 200 : 100);
        }
    }

    // The address must be an int only when the jump is taken.
    IntAssembler a;
    // The first if has a string as its address, but the condition 1 is not empty and the address
    // is dropped unchecked. The second has the condition 0 and must jump to 0.0, whose tag a001 is
    // refused. Both took their two operands, which leaves the stack empty.
    a.push("zero").push(1).op(OP_IF).push(0.0f).push(0).op(OP_IF);
    Program *program = run(a);
    EXPECT_TRUE(failed(program));
    EXPECT_TRUE(mLog.contains("integer expected, got a001"));
    EXPECT_EQ(program->stack.count, 0);
}

TEST_F(InterpreterOpcodesTest, VariablesLiveInStackSlots)
{
    // The stack starts as 10 20, then gets 7 8 with the argument count 2, so frameBase is 4 - 2 =
    // 2. Local 1 is slot 3, which pushes a second 8. Storing to local 0 turns the 7 in slot 2 into
    // 99. Global -2 is slot 2 - 2 = 0, and 10 + "x" goes to global -1, slot 1. The end is 10,
    // "10x", 99, 8, 8.
    IntAssembler a;
    a.push(10).push(20).op(OP_SET_GLOBAL);       // globalBase 2
    a.push(7).push(8).push(2).op(OP_PUSH_BASE);  // two arguments: frameBase 2
    a.push(1).op(OP_FETCH);                      // 8
    a.push(99).push(0).op(OP_STORE);             // local 0 = 99
    a.push(-2).op(OP_FETCH_GLOBAL);              // 10, below globalBase
    a.push("x").op(OP_ADD).push(-1).op(OP_STORE_GLOBAL);
    a.op(OP_STOP_PROGRAM);
    Program *program = run(a);

    ASSERT_FALSE(failed(program)) << mLog.text();
    EXPECT_EQ(program->globalBase, 2);
    EXPECT_EQ(program->frameBase, 2);
    ASSERT_EQ(program->stack.count, 5);
    EXPECT_EQ(program->stack.values[2].integerValue, 99);
    EXPECT_EQ(program->stack.values[4].integerValue, 8);
    EXPECT_EQ(program->returnStack.values[0].integerValue, -1);  // the old frame base

    // Global -1 holds the dynamic string "10x": one reference, kept by the sweep.
    ProgramValue stored = program->stack.values[1];
    ASSERT_EQ(stored.opcode, VALUE_TYPE_DYNAMIC_STRING);
    EXPECT_STREQ(programGetString(program, stored.opcode, stored.integerValue), "10x");
    uint16_t count;
    // The 16-bit reference count is 2 bytes into the string's block, after its size. memcpy reads
    // it without needing an aligned address.
    memcpy(&count, program->dynamicStrings + stored.integerValue + 2, sizeof(count));
    EXPECT_EQ(count, 1);

    // Indices outside the stack fail without touching memory.
    const struct {
        uint16_t opcode;
        int index;
        const char *message;
    } cases[] = {
        { OP_FETCH, 0, "Local variable 0 outside the stack." },
        { OP_FETCH, -3, "Local variable -3 outside the stack." },
        { OP_STORE, 3, "Local variable 3 outside the stack." },
        { OP_FETCH_GLOBAL, 1000000, "Global variable 1000000 outside the stack." },
        { OP_STORE_GLOBAL, -2, "Global variable -2 outside the stack." },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        mLog.clear();
        IntAssembler b;
        // Sets globalBase to 1 and, with two values and no arguments, frameBase to 2. Local 0 is
        // then slot 2, one past the last value, local -3 is slot 2 - 3 = -1 and global -2 is slot
        // 1 - 2 = -1, so both ends of the range are tested.
        b.push(5).op(OP_SET_GLOBAL).push(1).push(0).op(OP_PUSH_BASE);
        if (c.opcode == OP_STORE || c.opcode == OP_STORE_GLOBAL) {
            b.push(6);
        }
        b.push(c.index).op(c.opcode).op(OP_STOP_PROGRAM);
        Program *bad = run(b);
        EXPECT_TRUE(failed(bad));
        EXPECT_TRUE(mLog.contains(c.message)) << mLog.text();
    }
}

// Each call must replace its arguments with one result, so the stack ends as 5 and 42, the frame
// base is back at -1 and nothing is left on the return stack.
TEST_F(InterpreterOpcodesTest, CallsAndFramesReturnThroughTheReturnStack)
{
    IntAssembler a;
    a.call("sum", { 2, 3 }).call("sum", { 40, 2 }).op(OP_STOP_PROGRAM);
    a.beginProcedure("sum", 0, 2).push(0).op(OP_FETCH).push(1).op(OP_FETCH).op(OP_ADD);
    a.returnValue();
    a.beginProcedure("critical", PROCEDURE_FLAG_CRITICAL).endProcedure();
    Program *program = run(a);

    ASSERT_FALSE(failed(program)) << mLog.text();
    ASSERT_EQ(program->stack.count, 2);
    EXPECT_EQ(program->stack.values[0].integerValue, 5);
    EXPECT_EQ(program->stack.values[1].integerValue, 42);
    EXPECT_EQ(program->returnStack.count, 0);
    EXPECT_EQ(program->frameBase, -1);

    // A critical procedure enters a critical section; an imported one is not called from here.
    IntAssembler b;
    b.call("critical").op(OP_STOP_PROGRAM);
    b.beginProcedure("critical", PROCEDURE_FLAG_CRITICAL).endProcedure();
    program = run(b);
    EXPECT_NE(program->flags & PROGRAM_FLAG_CRITICAL_SECTION, 0);

    IntAssembler c;
    c.procedure("remote", PROCEDURE_FLAG_IMPORTED);
    // Three values are pushed and two remain, so the call took one off the stack and went on with
    // the next opcode instead of jumping.
    c.push(0).pushProcedure("remote").op(OP_CALL).push(7).op(OP_STOP_PROGRAM);
    program = run(c);
    ASSERT_FALSE(failed(program)) << mLog.text();
    ASSERT_EQ(program->stack.count, 2);
    EXPECT_EQ(program->stack.values[1].integerValue, 7);
}

TEST_F(InterpreterOpcodesTest, ReturnStackOpcodes)
{
    IntAssembler a;
    IntAssembler::Label back = a.newLabel();
    // The return stack goes 1, then 1 2, and the swap makes it 2 1, so the drop removes the 1. The
    // 2 stays there through the pop-exit, which takes off just the address pushed last.
    a.push(1).op(OP_D_TO_A).push(2).op(OP_D_TO_A).op(OP_SWAP_RETURN);
    a.op(OP_POP_ADDRESS);  // drops 1
    a.push(back).op(OP_D_TO_A).op(OP_POP_EXIT);
    a.push(111);  // skipped
    a.bind(back).push(222).op(OP_STOP_PROGRAM);
    Program *program = load(a);
    // The pop-exit jumps to back and ends this run at once. The program keeps its position, so the
    // second call below starts with the push of 222.
    _interpret(program, -1);

    ASSERT_FALSE(failed(program)) << mLog.text();
    // The pop-exit left the slice before the marker.
    EXPECT_EQ(program->stack.count, 0);
    ASSERT_EQ(program->returnStack.count, 1);
    EXPECT_EQ(program->returnStack.values[0].integerValue, 2);
    _interpret(program, -1);
    ASSERT_EQ(program->stack.count, 1);
    EXPECT_EQ(program->stack.values[0].integerValue, 222);
}

// The count on top says how many of the values below it are arguments. With ten values and a count
// of 2, frameBase is 10 - 2 = 8, and local 0 is the value 8.
TEST_F(InterpreterOpcodesTest, PushBaseCountsArgumentsFromTheTop)
{
    IntAssembler a;
    for (int i = 0; i < 10; i++) {
        a.push(i);
    }
    a.push(2).op(OP_PUSH_BASE).push(0).op(OP_FETCH).op(OP_STOP_PROGRAM);
    Program *program = run(a);
    EXPECT_EQ(program->frameBase, 8);
    EXPECT_EQ(program->stack.values[program->stack.count - 1].integerValue, 8);

    IntAssembler b;
    // The base is set at 3 - 1 = 2, so popping to it removes both nines and the argument 3, and
    // leaves 1 and 2. OP_POP_BASE then brings back the old base, -1.
    b.push(1).push(2).push(3).push(1).op(OP_PUSH_BASE).push(9).push(9).op(OP_POP_TO_BASE);
    b.op(OP_POP_BASE).op(OP_STOP_PROGRAM);
    program = run(b);
    EXPECT_EQ(program->stack.count, 2);
    EXPECT_EQ(program->frameBase, -1);

    // A frame base above the stack pops until the stack runs out.
    IntAssembler c;
    // A count of -3 puts the base at 1 - (-3) = 4, above the single value left. A stack already
    // below the base does not end the popping, so the 1 goes and the next pop underflows.
    c.push(1).push(-3).op(OP_PUSH_BASE).op(OP_POP_TO_BASE);
    program = run(c);
    EXPECT_TRUE(failed(program));
    EXPECT_TRUE(mLog.contains("programStackPopValue: Stack underflow."));
}

TEST_F(InterpreterOpcodesTest, DumpDiscardsItsCount)
{
    for (int count : { -1, 0, 2 }) {
        SCOPED_TRACE(count);
        IntAssembler a;
        a.push(1).push(2).push(3).push(count).op(OP_DUMP).op(OP_STOP_PROGRAM);
        Program *program = run(a);
        EXPECT_EQ(program->stack.count, count > 0 ? 3 - count : 3);
    }
}

TEST_F(InterpreterOpcodesTest, ProceduresAreFoundByNameAndIndex)
{
    IntAssembler a;
    a.procedure("first");
    a.procedure("Second", 0, 2);
    // Names match without regard to case, and the lookup pushes the index, 1 here. A matching
    // argument count pushes nothing, so the body address is the second value.
    a.push("SECOND").op(OP_LOOKUP_STRING_PROC);
    a.pushProcedure("Second").push(2).op(OP_CHECK_ARGUMENT_COUNT);
    a.pushProcedure("Second").op(OP_FETCH_PROCEDURE_ADDRESS).op(OP_STOP_PROGRAM);
    a.bindProcedure("first").bindProcedure("Second").op(OP_NOOP);
    Program *program = run(a);

    ASSERT_FALSE(failed(program)) << mLog.text();
    ASSERT_EQ(program->stack.count, 2);
    EXPECT_EQ(program->stack.values[0].integerValue, 1);
    EXPECT_EQ((uint32_t)program->stack.values[1].integerValue,
        programProcedureGetField(program, 1, PROCEDURE_FIELD_BODY));

    // The table holds indices 0 and 1, so 2 is the first one past its end. The procedure index is
    // the top operand, except in the argument check, where the count lies above it: 1 and 3 ask
    // whether Second takes 3 arguments, and it takes 2. The lookup refuses index 0, though a
    // delayed call accepts it.
    const struct {
        const char *name;
        std::function<void(IntAssembler &)> code;
        const char *message;
    } cases[] = {
        { "procedure 0 is never found",
            [](IntAssembler &b) { b.push("first").op(OP_LOOKUP_STRING_PROC); },
            "Couldn't find string procedure first\n" },
        { "argument count", [](IntAssembler &b) { b.push(1).push(3).op(OP_CHECK_ARGUMENT_COUNT); },
            "Wrong number of args to procedure Second\n" },
        { "call", [](IntAssembler &b) { b.push(2).op(OP_CALL); }, "Invalid procedure index 2." },
        { "delayed call", [](IntAssembler &b) { b.push(1).push(-1).op(OP_DELAYED_CALL); },
            "Invalid procedure index -1." },
        { "conditional call", [](IntAssembler &b) { b.push(60).push(7).op(OP_CONDITIONAL_CALL); },
            "Invalid procedure index 7." },
        { "address", [](IntAssembler &b) { b.push(2).op(OP_FETCH_PROCEDURE_ADDRESS); },
            "Invalid procedure index 2." },
        { "check count", [](IntAssembler &b) { b.push(5).push(0).op(OP_CHECK_ARGUMENT_COUNT); },
            "Invalid procedure index 5." },
        { "export", [](IntAssembler &b) { b.push(0).push(1000).op(OP_EXPORT_PROCEDURE); },
            "Invalid procedure index 1000." },
        { "cancel", [](IntAssembler &b) { b.push(2).op(OP_CANCEL); },
            "Invalid procedure offset given to cancel" },
        { "cancel negative", [](IntAssembler &b) { b.push(-1).op(OP_CANCEL); },
            "Invalid procedure offset given to cancel" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        IntAssembler b;
        b.procedure("first");
        b.procedure("Second", 0, 2);
        c.code(b);
        b.op(OP_STOP_PROGRAM);
        Program *bad = run(b);
        EXPECT_TRUE(failed(bad));
        EXPECT_TRUE(mLog.contains(std::string("Error during execution: ") + c.message))
            << mLog.text();
    }
}

TEST_F(InterpreterOpcodesTest, SchedulingWritesTheProcedureTable)
{
    IntAssembler a;
    IntAssembler::Label condition = a.newLabel();
    a.procedure("timed", PROCEDURE_FLAG_CRITICAL);
    a.procedure("conditional");
    a.procedure("imported", PROCEDURE_FLAG_IMPORTED);
    // The delay is multiplied by 1000 and added to the clock: 5000 + 2000 = 7000. The timed bit
    // joins the critical bit that the procedure was declared with.
    a.push(2).pushProcedure("timed").op(OP_DELAYED_CALL);
    a.push(condition).pushProcedure("conditional").op(OP_CONDITIONAL_CALL);
    a.op(OP_STOP_PROGRAM);
    a.bind(condition).bindProcedure("timed").bindProcedure("conditional").op(OP_NOOP);
    Program *program = run(a);

    ASSERT_FALSE(failed(program)) << mLog.text();
    EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_TIME), 7000u);
    EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_FLAGS),
        (uint32_t)(PROCEDURE_FLAG_CRITICAL | PROCEDURE_FLAG_TIMED));
    EXPECT_EQ(programProcedureGetField(program, 1, PROCEDURE_FIELD_CONDITION),
        (uint32_t)a.address(condition));
    EXPECT_EQ(programProcedureGetField(program, 1, PROCEDURE_FIELD_FLAGS),
        (uint32_t)PROCEDURE_FLAG_CONDITIONAL);

    // Cancel clears the whole entry, the imported and critical bits too.
    gHook = [](Program *p) { programStackPushInteger(p, 0); };
    IntAssembler b;
    b.procedure("timed", PROCEDURE_FLAG_CRITICAL);
    b.procedure("imported", PROCEDURE_FLAG_IMPORTED);
    // OP_CANCEL names entry 0 alone. The imported entry is reached by OP_CANCEL_ALL, which meets
    // entry 0 when it is already clear.
    b.push(2).pushProcedure("timed").op(OP_DELAYED_CALL).pushProcedure("timed").op(OP_CANCEL);
    b.op(OP_CANCEL_ALL).op(OP_STOP_PROGRAM);
    program = run(b);
    ASSERT_FALSE(failed(program)) << mLog.text();
    for (int index = 0; index < 2; index++) {
        for (ProcedureField field :
            { PROCEDURE_FIELD_FLAGS, PROCEDURE_FIELD_TIME, PROCEDURE_FIELD_CONDITION }) {
            EXPECT_EQ(programProcedureGetField(program, index, field), 0u);
        }
    }

    IntAssembler empty;
    empty.op(OP_CANCEL_ALL).op(OP_STOP_PROGRAM);
    program = run(empty);
    EXPECT_FALSE(failed(program));
}

TEST_F(InterpreterOpcodesTest, ExitAndDetachReleaseTheParent)
{
    IntAssembler a;
    a.op(OP_DETACH).op(OP_EXIT).op(OP_STOP_PROGRAM);
    Program *parent = load(a);
    Program *child = load(a);
    Program *detached = load(a);

    // Exit clears only the spawn wait; detach clears both and the parent's child link.
    parent->flags |= PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING;
    parent->child = child;
    child->parent = parent;
    // Starts at OP_EXIT, 2 bytes in because an opcode is one 16-bit word. Starting at the base
    // would detach first and clear the flags and the link that the exit has to deal with.
    child->instructionPointer = a.codeBase() + 2;
    _interpret(child, -1);
    EXPECT_TRUE(child->exited);
    EXPECT_NE(child->flags & PROGRAM_FLAG_EXITED, 0);
    EXPECT_EQ(parent->flags & PROGRAM_FLAG_SPAWN_WAITING, 0);
    EXPECT_EQ(parent->child, nullptr);  // released by the end of the slice (call wait)
    EXPECT_EQ(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);

    parent->flags |= PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING;
    parent->child = detached;
    detached->parent = parent;
    detached->instructionPointer = a.codeBase();
    // A slice of one opcode runs the detach alone. A longer one would go on to OP_EXIT and set
    // exited.
    _interpret(detached, 1);
    EXPECT_EQ(parent->flags & (PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING), 0);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(detached->parent, parent);  // keeps its link
    EXPECT_FALSE(detached->exited);

    IntAssembler b;
    b.op(OP_EXIT_PROGRAM).push(1);
    Program *ended = run(b);
    // Unlike OP_EXIT above, this opcode sets the flag but leaves exited false. The mask takes the
    // low half of the flags, which must hold the exited bit and nothing else.
    EXPECT_EQ(ended->flags & 0xFFFF, PROGRAM_FLAG_EXITED);
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->stack.count, 0);
}

TEST_F(InterpreterOpcodesTest, PopFlagsTakesOnlyKnownCheckFunctions)
{
    // A pointer that no program ever held as its check would be called as code.
    IntAssembler a;
    // OP_POP_FLAGS finds the window on top, the check function below it and the flags at the
    // bottom. The hook supplies the check, here the program's own address: a real pointer, but not
    // a check function.
    a.push(0x12).op(OP_TEST_HOOK).push(3).op(OP_POP_FLAGS).op(OP_STOP_PROGRAM);
    gHook = [](Program *p) { programStackPushPointer(p, p); };
    Program *program = run(a);
    EXPECT_TRUE(failed(program));
    EXPECT_TRUE(mLog.contains("Bad wait check"));

    // A null message marks a case that must pass; flags and func are then the values expected
    // after the opcode. An int 0 is accepted as no check at all, while an int 1 is refused because
    // its tag is not a pointer.
    const struct {
        const char *name;
        std::function<void(Program *)> check;
        const char *message;
        int flags;
        InterpretCheckWaitFunc *func;
    } cases[] = {
        { "int 0", [](Program *p) { programStackPushInteger(p, 0); }, nullptr, 0x2, nullptr },
        { "known", [](Program *p) { programStackPushPointer(p, (void *)_checkWait); }, nullptr, 0x2,
            _checkWait },
        { "int 1", [](Program *p) { programStackPushInteger(p, 1); }, "pointer expected, got c001",
            0, nullptr },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        gHook = c.check;
        IntAssembler b;
        // flags 0x10002: the high half goes.
        b.push(0x10002).op(OP_TEST_HOOK).push(3).op(OP_POP_FLAGS).op(OP_TEST_HOOK);
        Program *p = load(b);
        p->flags = 0;
        gHook = c.check;
        int seenFlags = -1;
        int seenWindow = -1;
        InterpretCheckWaitFunc *seenFunc = nullptr;
        int calls = 0;
        // The hook opcode stands in the code twice. The first call, before OP_POP_FLAGS, pushes
        // the check operand; the second, after it, records what the opcode set.
        gHook = [&](Program *q) {
            if (calls++ == 0) {
                c.check(q);
            } else {
                seenFlags = q->flags & 0xFFFF;
                seenWindow = q->windowId;
                seenFunc = q->checkWaitFunc;
                // Set after the flags were recorded, or it would show in them. No stop opcode
                // follows this hook in the code, so the hook has to stop the program itself.
                q->flags |= PROGRAM_FLAG_STOPPED;
            }
        };
        _interpret(p, 20);
        if (c.message != nullptr) {
            EXPECT_TRUE(failed(p));
            EXPECT_TRUE(mLog.contains(c.message));
            continue;
        }
        EXPECT_FALSE(failed(p)) << mLog.text();
        EXPECT_EQ(seenFlags, c.flags);
        EXPECT_EQ(seenWindow, 3);
        EXPECT_EQ(seenFunc, c.func);
    }
}

TEST_F(InterpreterOpcodesTest, ExternalVariablesThatAreNotExportedAreFatal)
{
    for (uint16_t opcode : { OP_FETCH_EXTERNAL, OP_STORE_EXTERNAL }) {
        SCOPED_TRACE(opcode);
        mLog.clear();
        IntAssembler a;
        int name = a.identifier("nowhere");
        if (opcode == OP_STORE_EXTERNAL) {
            a.push(5);
        }
        a.push(name).op(opcode).op(OP_STOP_PROGRAM);
        Program *program = run(a);
        EXPECT_TRUE(failed(program));
        EXPECT_TRUE(mLog.contains("External variable nowhere does not exist\n"));
    }
}

// Exports as scripts make them: one program exports and stores, a second reads and stores, and
// neither may take over the other's names.
TEST_F(InterpreterOpcodesTest, ExportedVariablesAndProceduresThroughTheOpcodes)
{
    IntAssembler owner;
    int shared = owner.identifier("shared");
    int count = owner.identifier("count");
    owner.push(shared).op(OP_EXPORT_VARIABLE).push(count).op(OP_EXPORT_VARIABLE);
    owner.push("from the owner").op(OP_TEST_HOOK).push(shared).op(OP_STORE_EXTERNAL);
    owner.push(7).push(count).op(OP_STORE_EXTERNAL);
    owner.push(0).pushProcedure("service").op(OP_EXPORT_PROCEDURE).op(OP_STOP_PROGRAM);
    owner.beginProcedure("service").endProcedure();
    gHook = [](Program *program) {  // the text as a dynamic string of the owner
        std::string text = programStackPopString(program);
        programStackPushString(program, text.c_str());
    };
    Program *first = run(owner, "owner.int");
    gHook = nullptr;
    ASSERT_FALSE(failed(first)) << mLog.text();

    // Another program reads both (names are case-blind) and stores a number.
    IntAssembler reader;
    // Each assembler has its own identifier table, so an offset pushed here means nothing to the
    // owner. The programs meet through the text of the name.
    reader.push(reader.identifier("SHARED")).op(OP_FETCH_EXTERNAL);
    reader.push(reader.identifier("count")).op(OP_FETCH_EXTERNAL);
    reader.push(8).push(reader.identifier("Count")).op(OP_STORE_EXTERNAL).op(OP_STOP_PROGRAM);
    Program *second = run(reader, "reader.int");
    ASSERT_FALSE(failed(second)) << mLog.text();
    ASSERT_EQ(second->stack.count, 2);
    // The text is looked up with the reader's program, so the fetch has to give the reader a
    // string in its own heap and not the owner's offset.
    EXPECT_EQ(second->stack.values[0].opcode, VALUE_TYPE_DYNAMIC_STRING);
    EXPECT_STREQ(programGetString(
                     second, second->stack.values[0].opcode, second->stack.values[0].integerValue),
        "from the owner");
    EXPECT_EQ(second->stack.values[1].opcode, VALUE_TYPE_INT);
    EXPECT_EQ(second->stack.values[1].integerValue, 7);

    // The owner reads what the reader stored.
    IntAssembler check;
    check.push(check.identifier("count")).op(OP_FETCH_EXTERNAL).op(OP_STOP_PROGRAM);
    Program *third = run(check, "other.int");
    ASSERT_EQ(third->stack.count, 1);
    EXPECT_EQ(third->stack.values[0].integerValue, 8);

    // Another program's export of either kind is fatal; the owner exporting again is not, and
    // resets the variable to 0.
    struct Case {
        // The name the program is loaded under, which decides about ownership. The last case is a
        // new program, but as it is named owner.int too, it may export count again.
        const char *program;
        std::function<void(IntAssembler &)> code;
        const char *fatal;
    };

    const Case cases[] = {
        { "reader.int",
            [](IntAssembler &a) { a.push(a.identifier("shared")).op(OP_EXPORT_VARIABLE); },
            "External variable shared already exists" },
        { "reader.int",
            [](IntAssembler &a) {
                a.push(0).pushProcedure("service").op(OP_EXPORT_PROCEDURE);
                a.beginProcedure("service").endProcedure();
            },
            "Error exporting procedure service" },
        { "owner.int",
            [](IntAssembler &a) { a.push(a.identifier("count")).op(OP_EXPORT_VARIABLE); },
            nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fatal != nullptr ? c.fatal : "owner again");
        mLog.clear();
        IntAssembler a;
        IntAssembler::Label body = a.newLabel();
        a.jump(body);
        a.bind(body);
        c.code(a);
        a.op(OP_STOP_PROGRAM);
        Program *program = run(a, c.program);
        EXPECT_EQ(failed(program), c.fatal != nullptr) << mLog.text();
        if (c.fatal != nullptr) {
            EXPECT_TRUE(mLog.contains(std::string("Error during execution: ") + c.fatal + "\n"))
                << mLog.text();
        }
    }
    ProgramValue value;
    ASSERT_EQ(externalVariableGetValue(third, "count", value), 0);
    EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(value.integerValue, 0);
    int address = 0;
    int arguments = -1;
    EXPECT_EQ(externalProcedureGetProgram("service", &address, &arguments), first);
    _exportClearAllVariables();
}

// A hostile program names an identifier outside its table, or returns to a caller that is no
// program.
TEST_F(InterpreterOpcodesTest, HostileIdentifiersAndCallersAreFatal)
{
    // 0x7FFF and 1 << 20 lie beyond the short identifier table and -1 lies before it. The name
    // "known" gives the table an entry, so the range check is what gets tested.
    for (uint16_t opcode : { OP_FETCH_EXTERNAL, OP_STORE_EXTERNAL, OP_EXPORT_VARIABLE }) {
        for (int offset : { 0x7FFF, -1, 1 << 20 }) {
            SCOPED_TRACE(testing::Message() << std::hex << opcode << " " << offset);
            mLog.clear();
            IntAssembler a;
            a.identifier("known");
            a.push(5).push(offset).op(opcode).op(OP_STOP_PROGRAM);
            Program *program = run(a);
            EXPECT_TRUE(failed(program));
            char message[64];
            // The offset is printed as unsigned hex, so -1 is expected as ffffffff and 1 << 20 as
            // 100000.
            snprintf(message, sizeof(message), "Bad identifier offset %x.\n", offset);
            EXPECT_TRUE(mLog.contains(message)) << mLog.text();
        }
    }

    // The extern returns pop the caller off the return stack: an int, or a pointer to something
    // that is no program, is refused before anything is written through it.
    int notAProgram = 0;
    for (uint16_t opcode : { OP_POP_FLAGS_RETURN_EXTERN, OP_POP_FLAGS_EXIT_EXTERN,
             OP_POP_FLAGS_RETURN_VAL_EXTERN, OP_POP_FLAGS_RETURN_VAL_EXIT_EXTERN }) {
        for (bool pointer : { false, true }) {
            SCOPED_TRACE(testing::Message() << std::hex << opcode << " " << pointer);
            mLog.clear();
            gHook = [&](Program *program) {
                if (pointer) {
                    ProgramValue value;
                    value.opcode = VALUE_TYPE_PTR;
                    value.pointerValue = &notAProgram;
                    programReturnStackPushValue(program, value);
                } else {
                    programReturnStackPushInteger(program, 12345);
                }
            };
            IntAssembler a;
            a.push(0).op(OP_D_TO_A);                        // this program's return address
            a.push(0).op(OP_D_TO_A).push(0).op(OP_D_TO_A);  // the caller's flags and check
            a.op(OP_TEST_HOOK);
            a.push(0).push(0).push(0);  // this program's flags, check and window
            // The two VAL opcodes take a result from above the window. It is supplied so that the
            // stack is complete and the bad caller is the one thing wrong.
            if (opcode == OP_POP_FLAGS_RETURN_VAL_EXTERN
                || opcode == OP_POP_FLAGS_RETURN_VAL_EXIT_EXTERN) {
                a.push(99);  // the result
            }
            a.op(opcode).op(OP_STOP_PROGRAM);
            Program *program = run(a);
            EXPECT_TRUE(failed(program));
            EXPECT_TRUE(mLog.contains("Error during execution: Bad calling program "))
                << mLog.text();
            EXPECT_EQ(notAProgram, 0);
        }
    }
    gHook = nullptr;
}

}  // namespace

namespace {

// The sweep skips heaps that nothing touched since a pass that changed nothing; a reference
// dropped after such quiet slices must still free its string at the end of that slice.
TEST_F(InterpreterOpcodesTest, StringsDroppedAfterQuietSlicesAreStillFreed)
{
    // The addition makes one dynamic string, "abcd", held by the single reference in stack slot 0.
    // The loop then calls the hook and jumps back without end, so the slice length alone ends each
    // run.
    IntAssembler a;
    a.push("ab").push("cd").op(OP_ADD);
    IntAssembler::Label loop = a.here();
    a.op(OP_TEST_HOOK).jump(loop);
    Program *program = load(a);
    bool drop = false;
    gHook = [&](Program *p) {
        // After the swap to an int the count is 1 again, so later rounds of the loop merely
        // replace the int. The slot must not stay empty, as the checks below read values[0].
        if (drop && p->stack.count == 1) {
            programStackPopValue(p);
            programStackPushInteger(p, 0);
        }
    };

    for (int slice = 0; slice < 5; slice++) {
        _interpret(program, 7);
    }
    ASSERT_EQ(program->stack.values[0].opcode, VALUE_TYPE_DYNAMIC_STRING);
    int offset = program->stack.values[0].integerValue;
    int16_t size;
    // The signed 16-bit size starts the block. It is positive while the string is in use and
    // negative once the block is free.
    memcpy(&size, program->dynamicStrings + offset, sizeof(size));
    EXPECT_GT(size, 0);

    drop = true;
    // This one slice has to drop the reference and also sweep at its end; a free that came a slice
    // later would fail here.
    _interpret(program, 7);
    EXPECT_EQ(program->stack.values[0].opcode, VALUE_TYPE_INT);
    memcpy(&size, program->dynamicStrings + offset, sizeof(size));
    EXPECT_LT(size, 0);  // free
}

}  // namespace
