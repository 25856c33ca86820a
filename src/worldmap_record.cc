// The record: eleven general values, then counted lists of areas (x, y, state, visited state,
// entrance states), sub-tile states (42 a tile) and used encounter counters (table, entry,
// counter); every value a big-endian 32-bit integer.
#include "worldmap_record.h"

#include <algorithm>

#include "debug.h"
#include "worldmap_internal.h"

// This also sets the record's layout: the tile count written is the state list's size divided by
// it, and a load reads the count times it.
static constexpr int WM_SUBTILES_PER_TILE = WORLDMAP_SUBTILE_ROWS * WORLDMAP_SUBTILE_COLUMNS;
// The values have no names in the record, only positions. wmRecordFromState sets the order, and
// wmRecordCheck and wmRecordApply pick values by index, so a change of order has to reach all
// three.
static constexpr int WM_GENERAL_VALUES = 11;

// The record as the data files left it, kept in case "worldmap.dat" goes missing.
static std::vector<unsigned char> gWmSnapshot;

// The entrance states carry their own count, so an area can be read whole even when its length
// differs from the area table's.
struct WmRecordArea {
    int x;
    int y;
    int state;
    int visitedState;
    std::vector<int> entranceStates;
};

// Only counters other than -1 get one of these, named by table and entry because the list has
// gaps. A load leaves the counters it doesn't list as they are.
struct WmRecordCounter {
    int table;
    int entry;
    int counter;
};

// The record's values, whether built from the state or read from a file.
struct WmRecord {
    int general[WM_GENERAL_VALUES];
    std::vector<WmRecordArea> areas;
    // Written and read to keep the values after it in place; wmRecordApply doesn't use it.
    int tilesPerRow;                 // the layout comes from the data files
    std::vector<int> subtileStates;  // 42 a tile
    std::vector<WmRecordCounter> counters;
};

// With a count of 0 only -1 passes.
static bool wmIndexIsNoneOrIn(int index, int count)
{
    return index == -1 || (index >= 0 && index < count);
}

// The table is tested before it indexes the list, so a table of -1 gives false for any entry
// instead of reading outside the list.
static bool wmEncounterEntryExists(int table, int entry)
{
    return table >= 0 && table < wmMaxEncounterInfoTables && entry >= 0
        && entry < wmEncounterTableList[table].entriesLength;
}

// Returns -1 so that a check can log and leave in one statement.
static int wmRecordRefuse(const char *field, int value)
{
    debugPrint("\nworld map: record: %s %d out of range", field, value);
    return -1;
}

// What a load refuses and a save never writes: -1 with one line naming the field. Areas, tiles
// and counters the tables do not have are refused only for states no table holds.
static int wmRecordCheck(const WmRecord &record)
{
    const int *general = record.general;
    // The flags at 0, 4 and 8 need no range, since wmRecordApply takes any value but 0 as true.
    if (general[10] < 0 || general[10] > WORLDMAP_CAR_FUEL_MAX) {
        return wmRecordRefuse("car fuel", general[10]);
    }
    if (!wmIndexIsNoneOrIn(general[1], wmMaxAreaNum)) {
        return wmRecordRefuse("current area", general[1]);
    }
    if (!wmIndexIsNoneOrIn(general[5], wmMaxMapNum)) {
        return wmRecordRefuse("encounter map", general[5]);
    }
    if (!wmIndexIsNoneOrIn(general[6], wmMaxEncounterInfoTables)) {
        return wmRecordRefuse("encounter table", general[6]);
    }
    // An entry only means something within its table, so the two are tested together: with table
    // -1, entry -1 passes and entry 3 is refused.
    if (general[7] != -1 && !wmEncounterEntryExists(general[6], general[7])) {
        return wmRecordRefuse("encounter entry", general[7]);
    }
    if (!wmIndexIsNoneOrIn(general[9], wmMaxAreaNum)) {
        return wmRecordRefuse("car area", general[9]);
    }
    for (const WmRecordArea &area : record.areas) {
        if (area.state < 0 || area.state > 1) {
            return wmRecordRefuse("area state", area.state);
        }
        if (area.visitedState < 0 || area.visitedState > WORLDMAP_AREA_VISITED_MAX) {
            return wmRecordRefuse("area visited state", area.visitedState);
        }
        for (int state : area.entranceStates) {
            if (state < 0 || state > WORLDMAP_ENTRANCE_STATE_MAX) {
                return wmRecordRefuse("entrance state", state);
            }
        }
    }
    for (int state : record.subtileStates) {
        if (state < 0 || state > 2) {
            return wmRecordRefuse("sub-tile state", state);
        }
    }
    return 0;
}

