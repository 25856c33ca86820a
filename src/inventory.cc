/*
 * Runs the modal inventory screens and lends their slots, lists, drawing and dialogs to the loot
 * and barter screens. Opening goes in order: kit and cursors, own stack, window, then the equipped
 * items leave the owner's list for three globals; _exit_inventory puts them back with their flags.
 * In between, a click arrives as a slot code, _inven_from_button turns it into an item, its slot
 * and its owner, and the drag and menu code moves the item and redraws. The wield, search and
 * armour functions at the top also work with no screen open, going by item flags.
 */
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
#include "barter.h"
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
#include "inventory_frame.h"
#include "inventory_loot.h"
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

// The inventory screens' state: the owner they show, the PID whose proto gives the player's
// base art, and the hand and armour items they hold while open (null while none is open).
Object *_inven_dude;
static int _inven_pid;
Object *gInventoryLeftHandItem;
Object *gInventoryRightHandItem;
Object *gInventoryArmor;
// Holding anything but INVENTORY_TIMER_DIALOG makes _inven_set_timer return the value at once,
// without a window or any set-up.
static int gInventoryTimerSeamAnswer = INVENTORY_TIMER_DIALOG;

// The shown inventories: the own side (_stack) and the other side of the loot and barter
// screens (_target_stack), each with the scroll offset of every depth.
Object *_stack[INVENTORY_STACK_SIZE];
// Counts the rows scrolled past at each depth, from the newest entry. A bag's parent keeps its
// value while the bag is open, so leaving the bag shows the parent where it was.
int _stack_offset[INVENTORY_STACK_SIZE];
// Depth 0 is the screen's owner and each opened bag adds one. _pud and _inven_dude have to change
// together with it, as inventoryPushContainer and _container_exit do.
int _curr_stack;  // 0..9
// Points at the inventory of _stack[_curr_stack]. It turns null when that object is forgotten
// during a screen, so the list code tests it before reading.
Inventory *_pud;
Object *_target_stack[INVENTORY_STACK_SIZE];
int _target_stack_offset[INVENTORY_STACK_SIZE];
int _target_curr_stack;
Inventory *_target_pud;
// The number of visible rows. Scroll limits, the height restored behind the lists and the number
// of row buttons follow from it, so it has to be set before the buttons are created.
int gInventorySlotsCount = 6;

int gInventoryWindow = -1;
int gInventoryWindowMaxX;  // the window's right and bottom screen edges
int gInventoryWindowMaxY;
int gInventoryWindowKind;
int gInventoryWindowDudeFid;
int gInventoryWindowDudeRotation;
// Time of the last turn of the body view; _display_body draws nothing until INVENTORY_BODY_TURN_MS
// have passed since.
unsigned int gInventoryWindowDudeRotationTimestamp;  // ms
// Index of the cursor image and at the same time the input mode: in mode 0 a left press drags or
// picks an item, in mode 1 hovering describes it and a left press opens its menu. Mode 4 is set
// while that menu is up.
int gInventoryCursor;
static int _im_value = -1;  // the slot code under the mouse
// The item described last by hovering. Coming back to the same item prints nothing, which keeps
// the message area from filling with repeats.
static Object *_last_target;
ObjectTextSink *gInventoryPrintItemDescriptionHandler;
// Set when an active explosive is dropped from the menu and acted on in _exit_inventory, so that
// the alarm is raised once, after the screen is gone, however many were dropped.
bool _dropped_explosive;
// Tells _inven_set_timer whether an open screen already holds the kit and the cursors or whether
// the dialog has to set them up, and take them down, itself.
bool _inven_is_initialized;
static bool _inven_ui_was_disabled;
static Object *gInventoryWornAtOpen;  // compared only: it may be gone by the close
static Object *gInventoryItemInUse;   // out of its list while its use runs; null once freed
// The open screen's modal state (its game mode, the map view, the cursors) and its messages.
static ScreenKit gInventoryKit;
int gInventoryScrollUpButton = -1;
int gInventoryScrollDownButton = -1;
int gSecondaryInventoryScrollUpButton = -1;
int gSecondaryInventoryScrollDownButton = -1;
// Number of the panel line written last. inventoryExamineItem sets it to 0, and
// inventoryRenderItemDescription raises it before each line, so several calls in a row continue
// below each other.
int _inven_display_msg_line;

// The screen's background art, kept to restore what lies under lists, slots and texts.
CacheEntry *gInventoryBackgroundHandle;
unsigned char *gInventoryBackground;
int gInventoryBackgroundWidth;
int gInventoryBackgroundHeight;

// The art of the screen's buttons, given back by the tear-down.
static constexpr int INVENTORY_BUTTON_ART_MAX = 24;
static CacheEntry *gInventoryButtonArt[INVENTORY_BUTTON_ART_MAX];
static int gInventoryButtonArtCount;

// One locked cursor picture. The data pointer belongs to the art that the handle keeps locked, so
// both are filled and cleared together.
struct InventoryCursorImage {
    CacheEntry *handle;
    unsigned char *data;
    int width;
    int height;
    int offsetX;
    int offsetY;
};

static constexpr int INVENTORY_CURSOR_COUNT = 5;
// Entries 0, 1 and 4 are shown by inventorySetCursor. Entry 2 is the picture shown with the look
// action over an item, and entry 3 is the one the action menu button is made from.
static const int gInventoryWindowCursorFrmIds[INVENTORY_CURSOR_COUNT] = { 286, 250, 282, 283, 266 };
static InventoryCursorImage gInventoryCursorImages[INVENTORY_CURSOR_COUNT];

// The quantity and timer dialogs: plus, minus, done, cancel (up, down each), the all button.
static constexpr int INVENTORY_MOVE_FRM_COUNT = 8;
// Every up image is followed by its down image, so the button table names only the even index. The
// timer dialog loads the first six and leaves out the all button's pair.
static const int gMoveFrmIds[INVENTORY_MOVE_FRM_COUNT] = { 193, 194, 191, 192, 8, 9, 307, 308 };
static CacheEntry *gMoveFrmHandles[INVENTORY_MOVE_FRM_COUNT];
static unsigned char *_moveFrmImages[INVENTORY_MOVE_FRM_COUNT];
static int gMoveFrmWidths[INVENTORY_MOVE_FRM_COUNT];
static int gMoveFrmHeights[INVENTORY_MOVE_FRM_COUNT];
// Heap copies, because the label is written into them and the locked art has to stay as it is. The
// button uses them, so they are freed after the dialog's window is destroyed.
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
    // While a screen is open the equipped items are out of the owner's list, and a scan by flag
    // would miss them. An empty screen slot, or any critter other than the owner shown, falls
    // through to the scan.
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

static unsigned int inventoryHandFlag(int hand)
{
    return hand == HAND_LEFT ? OBJECT_IN_LEFT_HAND : OBJECT_IN_RIGHT_HAND;
}

static Object *inventoryHandItem(Object *critter, int hand)
{
    return hand == HAND_LEFT ? critterGetItem1(critter) : critterGetItem2(critter);
}

// Only the player has a choice of active hand; for any other critter it is the right one. Wielding
// or unwielding in the inactive hand changes flags but leaves the critter's art alone.
static int inventoryActiveHand(Object *critter)
{
    return critter == gDude ? interfaceGetCurrentHand() : HAND_RIGHT;
}

// The art change to the new weapon code, with the put-away animation when one is drawn.
static void inventoryRegisterWeaponChange(Object *critter, int weaponCode, bool putAway)
{
    // Nothing starts here: the steps are added to a sequence the caller has opened with
    // reg_anim_begin and closes with reg_anim_end. The put-away part has to be registered first so
    // that the old weapon goes before the new one comes out.
    if (putAway) {
        animationRegisterPlaySoundEffect(
            critter, sfxBuildCharName(critter, INVENTORY_ANIM_PUT_AWAY, 0), 0);
        animationRegisterAnimate(critter, INVENTORY_ANIM_PUT_AWAY, 0);
    }
    // Code 0 means no weapon to show, so there is nothing to take out. The art is set to the same
    // base number, the low 12 bits of the fid, with the weapon code cleared.
    if (weaponCode != 0) {
        animationRegisterTakeOutWeapon(critter, weaponCode, -1);
    } else {
        int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF, 0, 0, critter->rotation + 1);
        animationRegisterSetFid(critter, fid, -1);
    }
}

