#include "inventory.h"

#include <algorithm>
#include <limits.h>

#include "animation.h"
#include "art.h"
#include "debug.h"
#include "game_sound.h"
#include "geometry.h"
#include "interface.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "stat.h"
#include "tile.h"

int _gStealCount = 0;

// The inventory screens' state: the owner they show, the PID whose proto gives the player's
// base art, and the hand and armour items they hold while open (null while none is open).
Object *_inven_dude;
static int _inven_pid;
Object *gInventoryLeftHandItem;
Object *gInventoryRightHandItem;
Object *gInventoryArmor;
static int gInventoryTimerSeamAnswer = -1;  // seconds, or -1 cancelled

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

void inventoryForgetObject(Object *object)
{
    interfaceForgetItem(object);
    if (_inven_dude == object) {
        _inven_dude = gDude;
    }
    for (Object **held : { &gInventoryLeftHandItem, &gInventoryRightHandItem, &gInventoryArmor }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
}

void _inven_reset_dude()
{
    _inven_dude = gDude;
    _inven_pid = PROTO_DUDE_PID;
}

void inventoryOpen() { }

void inventoryOpenUseItemOn(Object *) { }

int inventoryOpenLooting(Object *, Object *)
{
    return 0;
}

int inventoryOpenStealing(Object *thief, Object *victim)
{
    if (thief == victim) {
        return -1;
    }
    return inventoryOpenLooting(thief, victim);
}

// Seam until the inventory screens issue: no timer window yet, so the answer a test set.
int _inven_set_timer(Object *)
{
    return gInventoryTimerSeamAnswer;
}

void inventorySetTimerSeamAnswer(int seconds)
{
    gInventoryTimerSeamAnswer = seconds;
}
