#include "inventory.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_dialog.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "reaction.h"
#include "screen_kit.h"
#include "scripts.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

int _gStealCount = 0;

// The inventory screens' state: the owner they show, the PID whose proto gives the player's
// base art, and the hand and armour items they hold while open (null while none is open).
Object *_inven_dude;
static int _inven_pid;
Object *gInventoryLeftHandItem;
Object *gInventoryRightHandItem;
Object *gInventoryArmor;
static int gInventoryTimerSeamAnswer = INVENTORY_TIMER_DIALOG;

// The shown inventories: the own side (_stack) and the other side of the loot and barter
// screens (_target_stack), each with the scroll offset of every depth.
Object *_stack[INVENTORY_STACK_SIZE];
int _stack_offset[INVENTORY_STACK_SIZE];
int _curr_stack;  // 0..9
static Inventory *_pud;
Object *_target_stack[INVENTORY_STACK_SIZE];
int _target_stack_offset[INVENTORY_STACK_SIZE];
int _target_curr_stack;
static Inventory *_target_pud;
int gInventorySlotsCount = 6;

// The barter screen: the offer tables with their inventories and scroll offsets, the price
// modifier of the turn (percent points), the conversation's barter window, and the merchant's
// held-back armour, right-hand item and weapon (out of its list while the screen is open).
static Object *_ptable;
static Inventory *_ptable_pud;
static int _ptable_offset;
static Object *_btable;
static Inventory *_btable_pud;
static int _btable_offset;
static int _barter_mod;
static int _barter_back_win = -1;
static Object *gBarterHeldBack[3];
static int gBarterTurnModifier;
static std::vector<unsigned char> gBarterBackground;  // the barter window's pixels under ours

int gInventoryWindow = -1;
static int gInventoryWindowMaxX;  // the window's right and bottom screen edges
static int gInventoryWindowMaxY;
static int gInventoryWindowKind;
int gInventoryWindowDudeFid;
int gInventoryWindowDudeRotation;
static unsigned int gInventoryWindowDudeRotationTimestamp;  // ms
int gInventoryCursor;
static int _im_value = -1;  // the slot code under the mouse
static Object *_last_target;
static ObjectTextSink *gInventoryPrintItemDescriptionHandler;
bool _dropped_explosive;
static bool _inven_is_initialized;
static bool _inven_ui_was_disabled;
static Object *gInventoryWornAtOpen;  // compared only: it may be gone by the close
static Object *gInventoryItemInUse;   // out of its list while its use runs; null once freed
// The open screen's modal state (its game mode, the map view, the cursors) and its messages.
static ScreenKit gInventoryKit;
int gInventoryScrollUpButton = -1;
int gInventoryScrollDownButton = -1;
static int gSecondaryInventoryScrollUpButton = -1;
static int gSecondaryInventoryScrollDownButton = -1;
int _inven_display_msg_line;

// The screen's background art, kept to restore what lies under lists, slots and texts.
static CacheEntry *gInventoryBackgroundHandle;
static unsigned char *gInventoryBackground;
static int gInventoryBackgroundWidth;
static int gInventoryBackgroundHeight;

// The art of the screen's buttons, given back by the tear-down.
static constexpr int INVENTORY_BUTTON_ART_MAX = 24;
static CacheEntry *gInventoryButtonArt[INVENTORY_BUTTON_ART_MAX];
static int gInventoryButtonArtCount;

struct InventoryCursorImage {
    CacheEntry *handle;
    unsigned char *data;
    int width;
    int height;
    int offsetX;
    int offsetY;
};

static constexpr int INVENTORY_CURSOR_COUNT = 5;
static const int gInventoryWindowCursorFrmIds[INVENTORY_CURSOR_COUNT] = { 286, 250, 282, 283, 266 };
static InventoryCursorImage gInventoryCursorImages[INVENTORY_CURSOR_COUNT];

// The quantity and timer dialogs: plus, minus, done, cancel (up, down each), the all button.
static constexpr int INVENTORY_MOVE_FRM_COUNT = 8;
static const int gMoveFrmIds[INVENTORY_MOVE_FRM_COUNT] = { 193, 194, 191, 192, 8, 9, 307, 308 };
static CacheEntry *gMoveFrmHandles[INVENTORY_MOVE_FRM_COUNT];
static unsigned char *_moveFrmImages[INVENTORY_MOVE_FRM_COUNT];
static int gMoveFrmWidths[INVENTORY_MOVE_FRM_COUNT];
static int gMoveFrmHeights[INVENTORY_MOVE_FRM_COUNT];
static unsigned char *gMoveAllImages[2];  // the all button's images with their label
static CacheEntry *gMoveDigitsHandle;
static unsigned char *gMoveDigits;
static int gMoveDigitsWidth;
static int gMoveDigitsHeight;
static int _mt_wid = -1;

// A screen slot answers first for the screen's owner; else the first item carrying the flag.
static Object *inventoryFindSlotItem(Object *critter, Object *screenItem, unsigned int flag)
{
    if (critter == nullptr) {
        return nullptr;
    }
    if (screenItem != nullptr && critter == _inven_dude) {
        return screenItem;
    }
    Inventory *inventory = &(critter->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if ((item->flags & flag) != 0) {
            return item;
        }
    }
    return nullptr;
}

Object *critterGetItem1(Object *critter)
{
    return inventoryFindSlotItem(critter, gInventoryLeftHandItem, OBJECT_IN_LEFT_HAND);
}

Object *critterGetItem2(Object *critter)
{
    return inventoryFindSlotItem(critter, gInventoryRightHandItem, OBJECT_IN_RIGHT_HAND);
}

Object *critterGetArmor(Object *critter)
{
    return inventoryFindSlotItem(critter, gInventoryArmor, OBJECT_WORN);
}

static constexpr int INVENTORY_PID_LIT_FLARE = 205;
static constexpr int INVENTORY_ANIM_PUT_AWAY = 39;
static constexpr unsigned int INVENTORY_HAND_FLAGS = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;

static unsigned int inventoryHandFlag(int hand)
{
    return hand == HAND_LEFT ? OBJECT_IN_LEFT_HAND : OBJECT_IN_RIGHT_HAND;
}

static Object *inventoryHandItem(Object *critter, int hand)
{
    return hand == HAND_LEFT ? critterGetItem1(critter) : critterGetItem2(critter);
}

static int inventoryActiveHand(Object *critter)
{
    return critter == gDude ? interfaceGetCurrentHand() : HAND_RIGHT;
}

// The art change to the new weapon code, with the put-away animation when one is drawn.
static void inventoryRegisterWeaponChange(Object *critter, int weaponCode, bool putAway)
{
    if (putAway) {
        animationRegisterPlaySoundEffect(
            critter, sfxBuildCharName(critter, INVENTORY_ANIM_PUT_AWAY, 0), 0);
        animationRegisterAnimate(critter, INVENTORY_ANIM_PUT_AWAY, 0);
    }
    if (weaponCode != 0) {
        animationRegisterTakeOutWeapon(critter, weaponCode, -1);
    } else {
        int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF, 0, 0, critter->rotation + 1);
        animationRegisterSetFid(critter, fid, -1);
    }
}

static void inventoryWieldArmor(Object *critter, Object *armor, bool animate)
{
    Object *oldArmor = critterGetArmor(critter);
    if (oldArmor != nullptr) {
        oldArmor->flags &= ~OBJECT_WORN;
    }
    armor->flags |= OBJECT_WORN;

    Proto *proto;
    int artNumber = -1;
    if (protoGetProto(armor->pid, &proto) != -1) {
        artNumber = critterGetStat(critter, STAT_GENDER) == 1 ? proto->item.data.armor.femaleFid
                                                              : proto->item.data.armor.maleFid;
    }
    if (artNumber == -1) {
        artNumber = 1;
    }
    if (critter != gDude) {
        _adjust_ac(critter, oldArmor, armor);
    } else if (animate && !isoIsDisabled()) {
        int fid = buildFid(
            OBJ_TYPE_CRITTER, artNumber, 0, (critter->fid & 0xF000) >> 12, critter->rotation + 1);
        animationRegisterSetFid(critter, fid, 0);
    }
}

// A lit flare lights its holder; taking it away gives back the holder's own light.
static void inventoryUpdateLight(Object *critter, Object *oldItem, Object *newItem)
{
    if (oldItem != nullptr && oldItem->pid == INVENTORY_PID_LIT_FLARE) {
        Proto *proto;
        if (critter == gDude) {
            objectSetLight(critter, 4, 0x10000, nullptr);
        } else if (protoGetProto(critter->pid, &proto) != -1) {
            objectSetLight(critter, proto->lightDistance, proto->lightIntensity, nullptr);
        }
    }
    if (newItem != nullptr && newItem->pid == INVENTORY_PID_LIT_FLARE) {
        Rect rect;
        objectSetLight(critter, std::max(critter->lightDistance, newItem->lightDistance),
            std::max(critter->lightIntensity, newItem->lightIntensity), &rect);
        tileWindowRefreshRect(&rect, critter->elevation);
    }
}

int _invenWieldFunc(Object *critter, Object *item, int hand, bool animate)
{
    if (critter == nullptr || item == nullptr) {
        return -1;
    }
    bool registered = false;
    if (itemGetType(item) == ITEM_TYPE_ARMOR) {
        if (critter == gDude && animate && !isoIsDisabled()) {
            reg_anim_begin(ANIMATION_REQUEST_RESERVED);
            registered = true;
        }
        inventoryWieldArmor(critter, item, animate);
        return registered ? reg_anim_end() : 0;
    }

    int activeHand = inventoryActiveHand(critter);
    int weaponCode = itemGetType(item) == ITEM_TYPE_WEAPON ? weaponGetAnimationCode(item) : 0;
    if (weaponCode < 0) {
        weaponCode = 0;
    }
    int holdFid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF,
        weaponGetAnimationForHitMode(item, HIT_MODE_RIGHT_WEAPON_PRIMARY), weaponCode,
        critter->rotation + 1);
    if (!artExists(holdFid)) {
        debugPrint("\ninven_wield failed!  ERROR ERROR ERROR!");
        return -1;
    }
    bool animated = animate && !isoIsDisabled();
    if (animated) {
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        registered = true;
    }

    unsigned int flag = inventoryHandFlag(hand);
    Object *oldItem = inventoryHandItem(critter, hand);
    item->flags |= flag;
    if (oldItem != nullptr && oldItem != item) {
        oldItem->flags &= ~INVENTORY_HAND_FLAGS;
    }
    inventoryUpdateLight(critter, oldItem != item ? oldItem : nullptr, item);

    if (hand == activeHand) {
        if (animated) {
            inventoryRegisterWeaponChange(critter, weaponCode, (critter->fid & 0xF000) != 0);
        } else {
            _dude_stand(critter, critter->rotation,
                buildFid(
                    OBJ_TYPE_CRITTER, critter->fid & 0xFFF, 0, weaponCode, critter->rotation + 1));
        }
    }
    return registered ? reg_anim_end() : 0;
}

int _inven_wield(Object *critter, Object *item, int hand)
{
    return _invenWieldFunc(critter, item, hand, true);
}

// An empty hand is already unwielded.
int _invenUnwieldFunc(Object *critter, int hand, bool animate)
{
    if (critter == nullptr) {
        return -1;
    }
    Object *item = inventoryHandItem(critter, hand);
    if (item != nullptr) {
        item->flags &= ~INVENTORY_HAND_FLAGS;
    }
    if (hand != inventoryActiveHand(critter) || (critter->fid & 0xF000) == 0) {
        return 0;
    }
    int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF, 0, 0, critter->rotation + 1);
    if (!animate || isoIsDisabled()) {
        _dude_stand(critter, critter->rotation, fid);
        return 0;
    }
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    inventoryRegisterWeaponChange(critter, 0, true);
    return reg_anim_end();
}

int _inven_unwield(Object *critter, int hand)
{
    return _invenUnwieldFunc(critter, hand, true);
}

static void inventoryAddBonus(Object *critter, int stat, long long delta)
{
    long long value = (long long)critterGetBonusStat(critter, stat) + delta;
    critterSetBonusStat(critter, stat, (int)std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The critter's bonus stats follow the armour; a null armour counts 0 everywhere.
void _adjust_ac(Object *critter, Object *oldArmor, Object *newArmor)
{
    if (critter == nullptr) {
        return;
    }
    inventoryAddBonus(critter, STAT_ARMOR_CLASS,
        (long long)armorGetArmorClass(newArmor) - armorGetArmorClass(oldArmor));
    for (int type = 0; type < DAMAGE_TYPE_COUNT; type++) {
        inventoryAddBonus(critter, STAT_DAMAGE_RESISTANCE + type,
            (long long)armorGetDamageResistance(newArmor, type)
                - armorGetDamageResistance(oldArmor, type));
        inventoryAddBonus(critter, STAT_DAMAGE_THRESHOLD + type,
            (long long)armorGetDamageThreshold(newArmor, type)
                - armorGetDamageThreshold(oldArmor, type));
    }

    if (critter != gDude && !objectIsPartyMember(critter)) {
        return;
    }
    if (oldArmor != nullptr && armorGetPerk(oldArmor) != -1) {
        perkRemoveEffect(critter, armorGetPerk(oldArmor));
    }
    if (newArmor != nullptr && armorGetPerk(newArmor) != -1) {
        perkAddEffect(critter, armorGetPerk(newArmor));
    }
}

// Only containers are searched inside; objectGetCarriedObjectByPid looks into any item.
Object *_inven_find_id(Object *object, int id)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->id == id) {
        return object;
    }
    Inventory *inventory = &(object->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item->id == id) {
            return item;
        }
        if (itemGetType(item) == ITEM_TYPE_CONTAINER) {
            Object *found = _inven_find_id(item, id);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

Object *_inven_find_type(Object *owner, int itemType, int *indexPtr)
{
    int start = indexPtr != nullptr ? *indexPtr + 1 : 0;
    int index = start;
    if (indexPtr == nullptr) {
        indexPtr = &index;
    }
    *indexPtr = start;

    Inventory *inventory = &(owner->data.inventory);
    if (start < 0) {
        return nullptr;
    }
    if (itemType == -1) {
        return start < inventory->length ? inventory->items[start].item : nullptr;
    }
    for (; *indexPtr < inventory->length; (*indexPtr)++) {
        Object *item = inventory->items[*indexPtr].item;
        if (itemGetType(item) == itemType) {
            return item;
        }
    }
    return nullptr;
}

Object *_inven_index_ptr(Object *owner, int index)
{
    Inventory *inventory = &(owner->data.inventory);
    if (index < 0 || index >= inventory->length) {
        return nullptr;
    }
    return inventory->items[index].item;
}

// Depth first in entry order, into any item that holds something.
Object *objectGetCarriedObjectByPid(Object *owner, int pid)
{
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item->pid == pid) {
            return item;
        }
        Object *found = objectGetCarriedObjectByPid(item, pid);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// What an item holds counts once, not once per unit of its stack.
int objectGetCarriedQuantityByPid(Object *owner, int pid)
{
    int quantity = 0;
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item->pid == pid) {
            quantity += inventory->items[index].quantity;
        }
        quantity += objectGetCarriedQuantityByPid(item, pid);
    }
    return quantity;
}

static void inventoryLootForget(Object *object);

void inventoryForgetObject(Object *object)
{
    interfaceForgetItem(object);
    inventoryLootForget(object);
    if (_inven_dude == object) {
        _inven_dude = gDude;
    }
    for (Object **held : { &gInventoryLeftHandItem, &gInventoryRightHandItem, &gInventoryArmor,
             &_last_target, &_ptable, &_btable, &gBarterHeldBack[0], &gBarterHeldBack[1],
             &gBarterHeldBack[2], &gInventoryItemInUse }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
    // A list shown from a freed object's inventory must not be read again.
    if (_target_pud == &(object->data.inventory)) {
        _target_pud = nullptr;
    }
    if (_pud == &(object->data.inventory)) {
        _pud = nullptr;
    }
    if (_ptable == nullptr) {
        _ptable_pud = nullptr;
    }
    if (_btable == nullptr) {
        _btable_pud = nullptr;
    }
    for (int depth = 0; depth < INVENTORY_STACK_SIZE; depth++) {
        if (_stack[depth] == object) {
            _stack[depth] = nullptr;
        }
        if (_target_stack[depth] == object) {
            _target_stack[depth] = nullptr;
        }
    }
}

void _inven_reset_dude()
{
    _inven_dude = gDude;
    _inven_pid = PROTO_DUDE_PID;
}

// ---- The window framework ----

struct InventoryWindowDescription {
    int artIndex;
    int width;
    int height;
    int x;  // on a 640 x 480 screen; centred on a larger one
    int y;
};

static const InventoryWindowDescription gInventoryWindowDescriptions[6] = {
    { 48, 499, 377, 80, 0 },
    { 113, 292, 376, 80, 0 },
    { 114, 537, 376, 80, 0 },
    { 111, 480, 180, 80, 290 },
    { 305, 259, 162, 140, 80 },
    { 305, 259, 162, 140, 80 },
};

// Where a kind draws its lists: the own and the other list's first cell and art box.
struct InventoryListLayout {
    int cellX;
    int cellY;
    int artX;
    int artY;
    int otherCellX;
    int otherCellY;
    int otherArtX;
    int otherArtY;
};

static const InventoryListLayout gInventoryListLayouts[4] = {
    { 46, 35, 50, 39, -1, -1, -1, -1 },
    { 46, 35, 50, 39, -1, -1, -1, -1 },
    { 180, 37, 184, 41, 297, 37, 301, 41 },
    { 29, 30, 34, 34, 388, 30, 392, 34 },
};

static constexpr int INVENTORY_SLOT_WIDTH = 64;
static constexpr int INVENTORY_SLOT_HEIGHT = 48;
static constexpr int INVENTORY_ART_BOX_WIDTH = 56;
static constexpr int INVENTORY_ART_BOX_HEIGHT = 40;
static constexpr int INVENTORY_HAND_WIDTH = 90;
static constexpr int INVENTORY_HAND_HEIGHT = 61;
static constexpr int INVENTORY_LEFT_HAND_X = 154;
static constexpr int INVENTORY_RIGHT_HAND_X = 245;
static constexpr int INVENTORY_HAND_Y = 286;
static constexpr int INVENTORY_ARMOR_X = 154;
static constexpr int INVENTORY_ARMOR_Y = 183;
static constexpr int INVENTORY_BODY_WIDTH = 60;
static constexpr int INVENTORY_BODY_HEIGHT = 100;
static constexpr unsigned int INVENTORY_BODY_TURN_MS = 166;
static constexpr int INVENTORY_LABEL_MAX = 99999;
static constexpr int INVENTORY_TEXT_FONT = 101;
static constexpr int INVENTORY_PERK_LOWER_OPEN_COST = 48;
static constexpr int INVENTORY_SUMMARY_X = 297;
static constexpr int INVENTORY_SUMMARY_Y = 44;
static constexpr int INVENTORY_SUMMARY_WIDTH = 152;
static constexpr int INVENTORY_SUMMARY_HEIGHT = 188;
static constexpr int INVENTORY_MSG_MAX_LINES = 17;

static void inventoryMonitorSink(const char *text)
{
    displayMonitorAddMessage(text);
}

static const char *inventoryMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gInventoryKit.messages, &item) ? item.text : nullptr;
}

static bool inventoryIsCritter(Object *object)
{
    return object != nullptr && ((object->fid & 0xF000000) >> 24) == OBJ_TYPE_CRITTER;
}

// A picture at (x, y) of a window, cut to the window.
static void inventoryBlit(int window, const unsigned char *src, int width, int height, int srcPitch,
    int x, int y, bool transparent)
{
    int pitch = windowGetWidth(window);
    Rect clip = { 0, 0, pitch - 1, windowGetHeight(window) - 1 };
    screenKitBlit(
        src, width, height, srcPitch, windowGetBuffer(window), pitch, clip, x, y, transparent);
}

// Copies the background under a rectangle of the window back, clipped to both.
static void inventoryRestore(int x, int y, int width, int height)
{
    if (gInventoryBackground == nullptr || x < 0 || y < 0 || x >= gInventoryBackgroundWidth
        || y >= gInventoryBackgroundHeight) {
        return;
    }
    inventoryBlit(gInventoryWindow, gInventoryBackground + y * gInventoryBackgroundWidth + x,
        std::min(width, gInventoryBackgroundWidth - x),
        std::min(height, gInventoryBackgroundHeight - y), gInventoryBackgroundWidth, x, y, false);
}

// An item's inventory picture scaled into a box of the window.
static void inventoryRenderItem(Object *item, int x, int y, int width, int height)
{
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    int fid = itemGetInventoryFid(item);
    if (buffer == nullptr || fid == -1 || x < 0 || y < 0 || x + width > pitch
        || y + height > windowGetHeight(gInventoryWindow)) {
        return;
    }
    artRender(fid, buffer + y * pitch + x, width, height, pitch);
}

