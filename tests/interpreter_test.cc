/*
 * Runs small assembled programs through _interpret and checks what each slice leaves behind:
 * stacks, flags, string heap entries, wait times and logged errors. A test builds code with
 * IntAssembler, loads it through the fixture, which owns the program from then on, and runs slices
 * of a chosen length. Two extra opcodes connect scripts to the tests: one calls gHook from inside
 * a running slice, the other raises gCounted, so the counter tells how far execution got. The
 * clock is the global gNow, which moves when a test assigns it. These globals are shared by the
 * tests, so SetUp resets them before each one.
 */
#include "interpreter.h"

#include <functional>
#include <limits.h>
#include <math.h>
#include <string.h>
#include <string>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "int_assembler.h"

namespace {

// Test opcodes: one runs a hook inside the slice, one counts the steps that reach it.
constexpr uint16_t OP_TEST_HOOK = 0x82F0;
constexpr uint16_t OP_TEST_COUNT = 0x82F1;

// A handler receives just the program, so a test passes its body through this global. It is a
// std::function so that lambdas with captures fit.
std::function<void(Program *)> gHook;
int gCounted = 0;
unsigned int gNow = 0;

void opTestHook(Program *program)
{
    // Without a hook the opcode does nothing, so a hook program can also be loaded just for its
    // stacks and string heap.
    if (gHook) {
        gHook(program);
    }
}

void opTestCount(Program *program)
{
    (void)program;
    gCounted++;
}

unsigned int testClock()
{
    return gNow;
}

int testOutput(char *text)
{
    (void)text;
    // The text is dropped here; tests look for output in mLog instead.
    return 1;
}

class InterpreterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fixture object is built anew for every test, so the flag is static: the core handlers
        // are registered once per process, while the two test opcodes below are registered again
        // each time.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        interpreterRegisterOpcode(OP_TEST_COUNT, opTestCount);
        gHook = nullptr;
        gCounted = 0;
        gNow = 1000;
        interpreterSetTimerFunc(testClock);
    }

    // Runs after the test body has returned, so a hook that captured the body's locals by
    // reference would now dangle; it is cleared along with the programs.
    void TearDown() override
    {
        for (Program *program : mPrograms) {
            programFree(program);
        }
        gHook = nullptr;
        interpreterSetTimerFunc(nullptr);
    }

    // Hands ownership to the fixture: TearDown frees what is loaded here, so a test must not free
    // it itself. A failed load is recorded but does not stop the test, and null is returned.
    Program *load(const IntAssembler &assembler, const char *name = "test.int")
    {
        Program *program = assembler.load(name);
        EXPECT_NE(program, nullptr);
        if (program != nullptr) {
            mPrograms.push_back(program);
        }
        return program;
    }

    // A program whose "main" runs the hook once, then counts and stops.
    Program *hookProgram()
    {
        IntAssembler a;
        // The procedure name matters: fatal errors log the procedure they happened in, and the
        // tests look for "main". OP_TEST_COUNT directly after the hook shows whether the slice
        // went on once the hook was done.
        a.bindProcedure("main").op(OP_TEST_HOOK).op(OP_TEST_COUNT).op(OP_EXIT);
        return load(a);
    }

    // A program that ended normally has the exited flag without the error flag, so both bits have
    // to be set.
    static bool failed(Program *program)
    {
        return (program->flags & (PROGRAM_FLAG_EXITED | PROGRAM_FLAG_ERROR))
            == (PROGRAM_FLAG_EXITED | PROGRAM_FLAG_ERROR);
    }

    // A heap entry is a signed 16-bit size, a 16-bit reference count, then the text. The size
    // covers the text with its terminator and padding, not the 4-byte header, and is negative for
    // a free entry. Offsets count from the start of the heap, whose first entry is at 4. memcpy
    // reads the field without relying on alignment.
    static int16_t entrySize(Program *program, int offset)
    {
        int16_t size;
        memcpy(&size, program->dynamicStrings + offset, sizeof(size));
        return size;
    }

    static uint16_t entryCount(Program *program, int offset)
    {
        uint16_t count;
        memcpy(&count, program->dynamicStrings + offset + 2, sizeof(count));
        return count;
    }

    DebugCapture mLog;
    std::vector<Program *> mPrograms;
};

