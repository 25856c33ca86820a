// Map files, big-endian words throughout:
//
//   offset  size  field
//        0     4  version (19 or 20; 20 written)
//        4    16  name, zero-padded (the .SAV name in a saved copy)
//       20    4   entering hex, elevation, rotation (three words)
//       32     4  local variable count (negative reads as 0)
//       36     4  map script: 1 + scripts-list row; 0 or less none
//       40     4  flags: MAP_SAVED, MAP_NO_SQUARES << elevation
//       44     4  darkness (written as 1)
//       48     4  global variable count (negative reads as 0)
//       52     4  map index (recomputed from the name on load)
//       56     4  last visit time, game ticks, unsigned
//       60   176  44 reserved words, kept
//
// then the global and local variables, 10000 square words for each elevation whose
// MAP_NO_SQUARES bit is clear, the scripts block and the objects block.
#include "map.h"

#include <algorithm>
#include <new>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unordered_set>
#include <vector>

#include "animation.h"
#include "art.h"
#include "automap.h"
#include "character_editor.h"
#include "color.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "elevator.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "interpreter.h"
#include "item.h"
#include "light.h"
#include "loadsave.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "text_object.h"
#include "tile.h"
#include "video.h"
#include "window_dialogs.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_encounter.h"

// Far above what any map's scripts ask for, far below an allocation that hurts.
static constexpr int MAP_VARS_MAX = 0x100000;
static constexpr unsigned int MAP_DAY_TICKS = 864000;
static constexpr unsigned int MAP_HOUR_TICKS = 36000;
static constexpr int MAP_SCRIPT_OBJECT_FLAGS = 0x20000005;
// The map's script and its self keep these ids from load to load, so that a timer the script
// saved finds both again. Index 0 reads as "no map script" to the combat hook. No object carries
// the self's id: the game gives ids from 5 up, a map file's objects carry their own small ones,
// -1 is an object without an id yet and -2 an event without an owner in the queue's records.
static constexpr int MAP_SCRIPT_SID = (SCRIPT_TYPE_SYSTEM << 24) | 1;
static constexpr int MAP_SCRIPT_OBJECT_ID = -3;
static constexpr int MAP_BLOOD_PID = 0x5000004;
// The list of bodies to replace starts this long and doubles as needed.
static constexpr int MAP_DEAD_BODIES_START = 100;
static constexpr int MAP_MESSAGE_NOT_LOADED = 100;  // map.msg: the title of the box
// The dead lie this many hours before the aging turns them to blood.
static constexpr int MAP_BODY_HOURS = 144;
// A load refused before anything of the running map changed.
static constexpr int MAP_LOAD_REFUSED = -2;

int gIsoWindow = -1;
static unsigned char *gIsoWindowBuffer;  // pitch = screen width
static Rect gIsoWindowRect;
static unsigned int gIsoWindowScrollTimestamp;  // ms, the last scroll that passed the pacing
static IsoWindowRefreshProc *_map_scroll_refresh = isoWindowRefreshRectGame;
static MapScrollTimeProc *gMapScrollTimeProc;  // null: the frame clock
static bool gIsoEnabled;
int gElevation;
static TileData _square_data[3];
TileData *_square[3] = { &_square_data[0], &_square_data[1], &_square_data[2] };
MapHeader gMapHeader;
int gMapSid = -1;
MapTransition gMapTransition;
int gEnteringElevation = -1;
int gEnteringTile = -1;
int gEnteringRotation = -1;
int *gMapGlobalVars;
int gMapGlobalVarsLength;
int *gMapLocalVars;
int gMapLocalVarsLength;
static Object **gMapGlobalPointers;  // one entry per global variable: its object, or null
static Object **gMapLocalPointers;
static MessageList gMapMessageList;  // "map.msg"
static char _scratchStr[64];         // area names

static void mapChangeElevation(int elevation);
static void mapResetSquares();
static int mapSave();

int isoInit()
{
    tileScrollLimitingDisable();
    tileScrollBlockingDisable();

    gIsoWindow = windowCreate(0, 0, screenGetWidth(), screenGetVisibleHeight(), 256, 10);
    if (gIsoWindow == -1) {
        debugPrint("win_add failed in iso_init\n");
        return -1;
    }

    gIsoWindowBuffer = windowGetBuffer(gIsoWindow);
    if (gIsoWindowBuffer == nullptr) {
        debugPrint("win_get_buf failed in iso_init\n");
        return -1;
    }

    if (windowGetRect(gIsoWindow, &gIsoWindowRect) != 0) {
        debugPrint("win_get_rect failed in iso_init\n");
        return -1;
    }

    if (artInit() != 0) {
        debugPrint("art_init failed in iso_init\n");
        return -1;
    }
    debugPrint(">art_init\t\t");

    int width = screenGetWidth();
    int height = screenGetVisibleHeight();
    if (tileInit(_square, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            gIsoWindowBuffer, width, height, width, isoWindowRefreshRect)
        != 0) {
        debugPrint("tile_init failed in iso_init\n");
        return -1;
    }
    debugPrint(">tile_init\t\t");

    if (objectsInit(gIsoWindowBuffer, width, height, width) != 0) {
        debugPrint("obj_init failed in iso_init\n");
        return -1;
    }
    debugPrint(">obj_init\t\t");

    colorCycleInit();
    debugPrint(">cycle_init\t\t");
    tileScrollBlockingEnable();
    tileScrollLimitingEnable();

    if (interfaceInit() != 0) {
        debugPrint("intface_init failed in iso_init\n");
        return -1;
    }
    debugPrint(">intface_init\t\t");

    elevatorsInit();
    mapMakeMapsDirectory();
    gEnteringElevation = -1;
    gEnteringTile = -1;
    gEnteringRotation = -1;
    return 0;
}

static void mapFreeGlobalVars()
{
    internal_free(gMapGlobalVars);
    internal_free(gMapGlobalPointers);
    gMapGlobalVars = nullptr;
    gMapGlobalPointers = nullptr;
    gMapGlobalVarsLength = 0;
}

void isoReset()
{
    mapFreeGlobalVars();
    mapFreeLocalVars();
    artReset();
    tileReset();
    objectsReset();
    colorCycleReset();
    interfaceReset();
    gEnteringElevation = -1;
    gEnteringTile = -1;
    gEnteringRotation = -1;
    gMapTransition = MapTransition {};
}

void isoExit()
{
    interfaceFree();
    colorCycleFree();
    objectsExit();
    tileExit();
    artExit();
    if (gIsoWindow != -1) {
        windowDestroy(gIsoWindow);
        gIsoWindow = -1;
    }
    gIsoWindowBuffer = nullptr;
    mapFreeGlobalVars();
    mapFreeLocalVars();
}

void isoWindowRefreshRect(Rect *rect)
{
    windowRefreshRect(gIsoWindow, rect);
}

void isoEnable()
{
    if (gIsoEnabled) {
        return;
    }

    textObjectsEnable();
    if (!gameUiIsDisabled()) {
        _gmouse_enable();
    }
    tickersAdd(_object_animate);
    tickersAdd(_dude_fidget);
    _scr_enable_critters();
    gIsoEnabled = true;
}

bool isoDisable()
{
    if (!gIsoEnabled) {
        return false;
    }

    _scr_disable_critters();
    tickersRemove(_dude_fidget);
    tickersRemove(_object_animate);
    _gmouse_disable(0);
    textObjectsDisable();
    gIsoEnabled = false;
    return true;
}

