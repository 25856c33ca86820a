#include "object.h"

#include <algorithm>
#include <bit>
#include <limits.h>
#include <sanitizer/asan_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "fatal.h"
#include "game.h"
#include "game_dialog.h"
#include "game_mouse.h"
#include "geometry.h"
#include "inventory.h"
#include "item.h"
#include "korva_object_lists.h"
#include "light.h"
#include "lit_image_cache.h"
#include "map.h"
#include "memory.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "scripts.h"
#include "settings.h"
#include "text_object.h"
#include "tile.h"
#include "video.h"
#include "worldmap.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define OBJECT_VECTOR_COPY 1
#include <immintrin.h>
#endif

static constexpr int SEEN_BITMAP_SIZE = 5001;  // one bit per hex
static constexpr int PID_NEVER_USABLE = 205;
static constexpr int SEEN_ROW_BYTES = 25;   // 200 hexes
static constexpr int SEEN_ROWS_ABOVE = 16;  // rows given the seen flag around a mark
static constexpr int SEEN_ROWS_BELOW = 15;
static constexpr int HIT_LIST_ROWS = 30;  // update-area cells the hit list looks at
static constexpr int HIT_LIST_COLUMNS = 20;
static constexpr unsigned int SQUARE_ROOF_FLAGS = 0xF0000000;
static constexpr int COMBAT_STATE_RUNNING = 0x01;
static constexpr unsigned int OBJECT_TRANSLUCENCY_MASK = OBJECT_TRANS_RED | OBJECT_TRANS_NONE
    | OBJECT_TRANS_WALL | OBJECT_TRANS_GLASS | OBJECT_TRANS_STEAM | OBJECT_TRANS_ENERGY;
static constexpr int DUDE_LIGHT_DISTANCE = 4;
static constexpr int DUDE_LIGHT_INTENSITY = 0x10000;
static constexpr int EGG_ART_INDEX = 2;  // interface art

// The prototype flags a new object takes over; of the translucency kinds only the first present.
static constexpr unsigned int PROTO_COPIED_FLAGS = OBJECT_NO_BLOCK | OBJECT_MULTI_HEX
    | OBJECT_LIGHT_THROUGH | OBJECT_SHOOT_THROUGH | OBJECT_FLAG_10000000 | OBJECT_NO_HIGHLIGHT;
static const unsigned int gTranslucencyOrder[] = { OBJECT_TRANS_NONE, OBJECT_TRANS_WALL,
    OBJECT_TRANS_GLASS, OBJECT_TRANS_STEAM, OBJECT_TRANS_ENERGY, OBJECT_TRANS_RED };

// 15-bit colours of the five blend tables: wall, glass, steam, energy, red.
static const int gBlendColors[5] = { 0x635F, 0x27FF, 0x7FFF, 0x77E1, 0x7C00 };

Object *gDude;
Object *gEgg;
int gObjectsUpdateAreaHexWidth;
int gObjectsUpdateAreaHexHeight;
int gObjectsUpdateAreaHexSize;
int *_offsetTable[2];
int *_offsetDivTable;
int *_offsetModTable;
int *_orderTable[2];
// Per parity, the cell of each offset from the update area's corner (-1 where none is), from the
// smallest offset up; null when two cells share an offset. The order tables sort cells by offset,
// so the occupied hexes met upwards from the corner come in the order tables' order.
static int *gObjectsCellByOffset[2];
static int gObjectsOffsetMin[2];
static int gObjectsOffsetMax[2];
ObjectListNode **_renderTable;
unsigned char _glassGrayTable[256];
unsigned char _commonGrayTable[256];
unsigned char *_wallBlendTable;
unsigned char *_glassBlendTable;
unsigned char *_steamBlendTable;
unsigned char *_energyBlendTable;
unsigned char *_redBlendTable;
ObjectListNode *gObjectListHeadByTile[HEX_GRID_SIZE];
uint64_t gObjectTileOccupied[HEX_GRID_SIZE / 64];
// The last node of each hex's list. The lists stay in order, so a node that sorts after the last
// goes to the end at once: thousands of objects on one hex made every insert walk them all.
static ObjectListNode *gObjectListTailByTile[HEX_GRID_SIZE];
static ObjectListNode *gObjectListHead;  // off the map: no order, new nodes at the head
static bool gObjectsInitialized;
static int gObjectFindTile;  // the search state every search shares
static int gObjectFindElevation;
static ObjectListNode *gObjectFindLastObjectListNode;  // null: the search has ended
// Stands in for the search's last node when that node is freed: its next is where the search
// goes on.
static ObjectListNode gObjectFindFreedNodeMark;
static bool gObjectsFreeingAll;  // _obj_remove_all: attackers are cleared once at the end
static Rect gObjectsUpdateAreaPixelBounds;
static int gBlendColorIndexes[5];  // palette indexes the blend tables were made for
static unsigned char *gObjectsWindowBuffer;
static Rect gObjectsWindowRect;
static int gObjectsWindowBufferSize;
static int gObjectsWindowPitch;
static bool gObjectsLightStarted;
static bool gObjectsTextStarted;
// The way lit copies are drawn; COUNT: not chosen yet. Chosen by the processor, not reset.
static ObjectLitCopy gObjectLitCopyInUse = OBJECT_LIT_COPY_COUNT;
static int _obj_last_roof_x = -1;  // the player's last square and elevation
static int _obj_last_roof_y = -1;
static int _obj_last_elev = -1;
static bool _obj_last_is_empty = true;  // the last square had no roof
static unsigned char _obj_seen[SEEN_BITMAP_SIZE];
static unsigned char _obj_seen_check[SEEN_BITMAP_SIZE];  // scratch of _obj_process_seen
Object *_moveBlockObj;
int *gObjectFids;  // the art list gathered while loading, for the cache warm-up
int gObjectFidsLength;
static int gObjectFidsCapacity;
static int gObjectsViolenceLevel = -1;  // 0..3 during a load; -1: the preference
static bool gObjectsFixMapInventory;    // the mapper's repair mode, during a load
static bool gObjectsReadingOwnFile;     // a map's own file, not a saved copy, is being read
static int gObjectsSavedPlayerId = OBJECT_ID_PLAYER;  // the player's id in the save being loaded

// What the save being loaded called the holders of an id or a script number it gave twice, the
// one that kept it first; empty when the save gave each to one.
struct ObjectSavedName {
    Object *object;
    unsigned int serial;  // the record's while it is live
    int id;
    int sid;
};

static std::vector<ObjectSavedName> gObjectsSavedNames;
static Object *_outlinedObjects[100];  // collected below the roofs, drawn above them
static int _outlineCount;
// Every record the store allocated and has not freed (scripts keep pointers past destruction),
// with the id it is indexed under in gObjectsById.
static std::unordered_map<const Object *, int> gObjectsLive;
// Those records by id, on a hex, off the map or held at any depth: a new id is checked without
// walking every object.
static std::unordered_multimap<int, const Object *> gObjectsById;
static unsigned int gObjectsNextSerial = 1;  // never 0; not reset, so no two records share one
// Freed records kept for the next ones, newest last: every build then hands a freed address to
// the next record at once, as an optimised allocator does, so a stale reference meets a reused
// record in tests too. Poisoned while kept where the address sanitizer runs.
static Object *gObjectsFreeRecords[64];
static int gObjectsFreeRecordsCount;  // 0..64

static unsigned char **const gBlendTables[5] = { &_wallBlendTable, &_glassBlendTable,
    &_steamBlendTable, &_energyBlendTable, &_redBlendTable };

static int fidGetType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

static bool objectTileIsValid(int tile)
{
    return tile >= 0 && tile < HEX_GRID_SIZE;
}

static void objectInitRecord(Object *object)
{
    memset(object, 0, sizeof(*object));
    object->serial = gObjectsNextSerial++;
    if (gObjectsNextSerial == 0) {
        gObjectsNextSerial = 1;
    }
    object->id = -1;
    object->tile = -1;
    object->pid = -1;
    object->cid = -1;
    object->outline = 0;
    object->sid = -1;
    object->owner = nullptr;
    object->scriptIndex = -1;
    gObjectsLive[object] = -1;
}

static void objectUnindexId(const Object *object, int id)
{
    auto [entry, end] = gObjectsById.equal_range(id);
    for (; entry != end; ++entry) {
        if (entry->second == object) {
            gObjectsById.erase(entry);
            return;
        }
    }
}

// After the record's id changed, by any road (a copy or a read of the whole record too).
static void objectIndexId(const Object *object)
{
    auto live = gObjectsLive.find(object);
    if (live == gObjectsLive.end() || live->second == object->id) {
        return;
    }
    objectUnindexId(object, live->second);
    live->second = object->id;
    if (object->id != -1) {
        gObjectsById.emplace(object->id, object);
    }
}

// A new record, initialised and live; null when memory runs out.
static Object *objectNewRecord()
{
    Object *object;
    if (gObjectsFreeRecordsCount > 0) {
        object = gObjectsFreeRecords[--gObjectsFreeRecordsCount];
        ASAN_UNPOISON_MEMORY_REGION(object, sizeof(*object));
    } else {
        object = (Object *)internal_malloc(sizeof(*object));
        if (object == nullptr) {
            return nullptr;
        }
    }
    objectInitRecord(object);
    return object;
}

static void objectFreeRecord(Object *object)
{
    auto live = gObjectsLive.find(object);
    if (live != gObjectsLive.end()) {
        objectUnindexId(object, live->second);
        gObjectsLive.erase(live);
    }
    if (gObjectsFreeRecordsCount
        < (int)(sizeof(gObjectsFreeRecords) / sizeof(*gObjectsFreeRecords))) {
        ASAN_POISON_MEMORY_REGION(object, sizeof(*object));
        gObjectsFreeRecords[gObjectsFreeRecordsCount++] = object;
        return;
    }
    internal_free(object);
}

// Gives the kept records back, so that the memory statistics show none after a reset.
static void objectsFreeKeptRecords()
{
    while (gObjectsFreeRecordsCount > 0) {
        Object *object = gObjectsFreeRecords[--gObjectsFreeRecordsCount];
        ASAN_UNPOISON_MEMORY_REGION(object, sizeof(*object));
        internal_free(object);
    }
}

void objectsGetWindowRect(Rect *rect)
{
    *rect = gObjectsWindowRect;
}

bool objectIsLive(const Object *object)
{
    return object != nullptr && gObjectsLive.count(object) != 0;
}

// The serial is read only once the record is known to be live: a freed one may be poisoned.
bool objectIsLiveWithSerial(const Object *object, unsigned int serial)
{
    return objectIsLive(object) && object->serial == serial;
}

unsigned int objectGetSerial(const Object *object)
{
    return objectIsLive(object) ? object->serial : 0;
}

static ObjectListNode **objectListHeadFor(Object *object)
{
    return object->tile == -1 ? &gObjectListHead : &gObjectListHeadByTile[object->tile];
}

// Keeps the hex's bit in gObjectTileOccupied equal to whether its list holds a node.
static void objectUpdateTileOccupied(int tile)
{
    uint64_t bit = uint64_t(1) << (tile % 64);
    if (gObjectListHeadByTile[tile] != nullptr) {
        gObjectTileOccupied[tile / 64] |= bit;
    } else {
        gObjectTileOccupied[tile / 64] &= ~bit;
    }
}

static int objectNextOccupiedTile(int tile, int lastTile);

// The next hex that holds an object, HEX_GRID_SIZE past the last: a walk over every hex skips
// the empty ones.
static int objectOccupiedTileAfter(int tile)
{
    return tile < HEX_GRID_SIZE - 1 ? objectNextOccupiedTile(tile, HEX_GRID_SIZE - 1)
                                    : HEX_GRID_SIZE;
}

static bool objectSortsAfter(const Object *other, const Object *object)
{
    return other->elevation > object->elevation
        || (other->elevation == object->elevation && (object->flags & OBJECT_FLAT) != 0
            && (other->flags & OBJECT_FLAT) == 0);
}

// Hex lists: by elevation, flat before upright within one, insertion order within each group.
// Whatever changes an object's elevation or flatness on a hex takes it out and inserts it again.
static void _obj_insert(ObjectListNode *node)
{
    Object *object = node->obj;
    if (object->tile == -1) {
        node->next = gObjectListHead;
        gObjectListHead = node;
        return;
    }

    ObjectListNode *tail = gObjectListTailByTile[object->tile];
    ObjectListNode **link = &gObjectListHeadByTile[object->tile];
    if (tail != nullptr && !objectSortsAfter(tail->obj, object)) {
        link = &(tail->next);
    }
    while (*link != nullptr && !objectSortsAfter((*link)->obj, object)) {
        link = &((*link)->next);
    }
    node->next = *link;
    *link = node;
    if (node->next == nullptr) {
        gObjectListTailByTile[object->tile] = node;
    }
    objectUpdateTileOccupied(object->tile);
}

// The node of an object in the list its tile names, and the node before it (null at the head).
static bool objectFindNode(Object *object, ObjectListNode **nodePtr, ObjectListNode **previousPtr)
{
    if (object->tile != -1 && !objectTileIsValid(object->tile)) {
        return false;
    }

    ObjectListNode *previous = nullptr;
    for (ObjectListNode *node = *objectListHeadFor(object); node != nullptr; node = node->next) {
        if (node->obj == object) {
            *nodePtr = node;
            *previousPtr = previous;
            return true;
        }
        previous = node;
    }
    return false;
}

static void objectUnlinkNode(ObjectListNode *node, ObjectListNode *previous)
{
    if (previous == node) {
        return;
    }
    int tile = node->obj->tile;
    if (tile != -1) {
        if (node->next == nullptr) {
            gObjectListTailByTile[tile] = previous;
        }
    }
    if (previous != nullptr) {
        previous->next = node->next;
    } else {
        *objectListHeadFor(node->obj) = node->next;
        if (node->obj->tile != -1) {
            objectUpdateTileOccupied(node->obj->tile);
        }
    }
}

// A freed node may be where the shared search stands, or where it goes on.
static void objectFreeNode(ObjectListNode *node)
{
    if (gObjectFindLastObjectListNode == node) {
        gObjectFindFreedNodeMark.next = node->next;
        gObjectFindLastObjectListNode = &gObjectFindFreedNodeMark;
    } else if (gObjectFindLastObjectListNode == &gObjectFindFreedNodeMark
        && gObjectFindFreedNodeMark.next == node) {
        gObjectFindFreedNodeMark.next = node->next;
    }
    internal_free(node);
}

// A fresh record in a fresh node, initialised and linked into the off-map list.
static ObjectListNode *objectAllocate()
{
    ObjectListNode *node = (ObjectListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return nullptr;
    }
    node->obj = objectNewRecord();
    if (node->obj == nullptr) {
        internal_free(node);
        return nullptr;
    }
    node->next = nullptr;
    return node;
}

static void objectTakeProtoFlags(Object *object, unsigned int protoFlags)
{
    object->flags |= protoFlags & PROTO_COPIED_FLAGS;
    for (unsigned int translucency : gTranslucencyOrder) {
        if ((protoFlags & translucency) != 0) {
            object->flags |= translucency;
            break;
        }
    }
}

int objectCreateWithFidPid(Object **objectPtr, int fid, int pid)
{
    int id = scriptsNewObjectId();
    return id != -1 ? objectCreateWithFixedId(objectPtr, fid, pid, id) : -1;
}

int objectCreateWithFixedId(Object **objectPtr, int fid, int pid, int id)
{
    ObjectListNode *node = objectAllocate();
    if (node == nullptr) {
        return -1;
    }

    Object *object = node->obj;
    object->fid = fid;
    _obj_insert(node);
    if (objectPtr != nullptr) {
        *objectPtr = object;
    }
    object->pid = pid;
    objectSetId(object, id);

    if (pid == -1 || pidGetType(pid) == PROTO_TYPE_TILE) {
        object->data.inventory.length = 0;
        object->data.inventory.capacity = 0;
        object->data.inventory.items = nullptr;
        return 0;
    }

    _proto_update_init(object);

    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        return 0;
    }

    objectSetLight(object, proto->lightDistance, proto->lightIntensity, nullptr);

    unsigned int protoFlags = (unsigned int)proto->flags;
    if ((protoFlags & OBJECT_FLAT) != 0) {
        ObjectListNode *found;
        ObjectListNode *previous;
        if (objectFindNode(object, &found, &previous)) {
            objectUnlinkNode(found, previous);
            object->flags |= OBJECT_FLAT;
            _obj_insert(found);
        }
    }
    objectTakeProtoFlags(object, protoFlags);

    _obj_new_sid(object, &(object->sid));
    return 0;
}

int objectCreateWithPid(Object **objectPtr, int pid)
{
    Proto *proto;
    if (protoGetProto(pid, &proto) == -1) {
        if (objectPtr != nullptr) {
            *objectPtr = nullptr;
        }
        return -1;
    }
    return objectCreateWithFidPid(objectPtr, proto->fid, pid);
}

// An inner copy is held, not placed: it leaves the off-map list once it sits in the inventory.
static void objectForgetNode(Object *object)
{
    ObjectListNode *node;
    ObjectListNode *previous;
    if (objectFindNode(object, &node, &previous)) {
        objectUnlinkNode(node, previous);
        objectFreeNode(node);
    }
}

int _obj_copy(Object **objectPtr, Object *source)
{
    if (source == nullptr) {
        return -1;
    }

    int id = scriptsNewObjectId();
    ObjectListNode *node = id != -1 ? objectAllocate() : nullptr;
    if (node == nullptr) {
        return -1;
    }

    Object *object = node->obj;
    objectDataReset(object);
    unsigned int serial = object->serial;
    memcpy(object, source, sizeof(*object));
    object->serial = serial;
    if (objectPtr != nullptr) {
        *objectPtr = object;
    }
    _obj_insert(node);

    objectSetId(object, id);
    if (object->sid != -1) {
        object->sid = -1;
        _obj_new_sid(object, &(object->sid));
    }
    object->rotation = source->rotation;
    object->flags &= ~OBJECT_QUEUED;

    Inventory *inventory = &(object->data.inventory);
    inventory->length = 0;
    inventory->capacity = 0;
    inventory->items = nullptr;

    Inventory *sourceInventory = &(source->data.inventory);
    for (int index = 0; index < sourceInventory->length; index++) {
        InventoryEntry *entry = &(sourceInventory->items[index]);
        Object *item;
        if (_obj_copy(&item, entry->item) == -1) {
            return -1;
        }
        if (itemAdd(object, item, entry->quantity) != 0) {
            return -1;
        }
        objectForgetNode(item);
    }
    return 0;
}

