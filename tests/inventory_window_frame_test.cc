// The frame shared by the inventory screens: quantity labels, the hand and armour items held out
// of the owner's list, the dropped-explosive alarm, scrolling, the body view, slot codes and
// container depths, the common set-up; then the summary panel and the examine text.
#include <climits>
#include <functional>

#include "art.h"
#include "barter.h"
#include "cache.h"
#include "debug_capture.h"
#include "draw_kit.h"
#include "inventory_frame.h"
#include "inventory_screen_fixture.h"
#include "mouse.h"
#include "random_draws.h"
#include "scripts.h"

namespace {

// Adds nothing to the shared fixture, but gives these tests a suite name of their own. SetUp runs
// anew for each test, so a window left open at the end of one is closed by TearDown; probes set
// through global hooks have to be removed by the test itself.
class InventoryFrameTest : public InventoryScreenFixture { };

TEST_F(InventoryFrameTest, QuantityLabels)
{
    // With 20 rounds to a box, 5 boxes whose partial one holds 7 make 4 * 20 + 7 = 87. Dragging
    // one takes the partial box away and leaves 4 * 20 = 80; dragging the last box leaves 0, which
    // still gets a label.
    proto(CONTENT_PID_AMMO)->item.data.ammo.quantity = 20;
    Object *box = make(CONTENT_PID_AMMO, 7);
    Object *misc = make(miscPid(0));

    const struct {
        const char *name;
        Object *item;
        int quantity;
        bool dragged;
        int label;  // -1 none
    } cases[] = {
        { "5 boxes of 20, 7 in the partial box", box, 5, false, 87 },
        { "one of them dragged", box, 5, true, 80 },
        { "one empty box dragged", box, 1, true, 0 },
        { "a stack of boxes past the cap", box, INT_MAX, false, 99999 },
        { "100000 misc items", misc, 100000, false, 99999 },
        { "a single item", misc, 1, false, -1 },
        { "two misc items", misc, 2, false, 2 },
        { "one of two dragged", misc, 2, true, 1 },
    };

    // This buffer lies outside the inventory window, so the recording font files the label under
    // gInventoryOtherTexts. That font writes no pixels, which is why so small a buffer is enough
    // for the text.
    unsigned char cell[16];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inventoryQuantityLabelValue(c.item, c.quantity, c.dragged), c.label);
        gInventoryOtherTexts.clear();
        _display_inventory_info(c.item, c.quantity, cell, 16, c.dragged);
        std::vector<std::string> expected;
        // A label of -1 means that no text is drawn, while 0 is drawn as "x0".
        if (c.label != -1) {
            expected.push_back("x" + std::to_string(c.label));
        }
        EXPECT_EQ(gInventoryOtherTexts, expected);
    }
    // The two items were never put into an inventory, so nothing else frees them.
    objectDestroy(box, nullptr);
    objectDestroy(misc, nullptr);
}

