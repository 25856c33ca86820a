#include "item.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "art.h"
#include "combat.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "inventory.h"
#include "korva_config.h"
#include "light.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"

static constexpr int INVENTORY_GROWTH = 10;
static constexpr int PID_ACTIVE_DYNAMITE = 206;
static constexpr int PID_ACTIVE_PLASTIC_EXPLOSIVE = 209;
static constexpr int PID_ITEM_TYPE_MISC = 383;  // a misc item whatever its proto says
static constexpr unsigned int ITEM_IN_HAND = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
static constexpr unsigned int ITEM_EQUIPPED = ITEM_IN_HAND | OBJECT_WORN;
static constexpr int ITEM_PROTO_HIDDEN = 0x08000000;  // extended flag
static constexpr int CRITTER_PROTO_HOLDS_ITEMS = 0x02;
static constexpr int HEALING_ITEM_COUNT = 3;
static const int kHalfWeightArmorPids[] = { 3, 232, 348, 349 };
static const char *const kHealingItemKeys[HEALING_ITEM_COUNT] = { "HEALKIT", "SUPER_HEALKIT",
    "HEALING_POWDER" };
static const int kDefaultHealingItemPids[HEALING_ITEM_COUNT] = { 40, 144, 273 };

static MessageList gItemsMessageList;  // "item.msg"
static bool gItemsMessageListLoaded;
static int gHealingItemPids[HEALING_ITEM_COUNT];  // from the tweaks file
static bool gExplosionEmitsLight;
int gGrenadeExplosionRadius = 2;  // hexes
int gRocketExplosionRadius = 3;
int gExplosionRadius = -1;                  // -1: none
static int gBookSeamRow[3] = { -1, 0, 0 };  // pid, message id, skill; seam
static int gDrugSeamAnswer = 1;             // seam

static int fidGetObjectType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

// Null for none, for a non-item pid and for a proto that cannot be had.
static Proto *itemProtoOf(Object *item)
{
    Proto *proto;
    if (item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM
        || protoGetProto(item->pid, &proto) == -1) {
        return nullptr;
    }
    return proto;
}

// Prototype data gives the box size: anything below 1 counts as 1, so no rule divides by 0.
static int ammoBoxSize(const Proto *ammoProto)
{
    int size = ammoProto->item.data.ammo.quantity;
    return size > 0 ? size : 1;
}

static int ammoGetBoxSize(Object *ammo)
{
    Proto *proto = itemProtoOf(ammo);
    return proto != nullptr ? ammoBoxSize(proto) : 1;
}

int itemsInit()
{
    if (!messageListInit(&gItemsMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "item.msg");
    if (!messageListLoad(&gItemsMessageList, path)) {
        messageListFree(&gItemsMessageList);
        return -1;
    }
    gItemsMessageListLoaded = true;
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_ITEMS, &gItemsMessageList);

    // The book list and the explosive tables come with the explosives issue.
    gExplosionEmitsLight = false;
    configGetBool(
        &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExplosionsEmitLight", &gExplosionEmitsLight);
    itemsReset();

    memcpy(gHealingItemPids, kDefaultHealingItemPids, sizeof(gHealingItemPids));
    char *tweaksFile = nullptr;
    if (configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "TweaksFile", &tweaksFile)
        && tweaksFile != nullptr && tweaksFile[0] != '\0') {
        Config tweaks;
        if (configInit(&tweaks)) {
            if (configRead(&tweaks, tweaksFile, false)) {
                for (int index = 0; index < HEALING_ITEM_COUNT; index++) {
                    configGetInt(
                        &tweaks, "Items", kHealingItemKeys[index], &(gHealingItemPids[index]), 0);
                }
            }
            configFree(&tweaks);
        }
    }
    return 0;
}

// The explosive settings it restores are the explosives issue's; the healing pids stay.
void itemsReset() { }

void itemsExit()
{
    if (!gItemsMessageListLoaded) {
        return;
    }
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_ITEMS, nullptr);
    messageListFree(&gItemsMessageList);
    gItemsMessageListLoaded = false;
}

int itemsLoad(XFile *stream)
{
    (void)stream;
    return 0;
}

int itemsSave(XFile *stream)
{
    (void)stream;
    return 0;
}

bool itemIsHealing(int pid)
{
    for (int healingPid : gHealingItemPids) {
        if (pid == healingPid) {
            return true;
        }
    }
    return false;
}

bool explosionEmitsLight()
{
    return gExplosionEmitsLight;
}

// The record's words are compared field by field: the entries are a pointer.
static bool itemDataEqual(const Object *a, const Object *b)
{
    const Inventory &ia = a->data.inventory;
    const Inventory &ib = b->data.inventory;
    const ItemObjectData &da = a->data.item;
    const ItemObjectData &db = b->data.item;
    return ia.length == ib.length && ia.capacity == ib.capacity && ia.items == ib.items
        && da.updated_flags == db.updated_flags && da.ammoQuantity == db.ammoQuantity
        && da.ammoTypePid == db.ammoTypePid;
}

// Whether added may join the stack that stacked stands for.
static bool itemsAreIdentical(Object *stacked, Object *added)
{
    if (stacked->pid != added->pid || stacked->sid != added->sid) {
        return false;
    }
    unsigned int unstackable = ITEM_EQUIPPED | OBJECT_QUEUED;
    if ((stacked->flags & unstackable) != 0 || (added->flags & unstackable) != 0) {
        return false;
    }
    int type = itemGetType(stacked);
    if (type == ITEM_TYPE_CONTAINER || stacked->data.inventory.length != 0
        || added->data.inventory.length != 0) {
        return false;
    }
    // Rounds and amounts never keep units apart.
    if (type == ITEM_TYPE_AMMO || stacked->pid == PROTO_ID_MONEY) {
        Object copy = *added;
        copy.data.item.ammoQuantity = stacked->data.item.ammoQuantity;
        return itemDataEqual(stacked, &copy);
    }
    return itemDataEqual(stacked, added);
}

// Whether object is item or lies inside it at any depth.
static bool itemHolds(Object *item, Object *object)
{
    if (item == object) {
        return true;
    }
    Inventory *inventory = &(item->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (itemHolds(inventory->items[index].item, object)) {
            return true;
        }
    }
    return false;
}

static void objectRefreshRect(Object *object)
{
    Rect rect;
    objectGetRect(object, &rect);
    tileWindowRefreshRect(&rect, object->elevation);
}