static void inventoryDrawText(int x, int y, int width, const char *text, int color)
{
    if (text != nullptr) {
        screenKitDrawText(windowGetBuffer(gInventoryWindow), windowGetWidth(gInventoryWindow),
            windowGetHeight(gInventoryWindow), x, y, text, color, width);
    }
}

static void inventoryDrawLine(int x1, int x2, int y, int color)
{
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    if (buffer == nullptr || y < 0 || y >= windowGetHeight(gInventoryWindow) || x2 >= pitch) {
        return;
    }
    bufferDrawLine(buffer, pitch, x1, y, x2, y, color);
}

static void inventoryShowCursorImage(int index, int hotX, int hotY)
{
    InventoryCursorImage *image = &(gInventoryCursorImages[index]);
    if (image->data != nullptr) {
        mouseSetFrame(image->data, image->width, image->height, image->width, hotX, hotY, 0);
    }
}

static void inventoryShowCursor(int index)
{
    InventoryCursorImage *image = &(gInventoryCursorImages[index]);
    inventoryShowCursorImage(index, image->offsetX, image->offsetY);
}

static void inventoryUnlockCursors()
{
    for (InventoryCursorImage &image : gInventoryCursorImages) {
        if (image.handle != nullptr) {
            artUnlock(image.handle);
        }
        image = InventoryCursorImage {};
    }
}

// Every screen starts its own list at the top of the owner's inventory, no bag opened.
static void inventoryStartOwnStack(Object *owner, int slots)
{
    _dropped_explosive = false;
    _curr_stack = 0;
    _stack_offset[0] = 0;
    gInventorySlotsCount = slots;
    _stack[0] = owner;
    _pud = &(owner->data.inventory);
    _last_target = nullptr;
}

// And the other side's list, where a screen has one.
static void inventoryStartTargetStack(Object *target)
{
    _target_curr_stack = 0;
    _target_stack_offset[0] = 0;
    _target_stack[0] = target;
    _target_pud = &(target->data.inventory);
}

// A screen that holds a game mode enters the kit with it first; a dialog opened outside the
// screens enters without one.
int inventoryCommonInit()
{
    ScreenKit *kit = &gInventoryKit;
    if (!kit->entered) {
        screenKitEnter(kit, 0, SCREEN_KIT_COVERS_MAP);
    }
    if (!screenKitLoadMessages(kit, "inventry.msg")) {
        screenKitLeave(kit);
        return -1;
    }

    _inven_ui_was_disabled = gameUiIsDisabled();
    if (_inven_ui_was_disabled) {
        gameUiEnable();
    }

    for (int index = 0; index < INVENTORY_CURSOR_COUNT; index++) {
        InventoryCursorImage *image = &(gInventoryCursorImages[index]);
        int fid = buildFid(OBJ_TYPE_INTERFACE, gInventoryWindowCursorFrmIds[index], 0, 0, 0);
        Art *art = artLock(fid, &(image->handle));
        if (art == nullptr || artGetFrameData(art, 0, 0) == nullptr) {
            inventoryUnlockCursors();
            if (_inven_ui_was_disabled) {
                gameUiDisable(0);
            }
            screenKitLeave(kit);
            return -1;
        }
        image->data = artGetFrameData(art, 0, 0);
        image->width = artGetWidth(art, 0, 0);
        image->height = artGetHeight(art, 0, 0);
        artGetFrameOffsets(art, 0, 0, &(image->offsetX), &(image->offsetY));
    }

    _inven_is_initialized = true;
    _im_value = -1;
    return 0;
}

// The mouse shows the cursor images without copying them: it lets go before they go back.
void inventoryCommonFree()
{
    mouseSetFrame(nullptr, 0, 0, 0, 0, 0, 0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    inventoryUnlockCursors();
    if (_inven_ui_was_disabled) {
        gameUiDisable(0);
    }
    _inven_is_initialized = false;
    screenKitLeave(&gInventoryKit);
}

// The kit with the screen's game mode, then the common set-up: 0, or -1 with nothing held.
static int inventoryScreenEnter(int gameModeBit)
{
    screenKitEnter(&gInventoryKit, gameModeBit, SCREEN_KIT_COVERS_MAP);
    return inventoryCommonInit();
}

// The window of a kind with its background; the text sink follows the kind. 0, or -1.
static int inventoryWindowCreate(int kind)
{
    const InventoryWindowDescription *description = &(gInventoryWindowDescriptions[kind]);
    int x = description->x;
    int y = description->y;
    if (screenGetWidth() != 640 || screenGetHeight() != 480) {
        x = (screenGetWidth() - description->width) / 2;
        y = (screenGetHeight() - description->height) / 2;
    }
    gInventoryWindow = windowCreate(x, y, description->width, description->height,
        WINDOW_COLOR_DEFAULT_1, WINDOW_MODAL | WINDOW_TOP_LAYER);
    if (gInventoryWindow == -1) {
        return -1;
    }
    gInventoryWindowKind = kind;
    gInventoryWindowMaxX = x + description->width;
    gInventoryWindowMaxY = y + description->height;

    int fid = buildFid(OBJ_TYPE_INTERFACE, description->artIndex, 0, 0, 0);
    gInventoryBackground = artLockFrameDataReturningSize(
        fid, &gInventoryBackgroundHandle, &gInventoryBackgroundWidth, &gInventoryBackgroundHeight);
    if (gInventoryBackground != nullptr && gInventoryBackgroundWidth <= 0) {
        gInventoryBackground = nullptr;
    }
    inventoryRestore(0, 0, description->width, description->height);
    gInventoryPrintItemDescriptionHandler = kind == INVENTORY_WINDOW_BARTER
        ? gameDialogRenderSupplementaryMessage
        : inventoryMonitorSink;
    return 0;
}

// A button image of the screen, kept until the tear-down; null when it cannot be had.
static unsigned char *inventoryLockButtonArt(int index)
{
    if (gInventoryButtonArtCount == INVENTORY_BUTTON_ART_MAX) {
        return nullptr;
    }
    CacheEntry *handle = nullptr;
    int width;
    int height;
    unsigned char *data = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle, &width, &height);
    if (handle != nullptr) {
        gInventoryButtonArt[gInventoryButtonArtCount++] = handle;
    }
    return width > 0 ? data : nullptr;
}

static void inventoryUnlockButtonArt()
{
    for (int index = 0; index < gInventoryButtonArtCount; index++) {
        artUnlock(gInventoryButtonArt[index]);
    }
    gInventoryButtonArtCount = 0;
}

// The list scroll buttons of a side: up (49, 50, 53 disabled) and down (51, 52, 54), with the
// codes they report on press.
static void inventoryCreateScrollButtons(
    int x, int upY, int downY, int *upPtr, int *downPtr, int upCode, int downCode)
{
    unsigned char *upImages[3] = { inventoryLockButtonArt(49), inventoryLockButtonArt(50),
        inventoryLockButtonArt(53) };
    unsigned char *downImages[3] = { inventoryLockButtonArt(51), inventoryLockButtonArt(52),
        inventoryLockButtonArt(54) };
    *upPtr = -1;
    *downPtr = -1;
    if (upImages[0] != nullptr && upImages[1] != nullptr) {
        *upPtr = buttonCreate(gInventoryWindow, x, upY, 22, 23, -1, -1, upCode, -1, upImages[0],
            upImages[1], nullptr, 0);
        if (*upPtr != -1 && upImages[2] != nullptr) {
            _win_register_button_disable(*upPtr, upImages[2], upImages[2], upImages[2]);
        }
        buttonDisable(*upPtr);
    }
    if (downImages[0] != nullptr && downImages[1] != nullptr) {
        *downPtr = buttonCreate(gInventoryWindow, x, downY, 22, 23, -1, -1, downCode, -1,
            downImages[0], downImages[1], nullptr, 0);
        if (*downPtr != -1 && downImages[2] != nullptr) {
            _win_register_button_disable(*downPtr, downImages[2], downImages[2], downImages[2]);
        }
        buttonDisable(*downPtr);
    }
}

static void inventoryCreateSlotButton(int x, int y, int width, int height, int code)
{
    int button = buttonCreate(
        gInventoryWindow, x, y, width, height, code, -1, code, -1, nullptr, nullptr, nullptr, 0);
    if (button != -1) {
        buttonSetMouseCallbacks(
            button, inventoryItemSlotOnMouseEnter, inventoryItemSlotOnMouseExit, nullptr, nullptr);
    }
}

// The red button that closes a screen as Escape does.
static void inventoryCreateDoneButton(int x, int y)
{
    unsigned char *up = inventoryLockButtonArt(8);
    unsigned char *down = inventoryLockButtonArt(9);
    if (up != nullptr && down != nullptr) {
        screenKitButton(
            gInventoryWindow, x, y, 15, 16, KEY_ESCAPE, up, down, SCREEN_KIT_SOUNDS_RED);
    }
}

// The owner's hand and armour items leave its list for the screen's variables.
static void inventoryTakeHandsOut(Object *owner)
{
    gInventoryLeftHandItem = nullptr;
    gInventoryRightHandItem = nullptr;
    gInventoryArmor = nullptr;
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if ((item->flags & OBJECT_IN_LEFT_HAND) != 0) {
            if ((item->flags & OBJECT_IN_RIGHT_HAND) != 0) {
                gInventoryRightHandItem = item;
            }
            gInventoryLeftHandItem = item;
        } else if ((item->flags & OBJECT_IN_RIGHT_HAND) != 0) {
            gInventoryRightHandItem = item;
        } else if ((item->flags & OBJECT_WORN) != 0) {
            gInventoryArmor = item;
        }
    }
    if (gInventoryLeftHandItem != nullptr) {
        itemRemove(owner, gInventoryLeftHandItem, 1);
    }
    if (gInventoryRightHandItem != nullptr && gInventoryRightHandItem != gInventoryLeftHandItem) {
        itemRemove(owner, gInventoryRightHandItem, 1);
    }
    if (gInventoryArmor != nullptr) {
        itemRemove(owner, gInventoryArmor, 1);
    }
}

