/*
 * Runs registered animation sequences through ticks and checks what their steps leave in the
 * objects, in the sequence slots and in the list of timed animations. A test reads its slot number
 * while registration is open, closes it with reg_anim_end, then advances time with tick or
 * runUntilIdle and looks at the slot again. Some tests register no animation but start one
 * directly on a slot that heldSequence keeps open. The forced-callback counter is shared by all
 * tests here, so it has to be back at zero before a test counts.
 */
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "art.h"
#include "combat.h"
#include "interface.h"
#include "object.h"
#include "runner_world_fixture.h"
#include "scripts.h"
#include "settings.h"

namespace {

// Calls of countForced since the last reset. SetUp zeroes it, and a test that loops over several
// sequences has to zero it again per round.
int gForcedCalls;

// Returns 0, which completes its step, and leaves a count so that a test can tell whether and how
// often a forced callback ran.
int countForced(void *, void *)
{
    gForcedCalls++;
    return 0;
}

// Returns 1, neither 0 nor -1, so its step stays open and the sequence keeps its slot until
// something else completes the step or ends the sequence.
int holdOpen(void *, void *)
{
    return 1;
}

class AnimationRunnerTest : public RunnerWorldFixture {
protected:
    // The counter is a plain global that outlives the fixture object, so without this reset a test
    // would start with the calls of the one before it.
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        gForcedCalls = 0;
    }

    // A running sequence that open callbacks hold (a timed animation started for it completes
    // the first and the second starts); its slot.
    static int heldSequence()
    {
        EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        // The slot must be read before reg_anim_end, after which no sequence is open and this call
        // returns -1.
        int slot = animationGetOpenSequence();
        EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, holdOpen, 0), 0);
        // The delay of -1 makes this step wait for the first. When a timed animation completes the
        // first, this one still holds the slot, so a test can read doneSteps from a sequence that
        // is alive.
        EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, holdOpen, -1), 0);
        EXPECT_EQ(reg_anim_end(), 0);
        return slot;
    }

    // Starts a walk on elevation 0 and returns its slot. The checks are EXPECT, since ASSERT can
    // be used only in functions that return void.
    static int walkTo(Object *walker, int tile, int actionPoints = -1)
    {
        EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        int slot = animationGetOpenSequence();
        EXPECT_EQ(animationRegisterMoveToTile(walker, tile, 0, actionPoints, 0), 0);
        EXPECT_EQ(reg_anim_end(), 0);
        return slot;
    }
};

// A turn takes no time, so without a single tick the rotation goes from 0 to 1 and the slot is
// given back before reg_anim_end returns.
TEST_F(AnimationRunnerTest, InstantStepsEndInsideRegAnimEnd)
{
    Object *critter = critterAt(kMiddle);
    ASSERT_EQ(reg_anim_begin(0), 0);
    int slot = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterRotateClockwise(critter), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_FALSE(slotRuns(slot));
    EXPECT_EQ(critter->rotation, 1);
    EXPECT_EQ(animationGetSadCount(), 0);
}

// The target stands on the next hex in direction 1, which leaves no hex to walk. Moving to an
// object also registers a turn towards it, and that turn is what changes the rotation to 1 while
// the tile stays the same.
TEST_F(AnimationRunnerTest, WalkToAdjacentCritterDropsItsOnlyStep)
{
    Object *walker = critterAt(kMiddle);
    Object *target = critterAt(step(kMiddle, 1));
    ASSERT_EQ(reg_anim_begin(0), 0);
    int slot = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterMoveToObject(walker, target, -1, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_FALSE(slotRuns(slot)) << "walk dropped, turn done: all within reg_anim_end";
    EXPECT_EQ(walker->tile, kMiddle);
    EXPECT_EQ(walker->rotation, 1);
    EXPECT_EQ(target->flags & OBJECT_HIDDEN, 0u) << "the target is shown again";
    tick();
    EXPECT_EQ(animationGetSadCount(), 0);
}

TEST_F(AnimationRunnerTest, FrameRates)
{
    struct Case {
        const char *name;
        bool dude;
        int animation;
        bool combat;
        bool playerSpeed;
        int expected;
    };

    // The expected values are milliseconds per frame: 1000 / 5 is 200 and 1000 / 10 is 100. In
    // combat the combat speed of 10 set below is added to the walk's 10 frames, which gives 1000 /
    // 20, or 50.
    const Case cases[] = {
        { "stand art at 5 fps", false, 0, false, false, 1000 / kStandFramesPerSecond },
        { "walk at 10 fps", false, 1, false, false, 100 },
        { "walk in combat, combat speed added", false, 1, true, false, 1000 / 20 },
        { "standing in combat keeps its rate", false, 0, true, false, 200 },
        { "player walk in combat, player speed off", true, 1, true, false, 100 },
        { "player walk in combat, player speed on", true, 1, true, true, 1000 / 20 },
    };
    settings.preferences.combat_speed = 10;
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The player is one object shared by the cases, so it gets its art and its place again;
        // the other cases create a critter.
        Object *owner = entry.dude ? gDude : critterAt(kMiddle);
        if (entry.dude) {
            gDude->fid = critterFid(kRunnerArt);
            ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        }
        settings.preferences.player_speed = entry.playerSpeed;
        // The two values differ in bit 0x01, which is what puts the case in combat.
        gCombatState = entry.combat ? 0x03 : 0x02;
        int slot = heldSequence();
        if (entry.animation == 1) {
            ASSERT_NE(_anim_move(owner, step(kMiddle, 1, 3), 1, slot), -1);
        } else {
            ASSERT_EQ(_anim_animate(owner, entry.animation, slot, 0), 0);
        }
        // The list grows at its end, so the last entry is the animation just started. It is read
        // before any tick could finish it.
        EXPECT_EQ(animationGetSad(animationGetSadCount() - 1)->ticksPerFrame, entry.expected);
        gCombatState = 0x02;
        animationStop();
    }
}

