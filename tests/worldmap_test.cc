/*
 * Runs the world map end to end against small data sets written to a temporary folder: reading the
 * text tables, saving and loading the record, scripts' setters, travel, the window, the town map
 * and the encounter roll. The fixtures build on one another: the base writes and loads the files,
 * the state fixture adds things to find, the travel fixture adds art, a clock and global
 * variables, and the window fixture adds a test screen. A test edits the in-memory fixture first
 * and then loads it, or changes the loaded tables directly and looks at what the next call does.
 * Module state is global, so each SetUp puts known values in place and each TearDown undoes them
 * in roughly the opposite order. Random results are fixed by naming the draws expected next, and
 * the clock is replaced by a variable, so a change in the number or order of draws breaks the
 * tests that name them.
 */
#include "worldmap.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits.h>
#include <memory>
#include <string.h>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "automap.h"
#include "color.h"
#include "compat.h"
#include "db.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "draw_kit.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "game.h"
#include "game_mouse.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "random_draws.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "window_manager_fixture.h"
#include "worldmap_art.h"
#include "worldmap_writer.h"

namespace {

// Texts handed to the message box procedure, oldest first. It is a global because the window
// manager is given a plain function, which has no fixture to write to; SetUp empties it, so what a
// test finds here comes from that test.
std::vector<std::string> gBoxes;

// Stands in for the box on the screen: it keeps a copy of the text and returns, so a loading error
// that would wait for a person does not stop the run.
void captureBox(const char *text)
{
    gBoxes.push_back(text);
}

// Base of the world map tests. The data set lives in mFixture as editable sections and nothing is
// on disk until load() writes it, so a test changes the set before calling load().
class WorldmapTest : public testing::Test {
protected:
    // Loading is left to the test, because many tests first damage or extend the default set and a
    // few expect the load to fail.
    void SetUp() override
    {
        // The game opens its files by relative names, so the temporary folder has to be the
        // current directory before anything is loaded or saved.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        windowManagerSetMessageBoxProc(captureBox);
        gBoxes.clear();
        mFixture = worldmapFixtureDefault();
    }

    // Runs after tests whose load failed and after tests that called wmWorldMap_exit themselves,
    // which is why that call has to accept being repeated (see ExitIsSafeAfterFailureAndTwice).
    void TearDown() override
    {
        wmWorldMap_exit();
        windowManagerSetMessageBoxProc(nullptr);
        mChdir.reset();
    }

    // Writes the set as it stands and starts the world map from it. The result is
    // wmWorldMap_init's own: 0, -1 or WORLDMAP_INIT_FATAL. It can be called again in one test
    // after further edits, since the files are written anew each time.
    int load()
    {
        worldmapFixtureWrite(mDir.path(), mFixture);
        return wmWorldMap_init();
    }

    // Table 0's entries become the given texts.
    void setEntries(const std::vector<std::string> &texts)
    {
        // The section is taken by reference, so the edits below go into mFixture and reach the
        // disk at the next load().
        WorldmapFixtureSection &table = worldmapFixtureSection(mFixture.world, "Encounter Table 0");
        // Drops the default entries but keeps the section's other keys, such as "maps". Left in
        // place, the defaults would stand beside the new texts under the same key names.
        std::erase_if(table.keys, [](const auto &key) { return key.first.starts_with("enc_"); });
        for (size_t index = 0; index < texts.size(); index++) {
            char key[16];
            // Keys are numbered from enc_00 without gaps, so text number n becomes entry n of the
            // table and a test can compare the two by index.
            snprintf(key, sizeof(key), "enc_%02d", (int)index);
            table.keys.push_back({ key, texts[index] });
        }
    }

    // Declared before mChdir, so it is destroyed after it: the current directory is left before
    // the folder's owner goes away.
    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    // Starts as the default set in SetUp. Changing it after load() does nothing until load() is
    // called again.
    WorldmapFixture mFixture;
};

// Pins the values of the default set that the rest of the tests count on: 4 maps, 49 areas, 2
// terrains, 2 encounter tables, 1 critter group and 4 tiles in two rows.
TEST_F(WorldmapTest, DefaultSetLoadsEveryTable)
{
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(wmMaxMapNum, 4);
    EXPECT_EQ(wmMaxAreaNum, WORLDMAP_AREA_COUNT);
    EXPECT_EQ(wmMaxTerrainTypes, 2);
    EXPECT_EQ(wmMaxEncounterInfoTables, 2);
    EXPECT_EQ(wmMaxEncBaseTypes, 1);
    EXPECT_EQ(wmMaxTileNum, 4);
    // A clean load shows no box at all, which is what gives the exact box comparison in the data
    // error tests its meaning.
    EXPECT_TRUE(gBoxes.empty());

    const MapInfo &map = wmMapInfoList[1];
    EXPECT_STREQ(map.lookupName, "Town1");
    EXPECT_STREQ(map.mapName, "town1");
    EXPECT_STREQ(map.music, "03wrldmp");
    // The other default flags must survive a "No" for this one, so the expected value is the
    // default with a single bit taken out rather than a list of bits.
    EXPECT_EQ(map.flags, MAP_INFO_FLAGS_DEFAULT & ~MAP_INFO_SAVED);  // "No"
    ASSERT_EQ(map.ambientSfxLength, 2);
    EXPECT_STREQ(map.ambientSfx[1].name, "wind2");
    EXPECT_EQ(map.ambientSfx[1].chance, 10);

    const AreaInfo &area = wmAreaInfoList[1];
    EXPECT_STREQ(area.name, "Red Gulch");
    EXPECT_EQ(area.x, 190);
    EXPECT_EQ(area.y, 80);
    EXPECT_EQ(area.state, 1);
    EXPECT_EQ(area.size, 2);
    // Area 1's town map is interface art 151. The travel fixture puts its pictures at 150 plus the
    // area number for areas 0 to 2, which matches this.
    EXPECT_EQ(area.mapFid, buildFid(OBJ_TYPE_INTERFACE, 151, 0, 0, 0));
    EXPECT_EQ(area.labelFid, -1);
    // -1 marks an area without a town map, and such an area is entered directly instead of through
    // the picture.
    EXPECT_EQ(wmAreaInfoList[5].mapFid, -1);
    ASSERT_EQ(area.entrancesLength, 1);
    const EntranceInfo &entrance = area.entrances[0];
    EXPECT_EQ(entrance.state, 1);
    EXPECT_EQ(entrance.map, 0);
    EXPECT_EQ(entrance.tile, 20100);
    EXPECT_EQ(entrance.rotation, 2);

    EXPECT_STREQ(wmTerrainTypeList[1].name, "mountains");
    // The travel fixture overwrites the terrain difficulties with 1 so that each step moves; the 3
    // read here would slow the walk.
    EXPECT_EQ(wmTerrainTypeList[1].difficulty, 3);
    EXPECT_EQ(wmTerrainTypeList[1].mapsLength, 2);
    // Index 5 is the forced frequency. The encounter tests put 5 in a sub-tile's three chances to
    // get a chance of 100.
    EXPECT_EQ(wmFreqValues[5], 100);

    const SubtileInfo &subtile = wmTileInfoList[1].subtiles[0][2];
    EXPECT_EQ(subtile.terrain, 1);
    EXPECT_EQ(subtile.fill, 1);
    // The three chances are indexes into wmFreqValues and not percentages, one for each part of
    // the day.
    EXPECT_EQ(subtile.encounterChance[0], 3);
    EXPECT_EQ(subtile.encounterChance[1], 1);
    EXPECT_EQ(subtile.encounterChance[2], 2);
    EXPECT_EQ(subtile.encounterType, 1);  // (tile 1 + column 2) % 2
    EXPECT_EQ(wmTileInfoList[2].encounterDifficulty, 2);

    // Two rows of two tiles.
    EXPECT_EQ(wmGenData.viewportMaxX, 2 * 350 - 450);
    // The limits are the world's size less the 450 x 443 view: 700 - 450 = 250 and 600 - 443 =
    // 157. Several scrolling tests below rely on these two numbers.
    EXPECT_EQ(wmGenData.viewportMaxY, 2 * 300 - 443);
}

// Seven sections are written and number 005 loses its lookup name, so maps 0 to 4 are read and the
// intact section 006 behind the gap is not reached.
TEST_F(WorldmapTest, MapTableStopsAtFirstSectionWithoutLookupName)
{
    mFixture = worldmapFixtureDefault({ .maps = 7 });
    worldmapFixtureRemoveKey(mFixture.maps, "Map 005", "lookup_name");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(wmMaxMapNum, 5);
    int index;
    // The search ignores case: the file says Town4. The cast is there because the function takes a
    // writable char pointer.
    EXPECT_EQ(wmParseFindMapIdxMatch((char *)"TOWN4", &index), 0);
    EXPECT_EQ(index, 4);
    DebugCapture capture;
    EXPECT_EQ(wmParseFindMapIdxMatch((char *)"Town6", &index), -1);
    // A failed search overwrites the index with -1, so the 4 left from the search before cannot be
    // mistaken for a match.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(capture.contains("Couldn't find match for Map Index!"));
}

// Writes more sounds and start points than a map can hold and checks both what is kept and that
// loading still succeeds.
TEST_F(WorldmapTest, MapKeysWithTheirLimits)
{
    std::string eight;
    for (int sound = 0; sound < 8; sound++) {
        // Builds "sfx0:1,sfx1:2," and so on up to "sfx7:8". Seven fit, so sfx6 is the last kept
        // and the eighth causes the log line.
        eight += (sound > 0 ? "," : "") + std::string("sfx") + std::to_string(sound) + ":"
            + std::to_string(sound + 1);
    }
    worldmapFixtureSet(mFixture.maps, "Map 000", "ambient_sfx", eight);
    // 8 + 8 points are written: 15 are kept. A point without elev keeps elevation 0.
    std::string points;
    for (int point = 0; point < 8; point++) {
        // Points of elevation 1 on tiles 0 to 7. The whole string is used twice, the second time
        // behind a point that has no elevation.
        points += (point > 0 ? "," : "") + std::string("elev:1,tile_num:") + std::to_string(point);
    }
    worldmapFixtureSet(mFixture.maps, "Map 000", "random_start_point_0", points);
    worldmapFixtureSet(mFixture.maps, "Map 000", "random_start_point_1", "tile_num:500," + points);
    // One word for each elevation, in mixed case: 0 and 2 may be rested on, 1 may not.
    worldmapFixtureSet(mFixture.maps, "Map 000", "can_rest_here", "Yes,No,YES");
    worldmapFixtureSet(mFixture.maps, "Map 000", "dead_bodies_age", "no");
    worldmapFixtureSet(mFixture.maps, "Map 000", "map_name", "TOWN0");

    DebugCapture capture;
    ASSERT_EQ(load(), 0);
    const MapInfo &map = wmMapInfoList[0];
    EXPECT_EQ(map.ambientSfxLength, 7);
    EXPECT_STREQ(map.ambientSfx[6].name, "sfx6");
    EXPECT_TRUE(capture.contains(
        "\nwmMapInit::Error reading ambient sfx.  Too many!  Str: Town0, MapIdx: 0"));

    // Key 0 fills places 0 to 7. Key 1 starts with tile 500 at place 8, and then tiles 0 to 5 fill
    // places 9 to 14, so the last point kept is tile 5.
    ASSERT_EQ(map.startPointsLength, 15);
    EXPECT_EQ(map.startPoints[7].elevation, 1);
    EXPECT_EQ(map.startPoints[7].tile, 7);
    EXPECT_EQ(map.startPoints[8].elevation, 0);
    EXPECT_EQ(map.startPoints[8].tile, 500);
    EXPECT_EQ(map.startPoints[14].tile, 5);
    EXPECT_EQ(map.startPoints[14].field_8, -1);

    // The flag for elevation 2 is elevation 0's shifted left by two. The comparison is of the
    // whole value, so a bit left on for elevation 1 or for ageing bodies would fail.
    EXPECT_EQ(map.flags,
        MAP_INFO_SAVED | MAP_INFO_TABRIX_ACTIVE | MAP_INFO_CAN_REST_ELEVATION_0
            | (MAP_INFO_CAN_REST_ELEVATION_0 << 2));
    // Map names are stored in lower case whatever the file has.
    EXPECT_STREQ(map.mapName, "town0");
}

// Here 0 means the automap shows the map and -1 that it does not.
TEST_F(WorldmapTest, AutomapKeyListsTheMap)
{
    worldmapFixtureSet(mFixture.maps, "Map 001", "automap", "no");
    worldmapFixtureSet(mFixture.maps, "Map 002", "automap", "yes");
    // Switched off beforehand, so the 0 found for map 2 after the load can only come from its
    // "yes".
    automapSetDisplayMap(2, false);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(_automapDisplayMap(1), -1);
    EXPECT_EQ(_automapDisplayMap(2), 0);
}

// Mistakes in the files: the result of wmWorldMap_init, the box shown (if any) and a line of
// the log that tells the modder where.
struct DataErrorCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores,
    // so it has no spaces.
    const char *name;
    // Applied to a fresh default set just before the load, so each row carries a single mistake.
    std::function<void(WorldmapFixture &)> change;
    int result;
    // Compared as the whole text, leading newline included, and it must be the one box shown.
    const char *box;  // null: none
    // Searched for as a part of the captured log, so rows can name just the section and key that
    // went wrong.
    const char *log;
};

// Adds a row as parameter to the base fixture, which gives every mistake its own folder, its own
// load and its own clean-up.
class WorldmapDataErrorTest : public WorldmapTest,
                              public testing::WithParamInterface<DataErrorCase> { };

TEST_P(WorldmapDataErrorTest, GivesItsResultBoxAndLine)
{
    const DataErrorCase &c = GetParam();
    c.change(mFixture);
    // Has to exist before load(), since the lines it is asked about are written while the files
    // are read.
    DebugCapture capture;
    EXPECT_EQ(load(), c.result);
    if (c.box != nullptr) {
        // Equality with a list of one also catches a second box, for instance if a caller further
        // up reported the same failure again.
        EXPECT_EQ(gBoxes, std::vector<std::string> { c.box });
    } else {
        EXPECT_TRUE(gBoxes.empty());
    }
    EXPECT_TRUE(capture.contains(c.log)) << capture.text();
}

// Edits [Area 07], so the rows using it can name that section in the log line they expect.
static void setArea(WorldmapFixture &f, const char *key, const char *value)
{
    worldmapFixtureSet(f.cities, "Area 07", key, value);
}

// Adds enc_00 up to count - 1 to table 1. With 41 the last is enc_40, the key the log names as one
// too many, so a table takes 40.
static void addEntries(WorldmapFixture &f, int count)
{
    for (int entry = 0; entry < count; entry++) {
        char key[16];
        snprintf(key, sizeof(key), "enc_%02d", entry);
        worldmapFixtureSet(f.world, "Encounter Table 1", key, "Chance:1,Enc:Raiders");
    }
}

// Replaces the value "4_5" of [Tile 3]. That value has six items: terrain, fill, three frequencies
// and the encounter table.
static void setSubtile(WorldmapFixture &f, const char *value)
{
    worldmapFixtureSet(f.world, "Tile 3", "4_5", value);
}

