/*
 * Tests loading, saving, leaving and re-entering game maps. Each test composes a map in memory,
 * writes it as a map file or as a saved copy under patches/MAPS, loads it, and then checks the
 * global map state, the objects, the scripts, the debug text or the bytes on disk. Loading another
 * map while one is open writes the open one's saved copy, so several tests load the arena, change
 * it, load the cave and return. Tests that load the arena repeatedly call mapNewMap after a
 * successful load, so that the next round reads the file just prepared.
 */
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <set>
#include <stdint.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "critter.h"
#include "debug_capture.h"
#include "interpreter.h"
#include "map_file_fixture.h"
#include "root_permissions.h"
#include "scripts_block_writer.h"

namespace {

// Reads four bytes with the highest first, so 00 00 00 14 gives 20. The casts come before the
// shifts because a byte of 0x80 or more shifted left by 24 would not fit a signed int. Offsets are
// not checked: offset + 3 must lie inside the vector.
uint32_t wordAt(const std::vector<unsigned char> &bytes, size_t offset)
{
    return ((uint32_t)bytes[offset] << 24) | ((uint32_t)bytes[offset + 1] << 16)
        | ((uint32_t)bytes[offset + 2] << 8) | bytes[offset + 3];
}

class MapTest : public MapFileFixture {
protected:
    // Version 20, flags 0x0C: squares on elevation 0 only; a door, a container holding two
    // items, a critter and an exit grid.
    MapFixture fixtureMap()
    {
        // The objects stand on consecutive hexes from kMiddle + 1 in the order listed, and the
        // first test finds each one by that order. The two variable lists have different lengths,
        // three and two, so counts that were swapped would show.
        MapFixture map = basicMap(kArena);
        map.enteringTile = kMiddle + 5;
        map.enteringRotation = 2;
        map.globals = { 11, 12, 13 };
        map.locals = { 21, 22 };
        map.lastVisitTime = 12345;
        // The first and the last square carry different high bits: the load must clear 0x10000000
        // and keep 0x20000000. Using both ends of the grid also shows that the whole elevation was
        // read.
        map.squares[0][0] = mapSquare(7, 8) | 0x10000000;
        map.squares[0][SQUARE_GRID_SIZE - 1] = mapSquare(9, 1) | 0x20000000;
        map.objects = { door(kMiddle + 1), container(kMiddle + 2, { armor(), armor() }),
            critter(kMiddle + 3, 40), exitGrid(kMiddle + 4, kCave) };
        return map;
    }

    // Goes round mapLoadByName, so the name stored in the file's header stays in gMapHeader, which
    // the tests of long and crafted names need. A file that does not open gives mapLoad a null
    // stream, which it answers with -1. The stream remains the caller's to close.
    int loadFile(const std::string &fileName)
    {
        XFile *stream = fileOpen(("MAPS\\" + fileName).c_str(), "rb");
        int rc = mapLoad(stream);
        if (stream != nullptr) {
            fileClose(stream);
        }
        return rc;
    }

    // What a failed load leaves: no map, nothing but the player and the egg, no variables.
    void expectEmptyMap()
    {
        // An empty header name is the mark of having no map; saving in that state writes nothing
        // and returns 0.
        EXPECT_EQ(gMapHeader.name[0], '\0');
        EXPECT_EQ(gElevation, 0);
        EXPECT_EQ(gCenterTile, kMiddle);
        EXPECT_EQ(gDude->tile, kMiddle);
        EXPECT_TRUE(mapObjects().empty());
        EXPECT_EQ(gMapGlobalVarsLength, 0);
        EXPECT_EQ(gMapLocalVarsLength, 0);
        // mapSquare(1, 1) is the empty tile. The fixture puts mapSquare(7, 8) on this square, so a
        // load that failed after reading the squares would show here.
        EXPECT_EQ(_square[0]->squares[0], mapSquare(1, 1));
    }

