// A walk mask "data\%s.msk" is 300 rows of 44 bytes, row 0 first: the pixel (x, y) of its tile
// is bit x % 8 (least significant first) of byte y * 44 + x / 8; a set bit blocks it.
#include "worldmap.h"

#include <algorithm>
#include <string.h>

#include "compat.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_movie.h"
#include "game_sound.h"
#include "korva_config.h"
#include "map.h"
#include "object.h"
#include "palette.h"
#include "perk.h"
#include "random.h"
#include "scripts.h"
#include "window_manager.h"
#include "worldmap_internal.h"

static constexpr int WM_PERK_WIDE_VIEW = 45;  // reveals with radius 2

int wmWorldOffsetX;
int wmWorldOffsetY;
double gGameTimeIncRemainder;
unsigned int wmLastRndTime;
// Belongs to the world map from init to exit; a non-null value means that a table obtained for
// gWmCircleBlendColor still has to be released.
unsigned char *wmCircleBlendTable;
// Kept because _freeColorBlendTable is given the colour the table was requested for, not the table
// pointer.
static int gWmCircleBlendColor;
// Borrowed, not copied, so the caller's array must outlive its use. While the count is above 0,
// the map queries that test it answer from this array instead of the loaded map table.
static const WorldmapSeamMap *gWmSeamMaps;
static int gWmSeamMapCount;
static WorldmapSeamProbe *gWmSeamProbe;
static char *const *gWmSfxSeamNames;
static int gWmSfxSeamCount;
// Stays between 0 and gWmSfxSeamCount - 1 while seam sounds are set.
static int gWmSfxSeamNextRoll;

// Radius 1 reveals a square of 3 by 3 sub-tiles around the centre, radius 2 one of 5 by 5.
int wmRevealRadius()
{
    return perkGetRank(gDude, WM_PERK_WIDE_VIEW) > 0 ? 2 : 1;
}

// The view's top-left corner so that the party stands where the window shows it.
void wmRecentre()
{
    // A script may put the party anywhere, INT_MIN included.
    long long x = (long long)wmGenData.worldPosX - 203;
    long long y = (long long)wmGenData.worldPosY - 200;
    // The upper limit is applied first and the zero last, so the result fits an int again. A
    // worldPosX of 100 gives 100 - 203 = -103, which becomes 0.
    wmWorldOffsetX = (int)std::max(0LL, std::min(x, (long long)wmGenData.viewportMaxX));
    wmWorldOffsetY = (int)std::max(0LL, std::min(y, (long long)wmGenData.viewportMaxY));
}

static void wmStartTaken();

// The tables must be read first, because the scroll limits and the revealed start both depend on
// the tile counts. A failure returns at once and leaves what was already built for the next
// wmWorldMap_exit to release.
int wmWorldMap_init()
{
    // Releasing what an earlier init left lets init run again without leaking the blend table or
    // keeping the old tables.
    wmWorldMap_exit();
    wmGenData = WmGenData {};

    const char *fatal;
    // On failure wmReadAll has to set fatal, to a message or to null, since it has no value of its
    // own here. A message is shown to the player and gives the separate code WORLDMAP_INIT_FATAL.
    int rc = wmReadAll(&fatal);
    if (rc != 0) {
        if (fatal != nullptr) {
            showMesageBox(fatal);
            return WORLDMAP_INIT_FATAL;
        }
        return -1;
    }

    // The largest offset at which the view still ends inside the world. With tiles 300 pixels
    // high, five rows give 1500 - 443 = 1057 for the vertical limit. The 64-bit product keeps a
    // huge tile count from overflowing before the clamp.
    long long maxX = (long long)wmNumHorizontalTiles * WORLDMAP_TILE_WIDTH - 450;
    long long maxY = (long long)(wmMaxTileNum / wmNumHorizontalTiles) * WORLDMAP_TILE_HEIGHT - 443;
    // A world smaller than the view does not scroll.
    wmGenData.viewportMaxX = maxX > INT_MAX ? INT_MAX : (maxX < 0 ? 0 : (int)maxX);
    wmGenData.viewportMaxY = maxY > INT_MAX ? INT_MAX : (maxY < 0 ? 0 : (int)maxY);

    gWmCircleBlendColor = _colorTable[0x03E0];
    wmCircleBlendTable = _getColorBlendTable(gWmCircleBlendColor);
    if (wmCircleBlendTable == nullptr) {
        debugPrint("\nwmConfigInit::Error: no memory for the circles' blend table");
        return -1;
    }

    // This default stands when the configuration was not initialized.
    gTownMapHotkeysFix = true;
    if (gKorvaConfigInitialized) {
        configGetBool(&gKorvaConfig, "Misc", "TownMapHotkeysFix", &gTownMapHotkeysFix);
    }

    // Runs after the scroll limits are computed, because wmStartTaken carries them over, and after
    // the tables are loaded, because it marks sub-tiles in them.
    wmStartTaken();
    wmSnapshotWrite();

    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_WORLDMAP, &gWmMessageList);
    return 0;
}