int itemAdd(Object *owner, Object *item, int quantity)
{
    if (quantity < 1) {
        return -1;
    }
    // A cycle would send every recursive walk of inventories round for ever.
    if (itemHolds(item, owner)) {
        debugPrint("\nError: item_add: an item cannot hold itself");
        return -1;
    }

    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (index < inventory->length && !itemsAreIdentical(inventory->items[index].item, item)) {
        index++;
    }

    if (index == inventory->length) {
        if (inventory->length == inventory->capacity || inventory->items == nullptr) {
            int capacity = inventory->capacity + INVENTORY_GROWTH;
            InventoryEntry *items =
                (InventoryEntry *)internal_realloc(inventory->items, sizeof(*items) * capacity);
            if (items == nullptr) {
                return -1;
            }
            inventory->items = items;
            inventory->capacity = capacity;
        }
        inventory->items[inventory->length].item = item;
        inventory->items[inventory->length].quantity = quantity;
        inventory->length++;
        if (item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON && (item->flags & ITEM_IN_HAND) != 0
            && (owner->flags & OBJECT_TRANS_GLASS) == 0) {
            owner->flags |= OBJECT_TRANS_GLASS;
            objectRefreshRect(owner);
        }
        item->owner = owner;
        return 0;
    }

    InventoryEntry *entry = &(inventory->items[index]);
    if (entry->item == item) {
        debugPrint("Warning! Attempt to add same item twice in item_add()\n");
        return 0;
    }

    if (itemGetType(item) == ITEM_TYPE_AMMO) {
        int total = entry->item->data.item.ammoQuantity + item->data.item.ammoQuantity;
        int capacity = ammoGetBoxSize(item);
        if (total > capacity) {
            int rest = total - capacity;
            item->data.item.ammoQuantity = rest < capacity ? rest : capacity;
            entry->quantity++;
        } else {
            item->data.item.ammoQuantity = total;
        }
        entry->quantity += quantity - 1;
    } else {
        entry->quantity += quantity;
    }

    entry->item->owner = nullptr;
    objectDestroy(entry->item, nullptr);
    entry->item = item;
    item->owner = owner;
    return 0;
}

int itemAttemptAdd(Object *owner, Object *item, int quantity)
{
    if (quantity < 1) {
        return -1;
    }

    int ownerType = fidGetObjectType(owner->fid);
    if (ownerType == OBJ_TYPE_ITEM) {
        switch (itemGetType(owner)) {
            case ITEM_TYPE_CONTAINER: {
                int size = itemGetSize(item) * quantity + containerGetTotalSize(owner);
                if (size >= containerGetMaxSize(owner)) {
                    return ITEM_ADD_TOO_HEAVY;
                }
                Object *holder = objectGetOwner(owner);
                if (holder != nullptr && fidGetObjectType(holder->fid) == OBJ_TYPE_CRITTER
                    && objectGetInventoryWeight(holder) + itemGetWeight(item) * quantity
                        > critterGetStat(holder, STAT_CARRY_WEIGHT)) {
                    return ITEM_ADD_TOO_HEAVY;
                }
                break;
            }
            case ITEM_TYPE_MISC:
                if (item->pid != miscItemGetPowerTypePid(owner)) {
                    return -1;
                }
                break;
            default:
                return -1;
        }
    } else if (ownerType == OBJ_TYPE_CRITTER) {
        if (critterGetBodyType(owner) != 0) {
            Proto *proto;
            if (protoGetProto(owner->pid, &proto) == -1
                || (proto->critter.flags & CRITTER_PROTO_HOLDS_ITEMS) == 0) {
                return ITEM_ADD_WRONG_BODY;
            }
        }
        if (objectGetInventoryWeight(owner) + itemGetWeight(item) * quantity
            > critterGetStat(owner, STAT_CARRY_WEIGHT)) {
            return ITEM_ADD_TOO_HEAVY;
        }
    }

    return itemAdd(owner, item, quantity);
}

// The holder of a translucency device taken out of a hand is drawn solid again, unless its
// other hand holds a second one that is on.
static void itemTranslucencyOff(Object *holder, Object *device)
{
    Object *hands[2] = { critterGetItem1(holder), critterGetItem2(holder) };
    for (Object *hand : hands) {
        if (hand != nullptr && hand != device && hand->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON) {
            return;
        }
    }
    if ((holder->flags & OBJECT_TRANS_GLASS) != 0) {
        holder->flags &= ~OBJECT_TRANS_GLASS;
        objectRefreshRect(holder);
    }
}

int itemRemove(Object *owner, Object *item, int quantity)
{
    Object *leftHand = critterGetItem1(owner);
    Object *rightHand = critterGetItem2(owner);

    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    for (; index < inventory->length; index++) {
        Object *held = inventory->items[index].item;
        if (held == item) {
            break;
        }
        if (itemGetType(held) == ITEM_TYPE_CONTAINER && itemRemove(held, item, quantity) == 0) {
            return 0;
        }
    }
    if (index == inventory->length || inventory->items[index].quantity < quantity) {
        return -1;
    }

    InventoryEntry *entry = &(inventory->items[index]);
    if (entry->quantity == quantity) {
        inventory->length--;
        memmove(entry, entry + 1, sizeof(*entry) * (inventory->length - index));
    } else {
        Object *copy;
        if (_obj_copy(&copy, item) == -1) {
            return -1;
        }
        _obj_disconnect(copy, nullptr);
        entry->item = copy;
        entry->quantity -= quantity;
        if (itemGetType(item) == ITEM_TYPE_AMMO) {
            copy->data.item.ammoQuantity = ammoGetBoxSize(item);
        }
    }

    if ((item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_OFF
            || item->pid == PROTO_ID_TRANSLUCENCY_DEVICE_ON)
        && (item == leftHand || item == rightHand)) {
        Object *holder = objectGetOwner(item);
        if (holder != nullptr) {
            itemTranslucencyOff(holder, item);
        }
    }

    item->flags &= ~ITEM_EQUIPPED;
    item->owner = nullptr;
    return 0;
}

