/*
 * Checks how actions of the player and other critters become animation sequences: who may act on
 * what, which steps are registered in which order, and what has changed once they ran. Most tests
 * register an action, find its sequence through the owner of a step and read the steps before they
 * play. They then run the world until idle to see the effect, or stop the animations to drop the
 * steps. The player, pending script requests, map transition, combat state and animation slots are
 * shared, so leftovers from one case can spoil the next. The later fixtures add push scripts and
 * throwing weapons to the basic world.
 */
#include "actions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "combat.h"
#include "config.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "game.h"
#include "item.h"
#include "korva_config.h"
#include "map.h"
#include "message.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "runner_world_fixture.h"
#include "scripts.h"

namespace {

constexpr int kRock = 0;   // item art: projectiles
constexpr int kKnife = 1;  // thrown weapons

// Extends the runner world with the art and messages the actions need, and puts the player on
// kMiddle facing rotation 0. The static helpers look into the animation slots, so they work for
// any object, not just the player.
class ActionsTest : public RunnerWorldFixture {
protected:
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        // A fatal assertion in the base only leaves the base's own function, so the failure has to
        // be checked here before its world is used.
        if (HasFatalFailure()) {
            return;
        }
        // The runner climbs, reaches, dodges, swings and throws; items and explosions have art.
        artExit();
        for (int animation : { 4, 10, 11, 14, 16, 18 }) {
            mDir.write(critterArtName("runner", animation),
                frmBuild(frmSingleDirection({ frmPatternFrame(8, 8, 0), frmPatternFrame(8, 8, 1),
                             frmPatternFrame(8, 8, 2) }))
                    .bytes);
        }
        // Aiming, the shot and lowering the gun with weapon code 1.
        for (int animation : { 43, 44, 45 }) {
            // The extra argument is the weapon code in the art name. Code 1 is the only one that
            // gets art here, and the failed throw test relies on that when it asks for code 5.
            mDir.write(critterArtName("runner", animation, 1),
                frmBuild(frmSingleDirection({ frmPatternFrame(8, 8, 0), frmPatternFrame(8, 8, 1) }))
                    .bytes);
        }
        // Dodging takes two frames before its action frame, a punch none.
        FrmSpec dodge = frmSingleDirection(
            { frmPatternFrame(8, 8, 0), frmPatternFrame(8, 8, 1), frmPatternFrame(8, 8, 2) });
        // The melee miss test depends on this value: with the action frame at 2 the dodge is
        // expected ahead of the swing in the sequence.
        dodge.actionFrame = 2;
        mDir.write(critterArtName("runner", 13), frmBuild(dodge).bytes);
        // The place of a name in this list is its art index, so the order has to match kRock (0)
        // and kKnife (1).
        mDir.write("art/items/items.lst", artListBuild({ "rock.frm", "knife.frm" }));
        for (const char *name :
            { "art/items/rock.frm", "art/items/knife.frm", "art/misc/boom.frm" }) {
            mDir.write(name, frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
        }
        // The throw and shot tests look for misc art 29 and 10, so the list must be longer than 29
        // entries. All of them can share one picture because only the index is compared.
        std::vector<std::string> misc(32, "boom.frm");
        mDir.write("art/misc/misc.lst", artListBuild(misc));
        // Art lists have to be on disk by now, since this call brings the art system back up with
        // them.
        ASSERT_EQ(artInit(), 0);
        mDir.write("text/english/game/misc.msg", "{2000}{}{Too far away.}\n");
        // The list is dropped and loaded again so that it holds the text written just above, which
        // the range checks later look for on the monitor.
        messageListFree(&gMiscMessageList);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        // Without a weapon code in the fid the player uses the unarmed runner art. Tests that arm
        // him with a gun change this and put it back.
        gDude->fid = critterFid(kRunnerArt);
        gDude->rotation = 0;
        // Tests compare the request flags for equality with a single request, so a leftover from
        // the setup would make them fail.
        scriptsClearPendingRequests();
    }

    void TearDown() override
    {
        // These globals outlive the fixture. The party member would otherwise still point at a
        // critter of a world that is gone, so it is cleared before the base takes that world down.
        partyMemberSetSeamMember(nullptr);
        gMapTransition = MapTransition {};
        scriptsClearPendingRequests();
        RunnerWorldFixture::TearDown();
    }

    // The live sequence with a step owned by the object; null when none.
    static const AnimationSequence *sequenceOf(Object *object)
    {
        // The first slot with a matching step wins, so an object should be in one sequence at a
        // time when this is called. The result points at the live slot: read it before the
        // animations are stopped or have run out.
        for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
            const AnimationSequence *sequence = animationGetSequence(slot);
            // A free slot may still hold steps of an earlier sequence, so its contents must not be
            // matched.
            if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
                continue;
            }
            for (int index = 0; index < sequence->length; index++) {
                // Any step counts, not just the first. That is how a sequence can also be found
                // through a target, a thrown weapon or a patient.
                if (sequence->steps[index].owner == object) {
                    return sequence;
                }
            }
        }
        return nullptr;
    }

    // The kinds of all steps in order; a null sequence gives an empty list.
    static std::vector<int> kinds(const AnimationSequence *sequence)
    {
        std::vector<int> list;
        for (int index = 0; sequence != nullptr && index < sequence->length; index++) {
            list.push_back(sequence->steps[index].kind);
        }
        return list;
    }

    // Null is allowed here too and counts as 0, because kinds() returns nothing for it.
    static int countKind(const AnimationSequence *sequence, int kind)
    {
        int count = 0;
        for (int value : kinds(sequence)) {
            count += value == kind;
        }
        return count;
    }

    // Adds a scenery prototype of the given type and returns its pid for objectCreateWithPid.
    int sceneryProto(int sceneryType)
    {
        ProFixture fixture;
        fixture.fid = buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0);
        fixture.subtype = sceneryType;
        fixture.dataWords = { 0, 0 };
        return addProto(PROTO_TYPE_SCENERY, fixture);
    }
};

