#pragma once
// Items and inventories. Until the inventory issue only what the object store calls exists.
struct Object;
struct XFile;

// Seam: appends a stack {item, quantity} (no stacking with identical items yet), growing the
// entries by 10, and makes owner the item's holder. 0, or -1 for a quantity below 1 or without
// memory.
int itemAdd(Object *owner, Object *item, int quantity);
// The prototype's item type; ITEM_TYPE_MISC for none, for non-item pids and for pid 383.
int itemGetType(Object *item);
char *itemGetName(Object *item);  // the prototype's name
char *itemGetDescription(Object *item);

// Seam: the two fixed armed explosives only; the rows of the tweaks file come later.
bool explosiveIsActiveExplosive(int pid);

// Seams until the inventory issue. The prototype's weight, 0 for none or hidden (no armour,
// container or ammunition rules yet); the inventory's weight is the sum over its stacks.
int itemGetWeight(Object *item);
int objectGetInventoryWeight(Object *object);
// Seam: the weapon prototype's animation code; 0 for none and for other items.
int weaponGetAnimationCode(Object *weapon);
// Seam: no item is switched on yet.
bool miscItemIsOn(Object *item);
// Seam: destroys every hidden stack of the inventory; 0.
int itemDestroyAllHidden(Object *owner);
// Seam until the inventory issue: every unit goes to the floor on the hex at the holder's
// elevation (a stack's further units as copies), without the money, hand and armour rules. 0,
// or -1 when a unit cannot be placed (the units dropped so far stay on the floor).
int itemDropAll(Object *critter, int tile);

// Seams until the weapons issue: the prototype's one-byte sound id (0 without a weapon); the
// weapon prototype's damage type (0 without one); explosions deal damage type 6.
char weaponGetSoundId(Object *weapon);
int weaponGetDamageType(Object *attacker, Object *weapon);
int explosionGetDamageType();

// Seam until the explosives issue: no row is known yet, so false with the outputs untouched.
bool explosiveGetDamage(int pid, int *minDamagePtr, int *maxDamagePtr);

// Seams until the drugs issue: the drug effect and withdrawal events (queue types 0 and 2) and
// their map-exit tests. The handlers do nothing and answer 0; the tests let every event go
// (answer 1); the readers keep no data (null, 0) and the writers write nothing (0).
int drugEffectEventProcess(Object *critter, void *data);
int drugEffectEventRead(XFile *stream, void **dataPtr);
int drugEffectEventWrite(XFile *stream, void *data);
int _item_d_clear(Object *critter, void *data);
int withdrawalEventProcess(Object *critter, void *data);
int withdrawalEventRead(XFile *stream, void **dataPtr);
int withdrawalEventWrite(XFile *stream, void *data);
int _item_wd_clear(Object *critter, void *data);
// Seams until the misc items issue: the item trickle event (queue type 9) does nothing (0) and
// its map-exit test lets the event go (1).
int miscItemTrickleEventProcess(Object *item, void *data);
int _item_m_turn_off_from_queue(Object *item, void *data);
