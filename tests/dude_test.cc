// The player's click-to-walk, standing up and the idle fidgets of critters on screen.
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "combat.h"
#include "critter.h"
#include "game.h"
#include "keyboard.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "perk.h"
#include "runner_world_fixture.h"
#include "settings.h"
#include "stat.h"

namespace {

// Calls the engine's click-to-walk, stand-up and fidget functions directly and checks what they
// registered, reading the timed-animation and sequence tables instead of playing the animations
// out. SetUp puts the player, visible and with the runner art, on the middle hex; a test then aims
// the mouse with pointAt, calls the function and asks dudeAnimation or dudeSequences what began.
// The tables, the clock, the held keys and the combat state are globals shared by the tests, so
// loops over cases end each round with animationStop and tick, and TearDown puts changed settings
// back. The fidget fixture adds a clock moved by hand.
class DudeTest : public RunnerWorldFixture {
protected:
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be asked for here before gDude is touched.
        if (HasFatalFailure()) {
            return;
        }
        mInterruptWalk = settings.system.interrupt_walk;
        mMapIndex = gMapHeader.index;
        gDude->fid = critterFid(kRunnerArt);
        gDude->flags &= ~OBJECT_HIDDEN;
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
    }

    // GoogleTest runs this after a failed assertion too, so globals are put back here and not at
    // the end of a test. The base class goes last because the lines before it still use the player
    // and the perks.
    void TearDown() override
    {
        memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
        settings.system.interrupt_walk = mInterruptWalk;
        gMapHeader.index = mMapIndex;
        _game_user_wants_to_quit = 0;
        dudeDisableState(DUDE_STATE_SNEAKING);
        perksReset();
        gDude->flags |= OBJECT_HIDDEN;
        RunnerWorldFixture::TearDown();
    }

    static void pointAt(int tile)
    {
        int x;
        int y;
        // A failed assertion leaves only this helper, not the test that called it. The tile is
        // converted for elevation 0, where SetUp places the player.
        ASSERT_EQ(tileToScreenXY(tile, &x, &y, 0), 0);
        // The offset moves the point from the position given for the tile to the middle of the
        // hex: a tile at 100, 50 is pointed at with 116, 58.
        _mouse_set_position(x + 16, y + 8);
    }

    // The walk or run the player's newest timed animation does, or -1.
    static int dudeAnimation()
    {
        // Goes from the last entry down, so with several entries for the player the latest one
        // decides. Entries marked -1000 are passed over.
        for (int index = animationGetSadCount() - 1; index >= 0; index--) {
            const AnimationSad *sad = animationGetSad(index);
            if (sad->owner == gDude && sad->currentPathNodeIndex != -1000) {
                return sad->animation;
            }
        }
        return -1;
    }

    // Sequences still running that move the player.
    static int dudeSequences()
    {
        int count = 0;
        for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
            const AnimationSequence *sequence = animationGetSequence(slot);
            if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
                continue;
            }
            for (int step = 0; step < sequence->length; step++) {
                if (sequence->steps[step].owner == gDude) {
                    count++;
                    // One step of the player's is enough: a sequence with three of them still
                    // counts once.
                    break;
                }
            }
        }
        return count;
    }

    // These defaults are what TearDown writes back when SetUp returns early, before the real
    // values are saved.
    bool mInterruptWalk = true;
    int mMapIndex = 0;
};

// Animation 1 is the walk of a first click, 19 the run of a repeated one. The run depends on the
// hex alone, not on the time between clicks, so the clock jumps ten minutes before the second
// click.
TEST_F(DudeTest, SameHexClickedTwiceRuns)
{
    int far = step(kMiddle, 1, 3);
    pointAt(far);
    ASSERT_EQ(_dude_move(-1), 0);
    EXPECT_EQ(dudeAnimation(), 1);
    animationStop();

    runner_world::gNow += 600000;  // however long after
    ASSERT_EQ(_dude_move(-1), 0);
    EXPECT_EQ(dudeAnimation(), 19);
    animationStop();
    ASSERT_EQ(_dude_move(-1), 0);
    EXPECT_EQ(dudeAnimation(), 19) << "the destination stays the same";
    animationStop();

    // Just as far away but in another direction, so only the changed destination can turn the run
    // back into a walk.
    pointAt(step(kMiddle, 4, 3));
    ASSERT_EQ(_dude_move(-1), 0);
    EXPECT_EQ(dudeAnimation(), 1);
}

