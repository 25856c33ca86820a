#pragma once
// The current map: its elevation, its squares and the map view's start-up. Only what the grid
// and the object store read so far; the map state issue brings the rest.

extern int gElevation;  // 0..2, the elevation the map view shows

struct Object;
struct ProgramValue;

// MapHeader::flags.
static constexpr int MAP_SAVED = 0x01;  // read from the saved copy, not the map's own file

// The map file's header, field by field; the map loading issue reads and writes it.
struct MapHeader {
    int version;
    char name[16];
    int enteringTile;
    int enteringElevation;
    int enteringRotation;
    int localVariablesCount;
    int scriptIndex;  // 1 + the scripts-list row; 0 or less for none
    int flags;        // MAP_SAVED, and bits 1-3: elevation 0-2 has no squares
    int darkness;
    int globalVariablesCount;
    int index;
    unsigned int lastVisitTime;
    int reserved[44];
};

extern MapHeader gMapHeader;
extern int gMapSid;  // the map's own script, -1 none

// The map's local variables: the blocks of its scripts one after the other. Each variable holds
// a word or, through a pointer entry beside it, an object.
extern int *gMapLocalVars;  // null while there are none
extern int gMapLocalVarsLength;

// -1 for an index outside 0..length - 1 (logged).
int mapSetLocalVar(int index, const ProgramValue &value);
int mapGetLocalVar(int index, ProgramValue &value);
// Appends count variables set to 0; the index of the first, or -1 (the variables unchanged).
int _map_malloc_local_var(int count);
// Takes out count variables from index on, moving the later ones down; -1 when they are not
// all there.
int mapRemoveLocalVars(int index, int count);
void mapFreeLocalVars();

// Seam until the map state issue: the map window's id; -1 while there is none.
extern int gIsoWindow;

// A pending map change. map: 0 none, -1 the town map, -2 the world map, above 0 a map index.
struct MapTransition {
    int map;
    int elevation;
    int tile;
    int rotation;
};

extern MapTransition gMapTransition;

// Seam until the map state issue: stores the request (map 0 becomes -2) and, during combat,
// asks the game loop to quit so that it can run. -1 for null.
int mapSetTransition(MapTransition *transition);
// Seam until the map state issue: only gElevation changes. -1 outside 0..2.
int mapSetElevation(int elevation);
