// Armour values and the bonus stats that follow the worn armour; misc-item charges and the
// powered devices with their trickle events.
#include <vector>

#include <gtest/gtest.h>

#include "critter.h"
#include "debug_capture.h"
#include "item_world_fixture.h"
#include "queue.h"

namespace {

constexpr int kPidArmor = 120;
constexpr int kPidOtherArmor = 121;
// Switching a device on or off rewrites the object's pid from one half of the pair to the other,
// so the tests read the pid to see which state it is in.
constexpr int kPidDeviceOff = 52;
constexpr int kPidDeviceOn = 207;
constexpr int kPidAutomapDevice = 59;
constexpr int kPidCell = 122;
constexpr int kArmorPerk = 62;  // rankless: radiation resistance +30, strength +3
constexpr int kHex = 20300;

// Each test runs on prototypes written afresh by SetUp, which the objects made later refer to by
// pid. Monitor lines, game time and the event queue belong to the shared world, so a test that
// checks a message for one step has to reset the monitor before that step.
class ItemArmourTest : public ItemWorldFixture {
protected:
    void SetUp() override
    {
        ItemWorldFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before anything is written into a world that may be half built.
        if (HasFatalFailure()) {
            return;
        }
        // Armour class; resistance 0..6; threshold 0..6; perk; male and female art.
        writeItem(kPidArmor, ITEM_TYPE_ARMOR, 1,
            { 20, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, kArmorPerk, 33, 44 });
        // Every value the tests compare differs from the first armour's: class 5 against 20,
        // resistance 1 against 10, last threshold 0 against 7, and -1 for no perk. A swap that
        // kept part of the old armour would show.
        writeItem(kPidOtherArmor, ITEM_TYPE_ARMOR, 1,
            { 5, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1 });
        // Power cell, power type, maximum charges.
        for (int pid : { kPidDeviceOff, kPidDeviceOn, PROTO_ID_TRANSLUCENCY_DEVICE_OFF,
                 PROTO_ID_TRANSLUCENCY_DEVICE_ON, kPidAutomapDevice }) {
            // All of these share the same three words, so the maximum is 4 charges for each of
            // them.
            writeItem(pid, ITEM_TYPE_MISC, 1, { kPidCell, 3, 4 });
        }
        writeItem(kPidCell, ITEM_TYPE_AMMO, 1, { 0, 1 });
        mCritter = placeCritter(addCritterProto());
    }

    // A device in one of the player's hands.
    Object *held(int pid, int charges, unsigned int hand = OBJECT_IN_RIGHT_HAND)
    {
        // The hand flag goes on before the device enters the inventory. From then on the player's
        // inventory owns it, so the tests that use this helper do not destroy it.
        Object *device = make(pid, charges);
        device->flags |= hand;
        EXPECT_EQ(itemAdd(gDude, device, 1), 0);
        return device;
    }

    // Looks at the first resistance entry and the last threshold entry, so a loop that misses
    // either end of its table is noticed. For the first armour these are 10 and 7.
    static void expectArmorBonus(Object *critter, int armorClass, int resistance0, int threshold6)
    {
        EXPECT_EQ(critterGetBonusStat(critter, STAT_ARMOR_CLASS), armorClass);
        EXPECT_EQ(critterGetBonusStat(critter, STAT_DAMAGE_RESISTANCE), resistance0);
        EXPECT_EQ(critterGetBonusStat(critter, STAT_DAMAGE_THRESHOLD + 6), threshold6);
    }

    // A call is recorded whatever its arguments, and its entry is true only if both were true. The
    // size of gShows therefore counts calls, while the entries tell how they were made.
    static void seeShow(bool isInGame, bool isUsingScanner)
    {
        gShows.push_back(isInGame && isUsingScanner);
    }