bool isoIsDisabled()
{
    return !gIsoEnabled;
}

void _map_init()
{
    _map_scroll_refresh = settings.system.executable == "mapper" ? isoWindowRefreshRectMapper
                                                                 : isoWindowRefreshRectGame;
    if (!messageListInit(&gMapMessageList)) {
        debugPrint("\nError initing map_msg_file!");
    } else {
        char path[COMPAT_MAX_PATH];
        snprintf(path, sizeof(path), "%smap.msg", gMessagePathPrefix);
        if (!messageListLoad(&gMapMessageList, path)) {
            debugPrint("\nError loading map_msg_file!");
        }
    }

    mapNewMap();
    tickersAdd(gameMouseRefresh);
    _gmouse_disable(0);
    windowShow(gIsoWindow);
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MAPS, &gMapMessageList);
}

void _map_exit()
{
    windowHide(gIsoWindow);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    tickersRemove(gameMouseRefresh);
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MAPS, nullptr);
    if (!messageListFree(&gMapMessageList)) {
        debugPrint("\nError exiting map_msg_file!");
    }
}

int mapSetElevation(int elevation)
{
    if ((unsigned int)elevation > 2) {
        return -1;
    }
    mapChangeElevation(elevation);
    return 0;
}

// What mapSetElevation, mapNewMap and a transition share.
static void mapChangeElevation(int elevation)
{
    bool mouseObjectsShown = false;
    if (gameMouseGetCursor() != GAME_MOUSE_CURSOR_WAIT_PLANET) {
        mouseObjectsShown = gameMouseObjectsIsVisible();
        gameMouseObjectsHide();
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    }

    if (elevation != gElevation) {
        wmMapMarkMapEntranceState(gMapHeader.index, elevation, 1);
    }

    gElevation = elevation;
    if (gDude != nullptr) {
        reg_anim_clear(gDude);
        _dude_stand(gDude, gDude->rotation, gDude->fid);
    }
    _partyMemberSyncPosition();

    if (gMapSid != -1) {
        scriptsExecMapUpdateProc();
    }

    if (mouseObjectsShown) {
        gameMouseObjectsShow();
    }
}

// The map's two variable stores share their rules; only the log text differs.
struct MapVarStore {
    int *&values;
    Object **&pointers;
    int &length;
    const char *rangeError;
};

static MapVarStore gMapGlobalStore { gMapGlobalVars, gMapGlobalPointers, gMapGlobalVarsLength,
    "ERROR: attempt to reference map var out of range: %d" };
static MapVarStore gMapLocalStore { gMapLocalVars, gMapLocalPointers, gMapLocalVarsLength,
    "ERROR: attempt to reference local var out of range: %d" };

void mapForgetObject(Object *object)
{
    for (MapVarStore *store : { &gMapGlobalStore, &gMapLocalStore }) {
        for (int index = 0; index < store->length; index++) {
            if (store->pointers[index] == object) {
                store->pointers[index] = nullptr;
                store->values[index] = 0;
            }
        }
    }
}

static int mapVarSet(MapVarStore &store, int index, const ProgramValue &value)
{
    if (index < 0 || index >= store.length) {
        debugPrint(store.rangeError, index);
        return -1;
    }

    if (value.opcode == VALUE_TYPE_PTR) {
        // The store forgets an object when it is destroyed, and so keeps only live ones: one
        // already gone is kept as the null object.
        store.values[index] = 0;
        store.pointers[index] = programValueObject(value);
    } else {
        store.values[index] = value.integerValue;
        store.pointers[index] = nullptr;
    }
    return 0;
}

static int mapVarGet(MapVarStore &store, int index, ProgramValue &value)
{
    if (index < 0 || index >= store.length) {
        debugPrint(store.rangeError, index);
        return -1;
    }

    if (store.pointers[index] != nullptr) {
        value = ProgramValue(store.pointers[index]);
    } else {
        value = ProgramValue(store.values[index]);
    }
    return 0;
}

// Both arrays get length entries; a failure leaves the count and the values as they were.
static int mapVarResize(MapVarStore &store, int length)
{
    if (length == 0) {
        internal_free(store.values);
        internal_free(store.pointers);
        store.values = nullptr;
        store.pointers = nullptr;
        store.length = 0;
        return 0;
    }

    int *values = (int *)internal_realloc(store.values, sizeof(*values) * length);
    if (values == nullptr) {
        return -1;
    }
    store.values = values;

    Object **pointers = (Object **)internal_realloc(store.pointers, sizeof(*pointers) * length);
    if (pointers == nullptr) {
        return -1;
    }
    store.pointers = pointers;
    return 0;
}

// The old variables go; count new ones, all 0 with no object. -1 without memory (none left).
static int mapVarAllocate(MapVarStore &store, int count)
{
    mapVarResize(store, 0);
    if (count == 0) {
        return 0;
    }
    if (mapVarResize(store, count) == -1) {
        mapVarResize(store, 0);
        return -1;
    }
    memset(store.values, 0, sizeof(*store.values) * count);
    memset(store.pointers, 0, sizeof(*store.pointers) * count);
    store.length = count;
    return 0;
}

int mapSetGlobalVar(int index, const ProgramValue &value)
{
    return mapVarSet(gMapGlobalStore, index, value);
}

int mapGetGlobalVar(int index, ProgramValue &value)
{
    return mapVarGet(gMapGlobalStore, index, value);
}

int mapSetLocalVar(int index, const ProgramValue &value)
{
    return mapVarSet(gMapLocalStore, index, value);
}

int mapGetLocalVar(int index, ProgramValue &value)
{
    return mapVarGet(gMapLocalStore, index, value);
}

int _map_malloc_local_var(int count)
{
    int oldLength = gMapLocalVarsLength;
    if (count < 0 || count > MAP_VARS_MAX - oldLength
        || mapVarResize(gMapLocalStore, oldLength + count) == -1) {
        debugPrint("\nError: Ran out of memory!");
        return -1;
    }

    if (count > 0) {
        memset(gMapLocalVars + oldLength, 0, sizeof(*gMapLocalVars) * count);
        memset(gMapLocalPointers + oldLength, 0, sizeof(*gMapLocalPointers) * count);
    }
    gMapLocalVarsLength = oldLength + count;
    return oldLength;
}

int mapRemoveLocalVars(int index, int count)
{
    if (index < 0 || count < 0 || count > gMapLocalVarsLength - index) {
        return -1;
    }

    if (count == 0) {
        return 0;
    }

    int tail = gMapLocalVarsLength - index - count;
    if (tail > 0) {
        memmove(
            gMapLocalVars + index, gMapLocalVars + index + count, sizeof(*gMapLocalVars) * tail);
        memmove(gMapLocalPointers + index, gMapLocalPointers + index + count,
            sizeof(*gMapLocalPointers) * tail);
    }
    gMapLocalVarsLength -= count;

    // A failed shrink keeps the larger blocks: only the count tells what is in use.
    if (mapVarResize(gMapLocalStore, gMapLocalVarsLength) == -1) {
        debugPrint("\nError in mem_realloc in scr_remove_local_vars!\n");
    }
    return 0;
}

void mapFreeLocalVars()
{
    mapVarResize(gMapLocalStore, 0);
}

