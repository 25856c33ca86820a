/*
 * Checks how blows, explosions and scripted damage choose animations, move bodies, hurt critters
 * and clean up after themselves. Most cases register the steps of one call into an animation
 * sequence, copy them and inspect the copy; others let the sequence run to its end or cut it short
 * and then look at the critters and the map. The fixture replaces the critter art with sets that
 * lack chosen animations, so that each fallback can be reached. Two probes link the code under
 * test to file-level lists: one adds critters to a blast, the other records requests for combat.
 * Both lists and the settings are reset around each test, and a sequence left live by one row must
 * be stopped before the next row registers its own.
 */
#include <functional>
#include <limits.h>
#include <set>
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "animation.h"
#include "combat.h"
#include "critter.h"
#include "debug_capture.h"
#include "game.h"
#include "item.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "random.h"
#include "runner_world_fixture.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "trait.h"

namespace {

// These three numbers are positions in the critters.lst that SetUp writes: runner, walker and
// mrunner take 0 to 2, so victim is 3, nofront 4 and plain 5. Reordering that list means changing
// them too.
constexpr int kVictimArt = 3;   // every reaction and death
constexpr int kNoFrontArt = 4;  // never falls forward (no 21, no 35)
constexpr int kPlainArt = 5;    // flinches and plain falls only
// The low digits are list positions: 0x0A is entry 10 of the misc list and 0x1F5 is entry 501 of
// the scenery list. SetUp therefore writes 16 and 502 entries, enough for both positions to exist.
constexpr int kExplosionFid = 0x500000A;
constexpr int kScriptedDamageFid = 0x20001F5;
constexpr int kSpecialAttackerPid = 0x20001EB;
constexpr int kExitGridPid = 0x5000010;

// Results and the critter flags the display reads.
constexpr int kDead = 0x80;
constexpr int kHit = 0x100;
// This and kSpecialDeath are critter flags for victimAt, not result flags. The same numbers passed
// as results to _show_damage_to_object mean something else: in WeaponsThatFailTheirWielder 0x4000
// drops the weapon and 0x1000 blows it up.
constexpr int kNoKnockback = 0x4000;
constexpr int kSpecialDeath = 0x1000;

// Borrowed pointers, read by addExtras while an explosion is being worked out. SetUp empties the
// list so that no test sees the critters of an earlier one, which may be gone by then.
std::vector<Object *> gExtrasToAdd;
std::vector<CombatStartData> gCombatRequests;

// Gives a blast extra victims chosen by the test instead of leaving them to the computed attack. A
// critter that the attack already lists is skipped, so it is not hurt twice, and once six extras
// are listed the rest are dropped silently.
void addExtras(Attack *attack)
{
    for (Object *critter : gExtrasToAdd) {
        bool listed = false;
        for (int index = 0; index < attack->extrasLength; index++) {
            listed = listed || attack->extras[index] == critter;
        }
        if (!listed && attack->extrasLength < 6) {
            attack->extras[attack->extrasLength++] = critter;
        }
    }
}

// Stores a copy of each request, so the tests can read it after the call that made it has
// returned. A null request leaves no entry and so does not count in the size the tests compare.
void recordCombatRequest(const CombatStartData *data)
{
    if (data != nullptr) {
        gCombatRequests.push_back(*data);
    }
}

// Holds the art, probes and settings shared by the damage, explosion and scripted damage suites,
// plus helpers that place victims and read registered animation steps back.
class ActionsDamageTest : public RunnerWorldFixture {
protected:
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        // An ASSERT that fails inside the base SetUp only leaves that function, so the failure has
        // to be asked for here before art and objects are touched.
        if (HasFatalFailure()) {
            return;
        }
        // The base fixture has already started the art module with its own lists. It is shut down
        // first and started again below, once the new lists and frames are written, so that
        // artInit reads the larger critter, item, misc and scenery lists.
        artExit();
        mDir.write("art/critters/critters.lst",
            artListBuild(
                { "runner", "walker", "mrunner", "victim,3,1", "nofront,4,1", "plain,5,1" }));
        // Animation numbers for which a file is written. With the loop below the full set is 0, 1,
        // 14, 15, 20 to 35, 36 and 37; leaving a number out is how the tests make a reaction or
        // death unavailable.
        std::set<int> every = { 0, 1, 14, 15, 36, 37 };
        for (int animation = 20; animation <= 35; animation++) {
            every.insert(animation);
        }
        std::set<int> noFront = every;
        noFront.erase(21);
        noFront.erase(35);
        writeCritterArt("victim", every);
        writeCritterArt("nofront", noFront);
        // Without 15, 33 and the deaths from 22 to 32, this critter forces the fallbacks: the
        // front flinch 14 in place of 15, and a plain fall in place of a gory death.
        writeCritterArt("plain", { 0, 1, 14, 20, 21, 34, 35 });
        mDir.write("art/items/items.lst", artListBuild({ "gun.frm" }));
        mDir.write("art/items/gun.frm", twoFrames());
        // Misc art 10 is the explosion; scenery art 501 the scripted-damage object.
        mDir.write("art/misc/misc.lst", artListBuild(std::vector<std::string>(16, "boom.frm")));
        mDir.write("art/misc/boom.frm", twoFrames());
        mDir.write(
            "art/scenery/scenery.lst", artListBuild(std::vector<std::string>(502, "door.frm")));
        ASSERT_EQ(artInit(), 0);

        mViolenceBefore = settings.preferences.violence_level;
        // The highest level the cases use, at which the gory deaths can be chosen. Tests that need
        // less set it themselves, and TearDown puts the earlier value back.
        settings.preferences.violence_level = 3;
        traitsSetSelected(-1, -1);
        gExtrasToAdd.clear();
        gCombatRequests.clear();
        combatSetExplosionExtrasProbe(addExtras);
        scriptsSetCombatRequestProbe(recordCombatRequest);
        // The player stands six hexes from the middle in direction 4, so the hexes around kMiddle
        // stay free for victims, walls and knockback along direction 1.
        ASSERT_EQ(objectSetLocation(gDude, step(kMiddle, 4, 6), 0, nullptr), 0);
        gDude->fid = critterFid(kRunnerArt);
    }

    void TearDown() override
    {
        // Stopping comes first because a sequence that is cut short still runs its closing work,
        // such as reporting damage and removing temporary objects. The explosion flag, the probes
        // and the requests are reset only after that, and the base fixture is taken down last.
        animationStop();
        actionSetExplodeRunningSeam(false);
        combatSetExplosionExtrasProbe(nullptr);
        scriptsSetCombatRequestProbe(nullptr);
        scriptsClearPendingRequests();
        perksReset();
        traitsSetSelected(-1, -1);
        gameUiEnable();
        settings.preferences.violence_level = mViolenceBefore;
        RunnerWorldFixture::TearDown();
    }

    static std::vector<unsigned char> twoFrames()
    {
        return frmBuild(frmSingleDirection({ frmPatternFrame(8, 8, 0), frmPatternFrame(8, 8, 1) }))
            .bytes;
    }

    void writeCritterArt(const std::string &base, const std::set<int> &animations)
    {
        // Writes one file per animation number under the name critterArtName gives it. Numbers
        // missing from the set get no file, which is what the fallback cases depend on.
        for (int animation : animations) {
            mDir.write(critterArtName(base, animation), twoFrames());
        }
    }

    // A critter of its own prototype (critter flags), art and facing.
    Object *victimAt(int tile, int art = kVictimArt, int critterFlags = 0, int rotation = 0)
    {
        // A new prototype for each call matters because toughen and setExperience write to the
        // prototype: with a shared one, changing one critter would change the others. The FID is
        // set after placing, so the chosen art replaces whatever the critter was created with.
        Object *critter = placeCritter(addCritterProto(critterFlags), tile);
        critter->fid = critterFid(art);
        critter->rotation = rotation;
        return critter;
    }

