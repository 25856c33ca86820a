#pragma once
// The world map: its data tables ("data\maps.txt", "data\city.txt", "data\worldmap.txt", the
// walk masks), encounter conditions, the general state with its saved record and new-game
// snapshot ("worldmap.dat"), the party's position, the car, map music, and the world and town
// map screens.
#include "db.h"

static constexpr int WORLDMAP_CAR_FUEL_MAX = 80000;
static constexpr int WORLDMAP_NAME_SIZE = 41;  // 40 characters and the terminator
static constexpr int WORLDMAP_AREA_COUNT = 49;
static constexpr int WORLDMAP_TILE_WIDTH = 350;  // world pixels
static constexpr int WORLDMAP_TILE_HEIGHT = 300;
static constexpr int WORLDMAP_SUBTILE_COLUMNS = 7;  // 50 x 50 pixels each
static constexpr int WORLDMAP_SUBTILE_ROWS = 6;
static constexpr int WORLDMAP_WALK_MASK_STRIDE = 44;  // bytes a row, 300 rows
static constexpr int WORLDMAP_WALK_MASK_SIZE = WORLDMAP_WALK_MASK_STRIDE * WORLDMAP_TILE_HEIGHT;
// wmWorldMap_init: a data error whose box has been shown; start-up ends with status 1.
static constexpr int WORLDMAP_INIT_FATAL = -2;

enum MapInfoFlags {
    MAP_INFO_SAVED = 0x01,
    MAP_INFO_DEAD_BODIES_AGE = 0x02,
    MAP_INFO_TABRIX_ACTIVE = 0x04,
    MAP_INFO_CAN_REST_ELEVATION_0 = 0x08,  // 0x10, 0x20 for elevations 1, 2
    MAP_INFO_FLAGS_DEFAULT = 0x3F,
};

struct MapAmbientSfx {
    char name[WORLDMAP_NAME_SIZE];
    int chance;  // a relative weight
};

struct MapStartPoint {
    int elevation;
    int tile;
    int field_8;  // always -1
};

struct MapInfo {
    char lookupName[WORLDMAP_NAME_SIZE];
    char mapName[WORLDMAP_NAME_SIZE];  // lower case; the file is "%s.MAP"
    char music[WORLDMAP_NAME_SIZE];
    int flags;  // MapInfoFlags
    int ambientSfxLength;
    MapAmbientSfx ambientSfx[7];
    int startPointsLength;
    MapStartPoint startPoints[15];
};

struct EntranceInfo {
    int state;  // 0 off, 1 on
    int x;      // the button on the town map
    int y;
    int map;
    int elevation;
    int tile;
    int rotation;
};

struct AreaInfo {
    char name[WORLDMAP_NAME_SIZE];
    int areaId;
    int x;  // world pixels, the circle's top-left corner
    int y;
    int size;          // 0 small, 1 medium, 2 large
    int state;         // 0 off, 1 on
    int lockState;     // 1: scripts may not change the state
    int visitedState;  // 0 unknown, 1 known, 2 visited
    int mapFid;        // -1 none
    int labelFid;      // -1 none
    int entrancesLength;
    EntranceInfo entrances[10];
};

struct TerrainType {
    char name[WORLDMAP_NAME_SIZE];  // lower case
    int difficulty;
    int mapsLength;
    int maps[20];
};

enum EncounterConditionKind {
    ENCOUNTER_CONDITION_NONE,
    ENCOUNTER_CONDITION_GLOBAL,
    ENCOUNTER_CONDITION_NUMBER_OF_CRITTERS,
    ENCOUNTER_CONDITION_RANDOM,
    ENCOUNTER_CONDITION_PLAYER_LEVEL,
    ENCOUNTER_CONDITION_DAYS_PLAYED,
    ENCOUNTER_CONDITION_TIME_OF_DAY,
};

enum EncounterConditionOperator {
    ENCOUNTER_CONDITION_OPERATOR_NONE,  // "_": never true
    ENCOUNTER_CONDITION_OPERATOR_EQUAL,
    ENCOUNTER_CONDITION_OPERATOR_NOT_EQUAL,
    ENCOUNTER_CONDITION_OPERATOR_LESS_THAN,
    ENCOUNTER_CONDITION_OPERATOR_GREATER_THAN,
};

enum EncounterConditionLink {
    ENCOUNTER_CONDITION_LINK_NONE,
    ENCOUNTER_CONDITION_LINK_AND,
    ENCOUNTER_CONDITION_LINK_OR,
};

struct EncounterConditionTerm {
    int kind;       // EncounterConditionKind
    int op;         // EncounterConditionOperator
    int parameter;  // the global's number, or the percent chance
    int value;
};