// Two failures are told apart. WORLDMAP_INIT_FATAL comes with a box in each of its rows; -1 mostly
// comes with a log line alone, but the three rows about tile data and tile 0 return -1 and show a
// box too. Keep result and box in step when adding a row.
const DataErrorCase kDataErrors[] = {
    { "MapWithoutMapName",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.maps, "Map 002", "map_name"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading maps!", "[Map 002] has no map_name" },
    { "SavedNeitherWord",
        [](WorldmapFixture &f) { worldmapFixtureSet(f.maps, "Map 001", "saved", "maybe"); }, -1,
        nullptr, "[Map 001] saved takes no or yes" },
    { "CanRestHereTwoItems",
        [](WorldmapFixture &f) {
            // Two items are refused, whereas the three-item form, one word per elevation, loads in
            // MapKeysWithTheirLimits.
            worldmapFixtureSet(f.maps, "Map 001", "can_rest_here", "yes,no");
        },
        -1, nullptr, "can_rest_here takes no or yes" },
    { "AutomapNeitherWord",
        [](WorldmapFixture &f) { worldmapFixtureSet(f.maps, "Map 000", "automap", "sometimes"); },
        -1, nullptr, "Couldn't find match for string: sometimes!" },
    { "FortyEightAreas",
        [](WorldmapFixture &f) { worldmapFixtureRemoveSection(f.cities, "Area 48"); },
        WORLDMAP_INIT_FATAL, "\nwmAreaInit::Error loading Cities!", "has 48 areas, not 49" },
    { "FiftyAreas",
        [](WorldmapFixture &f) {
            // A copy of the last section under a new name, so the fiftieth area is complete in
            // itself and the number of areas is the one thing wrong.
            WorldmapFixtureSection extra = f.cities.back();
            extra.name = "Area 49";
            f.cities.push_back(extra);
        },
        WORLDMAP_INIT_FATAL, "\nwmAreaInit::Error loading Cities!", "has 50 areas, not 49" },
    { "NoCityFile", [](WorldmapFixture &f) { f.cities.clear(); }, WORLDMAP_INIT_FATAL,
        "\nwmAreaInit::Error loading Cities!", "has 0 areas" },
    { "AreaWithoutName",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.cities, "Area 07", "area_name"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading areas!", "[Area 07] has no area_name" },
    { "AreaWithoutPosition",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.cities, "Area 07", "world_pos"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading areas!", "has no world_pos" },
    { "AreaWithoutSize",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.cities, "Area 07", "size"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading areas!", "has no size" },
    { "AreaStateWord", [](WorldmapFixture &f) { setArea(f, "start_state", "dim"); }, -1, nullptr,
        "[Area 07] start_state has an unknown word" },
    { "AreaLockWord", [](WorldmapFixture &f) { setArea(f, "lock_state", "shut"); }, -1, nullptr,
        "lock_state has an unknown word" },
    { "AreaSizeWord", [](WorldmapFixture &f) { setArea(f, "size", "huge"); }, -1, nullptr,
        "size has an unknown word" },
    { "EntranceToNoMap",
        [](WorldmapFixture &f) { setArea(f, "entrance_1", "on,1,2,Nowhere,0,100,0"); }, -1, nullptr,
        "[Area 07] entrance_1 names no map of data\\maps.txt" },
    { "NoWorldFile", [](WorldmapFixture &f) { f.world.clear(); }, -1, nullptr,
        "can't read data\\worldmap.txt" },
    { "FortyOneEntries", [](WorldmapFixture &f) { addEntries(f, 41); }, WORLDMAP_INIT_FATAL,
        "\nwmConfigInit::Error: Encounter Table: Too many table indexes!!",
        "[Encounter Table 1] has enc_40" },
    { "NoTileData", [](WorldmapFixture &f) { worldmapFixtureRemoveSection(f.world, "Tile Data"); },
        -1, "\nwmConfigInit::Error loading tile data!",
        "\nwmConfigInit::Error loading tile data!" },
    { "ZeroTilesARow",
        [](WorldmapFixture &f) {
            // A row of no tiles is treated like missing tile data: same box, same result.
            worldmapFixtureSet(f.world, "Tile Data", "num_horizontal_tiles", "0");
        },
        -1, "\nwmConfigInit::Error loading tile data!",
        "\nwmConfigInit::Error loading tile data!" },
    { "NoTileZero",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.world, "Tile 0", "art_idx"); }, -1,
        "\nwmConfigInit::Error loading tile data!", "has no [Tile 0]" },
    { "MissingSubtileKey",
        [](WorldmapFixture &f) { worldmapFixtureRemoveKey(f.world, "Tile 3", "4_5"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading tiles!",
        "[Tile 3] 4_5 is missing or wrong" },
    { "SubtileUnknownTerrain",
        [](WorldmapFixture &f) { setSubtile(f, "Swamp,No_Fill,Common,Rare,Rare,Table0"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading tiles!",
        "Couldn't find match for Terrain Type!" },
    { "SubtileFiveItems",
        [](WorldmapFixture &f) { setSubtile(f, "Desert,No_Fill,Common,Rare,Rare"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading tiles!",
        "Couldn't find match for Encounter Type!" },
    { "SubtileFillWord",
        [](WorldmapFixture &f) { setSubtile(f, "Desert,Fill_Up,Common,Rare,Rare,Table0"); },
        WORLDMAP_INIT_FATAL, "\nwmConfigInit::Error loading tiles!", "fill_up" },
};

// Names each case after its row, so a failure reads as the mistake that caused it instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Files, WorldmapDataErrorTest, testing::ValuesIn(kDataErrors),
    [](const testing::TestParamInfo<DataErrorCase> &info) { return info.param.name; });

// Does what load() does but in two steps, because the file has to be removed between the writing
// and the start; load() would write it again.
TEST_F(WorldmapTest, MissingMessageFileFails)
{
    worldmapFixtureWrite(mDir.path(), mFixture);
    std::filesystem::remove(mDir.file("text/english/game/worldmap.msg"));
    DebugCapture capture;
    EXPECT_EQ(wmWorldMap_init(), -1);
    EXPECT_TRUE(capture.contains("can't load game\\worldmap.msg"));
}

// A missing map table is no error in itself: the start succeeds with 0 maps. Anything that refers
// to a map by name is then affected in its own way.
TEST_F(WorldmapTest, MissingMapsFileLeavesNoMaps)
{
    // The entrances and random maps then name nothing: they are taken out.
    mFixture.maps.clear();
    for (WorldmapFixtureSection &area : mFixture.cities) {
        // An entrance that names an unknown map makes the start return -1, so these keys have to
        // go. The random map lists may keep their names, since a name without a match only ends
        // the list, which leaves the lengths of 0 below.
        std::erase_if(area.keys, [](const auto &key) { return key.first == "entrance_0"; });
    }
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(wmMaxMapNum, 0);
    EXPECT_EQ(wmTerrainTypeList[0].mapsLength, 0);
    EXPECT_EQ(wmEncounterTableList[0].mapsLength, 0);
}

TEST_F(WorldmapTest, WorldDataKeys)
{
    // Removes the key for index 2. Indexes 3 to 5 then stay 0 although their own keys are still in
    // the file.
    worldmapFixtureRemoveKey(mFixture.world, "data", "uncommon");
    // The bad name sits between two good ones, so a reader that skipped it instead of stopping
    // would give a length of 2.
    worldmapFixtureSet(mFixture.world, "Random Maps: Desert", "map_01", "Nowhere");
    worldmapFixtureSet(mFixture.world, "Random Maps: Desert", "map_02", "Town3");
    // Town2 is map 2 and is kept. Town3 is a good name but comes after the bad one and is lost.
    worldmapFixtureSet(mFixture.world, "Encounter Table 0", "maps", "Town2, Nowhere, Town3");
    // A leading 0 means octal and 0x hexadecimal, as in C: "010" is 8, "0x10" is 16 and "011" is
    // 9. A decimal number written with leading zeros in the files therefore means something else.
    worldmapFixtureSet(mFixture.world, "Tile 1", "art_idx", "010");
    worldmapFixtureSet(mFixture.world, "Tile 2", "art_idx", "0x10");
    worldmapFixtureSet(mFixture.world, "Tile 3", "encounter_difficulty", "011");
    ASSERT_EQ(load(), 0);

    // Frequencies stop at the first missing key.
    EXPECT_EQ(wmFreqValues[1], 5);
    // Index 1 was read before the gap and keeps its 5, and from here on the values stay 0.
    EXPECT_EQ(wmFreqValues[2], 0);
    EXPECT_EQ(wmFreqValues[3], 0);
    EXPECT_EQ(wmFreqValues[5], 0);

    // Random maps and table maps stop at a name that does not resolve.
    ASSERT_EQ(wmTerrainTypeList[0].mapsLength, 1);
    EXPECT_EQ(wmTerrainTypeList[0].maps[0], 0);
    ASSERT_EQ(wmEncounterTableList[0].mapsLength, 1);
    EXPECT_EQ(wmEncounterTableList[0].maps[0], 2);

    // Whole-value integers take octal and hexadecimal.
    EXPECT_EQ(wmTileInfoList[1].fid, buildFid(OBJ_TYPE_INTERFACE, 8, 0, 0, 0));
    EXPECT_EQ(wmTileInfoList[2].fid, buildFid(OBJ_TYPE_INTERFACE, 16, 0, 0, 0));
    EXPECT_EQ(wmTileInfoList[3].encounterDifficulty, 9);
}

TEST_F(WorldmapTest, EmptyOrMissingTerrainTypesGiveNoTerrains)
{
    // An empty list and a missing key have to end the same way.
    for (bool remove : { false, true }) {
        SCOPED_TRACE(remove ? "missing" : "empty");
        // Starts over from the default set, or the second pass would carry the first pass's edit.
        mFixture = worldmapFixtureDefault();
        if (remove) {
            worldmapFixtureRemoveKey(mFixture.world, "data", "terrain_types");
        } else {
            worldmapFixtureSet(mFixture.world, "data", "terrain_types", "");
        }
        // The tables are still read; the tiles then name a terrain that is not there.
        EXPECT_EQ(load(), WORLDMAP_INIT_FATAL);
        // The load failed on the tiles, yet the encounter tables were filled before that: a failed
        // start leaves its tables partly loaded until wmWorldMap_exit is called.
        EXPECT_EQ(wmMaxTerrainTypes, 0);
        EXPECT_EQ(wmMaxEncounterInfoTables, 2);
        // Empties those tables so that the second pass begins from nothing.
        wmWorldMap_exit();
    }
}

struct EntryCase {
    // The text of one entry, read from left to right.
    const char *text;
    int chance;
    // -1 stands for no counter, an entry that can be met without limit; a number counts down to 0.
    int counter;
    int flags;
    // -1 when the entry names no map of its own.
    int map;
    // An index: 2 is what an entry gets without a scenery word or with an unknown one, 3 is
    // "Heavy".
    int scenery;
    // Each group is minimum count, maximum count, critter group (-1 for the player's party) and
    // situation: 0 none, 1 ambush, 3 "and", -1 a word that is not known.
    std::vector<EncounterGroup> groups;
    // How many condition terms the entry ends up with. Their contents are checked in the condition
    // tests.
    int terms;
};

// Feeds many entry texts through one load and compares entry n with row n.
TEST_F(WorldmapTest, EncounterEntryGrammar)
{
    // Index of the Raiders group in wmEncBaseTypeList. It is the first one read, so it is 0.
    const int raiders = 0;
    // Keys may repeat: a second chance replaces the first, while a second "Enc" adds its groups,
    // so "Chance:5,Enc:Raiders,Chance:9,Enc:Player" ends with chance 9 and two groups. An entry
    // holds six groups; the long row names seven, so its final Player is dropped without an error.
    const EntryCase cases[] = {
        { "Chance:7,Counter:3,Enc:Raiders", 7, 3, 0, -1, 2, { { 1, 1, raiders, 0 } }, 0 },
        { "Chance:7,Counter:3,Special,Map:Town2,Enc:Raiders", 7, 3, ENCOUNTER_ENTRY_SPECIAL, 2, 2,
            { { 1, 1, raiders, 0 } }, 0 },
        // Without "enc:" the entry ends there, and can still be chosen.
        { "Chance:9,Counter:2,Special,Map:Town1", 9, 2, ENCOUNTER_ENTRY_SPECIAL, 1, 2, {}, 0 },
        { "Chance:5,Enc:(2-4) Raiders AMBUSH Player", 5, -1, 0, -1, 2,
            { { 2, 4, raiders, 1 }, { 1, 1, -1, 0 } }, 0 },
        // Any word after a group is its situation, and is consumed.
        { "Chance:5,Enc:Raiders Player", 5, -1, 0, -1, 2, { { 1, 1, raiders, -1 } }, 0 },
        { "Chance:5,Enc:Raiders and Raiders and Raiders and Raiders and Raiders and Raiders and "
          "Player",
            5, -1, 0, -1, 2,
            { { 1, 1, raiders, 3 }, { 1, 1, raiders, 3 }, { 1, 1, raiders, 3 },
                { 1, 1, raiders, 3 }, { 1, 1, raiders, 3 }, { 1, 1, raiders, 3 } },
            0 },
        { "Chance:5,Enc:Raiders,Scenery:Heavy", 5, -1, 0, -1, 3, { { 1, 1, raiders, 0 } }, 0 },
        { "Chance:5,Enc:Raiders,Scenery:Dense", 5, -1, 0, -1, 2, { { 1, 1, raiders, 0 } }, 0 },
        { "Chance:5,Enc:Raiders,Chance:9,Enc:Player", 9, -1, 0, -1, 2,
            { { 1, 1, raiders, 0 }, { 1, 1, -1, 0 } }, 0 },
        { "Chance:5,Enc:Raiders,If(Global(1) == 2) And If(Rand(30))", 5, -1, 0, -1, 2,
            { { 1, 1, raiders, 0 } }, 2 },
        // A group that does not parse ends the entry; the groups before it stay.
        { "Chance:5,Enc:Player AMBUSH (2) Raiders,Scenery:Heavy", 5, -1, 0, -1, 2,
            { { 1, 1, -1, 1 } }, 0 },
        { "Chance:5,Enc:Player Nothing Ghosts,Scenery:Heavy", 5, -1, 0, -1, 2, { { 1, 1, -1, 0 } },
            0 },
        // "special" at the very end: the cursor stops at the end of the text.
        { "Chance:1,Counter:1,Special", 1, 1, ENCOUNTER_ENTRY_SPECIAL, -1, 2, {}, 0 },
        { "Chance:1,Counter:1,Specia", 1, 1, 0, -1, 2, {}, 0 },
    };
    std::vector<std::string> texts;
    for (const EntryCase &c : cases) {
        texts.push_back(c.text);
    }
    setEntries(texts);
    ASSERT_EQ(load(), 0);

    const EncounterTable &table = wmEncounterTableList[0];
    // Even the rows cut short become entries. Were one dropped, all later rows would be compared
    // with the wrong entry, hence the ASSERT.
    ASSERT_EQ(table.entriesLength, (int)std::size(cases));
    for (size_t index = 0; index < std::size(cases); index++) {
        const EntryCase &c = cases[index];
        const EncounterEntry &entry = table.entries[index];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entry.chance, c.chance);
        EXPECT_EQ(entry.counter, c.counter);
        EXPECT_EQ(entry.flags, c.flags);
        EXPECT_EQ(entry.map, c.map);
        EXPECT_EQ(entry.scenery, c.scenery);
        EXPECT_EQ(entry.condition.termsLength, c.terms);
        // The loop below runs over the expected groups, so the lengths have to agree first.
        ASSERT_EQ(entry.groupsLength, (int)c.groups.size());
        for (size_t group = 0; group < c.groups.size(); group++) {
            EXPECT_EQ(entry.groups[group].minCount, c.groups[group].minCount);
            EXPECT_EQ(entry.groups[group].maxCount, c.groups[group].maxCount);
            EXPECT_EQ(entry.groups[group].baseType, c.groups[group].baseType);
            EXPECT_EQ(entry.groups[group].situation, c.groups[group].situation);
        }
    }
    // The rows name Raiders many times and still share one critter group: a name already read is
    // found again, and the unknown Ghosts adds nothing.
    EXPECT_EQ(wmMaxEncBaseTypes, 1);
}

// Reads the default Raiders section back field by field, as the base from which the two tests
// below vary single keys.
TEST_F(WorldmapTest, CritterGroupSection)
{
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(wmMaxEncBaseTypes, 1);
    const EncounterBaseType &raiders = wmEncBaseTypeList[0];
    EXPECT_STREQ(raiders.name, "raiders");
    EXPECT_EQ(raiders.position, 3);  // wedge
    EXPECT_EQ(raiders.spacing, 2);
    // -1 means the section gives no distance.
    EXPECT_EQ(raiders.distance, -1);
    ASSERT_EQ(raiders.crittersLength, 2);

    const EncounterCritter &first = raiders.critters[0];
    EXPECT_EQ(first.ratio, 60);
    EXPECT_FALSE(first.ratioUnset);
    EXPECT_EQ(first.pid, 16777218);
    EXPECT_EQ(first.team, 5);
    ASSERT_EQ(first.itemsLength, 2);
    EXPECT_EQ(first.items[0].pid, 41);
    EXPECT_EQ(first.items[0].minQuantity, 10);
    EXPECT_EQ(first.items[0].maxQuantity, 20);
    // The two items differ in this flag: the first is carried, the second is held ready.
    EXPECT_FALSE(first.items[0].isWielded);
    EXPECT_EQ(first.items[1].pid, 1);
    EXPECT_TRUE(first.items[1].isWielded);

    const EncounterCritter &second = raiders.critters[1];
    EXPECT_EQ(second.distance, 4);
    EXPECT_EQ(second.items[0].maxQuantity, 3);
    ASSERT_EQ(second.condition.termsLength, 1);
    // A condition at the end of a critter line belongs to that one kind. The entry's own condition
    // is separate.
    EXPECT_EQ(second.condition.terms[0].kind, ENCOUNTER_CONDITION_PLAYER_LEVEL);
}

struct CritterCase {
    // A critter line as it stands under type_00.
    const char *text;
    // Gets the parsed kind. The rows check quite different fields, so each brings its own
    // expectations instead of a list of values.
    std::function<void(const EncounterCritter &)> check;
};

// Covers the critter line's grammar: the defaults, the item spellings, the item limit and where
// reading stops.
TEST_F(WorldmapTest, CritterKinds)
{
    const CritterCase cases[] = {
        { "pid:16777217",
            [](const EncounterCritter &c) {
                EXPECT_EQ(c.ratio, 100);
                // The ratio reads 100 and is also marked as unset, and the mark matters: the
                // set-up of an encounter makes one critter for an unset ratio, but a whole group
                // for a written 100.
                EXPECT_TRUE(c.ratioUnset);
                EXPECT_EQ(c.flags, 0);
                EXPECT_EQ(c.tile, -1);
                EXPECT_EQ(c.script, -1);
                EXPECT_EQ(c.itemsLength, 0);
            } },
        { "Ratio:25,Dead,pid:0,tilenum:12345",
            [](const EncounterCritter &c) {
                EXPECT_EQ(c.ratio, 25);
                EXPECT_FALSE(c.ratioUnset);
                EXPECT_EQ(c.flags, ENCOUNTER_CRITTER_DEAD);
                // A pid of 0 is turned into -1.
                EXPECT_EQ(c.pid, -1);
                EXPECT_EQ(c.tile, 12345);
            } },
        { "pid:16777217,item:(3) 7,item:7 {Wielded},item:7(wielded),item:(1-2)7 {worn},item:7 "
          "(worn)",
            [](const EncounterCritter &c) {
                // Five spellings: a count without a range, then "wielded" and "worn" in braces or
                // parentheses, with or without a space and in either case. "(3)" gives 3 as
                // minimum and maximum alike.
                ASSERT_EQ(c.itemsLength, 5);
                EXPECT_EQ(c.items[0].minQuantity, 3);
                EXPECT_EQ(c.items[0].maxQuantity, 3);
                EXPECT_FALSE(c.items[0].isWielded);
                for (int index = 1; index < 5; index++) {
                    EXPECT_EQ(c.items[index].pid, 7);
                    EXPECT_TRUE(c.items[index].isWielded);
                }
                // Item 3 is the one written "(1-2)7 {worn}": the range still counts when no space
                // follows it.
                EXPECT_EQ(c.items[3].maxQuantity, 2);
            } },
        // Items end at the first item whose key is not "item".
        { "pid:16777217,item:1,script:9,item:2,If(Days_Played > 3)",
            [](const EncounterCritter &c) {
                // The script key ends the run of items, so item 2 is lost. The condition behind it
                // is lost as well, since it no longer stands where one is read.
                EXPECT_EQ(c.itemsLength, 1);
                EXPECT_EQ(c.script, 9);
                EXPECT_EQ(c.condition.termsLength, 0);
            } },
        { "pid:16777217,item:1,item:2,item:3,item:4,item:5,item:6,item:7,item:8,item:9,item:10,"
          "item:11",
            [](const EncounterCritter &c) {
                // Eleven are written; the tenth is the last kept.
                EXPECT_EQ(c.itemsLength, 10);
                EXPECT_EQ(c.items[9].pid, 10);
            } },
        { "pid:16777217,script:4,if(enctr(num_critters) > 2)",
            [](const EncounterCritter &c) {
                // With nothing between the script and the condition, the condition is read.
                // Compare the row above where a stray item stands in the way.
                ASSERT_EQ(c.condition.termsLength, 1);
                EXPECT_EQ(c.condition.terms[0].kind, ENCOUNTER_CONDITION_NUMBER_OF_CRITTERS);
                EXPECT_EQ(c.condition.terms[0].value, 2);
            } },
    };

    std::vector<std::string> entries;
    for (size_t index = 0; index < std::size(cases); index++) {
        // Each row gets a critter group section of its own and an entry of table 0 naming it, so
        // row n can be found through entry n.
        std::string name = "Case" + std::to_string(index);
        entries.push_back("Chance:1,Enc:" + name);
        worldmapFixtureSet(mFixture.world, "Encounter: " + name, "type_00", cases[index].text);
    }
    setEntries(entries);
    ASSERT_EQ(load(), 0);
    for (size_t index = 0; index < std::size(cases); index++) {
        SCOPED_TRACE(cases[index].text);
        // The group's place in the list is taken from the entry and not assumed to be n.
        int type = wmEncounterTableList[0].entries[index].groups[0].baseType;
        ASSERT_GE(type, 0);
        cases[index].check(wmEncBaseTypeList[type].critters[0]);
    }
}

TEST_F(WorldmapTest, TeamOnlyForCritterPidsAndGroupLimits)
{
    std::string section = "Encounter: Mixed";
    // Hexadecimal is accepted here too: 0x10 is team 16.
    worldmapFixtureSet(mFixture.world, section, "team_num", "0x10");
    // The formation word is unknown, but spacing and distance behind it have to be read all the
    // same.
    worldmapFixtureSet(mFixture.world, section, "position", "Sideways, spacing:3, distance:8");
    // Twelve kinds against a limit of ten, so the last two are dropped.
    for (int number = 0; number < 12; number++) {
        char key[16];
        snprintf(key, sizeof(key), "type_%02d", number);
        // Every other kind is an item.
        worldmapFixtureSet(mFixture.world, section, key,
            "pid:" + std::to_string(number % 2 == 0 ? 0x1000001 : 0x0000005));
    }
    std::string noTeam = "Encounter: Loners";
    worldmapFixtureSet(mFixture.world, noTeam, "type_00", "pid:16777217");
    setEntries({ "Chance:1,Enc:Mixed And Loners" });
    ASSERT_EQ(load(), 0);

    const EncounterEntry &entry = wmEncounterTableList[0].entries[0];
    ASSERT_EQ(entry.groupsLength, 2);
    const EncounterBaseType &mixed = wmEncBaseTypeList[entry.groups[0].baseType];
    ASSERT_EQ(mixed.crittersLength, 10);
    for (int index = 0; index < mixed.crittersLength; index++) {
        // The even kinds have pid 0x1000001, a critter, and take team 16. The odd ones have pid 5,
        // an item, and keep -1 although the section has a team.
        EXPECT_EQ(mixed.critters[index].team, index % 2 == 0 ? 16 : -1) << index;
    }
    EXPECT_EQ(mixed.position, 0);  // unknown formation: the default
    EXPECT_EQ(mixed.spacing, 3);
    EXPECT_EQ(mixed.distance, 8);
    // A critter whose section has no team_num keeps -1.
    EXPECT_EQ(wmEncBaseTypeList[entry.groups[1].baseType].critters[0].team, -1);
}

// A reset has to bring back the tiles as the start left them, with the area around the starting
// place already revealed, and not simply clear them.
TEST_F(WorldmapTest, ResetClearsVisitsLikeAFreshStart)
{
    ASSERT_EQ(load(), 0);
    // Copied before the two changes below. A pointer would see the changes as well and the
    // comparison would prove nothing.
    std::vector<TileInfo> fresh(wmTileInfoList, wmTileInfoList + wmMaxTileNum);
    wmTileInfoList[0].subtiles[1][2].state = 2;
    wmTileInfoList[3].subtiles[5][6].state = 1;
    EXPECT_EQ(wmWorldMap_reset(), 0);
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        // Compares the whole structure, so a reset that disturbed the terrain, the chances or the
        // art number would show up along with the visited states.
        EXPECT_EQ(memcmp(&wmTileInfoList[tile], &fresh[tile], sizeof(TileInfo)), 0) << tile;
    }
}

// TearDown depends on this: it calls wmWorldMap_exit whatever the test did before.
TEST_F(WorldmapTest, ExitIsSafeAfterFailureAndTwice)
{
    worldmapFixtureRemoveSection(mFixture.cities, "Area 48");
    EXPECT_EQ(load(), WORLDMAP_INIT_FATAL);
    EXPECT_EQ(wmWorldMap_exit(), 0);
    EXPECT_EQ(wmWorldMap_exit(), 0);
    // The failed start had already read the maps; the exit has to bring their count back to 0.
    EXPECT_EQ(wmMaxMapNum, 0);
    EXPECT_EQ(wmMaxAreaNum, 0);
    // And the next start reads everything again.
    mFixture = worldmapFixtureDefault();
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(wmMaxAreaNum, WORLDMAP_AREA_COUNT);
}

// A walk mask holds one bit per pixel of a tile, set where the party cannot go. It checks the file
// layout first, then reading a pixel, then loading with its failures.
TEST_F(WorldmapTest, WalkMasks)
{
    // Chosen for the layout: both ends of the first byte, the start of the second and the very
    // last pixel of the tile.
    const std::vector<std::pair<int, int>> blocked = { { 0, 0 }, { 7, 0 }, { 8, 0 }, { 349, 299 } };
    std::vector<unsigned char> mask = worldmapFixtureWalkMask(blocked);
    // The bit rule over the file's own bytes.
    EXPECT_EQ(mask[0], 0x81);
    EXPECT_EQ(mask[1], 0x01);
    // A row takes 44 bytes, 350 bits rounded up to 352. Pixel 349 lies in byte 43 because 43 x 8 =
    // 344, at bit 5, which is 0x20.
    EXPECT_EQ(mask[299 * 44 + 43], 0x20);
    mDir.write("data/wrldmp00.msk", mask);
    // One byte less than the 300 x 44 = 13200 a mask needs.
    mDir.write("data/short.msk", std::vector<unsigned char>(mask.begin(), mask.end() - 1));
    worldmapFixtureSet(mFixture.world, "Tile 1", "walk_mask_name", "short");
    worldmapFixtureSet(mFixture.world, "Tile 2", "walk_mask_name", "absent");
    ASSERT_EQ(load(), 0);

    ASSERT_EQ(wmGrabTileWalkMask(0), 0);
    const unsigned char *data = wmTileInfoList[0].walkMaskData;
    ASSERT_NE(data, nullptr);
    // Takes the first and the last row, the two that hold the blocked pixels, and compares every
    // pixel in them.
    for (int y = 0; y < 300; y += 299) {
        for (int x = 0; x < 350; x++) {
            bool expected =
                std::find(blocked.begin(), blocked.end(), std::make_pair(x, y)) != blocked.end();
            EXPECT_EQ(wmWalkMaskIsBlocked(data, x, y), expected) << x << "," << y;
        }
    }
    // Column 350 falls on the two padding bits of the row and counts as open.
    EXPECT_FALSE(wmWalkMaskIsBlocked(data, 350, 0));
    // A second call finds the mask loaded and keeps the same memory, so the pointer in data stays
    // good.
    EXPECT_EQ(wmGrabTileWalkMask(0), 0);
    EXPECT_EQ(wmTileInfoList[0].walkMaskData, data);

    DebugCapture capture;
    EXPECT_EQ(wmGrabTileWalkMask(1), -1);
    // After a short file no half-filled mask is left behind for the walk to read.
    EXPECT_EQ(wmTileInfoList[1].walkMaskData, nullptr);
    EXPECT_TRUE(capture.contains("data\\short.msk holds 13199 of 13200 bytes"));
    EXPECT_EQ(wmGrabTileWalkMask(2), -1);
    EXPECT_TRUE(capture.contains("can't open data\\absent.msk"));
    // Having no mask is not an error: such a tile has nothing that blocks.
    EXPECT_EQ(wmGrabTileWalkMask(3), 0);  // no mask named
    // There are tiles 0 to 3, so 4 is refused.
    EXPECT_EQ(wmGrabTileWalkMask(4), -1);
}

// Conditions, parsed and evaluated at a set clock with known global variables and draws.
struct ConditionCase {
    const char *text;
    // 1930 is half past seven in the evening, the same form gameTimeGetHour returns.
    int time;     // hours * 100 + minutes
    int global5;  // global variable 5
    // The value wanted for a roll from 0 to 100. A term rand(n) holds when the roll is at most n:
    // rand(0) is true on 0 and false on 1.
    int draw;     // the roll of a random term, -1 when there is none
    bool expected;
    // The number of terms read, which can be smaller than the number written: unreadable terms and
    // a fourth term are not counted.
    int terms;
};

// Needs no files: a condition depends on the global variables, the clock and the random numbers,
// and SetUp puts its own of each in place.
class WorldmapConditionTest : public testing::TestWithParam<ConditionCase> {
protected:
    void SetUp() override
    {
        mSavedGlobals = gGameGlobalVars;
        mSavedLength = gGameGlobalVarsLength;
        // Points the game at ten zeros belonging to the fixture, so a term over global variable 5
        // has a known value.
        gGameGlobalVars = mGlobals;
        gGameGlobalVarsLength = 10;
        mSavedTime = gameTimeGetTime();
        randomInit();
    }

    void TearDown() override
    {
        // The array goes away with the fixture, so the game's own has to be put back here.
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedLength;
        gameTimeSetTime(mSavedTime);
    }

    int mGlobals[10] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    int *mSavedGlobals;
    int mSavedLength;
    unsigned int mSavedTime;
};

TEST_P(WorldmapConditionTest, EvaluatesAsWritten)
{
    const ConditionCase &c = GetParam();
    mGlobals[5] = c.global5;
    // Day 1 at the hour and minute.
    gameTimeSetTime(864000 + (c.time / 100) * 36000 + (c.time % 100) * 600);
    ASSERT_EQ(gameTimeGetHour(), c.time);

    // A copy the parser may work on: it takes a writable cursor and moves it along the text.
    std::string text = c.text;
    char *cursor = text.data();
    EncounterCondition condition = {};
    wmParseConditional(&cursor, &condition);
    EXPECT_EQ(condition.termsLength, c.terms);
    if (c.draw != -1) {
        // Seeding comes right before the evaluation, so the next roll is the term's own.
        randomSeedForDraws({ { 0, 100, c.draw } });
    }
    // No critter count is passed, as in the encounter roll; the last row of the table depends on
    // that.
    EXPECT_EQ(wmEvalConditional(&condition, nullptr), c.expected);
}

// T(rue) and F(alse) terms over global variable 5, which holds 1.
#define T "if(global(5) == 1)"
// Neighbouring string literals are joined by the compiler, so these macros build one text out of
// terms and links.
#define F "if(global(5) != 1)"

// The rows with links fit one reading: terms are taken in order, a false term before "and" ends
// with false, and otherwise the last term decides. So "F and T or T" is false, "T and F or T" is
// true and "T or F" is false. Three terms are kept, which is why a fourth, false one changes
// nothing.
const ConditionCase kConditions[] = {
    { "", 1200, 0, -1, true, 0 },
    { "if(global(5)==1)", 1200, 1, -1, true, 1 },
    { "IF(GLOBAL(5)==1)", 1200, 0, -1, false, 1 },
    { "if(rand(0))", 1200, 0, 0, true, 1 },
    { "if(rand(0))", 1200, 0, 1, false, 1 },
    { "if(rand(100))", 1200, 0, 100, true, 1 },
    { "if(time_of_day > 18)", 1930, 0, -1, true, 1 },
    { "if(time_of_day > 18)", 1845, 0, -1, false, 1 },
    { "if(days_played == 1)", 1200, 0, -1, true, 1 },
    { "if(days_played < 1)", 1200, 0, -1, false, 1 },
    { "if(global(3) _ 1)", 1200, 0, -1, false, 1 },
    { F " and " T " or " T, 1200, 1, -1, false, 3 },
    { T " and " F " or " T, 1200, 1, -1, true, 3 },
    { T " or " F, 1200, 1, -1, false, 2 },
    { F " or " T, 1200, 1, -1, true, 2 },
    { T " and " T " and " T " and " F, 1200, 1, -1, true, 3 },
    // The first "and" anywhere links, here the one in "rand(": the term behind it is lost.
    { F " or if(rand(30))", 1200, 1, -1, false, 1 },
    { T " or if(rand(30))", 1200, 1, -1, true, 1 },
    // An unknown atom is a term that is always true; text without "if" gives no terms.
    { "if(weather == 3)", 1200, 0, -1, true, 1 },
    { "when(global(5) == 1)", 1200, 0, -1, true, 0 },
    // Whatever stands between "if" and the parenthesis is not read.
    { "if global(5) == 0", 1200, 1, -1, true, 1 },
    { "if(global(5) ~ 0)", 1200, 1, -1, true, 0 },
    // Text that ends inside a term.
    { "if(", 1200, 0, -1, true, 1 },
    { "if(global(5) ==", 1200, 0, -1, true, 1 },
    { "if(global(", 1200, 0, -1, true, 0 },
    // A critter-count term has no count in the encounter roll.
    { "if(enctr(num_critters) < 100)", 1200, 0, -1, false, 1 },
};

#undef T
#undef F

// The rows have no names, so a failure gives the number of the row, counted from 0.
INSTANTIATE_TEST_SUITE_P(Texts, WorldmapConditionTest, testing::ValuesIn(kConditions));

// Looks at the parsed terms and links themselves, which the table above sees only through the
// result.
TEST(WorldmapConditionParse, TermsAndLinksAsRead)
{
    std::string text = "If(Global(17) == 2) and if(Rand(30)) and If(Player(Level) > 4) or "
                       "if(days_played < 9)";
    char *cursor = text.data();
    EncounterCondition condition = {};
    EXPECT_EQ(wmParseConditional(&cursor, &condition), 0);
    ASSERT_EQ(condition.termsLength, 3);
    EXPECT_EQ(condition.terms[0].kind, ENCOUNTER_CONDITION_GLOBAL);
    EXPECT_EQ(condition.terms[0].parameter, 17);
    EXPECT_EQ(condition.terms[0].op, ENCOUNTER_CONDITION_OPERATOR_EQUAL);
    EXPECT_EQ(condition.terms[0].value, 2);
    EXPECT_EQ(condition.terms[1].kind, ENCOUNTER_CONDITION_RANDOM);
    EXPECT_EQ(condition.terms[1].parameter, 30);
    EXPECT_EQ(condition.terms[2].kind, ENCOUNTER_CONDITION_PLAYER_LEVEL);
    EXPECT_EQ(condition.terms[2].op, ENCOUNTER_CONDITION_OPERATOR_GREATER_THAN);
    // There is one link fewer than terms: links[0] stands between terms 0 and 1, links[1] between
    // 1 and 2.
    EXPECT_EQ(condition.links[0], ENCOUNTER_CONDITION_LINK_AND);
    EXPECT_EQ(condition.links[1], ENCOUNTER_CONDITION_LINK_AND);
    // The fourth term is left in the text.
    EXPECT_STREQ(cursor, " or if(days_played < 9)");

    // A count is compared when the caller gives one.
    EncounterCondition count = {};
    std::string countText = "if(enctr(num_critters) > 2)";
    cursor = countText.data();
    wmParseConditional(&cursor, &count);
    // "Greater than" is strict: with a limit of 2, a count of 3 passes and a count of 2 does not.
    int three = 3;
    int two = 2;
    EXPECT_TRUE(wmEvalConditional(&count, &three));
    EXPECT_FALSE(wmEvalConditional(&count, &two));

    // The level belongs to the player's global stats, so it is reset at the end, or later tests
    // would start at level 5.
    pcSetStat(PC_STAT_LEVEL, 5);
    EncounterCondition level = {};
    std::string levelText = "if(player(level) > 4)";
    cursor = levelText.data();
    wmParseConditional(&cursor, &level);
    EXPECT_TRUE(wmEvalConditional(&level, nullptr));
    pcStatsReset();
}

// The state, its record and the queries over a set with a few things to find: map 3 is
// "abcdef", map 2 has no music and two entrances in area 2 (elevations 1 and 0, both off), area
// 4 is locked, areas 21 and 45 start on, map 0's sounds are "brdchirp:20, wind2:10".
class WorldmapStateTest : public WorldmapTest {
protected:
    // The base makes the default set, the lines here change it, and the load comes last, so the
    // changes are part of what wmWorldMap_init sees as the start.
    void SetUp() override
    {
        WorldmapTest::SetUp();
        mSavedDude = gDude;
        // There is no player unless a test supplies one, so that perks cannot affect what is
        // revealed or how fast the party travels.
        gDude = nullptr;
        // Clears the current map and any pending change of map, which are globals an earlier test
        // may have set.
        gMapHeader = MapHeader();
        gMapTransition = MapTransition {};
        worldmapFixtureSet(mFixture.maps, "Map 003", "map_name", "ABCDEF");
        worldmapFixtureRemoveKey(mFixture.maps, "Map 002", "music");
        worldmapFixtureSet(mFixture.maps, "Map 000", "ambient_sfx", "brdchirp:20, wind2:10");
        // The entrance for elevation 1 comes first and the one for 0 second, so a search by
        // elevation gives a different answer from taking the first entrance.
        worldmapFixtureSet(mFixture.cities, "Area 02", "entrance_0", "Off,10,10,Town2,1,100,0");
        worldmapFixtureSet(mFixture.cities, "Area 02", "entrance_1", "Off,20,20,Town2,0,200,0");
        worldmapFixtureSet(mFixture.cities, "Area 04", "lock_state", "On");
        worldmapFixtureSet(mFixture.cities, "Area 21", "start_state", "On");
        worldmapFixtureSet(mFixture.cities, "Area 45", "start_state", "On");
        ASSERT_EQ(load(), 0);
    }

    void TearDown() override
    {
        // Removed here for every test, including those that set a probe and never take it off
        // themselves.
        wmSetSeamProbe(nullptr);
        gMapHeader = MapHeader();
        gMapTransition = MapTransition {};
        gDude = mSavedDude;
        WorldmapTest::TearDown();
    }

    // Saves the present state and returns the file's bytes. Many tests compare two of these to
    // show that nothing, or nothing else, has changed. It uses EXPECT because GoogleTest's ASSERT
    // cannot be used in a function that returns a value.
    std::vector<unsigned char> saved()
    {
        XFile *stream = fileOpen("record.sav", "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(wmWorldMap_save(stream), 0);
        fileClose(stream);
        return readFileBytes(mDir.file("record.sav"));
    }

    // Writes the bytes as a save file and loads them, returning the load's result.
    int loadBytes(const std::vector<unsigned char> &bytes, int *markerPtr = nullptr)
    {
        mDir.write("record.sav", bytes);
        XFile *stream = fileOpen("record.sav", "rb");
        EXPECT_NE(stream, nullptr);
        int rc = wmWorldMap_load(stream);
        if (markerPtr != nullptr) {
            // Reads the next integer after the record. Getting the expected value shows that the
            // load consumed its own part of the file exactly, which matters because other records
            // follow in a real save.
            EXPECT_EQ(fileReadInt32(stream, markerPtr), 0);
        }
        fileClose(stream);
        return rc;
    }

    // The start already reveals the surroundings of the starting place; tests that count sub-tiles
    // need to begin at zero.
    static void clearVisits()
    {
        for (int tile = 0; tile < wmMaxTileNum; tile++) {
            for (auto &row : wmTileInfoList[tile].subtiles) {
                for (SubtileInfo &subtile : row) {
                    subtile.state = 0;
                }
            }
        }
    }

    // How many sub-tiles hold each visited state.
    static std::vector<int> visitCounts()
    {
        std::vector<int> counts(3, 0);
        for (int tile = 0; tile < wmMaxTileNum; tile++) {
            for (const auto &row : wmTileInfoList[tile].subtiles) {
                for (const SubtileInfo &subtile : row) {
                    // The state is used as an index, so this expects the values 0, 1 and 2 and
                    // nothing else.
                    counts[subtile.state]++;
                }
            }
        }
        return counts;
    }

    static int subtileState(int tile, int row, int column)
    {
        return wmTileInfoList[tile].subtiles[row][column].state;
    }

    Object *mSavedDude = nullptr;
};

// The record's values over this set at start, with the car at area 21 and 12000 fuel.
std::vector<int> startRecord()
{
    // The record as plain integers, for tests that replace one by its position. Item 1 is the
    // current area, 2 and 3 the party's place, 5 to 7 the encounter's map, table and entry, 9 the
    // car's area, 10 the fuel and 11 the number of areas that follow.
    std::vector<int> values = { 0, -1, 173, 122, 0, -1, -1, -1, 0, 21, 12000, 49 };
    for (int area = 0; area < 49; area++) {
        bool on = area < 3 || area == 21 || area == 45;
        // Five values for an area: x, y, state, visited state and number of entrances, then one
        // state for each entrance. Area 0 takes items 12 to 17, so area 1 begins at 18.
        values.insert(values.end(),
            { 100 + (area % 7) * 90, 80 + (area / 7) * 70, on ? 1 : 0, 0, area == 2 ? 2 : 1 });
        if (area == 2) {
            // Area 2 has two entrances, both off, and so takes seven items where the others take
            // six.
            values.insert(values.end(), { 0, 0 });
        } else {
            values.push_back(1);
        }
    }
    // Four tiles, two to a row. The areas end at item 306, so these are items 307 and 308 and the
    // first sub-tile is item 309.
    values.insert(values.end(), { 4, 2 });
    for (int tile = 0; tile < 4; tile++) {
        for (int row = 0; row < 6; row++) {
            for (int column = 0; column < 7; column++) {
                // The start (173, 122) is sub-tile (3, 2) of tile 0, revealed with radius 1.
                bool near = tile == 0 && row >= 1 && row <= 3 && column >= 2 && column <= 4;
                // 2 is visited and 1 merely seen. The start lies in column 173 / 50 = 3 and row
                // 122 / 50 = 2, with the eight around it seen.
                values.push_back(tile == 0 && row == 2 && column == 3 ? 2 : (near ? 1 : 0));
            }
        }
    }
    values.push_back(0);  // no used counters, and nothing after
    return values;
}

// First compares the saved bytes with a record built by hand, then changes many values and takes
// them through a save, a reset and a load.
TEST_F(WorldmapStateTest, RecordBytesAndRoundTrip)
{
    wmCarSetCurrentArea(21);
    wmGenData.carFuel = 12000;
    EXPECT_EQ(saved(), worldmapRecordBytes(startRecord()));

    wmGenData.timedEncounterDone = true;
    wmGenData.currentAreaId = 1;
    wmGenData.encounterIconIsVisible = true;
    wmGenData.encounterMapId = 3;
    wmGenData.encounterTableId = 1;
    wmGenData.encounterEntryId = 2;
    wmGenData.isInCar = true;
    wmSetPartyWorldPos(410, 330);
    wmAreaSetWorldPos(5, 600, 500);
    wmAreaSetVisibleState(5, 1, true);
    wmAreaMarkVisited(5);
    // Elevation 0 belongs to area 2's second entrance, which is checked again after the load.
    wmMapMarkMapEntranceState(2, 0, 1);
    // Two counters that differ from their starting values; the end of the record lists just such
    // counters.
    wmEncounterTableList[0].entries[0].counter = 0;
    wmEncounterTableList[1].entries[2].counter = 4;
    std::vector<unsigned char> record = saved();
    // The count 2, then table, entry and counter of each: entry 0 of table 0 is at 0, and entry 2
    // of table 1 at 4.
    std::vector<int> tail = { 2, 0, 0, 0, 1, 2, 4 };  // two triples
    ASSERT_GE(record.size(), tail.size() * 4);
    // Seven integers of four bytes make the last 28 bytes.
    EXPECT_TRUE(std::equal(record.end() - 28, record.end(), worldmapRecordBytes(tail).begin()));

    // Wipes the state in between, so the values found after the load must have come from the
    // record and not from memory.
    wmWorldMap_reset();
    EXPECT_EQ(wmCarCurrentArea(), -1);
    ASSERT_EQ(loadBytes(record), 0);
    // Saving again has to give the same bytes, which covers the values that are not checked one by
    // one here.
    EXPECT_EQ(saved(), record);
    EXPECT_EQ(wmCarCurrentArea(), 21);
    EXPECT_EQ(wmCarGasAmount(), 12000);
    EXPECT_EQ(wmAreaInfoList[5].x, 600);
    EXPECT_EQ(wmAreaVisitedState(5), 1);
    EXPECT_EQ(wmAreaInfoList[2].entrances[1].state, 1);
    EXPECT_EQ(wmEncounterTableList[1].entries[2].counter, 4);
}

// A record may come from a larger data set. Each item is read so the stream stays in step, but
// values for areas, entrances, tiles or entries that this set lacks are dropped.
TEST_F(WorldmapStateTest, LongerRecordIsReadWholeAndOnlyTheTablesTake)
{
    std::vector<int> values = { 1, 3, 500, 400, 0, 2, 1, 0, 0, -1, 700, 52 };
    for (int area = 0; area < 52; area++) {
        // Twelve entrances where area 0 has one: the first state is used and the other eleven are
        // skipped.
        int entrances = area == 0 ? 12 : 1;
        values.insert(values.end(), { 1000 + area, 2000 + area, 1, 2, entrances });
        values.insert(values.end(), entrances, 1);
    }
    // Six tiles in rows of three, against this set's four in rows of two.
    values.insert(values.end(), { 6, 3 });
    values.insert(values.end(), 6 * 42, 2);
    // Three counters: entry 1 of table 0 is taken, table 5 does not exist, and table 1 has no
    // entry 40. The last two are passed over without failing the load.
    values.insert(values.end(), { 3, 0, 1, 7, 5, 0, 9, 1, 40, 9 });
    values.push_back(0x12345678);  // the next record's first word

    int marker = 0;
    ASSERT_EQ(loadBytes(worldmapRecordBytes(values), &marker), 0);
    EXPECT_EQ(marker, 0x12345678);
    EXPECT_EQ(wmAreaInfoList[48].x, 1048);
    EXPECT_EQ(wmAreaInfoList[0].entrancesLength, 1);
    EXPECT_EQ(wmAreaInfoList[0].entrances[0].state, 1);
    // All 4 x 42 = 168 sub-tiles of this set are visited; the record's other two tiles went
    // nowhere.
    EXPECT_EQ(visitCounts(), std::vector<int>({ 0, 0, 4 * 42 }));
    EXPECT_EQ(wmEncounterTableList[0].entries[1].counter, 7);
    EXPECT_EQ(wmEncounterTableList[1].entries[0].counter, -1);
    EXPECT_EQ(wmGenData.worldPosX, 500);
    EXPECT_EQ(wmGenData.carFuel, 700);
}

struct HostileRecordCase {
    const char *name;
    size_t item;  // 0-based value to replace
    int value;
    // Goes into item 6, because whether an entry number is valid depends on the table beside it.
    // -2 leaves the table as it was.
    int tableValue;    // the encounter table alongside, when not -2
    const char *line;  // the refusal's line
};

// A bad record must be refused as a whole: the state before and after is compared by saving it, so
// even one field taken over before the refusal would show.
TEST_F(WorldmapStateTest, HostileOrShortRecordsChangeNothing)
{
    std::vector<int> good = startRecord();
    good[1] = 2;     // valid indexes everywhere
    // A value that differs from the present one, so that a record taken over in part, or the good
    // one at the end, can be noticed.
    good[18] = 555;  // area 1's x
    // Items are counted as laid out in startRecord: 14 and 15 are area 0's state and visited
    // state, 16 its entrance count, 17 its entrance, and 309 is the first sub-tile, with 309 + 41
    // the last one of tile 0.
    const HostileRecordCase cases[] = {
        { "current area past the table", 1, 49, -2, "world map: record: current area 49" },
        { "current area below -1", 1, -2, -2, "world map: record: current area -2" },
        { "car area past the table", 9, 49, -2, "world map: record: car area 49" },
        { "encounter map past the table", 5, 4, -2, "world map: record: encounter map 4" },
        { "encounter table past the table", 6, 2, -2, "world map: record: encounter table 2" },
        { "entry without a table", 7, 0, -1, "world map: record: encounter entry 0" },
        { "entry past the table's entries", 7, 3, 0, "world map: record: encounter entry 3" },
        { "negative area count", 11, -1, -2, "wmWorldMap_load: area count -1" },
        { "negative entrance count", 16, -5, -2, "wmWorldMap_load: entrance count -5" },
        { "fuel past a full tank", 10, 90000, -2, "world map: record: car fuel 90000" },
        { "fuel below empty", 10, -1, -2, "world map: record: car fuel -1" },
        { "area state 7", 14, 7, -2, "world map: record: area state 7" },
        { "area visited state 3", 15, 3, -2, "world map: record: area visited state 3" },
        { "entrance state 2", 17, 2, -2, "world map: record: entrance state 2" },
        { "entrance state -1", 17, -1, -2, "world map: record: entrance state -1" },
        { "sub-tile state 3", 309, 3, -2, "world map: record: sub-tile state 3" },
        { "sub-tile state -1", 309 + 41, -1, -2, "world map: record: sub-tile state -1" },
    };
    // The state to be kept. It is compared after each refusal, so the rows cannot build on one
    // another.
    std::vector<unsigned char> before = saved();
    for (const HostileRecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = good;
        values[c.item] = c.value;
        if (c.tableValue != -2) {
            values[6] = c.tableValue;
        }
        DebugCapture capture;
        EXPECT_EQ(loadBytes(worldmapRecordBytes(values)), -1);
        EXPECT_TRUE(capture.contains(c.line)) << capture.text();
        EXPECT_EQ(saved(), before);
    }

    std::vector<unsigned char> bytes = worldmapRecordBytes(good);
    // Cuts the record at every third byte, so the end falls between integers as well as inside
    // them.
    for (size_t length = 0; length < bytes.size(); length += 3) {
        SCOPED_TRACE(length);
        EXPECT_EQ(loadBytes(std::vector<unsigned char>(bytes.begin(), bytes.begin() + length)), -1);
        // Stops at the first cut that changes anything; the later ones would only repeat the
        // failure.
        ASSERT_EQ(saved(), before);
    }
    // The same record uncut and unspoiled does load, so each refusal above was due to its one
    // change.
    ASSERT_EQ(loadBytes(bytes), 0);
    EXPECT_EQ(wmAreaInfoList[1].x, 555);
}

// What the load refuses, the save does not write: -1 with the field's line and nothing written.
TEST_F(WorldmapStateTest, SaveRefusesWhatItsLoadWouldRefuse)
{
    struct Case {
        // The part of the log line after the common prefix; it also names the case.
        const char *line;
        // Writes the bad value straight into the tables, past the setters, which would refuse most
        // of them.
        std::function<void()> spoil;
    };

    const Case cases[] = {
        { "car area 21 out of range",
            [] {
                wmGenData.currentCarAreaId = 21;
                // Area 21 itself exists, so the table is shortened to make the car's area the
                // first one past its end.
                wmMaxAreaNum = 21;
            } },
        { "current area 49 out of range", [] { wmGenData.currentAreaId = 49; } },
        { "encounter map 4 out of range", [] { wmGenData.encounterMapId = 4; } },
        { "encounter entry 9 out of range",
            [] {
                wmGenData.encounterTableId = 1;
                wmGenData.encounterEntryId = 9;
            } },
        { "car fuel 80001 out of range", [] { wmSetSeamCarGas(WORLDMAP_CAR_FUEL_MAX + 1); } },
        { "area state 2 out of range", [] { wmAreaInfoList[48].state = 2; } },
        { "area visited state -1 out of range", [] { wmAreaInfoList[3].visitedState = -1; } },
        { "entrance state 5 out of range", [] { wmAreaInfoList[2].entrances[1].state = 5; } },
        { "sub-tile state 3 out of range", [] { wmTileInfoList[3].subtiles[5][6].state = 3; } },
    };
    std::vector<unsigned char> good = saved();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Loading the good record undoes the row before. The table length is not part of the
        // record and is put back separately below.
        ASSERT_EQ(loadBytes(good), 0);
        int areas = wmMaxAreaNum;
        c.spoil();
        DebugCapture capture;
        XFile *stream = fileOpen("refused.sav", "wb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(wmWorldMap_save(stream), -1);
        fileClose(stream);
        wmMaxAreaNum = areas;
        // An empty file shows that every value is checked before the first byte is written, so a
        // refused save leaves no partial record.
        EXPECT_TRUE(readFileBytes(mDir.file("refused.sav")).empty());
        EXPECT_TRUE(capture.contains(std::string("world map: record: ") + c.line))
            << capture.text();
    }
}

// A game without the world map, after one that had it, still saves: nothing of the earlier
// game's place is left to refuse.
TEST_F(WorldmapStateTest, ExitLeavesNoPlaceForTheNextGamesSave)
{
    // Left as it is, area 2 would be out of range once the exit has emptied the area table, and
    // the save would be refused.
    wmGenData.currentAreaId = 2;
    wmGenData.worldPosX = 300;
    ASSERT_EQ(wmWorldMap_exit(), 0);
    XFile *stream = fileOpen("after_exit.sav", "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(wmWorldMap_save(stream), 0);
    fileClose(stream);
}

TEST_F(WorldmapStateTest, NewGameRestoresTheStartTables)
{
    // Gives table 1 an entry with a counter, so the reset has a counter to restore to something
    // other than -1.
    worldmapFixtureSet(mFixture.world, "Encounter Table 1", "enc_01",
        "Chance:6%,Counter:3,Enc:(2-4) Raiders AMBUSH Player");
    // The second load of this test: SetUp loaded the set without the new entry.
    ASSERT_EQ(load(), 0);
    std::vector<unsigned char> atStart = saved();
    // The start writes its own state to worldmap.dat, in the same form as a save.
    EXPECT_EQ(readFileBytes(mDir.file("worldmap.dat")), atStart);

    enum Snapshot {
        PRESENT,
        DELETED,
        TRUNCATED
    };

    // The file is present, gone or cut in half, and the reset has to bring back the same start
    // each time, so it cannot depend on the file alone.
    for (Snapshot snapshot : { PRESENT, DELETED, TRUNCATED }) {
        SCOPED_TRACE(snapshot);
        // Changes one thing of each sort: a place, a state, an entrance, a counter, the fuel and
        // the revealed map.
        ASSERT_EQ(wmAreaSetWorldPos(5, 420, 310), 0);
        ASSERT_TRUE(wmAreaSetVisibleState(5, 1, false));
        wmMapMarkMapEntranceState(2, 1, 1);
        wmEncounterTableList[1].entries[1].counter = 2;
        wmGenData.carFuel = 10;
        wmSubTileMarkRadiusVisited(600, 500, 1);
        if (snapshot == DELETED) {
            std::filesystem::remove(mDir.file("worldmap.dat"));
        } else if (snapshot == TRUNCATED) {
            mDir.write("worldmap.dat",
                std::vector<unsigned char>(atStart.begin(), atStart.begin() + atStart.size() / 2));
        }
        EXPECT_EQ(wmWorldMap_reset(), 0);
        EXPECT_EQ(saved(), atStart);
        // The byte comparison covers this already; it is spelled out because a wrongly open area
        // is what a player would notice.
        EXPECT_EQ(wmAreaInfoList[5].state, 0);
    }
}

TEST_F(WorldmapStateTest, SnapshotThatCannotBeWrittenIsLogged)
{
    std::filesystem::remove(mDir.file("worldmap.dat"));
    // A folder with the file's name makes creating the file fail on any system. The start logs it
    // and still succeeds.
    std::filesystem::create_directory(mDir.file("worldmap.dat"));
    DebugCapture capture;
    ASSERT_EQ(load(), 0);
    EXPECT_TRUE(capture.contains("can't create worldmap.dat"));
    std::vector<unsigned char> atStart = saved();
    wmAreaSetVisibleState(5, 1, true);
    wmWorldMap_reset();
    EXPECT_EQ(saved(), atStart);
}

struct RevealCase {
    const char *name;
    int x;
    int y;
    int radius;
    // Sub-tiles left at state 1, seen from nearby.
    int seen;
    // Sub-tiles left at state 2: the one the position is in, or none when it lies outside the
    // world.
    int visited;
};

TEST_F(WorldmapStateTest, RevealAroundAPosition)
{
    // The world is 2 x 2 tiles: 700 x 600 pixels, 14 x 12 sub-tiles.
    const RevealCase cases[] = {
        { "top row", 175, 10, 1, 5, 1 },
        { "top-left corner", 0, 0, 1, 3, 1 },
        { "bottom-right corner", 699, 599, 1, 3, 1 },
        { "across a tile border", 340, 310, 1, 8, 1 },
        { "radius 2", 175, 160, 2, 24, 1 },
        { "radius 0", 175, 160, 0, 0, 1 },
        { "left of the world", -1, -1, 1, 0, 0 },
        { "right of the world", 700, 0, 1, 0, 0 },
        { "below the world", 0, 600, 1, 0, 0 },
    };
    for (const RevealCase &c : cases) {
        SCOPED_TRACE(c.name);
        clearVisits();
        EXPECT_EQ(wmSubTileMarkRadiusVisited(c.x, c.y, c.radius), 0);
        std::vector<int> counts = visitCounts();
        EXPECT_EQ(counts[1], c.seen);
        EXPECT_EQ(counts[2], c.visited);
        int state = -1;
        // Asking about a place outside the world is no failure: it answers 0 and state 0.
        EXPECT_EQ(wmSubTileGetVisitedState(c.x, c.y, &state), 0);
        EXPECT_EQ(state, c.visited != 0 ? 2 : 0);
    }
    clearVisits();
    wmSubTileMarkRadiusVisited(340, 310, 1);
    // Position (340, 310) is in the world's column 6 and row 6, so the square covers columns and
    // rows 5 to 7 and touches all four tiles. Column 7, row 6 is sub-tile (0, 0) of tile 3.
    EXPECT_EQ(subtileState(3, 0, 0), 1);  // the square reaches tile 3

    // A seen sub-tile stays seen, a visited one stays visited.
    clearVisits();
    wmTileInfoList[0].subtiles[0][0].state = 2;
    // Visits sub-tile (1, 1), whose square includes the visited (0, 0). Revealing may raise a
    // state but must not lower it.
    wmSubTileMarkRadiusVisited(60, 60, 1);
    EXPECT_EQ(subtileState(0, 0, 0), 2);
    EXPECT_EQ(subtileState(0, 1, 1), 2);
}

TEST_F(WorldmapStateTest, FillRunsToTheTileEdge)
{
    clearVisits();
    wmTileInfoList[3].subtiles[4][3].fill = 2;  // fill_s: the column above
    // Tile 3 begins at (350, 300); 175 and 225 within it are column 3 and row 4. With radius 0
    // nothing but the fill can add sub-tiles.
    wmSubTileMarkRadiusVisited(350 + 175, 300 + 225, 0);
    for (int row = 0; row <= 4; row++) {
        EXPECT_EQ(subtileState(3, row, 3), 2) << row;
    }
    // Rows 0 to 4 of that column make five, the visited one included.
    EXPECT_EQ(visitCounts()[2], 5);
    // Tile 1 lies above tile 3. Its bottom row would be next if the fill went on over the border.
    EXPECT_EQ(subtileState(1, 5, 3), 0);  // the tile above stays

    clearVisits();
    wmTileInfoList[3].subtiles[4][3].fill = 4;  // fill_w: the row to the left
    wmSubTileMarkRadiusVisited(350 + 175, 300 + 225, 0);
    for (int column = 0; column <= 3; column++) {
        EXPECT_EQ(subtileState(3, 4, column), 2) << column;
    }
    // Columns 0 to 3 of row 4.
    EXPECT_EQ(visitCounts()[2], 4);
}

TEST_F(WorldmapStateTest, WideViewPerkWidensTheReveal)
{
    // An empty object is enough as a player here, since only the perk is looked up.
    Object dude = {};
    gDude = &dude;
    for (int rank : { 0, 1 }) {
        SCOPED_TRACE(rank);
        if (rank == 1) {
            ASSERT_EQ(perkAddForce(gDude, 45), 0);
        }
        clearVisits();
        EXPECT_EQ(wmAreaMarkVisited(0), 1);  // at (100, 80): sub-tile (2, 1)
        // The radius grows from 1 to 2. From column 2 and row 1 that covers five columns and four
        // rows, the fifth being above the world: 20 sub-tiles instead of 9.
        EXPECT_EQ(visitCounts()[1] + visitCounts()[2], rank == 1 ? 4 * 5 : 9);
    }
    perkRemove(gDude, 45);
}

struct RecentreCase {
    int x;
    int y;
    int maxX;
    int maxY;
    int offsetX;
    int offsetY;
};

// A script may put the party anywhere: the view stays within its limits.
TEST_F(WorldmapStateTest, LoadRecentresTheView)
{
    // The view's offset is the party's place less 203 and 200, held between 0 and the limit: 500 -
    // 203 = 297. The rows at the ends of the integer range are there because that subtraction
    // would overflow: INT_MIN + 202 - 203 is one below the smallest int.
    const RecentreCase cases[] = {
        { 100, 80, 250, 157, 0, 0 },
        { 2000, 1500, 1650, 1057, 1650, 1057 },
        { 500, 400, 1650, 1057, 297, 200 },
        { 203, 200, 1650, 1057, 0, 0 },
        { 1852, 1256, 1650, 1057, 1649, 1056 },
        { 1853, 1257, 1650, 1057, 1650, 1057 },
        { -500, -1, 1650, 1057, 0, 0 },
        { 500, 400, 0, 0, 0, 0 },
        { INT_MIN, INT_MIN, 1650, 1057, 0, 0 },
        { INT_MIN + 202, INT_MIN + 199, 1650, 1057, 0, 0 },
        { INT_MAX, INT_MAX, 1650, 1057, 1650, 1057 },
        { INT_MIN, INT_MAX, 1650, 1057, 0, 1057 },
        { INT_MAX, INT_MIN, 1650, 1057, 1650, 0 },
    };
    for (const RecentreCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        wmSetPartyWorldPos(c.x, c.y);
        std::vector<unsigned char> record = saved();
        // The limits are set by hand after saving; the load uses whatever limits are in force.
        wmGenData.viewportMaxX = c.maxX;
        wmGenData.viewportMaxY = c.maxY;
        ASSERT_EQ(loadBytes(record), 0);
        EXPECT_EQ(wmWorldOffsetX, c.offsetX);
        EXPECT_EQ(wmWorldOffsetY, c.offsetY);
    }
}

struct QueryCase {
    const char *name;
    // Several rows pack a return value and a stored one into a single number, mostly as result x
    // 10 + state, so one integer checks both.
    std::function<int()> call;
    int expected;
};

// The rows share one state and run from top to bottom, and some rely on an earlier one, such as
// map 2 being known once its entrance has been switched on. Keep the order when adding rows.
TEST_F(WorldmapStateTest, QueriesAndSetters)
{
    // The questions about resting and the wrist computer are about the current map, which is map 0
    // here.
    gMapHeader.index = 0;
    char buffer[64];
    char name[] = "ABCDEF.MAP";
    const QueryCase cases[] = {
        { "map count", [] { return wmMapMaxCount(); }, 4 },
        { "name at the map count",
            [&] {
                strcpy(buffer, "old");
                // 9 is -1 + 10: the call fails and the old text in the buffer is replaced by an
                // empty one.
                return wmMapIdxToName(4, buffer, sizeof(buffer)) + (buffer[0] == '\0' ? 10 : 0);
            },
            9 },
        { "name of map 3",
            [&] {
                return wmMapIdxToName(3, buffer, sizeof(buffer)) + strcmp(buffer, "abcdef.MAP");
            },
            0 },
        { "match in capitals",
            [&] { return wmMapMatchNameToIdx(name) * 10 + strcmp(name, "abcdef.map"); }, 30 },
        { "match of a lookup name",
            [&] {
                strcpy(buffer, "Town3.map");
                // Only file names match; the lookup name that maps.txt also gives is not accepted
                // here.
                return wmMapMatchNameToIdx(buffer);
            },
            -1 },
        { "map 1 is not saved", [] { return wmMapIdxIsSaveable(1); }, 0 },
        { "map 4 is no map", [] { return wmMapIdxIsSaveable(4); }, 0 },
        { "rest on elevation 3", [] { return wmMapCanRestHere(3); }, 0 },
        { "rest on elevation 2", [] { return wmMapCanRestHere(2); }, 1 },
        { "wrist computer before movie 3", [] { return wmMapTabrixActive(); }, 0 },
        { "area of map 2",
            [] {
                int area = -1;
                return wmMatchAreaContainingMapIdx(2, &area) * 10 + area;
            },
            2 },
        { "area of a map in none",
            [] {
                int area = -1;
                // -10 is -1 x 10 + 0: without a match the area is set to 0, so a caller has to
                // look at the result and not at the area.
                return wmMatchAreaContainingMapIdx(3, &area) * 10 + area;
            },
            -10 },
        { "entrance, any elevation",
            [] {
                // Elevation -1 takes the first entrance to the map, whatever elevation it leads
                // to.
                return wmMapMarkMapEntranceState(2, -1, 1) * 10
                    + wmAreaInfoList[2].entrances[0].state;
            },
            1 },
        { "entrance, elevation 0",
            [] {
                return wmMapMarkMapEntranceState(2, 0, 1) * 10
                    + wmAreaInfoList[2].entrances[1].state;
            },
            1 },
        { "entrance, no elevation 2", [] { return wmMapMarkMapEntranceState(2, 2, 1); }, -1 },
        { "entrance of an unsaved map", [] { return wmMapMarkMapEntranceState(1, 0, 1); }, -1 },
        { "entrance of map 4", [] { return wmMapMarkMapEntranceState(4, 0, 1); }, -1 },
        { "map 2 known once its first entrance is on", [] { return wmMapIsKnown(2); }, 1 },
        { "unsaved map visit", [] { return wmMapMarkVisited(1); }, 0 },
        { "visited 2 on an unknown area",
            [] { return wmAreaMarkVisitedState(1, 2) * 10 + wmAreaVisitedState(1); }, 11 },
        { "visited state of an area that is off",
            [] {
                // The setter may store a value for an area that is off, but the query answers 0 as
                // long as the area is not on.
                wmAreaMarkVisitedState(3, 2);
                return wmAreaVisitedState(3);
            },
            0 },
        { "area 1 known", [] { return wmAreaIsKnown(1); }, 1 },
        { "mark area 49", [] { return wmAreaMarkVisitedState(49, 1); }, 0 },
        { "locked area",
            [] { return wmAreaSetVisibleState(4, 1, false) * 10 + wmAreaInfoList[4].state; }, 0 },
        { "locked area, forced",
            [] { return wmAreaSetVisibleState(4, 1, true) * 10 + wmAreaInfoList[4].state; }, 11 },
        { "visible state of area -1", [] { return wmAreaSetVisibleState(-1, 1, true); }, 0 },
        { "area at (0, 0)", [] { return wmAreaSetWorldPos(6, 0, 0); }, 0 },
        { "area at (699, 599)", [] { return wmAreaSetWorldPos(6, 699, 599); }, 0 },
        { "area at (700, 0)", [] { return wmAreaSetWorldPos(6, 700, 0); }, -1 },
        { "area at (0, 600)", [] { return wmAreaSetWorldPos(6, 0, 600); }, -1 },
        { "area at (-1, 0)", [] { return wmAreaSetWorldPos(6, -1, 0); }, -1 },
        { "area 49 anywhere", [] { return wmAreaSetWorldPos(49, 1, 1); }, -1 },
        { "area 6 kept its last place", [] { return wmAreaInfoList[6].x + wmAreaInfoList[6].y; },
            699 + 599 },
        { "fuel that fits in part",
            [] {
                wmGenData.carFuel = 78000;
                // 78000 + 5000 goes past the full tank of 80000. The call returns 2000, the part
                // that went in, whereas it returns 0 when everything fits, as the next row shows.
                return wmCarFillGas(5000) * 100000 + wmCarGasAmount();
            },
            2000 * 100000 + 80000 },
        { "fuel that fits",
            [] {
                wmGenData.carFuel = 100;
                return wmCarFillGas(5000) * 100000 + wmCarGasAmount();
            },
            5100 },
        { "fuel taken out stops at empty",
            [] {
                wmGenData.carFuel = 100;
                return wmCarFillGas(-5000) * 100000 + wmCarGasAmount();
            },
            0 },
        { "current area past the table reads none",
            [] {
                wmGenData.currentAreaId = 60;
                int area = 0;
                // The call succeeds and gives -1 for the area: an impossible stored number is read
                // as standing in no area.
                return wmGetPartyCurArea(&area) * 10 + area;
            },
            -1 },
        { "car area past the table reads none",
            [] {
                // The setter ignores 49, and nothing earlier in this test placed the car, so the
                // answer is -1.
                wmCarSetCurrentArea(49);
                return wmCarCurrentArea();
            },
            -1 },
        { "no out value for the area", [] { return wmGetPartyCurArea(nullptr); }, -1 },
        { "state outside the world",
            [] {
                int state = -1;
                return wmSubTileGetVisitedState(-5, 10, &state) * 10 + state;
            },
            0 },
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

// Scripts are written by modders, so a bad number must fail and also leave a line naming the call
// and the number.
TEST_F(WorldmapStateTest, ScriptSettersLogBadAreas)
{
    DebugCapture capture;
    EXPECT_FALSE(wmAreaSetVisibleState(49, 1, true));
    EXPECT_TRUE(capture.contains("wmAreaSetVisibleState: area 49 is not one of the 49 areas"));
    EXPECT_EQ(wmTeleportToArea(-3), -1);
    EXPECT_TRUE(capture.contains("wmTeleportToArea: area -3"));
    EXPECT_EQ(wmMapMarkMapEntranceState(7, 0, 1), -1);
    EXPECT_TRUE(capture.contains("map 7 is not one of the 4 maps"));
}

// What the setters a script reaches store, the record keeps and loads again; what its load
// refuses, they refuse, and the state stays as it was.
TEST_F(WorldmapStateTest, WhatTheScriptSettersStoreLoadsAgain)
{
    // Takes the values on both sides of each limit and the ends of the integer range.
    for (int value : { INT_MIN, -2, -1, 0, 1, 2, 3, 48, 49, INT_MAX }) {
        SCOPED_TRACE(value);
        // Puts valid, known values back for each pass, so a refused value can be told from one
        // that was stored.
        wmAreaInfoList[1].visitedState = 1;
        wmAreaInfoList[2].entrances[1].state = 1;
        wmCarSetCurrentArea(21);
        DebugCapture capture;
        bool visited = wmAreaMarkVisitedState(1, value) == 1;
        bool entrance = wmMapMarkMapEntranceState(2, 0, value) == 0;
        wmCarSetCurrentArea(value);
        EXPECT_EQ(visited, value >= 0 && value <= 2);
        EXPECT_EQ(entrance, value >= 0 && value <= 1);
        EXPECT_EQ(wmAreaInfoList[1].visitedState, visited ? value : 1);
        EXPECT_EQ(wmAreaInfoList[2].entrances[1].state, entrance ? value : 1);
        // The car accepts -1 as well, which stands for no area. The other two setters start at 0.
        EXPECT_EQ(wmGenData.currentCarAreaId, value >= -1 && value < 49 ? value : 21);
        if (!visited || !entrance) {
            EXPECT_TRUE(capture.contains("out of range")) << capture.text();
        }

        // Whatever was accepted or refused above, the state must be one that saves, loads and
        // saves again unchanged.
        std::vector<unsigned char> record = saved();
        ASSERT_EQ(loadBytes(record), 0) << capture.text();
        EXPECT_EQ(saved(), record);
    }
}

// Standing in area 45 replaces it by area 46: the one goes off, the other goes on, counts as
// visited and is revealed on the map.
TEST_F(WorldmapStateTest, AreaEventOfArea45)
{
    wmCheckGameAreaEvents();
    // The first call does nothing, because the party is not in area 45 yet.
    EXPECT_EQ(wmAreaInfoList[45].state, 1);  // not there yet
    wmGenData.currentAreaId = 45;
    // Cleared so that the visited sub-tile found at the end was revealed by the event.
    clearVisits();
    EXPECT_EQ(wmCheckGameAreaEvents(), 0);
    EXPECT_EQ(wmAreaInfoList[45].state, 0);
    EXPECT_EQ(wmAreaInfoList[46].state, 1);
    EXPECT_EQ(wmAreaInfoList[46].visitedState, 1);
    int state = 0;
    wmSubTileGetVisitedState(wmAreaInfoList[46].x, wmAreaInfoList[46].y, &state);
    EXPECT_EQ(state, 2);
}

// This and the next functions are a font that draws nothing and has fixed measures, which the
// display monitor needs in order to break its lines without real font files.
int monitorLineHeight()
{
    return 10;
}

int monitorWidth(const char *text)
{
    // Seven pixels for each character, in agreement with monitorCharacterWidth.
    return 7 * (int)strlen(text);
}

int monitorCharacterWidth(int)
{
    return 7;
}

int monitorZero()
{
    return 0;
}

int monitorZeroForText(const char *)
{
    return 0;
}

TEST_F(WorldmapStateTest, TakingTheCar)
{
    // Answers for the one font number the monitor uses. It is local to the test, so it has to be
    // taken out of the font manager before the test returns.
    FontManager font = { DISPLAY_MONITOR_FONT, DISPLAY_MONITOR_FONT, [](int) {},
        [](unsigned char *, const char *, int, int, int) {}, monitorLineHeight, monitorWidth,
        monitorCharacterWidth, monitorWidth, monitorZero, monitorZeroForText, monitorZero };
    ASSERT_EQ(fontManagerAdd(&font), 0);
    ASSERT_EQ(displayMonitorInit(), 0);

    // With an empty tank the party does not get the car: a message is shown, no change of map is
    // asked for and the party stays on foot.
    wmGenData.carFuel = 0;
    EXPECT_EQ(wmCarGiveToParty(), -1);
    bool shown = false;
    for (const auto &line : gDisplayMonitorLines) {
        shown = shown || strstr(line, "The car has") != nullptr;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(gMapTransition.map, 0);
    EXPECT_FALSE(wmGenData.isInCar);

    // The smallest amount that counts as having fuel.
    wmGenData.carFuel = 1;
    wmAreaInfoList[21].visitedState = 2;
    EXPECT_EQ(wmCarGiveToParty(), 0);
    EXPECT_EQ(gMapTransition.map, -2);
    EXPECT_EQ(gMapTransition.elevation, 0);
    // Success asks for the change to map -2, puts the party in the car and takes area 21 off the
    // map, clearing its visited state, since the car no longer waits there.
    EXPECT_TRUE(wmGenData.isInCar);
    EXPECT_EQ(wmAreaInfoList[21].state, 0);
    EXPECT_EQ(wmAreaInfoList[21].visitedState, 0);

    displayMonitorExit();
    // Has to follow displayMonitorExit, which may still use the font, and precede the end of the
    // test, which destroys it.
    fontManagerReset();
}

TEST_F(WorldmapStateTest, TeleportCentresTheMarkerOnTheCircle)
{
    // Kept whole and put back at the end, because the art cache and the language are shared by all
    // tests.
    SystemSettings system = settings.system;
    settings.system.art_cache_size = 8;
    settings.system.language = "english";
    std::vector<std::string> names(339, "none.frm");
    // The circles are interface art 336 for small areas and 338 for large ones; their sizes decide
    // where the marker goes. The filler name has no file behind it.
    names[336] = "wrldcirs.frm";
    names[338] = "wrldcirl.frm";
    FrmFrame small = { 20, 20, 0, 0, std::vector<unsigned char>(20 * 20, 1) };
    FrmFrame large = { 40, 30, 0, 0, std::vector<unsigned char>(40 * 30, 1) };
    mDir.write("art/intrface/wrldcirs.frm", frmBuild(frmSingleDirection({ small })).bytes);
    mDir.write("art/intrface/wrldcirl.frm", frmBuild(frmSingleDirection({ large })).bytes);
    mDir.write("art/intrface/intrface.lst", artListBuild(names));
    // The other art folders get an empty list, so artInit finds one in each.
    for (const char *folder : { "items", "critters", "scenery", "walls", "tiles", "misc", "inven",
             "heads", "backgrnd", "mervane" }) {
        mDir.write(std::string("art/") + folder + "/" + folder + ".lst",
            artListBuild(std::vector<std::string>()));
    }
    ASSERT_EQ(artInit(), 0);

    wmGenData.isWalking = true;
    wmGenData.walkDestinationX = 400;
    EXPECT_EQ(wmTeleportToArea(1), 0);  // large, at (190, 80)
    // The area's x plus half the circle's width gives its middle, and 22 is taken off because
    // positions are kept relative to the view's left edge in the window, 21 for the top. So x
    // becomes 190 + 20 - 22 = 188.
    EXPECT_EQ(wmGenData.worldPosX, 190 + 20 - 22);
    EXPECT_EQ(wmGenData.worldPosY, 80 + 15 - 21);
    // The jump also drops a walk in progress, or the party would go on towards the old destination
    // from the new place.
    EXPECT_FALSE(wmGenData.isWalking);
    EXPECT_EQ(wmGenData.walkDestinationX, 0);
    int area = -1;
    wmGetPartyCurArea(&area);
    EXPECT_EQ(area, 1);
    EXPECT_EQ(wmTeleportToArea(0), 0);  // small, at (100, 80)
    EXPECT_EQ(wmGenData.worldPosX, 100 + 10 - 22);
    EXPECT_EQ(wmGenData.worldPosY, 80 + 10 - 21);
    EXPECT_EQ(wmTeleportToArea(49), -1);
    wmGetPartyCurArea(&area);
    // A refused teleport leaves the party in the area it was in.
    EXPECT_EQ(area, 0);

    artExit();
    settings.system = system;
}

TEST_F(WorldmapStateTest, AmbientSoundsRollAndNightNames)
{
    gMapHeader.index = 0;  // brdchirp:20, wind2:10
    EXPECT_EQ(wmSfxMaxCount(), 2);
    // The chances add up to 30 and the roll goes from 0 to 30. Rolls 0 to 19 give the first sound,
    // 20 to 29 the second, and 30 is past both and gives none.
    const std::pair<int, int> rolls[] = { { 0, 0 }, { 19, 0 }, { 20, 1 }, { 29, 1 }, { 30, -1 } };
    for (const auto &[roll, index] : rolls) {
        SCOPED_TRACE(roll);
        randomSeedForDraws({ { 0, 30, roll } });
        EXPECT_EQ(wmSfxRollNextIdx(), index);
    }

    // Daytime runs from 6:01 to just before 18:00. Outside it the bird's name is exchanged for a
    // cricket, while the wind keeps its name.
    const std::pair<int, const char *> times[] = { { 600, "cricket1" }, { 601, "brdchirp" },
        { 1759, "brdchirp" }, { 1800, "cricket1" }, { 0, "cricket1" } };
    for (const auto &[time, expected] : times) {
        SCOPED_TRACE(time);
        gameTimeSetTime((unsigned int)((time / 100) * 36000 + (time % 100) * 600 + 864000));
        char *sound = nullptr;
        ASSERT_EQ(wmSfxIdxName(0, &sound), 0);
        EXPECT_STREQ(sound, expected);
        ASSERT_EQ(wmSfxIdxName(1, &sound), 0);
        EXPECT_STREQ(sound, "wind2");
    }
    char *sound = (char *)"x";
    EXPECT_EQ(wmSfxIdxName(2, &sound), -1);
    // A bad index also clears the caller's pointer, so a name from an earlier call is not played
    // by mistake.
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(wmSfxIdxName(0, nullptr), -1);

    gMapHeader.index = 4;
    EXPECT_EQ(wmSfxMaxCount(), -1);
    EXPECT_EQ(wmSfxRollNextIdx(), -1);
    EXPECT_EQ(wmSfxIdxName(0, &sound), -1);
}

// Name and value of each call reported through the probe. It is global because the probe is a
// plain function that cannot hold a reference to a test.
std::vector<std::pair<std::string, int>> gWorldmapCalls;

TEST_F(WorldmapStateTest, MapMusic)
{
    wmSetSeamProbe([](const char *call, int value) { gWorldmapCalls.emplace_back(call, value); });
    gWorldmapCalls.clear();
    {
        DebugCapture capture;
        // The state fixture removed map 2's music key, so there is nothing to start.
        gMapHeader.index = 2;  // no music
        EXPECT_EQ(wmMapMusicStart(), -1);
        EXPECT_TRUE(capture.contains("\nWorldMap Error: Couldn't start map Music!"));
    }

    gMapHeader.index = 0;
    gWorldmapCalls.clear();
    DebugCapture capture;
    // Music for a map other than the current one is stored and nothing starts playing.
    EXPECT_EQ(wmSetMapMusic(1, "07desert"), 0);  // not the current map
    EXPECT_STREQ(wmMapInfoList[1].music, "07desert");
    EXPECT_TRUE(gWorldmapCalls.empty());
    EXPECT_EQ(wmSetMapMusic(0, "0123456789012345678901234567890123456789xyz"), 0);
    // 43 characters are given and 39 kept, which with the closing zero makes a field of 40.
    EXPECT_STREQ(wmMapInfoList[0].music, "012345678901234567890123456789012345678");
    EXPECT_TRUE(capture.contains("\nwmSetMapMusic: 0, 0123456789"));
    ASSERT_EQ(gWorldmapCalls.size(), 1u);
    EXPECT_EQ(gWorldmapCalls[0].first, "wmMapMusicStart");
    EXPECT_EQ(wmSetMapMusic(4, "x"), -1);
    EXPECT_EQ(wmSetMapMusic(-1, "x"), -1);
    EXPECT_EQ(wmSetMapMusic(0, nullptr), -1);
}

// ---- Travel ----

// The event runner the travel clock calls: when it ran, and what it answers.
std::vector<unsigned int> gRunnerTimes;
// What recordingRunner returns when an event was due. 1 plays a handler that asks the travel to
// stop.
int gRunnerAnswer;

int recordingRunner()
{
    // Has to be worked out before the events are processed, since processing takes the due event
    // off the queue. A next time of 0 means the queue is empty.
    bool due = queueGetNextEventTime() != 0 && queueGetNextEventTime() <= gameTimeGetTime();
    gRunnerTimes.push_back(gameTimeGetTime());
    queueProcessEvents();
    // A run with nothing due answers 0, so the extra call at the end of a frame does not stop the
    // travel.
    return due ? gRunnerAnswer : 0;
}

std::vector<std::string> gSeamCalls;

// Keeps the names of the calls and drops their values. It serves the tests that ask only whether
// the town map was opened.
void recordSeamCall(const char *call, int)
{
    gSeamCalls.push_back(call);
}

// The world of the default set (2 x 2 tiles, 700 x 600) with the window's art: circles of 24,
// 40 and 60 pixels, a party marker of 13. Areas on: 0 (small, at 100, 80), 1 and 2 (large, at
// 190, 80 and 280, 80), 21 (small, at 100, 290) and 45.
class WorldmapTravelTest : public WorldmapStateTest {
protected:
    void SetUp() override
    {
        WorldmapStateTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the set-up would go on with tables that are not loaded.
        if (HasFatalFailure()) {
            return;
        }
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        settings.system.language = "english";
        // The art files have to be in place before artInit reads their lists.
        writeArt();
        ASSERT_EQ(artInit(), 0);
        mSavedVars = gGameGlobalVars;
        mSavedVarsLength = gGameGlobalVarsLength;
        // The car tests use variables up to 456, so the array needs more room than the ten of the
        // condition tests.
        mVars.assign(600, 0);
        gGameGlobalVars = mVars.data();
        gGameGlobalVarsLength = (int)mVars.size();
        queueInit();
        gameTimeSetTime(1000);
        // The fraction of a tick carried between frames is global and would shift the times
        // expected by the next test.
        gGameTimeIncRemainder = 0.0;
        for (int terrain = 0; terrain < wmMaxTerrainTypes; terrain++) {
            // On difficulty 1 each step moves one pixel, so steps and pixels can be counted as the
            // same thing.
            wmTerrainTypeList[terrain].difficulty = 1;
        }
        // Gives tile 0 the mask it names, with nothing blocked. A test may write another before it
        // walks, since the mask is read during the walk.
        mDir.write("data/wrldmp00.msk", worldmapFixtureWalkMask({}));
        wmWorldOffsetX = 0;
        wmWorldOffsetY = 0;
        wmGenData.isInCar = false;
        gRunnerTimes.clear();
        gRunnerAnswer = 0;
        gSeamCalls.clear();
        _game_user_wants_to_quit = 0;
    }

    void TearDown() override
    {
        wmSetSeamEventRunner(nullptr);
        queueExit();
        artExit();
        // mVars is destroyed with the fixture, so the game must stop using it here.
        gGameGlobalVars = mSavedVars;
        gGameGlobalVarsLength = mSavedVarsLength;
        settings.system = mSystem;
        WorldmapStateTest::TearDown();
    }

    void writeArt()
    {
        // The place in the list is the art's number. Numbers not given a picture keep a name
        // without a file, and the tests for missing art use one of them, 430.
        std::vector<std::string> names(450, "none.frm");
        for (const auto &[index, piece] : worldmapInterfaceArt(true)) {
            names[index] = piece.name;
            mDir.write("art/intrface/" + piece.name, piece.bytes);
        }
        for (int tile = 0; tile < 4; tile++) {
            WorldmapArtPiece piece = worldmapTileArt("wrldtl" + std::to_string(tile) + ".frm",
                tile % 2 == 0 ? WORLDMAP_TERRAIN_DESERT : WORLDMAP_TERRAIN_MOUNTAINS, tile);
            names[200 + tile] = piece.name;
            mDir.write("art/intrface/" + piece.name, piece.bytes);
        }
        // The town maps of areas 0 to 2.
        for (int area = 0; area < 3; area++) {
            // Guards against the town maps taking the place of a picture that the window needs,
            // should the interface art grow.
            ASSERT_EQ(names[150 + area], "none.frm");
            WorldmapArtPiece piece = worldmapTileArt(
                "town" + std::to_string(area) + ".frm", WORLDMAP_TERRAIN_DESERT, area);
            names[150 + area] = piece.name;
            mDir.write("art/intrface/" + piece.name, piece.bytes);
        }
        // The message box: its button frame and its two backgrounds.
        const std::tuple<int, int, int> boxes[] = { { 209, 96, 28 }, { 217, 345, 150 },
            { 218, 280, 120 } };
        for (const auto &[index, width, height] : boxes) {
            KitImage image = kitImage(width, height);
            kitPanel(image, 0, 0, width, height, KIT_WOOD, false, 2);
            names[index] = "box" + std::to_string(index) + ".frm";
            mDir.write("art/intrface/" + names[index],
                frmBuild(frmSingleDirection({ kitFrame(image) })).bytes);
        }
        // The words on the buttons of the message box, which the encounter's question needs as
        // well.
        mDir.write("text/english/game/DBOX.MSG", "{100}{}{DONE}\n{101}{}{YES}\n{102}{}{NO}\n");
        WorldmapArtPiece label = worldmapLabelArt("wmlabel.frm", "TOWN");
        // The label for the area tabs. No area uses it until NineTabsScrollWithinTheStrip assigns
        // it.
        names[420] = label.name;
        mDir.write("art/intrface/" + label.name, label.bytes);
        // Written last, once all the names have their places.
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        for (const char *folder : { "items", "critters", "scenery", "walls", "tiles", "misc",
                 "inven", "heads", "backgrnd", "mervane" }) {
            mDir.write(std::string("art/") + folder + "/" + folder + ".lst",
                artListBuild(std::vector<std::string>()));
        }
    }

    // Sets the place directly, without revealing anything, moving the view or updating the current
    // area, so a test changes those on its own terms.
    static void placeParty(int x, int y)
    {
        wmGenData.worldPosX = x;
        wmGenData.worldPosY = y;
    }

    // Single steps, without the game time, fuel and reveal that come with a whole travel frame.
    static void steps(int count)
    {
        for (int step = 0; step < count; step++) {
            wmPartyWalkingStep();
        }
    }

    SystemSettings mSystem;
    std::vector<int> mVars;
    int *mSavedVars = nullptr;
    int mSavedVarsLength = 0;
};

struct WalkCase {
    const char *name;
    int fromX, fromY, toX, toY;
    // The middle is checked too, because a walk that went along one axis first and then the other
    // would reach the same end.
    int halfX, halfY;  // after half the steps
};

// Covers each direction with either axis the longer one, and the two straight lines, for which one
// difference is 0.
TEST_F(WorldmapTravelTest, WalksBresenhamLinesEveryWay)
{
    const WalkCase cases[] = {
        { "x-major right and down", 100, 100, 110, 104, 105, 102 },
        { "x-major left and up", 200, 200, 190, 196, 195, 198 },
        { "y-major down and left", 100, 100, 96, 110, 98, 105 },
        { "y-major up and right", 100, 200, 104, 190, 102, 195 },
        { "straight left", 150, 150, 140, 150, 145, 150 },
        { "straight up", 150, 150, 150, 140, 150, 145 },
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        placeParty(c.fromX, c.fromY);
        wmGenData.currentAreaId = 1;
        wmPartyInitWalking(c.toX, c.toY);
        EXPECT_TRUE(wmGenData.isWalking);
        // Setting out takes the party out of its area at once, before the first step.
        EXPECT_EQ(wmGenData.currentAreaId, -1);
        // The distance is the longer of the two differences, 10 in every row here, and is the
        // number of steps the walk takes.
        EXPECT_EQ(wmGenData.walkDistance, 10);
        steps(5);
        EXPECT_EQ(wmGenData.worldPosX, c.halfX);
        EXPECT_EQ(wmGenData.worldPosY, c.halfY);
        steps(5);
        EXPECT_EQ(wmGenData.worldPosX, c.toX);
        EXPECT_EQ(wmGenData.worldPosY, c.toY);
        EXPECT_FALSE(wmGenData.isWalking);
        EXPECT_EQ(wmGenData.walkDestinationX, 0);
        EXPECT_EQ(wmGenData.walkDestinationY, 0);
        // More steps after the arrival must not carry the party past its destination.
        steps(3);  // nothing left
        EXPECT_EQ(wmGenData.worldPosX, c.toX);
    }
}

TEST_F(WorldmapTravelTest, TerrainDifficultySlowsTheWalk)
{
    // Four steps move 4, 3, 2 and 1 pixels on difficulty 1 to 4; 5 never; 0 counts as 1.
    const int moved[] = { 4, 4, 3, 2, 1, 0, 0 };
    for (int difficulty = 0; difficulty <= 6; difficulty++) {
        SCOPED_TRACE(difficulty);
        wmTerrainTypeList[0].difficulty = difficulty;
        placeParty(100, 100);  // desert, the first terrain
        wmPartyInitWalking(200, 100);
        steps(4);
        EXPECT_EQ(wmGenData.worldPosX - 100, moved[difficulty]);
        // Only steps that move use up distance, so a slow walk takes more steps but still ends at
        // the same place: after 3 moves of 4 steps, 97 remain.
        EXPECT_EQ(wmGenData.walkDistance, 100 - moved[difficulty]);
    }
}

TEST_F(WorldmapTravelTest, BlockedStepsStopTheWalk)
{
    // A set mask bit at (90, 70): the party stops before it, its centre in area 0.
    mDir.write("data/wrldmp00.msk", worldmapFixtureWalkMask({ { 90, 70 } }));
    // Ten pixels before the blocked one: nine steps move and the tenth is refused, leaving the
    // party at 89.
    placeParty(80, 70);
    wmPartyInitWalking(120, 70);
    steps(15);
    EXPECT_EQ(wmGenData.worldPosX, 89);
    EXPECT_FALSE(wmGenData.isWalking);
    EXPECT_EQ(wmGenData.walkDistance, 0);
    EXPECT_EQ(wmGenData.walkDestinationX, 0);
    // The stop works out the area anew. The party's centre is (89 + 22, 70 + 21) = (111, 91),
    // inside the 24-pixel circle at (100, 80).
    EXPECT_EQ(wmGenData.currentAreaId, 0);

    // The world's edges block too: a script's destination outside it, a tab near the edge.
    struct EdgeCase {
        int fromX, fromY, toX, toY, stopX, stopY;
    };

    // The world reaches from 0 to 699 and from 0 to 599, and the party may stand on the outermost
    // pixel but not beyond it.
    const EdgeCase edges[] = {
        { 3, 50, -10, 50, 0, 50 },
        { 400, 2, 400, -30, 400, 0 },
        { 695, 300, 720, 300, 699, 300 },
        { 100, 596, 100, 650, 100, 599 },
    };
    for (const EdgeCase &c : edges) {
        SCOPED_TRACE(c.toX);
        placeParty(c.fromX, c.fromY);
        wmPartyInitWalking(c.toX, c.toY);
        // Many more steps than the distance to the edge, to show that the party stays there once
        // stopped.
        steps(100);
        EXPECT_EQ(wmGenData.worldPosX, c.stopX);
        EXPECT_EQ(wmGenData.worldPosY, c.stopY);
        EXPECT_FALSE(wmGenData.isWalking);
        EXPECT_EQ(wmGenData.walkDistance, 0);
    }
}

TEST_F(WorldmapTravelTest, ViewFollowsTheWalkWithinItsLimits)
{
    ASSERT_EQ(wmGenData.viewportMaxX, 250);
    ASSERT_EQ(wmGenData.viewportMaxY, 157);
    // The view starts 5 pixels from its right limit and 3 from the top, while the walk goes 10
    // each way: it follows until it reaches a limit and then stays.
    wmWorldOffsetX = 245;
    wmWorldOffsetY = 3;
    placeParty(400, 200);
    wmPartyInitWalking(410, 190);
    steps(10);
    EXPECT_EQ(wmWorldOffsetX, 250);
    EXPECT_EQ(wmWorldOffsetY, 0);

    // A party outside the view brings the view to it.
    wmWorldOffsetX = 0;
    wmWorldOffsetY = 0;
    placeParty(600, 500);
    wmPartyInitWalking(610, 500);
    // Centred on (600, 500) the view would lie at (397, 300), which the limits bring back to (250,
    // 157). This happens when the walk begins, before any step.
    EXPECT_EQ(wmWorldOffsetX, 250);
    EXPECT_EQ(wmWorldOffsetY, 157);
}

TEST_F(WorldmapTravelTest, FuelBurntPerFrame)
{
    struct FuelCase {
        bool v453, v455, v456;
        int burnt;
    };

    // Variable 453 halves the use, 455 takes a tenth off and 456 nine tenths, and they combine.
    // With all three the exact amount is 4.5, and the fraction is dropped.
    const FuelCase cases[] = {
        { false, false, false, 100 },
        { false, true, false, 90 },
        { false, false, true, 10 },
        { false, true, true, 9 },
        { true, false, false, 50 },
        { true, true, false, 45 },
        { true, false, true, 5 },
        { true, true, true, 4 },
    };
    for (const FuelCase &c : cases) {
        mVars[453] = c.v453;
        mVars[455] = c.v455;
        mVars[456] = c.v456;
        wmGenData.carFuel = 1000;
        EXPECT_EQ(wmCarUseGas(100), 0);
        EXPECT_EQ(1000 - wmGenData.carFuel, c.burnt) << c.v453 << c.v455 << c.v456;
    }
    // Burning more than is left empties the tank and does not go below zero.
    wmGenData.carFuel = 3;
    mVars[453] = mVars[455] = mVars[456] = 0;
    wmCarUseGas(100);
    EXPECT_EQ(wmGenData.carFuel, 0);
}

TEST_F(WorldmapTravelTest, CarStepsPerFrame)
{
    struct CarCase {
        bool v439, v455, v456;
        int moved;
    };

    // Four steps a frame, one more for variable 439, one for 455 and three for 456: with all of
    // them 4 + 1 + 1 + 3 = 9.
    const CarCase cases[] = {
        { false, false, false, 4 },
        { true, false, false, 5 },
        { false, true, false, 5 },
        { false, false, true, 7 },
        { true, true, true, 9 },
    };
    for (const CarCase &c : cases) {
        SCOPED_TRACE(c.moved);
        mVars[439] = c.v439;
        mVars[455] = c.v455;
        mVars[456] = c.v456;
        wmGenData.isInCar = true;
        // A full tank, so that the fuel burnt in the frame cannot end the drive early.
        wmGenData.carFuel = WORLDMAP_CAR_FUEL_MAX;
        placeParty(100, 200);
        wmPartyInitWalking(300, 200);
        EXPECT_EQ(wmPartyTravelFrame(5000), 0);
        EXPECT_EQ(wmGenData.worldPosX - 100, c.moved);
        EXPECT_TRUE(wmGenData.isInCar);
    }
}

TEST_F(WorldmapTravelTest, WalkingTakesGameTimeAndHealsOncePerSecond)
{
    Object dude = {};
    gDude = &dude;
    for (int rank : { 0, 1 }) {
        SCOPED_TRACE(rank);
        if (rank == 1) {
            ASSERT_EQ(perkAddForce(gDude, 43), 0);
        }
        clearVisits();
        gameTimeSetTime(1000);
        gGameTimeIncRemainder = 0.0;
        // The healing is seen through the redraws of the hit points. Only the difference is used,
        // since the count runs on from earlier tests.
        int renders = interfaceGetSeamCounts().hitPointRenders;
        placeParty(100, 200);
        wmPartyInitWalking(200, 200);
        int frames = 0;
        // Each pass begins far later than the one before ended, so the healing timer of the first
        // cannot hold back the second.
        unsigned int now = 100000 * (rank + 1);
        // The upper limit ends the loop if the walk never arrives; the check of 100 frames then
        // fails.
        while (wmGenData.isWalking && frames < 1000) {
            now += 20;
            EXPECT_EQ(wmPartyTravelFrame(now), 0);
            frames++;
        }
        EXPECT_EQ(frames, 100);
        // A frame on foot takes 18000 ticks, and 100 of them make 1800000. Perk 43 takes a quarter
        // off: 13500 a frame, 1350000 in all.
        EXPECT_EQ(gameTimeGetTime() - 1000, rank == 0 ? 1800000u : 1350000u);
        // 2000 ms of frames 20 ms apart: healed at the first and 1020 ms later, not again.
        EXPECT_EQ(interfaceGetSeamCounts().hitPointRenders - renders, 2);
        int state = 0;
        wmSubTileGetVisitedState(200, 200, &state);
        EXPECT_EQ(state, 2);
        // The walk ends in the open, with the centre at (222, 221), so the party is in no area.
        EXPECT_EQ(wmGenData.currentAreaId, -1);
    }
    perkRemove(gDude, 43);
}

TEST_F(WorldmapTravelTest, FastTravelFractionsAreCarried)
{
    Object dude = {};
    gDude = &dude;
    ASSERT_EQ(perkAddForce(gDude, 43), 0);
    // Starts with a fraction left over from before. A quarter of 18000 is a whole number, 4500, so
    // the fraction must come through unchanged.
    gGameTimeIncRemainder = 0.75;
    placeParty(100, 200);
    wmPartyInitWalking(200, 200);
    wmPartyTravelFrame(0);
    EXPECT_EQ(gameTimeGetTime() - 1000, 18000u - 4500u);
    EXPECT_DOUBLE_EQ(gGameTimeIncRemainder, 0.75);
    perkRemove(gDude, 43);
}

TEST_F(WorldmapTravelTest, RunningOutOfFuel)
{
    // Outside every area: area 21 is put down centred on the party.
    wmGenData.isInCar = true;
    // Enough for one frame at 100 and half of another. The second frame still moves its four
    // pixels, so the party stops at 308.
    wmGenData.carFuel = 150;
    placeParty(300, 400);
    wmPartyInitWalking(400, 400);
    EXPECT_EQ(wmPartyTravelFrame(0), 0);
    EXPECT_EQ(wmGenData.carFuel, 50);
    EXPECT_TRUE(wmGenData.isInCar);
    EXPECT_EQ(wmPartyTravelFrame(0), 0);
    EXPECT_EQ(wmGenData.carFuel, 0);
    EXPECT_FALSE(wmGenData.isInCar);
    EXPECT_FALSE(wmGenData.isWalking);
    EXPECT_EQ(wmGenData.worldPosX, 308);
    EXPECT_EQ(wmGenData.currentAreaId, 21);
    EXPECT_EQ(wmCarCurrentArea(), 21);
    // Centre on centre: the marker is 13 wide and the small circle 24, so with whole-number halves
    // x is 308 + 6 - 12 = 302.
    EXPECT_EQ(wmAreaInfoList[21].x, 308 + 13 / 2 - 24 / 2);
    EXPECT_EQ(wmAreaInfoList[21].y, 400 + 13 / 2 - 24 / 2);
    EXPECT_EQ(wmAreaInfoList[21].state, 1);
    EXPECT_EQ(wmAreaInfoList[21].visitedState, 1);

    // Inside an area the car stays there.
    wmGenData.isInCar = true;
    wmGenData.carFuel = 100;
    placeParty(180, 70);  // centre (202, 91): area 1
    wmPartyInitWalking(250, 70);
    wmPartyTravelFrame(0);
    EXPECT_EQ(wmGenData.currentAreaId, 1);
    // The car is left in the area where the party stands and area 21 is not moved there.
    EXPECT_EQ(wmCarCurrentArea(), 1);
}

// Without an area 21 the car waits at the nearest area, and the game saves and loads; a party a
// script put at the ends of the number range runs dry there too.
TEST_F(WorldmapTravelTest, RunningOutOfFuelWithoutAreaForTheCar)
{
    struct Case {
        // The length the area table is cut to for this row. With 21 there are areas 0 to 20, so
        // area 21 is missing.
        int areas;
        int x;
        int y;
        int area;  // where the party stands
        int carArea;
    };

    // Areas lie 90 pixels apart in rows of 7 from (100, 80), 70 pixels between rows.
    const Case cases[] = {
        { 21, 300, 400, -1, 16 },
        { 21, 620, 100, -1, 6 },
        { 5, 620, 100, -1, 4 },
        { 21, INT_MAX - 2, INT_MAX - 2, -1, 20 },
        { 21, INT_MIN, INT_MIN, -1, 0 },
        { 49, INT_MAX - 2, INT_MAX - 2, -1, 21 },
    };
    int areas = wmMaxAreaNum;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.areas << " areas, " << c.x << ", " << c.y);
        wmMaxAreaNum = c.areas;
        wmGenData.isInCar = true;
        // Exactly one frame's fuel, so a single frame runs the tank dry.
        wmGenData.carFuel = 100;
        placeParty(c.x, c.y);
        wmPartyInitWalking(400, 400);
        wmPartyTravelFrame(0);
        EXPECT_FALSE(wmGenData.isInCar);
        EXPECT_EQ(wmGenData.currentAreaId, c.area);
        EXPECT_EQ(wmCarCurrentArea(), c.carArea);

        std::vector<unsigned char> record = saved();
        // Loaded while the table is still short: the car's area must be valid for the set in use,
        // or the player could not load the saved game.
        EXPECT_EQ(loadBytes(record), 0);
        EXPECT_EQ(wmCarCurrentArea(), c.carArea);
        wmMaxAreaNum = areas;
    }
}

TEST_F(WorldmapTravelTest, EventDueInsideAFrameRunsAtItsTime)
{
    wmSetSeamEventRunner(recordingRunner);
    gMapHeader.name[0] = '\0';
    for (int answer : { 0, 1 }) {
        SCOPED_TRACE(answer);
        gameTimeSetTime(1000);
        gRunnerTimes.clear();
        gRunnerAnswer = answer;
        // Due 5000 ticks from 1000, so at 6000, inside the 18000 ticks that the frame adds.
        ASSERT_EQ(queueAddEvent(5000, nullptr, nullptr, EVENT_TYPE_AMBIENT_SOUND_EFFECT), 0);
        placeParty(100, 200);
        wmPartyInitWalking(200, 200);
        wmPartyTravelFrame(0);
        // The event ran at its time; a handler asking to stop drops the rest of the frame.
        ASSERT_GE(gRunnerTimes.size(), 1u);
        EXPECT_EQ(gRunnerTimes[0], 6000u);
        // With answer 0 the runner is called at 6000 and again at the frame's end, 19000. With 1
        // the clock stays at 6000.
        EXPECT_EQ(gRunnerTimes.size(), answer == 0 ? 2u : 1u);
        EXPECT_EQ(gameTimeGetTime(), answer == 0 ? 19000u : 6000u);
    }
    // With nothing due the frame's time is added at once.
    gRunnerTimes.clear();
    gameTimeSetTime(1000);
    wmPartyTravelFrame(0);
    EXPECT_EQ(gRunnerTimes, std::vector<unsigned int>({ 19000u }));
}

TEST_F(WorldmapTravelTest, EnteringWhereThePartyStands)
{
    wmSetSeamProbe(recordSeamCall);
    // A number that none of the calls should give, so an output left untouched would be noticed.
    int map = 5;

    // Outside every area: map 0.
    wmGenData.currentAreaId = -1;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_EQ(map, 0);

    // Area 2's entrances are both off: entrance 0 is switched on and taken.
    wmGenData.currentAreaId = 2;
    // 1 stands for known but not yet entered. Entering raises it to 2, and from then on the town
    // map is used.
    wmAreaInfoList[2].visitedState = 1;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_EQ(map, 2);
    // Without this an area with all its entrances off could not be entered at all.
    EXPECT_EQ(wmAreaInfoList[2].entrances[0].state, 1);
    EXPECT_EQ(wmAreaInfoList[2].visitedState, 2);

    // The first open entrance.
    wmGenData.currentAreaId = 1;
    wmAreaInfoList[1].visitedState = 1;
    wmAreaInfoList[1].entrancesLength = 2;
    wmAreaInfoList[1].entrances[0].state = 0;
    // Copies the first entrance, then opens the copy and gives it another map, so the choice
    // between the two shows in the map returned.
    wmAreaInfoList[1].entrances[1] = wmAreaInfoList[1].entrances[0];
    wmAreaInfoList[1].entrances[1].state = 1;
    wmAreaInfoList[1].entrances[1].map = 3;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_EQ(map, 3);

    // A later visit of an area with a town map opens it: without the window it cannot be.
    wmGenData.currentAreaId = 2;
    // Area 2 now has the visited state 2 from the first entry above. The call goes to the town
    // map, which fails here and leaves -1 as the map.
    EXPECT_EQ(wmPartyEnterHere(&map), -1);
    EXPECT_EQ(map, -1);
    EXPECT_EQ(gSeamCalls, std::vector<std::string>({ "wmTownMapFunc" }));

    // An area without entrances cannot be entered.
    wmGenData.currentAreaId = 1;
    wmAreaInfoList[1].visitedState = 1;
    wmAreaInfoList[1].entrancesLength = 0;
    EXPECT_EQ(wmPartyEnterHere(&map), -1);

    // The car stays in the area entered, or in the first area with an entrance to the map.
    wmAreaInfoList[1].entrancesLength = 1;
    wmAreaInfoList[1].entrances[0].state = 1;
    wmAreaInfoList[1].visitedState = 1;
    wmGenData.isInCar = true;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_FALSE(wmGenData.isInCar);
    EXPECT_EQ(wmCarCurrentArea(), 1);
    wmGenData.isInCar = true;
    // In no area the map is 0, so the car goes to the first area with an entrance to that map,
    // which is area 0.
    wmGenData.currentAreaId = -1;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_EQ(wmCarCurrentArea(), 0);
}

TEST_F(WorldmapTravelTest, KeysScrollAndWalkToTabs)
{
    int map = -1;
    placeParty(400, 300);
    EXPECT_EQ(wmInterfaceHandleKey(327, &map), 0);  // Home
    // Centres on the party: 400 - 203 = 197 and 300 - 200 = 100.
    EXPECT_EQ(wmWorldOffsetX, 197);
    EXPECT_EQ(wmWorldOffsetY, 100);

    struct ScrollCase {
        int fromX, fromY, code, x, y;
    };

    // 328, 331, 336 and 333 move the view up, left, down and right by 20 pixels, or by less where
    // a limit is nearer: 245 goes to 250.
    const ScrollCase scrolls[] = {
        { 0, 0, 328, 0, 0 },
        { 0, 30, 328, 0, 10 },
        { 10, 0, 331, 0, 0 },
        { 0, 0, 336, 0, 20 },
        { 0, 150, 336, 0, 157 },
        { 100, 0, 333, 120, 0 },
        { 245, 0, 333, 250, 0 },
    };
    for (const ScrollCase &c : scrolls) {
        SCOPED_TRACE(c.code);
        wmWorldOffsetX = c.fromX;
        wmWorldOffsetY = c.fromY;
        wmInterfaceHandleKey(c.code, &map);
        EXPECT_EQ(wmWorldOffsetX, c.x);
        EXPECT_EQ(wmWorldOffsetY, c.y);
    }

    // The tab buttons: places 0 to 3 hold areas 1, 2, 5 (off) and 21 (unknown).
    wmAreaInfoList[1].visitedState = 1;
    wmAreaInfoList[2].visitedState = 1;
    // Builds the list of tabs by hand, since there is no window to build it. It uses the game's
    // allocator because the game frees this list itself when the window closes.
    wmLabelList = (int *)internal_malloc(sizeof(int) * 10);
    wmLabelList[0] = 1;
    wmLabelList[1] = 2;
    wmLabelList[2] = 5;
    wmLabelList[3] = 21;
    wmLabelCount = 4;
    wmAreaInfoList[21].visitedState = 0;
    wmGenData.currentAreaId = 2;
    wmGenData.mousePressedOnParty = true;
    placeParty(400, 300);
    // None of these starts a walk: 351 is the area the party is in, 352 is off, 353 unknown, and
    // 354 and 356 are past the four places filled.
    for (int code : { 351, 352, 353, 354, 356 }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(wmInterfaceHandleKey(code, &map), 0);
        EXPECT_FALSE(wmGenData.isWalking);
    }
    EXPECT_EQ(wmInterfaceHandleKey(350, &map), 0);  // area 1, large at (190, 80)
    EXPECT_TRUE(wmGenData.isWalking);
    // The middle of the 60-pixel circle, less the view's place in the window: 190 + 30 - 22 = 198.
    EXPECT_EQ(wmGenData.walkDestinationX, 190 + 30 - 22);
    EXPECT_EQ(wmGenData.walkDestinationY, 80 + 30 - 21);
    // A walk begun by a tab drops a half-finished click on the party, or the later release would
    // enter the area.
    EXPECT_FALSE(wmGenData.mousePressedOnParty);
    EXPECT_EQ(map, -1);
    internal_free(wmLabelList);
    // Cleared after freeing, so that closing the interface later does not free the list a second
    // time.
    wmLabelList = nullptr;
    wmLabelCount = 0;

    // The town map key: only standing in a visited area with a town map.
    wmSetSeamProbe(recordSeamCall);
    wmGenData.isWalking = false;
    wmGenData.currentAreaId = 2;
    wmAreaInfoList[2].visitedState = 2;
    // The letter works in either case. Area 2 gets as far as opening its town map, which fails
    // without a window; area 21 has none, so the key does nothing there.
    EXPECT_EQ(wmInterfaceHandleKey('t', &map), -1);  // no window to show it in
    wmGenData.currentAreaId = 21;
    EXPECT_EQ(wmInterfaceHandleKey('T', &map), 0);
    EXPECT_EQ(gSeamCalls, std::vector<std::string>({ "wmTownMapFunc" }));
}

// Pressing and releasing are separate events: entering needs both on the party, and a walk needs a
// release elsewhere without a press on the party before it.
TEST_F(WorldmapTravelTest, MouseWalksAndEntersAtTheParty)
{
    int map = -1;
    placeParty(300, 300);
    wmWorldOffsetX = 100;
    wmWorldOffsetY = 100;
    wmGenData.currentAreaId = -1;
    // The party shows at window (222, 221): a press beside it, a release on it, enters.
    EXPECT_EQ(wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_DOWN, 225, 218, &map), 0);
    EXPECT_TRUE(wmGenData.mousePressedOnParty);
    EXPECT_EQ(wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_UP, 222, 221, &map), 0);
    EXPECT_FALSE(wmGenData.mousePressedOnParty);
    // The party stands outside every area, so entering gives map 0.
    EXPECT_EQ(map, 0);

    // Released off the party after pressing it: nothing.
    map = -1;
    wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_DOWN, 222, 221, &map);
    wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_UP, 300, 221, &map);
    EXPECT_EQ(map, -1);
    // The release cleared the flag without starting a walk, so a player can press, change their
    // mind and move away.
    EXPECT_FALSE(wmGenData.isWalking);

    // A click elsewhere in the view walks there; outside the view does nothing.
    wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_UP, 480, 100, &map);
    EXPECT_FALSE(wmGenData.isWalking);
    wmInterfaceHandleMouse(MOUSE_EVENT_LEFT_BUTTON_UP, 322, 221, &map);
    EXPECT_TRUE(wmGenData.isWalking);
    // Window to world: 322 - 22 + 100 = 400 and 221 - 21 + 100 = 300.
    EXPECT_EQ(wmGenData.walkDestinationX, 400);
    EXPECT_EQ(wmGenData.walkDestinationY, 300);

    // The wheel over the view scrolls it.
    wmInterfaceHandleWheel(200, 200, 0, 1);
    // One notch moves the view 20 pixels, upwards for a positive y and to the left for a negative
    // x.
    EXPECT_EQ(wmWorldOffsetY, 80);
    wmInterfaceHandleWheel(200, 200, -1, -1);
    EXPECT_EQ(wmWorldOffsetX, 80);
    EXPECT_EQ(wmWorldOffsetY, 100);
    wmInterfaceHandleWheel(600, 400, 0, 1);  // neither the view nor the tabs
    EXPECT_EQ(wmWorldOffsetY, 100);
}

// ---- The window ----

std::vector<std::string> gDrawnTexts;

// Leaves the buffer as it is, so comparisons of pixels are not disturbed by names.
void recordText(unsigned char *, const char *text, int, int, int)
{
    gDrawnTexts.push_back(text);
}

int textWidth(const char *text)
{
    return 6 * (int)strlen(text);
}

int textZero()
{
    return 0;
}

int textCharacterWidth(int)
{
    return 6;
}

// The circle test relies on this height when it works out the lowest place a name may have.
int textLineHeight()
{
    return 8;
}

int textZeroForText(const char *)
{
    return 0;
}

// Covers font 101 alone, the one made current in the window fixture's SetUp.
FontManager gRecordingFont = { 101, 101, [](int) {}, recordText, textLineHeight, textWidth,
    textCharacterWidth, textWidth, textZero, textZeroForText, textZero };

// The milliseconds the game sees while travelClock is installed. Time stands still until a test
// moves it.
unsigned int gTravelClock;

uint32_t travelClock()
{
    return gTravelClock;
}

// The window on a 640 x 480 test screen with black at palette index 201.
class WorldmapWindowTest : public WorldmapTravelTest {
protected:
    void SetUp() override
    {
        WorldmapTravelTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Entry 0 is changed below and the table is shared by all tests, so the whole of it is
        // kept for TearDown.
        mColors.assign(_colorTable, _colorTable + COLOR_TABLE_SIZE);
        // A small text font, which has to be in the folder before the window manager starts.
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        // Tells TearDown that there is a window manager to close. If the start fails, the ASSERT
        // leaves it false.
        mWindows = true;
        _colorTable[0] = TEST_BLACK;
        ASSERT_EQ(fontManagerAdd(&gRecordingFont), 0);
        fontSetCurrent(101);
        gDrawnTexts.clear();
        gameTimeSetTime(1000);
        gTravelClock = 5000;
        // From here on the throttles for scrolling and for encounter rolls follow the test's
        // variable.
        compatSetTimeProc(travelClock);
    }

    void TearDown() override
    {
        // Comes first, while the window manager, the fonts and the art that the window uses still
        // exist.
        wmInterfaceExit();
        compatSetTimeProc(nullptr);
        isoDisable();  // the window's closing starts the map view
        if (mWindows) {
            windowManagerExit();
        }
        textFontsExit();
        fontManagerReset();
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        std::copy(mColors.begin(), mColors.end(), _colorTable);
        WorldmapTravelTest::TearDown();
    }

    static unsigned char pixel(int x, int y)
    {
        // Reads the window's own buffer, one byte per pixel in rows of 640.
        return wmBkWinBuf[y * 640 + x];
    }

    // A frame of interface art, as the art cache holds it.
    static std::vector<unsigned char> artFrame(int index, int frame, int *widthPtr)
    {
        CacheEntry *handle = nullptr;
        Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle);
        EXPECT_NE(art, nullptr);
        std::vector<unsigned char> pixels;
        if (art != nullptr) {
            *widthPtr = artGetWidth(art, frame, 0);
            unsigned char *data = artGetFrameData(art, frame, 0);
            pixels.assign(data, data + *widthPtr * artGetHeight(art, frame, 0));
            artUnlock(handle);
        }
        return pixels;
    }

    // Counts the area buttons that are switched off. Their codes are 350 to 356, one for each of
    // the seven places.
    static int disabledTabButtons()
    {
        int disabled = 0;
        for (Button *button = windowGetWindow(wmBkWin)->buttonListHead; button != nullptr;
             button = button->next) {
            if (button->leftUpCode >= 350 && button->leftUpCode <= 356
                && (button->flags & BUTTON_DISABLED) != 0) {
                disabled++;
            }
        }
        return disabled;
    }

    std::vector<unsigned char> mColors;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mWindows = false;
};

TEST_F(WorldmapWindowTest, FuelGauge)
{
    wmGenData.isInCar = true;
    ASSERT_EQ(wmInterfaceInit(), 0);

    struct GaugeCase {
        int fuel;
        int filled;  // rows from the bottom alternating 196 and 14
    };

    // The filled height is the fuel's share of 70 rows, rounded down to an even number: 40000 of
    // 80000 would be 35 and gives 34, 2300 gives 2 and 1000 gives 0.
    for (GaugeCase c : { GaugeCase { WORLDMAP_CAR_FUEL_MAX, 70 }, GaugeCase { 1000, 0 },
             GaugeCase { 40000, 34 }, GaugeCase { 2300, 2 } }) {
        SCOPED_TRACE(c.fuel);
        wmGenData.carFuel = c.fuel;
        wmRefreshInterfaceOverlay(false);
        for (int row = 0; row < 70; row++) {
            int fromTop = row - (70 - c.filled);
            // Counted from the top of the filled part, every second row is lit in 196. The rows
            // between and everything above are 14.
            int expected = fromTop >= 0 && fromTop % 2 == 0 ? 196 : 14;
            ASSERT_EQ(pixel(500, 339 + row), expected) << row;
        }
    }
}

TEST_F(WorldmapWindowTest, DialAndDateFromTheClock)
{
    // 3 days and 14:30 into the game.
    gameTimeSetTime(3 * 864000 + 14 * 36000 + 30 * 600);
    ASSERT_EQ(wmInterfaceInit(), 0);
    int hour = gameTimeGetHour();
    ASSERT_EQ(hour, 1430);

    int width = 0;
    // The dial has a picture for each hour, beginning at noon: 14 hours gives (14 + 12) % 24 = 2.
    std::vector<unsigned char> dial = artFrame(365, (14 + 12) % 24, &width);
    int checked = 0;
    for (size_t index = 0; index < dial.size(); index++) {
        // Colour 0 is transparent, so what lies behind shows there and cannot be compared.
        if (dial[index] != 0) {
            ASSERT_EQ(pixel(532 + (int)index % width, 48 + (int)index / width), dial[index]);
            checked++;
        }
    }
    // Makes sure that the loop compared something; an empty picture would pass without this.
    EXPECT_GT(checked, 100);

    int month = 0;
    int day = 0;
    int year = 0;
    gameTimeGetDate(&month, &day, &year);
    std::vector<unsigned char> digits = artFrame(82, 0, &width);
    // The digits stand side by side in one picture, 9 pixels apart, so digit d begins at column 9
    // x d.
    auto digitAt = [&](int x, int digit) {
        for (int y = 0; y < 17; y++) {
            for (int column = 0; column < 9; column++) {
                if (pixel(x + column, 12 + y) != digits[y * width + 9 * digit + column]) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(digitAt(487, day / 10));
    EXPECT_TRUE(digitAt(496, day % 10));
    // The year is split from the highest digit down, in the order it is drawn.
    const int yearDigits[4] = { year / 1000 % 10, year / 100 % 10, year / 10 % 10, year % 10 };
    const int timeDigits[4] = { 1, 4, 3, 0 };
    for (int place = 0; place < 4; place++) {
        EXPECT_TRUE(digitAt(549 + 9 * place, yearDigits[place])) << place;
        EXPECT_TRUE(digitAt(594 + 9 * place, timeDigits[place])) << place;
    }
    std::vector<unsigned char> months = artFrame(129, 0, &width);
    for (int y = 0; y < 14; y++) {
        for (int x = 0; x < 29; x++) {
            // The names of the months are stacked in one picture 15 rows apart, and 14 rows of 29
            // pixels are compared.
            ASSERT_EQ(pixel(513 + x, 13 + y), months[(15 * (month - 1) + y) * width + x]);
        }
    }
}

TEST_F(WorldmapWindowTest, FogOfOneSubtile)
{
    // Sub-tile (6, 5) of tile 0 shows at window (322, 271) to (371, 320).
    ASSERT_EQ(wmInterfaceInit(), 0);
    SubtileInfo &subtile = wmTileInfoList[0].subtiles[5][6];
    // Fully visited first, to get the plain picture that the other two states are compared with.
    subtile.state = 2;
    wmInterfaceRefresh();
    std::vector<unsigned char> seen;
    for (int y = 271; y < 321; y++) {
        for (int x = 322; x < 372; x++) {
            seen.push_back(pixel(x, y));
        }
    }
    subtile.state = 1;
    wmInterfaceRefresh();
    for (int y = 271, index = 0; y < 321; y++) {
        for (int x = 322; x < 372; x++, index++) {
            // A seen sub-tile is the same picture with each colour looked up at light level 75.
            ASSERT_EQ(pixel(x, y), intensityColorTable[seen[index]][75]) << x << "," << y;
        }
    }
    subtile.state = 0;
    wmInterfaceRefresh();
    for (int y = 271; y < 321; y++) {
        for (int x = 322; x < 372; x++) {
            // An unseen one is plain black, with nothing of the picture under it.
            ASSERT_EQ(pixel(x, y), TEST_BLACK) << x << "," << y;
        }
    }
}

TEST_F(WorldmapWindowTest, CirclesAndTheirNames)
{
    // Everything revealed, so that only the circles change the view.
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.state = 2;
            }
        }
    }
    // All circles off for the first picture, so that any later difference is due to area 0.
    for (int area = 0; area < wmMaxAreaNum; area++) {
        wmAreaInfoList[area].state = 0;
    }
    ASSERT_EQ(wmInterfaceInit(), 0);
    // Away from the part of the world in view, so the party's marker does not change the picture.
    placeParty(600, 500);
    wmWorldOffsetX = 0;
    wmWorldOffsetY = 0;
    wmInterfaceRefresh();
    std::vector<unsigned char> bare(wmBkWinBuf, wmBkWinBuf + 640 * 480);

    // A small circle (24) fits while its right edge is at most 472, its bottom at most 465.
    struct EdgeCase {
        int x, y;
        bool drawn;
    };

    // A circle is drawn whole or not at all: 448 + 24 = 472 just fits and 449 does not; likewise
    // 441 + 24 = 465. On the other side (22, 21) is the view's corner, while x = -1 is outside.
    for (EdgeCase c : { EdgeCase { 448, 100, true }, EdgeCase { 449, 100, false },
             EdgeCase { 100, 441, true }, EdgeCase { 100, 442, false }, EdgeCase { -1, 100, false },
             EdgeCase { 22, 21, true } }) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        wmAreaInfoList[0].x = c.x;
        wmAreaInfoList[0].y = c.y;
        wmAreaInfoList[0].state = 1;
        wmAreaInfoList[0].visitedState = 1;
        wmInterfaceRefresh();
        bool changed = !std::equal(bare.begin(), bare.end(), wmBkWinBuf);
        EXPECT_EQ(changed, c.drawn);
    }

    // On but unknown: message 1004 in place of its name. Labels too low for the view go.
    gDrawnTexts.clear();
    wmAreaInfoList[0].x = 100;
    wmAreaInfoList[0].y = 100;
    wmAreaInfoList[0].visitedState = 0;
    wmInterfaceRefresh();
    EXPECT_EQ(gDrawnTexts, std::vector<std::string>({ "Unknown" }));
    gDrawnTexts.clear();
    wmAreaInfoList[0].y = 430;  // text at 457, not above 464 - 8
    wmInterfaceRefresh();
    EXPECT_TRUE(gDrawnTexts.empty());
}

TEST_F(WorldmapWindowTest, NineTabsScrollWithinTheStrip)
{
    // Turns the name into one with a small first letter. Sorted by character code it would come
    // after all the capitals.
    wmAreaInfoList[7].name[0] = 'a';
    for (int area = 0; area < 9; area++) {
        AreaInfo &info = wmAreaInfoList[area];
        info.state = 1;
        info.visitedState = 1;
        // An area needs a label picture to get a tab, and the default set gives none.
        info.labelFid = buildFid(OBJ_TYPE_INTERFACE, 420, 0, 0, 0);
    }
    // The list of tabs is built when the window opens, so the areas have to be arranged before
    // this.
    ASSERT_EQ(wmInterfaceInit(), 0);
    ASSERT_EQ(wmLabelCount, 9);
    // Sorted by name without regard to case: Ashvale, Ashvale 2, Cinder Flats, Dry Wells, ...
    EXPECT_EQ(wmLabelList[0], 0);
    EXPECT_EQ(wmLabelList[1], 7);
    EXPECT_EQ(wmLabelList[2], 5);
    EXPECT_EQ(wmLabelList[3], 3);

    int limit = 338 - 230;  // the strip's height less 230
    int code = -1;
    wmInterfaceHandleKey(401, &code);
    // The key makes the first step of 27 at once and the updates do the rest: 108 takes four
    // steps.
    EXPECT_EQ(wmGenData.tabsOffsetY, 27);
    // The seven area buttons are off while the strip moves, so a click cannot land on a tab that
    // is sliding away.
    EXPECT_EQ(disabledTabButtons(), 7);
    // The limit of 20 ends the loop if the strip never comes to rest.
    for (int frame = 0; frame < 20 && wmGenData.tabsScrollSpeed != 0; frame++) {
        wmInterfaceScrollTabsUpdate();
    }
    EXPECT_EQ(wmGenData.tabsOffsetY, limit);
    EXPECT_EQ(wmGenData.tabsScrollSpeed, 0);
    EXPECT_EQ(disabledTabButtons(), 0);
    // Starting at the limit must not switch the buttons off, since no update would follow to
    // switch them on again.
    wmInterfaceScrollTabsStart(27);  // at the limit: nothing
    EXPECT_EQ(wmGenData.tabsOffsetY, limit);
    EXPECT_EQ(disabledTabButtons(), 0);

    // Back to the top; another press up there changes nothing.
    wmInterfaceHandleWheel(550, 200, 0, -1);
    for (int frame = 0; frame < 20 && wmGenData.tabsScrollSpeed != 0; frame++) {
        wmInterfaceScrollTabsUpdate();
    }
    EXPECT_EQ(wmGenData.tabsOffsetY, 0);
    wmInterfaceHandleKey(397, &code);
    EXPECT_EQ(wmGenData.tabsOffsetY, 0);
    EXPECT_EQ(wmGenData.tabsScrollSpeed, 0);
    EXPECT_EQ(disabledTabButtons(), 0);
}

TEST_F(WorldmapWindowTest, EdgeTickerScrollsAndShowsTheDirection)
{
    ASSERT_EQ(wmInterfaceInit(), 0);
    wmWorldOffsetX = 250;  // the right limit
    wmWorldOffsetY = 100;
    // The top right corner, so both axes are asked to scroll and the right limit can stop just one
    // of them.
    _mouse_set_position(639, 0);
    // The ticker steps at most once in a set time: 40 ms after the first step it is too early, 100
    // ms after it is not. Two steps of 20 bring y from 100 to 60.
    for (unsigned int now : { 10000u, 10040u, 10100u }) {
        gTravelClock = now;
        tickersExecute();
    }
    // A step at 10000 and at 10100, none 40 ms after the first; only upwards.
    EXPECT_EQ(wmWorldOffsetX, 250);
    EXPECT_EQ(wmWorldOffsetY, 60);
    // This corner's cursor is 6 when both axes can move, as checked next, and 8 higher here, where
    // x is at its limit.
    EXPECT_EQ(gameMouseGetCursor(), 6 + 8);

    wmWorldOffsetX = 100;
    gTravelClock = 10200;
    tickersExecute();
    EXPECT_EQ(wmWorldOffsetX, 120);
    EXPECT_EQ(gameMouseGetCursor(), 6);

    _mouse_set_position(320, 240);
    gTravelClock = 10300;
    tickersExecute();
    EXPECT_EQ(wmWorldOffsetY, 40);
    // Away from the edges the view stays where it is and the ordinary cursor comes back.
    EXPECT_EQ(gameMouseGetCursor(), 1);
}

TEST_F(WorldmapWindowTest, SmallWorldDrawsBlackMargins)
{
    // One tile: the view is wider and taller than the world; the scrolling limits are 0.
    artExit();
    wmWorldMap_exit();
    WorldmapFixtureSize size;
    size.tiles = 3;  // a short second row
    size.tilesPerRow = 2;
    for (int tiles : { 1, 3 }) {
        SCOPED_TRACE(tiles);
        size.tiles = tiles;
        size.tilesPerRow = tiles == 1 ? 1 : 2;
        mFixture = worldmapFixtureDefault(size);
        ASSERT_EQ(load(), 0);
        ASSERT_EQ(artInit(), 0);
        if (tiles == 1) {
            EXPECT_EQ(wmGenData.viewportMaxX, 0);
            EXPECT_EQ(wmGenData.viewportMaxY, 0);
        }
        wmWorldOffsetX = 0;
        // For three tiles the view is moved to the bottom, where the missing fourth tile would be.
        wmWorldOffsetY = tiles == 1 ? 0 : 157;
        for (int tile = 0; tile < wmMaxTileNum; tile++) {
            for (auto &row : wmTileInfoList[tile].subtiles) {
                for (SubtileInfo &subtile : row) {
                    // With everything revealed, black can only mean that there is no world there
                    // and not that it is unseen.
                    subtile.state = 2;
                }
            }
        }
        ASSERT_EQ(wmInterfaceInit(), 0);
        if (tiles == 1) {
            // The one tile is 350 x 300, so columns from 350 and rows from 300 of the view have
            // nothing to show.
            EXPECT_EQ(pixel(22 + 360, 21 + 10), TEST_BLACK);  // right of the world
            EXPECT_EQ(pixel(22 + 10, 21 + 310), TEST_BLACK);  // below it
            EXPECT_NE(pixel(22 + 10, 21 + 10), TEST_BLACK);
        } else {
            // Column 400 and row 300 of the view are the world's (400, 457), where tile 3 would
            // lie. Column 100 in the same row is on tile 2.
            EXPECT_EQ(pixel(22 + 400, 21 + 300), TEST_BLACK);  // where tile 3 would be
            EXPECT_NE(pixel(22 + 100, 21 + 300), TEST_BLACK);
        }
        wmInterfaceExit();
        artExit();
        wmWorldMap_exit();
    }
    // TearDown ends the art system once more, so it has to be running again.
    ASSERT_EQ(artInit(), 0);
}

// Opening stops halfway here; whatever was made up to that point has to be taken down, so that a
// later attempt starts clean.
TEST_F(WorldmapWindowTest, MissingArtClosesTheWindow)
{
    wmTileInfoList[3].fid = buildFid(OBJ_TYPE_INTERFACE, 430, 0, 0, 0);  // none.frm
    EXPECT_EQ(wmInterfaceInit(), -1);
    EXPECT_FALSE(wmInterfaceWasInitialized);
    EXPECT_EQ(wmBkWin, -1);
    // Only the window manager's own background window is left.
    EXPECT_EQ(windowGetCount(), 1);
}

// Most redraws keep the view drawn last: whatever changes what it shows (fog, areas, the view's
// place) draws it anew, the same as a window just opened.
TEST_F(WorldmapWindowTest, RedrawsMatchAFreshWindow)
{
    for (int area = 0; area < 3; area++) {
        wmAreaInfoList[area].visitedState = 1;
    }
    auto window = [] { return std::vector<unsigned char>(wmBkWinBuf, wmBkWinBuf + 640 * 480); };
    // Closes and opens the window, which forces a complete drawing. It also leaves that new window
    // open for the next change.
    auto fresh = [&] {
        wmInterfaceExit();
        EXPECT_EQ(wmInterfaceInit(), 0);
        return window();
    };
    ASSERT_EQ(wmInterfaceInit(), 0);
    std::vector<unsigned char> first = window();
    ASSERT_EQ(wmInterfaceRefresh(), 0);
    EXPECT_EQ(window(), first);

    // Each change stays in force, so the rows add up. Every one alters something the kept view
    // depends on.
    const std::function<void()> changes[] = {
        [] { wmTileInfoList[0].subtiles[0][0].state = 2; },
        [] { wmTileInfoList[0].subtiles[1][1].state = 1; },
        [] { wmTileInfoList[0].subtiles[1][1].state = 0; },
        [] { wmAreaInfoList[1].x += 7; },
        [] { wmAreaInfoList[2].state = 0; },
        [] { wmAreaInfoList[0].visitedState = 0; },
        [] { wmWorldOffsetX += 1; },
        [] { wmWorldOffsetY += 20; },
        [] { placeParty(150, 150); },
    };
    for (size_t change = 0; change < std::size(changes); change++) {
        SCOPED_TRACE(change);
        changes[change]();
        ASSERT_EQ(wmInterfaceRefresh(), 0);
        std::vector<unsigned char> redrawn = window();
        // Without this a redraw that changed nothing would pass whenever the fresh window also
        // happened to look the same.
        EXPECT_NE(redrawn, first);
        EXPECT_EQ(redrawn, fresh());
    }
}

// A view moved a little is drawn from the one before it, with only what came into view and the
// circles and names that came or went at its edges drawn anew, into a layer that holds the frame
// outside the view: each step of a walk about the world, with the markers across the view's
// edges and a piece of the frame over the view, matches the plain drawing of every part straight
// into the window, which a frame that leaves one corner pixel open asks for.
TEST_F(WorldmapWindowTest, MovedViewsMatchThePlainDrawing)
{
    // Light, grey and blend tables under which dimmed and blended pixels keep something of the
    // world's and each grey of a circle blends its own way (without a palette all are one
    // colour).
    ASSERT_NE(wmCircleBlendTable, nullptr);

    // Puts the tables back in its destructor, so an ASSERT that leaves the test early cannot spoil
    // them for later tests.
    struct SavedTables {
        unsigned char light[256][256];
        unsigned char greys[256];
        unsigned char blend[16 * 256];  // the rows of the greys below

        SavedTables()
        {
            memcpy(light, intensityColorTable, sizeof(light));
            memcpy(greys, _commonGrayTable, sizeof(greys));
            memcpy(blend, wmCircleBlendTable, sizeof(blend));
        }

        ~SavedTables()
        {
            memcpy(intensityColorTable, light, sizeof(light));
            memcpy(_commonGrayTable, greys, sizeof(greys));
            memcpy(wmCircleBlendTable, blend, sizeof(blend));
        }
    };

    // On the heap, because the tables take about 70 KB.
    auto saved = std::make_unique<SavedTables>();
    for (int colour = 0; colour < 256; colour++) {
        for (int level = 0; level < 256; level++) {
            // With exclusive or, two colours at one light level give two results, so a dimmed
            // pixel still tells which picture it came from.
            intensityColorTable[colour][level] = (unsigned char)(colour ^ level);
        }
        // Spreads the greys over the 16 rows of the blend table that are filled next.
        _commonGrayTable[colour] = (unsigned char)(colour % 16);
    }
    for (int index = 0; index < 16 * 256; index++) {
        wmCircleBlendTable[index] = (unsigned char)(index % 256 + 37 * (index / 256));
    }
    // A real font, since the recording font draws nothing and names cut wrongly at the view's edge
    // would go unnoticed.
    fontSetCurrent(0);  // names in pixels
    for (int area = 0; area < wmMaxAreaNum; area++) {
        wmAreaInfoList[area].state = 1;
        // Every fourth area is unknown, so both kinds of text are drawn.
        wmAreaInfoList[area].visitedState = area % 4 == 0 ? 0 : 1;
        wmAreaInfoList[area].size = area % 3;
        // Uneven distances, so that circles and names cross the view's edges at different steps of
        // the walk.
        wmAreaInfoList[area].x = 40 + (area % 7) * 71 + area % 3;
        wmAreaInfoList[area].y = 30 + (area / 7) * 77 + area % 2;
    }
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (int row = 0; row < WORLDMAP_SUBTILE_ROWS; row++) {
            for (int column = 0; column < WORLDMAP_SUBTILE_COLUMNS; column++) {
                // Mixes the three fog states in every row, column and tile, so that a strip drawn
                // at the wrong place does not look like its neighbour.
                wmTileInfoList[tile].subtiles[row][column].state = (row + column + tile) % 3;
            }
        }
    }
    // Stays locked until the end of the test: the pixels are changed inside the cache and both
    // windows have to draw from the changed picture.
    CacheEntry *frameHandle = nullptr;
    Art *frameArt = artLock(buildFid(OBJ_TYPE_INTERFACE, 136, 0, 0, 0), &frameHandle);
    ASSERT_NE(frameArt, nullptr);
    unsigned char *frame = artGetFrameData(frameArt, 0, 0);
    for (int y = 20; y < 60; y++) {
        for (int x = 25; x < 45; x++) {
            // Copies a solid pixel of the frame over part of the view, which must then hide the
            // world, the circles and the markers alike.
            frame[y * 640 + x] = frame[0];
        }
    }
    auto window = [] { return std::vector<unsigned char>(wmBkWinBuf, wmBkWinBuf + 640 * 480); };
    wmWorldOffsetX = 100;
    wmWorldOffsetY = 60;
    wmGenData.walkDestinationY = 1;  // a walk: the destination's marker shows too

    // The party and the destination a few pixels inside an edge each, going round the edges; the
    // last step stands still.
    const std::pair<int, int> steps[] = { { 1, 0 }, { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 },
        { 3, 2 }, { -5, -7 }, { 11, 0 }, { 0, 13 }, { -20, 9 }, { 37, -31 }, { -60, 0 }, { 0, 40 },
        { 1, 1 }, { -1, -1 }, { 449, 0 }, { -449, 0 }, { 0, 442 }, { 0, -442 }, { 0, 0 } };
    // Works relative to the view, so the markers stay close to an edge wherever the view goes. The
    // four spots are taken in turn.
    auto placeMarkers = [](size_t step) {
        const int inside[4][2] = { { 3, 200 }, { 446, 100 }, { 9, 3 }, { 300, 439 } };
        const int *party = inside[step % 4];
        const int *destination = inside[(step + 1) % 4];
        placeParty(wmWorldOffsetX + party[0], wmWorldOffsetY + party[1]);
        wmGenData.walkDestinationX = wmWorldOffsetX + destination[0];
    };
    std::vector<std::vector<unsigned char>> layered;
    placeMarkers(0);
    ASSERT_EQ(wmInterfaceInit(), 0);
    for (size_t step = 0; step < std::size(steps); step++) {
        wmWorldOffsetX += steps[step].first;
        wmWorldOffsetY += steps[step].second;
        placeMarkers(step);
        ASSERT_EQ(wmInterfaceRefresh(), 0);
        layered.push_back(window());
    }
    wmInterfaceExit();

    frame[479 * 640 + 639] = 0;
    // The second run must begin at the same place and take the same steps, or the pictures could
    // not be compared one to one.
    wmWorldOffsetX = 100;
    wmWorldOffsetY = 60;
    placeMarkers(0);
    ASSERT_EQ(wmInterfaceInit(), 0);
    for (size_t step = 0; step < std::size(steps); step++) {
        SCOPED_TRACE(step);
        wmWorldOffsetX += steps[step].first;
        wmWorldOffsetY += steps[step].second;
        placeMarkers(step);
        ASSERT_EQ(wmInterfaceRefresh(), 0);
        std::vector<unsigned char> plain = window();
        // This is the pixel that was opened on purpose, so it differs between the runs for a
        // reason that has nothing to do with the test.
        plain.back() = layered[step].back();
        EXPECT_EQ(layered[step], plain);
        if (step > 0 && steps[step] != std::make_pair(0, 0)) {
            // A moved view has to look different. Two runs that both ignored the moves would
            // otherwise agree.
            EXPECT_NE(layered[step], layered[step - 1]);
        }
    }
    artUnlock(frameHandle);
}

