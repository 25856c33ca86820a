/*
 * Exercises the game's global variables and their pointer table, the karma messages, the game
 * state requests, the game mode bits and the interface lock. GameTest runs in a temporary folder
 * where writeGlobalVars creates the variables file that gameLoadGlobalVars reads. Checks look at
 * return codes, captured debug text, the display monitor and the count of memory blocks, which
 * shows whether a read has leaked. The game state, modes and variables are process-wide, so
 * TearDown brings them back to their starting values after each test.
 */
#include "game.h"

#include <limits.h>
#include <memory>
#include <stdio.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "config.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "keyboard.h"
#include "korva_config.h"
#include "memory.h"
#include "temp_dir.h"

namespace {

class GameTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        char arg0[] = "game_test";
        char *argv[] = { arg0 };
        // The result tells whether this call set the configuration up. TearDown closes it only in
        // that case, so one that already existed stays open for its owner.
        mOwnKorvaConfig = korvaConfigInit(1, argv);
        ASSERT_EQ(displayMonitorInit(), 0);
        GameMode::currentGameMode = 0;
    }

    void TearDown() override
    {
        gameFreeGlobalVars();
        displayMonitorExit();
        // Switched off by hand because the configuration may live on after this test.
        configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DisplayKarmaChanges", false);
        if (mOwnKorvaConfig) {
            korvaConfigExit();
        }
        // A request stores the pending value and gameUpdateState commits it, so both calls are
        // needed to be back at state 0.
        gameRequestState(GAME_STATE_NORMAL);
        gameUpdateState();
        GameMode::currentGameMode = 0;
        // Leaves the temporary folder explicitly, ahead of the destruction of mDir.
        mChdir.reset();
    }

    // Writes one line per value below the section line, for example GVAR_0 := 10; for a first
    // value of 10. The place in the vector is the index of the variable.
    void writeGlobalVars(const std::vector<int> &values)
    {
        std::string text = "// header\nGAME_GLOBAL_VARS:\n";
        for (size_t index = 0; index < values.size(); index++) {
            text +=
                "GVAR_" + std::to_string(index) + " := " + std::to_string(values[index]) + ";\n";
        }
        mDir.write("data/obrin13.gam", text);
    }

    // The newest line of the display monitor, without its bullet.
    static std::string newestMonitorLine()
    {
        // Searches from the last slot down and skips the bullet in front of the text. An unused
        // monitor gives an empty string.
        for (int slot = DISPLAY_MONITOR_LINES_CAPACITY - 1; slot >= 0; slot--) {
            const char *line = gDisplayMonitorLines[slot];
            if (line[0] != '\0') {
                return line + 1;
            }
        }
        return "";
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    bool mOwnKorvaConfig = false;
};