static void objectRunDestroyScript(Object *object)
{
    if (object->sid != -1) {
        scriptExecProc(object->sid, SCRIPT_PROC_DESTROY);
        scriptRemove(object->sid);
        object->sid = -1;
    }
}

// Visits every object in the hex lists and the off-map list, leaving the shared search alone.
template <typename Visit> static void objectForEachListed(Visit visit)
{
    auto walk = [&](ObjectListNode *node) {
        for (; node != nullptr; node = node->next) {
            if (node->obj != nullptr) {
                visit(node->obj);
            }
        }
    };
    for (int word = 0; word < HEX_GRID_SIZE / 64; word++) {
        for (uint64_t bits = gObjectTileOccupied[word]; bits != 0; bits &= bits - 1) {
            walk(gObjectListHeadByTile[word * 64 + std::countr_zero(bits)]);
        }
    }
    walk(gObjectListHead);
}

template <typename Visit> static void objectForEachCritter(Visit visit)
{
    objectForEachListed([&](Object *object) {
        if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
            visit(object);
        }
    });
}

// A critter's attacker is kept past the fight (explosions, scripted damage set it too).
static void objectForgetAttacker(Object *object)
{
    objectForEachCritter([object](Object *critter) {
        if (critter->data.critter.whoHitMe == object) {
            critter->data.critter.whoHitMe = nullptr;
        }
    });
}

void objectNotifyFreed(Object *object)
{
    if (object == nullptr) {
        return;
    }
    queueRemoveEvents(object);
    animationForgetObject(object);
    combatForgetObject(object);
    aiForgetObject(object);
    scriptsForgetObject(object);
    textObjectsForgetOwner(object);
    mapForgetObject(object);
    partyMemberForgetObject(object);
    inventoryForgetObject(object);
    protoInstanceForgetObject(object);
    korvaListsForgetObject(object);
    gameDialogForgetObject(object);
    _gmouse_remove_item_outline(object);
    if (!gObjectsFreeingAll) {
        objectForgetAttacker(object);
    }
    if (_moveBlockObj == object) {
        _moveBlockObj = nullptr;
    }
}

// What every path that frees an object does before the record goes: its holdings, its script,
// then every holder is told.
static void objectReleaseContents(Object *object)
{
    animationForgetObject(object);
    _obj_inven_free(&(object->data.inventory));
    objectRunDestroyScript(object);
    objectNotifyFreed(object);
}

int _obj_inven_free(Inventory *inventory)
{
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item != nullptr) {
            item->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
            objectReleaseContents(item);
            objectFreeRecord(item);
        }
    }

    internal_free(inventory->items);
    inventory->items = nullptr;
    inventory->capacity = 0;
    inventory->length = 0;
    return 0;
}

int _obj_remove(ObjectListNode *node, ObjectListNode *previous)
{
    Object *object = node->obj;
    if (object == nullptr || (object->flags & OBJECT_KEPT_ON_MAP_CHANGE) != 0) {
        return -1;
    }

    objectReleaseContents(object);
    objectUnlinkNode(node, previous);
    objectFreeRecord(object);
    objectFreeNode(node);
    return 0;
}

int objectDestroy(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    _gmouse_remove_item_outline(object);

    ObjectListNode *node;
    ObjectListNode *previous;
    if (objectFindNode(object, &node, &previous)) {
        if (_obj_adjust_light(object, 1, rect) == -1 && rect != nullptr) {
            objectGetRect(object, rect);
        }
        return _obj_remove(node, previous);
    }

    // Held, or in no list at all: freed the same way, and no list is touched.
    if ((object->flags & OBJECT_KEPT_ON_MAP_CHANGE) != 0) {
        return -1;
    }
    objectReleaseContents(object);
    objectFreeRecord(object);
    return 0;
}

void _obj_remove_all()
{
    _scr_remove_all();
    gObjectsFreeingAll = true;

    // The empty hexes are skipped: a map change costs the objects, not the map's size.
    for (int tile = 0; tile < HEX_GRID_SIZE; tile = objectOccupiedTileAfter(tile)) {
        ObjectListNode **link = &gObjectListHeadByTile[tile];
        gObjectListTailByTile[tile] = nullptr;
        while (*link != nullptr) {
            ObjectListNode *node = *link;
            Object *object = node->obj;
            if (object == nullptr || (object->flags & OBJECT_KEPT_ON_MAP_CHANGE) != 0) {
                gObjectListTailByTile[tile] = node;
                link = &(node->next);
                continue;
            }

            objectReleaseContents(object);
            *link = node->next;
            objectFreeRecord(object);
            objectFreeNode(node);
        }
        objectUpdateTileOccupied(tile);
    }

    ObjectListNode *previous = nullptr;
    ObjectListNode *node = gObjectListHead;
    while (node != nullptr) {
        ObjectListNode *next = node->next;
        if (_obj_remove(node, previous) == -1) {
            previous = node;
        }
        node = next;
    }
    gObjectsFreeingAll = false;
    // Those kept (the player, party members) may have been hit by one that is gone.
    objectForEachCritter([](Object *critter) {
        if (!objectIsLive(critter->data.critter.whoHitMe)) {
            critter->data.critter.whoHitMe = nullptr;
        }
    });

    _obj_last_roof_x = -1;
    _obj_last_roof_y = -1;
    _obj_last_elev = -1;
    _obj_last_is_empty = true;
}

// The first hex after tile, up to lastTile, whose list holds a node; lastTile when none does.
static int objectNextOccupiedTile(int tile, int lastTile)
{
    int next = tile + 1;
    while (next <= lastTile) {
        uint64_t bits = gObjectTileOccupied[next / 64] >> (next % 64);
        if (bits != 0) {
            next += std::countr_zero(bits);
            return next < lastTile ? next : lastTile;
        }
        next = (next / 64 + 1) * 64;
    }
    return lastTile;
}

// Walks on from node, hex after hex up to lastTile, to the next object the search accepts.
static Object *objectFindFrom(ObjectListNode *node, int lastTile, bool oneElevation)
{
    for (;;) {
        for (; node != nullptr; node = node->next) {
            Object *object = node->obj;
            if (object == nullptr) {
                continue;
            }
            if (oneElevation && object->elevation != gObjectFindElevation) {
                continue;
            }
            if (artIsObjectTypeHidden(fidGetType(object->fid))) {
                continue;
            }
            gObjectFindLastObjectListNode = node;
            return object;
        }
        if (gObjectFindTile >= lastTile) {
            break;
        }
        // The empty hexes between are skipped: a walk costs the objects, not the map's size.
        gObjectFindTile = objectNextOccupiedTile(gObjectFindTile, lastTile);
        node = gObjectListHeadByTile[gObjectFindTile];
    }

    gObjectFindLastObjectListNode = nullptr;
    return nullptr;
}

Object *objectFindFirst()
{
    gObjectFindTile = 0;
    return objectFindFrom(gObjectListHeadByTile[0], HEX_GRID_SIZE - 1, false);
}

Object *objectFindNext()
{
    if (gObjectFindLastObjectListNode == nullptr) {
        return nullptr;
    }
    return objectFindFrom(gObjectFindLastObjectListNode->next, HEX_GRID_SIZE - 1, false);
}

Object *objectFindFirstAtElevation(int elevation)
{
    gObjectFindTile = 0;
    gObjectFindElevation = elevation;
    return objectFindFrom(gObjectListHeadByTile[0], HEX_GRID_SIZE - 1, true);
}

Object *objectFindNextAtElevation()
{
    if (gObjectFindLastObjectListNode == nullptr) {
        return nullptr;
    }
    return objectFindFrom(gObjectFindLastObjectListNode->next, HEX_GRID_SIZE - 1, true);
}

Object *objectFindFirstAtLocation(int elevation, int tile)
{
    if (!objectTileIsValid(tile)) {
        gObjectFindLastObjectListNode = nullptr;
        return nullptr;
    }
    gObjectFindTile = tile;
    gObjectFindElevation = elevation;
    return objectFindFrom(gObjectListHeadByTile[tile], tile, true);
}

Object *objectFindNextAtLocation()
{
    if (gObjectFindLastObjectListNode == nullptr) {
        return nullptr;
    }
    return objectFindFrom(gObjectFindLastObjectListNode->next, gObjectFindTile, true);
}

Object *objectFindById(int id)
{
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->id == id) {
            return object;
        }
    }
    return nullptr;
}

static bool objectSavedNameIsLive(const ObjectSavedName &name)
{
    return objectIsLive(name.object) && name.object->serial == name.serial;
}

static void objectAddSavedName(Object *object, int id, int sid)
{
    for (const ObjectSavedName &name : gObjectsSavedNames) {
        if (name.object == object && name.serial == object->serial) {
            return;
        }
    }
    gObjectsSavedNames.push_back({ object, object->serial, id, sid });
}

std::vector<Object *> objectsFromSavedId(int id)
{
    std::vector<Object *> found;
    for (const ObjectSavedName &name : gObjectsSavedNames) {
        if (name.id == id && objectSavedNameIsLive(name)) {
            found.push_back(name.object);
        }
    }
    if (!found.empty()) {
        return found;
    }
    const int now = id == gObjectsSavedPlayerId ? OBJECT_ID_PLAYER : id;
    objectVisitEveryObject([&](Object *object) {
        if (object->id == now) {
            found.push_back(object);
        }
    });
    return found;
}

Object *objectFromSave(int id, int type, int sid)
{
    Object *best = nullptr;
    int bestScore = -1;
    for (Object *object : objectsFromSavedId(id)) {
        int score = (type == -1 || pidGetType(object->pid) == type ? 2 : 0)
            + (sid == -1 || objectSavedSid(object) == sid ? 1 : 0);
        if (score > bestScore) {
            best = object;
            bestScore = score;
        }
    }
    return best;
}

int objectSavedSid(const Object *object)
{
    for (const ObjectSavedName &name : gObjectsSavedNames) {
        if (name.object == object && objectSavedNameIsLive(name)) {
            return name.sid;
        }
    }
    return object->sid;
}

bool objectIdInUse(int id)
{
    return gObjectsById.count(id) != 0;
}

void objectSetId(Object *object, int id)
{
    object->id = id;
    objectIndexId(object);
}

// Visits all the object holds at any depth, each holder before what it holds.
template <typename Visit> static void objectForEachInside(Object *holder, Visit &visit)
{
    const Inventory &inventory = holder->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        visit(inventory.items[index].item);
        objectForEachInside(inventory.items[index].item, visit);
    }
}

// Visits every object in the hex lists and the off-map list and all they hold at any depth.
template <typename Visit> static void objectForEachHeld(Visit visit)
{
    objectForEachListed([&](Object *object) {
        visit(object);
        objectForEachInside(object, visit);
    });
}

void objectVisitEveryObject(const std::function<void(Object *)> &visit)
{
    objectForEachHeld(visit);
}

void objectVisitInside(Object *holder, const std::function<void(Object *)> &visit)
{
    objectForEachInside(holder, visit);
}

int objectGetHighestId(bool (*counted)(int id))
{
    int highest = -1;
    objectForEachHeld([&](Object *object) {
        if (counted(object->id)) {
            highest = std::max(highest, object->id);
        }
    });
    return highest;
}

int objectTakeNewId(Object *object)
{
    int id = scriptsNewObjectId();
    if (id == -1) {
        return -1;
    }
    objectSetId(object, id);
    return 0;
}

Object *objectTypedFindById(int id, int type)
{
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->id == id && pidGetType(object->pid) == type) {
            return object;
        }
    }
    return nullptr;
}

Object *objectGetOwner(Object *object)
{
    if (object == nullptr) {
        return nullptr;
    }

    Object *owner = object->owner;
    while (owner != nullptr && owner->owner != nullptr) {
        owner = owner->owner;
    }
    return owner;
}

char *objectGetName(Object *object)
{
    switch (fidGetType(object->fid)) {
        case OBJ_TYPE_ITEM:
            return itemGetName(object);
        case OBJ_TYPE_CRITTER:
            return critterGetName(object);
        default:
            return protoGetName(object->pid);
    }
}

char *objectGetDescription(Object *object)
{
    if (fidGetType(object->fid) == OBJ_TYPE_ITEM) {
        return itemGetDescription(object);
    }
    return protoGetDescription(object->pid);
}

int _obj_action_can_use(Object *object)
{
    if (object->pid == PID_NEVER_USABLE || explosiveIsActiveExplosive(object->pid)) {
        return 0;
    }
    return _proto_action_can_use(object->pid);
}

int _obj_action_can_talk_to(Object *object)
{
    return _proto_action_can_talk_to(object->pid) && pidGetType(object->pid) == PROTO_TYPE_CRITTER
        && critterIsActive(object);
}

int _obj_portal_is_walk_thru(Object *object)
{
    if (pidGetType(object->pid) != PROTO_TYPE_SCENERY) {
        return 0;
    }

    Proto *proto;
    if (protoGetProto(object->pid, &proto) == -1) {
        return 0;
    }
    return (proto->scenery.data.door.openFlags & 0x04) != 0;
}

// The current frame's rectangle without the outline margin; false (rectangle 0, 0, 0, 0) when
// the frame is missing or the hex has no screen position.
static bool objectGetFrameRect(Object *object, Art *art, Rect *rect)
{
    *rect = { 0, 0, 0, 0 };
    ArtFrame *frame = artGetFrame(art, object->frame, object->rotation);
    if (frame == nullptr) {
        return false;
    }

    int width = frame->width;
    int height = frame->height;
    if (object->tile == -1) {
        *rect = { object->sx, object->sy, object->sx + width - 1, object->sy + height - 1 };
        return true;
    }

    int x;
    int y;
    if (tileToScreenXY(object->tile, &x, &y, object->elevation) == -1) {
        return false;
    }
    int shiftX = 0;
    int shiftY = 0;
    artGetRotationOffsets(art, object->rotation, &shiftX, &shiftY);
    rect->left = x + 16 + shiftX + object->x - width / 2;
    rect->bottom = y + 8 + shiftY + object->y;
    rect->right = rect->left + width - 1;
    rect->top = rect->bottom - height + 1;
    return true;
}

void objectGetRect(Object *object, Rect *rect)
{
    if (object == nullptr || rect == nullptr) {
        return;
    }

    *rect = { 0, 0, 0, 0 };
    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art == nullptr) {
        return;
    }
    bool placed = objectGetFrameRect(object, art, rect);
    artUnlock(handle);

    if (placed && (object->outline & OUTLINE_TYPE_MASK) != 0) {
        rect->left--;
        rect->top--;
        rect->right++;
        rect->bottom++;
    }
}

// Joins the object's rectangle to rect (may be null).
static void objectJoinRect(Object *object, Rect *rect)
{
    if (object != nullptr && rect != nullptr) {
        Rect other;
        objectGetRect(object, &other);
        rectUnion(rect, &other, rect);
    }
}

// Sets one field that changes the drawing; rect gets the areas before and after.
static int objectSetField(Object *object, int *field, int value, Rect *rect)
{
    if (rect == nullptr) {
        *field = value;
        return 0;
    }

    Rect before;
    objectGetRect(object, &before);
    *field = value;
    objectGetRect(object, rect);
    rectUnion(&before, rect, rect);
    return 0;
}

static int objectGetFrameCount(Object *object)
{
    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art == nullptr) {
        return -1;
    }
    int count = artGetFrameCount(art);
    artUnlock(handle);
    return count;
}

int objectSetFid(Object *object, int fid, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    return objectSetField(object, &(object->fid), fid, rect);
}

int objectSetFrame(Object *object, int frame, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    int count = objectGetFrameCount(object);
    if (count == -1 || frame < 0 || frame >= count) {
        return -1;
    }
    return objectSetField(object, &(object->frame), frame, rect);
}

int objectSetNextFrame(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    int count = objectGetFrameCount(object);
    if (count == -1) {
        return -1;
    }
    int frame = object->frame + 1;
    return objectSetField(object, &(object->frame), frame >= count ? 0 : frame, rect);
}

int objectSetPrevFrame(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    int count = objectGetFrameCount(object);
    if (count == -1) {
        return -1;
    }
    int frame = object->frame - 1;
    return objectSetField(object, &(object->frame), frame < 0 ? count - 1 : frame, rect);
}

int objectSetRotation(Object *object, int rotation, Rect *rect)
{
    if (object == nullptr || rotation < 0 || rotation >= ROTATION_COUNT) {
        return -1;
    }
    return objectSetField(object, &(object->rotation), rotation, rect);
}

int objectRotateClockwise(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    int rotation = object->rotation + 1;
    return objectSetField(
        object, &(object->rotation), rotation >= ROTATION_COUNT ? 0 : rotation, rect);
}

int objectRotateCounterClockwise(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    int rotation = object->rotation - 1;
    return objectSetField(
        object, &(object->rotation), rotation < 0 ? ROTATION_COUNT - 1 : rotation, rect);
}

int objectEnableOutline(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    object->outline &= ~OUTLINE_DISABLED;
    objectGetRect(object, rect);
    return 0;
}

int objectDisableOutline(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    if ((object->outline & OUTLINE_TYPE_MASK) != 0) {
        object->outline |= OUTLINE_DISABLED;
    }
    objectGetRect(object, rect);
    return 0;
}

// The light's area, or the object's own rectangle when it had no light to spread.
static void objectAdjustLight(Object *object, int remove, Rect *rect)
{
    if (_obj_adjust_light(object, remove, rect) == -1 && rect != nullptr) {
        objectGetRect(object, rect);
    }
}

int _obj_turn_on_light(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    if (object->lightIntensity <= 0) {
        object->flags &= ~OBJECT_LIGHT_ON;
        return -1;
    }

    if ((object->flags & OBJECT_LIGHT_ON) != 0) {
        objectGetRect(object, rect);
        return 0;
    }
    object->flags |= OBJECT_LIGHT_ON;
    objectAdjustLight(object, 0, rect);
    return 0;
}

