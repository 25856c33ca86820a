#pragma once
// The map being played: the map window and the world model's start-up, its elevation, squares,
// header and script variables, the entering location, map transitions, map and area names, and
// the map files (.map and the saved copy .SAV of a visited map) with their loading and saving.
#include "geometry.h"

struct Object;
struct ProgramValue;
struct TileData;
struct XFile;

// MapHeader::flags.
static constexpr int MAP_SAVED = 0x01;  // read from the saved copy, not the map's own file
// Elevation e has no squares in the file: MAP_NO_SQUARES << e.
static constexpr int MAP_NO_SQUARES = 0x02;

static constexpr int MAP_VERSION = 20;        // written; 19 is read too
static constexpr int MAP_NAME_SIZE = 16;      // terminator included
static constexpr int MAP_START_TILE = 20100;  // where an empty map centres the view
static constexpr int MAP_HEADER_SIZE = 236;   // bytes on disk

// The map file's header, field by field (the byte layout is in map.cc).
struct MapHeader {
    int version;
    char name[MAP_NAME_SIZE];  // empty: no map loaded
    int enteringTile;
    int enteringElevation;
    int enteringRotation;
    int localVariablesCount;
    int scriptIndex;  // 1 + the scripts-list row; 0 or less for none
    int flags;        // MAP_SAVED, MAP_NO_SQUARES << elevation
    int darkness;
    int globalVariablesCount;
    int index;                   // in the world map's map table
    unsigned int lastVisitTime;  // game ticks
    int reserved[44];            // kept and written back as read
};

// A pending map change. map: 0 none, -1 the town map, -2 the world map, above 0 a map index.
struct MapTransition {
    int map;
    int elevation;
    int tile;
    int rotation;
};

extern int gIsoWindow;  // the map window's id; -1 while there is none
extern int gElevation;  // 0..2, the elevation the map view shows
extern TileData *_square[3];
extern MapHeader gMapHeader;
extern int gMapSid;  // the map's own script, -1 none
extern MapTransition gMapTransition;
// Preset for the next load instead of the header's entering location; -1 when none.
extern int gEnteringElevation;
extern int gEnteringTile;
extern int gEnteringRotation;

// The map's variables: globals shared by all its scripts, locals the blocks of its scripts one
// after the other. Each variable holds a word or, through a pointer entry beside it, an object.
extern int *gMapGlobalVars;  // null while there are none
extern int gMapGlobalVarsLength;
extern int *gMapLocalVars;
extern int gMapLocalVarsLength;

// Start-up of the map window and the world model; 0, or -1 at the first failure (logged).
int isoInit();
void isoReset();
void isoExit();
void isoWindowRefreshRect(Rect *rect);
void isoEnable();
bool isoDisable();  // false when already off: the caller then leaves the world off
bool isoIsDisabled();

void _map_init();  // an empty map
void _map_exit();

int mapSetElevation(int elevation);  // -1 outside 0..2

// -1 for an index outside 0..length - 1 (logged). A pointer value stores 0 and the object.
int mapSetGlobalVar(int index, const ProgramValue &value);
int mapGetGlobalVar(int index, ProgramValue &value);
int mapSetLocalVar(int index, const ProgramValue &value);
int mapGetLocalVar(int index, ProgramValue &value);
// Appends count variables set to 0; the index of the first, or -1 (the variables unchanged).
int _map_malloc_local_var(int count);
// Takes out count variables from index on, moving the later ones down; -1 when they are not
// all there.
int mapRemoveLocalVars(int index, int count);
void mapFreeLocalVars();
// The object is being freed: a map or local variable holding it holds 0.
void mapForgetObject(Object *object);

void mapSetStart(int tile, int elevation, int rotation);  // the header's entering location
int mapSetEnteringLocation(int elevation, int tile, int rotation);

// map.msg texts: null when the map or elevation is out of range.
char *mapGetName(int map, int elevation);
char *mapGetCityName(int map);  // never null
// The area's name where it adds to the map's name: null when no area holds the map or the
// area bears the map's own name or begins it.
const char *mapGetDistinctCityName(int map, int elevation);
char *_map_get_description_idx_(int map);  // the area's name, "" without one
bool _is_map_idx_same(int map1, int map2);
int _get_map_idx_same(int map1, int map2);  // the area holding both, or -1
int _map_target_load_area();                // the area holding the current map, or -1
int mapGetCurrentMap();

void mapNewMap();
// Stores the request (map 0 becomes -2) and, during combat, asks the game loop to quit so that
// it can run. -1 for null.
int mapSetTransition(MapTransition *transition);
// Once a frame; 0, or -1 when the map asked for could not be loaded: the player, told so in a
// box, stays where he was.
int mapHandleTransition();
// The box that tells the player a map (its file name) could not be loaded.
void mapShowLoadError(const char *name);
void _map_place_dude_and_mouse();

// Loading. Each answers 0, or -1: the map as it was when no file could be opened or when the load
// could not finish for want of object ids (refused before anything of the running map goes), else
// an empty map (mapLoad's failure path).
int mapLoadByName(const char *name);    // a copy of the name is upper-cased
bool mapNameIsPlain(const char *name);  // a file name that stays in the maps folder
int mapLoadById(int map);
int mapLoadSaved(const char *name);  // the .SAV of the name, aged since the last visit
int mapLoad(XFile *stream);
// Writes the saved copy of the loaded map; leaving also runs the map-exit steps and empties the
// map. 0, or -1 when the copy could not be written whole (the previous copy is then kept).
int _map_save_in_game(bool leaving);
void mapMakeMapsDirectory();

// View scrolling.
typedef void(IsoWindowRefreshProc)(Rect *rect);
typedef unsigned int(MapScrollTimeProc)();
// Redraw a rectangle of the map window at gElevation, without handing it to the window manager;
// the level editor's adds the hex grid.
void isoWindowRefreshRectGame(Rect *rect);
void isoWindowRefreshRectMapper(Rect *rect);
// One step of the view (dx, dy each -1, 0 or 1; right and down positive) that shifts the window's
// pixels and redraws only the strips that come into view. 0, -1 when there is nothing to do or
// the step is refused, -2 within 32 ms of the last attempt.
int mapScroll(int dx, int dy);
void mapScrollSetTimeProc(MapScrollTimeProc *proc);  // for tests; null restores the frame clock
