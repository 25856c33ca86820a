/*
 * Checks the stat rules on the world that RulesFixture supplies: base, bonus and derived stats of
 * critters, the player's own counters such as level and experience, the stat roll and the save
 * record. A test usually sets primary stats first and reads derived ones afterwards, since a
 * change to a primary stat recomputes them. The tests share engine globals (gDude, the combat
 * state and turn, the game time), so some put those back before they end. Expected values are
 * worked out by hand from small inputs, and limits are tried on both sides.
 */
#include "stat.h"

#include <limits.h>
#include <set>

#include <gtest/gtest.h>

#include "db.h"
#include "perk.h"
#include "rules_fixture.h"

namespace {

class StatTest : public RulesFixture { };

// A refused number is told apart from an absent text: nullptr means the number lies outside the
// table, while an empty string means the number is good but no text was found for it.
TEST_F(StatTest, TextsComeFromStatMsgAndRefuseNumbersOutsideTheTables)
{
    EXPECT_STREQ(statGetName(STAT_STRENGTH), "Strength");
    EXPECT_STREQ(statGetName(STAT_CURRENT_RADIATION_LEVEL), "Rads");
    EXPECT_STREQ(statGetDescription(STAT_STRENGTH), "Raw power.");
    EXPECT_STREQ(statGetName(STAT_PERCEPTION), "");  // missing: stays empty
    EXPECT_STREQ(statGetValueDescription(-4), "Very Bad");
    EXPECT_STREQ(statGetValueDescription(12), "Heroic");
    EXPECT_STREQ(pcStatGetName(PC_STAT_UNSPENT_SKILL_POINTS), "Skill Points");
    EXPECT_STREQ(pcStatGetDescription(4), "Last");
    EXPECT_EQ(statGetFrmId(STAT_MAXIMUM_ACTION_POINTS), 75);
    EXPECT_EQ(statGetFrmId(STAT_BETTER_CRITICALS), 94);

    // STAT_COUNT is the first number past the table, and its cast gives the braced list the single
    // type it needs. The getters answer 0, so a bad number adds nothing to a sum, while the
    // setters report -5.
    for (int bad : { -2, -1, (int)STAT_COUNT }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(statGetName(bad), nullptr);
        EXPECT_EQ(statGetDescription(bad), nullptr);
        EXPECT_EQ(statGetFrmId(bad), 0);
        EXPECT_EQ(critterGetStat(gDude, bad), 0);
        EXPECT_EQ(critterGetBaseStat(gDude, bad), 0);
        EXPECT_EQ(critterGetBonusStat(gDude, bad), 0);
        EXPECT_EQ(critterSetBaseStat(gDude, bad, 5), -5);
        EXPECT_EQ(critterSetBonusStat(gDude, bad, 5), -5);
    }
    for (int bad : { -2, -1, (int)PC_STAT_COUNT }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(pcStatGetName(bad), nullptr);
        EXPECT_EQ(pcGetStat(bad), 0);
        EXPECT_EQ(pcSetStat(bad, 1), -5);
    }

    // The exit runs twice because it must also cope with texts that are already released. In
    // between, a name has to read as empty and not point into the freed list.
    statsExit();
    EXPECT_STREQ(statGetName(STAT_STRENGTH), "");  // the list's texts are gone with it
    statsExit();
}

TEST_F(StatTest, DerivedStatsFollowThePrimaryStats)
{
    setBase(gDude, STAT_STRENGTH, 6);
    setBase(gDude, STAT_PERCEPTION, 7);
    setBase(gDude, STAT_ENDURANCE, 4);
    setBase(gDude, STAT_AGILITY, 9);
    setBase(gDude, STAT_LUCK, 2);
    // 15 plus strength 6 plus twice endurance 4 makes 29. The five inputs all differ, which helps
    // to show a formula that reads the wrong primary stat.
    EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS), 15 + 6 + 8);
    // 5 plus half the agility, rounded down: 5 + 9 / 2 = 9. Further down, carry weight is 25 + 25
    // * 6 = 175 and sequence is twice perception, 2 * 7 = 14.
    EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_ACTION_POINTS), 9);
    EXPECT_EQ(critterGetStat(gDude, STAT_ARMOR_CLASS), 9);
    EXPECT_EQ(critterGetStat(gDude, STAT_MELEE_DAMAGE), 1);
    EXPECT_EQ(critterGetStat(gDude, STAT_CARRY_WEIGHT), 175);
    EXPECT_EQ(critterGetStat(gDude, STAT_SEQUENCE), 14);
    EXPECT_EQ(critterGetStat(gDude, STAT_HEALING_RATE), 1);
    EXPECT_EQ(critterGetStat(gDude, STAT_CRITICAL_CHANCE), 2);
    // Both resistances come from endurance 4: twice it gives 8 for radiation, five times it gives
    // 20 for poison.
    EXPECT_EQ(critterGetStat(gDude, STAT_RADIATION_RESISTANCE), 8);
    EXPECT_EQ(critterGetStat(gDude, STAT_POISON_RESISTANCE), 20);
}

