#include "inventory.h"

#include "item.h"
#include "object.h"
#include "proto.h"

int _gStealCount = 0;

// The inventory screens' state: the owner they show, the PID whose proto gives the player's
// base art, and the hand and armour items they hold while open (null while none is open).
static Object *_inven_dude;
static int _inven_pid;
static Object *gInventoryLeftHandItem;
static Object *gInventoryRightHandItem;
static Object *gInventoryArmor;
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

int _invenWieldFunc(Object *, Object *, int, bool)
{
    return -1;
}

int _inven_wield(Object *critter, Object *item, int hand)
{
    return _invenWieldFunc(critter, item, hand, true);
}

// An empty hand is already unwielded.
int _invenUnwieldFunc(Object *, int, bool)
{
    return 0;
}

int _inven_unwield(Object *critter, int hand)
{
    return _invenUnwieldFunc(critter, hand, true);
}

void _adjust_ac(Object *, Object *, Object *) { }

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

void _inven_reset_dude()
{
    _inven_dude = gDude;
    _inven_pid = PROTO_DUDE_PID;
}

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
