#pragma once
// The world map: its map and area tables, the party's position, the car, map music, and the
// world and town map screens. Until it lands the map table is empty, every map keeps a saved
// copy, bodies age, resting and placement are allowed, and the car has no fuel.

static constexpr int WORLDMAP_CAR_FUEL_MAX = 80000;

int wmMapMaxCount();
int wmMapIdxToName(int map, char *buffer, int size);  // 0, or -1 with an empty buffer
int wmMapMatchNameToIdx(char *name);                  // -1 when none
bool wmMapIdxIsSaveable(int map);
bool wmMapIsSaveable();
bool wmMapDeadBodiesAge();
bool wmMapCanRestHere(int elevation);
int wmMapMarkVisited(int map);
bool wmMapIsKnown(int map);
int wmMapMarkMapEntranceState(int map, int elevation, int state);  // 0 or -1
int wmMatchAreaContainingMapIdx(int map, int *areaPtr);            // -1 and area 0 when none
int wmGetAreaIdxName(int area, char *buffer);                      // at most 40 characters
int wmSetMapMusic(int map, const char *name);
int wmMapMusicStart();
int wmCheckGameAreaEvents();
int wmSetupRandomEncounter();
bool wmEvalTileNumForPlacement(int tile);

bool wmAreaSetVisibleState(int area, int state, bool force);
int wmAreaMarkVisitedState(int area, int state);
int wmAreaVisitedState(int area);
int wmAreaSetWorldPos(int area, int x, int y);  // 0 or -1
int wmGetPartyWorldPos(int *xPtr, int *yPtr);   // either may be null
void wmSetPartyWorldPos(int x, int y);
int wmGetPartyCurArea(int *areaPtr);  // area -1 none; -1 without an out value
int wmTeleportToArea(int area);
int wmSubTileMarkRadiusVisited(int x, int y, int radius);
int wmSubTileGetVisitedState(int x, int y, int *statePtr);

int wmCarCurrentArea();  // -1 none
void wmCarSetCurrentArea(int area);
int wmCarGiveToParty();  // -1 without fuel
int wmCarGasAmount();
int wmCarFillGas(int amount);  // 0 when it all fitted, else the amount that did
bool wmCarIsOutOfGas();

int wmWorldMap();  // 0, or -1 when the screen cannot be set up
int wmTownMap();

// The current map's ambient sound effects. Until the map table lands there are none (-1, -1,
// and -1 with a null name) unless a test gives some.
int wmSfxMaxCount();
int wmSfxRollNextIdx();
int wmSfxIdxName(int index, char **namePtr);
// For tests, until the map table lands: the current map's effect names (kept, not copied);
// rolls take them in turn. Null or 0 takes them away.
void wmSfxSetSeamSounds(char *const *names, int count);

// For tests, until the map table lands: map index i is entry i of the table (kept, not
// copied); null or 0 takes it away. Questions about the current map use the map header's index.
struct WorldmapSeamMap {
    const char *name;  // "NAME.MAP"; matched by the part before the extension, case-blind
    int area;          // -1: in no area
    bool saveable;
    bool deadBodiesAge;
};

void wmSetSeamMaps(const WorldmapSeamMap *maps, int count);
// Lets tests see the calls that would change the world map: the call's name and its first
// argument (-1 when it has none). Null unhooks.
typedef void(WorldmapSeamProbe)(const char *call, int value);
void wmSetSeamProbe(WorldmapSeamProbe *probe);
// For tests, until the world map issue: the car's fuel that wmCarGasAmount answers and
// wmCarFillGas adds to (0 at start), and the hexes wmEvalTileNumForPlacement accepts (null: all).
void wmSetSeamCarGas(int amount);
typedef bool(WorldmapPlacementProbe)(int tile);
void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe);
