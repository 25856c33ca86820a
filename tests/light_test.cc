/*
 * Checks how light levels are kept per elevation and hex, how a light object spreads over the
 * hexes around it, and how opaque objects shade what lies behind them. A test places blocking
 * objects first and the light last, then compares the resulting levels with values worked out from
 * distance, wall orientation or shadow position. The levels and the object lists are global state,
 * so tests that loop over cases reset the levels and destroy their objects between rounds. Later
 * tests use random but seeded layouts to compare one route with another: a shadow with the same
 * layout turned, a light taken back with the state before it, and a full rebuild with lights
 * spread singly.
 */
#include "light.h"

#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "object_world_fixture.h"

namespace {

// The level a hex holds when no light reaches it. It is 655 and not zero, so expected values below
// are this base plus whatever a light adds.
constexpr int kReset = LIGHT_TILE_INTENSITY_RESET;
// 65536, the most that a cut reading returns. A stored level may lie above it, since lights add up
// on a hex.
constexpr int kFull = LIGHT_INTENSITY_MAX;

// Positions of the wedge rows: position number of (row, step 1).
constexpr int kRowStart[8] = { 0, 8, 15, 21, 26, 30, 33, 35 };

// Names a hex relative to a light: one of six wedges, a row from 0 to 7 and a step counted from 1.
// Its distance from the light is row + step, and its number within the wedge is kRowStart[row] +
// step - 1. Row 2, step 3 is therefore at distance 5 and has number 15 + 3 - 1 = 17.
struct WedgePosition {
    int wedge;
    int row;
    int step;
};

class LightTest : public ObjectWorldTest { };

TEST_F(LightTest, ResetMatchesAFreshStart)
{
    lightSetTileIntensity(1, kMiddle, 1234);
    lightIncreaseTileIntensity(2, 7, 10);
    lightReset();
    EXPECT_EQ(levels(1), std::vector<int>(HEX_GRID_SIZE, kReset));
    EXPECT_EQ(levels(2), std::vector<int>(HEX_GRID_SIZE, kReset));

    // The second half dirties a level again, so that the check after the restart can't pass merely
    // because the reset above had already cleaned everything.
    lightSetTileIntensity(0, kMiddle, 99);
    lightExit();
    EXPECT_EQ(lightInit(), 0);
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));
}

TEST_F(LightTest, TileLevelsAreRangeCheckedAndCut)
{
    // The stored level may exceed the maximum: the plain getter cuts 0x20000 to 65536, while the
    // true getter returns it whole. Adding 5 and removing 6 must then give 0x1FFFF, which shows
    // that both changes work on the uncut value.
    lightSetTileIntensity(1, kMiddle, 0x20000);
    EXPECT_EQ(lightGetTileIntensity(1, kMiddle), kFull);
    EXPECT_EQ(lightGetTrueTileIntensity(1, kMiddle), 0x20000);
    lightIncreaseTileIntensity(1, kMiddle, 5);
    lightDecreaseTileIntensity(1, kMiddle, 6);
    EXPECT_EQ(lightGetTrueTileIntensity(1, kMiddle), 0x20000 - 1);

    // One value past each end of both ranges: elevations run from 0 to 2 and hexes from 0 to
    // HEX_GRID_SIZE - 1. Reads outside answer 0, which differs from the reset level of a real hex,
    // and writes outside must not spill into elevation 0.
    const int outside[][2] = { { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, HEX_GRID_SIZE } };
    for (const auto &place : outside) {
        SCOPED_TRACE(testing::Message() << place[0] << "/" << place[1]);
        lightSetTileIntensity(place[0], place[1], 5);
        lightIncreaseTileIntensity(place[0], place[1], 5);
        lightDecreaseTileIntensity(place[0], place[1], 5);
        EXPECT_EQ(lightGetTileIntensity(place[0], place[1]), 0);
        EXPECT_EQ(lightGetTrueTileIntensity(place[0], place[1]), 0);
    }
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));
}

