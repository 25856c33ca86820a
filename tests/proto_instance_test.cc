/*
 * The tests run the actions on single objects, such as looking, examining, picking up, dropping,
 * destroying and using, in the world that InstanceWorldFixture builds, and check return codes,
 * texts and changed state. Texts arrive in gSunk when sink is passed and on the monitor otherwise,
 * so a test clears the one it reads between cases. Probes and seam setters fix skill rolls, perk
 * ranks, the timer answer and the explosion's victims. Scripts are attached by row, and the row
 * decides whether a script is plain, overrides the default or returns a value.
 */
#include "proto_instance.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "debug_capture.h"
#include "instance_world_fixture.h"
#include "inventory.h"
#include "item.h"
#include "queue.h"
#include "random.h"
#include "skill.h"

namespace {

using instance_world_fixture::gSunk;
using instance_world_fixture::sink;

// Tests put prototypes at exactly these numbers with itemProtoAt. Apart from the cell, which is
// ammunition, they are plain misc items, so it is the pid and not the item type that brings out
// their special handling.
constexpr int kMoneyPid = 41;
constexpr int kKitPid = 47;
constexpr int kDynamitePid = 51;
constexpr int kFlarePid = 79;
constexpr int kCellPid = 38;

// Guards made in one test share the prototype mCritterPid. A change to its base stats therefore
// reaches guards already placed, and the next guard() call overwrites the gender and the maximum
// hit points again.
class ProtoInstanceTest : public InstanceWorldFixture {
protected:
    void SetUp() override
    {
        InstanceWorldFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns only from there; without this check the
        // prototype would be added to a half-built world.
        if (HasFatalFailure()) {
            return;
        }
        mCritterPid = addCritterProto();
        // Guards get team 1, so they are on another side than the player unless a test changes it.
        gDude->data.critter.team = 0;
    }

    // A critter at full health with its maximum set to 20.
    Object *guard(int gender = 0)
    {
        // Guards share the tile kMiddle + 2, even when several exist at once.
        Object *critter = placeCritter(mCritterPid, kMiddle + 2);
        Proto *proto;
        EXPECT_EQ(protoGetProto(critter->pid, &proto), 0);
        // This writes to the shared prototype and not to the critter, so guard(1) also changes the
        // gender of guards made earlier in the test.
        proto->critter.data.baseStats[STAT_GENDER] = gender;
        proto->critter.data.baseStats[STAT_MAXIMUM_HIT_POINTS] = 20;
        proto->critter.data.bonusStats[STAT_MAXIMUM_HIT_POINTS] = 0;
        // Read back through critterGetStat after the base and bonus values are set, so that the
        // critter starts full by the same figure the examining code compares with.
        critter->data.critter.hitPoints = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
        critter->data.critter.team = 1;
        return critter;
    }

    // Sets the dead bit only. Hit points stay as they were, so a dead guard may still have 20 of
    // them.
    static void kill(Object *critter)
    {
        critter->data.critter.results |= CRITTER_RESULT_DEAD;
    }

