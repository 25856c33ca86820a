#pragma once
// The object record and the object store: creation, copies, destruction, the per-hex lists
// and the off-map list, searches, and the tables the map view walks the lists with.
#include <stdint.h>

struct Rect;
struct Object;

// Object::flags.
static constexpr unsigned int OBJECT_HIDDEN = 0x01;
static constexpr unsigned int OBJECT_NOT_SAVED = 0x04;
static constexpr unsigned int OBJECT_FLAT = 0x08;
static constexpr unsigned int OBJECT_NO_BLOCK = 0x10;
static constexpr unsigned int OBJECT_LIGHT_ON = 0x20;
static constexpr unsigned int OBJECT_KEPT_ON_MAP_CHANGE = 0x400;
static constexpr unsigned int OBJECT_MULTI_HEX = 0x800;
static constexpr unsigned int OBJECT_NO_HIGHLIGHT = 0x1000;
static constexpr unsigned int OBJECT_QUEUED = 0x2000;
static constexpr unsigned int OBJECT_TRANS_RED = 0x4000;
static constexpr unsigned int OBJECT_TRANS_NONE = 0x8000;
static constexpr unsigned int OBJECT_TRANS_WALL = 0x10000;
static constexpr unsigned int OBJECT_TRANS_GLASS = 0x20000;
static constexpr unsigned int OBJECT_TRANS_STEAM = 0x40000;
static constexpr unsigned int OBJECT_TRANS_ENERGY = 0x80000;
static constexpr unsigned int OBJECT_IN_LEFT_HAND = 0x1000000;
static constexpr unsigned int OBJECT_IN_RIGHT_HAND = 0x2000000;
static constexpr unsigned int OBJECT_WORN = 0x4000000;
static constexpr unsigned int OBJECT_FLAG_10000000 = 0x10000000;  // unnamed; read by drawing
static constexpr unsigned int OBJECT_LIGHT_THROUGH = 0x20000000;
static constexpr unsigned int OBJECT_SEEN = 0x40000000;
static constexpr unsigned int OBJECT_SHOOT_THROUGH = 0x80000000;

// The player and the egg: lightThrough, keptOnMapChange, notSaved, hidden.
static constexpr unsigned int OBJECT_FLAGS_DUDE_AND_EGG = 0x20000405;

// Object::outline: bits 0-23 the kind (0 none); bit 31 keeps the kind but stops the drawing.
static constexpr unsigned int OUTLINE_TYPE_MASK = 0xFFFFFF;
static constexpr unsigned int OUTLINE_DISABLED = 0x80000000;

// Lock and jam bits of an item's updated_flags and of a door's doorFlags.
static constexpr int OBJECT_LOCKED = 0x2000000;
static constexpr int OBJECT_JAMMED = 0x4000000;

static constexpr int OBJECT_PID_SCROLL_BLOCKER = 0x500000C;
static constexpr int OBJECT_PID_EXIT_GRID_FIRST = 0x5000010;
static constexpr int OBJECT_PID_EXIT_GRID_LAST = 0x5000017;

// One stack of identical units; the entry owns its object.
struct InventoryEntry {
    Object *item;
    int quantity;
};

struct Inventory {
    int length;             // entries in use
    int capacity;           // entries allocated; grows by 10
    InventoryEntry *items;  // null when capacity is 0
};

// Word 8 is a pointer in memory; files keep the attacker's cid there.
struct CritterObjectData {
    int critterWord0;  // stored, never interpreted
    int maneuver;      // 0x01 engaging, 0x02 disengaging, 0x04 fleeing
    int ap;
    int results;  // 0x01 knocked out, 0x80 dead, ...
    int damageLastTurn;
    int aiPacket;
    int team;
    Object *whoHitMe;
    int hitPoints;
    int radiation;
    int poison;
};

// Items, scenery and misc objects share word 1, so it stays readable through any of the three.
struct ItemObjectData {
    int updated_flags;  // containers: OBJECT_LOCKED, OBJECT_JAMMED

    union {
        int ammoQuantity;  // weapons: rounds loaded; ammunition: rounds left in the box
        int charges;       // misc items
        int keyCode;       // item type 6: its one data word
    };

    int ammoTypePid;  // weapons: the loaded ammunition
};

struct SceneryObjectData {
    int updated_flags;

    union {
        int doorFlags;       // doors: bit 0 open, OBJECT_LOCKED, OBJECT_JAMMED
        int destinationMap;  // stairs and ladders
        int elevatorType;
    };

    union {
        int destinationBuiltTile;  // hex bits 0-25, rotation 26-28, elevation 29-31; -1 none
        int elevatorLevel;
    };
};

// Exit grids use all five words; walls, tiles and other misc objects only updated_flags.
struct MiscObjectData {
    int updated_flags;
    int destinationMap;
    int destinationTile;
    int destinationElevation;
    int destinationRotation;
};

struct ObjectData {
    Inventory inventory;