TEST_F(ActionsTest, LadderTakesTheUserToTheHexInDirectionTwo)
{
    Object *ladder = nullptr;
    ASSERT_EQ(objectCreateWithPid(&ladder, sceneryProto(SCENERY_TYPE_LADDER_UP)), 0);
    // Three hexes out in direction 4, so the player has to walk before he can climb.
    int ladderTile = step(kMiddle, 4, 3);
    ASSERT_EQ(objectSetLocation(ladder, ladderTile, 0, nullptr), 0);
    // It leads to hex 7 of map 5.
    ladder->data.scenery.destinationMap = 5;
    // Map and hex get different values so that mixing them up would show in the transition at the
    // end.
    ladder->data.scenery.destinationBuiltTile = 7;

    ASSERT_EQ(_action_use_an_object(gDude, ladder), 0);
    const AnimationSequence *sequence = sequenceOf(gDude);
    ASSERT_NE(sequence, nullptr);
    EXPECT_NE(sequence->flags & ANIMATION_SEQUENCE_NO_STAND, 0u);
    ASSERT_GE(sequence->length, 6);
    const AnimationDescription *steps = sequence->steps;
    EXPECT_EQ(steps[0].kind, ANIM_KIND_MOVE_TO_TILE);
    // The walk ends beside the ladder, not on it: the goal is its neighbour in direction 2,
    // although the player comes from elsewhere.
    EXPECT_EQ(steps[0].tile, step(ladderTile, 2));
    EXPECT_EQ(steps[0].actionPoints, -1);
    EXPECT_EQ(steps[1].callback, animationObjectCallback<_is_next_to>);
    EXPECT_EQ(steps[1].extra, ANIMATION_DESCRIPTION_FORCED);
    EXPECT_EQ(steps[2].kind, ANIM_KIND_ROTATE_TO_TILE);
    EXPECT_EQ(steps[2].tile, ladderTile);
    // The cost check follows the check for reach, so a user who did not arrive is turned away
    // first.
    EXPECT_EQ(steps[3].callback, animationObjectCallback<_check_scenery_ap_cost>);
    EXPECT_EQ(steps[3].extra, ANIMATION_DESCRIPTION_FORCED);
    // Counted from the end because the test fixes only the first four steps and the last one, and
    // leaves open how many lie between.
    const AnimationDescription &use = steps[sequence->length - 1];
    EXPECT_EQ(use.callback, animationObjectCallback<_obj_use>);
    EXPECT_EQ(use.owner, ladder);
    EXPECT_EQ(countKind(sequence, ANIM_KIND_ANIMATE), 1);

    // After the steps are checked they are played, which shows that the last callback really
    // passes the ladder's map and hex on to the transition.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(gDude->tile, step(ladderTile, 2));
    EXPECT_EQ(gMapTransition.map, 5);
    EXPECT_EQ(gMapTransition.tile, 7);
}

// Using a skill on oneself starts with a callback and no walk; any other target gets a move first,
// whether 2 or 6 hexes away. In each case the last step carries the target as owner and the skill
// as third parameter.
TEST_F(ActionsTest, SkillApproachDependsOnTheTarget)
{
    Object *near = critterAt(step(kMiddle, 1, 2));
    Object *far = critterAt(step(kMiddle, 1, 6));

    struct Case {
        const char *name;
        Object *target;
        int firstKind;
    };

    const Case cases[] = {
        { "himself", gDude, ANIM_KIND_CALLBACK },
        { "near", near, ANIM_KIND_MOVE_TO_OBJECT },
        { "far", far, ANIM_KIND_MOVE_TO_OBJECT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(actionUseSkill(gDude, c.target, SKILL_FIRST_AID), 0);
        const AnimationSequence *sequence = sequenceOf(gDude);
        ASSERT_NE(sequence, nullptr);
        std::vector<int> list = kinds(sequence);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0], c.firstKind);
        const AnimationDescription &last = sequence->steps[sequence->length - 1];
        EXPECT_EQ(last.kind, ANIM_KIND_CALLBACK3);
        EXPECT_EQ(last.owner, c.target);
        // The skill number travels in a pointer-sized parameter, so it is widened through intptr_t
        // before the comparison.
        EXPECT_EQ(last.param3, (void *)(intptr_t)SKILL_FIRST_AID);
        // Drops the steps unplayed. Otherwise the next case could find this sequence when it asks
        // for the player's.
        animationStop();
    }
}

// Outside combat the approach walks up to 4 hexes away and runs from 5: the first step's
// animation says which.
TEST_F(ActionsTest, ApproachWalksAtFourHexesAndRunsAtFive)
{
    for (int distance : { 4, 5 }) {
        SCOPED_TRACE(distance);
        Object *target = critterAt(step(kMiddle, 1, distance));
        // Makes sure the game measures the same distance as the step helper, since the limit
        // between walking and running is exactly what is tested.
        ASSERT_EQ(objectGetDistanceBetween(gDude, target), distance);
        ASSERT_EQ(actionUseSkill(gDude, target, SKILL_FIRST_AID), 0);
        const AnimationSequence *sequence = sequenceOf(gDude);
        ASSERT_NE(sequence, nullptr);
        ASSERT_GT(sequence->length, 0);
        EXPECT_EQ(sequence->steps[0].kind, ANIM_KIND_MOVE_TO_OBJECT);
        EXPECT_EQ(sequence->steps[0].animation, distance == 4 ? 1 : 19);  // walk, run
        animationStop();
        // Both targets stand on the same line from the player, so the one at 4 hexes would be in
        // the way of the one at 5.
        ASSERT_EQ(objectDestroy(target, nullptr), 0);
    }
}

