// The record: eleven general values, then counted lists of areas (x, y, state, visited state,
// entrance states), sub-tile states (42 a tile) and used encounter counters (table, entry,
// counter); every value a big-endian 32-bit integer.
#include "worldmap_record.h"

#include "debug.h"
#include "worldmap_internal.h"

static constexpr int WM_SUBTILES_PER_TILE = WORLDMAP_SUBTILE_ROWS * WORLDMAP_SUBTILE_COLUMNS;
static constexpr int WM_GENERAL_VALUES = 11;

// The record as the data files left it, kept in case "worldmap.dat" goes missing.
static std::vector<unsigned char> gWmSnapshot;

static bool wmIndexIsNoneOrIn(int index, int count)
{
    return index == -1 || (index >= 0 && index < count);
}

static bool wmEncounterEntryExists(int table, int entry)
{
    return table >= 0 && table < wmMaxEncounterInfoTables && entry >= 0
        && entry < wmEncounterTableList[table].entriesLength;
}

static void wmRecordPut(std::vector<unsigned char> *record, int value)
{
    unsigned int bits = (unsigned int)value;
    for (int shift = 24; shift >= 0; shift -= 8) {
        record->push_back((unsigned char)(bits >> shift));
    }
}

static void wmRecordBuild(std::vector<unsigned char> *record)
{
    record->clear();
    const int general[WM_GENERAL_VALUES] = { wmGenData.timedEncounterDone ? 1 : 0,
        wmGenData.currentAreaId, wmGenData.worldPosX, wmGenData.worldPosY,
        wmGenData.encounterIconIsVisible ? 1 : 0, wmGenData.encounterMapId,
        wmGenData.encounterTableId, wmGenData.encounterEntryId, wmGenData.isInCar ? 1 : 0,
        wmGenData.currentCarAreaId, wmGenData.carFuel };
    for (int value : general) {
        wmRecordPut(record, value);
    }

    wmRecordPut(record, wmMaxAreaNum);
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int value : { info.x, info.y, info.state, info.visitedState, info.entrancesLength }) {
            wmRecordPut(record, value);
        }
        for (int entrance = 0; entrance < info.entrancesLength; entrance++) {
            wmRecordPut(record, info.entrances[entrance].state);
        }
    }

    wmRecordPut(record, wmMaxTileNum);
    wmRecordPut(record, wmNumHorizontalTiles);
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (const auto &row : wmTileInfoList[tile].subtiles) {
            for (const SubtileInfo &subtile : row) {
                wmRecordPut(record, subtile.state);
            }
        }
    }

    int used = 0;
    for (int table = 0; table < wmMaxEncounterInfoTables; table++) {
        const EncounterTable &info = wmEncounterTableList[table];
        for (int entry = 0; entry < info.entriesLength; entry++) {
            used += info.entries[entry].counter != -1 ? 1 : 0;
        }
    }
    wmRecordPut(record, used);
    for (int table = 0; table < wmMaxEncounterInfoTables; table++) {
        const EncounterTable &info = wmEncounterTableList[table];
        for (int entry = 0; entry < info.entriesLength; entry++) {
            if (info.entries[entry].counter != -1) {
                wmRecordPut(record, table);
                wmRecordPut(record, entry);
                wmRecordPut(record, info.entries[entry].counter);
            }
        }
    }
}

// Reads from the file layer, or from bytes in memory when there is no stream.
struct WmRecordReader {
    XFile *stream;
    const unsigned char *data;
    size_t size;
    size_t offset;
};

static bool wmRecordGet(WmRecordReader *reader, int *valuePtr)
{
    if (reader->stream != nullptr) {
        return fileReadInt32(reader->stream, valuePtr) == 0;
    }
    if (reader->size - reader->offset < 4) {
        return false;
    }
    const unsigned char *bytes = reader->data + reader->offset;
    *valuePtr = (int)((unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16
        | (unsigned int)bytes[2] << 8 | (unsigned int)bytes[3]);
    reader->offset += 4;
    return true;
}

struct WmRecordArea {
    int x;
    int y;
    int state;
    int visitedState;
    int entrancesLength;  // of the states below; the area keeps its own count
    int entranceStates[10];
};

struct WmRecordCounter {
    int table;
    int entry;
    int counter;
};

// A record as read, holding only what the tables have room for.
struct WmRecord {
    int general[WM_GENERAL_VALUES];
    std::vector<WmRecordArea> areas;
    std::vector<int> subtileStates;  // 42 a tile
    std::vector<WmRecordCounter> counters;
};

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
    if (*countPtr < 0) {
        debugPrint("\nwmWorldMap_load: %s count %d", what, *countPtr);
        return -1;
    }
    return 0;
}

// Reads one state, 0..max: a state outside it is a damaged record.
static int wmRecordReadState(WmRecordReader *reader, int *valuePtr, int max, const char *what)
{
    if (!wmRecordGet(reader, valuePtr)) {
        return wmRecordFail("the record ends early");
    }
    if (*valuePtr < 0 || *valuePtr > max) {
        debugPrint("\nwmWorldMap_load: %s %d out of range", what, *valuePtr);
        return -1;
    }
    return 0;
}