TEST_F(DudeTest, ResetForgetsTimedAnimationsAndTheLastClick)
{
    int far = step(kMiddle, 1, 3);
    pointAt(far);
    ASSERT_EQ(_dude_move(-1), 0);
    ASSERT_EQ(animationGetSadCount(), 1);
    // No animationStop comes before this: the reset alone must empty the table. If it kept the
    // last clicked hex, the next click would give 19, as in the test above.
    animationReset();
    EXPECT_EQ(animationGetSadCount(), 0);
    ASSERT_EQ(_dude_move(-1), 0);
    EXPECT_EQ(dudeAnimation(), 1) << "a click after the reset is a first click";
}

TEST_F(DudeTest, InterruptWalk)
{
    struct Case {
        const char *name;
        bool interrupt;
        bool priority;
        int result;
        int sequences;
        bool newWalk;  // the player's walk goes to the new hex
    };

    const Case cases[] = {
        { "interrupt_walk on: the old walk ends", true, false, 0, 1, true },
        { "a priority sequence stays, the new walk is refused", true, true, -1, 1, false },
        { "interrupt_walk off: registration pre-empts nothing", false, false, -1, 1, false },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        settings.system.interrupt_walk = entry.interrupt;
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        if (entry.priority) {
            ASSERT_EQ(_register_priority(1), 0);
        }
        // The old walk heads four hexes one way and the click below two hexes another way, so the
        // destination tile tells which of the two walks is left.
        ASSERT_EQ(animationRegisterMoveToTile(gDude, step(kMiddle, 1, 4), 0, -1, 0), 0);
        ASSERT_EQ(reg_anim_end(), 0);

        int clicked = step(kMiddle, 4, 2);
        pointAt(clicked);
        EXPECT_EQ(_dude_move(-1), entry.result);
        // The count is 1 in each case, either the new walk in place of the old or the old one
        // alone, so the destination has to be checked as well.
        EXPECT_EQ(dudeSequences(), entry.sequences);
        const AnimationSad *walk = animationGetSad(animationGetSadCount() - 1);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->destinationTile, entry.newWalk ? clicked : step(kMiddle, 1, 4));
        animationStop();
        tick();
    }
}

// Held Control keeps back the 3 points of the attack: 5 points leave a walk of 2 hexes, and 3
// leave none, so the run is refused with -1. The target is 6 hexes away, farther than the limited
// cases reach, so the path length shows the limit; with -1 points the full 6 are walked.
TEST_F(DudeTest, ControlReservesTheAttackInCombat)
{
    struct Case {
        const char *name;
        bool combat;
        int key;  // scan code held, 0 none
        int actionPoints;
        int result;
        int limit;  // the walk's length
    };

    // The attack costs 3 (unarmed).
    const Case cases[] = {
        { "left Control, nothing left", true, 224, 3, -1, 0 },
        { "right Control, two hexes left", true, 228, 5, 0, 2 },
        { "no Control", true, 0, 3, 0, 3 },
        { "Control outside combat", false, 224, 3, 0, 3 },
        { "Control with no limit", true, 224, -1, 0, 6 },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        gCombatState = entry.combat ? 0x03 : 0x02;
        // Keys held in an earlier round must not last into the next, or the case without Control
        // would still have one down.
        memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
        if (entry.key != 0) {
            gPressedPhysicalKeys[entry.key] = 2;
        }
        pointAt(step(kMiddle, 1, 6));
        EXPECT_EQ(_dude_run(entry.actionPoints), entry.result);
        if (entry.result == 0) {
            ASSERT_EQ(animationGetSadCount(), 1);
            EXPECT_EQ(animationGetSad(0)->pathLength, entry.limit);
        } else {
            // A refused run must also leave no sequence of the player's behind.
            EXPECT_EQ(dudeSequences(), 0);
        }
        gCombatState = 0x02;
        animationStop();
        tick();
    }
}

TEST_F(DudeTest, RunStopsSneakingWithoutThePerk)
{
    for (int rank : { 0, 1 }) {
        SCOPED_TRACE(rank);
        perkSetSeamRank(15, rank);
        // Set again each round, since the run with rank 0 takes the state away.
        dudeEnableState(DUDE_STATE_SNEAKING);
        pointAt(step(kMiddle, 1, 3));
        ASSERT_EQ(_dude_run(-1), 0);
        EXPECT_EQ(dudeHasState(DUDE_STATE_SNEAKING), rank != 0);
        animationStop();
        tick();
    }
}

