// The loot and steal screens without their loop: opening (closed containers, pickup procedures,
// critters that cannot be looted), take-all, paging through bodies, hidden and held-back items,
// the moves of stacks between the sides with every unit accounted for, and the steal rolls with
// their experience.
#include <algorithm>
#include <map>
#include <set>

#include "art.h"
#include "inventory_screen_fixture.h"
#include "random.h"
#include "skill.h"

namespace {

constexpr int kOtherUp = 397;
constexpr int kOtherDown = 401;
constexpr int kOwnX = 212;
constexpr int kOtherX = 329;
constexpr int kHiddenFlag = 0x08000000;
constexpr int kHiddenFromTile = CONTENT_START_TILE + 4;

int lootRowY(int row)
{
    return 37 + 48 * row + 24;
}

class InventoryLootTest : public InventoryScreenFixture {
protected:
    void SetUp() override
    {
        InventoryScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gGameGlobalVars[kPickupRunsVar] = 0;
        _gIsSteal = 0;
        _gStealCount = 0;
    }

    void TearDown() override
    {
        if (GameMode::isInGameMode(GAME_MODE_LOOT)) {
            inventoryLootScreenEnd();
        }
        _gIsSteal = 0;
        _gStealCount = 0;
        InventoryScreenFixture::TearDown();
    }

    static Object *chestAt(int tile, int frame)
    {
        Object *chest = nullptr;
        EXPECT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
        EXPECT_EQ(objectSetLocation(chest, tile, 0, nullptr), 0);
        chest->frame = frame;
        return chest;
    }

    static Object *critterAt(int tile, bool dead, int pid = CONTENT_PID_RAIDER)
    {
        Object *critter = nullptr;
        EXPECT_EQ(objectCreateWithPid(&critter, pid), 0);
        EXPECT_EQ(objectSetLocation(critter, tile, 0, nullptr), 0);
        if (dead) {
            critter->data.critter.results |= 0x80;
        }
        return critter;
    }

    // The other list's row code showing the item, or -1.
    static int otherRowCode(Object *item)
    {
        for (int code = 2000; code < 2006; code++) {
            Object *shown = nullptr;
            if (_inven_from_button(code, &shown, nullptr, nullptr) != 0 && shown == item) {
                return code;
            }
        }
        return -1;
    }

    static std::set<Object *> otherListItems()
    {
        std::set<Object *> shown;
        for (int code = 2000; code < 2006; code++) {
            Object *item = nullptr;
            if (_inven_from_button(code, &item, nullptr, nullptr) != 0) {
                shown.insert(item);
            }
        }
        return shown;
    }

    // Units of the pid in both lists and on the floor at the tiles.
    static int unitsOf(int pid, std::initializer_list<Object *> owners)
    {
        int units = 0;
        for (Object *owner : owners) {
            units += objectGetCarriedQuantityByPid(owner, pid);
        }
        return units;
    }

    // Makes the player's steal skill the value.
    static void setStealSkill(int value)
    {
        Proto *dude = proto(gDude->pid);
        dude->critter.data.skills[SKILL_STEAL] += value - skillGetValue(gDude, SKILL_STEAL);
        ASSERT_EQ(skillGetValue(gDude, SKILL_STEAL), value);
    }

    static int freeCarryWeight()
    {
        return critterGetStat(gDude, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(gDude);
    }

    static void setFreeCarryWeight(int free)
    {
        for (int step = 0; step < 3 && freeCarryWeight() != free; step++) {
            critterSetBonusStat(gDude, STAT_CARRY_WEIGHT,
                critterGetBonusStat(gDude, STAT_CARRY_WEIGHT) + free - freeCarryWeight());
        }
        ASSERT_EQ(freeCarryWeight(), free);
    }
};

// A chest with opening frames opens only once it shows another frame; a critter flagged as not
// lootable says so; a looter other than the screens' owner gets nothing.
TEST_F(InventoryLootTest, OpensOnlyWhatCanBeLooted)
{
    Object *chest = chestAt(CONTENT_START_TILE + 2, 0);
    EXPECT_EQ(inventoryLootScreenStart(gDude, chest), -1) << "closed";
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_LOOT));

