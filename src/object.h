#pragma once
// The object record and the object store: creation, copies, destruction, the per-hex lists
// and the off-map list, searches, and the tables the map view walks the lists with.
#include <functional>
#include <stdint.h>
#include <vector>

struct Rect;
struct Object;

// Object::flags.
// The player's in every game (the party's list numbers him 0); the id counter never gives it.
static constexpr int OBJECT_ID_PLAYER = 18000;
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

// Holders above an object whose inventory is not empty, at most: an object on the map is at 0, a
// bag in a bag on a critter at 2. The loader refuses deeper nesting, so adding refuses to make it.
static constexpr int INVENTORY_DEPTH_MAX = 16;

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
    // Never 0, new with every record: a freed address that a new record takes tells a stale
    // reference apart by it. Not saved.
    unsigned int serial;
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
// The same with an id the counter never gives (the map script's own), so that it takes none.
int objectCreateWithFixedId(Object **objectPtr, int fid, int pid, int id);
// -1 with *objectPtr null when the prototype cannot be had.
int objectCreateWithPid(Object **objectPtr, int pid);
// Deep copy with new ids; -1 leaves what was copied so far in the store.
int _obj_copy(Object **objectPtr, Object *source);
// Freeing. Every path that frees a record (objectDestroy, _obj_remove, _obj_remove_all, and
// _obj_inven_free for what an inventory holds, at any depth) frees the contents first, runs the
// destroy script, then calls objectNotifyFreed before the memory goes. That one function tells,
// in turn, every component that keeps an Object * past a call, and each lets go there: the queue
// (the object's events), the animation runner (every step naming it, callbacks included), combat
// and the AI (combat list, AI records, the attack under way, the turn), every critter's
// whoHitMe, the scripts (self, source, target, pending requests), floating texts, the map's
// script variables, the party lists and the inventory screen. A new component that keeps objects
// across frames (interface bar slots, dialogue partners, barter tables) adds its forget call to
// objectNotifyFreed, not to any one path.
void objectNotifyFreed(Object *object);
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
// Whether a record the store made and has not freed holds the id: on a hex, off the map or held
// at any depth, flagged not saved or not. Leaves the shared search alone.
bool objectIdInUse(int id);
// Every id change goes through here: the records are indexed by id.
void objectSetId(Object *object, int id);
// For the records of a save read after its map and its player's: the objects it named by the id,
// the one the save gave the player naming him. Several where the save gave the id to several
// (the load gave the others fresh ones), the one that kept it first.
std::vector<Object *> objectsFromSavedId(int id);
// Of those, the first of the type (a pid's top byte; -1 any) holding the script number the save
// gave it (-1 any), else the best fit; null when none.
Object *objectFromSave(int id, int type, int sid);
int objectSavedSid(const Object *object);  // the script number the save gave it
// The highest id that counted accepts among the objects on hexes and off the map and all they hold
// at any depth; -1 when none has one.
int objectGetHighestId(bool (*counted)(int id));
// Every object on hexes and off the map, and all they hold at any depth.
void objectVisitEveryObject(const std::function<void(Object *)> &visit);
// All the holder holds at any depth, each holder before what it holds; not the holder itself.
void objectVisitInside(Object *holder, const std::function<void(Object *)> &visit);
// A fresh id from the counter; -1 (the object keeps its id) when none is left.
int objectTakeNewId(Object *object);

// True for a record the store made and has not freed yet (O(1)): pointers kept by scripts are
// checked with it before use.
bool objectIsLive(const Object *object);
// As objectIsLive, and the record is the one whose serial the caller took when it was live.
bool objectIsLiveWithSerial(const Object *object, unsigned int serial);
unsigned int objectGetSerial(const Object *object);  // 0 for null and for a freed or forged one
Object *objectGetOwner(Object *object);              // the outermost holder, null when not held
char *objectGetName(Object *object);
char *objectGetDescription(Object *object);
int _obj_action_can_use(Object *object);
int _obj_action_can_talk_to(Object *object);
int _obj_portal_is_walk_thru(Object *object);

// The hex lists, 40000 heads. Read only, outside the store: walks that must leave the shared
// search alone, where a call per hex would cost too much (light).
extern ObjectListNode *gObjectListHeadByTile[];
// One bit per hex, bit tile % 64 of word tile / 64, set while the hex's list is not empty: walks
// over every hex skip the empty ones (light).
extern uint64_t gObjectTileOccupied[];