    // A hidden object with that FID or pid, as the special attackers are.
    Object *specialAt(int tile, int fid, int pid = -1)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, fid, pid), 0);
        object->flags |= OBJECT_HIDDEN;
        EXPECT_EQ(objectSetLocation(object, tile, 0, nullptr), 0);
        return object;
    }

    // A weapon prototype of that damage type and weapon perk.
    int weaponPid(int damageType, int perk = -1)
    {
        // Each call adds another prototype. In the data words the damage type is the fourth and
        // the weapon perk the twelfth; the other values are the same for every weapon made here.
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.fid = buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0);
        fixture.subtype = ITEM_TYPE_WEAPON;
        fixture.dataWords = { 0, 2, 6, damageType, 8, 8, -1, 1, 3, 3, 0, perk, 0, 0, -1, 0 };
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    // Such a weapon, held by nobody.
    Object *weapon(int damageType, int perk = -1)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, weaponPid(damageType, perk)), 0);
        return item;
    }

    // Hit points beyond the default maximum.
    static void toughen(Object *critter, int hitPoints)
    {
        // Raises the bonus maximum by the same amount that is set as current hit points, so the
        // current value does not exceed the maximum. The ASSERT leaves only this helper when it
        // fails; the calling test goes on.
        Proto *proto;
        ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
        proto->critter.data.bonusStats[STAT_MAXIMUM_HIT_POINTS] = hitPoints;
        critter->data.critter.hitPoints = hitPoints;
    }

    static void setExperience(Object *critter, int experience)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
        proto->critter.data.experience = experience;
    }

    // Counts the slots whose next step is not marked free, whichever object they belong to. Tests
    // use it to show that a refused or unanimated call left nothing behind.
    static int runningSequences()
    {
        int count = 0;
        for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
            count += animationGetSequence(slot)->nextStep != ANIMATION_SEQUENCE_FREE;
        }
        return count;
    }

    // The slot of the live sequence that moves the object; -1 none.
    static int slotOf(Object *object)
    {
        for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
            const AnimationSequence *sequence = animationGetSequence(slot);
            // The free test sits in the loop condition so that a free slot is skipped whole,
            // whatever steps it may still hold. Otherwise an old step could be taken for a live
            // one.
            for (int index = 0;
                 sequence->nextStep != ANIMATION_SEQUENCE_FREE && index < sequence->length;
                 index++) {
                if (sequence->steps[index].owner == object) {
                    return slot;
                }
            }
        }
        return -1;
    }

    // The steps the body registers into a sequence of their own, as registered.
    static std::vector<AnimationDescription> registered(const std::function<void()> &body)
    {
        // Opens a sequence, lets the body add its steps, closes it and returns a copy. The copy
        // stays readable after animationStop, but the sequence itself is live from here on, so
        // callers must run it or stop it before the next registration.
        EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        // The slot has to be read while the sequence is still open; after reg_anim_end nothing
        // here would tell which one the steps went into.
        int slot = animationGetOpenSequence();
        body();
        std::vector<AnimationDescription> steps;
        // If closing fails the result is an empty list. The callers then see no death and no
        // moves, the same answer as for a body that registered nothing of interest.
        if (reg_anim_end() == 0) {
            const AnimationSequence *sequence = animationGetSequence(slot);
            steps.assign(sequence->steps, sequence->steps + sequence->length);
        }
        return steps;
    }

    // The death animation handed to the death callback; -1 when none is registered.
    static int deathOf(const std::vector<AnimationDescription> &steps)
    {
        for (const AnimationDescription &s : steps) {
            if (s.kind == ANIM_KIND_CALLBACK && s.callback == _show_death) {
                // In this step the owner field is not an object: it carries the animation number
                // cast to a pointer, so it must be turned back into an integer and not followed.
                return (int)(intptr_t)s.owner;
            }
        }
        return -1;
    }

    // The animations of the object's animate and move steps, in order.
    static std::vector<int> animationsOf(const std::vector<AnimationDescription> &steps, Object *o)
    {
        // Keeps the order of registration, which lets a test compare a whole chain such as { 20,
        // 34 }: the fall first, then the lying pose. Steps of other kinds, callbacks for instance,
        // are left out even when they belong to the object.
        std::vector<int> list;
        for (const AnimationDescription &s : steps) {
            bool animates = s.kind == ANIM_KIND_ANIMATE || s.kind == ANIM_KIND_ANIMATE_AND_HIDE
                || s.kind == ANIM_KIND_MOVE_TO_TILE_STRAIGHT
                || s.kind == ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT;
            if (s.owner == o && animates) {
                list.push_back(s.animation);
            }
        }
        return list;
    }

    // Returns the first match as a pointer into the caller's vector, so that vector must outlive
    // the pointer. Because it is a copy, the pointer remains good even after the sequence has run,
    // as the fire death test relies on.
    static const AnimationDescription *findKind(
        const std::vector<AnimationDescription> &steps, Object *owner, int kind)
    {
        for (const AnimationDescription &s : steps) {
            if (s.owner == owner && s.kind == kind) {
                return &s;
            }
        }
        return nullptr;
    }

    // Objects of that FID on elevation 0, hidden ones included.
    static int objectsWithFid(int fid)
    {
        // Counts hidden objects as well, because the temporary explosion and damage objects would
        // otherwise be missed. A result of 0 after a call is the tests' proof that nothing was
        // left on the map.
        int count = 0;
        for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
             object = objectFindNextAtElevation()) {
            count += object->fid == fid;
        }
        return count;
    }

    // The default is used only if SetUp returns before it saves the real level; TearDown runs even
    // then and writes this value back.
    int mViolenceBefore = 3;
};

// Who deals the blow. The loop turns each kind into an object: the player, another critter, or a
// hidden object recognised by its explosion FID, its pid or its scripted-damage FID.
enum AttackerKind {
    BY_DUDE,
    BY_CRITTER,
    BY_EXPLOSION,
    BY_SPECIAL_PID,
    BY_SCRIPT,
};

enum WeaponKind {
    NO_WEAPON,
    TYPED,    // damage type as given
    GORY,     // damage type as given, weapon perk 67
    PID_159,  // the always gory weapon
};

// One row of the death table. The last three fields have defaults, so a row names them only when
// the critter flags, the player's trait or the player's perk matter.
struct DeathCase {
    const char *name;
    int violence;
    AttackerKind attacker;
    WeaponKind weapon;
    int damageType;
    int animation;  // the attack's
    int damage;
    bool front;
    int art;
    int expected;  // what the death callback receives
    // Applied to the victim's prototype, not to the attacker or to the results of the blow.
    int critterFlags = 0;
    bool goreTrait = false;
    bool laserPerk = false;
};