// The encounter's question answered in a real box: yes goes for the map, which cannot be
// entered (the notice is shown), no forgets the encounter; either way the encounter is forgotten
// and the counter stays decreased.
TEST_F(WorldmapWindowTest, EncounterBoxYesAndNo)
{
    Object dude = {};
    gDude = &dude;
    wmGenData.worldPosX = 500;
    // (500, 150) is in tile 1, at 150 within it both ways, so in sub-tile (3, 3), which is changed
    // next.
    wmGenData.worldPosY = 150;
    wmTileInfoList[1].subtiles[3][3] = { 0, 0, { 5, 5, 5 }, 0, 2 };
    // A spotting roll of 10 is below 50, so the encounter can be avoided and the question is
    // asked.
    wmTileInfoList[1].encounterDifficulty = 50;
    EncounterEntry entry = {};
    entry.map = 9;  // not in the table: loading it fails at once
    entry.scenery = 1;
    entry.counter = 5;
    wmEncounterTableList[0].entriesLength = 1;
    wmEncounterTableList[0].entries[0] = entry;
    ASSERT_EQ(wmInterfaceInit(), 0);
    for (int key : { 'y', 'n' }) {
        SCOPED_TRACE(key);
        // The first pass leaves the last encounter's spot where the party stands, and so close to
        // it nothing more is met.
        wmGenData.oldWorldPosX = 0;
        wmGenData.oldWorldPosY = 0;
        gTravelClock += 1500;
        // Queued beforehand, because the box waits for its answer inside the call below.
        enqueueInputEvent(key);
        if (key == 'y') {
            enqueueInputEvent(KEY_RETURN);  // the notice that the map could not be loaded
        }
        // Three draws in order: the chance, the pick among the entries and the spotting.
        randomSeedForDraws({ { 0, 100, 0 }, { 0, 0, 0 }, { 1, 100, 10 } });
        EXPECT_EQ(wmRndEncounterOccurred(), 0);
        EXPECT_EQ(wmGenData.encounterMapId, -1);
        EXPECT_EQ(wmGenData.encounterEntryId, -1);
        // The first pass takes the counter from 5 to 4, the second to 3: refusing an encounter
        // uses it up just as going there does.
        EXPECT_EQ(wmEncounterTableList[0].entries[0].counter, key == 'y' ? 4 : 3);
        EXPECT_EQ(wmGenData.oldWorldPosX, 500);
    }
}

