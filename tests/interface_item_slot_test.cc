/*
 * Tests the item slot of the interface bar: which item and action each hand shows, how the slot
 * and the ammo gauge are drawn, and what using the item or swapping hands does. The fixture writes
 * solid-coloured art, builds the bar and replaces the clock, so that single pixels tell which
 * picture was drawn. A typical test puts an item into a hand with hold, calls interfaceUpdateItems
 * to make the bar notice it, then reads the item state, the button images or the mouse mode. The
 * player, the combat state and the clock are globals that SetUp and TearDown reset around each
 * test.
 */
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "game.h"
#include "game_mouse.h"
#include "input.h"
#include "interface.h"
#include "interface_bar_fixture.h"
#include "inventory.h"
#include "trait.h"

namespace {

constexpr int kTraitNoAimedShots = 7;
// Used for the prototype's animation code, the name of the put-away art and the player's fid.
// These have to agree, or the swap would not find its frames.
constexpr int kWeaponCode = 1;
constexpr int kBothArmsCrippled = 0x30;

// Solid colours of the slot's art, so that each picture can be told apart in the images.
constexpr unsigned char kNormalColour = 50;
constexpr unsigned char kPressedColour = 51;
constexpr unsigned char kDisabledColour = 52;
constexpr unsigned char kLabelColour = 60;
constexpr unsigned char kDigitColour = 100;  // the digit d is drawn in 100 + d
constexpr unsigned char kItemColour = 70;
constexpr int kLabelWidth = 12;
constexpr int kLabelHeight = 8;
constexpr int kItemWidth = 20;
constexpr int kItemHeight = 10;

// Time stands still unless a test moves it: SetUp starts it at 1000 and swapTicker adds 100 per
// frame in Animate mode.
uint32_t gNow;

uint32_t fakeNow()
{
    return gNow;
}

// What a frame of the swap wait does to the world.
enum class SwapFrame {
    Animate,  // the clock moves on and the animations run
    Quit,     // a quit request on the third frame
    Clear,    // the player's sequence is cleared on the third frame (forced callbacks run)
    Wipe,     // the sequences are wiped on the third frame without calling back
};

// A ticker takes no arguments, so SwapWaitEnds passes the wanted behaviour through this variable
// and sets it before each wait.
SwapFrame gSwapFrame;
int gSwapFrames;
constexpr int kSwapFrameLimit = 500;

void swapTicker()
{
    // Counted before the switch, so the first call is frame 1 and the comparisons with 3 hold
    // exactly once per wait.
    gSwapFrames++;
    switch (gSwapFrame) {
        case SwapFrame::Animate:
            // The clock moves first, so the animations see time pass in this very frame.
            gNow += 100;
            _object_animate();
            break;
        case SwapFrame::Quit:
            if (gSwapFrames == 3) {
                _game_user_wants_to_quit = 2;
            }
            break;
        case SwapFrame::Clear:
            if (gSwapFrames == 3) {
                reg_anim_clear(gDude);
            }
            break;
        case SwapFrame::Wipe:
            if (gSwapFrames == 3) {
                animationInit();
            }
            break;
    }
    if (gSwapFrames == kSwapFrameLimit) {
        // SwapWaitEnds requires a count below the limit, so a wait stopped here fails the test
        // instead of hanging it.
        _game_user_wants_to_quit = 3;  // a wait that never ends is stopped and reported
    }
}

FrmFrame solidFrame(int width, int height, unsigned char colour)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)(width * height), colour);
    return frame;
}

}  // namespace

// The player in the action world with the slot's art, the bar built and the clock in the test.
class InterfaceItemSlotTest : public InterfaceBarFixture {
protected:
    void SetUp() override
    {
        InterfaceBarFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before its results are used.
        if (HasFatalFailure()) {
            return;
        }
        // The art goes to disk before interfaceInit builds the bar from it.
        writeSlotArt();
        startWindows();
        gNow = 1000;
        compatSetTimeProc(fakeNow);
        // Kept before the player gets the runner art, so that TearDown can give the old fid back.
        mDudeFid = gDude->fid;
        gDude->fid = critterFid(kRunnerArt);
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        gDude->data.critter.results = 0;
        gCombatState = 0;
        // Clears the hand or hit mode that an earlier test may have forced, before the bar is
        // built.
        interfaceResetSeam();
        ASSERT_EQ(interfaceInit(), 0);
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    }

