// MAPS\AUTOMAP.DB, big-endian:
//   0     1        version 1
//   1     4        data size, the file's length (1925 without entries)
//   5     480 x 4  entry offsets by map x 3 + elevation; 0 none yet, -1 no automap
//   1925           entries in the order first stored: int32 size, uint8 compressed, the data
// An entry's raw data is 40000 two-bit values, four to a byte, the first in the high bits.
#include "automap.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "art.h"
#include "button.h"
#include "color.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "loadsave.h"
#include "lzss.h"
#include "map.h"
#include "message.h"
#include "message_box.h"
#include "object.h"
#include "screen_kit.h"
#include "video.h"
#include "window_manager.h"

static constexpr int AUTOMAP_VERSION = 1;
// Four bytes of size plus one of flag. Offsets point at this header, so an entry's data starts at
// offset + 5 and the entry takes size + 5 bytes of the file.
static constexpr int AUTOMAP_ENTRY_HEADER_SIZE = 5;  // size and flag
// Both the largest piece automapCopyBytes asks for and the size of the buffer automapRewrite gives
// it; the two must stay equal, or the buffer must be the larger.
static constexpr int AUTOMAP_COPY_PIECE = 65535;
static constexpr int AUTOMAP_HEX_COLUMNS = 200;
// One value for each hex of a 200 x 200 level, so 40000. It bounds tile numbers as well as value
// indexes.
static constexpr int AUTOMAP_VALUE_COUNT = AUTOMAP_DATA_SIZE * 4;
static constexpr const char *AUTOMAP_DB_NAME = "MAPS\\AUTOMAP.DB";
static constexpr const char *AUTOMAP_TMP_NAME = "MAPS\\AUTOMAP.TMP";

// The last header read from or written to the database. automapSaveCurrent consults it before
// touching the file, so each successful header read refreshes it.
AutomapHeader gAutomapHeader;
// The last entry read by automapLoadEntry, already decompressed. dataSize keeps the size as
// stored, which for a compressed entry is not the length of data.
AutomapEntry gAutomapEntry;
int gAutomapFlags;

// Maps 0, 1 and 2 keep no automap.
static constexpr int automapDefaultOffset(int map)
{
    return map < 3 ? -1 : 0;
}

// The pack expands to one row per map at compile time: maps 0 to 2 give { -1, -1, -1 }, later ones
// { 0, 0, 0 }. The array sits in a struct because a function cannot return a bare array.
template <int... M> static constexpr auto automapDefaults(std::integer_sequence<int, M...>)
{
    struct Table {
        int values[AUTOMAP_MAP_COUNT][AUTOMAP_ELEVATION_COUNT];
    };

    return Table {
        { { automapDefaultOffset(M), automapDefaultOffset(M), automapDefaultOffset(M) }... }
    };
}

static constexpr auto gAutomapDefaults =
    automapDefaults(std::make_integer_sequence<int, AUTOMAP_MAP_COUNT>());
// Refers to the table rather than copying it. Its dimensions must match AutomapHeader::offsets,
// since automapSetFreshHeader copies it over with memcpy.
const int (&_defam)[AUTOMAP_MAP_COUNT][AUTOMAP_ELEVATION_COUNT] = gAutomapDefaults.values;

// The built-in list names every map with an automap.
template <int... M> static constexpr auto automapDisplayDefaults(std::integer_sequence<int, M...>)
{
    struct Table {
        int values[AUTOMAP_MAP_COUNT];
    };

    return Table { { (M < 3 ? -1 : 0)... } };
}

// Unlike the offset defaults, this copy can be written: 0 lists the map, -1 hides it. Changes
// through automapSetDisplayMap last until the program ends and do not touch the database.
static auto gAutomapDisplayMapList =
    automapDisplayDefaults(std::make_integer_sequence<int, AUTOMAP_MAP_COUNT>());

static AutomapShowProbe *gAutomapShowProbe;
static AutomapRenameProbe *gAutomapRenameProbe;

// While a probe is set, automapShow calls it and returns before opening any window. Null brings
// the screen back.
void automapSetShowProbe(AutomapShowProbe *probe)
{
    gAutomapShowProbe = probe;
}

// automapRewrite asks the probe just before the rename. If it answers true, the rename is not
// attempted and counts as failed, leaving the old database in place.
void automapSetRenameProbe(AutomapRenameProbe *probe)
{
    gAutomapRenameProbe = probe;
}

static bool automapPath(char *path, size_t size, const char *name)
{
    return lsgPatchesPath(path, size, name);
}

// Every index taken from a caller goes through this before it reaches offsets[map][elevation].
static bool automapHasLevel(int map, int elevation)
{
    return map >= 0 && map < AUTOMAP_MAP_COUNT && elevation >= 0
        && elevation < AUTOMAP_ELEVATION_COUNT;
}

// Rewinds first, so it can also replace the header of a file whose entries are already written, as
// automapRewrite does. The stream is left at the first entry.
static bool automapWriteHeader(XFile *stream, const AutomapHeader *header)
{
    fileRewind(stream);
    return fileWriteUInt8(stream, header->version) == 0
        && fileWriteInt32(stream, header->dataSize) == 0
        && fileWriteInt32List(
               stream, &header->offsets[0][0], AUTOMAP_MAP_COUNT * AUTOMAP_ELEVATION_COUNT)
        == 0;
}

