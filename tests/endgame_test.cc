#include "endgame.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "game.h"
#include "random.h"
#include "stat.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_writer.h"

namespace {

void ignoreBox(const char *) { }

class EndgameDeathTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mGlobals.assign(500, 0);
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
        mSavedLevel = pcGetStat(PC_STAT_LEVEL);
        pcSetStat(PC_STAT_LEVEL, 1);
    }

    void TearDown() override
    {
        endgameDeathEndingExit();
        wmWorldMap_exit();
        windowManagerSetMessageBoxProc(nullptr);
        pcSetStat(PC_STAT_LEVEL, mSavedLevel);
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        mChdir.reset();
    }

    int load(const std::string &text)
    {
        mDir.write("data/enddeath.txt", text);
        return endgameDeathEndingInit();
    }

    std::string choose(int reason)
    {
        endgameSetupDeathEnding(reason);
        return endgameDeathEndingGetFileName();
    }

    // Areas 0..n of the default world map, none of them discovered yet.
    void loadWorldmap()
    {
        windowManagerSetMessageBoxProc(ignoreBox);
        worldmapFixtureWrite(mDir.path(), worldmapFixtureDefault());
        ASSERT_EQ(wmWorldMap_init(), 0);
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<int> mGlobals;
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
    int mSavedLevel = 0;
};

// What the reader keeps of each kind of line: the only record's name shows which was taken.
TEST_F(EndgameDeathTest, ReadsRecordsAndSkipsOtherLines)
{
    struct Case {
        const char *text;
        int records;
        const char *name;  // narration of the first record; null: none
    };

    const Case cases[] = {
        { "-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1,0,-1,-1,0,10,nar_a\r\n", 1, "narrator\\nar_a" },
        { "  \t-1\t0,\t-1 -1 0 10 nar_a", 1, "narrator\\nar_a" },
        { "# -1 0 -1 -1 0 10 nar_c\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "   # -1 0 -1 -1 0 10 nar_c\n", 0, nullptr },
        { "-1 0 -1 -1 0 10\n\n", 0, nullptr },
        { "-1 0 -1 -1 0 10 nar_a extra words\n", 1, "narrator\\nar_a" },
        // Bad lines are logged and skipped; the good ones around them stay.
        { "-1 0 -1 -1 0 10 nar_0123456789abcd\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 zero -1 -1 0 10 nar_b\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 99999999999 -1 -1 0 10 nar_b\n-1 0 -1 -1 0 10 nar_a\n", 1, "narrator\\nar_a" },
        { "-1 0 -1 -1 0 10 nar_0123456789a\n", 1, "narrator\\nar_0123456789a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(load(c.text), 0);
        EXPECT_EQ(endgameDeathEndingGetLength(), c.records);
        if (c.name != nullptr) {
            EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), c.name);
        }
        endgameDeathEndingExit();
    }
}

TEST_F(EndgameDeathTest, BadLinesAreLoggedWithTheirNumber)
{
    DebugCapture capture;
    ASSERT_EQ(load("# names\n-1 0 -1 -1 0 10 a_name_far_too_long\n"), 0);
    EXPECT_EQ(endgameDeathEndingGetLength(), 0);
    EXPECT_TRUE(capture.contains("a_name_far_too_long"));
    EXPECT_TRUE(capture.contains("line 2 ignored"));
}

TEST_F(EndgameDeathTest, MissingFileFailsAndGivesTheFallbackNarration)
{
    EXPECT_EQ(endgameDeathEndingInit(), -1);
    DebugCapture capture;
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_4");
    EXPECT_TRUE(capture.contains("No endgame death info!"));
    EXPECT_TRUE(capture.contains("Death Filename: narrator\\nar_4"));
}

TEST_F(EndgameDeathTest, ReadingSetsTheDefaultNarration)
{
    ASSERT_EQ(load("-1 0 -1 -1 0 10 nar_a\n"), 0);
    EXPECT_STREQ(endgameDeathEndingGetFileName(), "narrator\\nar_5");
}

