// The player's inventory screen: its cost in combat, the moves of a drag between the list, the
// hands, the armour, containers and weapons with every item accounted for, and the list keys;
// then the quantity and timer dialogs driven by queued keys.
#include <functional>
#include <string>
#include <vector>

#include "art.h"
#include "cache.h"
#include "inventory_screen_fixture.h"
#include "mouse.h"

namespace {

// While the screen is open, worn and held items are out of the list and live in the gInventory
// slot pointers; closing puts them back with their flags. Counts taken before and after close()
// therefore differ. List rows drag as 1000 plus the row, while 1006 and 1007 name the hands.
class InventoryPlayerScreenTest : public InventoryScreenFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because proto() is used straight after it.
        InventoryScreenFixture::SetUp();
        // Clean armour values: no perk rides on either armour.
        for (int pid : { CONTENT_PID_ARMOR, miscPid(0) }) {
            proto(pid)->item.data.armor.perk = -1;
        }
    }

    // An odds-and-ends prototype made into armour of the given class.
    static int armorPid(int armorClass)
    {
        // This edits the shared prototype in place and returns the same pid every time, so a
        // second call also changes armour already made from the first.
        Proto *armor = proto(miscPid(0));
        armor->item.type = ITEM_TYPE_ARMOR;
        armor->item.data.armor = ArmorProtoData {};
        armor->item.data.armor.armorClass = armorClass;
        // The value-initialisation above leaves perk at 0, so the -1 that means no perk has to be
        // written again here, after SetUp already did it.
        armor->item.data.armor.perk = -1;
        armor->item.data.armor.maleFid = -1;
        armor->item.data.armor.femaleFid = -1;
        return miscPid(0);
    }

    // Counts list entries, not single items: a stack of five boxes adds 1. Items in the hand and
    // armour slots are not counted until the screen closes.
    static int length()
    {
        return gDude->data.inventory.length;
    }
};

// Opening costs 4 points less 2 for each rank, and never below 0: 10 points leave 6, 8 and 10 at
// ranks 0, 1 and 2. With 3 points the screen refuses and charges nothing.
TEST_F(InventoryPlayerScreenTest, CostInCombat)
{
    gCombatState = 3;
    _combat_turn_obj = gDude;

    const struct {
        const char *name;
        int rank;
        int points;
        bool opens;
        int left;
    } cases[] = {
        { "no perk", 0, 10, true, 6 },
        { "one rank of the perk", 1, 10, true, 8 },
        { "two ranks", 2, 10, true, 10 },
        { "a forced third rank gives nothing back", 3, 10, true, 10 },
        { "too few points", 0, 3, false, 3 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        perkSetSeamRank(48, c.rank);
        gDude->data.critter.ap = c.points;
        EXPECT_EQ(inventoryPlayerScreenStart() == 0, c.opens);
        EXPECT_EQ(gDude->data.critter.ap, c.left);
        EXPECT_EQ(GameMode::isInGameMode(GAME_MODE_INVENTORY), c.opens);
        // Only a successful start has a window and a game mode to undo; after a refusal the checks
        // below must already hold without a close.
        if (c.opens) {
            close();
        }
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_INVENTORY));
        EXPECT_EQ(gInventoryWindow, -1);
    }

    // Ten points would be enough, so the refusal here can only come from whose turn it is, and it
    // must come before any points are taken.
    Object *raider = make(CONTENT_PID_RAIDER);
    _combat_turn_obj = raider;
    gDude->data.critter.ap = 10;
    EXPECT_EQ(inventoryPlayerScreenStart(), -1) << "another critter's turn";
    EXPECT_EQ(gDude->data.critter.ap, 10);
    EXPECT_EQ(gInventoryWindow, -1);
    // The turn goes back to the player before the raider is destroyed, so the global never points
    // at a freed object.
    _combat_turn_obj = gDude;
    objectDestroy(raider, nullptr);
}