    static inline std::vector<bool> gShows;
    Object *mCritter = nullptr;
};

TEST_F(ItemArmourTest, AccessorsReadThePrototype)
{
    Object *armor = make(kPidArmor);
    EXPECT_EQ(armorGetArmorClass(armor), 20);
    EXPECT_EQ(armorGetPerk(armor), kArmorPerk);
    EXPECT_EQ(armorGetMaleFid(armor), 33);
    EXPECT_EQ(armorGetFemaleFid(armor), 44);
    // The table values rise by one per type, so an index that is off by one gives a wrong number:
    // type 6 must give resistance 16 and threshold 7.
    for (int type = 0; type < DAMAGE_TYPE_COUNT; type++) {
        SCOPED_TRACE(type);
        EXPECT_EQ(armorGetDamageResistance(armor, type), 10 + type);
        EXPECT_EQ(armorGetDamageThreshold(armor, type), 1 + type);
    }
    // Types outside the 7-entry tables read nothing past them.
    for (int type : { -1, 7, 1000 }) {
        SCOPED_TRACE(type);
        EXPECT_EQ(armorGetDamageResistance(armor, type), 0);
        EXPECT_EQ(armorGetDamageThreshold(armor, type), 0);
    }
    // Without an object the quantities come back as 0, but the perk and the art ids as -1, the
    // same value the second armour stores for no perk.
    EXPECT_EQ(armorGetArmorClass(nullptr), 0);
    EXPECT_EQ(armorGetDamageResistance(nullptr, 0), 0);
    EXPECT_EQ(armorGetDamageThreshold(nullptr, 0), 0);
    EXPECT_EQ(armorGetPerk(nullptr), -1);
    EXPECT_EQ(armorGetMaleFid(nullptr), -1);
    EXPECT_EQ(armorGetFemaleFid(nullptr), -1);
    objectDestroy(armor, nullptr);
}

TEST_F(ItemArmourTest, BonusStatsFollowTheArmour)
{
    Object *armor = make(kPidArmor);
    Object *other = make(kPidOtherArmor);
    // The second argument is the armour coming off and the third the one going on. Each call must
    // name what the last one put on, because the old values are subtracted: 20 - 20 + 5 gives 5,
    // where adding alone would give 25.
    _adjust_ac(mCritter, nullptr, armor);
    expectArmorBonus(mCritter, 20, 10, 7);
    _adjust_ac(mCritter, armor, other);
    expectArmorBonus(mCritter, 5, 1, 0);
    _adjust_ac(mCritter, other, nullptr);
    expectArmorBonus(mCritter, 0, 0, 0);
    // Only a party member takes the armour's perk.
    EXPECT_EQ(critterGetBonusStat(mCritter, STAT_STRENGTH), 0);

    _adjust_ac(gDude, nullptr, armor);
    expectArmorBonus(gDude, 20, 10, 7);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), 3);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_RADIATION_RESISTANCE), 30);
    // The second armour has no perk, so the swap has to take back the strength and radiation
    // resistance that the first one gave.
    _adjust_ac(gDude, armor, other);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_STRENGTH), 0);
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_RADIATION_RESISTANCE), 0);
    _adjust_ac(gDude, other, nullptr);
    expectArmorBonus(gDude, 0, 0, 0);
    // There is no result to compare here; the call only has to return without touching a critter.
    _adjust_ac(nullptr, nullptr, armor);
    objectDestroy(armor, nullptr);
    objectDestroy(other, nullptr);
}