// Each condition on its own rules out the first record. The second weighs nothing, so it is
// taken only when the first is out.
TEST_F(EndgameDeathTest, EligibilityByEachCondition)
{
    loadWorldmap();
    ASSERT_TRUE(wmAreaSetVisibleState(1, 1, true));
    wmAreaMarkVisited(1);
    ASSERT_TRUE(wmAreaIsKnown(1));
    ASSERT_FALSE(wmAreaIsKnown(2));
    mGlobals[7] = 5;
    pcSetStat(PC_STAT_LEVEL, 3);

    struct Case {
        const char *first;
        bool eligible;
    };

    const Case cases[] = {
        { "7 6 -1 -1 0", true },
        { "7 5 -1 -1 0", false },
        { "-1 0 1 -1 0", true },
        { "-1 0 2 -1 0", false },
        { "-1 0 -1 2 0", true },
        { "-1 0 -1 1 0", false },
        { "-1 0 -1 -1 3", true },
        { "-1 0 -1 -1 4", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(
            load(std::string(c.first) + " 1000 nar_first\n-1 0 -1 -1 0 0 nar_second\n"), 0);
        for (int seed = 1; seed <= 5; seed++) {
            randomSeedPrerandom(seed);
            EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH),
                c.eligible ? "narrator\\nar_first" : "narrator\\nar_second")
                << seed;
        }
        endgameDeathEndingExit();
    }
}

TEST_F(EndgameDeathTest, WeightedRoll)
{
    // A weight-0 record first wins a roll of 0 only; the roll is then made over 0..10.
    ASSERT_EQ(load("-1 0 -1 -1 0 0 nar_zero\n-1 0 -1 -1 0 10 nar_ten\n"), 0);
    int zeros = 0;
    for (int seed = 1; seed <= 400; seed++) {
        randomSeedPrerandom(seed);
        std::string name = choose(ENDGAME_DEATH_ENDING_REASON_DEATH);
        zeros += name == "narrator\\nar_zero" ? 1 : 0;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_LT(zeros, 100);
    endgameDeathEndingExit();

    // No record eligible: the first one.
    ASSERT_EQ(load("-1 0 -1 -1 9 5 nar_a\n-1 0 -1 -1 9 5 nar_b\n"), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_a");
}

std::string thirteenRecords(int count)
{
    std::string text;
    for (int index = 0; index < count; index++) {
        // All but the first are out of reach of the player's level.
        text += index == 0 ? "-1 0 -1 -1 0 5" : "-1 0 -1 -1 50 5";
        text += " nar_" + std::to_string(index) + "\n";
    }
    return text;
}

TEST_F(EndgameDeathTest, Variable491ForcesTheThirteenthRecord)
{
    mGlobals[ENDGAME_DEATH_ENDING_FORCED_VAR] = 1;
    ASSERT_EQ(load(thirteenRecords(13)), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_12");
    // Only a death of the player is forced.
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_TIMEOUT), "narrator\\nar_0");
    endgameDeathEndingExit();

    // Twelve records: the roll decides rather than a read past the table.
    ASSERT_EQ(load(thirteenRecords(12)), 0);
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_0");
}

TEST_F(EndgameDeathTest, TimeoutPlaysItsMovieFirst)
{
    ASSERT_EQ(load("-1 0 -1 -1 0 10 nar_a\n"), 0);
    DebugCapture capture;
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_DEATH), "narrator\\nar_a");
    EXPECT_FALSE(capture.contains("movie 8"));
    EXPECT_FALSE(capture.contains("Playing movie"));
    capture.clear();
    EXPECT_EQ(choose(ENDGAME_DEATH_ENDING_REASON_TIMEOUT), "narrator\\nar_a");
    size_t movie = capture.text().find("movie");
    size_t picked = capture.text().find("Death Filename Picked");
    ASSERT_NE(movie, std::string::npos);
    EXPECT_LT(movie, picked);
}

}  // namespace