TEST_F(ActionsTest, SkillTargetsAndRefusals)
{
    Object *critter = critterAt(step(kMiddle, 1, 2));
    // The last argument sets it apart from the plain critter: skill 12 is refused there and
    // accepted here.
    Object *robot = critterAt(step(kMiddle, 2, 2), kRunnerArt, 10);
    Object *rock = objectAt(step(kMiddle, 3, 2), OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_MISC, 1));

    struct Case {
        const char *name;
        Object *target;
        int skill;
        int result;
    };

    // A result of -1 means refused and 0 means registered or let through. The last case uses a
    // number that is no known skill: it is reported in the log and still returns 0.
    const Case cases[] = {
        { "lockpick on a critter", critter, 9, -1 }, { "lockpick on an item", rock, 9, 0 },
        { "steal from himself", gDude, SKILL_STEAL, -1 },
        { "steal from a critter", critter, SKILL_STEAL, 0 },
        { "traps on a critter", critter, 11, -1 }, { "science on a critter", critter, 12, -1 },
        { "science on a robot", robot, 12, 0 }, { "doctor on an item", rock, SKILL_DOCTOR, -1 },
        { "out of range", rock, 20, 0 },  // logged, then allowed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        EXPECT_EQ(actionUseSkill(gDude, c.target, c.skill), c.result);
        // Works both ways: the message must appear for skill 20 and must be absent for the others.
        // The capture is made anew for each case, so earlier output cannot count.
        EXPECT_EQ(capture.contains("\nskill_use: invalid skill used."), c.skill == 20);
        animationStop();
    }

    // First aid on this critter would be accepted otherwise; with the combat bit set it returns -1
    // and leaves the player without a sequence.
    gCombatState |= 0x01;
    EXPECT_EQ(actionUseSkill(gDude, critter, SKILL_FIRST_AID), -1);
    EXPECT_EQ(sequenceOf(gDude), nullptr);
}