TEST_F(LightTest, AmbientLevelIsClampedWithThePerkAdded)
{
    struct Case {
        int rank;
        int level;
        int expected;
    };

    // Each perk rank adds 0x3333 before the clamp, so rank 1 turns 0x1000 into 0x4333 and rank 2
    // turns 0x8000 into 0xE666. With rank 1, kFull - 0x3333 lands exactly on the maximum. Rank 1
    // with level 0 still gives the minimum, so the bonus is not added on top of an already clamped
    // level.
    const Case cases[] = {
        { 0, 0, LIGHT_AMBIENT_MIN },
        { 0, 0x8000, 0x8000 },
        { 0, 0x20000, kFull },
        { 0, -5, LIGHT_AMBIENT_MIN },
        { 1, kFull - 0x3333, kFull },
        { 1, 0x1000, 0x4333 },
        { 1, 0, LIGHT_AMBIENT_MIN },
        { 2, 0x8000, 0x8000 + 2 * 0x3333 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << "rank " << test.rank << ", level " << test.level);
        // The rank has to be in place before the level is set, because the expected result already
        // contains the bonus.
        perkSetSeamRank(LIGHT_PERK, test.rank);
        lightSetAmbientIntensity(test.level, true);
        EXPECT_EQ(lightGetAmbientIntensity(), test.expected);
    }
}

TEST_F(LightTest, LevelAtAnObjectLeavesOutThePlayersOwnLight)
{
    lightSetAmbientIntensity(0x8000, false);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    EXPECT_EQ(lightGetTrueTileIntensity(0, kMiddle), kReset);  // hidden since creation
    ASSERT_EQ(objectShow(gDude, nullptr), 0);
    EXPECT_EQ(lightGetTrueTileIntensity(0, kMiddle), kReset + kFull);
    // The hex holds 655 + 65536. Without the player's own 65536 only 655 remains, and the larger
    // ambient level of 0x8000 wins.
    EXPECT_EQ(objectGetLightIntensity(gDude), 0x8000);  // 655 is below the ambient level

    // Another object on the same hex does get the player's light. Its level of 655 + 65536 is cut
    // to 65536.
    Object *box = place(fid(OBJ_TYPE_ITEM, kBoxArt), kMiddle);
    EXPECT_EQ(objectGetLightIntensity(box), kFull);
    // Now 0x9000 is left once the player's 65536 is subtracted, which is above the ambient 0x8000
    // and so is returned itself. The box still sees the whole level, cut to the maximum.
    lightSetTileIntensity(0, kMiddle, kFull + 0x9000);
    EXPECT_EQ(objectGetLightIntensity(gDude), 0x9000);
    EXPECT_EQ(objectGetLightIntensity(box), kFull);
}

TEST_F(LightTest, RadiusZeroLightsOnlyItsOwnHex)
{
    // With no rings around it, the light adds its full intensity to its own hex. Comparing whole
    // elevations also proves that no neighbour and no other elevation was touched.
    placeLight(kMiddle, 0, 0x9000);
    std::vector<int> expected(HEX_GRID_SIZE, kReset);
    expected[kMiddle] += 0x9000;
    EXPECT_EQ(levels(0), expected);
    EXPECT_EQ(levels(1), std::vector<int>(HEX_GRID_SIZE, kReset));
}

