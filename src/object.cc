#include "object.h"

#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "color.h"
#include "critter.h"
#include "debug.h"
#include "fatal.h"
#include "game_mouse.h"
#include "geometry.h"
#include "item.h"
#include "light.h"
#include "memory.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "scripts.h"
#include "text_object.h"
#include "tile.h"

static constexpr int SEEN_BITMAP_SIZE = 5001;  // one bit per hex
static constexpr int PID_NEVER_USABLE = 205;
static constexpr int LIGHT_DISTANCE_MAX = 8;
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
ObjectListNode **_renderTable;
unsigned char _glassGrayTable[256];
unsigned char _commonGrayTable[256];
unsigned char *_wallBlendTable;
unsigned char *_glassBlendTable;
unsigned char *_steamBlendTable;
unsigned char *_energyBlendTable;
unsigned char *_redBlendTable;
static ObjectListNode *gObjectListHeadByTile[HEX_GRID_SIZE];
static ObjectListNode *gObjectListHead;  // off the map: no order, new nodes at the head
static bool gObjectsInitialized;
static int gObjectFindTile;  // the search state every search shares
static int gObjectFindElevation;
static ObjectListNode *gObjectFindLastObjectListNode;  // null: the search has ended
static Rect gObjectsUpdateAreaPixelBounds;
static int gBlendColorIndexes[5];  // palette indexes the blend tables were made for
static unsigned char *gObjectsWindowBuffer;
static Rect gObjectsWindowRect;
static int gObjectsWindowBufferSize;
static int gObjectsWindowPitch;
static bool gObjectsLightStarted;
static bool gObjectsTextStarted;
static int _obj_last_roof_x = -1;  // the player's last square and elevation
static int _obj_last_roof_y = -1;
static int _obj_last_elev = -1;
static bool _obj_last_is_empty = true;  // the last square had no roof
static unsigned char _obj_seen[SEEN_BITMAP_SIZE];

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
    object->id = -1;
    object->tile = -1;
    object->pid = -1;
    object->cid = -1;
    object->outline = 0;
    object->sid = -1;
    object->owner = nullptr;
    object->scriptIndex = -1;
}

static ObjectListNode **objectListHeadFor(Object *object)
{
    return object->tile == -1 ? &gObjectListHead : &gObjectListHeadByTile[object->tile];
}

// Hex lists: by elevation, flat before upright within one, insertion order within each group.
static void _obj_insert(ObjectListNode *node)
{
    Object *object = node->obj;
    if (object->tile == -1) {
        node->next = gObjectListHead;
        gObjectListHead = node;
        return;
    }

    bool flat = (object->flags & OBJECT_FLAT) != 0;
    ObjectListNode **link = &gObjectListHeadByTile[object->tile];
    while (*link != nullptr) {
        Object *other = (*link)->obj;
        if (other->elevation > object->elevation) {
            break;
        }
        if (other->elevation == object->elevation && flat && (other->flags & OBJECT_FLAT) == 0) {
            break;
        }
        link = &((*link)->next);
    }
    node->next = *link;
    *link = node;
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
    if (previous != nullptr) {
        previous->next = node->next;
    } else {
        *objectListHeadFor(node->obj) = node->next;
    }
}

// A fresh record in a fresh node, initialised and linked into the off-map list.
static ObjectListNode *objectAllocate()
{
    ObjectListNode *node = (ObjectListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return nullptr;
    }
    node->obj = (Object *)internal_malloc(sizeof(Object));
    if (node->obj == nullptr) {
        internal_free(node);
        return nullptr;
    }
    objectInitRecord(node->obj);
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
    object->id = scriptsNewObjectId();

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
        internal_free(node);
    }
}

