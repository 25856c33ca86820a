/*
 * Checks skill values, costs, point changes, rolls, tags and table texts on a player and a critter
 * whose figures the tests control. SetUp writes the message file, starts the skill system and
 * levels the player's stats and points, so that expected values can be worked out by hand. The
 * tests then set points, tags, perk ranks or a party member, call the skill functions and compare
 * results, often from tables of named cases. Much of the state is global (settings, the player's
 * proto, tag slots, the party), which is why TearDown puts it back for the next test.
 */
#include "skill.h"

#include <algorithm>
#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "party_member.h"
#include "perk.h"
#include "rules_fixture.h"
#include "xfile.h"

namespace {

class SkillTest : public RulesFixture {
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        // The setting is global, so the old value is kept for TearDown. Difficulty 1 adds nothing
        // to the player's skills; at 0 or 2 the expected values of skills 6 to 17 would shift by
        // 20 or -10.
        mDifficulty = settings.preferences.game_difficulty;
        settings.preferences.game_difficulty = 1;
        // Texts are numbered by a base plus the skill: 100 for names, 200 for descriptions, 300
        // for attributes, so {117} names skill 17. The file must exist before skillsInit, which
        // returns -1 without it.
        mDir.write("text/english/game/skill.msg",
            "{100}{}{Guns}\n{117}{}{Woodcraft}\n{200}{}{Shooting things.}\n{303}{}{2 x AG + ST}\n");
        ASSERT_EQ(skillsInit(), 0);
        mCritter = placeCritter(addCritterProto());
        for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
            setBase(gDude, stat, 5);
        }
        // The player's proto is a global object that outlives a test, so points left by an earlier
        // one would raise the values here.
        for (int &points : gDudeProto.data.skills) {
            points = 0;
        }
    }

    void TearDown() override
    {
        _partyMemberClear();
        perksReset();
        traitsSetSelected(-1, -1);
        pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 0);
        for (int &points : gDudeProto.data.skills) {
            points = 0;
        }
        skillsExit();
        settings.preferences.game_difficulty = mDifficulty;
        RulesFixture::TearDown();
    }

    // Writes the stored points into the critter's proto, not into the object, so other objects
    // with the same pid change too. A failed ASSERT leaves this helper but does not stop the test
    // that called it.
    static void setPoints(Object *critter, int skill, int points)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
        proto->critter.data.skills[skill] = points;
    }

    // Fills the slots that the list leaves out with -1, so each call replaces the whole set of
    // tags: tag({ 9 }) sets 9, -1, -1, -1 and an empty list untags everything.
    static void tag(std::vector<int> slots)
    {
        slots.resize(SKILL_TAG_SLOTS, -1);
        skillsSetTagged(slots.data(), SKILL_TAG_SLOTS);
    }

    // Every margin is the chance less a die of 1 to 100, so over enough rolls the margins pin
    // the chance down to within 10.
    static void expectRollChance(Object *critter, int skill, int modifier, int chance)
    {
        // With a chance of 45 the margins run from -55 to 44. A real chance above the expected one
        // soon breaks the upper bound, and one at least 10 below it can never reach chance - 10. A
        // correct chance fails the last check only if 300 rolls in a row exceed 10, which is about
        // 2 in 10^14.
        int highest = INT_MIN;
        for (int roll = 0; roll < 300; roll++) {
            int margin = 0;
            skillRoll(critter, skill, modifier, &margin);
            ASSERT_GE(margin, chance - 100);
            ASSERT_LE(margin, chance - 1);
            highest = std::max(highest, margin);
        }
        EXPECT_GE(highest, chance - 10);
    }

    static int unspent()
    {
        return pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    }

    // A critter other than the player, placed anew for each test, used to show which terms belong
    // to gDude alone.
    Object *mCritter = nullptr;
    int mDifficulty = 1;
};