// Moves the worn flag and then follows one of two ways: a critter other than the player gets its
// bonus stats changed here, while for the player only the new art is registered. The player's own
// stats are changed by the screen code when the armour slot changes.
static void inventoryWieldArmor(Object *critter, Object *armor, bool animate)
{
    Object *oldArmor = critterGetArmor(critter);
    if (oldArmor != nullptr) {
        // The old flag goes before the new one is set. With the order turned round, putting on the
        // armour already worn would leave it without its flag.
        oldArmor->flags &= ~OBJECT_WORN;
    }
    armor->flags |= OBJECT_WORN;

    Proto *proto;
    int artNumber = -1;
    if (protoGetProto(armor->pid, &proto) != -1) {
        artNumber = critterGetStat(critter, STAT_GENDER) == 1 ? proto->item.data.armor.femaleFid
                                                              : proto->item.data.armor.maleFid;
    }
    // A proto that cannot be read, or one without an art number for this gender, leaves -1 here,
    // and base art 1 is used in its place.
    if (artNumber == -1) {
        artNumber = 1;
    }
    if (critter != gDude) {
        _adjust_ac(critter, oldArmor, armor);
    } else if (animate && !isoIsDisabled()) {
        // Bits 12 to 15 of the fid carry the weapon code: 0x4000 gives 4. Passing it on keeps the
        // weapon in the figure's hand while the base art changes to the armour.
        int fid = buildFid(
            OBJ_TYPE_CRITTER, artNumber, 0, (critter->fid & 0xF000) >> 12, critter->rotation + 1);
        animationRegisterSetFid(critter, fid, 0);
    }
}

// A lit flare lights its holder; taking it away gives back the holder's own light.
static void inventoryUpdateLight(Object *critter, Object *oldItem, Object *newItem)
{
    // The old item's light is undone before the new one's is added. The maximum below is taken
    // against the holder's current light, so the light of a flare just put away has to be gone by
    // then.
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
        // Taking the larger of both values keeps a holder that already shines farther or brighter
        // from being dimmed by the flare.
        objectSetLight(critter, std::max(critter->lightDistance, newItem->lightDistance),
            std::max(critter->lightIntensity, newItem->lightIntensity), &rect);
        tileWindowRefreshRect(&rect, critter->elevation);
    }
}