// Copies the live state into the record and changes none of it. The lists are cleared first, so a
// record used before doesn't keep old items.
static void wmRecordFromState(WmRecord *record)
{
    // The order here is the order in the file; the index of each value is its place in this list.
    const int general[WM_GENERAL_VALUES] = { wmGenData.timedEncounterDone ? 1 : 0,
        wmGenData.currentAreaId, wmGenData.worldPosX, wmGenData.worldPosY,
        wmGenData.encounterIconIsVisible ? 1 : 0, wmGenData.encounterMapId,
        wmGenData.encounterTableId, wmGenData.encounterEntryId, wmGenData.isInCar ? 1 : 0,
        wmGenData.currentCarAreaId, wmGenData.carFuel };
    std::copy(general, general + WM_GENERAL_VALUES, record->general);

    record->areas.clear();
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        WmRecordArea entry = { info.x, info.y, info.state, info.visitedState, {} };
        for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
            entry.entranceStates.push_back(info.entrances[entrance].state);
        }
        record->areas.push_back(std::move(entry));
    }

    record->tilesPerRow = wmNumHorizontalTiles;
    record->subtileStates.clear();
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        // Sub-tiles go tile by tile, then row by row. wmRecordApply walks them the same way, as
        // the list holds no positions.
        for (const auto &row : wmTileInfoList[tile].subtiles) {
            for (const SubtileInfo &subtile : row) {
                record->subtileStates.push_back(subtile.state);
            }
        }
    }

    record->counters.clear();
    for (int table = 0; table < wmMaxEncounterInfoTables; table++) {
        const EncounterTable &info = wmEncounterTableList[table];
        for (int entry = 0; entry < info.entriesLength; entry++) {
            if (info.entries[entry].counter != -1) {
                record->counters.push_back({ table, entry, info.entries[entry].counter });
            }
        }
    }
}

// Most significant byte first, through unsigned so that negative values shift cleanly: 258 becomes
// 0, 0, 1, 2 and -1 becomes four bytes of 255.
static void wmRecordPut(std::vector<unsigned char> *bytes, int value)
{
    unsigned int bits = (unsigned int)value;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes->push_back((unsigned char)(bits >> shift));
    }
}

// The order of the puts is the format. wmRecordRead takes the values in the same order, and with
// no tags between them one value more or less would shift all that follow.
static void wmRecordBytes(const WmRecord &record, std::vector<unsigned char> *bytes)
{
    bytes->clear();
    for (int value : record.general) {
        wmRecordPut(bytes, value);
    }
    wmRecordPut(bytes, (int)record.areas.size());
    for (const WmRecordArea &area : record.areas) {
        // The fifth value is the number of entrance states that follow, which the reader needs to
        // find where the next area starts.
        for (int value :
            { area.x, area.y, area.state, area.visitedState, (int)area.entranceStates.size() }) {
            wmRecordPut(bytes, value);
        }
        for (int state : area.entranceStates) {
            wmRecordPut(bytes, state);
        }
    }
    // Counted in tiles, not in states: 84 states are written as 2.
    wmRecordPut(bytes, (int)(record.subtileStates.size() / WM_SUBTILES_PER_TILE));
    wmRecordPut(bytes, record.tilesPerRow);
    for (int state : record.subtileStates) {
        wmRecordPut(bytes, state);
    }
    wmRecordPut(bytes, (int)record.counters.size());
    for (const WmRecordCounter &counter : record.counters) {
        wmRecordPut(bytes, counter.table);
        wmRecordPut(bytes, counter.entry);
        wmRecordPut(bytes, counter.counter);
    }
}

// Reads from the file layer, or from bytes in memory when there is no stream.
struct WmRecordReader {
    // When this is set the other three fields are not used.
    XFile *stream;
    const unsigned char *data;
    size_t size;
    size_t offset;
};