    void expectGlobal(int index, int value)
    {
        ProgramValue result;
        // A fatal assertion in a helper returns from the helper only. The test is marked as failed
        // but carries on after the call.
        ASSERT_EQ(mapGetGlobalVar(index, result), 0);
        EXPECT_EQ(result.integerValue, value) << "global " << index;
    }
};

TEST_F(MapTest, FixtureMapLoadsHeaderVariablesSquaresAndObjects)
{
    writeMap(fixtureMap());
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
    EXPECT_EQ(gMapHeader.version, 20);
    EXPECT_EQ(gMapHeader.flags, 0x0C);
    EXPECT_EQ(gMapHeader.enteringTile, kMiddle + 5);
    EXPECT_EQ(gMapHeader.lastVisitTime, 12345u);
    EXPECT_EQ(gMapHeader.index, kArena);  // from the name, not the file's 0
    EXPECT_EQ(mapGetCurrentMap(), kArena);

    // The .GAM file is missing: the file's variables stay.
    ASSERT_EQ(gMapGlobalVarsLength, 3);
    ASSERT_EQ(gMapLocalVarsLength, 2);
    expectGlobal(2, 13);
    EXPECT_EQ(gMapLocalVars[1], 22);

    // The roof-hidden bit is cleared on load; elevations without squares are empty tiles.
    EXPECT_EQ(_square[0]->squares[0], mapSquare(7, 8));
    EXPECT_EQ(_square[0]->squares[SQUARE_GRID_SIZE - 1], mapSquare(9, 1) | 0x20000000);
    for (int elevation = 1; elevation < 3; elevation++) {
        for (int square : _square[elevation]->squares) {
            ASSERT_EQ(square, mapSquare(1, 1)) << "elevation " << elevation;
        }
    }

    EXPECT_EQ(gElevation, 0);
    EXPECT_EQ(gCenterTile, kMiddle + 5);
    EXPECT_EQ(gDude->tile, kMiddle + 5);
    EXPECT_EQ(gDude->rotation, 2);
    EXPECT_EQ(gDude->data.critter.whoHitMe, nullptr);
    EXPECT_FALSE(isoIsDisabled());

    std::vector<Object *> objects = mapObjects();
    ASSERT_EQ(objects.size(), 4u);
    // Same order as the fixture's object list, so index 0 is the door on kMiddle + 1 and index 3
    // the exit grid on kMiddle + 4.
    std::vector<int> expected = { mDoorPid, mContainerPid, mCritterPid,
        OBJECT_PID_EXIT_GRID_FIRST };
    for (size_t index = 0; index < expected.size(); index++) {
        Object *object = findByPid(expected[index]);
        ASSERT_NE(object, nullptr) << index;
        EXPECT_EQ(object->tile, kMiddle + 1 + (int)index);
        // The lookup by hex must find the same object as the lookup by pid, so a right tile number
        // alone is not enough: the object must also be linked into its hex.
        EXPECT_EQ(objectFindFirstAtLocation(0, kMiddle + 1 + (int)index), object);
    }
    Object *box = findByPid(mContainerPid);
    ASSERT_EQ(box->data.inventory.length, 2);
    // A held item points back to its container, and the load has to rebuild that pointer.
    EXPECT_EQ(box->data.inventory.items[1].item->owner, box);
    EXPECT_EQ(findByPid(mCritterPid)->data.critter.whoHitMe, nullptr);
}

// A map's own file numbers its objects for itself. An id the counter may have given already (at
// or below it: another map's saved copy may hold it), one the file repeats (held inside another
// object too) and one outside the counter's ranges take fresh ids, the script that names the
// object as its owner following; the others stay, and the counter passes them.
TEST_F(MapTest, OwnFileIdsTheGameMayHoldAlreadyAreRenumbered)
{
    constexpr int kScriptSid = (SCRIPT_TYPE_ITEM << 24) | 7;

    // The counter only moves on: the rows' counters rise, the first ones counted from where this
    // process's counter stands.
    struct CounterKept {
        int counter = scriptsGetLastObjectId();

        ~CounterKept()
        {
            scriptsSettleLastObjectId(counter);
        }
    } kept;

    // Rows counted from base use counters up to base + 500 and ids up to base + 601. With base
    // below 17000 these stay under 17601, short of the 17997 where the fixed rows begin, so the
    // counters rise from row to row.
    const int base = kept.counter;
    ASSERT_LT(base, 17000);

    struct Row {
        const char *name;
        int from;  // what the row's counter and ids count from
        int counter;
        std::vector<int> ids;  // a container, the item it holds, then items on hexes
        std::vector<int> kept;
    };

    // In the second row the counter is base + 300: ids 300 and 299 are not above it and change,
    // while 400 stays. In the third, 600 occurs three times and one holder keeps it. In the
    // fourth, 17998 stays once, 18000 lies outside the ranges and 5 is below the counter, so only
    // 17998 is kept.
    const Row rows[] = {
        { "ids above the counter", base, 100, { 200, 201, 202 }, { 200, 201, 202 } },
        { "ids at and below the counter", base, 300, { 300, 299, 400 }, { 400 } },
        { "an id the file repeats, held and on a hex", base, 500, { 600, 600, 600, 601 },
            { 600, 601 } },
        { "the counter at the end of its first range", 0, 17997, { 17998, 17998, 18000, 5 },
            { 17998 } },
        { "the counter near the end of its range", 0, 0xFFFFFB, { 0xFFFFFC, 0xFFFFFC, 3, 20000 },
            { 0xFFFFFC } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int counter = row.from + row.counter;
        // Turns a row's id into the one written to the file. With base 1000, 200 becomes 1200;
        // rows counting from 0 use their ids unchanged.
        auto fileId = [&](int id) { return id < 5000 && row.from != 0 ? row.from + id : id; };
        std::vector<int> ids;
        for (int id : row.ids) {
            ids.push_back(fileId(id));
        }
        MapFixture map = basicMap(kArena);
        map.objects = { container(kMiddle + 1, { armor() }) };
        map.objects[0].id = ids[0];
        map.objects[0].contents[0].id = ids[1];
        // The first two ids went to the container and its item, so the loop starts at 2, which
        // also keeps these items off the container's hex, kMiddle + 1.
        for (size_t index = 2; index < ids.size(); index++) {
            map.objects.push_back(armor(kMiddle + (int)index));
            map.objects.back().id = ids[index];
        }
        // The last item's script names it as its owner.
        map.objects.back().sid = kScriptSid;
        // The record names its owner by the id in the file. In the first three rows that id is
        // kept and in the last two it is replaced, so both outcomes are checked for the script.
        ScriptsBlockRecord record;
        record.sid = kScriptSid;
        record.ownerId = ids.back();
        std::vector<ScriptsBlockRecord> lists[5];
        lists[SCRIPT_TYPE_ITEM] = { record };
        map.scriptsBlock = scriptsBlockBytes(lists);
        writeMap(map);
        // The comparisons below need the exact counter at the moment of loading, so it is set last
        // and then confirmed.
        scriptsRestoreLastObjectId(counter);
        ASSERT_EQ(scriptsGetLastObjectId(), counter);

        ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
        Object *box = findByPid(mContainerPid);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->data.inventory.length, 1);
        std::vector<Object *> objects = mapObjects();
        // mapObjects does not include held items, so the container's item is added by hand to make
        // the count match the ids written.
        objects.push_back(box->data.inventory.items[0].item);
        ASSERT_EQ(objects.size(), ids.size());
        std::vector<int> stayed;
        std::set<int> seen;
        for (Object *object : objects) {
            EXPECT_TRUE(scriptsIsCounterId(object->id)) << object->id;
            EXPECT_GT(object->id, counter);
            EXPECT_LE(object->id, scriptsGetLastObjectId());
            // insert reports false for an id already in the set, which catches a repeat among hex
            // objects and between them and the held item.
            EXPECT_TRUE(seen.insert(object->id).second) << "id " << object->id << " twice";
            // Any id that also occurs in the file counts as having stayed. Since repeats are ruled
            // out above, comparing sets is enough and the order of the objects does not matter.
            if (std::count(ids.begin(), ids.end(), object->id) != 0) {
                stayed.push_back(object->id);
            }
            if (object->sid == kScriptSid) {
                Script *script;
                ASSERT_EQ(scriptGetScript(kScriptSid, &script), 0);
                EXPECT_EQ(script->ownerId, object->id);
            }
        }
        std::set<int> expected;
        for (int id : row.kept) {
            expected.insert(fileId(id));
        }
        EXPECT_EQ(std::set<int>(stayed.begin(), stayed.end()), expected);
        // Without this the next load would leave the arena, write its saved copy, and then enter
        // through that copy in place of the map file the next row writes.
        mapNewMap();
    }
}

TEST_F(MapTest, VersionsOtherThan19And20Fail)
{
    // 18 and 21 are the nearest values on either side of the accepted pair, and -1 checks a word
    // with all its bits set.
    const struct {
        int version;
        int result;
    } cases[] = { { 19, 0 }, { 20, 0 }, { 21, -1 }, { 18, -1 }, { -1, -1 } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        MapFixture map = fixtureMap();
        map.version = c.version;
        writeMap(map);
        DebugCapture capture;
        ASSERT_EQ(mapLoadByName("ARENA.MAP"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(mapObjects().size(), 4u);
            // Written back as 20 whatever was read.
            EXPECT_EQ(gMapHeader.version, 20);
            // Closes the map so that no saved copy is made. A copy would be read in place of the
            // next version's file, and would hold version 20.
            mapNewMap();
        } else {
            EXPECT_TRUE(capture.contains("Invalid map version while loading map."));
            expectEmptyMap();
        }
    }
}

TEST_F(MapTest, Version19LaddersKeepOneWordAndAreWrittenBackAsVersion20)
{
    // Destinations: hex in bits 0-25, rotation in bits 26-28, elevation in bits 29-31.
    const int upTo = (kMiddle + 20) | 2 << 26 | 1 << 29;
    const int downTo = kMiddle + 30;
    MapFixture map = basicMap(kArena);
    map.version = 19;
    // Each ladder gets only its destination word, as version 19 stores it. The other objects come
    // after the ladders, so reading one word too many or too few would shift every one of them.
    map.objects = { ladder(kMiddle + 1, mLadderUpPid, { upTo }),
        ladder(kMiddle + 2, mLadderDownPid, { downTo }), door(kMiddle + 3, 0x2000000),
        container(kMiddle + 4, { armor() }), critter(kMiddle + 5, 40),
        exitGrid(kMiddle + 6, kCave) };
    writeMap(map);
    writeMap(basicMap(kCave));

    const std::vector<int> pids = { mLadderUpPid, mLadderDownPid, mDoorPid, mContainerPid,
        mCritterPid, OBJECT_PID_EXIT_GRID_FIRST };
    // Runs twice, on the version 19 file and on the version 20 copy, so both ways of reading must
    // give the same objects. Its fatal assertions leave only the lambda.
    auto expectEveryObject = [&]() {
        ASSERT_EQ(mapObjects().size(), pids.size());
        for (size_t index = 0; index < pids.size(); index++) {
            Object *object = findByPid(pids[index]);
            ASSERT_NE(object, nullptr) << index;
            EXPECT_EQ(object->tile, kMiddle + 1 + (int)index);
        }
        // Without a map word a ladder leads to a hex of its own map.
        for (auto [pid, destination] :
            { std::pair { mLadderUpPid, upTo }, { mLadderDownPid, downTo } }) {
            EXPECT_EQ(findByPid(pid)->data.scenery.destinationBuiltTile, destination);
            EXPECT_EQ(findByPid(pid)->data.scenery.destinationMap, 0);
        }
        EXPECT_EQ(findByPid(mDoorPid)->data.scenery.doorFlags, 0x2000000);
        EXPECT_EQ(findByPid(mContainerPid)->data.inventory.length, 1);
        EXPECT_EQ(findByPid(OBJECT_PID_EXIT_GRID_FIRST)->data.misc.destinationMap, kCave);
    };

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    expectEveryObject();

    // Leaving writes the saved copy as version 20, whose ladders carry both words.
    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    EXPECT_EQ(wordAt(readFileBytes(savedCopyPath(kArena)), 0), 20u);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    // The flag proves that the second load went through the saved copy and not through the version
    // 19 file again.
    EXPECT_NE(gMapHeader.flags & MAP_SAVED, 0);
    expectEveryObject();
}

TEST_F(MapTest, DamagedFilesFailWithTheirTextAndLeaveAnEmptyMap)
{
    MapFixture base = fixtureMap();
    std::vector<unsigned char> whole = mapFileBytes(base);
    // After the header come five variable words, three global and two local, then the squares of
    // elevation 0, the one elevation the flags say is stored, at four bytes each.
    size_t squaresEnd = MAP_HEADER_SIZE + 5 * 4 + SQUARE_GRID_SIZE * 4;
    // Five script lists follow, one per script type. They are empty in this fixture, so each takes
    // only its four-byte count, 20 bytes in all.
    size_t scriptsEnd = squaresEnd + 5 * 4;

    struct Case {
        const char *label;
        std::vector<unsigned char> bytes;
        const char *text;
    };

    std::vector<Case> cases;
    // Works on a copy, so each damaged map differs from the sound one in a single respect and base
    // stays unchanged for the next case.
    auto modified = [&](auto change) {
        MapFixture map = base;
        change(map);
        return mapFileBytes(map);
    };
    cases.push_back({ "short header",
        std::vector<unsigned char>(whole.begin(), whole.begin() + 100), "Error reading header" });
    // 0x7FFFFFFF words of four bytes do not fit a 32-bit size, so the count must be judged before
    // it is multiplied or used to allocate.
    cases.push_back({ "global count past the end",
        modified([](MapFixture &map) { map.globalCount = 0x7FFFFFFF; }),
        "Error allocating global vars" });
    // 100000000 words are 400000000 bytes, which does fit an int, so a test for overflow alone
    // would let this count through.
    cases.push_back(
        { "local count past the end", modified([](MapFixture &map) { map.localCount = 100000000; }),
            "Error allocating local vars" });
    cases.push_back(
        { "squares cut", std::vector<unsigned char>(whole.begin(), whole.begin() + squaresEnd - 8),
            "Error loading local vars" });
    // Two bytes short, the cut falls in the middle of the last list's count, after four complete
    // ones.
    cases.push_back(
        { "scripts cut", std::vector<unsigned char>(whole.begin(), whole.begin() + scriptsEnd - 2),
            "Error reading scripts" });
    cases.push_back({ "objects cut", std::vector<unsigned char>(whole.begin(), whole.end() - 10),
        "Error reading objects" });
    // Elevations run from 0 to 2, so 3 is the first one outside. In this case and the next nothing
    // is cut off and the objects have been read by the time of the error, so the empty-map check
    // shows that they are removed again.
    cases.push_back({ "elevation 3", modified([](MapFixture &map) { map.enteringElevation = 3; }),
        "Error setting map elevation" });
    cases.push_back({ "hex off the grid",
        modified([](MapFixture &map) { map.enteringTile = 40000; }), "Error setting tile center" });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The bytes are written directly because the cut ones no longer correspond to any
        // MapFixture.
        mDir.write("MAPS/ARENA.MAP", c.bytes);
        DebugCapture capture;
        EXPECT_EQ(mapLoadByName("ARENA.MAP"), -1);
        EXPECT_TRUE(capture.contains(std::string(c.text) + " while loading map."))
            << capture.text();
        expectEmptyMap();
    }

    DebugCapture capture;
    EXPECT_EQ(mapLoad(nullptr), -1);
    EXPECT_TRUE(capture.contains("Invalid file handle while loading map."));
    expectEmptyMap();
    EXPECT_EQ(mapLoadByName("NOWHERE.MAP"), -1);
}

TEST_F(MapTest, HeaderNameEndsInsideItsField)
{
    MapFixture map = basicMap(kArena);
    // Twenty letters against a field of sixteen bytes: the load must keep fifteen, up to O, and
    // end with a zero. loadFile is used so that the name from the file is the one checked.
    map.name = "ABCDEFGHIJKLMNOPQRST";
    writeMap(map, "LONG.MAP");
    ASSERT_EQ(loadFile("LONG.MAP"), 0);
    EXPECT_STREQ(gMapHeader.name, "ABCDEFGHIJKLMNO");
}

TEST_F(MapTest, LoadByNameUpperCasesItsOwnCopy)
{
    writeMap(fixtureMap());
    // A writable array, not a literal, so that upper-casing done in place would be seen by the
    // comparison below.
    char name[] = "arena.map";
    ASSERT_EQ(mapLoadByName(name), 0);
    EXPECT_STREQ(name, "arena.map");
    EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
}

TEST_F(MapTest, LoadByIdGivesTheIndexToTheMapScriptAndStartsMusic)
{
    writeMap(basicMap(kCave));
    ASSERT_EQ(mapLoadById(kCave), 0);
    EXPECT_STREQ(gMapHeader.name, "CAVE.MAP");
    EXPECT_EQ(countCalls("wmMapMusicStart"), 1);
    // kMapCount is one past the last map index and must be refused.
    EXPECT_EQ(mapLoadById(kMapCount), -1);
}

TEST_F(MapTest, FirstLoadSavesNothing)
{
    writeMap(fixtureMap());
    // Capturing starts before the load, since a save of the map being left would come at its
    // beginning. Here no map is open yet, so there is nothing to save.
    DebugCapture capture;
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    EXPECT_FALSE(capture.contains("Saving"));
    EXPECT_FALSE(fileExists(savedCopyPath(kArena)));
}

TEST_F(MapTest, LeavingAndReturningKeepsTheMapThroughItsSavedCopy)
{
    writeMap(fixtureMap());
    writeMap(basicMap(kCave));
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    // One change of each kind the copy must carry: a global, a local, squares on two elevations,
    // an object moved to another elevation, a script and the game time.
    ASSERT_EQ(mapSetGlobalVar(0, ProgramValue(99)), 0);
    gMapLocalVars[0] = 77;
    _square[0]->squares[5] = mapSquare(3, 4);
    // Elevation 2 had no squares in the file. Changing one obliges the save to store that
    // elevation, while elevation 1 stays empty and is still left out.
    _square[2]->squares[6] = mapSquare(5, 1);
    Object *critter = findByPid(mCritterPid);
    ASSERT_EQ(objectSetLocation(critter, kMiddle + 50, 2, nullptr), 0);
    int sid;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_ITEM), 0);
    Script *script;
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    script->index = 1;
    script->localVarsCount = 2;
    gameTimeSetTime(kDay + 600);

    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    EXPECT_STREQ(gMapHeader.name, "CAVE.MAP");
    ASSERT_TRUE(fileExists(savedCopyPath(kArena)));
    // The copy is first written under the .tmp name; finding none afterwards shows that the file
    // was moved into place and not duplicated.
    EXPECT_FALSE(fileExists(savedCopyPath(kArena) + ".tmp"));
    // Leaving removed the script, so finding the same sid after the return proves that it came
    // from the copy.
    EXPECT_EQ(scriptGetScript(sid, &script), -1);

    // The copy's header: version 20, the .SAV name, saved with no squares on elevation 1.
    std::vector<unsigned char> bytes = readFileBytes(savedCopyPath(kArena));
    EXPECT_EQ(wordAt(bytes, 0), 20u);
    // The name starts at byte 4 and ends at its first zero, which is where the string stops
    // reading.
    EXPECT_EQ(std::string((const char *)&bytes[4]), "ARENA.SAV");
    // The shift binds first, giving the bit for elevation 1 alone. The fixture's flags marked both
    // 1 and 2 as empty, so the flags were worked out anew from the squares.
    EXPECT_EQ(wordAt(bytes, 40), (uint32_t)(MAP_SAVED | MAP_NO_SQUARES << 1));
    EXPECT_EQ(wordAt(bytes, 44), 1u);
    EXPECT_EQ(wordAt(bytes, 56), (uint32_t)(kDay + 600));

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    EXPECT_NE(gMapHeader.flags & MAP_SAVED, 0);
    // Re-entered through its copy, the map keeps its own name and index.
    EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
    EXPECT_EQ(mapGetCurrentMap(), kArena);
    ASSERT_EQ(gMapGlobalVarsLength, 3);
    expectGlobal(0, 99);
    ASSERT_EQ(gMapLocalVarsLength, 2);
    EXPECT_EQ(gMapLocalVars[0], 77);
    EXPECT_EQ(_square[0]->squares[5], mapSquare(3, 4));
    EXPECT_EQ(_square[1]->squares[6], mapSquare(1, 1));
    EXPECT_EQ(_square[2]->squares[6], mapSquare(5, 1));
    // The earlier pointer belonged to the map that was left, so the critter has to be looked up
    // again.
    critter = findByPid(mCritterPid);
    ASSERT_NE(critter, nullptr);
    EXPECT_EQ(critter->tile, kMiddle + 50);
    EXPECT_EQ(critter->elevation, 2);
    EXPECT_EQ(findByPid(mContainerPid)->data.inventory.length, 2);
    ASSERT_EQ(scriptGetScript(sid, &script), 0);
    EXPECT_EQ(script->index, 1);
    EXPECT_EQ(script->localVarsCount, 2);  // a saved copy keeps the count
    EXPECT_EQ(mapObjects().size(), 4u);
}

