#pragma once
// The automap: the database of what the player has seen of every map level left behind
// (MAPS\AUTOMAP.DB in the patches folder), the display list of the wrist computer, the view
// flags, the automap screen and the drawing of stored automaps into the wrist computer.

static constexpr int AUTOMAP_MAP_COUNT = 160;
static constexpr int AUTOMAP_ELEVATION_COUNT = 3;
static constexpr int AUTOMAP_HEADER_SIZE = 1925;   // version, data size, 480 offsets
static constexpr int AUTOMAP_DATA_SIZE = 10000;    // 40000 two-bit values
static constexpr int AUTOMAP_BUFFER_SIZE = 11024;  // the largest compressed entry accepted
static constexpr int AUTOMAP_SKIPPED_SCENERY_PID = 0x2000158;

enum AutomapFlags {
    AUTOMAP_IN_GAME = 0x01,
    AUTOMAP_WITH_HIGH_DETAILS = 0x02,  // scenery as well as walls
    AUTOMAP_WITH_SCANNER = 0x04,       // live critters
};

struct AutomapHeader {
    unsigned char version;  // 1
    int dataSize;           // the file's length
    // The entry's file offset; 0 none yet, -1 the map has no automap.
    int offsets[AUTOMAP_MAP_COUNT][AUTOMAP_ELEVATION_COUNT];
};

struct AutomapEntry {
    int dataSize;                             // as stored: 10000 raw, fewer compressed
    unsigned char isCompressed;               // 0 or 1
    unsigned char data[AUTOMAP_BUFFER_SIZE];  // the 10000 raw bytes after automapLoadEntry
};

extern AutomapHeader gAutomapHeader;  // the file as last read or written
extern AutomapEntry gAutomapEntry;
extern const int (&_defam)[AUTOMAP_MAP_COUNT][AUTOMAP_ELEVATION_COUNT];
extern int gAutomapFlags;

int automapInit();   // 0
int automapReset();  // 0
void automapExit();
int automapCreate();  // a database with the default header only; 0 or -1
// A database at another path of the file layer, which a load prepares before it gives up the
// running game: a fresh one written there (0, or -1 logged), and whether its header is sound.
int automapCreateFile(const char *path);
bool automapFileIsSound(const char *path);

// The entry of a map level into gAutomapEntry.data, expanded; 0, or -1 (logged) when it has
// none or the database is not sound.
int automapLoadEntry(int map, int elevation);
int automapGetHeader(AutomapHeader **header);  // 0 or -1
// Stores what the player has seen of the current map level: 1 stored, 0 no automap, -1 failure
// (the database then stays as it was).
int automapSaveCurrent();

// The stored value of a hex (0 nothing, 1 wall, 2 scenery) in an entry's raw data; the index
// 40000 of row 199 column 0 is not stored (0).
int automapEntryValue(const unsigned char *data, int tile);

// The modal automap screen of the elevation on view; the scanner shows live critters.
void automapShow(bool isInGame, bool isUsingScanner);
// The live view of an elevation into the 519 x 480 automap window: background art (519 x 480,
// may be null), then the objects as dots by the flags (AutomapFlags).
void automapRenderInMapWindow(int window, int elevation, unsigned char *background, int flags);
// A stored automap into the wrist computer's 640-wide window, kept inside its content area
// {254, 46, 628, 456}; 0, or -1 when the entry cannot be read.
int automapRenderInTabrixWindow(int window, int map, int elevation);
// For tests of the callers: sees each automapShow call instead of the screen; null unhooks.
typedef void(AutomapShowProbe)(bool isInGame, bool isUsingScanner);
void automapSetShowProbe(AutomapShowProbe *probe);
// For tests: true makes the final rename of a rewrite fail; null fails nothing.
typedef bool(AutomapRenameProbe)();
void automapSetRenameProbe(AutomapRenameProbe *probe);

// Whether the wrist computer lists a map's automaps (0 listed, -1 not), maps 0 to 159; other
// indices are ignored (-1).
void automapSetDisplayMap(int map, bool listed);
int _automapDisplayMap(int map);

struct XFile;
// Save handler 16, the view flags as one int32.
int automapSave(XFile *stream);
int automapLoad(XFile *stream);
