#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "lit_image_cache.h"
#include "map_world_fixture.h"
#include "tile.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kMiddle = 20100;
constexpr int kFloorColor = 100;
constexpr int kRoofColor = 120;
constexpr int kEmptyColor = 33;

std::vector<Rect> gRefreshed;

void recordRefresh(Rect *rect)
{
    gRefreshed.push_back(*rect);
}

FrmFrame solidFrame(int width, int height, int color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(width * height, (unsigned char)color);
    return frame;
}

// Floor art is opaque only where the light lattice reaches, as real floors are; this block lies
// well inside it.
FrmFrame floorFrame(int color)
{
    FrmFrame frame = solidFrame(80, 36, 0);
    for (int y = 12; y < 28; y++) {
        for (int x = 24; x < 60; x++) {
            frame.pixels[80 * y + x] = (unsigned char)color;
        }
    }
    return frame;
}

int squareWord(int floor, int roof)
{
    return floor | (roof << 16);
}

class TileViewTest : public MapWorldFixture {
protected:
    void SetUp() override
    {
        MapWorldFixture::SetUp();
        gRefreshed.clear();
        addArt(OBJ_TYPE_TILE, solidFrame(80, 36, 10));                    // 0
        mEmpty = addArt(OBJ_TYPE_TILE, solidFrame(80, 36, kEmptyColor));  // 1: never drawn
        mFloor = addArt(OBJ_TYPE_TILE, floorFrame(kFloorColor));
        mRoof = addArt(OBJ_TYPE_TILE, solidFrame(80, 36, kRoofColor));
        mMarked = addArt(OBJ_TYPE_TILE, solidFrame(80, 36, 77));
        for (int seed = 0; seed < 3; seed++) {
            mPatterned[seed] = addArt(OBJ_TYPE_TILE, frmPatternFrame(80, 36, 40 * seed));
        }
        for (int index = 0; index < 3; index++) {
            mEgg = addArt(OBJ_TYPE_INTERFACE, solidFrame(64, 64, 64));
        }
        mObject = addArt(OBJ_TYPE_ITEM, solidFrame(8, 40, 200));
        for (int elevation = 0; elevation < 3; elevation++) {
            mSquarePointers[elevation] = &mSquares[elevation];
        }
        fillSquares(0, squareWord(mFloor, mEmpty));
        start(mBuffer.data(), kWidth, kHeight, mSquarePointers, recordRefresh);
        mPalette.applyToStore();
        lightSetAmbientIntensity(0x10000, false);
        mSavedBorders = gTileBorderInitialized;
    }

    void TearDown() override
    {
        gTileBorderInitialized = mSavedBorders;
        gTileGridIsVisible = false;
        mPalette.restoreStore();
        MapWorldFixture::TearDown();
    }

    void fillSquares(int elevation, int word)
    {
        std::fill(
            std::begin(mSquares[elevation].squares), std::end(mSquares[elevation].squares), word);
    }

    int &square(int column, int row, int elevation = 0)
    {
        return mSquares[elevation].squares[row * SQUARE_GRID_WIDTH + column];
    }

    void refreshAll()
    {
        std::fill(mBuffer.begin(), mBuffer.end(), 7);
        Rect rect = { 0, 0, kWidth - 1, kHeight - 1 };
        ASSERT_EQ(tileRefreshGame(&rect, 0), 0);
    }

    int count(unsigned char color) const
    {
        return (int)std::count(mBuffer.begin(), mBuffer.end(), color);
    }

    std::set<int> colours() const
    {
        return std::set<int>(mBuffer.begin(), mBuffer.end());
    }

    // Patterned, see-through and hidden floors mixed at random, a roof on every fourth square
    // if asked, lit unevenly near two lights; the egg away.
    void mixFloors(unsigned int seed, bool roofs)
    {
        sendEggAway();
        lightSetAmbientIntensity(0x4000, false);
        lightSetTileIntensity(0, kMiddle, 0x10000);
        lightSetTileIntensity(0, kMiddle + 8 * HEX_GRID_WIDTH + 9, 0xC000);
        std::mt19937 random(seed);
        for (int &word : mSquares[0].squares) {
            int kind = (int)(random() % 8);
            int roof = roofs && random() % 4 == 0 ? mRoof : mEmpty;
            word = kind < 5 ? squareWord(mPatterned[kind % 3], roof)
                : kind < 7  ? squareWord(mFloor, roof)
                            : squareWord(mMarked, roof) | SQUARE_FLOOR_HIDDEN;
        }
    }