// The general fields at their new-game values, the start position revealed.
static void wmStartTaken()
{
    // The limits follow from the size of the loaded world, not from the game in progress, so they
    // must survive the wipe of the structure below.
    int viewportMaxX = wmGenData.viewportMaxX;
    int viewportMaxY = wmGenData.viewportMaxY;
    wmGenData = WmGenData {};
    wmGenData.viewportMaxX = viewportMaxX;
    wmGenData.viewportMaxY = viewportMaxY;
    wmSubTileMarkRadiusVisited(wmGenData.worldPosX, wmGenData.worldPosY, wmRevealRadius());
}

// Starts a new game on the tables already in memory: nothing is read from the data files again,
// and the walk masks need no reloading here.
int wmWorldMap_reset()
{
    gGameTimeIncRemainder = 0.0;
    wmWorldOffsetX = 0;
    wmWorldOffsetY = 0;
    wmLastRndTime = 0;

    wmSnapshotRestore();

    // Every sub-tile goes back to unseen before wmStartTaken runs; in the other order the freshly
    // revealed start position would be hidden again.
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = 0;
            }
        }
    }
    wmStartTaken();
    return 0;
}

// The return value reflects only whether the message list could be freed; the other steps report
// nothing.
int wmWorldMap_exit()
{
    wmFreeTables();
    // The party's place and area go with the tables: a game saved after the world map has left
    // (a start without one) must not write where an earlier game stood, in an area it no longer
    // has.
    wmGenData = WmGenData {};
    // The null test covers an init that failed before the table was made, and clearing the pointer
    // keeps a second exit from releasing it twice.
    if (wmCircleBlendTable != nullptr) {
        _freeColorBlendTable(gWmCircleBlendColor);
        wmCircleBlendTable = nullptr;
    }
    wmSnapshotFree();
    // The list is withdrawn from the repository before it is freed, so that the repository does
    // not keep a pointer to a freed list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_WORLDMAP, nullptr);
    return messageListFree(&gWmMessageList) ? 0 : -1;
}

// Loads a mask on first demand and keeps it with its tile. Any failure leaves walkMaskData null,
// so a later call tries again.
int wmGrabTileWalkMask(int tile)
{
    if (tile < 0 || tile >= wmMaxTileNum) {
        return -1;
    }
    TileInfo *info = &(wmTileInfoList[tile]);
    // A tile without a mask name counts as success: its data stays null, which wmWalkMaskIsBlocked
    // reads as open ground.
    if (info->walkMaskData != nullptr || info->walkMaskName[0] == '\0') {
        return 0;
    }

    unsigned char *mask = (unsigned char *)internal_malloc(WORLDMAP_WALK_MASK_SIZE);
    if (mask == nullptr) {
        return -1;
    }

    char path[80];
    snprintf(path, sizeof(path), "data\\%s.msk", info->walkMaskName);
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        debugPrint("\nwmGrabTileWalkMask: can't open %s", path);
        internal_free(mask);
        return -1;
    }
    size_t read = fileRead(mask, 1, WORLDMAP_WALK_MASK_SIZE, stream);
    fileClose(stream);
    // A short file is refused as a whole, because the rest of the buffer would hold uninitialized
    // bytes and block pixels at random.
    if (read != WORLDMAP_WALK_MASK_SIZE) {
        debugPrint("\nwmGrabTileWalkMask: %s holds %d of %d bytes", path, (int)read,
            WORLDMAP_WALK_MASK_SIZE);
        internal_free(mask);
        return -1;
    }

    // From here the tile owns the buffer; until this point each failing path has to free it.
    info->walkMaskData = mask;
    return 0;
}

// A missing mask and a pixel outside the tile both count as passable.
bool wmWalkMaskIsBlocked(const unsigned char *mask, int x, int y)
{
    if (mask == nullptr || x < 0 || x >= WORLDMAP_TILE_WIDTH || y < 0
        || y >= WORLDMAP_TILE_HEIGHT) {
        return false;
    }
    // The pixel (10, 2) is in byte 2 * 44 + 1 = 89, and 10 % 8 selects bit 2 of it. The shift
    // binds tighter than the mask with 1.
    return (mask[y * WORLDMAP_WALK_MASK_STRIDE + x / 8] >> (x % 8) & 1) != 0;
}

// The callers report before they check their arguments, so the probe also hears of calls that then
// fail.
void wmSeamProbe(const char *call, int value)
{
    if (gWmSeamProbe != nullptr) {
        gWmSeamProbe(call, value);
    }
}