// A player's explosive dropped in the screen: the first watchful critter of another team that
// the blast would reach starts a fight.
static void inventoryRaiseExplosiveAlarm()
{
    Attack attack;
    attackInit(&attack, gDude, nullptr, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    attack.attackerFlags = 0x100;
    attack.tile = gDude->tile;
    _compute_explosion_on_extras(&attack, false, false, true);

    Object *attacker = nullptr;
    for (int index = 0; index < attack.extrasLength; index++) {
        Object *critter = attack.extras[index];
        if (critter == nullptr || critter == gDude
            || critter->data.critter.team == gDude->data.critter.team) {
            continue;
        }
        if (statRoll(critter, STAT_PERCEPTION, 0, nullptr) >= ROLL_SUCCESS) {
            critter->data.critter.whoHitMe = gDude;
            if (attacker == nullptr) {
                attacker = critter;
            }
        }
    }

    if (attacker != nullptr && (gCombatState & 0x01) == 0) {
        CombatStartData data = {};
        data.attacker = attacker;
        data.defender = gDude;
        data.minDamage = 0;
        data.maxDamage = INT_MAX;
        scriptsRequestCombat(&data);
    }
}

void _exit_inventory()
{
    _inven_dude = _stack[0] != nullptr ? _stack[0] : gDude;

    if (gInventoryLeftHandItem != nullptr) {
        gInventoryLeftHandItem->flags |= gInventoryLeftHandItem == gInventoryRightHandItem
            ? INVENTORY_HAND_FLAGS
            : OBJECT_IN_LEFT_HAND;
        itemAdd(_inven_dude, gInventoryLeftHandItem, 1);
    }
    if (gInventoryRightHandItem != nullptr && gInventoryRightHandItem != gInventoryLeftHandItem) {
        gInventoryRightHandItem->flags |= OBJECT_IN_RIGHT_HAND;
        itemAdd(_inven_dude, gInventoryRightHandItem, 1);
    }
    if (gInventoryArmor != nullptr) {
        gInventoryArmor->flags |= OBJECT_WORN;
        itemAdd(_inven_dude, gInventoryArmor, 1);
    }
    gInventoryLeftHandItem = nullptr;
    gInventoryRightHandItem = nullptr;
    gInventoryArmor = nullptr;

    inventoryUnlockButtonArt();
    if (gInventoryBackgroundHandle != nullptr) {
        artUnlock(gInventoryBackgroundHandle);
    }
    gInventoryBackgroundHandle = nullptr;
    gInventoryBackground = nullptr;
    if (gInventoryWindow != -1) {
        windowDestroy(gInventoryWindow);
    }
    gInventoryWindow = -1;
    gInventoryScrollUpButton = -1;
    gInventoryScrollDownButton = -1;
    gSecondaryInventoryScrollUpButton = -1;
    gSecondaryInventoryScrollDownButton = -1;
    _gmouse_enable();

    if (_dropped_explosive) {
        inventoryRaiseExplosiveAlarm();
        _dropped_explosive = false;
    }
}

// The entry a list row shows: newest first.
static InventoryEntry *inventoryRowEntry(Inventory *inventory, int offset, int row)
{
    if (inventory == nullptr) {
        return nullptr;
    }
    int index = inventory->length - 1 - (offset + row);
    if (row < 0 || offset + row < 0 || index < 0 || index >= inventory->length) {
        return nullptr;
    }
    return &(inventory->items[index]);
}

int _inven_from_button(int code, Object **itemPtr, Object ***handSlotPtr, Object **ownerPtr)
{
    Object **slot = nullptr;
    Object *owner = nullptr;
    Object *item = nullptr;
    int count = 0;
    switch (code) {
        case 1006:
            slot = &gInventoryRightHandItem;
            break;
        case 1007:
            slot = &gInventoryLeftHandItem;
            break;
        case 1008:
            slot = &gInventoryArmor;
            break;
        default:
            break;
    }
    if (slot != nullptr) {
        owner = _stack[0];
        item = *slot;
        count = item != nullptr ? 1 : 0;
    } else {
        InventoryEntry *entry = nullptr;
        if (code >= 1000 && code < 1006) {
            owner = _stack[_curr_stack];
            entry = inventoryRowEntry(_pud, _stack_offset[_curr_stack], code - 1000);
        } else if (code >= 2000 && code < 2006) {
            owner = _target_stack[_target_curr_stack];
            entry = inventoryRowEntry(
                _target_pud, _target_stack_offset[_target_curr_stack], code - 2000);
        } else if (code >= 2300 && code < 2306) {
            owner = _ptable;
            entry = inventoryRowEntry(_ptable_pud, _ptable_offset, code - 2300);
        } else if (code >= 2400 && code < 2406) {
            owner = _btable;
            entry = inventoryRowEntry(_btable_pud, _btable_offset, code - 2400);
        }
        if (entry != nullptr) {
            item = entry->item;
            count = entry->quantity > 0 ? entry->quantity : 1;
        }
    }
    if (itemPtr != nullptr) {
        *itemPtr = item;
    }
    if (handSlotPtr != nullptr) {
        *handSlotPtr = slot;
    }
    if (ownerPtr != nullptr) {
        *ownerPtr = owner;
    }
    return count;
}

// Counted in 64 bits: a huge stack of boxes must not wrap before the cap.
int inventoryQuantityLabelValue(Object *item, int quantity, bool dragged)
{
    long long value;
    if (itemGetType(item) == ITEM_TYPE_AMMO) {
        value = (long long)ammoGetCapacity(item) * (quantity - 1);
        if (!dragged) {
            value += ammoGetQuantity(item);
        }
    } else {
        if (quantity <= 1) {
            return -1;
        }
        value = dragged ? quantity - 1 : quantity;
    }
    return (int)std::clamp<long long>(value, 0, INVENTORY_LABEL_MAX);
}

void _display_inventory_info(
    Object *item, int quantity, unsigned char *dest, int pitch, bool dragged)
{
    int value = inventoryQuantityLabelValue(item, quantity, dragged);
    if (value == -1 || dest == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    // "x%d" by hand: a list redraw prints six of these, and snprintf costs more than the text.
    char digits[16];
    int length = 0;
    do {
        digits[length++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char text[16] = "x";
    for (int index = 0; index < length; index++) {
        text[1 + index] = digits[length - 1 - index];
    }
    fontDrawText(dest, text, 80, pitch, _colorTable[0x7FFF]);
    fontSetCurrent(oldFont);
}

static void inventoryRenderRows(
    Inventory *inventory, int offset, int draggedRow, int artX, int artY)
{
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    for (int row = 0; row < gInventorySlotsCount; row++) {
        InventoryEntry *entry = inventoryRowEntry(inventory, offset, row);
        if (entry == nullptr) {
            break;
        }
        int y = artY + INVENTORY_SLOT_HEIGHT * row;
        inventoryRenderItem(
            entry->item, artX, y, INVENTORY_ART_BOX_WIDTH, INVENTORY_ART_BOX_HEIGHT);
        if (y + INVENTORY_ART_BOX_HEIGHT <= windowGetHeight(gInventoryWindow)) {
            _display_inventory_info(
                entry->item, entry->quantity, buffer + pitch * y + artX, pitch, row == draggedRow);
        }
    }
}

static void inventoryUpdateScrollButtons(int up, int down, int offset, int length)
{
    if (up != -1) {
        offset > 0 ? buttonEnable(up) : buttonDisable(up);
    }
    if (down != -1) {
        gInventorySlotsCount < length - offset ? buttonEnable(down) : buttonDisable(down);
    }
}

// The weight line under a list: "%d/%d" for a critter (red when encumbered), a container's
// size over its capacity, any other object's weight; nothing for other items.
static void inventoryRenderWeightLine(Object *object, int x, int centreX)
{
    if (object == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    int y = gInventorySlotsCount * INVENTORY_SLOT_HEIGHT + 39;
    inventoryRestore(x, y, INVENTORY_SLOT_WIDTH, fontGetLineHeight());
    char text[40] = "";
    int color = _colorTable[0x03E0];
    int type = (object->fid & 0xF000000) >> 24;
    if (type == OBJ_TYPE_CRITTER) {
        snprintf(text, sizeof(text), "%d/%d", objectGetInventoryWeight(object),
            critterGetStat(object, STAT_CARRY_WEIGHT));
        if (critterIsEncumbered(object)) {
            color = _colorTable[0x7C00];
        }
    } else if (type == OBJ_TYPE_ITEM) {
        if (itemGetType(object) == ITEM_TYPE_CONTAINER) {
            snprintf(text, sizeof(text), "%d/%d", containerGetTotalSize(object),
                containerGetMaxSize(object));
        }
    } else {
        snprintf(text, sizeof(text), "%d", objectGetInventoryWeight(object));
    }
    inventoryDrawText(centreX - fontGetStringWidth(text) / 2, y, INVENTORY_SLOT_WIDTH, text, color);
    fontSetCurrent(oldFont);
}

void _display_inventory(int offset, int draggedRow, int kind)
{
    if (gInventoryWindow == -1 || _pud == nullptr || kind < 0 || kind > INVENTORY_WINDOW_BARTER) {
        return;
    }
    const InventoryListLayout *layout = &(gInventoryListLayouts[kind]);
    inventoryRestore(layout->cellX, layout->cellY, INVENTORY_SLOT_WIDTH,
        gInventorySlotsCount * INVENTORY_SLOT_HEIGHT);

    if (kind == INVENTORY_WINDOW_PLAYER) {
        inventoryRestore(
            INVENTORY_ARMOR_X, INVENTORY_ARMOR_Y, INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT);
        if (gInventoryLeftHandItem != nullptr
            && gInventoryLeftHandItem == gInventoryRightHandItem) {
            CacheEntry *handle = nullptr;
            int width;
            int height;
            unsigned char *frame = artLockFrameDataReturningSize(
                buildFid(OBJ_TYPE_INTERFACE, 32, 0, 0, 0), &handle, &width, &height);
            if (frame != nullptr && width > 0) {
                inventoryBlit(gInventoryWindow, frame, width, height, width, 152, 284, false);
            }
            if (handle != nullptr) {
                artUnlock(handle);
            }
        } else {
            inventoryRestore(INVENTORY_LEFT_HAND_X, INVENTORY_HAND_Y, 2 * INVENTORY_HAND_WIDTH,
                INVENTORY_HAND_HEIGHT);
        }
    }

    inventoryUpdateScrollButtons(
        gInventoryScrollUpButton, gInventoryScrollDownButton, offset, _pud->length);
    inventoryRenderRows(_pud, offset, draggedRow, layout->artX, layout->artY);

    if (kind == INVENTORY_WINDOW_PLAYER) {
        if (gInventoryRightHandItem != nullptr) {
            int width = gInventoryRightHandItem == gInventoryLeftHandItem ? 2 * INVENTORY_HAND_WIDTH
                                                                          : INVENTORY_HAND_WIDTH;
            inventoryRenderItem(gInventoryRightHandItem, INVENTORY_RIGHT_HAND_X, INVENTORY_HAND_Y,
                std::min(width, windowGetWidth(gInventoryWindow) - INVENTORY_RIGHT_HAND_X),
                INVENTORY_HAND_HEIGHT);
        }
        if (gInventoryLeftHandItem != nullptr
            && gInventoryLeftHandItem != gInventoryRightHandItem) {
            inventoryRenderItem(gInventoryLeftHandItem, INVENTORY_LEFT_HAND_X, INVENTORY_HAND_Y,
                INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT);
        }
        if (gInventoryArmor != nullptr) {
            inventoryRenderItem(gInventoryArmor, INVENTORY_ARMOR_X, INVENTORY_ARMOR_Y,
                INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT);
        }
    } else if (kind == INVENTORY_WINDOW_LOOT) {
        inventoryRenderWeightLine(_stack[0], 180, 212);
    }
    // Only what changed goes to the screen: the list with its labels (and the weight line
    // under it), and the hand and armour slots.
    int bottom = gInventorySlotsCount * INVENTORY_SLOT_HEIGHT + layout->cellY - 1;
    if (kind == INVENTORY_WINDOW_LOOT) {
        bottom = gInventorySlotsCount * INVENTORY_SLOT_HEIGHT + 39 + fontGetLineHeight();
    }
    Rect list = { layout->cellX, layout->cellY, layout->artX + 80 - 1, bottom };
    windowRefreshRect(gInventoryWindow, &list);
    if (kind == INVENTORY_WINDOW_PLAYER) {
        Rect armor = { INVENTORY_ARMOR_X, INVENTORY_ARMOR_Y,
            INVENTORY_ARMOR_X + INVENTORY_HAND_WIDTH - 1,
            INVENTORY_ARMOR_Y + INVENTORY_HAND_HEIGHT - 1 };
        Rect hands = { 152, 284, INVENTORY_RIGHT_HAND_X + 2 * INVENTORY_HAND_WIDTH - 1,
            INVENTORY_HAND_Y + INVENTORY_HAND_HEIGHT + 1 };
        windowRefreshRect(gInventoryWindow, &armor);
        windowRefreshRect(gInventoryWindow, &hands);
    }
}

void _display_target_inventory(int offset, int draggedRow, Inventory *inventory, int kind)
{
    if (gInventoryWindow == -1 || inventory == nullptr
        || (kind != INVENTORY_WINDOW_LOOT && kind != INVENTORY_WINDOW_BARTER)) {
        return;
    }
    const InventoryListLayout *layout = &(gInventoryListLayouts[kind]);
    inventoryRestore(layout->otherCellX, layout->otherCellY, INVENTORY_SLOT_WIDTH,
        gInventorySlotsCount * INVENTORY_SLOT_HEIGHT);
    inventoryUpdateScrollButtons(gSecondaryInventoryScrollUpButton,
        gSecondaryInventoryScrollDownButton, offset, inventory->length);
    inventoryRenderRows(inventory, offset, draggedRow, layout->otherArtX, layout->otherArtY);
    if (kind == INVENTORY_WINDOW_LOOT) {
        inventoryRenderWeightLine(_target_stack[_target_curr_stack], 297, 329);
    }
    windowRefresh(gInventoryWindow);
}

// One picture of the body view into a window: clipped to the box and centred in it.
static void inventoryBlitBodyPicture(
    int window, int fid, int frameIndex, int rotation, int x, int y)
{
    CacheEntry *handle = nullptr;
    Art *art = artLock(fid, &handle);
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    if (art != nullptr && buffer != nullptr && x >= 0 && y >= 0 && x + INVENTORY_BODY_WIDTH <= pitch
        && y + INVENTORY_BODY_HEIGHT <= windowGetHeight(window)) {
        int frame = frameIndex == -1 ? std::max(0, artGetFrameCount(art) - 1) : frameIndex;
        unsigned char *data = artGetFrameData(art, frame, rotation);
        int width = artGetWidth(art, frame, rotation);
        int height = artGetHeight(art, frame, rotation);
        if (data != nullptr && width > 0 && height > 0) {
            int shownWidth = std::min(width, INVENTORY_BODY_WIDTH);
            int shownHeight = std::min(height, INVENTORY_BODY_HEIGHT);
            inventoryBlit(window, data, shownWidth, shownHeight, width,
                x + (INVENTORY_BODY_WIDTH - shownWidth) / 2,
                y + (INVENTORY_BODY_HEIGHT - shownHeight) / 2, true);
        }
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    Rect rect = { x, y, x + INVENTORY_BODY_WIDTH - 1, y + INVENTORY_BODY_HEIGHT - 1 };
    windowRefreshRect(window, &rect);
}

static void inventoryRenderBodyPicture(int fid, int frameIndex, int rotation, int x, int y)
{
    inventoryRestore(x, y, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT);
    inventoryBlitBodyPicture(gInventoryWindow, fid, frameIndex, rotation, x, y);
}

// The barter screen's body views lie in the conversation's barter window, over its panel art.
static void inventoryRenderBarterBody(int fid, int frameIndex, int rotation, int x)
{
    constexpr int y = 25;
    unsigned char *buffer = windowGetBuffer(_barter_back_win);
    int pitch = windowGetWidth(_barter_back_win);
    int rows = windowGetHeight(_barter_back_win);
    if (buffer == nullptr || x + INVENTORY_BODY_WIDTH > pitch || y + INVENTORY_BODY_HEIGHT > rows) {
        return;
    }
    CacheEntry *handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char *panel = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, gGameDialogSpeakerIsPartyMember ? 420 : 111, 0, 0, 0), &handle,
        &width, &height);
    if (panel != nullptr && x + INVENTORY_BODY_WIDTH <= width
        && y + INVENTORY_BODY_HEIGHT <= height) {
        inventoryBlit(_barter_back_win, panel + y * width + x, INVENTORY_BODY_WIDTH,
            INVENTORY_BODY_HEIGHT, width, x, y, false);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    inventoryBlitBodyPicture(_barter_back_win, fid, frameIndex, rotation, x, y);
}

void _display_body(int fid, int kind)
{
    if (getTicksSince(gInventoryWindowDudeRotationTimestamp) < INVENTORY_BODY_TURN_MS) {
        return;
    }
    gInventoryWindowDudeRotation = (gInventoryWindowDudeRotation + 1) % 6;

    if (gInventoryWindow != -1 && kind == INVENTORY_WINDOW_BARTER) {
        inventoryRenderBarterBody(
            gInventoryWindowDudeFid, 0, fid == -1 ? gInventoryWindowDudeRotation : 3, 15);
        Object *other = _target_stack[_target_curr_stack];
        if (fid != -1) {
            inventoryRenderBarterBody(fid, -1, other != nullptr ? other->rotation : 0, 560);
        }
    } else if (gInventoryWindow != -1 && kind >= 0 && kind <= INVENTORY_WINDOW_LOOT) {
        static const int kBoxes[3][4] = { { 176, 37, 297, 37 }, { 176, 37, 297, 37 },
            { 48, 39, 426, 39 } };
        int ownRotation = fid == -1 ? gInventoryWindowDudeRotation : 3;
        inventoryRenderBodyPicture(
            gInventoryWindowDudeFid, 0, ownRotation, kBoxes[kind][0], kBoxes[kind][1]);
        if (fid != -1) {
            Object *other = _target_stack[_target_curr_stack];
            int rotation = other != nullptr ? other->rotation : 0;
            inventoryRenderBodyPicture(fid, -1, rotation, kBoxes[kind][2], kBoxes[kind][3]);
        }
    }
    gInventoryWindowDudeRotationTimestamp = getTicks();
}

void _adjust_fid()
{
    Object *dude = _inven_dude;
    if (dude == nullptr) {
        return;
    }
    if (!inventoryIsCritter(dude)) {
        gInventoryWindowDudeFid = dude->fid;
        return;
    }
    int base = _art_obrin_guy_num;
    Object *armor = critterGetArmor(dude);
    if (armor != nullptr) {
        int artNumber = critterGetStat(dude, STAT_GENDER) == 1 ? armorGetFemaleFid(armor)
                                                               : armorGetMaleFid(armor);
        if (artNumber != -1) {
            base = artNumber;
        }
    }
    Object *item = inventoryHandItem(dude, interfaceGetCurrentHand());
    int weaponCode = 0;
    if (item != nullptr && itemGetType(item) == ITEM_TYPE_WEAPON) {
        weaponCode = std::max(0, weaponGetAnimationCode(item));
    }
    gInventoryWindowDudeFid = buildFid(OBJ_TYPE_CRITTER, base, 0, weaponCode, 0);
}

int inventoryPushContainer(Object *container, bool otherSide, int kind)
{
    int *depth = otherSide ? &_target_curr_stack : &_curr_stack;
    if (container == nullptr || *depth >= INVENTORY_MAX_DEPTH) {
        return -1;
    }
    (*depth)++;
    if (otherSide) {
        _target_stack[*depth] = container;
        _target_stack_offset[*depth] = 0;
        _target_pud = &(container->data.inventory);
        _display_body(container->fid, kind);
        _display_target_inventory(0, -1, _target_pud, kind);
    } else {
        _stack[*depth] = container;
        _stack_offset[*depth] = 0;
        _inven_dude = container;
        _pud = &(container->data.inventory);
        _adjust_fid();
        _display_body(-1, kind);
        _display_inventory(0, -1, kind);
    }
    return 0;
}

void _container_exit(int code, int kind)
{
    if (code == 2500 && _curr_stack > 0) {
        _curr_stack--;
        _inven_dude = _stack[_curr_stack];
        _pud = _inven_dude != nullptr ? &(_inven_dude->data.inventory) : nullptr;
        _adjust_fid();
        _display_body(-1, kind);
        _display_inventory(_stack_offset[_curr_stack], -1, kind);
    } else if (code == 2501 && _target_curr_stack > 0) {
        _target_curr_stack--;
        Object *parent = _target_stack[_target_curr_stack];
        _target_pud = parent != nullptr ? &(parent->data.inventory) : nullptr;
        if (parent != nullptr) {
            _display_body(parent->fid, kind);
        }
        _display_target_inventory(_target_stack_offset[_target_curr_stack], -1, _target_pud, kind);
        if (gInventoryWindow != -1) {
            windowRefresh(gInventoryWindow);
        }
    }
}

void inventorySetCursor(int mode)
{
    gInventoryCursor = mode;
    if (mode == 1 && _im_value != -1) {
        inventoryItemSlotOnMouseEnter(-1, _im_value);
    } else if (mode >= 0 && mode < INVENTORY_CURSOR_COUNT) {
        inventoryShowCursor(mode);
    }
}

void inventoryItemSlotOnMouseEnter(int, int code)
{
    _im_value = code;
    if (gInventoryCursor != 1) {
        return;
    }
    Object *item = nullptr;
    _inven_from_button(code, &item, nullptr, nullptr);
    if (item == nullptr) {
        inventoryShowCursor(1);
        return;
    }
    int x;
    int y;
    mouseGetPosition(&x, &y);
    Rect rect {};
    windowGetRect(gInventoryWindow, &rect);
    gameMouseRenderPrimaryAction(x - rect.left, y - rect.top, GAME_MOUSE_ACTION_MENU_ITEM_LOOK,
        gInventoryWindowMaxX, gInventoryWindowMaxY);
    int hotX = 0;
    int hotY = 0;
    _gmouse_3d_pick_frame_hot(&hotX, &hotY);
    inventoryShowCursorImage(2, hotX, hotY);
    if (item != _last_target) {
        _obj_look_at_func(_stack[0], item, gInventoryPrintItemDescriptionHandler);
        _last_target = item;
    }
}

void inventoryItemSlotOnMouseExit(int, int)
{
    if (gInventoryCursor == 1) {
        inventoryShowCursor(1);
    }
    _im_value = -1;
}

// ---- Summary and item description ----

static void inventoryRenderHandBlock(Object *owner, int hand, int y, int lineHeight)
{
    Object *item = hand == HAND_LEFT ? gInventoryLeftHandItem : gInventoryRightHandItem;
    int green = _colorTable[0x03E0];
    int action = INTERFACE_ITEM_ACTION_USE;
    if (owner == gDude) {
        int actions[2] = { 0, 0 };
        interfaceGetItemActions(&actions[HAND_LEFT], &actions[HAND_RIGHT]);
        action = actions[hand];
    }
    bool secondary = owner == gDude
        && (action == INTERFACE_ITEM_ACTION_SECONDARY
            || action == INTERFACE_ITEM_ACTION_SECONDARY_AIMING);
    char text[120];

    if (item == nullptr) {
        inventoryDrawText(INVENTORY_SUMMARY_X, y, 120, inventoryMessage(14), green);
        int mode;
        if (owner == gDude) {
            mode = hand == HAND_LEFT ? unarmedGetPunchHitMode(secondary)
                                     : unarmedGetKickHitMode(secondary);
        } else {
            mode = hand == HAND_LEFT ? HIT_MODE_PUNCH : HIT_MODE_KICK;
        }
        int minDamage = 0;
        int maxDamage = 0;
        int bonus = unarmedGetDamage(mode, &minDamage, &maxDamage);
        const char *label = inventoryMessage(24);
        if (label != nullptr) {
            snprintf(text, sizeof(text), "%s %d-%d", label, minDamage + bonus,
                maxDamage + bonus + critterGetStat(owner, STAT_MELEE_DAMAGE));
            inventoryDrawText(INVENTORY_SUMMARY_X, y + lineHeight, 120, text, green);
        }
        return;
    }

    int type = itemGetType(item);
    if (type == ITEM_TYPE_WEAPON) {
        inventoryDrawText(INVENTORY_SUMMARY_X, y, 140, itemGetName(item), green);
        int mode = hand == HAND_LEFT ? HIT_MODE_LEFT_WEAPON_PRIMARY : HIT_MODE_RIGHT_WEAPON_PRIMARY;
        if (secondary) {
            mode++;
        }
        int range = weaponGetRange(owner, mode);
        int minDamage = 0;
        int maxDamage = 0;
        weaponGetDamageMinMax(item, &minDamage, &maxDamage);
        int attackType = weaponGetAttackTypeForHitMode(item, mode);
        bool hth = attackType == ATTACK_TYPE_UNARMED || attackType == ATTACK_TYPE_MELEE;
        int meleeBonus = 0;
        if (hth) {
            meleeBonus = critterGetStat(owner, STAT_MELEE_DAMAGE);
            if (damageModGetBonusHthDamageFix() && !damageModGetDisplayBonusDamage()) {
                meleeBonus -= 2 * perkGetRank(gDude, 2);
            }
        }
        const char *damageLabel = inventoryMessage(15);
        if (attackType == ATTACK_TYPE_RANGED || range > 1) {
            if (damageModGetDisplayBonusDamage() && owner == gDude
                && attackType == ATTACK_TYPE_RANGED) {
                int bonus = 2 * perkGetRank(gDude, 4);
                minDamage += bonus;
                maxDamage += bonus;
            }
            const char *rangeLabel = inventoryMessage(16);
            if (damageLabel != nullptr && rangeLabel != nullptr) {
                snprintf(text, sizeof(text), "%s %d-%d   %s %d", damageLabel, minDamage,
                    maxDamage + meleeBonus, rangeLabel, range);
                inventoryDrawText(INVENTORY_SUMMARY_X, y + lineHeight, 140, text, green);
            }
        } else {
            if (damageModGetBonusHthDamageFix() && damageModGetDisplayBonusDamage()
                && owner == gDude && hth) {
                minDamage += 2 * perkGetRank(gDude, 2);
            }
            if (damageLabel != nullptr) {
                snprintf(
                    text, sizeof(text), "%s %d-%d", damageLabel, minDamage, maxDamage + meleeBonus);
                inventoryDrawText(INVENTORY_SUMMARY_X, y + lineHeight, 140, text, green);
            }
        }
        int capacity = ammoGetCapacity(item);
        const char *ammoLabel = inventoryMessage(17);
        if (capacity > 0 && ammoLabel != nullptr) {
            int loaded = ammoGetQuantity(item);
            int ammoPid = weaponGetAmmoTypePid(item);
            char *ammoName = loaded > 0 && ammoPid != -1 ? protoGetName(ammoPid) : nullptr;
            if (ammoName != nullptr) {
                snprintf(text, sizeof(text), "%s %d/%d %s", ammoLabel, loaded, capacity, ammoName);
            } else {
                snprintf(text, sizeof(text), "%s %d/%d", ammoLabel, loaded, capacity);
            }
            inventoryDrawText(INVENTORY_SUMMARY_X, y + 2 * lineHeight, 140, text, green);
        }
    } else if (type == ITEM_TYPE_ARMOR) {
        inventoryDrawText(INVENTORY_SUMMARY_X, y, 140, itemGetName(item), green);
        inventoryDrawText(INVENTORY_SUMMARY_X, y + lineHeight, 120, inventoryMessage(18), green);
    } else {
        inventoryDrawText(INVENTORY_SUMMARY_X, y, 140, itemGetName(item), green);
    }
}

void inventoryRenderSummary()
{
    Object *owner = _stack[0];
    if (gInventoryWindow == -1 || owner == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    int lineHeight = fontGetLineHeight();
    int green = _colorTable[0x03E0];
    const int x = INVENTORY_SUMMARY_X;
    inventoryRestore(x, INVENTORY_SUMMARY_Y, INVENTORY_SUMMARY_WIDTH, INVENTORY_SUMMARY_HEIGHT);
    inventoryDrawText(x, INVENTORY_SUMMARY_Y, 80, critterGetName(owner), green);
    inventoryDrawLine(x, 440, INVENTORY_SUMMARY_Y + 3 * lineHeight / 2, green);

    char text[80];
    int y = INVENTORY_SUMMARY_Y + 2 * lineHeight;
    for (int stat = 0; stat < 7; stat++) {
        inventoryDrawText(x, y + stat * lineHeight, 80, inventoryMessage(stat), green);
        snprintf(text, sizeof(text), "%d", critterGetStat(owner, stat));
        inventoryDrawText(321, y + stat * lineHeight, 80, text, green);
    }

    static const int kRows[7][2] = { { STAT_CURRENT_HIT_POINTS, STAT_MAXIMUM_HIT_POINTS },
        { STAT_ARMOR_CLASS, -1 }, { 17, 24 }, { 18, 25 }, { 19, 26 }, { 20, 27 }, { 23, 30 } };
    for (int row = 0; row < 7; row++) {
        int lineY = y + row * lineHeight;
        inventoryDrawText(337, lineY, 80, inventoryMessage(7 + row), green);
        int first = critterGetStat(owner, kRows[row][0]);
        if (row == 0) {
            snprintf(text, sizeof(text), "%d/%d", first, critterGetStat(owner, kRows[row][1]));
        } else if (row == 1) {
            snprintf(text, sizeof(text), "   %d", first);
        } else {
            snprintf(text, sizeof(text), "%d/%d%%", first, critterGetStat(owner, kRows[row][1]));
        }
        inventoryDrawText(401, lineY, 80, text, green);
    }
    inventoryDrawLine(x, 440, 9 * lineHeight + 48, green);
    inventoryDrawLine(x, 440, 13 * lineHeight + 48, green);

    y = INVENTORY_SUMMARY_Y + 10 * lineHeight;
    inventoryRenderHandBlock(owner, HAND_LEFT, y, lineHeight);
    y += 4 * lineHeight;
    inventoryRenderHandBlock(owner, HAND_RIGHT, y, lineHeight);
    y += 4 * lineHeight;

    const char *weightLabel = inventoryMessage(20);
    if (weightLabel != nullptr) {
        int weight = objectGetInventoryWeight(owner);
        if (inventoryIsCritter(owner)) {
            snprintf(text, sizeof(text), "%s %d/%d", weightLabel, weight,
                critterGetStat(owner, STAT_CARRY_WEIGHT));
            inventoryDrawText(
                312, y, 120, text, critterIsEncumbered(owner) ? _colorTable[0x7C00] : green);
        } else {
            snprintf(text, sizeof(text), "%s %d", weightLabel, weight);
            inventoryDrawText(327, y, 80, text, green);
        }
    }
    fontSetCurrent(oldFont);
    windowRefresh(gInventoryWindow);
}

// A word wider than the panel is drawn clipped only when it is the whole text; after other
// words it is refused.
void inventoryRenderItemDescription(const char *text)
{
    if (text == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    int lineHeight = fontGetLineHeight();
    int green = _colorTable[0x03E0];
    std::string rest = text;
    bool whole = true;
    while (!rest.empty()) {
        _inven_display_msg_line++;
        if (_inven_display_msg_line > INVENTORY_MSG_MAX_LINES) {
            debugPrint("\nError: inven_display_msg: out of bounds!");
            break;
        }
        int y = INVENTORY_SUMMARY_Y + _inven_display_msg_line * lineHeight;
        std::string piece = rest;
        rest.clear();
        if (fontGetStringWidth(piece.c_str()) > INVENTORY_SUMMARY_WIDTH) {
            size_t space = piece.find(' ', 1);
            if (space == std::string::npos && whole) {
                inventoryDrawText(
                    INVENTORY_SUMMARY_X, y, INVENTORY_SUMMARY_WIDTH, piece.c_str(), green);
                break;
            }
            if (space != std::string::npos) {
                // The last space before which the text fits, else the first one.
                size_t cut = space;
                for (size_t at = piece.find(' ', space + 1); at != std::string::npos;
                     at = piece.find(' ', at + 1)) {
                    if (fontGetStringWidth(piece.substr(0, at).c_str())
                        > INVENTORY_SUMMARY_WIDTH - 1) {
                        break;
                    }
                    cut = at;
                }
                rest = piece.substr(cut + 1);
                piece.resize(cut);
            }
        }
        if (fontGetStringWidth(piece.c_str()) > INVENTORY_SUMMARY_WIDTH) {
            debugPrint("\nError: inven_display_msg: word too long!");
            break;
        }
        inventoryDrawText(INVENTORY_SUMMARY_X, y, INVENTORY_SUMMARY_WIDTH, piece.c_str(), green);
        whole = false;
    }
    fontSetCurrent(oldFont);
}

// A message's "%d" filled with the number; the rest is shown as written, so that a message
// file cannot hand the formatter arguments that are not there.
static std::string inventoryFormatNumber(const char *format, int number)
{
    std::string text = format;
    size_t at = text.find("%d");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(number));
    }
    return text;
}

void inventoryExamineItem(Object *critter, Object *item)
{
    if (gInventoryWindow == -1 || item == nullptr) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    int lineHeight = fontGetLineHeight();
    inventoryRestore(INVENTORY_SUMMARY_X, INVENTORY_SUMMARY_Y, INVENTORY_SUMMARY_WIDTH,
        INVENTORY_SUMMARY_HEIGHT);
    _inven_display_msg_line = 0;
    inventoryRenderItemDescription(objectGetName(item));
    _inven_display_msg_line++;
    int y = lineHeight * (_inven_display_msg_line - 1) + lineHeight / 2 + 49;
    inventoryDrawLine(INVENTORY_SUMMARY_X, 440, y, _colorTable[0x03E0]);

    _obj_examine_func(critter, item, inventoryRenderItemDescription);

    int weight = itemGetWeight(item);
    if (weight > 0) {
        MessageListItem message;
        message.number = weight == 1 ? 541 : 540;
        if (!messageListGetItem(&gProtoMessageList, &message)) {
            debugPrint("\nError: Couldn't find message!");
        } else {
            std::string text = inventoryFormatNumber(message.text, weight).substr(0, 39);
            inventoryRenderItemDescription(text.c_str());
        }
    }
    fontSetCurrent(oldFont);
    windowRefresh(gInventoryWindow);
}

// ---- The player's inventory screen ----

// The drop areas, inclusive window rectangles.
static constexpr Rect INVENTORY_LEFT_HAND_AREA = { 154, 286, 244, 347 };
static constexpr Rect INVENTORY_RIGHT_HAND_AREA = { 245, 286, 335, 347 };
static constexpr Rect INVENTORY_ARMOR_AREA = { 154, 183, 244, 244 };
static constexpr Rect INVENTORY_BODY_AREA = { 176, 37, 236, 137 };

static bool inventoryPointIn(const Rect &rect, int x, int y)
{
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

static bool inventoryIsHandSlot(Object **slot)
{
    return slot == &gInventoryLeftHandItem || slot == &gInventoryRightHandItem;
}

// Empties a source slot; an item held in both hands leaves both, and worn armour takes its
// values off the owner.
static void inventoryClearSourceSlot(Object *item, Object **slot)
{
    if (slot == nullptr) {
        return;
    }
    if (inventoryIsHandSlot(slot) && gInventoryLeftHandItem == item
        && gInventoryRightHandItem == item) {
        gInventoryLeftHandItem = nullptr;
        gInventoryRightHandItem = nullptr;
    }
    if (slot == &gInventoryArmor && item != nullptr) {
        _adjust_ac(_stack[0], item, nullptr);
    }
    *slot = nullptr;
}

// The item leaving a hand that also holds it in the other one empties both.
static void inventoryEmptyHand(Object **hand, Object *item, Object **otherPtr)
{
    Object **other =
        hand == &gInventoryLeftHandItem ? &gInventoryRightHandItem : &gInventoryLeftHandItem;
    *otherPtr = nullptr;
    if (*other == item && item != nullptr) {
        *otherPtr = item;
        *other = nullptr;
    }
    *hand = nullptr;
}

void _switch_hand(Object *item, Object **handSlot, Object **sourceSlot, int sourceRow)
{
    Object *held = *handSlot;
    if (held != nullptr && itemGetType(held) == ITEM_TYPE_WEAPON
        && itemGetType(item) == ITEM_TYPE_AMMO) {
        return;
    }

    bool fromArmor = sourceSlot == &gInventoryArmor;
    if (held != nullptr
        && (sourceRow != -1 || (fromArmor && itemGetType(held) != ITEM_TYPE_ARMOR))) {
        if (sourceRow != -1 && itemRemove(_inven_dude, item, 1) != 0) {
            return;
        }
        Object *alsoHeld = nullptr;
        inventoryEmptyHand(handSlot, held, &alsoHeld);
        if (itemAdd(_inven_dude, held, 1) != 0) {
            if (sourceRow != -1) {
                itemAdd(_inven_dude, item, 1);
            }
            *handSlot = held;
            if (alsoHeld != nullptr) {
                *(handSlot == &gInventoryLeftHandItem ? &gInventoryRightHandItem
                                                      : &gInventoryLeftHandItem) = alsoHeld;
            }
            return;
        }
        inventoryClearSourceSlot(item, sourceSlot);
        *handSlot = item;
        return;
    }

    if (held != nullptr) {
        if (fromArmor) {
            _adjust_ac(_stack[0], item, held);
        }
        *sourceSlot = held;
        *handSlot = item;
        return;
    }

    if (sourceRow != -1 && itemRemove(_inven_dude, item, 1) != 0) {
        return;
    }
    inventoryClearSourceSlot(item, sourceSlot);
    *handSlot = item;
}

int _drop_into_container(
    Object *container, Object *item, int sourceRow, Object **sourceSlot, int count)
{
    int quantity = 1;
    if (count > 1) {
        quantity = inventoryQuantitySelect(item, count);
        if (quantity == -1) {
            return -1;
        }
    }

    if (sourceRow == -1) {
        int rc = itemAttemptAdd(container, item, quantity);
        if (rc != 0) {
            return rc;
        }
    } else {
        if (itemRemove(_inven_dude, item, quantity) != 0) {
            return -1;
        }
        int rc = itemAttemptAdd(container, item, quantity);
        if (rc != 0) {
            itemAdd(_inven_dude, item, quantity);
            return rc;
        }
    }
    inventoryClearSourceSlot(item, sourceSlot);
    return 0;
}

// The index of the object's entry in the current list, or -1.
static int inventoryEntryIndex(Object *item)
{
    for (int index = 0; _pud != nullptr && index < _pud->length; index++) {
        if (_pud->items[index].item == item) {
            return index;
        }
    }
    return -1;
}

// The weapon leaves the list while it loads, so that it loads as one object, and always comes
// back. An emptied box is destroyed and the next box comes from the same stack.
int _drop_ammo_into_weapon(Object *weapon, Object *ammo, Object **sourceSlot, int count, int)
{
    if (itemGetType(weapon) != ITEM_TYPE_WEAPON || itemGetType(ammo) != ITEM_TYPE_AMMO
        || !weaponCanBeReloadedWith(weapon, ammo)) {
        return -1;
    }
    int boxes = 1;
    if (count > 1) {
        boxes = inventoryQuantitySelect(ammo, count);
    }
    if (boxes <= 0) {
        return -1;
    }

    bool takenOut = itemRemove(_inven_dude, weapon, 1) == 0;
    bool loaded = false;
    int result = 0;
    for (int box = 0; box < boxes && ammo != nullptr; box++) {
        int left = weaponReload(weapon, ammo);
        if (left == 0) {
            loaded = true;
            int pid = ammo->pid;
            int index = sourceSlot == nullptr ? inventoryEntryIndex(ammo) : -1;
            inventoryClearSourceSlot(ammo, sourceSlot);
            sourceSlot = nullptr;
            _obj_destroy(ammo);
            ammo = nullptr;
            if (index != -1 && index < _pud->length && _pud->items[index].item->pid == pid) {
                ammo = _pud->items[index].item;
            }
        } else if (left == -1) {
            if (!loaded) {
                result = -1;
            }
            break;
        } else {
            loaded = true;
            break;
        }
    }

    if (takenOut) {
        itemAdd(_inven_dude, weapon, 1);
    }
    if (result == 0) {
        char *sound = sfxBuildWeaponName(0, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr);
        if (sound != nullptr) {
            soundPlayFile(sound);
        }
    }
    return result;
}

static void inventorySetPlayerLight(int radius)
{
    Rect rect;
    objectSetLight(gDude, radius, 0x10000, &rect);
    tileWindowRefreshRect(&rect, gDude->elevation);
}

// The drop of a picked-up item at a window point, by the area it lands in.
static void inventoryDropAt(
    Object *item, Object **sourceSlot, int sourceRow, int count, int code, int x, int y)
{
    Object *owner = _stack[0];
    int offset = _stack_offset[_curr_stack];
    if (x >= 46 && x <= 110 && y >= 35 && y <= 35 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount) {
        InventoryEntry *entry = inventoryRowEntry(_pud, offset, (y - 39) / INVENTORY_SLOT_HEIGHT);
        if (entry != nullptr && entry->item != item) {
            Object *target = entry->item;
            if (itemGetType(target) == ITEM_TYPE_CONTAINER) {
                if (_drop_into_container(target, item, sourceRow, sourceSlot, count) == 0) {
                    return;
                }
            } else if (_drop_ammo_into_weapon(target, item, sourceSlot, count, code) == 0) {
                return;
            }
        }
        if (sourceSlot != nullptr) {
            bool both = gInventoryLeftHandItem == item && gInventoryRightHandItem == item;
            *sourceSlot = nullptr;
            if (both) {
                gInventoryLeftHandItem = nullptr;
                gInventoryRightHandItem = nullptr;
            }
            if (itemAdd(_inven_dude, item, 1) != 0) {
                *sourceSlot = item;
                if (both) {
                    gInventoryLeftHandItem = item;
                    gInventoryRightHandItem = item;
                }
            } else if (sourceSlot == &gInventoryArmor) {
                _adjust_ac(owner, item, nullptr);
            }
        }
        return;
    }

    for (Object **hand : { &gInventoryLeftHandItem, &gInventoryRightHandItem }) {
        const Rect &area =
            hand == &gInventoryLeftHandItem ? INVENTORY_LEFT_HAND_AREA : INVENTORY_RIGHT_HAND_AREA;
        if (!inventoryPointIn(area, x, y)) {
            continue;
        }
        Object *held = *hand;
        if (held != nullptr && held != item && itemGetType(held) == ITEM_TYPE_CONTAINER) {
            _drop_into_container(held, item, sourceRow, sourceSlot, count);
        } else if (held == nullptr
            || _drop_ammo_into_weapon(held, item, sourceSlot, count, code) != 0) {
            _switch_hand(item, hand, sourceSlot, sourceRow);
        }
        return;
    }

    if (inventoryPointIn(INVENTORY_ARMOR_AREA, x, y)) {
        if (itemGetType(item) != ITEM_TYPE_ARMOR) {
            return;
        }
        Object *oldArmor = gInventoryArmor;
        if (sourceSlot == nullptr && itemRemove(_inven_dude, item, 1) != 0) {
            return;
        }
        if (oldArmor != nullptr) {
            if (sourceSlot != nullptr) {
                Object *alsoHeld = nullptr;
                if (inventoryIsHandSlot(sourceSlot)) {
                    inventoryEmptyHand(sourceSlot, item, &alsoHeld);
                }
                *sourceSlot = oldArmor;
            } else if (itemAdd(_inven_dude, oldArmor, 1) != 0) {
                itemAdd(_inven_dude, item, 1);
                return;
            }
            _adjust_ac(owner, oldArmor, item);
        } else {
            Object *alsoHeld = nullptr;
            if (inventoryIsHandSlot(sourceSlot)) {
                inventoryEmptyHand(sourceSlot, item, &alsoHeld);
            } else if (sourceSlot != nullptr) {
                *sourceSlot = nullptr;
            }
            _adjust_ac(owner, nullptr, item);
        }
        gInventoryArmor = item;
        return;
    }

    if (inventoryPointIn(INVENTORY_BODY_AREA, x, y) && _curr_stack > 0) {
        _drop_into_container(_stack[_curr_stack - 1], item, sourceRow, sourceSlot, count);
    }
}

// Picks the item under a slot code off the screen; false for an empty slot.
static bool inventoryPickUp(
    int code, Object **itemPtr, Object ***slotPtr, int *countPtr, int *rowPtr)
{
    int count = _inven_from_button(code, itemPtr, slotPtr, nullptr);
    Object *item = *itemPtr;
    if (count == 0 || item == nullptr) {
        return false;
    }
    *countPtr = count;
    *rowPtr = code >= 1000 && code < 1006 ? code - 1000 : -1;
    if (*slotPtr != nullptr) {
        if (gInventoryLeftHandItem == item && gInventoryRightHandItem == item) {
            inventoryRestore(INVENTORY_LEFT_HAND_X, INVENTORY_HAND_Y, 2 * INVENTORY_HAND_WIDTH,
                INVENTORY_HAND_HEIGHT);
        } else {
            int x = *slotPtr == &gInventoryRightHandItem ? INVENTORY_RIGHT_HAND_X
                                                         : INVENTORY_LEFT_HAND_X;
            int y = *slotPtr == &gInventoryArmor ? INVENTORY_ARMOR_Y : INVENTORY_HAND_Y;
            inventoryRestore(x, y, INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT);
        }
    } else if (count < 2) {
        inventoryRestore(
            46, 35 + INVENTORY_SLOT_HEIGHT * *rowPtr, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT);
    } else {
        _display_inventory(_stack_offset[_curr_stack], *rowPtr, INVENTORY_WINDOW_PLAYER);
    }
    if (gInventoryWindow != -1) {
        windowRefresh(gInventoryWindow);
    }
    if (_stack[0] == gDude && item == inventoryHandItem(gDude, interfaceGetCurrentHand())) {
        inventorySetPlayerLight(4);
    }
    return true;
}

static void inventoryAfterDrop()
{
    _adjust_fid();
    inventoryRenderSummary();
    _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_PLAYER);
    inventorySetCursor(0);
    if (_stack[0] == gDude) {
        Object *active = inventoryHandItem(gDude, interfaceGetCurrentHand());
        if (active != nullptr) {
            inventorySetPlayerLight(std::max(4, active->lightDistance));
        }
    }
}

void inventoryDragItem(int code, int x, int y)
{
    Object *item = nullptr;
    Object **slot = nullptr;
    int count = 0;
    int row = -1;
    if (!inventoryPickUp(code, &item, &slot, &count, &row)) {
        return;
    }
    inventoryDropAt(item, slot, row, count, code, x, y);
    inventoryAfterDrop();
}

// The item's picture follows the mouse until the left button is let go; the window point of
// the release.
static void inventoryCarryWithMouse(Object *item, int kind, int *x, int *y)
{
    CacheEntry *handle = nullptr;
    Art *art = artLock(itemGetInventoryFid(item), &handle);
    if (art != nullptr && artGetFrameData(art, 0, 0) != nullptr) {
        int width = artGetWidth(art, 0, 0);
        int height = artGetHeight(art, 0, 0);
        mouseSetFrame(artGetFrameData(art, 0, 0), width, height, width, width / 2, height / 2, 0);
    }
    soundPlayFile("ipickup1");
    while ((mouse_get_last_buttons() & MOUSE_BUTTON_LEFT) != 0 && _game_user_wants_to_quit == 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        if (kind == INVENTORY_WINDOW_PLAYER) {
            _display_body(-1, INVENTORY_WINDOW_PLAYER);
        }
        screenKitEndFrame();
    }
    soundPlayFile("iputdown");
    // The cursor leaves the item's art before that art goes back to the cache.
    inventorySetCursor(0);
    if (handle != nullptr) {
        artUnlock(handle);
    }
    mouseGetPositionInWindow(gInventoryWindow, x, y);
}

// The drag of the loop: the item follows the mouse until the left button is let go.
static void inventoryDragWithMouse(int code)
{
    Object *item = nullptr;
    Object **slot = nullptr;
    int count = 0;
    int row = -1;
    if (!inventoryPickUp(code, &item, &slot, &count, &row)) {
        return;
    }
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_PLAYER, &x, &y);
    inventoryDropAt(item, slot, row, count, code, x, y);
    inventoryAfterDrop();
}

int inventoryPlayerScreenStart()
{
    if (_inven_dude == nullptr) {
        _inven_dude = gDude;
    }
    if ((gCombatState & 0x01) != 0 && _combat_whose_turn() != _inven_dude) {
        return -1;
    }
    if (inventoryScreenEnter(GAME_MODE_INVENTORY) == -1) {
        return -1;
    }

    // Scripts can force perk ranks: a rank above 2 must not give points back.
    int cost = 0;
    if ((gCombatState & 0x01) != 0 && _inven_dude == gDude) {
        cost = std::max(0, (2 - perkGetRank(gDude, INVENTORY_PERK_LOWER_OPEN_COST)) * 2);
        if (cost > 0 && gDude->data.critter.ap < cost) {
            const char *message = inventoryMessage(19);
            if (message != nullptr) {
                displayMonitorAddMessage(message);
            }
            inventoryCommonFree();
            return -1;
        }
    }

    Object *owner = _inven_dude;
    gInventoryWornAtOpen = nullptr;
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if ((inventory->items[index].item->flags & OBJECT_WORN) != 0) {
            gInventoryWornAtOpen = inventory->items[index].item;
            break;
        }
    }

    inventoryStartOwnStack(owner, 6);

    if (inventoryWindowCreate(INVENTORY_WINDOW_PLAYER) == -1) {
        inventoryCommonFree();
        return -1;
    }
    if (cost > 0) {
        gDude->data.critter.ap -= cost;
        interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
    }

    for (int row = 0; row < gInventorySlotsCount; row++) {
        inventoryCreateSlotButton(46, 35 + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT, 1000 + row);
    }
    inventoryCreateSlotButton(INVENTORY_RIGHT_HAND_X, INVENTORY_HAND_Y, INVENTORY_HAND_WIDTH,
        INVENTORY_HAND_HEIGHT, 1006);
    inventoryCreateSlotButton(
        INVENTORY_LEFT_HAND_X, INVENTORY_HAND_Y, INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT, 1007);
    inventoryCreateSlotButton(
        INVENTORY_ARMOR_X, INVENTORY_ARMOR_Y, INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT, 1008);

    inventoryCreateDoneButton(437, 329);
    inventoryCreateScrollButtons(128, 39, 62, &gInventoryScrollUpButton,
        &gInventoryScrollDownButton, KEY_ARROW_UP, KEY_ARROW_DOWN);
    buttonCreate(gInventoryWindow, 176, 37, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT, -1, -1,
        2500, -1, nullptr, nullptr, nullptr, 0);

    inventoryTakeHandsOut(owner);
    _adjust_fid();
    _gmouse_disable(0);
    reg_anim_clear(owner);
    inventoryRenderSummary();
    _display_inventory(0, -1, INVENTORY_WINDOW_PLAYER);
    inventorySetCursor(0);
    return 0;
}

void inventoryPlayerScreenEnd()
{
    _inven_dude = _stack[0] != nullptr ? _stack[0] : gDude;
    _adjust_fid();
    if (_inven_dude == gDude) {
        Rect rect;
        objectSetFid(gDude, gInventoryWindowDudeFid, &rect);
        tileWindowRefreshRect(&rect, gDude->elevation);
        if (gInventoryArmor != gInventoryWornAtOpen) {
            interfaceRenderArmorClass(true);
        }
    }
    _exit_inventory();
    inventoryCommonFree();
    if (_inven_dude == gDude) {
        interfaceUpdateItems(false, -1, -1);
    }
}

// The own list's keys in the player's and the use-on screens; true when the code was one.
static bool inventoryListKey(int code, int kind)
{
    if (_pud == nullptr) {
        return false;
    }
    int length = _pud->length;
    int slots = gInventorySlotsCount;
    int *offset = &(_stack_offset[_curr_stack]);
    switch (code) {
        case KEY_HOME:
            *offset = 0;
            break;
        case KEY_ARROW_UP:
            if (*offset > 0) {
                (*offset)--;
            }
            break;
        case KEY_PAGE_UP:
            *offset = std::max(0, *offset - slots);
            break;
        case KEY_END:
            *offset = std::max(0, length - slots);
            break;
        case KEY_ARROW_DOWN:
            if (*offset + slots < length) {
                (*offset)++;
            }
            break;
        case KEY_PAGE_DOWN:
            *offset += slots;
            if (length <= *offset + slots) {
                *offset = std::max(0, length - slots);
            }
            break;
        case 2500:
            _container_exit(2500, kind);
            return true;
        case 17:  // Ctrl-Q
        case 24:  // Ctrl-X
            return screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT);
        default:
            return false;
    }
    _display_inventory(*offset, -1, kind);
    return true;
}

void inventoryPlayerScreenHandleKey(int code)
{
    inventoryListKey(code, INVENTORY_WINDOW_PLAYER);
}

void inventoryOpen()
{
    if (inventoryPlayerScreenStart() == -1) {
        return;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (code == 'i' || code == 'I' || code == KEY_ESCAPE || _game_user_wants_to_quit != 0) {
            break;
        }
        _display_body(-1, INVENTORY_WINDOW_PLAYER);
        if (gameGetState() == GAME_STATE_DIALOG_PENDING) {
            break;
        }
        inventoryPlayerScreenHandleKey(code);

        int event = mouseGetEvent();
        if ((event & MOUSE_EVENT_RIGHT_BUTTON_DOWN) != 0
            && (event & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) == 0) {
            if (gInventoryCursor == 0) {
                inventorySetCursor(1);
            } else {
                inventorySetCursor(0);
                inventoryRenderSummary();
                windowRefresh(gInventoryWindow);
            }
        } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
            int wheelX;
            int wheelY;
            mouseGetWheel(&wheelX, &wheelY);
            if (wheelY != 0
                && mouseHitTestInWindow(gInventoryWindow, 46, 35, 110,
                    35 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount)) {
                inventoryPlayerScreenHandleKey(wheelY > 0 ? KEY_ARROW_UP : KEY_ARROW_DOWN);
            }
        } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && code >= 1000 && code <= 1008) {
            if (gInventoryCursor == 1) {
                inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_PLAYER);
            } else {
                inventoryDragWithMouse(code);
            }
        }
        screenKitEndFrame();
    }
    inventoryPlayerScreenEnd();
}