// Every position of every wedge gets I - S x distance, S = (I - 655) / (R + 1); nothing else.
TEST_F(LightTest, FullLightFallsOffWithDistance)
{
    // Radius 8 divides evenly: (65536 - 655) / 9 = 7209. Radius 3 gives 64881 / 4 = 16220 with the
    // remainder dropped, so a change in the order of multiplying and dividing would show up there.
    for (int radius : { 8, 3 }) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        lightReset();
        Object *light = placeLight(kMiddle, radius, kFull);
        int step = (kFull - kReset) / (radius + 1);
        if (radius == 8) {
            EXPECT_EQ(step, 7209);
            // Distance 1 adds 65536 - 7209 = 58327, and distance 8 adds 65536 - 8 x 7209 = 7864.
            // The fixed numbers guard against the loop below repeating a mistake of the formula.
            EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, 0, 0, 1)), kReset + 58327);
            EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, 3, 0, 8)), kReset + 7864);
        }

        std::vector<int> expected(HEX_GRID_SIZE, kReset);
        expected[kMiddle] += kFull;
        for (int wedge = 0; wedge < 6; wedge++) {
            for (int row = 0; row < 8; row++) {
                // Only hexes with row + step within the radius are lit, 36 per wedge for radius 8
                // and 6 per wedge for radius 3. Each must still hold the reset level when visited,
                // which proves that the wedges and rows don't overlap.
                for (int step = 1; row + step <= radius; step++) {
                    int tile = wedgeTile(kMiddle, wedge, row, step);
                    ASSERT_EQ(expected[tile], kReset) << "a hex reached twice";
                    expected[tile] += kFull - (kFull - kReset) / (radius + 1) * (row + step);
                }
            }
        }
        EXPECT_EQ(levels(0), expected);
        ASSERT_EQ(objectDestroy(light, nullptr), 0);
    }
}

TEST_F(LightTest, NothingToSpreadAnswersMinusOne)
{
    // This light is spread once on placement, and its levels are the reference: none of the
    // refused calls below may change them.
    Object *light = placeLight(kMiddle, 4, kFull);
    std::vector<int> lit = levels(0);

    // Has a light but was never given a hex, so there is nowhere to spread from.
    Object *offMap = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&offMap, fid(OBJ_TYPE_MISC, 9), -1), 0);
    objectSetLight(offMap, 4, kFull, nullptr);
    EXPECT_EQ(_obj_adjust_light(offMap, 0, nullptr), -1);
    EXPECT_EQ(_obj_adjust_light(nullptr, 0, nullptr), -1);

    // The flags are changed directly, so that no call gets a chance to respread or take back the
    // light. First the object is lit but hidden, then visible with its light switched off; either
    // state alone is enough for -1.
    light->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(_obj_adjust_light(light, 0, nullptr), -1);
    light->flags &= ~(OBJECT_HIDDEN | OBJECT_LIGHT_ON);
    EXPECT_EQ(_obj_adjust_light(light, 0, nullptr), -1);
    EXPECT_EQ(levels(0), lit);
}

// The light's area: the radius's box centred on the hex, joined with the light's own rectangle
// (0, 0, 0, 0 without art) and with the objects it reached.
TEST_F(LightTest, SpreadingReportsTheTouchedArea)
{
    Object *light = placeLight(kMiddle, 2, kFull);
    // Two hexes away, so just inside the radius of 2. The light reaches it, and its rectangle must
    // become part of the reported area.
    Object *box = place(fid(OBJ_TYPE_ITEM, kBigArt), tileGetTileInDirection(kMiddle, 1, 2));
    Rect boxRect;
    objectGetRect(box, &boxRect);

    Rect area;
    ASSERT_EQ(_obj_adjust_light(light, 1, &area), 0);
    int x;
    int y;
    tileToScreenXY(kMiddle, &x, &y, 0);
    // The point x + 16, y + 8 is the hex's centre. The box for radius 2 is 224 by 106, so it runs
    // from x - 96 to x + 128 and from y - 45 to y + 61.
    Rect expected = { x + 16 - 224 / 2, y + 8 - 106 / 2, x + 16 - 224 / 2 + 224,
        y + 8 - 106 / 2 + 106 };
    rectUnion(&expected, &boxRect, &expected);
    Rect own;
    objectGetRect(light, &own);
    rectUnion(&expected, &own, &expected);
    EXPECT_EQ(area.left, expected.left);
    EXPECT_EQ(area.top, expected.top);
    EXPECT_EQ(area.right, expected.right);
    EXPECT_EQ(area.bottom, expected.bottom);
}