// Equips by flags alone: the critter's inventory is neither added to nor removed from. Armour
// ignores the hand. The result is -1 when the arguments do not fit or the critter has no art for
// the weapon, the result of reg_anim_end when an animation was registered, and 0 otherwise.
int _invenWieldFunc(Object *critter, Object *item, int hand, bool animate)
{
    // A critter or scenery in hand would carry the hand flags out into the map.
    if (critter == nullptr || item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM) {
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
    // A negative animation code cannot go into a fid, so the item is shown as if the hand were
    // empty.
    if (weaponCode < 0) {
        weaponCode = 0;
    }
    int holdFid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF,
        weaponGetAnimationForHitMode(item, HIT_MODE_RIGHT_WEAPON_PRIMARY), weaponCode,
        critter->rotation + 1);
    // Tested before any flag changes, so a critter that has no picture with this weapon goes on
    // holding what it held.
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
    // Looked up before the new flag takes effect on the list: once it is set, the scan could meet
    // the new item first and the old one would keep its flag.
    Object *oldItem = inventoryHandItem(critter, hand);
    item->flags |= flag;
    // Wielding an item again in the same hand must not strip it, hence the comparison. Another
    // item loses both hand flags, so one held in both hands leaves both.
    if (oldItem != nullptr && oldItem != item) {
        oldItem->flags &= ~INVENTORY_HAND_FLAGS;
    }
    inventoryUpdateLight(critter, oldItem != item ? oldItem : nullptr, item);

    // The figure on the map shows the active hand only. With animation the change is registered,
    // putting a weapon away first if the fid shows one; without it, or with the map disabled, the
    // critter is set standing with the new art at once.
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
    // The flags are already off. No art has to change when the hand is not the active one or when
    // the weapon bits of the fid are 0, so the call ends here with success.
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

// The sum is made in 64 bits and held within the int range, so extreme armour values stop at the
// limit rather than wrap to the other sign.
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
    // Adds the difference new minus old. Changing from armour class 10 to 25 adds 15; taking the
    // 25 off again, with a null new armour, adds -25. Each change of armour therefore has to be
    // reported exactly once, or the bonus drifts.
    inventoryAddBonus(critter, STAT_ARMOR_CLASS,
        (long long)armorGetArmorClass(newArmor) - armorGetArmorClass(oldArmor));
    // Counts on the resistance and the threshold stats each lying in the order of the damage
    // types, so that the type can be added to the first one.
    for (int type = 0; type < DAMAGE_TYPE_COUNT; type++) {
        inventoryAddBonus(critter, STAT_DAMAGE_RESISTANCE + type,
            (long long)armorGetDamageResistance(newArmor, type)
                - armorGetDamageResistance(oldArmor, type));
        inventoryAddBonus(critter, STAT_DAMAGE_THRESHOLD + type,
            (long long)armorGetDamageThreshold(newArmor, type)
                - armorGetDamageThreshold(oldArmor, type));
    }

    // Armour perks are given to the player and the party members alone; other critters get the
    // numbers above and stop here.
    if (critter != gDude && !objectIsPartyMember(critter)) {
        return;
    }
    // The old perk is removed before the new one is added. If both suits carry the same perk the
    // critter ends up with it, which the other order would undo.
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
        // Depth first: the contents of a bag are searched to the bottom before the next entry is
        // looked at.
        if (itemGetType(item) == ITEM_TYPE_CONTAINER) {
            Object *found = _inven_find_id(item, id);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

// Steps through the items of a type. The caller starts with *indexPtr at -1 and passes it back
// unchanged; a null pointer gives the first match. With weapon, ammo, weapon in the list a search
// for weapons stops at 0, then at 2, then returns null with the index at 3. Type -1 matches any
// item. Changing the list between calls shifts what the index means.
Object *_inven_find_type(Object *owner, int itemType, int *indexPtr)
{
    int start = indexPtr != nullptr ? *indexPtr + 1 : 0;
    int index = start;
    // Without an index from the caller a local one stands in, so that the loop below needs no
    // second form.
    if (indexPtr == nullptr) {
        indexPtr = &index;
    }
    *indexPtr = start;

    Inventory *inventory = &(owner->data.inventory);
    // A caller's index below -1 gives a negative start, which must not reach the array.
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
        // The item itself is compared before its contents, so a matching bag is returned in
        // preference to anything inside it.
        Object *found = objectGetCarriedObjectByPid(item, pid);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// What an item holds counts once, not once per unit of its stack. Wide: stacks of any size may
// be added up.
static long long objectSumCarriedQuantity(Object *owner, int pid)
{
    long long quantity = 0;
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item->pid == pid) {
            quantity += inventory->items[index].quantity;
        }
        // Added outside the multiplication on purpose: an entry of 3 bags whose object holds 5 of
        // the pid adds 5, not 15.
        quantity += objectSumCarriedQuantity(item, pid);
    }
    return quantity;
}

int objectGetCarriedQuantityByPid(Object *owner, int pid)
{
    return (int)std::min<long long>(objectSumCarriedQuantity(owner, pid), INT_MAX);
}

// Has to run for an object before its memory goes. It clears the pointers kept here and passes the
// object on to the interface, loot and barter code. The screen's owner falls back to the player;
// the rest become null, and gInventoryItemInUse turning null is how inventoryUseAction learns that
// the item it is using was freed.
void inventoryForgetObject(Object *object)
{
    interfaceForgetItem(object);
    inventoryLootForgetObject(object);
    barterForgetObject(object);
    if (_inven_dude == object) {
        _inven_dude = gDude;
    }
    for (Object **held : { &gInventoryLeftHandItem, &gInventoryRightHandItem, &gInventoryArmor,
             &_last_target, &gInventoryItemInUse }) {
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
    // An object can be on show at any depth, as the owner or as an opened bag, so the whole of
    // both stacks is searched. After this _stack[0] may be null while a screen is open, which is
    // why the closing code falls back to the player.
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

const InventoryWindowDescription gInventoryWindowDescriptions[6] = {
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

// Indexed by window kind. The art box begins a few pixels inside the cell. The -1 columns belong
// to kinds with a single list; _display_target_inventory returns for those before it reads them.
static const InventoryListLayout gInventoryListLayouts[4] = {
    { 46, 35, 50, 39, -1, -1, -1, -1 },
    { 46, 35, 50, 39, -1, -1, -1, -1 },
    { 180, 37, 184, 41, 297, 37, 301, 41 },
    { 29, 30, 34, 34, 388, 30, 392, 34 },
};

static constexpr int INVENTORY_ART_BOX_WIDTH = 56;
static constexpr int INVENTORY_ART_BOX_HEIGHT = 40;
static constexpr int INVENTORY_HAND_WIDTH = 90;
static constexpr int INVENTORY_HAND_HEIGHT = 61;
static constexpr int INVENTORY_LEFT_HAND_X = 154;
static constexpr int INVENTORY_RIGHT_HAND_X = 245;
static constexpr int INVENTORY_HAND_Y = 286;
static constexpr int INVENTORY_ARMOR_X = 154;
static constexpr int INVENTORY_ARMOR_Y = 183;
// Six directions at 166 ms each: a full turn of the figure takes 996 ms, about a second.
static constexpr unsigned int INVENTORY_BODY_TURN_MS = 166;
static constexpr int INVENTORY_LABEL_MAX = 99999;
static constexpr int INVENTORY_PERK_LOWER_OPEN_COST = 48;
static constexpr int INVENTORY_SUMMARY_X = 297;
static constexpr int INVENTORY_SUMMARY_Y = 44;
static constexpr int INVENTORY_SUMMARY_WIDTH = 152;
static constexpr int INVENTORY_SUMMARY_HEIGHT = 188;
// Lines counted from 1 in the description panel. Text beyond the last one is dropped with a debug
// message, so that it cannot run out of the area that is restored.
static constexpr int INVENTORY_MSG_MAX_LINES = 17;

static void inventoryMonitorSink(const char *text)
{
    displayMonitorAddMessage(text);
}

// Gives null for a missing message. The drawing functions accept that, but a caller that puts the
// text into a format string has to test it first. The text comes from the kit's list, so the kit
// must have loaded its messages.
const char *inventoryMessage(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gInventoryKit.messages, &item) ? item.text : nullptr;
}

// The object type sits in bits 24 to 27 of the fid. The answer decides between showing a figure
// with armour and weapon and showing the object's own art, as for a bag.
static bool inventoryIsCritter(Object *object)
{
    return object != nullptr && ((object->fid & 0xF000000) >> 24) == OBJ_TYPE_CRITTER;
}

// A picture at (x, y) of a window, cut to the window.
void inventoryBlit(int window, const unsigned char *src, int width, int height, int srcPitch, int x,
    int y, bool transparent)
{
    int pitch = windowGetWidth(window);
    Rect clip = { 0, 0, pitch - 1, windowGetHeight(window) - 1 };
    screenKitBlit(
        src, width, height, srcPitch, windowGetBuffer(window), pitch, clip, x, y, transparent);
}

// Copies the background under a rectangle of the window back, clipped to both.
void inventoryRestore(int x, int y, int width, int height)
{
    // Without background art, or with a start outside it, the window keeps what it shows. The art
    // may be smaller than the window, so the size is cut again below to what the art has right of
    // and under the start.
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
    // A box that does not lie wholly inside the window is skipped, not cut: artRender gets only a
    // pointer, a size and a pitch and cannot know where the window ends.
    if (buffer == nullptr || fid == -1 || x < 0 || y < 0 || x + width > pitch
        || y + height > windowGetHeight(gInventoryWindow)) {
        return;
    }
    artRender(fid, buffer + y * pitch + x, width, height, pitch);
}

// Accepts null so that the result of inventoryMessage can be handed over directly; a missing label
// then leaves its place empty.
void inventoryDrawText(int x, int y, int width, const char *text, int color)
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

// Skips null handles and resets each entry, so it can run after a load that stopped halfway and a
// second run does nothing.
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
void inventoryStartOwnStack(Object *owner, int slots)
{
    _dropped_explosive = false;
    _curr_stack = 0;
    _stack_offset[0] = 0;
    gInventorySlotsCount = slots;
    // Depth 0 stays the screen's owner until the close; bags go above it. The equipped slots, the
    // summary and the look texts refer to _stack[0], while the list belongs to the current depth.
    _stack[0] = owner;
    _pud = &(owner->data.inventory);
    _last_target = nullptr;
}

// And the other side's list, where a screen has one.
void inventoryStartTargetStack(Object *target)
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

    // Lifting a script's lock shows the hex and bouncing cursors the kit has just hidden.
    _inven_ui_was_disabled = gameUiIsDisabled();
    if (_inven_ui_was_disabled) {
        gameUiEnable();
        gameMouseObjectsHide();
    }

    for (int index = 0; index < INVENTORY_CURSOR_COUNT; index++) {
        InventoryCursorImage *image = &(gInventoryCursorImages[index]);
        int fid = buildFid(OBJ_TYPE_INTERFACE, gInventoryWindowCursorFrmIds[index], 0, 0, 0);
        Art *art = artLock(fid, &(image->handle));
        // One missing cursor fails the whole set-up. What was locked goes back, a script's lock on
        // the interface is put on again and the kit is left, so after -1 the caller has nothing to
        // free.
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
    // A code left by the last screen would make inventorySetCursor(1) look at a slot the mouse is
    // not over.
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
int inventoryScreenEnter(int gameModeBit)
{
    screenKitEnter(&gInventoryKit, gameModeBit, SCREEN_KIT_COVERS_MAP);
    return inventoryCommonInit();
}

// The window of a kind with its background; the text sink follows the kind. 0, or -1.
int inventoryWindowCreate(int kind)
{
    const InventoryWindowDescription *description = &(gInventoryWindowDescriptions[kind]);
    int x = description->x;
    int y = description->y;
    // Fixed coordinates apply at 640x480; at other sizes the window is centred. A 499 by 377
    // window on a 1024x768 screen lands at (1024 - 499) / 2 = 262 and (768 - 377) / 2 = 195.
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
    // A background that cannot be loaded does not fail the window: inventoryRestore then does
    // nothing and the rest is drawn over the plain window.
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
unsigned char *inventoryLockButtonArt(int index)
{
    if (gInventoryButtonArtCount == INVENTORY_BUTTON_ART_MAX) {
        return nullptr;
    }
    CacheEntry *handle = nullptr;
    int width;
    int height;
    unsigned char *data = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle, &width, &height);
    // Recorded even when the image turns out unusable, since a locked handle has to be given back
    // either way. At the limit no further art is locked, because its handle could not be
    // remembered.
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
void inventoryCreateScrollButtons(
    int x, int upY, int downY, int *upPtr, int *downPtr, int upCode, int downCode)
{
    unsigned char *upImages[3] = { inventoryLockButtonArt(49), inventoryLockButtonArt(50),
        inventoryLockButtonArt(53) };
    unsigned char *downImages[3] = { inventoryLockButtonArt(51), inventoryLockButtonArt(52),
        inventoryLockButtonArt(54) };
    *upPtr = -1;
    *downPtr = -1;
    // Both the released and the pressed picture are required. Without them the button stays at -1,
    // which inventoryUpdateScrollButtons passes over, and the keyboard still scrolls.
    if (upImages[0] != nullptr && upImages[1] != nullptr) {
        *upPtr = buttonCreate(gInventoryWindow, x, upY, 22, 23, -1, -1, upCode, -1, upImages[0],
            upImages[1], nullptr, 0);
        if (*upPtr != -1 && upImages[2] != nullptr) {
            _win_register_button_disable(*upPtr, upImages[2], upImages[2], upImages[2]);
        }
        // Starts disabled; drawing the list enables it as soon as there is something to scroll to.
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

// An invisible button over a slot. Its code is what _inven_from_button later translates, and the
// mouse callbacks keep the code under the mouse current for the look cursor.
void inventoryCreateSlotButton(int x, int y, int width, int height, int code)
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

// One unit of an equipped stack for a slot of the screen. The rest of a larger stack stays in the
// list unequipped, or closing would leave two stacks in the slot. When no unit can be taken the
// slot stays empty: holding an object still in the list, closing would add it a second time.
static Object *inventoryTakeOneOut(Object *owner, Object *item)
{
    if (item == nullptr) {
        return nullptr;
    }
    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    // The entry and its quantity are read before the removal, because afterwards the same place
    // may hold another object or the next entry.
    while (index < inventory->length && inventory->items[index].item != item) {
        index++;
    }
    // An item that is not in the list counts as quantity 0 and takes the failure path below.
    int quantity = index < inventory->length ? inventory->items[index].quantity : 0;
    if (quantity < 1 || itemRemove(owner, item, 1) != 0) {
        debugPrint("\ninventory: object %d: no unit of the equipped pid %d to take out", owner->id,
            item->pid);
        return nullptr;
    }
    // The rest of a larger stack stays in the entry, under a copy.
    if (quantity > 1) {
        inventory->items[index].item->flags &= ~INVENTORY_EQUIPPED_FLAGS;
    }
    return item;
}

// The owner's hand and armour items leave its list for the screen's variables.
void inventoryTakeHandsOut(Object *owner)
{
    // The loop only notes the items and the removals follow after it: taking entries out while
    // walking the list would shift those not yet visited. With several items carrying the same
    // flag the last one found wins the slot, and the others stay in the list.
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
    // Decided before anything is removed. An item held in both hands is taken out once and shared
    // by both slots; a second attempt would not find it and would empty the right hand.
    bool both =
        gInventoryLeftHandItem != nullptr && gInventoryLeftHandItem == gInventoryRightHandItem;
    gInventoryLeftHandItem = inventoryTakeOneOut(owner, gInventoryLeftHandItem);
    if (both) {
        gInventoryRightHandItem = gInventoryLeftHandItem;
    } else {
        gInventoryRightHandItem = inventoryTakeOneOut(owner, gInventoryRightHandItem);
    }
    gInventoryArmor = inventoryTakeOneOut(owner, gInventoryArmor);
}

// A player's explosive dropped in the screen: the first watchful critter of another team that
// the blast would reach starts a fight.
static void inventoryRaiseExplosiveAlarm()
{
    Attack attack;
    // No blow is struck: the attack only carries the player's tile into the explosion code, which
    // fills in the critters within the blast.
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
        // Each watchful critter notes the player as the one who hit it, but just the first of them
        // becomes the attacker of the fight that is requested.
        if (statRoll(critter, STAT_PERCEPTION, 0, nullptr) >= ROLL_SUCCESS) {
            critter->data.critter.whoHitMe = gDude;
            if (attacker == nullptr) {
                attacker = critter;
            }
        }
    }

    // A fight already under way is not requested a second time.
    if (attacker != nullptr && (gCombatState & 0x01) == 0) {
        CombatStartData data = {};
        data.attacker = attacker;
        data.defender = gDude;
        data.minDamage = 0;
        data.maxDamage = INT_MAX;
        scriptsRequestCombat(&data);
    }
}

// Ends the window part of a screen and has to run before inventoryCommonFree. The equipped items
// go back into the list of _stack[0], whichever bag was open, so that from here on the hand and
// armour lookups work by flag again. The buttons and handles are reset to their empty values.
void _exit_inventory()
{
    _inven_dude = _stack[0] != nullptr ? _stack[0] : gDude;

    if (gInventoryLeftHandItem != nullptr) {
        // One object in both hands is added once and carries both flags; the right-hand branch
        // below leaves it out, as a second itemAdd would list it twice.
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

    // Left to the very end: the items are back in the list and the window is closed when the fight
    // is requested.
    if (_dropped_explosive) {
        inventoryRaiseExplosiveAlarm();
        _dropped_explosive = false;
    }
}

// The entry a list row shows: newest first.
InventoryEntry *inventoryRowEntry(Inventory *inventory, int offset, int row)
{
    if (inventory == nullptr) {
        return nullptr;
    }
    // Entries are stored oldest first and shown in reverse. With 10 entries and an offset of 2,
    // row 0 shows index 7 and row 5 index 2; row 8 would give -1 and returns null.
    int index = inventory->length - 1 - (offset + row);
    if (row < 0 || offset + row < 0 || index < 0 || index >= inventory->length) {
        return nullptr;
    }
    return &(inventory->items[index]);
}

// Translates a slot code: 1000 to 1005 are the own rows, 1006 the right hand, 1007 the left, 1008
// the armour, 2000 to 2005 the other side's rows, and from 2300 on the barter tables. It returns
// the quantity, 0 for an empty slot, and fills whichever out pointers are given. The answer
// depends on scroll offset and list order, so it has to be asked again after the list changes.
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
        // The equipped slots belong to the screen's owner even while the list shows a bag.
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
        } else if (code >= 2300) {
            entry = barterTableEntry(code, &owner);
        }
        if (entry != nullptr) {
            item = entry->item;
            // Raised to at least 1, so that 0 keeps its one meaning of an empty slot.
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
        // Ammo is counted in rounds: full boxes but for the one on top. Three boxes of 24 with 10
        // in the top one give 24 * 2 + 10 = 58. While the top box is being dragged its 10 are left
        // out, which gives 48.
        value = (long long)ammoGetCapacity(item) * (quantity - 1);
        if (!dragged) {
            value += ammoGetQuantity(item);
        }
    } else {
        if (quantity <= 1) {
            // A single item carries no number, and -1 tells the caller to draw nothing. Ammo does
            // not come this way and shows its rounds even for one box.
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
    // Digits come out lowest first, so 58 is stored as 8, 5 and turned round below into x58.
    // Testing at the end of the loop lets a value of 0, the label of a lone box being dragged,
    // still print one digit.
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

// Draws up to gInventorySlotsCount rows from the offset. The row given as dragged shows its count
// without the unit on the mouse; -1 stands for no such row. The caller restores the background
// first, since pictures and numbers are drawn over what is there.
void inventoryRenderRows(Inventory *inventory, int offset, int draggedRow, int artX, int artY)
{
    unsigned char *buffer = windowGetBuffer(gInventoryWindow);
    int pitch = windowGetWidth(gInventoryWindow);
    for (int row = 0; row < gInventorySlotsCount; row++) {
        InventoryEntry *entry = inventoryRowEntry(inventory, offset, row);
        if (entry == nullptr) {
            // Rows are filled without gaps, so the first empty one ends the list.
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
        // Up works while something lies above. Down works while entries remain below: with 6 rows
        // and 8 entries it is enabled at offset 1, where 6 < 7, and disabled at offset 2, where 6
        // < 6 fails.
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
    // The old numbers are wiped first, as a shorter text would leave the ends of the longer one
    // standing.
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

// Redraws the own list, and in the player's screen the three equipped slots, from the background
// up. The offset comes from the caller and is not stored here. Kinds above INVENTORY_WINDOW_BARTER
// are the small dialogs, which have no list layout.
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
        // An item held in both hands is drawn once across both slots, so a wide frame covers the
        // line between them. Otherwise the two separate slots are brought back from the
        // background.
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
            // The wide picture starts at the right-hand slot and may take 180 pixels, cut to what
            // is left of the window: with a width of 499 that is min(180, 254) = 180.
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
    // The right edge follows the count labels, which are drawn up to 80 pixels wide from the art's
    // left side and so reach past the cell.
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

// The other side's counterpart of _display_inventory, for the two kinds that have a second list.
// It refreshes the whole window, and so also shows anything drawn shortly before and not yet
// refreshed.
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
void inventoryBlitBodyPicture(int window, int fid, int frameIndex, int rotation, int x, int y)
{
    CacheEntry *handle = nullptr;
    Art *art = artLock(fid, &handle);
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    if (art != nullptr && buffer != nullptr && x >= 0 && y >= 0 && x + INVENTORY_BODY_WIDTH <= pitch
        && y + INVENTORY_BODY_HEIGHT <= windowGetHeight(window)) {
        // Frame -1 asks for the last frame of the art; an art that reports no frames gives frame
        // 0.
        int frame = frameIndex == -1 ? std::max(0, artGetFrameCount(art) - 1) : frameIndex;
        unsigned char *data = artGetFrameData(art, frame, rotation);
        int width = artGetWidth(art, frame, rotation);
        int height = artGetHeight(art, frame, rotation);
        if (data != nullptr && width > 0 && height > 0) {
            // A picture larger than the box loses its right and lower part, a smaller one is
            // centred: one that is 20 pixels narrower than the box starts 10 pixels in.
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

// Called on every pass of the screens' loops and paced by the clock. With fid -1 there is no other
// side and the own figure turns one step. Otherwise the own figure stands in direction 3 and the
// other object shows its last frame in the direction it has on the map.
void _display_body(int fid, int kind)
{
    // This also swallows a call made right after a bag is opened or closed; the next pass of the
    // loop after the wait shows the change. inventoryDrawBodyNow sets the clock back to get round
    // the wait.
    if (getTicksSince(gInventoryWindowDudeRotationTimestamp) < INVENTORY_BODY_TURN_MS) {
        return;
    }
    gInventoryWindowDudeRotation = (gInventoryWindowDudeRotation + 1) % 6;

    if (gInventoryWindow != -1 && kind == INVENTORY_WINDOW_BARTER) {
        barterRenderBody(
            gInventoryWindowDudeFid, 0, fid == -1 ? gInventoryWindowDudeRotation : 3, 15);
        Object *other = _target_stack[_target_curr_stack];
        if (fid != -1) {
            barterRenderBody(fid, -1, other != nullptr ? other->rotation : 0, 560);
        }
    } else if (gInventoryWindow != -1 && kind >= 0 && kind <= INVENTORY_WINDOW_LOOT) {
        // One row for each window kind: x and y of the own figure's box, then x and y of the other
        // side's.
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

// Works out the figure for the body view from what the screen holds: base art from the armour,
// weapon from the active hand. It has to run after every change of the slots or of _inven_dude,
// and before _display_body, which just draws the stored fid.
void _adjust_fid()
{
    Object *dude = _inven_dude;
    if (dude == nullptr) {
        return;
    }
    // With a bag open _inven_dude is the bag, which is shown by its own art.
    if (!inventoryIsCritter(dude)) {
        gInventoryWindowDudeFid = dude->fid;
        return;
    }
    // The base without armour; it also stands when the armour has no art number for the gender.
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

// Goes one level down into a bag on either side and redraws that side. At the deepest level, or
// without a container, it returns -1 and changes nothing. The state is complete before the drawing
// calls, because they read it back.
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
        // From here on the bag counts as the owner, so items taken from or added to the list go
        // out of or into the bag. The screen's real owner remains at _stack[0].
        _inven_dude = container;
        _pud = &(container->data.inventory);
        _adjust_fid();
        _display_body(-1, kind);
        _display_inventory(0, -1, kind);
    }
    return 0;
}

// The way back up: 2500 closes the innermost bag of the own side, 2501 that of the other side. At
// depth 0 nothing happens. The parent may have been forgotten in the meantime, in which case its
// list pointer becomes null and nothing is listed.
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
    // Turning to look mode with the mouse already over a slot behaves like entering that slot, so
    // the item is described without the mouse having to leave and return.
    if (mode == 1 && _im_value != -1) {
        inventoryItemSlotOnMouseEnter(-1, _im_value);
    } else if (mode >= 0 && mode < INVENTORY_CURSOR_COUNT) {
        inventoryShowCursor(mode);
    }
}

void inventoryItemSlotOnMouseEnter(int, int code)
{
    // Stored in every mode, since a later switch to mode 1 needs to know the slot under the mouse.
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
    // The action picture is drawn for the mouse position within the window, and the hot spot is
    // asked for afterwards because it depends on how that picture was placed.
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
    // Fills up to three lines for one hand: name, damage with range where it matters, and ammo.
    // The slots are read directly, so the block is right only while a screen holds the equipped
    // items.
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
        // An empty hand shows unarmed damage, the left slot standing for the punch and the right
        // one for the kick. The player's attack depends on the chosen action; other critters get
        // the plain one.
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
            // The bonus counts at both ends, melee damage only at the upper one: a base of 1-3
            // with a bonus of 2 and melee damage 4 prints 3-9.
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
            // Counts on the secondary mode following directly after the primary one of the same
            // hand.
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
            // With the damage fix on and its display off, the two points per rank are taken out of
            // the shown maximum. With the display on they stay in, and the branch without range
            // below adds them to the minimum too.
            if (damageModGetBonusHthDamageFix() && !damageModGetDisplayBonusDamage()) {
                meleeBonus -= 2 * perkGetRank(gDude, 2);
            }
        }
        const char *damageLabel = inventoryMessage(15);
        // Range is printed for ranged attacks and for any weapon that reaches farther than the
        // next hex. With the bonus display on, one rank turns a player's 5-10 into 7-12.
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
            // The ammo type is named only while rounds are loaded; an empty weapon shows just its
            // count over its capacity.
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
    // The figures are those of the screen's owner even while a bag is open. Restoring the whole
    // panel also removes an item description, which is how the loop returns from look mode to the
    // summary.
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

    // Each row names the stats it prints, with labels from message 7 on. The first row shows
    // current over maximum, the second has no partner and prints one number, the rest print the
    // first stat over the second as a percentage.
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

    // Everything below hangs on the line height. At 10 pixels the left hand starts at 144, the
    // right hand at 184 and the weight at 224, with rules at 138 and 178. A block may thus use
    // four lines before it runs into the next.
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
    // Also serves as the text sink of _obj_examine_func, so one description may arrive in several
    // calls. Each call starts on a new line, and the words are wrapped to the panel's width.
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
            // Searching from position 1 passes over a leading space. The cut is then at least one
            // character in, so the rest gets shorter on each round and the loop ends.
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
                // The space at the cut is dropped, so the next line begins with the following
                // word.
                rest = piece.substr(cut + 1);
                piece.resize(cut);
            }
        }
        // Still too wide after the cut means that the first word alone does not fit; the remaining
        // text is given up.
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
std::string inventoryFormatNumber(const char *format, int number)
{
    std::string text = format;
    size_t at = text.find("%d");
    if (at != std::string::npos) {
        // Replaces the first mark only: a message reading It weighs %d pounds. with 12 becomes It
        // weighs 12 pounds. A text without the mark comes back as it is.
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
    // Leaves one line free under the name for the rule drawn next. At a line height of 10, a name
    // of one line puts the counter at 2 and the rule at 10 + 5 + 49 = 64.
    _inven_display_msg_line++;
    int y = lineHeight * (_inven_display_msg_line - 1) + lineHeight / 2 + 49;
    inventoryDrawLine(INVENTORY_SUMMARY_X, 440, y, _colorTable[0x03E0]);

    _obj_examine_func(critter, item, inventoryRenderItemDescription);

    int weight = itemGetWeight(item);
    if (weight > 0) {
        MessageListItem message;
        // A weight of 1 has its own message, so that the singular reads right. Weightless items
        // get no line at all.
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
// Begins one pixel after the left-hand area ends at 244, so a release point belongs to one hand
// only.
static constexpr Rect INVENTORY_RIGHT_HAND_AREA = { 245, 286, 335, 347 };
static constexpr Rect INVENTORY_ARMOR_AREA = { 154, 183, 244, 244 };
static constexpr Rect INVENTORY_BODY_AREA = { 176, 37, 236, 137 };

static bool inventoryPointIn(const Rect &rect, int x, int y)
{
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// Compares the slot's address, not its content. Null, which stands for an item from the list,
// gives false.
static bool inventoryIsHandSlot(Object **slot)
{
    return slot == &gInventoryLeftHandItem || slot == &gInventoryRightHandItem;
}

// Empties a source slot; an item held in both hands leaves both, and worn armour takes its
// values off the owner.
static void inventoryClearSourceSlot(Object *item, Object **slot)
{
    // No slot means that the item came from the list, where itemRemove has already taken it out.
    if (slot == nullptr) {
        return;
    }
    if (inventoryIsHandSlot(slot) && gInventoryLeftHandItem == item
        && gInventoryRightHandItem == item) {
        gInventoryLeftHandItem = nullptr;
        gInventoryRightHandItem = nullptr;
    }
    // The item is passed in rather than read from the slot, and the bonus goes off here; a caller
    // that uses this function must not subtract the armour a second time.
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
    // Reports through otherPtr whether the second hand was emptied as well, so that _switch_hand
    // can put both back when the list refuses the item.
    if (*other == item && item != nullptr) {
        *otherPtr = item;
        *other = nullptr;
    }
    *hand = nullptr;
}

// Puts an item into a hand, from a list row or, with sourceRow -1, from another slot. What the
// hand held goes to the list when the new item came from the list, or from the armour slot and the
// held one is no armour; otherwise the two items change places. Any refusal leaves everything as
// it was.
void _switch_hand(Object *item, Object **handSlot, Object **sourceSlot, int sourceRow)
{
    Object *held = *handSlot;
    // A box that could not be loaded lands here after _drop_ammo_into_weapon has failed, and it
    // must not push the weapon out of the hand.
    if (held != nullptr && itemGetType(held) == ITEM_TYPE_WEAPON
        && itemGetType(item) == ITEM_TYPE_AMMO) {
        return;
    }

    bool fromArmor = sourceSlot == &gInventoryArmor;
    if (held != nullptr
        && (sourceRow != -1 || (fromArmor && itemGetType(held) != ITEM_TYPE_ARMOR))) {
        // The new unit leaves the list before the held item goes in, which frees its room first.
        // If the held item is refused, the unit goes back and the hand, or both hands, are filled
        // again.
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

    // Only slot to slot remains here, so sourceSlot is set. From the armour slot the held item is
    // armour as well, and both steps of the bonus change are made in one call.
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

// Moves a quantity into a container and asks for the number when there are several. It returns 0
// when done, -1 when cancelled or not removable, and otherwise the container's refusal. The caller
// may then try another meaning of the drop, since the item is back where it was.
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

    // A slot item is in no list, so there is nothing to remove; the slot is emptied below only
    // after the container has accepted the item.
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
    // Returning -1 for a pair that does not fit is what lets the callers offer any drop to this
    // function first and then fall back to a move or a change of hands.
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

    // Fails for a weapon that sits in a hand slot, since it is not in the list. The result is
    // remembered so that such a weapon is not added to the list afterwards.
    bool takenOut = itemRemove(_inven_dude, weapon, 1) == 0;
    bool loaded = false;
    int result = 0;
    for (int box = 0; box < boxes && ammo != nullptr; box++) {
        // Tells what is left in the box: 0 for an emptied one, -1 when nothing could be loaded,
        // anything else when rounds remain. With room for 15 and two boxes of 10, the first
        // returns 0 and the second stops the loop with 5 left.
        int left = weaponReload(weapon, ammo);
        if (left == 0) {
            loaded = true;
            int pid = ammo->pid;
            // The index is taken before the box is destroyed. Afterwards the place holds either
            // the rest of the same stack, recognised by the pid, or some other entry, and then
            // loading ends.
            int index = sourceSlot == nullptr ? inventoryEntryIndex(ammo) : -1;
            inventoryClearSourceSlot(ammo, sourceSlot);
            sourceSlot = nullptr;
            _obj_destroy(ammo);
            ammo = nullptr;
            if (index != -1 && index < _pud->length && _pud->items[index].item->pid == pid) {
                ammo = _pud->items[index].item;
            }
        } else if (left == -1) {
            // A refusal counts as failure only for the first box; once a box has gone in, the drop
            // has succeeded.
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
    // Inclusive bounds of the list. Rows are counted from y 39, and because the division rounds
    // towards zero the four pixels above still belong to row 0.
    if (x >= 46 && x <= 110 && y >= 35 && y <= 35 + INVENTORY_SLOT_HEIGHT * gInventorySlotsCount) {
        InventoryEntry *entry = inventoryRowEntry(_pud, offset, (y - 39) / INVENTORY_SLOT_HEIGHT);
        // A drop on an empty row or on the item itself is a plain return to the list. If a bag or
        // a weapon refuses the item, the code below does the same.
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
        // An item that came from the list was never taken out, so there is nothing to do for it. A
        // slot item is added now, its slots being cleared first and filled again if the list
        // refuses.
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
                // Only after the list has accepted the armour are its values taken off the owner.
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
        // From the list, one unit is taken out before the old armour goes back in, and returned if
        // that is refused. An item from a hand slot is in no list.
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

    // The figure stands for the way out of an open bag: an item dropped on it goes into the
    // container one level up. A release outside all areas changes nothing, as the item has not
    // left its place yet.
    if (inventoryPointIn(INVENTORY_BODY_AREA, x, y) && _curr_stack > 0) {
        _drop_into_container(_stack[_curr_stack - 1], item, sourceRow, sourceSlot, count);
    }
}

// Picks the item under a slot code off the screen; false for an empty slot.
static bool inventoryPickUp(
    int code, Object **itemPtr, Object ***slotPtr, int *countPtr, int *rowPtr)
{
    // Erases the item from the screen only. It stays in its list or slot until inventoryDropAt
    // moves it, so a drag that ends nowhere needs no undoing beyond the redraw.
    int count = _inven_from_button(code, itemPtr, slotPtr, nullptr);
    Object *item = *itemPtr;
    if (count == 0 || item == nullptr) {
        return false;
    }
    *countPtr = count;
    *rowPtr = code >= 1000 && code < 1006 ? code - 1000 : -1;
    // A slot is wiped whole, both of them for an item held in both hands. In the list a single
    // item clears its cell, while a stack is drawn again with one unit less.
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
    // The light of the item in the active hand goes out while it is carried on the mouse;
    // inventoryAfterDrop sets the light for whatever that hand holds in the end.
    if (_stack[0] == gDude && item == inventoryHandItem(gDude, interfaceGetCurrentHand())) {
        inventorySetPlayerLight(4);
    }
    return true;
}

static void inventoryAfterDrop()
{
    // The figure, the summary and the list all depend on the slots, so they are redone after any
    // drop, including one that changed nothing. The light is at least 4, or that of the item in
    // the active hand if it reaches farther.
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

// The same drag as inventoryDragWithMouse, with the release point given instead of taken from the
// mouse.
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
void inventoryCarryWithMouse(Object *item, int kind, int *x, int *y)
{
    CacheEntry *handle = nullptr;
    Art *art = artLock(itemGetInventoryFid(item), &handle);
    if (art != nullptr && artGetFrameData(art, 0, 0) != nullptr) {
        int width = artGetWidth(art, 0, 0);
        int height = artGetHeight(art, 0, 0);
        // The hot spot is the middle of the picture, so the drop counts where the centre of the
        // item is.
        mouseSetFrame(artGetFrameData(art, 0, 0), width, height, width, width / 2, height / 2, 0);
    }
    soundPlayFile("ipickup1");
    while ((mouse_get_last_buttons() & MOUSE_BUTTON_LEFT) != 0 && _game_user_wants_to_quit == 0) {
        sharedFpsLimiter.mark();
        // Called for its effect, which keeps mouse and window state moving; keys pressed during a
        // drag are thrown away.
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

// Opens the player's screen without running its loop. It returns 0, or -1 with everything taken
// back, and a 0 has to be answered by inventoryPlayerScreenEnd, because the equipped items are out
// of the owner's list until then.
int inventoryPlayerScreenStart()
{
    if (_inven_dude == nullptr) {
        _inven_dude = gDude;
    }
    // During a fight the screen opens only for the critter whose turn it is.
    if ((gCombatState & 0x01) != 0 && _combat_whose_turn() != _inven_dude) {
        return -1;
    }
    if (inventoryScreenEnter(GAME_MODE_INVENTORY) == -1) {
        return -1;
    }

    // Scripts can force perk ranks: a rank above 2 must not give points back.
    int cost = 0;
    if ((gCombatState & 0x01) != 0 && _inven_dude == gDude) {
        // Rank 0 costs 4 action points, rank 1 costs 2 and rank 2 nothing; rank 3 would give -2
        // and is held at 0. The test stands after the set-up because its refusal text comes from
        // the messages loaded there.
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
    // Noted while the armour is still in the list. The close compares it with the slot to see
    // whether the armour was changed.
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
    // Paid once the window exists, so an opening that fails costs nothing.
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
    // The figure is also a button: pressing it sends 2500, which closes the innermost open bag.
    buttonCreate(gInventoryWindow, 176, 37, INVENTORY_BODY_WIDTH, INVENTORY_BODY_HEIGHT, -1, -1,
        2500, -1, nullptr, nullptr, nullptr, 0);

    // Comes before the drawing below, which reads the three slots; before this call they do not
    // hold this owner's items.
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
    // A bag may still be open, and then _inven_dude is the bag. The figure for the map has to be
    // built from the real owner.
    _inven_dude = _stack[0] != nullptr ? _stack[0] : gDude;
    _adjust_fid();
    if (_inven_dude == gDude) {
        Rect rect;
        // Has to happen while the slots are still filled: the fid was just computed from them, and
        // _exit_inventory empties them.
        objectSetFid(gDude, gInventoryWindowDudeFid, &rect);
        tileWindowRefreshRect(&rect, gDude->elevation);
        if (gInventoryArmor != gInventoryWornAtOpen) {
            interfaceRenderArmorClass(true);
        }
    }
    _exit_inventory();
    inventoryCommonFree();
    // Runs after the equipped items are back in the list with their flags, so that the interface
    // bar finds them there.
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
    // Points into the stored offsets, so a scroll made here lasts for as long as this depth is
    // open.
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
        // Moves a page and then pulls back to the last full page: with 20 entries and 6 rows, 4
        // becomes 10, while 10 becomes 16, of which 14 is kept. A list shorter than a page ends at
        // 0.
        case KEY_PAGE_DOWN:
            *offset += slots;
            if (length <= *offset + slots) {
                *offset = std::max(0, length - slots);
            }
            break;
        case 2500:
            // Returns without the redraw below, since closing a bag changes the depth and has
            // drawn the parent list already.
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

// Runs the player's screen until I, Escape, a quit request or a pending dialogue ends it. A mouse
// press counts together with the slot code read in the same pass. All ways out of the loop meet at
// inventoryPlayerScreenEnd, which must not be skipped.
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
        // The repeat bit is left out so that holding the button switches once. On the way back to
        // mode 0 the summary is drawn again, because looking at an item has replaced it.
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

// The menus differ in what the item and the screen allow. Each ends with cancel and has at most
// four entries, the size of the array the caller passes in.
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

// Takes the length from the array's type, so a menu can be changed without a count to keep in
// step. The target has to have room for it.
template <size_t N> static int inventoryCopyMenu(const int (&menu)[N], int *items)
{
    std::copy(menu, menu + N, items);
    return (int)N;
}

// Fills items and returns how many there are, 0 for an empty slot. In the player's screen the item
// decides; in the others ownership does too, and an item that is not the player's cannot be
// dropped.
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
        // A bag held in a hand gets no use entry, so it cannot be opened from the slot.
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
    // Another owner's bag can be opened if it lies directly in a list now on show.
    if (type == ITEM_TYPE_CONTAINER && owner != nullptr
        && (owner == _stack[_curr_stack] || owner == _target_stack[_target_curr_stack])) {
        return inventoryCopyMenu(_act_just_use, items);
    }
    return inventoryCopyMenu(_act_nothing, items);
}

// Turns mouse movement into menu steps. A step needs more than 10 pixels from the reference, which
// then moves to the mouse: from 100, a mouse at 111 goes one down, 105 after that changes nothing,
// and 100 goes one up. A long jump is still one step, and the result stays within the menu.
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
    // A single coin needs no splitting: it is marked as worth 1 and dropped straight from the
    // stack.
    if (amount == 1) {
        itemSetMoney(item, 1);
        _obj_drop(owner, item);
        return;
    }
    int kept = itemGetMoney(item);
    // Example with 500 coins and 50 to drop: 49 are taken out under the old object, the entry
    // keeps 451, and its object is then set to 50 and dropped as one unit. That leaves 450 in the
    // list, and the old object with the 49 is destroyed.
    if (itemRemove(owner, item, amount - 1) != 0) {
        return;
    }
    Object *coin = nullptr;
    // The removal changes which object stands in the entry, so the slot is asked again. If it no
    // longer holds money, the coins go back.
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
        // What remains in the stack gets back the value its object had, since the one just dropped
        // was given the amount.
        itemSetMoney(rest, kept);
    }
    _obj_destroy(item);
}

static void inventoryDropAction(int code, Object *item, Object **slot, Object *owner, int count)
{
    if (slot != nullptr) {
        // Dropping works from the owner's list, so an equipped item goes there first. If the list
        // refuses it, it stays in its slot and nothing is dropped.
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
    // An active explosive is dropped one at a time without asking for a number, and leaves its
    // mark for the alarm at the close.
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
    // Dropping a unit can put another object into the entry, or move the next entry up. The slot
    // is therefore read again for each unit, and the loop stops at a different kind of item or at
    // a refused drop.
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
        // Opening a bag does not use it up; the list simply goes one level down, on the side the
        // code belongs to.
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
        // Taken by the screen's owner, also from a bag. The answer 1 means it was used up: a slot
        // is then cleared, while a list item has to be removed before it is destroyed.
        if (_item_d_take_drug(_stack[0], item) == 1) {
            if (slot != nullptr) {
                inventoryClearSourceSlot(item, slot);
                inventoryDestroyAtPlayer(item);
            } else if (itemRemoveSpent(owner, item, 1) == 0) {
                inventoryDestroyAtPlayer(item);
            }
        }
        interfaceRenderHitPoints(true);
        return;
    }
    if (type != ITEM_TYPE_WEAPON && type != ITEM_TYPE_MISC) {
        return;
    }
    // The item leaves the list for the time of its use and returns unless it was used up. A slot
    // item is already outside the list.
    if (slot == nullptr && itemRemove(owner, item, 1) != 0) {
        return;
    }
    // Held by nothing while it is used, the item is freed at once by a script that destroys it.
    gInventoryItemInUse = item;
    // An item that can be used by itself is used so; anything else is used on the owner.
    int result = _obj_action_can_use(item) ? _protinst_use_item(_stack[0], item)
                                           : _protinst_use_item_on(_stack[0], _stack[0], item);
    // Read before the pointer is reset, as null here is the only sign that the item is gone. After
    // that neither the item nor its slot may be touched; inventoryForgetObject has cleared the
    // slot.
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
    // Taking the weapon out leaves a single object to unload, so the rest of a stack is not
    // affected. It is added back once its rounds are out.
    if (slot == nullptr && itemRemove(owner, item, 1) != 0) {
        return;
    }
    // Each call hands over one box until the weapon is empty, and null ends the loop.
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

// Carries out a menu choice and then draws everything the choice may have changed. The slot is
// read anew from the code, and an empty one ends the call. Cancel reaches the default case and
// still gets the redraw, which wipes what the menu covered.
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
            // Leaves without the redraw below: the summary is drawn in the same panel and would
            // wipe the description at once.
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
        barterRenderTables();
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
    // Centred on the mouse and standing on it, before any offsets. A mouse at (300, 200) over a
    // window at (80, 0), with a 40 by 120 picture, gives left 300 - 80 - 20 = 200 and top 200 -
    // 120 + 1 = 81.
    int left = mouseX - window.left - image->width / 2 + offsetX;
    int top = mouseY + offsetY - window.top - image->height + 1;
    // Kept inside sideways and at the top by moving, at the bottom by cutting the height. A menu
    // wider than the window, or with no height left, is not shown.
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

// Three stages while the button is down: waiting to tell a click from a hold, following the mouse
// through the menu, and acting on the entry highlighted at the release. The item must not be
// relied on after the action, which reads the slot again from the code.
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
        // The down bit together with the repeat bit means that the button has been held long
        // enough for the menu.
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
    // An empty menu, or one that cannot be rendered, leaves the button at -1. The loop below still
    // waits for the release, and then cancel is chosen.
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
        // The highlight moves on only when the picture could be changed, so the entry shown and
        // the entry chosen stay the same.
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
    // Choosing an entry moved the mouse; it goes back to where the menu was opened, over the item.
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

// Takes apart whatever inventoryQuantityWindowInit managed to build, so it is right after a
// failure too. The window goes before the all button's copies are freed, because its button still
// shows them.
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
        // In a 259-wide window a text of 59 starts at 100. Anything from 200 up starts at 29 and
        // is cut at 200.
        int x = std::max(0, (width - std::min(fontGetStringWidth(text), 200)) / 2);
        screenKitDrawText(buffer, width, height, x, y, text, color, 200);
    }
}

// Builds the quantity or the timer dialog by kind. Only a missing window gives -1; missing art
// just leaves out its part. The caller runs inventoryQuantityWindowFree after either result.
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
    // The strip has to hold ten digits of 14 by 24, 140 pixels in all, or drawing a digit would
    // read past its end. The handle is kept even then, so that the art is still unlocked.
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

    // One row per button: the index of its up image, its place and its codes. Plus and minus
    // report when pressed, so that they can repeat while held; done and cancel report on release.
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

    // Both pictures must be at least 94 by 33, as that much is copied from each. The button needs
    // both copies, and without them the dialog works without it.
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
    // The cursor images exist only after the common set-up, so without it the cursor is left
    // alone.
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
    // Digits stand side by side in the strip, so the digit's value times 14 is its column.
    auto digit = [&](int place, int x, int y) {
        blitBufferToBuffer(gMoveDigits + place * INVENTORY_DIGIT_WIDTH, INVENTORY_DIGIT_WIDTH,
            INVENTORY_DIGIT_HEIGHT, gMoveDigitsWidth, buffer + y * pitch + x, pitch);
    };
    Rect rect;
    if (kind == INVENTORY_WINDOW_MOVE_ITEMS) {
        value = std::clamp(value, 0, INVENTORY_COUNTER_MAX);
        // Five places with leading zeros: 742 is drawn as 0, 0, 7, 4, 2, from x 125 in steps of
        // 14.
        int divisor = 10000;
        for (int place = 0; place < 5; place++) {
            digit(value / divisor % 10, 125 + INVENTORY_DIGIT_WIDTH * place, 45);
            divisor /= 10;
        }
        rect = { 125, 45, 195, 69 };
    } else {
        // Drawn as minutes and seconds: 90 gives 1 at x 133, then 3 and 0 at 161 and 175, with a
        // gap after the minute. 599, or 9:59, is the most that three digits can show.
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
    // The first step is taken at once, so a short click counts as exactly one. The pauses from 99
    // down to 1 ms add up to 4950 ms, after which only the frame limiter holds the pace.
    value = std::clamp(value + step, low, high);
    _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
    unsigned int wait = 99;
    while ((mouse_get_last_buttons() & MOUSE_BUTTON_LEFT) != 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        // Tested before the step, so the value stops at the limits and does not wrap.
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

// Asks for a number from 1 to max and returns it, or -1 for cancel and for a dialog that could not
// be built. It runs its own loop, and the counter mode ends with the function on every way out.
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
            // Typing may leave 0 or more than the stack holds on show; such a value is refused
            // here and the dialog stays open.
            if (inventoryCounterAccepts(value > 0 && value <= max)) {
                result = value;
                break;
            }
        } else if (code >= '0' && code <= '9') {
            int digit = code - '0';
            // The first digit replaces the number shown, later ones are appended and the oldest
            // drops out after five: 12345 followed by 6 gives 23456.
            value = typing ? value * 10 % 100000 + digit : digit;
            typing = true;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        } else if (code == KEY_BACKSPACE) {
            // Before any typing a backspace clears the preset number at once, afterwards it
            // removes the last digit.
            value = typing ? value / 10 : 0;
            typing = true;
            _draw_amount(value, INVENTORY_WINDOW_MOVE_ITEMS);
        } else if (code == 5000) {
            value = max;
            // Ends the typing, so that the next digit starts a new number instead of being
            // appended to the maximum.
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

// Asks for a time and returns a multiple of 10 from 10 to 180, or -1 when cancelled or not shown.
// It works inside a screen and outside one, doing the common set-up itself in the second case and
// undoing only its own.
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
        // The block ends the counter mode before the common tear-down below runs.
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

// The quantity of a move: 1, or chosen for a stack; -1 when cancelled.
int inventoryMoveQuantity(Object *item, int count)
{
    return count > 1 ? inventoryQuantitySelect(item, count) : 1;
}

void inventorySetTimerSeamAnswer(int seconds)
{
    gInventoryTimerSeamAnswer = seconds;
}

// Back into the owner with their flags; with the owner gone they go with it.
void inventoryGiveBackHeld(Object **items, int count, Object *victim)
{
    for (int index = 0; index < count; index++) {
        Object *&item = items[index];
        if (item == nullptr) {
            continue;
        }
        Object *held = item;
        // The caller's pointer is cleared before the item is handed on, so the array holds no item
        // that has since been added elsewhere or destroyed.
        item = nullptr;
        // Saved before the item is added and set again afterwards, so it counts as equipped once
        // more. If the owner cannot take it, it lies on the owner's tile without those flags, and
        // without a tile it is destroyed.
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

// ---- Use-on screen ----

// The lists, the done button and the body view of the use-on and loot screens' own side.
void inventoryCreateOwnSide(int listX, int listY, int doneX, int doneY, int bodyX, int bodyY)
{
    // The row count has to be set by inventoryStartOwnStack before this, or the buttons would not
    // match the rows drawn.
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
bool inventoryRightClickTurnsCursor(int event)
{
    // A repeat from a held button is not a new press, and would flip the cursor back and forth.
    if ((event & MOUSE_EVENT_RIGHT_BUTTON_DOWN) == 0
        || (event & MOUSE_EVENT_RIGHT_BUTTON_REPEAT) != 0) {
        return false;
    }
    inventorySetCursor(gInventoryCursor == 0 ? 1 : 0);
    return true;
}

void inventoryDrawBodyNow(int fid, int kind)
{
    // Sets the clock back by exactly one interval. _display_body waits while less than that has
    // passed, so the call that follows draws at once.
    gInventoryWindowDudeRotationTimestamp = getTicks() - INVENTORY_BODY_TURN_MS;
    _display_body(fid, kind);
}

// Opens the use-on screen without its loop. As in the player's screen, the equipped items are out
// of the list until inventoryUseOnScreenEnd, which has to follow a result of 0.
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

// Returns true when the screen should close, whether or not the use took place. Rows of the list
// are accepted; the equipped items have no button here.
bool inventoryUseOnPick(int code, Object *target)
{
    Object *item = nullptr;
    if (code < 1000 || code >= 1000 + gInventorySlotsCount
        || _inven_from_button(code, &item, nullptr, nullptr) == 0 || item == nullptr) {
        return false;
    }
    // Outside a fight the use is free. In one it costs 2 action points: with fewer the screen just
    // closes, and the points are taken only after the action was accepted.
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

// The loop of the use-on screen. A left press in mode 0 uses the item on the object and closes the
// screen, in mode 1 it opens the item's menu. List keys are tried first, and the mouse is looked
// at only in a pass where none of them was pressed.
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
            if (inventoryRightClickTurnsCursor(event)) {
                // The one action of a right press.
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