static int wmRecordRead(WmRecordReader *reader, WmRecord *record)
{
    for (int &value : record->general) {
        if (!wmRecordGet(reader, &value)) {
            return wmRecordFail("the record ends early");
        }
    }
    if (record->general[10] < 0 || record->general[10] > WORLDMAP_CAR_FUEL_MAX) {
        debugPrint("\nwmWorldMap_load: fuel %d out of range", record->general[10]);
        return -1;
    }

    int areaCount;
    if (wmRecordReadCount(reader, &areaCount, "area") == -1) {
        return -1;
    }
    for (int area = 0; area < areaCount; area++) {
        WmRecordArea entry = {};
        int entranceCount;
        if (!wmRecordGet(reader, &entry.x) || !wmRecordGet(reader, &entry.y)) {
            return wmRecordFail("an area record is cut short");
        }
        if (wmRecordReadState(reader, &entry.state, 1, "area state") == -1
            || wmRecordReadState(
                   reader, &entry.visitedState, WORLDMAP_AREA_VISITED_MAX, "area visited state")
                == -1
            || wmRecordReadCount(reader, &entranceCount, "entrance") == -1) {
            return -1;
        }
        for (int entrance = 0; entrance < entranceCount; entrance++) {
            int state;
            if (wmRecordReadState(reader, &state, WORLDMAP_ENTRANCE_STATE_MAX, "entrance state")
                == -1) {
                return -1;
            }
            if (entrance < 10) {
                entry.entranceStates[entrance] = state;
                entry.entrancesLength = entrance + 1;
            }
        }
        if (area < wmMaxAreaNum) {
            record->areas.push_back(entry);
        }
    }

    int tileCount;
    int tilesPerRow;  // the layout comes from the data files
    if (wmRecordReadCount(reader, &tileCount, "tile") == -1 || !wmRecordGet(reader, &tilesPerRow)) {
        return wmRecordFail("the tile counts are cut short");
    }
    for (int tile = 0; tile < tileCount; tile++) {
        for (int subtile = 0; subtile < WM_SUBTILES_PER_TILE; subtile++) {
            int state;
            if (wmRecordReadState(reader, &state, 2, "sub-tile state") == -1) {
                return -1;
            }
            if (tile < wmMaxTileNum) {
                record->subtileStates.push_back(state);
            }
        }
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
        if (wmEncounterEntryExists(counter.table, counter.entry)) {
            record->counters.push_back(counter);
        }
    }

    const int *general = record->general;
    int table = general[6];
    int entry = general[7];
    bool entryIsIn = entry == -1 || wmEncounterEntryExists(table, entry);
    if (!wmIndexIsNoneOrIn(general[1], wmMaxAreaNum) || !wmIndexIsNoneOrIn(general[5], wmMaxMapNum)
        || !wmIndexIsNoneOrIn(table, wmMaxEncounterInfoTables) || !entryIsIn
        || !wmIndexIsNoneOrIn(general[9], wmMaxAreaNum)) {
        debugPrint("\nwmWorldMap_load: an index outside the tables (area %d, encounter map %d, "
                   "table %d, entry %d, car area %d)",
            general[1], general[5], table, entry, general[9]);
        return -1;
    }
    return 0;
}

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

    for (size_t area = 0; area < record.areas.size(); area++) {
        const WmRecordArea &entry = record.areas[area];
        AreaInfo &info = wmAreaInfoList[area];
        info.x = entry.x;
        info.y = entry.y;
        info.state = entry.state;
        info.visitedState = entry.visitedState;
        for (int entrance = 0; entrance < entry.entrancesLength && entrance < info.entrancesLength;
             entrance++) {
            info.entrances[entrance].state = entry.entranceStates[entrance];
        }
    }

    const int *state = record.subtileStates.data();
    for (size_t tile = 0; tile < record.subtileStates.size() / WM_SUBTILES_PER_TILE; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = *state++;
            }
        }
    }

    for (const WmRecordCounter &counter : record.counters) {
        wmEncounterTableList[counter.table].entries[counter.entry].counter = counter.counter;
    }

    // The world-map window redraws from this state when it opens.
    wmRecentre();
}

static int wmRecordLoad(WmRecordReader *reader)
{
    WmRecord record;
    if (wmRecordRead(reader, &record) == -1) {
        return -1;
    }
    wmRecordApply(record);
    return 0;
}

int wmWorldMap_save(XFile *stream)
{
    std::vector<unsigned char> record;
    wmRecordBuild(&record);
    if (stream == nullptr || fileWrite(record.data(), 1, record.size(), stream) != record.size()) {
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

void wmSnapshotWrite()
{
    wmRecordBuild(&gWmSnapshot);
    XFile *stream = fileOpen("worldmap.dat", "wb");
    if (stream == nullptr) {
        debugPrint("\nwmWorldMap_init: can't create worldmap.dat; new games start from memory");
        return;
    }
    size_t written = fileWrite(gWmSnapshot.data(), 1, gWmSnapshot.size(), stream);
    if (fileClose(stream) != 0 || written != gWmSnapshot.size()) {
        debugPrint("\nwmWorldMap_init: worldmap.dat is incomplete; new games start from memory");
    }
}

void wmSnapshotFree()
{
    gWmSnapshot.clear();
    gWmSnapshot.shrink_to_fit();
}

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
