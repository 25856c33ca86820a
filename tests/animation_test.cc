/*
 * Checks how sequences of animation steps are opened, filled, refused, rolled back and freed,
 * mostly by reading the slots and their steps directly. A sequence opens with reg_anim_begin,
 * takes steps from the registrars and starts in reg_anim_end. A registrar that fails takes the
 * whole open sequence back, after which further calls return -1; a failed ping is the exception
 * and leaves it open. Many tests name slots by number and rely on the lowest free slot being
 * handed out first. Sequences are kept running by callbacks that leave their step open or by timed
 * animations, so few ticks are needed.
 */
#include "animation.h"

#include <functional>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_world_fixture.h"
#include "cache.h"
#include "combat.h"
#include "critter.h"
#include "debug_capture.h"
#include "game.h"
#include "message.h"
#include "party_member.h"
#include "perk.h"

namespace {

// Completes its step at once; a sequence made only of such callbacks is over when reg_anim_end
// returns.
int callbackDone(void *, void *)
{
    return 0;
}

// Leaves its step open, so the sequence keeps running.
int callbackOpen(void *, void *)
{
    return 1;
}

// The same for the form with three arguments, which has its own registrar and its own step kind.
int callback3Done(void *, void *, void *)
{
    return 0;
}

// Adds ready-made running sequences and slot checks to the action world. Its own state is one
// critter; the slots, the art cache and the player are globals shared with the code under test.
class AnimationTest : public ActionWorldFixture {
protected:
    void SetUp() override
    {
        ActionWorldFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so this one has to
        // notice it and stop before using a half-built world.
        if (HasFatalFailure()) {
            return;
        }
        mDir.write("text/english/game/misc.msg",
            "{8000}{}{You are overloaded.}\n{8001}{}{%s is overloaded.}\n");
        // The global list is emptied and set up again, so that it holds just the two messages
        // written above.
        messageListFree(&gMiscMessageList);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
        mOwner = critterAt(kMiddle);
    }

    // Sneaking and perk ranks are global. Undoing them here also covers a test that a failed
    // ASSERT ended before its own clean-up, and it happens before the base takes the world down.
    void TearDown() override
    {
        dudeDisableState(DUDE_STATE_SNEAKING);
        perksReset();
        ActionWorldFixture::TearDown();
    }

public:
    using ActionWorldFixture::critterAt;
    using RulesFixture::give;

    // Puts the shared player on the map with art that can run and returns it. It is public, like
    // the two names above, because the run cases call it through an AnimationTest pointer, and C++
    // does not let a derived test class reach protected members that way.
    Object *placeDude()
    {
        gDude->fid = critterFid(kRunnerArt);
        EXPECT_EQ(objectSetLocation(gDude, step(kMiddle, 4, 5), 0, nullptr), 0);
        return gDude;
    }

protected:
    // A running sequence of one callback step, which names no owner; the slot it took.
    static int beginCallbackSequence(int options = 0)
    {
        // A refused begin leaves nothing open to register in, so the caller gets -1 in place of a
        // slot.
        if (reg_anim_begin(options) == -1) {
            return -1;
        }
        int slot = animationGetOpenSequence();
        EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, callbackOpen, 0), 0);
        EXPECT_EQ(reg_anim_end(), 0);
        return slot;
    }

    // A running sequence that animates the owner (two steps, so it counts as busy).
    static int beginOwnerSequence(Object *owner, int options = 0)
    {
        // The turn is over within reg_anim_end and the animation goes on, so the owner stays busy
        // without any tick.
        EXPECT_EQ(reg_anim_begin(options), 0);
        int slot = animationGetOpenSequence();
        EXPECT_EQ(animationRegisterRotateClockwise(owner), 0);
        EXPECT_EQ(animationRegisterAnimate(owner, 0, 0), 0);
        EXPECT_EQ(reg_anim_end(), 0);
        return slot;
    }

    // A slot counts as free when nextStep holds the free marker and neither of the two flags is
    // set. Other flags are let through, so tests that want an empty slot compare flags with 0 as
    // well.
    static bool slotIsFree(int slot)
    {
        const AnimationSequence *sequence = animationGetSequence(slot);
        return sequence->nextStep == ANIMATION_SEQUENCE_FREE
            && (sequence->flags & (ANIMATION_SEQUENCE_REGISTERING | 0x20)) == 0;
    }

    // Adds up the reference counts of the cached art. Zero means that every lock was given back,
    // even though the entries themselves may stay in the cache.
    static int artLocks()
    {
        int locks = 0;
        for (int index = 0; index < gArtCache.entryCount; index++) {
            locks += gArtCache.entries[index]->referenceCount;
        }
        return locks;
    }

    // Refers to the step inside the live slot and is no copy: what it shows changes when the slot
    // is rolled back or used again.
    static const AnimationDescription &stepOf(int slot, int index)
    {
        return animationGetSequence(slot)->steps[index];
    }

    // The critter on the middle hex that the tests animate, created anew by SetUp for each test.
    Object *mOwner = nullptr;
};