void mapSetStart(int tile, int elevation, int rotation)
{
    gMapHeader.enteringTile = tile;
    gMapHeader.enteringElevation = elevation;
    gMapHeader.enteringRotation = rotation;
}

int mapSetEnteringLocation(int elevation, int tile, int rotation)
{
    gEnteringElevation = elevation;
    gEnteringTile = tile;
    gEnteringRotation = rotation;
    return 0;
}

char *mapGetName(int map, int elevation)
{
    if (map < 0 || map >= wmMapMaxCount() || (unsigned int)elevation > 2) {
        return nullptr;
    }

    MessageListItem item;
    return getmsg(&gMapMessageList, &item, 200 + 3 * map + elevation);
}

char *mapGetCityName(int map)
{
    int area;
    if (wmMatchAreaContainingMapIdx(map, &area) == -1) {
        static char unknown[] = "Error";
        return unknown;
    }

    MessageListItem item;
    return getmsg(&gMapMessageList, &item, 1500 + area);
}

const char *mapGetDistinctCityName(int map, int elevation)
{
    int area;
    if (wmMatchAreaContainingMapIdx(map, &area) == -1) {
        return nullptr;
    }
    const char *city = mapGetCityName(map);
    const char *name = mapGetName(map, elevation);
    // "Haven" before "Haven" or before "Haven, cellar" would say the town twice.
    return name != nullptr && strncmp(city, name, strlen(city)) == 0 ? nullptr : city;
}

char *_map_get_description_idx_(int map)
{
    int area;
    if (wmMatchAreaContainingMapIdx(map, &area) == 0) {
        wmGetAreaIdxName(area, _scratchStr);
    } else {
        _scratchStr[0] = '\0';
    }
    return _scratchStr;
}

bool _is_map_idx_same(int map1, int map2)
{
    int count = wmMapMaxCount();
    if (map1 < 0 || map1 >= count || map2 < 0 || map2 >= count) {
        return false;
    }
    if (!wmMapIdxIsSaveable(map1) || !wmMapIdxIsSaveable(map2)) {
        return false;
    }
    return _get_map_idx_same(map1, map2) != -1;
}

int _get_map_idx_same(int map1, int map2)
{
    int area1;
    int area2;
    if (wmMatchAreaContainingMapIdx(map1, &area1) == -1
        || wmMatchAreaContainingMapIdx(map2, &area2) == -1 || area1 != area2) {
        return -1;
    }
    return area1;
}

int _map_target_load_area()
{
    int area;
    if (wmMatchAreaContainingMapIdx(gMapHeader.index, &area) == -1) {
        return -1;
    }
    return area;
}

int mapGetCurrentMap()
{
    return gMapHeader.index;
}

static void mapResetSquares()
{
    for (TileData &data : _square_data) {
        for (int &square : data.squares) {
            square = SQUARE_EMPTY_TILE << 16 | SQUARE_EMPTY_TILE;
        }
    }
}

void mapNewMap()
{
    mapChangeElevation(0);
    tileSetCenter(MAP_START_TILE, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);

    gMapTransition = MapTransition {};
    gMapHeader.enteringTile = MAP_START_TILE;
    gMapHeader.enteringElevation = 0;
    gMapHeader.enteringRotation = 0;
    gMapHeader.localVariablesCount = 0;
    gMapHeader.version = MAP_VERSION;
    gMapHeader.name[0] = '\0';

    _obj_remove_all();
    animationStop();
    mapFreeGlobalVars();
    mapFreeLocalVars();
    mapResetSquares();
    _map_place_dude_and_mouse();
    tileWindowRefresh();
}

int mapSetTransition(MapTransition *transition)
{
    if (transition == nullptr) {
        return -1;
    }

    gMapTransition = *transition;
    if (gMapTransition.map == 0) {
        gMapTransition.map = -2;
    }
    if ((gCombatState & 0x01) != 0) {
        _game_user_wants_to_quit = 1;
    }
    return 0;
}

void mapShowLoadError(const char *name)
{
    MessageListItem item;
    const char *lines[] = { name };
    gameShowNotice(getmsg(&gMapMessageList, &item, MAP_MESSAGE_NOT_LOADED), lines, 1, 0);
}

// From its saved copy, just written, with the player where he was.
static void mapGoBack(const char *name, int tile, int elevation, int rotation)
{
    gMapTransition = MapTransition {};
    mapSetEnteringLocation(elevation, tile, rotation);
    if (mapLoadByName(name) == -1) {
        debugPrint("\nError: map: could not go back to %s", name);
        mapSetEnteringLocation(-1, -1, -1);
    }
    // Put back on the grid that led away, the player asked for the way again: not this time.
    gMapTransition = MapTransition {};
    objectSetRotation(gDude, rotation, nullptr);
    tileWindowRefresh();
    wmMapMusicStart();
}

static int mapTransitionFailed(const char *name)
{
    debugPrint("\nError: map: could not load map %s; the player stays", name);
    gMapTransition = MapTransition {};
    mapShowLoadError(name);
    gameMouseObjectsShow();
    return -1;
}

int mapHandleTransition()
{
    if (gMapTransition.map == 0) {
        return 0;
    }

    gameMouseObjectsHide();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    if ((gCombatState & 0x01) != 0) {
        return 0;
    }

    if (gMapTransition.map == -1 || gMapTransition.map == -2) {
        bool townMap = gMapTransition.map == -1;
        animationStop();
        if (townMap) {
            wmTownMap();
        } else {
            wmWorldMap();
        }
        gMapTransition = MapTransition {};
        return 0;
    }

    MapTransition transition = gMapTransition;
    if (transition.map != gMapHeader.index || transition.elevation == gElevation) {
        scriptSetFixedParam(gMapSid, transition.map);
        char name[MAP_NAME_SIZE];
        if (wmMapIdxToName(transition.map, name, sizeof(name)) == -1) {
            snprintf(name, sizeof(name), "%d", transition.map);
            return mapTransitionFailed(name);
        }
        // A map that cannot be read leaves the player where he was, on the map he was on.
        char previous[MAP_NAME_SIZE];
        snprintf(previous, sizeof(previous), "%s", gMapHeader.name);
        int tile = gDude->tile;
        int elevation = gDude->elevation;
        int rotation = gDude->rotation;
        if (mapLoadByName(name) == -1) {
            // Its file was there but unreadable: the map left behind is gone and comes back.
            if (gMapHeader.name[0] == '\0' && previous[0] != '\0') {
                mapGoBack(previous, tile, elevation, rotation);
            }
            return mapTransitionFailed(name);
        }
        wmMapMusicStart();
    }

    int current = gMapHeader.index;
    if (transition.tile != 0 && transition.tile != -1 && current != 19 && current != 37
        && (unsigned int)transition.elevation <= 2) {
        objectSetLocation(gDude, transition.tile, transition.elevation, nullptr);
        mapChangeElevation(transition.elevation);
        objectSetRotation(gDude, transition.rotation, nullptr);
    }

    if (tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW) == -1) {
        debugPrint("\nError: map: attempt to center out-of-bounds!");
    }

    gMapTransition = MapTransition {};

    int area;
    if (wmMatchAreaContainingMapIdx(gMapHeader.index, &area) == -1
        || wmTeleportToArea(area) == -1) {
        debugPrint("\nError: couldn't make jump on worldmap for map jump!");
    }
    return 0;
}