    int mCritterPid = 0;
};

TEST_F(ProtoInstanceTest, ScriptIdOfAnInstance)
{
    Object *box = makeObject(itemProto(ITEM_TYPE_MISC));
    // Starts at 0 so that the -1 expected below must have been written by _obj_sid, which reports
    // a missing script both in its return value and through the pointer.
    int sid = 0;
    EXPECT_EQ(_obj_sid(box, &sid), -1);
    EXPECT_EQ(sid, -1);
    int own = attachScript(box, kPlainRow);
    EXPECT_EQ(_obj_sid(box, &sid), 0);
    EXPECT_EQ(sid, own);
}

// Looking returns -1 in each table case and for the dead looker too, so the code says nothing
// about what happened. The texts in gSunk and the script mark tell the cases apart.
TEST_F(ProtoInstanceTest, LookAtLiveDeadAndScripted)
{
    struct Case {
        const char *name;
        bool dead;
        int row;  // -1 no script
        std::vector<std::string> shown;
    };

    const Case cases[] = {
        { "live", false, -1, { "Live Guard." } },
        { "plain script", false, kPlainRow, { "Live Guard." } },
        { "overriding script", false, kOverrideRow, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *critter = guard();
        if (c.row != -1) {
            attachScript(critter, c.row, SCRIPT_TYPE_CRITTER);
        }
        gSunk.clear();
        // Marks left by an earlier case could make ran report a procedure that did not run in this
        // one.
        scripting_fixture::gMarks.clear();
        EXPECT_EQ(_obj_look_at_func(gDude, critter, sink), -1);
        EXPECT_EQ(gSunk, c.shown);
        // The look procedure runs whenever a script is attached; only the overriding row also
        // keeps back the default text.
        EXPECT_EQ(ran(critter, SCRIPT_PROC_LOOK_AT), c.row != -1);
    }

    // A dead one is told by one of two texts, chosen at random.
    Object *dead = guard();
    kill(dead);
    bool seen[2] = {};
    // If both texts are equally likely, 40 rounds miss one of them with a chance of 2 in 2^40, so
    // the check below does not fail by bad luck.
    for (int round = 0; round < 40; round++) {
        gSunk.clear();
        _obj_look_at_func(gDude, dead, sink);
        ASSERT_EQ(gSunk.size(), 1u);
        seen[0] = seen[0] || gSunk[0] == "Dead Guard.";
        seen[1] = seen[1] || gSunk[0] == "Corpse Guard.";
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    // A dead looker sees nothing; the monitor is the default sink.
    kill(gDude);
    gSunk.clear();
    EXPECT_EQ(_obj_look_at_func(gDude, dead, sink), -1);
    EXPECT_TRUE(gSunk.empty());
    // Clearing the results brings the player back to life, as a dead looker would leave the
    // monitor empty.
    gDude->data.critter.results = 0;
    _obj_look_at(gDude, guard());
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Live Guard." }));
}

TEST_F(ProtoInstanceTest, ExamineHealthTexts)
{
    struct Case {
        const char *name;
        int hitPoints;
        bool dead;
        std::vector<std::string> shown;
    };

    // With the maximum of 20 set by guard, 5, 10 and 20 points are 25, 50 and 100 percent. The
    // last two cases separate the two signs of death: the first has the dead bit with full points,
    // the second no points without the bit, and both give the same text.
    const Case cases[] = {
        { "a quarter", 5, false, { "A guard.", "He is almost dead." } },
        { "half", 10, false, { "A guard.", "He is badly hurt." } },
        { "full", 20, false, { "A guard.", "He is unhurt." } },
        // A dead critter's description is not told, only its state.
        { "dead", 20, true, { "He is dead." } },
        { "no hit points", 0, false, { "He is dead." } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *critter = guard();
        critter->data.critter.hitPoints = c.hitPoints;
        if (c.dead) {
            kill(critter);
        }
        gSunk.clear();
        EXPECT_EQ(_obj_examine_func(gDude, critter, sink), 0);
        EXPECT_EQ(gSunk, c.shown);
    }
}

TEST_F(ProtoInstanceTest, ExamineScriptsAndLookers)
{
    // An overriding description hides the description; the player still gets the details.
    Object *critter = guard();
    // 5 of 20 points gives a health text that differs from that of an unhurt guard, so the one
    // line left shows that the details were worked out after the override.
    critter->data.critter.hitPoints = 5;
    attachScript(critter, kOverrideRow, SCRIPT_TYPE_CRITTER);
    EXPECT_EQ(_obj_examine_func(gDude, critter, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "He is almost dead." }));

    // Another looker gets no details; a dead one nothing at all.
    Object *other = guard();
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(other, guard(), sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A guard." }));
    kill(other);
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(other, guard(), sink), -1);
    EXPECT_TRUE(gSunk.empty());

    // No description: the placeholder message.
    Object *box = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    Proto *proto;
    ASSERT_EQ(protoGetProto(box->pid, &proto), 0);
    // Changed in the loaded prototype, after the object was made; -1 names no message, so the
    // lookup of a description finds nothing.
    proto->messageId = -1;
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(gDude, box, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "Plain thing." }));

    // The player about the player.
    gSunk.clear();
    gDude->data.critter.hitPoints = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    EXPECT_EQ(_obj_examine_func(gDude, gDude, sink), 0);
    ASSERT_FALSE(gSunk.empty());
    // Only the last text is compared, which keeps the test independent of whatever description of
    // the player comes before it.
    EXPECT_EQ(gSunk.back(), "You are unhurt.");
}

// In each of these gaps examining still returns 0 and tells the description; the part that could
// not be worked out shows up only in the debug output.
TEST_F(ProtoInstanceTest, ExamineDetailGapsAreLoggedNotFatal)
{
    // Message 523 (a female critter's sentence) is missing from the file.
    Object *critter = guard(1);
    DebugCapture capture;
    EXPECT_EQ(_obj_examine_func(gDude, critter, sink), 0);
    EXPECT_TRUE(capture.contains("Error: Can't find msg num!"));
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A guard." }));

    // Prototype data with no maximum: message 550 is logged, no health is shown.
    struct Case {
        const char *name;
        int maximum;
        int hitPoints;
    };

    // A maximum of 0 leaves nothing to divide by, and 40 of 20 points is 200 percent, beyond the
    // range that has a text. Both must end in the same log line.
    for (const Case &c : { Case { "zero maximum", 0, 5 }, Case { "above maximum", 20, 40 } }) {
        SCOPED_TRACE(c.name);
        Object *odd = guard();
        Proto *proto;
        ASSERT_EQ(protoGetProto(odd->pid, &proto), 0);
        // Set after guard(), which writes 20 into the same prototype field.
        proto->critter.data.baseStats[STAT_MAXIMUM_HIT_POINTS] = c.maximum;
        odd->data.critter.hitPoints = c.hitPoints;
        // Without this the "Bad health." logged by the first case would satisfy the check in the
        // second.
        capture.clear();
        gSunk.clear();
        EXPECT_EQ(_obj_examine_func(gDude, odd, sink), 0);
        EXPECT_TRUE(capture.contains("Bad health."));
        EXPECT_EQ(gSunk, std::vector<std::string>({ "A guard." }));
    }
}

TEST_F(ProtoInstanceTest, ExamineWhenObservant)
{
    // Rank 1 in perk 0 replaces the sentence about health with figures: 5 of 20 points reads
    // "5/20" where the earlier tests got "almost dead".
    perkSetSeamRank(0, 1);
    Object *critter = guard();
    critter->data.critter.hitPoints = 5;
    EXPECT_EQ(_obj_examine_func(gDude, critter, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A guard.", "He 5/20." }));

    // A weapon with a calibre in the right hand tells its load.
    int ammoPid = itemProto(ITEM_TYPE_AMMO, { 1, 20 });
    // The weapon record takes 16 data words; only the last three matter here, so the rest stay 0.
    std::vector<int> words(16, 0);
    words[13] = 1;  // caliber
    words[14] = ammoPid;
    words[15] = 12;  // capacity
    Object *gun = makeObject(itemProto(ITEM_TYPE_WEAPON, words));
    // 7 rounds loaded and a capacity of 12 give "7/12". In the expected text the first "Box" is
    // the weapon and the second its ammunition, as the item prototypes share one name.
    gun->data.item.ammoQuantity = 7;
    gun->data.item.ammoTypePid = ammoPid;
    carried(critter, gun);
    // The flag is what marks the carried gun as held; being in the inventory alone does not put it
    // in a hand.
    gun->flags |= OBJECT_IN_RIGHT_HAND;
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(gDude, critter, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A guard.", "He 5/20 with Box 7/12 Box." }));

    // The weapon on its own, and ammunition three texts at a time.
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(gDude, gun, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A box.", "Ammo 7/12 Box." }));
    // The words after the first two come back in the texts: -5 as AC, 10 as DR, and 2 and 3 as the
    // ratio DM 2/3.
    Object *ammo = makeObject(itemProto(ITEM_TYPE_AMMO, { 1, 20, -5, 10, 2, 3 }));
    gSunk.clear();
    EXPECT_EQ(_obj_examine_func(gDude, ammo, sink), 0);
    EXPECT_EQ(gSunk, std::vector<std::string>({ "A box.", "AC -5", "DR 10", "DM 2/3" }));
}

TEST_F(ProtoInstanceTest, PickUpMoneyAndRefusals)
{
    itemProtoAt(kMoneyPid, ITEM_TYPE_MISC);
    Object *money = onFloor(makeObject(kMoneyPid), kMiddle);
    // Money with no charges is still taken as one item, and its charges stay 0. The tile of -1
    // shows that it has left the floor.
    money->data.item.charges = 0;
    EXPECT_EQ(_obj_pickup(gDude, money), 0);
    EXPECT_EQ(itemGetQuantity(gDude, money), 1);
    EXPECT_EQ(money->data.item.charges, 0);
    EXPECT_EQ(money->tile, -1);

    // Too heavy to carry: 905, and it stays where it was.
    ProFixture heavy;
    heavy.messageId = 100;
    heavy.fid = buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0);
    heavy.subtype = ITEM_TYPE_MISC;
    heavy.weight = 100000;
    Object *anvil = onFloor(makeObject(addProto(PROTO_TYPE_ITEM, heavy)), kMiddle);
    // The refusal returns 0 just as a successful pickup does, so the unchanged tile and the
    // message are what tell them apart.
    EXPECT_EQ(_obj_pickup(gDude, anvil), 0);
    EXPECT_EQ(anvil->tile, kMiddle);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Too heavy." }));

    // An overriding pickup script keeps the default from running.
    Object *box = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    attachScript(box, kOverrideRow);
    EXPECT_EQ(_obj_pickup(gDude, box), 0);
    EXPECT_EQ(box->tile, kMiddle);
    EXPECT_TRUE(ran(box, SCRIPT_PROC_PICKUP));
}

TEST_F(ProtoInstanceTest, DropFromABagGoesToTheCarriersHex)
{
    Object *critter = guard();
    // The box is in the bag and the bag is in the critter. A carried bag made by makeObject has
    // tile -1, so the drop has to take its place from the critter that holds the bag.
    Object *bag = carried(critter, makeObject(itemProto(ITEM_TYPE_CONTAINER, { 100, 0 })));
    Object *box = carried(bag, makeObject(itemProto(ITEM_TYPE_MISC)));
    EXPECT_EQ(_obj_drop(bag, box), 0);
    EXPECT_EQ(box->tile, critter->tile);
    EXPECT_EQ(box->elevation, critter->elevation);
    EXPECT_EQ(itemGetQuantity(bag, box), 0);

    // A holder that does not have the item keeps it from the floor.
    Object *loose = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle + 8);
    EXPECT_EQ(_obj_drop(gDude, loose), -1);
    EXPECT_EQ(loose->tile, kMiddle + 8);
    EXPECT_EQ(_obj_drop(gDude, nullptr), -1);

    // The holder's dropping procedure may refuse.
    Object *kept = carried(critter, makeObject(itemProto(ITEM_TYPE_MISC)));
    attachScript(critter, kOverrideRow, SCRIPT_TYPE_CRITTER);
    // A refused drop also returns 0; the quantity still held is the proof that nothing moved.
    EXPECT_EQ(_obj_drop(critter, kept), 0);
    EXPECT_EQ(itemGetQuantity(critter, kept), 1);
    EXPECT_TRUE(ran(critter, SCRIPT_PROC_IS_DROPPING));
}

// Taking an item out of the drawn hand clears the weapon code in the holder's art, and taking it
// from the other hand leaves the code alone. For other critters the drawn hand is the right one;
// for the player it is the interface's current hand.
TEST_F(ProtoInstanceTest, TakingFromHandsAndBodyChangesTheArt)
{
    struct Case {
        const char *name;
        bool player;
        unsigned int slot;
        bool weaponCodeKept;
    };

    // The interface's current hand is the left one (0).
    const Case cases[] = {
        { "other's right hand", false, OBJECT_IN_RIGHT_HAND, false },
        { "other's left hand", false, OBJECT_IN_LEFT_HAND, true },
        { "player's right hand", true, OBJECT_IN_RIGHT_HAND, true },
        { "player's left hand", true, OBJECT_IN_LEFT_HAND, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *holder = c.player ? gDude : guard();
        // Art number 1 goes into the low 12 bits and weapon code 3 into bits 12 to 15, which the
        // masks below read back. The code must become 0 or stay 3 while the art number stays 1.
        holder->fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 3, 2);
        Object *item = carried(holder, makeObject(itemProto(ITEM_TYPE_MISC)));
        item->flags |= c.slot;
        EXPECT_EQ(_obj_remove_from_inven(holder, item), 0);
        EXPECT_EQ((holder->fid & 0xF000) >> 12, c.weaponCodeKept ? 3 : 0);
        EXPECT_EQ(holder->fid & 0xFFF, 1);
        // Once removed, the item belongs to no inventory, so the test has to dispose of it.
        _obj_destroy(item);
    }

    // The player's armour: the art of the player's own prototype, weapon code kept.
    gDudeProto.fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
    // The player starts with art number 1 while the prototype has 0, so a 0 afterwards can only
    // have come from the prototype.
    gDude->fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 3, 2);
    Object *armor = carried(gDude, makeObject(itemProto(ITEM_TYPE_ARMOR)));
    armor->flags |= OBJECT_WORN;
    EXPECT_EQ(_obj_remove_from_inven(gDude, armor), 0);
    EXPECT_EQ(gDude->fid & 0xFFF, 0);
    EXPECT_EQ((gDude->fid & 0xF000) >> 12, 3);
    _obj_destroy(armor);
}

TEST_F(ProtoInstanceTest, DestroyHeldAndOnTheFloor)
{
    Object *box = carried(gDude, makeObject(itemProto(ITEM_TYPE_MISC)));
    // The event names the box as its owner. If destroying the box left it queued, the queue would
    // keep a pointer to a freed object.
    ASSERT_EQ(queueAddEvent(100, box, nullptr, EVENT_TYPE_FLARE), 0);
    EXPECT_EQ(_obj_destroy(box), 0);
    EXPECT_EQ(gDude->data.inventory.length, 0);
    EXPECT_TRUE(queueIsEmpty());
    Object *other = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    EXPECT_EQ(_obj_destroy(other), 0);
    // The floor case is checked through the map: no object may be found at kMiddle once the box is
    // gone.
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), nullptr);
    EXPECT_EQ(_obj_destroy(nullptr), -1);
}

