/*
 * Builds the bar at the bottom of the screen and keeps it in step with the player. Changes in the
 * held items flow through interfaceUpdateItems into one remembered state per hand, and
 * interfaceBarRefreshMainAction composes the current hand's state into the two images of the item
 * button. Counters, lights, gauge and end panel are drawn straight into the bar window's buffer,
 * after which their rectangle is refreshed. interfaceInit has to succeed before drawing reaches a
 * window, and interfaceFree undoes it, even half built. The indicator boxes live in a window of
 * their own, rebuilt whole on each refresh.
 */
#include "interface.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <utility>

#include "animation.h"
#include "art.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "mouse.h"
#include "object.h"
#include "proto.h"
#include "proto_instance.h"
#include "stat.h"
#include "video.h"
#include "window_manager.h"

// When true, sidePanelsInit makes no side panels, whatever the widths are.
bool gInterfaceBarMode = false;
// The wanted width before interfaceInit and the real one after it: customInterfaceBarInit falls
// back to 640 when no wide background is loaded, so -1 ends up as 640. It is also the pitch of
// gInterfaceWindowBuffer, so changing it while the bar exists would shear all drawing.
int gInterfaceBarWidth = -1;
// Number put into the file names of both side panels; 0 turns the panels off.
int gInterfaceSidePanelsImageId = 2;
bool gInterfaceSidePanelsExtendFromScreenEdge = false;
// Columns by which the 640-wide layout is moved right inside a wider bar, for example 160 in a bar
// of 800. Each x position in the bar is written for the standard layout and needs this added.
int gInterfaceBarContentOffset = 0;
// The value -1 stands for no bar, and the drawing functions return early on it.
int gInterfaceBarWindow = -1;

static constexpr int INTERFACE_BAR_HEIGHT = 100;
static constexpr int INTERFACE_BAR_STANDARD_WIDTH = 640;
static constexpr int INTERFACE_BAR_BACKGROUND_ROWS = 99;  // the last row keeps the window colour
static constexpr int INTERFACE_MAIN_ACTION_X = 267;
static constexpr int INTERFACE_MAIN_ACTION_Y = 26;

// Pixels of the bar window, one byte each, with gInterfaceBarWidth as pitch. The window owns them,
// so the pointer is cleared when the window is destroyed.
static unsigned char *gInterfaceWindowBuffer;
static bool gInterfaceBarIsCustom;
// Owned here: loaded by customInterfaceBarInit, released with internal_free on the next load or in
// interfaceFree.
static Art *gCustomInterfaceBarBackground;
static bool gInterfaceBarEnabled;  // off until the bar is built or something enables it
static bool gInterfaceBarHidden = true;
static bool gInterfaceBarInitialized;  // the bar is being built: draw, but neither repaint nor roll
static int gInterfaceSidePanelsLeadingWindow = -1;
static int gInterfaceSidePanelsTrailingWindow = -1;
static Rect gInterfaceBarActionPointsBarRect;
static Rect gInterfaceBarMainActionRect;
static Rect gInterfaceBarEndButtonsRect;
// Button ids by InterfaceBarButton. Each entry is written out as -1 because a shorter list would
// fill the rest with 0, which the checks for -1 would take for an existing button.
static int gInterfaceButtons[INTERFACE_BUTTON_COUNT] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

static int gInterfaceCurrentHand = HAND_LEFT;
static int gInterfaceShownActionPoints[2] = { -1, -1 };  // action points, free move; -1 cleared
static InterfaceSeamCounts gInterfaceSeamCounts;
static bool gInterfaceSeamBar;  // a test hook gave the slot a bar without a window
static bool gInterfaceItemButtonEnabled;

static bool gInterfaceBarEndButtonsIsVisible;
static bool gIndicatorBarIsVisible;
// The window exists while at least one box is shown; with no box to show it is destroyed, not
// hidden.
static int gIndicatorBarWindow = -1;

static InterfaceRollFrameProbe *gInterfaceRollFrameProbe;
static InterfacePanelFrameProbe *gInterfacePanelFrameProbe;

static void interfaceItemSlotInit();

// The item slot can work without a window when the test hook has set gInterfaceSeamBar, so the
// slot's functions ask here. Code that touches the window itself still has to compare
// gInterfaceBarWindow with -1.
static bool interfaceBarExists()
{
    return gInterfaceBarWindow != -1 || gInterfaceSeamBar;
}

static int interfaceArtFid(int index)
{
    return buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0);
}

// The item slot.

static constexpr int INTERFACE_SWAP_LIGHT_DISTANCE = 4;
static constexpr int INTERFACE_ANIM_PUT_AWAY = 39;
static constexpr int INTERFACE_PRESSED_ICON_LIGHT = 59641;
static constexpr int INTERFACE_PRESSED_ITEM_LIGHT = 63571;
static constexpr int INTERFACE_GAUGE_X = 463;
static constexpr int INTERFACE_GAUGE_Y = 26;
// A column one pixel wide was lost in the bar's speckled grey: a few columns, lit green on black.
static constexpr int INTERFACE_GAUGE_WIDTH = 4;
static constexpr int INTERFACE_GAUGE_EMPTY_RGB = 0;
static constexpr int INTERFACE_GAUGE_FULL_RGB = 0x03E0;
// Bit of gCombatState that is set while a fight is running. Action points are checked and charged
// only then.
static constexpr int INTERFACE_COMBAT_RUNNING = 0x01;

// Animations of the attacks, for their icons.
enum {
    INTERFACE_ANIM_PUNCH = 16,
    INTERFACE_ANIM_KICK = 17,
    INTERFACE_ANIM_THROW = 18,
    INTERFACE_ANIM_THRUST = 41,
    INTERFACE_ANIM_SWING = 42,
    INTERFACE_ANIM_FIRE_SINGLE = 45,
    INTERFACE_ANIM_FIRE_BURST = 46,
    INTERFACE_ANIM_FIRE_CONTINUOUS = 47,
};

// Interface art of the slot.
enum {
    INTERFACE_ART_SLOT_NORMAL = 32,
    INTERFACE_ART_SLOT_PRESSED = 31,
    INTERFACE_ART_SLOT_DISABLED = 73,
    INTERFACE_ART_AIM = 288,
    INTERFACE_ART_COST_LABEL = 289,
    INTERFACE_ART_DIGITS = 290,
    INTERFACE_ART_RELOAD = 291,
    INTERFACE_ART_USE = 292,
    INTERFACE_ART_USE_ON = 294,
};

static constexpr int kItemButtonSize = INTERFACE_ITEM_BUTTON_WIDTH * INTERFACE_ITEM_BUTTON_HEIGHT;
// These two images are handed to buttonCreate for the item button and repainted in place on each
// refresh, so they have to stay at a fixed address with the button's width as pitch.
static unsigned char _itemButtonUp[kItemButtonSize];
static unsigned char _itemButtonDown[kItemButtonSize];
static unsigned char gInterfaceAmmoGauge[INTERFACE_AMMO_GAUGE_HEIGHT];

// A remembered item no hand can hold, so that the first update rebuilds both states.
static Object *const kInterfaceNoItemYet = reinterpret_cast<Object *>(-1);

// Indexed by HAND_LEFT and HAND_RIGHT, which therefore have to be 0 and 1; interfaceBarSwapHands
// relies on the same when it computes one minus the hand.
static InterfaceItemState gInterfaceItemStates[2];
// True from the start of a swap until the last callback of its animation. The wait loop of the
// swap polls it.
static bool gInterfaceBarSwapHandsInProgress;

// The marker item equals neither a real object nor null, so the next interfaceUpdateHand takes the
// full path for a held item and for an empty hand alike. With null here an empty hand would look
// unchanged and keep its old action.
static void interfaceItemSlotInit()
{
    for (InterfaceItemState &state : gInterfaceItemStates) {
        state = InterfaceItemState();
        state.item = kInterfaceNoItemYet;
        state.itemFid = -1;
    }
    gInterfaceCurrentHand = HAND_LEFT;
    gInterfaceBarSwapHandsInProgress = false;
}

static Object *interfaceStateItem(const InterfaceItemState &state)
{
    // The marker is an invalid address that must not be dereferenced, so code that passes the item
    // on reads it through here and sees an empty hand instead.
    return state.item != kInterfaceNoItemYet ? state.item : nullptr;
}

// The weapon animation code of an item in a hand; 0 for anything but a weapon.
static int interfaceWeaponCode(Object *item)
{
    if (item == nullptr || itemGetType(item) != ITEM_TYPE_WEAPON) {
        return 0;
    }
    // A negative code is treated as 0, which the swap sequence reads as nothing to take out.
    return std::max(weaponGetAnimationCode(item), 0);
}

// Brings one hand's state up to date along three paths: the same item, a new item, or an empty
// hand. An action of -1 lets the kind of item decide; the action is used for a new item and
// ignored on the other two paths.
static void interfaceUpdateHand(int hand, Object *item, int action)
{
    InterfaceItemState *state = &(gInterfaceItemStates[hand]);
    // The same object keeps its action and hit modes, so the attack the player has chosen survives
    // the frequent updates. Only the disabled flag and the picture are read again, as both can
    // change while the item stays in the hand.
    if (item != nullptr && item == state->item) {
        state->isDisabled = dudeIsWeaponDisabled(item);
        state->itemFid = itemGetInventoryFid(item);
        return;
    }
    if (item != nullptr) {
        state->item = item;
        state->isDisabled = dudeIsWeaponDisabled(item);
        // The hit modes name the hand as well as the attack, so a weapon moved to the other hand
        // has to get new ones.
        state->primaryHitMode =
            hand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_PRIMARY : HIT_MODE_RIGHT_WEAPON_PRIMARY;
        state->secondaryHitMode =
            hand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_SECONDARY : HIT_MODE_RIGHT_WEAPON_SECONDARY;
        state->isWeapon = itemGetType(item) == ITEM_TYPE_WEAPON;
        if (action == -1) {
            action = state->isWeapon ? INTERFACE_ITEM_ACTION_PRIMARY : INTERFACE_ITEM_ACTION_USE;
        }
        state->action = action;
        state->itemFid = itemGetInventoryFid(item);
        return;
    }
    // Read before the item is overwritten. A hand that was already empty keeps its chosen unarmed
    // action, while one that has just lost its item, or still holds the start marker, goes back to
    // the primary attack.
    bool wasEmpty = state->item == nullptr;
    state->item = nullptr;
    state->isDisabled = false;
    // Bare hands count as a weapon with a null item. The slot then shows attack icons and the
    // action can be cycled, so code on the weapon path has to allow for a missing item.
    state->isWeapon = true;
    if (!wasEmpty) {
        state->action = INTERFACE_ITEM_ACTION_PRIMARY;
    }
    state->itemFid = -1;
    // The left hand gives punches and the right hand kicks. The modes are asked for on each
    // update, even if the hand was empty before, so a change in the available attack shows up
    // without any change of item.
    if (hand == HAND_LEFT) {
        state->primaryHitMode = unarmedGetPunchHitMode(false);
        state->secondaryHitMode = unarmedGetPunchHitMode(true);
    } else {
        state->primaryHitMode = unarmedGetKickHitMode(false);
        state->secondaryHitMode = unarmedGetKickHitMode(true);
    }
}

// Reads both hands of the player, then redraws the slot or plays the swap, which redraws it on the
// way. The actions apply to hands whose item has changed, and -1 asks for the default. Returns -1
// when there is no bar.
int interfaceUpdateItems(bool animate, int leftAction, int rightAction)
{
    gInterfaceSeamCounts.itemUpdates++;
    if (!interfaceBarExists()) {
        return -1;
    }
    // Has to be read before both hands are updated, as it is what tells a changed active item from
    // an unchanged one. After a reset it is the start marker, so the first update counts as a
    // change.
    Object *oldActiveItem = gInterfaceItemStates[gInterfaceCurrentHand].item;
    interfaceUpdateHand(HAND_LEFT, critterGetItem1(gDude), leftAction);
    interfaceUpdateHand(HAND_RIGHT, critterGetItem2(gDude), rightAction);

    Object *newActiveItem = gInterfaceItemStates[gInterfaceCurrentHand].item;
    if (animate && !isoIsDisabled() && oldActiveItem != newActiveItem) {
        // Bits 12 to 15 of the figure's id hold the weapon code it is drawn with: 0x3005 masked
        // gives 0x3000, shifted 3. The old weapon has to be read from the figure because the hand
        // state already describes the new one.
        interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(
            (gDude->fid & 0xF000) >> 12, interfaceWeaponCode(newActiveItem));
    } else {
        interfaceBarRefreshMainAction();
    }
    return 0;
}

// One picture of the slot, lent by the art cache for the time of a refresh.
struct InterfaceSlotPicture {
    unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    CacheEntry *handle = nullptr;

    // A picture that cannot be loaded has no data and a size of 0 by 0, so callers may centre or
    // align it without a check; the copy then finds nothing to draw.
    explicit InterfaceSlotPicture(int fid)
    {
        data = artLockFrameDataReturningSize(fid, &handle, &width, &height);
        if (data == nullptr) {
            width = 0;
            height = 0;
        }
    }

