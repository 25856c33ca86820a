/*
 * Tests the table of named events: registering, signalling, updating and clearing records, and
 * what becomes of them when their program is freed. The fixture loads small programs whose
 * critical handler runs a test opcode, and that opcode notes the program's name in gRuns. A test
 * registers events, signals them and calls _nevs_update, then compares gRuns, the debug log and
 * the table itself. The table and the two globals outlast a test, so SetUp resets them.
 */
#include "nevs.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "int_assembler.h"
#include "interpreter.h"

namespace {

// The handler's body is this opcode and the end of its critical section, so one entry in gRuns
// stands for one handler run.
constexpr uint16_t OP_TEST_NEVS_RAN = 0x82F0;

std::vector<std::string> gRuns;  // the program of each handler run
// Called from inside the handler, while its event is being served, so a test can act at that
// moment.
std::function<void()> gDuringHandler;

void opTestNevsRan(Program *program)
{
    gRuns.push_back(program->name);
    if (gDuringHandler) {
        gDuringHandler();
    }
}

class NevsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Hooks the record clean-up into programFree.
        interpreterRegisterOpcodeHandlers();
    }

    void SetUp() override
    {
        interpreterRegisterOpcode(OP_TEST_NEVS_RAN, opTestNevsRan);
        // Closing before initialising gives each test an empty table, whatever the last one
        // registered.
        _nevs_close();
        _nevs_initonce();
        gRuns.clear();
        gDuringHandler = nullptr;
    }

    void TearDown() override
    {
        for (Program *program : mPrograms) {
            programFree(program);
        }
        // The function may hold a reference to a local of the finished test body, so it must not
        // outlive the test.
        gDuringHandler = nullptr;
    }

    // Procedure 1 ("handler") is critical, so _executeProc runs it at once.
    Program *load(const char *name)
    {
        IntAssembler a;
        a.procedure("unused");
        a.procedure("handler", PROCEDURE_FLAG_CRITICAL);
        a.entry();
        IntAssembler::Label loop = a.here();
        // The main code loops for ever, so the program is still there to run handlers when events
        // arrive.
        a.op(OP_NOOP).jump(loop);
        a.beginProcedure("unused").endProcedure();
        a.beginProcedure("handler", PROCEDURE_FLAG_CRITICAL)
            .op(OP_TEST_NEVS_RAN)
            .op(OP_CRITICAL_DONE)
            .endProcedure();
        Program *program = a.load(name);
        EXPECT_NE(program, nullptr);
        _interpret(program, 3);
        mPrograms.push_back(program);
        return program;
    }

    // Compares names with case, unlike the table's own lookup, so it also shows which spelling a
    // record holds.
    static const Nevs *record(const char *name)
    {
        const Nevs *table = nevsGetTable();
        for (int index = 0; index < NEVS_COUNT; index++) {
            if (table[index].used && std::string(table[index].name) == name) {
                return &table[index];
            }
        }
        return nullptr;
    }

    DebugCapture mLog;
    std::vector<Program *> mPrograms;
};

TEST_F(NevsTest, HandlersStayAndEventsRunOnce)
{
    Program *program = load("a.int");
    ASSERT_EQ(_nevs_addevent("keeper", program, 1, 1), 0);
    // The last argument is keep: 0 makes a record that goes after one run, 1 one that stays.
    ASSERT_EQ(_nevs_addevent("once", program, 1, 0), 0);

    for (const char *name : { "keeper", "keeper", "once", "once" }) {
        EXPECT_EQ(_nevs_signal(name), 0) << name;
    }
    EXPECT_TRUE(mLog.contains("nevs_signal( 'keeper');\n"));

    // One signal per record per update.
    _nevs_update();
    EXPECT_EQ(gRuns.size(), 2u);
    // Counts the signals pending before the update, two for each name, not the two handlers it
    // runs.
    EXPECT_TRUE(mLog.contains("nevs_update(): we have anyhits = 4\n"));
    EXPECT_EQ(record("once"), nullptr);  // removed with its second signal pending
    ASSERT_NE(record("keeper"), nullptr);
    EXPECT_EQ(record("keeper")->pending, 1);

    _nevs_update();
    EXPECT_EQ(gRuns.size(), 3u);
    _nevs_update();
    // Keeper's two signals were used up by the first two updates, so the third runs nothing.
    EXPECT_EQ(gRuns.size(), 3u);
    EXPECT_NE(record("keeper"), nullptr);
}