// Skill 0 is 5 + 4 x Agility + points, so Agility 6 gives 29 and 10 points make it 39. A tag
// counts the player's points twice and adds 20: 29 + 20 + 20 = 69. A skill tagged only in the
// fourth slot while perk 51 is held gets the doubled points without the 20, hence 49. Negative
// stored points are returned as they are, with no stats or tag terms, and the upper limit is 300.
TEST_F(SkillTest, ValueAddsStatsPointsAndThePlayersTerms)
{
    struct Case {
        const char *name;
        bool player;
        int points;
        std::vector<int> tags;
        int extraTagPerk;  // perk 51
        int value;
    };

    const Case cases[] = {
        { "Agility 6", false, 0, {}, 0, 29 },
        { "Agility 6 and 10 points", false, 10, {}, 0, 39 },
        { "tags are the player's", false, 10, { 0 }, 0, 39 },
        { "the player untagged", true, 10, {}, 0, 39 },
        { "the player tagged", true, 10, { 0 }, 0, 69 },
        { "the fourth slot without perk 51", true, 10, { -1, -1, -1, 0 }, 0, 69 },
        { "the fourth slot with perk 51", true, 10, { -1, -1, -1, 0 }, 1, 49 },
        { "a first slot with perk 51", true, 10, { 0 }, 1, 69 },
        { "both slots with perk 51", true, 10, { 0, -1, -1, 0 }, 1, 69 },
        { "stored points below 0", true, -7, { 0 }, 0, -7 },
        { "310 reads 300", false, 281, {}, 0, 300 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *critter = test.player ? gDude : mCritter;
        setBase(critter, STAT_AGILITY, 6);
        setPoints(critter, 0, test.points);
        tag(test.tags);
        perkSetSeamRank(51, test.extraTagPerk);
        EXPECT_EQ(skillGetValue(critter, 0), test.value);
        // The base value is the stored points alone: 281 here where the full value is held to 300.
        EXPECT_EQ(skillGetBaseValue(critter, 0), test.points);
    }
    EXPECT_EQ(skillGetValue(nullptr, 0), 0);
}

TEST_F(SkillTest, GameDifficultyMovesTheNonWeaponSkillsOfThePlayer)
{
    struct Case {
        int difficulty;
        int modifier;
    };

    // The modifier applies to skills 6 to 17, so 5 and 18 probe just outside both ends. Difficulty
    // 7 stands for an unknown setting, which changes nothing.
    const Case cases[] = { { 0, 20 }, { 1, 0 }, { 2, -10 }, { 7, 0 } };
    // The values to compare with are read before the loop, while SetUp's difficulty of 1 is still
    // in force.
    int skill6AtNormal = skillGetValue(gDude, 6);
    int skill0AtNormal = skillGetValue(gDude, 0);
    int othersSkill6 = skillGetValue(mCritter, 6);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.difficulty);
        settings.preferences.game_difficulty = test.difficulty;
        EXPECT_EQ(skillGetGameDifficultyModifier(6), test.modifier);
        EXPECT_EQ(skillGetGameDifficultyModifier(17), test.modifier);
        EXPECT_EQ(skillGetGameDifficultyModifier(5), 0);
        EXPECT_EQ(skillGetGameDifficultyModifier(18), 0);
        EXPECT_EQ(skillGetValue(gDude, 6), skill6AtNormal + test.modifier);
        EXPECT_EQ(skillGetValue(gDude, 0), skill0AtNormal);
        EXPECT_EQ(skillGetValue(mCritter, 6), othersSkill6);
    }
}

TEST_F(SkillTest, CostBrackets)
{
    struct Case {
        int value;
        int cost;
    };

    // One point buys a step up to 100, then the price rises by 1 for each further 25, until it
    // stays at 6 from 201 on. The cases sit on both sides of each border.
    const Case cases[] = { { -4, 1 }, { 0, 1 }, { 100, 1 }, { 101, 2 }, { 125, 2 }, { 126, 3 },
        { 150, 3 }, { 151, 4 }, { 175, 4 }, { 176, 5 }, { 200, 5 }, { 201, 6 }, { 300, 6 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(skillsGetCost(test.value), test.cost);
    }
}

// With every primary stat at 5 the player's skill 0 is 25 + points, or 45 + 2 x points tagged.
TEST_F(SkillTest, RaisingPaysAndLoweringRefunds)
{
    struct Case {
        const char *name;
        bool tagged;
        int points;
        int unspent;
        bool raise;
        int result;
        int valueAfter;
        int unspentAfter;
    };

    // The price of a raise comes from the value before it: 75 points read 100, so that step costs
    // 1, while the step from 101 costs 2. Untagged skills move by 1 for a point and tagged ones by
    // 2: 29 points tagged read 45 + 58 = 103, and 28 read 101. With 285 points the sum is 310;
    // taking one away leaves 309, which still reads 300, and refunds 6.
    const Case cases[] = {
        { "raise 100 to 101", false, 75, 5, true, 0, 101, 4 },
        { "raise 101 to 102", false, 76, 5, true, 0, 102, 3 },
        { "raise without points", false, 75, 0, true, SKILL_ERROR_NO_POINTS, 100, 0 },
        { "raise 101 with 1 point", false, 76, 1, true, SKILL_ERROR_NO_POINTS, 101, 1 },
        { "raise 310", false, 285, 10, true, SKILL_ERROR_AT_MAXIMUM, 300, 10 },
        { "raise stored points below 0", false, -3, 2, true, 0, -2, 1 },
        { "lower the untagged 101", false, 76, 0, false, 0, 100, 2 },
        { "lower the tagged 101 to 99", true, 28, 0, false, 0, 99, 1 },
        { "lower the tagged 103 to 101", true, 29, 0, false, 0, 101, 2 },
        { "lower 310", false, 285, 0, false, 0, 300, 6 },
        { "lower 0 points", false, 0, 3, false, SKILL_ERROR_AT_MINIMUM, 25, 3 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        tag(test.tagged ? std::vector<int> { 0 } : std::vector<int> {});
        setPoints(gDude, 0, test.points);
        ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, test.unspent), 0);
        int result = test.raise ? skillAdd(gDude, 0) : skillSub(gDude, 0);
        EXPECT_EQ(result, test.result);
        EXPECT_EQ(skillGetValue(gDude, 0), test.valueAfter);
        EXPECT_EQ(unspent(), test.unspentAfter);
    }
}