// ---- Item action menu ----

static constexpr int INVENTORY_ACTION_LOOK = GAME_MOUSE_ACTION_MENU_ITEM_LOOK;
static constexpr int INVENTORY_ACTION_USE = GAME_MOUSE_ACTION_MENU_ITEM_USE;
static constexpr int INVENTORY_ACTION_DROP = GAME_MOUSE_ACTION_MENU_ITEM_DROP;
static constexpr int INVENTORY_ACTION_UNLOAD = GAME_MOUSE_ACTION_MENU_ITEM_UNLOAD;
static constexpr int INVENTORY_ACTION_CANCEL = GAME_MOUSE_ACTION_MENU_ITEM_CANCEL;
static constexpr int INVENTORY_PID_MONEY = 41;

static const int _act_nothing[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_CANCEL };
static const int _act_no_use[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_DROP,
    INVENTORY_ACTION_CANCEL };
static const int _act_just_use[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_USE,
    INVENTORY_ACTION_CANCEL };
static const int _act_use[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_USE, INVENTORY_ACTION_DROP,
    INVENTORY_ACTION_CANCEL };
static const int _act_weap[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_UNLOAD,
    INVENTORY_ACTION_DROP, INVENTORY_ACTION_CANCEL };
static const int _act_weap2[] = { INVENTORY_ACTION_LOOK, INVENTORY_ACTION_UNLOAD,
    INVENTORY_ACTION_CANCEL };