TEST_F(StatTest, MaximumHitPointsIgnoreAStrengthBonus)
{
    // The bonus alone takes strength from 5 to 8. Hit points are computed from base strength, so
    // the value read here must still stand afterwards, while carry weight rises to 225.
    int before = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    EXPECT_EQ(critterSetBonusStat(gDude, STAT_STRENGTH, 3), 0);
    EXPECT_EQ(critterGetStat(gDude, STAT_STRENGTH), 8);
    EXPECT_EQ(critterGetStat(gDude, STAT_CARRY_WEIGHT), 25 + 25 * 8);  // the bonus counts here
    EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS), before);
}

TEST_F(StatTest, BlindnessCostsFivePerceptionButLeavesOne)
{
    Object *critter = placeCritter(addCritterProto());
    // Perception 8 falls to 3 and gives sequence 6. Perception 3 would fall to -2 but stops at 1,
    // which gives sequence 2.
    for (int perception : { 8, 3 }) {
        SCOPED_TRACE(perception);
        // The second round finds the critter still blind from the first, so the flag is cleared
        // before the base value is set.
        critter->data.critter.results = 0;
        setBase(critter, STAT_PERCEPTION, perception);
        critter->data.critter.results = CRITTER_RESULT_BLINDED;
        // The flag is written straight into the critter, which recomputes nothing. Without this
        // call the sequence would keep the value worked out for unimpaired sight.
        critterUpdateDerivedStats(critter);
        int expected = perception - 5 > 1 ? perception - 5 : 1;
        EXPECT_EQ(critterGetStat(critter, STAT_PERCEPTION), expected);
        EXPECT_EQ(critterGetStat(critter, STAT_SEQUENCE), 2 * expected);
    }
}

TEST_F(StatTest, ACarriedLoadAboveCarryWeightCostsActionPoints)
{
    setBase(gDude, STAT_STRENGTH, 5);  // carry weight 150
    setBase(gDude, STAT_AGILITY, 6);   // 8 action points
    ASSERT_EQ(critterGetStat(gDude, STAT_CARRY_WEIGHT), 150);
    int rock = addItemProto(ITEM_TYPE_MISC, 1);

    struct Case {
        int weight;
        int actionPoints;
    };

    // Any excess costs one point, and each full 40 above the limit one more: 151 is 1 over, 1 / 40
    // + 1 = 1, leaving 7; 190 is 40 over, 40 / 40 + 1 = 2, leaving 6. Exactly 150 costs nothing.
    for (Case c : { Case { 150, 8 }, Case { 151, 7 }, Case { 190, 6 } }) {
        SCOPED_TRACE(c.weight);
        // A rock weighs 1, so c.weight of them make the load. Emptying the inventory keeps the
        // rounds apart; otherwise the second would carry 150 + 151 = 301.
        _obj_inven_free(&(gDude->data.inventory));
        give(gDude, rock, c.weight);
        EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_ACTION_POINTS), c.actionPoints);
        EXPECT_EQ(critterIsEncumbered(gDude), c.weight > 150);
    }
}

TEST_F(StatTest, ArmourClassInCombatAddsActionPointsOutsideTheOwnTurn)
{
    Object *critter = placeCritter(addCritterProto());
    critter->data.critter.ap = 4;
    int armorClass = critterGetStat(critter, STAT_ARMOR_CLASS);
    EXPECT_EQ(armorClass, 5);

    // In another's turn the 4 unspent action points raise armour class from 5 to 9; in the
    // critter's own turn they do not. State 0x02 lacks the low bit of 0x03 and gives no bonus,
    // although the turn is the player's again.
    gCombatState = 0x03;
    _combat_turn_obj = gDude;
    EXPECT_EQ(critterGetStat(critter, STAT_ARMOR_CLASS), armorClass + 4);
    _combat_turn_obj = critter;
    EXPECT_EQ(critterGetStat(critter, STAT_ARMOR_CLASS), armorClass);
    gCombatState = 0x02;
    _combat_turn_obj = gDude;
    EXPECT_EQ(critterGetStat(critter, STAT_ARMOR_CLASS), armorClass);
}