int _obj_turn_off_light(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }
    if (object->lightIntensity <= 0) {
        object->flags &= ~OBJECT_LIGHT_ON;
        return -1;
    }

    if ((object->flags & OBJECT_LIGHT_ON) == 0) {
        objectGetRect(object, rect);
        return 0;
    }
    objectAdjustLight(object, 1, rect);
    object->flags &= ~OBJECT_LIGHT_ON;
    return 0;
}

int objectSetLight(Object *object, int lightDistance, int lightIntensity, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    Rect removed;
    bool tookLightOut = false;
    if (object->lightIntensity > 0 && (object->flags & OBJECT_LIGHT_ON) != 0) {
        objectAdjustLight(object, 1, rect != nullptr ? &removed : nullptr);
        tookLightOut = true;
    }
    object->flags &= ~OBJECT_LIGHT_ON;

    if (lightIntensity <= 0) {
        int oldIntensity = object->lightIntensity;
        object->lightDistance = 0;
        object->lightIntensity = 0;
        if (rect != nullptr) {
            if (tookLightOut) {
                *rect = removed;
            } else {
                objectGetRect(object, rect);
            }
        }
        return oldIntensity <= 0 ? -1 : 0;
    }

    // A negative radius would divide by zero when the light spreads.
    if (lightDistance > LIGHT_DISTANCE_MAX) {
        lightDistance = LIGHT_DISTANCE_MAX;
    } else if (lightDistance < 0) {
        lightDistance = 0;
    }
    object->lightIntensity = lightIntensity;
    object->lightDistance = lightDistance;
    object->flags |= OBJECT_LIGHT_ON;
    objectAdjustLight(object, 0, rect);
    if (rect != nullptr && tookLightOut) {
        rectUnion(&removed, rect, rect);
    }
    return 0;
}

int objectShow(Object *object, Rect *rect)
{
    if (object == nullptr || (object->flags & OBJECT_HIDDEN) == 0) {
        return -1;
    }

    object->outline &= ~OUTLINE_DISABLED;
    object->flags &= ~OBJECT_HIDDEN;
    objectAdjustLight(object, 0, rect);
    if (object == gDude) {
        objectJoinRect(gEgg, rect);
    }
    return 0;
}

int objectHide(Object *object, Rect *rect)
{
    if (object == nullptr || (object->flags & OBJECT_HIDDEN) != 0) {
        return -1;
    }

    objectAdjustLight(object, 1, rect);
    object->flags |= OBJECT_HIDDEN;
    if ((object->outline & OUTLINE_TYPE_MASK) != 0) {
        object->outline |= OUTLINE_DISABLED;
    }
    if (object == gDude) {
        objectJoinRect(gEgg, rect);
    }
    return 0;
}

int _obj_toggle_flat(Object *object, Rect *rect)
{
    ObjectListNode *node;
    ObjectListNode *previous;
    if (object == nullptr || !objectFindNode(object, &node, &previous)) {
        return -1;
    }

    Rect before;
    objectGetRect(object, &before);
    objectUnlinkNode(node, previous);
    object->flags ^= OBJECT_FLAT;
    _obj_insert(node);
    if (rect != nullptr) {
        objectGetRect(object, rect);
        rectUnion(&before, rect, rect);
    }
    return 0;
}

int _obj_disconnect(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    ObjectListNode *node;
    ObjectListNode *previous;
    if (!objectFindNode(object, &node, &previous)) {
        return -1;
    }

    objectAdjustLight(object, 1, rect);
    objectUnlinkNode(node, previous);
    objectFreeNode(node);
    object->tile = -1;
    return 0;
}

int _obj_connect(Object *object, int tile, int elevation, Rect *rect)
{
    if (object == nullptr || !objectTileIsValid(tile) || elevation < 0 || elevation > 2) {
        return -1;
    }

    ObjectListNode *node = (ObjectListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return -1;
    }

    node->obj = object;
    node->next = nullptr;
    object->elevation = elevation;
    object->x = 0;
    object->y = 0;
    object->owner = nullptr;
    object->tile = tile;
    _obj_insert(node);
    objectAdjustLight(object, 0, rect);
    return 0;
}

static void rectOffset(Rect *rect, int dx, int dy)
{
    rect->left += dx;
    rect->top += dy;
    rect->right += dx;
    rect->bottom += dy;
}

int _obj_offset(Object *object, int dx, int dy, Rect *rect)
{
    ObjectListNode *node;
    ObjectListNode *previous;
    if (object == nullptr || !objectFindNode(object, &node, &previous)) {
        return -1;
    }

    if (rect != nullptr) {
        objectGetRect(object, rect);
    }
    objectUnlinkNode(node, previous);
    object->x += dx;
    object->y += dy;
    object->sx += dx;
    object->sy += dy;
    _obj_insert(node);

    if (rect != nullptr) {
        Rect moved = *rect;
        rectOffset(&moved, dx, dy);
        rectUnion(rect, &moved, rect);
    }

    // The player's own area is kept in the result as well as the egg's: both must be redrawn.
    if (object == gDude && gEgg != nullptr) {
        Rect egg;
        if (_obj_offset(gEgg, dx, dy, rect != nullptr ? &egg : nullptr) == 0 && rect != nullptr) {
            rectUnion(rect, &egg, rect);
        }
    }
    return 0;
}

int _obj_move(Object *object, int x, int y, int elevation, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    ObjectListNode *node = nullptr;
    ObjectListNode *previous = nullptr;
    Rect before;
    if (object->tile != -1) {
        if (!objectFindNode(object, &node, &previous)) {
            return -1;
        }
        objectAdjustLight(object, 1, rect != nullptr ? &before : nullptr);
        objectUnlinkNode(node, previous);
        object->tile = -1;
        object->elevation = elevation;
    } else if (object->elevation == elevation) {
        objectGetRect(object, &before);
    } else {
        if (!objectFindNode(object, &node, &previous)) {
            return -1;
        }
        objectGetRect(object, &before);
        objectUnlinkNode(node, previous);
        object->elevation = elevation;
    }

    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art != nullptr) {
        ArtFrame *frame = artGetFrame(art, object->frame, object->rotation);
        if (frame != nullptr) {
            object->sx = x - frame->width / 2;
            object->sy = y - frame->height + 1;
        }
        artUnlock(handle);
    }

    if (node != nullptr) {
        _obj_insert(node);
    }
    if (rect != nullptr) {
        objectGetRect(object, rect);
        rectUnion(&before, rect, rect);
    }

    if (object == gDude && gEgg != nullptr) {
        Rect egg;
        if (_obj_move(gEgg, x, y, elevation, rect != nullptr ? &egg : nullptr) == 0
            && rect != nullptr) {
            rectUnion(rect, &egg, rect);
        }
    }
    return 0;
}

static int squareRoofIndex(int word)
{
    return (word >> 16) & 0xFFF;
}

// A map without squares has no roofs.
static int objectGetSquare(int elevation, int x, int y)
{
    if (gTileSquares == nullptr || gTileSquares[elevation] == nullptr) {
        return SQUARE_EMPTY_TILE << 16;
    }
    return gTileSquares[elevation]->squares[y * SQUARE_GRID_WIDTH + x];
}

// The player's arrival on an exit grid requests its map change; the last grid found wins.
static void objectRequestExitGridTransition(int tile, int elevation)
{
    for (ObjectListNode *node = gObjectListHeadByTile[tile]; node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->elevation != elevation || fidGetType(object->fid) != OBJ_TYPE_MISC
            || object->pid < OBJECT_PID_EXIT_GRID_FIRST
            || object->pid > OBJECT_PID_EXIT_GRID_LAST) {
            continue;
        }

        MiscObjectData *grid = &(object->data.misc);
        MapTransition transition = { grid->destinationMap, grid->destinationElevation,
            grid->destinationTile, grid->destinationRotation };
        mapSetTransition(&transition);
        wmMapMarkMapEntranceState(transition.map, transition.elevation, 1);
    }
}

// Entering a roofed square hides its roof region; leaving one shows it again. The whole screen
// is redrawn when that changed anything.
static void objectUpdatePlayerRoof(int tile, int elevation, Rect *rect)
{
    int x = (tile % HEX_GRID_WIDTH) / 2;
    int y = tile / (HEX_GRID_WIDTH * 2);
    if (x == _obj_last_roof_x && y == _obj_last_roof_y && elevation == _obj_last_elev) {
        return;
    }

    int word = objectGetSquare(elevation, x, y);
    bool isEmpty = squareRoofIndex(word) == SQUARE_EMPTY_TILE;
    // The remembered square is read on the new elevation.
    int lastWord = 0;
    if (_obj_last_roof_x != -1) {
        lastWord = objectGetSquare(elevation, _obj_last_roof_x, _obj_last_roof_y);
    }

    if (isEmpty != _obj_last_is_empty
        || (word & SQUARE_ROOF_FLAGS) != (lastWord & SQUARE_ROOF_FLAGS)) {
        if (!_obj_last_is_empty) {
            tile_fill_roof(_obj_last_roof_x, _obj_last_roof_y, elevation, true);
        }
        if (!isEmpty) {
            tile_fill_roof(x, y, elevation, false);
        }
        if (rect != nullptr) {
            rectUnion(rect, &_scr_size, rect);
        }
    }

    _obj_last_roof_x = x;
    _obj_last_roof_y = y;
    _obj_last_elev = elevation;
    _obj_last_is_empty = isEmpty;
}

static void objectPlayerArrived(int tile, int elevation, int oldElevation, Rect *rect)
{
    objectRequestExitGridTransition(tile, elevation);
    obj_set_seen(tile);
    objectUpdatePlayerRoof(tile, elevation, rect);

    if (gEgg != nullptr) {
        Rect egg;
        if (objectSetLocation(gEgg, tile, elevation, rect != nullptr ? &egg : nullptr) == 0
            && rect != nullptr) {
            rectUnion(rect, &egg, rect);
        }
    }

    if (elevation != oldElevation) {
        mapSetElevation(elevation);
        tileSetCenter(
            tile, TILE_SET_CENTER_REFRESH_WINDOW | TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);
        if ((gCombatState & COMBAT_STATE_RUNNING) != 0) {
            _game_user_wants_to_quit = 1;
        }
    }
}

int objectSetLocation(Object *object, int tile, int elevation, Rect *rect)
{
    if (object == nullptr || !objectTileIsValid(tile) || elevation < 0 || elevation > 2) {
        return -1;
    }

    ObjectListNode *node;
    ObjectListNode *previous;
    if (!objectFindNode(object, &node, &previous)) {
        return -1;
    }

    Rect before;
    objectAdjustLight(object, 1, rect != nullptr ? &before : nullptr);
    int oldElevation = object->elevation;

    objectUnlinkNode(node, previous);
    object->x = 0;
    object->y = 0;
    object->owner = nullptr;
    object->tile = tile;
    object->elevation = elevation;
    _obj_insert(node);

    objectAdjustLight(object, 0, rect);
    if (rect != nullptr) {
        rectUnion(rect, &before, rect);
    }

    if ((gCombatState & COMBAT_STATE_RUNNING) != 0 && fidGetType(object->fid) == OBJ_TYPE_CRITTER) {
        _combat_update_critter_outline_for_los(object, (int)object->outline > 0);
    }

    if (object == gDude) {
        objectPlayerArrived(tile, elevation, oldElevation, rect);
    } else if (pidGetType(object->pid) == PROTO_TYPE_CRITTER && elevation != _obj_last_elev) {
        _combat_delete_critter(object);
    }
    return 0;
}

void _obj_reset_roof()
{
    if (_obj_last_roof_x == -1 || gDude == nullptr || gDude->elevation < 0
        || gDude->elevation > 2) {
        return;
    }

    int word = objectGetSquare(gDude->elevation, _obj_last_roof_x, _obj_last_roof_y);
    if (squareRoofIndex(word) != SQUARE_EMPTY_TILE) {
        tile_fill_roof(_obj_last_roof_x, _obj_last_roof_y, gDude->elevation, true);
    }
}

// The first object of the elevation on the hex that accepts.
template <typename Accept> static Object *objectFindOnTile(int tile, int elevation, Accept accept)
{
    for (ObjectListNode *node = gObjectListHeadByTile[tile]; node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->elevation > elevation) {
            break;
        }
        if (object->elevation == elevation && accept(object)) {
            return object;
        }
    }
    return nullptr;
}

// The hex itself by onTile, then its six neighbours by onNeighbour; an edge hex, which is its
// own neighbour, is not searched twice.
template <typename OnTile, typename OnNeighbour>
static Object *objectFindBlocker(int tile, int elevation, OnTile onTile, OnNeighbour onNeighbour)
{
    if (!objectTileIsValid(tile)) {
        return nullptr;
    }

    Object *blocker = objectFindOnTile(tile, elevation, onTile);
    for (int rotation = 0; blocker == nullptr && rotation < ROTATION_COUNT; rotation++) {
        int neighbour = tileGetTileInDirection(tile, rotation, 1);
        if (neighbour != tile && objectTileIsValid(neighbour)) {
            blocker = objectFindOnTile(neighbour, elevation, onNeighbour);
        }
    }
    return blocker;
}

static bool objectIsMultiHex(Object *object)
{
    return (object->flags & OBJECT_MULTI_HEX) != 0;
}

static bool objectTypeBlocks(Object *object)
{
    int type = fidGetType(object->fid);
    return type == OBJ_TYPE_CRITTER || type == OBJ_TYPE_SCENERY || type == OBJ_TYPE_WALL;
}

int _obj_occupied(int tile, int elevation)
{
    if (!objectTileIsValid(tile)) {
        return 0;
    }
    Object *found = objectFindOnTile(tile, elevation, [](Object *object) {
        return object != gGameMouseBouncingCursor && object != gGameMouseHexCursor;
    });
    return found != nullptr ? 1 : 0;
}

Object *_obj_blocking_at(Object *mover, int tile, int elevation)
{
    auto blocks = [mover](Object *object) {
        return (object->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) == 0 && object != mover
            && objectTypeBlocks(object);
    };
    return objectFindBlocker(tile, elevation, blocks,
        [&blocks](Object *object) { return objectIsMultiHex(object) && blocks(object); });
}

// Scenery and walls stop shots; a critter only while alive.
static bool objectStopsShots(Object *object)
{
    switch (fidGetType(object->fid)) {
        case OBJ_TYPE_CRITTER:
            return !critterIsDead(object);
        case OBJ_TYPE_SCENERY:
        case OBJ_TYPE_WALL:
            return true;
        default:
            return false;
    }
}

Object *_obj_shoot_blocking_at(Object *shooter, int tile, int elevation)
{
    static constexpr unsigned int OPEN_TO_SHOTS = OBJECT_NO_BLOCK | OBJECT_SHOOT_THROUGH;
    auto onTile = [shooter](Object *object) {
        return (object->flags & OBJECT_HIDDEN) == 0
            && (object->flags & OPEN_TO_SHOTS) != OPEN_TO_SHOTS && object != shooter
            && objectStopsShots(object);
    };
    auto onNeighbour = [shooter](Object *object) {
        return objectIsMultiHex(object) && (object->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) == 0
            && object != shooter && objectStopsShots(object);
    };
    return objectFindBlocker(tile, elevation, onTile, onNeighbour);
}

// Scenery and walls block at once; of the critters in the way the first is remembered in
// _moveBlockObj and passed, and the next one blocks.
Object *_obj_ai_blocking_at(Object *mover, int tile, int elevation)
{
    auto blocks = [mover](Object *object) {
        if ((object->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || object == mover
            || !objectTypeBlocks(object)) {
            return false;
        }
        if (fidGetType(object->fid) != OBJ_TYPE_CRITTER || _moveBlockObj != nullptr) {
            return true;
        }
        _moveBlockObj = object;
        return false;
    };
    return objectFindBlocker(tile, elevation, blocks,
        [&blocks](Object *object) { return objectIsMultiHex(object) && blocks(object); });
}

Object *_obj_sight_blocking_at(Object *looker, int tile, int elevation)
{
    if (!objectTileIsValid(tile)) {
        return nullptr;
    }
    return objectFindOnTile(tile, elevation, [looker](Object *object) {
        int type = fidGetType(object->fid);
        return (object->flags & (OBJECT_HIDDEN | OBJECT_LIGHT_THROUGH)) == 0 && object != looker
            && (type == OBJ_TYPE_SCENERY || type == OBJ_TYPE_WALL);
    });
}

int _obj_scroll_blocking_at(int tile, int elevation)
{
    if (tile <= 0 || tile >= HEX_GRID_SIZE) {
        return -1;
    }
    Object *blocker = objectFindOnTile(
        tile, elevation, [](Object *object) { return object->pid == OBJECT_PID_SCROLL_BLOCKER; });
    return blocker != nullptr ? 0 : -1;
}

int isExitGridAt(int tile, int elevation)
{
    if (!objectTileIsValid(tile)) {
        return 0;
    }
    Object *grid = objectFindOnTile(tile, elevation, [](Object *object) {
        return (object->flags & OBJECT_HIDDEN) == 0 && object->pid >= OBJECT_PID_EXIT_GRID_FIRST
            && object->pid <= OBJECT_PID_EXIT_GRID_LAST;
    });
    return grid != nullptr ? 1 : 0;
}

int objectGetDistanceBetween(Object *object1, Object *object2)
{
    if (object1 == nullptr || object2 == nullptr) {
        return 0;
    }
    return objectGetDistanceBetweenTiles(object1, object1->tile, object2, object2->tile);
}

int objectGetDistanceBetweenTiles(Object *object1, int tile1, Object *object2, int tile2)
{
    if (object1 == nullptr || object2 == nullptr) {
        return 0;
    }

    int distance = tileDistanceBetween(tile1, tile2);
    if (objectIsMultiHex(object1)) {
        distance--;
    }
    if (objectIsMultiHex(object2)) {
        distance--;
    }
    return distance < 0 ? 0 : distance;
}

// Calls visit for every visible object of the elevation and type on the hex, or on every hex
// for -1, in hex and list order.
template <typename Visit>
static void objectForEachListed(int tile, int elevation, int objectType, Visit visit)
{
    int first = tile == -1 ? 0 : tile;
    int last = tile == -1 ? HEX_GRID_SIZE - 1 : tile;
    for (int index = first; index <= last; index++) {
        for (ObjectListNode *node = gObjectListHeadByTile[index]; node != nullptr;
             node = node->next) {
            Object *object = node->obj;
            if ((object->flags & OBJECT_HIDDEN) == 0 && object->elevation == elevation
                && fidGetType(object->fid) == objectType) {
                visit(object);
            }
        }
    }
}

int objectListCreate(int tile, int elevation, int objectType, Object ***objectListPtr)
{
    if (objectListPtr == nullptr) {
        return -1;
    }
    if (tile != -1 && !objectTileIsValid(tile)) {
        return 0;
    }

    int count = 0;
    objectForEachListed(tile, elevation, objectType, [&count](Object *) { count++; });
    if (count == 0) {
        return 0;
    }

    Object **objects = (Object **)internal_malloc(sizeof(*objects) * count);
    if (objects == nullptr) {
        return -1;
    }
    int index = 0;
    objectForEachListed(tile, elevation, objectType,
        [objects, &index](Object *object) { objects[index++] = object; });
    *objectListPtr = objects;
    return count;
}

void objectListFree(Object **objectList)
{
    internal_free(objectList);
}

// Whether an opaque pixel of the current frame lies under the screen point.
static bool objectFrameCovers(Object *object, int x, int y)
{
    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art == nullptr) {
        return false;
    }

    bool covers = false;
    Rect rect;
    if (objectGetFrameRect(object, art, &rect) && x >= rect.left && x <= rect.right && y >= rect.top
        && y <= rect.bottom) {
        unsigned char *pixels = artGetFrameData(art, object->frame, object->rotation);
        int width = rect.right - rect.left + 1;
        covers = pixels[(y - rect.top) * width + (x - rect.left)] != 0;
    }
    artUnlock(handle);
    return covers;
}

