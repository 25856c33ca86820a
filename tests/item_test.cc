/*
 * Exercises the item component on small prototypes: stacking, nesting, capacity, moving, dropping,
 * weight, cost and start-up. SetUp writes the prototypes and places a critter; the tests then make
 * objects, hand them to an owner and read its inventory directly. Two ways of adding run through
 * the tests: itemAdd ignores size and carry weight, while itemAttemptAdd enforces them. Ownership
 * decides the cleanup: an added object belongs to its owner and goes with it, while a refused or
 * removed one must be destroyed by the test. Expected numbers follow from the weights, sizes and
 * costs in SetUp, so changing a prototype there means recalculating them.
 */
#include "item.h"

#include <filesystem>
#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "debug_capture.h"
#include "frm_writer.h"
#include "inventory.h"
#include "item_world_fixture.h"
#include "korva_config.h"
#include "xfile.h"

namespace {

// The pid itself brings the halving. kPidHeavyArmor has the same prototype under another pid and
// weighs its full 45.
constexpr int kPidArmorHalf = 3;  // worn armour that weighs half
// No prototype is written for this one. It serves purely as a number for itemIsHealing.
constexpr int kPidHealing = 40;
constexpr int kPidRock = 100;
constexpr int kPidAmmo = 101;  // boxes of 20 rounds, weight 3, cost 40
constexpr int kPidGun = 102;
constexpr int kPidBag = 103;     // maximum size 10
constexpr int kPidDevice = 104;  // takes kPidCell
constexpr int kPidCell = 105;
constexpr int kPidHidden = 106;
constexpr int kPidOddAmmo = 107;  // box size 0 in its prototype
constexpr int kPidHeavyArmor = 108;
constexpr int kPidSmall = 109;   // size 3
constexpr int kPidMedium = 110;  // size 4
constexpr int kPidLarge = 111;   // size 6
constexpr int kHexA = 20100;
constexpr int kHexB = 20300;

class ItemTest : public ItemWorldFixture {
protected:
    void SetUp() override
    {
        ItemWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // After the pid and type come the weight, the type's own data words, the size, the cost
        // and the extended flags. For ammo the second data word is the box size, for a container
        // the first is its maximum size, and for the device the first is the pid of its cell.
        writeItem(kPidRock, ITEM_TYPE_MISC, 2, {}, 1, 5);
        writeItem(kPidAmmo, ITEM_TYPE_AMMO, 3, { 0, 20 }, 1, 40);
        writeItem(kPidGun, ITEM_TYPE_WEAPON, 10, {}, 2, 300);
        writeItem(kPidBag, ITEM_TYPE_CONTAINER, 1, { 10 }, 2, 10);
        writeItem(kPidDevice, ITEM_TYPE_MISC, 4, { kPidCell, 0, 30 }, 1, 100);
        writeItem(kPidCell, ITEM_TYPE_AMMO, 1, { 0, 1 }, 1, 20);
        // The flag in the last argument is what makes the item hidden. The weight of 50 is there
        // to be noticed if a sum ever counts it.
        writeItem(kPidHidden, ITEM_TYPE_MISC, 50, {}, 1, 0, 0x08000000);
        writeItem(kPidOddAmmo, ITEM_TYPE_AMMO, 2, { 0, 0 }, 1, 30);
        writeItem(kPidArmorHalf, ITEM_TYPE_ARMOR, 45);
        writeItem(kPidHeavyArmor, ITEM_TYPE_ARMOR, 45);
        // These three differ in size and weigh the same, so a refusal by the bag of maximum size
        // 10 comes from size alone.
        writeItem(kPidSmall, ITEM_TYPE_MISC, 1, {}, 3);
        writeItem(kPidMedium, ITEM_TYPE_MISC, 1, {}, 4);
        writeItem(kPidLarge, ITEM_TYPE_MISC, 1, {}, 6);
        writeItem(PROTO_ID_MONEY, ITEM_TYPE_MISC, 0, {}, 0, 1);
        writeItem(PROTO_ID_TRANSLUCENCY_DEVICE_OFF, ITEM_TYPE_MISC, 1);
        writeItem(PROTO_ID_TRANSLUCENCY_DEVICE_ON, ITEM_TYPE_MISC, 1);
        mCritter = placeCritter(addCritterProto());
    }

    static Inventory &inventoryOf(Object *owner)
    {
        return owner->data.inventory;
    }

    // The stack's quantity and its object's word 1, for the only stack.
    static void expectOneStack(Object *owner, int quantity, int word1)
    {
        ASSERT_EQ(inventoryOf(owner).length, 1);
        EXPECT_EQ(inventoryOf(owner).items[0].quantity, quantity);
        EXPECT_EQ(inventoryOf(owner).items[0].item->data.item.ammoQuantity, word1);
    }

    // Counts objects, not units, on elevation 0. The find calls keep their position between them,
    // so another search must not be started inside the loop.
    static int countOnHex(int tile, int pid)
    {
        int count = 0;
        for (Object *object = objectFindFirstAtLocation(0, tile); object != nullptr;
             object = objectFindNextAtLocation()) {
            count += object->pid == pid ? 1 : 0;
        }
        return count;
    }