// The head of a hex's list; null when the hex is empty or outside 0..39999.
inline ObjectListNode *objectGetTileList(int tile)
{
    return tile >= 0 && tile < 40000 ? gObjectListHeadByTile[tile] : nullptr;
}

// Placement and visual state. Each returns 0, or -1 for a null object or as noted; rect (may be
// null) gets the screen area to redraw: the object's area before and after, wider when its
// light moved.
// The frame's screen rectangle, one pixel wider on each side while an outline kind is set
// (disabled or not); 0, 0, 0, 0 without art or off the grid's screen positions.
void objectGetRect(Object *object, Rect *rect);
// The map window's area the store draws into, from 0, 0 (right and bottom inclusive).
void objectsGetWindowRect(Rect *rect);
int objectSetFid(Object *object, int fid, Rect *rect);
int objectSetFrame(Object *object, int frame, Rect *rect);  // -1 without art or out of range
int objectSetNextFrame(Object *object, Rect *rect);         // wraps to 0; -1 without art
int objectSetPrevFrame(Object *object, Rect *rect);         // wraps to the last; -1 without art
int objectSetRotation(Object *object, int rotation, Rect *rect);  // -1 outside 0..5
int objectRotateClockwise(Object *object, Rect *rect);
int objectRotateCounterClockwise(Object *object, Rect *rect);
int objectEnableOutline(Object *object, Rect *rect);
int objectDisableOutline(Object *object, Rect *rect);  // only when a kind is set
// -1 when the object has no intensity; lightOn is cleared then all the same.
int _obj_turn_on_light(Object *object, Rect *rect);
int _obj_turn_off_light(Object *object, Rect *rect);
// Radius cut to 0..8. Intensity 0 or less switches the light off: 0, or -1 when there was none.
int objectSetLight(Object *object, int lightDistance, int lightIntensity, Rect *rect);
int objectShow(Object *object, Rect *rect);  // -1 when not hidden
int objectHide(Object *object, Rect *rect);  // -1 when already hidden
// Flips flat and relinks by the hex-list order; -1 when the object is in no list.
int _obj_toggle_flat(Object *object, Rect *rect);
// Takes the object out of its list, before it goes into an inventory; -1 when in no list.
int _obj_disconnect(Object *object, Rect *rect);
// Links an object that is in no list onto a hex; -1 for a hex outside 0..39999, an elevation
// outside 0..2, or without memory.
int _obj_connect(Object *object, int tile, int elevation, Rect *rect);
// Shifts the art within its hex (the player's egg with it); -1 when in no list.
int _obj_offset(Object *object, int dx, int dy, Rect *rect);
// Off the grid, the bottom centre of the frame at screen point (x, y); -1 when in no list.
int _obj_move(Object *object, int x, int y, int elevation, Rect *rect);
// Onto a hex; for the player also exit grids, seen marks, the roof, the egg and the elevation.
// -1 for a hex outside 0..39999, an elevation outside 0..2, or when in no list.
int objectSetLocation(Object *object, int tile, int elevation, Rect *rect);
void _obj_reset_roof();  // shows again the roof over the player's last square

// Queries. Hit kinds of _obj_intersects_with and the hit list.
static constexpr int OBJECT_HIT_NONE = 0;
static constexpr int OBJECT_HIT = 1;
static constexpr int OBJECT_HIT_TRANSLUCENT = 2;
static constexpr int OBJECT_HIT_THROUGH_EGG = 5;  // scenery or a wall with the egg behind it

struct ObjectWithFlags {
    int flags;  // hit kind
    Object *object;
};

// The first critter an AI path met; the callers clear and read it.
extern Object *_moveBlockObj;

// Hexes outside 0..39999 answer as empty hexes.
int _obj_occupied(int tile, int elevation);  // 1 or 0; the mouse's cursor objects never count
Object *_obj_blocking_at(Object *mover, int tile, int elevation);  // mover may be null
Object *_obj_shoot_blocking_at(Object *shooter, int tile, int elevation);
Object *_obj_ai_blocking_at(Object *mover, int tile, int elevation);
Object *_obj_sight_blocking_at(Object *looker, int tile, int elevation);
// 0 when a scroll blocker of that elevation stands on the hex; -1 otherwise and for hexes
// 0 or below and above 39999.
int _obj_scroll_blocking_at(int tile, int elevation);
int isExitGridAt(int tile, int elevation);  // 1 for a visible exit grid, else 0