    chest->frame = 2;
    ASSERT_EQ(inventoryLootScreenStart(gDude, chest), 0);
    EXPECT_NE(gInventoryWindow, -1);
    EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_LOOT));
    inventoryLootScreenEnd();
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_LOOT));

    Object *guard = critterAt(CONTENT_START_TILE + 3, true, CONTENT_PID_GUARD);
    proto(CONTENT_PID_GUARD)->critter.data.flags |= 0x20;
    EXPECT_EQ(inventoryLootScreenStart(gDude, guard), -1);
    EXPECT_TRUE(monitorShows("You find nothing you can take."));
    proto(CONTENT_PID_GUARD)->critter.data.flags &= ~0x20;

    Object *raider = critterAt(CONTENT_START_TILE + 5, false);
    EXPECT_EQ(inventoryOpenLooting(raider, chest), 0);
    EXPECT_EQ(gInventoryWindow, -1);
}

// The target's pickup procedure runs once before the screen; an override keeps it shut with
// every item where it was.
TEST_F(InventoryLootTest, PickupProcedureMayKeepTheScreenClosed)
{
    Object *chest = chestAt(CONTENT_START_TILE + 2, 1);
    Object *ammo = give(chest, CONTENT_PID_AMMO, 3);
    attachScript(chest, kPickupOverrideRow, SCRIPT_TYPE_ITEM);
    EXPECT_EQ(inventoryLootScreenStart(gDude, chest), -1);
    EXPECT_EQ(gGameGlobalVars[kPickupRunsVar], 1);
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_EQ(itemGetQuantity(chest, ammo), 3);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_AMMO), 0);

    Object *other = chestAt(CONTENT_START_TILE + 3, 1);
    attachScript(other, kPickupRow, SCRIPT_TYPE_ITEM);
    ASSERT_EQ(inventoryLootScreenStart(gDude, other), 0);
    EXPECT_EQ(gGameGlobalVars[kPickupRunsVar], 2);
    inventoryLootScreenEnd();
    EXPECT_EQ(gGameGlobalVars[kPickupRunsVar], 2) << "not again at the close";
}

// Take-all weighs the whole load against the looter's free carry weight: short of it a message
// box says so and nothing moves; with enough everything moves, the held weapon included.
TEST_F(InventoryLootTest, TakeAllMovesEverythingOrNothing)
{
    proto(CONTENT_PID_PISTOL)->item.weight = 5;
    proto(CONTENT_PID_AMMO)->item.weight = 1;
    Object *body = critterAt(CONTENT_START_TILE + 2, true);
    Object *pistol = give(body, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 4);
    give(body, CONTENT_PID_AMMO, 3);
    body->fid = buildFid(OBJ_TYPE_CRITTER, body->fid & 0xFFF, 0, CONTENT_WEAPON_CODE_PISTOL, 1);
    int load = objectGetInventoryWeight(body);
    ASSERT_GE(load, 8);

    setFreeCarryWeight(load - 1);
    ASSERT_EQ(inventoryLootScreenStart(gDude, body), 0);
    enqueueInputEvent(KEY_RETURN);  // the message box's answer
    inventoryLootScreenHandleKey('A');
    EXPECT_NE(std::find(gInventoryOtherTexts.begin(), gInventoryOtherTexts.end(),
                  "You cannot carry that much."),
        gInventoryOtherTexts.end())
        << "the message box";
    EXPECT_EQ(body->data.inventory.length, 2);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_AMMO), 0);
    inventoryLootScreenEnd();

    setFreeCarryWeight(load);
    ASSERT_EQ(inventoryLootScreenStart(gDude, body), 0);
    inventoryLootScreenHandleKey('A');
    EXPECT_EQ(body->data.inventory.length, 0);
    EXPECT_TRUE(otherListItems().empty());
    EXPECT_EQ(itemGetQuantity(gDude, pistol), 1);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_AMMO), 3);
    EXPECT_EQ(pistol->flags & 0x07000000, 0u) << "no longer in a hand";
    EXPECT_EQ(body->fid & 0xF000, 0) << "the body shows no weapon it has not got";
    inventoryLootScreenEnd();
}