// An object whose art has gone is left out of the copy, as its load would drop it, and the
// map's other changes since the copy before come back with it.
TEST_F(MapTest, LeavingWithAnObjectWithoutArtKeepsTheMapsChanges)
{
    writeMap(fixtureMap());
    writeMap(basicMap(kCave));
    // This first round trip leaves an older copy on disk. If the later save were abandoned because
    // of the door, the return would bring back that copy, with global 0 at 11 and the critter on
    // kMiddle + 3.
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    ASSERT_EQ(mapSetGlobalVar(0, ProgramValue(99)), 0);
    Object *critter = findByPid(mCritterPid);
    ASSERT_EQ(objectSetLocation(critter, kMiddle + 50, 0, nullptr), 0);
    // Only the picture changes. The pid stays, so the lookup by pid after the return still tells
    // whether the door was left out.
    findByPid(mDoorPid)->fid = buildFid(OBJ_TYPE_SCENERY, 999, 0, 0, 0);
    DebugCapture capture;
    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    EXPECT_TRUE(capture.contains(") left out of the map's save with its contents"))
        << capture.text();

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    expectGlobal(0, 99);
    critter = findByPid(mCritterPid);
    ASSERT_NE(critter, nullptr);
    EXPECT_EQ(critter->tile, kMiddle + 50);
    EXPECT_EQ(findByPid(mDoorPid), nullptr);
    EXPECT_EQ(mapObjects().size(), 3u);
}

