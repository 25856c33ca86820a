/*
 * Checks the saved form of the script lists by writing it with scriptSaveAll, reading it with
 * scriptLoadAll and inspecting the bytes between. The block holds five lists in type order, each a
 * record count followed by extents of 16 slots and a trailer that starts with the number of slots
 * in use; words are stored high byte first. Tests on saving compare bytes from saveBlock, while
 * tests on loading build or damage a block and pass it to loadBlock, which empties the lists
 * first. The last test covers the game's global variables, which have a format of their own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "db.h"
#include "debug_capture.h"
#include "game.h"
#include "map.h"
#include "scripting_fixture.h"
#include "scripts.h"
#include "scripts_block_writer.h"

namespace {

// Sixteen words of 4 bytes. Unused slots take this size as well, whereas a spatial record takes 72
// bytes and a timed one 68.
constexpr int kSlotBytes = 64;
constexpr int kExtentTrailerBytes = 8;

// Joins four bytes, high byte first. There is no range check, so offset + 3 must lie inside the
// vector. The casts keep a byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t wordAt(const std::vector<unsigned char> &bytes, size_t offset)
{
    return (uint32_t)bytes[offset] << 24 | (uint32_t)bytes[offset + 1] << 16
        | (uint32_t)bytes[offset + 2] << 8 | bytes[offset + 3];
}

class ScriptsBlockTest : public ScriptingFixture {
protected:
    std::vector<unsigned char> saveBlock()
    {
        std::string path = mDir.file("block.sav");
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(scriptSaveAll(stream), 0);
        // Closed before reading back, so that everything written has reached the file.
        fileClose(stream);
        return readFileBytes(path);
    }

    // Into emptied lists, as the map loading does.
    int loadBlock(const std::vector<unsigned char> &bytes)
    {
        _scr_remove_all_force();
        mDir.write("load.sav", bytes);
        XFile *stream = fileOpen(mDir.file("load.sav").c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        // The result is held until the stream is closed, since damaged blocks are expected to fail
        // here.
        int rc = scriptLoadAll(stream);
        fileClose(stream);
        return rc;
    }

    // Null for an unknown sid, so it also tells whether a record was loaded.
    static Script *find(int sid)
    {
        Script *script;
        return scriptGetScript(sid, &script) == 0 ? script : nullptr;
    }
};

TEST_F(ScriptsBlockTest, AnEmptyTypeIsASingleZero)
{
    int sid = addScript(SCRIPT_TYPE_TIMED, nullptr);
    std::vector<unsigned char> bytes = saveBlock();
    // Types 0 and 1 empty, one timed extent, types 3 and 4 empty.
    ASSERT_EQ(bytes.size(), 4 * 5 + 16 * kSlotBytes + 4 + kExtentTrailerBytes);
    // The counts of types 0, 1 and 2 follow each other directly, because an empty type writes no
    // extent. The whole block is 20 + 1024 + 4 + 8 = 1056 bytes, the 4 being the timed record's
    // extra word.
    EXPECT_EQ(wordAt(bytes, 0), 0u);
    EXPECT_EQ(wordAt(bytes, 4), 0u);
    EXPECT_EQ(wordAt(bytes, 8), 1u);
    EXPECT_EQ(wordAt(bytes, bytes.size() - 8), 0u);
    EXPECT_EQ(wordAt(bytes, bytes.size() - 4), 0u);

    ASSERT_EQ(loadBlock(bytes), 0);
    EXPECT_NE(find(sid), nullptr);
    // Twenty zero bytes are five counts of zero: a valid block with no scripts.
    ASSERT_EQ(loadBlock(std::vector<unsigned char>(20, 0)), 0);
    EXPECT_EQ(find(sid), nullptr);
}

TEST_F(ScriptsBlockTest, SeventeenRecordsMakeTwoExtentsTheSecondCountingOne)
{
    std::vector<int> sids;
    for (int index = 0; index < 17; index++) {
        sids.push_back(addScript(SCRIPT_TYPE_ITEM, nullptr));
    }
    std::vector<unsigned char> bytes = saveBlock();
    // Items are type 3, so three empty counts of 4 bytes come before their list, at offset 12.
    // With extents of 1032 bytes the two trailers start at 1040 and 2072.
    size_t list = 4 * 3;
    size_t extent = 16 * kSlotBytes + kExtentTrailerBytes;
    ASSERT_EQ(bytes.size(), 4 * 5 + 2 * extent);
    EXPECT_EQ(wordAt(bytes, list), 17u);
    EXPECT_EQ(wordAt(bytes, list + 4 + extent - 8), 16u);
    EXPECT_EQ(wordAt(bytes, list + 4 + 2 * extent - 8), 1u);

    // Whatever the second extent's other slots hold is not read as records.
    std::vector<unsigned char> stray = bytes;
    size_t secondSlot = list + 4 + extent + kSlotBytes;
    // Writes the high and the low byte of a sid, giving item script 77 in a slot beyond the second
    // extent's count of 1.
    stray[secondSlot] = 3;
    stray[secondSlot + 3] = 77;
    ASSERT_EQ(loadBlock(stray), 0);
    for (int sid : sids) {
        EXPECT_NE(find(sid), nullptr) << sid;
    }
    EXPECT_EQ(find(0x3000000 | 77), nullptr);
    EXPECT_EQ(saveBlock(), bytes);
}

// The saved order is first, last, third: the final record fills the gap, so the slots in use stay
// together. The skipped script stays in memory, and saving must not disturb the lists.
TEST_F(ScriptsBlockTest, AnUnsavedRecordIsSkippedAndTheLastTakesItsSlot)
{
    int first = addScript(SCRIPT_TYPE_CRITTER, nullptr);
    int member = addScript(SCRIPT_TYPE_CRITTER, nullptr);
    int third = addScript(SCRIPT_TYPE_CRITTER, nullptr);
    int last = addScript(SCRIPT_TYPE_CRITTER, nullptr);
    find(member)->flags |= SCRIPT_FLAG_NOT_SAVED;

    std::vector<unsigned char> bytes = saveBlock();
    size_t list = 4 * 4;
    ASSERT_EQ(wordAt(bytes, list), 3u);
    EXPECT_EQ(wordAt(bytes, list + 4), (uint32_t)first);
    EXPECT_EQ(wordAt(bytes, list + 4 + kSlotBytes), (uint32_t)last);
    EXPECT_EQ(wordAt(bytes, list + 4 + 2 * kSlotBytes), (uint32_t)third);
    EXPECT_EQ(wordAt(bytes, list + 4 + 16 * kSlotBytes), 3u);

    // The block is written from memory in list order: saving again gives the same bytes.
    EXPECT_NE(find(member), nullptr);
    EXPECT_EQ(saveBlock(), bytes);
}

TEST_F(ScriptsBlockTest, SlotsHoldSixteenWordsEighteenForSpatialSeventeenForTimed)
{
    struct Case {
        int type;
        int words;
    };

    const Case cases[] = { { SCRIPT_TYPE_SYSTEM, 16 }, { SCRIPT_TYPE_SPATIAL, 18 },
        { SCRIPT_TYPE_TIMED, 17 }, { SCRIPT_TYPE_ITEM, 16 }, { SCRIPT_TYPE_CRITTER, 16 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ScriptsBlockRecord record;
        record.sid = c.type << 24 | 5;
        record.builtTile = builtTileCreate(20100, 1);
        record.radius = 3;
        record.time = 4242;
        record.index = 0;
        record.fixedParam = 9;
        // SCRIPT_FLAG_LOADED describes a program held in memory, so it must not survive the load,
        // while SCRIPT_FLAG_STARTED must.
        record.flags = SCRIPT_FLAG_LOADED | SCRIPT_FLAG_STARTED;
        std::vector<ScriptsBlockRecord> lists[5];
        lists[c.type].push_back(record);
        std::vector<unsigned char> bytes = scriptsBlockBytes(lists);
        ASSERT_EQ(bytes.size(), 4 * 5 + c.words * 4 + 15 * kSlotBytes + kExtentTrailerBytes);

        ASSERT_EQ(loadBlock(bytes), 0);
        Script *script = find(record.sid);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->fixedParam, 9);
        EXPECT_EQ(script->flags, SCRIPT_FLAG_STARTED);  // the program loads again on first run
        EXPECT_EQ(script->program, nullptr);
        // These fields account for the longer records: two more words for spatial, one for timed.
        // The record is filled in alike for each type, so only the fields its type stores are
        // checked.
        if (c.type == SCRIPT_TYPE_SPATIAL) {
            EXPECT_EQ(script->builtTile, record.builtTile);
            EXPECT_EQ(script->radius, 3);
        } else if (c.type == SCRIPT_TYPE_TIMED) {
            EXPECT_EQ(script->time, 4242);
        }
    }
}

TEST_F(ScriptsBlockTest, ASavedCopyKeepsLocalVariableCountsAMapFileResetsThem)
{
    // Six variables make the record's block fit exactly, offset 2 plus count 4; with fewer it
    // would be dropped as lying outside the map's.
    ASSERT_EQ(_map_malloc_local_var(6), 0);
    ScriptsBlockRecord record;
    record.sid = SCRIPT_TYPE_CRITTER << 24 | 1;
    record.localVarsOffset = 2;
    record.localVarsCount = 4;
    std::vector<ScriptsBlockRecord> lists[5];
    lists[SCRIPT_TYPE_CRITTER].push_back(record);
    std::vector<unsigned char> bytes = scriptsBlockBytes(lists);

    for (int flags : { MAP_SAVED, 0 }) {
        SCOPED_TRACE(flags);
        gMapHeader.flags = flags;
        ASSERT_EQ(loadBlock(bytes), 0);
        Script *script = find(record.sid);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->localVarsOffset, 2);
        EXPECT_EQ(script->localVarsCount, flags == MAP_SAVED ? 4 : 0);
    }
}

TEST_F(ScriptsBlockTest, ALocalVariableBlockPastTheMapsVariablesIsDropped)
{
    ASSERT_EQ(_map_malloc_local_var(4), 0);
    gMapHeader.flags = MAP_SAVED;

    struct Case {
        int offset;
        int count;
        bool kept;
    };

    // Against 4 variables, 0+4 just fits and 2+3 reaches 5. Offset -1 stands for no block, so its
    // count is left alone, but -7 is refused, and so is offset 5 even with count 0. 0x7FFFFFFF+2
    // does not fit in an int, so the check must not rely on a plain sum.
    const Case cases[] = { { 0, 4, true }, { -1, 3, true }, { 2, 3, false }, { 5, 0, false },
        { -7, 1, false }, { 0x7FFFFFFF, 2, false }, { 1, -1, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        ScriptsBlockRecord record;
        record.sid = SCRIPT_TYPE_ITEM << 24 | 1;
        record.localVarsOffset = c.offset;
        record.localVarsCount = c.count;
        std::vector<ScriptsBlockRecord> lists[5];
        lists[SCRIPT_TYPE_ITEM].push_back(record);

        DebugCapture capture;
        ASSERT_EQ(loadBlock(scriptsBlockBytes(lists)), 0);
        Script *script = find(record.sid);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->localVarsOffset, c.kept ? c.offset : -1);
        EXPECT_EQ(script->localVarsCount, c.kept ? c.count : 0);
        EXPECT_EQ(capture.text().find("outside the map's") != std::string::npos, !c.kept);
        // Removing it never moves variables outside the array.
        EXPECT_EQ(scriptRemove(record.sid), 0);
        // Only the case 0+4 owns variables to give back, and removing that script takes all 4. In
        // the other cases the map's 4 must remain.
        EXPECT_EQ(gMapLocalVarsLength, c.kept && c.offset >= 0 ? 0 : 4);
        // Gives the next case its 4 variables again.
        if (gMapLocalVarsLength == 0) {
            ASSERT_EQ(_map_malloc_local_var(4), 0);
        }
    }
}

TEST_F(ScriptsBlockTest, DamagedBlocksFailAndLinkNoHalfReadExtent)
{
    ScriptsBlockRecord record;
    record.sid = SCRIPT_TYPE_SYSTEM << 24 | 1;
    std::vector<ScriptsBlockRecord> lists[5];
    lists[SCRIPT_TYPE_SYSTEM].push_back(record);
    const std::vector<unsigned char> good = scriptsBlockBytes(lists);
    // The trailer's count, at 4 + 1024 = 1028: after the list's record count and sixteen slots.
    const size_t countField = 4 + 16 * kSlotBytes;

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    };

    std::vector<Case> cases;
    std::vector<unsigned char> bytes = good;
    // The low byte, making the count 17, one more than an extent has slots.
    bytes[countField + 3] = 17;
    cases.push_back({ "extent count 17", bytes });
    bytes = good;
    bytes[countField] = 0xFF;
    cases.push_back({ "negative extent count", bytes });
    bytes = good;
    // The high byte of the second slot's sid. That slot is not in use, yet a type outside 0 to 4
    // still fails the load.
    bytes[4 + kSlotBytes] = 5;
    cases.push_back({ "slot sid of type 5", bytes });
    bytes = good;
    bytes[0] = 0x80;
    cases.push_back({ "negative record count", bytes });
    // The last slot is followed by 24 bytes, the trailer and four zero counts, so cutting 30 ends
    // the data inside the extent.
    cases.push_back({ "cut short", std::vector<unsigned char>(good.begin(), good.end() - 30) });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        EXPECT_EQ(loadBlock(c.bytes), -1);
        // Looked up before the script is added below, which could receive the same sid. That
        // adding works shows the list is still usable after the failed load.
        EXPECT_EQ(find(record.sid), nullptr);
        int sid;
        EXPECT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SYSTEM), 0);
    }
    EXPECT_EQ(loadBlock(good), 0);
    EXPECT_NE(find(record.sid), nullptr);
}

// Three values saved twice come to 24 bytes, with no count in front, so the reader depends on
// gGameGlobalVarsLength being the same as at saving.
TEST_F(ScriptsBlockTest, GameGlobalsAreSavedTwiceWithoutACount)
{
    std::vector<int> values = { 1, -2, 0x01020304 };
    int *saved = gGameGlobalVars;
    int savedLength = gGameGlobalVarsLength;
    gGameGlobalVars = values.data();
    gGameGlobalVarsLength = (int)values.size();

    std::string path = mDir.file("globals.sav");
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(scriptsSaveGameGlobalVars(stream), 0);
    EXPECT_EQ(scriptsSaveGameGlobalVars(stream), 0);
    fileClose(stream);
    std::vector<unsigned char> bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(wordAt(bytes, 8), 0x01020304u);

    // Zeroed so that the values must come from the file. The length stays 3, matching
    // gGameGlobalVarsLength.
    values = { 0, 0, 0 };
    stream = fileOpen(path.c_str(), "rb");
    EXPECT_EQ(scriptsLoadGameGlobalVars(stream), 0);
    // Passes over the second copy without storing it, which leaves the stream at byte 24.
    EXPECT_EQ(scriptsSkipGameGlobalVars(stream), 0);
    EXPECT_EQ(fileTell(stream), 24);
    fileClose(stream);
    EXPECT_EQ(values, (std::vector<int> { 1, -2, 0x01020304 }));

    // A save with fewer variables than the game has does not read back.
    mDir.write("short.sav", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8));
    // The file holds 8 bytes, two values where three are expected.
    stream = fileOpen(mDir.file("short.sav").c_str(), "rb");
    EXPECT_EQ(scriptsLoadGameGlobalVars(stream), -1);
    fileClose(stream);

    gGameGlobalVars = saved;
    gGameGlobalVarsLength = savedLength;
}

}  // namespace