static const WorldmapSeamMap *wmSeamMap(int map)
{
    return map >= 0 && map < gWmSeamMapCount ? &gWmSeamMaps[map] : nullptr;
}

// A null array or a count below 1 switches the queries back to the loaded tables.
void wmSetSeamMaps(const WorldmapSeamMap *maps, int count)
{
    gWmSeamMaps = maps;
    gWmSeamMapCount = maps != nullptr && count > 0 ? count : 0;
}

void wmSetSeamProbe(WorldmapSeamProbe *probe)
{
    gWmSeamProbe = probe;
}

// The length of the name before its extension.
static size_t wmSeamBaseLength(const char *name)
{
    // The first dot ends the name, so "a.b.map" has length 1; a name without a dot counts in full.
    const char *dot = strchr(name, '.');
    return dot != nullptr ? (size_t)(dot - name) : strlen(name);
}

MapInfo *wmMapInfo(int map)
{
    return map >= 0 && map < wmMaxMapNum ? &wmMapInfoList[map] : nullptr;
}

AreaInfo *wmAreaInfo(int area)
{
    return area >= 0 && area < wmMaxAreaNum ? &wmAreaInfoList[area] : nullptr;
}

// Scripts reach the area setters with any number.
static AreaInfo *wmAreaInfoOrLog(int area, const char *call)
{
    AreaInfo *info = wmAreaInfo(area);
    if (info == nullptr) {
        debugPrint("\n%s: area %d is not one of the %d areas", call, area, wmMaxAreaNum);
    }
    return info;
}

bool wmAreaIsOn(const AreaInfo *info)
{
    return info->state == 1;
}

// The sub-tile at a column and row of sub-tiles over the whole world; null outside it.
SubtileInfo *wmSubtileAtCell(long long column, long long row, int *tilePtr)
{
    // Without the column test a cell beyond the right edge would wrap: in a world 4 tiles wide,
    // tile column 4 of row 0 would become tile 4, the first one of the next row.
    if (column < 0 || row < 0 || wmNumHorizontalTiles <= 0
        || column / WORLDMAP_SUBTILE_COLUMNS >= wmNumHorizontalTiles) {
        return nullptr;
    }
    // Tiles are numbered row by row: tile column 2 of tile row 1 in a world 4 tiles wide is tile 1
    // * 4 + 2 = 6.
    long long tile =
        row / WORLDMAP_SUBTILE_ROWS * wmNumHorizontalTiles + column / WORLDMAP_SUBTILE_COLUMNS;
    if (tile >= wmMaxTileNum) {
        return nullptr;
    }
    if (tilePtr != nullptr) {
        *tilePtr = (int)tile;
    }
    return &wmTileInfoList[tile]
                .subtiles[row % WORLDMAP_SUBTILE_ROWS][column % WORLDMAP_SUBTILE_COLUMNS];
}

// The sub-tile holding a world position; null outside the world.
SubtileInfo *wmSubtileAt(int x, int y, int *tilePtr)
{
    // Negative positions must go before the division, which rounds toward zero: -1 would otherwise
    // land in cell 0 and pass as inside the world.
    if (x < 0 || y < 0) {
        return nullptr;
    }
    return wmSubtileAtCell(x / WORLDMAP_SUBTILE_SIZE, y / WORLDMAP_SUBTILE_SIZE, tilePtr);
}