TEST_F(ProtoInstanceTest, BookReadAtHighSkillStillTakesTime)
{
    // Pid 73 is a built-in book: message 802, skill 12.
    constexpr int kBookSkill = 12;
    int bookPid = itemProtoAt(73, ITEM_TYPE_MISC);
    mDir.write("text/english/game/item.msg", "{1}{}{x}\n");
    ASSERT_EQ(itemsInit(), 0);
    gDudeProto.data.skills[kBookSkill] = 95;
    Object *book = carried(gDude, makeObject(bookPid));
    unsigned int before = gameTimeGetTime();
    int intelligence = critterGetStat(gDude, STAT_INTELLIGENCE);
    EXPECT_EQ(_obj_use_item(gDude, book), 0);
    // Reading takes 11 minus intelligence hours, at 36000 ticks an hour. An intelligence of 5
    // would give 6 * 36000 = 216000 ticks. The time passes even though the skill is too high to
    // gain from the book.
    EXPECT_EQ(gameTimeGetTime() - before, (unsigned)((11 - intelligence) * 3600 * 10));
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "You read.", "Nothing new." }));
    EXPECT_EQ(gDude->data.inventory.length, 0) << "a read book is used up";

    // A low skill rises by a tenth of what is missing; in combat nothing happens.
    gDudeProto.data.skills[kBookSkill] = 0;
    // The skill value can be above 0 with no points spent, so it is read here and not assumed. A
    // value of 20 would give (100 - 20) / 10 = 8 points, with the fraction dropped.
    int low = skillGetValue(gDude, kBookSkill);
    Object *second = carried(gDude, makeObject(bookPid));
    displayMonitorReset();
    // The inner function only answers 1 for used up and leaves the removal to _obj_use_item. That
    // is why the same book is still in the inventory for the combat check below.
    EXPECT_EQ(_protinst_use_item(gDude, second), 1);
    EXPECT_EQ(gDudeProto.data.skills[kBookSkill], (100 - low) / 10);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "You read.", "Book text." }));
    gCombatState |= 0x01;
    displayMonitorReset();
    // The refusal in combat returns 0 like a finished reading, but the book is kept.
    EXPECT_EQ(_obj_use_item(gDude, second), 0);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Not in combat." }));
    EXPECT_EQ(itemGetQuantity(gDude, second), 1);
    itemsExit();
}

