/*
 * Checks how automap levels are stored in MAPS/AUTOMAP.DB, read back, refused when damaged and
 * kept when a save fails. Tests place objects on the hex grid, save the level, and then look at
 * both the raw file bytes and the loaded entry. The file is a header (version byte, big-endian
 * total size, one offset per map and elevation) followed by entries of a four-byte size, a
 * compression flag and the data. Saving takes its map and level from gMapHeader.index and
 * gElevation, and loading fills the one shared gAutomapEntry, so values must be checked before the
 * next load. The fixture starts each test with a fresh database.
 */
#include "automap.h"

#include <filesystem>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "debug_capture.h"
#include "lzss.h"
#include "object_world_fixture.h"
#include "xfile.h"

namespace {

// Has to be 3 or more, since maps 0 to 2 have no automap and a save for them stores nothing.
constexpr int kMap = 5;

// Tiles count row by row: with 200 columns, row 10 column 20 is tile 2020.
int tileAt(int row, int column)
{
    return row * HEX_GRID_WIDTH + column;
}

// The bytes are widened to unsigned before shifting, since a high byte shifted by 24 could
// overflow an int. FF FF FF FF comes back as -1. Four bytes must exist from the given position.
int be32(const std::vector<unsigned char> &bytes, size_t at)
{
    return (int)((unsigned)bytes[at] << 24 | (unsigned)bytes[at + 1] << 16
        | (unsigned)bytes[at + 2] << 8 | bytes[at + 3]);
}

// The inverse of be32, used to damage single fields. Negative values pass through unsigned, so -2
// is written as FF FF FF FE.
void putBe32(std::vector<unsigned char> &bytes, size_t at, int value)
{
    bytes[at] = (unsigned char)((unsigned)value >> 24);
    bytes[at + 1] = (unsigned char)((unsigned)value >> 16);
    bytes[at + 2] = (unsigned char)((unsigned)value >> 8);
    bytes[at + 3] = (unsigned char)value;
}

// Position of a level's offset in the header: 5 bytes for version and total size, then three
// four-byte offsets per map. Map 6, elevation 1 is at 5 + 4 * 19 = 81.
size_t offsetField(int map, int elevation)
{
    return 5 + 4 * (size_t)(map * 3 + elevation);
}

// The database in the world's working folder (the fixture's folder is the patches folder), with
// the current map set by index.
class AutomapTest : public ObjectWorldTest {
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        settings.system.master_patches = ".";
        // Copied before the index is changed, so that TearDown can put the original header back.
        mHeader = gMapHeader;
        gMapHeader.index = kMap;
        ASSERT_EQ(automapReset(), 0);
    }

    void TearDown() override
    {
        // Cleared here too, so that a test that stops early cannot leave later renames failing.
        automapSetRenameProbe(nullptr);
        automapExit();
        gMapHeader = mHeader;
        ObjectWorldTest::TearDown();
    }

    // Reads the file anew on each call, so a returned vector is a snapshot that later saves do not
    // change.
    std::vector<unsigned char> database()
    {
        return readFileBytes(mDir.file("MAPS/AUTOMAP.DB"));
    }

    void writeDatabase(const std::vector<unsigned char> &bytes)
    {
        mDir.write("MAPS/AUTOMAP.DB", bytes);
    }

    Object *seenWall(int tile, int elevation = 0)
    {
        return placeWall(0, tile, elevation, OBJECT_SEEN);
    }

    // The default pid is one that the automap stores; AUTOMAP_SKIPPED_SCENERY_PID is passed where
    // the object should be left out.
    Object *seenScenery(int tile, int elevation = 0, int pid = 0x2000001)
    {
        return place(fid(OBJ_TYPE_SCENERY, 0), tile, elevation, OBJECT_SEEN, pid);
    }

