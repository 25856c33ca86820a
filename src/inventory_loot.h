#pragma once
// The loot screen, over a container or a critter's body, and the steal screen it becomes over
// a living critter.
struct Object;

// The steal state of the loot screen, read by the steal roll: whether the screen steals, the
// move attempts made in it, and a size total nothing reads. All 0 outside a steal.
extern int _gIsSteal;
extern int _gStealCount;
extern int _gStealSize;

// The loot screen (a steal while _gIsSteal is set): 0, with nothing opened for a looter other
// than the screens' owner, a critter that cannot be looted, a closed container, or a pickup
// procedure that overrides.
int inventoryOpenLooting(Object *looter, Object *target);
// -1 for a thief stealing from itself; a steal only from an active critter.
int inventoryOpenStealing(Object *thief, Object *victim);
// 0 nothing moved, 1 caught, 2 moved: the row's stack dragged to the other list.
int _move_inventory(Object *item, int row, Object *other, bool fromPlayer);
// The loot screen without its loop, which runs between them: 0, or -1 when it does not open.
int inventoryLootScreenStart(Object *looter, Object *target);
void inventoryLootScreenEnd();
// One key or button code of the loop: take all, the list arrows, the bodies, 2500 and 2501.
void inventoryLootScreenHandleKey(int code);
// One attempt on a row's stack let go at window point (x, y), as _move_inventory answers.
int inventoryLootMoveAt(int code, int x, int y);
bool inventoryLootScreenCaught();
// For the inventory frame: the screen's holders let go of a freed object.
void inventoryLootForgetObject(Object *object);