// The unarmed-defence perk (93), empty hands, in combat outside the player's turn: a twelfth of
// the unarmed skill and the action points twice.
TEST_F(StatTest, UnarmedDefencePerkAddsToArmourClassInCombat)
{
    // The skill climbs step by step. ASSERT_EQ leaves the test when a step is refused, so the loop
    // cannot run forever, and the check after it catches a step that jumps past 60.
    while (skillGetValue(gDude, SKILL_UNARMED) < 60) {
        ASSERT_EQ(skillAddForce(gDude, SKILL_UNARMED), 0);
    }
    ASSERT_EQ(skillGetValue(gDude, SKILL_UNARMED), 60);
    gDude->data.critter.ap = 3;
    int outside = critterGetStat(gDude, STAT_ARMOR_CLASS);
    Object *other = placeCritter(addCritterProto());
    gCombatState = 0x03;
    _combat_turn_obj = other;
    // Without the perk the 3 action points count once. With it the bonus is 60 / 12 = 5 plus 2 * 3
    // = 6, so 11 above the value outside combat.
    EXPECT_EQ(critterGetStat(gDude, STAT_ARMOR_CLASS), outside + 3);
    perkSetSeamRank(93, 1);
    EXPECT_EQ(critterGetStat(gDude, STAT_ARMOR_CLASS), outside + 60 / 12 + 2 * 3);
    // The combat state and the turn are globals, so they are put back together with the perk rank;
    // a later test would otherwise start in the middle of a fight.
    perkSetSeamRank(93, 0);
    gCombatState = 0x02;
    _combat_turn_obj = nullptr;
    gDude->data.critter.ap = 0;
}

TEST_F(StatTest, AgeGrowsByWholeGameYears)
{
    // A year is 315360000 ticks, ten a second for 365 days. One tick less leaves the age at 25, a
    // full year makes 26 and ten years make 35. The last value is above INT_MAX, so the ticks stay
    // unsigned and are divided before the cast to int.
    for (unsigned int ticks : { 315359999u, 315360000u, 3153600000u }) {
        SCOPED_TRACE(ticks);
        gameTimeSetTime(ticks);
        EXPECT_EQ(critterGetStat(gDude, STAT_AGE), 25 + (int)(ticks / 315360000u));
    }
    gameTimeSetTime(1);
}

TEST_F(StatTest, SettersReportTheirCodes)
{
    struct Case {
        int stat;
        int value;
        int result;
    };

    // The codes are -1 for a derived stat that cannot be set by hand, -2 for a value below the
    // minimum, -3 for one above the maximum and -5 for a number that is no stat. The accepted rows
    // come last for age and strength, because the checks after the loop read them back.
    const Case cases[] = {
        { STAT_ARMOR_CLASS, 5, -1 },
        { STAT_POISON_RESISTANCE, 5, -1 },
        { STAT_AGE, 15, -2 },
        { STAT_AGE, 102, -3 },
        { STAT_AGE, 40, 0 },
        { STAT_STRENGTH, 0, -2 },
        { STAT_STRENGTH, 11, -3 },
        { STAT_STRENGTH, 9, 0 },
        { -2, 5, -5 },
        { 38, 5, -5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stat << " = " << c.value);
        EXPECT_EQ(critterSetBaseStat(gDude, c.stat, c.value), c.result);
    }
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_AGE), 40);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 9);
    // A primary stat change recomputes the derived stats.
    EXPECT_EQ(critterGetStat(gDude, STAT_CARRY_WEIGHT), 250);

    // From 9 the first step reaches 10, the top for strength. The second would make 11 and gets
    // the setter's -3.
    EXPECT_EQ(critterIncBaseStat(gDude, STAT_STRENGTH), 0);
    EXPECT_EQ(critterIncBaseStat(gDude, STAT_STRENGTH), -3);
    EXPECT_EQ(critterDecBaseStat(gDude, STAT_AGE), 0);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_AGE), 39);
}