// While the screen is open the hand and armour items are out of the list; closing puts them back
// with their flags.
TEST_F(InventoryFrameTest, HandsAndArmourLeaveTheListWhileOpen)
{
    // The three equipment bits together: left hand 0x01000000, right hand 0x02000000 and worn
    // armour 0x04000000.
    const unsigned int kEquipped = 0x07000000;

    const struct {
        const char *name;
        unsigned int first;
        unsigned int second;
    } cases[] = {
        { "left and right", 0x01000000, 0x02000000 },
        { "both hands and armour", 0x03000000, 0x04000000 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Object *plain = give(gDude, miscPid(2));
        // The three pids differ within each case, so the items form three separate entries instead
        // of stacking.
        int firstPid = c.first == 0x03000000 ? CONTENT_PID_PISTOL : miscPid(0);
        int secondPid = c.second == 0x04000000 ? CONTENT_PID_ARMOR : CONTENT_PID_PISTOL;
        Object *first = give(gDude, firstPid, 1, c.first);
        Object *second = give(gDude, secondPid, 1, c.second);
        open();
        // The unflagged item is the one entry left; the two equipped ones are now held by the slot
        // globals.
        EXPECT_EQ(gDude->data.inventory.length, 1);
        EXPECT_EQ(quantityOf(gDude, plain), 1);
        EXPECT_EQ(critterGetItem1(gDude), first);
        // An item with both hand flags fills both slots with the same pointer, so the left-hand
        // query and the right slot have to agree.
        if (c.first == 0x03000000) {
            EXPECT_EQ(gInventoryRightHandItem, first);
            EXPECT_EQ(gInventoryArmor, second);
        } else {
            EXPECT_EQ(critterGetItem2(gDude), second);
        }
        EXPECT_EQ(first->flags & kEquipped, 0u) << "no flags while held out";
        close();
        // Three entries and not four: the pistol that sat in both hand slots is put back once.
        EXPECT_EQ(gDude->data.inventory.length, 3);
        EXPECT_EQ(first->flags & kEquipped, c.first);
        EXPECT_EQ(second->flags & kEquipped, c.second);
        EXPECT_EQ(gInventoryLeftHandItem, nullptr);
        EXPECT_EQ(gInventoryArmor, nullptr);
        // Empties the player for the next case, whose counts of 1 and 3 assume an empty start.
        _obj_inven_free(&(gDude->data.inventory));
    }
}

// An equipped stack of another count than 1 comes back from the screen as one unit in its slot:
// a script can wield a whole stack, whose rest goes back to the list as plain items; a stack
// that gives no unit (a count below 1, which the load refuses) stays in the list alone instead
// of coming back a second time, to be freed twice when the game ends.
TEST_F(InventoryFrameTest, EquippedStacksOfOtherCountsComeBackOnce)
{
    // Where a unit can be split off, handQuantity is 1 and restQuantity is the remainder, 3 - 1 =
    // 2 for the knives. For counts of 0 and -5 nothing is split, so the flagged entry keeps its
    // count.
    const struct {
        const char *name;
        int pid;
        unsigned int flag;
        int quantity;  // set after the add when below 1
        int handQuantity;
        int restQuantity;  // 0: no rest
    } cases[] = {
        { "three knives wielded", CONTENT_PID_KNIFE, OBJECT_IN_RIGHT_HAND, 3, 1, 2 },
        { "two pistols in both hands", CONTENT_PID_PISTOL, INVENTORY_HAND_FLAGS, 2, 1, 1 },
        { "two suits worn", CONTENT_PID_ARMOR, OBJECT_WORN, 2, 1, 1 },
        { "a pistol at -5", CONTENT_PID_PISTOL, OBJECT_IN_LEFT_HAND, -5, -5, 0 },
        { "a pistol at 0", CONTENT_PID_PISTOL, OBJECT_IN_RIGHT_HAND, 0, 0, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The add gets a count of at least 1; the case's real count is written into the entry
        // further down.
        Object *stack = give(gDude, c.pid, std::max(c.quantity, 1));
        // The wield call is given a single hand, so armour and an item held in both hands get
        // their flags set directly.
        if (c.flag == OBJECT_WORN) {
            stack->flags |= OBJECT_WORN;
        } else if (c.flag == INVENTORY_HAND_FLAGS) {
            stack->flags |= INVENTORY_HAND_FLAGS;
        } else {
            ASSERT_EQ(_invenWieldFunc(gDude, stack,
                          c.flag == OBJECT_IN_LEFT_HAND ? HAND_LEFT : HAND_RIGHT, false),
                0);
        }
        // The list was empty before this case, so the stack is entry 0. This also plants the
        // counts of 0 and -5 that were raised to 1 for the add.
        gDude->data.inventory.items[0].quantity = c.quantity;

        // The second round starts from what the first one left, so it shows that a unit and its
        // rest, once separated, survive another opening and closing unchanged.
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            open();
            close();
        }

        // Each object in one entry, the slot's flag on one of them.
        Inventory *inventory = &(gDude->data.inventory);
        int equipped = 0;
        int rest = 0;
        for (int index = 0; index < inventory->length; index++) {
            InventoryEntry *entry = &(inventory->items[index]);
            // Compares each entry with those after it. A duplicate is reported and then
            // overwritten by the last entry, and later steps back so that the moved entry is
            // checked as well. Without the removal, _obj_inven_free below would meet the same
            // object twice.
            for (int later = index + 1; later < inventory->length; later++) {
                if (inventory->items[later].item == entry->item) {
                    ADD_FAILURE() << "entries " << index << " and " << later << " hold one object";
                    inventory->items[later] = inventory->items[--inventory->length];
                    later--;
                }
            }
            // The whole mask must match, so a pistol that came back in one hand instead of two is
            // not counted as equipped. It is not counted as rest either, since it still carries an
            // equipment flag.
            if ((entry->item->flags & c.flag) == c.flag) {
                equipped++;
                EXPECT_EQ(entry->quantity, c.handQuantity);
            } else if ((entry->item->flags & INVENTORY_EQUIPPED_FLAGS) == 0) {
                rest += entry->quantity;
            }
        }
        EXPECT_EQ(equipped, 1);
        EXPECT_EQ(rest, c.restQuantity);
        _obj_inven_free(&(gDude->data.inventory));
    }
}

// The alarm of a dropped armed explosive, with the blast's reach given by the probe and the
// perception rolls drawn from a seed.
std::vector<Object *> gReached;
// Both are filled by requestProbe and cleared before each case, so they describe the last alarm
// alone.
Object *gRequestedAttacker;
int gRequests;

// Replaces the blast's own search for targets: the attack's extras become gReached, in that order,
// wherever the objects stand. The list must fit into the extras array.
void reachedProbe(Attack *attack)
{
    attack->extrasLength = (int)gReached.size();
    for (int index = 0; index < attack->extrasLength; index++) {
        attack->extras[index] = gReached[index];
    }
}

// Takes the combat request in place of the scripts. It records who would attack, and checks that
// the player is the target and that the damage has no upper limit.
void requestProbe(const CombatStartData *data)
{
    gRequests++;
    gRequestedAttacker = data->attacker;
    EXPECT_EQ(data->defender, gDude);
    EXPECT_EQ(data->maxDamage, INT_MAX);
}

TEST_F(InventoryFrameTest, DroppedExplosiveAlarm)
{
    // A guard moved to the player's team, to show that the alarm passes over allies.
    Object *friendly = make(CONTENT_PID_GUARD);
    friendly->data.critter.team = gDude->data.critter.team;
    Object *raiders[3];
    for (Object *&raider : raiders) {
        raider = make(CONTENT_PID_RAIDER);
        ASSERT_EQ(critterSetBaseStat(raider, STAT_PERCEPTION, 5), 0);
    }
    // The order matters: the rolls go to the raiders as they stand here, and the first to succeed
    // becomes the attacker. The player and the friendly guard use up no roll.
    gReached = { gDude, friendly, raiders[0], raiders[1], raiders[2] };
    combatSetExplosionExtrasProbe(reachedProbe);
    scriptsSetCombatRequestProbe(requestProbe);

    // In the first case 9 fails against perception 5 while 2 and 1 succeed. Raiders 1 and 2 both
    // notice, but raider 1 comes first and is the one named in the single request.
    const struct {
        const char *name;
        int rolls[3];  // 1..10 against perception 5: 6 and above fail
        bool combat;
        Object *attacker;
    } cases[] = {
        { "the first watchful raider", { 9, 2, 1 }, false, raiders[1] },
        { "every roll fails", { 9, 10, 6 }, false, nullptr },
        { "combat runs already", { 1, 1, 1 }, true, nullptr },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (Object *raider : raiders) {
            // A raider that noticed keeps the player here, which would carry over into the next
            // case.
            raider->data.critter.whoHitMe = nullptr;
        }
        gRequests = 0;
        gRequestedAttacker = nullptr;
        // State 3 stands for a running combat and 2 for none. With combat running, the raiders
        // that pass their roll still mark the player, but no new combat is requested.
        gCombatState = c.combat ? 3 : 2;
        // Picks a seed whose next three draws from 1 to 10 are the case's rolls. Another draw
        // between this line and the exit would shift them.
        randomSeedForDraws({ { 1, 10, c.rolls[0] }, { 1, 10, c.rolls[1] }, { 1, 10, c.rolls[2] } });
        // No screen is opened here; the owner at the bottom of the stack and the dropped flag are
        // set by hand for _exit_inventory to work on.
        _stack[0] = gDude;
        _dropped_explosive = true;
        _exit_inventory();
        EXPECT_FALSE(_dropped_explosive);
        EXPECT_EQ(gRequests, c.attacker != nullptr ? 1 : 0);
        EXPECT_EQ(gRequestedAttacker, c.attacker);
        EXPECT_EQ(friendly->data.critter.whoHitMe, nullptr) << "the player's team is skipped";
        for (int index = 0; index < 3; index++) {
            EXPECT_EQ(raiders[index]->data.critter.whoHitMe, c.rolls[index] <= 5 ? gDude : nullptr)
                << "raider " << index;
        }
    }
    // The probes are global and would otherwise stay in force for later tests.
    combatSetExplosionExtrasProbe(nullptr);
    scriptsSetCombatRequestProbe(nullptr);
    gCombatState = 2;
    objectDestroy(friendly, nullptr);
    for (Object *raider : raiders) {
        objectDestroy(raider, nullptr);
    }
}

// Counts the cached art that is still referenced. A result of 0 means that each lock taken so far
// was matched by an unlock.
int artCacheLockedCount()
{
    int locked = 0;
    for (int index = 0; index < gArtCache.entryCount; index++) {
        locked += gArtCache.entries[index]->referenceCount > 0 ? 1 : 0;
    }
    return locked;
}

// Looks the button up in the open inventory window's list, so the window must exist. An unknown id
// fails the test instead of passing quietly as an enabled button.
bool buttonDisabled(int buttonId)
{
    Window *window = windowGetWindow(gInventoryWindow);
    for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
        if (button->id == buttonId) {
            return (button->flags & BUTTON_DISABLED) != 0;
        }
    }
    ADD_FAILURE() << "no button " << buttonId;
    return false;
}