// Scenery and walls give 5 where the egg shows through them: where the player stands behind
// them as their orientation bits tell.
static int objectWallHitKind(Object *object, int x, int y)
{
    Proto *proto;
    int flags = protoGetProto(object->pid, &proto) == 0 ? proto->extendedFlags : 0;
    int player = gDude->tile;
    bool front = tileIsInFrontOf(object->tile, player);
    bool right = tileIsToRightOf(player, object->tile);

    bool behind;
    if ((flags & (WALL_ORIENTATION_08000000 | WALL_ORIENTATION_80000000)) != 0) {
        behind = front;
    } else if ((flags & WALL_ORIENTATION_10000000) != 0) {
        behind = front || right;
    } else if ((flags & WALL_ORIENTATION_20000000) != 0) {
        behind = front && right;
    } else {
        behind = right;
    }
    return behind && _obj_intersects_with(gEgg, x, y) != OBJECT_HIT_NONE ? OBJECT_HIT_THROUGH_EGG
                                                                         : OBJECT_HIT;
}

// The hit test of an object already found shown.
static int objectHitKind(Object *object, int x, int y)
{
    if (!objectFrameCovers(object, x, y)) {
        return OBJECT_HIT_NONE;
    }
    if ((object->flags & OBJECT_TRANSLUCENCY_MASK) != 0) {
        return (object->flags & OBJECT_TRANS_NONE) != 0 ? OBJECT_HIT : OBJECT_HIT_TRANSLUCENT;
    }

    int type = fidGetType(object->fid);
    if ((type == OBJ_TYPE_SCENERY || type == OBJ_TYPE_WALL) && gDude != nullptr
        && gEgg != nullptr) {
        return objectWallHitKind(object, x, y);
    }
    return OBJECT_HIT;
}

int _obj_intersects_with(Object *object, int x, int y)
{
    if (object == nullptr || ((object->flags & OBJECT_HIDDEN) != 0 && object != gEgg)) {
        return OBJECT_HIT_NONE;
    }
    return objectHitKind(object, x, y);
}

int _obj_create_intersect_list(
    int x, int y, int elevation, int objectType, ObjectWithFlags **entriesPtr)
{
    if (entriesPtr == nullptr) {
        return 0;
    }
    *entriesPtr = nullptr;
    if (!gObjectsInitialized) {
        return 0;
    }

    int base = tileFromScreenXY(x - 320, y - 240, elevation, true);
    int parity = (gCenterTile % gHexGridWidth) & 1;
    int count = 0;
    for (int index = 0; index < gObjectsUpdateAreaHexSize; index++) {
        int cell = _orderTable[parity][index];
        if (_offsetDivTable[cell] >= HIT_LIST_ROWS || _offsetModTable[cell] >= HIT_LIST_COLUMNS) {
            continue;
        }
        int tile = base + _offsetTable[parity][cell];
        if (!objectTileIsValid(tile)) {
            continue;
        }

        for (ObjectListNode *node = gObjectListHeadByTile[tile]; node != nullptr;
             node = node->next) {
            Object *object = node->obj;
            if (object->elevation > elevation) {
                break;
            }
            if (object->elevation != elevation || object == gEgg
                || (object->flags & OBJECT_HIDDEN) != 0
                || (objectType != -1 && fidGetType(object->fid) != objectType)) {
                continue;
            }

            int kind = objectHitKind(object, x, y);
            if (kind == OBJECT_HIT_NONE) {
                continue;
            }
            // Grown one entry at a time; without memory the entry is lost, not the list.
            ObjectWithFlags *entries =
                (ObjectWithFlags *)internal_realloc(*entriesPtr, sizeof(*entries) * (count + 1));
            if (entries == nullptr) {
                continue;
            }
            entries[count].flags = kind;
            entries[count].object = object;
            *entriesPtr = entries;
            count++;
        }
    }
    return count;
}

void _obj_delete_intersect_list(ObjectWithFlags **entriesPtr)
{
    if (entriesPtr != nullptr) {
        internal_free(*entriesPtr);
        *entriesPtr = nullptr;
    }
}

void obj_set_seen(int tile)
{
    if (objectTileIsValid(tile)) {
        _obj_seen[tile >> 3] |= (unsigned char)(1 << (tile & 7));
    }
}

int _obj_clear_seen()
{
    memset(_obj_seen, 0, sizeof(_obj_seen));
    return 0;
}

// A mark covers 16 rows above and 15 below, two bytes (16 hexes) to either side; the area is
// linear in the bitmap, so near a row's end it runs into the next row.
int _obj_process_seen()
{
    memset(_obj_seen_check, 0, sizeof(_obj_seen_check));
    for (int mark = 0; mark < SEEN_BITMAP_SIZE; mark++) {
        if (_obj_seen[mark] == 0) {
            continue;
        }
        for (int row = -SEEN_ROWS_ABOVE; row <= SEEN_ROWS_BELOW; row++) {
            int centre = mark + row * SEEN_ROW_BYTES;
            if (centre < 0 || centre >= SEEN_BITMAP_SIZE) {
                continue;
            }
            for (int byte = centre - 2; byte <= centre + 2; byte++) {
                if (byte >= 0 && byte < SEEN_BITMAP_SIZE) {
                    _obj_seen_check[byte] = 0xFF;
                }
            }
        }
    }

    // Only the hexes that are both marked and occupied: every load processes the marks.
    int elevation = gDude != nullptr ? gDude->elevation : -1;
    for (int word = 0; word < HEX_GRID_SIZE / 64; word++) {
        uint64_t marked = 0;
        for (int byte = 0; byte < 8; byte++) {
            marked |= (uint64_t)_obj_seen_check[word * 8 + byte] << (8 * byte);
        }
        for (uint64_t bits = gObjectTileOccupied[word] & marked; bits != 0; bits &= bits - 1) {
            for (ObjectListNode *node = gObjectListHeadByTile[word * 64 + std::countr_zero(bits)];
                 node != nullptr; node = node->next) {
                if (node->obj->elevation == elevation) {
                    node->obj->flags |= OBJECT_SEEN;
                }
            }
        }
    }

    _obj_clear_seen();
    return 0;
}

static int compareOffsets(int *offsets, const void *a, const void *b)
{
    int left = offsets[*(const int *)a];
    int right = offsets[*(const int *)b];
    return (left > right) - (left < right);
}

static int _obj_order_comp_func_even(const void *a, const void *b)
{
    return compareOffsets(_offsetTable[0], a, b);
}

static int _obj_order_comp_func_odd(const void *a, const void *b)
{
    return compareOffsets(_offsetTable[1], a, b);
}

// Frees what start-up built; safe on a partial start-up and twice.
static void objectsFreeTables()
{
    if (gObjectsTextStarted) {
        textObjectsFree();
        gObjectsTextStarted = false;
    }
    for (int index = 0; index < 5; index++) {
        if (*gBlendTables[index] != nullptr) {
            _freeColorBlendTable(gBlendColorIndexes[index]);
            *gBlendTables[index] = nullptr;
        }
    }
    if (gObjectsLightStarted) {
        lightExit();
        gObjectsLightStarted = false;
    }

    internal_free(_renderTable);
    _renderTable = nullptr;
    for (int parity = 0; parity < 2; parity++) {
        internal_free(_orderTable[parity]);
        _orderTable[parity] = nullptr;
        internal_free(_offsetTable[parity]);
        _offsetTable[parity] = nullptr;
    }
    internal_free(_offsetDivTable);
    _offsetDivTable = nullptr;
    internal_free(_offsetModTable);
    _offsetModTable = nullptr;
    for (int *&cells : gObjectsCellByOffset) {
        internal_free(cells);
        cells = nullptr;
    }
}

static int *allocateInts(int count)
{
    return (int *)internal_malloc(sizeof(int) * count);
}

// Each cell holds the hex under a point of the update area minus the hex under its corner;
// the points are hex centres, 32 pixels apart in a row and 12 between rows.
static int objectsBuildOffsetTable(int parity)
{
    int *table = allocateInts(gObjectsUpdateAreaHexSize);
    if (table == nullptr) {
        return -1;
    }
    _offsetTable[parity] = table;

    const Rect &bounds = gObjectsUpdateAreaPixelBounds;
    int origin = tileFromScreenXY(bounds.left, bounds.top, 0);
    if (origin == -1) {
        debugPrint("\nError: The update area's corner is off the map!");
        return -1;
    }

    int startX;
    int startY;
    tileToScreenXY(origin, &startX, &startY, 0);
    startX += 16;
    startY += 8;
    int rowShift = startX > bounds.left ? -16 : 16;

    int y = startY;
    for (int row = 0; row < gObjectsUpdateAreaHexHeight; row++) {
        int x = (row & 1) != 0 ? startX + rowShift : startX;
        for (int column = 0; column < gObjectsUpdateAreaHexWidth; column++) {
            int tile = tileFromScreenXY(x, y, 0);
            if (tile == -1) {
                debugPrint("\nError: The update area runs off the map!");
                return -1;
            }
            table[row * gObjectsUpdateAreaHexWidth + column] = tile - origin;
            x += 32;
        }
        y += 12;
    }
    return 0;
}

// Left null (the walk then takes every cell) when two cells share an offset or memory is short.
static void objectsBuildCellByOffset(int parity)
{
    const int *order = _orderTable[parity];
    const int *offsets = _offsetTable[parity];
    int size = gObjectsUpdateAreaHexSize;
    int low = offsets[order[0]];
    int high = offsets[order[size - 1]];
    int *cells = allocateInts(high - low + 1);
    if (cells == nullptr) {
        return;
    }
    for (int index = 0; index < high - low + 1; index++) {
        cells[index] = -1;
    }
    for (int cell = 0; cell < size; cell++) {
        int *slot = &(cells[offsets[cell] - low]);
        if (*slot != -1) {
            internal_free(cells);
            return;
        }
        *slot = cell;
    }
    gObjectsCellByOffset[parity] = cells;
    gObjectsOffsetMin[parity] = low;
    gObjectsOffsetMax[parity] = high;
}

static int objectsBuildUpdateAreaTables()
{
    for (int pass = 0; pass < 2; pass++) {
        int parity = (gCenterTile % gHexGridWidth) & 1;
        if (objectsBuildOffsetTable(parity) == -1) {
            return -1;
        }
        if (tileSetCenter(gCenterTile + 1, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS) == -1) {
            debugPrint("\nError: Can't move the view centre for the update area!");
            return -1;
        }
    }

    int size = gObjectsUpdateAreaHexSize;
    _offsetDivTable = allocateInts(size);
    _offsetModTable = allocateInts(size);
    _orderTable[0] = allocateInts(size);
    _orderTable[1] = allocateInts(size);
    _renderTable = (ObjectListNode **)internal_malloc(sizeof(ObjectListNode *) * size);
    if (_offsetDivTable == nullptr || _offsetModTable == nullptr || _orderTable[0] == nullptr
        || _orderTable[1] == nullptr || _renderTable == nullptr) {
        return -1;
    }

    for (int index = 0; index < size; index++) {
        _offsetDivTable[index] = index / gObjectsUpdateAreaHexWidth;
        _offsetModTable[index] = index % gObjectsUpdateAreaHexWidth;
        _orderTable[0][index] = index;
        _orderTable[1][index] = index;
        _renderTable[index] = nullptr;
    }
    qsort(_orderTable[0], size, sizeof(int), _obj_order_comp_func_even);
    qsort(_orderTable[1], size, sizeof(int), _obj_order_comp_func_odd);
    for (int parity = 0; parity < 2; parity++) {
        objectsBuildCellByOffset(parity);
    }
    return 0;
}

static void objectsBuildGrayTables()
{
    for (int index = 0; index < 256; index++) {
        int rgb = Color2RGB(index);
        int r = (rgb >> 10) & 0x1F;
        int g = (rgb >> 5) & 0x1F;
        int b = rgb & 0x1F;
        _glassGrayTable[index] = (unsigned char)((r + 5 * g + 4 * b) / 40);
        _commonGrayTable[index] = (unsigned char)((3 * r + 6 * g + b) / 40);
    }
    _glassGrayTable[0] = 0;
    _commonGrayTable[0] = 0;
}

static int objectsBuildBlendTables()
{
    for (int index = 0; index < 5; index++) {
        gBlendColorIndexes[index] = _colorTable[gBlendColors[index]];
        *gBlendTables[index] = _getColorBlendTable(gBlendColorIndexes[index]);
        if (*gBlendTables[index] == nullptr) {
            return -1;
        }
    }
    return 0;
}

static int objectsCreateDudeAndEgg()
{
    int fid = buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, 0, 0, 0);
    if (objectCreateWithFidPid(&gDude, fid, PROTO_DUDE_PID) == -1) {
        return -1;
    }
    gDude->flags |= OBJECT_FLAGS_DUDE_AND_EGG;
    objectSetId(gDude, OBJECT_ID_PLAYER);
    objectSetLight(gDude, DUDE_LIGHT_DISTANCE, DUDE_LIGHT_INTENSITY, nullptr);
    if (partyMemberAdd(gDude) == -1) {
        debugPrint("\n  Error: Can't add Player into party!");
        fatalExit(1, "Can't add Player into party!");
    }

    fid = buildFid(OBJ_TYPE_INTERFACE, EGG_ART_INDEX, 0, 0, 0);
    if (objectCreateWithFidPid(&gEgg, fid, -1) == -1) {
        return -1;
    }
    gEgg->flags |= OBJECT_FLAGS_DUDE_AND_EGG;
    return 0;
}

int objectsInit(unsigned char *buffer, int width, int height, int pitch)
{
    // Checked before the lists are cleared: a second start-up must not orphan the objects.
    if (_offsetTable[0] != nullptr || _offsetTable[1] != nullptr || _orderTable[0] != nullptr) {
        return -1;
    }

    gObjectsUpdateAreaPixelBounds = { -320, -240, width + 320, height + 240 };
    gObjectsUpdateAreaHexWidth = (width + 641) / 32 + 1;
    gObjectsUpdateAreaHexHeight = (height + 481) / 12 + 1;
    gObjectsUpdateAreaHexSize = gObjectsUpdateAreaHexWidth * gObjectsUpdateAreaHexHeight;
    _obj_clear_seen();
    memset(gObjectListHeadByTile, 0, sizeof(gObjectListHeadByTile));
    memset(gObjectListTailByTile, 0, sizeof(gObjectListTailByTile));
    memset(gObjectTileOccupied, 0, sizeof(gObjectTileOccupied));

    if (objectsBuildUpdateAreaTables() == -1) {
        goto fail;
    }

    if (lightInit() == -1) {
        goto fail;
    }
    gObjectsLightStarted = true;
    lightBuildOffsetTables();
    if (textObjectsInit(buffer, width, height) == -1) {
        goto fail;
    }
    gObjectsTextStarted = true;

    objectsBuildGrayTables();
    if (objectsBuildBlendTables() == -1) {
        goto fail;
    }

    gObjectsWindowRect = { 0, 0, width - 1, height - 1 };
    gObjectsWindowBuffer = buffer;
    gObjectsWindowBufferSize = width * height;
    gObjectsWindowPitch = pitch;

    if (objectsCreateDudeAndEgg() == -1) {
        goto fail;
    }

    gObjectsInitialized = true;
    return 0;

fail:
    if (gDude != nullptr) {
        gDude->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    }
    if (gEgg != nullptr) {
        gEgg->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    }
    gDude = nullptr;
    gEgg = nullptr;
    _obj_remove_all();
    objectsFreeTables();
    return -1;
}

void objectsReset()
{
    if (!gObjectsInitialized) {
        return;
    }

    textObjectsReset();
    gObjectsSavedPlayerId = OBJECT_ID_PLAYER;
    gObjectsSavedNames.clear();
    if (gDude != nullptr) {
        objectSetId(gDude, OBJECT_ID_PLAYER);
    }
    _obj_remove_all();
    objectsFreeKeptRecords();
    _obj_clear_seen();
    lightReset();
}

void objectsExit()
{
    if (!gObjectsInitialized) {
        return;
    }

    gDude->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    gEgg->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    _obj_remove_all();
    objectsFreeKeptRecords();
    gDude = nullptr;
    gEgg = nullptr;

    objectsFreeTables();
    gObjectsWindowBuffer = nullptr;
    gObjectsInitialized = false;
}

