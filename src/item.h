#pragma once
// Items and inventories. Until the inventory issue only what the object store calls exists.
struct Object;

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

// Seams until the weapons issue: the prototype's one-byte sound id (0 without a weapon); the
// weapon prototype's damage type (0 without one); explosions deal damage type 6.
char weaponGetSoundId(Object *weapon);
int weaponGetDamageType(Object *attacker, Object *weapon);
int explosionGetDamageType();