// Three bodies on one hex (and a living critter, which is not one): Page Down goes round them
// in order and Page Up the other way; the first body's hidden items go back to it, whichever
// body the screen shows at the end.
TEST_F(InventoryLootTest, PagesThroughTheBodiesOnOneHex)
{
    int tile = CONTENT_START_TILE + 2;
    Object *bodies[3] = { critterAt(tile, true), critterAt(tile, true), critterAt(tile, true) };
    critterAt(tile, false);
    for (Object *body : bodies) {
        give(body, CONTENT_PID_AMMO, 1);
    }
    int hiddenPid = miscPid(3);
    proto(hiddenPid)->item.extendedFlags |= kHiddenFlag;
    Object *secret = give(bodies[0], hiddenPid, 1);
    ASSERT_EQ(inventoryLootScreenStart(gDude, bodies[0]), 0);
    std::vector<Object *> down = { _target_stack[0] };
    for (int step = 0; step < 3; step++) {
        inventoryLootScreenHandleKey(KEY_PAGE_DOWN);
        down.push_back(_target_stack[0]);
    }
    EXPECT_EQ(
        std::set<Object *>(down.begin(), down.begin() + 3), std::set<Object *>(bodies, bodies + 3));
    EXPECT_EQ(down[3], down[0]) << "round to the first";
    std::vector<Object *> up = { _target_stack[0] };
    for (int step = 0; step < 3; step++) {
        inventoryLootScreenHandleKey(KEY_PAGE_UP);
        up.push_back(_target_stack[0]);
    }
    EXPECT_EQ(up, std::vector<Object *>(down.rbegin(), down.rend()));

    // The list follows the body shown.
    inventoryLootScreenHandleKey(KEY_PAGE_DOWN);
    Object *shown = nullptr;
    ASSERT_NE(_inven_from_button(2000, &shown, nullptr, nullptr), 0);
    EXPECT_EQ(objectGetOwner(shown), _target_stack[0]);
    ASSERT_NE(_target_stack[0], bodies[0]);
    inventoryLootScreenEnd();
    EXPECT_EQ(itemGetQuantity(bodies[0], secret), 1) << "hidden items go back to their owner";
    proto(hiddenPid)->item.extendedFlags &= ~kHiddenFlag;
}

// Hidden items never show and are back with their owner after the screen.
TEST_F(InventoryLootTest, HiddenItemsStayHidden)
{
    int hiddenPid = miscPid(3);
    proto(hiddenPid)->item.extendedFlags |= kHiddenFlag;
    Object *chest = chestAt(kHiddenFromTile, 1);
    Object *secret = give(chest, hiddenPid, 2);
    Object *ammo = give(chest, CONTENT_PID_AMMO, 1);
    ASSERT_EQ(inventoryLootScreenStart(gDude, chest), 0);
    EXPECT_EQ(otherListItems(), std::set<Object *>({ ammo }));
    setFreeCarryWeight(500);
    inventoryLootScreenHandleKey('A');
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, hiddenPid), 0) << "take-all leaves them";
    inventoryLootScreenEnd();
    EXPECT_EQ(itemGetQuantity(chest, secret), 2);
    EXPECT_EQ(chest->data.inventory.length, 1);
    proto(hiddenPid)->item.extendedFlags &= ~kHiddenFlag;
}