// Object records. A record is 18 big-endian words, then the instance data:
//   0 id, 4 tile (-1 off the map), 8 x, 12 y, 16 sx, 20 sy, 24 frame, 28 rotation, 32 fid,
//   36 flags, 40 elevation, 44 pid, 48 cid, 52 lightDistance, 56 lightIntensity,
//   60 outline (dropped when read), 64 sid, 68 scriptIndex,
//   72 inventory length, capacity, a placeholder word, then the type's words.
// Each inventory entry follows its holder: the quantity, then the entry's record, depth first.
// The objects block: the total of top-level records, then per elevation 0-2 its count and its
// records with their inventories.

static constexpr int OBJECT_RECORD_WORDS = 18;
// The least a record takes in a file: the fixed words, the inventory words and one word of
// type data; an inventory entry adds its quantity.
static constexpr long OBJECT_RECORD_MIN_SIZE = 4 * (OBJECT_RECORD_WORDS + 3 + 1);
static constexpr long INVENTORY_ENTRY_MIN_SIZE = 4 + OBJECT_RECORD_MIN_SIZE;
static constexpr int INVENTORY_CAPACITY_STEP = 10;
static constexpr int OBJECT_DATA_UNSET_WORD = (int)0xCCCCCCCC;
static constexpr int EXIT_GRID_ART_INDEX_MAX = 32;
static constexpr int EXIT_GRID_WORLD_ART_SHIFT = 16;
static constexpr int PRELOAD_TILE_INDEXES = 4096;

// Ranks of the art types in the warm-up order: critters, items, misc, scenery, tiles, walls.
static const int _cd_order[OBJ_TYPE_COUNT] = { 1, 0, 3, 5, 4, 2, 0, 0, 0, 0, 0 };

static int objectLoadWithContents(
    XFile *stream, Object **objectPtr, int elevation, Object *holder, int depth, bool bare);

// Bytes between the position and the end; LONG_MAX when the stream cannot tell.
static long objectStreamBytesLeft(XFile *stream)
{
    long size = fileGetSize(stream);
    long position = fileTell(stream);
    if (size < 0 || position < 0) {
        return LONG_MAX;
    }
    return size > position ? size - position : 0;
}

// Counts come from the file: refuse what the rest of it cannot hold before allocating.
static bool objectCountFits(XFile *stream, int count, long minSize)
{
    return count >= 0 && (long)count <= objectStreamBytesLeft(stream) / minSize;
}

static int fidGetAnimation(int fid)
{
    return (fid >> 16) & 0xFF;
}

static bool objectIsExitGridPid(int pid)
{
    return pid >= OBJECT_PID_EXIT_GRID_FIRST && pid <= OBJECT_PID_EXIT_GRID_LAST;
}

Object *objectAttackerWordFromCid(int cid)
{
    return (Object *)~(intptr_t)cid;
}

int objectAttackerCidFromWord(const Object *word)
{
    return (int)~(intptr_t)word;
}

// The attacker's combat id in place of the pointer while a critter is written. Combat ids mean
// something only in the fight that gave them: outside one (explosions and scripts set attackers
// too) the record says none.
static Object *objectSwapInAttackerCid(Object *object)
{
    if (pidGetType(object->pid) != PROTO_TYPE_CRITTER) {
        return nullptr;
    }
    Object *whoHitMe = object->data.critter.whoHitMe;
    int cid = -1;
    if ((gCombatState & COMBAT_STATE_RUNNING) != 0 && objectIsLive(whoHitMe)) {
        cid = whoHitMe->cid;
    }
    object->data.critter.whoHitMe = objectAttackerWordFromCid(cid);
    return whoHitMe;
}

void objectResolveAttackerIds()
{
    objectForEachCritter([](Object *critter) {
        Object *word = critter->data.critter.whoHitMe;
        if (word == nullptr || objectIsLive(word)) {
            return;
        }
        int cid = objectAttackerCidFromWord(word);
        Object *found = nullptr;
        objectForEachCritter([&](Object *other) {
            if (found == nullptr && other->cid == cid) {
                found = other;
            }
        });
        if (found == nullptr) {
            debugPrint("\nobject: critter %d: no attacker with combat id %d", critter->id, cid);
        }
        critter->data.critter.whoHitMe = found;
    });
}

static void objectSwapOutAttackerCid(Object *object, Object *whoHitMe)
{
    if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
        object->data.critter.whoHitMe = whoHitMe;
    }
}

static bool objectPlaceFrame(Object *object, Art *art, Rect *rect);

// An object on a hex keeps the screen place of its last draw, and which objects a game has drawn
// since the view last moved depends on how it moved (a scroll draws only the edge it shows) and
// on what moved out of sight. The record takes the place a draw of the present view gives, the
// one a load of it gives when it draws that view, so that a save after the load holds the same.
static void objectPlaceForWrite(Object *object)
{
    if (object->tile == -1) {
        return;
    }
    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art == nullptr) {
        return;
    }
    Rect rect;
    objectPlaceFrame(object, art, &rect);
    artUnlock(handle);
}

int objectWrite(Object *object, XFile *stream)
{
    objectPlaceForWrite(object);
    // No outline: the load starts each anew, from the fight and the pointer of the loaded game.
    const int words[OBJECT_RECORD_WORDS] = { object->id, object->tile, object->x, object->y,
        object->sx, object->sy, object->frame, object->rotation, object->fid, (int)object->flags,
        object->elevation, object->pid, object->cid, object->lightDistance, object->lightIntensity,
        0, object->sid, object->scriptIndex };
    if (fileWriteInt32List(stream, words, OBJECT_RECORD_WORDS) == -1) {
        return -1;
    }
    return objectDataWrite(object, stream);
}

// Fresh maps take their items' ammunition and charges from the prototypes; the caller has
// checked that the prototype exists.
static void objectFixFreshItem(Object *object)
{
    Proto *proto;
    if (protoGetProto(object->pid, &proto) == -1) {
        return;
    }

    ItemObjectData *item = &(object->data.item);
    if (proto->item.type == ITEM_TYPE_WEAPON) {
        if (item->ammoTypePid == OBJECT_DATA_UNSET_WORD || item->ammoTypePid == -1) {
            item->ammoTypePid = proto->item.data.weapon.ammoTypePid;
        }
        item->ammoQuantity = proto->item.data.weapon.ammoCapacity;
    } else if (proto->item.type == ITEM_TYPE_MISC) {
        if (item->charges == OBJECT_DATA_UNSET_WORD) {
            item->charges = proto->item.data.misc.charges;
            if (item->charges == OBJECT_DATA_UNSET_WORD) {
                debugPrint("\nError: Misc Item Prototype %s: charges incorrect!",
                    protoGetName(object->pid));
                item->charges = 0;
            }
        } else if (item->charges != proto->item.data.misc.charges) {
            item->charges = proto->item.data.misc.charges;
        }
    }
}

// An empty inventory takes no memory, whatever capacity the file gave it.
static void objectEmptyInventory(Inventory *inventory)
{
    inventory->length = 0;
    inventory->capacity = 0;
    inventory->items = nullptr;
}

// The inventory's length comes from the file: no allocation may follow from it unchecked.
static bool objectInventoryFits(Object *object, XFile *stream)
{
    int length = object->data.inventory.length;
    if (!objectCountFits(stream, length, INVENTORY_ENTRY_MIN_SIZE)) {
        debugPrint("\nError: obj_load: inventory of %d entries runs past the file", length);
        return false;
    }
    return true;
}

bool objectFidHasArt(int fid)
{
    _obj_fix_violence_settings(&fid);
    return _art_fid_valid(fid);
}

int objectCheckRecord(const Object *object)
{
    // Every later use indexes the hex lists or the light levels with these.
    if (object->tile < -1 || object->tile >= HEX_GRID_SIZE || object->elevation < 0
        || object->elevation > 2) {
        debugPrint("\nobject: record %d (pid 0x%X): hex %d, elevation %d off the map", object->id,
            object->pid, object->tile, object->elevation);
        return -1;
    }
    const Inventory *inventory = &(object->data.inventory);
    if (inventory->length < 0 || inventory->capacity < 0
        || inventory->length > inventory->capacity) {
        debugPrint("\nobject: record %d (pid 0x%X): inventory length %d, capacity %d", object->id,
            object->pid, inventory->length, inventory->capacity);
        return -1;
    }
    if (!objectFidHasArt(object->fid)) {
        debugPrint("\nobject: record %d (pid 0x%X): art fid %d has no art", object->id, object->pid,
            object->fid);
        return -2;
    }
    return 0;
}

// A map's objects block goes on without a record whose art is missing, with its contents, on the
// map and in a map object's inventory (depth 0 and 1): the load drops it, and the save leaves it
// out so that the rest of the map is kept. Deeper down it fails its holder, and the player's
// record has no such way out. rc: objectCheckRecord's.
static bool objectMapDrops(int rc, int depth)
{
    return rc == -2 && depth >= 0 && depth <= 1;
}

int objectRead(Object *object, XFile *stream)
{
    int words[OBJECT_RECORD_WORDS];
    if (fileReadInt32List(stream, words, OBJECT_RECORD_WORDS) == -1) {
        return -1;
    }

    int *const fields[OBJECT_RECORD_WORDS] = { &(object->id), &(object->tile), &(object->x),
        &(object->y), &(object->sx), &(object->sy), &(object->frame), &(object->rotation),
        &(object->fid), (int *)&(object->flags), &(object->elevation), &(object->pid),
        &(object->cid), &(object->lightDistance), &(object->lightIntensity),
        (int *)&(object->outline), &(object->sid), &(object->scriptIndex) };
    for (int index = 0; index < OBJECT_RECORD_WORDS; index++) {
        *fields[index] = words[index];
    }
    objectIndexId(object);
    object->outline = 0;
    object->owner = nullptr;
    if (object->rotation < 0 || object->rotation >= ROTATION_COUNT) {
        object->rotation = 0;
    }

    // Without its prototype an item's words cannot be read, nor a fresh map's item fixed.
    bool freshMap = (gMapHeader.flags & MAP_SAVED) == 0;
    bool freshItem = freshMap && pidGetType(object->pid) == PROTO_TYPE_ITEM;
    Proto *proto;
    if (freshItem && protoGetProto(object->pid, &proto) == -1) {
        debugPrint("\nError: obj_load: proto_ptr failed on pid");
        return -1;
    }

    // The instance data keeps no pointer from the file.
    object->data.inventory.items = nullptr;
    int rc = objectDataRead(object, stream);
    object->data.inventory.items = nullptr;

    // A map's own file gives a grid out to the world map its plain art; a saved copy holds the
    // world art already.
    if (rc == 0 && freshMap && objectIsExitGridPid(object->pid)
        && object->data.misc.destinationMap <= 0) {
        int index = object->fid & FID_INDEX_MASK;
        if (index <= EXIT_GRID_ART_INDEX_MAX) {
            object->fid = buildFid(OBJ_TYPE_MISC, index + EXIT_GRID_WORLD_ART_SHIFT,
                fidGetAnimation(object->fid), 0, 0);
        }
    }

    if (rc == 0) {
        rc = objectCheckRecord(object);
    }
    // A record refused for its art is still read past with its contents.
    if (rc != -1 && !objectInventoryFits(object, stream)) {
        rc = -1;
    }
    if (rc == -1) {
        objectEmptyInventory(&(object->data.inventory));
        return -1;
    }

    if (rc == 0 && freshItem) {
        objectFixFreshItem(object);
    }
    // A saved copy's ids were the counter's; a map's own file is renumbered once it is read.
    if (rc == 0 && !gObjectsReadingOwnFile) {
        scriptsPassObjectId(object->id);
    }
    return rc;
}

void _obj_fix_violence_settings(int *fid)
{
    if (fidGetType(*fid) != OBJ_TYPE_CRITTER) {
        return;
    }

    int level = gObjectsViolenceLevel;
    if (level == -1) {
        level = settings.preferences.violence_level;
    }

    int lastReplaced;
    switch (level) {
        case 0:
            lastReplaced = 63;
            break;
        case 1:
            // 62 too: a loaded critter falling back in blood falls back without it.
            lastReplaced = 62;
            break;
        case 2:
            lastReplaced = 56;
            break;
        default:
            lastReplaced = -1;
            break;
    }

    int animation = fidGetAnimation(*fid);
    bool replaced =
        lastReplaced == -1 ? animation == 66 : animation >= 51 && animation <= lastReplaced;
    if (!replaced) {
        return;
    }

    int newAnimation = animation == 62 ? 48 : 49;
    *fid = buildFid(OBJ_TYPE_CRITTER, *fid & FID_INDEX_MASK, newAnimation, (*fid & 0xF000) >> 12,
        (*fid & 0x70000000) >> 28);
}

// A script of the file's that exists acts for the object; one that doesn't is forgotten.
static Script *objectConnectScript(Object *object)
{
    if (object->sid == -1) {
        return nullptr;
    }
    Script *script;
    if (scriptGetScript(object->sid, &script) == -1) {
        object->sid = -1;
        return nullptr;
    }
    script->self = object;
    return script;
}

// Frees an object that a failed load made, with what it holds; its scripts stay but no longer
// point at it. Nothing of the object has run yet, so no procedure runs now.
static void objectFreeLoaded(Object *object)
{
    Inventory *inventory = &(object->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        objectFreeLoaded(inventory->items[index].item);
    }
    internal_free(inventory->items);

    Script *script;
    if (object->sid != -1 && scriptGetScript(object->sid, &script) == 0 && script->self == object) {
        script->self = nullptr;
    }
    objectFreeRecord(object);
}

int objectInventoryCapacityKept(const Inventory *inventory)
{
    int64_t stepped = ((int64_t)inventory->length + INVENTORY_CAPACITY_STEP - 1)
        / INVENTORY_CAPACITY_STEP * INVENTORY_CAPACITY_STEP;
    return (int)std::min((int64_t)inventory->capacity, stepped);
}

static int objectAllocateInventory(Inventory *inventory)
{
    inventory->capacity = objectInventoryCapacityKept(inventory);
    inventory->items =
        (InventoryEntry *)internal_malloc(sizeof(InventoryEntry) * inventory->capacity);
    return inventory->items != nullptr ? 0 : -1;
}

int objectCheckInventoryEntry(const Object *holder, int quantity, const Object *item)
{
    if (quantity < 1) {
        debugPrint("\nobject: object %d: an inventory entry of quantity %d (pid %d)", holder->id,
            quantity, item->pid);
        return -1;
    }
    // The writer cannot leave out an entry that the inventory's length counts.
    if ((item->flags & OBJECT_NOT_SAVED) != 0) {
        debugPrint("\nobject: object %d: an inventory entry marked not saved (pid %d)", holder->id,
            item->pid);
        return -1;
    }
    return 0;
}

// One entry's quantity and record, checked as the writer checks it. 0; -1, or -2 for missing art,
// with nothing kept.
static int objectLoadInventoryEntry(
    XFile *stream, Object *holder, InventoryEntry *entry, int elevation, int depth, bool bare)
{
    if (fileReadInt32(stream, &(entry->quantity)) == -1) {
        return -1;
    }
    int rc = objectLoadWithContents(stream, &(entry->item), elevation, holder, depth, bare);
    if (rc != 0) {
        return rc;
    }
    if (objectCheckInventoryEntry(holder, entry->quantity, entry->item) == -1) {
        objectFreeLoaded(entry->item);
        entry->item = nullptr;
        return -1;
    }
    return 0;
}

// The entries of a record just read; length counts only the entries loaded so far, so a failure
// leaves a consistent inventory behind.
static int objectLoadInventory(XFile *stream, Object *object, int elevation, int depth, bool bare)
{
    Inventory *inventory = &(object->data.inventory);
    int length = inventory->length;
    if (length == 0) {
        objectEmptyInventory(inventory);
        return 0;
    }
    if (depth >= INVENTORY_DEPTH_MAX) {
        debugPrint("\nError: obj_load: inventories nested deeper than %d", INVENTORY_DEPTH_MAX);
        objectEmptyInventory(inventory);
        return -1;
    }
    if (objectAllocateInventory(inventory) == -1) {
        objectEmptyInventory(inventory);
        return -1;
    }

    inventory->length = 0;
    for (int index = 0; index < length; index++) {
        InventoryEntry *entry = &(inventory->items[inventory->length]);
        if (objectLoadInventoryEntry(stream, object, entry, elevation, depth + 1, bare) != 0) {
            return -1;
        }
        inventory->length++;
    }
    return 0;
}

// A bare record is taken as stored: its fid is not fixed for the violence level and its script
// is not hooked up.
static int objectLoadWithContents(
    XFile *stream, Object **objectPtr, int elevation, Object *holder, int depth, bool bare)
{
    *objectPtr = nullptr;
    Object *object = objectNewRecord();
    if (object == nullptr) {
        return -1;
    }

    int rc = objectRead(object, stream);
    if (rc == -1) {
        objectFreeRecord(object);
        return -1;
    }

    // Refused for its art: its contents go with it, read past so that the next record is in
    // place.
    if (rc == -2) {
        rc = objectLoadInventory(stream, object, elevation, depth, bare);
        objectFreeLoaded(object);
        return rc == -1 ? -1 : -2;
    }

    if (!bare) {
        _obj_fix_violence_settings(&(object->fid));
        // Only now that the object stays may its script point at it.
        objectConnectScript(object);
    }
    if (elevation != -1) {
        object->elevation = elevation;
    }
    object->owner = holder;

    if (objectLoadInventory(stream, object, elevation, depth, bare) == -1) {
        objectFreeLoaded(object);
        return -1;
    }

    *objectPtr = object;
    return 0;
}

int _obj_load_obj(XFile *stream, Object **objectPtr, int elevation, Object *owner)
{
    int depth = 0;
    for (Object *holder = owner; holder != nullptr; holder = holder->owner) {
        depth++;
    }
    return objectLoadWithContents(stream, objectPtr, elevation, owner, depth, false);
}

static void objectLogLeftOut(const Object *object)
{
    debugPrint("\nobject: record %d (pid 0x%X) left out of the map's save with its contents",
        object->id, object->pid);
}

