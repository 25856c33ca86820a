#include "item.h"

#include <string.h>

#include "memory.h"
#include "object.h"
#include "proto.h"

static constexpr int INVENTORY_GROWTH = 10;
static constexpr int PID_ACTIVE_DYNAMITE = 206;
static constexpr int PID_ACTIVE_PLASTIC_EXPLOSIVE = 209;
static constexpr int PID_ITEM_TYPE_MISC = 383;  // a misc item whatever its proto says

int itemAdd(Object *owner, Object *item, int quantity)
{
    if (quantity < 1) {
        return -1;
    }

    Inventory *inventory = &(owner->data.inventory);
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
    item->owner = owner;
    return 0;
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

// Null for none, for a hidden item and for a proto that cannot be had.
static ItemProto *itemGetProto(Object *item)
{
    Proto *proto;
    if (item == nullptr || (item->flags & OBJECT_HIDDEN) != 0
        || pidGetType(item->pid) != PROTO_TYPE_ITEM || protoGetProto(item->pid, &proto) == -1) {
        return nullptr;
    }
    return &(proto->item);
}

int itemGetWeight(Object *item)
{
    ItemProto *proto = itemGetProto(item);
    return proto != nullptr ? proto->weight : 0;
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
    return weight;
}

int weaponGetAnimationCode(Object *weapon)
{
    ItemProto *proto = itemGetProto(weapon);
    return proto != nullptr && proto->type == ITEM_TYPE_WEAPON ? proto->data.weapon.animationCode
                                                               : 0;
}

bool miscItemIsOn(Object *item)
{
    (void)item;
    return false;
}

int itemDestroyAllHidden(Object *owner)
{
    // Taking one unit at a time until none is left ends with every hidden stack gone.
    Inventory *inventory = &(owner->data.inventory);
    int index = 0;
    while (index < inventory->length) {
        Object *item = inventory->items[index].item;
        if ((item->flags & OBJECT_HIDDEN) == 0) {
            index++;
            continue;
        }
        inventory->length--;
        memmove(&(inventory->items[index]), &(inventory->items[index + 1]),
            sizeof(InventoryEntry) * (inventory->length - index));
        item->owner = nullptr;
        objectDestroy(item, nullptr);
    }
    return 0;
}

int itemDropAll(Object *critter, int tile)
{
    Inventory *inventory = &(critter->data.inventory);
    while (inventory->length > 0) {
        InventoryEntry *entry = &(inventory->items[0]);
        Object *item = entry->item;
        if (entry->quantity > 1) {
            Object *copy;
            if (_obj_copy(&copy, item) == -1) {
                return -1;
            }
            copy->owner = nullptr;
            if (objectSetLocation(copy, tile, critter->elevation, nullptr) == -1) {
                objectDestroy(copy, nullptr);
                return -1;
            }
            entry->quantity--;
            continue;
        }

        inventory->length--;
        memmove(&(inventory->items[0]), &(inventory->items[1]),
            sizeof(InventoryEntry) * inventory->length);
        item->owner = nullptr;
        if (_obj_connect(item, tile, critter->elevation, nullptr) == -1) {
            if (itemAdd(critter, item, 1) == -1) {
                objectDestroy(item, nullptr);
            }
            return -1;
        }
    }
    return 0;
}

char weaponGetSoundId(Object *weapon)
{
    Proto *proto;
    if (weapon == nullptr || protoGetProto(weapon->pid, &proto) == -1
        || pidGetType(weapon->pid) != PROTO_TYPE_ITEM) {
        return 0;
    }
    return (char)proto->item.data.weapon.soundCode;
}

int weaponGetDamageType(Object *attacker, Object *weapon)
{
    (void)attacker;
    Proto *proto;
    if (weapon == nullptr || protoGetProto(weapon->pid, &proto) == -1
        || pidGetType(weapon->pid) != PROTO_TYPE_ITEM) {
        return 0;
    }
    return proto->item.data.weapon.damageType;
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