template <size_t N> static int inventoryCopyMenu(const int (&menu)[N], int *items)
{
    std::copy(menu, menu + N, items);
    return (int)N;
}

int inventoryActionMenuItems(int code, int kind, int *items)
{
    Object *item = nullptr;
    Object **slot = nullptr;
    if (_inven_from_button(code, &item, &slot, nullptr) == 0 || item == nullptr) {
        return 0;
    }
    int type = itemGetType(item);
    if (kind == INVENTORY_WINDOW_PLAYER) {
        if (type == ITEM_TYPE_WEAPON && weaponCanBeUnloaded(item)) {
            return inventoryCopyMenu(_act_weap, items);
        }
        if (type == ITEM_TYPE_CONTAINER && inventoryIsHandSlot(slot)) {
            return inventoryCopyMenu(_act_no_use, items);
        }
        if (_obj_action_can_use(item) || _proto_action_can_use_on(item->pid)) {
            return inventoryCopyMenu(_act_use, items);
        }
        return inventoryCopyMenu(_act_no_use, items);
    }

    Object *owner = objectGetOwner(item);
    if (type == ITEM_TYPE_WEAPON) {
        if (weaponCanBeUnloaded(item)) {
            return owner == gDude ? inventoryCopyMenu(_act_weap, items)
                                  : inventoryCopyMenu(_act_weap2, items);
        }
        return owner == gDude ? inventoryCopyMenu(_act_no_use, items)
                              : inventoryCopyMenu(_act_nothing, items);
    }
    if (owner == gDude) {
        return type == ITEM_TYPE_CONTAINER ? inventoryCopyMenu(_act_use, items)
                                           : inventoryCopyMenu(_act_no_use, items);
    }
    if (type == ITEM_TYPE_CONTAINER && owner != nullptr
        && (owner == _stack[_curr_stack] || owner == _target_stack[_target_curr_stack])) {
        return inventoryCopyMenu(_act_just_use, items);
    }
    return inventoryCopyMenu(_act_nothing, items);
}

int inventoryActionMenuHighlightStep(int highlighted, int count, int *referenceY, int mouseY)
{
    if (std::abs(mouseY - *referenceY) <= 10) {
        return highlighted;
    }
    int next = highlighted + (mouseY > *referenceY ? 1 : -1);
    *referenceY = mouseY;
    return std::clamp(next, 0, std::max(0, count - 1));
}

// Look at an item: into the summary panel in the player's screen, else to the screen's sink.
static void inventoryLookAt(Object *item, int kind, bool examine)
{
    if (kind == INVENTORY_WINDOW_PLAYER) {
        inventoryExamineItem(_stack[0], item);
    } else if (examine) {
        _obj_examine_func(_stack[0], item, gInventoryPrintItemDescriptionHandler);
    } else {
        _obj_look_at_func(_stack[0], item, gInventoryPrintItemDescriptionHandler);
    }
}

// A used-up item leaves the world at the player's feet.
static void inventoryDestroyAtPlayer(Object *item)
{
    if (gDude != nullptr) {
        _obj_connect(item, gDude->tile, gDude->elevation, nullptr);
    }
    _obj_destroy(item);
}

// Whether the object still lies in the owner's list.
static bool inventoryHolds(Object *owner, Object *item)
{
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (inventory->items[index].item == item) {
            return true;
        }
    }
    return false;
}

// n coins leave the stack as one coin object worth n; a refused drop gives them all back.
static void inventoryDropMoney(int code, Object *item, Object *owner, int count)
{
    int amount = 1;
    if (count >= 2) {
        amount = inventoryQuantitySelect(item, count);
        if (amount == -1) {
            return;
        }
    }
    if (amount == 1) {
        itemSetMoney(item, 1);
        _obj_drop(owner, item);
        return;
    }
    int kept = itemGetMoney(item);
    if (itemRemove(owner, item, amount - 1) != 0) {
        return;
    }
    Object *coin = nullptr;
    if (_inven_from_button(code, &coin, nullptr, nullptr) == 0 || coin == nullptr
        || coin->pid != INVENTORY_PID_MONEY) {
        itemAdd(owner, item, amount - 1);
        return;
    }
    itemSetMoney(coin, amount);
    _obj_drop(owner, coin);
    if (inventoryHolds(owner, coin)) {
        // The drop was refused: the coins taken out go back to the stack.
        itemSetMoney(coin, kept);
        itemAdd(owner, item, amount - 1);
        return;
    }
    Object *rest = nullptr;
    if (_inven_from_button(code, &rest, nullptr, nullptr) != 0 && rest != nullptr
        && rest->pid == INVENTORY_PID_MONEY) {
        itemSetMoney(rest, kept);
    }
    _obj_destroy(item);
}

static void inventoryDropAction(int code, Object *item, Object **slot, Object *owner, int count)
{
    if (slot != nullptr) {
        if (itemAdd(owner, item, 1) != 0) {
            return;
        }
        inventoryClearSourceSlot(item, slot);
        if (item->pid == INVENTORY_PID_MONEY) {
            itemSetMoney(item, 1);
        } else if (explosiveIsActiveExplosive(item->pid)) {
            _dropped_explosive = true;
        }
        _obj_drop(owner, item);
        return;
    }
    if (item->pid == INVENTORY_PID_MONEY) {
        inventoryDropMoney(code, item, owner, count);
        return;
    }
    if (explosiveIsActiveExplosive(item->pid)) {
        _dropped_explosive = true;
        _obj_drop(owner, item);
        return;
    }
    int quantity = 1;
    if (count > 1) {
        quantity = inventoryQuantitySelect(item, count);
        if (quantity == -1) {
            return;
        }
    }
    for (int unit = 0; unit < quantity; unit++) {
        Object *shown = nullptr;
        if (_inven_from_button(code, &shown, nullptr, nullptr) == 0 || shown == nullptr
            || shown->pid != item->pid || _obj_drop(owner, shown) != 0) {
            break;
        }
    }
}

static void inventoryUseAction(int code, int kind, Object *item, Object **slot, Object *owner)
{
    int type = itemGetType(item);
    if (type == ITEM_TYPE_CONTAINER) {
        Object *entry = nullptr;
        _inven_from_button(code, &entry, nullptr, nullptr);
        if (entry != nullptr && itemGetType(entry) == ITEM_TYPE_CONTAINER) {
            inventoryPushContainer(entry, code >= 2000, kind);
            if (code >= 2000 && gInventoryWindow != -1) {
                windowRefresh(gInventoryWindow);
            }
        }
        return;
    }
    if (type == ITEM_TYPE_DRUG) {
        if (_item_d_take_drug(_stack[0], item) == 1) {
            if (slot != nullptr) {
                inventoryClearSourceSlot(item, slot);
                inventoryDestroyAtPlayer(item);
            } else if (itemRemove(owner, item, 1) == 0) {
                inventoryDestroyAtPlayer(item);
            }
        }
        interfaceRenderHitPoints(true);
        return;
    }
    if (type != ITEM_TYPE_WEAPON && type != ITEM_TYPE_MISC) {
        return;
    }
    if (slot == nullptr && itemRemove(owner, item, 1) != 0) {
        return;
    }
    // Held by nothing while it is used, the item is freed at once by a script that destroys it.
    gInventoryItemInUse = item;
    int result = _obj_action_can_use(item) ? _protinst_use_item(_stack[0], item)
                                           : _protinst_use_item_on(_stack[0], _stack[0], item);
    bool freed = gInventoryItemInUse == nullptr;
    gInventoryItemInUse = nullptr;
    if (freed) {
        return;
    }
    if (result == 1) {
        if (slot != nullptr) {
            inventoryClearSourceSlot(item, slot);
        }
        inventoryDestroyAtPlayer(item);
    } else if (slot == nullptr) {
        itemAdd(owner, item, 1);
    }
}

// The rounds come out box by box into the list; the weapon stays where it was.
static void inventoryUnloadAction(Object *item, Object **slot, Object *owner)
{
    if (slot == nullptr && itemRemove(owner, item, 1) != 0) {
        return;
    }
    for (Object *ammo = weaponUnload(item); ammo != nullptr; ammo = weaponUnload(item)) {
        _obj_disconnect(ammo, nullptr);
        if (itemAdd(owner, ammo, 1) != 0) {
            // No room in the list: the box lands at the player's feet rather than vanish.
            if (gDude != nullptr) {
                _obj_connect(ammo, gDude->tile, gDude->elevation, nullptr);
            }
        }
    }
    if (slot == nullptr) {
        itemAdd(owner, item, 1);
    }
}

void inventoryPerformAction(int code, int kind, int action)
{
    Object *item = nullptr;
    Object **slot = nullptr;
    Object *owner = nullptr;
    int count = _inven_from_button(code, &item, &slot, &owner);
    if (count == 0 || item == nullptr || owner == nullptr) {
        return;
    }
    switch (action) {
        case INVENTORY_ACTION_LOOK:
            inventoryLookAt(item, kind, true);
            inventorySetCursor(1);
            return;
        case INVENTORY_ACTION_DROP:
            inventoryDropAction(code, item, slot, owner, count);
            break;
        case INVENTORY_ACTION_USE:
            inventoryUseAction(code, kind, item, slot, owner);
            break;
        case INVENTORY_ACTION_UNLOAD:
            inventoryUnloadAction(item, slot, owner);
            break;
        default:
            break;
    }
    inventorySetCursor(1);
    if (kind == INVENTORY_WINDOW_PLAYER) {
        inventoryRenderSummary();
    }
    if (kind == INVENTORY_WINDOW_LOOT || kind == INVENTORY_WINDOW_BARTER) {
        _display_target_inventory(_target_stack_offset[_target_curr_stack], -1, _target_pud, kind);
    }
    if (kind == INVENTORY_WINDOW_BARTER) {
        inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, _btable, -1);
    }
    _display_inventory(_stack_offset[_curr_stack], -1, kind);
    _adjust_fid();
}

