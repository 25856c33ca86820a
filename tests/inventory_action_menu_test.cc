// The item action menu of the inventory screens (the menu each slot offers, the highlight's
// steps, a click's look, and what each action does to the items) and the use-on screen.
#include <string>

#include "animation.h"
#include "art.h"
#include "game_mouse.h"
#include "inventory_screen_fixture.h"
#include "mouse.h"
#include "vcr.h"
#include "vcr_writer.h"

namespace {

constexpr int kLook = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
constexpr int kUse = GAME_MOUSE_ACTION_MENU_ITEM_USE;
constexpr int kDrop = GAME_MOUSE_ACTION_MENU_ITEM_DROP;
constexpr int kUnload = GAME_MOUSE_ACTION_MENU_ITEM_UNLOAD;
constexpr int kCancel = GAME_MOUSE_ACTION_MENU_ITEM_CANCEL;

class InventoryActionMenuTest : public InventoryScreenFixture {
protected:
    static std::vector<int> menuOf(int code, int kind)
    {
        int items[4];
        int count = inventoryActionMenuItems(code, kind, items);
        return std::vector<int>(items, items + count);
    }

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

    // The coins lying on the hex, each with its worth.
    static std::vector<int> coinsOnFloor(int tile)
    {
        std::vector<int> worth;
        Object **list = nullptr;
        int count = objectListCreate(tile, gDude->elevation, OBJ_TYPE_ITEM, &list);
        for (int index = 0; index < count; index++) {
            if (list[index]->pid == CONTENT_PID_MONEY) {
                worth.push_back(itemGetMoney(list[index]));
            }
        }
        if (count > 0) {
            objectListFree(list);
        }
        return worth;
    }
};

// The menu by window kind, item type and the item's outermost holder.
TEST_F(InventoryActionMenuTest, MenuByKindTypeAndOwner)
{
    const std::vector<int> weap = { kLook, kUnload, kDrop, kCancel };
    const std::vector<int> weap2 = { kLook, kUnload, kCancel };
    const std::vector<int> noUse = { kLook, kDrop, kCancel };
    const std::vector<int> justUse = { kLook, kUse, kCancel };
    const std::vector<int> use = { kLook, kUse, kDrop, kCancel };
    const std::vector<int> nothing = { kLook, kCancel };

    // The player's own screen.
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, 0, 4);
    give(gDude, CONTENT_PID_CHEST, 1, OBJECT_IN_RIGHT_HAND);
    Object *drug = give(gDude, CONTENT_PID_DRUG, 2);
    open();
    EXPECT_EQ(menuOf(rowCode(pistol), INVENTORY_WINDOW_PLAYER), weap) << "unloadable weapon";
    EXPECT_EQ(menuOf(1006, INVENTORY_WINDOW_PLAYER), noUse) << "container in a hand";
    EXPECT_EQ(menuOf(rowCode(drug), INVENTORY_WINDOW_PLAYER), use) << "a drug can be used";
    EXPECT_TRUE(menuOf(1007, INVENTORY_WINDOW_PLAYER).empty()) << "empty hand";
    close();

    // The loot screen: the same kinds of items on the player's side and in a body.
    Object *body = nullptr;
    ASSERT_EQ(objectCreateWithPid(&body, CONTENT_PID_RAIDER), 0);
    ASSERT_EQ(objectSetLocation(body, CONTENT_START_TILE + 2, 0, nullptr), 0);
    body->data.critter.results |= 0x80;
    Object *bodyPistol = give(body, CONTENT_PID_PISTOL, 1, 0, 4);
    Object *emptyPistol = give(body, CONTENT_PID_PISTOL, 1, 0, 0);
    Object *bodyChest = give(body, CONTENT_PID_CHEST, 1);
    Object *bodyAmmo = give(body, CONTENT_PID_AMMO, 2);
    Object *ownChest = give(gDude, CONTENT_PID_CHEST, 1);
    Object *ownEmpty = give(gDude, CONTENT_PID_PISTOL, 1, 0, 0);
    ASSERT_EQ(inventoryLootScreenStart(gDude, body), 0);