// Zero-filled is the empty condition, which is true.
struct EncounterCondition {
    int termsLength;  // 0 to 3
    EncounterConditionTerm terms[3];
    int links[2];  // EncounterConditionLink after terms 1 and 2
};

struct EncounterGroup {
    int minCount;
    int maxCount;
    int baseType;   // index in wmEncBaseTypeList; -1 the player's party
    int situation;  // 0 nothing, 1 ambush, 2 fighting, 3 and, -1 another word
};

static constexpr int ENCOUNTER_ENTRY_SPECIAL = 0x01;

struct EncounterEntry {
    int flags;    // ENCOUNTER_ENTRY_SPECIAL
    int map;      // -1: one of the table's or the terrain's
    int scenery;  // 0 none, 1 light, 2 normal, 3 heavy
    int chance;
    int counter;  // -1 unlimited
    EncounterCondition condition;
    int groupsLength;
    EncounterGroup groups[6];
};

struct EncounterTable {
    char lookupName[WORLDMAP_NAME_SIZE];
    int index;
    int mapsLength;
    int maps[6];
    int entriesLength;
    EncounterEntry entries[40];
};

struct EncounterItem {
    int pid;
    int minQuantity;
    int maxQuantity;
    bool isWielded;
};

static constexpr int ENCOUNTER_CRITTER_DEAD = 0x01;

struct EncounterCritter {
    int ratio;        // percent of the group
    bool ratioUnset;  // no ratio was written
    int flags;        // ENCOUNTER_CRITTER_DEAD
    int pid;          // -1 none
    int distance;
    int tile;  // -1 none
    int itemsLength;
    EncounterItem items[10];
    int team;    // -1 none
    int script;  // -1 none
    EncounterCondition condition;
};

struct EncounterBaseType {
    char name[WORLDMAP_NAME_SIZE];
    int position;  // formation: 0 surrounding ... 5 huddle
    int spacing;
    int distance;  // -1 none given
    int crittersLength;
    EncounterCritter critters[10];
};

struct SubtileInfo {
    int terrain;
    int fill;                // 0 no_fill ... 8 fill_se
    int encounterChance[3];  // morning, afternoon, night: indexes into wmFreqValues
    int encounterType;       // index in wmEncounterTableList
    int state;               // 0 unseen, 1 seen, 2 visited
};

struct TileInfo {
    int fid;
    char walkMaskName[WORLDMAP_NAME_SIZE];  // empty: none
    unsigned char *walkMaskData;            // WORLDMAP_WALK_MASK_SIZE bytes once read
    int encounterDifficulty;
    SubtileInfo subtiles[WORLDMAP_SUBTILE_ROWS][WORLDMAP_SUBTILE_COLUMNS];
};

static constexpr int WORLDMAP_START_X = 173;  // a new game's party position
static constexpr int WORLDMAP_START_Y = 122;
static constexpr int WORLDMAP_SUBTILE_SIZE = 50;

// The general state. The saved fields come first; the rest is working state of the travel loop
// and the window, cleared at a new game (the scrolling limits excepted).
struct WmGenData {
    bool timedEncounterDone = false;  // the one-time encounter after day 36
    int currentAreaId = -1;           // the area whose circle holds the party
    int worldPosX = WORLDMAP_START_X;
    int worldPosY = WORLDMAP_START_Y;
    bool encounterIconIsVisible = false;
    int encounterMapId = -1;
    int encounterTableId = -1;
    int encounterEntryId = -1;
    bool isInCar = false;
    int currentCarAreaId = -1;
    int carFuel = WORLDMAP_CAR_FUEL_MAX;

    SubtileInfo *currentSubtile = nullptr;
    bool isWalking = false;
    int walkDestinationX = 0;
    int walkDestinationY = 0;
    int walkDistance = 0;   // the walking line's steps
    int walkLineDelta = 0;  // its error term
    int walkLineDeltaMainAxisStep = 0;
    int walkLineDeltaCrossAxisStep = 0;
    int walkWorldPosMainAxisStepX = 0;
    int walkWorldPosCrossAxisStepX = 0;
    int walkWorldPosMainAxisStepY = 0;
    int walkWorldPosCrossAxisStepY = 0;
    int encounterCursorId = 0;  // the marker's picture, 0 to 3
    int oldWorldPosX = 0;       // the spot of the last encounter
    int oldWorldPosY = 0;
    int carImageFrameIndex = 0;
    bool mousePressedOnParty = false;
    int viewportMaxX = 0;  // the scrolling limits of the view, world pixels
    int viewportMaxY = 0;
    int tabsOffsetY = 0;  // the town tabs' scroll position, target and speed
    int tabsScrollTarget = 0;
    int tabsScrollSpeed = 0;
};