// Raises unseen sub-tiles in a square to state 1, then the centre to 2, and lets the centre's fill
// extend state 2 along its column or row. A position outside the world changes nothing and still
// returns 0.
int wmSubTileMarkRadiusVisited(int x, int y, int radius)
{
    int tile;
    SubtileInfo *centre = wmSubtileAt(x, y, &tile);
    if (centre == nullptr) {
        return 0;
    }

    // The square, clipped to the world's edges (tiles exist only below the tile count).
    long long columns =
        (long long)(wmNumHorizontalTiles < wmMaxTileNum ? wmNumHorizontalTiles : wmMaxTileNum)
        * WORLDMAP_SUBTILE_COLUMNS;
    // Rounded up so that a short last row is included: 13 tiles in 4 columns give (13 + 3) / 4 = 4
    // rows. The divisor is positive here, since wmSubtileAt found a sub-tile.
    long long rows = ((long long)wmMaxTileNum + wmNumHorizontalTiles - 1) / wmNumHorizontalTiles
        * WORLDMAP_SUBTILE_ROWS;
    long long centreX = x / WORLDMAP_SUBTILE_SIZE;
    long long centreY = y / WORLDMAP_SUBTILE_SIZE;
    // A negative radius acts as 0 and marks just the centre. The 64-bit type keeps centre plus or
    // minus a huge radius from overflowing.
    long long reach = radius < 0 ? 0 : radius;
    long long left = centreX - reach < 0 ? 0 : centreX - reach;
    long long right = centreX + reach >= columns ? columns - 1 : centreX + reach;
    long long top = centreY - reach < 0 ? 0 : centreY - reach;
    long long bottom = centreY + reach >= rows ? rows - 1 : centreY + reach;
    for (long long row = top; row <= bottom; row++) {
        for (long long column = left; column <= right; column++) {
            // A short last row of tiles leaves holes.
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            // Only state 0 is raised, so ground already at 2 does not fall back to 1.
            if (subtile != nullptr && subtile->state == 0) {
                subtile->state = 1;
            }
        }
    }

    // Must follow the loop, which may just have set the centre to 1.
    centre->state = 2;
    auto &subtiles = wmTileInfoList[tile].subtiles;
    // The remainder gives the place inside the tile, so a fill does not leave the centre's own
    // tile. With subtileY 3, fill 2 marks rows 0, 1 and 2 of that column.
    int subtileX = (x % WORLDMAP_TILE_WIDTH) / WORLDMAP_SUBTILE_SIZE;
    int subtileY = (y % WORLDMAP_TILE_HEIGHT) / WORLDMAP_SUBTILE_SIZE;
    if (centre->fill == 2) {  // fill_s: the column above, up to the tile's top
        for (int row = 0; row < subtileY; row++) {
            subtiles[row][subtileX].state = 2;
        }
    } else if (centre->fill == 4) {  // fill_w: the row to its left
        for (int column = 0; column < subtileX; column++) {
            subtiles[subtileY][column].state = 2;
        }
    }
    return 0;
}

// A position outside the world reads as state 0, and the return value does not tell the two apart.
int wmSubTileGetVisitedState(int x, int y, int *statePtr)
{
    SubtileInfo *subtile = wmSubtileAt(x, y, nullptr);
    if (statePtr != nullptr) {
        *statePtr = subtile != nullptr ? subtile->state : 0;
    }
    return 0;
}

int wmMapMaxCount()
{
    return gWmSeamMapCount > 0 ? gWmSeamMapCount : wmMaxMapNum;
}

// Seam names are copied as they stand, while table names get ".MAP" appended. An unknown map
// leaves an empty string, and a name too long for size is cut.
int wmMapIdxToName(int map, char *buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        if (entry == nullptr) {
            buffer[0] = '\0';
            return -1;
        }
        snprintf(buffer, size, "%s", entry->name);
        return 0;
    }
    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        buffer[0] = '\0';
        return -1;
    }
    snprintf(buffer, size, "%s.MAP", info->mapName);
    return 0;
}

// Compares names without their extension. On the table path the caller's string must be writable
// and comes back in lower case; the seam path leaves it untouched.
int wmMapMatchNameToIdx(char *name)
{
    if (name == nullptr) {
        return -1;
    }
    if (gWmSeamMapCount > 0) {
        size_t length = wmSeamBaseLength(name);
        for (int map = 0; map < gWmSeamMapCount; map++) {
            const char *candidate = gWmSeamMaps[map].name;
            // Equal lengths are required first, because the comparison covers only that many
            // characters and "cave" would otherwise match "cavern".
            if (wmSeamBaseLength(candidate) == length
                && compat_strnicmp(candidate, name, length) == 0) {
                return map;
            }
        }
        return -1;
    }

    // The comparison with the table below is exact, so a map can be found only if its mapName is
    // stored in lower case.
    compat_strlwr(name);
    char *dot = strchr(name, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    int found = -1;
    for (int map = 0; map < wmMaxMapNum; map++) {
        if (strcmp(wmMapInfoList[map].mapName, name) == 0) {
            found = map;
            // Leaves the loop instead of returning, so that the cut extension is put back for the
            // caller.
            break;
        }
    }
    if (dot != nullptr) {
        *dot = '.';
    }
    return found;
}

static bool wmMapHasFlag(int map, int flag)
{
    MapInfo *info = wmMapInfo(map);
    return info != nullptr && (info->flags & flag) != 0;
}

bool wmMapIdxIsSaveable(int map)
{
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        // An unknown seam map counts as saveable, whereas an unknown map on the table path does
        // not. The question about dead bodies below has the same two defaults.
        return entry == nullptr || entry->saveable;
    }
    return wmMapHasFlag(map, MAP_INFO_SAVED);
}

bool wmMapIsSaveable()
{
    return wmMapIdxIsSaveable(gMapHeader.index);
}

bool wmMapDeadBodiesAge()
{
    return wmMapIdxDeadBodiesAge(gMapHeader.index);
}