TEST_F(StatTest, LiveValuesChangeThroughTheCritterRules)
{
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    // For current hit points base, bonus and total act on one live value. Setting the base
    // replaces it with 10, a bonus of 5 adds up to 15, an increment makes 16, and adding 1000
    // stops at the maximum.
    EXPECT_EQ(critterSetBaseStat(gDude, STAT_CURRENT_HIT_POINTS, 10), 0);
    EXPECT_EQ(critterGetStat(gDude, STAT_CURRENT_HIT_POINTS), 10);
    EXPECT_EQ(critterSetBonusStat(gDude, STAT_CURRENT_HIT_POINTS, 5), 0);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_CURRENT_HIT_POINTS), 15);
    EXPECT_EQ(critterIncBaseStat(gDude, STAT_CURRENT_HIT_POINTS), 0);
    EXPECT_EQ(critterGetStat(gDude, STAT_CURRENT_HIT_POINTS), 16);
    EXPECT_EQ(critterSetBonusStat(gDude, STAT_CURRENT_HIT_POINTS, 1000), 0);
    EXPECT_EQ(critterGetStat(gDude, STAT_CURRENT_HIT_POINTS), maximum);

    Object *critter = placeCritter(addCritterProto());
    EXPECT_EQ(critterSetBaseStat(critter, STAT_CURRENT_POISON_LEVEL, 10), -1);  // player only
    EXPECT_EQ(critterGetStat(critter, STAT_CURRENT_POISON_LEVEL), 0);
}

TEST_F(StatTest, ThePlayersSetSubtractsTheTraitModifier)
{
    traitsSetSelected(TRAIT_PRODIGY, TRAIT_BRAWNY);  // strength +3
    // The setter takes the value the player should end up with and stores it less the modifier: 9
    // - 3 = 6. The range check applies to the stored value, so 3 fails as base 0 while 13 passes
    // as base 10.
    EXPECT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 9), 0);
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 6);
    EXPECT_EQ(critterGetBaseStatWithTraitModifier(gDude, STAT_STRENGTH), 9);
    EXPECT_EQ(critterGetStat(gDude, STAT_STRENGTH), 9);
    EXPECT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 3), -2);  // base 0
    EXPECT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 13), 0);  // base 10
    EXPECT_EQ(critterGetStat(gDude, STAT_STRENGTH), 10);         // clamped to the row

    // Others get no trait modifier.
    Object *critter = placeCritter(addCritterProto());
    EXPECT_EQ(critterSetBaseStat(critter, STAT_STRENGTH, 9), 0);
    EXPECT_EQ(critterGetBaseStat(critter, STAT_STRENGTH), 9);
}

TEST_F(StatTest, ExperienceThresholds)
{
    struct Case {
        int level;
        int experience;
    };

    // Level n needs n * (n - 1) / 2 thousand points, so level 98 needs 98 * 97 / 2 = 4753
    // thousand. At 99 and 100 the answer is -1 and not a threshold.
    for (Case c : { Case { 1, 0 }, Case { 2, 1000 }, Case { 3, 3000 }, Case { 98, 4753000 },
             Case { 99, -1 }, Case { 100, -1 } }) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(pcGetExperienceForLevel(c.level), c.experience);
    }
    EXPECT_EQ(pcGetExperienceForNextLevel(), 1000);
}

TEST_F(StatTest, AwardsRaiseLevelsHitPointsAndTheBonus)
{
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    int gained = 0;
    // 3500 passes the 3000 for level 3 but not the 6000 for level 4, so two levels bring 2 * 4 = 8
    // hit points, to the maximum and the current value alike.
    EXPECT_EQ(pcAddExperience(3500, &gained), 0);
    EXPECT_EQ(gained, 3500);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 3);
    // Endurance 5: 5 / 2 + 2 = 4 hit points a level.
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS), 8);
    EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS), maximum + 8);
    EXPECT_EQ(critterGetStat(gDude, STAT_CURRENT_HIT_POINTS), maximum + 8);
    EXPECT_TRUE(dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE));
    EXPECT_TRUE(monitorShows("You gained a level"));

    // At 1200 the player is back on level 2. One level's 4 hit points stay in the bonus, the
    // current hit points come down with the maximum, and the pending level-up is withdrawn.
    EXPECT_EQ(pcSetStat(PC_STAT_EXPERIENCE, 1200), 0);  // lowered
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 2);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS), 4);
    EXPECT_EQ(critterGetStat(gDude, STAT_CURRENT_HIT_POINTS), maximum + 4);
    EXPECT_FALSE(dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE));

    EXPECT_EQ(pcSetStat(PC_STAT_EXPERIENCE, 6000), 0);  // raised: levels up as an award
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 4);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 6000);
    EXPECT_EQ(pcSetStat(PC_STAT_EXPERIENCE, -1), -2);
    EXPECT_EQ(pcSetStat(PC_STAT_LEVEL, 100), -3);
    EXPECT_EQ(pcSetStat(PC_STAT_SCRIPT_VALUE_1, -21), -2);
    EXPECT_EQ(pcSetStat(PC_STAT_SCRIPT_VALUE_1, -20), 0);
}