// Hex distance less one for each multi-hex object, never below 0; 0 when either is null.
int objectGetDistanceBetween(Object *object1, Object *object2);
int objectGetDistanceBetweenTiles(Object *object1, int tile1, Object *object2, int tile2);

// Visible objects of an elevation and art type on one hex (-1: all, in hex order). The count
// with the array in *objectListPtr (free with objectListFree); 0 leaves it untouched; -1 for a
// null out or without memory.
int objectListCreate(int tile, int elevation, int objectType, Object ***objectListPtr);
void objectListFree(Object **objectList);

int _obj_intersects_with(Object *object, int x, int y);  // a hit kind
// Objects of an elevation and art type (-1 any) under a screen point, back to front; the count.
int _obj_create_intersect_list(
    int x, int y, int elevation, int objectType, ObjectWithFlags **entriesPtr);
void _obj_delete_intersect_list(ObjectWithFlags **entriesPtr);  // sets it null

// Seen marks: the hexes the player stood on, turned into the seen flag before a map is saved.
void obj_set_seen(int tile);
int _obj_clear_seen();
int _obj_process_seen();  // objects near marks on the player's elevation; clears the marks

// Object file records and the objects block. Records are big-endian words; see object.cc.
struct XFile;

extern int *gObjectFids;  // FIDs of the objects last loaded, for _obj_preload_art_cache
extern int gObjectFidsLength;

int objectWrite(Object *object, XFile *stream);  // 0, or -1 on a write error
// 0; -1 on a read error, unreadable instance data, a hex outside -1..39999, an elevation
// outside 0..2, inventory counts the rest of the file cannot hold, or a fresh map's item
// without prototype. A rotation outside 0..5 reads as 0.
// What a load refuses of a record's own words, and so what a save refuses before writing one:
// the hex and elevation, the inventory's words, art for the fid as the violence level leaves it.
// 0; -1 for a record no list can hold; -2 when its art is missing, which a map drops. One line
// names the record and the field.
int objectCheckRecord(const Object *object);
// Whether an object may carry fid: what objectCheckRecord asks of its art.
bool objectFidHasArt(int fid);
// The inventory capacity a record holds: the slack beyond the length rounded up to the growth
// step is memory only, which the load does not take, so the save does not write it either.
int objectInventoryCapacityKept(const Inventory *inventory);
// One record without its contents: 0; -1 on a read error or a refused record, its inventory
// then empty; -2 when objectCheckRecord finds its art missing, its contents still to be read.
int objectRead(Object *object, XFile *stream);
// What the load refuses of an inventory entry, and so what the save and itemAdd refuse too: a
// quantity below 1, an item marked notSaved. 0, or -1 with a line naming the holder and field.
int objectCheckInventoryEntry(const Object *holder, int quantity, const Object *item);
// Writes a record and its inventory, depth first; a notSaved object is skipped (0), a record
// objectCheckRecord or an entry objectCheckInventoryEntry refuses fails the write.
int _obj_save_obj(XFile *stream, Object *object);
// A record with its contents, linked into no list. elevation -1 keeps the record's. 0; -1 on a
// read error, without memory, past a fixed nesting depth or for an entry that
// objectCheckInventoryEntry refuses; -2 when the object's art is missing. *objectPtr is null on
// failure.
int _obj_load_obj(XFile *stream, Object **objectPtr, int elevation, Object *owner);
// Files keep a critter's attacker (whoHitMe) as a combat id, -1 for none, and a critter is
// written with -1 outside a fight. After a load each id becomes the critter in the store that
// carries it, or null when none does; attackers already resolved stay.
void objectResolveAttackerIds();
// Until then whoHitMe holds the id complemented, so that none (-1) is null and id 0 is not.
Object *objectAttackerWordFromCid(int cid);
int objectAttackerCidFromWord(const Object *word);
// 0, or -1 (null file, write error, a record the load would refuse). What the load drops for
// missing art, a map object or an entry of one with its contents, is left out with a line.
int objectSaveAll(XFile *stream);
// Appends the objects of a map's block to the store and rebuilds the light. 0, or -1 (null file,
// read error, no memory); objects read before a failure stay linked.
int objectLoadAll(XFile *stream);
// A record read past, the record holding it (null on a hex) and the entry's quantity.
using ObjectReadPastVisit = std::function<void(Object *record, Object *holder, int quantity)>;
// Reads a map's objects block past as objectLoadAll reads it under the map's header, keeping
// nothing and moving no counter: visit sees every record the load keeps, holders first. 0, or
// -1 where objectLoadAll would fail on the file.
int objectReadPastAll(XFile *stream, const ObjectReadPastVisit &visit);
// The player's record, then the view centre. 0, or -1; the caller's file stays open.
int _obj_save_dude(XFile *stream);
int _obj_load_dude(XFile *stream);
// Blood-free animations in place of the violent ones, by the violence level (the load's, else
// the preference); only critter FIDs change.
void _obj_fix_violence_settings(int *fid);
// flags: the map header's; bits 1-3 say that elevation 0-2 has no squares.
void _obj_preload_art_cache(int flags);