TEST_F(InventoryFrameTest, ScrollButtonsFollowTheOffset)
{
    // Six entries fill the list's six rows exactly, so there is nowhere to scroll.
    for (int n = 0; n < 6; n++) {
        give(gDude, miscPid(n));
    }
    open();
    ASSERT_NE(gInventoryScrollUpButton, -1);
    ASSERT_NE(gInventoryScrollDownButton, -1);
    EXPECT_TRUE(buttonDisabled(gInventoryScrollUpButton)) << "as many entries as slots";
    EXPECT_TRUE(buttonDisabled(gInventoryScrollDownButton));
    close();

    // With seven entries the largest offset is 7 - 6 = 1.
    give(gDude, miscPid(6));
    open();
    EXPECT_TRUE(buttonDisabled(gInventoryScrollUpButton));
    EXPECT_FALSE(buttonDisabled(gInventoryScrollDownButton)) << "one more than fits";
    // The End key goes straight to offset 1, the last one, where the two buttons swap: up works
    // and down is disabled.
    inventoryPlayerScreenHandleKey(KEY_END);
    EXPECT_EQ(_stack_offset[0], 1);
    EXPECT_FALSE(buttonDisabled(gInventoryScrollUpButton));
    EXPECT_TRUE(buttonDisabled(gInventoryScrollDownButton));
}

