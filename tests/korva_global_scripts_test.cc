/*
 * Runs global scripts from file to effect: the tests assemble small programs, write them to a
 * temporary folder, load them through the configured path patterns and look at what they record.
 * The programs report through a test opcode that appends to gRecords, so both the code that ran
 * and its order can be compared. The runners are called directly, one call standing for one pass
 * of a game loop. The configuration must be loaded before the paths are set, and the paths before
 * the scripts are started. The last test uses the scripting fixture and its marks to compare
 * global scripts with a map's own script.
 */
#include "korva_global_scripts.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "input.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "korva_config.h"
#include "korva_opcodes.h"
#include "scripting_fixture.h"
#include "temp_dir.h"

namespace {

constexpr uint16_t OP_RECORD = 0x82F4;  // pops a value and records it
constexpr uint16_t OP_SET_REPEAT = 0x816A;
constexpr uint16_t OP_GAME_LOADED = 0x8164;
constexpr uint16_t OP_SET_TYPE = 0x819B;

// Shared by all programs of a test. Top-level code records too, so tests clear this after start()
// when they care only about what the runners do.
std::vector<int> gRecords;

void opRecord(Program *program)
{
    gRecords.push_back(programStackPopInteger(program));
}

// A global script: the top-level code records 1000 + id after `top`, "start" records id and
// map_enter_p_proc records 2000 + id.
std::vector<unsigned char> globalScript(
    int id, const std::function<void(IntAssembler &)> &top, bool withStart = true)
{
    // `top` adds its opcodes to the top-level code, so they take effect while the script is being
    // started. The offsets keep the sources apart: id 1 gives 1001 from the top level, 1 from
    // "start" and 2001 from map_enter_p_proc.
    IntAssembler a;
    a.entry();
    top(a);
    a.op(OP_RECORD, { 1000 + id }).op(OP_STOP_PROGRAM);
    if (withStart) {
        a.beginProcedure("start").op(OP_RECORD, { id }).endProcedure();
    }
    a.beginProcedure("map_enter_p_proc").op(OP_RECORD, { 2000 + id }).endProcedure();
    return a.build();
}

// The interpreter's own handlers are registered once per process, the others for each test.
// OP_RECORD comes last, so neither earlier call can replace its handler.
void registerOpcodes()
{
    static bool registered = false;
    if (!registered) {
        interpreterRegisterOpcodeHandlers();
        registered = true;
    }
    korvaOpcodesInit();
    interpreterRegisterOpcode(OP_RECORD, opRecord);
}

class KorvaGlobalScriptsTest : public testing::Test {
protected:
    // Opcodes come first because starting a script already executes its top-level code. The
    // configuration has to exist before start() can store the paths in it.
    void SetUp() override
    {
        registerOpcodes();
        gRecords.clear();
        char program[] = "game";
        char *argv[] = { program };
        ASSERT_TRUE(korvaConfigInit(1, argv));
    }

    void TearDown() override
    {
        korva_gl_scr_exit();
        korvaConfigExit();
    }

    // On return the matching scripts are loaded and their top-level code has run, but no "start"
    // procedure has been called yet.
    void start(const char *paths)
    {
        configSetString(
            &gKorvaConfig, KORVA_CONFIG_SCRIPTS_KEY, KORVA_CONFIG_GLOBAL_SCRIPT_PATHS_KEY, paths);
        ASSERT_TRUE(korva_gl_scr_init());
        korva_gl_scr_exec_start_proc();
    }