bool wmMapIdxDeadBodiesAge(int map)
{
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        return entry == nullptr || entry->deadBodiesAge;
    }
    return wmMapHasFlag(map, MAP_INFO_DEAD_BODIES_AGE);
}

bool wmMapCanRestHere(int elevation)
{
    if (gWmSeamMapCount > 0) {
        return true;
    }
    // The shift relies on the three elevation flags being adjacent bits: elevation 2 tests the bit
    // two places above that of elevation 0. The range check keeps it from reaching an unrelated
    // flag.
    return elevation >= 0 && elevation <= 2
        && wmMapHasFlag(gMapHeader.index, MAP_INFO_CAN_REST_ELEVATION_0 << elevation);
}

// The map's own wrist-computer flag is not what decides.
bool wmMapTabrixActive()
{
    return gameMovieIsSeen(3);
}

// The first area in table order with an entrance to the map; -1 when none.
int wmAreaOfMap(int map)
{
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
            if (info.entrances[entrance].map == map) {
                return area;
            }
        }
    }
    return -1;
}

// The first entrance of the area to the map that the elevation (-1: any) fits; null when none.
static EntranceInfo *wmAreaEntranceToMap(int area, int map, int elevation)
{
    AreaInfo &info = wmAreaInfoList[area];
    for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
        EntranceInfo *candidate = &info.entrances[entrance];
        // The wildcard works both ways: a request for elevation 1 passes over an entrance at 0 but
        // accepts one at -1.
        if (candidate->map == map
            && (elevation == -1 || candidate->elevation == -1
                || candidate->elevation == elevation)) {
            return candidate;
        }
    }
    return nullptr;
}

bool wmMapIsKnown(int map)
{
    if (gWmSeamMapCount > 0) {
        return false;
    }
    int area = wmMapInfo(map) != nullptr ? wmAreaOfMap(map) : -1;
    EntranceInfo *entrance = area != -1 ? wmAreaEntranceToMap(area, map, -1) : nullptr;
    // Only the first entrance to the map decides, even if a later one of the same area is in state
    // 1.
    return entrance != nullptr && entrance->state == 1;
}

int wmMatchAreaContainingMapIdx(int map, int *areaPtr)
{
    int area;
    if (gWmSeamMapCount > 0) {
        const WorldmapSeamMap *entry = wmSeamMap(map);
        area = entry != nullptr && entry->area >= 0 ? entry->area : -1;
    } else {
        area = wmMapInfo(map) != nullptr ? wmAreaOfMap(map) : -1;
    }
    // A failed search stores 0, which is also a valid area number, so the caller has to go by the
    // return value.
    if (areaPtr != nullptr) {
        *areaPtr = area != -1 ? area : 0;
    }
    return area != -1 ? 0 : -1;
}

int wmMapMarkMapEntranceState(int map, int elevation, int state)
{
    wmSeamProbe("wmMapMarkMapEntranceState", elevation);
    if (gWmSeamMapCount > 0) {
        return wmSeamMap(map) != nullptr ? 0 : -1;
    }

    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        debugPrint(
            "\nwmMapMarkMapEntranceState: map %d is not one of the %d maps", map, wmMaxMapNum);
        return -1;
    }
    // A map without the saved flag is refused with -1 here, while wmMapMarkVisited passes over it
    // and returns 0.
    if ((info->flags & MAP_INFO_SAVED) == 0) {
        return -1;
    }
    int area = wmAreaOfMap(map);
    if (area == -1) {
        return -1;
    }
    EntranceInfo *entrance = wmAreaEntranceToMap(area, map, elevation);
    if (entrance == nullptr) {
        debugPrint("\nwmMapMarkMapEntranceState: area %d has no entrance to map %d, elevation %d",
            area, map, elevation);
        return -1;
    }
    // The state is checked last, but still before the write, so a refused call leaves the entrance
    // as it was.
    if (state < 0 || state > WORLDMAP_ENTRANCE_STATE_MAX) {
        debugPrint("\nwmMapMarkMapEntranceState: entrance state %d out of range", state);
        return -1;
    }
    entrance->state = state;
    return 0;
}

// Reveals the ground around a known area and counts it visited.
static void wmAreaVisit(AreaInfo *info)
{
    if (wmAreaIsOn(info)) {
        wmSubTileMarkRadiusVisited(info->x, info->y, wmRevealRadius());
    }
    // The first visit turns 0 into 1, the second gives 2, and further visits stay at 2.
    info->visitedState = info->visitedState != 0 ? 2 : 1;
}