TEST_F(InventoryFrameTest, BodyViewTurnsAtMostEvery166Milliseconds)
{
    open();
    // Far past the clock's starting value of 1000, so the next call is due for a turn and its time
    // becomes the zero point for the steps below.
    gInventoryClockMs = 100000;
    _display_body(-1, 0);
    int rotation = gInventoryWindowDudeRotation;

    // The wait runs from the last turn, not from the last call: 300 is 134 ms after the turn at
    // 166 and too early, while 332 is exactly 166 ms after it.
    const struct {
        unsigned int at;  // ms after the last turn above
        bool turns;
    } steps[] = { { 100, false }, { 165, false }, { 166, true }, { 300, false }, { 332, true },
        { 1000, true }, { 1100, false }, { 1166, true } };

    for (const auto &step : steps) {
        SCOPED_TRACE(step.at);
        gInventoryClockMs = 100000 + step.at;
        _display_body(-1, 0);
        if (step.turns) {
            // A long gap does not add up: from 332 to 1000 four intervals pass, yet the body turns
            // by one. Rotation 5 wraps round to 0.
            rotation = (rotation + 1) % 6;
        }
        EXPECT_EQ(gInventoryWindowDudeRotation, rotation);
    }
    for (int turn = 0; turn < 6; turn++) {
        gInventoryClockMs += 166;
        _display_body(-1, 0);
    }
    EXPECT_EQ(gInventoryWindowDudeRotation, rotation) << "six turns go round once";
}

TEST_F(InventoryFrameTest, BodyArtFollowsArmourAndActiveWeapon)
{
    // A reference into the cached prototype, so the art numbers written in each case are what
    // _adjust_fid reads.
    ItemProtoData &armor = proto(CONTENT_PID_ARMOR)->item.data;

    // The base is the armour's art for the owner's gender, or _art_obrin_guy_num when the armour
    // has none (-1). The weapon code is 0 unless the pistol's hand is the active one.
    const struct {
        const char *name;
        bool female;
        int maleArt;
        int femaleArt;
        bool weaponActive;
        int base;
        int weaponCode;
    } cases[] = {
        { "armour on a female owner", true, 6, 7, false, 7, 0 },
        { "armour on a male owner", false, 6, 7, false, 6, 0 },
        { "armour without art", false, -1, -1, false, _art_obrin_guy_num, 0 },
        { "a weapon in the active hand", false, 6, 7, true, 6, CONTENT_WEAPON_CODE_PISTOL },
        { "a weapon in the other hand", false, 6, 7, false, 6, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        armor.armor.maleFid = c.maleArt;
        armor.armor.femaleFid = c.femaleArt;
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_GENDER, c.female ? 1 : 0), 0);
        give(gDude, CONTENT_PID_ARMOR, 1, OBJECT_WORN);
        give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND);
        // The pistol stays in the right hand throughout; switching the bar's current hand is what
        // makes it active or not.
        interfaceSetSeamCurrentHand(c.weaponActive ? HAND_RIGHT : HAND_LEFT);
        // _adjust_fid works on _inven_dude, which is set directly here because no screen is
        // opened.
        _inven_dude = gDude;
        _adjust_fid();
        EXPECT_EQ(gInventoryWindowDudeFid, buildFid(OBJ_TYPE_CRITTER, c.base, 0, c.weaponCode, 0));
        _obj_inven_free(&(gDude->data.inventory));
    }
}