// Fills the timed list with endless animations and then starts one more. That start fails, which
// ends its whole sequence inside reg_anim_end. The three kinds are tried in turn because a walk,
// an animation and a straight move are registered through different calls.
TEST_F(AnimationRunnerTest, TwentyFifthTimedAnimationFailsItsSequence)
{
    enum Kind {
        WALK,
        ANIMATE,
        STRAIGHT
    };

    for (Kind kind : { WALK, ANIMATE, STRAIGHT }) {
        SCOPED_TRACE(kind);
        gForcedCalls = 0;
        for (int index = 0; index < ANIMATION_SAD_LIST_CAPACITY; index++) {
            // Every critter gets its own hex and its own sequence, so that no animation ends
            // another one of the same owner.
            Object *critter = critterAt(step(kMiddle, 2, index + 1));
            // Reserved sequences are not held to the limit of twenty unreserved ones.
            ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
            ASSERT_EQ(animationRegisterAnimateForever(critter, 0, 0), 0);
            ASSERT_EQ(reg_anim_end(), 0);
        }
        ASSERT_EQ(animationGetSadCount(), ANIMATION_SAD_LIST_CAPACITY);

        Object *late = critterAt(step(kMiddle, 5, 2));
        ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        int slot = animationGetOpenSequence();
        switch (kind) {
            case WALK:
                ASSERT_EQ(animationRegisterMoveToTile(late, step(late->tile, 4, 3), 0, -1, 0), 0);
                break;
            case ANIMATE:
                ASSERT_EQ(animationRegisterAnimate(late, 0, 0), 0);
                break;
            case STRAIGHT:
                ASSERT_EQ(
                    animationRegisterMoveToTileStraight(late, step(late->tile, 4, 3), 0, 1, 0), 0);
                break;
        }
        // Stands behind the failing step and so never gets its turn. Ending the sequence calls it
        // all the same, because it is forced.
        ASSERT_EQ(animationRegisterCallbackForced(nullptr, nullptr, countForced, 0), 0);
        ASSERT_EQ(reg_anim_end(), 0);
        EXPECT_FALSE(slotRuns(slot));
        EXPECT_EQ(gForcedCalls, 1) << "the forced callback still runs";
        // The failed start added no entry and ended none of the loops.
        EXPECT_EQ(animationGetSadCount(), ANIMATION_SAD_LIST_CAPACITY);
        animationStop();
        EXPECT_EQ(animationGetSadCount(), 0);
    }
}