    // Saves the present objects under any map index, so one world can stand for several maps.
    // Gives 1 when stored, 0 for a level without automap and -1 on failure. The elevation goes
    // back to 0 afterwards, but the map index stays as set.
    int storeAt(int map, int elevation)
    {
        gMapHeader.index = map;
        gElevation = elevation;
        int rc = automapSaveCurrent();
        gElevation = 0;
        return rc;
    }

    MapHeader mHeader;
};

TEST_F(AutomapTest, NewDatabaseHoldsTheDefaultHeader)
{
    std::vector<unsigned char> bytes = database();
    ASSERT_EQ(bytes.size(), (size_t)AUTOMAP_HEADER_SIZE);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(be32(bytes, 1), AUTOMAP_HEADER_SIZE);
    for (int map = 0; map < AUTOMAP_MAP_COUNT; map++) {
        for (int elevation = 0; elevation < AUTOMAP_ELEVATION_COUNT; elevation++) {
            // -1 marks a map without automap, 0 a level for which nothing has been stored yet.
            int expected = map < 3 ? -1 : 0;
            EXPECT_EQ(be32(bytes, offsetField(map, elevation)), expected) << map;
            EXPECT_EQ(_defam[map][elevation], expected);
        }
    }

    AutomapHeader *header = nullptr;
    ASSERT_EQ(automapGetHeader(&header), 0);
    // The caller gets the shared header itself and not a copy, so a later load or reset can change
    // what it points to.
    EXPECT_EQ(header, &gAutomapHeader);
    EXPECT_EQ(header->dataSize, AUTOMAP_HEADER_SIZE);
    EXPECT_EQ(header->offsets[2][2], -1);

    // Display list: everything but maps 0 to 2 until the world map says otherwise.
    EXPECT_EQ(_automapDisplayMap(2), -1);
    EXPECT_EQ(_automapDisplayMap(3), 0);
    automapSetDisplayMap(3, false);
    EXPECT_EQ(_automapDisplayMap(3), -1);
    automapSetDisplayMap(3, true);
    automapSetDisplayMap(160, false);
    EXPECT_EQ(_automapDisplayMap(160), -1);
}