// The blocking object three hexes out in row 0 shades the rest of the row. In wedge 0 its hex
// takes the light; in wedge 2 an opaque object that is not a wall stays dark itself.
TEST_F(LightTest, OpaqueSceneryShadesTheRestOfItsRow)
{
    for (int wedge : { 0, 2 }) {
        SCOPED_TRACE(testing::Message() << "wedge " << wedge);
        lightReset();
        int rockTile = wedgeTile(kMiddle, wedge, 0, 3);
        // The rock must stand before the light is placed, since the shadow is worked out while the
        // light spreads.
        Object *rock = place(fid(OBJ_TYPE_SCENERY, 0), rockTile);
        Object *light = placeLight(kMiddle, 8, kFull);

        int expectedRock = wedge == 0 ? kReset + kFull - 7209 * 3 : kReset;
        EXPECT_EQ(lightGetTrueTileIntensity(0, rockTile), expectedRock);
        for (int step = 4; step <= 8; step++) {
            EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, wedge, 0, step)), kReset)
                << "step " << step;
        }
        // The hex in front of the rock and the one at distance 4 in the next row keep their normal
        // levels, so the shadow neither reaches back towards the light nor sideways here.
        EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, wedge, 0, 2)),
            kReset + kFull - 7209 * 2);
        EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, wedge, 1, 3)),
            kReset + kFull - 7209 * 4);

        ASSERT_EQ(objectDestroy(light, nullptr), 0);
        ASSERT_EQ(objectDestroy(rock, nullptr), 0);
    }
}

// Whether an upright wall's own hex takes the light, by orientation, wedge and position: one
// letter per wedge and position 2 (row 0), 9 (row 1) and 17 (row 2); L lit, - dark.
TEST_F(LightTest, UprightWallsTakeLightByTheirOrientation)
{
    struct Case {
        int orientation;  // index into kWallFlags
        const char *lit[6];
    };

    // In the first entry, "-LL" for wedge 5 means that position 2 stays dark while 9 and 17 are
    // lit. Orientations 1 and 4 share one pattern, as do 0 and 5.
    const Case cases[] = {
        { 0, { "LLL", "LLL", "---", "---", "---", "-LL" } },
        { 1, { "L--", "---", "---", "--L", "LLL", "LLL" } },
        { 4, { "L--", "---", "---", "--L", "LLL", "LLL" } },
        { 2, { "LLL", "---", "---", "---", "---", "LLL" } },
        { 3, { "LLL", "LLL", "---", "--L", "LLL", "LLL" } },
        { 5, { "LLL", "LLL", "---", "---", "---", "-LL" } },
    };
    const WedgePosition samples[3] = { { 0, 0, 3 }, { 0, 1, 2 }, { 0, 2, 3 } };
    // Ties the three samples to the positions that the letters stand for, so that changing a row
    // or step without the table fails to compile.
    static_assert(
        kRowStart[0] + 3 - 1 == 2 && kRowStart[1] + 2 - 1 == 9 && kRowStart[2] + 3 - 1 == 17);

    for (const Case &test : cases) {
        for (int wedge = 0; wedge < 6; wedge++) {
            for (int sample = 0; sample < 3; sample++) {
                SCOPED_TRACE(testing::Message()
                    << "flags " << std::hex << kWallFlags[test.orientation] << std::dec
                    << ", wedge " << wedge << ", sample " << sample);
                lightReset();
                int distance = samples[sample].row + samples[sample].step;
                int tile = wedgeTile(kMiddle, wedge, samples[sample].row, samples[sample].step);
                Object *wall = placeWall(test.orientation, tile);
                Object *light = placeLight(kMiddle, 8, kFull);
                // The distances are 3, 3 and 5. A lit wall at position 17 therefore holds 655 +
                // 65536 - 5 x 7209 = 30146.
                int expected =
                    test.lit[wedge][sample] == 'L' ? kReset + kFull - 7209 * distance : kReset;
                EXPECT_EQ(lightGetTrueTileIntensity(0, tile), expected);
                ASSERT_EQ(objectDestroy(light, nullptr), 0);
                ASSERT_EQ(objectDestroy(wall, nullptr), 0);
            }
        }
    }
}