extern MapInfo *wmMapInfoList;
extern int wmMaxMapNum;
extern AreaInfo *wmAreaInfoList;
extern int wmMaxAreaNum;
extern TerrainType *wmTerrainTypeList;
extern int wmMaxTerrainTypes;
extern EncounterTable *wmEncounterTableList;
extern int wmMaxEncounterInfoTables;
extern EncounterBaseType *wmEncBaseTypeList;
extern int wmMaxEncBaseTypes;
extern TileInfo *wmTileInfoList;
extern int wmMaxTileNum;
extern int wmNumHorizontalTiles;
extern int wmFreqValues[6];  // percent: none, rare, uncommon, common, frequent, forced
extern WmGenData wmGenData;
extern int wmWorldOffsetX;  // the view's top-left world pixel
extern int wmWorldOffsetY;
extern double gGameTimeIncRemainder;       // game-tick fractions left over by the travel clock
extern unsigned int wmLastRndTime;         // frame clock of the last encounter roll
extern unsigned char *wmCircleBlendTable;  // pure green's blend table, for the area circles

// 0; -1 (already logged) or WORLDMAP_INIT_FATAL. Safe to call again after wmWorldMap_exit.
int wmWorldMap_init();
// A new game: the tables as "worldmap.dat" (or the copy kept at start-up) holds them, the
// general state at its new-game values and the start position revealed. Always 0.
int wmWorldMap_reset();
int wmWorldMap_exit();  // 0, or -1 when the message list cannot be freed; safe twice

// Save handler 19. A load reads the whole record before it applies any of it: -1 (logged) for a
// short record or an index kept in the state that names nothing, and then nothing has changed.
// Areas, entrances, tiles and counters the tables do not have are read and skipped.
int wmWorldMap_save(XFile *stream);
int wmWorldMap_load(XFile *stream);

// Callbacks of the token parsers: 0 and the index, or -1 and -1 (logged). Only while
// wmWorldMap_init reads the files.
int wmParseFindMapIdxMatch(char *name, int *valuePtr);
int wmParseFindEncounterTypeMatch(char *name, int *valuePtr);
int wmParseFindTerrainTypeMatch(char *name, int *valuePtr);
// "player" is -1; an unknown type's "Encounter: %s" section is read and appended.
int wmParseFindSubEncTypeMatch(char *name, int *valuePtr);

// Appends terms read at the cursor (lower-casing the text) and moves it on; 0 when the text
// ended after a term, -1 at text that is not a term. The terms read stay either way.
int wmParseConditional(char **stringPtr, EncounterCondition *condition);
// critterCount: null when there is none to compare (a critter-count term is then false).
bool wmEvalConditional(const EncounterCondition *condition, const int *critterCount);

// 0 when the tile's mask is present or it has none; -1 when it cannot be read (no mask).
int wmGrabTileWalkMask(int tile);
// The pixel (x, y) of a tile (0-349, 0-299) is blocked in its mask.
bool wmWalkMaskIsBlocked(const unsigned char *mask, int x, int y);

int wmMapMaxCount();
int wmMapIdxToName(int map, char *buffer, int size);  // 0, or -1 with an empty buffer
int wmMapMatchNameToIdx(char *name);                  // -1 when none
bool wmMapIdxIsSaveable(int map);
bool wmMapIsSaveable();
bool wmMapDeadBodiesAge();
bool wmMapCanRestHere(int elevation);
bool wmMapTabrixActive();  // whether movie 3 has been seen
int wmMapMarkVisited(int map);
bool wmMapIsKnown(int map);
int wmMapMarkMapEntranceState(int map, int elevation, int state);  // 0 or -1
int wmMatchAreaContainingMapIdx(int map, int *areaPtr);            // -1 and area 0 when none
int wmGetAreaIdxName(int area, char *buffer);                      // at most 40 characters
int wmSetMapMusic(int map, const char *name);
int wmMapMusicStart();
int wmCheckGameAreaEvents();
// Populates the encounter map just loaded: 0 (also with no encounter), or -1 for bad scenery,
// or (the world map asked for again) a bad formation or a creation that failed.
int wmSetupRandomEncounter();
// Nothing but the player blocks the hex and the player has a path there.
bool wmEvalTileNumForPlacement(int tile);

bool wmAreaSetVisibleState(int area, int state, bool force);
int wmAreaMarkVisitedState(int area, int state);
int wmAreaVisitedState(int area);
bool wmAreaIsKnown(int area);
int wmAreaMarkVisited(int area);                // 1, or 0 for an area outside the table
int wmAreaSetWorldPos(int area, int x, int y);  // 0 or -1
int wmGetPartyWorldPos(int *xPtr, int *yPtr);   // either may be null
void wmSetPartyWorldPos(int x, int y);
int wmGetPartyCurArea(int *areaPtr);  // area -1 none; -1 without an out value
int wmTeleportToArea(int area);
// Marks the square of sub-tiles around a world position seen, its centre visited (with the
// fill_s and fill_w runs). A position outside the world marks nothing. 0.
int wmSubTileMarkRadiusVisited(int x, int y, int radius);
int wmSubTileGetVisitedState(int x, int y, int *statePtr);  // 0 outside the world

