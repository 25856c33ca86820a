/*
 * Checks how the map view moves, by single steps through mapScroll and by walks through
 * _tile_scroll_to, and compares the pixels left in the window with a full redraw. The fixture
 * writes patterned art, starts the window system and the map window on it, and paces the steps
 * from a clock the tests set by hand. A test usually draws once, moves the view, then looks at
 * gCenterTile and a copy of the window's buffer. Screen size, blit functions and the border flag
 * are globals that outlive a test, so SetUp saves them and TearDown puts them back.
 */
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "font_writer.h"
#include "map.h"
#include "map_world_fixture.h"
#include "text_object.h"
#include "tile.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

// The narrowest screen the interface bar stands on.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;  // the map window leaves 100 rows to the interface bar
constexpr int kWidth = 640;
constexpr int kHeight = 380;

unsigned int gNow;

// Floor and roof art is opaque only where the light lattice reaches, as real art is (the
// drawing picks squares by that area): a patterned block inside it.
FrmFrame floorFrame(int seed)
{
    FrmFrame frame = frmPatternFrame(80, 36, seed);
    for (int y = 0; y < 36; y++) {
        for (int x = 0; x < 80; x++) {
            // Leaves a block of 36 by 16 pixels, columns 24 to 59 and rows 12 to 27; index 0
            // elsewhere is see-through.
            if (y < 12 || y >= 28 || x < 24 || x >= 60) {
                frame.pixels[80 * y + x] = 0;
            }
        }
    }
    return frame;
}

unsigned int fakeClock()
{
    return gNow;
}

// The map window of the game on a small test screen, over a map whose every pixel tells where
// it came from: patterned floors, a band of roofs, patterned objects and a floating text.
class MapScrollTest : public MapWorldFixture {
protected:
    void SetUp() override
    {
        MapWorldFixture::SetUp();
        // Read before the window system starts below, as TearDown can only give back what was
        // captured here.
        mSavedScreen = _scr_size;
        mSavedBlit = _scr_blit;
        mSavedMouseBlit = _mouse_blit;
        mSavedMouseBlitTrans = _mouse_blit_trans;
        mSavedScreenWidth = gTestScreenWidth;
        mSavedScreenHeight = gTestScreenHeight;
        mSavedBorders = gTileBorderInitialized;
        gTestScreenWidth = kScreenWidth;
        gTestScreenHeight = kScreenHeight;
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));

        for (int index = 0; index < 4; index++) {
            addArt(OBJ_TYPE_TILE, floorFrame(index));  // 1 is the empty square
        }
        // The map window's start builds the interface bar: pictures as large as any of its
        // buttons and its digits, and "intrface.msg".
        for (int index = 0; index < 127; index++) {
            addArt(OBJ_TYPE_INTERFACE,
                index < 3 ? frmPatternFrame(64, 64, 9) : frmPatternFrame(360, 67, 9));
        }
        mDir.write("text/english/game/intrface.msg", "{100}{}{SNEAK}\n");
        mObjectArt = addArt(OBJ_TYPE_ITEM, frmPatternFrame(24, 40, 5), 0, -4);
        mNoArt = addMissingArt(OBJ_TYPE_MISC);

        // The lists are written by start(); the map window brings up its own world.
        std::vector<unsigned char> scratch(kWidth * kHeight);
        TileData *squares[3] = {};
        // The buffer and squares handed over are local to SetUp, so objects and art are shut down
        // again before isoInit starts them for the real window.
        start(scratch.data(), kWidth, kHeight, squares);
        objectsExit();
        artExit();
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        ASSERT_EQ(isoInit(), 0);
        mapScrollSetTimeProc(fakeClock);
        gNow = 1000;
        tileScrollLimitingDisable();
        // The player, and so the see-through egg that roofs are drawn around, far from the view.
        ASSERT_EQ(objectSetLocation(gDude, 20100 + 60 * HEX_GRID_WIDTH, 0, nullptr), 0);

        for (int elevation = 0; elevation < 3; elevation++) {
            for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
                // The division gives the square's row, so roofs lie in bands three rows high that
                // repeat every ten rows: 0 to 2, 10 to 12 and so on.
                bool roofed = square / SQUARE_GRID_WIDTH % 10 < 3;
                // The floor id sits in the low 16 bits and the roof id above it; a roofed square
                // is 2 | 3 << 16, or 0x30002.
                _square[elevation]->squares[square] = 2 | ((roofed ? 3 : SQUARE_EMPTY_TILE) << 16);
            }
        }
        for (int index = 0; index < 40; index++) {
            // Five rows of eight objects around hex 20100. Index 0 gets -4 * 3 = -12 hexes and -2
            // * 5 = -10 grid rows, index 39 gets +9 hexes and +10 rows.
            int tile = 20100 + (index % 8 - 4) * 3 + (index / 8 - 2) * 5 * HEX_GRID_WIDTH;
            Object *object;
            ASSERT_EQ(
                objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, mObjectArt, 0, 0, 0), -1),
                0);
            ASSERT_EQ(objectSetLocation(object, tile, 0, nullptr), 0);
        }
        ASSERT_EQ(textObjectAdd(nullptr, "Scrolling", 0, 120, 121, nullptr), 0);
        mBuffer = windowGetBuffer(gIsoWindow);
        ASSERT_NE(mBuffer, nullptr);
    }

    void TearDown() override
    {
        mapScrollSetTimeProc(nullptr);
        gTileBorderInitialized = mSavedBorders;
        isoExit();
        windowManagerExit();
        textFontsExit();
        fontManagerReset();
        protoExit();
        // The calls above have already ended the world, so the flag is cleared to keep the base
        // fixture from ending it again.
        mStarted = false;
        _scr_size = mSavedScreen;
        _scr_blit = mSavedBlit;
        _mouse_blit = mSavedMouseBlit;
        _mouse_blit_trans = mSavedMouseBlitTrans;
        gTestScreenWidth = mSavedScreenWidth;
        gTestScreenHeight = mSavedScreenHeight;
        MapWorldFixture::TearDown();
    }

    // Returns a copy, so a later redraw of the window cannot change what a test has captured.
    std::vector<unsigned char> pixels() const
    {
        return std::vector<unsigned char>(mBuffer, mBuffer + kWidth * kHeight);
    }

    void redrawAll()
    {
        // Rect edges are inclusive, hence the last column 639 and the last row 379.
        Rect all = { 0, 0, kWidth - 1, kHeight - 1 };
        isoWindowRefreshRectGame(&all);
    }

    int scroll(int dx, int dy)
    {
        // Moves the clock by more than the 33 a step has to wait, so a refusal seen through this
        // helper does not come from the pacing.
        gNow += 40;
        return mapScroll(dx, dy);
    }

    // The hex one mapScroll step from the centre lands on.
    static int stepTarget(int dx, int dy)
    {
        int x;
        int y;
        tileToScreenXY(gCenterTile, &x, &y, 0);
        // A step is 32 pixels across and 24 down. The added 16 and 8 lead from the hex's corner to
        // its middle, so the lookup does not land on an edge between hexes: for dx 1, dy 0 it asks
        // for the point 48, 8 from the centre hex's position.
        return tileFromScreenXY(x + 32 * dx + 16, y + 24 * dy + 8, 0);
    }

    void placeScrollBlocker(int tile)
    {
        Object *blocker;
        ASSERT_EQ(objectCreateWithFidPid(&blocker, buildFid(OBJ_TYPE_MISC, mNoArt, 0, 0, 0),
                      OBJECT_PID_SCROLL_BLOCKER),
            0);
        ASSERT_EQ(objectSetLocation(blocker, tile, 0, nullptr), 0);
    }

    unsigned char *mBuffer = nullptr;
    int mObjectArt = 0;
    int mNoArt = 0;
    Rect mSavedScreen;
    ScreenBlitFunc *mSavedBlit;
    ScreenBlitFunc *mSavedMouseBlit;
    ScreenTransBlitFunc *mSavedMouseBlitTrans;
    int mSavedScreenWidth = 0;
    int mSavedScreenHeight = 0;
    bool mSavedBorders = false;
};