// A record objectCheckRecord passed, with its inventory. depth: in a map's objects block, 0 for a
// map object and 1 for its entries; -1 outside one.
static int objectSaveChecked(XFile *stream, Object *object, int depth)
{
    // What the load would refuse is never written; what it would drop is left out, and the
    // written length counts only the entries that are written.
    Inventory *inventory = &(object->data.inventory);
    int length = inventory->length;
    std::vector<bool> leftOut(length);
    int written = 0;
    int entryDepth = depth == -1 ? -1 : depth + 1;
    for (int index = 0; index < length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (objectCheckInventoryEntry(object, entry->quantity, entry->item) == -1) {
            return -1;
        }
        int rc = objectCheckRecord(entry->item);
        if (objectMapDrops(rc, entryDepth)) {
            objectLogLeftOut(entry->item);
            leftOut[index] = true;
        } else if (rc != 0) {
            return -1;
        } else {
            written++;
        }
    }

    inventory->length = written;
    Object *whoHitMe = objectSwapInAttackerCid(object);
    int rc = objectWrite(object, stream);
    objectSwapOutAttackerCid(object, whoHitMe);
    inventory->length = length;
    if (rc == -1) {
        return -1;
    }

    for (int index = 0; index < length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        if (leftOut[index]) {
            continue;
        }
        if (fileWriteInt32(stream, entry->quantity) == -1
            || objectSaveChecked(stream, entry->item, entryDepth) == -1) {
            return -1;
        }
    }
    return 0;
}

int _obj_save_obj(XFile *stream, Object *object)
{
    if ((object->flags & OBJECT_NOT_SAVED) != 0) {
        return 0;
    }
    if (objectCheckRecord(object) != 0) {
        return -1;
    }
    return objectSaveChecked(stream, object, -1);
}

// Writes value at position and comes back to where the stream was.
static int objectWriteCountAt(XFile *stream, long position, int value)
{
    long end = fileTell(stream);
    if (end == -1 || fileSeek(stream, position, SEEK_SET) != 0
        || fileWriteInt32(stream, value) == -1 || fileSeek(stream, end, SEEK_SET) != 0) {
        return -1;
    }
    return 0;
}

int objectSaveAll(XFile *stream)
{
    if (stream == nullptr) {
        return -1;
    }

    _obj_process_seen();

    long totalPosition = fileTell(stream);
    if (fileWriteInt32(stream, 0) == -1) {
        return -1;
    }

    int total = 0;
    for (int elevation = 0; elevation < 3; elevation++) {
        long countPosition = fileTell(stream);
        if (fileWriteInt32(stream, 0) == -1) {
            return -1;
        }

        int count = 0;
        for (int tile = 0; tile < HEX_GRID_SIZE; tile = objectOccupiedTileAfter(tile)) {
            for (ObjectListNode *node = gObjectListHeadByTile[tile]; node != nullptr;
                 node = node->next) {
                Object *object = node->obj;
                if (object->elevation != elevation || (object->flags & OBJECT_NOT_SAVED) != 0) {
                    continue;
                }
                int rc = objectCheckRecord(object);
                if (objectMapDrops(rc, 0)) {
                    objectLogLeftOut(object);
                    continue;
                }
                if (rc != 0 || objectSaveChecked(stream, object, 0) == -1) {
                    return -1;
                }
                count++;
            }
        }

        if (objectWriteCountAt(stream, countPosition, count) == -1) {
            return -1;
        }
        total += count;
    }

    return objectWriteCountAt(stream, totalPosition, total);
}

static void objectFreeArtList()
{
    internal_free(gObjectFids);
    gObjectFids = nullptr;
    gObjectFidsLength = 0;
    gObjectFidsCapacity = 0;
}

// A top-level object's entries: one whose art is missing is dropped and the load goes on.
static int objectLoadTopLevelInventory(XFile *stream, Object *object, int elevation)
{
    Inventory *inventory = &(object->data.inventory);
    int length = inventory->length;
    if (length == 0) {
        objectEmptyInventory(inventory);
        return 0;
    }
    if (objectAllocateInventory(inventory) == -1) {
        objectEmptyInventory(inventory);
        return -1;
    }

    // The mapper's repair mode takes the entries as they are stored, elevation included; they
    // are read and checked as any other entries, or what a save wrote could not load again.
    bool bare = gObjectsFixMapInventory;
    inventory->length = 0;
    for (int index = 0; index < length; index++) {
        InventoryEntry *entry = &(inventory->items[inventory->length]);
        int rc = objectLoadInventoryEntry(stream, object, entry, bare ? -1 : elevation, 1, bare);
        if (rc != 0 && !objectMapDrops(rc, 1)) {
            debugPrint("Error loading inventory\n");
            return -1;
        }
        if (rc == 0) {
            inventory->length++;
        }
    }
    return 0;
}

// One top-level record: read, hooked up, linked into its hex list, then its inventory.
static int objectLoadTopLevel(XFile *stream, int elevation)
{
    ObjectListNode *node = objectAllocate();
    if (node == nullptr) {
        return -1;
    }

    Object *object = node->obj;
    int rc = objectRead(object, stream);
    if (rc == -1) {
        objectFreeRecord(object);
        internal_free(node);
        return -1;
    }
    // Dropped like an entry without art, its contents with it; the map goes on loading.
    if (objectMapDrops(rc, 0)) {
        rc = objectLoadTopLevelInventory(stream, object, elevation);
        objectFreeLoaded(object);
        internal_free(node);
        return rc;
    }
    object->outline = 0;
    if (gObjectFidsLength < gObjectFidsCapacity) {
        gObjectFids[gObjectFidsLength++] = object->fid;
    }

    if (object->sid != -1) {
        Script *script = objectConnectScript(object);
        if (script == nullptr) {
            debugPrint("\nError connecting object to script!");
        } else {
            object->scriptIndex = script->index;
        }
    }

    _obj_fix_violence_settings(&(object->fid));
    object->elevation = elevation;
    _obj_insert(node);
    if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
        object->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    }

    return objectLoadTopLevelInventory(stream, object, elevation);
}

static int objectLoadBlock(XFile *stream)
{
    int total;
    if (fileReadInt32(stream, &total) == -1) {
        return -1;
    }

    objectFreeArtList();
    if (total > 0) {
        if (!objectCountFits(stream, total, OBJECT_RECORD_MIN_SIZE)) {
            debugPrint("\nError: obj_load: %d objects run past the file", total);
            return -1;
        }
        gObjectFids = (int *)internal_malloc(sizeof(int) * total);
        if (gObjectFids == nullptr) {
            return -1;
        }
        memset(gObjectFids, 0, sizeof(int) * total);
        gObjectFidsCapacity = total;
    }

    for (int elevation = 0; elevation < 3; elevation++) {
        int count;
        if (fileReadInt32(stream, &count) == -1) {
            return -1;
        }
        if (!objectCountFits(stream, count, OBJECT_RECORD_MIN_SIZE)) {
            debugPrint("\nError: obj_load: %d objects run past the file", count);
            return -1;
        }
        for (int index = 0; index < count; index++) {
            if (objectLoadTopLevel(stream, elevation) == -1) {
                return -1;
            }
        }
    }

    _obj_rebuild_all_light();
    return 0;
}

// A map's own file numbers its objects for itself, unaware of the ids the game has given: an id
// the counter may have given (at or below it), one that is not the counter's (the player's and the
// party's from 18000 up), or one the file repeats or an object carried in holds, takes a fresh id;
// the others raise the counter. Scripts name their owners by id; nothing else of a map's own file
// does.
static int objectRenumberOwnFile(const std::unordered_set<Object *> &carried)
{
    const int last = scriptsGetLastObjectId();
    std::unordered_set<int> taken;
    for (Object *object : carried) {
        taken.insert(object->id);
    }
    std::vector<Object *> renumbered;
    objectForEachHeld([&](Object *object) {
        if (carried.count(object) != 0) {
            return;
        }
        if (scriptsIsCounterId(object->id) && object->id > last
            && taken.insert(object->id).second) {
            scriptsPassObjectId(object->id);
        } else {
            renumbered.push_back(object);
        }
    });
    for (Object *object : renumbered) {
        if (objectTakeNewId(object) == -1) {
            return -1;
        }
        if (object->sid != -1) {
            scriptsSetOwnerId(object->sid, object->id);
        }
    }
    return 0;
}

// A save written before every id was one object's may give an id to two objects (a member who
// left and the next of his kind, an item made after a load), and a script number to two (the
// party's of a pid): the first holder, a kept one before a read one, keeps it, and the others
// take fresh ones, each with its script. The save's later records still name them by the old.
static int objectRenameSavedClashes(
    const std::vector<Object *> &kept, const std::vector<Object *> &read)
{
    std::unordered_map<int, Object *> ids;
    std::unordered_map<int, Object *> sids;
    for (Object *object : kept) {
        ids.emplace(object->id, object);
        if (object->sid != -1) {
            sids.emplace(object->sid, object);
        }
    }
    for (Object *object : read) {
        const int id = object->id;
        const int sid = object->sid;
        auto idHolder = ids.emplace(id, object);
        auto sidHolder = sid != -1 ? sids.emplace(sid, object) : std::make_pair(sids.end(), true);
        if (idHolder.second && sidHolder.second) {
            continue;
        }
        for (Object *keeper :
            { idHolder.first->second, sid != -1 ? sidHolder.first->second : object }) {
            objectAddSavedName(keeper, keeper->id, objectSavedSid(keeper));
        }
        objectAddSavedName(object, id, sid);
        // The player's record stays in the lists: his number is never given up. A member carried
        // in has his out of them, and an object read before has its own besides this one's.
        Object *sidKeeper = sidHolder.second ? nullptr : sidHolder.first->second;
        if (sidKeeper != nullptr && sidKeeper != gDude
            && (scriptsCountRecordsWithSid(sid) > 1
                || std::find(kept.begin(), kept.end(), sidKeeper) != kept.end())) {
            int moved = scriptTakeNewSidOfOwner(sid, id, sidKeeper->id);
            if (moved != -1) {
                object->sid = moved;
                sids.emplace(moved, object);
            }
        }
        if (!idHolder.second) {
            if (objectTakeNewId(object) == -1) {
                return -1;
            }
            ids.emplace(object->id, object);
        }
        if (object->sid != -1 && (sidKeeper == nullptr || object->sid != sidKeeper->sid)) {
            scriptsSetOwnerId(object->sid, object->id);
        }
    }
    return 0;
}

int objectLoadAll(XFile *stream)
{
    if (stream == nullptr) {
        return -1;
    }

    std::unordered_set<Object *> carried;
    std::vector<Object *> kept;
    objectForEachHeld([&](Object *object) {
        carried.insert(object);
        kept.push_back(object);
    });
    gObjectsReadingOwnFile = (gMapHeader.flags & MAP_SAVED) == 0;
    gObjectsSavedNames.clear();
    gObjectsViolenceLevel = settings.preferences.violence_level;
    gObjectsFixMapInventory = settings.mapper.fix_map_inventory;
    int rc = objectLoadBlock(stream);
    gObjectsViolenceLevel = -1;
    if (rc == 0 && gObjectsReadingOwnFile) {
        rc = objectRenumberOwnFile(carried);
    } else if (rc == 0) {
        std::vector<Object *> read;
        objectForEachHeld([&](Object *object) {
            if (carried.count(object) == 0) {
                read.push_back(object);
            }
        });
        rc = objectRenameSavedClashes(kept, read);
    }
    gObjectsReadingOwnFile = false;
    return rc;
}

// One record read past with its contents, as the load reads it; depth 0 on a hex. 0; -1 where
// the load fails, -2 where it drops the record for its art. kept: no holder of it was dropped.
static int objectReadPast(XFile *stream, Object *holder, int quantity, int depth, bool kept,
    const ObjectReadPastVisit &visit)
{
    Object object = {};  // not a live record: nothing indexes it
    int rc = objectRead(&object, stream);
    if (rc == -1
        || (rc == 0 && holder != nullptr
            && objectCheckInventoryEntry(holder, quantity, &object) == -1)) {
        return -1;
    }
    kept = kept && rc == 0;
    if (kept) {
        visit(&object, holder, quantity);
    }
    int length = object.data.inventory.length;
    if (length > 0 && depth >= INVENTORY_DEPTH_MAX) {
        return -1;
    }
    for (int index = 0; index < length; index++) {
        int count;
        if (fileReadInt32(stream, &count) == -1) {
            return -1;
        }
        int entry = objectReadPast(stream, &object, count, depth + 1, kept, visit);
        if (entry == -1 || (entry == -2 && !objectMapDrops(entry, depth + 1))) {
            return -1;
        }
    }
    return rc;
}

int objectReadPastAll(XFile *stream, const ObjectReadPastVisit &visit)
{
    int total;
    if (fileReadInt32(stream, &total) == -1
        || (total > 0 && !objectCountFits(stream, total, OBJECT_RECORD_MIN_SIZE))) {
        return -1;
    }
    // As a map's own file is read: no id read past passes the counter.
    bool ownFile = gObjectsReadingOwnFile;
    gObjectsReadingOwnFile = true;
    int rc = 0;
    for (int elevation = 0; rc == 0 && elevation < 3; elevation++) {
        int count;
        if (fileReadInt32(stream, &count) == -1
            || !objectCountFits(stream, count, OBJECT_RECORD_MIN_SIZE)) {
            rc = -1;
        }
        for (int index = 0; rc == 0 && index < count; index++) {
            if (objectReadPast(stream, nullptr, 1, 0, true, visit) == -1) {
                rc = -1;
            }
        }
    }
    gObjectsReadingOwnFile = ownFile;
    return rc;
}

int _obj_save_dude(XFile *stream)
{
    unsigned int notSaved = gDude->flags & OBJECT_NOT_SAVED;
    int sid = gDude->sid;
    gDude->flags &= ~OBJECT_NOT_SAVED;
    gDude->sid = -1;
    int rc = _obj_save_obj(stream, gDude);
    gDude->flags |= notSaved;
    gDude->sid = sid;
    if (rc == -1) {
        return -1;
    }

    // The caller owns the file and closes it on every path.
    if (fileWriteInt32(stream, gCenterTile) == -1) {
        return -1;
    }
    return 0;
}

// After the player's record: his id in the save may be another object's too, which keeps it, and
// what he holds may hold ids of the map's, or twice.
static int objectSettleSavedPlayer()
{
    const int saved = gObjectsSavedPlayerId;
    if (saved != OBJECT_ID_PLAYER) {
        // The map's read named by 18000 one who was not the player in the save.
        std::erase_if(gObjectsSavedNames, [](const ObjectSavedName &name) {
            return name.object == gDude && name.id == OBJECT_ID_PLAYER;
        });
        auto [entry, end] = gObjectsById.equal_range(saved);
        if (entry != end) {
            objectAddSavedName(gDude, saved, gDude->sid);
            for (; entry != end; ++entry) {
                Object *other = const_cast<Object *>(entry->second);
                objectAddSavedName(other, saved, other->sid);
            }
        }
    }

    std::vector<Object *> read;
    auto collect = [&](Object *object) { read.push_back(object); };
    objectForEachInside(gDude, collect);
    const std::unordered_set<Object *> held(read.begin(), read.end());
    std::vector<Object *> kept;
    objectForEachHeld([&](Object *object) {
        if (held.count(object) == 0) {
            kept.push_back(object);
        }
    });
    return objectRenameSavedClashes(kept, read);
}

int _obj_load_dude(XFile *stream)
{
    int savedTile = gDude->tile;
    int savedElevation = gDude->elevation;

    scriptsClearDudeScript();

    Object *temp;
    if (_obj_load_obj(stream, &temp, -1, nullptr) != 0) {
        return -1;
    }

    // The loaded record replaces the player's, inventory included.
    _obj_inven_free(&(gDude->data.inventory));
    // The record stays the player's: references taken before the load still name him.
    unsigned int serial = gDude->serial;
    memcpy(gDude, temp, sizeof(*gDude));
    gDude->serial = serial;
    // Whatever the file says, the player survives map changes: the store never frees it.
    gDude->flags |= OBJECT_NOT_SAVED | OBJECT_KEPT_ON_MAP_CHANGE;
    scriptsClearDudeScript();
    // The player holds his own id in every game. A save whose player held another (a game that
    // gave him the counter's first) names him by that one in its later records.
    gObjectsSavedPlayerId = temp->id;
    objectSetId(gDude, OBJECT_ID_PLAYER);
    // A dead player's script went with the death.
    if (!critterIsDead(gDude)) {
        scriptsSetDudeScript();
    }

    int loadedTile = gDude->tile;
    int loadedElevation = gDude->elevation;
    int loadedRotation = gDude->rotation;
    gDude->tile = savedTile;
    gDude->elevation = savedElevation;
    // The map's load stood him on its start in passing: only where he stands counts as seen,
    // so that a save right after the load marks what the saved game had.
    _obj_clear_seen();
    objectSetLocation(gDude, loadedTile, loadedElevation, nullptr);
    gDude->rotation = loadedRotation;

    Inventory *inventory = &(gDude->data.inventory);
    for (int index = 0; index < inventory->length; index++) {
        inventory->items[index].item->owner = gDude;
    }

    // The entries and the script now belong to the player.
    temp->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    objectEmptyInventory(&(temp->data.inventory));
    temp->sid = -1;
    if (objectDestroy(temp, nullptr) == -1) {
        debugPrint("\nError: obj_load_dude: Can't destroy temp object!\n");
    }
    if (objectSettleSavedPlayer() == -1) {
        return -1;
    }
    objectResolveAttackerIds();

    _inven_reset_dude();

    int centerTile;
    if (fileReadInt32(stream, &centerTile) == -1) {
        return -1;
    }
    tileSetCenter(
        centerTile, TILE_SET_CENTER_REFRESH_WINDOW | TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);
    return 0;
}

static void objectPreloadKeys(int fid, int *keys)
{
    int type = fidGetType(fid);
    keys[0] = type < OBJ_TYPE_COUNT ? _cd_order[type] : 0;
    keys[1] = fid & FID_INDEX_MASK;
    keys[2] = (fid & 0xF000) >> 12;
    keys[3] = fidGetAnimation(fid);
}

