#pragma once
// The inventory screens' shared frame and the player's and use-on screens, the quantity and timer
// dialogs, and the hand, armour and carried-item operations that every component uses. The loot and
// barter screens have their own headers, included here for the callers that open every screen.
#include "barter.h"
#include "inventory_loot.h"

struct Inventory;
struct Object;

enum Hand {
    HAND_LEFT = 0,
    HAND_RIGHT = 1,
};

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

// The shared state of the inventory screens, read by the screens and their tests. _stack holds
// the owner at depth 0 and the containers opened inside the screen above it.
static constexpr int INVENTORY_STACK_SIZE = 16;
static constexpr int INVENTORY_MAX_DEPTH = 9;
extern Object *_stack[INVENTORY_STACK_SIZE];
extern int _stack_offset[INVENTORY_STACK_SIZE];
extern int _curr_stack;
extern Object *_target_stack[INVENTORY_STACK_SIZE];
extern int _target_stack_offset[INVENTORY_STACK_SIZE];
extern int _target_curr_stack;
extern int gInventorySlotsCount;  // 6; 3 in the barter screen
extern int gInventoryWindow;      // -1 while no screen is open
extern int gInventoryWindowDudeFid;
extern int gInventoryWindowDudeRotation;  // 0..5
extern int gInventoryCursor;              // 0 move, 1 action, 4 action menu
extern int gInventoryScrollUpButton;      // -1 when not made
extern int gInventoryScrollDownButton;
extern bool _dropped_explosive;
extern int _inven_display_msg_line;  // the examine text's last line, 1..17
// The body view's last turn, in ms: it turns again 166 ms later, whichever screen shows it.
extern unsigned int gInventoryWindowDudeRotationTimestamp;

// Window kinds of the screens and their dialogs.
enum InventoryWindowKind {
    INVENTORY_WINDOW_PLAYER = 0,
    INVENTORY_WINDOW_USE_ON = 1,
    INVENTORY_WINDOW_LOOT = 2,
    INVENTORY_WINDOW_BARTER = 3,
    INVENTORY_WINDOW_MOVE_ITEMS = 4,
    INVENTORY_WINDOW_SET_TIMER = 5,
};

// The common set-up and end of every screen: 0, or -1 with nothing held and the interface lock
// as it was.
int inventoryCommonInit();
void inventoryCommonFree();
// Puts the hand and armour items back into the owner, closes the window, and raises the alarm
// of a dropped armed explosive.
void _exit_inventory();
// The count under a slot code (0 for an empty slot); item, the hand variable of codes 1006-1008
// and the list's owner are set when the pointers are given.
int _inven_from_button(int code, Object **itemPtr, Object ***handSlotPtr, Object **ownerPtr);
void _display_inventory(int offset, int draggedRow, int kind);
void _display_target_inventory(int offset, int draggedRow, Inventory *inventory, int kind);
// The number a slot's label shows, or -1 for no label; at most 99999.
int inventoryQuantityLabelValue(Object *item, int quantity, bool dragged);
void _display_inventory_info(
    Object *item, int quantity, unsigned char *dest, int pitch, bool dragged);
void _display_body(int fid, int kind);  // turns at most every 166 ms; fid -1: the own side only
void _adjust_fid();
// Opens a container as the next depth of a side (up to depth 9): 0, or -1.
int inventoryPushContainer(Object *container, bool otherSide, int kind);
void _container_exit(int code, int kind);  // 2500 the own side, 2501 the other
void inventorySetCursor(int mode);
void inventoryItemSlotOnMouseEnter(int buttonId, int code);
void inventoryItemSlotOnMouseExit(int buttonId, int code);

// The summary panel of the player's screen, an item's examine text in it, and its text sink.
void inventoryRenderSummary();
void inventoryExamineItem(Object *critter, Object *item);
void inventoryRenderItemDescription(const char *text);

// The player's inventory screen: nothing on another critter's combat turn, or without the
// action points it costs in combat.
void inventoryOpen();
// The screen without its loop, which the loop runs between them: 0, or -1 when it does not open.
int inventoryPlayerScreenStart();
void inventoryPlayerScreenEnd();
// One key or button code of the screen's loop (list keys, 2500).
void inventoryPlayerScreenHandleKey(int code);
// A slot's item picked up and let go at window point (x, y); the loop waits for the release.
void inventoryDragItem(int code, int x, int y);
// The moves of a drop: -1 (or an add's refusal) leaves every item where it was.
void _switch_hand(Object *item, Object **handSlot, Object **sourceSlot, int sourceRow);
int _drop_into_container(
    Object *container, Object *item, int sourceRow, Object **sourceSlot, int count);
int _drop_ammo_into_weapon(Object *weapon, Object *ammo, Object **sourceSlot, int count, int code);
// A left press on a slot in the action cursor mode: a click looks at the item, a held press
// opens the action menu at the mouse and carries out the item chosen on release.
void inventoryWindowOpenContextMenu(int code, int kind);
// The menu of a slot's item in a window kind (look, use, drop, unload, cancel codes of the
// in-game action menu, at most 4); 0 for an empty slot.
int inventoryActionMenuItems(int code, int kind, int *items);
// The highlight after the mouse moved to mouseY: one item up or down once it is more than 10
// pixels from the reference, which then follows.
int inventoryActionMenuHighlightStep(int highlighted, int count, int *referenceY, int mouseY);
// The chosen action on the slot's item, then the redraw of the screen's lists.
void inventoryPerformAction(int code, int kind, int action);

// 1..min(max, 99999), or -1 when cancelled.
int inventoryQuantitySelect(Object *item, int max);
int _inven_set_timer(Object *item);  // seconds 10..180 in steps of 10, or -1 when cancelled
// For tests of explosives without a window: what _inven_set_timer answers in place of the
// dialog; INVENTORY_TIMER_DIALOG (at start) lets the dialog run.
static constexpr int INVENTORY_TIMER_DIALOG = -2;
void inventorySetTimerSeamAnswer(int seconds);

// The use-on screen: one click on an item of the player's closes it and starts the use on the
// object (2 action points in combat).
void inventoryOpenUseItemOn(Object *object);
// The screen without its loop: 0, or -1 when it does not open.
int inventoryUseOnScreenStart();
void inventoryUseOnScreenEnd();
// A pick of the row's item: true when the screen closes.
bool inventoryUseOnPick(int code, Object *target);
