#include "interface.h"

#include <algorithm>
#include <string.h>
#include <utility>

#include "animation.h"
#include "art.h"
#include "combat.h"
#include "display_monitor.h"
#include "draw.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "inventory.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "proto.h"
#include "proto_instance.h"
#include "video.h"
#include "window_manager.h"

bool gInterfaceBarMode = false;
int gInterfaceBarWidth = -1;
int gInterfaceSidePanelsImageId = 2;
bool gInterfaceSidePanelsExtendFromScreenEdge = false;
int gInterfaceBarContentOffset = 0;
static int gInterfaceShownActionPoints[2] = { -1, -1 };  // action points, free move; -1 cleared
static InterfaceSeamCounts gInterfaceSeamCounts;
int gInterfaceBarWindow = -1;
static bool gInterfaceBarBuilt;  // interfaceInit ran: the slot keeps state
static bool gInterfaceSeamBar;   // a test hook gave the slot a bar
static int gInterfaceCurrentHand = HAND_LEFT;
static bool gInterfaceBarEnabled;  // off until something enables the bar

static void interfaceItemSlotInit();

// The bar's window is not built yet; the item slot and the display monitor's log work without it.
int interfaceInit()
{
    displayMonitorInit();
    interfaceItemSlotInit();
    gInterfaceBarBuilt = true;
    return 0;
}

int interfaceReset()
{
    displayMonitorReset();
    gInterfaceCurrentHand = HAND_LEFT;
    return 0;
}

void interfaceFree()
{
    gInterfaceBarBuilt = false;
    displayMonitorExit();
}

void interfaceBarEnable()
{
    gInterfaceBarEnabled = true;
}

void interfaceBarDisable()
{
    gInterfaceBarEnabled = false;
}

bool interfaceBarEnabled()
{
    return gInterfaceBarEnabled;
}

int interfaceBarShow()
{
    return -1;
}

int interfaceBarHide()
{
    return -1;
}

void interfaceRenderHitPoints(bool)
{
    gInterfaceSeamCounts.hitPointRenders++;
}

void interfaceRenderArmorClass(bool)
{
    gInterfaceSeamCounts.armorClassRenders++;
}

void interfaceRenderActionPoints(int actionPoints, int freeMove)
{
    gInterfaceShownActionPoints[0] = actionPoints;
    gInterfaceShownActionPoints[1] = freeMove;
}

// The item slot.

static constexpr int INTERFACE_SWAP_LIGHT_DISTANCE = 4;
static constexpr int INTERFACE_ANIM_PUT_AWAY = 39;
static constexpr int INTERFACE_PRESSED_ICON_LIGHT = 59641;
static constexpr int INTERFACE_PRESSED_ITEM_LIGHT = 63571;
static constexpr int INTERFACE_GAUGE_X = 463;
static constexpr int INTERFACE_GAUGE_Y = 26;
static constexpr int INTERFACE_GAUGE_EMPTY = 14;
static constexpr int INTERFACE_GAUGE_FULL = 196;
static constexpr int INTERFACE_MAIN_ACTION_X = 267;
static constexpr int INTERFACE_MAIN_ACTION_Y = 26;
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
static unsigned char _itemButtonUp[kItemButtonSize];
static unsigned char _itemButtonDown[kItemButtonSize];
static unsigned char gInterfaceAmmoGauge[INTERFACE_AMMO_GAUGE_HEIGHT];
static bool gInterfaceItemButtonEnabled;

// A remembered item no hand can hold, so that the first update rebuilds both states.
static Object *const kInterfaceNoItemYet = reinterpret_cast<Object *>(-1);

static InterfaceItemState gInterfaceItemStates[2];
static bool gInterfaceBarSwapHandsInProgress;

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

static bool interfaceBarExists()
{
    return gInterfaceBarBuilt || gInterfaceSeamBar;
}

static Object *interfaceStateItem(const InterfaceItemState &state)
{
    return state.item != kInterfaceNoItemYet ? state.item : nullptr;
}

// The weapon animation code of an item in a hand; 0 for anything but a weapon.
static int interfaceWeaponCode(Object *item)
{
    if (item == nullptr || itemGetType(item) != ITEM_TYPE_WEAPON) {
        return 0;
    }
    return std::max(weaponGetAnimationCode(item), 0);
}