// The database travels in save slots: an offset must point at an entry's size and flag inside
// the data, and the data size must be the file's length.
static bool automapReadHeader(XFile *stream, AutomapHeader *header)
{
    // On false the header may be partly filled. Callers therefore read into a local one and copy
    // it to gAutomapHeader only after success.
    fileRewind(stream);
    if (fileReadUInt8(stream, &header->version) == -1
        || fileReadInt32(stream, &header->dataSize) == -1
        || fileReadInt32List(
               stream, &header->offsets[0][0], AUTOMAP_MAP_COUNT * AUTOMAP_ELEVATION_COUNT)
            == -1) {
        return false;
    }
    if (header->version != AUTOMAP_VERSION || header->dataSize < AUTOMAP_HEADER_SIZE
        || header->dataSize != fileGetSize(stream)) {
        return false;
    }
    // Five bytes must remain from the offset on: with a data size of 1930 the only offset accepted
    // is 1925. Offsets are not compared with each other here; automapReadEntryHeader checks the
    // spacing of the entry it is asked for.
    for (int map = 0; map < AUTOMAP_MAP_COUNT; map++) {
        for (int elevation = 0; elevation < AUTOMAP_ELEVATION_COUNT; elevation++) {
            int offset = header->offsets[map][elevation];
            if (offset == 0 || offset == -1) {
                continue;
            }
            if (offset < AUTOMAP_HEADER_SIZE
                || offset > header->dataSize - AUTOMAP_ENTRY_HEADER_SIZE) {
                return false;
            }
        }
    }
    return true;
}

// These limits guard the reads in automapLoadEntry. A raw entry is read straight into
// gAutomapEntry.data and so must have exactly that length; a compressed one goes through a buffer
// of AUTOMAP_BUFFER_SIZE bytes.
static bool automapEntrySizeIsSound(int size, unsigned char isCompressed)
{
    if (isCompressed == 0) {
        return size == AUTOMAP_DATA_SIZE;
    }
    return isCompressed == 1 && size > 0 && size <= AUTOMAP_BUFFER_SIZE;
}

// Entries lie back to back: one ends where the next begins, the last at the data size.
static int automapEntryEnd(const AutomapHeader *header, int offset)
{
    // Finds the nearest larger offset by scanning them all, as the table is in map order and the
    // file is not. The markers 0 and -1 drop out by themselves, being smaller than any entry's
    // offset.
    int end = header->dataSize;
    for (const auto &offsets : header->offsets) {
        for (int other : offsets) {
            if (other > offset && other < end) {
                end = other;
            }
        }
    }
    return end;
}

// The size and flag at the stream's position, for an entry at offset inside the header's data.
static bool automapReadEntryHeader(
    XFile *stream, const AutomapHeader *header, int offset, int *size, unsigned char *isCompressed)
{
    if (fileReadInt32(stream, size) == -1 || fileReadUInt8(stream, isCompressed) == -1) {
        return false;
    }
    // The stored size must fill the gap exactly. For an entry at 1925 followed by one at 2930,
    // only 2930 - 1925 - 5 = 1000 is accepted. automapRewrite relies on this when it skips the old
    // entry and shifts those behind it.
    return automapEntrySizeIsSound(*size, *isCompressed)
        && *size == automapEntryEnd(header, offset) - offset - AUTOMAP_ENTRY_HEADER_SIZE;
}

static void automapSetFreshHeader(AutomapHeader *header)
{
    header->version = AUTOMAP_VERSION;
    header->dataSize = AUTOMAP_HEADER_SIZE;
    memcpy(header->offsets, _defam, sizeof(header->offsets));
}

// Starts an empty database, replacing any existing one. The header in memory is reset before
// anything can fail, so automapSaveCurrent sees the defaults even when the file could not be made.
int automapCreate()
{
    automapSetFreshHeader(&gAutomapHeader);

    char path[COMPAT_MAX_PATH];
    char folder[COMPAT_MAX_PATH];
    if (!automapPath(path, sizeof(path), AUTOMAP_DB_NAME)
        || !automapPath(folder, sizeof(folder), "MAPS")) {
        debugPrint("\nAUTOMAP: Error creating automap database file!\n");
        return -1;
    }
    // A fresh patches folder has no maps folder yet.
    if (compat_access(folder, F_OK) != 0) {
        compat_mkdir(folder);
    }
    return automapCreateFile(path);
}

int automapCreateFile(const char *path)
{
    // Uses its own header, so writing a database to some other path leaves gAutomapHeader alone.
    AutomapHeader header;
    automapSetFreshHeader(&header);
    XFile *stream = fileOpen(path, "wb");
    if (stream == nullptr) {
        debugPrint("\nAUTOMAP: Error creating automap database file!\n");
        return -1;
    }
    bool written = automapWriteHeader(stream, &header);
    // The close comes first in the condition so that it runs even after a failed write. Its result
    // counts too, since buffered bytes may reach the disk only then.
    if (fileClose(stream) != 0 || !written) {
        debugPrint("\nAUTOMAP: Error writing automap database header!\n");
        return -1;
    }
    return 0;
}

// Clears the flags and begins with an empty database, so automaps from an earlier run are gone
// until a stored database is put in its place.
int automapInit()
{
    gAutomapFlags = 0;
    automapCreate();
    return 0;
}

int automapReset()
{
    gAutomapFlags = 0;
    automapCreate();
    return 0;
}

// The working database is removed on exit.
void automapExit()
{
    char path[COMPAT_MAX_PATH];
    if (automapPath(path, sizeof(path), AUTOMAP_DB_NAME)) {
        compat_remove(path);
    }
}