    Object *mCritter = nullptr;
};

// A script may set any box size, and a saved box may hold more than its size: the rounds of two
// boxes are summed past INT_MAX.
TEST_F(ItemTest, AmmoMergesIntoTheTopBox)
{
    // The boxes under the top one count as full. The rounds of both top boxes are summed: if they
    // fit in one box, the two merge and the count drops by one; otherwise one box is filled and
    // the rest goes on top.
    struct Case {
        const char *name;
        int boxSize;
        int heldRounds;  // in the top box of 2
        int addedRounds;
        int addedQuantity;
        int boxes;
        int top;
    };

    // 10 + 15 = 25 rounds fill a box of 20 and leave 5, so 2 + 1 boxes stay 3. 10 + 5 = 15 fit in
    // one box, so 2 remain. 24 + INT_MAX leaves 24 over a box of INT_MAX. In the last case the
    // remainder is still far above 20, and the top box is capped at 20.
    const Case cases[] = {
        { "15 rounds onto 10", 20, 10, 15, 1, 3, 5 },
        { "5 rounds onto 10", 20, 10, 5, 1, 2, 15 },
        { "three full boxes", 20, 10, 20, 3, 5, 10 },
        { "a box of INT_MAX onto 24", INT_MAX, 24, INT_MAX, 1, 3, 24 },
        { "two boxes of INT_MAX", INT_MAX, INT_MAX, INT_MAX, 1, 3, INT_MAX },
        { "onto a box over its size", 20, INT_MAX, 10, 1, 3, 20 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // This edits the loaded prototype in place, before the boxes are added. Every case sets
        // its own size, so none depends on the case before it.
        itemData(kPidAmmo).ammo.quantity = test.boxSize;
        Object *bag = make(kPidBag);
        ASSERT_EQ(itemAdd(bag, make(kPidAmmo, test.heldRounds), 2), 0);
        Object *added = make(kPidAmmo, test.addedRounds);
        ASSERT_EQ(itemAdd(bag, added, test.addedQuantity), 0);
        expectOneStack(bag, test.boxes, test.top);
        // The newly added object now stands for the whole stack. A pointer to the object that
        // stood for it before must not be used as the stack any longer.
        EXPECT_EQ(inventoryOf(bag).items[0].item, added);
        EXPECT_EQ(added->owner, bag);
        objectDestroy(bag, nullptr);
    }
}

TEST_F(ItemTest, OnlyIdenticalLooseItemsStack)
{
    // Two objects to add to one bag, with their word 1 values and flags for the second. Differing
    // rounds or amounts do not keep ammo or money apart, but they do keep weapons apart.
    struct Case {
        const char *name;
        int pid;
        int firstWord1;
        int secondWord1;
        unsigned int secondFlags;
        bool stacks;
    };

    const Case cases[] = {
        { "ammo with other rounds", kPidAmmo, 4, 9, 0, true },
        { "money with other amounts", PROTO_ID_MONEY, 10, 30, 0, true },
        { "weapons with the same rounds", kPidGun, 0, 0, 0, true },
        { "weapons with other rounds", kPidGun, 3, 5, 0, false },
        { "queued", kPidRock, -1, -1, OBJECT_QUEUED, false },
        { "in the right hand", kPidRock, -1, -1, OBJECT_IN_RIGHT_HAND, false },
        { "in the left hand", kPidRock, -1, -1, OBJECT_IN_LEFT_HAND, false },
        { "worn", kPidArmorHalf, -1, -1, OBJECT_WORN, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *bag = make(kPidBag);
        Object *first = make(test.pid, test.firstWord1);
        Object *second = make(test.pid, test.secondWord1);
        // The flags must be in place before the add, because that is when itemAdd looks for a
        // stack to join.
        second->flags |= test.secondFlags;
        ASSERT_EQ(itemAdd(bag, first, 1), 0);
        ASSERT_EQ(itemAdd(bag, second, 1), 0);
        EXPECT_EQ(inventoryOf(bag).length, test.stacks ? 1 : 2);
        // Whichever order they come in.
        Object *other = make(kPidBag);
        // Here the flagged object is already in the bag when the plain one arrives. A check of the
        // incoming object's flags alone would pass the first half and fail this one.
        Object *third = make(test.pid, test.secondWord1);
        third->flags |= test.secondFlags;
        ASSERT_EQ(itemAdd(other, third, 1), 0);
        ASSERT_EQ(itemAdd(other, make(test.pid, test.firstWord1), 1), 0);
        EXPECT_EQ(inventoryOf(other).length, test.stacks ? 1 : 2);
        objectDestroy(bag, nullptr);
        objectDestroy(other, nullptr);
    }
}

TEST_F(ItemTest, AddingTheSameObjectTwiceChangesNothing)
{
    Object *rock = make(kPidRock);
    ASSERT_EQ(itemAdd(mCritter, rock, 2), 0);
    DebugCapture capture;
    // The repeated add reports success but leaves the quantity at 2, not 3. Counting it again
    // would claim units that do not exist.
    EXPECT_EQ(itemAdd(mCritter, rock, 1), 0);
    EXPECT_TRUE(capture.contains("Warning! Attempt to add same item twice in item_add()\n"));
    expectOneStack(mCritter, 2, rock->data.item.ammoQuantity);
    Object *other = make(kPidRock);
    // A quantity of 0 is refused even though an identical stack is there to join, and the object
    // stays with the test.
    EXPECT_EQ(itemAdd(mCritter, other, 0), -1);
    objectDestroy(other, nullptr);
}

TEST_F(ItemTest, NoItemHoldsItself)
{
    Object *outer = make(kPidBag);
    Object *inner = make(kPidBag);
    Object *innermost = make(kPidBag);
    ASSERT_EQ(itemAdd(outer, inner, 1), 0);
    ASSERT_EQ(itemAdd(inner, innermost, 1), 0);

    // The bag itself, its parent and its grandparent are tried in turn. Any of these would close a
    // loop that a walk through the contents could not leave, so itemAdd and itemAttemptAdd both
    // have to refuse.
    EXPECT_EQ(itemAdd(outer, outer, 1), -1);
    EXPECT_EQ(itemAdd(inner, outer, 1), -1);
    EXPECT_EQ(itemAdd(innermost, outer, 1), -1);
    EXPECT_EQ(itemAttemptAdd(innermost, outer, 1), -1);
    // A refused forced move leaves the units where they were.
    EXPECT_EQ(itemMoveForce(outer, innermost, inner, 1), -1);
    EXPECT_EQ(itemGetQuantity(outer, inner), 1);
    // Moving everything succeeds overall although the one entry, inner, contains the target and
    // cannot go. It stays where it was.
    EXPECT_EQ(itemMoveAll(outer, innermost), 0);
    EXPECT_EQ(itemGetQuantity(outer, inner), 1);
    // Three bags of weight 1, each counted once, show that the nesting is still intact.
    EXPECT_EQ(itemGetWeight(outer), 3);
    EXPECT_EQ(inventoryOf(innermost).length, 0);
    objectDestroy(outer, nullptr);
}

// The stack is one top box of 7 rounds and two full ones. Taking one box hands out the very object
// asked for with its 7 rounds, and a new object with a full 20 takes its place for the remaining
// two.
TEST_F(ItemTest, RemovingPartOfAnAmmoStackTakesTheTopBox)
{
    Object *top = make(kPidAmmo, 7);
    ASSERT_EQ(itemAdd(mCritter, top, 3), 0);
    ASSERT_EQ(itemRemove(mCritter, top, 1), 0);
    EXPECT_EQ(top->data.item.ammoQuantity, 7);
    EXPECT_EQ(top->owner, nullptr);
    expectOneStack(mCritter, 2, 20);
    EXPECT_NE(inventoryOf(mCritter).items[0].item, top);
    // The replacement lives in the inventory and has no place on the map, hence tile -1.
    EXPECT_EQ(inventoryOf(mCritter).items[0].item->tile, -1);
    // Once removed, the old top is no longer found here. Asking for 3 of the remaining 2 boxes
    // fails as well, with nothing taken.
    EXPECT_EQ(itemRemove(mCritter, top, 1), -1);
    EXPECT_EQ(itemRemove(mCritter, inventoryOf(mCritter).items[0].item, 3), -1);
    objectDestroy(top, nullptr);
}

TEST_F(ItemTest, RemovalSearchesContainersFirst)
{
    Object *bag = make(kPidBag);
    Object *rock = make(kPidRock);
    ASSERT_EQ(itemAdd(bag, rock, 4), 0);
    ASSERT_EQ(itemAdd(mCritter, bag, 1), 0);
    EXPECT_EQ(itemGetQuantity(mCritter, rock), 4);
    // The call names the critter, though the rocks lie in the bag it carries. Both the quantity
    // query and the removal look inside containers, and taking all 4 removes the bag's entry.
    ASSERT_EQ(itemRemove(mCritter, rock, 4), 0);
    EXPECT_EQ(itemGetQuantity(mCritter, rock), 0);
    EXPECT_EQ(inventoryOf(bag).length, 0);
    objectDestroy(rock, nullptr);
}

TEST_F(ItemTest, ContainersAcceptWhileTheSummedSizeStaysBelowTheMaximum)
{
    struct Case {
        const char *name;
        int pid;
        int expected;
    };

    const Case cases[] = {
        { "6 + 4 reaches 10", kPidMedium, ITEM_ADD_TOO_HEAVY },
        { "6 + 3 stays below", kPidSmall, 0 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *bag = make(kPidBag);
        ASSERT_EQ(itemAdd(bag, make(kPidLarge), 1), 0);
        Object *item = make(test.pid);
        EXPECT_EQ(itemAttemptAdd(bag, item, 1), test.expected);
        // The limit itself is out of reach: 6 + 4 = 10 is refused and the total stays 6, while 6 +
        // 3 = 9 goes in.
        EXPECT_EQ(containerGetTotalSize(bag), test.expected == 0 ? 9 : 6);
        // An accepted item goes with the bag, so destroying it here as well would free it twice.
        if (test.expected != 0) {
            objectDestroy(item, nullptr);
        }
        objectDestroy(bag, nullptr);
    }
}

TEST_F(ItemTest, OwnersThatRefuseItems)
{
    Object *device = make(kPidDevice);
    Object *cell = make(kPidCell);
    Object *rock = make(kPidRock);
    // A device takes its own kind of cell and nothing else, and a gun takes no item at all. The
    // accepted cell is destroyed with the device.
    EXPECT_EQ(itemAttemptAdd(device, rock, 1), -1);
    EXPECT_EQ(itemAttemptAdd(device, cell, 1), 0);
    Object *gun = make(kPidGun);
    EXPECT_EQ(itemAttemptAdd(gun, rock, 1), -1);
    EXPECT_EQ(itemAttemptAdd(gun, rock, 0), -1);
    objectDestroy(rock, nullptr);
    objectDestroy(gun, nullptr);
    objectDestroy(device, nullptr);

    // A critter of another body type holds items only when its prototype says so.
    struct Case {
        int flags;
        int expected;
    };

    for (Case test : { Case { 0, ITEM_ADD_WRONG_BODY }, Case { 0x02, 0 } }) {
        SCOPED_TRACE(test.flags);
        ProFixture fixture;
        fixture.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
        fixture.flags = test.flags;
        fixture.dataWords.assign(PROTO_CRITTER_DATA_WORDS, 0);
        fixture.dataWords[1 + 0] = 5;
        fixture.dataWords[89] = 1;  // body type
        Object *animal = placeCritter(addProto(PROTO_TYPE_CRITTER, fixture));
        Proto *proto;
        ASSERT_EQ(protoGetProto(animal->pid, &proto), 0);
        // Gives the animal room for a rock of weight 2, so that the refusal in the first case
        // comes from its body type and not from its strength.
        proto->critter.data.baseStats[STAT_CARRY_WEIGHT] = 100;
        Object *item = make(kPidRock);
        EXPECT_EQ(itemAttemptAdd(animal, item, 1), test.expected);
        if (test.expected != 0) {
            objectDestroy(item, nullptr);
        }
    }
}

TEST_F(ItemTest, CarryWeightIsALimitThatMayBeReached)
{
    Proto *proto;
    ASSERT_EQ(protoGetProto(mCritter->pid, &proto), 0);
    proto->critter.data.baseStats[STAT_CARRY_WEIGHT] = 40;
    // The limit is read back through the stat function instead of assuming the base value of 40.
    // It has to be even because rocks weigh 2 and must be able to reach it exactly.
    int limit = critterGetStat(mCritter, STAT_CARRY_WEIGHT);
    ASSERT_EQ(limit % 2, 0);
    // With a limit of 40 this adds 19 rocks, weight 38. One more reaches 40 and is accepted; the
    // next would make 42 and is refused. This differs from container size, where the maximum
    // itself is refused.
    ASSERT_EQ(itemAttemptAdd(mCritter, make(kPidRock), limit / 2 - 1), 0);
    EXPECT_EQ(itemAttemptAdd(mCritter, make(kPidRock), 1), 0);
    EXPECT_EQ(objectGetInventoryWeight(mCritter), limit);
    Object *extra = make(kPidRock);
    EXPECT_EQ(itemAttemptAdd(mCritter, extra, 1), ITEM_ADD_TOO_HEAVY);
    // Hidden items weigh nothing.
    EXPECT_EQ(itemAttemptAdd(mCritter, make(kPidHidden), 1), 0);

    // A bag carried by the critter counts against the critter's limit.
    Object *bag = make(kPidBag);
    Object *taken = inventoryOf(mCritter).items[0].item;
    // Taking one rock frees 2 and the bag uses 1, so 1 is left. The bag has plenty of room, but a
    // rock of weight 2 would put its carrier over the limit.
    ASSERT_EQ(itemRemove(mCritter, taken, 1), 0);
    objectDestroy(taken, nullptr);
    ASSERT_EQ(itemAdd(mCritter, bag, 1), 0);
    EXPECT_EQ(itemAttemptAdd(bag, extra, 1), ITEM_ADD_TOO_HEAVY);
    objectDestroy(extra, nullptr);
}

TEST_F(ItemTest, TranslucencyEndsWithTheLastDeviceInHand)
{
    struct Case {
        const char *name;
        bool second;
        bool translucentAfter;
    };

    const Case cases[] = {
        { "one device", false, false },
        { "two devices", true, true },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The critter is shared by the cases, so the effect is cleared to make each one show that
        // adding the device sets it.
        mCritter->flags &= ~OBJECT_TRANS_GLASS;
        Object *right = make(PROTO_ID_TRANSLUCENCY_DEVICE_ON);
        // The hand flag is set before the add because itemAdd decides by it whether the device is
        // in use.
        right->flags |= OBJECT_IN_RIGHT_HAND;
        ASSERT_EQ(itemAdd(mCritter, right, 1), 0);
        EXPECT_NE(mCritter->flags & OBJECT_TRANS_GLASS, 0u);
        Object *left = nullptr;
        if (test.second) {
            left = make(PROTO_ID_TRANSLUCENCY_DEVICE_ON);
            left->flags |= OBJECT_IN_LEFT_HAND;
            ASSERT_EQ(itemAdd(mCritter, left, 1), 0);
            // The hand flags keep the two devices from stacking. As one stack they could not be
            // removed separately.
            ASSERT_EQ(inventoryOf(mCritter).length, 2);
        }
        ASSERT_EQ(itemRemove(mCritter, right, 1), 0);
        // With a second device still in the left hand the effect must survive this removal; it
        // ends when that one goes too.
        EXPECT_EQ((mCritter->flags & OBJECT_TRANS_GLASS) != 0, test.translucentAfter);
        // Removal clears the hand and worn flags, so that the object does not count as held with
        // its next owner.
        EXPECT_EQ(right->flags & (OBJECT_IN_RIGHT_HAND | OBJECT_IN_LEFT_HAND | OBJECT_WORN), 0u);
        objectDestroy(right, nullptr);
        if (left != nullptr) {
            ASSERT_EQ(itemRemove(mCritter, left, 1), 0);
            EXPECT_EQ(mCritter->flags & OBJECT_TRANS_GLASS, 0u);
            objectDestroy(left, nullptr);
        }
    }
}

TEST_F(ItemTest, DroppingEverythingKeepsMoneyInOneObject)
{
    // The amount starts as the stack's quantity, with 0 in the object. On the floor there are no
    // stacks, so the 120 moves into the single money object, whereas 2 rocks become two objects.
    ASSERT_EQ(itemAdd(mCritter, make(PROTO_ID_MONEY, 0), 120), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidRock), 2), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidAmmo, 20), 1), 0);
    ASSERT_EQ(itemDropAll(mCritter, kHexB), 0);
    EXPECT_EQ(inventoryOf(mCritter).length, 0);
    EXPECT_EQ(countOnHex(kHexB, PROTO_ID_MONEY), 1);
    EXPECT_EQ(countOnHex(kHexB, kPidRock), 2);
    EXPECT_EQ(countOnHex(kHexB, kPidAmmo), 1);
    for (Object *object = objectFindFirstAtLocation(0, kHexB); object != nullptr;
         object = objectFindNextAtLocation()) {
        EXPECT_EQ(object->owner, nullptr);
        if (object->pid == PROTO_ID_MONEY) {
            EXPECT_EQ(object->data.item.ammoQuantity, 120);
        }
    }
}

