#pragma once
// The world map's tables as the data files give them ("data\maps.txt", "data\city.txt",
// "data\worldmap.txt"): maps, areas and their entrances, terrains, encounter tables and critter
// groups, tiles and their sub-tiles; and the encounter conditions they hold.

static constexpr int WORLDMAP_NAME_SIZE = 41;  // 40 characters and the terminator
static constexpr int WORLDMAP_AREA_COUNT = 49;
static constexpr int WORLDMAP_TILE_WIDTH = 350;  // world pixels
static constexpr int WORLDMAP_TILE_HEIGHT = 300;
static constexpr int WORLDMAP_SUBTILE_COLUMNS = 7;  // 50 x 50 pixels each
static constexpr int WORLDMAP_SUBTILE_ROWS = 6;
static constexpr int WORLDMAP_WALK_MASK_STRIDE = 44;  // bytes a row, 300 rows
static constexpr int WORLDMAP_WALK_MASK_SIZE = WORLDMAP_WALK_MASK_STRIDE * WORLDMAP_TILE_HEIGHT;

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