void _map_place_dude_and_mouse()
{
    _obj_clear_seen();

    if (gDude != nullptr) {
        if (((gDude->fid >> 16) & 0xFF) != 0) {
            gDude->frame = 0;
            gDude->fid = buildFid(OBJ_TYPE_CRITTER, gDude->fid & FID_INDEX_MASK, 0,
                (gDude->fid & 0xF000) >> 12, gDude->rotation + 1);
        }

        if (gDude->tile == -1) {
            objectSetLocation(gDude, gCenterTile, gElevation, nullptr);
            objectSetRotation(gDude, gMapHeader.enteringRotation, nullptr);
        }

        objectSetLight(gDude, 4, LIGHT_INTENSITY_MAX, nullptr);
        gDude->flags |= OBJECT_NOT_SAVED;
        _dude_stand(gDude, gDude->rotation, gDude->fid);
        _partyMemberSyncPosition();
    }

    gameMouseResetBouncingCursorFid();
    gameMouseObjectsShow();
}

// "MAPS\" + name, or the name itself when it begins with a backslash.
static bool mapBuildReadPath(char *path, size_t size, const char *name)
{
    int length =
        name[0] == '\\' ? snprintf(path, size, "%s", name) : snprintf(path, size, "MAPS\\%s", name);
    return length >= 0 && (size_t)length < size;
}

// The saved copy's name is joined to the maps folder: it must stay a plain file name there.
bool mapNameIsPlain(const char *name)
{
    if (name[0] == '\0' || strpbrk(name, "\\/:") != nullptr) {
        return false;
    }
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// "<patches>\MAPS\<name><suffix>", anchored so that the file API opens exactly that file rather
// than searching its folders.
static bool mapBuildSavePath(char *path, size_t size, const char *name, const char *suffix)
{
    const char *patches = settings.system.master_patches.c_str();
    bool anchored = patches[0] == '/' || patches[0] == '\\' || patches[0] == '.'
        || (patches[0] != '\0' && patches[1] == ':');
    int length =
        snprintf(path, size, "%s%s\\MAPS\\%s%s", anchored ? "" : ".\\", patches, name, suffix);
    return length >= 0 && (size_t)length < size;
}

void mapMakeMapsDirectory()
{
    const char *patches = settings.system.master_patches.c_str();
    compat_mkdir(patches);

    char path[COMPAT_MAX_PATH];
    int length = snprintf(path, sizeof(path), "%s\\MAPS", patches);
    if (length >= 0 && length < (int)sizeof(path)) {
        compat_mkdir(path);
    }
}

static int mapLoadUpperCased(char *name, bool musicForSavedCopy);
static int mapLoadFile(const char *name, bool returning);
static int mapLoadSavedCopy(const char *name);
static int mapLoadStream(XFile *stream, bool returning);
static int mapRunExit();
static int mapSaveLeft(int protosSaved);

int mapLoadByName(const char *name)
{
    if (name == nullptr) {
        return -1;
    }

    // Names come from scripts and literals: the caller's string stays as it is.
    char upper[COMPAT_MAX_PATH];
    if (strlen(name) >= sizeof(upper)) {
        debugPrint("\nError: map name too long: %.32s", name);
        return -1;
    }
    strcpy(upper, name);
    compat_strupr(upper);
    return mapLoadUpperCased(upper, true);
}

int mapLoadById(int map)
{
    scriptSetFixedParam(gMapSid, map);

    char name[MAP_NAME_SIZE];
    if (wmMapIdxToName(map, name, sizeof(name)) == -1) {
        return -1;
    }
    name[sizeof(name) - 1] = '\0';
    compat_strupr(name);

    int rc = mapLoadUpperCased(name, false);
    if (rc == 0) {
        wmMapMusicStart();
    }
    return rc;
}

// A saved copy refused for want of object ids is not replaced by the map's own file: that would
// start the map over.
static int mapLoadUpperCased(char *name, bool musicForSavedCopy)
{
    int rc = -1;
    char path[COMPAT_MAX_PATH];

    if (strstr(name, ".MAP") != nullptr) {
        char savedName[COMPAT_MAX_PATH];
        if (strlen(name) + 4 < sizeof(savedName)) {
            _strmfe(savedName, name, "SAV");
            if (mapBuildReadPath(path, sizeof(path), savedName)) {
                XFile *stream = fileOpen(path, "rb");
                if (stream != nullptr) {
                    fileClose(stream);
                    rc = mapLoadSavedCopy(name);
                    if (rc == MAP_LOAD_REFUSED) {
                        return -1;
                    }
                    if (musicForSavedCopy) {
                        wmMapMusicStart();
                    }
                }
            }
        }
    }

    if (rc == -1) {
        rc = mapLoadFile(name, false);
    }
    return rc == 0 ? 0 : -1;
}

// MAPS\name, upper-cased; returning: a saved copy comes back and ages. 0, -1, or
// MAP_LOAD_REFUSED.
static int mapLoadFile(const char *name, bool returning)
{
    char path[COMPAT_MAX_PATH];
    if (!mapBuildReadPath(path, sizeof(path), name)) {
        return -1;
    }
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    int rc = mapLoadStream(stream, returning);
    fileClose(stream);

    if (rc == 0) {
        snprintf(gMapHeader.name, sizeof(gMapHeader.name), "%.15s", name);
        if (gDude != nullptr) {
            gDude->data.critter.whoHitMe = nullptr;
        }
    }
    return rc;
}

// Whether the aging turns the critter to blood once dead, and heals it while alive.
static bool mapCritterAges(Object *critter)
{
    return critterGetKillType(critter) != 10 && !_critter_flag_check(critter->pid, 0x200);
}

// Heals the living, and after six days puts blood where the dead lay. 0, or -1 (logged).
static int mapAgeCritters(int hours)
{
    std::vector<Object *> bodies;
    try {
        bodies.reserve(MAP_DEAD_BODIES_START);
    } catch (const std::bad_alloc &) {
        debugPrint("\nError: Out of Memory!");
        debugPrint("\nError: Critter aging failed on map load!");
        return -1;
    }

    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object == gDude || pidGetType(object->pid) != PROTO_TYPE_CRITTER) {
            continue;
        }

        bool aged = mapCritterAges(object);
        if (!critterIsDead(object)) {
            if (objectIsPartyMember(object)) {
                continue;
            }
            object->data.critter.maneuver &= ~0x04;
            if (aged) {
                _critter_heal_hours(object, hours);
            }
        } else if (hours > MAP_BODY_HOURS && aged) {
            try {
                if (bodies.size() == bodies.capacity()) {
                    bodies.reserve(bodies.capacity() * 2);
                }
                bodies.push_back(object);
            } catch (const std::bad_alloc &) {
                debugPrint("\nError: Out of Memory!");
                debugPrint("\nError: Critter aging failed on map load!");
                return -1;
            }
        }
    }

    for (Object *body : bodies) {
        // Without a pool the body stays, with all it holds.
        Object *blood;
        if (objectCreateWithPid(&blood, MAP_BLOOD_PID) == -1) {
            debugPrint("\nError: Critter aging failed on map load!");
            return -1;
        }
        // What could not be dropped stays with the body, which stays too.
        if (!_critter_flag_check(body->pid, 0x40) && itemDropAll(body, body->tile) == -1) {
            debugPrint("\nError: a body of six days keeps what it could not drop");
            objectDestroy(blood, nullptr);
            continue;
        }
        objectSetLocation(blood, body->tile, body->elevation, nullptr);

        int frame = randomBetween(0, 3);
        if (_critter_flag_check(body->pid, CRITTER_FLAG_NO_FLATTEN)) {
            frame += 6;
        } else {
            int killType = critterGetKillType(body);
            frame += killType == 7 || killType == 12 ? 0 : 3;
        }
        objectSetFrame(blood, frame, nullptr);

        reg_anim_clear(body);
        objectDestroy(body, nullptr);
    }
    return 0;
}