static int _obj_preload_sort(const void *a, const void *b)
{
    int keys1[4];
    int keys2[4];
    objectPreloadKeys(*(const int *)a, keys1);
    objectPreloadKeys(*(const int *)b, keys2);
    for (int index = 0; index < 4; index++) {
        if (keys1[index] != keys2[index]) {
            return keys1[index] < keys2[index] ? -1 : 1;
        }
    }
    return 0;
}

static void objectPreloadFid(int fid)
{
    CacheEntry *handle;
    if (artLock(fid, &handle) != nullptr) {
        artUnlock(handle);
    }
}

// Each FID of a sorted run that differs from the one before it.
static void objectPreloadRun(int from, int to)
{
    for (int index = from; index < to; index++) {
        if (gObjectFids[index] != gObjectFids[index - 1]) {
            objectPreloadFid(gObjectFids[index]);
        }
    }
}

void _obj_preload_art_cache(int flags)
{
    if (gObjectFids == nullptr) {
        return;
    }

    bool used[PRELOAD_TILE_INDEXES] = {};
    for (int elevation = 0; elevation < 3; elevation++) {
        if ((flags & (2 << elevation)) != 0 || gTileSquares == nullptr
            || gTileSquares[elevation] == nullptr) {
            continue;
        }
        const int *squares = gTileSquares[elevation]->squares;
        for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
            used[squares[square] & FID_INDEX_MASK] = true;
            used[(squares[square] >> 16) & FID_INDEX_MASK] = true;
        }
    }

    qsort(gObjectFids, gObjectFidsLength, sizeof(int), _obj_preload_sort);

    int walls = gObjectFidsLength;
    while (walls > 0 && fidGetType(gObjectFids[walls - 1]) == OBJ_TYPE_WALL) {
        walls--;
    }

    // Read in disc order: critters, items, misc, scenery, then floors and roofs, then walls.
    if (gObjectFidsLength > 0) {
        objectPreloadFid(gObjectFids[0]);
    }
    objectPreloadRun(1, walls);
    for (int index = 0; index < PRELOAD_TILE_INDEXES; index++) {
        if (used[index]) {
            objectPreloadFid(buildFid(OBJ_TYPE_TILE, index, 0, 0, 0));
        }
    }
    objectPreloadRun(walls > 1 ? walls : 1, gObjectFidsLength);

    objectFreeArtList();
}

// Object drawing.

static constexpr int OUTLINED_OBJECTS_MAX = 100;
static constexpr int UPDATE_AREA_MARGIN_X = 320;  // pixels the update area reaches past the view
static constexpr int UPDATE_AREA_MARGIN_Y = 240;
static constexpr int COLOR_UNLIT_FIRST = 229;  // palette indexes from here on are never darkened
static constexpr int LIGHT_LEVEL_FULL = 128;   // unchanged colours
static constexpr int WALL_FADE_08000000 = 0x08000000;
static constexpr int WALL_FADE_10000000 = 0x10000000;
static constexpr int WALL_FADE_20000000 = 0x20000000;
static constexpr int WALL_FADE_80000000 = (int)0x80000000;
static constexpr int OUTLINE_TRANSLUCENT = 0x40000000;

int objectLightLevel(int light)
{
    int level = light / 512;
    return level < 0 ? 0 : (level > 255 ? 255 : level);
}

void _dark_trans_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int destPitch, int light)
{
    // One level for the whole copy: a row of 256 beats a column walk of the table per pixel.
    int level = objectLightLevel(light);
    unsigned char lit[256];
    for (int color = 0; color < 256; color++) {
        lit[color] = color < COLOR_UNLIT_FIRST ? intensityColorTable[color][level] : color;
    }

    unsigned char *destRow = dest + destPitch * y + x;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            unsigned char color = src[column];
            destRow[column] = color != 0 ? lit[color] : destRow[column];
        }
        src += srcPitch;
        destRow += destPitch;
    }
}

void _dark_translucent_trans_buf_to_buf(const unsigned char *src, int width, int height,
    int srcPitch, unsigned char *dest, int x, int y, int destPitch, int light,
    const unsigned char *blendTable, const unsigned char *grayTable)
{
    int level = objectLightLevel(light);
    unsigned char *destRow = dest + destPitch * y + x;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            unsigned char color = src[column];
            if (color == 0) {
                continue;
            }
            unsigned char blended = blendTable[(grayTable[color] << 8) | destRow[column]];
            destRow[column] = intensityColorTable[blended][level];
        }
        src += srcPitch;
        destRow += destPitch;
    }
}

void _translucent_trans_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int x, int y, int destPitch, const unsigned char *blendTable,
    const unsigned char *grayTable)
{
    unsigned char *destRow = dest + destPitch * y + x;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            destRow[column] = blendTable[(grayTable[src[column]] << 8) | destRow[column]];
        }
        src += srcPitch;
        destRow += destPitch;
    }
}

void _intensity_mask_buf_to_buf(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch, const unsigned char *mask, int maskPitch, int light)
{
    int level = objectLightLevel(light);
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            unsigned char color = src[column];
            if (color == 0) {
                continue;
            }
            unsigned char lit = intensityColorTable[color][level];
            // The mask is art from a file: a level above full counts as full.
            int fade = mask[column] > LIGHT_LEVEL_FULL ? LIGHT_LEVEL_FULL : mask[column];
            if (fade == 0) {
                dest[column] = lit;
            } else {
                dest[column] =
                    colorMixAddTable[intensityColorTable[lit][fade]]
                                    [intensityColorTable[dest[column]][LIGHT_LEVEL_FULL - fade]];
            }
        }
        src += srcPitch;
        dest += destPitch;
        mask += maskPitch;
    }
}

// The screen rectangle of the object's current frame, stored as its screen position when it
// stands on a hex; false when the frame does not exist.
static bool objectPlaceFrame(Object *object, Art *art, Rect *rect)
{
    int width;
    int height;
    if (artGetSize(art, object->frame, object->rotation, &width, &height) == -1) {
        return false;
    }

    int screenX;
    int screenY;
    if (object->tile != -1
        && tileToScreenXY(object->tile, &screenX, &screenY, object->elevation) == 0) {
        int shiftX;
        int shiftY;
        artGetRotationOffsets(art, object->rotation, &shiftX, &shiftY);
        int left = screenX + 16 + shiftX + object->x - width / 2;
        int bottom = screenY + 8 + shiftY + object->y;
        object->sx = left;
        object->sy = bottom - height + 1;
    }
    rect->left = object->sx;
    rect->top = object->sy;
    rect->right = object->sx + width - 1;
    rect->bottom = object->sy + height - 1;
    return true;
}

// count pixels of a row: where src is not 0, dest takes lit's. A pixel done twice comes out the
// same, so a row's last block may overlap the one before it instead of ending in a pixel-by-pixel
// tail, the bulk of the cost in the short rows of art. That block is worked out before the others
// are stored: read after them it would wait for their stores.
template <typename Block>
static void objectCopyLitBlocks(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count)
{
    auto select = [&](int at) {
        Block s;
        Block l;
        Block d;
        memcpy(&s, src + at, sizeof(Block));
        memcpy(&l, lit + at, sizeof(Block));
        memcpy(&d, dest + at, sizeof(Block));
        Block opaque = (Block)(s != 0);
        return (l & opaque) | (d & ~opaque);
    };
    int size = (int)sizeof(Block);
    Block last = select(count - size);
    for (int at = 0; at + size < count; at += size) {
        Block block = select(at);
        memcpy(dest + at, &block, sizeof(Block));
    }
    memcpy(dest + count - size, &last, sizeof(Block));
}

// A row without a transparent pixel is a plain copy of lit, again with an overlapping last block.
template <typename Block>
static void objectCopyBlocks(const unsigned char *lit, unsigned char *dest, int count)
{
    int size = (int)sizeof(Block);
    for (int at = 0; at + size < count; at += size) {
        memcpy(dest + at, lit + at, sizeof(Block));
    }
    memcpy(dest + count - size, lit + count - size, sizeof(Block));
}

typedef unsigned char ObjectPixels16 __attribute__((vector_size(16)));
typedef unsigned char ObjectPixels8 __attribute__((vector_size(8)));

static void objectCopyLitRow(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count, bool solid)
{
    if (solid && count >= 16) {
        objectCopyBlocks<ObjectPixels16>(lit, dest, count);
    } else if (solid && count >= 8) {
        objectCopyBlocks<ObjectPixels8>(lit, dest, count);
    } else if (count >= 16) {
        objectCopyLitBlocks<ObjectPixels16>(src, lit, dest, count);
    } else if (count >= 8) {
        objectCopyLitBlocks<ObjectPixels8>(src, lit, dest, count);
    } else {
        for (int column = 0; column < count; column++) {
            dest[column] = src[column] != 0 ? lit[column] : dest[column];
        }
    }
}

// A row with clear pixels, count pixels from src, lit and dest: the part that pays for a vector
// way. Solid rows go the plain way in all: wide stores at any alignment split cache lines more
// often than they save stores.
typedef void ObjectLitRowCopy(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count);

static void objectCopyLitHoledRowPlain(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count)
{
    objectCopyLitRow(src, lit, dest, count, false);
}

#ifdef OBJECT_VECTOR_COPY
// lit's pixels stored only where src's are not 0, in masked vectors that never touch the bytes
// masked out, and never read dest.
__attribute__((target("avx512f,avx512bw"))) static void objectCopyLitHoledRowAvx512(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count)
{
    for (int at = 0; at < count; at += 64) {
        __mmask64 part = count - at >= 64 ? ~(__mmask64)0 : ((__mmask64)1 << (count - at)) - 1;
        __m512i pixels = _mm512_maskz_loadu_epi8(part, src + at);
        __mmask64 opaque = _mm512_test_epi8_mask(pixels, pixels);
        _mm512_mask_storeu_epi8(dest + at, opaque, _mm512_maskz_loadu_epi8(opaque, lit + at));
    }
}

__attribute__((target("avx2"), always_inline)) static inline __m256i objectSelectLit32(
    const unsigned char *src, const unsigned char *lit, const unsigned char *dest, int at)
{
    __m256i pixels = _mm256_loadu_si256((const __m256i *)(lit + at));
    __m256i clear =
        _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(src + at)), _mm256_setzero_si256());
    return _mm256_blendv_epi8(pixels, _mm256_loadu_si256((const __m256i *)(dest + at)), clear);
}

// Rows of 32 or more in 32-pixel blocks, the last overlapping the one before it as in
// objectCopyLitBlocks; shorter ones the plain way.
__attribute__((target("avx2"))) static void objectCopyLitHoledRowAvx2(
    const unsigned char *src, const unsigned char *lit, unsigned char *dest, int count)
{
    if (count < 32) {
        objectCopyLitRow(src, lit, dest, count, false);
        return;
    }
    __m256i last = objectSelectLit32(src, lit, dest, count - 32);
    for (int at = 0; at + 32 < count; at += 32) {
        _mm256_storeu_si256((__m256i *)(dest + at), objectSelectLit32(src, lit, dest, at));
    }
    _mm256_storeu_si256((__m256i *)(dest + count - 32), last);
}

static bool objectLitCopySupported(ObjectLitCopy copy)
{
    switch (copy) {
        case OBJECT_LIT_COPY_AVX512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        case OBJECT_LIT_COPY_AVX2:
            return __builtin_cpu_supports("avx2");
        default:
            return true;
    }
}

static ObjectLitRowCopy *const gObjectLitCopies[OBJECT_LIT_COPY_COUNT] = {
    objectCopyLitHoledRowAvx512,
    objectCopyLitHoledRowAvx2,
    objectCopyLitHoledRowPlain,
};
#else
static bool objectLitCopySupported(ObjectLitCopy copy)
{
    return copy == OBJECT_LIT_COPY_PLAIN;
}

static ObjectLitRowCopy *const gObjectLitCopies[OBJECT_LIT_COPY_COUNT] = {
    objectCopyLitHoledRowPlain,
    objectCopyLitHoledRowPlain,
    objectCopyLitHoledRowPlain,
};
#endif

ObjectLitCopy objectLimitLitCopy(ObjectLitCopy fastest)
{
    ObjectLitCopy chosen =
        fastest >= 0 && fastest < OBJECT_LIT_COPY_COUNT ? fastest : OBJECT_LIT_COPY_PLAIN;
    while (chosen < OBJECT_LIT_COPY_PLAIN && !objectLitCopySupported(chosen)) {
        chosen = (ObjectLitCopy)(chosen + 1);
    }
    gObjectLitCopyInUse = chosen;
    return chosen;
}

const char *objectLitCopyName(ObjectLitCopy copy)
{
    static const char *const NAMES[OBJECT_LIT_COPY_COUNT] = { "avx512", "avx2", "plain" };
    return copy >= 0 && copy < OBJECT_LIT_COPY_COUNT ? NAMES[copy] : "";
}

void objectCopyLitTrans(const unsigned char *src, const unsigned char *lit, int width, int height,
    int srcPitch, unsigned char *dest, int destPitch, const LitImageSpan *spans, int left)
{
    if (gObjectLitCopyInUse == OBJECT_LIT_COPY_COUNT) {
        objectLimitLitCopy(OBJECT_LIT_COPY_AVX512);
    }
    ObjectLitRowCopy *copyHoled = gObjectLitCopies[gObjectLitCopyInUse];
    for (int row = 0; row < height; row++) {
        // Only where the row holds pixels: art is mostly clear around its figure.
        int first = 0;
        int end = width;
        bool solid = false;
        if (spans != nullptr) {
            first = std::max(spans[row].first - left, 0);
            end = std::min(spans[row].end - left, width);
            solid = spans[row].solid;
        }
        if (first < end && solid) {
            objectCopyLitRow(src + first, lit + first, dest + first, end - first, true);
        } else if (first < end) {
            copyHoled(src + first, lit + first, dest + first, end - first);
        }
        src += srcPitch;
        lit += srcPitch;
        dest += destPitch;
    }
}

// The dark rule over the part `visible` of an image whose top-left corner is at (x, y); from
// lit, with its rows' spans, when the image was lit already.
static void objectDrawDark(const unsigned char *pixels, int pitch, int x, int y,
    const Rect *visible, int light, unsigned char *dest, int destPitch, const unsigned char *lit,
    const LitImageSpan *spans)
{
    if (visible->left > visible->right || visible->top > visible->bottom) {
        return;
    }
    int offset = pitch * (visible->top - y) + (visible->left - x);
    if (lit != nullptr) {
        objectCopyLitTrans(pixels + offset, lit + offset, rectGetWidth(visible),
            rectGetHeight(visible), pitch, dest + destPitch * visible->top + visible->left,
            destPitch, spans != nullptr ? spans + (visible->top - y) : nullptr, visible->left - x);
        return;
    }
    _dark_trans_buf_to_buf(pixels + offset, rectGetWidth(visible), rectGetHeight(visible), pitch,
        dest, visible->left, visible->top, destPitch, light);
}

// Art held locked through a pass over the view: its objects share a few images, and every lock
// and unlock checks the heap block's guards. A lock that fails lets all held art that is not in
// use go and is tried again, so that held art never keeps other art out of the cache.
struct ObjectPassArt {
    int fid;
    Art *art;
    CacheEntry *handle;  // null: the entry is free
};

static constexpr int OBJECT_PASS_ARTS = 64;
static ObjectPassArt gObjectPassArts[OBJECT_PASS_ARTS];
static ObjectPassArt gObjectPassEgg;
static ObjectPassArt *gObjectPassInUse;  // the object's art being drawn
static bool gObjectPassArtsOn;
// The egg stays put through a pass: its frame is placed once, for every object that fades.
static int gObjectPassEggPlaced;  // 0: not yet; 1: in gObjectPassEggRect; -1: it has no frame
static Rect gObjectPassEggRect;

static void objectPassArtRelease(ObjectPassArt *entry, const ObjectPassArt *keep)
{
    if (entry != keep && entry->handle != nullptr) {
        artUnlock(entry->handle);
        entry->handle = nullptr;
    }
}

static void objectPassArtsRelease(const ObjectPassArt *keep)
{
    for (ObjectPassArt &entry : gObjectPassArts) {
        objectPassArtRelease(&entry, keep);
    }
    objectPassArtRelease(&gObjectPassEgg, keep);
}

static void objectPassArtsBegin()
{
    gObjectPassArtsOn = true;
    gObjectPassEggPlaced = 0;
}

static void objectPassArtsEnd()
{
    objectPassArtsRelease(nullptr);
    gObjectPassInUse = nullptr;
    gObjectPassArtsOn = false;
}

// artLock, or the held art inside a pass (handle null then: objectUnlockArt lets it be). Inside
// a pass an object's art is locked first, then maybe the egg's.
static Art *objectLockArt(int fid, CacheEntry **handle, bool egg = false)
{
    if (!gObjectPassArtsOn) {
        return artLock(fid, handle);
    }
    *handle = nullptr;
    ObjectPassArt *entry = egg
        ? &gObjectPassEgg
        : &gObjectPassArts[((unsigned int)fid * 2654435761u >> 26) % OBJECT_PASS_ARTS];
    if (!egg) {
        gObjectPassInUse = nullptr;
    }
    if (entry->handle == nullptr || entry->fid != fid) {
        objectPassArtRelease(entry, nullptr);
        CacheEntry *held;
        Art *art = artLock(fid, &held);
        if (art == nullptr) {
            objectPassArtsRelease(egg ? gObjectPassInUse : nullptr);
            art = artLock(fid, &held);
        }
        if (art == nullptr) {
            return nullptr;
        }
        *entry = { fid, art, held };
    }
    if (!egg) {
        gObjectPassInUse = entry;
    }
    return entry->art;
}

static void objectUnlockArt(CacheEntry *handle)
{
    if (handle != nullptr) {
        artUnlock(handle);
    }
}