TEST_F(ItemTest, MoneyThatCannotReachTheFloorStaysWhole)
{
    ASSERT_EQ(itemAdd(mCritter, make(PROTO_ID_MONEY, 0), 120), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidRock), 2), 0);
    // Tile -1 is no place on the map, so the drop fails. The money must still be a stack of 120
    // afterwards, and neither a coin nor a rock may be lost on the way.
    EXPECT_EQ(itemDropAll(mCritter, -1), -1);
    ASSERT_EQ(inventoryOf(mCritter).length, 2);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mCritter, PROTO_ID_MONEY), 120);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mCritter, kPidRock), 2);
}

TEST_F(ItemTest, WeightFollowsTheItemKind)
{
    // Rounds and ammo pid matter for loaded weapons and ammo boxes; -1 fills them in for other
    // kinds.
    struct Case {
        const char *name;
        int pid;
        int rounds;
        int ammoPid;
        int weight;
        int cost;
    };

    // A weapon weighs as many boxes as its rounds need, rounded up: 21 rounds need 2 boxes of 20,
    // so 10 + 2 x 3 = 16. Its cost goes by the round: 300 + 21 x 40 / 20 = 342. A box weighs 3
    // however full it is, and 10 rounds cost 20. Size 0 counts as 1, so 3 rounds are 3 boxes:
    // weight 10 + 3 x 2 = 16 and cost 300 + 3 x 30 = 390. Half of 45 is cut to 22.
    const Case cases[] = {
        { "plain", kPidRock, -1, -1, 2, 5 },
        { "hidden", kPidHidden, -1, -1, 0, 0 },
        { "armour that weighs half", kPidArmorHalf, -1, -1, 22, 0 },
        { "other armour", kPidHeavyArmor, -1, -1, 45, 0 },
        { "unloaded weapon", kPidGun, 0, kPidAmmo, 10, 300 },
        { "weapon with 1 round", kPidGun, 1, kPidAmmo, 13, 302 },
        { "weapon with 20 rounds", kPidGun, 20, kPidAmmo, 13, 340 },
        { "weapon with 21 rounds", kPidGun, 21, kPidAmmo, 16, 342 },
        { "box of 10 rounds", kPidAmmo, 10, -1, 3, 20 },
        { "box size 0 counts as 1", kPidOddAmmo, 5, -1, 2, 150 },
        { "weapon loaded from size-0 boxes", kPidGun, 3, kPidOddAmmo, 16, 390 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Object *item = make(test.pid, test.rounds);
        // The box weight, size and cost used for a loaded weapon come from the prototype of this
        // pid.
        item->data.item.ammoTypePid = test.ammoPid;
        EXPECT_EQ(itemGetWeight(item), test.weight);
        EXPECT_EQ(itemGetCost(item), test.cost);
        objectDestroy(item, nullptr);
    }
    EXPECT_EQ(itemGetWeight(nullptr), 0);
    EXPECT_EQ(itemGetCost(nullptr), 0);
}

TEST_F(ItemTest, ContentsWeighAndCostPerStack)
{
    Object *bag = make(kPidBag);
    ASSERT_EQ(itemAdd(bag, make(kPidRock), 3), 0);
    ASSERT_EQ(itemAdd(bag, make(kPidAmmo, 5), 2), 0);
    ASSERT_EQ(itemAdd(mCritter, bag, 1), 0);
    // Rocks 3 x 2, boxes 2 x 3, the bag 1.
    EXPECT_EQ(itemGetWeight(bag), 13);
    EXPECT_EQ(objectGetInventoryWeight(mCritter), 13);
    // Rocks 3 x 5; a full box 40 and the top box 5 / 20 of 40; the bag itself costs 10 more.
    EXPECT_EQ(objectGetCost(bag), 15 + 40 + 10);
    EXPECT_EQ(objectGetCost(mCritter), 75);
    EXPECT_EQ(itemGetCost(bag), 75);
}

// A stack's count is an int: the add that would carry it past INT_MAX is refused whole, with its
// line, and what is measured over stacks of any size (weight, cost, size, carried count) stops
// at INT_MAX instead of overflowing.
TEST_F(ItemTest, StacksStayWithinTheIntRange)
{
    // The first and fourth cases end exactly on INT_MAX and succeed. In the fourth, 15 + 15 rounds
    // exceed a box of 20, so no boxes merge and the count rises by one.
    const struct {
        const char *name;
        int pid;
        int word1;
        int held;
        int added;
        int result;  // the stack's count after the add
    } cases[] = {
        { "rocks up to INT_MAX", kPidRock, -1, INT_MAX - 5, 5, INT_MAX },
        { "one rock past it", kPidRock, -1, INT_MAX, 1, INT_MAX },
        { "99999 rocks past it", kPidRock, -1, INT_MAX - 50000, 99999, INT_MAX - 50000 },
        { "a box that fills the top one", kPidAmmo, 15, INT_MAX - 1, 1, INT_MAX },
        { "a box past it", kPidAmmo, 15, INT_MAX, 1, INT_MAX },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Object *bag = make(kPidBag);
        ASSERT_EQ(itemAdd(bag, make(c.pid, c.word1), c.held), 0);
        Object *added = make(c.pid, c.word1);
        // A refused add leaves the count as it was, so a result different from the held count
        // means that the add fits.
        bool fits = c.result != c.held;
        DebugCapture capture;
        EXPECT_EQ(itemAdd(bag, added, c.added), fits ? 0 : -1);
        EXPECT_EQ(capture.contains("cannot take"), !fits) << capture.text();
        ASSERT_EQ(inventoryOf(bag).length, 1);
        EXPECT_EQ(inventoryOf(bag).items[0].quantity, c.result);
        // After a refusal the object has no owner and is still the test's to destroy.
        EXPECT_EQ(added->owner, fits ? bag : nullptr);
        if (!fits) {
            objectDestroy(added, nullptr);
        }
        objectDestroy(bag, nullptr);
    }

    Object *bag = make(kPidBag);
    // itemAdd sets no limit on size or weight, which is how a bag of maximum size 10 can be filled
    // this far.
    ASSERT_EQ(itemAdd(bag, make(kPidRock), INT_MAX), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidRock), INT_MAX), 0);
    ASSERT_EQ(itemAdd(mCritter, bag, 1), 0);
    EXPECT_EQ(containerGetTotalSize(bag), INT_MAX);
    EXPECT_EQ(itemGetWeight(bag), INT_MAX);
    EXPECT_EQ(objectGetInventoryWeight(mCritter), INT_MAX);
    EXPECT_EQ(objectGetCost(bag), INT_MAX);
    EXPECT_EQ(objectGetCost(mCritter), INT_MAX);
    // The critter has INT_MAX rocks of its own and as many again in the bag, so the sum has to
    // stop at the limit while it is being added up.
    EXPECT_EQ(objectGetCarriedQuantityByPid(mCritter, kPidRock), INT_MAX);
    Object *rock = make(kPidRock);
    Object *other = make(kPidBag);
    // INT_MAX rocks of weight 2 come to twice what an int can hold. A product that wrapped around
    // would turn negative and look like a light load, so this checks that the limit test stops at
    // INT_MAX too.
    EXPECT_EQ(itemAttemptAdd(mCritter, rock, INT_MAX), ITEM_ADD_TOO_HEAVY);
    EXPECT_EQ(itemAttemptAdd(other, rock, INT_MAX), ITEM_ADD_TOO_HEAVY);
    objectDestroy(rock, nullptr);
    objectDestroy(other, nullptr);
}