TEST_F(InventoryPlayerScreenTest, ArmourFromTheListOntoWornArmour)
{
    Object *worn = give(gDude, CONTENT_PID_ARMOR, 1, OBJECT_WORN);
    Object *better = give(gDude, armorPid(25));
    open();
    // Read after opening with the old armour still on, so its 10 is already in the bonus. The swap
    // must take that away and add 25, a net 15; forgetting the removal would show 25.
    int before = critterGetBonusStat(gDude, STAT_ARMOR_CLASS);
    inventoryDragItem(rowCode(better), kArmorX, kArmorY);
    EXPECT_EQ(gInventoryArmor, better);
    // The list held only the better armour; that left it and the old one came in, so the length
    // stays 1 until close() returns the worn piece and makes it 2.
    EXPECT_EQ(length(), 1);
    EXPECT_EQ(quantityOf(gDude, worn), 1) << "the old armour goes into the list";
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_ARMOR_CLASS) - before, 25 - 10);
    close();
    EXPECT_EQ(better->flags & OBJECT_WORN, OBJECT_WORN);
    EXPECT_EQ(worn->flags & OBJECT_WORN, 0u);
    EXPECT_EQ(length(), 2);
}

// Each damage type's threshold and resistance of armour put on, as the summary rows 9 to 13
// show them (types 0 to 3 and 6).
TEST_F(InventoryPlayerScreenTest, ArmourPutOnRaisesEveryDamageTypeInTheSummary)
{
    int pid = armorPid(5);
    ArmorProtoData &data = proto(pid)->item.data.armor;
    // Every type gets its own pair of values, so a row that reads the wrong type shows a wrong
    // number. Type 2, for example, adds 3 to the threshold and 30 to the resistance.
    for (int type = 0; type < DAMAGE_TYPE_COUNT; type++) {
        data.damageThreshold[type] = type + 1;
        data.damageResistance[type] = 10 * (type + 1);
    }
    const int types[] = { 0, 1, 2, 3, 6 };
    // The expected texts are worked out before the armour is put on, from the player's current
    // stats plus the armour's values. Type 6 adds 7 and 70, so a base of 0 and 0 would read 7/70%.
    std::vector<std::string> expected;
    for (int type : types) {
        expected.push_back(
            std::to_string(critterGetStat(gDude, STAT_DAMAGE_THRESHOLD + type) + type + 1) + "/"
            + std::to_string(critterGetStat(gDude, STAT_DAMAGE_RESISTANCE + type) + 10 * (type + 1))
            + "%");
    }
    Object *armor = give(gDude, pid);
    open();
    inventoryDragItem(rowCode(armor), kArmorX, kArmorY);
    ASSERT_EQ(gInventoryArmor, armor);
    // Texts from opening and from the drag are dropped, because each row below must hold exactly
    // one value and an earlier drawing would count as a second.
    gInventoryTexts.clear();
    inventoryRenderSummary();
    for (size_t row = 0; row < expected.size(); row++) {
        SCOPED_TRACE(types[row]);
        std::vector<std::string> drawn;
        // The five rows lie 10 pixels apart from y 84 to 124, and x 401 picks the value out from
        // anything else drawn on the same line.
        for (const InventoryText &text : textsAt(44 + (4 + (int)row) * 10)) {
            if (text.x == 401) {
                drawn.push_back(text.text);
            }
        }
        EXPECT_EQ(drawn, std::vector<std::string> { expected[row] });
    }
    close();
}

// 3 of 5 boxes of 6 onto an empty weapon of capacity 10: the first box is used up and
// destroyed, the second keeps 2. The weapon is the newest entry, so while it is out of the list
// the rows move: the second box must still come from the same stack.
TEST_F(InventoryPlayerScreenTest, AmmoOntoAnEmptyWeapon)
{
    proto(CONTENT_PID_PISTOL)->item.data.weapon.ammoCapacity = 10;
    proto(CONTENT_PID_AMMO)->item.data.ammo.quantity = 6;
    Object *misc = give(gDude, miscPid(1));
    give(gDude, CONTENT_PID_AMMO, 5, 0, 6);
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, 0, 0);
    open();
    ASSERT_EQ(rowCode(pistol), 1000);
    // The drag of a stack asks how many to move, and that dialog runs inside the call, so its
    // answer has to be queued beforehand.
    enqueueInputEvent('3');
    enqueueInputEvent(KEY_RETURN);
    inventoryDragItem(1001, kListX, rowY(0));
    // The first box gives 6 and the second 4, which fills the weapon. The third box asked for is
    // not touched, so 4 of the 5 remain.
    EXPECT_EQ(ammoGetQuantity(pistol), 10);
    EXPECT_EQ(length(), 3);
    EXPECT_EQ(quantityOf(gDude, pistol), 1);
    EXPECT_EQ(quantityOf(gDude, misc), 1);
    Object *ammo = objectGetCarriedObjectByPid(gDude, CONTENT_PID_AMMO);
    ASSERT_NE(ammo, nullptr);
    EXPECT_EQ(quantityOf(gDude, ammo), 4);
    EXPECT_EQ(ammoGetQuantity(ammo), 2);
    // The label counts rounds, not boxes: three full boxes of 6 plus the open one with 2 make 20,
    // which is the original 30 less the 10 loaded.
    EXPECT_EQ(inventoryQuantityLabelValue(ammo, 4, false), 20);
}