    const struct {
        const char *name;
        int code;
        std::vector<int> menu;
    } cases[] = {
        { "player's unloadable weapon", rowCode(pistol), weap },
        { "body's unloadable weapon", otherRowCode(bodyPistol), weap2 },
        { "player's empty weapon", rowCode(ownEmpty), noUse },
        { "body's empty weapon", otherRowCode(emptyPistol), nothing },
        { "player's container", rowCode(ownChest), use },
        { "player's drug", rowCode(drug), noUse },
        { "container at the other side's depth", otherRowCode(bodyChest), justUse },
        { "body's ammunition", otherRowCode(bodyAmmo), nothing },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.code, -1);
        EXPECT_EQ(menuOf(c.code, INVENTORY_WINDOW_LOOT), c.menu);
    }
    inventoryLootScreenEnd();
}

// The highlight moves one item per step of more than 10 pixels and stays within the menu.
TEST_F(InventoryActionMenuTest, HighlightStepsBeyondTenPixels)
{
    const struct {
        const char *name;
        int highlighted;
        int mouseY;
        int expected;
        int reference;
    } cases[] = {
        { "10 down keeps it", 0, 110, 0, 100 },
        { "11 down moves it", 0, 111, 1, 111 },
        { "10 up keeps it", 2, 90, 2, 100 },
        { "11 up moves it", 2, 89, 1, 89 },
        { "not above the first", 0, 50, 0, 50 },
        { "not below the last", 3, 200, 3, 200 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reference = 100;
        EXPECT_EQ(
            inventoryActionMenuHighlightStep(c.highlighted, 4, &reference, c.mouseY), c.expected);
        EXPECT_EQ(reference, c.reference);
    }
}

// A press let go before it is held is a look: into the summary panel of the player's screen,
// to the message monitor in the others.
TEST_F(InventoryActionMenuTest, QuickClickExaminesIntoTheSummary)
{
    Object *drug = give(gDude, CONTENT_PID_DRUG, 1);
    ASSERT_EQ(mouseInit(), 0);
    mouseShowCursor();
    open();
    gInventoryTexts.clear();
    _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
    inventoryWindowOpenContextMenu(rowCode(drug), INVENTORY_WINDOW_PLAYER);
    const InventoryText *name = findText("Healing Shot");
    ASSERT_NE(name, nullptr) << "the examine text's first line";
    EXPECT_EQ(name->x, 297);
    EXPECT_GE(_inven_display_msg_line, 1);
    close();

    // In the loot screen the look goes to the message monitor.
    Object *chest = nullptr;
    ASSERT_EQ(objectCreateWithPid(&chest, CONTENT_PID_CHEST), 0);
    ASSERT_EQ(objectSetLocation(chest, CONTENT_START_TILE + 2, 0, nullptr), 0);
    chest->frame = 1;
    Object *ammo = give(chest, CONTENT_PID_AMMO, 1);
    ASSERT_EQ(inventoryLootScreenStart(gDude, chest), 0);
    _mouse_simulate_input(0, 0, MOUSE_BUTTON_LEFT);
    inventoryWindowOpenContextMenu(otherRowCode(ammo), INVENTORY_WINDOW_LOOT);
    EXPECT_TRUE(monitorShows("You see " + std::string(objectGetName(ammo)) + "."));
    inventoryLootScreenEnd();
    mouseFree();
}

// The player's screen run by its own loop on a mouse that the recorder plays as a player's
// hand moves it: on the first row, pressed, held until the menu opens, down the menu in steps,
// released there, moved on; Escape later. Each poll is 20 ms; the ticker counts the menus.
int gMenuPolls;
int gMenusOpened;
bool gMenuShown;
int gMenuEscapePoll;

void menuPollTicker()
{
    gMenuPolls++;
    gInventoryClockMs += 20;
    bool shown = gInventoryCursor == 4;
    gMenusOpened += shown && !gMenuShown;
    gMenuShown = shown;
    if (gMenuPolls == 1) {
        inventorySetCursor(1);
    } else if (gMenuPolls == gMenuEscapePoll) {
        enqueueInputEvent(KEY_ESCAPE);
    }
}

// A choice in an item's menu is taken on the button's release, and that release opens no menu
// of the item the list then moves under the mouse, nor does anything to it.
TEST_F(InventoryActionMenuTest, AChoiceTakesItsReleaseAndTheNextItemStaysAlone)
{
    const struct {
        const char *name;
        int steps;  // down the menu: look, use, drop, cancel
    } cases[] = {
        { "drop", 2 },
        { "use", 1 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Object *next = give(gDude, CONTENT_PID_KNIFE, 1);
        Object *first = give(gDude, CONTENT_PID_DRUG, 1);
        ASSERT_EQ(mouseInit(), 0);
        ASSERT_EQ(gameMouseInit(), 0);
        open();
        ASSERT_EQ(rowCode(first), 1000) << "the chosen item in the first row";
        Rect window;
        ASSERT_EQ(windowGetRect(gInventoryWindow, &window), 0);
        close();

        std::vector<VcrEntry> entries = { vcrInitialStateEntry(
                                              window.left + 78, window.top + 35 + 24, 0),
            vcrMouseEntry(0, 2, 0, 0, MOUSE_BUTTON_LEFT) };
        int poll = 30;
        for (int step = 0; step < c.steps; step++, poll += 3) {
            entries.push_back(vcrMouseEntry(0, poll, 1, 11, MOUSE_BUTTON_LEFT));
        }
        entries.push_back(vcrMouseEntry(0, poll, 0, 0, 0));
        for (int step = 1; step <= 10; step++) {
            entries.push_back(vcrMouseEntry(0, poll + step, 2, 1, 0));
        }
        entries.push_back(vcrMouseEntry(0, 5000, 0, 0, 0));
        mDir.write("menu.vcr", vcrRecordingBytes(entries));
        mouseShowCursor();
        ASSERT_TRUE(vcrPlay("menu.vcr", 0, nullptr));
        gMenuPolls = 0;
        gMenusOpened = 0;
        gMenuShown = false;
        gMenuEscapePoll = poll + 60;
        tickersAdd(menuPollTicker);
        inventoryOpen();
        tickersRemove(menuPollTicker);
        vcrStop();
        inputGetInput();
        gameMouseExit();
        mouseFree();

        EXPECT_EQ(gMenusOpened, 1);
        EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_DRUG), 0)
            << "the choice was carried out";
        EXPECT_EQ(itemGetQuantity(gDude, next), 1) << "the next item is left alone";
        itemRemove(gDude, next, 1);
        objectDestroy(next, nullptr);
    }
}