// Object drawing into the map window. Light is 0..0x10000.
void _obj_render_pre_roof(Rect *rect, int elevation);
void _obj_render_post_roof(Rect *rect, int elevation);
void _obj_render_object(Object *object, Rect *rect, int light);
// -1 for null, an object that already has a kind, or noHighlight; a hidden object gets the kind
// disabled. rect gets the object's rectangle with the outline.
int objectSetOutline(Object *object, int outlineType, Rect *rect);
int objectClearOutline(Object *object, Rect *rect);  // rect as before the clearing

// The pixel copies of floors, roofs and objects. Colour 0 is transparent but for
// _translucent_trans_buf_to_buf; blend tables are 256-byte rows picked by grey[colour].
// Colours 229..255 keep their value.
void _dark_trans_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int destPitch, int light);
void _dark_translucent_trans_buf_to_buf(const unsigned char *src, int width, int height,
    int srcPitch, unsigned char *dest, int x, int y, int destPitch, int light,
    const unsigned char *blendTable, const unsigned char *grayTable);
void _translucent_trans_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int destPitch, const unsigned char *blendTable,
    const unsigned char *grayTable);
// mask: fade levels 0..128 (above counts as 128); dest and mask point at the area's first pixel.
void _intensity_mask_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch, const unsigned char *mask, int maskPitch, int light);
// The intensity table level of a light: light / 512, kept in 0..255.
int objectLightLevel(int light);
struct LitImageSpan;
// Where src is not 0, dest takes lit's pixel: a copy lit earlier by the dark rule, laid out as
// src. spans (may be null) tells where each row copied holds pixels, in the columns of the image,
// whose column left is the first copied.
void objectCopyLitTrans(const unsigned char *src, const unsigned char *lit, int width, int height,
    int srcPitch, unsigned char *dest, int destPitch, const LitImageSpan *spans = nullptr,
    int left = 0);

// The ways objectCopyLitTrans copies a row with clear pixels, fastest first (rows without any go
// the plain way in all); each runs only where the processor has its instructions, and all draw
// the same bytes.
enum ObjectLitCopy {
    OBJECT_LIT_COPY_AVX512,  // 64 pixels a step through masked stores: dest is never read
    OBJECT_LIT_COPY_AVX2,    // 32 pixels a step
    OBJECT_LIT_COPY_PLAIN,   // 16 pixels a step
    OBJECT_LIT_COPY_COUNT,
};

// Keeps the copy to `fastest` or slower ways (for tests and benchmarks, which compare them); the
// default allows all. Returns the way now in use.
ObjectLitCopy objectLimitLitCopy(ObjectLitCopy fastest);
const char *objectLitCopyName(ObjectLitCopy copy);

// The dark rule over the visible part of an image whose top-left corner is at (x, y), faded
// through the egg's mask where the egg covers it; false (nothing drawn) when the egg has no art.
// lit (may be null) is the image already lit at that light, laid out as pixels, and spans (may
// be null) its rows.
bool objectDrawThroughEgg(const unsigned char *pixels, int pitch, int x, int y, const Rect *visible,
    int light, unsigned char *dest, int destPitch, const unsigned char *lit = nullptr,
    const LitImageSpan *spans = nullptr);