TEST_F(GameTest, GlobalVarsFiles)
{
    struct Case {
        const char *name;
        std::string text;
        const char *section;
        std::vector<int> values;
    };

    const std::string sectionLine = "GAME_GLOBAL_VARS:\n";
    // A line's value is the number after its first equals sign, and 0 where none can be read:
    // 12abc gives 12, x 3 gives 0. The section is matched on 16 characters, the length of
    // GAME_GLOBAL_VARS. The over-long line has 307 characters with its newline, so one read takes
    // 257 and the other 50 become a second variable of 0.
    const std::vector<Case> cases = {
        { "value after := with a comment", sectionLine + "GVAR_A := 10; // the start\n",
            "GAME_GLOBAL_VARS:", { 10 } },
        { "a name without =", sectionLine + "GVAR_NAME_ONLY\nGVAR_B := 2;\n",
            "GAME_GLOBAL_VARS:", { 0, 2 } },
        { "// lines take no number",
            sectionLine + "// note\nGVAR_A := 1;\n//GVAR_B := 2;\nGVAR_C := 3;\n",
            "GAME_GLOBAL_VARS:", { 1, 3 } },
        { "empty lines skipped", sectionLine + "\nGVAR_A := 1;\n\n\nGVAR_B := 2;",
            "GAME_GLOBAL_VARS:", { 1, 2 } },
        // With CR LF endings an empty line is folded away, a line of one CR is a variable.
        { "a CR-only line", "GAME_GLOBAL_VARS:\r\nGVAR_A := 1;\r\n\r\n\r\r\nGVAR_B := 2;\r\n",
            "GAME_GLOBAL_VARS:", { 1, 0, 2 } },
        { "lines before the section", "GVAR_X := 9;\n" + sectionLine + "GVAR_A := 4;\n",
            "GAME_GLOBAL_VARS:", { 4 } },
        { "16 characters of the section line", "GAME_GLOBAL_VARS_OTHER\nGVAR_A := 5;\n",
            "GAME_GLOBAL_VARS:", { 5 } },
        { "no section line", "GVAR_A := 1;\nGVAR_B := 2;\n", "GAME_GLOBAL_VARS:", {} },
        { "no section asked for", "GVAR_A := 1;\nGVAR_B := 2;\n", nullptr, { 1, 2 } },
        { "signs, junk and no digits", sectionLine + "A:=-7;\nB = 12abc\nC = ;\nD := x 3;\n",
            "GAME_GLOBAL_VARS:", { -7, 12, 0, 0 } },
        { "only the first = counts", sectionLine + "A := 3 = 4;\n", "GAME_GLOBAL_VARS:", { 3 } },
        { "clamped to int", sectionLine + "A := 99999999999;\nB := -99999999999;\n",
            "GAME_GLOBAL_VARS:", { INT_MAX, INT_MIN } },
        // 257 characters a read: the rest of a longer line is a variable of its own.
        { "an over-long line", sectionLine + "A := 5" + std::string(300, 'x') + "\n",
            "GAME_GLOBAL_VARS:", { 5, 0 } },
        { "an empty file", "", "GAME_GLOBAL_VARS:", {} },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mDir.write("vars.gam", c.text);
        int count = 0;
        int *values = nullptr;
        ASSERT_EQ(globalVarsRead("vars.gam", c.section, &count, &values), 0);
        // With no variables the count is 0 and the pointer null, which makes an empty range and so
        // an empty vector.
        EXPECT_EQ(std::vector<int>(values, values + count), c.values);
        // The array belongs to the caller, who has to free it with internal_free.
        internal_free(values);
    }
}

TEST_F(GameTest, GlobalVarsReadReplacesTheArray)
{
    mDir.write("a.gam", "A := 1;\nB := 2;\nC := 3;\n");
    mDir.write("b.gam", "D := 4;\n");
    // Compared again after each array has been released, so an old array left behind by a
    // replacing read would show up as an extra block.
    int blocksBefore = gMemoryBlocksCurrentCount;

    int count = 0;
    int *values = nullptr;
    ASSERT_EQ(globalVarsRead("a.gam", nullptr, &count, &values), 0);
    ASSERT_EQ(count, 3);
    // The pointer still holds the first array. The read frees it and puts the new one in its
    // place, so a caller must not keep a second pointer to the old values.
    ASSERT_EQ(globalVarsRead("b.gam", nullptr, &count, &values), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values[0], 4);

    // A file that cannot be opened leaves both as they were.
    int *kept = values;
    EXPECT_EQ(globalVarsRead("missing.gam", nullptr, &count, &values), -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(values, kept);

    // A section-only file frees the old array and leaves none.
    mDir.write("c.gam", "GAME_GLOBAL_VARS:\n");
    ASSERT_EQ(globalVarsRead("c.gam", "GAME_GLOBAL_VARS:", &count, &values), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocksBefore);

    // Many lines grow the array past its first size.
    std::string many;
    // A thousand variables are far more than the 64 entries of the first allocation, so the values
    // have to survive several moves to a larger block.
    for (int index = 0; index < 1000; index++) {
        many += "V := " + std::to_string(index) + ";\n";
    }
    mDir.write("many.gam", many);
    ASSERT_EQ(globalVarsRead("many.gam", nullptr, &count, &values), 0);
    ASSERT_EQ(count, 1000);
    EXPECT_EQ(values[999], 999);
    internal_free(values);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocksBefore);
}

// Growths of the array being read (not its first allocation) fail once this many have passed.
int gGrowthsLeft = -1;