TEST_F(ProtoInstanceTest, Flares)
{
    itemProtoAt(kFlarePid, ITEM_TYPE_MISC);
    Object *burning = carried(gDude, makeObject(kFlarePid));
    // Only the flag is set and no event is queued. The flag alone must count as burning, so the
    // pid stays the same and the queue stays empty.
    burning->flags |= OBJECT_QUEUED;
    EXPECT_EQ(_protinst_use_item(gDude, burning), 0);
    EXPECT_EQ(burning->pid, kFlarePid);
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Flare lit." }));

    Object *flare = carried(gDude, makeObject(kFlarePid));
    EXPECT_EQ(_obj_use_item(gDude, flare), 0);
    // Lighting turns the same object into pid 205 and does not make a new one, so the pointer
    // stays valid for the light and queue checks.
    EXPECT_EQ(flare->pid, 205);
    EXPECT_EQ(flare->lightDistance, 8);
    EXPECT_EQ(flare->lightIntensity, 0x10000);
    EXPECT_TRUE(queueHasEvent(flare, EVENT_TYPE_FLARE));
    // 72000 ticks are two hours at 36000 ticks an hour.
    EXPECT_EQ(queueGetNextEventTime() - gameTimeGetTime(), 72000u);
}

// These three functions fix the result of a skill roll. They ignore their arguments, so neither
// the player's skill nor chance affects the cases that use them.
int rollCriticalFailure(Object *, int, int, int *)
{
    return ROLL_CRITICAL_FAILURE;
}