// The choice of the death animation, with the lying pose that follows plain falls.
TEST_F(ActionsDamageTest, DeathAnimationByAttackWeaponDamageAndViolence)
{
    // Thresholds are pinned by pairs of rows. A single shot with 45 damage bursts (23) and with 44
    // only falls (35). Weapon 159 gives 29 at 15 and 24 at 14. Weapon perk 67 makes 15 points give
    // the same death, 25, that a type 0 burst needs 45 for. Plain falls are expected as the lying
    // poses 34 and 35, except at violence 0, where 20 and 21 remain.
    const DeathCase cases[] = {
        { "explosion blows apart", 3, BY_EXPLOSION, NO_WEAPON, 0, 16, 50, true, kVictimArt, 31 },
        { "explosion below 3 falls", 2, BY_EXPLOSION, NO_WEAPON, 0, 16, 50, true, kVictimArt, 34 },
        { "explosion without art falls", 3, BY_EXPLOSION, NO_WEAPON, 0, 16, 50, true, kPlainArt,
            34 },
        { "special attacker", 3, BY_SPECIAL_PID, NO_WEAPON, 0, 16, 50, true, kVictimArt, 30 },
        { "special attacker below 3", 1, BY_SPECIAL_PID, NO_WEAPON, 0, 16, 50, false, kVictimArt,
            35 },
        { "script tries its own", 3, BY_SCRIPT, NO_WEAPON, 0, 28, 1, true, kVictimArt, 28 },
        { "script without the art", 3, BY_SCRIPT, NO_WEAPON, 0, 28, 1, false, kPlainArt, 35 },
        { "script below 3", 2, BY_SCRIPT, NO_WEAPON, 0, 28, 99, true, kVictimArt, 34 },
        { "special death flag", 2, BY_CRITTER, TYPED, 0, 46, 99, true, kVictimArt, 31,
            kSpecialDeath },
        { "special death flag at 1", 1, BY_CRITTER, TYPED, 0, 46, 99, true, kVictimArt, 34,
            kSpecialDeath },
        { "punch falls", 3, BY_DUDE, NO_WEAPON, 0, 16, 99, true, kVictimArt, 34 },
        { "punch with gore bursts", 3, BY_DUDE, NO_WEAPON, 0, 16, 1, true, kVictimArt, 23, 0,
            true },
        { "kick with gore below 3", 2, BY_DUDE, NO_WEAPON, 0, 17, 99, true, kVictimArt, 34, 0,
            true },
        { "gore is the player's", 3, BY_CRITTER, NO_WEAPON, 0, 17, 99, false, kVictimArt, 35, 0,
            true },
        { "thrown explosive is not a swing", 3, BY_CRITTER, TYPED, 6, 18, 99, true, kVictimArt,
            31 },
        { "single shot to the high threshold", 3, BY_CRITTER, TYPED, 0, 45, 45, true, kVictimArt,
            23 },
        { "single shot below it", 3, BY_CRITTER, TYPED, 0, 45, 44, false, kVictimArt, 35 },
        { "single shot, burst art missing", 3, BY_CRITTER, TYPED, 0, 45, 99, true, kPlainArt, 34 },
        { "violence 0: no lying pose", 0, BY_CRITTER, TYPED, 0, 46, 99, true, kVictimArt, 20 },
        { "violence 0 from behind", 0, BY_CRITTER, TYPED, 0, 46, 99, false, kVictimArt, 21 },
        { "violence 1 falls", 1, BY_CRITTER, TYPED, 3, 46, 99, true, kVictimArt, 34 },
        { "below the low threshold", 3, BY_CRITTER, TYPED, 3, 46, 14, true, kVictimArt, 34 },
        { "violence 2 normal", 2, BY_CRITTER, TYPED, 3, 46, 99, true, kVictimArt, 24 },
        { "below the high threshold", 3, BY_CRITTER, TYPED, 1, 46, 44, true, kVictimArt, 28 },
        { "bloody", 3, BY_CRITTER, TYPED, 0, 46, 45, true, kVictimArt, 25 },
        { "bloody art missing: normal", 3, BY_CRITTER, TYPED, 3, 46, 45, true, kPlainArt, 34 },
        { "gore trait counts as damage", 3, BY_DUDE, TYPED, 4, 46, 2, true, kVictimArt, 30, 0,
            true },
        { "plasma from the front", 3, BY_CRITTER, TYPED, 5, 46, 99, true, kVictimArt, 34 },
        { "plasma from behind", 3, BY_CRITTER, TYPED, 5, 46, 99, false, kVictimArt, 35 },
        { "plasma from behind, no forward fall", 3, BY_CRITTER, TYPED, 5, 46, 99, false,
            kNoFrontArt, 34 },
        { "weapon 159 lowers the thresholds", 3, BY_CRITTER, PID_159, 0, 46, 15, true, kVictimArt,
            29 },
        { "weapon 159 below its high", 3, BY_CRITTER, PID_159, 0, 46, 14, true, kVictimArt, 24 },
        { "type 2 with perk 101", 3, BY_DUDE, TYPED, 2, 46, 1, true, kVictimArt, 29, 0, false,
            true },
        { "type 2 without the perk", 3, BY_DUDE, TYPED, 2, 46, 1, true, kVictimArt, 34 },
        { "perk 101 is the player's", 3, BY_CRITTER, TYPED, 2, 46, 1, true, kVictimArt, 34, 0,
            false, true },
        { "weapon perk 67 divides", 3, BY_CRITTER, GORY, 0, 46, 15, true, kVictimArt, 25 },
        { "weapon perk 67 low", 3, BY_CRITTER, GORY, 0, 46, 4, true, kVictimArt, 34 },
        { "plain fall from behind without 21", 0, BY_CRITTER, TYPED, 0, 46, 99, false, kNoFrontArt,
            20 },
    };
    for (const DeathCase &c : cases) {
        SCOPED_TRACE(c.name);
        settings.preferences.violence_level = c.violence;
        // Trait and perk are set on every pass, also to their off values, so a row that turns them
        // on does not influence the rows after it.
        traitsSetSelected(c.goreTrait ? 8 : -1, -1);
        perkSetSeamRank(101, c.laserPerk ? 1 : 0);
        Object *victim = victimAt(kMiddle, c.art, c.critterFlags);

        int near = step(kMiddle, 1, 2);
        Object *attacker = nullptr;
        switch (c.attacker) {
            case BY_DUDE:
                attacker = gDude;
                break;
            case BY_CRITTER:
                attacker = victimAt(near);
                break;
            case BY_EXPLOSION:
                attacker = specialAt(near, kExplosionFid);
                break;
            case BY_SPECIAL_PID:
                attacker =
                    specialAt(near, buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0), kSpecialAttackerPid);
                break;
            case BY_SCRIPT:
                attacker = specialAt(near, kScriptedDamageFid);
                break;
        }
        // Stays null for NO_WEAPON, which is how an unarmed blow or an explosion reaches the
        // function under test.
        Object *arm = nullptr;
        if (c.weapon == TYPED) {
            arm = weapon(c.damageType);
        } else if (c.weapon == GORY) {
            arm = weapon(c.damageType, 67);
        } else if (c.weapon == PID_159) {
            // Pid 159 is treated specially by number, so the object is made with that pid directly
            // and not with a prototype from weaponPid, which would give it another one.
            ASSERT_EQ(objectCreateWithFidPid(&arm, buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0), 159), 0);
        }

        std::vector<AnimationDescription> steps = registered([&] {
            _show_damage_to_object(
                victim, c.damage, kDead, arm, c.front, 0, 1, c.animation, attacker, 0);
        });
        EXPECT_EQ(deathOf(steps), c.expected);
        // Only the registered steps are of interest, so the sequence is cut short here. The next
        // check wants the victim to have stopped blocking its hex although the death was not
        // played out.
        animationStop();
        EXPECT_NE(victim->flags & OBJECT_NO_BLOCK, 0u);
        objectDestroy(victim, nullptr);
        // The player belongs to the fixture and is needed by later rows; the other attackers were
        // made for this row alone.
        if (attacker != gDude) {
            objectDestroy(attacker, nullptr);
        }
        objectDestroy(arm, nullptr);
    }
}