int mapLoadSaved(const char *name)
{
    return mapLoadSavedCopy(name) == 0 ? 0 : -1;
}

// 0, -1, or MAP_LOAD_REFUSED, when the running map is as it was.
static int mapLoadSavedCopy(const char *name)
{
    debugPrint("\nMAP: Loading SAVED map.");

    char savedName[COMPAT_MAX_PATH];
    if (name == nullptr || strlen(name) + 4 >= sizeof(savedName)) {
        return -1;
    }
    _strmfe(savedName, name, "SAV");
    char upper[COMPAT_MAX_PATH];
    strcpy(upper, savedName);
    compat_strupr(upper);

    int rc = mapLoadFile(upper, true);
    if (rc == MAP_LOAD_REFUSED) {
        return rc;
    }
    // The copy is loaded by its file name; the map goes on under its own.
    if (rc == 0 && compat_stricmp(gMapHeader.name, savedName) == 0) {
        char mapName[COMPAT_MAX_PATH];
        _strmfe(mapName, savedName, "MAP");
        compat_strupr(mapName);
        snprintf(gMapHeader.name, sizeof(gMapHeader.name), "%.15s", mapName);
    }

    unsigned int now = gameTimeGetTime();
    if (now >= gMapHeader.lastVisitTime) {
        unsigned int elapsed = now - gMapHeader.lastVisitTime;
        if (elapsed >= MAP_DAY_TICKS) {
            objectUnjamAll();
        }

        // The load counted the ids the aging takes; the map's scripts may have taken some since.
        // Bodies left unturned stay as they are, and the map is entered all the same.
        int hours = (int)(elapsed / MAP_HOUR_TICKS);
        if (wmMapDeadBodiesAge() && hours >= 1) {
            mapAgeCritters(hours);
        }
    }

    if (!wmMapIsSaveable()) {
        debugPrint("\nDestroying RANDOM encounter map.");
        _MapDirEraseFile_("MAPS\\", savedName);
    }
    return rc;
}

static int mapHeaderRead(MapHeader *header, XFile *stream)
{
    if (fileReadInt32(stream, &(header->version)) == -1
        || fileReadFixedLengthString(stream, header->name, MAP_NAME_SIZE) == -1) {
        return -1;
    }
    // The name is used as a string everywhere: it ends inside its field.
    header->name[MAP_NAME_SIZE - 1] = '\0';

    int *words[] = { &(header->enteringTile), &(header->enteringElevation),
        &(header->enteringRotation), &(header->localVariablesCount), &(header->scriptIndex),
        &(header->flags), &(header->darkness), &(header->globalVariablesCount), &(header->index) };
    for (int *word : words) {
        if (fileReadInt32(stream, word) == -1) {
            return -1;
        }
    }
    if (fileReadUInt32(stream, &(header->lastVisitTime)) == -1
        || fileReadInt32List(stream, header->reserved, 44) == -1) {
        return -1;
    }

    if (header->localVariablesCount < 0) {
        header->localVariablesCount = 0;
    }
    if (header->globalVariablesCount < 0) {
        header->globalVariablesCount = 0;
    }
    return 0;
}

static int mapHeaderWrite(const MapHeader *header, const char *name, XFile *stream)
{
    unsigned char nameField[MAP_NAME_SIZE] = {};
    memcpy(nameField, name, strnlen(name, MAP_NAME_SIZE - 1));

    if (fileWriteInt32(stream, header->version) == -1
        || fileWriteUInt8List(stream, nameField, MAP_NAME_SIZE) == -1) {
        return -1;
    }

    int words[] = { header->enteringTile, header->enteringElevation, header->enteringRotation,
        header->localVariablesCount, header->scriptIndex, header->flags, header->darkness,
        header->globalVariablesCount, header->index };
    if (fileWriteInt32List(stream, words, (int)(sizeof(words) / sizeof(words[0]))) == -1
        || fileWriteUInt32(stream, header->lastVisitTime) == -1
        || fileWriteInt32List(stream, header->reserved, 44) == -1) {
        return -1;
    }
    return 0;
}

// Counts come from the file: a count the rest of the file cannot hold fails before allocating.
static bool mapWordsFit(XFile *stream, int count)
{
    if (count > MAP_VARS_MAX) {
        return false;
    }
    long size = fileGetSize(stream);
    long position = fileTell(stream);
    if (size < 0 || position < 0) {
        return true;
    }
    return (long long)count * 4 <= (long long)size - position;
}

static const char *mapReadVars(
    XFile *stream, MapVarStore &store, int count, const char *allocateError, const char *readError)
{
    if (!mapWordsFit(stream, count) || mapVarAllocate(store, count) == -1) {
        return allocateError;
    }
    if (count > 0 && fileReadInt32List(stream, store.values, count) == -1) {
        return readError;
    }
    return nullptr;
}

// The .GAM file beside a fresh map: "maps\" + the name without ".MAP" + ".GAM".
static void mapReadGlobalVarsFile()
{
    char name[MAP_NAME_SIZE];
    strcpy(name, gMapHeader.name);
    char *extension = strstr(name, ".MAP");
    if (extension == nullptr) {
        extension = strstr(name, ".map");
    }
    if (extension != nullptr) {
        *extension = '\0';
    }

    // The name comes from the file: it must not reach outside the maps folder.
    if (!compat_path_is_confined(name)) {
        debugPrint("\nError: map: refusing to read variables of %s", name);
        return;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "maps\\%s.GAM", name);
    if (globalVarsRead(path, "MAP_GLOBAL_VARS:", &gMapGlobalVarsLength, &gMapGlobalVars) == -1) {
        return;
    }

    // The pointer entries follow the new count.
    internal_free(gMapGlobalPointers);
    gMapGlobalPointers = nullptr;
    if (gMapGlobalVarsLength > 0) {
        gMapGlobalPointers =
            (Object **)internal_malloc(sizeof(*gMapGlobalPointers) * gMapGlobalVarsLength);
        if (gMapGlobalPointers != nullptr) {
            memset(gMapGlobalPointers, 0, sizeof(*gMapGlobalPointers) * gMapGlobalVarsLength);
        } else {
            internal_free(gMapGlobalVars);
            gMapGlobalVars = nullptr;
            gMapGlobalVarsLength = 0;
        }
    }
    gMapHeader.globalVariablesCount = gMapGlobalVarsLength;
}