TEST_F(ItemTest, RefusedMovesReturnToTheSource)
{
    Object *bag = make(kPidBag);
    ASSERT_EQ(itemAdd(bag, make(kPidLarge), 1), 0);
    Object *medium = make(kPidMedium);
    ASSERT_EQ(itemAdd(mCritter, medium, 1), 0);
    // The bag holds size 6, and 4 more would reach its maximum of 10. The item must be back with
    // the critter after the refusal, not left without an owner.
    EXPECT_EQ(itemMove(mCritter, bag, medium, 1), -1);
    EXPECT_EQ(itemGetQuantity(mCritter, medium), 1);
    EXPECT_EQ(medium->owner, mCritter);

    Object *small = make(kPidSmall);
    ASSERT_EQ(itemAdd(mCritter, small, 1), 0);
    // Size 3 brings the bag to 9, so this move goes through and the owner changes.
    EXPECT_EQ(itemMove(mCritter, bag, small, 1), 0);
    EXPECT_EQ(small->owner, bag);
    EXPECT_EQ(itemGetQuantity(bag, small), 1);

    objectDestroy(bag, nullptr);
}

TEST_F(ItemTest, HiddenItemsMoveAndGoTogether)
{
    Object *other = placeCritter(addCritterProto(), kHexA);
    ASSERT_EQ(itemAdd(mCritter, make(kPidHidden), 2), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidRock), 1), 0);
    ASSERT_EQ(itemAdd(mCritter, make(kPidCell), 1), 0);
    // The hidden stack moves with both its units, while the rock and the cell stay behind.
    ASSERT_EQ(itemMoveAllHidden(mCritter, other), 0);
    EXPECT_EQ(inventoryOf(mCritter).length, 2);
    ASSERT_EQ(inventoryOf(other).length, 1);
    EXPECT_EQ(inventoryOf(other).items[0].quantity, 2);
    EXPECT_TRUE(itemIsHidden(inventoryOf(other).items[0].item));

    ASSERT_EQ(itemAdd(other, make(kPidRock), 1), 0);
    // The rock was added so that there is something to spare: hidden items are destroyed and
    // visible ones kept.
    ASSERT_EQ(itemDestroyAllHidden(other), 0);
    ASSERT_EQ(inventoryOf(other).length, 1);
    EXPECT_EQ(inventoryOf(other).items[0].item->pid, kPidRock);

    ASSERT_EQ(itemMoveAll(mCritter, other), 0);
    EXPECT_EQ(inventoryOf(mCritter).length, 0);
    // One rock was there and one came over with the rest, so the critter now has 2.
    EXPECT_EQ(objectGetCarriedQuantityByPid(other, kPidRock), 2);
}