TEST_F(InventoryFrameTest, SlotCodesAndContainerDepths)
{
    // The order of giving matters, since the list shows the newest entry first: the bag gets code
    // 1000, the stack 1001 and the oldest item 1002. The pistol, given last, leaves the list for
    // its hand slot when the screen opens.
    Object *oldest = give(gDude, miscPid(0));
    Object *stack = give(gDude, miscPid(1), 3);
    Object *bag = give(gDude, CONTENT_PID_CHEST);
    Object *inBag = give(bag, miscPid(2));
    Object *pistol = give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND);
    open();

    // Codes from 1000 are list rows, and 1006, 1007 and 1008 are the right hand, the left hand and
    // the armour. The latter three report their slot's address even when it is empty; a list row
    // reports a null slot.
    const struct {
        int code;
        Object *item;
        int count;
        Object **slot;
    } cases[] = {
        { 1000, bag, 1, nullptr },
        { 1001, stack, 3, nullptr },
        { 1002, oldest, 1, nullptr },
        { 1003, nullptr, 0, nullptr },
        { 1006, pistol, 1, &gInventoryRightHandItem },
        { 1007, nullptr, 0, &gInventoryLeftHandItem },
        { 1008, nullptr, 0, &gInventoryArmor },
        { 2000, nullptr, 0, nullptr },
        { 2500, nullptr, 0, nullptr },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Non-null markers that are never followed: a null afterwards proves that the call wrote
        // its outputs even when it returned 0.
        Object *item = reinterpret_cast<Object *>(1);
        Object **slot = reinterpret_cast<Object **>(1);
        EXPECT_EQ(_inven_from_button(c.code, &item, &slot, nullptr), c.count);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(slot, c.slot);
    }

    inventoryPlayerScreenHandleKey(2500);
    EXPECT_EQ(_curr_stack, 0) << "2500 at depth 0 does nothing";
    EXPECT_EQ(_inven_dude, gDude);

    // A value other than 0, so that its return after the trip into the bag can be told from a
    // reset.
    _stack_offset[0] = 1;
    // Going into a container adds a level: the bag becomes the owner whose list is shown, with an
    // offset of its own that starts at 0. Row code 1000 then answers from the bag.
    ASSERT_EQ(inventoryPushContainer(bag, false, 0), 0);
    EXPECT_EQ(_curr_stack, 1);
    EXPECT_EQ(_inven_dude, bag);
    EXPECT_EQ(_stack_offset[1], 0);
    Object *shown = nullptr;
    EXPECT_EQ(_inven_from_button(1000, &shown, nullptr, nullptr), 1);
    EXPECT_EQ(shown, inBag);
    // One level down, the same code 2500 leads back to the parent.
    inventoryPlayerScreenHandleKey(2500);
    EXPECT_EQ(_curr_stack, 0);
    EXPECT_EQ(_inven_dude, gDude);
    EXPECT_EQ(_stack_offset[0], 1) << "the parent's offset comes back";
}

TEST_F(InventoryFrameTest, SetUpWithoutCursorArtHoldsNothing)
{
    // The last cursor image is missing: the four before it are locked and must be given back.
    std::string path = mDir.file("content/art/intrface/mapcurs.frm");
    ASSERT_EQ(remove(path.c_str()), 0);
    // Runs with the interface enabled and then disabled, since a failed set-up has to restore the
    // earlier state rather than simply enable it.
    for (bool locked : { false, true }) {
        SCOPED_TRACE(locked);
        if (locked) {
            gameUiDisable(0);
        }
        EXPECT_EQ(inventoryCommonInit(), -1);
        EXPECT_EQ(gameUiIsDisabled(), locked) << "the interface lock as it was";
        // The player's screen passes the failure on and must leave neither a window nor its game
        // mode behind.
        EXPECT_EQ(inventoryPlayerScreenStart(), -1);
        EXPECT_EQ(gInventoryWindow, -1);
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_INVENTORY));
    }
    // Undoes the gameUiDisable of the second round.
    gameUiEnable();
    // Every cursor image went back: the cache can let all of them go.
    EXPECT_EQ(artCacheLockedCount(), 0);
}