    ~InterfaceSlotPicture()
    {
        // Decided by the handle and not by the data, so a cache entry is given back even if it
        // came without pixels.
        if (handle != nullptr) {
            artUnlock(handle);
        }
    }

    // A copy would share the handle, and both destructors would unlock the same entry.
    InterfaceSlotPicture(const InterfaceSlotPicture &) = delete;
    InterfaceSlotPicture &operator=(const InterfaceSlotPicture &) = delete;
};

// Copies a source area onto an image of the slot, clipped to it; light 0x10000 copies as is.
static void interfaceSlotBlit(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int light)
{
    // A negative x skips source columns: with x at -3 the source moves on by 3, the width shrinks
    // by 3 and drawing starts at column 0.
    if (x < 0) {
        src -= x;
        width += x;
        x = 0;
    }
    // The same for rows, where each skipped row is worth a whole source pitch.
    if (y < 0) {
        src -= y * srcPitch;
        height += y;
        y = 0;
    }
    width = std::min(width, INTERFACE_ITEM_BUTTON_WIDTH - x);
    height = std::min(height, INTERFACE_ITEM_BUTTON_HEIGHT - y);
    // Reached after clipping, so it also catches a picture that lies wholly outside the image,
    // where width or height has become zero or negative.
    if (src == nullptr || width <= 0 || height <= 0) {
        return;
    }
    if (light >= 0x10000) {
        blitBufferToBufferTrans(src, width, height, srcPitch,
            dest + y * INTERFACE_ITEM_BUTTON_WIDTH + x, INTERFACE_ITEM_BUTTON_WIDTH);
    } else {
        _dark_trans_buf_to_buf(
            src, width, height, srcPitch, dest, x, y, INTERFACE_ITEM_BUTTON_WIDTH, light);
    }
}

// On the normal image at (x, y); darkened one pixel right and two higher on the pressed one,
// where a copy that would start above row 0 starts there and loses its last two rows.
static void interfaceSlotDraw(
    const unsigned char *src, int width, int height, int srcPitch, int x, int y, int pressedLight)
{
    interfaceSlotBlit(src, width, height, srcPitch, _itemButtonUp, x, y, 0x10000);
    // The shift makes the content seem to sink with the button. A picture 40 rows high at y 7
    // lands on row 5 in full; at y 1 it lands on row 0 with 38 rows.
    int pressedY = y - 2;
    int pressedHeight = height;
    if (pressedY < 0) {
        pressedY = 0;
        pressedHeight -= 2;
    }
    interfaceSlotBlit(
        src, width, pressedHeight, srcPitch, _itemButtonDown, x + 1, pressedY, pressedLight);
}

static void interfaceSlotBackground(int normalArt, int pressedArt)
{
    // Both images are refilled together, each with its own art. Everything else in the slot is
    // drawn on top, so this has to come first in a refresh.
    for (auto [art, image] :
        { std::pair { normalArt, _itemButtonUp }, std::pair { pressedArt, _itemButtonDown } }) {
        // Clears what the last refresh left. Art that is missing or smaller than the slot would
        // otherwise let old icons show through.
        memset(image, 0, kItemButtonSize);
        InterfaceSlotPicture picture(interfaceArtFid(art));
        int width = std::min(picture.width, INTERFACE_ITEM_BUTTON_WIDTH);
        int height = std::min(picture.height, INTERFACE_ITEM_BUTTON_HEIGHT);
        if (picture.data != nullptr) {
            for (int row = 0; row < height; row++) {
                memcpy(image + row * INTERFACE_ITEM_BUTTON_WIDTH,
                    picture.data + row * picture.width, width);
            }
        }
    }
}

static void interfaceSetItemButtonEnabled(bool enabled)
{
    // Remembered even when no button exists, so that the slot's state can be asked for without a
    // window.
    gInterfaceItemButtonEnabled = enabled;
    int button = gInterfaceButtons[INTERFACE_BUTTON_ITEM];
    if (button != -1) {
        if (enabled) {
            buttonEnable(button);
        } else {
            buttonDisable(button);
        }
    }
}

// The attack icon for the animation of a hit mode; -1 for none.
static int interfaceAttackIcon(int hitMode)
{
    // Icons for the unarmed attacks, indexed from the first mode of each run. Hit mode 10 is a
    // punch with index 2 and gets icon 428; hit mode 16 is a kick with index 2 and gets 429. Other
    // modes with these animations get 42 or 41.
    static constexpr int kPunchIcons[6] = { 432, 425, 428, 421, 423, 424 };
    static constexpr int kKickIcons[6] = { 430, 431, 429, 426, 427, 422 };
    switch (critterGetAnimationForHitMode(gDude, hitMode)) {
        case INTERFACE_ANIM_PUNCH:
            return hitMode >= 8 && hitMode <= 13 ? kPunchIcons[hitMode - 8] : 42;
        case INTERFACE_ANIM_KICK:
            return hitMode >= 14 && hitMode <= 19 ? kKickIcons[hitMode - 14] : 41;
        case INTERFACE_ANIM_THROW:
            return 117;
        case INTERFACE_ANIM_THRUST:
            return 45;
        case INTERFACE_ANIM_SWING:
            return 44;
        case INTERFACE_ANIM_FIRE_SINGLE:
            return 43;
        case INTERFACE_ANIM_FIRE_BURST:
        case INTERFACE_ANIM_FIRE_CONTINUOUS:
            return 40;
        default:
            return -1;
    }
}

// The action's picture and cost; false when the slot shows the disabled look.
static bool interfaceSlotActionLook(
    const InterfaceItemState &state, int *iconPtr, int *costPtr, bool *aimedPtr)
{
    *aimedPtr = false;
    // Anything but a weapon has a single look, chosen by what can be done with it. Using it on
    // something else is tested before plain use, in the same order as in _intface_use_item, so the
    // icon matches what a click does.
    if (!state.isWeapon) {
        Object *item = interfaceStateItem(state);
        if (item == nullptr) {
            return false;
        }
        if (_proto_action_can_use_on(item->pid)) {
            *iconPtr = INTERFACE_ART_USE_ON;
        } else if (_obj_action_can_use(item)) {
            *iconPtr = INTERFACE_ART_USE;
        } else {
            // Held, but of no use by itself: the slot takes the disabled background, on which the
            // item's picture is still drawn.
            return false;
        }
        *costPtr = itemGetActionPointCost(gDude, state.primaryHitMode, false);
        return true;
    }
    switch (state.action) {
        case INTERFACE_ITEM_ACTION_RELOAD:
            *costPtr = itemGetActionPointCost(gDude,
                gInterfaceCurrentHand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_RELOAD
                                                   : HIT_MODE_RIGHT_WEAPON_RELOAD,
                false);
            *iconPtr = INTERFACE_ART_RELOAD;
            return true;
        case INTERFACE_ITEM_ACTION_PRIMARY:
        case INTERFACE_ITEM_ACTION_PRIMARY_AIMING:
        case INTERFACE_ITEM_ACTION_SECONDARY:
        case INTERFACE_ITEM_ACTION_SECONDARY_AIMING: {
            // Relies on the primary actions being numbered below the secondary ones in the enum,
            // as does the stepping in interfaceCycleItemAction.
            bool primary = state.action <= INTERFACE_ITEM_ACTION_PRIMARY_AIMING;
            int hitMode = primary ? state.primaryHitMode : state.secondaryHitMode;
            // The state holds no attack of this kind, so there is neither a cost nor an icon to
            // show.
            if (hitMode == -1) {
                return false;
            }
            *aimedPtr = state.action == INTERFACE_ITEM_ACTION_PRIMARY_AIMING
                || state.action == INTERFACE_ITEM_ACTION_SECONDARY_AIMING;
            *costPtr = weaponGetActionPointCost(gDude, hitMode, *aimedPtr);
            *iconPtr = interfaceAttackIcon(hitMode);
            // The icon may still be -1 when the animation has none. The slot then has its normal
            // background and its cost, but no attack icon.
            return true;
        }
        default:
            return false;
    }
}

// Composes both images of the item button from the current hand's state, layer by layer:
// background, action icon, aim mark, cost, and the item itself on top. Then it redraws the gauge
// and refreshes the slot on screen. It does not read the player's hands, so after a change of
// items interfaceUpdateItems has to run first.
int interfaceBarRefreshMainAction()
{
    if (!interfaceBarExists()) {
        return 0;
    }
    // Enabled while the slot is composed; the last step sets the final state from the disabled
    // flag. While the bar is being built the function leaves before that step, and the button
    // stays enabled.
    interfaceSetItemButtonEnabled(true);
    const InterfaceItemState &state = gInterfaceItemStates[gInterfaceCurrentHand];

    int icon = -1;
    int cost = -1;
    bool aimed = false;
    if (state.isDisabled || !interfaceSlotActionLook(state, &icon, &cost, &aimed)) {
        // Both images get the disabled art, so the background looks the same whether the button is
        // pressed or not.
        interfaceSlotBackground(INTERFACE_ART_SLOT_DISABLED, INTERFACE_ART_SLOT_DISABLED);
    } else {
        interfaceSlotBackground(INTERFACE_ART_SLOT_NORMAL, INTERFACE_ART_SLOT_PRESSED);
        if (icon != -1) {
            InterfaceSlotPicture picture(interfaceArtFid(icon));
            // Right-aligned on column 181: an icon 60 wide starts at column 121. The aim mark
            // shares this edge but hangs from row 60 upwards, so a mark 12 high starts at row 48.
            interfaceSlotDraw(picture.data, picture.width, picture.height, picture.width,
                181 - picture.width, 7, INTERFACE_PRESSED_ICON_LIGHT);
        }
        if (aimed) {
            InterfaceSlotPicture picture(interfaceArtFid(INTERFACE_ART_AIM));
            interfaceSlotDraw(picture.data, picture.width, picture.height, picture.width,
                181 - picture.width, 60 - picture.height, INTERFACE_PRESSED_ICON_LIGHT);
        }
        // Two digits do not fit beside the label.
        if (cost >= 0 && cost <= 9) {
            InterfaceSlotPicture label(interfaceArtFid(INTERFACE_ART_COST_LABEL));
            interfaceSlotDraw(label.data, label.width, label.height, label.width, 7,
                60 - label.height, INTERFACE_PRESSED_ICON_LIGHT);
            InterfaceSlotPicture digits(interfaceArtFid(INTERFACE_ART_DIGITS));
            // The strip holds one digit per ten columns. A cost of 4 reads columns 40 to 49 and so
            // needs a strip at least 50 wide; a narrower one is skipped, as the read would pass
            // its right edge.
            if (digits.width >= 10 * (cost + 1)) {
                // Here the strip's whole width is the pitch, while only ten columns of it are
                // copied. The label's width places the digit, 7 pixels past the label's right end.
                interfaceSlotDraw(digits.data + 10 * cost, 10, digits.height, digits.width,
                    label.width + 14, 60 - digits.height, INTERFACE_PRESSED_ICON_LIGHT);
            }
        }
    }

    // Drawn last and centred, so the item lies over the icon and the cost. The disabled look shows
    // it too.
    if (state.itemFid != -1) {
        InterfaceSlotPicture picture(state.itemFid);
        interfaceSlotDraw(picture.data, picture.width, picture.height, picture.width,
            (INTERFACE_ITEM_BUTTON_WIDTH - picture.width) / 2,
            (INTERFACE_ITEM_BUTTON_HEIGHT - picture.height) / 2, INTERFACE_PRESSED_ITEM_LIGHT);
    }

    // During the build the images are all that is needed: the window is still hidden and
    // interfaceInit has not finished with it.
    if (gInterfaceBarInitialized) {
        return 0;
    }
    _intface_update_ammo_lights();
    if (gInterfaceBarWindow != -1) {
        windowRefreshRect(gInterfaceBarWindow, &gInterfaceBarMainActionRect);
    }
    interfaceSetItemButtonEnabled(!state.isDisabled);
    return 0;
}

// Whether the cycle may stop at the action for the active weapon.
static bool interfaceActionAvailable(const InterfaceItemState &state, int action)
{
    Object *item = interfaceStateItem(state);
    // A plain punch or kick as secondary mode means that the weapon has no second attack of its
    // own, and such a mode would otherwise be offered in the cycle.
    bool realSecondary = state.secondaryHitMode != HIT_MODE_PUNCH
        && state.secondaryHitMode != HIT_MODE_KICK
        && weaponGetAttackTypeForHitMode(item, state.secondaryHitMode) != ATTACK_TYPE_NONE;
    switch (action) {
        case INTERFACE_ITEM_ACTION_PRIMARY_AIMING:
            return critterCanAim(gDude, state.primaryHitMode);
        case INTERFACE_ITEM_ACTION_SECONDARY:
            return realSecondary;
        case INTERFACE_ITEM_ACTION_SECONDARY_AIMING:
            return realSecondary && critterCanAim(gDude, state.secondaryHitMode);
        case INTERFACE_ITEM_ACTION_RELOAD:
            // A weapon without a magazine reads as a full one.
            return item != nullptr && ammoGetCapacity(item) != ammoGetQuantity(item);
        // The primary attack falls in here and is accepted without a test. The cycle depends on
        // this, since it gives the search a place to stop.
        default:
            return true;
    }
}