static int itemMoveUnits(Object *from, Object *to, Object *item, int quantity, bool force)
{
    if (itemRemove(from, item, quantity) == -1) {
        return -1;
    }

    int rc = force ? itemAdd(to, item, quantity) : itemAttemptAdd(to, item, quantity);
    if (rc == 0) {
        item->owner = to;
        return 0;
    }

    if (itemAdd(from, item, quantity) != 0) {
        Object *holder = objectGetOwner(from);
        if (holder == nullptr) {
            holder = from;
        }
        if (holder->tile != -1) {
            Rect rect;
            if (_obj_connect(item, holder->tile, holder->elevation, &rect) == 0) {
                tileWindowRefreshRect(&rect, gElevation);
            }
        }
    }
    return -1;
}

int itemMove(Object *from, Object *to, Object *item, int quantity)
{
    return itemMoveUnits(from, to, item, quantity, false);
}

int itemMoveForce(Object *from, Object *to, Object *item, int quantity)
{
    return itemMoveUnits(from, to, item, quantity, true);
}

// Each stack is tried once: a refused one goes back to the end of from, and trying it again
// would never end.
static void itemMoveStacks(Object *from, Object *to, bool hiddenOnly)
{
    Inventory *inventory = &(from->data.inventory);
    int index = 0;
    for (int tries = inventory->length; tries > 0 && index < inventory->length; tries--) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (hiddenOnly && !itemIsHidden(entry->item)) {
            index++;
            continue;
        }
        itemMoveUnits(from, to, entry->item, entry->quantity, true);
    }
}

int itemMoveAll(Object *from, Object *to)
{
    itemMoveStacks(from, to, false);
    return 0;
}

int itemMoveAllHidden(Object *from, Object *to)
{
    itemMoveStacks(from, to, true);
    return 0;
}

int itemDestroyAllHidden(Object *owner)
{
    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (index < inventory->length) {
        Object *item = inventory->items[index].item;
        if (!itemIsHidden(item)) {
            index++;
            continue;
        }
        if (itemRemove(owner, item, 1) == -1) {
            return 0;
        }
        _obj_destroy(item);
    }
    return 0;
}

// One unit that went to the floor comes back when it cannot be placed, or goes.
static void itemTakeBack(Object *critter, Object *item, int quantity)
{
    if (itemAdd(critter, item, quantity) != 0) {
        _obj_destroy(item);
    }
}

int itemDropAll(Object *critter, int tile)
{
    bool rebuildArt = false;
    int artIndex = critter->fid & 0xFFF;
    Inventory *inventory = &(critter->data.inventory);
    while (inventory->length > 0) {
        Object *item = inventory->items[0].item;
        int quantity = inventory->items[0].quantity;
        if (item->pid == PROTO_ID_MONEY) {
            if (itemRemove(critter, item, quantity) != 0) {
                return -1;
            }
            if (_obj_connect(item, tile, critter->elevation, nullptr) != 0) {
                // The whole stack goes back: the object stands for every coin.
                itemTakeBack(critter, item, quantity);
                return -1;
            }
            item->data.item.ammoQuantity = quantity;
            continue;
        }

        if ((item->flags & ITEM_EQUIPPED) != 0) {
            rebuildArt = true;
            if ((item->flags & OBJECT_WORN) != 0) {
                Proto *proto;
                if (protoGetProto(critter->pid, &proto) == -1) {
                    return -1;
                }
                artIndex = proto->fid & 0xFFF;
                _adjust_ac(critter, item, nullptr);
            }
        }
        for (int unit = 0; unit < quantity; unit++) {
            Object *one = inventory->items[0].item;
            if (itemRemove(critter, one, 1) != 0) {
                return -1;
            }
            if (_obj_connect(one, tile, critter->elevation, nullptr) != 0) {
                itemTakeBack(critter, one, 1);
                return -1;
            }
        }
    }

    if (rebuildArt) {
        int animation = (critter->fid & 0xFF0000) >> 16;
        int rotation = (critter->fid & 0x70000000) >> 28;
        Rect rect;
        objectSetFid(critter, buildFid(OBJ_TYPE_CRITTER, artIndex, animation, 0, rotation), &rect);
        if (animation == 0) {
            tileWindowRefreshRect(&rect, gElevation);
        }
    }
    return 0;
}