// The animation the critter is in picks the way up: 0 gives 36 and 20 gives 37. Art without a
// stand-up animation registers nothing, yet the call still returns 0 and the knocked-down flag is
// cleared.
TEST_F(DudeTest, StandUp)
{
    struct Case {
        const char *name;
        int art;
        int currentAnimation;
        int standUp;  // the animation run, -1 none
    };

    const Case cases[] = {
        { "on its back", kRunnerArt, 0, 36 },
        { "on its face", kRunnerArt, 20, 37 },
        { "no stand-up art", kWalkerArt, 0, -1 },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Object *critter = critterAt(step(kMiddle, 2, 3), entry.art);
        critter->fid = buildFid(OBJ_TYPE_CRITTER, entry.art, entry.currentAnimation, 0, 0);
        critter->data.critter.results |= CRITTER_RESULT_KNOCKED_DOWN;
        EXPECT_EQ(_dude_standup(critter), 0);
        EXPECT_EQ(critter->data.critter.results & CRITTER_RESULT_KNOCKED_DOWN, 0);
        if (entry.standUp == -1) {
            EXPECT_EQ(animationGetSadCount(), 0) << "stays down";
        } else {
            ASSERT_EQ(animationGetSadCount(), 1);
            EXPECT_EQ(animationGetSad(0)->animation, entry.standUp);
        }
        // Ended before the critter is destroyed, because sequences and timed animations keep a
        // pointer to their owner.
        animationStop();
        tick();
        ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    }
}

class DudeFidgetTest : public DudeTest {
protected:
    void SetUp() override
    {
        DudeTest::SetUp();
        // The player stands off screen, so only the placed critters are candidates.
        ASSERT_EQ(objectSetLocation(gDude, 199, 0, nullptr), 0);
    }

    std::vector<Object *> placeVisible(int count)
    {
        std::vector<Object *> critters;
        for (int index = 0; index < count; index++) {
            // Lays the critters out in rows of five so that no two share a hex: index 7 goes two
            // steps in direction 2, then one in direction 1.
            int tile = step(step(kMiddle, 2, index % 5), 1, index / 5);
            critters.push_back(critterAt(tile, kWalkerArt));
        }
        return critters;
    }

    // Polls the ticker every 100 ms until a fidget starts; the ms waited, or -1 past `limit`.
    static int waitForFidget(int limit = 20000)
    {
        // The first poll comes before the clock moves, so a limit of 0 polls exactly once. The
        // clock stays put when a fidget is found, and the next call therefore measures from that
        // fidget.
        for (int waited = 0; waited <= limit; waited += 100) {
            _dude_fidget();
            if (animationGetSadCount() != 0) {
                // The table has to be empty again, or the next call would take this fidget for a
                // new one and return 0.
                animationStop();
                tick();
                return waited;
            }
            runner_world::gNow += 100;
        }
        return -1;
    }
};

TEST_F(DudeFidgetTest, IntervalsByVisibleCritters)
{
    struct Case {
        int visible;
        int low;
        int high;
    };

    for (const Case &entry :
        { Case { 1, 7000, 10000 }, Case { 10, 2000, 5000 }, Case { 21, 1000, 4000 } }) {
        SCOPED_TRACE(entry.visible);
        std::vector<Object *> critters = placeVisible(entry.visible);
        // This first wait is not measured, as it may have been set for another number of critters:
        // up to 10000 ms after the round with one, where ten allow 5000.
        ASSERT_GE(waitForFidget(), 0);
        for (int round = 0; round < 6; round++) {
            int waited = waitForFidget();
            EXPECT_GE(waited, entry.low);
            // A fidget is noticed only at a poll, so the measured wait may run up to 100 ms over.
            EXPECT_LE(waited, entry.high + 100);
        }
        // Critters left standing would be counted in the next round, making 11 visible instead of
        // 10.
        for (Object *critter : critters) {
            ASSERT_EQ(objectDestroy(critter, nullptr), 0);
        }
    }
}