TEST_F(ItemArmourTest, ChargesStayWithinTheMaximum)
{
    Object *device = make(kPidDeviceOff, 0);
    EXPECT_EQ(miscItemGetMaxCharges(device), 4);
    EXPECT_EQ(miscItemGetPowerType(device), 3);
    EXPECT_EQ(miscItemGetPowerTypePid(device), kPidCell);
    EXPECT_TRUE(miscItemIsConsumable(device));
    // An empty device refuses, and the count stays at 0 rather than going negative.
    EXPECT_EQ(miscItemConsumeCharge(device), -1);
    EXPECT_EQ(miscItemGetCharges(device), 0);
    // Too large a number is cut down to the maximum of 4 and still counts as success.
    EXPECT_EQ(miscItemSetCharges(device, 9), 0);
    EXPECT_EQ(miscItemGetCharges(device), 4);
    EXPECT_EQ(miscItemConsumeCharge(device), 0);
    EXPECT_EQ(miscItemGetCharges(device), 3);

    EXPECT_EQ(miscItemGetMaxCharges(nullptr), 0);
    EXPECT_EQ(miscItemGetCharges(nullptr), 0);
    EXPECT_EQ(miscItemSetCharges(nullptr, 1), -1);
    EXPECT_EQ(miscItemGetPowerType(nullptr), 0);
    EXPECT_EQ(miscItemGetPowerTypePid(nullptr), -1);
    EXPECT_FALSE(miscItemIsConsumable(nullptr));
    EXPECT_EQ(miscItemConsumeCharge(nullptr), -1);
    EXPECT_FALSE(miscItemIsOn(nullptr));
    objectDestroy(device, nullptr);
}

TEST_F(ItemArmourTest, TranslucencyDeviceRunsDownAndSwitchesOff)
{
    Object *device = held(PROTO_ID_TRANSLUCENCY_DEVICE_OFF, 2);
    // Switching on costs a charge at once, so 2 becomes 1 before any time passes.
    EXPECT_EQ(miscItemTurnOn(device), 0);
    EXPECT_EQ(device->pid, PROTO_ID_TRANSLUCENCY_DEVICE_ON);
    EXPECT_EQ(miscItemGetCharges(device), 1);
    EXPECT_TRUE(miscItemIsOn(device));
    EXPECT_NE(gDude->flags & OBJECT_TRANS_GLASS, 0u);
    EXPECT_TRUE(monitorShows("Rock is on."));
    EXPECT_FALSE(monitorShows("Rads:")) << "only the other device shows radiation";

    // One tick short of the 600 interval nothing may be spent; the next tick takes the last
    // charge. The device keeps running at 0, because it is the following trickle, finding nothing
    // to spend, that switches it off.
    advance(599);
    EXPECT_EQ(miscItemGetCharges(device), 1);
    advance(1);
    EXPECT_EQ(miscItemGetCharges(device), 0);
    EXPECT_TRUE(miscItemIsOn(device));
    displayMonitorReset();
    advance(600);
    EXPECT_TRUE(monitorShows("Rock has no charge."));
    EXPECT_TRUE(monitorShows("Rock is off."));
    EXPECT_EQ(device->pid, PROTO_ID_TRANSLUCENCY_DEVICE_OFF);
    EXPECT_FALSE(miscItemIsOn(device));
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(gDude->flags & OBJECT_TRANS_GLASS, 0u);

    displayMonitorReset();
    EXPECT_EQ(miscItemTurnOn(device), -1);
    EXPECT_TRUE(monitorShows("Rock has no charge."));
    EXPECT_EQ(miscItemTurnOn(nullptr), -1);
    EXPECT_EQ(miscItemTurnOff(nullptr), -1);
}