static void interfaceUpdateHand(int hand, Object *item, int action)
{
    InterfaceItemState *state = &(gInterfaceItemStates[hand]);
    if (item != nullptr && item == state->item) {
        state->isDisabled = dudeIsWeaponDisabled(item);
        state->itemFid = itemGetInventoryFid(item);
        return;
    }
    if (item != nullptr) {
        state->item = item;
        state->isDisabled = dudeIsWeaponDisabled(item);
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
    bool wasEmpty = state->item == nullptr;
    state->item = nullptr;
    state->isDisabled = false;
    state->isWeapon = true;
    if (!wasEmpty) {
        state->action = INTERFACE_ITEM_ACTION_PRIMARY;
    }
    state->itemFid = -1;
    if (hand == HAND_LEFT) {
        state->primaryHitMode = unarmedGetPunchHitMode(false);
        state->secondaryHitMode = unarmedGetPunchHitMode(true);
    } else {
        state->primaryHitMode = unarmedGetKickHitMode(false);
        state->secondaryHitMode = unarmedGetKickHitMode(true);
    }
}

int interfaceUpdateItems(bool animate, int leftAction, int rightAction)
{
    gInterfaceSeamCounts.itemUpdates++;
    if (!interfaceBarExists()) {
        return -1;
    }
    Object *oldActiveItem = gInterfaceItemStates[gInterfaceCurrentHand].item;
    interfaceUpdateHand(HAND_LEFT, critterGetItem1(gDude), leftAction);
    interfaceUpdateHand(HAND_RIGHT, critterGetItem2(gDude), rightAction);

    Object *newActiveItem = gInterfaceItemStates[gInterfaceCurrentHand].item;
    if (animate && !isoIsDisabled() && oldActiveItem != newActiveItem) {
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
        if (handle != nullptr) {
            artUnlock(handle);
        }
    }

    InterfaceSlotPicture(const InterfaceSlotPicture &) = delete;
    InterfaceSlotPicture &operator=(const InterfaceSlotPicture &) = delete;
};

static int interfaceArtFid(int index)
{
    return buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0);
}

// Copies a source area onto an image of the slot, clipped to it; light 0x10000 copies as is.
static void interfaceSlotBlit(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int light)
{
    if (x < 0) {
        src -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        src -= y * srcPitch;
        height += y;
        y = 0;
    }
    width = std::min(width, INTERFACE_ITEM_BUTTON_WIDTH - x);
    height = std::min(height, INTERFACE_ITEM_BUTTON_HEIGHT - y);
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
    for (auto [art, image] :
        { std::pair { normalArt, _itemButtonUp }, std::pair { pressedArt, _itemButtonDown } }) {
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
    gInterfaceItemButtonEnabled = enabled;
}

// The attack icon for the animation of a hit mode; -1 for none.
static int interfaceAttackIcon(int hitMode)
{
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
            bool primary = state.action <= INTERFACE_ITEM_ACTION_PRIMARY_AIMING;
            int hitMode = primary ? state.primaryHitMode : state.secondaryHitMode;
            if (hitMode == -1) {
                return false;
            }
            *aimedPtr = state.action == INTERFACE_ITEM_ACTION_PRIMARY_AIMING
                || state.action == INTERFACE_ITEM_ACTION_SECONDARY_AIMING;
            *costPtr = weaponGetActionPointCost(gDude, hitMode, *aimedPtr);
            *iconPtr = interfaceAttackIcon(hitMode);
            return true;
        }
        default:
            return false;
    }
}