// Dropping part of a money stack leaves one coin object worth the amount on the ground; the
// money before equals the money after.
TEST_F(InventoryActionMenuTest, DroppingCoinsKeepsTheTotal)
{
    Object *coins = give(gDude, CONTENT_PID_MONEY, 1000);
    open();
    for (char key : { '2', '5', '0' }) {
        enqueueInputEvent(key);
    }
    enqueueInputEvent(KEY_RETURN);
    inventoryPerformAction(rowCode(coins), INVENTORY_WINDOW_PLAYER, kDrop);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_MONEY), 750);
    EXPECT_EQ(coinsOnFloor(gDude->tile), std::vector<int>({ 250 }));

    // A cancelled amount drops nothing.
    enqueueInputEvent(KEY_ESCAPE);
    Object *rest = nullptr;
    _inven_from_button(1000, &rest, nullptr, nullptr);
    inventoryPerformAction(1000, INVENTORY_WINDOW_PLAYER, kDrop);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_MONEY), 750);
    EXPECT_EQ(coinsOnFloor(gDude->tile).size(), 1u);
    close();
}

// Worn armour dropped from its slot takes its armour class with it.
TEST_F(InventoryActionMenuTest, DroppingWornArmourTakesItsArmourClassOff)
{
    proto(CONTENT_PID_ARMOR)->item.data.armor.armorClass = 12;
    Object *armor = give(gDude, CONTENT_PID_ARMOR, 1, OBJECT_WORN);
    int bare = critterGetStat(gDude, STAT_ARMOR_CLASS);
    _adjust_ac(gDude, nullptr, armor);
    ASSERT_EQ(critterGetStat(gDude, STAT_ARMOR_CLASS), bare + 12);
    open();
    ASSERT_EQ(gInventoryArmor, armor);
    inventoryPerformAction(1008, INVENTORY_WINDOW_PLAYER, kDrop);
    EXPECT_EQ(gInventoryArmor, nullptr);
    EXPECT_EQ(critterGetStat(gDude, STAT_ARMOR_CLASS), bare);
    EXPECT_EQ(armor->tile, gDude->tile) << "on the ground";
    EXPECT_EQ(itemGetQuantity(gDude, armor), 0);
    close();
}