TEST_F(InterpreterTest, StackLimitsAndTypedPopsRaiseTheirFatalErrors)
{
    // The message is the part after "Error during execution: "; the body provokes the error from
    // inside a slice.
    struct Case {
        const char *message;
        std::function<void(Program *)> body;
    };

    const Case cases[] = {
        { "programStackPushValue: Stack overflow.",
            [](Program *p) {
                // One push more than the 4097 that fit, so the last one fails.
                for (int i = 0; i < 4098; i++) {
                    programStackPushInteger(p, i);
                }
            } },
        { "programReturnStackPushValue: Stack overflow.",
            [](Program *p) {
                for (int i = 0; i < 4098; i++) {
                    programReturnStackPushInteger(p, i);
                }
            } },
        { "programStackPopValue: Stack underflow.", [](Program *p) { programStackPopValue(p); } },
        { "programReturnStackPopValue: Stack underflow.",
            [](Program *p) { programReturnStackPopValue(p); } },
        { "integer expected, got a001",
            [](Program *p) {
                // The number in the message is the tag of the value found, not of the type asked
                // for: a001 is a float, c001 an int, e001 a pointer.
                programStackPushFloat(p, 1.0f);
                programStackPopInteger(p);
            } },
        { "float expected, got c001",
            [](Program *p) {
                programStackPushInteger(p, 1);
                programStackPopFloat(p);
            } },
        { "string expected, got e001",
            [](Program *p) {
                programStackPushPointer(p, p);
                programStackPopString(p);
            } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        mLog.clear();
        // Each case needs a fresh program, because a fatal error leaves the old one exited.
        Program *program = hookProgram();
        gHook = c.body;
        _interpret(program, -1);
        EXPECT_TRUE(failed(program));
        // The counter is not reset between cases: the error must leave the slice before
        // OP_TEST_COUNT, so it stays 0 throughout.
        EXPECT_EQ(gCounted, 0);
        EXPECT_TRUE(mLog.contains(std::string("\nError during execution: ") + c.message + "\n"));
        EXPECT_TRUE(mLog.contains("Current script: test.int, procedure main"));
    }

    // Exactly 4097 values fit on each stack.
    Program *program = hookProgram();
    gHook = [](Program *p) {
        for (int i = 0; i < 4097; i++) {
            programStackPushInteger(p, i);
            programReturnStackPushInteger(p, i);
        }
    };
    // The steps after the hook push nothing, so the counts below are exactly what the hook left.
    _interpret(program, -1);
    EXPECT_FALSE(failed(program));
    EXPECT_EQ(program->stack.count, 4097);
    EXPECT_EQ(program->returnStack.count, 4097);
}

TEST_F(InterpreterTest, TypedPopsAcceptTheirKinds)
{
    Program *program = hookProgram();
    // Values are pushed and popped here from outside any slice, which works the same as long as
    // nothing fails.
    programStackPushFloat(program, 1.5f);
    EXPECT_EQ(programStackPopFloat(program), 1.5f);
    programStackPushString(program, "abc");
    EXPECT_STREQ(programStackPopString(program), "abc");

    // With no program running the failure is only logged and the pop gives a neutral value.
    mLog.clear();
    EXPECT_EQ(programStackPopInteger(program), 0);
    EXPECT_TRUE(mLog.contains("programStackPopValue: Stack underflow."));
    EXPECT_TRUE(mLog.contains("No current script"));
    EXPECT_FALSE(failed(program));
}

TEST_F(InterpreterTest, ValueTruthAndConversions)
{
    ProgramValue value;
    EXPECT_TRUE(value.isInt() && value.isEmpty());
    EXPECT_FALSE(ProgramValue(3).isEmpty());
    EXPECT_TRUE(ProgramValue((Object *)nullptr).isPointer());
    EXPECT_TRUE(ProgramValue((Object *)nullptr).isEmpty());

    // The same integer 4 serves two tags: as a dynamic string it is ignored and the value is
    // empty, as a static string below it makes the value non-empty.
    value.opcode = VALUE_TYPE_DYNAMIC_STRING;
    value.integerValue = 4;
    EXPECT_TRUE(value.isString() && value.isEmpty());  // every dynamic string is empty
    value.opcode = VALUE_TYPE_STRING;
    EXPECT_FALSE(value.isEmpty());
    value.integerValue = 0;
    EXPECT_TRUE(value.isEmpty());

    value.opcode = VALUE_TYPE_FLOAT;
    // Truth is a comparison with zero: negative zero equals it and is empty, while NaN equals
    // nothing and is not, although it converts to 0.
    value.floatValue = -0.0f;
    EXPECT_TRUE(value.isEmpty());
    value.floatValue = NAN;
    EXPECT_FALSE(value.isEmpty());
    EXPECT_EQ(value.asInt(), 0);
    value.floatValue = -2.75f;
    EXPECT_EQ(value.asInt(), -2);
    // Casting a float outside the int range is undefined in C++, so asInt has to bound it: too
    // large gives INT_MAX, too small INT_MIN.
    value.floatValue = 1e20f;
    EXPECT_EQ(value.asInt(), INT_MAX);
    // 2^31 is the first float past INT_MAX; the float below it converts exactly.
    value.floatValue = 2147483648.0f;
    EXPECT_EQ(value.asInt(), INT_MAX);
    value.floatValue = 2147483520.0f;
    EXPECT_EQ(value.asInt(), 2147483520);
    value.floatValue = -2147483648.0f;
    EXPECT_EQ(value.asInt(), INT_MIN);
    // Floats are 256 apart just below -2^31, so this is the first one under INT_MIN.
    value.floatValue = -2147483904.0f;
    EXPECT_EQ(value.asInt(), INT_MIN);
    EXPECT_EQ(ProgramValue(7).asFloat(), 7.0f);
}

TEST_F(InterpreterTest, InterningReusesEqualTextsAndSizesEntries)
{
    Program *program = hookProgram();
    // No entry starts at offset 0, so 0 can stand for failure.
    EXPECT_EQ(programPushString(nullptr, "abc"), 0);
    EXPECT_EQ(programPushString(program, "abc"), 4);
    EXPECT_EQ(programPushString(program, "abc"), 4);
    // Interning alone leaves the reference count at 0; each push of the string on the stack adds
    // one, hence 2 below.
    programStackPushString(program, "abc");
    programStackPushString(program, "abc");
    EXPECT_EQ(entryCount(program, 4), 2);
    EXPECT_EQ(entrySize(program, 4), 4);  // 3 characters: 4 bytes

    int offset = programPushString(program, "abcd");
    // The first entry takes a 4-byte header and 4 bytes of text from offset 4, so the next starts
    // at 12.
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(entrySize(program, offset), 6);  // 4 characters: 6 bytes
    EXPECT_STREQ(programGetString(program, VALUE_TYPE_DYNAMIC_STRING, offset), "abcd");

    // A text longer than an entry can hold is cut.
    std::string huge(40000, 'x');
    offset = programPushString(program, huge.c_str());
    // 32766 is the largest even size that a signed 16-bit field holds, which leaves 32765
    // characters and the terminator.
    EXPECT_EQ(entrySize(program, offset), 32766);
    EXPECT_EQ(strlen(programGetString(program, VALUE_TYPE_DYNAMIC_STRING, offset)), 32765u);
}

TEST_F(InterpreterTest, InterningFillsFreeEntriesLargerThanNeeded)
{
    struct Case {
        const char *freed;   // becomes the free entry at offset 4
        int expectedOffset;  // where "xyz" (4 bytes) lands
        int expectedSize;
        int restSize;  // free entry left behind, 0 for none
    };

    // Freed sizes are 4, 6 and 10. In the first case "keep" takes 6 bytes at 12, so the new entry
    // is appended at 12 + 4 + 6 = 22. Two spare bytes cannot hold a header, so the entry keeps
    // size 6. Six spare bytes make a 4-byte header and a free entry of 2.
    const Case cases[] = {
        { "abc", 22, 4, 0 },       // exactly the size: not taken
        { "abcde", 4, 6, 0 },      // two bytes more: taken whole
        { "abcdefghi", 4, 4, 2 },  // six bytes more: split
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.freed);
        Program *program = hookProgram();
        programPushString(program, c.freed);
        programStackPushString(program, "keep");  // holds the entry after the freed one
        _interpret(program, 0);                   // sweeps
        // The length plus terminator, rounded up to even: 3 characters give 4, 5 give 6, 9 give
        // 10.
        int freedSize = (int)(strlen(c.freed) + 2) & ~1;
        ASSERT_EQ(entrySize(program, 4), -freedSize);

        int offset = programPushString(program, "xyz");
        EXPECT_EQ(offset, c.expectedOffset);
        EXPECT_EQ(entrySize(program, offset), c.expectedSize);
        EXPECT_EQ(entryCount(program, offset), 0);
        EXPECT_STREQ(programGetString(program, VALUE_TYPE_DYNAMIC_STRING, offset), "xyz");
        if (c.restSize != 0) {
            // The rest follows the new entry: 4 for its offset, 4 for its header, then its size,
            // so 12 in the split case.
            EXPECT_EQ(entrySize(program, 4 + 4 + c.expectedSize), -c.restSize);
        }
    }
}