// Steps the active weapon to its next usable action and repaints if that changed anything. Items
// that are not weapons are left alone with result 0; bare hands take part, as they count as a
// weapon.
int interfaceCycleItemAction()
{
    if (!interfaceBarExists()) {
        return -1;
    }
    InterfaceItemState *state = &(gInterfaceItemStates[gInterfaceCurrentHand]);
    if (!state->isWeapon) {
        return 0;
    }
    int previous = state->action;
    int action = previous;
    // The step comes before the test, so the current action is left even if it is still available.
    // A weapon that can neither aim, attack in a second way nor reload walks once round, comes
    // back to primary and causes no repaint.
    do {
        action = action >= INTERFACE_ITEM_ACTION_RELOAD || action < INTERFACE_ITEM_ACTION_USE
            ? INTERFACE_ITEM_ACTION_PRIMARY
            : action + 1;
    } while (!interfaceActionAvailable(*state, action));
    state->action = action;
    if (action != previous) {
        interfaceBarRefreshMainAction();
    }
    return 0;
}

// Makes the other hand current without reading the items again; the states kept for both hands are
// taken as up to date. Returns -1 when there is no bar.
int interfaceBarSwapHands(bool animate)
{
    if (!interfaceBarExists()) {
        return -1;
    }
    gInterfaceCurrentHand = 1 - gInterfaceCurrentHand;
    if (animate) {
        // The state belongs to the new hand by now, so it gives the weapon to take out. The one to
        // put away is read from the figure, as in interfaceUpdateItems.
        Object *item = interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]);
        interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(
            (gDude->fid & 0xF000) >> 12, interfaceWeaponCode(item));
    } else {
        interfaceBarRefreshMainAction();
    }
    // A crosshair was raised for the item of the hand just left, so it is dropped and the mouse
    // goes back to moving.
    int mode = gameMouseGetMode();
    if (mode == GAME_MOUSE_MODE_CROSSHAIR || mode == GAME_MOUSE_MODE_USE_CROSSHAIR) {
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    }
    return 0;
}

// Registered between putting away and taking out, so the slot changes to the new item while the
// figure's hands are empty.
int _intface_redraw_items_callback(void *, void *)
{
    interfaceBarRefreshMainAction();
    return 0;
}

// The last step of the sequence. Clearing the flag ends the wait loop that started the animation.
int _intface_change_fid_callback(void *, void *)
{
    gInterfaceBarSwapHandsInProgress = false;
    return 0;
}

// Plays the change of weapon and does not return until it is over. A code of 0 for the previous
// weapon skips the putting away, and 0 for the new one sets the figure with empty hands. The slot
// is repainted on each way through, by the callback or directly when the sequence cannot be
// started.
void interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(int previousWeaponCode, int newWeaponCode)
{
    gInterfaceBarSwapHandsInProgress = true;
    // Whatever the player's figure was doing is cancelled first, so that the reserved sequence
    // starts from a clear state.
    reg_anim_clear(gDude);
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    // The light drops to the base distance of 4 for the time when nothing is held. It is raised
    // again below only for an item that shines farther than that.
    animationRegisterSetLightDistance(gDude, INTERFACE_SWAP_LIGHT_DISTANCE, 0);
    if (previousWeaponCode != 0) {
        animationRegisterPlaySoundEffect(
            gDude, sfxBuildCharName(gDude, INTERFACE_ANIM_PUT_AWAY, 0), 0);
        animationRegisterAnimate(gDude, INTERFACE_ANIM_PUT_AWAY, 0);
    }
    animationRegisterCallbackForced(nullptr, nullptr, _intface_redraw_items_callback, -1);
    Object *item = interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]);
    if (item != nullptr && item->lightDistance > INTERFACE_SWAP_LIGHT_DISTANCE) {
        animationRegisterSetLightDistance(gDude, item->lightDistance, 0);
    }
    if (newWeaponCode != 0) {
        animationRegisterTakeOutWeapon(gDude, newWeaponCode, -1);
    } else {
        // The low twelve bits keep the art index of the figure, and the id is rebuilt without a
        // weapon code, so the figure stands with empty hands in its present direction.
        int fid = buildFid(OBJ_TYPE_CRITTER, gDude->fid & 0xFFF, 0, 0, gDude->rotation + 1);
        animationRegisterSetFid(gDude, fid, -1);
    }
    animationRegisterCallbackForced(nullptr, nullptr, _intface_change_fid_callback, -1);
    if (reg_anim_end() == -1) {
        // Nothing will call back: show the new hand at once.
        gInterfaceBarSwapHandsInProgress = false;
        interfaceBarRefreshMainAction();
        return;
    }

    // Remembers whether the bar was enabled, not disabled, at the start. A bar that was already
    // off when the swap began stays off at the end.
    bool disabledBar = interfaceBarEnabled();
    if (disabledBar) {
        interfaceBarDisable();
    }
    // The loop below goes on polling input, so bar and mouse are switched off first; a click could
    // otherwise begin another action, or another swap, inside this one.
    _gmouse_disable(0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);

    // A sequence cleared before its last step never calls back: the player standing idle ends
    // the wait as well.
    while (gInterfaceBarSwapHandsInProgress) {
        sharedFpsLimiter.mark();
        if (_game_user_wants_to_quit != 0 || animationIsBusy(gDude) == 0) {
            break;
        }
        // Each poll runs the tickers, without which the wait would stand still. The code it
        // returns is dropped, so keys pressed during a swap are lost.
        inputGetInput();
        renderPresent();
        sharedFpsLimiter.throttle();
    }
    // The loop can also be left by its break with the flag still set, and a later swap must not
    // find it so.
    gInterfaceBarSwapHandsInProgress = false;

    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    _gmouse_enable();
    // Something may have enabled the bar during the wait, so its state is asked again and not
    // assumed.
    if (disabledBar && !interfaceBarEnabled()) {
        interfaceBarEnable();
    }
}

// The player's action points less a cost, never below 0, shown on the bar.
static void interfaceTakeActionPoints(int cost)
{
    gDude->data.critter.ap = std::max(gDude->data.critter.ap - cost, 0);
    interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
}

// Reloads as far as the weapon accepts ammunition and charges the cost once, however many steps
// that took. In combat nothing happens when the points do not cover the cost; outside combat the
// points play no part.
static void interfaceReloadActiveWeapon(Object *item)
{
    bool inCombat = (gCombatState & INTERFACE_COMBAT_RUNNING) != 0;
    int cost = itemGetActionPointCost(gDude,
        gInterfaceCurrentHand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_RELOAD
                                           : HIT_MODE_RIGHT_WEAPON_RELOAD,
        false);
    if (inCombat && gDude->data.critter.ap < cost) {
        return;
    }
    bool reloaded = false;
    // Each successful call may load only part of the magazine, so it is repeated until it reports
    // -1. The flag records whether at least one call succeeded, as sound and cost depend on it.
    while (weaponAttemptReload(gDude, item) != -1) {
        reloaded = true;
    }
    // Moves the slot off the reload action, since the cycle takes at least one step. The update
    // after it reads the hands again.
    interfaceCycleItemAction();
    interfaceUpdateItems(false, -1, -1);
    if (reloaded) {
        soundPlayFile(sfxBuildWeaponName(0, item, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr));
        if (inCombat) {
            interfaceTakeActionPoints(cost);
        }
    }
}

// Carries out what the slot shows: reload, raise a crosshair, or use the item. For an attack it
// only prepares the targeting and starts a fight if none is running; the attack itself is made
// elsewhere. In combat a reload or a direct use needs enough action points and is charged after it
// has succeeded or been made.
void _intface_use_item()
{
    if (!interfaceBarExists()) {
        return;
    }
    const InterfaceItemState &state = gInterfaceItemStates[gInterfaceCurrentHand];
    Object *item = interfaceStateItem(state);
    if (state.isWeapon) {
        if (state.action == INTERFACE_ITEM_ACTION_RELOAD) {
            if (item != nullptr) {
                interfaceReloadActiveWeapon(item);
            }
            return;
        }
        // The targeting mode is set before the fight begins, so it is already in place when
        // _combat takes over.
        gameMouseSetCursor(GAME_MOUSE_CURSOR_CROSSHAIR);
        gameMouseSetMode(GAME_MOUSE_MODE_CROSSHAIR);
        if ((gCombatState & INTERFACE_COMBAT_RUNNING) == 0) {
            _combat(nullptr);
        }
        return;
    }
    if (item == nullptr) {
        return;
    }
    // The item needs a target, so only the crosshair is raised here and no points are taken.
    if (_proto_action_can_use_on(item->pid)) {
        gameMouseSetCursor(GAME_MOUSE_CURSOR_USE_CROSSHAIR);
        gameMouseSetMode(GAME_MOUSE_MODE_USE_CROSSHAIR);
        return;
    }
    if (!_obj_action_can_use(item)) {
        return;
    }
    bool inCombat = (gCombatState & INTERFACE_COMBAT_RUNNING) != 0;
    // Taken before the item is used. The state is a reference into the hand array, and the update
    // after the use may have rewritten it for another item or an empty hand.
    int cost = itemGetActionPointCost(gDude, state.secondaryHitMode, false);
    if (inCombat && gDude->data.critter.ap < cost) {
        return;
    }
    // The use may consume the item: it is not touched afterwards.
    _obj_use_item(gDude, item);
    // Reads the hands afresh, which also drops the remembered pointer if the item has been used
    // up.
    interfaceUpdateItems(false, -1, -1);
    if (inCombat) {
        interfaceTakeActionPoints(cost);
    }
}

// Rows of the gauge lit for the active item, even and at most the gauge's height.
static int interfaceAmmoGaugeRows(Object *item)
{
    if (item == nullptr) {
        return 0;
    }
    // Wide integers keep the product of amount and gauge height from overflowing before the
    // division.
    long long amount = 0;
    long long maximum = 0;
    int type = itemGetType(item);
    if (type == ITEM_TYPE_WEAPON) {
        amount = ammoGetQuantity(item);
        maximum = ammoGetCapacity(item);
    } else if (type == ITEM_TYPE_MISC) {
        amount = miscItemGetCharges(item);
        maximum = miscItemGetMaxCharges(item);
    }
    // Covers items that are neither weapons nor of the misc type, weapons without a magazine, and
    // empty ones. It also keeps the division below from dividing by zero.
    if (maximum <= 0 || amount <= 0) {
        return 0;
    }
    long long rows = std::min<long long>(
        amount * INTERFACE_AMMO_GAUGE_HEIGHT / maximum, INTERFACE_AMMO_GAUGE_HEIGHT);
    // Clears the lowest bit, so 35 rows become 34. The lit part thus consists of whole pairs of
    // one green and one black row; a nearly empty weapon whose share comes to a single row shows
    // none.
    return (int)(rows & ~1LL);
}

// Works out the colours of all the gauge's rows first and copies them to the window afterwards, so
// interfaceGetAmmoGauge has a result even when no window exists.
int _intface_update_ammo_lights()
{
    if (!interfaceBarExists()) {
        return -1;
    }
    int rows =
        interfaceAmmoGaugeRows(interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]));
    int top = INTERFACE_AMMO_GAUGE_HEIGHT - rows;
    for (int row = 0; row < INTERFACE_AMMO_GAUGE_HEIGHT; row++) {
        // The lit part grows from the bottom and has gaps: with 4 rows the first and third of the
        // bottom four are green and the others black.
        bool lit = row >= top && (row - top) % 2 == 0;
        gInterfaceAmmoGauge[row] =
            _colorTable[lit ? INTERFACE_GAUGE_FULL_RGB : INTERFACE_GAUGE_EMPTY_RGB];
    }

    unsigned char *buffer =
        gInterfaceBarWindow != -1 ? windowGetBuffer(gInterfaceBarWindow) : nullptr;
    Rect bounds;
    if (buffer != nullptr && windowGetRect(gInterfaceBarWindow, &bounds) == 0) {
        // The window's rectangle includes its right and bottom edges, hence the added one.
        int pitch = bounds.right - bounds.left + 1;
        int x = gInterfaceBarContentOffset + INTERFACE_GAUGE_X;
        // The gauge is left out as a whole if it would pass the right or bottom edge of the
        // window, as memset would then write outside the buffer.
        if (x + INTERFACE_GAUGE_WIDTH <= pitch
            && INTERFACE_GAUGE_Y + INTERFACE_AMMO_GAUGE_HEIGHT <= bounds.bottom - bounds.top + 1) {
            for (int row = 0; row < INTERFACE_AMMO_GAUGE_HEIGHT; row++) {
                memset(buffer + (INTERFACE_GAUGE_Y + row) * pitch + x, gInterfaceAmmoGauge[row],
                    INTERFACE_GAUGE_WIDTH);
            }
            Rect rect = { x, INTERFACE_GAUGE_Y, x + INTERFACE_GAUGE_WIDTH,
                INTERFACE_GAUGE_Y + INTERFACE_AMMO_GAUGE_HEIGHT };
            if (!gInterfaceBarInitialized) {
                windowRefreshRect(gInterfaceBarWindow, &rect);
            }
        }
    }
    return 0;
}

