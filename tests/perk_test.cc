/*
 * Exercises the perk functions on two critters, the player and one companion who joins the party
 * in SetUp. The tests raise and lower ranks, then read the outcome back as ranks, bonus stats,
 * skill modifiers, experience or saved bytes. Ranks, stats and the global variable array live
 * outside the fixture, so the tests that depend on stats or skills start from resetCritters, and
 * TearDown puts back the array and the player's primary bonuses before the base fixture goes.
 */
#include "perk.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "game.h"
#include "light.h"
#include "party_fixture.h"

namespace {

class PerkTest : public PartyFixture {
protected:
    void SetUp() override
    {
        PartyFixture::SetUp();
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        // The game now reads storage owned by mGlobals. The vector must keep its size while this
        // pointer is installed, since a reallocation would leave the pointer dangling.
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
        mCompanion = placeCritter(mCompanionPid, 20300);
        ASSERT_EQ(partyMemberAdd(mCompanion), 0);
    }

    void TearDown() override
    {
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        // Ranks can leave bonuses behind on gDude, for example -4 on stat 0 after two ranks of
        // perk 54. This loop stops at stat 6, so a test that changes a later stat has to clear it
        // itself.
        for (int stat = 0; stat < 7; stat++) {
            critterSetBonusStat(gDude, stat, 0);
        }
        PartyFixture::TearDown();
    }

    // Primary stats 5, no skill points, bonuses 0, for both.
    void resetCritters()
    {
        // Ranks go first; the bonuses are then written as plain zeros, so nothing an earlier perk
        // did to stats 0 to 6 remains.
        perksReset();
        for (Object *critter : { gDude, mCompanion }) {
            for (int stat = 0; stat < 7; stat++) {
                setBase(critter, stat, 5);
                critterSetBonusStat(critter, stat, 0);
            }
            for (int skill = 0; skill < SKILL_COUNT; skill++) {
                setPoints(critter, skill, 0);
            }
        }
    }

    std::vector<int> mGlobals = std::vector<int>(4, 0);
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
    Object *mCompanion = nullptr;
};

TEST_F(PerkTest, RequirementsDecideWhetherARankIsAdded)
{
    struct Case {
        const char *name;
        bool companion;
        int perk;
        int level;
        std::vector<std::pair<int, int>> stats;   // stat, base value
        std::vector<std::pair<int, int>> points;  // skill, points
        int global0;
        // What perkAdd returns: 0 when the rank is added, -1 when it is refused. The expected
        // listing and the expected rank are both derived from it.
        int result;
    };

    // Several rows come in pairs on either side of a limit: perk 35 passes at Strength 8 and fails
    // at 9, passes at level 6 and fails at 5, and perk 91 fails with the global variable at 49 and
    // passes at 50. Combination 2 wants both skills, combination 1 is content with either.
    const Case cases[] = {
        { "perk 35 while Strength is 8", false, 35, 6, { { 0, 8 } }, {}, 0, 0 },
        { "perk 35 refused at Strength 9", false, 35, 6, { { 0, 9 } }, {}, 0, -1 },
        { "perk 35 below its level", false, 35, 5, { { 0, 8 } }, {}, 0, -1 },
        { "combination 2 with one skill", true, 25, 1, { { 5, 10 } }, { { 8, 100 } }, 0, -1 },
        { "combination 2 with both", true, 25, 1, { { 5, 10 } }, { { 8, 100 }, { 3, 100 } }, 0, 0 },
        { "combination 2 without its stat", true, 25, 1, {}, { { 8, 100 }, { 3, 100 } }, 0, -1 },
        { "combination 1 by the first", false, 31, 12, {}, { { 13, 100 } }, 0, 0 },
        { "combination 1 by the second", false, 31, 12, {}, { { 12, 100 } }, 0, 0 },
        { "combination 1 with neither", false, 31, 12, {}, {}, 0, -1 },
        { "global variable below", false, 91, 6, {}, { { 10, 100 } }, 49, -1 },
        { "global variable reached", false, 91, 6, {}, { { 10, 100 } }, 50, 0 },
        { "rankless", false, 54, 30, {}, {}, 0, -1 },
        { "no perk", false, 119, 30, {}, {}, 0, -1 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Without a reset in each pass, the rank of perk 35 added by the first row would still be
        // there when the second expects 0.
        resetCritters();
        Object *critter = test.companion ? mCompanion : gDude;
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, test.level), 0);
        for (auto [stat, value] : test.stats) {
            setBase(critter, stat, value);
        }
        for (auto [skill, points] : test.points) {
            setPoints(critter, skill, points);
        }
        mGlobals[0] = test.global0;

        // perkGetAvailablePerks fills a plain array and returns how many entries it wrote, so the
        // buffer has room for PERK_COUNT and is trimmed afterwards.
        std::vector<int> available(PERK_COUNT);
        int count = perkGetAvailablePerks(critter, available.data());
        available.resize(count);
        bool listed = std::find(available.begin(), available.end(), test.perk) != available.end();
        // The list and perkAdd have to agree. The list is taken first, because adding the rank
        // could bring the perk to its maximum and change the answer.
        EXPECT_EQ(listed, test.result == 0);

        EXPECT_EQ(perkAdd(critter, test.perk), test.result);
        EXPECT_EQ(perkGetRank(critter, test.perk), test.result == 0 ? 1 : 0);
    }
}