// The used object is not in the inventory; it is a pattern to look for. The search reaches into
// the bag, splits one box off the matching stack of 3 and marks it with the given flag.
TEST_F(ItemTest, ReplacingTakesOneUnitOfAnIdenticalStack)
{
    Object *used = make(kPidAmmo, 20);
    Object *bag = make(kPidBag);
    ASSERT_EQ(itemAdd(bag, make(kPidAmmo, 20), 3), 0);
    ASSERT_EQ(itemAdd(mCritter, bag, 1), 0);
    Object *unit = itemReplace(mCritter, used, OBJECT_IN_RIGHT_HAND);
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(unit->flags & OBJECT_IN_RIGHT_HAND, 0u);
    // The unit stays in the bag where it was found instead of moving up to the critter. Its hand
    // flag keeps it from joining the 2 boxes left there, so the bag has two entries.
    EXPECT_EQ(unit->owner, bag);
    EXPECT_EQ(itemGetQuantity(bag, unit), 1);
    ASSERT_EQ(inventoryOf(bag).length, 2);
    EXPECT_EQ(inventoryOf(bag).items[0].quantity, 2);
    Object *gun = make(kPidGun, 1);
    // The critter has no gun to match, so the result is null. Both patterns still belong to the
    // test.
    EXPECT_EQ(itemReplace(mCritter, gun, OBJECT_IN_RIGHT_HAND), nullptr);
    objectDestroy(gun, nullptr);
    objectDestroy(used, nullptr);
}