// Flat walls and objects that let light through never darken their hex; lightThrough walls
// darken it by their orientation but light passes on behind them.
TEST_F(LightTest, FlatAndTranslucentObjectsLetLightPass)
{
    struct Case {
        const char *name;
        int type;
        unsigned int flags;
        bool hexLit;
        bool behindLit;
    };

    // The hex itself and the hex behind it are judged separately. A flat wall takes light yet
    // still casts a shadow, while a lightThrough wall does the reverse. The plain item is the
    // opaque case, dark on both.
    const Case cases[] = {
        { "flat wall", OBJ_TYPE_WALL, OBJECT_FLAT, true, false },
        { "lightThrough wall", OBJ_TYPE_WALL, OBJECT_LIGHT_THROUGH, false, true },
        { "lightThrough scenery", OBJ_TYPE_SCENERY, OBJECT_LIGHT_THROUGH, true, true },
        { "hidden scenery", OBJ_TYPE_SCENERY, OBJECT_HIDDEN, true, true },
        { "item", OBJ_TYPE_ITEM, 0, false, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        lightReset();
        // Wedge 2 is used because an upright wall of orientation 0 and an opaque object that is
        // not a wall both stay dark there, which makes the effect of each flag visible.
        int tile = wedgeTile(kMiddle, 2, 0, 2);
        Object *blocker = place(
            fid(test.type, 0), tile, 0, test.flags, test.type == OBJ_TYPE_WALL ? kWallPids[0] : -1);
        Object *light = placeLight(kMiddle, 8, kFull);
        EXPECT_EQ(lightGetTrueTileIntensity(0, tile) != kReset, test.hexLit);
        EXPECT_EQ(
            lightGetTrueTileIntensity(0, wedgeTile(kMiddle, 2, 0, 3)) != kReset, test.behindLit);
        ASSERT_EQ(objectDestroy(light, nullptr), 0);
        ASSERT_EQ(objectDestroy(blocker, nullptr), 0);
    }
}

// The dark hexes behind a layout of opaque objects, as wedge positions. The objects' own hexes
// are left out: whether they take light depends on the wedge.
std::set<std::pair<int, int>> shadowOf(int origin, const std::set<int> &objectTiles)
{
    std::set<std::pair<int, int>> shadow;
    for (int wedge = 0; wedge < 6; wedge++) {
        for (int row = 0; row < 8; row++) {
            for (int step = 1; row + step <= 8; step++) {
                int tile = ObjectWorldTest::wedgeTile(origin, wedge, row, step);
                if (objectTiles.count(tile) == 0
                    && lightGetTrueTileIntensity(0, tile) == LIGHT_TILE_INTENSITY_RESET) {
                    shadow.insert({ wedge, kRowStart[row] + step - 1 });
                }
            }
        }
    }
    return shadow;
}

TEST_F(LightTest, TurningALayoutTurnsItsShadow)
{
    // A fixed seed, so that a failing layout named in the trace comes back on the next run.
    std::mt19937 random(7);
    for (int layout = 0; layout < 12; layout++) {
        std::vector<WedgePosition> positions;
        int count = 1 + (int)(random() % 4);
        for (int index = 0; index < count; index++) {
            int row = (int)(random() % 5);
            // Keeps row + step at 5 or less, so the one to four rocks stand close enough to the
            // light to leave room for a shadow behind them. Two rocks may fall on the same hex;
            // the set of tiles then holds it once.
            int step = 1 + (int)(random() % (5 - row));
            positions.push_back({ (int)(random() % 6), row, step });
        }

        std::set<std::pair<int, int>> previous;
        for (int turn = 0; turn < 6; turn++) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", turn " << turn);
            lightReset();
            std::vector<Object *> rocks;
            std::set<int> tiles;
            for (const WedgePosition &position : positions) {
                int tile =
                    wedgeTile(kMiddle, (position.wedge + turn) % 6, position.row, position.step);
                tiles.insert(tile);
                rocks.push_back(place(fid(OBJ_TYPE_SCENERY, 0), tile));
            }
            Object *light = placeLight(kMiddle, 8, kFull);
            std::set<std::pair<int, int>> shadow = shadowOf(kMiddle, tiles);
            // Each turn is compared with the one before, so turn 0 only records its shadow.
            // Turning moves a dark hex to the next wedge, with 5 wrapping to 0, and leaves its
            // position number alone.
            if (turn > 0) {
                std::set<std::pair<int, int>> turned;
                for (const auto &dark : previous) {
                    turned.insert({ (dark.first + 1) % 6, dark.second });
                }
                EXPECT_EQ(shadow, turned);
            }
            previous = shadow;

            ASSERT_EQ(objectDestroy(light, nullptr), 0);
            for (Object *rock : rocks) {
                ASSERT_EQ(objectDestroy(rock, nullptr), 0);
            }
        }
    }
}

