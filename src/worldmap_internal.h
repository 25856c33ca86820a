#pragma once
// What the world map's files share and no other component reaches: the window's geometry and
// art, the message list, and the helpers one part calls in another.
#include <vector>

#include "art.h"
#include "message.h"
#include "worldmap.h"

static constexpr int WM_TABLE_ENTRY_LIMIT = 40;
static constexpr int WM_WINDOW_WIDTH = 640;
static constexpr int WM_WINDOW_HEIGHT = 480;
static constexpr int WM_VIEW_X = 22;  // the view's place in the window
static constexpr int WM_VIEW_Y = 21;
static constexpr int WM_VIEW_WIDTH = 450;
static constexpr int WM_VIEW_HEIGHT = 443;
static constexpr int WM_TAB_HEIGHT = 27;
static constexpr int WM_TAB_BUTTONS = 7;
static constexpr int WM_SCROLL_STEP = 20;
static constexpr int WM_AREA_CAR_LEFT = 21;  // where the car stands when it ran dry
static constexpr int WM_TAB_BEYOND = -2;     // wmTabButtonArea: past the tab list

enum WmArtSlot {
    WM_ART_FRAME,
    WM_ART_CIRCLE_SMALL,
    WM_ART_CIRCLE_MEDIUM,
    WM_ART_CIRCLE_LARGE,
    WM_ART_PARTY,
    WM_ART_PARTY_PRESSED,
    WM_ART_PARTY_WALKING,
    WM_ART_DESTINATION,
    WM_ART_ENCOUNTER_0,
    WM_ART_ENCOUNTER_1,
    WM_ART_ENCOUNTER_2,
    WM_ART_ENCOUNTER_3,
    WM_ART_TAB_STRIP,
    WM_ART_TAB_FRAME,
    WM_ART_DIAL,
    WM_ART_CAR_PANEL,
    WM_ART_NO_CAR_PANEL,
    WM_ART_RED_UP,
    WM_ART_RED_DOWN,
    WM_ART_TABS_UP_UP,
    WM_ART_TABS_UP_DOWN,
    WM_ART_TABS_DOWN_UP,
    WM_ART_TABS_DOWN_DOWN,
    WM_ART_MONTHS,
    WM_ART_DIGITS,
    WM_ART_CAR,  // locked only in the car
    WM_ART_COUNT,
};

// A row's run of pixels that are not transparent.
struct WmRun {
    int offset;  // into the picture
    int length;
    int place;  // into the window, from where the picture's top-left corner goes
};

struct WmArt {
    CacheEntry *handle = nullptr;
    Art *art = nullptr;
    int width = 0;
    int height = 0;
    unsigned char *data = nullptr;  // frame 0
    // The picture's runs row by row (runStarts[row] to runStarts[row + 1]), made at its first
    // transparent drawing: the frame is mostly a hole.
    std::vector<WmRun> runs;
    std::vector<int> runStarts;
    std::vector<WmRun> joinedRuns;             // of a window-wide picture
    const unsigned char *runsSplit = nullptr;  // a run also ends where this table's value changes
};

extern const int kWmArtIndexes[WM_ART_COUNT];  // interface art by slot
extern const char *wmSceneryStrs[4];
extern const char *wmFormationStrs[6];

// worldmap_data.cc
extern MessageList gWmMessageList;                       // worldmap.msg, standard list 19
void wmCopyName(char *destination, const char *source);  // at most 40 characters
// The message list and the three files: 0, or -1 with the first data error that ends start-up
// in *fatalPtr (null for other failures).
int wmReadAll(const char **fatalPtr);
void wmFreeTables();

// worldmap.cc
int wmRevealRadius();  // sub-tiles around the party
void wmRecentre();     // the view round the party, within its limits
void wmSeamProbe(const char *call, int value);
MapInfo *wmMapInfo(int map);     // null outside the table
AreaInfo *wmAreaInfo(int area);  // null outside the table
bool wmAreaIsOn(const AreaInfo *info);
// The sub-tile at a column and row of sub-tiles, or holding a world position; null outside.
SubtileInfo *wmSubtileAtCell(long long column, long long row, int *tilePtr);
SubtileInfo *wmSubtileAt(int x, int y, int *tilePtr);
int wmAreaOfMap(int map);  // the first area with an entrance to the map; -1 when none

// worldmap_record.cc
void wmSnapshotWrite();    // at start-up, from the tables as read
void wmSnapshotRestore();  // at a new game
void wmSnapshotFree();

// worldmap_travel.cc
extern unsigned int gWmLastHealTime;  // frame clock of the last heal
void wmViewScroll(int dx, int dy);    // within the view's limits
int wmTabButtonArea(int code);        // WM_TAB_BEYOND, -1, or the area
void wmWalkToArea(int area);
void wmPartyStopWalking();  // where the party stands; the steps left stay
int wmAreaUnderParty();     // wmAreaAtPoint of the party marker's centre
void wmAreaCentreOnParty(AreaInfo *info);

// worldmap_window.cc
extern WmArt gWmArt[WM_ART_COUNT];
void wmArtUnlock(WmArt *art);
int wmArtSize(int index, int *widthPtr, int *heightPtr);    // 0, or -1 (sizes 0)
int wmCircleSize(int size, int *widthPtr, int *heightPtr);  // by area size
void wmArtDraw(const WmArt &art, int x, int y, bool transparent);
void wmDialFollowClock();
void wmFadeOut();  // to black, once until the window shows
// Loads the map the party reached: 0; -1 when the map could not be entered, the party then
// left on the world map, told so.
int wmEnterMap(int map);