// Follows the whole chain of a plain fall. The lying pose comes after the fall unless violence is
// 0, and knockback turns the fall into a move without changing the order of the animations.
TEST_F(ActionsDamageTest, DeathFallsAndLyingPosesInOrder)
{
    struct Case {
        const char *name;
        int violence;
        int knockback;
        std::vector<int> animations;
        bool moves;
    };

    const Case cases[] = {
        { "plain fall, then lying", 1, 0, { 20, 34 }, false },
        { "violence 0 only falls", 0, 0, { 20 }, false },
        { "knocked back, then lying", 2, 3, { 20, 34 }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.preferences.violence_level = c.violence;
        Object *victim = victimAt(kMiddle);
        // The attacker stands in direction 4, so the push goes the opposite way, along direction
        // 1. A knockback of 3 must therefore end three hexes out in that direction.
        Object *attacker = victimAt(step(kMiddle, 4, 2));
        std::vector<AnimationDescription> steps = registered([&] {
            _show_damage_to_object(
                victim, 5, kDead, nullptr, true, c.knockback, 1, 46, attacker, 0);
        });
        EXPECT_EQ(animationsOf(steps, victim), c.animations);
        const AnimationDescription *move =
            findKind(steps, victim, ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT);
        EXPECT_EQ(move != nullptr, c.moves);
        if (move != nullptr) {
            EXPECT_EQ(move->tile, step(kMiddle, 1, 3));
        }
        animationStop();
        objectDestroy(victim, nullptr);
        objectDestroy(attacker, nullptr);
    }
}

// A critter already on the ground reacts only if this blow kills it. The results field holds its
// state before the blow, while flags is what the blow adds, so the row with kDead in both
// registers no second death.
TEST_F(ActionsDamageTest, PronePoseOnlyChangesForANewDeath)
{
    struct Case {
        const char *name;
        int pose;
        int results;
        int flags;
        int violence;
        int expected;  // -1: nothing registered
    };

    const Case cases[] = {
        { "hurt while down", 20, 0x02, 0, 3, -1 },
        { "dies lying on its back", 20, 0x02, kDead, 3, 34 },
        { "dies lying on its face", 21, 0x02, kDead, 3, 35 },
        { "violence 0 keeps the fall", 21, 0x02, kDead, 0, 21 },
        { "already dead", 34, kDead, kDead, 3, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.preferences.violence_level = c.violence;
        Object *victim = victimAt(kMiddle);
        // The pose goes into the animation part of the FID, which critterFid would leave at 0;
        // that is how the victim is seen to be lying on its back (20) or its face (21).
        victim->fid = buildFid(OBJ_TYPE_CRITTER, kVictimArt, c.pose, 0, 0);
        victim->data.critter.results = c.results;
        // A knockback of 4 is passed on purpose: the check for a null move below shows that a body
        // on the ground is not pushed.
        std::vector<AnimationDescription> steps = registered(
            [&] { _show_damage_to_object(victim, 5, c.flags, nullptr, true, 4, 1, 46, gDude, 0); });
        EXPECT_EQ(deathOf(steps), c.expected);
        EXPECT_EQ(findKind(steps, victim, ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT), nullptr);
        animationStop();
        objectDestroy(victim, nullptr);
    }
}

// Covers flinches, falls, burning and knockback without a death. A critter that is only pushed
// falls and gets up again, 20 then 37 or 21 then 36, while one that is knocked down or out stays
// on the ground.
TEST_F(ActionsDamageTest, BlowsThatDoNotKill)
{
    struct Case {
        const char *name;
        int flags;
        bool front;
        int knockback;
        int art;
        std::vector<int> animations;
        bool standsAgain;  // its standing FID is set at the end
    };

    const Case cases[] = {
        { "flinch from the front", 0, true, 0, kVictimArt, { 14 }, false },
        { "flinch from behind", 0, false, 0, kVictimArt, { 15 }, false },
        { "no back flinch art", 0, false, 0, kPlainArt, { 14 }, false },
        { "knocked down, front", 0x02, true, 0, kVictimArt, { 20 }, false },
        { "knocked out, behind", 0x01, false, 0, kVictimArt, { 21 }, false },
        { "knocked down and back", 0x02, true, 2, kVictimArt, { 20 }, false },
        { "on fire", 0x400, true, 0, kVictimArt, { 33 }, true },
        { "on fire without the art", 0x400, true, 0, kPlainArt, { 14 }, false },
        { "knocked back, gets up", 0, true, 2, kVictimArt, { 20, 37 }, false },
        { "knocked back forward, gets up", 0, false, 2, kVictimArt, { 21, 36 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *victim = victimAt(kMiddle, c.art);
        std::vector<AnimationDescription> steps = registered([&] {
            _show_damage_to_object(
                victim, 3, c.flags, nullptr, c.front, c.knockback, 1, 46, gDude, 0);
        });
        EXPECT_EQ(animationsOf(steps, victim), c.animations);
        EXPECT_EQ(deathOf(steps), -1);
        // Only the burning animation ends by setting the FID again. When art 33 is missing the
        // critter flinches instead and no such step is expected.
        EXPECT_EQ(findKind(steps, victim, ANIM_KIND_SET_FID) != nullptr, c.standsAgain);
        animationStop();
        objectDestroy(victim, nullptr);
    }
}

TEST_F(ActionsDamageTest, FireDeathRunsAndBurnsDown)
{
    settings.preferences.violence_level = 3;
    Object *victim = victimAt(kMiddle);
    Object *attacker = victimAt(step(kMiddle, 4, 3));
    Object *flamer = weapon(2);
    int start = victim->tile;
    // A fixed seed makes the run repeatable. The checks still accept any distance from 2 to 5
    // hexes, so they do not depend on the exact draw.
    randomSeedPrerandom(7);
    std::vector<AnimationDescription> steps = registered(
        [&] { _show_damage_to_object(victim, 60, kDead, flamer, true, 0, 1, 46, attacker, 0); });
    EXPECT_EQ(deathOf(steps), 29);
    std::vector<int> animations = animationsOf(steps, victim);
    // Three steps are expected: burning on the spot first, a moving step between, and the burnt
    // death 29 last. The middle animation is not checked, only that a straight move exists and how
    // far it goes.
    ASSERT_EQ(animations.size(), 3u);
    EXPECT_EQ(animations.front(), 33);
    EXPECT_EQ(animations.back(), 29);
    const AnimationDescription *run = findKind(steps, victim, ANIM_KIND_MOVE_TO_TILE_STRAIGHT);
    ASSERT_NE(run, nullptr);
    int distance = tileDistanceBetween(start, run->tile);
    EXPECT_GE(distance, 2);
    EXPECT_LE(distance, 5);

    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(victim->tile, run->tile);
    // Bits 16 to 23 of the FID hold the animation, so this reads which pose the body was left in
    // once the sequence had finished.
    EXPECT_EQ((victim->fid >> 16) & 0xFF, 29);
    EXPECT_NE(victim->flags & OBJECT_FLAT, 0u);
}

TEST_F(ActionsDamageTest, FireRunStopsShortOfWallsAndExitGrids)
{
    // Whatever the draws, the run never crosses a blocked line nor ends on an exit grid.
    for (int seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        Object *victim = victimAt(kMiddle);
        // Each of the six directions gets an exit grid at distance 2 and a wall at distance 3.
        // Ending on 2 is not allowed and 3 or more is cut off, so a single hex is the only run
        // left, whatever direction is drawn.
        std::vector<Object *> fence;
        for (int rotation = 0; rotation < 6; rotation++) {
            fence.push_back(wallAt(step(kMiddle, rotation, 3)));
            fence.push_back(objectAt(step(kMiddle, rotation, 2), OBJ_TYPE_MISC, 0, kExitGridPid));
        }
        Object *flamer = weapon(2);
        randomSeedPrerandom(seed);
        std::vector<AnimationDescription> steps = registered(
            [&] { _show_damage_to_object(victim, 60, kDead, flamer, true, 0, 1, 46, gDude, 0); });
        const AnimationDescription *run = findKind(steps, victim, ANIM_KIND_MOVE_TO_TILE_STRAIGHT);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(tileDistanceBetween(kMiddle, run->tile), 1);
        EXPECT_EQ(deathOf(steps), 29);
        animationStop();
        for (Object *object : fence) {
            objectDestroy(object, nullptr);
        }
        objectDestroy(victim, nullptr);
        objectDestroy(flamer, nullptr);
    }
}

// Compares the landing hex that actionKnockdown returns with the registered move. An obstacle at 3
// leaves the victim at 2, one beyond the distance has no effect, and a distance of 40 is cut to
// 20.
TEST_F(ActionsDamageTest, KnockdownStopsBeforeWhatBlocks)
{
    enum Obstacle {
        NOTHING,
        WALL,
        EXIT_GRID
    };

    struct Case {
        const char *name;
        Obstacle obstacle;
        int obstacleSteps;
        int distance;
        int landingSteps;  // hexes out along rotation 1
    };

    const Case cases[] = {
        { "free", NOTHING, 0, 4, 4 },
        { "wall at 3", WALL, 3, 6, 2 },
        { "exit grid at 3", EXIT_GRID, 3, 6, 2 },
        { "wall next to it", WALL, 1, 6, 0 },
        { "wall beyond the distance", WALL, 5, 4, 4 },
        { "capped at 20", NOTHING, 0, 40, 20 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *victim = victimAt(kMiddle);
        Object *obstacle = nullptr;
        if (c.obstacle == WALL) {
            obstacle = wallAt(step(kMiddle, 1, c.obstacleSteps));
        } else if (c.obstacle == EXIT_GRID) {
            obstacle = objectAt(step(kMiddle, 1, c.obstacleSteps), OBJ_TYPE_MISC, 0, kExitGridPid);
        }
        // Passed by address because the call may replace the animation, as it does for a forward
        // fall without art. It is set again for each row.
        int animation = 20;
        int landing = 0;
        std::vector<AnimationDescription> steps =
            registered([&] { landing = actionKnockdown(victim, &animation, c.distance, 1, 0); });
        EXPECT_EQ(landing, step(kMiddle, 1, c.landingSteps));
        const AnimationDescription *move =
            findKind(steps, victim, ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT);
        // With the first hex blocked the victim still falls, but where it stands: the landing is
        // its own hex and the step is a plain animation, not a move.
        if (c.landingSteps == 0) {
            EXPECT_EQ(move, nullptr);
            EXPECT_NE(findKind(steps, victim, ANIM_KIND_ANIMATE), nullptr);
        } else {
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->tile, landing);
            EXPECT_EQ(move->animation, 20);
        }
        animationStop();
        objectDestroy(obstacle, nullptr);
        objectDestroy(victim, nullptr);
    }
}

TEST_F(ActionsDamageTest, KnockdownEndsBeforeTheGridEdge)
{
    int toEdge = 0;
    // Walks out in direction 0 until an edge hex is found. Starting three hexes before it, a
    // knockback of 10 may cover only two, which ends one hex short of the edge.
    while (!tileIsEdge(step(kMiddle, 0, toEdge))) {
        toEdge++;
    }
    int tile = step(kMiddle, 0, toEdge - 3);
    Object *victim = victimAt(tile);
    int animation = 20;
    int landing = -1;
    registered([&] { landing = actionKnockdown(victim, &animation, 10, 0, 0); });
    EXPECT_EQ(landing, step(tile, 0, 2));

    // On the edge itself there is nowhere to go.
    objectSetLocation(victim, step(kMiddle, 0, toEdge), 0, nullptr);
    // The sequence from the first knockdown is still live, since nothing has run it. It is stopped
    // before the same victim is given another.
    animationStop();
    registered([&] { landing = actionKnockdown(victim, &animation, 10, 0, 0); });
    EXPECT_EQ(landing, victim->tile);
}

TEST_F(ActionsDamageTest, KnockdownRefusedOrFallingForward)
{
    Object *steady = victimAt(kMiddle, kVictimArt, kNoKnockback);
    int animation = 20;
    int landing = 0;
    std::vector<AnimationDescription> steps =
        registered([&] { landing = actionKnockdown(steady, &animation, 5, 1, 0); });
    // The -1 can only come from the call, because landing was set to 0 before it. It means
    // refused, which differs from landing on the victim's own hex after a fall on the spot.
    EXPECT_EQ(landing, -1);
    EXPECT_TRUE(animationsOf(steps, steady).empty());
    animationStop();

    // With the flag a knocked-down critter only falls where it stands.
    steps = registered(
        [&] { _show_damage_to_object(steady, 3, 0x02, nullptr, true, 5, 1, 46, gDude, 0); });
    EXPECT_EQ(animationsOf(steps, steady), std::vector<int> { 20 });
    EXPECT_EQ(findKind(steps, steady, ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT), nullptr);
    animationStop();

    // A forward fall without its art becomes a fall back.
    Object *noFront = victimAt(step(kMiddle, 3, 5), kNoFrontArt);
    // Asks for the forward fall 21, which this art lacks. The variable must come back as 20, while
    // the direction and the two hexes of knockback stay as requested.
    animation = 21;
    steps = registered([&] { landing = actionKnockdown(noFront, &animation, 2, 1, 0); });
    EXPECT_EQ(animation, 20);
    EXPECT_EQ(landing, step(noFront->tile, 1, 2));
}

// A fall needs free hexes at distance 1 and 2 on the side it goes to. A blocked or missing forward
// fall becomes 20 and a blocked fall back becomes 21, unless there is no art for 21; animations
// other than these two pass through unchanged.
TEST_F(ActionsDamageTest, PickFall)
{
    struct Case {
        const char *name;
        int animation;
        int art;
        std::vector<int> blocked;  // directions from the critter (rotation 0), distance 1 or 2
        // Parallel to blocked: entry n is the distance of the wall in direction blocked[n]. The
        // loop takes its length from blocked, so both lists must be equally long.
        std::vector<int> distances;
        int expected;
    };

    // Facing 0: ahead is direction 0, behind direction 3.
    const Case cases[] = {
        { "forward, free", 21, kVictimArt, {}, {}, 21 },
        { "forward, blocked ahead", 21, kVictimArt, { 0 }, { 1 }, 20 },
        { "forward, blocked two ahead", 21, kVictimArt, { 0 }, { 2 }, 20 },
        { "forward without art", 21, kNoFrontArt, {}, {}, 20 },
        { "back, free", 20, kVictimArt, {}, {}, 20 },
        { "back, blocked behind", 20, kVictimArt, { 3 }, { 1 }, 21 },
        { "back, blocked two behind", 20, kVictimArt, { 3 }, { 2 }, 21 },
        { "back, blocked, no forward art", 20, kNoFrontArt, { 3 }, { 1 }, 20 },
        { "any other", 14, kVictimArt, { 0, 3 }, { 1, 1 }, 14 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *critter = victimAt(kMiddle, c.art);
        std::vector<Object *> walls;
        for (size_t index = 0; index < c.blocked.size(); index++) {
            walls.push_back(wallAt(step(kMiddle, c.blocked[index], c.distances[index])));
        }
        EXPECT_EQ(_pick_fall(critter, c.animation), c.expected);
        for (Object *wall : walls) {
            objectDestroy(wall, nullptr);
        }
        objectDestroy(critter, nullptr);
    }
}

// The same critter is passed as victim and attacker, as when a weapon fails the one who uses it.
// Each outcome must hold whether the sequence runs to its end or is cut short, so a weapon is not
// left half removed.
TEST_F(ActionsDamageTest, WeaponsThatFailTheirWielder)
{
    struct Case {
        const char *name;
        int flags;
        bool cutShort;
        bool onMap;  // the weapon lies on the map afterwards
        bool gone;   // the weapon was destroyed
    };

    const Case cases[] = {
        { "explodes", 0x1000, false, false, true },
        { "explodes, cut short", 0x1000, true, false, true },
        { "destroyed", 0x2000, false, false, true },
        { "dropped", 0x4000, false, true, false },
        { "dropped, cut short", 0x4000, true, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *critter = victimAt(kMiddle);
        Object *gun = give(critter, weaponPid(0));
        std::vector<AnimationDescription> steps = registered(
            [&] { _show_damage_to_object(critter, 0, c.flags, gun, true, 0, 1, 46, critter, 0); });
        ASSERT_FALSE(steps.empty());
        if (c.cutShort) {
            animationStop();
        } else {
            ASSERT_TRUE(runUntilIdle());
            animationStop();
        }
        bool held = false;
        for (int index = 0; index < critter->data.inventory.length; index++) {
            // Compares addresses only and does not look into gun, which may have been destroyed by
            // now. The search of the map below follows the same rule.
            held = held || critter->data.inventory.items[index].item == gun;
        }
        EXPECT_FALSE(held);
        bool onMap = false;
        for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
             object = objectFindNextAtElevation()) {
            onMap = onMap || object == gun;
        }
        EXPECT_EQ(onMap, c.onMap);
        // That the weapon itself is gone follows from the two searches above, which found it
        // neither held nor on the map. What remains to check is that no explosion object was left.
        if (c.gone) {
            EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
        }
        objectDestroy(critter, nullptr);
    }
}

// Calls the death callback directly, without a sequence. Which deaths scatter the inventory
// depends on the animation and the critter's flags: 30 and 31 drop it and the fall 20 does not,
// and the flags 0x40 and 0x1000 keep it even for 31.
TEST_F(ActionsDamageTest, DeathCallbackLaysTheBodyDown)
{
    struct Case {
        const char *name;
        int critterFlags;
        int animation;
        bool flat;
        bool drops;
    };

    const Case cases[] = {
        { "a fall", 0, 20, true, false },
        { "blown apart drops everything", 0, 30, true, true },
        { "blown up drops everything", 0, 31, true, true },
        { "stays upright", 0x800, 31, false, true },
        { "never drops", 0x40, 31, true, false },
        { "special death keeps its things", 0x1000, 31, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *critter = victimAt(kMiddle, kVictimArt, c.critterFlags);
        Object *rock = give(critter, addItemProto(ITEM_TYPE_MISC, 1));
        // A nonzero outline gives the callback something to switch off; the check below looks for
        // the disabled bit.
        critter->outline = 1;
        EXPECT_EQ(_show_death(critter, (void *)(intptr_t)c.animation), 0);
        EXPECT_EQ((critter->flags & OBJECT_FLAT) != 0, c.flat);
        // Lying flat and no longer blocking go together, so one field serves both checks. The
        // critter with flag 0x800 stays upright and keeps blocking its hex.
        EXPECT_EQ((critter->flags & OBJECT_NO_BLOCK) != 0, c.flat);
        EXPECT_NE(critter->outline & OUTLINE_DISABLED, 0u);
        EXPECT_EQ(rock->owner == nullptr, c.drops);
        if (c.drops) {
            EXPECT_EQ(rock->tile, kMiddle);
        }
        objectDestroy(critter, nullptr);
    }
}

// Decides who reacts to one attack from the attacker's flags alone. Without kHit the defender does
// nothing. The attacker reacts to 0x40000 or 0x200, and to 0x400000 only when it did not also hit.
TEST_F(ActionsDamageTest, ShowDamagePingsExtrasAndLetsTheRightOnesReact)
{
    Object *attacker = victimAt(step(kMiddle, 4, 2));
    Object *defender = victimAt(kMiddle);
    Object *bystander = victimAt(step(kMiddle, 1, 2));
    Object *rock = objectAt(step(kMiddle, 2, 2), OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_MISC, 1));

    struct Case {
        const char *name;
        int attackerFlags;
        bool defenderReacts;
        bool attackerReacts;
    };

    const Case cases[] = {
        { "a hit", kHit, true, false },
        { "a miss", 0, false, false },
        { "hurt itself while hitting", kHit | 0x40000, true, true },
        { "critical miss", 0x200, false, true },
        { "backwash of its own blast", 0x400000, false, true },
        { "backwash while hitting", kHit | 0x400000, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised, so flags, damage and extras that a row does not set start out empty
        // instead of holding leftovers from the row before.
        Attack attack {};
        attack.attacker = attacker;
        attack.hitMode = HIT_MODE_PUNCH;
        attack.defender = defender;
        attack.attackerFlags = c.attackerFlags;
        attack.extrasLength = 2;
        attack.extras[0] = rock;
        attack.extras[1] = bystander;
        std::vector<AnimationDescription> steps = registered([&] { _show_damage(&attack, 16, 3); });
        int pings = 0;
        for (const AnimationDescription &s : steps) {
            pings += s.kind == ANIM_KIND_PING;
        }
        // Two extras are listed but only one is a critter, so a single ping is expected: the rock
        // gets none. The bystander must not react within this sequence, as the check on its
        // animations shows.
        EXPECT_EQ(pings, 1);
        EXPECT_EQ(!animationsOf(steps, defender).empty(), c.defenderReacts);
        EXPECT_EQ(!animationsOf(steps, attacker).empty(), c.attackerReacts);
        EXPECT_TRUE(animationsOf(steps, bystander).empty());
        animationStop();
    }
}

TEST_F(ActionsDamageTest, ExtrasReactInSequencesOfTheirOwn)
{
    Object *attacker = victimAt(step(kMiddle, 4, 2));
    Object *first = victimAt(kMiddle);
    Object *second = victimAt(step(kMiddle, 1, 2));
    Attack attack {};
    attack.attacker = attacker;
    attack.hitMode = HIT_MODE_PUNCH;
    attack.extrasLength = 2;
    attack.extras[0] = first;
    attack.extras[1] = second;
    attack.extrasFlags[1] = kDead;
    attack.extrasDamage[1] = 30;
    // Called without the registered helper because it opens its own sequences, one for each
    // critter. The slots are then found by searching for the steps of each victim.
    ASSERT_EQ(_show_damage_extras(&attack), 0);
    int firstSlot = slotOf(first);
    int secondSlot = slotOf(second);
    ASSERT_NE(firstSlot, -1);
    ASSERT_NE(secondSlot, -1);
    EXPECT_NE(firstSlot, secondSlot);
    for (int slot : { firstSlot, secondSlot }) {
        // The priority flag protects these reactions from being cleared by a later request, the
        // protection that the two priority tests for explosions run into.
        EXPECT_NE(animationGetSequence(slot)->flags & ANIMATION_SEQUENCE_PRIORITY, 0u);
    }
    ASSERT_TRUE(runUntilIdle());
    EXPECT_NE(second->flags & OBJECT_FLAT, 0u);
    // Only the second extra was given kDead, so the first must still be standing after the same
    // wait.
    EXPECT_EQ(first->flags & OBJECT_FLAT, 0u);
}

TEST_F(ActionsDamageTest, HideProjectileKeepsItOutOfTheSave)
{
    Object *rock = objectAt(kMiddle, OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_MISC, 1));
    // The first argument is passed as null here and is not needed. A null projectile is accepted
    // too and also returns 0.
    EXPECT_EQ(hideProjectile(nullptr, rock), 0);
    EXPECT_NE(rock->flags & OBJECT_HIDDEN, 0u);
    EXPECT_NE(rock->flags & OBJECT_NOT_SAVED, 0u);
    EXPECT_EQ(hideProjectile(nullptr, nullptr), 0);
}

class ActionsExplodeTest : public ActionsDamageTest { };

TEST_F(ActionsExplodeTest, RefusedPlacesAndASecondAnimatedExplosion)
{
    DebugCapture capture;
    // These values lie just outside the valid range at either end, as do the elevations -1 and 3
    // below. The refusals are tried with and without animation.
    for (int tile : { -1, HEX_GRID_SIZE }) {
        EXPECT_EQ(actionExplode(tile, 0, 1, 2, nullptr, false), -1);
    }
    for (int elevation : { -1, 3 }) {
        EXPECT_EQ(actionExplode(kMiddle, elevation, 1, 2, nullptr, true), -1);
    }
    EXPECT_TRUE(capture.contains("action_explode"));

    Object *victim = victimAt(step(kMiddle, 1, 5));
    ASSERT_EQ(actionExplode(kMiddle, 0, 1, 2, nullptr, true), 0);
    EXPECT_TRUE(_action_explode_running());
    int objects = objectsWithFid(kExplosionFid);
    EXPECT_EQ(objects, 7);
    int hitPoints = victim->data.critter.hitPoints;
    // An animated explosion that is still running makes the next one return -2, apart from the -1
    // of a bad place. The object count and the hit points of the victim on that hex show that it
    // was turned away before it did anything.
    EXPECT_EQ(actionExplode(step(kMiddle, 1, 5), 0, 50, 50, nullptr, true), -2);
    EXPECT_EQ(objectsWithFid(kExplosionFid), objects);
    EXPECT_EQ(victim->data.critter.hitPoints, hitPoints);

    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(_action_explode_running());
    EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    EXPECT_FALSE(gameUiIsDisabled());
}

TEST_F(ActionsExplodeTest, EmptyHexStillHurtsTheCrittersAround)
{
    std::vector<Object *> around;
    for (int rotation : { 0, 2, 4 }) {
        around.push_back(victimAt(step(kMiddle, rotation, 1)));
    }
    // No critter stands on the blast hex, so the explosion has no defender. The three around it
    // come in through the probe and must be hurt all the same.
    gExtrasToAdd = around;
    std::vector<int> before;
    for (Object *critter : around) {
        before.push_back(critter->data.critter.hitPoints);
    }
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated);
        ASSERT_EQ(actionExplode(kMiddle, 0, 4, 4, nullptr, animated), 0);
        ASSERT_TRUE(runUntilIdle());
        animationStop();
        for (size_t index = 0; index < around.size(); index++) {
            // Hit points are not restored between the two passes, so the losses add up: 4 after
            // the pass without animation and 8 after the animated one.
            int expected = before[index] - 4 * (animated ? 2 : 1);
            EXPECT_EQ(around[index]->data.critter.hitPoints, expected);
        }
        EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    }
}

TEST_F(ActionsExplodeTest, DamageLessThresholdAndResistanceWithKnockback)
{
    Object *target = victimAt(kMiddle);
    // Damage type 6 is added to the first threshold and resistance stats to reach the pair that an
    // explosion is measured against.
    setBase(target, STAT_DAMAGE_THRESHOLD + 6, 5);
    setBase(target, STAT_DAMAGE_RESISTANCE + 6, 50);
    toughen(target, 100);
    int start = target->tile;
    ASSERT_EQ(actionExplode(kMiddle, 0, 45, 45, nullptr, true), 0);
    // The interface is locked as soon as the animated explosion has been registered, and must be
    // free again once the sequence is done.
    EXPECT_TRUE(gameUiIsDisabled());
    // 45 - 5 = 40, less half: 20 points and 2 hexes away from the blast.
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(target->data.critter.hitPoints, 80);
    EXPECT_EQ(tileDistanceBetween(start, target->tile), 2);
    EXPECT_FALSE(gameUiIsDisabled());
    EXPECT_FALSE(_action_explode_running());
}

TEST_F(ActionsExplodeTest, NotAnimatedKillsAtOnceAndRewardsThePlayer)
{
    Object *target = victimAt(kMiddle);
    Object *neighbour = victimAt(step(kMiddle, 1, 1));
    Object *survivor = victimAt(step(kMiddle, 3, 1));
    // With 500 hit points this one outlives a blast of 200, so the same call shows both sides: the
    // dead give experience, the survivor remembers who hit it.
    toughen(survivor, 500);
    survivor->data.critter.team = 1;
    setExperience(target, 50);
    setExperience(neighbour, 70);
    gExtrasToAdd = { neighbour, survivor };
    int experience = pcGetStat(PC_STAT_EXPERIENCE);

    ASSERT_EQ(actionExplode(kMiddle, 0, 200, 200, gDude, false), 0);
    EXPECT_TRUE(critterIsDead(target));
    EXPECT_TRUE(critterIsDead(neighbour));
    EXPECT_FALSE(critterIsDead(survivor));
    EXPECT_EQ(survivor->data.critter.whoHitMe, gDude);
    // The target is worth 50 and the neighbour 70, which makes 120. The survivor adds nothing.
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), experience + 120);
    EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    EXPECT_EQ(runningSequences(), 0);
    EXPECT_FALSE(gameUiIsDisabled());

    // The dead are no one's kill a second time.
    ASSERT_EQ(actionExplode(step(kMiddle, 1, 1), 0, 200, 200, gDude, false), 0);
    // The neighbour's body lies on the blast hex and the probe still lists it, yet the total has
    // not moved, so a critter that is already dead is not counted again.
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), experience + 120);
}