Object *itemReplace(Object *owner, Object *item, int flags)
{
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        Object *held = inventory->items[index].item;
        if (itemsAreIdentical(held, item)) {
            if (itemRemove(owner, held, 1) != 0) {
                return nullptr;
            }
            held->flags |= flags;
            if (itemAdd(owner, held, 1) == 0) {
                return held;
            }
            held->flags &= ~flags;
            itemTakeBack(owner, held, 1);
            return nullptr;
        }
        if (itemGetType(held) == ITEM_TYPE_CONTAINER) {
            Object *found = itemReplace(held, item, flags);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

int itemGetQuantity(Object *owner, Object *item)
{
    Inventory *inventory = &(owner->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (entry->item == item) {
            return entry->quantity;
        }
        if (itemGetType(entry->item) == ITEM_TYPE_CONTAINER) {
            int quantity = itemGetQuantity(entry->item, item);
            if (quantity > 0) {
                return quantity;
            }
        }
    }
    return 0;
}

bool itemIsQueued(Object *item)
{
    if (item == nullptr) {
        return false;
    }
    if ((item->flags & OBJECT_QUEUED) != 0) {
        return true;
    }
    Inventory *inventory = &(item->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        if (itemIsQueued(inventory->items[index].item)) {
            return true;
        }
    }
    return false;
}

bool itemIsHidden(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr && (proto->item.extendedFlags & ITEM_PROTO_HIDDEN) != 0;
}

int itemGetType(Object *item)
{
    Proto *proto;
    if (item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM
        || item->pid == PID_ITEM_TYPE_MISC || protoGetProto(item->pid, &proto) == -1) {
        return ITEM_TYPE_MISC;
    }
    return proto->item.type;
}

char *itemGetName(Object *item)
{
    return protoGetName(item->pid);
}

char *itemGetDescription(Object *item)
{
    return protoGetDescription(item->pid);
}

bool explosiveIsActiveExplosive(int pid)
{
    return pid == PID_ACTIVE_DYNAMITE || pid == PID_ACTIVE_PLASTIC_EXPLOSIVE;
}

int itemGetMaterial(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.material : 0;
}

int itemGetSize(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.size : 0;
}

int itemGetInventoryFid(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.inventoryFid : -1;
}

// The loaded rounds' proto of a weapon holding some; null otherwise.
static Proto *weaponLoadedAmmoProto(Object *weapon, const Proto *proto)
{
    Proto *ammo;
    if (proto->item.type != ITEM_TYPE_WEAPON || weapon->data.item.ammoQuantity <= 0
        || weapon->data.item.ammoTypePid == -1
        || protoGetProto(weapon->data.item.ammoTypePid, &ammo) == -1) {
        return nullptr;
    }
    return ammo;
}

int itemGetWeight(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    // The hidden test of itemIsHidden, on the proto already at hand.
    int weight = (proto->item.extendedFlags & ITEM_PROTO_HIDDEN) != 0 ? 0 : proto->item.weight;
    switch (proto->item.type) {
        case ITEM_TYPE_ARMOR:
            for (int pid : kHalfWeightArmorPids) {
                if (item->pid == pid) {
                    return weight / 2;
                }
            }
            break;
        case ITEM_TYPE_CONTAINER:
            weight += objectGetInventoryWeight(item);
            break;
        case ITEM_TYPE_WEAPON: {
            // Every box the rounds need, the last one rounded up.
            Proto *ammo = weaponLoadedAmmoProto(item, proto);
            if (ammo != nullptr) {
                int rounds = item->data.item.ammoQuantity;
                weight += ((rounds - 1) / ammoBoxSize(ammo) + 1) * ammo->item.weight;
            }
            break;
        }
    }
    return weight;
}

// What the inventory screen holds outside the list while it is open counts once more.
static int critterOutsideItemsSum(Object *critter, int (*measure)(Object *))
{
    if (fidGetObjectType(critter->fid) != OBJ_TYPE_CRITTER) {
        return 0;
    }

    struct {
        Object *item;
        unsigned int flag;
    } slots[3] = { { critterGetItem2(critter), OBJECT_IN_RIGHT_HAND },
        { critterGetItem1(critter), OBJECT_IN_LEFT_HAND },
        { critterGetArmor(critter), OBJECT_WORN } };

    int sum = 0;
    for (const auto &slot : slots) {
        if (slot.item != nullptr && (slot.item->flags & slot.flag) == 0) {
            sum += measure(slot.item);
        }
    }
    return sum;
}

int objectGetInventoryWeight(Object *object)
{
    if (object == nullptr) {
        return 0;
    }
    Inventory *inventory = &(object->data.inventory);
    int weight = 0;
    for (int index = 0; index < inventory->length; index++) {
        weight += itemGetWeight(inventory->items[index].item) * inventory->items[index].quantity;
    }
    return weight + critterOutsideItemsSum(object, itemGetWeight);
}

int itemGetCost(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    int cost = proto->item.cost;
    switch (proto->item.type) {
        case ITEM_TYPE_CONTAINER:
            cost += objectGetCost(item);
            break;
        case ITEM_TYPE_WEAPON: {
            Proto *ammo = weaponLoadedAmmoProto(item, proto);
            if (ammo != nullptr) {
                cost += item->data.item.ammoQuantity * ammo->item.cost / ammoBoxSize(ammo);
            }
            break;
        }
        case ITEM_TYPE_AMMO:
            cost = cost * item->data.item.ammoQuantity / ammoBoxSize(proto);
            break;
    }
    return cost;
}

int objectGetCost(Object *object)
{
    if (object == nullptr) {
        return 0;
    }
    Inventory *inventory = &(object->data.inventory);
    int cost = 0;
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (itemGetType(entry->item) == ITEM_TYPE_AMMO) {
            // Only the top box may be short of rounds.
            Proto *proto = itemProtoOf(entry->item);
            int boxCost = proto != nullptr ? proto->item.cost : 0;
            cost += boxCost * (entry->quantity - 1) + itemGetCost(entry->item);
        } else {
            cost += itemGetCost(entry->item) * entry->quantity;
        }
    }
    return cost + critterOutsideItemsSum(object, itemGetCost);
}

int containerGetMaxSize(Object *container)
{
    Proto *proto = itemProtoOf(container);
    return proto != nullptr ? proto->item.data.container.maxSize : 0;
}

int containerGetTotalSize(Object *container)
{
    if (container == nullptr) {
        return 0;
    }
    Inventory *inventory = &(container->data.inventory);
    int size = 0;
    for (int index = 0; index < inventory->length; index++) {
        size += itemGetSize(inventory->items[index].item) * inventory->items[index].quantity;
    }
    return size;
}

int miscItemGetPowerTypePid(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr ? proto->item.data.misc.powerTypePid : -1;
}

int weaponGetAnimationCode(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? proto->item.data.weapon.animationCode : -1;
}

bool miscItemIsOn(Object *item)
{
    (void)item;
    return false;
}

char weaponGetSoundId(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? (char)proto->item.data.weapon.soundCode : 0;
}

int weaponGetDamageType(Object *attacker, Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    if (proto != nullptr) {
        return proto->item.data.weapon.damageType;
    }
    return attacker != nullptr ? critterGetDamageType(attacker) : 0;
}

int explosionGetDamageType()
{
    return 6;
}

bool explosiveGetDamage(int pid, int *minDamagePtr, int *maxDamagePtr)
{
    (void)pid;
    (void)minDamagePtr;
    (void)maxDamagePtr;
    return false;
}

int drugEffectEventProcess(Object *critter, void *data)
{
    (void)critter;
    (void)data;
    return 0;
}

int drugEffectEventRead(XFile *stream, void **dataPtr)
{
    (void)stream;
    *dataPtr = nullptr;
    return 0;
}

int drugEffectEventWrite(XFile *stream, void *data)
{
    (void)stream;
    (void)data;
    return 0;
}

int _item_d_clear(Object *critter, void *data)
{
    (void)critter;
    (void)data;
    return 1;
}

int withdrawalEventProcess(Object *critter, void *data)
{
    return drugEffectEventProcess(critter, data);
}

int withdrawalEventRead(XFile *stream, void **dataPtr)
{
    return drugEffectEventRead(stream, dataPtr);
}

int withdrawalEventWrite(XFile *stream, void *data)
{
    return drugEffectEventWrite(stream, data);
}

int _item_wd_clear(Object *critter, void *data)
{
    return _item_d_clear(critter, data);
}

int miscItemTrickleEventProcess(Object *item, void *data)
{
    return drugEffectEventProcess(item, data);
}

int _item_m_turn_off_from_queue(Object *item, void *data)
{
    return _item_d_clear(item, data);
}

int itemGetActionPointCost(Object *critter, int hitMode, bool aiming)
{
    if (critter == nullptr) {
        return 0;
    }
    Object *item = critterGetWeaponForHitMode(critter, hitMode);
    if (item != nullptr && itemGetType(item) != ITEM_TYPE_WEAPON) {
        return 2;
    }
    return weaponGetActionPointCost(critter, hitMode, aiming);
}

bool booksGetInfo(int pid, int *messageIdPtr, int *skillPtr)
{
    if (pid == -1 || pid != gBookSeamRow[0]) {
        return false;
    }
    *messageIdPtr = gBookSeamRow[1];
    *skillPtr = gBookSeamRow[2];
    return true;
}

void booksSetSeamRow(int pid, int messageId, int skill)
{
    gBookSeamRow[0] = pid;
    gBookSeamRow[1] = messageId;
    gBookSeamRow[2] = skill;
}

bool explosiveIsExplosive(int pid)
{
    return pid == 51 || pid == 85;
}

bool explosiveActivate(int *pidPtr)
{
    if (*pidPtr == 51) {
        *pidPtr = PID_ACTIVE_DYNAMITE;
        return true;
    }
    if (*pidPtr == 85) {
        *pidPtr = PID_ACTIVE_PLASTIC_EXPLOSIVE;
        return true;
    }
    return false;
}

bool miscItemIsConsumable(Object *item)
{
    Proto *proto = itemProtoOf(item);
    return proto != nullptr && proto->item.data.misc.charges != 0;
}

int _item_m_use_charged_item(Object *critter, Object *item)
{
    (void)critter;
    (void)item;
    return 0;
}

int _item_d_take_drug(Object *critter, Object *item)
{
    (void)critter;
    (void)item;
    return gDrugSeamAnswer;
}

void itemSetDrugSeamAnswer(int answer)
{
    gDrugSeamAnswer = answer;
}

static constexpr int ATTACK_MODE_COUNT = 9;
static constexpr int PID_DOUBLE_ROUNDS_1 = 399;  // spend two rounds per shot
static constexpr int PID_DOUBLE_ROUNDS_2 = 407;
static constexpr int MESSAGE_TOO_DARK_TO_RECHARGE = 500;
static constexpr int WEAPON_PERK_FAST_RELOAD = 65;
static constexpr int PERK_QUICK_BLOWS = 1;
static constexpr int PERK_HEAVY_BLOWS = 2;
static constexpr int PERK_QUICK_FIRE = 5;
static constexpr int PERK_STRONG_THROW = 35;
static constexpr int TRAIT_NO_AIMED_SHOTS = 7;
static constexpr int CRITTER_FLAG_LONG_REACH = 0x2000;
static constexpr int CRITTER_RESULT_CRIPPLED_LEFT_ARM = 0x10;
static constexpr int CRITTER_RESULT_CRIPPLED_RIGHT_ARM = 0x20;
static constexpr int ANIM_PUNCH = 16;
static constexpr int ANIM_KICK = 17;
static constexpr int ANIM_THROW = 18;
static constexpr int ANIM_FIRE_SINGLE = 45;
static constexpr int ANIM_FIRE_BURST = 46;
static constexpr int ANIM_FIRE_CONTINUOUS = 47;
static constexpr int DAMAGE_TYPE_BEAM = 1;
static constexpr int DAMAGE_TYPE_FIRE = 3;
static constexpr int DAMAGE_TYPE_PLASMA = 4;
static constexpr int DAMAGE_TYPE_SHOCK = 2;
static constexpr int DAMAGE_TYPE_PULSE = 5;
static constexpr int DAMAGE_TYPE_EXPLOSION = 6;

static const int _attack_subtype[ATTACK_MODE_COUNT] = { ATTACK_TYPE_NONE, ATTACK_TYPE_UNARMED,
    ATTACK_TYPE_UNARMED, ATTACK_TYPE_MELEE, ATTACK_TYPE_MELEE, ATTACK_TYPE_THROW,
    ATTACK_TYPE_RANGED, ATTACK_TYPE_RANGED, ATTACK_TYPE_RANGED };
static const int _attack_anim[ATTACK_MODE_COUNT] = { 0, ANIM_PUNCH, ANIM_KICK, 42, 41, ANIM_THROW,
    ANIM_FIRE_SINGLE, ANIM_FIRE_BURST, ANIM_FIRE_CONTINUOUS };
static const int _attack_skill[ATTACK_MODE_COUNT] = { -1, SKILL_UNARMED, SKILL_UNARMED, SKILL_MELEE,
    SKILL_MELEE, SKILL_THROWING, SKILL_GUN, SKILL_GUN, SKILL_GUN };

static bool hitModeIsPrimary(int hitMode)
{
    return hitMode == HIT_MODE_LEFT_WEAPON_PRIMARY || hitMode == HIT_MODE_RIGHT_WEAPON_PRIMARY;
}

static bool hitModeIsKick(int hitMode)
{
    return hitMode == HIT_MODE_KICK || (hitMode >= HIT_MODE_FIRST_KICK && hitMode < HIT_MODE_COUNT);
}

// The weapon's attack mode for the hit mode; the flags hold 4 bits, so a mode above 8 that
// prototype data may carry reads as none instead of indexing past the tables.
static int weaponGetAttackMode(Object *weapon, int hitMode)
{
    Proto *proto = itemProtoOf(weapon);
    if (proto == nullptr) {
        return 0;
    }
    int flags = proto->item.extendedFlags;
    int mode = hitModeIsPrimary(hitMode) ? flags & 0xF : (flags & 0xF0) >> 4;
    return mode < ATTACK_MODE_COUNT ? mode : 0;
}

// The weapon fields of the item's prototype; null for none.
static WeaponProtoData *weaponGetData(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr ? &(proto->item.data.weapon) : nullptr;
}

static int weaponGetField(Object *weapon, int WeaponProtoData::*field)
{
    WeaponProtoData *data = weaponGetData(weapon);
    return data != nullptr ? data->*field : -1;
}

Object *critterGetWeaponForHitMode(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return nullptr;
    }
    switch (hitMode) {
        case HIT_MODE_LEFT_WEAPON_PRIMARY:
        case HIT_MODE_LEFT_WEAPON_SECONDARY:
        case HIT_MODE_LEFT_WEAPON_RELOAD:
            return critterGetItem1(critter);
        case HIT_MODE_RIGHT_WEAPON_PRIMARY:
        case HIT_MODE_RIGHT_WEAPON_SECONDARY:
        case HIT_MODE_RIGHT_WEAPON_RELOAD:
            return critterGetItem2(critter);
        default:
            return nullptr;
    }
}