// ---- The town map ----

std::vector<int> gTownButtonCodes;

// Notes the entrance buttons of the open town map once.
void noteTownButtons()
{
    // Runs as a ticker, because the town map has its own input loop and the test gets no turn
    // while it is open.
    if (!gTownButtonCodes.empty() || wmBkWin == -1) {
        return;
    }
    for (Button *button = windowGetWindow(wmBkWin)->buttonListHead; button != nullptr;
         button = button->next) {
        // The entrance buttons carry the codes of the keys 1 to 9 and the one after, 49 for
        // entrance 0.
        if (button->leftUpCode >= 49 && button->leftUpCode <= 58) {
            gTownButtonCodes.push_back(button->leftUpCode);
        }
    }
    gTownButtonCodes.push_back(0);  // noted, even with none
}

TEST_F(WorldmapWindowTest, TownMapEntrancesAndKeys)
{
    // Area 2: three entrances, the second off.
    AreaInfo &area = wmAreaInfoList[2];
    area.entrancesLength = 3;
    for (int entrance = 0; entrance < 3; entrance++) {
        // State, x, y, map, elevation, tile and rotation. The maps are 1 to 3, so the map chosen
        // tells which entrance was taken.
        area.entrances[entrance] = { entrance == 1 ? 0 : 1, 100 + 50 * entrance, 120, entrance + 1,
            entrance % 2, 3000 + entrance, entrance };
    }
    area.visitedState = 2;
    wmGenData.currentAreaId = 2;
    ASSERT_EQ(wmInterfaceInit(), 0);
    tickersAdd(noteTownButtons);

    struct KeyCase {
        bool hotkeysFix;
        std::vector<int> keys;
        int map;  // chosen, -1 none
    };

    const KeyCase cases[] = {
        { true, { '2', '3' }, 3 },  // the second's key does nothing
        { true, { '1' }, 1 },
        { false, { '2' }, 2 },  // without the fix it enters the entrance that is off
        { true, { 27 }, -1 }, { true, { 'T' }, -1 }, { true, { 'w' }, -1 },
        { true, { '9', 2069, 'W' }, -1 },  // no entrance 9; the pointer leaving redraws
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.keys.front());
        gTownMapHotkeysFix = c.hotkeysFix;
        gTownButtonCodes.clear();
        gDrawnTexts.clear();
        // Cleared for each row, so that the place checked below was set by this choice.
        mapSetEnteringLocation(-1, -1, -1);
        for (int key : c.keys) {
            enqueueInputEvent(key);
        }
        int map = 5;
        EXPECT_EQ(wmTownMapFunc(&map), 0);
        EXPECT_EQ(map, c.map);
        // The newest button is at the head of the list, so entrance 3 (51) comes before entrance 1
        // (49). The one that is off has no button, even when its key works. The 0 closes the list.
        EXPECT_EQ(gTownButtonCodes, std::vector<int>({ 51, 49, 0 }));
        // The labels of the two buttons: worldmap.msg 200 + 10 x area + entrance.
        EXPECT_NE(
            std::find(gDrawnTexts.begin(), gDrawnTexts.end(), "North Gate"), gDrawnTexts.end());
        EXPECT_NE(std::find(gDrawnTexts.begin(), gDrawnTexts.end(), "Market"), gDrawnTexts.end());
        if (c.map != -1) {
            // Entrance n leads to map n + 1 here.
            const EntranceInfo &entrance = area.entrances[c.map - 1];
            EXPECT_EQ(gEnteringTile, entrance.tile);
            EXPECT_EQ(gEnteringElevation, entrance.elevation);
            EXPECT_EQ(gEnteringRotation, entrance.rotation);
        }
        // Closed: the buttons are gone and the edge ticker is back.
        for (Button *button = windowGetWindow(wmBkWin)->buttonListHead; button != nullptr;
             button = button->next) {
            EXPECT_FALSE(button->leftUpCode >= 49 && button->leftUpCode <= 58);
        }
    }
    tickersRemove(noteTownButtons);
    gTownMapHotkeysFix = true;

    // Entering the area opens it; a choice is the map to load and leaves the car.
    wmGenData.isInCar = true;
    // Area 2 has the visited state 2, so entering it opens the town map, which takes this key.
    enqueueInputEvent('1');
    int map = -1;
    EXPECT_EQ(wmPartyEnterHere(&map), 0);
    EXPECT_EQ(map, 1);
    EXPECT_FALSE(wmGenData.isInCar);

    // A town map whose art is missing fails and leaves the world map as it was.
    area.mapFid = buildFid(OBJ_TYPE_INTERFACE, 430, 0, 0, 0);
    EXPECT_EQ(wmTownMapFunc(&map), -1);
    EXPECT_EQ(map, -1);
    // The failure is confined to the town map; the world map's window stays open behind it.
    EXPECT_TRUE(wmInterfaceWasInitialized);
    mapSetEnteringLocation(-1, -1, -1);
}