// The box is dropped on the weapon's own row, so the mismatch must be found before anything is
// taken: rounds, boxes and list entries all stay as they were.
TEST_F(InventoryPlayerScreenTest, AmmoOfAnotherCalibreChangesNothing)
{
    Proto *other = proto(miscPid(1));
    other->item.type = ITEM_TYPE_AMMO;
    other->item.data.ammo = AmmoProtoData {};
    other->item.data.ammo.caliber = 2;
    other->item.data.ammo.quantity = 6;
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, 0, 6);
    Object *box = give(gDude, miscPid(1), 2, 0, 6);
    open();
    inventoryDragItem(rowCode(box), kListX, rowY(rowCode(pistol) - 1000));
    EXPECT_EQ(ammoGetQuantity(pistol), 6);
    EXPECT_EQ(quantityOf(gDude, box), 2);
    EXPECT_EQ(quantityOf(gDude, pistol), 1);
    EXPECT_EQ(length(), 2);
}

TEST_F(InventoryPlayerScreenTest, DropOnTheRowOfABag)
{
    Object *bag = give(gDude, CONTENT_PID_CHEST);
    Object *item = give(gDude, miscPid(1));
    open();
    inventoryDragItem(rowCode(item), kListX, rowY(rowCode(bag) - 1000));
    EXPECT_EQ(quantityOf(bag, item), 1);
    EXPECT_EQ(quantityOf(gDude, item), 0);
    EXPECT_EQ(length(), 1);

    // The limit is lowered after the first item went in, so the bag counts as full without needing
    // more items.
    proto(CONTENT_PID_CHEST)->item.data.container.maxSize = 1;  // full now
    Object *second = give(gDude, miscPid(2));
    // The second item was added behind the open screen's back, so the list is drawn again before
    // its row is dragged.
    _display_inventory(0, -1, 0);
    inventoryDragItem(rowCode(second), kListX, rowY(rowCode(bag) - 1000));
    EXPECT_EQ(quantityOf(gDude, second), 1) << "a refusal leaves it where it was";
    EXPECT_EQ(bag->data.inventory.length, 1);
    EXPECT_EQ(length(), 2);
}

// Dropping on the body view moves an item from the opened container to the one holding it. At
// depth 0 there is no holder, so even a valid row stays put.
TEST_F(InventoryPlayerScreenTest, BodyViewMovesUpFromAnOpenedBag)
{
    Object *bag = give(gDude, CONTENT_PID_CHEST);
    Object *inside = give(bag, miscPid(1));
    Object *heavy = give(bag, miscPid(2));
    open();
    inventoryDragItem(rowCode(bag), kBodyX, kBodyY);
    EXPECT_EQ(quantityOf(gDude, bag), 1) << "nothing at depth 0";
    EXPECT_EQ(length(), 1);

    // From here the rows belong to the bag, so the row codes below are those of its contents and
    // the player is the holder that receives them.
    ASSERT_EQ(inventoryPushContainer(bag, false, 0), 0);
    inventoryDragItem(rowCode(inside), kBodyX, kBodyY);
    EXPECT_EQ(quantityOf(gDude, inside), 1);
    EXPECT_EQ(quantityOf(bag, inside), 0);
    // The weight is raised only now, so the item could be placed in the bag and is refused only
    // when it would move to the player.
    proto(miscPid(2))->item.weight = 100000;
    inventoryDragItem(rowCode(heavy), kBodyX, kBodyY);
    EXPECT_EQ(quantityOf(bag, heavy), 1) << "too heavy for the holder";
    EXPECT_EQ(quantityOf(gDude, heavy), 0);
}