int rollFailure(Object *, int, int, int *)
{
    return ROLL_FAILURE;
}

int rollSuccess(Object *, int, int, int *)
{
    return ROLL_SUCCESS;
}

TEST_F(ProtoInstanceTest, ArmingExplosives)
{
    itemProtoAt(kDynamitePid, ITEM_TYPE_MISC);
    inventorySetTimerSeamAnswer(30);

    struct Case {
        const char *name;
        bool expert;
        SkillRollProbe *roll;
        unsigned int delay;
        int type;
    };

    // The timer answer of 30 becomes 300 ticks. A failed roll halves that to 150 and a critical
    // failure leaves 0, both with the failure event. The expert is given the worst roll on
    // purpose: the perk must win over it and keep the full 300.
    const Case cases[] = {
        { "expert", true, rollCriticalFailure, 300, EVENT_TYPE_EXPLOSION },
        { "success", false, rollSuccess, 300, EVENT_TYPE_EXPLOSION },
        { "failure", false, rollFailure, 150, EVENT_TYPE_EXPLOSION_FAILURE },
        { "critical failure", false, rollCriticalFailure, 0, EVENT_TYPE_EXPLOSION_FAILURE },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perkSetSeamRank(82, c.expert ? 1 : 0);
        skillsSetRollProbe(c.roll);
        Object *dynamite = carried(gDude, makeObject(kDynamitePid));
        displayMonitorReset();
        // The answer is 2 whatever the roll, and also for a charge that is already ticking, while
        // items that are used up answer 1.
        EXPECT_EQ(_protinst_use_item(gDude, dynamite), 2);
        EXPECT_EQ(dynamite->pid, 206);
        EXPECT_TRUE(queueHasEvent(dynamite, c.type));
        EXPECT_EQ(queueGetNextEventTime() - gameTimeGetTime(), c.delay);
        EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Timer set." }));
        // queueGetNextEventTime looks at the earliest event, so one left over from this case could
        // answer for the next.
        queueRemoveEvents(dynamite);
    }

    // One with its timer running already is only told so.
    Object *ticking = carried(gDude, makeObject(kDynamitePid));
    // As with the flare, the flag alone means a running timer; the pid must not change to 206 a
    // second time.
    ticking->flags |= OBJECT_QUEUED;
    displayMonitorReset();
    EXPECT_EQ(_protinst_use_item(gDude, ticking), 2);
    EXPECT_EQ(ticking->pid, kDynamitePid);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Already armed." }));
}