// ---- The encounter roll ----

// An encounter's map the party went for, with the encounter's table and entry then.
struct TriedMap {
    // The map number given to wmEnterMap.
    int map;
    int table;
    int entry;
};

std::vector<TriedMap> gTried;

void noteTriedMap(const char *call, int value)
{
    // Table and entry are read at this moment because a map that fails to load clears them before
    // the roll returns.
    if (strcmp(call, "wmEnterMap") == 0) {
        gTried.push_back({ value, wmGenData.encounterTableId, wmGenData.encounterEntryId });
    }
}

// The map went for, -1 when none.
int triedMap()
{
    // Looks at the last attempt. Tests that care about the number of attempts use gTried itself.
    return gTried.empty() ? -1 : gTried.back().map;
}

class WorldmapEncounterTest : public WorldmapTravelTest {
protected:
    // Loading it fails at once: the party stays on the world map and the encounter is forgotten.
    static constexpr int kNoSuchMap = 9;

    void SetUp() override
    {
        WorldmapTravelTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The player is a member of the fixture, so it lasts as long as the test and its helpers
        // need it.
        gDude = &mDude;
        mDifficulty = settings.preferences.game_difficulty;
        gTravelClock = 100000;
        compatSetTimeProc(travelClock);
        gTried.clear();
        wmSetSeamProbe(noteTriedMap);
        arrange();
    }