// What is stored: seen walls and scenery by the off-by-one index, nothing else.
TEST_F(AutomapTest, StoresSeenWallsAndSceneryOnly)
{
    seenWall(tileAt(10, 20));
    seenScenery(tileAt(10, 21));
    seenWall(tileAt(10, 0));       // column 0 lands in row 11's first value
    placeWall(0, tileAt(12, 30));  // never seen
    seenScenery(tileAt(12, 31), 0, AUTOMAP_SKIPPED_SCENERY_PID);  // left out
    place(fid(OBJ_TYPE_ITEM, 0), tileAt(12, 32), 0, OBJECT_SEEN);
    seenWall(tileAt(13, 40), 1);  // another elevation
    Object *replaced = seenWall(tileAt(14, 50));
    seenScenery(tileAt(14, 50));  // a later object on the hex decides
    (void)replaced;

    DebugCapture capture;
    ASSERT_EQ(automapSaveCurrent(), 1);
    EXPECT_TRUE(capture.contains("AUTOMAP: Saving AutoMap DB index 5, level 0"));

    std::vector<unsigned char> bytes = database();
    int size = be32(bytes, AUTOMAP_HEADER_SIZE);
    EXPECT_EQ(bytes[AUTOMAP_HEADER_SIZE + 4], 1) << "compressed";
    // This is the only entry, so it starts right after the header, and the total is the header, 5
    // bytes of size and flag, and the data.
    EXPECT_EQ(be32(bytes, 1), AUTOMAP_HEADER_SIZE + 5 + size);
    EXPECT_EQ(bytes.size(), (size_t)(AUTOMAP_HEADER_SIZE + 5 + size));
    EXPECT_EQ(be32(bytes, offsetField(kMap, 0)), AUTOMAP_HEADER_SIZE);

    ASSERT_EQ(automapLoadEntry(kMap, 0), 0);
    // A byte holds four two-bit values, the first in the top bits, and columns count backwards:
    // the index is row * 200 + 200 - column. A wall (1) first in its byte therefore reads 0x40.
    // Row 10 column 0 gives 2200, the first value of row 11, in byte 550.
    const unsigned char *data = gAutomapEntry.data;
    // Row 10 column 20 is value 2000 + 180: byte 545, the two high bits.
    EXPECT_EQ(data[545], 0x40);
    EXPECT_EQ(data[(11 * 200) / 4] >> 6, 1) << "row 10 column 0";
    EXPECT_EQ(automapEntryValue(data, tileAt(10, 20)), 1);
    EXPECT_EQ(automapEntryValue(data, tileAt(10, 21)), 2);
    EXPECT_EQ(automapEntryValue(data, tileAt(10, 0)), 1);
    EXPECT_EQ(automapEntryValue(data, tileAt(12, 30)), 0);
    EXPECT_EQ(automapEntryValue(data, tileAt(12, 31)), 0);
    EXPECT_EQ(automapEntryValue(data, tileAt(12, 32)), 0);
    EXPECT_EQ(automapEntryValue(data, tileAt(13, 40)), 0);
    // Counting the non-zero values over the whole level also catches one stored in a place that
    // the single checks do not look at. The four are the three objects of row 10 and the hex at
    // row 14.
    int count = 0;
    for (int index = 0; index < AUTOMAP_DATA_SIZE; index++) {
        for (int shift = 0; shift < 8; shift += 2) {
            count += ((data[index] >> shift) & 3) != 0;
        }
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(automapEntryValue(data, tileAt(14, 50)), 2);
    // 199 * 200 + 200 is 40000, one past the last index, 39999, that 10000 bytes of four values
    // can hold.
    EXPECT_EQ(automapEntryValue(data, tileAt(199, 0)), 0) << "value 40000 is not stored";
}

TEST_F(AutomapTest, ReStoringShiftsOnlyLaterEntries)
{
    seenWall(tileAt(20, 20));
    ASSERT_EQ(storeAt(5, 0), 1);
    // The wall is on level 0, so level 1 is stored empty here. Being the middle one of three
    // entries, it has one neighbour that must stay and one that must move when it grows.
    ASSERT_EQ(storeAt(6, 1), 1);
    seenWall(tileAt(30, 30), 2);
    ASSERT_EQ(storeAt(7, 2), 1);
    const std::vector<unsigned char> before = database();
    int offset5 = be32(before, offsetField(5, 0));
    int offset6 = be32(before, offsetField(6, 1));
    int offset7 = be32(before, offsetField(7, 2));
    EXPECT_LT(offset5, offset6);
    EXPECT_LT(offset6, offset7);
    int oldSize6 = be32(before, offset6);

    // Map 6 again with much more on its level.
    for (int column = 0; column < 200; column += 3) {
        seenScenery(tileAt(40, column), 1);
        seenWall(tileAt(41, column), 1);
    }
    ASSERT_EQ(storeAt(6, 1), 1);
    std::vector<unsigned char> after = database();
    int newSize6 = be32(after, offset6);
    // With equal sizes delta would be 0 and the checks of the shift below would prove nothing.
    ASSERT_NE(newSize6, oldSize6);
    int delta = newSize6 - oldSize6;
    // Entries up to and including the rewritten one keep their offsets. The later one, the total
    // in the header and the file length all move by the same delta.
    EXPECT_EQ(be32(after, offsetField(5, 0)), offset5);
    EXPECT_EQ(be32(after, offsetField(6, 1)), offset6);
    EXPECT_EQ(be32(after, offsetField(7, 2)), offset7 + delta);
    EXPECT_EQ(be32(after, 1), be32(before, 1) + delta);
    EXPECT_EQ(after.size(), before.size() + delta);
    // A save writes a temporary file and renames it over the database, so none may remain after a
    // success.
    EXPECT_FALSE(std::filesystem::exists(mDir.file("MAPS/AUTOMAP.TMP")));

    // Every entry reads back with its own contents.
    ASSERT_EQ(automapLoadEntry(7, 2), 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(30, 30)), 1);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(41, 0)), 0);
    ASSERT_EQ(automapLoadEntry(6, 1), 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(40, 3)), 2);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(41, 3)), 1);
    ASSERT_EQ(automapLoadEntry(5, 0), 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(20, 20)), 1);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(30, 30)), 0);
}