void *reallocFailingGrowth(void *ptr, size_t size)
{
    // A null pointer marks the first allocation, which is neither counted nor failed. Starting
    // from 1, the first growth sees 1 and passes, and the second sees 0 and fails. The counter is
    // then -1, so later growths succeed again. As with realloc, a failure leaves the old block
    // allocated and the reader has to free it.
    if (ptr != nullptr && gGrowthsLeft >= 0 && gGrowthsLeft-- == 0) {
        return nullptr;
    }
    return internal_realloc(ptr, size);
}

// Memory that runs out part-way through the file fails the read and keeps the old variables.
TEST_F(GameTest, GlobalVarsOutOfMemoryKeepsTheOldOnes)
{
    writeGlobalVars({ 5, 6, 7 });
    ASSERT_EQ(gameLoadGlobalVars(), 0);
    int target = 0;
    ASSERT_EQ(gameSetGlobalPointer(2, &target), 0);
    // Taken with the three old variables loaded, so the failed read has to free its partly filled
    // array to come back to this count.
    int blocksBefore = gMemoryBlocksCurrentCount;

    // 200 variables grow the array from 64 to 128 and then 256 entries: the second growth
    // fails.
    std::vector<int> many(200, 1);
    writeGlobalVars(many);
    gGrowthsLeft = 1;
    gameSetGlobalVarsReallocProc(reallocFailingGrowth);
    DebugCapture capture;
    int rc = gameLoadGlobalVars();
    // The normal allocator is put back before anything is checked, so that no later code runs with
    // the failing one.
    gameSetGlobalVarsReallocProc(nullptr);
    gGrowthsLeft = -1;

    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(capture.contains("out of memory for the global variables")) << capture.text();
    EXPECT_EQ(gGameGlobalVarsLength, 3);
    EXPECT_EQ(gameGetGlobalVar(2), 7);
    // The pointer table is kept together with the variables; replacing just one of the two would
    // leave them out of step.
    EXPECT_EQ(gameGetGlobalPointer(2), &target);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocksBefore);

    // The same read through globalVarsRead leaves its array and count as they were.
    int count = gGameGlobalVarsLength;
    int *values = gGameGlobalVars;
    // 0 makes the very first growth fail, from 64 to 128 entries.
    gGrowthsLeft = 0;
    gameSetGlobalVarsReallocProc(reallocFailingGrowth);
    rc = globalVarsRead("data\\obrin13.gam", "GAME_GLOBAL_VARS:", &count, &values);
    gameSetGlobalVarsReallocProc(nullptr);
    gGrowthsLeft = -1;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(values, gGameGlobalVars);
    EXPECT_EQ(values[0], 5);

    // The same file loads once memory is available, so the failure left nothing behind that blocks
    // a new attempt.
    ASSERT_EQ(gameLoadGlobalVars(), 0);
    EXPECT_EQ(gGameGlobalVarsLength, 200);
}