// The forced variants change the stored points by one and leave the unspent points alone. The
// limits still hold: 285 points already read 300, and 0 stored points cannot go lower.
TEST_F(SkillTest, ForcedChangesCostNothingAndKeepTheLimits)
{
    ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 4), 0);
    setPoints(gDude, 0, 10);
    EXPECT_EQ(skillAddForce(gDude, 0), 0);
    EXPECT_EQ(skillGetBaseValue(gDude, 0), 11);
    EXPECT_EQ(skillSubForce(gDude, 0), 0);
    EXPECT_EQ(skillGetBaseValue(gDude, 0), 10);
    EXPECT_EQ(unspent(), 4);
    setPoints(gDude, 0, 285);
    EXPECT_EQ(skillAddForce(gDude, 0), SKILL_ERROR_AT_MAXIMUM);
    setPoints(gDude, 0, 0);
    EXPECT_EQ(skillSubForce(gDude, 0), SKILL_ERROR_AT_MINIMUM);
}

TEST_F(SkillTest, OnlyThePlayersSkillsChangeAndOnlyRealSkills)
{
    ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 4), 0);
    setPoints(mCritter, 0, 3);
    using Change = int (*)(Object *, int);
    // The four functions share one signature and one answer to a wrong critter or skill. The
    // checks after the loop make sure that a refused call moved neither the stored points nor the
    // unspent ones.
    for (Change change :
        { Change(skillAdd), Change(skillAddForce), Change(skillSub), Change(skillSubForce) }) {
        EXPECT_EQ(change(mCritter, 0), SKILL_ERROR_NOT_ALLOWED);
        EXPECT_EQ(change(gDude, -1), SKILL_ERROR_NOT_ALLOWED);
        EXPECT_EQ(change(gDude, SKILL_COUNT), SKILL_ERROR_NOT_ALLOWED);
        EXPECT_EQ(change(nullptr, 0), SKILL_ERROR_NOT_ALLOWED);
    }
    EXPECT_EQ(skillGetBaseValue(mCritter, 0), 3);
    EXPECT_EQ(unspent(), 4);

    for (int skill : { -1, -100, SKILL_COUNT }) {
        SCOPED_TRACE(skill);
        EXPECT_EQ(skillGetValue(gDude, skill), -5);
        EXPECT_EQ(skillGetDefaultValue(skill), -5);
        EXPECT_EQ(skillGetBaseValue(gDude, skill), 0);
        // A modifier of 100 would lift a chance of -5 to 95, so a failure here shows that the
        // skill number is refused before the die counts. The null margin pointer is accepted as
        // well.
        EXPECT_EQ(skillRoll(gDude, skill, 100, nullptr), ROLL_FAILURE);
        EXPECT_EQ(skillGetName(skill), nullptr);
        EXPECT_EQ(skillGetDescription(skill), nullptr);
        EXPECT_EQ(skillGetAttributes(skill), nullptr);
        EXPECT_EQ(skillGetFrmId(skill), 0);
        EXPECT_FALSE(skillIsTagged(skill));
    }
}