    // The player (and so the egg) on a hex far from the view, so that nothing fades.
    void sendEggAway()
    {
        ASSERT_EQ(objectSetLocation(gDude, kMiddle + 60 * HEX_GRID_WIDTH, 0, nullptr), 0);
    }

    TestPalette mPalette;
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(kWidth * kHeight);
    TileData mSquares[3] = {};
    TileData *mSquarePointers[3] = {};
    int mEmpty = 0;
    int mFloor = 0;
    int mRoof = 0;
    int mMarked = 0;
    int mPatterned[3] = {};
    int mEgg = 0;
    int mObject = 0;
    bool mSavedBorders = false;
};

TEST_F(TileViewTest, OnlyTheShownElevationIsRedrawn)
{
    Rect rect = { 10, 10, 50, 40 };
    std::fill(mBuffer.begin(), mBuffer.end(), 7);
    tileWindowRefreshRect(&rect, 1);
    EXPECT_TRUE(gRefreshed.empty());
    EXPECT_EQ(count(7), kWidth * kHeight);

    tileWindowRefreshRect(&rect, 0);
    ASSERT_EQ(gRefreshed.size(), 1u);
    EXPECT_EQ(gRefreshed[0].left, 10);
    EXPECT_EQ(gRefreshed[0].bottom, 40);
    EXPECT_EQ(count(7), kWidth * kHeight - 41 * 31);

    tileDisable();
    tileWindowRefresh();
    EXPECT_EQ(gRefreshed.size(), 1u);
    tileEnable();
    tileWindowRefresh();
    ASSERT_EQ(gRefreshed.size(), 2u);
    EXPECT_EQ(gRefreshed[1].right, kWidth - 1);

    Rect outside = { kWidth, 0, kWidth + 10, 10 };
    EXPECT_EQ(tileRefreshGame(&outside, 0), -1);
}

TEST_F(TileViewTest, EvenLightDrawsOneIntensity)
{
    sendEggAway();
    lightSetAmbientIntensity(0x8000, false);
    refreshAll();
    EXPECT_EQ(colours(), std::set<int>({ 0, kFloorColor / 2 }));
}

TEST_F(TileViewTest, OneLitHexGivesAGradient)
{
    sendEggAway();
    lightSetAmbientIntensity(0x4000, false);
    lightSetTileIntensity(0, kMiddle, 0x10000);
    refreshAll();
    expectGolden("floor_gradient", mBuffer.data(), kWidth, kHeight, kWidth);
    // Many steps from dark to bright around the lit vertex.
    std::set<int> seen = colours();
    seen.erase(0);
    EXPECT_GT(seen.size(), 20u);
    EXPECT_GT(*seen.rbegin() - *seen.begin(), 40);
}

