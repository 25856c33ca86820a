#pragma once
// The inventory screens, and the hand, armour and carried-item operations that every component
// uses. Until the screens land they return at once.

struct Object;

enum Hand {
    HAND_LEFT = 0,
    HAND_RIGHT = 1,
};

extern int _gStealCount;  // 0 when the stealing window opens and closes; nothing raises it

// The owner an open inventory screen shows (the player when none is open), and the hand and
// armour items the screen holds out of the owner's list while open; null while none is open.
extern Object *_inven_dude;
extern Object *gInventoryLeftHandItem;
extern Object *gInventoryRightHandItem;
extern Object *gInventoryArmor;

// While an inventory screen is open for the critter, its own slots answer first.
Object *critterGetItem1(Object *critter);  // left hand, or null
Object *critterGetItem2(Object *critter);  // right hand, or null
Object *critterGetArmor(Object *critter);  // worn armour, or null

// 0, the closed registration's result when animated, or -1 without art for holding the item.
int _invenWieldFunc(Object *critter, Object *item, int hand, bool animate);
int _inven_wield(Object *critter, Object *item, int hand);
int _invenUnwieldFunc(Object *critter, int hand, bool animate);
int _inven_unwield(Object *critter, int hand);
void _adjust_ac(Object *critter, Object *oldArmor, Object *newArmor);  // either may be null

Object *_inven_find_id(Object *object, int id);  // the object itself, or held at any depth
// The next item of the type (-1 any) after *indexPtr (start at -1); null at the end.
Object *_inven_find_type(Object *owner, int itemType, int *indexPtr);
Object *_inven_index_ptr(Object *owner, int index);  // null outside the inventory
Object *objectGetCarriedObjectByPid(Object *owner, int pid);
int objectGetCarriedQuantityByPid(Object *owner, int pid);
void _inven_reset_dude();  // the player owns the inventory screens again
// The object is being freed: the screens' owner and slot items let go of it.
void inventoryForgetObject(Object *object);

void inventoryOpen();  // the player's inventory screen; nothing until it lands
// Picks an item of the player's to use on the object; nothing until the item menus land.
void inventoryOpenUseItemOn(Object *object);
int inventoryOpenLooting(Object *looter, Object *target);
int inventoryOpenStealing(Object *thief, Object *victim);
int _inven_set_timer(Object *item);  // seconds 10..180, or -1 when cancelled
// For tests, until the timer window exists: what _inven_set_timer answers (-1 at start).
void inventorySetTimerSeamAnswer(int seconds);