TEST_F(MapTest, SavedCopyThatFailsToLoadFallsBackToTheMapFile)
{
    writeMap(fixtureMap());
    // Forty bytes are too few for a header, so the copy fails at its first step. The debug text
    // shows that it was tried, and the cleared MAP_SAVED flag that the map in use came from the
    // other file.
    mDir.write("patches/MAPS/ARENA.SAV", std::vector<unsigned char>(40, 0xFF));
    DebugCapture capture;
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    EXPECT_TRUE(capture.contains("Loading SAVED map."));
    EXPECT_EQ(gMapHeader.flags & MAP_SAVED, 0);
    EXPECT_EQ(mapObjects().size(), 4u);
}

TEST_F(MapTest, RandomEncounterMapKeepsNoSavedCopy)
{
    MapFixture encounter = basicMap(kEncounter);
    writeMap(encounter);
    writeMap(basicMap(kCave));

    // Leaving writes nothing and takes away a copy left from before.
    mDir.write("patches/MAPS/ENCOUNTR.SAV", "stale");
    ASSERT_EQ(mapLoadByName("ENCOUNTR.MAP"), 0);
    {
        DebugCapture capture;
        ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
        EXPECT_TRUE(capture.contains("Not saving RANDOM encounter map."));
    }
    EXPECT_FALSE(fileExists(savedCopyPath(kEncounter)));

    // A copy found on entering is loaded once and erased.
    encounter.flags |= MAP_SAVED;
    encounter.name = "ENCOUNTR.SAV";
    mDir.write("patches/MAPS/ENCOUNTR.SAV", mapFileBytes(encounter));
    DebugCapture capture;
    ASSERT_EQ(mapLoadByName("ENCOUNTR.MAP"), 0);
    EXPECT_TRUE(capture.contains("Destroying RANDOM encounter map."));
    // The flag shows that the map came from the copy, although the file is already gone by the
    // time the load returns.
    EXPECT_NE(gMapHeader.flags & MAP_SAVED, 0);
    EXPECT_FALSE(fileExists(savedCopyPath(kEncounter)));
}