// A single opaque object shades exactly the positions whose rules it completes on its own.
TEST_F(LightTest, OneBlockerShadesWhatTheRulesSay)
{
    struct Case {
        int row;
        int step;
        std::vector<int> shadow;  // positions of the same wedge
    };

    // A rock at row 0, step 4 is position 3. It darkens 4 to 7, the rest of its row, and also 23
    // (row 3, step 3) and 29 (row 4, step 4). The last case shows that a blocker may shade nothing
    // by itself.
    const Case cases[] = {
        { 0, 1, { 1, 2, 3, 4, 5, 6, 7, 23, 29 } },
        { 0, 4, { 4, 5, 6, 7, 23, 29 } },
        { 1, 1, { 16, 23, 24, 28, 29 } },
        { 2, 2, { 23, 29 } },
        { 2, 3, { 25 } },
        { 3, 1, { 31, 34 } },
        { 5, 2, {} },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << "row " << test.row << ", step " << test.step);
        lightReset();
        int tile = wedgeTile(kMiddle, 4, test.row, test.step);
        Object *rock = place(fid(OBJ_TYPE_SCENERY, 0), tile);
        Object *light = placeLight(kMiddle, 8, kFull);

        std::set<std::pair<int, int>> expected;
        for (int position : test.shadow) {
            expected.insert({ 4, position });
        }
        // All six wedges are scanned, so a shadow leaking out of wedge 4 fails the comparison too.
        EXPECT_EQ(shadowOf(kMiddle, { tile }), expected);
        ASSERT_EQ(objectDestroy(light, nullptr), 0);
        ASSERT_EQ(objectDestroy(rock, nullptr), 0);
    }
}