TEST_F(InterpreterTest, EqualTextBehindALargeEnoughFreeEntryIsNotFound)
{
    Program *program = hookProgram();
    programPushString(program, "a longer text");
    programStackPushString(program, "abc");
    // 22 here: the 13 characters before it take 14 bytes after their header at 4.
    int kept = program->stack.values[0].integerValue;
    _interpret(program, 0);

    // The walk meets the free entry first.
    int offset = programPushString(program, "abc");
    // "abc" now exists twice, at 4 and at 22, so different offsets do not prove different texts.
    // The next lookup meets the copy at 4 first.
    EXPECT_EQ(offset, 4);
    EXPECT_NE(offset, kept);
    EXPECT_EQ(programPushString(program, "abc"), 4);
}

TEST_F(InterpreterTest, SweepFreesUnreferencedAndMergesOneNeighbourPerPass)
{
    Program *program = hookProgram();
    // 7 characters and the terminator make 8 bytes, so the entries lie 12 apart. "ddd" is held by
    // the stack and follows them.
    int a = programPushString(program, "aaaaaaa");  // 8 bytes
    int b = programPushString(program, "bbbbbbb");
    int c = programPushString(program, "ccccccc");
    programStackPushString(program, "ddd");
    EXPECT_EQ(b, a + 12);
    EXPECT_EQ(c, b + 12);

    // When the walk frees an entry, the one after it has not been freed yet, so there is nothing
    // to merge with.
    _interpret(program, 0);  // all three become free, none merges yet
    EXPECT_EQ(entrySize(program, a), -8);
    EXPECT_EQ(entrySize(program, b), -8);
    EXPECT_EQ(entrySize(program, c), -8);

    _interpret(program, 0);  // a swallows b; the walk steps over both
    // A merge also gains the neighbour's header: 8 + 4 + 8 = 20, and with c in the third pass 20 +
    // 4 + 8 = 32.
    EXPECT_EQ(entrySize(program, a), -20);
    EXPECT_EQ(entrySize(program, c), -8);

    _interpret(program, 0);
    EXPECT_EQ(entrySize(program, a), -32);
    EXPECT_STREQ(programStackPopString(program), "ddd");

    // A string pushed and popped within a slice is gone after it.
    Program *other = hookProgram();
    gHook = [](Program *p) {
        programStackPushString(p, "temp");
        programStackPopValue(p);
    };
    // The pop takes the count back to 0 and the sweep at the end of the slice frees the entry,
    // whose 4 characters took 6 bytes.
    _interpret(other, -1);
    EXPECT_EQ(entrySize(other, 4), -6);
}

