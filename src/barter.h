#pragma once
// The barter screen over the conversation's barter panel: the player's and the merchant's lists
// and the two offer tables between them.
struct Inventory;
struct InventoryEntry;
struct Object;

// The barter screen over the conversation's barter panel (barterWindow, 640 wide): runs until
// "t", Esc or a quit request. Stacks left on the tables stay there for the conversation.
void inventoryOpenTrade(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier);
// The screen without its loop: 0, or -1 when it does not open (barterWindow -1 among them).
int inventoryTradeScreenStart(
    int barterWindow, Object *merchant, Object *playerTable, Object *merchantTable, int modifier);
void inventoryTradeScreenEnd();
// One turn of the loop for a key or button code ("m", "t", the arrows, 2500, 2501, the quit
// keys); true when the screen is to close.
bool inventoryTradeScreenHandleKey(int code);
// A row's stack (own, merchant, or either table) let go at window point (x, y): true when
// something moved.
bool inventoryTradeMoveAt(int code, int x, int y);
// The price of the merchant's table to the buyer: its weight when trading with a party member.
int _barter_compute_value(Object *buyer, Object *merchant);
// The two offer tables with their totals, drawn over the window's background; a null table is
// not drawn, draggedRow counts one unit less on its row.
void inventoryWindowRenderInnerInventories(
    int barterWindow, Object *playerTable, Object *merchantTable, int draggedRow);
// Offering a row's stack on its owner's table, and taking a table's stack back: the stack
// follows the mouse until the button is let go over the place it goes to.
void _barter_move_inventory(Object *item, int quantity, int row, int offset, Object *merchant,
    Object *table, bool fromPlayer);
void _barter_move_from_table_inventory(
    Object *item, int quantity, int row, Object *merchant, Object *table, bool isPlayerTable);

// For the inventory frame: the row of a table's code (2300 the player's, 2400 the merchant's),
// null for another code; the tables' owner is set. The body views in the barter window, the
// two tables drawn again, and the screen's holders letting go of a freed object.
InventoryEntry *barterTableEntry(int code, Object **ownerPtr);
void barterRenderBody(int fid, int frameIndex, int rotation, int x);
void barterRenderTables();
void barterForgetObject(Object *object);