TEST_F(MapScrollTest, EachStepMatchesAFullRedrawAtTheNewCentre)
{
    struct Step {
        int dx;
        int dy;
    };

    // Each step starts where the last one ended; opposite pairs keep the view near its first
    // centre.
    const Step steps[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 1, 1 }, { -1, -1 },
        { 1, -1 }, { -1, 1 } };
    redrawAll();
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "dx " << step.dx << ", dy " << step.dy);
        // Has to come before the scroll, because stepTarget reads gCenterTile.
        int target = stepTarget(step.dx, step.dy);
        ASSERT_EQ(scroll(step.dx, step.dy), 0);
        EXPECT_EQ(gCenterTile, target);
        std::vector<unsigned char> scrolled = pixels();
        redrawAll();
        ASSERT_EQ(scrolled, pixels());
    }
}

// A step within 33 of the last one gets -2: at 5032 only 32 have passed, at 5033 the step goes
// through. The refused calls at 5010 and 5032 do not restart the period, or the one at 5033 would
// be refused as well.
TEST_F(MapScrollTest, StepsArePacedAndNeedADirection)
{
    redrawAll();
    int centre = gCenterTile;
    gNow = 5000;
    ASSERT_EQ(mapScroll(1, 0), 0);
    int moved = gCenterTile;
    EXPECT_NE(moved, centre);
    gNow = 5010;
    EXPECT_EQ(mapScroll(1, 0), -2);
    gNow = 5032;
    EXPECT_EQ(mapScroll(1, 0), -2);
    EXPECT_EQ(gCenterTile, moved);
    gNow = 5033;
    EXPECT_EQ(mapScroll(-1, 0), 0);
    EXPECT_EQ(gCenterTile, centre);

    // A step without a direction still starts a new period.
    gNow = 6000;
    EXPECT_EQ(mapScroll(0, 0), -1);
    gNow = 6010;
    EXPECT_EQ(mapScroll(1, 0), -2);
}