// The pixel an arrow cursor's art points with: its first coloured one, row by row, the black
// edge left out.
bool arrowTip(int artIndex, int *tipX, int *tipY)
{
    // Gives false when the art cannot be locked or has no pixel that counts. Otherwise the caller
    // gets the tip relative to the image's top left corner.
    CacheEntry *handle = nullptr;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, artIndex, 0, 0, 0), &handle);
    if (art == nullptr) {
        return false;
    }
    int width = artGetWidth(art, 0, 0);
    int height = artGetHeight(art, 0, 0);
    const unsigned char *pixels = artGetFrameData(art, 0, 0);
    bool found = false;
    for (int y = 0; y < height && !found; y++) {
        for (int x = 0; x < width && !found; x++) {
            unsigned char color = pixels[y * width + x];
            // Setting found ends both loops. The coordinates are stored for each pixel looked at,
            // so they are left on the one that ended the search.
            found = color != 0 && color != kitBlack();
            *tipX = x;
            *tipY = y;
        }
    }
    // The pixels belong to the cache entry, so it is unlocked after the last read; without this it
    // would stay locked.
    artUnlock(handle);
    return found;
}

// On every inventory screen each of its own cursors (the move cursor, the command arrow, the
// plain arrow) is drawn with its tip on the mouse's point, where a click acts.
TEST_F(InventoryFrameTest, EachScreensCursorsPointWithTheirTip)
{
    // The fixture starts the windows but not the mouse, so this test brings it up and frees it at
    // the end.
    ASSERT_EQ(mouseInit(), 0);
    mouseShowCursor();
    // The loot screen needs a body to search, and the barter screen a merchant, two tables and a
    // window to work in.
    Object *body = nullptr;
    ASSERT_EQ(objectCreateWithPid(&body, CONTENT_PID_RAIDER), 0);
    ASSERT_EQ(objectSetLocation(body, CONTENT_START_TILE + 2, 0, nullptr), 0);
    body->data.critter.results |= 0x80;
    Object *merchant = nullptr;
    ASSERT_EQ(objectCreateWithPid(&merchant, CONTENT_PID_RAIDER), 0);
    ASSERT_EQ(objectSetLocation(merchant, CONTENT_START_TILE + 4, 0, nullptr), 0);
    Object *tables[2] = {};
    for (Object *&table : tables) {
        ASSERT_EQ(objectCreateWithFidPid(&table, -1, -1), 0);
    }
    // The bottom 190 rows of the 480 high screen, from 290 down. The window belongs to the test,
    // which destroys it after the last screen has ended.
    int barterWindow = windowCreate(0, 290, 640, 190, 256, 2);
    ASSERT_NE(barterWindow, -1);

    // Start and end of each screen as a pair, so that one loop can check the four of them. The
    // loot and barter entries capture the local objects by reference and are valid within this
    // test only.
    const struct {
        const char *name;
        std::function<int()> start;
        std::function<void()> end;
    } screens[] = {
        { "inventory", [] { return inventoryPlayerScreenStart(); },
            [] { inventoryPlayerScreenEnd(); } },
        { "loot", [&] { return inventoryLootScreenStart(gDude, body); },
            [] { inventoryLootScreenEnd(); } },
        { "barter",
            [&] {
                return inventoryTradeScreenStart(barterWindow, merchant, tables[0], tables[1], 0);
            },
            [] { inventoryTradeScreenEnd(); } },
        { "use on", [] { return inventoryUseOnScreenStart(); }, [] { inventoryUseOnScreenEnd(); } },
    };

    // Pairs each cursor mode with the interface art it should show, so the expected tip is read
    // from the art and not written down as numbers.
    const struct {
        int mode;
        int art;
    } cursors[] = { { 0, 286 }, { 1, 250 }, { 4, 266 } };

    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        ASSERT_EQ(screen.start(), 0);
        for (const auto &cursor : cursors) {
            SCOPED_TRACE(cursor.art);
            int tipX;
            int tipY;
            ASSERT_TRUE(arrowTip(cursor.art, &tipX, &tipY));
            // The mouse is placed before the cursor changes, because the change moves the image
            // around the point. With a tip at (3, 2) and the point at (300, 200), the image's
            // corner has to be at (297, 198).
            _mouse_set_position(300, 200);
            inventorySetCursor(cursor.mode);
            int x;
            int y;
            mouseGetPosition(&x, &y);
            Rect image;
            mouseGetRect(&image);
            EXPECT_EQ(image.left + tipX, x);
            EXPECT_EQ(image.top + tipY, y);
        }
        // A screen is closed before the next one starts, as they share the inventory window.
        screen.end();
    }
    windowDestroy(barterWindow);
    mouseFree();
}

// ---- The summary panel ----

class InventorySummaryTest : public InventoryScreenFixture {
protected:
    // The height that the recording font reports. With the first text row at y 44, the left hand's
    // block falls on 44 + 100 = 144, the right hand's on 184 and the weight on 224.
    static constexpr int kLine = 10;
    static constexpr int kHandBlock = 44 + 10 * kLine;  // the left hand's block
    static constexpr int kRightBlock = kHandBlock + 4 * kLine;
    static constexpr int kWeightLine = kRightBlock + 4 * kLine;