// The menu as a button without codes over the screen, its art cut at the window's bottom edge;
// -1 when it cannot be shown. The rectangle it covers is given back.
static int inventoryActionMenuShow(int mouseX, int mouseY, Rect *covered)
{
    InventoryCursorImage *image = &(gInventoryCursorImages[3]);
    Rect window {};
    if (image->data == nullptr || windowGetRect(gInventoryWindow, &window) != 0) {
        return -1;
    }
    int offsetX = image->offsetX;
    int offsetY = image->offsetY;
    CacheEntry *handle = nullptr;
    Art *art =
        artLock(buildFid(OBJ_TYPE_INTERFACE, gInventoryWindowCursorFrmIds[3], 0, 0, 0), &handle);
    if (art != nullptr) {
        int rotationX = 0;
        int rotationY = 0;
        artGetRotationOffsets(art, 0, &rotationX, &rotationY);
        artGetFrameOffsets(art, 0, 0, &offsetX, &offsetY);
        offsetX += rotationX;
        offsetY += rotationY;
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    int windowWidth = windowGetWidth(gInventoryWindow);
    int windowHeight = windowGetHeight(gInventoryWindow);
    int left = mouseX - window.left - image->width / 2 + offsetX;
    int top = mouseY + offsetY - window.top - image->height + 1;
    left = std::clamp(left, 0, std::max(0, windowWidth - image->width));
    top = std::max(0, top);
    int width = image->width;
    int height = std::min(image->height, windowHeight - top);
    if (width > windowWidth || height <= 0) {
        return -1;
    }
    int button = buttonCreate(gInventoryWindow, left, top, width, height, -1, -1, -1, -1,
        image->data, image->data, nullptr, BUTTON_TRANSPARENT);
    if (button == -1) {
        return -1;
    }
    *covered = { left, top, left + width - 1, top + height - 1 };
    windowRefreshRect(gInventoryWindow, covered);
    return button;
}

void inventoryWindowOpenContextMenu(int code, int kind)
{
    Object *item = nullptr;
    if (_inven_from_button(code, &item, nullptr, nullptr) == 0 || item == nullptr) {
        return;
    }

    // A release before the hold is a click: a look at the item.
    for (;;) {
        sharedFpsLimiter.mark();
        inputGetInput();
        if (kind == INVENTORY_WINDOW_PLAYER) {
            _display_body(-1, INVENTORY_WINDOW_PLAYER);
        }
        int event = mouseGetEvent();
        if ((event & MOUSE_EVENT_LEFT_BUTTON_UP) != 0 || _game_user_wants_to_quit != 0) {
            inventoryLookAt(item, kind, false);
            if (gInventoryWindow != -1) {
                windowRefresh(gInventoryWindow);
            }
            return;
        }
        if ((event & (MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_LEFT_BUTTON_REPEAT))
            == (MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_LEFT_BUTTON_REPEAT)) {
            break;
        }
        screenKitEndFrame();
    }

    inventorySetCursor(4);
    int items[4];
    int count = inventoryActionMenuItems(code, kind, items);
    int mouseX;
    int mouseY;
    mouseGetPosition(&mouseX, &mouseY);
    Rect window {};
    windowGetRect(gInventoryWindow, &window);
    int button = -1;
    Rect covered {};
    if (count > 0
        && gameMouseRenderActionMenuItems(mouseX, mouseY, items, count,
               window.left + gInventoryWindowDescriptions[kind].width,
               window.top + gInventoryWindowDescriptions[kind].height)
            == 0) {
        button = inventoryActionMenuShow(mouseX, mouseY, &covered);
    }

    int highlighted = 0;
    int referenceY = mouseY;
    while ((mouse_get_last_buttons() & MOUSE_BUTTON_LEFT) != 0 && _game_user_wants_to_quit == 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        if (kind == INVENTORY_WINDOW_PLAYER) {
            _display_body(-1, INVENTORY_WINDOW_PLAYER);
        }
        int x;
        int y;
        mouseGetPosition(&x, &y);
        int next = inventoryActionMenuHighlightStep(highlighted, count, &referenceY, y);
        if (next != highlighted && gameMouseHighlightActionMenuItemAtIndex(next) == 0) {
            highlighted = next;
            if (button != -1) {
                windowRefreshRect(gInventoryWindow, &covered);
            }
        }
        screenKitEndFrame();
    }

    // A menu that could not be shown, or a quit request, chooses nothing.
    int action = INVENTORY_ACTION_CANCEL;
    if (button != -1) {
        buttonDestroy(button);
        inventoryRestore(covered.left, covered.top, covered.right - covered.left + 1,
            covered.bottom - covered.top + 1);
        windowRefreshRect(gInventoryWindow, &covered);
        if (_game_user_wants_to_quit == 0) {
            action = items[highlighted];
        }
    }
    _mouse_set_position(mouseX, mouseY);
    _display_inventory(_stack_offset[_curr_stack], -1, kind);
    inventoryPerformAction(code, kind, action);
}

// ---- Quantity and timer dialogs ----

static constexpr int INVENTORY_COUNTER_MAX = 99999;
static constexpr int INVENTORY_DIGIT_WIDTH = 14;
static constexpr int INVENTORY_DIGIT_HEIGHT = 24;
static constexpr int INVENTORY_ALL_WIDTH = 94;
static constexpr int INVENTORY_ALL_HEIGHT = 33;

static void inventoryQuantityWindowFree()
{
    for (int index = 0; index < INVENTORY_MOVE_FRM_COUNT; index++) {
        if (gMoveFrmHandles[index] != nullptr) {
            artUnlock(gMoveFrmHandles[index]);
        }
        gMoveFrmHandles[index] = nullptr;
        _moveFrmImages[index] = nullptr;
    }
    if (gMoveDigitsHandle != nullptr) {
        artUnlock(gMoveDigitsHandle);
    }
    gMoveDigitsHandle = nullptr;
    gMoveDigits = nullptr;
    if (_mt_wid != -1) {
        windowDestroy(_mt_wid);
    }
    _mt_wid = -1;
    for (unsigned char *&image : gMoveAllImages) {
        if (image != nullptr) {
            internal_free(image);
        }
        image = nullptr;
    }
}

// Text centred in a 200-wide band of an image; nothing outside it.
static void inventoryDrawCentred(
    unsigned char *buffer, int width, int height, int y, const char *text, int color)
{
    if (text != nullptr) {
        int x = std::max(0, (width - std::min(fontGetStringWidth(text), 200)) / 2);
        screenKitDrawText(buffer, width, height, x, y, text, color, 200);
    }
}

static int inventoryQuantityWindowInit(int kind, Object *item)
{
    const InventoryWindowDescription *description = &(gInventoryWindowDescriptions[kind]);
    int oldFont = fontGetCurrent();
    fontSetCurrent(103);
    int x = description->x;
    int y = description->y;
    if (screenGetWidth() != 640 || screenGetHeight() != 480) {
        x = (screenGetWidth() - description->width) / 2;
        y = (screenGetHeight() - description->height) / 2;
    }
    _mt_wid = windowCreate(x, y, description->width, description->height, WINDOW_COLOR_DEFAULT_1,
        WINDOW_MODAL | WINDOW_TOP_LAYER);
    if (_mt_wid == -1) {
        fontSetCurrent(oldFont);
        return -1;
    }
    unsigned char *buffer = windowGetBuffer(_mt_wid);
    int width = description->width;
    int height = description->height;

    CacheEntry *handle = nullptr;
    int artWidth;
    int artHeight;
    unsigned char *background =
        artLockFrameDataReturningSize(buildFid(OBJ_TYPE_INTERFACE, description->artIndex, 0, 0, 0),
            &handle, &artWidth, &artHeight);
    if (background != nullptr && artWidth > 0) {
        inventoryBlit(_mt_wid, background, artWidth, artHeight, artWidth, 0, 0, false);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    int headingColor = _colorTable[21091];
    inventoryDrawCentred(buffer, width, height, 9,
        inventoryMessage(kind == INVENTORY_WINDOW_MOVE_ITEMS ? 21 : 23), headingColor);
    if (kind == INVENTORY_WINDOW_SET_TIMER) {
        handle = nullptr;
        unsigned char *clock = artLockFrameDataReturningSize(
            buildFid(OBJ_TYPE_INTERFACE, 306, 0, 0, 0), &handle, &artWidth, &artHeight);
        if (clock != nullptr && artWidth > 0) {
            inventoryBlit(_mt_wid, clock, artWidth, artHeight, artWidth, 113, 34, false);
        }
        if (handle != nullptr) {
            artUnlock(handle);
        }
    }
    int itemFid = itemGetInventoryFid(item);
    if (itemFid != -1) {
        artRender(
            itemFid, buffer + 46 * width + 16, INVENTORY_HAND_WIDTH, INVENTORY_HAND_HEIGHT, width);
    }

    gMoveDigits = artLockFrameDataReturningSize(buildFid(OBJ_TYPE_INTERFACE, 170, 0, 0, 0),
        &gMoveDigitsHandle, &gMoveDigitsWidth, &gMoveDigitsHeight);
    if (gMoveDigits != nullptr
        && (gMoveDigitsWidth < 10 * INVENTORY_DIGIT_WIDTH
            || gMoveDigitsHeight < INVENTORY_DIGIT_HEIGHT)) {
        gMoveDigits = nullptr;
    }
    int frames = kind == INVENTORY_WINDOW_MOVE_ITEMS ? INVENTORY_MOVE_FRM_COUNT : 6;
    for (int index = 0; index < frames; index++) {
        _moveFrmImages[index] =
            artLockFrameDataReturningSize(buildFid(OBJ_TYPE_INTERFACE, gMoveFrmIds[index], 0, 0, 0),
                &gMoveFrmHandles[index], &gMoveFrmWidths[index], &gMoveFrmHeights[index]);
        if (gMoveFrmWidths[index] <= 0) {
            _moveFrmImages[index] = nullptr;
        }
    }

    bool timer = kind == INVENTORY_WINDOW_SET_TIMER;

    struct {
        int up;
        int x;
        int y;
        int width;
        int height;
        int downCode;
        int upCode;
    } buttons[4] = {
        { 0, 200, 46, 16, 12, 6000, -1 },
        { 2, 200, 58, 17, 12, 7000, -1 },
        { 4, 98, 128, 15, 16, -1, KEY_RETURN },
        { 4, 148, 128, 15, 16, -1, KEY_ESCAPE },
    };

    if (timer) {
        buttons[0].x = 194;
        buttons[0].y = 64;
        buttons[1].x = 194;
        buttons[1].y = 76;
    }
    for (const auto &button : buttons) {
        unsigned char *up = _moveFrmImages[button.up];
        unsigned char *down = _moveFrmImages[button.up + 1];
        if (up == nullptr || down == nullptr) {
            continue;
        }
        int id = buttonCreate(_mt_wid, button.x, button.y, button.width, button.height, -1, -1,
            button.downCode, button.upCode, up, down, nullptr, BUTTON_TRANSPARENT);
        if (id != -1) {
            buttonSetCallbacks(id, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }

    if (!timer && _moveFrmImages[6] != nullptr && _moveFrmImages[7] != nullptr
        && gMoveFrmWidths[6] >= INVENTORY_ALL_WIDTH && gMoveFrmHeights[6] >= INVENTORY_ALL_HEIGHT
        && gMoveFrmWidths[7] >= INVENTORY_ALL_WIDTH && gMoveFrmHeights[7] >= INVENTORY_ALL_HEIGHT) {
        const char *label = inventoryMessage(22);
        int colors[2] = { headingColor, _colorTable[18977] };
        for (int index = 0; index < 2; index++) {
            size_t size = (size_t)INVENTORY_ALL_WIDTH * INVENTORY_ALL_HEIGHT;
            gMoveAllImages[index] = (unsigned char *)internal_malloc(size);
            if (gMoveAllImages[index] == nullptr) {
                continue;
            }
            blitBufferToBuffer(_moveFrmImages[6 + index], INVENTORY_ALL_WIDTH, INVENTORY_ALL_HEIGHT,
                gMoveFrmWidths[6 + index], gMoveAllImages[index], INVENTORY_ALL_WIDTH);
            inventoryDrawCentred(gMoveAllImages[index], INVENTORY_ALL_WIDTH, INVENTORY_ALL_HEIGHT,
                4, label, colors[index]);
        }
        if (gMoveAllImages[0] != nullptr && gMoveAllImages[1] != nullptr) {
            screenKitButton(_mt_wid, 120, 80, INVENTORY_ALL_WIDTH, INVENTORY_ALL_HEIGHT, 5000,
                gMoveAllImages[0], gMoveAllImages[1], SCREEN_KIT_SOUNDS_RED);
        }
    }

    windowRefresh(_mt_wid);
    if (_inven_is_initialized) {
        inventorySetCursor(1);
    }
    fontSetCurrent(oldFont);
    return 0;
}

static void _draw_amount(int value, int kind)
{
    unsigned char *buffer = windowGetBuffer(_mt_wid);
    int pitch = windowGetWidth(_mt_wid);
    if (buffer == nullptr || gMoveDigits == nullptr) {
        return;
    }
    auto digit = [&](int place, int x, int y) {
        blitBufferToBuffer(gMoveDigits + place * INVENTORY_DIGIT_WIDTH, INVENTORY_DIGIT_WIDTH,
            INVENTORY_DIGIT_HEIGHT, gMoveDigitsWidth, buffer + y * pitch + x, pitch);
    };
    Rect rect;
    if (kind == INVENTORY_WINDOW_MOVE_ITEMS) {
        value = std::clamp(value, 0, INVENTORY_COUNTER_MAX);
        int divisor = 10000;
        for (int place = 0; place < 5; place++) {
            digit(value / divisor % 10, 125 + INVENTORY_DIGIT_WIDTH * place, 45);
            divisor /= 10;
        }
        rect = { 125, 45, 195, 69 };
    } else {
        value = std::clamp(value, 0, 599);
        digit(value / 60, 133, 64);
        digit(value % 60 / 10, 161, 64);
        digit(value % 10, 175, 64);
        rect = { 133, 64, 189, 88 };
    }
    windowRefreshRect(_mt_wid, &rect);
}

// Plus or minus held down: a step every frame, the wait after each shrinking from 99 ms.
static int inventoryCounterRepeat(int value, int step, int low, int high)
{
    value = std::clamp(value + step, low, high);
    _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
    unsigned int wait = 99;
    while ((mouse_get_last_buttons() & MOUSE_BUTTON_LEFT) != 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        if (value + step >= low && value + step <= high) {
            value += step;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        }
        if (wait > 0) {
            // Slept, not spun: a held button must not keep a core busy.
            compatWait(wait);
            wait--;
        }
        screenKitEndFrame();
    }
    return value;
}

// One input of a counter dialog's frame; a quit request reads as Escape.
static int inventoryCounterNextCode()
{
    sharedFpsLimiter.mark();
    int code = inputGetInput();
    return _game_user_wants_to_quit != 0 ? KEY_ESCAPE : code;
}

// Enter takes a value the dialog can answer with, and beeps at any other.
static bool inventoryCounterAccepts(bool acceptable)
{
    soundPlayFile(acceptable ? "ib1p1xx1" : "iisxxxx1");
    return acceptable;
}

int inventoryQuantitySelect(Object *item, int max)
{
    ScopedGameMode gameMode(GAME_MODE_COUNTER);
    if (inventoryQuantityWindowInit(INVENTORY_WINDOW_MOVE_ITEMS, item) == -1) {
        inventoryQuantityWindowFree();
        return -1;
    }
    max = std::min(max, INVENTORY_COUNTER_MAX);
    int value = 1;
    bool typing = false;
    _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);

    int result = -1;
    for (;;) {
        int code = inventoryCounterNextCode();
        if (code == KEY_ESCAPE) {
            break;
        }
        if (code == KEY_RETURN) {
            if (inventoryCounterAccepts(value > 0 && value <= max)) {
                result = value;
                break;
            }
        } else if (code >= '0' && code <= '9') {
            int digit = code - '0';
            value = typing ? value * 10 % 100000 + digit : digit;
            typing = true;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        } else if (code == KEY_BACKSPACE) {
            value = typing ? value / 10 : 0;
            typing = true;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        } else if (code == 5000) {
            value = max;
            typing = false;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        } else if (code == 6000) {
            if (value < max) {
                value = inventoryCounterRepeat(value, 1, 1, max);
            }
            typing = false;
        } else if (code == 7000) {
            if (value > 1) {
                value = inventoryCounterRepeat(value, -1, 1, max);
            }
            typing = false;
        }
        screenKitEndFrame();
    }
    inventoryQuantityWindowFree();
    return result;
}

int _inven_set_timer(Object *item)
{
    if (gInventoryTimerSeamAnswer != INVENTORY_TIMER_DIALOG) {
        return gInventoryTimerSeamAnswer;
    }
    bool ownSetUp = !_inven_is_initialized;
    if (ownSetUp && inventoryCommonInit() == -1) {
        return -1;
    }

    int result = -1;
    {
        ScopedGameMode gameMode(GAME_MODE_COUNTER);
        if (inventoryQuantityWindowInit(INVENTORY_WINDOW_SET_TIMER, item) == 0) {
            int value = 60;
            _draw_amount(value, INVENTORY_WINDOW_SET_TIMER);
            for (;;) {
                int code = inventoryCounterNextCode();
                if (code == KEY_ESCAPE) {
                    break;
                }
                if (code == KEY_RETURN) {
                    if (inventoryCounterAccepts(value >= 10 && value <= 180 && value % 10 == 0)) {
                        result = value;
                        break;
                    }
                } else if (code == 6000 && value <= 179) {
                    value += 10;
                    _draw_amount(value, INVENTORY_WINDOW_SET_TIMER);
                } else if (code == 7000 && value > 10) {
                    value -= 10;
                    _draw_amount(value, INVENTORY_WINDOW_SET_TIMER);
                }
                screenKitEndFrame();
            }
        }
        inventoryQuantityWindowFree();
    }
    if (ownSetUp) {
        inventoryCommonFree();
    }
    return result;
}

void inventorySetTimerSeamAnswer(int seconds)
{
    gInventoryTimerSeamAnswer = seconds;
}

// ---- Use-on screen ----

// The lists, the done button and the body view of the use-on and loot screens' own side.
static void inventoryCreateOwnSide(int listX, int listY, int doneX, int doneY, int bodyX, int bodyY)
{
    for (int row = 0; row < gInventorySlotsCount; row++) {
        inventoryCreateSlotButton(listX, listY + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT, 1000 + row);
    }
    inventoryCreateDoneButton(doneX, doneY);
    inventoryCreateScrollButtons(128, 39, 62, &gInventoryScrollUpButton,
        &gInventoryScrollDownButton, KEY_ARROW_UP, KEY_ARROW_DOWN);
    buttonCreate(gInventoryWindow, bodyX, bodyY, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT, -1,
        -1, 2500, -1, nullptr, nullptr, nullptr, 0);
}

// The body view turns from its first step, whatever the last screen left in the clock.
static void inventoryDrawBodyNow(int fid, int kind)
{
    gInventoryWindowDudeRotationTimestamp = getTicks() - INVENTORY_BODY_TURN_MS;
    _display_body(fid, kind);
}

int inventoryUseOnScreenStart()
{
    if (_inven_dude == nullptr) {
        _inven_dude = gDude;
    }
    if (inventoryScreenEnter(GAME_MODE_USE_ON) == -1) {
        return -1;
    }
    inventoryStartOwnStack(_inven_dude, 6);
    if (inventoryWindowCreate(INVENTORY_WINDOW_USE_ON) == -1) {
        inventoryCommonFree();
        return -1;
    }
    inventoryCreateOwnSide(46, 35, 233, 328, 176, 37);
    inventoryTakeHandsOut(_stack[0]);
    _adjust_fid();
    _gmouse_disable(0);
    _display_inventory(0, -1, INVENTORY_WINDOW_USE_ON);
    inventoryDrawBodyNow(-1, INVENTORY_WINDOW_USE_ON);
    inventorySetCursor(0);
    // The list and the body view show only their own rectangles: the window's first showing.
    windowRefresh(gInventoryWindow);
    return 0;
}

void inventoryUseOnScreenEnd()
{
    _exit_inventory();
    inventoryCommonFree();
}

bool inventoryUseOnPick(int code, Object *target)
{
    Object *item = nullptr;
    if (code < 1000 || code >= 1000 + gInventorySlotsCount
        || _inven_from_button(code, &item, nullptr, nullptr) == 0 || item == nullptr) {
        return false;
    }
    if ((gCombatState & 0x01) == 0) {
        _action_use_an_item_on_object(gDude, target, item);
        return true;
    }
    if (gDude->data.critter.ap < 2) {
        return true;
    }
    if (_action_use_an_item_on_object(gDude, target, item) != -1) {
        gDude->data.critter.ap -= 2;
        interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
    }
    return true;
}

void inventoryOpenUseItemOn(Object *object)
{
    if (inventoryUseOnScreenStart() == -1) {
        return;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        _display_body(-1, INVENTORY_WINDOW_USE_ON);
        int code = inputGetInput();
        bool done = false;
        if (code == 2500) {
            _container_exit(2500, INVENTORY_WINDOW_USE_ON);
        } else if (code != 17 && code != 24 && inventoryListKey(code, INVENTORY_WINDOW_USE_ON)) {
            // A list key: the list is drawn again.
        } else {
            int event = mouseGetEvent();
            if ((event & MOUSE_EVENT_RIGHT_BUTTON_DOWN) != 0
                && (event & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) == 0) {
                inventorySetCursor(gInventoryCursor == 0 ? 1 : 0);
            } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
                int wheelX;
                int wheelY;
                mouseGetWheel(&wheelX, &wheelY);
                if (wheelY != 0
                    && mouseHitTestInWindow(gInventoryWindow, 46, 35, 110,
                        35 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount)) {
                    inventoryListKey(
                        wheelY > 0 ? KEY_ARROW_UP : KEY_ARROW_DOWN, INVENTORY_WINDOW_USE_ON);
                }
            } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && code >= 1000
                && code < 1000 + gInventorySlotsCount) {
                if (gInventoryCursor == 1) {
                    inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_USE_ON);
                } else {
                    done = inventoryUseOnPick(code, object);
                }
            }
        }
        if (done || code == KEY_ESCAPE) {
            break;
        }
        screenKitEndFrame();
    }
    inventoryUseOnScreenEnd();
}

// ---- Loot and steal screens ----

int _gIsSteal = 0;
int _gStealSize = 0;

static constexpr int INVENTORY_PID_HIDDEN_HOLDER = 467;
static constexpr int INVENTORY_CRITTER_NO_LOOT = 0x20;
static constexpr int INVENTORY_TAKE_ALL = 'A';
static constexpr int INVENTORY_OTHER_UP = 397;
static constexpr int INVENTORY_OTHER_DOWN = 401;
static constexpr int INVENTORY_LOOT_OWN_X = 180;
static constexpr int INVENTORY_LOOT_OTHER_X = 297;
static constexpr int INVENTORY_LOOT_LIST_Y = 37;

static Object *gLootLooter;
static Object *gLootTarget;
static Object *gLootHiddenHolder;          // the target's hidden items wait in it
static Object *gLootHiddenFrom;            // the object they go back to
static Object *gStealHeldBack[3];          // the victim's left hand, right hand and armour
static std::vector<Object *> gLootBodies;  // dead or knocked out critters on the target's hex
static int gLootBodyIndex;
static int gLootExperience;
static int gLootExperienceStep;
static bool gLootCaught;

static constexpr unsigned int INVENTORY_EQUIPPED_FLAGS = INVENTORY_HAND_FLAGS | OBJECT_WORN;
static const unsigned int kStealHeldBackFlags[3] = { OBJECT_IN_LEFT_HAND, OBJECT_IN_RIGHT_HAND,
    OBJECT_WORN };

// What the loot screen holds lets go of a freed object; a freed target ends the screen.
static void inventoryLootForget(Object *object)
{
    for (Object *&body : gLootBodies) {
        if (body == object) {
            body = nullptr;
        }
    }
    for (Object *&held : gStealHeldBack) {
        if (held == object) {
            held = nullptr;
        }
    }
    if (gLootHiddenHolder == object) {
        gLootHiddenHolder = nullptr;
    }
    if (gLootHiddenFrom == object) {
        gLootHiddenFrom = nullptr;
    }
    if (gLootTarget == object) {
        gLootTarget = nullptr;
    }
    if (gLootLooter == object) {
        gLootLooter = nullptr;
    }
    if (gInventoryWindow == -1) {
        return;
    }
    // A freed container of either side closes with the depths above it.
    for (int depth = 0; depth <= _target_curr_stack && depth < INVENTORY_STACK_SIZE; depth++) {
        if (_target_stack[depth] == nullptr || _target_stack[depth] == object) {
            _target_curr_stack = std::max(0, depth - 1);
            Object *parent = depth > 0 ? _target_stack[depth - 1] : nullptr;
            _target_pud = parent != nullptr ? &(parent->data.inventory) : nullptr;
            break;
        }
    }
    for (int depth = 1; depth <= _curr_stack && depth < INVENTORY_STACK_SIZE; depth++) {
        if (_stack[depth] == nullptr || _stack[depth] == object) {
            _curr_stack = depth - 1;
            _inven_dude = _stack[_curr_stack];
            _pud = _inven_dude != nullptr ? &(_inven_dude->data.inventory) : nullptr;
            break;
        }
    }
}

static bool inventoryLootOpen()
{
    return gInventoryWindow != -1 && gInventoryWindowKind == INVENTORY_WINDOW_LOOT;
}

static void inventoryLootRedraw()
{
    if (_target_pud != nullptr) {
        _display_target_inventory(
            _target_stack_offset[_target_curr_stack], -1, _target_pud, INVENTORY_WINDOW_LOOT);
    }
    _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_LOOT);
}

static void inventoryLootDrawOtherBody()
{
    Object *other = _target_stack[_target_curr_stack];
    if (other != nullptr) {
        inventoryDrawBodyNow(other->fid, INVENTORY_WINDOW_LOOT);
    }
}