    union {
        CritterObjectData critter;
        ItemObjectData item;
        SceneryObjectData scenery;
        MiscObjectData misc;
    };
};

struct Object {
    int id;    // -1 until given
    int tile;  // 0..39999; -1 off the map or held
    int x;     // art offset within the hex, pixels
    int y;
    int sx;  // screen top-left; what places an object that is off the grid
    int sy;
    int frame;
    int rotation;  // 0..5
    int fid;
    unsigned int flags;
    int elevation;  // 0..2
    ObjectData data;
    int pid;             // -1 none
    int cid;             // combat id, -1 none
    int lightDistance;   // 0..8
    int lightIntensity;  // 0..0x10000
    unsigned int outline;
    int sid;          // script id, -1 none
    Object *owner;    // the holder while in an inventory, else null
    int scriptIndex;  // -1 none
};

struct ObjectListNode {
    Object *obj;
    ObjectListNode *next;
};

extern Object *gDude;  // the player, made by objectsInit
extern Object *gEgg;   // the see-through marker that fades roofs and walls over the player

// Update-area tables for the map view's drawing and hit lists; valid while initialised.
extern int gObjectsUpdateAreaHexWidth;
extern int gObjectsUpdateAreaHexHeight;
extern int gObjectsUpdateAreaHexSize;
extern int *_offsetTable[2];  // by the parity of the view centre: hex offset of each cell
extern int *_offsetDivTable;  // cell / hex width
extern int *_offsetModTable;  // cell % hex width
extern int *_orderTable[2];   // cells by ascending offset
extern ObjectListNode **_renderTable;
extern unsigned char _glassGrayTable[256];
extern unsigned char _commonGrayTable[256];
extern unsigned char *_wallBlendTable;
extern unsigned char *_glassBlendTable;
extern unsigned char *_steamBlendTable;
extern unsigned char *_energyBlendTable;
extern unsigned char *_redBlendTable;

// 0, or -1 when already built or when any table, light or floating text fails to start.
int objectsInit(unsigned char *buffer, int width, int height, int pitch);
void objectsReset();  // keeps the player and the egg
void objectsExit();   // frees the player and the egg too

// The new object goes to the off-map list. out may be null.
int objectCreateWithFidPid(Object **objectPtr, int fid, int pid);
// -1 with *objectPtr null when the prototype cannot be had.
int objectCreateWithPid(Object **objectPtr, int pid);
// Deep copy with new ids; -1 leaves what was copied so far in the store.
int _obj_copy(Object **objectPtr, Object *source);
// A held object is freed as is: take it out of its holder's inventory first.
// -1 for null or keptOnMapChange. rect may be null.
int objectDestroy(Object *object, Rect *rect);
// previous: the node before in its list, null when node heads it, node itself when in no list.
int _obj_remove(ObjectListNode *node, ObjectListNode *previous);
void _obj_remove_all();
int _obj_inven_free(Inventory *inventory);  // frees the entries and their objects; 0

// One search at a time: every search, objectFindById included, shares and resets one state.
Object *objectFindFirst();
Object *objectFindNext();
Object *objectFindFirstAtElevation(int elevation);
Object *objectFindNextAtElevation();
Object *objectFindFirstAtLocation(int elevation, int tile);
Object *objectFindNextAtLocation();
Object *objectFindById(int id);
Object *objectTypedFindById(int id, int type);  // type: the pid's top byte

Object *objectGetOwner(Object *object);  // the outermost holder, null when not held
char *objectGetName(Object *object);
char *objectGetDescription(Object *object);
int _obj_action_can_use(Object *object);
int _obj_action_can_talk_to(Object *object);
int _obj_portal_is_walk_thru(Object *object);

// Placement and visual state. rect (may be null) gets the screen area to redraw.
// Seam until the placement issue: the rectangle is 0, 0, 0, 0, as for an object without art.
void objectGetRect(Object *object, Rect *rect);
int objectSetFid(Object *object, int fid, Rect *rect);
// Flips flat and relinks by the hex-list order; -1 when the object is in no list.
int _obj_toggle_flat(Object *object, Rect *rect);
// A radius above 8 is stored as 8; intensity 0 or less switches the light off (-1 when it was
// already off).
int objectSetLight(Object *object, int lightDistance, int lightIntensity, Rect *rect);
// Takes the object out of its list, before it goes into an inventory; -1 when in no list.
int _obj_disconnect(Object *object, Rect *rect);
// Links an object that is in no list onto a hex; -1 for a hex outside 0..39999, an elevation
// outside 0..2, or without memory.
int _obj_connect(Object *object, int tile, int elevation, Rect *rect);

// 0 when a scroll blocker of that elevation stands on the hex; -1 otherwise and for hexes
// 0 or below and above 39999.
int _obj_scroll_blocking_at(int tile, int elevation);
int _obj_clear_seen();

// Hex distance less one for each multi-hex object, never below 0; 0 when either is null.
int objectGetDistanceBetween(Object *object1, Object *object2);