    void TearDown() override
    {
        // SwapWaitEnds leaves its ticker registered, so it goes first, before the animations, the
        // bar and the clock it relies on.
        tickersRemove(swapTicker);
        animationStop();
        _game_user_wants_to_quit = 0;
        // The probe is a function of a finished test and must not be called by later ones.
        combatSetCombatProbe(nullptr);
        interfaceFree();
        interfaceResetSeam();
        interfaceBarDisable();
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
        traitsSetSelected(-1, -1);
        gCombatState = 0;
        gDude->fid = mDudeFid;
        compatSetTimeProc(nullptr);
        InterfaceBarFixture::TearDown();
    }

    void writeSlotArt()
    {
        auto write = [this](int index, const FrmFrame &frame) { writeArt(index, frame); };
        write(32, solidFrame(188, 67, kNormalColour));
        write(31, solidFrame(188, 67, kPressedColour));
        write(73, solidFrame(188, 67, kDisabledColour));
        write(289, solidFrame(kLabelWidth, kLabelHeight, kLabelColour));
        // One strip with ten digits, each 10 columns wide: column 47 belongs to digit 47 / 10 = 4
        // and gets colour 104.
        FrmFrame digits = solidFrame(100, kLabelHeight, 0);
        for (int row = 0; row < kLabelHeight; row++) {
            for (int column = 0; column < 100; column++) {
                digits.pixels[(size_t)(row * 100 + column)] =
                    (unsigned char)(kDigitColour + column / 10);
            }
        }
        write(290, digits);
        for (int icon : { 40, 41, 42, 43, 44, 45, 117, 288, 291, 292, 294 }) {
            // The formula gives these icons distinct colours from 20 to 37, clear of the slot,
            // label, item and digit colours.
            write(icon, solidFrame(16, 12, (unsigned char)(icon % 30 + 10)));
        }
        // The list has a single entry, so index 0 in the inventory fids built below means gun.frm.
        mDir.write("art/inven/inven.lst", artListBuild({ "gun.frm" }));
        mDir.write("art/inven/gun.frm",
            frmBuild(frmSingleDirection({ solidFrame(kItemWidth, kItemHeight, kItemColour) }))
                .bytes);
        // Putting the weapon away, for the swap.
        char first;
        char second;
        // The two letters returned for the animation and weapon code complete the file name, so
        // the art is stored under the name the swap will look for.
        ASSERT_EQ(_art_get_code(39, kWeaponCode, &first, &second), 0);
        FrmFrame putAway = solidFrame(8, 8, 90);
        mDir.write(std::string("art/critters/runner") + first + second + ".frm",
            frmBuild(frmSingleDirection({ putAway, putAway, putAway })).bytes);
    }

    // A weapon prototype: attack modes (primary, secondary), a magazine and its cost.
    int weaponPid(int primary, int secondary, int capacity, int cost = 4)
    {
        // Callers need a new weapon of their own kind, so a prototype is added per call. The
        // returned pid is then passed to hold, which makes the object.
        DamageWeaponSpec spec;
        spec.primaryMode = primary;
        spec.capacity = capacity;
        int pid = addWeapon(spec);
        Proto *proto;
        // EXPECT is used because gtest allows ASSERT only in functions that return void.
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        // The primary mode sits in the low four bits and the secondary in the next four: 6 and 3
        // give 0x36. A secondary of 0 means the weapon has none.
        proto->item.extendedFlags = primary | (secondary << 4);
        proto->item.inventoryFid = buildFid(OBJ_TYPE_INVENTORY, 0, 0, 0, 0);
        proto->item.data.weapon.animationCode = kWeaponCode;
        proto->item.data.weapon.actionPointCost1 = cost;
        return pid;
    }

    Object *hold(int pid, int hand, int rounds = 0)
    {
        // Does not take the hand from an item already in it. A caller that changes items first
        // clears the old one's flag or empties the inventory.
        Object *item = give(gDude, pid);
        item->flags |= hand == HAND_LEFT ? OBJECT_IN_LEFT_HAND : OBJECT_IN_RIGHT_HAND;
        // Rounds for a weapon; for a misc item the same field serves as the charges left, as the
        // gauge test uses it.
        item->data.item.ammoQuantity = rounds;
        return item;
    }

