#pragma once
// What the loot and barter screens build on from the inventory frame: its layout, the state of
// the open window and the helpers that enter it, make its buttons and draw into it.
#include <string>

#include "object.h"
#include "proto_instance.h"

struct CacheEntry;
struct Inventory;
struct InventoryEntry;
struct Object;

static constexpr unsigned int INVENTORY_HAND_FLAGS = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
static constexpr unsigned int INVENTORY_EQUIPPED_FLAGS = INVENTORY_HAND_FLAGS | OBJECT_WORN;
static constexpr int INVENTORY_SLOT_WIDTH = 64;
static constexpr int INVENTORY_SLOT_HEIGHT = 48;
static constexpr int INVENTORY_BODY_WIDTH = 60;
static constexpr int INVENTORY_BODY_HEIGHT = 100;
static constexpr int INVENTORY_TEXT_FONT = 101;

struct InventoryWindowDescription {
    int artIndex;
    int width;
    int height;
    int x;  // on a 640 x 480 screen; centred on a larger one
    int y;
};

extern const InventoryWindowDescription gInventoryWindowDescriptions[6];  // by window kind

// The inventories the two lists show (null once their owner is freed).
extern Inventory *_pud;
extern Inventory *_target_pud;
extern int gInventoryWindowMaxX;  // the window's right and bottom screen edges
extern int gInventoryWindowMaxY;
extern int gInventoryWindowKind;  // InventoryWindowKind
extern ObjectTextSink *gInventoryPrintItemDescriptionHandler;
extern bool _inven_is_initialized;
extern int gSecondaryInventoryScrollUpButton;  // the other list's arrows, -1 when not made
extern int gSecondaryInventoryScrollDownButton;
// The background under lists, slots and texts; the barter screen's is its own copy.
extern CacheEntry *gInventoryBackgroundHandle;
extern unsigned char *gInventoryBackground;
extern int gInventoryBackgroundWidth;
extern int gInventoryBackgroundHeight;

// The kit with the screen's game mode, then inventoryCommonInit: 0, or -1 with nothing held.
int inventoryScreenEnter(int gameModeBit);
int inventoryWindowCreate(int kind);  // the window of a kind with its background: 0, or -1
void inventoryStartOwnStack(Object *owner, int slots);
void inventoryStartTargetStack(Object *target);
void inventoryTakeHandsOut(Object *owner);
// Back into the owner with their flags; with the owner gone they go with it.
void inventoryGiveBackHeld(Object **items, int count, Object *owner);

const char *inventoryMessage(int number);  // null when missing
std::string inventoryFormatNumber(const char *format, int number);

unsigned char *inventoryLockButtonArt(int index);  // held until the tear-down; null when missing
void inventoryCreateScrollButtons(
    int x, int upY, int downY, int *upPtr, int *downPtr, int upCode, int downCode);
void inventoryCreateSlotButton(int x, int y, int width, int height, int code);
void inventoryCreateOwnSide(int listX, int listY, int doneX, int doneY, int bodyX, int bodyY);

// Drawing into a window, cut to it.
void inventoryBlit(int window, const unsigned char *src, int width, int height, int srcPitch, int x,
    int y, bool transparent);
void inventoryBlitBodyPicture(int window, int fid, int frameIndex, int rotation, int x, int y);
void inventoryRestore(int x, int y, int width, int height);
void inventoryDrawText(int x, int y, int width, const char *text, int color);
void inventoryRenderRows(Inventory *inventory, int offset, int draggedRow, int artX, int artY);
void inventoryDrawBodyNow(int fid, int kind);
// A fresh right press turns the cursor between the hand and the arrow; true when it did.
bool inventoryRightClickTurnsCursor(int event);
InventoryEntry *inventoryRowEntry(Inventory *inventory, int offset, int row);  // newest first

int inventoryMoveQuantity(Object *item, int count);  // 1, or chosen for a stack; -1 cancelled
// The item's picture follows the mouse until the left button is let go; the window point.
void inventoryCarryWithMouse(Object *item, int kind, int *x, int *y);