// The setting widens the targets step by step: 0 refuses both, 1 allows the player himself, 2
// allows other critters as well. Repair has to follow the same rule as skill 12.
TEST_F(ActionsTest, ScienceOnCrittersSetting)
{
    Object *critter = critterAt(step(kMiddle, 1, 2));
    // Remembers whether the configuration was already up, so that the test frees it at the end
    // only if it was the one to set it up.
    bool started = gKorvaConfigInitialized;
    if (!started) {
        ASSERT_TRUE(configInit(&gKorvaConfig));
    }

    struct Case {
        const char *value;
        bool onCritter;
        bool onPlayer;
    };

    const Case cases[] = { { "0", false, false }, { "1", false, true }, { "2", true, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ScienceOnCritters", c.value);
        // The cast gives both list elements the type int; a mixed list of int and enumerator has
        // no single element type to loop over.
        for (int skill : { 12, (int)SKILL_REPAIR }) {
            EXPECT_EQ(actionUseSkill(gDude, critter, skill), c.onCritter ? 0 : -1);
            animationStop();
            EXPECT_EQ(actionUseSkill(gDude, gDude, skill), c.onPlayer ? 0 : -1);
            animationStop();
        }
    }
    // Back to 0 before leaving, because a configuration that was up before the test stays in use
    // after it.
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ScienceOnCritters", "0");
    if (!started) {
        configFree(&gKorvaConfig);
    }
}

// A party member takes over a skill the player asked for, but only when the patient is away from
// the player. With the patient 4 hexes off the medic performs it; at 1 hex the player does it
// himself.
TEST_F(ActionsTest, PartyMemberBestAtTheSkillPerformsFromAfar)
{
    Object *medic = critterAt(step(kMiddle, 2, 6));
    Proto *proto;
    ASSERT_EQ(protoGetProto(medic->pid, &proto), 0);
    // The skill is set in the prototype, not on the critter, so it holds for whatever shares this
    // pid.
    proto->critter.data.skills[SKILL_FIRST_AID] = 200;
    partyMemberSetSeamMember(medic);
    // Without this the cases below could pass or fail for the wrong reason: the medic must be the
    // best choice before distance can decide.
    ASSERT_EQ(partyMemberGetBestInSkill(SKILL_FIRST_AID), medic);

    struct Case {
        const char *name;
        int distanceFromPlayer;
        bool memberPerforms;
    };

    const Case cases[] = {
        { "patient far from the player", 4, true },
        { "patient next to the player", 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *patient = critterAt(step(kMiddle, 5, c.distanceFromPlayer));
        ASSERT_EQ(actionUseSkill(gDude, patient, SKILL_FIRST_AID), 0);
        // Looked up through the patient, since who performs the skill is the very thing in
        // question.
        const AnimationSequence *sequence = sequenceOf(patient);
        ASSERT_NE(sequence, nullptr);
        const AnimationDescription &last = sequence->steps[sequence->length - 1];
        // The first parameter of the last callback names the performer.
        EXPECT_EQ(last.param1, c.memberPerforms ? (void *)medic : (void *)gDude);
        animationStop();
        objectDestroy(patient, nullptr);
    }
}

// Up to 8 hexes with a clear line the player talks from where he stands. At 9 hexes, or with a
// wall between, he walks first and is checked again on arrival.
TEST_F(ActionsTest, TalkMovesOnlyWhenFarOrBlocked)
{
    struct Case {
        const char *name;
        int distance;
        bool wall;
        bool moves;
    };

    const Case cases[] = {
        { "8 hexes, clear", 8, false, false },
        { "9 hexes", 9, false, true },
        { "4 hexes, wall between", 4, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case measures from kMiddle, so the player is put back there before the target is
        // placed.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        Object *target = critterAt(step(kMiddle, 1, c.distance));
        Object *wall = c.wall ? wallAt(step(kMiddle, 1, 2)) : nullptr;
        ASSERT_EQ(actionTalk(gDude, target), 0);
        if (c.moves) {
            const AnimationSequence *sequence = sequenceOf(gDude);
            ASSERT_NE(sequence, nullptr);
            std::vector<int> list = kinds(sequence);
            ASSERT_GE(list.size(), 3u);
            EXPECT_EQ(list[0], ANIM_KIND_MOVE_TO_OBJECT);
            // The last two steps are the range check and then the talk itself. With a list of 5
            // steps, for example, the check is at index 3 and the talk at 4.
            const AnimationDescription *check = &sequence->steps[list.size() - 2];
            EXPECT_EQ(check->callback, animationObjectCallback<_can_talk_to>);
            EXPECT_EQ(check->extra, ANIMATION_DESCRIPTION_FORCED);
            EXPECT_EQ(check[1].callback, animationObjectCallback<_talk_to>);
        } else {
            // Nothing to wait for: the checks ran and asked for the conversation at once.
            ASSERT_TRUE(runUntilIdle());
            EXPECT_EQ(gDude->tile, kMiddle);
            EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_DIALOG);
        }
        animationStop();
        // The request for a conversation would otherwise still be set when the next case compares
        // the flags.
        scriptsClearPendingRequests();
        if (wall != nullptr) {
            objectDestroy(wall, nullptr);
        }
        objectDestroy(target, nullptr);
    }

    // Two refusals: a critter other than the player cannot start a talk this way, and a wall
    // cannot be talked to.
    Object *critter = critterAt(step(kMiddle, 1, 2));
    Object *other = critterAt(step(kMiddle, 1, 3));
    EXPECT_EQ(actionTalk(other, critter), -1);
    EXPECT_EQ(actionTalk(gDude, wallAt(step(kMiddle, 2, 2))), -1);
}

// Tells the three answers apart: 0 for a reachable target up to 12 hexes away, -2 for one too far
// off, -1 for one without a path. This range is wider than the 8 hexes actionTalk covers without
// walking.
TEST_F(ActionsTest, CanTalkToByDistanceAndPath)
{
    Object *close = critterAt(step(kMiddle, 1, 12));
    Object *far = critterAt(step(kMiddle, 4, 13));
    EXPECT_EQ(_action_can_talk_to(gDude, close), 0);
    EXPECT_EQ(_action_can_talk_to(gDude, far), -2);

    // Walled in: no path at all.
    int enclosed = step(kMiddle, 2, 20);
    // At 20 hexes he is also beyond the range, yet the answer expected is -1 and not -2: a missing
    // path takes precedence over distance.
    Object *prisoner = critterAt(enclosed);
    for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
        wallAt(step(enclosed, rotation));
    }
    EXPECT_EQ(_action_can_talk_to(gDude, prisoner), -1);
}

TEST_F(ActionsTest, FacingQueries)
{
    Object *attacker = critterAt(step(kMiddle, 1, 2));
    Object *defender = critterAt(step(kMiddle, 1, 3));
    for (int difference = 0; difference < ROTATION_COUNT; difference++) {
        SCOPED_TRACE(difference);
        // Set again in each pass because the second half turns the attacker away.
        attacker->rotation = 1;
        defender->rotation = (1 + difference) % ROTATION_COUNT;
        // What counts is how far the two facings differ. With a difference of 3 the attacker faces
        // 1 and the defender 4, so they face each other and the hit is from the front. With 0 both
        // face the same way and it comes from behind.
        EXPECT_EQ(_is_hit_from_front(attacker, defender), difference >= 2 && difference <= 4);
        // The defender lies in direction 1 of the attacker.
        attacker->rotation = (1 + difference) % ROTATION_COUNT;
        // A critter sees the direction it faces and one to either side. With a difference of 5 it
        // faces (1 + 5) % 6 = 0, one off from direction 1, and still sees the defender; with 2 it
        // faces 3 and does not.
        EXPECT_EQ(
            _can_see(attacker, defender), difference == 0 || difference == 1 || difference == 5);
    }
}

TEST_F(ActionsTest, IsNextToAndTalkChecks)
{
    Object *adjacent = critterAt(step(kMiddle, 1));
    Object *apart = critterAt(step(kMiddle, 4, 3));
    // A critter in the line does not stop the talk; a wall does.
    Object *beyond = critterAt(step(kMiddle, 1, 2));
    // Shares the line in direction 4 with the critter at 3 hexes; the wall at 5 stands between the
    // player and this one only.
    Object *behind = critterAt(step(kMiddle, 4, 6));
    wallAt(step(kMiddle, 4, 5));
    EXPECT_EQ(_is_next_to(gDude, adjacent), 0);
    EXPECT_EQ(_is_next_to(gDude, apart), -1);
    EXPECT_EQ(_can_talk_to(gDude, apart), 0);
    EXPECT_EQ(_can_talk_to(gDude, beyond), 0);
    EXPECT_EQ(_can_talk_to(gDude, behind), -1);
    EXPECT_EQ(_talk_to(gDude, apart), 0);
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_DIALOG);
    // Nothing else stands in direction 5, so distance alone makes the talk fail: 9 hexes is one
    // more than the player can talk across.
    Object *distant = critterAt(step(kMiddle, 5, 9));

    // Only the player's own talk or use that falls short is answered, whoever the target.
    struct Case {
        // Both checks have the same signature, so one table can drive either through a function
        // pointer.
        const char *what;
        int (*check)(Object *, Object *);
        Object *actor;
        Object *target;
        bool shown;
    };

    const Case cases[] = {
        { "a critter talking to the player", _can_talk_to, distant, gDude, false },
        { "the player talking", _can_talk_to, gDude, distant, true },
        { "a critter reaching for the player", _is_next_to, apart, gDude, false },
        { "the player reaching", _is_next_to, gDude, apart, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the text of the case before, which would otherwise be taken for this one's.
        displayMonitorReset();
        // All four checks fail alike; only whether the player is told differs.
        EXPECT_EQ(c.check(c.actor, c.target), -1);
        EXPECT_EQ(monitorShows("Too far away."), c.shown);
    }
}

TEST_F(ActionsTest, AttackOnCritterInPrioritySequenceIsNotShown)
{
    Object *defender = critterAt(step(kMiddle, 1));
    // Puts the defender into a priority sequence of its own first. The attack below must then be
    // turned down, not laid over it.
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    ASSERT_EQ(_register_priority(1), 0);
    ASSERT_EQ(animationRegisterAnimate(defender, 0, 0), 0);
    ASSERT_EQ(reg_anim_end(), 0);

    Attack attack {};
    attack.attacker = gDude;
    attack.defender = defender;
    attack.hitMode = HIT_MODE_PUNCH;
    // Marks the attack as a hit; the miss test below leaves the attacker's flags at zero.
    attack.attackerFlags = 0x100;
    attack.tile = defender->tile;
    EXPECT_EQ(_action_attack(&attack), -1);
    EXPECT_EQ(sequenceOf(gDude), nullptr);

    // Free, the punch is shown: turn, swing and impact sounds, the punch, the flinch.
    animationStop();
    // The attack is the same as the one refused above, so only the defender's busy sequence can
    // have made the difference.
    ASSERT_EQ(_action_attack(&attack), 0);
    const AnimationSequence *sequence = sequenceOf(gDude);
    ASSERT_NE(sequence, nullptr);
    EXPECT_NE(sequence->flags & ANIMATION_SEQUENCE_PRIORITY, 0u);
    EXPECT_EQ(sequence->steps[0].kind, ANIM_KIND_ROTATE_TO_TILE);
    EXPECT_EQ(countKind(sequence, ANIM_KIND_ANIMATE), 2);
    ASSERT_TRUE(runUntilIdle());
}

// On a miss the defender dodges if it has the art for it and is on its feet. Without the art
// neither dodge nor swing is registered, though the attack still returns 0; a defender who is down
// leaves just the swing.
TEST_F(ActionsTest, MeleeMissShowsTheDodgeInTime)
{
    struct Case {
        const char *name;
        int art;
        int defenderFlags;
        bool dodges;
        bool swings;
    };

    const Case cases[] = {
        { "dodge art", kRunnerArt, 0, true, true },
        { "no dodge art", kWalkerArt, 0, false, false },
        { "knocked down", kRunnerArt, 0x02, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *defender = critterAt(step(kMiddle, 1), c.art);
        Attack attack {};
        attack.attacker = gDude;
        attack.defender = defender;
        attack.hitMode = HIT_MODE_PUNCH;
        attack.defenderFlags = c.defenderFlags;
        attack.tile = defender->tile;
        ASSERT_EQ(_action_attack(&attack), 0);
        // A sequence of instant steps alone is over once registered.
        const AnimationSequence *sequence = sequenceOf(gDude);
        // Keeps owner and animation together in step order, so the comparison also catches a dodge
        // listed after the punch.
        std::vector<std::pair<Object *, int>> animations;
        for (int index = 0; sequence != nullptr && index < sequence->length; index++) {
            const AnimationDescription &s = sequence->steps[index];
            if (s.kind == ANIM_KIND_ANIMATE) {
                animations.emplace_back(s.owner, s.animation);
            }
        }
        std::vector<std::pair<Object *, int>> expected;
        if (c.dodges) {
            expected.emplace_back(defender, 13);  // its action frame comes later than the punch's
        }
        if (c.swings) {
            expected.emplace_back(gDude, 16);
        }
        EXPECT_EQ(animations, expected);
        ASSERT_TRUE(runUntilIdle());
        // Frees the hex for the next defender, who is placed on the same one.
        objectDestroy(defender, nullptr);
    }
}

TEST_F(ActionsTest, PickUpLiftsItemsAndOpensContainers)
{
    Object *rock = objectAt(step(kMiddle, 1), OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_MISC, 1));
    ASSERT_EQ(actionPickUp(gDude, rock), 0);
    // Found through the rock, because the pickup callback is registered with the item as its
    // owner.
    const AnimationSequence *sequence = sequenceOf(rock);
    ASSERT_NE(sequence, nullptr);
    const AnimationDescription &last = sequence->steps[sequence->length - 1];
    EXPECT_EQ(last.callback, animationObjectCallback<_obj_pickup>);
    EXPECT_EQ(countKind(sequence, ANIM_KIND_ANIMATE), 1);
    ASSERT_TRUE(runUntilIdle());
    // Proof that the sequence did its work: the rock has moved from the map to the player.
    EXPECT_EQ(objectGetOwner(rock), gDude);

    // A chest the prototype does not let anyone lift is opened and looted instead.
    Object *chest = objectAt(
        step(kMiddle, 4, 3), OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_CONTAINER, 1, { 10, 0 }));
    ASSERT_EQ(actionPickUp(gDude, chest), 0);
    sequence = sequenceOf(gDude);
    ASSERT_NE(sequence, nullptr);
    std::vector<AnimationCallback *> callbacks;
    for (int index = 0; index < sequence->length; index++) {

        // Walking and turning belong to the player and are skipped. What remains is the chest's
        // own chain: in reach, cost paid, opened, and looting asked for last.
        if (sequence->steps[index].owner == chest) {
            callbacks.push_back(sequence->steps[index].callback);
        }
    }
    EXPECT_EQ(callbacks,
        (std::vector<AnimationCallback *> { animationObjectCallback<_is_next_to>,
            animationObjectCallback<_check_scenery_ap_cost>,
            animationObjectCallback<_obj_use_container>,
            animationObjectCallback<scriptsRequestLooting> }));
    animationStop();

    EXPECT_EQ(actionPickUp(gDude, wallAt(step(kMiddle, 2))), -1);
}