int interfaceGetCurrentHand()
{
    return gInterfaceCurrentHand;
}

// An empty hand is a success with a null item. With no bar the result is -1 and the pointer is
// left unwritten, so callers have to check it before reading the item.
int interfaceGetActiveItem(Object **itemPtr)
{
    if (!interfaceBarExists()) {
        return -1;
    }
    *itemPtr = interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]);
    return 0;
}

int interfaceGetItemActions(int *leftActionPtr, int *rightActionPtr)
{
    if (leftActionPtr != nullptr) {
        *leftActionPtr = gInterfaceItemStates[HAND_LEFT].action;
    }
    if (rightActionPtr != nullptr) {
        *rightActionPtr = gInterfaceItemStates[HAND_RIGHT].action;
    }
    return 0;
}

// Splits the current action into a hit mode and whether it is aimed. Use and reload are not
// attacks and return -1, as does a missing bar; in these cases neither pointer is written. Either
// pointer may be null.
int interfaceGetCurrentHitMode(int *hitModePtr, bool *aimingPtr)
{
    if (!interfaceBarExists()) {
        return -1;
    }
    const InterfaceItemState &state = gInterfaceItemStates[gInterfaceCurrentHand];
    int hitMode;
    bool aiming = false;
    switch (state.action) {
        case INTERFACE_ITEM_ACTION_PRIMARY_AIMING:
            aiming = true;
            [[fallthrough]];
        case INTERFACE_ITEM_ACTION_PRIMARY:
            hitMode = state.primaryHitMode;
            break;
        case INTERFACE_ITEM_ACTION_SECONDARY_AIMING:
            aiming = true;
            [[fallthrough]];
        case INTERFACE_ITEM_ACTION_SECONDARY:
            hitMode = state.secondaryHitMode;
            break;
        default:
            return -1;
    }
    if (hitModePtr != nullptr) {
        *hitModePtr = hitMode;
    }
    if (aimingPtr != nullptr) {
        *aimingPtr = aiming;
    }
    return 0;
}

// Differs from interfaceGetCurrentHitMode in its result, 1 for success and 0 for no bar, and in
// having an answer for each action: reload gives the reload mode of the current hand, and anything
// that is not an attack gives a punch.
int interface_get_current_attack_mode(int *modePtr)
{
    if (!interfaceBarExists()) {
        return 0;
    }
    const InterfaceItemState &state = gInterfaceItemStates[gInterfaceCurrentHand];
    switch (state.action) {
        case INTERFACE_ITEM_ACTION_PRIMARY:
        case INTERFACE_ITEM_ACTION_PRIMARY_AIMING:
            *modePtr = state.primaryHitMode;
            break;
        case INTERFACE_ITEM_ACTION_SECONDARY:
        case INTERFACE_ITEM_ACTION_SECONDARY_AIMING:
            *modePtr = state.secondaryHitMode;
            break;
        case INTERFACE_ITEM_ACTION_RELOAD:
            *modePtr = gInterfaceCurrentHand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_RELOAD
                                                          : HIT_MODE_RIGHT_WEAPON_RELOAD;
            break;
        default:
            *modePtr = HIT_MODE_PUNCH;
            break;
    }
    return 1;
}

// To be called when an object goes away. Putting the marker in its place makes the next update
// take the full path, even if a new object turns up at the same address and would otherwise pass
// for the old one.
void interfaceForgetItem(Object *item)
{
    for (InterfaceItemState &state : gInterfaceItemStates) {
        if (item != nullptr && state.item == item) {
            state.item = kInterfaceNoItemYet;
            state.itemFid = -1;
        }
    }
}

const InterfaceItemState *interfaceGetItemState(int hand)
{
    return &(gInterfaceItemStates[hand == HAND_LEFT ? HAND_LEFT : HAND_RIGHT]);
}

// Points into the slot's own buffers, whose content changes with the next refresh.
const unsigned char *interfaceGetItemButtonImage(bool pressed)
{
    return pressed ? _itemButtonDown : _itemButtonUp;
}

bool interfaceItemButtonEnabled()
{
    return gInterfaceItemButtonEnabled;
}

const unsigned char *interfaceGetAmmoGauge()
{
    return gInterfaceAmmoGauge;
}

// Sets the hand alone: nothing is repainted and no item is read.
void interfaceSetSeamCurrentHand(int hand)
{
    gInterfaceCurrentHand = hand == HAND_LEFT ? HAND_LEFT : HAND_RIGHT;
}

// Test hook that forces the slot into a given attack, without a window if need be. A mode that
// belongs to a hand's weapon also selects that hand. The update has to run before the forced mode
// is stored, because taking in a new item would overwrite it.
void interfaceSetSeamCurrentHitMode(int hitMode, bool aiming)
{
    gInterfaceSeamBar = true;
    if (hitMode == HIT_MODE_LEFT_WEAPON_PRIMARY || hitMode == HIT_MODE_LEFT_WEAPON_SECONDARY) {
        gInterfaceCurrentHand = HAND_LEFT;
    } else if (hitMode == HIT_MODE_RIGHT_WEAPON_PRIMARY
        || hitMode == HIT_MODE_RIGHT_WEAPON_SECONDARY) {
        gInterfaceCurrentHand = HAND_RIGHT;
    }
    // The present actions are passed back in, so a newly seen item takes over the action of its
    // hand and not the default one.
    int actions[2] = { -1, -1 };
    interfaceGetItemActions(&actions[HAND_LEFT], &actions[HAND_RIGHT]);
    interfaceUpdateItems(false, actions[HAND_LEFT], actions[HAND_RIGHT]);
    InterfaceItemState *state = &(gInterfaceItemStates[gInterfaceCurrentHand]);
    if (hitMode == -1) {
        state->action = INTERFACE_ITEM_ACTION_USE;
    } else if (hitMode == state->secondaryHitMode) {
        state->action =
            aiming ? INTERFACE_ITEM_ACTION_SECONDARY_AIMING : INTERFACE_ITEM_ACTION_SECONDARY;
    } else {
        // A mode that is not the secondary one is stored as primary, whatever the item really
        // offers. For a held item it lasts until the item changes; an empty hand gets its own
        // modes back on the next update.
        state->primaryHitMode = hitMode;
        state->action =
            aiming ? INTERFACE_ITEM_ACTION_PRIMARY_AIMING : INTERFACE_ITEM_ACTION_PRIMARY;
    }
    interfaceBarRefreshMainAction();
}

InterfaceSeamCounts interfaceGetSeamCounts()
{
    return gInterfaceSeamCounts;
}

// Returns the slot to its state at start, without the windowless bar and with both hands unread.
// The bar's window is not touched.
void interfaceResetSeam()
{
    gInterfaceSeamCounts = InterfaceSeamCounts();
    gInterfaceSeamBar = false;
    interfaceItemSlotInit();
}

// The bar's window and its fixed buttons.

enum {
    INTERFACE_ART_BAR = 16,
    INTERFACE_ART_NUMBERS = 82,
    INTERFACE_ART_GREEN_LIGHT = 83,
    INTERFACE_ART_YELLOW_LIGHT = 84,
    INTERFACE_ART_RED_LIGHT = 85,
    INTERFACE_ART_END_PANEL = 104,
    INTERFACE_ART_END_GREEN_LIGHTS = 109,
    INTERFACE_ART_END_RED_LIGHTS = 110,
    INTERFACE_ART_INDICATOR_BOX = 126,
};

// One fixed button of the bar. The code is sent when the button is released, and images and mask
// are read with the button's width as their pitch.
struct InterfaceButtonSpec {
    int x;  // from the content offset
    int y;
    int width;
    int height;
    int upCode;
    int normalArt;
    int pressedArt;
    int maskArt;  // -1: none
    int flags;
};

// By InterfaceBarButton. The item slot's images are composed by the slot; the end buttons
// come and go with combat.
static constexpr InterfaceButtonSpec kInterfaceButtonSpecs[INTERFACE_BUTTON_COUNT] = {
    { 211, 40, 32, 21, 'i', 47, 46, -1, 0 },
    { 210, 61, 34, 34, 'o', 18, 17, -1, 0 },
    { 523, 6, 22, 21, 's', 6, 7, 6, BUTTON_TRANSPARENT },
    { 526, 39, 41, 19, KEY_TAB, 13, 10, 13, BUTTON_TRANSPARENT },
    { 526, 77, 41, 19, 'p', 59, 58, 13, 0 },
    { 526, 58, 41, 19, 'c', 57, 56, 13, 0 },
    { INTERFACE_MAIN_ACTION_X, INTERFACE_MAIN_ACTION_Y, INTERFACE_ITEM_BUTTON_WIDTH,
        INTERFACE_ITEM_BUTTON_HEIGHT, -20, 32, 31, -1, BUTTON_TRANSPARENT },
    { 218, 6, 22, 21, 'b', 6, 7, 6, BUTTON_TRANSPARENT },
    { 590, 43, 38, 22, ' ', 105, 106, -1, 0 },
    { 590, 65, 38, 22, KEY_RETURN, 107, 108, -1, 0 },
};

// Locked while the button exists: normal, pressed, and the item slot's disabled background.
static FrmImage gInterfaceButtonImages[INTERFACE_BUTTON_COUNT][3];
// Two buttons borrow the map button's mask, so not each entry for a button with a mask is filled.
static FrmImage gInterfaceButtonMasks[INTERFACE_BUTTON_COUNT];

static FrmImage gInterfaceNumbersImage;
static FrmImage gInterfaceLightImages[3];  // green, yellow, red
static constexpr int INTERFACE_LIGHT_SIZE = 5;
static constexpr int INTERFACE_LIGHT_COUNT = 10;
// Ten lights of 5 pixels at a distance of 9 fill the 90 columns kept for them: the last starts at
// column 81 and ends at 85.
static constexpr int INTERFACE_LIGHT_STEP = 9;
static constexpr int INTERFACE_LIGHTS_X = 316;
static constexpr int INTERFACE_LIGHTS_Y = 14;
static constexpr int INTERFACE_LIGHTS_WIDTH = 90;
// The strip as it looks without lights, copied from the freshly drawn bar. Putting it back is how
// lights are switched off.
static unsigned char
    gInterfaceActionPointsBarBackground[INTERFACE_LIGHTS_WIDTH * INTERFACE_LIGHT_SIZE];

// An image that holds at least the pixels a width x height area reads from it.
static bool interfaceLockImage(FrmImage *image, int art, int width, int height)
{
    if (!image->lock(interfaceArtFid(art))) {
        image->unlock();
        return false;
    }
    // Later copies read a fixed area without checking, so art that is too small is refused here
    // once. A wanted size of 1 by 1 only demands that the image is not empty.
    if (image->getWidth() < width || image->getHeight() < height) {
        debugPrint("\nintface_init: interface art %d is smaller than %d x %d", art, width, height);
        image->unlock();
        return false;
    }
    return true;
}

// A button's images are read with the button's width as their pitch.
static bool interfaceLockButtonImage(FrmImage *image, int art, const InterfaceButtonSpec &spec)
{
    if (!interfaceLockImage(image, art, 1, 1)) {
        return false;
    }
    // The number of pixels counts and not the shape, because the button reads the image as one run
    // of bytes: a button of 41 by 19 needs 779 of them.
    if (image->getWidth() * image->getHeight() < spec.width * spec.height) {
        debugPrint("\nintface_init: interface art %d is smaller than its button", art);
        image->unlock();
        return false;
    }
    return true;
}

// The button goes before its images are unlocked, since it was given pointers into them. It may be
// called for a button that was never made or only half made.
static void interfaceReleaseButton(int which)
{
    if (gInterfaceButtons[which] != -1) {
        buttonDestroy(gInterfaceButtons[which]);
        gInterfaceButtons[which] = -1;
    }
    for (FrmImage &image : gInterfaceButtonImages[which]) {
        image.unlock();
    }
    gInterfaceButtonMasks[which].unlock();
}

