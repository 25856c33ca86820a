/*
 * Checks the trait rules through the pair of selected traits, which the trait module holds as
 * shared state. Each test sets that pair first and then reads what follows from it: stat and skill
 * modifiers, the player's stats, or the bytes of a save file. A slot value of -1 means that no
 * trait is chosen there. Trait numbers run from 0 to 15, and the tests also probe the values just
 * outside that range.
 */
#include "trait.h"

#include <gtest/gtest.h>

#include "db.h"
#include "rules_fixture.h"

namespace {

class TraitTest : public RulesFixture { };

// One row of the modifier table: the selected pair, then the stat or skill asked for and the sum
// expected from both traits.
struct ModifierCase {
    const char *name;
    int first;
    int second;
    bool skill;  // else a stat
    int number;
    int modifier;
};

TEST_F(TraitTest, ModifiersOfTheSelectedPair)
{
    // Modifiers of the two slots add up. Trait 15 alone gives 1 to luck, so the 3 for strength
    // leaves 2 from trait 1. In the same way skill 6 gets 15 - 10 = 5 from traits 10 and 15. One
    // row puts its trait in the second slot with the first empty, to show that either slot counts.
    const ModifierCase cases[] = {
        { "prodigy brawny strength", 15, 1, false, STAT_STRENGTH, 3 },
        { "prodigy brawny perception", 15, 1, false, STAT_PERCEPTION, 1 },
        { "prodigy brawny endurance", 15, 1, false, STAT_ENDURANCE, 1 },
        { "prodigy brawny charisma", 15, 1, false, STAT_CHARISMA, 1 },
        { "prodigy brawny intelligence", 15, 1, false, STAT_INTELLIGENCE, 1 },
        { "prodigy brawny agility", 15, 1, false, STAT_AGILITY, 1 },
        { "prodigy brawny luck", 15, 1, false, STAT_LUCK, 1 },
        { "brawny action points", 1, -1, false, STAT_MAXIMUM_ACTION_POINTS, -2 },
        { "nimble agility", 2, -1, false, STAT_AGILITY, 1 },
        { "nimble carry weight", 2, -1, false, STAT_CARRY_WEIGHT, -50 },
        { "reckless armour class", 5, -1, false, STAT_ARMOR_CLASS, -5 },
        { "reckless sequence", -1, 5, false, STAT_SEQUENCE, 5 },
        { "haymaker melee", 6, -1, false, STAT_MELEE_DAMAGE, 4 },
        { "haymaker criticals", 6, -1, false, STAT_BETTER_CRITICALS, -30 },
        { "precise criticals", 4, -1, false, STAT_CRITICAL_CHANCE, 10 },
        { "quick mender healing", 0, -1, false, STAT_HEALING_RATE, 2 },
        { "quick mender radiation", 0, -1, false, STAT_RADIATION_RESISTANCE, -10 },
        { "quick mender poison", 0, -1, false, STAT_POISON_RESISTANCE, -25 },
        { "prodigy age", 15, -1, false, STAT_AGE, 0 },
        { "gentle soul skill 16", 10, -1, true, 16, 0 },
        { "gentle soul skill 14", 10, -1, true, 14, 15 },
        { "gentle soul skill 9", 10, -1, true, 9, 0 },
        { "gentle soul prodigy skill 6", 10, 15, true, 6, 5 },
        { "gentle soul prodigy skill 3", 10, 15, true, 3, -20 },
        { "prodigy skill 17", 15, -1, true, 17, -10 },
        { "empty strength", -1, -1, false, STAT_STRENGTH, 0 },
        { "empty carry weight", -1, -1, false, STAT_CARRY_WEIGHT, 0 },
        { "empty skill 3", -1, -1, true, 3, 0 },
    };
    for (const ModifierCase &c : cases) {
        SCOPED_TRACE(c.name);
        // This replaces both slots, so nothing carries over from the previous row.
        traitsSetSelected(c.first, c.second);
        int modifier = c.skill ? traitGetSkillModifier(c.number) : traitGetStatModifier(c.number);
        EXPECT_EQ(modifier, c.modifier);
    }
}

TEST_F(TraitTest, PlayerStatsIncludeTheModifiers)
{
    traitsSetSelected(TRAIT_PRODIGY, TRAIT_BRAWNY);
    // The hit point maximum checked below is built from other stats, so it is recalculated only
    // after the pair is set.
    critterUpdateDerivedStats(gDude);
    // The base value is 5, and the pair adds 3 to strength and 1 to luck.
    EXPECT_EQ(critterGetStat(gDude, STAT_STRENGTH), 8);
    EXPECT_EQ(critterGetStat(gDude, STAT_LUCK), 6);
    // 15 + (5 + 3) + 2 x (5 + 1).
    EXPECT_EQ(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS), 35);