    // A misc item: its charges, and whether it can be used or used on things.
    int miscPid(int charges, int extendedFlags = 0)
    {
        ProFixture fixture;
        fixture.subtype = ITEM_TYPE_MISC;
        fixture.extendedFlags = extendedFlags;
        fixture.inventoryFid = buildFid(OBJ_TYPE_INVENTORY, 0, 0, 0, 0);
        // The third word is the maximum of charges, against which the gauge measures what is left.
        fixture.dataWords = { -1, 0, charges };
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    static unsigned char pixel(bool pressed, int x, int y)
    {
        // The image is stored row by row without padding, so x must be below the button width and
        // y below its height.
        return interfaceGetItemButtonImage(pressed)[y * INTERFACE_ITEM_BUTTON_WIDTH + x];
    }

    static int action(int hand)
    {
        return interfaceGetItemState(hand)->action;
    }

    // The player's own fid, put back in TearDown.
    int mDudeFid = 0;
};

TEST_F(InterfaceItemSlotTest, EmptyHandsAreUnarmedAttacks)
{
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    // Indexed by hand, then by primary or secondary: the left hand punches and the right one
    // kicks.
    const int expected[2][2] = { { unarmedGetPunchHitMode(false), unarmedGetPunchHitMode(true) },
        { unarmedGetKickHitMode(false), unarmedGetKickHitMode(true) } };
    for (int hand : { HAND_LEFT, HAND_RIGHT }) {
        SCOPED_TRACE(hand);
        const InterfaceItemState *state = interfaceGetItemState(hand);
        EXPECT_EQ(state->item, nullptr);
        EXPECT_TRUE(state->isWeapon);
        EXPECT_FALSE(state->isDisabled);
        EXPECT_EQ(state->action, INTERFACE_ITEM_ACTION_PRIMARY);
        EXPECT_EQ(state->itemFid, -1);
        EXPECT_EQ(state->primaryHitMode, expected[hand][0]);
        EXPECT_EQ(state->secondaryHitMode, expected[hand][1]);
    }
    // The results start with wrong values (-1, true and a non-null item), so a call that returns 0
    // without writing them is caught.
    int hitMode = -1;
    bool aiming = true;
    ASSERT_EQ(interfaceGetCurrentHitMode(&hitMode, &aiming), 0);
    EXPECT_EQ(hitMode, expected[HAND_LEFT][0]);
    EXPECT_FALSE(aiming);
    Object *item = gDude;
    ASSERT_EQ(interfaceGetActiveItem(&item), 0);
    EXPECT_EQ(item, nullptr);
}

TEST_F(InterfaceItemSlotTest, ActionCycle)
{
    // Actions are numbered 1 primary, 2 primary aimed, 3 secondary, 4 secondary aimed and 5
    // reload; 0 is use. The cycle goes up and returns to 1, skipping what the weapon cannot do.
    // With 5 of 10 rounds reload is offered, with 10 of 10 or no magazine it is not. The trait
    // removes 2 and 4, and an empty hand has just 1 and 2.
    struct Case {
        const char *name;
        int primary;  // attack modes; 0 for an empty hand
        int secondary;
        int capacity;
        int rounds;
        bool noAimedShots;
        std::vector<int> actions;  // after each cycle from primary
    };

    const std::vector<Case> cases = {
        { "aims, real secondary, half full", 6, 3, 10, 5, false, { 2, 3, 4, 5, 1 } },
        { "aiming not allowed", 6, 3, 10, 5, true, { 3, 5, 1 } },
        { "burst cannot aim, no secondary", 7, 0, 10, 5, false, { 5, 1 } },
        { "full magazine", 6, 3, 10, 10, false, { 2, 3, 4, 1 } },
        { "no magazine", 3, 4, 0, 0, false, { 2, 3, 4, 1 } },
        { "empty hand", 0, 0, 0, 0, false, { 2, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        _obj_inven_free(&(gDude->data.inventory));
        // Drops the state of the previous case, so that the cycle starts at primary. The hand is
        // chosen after the rebuild and before the update.
        rebuildBar();
        interfaceSetSeamCurrentHand(HAND_RIGHT);
        traitsSetSelected(c.noAimedShots ? kTraitNoAimedShots : -1, -1);
        if (c.primary != 0) {
            hold(weaponPid(c.primary, c.secondary, c.capacity), HAND_RIGHT, c.rounds);
        }
        ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
        // The expected lists count from primary, so a different start would shift every step.
        ASSERT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY);
        std::vector<int> seen;
        for (size_t step = 0; step < c.actions.size(); step++) {
            ASSERT_EQ(interfaceCycleItemAction(), 0);
            seen.push_back(action(HAND_RIGHT));
        }
        EXPECT_EQ(seen, c.actions);
    }

    // Anything but a weapon keeps its use action.
    _obj_inven_free(&(gDude->data.inventory));
    // A usable item has one action, so cycling succeeds and changes nothing.
    hold(miscPid(0, PROTO_EXT_CAN_USE), HAND_RIGHT);
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_EQ(interfaceCycleItemAction(), 0);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_USE);
}

TEST_F(InterfaceItemSlotTest, NewItemsStartAtPrimaryOrUse)
{
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    int gunPid = weaponPid(6, 3, 10);
    Object *gun = hold(gunPid, HAND_RIGHT, 5);
    hold(miscPid(0, PROTO_EXT_CAN_USE), HAND_LEFT);
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY);
    EXPECT_EQ(action(HAND_LEFT), INTERFACE_ITEM_ACTION_USE);
    EXPECT_FALSE(interfaceGetItemState(HAND_LEFT)->isWeapon);
    // The hit modes follow from the hand, even for the misc item in the left one, which is no
    // weapon.
    EXPECT_EQ(interfaceGetItemState(HAND_RIGHT)->primaryHitMode, HIT_MODE_RIGHT_WEAPON_PRIMARY);
    EXPECT_EQ(interfaceGetItemState(HAND_LEFT)->secondaryHitMode, HIT_MODE_LEFT_WEAPON_SECONDARY);