// Locks the images, creates the button and sets its mask and sounds. If a step fails, everything
// taken for this button is released again, so it either exists completely or leaves nothing
// behind.
static bool interfaceCreateButton(int which)
{
    const InterfaceButtonSpec &spec = kInterfaceButtonSpecs[which];
    FrmImage *images = gInterfaceButtonImages[which];
    if (!interfaceLockButtonImage(&images[0], spec.normalArt, spec)
        || !interfaceLockButtonImage(&images[1], spec.pressedArt, spec)) {
        interfaceReleaseButton(which);
        return false;
    }
    unsigned char *mask = nullptr;
    // These two share the map button's mask, so that button has to be created earlier and released
    // later than they are.
    if (which == INTERFACE_BUTTON_CHARACTER || which == INTERFACE_BUTTON_TABRIX) {
        mask = gInterfaceButtonMasks[INTERFACE_BUTTON_MAP].getData();
    } else if (spec.maskArt != -1) {
        if (!interfaceLockButtonImage(&gInterfaceButtonMasks[which], spec.maskArt, spec)) {
            interfaceReleaseButton(which);
            return false;
        }
        mask = gInterfaceButtonMasks[which].getData();
    }

    unsigned char *normal = images[0].getData();
    unsigned char *pressed = images[1].getData();
    if (which == INTERFACE_BUTTON_ITEM) {
        if (!interfaceLockImage(&images[2], INTERFACE_ART_SLOT_DISABLED, 1, 1)) {
            interfaceReleaseButton(which);
            return false;
        }
        // Row by row, because the art may be wider than the slot and each has its own pitch.
        for (int row = 0; row < INTERFACE_ITEM_BUTTON_HEIGHT; row++) {
            memcpy(_itemButtonUp + row * INTERFACE_ITEM_BUTTON_WIDTH,
                normal + row * images[0].getWidth(), INTERFACE_ITEM_BUTTON_WIDTH);
            memcpy(_itemButtonDown + row * INTERFACE_ITEM_BUTTON_WIDTH,
                pressed + row * images[1].getWidth(), INTERFACE_ITEM_BUTTON_WIDTH);
        }
        // The button gets the slot's own buffers and not the art, as refreshes compose the icons
        // and the item into them.
        normal = _itemButtonUp;
        pressed = _itemButtonDown;
    }

    // Only the release code is used; the three codes before it are switched off with -1.
    int button = buttonCreate(gInterfaceBarWindow, gInterfaceBarContentOffset + spec.x, spec.y,
        spec.width, spec.height, -1, -1, -1, spec.upCode, normal, pressed, nullptr, spec.flags);
    if (button == -1) {
        interfaceReleaseButton(which);
        return false;
    }
    gInterfaceButtons[which] = button;
    if (mask != nullptr) {
        buttonSetMask(button, mask);
    }
    if (which == INTERFACE_BUTTON_ITEM) {
        // A right click on the item slot sends the letter n, while the left button sends the code
        // from the table.
        buttonSetRightMouseCallbacks(button, -1, 'n', nullptr, nullptr);
        buttonSetCallbacks(button, _gsound_lrg_butt_press, _gsound_lrg_butt_release);
    } else {
        buttonSetCallbacks(button, _gsound_med_butt_press, _gsound_med_butt_release);
    }
    if (which == INTERFACE_BUTTON_END_TURN || which == INTERFACE_BUTTON_END_COMBAT) {
        // Enabled and disabled, the end buttons look the same; the difference is shown by the
        // lights drawn over the panel.
        _win_register_button_disable(button, normal, normal, normal);
    }
    return true;
}

// Settles the bar's width and content offset, on which all later positions depend. A width of 800
// with matching art on a screen wider than 640 gives an offset of 160; a width that is too small,
// or art that cannot be loaded, gives the standard bar of 640 with offset 0.
void customInterfaceBarInit()
{
    gInterfaceBarContentOffset = gInterfaceBarWidth - INTERFACE_BAR_STANDARD_WIDTH;
    if (gInterfaceBarWidth > INTERFACE_BAR_STANDARD_WIDTH
        && screenGetWidth() > INTERFACE_BAR_STANDARD_WIDTH) {
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), "art\\intrface\\HR_IFACE_%d.FRM", gInterfaceBarWidth);
        // A background from an earlier call is released first, or it would be lost when the
        // pointer is overwritten.
        if (gCustomInterfaceBarBackground != nullptr) {
            internal_free(gCustomInterfaceBarBackground);
        }
        gCustomInterfaceBarBackground = artLoad(path);
    }
    if (gCustomInterfaceBarBackground != nullptr) {
        gInterfaceBarIsCustom = true;
    } else {
        gInterfaceBarContentOffset = 0;
        gInterfaceBarWidth = INTERFACE_BAR_STANDARD_WIDTH;
        gInterfaceBarIsCustom = false;
    }
}

// Null for the standard bar. Otherwise the pixels belong to the loaded art and go away with it in
// interfaceFree.
unsigned char *customInterfaceBarGetBackgroundImageData()
{
    if (!gInterfaceBarIsCustom) {
        return nullptr;
    }
    return artGetFrameData(gCustomInterfaceBarBackground, 0, 0);
}