    static std::vector<std::string> paths()
    {
        std::vector<std::string> result;
        for (int index = 0; index < korva_gl_scr_get_path_count(); index++) {
            result.push_back(korva_gl_scr_get_path(index));
        }
        return result;
    }

    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
    DebugCapture mLog;
};

// Sets neither repeat nor type, so the script keeps the defaults: it belongs to the game loop and
// has a repeat of 0.
auto noTop = [](IntAssembler &) {};

TEST_F(KorvaGlobalScriptsTest, PathsAreSortedWithDuplicatesAndEachLoads)
{
    mDir.write("scripts/gl_b.int", globalScript(2, noTop));
    mDir.write("scripts/gl_a.int", globalScript(1, noTop));
    mDir.write("scripts/other.int", globalScript(3, noTop));
    mDir.write("scripts/gl_c.txt", "not a program");

    // The first pattern finds gl_b, the second nothing, the third gl_a and gl_b. The three results
    // are sorted as one list, so gl_a comes first although its pattern is last. other.int fails on
    // its prefix and gl_c.txt on its extension.
    start("scripts\\gl_b*.int,scripts/nothing*.int,scripts/gl_*.int");

    // A folder named with a backslash is a folder too.
    EXPECT_EQ(paths(),
        (std::vector<std::string> { "scripts/gl_a.int", "scripts/gl_b.int", "scripts/gl_b.int" }));
    // Two patterns that match one file load it twice; each top-level code ran once.
    EXPECT_EQ(korva_gl_scr_get_count(), 3);
    EXPECT_EQ(gRecords, (std::vector<int> { 1001, 1002, 1002 }));
}

TEST_F(KorvaGlobalScriptsTest, WithoutPathsEveryRunnerDoesNothing)
{
    // The records are not cleared after this call, so the final check covers the start as well as
    // the runners.
    start("");
    EXPECT_EQ(korva_gl_scr_get_path_count(), 0);
    korva_gl_scr_process_main();
    korva_gl_scr_process_worldmap();
    korva_gl_scr_process_input();
    korva_gl_scr_exec_map_update_scripts(SCRIPT_PROC_MAP_ENTER);
    korva_gl_scr_update(10);
    EXPECT_TRUE(gRecords.empty());
}

TEST_F(KorvaGlobalScriptsTest, ProgramThatDoesNotLoadIsSkipped)
{
    // The broken file sorts before the good one, so a loader that gave up at the first failure
    // would leave a count of 0.
    mDir.write("scripts/gl_a.int", "garbage");
    mDir.write("scripts/gl_b.int", globalScript(2, noTop));
    start("scripts/gl_*.int");
    EXPECT_EQ(korva_gl_scr_get_count(), 1);
    EXPECT_EQ(gRecords, (std::vector<int> { 1002 }));
}

TEST_F(KorvaGlobalScriptsTest, RepeatThreeInTheGameLoopRunsEveryThirdFrame)
{
    mDir.write(
        "scripts/gl_a.int", globalScript(1, [](IntAssembler &a) { a.op(OP_SET_REPEAT, { 3 }); }));
    start("scripts/gl_a.int");
    // Drops the 1001 that the top-level code recorded, which would otherwise look like a run in
    // frame 1.
    gRecords.clear();

    std::vector<int> framesRun;
    for (int frame = 1; frame <= 9; frame++) {
        korva_gl_scr_process_main();
        // Clearing after each run ties a record to its own frame. With a repeat of 3, calls 1 and
        // 2 only count and call 3 runs "start", so nine frames give 3, 6 and 9.
        if (!gRecords.empty()) {
            framesRun.push_back(frame);
            gRecords.clear();
        }
    }
    EXPECT_EQ(framesRun, (std::vector<int> { 3, 6, 9 }));

    // Not a world-map or input script.
    korva_gl_scr_process_worldmap();
    korva_gl_scr_process_input();
    EXPECT_TRUE(gRecords.empty());
}

TEST_F(KorvaGlobalScriptsTest, RepeatZeroNeverRuns)
{
    mDir.write("scripts/gl_a.int", globalScript(1, noTop));
    start("scripts/gl_a.int");
    gRecords.clear();
    // The default repeat of 0 means never, not every frame.
    for (int frame = 0; frame < 5; frame++) {
        korva_gl_scr_process_main();
    }
    EXPECT_TRUE(gRecords.empty());
}

// Which runners run a script of each mode; mode 4 is ignored, leaving the mode set before it.
TEST_F(KorvaGlobalScriptsTest, ModesChooseTheRunners)
{
    struct Case {
        std::vector<int> modes;
        bool main;
        bool worldmap;
        bool input;
    };

    // The modes are set in the order listed, and the empty list shows the default. The cases with
    // 4 and -1 set 2 first, because falling back to the default would then show up as a run in the
    // main runner.
    const Case cases[] = {
        { {}, true, false, false },
        { { 1 }, false, false, true },
        { { 2 }, false, true, false },
        { { 3 }, true, true, false },
        { { 2, 4 }, false, true, false },
        { { 2, -1 }, false, true, false },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.modes));
        mDir.write("scripts/gl_a.int", globalScript(1, [&c](IntAssembler &a) {
            // With a repeat of 1 a single call of a runner is enough to show whether it serves the
            // script.
            a.op(OP_SET_REPEAT, { 1 });
            for (int mode : c.modes) {
                a.op(OP_SET_TYPE, { mode });
            }
        }));
        start("scripts/gl_a.int");