    // The same item keeps its action, even against the one passed.
    ASSERT_EQ(interfaceCycleItemAction(), 0);
    ASSERT_EQ(interfaceUpdateItems(false, 4, -1), 0);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY_AIMING);

    // Another weapon starts over, or where the caller says.
    gun->flags &= ~OBJECT_IN_RIGHT_HAND;
    Object *second = hold(weaponPid(6, 3, 10), HAND_RIGHT, 1);
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_EQ(interfaceGetItemState(HAND_RIGHT)->item, second);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY);
    second->flags &= ~OBJECT_IN_RIGHT_HAND;
    gun->flags |= OBJECT_IN_RIGHT_HAND;
    // The third argument is the starting action for the right hand, and -1 leaves the choice to
    // the slot. It counts here because the gun replaces the second weapon and so is new to the
    // slot again.
    ASSERT_EQ(interfaceUpdateItems(false, -1, INTERFACE_ITEM_ACTION_SECONDARY), 0);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_SECONDARY);

    // An emptied hand is a kick again.
    gun->flags &= ~OBJECT_IN_RIGHT_HAND;
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_EQ(interfaceGetItemState(HAND_RIGHT)->item, nullptr);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY);
    EXPECT_EQ(interfaceGetItemState(HAND_RIGHT)->primaryHitMode, unarmedGetKickHitMode(false));
}