// Bags inside bags open one depth at a time, up to the ninth.
TEST_F(InventoryActionMenuTest, BagsOpenNineLevelsDeep)
{
    Object *outer = give(gDude, CONTENT_PID_CHEST, 1);
    Object *holder = outer;
    for (int level = 0; level < 10; level++) {
        holder = give(holder, CONTENT_PID_CHEST, 1);
    }
    open();
    ASSERT_EQ(rowCode(outer), 1000);
    for (int depth = 1; depth <= 9; depth++) {
        inventoryPerformAction(1000, INVENTORY_WINDOW_PLAYER, kUse);
        EXPECT_EQ(_curr_stack, depth);
    }
    inventoryPerformAction(1000, INVENTORY_WINDOW_PLAYER, kUse);
    EXPECT_EQ(_curr_stack, 9) << "the tenth is refused";
    EXPECT_EQ(_inven_dude, _stack[9]);
    close();
    EXPECT_EQ(_inven_dude, gDude);
}

// A drug taken from a stack of three leaves two; the unit used is gone from the world.
TEST_F(InventoryActionMenuTest, ConsumedDrugRemovesOneUnit)
{
    Object *drug = give(gDude, CONTENT_PID_DRUG, 3);
    open();
    inventoryPerformAction(rowCode(drug), INVENTORY_WINDOW_PLAYER, kUse);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_DRUG), 2);
    Object **list = nullptr;
    int onFloor = objectListCreate(gDude->tile, gDude->elevation, OBJ_TYPE_ITEM, &list);
    if (onFloor > 0) {
        for (int index = 0; index < onFloor; index++) {
            EXPECT_NE(list[index]->pid, CONTENT_PID_DRUG);
        }
        objectListFree(list);
    }
    close();
}

// Unloading the weapon in a hand puts its rounds into the list and leaves it in the hand.
TEST_F(InventoryActionMenuTest, UnloadingAHandWeaponKeepsItInHand)
{
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 5);
    open();
    ASSERT_EQ(gInventoryRightHandItem, pistol);
    ASSERT_TRUE(weaponCanBeUnloaded(pistol));
    inventoryPerformAction(1006, INVENTORY_WINDOW_PLAYER, kUnload);
    EXPECT_EQ(gInventoryRightHandItem, pistol);
    EXPECT_EQ(ammoGetQuantity(pistol), 0);
    Object *ammo = nullptr;
    ASSERT_NE(_inven_from_button(1000, &ammo, nullptr, nullptr), 0);
    EXPECT_EQ(itemGetType(ammo), ITEM_TYPE_AMMO);
    EXPECT_EQ(ammoGetQuantity(ammo), 5) << "every round accounted for";
    close();
    EXPECT_EQ(pistol->flags & 0x07000000, OBJECT_IN_RIGHT_HAND);
}