// The prototype flag 0x20 is enough to refuse looting. Both critters stand next to the player, so
// distance plays no part.
TEST_F(ActionsTest, LootOnlyLootableCritters)
{
    Object *body = critterAt(step(kMiddle, 1));
    Object *guarded = placeCritter(addCritterProto(0x20), step(kMiddle, 4));
    guarded->fid = critterFid(kRunnerArt);
    EXPECT_EQ(_action_loot_container(gDude, guarded), -1);
    EXPECT_EQ(_action_loot_container(gDude, wallAt(step(kMiddle, 2))), -1);
    ASSERT_EQ(_action_loot_container(gDude, body), 0);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_LOOTING);
}

// _action_skill_use takes no target and accepts only sneaking; first aid gets -1. actionUseSkill
// accepts sneaking too when the player is his own target.
TEST_F(ActionsTest, SneakingIsTheOnlySkillOfItsOwn)
{
    EXPECT_EQ(_action_skill_use(SKILL_FIRST_AID), -1);
    EXPECT_EQ(_action_skill_use(SKILL_SNEAK), 0);
    EXPECT_EQ(actionUseSkill(gDude, gDude, SKILL_SNEAK), 0);
}

// A critter whose script has the push procedure; scripts do not run here.
class ActionsPushTest : public ActionsTest {
protected:
    void TearDown() override
    {
        // The probe and the scripts are global, so they go first, while the critters they refer to
        // still exist.
        scriptsSetSeamProbe(nullptr);
        _scr_remove_all_force();
        ActionsTest::TearDown();
    }