int wmMapMarkVisited(int map)
{
    wmSeamProbe("wmMapMarkVisited", map);
    if (gWmSeamMapCount > 0) {
        return wmSeamMap(map) != nullptr ? 0 : -1;
    }

    MapInfo *info = wmMapInfo(map);
    if (info == nullptr) {
        debugPrint("\nwmMapMarkVisited: map %d is not one of the %d maps", map, wmMaxMapNum);
        return -1;
    }
    if ((info->flags & MAP_INFO_SAVED) == 0) {
        return 0;
    }
    int area = wmAreaOfMap(map);
    if (area == -1) {
        return -1;
    }
    wmAreaVisit(&wmAreaInfoList[area]);
    return 0;
}

int wmGetAreaIdxName(int area, char *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    buffer[0] = '\0';
    if (wmAreaInfo(area) != nullptr) {
        // Area 3 takes its name from message 1503. The caller's buffer has to be large enough for
        // what wmCopyName writes, since no size is passed.
        wmCopyName(buffer, messageListRepositoryGetMsg(STANDARD_MESSAGE_LIST_MAPS, 1500 + area));
    }
    return 0;
}

bool wmAreaIsKnown(int area)
{
    AreaInfo *info = wmAreaInfo(area);
    return info != nullptr && info->visitedState != 0 && wmAreaIsOn(info);
}

// An area that is not on reports 0, though its stored visited state is kept and shows again once
// the area is turned on.
int wmAreaVisitedState(int area)
{
    AreaInfo *info = wmAreaInfo(area);
    return info != nullptr && wmAreaIsOn(info) ? info->visitedState : 0;
}

// Returns 1 for success and 0 for failure, unlike wmMapMarkVisited, which uses 0 and -1.
int wmAreaMarkVisited(int area)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaMarkVisited");
    if (info == nullptr) {
        return 0;
    }
    wmAreaVisit(info);
    return 1;
}

int wmAreaMarkVisitedState(int area, int state)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaMarkVisitedState");
    if (info == nullptr) {
        return 0;
    }
    if (state < 0 || state > WORLDMAP_AREA_VISITED_MAX) {
        debugPrint("\nwmAreaMarkVisitedState: visited state %d out of range", state);
        return 0;
    }
    // Read before the new state is stored, because the rule for state 2 below depends on the old
    // one.
    int before = info->visitedState;
    if (wmAreaIsOn(info) && state != 0) {
        wmSubTileMarkRadiusVisited(info->x, info->y, wmRevealRadius());
    }
    info->visitedState = state;
    // The reveal above leaves the area's own sub-tile at 2, so for state 1 it is set back to 1
    // afterwards.
    if (state == 1) {
        SubtileInfo *subtile = wmSubtileAt(info->x, info->y, nullptr);
        if (subtile != nullptr) {
            subtile->state = 1;
        }
    } else if (state == 2 && before == 0) {
        // An unvisited area cannot jump straight to 2: the first request for 2 gives 1, and a
        // second one gives 2.
        info->visitedState = 1;
    }
    return 1;
}

bool wmAreaSetVisibleState(int area, int state, bool force)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaSetVisibleState");
    // A lock state of 1 holds the area as it is unless the caller forces the change.
    if (info == nullptr || (!force && info->lockState == 1)) {
        return false;
    }
    if (state < 0 || state > 1) {
        debugPrint("\nwmAreaSetVisibleState: area state %d out of range", state);
        return false;
    }
    info->state = state;
    return true;
}

int wmAreaSetWorldPos(int area, int x, int y)
{
    AreaInfo *info = wmAreaInfoOrLog(area, "wmAreaSetWorldPos");
    if (info == nullptr) {
        return -1;
    }
    long long width = (long long)wmNumHorizontalTiles * WORLDMAP_TILE_WIDTH;
    // The test avoids a division by zero; without columns, width and height are both 0 and every
    // position is refused.
    long long height = wmNumHorizontalTiles > 0
        ? (long long)(wmMaxTileNum / wmNumHorizontalTiles) * WORLDMAP_TILE_HEIGHT
        : 0;
    if (x < 0 || x >= width || y < 0 || y >= height) {
        debugPrint("\nwmAreaSetWorldPos: (%d, %d) is outside the world", x, y);
        return -1;
    }
    info->x = x;
    info->y = y;
    return 0;
}

int wmCheckGameAreaEvents()
{
    if (wmGenData.currentAreaId == 45 && wmMaxAreaNum > 45) {
        wmAreaInfoList[45].state = 0;
        if (wmMaxAreaNum > 46) {
            AreaInfo *info = &wmAreaInfoList[46];
            // Must precede wmAreaVisit, which reveals the ground only around an area that is on.
            info->state = 1;
            wmAreaVisit(info);
        }
    }
    return 0;
}

int wmGetPartyWorldPos(int *xPtr, int *yPtr)
{
    if (xPtr != nullptr) {
        *xPtr = wmGenData.worldPosX;
    }
    if (yPtr != nullptr) {
        *yPtr = wmGenData.worldPosY;
    }
    return 0;
}

