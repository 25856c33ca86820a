/*
 * Checks what the inventory queries answer outside the screens, and what wielding does to a
 * holder's light. The query tests register four item prototypes, hang objects on a bare owner with
 * give, then ask by hand flag, index, type, id or pid. One of them fills the screens' slot globals
 * by hand to show that they outrank the player's list while another owner still answers from its
 * own. The wield test uses a different fixture and calls _invenWieldFunc twice per holder: a flare
 * goes in, then a plain item takes its place.
 */
#include "inventory.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "action_world_fixture.h"
#include "interface.h"
#include "proto_fixture.h"

namespace {

// The queries outside any inventory screen: the flags and the entries alone decide.
class InventoryQueryTest : public ProtoFixture {
protected:
    void SetUp() override
    {
        ProtoFixture::SetUp();
        mArmorPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_ARMOR));
        mBagPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_CONTAINER));
        mGunPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_WEAPON));
        mAmmoPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_AMMO));
        // Written after the last addProto call, with the four item prototypes already registered.
        writeList(PROTO_TYPE_ITEM);
        // The second argument is the id, 1, under which the search by id finds the owner itself.
        mOwner = makeObject(0x1000001, 1);
    }

    void TearDown() override
    {
        freeObject(mOwner);
        ProtoFixture::TearDown();
    }

    int mArmorPid = 0;
    int mBagPid = 0;
    int mGunPid = 0;
    int mAmmoPid = 0;
    Object *mOwner = nullptr;
};

TEST_F(InventoryQueryTest, EmptyInventoryHoldsNothing)
{
    EXPECT_EQ(critterGetItem1(mOwner), nullptr);
    EXPECT_EQ(critterGetItem2(mOwner), nullptr);
    EXPECT_EQ(critterGetArmor(mOwner), nullptr);
    EXPECT_EQ(objectGetCarriedObjectByPid(mOwner, mGunPid), nullptr);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mOwner, mGunPid), 0);
    EXPECT_EQ(_inven_index_ptr(mOwner, 0), nullptr);
    int index = -1;
    EXPECT_EQ(_inven_find_type(mOwner, -1, &index), nullptr);
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_WEAPON, nullptr), nullptr);
    // The search by id tests the object it is given before looking at its entries, so even an
    // empty owner finds itself.
    EXPECT_EQ(_inven_find_id(mOwner, 1), mOwner);
    EXPECT_EQ(_inven_find_id(mOwner, 2), nullptr);
}

TEST_F(InventoryQueryTest, HandsAndArmourByFlag)
{
    Object *plain = give(mOwner, mAmmoPid);
    Object *gun = give(mOwner, mGunPid, 1, OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    Object *armor = give(mOwner, mArmorPid, 1, OBJECT_WORN);
    Object *second = give(mOwner, mGunPid, 1, OBJECT_IN_RIGHT_HAND);
    (void)plain;
    (void)second;
    EXPECT_EQ(critterGetItem1(mOwner), gun);
    EXPECT_EQ(critterGetItem2(mOwner), gun);  // the first flagged entry
    EXPECT_EQ(critterGetArmor(mOwner), armor);
    EXPECT_EQ(critterGetItem1(nullptr), nullptr);
}

TEST_F(InventoryQueryTest, EntriesByIndexAndType)
{
    Object *ammo = give(mOwner, mAmmoPid);
    Object *gun = give(mOwner, mGunPid);
    Object *armor = give(mOwner, mArmorPid);
    // A queued event keeps the second gun from stacking onto the first.
    Object *gun2 = give(mOwner, mGunPid, 1, OBJECT_QUEUED);

    struct Case {
        int index;
        Object *item;
    };

    // Entries keep the order they were given in: ammo 0, gun 1, armour 2, second gun 3. Indexes -1
    // and 4 lie just outside and give null.
    for (const Case &c : { Case { -1, nullptr }, Case { 0, ammo }, Case { 2, armor },
             Case { 3, gun2 }, Case { 4, nullptr } }) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(_inven_index_ptr(mOwner, c.index), c.item);
    }

    // The index is both input and output: the search starts one past it and leaves the position
    // found there. From -1 it stops at 1, then at 3, and ends at 4, the length, when no weapon is
    // left.
    int index = -1;
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_WEAPON, &index), gun);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_WEAPON, &index), gun2);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_WEAPON, &index), nullptr);
    EXPECT_EQ(index, 4);

    // Type -1 matches whatever comes next, so from 1 the search stops at entry 2.
    index = 1;
    EXPECT_EQ(_inven_find_type(mOwner, -1, &index), armor);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_AMMO, nullptr), ammo);
    EXPECT_EQ(_inven_find_type(mOwner, ITEM_TYPE_DRUG, nullptr), nullptr);
    index = -5;
    EXPECT_EQ(_inven_find_type(mOwner, -1, &index), nullptr);
}