// A closed container with opening frames stays shut.
static bool inventoryIsClosedContainer(Object *target)
{
    if (pidGetType(target->pid) != PROTO_TYPE_ITEM || itemGetType(target) != ITEM_TYPE_CONTAINER) {
        return false;
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(target->fid, &handle);
    int frames = art != nullptr ? artGetFrameCount(art) : 0;
    if (handle != nullptr) {
        artUnlock(handle);
    }
    return frames > 1 && target->frame == 0;
}

// Runs the object's "pickup_p_proc" with the source; whether the script overrides.
static bool inventoryRunPickup(Object *object, Object *source)
{
    if (object == nullptr || object->sid == -1) {
        return false;
    }
    scriptSetObjects(object->sid, source, nullptr);
    scriptExecProc(object->sid, SCRIPT_PROC_PICKUP);
    Script *script = nullptr;
    return scriptGetScript(object->sid, &script) == 0 && script != nullptr
        && script->overrides != 0;
}

// The victim's hands and armour leave its list while stealing, one unit each.
static void inventoryStealHoldBack(Object *victim)
{
    for (int index = 0; index < 3; index++) {
        gStealHeldBack[index] = nullptr;
        Inventory *inventory = &(victim->data.inventory);
        for (int entry = 0; entry < inventory->length; entry++) {
            Object *item = inventory->items[entry].item;
            if ((item->flags & kStealHeldBackFlags[index]) != 0) {
                unsigned int flags = item->flags & INVENTORY_EQUIPPED_FLAGS;
                if (itemRemove(victim, item, 1) == 0) {
                    item->flags |= flags;
                    gStealHeldBack[index] = item;
                }
                break;
            }
        }
    }
}

// Back into the owner with their flags; with the owner gone they go with it.
static void inventoryGiveBackHeld(Object **items, int count, Object *victim)
{
    for (int index = 0; index < count; index++) {
        Object *&item = items[index];
        if (item == nullptr) {
            continue;
        }
        Object *held = item;
        item = nullptr;
        unsigned int flags = held->flags & INVENTORY_EQUIPPED_FLAGS;
        if (victim != nullptr && itemAdd(victim, held, 1) == 0) {
            held->flags |= flags;
        } else if (victim != nullptr && victim->tile != -1) {
            held->flags &= ~INVENTORY_EQUIPPED_FLAGS;
            _obj_connect(held, victim->tile, victim->elevation, nullptr);
        } else {
            _obj_destroy(held);
        }
    }
}

static void inventoryStealGiveBack(Object *victim)
{
    inventoryGiveBackHeld(gStealHeldBack, 3, victim);
}

static void inventoryLootListBodies(Object *target)
{
    gLootBodies.clear();
    gLootBodyIndex = 0;
    if (_gIsSteal || pidGetType(target->pid) != PROTO_TYPE_CRITTER) {
        return;
    }
    Object **list = nullptr;
    int count = objectListCreate(target->tile, target->elevation, OBJ_TYPE_CRITTER, &list);
    for (int index = 0; index < count; index++) {
        if ((list[index]->data.critter.results & 0x81) != 0) {
            gLootBodies.push_back(list[index]);
        }
    }
    if (count > 0) {
        objectListFree(list);
    }
    if (gLootBodies.size() < 2) {
        gLootBodies.clear();
        return;
    }
    for (size_t index = 0; index < gLootBodies.size(); index++) {
        if (gLootBodies[index] == target) {
            gLootBodyIndex = (int)index;
        }
    }
    static const int kArt[2][2] = { { 122, 123 }, { 124, 125 } };
    static const int kCodes[2] = { KEY_PAGE_UP, KEY_PAGE_DOWN };
    for (int button = 0; button < 2; button++) {
        unsigned char *up = inventoryLockButtonArt(kArt[button][0]);
        unsigned char *down = inventoryLockButtonArt(kArt[button][1]);
        if (up == nullptr || down == nullptr) {
            continue;
        }
        int id = buttonCreate(gInventoryWindow, 436 + 20 * button, 162, 20, 18, -1, -1,
            kCodes[button], -1, up, down, nullptr, 0);
        if (id != -1) {
            buttonSetCallbacks(id, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }
}

int inventoryLootScreenStart(Object *looter, Object *target)
{
    if (looter == nullptr || target == nullptr || looter != _inven_dude) {
        return -1;
    }
    GameMode::enterGameMode(GAME_MODE_LOOT);
    auto leave = [&]() {
        GameMode::exitGameMode(GAME_MODE_LOOT);
        return -1;
    };
    if (pidGetType(target->pid) == PROTO_TYPE_CRITTER
        && _critter_flag_check(target->pid, INVENTORY_CRITTER_NO_LOOT)) {
        MessageList messages;
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "inventry.msg");
        if (messageListInit(&messages)) {
            MessageListItem message;
            message.number = 50;
            if (messageListLoad(&messages, path) && messageListGetItem(&messages, &message)) {
                displayMonitorAddMessage(message.text);
            }
            messageListFree(&messages);
        }
        return leave();
    }
    if (inventoryIsClosedContainer(target)) {
        return leave();
    }
    if (!_gIsSteal && inventoryRunPickup(target, looter)) {
        return leave();
    }
    if (inventoryCommonInit() == -1) {
        return leave();
    }

    gLootLooter = looter;
    gLootTarget = target;
    gLootCaught = false;
    gLootExperience = 0;
    gLootExperienceStep = 10;
    inventoryStartTargetStack(target);
    if (objectCreateWithFidPid(&gLootHiddenHolder, 0, INVENTORY_PID_HIDDEN_HOLDER) != 0) {
        gLootHiddenHolder = nullptr;
        inventoryCommonFree();
        return leave();
    }
    gLootHiddenFrom = target;
    itemMoveAllHidden(target, gLootHiddenHolder);
    if (_gIsSteal) {
        inventoryStealHoldBack(target);
    }

    inventoryStartOwnStack(looter, 6);
    if (inventoryWindowCreate(INVENTORY_WINDOW_LOOT) == -1) {
        inventoryLootScreenEnd();
        return -1;
    }
    for (int row = 0; row < gInventorySlotsCount; row++) {
        inventoryCreateSlotButton(INVENTORY_LOOT_OTHER_X,
            INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT, 2000 + row);
    }
    inventoryCreateOwnSide(INVENTORY_LOOT_OWN_X, INVENTORY_LOOT_LIST_Y, 476, 331, 44, 35);
    inventoryCreateScrollButtons(379, 39, 62, &gSecondaryInventoryScrollUpButton,
        &gSecondaryInventoryScrollDownButton, INVENTORY_OTHER_UP, INVENTORY_OTHER_DOWN);
    buttonCreate(gInventoryWindow, 422, 35, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT, -1, -1,
        2501, -1, nullptr, nullptr, nullptr, 0);
    if (!_gIsSteal) {
        unsigned char *up = inventoryLockButtonArt(436);
        unsigned char *down = inventoryLockButtonArt(437);
        if (up != nullptr && down != nullptr) {
            int id = buttonCreate(gInventoryWindow, 432, 204, 39, 41, -1, -1, INVENTORY_TAKE_ALL,
                -1, up, down, nullptr, 0);
            if (id != -1) {
                buttonSetCallbacks(id, _gsound_red_butt_press, _gsound_red_butt_release);
            }
        }
    }
    inventoryTakeHandsOut(looter);
    _adjust_fid();
    _gmouse_disable(0);
    inventoryLootListBodies(target);
    inventoryLootRedraw();
    inventoryLootDrawOtherBody();
    inventorySetCursor(0);
    return 0;
}

// Everything or nothing: the looter's free carry weight against the target's whole load.
static void inventoryLootTakeAll()
{
    Object *target = _target_stack[_target_curr_stack];
    Object *looter = _stack[0];
    if (target == nullptr || looter == nullptr) {
        return;
    }
    int free = critterGetStat(looter, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(looter);
    if (free < objectGetInventoryWeight(target)) {
        const char *line = inventoryMessage(31);
        if (line != nullptr) {
            showDialogBox(
                line, nullptr, 0, 169, 117, _colorTable[32328], nullptr, _colorTable[32328], 0);
        }
        return;
    }
    bool armed = pidGetType(target->pid) == PROTO_TYPE_CRITTER && (target->fid & 0xF000) != 0;
    itemMoveAll(target, _inven_dude);
    if (armed && critterGetItem2(target) == nullptr) {
        // The body no longer holds the weapon its picture showed.
        int fid = buildFid(OBJ_TYPE_CRITTER, target->fid & 0xFFF, (target->fid & 0xFF0000) >> 16, 0,
            target->rotation + 1);
        objectSetFid(target, fid, nullptr);
        inventoryLootDrawOtherBody();
    }
    inventoryLootRedraw();
}

static void inventoryLootTurnBody(int step)
{
    int count = (int)gLootBodies.size();
    if (count < 2) {
        return;
    }
    for (int tries = 0; tries < count; tries++) {
        gLootBodyIndex = (gLootBodyIndex + step + count) % count;
        Object *body = gLootBodies[gLootBodyIndex];
        if (body == nullptr) {
            continue;
        }
        inventoryStartTargetStack(body);
        gLootTarget = body;
        inventoryLootRedraw();
        inventoryLootDrawOtherBody();
        return;
    }
}

void inventoryLootScreenHandleKey(int code)
{
    if (!inventoryLootOpen()) {
        return;
    }
    if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
        return;
    }
    int slots = gInventorySlotsCount;
    switch (code) {
        case INVENTORY_TAKE_ALL:
            if (!_gIsSteal) {
                inventoryLootTakeAll();
            }
            break;
        case KEY_ARROW_UP:
        case KEY_ARROW_DOWN: {
            int *offset = &(_stack_offset[_curr_stack]);
            if (code == KEY_ARROW_UP && *offset > 0) {
                (*offset)--;
            } else if (code == KEY_ARROW_DOWN && _pud != nullptr
                && *offset + slots < _pud->length) {
                (*offset)++;
            }
            _display_inventory(*offset, -1, INVENTORY_WINDOW_LOOT);
            break;
        }
        case INVENTORY_OTHER_UP:
        case INVENTORY_OTHER_DOWN: {
            if (_target_pud == nullptr) {
                break;
            }
            int *offset = &(_target_stack_offset[_target_curr_stack]);
            if (code == INVENTORY_OTHER_UP && *offset > 0) {
                (*offset)--;
            } else if (code == INVENTORY_OTHER_DOWN && *offset + slots < _target_pud->length) {
                (*offset)++;
            }
            _display_target_inventory(*offset, -1, _target_pud, INVENTORY_WINDOW_LOOT);
            break;
        }
        case KEY_PAGE_UP:
            inventoryLootTurnBody(-1);
            break;
        case KEY_PAGE_DOWN:
            inventoryLootTurnBody(1);
            break;
        case 2500:
            _container_exit(2500, INVENTORY_WINDOW_LOOT);
            break;
        case 2501:
            _container_exit(2501, INVENTORY_WINDOW_LOOT);
            inventoryLootDrawOtherBody();
            break;
        default:
            break;
    }
}

// The quantity of a move: 1, or chosen for a stack; -1 when cancelled.
static int inventoryMoveQuantity(Object *item, int count)
{
    return count > 1 ? inventoryQuantitySelect(item, count) : 1;
}

// The move of a lifted stack released at window point (x, y): 0 nothing moved, 1 caught,
// 2 moved. A refused add leaves the units where they were.
static int inventoryMoveStackTo(
    Object *item, int count, Object *other, bool fromPlayer, int x, int y)
{
    int listBottom = INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    int dropX = fromPlayer ? INVENTORY_LOOT_OTHER_X : INVENTORY_LOOT_OWN_X;
    if (other == nullptr || x < dropX || x > dropX + INVENTORY_SLOT_WIDTH
        || y < INVENTORY_LOOT_LIST_Y || y > listBottom) {
        return 0;
    }
    int quantity = inventoryMoveQuantity(item, count);
    if (quantity == -1) {
        return 0;
    }
    if (_gIsSteal && skillsPerformStealing(_inven_dude, other, item, fromPlayer) == 0) {
        return 1;
    }
    if (fromPlayer) {
        if (itemMove(_inven_dude, other, item, quantity) != 0) {
            const char *message = inventoryMessage(26);
            if (message != nullptr) {
                displayMonitorAddMessage(message);
            }
            return 0;
        }
        return 2;
    }
    bool rightHand = (item->flags & OBJECT_IN_RIGHT_HAND) != 0;
    if (itemMove(other, _inven_dude, item, quantity) != 0) {
        const char *message = inventoryMessage(25);
        if (message != nullptr) {
            displayMonitorAddMessage(message);
        }
        return 0;
    }
    if (rightHand && pidGetType(other->pid) == PROTO_TYPE_CRITTER) {
        int fid = buildFid((other->fid & 0xF000000) >> 24, other->fid & 0xFFF,
            (other->fid & 0xFF0000) >> 16, 0, other->rotation + 1);
        objectSetFid(other, fid, nullptr);
    }
    return 2;
}

// Lifts the row's stack off the screen: its label one less, or its cell emptied.
static void inventoryLootLift(int row, int count, bool fromPlayer)
{
    if (count > 1) {
        if (fromPlayer) {
            _display_inventory(_stack_offset[_curr_stack], row, INVENTORY_WINDOW_LOOT);
        } else if (_target_pud != nullptr) {
            _display_target_inventory(
                _target_stack_offset[_target_curr_stack], row, _target_pud, INVENTORY_WINDOW_LOOT);
        }
    } else {
        inventoryRestore(fromPlayer ? INVENTORY_LOOT_OWN_X : INVENTORY_LOOT_OTHER_X,
            INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * row, INVENTORY_SLOT_WIDTH,
            INVENTORY_SLOT_HEIGHT);
        windowRefresh(gInventoryWindow);
    }
}

int _move_inventory(Object *item, int row, Object *other, bool fromPlayer)
{
    Object *shown = nullptr;
    int count = _inven_from_button((fromPlayer ? 1000 : 2000) + row, &shown, nullptr, nullptr);
    if (item == nullptr || shown != item || count == 0) {
        return 0;
    }
    inventoryLootLift(row, count, fromPlayer);
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_LOOT, &x, &y);
    return inventoryMoveStackTo(item, count, other, fromPlayer, x, y);
}

// One attempt: counted for the steal roll, then the experience of a successful steal.
static int inventoryLootCountMove(int result)
{
    if (result == 1) {
        gLootCaught = true;
    } else if (result == 2) {
        gLootExperience += gLootExperienceStep;
        gLootExperienceStep += 10;
    }
    if (inventoryLootOpen()) {
        inventoryLootRedraw();
    }
    return result;
}

int inventoryLootMoveAt(int code, int x, int y)
{
    bool fromPlayer = code >= 1000 && code < 1000 + gInventorySlotsCount;
    if (!inventoryLootOpen()
        || (!fromPlayer && (code < 2000 || code >= 2000 + gInventorySlotsCount))) {
        return 0;
    }
    Object *item = nullptr;
    int count = _inven_from_button(code, &item, nullptr, nullptr);
    if (count == 0 || item == nullptr) {
        return 0;
    }
    _gStealCount++;
    inventoryLootLift(code % 1000, count, fromPlayer);
    return inventoryLootCountMove(
        inventoryMoveStackTo(item, count, _target_stack[_target_curr_stack], fromPlayer, x, y));
}

bool inventoryLootScreenCaught()
{
    return gLootCaught;
}

void inventoryLootScreenEnd()
{
    Object *victim = gLootTarget;
    gLootBodies.clear();
    if (_gIsSteal) {
        inventoryStealGiveBack(victim);
    }
    if (gLootHiddenHolder != nullptr) {
        Object *holder = gLootHiddenHolder;
        gLootHiddenHolder = nullptr;
        // Back to their owner, whichever body the screen shows now; with the owner gone they
        // go with the holder.
        if (gLootHiddenFrom != nullptr) {
            itemMoveAll(holder, gLootHiddenFrom);
        }
        gLootHiddenFrom = nullptr;
        objectDestroy(holder, nullptr);
    }

    if (_gIsSteal && !gLootCaught && gLootExperience > 0 && victim != nullptr
        && !objectIsPartyMember(victim) && gLootLooter != nullptr) {
        int limit = 300 - skillGetValue(gLootLooter, SKILL_STEAL);
        debugPrint("\n[[[%d]]]", limit);
        // A steal skill above 300 gives nothing rather than take experience away.
        int experience = std::max(0, std::min(gLootExperience, limit));
        if (experience > 0) {
            int gained = 0;
            pcAddExperience(experience, &gained);
            const char *format = inventoryMessage(29);
            if (format != nullptr) {
                std::string text = inventoryFormatNumber(format, gained).substr(0, 199);
                displayMonitorAddMessage(text.c_str());
            }
        }
    }

    if (gInventoryWindow != -1) {
        _exit_inventory();
    }
    if (_inven_is_initialized) {
        inventoryCommonFree();
    }
    if (_gIsSteal && gLootCaught && _gStealCount > 0 && victim != nullptr) {
        inventoryRunPickup(victim, gLootLooter);
    }
    gLootTarget = nullptr;
    gLootLooter = nullptr;
    GameMode::exitGameMode(GAME_MODE_LOOT);
}

int inventoryOpenLooting(Object *looter, Object *target)
{
    if (looter == nullptr || looter != _inven_dude) {
        return 0;
    }
    if (inventoryLootScreenStart(looter, target) == -1) {
        return 0;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        if (_game_user_wants_to_quit != 0 || gLootCaught || _target_stack[0] == nullptr) {
            break;
        }
        inventoryLootScreenHandleKey(code);
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        int event = mouseGetEvent();
        if ((event & MOUSE_EVENT_RIGHT_BUTTON_DOWN) != 0
            && (event & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) == 0) {
            inventorySetCursor(gInventoryCursor == 0 ? 1 : 0);
        } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
            int wheelX;
            int wheelY;
            mouseGetWheel(&wheelX, &wheelY);
            int bottom = INVENTORY_LOOT_LIST_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
            if (wheelY != 0) {
                if (mouseHitTestInWindow(gInventoryWindow, INVENTORY_LOOT_OWN_X,
                        INVENTORY_LOOT_LIST_Y, INVENTORY_LOOT_OWN_X + INVENTORY_SLOT_WIDTH,
                        bottom)) {
                    inventoryLootScreenHandleKey(wheelY > 0 ? KEY_ARROW_UP : KEY_ARROW_DOWN);
                } else if (mouseHitTestInWindow(gInventoryWindow, INVENTORY_LOOT_OTHER_X,
                               INVENTORY_LOOT_LIST_Y, INVENTORY_LOOT_OTHER_X + INVENTORY_SLOT_WIDTH,
                               bottom)) {
                    inventoryLootScreenHandleKey(
                        wheelY > 0 ? INVENTORY_OTHER_UP : INVENTORY_OTHER_DOWN);
                }
            }
        } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0
            && ((code >= 1000 && code < 1000 + gInventorySlotsCount)
                || (code >= 2000 && code < 2000 + gInventorySlotsCount))) {
            if (gInventoryCursor == 1) {
                inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_LOOT);
            } else {
                Object *item = nullptr;
                if (_inven_from_button(code, &item, nullptr, nullptr) != 0 && item != nullptr) {
                    _gStealCount++;
                    inventoryLootCountMove(_move_inventory(
                        item, code % 1000, _target_stack[_target_curr_stack], code < 2000));
                }
            }
        }
        if (code == KEY_ESCAPE || gLootCaught) {
            break;
        }
        screenKitEndFrame();
    }
    inventoryLootScreenEnd();
    return 0;
}

int inventoryOpenStealing(Object *thief, Object *victim)
{
    if (thief == victim) {
        return -1;
    }
    _gIsSteal =
        thief != nullptr && pidGetType(thief->pid) == PROTO_TYPE_CRITTER && critterIsActive(victim);
    _gStealCount = 0;
    _gStealSize = 0;
    int rc = inventoryOpenLooting(thief, victim);
    _gIsSteal = 0;
    _gStealCount = 0;
    _gStealSize = 0;
    return rc;
}

// ---- Barter screen ----

static constexpr int BARTER_SKILL = 15;
static constexpr int BARTER_PERK_PRICE_CUT = 17;
static constexpr int BARTER_OFFER = 'm';
static constexpr int BARTER_TALK = 't';
static constexpr int BARTER_OWN_UP = 328;
static constexpr int BARTER_OWN_DOWN = 336;
static constexpr int BARTER_MERCHANT_UP = 397;
static constexpr int BARTER_MERCHANT_DOWN = 401;
static constexpr int BARTER_PLAYER_TABLE_UP = 329;
static constexpr int BARTER_PLAYER_TABLE_DOWN = 337;
static constexpr int BARTER_MERCHANT_TABLE_UP = 388;
static constexpr int BARTER_MERCHANT_TABLE_DOWN = 374;
static constexpr int BARTER_PLAYER_TABLE_X = 169;  // the tables' art boxes
static constexpr int BARTER_MERCHANT_TABLE_X = 254;
static constexpr int BARTER_TABLE_Y = 24;
static constexpr int BARTER_BACK_OFFSET_X = 80;  // of this window in the barter window

static int gBarterBodyButtons[2] = { -1, -1 };  // in the conversation's barter window

static bool inventoryTradeOpen()
{
    return gInventoryWindow != -1 && gInventoryWindowKind == INVENTORY_WINDOW_BARTER;
}

// Nothing in an offer may have a timer running, however deep it lies.
static bool barterHoldsQueued(Object *table)
{
    Inventory *inventory = &(table->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (itemIsQueued(inventory->items[index].item)) {
            return true;
        }
    }
    return false;
}

// Worked out in extended precision and cut toward zero: a cent more or less changes deals.
int _barter_compute_value(Object *buyer, Object *merchant)
{
    if (_btable == nullptr) {
        return 0;
    }
    if (gGameDialogSpeakerIsPartyMember) {
        return objectGetInventoryWeight(_btable);
    }
    int cost = objectGetCost(_btable);
    int caps = itemGetTotalCaps(_btable);
    int perk = buyer == gDude && perkGetRank(buyer, BARTER_PERK_PRICE_CUT) > 0 ? 25 : 0;
    long double modifier = ((long double)_barter_mod + 100 - perk) * 0.01;
    if (modifier < 0) {
        modifier = 0.0099999998;
    }
    int merchantSkill = merchant != nullptr ? skillGetValue(merchant, BARTER_SKILL) : 0;
    // A skill far below zero must not divide by zero or turn the price around.
    long double partySkill =
        std::max(1.0L, (long double)partyGetBestSkillValue(BARTER_SKILL) + 160);
    long double price =
        ((long double)merchantSkill + 160) / partySkill * 2 * ((long double)cost - caps) * modifier
        + caps;
    price = std::clamp(price, (long double)INT_MIN, (long double)INT_MAX);
    return (int)price;
}

static void inventoryRenderOfferTable(
    Object *table, int offset, int draggedRow, int artX, int total)
{
    int lineHeight = fontGetLineHeight();
    int bottom = BARTER_TABLE_Y + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    inventoryRestore(artX, 20, INVENTORY_SLOT_WIDTH,
        lineHeight + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount + 1);
    inventoryRenderRows(&(table->data.inventory), offset, draggedRow, artX, BARTER_TABLE_Y);
    char text[80];
    if (gGameDialogSpeakerIsPartyMember) {
        const char *label = inventoryMessage(30);
        snprintf(text, sizeof(text), "%s %d", label != nullptr ? label : "", total);
    } else {
        snprintf(text, sizeof(text), "$%d", total);
    }
    inventoryDrawText(artX, bottom, 80, text, _colorTable[0x7FFF]);
    Rect rect = { artX, 20, std::min(artX + 80, windowGetWidth(gInventoryWindow)) - 1,
        std::min(bottom + lineHeight, windowGetHeight(gInventoryWindow)) - 1 };
    windowRefreshRect(gInventoryWindow, &rect);
}