// Over the top rows of the bar, clipped to what the art holds.
static bool interfaceDrawBackground()
{
    // Declared outside the branch so that the locked art lives until its pixels have been copied.
    FrmImage standard;
    const unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    if (gInterfaceBarIsCustom) {
        data = artGetFrameData(gCustomInterfaceBarBackground, 0, 0);
        width = artGetWidth(gCustomInterfaceBarBackground, 0, 0);
        height = artGetHeight(gCustomInterfaceBarBackground, 0, 0);
    } else if (interfaceLockImage(&standard, INTERFACE_ART_BAR, 1, 1)) {
        data = standard.getData();
        width = standard.getWidth();
        height = standard.getHeight();
    }
    if (data == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // A background narrower or lower than the bar leaves the rest of the window as it is, and a
    // larger one is cut. The art's own width stays the source pitch in both cases.
    blitBufferToBuffer(data, std::min(width, gInterfaceBarWidth),
        std::min(height, INTERFACE_BAR_BACKGROUND_ROWS), width, gInterfaceWindowBuffer,
        gInterfaceBarWidth);
    return true;
}

// Fills one side window with its art, stretched to the window's size. Missing art leaves the
// window as it was created.
void sidePanelsDraw(const char *path, int window, bool isLeading)
{
    Art *art = artLoad(path);
    if (art == nullptr) {
        return;
    }
    int width = artGetWidth(art, 0, 0);
    int height = artGetHeight(art, 0, 0);
    const unsigned char *data = artGetFrameData(art, 0, 0);
    int windowWidth = windowGetWidth(window);
    int windowHeight = windowGetHeight(window);
    unsigned char *buffer = windowGetBuffer(window);
    if (data != nullptr && buffer != nullptr && width > 0 && height > 0 && windowWidth > 0
        && windowHeight > 0) {
        // The end that touches the bar, unless the panels extend from the screen's edges.
        int copied = std::min(windowWidth, width);
        // Picks the end of wide art that is kept. With art 160 wide and a window of 100, the
        // leading panel shows columns 60 to 159 and the trailing one 0 to 99; extending from the
        // screen's edges swaps the two.
        bool rightEnd = isLeading != gInterfaceSidePanelsExtendFromScreenEdge;
        int column = rightEnd ? width - copied : 0;
        blitBufferToBufferStretch(
            data + column, copied, height, width, buffer, windowWidth, windowHeight, windowWidth);
    }
    internal_free(art);
}

// Fills the screen to the left and right of the bar, and does nothing when the bar already spans
// it. The panels start hidden and are shown together with the bar.
void sidePanelsInit()
{
    if (gInterfaceBarMode || gInterfaceSidePanelsImageId == 0
        || gInterfaceBarWidth >= screenGetWidth()) {
        return;
    }
    Rect bar;
    if (windowGetRect(gInterfaceBarWindow, &bar) != 0) {
        return;
    }
    int height = bar.bottom - bar.top + 1;
    int flags = WINDOW_HIDDEN | WINDOW_NO_RAISE;
    // The bar's edges are inclusive. On a screen of 800 with a bar of 640 it covers columns 80 to
    // 719, so the leading panel is 80 wide and the trailing one starts at 720 with 800 - 719 - 1 =
    // 80.
    gInterfaceSidePanelsLeadingWindow = windowCreate(0, bar.top, bar.left, height, 0, flags);
    gInterfaceSidePanelsTrailingWindow =
        windowCreate(bar.right + 1, bar.top, screenGetWidth() - bar.right - 1, height, 0, flags);

    char path[COMPAT_MAX_PATH];
    if (gInterfaceSidePanelsLeadingWindow != -1) {
        snprintf(
            path, sizeof(path), "art\\intrface\\HR_IFACELFT%d.frm", gInterfaceSidePanelsImageId);
        sidePanelsDraw(path, gInterfaceSidePanelsLeadingWindow, true);
    }
    if (gInterfaceSidePanelsTrailingWindow != -1) {
        snprintf(
            path, sizeof(path), "art\\intrface\\HR_IFACERHT%d.frm", gInterfaceSidePanelsImageId);
        sidePanelsDraw(path, gInterfaceSidePanelsTrailingWindow, false);
    }
}

static void sidePanelsShow(bool shown)
{
    for (int window : { gInterfaceSidePanelsLeadingWindow, gInterfaceSidePanelsTrailingWindow }) {
        if (window == -1) {
            continue;
        }
        if (shown) {
            windowShow(window);
        } else {
            windowHide(window);
        }
    }
}

// Takes down whatever the build had reached and leaves building mode. The result is passed
// straight on, so interfaceInit can leave with a single statement.
static int interfaceInitFailed()
{
    interfaceFree();
    gInterfaceBarInitialized = false;
    return -1;
}

// Builds the bar hidden and enabled, and shows nothing until interfaceBarShow. The order counts:
// width and offset first, then window, background, buttons and lights. A second call while the bar
// exists returns -1 and leaves it alone, and any failure frees what was built.
int interfaceInit()
{
    if (gInterfaceBarWindow != -1) {
        return -1;
    }
    customInterfaceBarInit();
    int offset = gInterfaceBarContentOffset;
    gInterfaceBarActionPointsBarRect = { offset + INTERFACE_LIGHTS_X, INTERFACE_LIGHTS_Y,
        offset + INTERFACE_LIGHTS_X + INTERFACE_LIGHTS_WIDTH,
        INTERFACE_LIGHTS_Y + INTERFACE_LIGHT_SIZE };
    gInterfaceBarMainActionRect = { offset + INTERFACE_MAIN_ACTION_X, INTERFACE_MAIN_ACTION_Y,
        offset + 455, 93 };
    gInterfaceBarEndButtonsRect = { offset + 580, 38, offset + 637, 96 };
    // From here on drawing goes into the buffers without refreshing the window; the flag is
    // cleared at the end or by interfaceInitFailed.
    gInterfaceBarInitialized = true;

    gInterfaceBarWindow = windowCreate((screenGetWidth() - gInterfaceBarWidth) / 2,
        screenGetHeight() - INTERFACE_BAR_HEIGHT, gInterfaceBarWidth, INTERFACE_BAR_HEIGHT,
        _colorTable[0], WINDOW_HIDDEN);
    if (gInterfaceBarWindow == -1) {
        debugPrint("\nintface_init: no window for the bar");
        return interfaceInitFailed();
    }
    gInterfaceWindowBuffer = windowGetBuffer(gInterfaceBarWindow);
    if (gInterfaceWindowBuffer == nullptr || !interfaceDrawBackground()) {
        return interfaceInitFailed();
    }

    // Stops before the two end buttons, which interfaceBarEndButtonsShow creates together with
    // their panel.
    for (int which = 0; which < INTERFACE_BUTTON_END_TURN; which++) {
        if (!interfaceCreateButton(which)) {
            return interfaceInitFailed();
        }
    }

    if (!interfaceLockImage(&gInterfaceNumbersImage, INTERFACE_ART_NUMBERS, INTERFACE_NUMBERS_WIDTH,
            INTERFACE_NUMBERS_HEIGHT)) {
        return interfaceInitFailed();
    }
    const int lights[3] = { INTERFACE_ART_GREEN_LIGHT, INTERFACE_ART_YELLOW_LIGHT,
        INTERFACE_ART_RED_LIGHT };
    for (int index = 0; index < 3; index++) {
        if (!interfaceLockImage(&gInterfaceLightImages[index], lights[index], INTERFACE_LIGHT_SIZE,
                INTERFACE_LIGHT_SIZE)) {
            return interfaceInitFailed();
        }
    }
    // Has to happen after the background is drawn and before the first light is, or lit lights
    // would become part of the picture that is meant to erase them.
    blitBufferToBuffer(gInterfaceWindowBuffer + INTERFACE_LIGHTS_Y * gInterfaceBarWidth + offset
            + INTERFACE_LIGHTS_X,
        INTERFACE_LIGHTS_WIDTH, INTERFACE_LIGHT_SIZE, gInterfaceBarWidth,
        gInterfaceActionPointsBarBackground, INTERFACE_LIGHTS_WIDTH);

    if (indicatorBarInit() == -1) {
        return interfaceInitFailed();
    }

    // Both hands are marked as unread, so the update made when the bar is first shown fills the
    // slot.
    interfaceItemSlotInit();
    displayMonitorInit();
    sidePanelsInit();

    gInterfaceBarEnabled = true;
    gInterfaceBarInitialized = false;
    gInterfaceBarHidden = true;
    return 0;
}

static void indicatorBarDestroyWindow();
static void interfaceClearActionPoints();
static void indicatorBarFreeImages();

// Accepts a bar that is complete, half built or absent. Buttons go before the window they sit in,
// and the window handle and its buffer pointer are cleared together.
void interfaceFree()
{
    if (gInterfaceBarWindow != -1) {
        for (int *window :
            { &gInterfaceSidePanelsLeadingWindow, &gInterfaceSidePanelsTrailingWindow }) {
            if (*window != -1) {
                windowDestroy(*window);
                *window = -1;
            }
        }
        displayMonitorExit();
        for (FrmImage &image : gInterfaceLightImages) {
            image.unlock();
        }
        gInterfaceNumbersImage.unlock();
        // The end buttons go with the window.
        for (int which = INTERFACE_BUTTON_COUNT - 1; which >= 0; which--) {
            interfaceReleaseButton(which);
        }
        gInterfaceBarEndButtonsIsVisible = false;
        windowDestroy(gInterfaceBarWindow);
        gInterfaceBarWindow = -1;
        gInterfaceWindowBuffer = nullptr;
    }
    // Outside the window check because the background is loaded before the window is created, and
    // the creation may have failed.
    if (gCustomInterfaceBarBackground != nullptr) {
        internal_free(gCustomInterfaceBarBackground);
        gCustomInterfaceBarBackground = nullptr;
    }
    gInterfaceBarIsCustom = false;
    gInterfaceBarHidden = true;
    indicatorBarDestroyWindow();
    indicatorBarFreeImages();
}

// Prepares the bar for another game without rebuilding it: enabled, hidden, left hand current, no
// action-point lights. The indicator boxes are wanted again, but appear only once the bar is
// shown.
int interfaceReset()
{
    interfaceBarEnable();
    interfaceBarHide();
    displayMonitorReset();
    indicatorBarDestroyWindow();
    gIndicatorBarIsVisible = true;
    gInterfaceCurrentHand = HAND_LEFT;
    interfaceClearActionPoints();
    return 0;
}

static bool interfaceActiveItemDisabled()
{
    return gInterfaceItemStates[gInterfaceCurrentHand].isDisabled;
}

// Inventory to character, then the item slot and the end buttons.
static constexpr int kInterfaceEnableOrder[] = { INTERFACE_BUTTON_INVENTORY,
    INTERFACE_BUTTON_OPTIONS, INTERFACE_BUTTON_MERVANE, INTERFACE_BUTTON_MAP,
    INTERFACE_BUTTON_TABRIX, INTERFACE_BUTTON_CHARACTER, INTERFACE_BUTTON_ITEM,
    INTERFACE_BUTTON_END_TURN, INTERFACE_BUTTON_END_COMBAT };

// The item button is passed over while its item is disabled, so enabling the whole bar does not
// bring back a button that the last refresh has switched off.
static void interfaceSetButtonsEnabled(bool enabled)
{
    for (int which : kInterfaceEnableOrder) {
        if (which == INTERFACE_BUTTON_ITEM && interfaceActiveItemDisabled()) {
            continue;
        }
        if (enabled) {
            buttonEnable(gInterfaceButtons[which]);
        } else {
            buttonDisable(gInterfaceButtons[which]);
        }
    }
}

// Calls are not counted: one enable undoes any number of disables, and repeating it does nothing.
// Code that disables the bar for a while should therefore remember whether it was enabled, as the
// swap sequence does.
void interfaceBarEnable()
{
    if (gInterfaceBarEnabled) {
        return;
    }
    interfaceSetButtonsEnabled(true);
    displayMonitorEnable();
    gInterfaceBarEnabled = true;
}

void interfaceBarDisable()
{
    if (!gInterfaceBarEnabled) {
        return;
    }
    displayMonitorDisable();
    interfaceSetButtonsEnabled(false);
    gInterfaceBarEnabled = false;
}

bool interfaceBarEnabled()
{
    return gInterfaceBarEnabled;
}

bool interfaceBarHidden()
{
    return gInterfaceBarHidden;
}

// Side panels and indicator boxes go even if the bar was already hidden.
int interfaceBarHide()
{
    if (gInterfaceBarWindow != -1 && !gInterfaceBarHidden) {
        windowHide(gInterfaceBarWindow);
        gInterfaceBarHidden = true;
    }
    sidePanelsShow(false);
    indicatorBarDestroyWindow();
    return 0;
}

int interfaceBarShow()
{
    if (gInterfaceBarWindow != -1 && gInterfaceBarHidden) {
        // Items and counters are brought up to date while the window is still hidden, so it
        // appears with current values.
        interfaceUpdateItems(false, -1, -1);
        interfaceRenderHitPoints(false);
        interfaceRenderArmorClass(false);
        windowShow(gInterfaceBarWindow);
        gInterfaceBarHidden = false;
    }
    sidePanelsShow(true);
    // Comes after the hidden flag is cleared, as indicatorBarRefresh would otherwise show no
    // boxes.
    indicatorBarRefresh();
    return 0;
}

// Reads items, hit points and armour class again and redraws the window. Counters jump to their
// values without rolling.
int interfaceBarRefresh()
{
    if (gInterfaceBarWindow != -1) {
        interfaceUpdateItems(false, -1, -1);
        interfaceRenderHitPoints(false);
        interfaceRenderArmorClass(false);
        indicatorBarRefresh();
        windowRefresh(gInterfaceBarWindow);
    }
    return 0;
}

// Gives -1 both for an index out of range and for a button that does not exist at the moment, such
// as the end buttons while their panel is closed.
int interfaceBarGetButton(int which)
{
    return which >= 0 && which < INTERFACE_BUTTON_COUNT ? gInterfaceButtons[which] : -1;
}

int interfaceBarGetSidePanel(bool leading)
{
    return leading ? gInterfaceSidePanelsLeadingWindow : gInterfaceSidePanelsTrailingWindow;
}

// The counters and the action-point lights.

static constexpr int INTERFACE_COUNTER_X = 473;
static constexpr int INTERFACE_HIT_POINTS_Y = 40;
static constexpr int INTERFACE_ARMOR_CLASS_Y = 75;
static constexpr int INTERFACE_COUNTER_WIDTH = 33;
static constexpr int INTERFACE_DIGIT_WIDTH = 9;
static constexpr int INTERFACE_SIGN_WIDTH = 6;
// Column offsets inside one colour of the number strip: ten digits of 9 columns fill 0 to 89, then
// come two rolling pictures, the minus and the plus. The next colour starts 120 columns on, so a
// yellow minus lies at 228.
static constexpr int INTERFACE_ROLL_A = 90;
static constexpr int INTERFACE_ROLL_B = 99;
static constexpr int INTERFACE_MINUS = 108;
static constexpr int INTERFACE_PLUS = 114;
static constexpr int INTERFACE_COLOUR_NORMAL = 0;
static constexpr int INTERFACE_COLOUR_YELLOW = 120;
static constexpr int INTERFACE_COLOUR_RED = 240;

// Value and colour drawn last, from which the next animation starts. They are also updated when a
// value is drawn without animation.
static int gInterfaceLastRenderedHitPoints;
static int gInterfaceLastRenderedHitPointsColor = INTERFACE_COLOUR_RED;
static int gInterfaceLastRenderedArmorClass;

static void interfaceDrawGlyph(int column, int x, int y)
{
    // The place within its colour tells the width of a glyph: column 228 leaves 108 and is a sign
    // of 6 pixels, while column 303, a red 7, leaves 63 and is a digit of 9.
    int width = column % INTERFACE_COLOUR_YELLOW >= INTERFACE_MINUS ? INTERFACE_SIGN_WIDTH
                                                                    : INTERFACE_DIGIT_WIDTH;
    blitBufferToBuffer(gInterfaceNumbersImage.getData() + column, width, INTERFACE_NUMBERS_HEIGHT,
        INTERFACE_NUMBERS_WIDTH, gInterfaceWindowBuffer + y * gInterfaceBarWidth + x,
        gInterfaceBarWidth);
}

// One step of a rolling counter. The glyph goes into the window's buffer, the screen is presented
// and held for the delay, and only then is the counter's area refreshed, so the next step's
// present shows it.
static void interfaceRollFrame(int column, int x, int y, const Rect &counter, int delay)
{
    interfaceDrawGlyph(column, x, y);
    if (gInterfaceRollFrameProbe != nullptr) {
        gInterfaceRollFrameProbe(column, x, y);
    }
    _mouse_info();
    gameMouseRefresh();
    renderPresent();
    // This wait serves neither events nor tickers, so the game stands still while a counter rolls.
    // The mouse is read and redrawn by hand just before it.
    inputBlockForTocks(delay);
    windowRefreshRect(gInterfaceBarWindow, &counter);
}

static void interfaceDrawCounterDigits(int x, int y, int value, int colour)
{
    // Takes a magnitude of at most 999, which interfaceRenderCounter ensures by clamping; 1000
    // would ask for a digit glyph 10 and pick a rolling picture. The value 145 puts 1, 4 and 5 at
    // 6, 15 and 24 pixels from x.
    int magnitude = abs(value);
    interfaceDrawGlyph(colour + INTERFACE_DIGIT_WIDTH * (magnitude / 100), x + 6, y);
    interfaceDrawGlyph(colour + INTERFACE_DIGIT_WIDTH * (magnitude / 10 % 10), x + 15, y);
    interfaceDrawGlyph(colour + INTERFACE_DIGIT_WIDTH * (magnitude % 10), x + 24, y);
}

static int interfaceSignGlyph(int value, int colour)
{
    // Zero counts as positive and gets the plus.
    return colour + (value < 0 ? INTERFACE_MINUS : INTERFACE_PLUS);
}

// Draws a signed counter of three digits, at once or rolling one unit at a time from the previous
// value. A delay of 0 draws the new value straight away, as does a bar still being built. A
// rolling counter blocks until it has arrived.
void interfaceRenderCounter(int x, int y, int previous, int value, int colour, int delay)
{
    if (gInterfaceBarWindow == -1 || !gInterfaceNumbersImage.isLocked()) {
        return;
    }
    int target = std::clamp(value, -999, 999);
    // Beyond the three digits the roll starts from what the counter can show.
    int from = std::clamp(previous, -999, 999);
    int shown = gInterfaceBarInitialized || delay == 0 ? target : from;
    interfaceDrawCounterDigits(x, y, shown, colour);
    interfaceDrawGlyph(interfaceSignGlyph(shown, colour), x, y);
    if (gInterfaceBarInitialized) {
        return;
    }
    Rect counter = { x, y, x + INTERFACE_COUNTER_WIDTH, y + INTERFACE_NUMBERS_HEIGHT };
    windowRefreshRect(gInterfaceBarWindow, &counter);
    if (delay == 0 || from == target) {
        return;
    }

    int valueStep = target > from ? 1 : -1;
    // The magnitude falls while a negative value rises.
    int digitStep = from >= 0 ? valueStep : -valueStep;
    // The digits are carried along separately from the value, so that each can roll by itself and
    // pass a carry to its neighbour.
    int hundreds = abs(from) / 100;
    int tens = abs(from) / 10 % 10;
    int ones = abs(from) % 10;
    int rollA = colour + INTERFACE_ROLL_A;
    int rollB = colour + INTERFACE_ROLL_B;
    for (int v = from; v != target;) {
        // At zero the digits count upwards again whichever way the value goes: from 1 to -1 they
        // run 1, 0, 1, and the sign drawn at the end of the step tells the sides apart.
        if (hundreds == 0 && tens == 0 && ones == 0) {
            interfaceRollFrame(rollB, x + 24, y, counter, delay);
            ones = 1;
            digitStep = 1;
        } else {
            interfaceRollFrame(rollB, x + 24, y, counter, delay);
            ones += digitStep;
            // A carry or a borrow. Going up from 199, ones and tens both reach 10 and wrap to 0
            // while the hundreds become 2; going down from 200, both reach -1 and wrap to 9 while
            // the hundreds become 1.
            if (ones == 10 || ones == -1) {
                interfaceRollFrame(rollB, x + 15, y, counter, delay);
                tens += digitStep;
                ones -= 10 * digitStep;
                if (tens == 10 || tens == -1) {
                    interfaceRollFrame(rollB, x + 6, y, counter, delay);
                    hundreds += digitStep;
                    if (hundreds == 10 || hundreds == -1) {
                        hundreds -= 10 * digitStep;
                    }
                    interfaceRollFrame(rollA, x + 6, y, counter, delay);
                    tens -= 10 * digitStep;
                }
                interfaceRollFrame(rollA, x + 15, y, counter, delay);
            }
        }
        interfaceRollFrame(rollA, x + 24, y, counter, delay);
        v += valueStep;
        interfaceDrawCounterDigits(x, y, hundreds * 100 + tens * 10 + ones, colour);
        // Drawn from the value and not from the digits, which carry no sign.
        interfaceRollFrame(interfaceSignGlyph(v, colour), x, y, counter, delay);
    }
}

// Shows the player's hit points in a colour for their share of the maximum, and can roll there
// through the colours in between. The call is counted even if there is no bar or no player.
void interfaceRenderHitPoints(bool animate)
{
    gInterfaceSeamCounts.hitPointRenders++;
    if (gInterfaceBarWindow == -1 || gDude == nullptr) {
        return;
    }
    int hp = critterGetHitPoints(gDude);
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    // Rounded down: with a maximum of 30 the limits are 7 and 15, so 6 is red, 7 to 14 are yellow
    // and 15 or more has the normal colour.
    int quarter = (int)(maximum * 0.25);
    int half = (int)(maximum * 0.5);
    int colour = hp < quarter ? INTERFACE_COLOUR_RED
        : hp < half           ? INTERFACE_COLOUR_YELLOW
                              : INTERFACE_COLOUR_NORMAL;
    int last = gInterfaceLastRenderedHitPoints;
    int x = gInterfaceBarContentOffset + INTERFACE_COUNTER_X;

    if (animate) {
        // Through each colour band in turn.
        int points[4] = { last };
        int colours[3] = { gInterfaceLastRenderedHitPointsColor };
        int segments = 0;
        // The roll is cut where it crosses a limit. With a maximum of 30, going from 20 to 5 gives
        // 20 to 15 in normal, 15 to 7 in yellow and 7 to 5 in red. If the colour stays the same, a
        // single piece is enough.
        if (colour != gInterfaceLastRenderedHitPointsColor) {
            if (hp >= last) {
                if (hp >= quarter && quarter > last) {
                    points[++segments] = quarter;
                    colours[segments] = INTERFACE_COLOUR_YELLOW;
                }
                if (hp >= half && half > last) {
                    points[++segments] = half;
                    colours[segments] = INTERFACE_COLOUR_NORMAL;
                }
            } else {
                if (hp < half && half <= last) {
                    points[++segments] = half;
                    colours[segments] = INTERFACE_COLOUR_YELLOW;
                }
                if (hp < quarter && quarter <= last) {
                    points[++segments] = quarter;
                    colours[segments] = INTERFACE_COLOUR_RED;
                }
            }
        }
        points[++segments] = hp;
        // The whole roll gets about the same time whatever its length: 15 points use 250 / 16 = 15
        // ms per frame. From 250 points on the delay becomes 0 and each piece is drawn at once.
        int delay = 250 / (abs(last - hp) + 1);
        for (int index = 0; index < segments; index++) {
            interfaceRenderCounter(
                x, INTERFACE_HIT_POINTS_Y, points[index], points[index + 1], colours[index], delay);
        }
        if (colours[segments - 1] != colour) {
            // A band changed without the value crossing it (the maximum moved).
            interfaceRenderCounter(x, INTERFACE_HIT_POINTS_Y, hp, hp, colour, 0);
        }
    } else {
        interfaceRenderCounter(x, INTERFACE_HIT_POINTS_Y, hp, hp, colour, 0);
    }
    gInterfaceLastRenderedHitPoints = hp;
    gInterfaceLastRenderedHitPointsColor = colour;
}

// Works like the hit points but in a single colour. Without animation the delay is 0, so the
// previous value has no effect.
void interfaceRenderArmorClass(bool animate)
{
    gInterfaceSeamCounts.armorClassRenders++;
    if (gInterfaceBarWindow == -1 || gDude == nullptr) {
        return;
    }
    int ac = critterGetStat(gDude, STAT_ARMOR_CLASS);
    int delay = animate ? 250 / (abs(gInterfaceLastRenderedArmorClass - ac) + 1) : 0;
    interfaceRenderCounter(gInterfaceBarContentOffset + INTERFACE_COUNTER_X,
        INTERFACE_ARMOR_CLASS_Y, gInterfaceLastRenderedArmorClass, ac, INTERFACE_COLOUR_NORMAL,
        delay);
    gInterfaceLastRenderedArmorClass = ac;
}

static void interfaceDrawLight(int light, int index)
{
    const FrmImage &image = gInterfaceLightImages[light];
    // Light 3 starts at 316 + 27 = 343 in the standard layout.
    int x = gInterfaceBarContentOffset + INTERFACE_LIGHTS_X + INTERFACE_LIGHT_STEP * index;
    blitBufferToBufferTrans(image.getData(), INTERFACE_LIGHT_SIZE, INTERFACE_LIGHT_SIZE,
        image.getWidth(), gInterfaceWindowBuffer + INTERFACE_LIGHTS_Y * gInterfaceBarWidth + x,
        gInterfaceBarWidth);
}

static void interfaceDrawUnlitLights()
{
    blitBufferToBuffer(gInterfaceActionPointsBarBackground, INTERFACE_LIGHTS_WIDTH,
        INTERFACE_LIGHT_SIZE, INTERFACE_LIGHTS_WIDTH,
        gInterfaceWindowBuffer + INTERFACE_LIGHTS_Y * gInterfaceBarWidth
            + gInterfaceBarContentOffset + INTERFACE_LIGHTS_X,
        gInterfaceBarWidth);
}

// Unlit, with nothing shown, as the bar is built: a fight's lights belong to that fight and
// must not outlive it into a game loaded or started without one.
static void interfaceClearActionPoints()
{
    gInterfaceShownActionPoints[0] = -1;
    gInterfaceShownActionPoints[1] = -1;
    if (gInterfaceBarWindow == -1) {
        return;
    }
    interfaceDrawUnlitLights();
    windowRefreshRect(gInterfaceBarWindow, &gInterfaceBarActionPointsBarRect);
}

// Shows up to ten lights: green for action points, then yellow for free moves. An action-point
// value of -1 lights all ten in red. The values are stored before the check for a window, so they
// can be read back without one.
void interfaceRenderActionPoints(int actionPoints, int freeMove)
{
    gInterfaceShownActionPoints[0] = actionPoints;
    gInterfaceShownActionPoints[1] = freeMove;
    if (gInterfaceBarWindow == -1 || !gInterfaceLightImages[0].isLocked()) {
        return;
    }
    interfaceDrawUnlitLights();
    if (actionPoints == -1) {
        for (int index = 0; index < INTERFACE_LIGHT_COUNT; index++) {
            interfaceDrawLight(2, index);
        }
    } else {
        // With 7 points and 5 free moves, seven lights are green and the yellow ones stop at the
        // tenth, which leaves three.
        int green = std::clamp(actionPoints, 0, INTERFACE_LIGHT_COUNT);
        for (int index = 0; index < green; index++) {
            interfaceDrawLight(0, index);
        }
        if (freeMove >= 0) {
            int end = std::min(green + freeMove, INTERFACE_LIGHT_COUNT);
            for (int index = green; index < end; index++) {
                interfaceDrawLight(1, index);
            }
        }
    }
    if (!gInterfaceBarInitialized) {
        windowRefreshRect(gInterfaceBarWindow, &gInterfaceBarActionPointsBarRect);
    }
}

void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr)
{
    *actionPointsPtr = gInterfaceShownActionPoints[0];
    *freeMovePtr = gInterfaceShownActionPoints[1];
}