// Every move keeps each unit on one side or the other: taking, taking part of a stack, putting
// back, a release outside the lists, a container too full to take more, and a chest closed
// while the screen is open.
TEST_F(InventoryLootTest, MovesNeitherLoseNorCopyItems)
{
    Object *chest = chestAt(CONTENT_START_TILE + 2, 1);
    give(chest, CONTENT_PID_AMMO, 5);
    Object *pistol = give(chest, CONTENT_PID_PISTOL, 1);
    Object *drug = give(gDude, CONTENT_PID_DRUG, 2);
    auto totals = [&]() {
        return std::map<int, int> {
            { CONTENT_PID_AMMO, unitsOf(CONTENT_PID_AMMO, { gDude, chest }) },
            { CONTENT_PID_PISTOL, unitsOf(CONTENT_PID_PISTOL, { gDude, chest }) },
            { CONTENT_PID_DRUG, unitsOf(CONTENT_PID_DRUG, { gDude, chest }) },
        };
    };
    const std::map<int, int> before = totals();
    setFreeCarryWeight(500);
    ASSERT_EQ(inventoryLootScreenStart(gDude, chest), 0);

    int code = otherRowCode(pistol);
    ASSERT_NE(code, -1);
    EXPECT_EQ(inventoryLootMoveAt(code, kOwnX, lootRowY(0)), 2);
    EXPECT_EQ(itemGetQuantity(gDude, pistol), 1);
    EXPECT_EQ(itemGetQuantity(chest, pistol), 0);

    // Three of the five boxes, typed into the quantity dialog.
    enqueueInputEvent('3');
    enqueueInputEvent(KEY_RETURN);
    EXPECT_EQ(inventoryLootMoveAt(2000, kOwnX, lootRowY(2)), 2);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_AMMO), 3);
    EXPECT_EQ(objectGetCarriedQuantityByPid(chest, CONTENT_PID_AMMO), 2);
    EXPECT_EQ(totals(), before);

    // A cancelled quantity moves nothing.
    enqueueInputEvent(KEY_ESCAPE);
    EXPECT_EQ(inventoryLootMoveAt(2000, kOwnX, lootRowY(0)), 0);
    EXPECT_EQ(totals(), before);

    // Let go outside the other list: nothing moves.
    int drugCode = rowCode(drug);
    ASSERT_NE(drugCode, -1);
    EXPECT_EQ(inventoryLootMoveAt(drugCode, 10, 10), 0);
    EXPECT_EQ(inventoryLootMoveAt(drugCode, kOwnX, lootRowY(0)), 0) << "onto its own list";
    EXPECT_EQ(totals(), before);

    // The chest is shut by a script mid-screen: what is open still moves and stays counted.
    chest->frame = 0;
    enqueueInputEvent(KEY_RETURN);  // one of the two
    EXPECT_EQ(inventoryLootMoveAt(rowCode(drug), kOtherX, lootRowY(0)), 2);
    EXPECT_EQ(objectGetCarriedQuantityByPid(chest, CONTENT_PID_DRUG), 1);
    EXPECT_EQ(totals(), before);

    // A chest full up refuses the next unit: message 26, and the unit stays with the player.
    Proto *chestProto = proto(CONTENT_PID_CHEST);
    int maxSize = chestProto->item.data.container.maxSize;
    chestProto->item.data.container.maxSize = containerGetTotalSize(chest);
    EXPECT_EQ(inventoryLootMoveAt(rowCode(pistol), kOtherX, lootRowY(0)), 0);
    EXPECT_TRUE(monitorShows("That will not fit there."));
    EXPECT_EQ(itemGetQuantity(gDude, pistol), 1);
    EXPECT_EQ(totals(), before);
    chestProto->item.data.container.maxSize = maxSize;

    inventoryLootScreenEnd();
    EXPECT_EQ(totals(), before);
    EXPECT_EQ(_gStealCount, 7) << "every attempt on a filled row counts";
}