        const std::pair<void (*)(), bool> runners[] = { { korva_gl_scr_process_main, c.main },
            { korva_gl_scr_process_worldmap, c.worldmap },
            { korva_gl_scr_process_input, c.input } };
        for (const auto &[runner, runs] : runners) {
            gRecords.clear();
            runner();
            EXPECT_EQ(gRecords, runs ? std::vector<int> { 1 } : std::vector<int> {});
        }
        // Drops the scripts and paths of this case, since the next one writes a different program
        // under the same file name.
        korva_gl_scr_exit();
    }
}

TEST_F(KorvaGlobalScriptsTest, InputScriptRunsAsATickerInsideModalLoops)
{
    mDir.write("scripts/gl_a.int", globalScript(1, [](IntAssembler &a) {
        a.op(OP_SET_REPEAT, { 2 }).op(OP_SET_TYPE, { 1 });
    }));
    start("scripts/gl_a.int");
    gRecords.clear();

    // A modal screen's loop serves the tickers on every poll.
    for (int poll = 0; poll < 4; poll++) {
        // korva_gl_scr_process_input is not called here: starting the scripts has registered the
        // ticker. At a repeat of 2, four polls give two runs.
        tickersExecute();
    }
    EXPECT_EQ(gRecords, (std::vector<int> { 1, 1 }));

    // Starting again without a reset keeps one ticker.
    korva_gl_scr_exec_start_proc();
    gRecords.clear();
    tickersExecute();
    tickersExecute();
    EXPECT_EQ(gRecords, (std::vector<int> { 1, 1 }));

    // The reset takes the ticker away.
    korva_gl_scr_reset();
    gRecords.clear();
    tickersExecute();
    tickersExecute();
    EXPECT_TRUE(gRecords.empty());
}

TEST_F(KorvaGlobalScriptsTest, GameLoadedIsTrueOnceAfterEachStart)
{
    // Built by hand because "start" has to record what OP_GAME_LOADED pushes, where globalScript()
    // records a fixed id.
    IntAssembler a;
    a.entry().op(OP_SET_REPEAT, { 1 }).op(OP_STOP_PROGRAM);
    a.beginProcedure("start").op(OP_GAME_LOADED).op(OP_RECORD).endProcedure();
    mDir.write("scripts/gl_a.int", a.build());

    start("scripts/gl_a.int");
    // The second pass proves that a reset followed by a new start makes the flag true again.
    // Within a pass only the first of three frames sees 1.
    for (int cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE(cycle);
        gRecords.clear();
        for (int frame = 0; frame < 3; frame++) {
            korva_gl_scr_process_main();
        }
        EXPECT_EQ(gRecords, (std::vector<int> { 1, 0, 0 }));
        // A load: the records are made again, and the paths are kept.
        korva_gl_scr_reset();
        EXPECT_EQ(korva_gl_scr_get_count(), 0);
        EXPECT_EQ(korva_gl_scr_get_path_count(), 1);
        korva_gl_scr_exec_start_proc();
    }
}