    // Makes a critter that can be pushed. Script and critter point at each other, through self and
    // sid, and the push entry is nonzero; a critter without such a script is refused by
    // actionCheckPush.
    Object *pushable(int tile)
    {
        Object *critter = critterAt(tile);
        int sid = -1;
        EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_CRITTER), 0);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        script->self = critter;
        script->procs[SCRIPT_PROC_PUSH] = 1;
        critter->sid = sid;
        return critter;
    }

    // The hex the target was sent to: the last move step registered for it, or -1.
    static int destination(Object *target)
    {
        // The push turns the target towards its goal before moving it, so the first and the last
        // step must name the same hex. No sequence means that the push was refused, hence -1.
        const AnimationSequence *sequence = sequenceOf(target);
        if (sequence == nullptr) {
            return -1;
        }
        EXPECT_EQ(sequence->steps[0].kind, ANIM_KIND_ROTATE_TO_TILE);
        const AnimationDescription &move = sequence->steps[sequence->length - 1];
        EXPECT_EQ(move.kind, ANIM_KIND_MOVE_TO_TILE);
        EXPECT_EQ(sequence->steps[0].tile, move.tile);
        return move.tile;
    }
};

// Tries the six neighbours of the target one by one: after each push the hex that was chosen is
// walled up, which forces the next choice.
TEST_F(ActionsPushTest, DestinationsInTheirOrder)
{
    // Offsets from the direction of the push, best first. With d = 1 they give directions 1, 2, 0,
    // 3, 5 and 4: straight on, then the sides, and last the hex between target and pusher, which
    // is why that one has to be free.
    const int kOrder[ROTATION_COUNT] = { 0, 1, 5, 2, 4, 3 };
    constexpr int d = 1;                             // from the pusher to the target
    Object *target = pushable(step(kMiddle, d, 2));  // a free hex between them
    ASSERT_TRUE(actionCheckPush(gDude, target));
    // The probe is a lambda without captures and can reach the list only because it is static.
    // Being static it also keeps its contents, so it is cleared first.
    static std::vector<int> gProcs;
    gProcs.clear();
    scriptsSetSeamProbe([](int, int proc) { gProcs.push_back(proc); });

    // Each pass walls one more hex in, up to all six.
    std::vector<Object *> walls;
    // Seven passes for six hexes: in the last one nothing is left and the push must return -1.
    for (int blocked = 0; blocked <= ROTATION_COUNT; blocked++) {
        SCOPED_TRACE(blocked);
        int expected = -1;
        if (blocked < ROTATION_COUNT) {
            expected = step(target->tile, (d + kOrder[blocked]) % ROTATION_COUNT);
        }
        EXPECT_EQ(actionPush(gDude, target), expected == -1 ? -1 : 0);
        EXPECT_EQ(destination(target), expected);
        animationStop();
        if (expected != -1) {
            walls.push_back(wallAt(expected));
        }
    }
    // Walled in on all sides the target has no path to it: its script is not asked.
    EXPECT_EQ(gProcs, std::vector<int>(ROTATION_COUNT, SCRIPT_PROC_PUSH));
    // The walls have to go, or the next push would fail for lack of room and say nothing about the
    // script.
    for (Object *wall : walls) {
        objectDestroy(wall, nullptr);
    }

    // A script that handles the push itself keeps the critter where it is.
    scriptsSetSeamProbe([](int sid, int) {
        Script *script;
        ASSERT_EQ(scriptGetScript(sid, &script), 0);
        script->overrides = 1;
    });
    // There is room again and the target may be pushed, so the override set by the script is what
    // stops it: -1 and no steps.
    EXPECT_EQ(actionPush(gDude, target), -1);
    EXPECT_EQ(sequenceOf(target), nullptr);
}