// A body destroyed while its screen is open (a script's doing) ends what can be done with it;
// what the player took stays, and the screen closes cleanly.
TEST_F(InventoryLootTest, BodyDestroyedMidScreen)
{
    Object *body = critterAt(CONTENT_START_TILE + 2, true);
    Object *ammo = give(body, CONTENT_PID_AMMO, 2);
    give(body, CONTENT_PID_PISTOL, 1);
    int hiddenPid = miscPid(3);
    proto(hiddenPid)->item.extendedFlags |= kHiddenFlag;
    give(body, hiddenPid, 1);
    setFreeCarryWeight(500);
    ASSERT_EQ(inventoryLootScreenStart(gDude, body), 0);
    enqueueInputEvent(KEY_RETURN);
    EXPECT_EQ(inventoryLootMoveAt(otherRowCode(ammo), kOwnX, lootRowY(0)), 2);

    ASSERT_EQ(objectDestroy(body, nullptr), 0);
    EXPECT_EQ(_target_stack[0], nullptr);
    inventoryLootScreenHandleKey(kOtherDown);
    inventoryLootScreenHandleKey('A');
    EXPECT_TRUE(otherListItems().empty());
    Object *taken = nullptr;
    ASSERT_NE(_inven_from_button(1000, &taken, nullptr, nullptr), 0);
    EXPECT_EQ(inventoryLootMoveAt(1000, kOtherX, lootRowY(0)), 0) << "nowhere to put it";
    inventoryLootScreenEnd();
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_AMMO), 1);
    EXPECT_EQ(gInventoryWindow, -1);
    proto(hiddenPid)->item.extendedFlags &= ~kHiddenFlag;
}

class InventoryStealTest : public InventoryLootTest {
protected:
    void SetUp() override
    {
        InventoryLootTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        setFreeCarryWeight(500);
        mVictim = critterAt(CONTENT_START_TILE + 1, false);
        mWeapon = give(mVictim, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 3);
        mArmor = give(mVictim, CONTENT_PID_ARMOR, 1, OBJECT_WORN);
        for (int n = 0; n < 4; n++) {
            mLoot.push_back(give(mVictim, miscPid(n), 1));
        }
    }

    // A seed under which the first three steal rolls succeed and the fourth fails.
    int seedForThreeThenCaught()
    {
        for (int seed = 1; seed < 5000; seed++) {
            randomSeedPrerandom(seed);
            bool fits = true;
            for (int attempt = 1; attempt <= 4 && fits; attempt++) {
                _gStealCount = attempt;
                int rc = skillsPerformStealing(gDude, mVictim, mLoot[0], false);
                fits = rc == (attempt < 4 ? 1 : 0);
            }
            _gStealCount = 0;
            if (fits) {
                return seed;
            }
        }
        ADD_FAILURE() << "no seed";
        return 1;
    }

    void openSteal()
    {
        _gIsSteal = 1;
        _gStealCount = 0;
        ASSERT_EQ(inventoryLootScreenStart(gDude, mVictim), 0);
    }

    // The three steals of the seed's rolls; the fourth attempt's result is returned.
    int stealFour()
    {
        for (int n = 0; n < 3; n++) {
            EXPECT_EQ(inventoryLootMoveAt(otherRowCode(mLoot[n]), kOwnX, lootRowY(0)), 2);
        }
        return inventoryLootMoveAt(otherRowCode(mLoot[3]), kOwnX, lootRowY(0));
    }

    Object *mVictim = nullptr;
    Object *mWeapon = nullptr;
    Object *mArmor = nullptr;
    std::vector<Object *> mLoot;
};