TEST_F(DudeFidgetTest, NoCandidateWaitsSevenToTenSeconds)
{
    ASSERT_EQ(waitForFidget(0), -1);
    // The first pass found nobody; a critter placed now is not picked before the wait is over.
    std::vector<Object *> critters = placeVisible(1);
    int waited = waitForFidget();
    // The single poll above moved the clock on by 100 ms, and that part of the wait is already
    // over when the measuring starts.
    EXPECT_GE(waited, 7000 - 100);
    EXPECT_LE(waited, 10000 + 100);
}

// Each case puts one obstacle in the way of a critter that could otherwise fidget. The setters
// capture nothing, as a plain function pointer requires, so they reach only globals and the
// critter passed in.
TEST_F(DudeFidgetTest, NothingHappens)
{
    struct Case {
        const char *name;
        void (*set)(Object *);
    };

    const Case cases[] = {
        { "quit pending", [](Object *) { _game_user_wants_to_quit = 1; } },
        { "combat", [](Object *) { gCombatState = 0x03; } },
        { "player hidden", [](Object *) { gDude->flags |= OBJECT_HIDDEN; } },
        { "the exempt critter on map 97",
            [](Object *critter) {
                critter->pid = 0x10000FA;
                gMapHeader.index = 97;
            } },
        { "dead", [](Object *critter) { critter->data.critter.results |= CRITTER_RESULT_DEAD; } },
        { "walking",
            [](Object *critter) { critter->fid = buildFid(OBJ_TYPE_CRITTER, 1, 1, 0, 0); } },
        { "off screen", [](Object *critter) { objectSetLocation(critter, 199, 0, nullptr); } },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Object *critter = critterAt(kMiddle, kWalkerArt);
        int pid = critter->pid;
        entry.set(critter);
        // Longer than the longest interval of 10000 ms, so -1 means that no fidget came, not that
        // one was still due.
        EXPECT_EQ(waitForFidget(12000), -1);
        // All of these are put back whichever case ran, so that one obstacle cannot hide the
        // effect of the next. The dead and walking states belong to the critter and go with it.
        _game_user_wants_to_quit = 0;
        gCombatState = 0x02;
        gDude->flags &= ~OBJECT_HIDDEN;
        gMapHeader.index = mMapIndex;
        critter->pid = pid;
        ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    }
}

TEST_F(DudeFidgetTest, ExemptCritterIsFineOnOtherMaps)
{
    Object *critter = critterAt(kMiddle, kWalkerArt);
    int pid = critter->pid;
    critter->pid = 0x10000FA;
    // The same pid as in the map 97 case, but another map index: the exemption needs both.
    gMapHeader.index = 96;
    EXPECT_GE(waitForFidget(), 0);
    critter->pid = pid;
}

TEST_F(DudeFidgetTest, IdleSoundOnlyForThePlayerOrNearMArt)
{
    struct Case {
        const char *name;
        int art;
        int distance;
        bool sound;
    };

    // Perception 5 by default: heard within 9 hexes.
    const Case cases[] = {
        { "M art near", kMArt, 3, true },
        { "M art far", kMArt, 10, false },
        { "other art near", kWalkerArt, 3, false },
    };
    // The distances 3 and 10 lie on either side of the 9 hexes only with this perception, so a
    // changed default stops the test here.
    ASSERT_EQ(critterGetStat(gDude, STAT_PERCEPTION), 5);
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        // The player must be in view and near for the distance to count, and hiding him would stop
        // the fidgets altogether, so a walking figure rules him out instead.
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, kWalkerArt, 1, 0, 0);  // walking: no candidate
        Object *critter = critterAt(step(kMiddle, 1, entry.distance), entry.art);
        bool registered = false;
        // Polls like waitForFidget, which cannot serve here because it stops the animation before
        // the sequence's length could be read.
        for (int waited = 0; waited < 20000 && !registered; waited += 100) {
            _dude_fidget();
            for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
                const AnimationSequence *sequence = animationGetSequence(slot);
                if (sequence->nextStep == ANIMATION_SEQUENCE_FREE || sequence->length == 0) {
                    continue;
                }
                registered = true;
                // Without sound effects the sound step is a plain one, but it is registered.
                EXPECT_EQ(sequence->length, entry.sound ? 2 : 1);
            }
            runner_world::gNow += 100;
        }
        // Without this check a case in which no fidget started would pass, since the length is
        // compared only for an occupied slot.
        EXPECT_TRUE(registered);
        animationStop();
        tick();
        ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    }
}

}  // namespace