TEST_F(MapTest, RevisitedMapAges)
{
    struct Case {
        const char *label;
        int map;
        unsigned int elapsed;
        int healed;  // hit points gained by the living critter
        bool bodiesReplaced;
        bool unjammed;
    };

    // Healing is 14 points for each full 3 hours. Seven days are 168 hours, 56 steps, 784 points;
    // 23 hours give 7 steps, 98 points, as the division drops the rest. The kNoBodies map neither
    // heals nor replaces bodies, yet its door is freed, so the last two columns are separate.
    const Case cases[] = {
        { "seven days", kArena, 7 * kDay + 10, 168 / 3 * 14, true, true },
        { "23 hours", kArena, 23 * kHour, 23 / 3 * 14, false, false },
        { "less than an hour", kArena, kHour - 1, 0, false, false },
        { "seven days, bodies kept", kNoBodies, 7 * kDay, 0, false, true },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MapFixture map = basicMap(c.map);
        // Aging depends on the time since the last visit, so the map is written as a saved copy
        // with a known visit time. The plain map file holds none of these objects, so finding them
        // shows that the copy was used.
        map.flags |= MAP_SAVED;
        map.name = mMapNames[c.map].substr(0, mMapNames[c.map].find('.')) + ".SAV";
        map.lastVisitTime = 5 * kDay;
        ObjectRecordFixture dead = critter(kMiddle + 10, 0, 0x80);
        // Two equal items, so that both must be found on the hex once the body is gone.
        dead.contents = { armor(), armor() };
        map.objects = { critter(kMiddle + 1, 100), critter(kMiddle + 2, 100, 0, mHardyPid), dead,
            critter(kMiddle + 11, 0, 0x80, mKeepsItemsPid),
            critter(kMiddle + 12, 0, 0x80, mHardyPid), door(kMiddle + 3, OBJECT_JAMMED) };
        mDir.write("patches/MAPS/" + map.name, mapFileBytes(map));
        writeMap(basicMap(c.map));
        // The clock must be set before the load, because the load itself does the aging.
        gameTimeSetTime(5 * kDay + c.elapsed);

        ASSERT_EQ(mapLoadByName(mMapNames[c.map].c_str()), 0);
        Object *living = objectFindFirstAtLocation(0, kMiddle + 1);
        ASSERT_NE(living, nullptr);
        EXPECT_EQ(living->data.critter.hitPoints, 100 + c.healed);
        // Aging also ends flight; a critter with flag 0x200 does not heal.
        EXPECT_EQ(living->data.critter.maneuver & 0x04, c.healed > 0 ? 0 : 0x04);
        Object *hardy = objectFindFirstAtLocation(0, kMiddle + 2);
        ASSERT_NE(hardy, nullptr);
        EXPECT_EQ(hardy->data.critter.hitPoints, 100);

        Object *door = objectFindFirstAtLocation(0, kMiddle + 3);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->data.scenery.doorFlags & OBJECT_JAMMED, c.unjammed ? 0 : OBJECT_JAMMED);

        // A multiset keeps both armors apart from a single one, and comparing it whole also proves
        // that the body itself has gone.
        std::multiset<int> atBody;
        // The next-object call takes no arguments: it continues the walk begun by the latest
        // first-object call, so no other lookup by hex may come in between.
        for (Object *object = objectFindFirstAtLocation(0, kMiddle + 10); object != nullptr;
             object = objectFindNextAtLocation()) {
            atBody.insert(object->pid);
        }
        if (c.bodiesReplaced) {
            EXPECT_EQ(atBody, (std::multiset<int> { mArmorPid, mArmorPid, kBloodPid }));
            Object *blood = findByPid(kBloodPid);
            EXPECT_GE(blood->frame, 3);
            EXPECT_LE(blood->frame, 6);
            // Flag 0x40 keeps the items with nobody; flag 0x800 picks the upright frames.
            Object *upright = objectFindFirstAtLocation(0, kMiddle + 11);
            ASSERT_NE(upright, nullptr);
            EXPECT_EQ(upright->pid, kBloodPid);
            EXPECT_GE(upright->frame, 6);
            // Continues the walk begun on kMiddle + 11. Nothing else lies on that hex, so this
            // body's items did not drop.
            EXPECT_EQ(objectFindNextAtLocation(), nullptr);
        } else {
            EXPECT_EQ(atBody, (std::multiset<int> { mCritterPid }));
            EXPECT_EQ(objectFindFirstAtLocation(0, kMiddle + 11)->pid, mKeepsItemsPid);
        }
        // Flag 0x200 keeps a body from ever being replaced.
        EXPECT_EQ(objectFindFirstAtLocation(0, kMiddle + 12)->pid, mHardyPid);
        // With the arena still open, the next load would first write its saved copy, over the one
        // the next case has prepared.
        mapNewMap();
    }
}