    // The first text drawn at exactly this place, or "" when there is none, which is how the tests
    // check for a missing line. Older drawings come first, so gInventoryTexts has to be cleared
    // before a redraw is checked.
    static std::string textAt(int x, int y)
    {
        for (const InventoryText &text : gInventoryTexts) {
            if (text.x == x && text.y == y) {
                return text.text;
            }
        }
        return "";
    }
};

TEST_F(InventorySummaryTest, EmptyHandsShowPunchAndKick)
{
    open();
    int min = 0;
    int max = 0;
    // Melee damage raises the upper end of the range alone, while the attack's bonus raises both.
    // A punch of 1-2 with bonus 0 and melee damage 3 would read 1-5.
    int melee = critterGetStat(gDude, STAT_MELEE_DAMAGE);
    int punch = unarmedGetPunchHitMode(false);
    int bonus = unarmedGetDamage(punch, &min, &max);
    EXPECT_EQ(textAt(297, kHandBlock), "No Item");
    EXPECT_EQ(textAt(297, kHandBlock + kLine),
        "Unarmed Dmg: " + std::to_string(min + bonus) + "-" + std::to_string(max + bonus + melee));
    // The empty left hand stands for a punch, the right one for a kick.
    int kick = unarmedGetKickHitMode(false);
    bonus = unarmedGetDamage(kick, &min, &max);
    EXPECT_EQ(textAt(297, kRightBlock), "No Item");
    EXPECT_EQ(textAt(297, kRightBlock + kLine),
        "Unarmed Dmg: " + std::to_string(min + bonus) + "-" + std::to_string(max + bonus + melee));
}

TEST_F(InventorySummaryTest, WeaponShowsTheRangeOfItsSelectedMode)
{
    Proto *rifle = proto(CONTENT_PID_PISTOL);
    rifle->item.extendedFlags = 0x66;  // both modes single shots
    rifle->item.data.weapon.maxRange1 = 12;
    rifle->item.data.weapon.maxRange2 = 5;
    // The last argument loads 4 rounds, the first number of "4/6" in the ammunition line.
    give(gDude, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 4);

    const struct {
        int hitMode;
        int range;
    } cases[] = { { HIT_MODE_RIGHT_WEAPON_PRIMARY, 12 }, { HIT_MODE_RIGHT_WEAPON_SECONDARY, 5 } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.hitMode);
        // Set before opening, because opening is what draws the panel. The texts are cleared too,
        // or the second case would find the first one's line.
        interfaceSetSeamCurrentHitMode(c.hitMode, false);
        gInventoryTexts.clear();
        open();
        EXPECT_EQ(textAt(297, kRightBlock + kLine),
            "Dmg: 3-6   Rng: " + std::to_string(weaponGetRange(gDude, c.hitMode)));
        // Ties the range to the prototype's 12 and 5; the check above compares the text with
        // weaponGetRange alone.
        EXPECT_EQ(weaponGetRange(gDude, c.hitMode), c.range);
        EXPECT_EQ(textAt(297, kRightBlock + 2 * kLine), "Ammo: 4/6 9mm Rounds");
        close();
    }
}

TEST_F(InventorySummaryTest, WeightTurnsRedWhenEncumbered)
{
    // A unit of this item adds 1 to the weight, so the stack's count sets the load: exactly the
    // limit first, then one above it.
    int carry = critterGetStat(gDude, STAT_CARRY_WEIGHT);
    for (int extra : { 0, 1 }) {
        SCOPED_TRACE(extra);
        Object *load = give(gDude, miscPid(0), carry + extra);
        gInventoryTexts.clear();
        open();
        std::string expected =
            "Total Wt: " + std::to_string(carry + extra) + "/" + std::to_string(carry);
        const InventoryText *weight = findText(expected);
        ASSERT_NE(weight, nullptr);
        EXPECT_EQ(weight->x, 312);
        EXPECT_EQ(weight->y, kWeightLine);
        // The colour changes above the limit, not at it: a full load is still green (0x03E0), one
        // more is red (0x7C00).
        EXPECT_EQ(weight->color, extra == 1 ? _colorTable[0x7C00] : _colorTable[0x03E0]);
        close();
        // Takes out the whole stack, so the second round starts from an empty list again.
        itemRemove(gDude, load, carry + extra);
        objectDestroy(load, nullptr);
    }
}