TEST_F(InventoryPlayerScreenTest, HandMoves)
{
    Object *knife = give(gDude, miscPid(1), 1, OBJECT_IN_LEFT_HAND);
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND);
    open();
    // 1007 starts the drag from the left hand. The target is occupied, so its item moves to the
    // other hand instead of the list, and the list stays empty.
    inventoryDragItem(1007, kRightX, kHandY);
    EXPECT_EQ(gInventoryLeftHandItem, pistol) << "the hands swap";
    EXPECT_EQ(gInventoryRightHandItem, knife);
    EXPECT_EQ(length(), 0);
    close();
    // The mask takes in both hand bits, so the comparison also proves that the old hand's flag was
    // cleared and not just the new one added.
    EXPECT_EQ(pistol->flags & 0x03000000, OBJECT_IN_LEFT_HAND);
    EXPECT_EQ(knife->flags & 0x03000000, OBJECT_IN_RIGHT_HAND);
}

TEST_F(InventoryPlayerScreenTest, BothHandsItemDraggedToTheList)
{
    // Both hand flags are set on one object, so the two slots point at the same rifle. It must
    // come back to the list as one item, not two.
    Object *rifle = give(gDude, CONTENT_PID_PISTOL, 1, 0x03000000);
    open();
    inventoryDragItem(1006, kListX, rowY(0));
    EXPECT_EQ(gInventoryLeftHandItem, nullptr);
    EXPECT_EQ(gInventoryRightHandItem, nullptr);
    EXPECT_EQ(quantityOf(gDude, rifle), 1);
    close();
    EXPECT_EQ(rifle->flags & 0x07000000, 0u);
    EXPECT_EQ(length(), 1);
}

// An item from the list onto a hand whose item fills both hands: that item goes to the list
// once, and the other hand lets go of it too.
TEST_F(InventoryPlayerScreenTest, ListItemReplacesABothHandsItem)
{
    Object *rifle = give(gDude, CONTENT_PID_PISTOL, 1, 0x03000000);
    Object *knife = give(gDude, miscPid(1));
    open();
    inventoryDragItem(rowCode(knife), kLeftX, kHandY);
    EXPECT_EQ(gInventoryLeftHandItem, knife);
    // If this slot still pointed at the rifle, it would be both in the list and in a hand, and
    // closing would account for it twice.
    EXPECT_EQ(gInventoryRightHandItem, nullptr);
    EXPECT_EQ(quantityOf(gDude, rifle), 1);
    EXPECT_EQ(quantityOf(gDude, knife), 0);
    close();
    EXPECT_EQ(length(), 2);
    EXPECT_EQ(knife->flags & 0x07000000, OBJECT_IN_LEFT_HAND);
    EXPECT_EQ(rifle->flags & 0x07000000, 0u);
}