TEST_F(AnimationTest, ResetLeavesWhatInitLeaves)
{
    // Full copies, since pointers to the slots would show the changed contents later on.
    std::vector<AnimationSequence> fresh;
    for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
        fresh.push_back(*animationGetSequence(slot));
    }

    // Three kinds of leftovers: a running sequence that may be replaced, a reserved one held by a
    // callback, and one still open whose ping has also marked a further slot.
    beginOwnerSequence(mOwner, ANIMATION_REQUEST_PREEMPTIBLE);
    beginCallbackSequence(ANIMATION_REQUEST_RESERVED);
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_NO_STAND), 0);
    ASSERT_EQ(animationRegisterPing(0, 0), 0);
    animationReset();

    EXPECT_EQ(animationGetOpenSequence(), -1);
    for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
        SCOPED_TRACE(slot);
        // Compares whole slots with their steps, so any field that reset forgets shows up, even
        // one that no other test reads.
        EXPECT_EQ(memcmp(animationGetSequence(slot), &fresh[slot], sizeof(AnimationSequence)), 0);
    }
    EXPECT_EQ(reg_anim_begin(0), 0);
    EXPECT_EQ(animationGetOpenSequence(), 0);
}

TEST_F(AnimationTest, TwentyUnreservedSequencesAtMost)
{
    for (int slot = 0; slot < 20; slot++) {
        // The open callbacks keep every sequence running, so each begin has to take the next slot.
        ASSERT_EQ(beginCallbackSequence(), slot);
    }
    // Refused by the limit and not for want of slots: the reserved sequences below still find
    // slots from 20 upward.
    EXPECT_EQ(reg_anim_begin(0), -1);
    EXPECT_EQ(animationGetOpenSequence(), -1);

    // Reserved sequences pass the limit and are not counted against it.
    for (int slot = 20; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
        ASSERT_EQ(beginCallbackSequence(ANIMATION_REQUEST_RESERVED), slot);
    }
    DebugCapture capture;
    // Now every slot is taken, so even a reserved request fails, and it says so in the debug
    // output.
    EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), -1);
    EXPECT_TRUE(capture.contains("Unable to begin reserved animation!\n"));

    ASSERT_EQ(reg_anim_clear(nullptr), -1);
    // Ending slot 3 lowers the unreserved count from 20 to 19. The next begin passes the limit
    // again and gets the lowest free slot, which is 3.
    _anim_set_end(3);
    EXPECT_EQ(beginCallbackSequence(), 3) << "19 unreserved: one more may begin";
}

TEST_F(AnimationTest, BeginRefusedWhileRegistering)
{
    ASSERT_EQ(reg_anim_begin(0), 0);
    // Being reserved does not help here: one sequence can be open at a time, and the refusal
    // leaves that one as it was.
    EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), -1);
    EXPECT_EQ(animationGetOpenSequence(), 0);
}

TEST_F(AnimationTest, BeginOptionsBecomeFlags)
{
    struct Case {
        int options;
        unsigned int flags;
    };

    // Options and flags are separate sets of bits. In the last case four option bits are given and
    // none leaves a flag, so the options are not simply copied into the slot.
    const Case cases[] = {
        { 0, ANIMATION_SEQUENCE_REGISTERING },
        { ANIMATION_REQUEST_RESERVED,
            ANIMATION_SEQUENCE_REGISTERING | ANIMATION_SEQUENCE_RESERVED },
        { ANIMATION_REQUEST_NO_STAND,
            ANIMATION_SEQUENCE_REGISTERING | ANIMATION_SEQUENCE_NO_STAND },
        { ANIMATION_REQUEST_PREEMPTIBLE,
            ANIMATION_SEQUENCE_REGISTERING | ANIMATION_SEQUENCE_PREEMPTIBLE },
        { 0x01 | 0x08 | 0x10 | 0x400, ANIMATION_SEQUENCE_REGISTERING },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.options);
        ASSERT_EQ(reg_anim_begin(entry.options), 0);
        int slot = animationGetOpenSequence();
        EXPECT_EQ(animationGetSequence(slot)->flags, entry.flags);
        // Priority is added to the flags already there. An argument of 0 is answered with -1, and
        // so is any call when no sequence is open.
        EXPECT_EQ(_register_priority(1), 0);
        EXPECT_EQ(animationGetSequence(slot)->flags, entry.flags | ANIMATION_SEQUENCE_PRIORITY);
        EXPECT_EQ(_register_priority(0), -1);
        animationStop();
    }
    EXPECT_EQ(_register_priority(1), -1) << "no sequence open";
}

TEST_F(AnimationTest, FiftySixthStepRollsBack)
{
    // Preemptible so that the slot carries a flag, which the roll-back then has to clear.
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_PREEMPTIBLE), 0);
    for (int step = 0; step < ANIMATION_DESCRIPTION_LIST_CAPACITY; step++) {
        ASSERT_EQ(animationRegisterRotateClockwise(mOwner), 0);
    }
    EXPECT_EQ(animationIsBusy(mOwner), 0) << "a full open sequence answers not busy";
    // The callback itself is valid; it fails because the slot is full. The failure discards all
    // the steps registered before it, so the later registrar and reg_anim_end find nothing open,
    // and reg_anim_clear finds no step of the owner.
    EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, callbackDone, 0), -1);
    EXPECT_EQ(animationGetOpenSequence(), -1);
    EXPECT_EQ(animationRegisterRotateClockwise(mOwner), -1);
    EXPECT_EQ(reg_anim_end(), -1);
    EXPECT_TRUE(slotIsFree(0));
    EXPECT_EQ(animationGetSequence(0)->flags, 0u);
    EXPECT_EQ(reg_anim_clear(mOwner), -1);
}