TEST_F(StatTest, LevelNinetyNineNeedsItsOwnThreshold)
{
    EXPECT_EQ(pcSetExperience(4753000), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 98);
    EXPECT_EQ(pcGetExperienceForNextLevel(), -1);
    // The lookup answers -1 for level 99, and comparing experience with that number would let any
    // total pass. The level must therefore hold at 98 until 99 * 98 / 2 = 4851 thousand is reached
    // exactly.
    EXPECT_EQ(pcAddExperience(0, nullptr), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 98);
    EXPECT_EQ(pcAddExperience(4851000 - 4753000 - 1, nullptr), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 98);
    EXPECT_EQ(pcAddExperience(1, nullptr), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 99);
    // 4851000 plus INT_MAX does not fit an int, so the total has to be cut to the largest int
    // before it is stored.
    EXPECT_EQ(pcAddExperience(2147483647, nullptr), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 99);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 2147483647);  // clamped, no overflow
    EXPECT_EQ(pcSetExperience(4851000), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 99);
}

TEST_F(StatTest, StatRollAtFiveSucceedsOnOneToFive)
{
    setBase(gDude, STAT_LUCK, 5);
    std::set<int> seen;
    // The roll is worked back from the margin, which is stat plus modifier minus roll: luck 5 with
    // margin -2 means a 7. Up to 199 seeds are tried until all ten faces have turned up.
    for (int seed = 1; seed < 200 && seen.size() < 10; seed++) {
        randomSeedPrerandom(seed);
        int margin;
        int result = statRoll(gDude, STAT_LUCK, 0, &margin);
        int roll = 5 - margin;
        SCOPED_TRACE(roll);
        ASSERT_GE(roll, 1);
        ASSERT_LE(roll, 10);
        EXPECT_EQ(result, roll <= 5 ? ROLL_SUCCESS : ROLL_FAILURE);
        seen.insert(roll);
    }
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(StatTest, StatRollWithModifiersAtTheIntRangeDoesNotWrap)
{
    setBase(gDude, STAT_LUCK, 5);
    for (int seed = 1; seed < 20; seed++) {
        randomSeedPrerandom(seed);
        int margin;
        // 5 + INT_MAX - 1 is more than an int holds, and 5 + INT_MIN - 10 is less. The margin must
        // stay near its end of the range, since wrapping would turn a sure success into a failure.
        EXPECT_EQ(statRoll(gDude, STAT_LUCK, INT_MAX, &margin), ROLL_SUCCESS);
        EXPECT_GT(margin, INT_MAX - 10);
        EXPECT_EQ(statRoll(gDude, STAT_LUCK, INT_MIN, &margin), ROLL_FAILURE);
        EXPECT_LT(margin, INT_MIN + 10);
    }
}

TEST_F(StatTest, PlayerStatsSaveAndLoad)
{
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 7);
    pcAddExperience(1500, nullptr);
    pcSetStat(PC_STAT_SCRIPT_VALUE_1, -3);
    std::string path = mDir.file("stats.sav");
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(statsSave(stream), 0);
    // Closing comes before the size is read, because buffered bytes may not be in the file until
    // then. Twenty bytes are five values of four bytes.
    fileClose(stream);
    EXPECT_EQ(readFileBytes(path).size(), 20u);

    // The reset makes sure that the values checked after the load come from the file and not from
    // memory.
    statsReset();
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 1);
    stream = fileOpen(path.c_str(), "rb");
    EXPECT_EQ(statsLoad(stream), 0);
    fileClose(stream);
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 7);
    EXPECT_EQ(pcGetStat(PC_STAT_LEVEL), 2);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), 1500);
    EXPECT_EQ(pcGetStat(PC_STAT_SCRIPT_VALUE_1), -3);

    // A truncated record keeps what was there.
    std::vector<unsigned char> bytes = readFileBytes(path);
    // 18 bytes hold four whole values and half of the fifth, so a loader that stored values as it
    // read them would have changed some before failing.
    bytes.resize(18);
    std::string shortPath = mDir.write("short.sav", bytes);
    statsReset();
    stream = fileOpen(shortPath.c_str(), "rb");
    EXPECT_EQ(statsLoad(stream), -1);
    fileClose(stream);
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 0);
}

TEST_F(StatTest, ResetMatchesAFreshStart)
{
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 7);
    // 10000 is the threshold of level 5, so the level too has moved before the reset brings it
    // back to 1.
    pcAddExperience(10000, nullptr);
    statsReset();
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        SCOPED_TRACE(pcStat);
        EXPECT_EQ(pcGetStat(pcStat), pcStat == PC_STAT_LEVEL ? 1 : 0);
    }
}

}  // namespace