// Reads the header afresh from disk. The pointer handed back is to gAutomapHeader itself: the
// caller must not free it, and the next load, save or create changes what it shows. Null is
// accepted when only the refresh is wanted.
int automapGetHeader(AutomapHeader **header)
{
    char path[COMPAT_MAX_PATH];
    XFile *stream = nullptr;
    if (automapPath(path, sizeof(path), AUTOMAP_DB_NAME)) {
        stream = fileOpen(path, "rb");
    }
    if (stream == nullptr) {
        debugPrint("\nAUTOMAP: Error opening database file for reading!\n");
        debugPrint("Error continued: ReadAMList: path: %s", AUTOMAP_DB_NAME);
        return -1;
    }

    AutomapHeader read;
    bool ok = automapReadHeader(stream, &read);
    fileClose(stream);
    if (!ok) {
        debugPrint("\nAUTOMAP: Error reading automap database header pt2!\n");
        return -1;
    }
    gAutomapHeader = read;
    if (header != nullptr) {
        *header = &gAutomapHeader;
    }
    return 0;
}

// Checks the header alone, with the same rules as the other readers, and leaves gAutomapHeader as
// it was. Entry sizes and data are not looked at.
bool automapFileIsSound(const char *path)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    AutomapHeader header;
    bool ok = automapReadHeader(stream, &header);
    fileClose(stream);
    return ok;
}