// An area number outside the table is handed out as -1 with a return of 0; the return value -1
// means only that areaPtr was null.
int wmGetPartyCurArea(int *areaPtr)
{
    if (areaPtr == nullptr) {
        return -1;
    }
    *areaPtr = wmAreaInfo(wmGenData.currentAreaId) != nullptr ? wmGenData.currentAreaId : -1;
    return 0;
}

// Stores any position unchecked. wmRecentre clamps the view it derives from it, and wmSubtileAt
// returns null outside the world.
void wmSetPartyWorldPos(int x, int y)
{
    wmGenData.worldPosX = x;
    wmGenData.worldPosY = y;
}

int wmTeleportToArea(int area)
{
    wmSeamProbe("wmTeleportToArea", area);
    if (gWmSeamMapCount > 0) {
        return 0;
    }

    AreaInfo *info = wmAreaInfoOrLog(area, "wmTeleportToArea");
    if (info == nullptr) {
        return -1;
    }
    wmGenData.currentAreaId = area;
    // Any walk in progress is dropped, so the party does not set off from the new place toward an
    // old destination.
    wmGenData.walkDestinationX = 0;
    wmGenData.walkDestinationY = 0;
    wmGenData.isWalking = false;

    // The party marker's centre goes on the circle's centre.
    int width;
    int height;
    // Width and height are read below even after a failure, so wmCircleSize has to set them in
    // that case too.
    if (wmCircleSize(info->size, &width, &height) == -1) {
        debugPrint("\nwmTeleportToArea: no circle art for area %d; placed at its corner", area);
    }
    // An area at x 100 with a circle 50 wide puts the party at 100 + 25 - 22 = 103.
    wmGenData.worldPosX = info->x + width / 2 - 22;
    wmGenData.worldPosY = info->y + height / 2 - 21;
    return 0;
}

int wmCarCurrentArea()
{
    return wmAreaInfo(wmGenData.currentCarAreaId) != nullptr ? wmGenData.currentCarAreaId : -1;
}

void wmCarSetCurrentArea(int area)
{
    // -1 is accepted without a log entry and clears the area; any other unknown number is logged
    // and leaves the old one in place.
    if (area != -1 && wmAreaInfoOrLog(area, "wmCarSetCurrentArea") == nullptr) {
        return;
    }
    wmGenData.currentCarAreaId = area;
}

int wmCarGiveToParty()
{
    if (wmGenData.carFuel <= 0) {
        MessageListItem item;
        displayMonitorAddMessage(getmsg(&gWmMessageList, &item, 1502));
        return -1;
    }

    MapTransition transition = { -2, 0, 0, 0 };
    mapSetTransition(&transition);
    wmGenData.isInCar = true;
    AreaInfo *info = wmAreaInfo(WM_AREA_CAR_LEFT);
    // With state and visited state at 0, wmAreaIsKnown answers false for this area. A table too
    // short to hold it is tolerated.
    if (info != nullptr) {
        info->state = 0;
        info->visitedState = 0;
    }
    return 0;
}

int wmCarGasAmount()
{
    return wmGenData.carFuel;
}

// Returns 0 when the whole amount fits, and the part that fitted when it does not: with room for
// 100, adding 60 returns 0 and adding 250 returns 100.
int wmCarFillGas(int amount)
{
    long long fuel = (long long)wmGenData.carFuel + amount;
    // A script may pass a negative amount: the tank empties, it never goes below empty.
    if (fuel < 0) {
        wmGenData.carFuel = 0;
        return 0;
    }
    if (fuel <= WORLDMAP_CAR_FUEL_MAX) {
        wmGenData.carFuel = (int)fuel;
        return 0;
    }
    int fitted = WORLDMAP_CAR_FUEL_MAX - wmGenData.carFuel;
    wmGenData.carFuel = WORLDMAP_CAR_FUEL_MAX;
    return fitted;
}

void wmSetSeamCarGas(int amount)
{
    wmGenData.carFuel = amount;
}

bool wmCarIsOutOfGas()
{
    return wmGenData.carFuel <= 0;
}

// The reductions build on each other in integer arithmetic. With all three variables set, 100
// becomes 10, then 9, then 4, and an amount of 5 ends at 0.
int wmCarUseGas(int amount)
{
    if (gameGetGlobalVar(456) != 0) {
        amount -= amount * 90 / 100;
    }
    if (gameGetGlobalVar(455) != 0) {
        amount -= amount / 10;
    }
    if (gameGetGlobalVar(453) != 0) {
        amount /= 2;
    }
    wmGenData.carFuel -= amount;
    if (wmGenData.carFuel < 0) {
        wmGenData.carFuel = 0;
    }
    return 0;
}