int weaponGetAttackTypeForHitMode(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return ATTACK_TYPE_UNARMED;
    }
    return _attack_subtype[weaponGetAttackMode(weapon, hitMode)];
}

int weaponGetSkillForHitMode(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return SKILL_UNARMED;
    }
    int skill = _attack_skill[weaponGetAttackMode(weapon, hitMode)];
    if (skill != SKILL_GUN) {
        return skill;
    }
    int damageType = weaponGetDamageType(nullptr, weapon);
    if (damageType == DAMAGE_TYPE_BEAM || damageType == DAMAGE_TYPE_FIRE
        || damageType == DAMAGE_TYPE_PLASMA) {
        return SKILL_ENERGY_GUN;
    }
    Proto *proto = itemProtoOf(weapon);
    if (proto != nullptr && (proto->item.extendedFlags & WEAPON_EXT_HEAVY) != 0) {
        return SKILL_HEAVY_GUN;
    }
    return SKILL_GUN;
}

int weaponGetSkillValue(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return 0;
    }
    int skill = SKILL_UNARMED;
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        skill = weaponGetSkillForHitMode(weapon, hitMode);
    }
    return skillGetValue(critter, skill);
}

int critterGetAnimationForHitMode(Object *critter, int hitMode)
{
    if (hitMode > HIT_MODE_RIGHT_WEAPON_RELOAD) {
        return hitModeIsKick(hitMode) ? ANIM_KICK : ANIM_PUNCH;
    }
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        return _attack_anim[weaponGetAttackMode(weapon, hitMode)];
    }
    return hitMode == HIT_MODE_KICK ? ANIM_KICK : ANIM_PUNCH;
}