TEST_F(ProtoInstanceTest, ExplosiveLeavesTheHandEvenWhenCancelled)
{
    itemProtoAt(kDynamitePid, ITEM_TYPE_MISC);
    Object *dynamite = carried(gDude, makeObject(kDynamitePid));
    // No timer answer is set in this test, which counts as cancelling. The pid shows that the
    // charge was not armed, yet it still ends up on the player's hex.
    EXPECT_EQ(_obj_use_item(gDude, dynamite), 0);
    EXPECT_EQ(dynamite->pid, kDynamitePid);
    // Checked first because an item lying nowhere has tile -1; with the player at -1 as well, the
    // next comparison would prove nothing.
    EXPECT_NE(gDude->tile, -1);
    EXPECT_EQ(dynamite->tile, gDude->tile);
    EXPECT_EQ(itemGetQuantity(gDude, dynamite), 0);
}

TEST_F(ProtoInstanceTest, ArmedExplosiveProvokesWatchers)
{
    itemProtoAt(kDynamitePid, ITEM_TYPE_MISC);
    inventorySetTimerSeamAnswer(10);
    perkSetSeamRank(82, 1);
    // Static because the probes are lambdas without captures and can reach only static data. Such
    // data outlives a run of the test, so it is filled again each time.
    static Object *watchers[3];
    watchers[0] = guard();
    watchers[1] = guard();
    watchers[1]->data.critter.team = gDude->data.critter.team;  // a friend
    watchers[2] = guard();
    // Names the three guards as caught in the blast, whatever their real place on the map, so that
    // only team and perception decide who reacts.
    combatSetExplosionExtrasProbe([](Attack *attack) {
        attack->extrasLength = 3;
        for (int index = 0; index < 3; index++) {
            attack->extras[index] = watchers[index];
        }
    });
    static CombatStartData request;
    static int requests;
    requests = 0;
    scriptsSetCombatRequestProbe([](const CombatStartData *data) {
        request = *data;
        requests++;
    });
    // Perception 10 always succeeds.
    for (Object *watcher : watchers) {
        Proto *proto;
        ASSERT_EQ(protoGetProto(watcher->pid, &proto), 0);
        // The watchers share one prototype, so the first pass already changes it for the three of
        // them.
        proto->critter.data.baseStats[STAT_PERCEPTION] = 10;
    }

    Object *dynamite = carried(gDude, makeObject(kDynamitePid));
    // The request for combat is expected only outside combat, so the bit is cleared first.
    gCombatState &= ~0x01;
    EXPECT_EQ(_obj_use_item(gDude, dynamite), 0);
    EXPECT_EQ(watchers[0]->data.critter.whoHitMe, gDude);
    EXPECT_EQ(watchers[1]->data.critter.whoHitMe, nullptr);
    EXPECT_EQ(watchers[2]->data.critter.whoHitMe, gDude);
    // Two watchers turn against the player, but only one request for combat goes out, and it names
    // the first of them as the attacker.
    ASSERT_EQ(requests, 1);
    EXPECT_EQ(request.attacker, watchers[0]);
    EXPECT_EQ(request.defender, gDude);
    EXPECT_EQ(request.maxDamage, 99999);
    queueRemoveEvents(dynamite);
}