TEST_F(InterpreterTest, SweepRefusesMergesBeyondTheEntryLimit)
{
    Program *program = hookProgram();
    std::string big(20000, 'x');
    programPushString(program, big.c_str());
    // The texts must differ, or the second push would return the first entry.
    big[0] = 'y';
    programPushString(program, big.c_str());
    _interpret(program, 0);
    // The first slice frees both entries, the second tries the merge. It would need 20002 + 4 +
    // 20002 = 40008 bytes, more than the 16-bit size can express, so both stay separate.
    _interpret(program, 0);
    EXPECT_TRUE(mLog.contains("merged string would be too long, size 20006 20002\n"));
    EXPECT_EQ(entrySize(program, 4), -20002);
}

TEST_F(InterpreterTest, InterningATextOfTheSameHeapSurvivesGrowth)
{
    Program *program = hookProgram();
    std::string text(200, 'q');
    // A single different character, so that a wrongly copied text would show up by its position.
    text[100] = 'r';
    int offset = programPushString(program, text.c_str());
    char *inside = programGetString(program, VALUE_TYPE_DYNAMIC_STRING, offset) + 1;
    for (int i = 0; i < 8; i++) {
        // Each call appends and may move the heap under its own argument.
        offset = programPushString(program, inside);
        // The pointer has to be fetched again after each push, since the old one may point into a
        // heap that has moved. Each turn drops one more character, so every text is new.
        inside = programGetString(program, VALUE_TYPE_DYNAMIC_STRING, offset) + 1;
    }
    // Nine characters were dropped in all, one before the loop and eight in it: 200 - 9 = 191, and
    // the marker moves from 100 to 91.
    EXPECT_EQ(strlen(inside), 191u);
    EXPECT_EQ(inside[91], 'r');
}