TEST_F(InterfaceItemSlotTest, DisabledWeaponShowsTheDisabledSlotWithTheItem)
{
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    hold(weaponPid(6, 3, 10), HAND_RIGHT, 5);
    // The weapon stays in the hand; the crippled arms alone disable it. Changing the results has
    // no effect on the slot until interfaceUpdateItems runs again.
    gDude->data.critter.results |= kBothArmsCrippled;
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_TRUE(interfaceGetItemState(HAND_RIGHT)->isDisabled);
    EXPECT_FALSE(interfaceItemButtonEnabled());

    // The item picture is centred in the slot, so this is its top left pixel.
    int itemX = (INTERFACE_ITEM_BUTTON_WIDTH - kItemWidth) / 2;
    int itemY = (INTERFACE_ITEM_BUTTON_HEIGHT - kItemHeight) / 2;
    for (bool pressed : { false, true }) {
        SCOPED_TRACE(pressed);
        EXPECT_EQ(pixel(pressed, 0, 0), kDisabledColour);
        // The point lies inside the cost label's place: columns 7 to 18 and rows 60 - 8 = 52 to
        // 59.
        EXPECT_EQ(pixel(pressed, 10, 55), kDisabledColour);  // no cost label
    }
    EXPECT_EQ(pixel(false, itemX, itemY), kItemColour);
    // The pressed picture sits higher. Two rows above the normal place something is drawn already,
    // while row 8 of the 10 that the normal picture covers shows the slot again. The colour itself
    // is left open, as it need only differ from the slot.
    EXPECT_NE(pixel(true, itemX + 1, itemY - 2), kDisabledColour);
    EXPECT_EQ(pixel(true, itemX, itemY + kItemHeight - 2), kDisabledColour);

    // Healed arms: the normal slot and a button that takes clicks.
    gDude->data.critter.results = 0;
    // Same weapon, same hand: the update has to take the disabled state back without a change of
    // item.
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    EXPECT_TRUE(interfaceItemButtonEnabled());
    EXPECT_EQ(pixel(false, 0, 0), kNormalColour);
    EXPECT_EQ(pixel(true, 0, 0), kPressedColour);
    EXPECT_EQ(pixel(false, itemX, itemY), kItemColour);
}

TEST_F(InterfaceItemSlotTest, CostDigitOnlyBelowTen)
{
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    // The label stands on row 60, so its top row is 60 - 8 = 52. The digit follows the label at 12
    // + 14 = 26, and the probe at column 31 hits the middle of its 10 columns.
    int labelY = 60 - kLabelHeight;
    int digitX = kLabelWidth + 14;
    int hidden = 0;
    for (int cost : { 1, 4, 9, 10, 12 }) {
        SCOPED_TRACE(cost);
        _obj_inven_free(&(gDude->data.inventory));
        hold(weaponPid(6, 3, 10, cost), HAND_RIGHT, 5);
        ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
        // The expected digit comes from the game's own cost calculation instead of the prototype's
        // number, since that is what the slot shows.
        int shown = weaponGetActionPointCost(gDude, HIT_MODE_RIGHT_WEAPON_PRIMARY, false);
        bool digits = shown >= 0 && shown <= 9;
        hidden += digits ? 0 : 1;
        EXPECT_EQ(pixel(false, 7, labelY), digits ? kLabelColour : kNormalColour);
        // Digit 4 is drawn in colour 104. With two figures neither label nor digit appears and the
        // slot shows through.
        EXPECT_EQ(
            pixel(false, digitX + 5, labelY + 3), digits ? kDigitColour + shown : kNormalColour);
    }
    // Makes sure that both branches were tested: costs 10 and 12 hide the digit, while 1, 4 and 9
    // show it.
    EXPECT_EQ(hidden, 2);
}

TEST_F(InterfaceItemSlotTest, AmmoGauge)
{
    constexpr int kGaugeX = 463;
    constexpr int kGaugeY = 26;
    constexpr int kGaugeWidth = 4;
    interfaceSetSeamCurrentHand(HAND_RIGHT);

    struct Case {
        const char *name;
        bool misc;
        int maximum;
        int amount;
        int rows;
    };

    // The lit height is 70 * amount / maximum, rounded down to an even number: 7 of 10 gives 49
    // and so 48, 1 of 3 gives 23 and so 22. A maximum of 0 has to give an empty gauge, not a
    // division by zero.
    for (const Case &c : { Case { "magazine 7 of 10", false, 10, 7, 48 },
             Case { "charges 7 of 10", true, 10, 7, 48 }, Case { "full", false, 6, 6, 70 },
             Case { "one of three", false, 3, 1, 22 }, Case { "no magazine", false, 0, 0, 0 },
             Case { "empty", false, 10, 0, 0 } }) {
        SCOPED_TRACE(c.name);
        _obj_inven_free(&(gDude->data.inventory));
        int pid = c.misc ? miscPid(c.maximum) : weaponPid(6, 0, c.maximum);
        hold(pid, HAND_RIGHT, c.amount);
        ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
        const unsigned char *gauge = interfaceGetAmmoGauge();
        // The gauge fills from the bottom. For 48 rows the top is 22 and rows 22, 24 and so on to
        // 68 are lit; for 0 rows the top lies below the last row and nothing is.
        int top = INTERFACE_AMMO_GAUGE_HEIGHT - c.rows;
        for (int row = 0; row < INTERFACE_AMMO_GAUGE_HEIGHT; row++) {
            // Lit rows in the bright green of the bar's good news, on black: it reads at a glance.
            int expected =
                row >= top && (row - top) % 2 == 0 ? interface_bar::kGoodText : _colorTable[0];
            ASSERT_EQ(gauge[row], expected) << "row " << row;
            // The buffer has one byte per row, which has to appear across all four columns of the
            // gauge on the bar.
            for (int x = kGaugeX; x < kGaugeX + kGaugeWidth; x++) {
                ASSERT_EQ(barPixel(x, kGaugeY + row), expected) << "row " << row << " x " << x;
            }
        }
    }
}