    // The same pair is still selected, but a critter other than the player keeps its plain 5.
    Object *critter = placeCritter(addCritterProto());
    EXPECT_EQ(critterGetStat(critter, STAT_STRENGTH), 5);
}

TEST_F(TraitTest, SelectionTextsAndNumbersOutsideTheTable)
{
    EXPECT_STREQ(traitGetName(TRAIT_QUICK_MENDER), "Quick Mender");
    EXPECT_STREQ(traitGetName(TRAIT_PRODIGY), "Prodigy");
    EXPECT_STREQ(traitGetDescription(TRAIT_PRODIGY), "Better stats.");
    EXPECT_STREQ(traitGetName(3), "");
    EXPECT_EQ(traitGetFrmId(13), 94);
    EXPECT_EQ(traitGetFrmId(15), 70);

    // With both slots empty they hold -1, so this catches a lookup that would take trait -1 for a
    // selected one.
    traitsSetSelected(-1, -1);
    for (int bad : { -2, -1, 16 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(traitGetName(bad), nullptr);
        EXPECT_EQ(traitGetDescription(bad), nullptr);
        EXPECT_EQ(traitGetFrmId(bad), 0);
        EXPECT_FALSE(traitIsSelected(bad));
    }

    traitsSetSelected(3, 7);
    EXPECT_TRUE(traitIsSelected(3));
    EXPECT_TRUE(traitIsSelected(7));
    EXPECT_FALSE(traitIsSelected(4));
    int first;
    int second;
    traitsGetSelected(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);

    traitsReset();
    traitsGetSelected(&first, &second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
}

TEST_F(TraitTest, SlotsSaveAndLoadAndOutOfRangeSlotsLoadEmpty)
{
    std::string path = mDir.file("traits.sav");
    traitsSetSelected(2, 15);
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(traitsSave(stream), 0);
    // Closing flushes the stream; reading the file earlier could miss buffered bytes.
    fileClose(stream);
    // Each slot is a 32-bit integer with its high byte first, the first slot leading.
    EXPECT_EQ(readFileBytes(path), (std::vector<unsigned char> { 0, 0, 0, 2, 0, 0, 0, 15 }));

    struct Case {
        std::vector<unsigned char> bytes;
        int result;
        int first;
        int second;
    };

    // In the second row the bytes read as -2 and 16, both out of range, so both slots load as -1
    // and the load still succeeds. The last row is one byte short: the load fails, and not even
    // the complete first value, 2, is taken over.
    const Case cases[] = {
        { { 0, 0, 0, 2, 0, 0, 0, 15 }, 0, 2, 15 },
        { { 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 16 }, 0, -1, -1 },
        { { 0x7F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }, 0, -1, -1 },
        { { 0, 0, 0, 2, 0, 0, 0 }, -1, 9, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // No row stores a 9, so finding 9 and 9 afterwards proves that a failed load left the
        // selection alone.
        traitsSetSelected(9, 9);
        std::string file = mDir.write("case.sav", c.bytes);
        stream = fileOpen(file.c_str(), "rb");
        EXPECT_EQ(traitsLoad(stream), c.result);
        fileClose(stream);
        int first;
        int second;
        traitsGetSelected(&first, &second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

}  // namespace