TEST_F(NevsTest, SignalsAreRefusedWithoutAHandlerOrWhileBusy)
{
    Program *program = load("a.int");
    ASSERT_EQ(_nevs_addevent("zero", program, 0, 1), 0);
    // Procedure 0 counts as no handler: registering it works, signalling it does not.
    EXPECT_EQ(_nevs_signal("zero"), 1);
    EXPECT_EQ(_nevs_signal("nobody"), 1);
    EXPECT_EQ(_nevs_addevent("orphan", nullptr, 1, 1), 0);
    EXPECT_EQ(_nevs_signal("orphan"), 1);

    ASSERT_EQ(_nevs_addevent("busy", program, 1, 1), 0);
    // Starts at a value the test does not expect from a signal, so a handler that never ran fails
    // the check below.
    int during = -2;
    gDuringHandler = [&during] { during = _nevs_signal("BUSY"); };
    ASSERT_EQ(_nevs_signal("busy"), 0);
    _nevs_update();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(gRuns.size(), 1u);
    _nevs_update();
    // The signal refused during the run was not queued, so a second update finds nothing to do.
    EXPECT_EQ(gRuns.size(), 1u);
}

TEST_F(NevsTest, RegisteringAgainInAnotherCaseReusesTheRecord)
{
    Program *a = load("a.int");
    Program *b = load("b.int");
    ASSERT_EQ(_nevs_addevent("Alarm", a, 1, 0), 0);
    ASSERT_EQ(_nevs_signal("alarm"), 0);
    ASSERT_EQ(_nevs_addevent("ALARM", b, 1, 1), 0);

    const Nevs *nevs = record("ALARM");
    ASSERT_NE(nevs, nullptr);
    // The record took the new spelling, so the old one no longer matches exactly.
    EXPECT_EQ(record("Alarm"), nullptr);
    EXPECT_EQ(nevs->program, b);
    EXPECT_EQ(nevs->keep, 1);
    EXPECT_EQ(nevs->pending, 1);  // the pending signal stays

    _nevs_update();
    EXPECT_EQ(gRuns, std::vector<std::string> { "b.int" });
}

TEST_F(NevsTest, TableLimitClearAndProgramRemoval)
{
    Program *a = load("a.int");
    Program *b = load("b.int");
    for (int index = 0; index < NEVS_COUNT; index++) {
        Program *owner = index % 2 == 0 ? a : b;
        ASSERT_EQ(_nevs_addevent(("n" + std::to_string(index)).c_str(), owner, 1, 1), 0);
    }
    // The names n0 to n39 fill the table, so a new name is refused.
    EXPECT_EQ(_nevs_addevent("n40", a, 1, 1), 1);
    EXPECT_EQ(_nevs_addevent("N39", a, 1, 1), 0);  // an existing name still registers

    EXPECT_EQ(_nevs_clearevent("N0"), 0);
    EXPECT_TRUE(mLog.contains("nevs_clearevent( 'N0');\n"));
    EXPECT_EQ(_nevs_clearevent("n0"), 1);
    EXPECT_EQ(_nevs_addevent("n40", a, 1, 1), 0);

    ASSERT_EQ(_nevs_signal("n1"), 0);
    // Taken off the list first, or TearDown would free b a second time.
    std::erase(mPrograms, b);
    programFree(b);  // drops b's records, pending signal included
    EXPECT_EQ(record("n1"), nullptr);
    EXPECT_NE(record("n2"), nullptr);
    // Index 39 is odd, so b owned the record until a registered it again.
    EXPECT_NE(record("N39"), nullptr);  // registered again by a
    _nevs_update();
    EXPECT_TRUE(gRuns.empty());
}

TEST_F(NevsTest, LongNamesAreCutTo34Characters)
{
    Program *program = load("a.int");
    const std::string longName(60, 'q');
    ASSERT_EQ(_nevs_addevent(longName.c_str(), program, 1, 1), 0);
    const Nevs *nevs = record(std::string(34, 'q').c_str());
    ASSERT_NE(nevs, nullptr);
    EXPECT_EQ(_nevs_signal(std::string(34, 'Q').c_str()), 0);
    // The name given to a signal is not cut, so 60 characters do not match the stored 34.
    EXPECT_EQ(_nevs_signal(longName.c_str()), 1);
}

TEST_F(NevsTest, UseBeforeInitEndsTheProcess)
{
    // The statement runs in a child process, so closing the table there leaves this one's open.
    // The message is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            _nevs_close();
            _nevs_signal("x");
        },
        testing::ExitedWithCode(99),
        "ashvale: nevs_find\\(\\): nevs_initonce\\(\\) not called! \\(status 99\\)");
    EXPECT_EXIT(
        {
            _nevs_close();
            _nevs_addevent("x", nullptr, 1, 1);
        },
        testing::ExitedWithCode(99),
        "ashvale: nevs_find\\(\\): nevs_initonce\\(\\) not called! \\(status 99\\)");
}

}  // namespace