// Three steals in a row give 10 + 20 + 30 experience, no more than 300 less the steal skill.
TEST_F(InventoryStealTest, ExperienceGrowsWithEachSteal)
{
    for (int skill : { 100, 250 }) {
        SCOPED_TRACE(skill);
        setStealSkill(skill);
        int seed = seedForThreeThenCaught();
        int experience = pcGetStat(PC_STAT_EXPERIENCE);
        randomSeedPrerandom(seed);
        openSteal();
        for (int n = 0; n < 3; n++) {
            EXPECT_EQ(inventoryLootMoveAt(otherRowCode(mLoot[n]), kOwnX, lootRowY(0)), 2);
        }
        EXPECT_EQ(_gStealCount, 3);
        inventoryLootScreenEnd();
        int expected = std::min(60, 300 - skill);
        EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE) - experience, expected);
        EXPECT_TRUE(
            monitorShows("You gain " + std::to_string(expected) + " experience for the theft."));
        // The stolen goods back to the victim for the next round.
        for (int n = 0; n < 3; n++) {
            ASSERT_EQ(itemMove(gDude, mVictim, mLoot[n], 1), 0);
        }
    }
}

// Caught on the fourth attempt: the move fails, no experience, and the victim's pickup
// procedure runs once after the screen. The hands and armour never show and are back after.
TEST_F(InventoryStealTest, CaughtOnTheFourthAttempt)
{
    setStealSkill(100);
    attachScript(mVictim, kPickupRow, SCRIPT_TYPE_CRITTER);
    int seed = seedForThreeThenCaught();
    int experience = pcGetStat(PC_STAT_EXPERIENCE);
    randomSeedPrerandom(seed);
    openSteal();
    std::set<Object *> shown = otherListItems();
    EXPECT_EQ(shown.count(mWeapon), 0u);
    EXPECT_EQ(shown.count(mArmor), 0u);
    EXPECT_EQ(critterGetItem2(mVictim), nullptr) << "held back from the victim's list";

    EXPECT_EQ(stealFour(), 1);
    EXPECT_TRUE(inventoryLootScreenCaught());
    EXPECT_EQ(itemGetQuantity(mVictim, mLoot[3]), 1) << "the caught move leaves it";
    EXPECT_EQ(_gStealCount, 4);
    EXPECT_EQ(gGameGlobalVars[kPickupRunsVar], 0) << "not before the screen closes";
    inventoryLootScreenEnd();
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE), experience);
    EXPECT_EQ(gGameGlobalVars[kPickupRunsVar], 1);
    EXPECT_EQ(critterGetItem2(mVictim), mWeapon);
    EXPECT_EQ(critterGetArmor(mVictim), mArmor);
    EXPECT_EQ(mWeapon->flags & 0x07000000, OBJECT_IN_RIGHT_HAND);
    EXPECT_EQ(mArmor->flags & 0x07000000, OBJECT_WORN);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, miscPid(0)), 1);
}

// A victim destroyed mid-steal takes its held-back hands and armour with it; the goods already
// stolen stay with the player, and nothing is left half-held.
TEST_F(InventoryStealTest, VictimDestroyedMidSteal)
{
    setStealSkill(100);
    int seed = seedForThreeThenCaught();
    randomSeedPrerandom(seed);
    openSteal();
    EXPECT_EQ(inventoryLootMoveAt(otherRowCode(mLoot[0]), kOwnX, lootRowY(0)), 2);
    ASSERT_EQ(objectDestroy(mVictim, nullptr), 0);
    EXPECT_TRUE(otherListItems().empty());
    inventoryLootScreenEnd();
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_EQ(itemGetQuantity(gDude, mLoot[0]), 1);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_PISTOL), 0);
}

// The screen through its loop: Escape closes it, and the steal state is cleared afterwards.
// A thief cannot steal from itself, and a dead victim is plain looting.
TEST_F(InventoryStealTest, OpenStealingClearsItsState)
{
    EXPECT_EQ(inventoryOpenStealing(gDude, gDude), -1);
    enqueueInputEvent(KEY_ESCAPE);
    EXPECT_EQ(inventoryOpenStealing(gDude, mVictim), 0);
    EXPECT_EQ(_gIsSteal, 0);
    EXPECT_EQ(_gStealCount, 0);
    EXPECT_EQ(_gStealSize, 0);
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_LOOT));
    EXPECT_EQ(critterGetItem2(mVictim), mWeapon);
}

}  // namespace