TEST_F(AnimationTest, EndStartsTheSequence)
{
    ASSERT_EQ(reg_anim_begin(0), 0);
    ASSERT_EQ(animationRegisterRotateClockwise(mOwner), 0);
    ASSERT_EQ(animationRegisterAnimate(mOwner, 1, 5), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    const AnimationSequence *sequence = animationGetSequence(0);
    EXPECT_EQ(sequence->length, 2);
    // nextStep is the index of the step to start next and doneSteps counts the finished ones, so 2
    // and 1 mean that one of two is running. The delay of 5 is not waited out, since no earlier
    // step is left open.
    EXPECT_EQ(sequence->nextStep, 2) << "the turn is over at once; the animation runs";
    EXPECT_EQ(sequence->doneSteps, 1);
    EXPECT_EQ(animationGetSadCount(), 1);
    EXPECT_EQ(sequence->flags, 0u);
    // A turn is registered with delay -1, which means waiting for earlier steps. The first step
    // has none, so its delay is set to 0.
    EXPECT_EQ(sequence->steps[0].delay, 0) << "the first step starts at once";
    EXPECT_EQ(sequence->steps[1].delay, 5);
    EXPECT_EQ(animationGetOpenSequence(), -1);

    // An empty sequence ends within reg_anim_end; one begun in combat is counted for it.
    gCombatState |= 0x01;
    ASSERT_EQ(reg_anim_begin(0), 0);
    // The player already stands on this tile, so the registrar returns 0 without adding a step.
    // The sequence is then empty, and its slot 1 is free again for the next begin.
    ASSERT_EQ(animationRegisterMoveToTile(gDude, gDude->tile, gDude->elevation, -1, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_TRUE(slotIsFree(1));
    ASSERT_EQ(reg_anim_begin(0), 0);
    // Held open so that the flags can still be read. Registration is over by then, which leaves
    // the combat flag alone.
    ASSERT_EQ(animationRegisterCallback(gDude, gDude, callbackOpen, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_EQ(animationGetSequence(1)->flags, ANIMATION_SEQUENCE_COMBAT);
}

TEST_F(AnimationTest, RegistrationCheckAgainstRunningSequences)
{
    for (int options : { 0, ANIMATION_REQUEST_PREEMPTIBLE }) {
        SCOPED_TRACE(options);
        bool preemptible = options != 0;
        // The outcome depends on the running sequence and not on the new one, which is begun
        // without options both times.
        int running = beginOwnerSequence(mOwner, options);
        // Steps that only name the owner in callbacks never conflict.
        ASSERT_EQ(reg_anim_begin(0), 0);
        int open = animationGetOpenSequence();
        ASSERT_EQ(animationRegisterCallback(mOwner, mOwner, callbackDone, 0), 0);
        ASSERT_EQ(animationRegisterCallback3(mOwner, mOwner, mOwner, callback3Done, 0), 0);
        EXPECT_EQ(animationGetOpenSequence(), open);
        // The first step that moves the owner meets the running sequence. If that one is
        // preemptible it is ended and registration goes on; if not, the registrar fails, the new
        // sequence is rolled back and the running one stays.
        EXPECT_EQ(animationRegisterRotateClockwise(mOwner), preemptible ? 0 : -1);
        EXPECT_EQ(slotIsFree(running), preemptible);
        EXPECT_EQ(animationGetOpenSequence(), preemptible ? open : -1);
        EXPECT_EQ(reg_anim_end(), preemptible ? 0 : -1);
        animationStop();
    }

    // Only the owner's sequence ends; another critter's runs on.
    int owners = beginOwnerSequence(mOwner, ANIMATION_REQUEST_PREEMPTIBLE);
    Object *other = critterAt(step(kMiddle, 1, 3));
    int others = beginOwnerSequence(other);
    ASSERT_EQ(reg_anim_begin(0), 0);
    // The conflict check goes by owner: the sequence of mOwner gives way, while the one of the
    // other critter is not touched.
    ASSERT_EQ(animationRegisterAnimate(mOwner, 0, 0), 0);
    EXPECT_TRUE(slotIsFree(owners));
    EXPECT_FALSE(slotIsFree(others));
    ASSERT_EQ(reg_anim_end(), 0);
}

TEST_F(AnimationTest, NullCallbacksAndOwnersRollBack)
{
    struct Case {
        const char *name;
        // Takes the owner so that all cases share one signature; the ones that need no valid
        // object ignore it.
        std::function<int(Object *)> registrar;
    };

    // Each case leaves out one thing its registrar needs: the callback function, the owner or, for
    // a move to an object, the target.
    const std::vector<Case> cases = {
        { "callback",
            [](Object *) { return animationRegisterCallback(nullptr, nullptr, nullptr, 0); } },
        { "forced callback",
            [](Object *) {
                return animationRegisterCallbackForced(nullptr, nullptr, nullptr, 0);
            } },
        { "callback3",
            [](Object *) {
                return animationRegisterCallback3(nullptr, nullptr, nullptr, nullptr, 0);
            } },
        { "move to tile",
            [](Object *) { return animationRegisterMoveToTile(nullptr, 1, 0, -1, 0); } },
        { "run to object",
            [](Object *owner) { return animationRegisterRunToObject(nullptr, owner, -1, 0); } },
        { "move to nothing",
            [](Object *owner) { return animationRegisterMoveToObject(owner, nullptr, -1, 0); } },
        { "animate", [](Object *) { return animationRegisterAnimate(nullptr, 0, 0); } },
        { "hide", [](Object *) { return animationRegisterHideObjectForced(nullptr); } },
        { "set flag", [](Object *) { return animationRegisterSetFlag(nullptr, 0x20, 0); } },
        { "sound", [](Object *) { return animationRegisterPlaySoundEffect(nullptr, "x", 0); } },
        { "weapon", [](Object *) { return animationRegisterTakeOutWeapon(nullptr, 1, 0); } },
        { "outline", [](Object *) { return animationRegisterToggleOutline(nullptr, true, 0); } },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // With a flag set and a valid turn registered first, the checks below show that the
        // failure undoes real contents and not an empty slot.
        ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_PREEMPTIBLE), 0);
        ASSERT_EQ(animationRegisterRotateClockwise(mOwner), 0);
        EXPECT_EQ(entry.registrar(mOwner), -1);
        EXPECT_EQ(animationGetOpenSequence(), -1);
        EXPECT_EQ(reg_anim_end(), -1);
        EXPECT_TRUE(slotIsFree(0));
        EXPECT_EQ(animationGetSequence(0)->flags, 0u);
    }

    // Callbacks may name no object at all.
    ASSERT_EQ(reg_anim_begin(0), 0);
    // The function is what a callback step cannot do without; its object arguments may be null.
    EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, callbackDone, 0), 0);
    EXPECT_EQ(animationRegisterCallbackForced(nullptr, nullptr, callbackDone, 0), 0);
    EXPECT_EQ(animationRegisterCallback3(nullptr, nullptr, nullptr, callback3Done, 0), 0);
    EXPECT_EQ(reg_anim_end(), 0);
}

// Nothing is opened first, so each call has to notice that by itself and must not write into some
// slot.
TEST_F(AnimationTest, RegistrarsWithoutOpenSequenceFail)
{
    EXPECT_EQ(animationRegisterRotateClockwise(mOwner), -1);
    EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, callbackDone, 0), -1);
    EXPECT_EQ(animationRegisterPing(0, 0), -1);
    EXPECT_EQ(reg_anim_end(), -1);
}