TEST_F(ProtoInstanceTest, UseWithoutTargetByType)
{
    // Drugs say nothing, armour is of no use, a misc item with nothing to do neither.
    Object *drug = carried(gDude, makeObject(itemProto(ITEM_TYPE_DRUG)));
    EXPECT_EQ(_obj_use_item(gDude, drug), -1);
    EXPECT_TRUE(monitorLines().empty());
    Object *armor = carried(gDude, makeObject(itemProto(ITEM_TYPE_ARMOR)));
    EXPECT_EQ(_protinst_use_item(gDude, armor), -1);
    Object *plain = carried(gDude, makeObject(itemProto(ITEM_TYPE_MISC)));
    EXPECT_EQ(_protinst_use_item(gDude, plain), -1);
    // The monitor collects lines across calls, so this holds one for the armour and one for the
    // plain item. The drug's silence had to be checked before them.
    EXPECT_EQ(
        monitorLines(), std::vector<std::string>({ "That does nothing.", "That does nothing." }));

    // A charged device answers through its charged use.
    Object *device = carried(gDude, makeObject(itemProto(ITEM_TYPE_MISC, { -1, 0, 3 })));
    EXPECT_EQ(_protinst_use_item(gDude, device), 0);

    // A scripted item stops after its script whatever the override; nothing is used up.
    for (int row : { kPlainRow, kOverrideRow }) {
        SCOPED_TRACE(row);
        Object *scripted = carried(gDude, makeObject(itemProto(ITEM_TYPE_MISC)));
        attachScript(scripted, row);
        EXPECT_EQ(_obj_use_item(gDude, scripted), 0);
        EXPECT_TRUE(ran(scripted, SCRIPT_PROC_USE));
        EXPECT_EQ(itemGetQuantity(gDude, scripted), 1);
    }

    // The special pids are used up, with or without a script.
    itemProtoAt(331, ITEM_TYPE_MISC);
    Object *special = carried(gDude, makeObject(331));
    EXPECT_EQ(_obj_use_item(gDude, special), 0);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, 331), 0);
}

TEST_F(ProtoInstanceTest, HealingKitIsUsedUpOneTimeInTen)
{
    itemProtoAt(kKitPid, ITEM_TYPE_MISC);
    static int skillSeen;
    static int bonusSeen;
    // A lambda without captures, so it records what it was given in the statics above. Returning 0
    // counts as a skill use that took place.
    skillsSetUseProbe([](Object *, Object *, int skill, int bonus) {
        skillSeen = skill;
        bonusSeen = bonus;
        return 0;
    });
    Object *kit = carried(gDude, makeObject(kKitPid));
    Object *patient = guard();
    // A fixed seed makes the count below the same on each run.
    randomSeedPrerandom(7);
    int usedUp = 0;
    for (int round = 0; round < 2000; round++) {
        // As with the book, the inner function only reports 1 and does not remove the kit, so one
        // kit lasts for the 2000 rounds.
        int rc = _protinst_use_item_on(gDude, patient, kit);
        ASSERT_TRUE(rc == 0 || rc == 1);
        usedUp += rc;
    }
    EXPECT_EQ(skillSeen, SKILL_FIRST_AID);
    EXPECT_EQ(bonusSeen, 20);
    // One in ten of 2000 is 200. The bounds lie 60 to either side, more than four standard
    // deviations of about 13.4.
    EXPECT_GT(usedUp, 140);
    EXPECT_LT(usedUp, 260);

    // Used up for real: gone from the inventory, the message told.
    displayMonitorReset();
    int rc = 0;
    while (rc == 0 && itemGetQuantity(gDude, kit) == 1) {
        rc = _obj_use_item_on(gDude, patient, kit);
        ASSERT_EQ(rc, 0);
        // _obj_use_item_on returns 0 whether or not the kit is used up, so the end is found by
        // counting the pid. The break comes before the loop condition could read the kit, which
        // may be gone by then.
        if (objectGetCarriedQuantityByPid(gDude, kKitPid) == 0) {
            break;
        }
    }
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, kKitPid), 0);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Kit used up." }));

    // Not in combat; a failed skill use is not counted.
    Object *second = carried(gDude, makeObject(kKitPid));
    gCombatState |= 0x01;
    EXPECT_EQ(_protinst_use_item_on(gDude, patient, second), -1);
    gCombatState &= ~0x01;
    skillsSetUseProbe([](Object *, Object *, int, int) { return -1; });
    // At one in ten, 50 counted uses would pass without a single 1 only about once in 200 tries,
    // so a run of zeros shows that failed uses are left out.
    for (int round = 0; round < 50; round++) {
        EXPECT_EQ(_protinst_use_item_on(gDude, patient, second), 0);
    }
}

TEST_F(ProtoInstanceTest, UseOnWithScripts)
{
    struct Case {
        const char *name;
        int itemRow;
        int targetRow;
        int answer;
    };

    // A value returned by the item's script comes back unchanged, here 7, and an override by the
    // target gives 0 with or without an item script. When neither script takes the use, the
    // default handling has nothing for two misc items and answers -1.
    const Case cases[] = {
        { "item returns a value", kReturnRow, -1, 7 },
        { "target overrides, item unscripted", -1, kOverrideRow, 0 },
        { "target overrides with item script", kPlainRow, kOverrideRow, 0 },
        { "nobody takes it", kPlainRow, kPlainRow, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *item = carried(gDude, makeObject(itemProto(ITEM_TYPE_MISC)));
        Object *target = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle + 4);
        if (c.itemRow != -1) {
            attachScript(item, c.itemRow);
        }
        if (c.targetRow != -1) {
            attachScript(target, c.targetRow);
        }
        EXPECT_EQ(_protinst_use_item_on(gDude, target, item), c.answer);
    }
}