TEST_F(InterfaceItemSlotTest, AttackModeAndHitModeByAction)
{
    struct Expected {
        int attackMode;
        int hitMode;  // -1: no attack
        bool aiming;
    };

    int gunPid = weaponPid(6, 3, 10);
    for (int hand : { HAND_LEFT, HAND_RIGHT }) {
        // Hit modes come in pairs by hand: 0 and 1 for the left, 2 and 3 for the right. As attack
        // modes, use is 4 for either hand and reload is 6 on the left and 7 on the right.
        int primary = hand == HAND_LEFT ? 0 : 2;
        const Expected table[6] = { { 4, -1, false }, { primary, primary, false },
            { primary, primary, true }, { primary + 1, primary + 1, false },
            { primary + 1, primary + 1, true }, { 6 + hand, -1, false } };
        for (int slotAction = 0; slotAction < 6; slotAction++) {
            SCOPED_TRACE(testing::Message() << "hand " << hand << ", action " << slotAction);
            _obj_inven_free(&(gDude->data.inventory));
            // The bar must forget the last gun, or the new action would not be taken.
            rebuildBar();
            interfaceSetSeamCurrentHand(hand);
            hold(gunPid, hand, 5);
            // The action is passed for both hands, so the hand under test gets it whichever it is.
            ASSERT_EQ(interfaceUpdateItems(false, slotAction, slotAction), 0);
            int mode = -1;
            // This call answers 1 for success and 0 for failure, unlike its neighbours with 0 and
            // -1.
            EXPECT_EQ(interface_get_current_attack_mode(&mode), 1);
            EXPECT_EQ(mode, table[slotAction].attackMode);
            int hitMode = -1;
            bool aiming = false;
            int rc = interfaceGetCurrentHitMode(&hitMode, &aiming);
            // Use and reload are no attacks, so there is no hit mode to report and the call fails.
            EXPECT_EQ(rc, table[slotAction].hitMode == -1 ? -1 : 0);
            if (rc == 0) {
                EXPECT_EQ(hitMode, table[slotAction].hitMode);
                EXPECT_EQ(aiming, table[slotAction].aiming);
            }
        }
    }

    // Without a bar nothing answers.
    interfaceFree();
    // A hit mode forced through the seam is answered even without a bar, so it has to be cleared
    // too.
    interfaceResetSeam();
    int mode = -1;
    Object *item = nullptr;
    EXPECT_EQ(interface_get_current_attack_mode(&mode), 0);
    EXPECT_EQ(interfaceGetCurrentHitMode(&mode, nullptr), -1);
    EXPECT_EQ(interfaceUpdateItems(false, -1, -1), -1);
    EXPECT_EQ(interfaceGetActiveItem(&item), -1);
    EXPECT_EQ(interfaceCycleItemAction(), -1);
    EXPECT_EQ(interfaceBarSwapHands(false), -1);
    EXPECT_EQ(_intface_update_ammo_lights(), -1);
}