bool objectDrawThroughEgg(const unsigned char *pixels, int pitch, int x, int y, const Rect *visible,
    int light, unsigned char *dest, int destPitch, const unsigned char *lit,
    const LitImageSpan *spans)
{
    if (gEgg == nullptr) {
        return false;
    }
    CacheEntry *eggHandle;
    Art *eggArt = objectLockArt(gEgg->fid, &eggHandle, true);
    if (eggArt == nullptr) {
        return false;
    }

    Rect eggRect;
    bool placed;
    if (gObjectPassArtsOn) {
        if (gObjectPassEggPlaced == 0) {
            gObjectPassEggPlaced = objectPlaceFrame(gEgg, eggArt, &gObjectPassEggRect) ? 1 : -1;
        }
        placed = gObjectPassEggPlaced == 1;
        eggRect = gObjectPassEggRect;
    } else {
        placed = objectPlaceFrame(gEgg, eggArt, &eggRect);
    }
    Rect faded;
    if (!placed || rectIntersection(visible, &eggRect, &faded) == -1) {
        objectDrawDark(pixels, pitch, x, y, visible, light, dest, destPitch, lit, spans);
        objectUnlockArt(eggHandle);
        return true;
    }

    const Rect parts[4] = {
        { visible->left, visible->top, visible->right, faded.top - 1 },
        { visible->left, faded.top, faded.left - 1, faded.bottom },
        { faded.right + 1, faded.top, visible->right, faded.bottom },
        { visible->left, faded.bottom + 1, visible->right, visible->bottom },
    };
    for (const Rect &part : parts) {
        objectDrawDark(pixels, pitch, x, y, &part, light, dest, destPitch, lit, spans);
    }

    int eggPitch = rectGetWidth(&eggRect);
    const unsigned char *mask = artGetFrameData(eggArt, gEgg->frame, gEgg->rotation);
    _intensity_mask_buf_to_buf(pixels + pitch * (faded.top - y) + (faded.left - x),
        rectGetWidth(&faded), rectGetHeight(&faded), pitch,
        dest + destPitch * faded.top + faded.left, destPitch,
        mask + eggPitch * (faded.top - eggRect.top) + (faded.left - eggRect.left), eggPitch, light);
    objectUnlockArt(eggHandle);
    return true;
}

// Scenery and walls in front of the player, by the orientation of the prototype.
static bool objectFadesAroundEgg(Object *object)
{
    int type = fidGetType(object->fid);
    if ((type != OBJ_TYPE_SCENERY && type != OBJ_TYPE_WALL)
        || (object->flags & OBJECT_TRANSLUCENCY_MASK) != 0 || gDude == nullptr || gEgg == nullptr
        || (gDude->flags & OBJECT_HIDDEN) != 0) {
        return false;
    }

    int extendedFlags = 0;
    Proto *proto;
    if (protoGetProto(object->pid, &proto) == 0) {
        extendedFlags = proto->extendedFlags;
    }

    int tile = object->tile;
    int dudeTile = gDude->tile;
    bool exception = (object->flags & OBJECT_FLAG_10000000) != 0;
    if ((extendedFlags & (WALL_FADE_08000000 | WALL_FADE_80000000)) != 0) {
        return tileIsInFrontOf(tile, dudeTile) && !(tileIsToRightOf(tile, dudeTile) && exception);
    }
    if ((extendedFlags & WALL_FADE_10000000) != 0) {
        return tileIsInFrontOf(tile, dudeTile) || tileIsToRightOf(dudeTile, tile);
    }
    if ((extendedFlags & WALL_FADE_20000000) != 0) {
        return tileIsInFrontOf(tile, dudeTile) && tileIsToRightOf(dudeTile, tile);
    }
    return tileIsToRightOf(dudeTile, tile) && !(tileIsInFrontOf(dudeTile, tile) && exception);
}

// The blend table of a single translucency kind; null for the dark rule.
static const unsigned char *objectTranslucencyTable(unsigned int flags, const unsigned char **gray)
{
    *gray = _commonGrayTable;
    switch (flags & OBJECT_TRANSLUCENCY_MASK) {
        case OBJECT_TRANS_RED:
            return _redBlendTable;
        case OBJECT_TRANS_WALL:
            return _wallBlendTable;
        case OBJECT_TRANS_GLASS:
            *gray = _glassGrayTable;
            return _glassBlendTable;
        case OBJECT_TRANS_STEAM:
            return _steamBlendTable;
        case OBJECT_TRANS_ENERGY:
            return _energyBlendTable;
    }
    return nullptr;
}

void _obj_render_object(Object *object, Rect *rect, int light)
{
    int type = fidGetType(object->fid);
    if (artIsObjectTypeHidden(type)) {
        return;
    }

    CacheEntry *handle;
    Art *art = objectLockArt(object->fid, &handle);
    if (art == nullptr) {
        return;
    }

    Rect objectRect;
    Rect visible;
    const unsigned char *pixels = artGetFrameData(art, object->frame, object->rotation);
    if (pixels == nullptr || !objectPlaceFrame(object, art, &objectRect)
        || rectIntersection(&objectRect, rect, &visible) == -1) {
        objectUnlockArt(handle);
        return;
    }

    int pitch = rectGetWidth(&objectRect);
    const unsigned char *src =
        pixels + pitch * (visible.top - objectRect.top) + (visible.left - objectRect.left);
    int width = rectGetWidth(&visible);
    int height = rectGetHeight(&visible);
    unsigned char *dest = gObjectsWindowBuffer + gObjectsWindowPitch * visible.top + visible.left;

    const unsigned char *gray;
    const unsigned char *blend = objectTranslucencyTable(object->flags, &gray);
    bool fades = type != OBJ_TYPE_INTERFACE && objectFadesAroundEgg(object);
    // Inside a view pass the image lit at this light may be kept from an earlier refresh.
    const LitImageSpan *spans = nullptr;
    const unsigned char *lit = type != OBJ_TYPE_INTERFACE && (fades || blend == nullptr)
        ? litImageCacheGetDark(pixels, pitch, rectGetHeight(&objectRect), light, &spans)
        : nullptr;
    if (type == OBJ_TYPE_INTERFACE) {
        blitBufferToBufferTrans(src, width, height, pitch, dest, gObjectsWindowPitch);
    } else if (fades) {
        objectDrawThroughEgg(pixels, pitch, objectRect.left, objectRect.top, &visible, light,
            gObjectsWindowBuffer, gObjectsWindowPitch, lit, spans);
    } else if (lit != nullptr) {
        objectCopyLitTrans(src, lit + (src - pixels), width, height, pitch, dest,
            gObjectsWindowPitch,
            spans != nullptr ? spans + (visible.top - objectRect.top) : nullptr,
            visible.left - objectRect.left);
    } else if (blend == nullptr) {
        _dark_trans_buf_to_buf(src, width, height, pitch, gObjectsWindowBuffer, visible.left,
            visible.top, gObjectsWindowPitch, light);
    } else {
        // Wall translucency ignores the light.
        int blendLight = (object->flags & OBJECT_TRANSLUCENCY_MASK) == OBJECT_TRANS_WALL
            ? LIGHT_INTENSITY_MAX
            : light;
        _dark_translucent_trans_buf_to_buf(src, width, height, pitch, gObjectsWindowBuffer,
            visible.left, visible.top, gObjectsWindowPitch, blendLight, blend, gray);
    }
    objectUnlockArt(handle);
}

static void objectCollectOutline(Object *object)
{
    if ((object->outline & OUTLINE_TYPE_MASK) != 0 && (object->outline & OUTLINE_DISABLED) == 0
        && _outlineCount < OUTLINED_OBJECTS_MAX) {
        _outlinedObjects[_outlineCount++] = object;
    }
}

static void objectRenderCollecting(Object *object, Rect *rect, int light)
{
    _obj_render_object(object, rect, light);
    objectCollectOutline(object);
}

// The light of a hex list's objects, from the pass's levels (lightTileIntensities) and ambient.
static int objectListLight(ObjectListNode *node, const int *levels, int ambient)
{
    return std::max(lightTileIntensityIn(levels, node->obj->tile), ambient);
}

void _obj_render_pre_roof(Rect *rect, int elevation)
{
    Rect area;
    if (!gObjectsInitialized || rectIntersection(rect, &gObjectsWindowRect, &area) == -1) {
        return;
    }

    litImageCacheBeginPass();
    objectPassArtsBegin();
    _outlineCount = 0;
    int origin = tileFromScreenXY(
        area.left - UPDATE_AREA_MARGIN_X, area.top - UPDATE_AREA_MARGIN_Y, elevation, true);
    int columns = (area.right - area.left + 2 * UPDATE_AREA_MARGIN_X + 1) / 32;
    int rows = (area.bottom - area.top + 2 * UPDATE_AREA_MARGIN_Y + 1) / 12;
    int parity = (gCenterTile % gHexGridWidth) & 1;
    const int *order = _orderTable[parity];
    const int *offsets = _offsetTable[parity];
    const int *levels = lightTileIntensities(elevation);
    int ambient = lightGetAmbientIntensity();

    // Flat objects of every cell first; each list's upright rest is remembered for later.
    int remembered = 0;
    auto renderFlat = [&](int tile) {
        ObjectListNode *node = gObjectListHeadByTile[tile];
        int light = objectListLight(node, levels, ambient);
        for (; node != nullptr; node = node->next) {
            Object *object = node->obj;
            if (object->elevation < elevation) {
                continue;
            }
            if (object->elevation > elevation || (object->flags & OBJECT_FLAT) == 0) {
                _renderTable[remembered++] = node;
                break;
            }
            if ((object->flags & OBJECT_HIDDEN) == 0) {
                objectRenderCollecting(object, &area, light);
            }
        }
    };
    auto inArea = [&](int cell) {
        return _offsetDivTable[cell] < rows && _offsetModTable[cell] < columns;
    };

    const int *cells = gObjectsCellByOffset[parity];
    if (cells != nullptr) {
        // Only the occupied hexes, from the corner upwards.
        int low = gObjectsOffsetMin[parity];
        int first = std::max(origin + low, 0);
        int last = std::min(origin + gObjectsOffsetMax[parity], HEX_GRID_SIZE - 1);
        for (int word = first / 64; first <= last && word <= last / 64; word++) {
            uint64_t bits = gObjectTileOccupied[word];
            for (; bits != 0; bits &= bits - 1) {
                int tile = word * 64 + std::countr_zero(bits);
                if (tile < first || tile > last) {
                    continue;
                }
                int cell = cells[tile - origin - low];
                if (cell != -1 && inArea(cell) && gObjectListHeadByTile[tile] != nullptr) {
                    renderFlat(tile);
                }
            }
        }
    } else {
        for (int index = 0; index < gObjectsUpdateAreaHexSize; index++) {
            int cell = order[index];
            int tile = origin + offsets[cell];
            if (inArea(cell) && objectTileIsValid(tile) && gObjectListHeadByTile[tile] != nullptr) {
                renderFlat(tile);
            }
        }
    }

    for (int index = 0; index < remembered; index++) {
        ObjectListNode *node = _renderTable[index];
        int light = objectListLight(node, levels, ambient);
        for (; node != nullptr; node = node->next) {
            Object *object = node->obj;
            if (object->elevation > elevation) {
                break;
            }
            if ((object->flags & OBJECT_HIDDEN) == 0) {
                objectRenderCollecting(object, &area, light);
            }
        }
    }
    objectPassArtsEnd();
    litImageCacheEndPass();
}

struct OutlineStyle {
    int color;
    int cycleCount;              // 0: one colour
    int cyclePeriod;             // rows per colour
    const unsigned char *blend;  // null: opaque
};

static int rgb555(int r, int g, int b)
{
    return (r << 10) | (g << 5) | b;
}

static OutlineStyle objectOutlineStyle(Object *object, int height)
{
    unsigned int kind = object->outline & OUTLINE_TYPE_MASK;
    bool translucent = (object->outline & OUTLINE_TRANSLUCENT) != 0;
    OutlineStyle style = { _colorTable[rgb555(31, 0, 31)], 0, 1, nullptr };
    switch (kind) {
        case 1:
            style = { 243, 5, height / 5, nullptr };
            break;
        case 2:
            style = { _colorTable[rgb555(31, 0, 0)], 0, 1, translucent ? _redBlendTable : nullptr };
            break;
        case 4:
            style = { _colorTable[rgb555(15, 15, 15)], 0, 1,
                translucent ? _wallBlendTable : nullptr };
            break;
        case 8:
            style = { 229, 4, height / 4, nullptr };
            break;
        case 16:
            style = { _colorTable[rgb555(29, 29, 8)], 0, 1,
                translucent ? _redBlendTable : nullptr };
            break;
        case 32:
            style = { 61, 0, 1, nullptr };
            break;
    }
    // A frame shorter than the cycle still shows its colours a row each.
    if (style.cyclePeriod < 1) {
        style.cyclePeriod = 1;
    }
    return style;
}

// One outline pixel at (x, y) of the frame; only inside clip.
static void objectOutlinePixel(
    const OutlineStyle &style, const Rect &frame, const Rect &clip, int x, int y)
{
    int screenX = frame.left + x;
    int screenY = frame.top + y;
    if (screenX < clip.left || screenX > clip.right || screenY < clip.top
        || screenY > clip.bottom) {
        return;
    }

    int color = style.color;
    if (style.cycleCount != 0) {
        color += (y / style.cyclePeriod + 1) % style.cycleCount;
    }
    unsigned char *dest = gObjectsWindowBuffer + gObjectsWindowPitch * screenY + screenX;
    if (style.blend != nullptr) {
        *dest = style.blend[(_commonGrayTable[color] << 8) | *dest];
    } else {
        *dest = (unsigned char)color;
    }
}

// 0x80 in each byte of v that is not 0.
static uint64_t objectOpaqueBytes(uint64_t v)
{
    const uint64_t low = 0x7F7F7F7F7F7F7F7FULL;
    return (((v & low) + low) | v) & ~low;
}

static uint64_t objectLoad8(const unsigned char *pixels)
{
    uint64_t v;
    memcpy(&v, pixels, sizeof(v));
    return v;
}

// Marks the edges of the opaque runs of the frame, one pixel outside each run: along each row,
// then down each column. A pixel marked twice takes the outline twice. Columns go a pair of rows
// at a time, and eight pixels with nothing changing along the way are passed over at once: the
// inside of a figure holds no edge.
static void objectOutlineEdges(
    const OutlineStyle &style, const unsigned char *pixels, const Rect &frame, const Rect &clip)
{
    int width = rectGetWidth(&frame);
    int height = rectGetHeight(&frame);
    for (int y = 0; y < height; y++) {
        const unsigned char *line = pixels + width * y;
        bool inside = false;
        for (int x = 0; x < width;) {
            if (x + 8 <= width
                && objectOpaqueBytes(objectLoad8(line + x))
                    == (inside ? ~0x7F7F7F7F7F7F7F7FULL : 0)) {
                x += 8;
                continue;
            }
            bool opaque = line[x] != 0;
            if (opaque && !inside) {
                objectOutlinePixel(style, frame, clip, x - 1, y);
            } else if (!opaque && inside) {
                objectOutlinePixel(style, frame, clip, x, y);
            }
            inside = opaque;
            x++;
        }
        if (inside) {
            objectOutlinePixel(style, frame, clip, width, y);
        }
    }
    // Row y against the row above it; above the first and below the last all is clear.
    for (int y = 0; y <= height; y++) {
        const unsigned char *above = y > 0 ? pixels + width * (y - 1) : nullptr;
        const unsigned char *below = y < height ? pixels + width * y : nullptr;
        for (int x = 0; x < width;) {
            if (x + 8 <= width) {
                uint64_t up = above != nullptr ? objectOpaqueBytes(objectLoad8(above + x)) : 0;
                uint64_t down = below != nullptr ? objectOpaqueBytes(objectLoad8(below + x)) : 0;
                if (up == down) {
                    x += 8;
                    continue;
                }
            }
            bool wasOpaque = above != nullptr && above[x] != 0;
            bool opaque = below != nullptr && below[x] != 0;
            if (opaque && !wasOpaque) {
                objectOutlinePixel(style, frame, clip, x, y - 1);
            } else if (!opaque && wasOpaque) {
                objectOutlinePixel(style, frame, clip, x, y);
            }
            x++;
        }
    }
}

static void objectRenderOutline(Object *object, const Rect *rect)
{
    CacheEntry *handle;
    Art *art = artLock(object->fid, &handle);
    if (art == nullptr) {
        return;
    }

    Rect frame;
    const unsigned char *pixels = artGetFrameData(art, object->frame, object->rotation);
    if (pixels != nullptr && objectPlaceFrame(object, art, &frame)) {
        Rect clip = { frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1 };
        if (rectIntersection(&clip, rect, &clip) == 0) {
            OutlineStyle style = objectOutlineStyle(object, rectGetHeight(&frame));
            objectOutlineEdges(style, pixels, frame, clip);
        }
    }
    artUnlock(handle);
}

void _obj_render_post_roof(Rect *rect, int elevation)
{
    (void)elevation;
    Rect area;
    if (!gObjectsInitialized || rectIntersection(rect, &gObjectsWindowRect, &area) == -1) {
        return;
    }

    for (int index = 0; index < _outlineCount; index++) {
        objectRenderOutline(_outlinedObjects[index], &area);
    }

    textObjectsRenderInRect(&area);

    for (ObjectListNode *node = gObjectListHead; node != nullptr; node = node->next) {
        if ((node->obj->flags & OBJECT_HIDDEN) == 0) {
            _obj_render_object(node->obj, &area, LIGHT_INTENSITY_MAX);
        }
    }
}

int objectSetOutline(Object *object, int outlineType, Rect *rect)
{
    if (object == nullptr || (object->outline & OUTLINE_TYPE_MASK) != 0
        || (object->flags & OBJECT_NO_HIGHLIGHT) != 0) {
        return -1;
    }

    object->outline = (unsigned int)outlineType;
    if ((object->flags & OBJECT_HIDDEN) != 0) {
        object->outline |= OUTLINE_DISABLED;
    }
    if (rect != nullptr) {
        objectGetRect(object, rect);
    }
    return 0;
}

int objectClearOutline(Object *object, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    // Taken before the kind goes, so that it covers the old outline.
    if (rect != nullptr) {
        objectGetRect(object, rect);
    }
    object->outline = 0;
    return 0;
}