TEST_F(InventoryQueryTest, NestedSearches)
{
    // The last argument is the id. The owner holds bag 10, gun 13 and ammo 15; bag 10 holds bag 11
    // and ammo 16; bag 11 holds ammo 12, and the gun holds ammo 14.
    Object *bag = give(mOwner, mBagPid, 1, 0, 10);
    Object *innerBag = give(bag, mBagPid, 1, 0, 11);
    Object *deepAmmo = give(innerBag, mAmmoPid, 5, 0, 12);
    Object *gun = give(mOwner, mGunPid, 1, 0, 13);
    Object *loaded = give(gun, mAmmoPid, 7, 0, 14);  // inside an item that is no container
    give(mOwner, mAmmoPid, 3, 0, 15);
    give(bag, mAmmoPid, 2, 0, 16);

    EXPECT_EQ(_inven_find_id(mOwner, 12), deepAmmo);
    EXPECT_EQ(_inven_find_id(mOwner, 13), gun);
    // The search by id goes down into containers but not into the gun, so the ammo loaded there
    // stays hidden.
    EXPECT_EQ(_inven_find_id(mOwner, 14), nullptr);
    EXPECT_EQ(_inven_find_id(bag, 10), bag);

    EXPECT_EQ(objectGetCarriedObjectByPid(mOwner, mAmmoPid), deepAmmo);  // depth first
    EXPECT_EQ(objectGetCarriedObjectByPid(gun, mAmmoPid), loaded);
    EXPECT_EQ(objectGetCarriedObjectByPid(mOwner, mArmorPid), nullptr);
    // The count does enter the gun: 5 in the inner bag, 7 in the gun, 3 on the owner and 2 in the
    // outer bag make 17.
    EXPECT_EQ(objectGetCarriedQuantityByPid(mOwner, mAmmoPid), 5 + 7 + 3 + 2);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mOwner, mBagPid), 2);
}

TEST_F(InventoryQueryTest, NestedQuantityCountsOncePerStack)
{
    // Four stacked bags share one list of contents, so the ammo counts as 5 and not as 4 * 5 = 20.
    Object *bags = give(mOwner, mBagPid, 4);
    give(bags, mAmmoPid, 5);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mOwner, mAmmoPid), 5);
    EXPECT_EQ(objectGetCarriedQuantityByPid(mOwner, mBagPid), 4);
}

// While an inventory screen shows the player, its slots answer for the player alone.
TEST_F(InventoryQueryTest, ScreenSlotsAnswerFirstForTheScreensOwner)
{
    _inven_reset_dude();
    Object *screenGun = makeObject(mGunPid);  // held by the screen, in no list
    Object *playerGun = give(gDude, mGunPid, 1, OBJECT_IN_RIGHT_HAND);
    Object *ownerGun = give(mOwner, mGunPid, 1, OBJECT_IN_RIGHT_HAND);
    Object *ownerArmor = give(mOwner, mArmorPid, 1, OBJECT_WORN);
    EXPECT_EQ(critterGetItem2(gDude), playerGun);

    // A gun in the armour slot comes back as the armour: the slots are answered as they stand,
    // without a look at the item's type.
    gInventoryRightHandItem = screenGun;
    gInventoryArmor = screenGun;
    EXPECT_EQ(critterGetItem2(gDude), screenGun);
    EXPECT_EQ(critterGetArmor(gDude), screenGun);
    EXPECT_EQ(critterGetItem1(gDude), nullptr);
    EXPECT_EQ(critterGetItem2(mOwner), ownerGun);
    EXPECT_EQ(critterGetArmor(mOwner), ownerArmor);

    // The slots are globals that outlive the test; left set, they would point at the gun freed
    // below.
    gInventoryRightHandItem = nullptr;
    gInventoryArmor = nullptr;
    EXPECT_EQ(critterGetItem2(gDude), playerGun);
    freeObject(screenGun);
}

}  // namespace

// Taking a lit flare out of a hand gives the holder its own light back.
class InventoryWieldTest : public ActionWorldFixture {
protected:
    static constexpr int kFlarePid = 205;
};

TEST_F(InventoryWieldTest, FlareLeavingTheHandRestoresTheLight)
{
    int miscPid = addItemProto(ITEM_TYPE_MISC, 1);
    interfaceResetSeam();
    int savedDudeFid = gDude->fid;
    gDude->fid = critterFid(kRunnerArt);
    Object *critter = critterAt(kMiddle);
    Proto *proto;
    ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
    // Differs from the flare's 8 and 0xC000, so the last checks can tell the critter's own light
    // from the flare's.
    proto->lightDistance = 2;
    proto->lightIntensity = 0x8000;

    for (Object *holder : { gDude, critter }) {
        SCOPED_TRACE(holder == gDude ? "player" : "critter");
        int hand = holder == gDude ? HAND_LEFT : HAND_RIGHT;  // the active hand
        Object *flare = give(holder, miscPid);
        flare->pid = kFlarePid;
        flare->lightDistance = 8;
        flare->lightIntensity = 0xC000;
        // Read before the wield changes it: a holder at 0x10000 keeps that value, one at 0x8000
        // rises to 0xC000.
        int intensity = std::max(holder->lightIntensity, 0xC000);  // the larger of the two
        ASSERT_EQ(_invenWieldFunc(holder, flare, hand, false), 0);
        EXPECT_EQ(holder->lightDistance, 8);
        EXPECT_EQ(holder->lightIntensity, intensity);

        // Wielding another item in the same hand is what pushes the flare out.
        Object *other = give(holder, miscPid);
        ASSERT_EQ(_invenWieldFunc(holder, other, hand, false), 0);
        EXPECT_EQ((flare->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND)), 0u);
        EXPECT_EQ(holder->lightDistance, holder == gDude ? 4 : 2);
        EXPECT_EQ(holder->lightIntensity, holder == gDude ? 0x10000 : 0x8000);
        flare->pid = miscPid;  // freed as what it was made
    }
    gDude->fid = savedDudeFid;
}