static const char *mapStartMapScript()
{
    // A record the map file left under the map script's id goes: two may not share it.
    scriptRemoveAllWithSid(MAP_SCRIPT_SID);
    Script *script;
    int sid;
    if (scriptAdd(&sid, SCRIPT_TYPE_SYSTEM) == -1 || scriptGetScript(sid, &script) == -1) {
        return "Error creating new map script";
    }
    script->sid = MAP_SCRIPT_SID;
    gMapSid = MAP_SCRIPT_SID;

    Object *object;
    // Its id is its own: a map loads when the counter has none left.
    if (objectCreateWithFixedId(
            &object, buildFid(OBJ_TYPE_MISC, 12, 0, 0, 0), -1, MAP_SCRIPT_OBJECT_ID)
        == -1) {
        return "Error creating new map script";
    }
    object->flags |= MAP_SCRIPT_OBJECT_FLAGS;
    objectSetLocation(object, 1, 0, nullptr);
    object->sid = gMapSid;

    script->fixedParam = (gMapHeader.flags & MAP_SAVED) == 0 ? 1 : 0;
    script->flags |= SCRIPT_FLAG_NOT_SAVED;
    script->index = gMapHeader.scriptIndex - 1;
    script->ownerId = object->id;
    script->self = object;

    _scr_spatials_disable();
    scriptExecProc(gMapSid, SCRIPT_PROC_MAP_ENTER);
    _scr_spatials_enable();
    return nullptr;
}

// Steps from the header to the art warm-up; the failure text, or null.
static const char *mapLoadContents(XFile *stream)
{
    if (stream == nullptr) {
        return "Invalid file handle";
    }

    MapHeader header;
    if (mapHeaderRead(&header, stream) == -1) {
        return "Error reading header";
    }
    if (header.version != 19 && header.version != 20) {
        return "Invalid map version";
    }
    gMapHeader = header;

    if (gEnteringElevation == -1) {
        gEnteringElevation = gMapHeader.enteringElevation;
        gEnteringTile = gMapHeader.enteringTile;
        gEnteringRotation = gMapHeader.enteringRotation;
    }

    _obj_remove_all();

    const char *error = mapReadVars(stream, gMapGlobalStore, gMapHeader.globalVariablesCount,
        "Error allocating global vars", "Error loading global vars");
    if (error == nullptr) {
        error = mapReadVars(stream, gMapLocalStore, gMapHeader.localVariablesCount,
            "Error allocating local vars", "Error loading local vars");
    }
    if (error != nullptr) {
        return error;
    }

    mapResetSquares();
    for (int elevation = 0; elevation < 3; elevation++) {
        if ((gMapHeader.flags & (MAP_NO_SQUARES << elevation)) != 0) {
            continue;
        }
        int *squares = _square_data[elevation].squares;
        if (fileReadInt32List(stream, squares, SQUARE_GRID_SIZE) == -1) {
            return "Error loading local vars";
        }
        for (int index = 0; index < SQUARE_GRID_SIZE; index++) {
            squares[index] &= ~SQUARE_ROOF_HIDDEN;
        }
    }

    if (scriptLoadAll(stream) == -1) {
        return "Error reading scripts";
    }
    objectDataSetReadVersion(gMapHeader.version);
    int objectsRead = objectLoadAll(stream);
    objectDataSetReadVersion(OBJECT_DATA_VERSION);
    if (objectsRead == -1) {
        return "Error reading objects";
    }

    // No attacker word may stay a bare number: the next save or team change would follow it.
    objectResolveAttackerIds();
    bool saved = (gMapHeader.flags & MAP_SAVED) != 0;

    // Setting the elevation stands the player again where the map left behind had him, and on
    // this map that hex may hold an exit grid he never walked onto.
    objectSetLocation(gDude, gEnteringTile, gEnteringElevation, nullptr);
    if (mapSetElevation(gEnteringElevation) == -1) {
        return "Error setting map elevation";
    }
    if (tileSetCenter(gEnteringTile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS) == -1) {
        return "Error setting tile center";
    }

    lightSetAmbientIntensity(LIGHT_INTENSITY_MAX, false);
    objectSetLocation(gDude, gCenterTile, gElevation, nullptr);
    objectSetRotation(gDude, gEnteringRotation, nullptr);
    gMapHeader.index = wmMapMatchNameToIdx(gMapHeader.name);

    if (!saved) {
        mapReadGlobalVarsFile();
    }

    scriptsEnable();
    if (gMapHeader.scriptIndex > 0) {
        error = mapStartMapScript();
        if (error != nullptr) {
            return error;
        }
    }
    if (wmSetupRandomEncounter() == -1) {
        return "Error Setting up random encounter";
    }

    _obj_preload_art_cache(gMapHeader.flags);
    return nullptr;
}

// The ids of what a map change keeps (the player, the party) and all they hold: a saved copy's
// object that holds one of them takes a fresh id.
static std::unordered_set<int> mapKeptIds()
{
    std::unordered_set<int> ids;
    auto keep = [&](Object *object) { ids.insert(object->id); };
    objectVisitEveryObject([&](Object *object) {
        if ((object->flags & OBJECT_KEPT_ON_MAP_CHANGE) != 0) {
            keep(object);
            objectVisitInside(object, keep);
        }
    });
    return ids;
}

// Counts what the load of the file takes from the id counter: the map's own objects take fresh
// ids where theirs may be taken already (objectLoadAll), a saved copy's objects where another
// holds theirs, a saved copy coming back after six days turns each of its dead to a pool of blood
// and drops what the body held unit by unit, each unit of a stack a copy with all it holds
// (mapAgeCritters), and the encounter chosen on the world map is set up on whatever map comes
// next (wmSetupRandomEncounter). -1 when the file fails before the count is whole: the load
// reports it.
static int mapCountIds(XFile *stream, bool returning, int *after, int *needed)
{
    MapHeader header;
    if (mapHeaderRead(&header, stream) == -1 || (header.version != 19 && header.version != 20)) {
        return -1;
    }
    const bool saved = (header.flags & MAP_SAVED) != 0;
    const unsigned int now = gameTimeGetTime();
    char name[MAP_NAME_SIZE];
    strcpy(name, header.name);
    const bool aging = returning && saved && now >= header.lastVisitTime
        && (now - header.lastVisitTime) / MAP_HOUR_TICKS > (unsigned int)MAP_BODY_HOURS
        && wmMapIdxDeadBodiesAge(wmMapMatchNameToIdx(name));
    const int last = scriptsGetLastObjectId();
    *after = last;
    *needed = wmRandomEncounterIdsNeeded();

    long words = (long)header.globalVariablesCount + header.localVariablesCount;
    for (int elevation = 0; elevation < 3; elevation++) {
        if ((header.flags & (MAP_NO_SQUARES << elevation)) == 0) {
            words += SQUARE_GRID_SIZE;
        }
    }
    if (fileSeek(stream, words * 4, SEEK_CUR) != 0) {
        return -1;
    }

    // The readers take the file's kind from the running header.
    MapHeader running = gMapHeader;
    gMapHeader = header;
    objectDataSetReadVersion(header.version);
    std::unordered_set<int> kept;
    if (saved) {
        kept = mapKeptIds();
    }
    Object *body = nullptr;  // the record read past that the aging turns to blood
    int units = 0;           // the copies a unit of the body's stack read past takes
    std::unordered_set<const Object *> inStack;  // records read past inside that stack
    int rc = scriptReadPastAll(stream);
    if (rc == 0) {
        rc = objectReadPastAll(stream, [&](Object *record, Object *holder, int quantity) {
            bool counted = scriptsIsCounterId(record->id);
            if (saved) {
                // The copy's ids stay, and the counter passes them; one held already is renamed.
                if (counted) {
                    *after = std::max(*after, record->id);
                }
                if (!kept.insert(record->id).second) {
                    (*needed)++;
                }
                if (!aging) {
                    return;
                }
                if (holder == nullptr) {
                    body = pidGetType(record->pid) == PROTO_TYPE_CRITTER && critterIsDead(record)
                            && mapCritterAges(record)
                        ? record
                        : nullptr;
                    *needed += body != nullptr ? 1 : 0;
                    units = 0;
                    inStack.clear();
                } else if (holder == body) {
                    bool dropped =
                        !_critter_flag_check(body->pid, 0x40) && record->pid != PROTO_ID_MONEY;
                    units = dropped ? quantity - 1 : 0;
                    inStack.clear();
                    inStack.insert(record);
                    *needed += units;
                } else if (body != nullptr && inStack.count(holder) != 0) {
                    inStack.insert(record);
                    *needed += units;
                }
            } else if (counted && record->id > last && !objectIdInUse(record->id)
                && kept.insert(record->id).second) {
                *after = std::max(*after, record->id);
            } else {
                (*needed)++;
            }
        });
    }
    objectDataSetReadVersion(OBJECT_DATA_VERSION);
    gMapHeader = running;
    return rc;
}