int interfaceBarRefreshMainAction()
{
    if (!interfaceBarExists()) {
        return 0;
    }
    interfaceSetItemButtonEnabled(true);
    const InterfaceItemState &state = gInterfaceItemStates[gInterfaceCurrentHand];

    int icon = -1;
    int cost = -1;
    bool aimed = false;
    if (state.isDisabled || !interfaceSlotActionLook(state, &icon, &cost, &aimed)) {
        interfaceSlotBackground(INTERFACE_ART_SLOT_DISABLED, INTERFACE_ART_SLOT_DISABLED);
    } else {
        interfaceSlotBackground(INTERFACE_ART_SLOT_NORMAL, INTERFACE_ART_SLOT_PRESSED);
        if (icon != -1) {
            InterfaceSlotPicture picture(interfaceArtFid(icon));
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
            if (digits.width >= 10 * (cost + 1)) {
                interfaceSlotDraw(digits.data + 10 * cost, 10, digits.height, digits.width,
                    label.width + 14, 60 - digits.height, INTERFACE_PRESSED_ICON_LIGHT);
            }
        }
    }

    if (state.itemFid != -1) {
        InterfaceSlotPicture picture(state.itemFid);
        interfaceSlotDraw(picture.data, picture.width, picture.height, picture.width,
            (INTERFACE_ITEM_BUTTON_WIDTH - picture.width) / 2,
            (INTERFACE_ITEM_BUTTON_HEIGHT - picture.height) / 2, INTERFACE_PRESSED_ITEM_LIGHT);
    }

    _intface_update_ammo_lights();
    if (gInterfaceBarWindow != -1) {
        Rect rect = { gInterfaceBarContentOffset + INTERFACE_MAIN_ACTION_X, INTERFACE_MAIN_ACTION_Y,
            gInterfaceBarContentOffset + INTERFACE_MAIN_ACTION_X + INTERFACE_ITEM_BUTTON_WIDTH - 1,
            INTERFACE_MAIN_ACTION_Y + INTERFACE_ITEM_BUTTON_HEIGHT - 1 };
        windowRefreshRect(gInterfaceBarWindow, &rect);
    }
    interfaceSetItemButtonEnabled(!state.isDisabled);
    return 0;
}

// Whether the cycle may stop at the action for the active weapon.
static bool interfaceActionAvailable(const InterfaceItemState &state, int action)
{
    Object *item = interfaceStateItem(state);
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
        default:
            return true;
    }
}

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

int interfaceBarSwapHands(bool animate)
{
    if (!interfaceBarExists()) {
        return -1;
    }
    gInterfaceCurrentHand = 1 - gInterfaceCurrentHand;
    if (animate) {
        Object *item = interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]);
        interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(
            (gDude->fid & 0xF000) >> 12, interfaceWeaponCode(item));
    } else {
        interfaceBarRefreshMainAction();
    }
    int mode = gameMouseGetMode();
    if (mode == GAME_MOUSE_MODE_CROSSHAIR || mode == GAME_MOUSE_MODE_USE_CROSSHAIR) {
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    }
    return 0;
}

int _intface_redraw_items_callback(void *, void *)
{
    interfaceBarRefreshMainAction();
    return 0;
}

int _intface_change_fid_callback(void *, void *)
{
    gInterfaceBarSwapHandsInProgress = false;
    return 0;
}

void interfaceBarSwapHandsAnimatePutAwayTakeOutSequence(int previousWeaponCode, int newWeaponCode)
{
    gInterfaceBarSwapHandsInProgress = true;
    reg_anim_clear(gDude);
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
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

    bool disabledBar = interfaceBarEnabled();
    if (disabledBar) {
        interfaceBarDisable();
    }
    _gmouse_disable(0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);

    // A sequence cleared before its last step never calls back: the player standing idle ends
    // the wait as well.
    while (gInterfaceBarSwapHandsInProgress) {
        sharedFpsLimiter.mark();
        if (_game_user_wants_to_quit != 0 || animationIsBusy(gDude) == 0) {
            break;
        }
        inputGetInput();
        renderPresent();
        sharedFpsLimiter.throttle();
    }
    gInterfaceBarSwapHandsInProgress = false;

    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    _gmouse_enable();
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
    while (weaponAttemptReload(gDude, item) != -1) {
        reloaded = true;
    }
    interfaceCycleItemAction();
    interfaceUpdateItems(false, -1, -1);
    if (reloaded) {
        soundPlayFile(sfxBuildWeaponName(0, item, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr));
        if (inCombat) {
            interfaceTakeActionPoints(cost);
        }
    }
}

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
    if (_proto_action_can_use_on(item->pid)) {
        gameMouseSetCursor(GAME_MOUSE_CURSOR_USE_CROSSHAIR);
        gameMouseSetMode(GAME_MOUSE_MODE_USE_CROSSHAIR);
        return;
    }
    if (!_obj_action_can_use(item)) {
        return;
    }
    bool inCombat = (gCombatState & INTERFACE_COMBAT_RUNNING) != 0;
    int cost = itemGetActionPointCost(gDude, state.secondaryHitMode, false);
    if (inCombat && gDude->data.critter.ap < cost) {
        return;
    }
    // The use may consume the item: it is not touched afterwards.
    _obj_use_item(gDude, item);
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
    if (maximum <= 0 || amount <= 0) {
        return 0;
    }
    long long rows = std::min<long long>(
        amount * INTERFACE_AMMO_GAUGE_HEIGHT / maximum, INTERFACE_AMMO_GAUGE_HEIGHT);
    return (int)(rows & ~1LL);
}

