#pragma once
// The world map: the general state with the party's position, the walk masks, the map and area
// questions and marks, the car, map music and ambient sounds. Its parts: the data tables, the
// saved record, travel, the town map, encounters and the window.
#include "worldmap_data.h"
#include "worldmap_encounter.h"
#include "worldmap_record.h"
#include "worldmap_town_map.h"
#include "worldmap_travel.h"
#include "worldmap_window.h"

static constexpr int WORLDMAP_CAR_FUEL_MAX = 80000;
// wmWorldMap_init: a data error whose box has been shown; start-up ends with status 1.
static constexpr int WORLDMAP_INIT_FATAL = -2;

static constexpr int WORLDMAP_START_X = 173;  // a new game's party position
static constexpr int WORLDMAP_START_Y = 122;
static constexpr int WORLDMAP_SUBTILE_SIZE = 50;
// The saved states; a load refuses any other, so the setters refuse them too.
static constexpr int WORLDMAP_AREA_VISITED_MAX = 2;    // 0 unknown, 1 known, 2 visited
static constexpr int WORLDMAP_ENTRANCE_STATE_MAX = 1;  // 0 off, 1 on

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
bool wmMapIdxDeadBodiesAge(int map);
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
bool wmAreaSetVisibleState(int area, int state, bool force);  // state 0 off, 1 on
int wmAreaMarkVisitedState(int area, int state);              // 1, or 0 (nothing changed)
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

int wmCarCurrentArea();              // -1 none
void wmCarSetCurrentArea(int area);  // -1 or an area of the table; others are refused
int wmCarGiveToParty();              // -1 without fuel
int wmCarGasAmount();
int wmCarFillGas(int amount);  // 0 when it all fitted, else the amount that did
bool wmCarIsOutOfGas();
int wmCarUseGas(int amount);  // 0; the fuel stays at 0 or more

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
// For tests: sets the car's fuel.
void wmSetSeamCarGas(int amount);