TEST_F(KorvaGlobalScriptsTest, ProgramsThatAreNotGlobalScriptsAreLeftAlone)
{
    start("");
    IntAssembler a;
    // This program is loaded directly, so it has no global script record. Setting repeat and type
    // must do no harm, and OP_GAME_LOADED pushes 1 both times instead of turning to 0 after the
    // first read.
    a.entry().op(OP_SET_REPEAT, { 1 }).op(OP_SET_TYPE, { 1 }).op(OP_GAME_LOADED).op(OP_RECORD);
    a.op(OP_GAME_LOADED).op(OP_RECORD).op(OP_STOP_PROGRAM);
    Program *program = a.load();
    ASSERT_NE(program, nullptr);
    _interpret(program, -1);
    EXPECT_EQ(gRecords, (std::vector<int> { 1, 1 }));
    // The test loaded this program itself, so it also has to free it; the global script teardown
    // does not know it.
    programFree(program);
}

TEST_F(KorvaGlobalScriptsTest, ScriptWithoutStartIsSkippedByTheRunners)
{
    // A repeat of 1 makes the script due in every frame, so the missing "start" is the only reason
    // for it not to run.
    mDir.write("scripts/gl_a.int",
        globalScript(
            1, [](IntAssembler &a) { a.op(OP_SET_REPEAT, { 1 }); }, false));
    start("scripts/gl_a.int");
    gRecords.clear();
    mLog.clear();
    korva_gl_scr_process_main();
    korva_gl_scr_process_main();
    EXPECT_TRUE(gRecords.empty());
    // The runners must notice the missing procedure without logging it, or the message would
    // return with every frame.
    EXPECT_FALSE(mLog.contains("no procedure")) << mLog.text();
}

TEST_F(KorvaGlobalScriptsTest, MapProceduresReachGameLoopScriptsWhateverTheirRepeat)
{
    // All three scripts keep a repeat of 0, which the map procedures ignore. The type still
    // counts: gl_b belongs to the world map only and is passed over, while types 0 and 3 include
    // the game loop.
    mDir.write("scripts/gl_a.int", globalScript(1, noTop));
    mDir.write(
        "scripts/gl_b.int", globalScript(2, [](IntAssembler &a) { a.op(OP_SET_TYPE, { 2 }); }));
    mDir.write(
        "scripts/gl_c.int", globalScript(3, [](IntAssembler &a) { a.op(OP_SET_TYPE, { 3 }); }));
    start("scripts/gl_*.int");
    gRecords.clear();
    mLog.clear();

    korva_gl_scr_exec_map_update_scripts(SCRIPT_PROC_MAP_ENTER);
    EXPECT_EQ(gRecords, (std::vector<int> { 2001, 2003 }));

    // Procedures a script lacks, and numbers outside the table, are skipped.
    gRecords.clear();
    korva_gl_scr_exec_map_update_scripts(SCRIPT_PROC_MAP_EXIT);
    // -1 and SCRIPT_PROC_COUNT lie just outside the two ends of the table of procedures.
    korva_gl_scr_exec_map_update_scripts(-1);
    korva_gl_scr_exec_map_update_scripts(SCRIPT_PROC_COUNT);
    EXPECT_TRUE(gRecords.empty());
    EXPECT_FALSE(mLog.contains("no procedure")) << mLog.text();
}

unsigned int gNow;

// Stands in for the interpreter's clock, so a test can move time forward without really waiting.
unsigned int testClock()
{
    return gNow;
}