// A later animation of the same owner wins over the earlier ones. All three steps have delay 0, so
// none waits for the one before it and the loop, the walk and the last animation are in the timed
// list together.
TEST_F(AnimationRunnerTest, NewAnimationCancelsUnstartedWalkAndEndsRunningLoop)
{
    Object *critter = critterAt(kMiddle);
    ASSERT_EQ(reg_anim_begin(0), 0);
    int slot = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterAnimateForever(critter, 0, 0), 0);
    ASSERT_EQ(animationRegisterMoveToTile(critter, step(kMiddle, 1, 3), 0, -1, 0), 0);
    ASSERT_EQ(animationRegisterAnimate(critter, 0, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    ASSERT_EQ(animationGetSadCount(), 3) << "all three start at once";

    // One pass settles the conflict: loop and walk are counted as done, and the entry left has
    // flags 0, whereas a loop would carry 0x80.
    tick();
    const AnimationSequence *sequence = animationGetSequence(slot);
    EXPECT_EQ(sequence->doneSteps, 2) << "the walk and the loop are done";
    ASSERT_EQ(animationGetSadCount(), 1);
    EXPECT_EQ(animationGetSad(0)->animation, 0);
    EXPECT_EQ(animationGetSad(0)->flags, 0u);

    EXPECT_TRUE(runUntilIdle());
    EXPECT_FALSE(slotRuns(slot));
    EXPECT_EQ(critter->tile, kMiddle) << "the walk never started";
}

TEST_F(AnimationRunnerTest, AnimationFramesForwardsAndBackwards)
{
    struct Case {
        const char *name;
        int flags;
        std::vector<int> frames;  // after each pass
        bool finishes;
    };

    // The art has four frames, 0 to 3. A finished animation stays on its last frame, hence the
    // repeated 3 and, backwards, the repeated 0. Flag 0x01 runs from 3 down to 0, 0x80 starts over
    // at the end, and 0x81 does both.
    const Case cases[] = {
        { "forwards", 0, { 0, 1, 2, 3, 3 }, true },
        { "backwards", 0x01, { 3, 2, 1, 0, 0 }, true },
        { "looping", 0x80, { 0, 1, 2, 3, 0, 1 }, false },
        { "reversed looping", 0x81, { 3, 2, 1, 0, 3, 2, 1, 0, 3 }, false },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Object *critter = critterAt(kMiddle, kWalkerArt);
        // The critter begins on the art of animation 1, so starting animation 0 has to change it.
        // The first pass goes into that change and shows the starting frame, 0 or 3, without
        // moving on.
        critter->fid = buildFid(OBJ_TYPE_CRITTER, kWalkerArt, 1, 0, 0);  // the first frame switches
        int slot = heldSequence();
        ASSERT_EQ(_anim_animate(critter, 0, slot, entry.flags), 0);
        std::vector<int> frames;
        for (size_t pass = 0; pass < entry.frames.size(); pass++) {
            // At 5 frames a second one frame is due every 200 ms, so a pass moves by exactly one
            // frame.
            tick(200);
            frames.push_back(critter->frame);
        }
        EXPECT_EQ(frames, entry.frames);
        EXPECT_EQ(animationGetSadCount() == 0, entry.finishes);
        if (!entry.finishes) {
            // Fifty more passes are twelve full rounds of four frames and a half, long past the
            // point where a single run would have ended.
            for (int pass = 0; pass < 50; pass++) {
                tick(200);
            }
            EXPECT_EQ(animationGetSadCount(), 1) << "a loop ends only with its sequence";
        }
        // A finished animation completes the first held callback, which makes doneSteps 1; a loop
        // never reports completion and leaves it at 0.
        EXPECT_EQ(animationGetSequence(slot)->doneSteps, entry.finishes ? 1 : 0);
        // Ending the sequence marks the loop as over, and the tick that follows leaves the timed
        // list empty for the next case.
        _anim_set_end(slot);
        tick();
        EXPECT_EQ(animationGetSadCount(), 0);
    }
}

TEST_F(AnimationRunnerTest, FrameWaitsForItsRate)
{
    Object *critter = critterAt(kMiddle, kWalkerArt);
    critter->fid = buildFid(OBJ_TYPE_CRITTER, kWalkerArt, 1, 0, 0);
    int slot = heldSequence();
    ASSERT_EQ(_anim_animate(critter, 0, slot, 0), 0);
    tick(200);
    EXPECT_EQ(critter->frame, 0);
    // 199 ms and then 1 ms add up to the 200 ms of one frame, so the change has to come with the
    // last millisecond and not before.
    tick(199);
    EXPECT_EQ(critter->frame, 0) << "199 ms is short of 5 frames a second";
    tick(1);
    EXPECT_EQ(critter->frame, 1);
}

TEST_F(AnimationRunnerTest, WalkPositionsCarryPastTheHexEdge)
{
    Object *walker = critterAt(kMiddle, kWalkerArt);
    int first = step(kMiddle, 1);
    int second = step(kMiddle, 1, 2);
    int slot = walkTo(walker, second);
    using Position = std::tuple<int, int, int>;
    std::vector<Position> positions;
    // The cap of ten passes ends the loop even if the walk does not.
    while (slotRuns(slot) && positions.size() < 10) {
        tick();
        positions.emplace_back(walker->tile, walker->x, walker->y);
    }
    // 12 pixels a frame against a step of 32: the fourth pixel beyond the edge is the first of
    // the next hex; the last hex is entered without a carry and the walker stands.
    const std::vector<Position> expected = { { kMiddle, 12, 0 }, { kMiddle, 24, 0 },
        { first, 4, 0 }, { first, 16, 0 }, { first, 28, 0 }, { second, 0, 0 } };
    // The offsets run 12, 24, then 36 - 32 = 4, 16, 28. The next would be 40 - 32 = 8, but on the
    // last hex the offset is 0.
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(walker->rotation, 1);
    // The last argument is the rotation plus one, so a walker facing 1 has 2 here.
    EXPECT_EQ(walker->fid, buildFid(OBJ_TYPE_CRITTER, kWalkerArt, 0, 0, 2))
        << "stands at the end, facing the walk";
}

TEST_F(AnimationRunnerTest, BlockedWalks)
{
    struct Case {
        const char *name;
        bool blockDestination;
    };

    for (const Case &entry : { Case { "next hex blocked: plans again", false },
             Case { "destination blocked: stops", true } }) {
        SCOPED_TRACE(entry.name);
        Object *walker = critterAt(kMiddle);
        int destination = step(kMiddle, 1, 4);
        int slot = walkTo(walker, destination);
        // The walker must be under way with its path planned before the blocker appears; otherwise
        // it would plan around it from the start. The loop also ends if the walk does.
        while (walker->tile == kMiddle && slotRuns(slot)) {
            tick();
        }
        ASSERT_EQ(walker->tile, step(kMiddle, 1));
        // The walker is one hex along. The blocker goes on hex 2, where a way round exists, or on
        // hex 4, the destination, where the walk ends on hex 3.
        Object *blocker =
            critterAt(entry.blockDestination ? destination : step(kMiddle, 1, 2), kWalkerArt);
        ASSERT_TRUE(runUntilIdle());
        EXPECT_FALSE(slotRuns(slot));
        if (entry.blockDestination) {
            EXPECT_EQ(walker->tile, step(kMiddle, 1, 3)) << "stops where it meets the blocker";
        } else {
            EXPECT_EQ(walker->tile, destination);
        }
        EXPECT_EQ(walker->x, 0);
        // Both go away so that the next case finds the line of hexes empty.
        ASSERT_EQ(objectDestroy(blocker, nullptr), 0);
        ASSERT_EQ(objectDestroy(walker, nullptr), 0);
    }
}

TEST_F(AnimationRunnerTest, WalkerOpensClosedDoorOnItsWay)
{
    Object *walker = critterAt(kMiddle);
    Object *door = doorAt(step(kMiddle, 1, 2), false, false);
    int destination = step(kMiddle, 1, 4);
    int slot = walkTo(walker, destination);
    // The door stands on hex 2 of a straight line of 4. A path around it would be longer, so a
    // length of 4 shows that planning goes through the closed door.
    ASSERT_EQ(animationGetSad(0)->pathLength, 4) << "straight through the door";
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(slotRuns(slot));
    EXPECT_NE(door->flags & OBJECT_NO_BLOCK, 0u) << "asked to open it";
    EXPECT_EQ(walker->tile, destination);
}

TEST_F(AnimationRunnerTest, CombatWalkPaysPerHexAndStopsWhenSpent)
{
    gDude->fid = critterFid(kRunnerArt);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    // Two action points and one free move pay for three hexes, so a walk of six ends halfway.
    gDude->data.critter.ap = 2;
    _combat_free_move = 1;
    gCombatState = 0x03;
    int slot = walkTo(gDude, step(kMiddle, 1, 6));

    using Shown = std::pair<int, int>;
    std::vector<Shown> shown;
    int tile = gDude->tile;
    while (slotRuns(slot) && shown.size() < 8) {
        tick();
        // Points are paid per hex, so they are sampled when the tile changes and not at every
        // tick. The first hex uses the free move and still shows 2 points, then follow 1 and 0.
        if (gDude->tile != tile) {
            tile = gDude->tile;
            int actionPoints;
            int freeMove;
            interfaceGetShownActionPoints(&actionPoints, &freeMove);
            shown.emplace_back(actionPoints, freeMove);
        }
    }
    const std::vector<Shown> expected = { { 2, 0 }, { 1, 0 }, { 0, 0 } };
    EXPECT_EQ(shown, expected) << "the free move goes first";
    EXPECT_EQ(gDude->tile, step(kMiddle, 1, 3));
    EXPECT_EQ(gDude->data.critter.ap, 0);
}

TEST_F(AnimationRunnerTest, HideStepsDestroyTheirOwners)
{
    struct Case {
        const char *name;
        bool forced;
        bool reached;
    };

    const Case cases[] = {
        { "done hide", false, true },
        { "forced hide never reached", true, false },
        { "plain hide never reached", false, false },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Object *critter = critterAt(kMiddle);
        ASSERT_EQ(reg_anim_begin(0), 0);
        int slot = animationGetOpenSequence();
        // The open callback comes first and keeps the hide step from being reached before the
        // sequence is ended.
        if (!entry.reached) {
            ASSERT_EQ(animationRegisterCallback(nullptr, nullptr, holdOpen, 0), 0);
        }
        ASSERT_EQ(entry.forced ? animationRegisterHideObjectForced(critter)
                               : animationRegisterHideObject(critter),
            0);
        ASSERT_EQ(reg_anim_end(), 0);
        _anim_set_end(slot);
        bool destroyed = entry.reached || entry.forced;
        // The critter may already be destroyed at this point, so beyond this check it is used only
        // where the test expects it to be alive.
        EXPECT_EQ(inTileList(critter, kMiddle), !destroyed);
        if (!destroyed) {
            ASSERT_EQ(objectDestroy(critter, nullptr), 0);
        }
    }
}

TEST_F(AnimationRunnerTest, CallbackAnswersOtherThanZeroOrMinusOneKeepTheStepOpen)
{
    ASSERT_EQ(reg_anim_begin(0), 0);
    int slot = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterCallback(nullptr, nullptr, holdOpen, 0), 0);
    ASSERT_EQ(animationRegisterCallbackForced(nullptr, nullptr, countForced, -1), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    for (int pass = 0; pass < 5; pass++) {
        tick();
    }
    EXPECT_TRUE(slotRuns(slot));
    // The second step has delay -1 and waits for the open callback, so after five ticks it is
    // still the next step and has not been called.
    EXPECT_EQ(animationGetSequence(slot)->nextStep, 1);
    EXPECT_EQ(gForcedCalls, 0);
    _anim_set_end(slot);
    EXPECT_EQ(gForcedCalls, 1) << "never started, forced: called at the end";
}

TEST_F(AnimationRunnerTest, DelaysCountRunsOrWaitForEarlierSteps)
{
    Object *critter = critterAt(kMiddle, kWalkerArt);
    // A second critter is needed, because a new animation of the same owner would end the first
    // one.
    Object *other = critterAt(step(kMiddle, 2, 2), kWalkerArt);
    ASSERT_EQ(reg_anim_begin(0), 0);
    int slot = animationGetOpenSequence();
    // The first animation must still be running while the second counts its delay of 2, one per
    // tick. The turn's delay of -1 is no count: it waits until both earlier steps are done.
    ASSERT_EQ(animationRegisterAnimate(critter, 0, 0), 0);
    ASSERT_EQ(animationRegisterAnimate(other, 0, 2), 0);
    ASSERT_EQ(animationRegisterRotateClockwise(critter), 0);  // delay -1
    ASSERT_EQ(reg_anim_end(), 0);
    const AnimationSequence *sequence = animationGetSequence(slot);
    EXPECT_EQ(sequence->nextStep, 1);
    tick(200);
    EXPECT_EQ(sequence->nextStep, 1) << "one run of two";
    tick(200);
    EXPECT_EQ(sequence->nextStep, 2) << "the second step starts after two runs";
    EXPECT_EQ(critter->rotation, 0) << "the turn waits for both animations";
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(critter->rotation, 1);
    EXPECT_FALSE(slotRuns(slot));
}

TEST_F(AnimationRunnerTest, SpatialScriptsRunPerHexEnteredButNotForStraightMoves)
{
    int sid;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SPATIAL), 0);
    Script *script;
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    script->builtTile = builtTileCreate(kMiddle, 0);
    // The radius covers both hexes of the path around the middle, so entering either one triggers
    // the script on a walk.
    script->radius = 10;

    for (bool straight : { false, true }) {
        SCOPED_TRACE(straight ? "straight" : "walk");
        Object *walker = critterAt(kMiddle, kWalkerArt);
        int destination = step(kMiddle, 1, 2);
        ASSERT_EQ(reg_anim_begin(0), 0);
        int slot = animationGetOpenSequence();
        if (straight) {
            ASSERT_EQ(animationRegisterMoveToTileStraight(walker, destination, 0, 1, 0), 0);
        } else {
            ASSERT_EQ(animationRegisterMoveToTile(walker, destination, 0, -1, 0), 0);
        }
        ASSERT_EQ(reg_anim_end(), 0);
        int runs = 0;
        int entered = 0;
        int tile = walker->tile;
        for (int pass = 0; pass < 200 && slotRuns(slot); pass++) {
            // Cleared before every tick, so that finding the walker here afterwards means the
            // script ran during that very tick.
            script->source = nullptr;
            tick();
            entered += walker->tile != tile ? 1 : 0;
            tile = walker->tile;
            runs += script->source == walker ? 1 : 0;
        }
        EXPECT_EQ(walker->tile, destination);
        // At least 2 and not exactly 2, which leaves room for a straight move to change tiles more
        // often than the path has hexes. The walk's two script runs are checked exactly.
        EXPECT_GE(entered, 2);
        EXPECT_EQ(runs, straight ? 0 : 2);
        ASSERT_EQ(objectDestroy(walker, nullptr), 0);
    }
}