// The window's background already holds the barter window's pixels, so barterWindow only
// names where they come from.
void inventoryWindowRenderInnerInventories(
    int, Object *playerTable, Object *merchantTable, int draggedRow)
{
    if (!inventoryTradeOpen()) {
        return;
    }
    int oldFont = fontGetCurrent();
    fontSetCurrent(INVENTORY_TEXT_FONT);
    if (playerTable != nullptr) {
        int total = gGameDialogSpeakerIsPartyMember ? objectGetInventoryWeight(playerTable)
                                                    : objectGetCost(playerTable);
        inventoryRenderOfferTable(
            playerTable, _ptable_offset, draggedRow, BARTER_PLAYER_TABLE_X, total);
    }
    if (merchantTable != nullptr) {
        inventoryRenderOfferTable(merchantTable, _btable_offset, draggedRow,
            BARTER_MERCHANT_TABLE_X, _barter_compute_value(_stack[0], _target_stack[0]));
    }
    fontSetCurrent(oldFont);
}

static void barterRedraw()
{
    _display_target_inventory(
        _target_stack_offset[_target_curr_stack], -1, _target_pud, INVENTORY_WINDOW_BARTER);
    _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_BARTER);
    inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, _btable, -1);
}

static void barterSay(int number)
{
    const char *text = inventoryMessage(number);
    if (text != nullptr) {
        gameDialogRenderSupplementaryMessage(text);
    }
}

// "m": the carry checks, then with a party member a swap, else the price test.
static void barterOffer()
{
    Object *player = _stack[0];
    Object *merchant = _target_stack[0];
    if (player == nullptr || merchant == nullptr || _ptable == nullptr || _btable == nullptr
        || (_ptable_pud->length == 0 && _btable_pud->length == 0)) {
        return;
    }
    int playerFree = critterGetStat(player, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(player);
    if (playerFree < objectGetInventoryWeight(_btable)) {
        barterSay(31);
        return;
    }
    if (gGameDialogSpeakerIsPartyMember) {
        int merchantFree =
            critterGetStat(merchant, STAT_CARRY_WEIGHT) - objectGetInventoryWeight(merchant);
        if (merchantFree < objectGetInventoryWeight(_ptable)) {
            barterSay(32);
            return;
        }
    } else if (_ptable_pud->length == 0 || barterHoldsQueued(_ptable)
        || objectGetCost(_ptable) < _barter_compute_value(player, merchant)) {
        barterSay(28);
        return;
    }
    itemMoveAll(_btable, player);
    itemMoveAll(_ptable, merchant);
    _ptable_offset = 0;
    _btable_offset = 0;
    barterRedraw();
    if (!gGameDialogSpeakerIsPartyMember) {
        barterSay(27);
    }
}

// Down only while a row is hidden below.
static void barterScroll(int *offset, int length, bool up)
{
    if (up && *offset > 0) {
        (*offset)--;
    } else if (!up && *offset + gInventorySlotsCount < length) {
        (*offset)++;
    }
}

bool inventoryTradeScreenHandleKey(int code)
{
    if (!inventoryTradeOpen()) {
        return true;
    }
    screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT);
    if (_game_user_wants_to_quit != 0) {
        return true;
    }
    _barter_mod = gBarterTurnModifier;
    switch (code) {
        case KEY_ESCAPE:
            return true;
        case BARTER_OFFER:
            barterOffer();
            break;
        case BARTER_TALK:
            if (_btable != nullptr && _target_stack[0] != nullptr) {
                itemMoveAll(_btable, _target_stack[0]);
            }
            if (_ptable != nullptr && _stack[0] != nullptr) {
                itemMoveAll(_ptable, _stack[0]);
            }
            _barter_end_to_talk_to();
            return true;
        case BARTER_OWN_UP:
        case BARTER_OWN_DOWN:
            if (_pud != nullptr) {
                barterScroll(&_stack_offset[_curr_stack], _pud->length, code == BARTER_OWN_UP);
                _display_inventory(_stack_offset[_curr_stack], -1, INVENTORY_WINDOW_BARTER);
            }
            break;
        case BARTER_MERCHANT_UP:
        case BARTER_MERCHANT_DOWN:
            if (_target_pud != nullptr) {
                int *offset = &_target_stack_offset[_target_curr_stack];
                barterScroll(offset, _target_pud->length, code == BARTER_MERCHANT_UP);
                _display_target_inventory(*offset, -1, _target_pud, INVENTORY_WINDOW_BARTER);
            }
            break;
        case BARTER_PLAYER_TABLE_UP:
        case BARTER_PLAYER_TABLE_DOWN:
            if (_ptable_pud != nullptr) {
                barterScroll(&_ptable_offset, _ptable_pud->length, code == BARTER_PLAYER_TABLE_UP);
                inventoryWindowRenderInnerInventories(_barter_back_win, _ptable, nullptr, -1);
            }
            break;
        case BARTER_MERCHANT_TABLE_UP:
        case BARTER_MERCHANT_TABLE_DOWN:
            if (_btable_pud != nullptr) {
                barterScroll(
                    &_btable_offset, _btable_pud->length, code == BARTER_MERCHANT_TABLE_UP);
                inventoryWindowRenderInnerInventories(_barter_back_win, nullptr, _btable, -1);
            }
            break;
        case 2500:
        case 2501:
            _container_exit(code, INVENTORY_WINDOW_BARTER);
            break;
        default:
            break;
    }
    return false;
}

// A lifted row: a stack shows one unit less, a single unit leaves its block empty (the block
// the barter window gives for it, a few pixels off the cell).
static void barterLift(int code, int quantity)
{
    int row = code % 100;
    if (quantity > 1) {
        if (code < 2000) {
            _display_inventory(_stack_offset[_curr_stack], row, INVENTORY_WINDOW_BARTER);
        } else if (code < 2300) {
            _display_target_inventory(_target_stack_offset[_target_curr_stack], row, _target_pud,
                INVENTORY_WINDOW_BARTER);
        } else {
            inventoryWindowRenderInnerInventories(_barter_back_win, code < 2400 ? _ptable : nullptr,
                code < 2400 ? nullptr : _btable, row);
        }
        return;
    }
    int x;
    int y;
    if (code < 2000) {
        x = 23;
        y = 34 + INVENTORY_SLOT_HEIGHT * row;
    } else if (code < 2300) {
        x = 395;
        y = 31 + INVENTORY_SLOT_HEIGHT * row;
    } else {
        x = code < 2400 ? BARTER_PLAYER_TABLE_X : BARTER_MERCHANT_TABLE_X;
        y = BARTER_TABLE_Y + INVENTORY_SLOT_HEIGHT * row;
    }
    inventoryRestore(x, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT);
    windowRefresh(gInventoryWindow);
}

// The units of a lifted stack let go at window point (x, y): moved (1, or the chosen quantity
// of a stack) when released over the column from left to left + 64. True when moved.
static bool barterDrop(
    Object *item, int quantity, Object *from, Object *to, int left, int failMessage, int x, int y)
{
    int bottom = 10 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    if (from == nullptr || to == nullptr || x < left || x > left + INVENTORY_SLOT_WIDTH || y < 10
        || y > bottom) {
        return false;
    }
    int count = inventoryMoveQuantity(item, quantity);
    if (count == -1) {
        return false;
    }
    if (itemMoveForce(from, to, item, count) != 0) {
        const char *text = inventoryMessage(failMessage);
        if (text != nullptr) {
            displayMonitorAddMessage(text);
        }
        return false;
    }
    return true;
}

// Where a row's stack comes from and goes to, by its code.
static bool barterDropAt(int code, Object *item, int quantity, int x, int y)
{
    Object *merchant = _target_stack[_target_curr_stack];
    if (code < 2000) {
        return barterDrop(item, quantity, _inven_dude, _ptable, 165, 26, x, y);
    }
    if (code < 2300) {
        return barterDrop(item, quantity, merchant, _btable, 250, 25, x, y);
    }
    if (code < 2400) {
        return barterDrop(item, quantity, _ptable, _inven_dude, 0, 26, x, y);
    }
    return barterDrop(item, quantity, _btable, merchant, 395, 25, x, y);
}

static bool barterIsRowCode(int code)
{
    int slots = gInventorySlotsCount;
    for (int base : { 1000, 2000, 2300, 2400 }) {
        if (code >= base && code < base + slots) {
            return true;
        }
    }
    return false;
}

void _barter_move_inventory(Object *item, int quantity, int row, int offset, Object *merchant,
    Object *table, bool fromPlayer)
{
    if (item == nullptr || table == nullptr) {
        return;
    }
    if (quantity > 1) {
        if (fromPlayer) {
            _display_inventory(offset, row, INVENTORY_WINDOW_BARTER);
        } else {
            _display_target_inventory(offset, row, _target_pud, INVENTORY_WINDOW_BARTER);
        }
    } else {
        barterLift((fromPlayer ? 1000 : 2000) + row, 1);
    }
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_BARTER, &x, &y);
    if (fromPlayer) {
        barterDrop(item, quantity, _inven_dude, table, 165, 26, x, y);
    } else {
        barterDrop(item, quantity, merchant, table, 250, 25, x, y);
    }
    inventorySetCursor(0);
}

void _barter_move_from_table_inventory(
    Object *item, int quantity, int row, Object *merchant, Object *table, bool isPlayerTable)
{
    if (item == nullptr || table == nullptr) {
        return;
    }
    barterLift((isPlayerTable ? 2300 : 2400) + row, quantity);
    int x;
    int y;
    inventoryCarryWithMouse(item, INVENTORY_WINDOW_BARTER, &x, &y);
    if (isPlayerTable) {
        barterDrop(item, quantity, table, _inven_dude, 0, 26, x, y);
    } else {
        barterDrop(item, quantity, table, merchant, 395, 25, x, y);
    }
    inventorySetCursor(0);
}

bool inventoryTradeMoveAt(int code, int x, int y)
{
    Object *item = nullptr;
    if (!inventoryTradeOpen() || !barterIsRowCode(code)) {
        return false;
    }
    int quantity = _inven_from_button(code, &item, nullptr, nullptr);
    if (quantity == 0 || item == nullptr) {
        return false;
    }
    barterLift(code, quantity);
    bool moved = barterDropAt(code, item, quantity, x, y);
    barterRedraw();
    return moved;
}

// The merchant's armour, right-hand item and (with nothing in that hand, unless it is in the
// party) first weapon are not for sale: one unit of each leaves its list, keeping its flags.
static void barterHoldBack(Object *merchant)
{
    Object *found[3] = { nullptr, nullptr, nullptr };
    Inventory *inventory = &(merchant->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (found[0] == nullptr && (item->flags & OBJECT_WORN) != 0) {
            found[0] = item;
        }
        if (found[1] == nullptr && (item->flags & OBJECT_IN_RIGHT_HAND) != 0) {
            found[1] = item;
        }
    }
    if (found[1] == nullptr && !gGameDialogSpeakerIsPartyMember) {
        found[2] = _inven_find_type(merchant, ITEM_TYPE_WEAPON, nullptr);
    }
    for (int index = 0; index < 3; index++) {
        gBarterHeldBack[index] = nullptr;
        Object *item = found[index];
        if (item == nullptr) {
            continue;
        }
        unsigned int flags = item->flags & INVENTORY_EQUIPPED_FLAGS;
        if (itemRemove(merchant, item, 1) == 0) {
            item->flags |= flags;
            gBarterHeldBack[index] = item;
        }
    }
}

// The window over the barter panel, its background the panel's pixels under it.
static int inventoryTradeWindowCreate(int barterWindow)
{
    const InventoryWindowDescription *description =
        &(gInventoryWindowDescriptions[INVENTORY_WINDOW_BARTER]);
    int width = description->width;
    int height = description->height;
    int x = (screenGetWidth() - 640) / 2 + description->x;
    int y = (screenGetHeight() - 480) / 2 + description->y;
    gInventoryWindow = windowCreate(x, y, width, height, WINDOW_COLOR_DEFAULT_1, 0);
    if (gInventoryWindow == -1) {
        return -1;
    }
    gInventoryWindowKind = INVENTORY_WINDOW_BARTER;
    gInventoryWindowMaxX = x + width;
    gInventoryWindowMaxY = y + height;

    gBarterBackground.assign((size_t)width * height, 0);
    unsigned char *from = windowGetBuffer(barterWindow);
    int pitch = windowGetWidth(barterWindow);
    if (from != nullptr) {
        screenKitBlit(from + BARTER_BACK_OFFSET_X, pitch - BARTER_BACK_OFFSET_X,
            windowGetHeight(barterWindow), pitch, gBarterBackground.data(), width,
            Rect { 0, 0, width - 1, height - 1 }, 0, 0, false);
    }
    gInventoryBackgroundHandle = nullptr;
    gInventoryBackground = gBarterBackground.data();
    gInventoryBackgroundWidth = width;
    gInventoryBackgroundHeight = height;
    inventoryRestore(0, 0, width, height);
    gInventoryPrintItemDescriptionHandler = gameDialogRenderSupplementaryMessage;
    return 0;
}

// An arrow of the screen: never disabled, red-button sounds.
static void barterArrowCreate(int x, int y, int width, int height, int upArt, int downArt, int code)
{
    unsigned char *up = inventoryLockButtonArt(upArt);
    unsigned char *down = inventoryLockButtonArt(downArt);
    if (up == nullptr || down == nullptr) {
        return;
    }
    int button =
        buttonCreate(gInventoryWindow, x, y, width, height, -1, -1, code, -1, up, down, nullptr, 0);
    if (button != -1) {
        buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
    }
}

static void barterButtonsCreate()
{
    for (int row = 0; row < gInventorySlotsCount; row++) {
        int y = 30 + INVENTORY_SLOT_HEIGHT * row;
        inventoryCreateSlotButton(29, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 1000 + row);
        inventoryCreateSlotButton(388, y, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2000 + row);
        inventoryCreateSlotButton(
            165, y - 10, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2300 + row);
        inventoryCreateSlotButton(
            250, y - 10, INVENTORY_SLOT_WIDTH, INVENTORY_SLOT_HEIGHT, 2400 + row);
    }
    barterArrowCreate(109, 56, 23, 24, 100, 101, BARTER_OWN_UP);
    barterArrowCreate(109, 82, 24, 25, 93, 94, BARTER_OWN_DOWN);
    barterArrowCreate(342, 56, 23, 24, 100, 101, BARTER_MERCHANT_UP);
    barterArrowCreate(342, 82, 24, 25, 93, 94, BARTER_MERCHANT_DOWN);
    barterArrowCreate(128, 113, 22, 23, 49, 50, BARTER_PLAYER_TABLE_UP);
    barterArrowCreate(128, 136, 22, 23, 51, 52, BARTER_PLAYER_TABLE_DOWN);
    barterArrowCreate(333, 113, 22, 23, 49, 50, BARTER_MERCHANT_TABLE_UP);
    barterArrowCreate(333, 136, 22, 23, 51, 52, BARTER_MERCHANT_TABLE_DOWN);
    static const int kBodies[2][2] = { { 15, 2500 }, { 560, 2501 } };
    for (int body = 0; body < 2; body++) {
        gBarterBodyButtons[body] =
            buttonCreate(_barter_back_win, kBodies[body][0], 25, INVENTORY_BODY_WIDTH,
                INVENTORY_BODY_HEIGHT, -1, -1, kBodies[body][1], -1, nullptr, nullptr, nullptr, 0);
    }
}

int inventoryTradeScreenStart(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier)
{
    // Without the panel there is nothing to trade over; the game goes on.
    if (barterWindow == -1 || merchant == nullptr || playerTable == nullptr
        || merchantTable == nullptr) {
        debugPrint("\nError: barter: no barter window, merchant or table!");
        return -1;
    }
    _barter_mod = modifier;
    if (inventoryScreenEnter(GAME_MODE_BARTER) == -1) {
        return -1;
    }
    if (_inven_dude == nullptr) {
        _inven_dude = gDude;
    }
    inventoryStartTargetStack(merchant);
    barterHoldBack(merchant);
    _ptable = playerTable;
    _ptable_pud = &(playerTable->data.inventory);
    _ptable_offset = 0;
    _btable = merchantTable;
    _btable_pud = &(merchantTable->data.inventory);
    _btable_offset = 0;
    inventoryStartOwnStack(_inven_dude, 3);
    _barter_back_win = barterWindow;
    if (inventoryTradeWindowCreate(barterWindow) == -1) {
        inventoryTradeScreenEnd();
        return -1;
    }
    barterButtonsCreate();
    inventoryTakeHandsOut(_stack[0]);
    _adjust_fid();
    _gmouse_disable(0);

    _display_target_inventory(0, -1, _target_pud, INVENTORY_WINDOW_BARTER);
    _display_inventory(0, -1, INVENTORY_WINDOW_BARTER);
    inventoryDrawBodyNow(merchant->fid, INVENTORY_WINDOW_BARTER);
    windowRefresh(barterWindow);
    inventoryWindowRenderInnerInventories(barterWindow, _ptable, _btable, -1);
    inventorySetCursor(0);

    static const int kReactionTerms[3] = { 25, 0, -15 };
    int reaction = reactionTranslateValue(reactionGetValue(merchant));
    gBarterTurnModifier = modifier + kReactionTerms[std::clamp(reaction, 0, 2)];
    return 0;
}

void inventoryTradeScreenEnd()
{
    inventoryGiveBackHeld(gBarterHeldBack, 3, _target_stack[0]);
    for (int &button : gBarterBodyButtons) {
        if (button != -1) {
            buttonDestroy(button);
            button = -1;
        }
    }
    if (gInventoryWindow != -1) {
        _exit_inventory();
    }
    if (_inven_is_initialized) {
        inventoryCommonFree();
    }
    gBarterBackground.clear();
    _ptable = nullptr;
    _ptable_pud = nullptr;
    _btable = nullptr;
    _btable_pud = nullptr;
    _barter_back_win = -1;
    gInventorySlotsCount = 6;
}

// The wheel scrolls the list or table under the mouse.
static void barterWheel()
{
    int wheelX;
    int wheelY;
    mouseGetWheel(&wheelX, &wheelY);
    if (wheelY == 0) {
        return;
    }
    int bottom = 10 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount;
    static const int kAreas[4][3] = { { 0, BARTER_OWN_UP, BARTER_OWN_DOWN },
        { 165, BARTER_PLAYER_TABLE_UP, BARTER_PLAYER_TABLE_DOWN },
        { 395, BARTER_MERCHANT_UP, BARTER_MERCHANT_DOWN },
        { 250, BARTER_MERCHANT_TABLE_UP, BARTER_MERCHANT_TABLE_DOWN } };
    for (const auto &area : kAreas) {
        if (mouseHitTestInWindow(
                gInventoryWindow, area[0], 10, area[0] + INVENTORY_SLOT_WIDTH, bottom)) {
            inventoryTradeScreenHandleKey(wheelY > 0 ? area[1] : area[2]);
            return;
        }
    }
}

// A left press on a row: the action menu in the action mode, else the stack is carried.
static void barterPress(int code)
{
    if (gInventoryCursor == 1) {
        inventoryWindowOpenContextMenu(code, INVENTORY_WINDOW_BARTER);
        return;
    }
    Object *item = nullptr;
    int quantity = _inven_from_button(code, &item, nullptr, nullptr);
    if (quantity == 0 || item == nullptr) {
        return;
    }
    int row = code % 100;
    Object *merchant = _target_stack[_target_curr_stack];
    if (code < 2000) {
        _barter_move_inventory(
            item, quantity, row, _stack_offset[_curr_stack], merchant, _ptable, true);
    } else if (code < 2300) {
        _barter_move_inventory(item, quantity, row, _target_stack_offset[_target_curr_stack],
            merchant, _btable, false);
    } else {
        _barter_move_from_table_inventory(
            item, quantity, row, merchant, code < 2400 ? _ptable : _btable, code < 2400);
    }
    barterRedraw();
}

void inventoryOpenTrade(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier)
{
    if (inventoryTradeScreenStart(barterWindow, merchant, playerTable, merchantTable, modifier)
        == -1) {
        return;
    }
    for (;;) {
        sharedFpsLimiter.mark();
        if (_game_user_wants_to_quit != 0) {
            break;
        }
        int code = inputGetInput();
        if (inventoryTradeScreenHandleKey(code)) {
            break;
        }
        int event = mouseGetEvent();
        if ((event & MOUSE_EVENT_RIGHT_BUTTON_DOWN) != 0
            && (event & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) == 0) {
            inventorySetCursor(gInventoryCursor == 0 ? 1 : 0);
        } else if ((event & MOUSE_EVENT_WHEEL) != 0) {
            barterWheel();
        } else if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0 && barterIsRowCode(code)) {
            barterPress(code);
        }
        screenKitEndFrame();
    }
    inventoryTradeScreenEnd();
}