TEST_F(KorvaGlobalScriptsTest, UpdateGivesEachWaitingScriptASlice)
{
    gNow = 1000;
    interpreterSetTimerFunc(testClock);
    IntAssembler a;
    // Top-level code that stops halfway: it records 7 and then waits, so starting the script
    // returns before 8 is recorded. Once the clock has moved from 1000 to 2000 the wait of 1 is
    // over, and the update resumes the program where it stopped.
    a.entry().op(OP_RECORD, { 7 }).op(OP_WAIT, { 1 }).op(OP_RECORD, { 8 }).op(OP_STOP_PROGRAM);
    mDir.write("scripts/gl_a.int", a.build());
    start("scripts/gl_a.int");
    EXPECT_EQ(gRecords, (std::vector<int> { 7 }));

    gNow += 1000;
    korva_gl_scr_update(10);
    EXPECT_EQ(gRecords, (std::vector<int> { 7, 8 }));
    // The timer function is global to the interpreter; left in place, it would give later tests a
    // clock that stands still.
    interpreterSetTimerFunc(nullptr);
}

TEST_F(KorvaGlobalScriptsTest, ResetAndExitAreSafeWithoutState)
{
    // None of these calls is preceded by korva_gl_scr_init, and the second exit follows a
    // completed one, so each must cope with empty lists.
    korva_gl_scr_reset();
    korva_gl_scr_remove_all();
    korva_gl_scr_exit();
    korva_gl_scr_exit();
    korva_gl_scr_exec_start_proc();
    korva_gl_scr_process_main();
    // A null program counts as loaded even though there are no scripts at all.
    EXPECT_TRUE(korva_gl_scr_is_loaded(nullptr));
}

// The map walks hand the map procedures to the global scripts before the map's own script.
class KorvaGlobalScriptsMapTest : public ScriptingFixture {
protected:
    // This override replaces the base teardown, so it has to call it, and does so last, after the
    // global scripts and the configuration are gone.
    void TearDown() override
    {
        korva_gl_scr_exit();
        korvaConfigExit();
        ScriptingFixture::TearDown();
    }
};

TEST_F(KorvaGlobalScriptsMapTest, GlobalScriptsRunBeforeTheMapScript)
{
    korvaOpcodesInit();
    IntAssembler map;
    map.entry().op(OP_STOP_PROGRAM);
    map.beginProcedure("placeholder").endProcedure();  // procedure 0 counts as absent
    map.beginProcedure("map_update_p_proc").op(scripting_fixture::OP_MARK, { 100 }).endProcedure();
    mDir.write("scripts/scripts.lst", "mapscr.int\n");
    mDir.write("scripts/mapscr.int", map.build());
    // Both files must be on disk by now, as the list is read here and the system script added next
    // refers to its entry.
    ASSERT_EQ(scriptsLoadScriptsList(), 0);
    gMapSid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);

    IntAssembler global;
    global.entry().op(OP_STOP_PROGRAM);
    // No placeholder is needed here: unlike the map's script, a global script may have the wanted
    // procedure in first place.
    global.beginProcedure("map_update_p_proc")
        .op(scripting_fixture::OP_MARK, { 200 })
        .endProcedure();
    mDir.write("scripts/gl_a.int", global.build());
    char program[] = "game";
    char *argv[] = { program };
    ASSERT_TRUE(korvaConfigInit(1, argv));
    configSetString(&gKorvaConfig, KORVA_CONFIG_SCRIPTS_KEY, KORVA_CONFIG_GLOBAL_SCRIPT_PATHS_KEY,
        "scripts/gl_a.int");
    ASSERT_TRUE(korva_gl_scr_init());
    korva_gl_scr_exec_start_proc();

    // One call drives both scripts. The marks 200 and 100 come from the global and the map script,
    // so their order in gMarks is the order of execution.
    scriptsExecMapUpdateScripts(SCRIPT_PROC_MAP_UPDATE);
    // Stops the test if a mark is missing, since the lines below index both entries.
    ASSERT_EQ(scripting_fixture::gMarks.size(), 2u);
    EXPECT_EQ(scripting_fixture::gMarks[0].proc, 200);
    EXPECT_EQ(scripting_fixture::gMarks[1].proc, 100);
}

}  // namespace