// With 20 entries the last offset is 14, so six rows show and a page moves by six. Paging down
// from 7 gives 13, while from 8 or 10 it stops at 14; paging up from 3 stops at 0.
TEST_F(InventoryPlayerScreenTest, ListKeysAtTheEnds)
{
    for (int n = 0; n < 20; n++) {
        // Each prototype is different, so the items do not merge into stacks and the list really
        // has 20 rows.
        give(gDude, miscPid(n));
    }
    open();

    const struct {
        int from;
        int key;
        int to;
    } cases[] = {
        { 7, KEY_HOME, 0 },
        { 0, KEY_END, 14 },
        { 5, KEY_ARROW_UP, 4 },
        { 0, KEY_ARROW_UP, 0 },
        { 13, KEY_ARROW_DOWN, 14 },
        { 14, KEY_ARROW_DOWN, 14 },
        { 3, KEY_PAGE_UP, 0 },
        { 10, KEY_PAGE_UP, 4 },
        { 0, KEY_PAGE_DOWN, 6 },
        { 7, KEY_PAGE_DOWN, 13 },
        { 8, KEY_PAGE_DOWN, 14 },
        { 10, KEY_PAGE_DOWN, 14 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        // Setting the offset directly makes every case independent of where the one before it
        // ended.
        _stack_offset[0] = c.from;
        inventoryPlayerScreenHandleKey(c.key);
        EXPECT_EQ(_stack_offset[0], c.to);
    }
}

// ---- The quantity and timer dialogs ----

std::function<void()> gOnTick;

// The ticker is a plain function and cannot carry captures, so each test hands its work over
// through gOnTick; while that is empty a tick does nothing.
void dialogTicker()
{
    if (gOnTick) {
        gOnTick();
    }
}

void holdLeftButton(bool held)
{
    // A hidden cursor ignores simulated input, so it has to be shown for the moment the button
    // state is changed.
    mouseShowCursor();
    _mouse_simulate_input(0, 0, held ? MOUSE_BUTTON_LEFT : 0);
    mouseHideCursor();  // frozen: the polls of the dialog's frames leave the button as it is
}

class InventoryDialogTest : public InventoryScreenFixture {
protected:
    // Plus pressed and held through `frames` frames, then Enter; onFrame runs first each frame.
    static int holdPlus(Object *item, int max, int frames, const std::function<void()> &onFrame)
    {
        int frame = 0;
        holdLeftButton(true);
        gOnTick = [&]() {
            onFrame();
            frame++;
            if (frame == frames) {
                holdLeftButton(false);
            } else if (frame == frames + 2) {
                enqueueInputEvent(KEY_RETURN);  // read by the dialog's own loop again
            }
        };
        tickersAdd(dialogTicker);
        inputEventQueueReset();
        enqueueInputEvent(6000);
        int result = inventoryQuantitySelect(item, max);
        // The callback refers to this function's locals, so it is taken out before they go out of
        // scope.
        tickersRemove(dialogTicker);
        gOnTick = nullptr;
        return result;
    }

    static int select(Object *item, int max, const std::vector<int> &keys)
    {
        inputEventQueueReset();
        for (int key : keys) {
            enqueueInputEvent(key);
        }
        enqueueInputEvent(KEY_ESCAPE);  // a dialog that ignores its keys still closes
        int result = inventoryQuantitySelect(item, max);
        // An Enter that closes the dialog early leaves the extra Escape in the queue, where the
        // next dialog would read it.
        inputEventQueueReset();
        return result;
    }
};

// The value starts at 1 and the first digit typed replaces it, so 1, 2, 3 give 123. Typing 99 with
// a maximum of 10 is refused at Enter; backspace makes it 9, which the next Enter accepts. A
// refused case ends with the Escape that select() adds, giving -1.
TEST_F(InventoryDialogTest, QuantityFromKeys)
{
    Object *item = make(miscPid(0));
    const int BS = KEY_BACKSPACE;
    const int ENTER = KEY_RETURN;

    const struct {
        const char *name;
        int max;
        std::vector<int> keys;
        int result;
    } cases[] = {
        { "a stack of 1 takes only 1", 1, { '5', ENTER, BS, '1', ENTER }, 1 },
        { "typed digits", 500, { '1', '2', '3', ENTER }, 123 },
        { "backspace", 500, { '1', '2', '3', BS, ENTER }, 12 },
        { "six digits keep the last five", 99999, { '1', '2', '3', '4', '5', '6', ENTER }, 23456 },
        { "backspace untyped gives 0, which Enter refuses", 10, { BS, ENTER }, -1 },
        { "typing is limited only at Enter", 10, { '9', '9', ENTER, BS, ENTER }, 9 },
        { "all of 150000", 150000, { 5000, ENTER }, 99999 },
        { "plus, plus, minus", 5, { 6000, 6000, 7000, ENTER }, 2 },
        { "plus at the maximum", 1, { 6000, ENTER }, 1 },
        { "escape", 5, { '3' }, -1 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(select(item, c.max, c.keys), c.result);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_COUNTER));
        EXPECT_EQ(windowGetCount(), 1) << "its window is gone";
    }
    objectDestroy(item, nullptr);
}