TEST_F(ItemTest, QueriesReadThePrototype)
{
    Object *gun = make(kPidGun);
    EXPECT_EQ(itemGetType(gun), ITEM_TYPE_WEAPON);
    EXPECT_EQ(itemGetSize(gun), 2);
    EXPECT_EQ(itemGetInventoryFid(gun), -1);
    // Null reads as a misc item of size 0, and the power type below as -1, so these queries can be
    // made without a check first.
    EXPECT_EQ(itemGetType(nullptr), ITEM_TYPE_MISC);
    EXPECT_EQ(itemGetSize(nullptr), 0);
    Object *device = make(kPidDevice);
    EXPECT_EQ(miscItemGetPowerTypePid(device), kPidCell);
    EXPECT_EQ(miscItemGetPowerTypePid(nullptr), -1);
    EXPECT_FALSE(itemIsHidden(gun));
    EXPECT_FALSE(itemIsHidden(mCritter));

    Object *bag = make(kPidBag);
    Object *cell = make(kPidCell);
    ASSERT_EQ(itemAdd(bag, cell, 1), 0);
    // A container counts as queued when something inside it is, even though its own flag is clear.
    EXPECT_FALSE(itemIsQueued(bag));
    cell->flags |= OBJECT_QUEUED;
    EXPECT_TRUE(itemIsQueued(bag));
    EXPECT_TRUE(itemIsHealing(kPidHealing));
    EXPECT_FALSE(itemIsHealing(kPidRock));
    for (Object *object : { gun, device, bag }) {
        objectDestroy(object, nullptr);
    }
}