// Lit floors, roofs and objects are kept between refreshes; a refresh after the light, the
// intensity table or the art changed must draw what a first refresh would.
TEST_F(TileViewTest, KeptLitCopiesFollowLightTableAndArt)
{
    fillSquares(0, squareWord(mFloor, mRoof));
    square(50, 50) = squareWord(mFloor, mEmpty);
    Object *object = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, mObject, 0, 0, 0), -1), 0);
    ASSERT_EQ(objectSetLocation(object, kMiddle + 3, 0, nullptr), 0);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    lightSetAmbientIntensity(0x4000, false);
    lightSetTileIntensity(0, kMiddle - 2, 0x10000);

    auto firstRefresh = [&]() {
        litImageCacheReset();
        refreshAll();
        return mBuffer;
    };
    std::vector<unsigned char> first = firstRefresh();
    refreshAll();
    EXPECT_EQ(mBuffer, first);

    const std::vector<std::function<void()>> changes = {
        [] { lightSetTileIntensity(0, kMiddle - 2, 0x9000); },
        [] { lightSetAmbientIntensity(0x6000, false); },
        [] {
            for (int level = 0; level < 256; level++) {
                intensityColorTable[kFloorColor][level] = (unsigned char)(255 - level);
                intensityColorTable[200][level] = (unsigned char)level;
            }
        },
        [&] {
            // The art changes where it lies, as a reload at the same address would show it.
            CacheEntry *handle;
            Art *art = artLock(buildFid(OBJ_TYPE_TILE, mFloor, 0, 0, 0), &handle);
            ASSERT_NE(art, nullptr);
            unsigned char *pixels = artGetFrameData(art, 0, 0);
            std::replace(pixels, pixels + 80 * 36, (unsigned char)kFloorColor, (unsigned char)90);
            artUnlock(handle);
        },
    };
    for (size_t index = 0; index < changes.size(); index++) {
        SCOPED_TRACE(testing::Message() << "change " << index);
        std::vector<unsigned char> before = mBuffer;
        changes[index]();
        refreshAll();
        std::vector<unsigned char> kept = mBuffer;
        EXPECT_NE(kept, before);
        EXPECT_EQ(kept, firstRefresh());
    }
}

TEST_F(TileViewTest, HiddenFloorsAndMissingArtAreSkipped)
{
    sendEggAway();
    square(50, 50) = squareWord(mFloor, mEmpty) | SQUARE_FLOOR_HIDDEN;
    square(51, 50) = squareWord(40, mEmpty);  // no such art
    refreshAll();
    expectGolden("floor_holes", mBuffer.data(), kWidth, kHeight, kWidth);
    EXPECT_GT(count(0), 0);
}