// Fills gAutomapEntry with the raw two-bit data of a level. A level without an entry, whether none
// yet (0) or no automap (-1), gives -1 just like a read error. After a failure gAutomapEntry may
// hold a mixture of old and new and must not be used.
int automapLoadEntry(int map, int elevation)
{
    if (!automapHasLevel(map, elevation)) {
        debugPrint("\nAUTOMAP: Error reading automap database entry data!\n");
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    XFile *stream = nullptr;
    if (automapPath(path, sizeof(path), AUTOMAP_DB_NAME)) {
        stream = fileOpen(path, "rb");
    }
    if (stream == nullptr) {
        debugPrint("\nAUTOMAP: Error opening automap database file!\n");
        debugPrint("Error continued: AM_ReadEntry: path: %s", AUTOMAP_DB_NAME);
        return -1;
    }

    AutomapHeader header;
    if (!automapReadHeader(stream, &header)) {
        debugPrint("\nAUTOMAP: Error reading automap database header!\n");
        fileClose(stream);
        return -1;
    }
    // Refreshed as soon as the header proves good, even if the entry itself then turns out to be
    // absent or bad.
    gAutomapHeader = header;

    int offset = header.offsets[map][elevation];
    int size = 0;
    unsigned char isCompressed = 0;
    // The order matters: the offset is tested before the seek, and the seek must succeed before
    // the entry header is read at the stream's position. From here on the stream stands at the
    // data.
    if (offset <= 0 || fileSeek(stream, offset, SEEK_SET) != 0
        || !automapReadEntryHeader(stream, &header, offset, &size, &isCompressed)) {
        debugPrint("\nAUTOMAP: Error reading automap database entry data!\n");
        fileClose(stream);
        return -1;
    }
    gAutomapEntry.dataSize = size;
    gAutomapEntry.isCompressed = isCompressed;

    bool ok;
    if (isCompressed == 1) {
        std::vector<unsigned char> compressed(AUTOMAP_BUFFER_SIZE);
        ok = fileRead(compressed.data(), 1, size, stream) == (size_t)size;
        if (ok
            && graphDecompress(compressed.data(), size, gAutomapEntry.data, AUTOMAP_DATA_SIZE)
                != 0) {
            debugPrint("\nAUTOMAP: Error decompressing DB entry!\n");
            fileClose(stream);
            return -1;
        }
    } else {
        ok = fileRead(gAutomapEntry.data, 1, size, stream) == (size_t)size;
    }
    fileClose(stream);
    if (!ok) {
        debugPrint("\nAUTOMAP: Error reading automap database entry data!\n");
        return -1;
    }
    return 0;
}

// Row r, column c lies at 200r + (200 - c): column 0 lands in the next row's first value. Stored
// databases rely on this.
static int automapValueIndex(int tile)
{
    // Tile 1 gives 199, tile 199 gives 1 and tile 0 gives 200. For tile 39800, the last row's
    // column 0, the result is 40000, one past the end, so both callers check the index again after
    // a valid tile.
    int row = tile / AUTOMAP_HEX_COLUMNS;
    int column = tile % AUTOMAP_HEX_COLUMNS;
    return row * AUTOMAP_HEX_COLUMNS + (AUTOMAP_HEX_COLUMNS - column);
}

// Looks a tile up in raw data of AUTOMAP_DATA_SIZE bytes. Tiles outside the level, and the one
// whose index falls past the end, read as 0, the value of a hex with nothing recorded.
int automapEntryValue(const unsigned char *data, int tile)
{
    if (tile < 0 || tile >= AUTOMAP_VALUE_COUNT) {
        return 0;
    }
    int index = automapValueIndex(tile);
    if (index >= AUTOMAP_VALUE_COUNT) {
        return 0;
    }
    // Value 0 of a byte sits in bits 7-6 and value 3 in bits 1-0. Index 5 is byte 1, shift 4.
    return (data[index / 4] >> (6 - 2 * (index % 4))) & 0x03;
}

// Builds the level's data from nothing on each save: walls become 1, scenery 2, and unseen objects
// or other types leave the hex at 0. What the old entry held is not merged in.
static void automapBuildData(unsigned char *data, int elevation)
{
    memset(data, 0, AUTOMAP_DATA_SIZE);
    // Has to come before the walk, which keeps only objects flagged OBJECT_SEEN.
    _obj_process_seen();

    for (Object *object = objectFindFirstAtElevation(elevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (object->tile < 0 || object->tile >= AUTOMAP_VALUE_COUNT
            || (object->flags & OBJECT_SEEN) == 0) {
            continue;
        }
        int value;
        int type = (object->fid >> 24) & 0x0F;
        if (type == OBJ_TYPE_WALL) {
            value = 1;
        } else if (type == OBJ_TYPE_SCENERY && object->pid != AUTOMAP_SKIPPED_SCENERY_PID) {
            value = 2;
        } else {
            continue;
        }
        int index = automapValueIndex(object->tile);
        if (index >= AUTOMAP_VALUE_COUNT) {
            continue;
        }
        // The old two bits are cleared before the new ones go in, so with several objects on a hex
        // the last one walked decides. Without the clearing, a wall (1) and scenery (2) would
        // combine to 3, which automapRenderInTabrixWindow does not draw. For index 5 and value 2
        // the mask is 0x30 and the bits set are 0x20.
        int shift = 6 - 2 * (index % 4);
        data[index / 4] = (unsigned char)((data[index / 4] & ~(0x03 << shift)) | value << shift);
    }
}

// Copies from the current position of one stream to that of the other; the caller does the
// seeking. The buffer must hold AUTOMAP_COPY_PIECE bytes. A count of 100000 goes as 65535 and then
// 34465, and a count of 0 succeeds without a read.
static bool automapCopyBytes(XFile *from, XFile *to, long count, std::vector<unsigned char> &buffer)
{
    while (count > 0) {
        size_t piece = (size_t)(count < AUTOMAP_COPY_PIECE ? count : AUTOMAP_COPY_PIECE);
        if (fileRead(buffer.data(), 1, piece, from) != piece
            || fileWrite(buffer.data(), 1, piece, to) != piece) {
            return false;
        }
        count -= (long)piece;
    }
    return true;
}

// Writes the database with the entry of (map, elevation) put in place of the old one, or
// appended, into AUTOMAP.TMP, then renames it over AUTOMAP.DB in one step: whatever fails, the
// database stays whole. A failed append in place would have left a file longer than its header
// says, refused from then on.
static int automapRewrite(XFile *database, AutomapHeader *header, int map, int elevation,
    const unsigned char *data, int size, unsigned char isCompressed)
{
    // This function owns the database stream from the call on and closes it on every path, so the
    // caller must not. The header is changed only after the rename has succeeded.
    char databasePath[COMPAT_MAX_PATH];
    char tempPath[COMPAT_MAX_PATH];
    if (!automapPath(databasePath, sizeof(databasePath), AUTOMAP_DB_NAME)
        || !automapPath(tempPath, sizeof(tempPath), AUTOMAP_TMP_NAME)) {
        fileClose(database);
        return -1;
    }

    // 0 means append. The caller has already ruled out -1, which would otherwise be taken here for
    // the offset of an old entry.
    int entryOffset = header->offsets[map][elevation];
    bool isNew = entryOffset == 0;
    int oldSize = 0;
    if (!isNew) {
        unsigned char oldFlag;
        if (fileSeek(database, entryOffset, SEEK_SET) != 0
            || !automapReadEntryHeader(database, header, entryOffset, &oldSize, &oldFlag)) {
            debugPrint("\nAUTOMAP: Error reading database #1!\n");
            fileClose(database);
            return -1;
        }
    } else {
        // The data size is the file's length, so a new entry begins exactly where the file ends
        // now.
        entryOffset = header->dataSize;
    }

    XFile *temp = fileOpen(tempPath, "wb");
    if (temp == nullptr) {
        debugPrint("\nAUTOMAP: Error creating temp file!\n");
        fileClose(database);
        return -1;
    }

    std::vector<unsigned char> buffer(AUTOMAP_COPY_PIECE);
    bool ok = true;
    fileRewind(database);
    // This also copies the old header, which reserves its 1925 bytes. The new header is written
    // over them at the end.
    if (!automapCopyBytes(database, temp, entryOffset, buffer)) {
        debugPrint("\nAUTOMAP: Error copying file data!\n");
        ok = false;
    }
    if (ok
        && (fileWriteInt32(temp, size) != 0 || fileWriteUInt8(temp, isCompressed) != 0
            || fileWrite(data, 1, size, temp) != (size_t)size)) {
        debugPrint("\nAUTOMAP: Error writing automap database entry data!\n");
        ok = false;
    }

    // The first byte behind the old entry. For a new entry it equals the data size, so no tail is
    // copied.
    long restStart = isNew ? header->dataSize : entryOffset + AUTOMAP_ENTRY_HEADER_SIZE + oldSize;
    if (ok && restStart < header->dataSize) {
        if (fileSeek(database, restStart, SEEK_SET) != 0
            || !automapCopyBytes(database, temp, header->dataSize - restStart, buffer)) {
            debugPrint("\nAUTOMAP: Error writing temp data!\n");
            ok = false;
        }
    }

    // Worked on as a copy so that a failure leaves the caller's header matching the database still
    // on disk.
    AutomapHeader updated = *header;
    if (isNew) {
        updated.offsets[map][elevation] = entryOffset;
        updated.dataSize += AUTOMAP_ENTRY_HEADER_SIZE + size;
    } else {
        // Only entries behind the replaced one move. If the entry at 1925 grows from 1000 to 1200
        // bytes, one at 2930 moves to 3130 and the data size rises by 200. The markers 0 and -1
        // are below any entry offset and stay as they are.
        int delta = size - oldSize;
        for (auto &offsets : updated.offsets) {
            for (int &offset : offsets) {
                if (offset > entryOffset) {
                    offset += delta;
                }
            }
        }
        updated.dataSize += delta;
    }
    // Comes last, once the body is complete; automapWriteHeader rewinds to the reserved space at
    // the start.
    if (ok && !automapWriteHeader(temp, &updated)) {
        debugPrint("\nAUTOMAP: Error writing automap database header!\n");
        ok = false;
    }

    fileClose(database);
    // Closed before the rename, so a failure to flush the last bytes still stops the temp file
    // from replacing the database.
    if (fileClose(temp) != 0) {
        ok = false;
    }
    if (!ok) {
        return -1;
    }

    if ((gAutomapRenameProbe != nullptr && gAutomapRenameProbe())
        || compat_rename(tempPath, databasePath) != 0) {
        debugPrint("\nAUTOMAP: Error renaming database!\n");
        return -1;
    }
    *header = updated;
    return 0;
}

// The last level's data compressed and what that gave: every save of a map compresses its level
// again, mostly to the same bytes.
static std::vector<unsigned char> gAutomapLastRaw;
// Valid only while gAutomapLastRaw holds a full AUTOMAP_DATA_SIZE bytes; an empty raw vector marks
// the pair as unusable.
static std::vector<unsigned char> gAutomapLastCompressed;

// The compressed size, or -1 when the data did not shrink.
static int automapCompress(const unsigned char *raw, unsigned char *compressed)
{
    // Compares the whole raw data rather than a map number, so the pair can serve any level that
    // happens to have the same bytes.
    if (gAutomapLastRaw.size() == AUTOMAP_DATA_SIZE
        && memcmp(gAutomapLastRaw.data(), raw, AUTOMAP_DATA_SIZE) == 0) {
        memcpy(compressed, gAutomapLastCompressed.data(), gAutomapLastCompressed.size());
        return (int)gAutomapLastCompressed.size();
    }
    // Emptied before the new compression, so the old raw data cannot be paired with a new result.
    // Data that does not shrink is not remembered and is tried again next time.
    gAutomapLastRaw.clear();
    int size = graphCompress(raw, compressed, AUTOMAP_DATA_SIZE);
    if (size > 0) {
        // The compressed bytes are stored first and the raw ones last, since the raw vector is
        // what makes the pair valid. Running out of memory here only loses the shortcut; the
        // result already lies in the caller's buffer.
        try {
            gAutomapLastCompressed.assign(compressed, compressed + size);
            gAutomapLastRaw.assign(raw, raw + AUTOMAP_DATA_SIZE);
        } catch (const std::bad_alloc &) {
            gAutomapLastRaw.clear();
        }
    }
    return size;
}

// Stores the seen walls and scenery of the current level: 1 when written, 0 when the level keeps
// no automap, -1 on failure.
int automapSaveCurrent()
{
    int map = mapGetCurrentMap();
    int elevation = gElevation;
    // Decided from the header in memory, which spares opening the file for levels without an
    // automap. The same test is repeated below on the header just read, as the file may differ
    // from the one seen last.
    if (!automapHasLevel(map, elevation) || gAutomapHeader.offsets[map][elevation] < 0) {
        return 0;
    }

    debugPrint("\nAUTOMAP: Saving AutoMap DB index %d, level %d\n", map, elevation);

    std::vector<unsigned char> raw;
    std::vector<unsigned char> compressed;
    try {
        raw.resize(AUTOMAP_BUFFER_SIZE);
        compressed.resize(AUTOMAP_BUFFER_SIZE);
    } catch (const std::bad_alloc &) {
        debugPrint("\nAUTOMAP: Error allocating data buffers!\n");
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    XFile *database = nullptr;
    if (automapPath(path, sizeof(path), AUTOMAP_DB_NAME)) {
        database = fileOpen(path, "rb");
    }
    if (database == nullptr) {
        debugPrint("\nAUTOMAP: Error opening automap database file!\n");
        debugPrint("Error continued: automap_tbx_save: path: %s", AUTOMAP_DB_NAME);
        return -1;
    }

    AutomapHeader header;
    if (!automapReadHeader(database, &header)) {
        debugPrint("\nAUTOMAP: Error reading automap database file header!\n");
        fileClose(database);
        return -1;
    }
    gAutomapHeader = header;
    if (header.offsets[map][elevation] < 0) {
        fileClose(database);
        return 0;
    }

    automapBuildData(raw.data(), elevation);

    const unsigned char *data = compressed.data();
    int size = automapCompress(raw.data(), compressed.data());
    unsigned char isCompressed = 1;
    // Falls back to storing the raw data. The flag must change along with the size, because
    // automapEntrySizeIsSound accepts an uncompressed entry only at AUTOMAP_DATA_SIZE bytes.
    if (size == -1) {
        data = raw.data();
        size = AUTOMAP_DATA_SIZE;
        isCompressed = 0;
    }

    // The stream is closed in there, whether it succeeds or not.
    if (automapRewrite(database, &header, map, elevation, data, size, isCompressed) == -1) {
        return -1;
    }
    gAutomapHeader = header;
    return 1;
}

// Numbers outside the table are ignored here, and _automapDisplayMap answers -1 for them, the same
// as for a hidden map.
void automapSetDisplayMap(int map, bool listed)
{
    if (map >= 0 && map < AUTOMAP_MAP_COUNT) {
        gAutomapDisplayMapList.values[map] = listed ? 0 : -1;
    }
}

int _automapDisplayMap(int map)
{
    return map >= 0 && map < AUTOMAP_MAP_COUNT ? gAutomapDisplayMapList.values[map] : -1;
}

// Only the flags go into this stream; the database is a file of its own.
int automapSave(XFile *stream)
{
    return fileWriteInt32(stream, gAutomapFlags) == 0 ? 0 : -1;
}

int automapLoad(XFile *stream)
{
    return fileReadInt32(stream, &gAutomapFlags) == 0 ? 0 : -1;
}

// ---- The automap screen ----

static constexpr int AUTOMAP_WINDOW_WIDTH = 519;
static constexpr int AUTOMAP_WINDOW_HEIGHT = 480;
static constexpr int AUTOMAP_FONT = 101;
static constexpr int AUTOMAP_MOTION_SENSOR_PID = 59;
static constexpr int AUTOMAP_MARKED_SCENERY_PID = 0x2000031;
static constexpr int AUTOMAP_TABRIX_WIDTH = 640;
// The wrist computer's content area: stored automaps stay inside it.
static constexpr int AUTOMAP_TABRIX_LEFT = 254;
static constexpr int AUTOMAP_TABRIX_TOP = 46;
static constexpr int AUTOMAP_TABRIX_RIGHT = 628;   // exclusive
static constexpr int AUTOMAP_TABRIX_BOTTOM = 456;  // exclusive

// These are positions in gAutomapFrmIds, and automapShow indexes the locked art by them, so the
// two lists must keep the same order.
enum {
    AUTOMAP_FRM_BACKGROUND,
    AUTOMAP_FRM_BUTTON_UP,
    AUTOMAP_FRM_BUTTON_DOWN,
    AUTOMAP_FRM_SWITCH_UP,
    AUTOMAP_FRM_SWITCH_DOWN,
    AUTOMAP_FRM_COUNT,
};

static const int gAutomapFrmIds[AUTOMAP_FRM_COUNT] = { 171, 8, 9, 172, 173 };

static constexpr int automapRgb(int red, int green, int blue)
{
    // Five bits for each component, 0 to 31, making a 15-bit index into _colorTable. Full green is
    // 31 << 5 = 992; a component above 31 would spill into its neighbour.
    return (red << 10) | (green << 5) | blue;
}

// The palette index of a colour; -1 for one that shows as black, which is never drawn.
static int automapColor(int rgb)
{
    int color = _colorTable[rgb];
    return color == _colorTable[0] ? -1 : color;
}

// Takes the -1 of automapColor as "leave the pixel", so callers need not test the colour, and
// drops pixels outside the window, such as those of shapes that reach past their hex.
static void automapPut(unsigned char *buffer, int x, int y, int color)
{
    if (color != -1 && x >= 0 && y >= 0 && x < AUTOMAP_WINDOW_WIDTH && y < AUTOMAP_WINDOW_HEIGHT) {
        buffer[y * AUTOMAP_WINDOW_WIDTH + x] = (unsigned char)color;
    }
}

static int automapBackgroundColor(bool isInGame)
{
    return _colorTable[isInGame ? automapRgb(8, 8, 8) : automapRgb(21, 16, 9)];
}

// The in-game colour of an object, -1 for none.
static int automapInGameColor(Object *object, int flags)
{
    // The order of the tests decides. Critters under the scanner come before the OBJECT_SEEN test,
    // so they show even where the player has not looked. The marked scenery comes before the plain
    // scenery test, so it keeps its own colour and shows in low detail too.
    int type = (object->fid >> 24) & 0x0F;
    if (type == OBJ_TYPE_CRITTER && (flags & AUTOMAP_WITH_SCANNER) != 0
        && (object->flags & OBJECT_HIDDEN) == 0 && (object->data.critter.results & 0x80) == 0) {
        return automapColor(automapRgb(31, 0, 0));
    }
    if ((object->flags & OBJECT_SEEN) == 0) {
        return -1;
    }
    if (object->pid == AUTOMAP_MARKED_SCENERY_PID) {
        return automapColor(automapRgb(31, 18, 8));
    }
    if (type == OBJ_TYPE_WALL) {
        return automapColor(automapRgb(0, 31, 0));
    }
    if (type == OBJ_TYPE_SCENERY && (flags & AUTOMAP_WITH_HIGH_DETAILS) != 0
        && object->pid != AUTOMAP_SKIPPED_SCENERY_PID) {
        return automapColor(automapRgb(0, 15, 0));
    }
    // Reached when the scanner is off, so that the player still shows in red.
    if (object == gDude) {
        return automapColor(automapRgb(31, 0, 0));
    }
    return -1;
}

// Outside the game every object of a known type is drawn, seen or not, and the flags have no
// effect.
static int automapOutsideColor(Object *object)
{
    switch ((object->fid >> 24) & 0x0F) {
        case OBJ_TYPE_ITEM:
            return automapColor(automapRgb(6, 11, 17));
        case OBJ_TYPE_CRITTER:
            return automapColor(automapRgb(28, 0, 0));
        case OBJ_TYPE_SCENERY:
            return automapColor(automapRgb(0, 14, 0));
        case OBJ_TYPE_WALL:
            return automapColor(automapRgb(12, 8, 2));
        case OBJ_TYPE_MISC:
            return automapColor(automapRgb(30, 29, 2));
        default:
            return -1;
    }
}

// Redraws the whole window from the live objects, not from the database. The buffer is addressed
// with fixed dimensions, hence the early return for a window of any other size. A background, if
// given, must hold 519 x 480 bytes.
void automapRenderInMapWindow(int window, int elevation, unsigned char *background, int flags)
{
    unsigned char *buffer = windowGetBuffer(window);
    if (buffer == nullptr || windowGetWidth(window) != AUTOMAP_WINDOW_WIDTH
        || windowGetHeight(window) != AUTOMAP_WINDOW_HEIGHT) {
        return;
    }
    bool isInGame = (flags & AUTOMAP_IN_GAME) != 0;
    bufferFill(buffer, AUTOMAP_WINDOW_WIDTH, AUTOMAP_WINDOW_HEIGHT, AUTOMAP_WINDOW_WIDTH,
        automapBackgroundColor(isInGame));
    // A background covers the border along with the fill; both remain visible only when background
    // is null.
    windowDrawBorder(window);
    if (background != nullptr) {
        memcpy(buffer, background, (size_t)AUTOMAP_WINDOW_WIDTH * AUTOMAP_WINDOW_HEIGHT);
    }

    int wallColor = automapColor(automapRgb(0, 31, 0));
    int sceneryColor = automapColor(automapRgb(0, 15, 0));
    for (Object *object = objectFindFirstAtElevation(elevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (object->tile < 0 || object->tile >= AUTOMAP_VALUE_COUNT) {
            continue;
        }
        // Column 0 lies at the right: the map is seen mirrored.
        int x = 449 - 2 * (object->tile % AUTOMAP_HEX_COLUMNS);
        // Tiles 0 to 39999 give x from 51 to 449 and y from 8 to 406. The direct read of
        // buffer[index] below depends on that range, as it has no check of its own.
        int y = 8 + 2 * (object->tile / AUTOMAP_HEX_COLUMNS);
        if (isInGame) {
            int color = automapInGameColor(object, flags);
            if (color == -1) {
                continue;
            }
            for (int dx = 0; dx < 2; dx++) {
                int index = y * AUTOMAP_WINDOW_WIDTH + x + dx;
                // Objects on the same hex share the same pixels, and their order in the walk is
                // not fixed by type. Skipping here keeps a wall visible when scenery is met after
                // it; a wall met later simply overwrites the scenery.
                if (color == sceneryColor && wallColor != -1 && buffer[index] == wallColor) {
                    continue;
                }
                automapPut(buffer, x + dx, y, color);
            }
            // Adds the pixels left of, above and below the first one, which turns the player's
            // two-pixel mark into a small cross.
            if (object == gDude) {
                automapPut(buffer, x - 1, y, color);
                automapPut(buffer, x, y - 1, color);
                automapPut(buffer, x, y + 1, color);
            }
        } else {
            int color = automapOutsideColor(object);
            // Rows of two, four and two pixels: a rounded blob around the hex, larger than the
            // spacing of 2, so neighbouring objects overlap and the later one is on top.
            static const int kDot[8][2] = { { 0, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 },
                { 2, 1 }, { 0, 2 }, { 1, 2 } };
            for (const auto &[dx, dy] : kDot) {
                automapPut(buffer, x + dx, y + dy, color);
            }
        }
    }

    int map = mapGetCurrentMap();
    if (map != -1) {
        int color = _colorTable[isInGame ? automapRgb(0, 31, 0) : automapRgb(12, 8, 2)];
        const char *const names[2] = { mapGetDistinctCityName(map, elevation),
            mapGetName(map, elevation) };
        // The y position moves on only for a name that exists: with both they stand at 380 and
        // 396, and a single one takes 380.
        int y = 380;
        for (const char *name : names) {
            if (name != nullptr) {
                windowDrawText(window, name, 240, 150, y, color | WINDOW_TEXT_NO_FILL);
                y += 16;
            }
        }
    }
    windowRefresh(window);
}

// Draws a stored level, read through automapLoadEntry, so gAutomapEntry and gAutomapHeader change
// with it. Returns -1 with the window untouched if it has the wrong size or the entry cannot be
// loaded. It does not refresh the window; that is left to the caller.
int automapRenderInTabrixWindow(int window, int map, int elevation)
{
    unsigned char *buffer = windowGetBuffer(window);
    if (buffer == nullptr || windowGetWidth(window) != AUTOMAP_TABRIX_WIDTH
        || windowGetHeight(window) < AUTOMAP_TABRIX_BOTTOM) {
        return -1;
    }
    if (automapLoadEntry(map, elevation) == -1) {
        return -1;
    }
    int wallColor = _colorTable[automapRgb(0, 31, 0)];
    int sceneryColor = _colorTable[automapRgb(0, 15, 0)];
    for (int index = 0; index < AUTOMAP_VALUE_COUNT; index++) {
        int value = (gAutomapEntry.data[index / 4] >> (6 - 2 * (index % 4))) & 0x03;
        if (value != 1 && value != 2) {
            continue;
        }
        // Runs over stored indexes, not tiles. The mirroring is already part of the index: tile 10
        // is stored at 190 and lands at x = 238 + 380 = 618.
        int x = 238 + 2 * (index % AUTOMAP_HEX_COLUMNS);
        int y = 105 + 2 * (index / AUTOMAP_HEX_COLUMNS);
        // The bottom rows and the left columns would fall outside the page.
        if (y < AUTOMAP_TABRIX_TOP || y >= AUTOMAP_TABRIX_BOTTOM) {
            continue;
        }
        for (int dx = 0; dx < 2; dx++) {
            // Clipped pixel by pixel: indexes 0 to 7 within a row end left of 254, and 195 to 199
            // start at 628 or beyond. Downwards, row 175 at y = 455 is the last one drawn.
            if (x + dx >= AUTOMAP_TABRIX_LEFT && x + dx < AUTOMAP_TABRIX_RIGHT) {
                buffer[y * AUTOMAP_TABRIX_WIDTH + x + dx] =
                    (unsigned char)(value == 1 ? wallColor : sceneryColor);
            }
        }
    }
    return 0;
}

static Object *automapFindSensor()
{
    Object *item = critterGetItem1(gDude);
    if (item != nullptr && item->pid == AUTOMAP_MOTION_SENSOR_PID) {
        return item;
    }
    item = critterGetItem2(gDude);
    if (item != nullptr && item->pid == AUTOMAP_MOTION_SENSOR_PID) {
        return item;
    }
    return nullptr;
}

static void automapShowMessage(int number)
{
    soundPlayFile("iisxxxx1");
    MessageListItem item;
    const char *text = getmsg(&gMiscMessageList, &item, number);
    int color = _colorTable[automapRgb(31, 18, 8)];
    showDialogBox(text, nullptr, 0, 165, 140, color, nullptr, color, 0);
}

// Turns the scanner on with one charge of a motion sensor in a hand; true when it changed.
static bool automapSwitchScanner()
{
    // A scanner already on returns at once, so pressing the button again costs no charge.
    if ((gAutomapFlags & AUTOMAP_WITH_SCANNER) != 0 || gDude == nullptr) {
        return false;
    }
    Object *sensor = automapFindSensor();
    if (sensor == nullptr) {
        automapShowMessage(17);
        return false;
    }
    // Checked before the flag is set, so an empty sensor gives a message and leaves the display as
    // it was.
    if (miscItemGetCharges(sensor) <= 0) {
        automapShowMessage(18);
        return false;
    }
    gAutomapFlags |= AUTOMAP_WITH_SCANNER;
    miscItemConsumeCharge(sensor);
    return true;
}

// Runs the screen until it is closed, with its own input loop. The early returns do no cleanup
// themselves; that rests on kit going out of scope.
void automapShow(bool isInGame, bool isUsingScanner)
{
    if (gAutomapShowProbe != nullptr) {
        gAutomapShowProbe(isInGame, isUsingScanner);
        return;
    }

    ScopedScreenKit kit;
    screenKitEnter(&kit, GAME_MODE_AUTOMAP, 0);
    if (!screenKitLockArt(&kit, gAutomapFrmIds, AUTOMAP_FRM_COUNT)) {
        return;
    }
    const FrmImage *art = kit.art;
    // The background is copied over the whole window.
    bool backgroundFits = art[AUTOMAP_FRM_BACKGROUND].getWidth() == AUTOMAP_WINDOW_WIDTH
        && art[AUTOMAP_FRM_BACKGROUND].getHeight() == AUTOMAP_WINDOW_HEIGHT;

    if (isInGame) {
        // Brought up to date once before the first drawing, since automapInGameColor hides most
        // objects that lack OBJECT_SEEN.
        _obj_process_seen();
    }
    fontSetCurrent(AUTOMAP_FONT);

    int window = screenKitCreateWindow(&kit, (screenGetWidth() - AUTOMAP_WINDOW_WIDTH) / 2,
        (screenGetHeight() - AUTOMAP_WINDOW_HEIGHT) / 2, AUTOMAP_WINDOW_WIDTH,
        AUTOMAP_WINDOW_HEIGHT, automapBackgroundColor(isInGame), WINDOW_TOP_LAYER | WINDOW_MODAL);
    if (window == -1) {
        return;
    }

    unsigned char *up = art[AUTOMAP_FRM_BUTTON_UP].getData();
    unsigned char *down = art[AUTOMAP_FRM_BUTTON_DOWN].getData();
    screenKitButton(window, 111, 454, 15, 16, 's', up, down, SCREEN_KIT_SOUNDS_RED);
    screenKitButton(window, 277, 454, 15, 16, KEY_ESCAPE, up, down, SCREEN_KIT_SOUNDS_RED);
    // A toggle that sends 'l' when it goes down and 'h' when it comes up, so the loop below
    // handles the switch and the keyboard through the same cases.
    int detail = buttonCreate(window, 457, 340, 42, 74, -1, -1, 'l', 'h',
        art[AUTOMAP_FRM_SWITCH_UP].getData(), art[AUTOMAP_FRM_SWITCH_DOWN].getData(), nullptr,
        BUTTON_TRANSPARENT | BUTTON_TOGGLE);
    if (detail != -1) {
        buttonSetCallbacks(detail, _gsound_toggle_butt_press_, _gsound_toggle_butt_press_);
    }

    // Only the detail choice survives from the last visit. The scanner is off again unless the
    // caller asks for it, so a charge spent on this screen lasts until it closes.
    gAutomapFlags &= AUTOMAP_WITH_HIGH_DETAILS;
    if (isInGame) {
        gAutomapFlags |= AUTOMAP_IN_GAME;
    }
    if (isUsingScanner) {
        gAutomapFlags |= AUTOMAP_WITH_SCANNER;
    }
    // The switch pressed shows low detail.
    if ((gAutomapFlags & AUTOMAP_WITH_HIGH_DETAILS) == 0 && detail != -1) {
        _win_set_button_rest_state(detail, true, 0);
    }
    int elevation = gElevation;
    unsigned char *background =
        backgroundFits ? (unsigned char *)art[AUTOMAP_FRM_BACKGROUND].getData() : nullptr;
    automapRenderInMapWindow(window, elevation, background, gAutomapFlags);

    bool done = false;
    while (!done) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        bool redraw = false;
        // Turned into F10 before screenKitHandleKey sees it, so both keys take the same quit path.
        if (key == 301) {  // Alt-X
            key = KEY_F10;
        }
        // A key used up there becomes -1, which matches no case below.
        if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT)) {
            key = -1;
        }
        switch (key) {
            case 's':
            case 'S':
                redraw = automapSwitchScanner();
                break;
            case 'h':
            case 'H':
                // Redraws only on a real change; pressing the key for the detail level already
                // shown does nothing.
                if ((gAutomapFlags & AUTOMAP_WITH_HIGH_DETAILS) == 0) {
                    gAutomapFlags |= AUTOMAP_WITH_HIGH_DETAILS;
                    redraw = true;
                }
                break;
            case 'l':
            case 'L':
                if ((gAutomapFlags & AUTOMAP_WITH_HIGH_DETAILS) != 0) {
                    gAutomapFlags &= ~AUTOMAP_WITH_HIGH_DETAILS;
                    redraw = true;
                }
                break;
            case KEY_ESCAPE:
            case KEY_TAB:
            case 'a':
            case 'A':
                done = true;
                break;
        }
        if (redraw) {
            automapRenderInMapWindow(window, elevation, background, gAutomapFlags);
        }
        // Also leaves when quitting was confirmed elsewhere in the loop, with no key of this
        // screen involved.
        if (_game_user_wants_to_quit != 0) {
            done = true;
        }
        if (!done) {
            screenKitEndFrame();
        }
    }
}