// An item whose own use procedure destroys it (destroy_object(self_obj)), used every way the
// game uses things: it leaves every list, and nothing reads it again (the sanitizers watch).
enum class UseWay {
    InventoryList,
    InventoryHand,
    BarSlot,
    UseOnScreen,
    ScriptUseObj,
};

class ItemDestroyedByItsUseTest : public InventoryScreenFixture,
                                  public testing::WithParamInterface<UseWay> {
protected:
    void TearDown() override
    {
        animationStop();
        if (mBar) {
            interfaceFree();
        }
        InventoryScreenFixture::TearDown();
    }

    static bool dudeHolds(Object *item)
    {
        Inventory *inventory = &(gDude->data.inventory);
        for (int index = 0; index < inventory->length; index++) {
            if (inventory->items[index].item == item) {
                return true;
            }
        }
        return false;
    }

    // The item as the self of a script that destroys it.
    Object *doomed(int quantity, unsigned int flags = 0)
    {
        Object *item = give(gDude, mPid, quantity, flags);
        attachScript(item, kSelfDestroyRow, SCRIPT_TYPE_ITEM);
        return item;
    }

    static void runActions()
    {
        for (int pass = 0; pass < 100 && animationGetSadCount() != 0; pass++) {
            gInventoryClockMs += 100;
            _object_animate();
        }
    }

    int mPid = miscPid(0);
    bool mBar = false;
};

TEST_P(ItemDestroyedByItsUseTest, LeavesEveryListAndIsNotReadAgain)
{
    proto(mPid)->extendedFlags |= PROTO_EXT_CAN_USE;
    Object *item = nullptr;
    switch (GetParam()) {
        case UseWay::InventoryList:
            item = doomed(2);
            open();
            inventoryPerformAction(rowCode(item), INVENTORY_WINDOW_PLAYER, kUse);
            close();
            EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, mPid), 1) << "one unit of the two";
            break;
        case UseWay::InventoryHand:
            item = doomed(1, OBJECT_IN_RIGHT_HAND);
            open();
            inventoryPerformAction(1006, INVENTORY_WINDOW_PLAYER, kUse);
            EXPECT_EQ(gInventoryRightHandItem, nullptr);
            close();
            break;
        case UseWay::BarSlot:
            item = doomed(1, OBJECT_IN_RIGHT_HAND);
            ASSERT_EQ(interfaceInit(), 0);
            mBar = true;
            interfaceSetSeamCurrentHand(HAND_RIGHT);
            ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
            _intface_use_item();
            break;
        case UseWay::UseOnScreen: {
            item = doomed(1);
            Object *rock = nullptr;
            ASSERT_EQ(objectCreateWithPid(&rock, CONTENT_PID_ROCK), 0);
            ASSERT_EQ(objectSetLocation(rock, CONTENT_START_TILE + 1, 0, nullptr), 0);
            ASSERT_EQ(inventoryUseOnScreenStart(), 0);
            EXPECT_TRUE(inventoryUseOnPick(rowCode(item), rock));
            inventoryUseOnScreenEnd();
            runActions();
            break;
        }
        case UseWay::ScriptUseObj: {
            // What a script's use_obj can use is scenery: a rock that destroys itself.
            ASSERT_EQ(objectCreateWithPid(&item, CONTENT_PID_ROCK), 0);
            ASSERT_EQ(objectSetLocation(item, CONTENT_START_TILE + 1, 0, nullptr), 0);
            attachScript(item, kSelfDestroyRow, SCRIPT_TYPE_ITEM);
            Object *user = nullptr;
            ASSERT_EQ(objectCreateWithPid(&user, CONTENT_PID_LAMP), 0);
            ASSERT_EQ(objectSetLocation(user, CONTENT_START_TILE + 2, 0, nullptr), 0);
            int sid = attachScript(user, kUseTargetRow, SCRIPT_TYPE_ITEM);
            scriptSetObjects(sid, gDude, item);
            scriptExecProc(sid, SCRIPT_PROC_USE);
            break;
        }
    }
    EXPECT_FALSE(objectIsLive(item));
    EXPECT_FALSE(dudeHolds(item));
    EXPECT_NE(critterGetItem2(gDude), item);
    EXPECT_EQ(_inven_dude, gDude);
    if (mBar) {
        Object *active = nullptr;
        EXPECT_EQ(interfaceGetActiveItem(&active), 0);
        EXPECT_EQ(active, nullptr);
    }
}