TEST_F(GameTest, GlobalVarsAndPointersByIndex)
{
    writeGlobalVars({ 10, 20, 30 });
    ASSERT_EQ(gameLoadGlobalVars(), 0);
    ASSERT_EQ(gGameGlobalVarsLength, 3);
    EXPECT_EQ(gameGetGlobalVar(1), 20);
    EXPECT_EQ(gameSetGlobalVar(2, -5), 0);
    EXPECT_EQ(gameGetGlobalVar(2), -5);

    int target = 0;
    // Loading creates the pointer table with one null entry for each variable.
    for (int index = 0; index < 3; index++) {
        EXPECT_EQ(gameGetGlobalPointer(index), nullptr);
    }
    EXPECT_EQ(gameSetGlobalPointer(1, &target), 0);
    EXPECT_EQ(gameGetGlobalPointer(1), &target);

    // The nearest indexes on either side of the valid range 0 to 2. Reads answer 0 or null and
    // writes answer -1, and each puts the index into its message.
    for (int index : { -1, 3 }) {
        SCOPED_TRACE(index);
        const std::string varLine =
            "ERROR: attempt to reference global var out of range: " + std::to_string(index);
        const std::string pointerLine =
            "ERROR: attempt to reference global pointer out of range: " + std::to_string(index);

        DebugCapture capture;
        EXPECT_EQ(gameGetGlobalVar(index), 0);
        EXPECT_TRUE(capture.contains(varLine)) << capture.text();
        capture.clear();
        EXPECT_EQ(gameSetGlobalVar(index, 1), -1);
        EXPECT_TRUE(capture.contains(varLine)) << capture.text();
        capture.clear();
        EXPECT_EQ(gameGetGlobalPointer(index), nullptr);
        EXPECT_TRUE(capture.contains(pointerLine)) << capture.text();
        capture.clear();
        EXPECT_EQ(gameSetGlobalPointer(index, &target), -1);
        EXPECT_TRUE(capture.contains(pointerLine)) << capture.text();
    }

    // A reload brings the file's values and a fresh table of nulls; a missing file keeps both.
    writeGlobalVars({ 1, 2, 3, 4 });
    ASSERT_EQ(gameLoadGlobalVars(), 0);
    EXPECT_EQ(gGameGlobalVarsLength, 4);
    EXPECT_EQ(gameGetGlobalVar(2), 3);
    EXPECT_EQ(gameGetGlobalPointer(1), nullptr);
    gameSetGlobalPointer(3, &target);
    // Removing the file makes the next load fail at opening, before the loaded values or pointers
    // are touched.
    ASSERT_EQ(remove(mDir.file("data/obrin13.gam").c_str()), 0);
    EXPECT_EQ(gameLoadGlobalVars(), -1);
    EXPECT_EQ(gameGetGlobalVar(3), 4);
    EXPECT_EQ(gameGetGlobalPointer(3), &target);

    // Variables read without a new pointer table: the pointers beyond the old table are out of
    // range rather than out of bounds.
    mDir.write("more.gam", "A\nB\nC\nD\nE\nF\n");
    // The variables grow to six while the pointer table still has four entries. Index 5 is then a
    // valid variable, with value 0, but not a valid pointer, so each table has to be checked
    // against its own length.
    ASSERT_EQ(globalVarsRead("more.gam", nullptr, &gGameGlobalVarsLength, &gGameGlobalVars), 0);
    DebugCapture capture;
    EXPECT_EQ(gameSetGlobalPointer(5, &target), -1);
    EXPECT_EQ(gameGetGlobalVar(5), 0);
    EXPECT_TRUE(capture.contains("global pointer out of range: 5"));

    gameFreeGlobalVars();
    EXPECT_EQ(gGameGlobalVarsLength, 0);
    EXPECT_EQ(gameGetGlobalVar(0), 0);
    // Freeing twice has to work, since TearDown frees the variables once more after every test.
    gameFreeGlobalVars();
}

TEST_F(GameTest, KarmaChangesOnTheDisplayMonitor)
{
    writeGlobalVars({ 10, 0 });
    ASSERT_EQ(gameLoadGlobalVars(), 0);

    // Off (the default): the value changes silently.
    EXPECT_EQ(gameSetGlobalVar(0, 7), 0);
    EXPECT_EQ(newestMonitorLine(), "");

    configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DisplayKarmaChanges", true);

    struct Step {
        int index;
        int value;
        const char *line;  // the newest monitor line afterwards
    };

    // Each line shows the difference from the previous value: 7 to 4 loses 3, 4 to 9 gains 5. From
    // 9 to INT_MIN the loss is 9 + 2147483648 = 2147483657, which does not fit an int, so the
    // difference has to be taken in a wider type.
    const Step steps[] = {
        { 0, 4, "You lost 3 karma." },
        { 0, 4, "You lost 3 karma." },  // the same value shows nothing
        { 0, 9, "You gained 5 karma." },
        { 1, 100, "You gained 5 karma." },  // only variable 0 is karma
        { 0, INT_MIN, "You lost 2147483657 karma." },
        { 0, INT_MAX, "You gained 4294967295 karma." },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.value);
        EXPECT_EQ(gameSetGlobalVar(step.index, step.value), 0);
        EXPECT_EQ(gameGetGlobalVar(step.index), step.value);
        EXPECT_EQ(newestMonitorLine(), step.line);
    }
    EXPECT_EQ((unsigned char)gDisplayMonitorLines[0][0], DISPLAY_MONITOR_BULLET);
}