// Outside combat the target needs a push script, must be within reach and cannot be the pusher. In
// combat it also matters who last hit whom, and on which team they are.
TEST_F(ActionsPushTest, WhoMayBePushed)
{
    Object *target = pushable(step(kMiddle, 1));
    Object *plain = critterAt(step(kMiddle, 4));
    Object *far = pushable(step(kMiddle, 2, 13));
    EXPECT_TRUE(actionCheckPush(gDude, target));
    EXPECT_FALSE(actionCheckPush(gDude, plain));
    // Has the script but stands 13 hexes away.
    EXPECT_FALSE(actionCheckPush(gDude, far));
    EXPECT_FALSE(actionCheckPush(target, target));
    EXPECT_EQ(actionPush(gDude, plain), -1);

    // In a fight team mates who just hit the pusher stay, and so do those his team hit.
    gCombatState |= 0x01;
    gDude->data.critter.team = 0;
    target->data.critter.team = 0;
    EXPECT_TRUE(actionCheckPush(gDude, target));
    // The target is a team mate and the last to hit the pusher, so it stays.
    gDude->data.critter.whoHitMe = target;
    EXPECT_FALSE(actionCheckPush(gDude, target));
    gDude->data.critter.whoHitMe = nullptr;
    target->data.critter.whoHitMe = gDude;
    EXPECT_FALSE(actionCheckPush(gDude, target));
    // Last hit by someone of team 3, not of the pusher's team 0, so the push is allowed again.
    target->data.critter.whoHitMe = plain;
    plain->data.critter.team = 3;
    EXPECT_TRUE(actionCheckPush(gDude, target));
    target->data.critter.whoHitMe = nullptr;
}

// Adds a projectile prototype that looks like a rock and a defender 3 hexes away. Weapons look
// like a knife, so the art tells whether an object currently appears as weapon or projectile.
class ActionsThrowTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ProFixture rock;
        rock.messageId = 100;
        rock.fid = buildFid(OBJ_TYPE_ITEM, kRock, 0, 0, 0);
        rock.subtype = ITEM_TYPE_MISC;
        mProjectilePid = addProto(PROTO_TYPE_ITEM, rock);
        mDefender = critterAt(step(kMiddle, 1, 3));
    }

    // A throwing weapon of that damage type and animation code; its pid.
    int throwingWeapon(int damageType, int animationCode = 0)
    {
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.fid = buildFid(OBJ_TYPE_ITEM, kKnife, 0, 0, 0);
        fixture.subtype = ITEM_TYPE_WEAPON;
        fixture.extendedFlags = 5;  // thrown
        // The order is fixed by the prototype's layout: the animation code comes first, the damage
        // type fourth and the projectile's pid seventh.
        fixture.dataWords = { animationCode, 2, 6, damageType, 8, 8, mProjectilePid, 1, 3, 3, 0, -1,
            0, 0, -1, 0 };
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    // One unit in the right hand, spares in the pack.
    Object *inRightHand(int pid, int spares = 0)
    {
        // Only this unit carries the hand flag and is returned; the spares are given separately
        // and stay unflagged.
        Object *weapon = give(gDude, pid, 1);
        weapon->flags |= OBJECT_IN_RIGHT_HAND;
        if (spares > 0) {
            give(gDude, pid, spares);
        }
        return weapon;
    }

    // A minimal attack on mDefender with the right-hand weapon; the target hex is taken from where
    // the defender stands now.
    Attack throwAt(Object *weapon, int attackerFlags)
    {
        Attack attack {};
        attack.attacker = gDude;
        attack.defender = mDefender;
        attack.weapon = weapon;
        attack.hitMode = HIT_MODE_RIGHT_WEAPON_PRIMARY;
        attack.attackerFlags = attackerFlags;
        attack.tile = mDefender->tile;
        return attack;
    }

    // The pid weapons name as their projectile, set before any weapon is built.
    int mProjectilePid = 0;
    Object *mDefender = nullptr;
};

// An explosive thrown at the defender flies to his hex and turns into the explosion there. The
// flag 0x4000 suppresses the explosion but neither the flight nor the hiding of the projectile.
TEST_F(ActionsThrowTest, ExplosiveFliesAndExplodesUnlessTold)
{
    for (int flags : { 0x100, 0x100 | 0x4000 }) {
        SCOPED_TRACE(flags);
        Object *weapon = inRightHand(throwingWeapon(6));
        // The throw must use animation 18, for which the setup wrote art.
        ASSERT_EQ(critterGetAnimationForHitMode(gDude, HIT_MODE_RIGHT_WEAPON_PRIMARY), 18);
        Attack attack = throwAt(weapon, flags);
        ASSERT_EQ(_action_attack(&attack), 0);
        const AnimationSequence *sequence = sequenceOf(weapon);
        ASSERT_NE(sequence, nullptr);

        bool flies = false;
        bool explodes = false;
        bool hides = false;
        for (int index = 0; index < sequence->length; index++) {
            const AnimationDescription &s = sequence->steps[index];
            if (s.owner == weapon && s.kind == ANIM_KIND_MOVE_TO_TILE_STRAIGHT) {
                flies = s.tile == mDefender->tile;
            }
            // For a step that changes the look, the tile field holds the new fid, not a hex.
            if (s.owner == weapon && s.kind == ANIM_KIND_SET_FID
                && s.tile == buildFid(OBJ_TYPE_MISC, 29, 0, 0, 0)) {
                explodes = true;
            }
            if (s.kind == ANIM_KIND_CALLBACK && s.callback == hideProjectile) {
                hides = s.owner == weapon && s.extra == ANIMATION_DESCRIPTION_FORCED;
            }
        }
        EXPECT_TRUE(flies);
        EXPECT_EQ(explodes, (flags & 0x4000) == 0);
        EXPECT_TRUE(hides);
        // The weapon left the hand and is on the map with the projectile's look.
        EXPECT_EQ(objectGetOwner(weapon), nullptr);
        EXPECT_NE(weapon->tile, -1);
        // The thrown object is the weapon itself, wearing the rock art of its projectile.
        EXPECT_EQ(weapon->fid, buildFid(OBJ_TYPE_ITEM, kRock, 0, 0, 0));
        animationStop();
    }
}