TEST_F(MapTest, FreshMapTakesItsGamVariablesAndStartsItsScriptWithOne)
{
    MapFixture map = fixtureMap();
    // The header counts scripts from 1 and the script list from 0, so 2 here becomes index 1
    // below.
    map.scriptIndex = 2;
    writeMap(map);
    // Two variables stand against the three in the map file, so the count shows which source won.
    // The comment line and the text after a semicolon must be skipped.
    mDir.write("MAPS/ARENA.GAM", "MAP_GLOBAL_VARS:\n// a comment\nA:=7;\nB:=9; second\n");

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(gMapGlobalVarsLength, 2);
    EXPECT_EQ(gMapHeader.globalVariablesCount, 2);
    expectGlobal(0, 7);
    expectGlobal(1, 9);
    // The pointer entries follow the new count.
    ASSERT_EQ(mapSetGlobalVar(1, ProgramValue(gDude)), 0);
    ProgramValue value;
    ASSERT_EQ(mapGetGlobalVar(1, value), 0);
    EXPECT_EQ(value.pointerValue, gDude);
    // Index 2 was valid for the three variables of the map file, and must be refused now that
    // there are two.
    EXPECT_EQ(mapGetGlobalVar(2, value), -1);

    ASSERT_NE(gMapSid, -1);
    Script *script;
    ASSERT_EQ(scriptGetScript(gMapSid, &script), 0);
    EXPECT_EQ(script->fixedParam, 1);
    EXPECT_EQ(script->index, 1);
    EXPECT_NE(script->flags & SCRIPT_FLAG_NOT_SAVED, 0);
    Object *owner = objectFindFirstAtLocation(0, 1);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->sid, gMapSid);
    EXPECT_EQ(owner->id, script->ownerId);
    // The mask compares only these bits, all of which must be set; other flags may have any value.
    EXPECT_EQ(owner->flags & 0x20000005u, 0x20000005u);
    EXPECT_EQ(owner->fid, buildFid(OBJ_TYPE_MISC, 12, 0, 0, 0));
    bool entered = false;
    // Other scripts and procedures may be called during the load too, so the entry call may stand
    // anywhere in the list.
    for (const auto &call : gScriptCalls) {
        entered = entered || (call.first == gMapSid && call.second == SCRIPT_PROC_MAP_ENTER);
    }
    EXPECT_TRUE(entered);
}