// Gets the next value and moves past it; false when the value can't be read whole.
static bool wmRecordGet(WmRecordReader *reader, int *valuePtr)
{
    if (reader->stream != nullptr) {
        return fileReadInt32(reader->stream, valuePtr) == 0;
    }
    // The offset never passes the size, so the subtraction can't wrap. With 10 bytes and offset 8,
    // 2 are left and the read fails.
    if (reader->size - reader->offset < 4) {
        return false;
    }
    // Each byte is widened to unsigned before the shift, because 255 shifted by 24 doesn't fit a
    // signed int.
    const unsigned char *bytes = reader->data + reader->offset;
    *valuePtr = (int)((unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16
        | (unsigned int)bytes[2] << 8 | (unsigned int)bytes[3]);
    reader->offset += 4;
    return true;
}

static int wmRecordFail(const char *what)
{
    debugPrint("\nwmWorldMap_load: %s", what);
    return -1;
}

static int wmRecordReadCount(WmRecordReader *reader, int *countPtr, const char *what)
{
    if (!wmRecordGet(reader, countPtr)) {
        return wmRecordFail("the record ends early");
    }
    // Only negative counts are refused here. One that is too large is found by the caller's loop
    // when the values run out.
    if (*countPtr < 0) {
        debugPrint("\nwmWorldMap_load: %s count %d", what, *countPtr);
        return -1;
    }
    return 0;
}

// The values as the record holds them, each list as long as its count: a count that runs past
// the record's end fails at the end.
static int wmRecordRead(WmRecordReader *reader, WmRecord *record)
{
    for (int &value : record->general) {
        if (!wmRecordGet(reader, &value)) {
            return wmRecordFail("the record ends early");
        }
    }

    int areaCount;
    if (wmRecordReadCount(reader, &areaCount, "area") == -1) {
        return -1;
    }
    for (int area = 0; area < areaCount; area++) {
        WmRecordArea entry = {};
        int entranceCount;
        if (!wmRecordGet(reader, &entry.x) || !wmRecordGet(reader, &entry.y)
            || !wmRecordGet(reader, &entry.state) || !wmRecordGet(reader, &entry.visitedState)) {
            return wmRecordFail("an area record is cut short");
        }
        if (wmRecordReadCount(reader, &entranceCount, "entrance") == -1) {
            return -1;
        }
        for (int entrance = 0; entrance < entranceCount; entrance++) {
            int state;
            if (!wmRecordGet(reader, &state)) {
                return wmRecordFail("the record ends early");
            }
            // The lists grow by one value actually read and reserve nothing from the count, so a
            // false count of two thousand million takes no more memory than the record's own
            // values need.
            entry.entranceStates.push_back(state);
        }
        record->areas.push_back(std::move(entry));
    }

    int tileCount;
    if (wmRecordReadCount(reader, &tileCount, "tile") == -1
        || !wmRecordGet(reader, &record->tilesPerRow)) {
        return wmRecordFail("the tile counts are cut short");
    }
    // The product is taken in 64 bits: 60,000,000 tiles would make 2,520,000,000 states, more than
    // an int holds.
    for (long long index = 0; index < (long long)tileCount * WM_SUBTILES_PER_TILE; index++) {
        int state;
        if (!wmRecordGet(reader, &state)) {
            return wmRecordFail("the record ends early");
        }
        record->subtileStates.push_back(state);
    }

    int counterCount;
    if (wmRecordReadCount(reader, &counterCount, "counter") == -1) {
        return -1;
    }
    for (int index = 0; index < counterCount; index++) {
        WmRecordCounter counter;
        if (!wmRecordGet(reader, &counter.table) || !wmRecordGet(reader, &counter.entry)
            || !wmRecordGet(reader, &counter.counter)) {
            return wmRecordFail("the record ends early");
        }
        record->counters.push_back(counter);
    }
    // Reading stops right after the last counter; bytes that follow are not looked at and don't
    // make the load fail.
    return 0;
}

// Expects a record that passed wmRecordCheck and can't fail itself. Where record and tables differ
// in length the shorter one counts: of 50 areas in the record and 49 in the table the last is
// dropped, and table areas the record lacks keep their state.
static void wmRecordApply(const WmRecord &record)
{
    const int *general = record.general;
    wmGenData.timedEncounterDone = general[0] != 0;
    wmGenData.currentAreaId = general[1];
    wmGenData.worldPosX = general[2];
    wmGenData.worldPosY = general[3];
    wmGenData.encounterIconIsVisible = general[4] != 0;
    wmGenData.encounterMapId = general[5];
    wmGenData.encounterTableId = general[6];
    wmGenData.encounterEntryId = general[7];
    wmGenData.isInCar = general[8] != 0;
    wmGenData.currentCarAreaId = general[9];
    wmGenData.carFuel = general[10];

    for (size_t area = 0; area < record.areas.size() && (int)area < wmMaxAreaNum; area++) {
        const WmRecordArea &entry = record.areas[area];
        AreaInfo &info = wmAreaInfoList[area];
        info.x = entry.x;
        info.y = entry.y;
        info.state = entry.state;
        info.visitedState = entry.visitedState;
        for (int entrance = 0;
             entrance < (int)entry.entranceStates.size() && entrance < info.entrancesLength;
             entrance++) {
            info.entrances[entrance].state = entry.entranceStates[entrance];
        }
    }

    // One pointer runs through the whole list. The loop's limit of whole tiles keeps it inside, as
    // each tile takes exactly its 42 states.
    const int *state = record.subtileStates.data();
    for (size_t tile = 0;
         tile < record.subtileStates.size() / WM_SUBTILES_PER_TILE && (int)tile < wmMaxTileNum;
         tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = *state++;
            }
        }
    }

    for (const WmRecordCounter &counter : record.counters) {
        // Tested here because wmRecordCheck lets counters for unknown entries through; they are
        // skipped.
        if (wmEncounterEntryExists(counter.table, counter.entry)) {
            wmEncounterTableList[counter.table].entries[counter.entry].counter = counter.counter;
        }
    }

    // The world-map window redraws from this state when it opens.
    wmRecentre();
}