// Whether the load of the file can finish: read past from where the stream stands, which is put
// back there. -1 (logged) when it could not for want of object ids; a fault in the file is left to
// the load, which reports it.
static int mapCheckIds(XFile *stream, bool returning)
{
    long start = fileTell(stream);
    if (start < 0) {
        return 0;
    }
    int after;
    int needed;
    bool counted = mapCountIds(stream, returning, &after, &needed) == 0;
    if (fileSeek(stream, start, SEEK_SET) != 0) {
        debugPrint("\nError: map: the file cannot be read again from its start");
        return -1;
    }
    if (counted && !scriptsObjectIdsAreLeft(after, needed)) {
        debugPrint("\nError: map: the map takes %d object ids and not as many are left; the "
                   "player stays",
            needed);
        return -1;
    }
    return 0;
}

int mapLoad(XFile *stream)
{
    return mapLoadStream(stream, false) == 0 ? 0 : -1;
}

// What the load cannot finish is refused before anything of the running map goes.
static int mapLoadStream(XFile *stream, bool returning)
{
    if (stream != nullptr && mapCheckIds(stream, returning) == -1) {
        return MAP_LOAD_REFUSED;
    }
    if (gMapHeader.name[0] != '\0') {
        // The exit procedures may make objects: the count again once they have, and the player
        // stays on the map they left him, his party as it was.
        int protosSaved = mapRunExit();
        if (stream != nullptr && mapCheckIds(stream, returning) == -1) {
            partyMemberPrepUndo();
            return MAP_LOAD_REFUSED;
        }
        mapSaveLeft(protosSaved);
    }

    backgroundSoundLoad("wind2", 12, 13, 16);
    isoDisable();
    _partyMemberPrepLoad();
    _gmouse_disable_scrolling();
    int cursor = gameMouseGetCursor();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    fileSetReadProgressHandler(gameMouseRefreshImmediately, 0x8000);
    tileDisable();
    if (gIsoWindow != -1) {
        windowFill(gIsoWindow, 0, 0, rectGetWidth(&gIsoWindowRect), rectGetHeight(&gIsoWindowRect),
            _colorTable[0]);
        windowShow(gIsoWindow);
    }
    animationStop();
    scriptsDisable();
    gMapSid = -1;

    int rc = 0;
    const char *error = mapLoadContents(stream);
    if (error != nullptr) {
        char message[100];
        snprintf(message, sizeof(message), "%s while loading map.", error);
        debugPrint("%s", message);
        mapNewMap();
        // The player stays with the empty map, not where the old one left him.
        objectSetLocation(gDude, gCenterTile, gElevation, nullptr);
        rc = -1;
    }

    _partyMemberRecoverLoad();
    interfaceBarShow();
    _proto_dude_update_gender();
    _map_place_dude_and_mouse();
    fileSetReadProgressHandler(nullptr, 0);
    isoEnable();
    _gmouse_disable_scrolling();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    if (scriptsExecStartProc() == -1) {
        debugPrint("\n   Error: scr_load_all_scripts failed!");
    }
    scriptsExecMapEnterProc();
    scriptsExecMapUpdateProc();
    tileEnable();

    if (gMapTransition.map < 1) {
        tileWindowRefresh();
    } else if (gMapTransition.rotation >= 0) {
        objectSetRotation(gDude, gMapTransition.rotation, nullptr);
    }

    gameTimeScheduleUpdateEvent();
    if (_gsound_sfx_q_start() == -1) {
        rc = -1;
    }
    wmMapMarkVisited(gMapHeader.index);
    wmMapMarkMapEntranceState(gMapHeader.index, gElevation, 1);
    if (wmCheckGameAreaEvents() != 0) {
        rc = -1;
    }

    fileSetReadProgressHandler(nullptr, 0);
    if (!gameUiIsDisabled()) {
        _gmouse_enable_scrolling();
    }
    gameMouseSetCursor(cursor);
    gEnteringElevation = -1;
    gEnteringTile = -1;
    gEnteringRotation = -1;
    gameMovieFadeOut();
    gMapHeader.version = MAP_VERSION;
    return rc;
}

// The map's side of leaving it: the party's prototypes are kept, the map's timers that end with
// it go, the party's scripts are put aside and the exit procedures run. -1 when the prototypes
// could not be kept.
static int mapRunExit()
{
    animationStop();
    int protosSaved = _partyMemberSaveProtos();
    _queue_leaving_map();
    _partyMemberPrepLoad();
    _partyMemberPrepItemSaveAll();
    scriptsExecMapExitProc();
    gameTimeScheduleUpdateEvent();
    _obj_reset_roof();
    return protosSaved;
}

// The map left once its exit procedures have run: saved, unless the world map keeps no copy of
// it, and emptied.
static int mapSaveLeft(int protosSaved)
{
    gMapHeader.flags |= MAP_SAVED;
    gMapHeader.lastVisitTime = gameTimeGetTime();
    if (!wmMapIsSaveable()) {
        debugPrint("\nNot saving RANDOM encounter map.");
        char savedName[COMPAT_MAX_PATH];
        _strmfe(savedName, gMapHeader.name, "SAV");
        _MapDirEraseFile_("MAPS\\", savedName);
        return protosSaved;
    }

    int rc = mapSave();
    gMapHeader.name[0] = '\0';
    _obj_remove_all();
    _proto_remove_all();
    mapResetSquares();
    gameTimeScheduleUpdateEvent();
    return protosSaved == 0 ? rc : -1;
}

int _map_save_in_game(bool leaving)
{
    if (gMapHeader.name[0] == '\0') {
        return 0;
    }
    if (leaving) {
        return mapSaveLeft(mapRunExit());
    }
    animationStop();
    int protosSaved = _partyMemberSaveProtos();
    gMapHeader.flags |= MAP_SAVED;
    gMapHeader.lastVisitTime = gameTimeGetTime();
    int rc = mapSave();
    return protosSaved == 0 ? rc : -1;
}

// Bit MAP_NO_SQUARES << elevation: all floors and roofs empty and nothing there to save.
static int mapEmptyElevationFlags()
{
    int flags = 0;
    for (int elevation = 0; elevation < 3; elevation++) {
        bool empty = true;
        for (int square : _square_data[elevation].squares) {
            if ((square & FID_INDEX_MASK) != SQUARE_EMPTY_TILE
                || ((square >> 16) & FID_INDEX_MASK) != SQUARE_EMPTY_TILE) {
                empty = false;
                break;
            }
        }
        for (Object *object = objectFindFirstAtElevation(elevation); empty && object != nullptr;
             object = objectFindNextAtElevation()) {
            if ((object->flags & OBJECT_NOT_SAVED) == 0) {
                empty = false;
            }
        }
        if (empty) {
            flags |= MAP_NO_SQUARES << elevation;
        }
    }
    return flags;
}