TEST_F(MapTest, SavedCopySkipsTheGamFileAndStartsItsScriptWithZero)
{
    MapFixture map = fixtureMap();
    map.scriptIndex = 2;
    map.flags |= MAP_SAVED;
    map.name = "ARENA.SAV";
    mDir.write("patches/MAPS/ARENA.SAV", mapFileBytes(map));
    mDir.write("MAPS/ARENA.GAM", "MAP_GLOBAL_VARS:\nA:=7;\n");
    // Equal to the fixture's last visit time, so no time has passed and aging does not come into
    // the test.
    gameTimeSetTime(12345);

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(gMapGlobalVarsLength, 3);
    expectGlobal(0, 11);
    Script *script;
    ASSERT_EQ(scriptGetScript(gMapSid, &script), 0);
    EXPECT_EQ(script->fixedParam, 0);
}

TEST_F(MapTest, FailedWriteKeepsThePreviousSavedCopy)
{
    writeMap(fixtureMap());
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(_map_save_in_game(false), 0);
    std::vector<unsigned char> previous = readFileBytes(savedCopyPath(kArena));
    ASSERT_FALSE(previous.empty());
    // Makes the map differ from the copy on disk. Equal bytes below then mean the copy was not
    // touched, and different ones at the end that it was rewritten.
    ASSERT_EQ(mapSetGlobalVar(0, ProgramValue(5)), 0);
    std::string temporary = savedCopyPath(kArena) + ".tmp";

    // An item inside the container, so the failure arises while contents are being written. The
    // pointer stays good because this kind of save leaves the map open.
    Object *held = findByPid(mContainerPid)->data.inventory.items[0].item;

    struct Case {
        const char *label;
        std::function<void()> prepare;
        std::function<void()> undo;
        const char *text;
    };

    // Linked to /dev/full, the temporary file opens but every write to it fails for lack of space.
    // With a directory in its place the opening itself fails, which is why the last case expects a
    // different text.
    const Case cases[] = {
        { "an object that cannot be written", [&] { held->flags |= OBJECT_NOT_SAVED; },
            [&] { held->flags &= ~OBJECT_NOT_SAVED; }, "ARENA.SAV not written" },
        { "a full disk", [&] { ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0); },
            [&] { unlink(temporary.c_str()); }, "ARENA.SAV not written" },
        { "a temporary file that cannot be made",
            [&] { ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0); },
            [&] { rmdir(temporary.c_str()); }, "Unable to open ARENA.SAV to write!" },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare();
        DebugCapture capture;
        EXPECT_EQ(_map_save_in_game(false), -1);
        EXPECT_TRUE(capture.contains(c.text)) << capture.text();
        EXPECT_EQ(readFileBytes(savedCopyPath(kArena)), previous);
        // The copy carries the .SAV name, but the map in use must have its own name back even
        // after a failed save.
        EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
        c.undo();
        // In the first case undo removes no file, so this shows that the save cleared away its own
        // temporary file. In the others undo takes away what prepare put there.
        EXPECT_FALSE(fileExists(temporary));
    }

    // Once the fault is gone the copy is written again.
    EXPECT_EQ(_map_save_in_game(false), 0);
    EXPECT_NE(readFileBytes(savedCopyPath(kArena)), previous);
}