TEST_F(InterpreterTest, ReferenceAnomaliesAreOnlyLogged)
{
    Program *program = hookProgram();
    int offset = programPushString(program, "abc");
    // The entry was interned but never pushed, so its count is already 0. The decrement is logged
    // and the count stays 0 instead of wrapping to 65535.
    _interpretDecStringRef(program, VALUE_TYPE_DYNAMIC_STRING, offset);
    EXPECT_TRUE(mLog.contains("Reference count zero for abc!\n"));
    EXPECT_EQ(entryCount(program, offset), 0);
    _interpretDecStringRef(program, VALUE_TYPE_INT, offset);  // not a dynamic string: ignored
}

TEST_F(InterpreterTest, SliceRunsExactlyItsCount)
{
    IntAssembler a;
    for (int i = 0; i < 50; i++) {
        a.op(OP_TEST_COUNT);
    }
    Program *program = load(a);
    _interpret(program, 0);
    EXPECT_EQ(gCounted, 0);
    // A program starts at address 0 with a jump to its code, which takes two steps; tests that
    // count steps have to allow for them.
    _interpret(program, 1);  // the entry jump: push and OP_JUMP
    _interpret(program, 1);
    EXPECT_EQ(gCounted, 0);
    _interpret(program, 10);
    EXPECT_EQ(gCounted, 10);
    _interpret(program, 7);
    EXPECT_EQ(gCounted, 17);
    // Taken from the test clock, which stands at 1000 throughout.
    EXPECT_EQ(program->firstRunTime, 1000);
}