TEST_F(ActionsThrowTest, FailedThrowReturnsTheWeapon)
{
    // The spare would be drawn with a weapon code the runner has no art for: the sequence fails
    // at its last step, after the unit thrown was put on the map.
    int pid = throwingWeapon(0, 5);
    // One unit in hand and one spare make the 2 units that must be found again at the end.
    Object *weapon = inRightHand(pid, 1);
    Attack attack = throwAt(weapon, 0x100);
    DebugCapture capture;
    EXPECT_EQ(_action_attack(&attack), -1);
    EXPECT_TRUE(capture.contains("Something went wrong with a ranged attack sequence!\n"));
    EXPECT_EQ(sequenceOf(gDude), nullptr);

    int units = 0;
    // Adds up quantities instead of counting entries, since the returned unit may or may not share
    // a stack with the spare.
    Inventory *inventory = &gDude->data.inventory;
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item->pid == pid) {
            units += inventory->items[index].quantity;
            // The unit came back with its own look and visible, not as the projectile it had been
            // turned into for the flight.
            EXPECT_EQ(item->fid, buildFid(OBJ_TYPE_ITEM, kKnife, 0, 0, 0));
            EXPECT_EQ(item->flags & OBJECT_HIDDEN, 0u);
        }
    }
    EXPECT_EQ(units, 2);
    // Nothing may be left lying on the map, or the weapon would exist twice.
    for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
         object = objectFindNextAtElevation()) {
        EXPECT_NE(object->pid, pid);
    }
}

// Unlike a throw, a shot leaves the gun with the player and sends a separate projectile. A bullet
// is hidden after its flight, while a rocket changes into the explosion art.
TEST_F(ActionsThrowTest, ShotFliesAndIsTakenAway)
{
    struct Case {
        const char *name;
        int damageType;
    };

    for (Case c : { Case { "bullet", 0 }, Case { "rocket", 6 } }) {
        SCOPED_TRACE(c.name);
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.fid = buildFid(OBJ_TYPE_ITEM, kKnife, 0, 0, 0);
        fixture.subtype = ITEM_TYPE_WEAPON;
        fixture.extendedFlags = 6;  // single shot
        // The leading 1 is the weapon code, matching the gun art written in the setup.
        fixture.dataWords = { 1, 2, 6, c.damageType, 8, 8, mProjectilePid, 1, 3, 3, 0, -1, 0, 0, -1,
            0 };
        Object *gun = inRightHand(addProto(PROTO_TYPE_ITEM, fixture));
        // Shows the player holding the gun; the aiming and firing art exists for this code only.
        gDude->fid = critterFid(kRunnerArt, 1);
        Attack attack = throwAt(gun, 0x100);
        ASSERT_EQ(_action_attack(&attack), 0);
        const AnimationSequence *sequence = sequenceOf(gDude);
        ASSERT_NE(sequence, nullptr);

        std::vector<int> aims;
        Object *projectile = nullptr;
        bool hidden = false;
        bool exploded = false;
        for (int index = 0; index < sequence->length; index++) {
            const AnimationDescription &s = sequence->steps[index];
            if (s.owner == gDude && s.kind == ANIM_KIND_ANIMATE) {
                aims.push_back(s.animation);
            }
            if (s.kind == ANIM_KIND_MOVE_TO_TILE_STRAIGHT) {
                projectile = s.owner;
                EXPECT_EQ(s.tile, mDefender->tile);
            }
            // Compares with the projectile found in an earlier step, so hiding counts only if it
            // comes after the flight has been registered.
            hidden |= s.kind == ANIM_KIND_HIDE && s.owner == projectile;
            exploded |=
                s.kind == ANIM_KIND_SET_FID && s.tile == buildFid(OBJ_TYPE_MISC, 10, 0, 0, 0);
        }
        // Not in numeric order: 45 has to come between 43 and 44.
        EXPECT_EQ(aims, (std::vector<int> { 43, 45, 44 }));
        ASSERT_NE(projectile, nullptr);
        EXPECT_NE(projectile, gun);
        EXPECT_EQ(objectGetOwner(gun), gDude);
        EXPECT_EQ(hidden, c.damageType == 0);
        EXPECT_EQ(exploded, c.damageType == 6);
        ASSERT_TRUE(runUntilIdle());
        animationStop();
        // A bullet is gone with its sequence; a rocket's end belongs to the explosion.
        if (c.damageType == 0) {
            // Rock art is what a projectile looks like, so finding none on the map means that the
            // bullet was removed and not merely hidden.
            for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
                 object = objectFindNextAtElevation()) {
                EXPECT_NE(object->fid, buildFid(OBJ_TYPE_ITEM, kRock, 0, 0, 0));
            }
        }
        // Takes the gun out of the player's look again, so the next case starts from the same
        // state.
        gDude->fid = critterFid(kRunnerArt);
    }
}

}  // namespace
