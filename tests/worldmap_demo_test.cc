// The demo game's world map as the engine reads it from the generated content: a new game's party
// starts on Haven's circle, every map of the set but the ambush's road belongs to an area (so a
// jump into any of them finds where to put the marker), the ambush is staged on its own road, and
// the painted world is kept as a picture a person can open.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "content_writer.h"
#include "harness.h"
#include "map.h"
#include "object.h"
#include "proto.h"
#include "screen_golden.h"
#include "temp_dir.h"
#include "worldmap.h"

namespace {

class DemoWorldmapTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(harnessContentSet(), path));
        mView.assign(640 * 480, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
        // The set's own map table (data\maps.txt), not the start's stand-in.
        wmSetSeamMaps(nullptr, 0);
        ASSERT_EQ(wmWorldMap_init(), 0);
    }

    void TearDown() override
    {
        wmWorldMap_exit();
        if (mStarted) {
            contentWorldStop();
        }
        mChdir.reset();
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    bool mStarted = false;
};

TEST_F(DemoWorldmapTest, ANewGameStartsOnHavensCircle)
{
    int x;
    int y;
    wmGetPartyWorldPos(&x, &y);
    EXPECT_EQ(x, WORLDMAP_START_X);
    EXPECT_EQ(y, WORLDMAP_START_Y);
    // Arriving at Haven by a map jump puts the marker back where a new game has it.
    ASSERT_EQ(wmTeleportToArea(CONTENT_AREA_HAVEN), 0);
    wmGetPartyWorldPos(&x, &y);
    EXPECT_EQ(x, WORLDMAP_START_X);
    EXPECT_EQ(y, WORLDMAP_START_Y);
}

TEST_F(DemoWorldmapTest, EveryMapBelongsToItsArea)
{
    const struct {
        int map;
        int area;
    } kCases[] = { { CONTENT_MAP_HAVEN, CONTENT_AREA_HAVEN },
        { CONTENT_MAP_CELLAR, CONTENT_AREA_HAVEN }, { CONTENT_MAP_GREYWELL, CONTENT_AREA_GREYWELL },
        { CONTENT_MAP_ROAD, -1 } };

    ASSERT_EQ(wmMapMaxCount(), 7);  // the three unused first slots and the four maps
    for (const auto &entry : kCases) {
        int area = -1;
        EXPECT_EQ(wmMatchAreaContainingMapIdx(entry.map, &area), entry.area == -1 ? -1 : 0)
            << "map " << entry.map;
        EXPECT_EQ(area, entry.area == -1 ? 0 : entry.area) << "map " << entry.map;
    }
    EXPECT_FALSE(wmMapIdxIsSaveable(CONTENT_MAP_ROAD)) << "an ambush is not kept once left";
}

// Every way the roll can pick a map for the raiders' ambush leads to the road, and the road once
// loaded holds the encounter's raiders and nobody of Haven's cellar.
TEST_F(DemoWorldmapTest, TheAmbushIsStagedOnItsOwnRoad)
{
    ASSERT_GE(wmMaxEncounterInfoTables, 1);
    const EncounterTable &table = wmEncounterTableList[0];
    ASSERT_GE(table.mapsLength, 1);
    for (int index = 0; index < table.mapsLength; index++) {
        EXPECT_EQ(table.maps[index], CONTENT_MAP_ROAD) << "table map " << index;
    }
    for (int terrain = 0; terrain < wmMaxTerrainTypes; terrain++) {
        const TerrainType &type = wmTerrainTypeList[terrain];
        for (int index = 0; index < type.mapsLength; index++) {
            EXPECT_EQ(type.maps[index], CONTENT_MAP_ROAD) << type.name << " map " << index;
        }
    }

    wmGenData.encounterMapId = CONTENT_MAP_ROAD;
    wmGenData.encounterTableId = 0;
    wmGenData.encounterEntryId = 0;
    ASSERT_EQ(mapLoadById(CONTENT_MAP_ROAD), 0);
    EXPECT_STREQ(gMapHeader.name, CONTENT_ROAD_FILE);
    int raiders = 0;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (pidGetType(object->pid) != OBJ_TYPE_CRITTER || object == gDude) {
            continue;
        }
        EXPECT_EQ(object->pid, CONTENT_PID_RAIDER) << "critter " << object->id;
        raiders += object->pid == CONTENT_PID_RAIDER;
    }
    EXPECT_GE(raiders, 1);
}

// The four tiles side by side as the window copies them: grass round Haven, the road over the
// river to Greywell, the hills, the desert and the sea.
TEST_F(DemoWorldmapTest, ThePaintedWorld)
{
    ASSERT_EQ(wmNumHorizontalTiles, 2);
    ASSERT_EQ(wmMaxTileNum, 4);
    const int width = 2 * WORLDMAP_TILE_WIDTH;
    const int height = 2 * WORLDMAP_TILE_HEIGHT;
    std::vector<unsigned char> world((size_t)width * height, 0);
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        CacheEntry *handle;
        Art *art = artLock(wmTileInfoList[tile].fid, &handle);
        ASSERT_NE(art, nullptr) << "tile " << tile;
        ASSERT_EQ(artGetWidth(art, 0, 0), WORLDMAP_TILE_WIDTH);
        ASSERT_EQ(artGetHeight(art, 0, 0), WORLDMAP_TILE_HEIGHT);
        const unsigned char *pixels = artGetFrameData(art, 0, 0);
        int left = tile % 2 * WORLDMAP_TILE_WIDTH;
        int top = tile / 2 * WORLDMAP_TILE_HEIGHT;
        for (int row = 0; row < WORLDMAP_TILE_HEIGHT; row++) {
            std::copy_n(pixels + (size_t)row * WORLDMAP_TILE_WIDTH, WORLDMAP_TILE_WIDTH,
                world.begin() + (size_t)(top + row) * width + left);
        }
        artUnlock(handle);
    }
    // Every pixel painted: nothing left to the transparent colour.
    EXPECT_EQ(std::count(world.begin(), world.end(), 0), 0);
    expectScreenGolden(
        std::string(ASHVALE_GOLDEN_DIR) + "/worldmap/demo_world.pcx", width, height, world);
}

}  // namespace