// A level stored again, or another one holding the same, is what compressing its data gives.
TEST_F(AutomapTest, EveryStoredLevelIsItsDataCompressed)
{
    // Loads a level, compresses its data afresh and expects the same size and bytes in the file.
    // The entry stays loaded afterwards, and the value checks after the calls rely on that. A
    // failed ASSERT leaves only the lambda, not the test.
    auto expectStored = [&](int map, int elevation) {
        SCOPED_TRACE(std::to_string(map) + "/" + std::to_string(elevation));
        ASSERT_EQ(automapLoadEntry(map, elevation), 0);
        std::vector<unsigned char> data(gAutomapEntry.data, gAutomapEntry.data + AUTOMAP_DATA_SIZE);
        std::vector<unsigned char> compressed(AUTOMAP_DATA_SIZE);
        int size = graphCompress(data.data(), compressed.data(), AUTOMAP_DATA_SIZE);
        ASSERT_GT(size, 0);
        compressed.resize((size_t)size);
        std::vector<unsigned char> bytes = database();
        int offset = be32(bytes, offsetField(map, elevation));
        ASSERT_EQ(be32(bytes, offset), size);
        EXPECT_EQ(bytes[offset + 4], 1);
        EXPECT_EQ(std::vector<unsigned char>(
                      bytes.begin() + offset + 5, bytes.begin() + offset + 5 + size),
            compressed);
    };

    seenWall(tileAt(20, 20));
    ASSERT_EQ(storeAt(5, 0), 1);
    // The same objects under another map, so both entries must hold identical data.
    ASSERT_EQ(storeAt(6, 0), 1);
    expectStored(5, 0);
    expectStored(6, 0);
    seenScenery(tileAt(21, 21));
    ASSERT_EQ(storeAt(5, 0), 1);
    expectStored(5, 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(21, 21)), 2);
    // Level 1 has no objects. Saving it between level 0 of map 5 and level 0 of map 6 shows that
    // nothing of one level's data carries over into the next.
    ASSERT_EQ(storeAt(6, 1), 1);
    ASSERT_EQ(storeAt(6, 0), 1);
    expectStored(6, 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(21, 21)), 2);
    expectStored(6, 1);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(20, 20)), 0);
    // The level's last value alone changes.
    seenWall(tileAt(199, 1));
    // Row 199 column 1 is value 199 * 200 + 199 = 39999, the low two bits of the last byte.
    ASSERT_EQ(storeAt(5, 0), 1);
    expectStored(5, 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(199, 1)), 1);
}

TEST_F(AutomapTest, LevelsWithoutAutomapAreNeitherStoredNorRead)
{
    seenWall(tileAt(20, 20));
    const std::vector<unsigned char> before = database();

    struct Case {
        int map;
        int elevation;
    };

    // Maps 0 to 2 have no automap, -1 and 160 are no maps, and 3 and -1 are no elevations. The
    // save answers 0, as there is nothing to do, while the load has no data to give and answers
    // -1.
    const Case cases[] = { { 0, 0 }, { 1, 2 }, { 2, 1 }, { -1, 0 }, { 160, 0 }, { 5, 3 },
        { 5, -1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.map) + "/" + std::to_string(c.elevation));
        EXPECT_EQ(storeAt(c.map, c.elevation), 0);
        EXPECT_EQ(automapLoadEntry(c.map, c.elevation), -1);
    }
    EXPECT_EQ(database(), before);

    DebugCapture capture;
    // Map 8 is a valid map whose offset is still 0, so this failure comes from the missing entry
    // and not from the index.
    EXPECT_EQ(automapLoadEntry(8, 0), -1) << "never stored";
    EXPECT_TRUE(capture.contains("Error reading automap database entry data!"));
}