// Whatever stands around it, a light taken back leaves every level as it found it, also when
// its radius and intensity came in out of range.
TEST_F(LightTest, TakingALightBackUndoesItsSpreading)
{
    std::mt19937 random(11);
    for (int map = 0; map < 40; map++) {
        SCOPED_TRACE(testing::Message() << "map " << map);
        lightReset();
        // Moves the centre by up to 20 columns and 20 rows, a row being 200 hexes.
        int centre = kMiddle + (int)(random() % 40) - 20 + 200 * ((int)(random() % 40) - 20);
        std::vector<Object *> placed;
        for (int index = 0; index < 40; index++) {
            int tile = wedgeTile(
                centre, (int)(random() % 6), (int)(random() % 8), 1 + (int)(random() % 4));
            int elevation = random() % 5 == 0 ? 1 : 0;
            unsigned int flags = 0;
            // The fourth outcome has no case and keeps flags at 0, which leaves an ordinary opaque
            // object.
            switch (random() % 4) {
                case 0:
                    flags = OBJECT_LIGHT_THROUGH;
                    break;
                case 1:
                    flags = OBJECT_FLAT;
                    break;
                case 2:
                    flags = OBJECT_HIDDEN;
                    break;
            }
            if (random() % 3 == 0) {
                placed.push_back(place(fid(OBJ_TYPE_SCENERY, 0), tile, elevation, flags));
            } else {
                placed.push_back(placeWall((int)(random() % 6), tile, elevation, flags));
            }
        }
        for (int index = 0; index < 3; index++) {
            placed.push_back(placeLight(wedgeTile(centre, (int)(random() % 6), 2, 2),
                (int)(random() % 6), 0x4000 + (int)(random() % 0x8000)));
        }
        std::vector<int> before0 = levels(0);
        std::vector<int> before1 = levels(1);

        Object *light = nullptr;
        ASSERT_EQ(objectCreateWithFidPid(&light, fid(OBJ_TYPE_MISC, 9), -1), 0);
        // Sets up a valid light first; the two fields are then overwritten directly with a
        // distance from -3 to 12 and an intensity from 1 to 0x18000. Placing the object has to
        // bring both into range.
        objectSetLight(light, 4, kFull, nullptr);
        light->lightDistance = (int)(random() % 16) - 3;  // as a file may give them
        light->lightIntensity = 1 + (int)(random() % 0x18000);
        ASSERT_EQ(objectSetLocation(light, centre, 0, nullptr), 0);
        // The limits are checked on the object's own fields, because taking the light back must
        // subtract the same amounts that placing it added.
        EXPECT_LE(light->lightDistance, LIGHT_DISTANCE_MAX);
        EXPECT_GE(light->lightDistance, 0);
        EXPECT_LE(light->lightIntensity, kFull);
        EXPECT_NE(levels(0), before0);

        ASSERT_EQ(_obj_disconnect(light, nullptr), 0);
        EXPECT_EQ(levels(0), before0);
        EXPECT_EQ(levels(1), before1);

        ASSERT_EQ(objectDestroy(light, nullptr), 0);
        for (Object *object : placed) {
            ASSERT_EQ(objectDestroy(object, nullptr), 0);
        }
    }
}

TEST_F(LightTest, RebuildSpreadsEveryPlacedLightAgain)
{
    placeWall(1, wedgeTile(kMiddle, 1, 1, 2));
    placeLight(kMiddle, 8, kFull);
    placeLight(kMiddle + 5, 3, 0x8000, 1);
    placeLight(tileGetTileInDirection(kMiddle, 2, 3), 5, 0x6000);
    std::vector<int> before0 = levels(0);
    std::vector<int> before1 = levels(1);

    // Spoils one level on a lit elevation and one on elevation 2, which has no light. The rebuild
    // can only pass if it clears all levels before spreading, and not merely adds to what is
    // there.
    lightSetTileIntensity(0, kMiddle, 1);
    lightSetTileIntensity(2, 99, 1);
    _obj_rebuild_all_light();
    EXPECT_EQ(levels(0), before0);
    EXPECT_EQ(levels(1), before1);
    EXPECT_EQ(levels(2), std::vector<int>(HEX_GRID_SIZE, kReset));
}

// The rebuild finds the objects through the store's occupied bits.
void expectOccupiedBitsMatchLists()
{
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        bool occupied = ((gObjectTileOccupied[tile / 64] >> (tile % 64)) & 1) != 0;
        ASSERT_EQ(occupied, gObjectListHeadByTile[tile] != nullptr) << "hex " << tile;
    }
}