// The end-turn and end-combat buttons.

static constexpr int INTERFACE_END_PANEL_X = 580;
static constexpr int INTERFACE_END_PANEL_Y = 38;
static constexpr int INTERFACE_END_PANEL_WIDTH = 57;
static constexpr int INTERFACE_END_PANEL_HEIGHT = 58;

// One picture over the panel area, clipped to it.
static void interfaceEndPanelDraw(const unsigned char *data, int width, int height, bool trans)
{
    if (data == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // The panel's corner in the window's buffer. Row 38 plus the panel's 58 rows stays inside the
    // bar's 100.
    unsigned char *dest = gInterfaceWindowBuffer + INTERFACE_END_PANEL_Y * gInterfaceBarWidth
        + gInterfaceBarContentOffset + INTERFACE_END_PANEL_X;
    int copyWidth = std::min(width, INTERFACE_END_PANEL_WIDTH);
    int copyHeight = std::min(height, INTERFACE_END_PANEL_HEIGHT);
    if (trans) {
        blitBufferToBufferTrans(data, copyWidth, copyHeight, width, dest, gInterfaceBarWidth);
    } else {
        blitBufferToBuffer(data, copyWidth, copyHeight, width, dest, gInterfaceBarWidth);
    }
}

static void interfaceEndPanelShowFrame(Art *art, int frame)
{
    interfaceEndPanelDraw(artGetFrameData(art, frame, 0), artGetWidth(art, frame, 0),
        artGetHeight(art, frame, 0), false);
    // The probe is called after the refresh, so it sees the frame already in the window.
    windowRefreshRect(gInterfaceBarWindow, &gInterfaceBarEndButtonsRect);
    if (gInterfacePanelFrameProbe != nullptr) {
        gInterfacePanelFrameProbe(frame);
    }
}

// The panel's frames one way at the art's own rate, or only the frame it ends on.
static void interfaceEndPanelPlay(Art *art, bool animate, bool opening)
{
    int frames = artGetFrameCount(art);
    if (frames <= 0) {
        return;
    }
    // Opening ends on the last frame and closing on frame 0, and without animation that frame is
    // all that is drawn.
    int last = opening ? frames - 1 : 0;
    if (!animate) {
        interfaceEndPanelShowFrame(art, last);
        return;
    }
    int fps = artGetFramesPerSecond(art);
    // Art without a usable rate is played at 10 frames per second, or 100 ms each, which also
    // avoids a division by zero.
    unsigned int frameTime = 1000 / (fps > 0 ? fps : 10);
    int step = opening ? 1 : -1;
    int frame = opening ? 0 : frames - 1;
    bool first = true;
    unsigned int shownAt = 0;
    // Runs until the frame is one past the last, so the end frame is shown too: five frames run
    // from 0 to 4 when opening and from 4 to 0 when closing. The screen is presented on each pass,
    // but the frame changes only when its time is up.
    while (frame != last + step) {
        sharedFpsLimiter.mark();
        if (first || getTicksSince(shownAt) >= frameTime) {
            interfaceEndPanelShowFrame(art, frame);
            shownAt = getTicks();
            frame += step;
            first = false;
        }
        gameMouseRefresh();
        renderPresent();
        sharedFpsLimiter.throttle();
    }
}

// Opens the panel and creates its two buttons, which start out disabled under red lights. Nothing
// happens if the panel is already open or its art cannot be locked.
void interfaceBarEndButtonsShow(bool animate)
{
    if (gInterfaceBarWindow == -1 || gInterfaceBarEndButtonsIsVisible) {
        return;
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(interfaceArtFid(INTERFACE_ART_END_PANEL), &handle);
    if (art == nullptr) {
        if (handle != nullptr) {
            artUnlock(handle);
        }
        return;
    }
    soundPlayFile("iciboxx1");
    interfaceEndPanelPlay(art, animate, true);
    artUnlock(handle);
    // Has to be set before the lights are drawn, as interfaceEndButtonsLights ignores a closed
    // panel.
    gInterfaceBarEndButtonsIsVisible = true;
    interfaceCreateButton(INTERFACE_BUTTON_END_TURN);
    interfaceCreateButton(INTERFACE_BUTTON_END_COMBAT);
    interfaceBarEndButtonsRenderRedLights();
}

// Closes the panel. It returns 0 when there was nothing to close, and -1 when the art is missing;
// the buttons and the panel then stay as they were.
int interfaceBarEndButtonsHide(bool animate)
{
    if (gInterfaceBarWindow == -1 || !gInterfaceBarEndButtonsIsVisible) {
        return 0;
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(interfaceArtFid(INTERFACE_ART_END_PANEL), &handle);
    if (art == nullptr) {
        if (handle != nullptr) {
            artUnlock(handle);
        }
        return -1;
    }
    // The buttons go first, since the closing frames are drawn over the area they occupy.
    interfaceReleaseButton(INTERFACE_BUTTON_END_TURN);
    interfaceReleaseButton(INTERFACE_BUTTON_END_COMBAT);
    soundPlayFile("icibcxx1");
    interfaceEndPanelPlay(art, animate, false);
    artUnlock(handle);
    gInterfaceBarEndButtonsIsVisible = false;
    return 0;
}

static void interfaceEndButtonsLights(bool green)
{
    if (!gInterfaceBarEndButtonsIsVisible) {
        return;
    }
    // The buttons change before the lights' art is loaded, so they are switched even if that art
    // is missing.
    for (int which : { INTERFACE_BUTTON_END_TURN, INTERFACE_BUTTON_END_COMBAT }) {
        if (green) {
            buttonEnable(gInterfaceButtons[which]);
        } else {
            buttonDisable(gInterfaceButtons[which]);
        }
    }
    FrmImage lights;
    if (!lights.lock(interfaceArtFid(
            green ? INTERFACE_ART_END_GREEN_LIGHTS : INTERFACE_ART_END_RED_LIGHTS))) {
        return;
    }
    soundPlayFile(green ? "icombat2" : "icombat1");
    // Drawn with transparency, so the panel and the buttons' surroundings stay visible between the
    // lights.
    interfaceEndPanelDraw(lights.getData(), lights.getWidth(), lights.getHeight(), true);
    windowRefreshRect(gInterfaceBarWindow, &gInterfaceBarEndButtonsRect);
}

void interfaceBarEndButtonsRenderGreenLights()
{
    interfaceEndButtonsLights(true);
}

void interfaceBarEndButtonsRenderRedLights()
{
    interfaceEndButtonsLights(false);
}

bool interfaceBarEndButtonsShown()
{
    return gInterfaceBarEndButtonsIsVisible;
}

// The indicator boxes.

static constexpr int INDICATOR_COUNT = 5;
static constexpr int INDICATOR_SLOT_COUNT = 6;
static constexpr int INDICATOR_BOX_WIDTH = 130;
static constexpr int INDICATOR_BOX_HEIGHT = 21;
static constexpr int INDICATOR_BOX_OVERLAP = 3;
static constexpr int INDICATOR_DUDE_STATE_ADDICTED = 4;

// Serves as index into gIndicatorDescriptions and as display order, because the slots are sorted
// by these numbers: addiction stands leftmost and radiation rightmost.
enum {
    INDICATOR_ADDICT = 0,
    INDICATOR_SNEAK = 1,
    INDICATOR_LEVEL = 2,
    INDICATOR_POISONED = 3,
    INDICATOR_RADIATED = 4,
};

struct IndicatorDescription {
    int title;  // in "intrface.msg"
    bool isBad;
    unsigned char *data;  // the box with its text, 130 x 21
};

// Has to stay in the order of the enum above. The images are filled in by indicatorBarInit and
// freed by indicatorBarFreeImages.
static IndicatorDescription gIndicatorDescriptions[INDICATOR_COUNT] = {
    { 102, true, nullptr },
    { 100, false, nullptr },
    { 101, false, nullptr },
    { 103, true, nullptr },
    { 104, true, nullptr },
};

static int gIndicatorSlots[INDICATOR_SLOT_COUNT];

// Clears the handle as well, so it can be called whether or not a window exists.
static void indicatorBarDestroyWindow()
{
    if (gIndicatorBarWindow != -1) {
        windowDestroy(gIndicatorBarWindow);
        gIndicatorBarWindow = -1;
    }
}

static void indicatorBarFreeImages()
{
    for (IndicatorDescription &description : gIndicatorDescriptions) {
        if (description.data != nullptr) {
            internal_free(description.data);
            description.data = nullptr;
        }
    }
}

// Ascending order for qsort. Comparing instead of subtracting cannot overflow.
int indicatorBoxCompareByPosition(const void *a, const void *b)
{
    int left = *static_cast<const int *>(a);
    int right = *static_cast<const int *>(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Collects the states that apply to the player, sorts them and builds a new window of matching
// width. Returns the number of boxes shown, or 0 when there are none or the window could not be
// made.
static int indicatorBarBuild()
{
    int count = 0;
    for (int &slot : gIndicatorSlots) {
        slot = -1;
    }
    auto add = [&count](int indicator) {
        if (count == INDICATOR_SLOT_COUNT) {
            debugPrint("\nINTRFACE: no free bar box slots!\n");
            return;
        }
        gIndicatorSlots[count++] = indicator;
    };
    if (dudeHasState(DUDE_STATE_SNEAKING)) {
        add(INDICATOR_SNEAK);
    }
    if (dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE)) {
        add(INDICATOR_LEVEL);
    }
    if (dudeHasState(INDICATOR_DUDE_STATE_ADDICTED)) {
        add(INDICATOR_ADDICT);
    }
    if (critterGetPoison(gDude) > 0) {
        add(INDICATOR_POISONED);
    }
    // Radiation of 65 shows nothing yet; the box appears from 66.
    if (critterGetRadiation(gDude) > 65) {
        add(INDICATOR_RADIATED);
    }
    if (count > 1) {
        qsort(gIndicatorSlots, count, sizeof(gIndicatorSlots[0]), indicatorBoxCompareByPosition);
    }

    // The old window goes before the count is checked, so the last box disappears when its state
    // ends.
    indicatorBarDestroyWindow();
    Rect bar;
    if (count == 0 || windowGetRect(gInterfaceBarWindow, &bar) != 0) {
        return 0;
    }
    int step = INDICATOR_BOX_WIDTH - INDICATOR_BOX_OVERLAP;
    // Each box takes 127 columns, so three make a window 381 wide.
    int width = count * step;
    // The box of 21 rows ends just above the bar of 100: on a screen 480 high it covers rows 359
    // to 379 and the bar starts at 380.
    gIndicatorBarWindow = windowCreate(
        bar.left, screenGetHeight() - 121, width, INDICATOR_BOX_HEIGHT, _colorTable[0], 0);
    unsigned char *buffer = windowGetBuffer(gIndicatorBarWindow);
    if (gIndicatorBarWindow == -1 || buffer == nullptr) {
        indicatorBarDestroyWindow();
        return 0;
    }
    // Neighbours overlap by three columns: the first box loses its left edge.
    for (int index = 0; index < count; index++) {
        const unsigned char *data = gIndicatorDescriptions[gIndicatorSlots[index]].data;
        if (index == 0) {
            // Columns 3 to 129 of the first box go to 0 to 126. The second box starts at 127 - 3 =
            // 124 and ends at 253, the last column of a window for two.
            blitBufferToBufferTrans(data + INDICATOR_BOX_OVERLAP, step, INDICATOR_BOX_HEIGHT,
                INDICATOR_BOX_WIDTH, buffer, width);
        } else {
            blitBufferToBufferTrans(data, INDICATOR_BOX_WIDTH, INDICATOR_BOX_HEIGHT,
                INDICATOR_BOX_WIDTH, buffer + step * index - INDICATOR_BOX_OVERLAP, width);
        }
    }
    windowRefresh(gIndicatorBarWindow);
    return count;
}

// Prepares the five box images once, each with its text already drawn on the shared background, so
// a refresh only has to copy them. On failure the messages and all images are freed and the result
// is -1.
int indicatorBarInit()
{
    if (gIndicatorBarWindow != -1) {
        return 0;
    }
    MessageList messages;
    if (!gameMessageListLoad(&messages, "intrface.msg")) {
        debugPrint("\nINTRFACE: Error indicator box messages! **\n");
        return -1;
    }
    FrmImage background;
    if (!background.lock(interfaceArtFid(INTERFACE_ART_INDICATOR_BOX))) {
        debugPrint("\nINTRFACE: Error initializing indicator box graphics! **\n");
        messageListFree(&messages);
        return -1;
    }
    indicatorBarFreeImages();
    for (IndicatorDescription &description : gIndicatorDescriptions) {
        // All images are allocated before anything is drawn, so a failure needs no undoing of the
        // font.
        description.data =
            (unsigned char *)internal_malloc((size_t)INDICATOR_BOX_WIDTH * INDICATOR_BOX_HEIGHT);
        if (description.data == nullptr) {
            debugPrint("\nINTRFACE: Error initializing indicator box graphics! **");
            indicatorBarFreeImages();
            messageListFree(&messages);
            return -1;
        }
    }

    int oldFont = fontGetCurrent();
    fontSetCurrent(101);
    int lineHeight = fontGetLineHeight();
    for (IndicatorDescription &description : gIndicatorDescriptions) {
        memset(description.data, 0, (size_t)INDICATOR_BOX_WIDTH * INDICATOR_BOX_HEIGHT);
        blitBufferToBuffer(background.getData(),
            std::min(background.getWidth(), INDICATOR_BOX_WIDTH),
            std::min(background.getHeight(), INDICATOR_BOX_HEIGHT), background.getWidth(),
            description.data, INDICATOR_BOX_WIDTH);
        MessageListItem item;
        const char *text = getmsg(&messages, &item, description.title);
        // Centres the text; one wider than the box starts at the left edge and is limited to the
        // box by the length passed to fontDrawText.
        int x = std::max((INDICATOR_BOX_WIDTH - fontGetStringWidth(text)) / 2, 0);
        // A line height of 10 gives y 7 and ends at row 17, which fits. A height of 20 gives y 2
        // and would end at 22, past the 21 rows, so that text is not drawn.
        int y = std::max((24 - lineHeight) / 2, 0);
        // A text taller than the box is left out rather than drawn past it.
        if (y + lineHeight <= INDICATOR_BOX_HEIGHT) {
            int colour = description.isBad ? _colorTable[0x7C00] : _colorTable[0x03E0];
            fontDrawText(description.data + y * INDICATOR_BOX_WIDTH + x, text,
                INDICATOR_BOX_WIDTH - x, INDICATOR_BOX_WIDTH, colour);
        }
    }

    gIndicatorBarIsVisible = true;
    // While interfaceInit runs, the bar still counts as hidden, so this builds no window; the
    // boxes appear with interfaceBarShow.
    indicatorBarRefresh();
    messageListFree(&messages);
    if (oldFont != -1) {
        fontSetCurrent(oldFont);
    }
    return 0;
}

// The place where it is decided whether boxes may be seen: the bar has to exist and be shown, the
// boxes wanted, their images ready and a player present. Otherwise an open window is removed and
// the result is 0.
int indicatorBarRefresh()
{
    if (gInterfaceBarWindow != -1 && !gInterfaceBarHidden && gIndicatorBarIsVisible
        && gIndicatorDescriptions[0].data != nullptr && gDude != nullptr) {
        return indicatorBarBuild();
    }
    indicatorBarDestroyWindow();
    return 0;
}

// Returns the earlier wish, so that a caller can put it back afterwards; the same goes for
// indicatorBarHide. Being wanted is not the same as being seen, as the bar may be hidden.
bool indicatorBarShow()
{
    bool previous = gIndicatorBarIsVisible;
    gIndicatorBarIsVisible = true;
    indicatorBarRefresh();
    return previous;
}

bool indicatorBarHide()
{
    bool previous = gIndicatorBarIsVisible;
    gIndicatorBarIsVisible = false;
    indicatorBarDestroyWindow();
    return previous;
}

int indicatorBarGetWindow()
{
    return gIndicatorBarWindow;
}

// Save handler 25.

int interfaceSave(XFile *stream)
{
    if (gInterfaceBarWindow == -1) {
        return -1;
    }
    if (fileWriteBool(stream, gInterfaceBarEnabled) == -1
        || fileWriteBool(stream, gInterfaceBarHidden) == -1
        || fileWriteInt32(stream, gInterfaceCurrentHand) == -1
        || fileWriteBool(stream, gInterfaceBarEndButtonsIsVisible) == -1) {
        return -1;
    }
    return 0;
}

// Restores the bar from a saved game, building it first if needed. The whole record is read and
// checked before the bar's state is changed, so a short or damaged one leaves that state as it was
// and returns -1.
int interfaceLoad(XFile *stream)
{
    if (gInterfaceBarWindow == -1 && interfaceInit() == -1) {
        return -1;
    }
    bool enabled;
    bool hidden;
    int hand;
    bool endButtons;
    if (fileReadBool(stream, &enabled) == -1 || fileReadBool(stream, &hidden) == -1
        || fileReadInt32(stream, &hand) == -1 || fileReadBool(stream, &endButtons) == -1) {
        return -1;
    }
    // The hand is used as an index into the hand states, so any other number has to be refused
    // here.
    if (hand != HAND_LEFT && hand != HAND_RIGHT) {
        debugPrint("\nintface_load: a damaged record: hand %d", hand);
        return -1;
    }

    // The bar is worked on while enabled, and the saved disabled state is applied at the end.
    interfaceBarEnable();
    if (hidden) {
        interfaceBarHide();
    } else {
        interfaceBarShow();
    }
    interfaceRenderHitPoints(false);
    interfaceRenderArmorClass(false);
    // A loaded fight lights its points again when the player's turn comes round.
    interfaceClearActionPoints();
    // Set before the items are updated, as the slot is drawn for the current hand.
    gInterfaceCurrentHand = hand;
    interfaceUpdateItems(false, -1, -1);
    if (endButtons != gInterfaceBarEndButtonsIsVisible) {
        if (endButtons) {
            interfaceBarEndButtonsShow(false);
        } else {
            interfaceBarEndButtonsHide(false);
        }
    }
    // Comes after the end buttons are restored, so that it reaches them as well.
    if (!enabled) {
        interfaceBarDisable();
    }
    indicatorBarRefresh();
    windowRefresh(gInterfaceBarWindow);
    return 0;
}

// The probe is called for each step of a rolling counter; null switches it off.
void interfaceSetRollFrameProbe(InterfaceRollFrameProbe *probe)
{
    gInterfaceRollFrameProbe = probe;
}

// Called with the frame number for each frame of the end panel; null switches it off.
void interfaceSetPanelFrameProbe(InterfacePanelFrameProbe *probe)
{
    gInterfacePanelFrameProbe = probe;
}