TEST_F(AutomapTest, IncompressibleLevelIsStoredRaw)
{
    // A fixed seed gives the same layout on every run.
    unsigned int seed = 7;
    std::vector<int> values(HEX_GRID_SIZE);
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        // Mostly empty hexes keep the object count down; the values still defeat the compressor.
        seed = seed * 1103515245u + 12345u;
        // Taken from the upper bits, as the low bits of such a generator repeat after short
        // periods. Draws 0 to 5 leave the hex empty, 6 and 7 place a wall, 8 and 9 scenery.
        int draw = (int)((seed >> 16) % 10);
        values[tile] = draw < 6 ? 0 : draw < 8 ? 1 : 2;
        if (values[tile] == 1) {
            seenWall(tile);
        } else if (values[tile] == 2) {
            seenScenery(tile);
        }
    }
    ASSERT_EQ(automapSaveCurrent(), 1);
    std::vector<unsigned char> bytes = database();
    // When compression does not pay, the data is stored as it is: the size is the full data size
    // and the flag is 0.
    EXPECT_EQ(be32(bytes, AUTOMAP_HEADER_SIZE), AUTOMAP_DATA_SIZE);
    EXPECT_EQ(bytes[AUTOMAP_HEADER_SIZE + 4], 0);

    ASSERT_EQ(automapLoadEntry(kMap, 0), 0);
    EXPECT_EQ(gAutomapEntry.isCompressed, 0);
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        // This hex maps to value 40000, which is not stored, so it reads as 0 whatever was placed
        // there.
        if (tile != tileAt(199, 0)) {
            ASSERT_EQ(automapEntryValue(gAutomapEntry.data, tile), values[tile]) << tile;
        }
    }
}

// The database travels in save slots: nothing in it is trusted.
TEST_F(AutomapTest, UnsoundDatabasesAreRefused)
{
    seenWall(tileAt(20, 20));
    ASSERT_EQ(storeAt(5, 0), 1);
    // A second entry follows that of map 5, so a size one too large makes map 5 run into the first
    // byte of map 6.
    ASSERT_EQ(storeAt(6, 0), 1);
    const std::vector<unsigned char> valid = database();
    const int entry = be32(valid, offsetField(5, 0));
    const int size = be32(valid, entry);

    // Applies a change to a copy, so that each case starts from the valid database and has just
    // its own damage.
    auto with = [&](auto change) {
        std::vector<unsigned char> bytes = valid;
        change(bytes);
        return bytes;
    };

    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        // Whether the header alone still passes: automapGetHeader then succeeds although the entry
        // of map 5 is refused.
        bool headerSound;
    };

    // The total in the header must equal the file length, so one byte more or less already fails
    // there. An offset 4 bytes before the end leaves no room for an entry's 5 bytes of size and
    // flag. Raw data must be exactly 10000 bytes, and compressed data must unpack to that many,
    // which 3 bytes cut from the stream do not.
    const Case cases[] = {
        { "empty", {}, false },
        { "cut in the header", std::vector<unsigned char>(valid.begin(), valid.begin() + 1000),
            false },
        { "cut in an entry", std::vector<unsigned char>(valid.begin(), valid.end() - 1), false },
        { "a byte beyond the data", with([](auto &b) { b.push_back(0); }), false },
        { "version 2", with([](auto &b) { b[0] = 2; }), false },
        { "offset inside the header", with([](auto &b) { putBe32(b, offsetField(5, 0), 100); }),
            false },
        { "offset past the data",
            with([](auto &b) { putBe32(b, offsetField(5, 0), (int)b.size() - 4); }), false },
        { "offset -2", with([](auto &b) { putBe32(b, offsetField(5, 0), -2); }), false },
        { "size past the data", with([&](auto &b) { putBe32(b, entry, size + 1); }), true },
        { "raw size 10001", with([&](auto &b) { putBe32(b, entry, 10001), b[entry + 4] = 0; }),
            true },
        { "raw size below 10000", with([&](auto &b) { b[entry + 4] = 0; }), true },
        { "compressed size 11025", with([&](auto &b) { putBe32(b, entry, 11025); }), true },
        { "size 0", with([&](auto &b) { putBe32(b, entry, 0); }), true },
        { "negative size", with([&](auto &b) { putBe32(b, entry, -5); }), true },
        { "flag 2", with([&](auto &b) { b[entry + 4] = 2; }), true },
        { "short of 10000 bytes", with([&](auto &b) { putBe32(b, entry, 3); }), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeDatabase(c.bytes);
        EXPECT_EQ(automapLoadEntry(5, 0), -1);
        EXPECT_EQ(automapGetHeader(nullptr), c.headerSound ? 0 : -1);
        gMapHeader.index = 5;
        // Started after the load and the header check, so the error looked for below was logged by
        // the save.
        DebugCapture capture;
        EXPECT_EQ(automapSaveCurrent(), -1);
        EXPECT_EQ(database(), c.bytes) << "left as it was";
        EXPECT_TRUE(capture.contains("AUTOMAP: Error")) << capture.text();
    }

    writeDatabase(valid);
    EXPECT_EQ(automapLoadEntry(6, 0), 0);
    std::filesystem::remove(mDir.file("MAPS/AUTOMAP.DB"));
    EXPECT_EQ(automapLoadEntry(6, 0), -1);
    EXPECT_EQ(automapGetHeader(nullptr), -1);
    // A save does not create a missing database; in this fixture the reset in SetUp does that.
    EXPECT_EQ(automapSaveCurrent(), -1);
}