TEST_F(InterfaceItemSlotTest, SwapHandsLeavesAttackAndUseOnModes)
{
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);

    struct Case {
        int mode;
        int after;
    };

    for (const Case &c : { Case { GAME_MOUSE_MODE_CROSSHAIR, GAME_MOUSE_MODE_MOVE },
             Case { GAME_MOUSE_MODE_USE_CROSSHAIR, GAME_MOUSE_MODE_MOVE },
             Case { GAME_MOUSE_MODE_ARROW, GAME_MOUSE_MODE_ARROW },
             Case { GAME_MOUSE_MODE_USE_LOCKPICK, GAME_MOUSE_MODE_USE_LOCKPICK } }) {
        SCOPED_TRACE(c.mode);
        // Each pass starts from the hand the last one ended on, so swaps in both directions are
        // covered.
        int hand = interfaceGetCurrentHand();
        gameMouseSetMode(c.mode);
        ASSERT_EQ(interfaceBarSwapHands(false), 0);
        // The hands are 0 and 1, so 1 - hand is the other one.
        EXPECT_EQ(interfaceGetCurrentHand(), 1 - hand);
        EXPECT_EQ(gameMouseGetMode(), c.after);
    }
}

TEST_F(InterfaceItemSlotTest, SwapWaitEnds)
{
    struct Case {
        const char *name;
        SwapFrame frame;
        bool barEnabled;
        bool sequenceDone;  // the weapon was put away and the slot redrawn by the sequence
    };

    // The swap call does not return until its wait is over. The ticker runs inside that wait and
    // is the one thing that moves it on or breaks it off.
    tickersAdd(swapTicker);
    for (const Case &c : { Case { "callback", SwapFrame::Animate, true, true },
             Case { "callback, bar disabled before", SwapFrame::Animate, false, true },
             Case { "quit request", SwapFrame::Quit, true, false },
             Case { "sequence cleared", SwapFrame::Clear, true, false },
             Case { "sequences wiped", SwapFrame::Wipe, true, false } }) {
        SCOPED_TRACE(c.name);
        // A wait ended by a quit request can leave its sequence running, which must not reach into
        // the next case.
        animationStop();
        // The weapon code is set again for every case, because a finished sequence removes it from
        // the fid.
        gDude->fid = critterFid(kRunnerArt, kWeaponCode);
        gSwapFrame = c.frame;
        gSwapFrames = 0;
        _game_user_wants_to_quit = 0;
        // The wait has to leave the bar as it found it, so both states are tried.
        if (c.barEnabled) {
            interfaceBarEnable();
        } else {
            interfaceBarDisable();
        }
        // From the weapon's code to 0, an empty hand: a put-away and nothing to take out.
        interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(kWeaponCode, 0);
        EXPECT_LT(gSwapFrames, kSwapFrameLimit);
        // Quit, Clear and Wipe act on frame 3, so an earlier return would mean that the wait ended
        // without them.
        EXPECT_GE(gSwapFrames, c.frame == SwapFrame::Animate ? 2 : 3);
        // These bits of the fid hold the weapon code. They become 0 when the sequence ran to its
        // end; a wait broken off leaves the weapon drawn.
        EXPECT_EQ((gDude->fid & 0xF000) == 0, c.sequenceDone);
        EXPECT_EQ(interfaceBarEnabled(), c.barEnabled);
        // However the wait ends, the cursor shown during it must be gone.
        EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_NONE);
        _game_user_wants_to_quit = 0;
    }
}

TEST_F(InterfaceItemSlotTest, WeaponUseOutsideCombatAimsAndStartsCombat)
{
    // Static, because the probe is a plain function pointer and its lambda cannot capture. It is
    // zeroed separately, so that a repeated run in the same process counts from 0.
    static int starts;
    starts = 0;
    combatSetCombatProbe([](CombatStartData *) { starts++; });
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    _intface_use_item();
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_CROSSHAIR);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_CROSSHAIR);
    EXPECT_EQ(starts, 1);

    // In a fight the slot only aims.
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    gCombatState = 0x01;
    _intface_use_item();
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_CROSSHAIR);
    EXPECT_EQ(starts, 1);
}