TEST_F(AnimationRunnerTest, StandShiftsByTheDrawWeaponFrames)
{
    struct Case {
        const char *name;
        int weaponCode;
        int fid;  // -1: the stand pose picks it
        int x;
        int y;
    };

    // Uses animation 1, so it cannot be mistaken for the stand art that the pose picks by itself.
    const int given = buildFid(OBJ_TYPE_CRITTER, kRunnerArt, 1, 0, 4);
    // With a weapon code the critter is shifted by the sum of the three take-out frames and the
    // stand art's own shift. Without a weapon, or when the caller passes a FID, the offset is 0.
    const Case cases[] = {
        { "unarmed", 0, -1, 0, 0 },
        { "weapon code 1", 1, -1, kTakeOutX[0] + kTakeOutX[1] + kTakeOutX[2] + kStandShiftX,
            kTakeOutY[0] + kTakeOutY[1] + kTakeOutY[2] + kStandShiftY },
        { "FID given", 1, given, 0, 0 },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        Object *critter = critterAt(kMiddle);
        critter->fid = critterFid(kRunnerArt, entry.weaponCode);
        // Starting 5 pixels off in both directions makes an expected 0 prove that the offset was
        // reset.
        ASSERT_EQ(_obj_offset(critter, 5, 5, nullptr), 0);
        _dude_stand(critter, 3, entry.fid);
        EXPECT_EQ(critter->rotation, 3);
        EXPECT_EQ(critter->frame, 0);
        EXPECT_EQ(critter->x, entry.x);
        EXPECT_EQ(critter->y, entry.y);
        int expected = entry.fid != -1
            ? entry.fid
            : buildFid(OBJ_TYPE_CRITTER, kRunnerArt, 0, entry.weaponCode, 4);
        EXPECT_EQ(critter->fid, expected);
        ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    }
}