static void mapShowSaveError(const char *format, const char *mapName)
{
    char message[80];
    snprintf(message, sizeof(message), format, mapName);
    _win_msg(message, 80, 80, _colorTable[31 << 10]);
}

static int mapWriteContents(XFile *stream, const char *savedName)
{
    if (mapHeaderWrite(&gMapHeader, savedName, stream) == -1
        || (gMapGlobalVarsLength > 0
            && fileWriteInt32List(stream, gMapGlobalVars, gMapGlobalVarsLength) == -1)
        || (gMapLocalVarsLength > 0
            && fileWriteInt32List(stream, gMapLocalVars, gMapLocalVarsLength) == -1)) {
        return -1;
    }

    for (int elevation = 0; elevation < 3; elevation++) {
        if ((gMapHeader.flags & (MAP_NO_SQUARES << elevation)) == 0
            && fileWriteInt32List(stream, _square_data[elevation].squares, SQUARE_GRID_SIZE)
                == -1) {
            return -1;
        }
    }

    if (scriptSaveAll(stream) == -1) {
        mapShowSaveError("Error saving scripts in %s", gMapHeader.name);
        return -1;
    }
    if (objectSaveAll(stream) == -1) {
        mapShowSaveError("Error saving objects in %s", gMapHeader.name);
        return -1;
    }
    return 0;
}

// Writes a temporary file beside the saved copy and puts it in the copy's place only once it
// is whole: a failed write must not cost the player the map's state of the last visit.
static int mapSave()
{
    if (gMapHeader.name[0] == '\0') {
        debugPrint("\nError: map_save: map header corrupt!");
        return -1;
    }

    debugPrint("\n Saving \".SAV\" map.");

    char savedName[COMPAT_MAX_PATH];
    _strmfe(savedName, gMapHeader.name, "SAV");
    if (!mapNameIsPlain(gMapHeader.name) || !mapNameIsPlain(savedName)) {
        debugPrint("\nError: map_save: refusing to write %s outside the maps folder", savedName);
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    char temporaryPath[COMPAT_MAX_PATH];
    if (!mapBuildSavePath(path, sizeof(path), savedName, "")
        || !mapBuildSavePath(temporaryPath, sizeof(temporaryPath), savedName, ".tmp")) {
        debugPrint("Unable to open %s to write!", savedName);
        return -1;
    }

    mapMakeMapsDirectory();
    XFile *stream = fileOpen(temporaryPath, "wb");
    if (stream == nullptr) {
        debugPrint("Unable to open %s to write!", savedName);
        return -1;
    }

    scriptsDisable();
    gMapHeader.flags &= ~(MAP_NO_SQUARES | MAP_NO_SQUARES << 1 | MAP_NO_SQUARES << 2);
    gMapHeader.flags |= mapEmptyElevationFlags();
    gMapHeader.darkness = 1;
    gMapHeader.localVariablesCount = gMapLocalVarsLength;
    gMapHeader.globalVariablesCount = gMapGlobalVarsLength;

    bool written = mapWriteContents(stream, savedName) == 0;
    scriptsEnable();
    written = fileClose(stream) == 0 && written;
    written = written && compat_rename(temporaryPath, path) == 0;

    if (written) {
        debugPrint("%s saved.", savedName);
    } else {
        compat_remove(temporaryPath);
        debugPrint("\nError: map_save: %s not written, the last copy kept", savedName);
    }

    char mapName[COMPAT_MAX_PATH];
    _strmfe(mapName, savedName, "MAP");
    snprintf(gMapHeader.name, sizeof(gMapHeader.name), "%.15s", mapName);
    automapSaveCurrent();
    return written ? 0 : -1;
}

// View scrolling.

static void isoWindowRefreshLayers(Rect *rect, bool grid)
{
    Rect area;
    if (gIsoWindowBuffer == nullptr || rectIntersection(rect, &gIsoWindowRect, &area) == -1) {
        return;
    }
    tileRenderLayers(gIsoWindowBuffer, rectGetWidth(&gIsoWindowRect), &area, gElevation, grid);
}

void isoWindowRefreshRectGame(Rect *rect)
{
    isoWindowRefreshLayers(rect, false);
}

void isoWindowRefreshRectMapper(Rect *rect)
{
    isoWindowRefreshLayers(rect, true);
}

void mapScrollSetTimeProc(MapScrollTimeProc *proc)
{
    gMapScrollTimeProc = proc;
}

// Redraws the edge a step of delta pixels along one axis brought into view: |delta| + 1 lines
// across the whole window.
static void mapScrollRefreshStrip(int delta, int Rect::*low, int Rect::*high)
{
    Rect strip = gIsoWindowRect;
    if (delta > 0) {
        strip.*low = strip.*high - delta;
    } else {
        strip.*high = strip.*low - delta;
    }
    _map_scroll_refresh(&strip);
}

int mapScroll(int dx, int dy)
{
    unsigned int now = gMapScrollTimeProc != nullptr ? gMapScrollTimeProc() : getTicks();
    if (now >= gIsoWindowScrollTimestamp && now - gIsoWindowScrollTimestamp <= 32) {
        return -2;
    }
    gIsoWindowScrollTimestamp = now;

    int screenDx = 32 * dx;
    int screenDy = 24 * dy;
    if (screenDx == 0 && screenDy == 0) {
        return -1;
    }

    gameMouseObjectsHide();

    int centerX;
    int centerY;
    tileToScreenXY(gCenterTile, &centerX, &centerY, gElevation);
    int tile = tileFromScreenXY(centerX + screenDx + 16, centerY + screenDy + 8, gElevation);
    if (tile == -1 || tileSetCenter(tile, 0) == -1) {
        return -1;
    }
    if (gIsoWindowBuffer == nullptr) {
        return 0;  // no view's window (tools, tests): only the centre moves
    }

    // Rows are copied in the order that never reads a row already overwritten.
    int pitch = rectGetWidth(&gIsoWindowRect);
    int height = rectGetHeight(&gIsoWindowRect);
    int width = screenDx != 0 ? pitch - 32 : pitch;
    int rows = screenDy != 0 ? height - 24 : height;
    unsigned char *src = gIsoWindowBuffer + (screenDy > 0 ? pitch * 24 : 0);
    unsigned char *dest = gIsoWindowBuffer + (screenDy < 0 ? pitch * 24 : 0);
    int stride = pitch;
    if (screenDy < 0) {
        src += pitch * (rows - 1);
        dest += pitch * (rows - 1);
        stride = -pitch;
    }
    if (screenDx > 0) {
        src += 32;
    } else if (screenDx < 0) {
        dest += 32;
    }
    for (int row = 0; row < rows; row++) {
        memmove(dest, src, width);
        src += stride;
        dest += stride;
    }

    if (screenDx != 0) {
        mapScrollRefreshStrip(screenDx, &Rect::left, &Rect::right);
    }
    if (screenDy != 0) {
        mapScrollRefreshStrip(screenDy, &Rect::top, &Rect::bottom);
    }

    windowRefresh(gIsoWindow);
    return 0;
}