    // The party in the open on tile 1, sub-tile (3, 3), forced encounters at every time of day,
    // the last encounter far away; noon of the first day, on foot, normal difficulty.
    static void arrange()
    {
        // Static and complete, so a test can call it before each row to undo what the row before
        // had changed.
        settings.preferences.game_difficulty = 1;
        // Together with the clock at 100000 this lets the first roll through the pause of 1500 ms.
        wmLastRndTime = 0;
        gameTimeSetTime(12 * 36000);
        placeParty(500, 150);
        forgetLastSpot();
        wmGenData.isInCar = false;
        wmGenData.encounterMapId = -1;
        wmFreqValues[3] = 20;
        *encounterSubtile() = { 0, 0, { 5, 5, 5 }, 0, 2 };
        wmTileInfoList[1].encounterDifficulty = 0;
        setEntries({ entry(-1) });
    }

    static void forgetLastSpot()
    {
        // The origin is far from (500, 150) on both axes. Being close on one of them is enough to
        // prevent an encounter.
        wmGenData.oldWorldPosX = 0;
        wmGenData.oldWorldPosY = 0;
    }

    static SubtileInfo *encounterSubtile()
    {
        return &wmTileInfoList[1].subtiles[3][3];
    }

    void TearDown() override
    {
        wmSetSeamProbe(nullptr);
        compatSetTimeProc(nullptr);
        settings.preferences.game_difficulty = mDifficulty;
        WorldmapTravelTest::TearDown();
    }