TEST_F(ItemTest, TheTweaksFileNamesTheHealingItems)
{
    // The healing list is built at start-up, so the component is shut down before the file and its
    // key are put in place.
    itemsExit();
    mDir.write("tweaks.ini", "[Items]\nHEALKIT=77\nHEALING_POWDER=78\n");
    bool started = gKorvaConfigInitialized;
    if (!started) {
        ASSERT_TRUE(configInit(&gKorvaConfig));
    }
    ASSERT_TRUE(configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "TweaksFile", "tweaks.ini"));
    // The result is kept and checked after the configuration is put back. An ASSERT at this point
    // would return early and leave the key and configuration to later tests.
    int rc = itemsInit();
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "TweaksFile", "");
    if (!started) {
        configFree(&gKorvaConfig);
    }
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(itemIsHealing(77));
    // Pid 144 is not named in the file and keeps its place in the list. Pid 40 was healing by
    // default and no longer is once the file's pids are in.
    EXPECT_TRUE(itemIsHealing(144));
    EXPECT_TRUE(itemIsHealing(78));
    EXPECT_FALSE(itemIsHealing(kPidHealing));

    itemsExit();
    // A second exit in a row must do no harm, and neither must the one after the failed start-up
    // below.
    itemsExit();
    // Without its message file the component cannot start, and itemsInit reports that with -1.
    std::filesystem::remove(mDir.file("text/english/game/item.msg"));
    EXPECT_EQ(itemsInit(), -1);
    itemsExit();
}

}  // namespace