// A survivor hurt outside combat asks for a fight with whoever set off the blast. There is no
// request during combat, where bit 1 of the state is set, or when no source is given.
TEST_F(ActionsExplodeTest, LivingVictimOutsideCombatStartsAFightWithTheSource)
{
    Object *source = victimAt(step(kMiddle, 3, 6));
    source->data.critter.team = 1;
    Object *target = victimAt(kMiddle);
    toughen(target, 500);

    struct Case {
        const char *name;
        Object *source;
        int combatState;
        size_t requests;
    };

    const Case cases[] = {
        { "with a source", source, 0x02, 1 },
        { "in combat", source, 0x03, 0 },
        { "without a source", nullptr, 0x02, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gCombatRequests.clear();
        target->data.critter.whoHitMe = nullptr;
        gCombatState = c.combatState;
        ASSERT_EQ(actionExplode(kMiddle, 0, 3, 3, c.source, false), 0);
        // Put back before the checks, since a failing ASSERT leaves the test at once and would
        // otherwise keep the combat bit set for later ones.
        gCombatState = 0x02;
        // The source is remembered in every row, also during combat. Without one the field stays
        // null, as it was cleared above.
        EXPECT_EQ(target->data.critter.whoHitMe, c.source);
        ASSERT_EQ(gCombatRequests.size(), c.requests);
        if (c.requests != 0) {
            // The roles are turned round: the victim is the attacker in the request and the source
            // of the blast its defender. The other fields set no limit or bonus, with damage from
            // 0 to INT_MAX.
            EXPECT_EQ(gCombatRequests[0].attacker, target);
            EXPECT_EQ(gCombatRequests[0].defender, source);
            EXPECT_EQ(gCombatRequests[0].minDamage, 0);
            EXPECT_EQ(gCombatRequests[0].maxDamage, INT_MAX);
            EXPECT_EQ(gCombatRequests[0].accuracyBonus, 0);
            EXPECT_EQ(gCombatRequests[0].damageBonus, 0);
        }
        // Drops the request that was just made, so that it is not still pending when the next row
        // sets off its blast.
        scriptsClearPendingRequests();
    }
}

TEST_F(ActionsExplodeTest, TemporaryObjectsGoEvenWhenCutShort)
{
    Object *target = victimAt(kMiddle);
    toughen(target, 100);
    ASSERT_EQ(actionExplode(kMiddle, 0, 10, 10, gDude, true), 0);
    EXPECT_EQ(objectsWithFid(kExplosionFid), 7);
    // One tick starts the sequence without finishing it. The stop that follows then has to remove
    // the seven temporary objects, clear the running flag and unlock the interface.
    tick();
    animationStop();
    EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    EXPECT_FALSE(_action_explode_running());
    EXPECT_FALSE(gameUiIsDisabled());
    // The report ran all the same.
    EXPECT_EQ(target->data.critter.hitPoints, 90);
}

TEST_F(ActionsExplodeTest, DefenderInAPrioritySequenceFailsTheExplosion)
{
    Object *target = victimAt(kMiddle);
    int hitPoints = target->data.critter.hitPoints;
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    // A priority sequence is one that the explosion may not clear. It is registered and left live
    // before the blast, so the target cannot be given a reaction.
    _register_priority(1);
    animationRegisterAnimate(target, 14, 0);
    ASSERT_EQ(reg_anim_end(), 0);

    DebugCapture capture;
    // The failure must undo everything: no flag, no temporary objects, a free interface and
    // unchanged hit points. Compare the next test, where a busy extra does not stop the blast.
    EXPECT_EQ(actionExplode(kMiddle, 0, 10, 10, nullptr, true), -1);
    EXPECT_TRUE(capture.contains("Cannot clear target's animation for action_explode!\n"));
    EXPECT_FALSE(_action_explode_running());
    EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    EXPECT_FALSE(gameUiIsDisabled());
    EXPECT_EQ(target->data.critter.hitPoints, hitPoints);
}

TEST_F(ActionsExplodeTest, ExtraInAPrioritySequenceIsHurtWithoutItsReaction)
{
    Object *extra = victimAt(step(kMiddle, 1, 1));
    toughen(extra, 100);
    gExtrasToAdd = { extra };
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    _register_priority(1);
    animationRegisterAnimate(extra, 14, 0);
    ASSERT_EQ(reg_anim_end(), 0);

    DebugCapture capture;
    // Returns 0 because only the defender is essential to the explosion. The extra loses its
    // reaction, with a note in the log, but its 10 points of damage are still dealt.
    ASSERT_EQ(actionExplode(kMiddle, 0, 10, 10, nullptr, true), 0);
    EXPECT_TRUE(capture.contains("Cannot clear extra's animation for action_explode!\n"));
    ASSERT_TRUE(runUntilIdle());
    animationStop();
    EXPECT_EQ(extra->data.critter.hitPoints, 90);
    EXPECT_EQ(objectsWithFid(kExplosionFid), 0);
    EXPECT_FALSE(_action_explode_running());
}

class ActionsScriptedDamageTest : public ActionsDamageTest { };

// The threshold is taken off first and the resistance as a percentage of the rest: 30 less 10 is
// 20, less 25 percent is 15. The part resisted is rounded down, so half of 13 resists 6 and 7 get
// through. Bypass ignores both and deals the maximum, 40.
TEST_F(ActionsScriptedDamageTest, DamageByTypeThresholdResistanceAndBypass)
{
    struct Case {
        const char *name;
        int minDamage;
        int maxDamage;
        int damageType;
        bool bypass;
        int threshold;
        int resistance;
        int expected;
    };

    const Case cases[] = {
        { "bypass deals the maximum", 3, 40, 1, true, 50, 60, 40 },
        { "threshold then resistance", 30, 30, 1, false, 10, 25, 15 },
        { "resistance rounds the loss down", 13, 13, 6, false, 0, 50, 7 },
        { "below the threshold", 5, 5, 2, false, 10, 0, 0 },
        { "at the threshold", 30, 30, 3, false, 30, 50, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *target = victimAt(kMiddle);
        setBase(target, STAT_DAMAGE_THRESHOLD + c.damageType, c.threshold);
        setBase(target, STAT_DAMAGE_RESISTANCE + c.damageType, c.resistance);
        toughen(target, 100);
        // Without animation the damage is dealt inside the call, so hit points, temporary objects
        // and the interface can be checked straight away.
        actionDamage(kMiddle, 0, c.minDamage, c.maxDamage, c.damageType, false, c.bypass);
        EXPECT_EQ(target->data.critter.hitPoints, 100 - c.expected);
        EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
        EXPECT_FALSE(gameUiIsDisabled());
        objectDestroy(target, nullptr);
    }
}

// Thirty points push a critter three hexes, just as twenty pushed it two in the explosion test.
// The damage, 500 to 470, is the same in each row; only the push is withheld.
TEST_F(ActionsScriptedDamageTest, KnockbackExceptForTypeFourMultiHexAndTheFlag)
{
    struct Case {
        const char *name;
        int damageType;
        bool multiHex;
        int critterFlags;
        bool bypass;
        int distance;
    };

    const Case cases[] = {
        { "knocked back", 0, false, 0, false, 3 },
        { "type 4", 4, false, 0, false, 0 },
        { "multi-hex", 0, true, 0, false, 0 },
        { "no knockback flag", 0, false, kNoKnockback, false, 0 },
        { "bypass", 0, false, 0, true, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *target = victimAt(kMiddle, kVictimArt, c.critterFlags, 0);
        if (c.multiHex) {
            target->flags |= OBJECT_MULTI_HEX;
        }
        toughen(target, 500);
        int start = target->tile;
        actionDamage(kMiddle, 0, 30, 30, c.damageType, true, c.bypass);
        // Unlike an animated explosion, scripted damage leaves the interface usable while its
        // animation is still running.
        EXPECT_FALSE(gameUiIsDisabled());
        ASSERT_TRUE(runUntilIdle());
        animationStop();
        EXPECT_EQ(target->data.critter.hitPoints, 470);
        EXPECT_EQ(tileDistanceBetween(start, target->tile), c.distance);
        EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
        objectDestroy(target, nullptr);
    }
}

TEST_F(ActionsScriptedDamageTest, KillsWithTheBloodiestDeathOfItsType)
{
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated);
        Object *target = victimAt(kMiddle);
        actionDamage(kMiddle, 0, 999, 999, 3, animated, true);
        ASSERT_TRUE(runUntilIdle());
        animationStop();
        EXPECT_TRUE(critterIsDead(target));
        // Without animation no death is played, so the pose is only checked for the animated pass.
        // There type 3 must leave the body in 32.
        if (animated) {
            EXPECT_EQ((target->fid >> 16) & 0xFF, 32);
        }
        EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
        objectDestroy(target, nullptr);
    }
}

// Damage types 0 to 6 are accepted, so -1 and 7 are the nearest values outside. The tile and
// elevation limits are tried in the same way, each with the other arguments valid.
TEST_F(ActionsScriptedDamageTest, RefusesWhatWouldIndexPastItsTables)
{
    Object *target = victimAt(kMiddle);
    int hitPoints = target->data.critter.hitPoints;
    DebugCapture capture;

    struct Case {
        int tile;
        int elevation;
        int damageType;
    };

    const Case cases[] = {
        { kMiddle, 0, -1 },
        { kMiddle, 0, 7 },
        { -1, 0, 0 },
        { HEX_GRID_SIZE, 0, 0 },
        { kMiddle, 3, 0 },
        { kMiddle, -1, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tile << " " << c.elevation << " " << c.damageType);
        // The call returns nothing, so the log line is the only sign of a refusal. Clearing the
        // capture makes each row produce its own.
        capture.clear();
        actionDamage(c.tile, c.elevation, 5, 5, c.damageType, true, false);
        EXPECT_TRUE(capture.contains("action_damage"));
    }
    EXPECT_EQ(target->data.critter.hitPoints, hitPoints);
    EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
    EXPECT_FALSE(gameUiIsDisabled());
    EXPECT_EQ(runningSequences(), 0);
}

// Shows the difference between the two ways of dealing damage. The animated one needs the target's
// animation and gives up when it cannot have it, while the other needs none and still takes 20
// points.
TEST_F(ActionsScriptedDamageTest, TargetInAPrioritySequenceFailsTheAnimatedDamage)
{
    Object *target = victimAt(kMiddle);
    toughen(target, 100);
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    _register_priority(1);
    animationRegisterAnimate(target, 14, 0);
    ASSERT_EQ(reg_anim_end(), 0);

    actionDamage(kMiddle, 0, 20, 20, 0, true, false);
    // The one sequence still live is the priority one registered above; the refused call added
    // none.
    EXPECT_EQ(runningSequences(), 1);
    EXPECT_EQ(target->data.critter.hitPoints, 100);
    EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
    EXPECT_FALSE(gameUiIsDisabled());

    // Not animated, it is dealt all the same.
    actionDamage(kMiddle, 0, 20, 20, 0, false, false);
    EXPECT_EQ(target->data.critter.hitPoints, 80);
}

TEST_F(ActionsScriptedDamageTest, CutShortStillReportsAndCleansUp)
{
    Object *target = victimAt(kMiddle);
    toughen(target, 100);
    // The knockback keeps the report waiting behind the fall.
    actionDamage(kMiddle, 0, 20, 20, 0, true, false);
    // Nothing is lost yet and the temporary object still exists, because the report comes later in
    // the sequence. Stopping the sequence must then deal the 20 points and remove the object.
    EXPECT_EQ(target->data.critter.hitPoints, 100);
    EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 1);
    animationStop();
    EXPECT_EQ(target->data.critter.hitPoints, 80);
    EXPECT_EQ(objectsWithFid(kScriptedDamageFid), 0);
    EXPECT_FALSE(gameUiIsDisabled());
}

}  // namespace