    // An entry of chance 0 (a pick of 0 to 0 chooses the first candidate) on the failing map.
    static EncounterEntry entry(int counter)
    {
        EncounterEntry entry = {};
        entry.map = kNoSuchMap;
        entry.scenery = 1;
        // -1 is an entry that can be met any number of times.
        entry.counter = counter;
        return entry;
    }

    static void setEntries(const std::vector<EncounterEntry> &entries)
    {
        EncounterTable &table = wmEncounterTableList[0];
        // Entries past the new length stay in the array but are no longer looked at.
        table.entriesLength = (int)entries.size();
        std::copy(entries.begin(), entries.end(), table.entries);
    }

    // The next roll, 1500 ms after the last.
    static int roll(const std::vector<RandomDraw> &draws)
    {
        randomSeedForDraws(draws);
        // Moves the clock on, since a roll less than 1500 ms after the last would return before
        // drawing anything.
        gTravelClock += 1500;
        return wmRndEncounterOccurred();
    }

    Object mDude = {};
    int mDifficulty = 1;
};

// Draws of a roll that gets through: the chance roll, the pick over a total of 0, and, on foot,
// the spotting roll.
std::vector<RandomDraw> rolled(int chanceRoll, int spotRoll = -1)
{
    std::vector<RandomDraw> draws = { { 0, 100, chanceRoll }, { 0, 0, 0 } };
    if (spotRoll != -1) {
        draws.push_back({ 1, 100, spotRoll });
    }
    return draws;
}