TEST_F(MapTest, ReadOnlyMapsFolderKeepsThePreviousSavedCopy)
{
    writeMap(fixtureMap());
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(_map_save_in_game(false), 0);
    std::vector<unsigned char> previous = readFileBytes(savedCopyPath(kArena));
    // Read and search permission without write: the existing copy can still be read, but no file
    // can be created, renamed or removed in the folder.
    ASSERT_EQ(chmod(mDir.file("patches/MAPS").c_str(), 0555), 0);
    bool held;
    int fd;
    int saved;
    {
        // Permission bits do not normally stop root, so this makes them count while the block
        // lasts. The results go to outer variables and are judged after the block.
        ScopedPermissionsHoldForRoot hold;
        held = hold.held();
        std::string probe = mDir.file("patches/MAPS/PROBE");
        // Tries the folder directly. If a file can be made there, a refused save would prove
        // nothing about permissions, so the test fails below with that message.
        fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd != -1) {
            close(fd);
            unlink(probe.c_str());
        }
        saved = _map_save_in_game(false);
    }
    // Write permission returns before any fatal assertion can end the test, since otherwise the
    // folder could not be emptied afterwards.
    chmod(mDir.file("patches/MAPS").c_str(), 0755);
    ASSERT_TRUE(held);
    ASSERT_EQ(fd, -1) << "the folder takes files: the test would check nothing";
    EXPECT_EQ(saved, -1);
    EXPECT_EQ(readFileBytes(savedCopyPath(kArena)), previous);
}

TEST_F(MapTest, NamesThatLeaveTheMapsFolderAreNeverWritten)
{
    writeMap(basicMap(kArena));
    const char *names[] = { "..\\ESCAPE.MAP", "..", "C:ESCAPE.MAP", "SUB/ESCAPE.MAP",
        "\\ESCAPE.MAP" };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
        // The name is put straight into the header of a properly loaded map, so only the save has
        // to judge it. All five fit the field uncut.
        snprintf(gMapHeader.name, sizeof(gMapHeader.name), "%s", name);
        DebugCapture capture;
        EXPECT_EQ(_map_save_in_game(false), -1);
        EXPECT_TRUE(capture.contains("refusing to write")) << capture.text();
        // These are the two places where a copy would land if the parent step were followed, from
        // the patches folder or from the main one.
        EXPECT_FALSE(fileExists(mDir.file("patches/ESCAPE.SAV")));
        EXPECT_FALSE(fileExists(mDir.file("ESCAPE.SAV")));
        // Closes the map while its header still has the bad name, so that the next load does not
        // try to save it.
        mapNewMap();
    }

    // A header read from a crafted file is refused the same way when the map is left.
    MapFixture crafted = basicMap(kArena);
    crafted.name = "..\\ESCAPE.MAP";
    writeMap(crafted, "CRAFTED.MAP");
    // Nor are variables read from beside the maps folder.
    mDir.write("ESCAPE.GAM", "MAP_GLOBAL_VARS:\nA:=5;\n");
    ASSERT_EQ(loadFile("CRAFTED.MAP"), 0);
    EXPECT_STREQ(gMapHeader.name, "..\\ESCAPE.MAP");
    EXPECT_EQ(gMapGlobalVarsLength, 0);
    writeMap(basicMap(kCave));
    // The refused save does not hold the player back: the cave still loads.
    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    EXPECT_FALSE(fileExists(mDir.file("ESCAPE.SAV")));
    EXPECT_FALSE(fileExists(mDir.file("patches/ESCAPE.SAV")));
}

TEST_F(MapTest, NameBeginningWithABackslashIsReadAsGiven)
{
    mDir.write("ELSEWHERE.MAP", mapFileBytes(basicMap(kArena)));
    std::string name = mDir.file("ELSEWHERE.MAP");
    for (char &ch : name) {
        ch = ch == '/' ? '\\' : ch;
    }
    // The temporary folder has an absolute path, so after the exchange the name begins with a
    // backslash, which is the condition this test depends on.
    ASSERT_EQ(name[0], '\\');
    EXPECT_EQ(mapLoadByName(name.c_str()), 0);
    // Without the backslash the name is looked up in the maps folder, where no such file exists.
    EXPECT_EQ(mapLoadByName("ELSEWHERE.MAP"), -1);
}

TEST_F(MapTest, SaveWithoutAMapWritesNothing)
{
    // The name is what tells the save whether there is a map. Having nothing to save counts as
    // success, with either argument.
    gMapHeader.name[0] = '\0';
    EXPECT_EQ(_map_save_in_game(true), 0);
    EXPECT_EQ(_map_save_in_game(false), 0);
}

}  // namespace