std::string useWayName(const testing::TestParamInfo<UseWay> &info)
{
    const char *names[] = { "InventoryList", "InventoryHand", "BarSlot", "UseOnScreen",
        "ScriptUseObj" };
    return names[(int)info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ItemDestroyedByItsUseTest,
    testing::Values(UseWay::InventoryList, UseWay::InventoryHand, UseWay::BarSlot,
        UseWay::UseOnScreen, UseWay::ScriptUseObj),
    useWayName);

class InventoryUseOnTest : public InventoryScreenFixture {
protected:
    void SetUp() override
    {
        InventoryScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(objectCreateWithPid(&mTarget, CONTENT_PID_ROCK), 0);
        ASSERT_EQ(objectSetLocation(mTarget, CONTENT_START_TILE + 1, 0, nullptr), 0);
    }

    void TearDown() override
    {
        animationStop();
        InventoryScreenFixture::TearDown();
    }

    Object *mTarget = nullptr;
};

// The player's hand items are not in the list; a pick closes the screen at once and starts the
// use in the world; an empty row does nothing.
TEST_F(InventoryUseOnTest, PickStartsTheUse)
{
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 2);
    Object *drug = give(gDude, CONTENT_PID_DRUG, 1);
    ASSERT_EQ(inventoryUseOnScreenStart(), 0);
    EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_USE_ON));
    EXPECT_EQ(rowCode(pistol), -1);
    EXPECT_EQ(inventoryUseOnPick(1005, mTarget), false) << "empty row";
    EXPECT_EQ(inventoryUseOnPick(rowCode(drug), mTarget), true);
    EXPECT_EQ(itemGetQuantity(gDude, drug), 1) << "used in the world later, not here";
    inventoryUseOnScreenEnd();
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_USE_ON));
    EXPECT_EQ(pistol->flags & 0x07000000, OBJECT_IN_RIGHT_HAND);
}

// In combat the use costs 2 action points: with 1 the screen closes and nothing is requested or
// spent, with 2 they are spent once the use is accepted.
TEST_F(InventoryUseOnTest, CombatCostsTwoActionPoints)
{
    Object *drug = give(gDude, CONTENT_PID_DRUG, 1);
    gCombatState |= 0x01;
    _combat_turn_obj = gDude;
    gDude->data.critter.ap = 1;
    ASSERT_EQ(inventoryUseOnScreenStart(), 0);
    EXPECT_TRUE(inventoryUseOnPick(rowCode(drug), mTarget));
    EXPECT_EQ(gDude->data.critter.ap, 1);
    EXPECT_EQ(itemGetQuantity(gDude, drug), 1);
    inventoryUseOnScreenEnd();

    gDude->data.critter.ap = 2;
    ASSERT_EQ(inventoryUseOnScreenStart(), 0);
    EXPECT_TRUE(inventoryUseOnPick(rowCode(drug), mTarget));
    EXPECT_EQ(gDude->data.critter.ap, 0) << "the use was accepted";
    inventoryUseOnScreenEnd();
    gCombatState &= ~0x01;
}

}  // namespace