// From 1 to 30 takes 29 steps, and 40 held frames leave room to show that the value then stays
// put. The ticks recorded on each frame reveal the waits between steps.
TEST_F(InventoryDialogTest, PlusHeldRepeatsFasterUpToTheMaximum)
{
    compatUseTestClock(1000);
    Object *item = make(miscPid(0));
    std::vector<unsigned int> ticks;
    int result = holdPlus(item, 30, 40, [&]() { ticks.push_back(getTicks()); });
    EXPECT_EQ(result, 30) << "it stops at the maximum";
    // The loop reads up to index 7, so at least eight ticks are needed before it may run.
    ASSERT_GE(ticks.size(), 8u);
    for (size_t index = 2; index < 7; index++) {
        unsigned int gap = ticks[index] - ticks[index - 1];
        unsigned int next = ticks[index + 1] - ticks[index];
        EXPECT_GE(gap, 90u);
        EXPECT_LT(next, gap) << "the waits shrink";
    }
    objectDestroy(item, nullptr);
}

// Under a test's own clock a wait moves no time, so a held plus that spun on the clock through
// its waits would read it once a millisecond of them; one that sleeps reads it a few times a frame.
TEST_F(InventoryDialogTest, PlusHeldSleepsThroughItsWaits)
{
    // The clock procedure must be a lambda without captures, so the counter is static; it is set
    // to 0 again for repeated runs in one process.
    static uint32_t reads;
    reads = 0;
    // Each read moves the clock on by one millisecond, so the count of reads shows how much of a
    // wait was spent asking for the time.
    compatSetTimeProc([]() -> uint32_t { return 1000 + reads++; });
    Object *item = make(miscPid(0));
    int result = holdPlus(item, 30, 5, [] {});
    // The fixture's clock goes back before anything else asks for the time, so later code does not
    // run on the counter.
    compatSetTimeProc(inventoryClock);
    // The single plus event alone gives 2, so only a step from the held button can take the value
    // higher.
    EXPECT_GT(result, 2) << "the held button stepped";
    EXPECT_LT(reads, 99u + 98 + 97) << "the first three waits alone would take this many";
    objectDestroy(item, nullptr);
}

TEST_F(InventoryDialogTest, TimerSteps)
{
    Object *item = make(miscPid(0));

    const struct {
        const char *name;
        std::vector<int> keys;
        int result;
    } cases[] = {
        { "it starts at 1:00", { KEY_RETURN }, 60 },
        { "never above 3:00", std::vector<int>(20, 6000), 180 },
        { "never below 0:10", std::vector<int>(20, 7000), 10 },
        { "escape", { KEY_ESCAPE }, -1 },
    };

    int lockedDuring = 0;
    gOnTick = [&]() {
        // The count starts over on every tick, so after the dialog closes it holds the number of
        // art entries still in use on its last frame.
        lockedDuring = 0;
        for (int index = 0; index < gArtCache.entryCount; index++) {
            lockedDuring += gArtCache.entries[index]->referenceCount > 0 ? 1 : 0;
        }
    };
    tickersAdd(dialogTicker);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The Enter added below is left over when a case ends by its own key, and this drops it
        // before the next dialog.
        inputEventQueueReset();
        for (int key : c.keys) {
            enqueueInputEvent(key);
        }
        enqueueInputEvent(KEY_RETURN);
        EXPECT_EQ(_inven_set_timer(item), c.result);
        EXPECT_GE(lockedDuring, 5) << "the common set-up's cursors while it runs";
        EXPECT_EQ(gInventoryWindow, -1);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_COUNTER));
    }
    tickersRemove(dialogTicker);
    gOnTick = nullptr;
    // Counting again after the dialogs shows that each lock was released, so closing by Enter and
    // by Escape both give the art back.
    int lockedAfter = 0;
    for (int index = 0; index < gArtCache.entryCount; index++) {
        lockedAfter += gArtCache.entries[index]->referenceCount > 0 ? 1 : 0;
    }
    EXPECT_EQ(lockedAfter, 0) << "and its end";

    inventorySetTimerSeamAnswer(30);
    EXPECT_EQ(_inven_set_timer(item), 30) << "a test's answer in place of the dialog";
    objectDestroy(item, nullptr);
}

}  // namespace