TEST_F(SkillTest, TheBestPartyMemberRollsWithItsOwnValue)
{
    Object *member = placeCritter(addCritterProto(), 20300);
    // Points 120, 100 and 119 give the member 140, 115 and 139. The player has 40 in skill 9,
    // tagged, and 20 in skill 11, so the member's lead is larger in 11 (119 against 100) although
    // 9 is its best.
    setPoints(member, 9, 120);  // its best skill, far above the player's
    setPoints(member, 10, 100);
    setPoints(member, 11, 119);  // best in 11 against the player, yet 9 stays its best
    tag({ 9 });
    // Margins of one chance span 100 numbers, so a gap of at least 100 keeps the two rollers
    // apart: the member's lie in 45 to 144 and the player's in -55 to 44, with the modifier of 5.
    // A smaller gap would let one pass for the other.
    ASSERT_GE(skillGetValue(member, 9) - skillGetValue(gDude, 9), 100);

    struct Case {
        const char *name;
        Object *seamMember;
        int skill;
        bool memberRolls;
    };

    const Case cases[] = {
        { "the member is best", member, 9, true },
        { "no member", nullptr, 9, false },
        { "the skill is not the member's best", member, 11, false },
        { "skill 10 is always the player's", member, 10, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Sets the member that the roll may turn to; the roll itself is still asked for gDude in
        // each case.
        partyMemberSetSeamMember(test.seamMember);
        Object *roller = test.memberRolls ? member : gDude;
        expectRollChance(gDude, test.skill, 5, skillGetValue(roller, test.skill) + 5);
    }
    EXPECT_EQ(partyMemberGetBestSkill(member), 9);
    EXPECT_EQ(partyMemberGetBestSkill(nullptr), 0);
}

TEST_F(SkillTest, TheSneakingPlayerStealsBetter)
{
    // Makes the roll behind sneaking succeed for certain. The cast gives the lambda the int return
    // type that the probe's signature needs.
    skillsSetRollProbe([](Object *, int, int, int *) { return (int)ROLL_SUCCESS; });
    ASSERT_EQ(dudeToggleState(DUDE_STATE_SNEAKING), 0);
    ASSERT_TRUE(dudeIsSneaking());
    // The probe has to go before the chances are measured, since it would answer instead of the
    // dice and leave the margin at 0.
    skillsSetRollProbe(nullptr);

    struct Case {
        int skill;
        int bonus;
    };

    // Being in the sneaking state adds 30 to stealing but nothing to the sneak roll itself. The
    // last check shows that the 30 goes away with the state.
    const Case cases[] = { { SKILL_STEAL, 30 }, { SKILL_SNEAK, 0 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.skill);
        expectRollChance(gDude, test.skill, 0, skillGetValue(gDude, test.skill) + test.bonus);
    }
    dudeDisableState(DUDE_STATE_SNEAKING);
    expectRollChance(gDude, SKILL_STEAL, 0, skillGetValue(gDude, SKILL_STEAL));
}

TEST_F(SkillTest, TagsRoundTripAsFourBigEndianWords)
{
    tag({ 3, 8, -1, 17 });
    EXPECT_TRUE(skillIsTagged(8));
    EXPECT_FALSE(skillIsTagged(4));
    std::string path = mDir.file("tags.dat");
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(skillsSave(stream), 0);
    fileClose(stream);
    std::vector<unsigned char> bytes = readFileBytes(path);
    const std::vector<unsigned char> expected = { 0, 0, 0, 3, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0,
        0, 0, 17 };
    EXPECT_EQ(bytes, expected);

    // Clears the tags first, so that what is read back can only come from the file.
    skillsReset();
    EXPECT_FALSE(skillIsTagged(8));
    stream = fileOpen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(skillsLoad(stream), 0);
    fileClose(stream);
    int slots[SKILL_TAG_SLOTS];
    skillsGetTagged(slots, SKILL_TAG_SLOTS);
    EXPECT_EQ(
        std::vector<int>(slots, slots + SKILL_TAG_SLOTS), (std::vector<int> { 3, 8, -1, 17 }));

    // A slot naming no skill reads as empty; a short file changes nothing.
    std::string odd = mDir.write("odd.dat",
        std::vector<unsigned char> {
            0, 0, 0, 18, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 5, 0x80, 0, 0, 0 });
    // The four words are 18, one past the last skill, then -2, 5 and the lowest int, so only the
    // third slot keeps a tag.
    stream = fileOpen(odd.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(skillsLoad(stream), 0);
    fileClose(stream);
    skillsGetTagged(slots, SKILL_TAG_SLOTS);
    EXPECT_EQ(
        std::vector<int>(slots, slots + SKILL_TAG_SLOTS), (std::vector<int> { -1, -1, 5, -1 }));
    // Seven bytes hold one whole word and part of the next. The load fails, and the 5 from the
    // load before must still be in its slot.
    std::string shortFile =
        mDir.write("short.dat", std::vector<unsigned char> { 0, 0, 0, 1, 0, 0, 0 });
    stream = fileOpen(shortFile.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(skillsLoad(stream), -1);
    fileClose(stream);
    skillsGetTagged(slots, SKILL_TAG_SLOTS);
    EXPECT_EQ(slots[2], 5);

    // Counts outside 1..4 copy what fits and nothing more.
    int few[2] = { 9, 9 };
    // A count of 0 must leave the caller's array untouched, and setting one slot must keep the
    // others: slot 1 is still -1 from the load above.
    skillsGetTagged(few, 0);
    EXPECT_EQ(few[0], 9);
    skillsSetTagged(few, 1);
    skillsGetTagged(slots, SKILL_TAG_SLOTS);
    EXPECT_EQ(slots[0], 9);
    EXPECT_EQ(slots[1], -1);
}

TEST_F(SkillTest, TableRowsAndTexts)
{
    EXPECT_STREQ(skillGetName(0), "Guns");
    EXPECT_STREQ(skillGetName(17), "Woodcraft");
    // SetUp wrote no {105}, and a real skill without its text gives an empty string; nullptr is
    // kept for numbers that are not skills.
    EXPECT_STREQ(skillGetName(5), "");
    EXPECT_STREQ(skillGetDescription(0), "Shooting things.");
    EXPECT_STREQ(skillGetAttributes(3), "2 x AG + ST");
    const int defaults[SKILL_COUNT] = { 5, 0, 0, 30, 20, 0, 0, 5, 5, 10, 0, 10, 0, 0, 0, 0, 0, 0 };
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        SCOPED_TRACE(skill);
        EXPECT_EQ(skillGetFrmId(skill), 28 + skill);
        EXPECT_EQ(skillGetDefaultValue(skill), defaults[skill]);
    }
    // With every stat at 5: default + multiplier x the stats.
    const int values[SKILL_COUNT] = { 25, 10, 10, 50, 40, 20, 20, 15, 20, 20, 15, 20, 20, 15, 25,
        20, 25, 20 };
    // For skill 0 that is 5 + 4 x 5 = 25, and for skill 3, by its text of 2 x AG + ST, 30 + 2 x 10
    // = 50.
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        SCOPED_TRACE(skill);
        EXPECT_EQ(skillGetValue(mCritter, skill), values[skill]);
    }

    // After skillsExit the texts read as empty and a second exit does no harm, which TearDown
    // relies on in tests that have already called it. The new skillsInit shows that the system can
    // start again.
    skillsExit();
    EXPECT_STREQ(skillGetName(0), "");
    skillsExit();
    EXPECT_EQ(skillsInit(), 0);
}

TEST_F(SkillTest, ResetMatchesAFreshStartAndInitNeedsTheMessages)
{
    tag({ 1, 2, 3, 4 });
    skillsReset();
    int slots[SKILL_TAG_SLOTS];
    skillsGetTagged(slots, SKILL_TAG_SLOTS);
    EXPECT_EQ(
        std::vector<int>(slots, slots + SKILL_TAG_SLOTS), (std::vector<int> { -1, -1, -1, -1 }));

    skillsExit();
    // Without the message file skillsInit fails, and skillsExit must still be callable after that
    // failure.
    std::filesystem::remove(mDir.file("text/english/game/skill.msg"));
    EXPECT_EQ(skillsInit(), -1);
    skillsExit();
}

TEST_F(SkillTest, ResettingProtoSkillsClearsAllEighteen)
{
    CritterProtoData data {};
    // The struct starts out zeroed, so each entry needs another value before the reset can show
    // anything.
    for (int &points : data.skills) {
        points = 7;
    }
    EXPECT_EQ(protoCritterDataResetSkills(&data), 0);
    for (int points : data.skills) {
        EXPECT_EQ(points, 0);
    }
}

}  // namespace