TEST_F(AnimationTest, ClearEndsTheFirstSequenceThatMovesTheObject)
{
    Object *bystander = critterAt(step(kMiddle, 4, 2));
    ASSERT_EQ(reg_anim_begin(0), 0);
    ASSERT_EQ(animationRegisterCallback(bystander, bystander, callbackDone, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_EQ(reg_anim_clear(bystander), -1) << "named only in callbacks";
    EXPECT_EQ(reg_anim_clear(nullptr), -1);

    int plain = beginOwnerSequence(mOwner);
    // The return value tells three outcomes apart: 0 for a sequence that was ended, -1 when none
    // moves the object, and -2 when the one found has priority and is left running.
    EXPECT_EQ(reg_anim_clear(mOwner), 0);
    EXPECT_TRUE(slotIsFree(plain));
    EXPECT_EQ(reg_anim_clear(mOwner), -1);

    ASSERT_EQ(reg_anim_begin(0), 0);
    int priority = animationGetOpenSequence();
    // Priority belongs to the open sequence, so it has to be set between begin and end.
    ASSERT_EQ(_register_priority(1), 0);
    ASSERT_EQ(animationRegisterAnimate(mOwner, 1, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    EXPECT_EQ(reg_anim_clear(mOwner), -2);
    EXPECT_FALSE(slotIsFree(priority));
    EXPECT_EQ(animationIsBusy(mOwner), -1);
}

TEST_F(AnimationTest, BusyOwners)
{
    struct Case {
        const char *name;
        std::function<void(Object *)> steps;
        int busy;
    };

    // Busy is answered with -1 and idle with 0. Lone steps that are over at once leave the owner
    // idle, an animation that takes time keeps it busy, and so does a finished turn whose sequence
    // a callback still holds.
    const std::vector<Case> cases = {
        { "lone turn", [](Object *o) { animationRegisterRotateClockwise(o); }, 0 },
        { "lone hide", [](Object *o) { animationRegisterHideObject(o); }, 0 },
        { "lone flag", [](Object *o) { animationRegisterSetFlag(o, 0x20, 0); }, 0 },
        { "lone animation", [](Object *o) { animationRegisterAnimate(o, 1, 0); }, -1 },
        { "a turn held by an open callback",
            [](Object *o) {
                animationRegisterRotateClockwise(o);
                animationRegisterCallback(o, o, callbackOpen, 0);
            },
            -1 },
        { "callbacks",
            [](Object *o) {
                animationRegisterCallback(o, o, callbackDone, 0);
                animationRegisterCallback(o, o, callbackDone, 0);
            },
            0 },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A hide step destroys its owner when the sequence ends.
        Object *owner = critterAt(step(kMiddle, 1, 2));
        ASSERT_EQ(reg_anim_begin(0), 0);
        // Runs while the sequence is open, so the case's registrars all add to it. The owner is
        // not yet busy, because only reg_anim_end makes these steps count.
        entry.steps(owner);
        EXPECT_EQ(animationIsBusy(owner), 0) << "the open sequence does not count";
        ASSERT_EQ(reg_anim_end(), 0);
        EXPECT_EQ(animationIsBusy(owner), entry.busy);
        EXPECT_EQ(animationIsBusy(gDude), 0);
        animationStop();
        EXPECT_EQ(animationIsBusy(owner), 0);
    }
    EXPECT_EQ(animationIsBusy(nullptr), 0);
}

TEST_F(AnimationTest, ArtChecksLeaveNothingLocked)
{
    ASSERT_EQ(artLocks(), 0);
    ASSERT_EQ(reg_anim_begin(0), 0);
    // The walk, the animation and the FID change each have to look at art to know that it exists,
    // and each must release it again.
    EXPECT_EQ(animationRegisterMoveToTile(mOwner, step(kMiddle, 1, 4), 0, -1, 0), 0);
    EXPECT_EQ(animationRegisterAnimate(mOwner, 0, 0), 0);
    EXPECT_EQ(animationRegisterSetFid(mOwner, critterFid(kWalkerArt), 0), 0);
    // Without this check zero locks would also be found if no art had been loaded at all.
    EXPECT_GT(gArtCache.entryCount, 0) << "the checks did load the art";
    EXPECT_EQ(artLocks(), 0);
    EXPECT_EQ(reg_anim_end(), 0);
    for (int slot = 0; slot < 1; slot++) {
        for (int index = 0; index < 3; index++) {
            // The steps hold no cache entry either, so nothing would have to be released through
            // them later.
            EXPECT_EQ(stepOf(slot, index).artCacheEntry, nullptr);
        }
    }

    struct Case {
        const char *name;
        std::function<int(Object *)> registrar;
    };

    // Every case asks for art that the walker lacks: animation 2, weapon code 2, or animation 19,
    // which is the run.
    const std::vector<Case> missing = {
        { "animate", [](Object *o) { return animationRegisterAnimate(o, 2, 0); } },
        { "reversed", [](Object *o) { return animationRegisterAnimateReversed(o, 2, 0); } },
        { "and hide", [](Object *o) { return animationRegisterAnimateAndHide(o, 2, 0); } },
        { "forever", [](Object *o) { return animationRegisterAnimateForever(o, 2, 0); } },
        { "straight",
            [](Object *o) { return animationRegisterMoveToTileStraight(o, 1, 0, 2, 0); } },
        { "straight and wait",
            [](Object *o) {
                return animationRegisterMoveToTileStraightAndWaitForComplete(o, 1, 0, 2, 0);
            } },
        { "fid",
            [](Object *o) {
                return animationRegisterSetFid(
                    o, buildFid(OBJ_TYPE_CRITTER, kWalkerArt, 19, 0, 0), 0);
            } },
        { "weapon", [](Object *o) { return animationRegisterTakeOutWeapon(o, 2, 0); } },
    };
    Object *walker = critterAt(step(kMiddle, 4, 3), kWalkerArt);
    for (const Case &entry : missing) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(reg_anim_begin(0), 0);
        // A good step comes first, so the failure has to roll back a sequence whose own art check
        // has already succeeded.
        ASSERT_EQ(animationRegisterAnimate(walker, 1, 0), 0);
        EXPECT_EQ(entry.registrar(walker), -1);
        EXPECT_EQ(animationGetOpenSequence(), -1);
        EXPECT_EQ(artLocks(), 0);
    }
}

TEST_F(AnimationTest, PingReservesTheNextSlot)
{
    ASSERT_EQ(reg_anim_begin(0), 0);
    ASSERT_EQ(animationRegisterAnimate(mOwner, 0, 0), 0);
    // Slot 0 is the one being filled, so the ping marks slot 1 for the sequence to come and keeps
    // that number in its step.
    ASSERT_EQ(animationRegisterPing(0, -1), 0);
    EXPECT_EQ(stepOf(0, 1).kind, ANIM_KIND_PING);
    EXPECT_EQ(stepOf(0, 1).pingSequence, 1);
    EXPECT_EQ(stepOf(0, 1).owner, nullptr);
    EXPECT_EQ(animationGetSequence(1)->flags, ANIMATION_SEQUENCE_WAITS_FOR_PING);
    ASSERT_EQ(reg_anim_end(), 0);

    // A sequence that passes over pinged slots rolls back: the reservation stays.
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_SKIP_PINGED | ANIMATION_REQUEST_PREEMPTIBLE), 0);
    // Slot 1 is free but marked for a ping. Skipping pinged slots passes over it and takes slot 2.
    EXPECT_EQ(animationGetOpenSequence(), 2);
    // The null callback is there to force a roll-back, which must clear slot 2 and leave the mark
    // on slot 1 alone, as another sequence set it.
    ASSERT_EQ(animationRegisterCallback(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(animationGetSequence(1)->flags, ANIMATION_SEQUENCE_WAITS_FOR_PING);
    EXPECT_EQ(animationGetSequence(2)->flags, 0u) << "no option kept for the slot's next user";

    // The next sequence takes the reserved slot and waits there for the ping.
    Object *other = critterAt(step(kMiddle, 1, 2));
    ASSERT_EQ(reg_anim_begin(0), 0);
    // Without the skip option the marked slot is the lowest one available and is taken.
    EXPECT_EQ(animationGetOpenSequence(), 1);
    ASSERT_EQ(animationRegisterAnimate(other, 1, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);
    const AnimationSequence *waiting = animationGetSequence(1);
    EXPECT_EQ(waiting->flags, ANIMATION_SEQUENCE_WAITS_FOR_PING);
    EXPECT_EQ(waiting->nextStep, 0);
    // A started sequence has doneSteps of 0 or more, so -1 sets a waiting one apart. Its owner is
    // busy all the same, though none of its steps has run.
    EXPECT_EQ(waiting->doneSteps, -1) << "not started";
    EXPECT_EQ(animationIsBusy(other), -1);

    // A sequence whose own ping was taken back frees the slot it reserved.
    ASSERT_EQ(reg_anim_begin(0), 0);
    // This sequence sits in slot 2 and its ping marks slot 3.
    ASSERT_EQ(animationRegisterPing(0, 0), 0);
    EXPECT_EQ(animationGetSequence(3)->flags, ANIMATION_SEQUENCE_WAITS_FOR_PING);
    // Fails because slot 0 is still animating the owner and may not be preempted. The roll-back
    // clears slot 2 and also slot 3, which no ping would ever wake now.
    ASSERT_EQ(animationRegisterAnimate(mOwner, 0, 0), -1);
    EXPECT_EQ(animationGetSequence(3)->flags, 0u);
    EXPECT_EQ(animationGetSequence(2)->flags, 0u);
}

TEST_F(AnimationTest, PingWithoutFreeSlot)
{
    for (int slot = 0; slot < 20; slot++) {
        ASSERT_EQ(beginCallbackSequence(), slot);
    }
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    // The ping asks for an unreserved slot while twenty of them are in use. It fails like a begin
    // would, but the open sequence in slot 20 keeps its steps and can go on.
    EXPECT_EQ(animationRegisterPing(0, 0), -1);
    EXPECT_EQ(animationGetOpenSequence(), 20) << "no roll-back";
    // Held by an open callback, so the ping never runs and the slot stays reserved.
    EXPECT_EQ(animationRegisterCallback(nullptr, nullptr, callbackOpen, 0), 0);
    // As a reserved request the same ping succeeds and marks slot 21. Its delay of -1 puts it
    // behind the open callback.
    EXPECT_EQ(animationRegisterPing(ANIMATION_REQUEST_RESERVED, -1), 0);
    EXPECT_EQ(reg_anim_end(), 0);
    for (int slot = 22; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
        // Skipping pinged slots leaves 21 alone while the rest of the list is filled.
        ASSERT_EQ(beginCallbackSequence(ANIMATION_REQUEST_RESERVED | ANIMATION_REQUEST_SKIP_PINGED),
            slot);
    }
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    // The last usable slot is the marked one. Once this sequence has taken it, its own ping has no
    // slot left to mark.
    EXPECT_EQ(animationGetOpenSequence(), 21);
    DebugCapture capture;
    EXPECT_EQ(animationRegisterPing(ANIMATION_REQUEST_RESERVED, 0), -1);
    EXPECT_TRUE(capture.contains("Unable to begin reserved animation!\n"));
    EXPECT_EQ(animationGetOpenSequence(), 21);
}

TEST_F(AnimationTest, StopEndsEverySequence)
{
    int first = beginOwnerSequence(mOwner);
    int second = beginCallbackSequence(ANIMATION_REQUEST_RESERVED);
    // Left open on purpose, so that stopping meets an unfinished registration next to a running
    // animation and a held reserved sequence.
    ASSERT_EQ(reg_anim_begin(0), 0);
    int open = animationGetOpenSequence();
    ASSERT_EQ(animationRegisterRotateClockwise(gDude), 0);
    animationStop();
    EXPECT_EQ(animationGetOpenSequence(), -1);
    for (int slot : { first, second, open }) {
        EXPECT_TRUE(slotIsFree(slot));
        EXPECT_EQ(animationGetSequence(slot)->flags, 0u);
    }
    // The open sequence was discarded with the others, so there is nothing to end and the next
    // begin starts at slot 0.
    EXPECT_EQ(reg_anim_end(), -1);
    EXPECT_EQ(reg_anim_begin(0), 0);
    EXPECT_EQ(animationGetOpenSequence(), 0);
}

TEST_F(AnimationTest, StepsAsRegistered)
{
    Object *target = critterAt(step(kMiddle, 2, 3));
    int near = step(kMiddle, 4, 2);
    ASSERT_EQ(reg_anim_begin(0), 0);
    // Adds two steps: the move itself and a turn towards the target's tile.
    ASSERT_EQ(animationRegisterMoveToObject(mOwner, target, 7, 3), 0);
    ASSERT_EQ(animationRegisterMoveToTile(mOwner, near, 0, -1, 2), 0);
    ASSERT_EQ(animationRegisterMoveToTileStraightAndWaitForComplete(mOwner, near, 1, 0, 4), 0);
    // Adds two steps as well: first the sound, which carries the delay of 6, then the drawing of
    // the weapon with delay 0, so both begin together.
    ASSERT_EQ(animationRegisterTakeOutWeapon(mOwner, 1, 6), 0);
    ASSERT_EQ(animationRegisterSetLightIntensity(mOwner, 4, 0x8000, 1), 0);
    ASSERT_EQ(animationRegisterToggleOutline(mOwner, true, 0), 0);
    ASSERT_EQ(animationRegisterHideObjectForced(mOwner), 0);
    ASSERT_EQ(animationRegisterPlaySoundEffect(mOwner, nullptr, 8), 0);
    ASSERT_EQ(animationRegisterCallback3(target, mOwner, &near, callback3Done, 9), 0);
    // Already there: nothing registered.
    ASSERT_EQ(animationRegisterMoveToTile(mOwner, kMiddle, 0, 3, 0), 0);
    // Same tile and elevation, so this is accepted with 0 and adds nothing; the step count below
    // depends on that.
    ASSERT_EQ(animationRegisterMoveToTileStraight(mOwner, kMiddle, 0, 0, 0), 0);
    ASSERT_EQ(animationRegisterMoveToObject(mOwner, critterAt(kMiddle), 3, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);

    struct Expected {
        int kind;
        int tile;
        int elevation;
        int animation;
        int delay;
        int extra;
        int extraValue;
    };

    // Some columns carry other values for some kinds. Under tile stand the weapon code 1, the
    // light's 4 and the outline switch as 1, and the last column, read from actionPoints, holds
    // the light's 0x8000.
    const Expected expected[] = {
        { ANIM_KIND_MOVE_TO_OBJECT, 0, 0, 1, 0, 0, 7 },  // the first step's delay becomes 0
        { ANIM_KIND_ROTATE_TO_TILE, target->tile, 0, 0, -1, 0, 0 },
        { ANIM_KIND_MOVE_TO_TILE, near, 0, 1, 2, 0, -1 },
        { ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT, near, 1, 0, 4, 0, 0 },
        { ANIM_KIND_NOOP, 0, 0, 0, 6, 0, 0 },  // no sound loads without game sound
        { ANIM_KIND_TAKE_OUT_WEAPON, 1, 0, 38, 0, 0, 0 },
        { ANIM_KIND_SET_LIGHT_INTENSITY, 4, 0, 0, 1, 0, 0x8000 },
        { ANIM_KIND_TOGGLE_OUTLINE, 1, 0, 0, 0, 0, 0 },
        { ANIM_KIND_HIDE, 0, 0, 0, -1, ANIMATION_DESCRIPTION_FORCED, 0 },
        { ANIM_KIND_NOOP, 0, 0, 0, 8, 0, 0 },
        { ANIM_KIND_CALLBACK3, 0, 0, 0, 9, 0, 0 },
    };
    const AnimationSequence *sequence = animationGetSequence(0);
    // Nine registrations make eleven steps, because moving to an object and taking out a weapon
    // add two each.
    ASSERT_EQ(sequence->length, (int)(sizeof(expected) / sizeof(expected[0])));
    for (int index = 0; index < sequence->length; index++) {
        SCOPED_TRACE(index);
        const AnimationDescription &step = sequence->steps[index];
        EXPECT_EQ(step.kind, expected[index].kind);
        EXPECT_EQ(step.tile, expected[index].tile);
        EXPECT_EQ(step.elevation, expected[index].elevation);
        EXPECT_EQ(step.animation, expected[index].animation);
        EXPECT_EQ(step.delay, expected[index].delay);
        EXPECT_EQ(step.extra, expected[index].extra);
        EXPECT_EQ(step.actionPoints, expected[index].extraValue);
    }
    EXPECT_EQ(sequence->steps[0].target, target);
    // The three arguments are stored in their order as param1, owner and param3. The last is the
    // address of a local variable, which is compared here and never read through.
    EXPECT_EQ(sequence->steps[10].param1, target);
    EXPECT_EQ(sequence->steps[10].owner, mOwner);
    EXPECT_EQ(sequence->steps[10].param3, &near);
    EXPECT_EQ(sequence->steps[10].callback3, callback3Done);
}

TEST_F(AnimationTest, ZeroActionPointsRollBack)
{
    Object *target = critterAt(step(kMiddle, 2, 3));
    // The last case runs to the owner's own tile. With points given such a move is accepted as
    // already done, so a failure here shows that zero points are refused before the tiles are
    // compared.
    const std::vector<std::function<int()>> registrars = {
        [&] { return animationRegisterMoveToObject(mOwner, target, 0, 0); },
        [&] { return animationRegisterRunToObject(mOwner, target, 0, 0); },
        [&] { return animationRegisterMoveToTile(mOwner, 1, 0, 0, 0); },
        [&] { return animationRegisterRunToTile(mOwner, kMiddle, 0, 0, 0); },
    };
    for (size_t index = 0; index < registrars.size(); index++) {
        SCOPED_TRACE(index);
        ASSERT_EQ(reg_anim_begin(0), 0);
        EXPECT_EQ(registrars[index](), -1);
        EXPECT_EQ(animationGetOpenSequence(), -1);
    }
}

TEST_F(AnimationTest, RunChoice)
{
    // An item heavy enough to overload whoever is given it, the player or a critter.
    int heavy = addItemProto(0, 100000);

    struct Case {
        const char *name;
        // Called inside the loop, so that sneaking, perks and load are set just before the
        // registration that looks at them. Animation 19 means the run was allowed, and 1 that it
        // became a walk.
        std::function<Object *(AnimationTest *)> owner;
        int animation;
        const char *message;  // on the display monitor, or null
    };

    const std::vector<Case> cases = {
        { "runner", [](AnimationTest *t) { return t->critterAt(step(kMiddle, 4, 3)); }, 19,
            nullptr },
        { "left leg crippled",
            [](AnimationTest *t) {
                Object *o = t->critterAt(step(kMiddle, 4, 3));
                o->data.critter.results |= CRITTER_RESULT_CRIPPLED_LEFT_LEG;
                return o;
            },
            1, nullptr },
        { "right leg crippled",
            [](AnimationTest *t) {
                Object *o = t->critterAt(step(kMiddle, 4, 3));
                o->data.critter.results |= CRITTER_RESULT_CRIPPLED_RIGHT_LEG;
                return o;
            },
            1, nullptr },
        { "no run art",
            [](AnimationTest *t) { return t->critterAt(step(kMiddle, 4, 3), kWalkerArt); }, 1,
            nullptr },
        { "player", [](AnimationTest *t) { return t->placeDude(); }, 19, nullptr },
        { "player sneaking",
            [](AnimationTest *t) {
                dudeEnableState(DUDE_STATE_SNEAKING);
                return t->placeDude();
            },
            1, nullptr },
        { "player sneaking with the perk",
            [](AnimationTest *t) {
                dudeEnableState(DUDE_STATE_SNEAKING);
                perkSetSeamRank(15, 1);
                return t->placeDude();
            },
            19, nullptr },
        { "player overloaded",
            [heavy](AnimationTest *t) {
                Object *dude = t->placeDude();
                t->give(dude, heavy);
                return dude;
            },
            // The message is for party members; this world starts no party list.
            1, objectIsPartyMember(gDude) ? "You are overloaded." : nullptr },
        { "critter overloaded",
            [heavy](AnimationTest *t) {
                Object *o = t->critterAt(step(kMiddle, 4, 3));
                t->give(o, heavy);
                return o;
            },
            1, nullptr },
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Emptied per case, so that a message shown for an earlier owner cannot be found again.
        displayMonitorReset();
        Object *owner = entry.owner(this);
        ASSERT_EQ(reg_anim_begin(0), 0);
        ASSERT_EQ(animationRegisterRunToTile(owner, step(kMiddle, 1, 5), 0, -1, 0), 0);
        // Both run registrars must choose the same way. This one adds a turn as well, which
        // becomes step 2.
        ASSERT_EQ(animationRegisterRunToObject(owner, mOwner, 4, 0), 0);
        ASSERT_EQ(reg_anim_end(), 0);
        int slot = 0;
        EXPECT_EQ(stepOf(slot, 0).kind, ANIM_KIND_MOVE_TO_TILE);
        EXPECT_EQ(stepOf(slot, 0).animation, entry.animation);
        EXPECT_EQ(stepOf(slot, 1).kind, ANIM_KIND_MOVE_TO_OBJECT);
        EXPECT_EQ(stepOf(slot, 1).animation, entry.animation);
        EXPECT_EQ(stepOf(slot, 2).kind, ANIM_KIND_ROTATE_TO_TILE);
        // The word stands in both messages of the list, so its absence rules out either one.
        EXPECT_EQ(monitorShows("overloaded"), entry.message != nullptr);
        if (entry.message != nullptr) {
            EXPECT_TRUE(monitorShows(entry.message));
        }
        animationStop();
        // These settings are global and would change the choice in the cases that follow.
        dudeDisableState(DUDE_STATE_SNEAKING);
        perksReset();
        // The player is the same object in every case, so the heavy item has to go before it is
        // used again. Critters are created per case and need no such step.
        if (owner == gDude) {
            _obj_inven_free(&gDude->data.inventory);
        }
    }
}

}  // namespace