TEST_F(PerkTest, RanksStopAtTheMaximumUnlessRankless)
{
    resetCritters();
    // Perk 54 takes 2 from Strength and Endurance and 3 from Agility per rank.
    EXPECT_EQ(perkAddForce(gDude, 54), 0);
    // perkAdd refuses this perk as rankless in the table above, yet a forced add may be repeated.
    // Two ranks give 2 * -2 = -4 and 2 * -3 = -6; removing one leaves -3.
    EXPECT_EQ(perkAddForce(gDude, 54), 0);
    EXPECT_EQ(perkGetRank(gDude, 54), 2);
    EXPECT_EQ(critterGetBonusStat(gDude, 0), -4);
    EXPECT_EQ(critterGetBonusStat(gDude, 2), -4);
    EXPECT_EQ(critterGetBonusStat(gDude, 5), -6);
    EXPECT_EQ(perkRemove(gDude, 54), 0);
    EXPECT_EQ(critterGetBonusStat(gDude, 5), -3);

    // Perk 2 adds 2 to stat 11 per rank, up to three ranks.
    for (int rank = 1; rank <= 3; rank++) {
        EXPECT_EQ(perkAddForce(gDude, 2), 0);
        EXPECT_EQ(critterGetBonusStat(gDude, 11), 2 * rank);
    }
    // A fourth rank is refused and must not touch the stat: three ranks made 6, so one removal has
    // to leave 4.
    EXPECT_EQ(perkAddForce(gDude, 2), -1);
    EXPECT_EQ(perkGetRank(gDude, 2), 3);
    EXPECT_EQ(perkRemove(gDude, 2), 0);
    EXPECT_EQ(critterGetBonusStat(gDude, 11), 4);

    EXPECT_EQ(perkRemove(gDude, 3), -1);  // rank 0
    EXPECT_EQ(perkAddForce(gDude, 119), -1);
    EXPECT_EQ(perkRemove(gDude, -1), -1);
    EXPECT_EQ(perkGetRank(gDude, 119), 0);
    // Stat 11 lies beyond the seven stats TearDown clears.
    critterSetBonusStat(gDude, 11, 0);
}