TEST_F(InterfaceItemSlotTest, ReloadWithNothingToLoadCostsNothing)
{
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    // The gun has room for 7 more rounds, but the player carries no ammunition, so the reload
    // finds nothing.
    Object *gun = hold(weaponPid(6, 3, 10), HAND_RIGHT, 3);
    for (int state : { 0, 0x01 }) {
        SCOPED_TRACE(state);
        gCombatState = state;
        gDude->data.critter.ap = 5;
        // The gun is the same in both passes and ended the first one at primary. Without a new bar
        // it would keep that action and ignore the reload passed below.
        rebuildBar();
        interfaceSetSeamCurrentHand(HAND_RIGHT);
        ASSERT_EQ(interfaceUpdateItems(false, -1, INTERFACE_ITEM_ACTION_RELOAD), 0);
        ASSERT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_RELOAD);
        _intface_use_item();
        // Neither outside nor inside a fight may a failed reload take points or change the 3
        // rounds.
        EXPECT_EQ(gDude->data.critter.ap, 5);
        EXPECT_EQ(ammoGetQuantity(gun), 3);
        EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY);  // cycled on
    }
}

TEST_F(InterfaceItemSlotTest, UsableItems)
{
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    // Used on something: the use cursor, whatever the fight.
    Object *tool = hold(miscPid(0, PROTO_EXT_CAN_USE_ON), HAND_RIGHT);
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    _intface_use_item();
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_USE_CROSSHAIR);
    EXPECT_EQ(gameMouseGetMode(), GAME_MOUSE_MODE_USE_CROSSHAIR);
    // Frees the hand for the second item, as hold leaves flags of other items alone.
    tool->flags &= ~OBJECT_IN_RIGHT_HAND;

    // Used by itself in a fight: only with the points for it, which are then taken.
    hold(miscPid(0, PROTO_EXT_CAN_USE), HAND_RIGHT);
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    int cost = itemGetActionPointCost(gDude, HIT_MODE_RIGHT_WEAPON_SECONDARY, false);
    // With a cost of 0 the case of one point too few would test nothing.
    ASSERT_GT(cost, 0);
    gCombatState = 0x01;

    struct Case {
        int points;
        int after;
    };

    // One point short changes nothing, the exact cost leaves 0, and three more leave 3. For a cost
    // of 2 that is 1 to 1, 2 to 0 and 5 to 3.
    for (const Case &c : { Case { cost - 1, cost - 1 }, Case { cost, 0 }, Case { cost + 3, 3 } }) {
        SCOPED_TRACE(c.points);
        gDude->data.critter.ap = c.points;
        _intface_use_item();
        EXPECT_EQ(gDude->data.critter.ap, c.after);
    }
    int shownPoints = -1;
    int shownFree = -1;
    interfaceGetShownActionPoints(&shownPoints, &shownFree);
    // The last case left 3 points, so the bar must have been told about the spending as well.
    EXPECT_EQ(shownPoints, 3);
}

TEST_F(InterfaceItemSlotTest, SeamHooksSetTheRealSlot)
{
    hold(weaponPid(6, 3, 10), HAND_RIGHT, 5);
    // The hooks must work without a bar, as tests that never build one need a current attack.
    interfaceFree();
    interfaceResetSeam();
    // One call sets three things: the right hand from the hit mode, the primary action, and aiming
    // on top of it.
    interfaceSetSeamCurrentHitMode(HIT_MODE_RIGHT_WEAPON_PRIMARY, true);
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_RIGHT);
    EXPECT_EQ(action(HAND_RIGHT), INTERFACE_ITEM_ACTION_PRIMARY_AIMING);
    int hitMode = -1;
    bool aiming = false;
    ASSERT_EQ(interfaceGetCurrentHitMode(&hitMode, &aiming), 0);
    EXPECT_EQ(hitMode, HIT_MODE_RIGHT_WEAPON_PRIMARY);
    EXPECT_TRUE(aiming);
    // A later update of the same hands keeps the attack.
    ASSERT_EQ(interfaceUpdateItems(false, -1, -1), 0);
    ASSERT_EQ(interfaceGetCurrentHitMode(&hitMode, &aiming), 0);
    EXPECT_TRUE(aiming);

    // A hit mode of -1 means no attack at all, so the query has to fail instead of giving an old
    // value.
    interfaceSetSeamCurrentHitMode(-1, false);
    EXPECT_EQ(interfaceGetCurrentHitMode(&hitMode, &aiming), -1);
    // The reset also returns the slot to the left hand, which is where the other tests expect to
    // start.
    interfaceResetSeam();
    EXPECT_EQ(interfaceGetCurrentHitMode(&hitMode, &aiming), -1);
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_LEFT);
}
