/*
 * Runs small assembled programs through the script interpreter and checks how control passes
 * between them: timed, conditional and imported procedure calls, child programs, and programs
 * freed while a slice is still open. Three opcodes registered for the purpose serve as probes: one
 * appends the program's name to gMarks, one calls gHook, one pushes gValue. Programs wait on gNow,
 * so time moves just when a test sets it. The fixture resets this shared state before a test and
 * frees the programs after it, the listed ones with the scheduler's list and the others through
 * mPrograms. Opcodes that load a program by file name are tested on files written to a temporary
 * folder, which has to be the working directory by the time the program runs.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "memory.h"
#include "temp_dir.h"

namespace {

// Test opcodes: one records which program reached it, one runs a hook, one pushes gValue.
constexpr uint16_t OP_TEST_MARK = 0x82E8;
constexpr uint16_t OP_TEST_HOOK = 0x82E9;
constexpr uint16_t OP_TEST_VALUE = 0x82EA;

// Names in the order in which the programs reached OP_TEST_MARK. Comparing the whole list checks
// both who ran and in what order; a missing name means that the program was stopped or freed
// before its mark.
std::vector<std::string> gMarks;
// Receives the program that is executing the opcode, so a test can look at it, call into other
// programs or free some from the middle of a slice. With no hook set the opcode does nothing.
std::function<void(Program *)> gHook;
// The result of the condition in the conditional test: 0 keeps the procedure armed, 5 lets it
// fire.
int gValue = 0;
// Milliseconds, read by the interpreter through testClock.
unsigned int gNow = 0;

void opTestMark(Program *program)
{
    // The string is a copy, so the mark can still be read after the program has been freed.
    gMarks.push_back(program->name);
}

void opTestHook(Program *program)
{
    if (gHook) {
        gHook(program);
    }
}

void opTestValue(Program *program)
{
    programStackPushInteger(program, gValue);
}

unsigned int testClock()
{
    return gNow;
}

// Stands in as the interpreter's output function and drops the text.
int testOutput(char *text)
{
    (void)text;
    return 1;
}

// A program has one of two owners. load() keeps it off the scheduler's list and in mPrograms, so
// it runs when a test calls _interpret or an execute function on it; start() puts it on the list,
// so _updatePrograms runs it. A test that frees a program from mPrograms early has to erase it
// there as well, or TearDown would free it a second time.
class InterpreterCallsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, because gtest builds a new fixture object for each test while the interpreter's
        // opcode table outlives them.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        interpreterRegisterOpcode(OP_TEST_VALUE, opTestValue);
        _interpretOutputFunc(testOutput);
        gMarks.clear();
        gHook = nullptr;
        gValue = 0;
        // The base for the waits below: one of 100 is over at 1101, one of 500 at 1501.
        gNow = 1000;
        interpreterSetTimerFunc(testClock);
    }

    void TearDown() override
    {
        // Frees the listed programs; those in mPrograms were never put on the list, so the loop
        // below does not meet them again.
        programListFree();
        for (Program *program : mPrograms) {
            programFree(program);
        }
        // The last hook may hold references to locals of a test that has ended.
        gHook = nullptr;
        interpreterSetTimerFunc(nullptr);
    }

    // Not listed: freed by the fixture.
    Program *load(const IntAssembler &assembler, const char *name = "test.int")
    {
        Program *program = assembler.load(name);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return void and this function returns
        // a pointer.
        EXPECT_NE(program, nullptr);
        mPrograms.push_back(program);
        return program;
    }

    // Listed and running: freed with the list.
    static Program *start(const IntAssembler &assembler, const char *name = "test.int")
    {
        Program *program = assembler.load(name);
        EXPECT_NE(program, nullptr);
        // Puts the program at the head of the list and marks it running. The program started last
        // is therefore walked first in a tick, and several tests build their expected order on
        // that.
        runProgram(program);
        return program;
    }

    // An endless loop. A program in it does not end by itself, so it stays listed until it is
    // freed.
    static void idle(IntAssembler &a)
    {
        IntAssembler::Label loop = a.here();
        a.op(OP_NOOP).jump(loop);
    }

    // Waits far longer than any test runs, with a steady stack.
    static void park(IntAssembler &a)
    {
        // The wait is in clock milliseconds, and the tests that park a program leave gNow at 1000.
        // The program keeps its waiting flag, so a procedure called on it from outside has a state
        // to interrupt and put back.
        a.push(100000000).op(OP_WAIT);
        idle(a);
    }

    // Counts the nodes of the scheduler's list itself. A program that was freed inside its own
    // slice is off the list, though its memory is still there.
    static int listed()
    {
        int count = 0;
        for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;
             node = node->next) {
            count++;
        }
        return count;
    }

    // Compares addresses without reading the program, so it can be asked about one that has been
    // freed.
    static bool isListed(Program *program)
    {
        for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;
             node = node->next) {
            if (node->program == program) {
                return true;
            }
        }
        return false;
    }

    // A fatal error ends the program but leaves this flag on it to be read afterwards.
    static bool failed(Program *program)
    {
        return (program->flags & PROGRAM_FLAG_ERROR) != 0;
    }

    // Collects the debug output for the whole test. A test that expects the same message twice
    // clears it in between, or the second check would pass on the first message.
    DebugCapture mLog;
    std::vector<Program *> mPrograms;
};

// The procedure fires when the clock is strictly past its time. In the plain case 1000 + 2 * 1000
// gives 3000: the tick at 3000 is still quiet and the one at 3001 fires.
TEST_F(InterpreterCallsTest, TimedProcedureFiresOnceAtTheFirstTickPastItsTime)
{
    struct Case {
        const char *name;
        unsigned int start;
        // In seconds, while the clock counts milliseconds.
        int delay;
        std::vector<unsigned int> quiet;  // ticks at which it must not fire
        unsigned int due;
    };

    // The second case in numbers: 10 seconds are 0x2710 ms, 0xFFFFF000 + 0x2710 is 0x100001710,
    // and the low 32 bits of that are 0x1710. Comparing the clock with 0x1710 alone would fire at
    // 0xFFFFFFFF already, which is why that tick is among the quiet ones.
    const Case cases[] = {
        { "plain", 1000, 2, { 1000, 2999, 3000 }, 3001 },
        // The table holds 32 bits of a clock that does not wrap: the time wraps past 2^32 ms.
        { "across the wrap", 0xFFFFF000u, 10, { 0xFFFFFFFFu, 0x1710 }, 0x1711 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        interpreterSetTimerFunc(testClock);
        gNow = c.start;
        gMarks.clear();
        IntAssembler a;
        a.push(c.delay).pushProcedure("tick").op(OP_DELAYED_CALL);
        idle(a);
        a.beginProcedure("tick").op(OP_TEST_MARK).endProcedure();
        Program *program = start(a, c.name);
        // Runs the start code, which sets the timer while the clock still stands at c.start.
        _updatePrograms();

        // Two ticks at each time: if the first wrongly made the call, the second gives the
        // procedure a further slice to reach its mark. The flag is the earlier sign, as it stays
        // timed until the call is made and is 0 afterwards.
        for (unsigned int now : c.quiet) {
            gNow = now;
            _updatePrograms();
            _updatePrograms();
            EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_FLAGS),
                (uint32_t)PROCEDURE_FLAG_TIMED)
                << now;
        }
        EXPECT_TRUE(gMarks.empty());

        gNow = c.due;
        _updatePrograms();
        EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_FLAGS), 0u);
        // The call and the procedure's code may fall into different ticks, so a few more follow.
        // They would also bring out a second firing as a second mark.
        for (int tick = 0; tick < 5; tick++) {
            gNow++;
            _updatePrograms();
        }
        EXPECT_EQ(gMarks.size(), 1u);
        EXPECT_FALSE(failed(program)) << mLog.text();
        EXPECT_EQ(program->returnStack.count, 0);
        // Without this the program would still be walked during the next case.
        programListFree();
    }
}

// A condition is a piece of code at an address, ended by OP_STOP_PROGRAM. The scheduler runs it on
// a tick and takes the int it leaves: 0 keeps the procedure armed, another value makes the call
// and clears the flag.
TEST_F(InterpreterCallsTest, ConditionalProcedureFiresOnceWhenItsConditionHolds)
{
    IntAssembler a;
    IntAssembler::Label condition = a.newLabel();
    // The 77 lies beneath whatever the condition pushes. Still being there, alone, after several
    // ticks, it shows that the scheduler takes the condition's int and nothing more.
    a.push(condition).pushProcedure("fire").op(OP_CONDITIONAL_CALL).push(77);
    park(a);
    a.bind(condition).op(OP_TEST_VALUE).op(OP_STOP_PROGRAM);
    a.beginProcedure("fire").op(OP_TEST_MARK).endProcedure();
    Program *program = start(a, "good.int");

    // A condition that leaves no int ends only its own program.
    IntAssembler b;
    IntAssembler::Label badCondition = b.newLabel();
    b.push(badCondition).pushProcedure("fire").op(OP_CONDITIONAL_CALL);
    idle(b);
    b.bind(badCondition).push("not an int").op(OP_STOP_PROGRAM);
    b.beginProcedure("fire").op(OP_TEST_MARK).endProcedure();
    // Started last and so walked first: its failure comes before the good program's turn in the
    // same tick and must not stop the walk.
    Program *bad = start(b, "bad.int");

    _updatePrograms();
    EXPECT_TRUE(failed(bad));
    EXPECT_TRUE(mLog.contains("integer expected, got 9001"));

    for (int tick = 0; tick < 3; tick++) {
        _updatePrograms();
        EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_FLAGS),
            (uint32_t)PROCEDURE_FLAG_CONDITIONAL);
        // The condition's int was taken; the code's own value stays.
        ASSERT_EQ(program->stack.count, 1);
        EXPECT_EQ(program->stack.values[0].integerValue, 77);
        EXPECT_EQ(program->flags & 0xFFFF, PROGRAM_FLAG_RUNNING | PROGRAM_FLAG_WAITING);
    }
    EXPECT_TRUE(gMarks.empty());

    gValue = 5;
    _updatePrograms();
    EXPECT_EQ(programProcedureGetField(program, 0, PROCEDURE_FIELD_FLAGS), 0u);
    // The flag is cleared when the call is made, but the procedure's code may need later ticks to
    // reach its mark. A second call would leave a second mark.
    for (int tick = 0; tick < 4; tick++) {
        _updatePrograms();
    }
    EXPECT_EQ(gMarks, std::vector<std::string> { "good.int" });
    EXPECT_FALSE(failed(program)) << mLog.text();
    EXPECT_EQ(program->stack.count, 1);
}

// For a procedure that is not critical, _executeProc just sets up the call, and the program's next
// slice runs it. The return then puts back flags, wait function, window and instruction pointer,
// so a program interrupted in a wait goes on waiting as if nothing had run.
TEST_F(InterpreterCallsTest, ExecuteProcResumesTheInterruptedCodeWithItsEarlierState)
{
    // Waits, then counts up the value on its stack.
    IntAssembler a;
    a.push(500).op(OP_WAIT).push(0);
    IntAssembler::Label loop = a.here();
    a.push(1).op(OP_ADD).jump(loop);
    a.beginProcedure("interrupt").op(OP_TEST_HOOK).op(OP_TEST_MARK).endProcedure();
    Program *program = start(a);
    // Differs from the 99 the hook writes, so finding 7 after the call shows that the window was
    // put back.
    program->windowId = 7;

    _interpret(program, 10);
    ASSERT_NE(program->flags & PROGRAM_FLAG_WAITING, 0);
    const int flags = program->flags & 0xFFFF;
    const int ip = program->instructionPointer;
    const int depth = program->stack.count;

    // Neither value can be -1 inside the hook, so a hook that never ran fails the checks below.
    int flagsInside = -1;
    int depthInside = -1;
    gHook = [&](Program *p) {
        flagsInside = p->flags & 0xFFFF;
        depthInside = p->stack.count;
        p->windowId = 99;  // as a library opcode would select a window
    };
    _executeProc(program, 0);
    EXPECT_TRUE(gMarks.empty());  // not critical: nothing runs yet
    _interpret(program, 10);

    EXPECT_EQ(gMarks.size(), 1u);
    // The wait is not in force inside the procedure; otherwise its code could not run while the
    // clock stands still.
    EXPECT_EQ(flagsInside, 0);
    // The interrupted state takes three values on the program's own stack for as long as the
    // procedure runs, and they are gone again after the return.
    EXPECT_EQ(depthInside, depth + 3);
    EXPECT_EQ(program->flags & 0xFFFF, flags);
    // The waiting flag and the function that decides when the wait is over have to come back
    // together.
    EXPECT_EQ(program->checkWaitFunc, _checkWait);
    EXPECT_EQ(program->windowId, 7);
    EXPECT_EQ(program->instructionPointer, ip);
    EXPECT_EQ(program->stack.count, depth);
    EXPECT_EQ(program->returnStack.count, 0);

    // The wait goes on, then the loop resumes.
    _interpret(program, 10);
    EXPECT_EQ(program->stack.count, depth);
    // The wait began at 1000 and lasts 500, so 1501 is past its end.
    gNow = 1501;
    _interpret(program, 10);
    // The slice may stop between the loop's push and its add, so more than one value can be there.
    // The running sum is the bottom one, and above 0 once an add has been done.
    ASSERT_GE(program->stack.count, 1);
    EXPECT_GT(program->stack.values[0].integerValue, 0);
}

// A critical procedure does not wait for a slice: its mark is there as soon as _executeProc
// returns, and the critical section is closed again.
TEST_F(InterpreterCallsTest, CriticalProceduresRunAtOnce)
{
    IntAssembler a;
    idle(a);
    a.beginProcedure("urgent", PROCEDURE_FLAG_CRITICAL);
    // Padding ahead of the mark: a call cut off after a short run of instructions would not get
    // that far.
    for (int i = 0; i < 20; i++) {
        a.op(OP_NOOP);
    }
    a.op(OP_TEST_MARK).op(OP_CRITICAL_DONE).endProcedure();
    Program *program = load(a);
    _interpret(program, 3);
    const int ip = program->instructionPointer;

    _executeProc(program, 0);
    EXPECT_EQ(gMarks.size(), 1u);
    EXPECT_EQ(program->flags & PROGRAM_FLAG_CRITICAL_SECTION, 0);
    // OP_CRITICAL_DONE comes before the end of the procedure, so the return itself may be left to
    // this ordinary slice. After it the return stack has to be empty.
    _interpret(program, 10);
    EXPECT_EQ(program->returnStack.count, 0);
    EXPECT_NE(program->instructionPointer, 0);
    (void)ip;
}

// _executeProcedure comes back when the procedure has ended, whether it is called from outside or
// from within a slice. It leaves the instruction pointer, both stacks and the current program as
// it found them.
TEST_F(InterpreterCallsTest, ExecuteProcedureRunsToItsEndAndNests)
{
    IntAssembler a;
    park(a);
    a.beginProcedure("handler").op(OP_TEST_MARK).op(OP_TEST_HOOK).endProcedure();
    Program *inner = load(a, "inner.int");

    IntAssembler b;
    b.op(OP_TEST_HOOK).op(OP_TEST_MARK).op(OP_STOP_PROGRAM);
    b.beginProcedure("own").op(OP_TEST_MARK).endProcedure();
    Program *outer = load(b, "outer.int");

    // Parks the program, so that the call below interrupts a wait.
    _interpret(inner, 10);
    const int ip = inner->instructionPointer;
    _executeProcedure(inner, 0);
    EXPECT_EQ(gMarks, std::vector<std::string> { "inner.int" });
    EXPECT_EQ(inner->instructionPointer, ip);
    EXPECT_EQ(inner->stack.count, 0);
    EXPECT_EQ(inner->returnStack.count, 0);
    EXPECT_EQ(inner->flags & PROGRAM_FLAG_LEAVE_SLICE, 0);

    // From inside a slice: another program's procedure, then the running program's own.
    gMarks.clear();
    gHook = [&](Program *p) {
        if (p == outer) {
            gHook = nullptr;
            _executeProcedure(inner, 0);
            // The program calls itself here: its start code is still in the hook opcode while its
            // own procedure runs to the end.
            _executeProcedure(outer, 0);
            // The nested runs make other programs current in turn; the one whose slice goes on has
            // to be current again when they return.
            EXPECT_EQ(gInterpreterCurrentProgram, outer);
        }
    };
    _interpret(outer, -1);
    // In order: the other program's handler, the running program's own procedure, then the mark in
    // its start code, reached after the hook has returned.
    EXPECT_EQ(gMarks, (std::vector<std::string> { "inner.int", "outer.int", "outer.int" }));
    EXPECT_FALSE(failed(outer)) << mLog.text();
    EXPECT_EQ(outer->stack.count, 0);

    // Bad indices are logged and change nothing.
    gMarks.clear();
    // The program has one procedure, at index 0, so 1 is just past the end and -1 just before the
    // start.
    _executeProcedure(inner, 1);
    _executeProc(inner, -1);
    EXPECT_TRUE(gMarks.empty());
    EXPECT_EQ(inner->stack.count, 0);
    EXPECT_TRUE(mLog.contains("no procedure 1 to call in inner.int"));
}

// An imported procedure is found by its name among the exported ones. When none is found, both
// ways of calling log it and leave the caller's flags and stacks alone, so it is not left waiting
// for a return that cannot come.
TEST_F(InterpreterCallsTest, ImportedCallWithoutExporterLogsAndRunsNothing)
{
    IntAssembler a;
    a.procedure("remote", PROCEDURE_FLAG_IMPORTED);
    idle(a);
    Program *caller = load(a, "caller.int");
    _interpret(caller, 3);
    const int flags = caller->flags;

    _executeProcedure(caller, 0);
    _executeProc(caller, 0);
    EXPECT_TRUE(mLog.contains("External procedure remote not found\n"));
    EXPECT_EQ(caller->flags, flags);
    EXPECT_EQ(caller->stack.count, 0);
    EXPECT_EQ(caller->returnStack.count, 0);

    // Once exported and freed, the exporter's procedure is gone from the table too.
    IntAssembler b;
    // The value pushed before the procedure is the number of arguments the export declares.
    b.push(0).pushProcedure("remote").op(OP_EXPORT_PROCEDURE).op(OP_STOP_PROGRAM);
    b.beginProcedure("remote").op(OP_TEST_MARK).endProcedure();
    // Loaded without the fixture's load(), as the test frees it itself.
    Program *exporter = b.load("exporter.int");
    _interpret(exporter, -1);
    // Taken before the free, after which the flags could no longer be read.
    bool exported = !failed(exporter);
    programFree(exporter);
    if (!exported) {
        GTEST_SKIP() << "no export table in this build";
    }
    // The same message was logged by the calls above, and the check below would find that one.
    mLog.clear();
    _executeProcedure(caller, 0);
    EXPECT_TRUE(mLog.contains("External procedure remote not found\n"));
    EXPECT_TRUE(gMarks.empty());
}

// The caller holds just an imported entry; the code runs in the exporter, with the caller's
// window, while the caller is flagged as waiting. Afterwards both programs must be as before,
// whether the call ran to its end at once or in the exporter's slices.
TEST_F(InterpreterCallsTest, ImportedCallsRunInTheExporterAndRestoreBoth)
{
    IntAssembler b;
    b.push(0).pushProcedure("remote").op(OP_EXPORT_PROCEDURE);
    b.push(1).pushProcedure("takes_one").op(OP_EXPORT_PROCEDURE);
    park(b);
    b.beginProcedure("remote").op(OP_TEST_HOOK).op(OP_TEST_MARK).endProcedure();
    b.beginProcedure("takes_one").op(OP_TEST_MARK).endProcedure();
    Program *exporter = load(b, "exporter.int");
    // Enough instructions for both exports and the wait behind them, so the exporter is parked
    // when the calls come.
    _interpret(exporter, 20);
    if (failed(exporter)) {
        GTEST_SKIP() << "no export table in this build";
    }
    // 4 here and 9 in the caller: inside the call the exporter has the caller's 9, and after it
    // its own 4 again.
    exporter->windowId = 4;
    const int exporterIp = exporter->instructionPointer;
    const int exporterFlags = exporter->flags & 0xFFFF;

    IntAssembler a;
    a.procedure("remote", PROCEDURE_FLAG_IMPORTED);
    a.procedure("takes_one", PROCEDURE_FLAG_IMPORTED);
    idle(a);
    Program *caller = load(a, "caller.int");
    caller->windowId = 9;
    _interpret(caller, 3);
    const int callerFlags = caller->flags & 0xFFFF;

    int windowInside = -1;
    int callerFlagsInside = -1;
    gHook = [&](Program *p) {
        windowInside = p->windowId;
        callerFlagsInside = caller->flags;
    };

    // Run to its end now.
    _executeProcedure(caller, 0);
    EXPECT_EQ(gMarks, std::vector<std::string> { "exporter.int" });
    EXPECT_EQ(windowInside, 9);
    EXPECT_NE(callerFlagsInside & PROGRAM_FLAG_CALL_WAITING, 0);
    EXPECT_EQ(caller->flags & 0xFFFF, callerFlags);
    EXPECT_EQ(exporter->windowId, 4);
    EXPECT_EQ(exporter->instructionPointer, exporterIp);
    EXPECT_EQ(exporter->flags & 0xFFFF, exporterFlags);
    EXPECT_EQ(exporter->stack.count, 0);
    EXPECT_EQ(exporter->returnStack.count, 0);

    // Run in the exporter's slices; the caller waits meanwhile.
    gMarks.clear();
    _executeProc(caller, 0);
    // The call is only set up: the caller is already held, but no mark can appear until the
    // exporter gets a slice.
    EXPECT_NE(caller->flags & PROGRAM_FLAG_CALL_WAITING, 0);
    EXPECT_TRUE(gMarks.empty());
    _interpret(exporter, 10);
    EXPECT_EQ(gMarks, std::vector<std::string> { "exporter.int" });
    // The exporter's return has released the caller, which needed no slice of its own for that.
    EXPECT_EQ(caller->flags & 0xFFFF, callerFlags);
    EXPECT_EQ(exporter->instructionPointer, exporterIp);
    EXPECT_EQ(exporter->windowId, 4);
    EXPECT_EQ(exporter->stack.count, 0);
    EXPECT_EQ(exporter->returnStack.count, 0);

    // An outside call passes no arguments: run to its end it is refused, in slices it still runs.
    gMarks.clear();
    _executeProcedure(caller, 1);
    EXPECT_TRUE(mLog.contains("External procedure cannot take arguments in interrupt context"));
    EXPECT_TRUE(gMarks.empty());
    _executeProc(caller, 1);
    _interpret(exporter, 10);
    EXPECT_EQ(gMarks, std::vector<std::string> { "exporter.int" });
    EXPECT_EQ(caller->flags & 0xFFFF, callerFlags);
}

// The opcode at the end of a call decides who keeps the result. setReturnStub puts a value-keeping
// one in place for one kind of call, so each block below picks its stub before the program is
// loaded.
TEST_F(InterpreterCallsTest, ValueKeepingReturnsHandTheResultOn)
{
    // Local, run to its end: the result stays on the program's own stack.
    IntAssembler a;
    a.setReturnStub(PROGRAM_RETURN_LOCAL_TO_END, OP_POP_FLAGS_RETURN_VAL_EXIT);
    park(a);
    a.beginProcedure("answer").push(42).returnValue();
    Program *program = load(a);
    _interpret(program, 10);
    _executeProcedure(program, 0);
    // The parked program's stack was empty, so the saved state is gone and the result alone
    // remains.
    ASSERT_EQ(program->stack.count, 1);
    EXPECT_EQ(program->stack.values[0].integerValue, 42);
    EXPECT_EQ(program->flags & PROGRAM_FLAG_WAITING, PROGRAM_FLAG_WAITING);

    // Imported: kept by the exporter (0x8026), or handed to the caller (0x8024), a string as the
    // caller's own copy, the caller going on at the address on its return stack.
    for (uint16_t stub : { OP_POP_FLAGS_RETURN_VAL_EXIT_EXTERN, OP_POP_FLAGS_RETURN_VAL_EXTERN }) {
        SCOPED_TRACE(stub);
        IntAssembler b;
        b.setReturnStub(PROGRAM_RETURN_IMPORTED_TO_END, stub);
        b.push(0).pushProcedure("text").op(OP_EXPORT_PROCEDURE);
        park(b);
        // Joined at run time, so the result is a dynamic string and not a constant of the program.
        // That is what makes the copy matter when the string changes hands.
        b.beginProcedure("text").push("res").push("ult").op(OP_ADD).returnValue();
        Program *exporter = b.load("exporter.int");
        _interpret(exporter, 20);
        if (failed(exporter)) {
            programFree(exporter);
            GTEST_SKIP() << "no export table in this build";
        }

        IntAssembler c;
        c.procedure("text", PROCEDURE_FLAG_IMPORTED);
        park(c);
        Program *caller = load(c, "caller.int");
        _interpret(caller, 10);
        // The stub that hands the value over makes the caller go on at the address on top of its
        // return stack. 1234 is merely easy to recognise; the caller gets no slice afterwards, so
        // nothing is executed there.
        programReturnStackPushInteger(caller, 1234);
        _executeProcedure(caller, 0);

        Program *holder = stub == OP_POP_FLAGS_RETURN_VAL_EXTERN ? caller : exporter;
        ASSERT_EQ(holder->stack.count, 1) << mLog.text();
        EXPECT_EQ(holder->stack.values[0].opcode, VALUE_TYPE_DYNAMIC_STRING);
        EXPECT_STREQ(programStackPopString(holder), "result");
        EXPECT_EQ(caller->flags & PROGRAM_FLAG_CALL_WAITING, 0);
        if (holder == caller) {
            EXPECT_EQ(caller->instructionPointer, 1234);
            EXPECT_EQ(exporter->stack.count, 0);
        }
        // Freed in each round, so that the next one can export the name from a new program. This
        // is also why it was not loaded through the fixture.
        programFree(exporter);
    }
}

// A handler may free the running program, its caller or every program. The freed program is
// only detached while a slice of it runs; its memory goes when the outermost one ends, and no
// loop reads it after the handler (the sanitizers would tell).
TEST_F(InterpreterCallsTest, HandlersFreeTheRunningProgramItsCallerOrTheWholeList)
{
    struct Programs {
        Program *runner;  // runs the hook first; a freed runner never reaches its marks
        Program *helper;  // called by the runner's hook
        Program *bystander;
        int condition;  // code address of a condition in the runner
        // Tells the two entries of the hook apart in the case where the runner calls itself: the
        // first makes the nested call, the second frees the runner.
        bool nested = false;
    };

    // run starts the work from outside, hook does the freeing from within it, and the last two
    // fields tell who survived.
    struct Case {
        const char *name;
        std::function<void(Programs &)> run;
        std::function<void(Program *, Programs &)> hook;
        std::vector<std::string> marks;
        // Out of three programs: 2 when just the runner was freed, 0 when the whole list was.
        int listedAfter;
    };

    auto tick = [](Programs &) { _updatePrograms(); };
    // As a case's run this calls the procedure without a scheduler tick, so the bystander does not
    // run and leaves no mark.
    auto runToEnd = [](Programs &p) {
        _executeProcedure(p.runner, programFindProcedure(p.runner, "proc"));
    };
    // The runner's procedure made conditional: the scheduler runs its condition after the slices.
    auto conditionTick = [](Programs &p) {
        // The procedure is armed by writing its fields, as the runner's code has no
        // OP_CONDITIONAL_CALL of its own.
        int index = programFindProcedure(p.runner, "proc");
        programProcedureSetField(p.runner, index, PROCEDURE_FIELD_CONDITION, p.condition);
        programProcedureSetField(
            p.runner, index, PROCEDURE_FIELD_FLAGS, PROCEDURE_FLAG_CONDITIONAL);
        _updatePrograms();
    };
    auto callHelper = [](Programs &p) {
        _executeProcedure(p.helper, programFindProcedure(p.helper, "proc"));
    };

    // How the marks come about, by the first case: the runner is walked first and frees itself in
    // the hook, before its mark; the helper is parked; the bystander then marks in the same tick,
    // which leaves bystander.int alone. Where the whole list is freed, the walk has to stop there
    // and no mark appears.
    const Case cases[] = {
        { "sliced, itself", tick,
            [](Program *program, Programs &p) {
                if (program == p.runner) {
                    programFree(p.runner);
                    EXPECT_TRUE(p.runner->exited);  // detached, not yet freed
                }
            },
            { "bystander.int" }, 2 },
        { "sliced, the whole list", tick,
            [](Program *program, Programs &p) {
                if (program == p.runner) {
                    programListFree();
                    // The list is empty at once, even though the runner's slice is still open
                    // beneath this call.
                    EXPECT_EQ(gInterpreterProgramListHead, nullptr);
                }
            },
            {}, 0 },
        { "run to its end, itself", runToEnd,
            [](Program *program, Programs &p) {
                if (program == p.runner) {
                    programFree(p.runner);
                }
            },
            {}, 2 },
        { "run to its end, the whole list", runToEnd,
            [](Program *, Programs &) { programListFree(); }, {}, 0 },
        // The helper's critical procedure runs at once, in a slice inside the runner's.
        { "sliced, the caller", tick,
            [](Program *program, Programs &p) {
                if (program == p.runner) {
                    _executeProc(p.helper, programFindProcedure(p.helper, "urgent"));
                } else {
                    // The hook was entered by the helper, inside the runner's open slice. The
                    // helper goes on to its own mark; the runner must not get to its mark once the
                    // call returns.
                    programFree(p.runner);
                }
            },
            { "helper.int", "bystander.int" }, 2 },
        { "run to its end, the caller", runToEnd,
            [callHelper](Program *program, Programs &p) {
                if (program == p.runner) {
                    callHelper(p);
                    // The callee has freed the runner, but the runner's own run is not over yet,
                    // so it is the current program again.
                    EXPECT_EQ(gInterpreterCurrentProgram, p.runner);
                } else {
                    programFree(p.runner);
                }
            },
            { "helper.int" }, 2 },
        { "run to its end, the whole list from the callee", runToEnd,
            [callHelper](Program *program, Programs &p) {
                if (program == p.runner) {
                    callHelper(p);
                } else {
                    programListFree();
                }
            },
            {}, 0 },
        // The runner runs its own procedure to its end inside its slice; the inner call frees it.
        { "sliced, itself from a nested run of itself", tick,
            [runToEnd](Program *program, Programs &p) {
                if (program != p.runner) {
                    return;
                }
                // The first entry comes from the runner's start code and calls the runner's own
                // procedure, whose first opcode leads back here. The second entry then frees the
                // runner with two runs of it open, and neither may reach its mark.
                if (!p.nested) {
                    p.nested = true;
                    runToEnd(p);
                } else {
                    programFree(p.runner);
                }
            },
            { "bystander.int" }, 2 },
        // A condition runs with the flags cleared, the slice before with the running bit.
        { "a condition in the scheduler, itself", conditionTick,
            [](Program *program, Programs &p) {
                // The hook call from the slice frees nothing, so here the runner does get its
                // mark. The call from the condition comes later in the same tick and frees it,
                // after the bystander has marked too.
                if (program == p.runner && (program->flags & 0xFFFF) == 0) {
                    programFree(p.runner);
                }
            },
            { "runner.int", "bystander.int" }, 2 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gMarks.clear();
        // Taken before the case loads its programs. A program that was taken off the list but
        // whose memory was never released would show in the comparison at the end.
        const int blocks = gMemoryBlocksCurrentCount;

        IntAssembler bystander;
        bystander.op(OP_TEST_MARK);
        park(bystander);
        IntAssembler helper;
        park(helper);
        helper.beginProcedure("proc").op(OP_TEST_HOOK).op(OP_TEST_MARK).endProcedure();
        helper.beginProcedure("urgent", PROCEDURE_FLAG_CRITICAL)
            .op(OP_TEST_HOOK)
            .op(OP_TEST_MARK)
            .op(OP_CRITICAL_DONE)
            .endProcedure();
        IntAssembler runner;
        runner.op(OP_TEST_HOOK).op(OP_TEST_MARK);
        idle(runner);
        runner.beginProcedure("proc").op(OP_TEST_HOOK).op(OP_TEST_MARK).endProcedure();
        // Lies behind the endless loop and the procedure, so it runs just as a condition. Its
        // first opcode is the hook, which frees the runner before the 1 is pushed.
        IntAssembler::Label condition = runner.here();
        runner.op(OP_TEST_HOOK).push(1).op(OP_STOP_PROGRAM);

        // Walked runner first: the others run after it in the same tick.
        Programs p;
        p.bystander = start(bystander, "bystander.int");
        p.helper = start(helper, "helper.int");
        _interpret(p.helper, 10);  // parked
        p.runner = start(runner, "runner.int");
        p.condition = runner.address(condition);

        gHook = [&](Program *program) { c.hook(program, p); };
        c.run(p);
        gHook = nullptr;

        EXPECT_EQ(gMarks, c.marks);
        EXPECT_EQ(listed(), c.listedAfter);
        // Whatever was freed on the way, no program is current once the outermost run has
        // returned.
        EXPECT_EQ(gInterpreterCurrentProgram, nullptr);
        for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr;
             node = node->next) {
            // The runner's pointer is compared but not followed, as its memory is gone by now.
            EXPECT_NE(node->program, p.runner);
            EXPECT_FALSE(failed(node->program)) << node->program->name << mLog.text();
        }

        // The survivors go on; then every block of the case is back.
        _updatePrograms();
        programListFree();
        EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    }
}

// An exporter whose caller was freed during the call returns to no one: it neither fails nor
// writes into the freed caller, even when a new program takes the caller's place.
TEST_F(InterpreterCallsTest, ImportedCallsOutliveTheirFreedCaller)
{
    for (uint16_t stub : { OP_POP_FLAGS_RETURN_VAL_EXIT_EXTERN, OP_POP_FLAGS_RETURN_VAL_EXTERN }) {
        SCOPED_TRACE(stub);
        gMarks.clear();
        IntAssembler b;
        b.setReturnStub(PROGRAM_RETURN_IMPORTED_TO_END, stub);
        // Both kinds of call get the stub: the first half below runs the call to its end, the
        // second in slices.
        b.setReturnStub(PROGRAM_RETURN_IMPORTED_SLICED, stub);
        b.push(0).pushProcedure("remote").op(OP_EXPORT_PROCEDURE);
        park(b);
        b.beginProcedure("remote").op(OP_TEST_HOOK).op(OP_TEST_MARK).push(5).returnValue();
        Program *exporter = load(b, "exporter.int");
        _interpret(exporter, 20);
        ASSERT_FALSE(failed(exporter)) << mLog.text();
        const int exporterIp = exporter->instructionPointer;

        IntAssembler a;
        a.procedure("remote", PROCEDURE_FLAG_IMPORTED);
        idle(a);

        // Run to its end, the caller freed from inside the exporter.
        Program *caller = a.load("caller.int");
        // The hook opcode stands before the mark and the pushed 5, so the caller is already gone
        // when the exporter returns its value.
        gHook = [&](Program *) { programFree(caller); };
        _executeProcedure(caller, 0);
        EXPECT_EQ(gMarks, std::vector<std::string> { "exporter.int" });
        EXPECT_FALSE(failed(exporter)) << mLog.text();
        EXPECT_EQ(exporter->instructionPointer, exporterIp);
        EXPECT_EQ(exporter->returnStack.count, 0);

        // In the exporter's slices, the caller freed before the exporter runs the call.
        caller = a.load("caller.int");
        // This time the caller is freed from outside, between the setting up of the call and the
        // slice that runs it.
        gHook = nullptr;
        _executeProc(caller, 0);
        programFree(caller);
        // Assembled from the same code as the freed caller, so it may well be given the same
        // memory. A return written through the old pointer would then show in its flags or on its
        // stack.
        Program *newcomer = load(a, "newcomer.int");
        const int newcomerFlags = newcomer->flags;
        _interpret(exporter, 20);
        // One mark from each of the two calls: losing the caller does not stop the procedure.
        EXPECT_EQ(gMarks.size(), 2u);
        EXPECT_FALSE(failed(exporter)) << mLog.text();
        EXPECT_EQ(exporter->instructionPointer, exporterIp);
        EXPECT_EQ(newcomer->flags, newcomerFlags);
        EXPECT_EQ(newcomer->stack.count, 0);
        // Freed now so that the next round can export the name again, and erased from mPrograms so
        // that TearDown does not free it twice.
        programFree(exporter);
        mPrograms.erase(std::find(mPrograms.begin(), mPrograms.end(), exporter));
    }
}

// For the opcodes that load a program by file name. A test first writes its files to mDir, then
// makes that folder, or one inside it, the working directory with a ScopedChdir, because relative
// names are looked up from there.
class InterpreterProgramsTest : public InterpreterCallsTest {
protected:
    void write(const char *name, const IntAssembler &assembler)
    {
        mDir.write(name, assembler.build());
    }

    TempDir mDir;
};

// The parent is held from OP_CALL_START until the child exits. The child takes over the parent's
// window, is listed ahead of it, and is freed after its exit.
TEST_F(InterpreterProgramsTest, CallStartWaitsForTheChildToExit)
{
    IntAssembler child;
    child.op(OP_TEST_MARK).push(100).op(OP_WAIT).op(OP_TEST_MARK).op(OP_EXIT);
    write("child.int", child);
    ScopedChdir chdir(mDir.path());

    IntAssembler a;
    a.push("child.int").op(OP_CALL_START).op(OP_TEST_MARK);
    idle(a);
    Program *parent = start(a, "parent.int");
    parent->windowId = 3;

    _updatePrograms();
    Program *c = parent->child;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, parent);
    EXPECT_EQ(c->windowId, 3);
    EXPECT_EQ(c->flags & PROGRAM_FLAG_RUNNING, PROGRAM_FLAG_RUNNING);
    EXPECT_EQ(gInterpreterProgramListHead->program, c);
    EXPECT_NE(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);
    // The file name has been taken off the stack and nothing left in its place.
    EXPECT_EQ(parent->stack.count, 0);
    // The mark is there after a single tick, so starting the child includes a first slice, in
    // which it marks and begins its wait of 100.
    EXPECT_EQ(gMarks, std::vector<std::string> { "child.int" });

    gNow = 1050;
    _updatePrograms();
    EXPECT_EQ(gMarks.size(), 1u);

    gNow = 1101;
    _updatePrograms();
    // One tick is enough: the child is walked first, finds its wait over at 1101, marks and exits,
    // and the parent, next on the list, is released in time to mark as well.
    EXPECT_EQ(gMarks, (std::vector<std::string> { "child.int", "child.int", "parent.int" }));
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);
    EXPECT_EQ(listed(), 1);  // the child was freed

    // A program that already has a child cannot start another.
    IntAssembler b;
    b.push("child.int").op(OP_CALL_START);
    Program *busy = load(b);
    Program *other = load(b);
    // Linked by hand, which brings about the state without running a real child.
    busy->child = other;
    _interpret(busy, -1);
    EXPECT_TRUE(failed(busy));
    EXPECT_TRUE(mLog.contains("Error, already have a child process\n"));
    // The link is taken away again before the fixture frees the two programs one by one.
    busy->child = nullptr;
}

// A spawn holds the parent with a flag of its own, PROGRAM_FLAG_SPAWN_WAITING. Outside a critical
// section the child runs in the scheduler's ticks; inside one the parent cannot be left waiting,
// so the child is run to its end within the opcode.
TEST_F(InterpreterProgramsTest, SpawnWaitsForTheChildsExitAndRunsItAtOnceInACriticalSection)
{
    IntAssembler child;
    child.push(100).op(OP_WAIT).op(OP_TEST_MARK).op(OP_EXIT);
    write("child.int", child);
    IntAssembler quick;
    // More instructions than a child's first slice runs, so the mark is reached within the spawn
    // just when the child is driven to its end.
    for (int i = 0; i < 30; i++) {
        quick.op(OP_NOOP);
    }
    quick.op(OP_TEST_MARK).op(OP_EXIT);
    write("quick.int", quick);
    ScopedChdir chdir(mDir.path());

    IntAssembler a;
    a.push("child.int").op(OP_SPAWN).op(OP_TEST_MARK);
    idle(a);
    Program *parent = start(a, "parent.int");
    _updatePrograms();
    ASSERT_NE(parent->child, nullptr);
    EXPECT_NE(parent->flags & PROGRAM_FLAG_SPAWN_WAITING, 0);
    _updatePrograms();
    // The parent had its turn in the second tick too, but the child's wait has not ended at 1000.
    EXPECT_TRUE(gMarks.empty());

    gNow = 1101;
    _updatePrograms();
    EXPECT_EQ(gMarks, (std::vector<std::string> { "child.int", "parent.int" }));
    EXPECT_EQ(parent->flags & PROGRAM_FLAG_SPAWN_WAITING, 0);
    EXPECT_EQ(listed(), 1);

    // In a critical section the child runs to its end before the spawn returns.
    gMarks.clear();
    IntAssembler b;
    b.op(OP_CRITICAL_START).push("quick.int").op(OP_SPAWN).op(OP_TEST_MARK).op(OP_STOP_PROGRAM);
    Program *critical = start(b, "critical.int");
    _interpret(critical, 10);
    EXPECT_EQ(gMarks, (std::vector<std::string> { "quick.int", "critical.int" }));
    EXPECT_EQ(critical->flags & PROGRAM_FLAG_SPAWN_WAITING, 0);
}

// A fork leaves no tie between the two programs: no parent or child pointer is set and neither
// waits. The new program just takes over the window.
TEST_F(InterpreterProgramsTest, ForkStartsAnIndependentProgram)
{
    IntAssembler forked;
    forked.op(OP_TEST_MARK);
    idle(forked);
    write("forked.int", forked);
    ScopedChdir chdir(mDir.path());

    IntAssembler a;
    a.push("forked.int").op(OP_FORK).op(OP_TEST_MARK);
    idle(a);
    Program *program = start(a, "parent.int");
    program->windowId = 5;
    _updatePrograms();

    // The forked program gets its first slice inside the opcode, so its mark comes before the
    // parent's next instruction.
    EXPECT_EQ(gMarks, (std::vector<std::string> { "forked.int", "parent.int" }));
    Program *f = gInterpreterProgramListHead->program;
    ASSERT_NE(f, program);
    EXPECT_EQ(f->parent, nullptr);
    EXPECT_EQ(program->child, nullptr);
    EXPECT_EQ(f->windowId, 5);
    EXPECT_EQ(f->flags & 0xFFFF, PROGRAM_FLAG_RUNNING);
    EXPECT_EQ(program->flags & 0xFFFF, PROGRAM_FLAG_RUNNING);
    EXPECT_EQ(listed(), 2);

    // The same file started from outside any program. The third mark shows that runScript gives a
    // first slice as well.
    Program *script = runScript((char *)"forked.int");
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(isListed(script));
    EXPECT_EQ(gMarks.size(), 3u);
}

// The program that execs is replaced: the new one takes its place as the parent's child, and the
// parent's wait now ends with the exit of the new one.
TEST_F(InterpreterProgramsTest, ExecHandsTheParentToTheNewProgram)
{
    IntAssembler middle;
    for (int i = 0; i < 25; i++) {
        middle.op(OP_NOOP);  // past the first slice, so that it is a child when it execs
    }
    // The mark is there to stay unreached: middle.int must not go on after OP_EXEC.
    middle.push("last.int").op(OP_EXEC).op(OP_TEST_MARK);
    write("middle.int", middle);
    IntAssembler last;
    last.push(100).op(OP_WAIT).op(OP_TEST_MARK).op(OP_EXIT);
    write("last.int", last);
    ScopedChdir chdir(mDir.path());

    IntAssembler a;
    a.push("middle.int").op(OP_CALL_START).op(OP_TEST_MARK);
    idle(a);
    Program *parent = start(a, "parent.int");

    _updatePrograms();
    ASSERT_NE(parent->child, nullptr);
    // In the first tick the child stopped among its no-ops; in this one it reaches OP_EXEC.
    _updatePrograms();
    Program *next = parent->child;
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->name, "last.int");
    EXPECT_EQ(next->parent, parent);
    EXPECT_EQ(listed(), 2);  // the exec'd program was freed
    // Still held by the same wait, although the program it called is gone.
    EXPECT_NE(parent->flags & PROGRAM_FLAG_CALL_WAITING, 0);
    EXPECT_TRUE(gMarks.empty());

    gNow = 1101;
    _updatePrograms();
    EXPECT_EQ(gMarks, (std::vector<std::string> { "last.int", "parent.int" }));
}

// A name that cannot be loaded is an error of the program that ran the opcode: it stops before its
// mark, and no half-started child stays linked or listed.
TEST_F(InterpreterProgramsTest, SpawningOpcodesFailAsFatalErrorsOfTheCaller)
{
    mDir.write("junk.int", std::string("not a program"));
    ScopedChdir chdir(mDir.path());

    const struct {
        uint16_t opcode;
        const char *file;
        const char *message;
    } cases[] = {
        { OP_FORK, "missing.int", "Couldn't open missing.int for read\n" },
        { OP_FORK, "junk.int", "couldn't fork script 'junk.int'" },
        { OP_EXEC, "junk.int", "couldn't fork script 'junk.int'" },
        { OP_CALL_START, "junk.int", "Error spawning child junk.int" },
        { OP_SPAWN, "missing.int", "Couldn't open missing.int for read\n" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        mLog.clear();
        IntAssembler a;
        a.push(c.file).op(c.opcode).op(OP_TEST_MARK);
        Program *program = load(a);
        _interpret(program, -1);
        EXPECT_TRUE(failed(program));
        EXPECT_TRUE(mLog.contains(std::string("Error during execution: ") + c.message))
            << mLog.text();
        EXPECT_EQ(program->child, nullptr);
        // load() puts nothing on the list, so a listed program here would be left over from the
        // failed start.
        EXPECT_EQ(listed(), 0);
    }

    IntAssembler a;
    // An int where the file name belongs fails in the same way.
    a.push(5).op(OP_FORK);
    Program *program = load(a);
    _interpret(program, -1);
    EXPECT_TRUE(mLog.contains("string expected, got c001"));
    // Covers the cases above too, as gMarks is not cleared between them.
    EXPECT_TRUE(gMarks.empty());
}

// Script names are refused, not cut, when they do not fit 259 characters: the cut name would
// load another file. Names that could leave the game's folders are refused with a log line.
TEST_F(InterpreterProgramsTest, ScriptPathsThatDoNotFitOrLeaveTheGameFoldersAreRefused)
{
    IntAssembler child;
    child.op(OP_TEST_MARK).op(OP_EXIT);
    // 200 + 1 + 48 + 10 characters, the last ten being "/child.int". It is split over two folders
    // because common file systems allow no more than 255 characters in a single name.
    const std::string fits = std::string(200, 'a') + "/" + std::string(48, 'b') + "/child.int";
    ASSERT_EQ(fits.size(), 259u);
    write(("game/" + fits).c_str(), child);
    write("escape.int", child);
    // One level below escape.int, so "../escape.int" leads to a real program and letting it
    // through would leave a mark.
    ScopedChdir chdir(mDir.file("game"));

    const struct {
        uint16_t opcode;
        const char *name;
        const char *failure;
    } opcodes[] = {
        { OP_FORK, "fork", "couldn't fork script '" },
        { OP_EXEC, "exec", "couldn't fork script '" },
        { OP_CALL_START, "callstart", "Error spawning child " },
        { OP_SPAWN, "spawn", "Error spawning child " },
    };

    // The first name has 260 characters. Cut to 259 it would be the child written above, which
    // would then run and mark; so the empty gMarks shows that the name was refused and not
    // shortened.
    const struct {
        std::string path;
        bool confined;
    } refused[] = {
        { fits + "x", true },
        { "../escape.int", false },
        { "..\\escape.int", false },
        { "sub/../../escape.int", false },
        { mDir.file("escape.int"), false },
        { "c:escape.int", false },
    };

    for (const auto &o : opcodes) {
        for (const auto &r : refused) {
            SCOPED_TRACE(testing::Message() << o.name << " " << r.path);
            mLog.clear();
            gMarks.clear();
            IntAssembler a;
            a.push(r.path.c_str()).op(o.opcode).op(OP_TEST_MARK);
            Program *program = load(a);
            _interpret(program, -1);
            EXPECT_TRUE(failed(program));
            // The first 40 characters of the name are enough to know it by, and the check does not
            // depend on how much of a long name the message holds.
            EXPECT_TRUE(mLog.contains(
                std::string("Error during execution: ") + o.failure + r.path.substr(0, 40)))
                << mLog.text();
            // Checks both ways: the line must be logged for a name that leaves the folders, and
            // must be absent for the one that is merely too long.
            EXPECT_EQ(mLog.contains(std::string("\n") + o.name
                          + ": refused file name outside the game's folders: " + r.path + "\n"),
                !r.confined);
            EXPECT_TRUE(gMarks.empty());
            EXPECT_EQ(listed(), 0);
        }

        // 259 characters fit.
        SCOPED_TRACE(o.name);
        gMarks.clear();
        IntAssembler a;
        // No mark of its own this time, so the one in gMarks can come from the loaded child alone.
        // Its text is the full path, because the program is named after the file name it was
        // loaded by.
        a.push(fits.c_str()).op(o.opcode).op(OP_STOP_PROGRAM);
        Program *program = load(a);
        _interpret(program, -1);
        EXPECT_FALSE(failed(program)) << mLog.text();
        EXPECT_EQ(gMarks, std::vector<std::string> { fits });
        // The next opcode's refused names expect an empty list, and the programs started here may
        // still be on it.
        programListFree();
    }
}

TEST_F(InterpreterProgramsTest, TheListFreesExitedProgramsAndForgetsFreedOnes)
{
    IntAssembler ends;
    ends.op(OP_EXIT);
    IntAssembler stays;
    idle(stays);
    Program *first = start(ends);
    Program *second = start(stays);
    Program *third = start(stays);
    EXPECT_EQ(gInterpreterProgramListHead->program, third);
    EXPECT_EQ(first->flags & PROGRAM_FLAG_RUNNING, PROGRAM_FLAG_RUNNING);

    _updatePrograms();
    EXPECT_EQ(listed(), 2);
    EXPECT_FALSE(isListed(first));

    // Freed behind the scheduler's back, it leaves no node.
    programFree(second);
    EXPECT_EQ(listed(), 1);
    // A node left behind for the freed program would lead this walk into freed memory.
    _updatePrograms();
    EXPECT_TRUE(isListed(third));

    // Freed from inside another program's slice, the next program of the walk is skipped cleanly.
    Program *victim = start(stays);
    IntAssembler killer;
    killer.op(OP_TEST_HOOK);
    idle(killer);
    // Started after the victim and so walked just before it: the victim is the next program of the
    // walk when the hook frees it.
    start(killer);
    gHook = [&](Program *) {
        programFree(victim);
        gHook = nullptr;
    };
    _updatePrograms();
    EXPECT_FALSE(isListed(victim));
    // The third program and the killer.
    EXPECT_EQ(listed(), 2);

    // Linked without being marked running; freed with the list.
    ProgramListNode *node = programListNodeCreate(stays.load());
    EXPECT_EQ(node->program->flags, 0);
    EXPECT_EQ(gInterpreterProgramListHead, node);
}

}  // namespace