TEST_F(MapScrollTest, RefusedStepsLeaveThePixelsAlone)
{
    redrawAll();
    int centre = gCenterTile;
    placeScrollBlocker(stepTarget(1, 0));
    std::vector<unsigned char> before = pixels();
    EXPECT_EQ(scroll(1, 0), -1);
    EXPECT_EQ(gCenterTile, centre);
    EXPECT_EQ(pixels(), before);

    // Up to the border, then one step more.
    int rc = 0;
    // Ends at the first refused step; the 400 only keeps the loop finite if the border never
    // refuses.
    for (int count = 0; count < 400 && rc == 0; count++) {
        rc = scroll(0, -1);
    }
    ASSERT_EQ(rc, -1);
    centre = gCenterTile;
    before = pixels();
    EXPECT_EQ(scroll(0, -1), -1);
    EXPECT_EQ(gCenterTile, centre);
    EXPECT_EQ(pixels(), before);
}

TEST_F(MapScrollTest, ScrollToStopsBeforeABlockerOrGoesBack)
{
    int start = gCenterTile;
    int target = tileGetTileInDirection(start, 1, 8);
    int fromX;
    int fromY;
    int toX;
    int toY;
    tileToScreenXY(start, &fromX, &fromY, 0);
    tileToScreenXY(target, &toX, &toY, 0);
    // The hex halfway between both ends on screen, so the blocker lies on the walk itself. The two
    // asserts below make sure it is neither end.
    int blocked = tileFromScreenXY((fromX + toX) / 2 + 16, (fromY + toY) / 2 + 8, 0);
    ASSERT_NE(blocked, start);
    ASSERT_NE(blocked, target);
    placeScrollBlocker(blocked);

    // Fills the window with a marker value, so the later comparison passes only if the walk itself
    // redrew the view.
    memset(mBuffer, 0xEE, kWidth * kHeight);
    EXPECT_EQ(_tile_scroll_to(target, TILE_SCROLL_TO_REFRESH), 0);
    EXPECT_NE(gCenterTile, start);
    EXPECT_EQ(tileDistanceBetween(gCenterTile, blocked), 1);
    // Being one hex from the blocker could also mean having passed it; being nearer to the start
    // rules that out.
    EXPECT_LT(tileDistanceBetween(gCenterTile, start), tileDistanceBetween(blocked, start));
    // It redrew there.
    std::vector<unsigned char> drawn = pixels();
    redrawAll();
    EXPECT_EQ(drawn, pixels());

    ASSERT_EQ(tileSetCenter(start, 0), 0);
    // The same blocked walk returned 0 above and stayed where it stopped. With the go-back flag it
    // returns -1 and the centre is the start again.
    EXPECT_EQ(_tile_scroll_to(target, TILE_SCROLL_TO_GO_BACK | TILE_SCROLL_TO_REFRESH), -1);
    EXPECT_EQ(gCenterTile, start);
    EXPECT_EQ(_tile_scroll_to(start, TILE_SCROLL_TO_REFRESH), -1);
}

TEST_F(MapScrollTest, ScrollToANeighbourMovesOneHex)
{
    int start = gCenterTile;
    for (int rotation = 0; rotation < 6; rotation++) {
        SCOPED_TRACE(rotation);
        // Every direction sets out from the same hex again, not from the last neighbour.
        ASSERT_EQ(tileSetCenter(start, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
        int neighbour = tileGetTileInDirection(start, rotation, 1);
        EXPECT_EQ(_tile_scroll_to(neighbour, TILE_SCROLL_TO_REFRESH), 0);
        EXPECT_EQ(gCenterTile, neighbour);
    }
}

TEST_F(MapScrollTest, ScrollToWalksAtMost199Hexes)
{
    // Without the border the view can be centred near the corners of the grid, which a walk longer
    // than 199 hexes needs. TearDown restores the flag.
    gTileBorderInitialized = false;
    int start = 1 * HEX_GRID_WIDTH + 198;
    int target = 198 * HEX_GRID_WIDTH + 1;
    ASSERT_EQ(tileSetCenter(start, 0), 0);
    ASSERT_GT(tileDistanceBetween(start, target), 199);
    // Running out of steps does not count as being blocked: even with the go-back flag the result
    // is 0 and the view stays where the walk ended.
    EXPECT_EQ(_tile_scroll_to(target, TILE_SCROLL_TO_GO_BACK | TILE_SCROLL_TO_REFRESH), 0);
    EXPECT_NE(gCenterTile, target);
    EXPECT_LE(tileDistanceBetween(start, gCenterTile), 199);
    EXPECT_GT(tileDistanceBetween(start, gCenterTile), 100);
}

}  // namespace