int weaponGetAnimationForHitMode(Object *weapon, int hitMode)
{
    if (hitModeIsKick(hitMode)) {
        return ANIM_KICK;
    }
    if (weapon == nullptr) {
        return ANIM_PUNCH;
    }
    return _attack_anim[weaponGetAttackMode(weapon, hitMode)];
}

bool weaponIsTwoHanded(Object *weapon)
{
    Proto *proto = itemProtoOf(weapon);
    return proto != nullptr && (proto->item.extendedFlags & WEAPON_EXT_TWO_HANDED) != 0;
}

bool dudeIsWeaponDisabled(Object *weapon)
{
    if (weapon == nullptr || gDude == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return false;
    }
    int crippled = gDude->data.critter.results
        & (CRITTER_RESULT_CRIPPLED_LEFT_ARM | CRITTER_RESULT_CRIPPLED_RIGHT_ARM);
    if (crippled == (CRITTER_RESULT_CRIPPLED_LEFT_ARM | CRITTER_RESULT_CRIPPLED_RIGHT_ARM)) {
        return true;
    }
    return crippled != 0 && weaponIsTwoHanded(weapon);
}

int weaponGetDamageMinMax(Object *weapon, int *minDamagePtr, int *maxDamagePtr)
{
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr) {
        return -1;
    }
    if (minDamagePtr != nullptr) {
        *minDamagePtr = data->minDamage;
    }
    if (maxDamagePtr != nullptr) {
        *maxDamagePtr = data->maxDamage;
    }
    return 0;
}

// Prototype data may hold any number: sums are taken wide and kept within an int.
static int weaponClampToInt(long long value)
{
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// The player's hand-to-hand perk raises the low end of melee and unarmed blows.
static int weaponMinDamageBonus(Object *critter)
{
    if (critter != gDude || !damageModGetBonusHthDamageFix()) {
        return 0;
    }
    return 2 * perkGetRank(critter, PERK_HEAVY_BLOWS);
}

int weaponGetDamage(Object *critter, int hitMode)
{
    if (critter == nullptr) {
        return 0;
    }
    int minDamage = 0;
    int maxDamage = 0;
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon != nullptr) {
        weaponGetDamageMinMax(weapon, &minDamage, &maxDamage);
        int type = weaponGetAttackTypeForHitMode(weapon, hitMode);
        if (type != ATTACK_TYPE_UNARMED && type != ATTACK_TYPE_MELEE) {
            return randomBetween(minDamage, maxDamage);
        }
        long long bonus = critterGetStat(critter, STAT_MELEE_DAMAGE);
        return randomBetween(weaponClampToInt((long long)minDamage + weaponMinDamageBonus(critter)),
            weaponClampToInt(bonus + maxDamage));
    }
    long long extra = unarmedGetDamage(hitMode, &minDamage, &maxDamage);
    long long bonus = critterGetStat(critter, STAT_MELEE_DAMAGE);
    return randomBetween(weaponClampToInt(minDamage + weaponMinDamageBonus(critter) + extra),
        weaponClampToInt(extra + bonus + maxDamage));
}

int weaponGetRange(Object *critter, int hitMode)
{
    Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
    if (weapon == nullptr) {
        if (critter != nullptr && _critter_flag_check(critter->pid, CRITTER_FLAG_LONG_REACH)) {
            return 2;
        }
        return 1;
    }
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr) {
        return 0;
    }
    int range = hitModeIsPrimary(hitMode) ? data->maxRange1 : data->maxRange2;
    if (weaponGetAttackTypeForHitMode(weapon, hitMode) == ATTACK_TYPE_THROW) {
        long long strength = critterGetStat(critter, STAT_STRENGTH);
        if (critter == gDude) {
            strength += 2 * perkGetRank(critter, PERK_STRONG_THROW);
        }
        range = weaponClampToInt(std::min<long long>(range, 3 * std::min<long long>(strength, 10)));
    }
    return range;
}