TEST_F(ProtoInstanceTest, DefaultUseOnTargets)
{
    // Drugs: not on an item, not on the dead; the effect's answer otherwise.
    Object *drug = carried(gDude, makeObject(itemProto(ITEM_TYPE_DRUG)));
    Object *box = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    EXPECT_EQ(_protinst_default_use_item(gDude, box, drug), -1);
    Object *dead = guard();
    kill(dead);
    displayMonitorReset();
    EXPECT_EQ(_protinst_default_use_item(gDude, dead, drug), -1);
    ASSERT_EQ(monitorLines().size(), 1u);
    // rfind with position 0 can match only at the start of the string, so this tests the opening
    // words and leaves the rest of the text free.
    EXPECT_EQ(monitorLines()[0].rfind("Too late ", 0), 0u);
    displayMonitorReset();
    // 1 again means used up. The default handler leaves the drug in the inventory for its caller
    // to remove.
    EXPECT_EQ(_protinst_default_use_item(gDude, guard(), drug), 1);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Gave Box to Guard." }));
}

TEST_F(ProtoInstanceTest, FuelCellsInTheCar)
{
    Object *car = onFloor(makeObject(itemProto(ITEM_TYPE_CONTAINER)), kMiddle);
    // Changed after the object was made from an ordinary container prototype. The car is
    // recognised by this pid alone, which has type 2 and index 1009.
    car->pid = 0x20003F1;
    itemProtoAt(kCellPid, ITEM_TYPE_AMMO, { 0, 20 });
    Proto *proto;
    ASSERT_EQ(protoGetProto(kCellPid, &proto), 0);

    struct Case {
        const char *name;
        int boxSize;
        int tank;
        int answer;
        int tankAfter;
        const char *shown;
    };

    // Worth times the share of the box that is left; a box of no rounds says nothing of that.
    const Case cases[] = {
        { "half a box", 20, 0, 1, 8000, "Fuel in." },
        { "full tank", 20, 80000, -1, 80000, "Tank full." },
        { "box of no rounds", 0, 0, -1, 0, "That does nothing." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cell holds 10 rounds in each case. Out of a box of 20 that is half and adds 8000, so
        // a full box would add 16000. With a box size of 0 there is no share to work out, and the
        // tank stays at 0.
        proto->item.data.ammo.quantity = c.boxSize;
        wmSetSeamCarGas(c.tank);
        Object *cell = carried(gDude, makeObject(kCellPid));
        cell->data.item.ammoQuantity = 10;
        displayMonitorReset();
        EXPECT_EQ(_protinst_default_use_item(gDude, car, cell), c.answer);
        EXPECT_EQ(wmCarGasAmount(), c.tankAfter);
        EXPECT_EQ(monitorLines(), std::vector<std::string>({ c.shown }));
    }
}

TEST_F(ProtoInstanceTest, SkillOnObjects)
{
    static int uses;
    uses = 0;
    skillsSetUseProbe([](Object *, Object *, int, int) {
        uses++;
        return 0;
    });
    Object *door = doorAt(kMiddle);
    door->data.scenery.doorFlags |= OBJECT_JAMMED;
    // A jammed door must refuse each skill before the skill code is reached; the probe's count of
    // 0 after the loop shows that it was not called.
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        displayMonitorReset();
        EXPECT_EQ(_obj_use_skill_on(gDude, door, skill), -1);
        EXPECT_EQ(monitorLines(), std::vector<std::string>({ "It is jammed." }));
    }
    EXPECT_EQ(uses, 0);

    // Unjammed the skill is used; a script learns which, and may override.
    door->data.scenery.doorFlags &= ~OBJECT_JAMMED;
    EXPECT_EQ(_obj_use_skill_on(gDude, door, SKILL_SNEAK), 0);
    EXPECT_EQ(uses, 1);
    // With the override the call still returns 0, but the count stays at 1 because the default
    // skill use no longer runs.
    int sid = attachScript(door, kOverrideRow);
    EXPECT_EQ(_obj_use_skill_on(gDude, door, 12), 0);
    EXPECT_EQ(uses, 1);
    Script *script;
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    // The script finds the skill number in its own record, where the call has stored it before
    // running the procedure.
    EXPECT_EQ(script->actionBeingUsed, 12);
}

TEST_F(ProtoInstanceTest, SceneryActionPointCost)
{
    Object *door = doorAt(kMiddle);
    // Outside combat the check costs nothing and passes whatever points the player has.
    EXPECT_EQ(_check_scenery_ap_cost(gDude, door), 0);
    gCombatState |= 0x01;
    gDude->data.critter.ap = 2;
    EXPECT_EQ(_check_scenery_ap_cost(gDude, door), -1);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "No action points." }));
    gDude->data.critter.ap = 5;
    // The use costs 3 points: 5 leaves 2, while the 2 points in the check above were one too few.
    EXPECT_EQ(_check_scenery_ap_cost(gDude, door), 0);
    EXPECT_EQ(gDude->data.critter.ap, 2);
}

}  // namespace