TEST_F(ItemArmourTest, TheOtherDeviceTricklesEveryFiveMinutesAndShowsRadiation)
{
    gDude->data.critter.radiation = 17;
    Object *device = held(kPidDeviceOff, 4);
    EXPECT_EQ(_item_m_use_charged_item(gDude, device), 0);
    EXPECT_EQ(device->pid, kPidDeviceOn);
    EXPECT_TRUE(monitorShows("Rads: 17"));
    EXPECT_EQ(gDude->flags & OBJECT_TRANS_GLASS, 0u);
    // Game time has 10 ticks a second, so five minutes are 5 * 60 * 10 = 3000 ticks.
    EXPECT_EQ(queueGetNextEventTime() - gameTimeGetTime(), 3000u);
    advance(3000);
    EXPECT_EQ(miscItemGetCharges(device), 2);
    EXPECT_EQ(queueGetNextEventTime() - gameTimeGetTime(), 3000u);

    // A second use switches it off; leaving a map switches a running one off.
    EXPECT_EQ(_item_m_use_charged_item(gDude, device), 0);
    EXPECT_EQ(device->pid, kPidDeviceOff);
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(_item_m_use_charged_item(gDude, device), 0);
    EXPECT_EQ(device->pid, kPidDeviceOn);
    _queue_leaving_map();
    EXPECT_EQ(device->pid, kPidDeviceOff);
    EXPECT_TRUE(queueIsEmpty());
    // The charges go 4 to 3 on switching on, 2 after the trickle, and 1 on switching on again.
    // Switching off costs nothing.
    EXPECT_EQ(miscItemGetCharges(device), 1);
}

TEST_F(ItemArmourTest, ADeviceOnTheFloorStaysOff)
{
    Object *device = make(PROTO_ID_TRANSLUCENCY_DEVICE_OFF, 2);
    ASSERT_EQ(_obj_connect(device, kHex, 0, nullptr), 0);
    EXPECT_EQ(miscItemTurnOn(device), -1);
    EXPECT_TRUE(monitorShows("Hold it first."));
    EXPECT_EQ(device->pid, PROTO_ID_TRANSLUCENCY_DEVICE_OFF);
    EXPECT_EQ(miscItemGetCharges(device), 2);
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(ItemArmourTest, TranslucencyLastsWhileEitherHandHoldsARunningDevice)
{
    Object *right = held(PROTO_ID_TRANSLUCENCY_DEVICE_OFF, 3, OBJECT_IN_RIGHT_HAND);
    Object *left = held(PROTO_ID_TRANSLUCENCY_DEVICE_OFF, 3, OBJECT_IN_LEFT_HAND);
    // Both devices have the same pid and charges, so this makes sure they stayed two inventory
    // entries and did not merge into one stack.
    ASSERT_EQ(gDude->data.inventory.length, 2);
    ASSERT_EQ(miscItemTurnOn(right), 0);
    ASSERT_EQ(miscItemTurnOn(left), 0);
    EXPECT_EQ(miscItemTurnOff(right), 0);
    // The other hand still holds a running device, so switching one off must not clear the shared
    // flag.
    EXPECT_NE(gDude->flags & OBJECT_TRANS_GLASS, 0u);
    EXPECT_EQ(miscItemTurnOff(left), 0);
    EXPECT_EQ(gDude->flags & OBJECT_TRANS_GLASS, 0u);
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(ItemArmourTest, TheAutomapDeviceSpendsAChargePerShow)
{
    // The list is static and outlives a test, so it is emptied first.
    gShows.clear();
    automapSetShowProbe(seeShow);
    Object *device = held(kPidAutomapDevice, 1);
    EXPECT_EQ(_item_m_use_charged_item(gDude, device), 0);
    EXPECT_EQ(gShows, std::vector<bool>({ true }));
    EXPECT_EQ(miscItemGetCharges(device), 0);
    // Using the empty device also returns 0, so only the unchanged number of shows and the message
    // tell that nothing was shown.
    EXPECT_EQ(_item_m_use_charged_item(gDude, device), 0);
    EXPECT_EQ(gShows.size(), 1u);
    EXPECT_TRUE(monitorShows("Rock has no charge."));
    EXPECT_TRUE(queueIsEmpty());

    // Other misc items are not devices.
    Object *cell = held(kPidCell, 1, OBJECT_IN_LEFT_HAND);
    EXPECT_EQ(_item_m_use_charged_item(gDude, cell), 0);
    EXPECT_EQ(cell->pid, kPidCell);
    EXPECT_EQ(miscItemGetCharges(cell), 1);
}

}  // namespace
