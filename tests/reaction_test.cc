/*
 * Checks how reaction values fall into classes, where a critter's reaction is stored, and what a
 * hit by the player does to it. SetUp adds a two-row script list to the base fixture's world, and
 * the later tests tie critters to its first row.
 */
#include "reaction.h"

#include <gtest/gtest.h>

#include "rules_fixture.h"

namespace {

class ReactionTest : public RulesFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it enters the temporary folder from which the script list is then
        // loaded.
        RulesFixture::SetUp();
        mDir.write("scripts/scripts.lst", "guard.int ; # local_vars=2\nplain.int\n");
        _scr_remove_all_force();
        ASSERT_EQ(_scr_header_load(), 0);
        ASSERT_EQ(scriptsLoadScriptsList(), 0);
        mapFreeLocalVars();
    }

    void TearDown() override
    {
        // Scripts are removed while the objects that refer to them still exist; the base teardown
        // ends the object store.
        _scr_remove_all_force();
        scriptsFreeScriptsList();
        mapFreeLocalVars();
        RulesFixture::TearDown();
    }

    // A critter whose script has the row's local variables.
    Object *critterWithScript(int row, int tile)
    {
        Object *critter = placeCritter(addCritterProto(), tile);
        int sid;
        EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_CRITTER), 0);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        // Rows count from 0, so row 0 is guard.int with its two local variables.
        script->index = row;
        critter->sid = sid;
        return critter;
    }
};

TEST_F(ReactionTest, ValuesTranslateToThreeClasses)
{
    struct Case {
        int value;
        int translated;
    };

    // Both borders are covered: 11 is already class 2, 10 down to -9 is class 1, and -10 is
    // already class 0.
    for (Case c : { Case { 11, 2 }, Case { 10, 1 }, Case { 0, 1 }, Case { -9, 1 }, Case { -10, 0 },
             Case { -1000, 0 } }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(reactionTranslateValue(c.value), c.translated);
    }
    EXPECT_EQ(_reaction_influence_(), 0);
}

TEST_F(ReactionTest, TheReactionIsTheScriptsFirstLocalVariable)
{
    Object *critter = critterWithScript(0, 20100);
    EXPECT_EQ(reactionSetValue(critter, 7), 0);
    EXPECT_EQ(reactionGetValue(critter), 7);
    ProgramValue value;
    ASSERT_EQ(scriptGetLocalVar(critter->sid, 0, value), 0);
    EXPECT_EQ(value.integerValue, 7);

    Object *unscripted = placeCritter(addCritterProto(), 20102);
    EXPECT_EQ(reactionGetValue(unscripted), -1);
    // Setting reports 0 even without a script, but nothing is kept, so the next read still gives
    // -1.
    EXPECT_EQ(reactionSetValue(unscripted, 5), 0);
    EXPECT_EQ(reactionGetValue(unscripted), -1);
}

TEST_F(ReactionTest, ThePlayerHittingACritterSoursItsReaction)
{
    Object *victim = critterWithScript(0, 20100);
    victim->data.critter.team = 5;
    reactionSetValue(victim, 20);
    EXPECT_EQ(_critter_set_who_hit_me(victim, gDude), 0);
    EXPECT_EQ(victim->data.critter.whoHitMe, gDude);
    EXPECT_EQ(reactionGetValue(victim), -3);

    Object *other = critterWithScript(0, 20104);
    other->data.critter.team = 1;
    // Back to 20, since the player's hit left -3; a hit by another critter must not change it.
    reactionSetValue(victim, 20);
    EXPECT_EQ(_critter_set_who_hit_me(victim, other), 0);
    EXPECT_EQ(reactionGetValue(victim), 20);
}

}  // namespace