// A rebuild reads each hex once per elevation and spreads in hex order; whatever stands where,
// it must give what spreading the same lights one by one gives. Lights near the grid's edges
// reach past them.
TEST_F(LightTest, RebuildMatchesLightsSpreadOneByOne)
{
    std::mt19937 random(23);
    // The middle, a hex near the start, one near the end, and the last column of row 120. Odd maps
    // use only the second and fourth, so the disordered lists below are tried near the edges.
    const int centres[] = { kMiddle, 205, HEX_GRID_SIZE - 3, 200 * 120 + 199 };
    for (int map = 0; map < 12; map++) {
        SCOPED_TRACE(testing::Message() << "map " << map);
        int centre = centres[map % 4];
        std::vector<Object *> placed;
        auto nearby = [&]() {
            int tile = wedgeTile(
                centre, (int)(random() % 6), (int)(random() % 8), 1 + (int)(random() % 4));
            // Positions that fall outside the grid are replaced by the centre, so objects can pile
            // up on that hex near an edge.
            return tile >= 0 && tile < HEX_GRID_SIZE ? tile : centre;
        };
        for (int index = 0; index < 60; index++) {
            int elevation = (int)(random() % 3);
            const unsigned int kinds[] = { 0, OBJECT_LIGHT_THROUGH, OBJECT_FLAT, OBJECT_HIDDEN };
            unsigned int flags = kinds[random() % 4];
            if (random() % 3 == 0) {
                placed.push_back(place(fid(OBJ_TYPE_SCENERY, 0), nearby(), elevation, flags));
            } else {
                placed.push_back(placeWall((int)(random() % 6), nearby(), elevation, flags));
            }
        }
        std::vector<Object *> lights;
        for (int index = 0; index < 8; index++) {
            lights.push_back(placeLight(nearby(), (int)(random() % 9),
                0x2000 + (int)(random() % 0xE000), (int)(random() % 3)));
        }
        // Blockers take indexes 0 to 59 and lights follow. Both the random pick below and the
        // clean-up in reverse order rely on this.
        placed.insert(placed.end(), lights.begin(), lights.end());
        std::vector<int> before[3] = { levels(0), levels(1), levels(2) };

        // Odd maps also hold hex lists out of elevation order, as no store call leaves them;
        // the one-by-one walk stops at the first object above the light.
        std::vector<std::pair<Object *, int>> moved;
        if (map % 2 == 1) {
            for (int index = 0; index < 20; index++) {
                // Only blockers are moved, and always to a different elevation. One may be picked
                // twice, so its elevation before each move is recorded.
                Object *object = placed[random() % 60];
                moved.push_back({ object, object->elevation });
                object->elevation = (object->elevation + 1 + (int)(random() % 2)) % 3;
            }
            // The levels from placing no longer fit the changed elevations, so the reference is
            // made anew by spreading each light singly from a clean state.
            lightReset();
            for (Object *light : lights) {
                _obj_adjust_light(light, 0, nullptr);
            }
            for (int elevation = 0; elevation < 3; elevation++) {
                before[elevation] = levels(elevation);
            }
        }

        expectOccupiedBitsMatchLists();
        lightSetTileIntensity(1, centre, 7);
        _obj_rebuild_all_light();
        for (int elevation = 0; elevation < 3; elevation++) {
            EXPECT_EQ(levels(elevation), before[elevation]) << "elevation " << elevation;
        }

        // Undone in reverse, so that an object moved twice, say 0 to 1 to 2, goes back to 1 and
        // ends at 0.
        for (auto change = moved.rbegin(); change != moved.rend(); ++change) {
            change->first->elevation = change->second;
        }
        // Brings the levels back in line with the restored elevations. Otherwise destroying the
        // lights would subtract amounts that were never added, and the final check for reset
        // levels would fail.
        _obj_rebuild_all_light();
        // Lights first, while what shades them still stands.
        for (auto object = placed.rbegin(); object != placed.rend(); ++object) {
            ASSERT_EQ(objectDestroy(*object, nullptr), 0);
        }
        expectOccupiedBitsMatchLists();
        for (int elevation = 0; elevation < 3; elevation++) {
            EXPECT_EQ(levels(elevation), std::vector<int>(HEX_GRID_SIZE, kReset));
        }
    }
}

}  // namespace