int wmCarCurrentArea();  // -1 none
void wmCarSetCurrentArea(int area);
int wmCarGiveToParty();  // -1 without fuel
int wmCarGasAmount();
int wmCarFillGas(int amount);  // 0 when it all fitted, else the amount that did
bool wmCarIsOutOfGas();
int wmCarUseGas(int amount);  // 0; the fuel stays at 0 or more

// The world-map screen's modal loop: 0 when it ended with a map loaded or the game quitting, -1
// when the screen cannot be set up, an entered area has no entrance or the town map failed.
// wmTownMap opens the town map of the current area first.
int wmWorldMap();
int wmTownMap();

// Travel. A walk is a straight line from the party to the destination, one pixel a step.
void wmPartyInitWalking(int x, int y);
void wmPartyWalkingStep();
// The first area that is on whose circle holds the world point, edges included; -1 none.
int wmAreaAtPoint(int x, int y);
// One frame of travel while walking (steps, fuel, healing, reveal, the clock, the encounter
// roll); now is the frame clock. 1 when the loop ends with 0 (a quit or an encounter), else 0.
int wmPartyTravelFrame(unsigned int now);
// Entering where the party stands: 0 and the map to load (-1 when the town map chose none), or
// -1 when the area has no entrance or the town map failed. Leaves the car when a map is chosen.
int wmPartyEnterHere(int *mapPtr);
// The loop's input: the key codes, the mouse's flags at a window point, the wheel. The same
// result as entering; a map chosen goes to *mapPtr (left alone otherwise).
int wmInterfaceHandleKey(int code, int *mapPtr);
int wmInterfaceHandleMouse(int event, int x, int y, int *mapPtr);
void wmInterfaceHandleWheel(int x, int y, int wheelX, int wheelY);

// The window (640 x 480, art 136 and the rest): -1 while closed. Drawing does nothing then.
extern int wmBkWin;
extern unsigned char *wmBkWinBuf;
extern bool wmInterfaceWasInitialized;
extern int *wmLabelList;  // the areas with a tab, sorted by file name
extern int wmLabelCount;

int wmInterfaceInit();     // 0, or -1 with everything released
int wmInterfaceRefresh();  // 0, or -1 (the window closed) when a tile's art is missing
void wmRefreshInterfaceOverlay(bool show);
void wmInterfaceRefreshDate(bool show);
void wmInterfaceScrollTabsStart(int delta);  // -27 a page up, 27 down
void wmInterfaceScrollTabsUpdate();          // a frame of a running tab scroll
void wmMouseBkProc();                        // the edge-scrolling ticker
int wmInterfaceExit();

// The town map of the current area, a loop inside the open world-map window: 0 and the map
// chosen (-1 none, the arrival set otherwise), or -1 when it cannot be set up or redrawn.
int wmTownMapFunc(int *mapPtr);
int wmTownMapRefresh();  // 0, or -1 while no town map is open
// The korva setting Misc/TownMapHotkeysFix (read by wmWorldMap_init): an entrance key without
// a button does nothing.
extern bool gTownMapHotkeysFix;
// The encounter roll of a travel frame: 1 when an encounter map was entered (the loop ends),
// else 0. Bad tables (no candidate, no map) roll nothing.
int wmRndEncounterOccurred();
// For tests: runs the due events in place of the event queue when the travel clock moves on
// (null: the queue runs them).
typedef int(WorldmapEventRunner)();
void wmSetSeamEventRunner(WorldmapEventRunner *runner);

// The current map's ambient sound effects (-1 when the current map is not in the table).
int wmSfxMaxCount();
int wmSfxRollNextIdx();
int wmSfxIdxName(int index, char **namePtr);
// For tests, over the map table: the current map's effect names (kept, not copied); rolls take
// them in turn. Null or 0 takes them away and the map table answers again.
void wmSfxSetSeamSounds(char *const *names, int count);

// For tests, over the map table: map index i is entry i of the table (kept, not copied); null
// or 0 takes it away and the tables answer again. While it is set the map questions, the
// entrance and visit marks and teleports answer from it and change nothing. Questions about the
// current map use the map header's index.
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
// For tests: sets the car's fuel; and the hexes wmEvalTileNumForPlacement accepts (null: all).
void wmSetSeamCarGas(int amount);
typedef bool(WorldmapPlacementProbe)(int tile);
void wmSetSeamPlacementProbe(WorldmapPlacementProbe *probe);