TEST_F(TileViewTest, FloorWithItsReferenceHexOffTheGridIsNotDrawn)
{
    gTileBorderInitialized = false;
    ASSERT_EQ(
        tileSetCenter(2 * HEX_GRID_WIDTH + 100, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
    fillSquares(0, squareWord(mMarked, mEmpty));

    // Row 0 squares whose image's reference point falls above the grid.
    int skipped = 0;
    for (int column = 0; column < SQUARE_GRID_WIDTH; column++) {
        int x;
        int y;
        squareTileToScreenXY(column, &x, &y, 0);
        if (tileFromScreenXY(x, y + 13, 0) == -1 && x > -80 && x < kWidth && y > -36
            && y < kHeight) {
            square(column, 0) = squareWord(mFloor, mEmpty);
            skipped++;
        }
    }
    ASSERT_GT(skipped, 0);
    refreshAll();
    EXPECT_EQ(count(kFloorColor), 0);
    EXPECT_GT(count(77), 0);
}

// Later floors cover parts of earlier ones, which then need not be drawn: the floors together
// must come out as each floor drawn alone, in order, over the ones before it. Patterned floors,
// see-through and hidden ones lie mixed, some of them lit unevenly.
TEST_F(TileViewTest, FloorsComeOutAsDrawnOneByOneInOrder)
{
    mixFloors(3, false);
    TileData all = mSquares[0];
    Rect rect = { 0, 0, kWidth - 1, kHeight - 1 };
    auto draw = [&](unsigned char background) {
        std::fill(mBuffer.begin(), mBuffer.end(), background);
        tileRenderFloorsInRect(&rect, 0);
        return mBuffer;
    };

    std::vector<unsigned char> expected(mBuffer.size(), 7);
    int drawnAlone = 0;
    for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
        int x;
        int y;
        squareTileToScreenXY(square, &x, &y, 0);
        if (x <= -80 || x >= kWidth || y <= -36 || y >= kHeight) {
            continue;
        }
        fillSquares(0, squareWord(mMarked, mEmpty) | SQUARE_FLOOR_HIDDEN);
        mSquares[0].squares[square] = all.squares[square];
        // A pixel the floor draws comes out the same over two backgrounds.
        std::vector<unsigned char> overBlack = draw(0);
        std::vector<unsigned char> overWhite = draw(255);
        for (size_t index = 0; index < expected.size(); index++) {
            if (overBlack[index] == overWhite[index]) {
                expected[index] = overBlack[index];
            }
        }
        drawnAlone++;
    }
    ASSERT_GT(drawnAlone, 50);
    mSquares[0] = all;
    EXPECT_EQ(draw(7), expected);
}

// A refresh of part of the view must draw that part as a refresh of the whole view does: every
// floor and roof whose image reaches into it, the bottoms of those whose places lie above it
// included (they show through see-through and hidden floors). Narrow strips also hold no floor
// whole, so every floor goes part by part there, while the whole view copies its opaque floors
// in one piece each. Floors are mixed, lit unevenly near two lights; some squares have roofs.
TEST_F(TileViewTest, ViewRefreshedInStripsMatchesTheWholeView)
{
    mixFloors(5, true);
    TileData withRoofs = mSquares[0];
    for (int &word : mSquares[0].squares) {
        word = (word & 0xFFFF) | (mEmpty << 16);
    }
    refreshAll();
    std::vector<unsigned char> withoutRoofs = mBuffer;
    mSquares[0] = withRoofs;
    refreshAll();
    std::vector<unsigned char> whole = mBuffer;
    ASSERT_NE(whole, withoutRoofs);

    const int widths[] = { 13, 1, 57 };
    for (int width : widths) {
        SCOPED_TRACE(width);
        std::fill(mBuffer.begin(), mBuffer.end(), 7);
        for (int left = 0; left < kWidth; left += width) {
            Rect strip = { left, 0, std::min(left + width - 1, kWidth - 1), kHeight - 1 };
            ASSERT_EQ(tileRefreshGame(&strip, 0), 0);
        }
        EXPECT_EQ(mBuffer, whole);
    }
}

// Opaque floors on every square stand for the clear; a hole, a see-through floor or the grid's
// edge must bring it back: no pixel of the old frame (7) may survive a refresh.
TEST_F(TileViewTest, FloorsCoveringTheViewReplaceTheClear)
{
    sendEggAway();
    fillSquares(0, squareWord(mMarked, mEmpty));
    refreshAll();
    std::vector<unsigned char> covered = mBuffer;
    EXPECT_EQ(count(7), 0);
    EXPECT_EQ(count(0), 0);
    refreshAll();  // drawn without the clear
    EXPECT_EQ(mBuffer, covered);

    struct Case {
        const char *name;
        std::function<void()> change;
        bool showsHoles;  // neighbours may fill a see-through floor's corners
    };

    const Case cases[] = {
        { "hidden floor", [&] { square(50, 50) |= SQUARE_FLOOR_HIDDEN; }, true },
        { "see-through floor", [&] { square(50, 50) = squareWord(mFloor, mEmpty); }, false },
        { "grid edge",
            [&] {
                gTileBorderInitialized = false;
                ASSERT_EQ(tileSetCenter(
                              HEX_GRID_WIDTH * 3 + 2, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS),
                    0);
            },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillSquares(0, squareWord(mMarked, mEmpty));
        refreshAll();
        c.change();
        refreshAll();
        EXPECT_EQ(count(7), 0);
        if (c.showsHoles) {
            EXPECT_GT(count(0), 0);
        }
    }
}

TEST_F(TileViewTest, WindowAtTheGridEdgeDrawsOnlyItsSquares)
{
    gTileBorderInitialized = false;
    ASSERT_EQ(tileSetCenter(HEX_GRID_WIDTH * 3 + 2, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
    refreshAll();
    expectGolden("view_edge", mBuffer.data(), kWidth, kHeight, kWidth);
    EXPECT_GT(count(0), kWidth * kHeight / 4);
    EXPECT_GT(count(kFloorColor), 0);
}

TEST_F(TileViewTest, RoofFillStopsAtEmptySquaresAndSparesAlwaysShownRoofs)
{
    // Roofs over columns 10-19, rows 10-14, split by an empty column 15.
    for (int row = 10; row < 15; row++) {
        for (int column = 10; column < 20; column++) {
            square(column, row) = squareWord(mFloor, column == 15 ? mEmpty : mRoof);
        }
    }
    square(12, 12) |= SQUARE_ROOF_ALWAYS_SHOWN;

    tile_fill_roof(11, 11, 0, false);
    for (int row = 10; row < 15; row++) {
        for (int column = 10; column < 20; column++) {
            SCOPED_TRACE(testing::Message() << column << ", " << row);
            bool hidden = column < 15 && !(column == 12 && row == 12);
            EXPECT_EQ((square(column, row) & SQUARE_ROOF_HIDDEN) != 0, hidden);
        }
    }
    EXPECT_EQ(square(9, 11) & SQUARE_ROOF_HIDDEN, 0);

    tile_fill_roof(11, 11, 0, true);
    for (int column = 10; column < 20; column++) {
        EXPECT_EQ(square(column, 11) & SQUARE_ROOF_HIDDEN, 0);
    }

    // Outside the grid or on an empty square nothing changes.
    tile_fill_roof(-1, 11, 0, false);
    tile_fill_roof(15, 11, 0, false);
    tile_fill_roof(11, 11, 3, false);
    EXPECT_EQ(square(11, 11) & SQUARE_ROOF_HIDDEN, 0);
}

TEST_F(TileViewTest, RoofsOverObjectsFadeAroundTheEgg)
{
    fillSquares(0, squareWord(mFloor, mRoof));
    square(50, 50) = squareWord(mFloor, mEmpty);
    square(51, 50) = squareWord(mFloor, mRoof) | SQUARE_ROOF_HIDDEN;
    Object *object = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, mObject, 0, 0, 0), -1), 0);
    ASSERT_EQ(_obj_disconnect(object, nullptr), 0);
    ASSERT_EQ(_obj_connect(object, kMiddle + 3, 0, nullptr), 0);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    refreshAll();
    expectGolden("view_roofs", mBuffer.data(), kWidth, kHeight, kWidth);
    EXPECT_EQ(count(kEmptyColor), 0);
    EXPECT_GT(count(kRoofColor / 2 + kFloorColor / 2), 0);  // faded over a floor
    EXPECT_GT(count(kRoofColor), 0);

    // Without the egg's art no roof is drawn.
    gEgg->fid = buildFid(OBJ_TYPE_INTERFACE, 30, 0, 0, 0);
    refreshAll();
    EXPECT_EQ(count(kRoofColor), 0);
    EXPECT_GT(count(kFloorColor), 0);
}

TEST_F(TileViewTest, RoofPixelUnderThePoint)
{
    square(50, 50) = squareWord(mFloor, mRoof);
    int x;
    int y;
    squareTileToRoofScreenXY(50 * SQUARE_GRID_WIDTH + 50, &x, &y, 0);
    EXPECT_TRUE(_square_roof_intersect(x + 40, y + 18, 0));
    square(50, 50) |= SQUARE_ROOF_HIDDEN;
    EXPECT_FALSE(_square_roof_intersect(x + 40, y + 18, 0));
    square(50, 50) = squareWord(mFloor, mEmpty);
    EXPECT_FALSE(_square_roof_intersect(x + 40, y + 18, 0));
    EXPECT_FALSE(_square_roof_intersect(x + 40, y + 18, 5));
}

// Only the level editor's procedure draws the hex grid, and only while it is visible.
TEST_F(TileViewTest, GridOverlayIsTheLevelEditorsOnly)
{
    sendEggAway();
    Rect rect = { 0, 0, kWidth - 1, kHeight - 1 };
    refreshAll();
    std::vector<unsigned char> plain = mBuffer;

    gTileGridIsVisible = true;
    refreshAll();
    EXPECT_EQ(mBuffer, plain);
    ASSERT_EQ(tileRefreshMapper(&rect, 0), 0);
    EXPECT_NE(mBuffer, plain);
    gTileGridIsVisible = false;
    ASSERT_EQ(tileRefreshMapper(&rect, 0), 0);
    EXPECT_EQ(mBuffer, plain);
}

}  // namespace