int _intface_update_ammo_lights()
{
    if (!interfaceBarExists()) {
        return -1;
    }
    int rows =
        interfaceAmmoGaugeRows(interfaceStateItem(gInterfaceItemStates[gInterfaceCurrentHand]));
    int top = INTERFACE_AMMO_GAUGE_HEIGHT - rows;
    for (int row = 0; row < INTERFACE_AMMO_GAUGE_HEIGHT; row++) {
        bool lit = row >= top && (row - top) % 2 == 0;
        gInterfaceAmmoGauge[row] = lit ? INTERFACE_GAUGE_FULL : INTERFACE_GAUGE_EMPTY;
    }

    unsigned char *buffer =
        gInterfaceBarWindow != -1 ? windowGetBuffer(gInterfaceBarWindow) : nullptr;
    Rect bounds;
    if (buffer != nullptr && windowGetRect(gInterfaceBarWindow, &bounds) == 0) {
        int pitch = bounds.right - bounds.left + 1;
        int x = gInterfaceBarContentOffset + INTERFACE_GAUGE_X;
        if (x < pitch
            && INTERFACE_GAUGE_Y + INTERFACE_AMMO_GAUGE_HEIGHT <= bounds.bottom - bounds.top + 1) {
            for (int row = 0; row < INTERFACE_AMMO_GAUGE_HEIGHT; row++) {
                buffer[(INTERFACE_GAUGE_Y + row) * pitch + x] = gInterfaceAmmoGauge[row];
            }
            Rect rect = { x, INTERFACE_GAUGE_Y, x + 1,
                INTERFACE_GAUGE_Y + INTERFACE_AMMO_GAUGE_HEIGHT };
            windowRefreshRect(gInterfaceBarWindow, &rect);
        }
    }
    return 0;
}

int interfaceGetCurrentHand()
{
    return gInterfaceCurrentHand;
}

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

void interfaceSetSeamCurrentHand(int hand)
{
    gInterfaceCurrentHand = hand == HAND_LEFT ? HAND_LEFT : HAND_RIGHT;
}

void interfaceSetSeamCurrentHitMode(int hitMode, bool aiming)
{
    gInterfaceSeamBar = true;
    if (hitMode == HIT_MODE_LEFT_WEAPON_PRIMARY || hitMode == HIT_MODE_LEFT_WEAPON_SECONDARY) {
        gInterfaceCurrentHand = HAND_LEFT;
    } else if (hitMode == HIT_MODE_RIGHT_WEAPON_PRIMARY
        || hitMode == HIT_MODE_RIGHT_WEAPON_SECONDARY) {
        gInterfaceCurrentHand = HAND_RIGHT;
    }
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

void interfaceResetSeam()
{
    gInterfaceSeamCounts = InterfaceSeamCounts();
    gInterfaceSeamBar = false;
    interfaceItemSlotInit();
}

int indicatorBarRefresh()
{
    return 0;
}

bool indicatorBarShow()
{
    return false;
}

bool indicatorBarHide()
{
    return false;
}

void interfaceBarEndButtonsShow(bool) { }

int interfaceBarEndButtonsHide(bool)
{
    return -1;
}

void interfaceBarEndButtonsRenderGreenLights() { }

void interfaceBarEndButtonsRenderRedLights() { }

void interfaceGetShownActionPoints(int *actionPointsPtr, int *freeMovePtr)
{
    *actionPointsPtr = gInterfaceShownActionPoints[0];
    *freeMovePtr = gInterfaceShownActionPoints[1];
}

int interfaceSave(XFile *)
{
    return 0;
}

int interfaceLoad(XFile *)
{
    return 0;
}