int wmMapMusicStart()
{
    wmSeamProbe("wmMapMusicStart", -1);
    MapInfo *info = wmMapInfo(gMapHeader.index);
    // The order matters: the map is checked before its music name is read, and nothing is played
    // for an empty name.
    if (info == nullptr || info->music[0] == '\0'
        || _gsound_background_play_level_music(info->music, 12) == -1) {
        debugPrint("\nWorldMap Error: Couldn't start map Music!");
        return -1;
    }
    return 0;
}

int wmSetMapMusic(int map, const char *name)
{
    MapInfo *info = wmMapInfo(map);
    if (info == nullptr || name == nullptr) {
        debugPrint(
            "\nwmSetMapMusic: map %d is not one of the %d maps, or no name", map, wmMaxMapNum);
        return -1;
    }
    debugPrint("\nwmSetMapMusic: %d, %s", map, name);
    // The field takes 39 characters and the terminating zero; a longer name is cut.
    snprintf(info->music, 40, "%s", name);
    // Only the map the player is on changes its music at once; for another map the name waits for
    // a later wmMapMusicStart.
    if (map == gMapHeader.index) {
        backgroundSoundDelete();
        wmMapMusicStart();
    }
    return 0;
}

// The current map's sounds; null when it is not in the table.
static MapInfo *wmSfxMap()
{
    return wmMapInfo(gMapHeader.index);
}

// -1 means that the current map is not in the table, as opposed to 0 for a map without sounds.
int wmSfxMaxCount()
{
    if (gWmSfxSeamCount > 0) {
        return gWmSfxSeamCount;
    }
    MapInfo *info = wmSfxMap();
    return info != nullptr ? info->ambientSfxLength : -1;
}

int wmSfxRollNextIdx()
{
    if (gWmSfxSeamCount > 0) {
        int index = gWmSfxSeamNextRoll;
        // Seam sounds come in turn rather than at random: three of them give 0, 1, 2, 0.
        gWmSfxSeamNextRoll = (gWmSfxSeamNextRoll + 1) % gWmSfxSeamCount;
        return index;
    }

    MapInfo *info = wmSfxMap();
    if (info == nullptr) {
        return -1;
    }
    // A negative chance claims no values.
    int total = 0;
    for (int index = 0; index < info->ambientSfxLength; index++) {
        int chance = info->ambientSfx[index].chance;
        // A chance that would push the sum past INT_MAX is left out. The second loop applies the
        // same rule, so both sums agree.
        total += chance > 0 && chance <= INT_MAX - total ? chance : 0;
    }
    int roll = randomBetween(0, total);
    int claimed = 0;
    for (int index = 0; index < info->ambientSfxLength; index++) {
        int chance = info->ambientSfx[index].chance;
        claimed += chance > 0 && chance <= INT_MAX - claimed ? chance : 0;
        // Chances of 30 and 20 make a total of 50: rolls 0 to 29 pick index 0, rolls 30 to 49
        // index 1, and a roll of 50 picks no sound.
        if (roll < claimed) {
            return index;
        }
    }
    return -1;
}

// The name handed out still belongs to the map table, the seam array or a static buffer, so the
// caller must not free it. Failures after the first check leave it null.
int wmSfxIdxName(int index, char **namePtr)
{
    if (namePtr == nullptr) {
        return -1;
    }
    *namePtr = nullptr;
    if (gWmSfxSeamCount > 0) {
        if (index < 0 || index >= gWmSfxSeamCount) {
            return -1;
        }
        *namePtr = gWmSfxSeamNames[index];
        return 0;
    }

    MapInfo *info = wmSfxMap();
    if (info == nullptr || index < 0 || index >= info->ambientSfxLength) {
        return -1;
    }
    char *name = info->ambientSfx[index].name;
    int time = gameTimeGetHour();
    // Outside 601 to 1799 the two bird sounds are replaced by crickets; other names pass
    // unchanged.
    if (time < 601 || time > 1799) {
        // Static, because the pointer is used after this call returns.
        static char cricket[] = "cricket";
        static char cricket1[] = "cricket1";
        if (strcmp(name, "brdchir1") == 0) {
            name = cricket;
        } else if (strcmp(name, "brdchirp") == 0) {
            name = cricket1;
        }
    }
    *namePtr = name;
    return 0;
}

// Keeps the caller's array without copying it and restarts the turn at the first sound. A null
// array or a count below 1 brings back the current map's own sounds.
void wmSfxSetSeamSounds(char *const *names, int count)
{
    gWmSfxSeamNames = names;
    gWmSfxSeamCount = names != nullptr && count > 0 ? count : 0;
    gWmSfxSeamNextRoll = 0;
}