TEST_F(InterpreterTest, CriticalSectionsAreNotCounted)
{
    IntAssembler a;
    a.op(OP_CRITICAL_START);
    for (int i = 0; i < 20; i++) {
        a.op(OP_TEST_COUNT);
    }
    a.op(OP_CRITICAL_DONE);
    for (int i = 0; i < 10; i++) {
        a.op(OP_TEST_COUNT);
    }
    a.op(OP_EXIT);

    // Entered within a slice, the section runs to its end whatever the count left.
    Program *program = load(a);
    // Two steps for the entry jump and one for OP_CRITICAL_START use up the count. The 20 steps of
    // the section still run, and none of the ten after it.
    _interpret(program, 3);
    EXPECT_EQ(gCounted, 20);

    // In a section when the slice starts: the section, then three counted steps.
    for (int count : { 0, -1 }) {
        SCOPED_TRACE(count);
        gCounted = 0;
        program = load(a);
        _interpret(program, 2);  // the entry jump
        // Set by hand, because the slice above stopped just before OP_CRITICAL_START.
        program->flags |= PROGRAM_FLAG_CRITICAL_SECTION;
        _interpret(program, count);
        EXPECT_EQ(gCounted, 23);
    }
}

TEST_F(InterpreterTest, BadAndUndefinedOpcodesAreFatal)
{
    struct Case {
        uint16_t opcode;
        std::string message;
    };

    // The bad opcode text shows the value in hex, then its low byte as a character, then in
    // decimal. Values without the high bit are bad opcodes; those with it but without a handler
    // are undefined.
    const Case cases[] = {
        { 0x0001, std::string("Bad opcode 1 \x01 1.") },
        { 0x7FFF, std::string("Bad opcode 7fff \xff 32767.") },
        { 0x82FF, "Undefined opcode 82ff." },
        { 0x83FF, "Undefined opcode 83ff." },
        // Only the int, float and static-string tags are literals.
        { 0xE001, "Bad literal e001." },
        { 0x9801, "Bad literal 9801." },
        { 0xF001, "Bad literal f001." },
        { 0xB001, "Bad literal b001." },
        { 0x8401, "Bad literal 8401." },
        { 0x8001, "Bad literal 8001." },
        { 0xC401, "Bad literal c401." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        mLog.clear();
        IntAssembler a;
        // A procedure before the failing one shows that the error names the one being executed.
        // Its single count is also what gCounted should be, since the error comes before the
        // second.
        a.bindProcedure("first").op(OP_TEST_COUNT);
        // A value first, so that the stack has room and the literal would take the fast path.
        a.bindProcedure("second").push(1).word16(c.opcode).word32(4).op(OP_TEST_COUNT);
        gCounted = 0;
        Program *program = load(a);
        _interpret(program, -1);
        EXPECT_TRUE(failed(program));
        EXPECT_EQ(gCounted, 1);
        EXPECT_TRUE(mLog.contains("\nError during execution: " + c.message + "\n"));
        EXPECT_TRUE(mLog.contains("Current script: test.int, procedure second"));
        // The fatal path has to clear the current program as a normal end of slice does.
        EXPECT_EQ(gInterpreterCurrentProgram, nullptr);

        // Later slices stop before their first instruction.
        _interpret(program, 10);
        EXPECT_EQ(gCounted, 1);
    }
}

TEST_F(InterpreterTest, LiteralsAndJumpsStayInsideTheImage)
{
    IntAssembler a;
    a.push(42).push(1.5f).push("hello");
    Program *program = load(a);
    // Two steps for the entry jump and one for each literal, ending right at the end of the image
    // without running past it.
    _interpret(program, 5);
    ASSERT_EQ(program->stack.count, 3);
    EXPECT_STREQ(programStackPopString(program), "hello");
    EXPECT_EQ(programStackPopFloat(program), 1.5f);
    EXPECT_EQ(programStackPopInteger(program), 42);

    // Running off the end, jumping outside, and a literal cut by the end.
    const std::function<void(IntAssembler &)> bodies[] = {
        [](IntAssembler &b) { b.op(OP_NOOP); },
        [](IntAssembler &b) { b.push(100000).op(OP_JUMP); },
        [](IntAssembler &b) { b.push(-2).op(OP_JUMP); },
        [](IntAssembler &b) { b.word16(VALUE_TYPE_INT).word16(0); },
    };
    // The four bodies leave the image in different ways but have to end in the same error. The
    // last one has two of a literal's four operand bytes.
    for (const auto &body : bodies) {
        mLog.clear();
        IntAssembler b;
        body(b);
        program = load(b);
        _interpret(program, -1);
        EXPECT_TRUE(failed(program));
        EXPECT_TRUE(mLog.contains("outside the program."));
    }
}

TEST_F(InterpreterTest, RegistrationRangeAndReplacement)
{
    // 0x82FF is the last opcode that registration accepts; 0x8300 ends the process.
    interpreterRegisterOpcode(0x82FF, opTestCount);
    IntAssembler a;
    a.word16(0x82FF).word16(0x82FF);
    Program *program = load(a);
    _interpret(program, 4);
    EXPECT_EQ(gCounted, 2);
    // Handlers outlive a test and SetUp does not reset this one; another test expects 0x82FF to be
    // undefined.
    interpreterRegisterOpcode(0x82FF, nullptr);

    // The call exits, so it runs as a death test, in a process of its own.
    EXPECT_EXIT(interpreterRegisterOpcode(0x8300, opTestCount), testing::ExitedWithCode(1),
        "ashvale: Too many opcodes! \\(status 1\\)");
}

TEST_F(InterpreterTest, FatalErrorInANestedSliceStopsOnlyTheInnerProgram)
{
    IntAssembler inner;
    inner.bindProcedure("inner_proc").op(OP_NOOP).word16(0x82FE);
    Program *innerProgram = load(inner, "inner.int");

    Program *outer = hookProgram();
    Program *seenCurrent = nullptr;
    gHook = [&](Program *p) {
        _interpret(innerProgram, -1);
        // Read after the nested slice has failed: the outer program must be current again, or
        // later errors in the hook would name the wrong script.
        seenCurrent = gInterpreterCurrentProgram;
        programStackPushInteger(p, 9);
    };
    _interpret(outer, -1);

    EXPECT_TRUE(failed(innerProgram));
    EXPECT_FALSE(failed(outer));
    EXPECT_EQ(seenCurrent, outer);
    // The hook returned and the outer slice went on to its next instruction, so the inner error
    // unwound no further than the inner call.
    EXPECT_EQ(gCounted, 1);
    EXPECT_EQ(programStackPopInteger(outer), 9);
    EXPECT_TRUE(mLog.contains("Undefined opcode 82fe."));
    EXPECT_TRUE(mLog.contains("Current script: inner.int, procedure inner_proc"));
}

TEST_F(InterpreterTest, AFailedCallStartChildReleasesItsParentOnItsNextSlice)
{
    IntAssembler a;
    a.word16(0x82FE);
    Program *child = load(a);
    Program *parent = hookProgram();
    // The call relation is set up by hand: the parent waits, and each program points to the other.
    parent->flags |= PROGRAM_FLAG_CALL_WAITING;
    parent->child = child;
    child->parent = parent;

    _interpret(child, -1);
    EXPECT_TRUE(failed(child));
    EXPECT_NE(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);  // the fatal path skips it

    // The child has already failed and runs nothing more, but starting a slice on it still wakes
    // the parent and clears the links on both sides.
    _interpret(child, 10);
    EXPECT_EQ(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(child->parent, nullptr);
}

TEST_F(InterpreterTest, BlockedProgramsDoNotRun)
{
    IntAssembler a;
    a.op(OP_TEST_COUNT).op(OP_TEST_COUNT);
    for (int flag : { PROGRAM_FLAG_CALL_WAITING, PROGRAM_FLAG_SPAWN_WAITING, PROGRAM_FLAG_STOPPED,
             PROGRAM_FLAG_LEAVE_SLICE }) {
        SCOPED_TRACE(flag);
        gCounted = 0;
        Program *program = load(a);
        program->flags |= flag;
        _interpret(program, -1);
        EXPECT_EQ(gCounted, 0);
        // Still 0: not even the entry jump was run.
        EXPECT_EQ(program->instructionPointer, 0);
        // Leaving the slice lasts one slice only.
        EXPECT_EQ(program->flags & PROGRAM_FLAG_LEAVE_SLICE, 0);
    }
}

TEST_F(InterpreterTest, WaitHoldsTheProgramUntilItsTimePasses)
{
    IntAssembler a;
    a.op(OP_WAIT, { 100 }).op(OP_TEST_COUNT).op(OP_EXIT);

    Program *program = load(a);
    // Four steps reach the wait, which then ends the slice although six of its ten are left.
    _interpret(program, 10);
    EXPECT_NE(program->flags & PROGRAM_FLAG_WAITING, 0);
    EXPECT_EQ(program->waitStart, 1000u);
    EXPECT_EQ(program->waitEnd, 1100u);
    EXPECT_EQ(gCounted, 0);

    // The end time itself still counts as waiting; the program goes on once the clock is past it,
    // at 1101.
    gNow = 1100;
    _interpret(program, 10);
    EXPECT_EQ(gCounted, 0);

    gNow = 1101;
    _interpret(program, 10);
    EXPECT_EQ(gCounted, 1);
    EXPECT_EQ(program->flags & PROGRAM_FLAG_WAITING, 0);
    // The wait check must be gone as well, or it would be asked again in later slices.
    EXPECT_EQ(program->checkWaitFunc, nullptr);
}

TEST_F(InterpreterTest, WaitInsideARunToEndOrACriticalSectionEndsTheRun)
{
    IntAssembler a;
    a.op(OP_WAIT, { 50 }).op(OP_TEST_COUNT).op(OP_EXIT);
    IntAssembler b;
    // The section is still open at the wait, so this also shows that a wait overrides the
    // uncounted run of a critical section.
    b.op(OP_CRITICAL_START).op(OP_WAIT, { 50 }).op(OP_TEST_COUNT).op(OP_EXIT);

    for (const IntAssembler *assembler : { &a, &b }) {
        gNow = 1000;
        gCounted = 0;
        Program *program = load(*assembler);
        _interpret(program, -1);  // would spin for 50 ms if it asked again and again
        EXPECT_NE(program->flags & PROGRAM_FLAG_WAITING, 0);
        EXPECT_EQ(gCounted, 0);
        // One past the end of the wait, 1000 + 50.
        gNow = 1051;
        _interpret(program, -1);
        EXPECT_EQ(gCounted, 1);
        EXPECT_TRUE(program->exited);
    }
}

TEST_F(InterpreterTest, InterpreterTimeDoesNotWrap)
{
    // 0x100 short of where the 32-bit clock wraps, so a wait of 0x200 ends at 0x100000100, beyond
    // 32 bits.
    gNow = 0xFFFFFF00u;
    interpreterSetTimerFunc(testClock);
    IntAssembler a;
    a.op(OP_WAIT, { 0x200 }).op(OP_TEST_COUNT);
    Program *program = load(a);
    _interpret(program, 10);
    EXPECT_EQ(program->waitEnd, 0x100000100ull);

    gNow = 0x50;  // the hook wrapped
    _interpret(program, 10);
    EXPECT_EQ(gCounted, 0);
    // The clock reads less than before, so it is taken as wrapped and 2^32 is added. 0x100000050
    // is still before the end of the wait; 0x101 is one past it.
    EXPECT_EQ(interpreterGetTime(), 0x100000050ull);

    gNow = 0x101;
    _interpret(program, 10);
    EXPECT_EQ(gCounted, 1);
}

TEST_F(InterpreterTest, OutputGoesThroughTheDebugChannelOnlyWithAHook)
{
    // The result is the length of the formatted text, 4 for "n=12"; with no hook it is 0 and
    // nothing is logged.
    EXPECT_EQ(_interpretOutput("n=%d", 12), 4);
    EXPECT_TRUE(mLog.contains("n=12"));
    mLog.clear();
    _interpretOutputFunc(nullptr);
    EXPECT_EQ(_interpretOutput("dropped"), 0);
    EXPECT_EQ(mLog.text(), "");
    // Neither SetUp nor TearDown touches this setting, so a hook is put back; left at null, it
    // would drop the output of later tests.
    _interpretOutputFunc(testOutput);
}

}  // namespace