int weaponGetActionPointCost(Object *critter, int hitMode, bool aiming)
{
    bool isDude = critter != nullptr && critter == gDude;
    if (hitMode == HIT_MODE_LEFT_WEAPON_RELOAD || hitMode == HIT_MODE_RIGHT_WEAPON_RELOAD) {
        Object *weapon = critterGetWeaponForHitMode(critter, hitMode);
        if (weapon == nullptr) {
            return 2;
        }
        if (weaponGetPerk(weapon) == WEAPON_PERK_FAST_RELOAD) {
            return 1;
        }
        return weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON ? 0 : 2;
    }

    long long cost;
    bool hthPerk = isDude && perkGetRank(critter, PERK_QUICK_BLOWS) > 0;
    if (hitMode == HIT_MODE_PUNCH || hitMode == HIT_MODE_KICK
        || (hitMode > HIT_MODE_RIGHT_WEAPON_RELOAD && hitMode < HIT_MODE_COUNT)) {
        cost = unarmedGetActionPointCost(hitMode);
        if (hthPerk) {
            cost -= 1;
        }
    } else {
        Object *weapon = hitMode >= 0 && hitMode <= HIT_MODE_RIGHT_WEAPON_SECONDARY
            ? critterGetWeaponForHitMode(critter, hitMode)
            : nullptr;
        if (weapon == nullptr) {
            if (!isDude) {
                return aiming ? 4 : 3;
            }
            cost = hthPerk ? 2 : 3;
        } else {
            cost = hitModeIsPrimary(hitMode) ? weaponGetPrimaryActionPointCost(weapon)
                                             : weaponGetSecondaryActionPointCost(weapon);
            if (isDude) {
                if (traitIsSelected(TRAIT_NO_AIMED_SHOTS) && weaponGetRange(critter, hitMode) > 2) {
                    cost -= 1;
                }
                int type = weaponGetAttackTypeForHitMode(weapon, hitMode);
                if (hthPerk && (type == ATTACK_TYPE_UNARMED || type == ATTACK_TYPE_MELEE)) {
                    cost -= 1;
                }
                if (type == ATTACK_TYPE_RANGED && perkGetRank(critter, PERK_QUICK_FIRE) > 0) {
                    cost -= 1;
                }
            }
        }
    }
    if (aiming) {
        cost += 1;
    }
    return cost < 1 ? 1 : weaponClampToInt(cost);
}

bool critterCanAim(Object *critter, int hitMode)
{
    if (critter != nullptr && critter == gDude && traitIsSelected(TRAIT_NO_AIMED_SHOTS)) {
        return false;
    }
    int animation = critterGetAnimationForHitMode(critter, hitMode);
    if (animation == ANIM_FIRE_BURST || animation == ANIM_FIRE_CONTINUOUS) {
        return false;
    }
    if (critter == nullptr) {
        return true;
    }
    int damageType = weaponGetDamageType(critter, critterGetWeaponForHitMode(critter, hitMode));
    switch (damageType) {
        case DAMAGE_TYPE_SHOCK:
        case DAMAGE_TYPE_PULSE:
        case DAMAGE_TYPE_EXPLOSION:
            return false;
        case DAMAGE_TYPE_FIRE:
            return animation != ANIM_THROW;
        default:
            return true;
    }
}

int weaponGetMinStrengthRequired(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::minStrength);
}

int weaponGetCriticalFailureType(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::criticalFailureType);
}

int weaponGetPerk(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::perk);
}

int weaponGetBurstRounds(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::rounds);
}

int weaponGetProjectilePid(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::projectilePid);
}

int weaponGetPrimaryActionPointCost(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::actionPointCost1);
}

int weaponGetSecondaryActionPointCost(Object *weapon)
{
    return weaponGetField(weapon, &WeaponProtoData::actionPointCost2);
}

int ammoGetCapacity(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    if (proto->item.type == ITEM_TYPE_AMMO) {
        return proto->item.data.ammo.quantity;
    }
    return proto->item.data.weapon.ammoCapacity;
}

int ammoGetQuantity(Object *item)
{
    return item != nullptr ? item->data.item.ammoQuantity : 0;
}

void ammoSetQuantity(Object *item, int quantity)
{
    if (item == nullptr) {
        return;
    }
    int capacity = ammoGetCapacity(item);
    item->data.item.ammoQuantity = quantity < capacity ? quantity : capacity;
}

// The ammo prototype of a pid; null when it names no item or cannot be had.
static AmmoProtoData *ammoGetDataOfPid(int pid)
{
    Proto *proto;
    if (pid == -1 || pidGetType(pid) != PROTO_TYPE_ITEM || protoGetProto(pid, &proto) == -1) {
        return nullptr;
    }
    return &(proto->item.data.ammo);
}

int ammoGetCaliber(Object *item)
{
    Proto *proto = itemProtoOf(item);
    if (proto == nullptr) {
        return 0;
    }
    if (proto->item.type == ITEM_TYPE_AMMO) {
        return proto->item.data.ammo.caliber;
    }
    AmmoProtoData *loaded = ammoGetDataOfPid(item->data.item.ammoTypePid);
    return loaded != nullptr ? loaded->caliber : 0;
}

int weaponGetAmmoTypePid(Object *weapon)
{
    if (weapon == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return -1;
    }
    return weapon->data.item.ammoTypePid;
}

// Light-powered weapons recharge in at least 95 per cent of full light only.
static bool weaponLightIsEnough()
{
    if (lightGetAmbientIntensity() * 20 > LIGHT_INTENSITY_MAX * 19) {
        return true;
    }
    MessageListItem message;
    message.number = MESSAGE_TOO_DARK_TO_RECHARGE;
    if (gItemsMessageListLoaded && messageListGetItem(&gItemsMessageList, &message)) {
        displayMonitorAddMessage(message.text);
    }
    return false;
}

// The ammo check without the light rule.
static bool weaponTakesAmmo(Object *weapon, Object *ammo)
{
    if (ammo == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON
        || itemGetType(ammo) != ITEM_TYPE_AMMO) {
        return false;
    }
    WeaponProtoData *data = weaponGetData(weapon);
    if (data == nullptr || ammoGetCaliber(ammo) != data->caliber) {
        return false;
    }
    return ammoGetQuantity(weapon) == 0 || ammo->pid == weapon->data.item.ammoTypePid;
}

bool weaponCanBeReloadedWith(Object *weapon, Object *ammo)
{
    if (weapon == nullptr) {
        return false;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        return weaponLightIsEnough();
    }
    return weaponTakesAmmo(weapon, ammo);
}

int weaponReload(Object *weapon, Object *ammo)
{
    if (weapon == nullptr) {
        return -1;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        if (!weaponLightIsEnough()) {
            return -1;
        }
        ammoSetQuantity(weapon, ammoGetCapacity(weapon));
        return 0;
    }
    if (!weaponTakesAmmo(weapon, ammo)) {
        return -1;
    }

    int rounds = ammoGetQuantity(weapon);
    int capacity = ammoGetCapacity(weapon);
    if (rounds >= capacity) {
        return ammoGetQuantity(ammo);
    }
    // Both counts come from object data: the sum must not overflow.
    long long total = (long long)rounds + ammoGetQuantity(ammo);
    int left = total > capacity ? (int)(total - capacity) : 0;
    weapon->data.item.ammoTypePid = ammo->pid;
    ammoSetQuantity(ammo, left);
    ammoSetQuantity(weapon, total < capacity ? weaponClampToInt(total) : capacity);
    return left;
}