TEST_F(AnimationRunnerTest, DestroyedOwnerLeavesEverySlotFirst)
{
    Object *doomed = critterAt(kMiddle, kWalkerArt);
    Object *other = critterAt(step(kMiddle, 2, 2), kWalkerArt);
    // A running loop, a walk still to come and a pending sequence all name it.
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    int running = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterAnimateForever(doomed, 0, 0), 0);
    // Delay -1 behind an endless loop: this walk cannot start while the loop runs, so at
    // destruction it is a step still to come.
    ASSERT_EQ(animationRegisterMoveToTile(doomed, step(kMiddle, 1, 3), 0, -1, -1), 0);
    ASSERT_EQ(animationRegisterAnimate(other, 0, -1), 0);
    ASSERT_EQ(animationRegisterCallbackForced(nullptr, nullptr, countForced, -1), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    tick(200);
    ASSERT_EQ(animationGetSadCount(), 1);

    ASSERT_EQ(objectDestroy(doomed, nullptr), 0);
    // Destroying the owner completes both of its steps at once, without a tick. That lets the
    // other critter's waiting animation and then the forced callback run normally.
    EXPECT_EQ(animationGetSequence(running)->doneSteps, 2) << "its loop and walk are over";
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(slotRuns(running));
    EXPECT_EQ(gForcedCalls, 1);
    EXPECT_EQ(other->frame, 0) << "stood again at the end";
}

}  // namespace