int _obj_copy(Object **objectPtr, Object *source)
{
    if (source == nullptr) {
        return -1;
    }

    ObjectListNode *node = objectAllocate();
    if (node == nullptr) {
        return -1;
    }

    Object *object = node->obj;
    objectDataReset(object);
    memcpy(object, source, sizeof(*object));
    if (objectPtr != nullptr) {
        *objectPtr = object;
    }
    _obj_insert(node);

    object->id = scriptsNewObjectId();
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

// What every path that frees an object does before the record goes: its holdings, its script.
static void objectReleaseContents(Object *object)
{
    _obj_inven_free(&(object->data.inventory));
    objectRunDestroyScript(object);
}

int _obj_inven_free(Inventory *inventory)
{
    for (int index = 0; index < inventory->length; index++) {
        Object *item = inventory->items[index].item;
        if (item != nullptr) {
            item->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
            objectReleaseContents(item);
            internal_free(item);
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
    internal_free(object);
    internal_free(node);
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
    internal_free(object);
    return 0;
}

void _obj_remove_all()
{
    _scr_remove_all();

    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        ObjectListNode **link = &gObjectListHeadByTile[tile];
        while (*link != nullptr) {
            ObjectListNode *node = *link;
            Object *object = node->obj;
            if (object == nullptr || (object->flags & OBJECT_KEPT_ON_MAP_CHANGE) != 0) {
                link = &(node->next);
                continue;
            }

            objectReleaseContents(object);
            *link = node->next;
            internal_free(object);
            internal_free(node);
        }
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

    _obj_last_roof_x = -1;
    _obj_last_roof_y = -1;
    _obj_last_elev = -1;
    _obj_last_is_empty = true;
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
        gObjectFindTile++;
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

int _obj_scroll_blocking_at(int tile, int elevation)
{
    if (tile <= 0 || tile >= HEX_GRID_SIZE) {
        return -1;
    }

    for (ObjectListNode *node = gObjectListHeadByTile[tile]; node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->elevation > elevation) {
            break;
        }
        if (object->elevation == elevation && object->pid == OBJECT_PID_SCROLL_BLOCKER) {
            return 0;
        }
    }
    return -1;
}

int _obj_clear_seen()
{
    memset(_obj_seen, 0, sizeof(_obj_seen));
    return 0;
}

void objectGetRect(Object *object, Rect *rect)
{
    if (object == nullptr || rect == nullptr) {
        return;
    }
    *rect = { 0, 0, 0, 0 };
}

int objectSetFid(Object *object, int fid, Rect *rect)
{
    if (object == nullptr) {
        return -1;
    }

    if (rect == nullptr) {
        object->fid = fid;
        return 0;
    }

    Rect before;
    objectGetRect(object, &before);
    object->fid = fid;
    objectGetRect(object, rect);
    rectUnion(&before, rect, rect);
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

// The light's area, or the object's own rectangle when it had no light to spread.
static void objectAdjustLight(Object *object, int remove, Rect *rect)
{
    if (_obj_adjust_light(object, remove, rect) == -1 && rect != nullptr) {
        objectGetRect(object, rect);
    }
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
        if (rect != nullptr && tookLightOut) {
            *rect = removed;
        }
        return oldIntensity <= 0 ? -1 : 0;
    }

    object->lightIntensity = lightIntensity;
    object->lightDistance = lightDistance > LIGHT_DISTANCE_MAX ? LIGHT_DISTANCE_MAX : lightDistance;
    object->flags |= OBJECT_LIGHT_ON;
    objectAdjustLight(object, 0, rect);
    if (rect != nullptr && tookLightOut) {
        rectUnion(&removed, rect, rect);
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
    internal_free(node);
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
    objectSetLight(gDude, DUDE_LIGHT_DISTANCE, DUDE_LIGHT_INTENSITY, nullptr);
    if (partyMemberAdd(gDude) == -1) {
        debugPrint("\n  Error: Can't add Player into party!");
        fatalExit(1);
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

    if (objectsBuildUpdateAreaTables() == -1) {
        goto fail;
    }

    if (lightInit() == -1) {
        goto fail;
    }
    gObjectsLightStarted = true;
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
    _obj_remove_all();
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
    gDude = nullptr;
    gEgg = nullptr;

    objectsFreeTables();
    gObjectsWindowBuffer = nullptr;
    gObjectsInitialized = false;
}

int objectGetDistanceBetween(Object *object1, Object *object2)
{
    if (object1 == nullptr || object2 == nullptr) {
        return 0;
    }

    int distance = tileDistanceBetween(object1->tile, object2->tile);
    if ((object1->flags & OBJECT_MULTI_HEX) != 0) {
        distance--;
    }
    if ((object2->flags & OBJECT_MULTI_HEX) != 0) {
        distance--;
    }
    return distance < 0 ? 0 : distance;
}