TEST_F(AutomapTest, FailedRenameLeavesTheDatabaseWhole)
{
    seenWall(tileAt(20, 20));
    ASSERT_EQ(storeAt(5, 0), 1);
    const std::vector<unsigned char> before = database();

    // The probe returning true makes the rename count as failed, after the new contents have gone
    // to the temporary file.
    automapSetRenameProbe([] { return true; });
    seenWall(tileAt(21, 21));
    DebugCapture capture;
    // Map 5 already has an entry, so this save replaces it, while map 6 has none and is added.
    // Both ways end in the rename.
    EXPECT_EQ(storeAt(5, 0), -1) << "rewrite";
    EXPECT_EQ(storeAt(6, 0), -1) << "append";
    EXPECT_TRUE(capture.contains("AUTOMAP: Error renaming database!"));
    EXPECT_EQ(database(), before);
    ASSERT_EQ(automapLoadEntry(5, 0), 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(21, 21)), 0);

    // The next store goes through and overwrites the temporary file left behind.
    automapSetRenameProbe(nullptr);
    EXPECT_EQ(storeAt(5, 0), 1);
    ASSERT_EQ(automapLoadEntry(5, 0), 0);
    EXPECT_EQ(automapEntryValue(gAutomapEntry.data, tileAt(21, 21)), 1);
}

TEST_F(AutomapTest, ViewFlagsRecord)
{
    std::string path = mDir.file("flags.bin");
    gAutomapFlags = AUTOMAP_IN_GAME | AUTOMAP_WITH_SCANNER;
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(automapSave(stream), 0);
    fileClose(stream);
    EXPECT_EQ(readFileBytes(path), (std::vector<unsigned char> { 0, 0, 0, 5 }));

    // The reset clears the flags, so the 5 found at the end can only come from the file.
    ASSERT_EQ(automapReset(), 0);
    EXPECT_EQ(gAutomapFlags, 0);
    stream = fileOpen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(automapLoad(stream), 0);
    // The record is four bytes long, so a second load meets the end of the file. It fails and
    // leaves the flags as the first load set them.
    EXPECT_EQ(automapLoad(stream), -1);
    fileClose(stream);
    EXPECT_EQ(gAutomapFlags, 5);
}

}  // namespace