TEST_F(GameTest, ConversationHandshake)
{
    struct Step {
        const char *what;
        int request;  // -1: commit with gameUpdateState
        int result;
        int state;
    };

    // Odd values are pending and even ones are in force. Asking for 4 stores 5, and the commit
    // lowers it to 4; likewise 2 goes through 3 and 0 through 1. While 4 is in force both 4 and 5
    // are refused, so a second conversation cannot be requested during the first.
    const Step steps[] = {
        { "ask to talk", 4, 0, 5 },
        { "ask again before the commit", 4, 0, 5 },
        { "commit: the conversation runs", -1, 0, 4 },
        { "ask while it runs", 4, -1, 4 },
        { "ask for the pending value while it runs", 5, -1, 4 },
        { "end the conversation", 2, 0, 3 },
        { "commit", -1, 0, 2 },
        { "back to normal play", 0, 0, 1 },
        { "commit", -1, 0, 0 },
        { "commit with nothing pending", -1, 0, 0 },
        { "pending values are stored", 3, 0, 3 },
        { "pending values are stored", 1, 0, 1 },
        { "the pending conversation", 5, 0, 5 },
    };

    EXPECT_EQ(gameGetState(), GAME_STATE_NORMAL);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Here -1 is a marker of the table and is not passed on as a request.
        if (step.request == -1) {
            gameUpdateState();
        } else {
            EXPECT_EQ(gameRequestState(step.request), step.result);
        }
        EXPECT_EQ(gameGetState(), step.state);
    }
}

TEST_F(GameTest, ScopedGameModesNest)
{
    GameMode::enterGameMode(GAME_MODE_WORLDMAP);
    {
        ScopedGameMode combat(GAME_MODE_COMBAT);
        {
            ScopedGameMode turn(GAME_MODE_PLAYER_TURN);
            EXPECT_EQ(GameMode::currentGameMode,
                GAME_MODE_WORLDMAP | GAME_MODE_COMBAT | GAME_MODE_PLAYER_TURN);
            {
                // An inner screen with the same bit clears it for the outer one too.
                ScopedGameMode counter(GAME_MODE_PLAYER_TURN);
            }
            // The modes are plain bits without a count, so the inner object has already cleared
            // the one that turn set. Code after a nested screen cannot rely on the outer mode
            // still being on.
            EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_PLAYER_TURN));
        }
        EXPECT_EQ(GameMode::currentGameMode, GAME_MODE_WORLDMAP | GAME_MODE_COMBAT);
        // One matching bit is enough: combat is on and inventory is not, yet the answer is true.
        // It is false when none of the bits asked for is set.
        EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_COMBAT | GAME_MODE_INVENTORY));
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_INVENTORY | GAME_MODE_DIALOG));
    }
    EXPECT_EQ(GameMode::currentGameMode, GAME_MODE_WORLDMAP);

    {
        ScopedGameMode panel(GAME_MODE_DIALOG_PANEL_CHANGE);
        EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_DIALOG_PANEL_CHANGE));
    }
    GameMode::exitGameMode(GAME_MODE_WORLDMAP);
    EXPECT_EQ(GameMode::currentGameMode, 0);
}

TEST_F(GameTest, InterfaceLockEmptiesTheKeyQueue)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    keyboardEnable();
    ASSERT_EQ(keyboardInit(), 0);

    KeyboardData key = { SDL_SCANCODE_A, 1 };
    // Puts a key in the queue before the lock, so there is something for the unlocking to throw
    // away.
    _kb_simulate_key(&key);
    EXPECT_FALSE(gameUiIsDisabled());

    // The lock does not count: two disables, one enable.
    gameUiDisable(0);
    gameUiDisable(1);
    EXPECT_TRUE(gameUiIsDisabled());
    EXPECT_TRUE(keyboardIsDisabled());
    // A single enable undoes both disables, so nested locks are released by the first enable.
    // Unlocking also empties the key queue, which is why the waiting key is gone afterwards.
    gameUiEnable();
    EXPECT_FALSE(gameUiIsDisabled());
    EXPECT_FALSE(keyboardIsDisabled());
    EXPECT_EQ(_kb_getch(), -1);

    // Enabling an unlocked interface leaves the queue alone.
    _kb_simulate_key(&key);
    // The queue is emptied on the change from locked to unlocked and not by the call itself, so
    // this key is still there.
    gameUiEnable();
    EXPECT_EQ(_kb_getch(), 'a');

    keyboardFree();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