TEST_F(PerkTest, Perk92GrantsTheMissingExperienceAndTakesTheSameBack)
{
    resetCritters();
    ASSERT_EQ(pcSetStat(PC_STAT_EXPERIENCE, 3500), 0);  // level 3; level 4 at 6000
    ASSERT_EQ(pcGetStat(PC_STAT_LEVEL), 3);
    // Level 4 starts at 4 * 3 / 2 * 1000 = 6000, so from 3500 the perk grants 2500.
    EXPECT_EQ(perkAdd(gDude, 92), 0);
    EXPECT_EQ(perkGetRank(gDude, 92), 1);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 6000);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 4);

    ASSERT_EQ(pcAddExperience(700, nullptr), 0);
    EXPECT_EQ(perkRemove(gDude, 92), 0);
    // The amount taken is the 2500 granted earlier, not the present gap to the next level, which
    // would be 10000 - 6700 = 3300.
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 6700 - 2500);
}

// The table answers -1 for level 99: the grant must reach the level-up rule's threshold, not
// wipe the experience.
TEST_F(PerkTest, Perk92AtLevel98GrantsUpToLevel99)
{
    resetCritters();
    ASSERT_EQ(pcSetStat(PC_STAT_EXPERIENCE, 4800000), 0);
    ASSERT_EQ(pcGetStat(PC_STAT_LEVEL), 98);
    EXPECT_EQ(perkAdd(gDude, 92), 0);
    // This is 4851000, so the grant is 51000. Level 98 starts at 4753000, which puts 4800000
    // inside it.
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 99 * 98 / 2 * 1000);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 99);
    EXPECT_EQ(perkRemove(gDude, 92), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 4800000);
}

TEST_F(PerkTest, Perk38AddsToSneakOnlyAboveTheLightLine)
{
    resetCritters();
    ASSERT_EQ(perkAddForce(gDude, 38), 0);
    lightSetAmbientIntensity(45875, false);
    // Confirms that the critter receives exactly the ambient value, so the two readings differ by
    // a single unit of light: 45875 gives nothing, 45876 gives 20.
    ASSERT_EQ(objectGetLightIntensity(gDude), 45875);
    EXPECT_EQ(perkGetSkillModifier(gDude, 8), 0);
    lightSetAmbientIntensity(45876, false);
    EXPECT_EQ(perkGetSkillModifier(gDude, 8), 20);
}