// The first of the critter's ammo items that passes the check, of the loaded kind if asked.
static Object *weaponFindAmmo(Object *critter, Object *weapon, bool loadedKindOnly)
{
    if (critter == nullptr) {
        return nullptr;
    }
    int index = -1;
    Object *ammo;
    while ((ammo = _inven_find_type(critter, ITEM_TYPE_AMMO, &index)) != nullptr) {
        if ((!loadedKindOnly || ammo->pid == weapon->data.item.ammoTypePid)
            && weaponCanBeReloadedWith(weapon, ammo)) {
            return ammo;
        }
    }
    return nullptr;
}

int weaponAttemptReload(Object *critter, Object *weapon)
{
    if (weapon == nullptr || ammoGetQuantity(weapon) == ammoGetCapacity(weapon)) {
        return -1;
    }
    if (weapon->pid == PROTO_ID_LIGHT_POWERED_WEAPON) {
        return weaponReload(weapon, nullptr) == 0 ? 0 : -1;
    }
    Object *ammo = weaponFindAmmo(critter, weapon, true);
    if (ammo == nullptr) {
        ammo = weaponFindAmmo(critter, weapon, false);
    }
    if (ammo == nullptr) {
        return -1;
    }
    int left = weaponReload(weapon, ammo);
    if (left == -1) {
        return -1;
    }
    if (left == 0) {
        _obj_destroy(ammo);
    }
    return 0;
}

bool weaponCanBeUnloaded(Object *weapon)
{
    return weapon != nullptr && itemGetType(weapon) == ITEM_TYPE_WEAPON
        && ammoGetCapacity(weapon) > 0 && ammoGetQuantity(weapon) > 0
        && weapon->pid != PROTO_ID_LIGHT_POWERED_WEAPON && weapon->data.item.ammoTypePid != -1;
}

Object *weaponUnload(Object *weapon)
{
    if (!weaponCanBeUnloaded(weapon)) {
        return nullptr;
    }
    Object *ammo;
    if (objectCreateWithPid(&ammo, weapon->data.item.ammoTypePid) == -1) {
        return nullptr;
    }
    _obj_disconnect(ammo, nullptr);

    // A box of no rounds would leave the weapon loaded for ever: it holds at least one.
    int box = ammoGetBoxSize(ammo);
    int rounds = ammoGetQuantity(weapon);
    if (rounds > box) {
        ammoSetQuantity(ammo, box);
        ammoSetQuantity(weapon, rounds - box);
    } else {
        ammoSetQuantity(ammo, rounds);
        ammoSetQuantity(weapon, 0);
    }
    return ammo;
}

int _item_w_compute_ammo_cost(Object *weapon, int *roundsPtr)
{
    if (roundsPtr == nullptr) {
        return -1;
    }
    if (weapon != nullptr
        && (weapon->pid == PID_DOUBLE_ROUNDS_1 || weapon->pid == PID_DOUBLE_ROUNDS_2)) {
        *roundsPtr = weaponClampToInt(2LL * *roundsPtr);
    }
    return 0;
}

// The loaded ammo of a weapon; null when there is none to read.
static AmmoProtoData *weaponGetLoadedAmmoData(Object *weapon)
{
    if (weapon == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        return nullptr;
    }
    return ammoGetDataOfPid(weapon->data.item.ammoTypePid);
}

static int weaponGetAmmoField(Object *weapon, int AmmoProtoData::*field, int none)
{
    AmmoProtoData *data = weaponGetLoadedAmmoData(weapon);
    return data != nullptr ? data->*field : none;
}

static int ammoGetField(Object *ammo, int AmmoProtoData::*field)
{
    Proto *proto = itemProtoOf(ammo);
    return proto != nullptr ? proto->item.data.ammo.*field : 0;
}

int weaponGetAmmoArmorClassModifier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::armorClassModifier, 0);
}

int weaponGetAmmoDamageResistanceModifier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageResistanceModifier, 0);
}

int weaponGetAmmoDamageMultiplier(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageMultiplier, 1);
}

int weaponGetAmmoDamageDivisor(Object *weapon)
{
    return weaponGetAmmoField(weapon, &AmmoProtoData::damageDivisor, 1);
}

int ammoGetArmorClassModifier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::armorClassModifier);
}

int ammoGetDamageResistanceModifier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageResistanceModifier);
}

int ammoGetDamageMultiplier(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageMultiplier);
}

int ammoGetDamageDivisor(Object *ammo)
{
    return ammoGetField(ammo, &AmmoProtoData::damageDivisor);
}

static bool damageTypeIsBlast(int damageType)
{
    return damageType == DAMAGE_TYPE_FIRE || damageType == DAMAGE_TYPE_PULSE
        || damageType == DAMAGE_TYPE_EXPLOSION;
}

bool weaponIsGrenade(Object *weapon)
{
    return weapon != nullptr && damageTypeIsBlast(weaponGetDamageType(nullptr, weapon));
}

int weaponGetDamageRadius(Object *weapon, int hitMode)
{
    if (weapon == nullptr) {
        return 0;
    }
    int mode = weaponGetAttackMode(weapon, hitMode);
    int damageType = weaponGetDamageType(nullptr, weapon);
    switch (_attack_subtype[mode]) {
        case ATTACK_TYPE_RANGED:
            if (!hitModeIsKick(hitMode) && _attack_anim[mode] == ANIM_FIRE_SINGLE
                && damageType == DAMAGE_TYPE_EXPLOSION) {
                return weaponGetRocketExplosionRadius(weapon);
            }
            return 0;
        case ATTACK_TYPE_THROW:
            return damageTypeIsBlast(damageType) ? weaponGetGrenadeExplosionRadius(weapon) : 0;
        default:
            return 0;
    }
}

int weaponGetGrenadeExplosionRadius(Object *weapon)
{
    (void)weapon;
    return gExplosionRadius != -1 ? gExplosionRadius : gGrenadeExplosionRadius;
}

int weaponGetRocketExplosionRadius(Object *weapon)
{
    (void)weapon;
    return gExplosionRadius != -1 ? gExplosionRadius : gRocketExplosionRadius;
}