namespace {

// The loader takes inventories nested up to its limit and no deeper: adding refuses to go past
// it, like a full container, so that everything saved can be loaded back.
TEST_F(ItemTest, NestingStopsWhereTheLoaderWould)
{
    // bags[n] lies n levels below the outermost bag, so the last one added sits exactly at
    // INVENTORY_DEPTH_MAX.
    std::vector<Object *> bags = { make(kPidBag) };
    ASSERT_EQ(_obj_connect(bags[0], kHexA, 0, nullptr), 0);
    for (int depth = 1; depth <= INVENTORY_DEPTH_MAX; depth++) {
        bags.push_back(make(kPidBag));
        ASSERT_EQ(itemAdd(bags[depth - 1], bags[depth], 1), 0) << depth;
    }
    Object *deepest = bags.back();
    Object *extra = make(kPidBag);
    // Anything put in the deepest bag would be one level past the limit. itemAttemptAdd reports
    // this as it does a full container, and itemAdd with a plain -1.
    EXPECT_EQ(itemAttemptAdd(deepest, extra, 1), ITEM_ADD_TOO_HEAVY);
    EXPECT_EQ(itemAdd(deepest, extra, 1), -1);
    EXPECT_EQ(inventoryOf(deepest).length, 0);
    // A rock fits in the bag above: the bag holding it stays within the limit.
    Object *rock = make(kPidRock);
    EXPECT_EQ(itemAdd(bags[INVENTORY_DEPTH_MAX - 1], rock, 1), 0);
    // A bag holding something counts its own depth too.
    Object *full = make(kPidBag);
    ASSERT_EQ(itemAdd(full, make(kPidRock), 1), 0);
    // The bag itself would fit at the limit, but the rock inside it would be one level further
    // down. The depth of the contents has to be added to that of the place they go to.
    EXPECT_EQ(itemAdd(bags[INVENTORY_DEPTH_MAX - 1], full, 1), -1);
    objectDestroy(full, nullptr);
    objectDestroy(extra, nullptr);

    // The loader wants the art of what it reads.
    static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
        "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
    for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
        // Each type gets a list file, and just the one for items has an entry. They have to exist
        // before artInit reads them.
        mDir.write(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
            artListBuild(type == OBJ_TYPE_ITEM ? std::vector<std::string> { "bag.frm" }
                                               : std::vector<std::string> {}));
    }
    mDir.write("art/items/bag.frm", frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
    ASSERT_EQ(artInit(), 0);
    std::string path = mDir.file("nested.sav");
    XFile *stream = xfileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // Saving the outermost bag writes the whole nest along with it, so one load call brings
    // everything back.
    ASSERT_EQ(_obj_save_obj(stream, bags[0]), 0);
    xfileClose(stream);
    stream = xfileOpen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    Object *loaded = nullptr;
    EXPECT_EQ(_obj_load_obj(stream, &loaded, 0, nullptr), 0);
    xfileClose(stream);
    ASSERT_NE(loaded, nullptr);
    int depth = 0;
    // Following the first entry works because each inner bag was added before the rock. The walk
    // ends at the empty deepest bag, and its steps must equal the limit.
    for (Object *bag = loaded; inventoryOf(bag).length > 0; bag = inventoryOf(bag).items[0].item) {
        depth++;
    }
    EXPECT_EQ(depth, INVENTORY_DEPTH_MAX);
    objectDestroy(loaded, nullptr);
    artExit();
}

}  // namespace