TEST_F(PerkTest, SkillBonusesCountOncePerPerkAndAddUp)
{
    struct Case {
        const char *name;
        int skill;
        std::vector<std::pair<int, int>> ranks;  // perk, rank
        int bonus;
    };

    // A higher rank does not multiply a perk's share: ranks 1 and 3 in the first aid row still
    // give 15 together.
    const Case cases[] = {
        { "none", 7, {}, 0 },
        { "doctor, three perks, one of rank 2", 7, { { 32, 2 }, { 97, 1 }, { 107, 1 } }, 25 },
        { "first aid", 6, { { 32, 1 }, { 107, 3 } }, 15 },
        { "steal", 10, { { 33, 1 }, { 91, 1 }, { 105, 1 } }, 45 },
        { "survival", 17, { { 16, 1 }, { 47, 1 } }, 40 },
        { "weapon skills get none", 3, { { 32, 1 }, { 105, 1 } }, 0 },
        { "no skill", 18, { { 105, 1 } }, 0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        perksReset();
        for (auto [perk, rank] : test.ranks) {
            // Sets the player's rank directly, so a row needs no matching stats, level or skills.
            perkSetSeamRank(perk, rank);
        }
        EXPECT_EQ(perkGetSkillModifier(gDude, test.skill), test.bonus);
    }
}

TEST_F(PerkTest, ACompanionUsesItsOwnRowAndNoLevel)
{
    resetCritters();
    setBase(gDude, 5, 6);
    setBase(mCompanion, 5, 6);
    // Perk 1 needs level 15 and Agility 6; the player is level 1.
    EXPECT_EQ(perkAdd(gDude, 1), -1);
    EXPECT_EQ(perkAdd(mCompanion, 1), 0);
    EXPECT_EQ(perkGetRank(mCompanion, 1), 1);
    EXPECT_EQ(perkGetRank(gDude, 1), 0);
    EXPECT_EQ(perkAdd(mCompanion, 1), -1);  // its maximum
}

TEST_F(PerkTest, ACritterWithoutAPartyRowHasNoRanks)
{
    resetCritters();
    ASSERT_EQ(perkAddForce(gDude, 0), 0);
    // Neither object is in the party: one is a critter that never joined, the other an item. The
    // player holds perk 0, so a lookup that fell back to the player's row would return 1 instead
    // of 0.
    Object *stranger = placeCritter(addCritterProto(), 20500);
    Object *rock = nullptr;
    ASSERT_EQ(objectCreateWithPid(&rock, addItemProto(0, 1)), 0);

    for (Object *object : { stranger, rock }) {
        DebugCapture capture;
        EXPECT_EQ(perkGetRank(object, 0), 0);
        EXPECT_EQ(perkAdd(object, 45), -1);
        EXPECT_EQ(perkAddForce(object, 54), -1);
        EXPECT_EQ(perkRemove(object, 0), -1);
        EXPECT_TRUE(capture.contains("Can't find party member match!"));
    }
    EXPECT_EQ(perkGetRank(gDude, 0), 1);
    EXPECT_EQ(perkGetRank(gDude, 54), 0);
    // A forced perk 54 landing on the player would have made this -2.
    EXPECT_EQ(critterGetBonusStat(gDude, 0), 0);
}

TEST_F(PerkTest, RanksSaveAndLoadEveryRow)
{
    resetCritters();
    perkSetSeamRank(0, 1);
    perkSetSeamRank(118, 7);
    ASSERT_EQ(perkAddForce(mCompanion, 3), 0);
    std::vector<unsigned char> bytes = saveBytes("perks.dat", perksSave);
    ASSERT_EQ(bytes.size(), 2u * PERK_COUNT * 4);
    // Big-endian words, row by row.
    EXPECT_EQ(bytes[3], 1);
    // The low byte of a big-endian word is its fourth, hence the + 3. The player's row comes first
    // and the companion's starts PERK_COUNT words later.
    EXPECT_EQ(bytes[118 * 4 + 3], 7);
    EXPECT_EQ(bytes[(PERK_COUNT + 3) * 4 + 3], 1);

    perksReset();
    EXPECT_EQ(loadBytes("perks.dat", bytes, perksLoad), 0);
    EXPECT_EQ(perkGetRank(gDude, 0), 1);
    EXPECT_EQ(perkGetRank(gDude, 118), 7);
    EXPECT_EQ(perkGetRank(mCompanion, 3), 1);

    // Two bytes less leaves the last word half there, and the load has to report it.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 2);
    EXPECT_EQ(loadBytes("cut.dat", cut, perksLoad), -1);
}

TEST_F(PerkTest, TextsComeFromPerkMsg)
{
    EXPECT_STREQ(perkGetName(0), "Observant");
    EXPECT_STREQ(perkGetDescription(0), "Knows more of others.");
    EXPECT_STREQ(perkGetName(19), "Bone Setter");
    // A valid perk without a text gives an empty string, while an id out of range gives a null
    // pointer.
    EXPECT_STREQ(perkGetName(1), "");
    EXPECT_EQ(perkGetName(119), nullptr);
    EXPECT_EQ(perkGetDescription(-1), nullptr);
    EXPECT_EQ(perkGetFrmId(0), 72);
    EXPECT_EQ(perkGetFrmId(118), 64);
    EXPECT_EQ(perkGetFrmId(119), 0);

    perksExit();
    // After the exit a name is still a readable empty string. This comes last because the texts
    // are gone from here on.
    EXPECT_STREQ(perkGetName(0), "");
    perksExit();  // twice
}

TEST_F(PerkTest, ResetMatchesAFreshStart)
{
    // Comparing whole saved files covers the ranks of both rows at once, including those this test
    // never names.
    std::vector<unsigned char> fresh = saveBytes("fresh.dat", perksSave);
    perkSetSeamRank(4, 2);
    ASSERT_EQ(perkAddForce(mCompanion, 60), 0);
    perksReset();
    EXPECT_EQ(saveBytes("reset.dat", perksSave), fresh);
}

}  // namespace