TEST_F(InventorySummaryTest, MissingLabelsLeaveStatValuesDrawn)
{
    // Replaces the message file before the screen opens, keeping three labels. What is checked is
    // that a missing label costs a stat just its name, while lines built around their label vanish
    // altogether.
    mDir.write("content/text/english/game/inventry.msg",
        "{1}{}{PE}\n{7}{}{Hit Points}\n{14}{}{No Item}\n");
    ASSERT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 7), 0);
    open();
    // The stat rows start two lines below the top, at y 64, one line to a stat.
    int y = 44 + 2 * kLine;
    EXPECT_EQ(textAt(297, y), "") << "label 0 is missing";
    EXPECT_EQ(textAt(321, y), "7") << "its value is still drawn";
    EXPECT_EQ(textAt(297, y + kLine), "PE");
    EXPECT_EQ(textAt(337, y + 1 * kLine), "");
    EXPECT_EQ(textAt(401, y + 1 * kLine), "   " + std::to_string(critterGetStat(gDude, 9)));
    EXPECT_EQ(textAt(297, kHandBlock + kLine), "") << "no unarmed label, no line";
    EXPECT_TRUE(textsAt(kWeightLine).empty()) << "no weight label, no line";
}

// ---- The examine text ----

TEST_F(InventorySummaryTest, DescriptionStopsAtLine17)
{
    open();
    std::string text;
    for (int line = 0; line < 20; line++) {
        // A word is 20 * 7 = 140 pixels wide and two do not fit on one line, so the 20 words ask
        // for 20 lines, three more than the panel takes.
        text += std::string(line == 0 ? "" : " ") + "abcdefghijklmnopqrst";  // 140 pixels
    }
    DebugCapture capture;
    gInventoryTexts.clear();
    _inven_display_msg_line = 0;
    inventoryRenderItemDescription(text.c_str());
    EXPECT_EQ(gInventoryTexts.size(), 17u);
    EXPECT_EQ(gInventoryTexts.back().y, 44 + 17 * kLine);
    const std::string error = "inven_display_msg: out of bounds!";
    size_t first = capture.text().find(error);
    ASSERT_NE(first, std::string::npos);
    // Three lines are left over, but the error must not appear again after its first occurrence.
    EXPECT_EQ(capture.text().find(error, first + error.size()), std::string::npos) << "logged once";
}

TEST_F(InventorySummaryTest, TooWideWords)
{
    open();
    std::string wide(30, 'w');  // 210 pixels

    // The place of the wide word decides: alone it is drawn and clipped, after other words the
    // line before it is still drawn, and with words after it nothing is drawn at all.
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> drawn;
        bool refused;
    } cases[] = {
        { "the whole text: clipped", wide, { wide }, false },
        { "after other words: refused", "a few words " + wide, { "a few words" }, true },
        { "before other words: refused", wide + " and more", {}, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged by an earlier one cannot count here.
        DebugCapture capture;
        gInventoryTexts.clear();
        _inven_display_msg_line = 0;
        inventoryRenderItemDescription(c.text.c_str());
        std::vector<std::string> drawn;
        for (const InventoryText &text : gInventoryTexts) {
            drawn.push_back(text.text);
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(capture.contains("inven_display_msg: word too long!"), c.refused);
    }
}

TEST_F(InventorySummaryTest, ExamineWritesTheWeightLine)
{
    // The three weights cover the singular, no line at all for 0, and the plural.
    proto(miscPid(0))->item.weight = 1;
    proto(miscPid(1))->item.weight = 0;
    proto(miscPid(2))->item.weight = 12;
    Object *items[3] = { give(gDude, miscPid(0)), give(gDude, miscPid(1)),
        give(gDude, miscPid(2)) };
    const char *expected[3] = { "It weighs 1 pound.", nullptr, "It weighs 12 pounds." };
    open();
    for (int index = 0; index < 3; index++) {
        SCOPED_TRACE(index);
        // Drops the summary panel's texts, or the previous item's, so the first text left is the
        // examined item's name.
        gInventoryTexts.clear();
        inventoryExamineItem(gDude, items[index]);
        ASSERT_FALSE(gInventoryTexts.empty());
        EXPECT_EQ(gInventoryTexts.front().y, 44 + kLine) << "the name on line 1";
        bool weighed = false;
        for (const InventoryText &text : gInventoryTexts) {
            // Remembers whether a weight line was drawn at all, which is the only check that can
            // fail for the weightless item, as it has no text to compare with.
            weighed |= text.text.rfind("It weighs", 0) == 0;
            if (expected[index] != nullptr && text.text.rfind("It weighs", 0) == 0) {
                EXPECT_EQ(text.text, expected[index]);
            }
        }
        EXPECT_EQ(weighed, expected[index] != nullptr);
    }
}

}  // namespace