TEST_F(WorldmapEncounterTest, RollFollowsTheTables)
{
    struct RollCase {
        const char *name;
        std::function<void()> setup;
        std::vector<RandomDraw> draws;
        // 1 when the roll should lead to a map. The function itself still returns 0 in every row,
        // because the map cannot be loaded.
        int result;
        int map;  // the encounter map after the roll
    };

    // A roll has to be below the chance: with 100, a roll of 99 meets something and 100 does not.
    // Easy and hard move a chance of 30 by 2, to 28 and 32. In the car in the morning a roll of 60
    // is 40 below 100 and asks at once; 59 is 41 below and goes on to the spotting.
    const RollCase cases[] = {
        { "forced fails on 100", [] {}, { { 0, 100, 100 } }, 0, -1 },
        { "forced below 100, unavoidable with no skill", [] {}, rolled(99, 1), 1, kNoSuchMap },
        { "inside an area box", [] { placeParty(100 - 22, 80 - 21); }, {}, 0, -1 },
        { "within 2 pixels of the last spot on one axis",
            [] {
                wmGenData.oldWorldPosX = 400;
                wmGenData.oldWorldPosY = 152;
            },
            {}, 0, -1 },
        { "chance 30 on easy is 28",
            [] {
                wmFreqValues[3] = 30;
                *encounterSubtile() = { 0, 0, { 3, 3, 3 }, 0, 2 };
                settings.preferences.game_difficulty = 0;
            },
            { { 0, 100, 28 } }, 0, -1 },
        { "chance 30 on easy takes 27",
            [] {
                wmFreqValues[3] = 30;
                *encounterSubtile() = { 0, 0, { 3, 3, 3 }, 0, 2 };
                settings.preferences.game_difficulty = 0;
            },
            rolled(27, 1), 1, kNoSuchMap },
        { "chance 30 on hard is 32",
            [] {
                wmFreqValues[3] = 30;
                *encounterSubtile() = { 0, 0, { 3, 3, 3 }, 0, 2 };
                settings.preferences.game_difficulty = 2;
            },
            rolled(31, 1), 1, kNoSuchMap },
        { "chance 30 on hard fails on 32",
            [] {
                wmFreqValues[3] = 30;
                *encounterSubtile() = { 0, 0, { 3, 3, 3 }, 0, 2 };
                settings.preferences.game_difficulty = 2;
            },
            { { 0, 100, 32 } }, 0, -1 },
        { "the night's frequency at night",
            [] {
                gameTimeSetTime(23 * 36000);
                *encounterSubtile() = { 0, 0, { 5, 5, 0 }, 0, 2 };
            },
            { { 0, 100, 0 } }, 0, -1 },
        { "in the car at night every encounter meets the spotting",
            [] {
                gameTimeSetTime(23 * 36000);
                wmGenData.isInCar = true;
            },
            rolled(99, 1), 1, kNoSuchMap },
        { "in the morning car, within 40 below the chance it is asked at once",
            [] {
                gameTimeSetTime(9 * 36000);
                wmGenData.isInCar = true;
            },
            rolled(60), 0, -1 },  // no box can be shown: no
        { "in the morning car, further below it meets the spotting",
            [] {
                gameTimeSetTime(9 * 36000);
                wmGenData.isInCar = true;
            },
            rolled(59, 1), 1, kNoSuchMap },
    };
    for (const RollCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows change frequencies, time, car and difficulty, all of which would otherwise reach
        // the next row.
        arrange();
        c.setup();
        int counter = wmEncounterTableList[0].entries[0].counter;
        gTried.clear();
        EXPECT_EQ(roll(c.draws), 0);
        EXPECT_EQ(triedMap(), c.result == 1 ? c.map : -1);
        EXPECT_EQ(wmGenData.encounterMapId, -1);
        EXPECT_FALSE(wmGenData.encounterIconIsVisible);
        // The time is noted even when nothing is met, so the pause holds between rolls and not
        // between encounters.
        EXPECT_EQ(wmLastRndTime, gTravelClock);
        if (c.result == 1 && !gTried.empty()) {
            EXPECT_EQ(wmGenData.oldWorldPosX, wmGenData.worldPosX);
            EXPECT_EQ(gTried.back().table, 0);
            EXPECT_EQ(gTried.back().entry, 0);
        }
        EXPECT_EQ(wmEncounterTableList[0].entries[0].counter, counter);  // -1 stays
    }
}

TEST_F(WorldmapEncounterTest, RollsAtMostEvery1500Ms)
{
    // Seeded once for both calls: the first must return without using a draw, or the second would
    // not get the values named here.
    randomSeedForDraws(rolled(99, 1));
    gTravelClock = 1499;
    EXPECT_EQ(wmRndEncounterOccurred(), 0);
    EXPECT_EQ(wmLastRndTime, 0u);
    EXPECT_EQ(triedMap(), -1);
    gTravelClock = 1500;
    EXPECT_EQ(wmRndEncounterOccurred(), 0);
    EXPECT_EQ(triedMap(), kNoSuchMap);
    EXPECT_EQ(wmLastRndTime, 1500u);
}

TEST_F(WorldmapEncounterTest, CountersAndCandidates)
{
    // An entry with counter 1 is met once, then never again; the next one takes its place.
    EncounterEntry second = entry(-1);
    // A different map, also missing from the table, so the test can tell which entry was taken.
    second.map = kNoSuchMap - 1;
    setEntries({ entry(1), second });
    roll(rolled(0, 1));
    ASSERT_EQ(triedMap(), kNoSuchMap);
    EXPECT_EQ(gTried.back().entry, 0);
    // At 0 the entry is spent and no longer counts as a candidate, which the second roll shows by
    // taking entry 1.
    EXPECT_EQ(wmEncounterTableList[0].entries[0].counter, 0);
    forgetLastSpot();
    roll(rolled(0, 1));
    ASSERT_EQ(triedMap(), kNoSuchMap - 1);
    EXPECT_EQ(gTried.back().entry, 1);

    // With no candidate (spent, or a false condition) or no map anywhere, nothing is met and the
    // counters stay.
    EncounterEntry unmet = entry(3);
    unmet.condition.termsLength = 1;
    unmet.condition.terms[0] = { ENCOUNTER_CONDITION_GLOBAL, ENCOUNTER_CONDITION_OPERATOR_EQUAL, 1,
        7 };
    EncounterEntry noMap = entry(2);
    noMap.map = -1;

    struct EmptyCase {
        std::vector<EncounterEntry> entries;
        const char *logged;
    };

    const EmptyCase empties[] = {
        { { entry(0), unmet }, "no entry of table 0 can be met" },
        { { noMap }, "no map for entry 0 of table 0" },
    };
    // Takes away the maps of the table and of the terrain, so that an entry without a map of its
    // own has nothing to fall back on.
    wmEncounterTableList[0].mapsLength = 0;
    wmTerrainTypeList[0].mapsLength = 0;
    for (const EmptyCase &c : empties) {
        SCOPED_TRACE(c.logged);
        setEntries(c.entries);
        wmGenData.encounterMapId = -1;
        forgetLastSpot();
        DebugCapture capture;
        std::vector<RandomDraw> draws = { { 0, 100, 0 } };
        // The single entry is a candidate and gets picked before its lack of a map is found. With
        // two entries that cannot be met, the roll ends before the pick.
        if (c.entries.size() == 1) {
            draws.push_back({ 0, 0, 0 });
        }
        EXPECT_EQ(roll(draws), 0);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_EQ(wmGenData.encounterMapId, -1);
        EXPECT_FALSE(wmGenData.encounterIconIsVisible);
        // Nothing was met, so nothing may be counted: the 2 of the entry without a map stays 2.
        EXPECT_EQ(wmEncounterTableList[0].entries[0].counter, c.entries[0].counter);
    }
}

TEST_F(WorldmapEncounterTest, SpottingAndTheBox)
{
    struct SpotCase {
        const char *name;
        int difficulty;
        bool sensor;
        int spotRoll;
        bool entered;
        int experience;
        int skill;  // the party's best in skill 17; 0: the fixture's own party
    };

    // An encounter is avoided when the roll is below the sum of difficulty, skill and 20 for the
    // sensor. Avoiding one is worth 100 less that sum: 60 gives 40 points, 95 gives 5 and 100
    // gives none.
    const SpotCase cases[] = {
        { "60 avoids below 60", 60, false, 59, false, 40, 0 },
        { "60 cannot avoid 60", 60, false, 60, true, 0, 0 },
        { "a motion sensor adds 20", 40, true, 59, false, 40, 0 },
        { "without it 40 does not avoid 59", 40, false, 59, true, 0, 0 },
        { "a sum of 100 avoids all but 100, for no experience", 100, false, 99, false, 0, 0 },
        { "a sum of 100 cannot avoid 100", 100, false, 100, true, 0, 0 },
        { "skill 100 counts as 95: 95 is not avoided", 0, false, 95, true, 0, 100 },
        { "skill 100 counts as 95: 94 is avoided", 0, false, 94, false, 5, 100 },
    };
    // The loop below changes the player's skill points in the shared prototype, so it is copied
    // here and put back at the end.
    const CritterProtoData dudeData = gDudeProto.data;
    Object sensor = {};
    // The motion sensor is found by this pid in the player's inventory.
    sensor.pid = 59;
    InventoryEntry carried = { &sensor, 1 };
    for (const SpotCase &c : cases) {
        SCOPED_TRACE(c.name);
        mDude.data.inventory = { c.sensor ? 1 : 0, 1, &carried };
        // The player alone in the party, with the points that make the skill's value.
        mDude.pid = c.skill != 0 ? PROTO_DUDE_PID : 0;
        if (c.skill != 0) {
            ASSERT_EQ(partyMemberAdd(gDude), 0);
            int &points = gDudeProto.data.skills[17];
            // Raises the points one at a time until the skill has the wanted value, so the test
            // needs no knowledge of the skill's formula. The limit of 300 ends the loop if it is
            // never reached.
            for (points = 0; skillGetValue(gDude, 17) < c.skill && points < 300; points++) { }
            ASSERT_EQ(partyGetBestSkillValue(17), c.skill);
        }
        wmTileInfoList[1].encounterDifficulty = c.difficulty;
        setEntries({ entry(5) });
        forgetLastSpot();
        int experience = pcGetStat(PC_STAT_EXPERIENCE);
        DebugCapture capture;
        gTried.clear();
        EXPECT_EQ(roll(rolled(0, c.spotRoll)), 0);
        EXPECT_EQ(triedMap(), c.entered ? kNoSuchMap : -1);
        EXPECT_TRUE(
            capture.contains("\nEncounter Difficulty Mod: " + std::to_string(c.difficulty)));
        EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE) - experience, c.experience);
        // Both ways the spot is remembered and the counter stays decreased; a box that cannot
        // be shown counts as no, and a map that cannot be entered is none: either clears the
        // encounter, and no box follows the map.
        EXPECT_EQ(wmGenData.oldWorldPosX, wmGenData.worldPosX);
        // From 5 to 4 whether the encounter was avoided or entered.
        EXPECT_EQ(wmEncounterTableList[0].entries[0].counter, 4);
        EXPECT_EQ(wmGenData.encounterMapId, -1);
        EXPECT_EQ(wmGenData.encounterTableId, -1);
        EXPECT_EQ(wmGenData.encounterEntryId, -1);
        EXPECT_EQ(gTried.size(), c.entered ? 1u : 0u);
    }
    mDude.data.inventory = {};
    mDude.pid = 0;
    gDudeProto.data = dudeData;
}

TEST_F(WorldmapEncounterTest, SpecialEntryBringsItsAreaOverTheParty)
{
    // Area 4 (locked) has the first entrance to map 3: its circle comes over the party but stays
    // off.
    wmAreaInfoList[4].entrances[0].map = 3;
    // Areas 0 to 3 are pointed at map 0, so area 4 is the first with an entrance to the special
    // map.
    for (int area = 0; area < 4; area++) {
        wmAreaInfoList[area].entrances[0].map = 0;
    }
    EncounterEntry special = entry(-1);
    special.flags = ENCOUNTER_ENTRY_SPECIAL;
    special.map = 3;
    setEntries({ special });
    // With a roll of 10 the encounter is spotted, so the test ends at the question and not at a
    // map that fails to load.
    wmTileInfoList[1].encounterDifficulty = 50;
    EXPECT_EQ(roll(rolled(0, 10)), 0);  // spotted; the box cannot be shown: no
    EXPECT_EQ(wmAreaInfoList[4].state, 0);
    // 460 was the area's place in the default set.
    EXPECT_NE(wmAreaInfoList[4].x, 100 + 4 * 90);
    // The circle is 60 wide, so x + 30 is its middle; a difference of less than 30 means the
    // circle lies over the party.
    EXPECT_LT(std::abs(wmAreaInfoList[4].x + 30 - 500), 30);
    EXPECT_EQ(wmGenData.encounterCursorId, 3);  // seven pictures from 3 to 2 and back

    // Unlocked, it is switched on too; an ordinary entry blinks between 1 and 0.
    wmAreaInfoList[4].lockState = 0;
    forgetLastSpot();
    EXPECT_EQ(roll(rolled(0, 10)), 0);
    EXPECT_EQ(wmAreaInfoList[4].state, 1);
    wmAreaInfoList[4].state = 0;  // its circle now holds the party
    setEntries({ entry(-1) });
    forgetLastSpot();
    EXPECT_EQ(roll(rolled(0, 10)), 0);
    EXPECT_EQ(wmGenData.encounterCursorId, 1);
}

TEST_F(WorldmapEncounterTest, TimedEncounterRunsOnceAndIsSaved)
{
    // Map 149 must be in the table; the seam table's 2 maps make loading it fail at once.
    mFixture = worldmapFixtureDefault({ .maps = 150 });
    ASSERT_EQ(load(), 0);
    // Two maps that stand in for the map files: number 149 is in the world map's table but not
    // here, so entering it fails.
    WorldmapSeamMap maps[2] = { { "A.MAP", -1, true, true }, { "B.MAP", -1, true, true } };
    wmSetSeamMaps(maps, 2);
    // The load put the start values back, so the party and the tables have to be arranged again.
    arrange();
    // 36 days of 864000 ticks, the time from which the encounter is due.
    gameTimeSetTime(31104000);
    wmGenData.isInCar = true;
    wmGenData.currentCarAreaId = 2;
    // Left over from some earlier encounter. The timed one must replace it, and the failure must
    // then clear it.
    wmGenData.encounterMapId = 2;
    // A map that could not be entered spends nothing, nor moves the car: the next roll tries it
    // again.
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        gTried.clear();
        forgetLastSpot();
        // No draws are named: this encounter comes by the clock and not by chance.
        EXPECT_EQ(roll({}), 0);
        EXPECT_EQ(triedMap(), 149);
        EXPECT_FALSE(wmGenData.timedEncounterDone);
        EXPECT_EQ(wmGenData.encounterMapId, -1);
        // The car had been left at area 2 and stays there, although the party was in a car when it
        // set out for the map.
        EXPECT_EQ(wmCarCurrentArea(), 2);
        EXPECT_EQ(wmGenData.encounterCursorId, 3);
    }

    // Set by hand, as the map cannot be entered here. The rest shows that the mark is saved and
    // that it holds the encounter back.
    wmGenData.timedEncounterDone = true;
    std::vector<unsigned char> record = saved();
    wmGenData.timedEncounterDone = false;
    ASSERT_EQ(loadBytes(record), 0);
    EXPECT_TRUE(wmGenData.timedEncounterDone);
    // The same late time, yet the roll now draws its chance like any other and fails on 100.
    EXPECT_EQ(roll({ { 0, 100, 100 } }), 0);  // an ordinary roll now
    wmSetSeamMaps(nullptr, 0);
}

}  // namespace