// The record is read to its end and checked before anything is applied, so a load that fails
// leaves the world map's state as it was.
static int wmRecordLoad(WmRecordReader *reader)
{
    WmRecord record;
    if (wmRecordRead(reader, &record) == -1 || wmRecordCheck(record) == -1) {
        return -1;
    }
    wmRecordApply(record);
    return 0;
}

int wmWorldMap_save(XFile *stream)
{
    WmRecord record;
    wmRecordFromState(&record);
    // Checked before the first byte goes out, so a state that a load would refuse leaves the
    // stream untouched.
    if (wmRecordCheck(record) == -1) {
        return -1;
    }
    std::vector<unsigned char> bytes;
    wmRecordBytes(record, &bytes);
    // The whole record goes out in one write, and a short write counts as failure.
    if (stream == nullptr || fileWrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        debugPrint("\nwmWorldMap_save: can't write the world map's record");
        return -1;
    }
    return 0;
}

int wmWorldMap_load(XFile *stream)
{
    if (stream == nullptr) {
        return -1;
    }
    WmRecordReader reader = { stream, nullptr, 0, 0 };
    return wmRecordLoad(&reader);
}

// The bytes are kept in memory before the file is tried, so when the file can't be created or
// filled wmSnapshotRestore still has them.
void wmSnapshotWrite()
{
    WmRecord record;
    wmRecordFromState(&record);
    wmRecordBytes(record, &gWmSnapshot);
    XFile *stream = fileOpen("worldmap.dat", "wb");
    if (stream == nullptr) {
        debugPrint("\nwmWorldMap_init: can't create worldmap.dat; new games start from memory");
        return;
    }
    size_t written = fileWrite(gWmSnapshot.data(), 1, gWmSnapshot.size(), stream);
    // The close comes first in the condition so that it also happens after a short write; its own
    // failure counts as well, since buffered data may only reach the disk then.
    if (fileClose(stream) != 0 || written != gWmSnapshot.size()) {
        debugPrint("\nwmWorldMap_init: worldmap.dat is incomplete; new games start from memory");
    }
}

void wmSnapshotFree()
{
    gWmSnapshot.clear();
    // clear() alone keeps the vector's memory allocated.
    gWmSnapshot.shrink_to_fit();
}

// The file is tried first and the copy in memory second. A failed file load has changed nothing,
// so the second try starts from the same state. With neither at hand, as after wmSnapshotFree and
// with no file, the state stays as it is.
void wmSnapshotRestore()
{
    XFile *stream = fileOpen("worldmap.dat", "rb");
    if (stream != nullptr) {
        int rc = wmWorldMap_load(stream);
        fileClose(stream);
        if (rc == 0) {
            return;
        }
        debugPrint("\nwmWorldMap_reset: worldmap.dat can't be read whole; restoring from memory");
    }
    if (!gWmSnapshot.empty()) {
        WmRecordReader reader = { nullptr, gWmSnapshot.data(), gWmSnapshot.size(), 0 };
        wmRecordLoad(&reader);
    }
}
