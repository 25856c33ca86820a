/*
 * Checks the arithmetic that ties hex and square numbers to screen points, and what is built on
 * it: distances, directions, straight lines, edges and the limits on moving the view's centre. The
 * fixture sets up a 640 by 380 view centred on kMiddle before each test, and tests that need
 * another size call initGrid again. Screen positions depend on gCenterTile, so a point is only
 * meaningful until the next change of centre. The centre, the player pointer and the scroll
 * switches are global state, which the fixture resets between tests. Expected values are either
 * worked out by hand or recomputed here by a slower formula.
 */
#include "tile.h"

#include <math.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "object.h"

namespace {

// Row 100, column 100 on a grid 200 wide. The column is even, which matters because the neighbour
// offsets in _dir_tile differ between even and odd columns.
constexpr int kMiddle = 20100;
// Pixel offset from a hex to its neighbour, indexed by rotation: 0 is up and to the right and the
// rest follow clockwise, so 1 is (32, 0) and 3 is (-16, 12).
const int kStepX[6] = { 16, 32, 16, -16, -32, -16 };
const int kStepY[6] = { -12, 0, 12, 12, 0, -12 };

// Column 0 is the right edge of the screen, so a reverse column counts from the left instead.
// hexAt(99, 100) is 20000 + 199 - 99 = 20100, which is kMiddle.
int hexAt(int reverseColumn, int row)
{
    return row * HEX_GRID_WIDTH + (HEX_GRID_WIDTH - 1 - reverseColumn);
}

// Meant for hexes on the grid: a negative number would give a negative remainder, so callers rule
// out off-grid hexes first.
int columnOf(int tile)
{
    return tile % HEX_GRID_WIDTH;
}

int rowOf(int tile)
{
    return tile / HEX_GRID_WIDTH;
}

void initGrid(int width, int height)
{
    // The map data, the buffer and the last argument are null, as these tests check numbers and
    // not pixels. The width is passed a second time as the length of a buffer row. Calling this
    // again puts the centre back on kMiddle, computes the borders and turns scroll limiting on.
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        nullptr, width, height, width, nullptr);
}

class TileTest : public testing::Test {
protected:
    void SetUp() override
    {
        initGrid(640, 380);
    }

    void TearDown() override
    {
        // The scroll limit test points gDude at an object on its own stack, so the pointer must
        // not outlive that test.
        gDude = nullptr;
        tileScrollLimitingEnable();
        tileScrollBlockingEnable();
        tileExit();
    }
};

TEST_F(TileTest, MiddleHexIsCentredInTheReferenceView)
{
    int x = 0;
    int y = 0;
    // A hex is placed by the corner of its 32 x 16 cell, so the centre hex has its corner at ((640
    // - 32) / 2, (380 - 16) / 2) = (304, 182).
    ASSERT_EQ(tileToScreenXY(kMiddle, &x, &y, 0), 0);
    EXPECT_EQ(x, 304);
    EXPECT_EQ(y, 182);
    EXPECT_EQ(gCenterTile, kMiddle);

    // Reverse column 99 is odd: the reference hex is reverse column 98, drawn at (272, 182).
    ASSERT_EQ(tileToScreenXY(hexAt(98, 100), &x, &y, 0), 0);
    EXPECT_EQ(x, 272);
    EXPECT_EQ(y, 182);
}

TEST_F(TileTest, HexesOffTheGridHaveNoScreenPosition)
{
    for (int tile : { -1, -200, HEX_GRID_SIZE, HEX_GRID_SIZE + 5 }) {
        SCOPED_TRACE(tile);
        // Values the function would not produce by chance: on failure it must leave both outputs
        // as they were.
        int x = 7;
        int y = 9;
        EXPECT_EQ(tileToScreenXY(tile, &x, &y, 0), -1);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
}

// The borders, exclusive: reverse column 42 < c < 156, row 44 < r < 155, whatever the view.
TEST_F(TileTest, BordersLimitTheCentre)
{
    struct Case {
        int reverseColumn;
        int row;
        bool accepted;
    };

    // One pair for each border: the last hex accepted and the first one refused beyond it.
    const Case cases[] = {
        { 43, 100, true },
        { 42, 100, false },
        { 155, 100, true },
        { 156, 100, false },
        { 99, 45, true },
        { 99, 44, false },
        { 99, 154, true },
        { 99, 155, false },
    };
    for (int size = 0; size < 2; size++) {
        initGrid(size == 0 ? 640 : 1920, size == 0 ? 380 : 1080);
        for (const Case &item : cases) {
            SCOPED_TRACE(
                testing::Message() << size << ": " << item.reverseColumn << ", " << item.row);
            int tile = hexAt(item.reverseColumn, item.row);
            // Go back to the middle before each case, so that a refused move shows as the centre
            // still being kMiddle and not the hex of the case before.
            ASSERT_EQ(tileSetCenter(kMiddle, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
            EXPECT_EQ(tileSetCenter(tile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS) == 0,
                item.accepted);
            EXPECT_EQ(gCenterTile, item.accepted ? tile : kMiddle);
        }
    }
}

TEST_F(TileTest, BordersApplyOnlyOnceComputed)
{
    // With the flag off, the borders are not applied. 32100 is row 160, column 100, beyond the
    // last accepted row of 154, and it is taken all the same.
    gTileBorderInitialized = false;
    EXPECT_EQ(tileSetCenter(32100, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
    EXPECT_EQ(gCenterTile, 32100);

    // The new setup computes the borders and recentres the view, so the same hex is now refused
    // and the centre stays on kMiddle.
    initGrid(640, 380);
    EXPECT_EQ(tileSetCenter(32100, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), -1);
    EXPECT_EQ(gCenterTile, kMiddle);
    EXPECT_EQ(tileSetCenter(-1, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), -1);
    EXPECT_EQ(tileSetCenter(HEX_GRID_SIZE, 0), -1);
}

// The centre sits where the view centre should be for any view size, on odd and even columns.
TEST_F(TileTest, CentreHexIsDrawnInTheMiddleOfTheView)
{
    for (int width : { 640, 800, 1920 }) {
        initGrid(width, 380);
        // Columns 100, 101 and 101, the last of them one row further down, so both column parities
        // are covered.
        for (int tile : { kMiddle, kMiddle + 1, kMiddle + 201 }) {
            SCOPED_TRACE(testing::Message() << width << ": " << tile);
            ASSERT_EQ(tileSetCenter(tile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
            int x;
            int y;
            ASSERT_EQ(tileToScreenXY(tile, &x, &y, 0), 0);
            EXPECT_EQ(x, (width - 32) / 2);
            EXPECT_EQ(y, (380 - 16) / 2);
        }
    }
}

TEST_F(TileTest, ScreenPointsMapBackToTheirHexes)
{
    // Runs over the whole grid, including hexes far outside the view: the conversion is plain
    // arithmetic and does not clip to the window.
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        int x;
        int y;
        ASSERT_EQ(tileToScreenXY(tile, &x, &y, 0), 0);
        // Adding (16, 8) gives the middle of the 32 x 16 cell, the point that surely belongs to
        // this hex.
        ASSERT_EQ(tileFromScreenXY(x + 16, y + 8, 0), tile) << tile;

        // The upper corners of the cell belong to the upper neighbours, when those exist.
        int upperLeft = tile + _dir_tile[columnOf(tile) & 1][5];
        int upperRight = tile + _dir_tile[columnOf(tile) & 1][0];
        // Direction 5 leads to the row above from any column, but direction 0 does so only from
        // odd columns; from even ones it stays in the same row. On row 0 the upper right neighbour
        // therefore exists for even columns only.
        bool rightIsOnGrid = rowOf(tile) > 0 || (columnOf(tile) & 1) == 0;
        ASSERT_EQ(tileFromScreenXY(x, y, 0), rowOf(tile) > 0 ? upperLeft : -1) << tile;
        // Column 0 has no column to its right, so its upper right corner has no neighbour to check
        // against.
        if (columnOf(tile) > 0) {
            ASSERT_EQ(tileFromScreenXY(x + 31, y, 0), rightIsOnGrid ? upperRight : -1) << tile;
        }
    }
}

TEST_F(TileTest, OffGridPointsAreRefusedUnlessAccepted)
{
    int x;
    int y;
    ASSERT_EQ(tileToScreenXY(0, &x, &y, 0), 0);
    // Column 0 is the right edge: one cell further right is column -1 of row 0.
    EXPECT_EQ(tileFromScreenXY(x + 48, y + 8, 0), -1);
    // Accepted, it is row 1's column -1: the same number as row 0's column 199.
    EXPECT_EQ(tileFromScreenXY(x + 48, y + 8, 0, true), 199);
    // Hex 20000, in column 0 of row 100. The first point below lies 101 cells to its right. The
    // others lie 2400 pixels up, far above row 0, where even an accepted point gives a negative
    // number.
    ASSERT_EQ(tileToScreenXY(kMiddle - 100, &x, &y, 0), 0);
    EXPECT_EQ(tileFromScreenXY(x + 48 + 32 * 100, y + 8, 0), -1);
    EXPECT_EQ(tileFromScreenXY(x + 16, y + 8 - 12 * 200, 0), -1);
    EXPECT_LT(tileFromScreenXY(x + 16, y + 8 - 12 * 200, 0, true), 0);
}

TEST_F(TileTest, NeighboursSitAtTheDirectionSteps)
{
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        int column = columnOf(tile);
        int x;
        int y;
        tileToScreenXY(tile, &x, &y, 0);
        for (int rotation = 0; rotation < 6; rotation++) {
            int neighbour = tile + _dir_tile[column & 1][rotation];
            int neighbourX;
            int neighbourY;
            // Neighbours above or below the grid have no position to compare.
            if (tileToScreenXY(neighbour, &neighbourX, &neighbourY, 0) == -1) {
                continue;
            }
            int neighbourColumn = columnOf(neighbour);
            // A neighbour's number can land on the opposite side of the grid, as from column 0 to
            // column 199. The two are then far apart on the screen, so the pixel steps do not
            // apply.
            if (abs(neighbourColumn - column) > 1) {
                // Only the columns at the two sides wrap, to the other side.
                ASSERT_TRUE(column == 0 || column == HEX_GRID_WIDTH - 1) << tile;
                ASSERT_EQ(neighbourColumn, HEX_GRID_WIDTH - 1 - column) << tile;
                continue;
            }
            ASSERT_EQ(neighbourX - x, kStepX[rotation]) << tile << " " << rotation;
            ASSERT_EQ(neighbourY - y, kStepY[rotation]) << tile << " " << rotation;
            // From an edge hex tileGetTileInDirection does not move at all, so these agreements
            // hold only for inner hexes.
            if (!tileIsEdge(tile)) {
                ASSERT_EQ(tileGetTileInDirection(tile, rotation, 1), neighbour);
                ASSERT_EQ(tileGetRotationTo(tile, neighbour), rotation);
                ASSERT_EQ(tileDistanceBetween(tile, neighbour), 1);
            }
        }
    }
}

TEST_F(TileTest, WrappingNeighboursOfTheSideColumns)
{
    // Column 0 (even): right is the same row's column 199. Column 199 (odd): left is the row
    // above's column 0.
    EXPECT_EQ(kMiddle - 100 + _dir_tile[0][1], kMiddle - 100 + HEX_GRID_WIDTH - 1);
    // In numbers, 20199 - 199 = 20000.
    EXPECT_EQ(kMiddle + 99 + _dir_tile[1][4], kMiddle + 99 - HEX_GRID_WIDTH + 1);
}

TEST_F(TileTest, DistanceIsTheLengthOfTheWalk)
{
    struct Case {
        int from;
        int to;
        int distance;
    };

    // A step to the next column also covers half a row. From the middle to hex 0, 100 column steps
    // take care of 50 of the 100 rows, and the other 50 need a step each: 150. Corner to corner,
    // 199 column steps leave 99 rows: 298. An end off the grid gives 9999, not a real distance.
    const Case cases[] = {
        { kMiddle, kMiddle, 0 },
        { -1, kMiddle, 9999 },
        { kMiddle, -1, 9999 },
        { HEX_GRID_SIZE, kMiddle, 9999 },
        { kMiddle, -7, 9999 },
        { kMiddle, kMiddle + _dir_tile[0][1], 1 },
        { kMiddle, kMiddle + 2 * HEX_GRID_WIDTH, 2 },
        { kMiddle, 0, 150 },
        { 0, HEX_GRID_SIZE - 1, 298 },
        // Along the top row the walk dips one row above the grid and comes back.
        { 0, 99, 99 },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(testing::Message() << item.from << " -> " << item.to);
        EXPECT_EQ(tileDistanceBetween(item.from, item.to), item.distance);
    }

    for (int rotation = 0; rotation < 6; rotation++) {
        SCOPED_TRACE(rotation);
        int far = tileGetTileInDirection(kMiddle, rotation, 40);
        EXPECT_EQ(tileDistanceBetween(kMiddle, far), 40);
    }
}

// The walk ends between any two hexes of the grid, the corners and sides included.
TEST_F(TileTest, DistanceWalkEndsAcrossTheWholeGrid)
{
    // The four corners, the hexes beside them and points along the sides, where a step can leave
    // the grid or wrap.
    const int edges[] = { 0, 1, 99, 198, 199, 200, 399, 20000, 20199, 39800, 39801, 39999 };
    for (int from : edges) {
        for (int to : edges) {
            int distance = tileDistanceBetween(from, to);
            EXPECT_GE(distance, 0);
            EXPECT_LE(distance, 400) << from << " -> " << to;
        }
    }
    // A fixed seed repeats the same pairs on each run, so a failure can be reproduced.
    srand(28);
    for (int index = 0; index < 2000; index++) {
        int from = rand() % HEX_GRID_SIZE;
        int to = rand() % HEX_GRID_SIZE;
        EXPECT_LE(tileDistanceBetween(from, to), 400) << from << " -> " << to;
    }
}

TEST_F(TileTest, RotationFollowsTheScreenAngle)
{
    // 20501 is row 102, column 101: two steps in direction 2 give (32, 24) and one to the left
    // takes back the 32, so it lies exactly 24 pixels below 20100. On a vertical line the answer
    // is 2 downwards and 0 upwards.
    EXPECT_EQ(tileGetRotationTo(20100, 20501), 2);
    EXPECT_EQ(tileGetRotationTo(20501, 20100), 0);
    // A hex seen from itself counts as straight down, while an end off the grid gives 0.
    EXPECT_EQ(tileGetRotationTo(kMiddle, kMiddle), 2);
    EXPECT_EQ(tileGetRotationTo(-1, kMiddle), 0);
    EXPECT_EQ(tileGetRotationTo(kMiddle, HEX_GRID_SIZE), 0);
}

// The direction by the formula of whole degrees, the reference for the engine's sectors.
int rotationByDegrees(int x1, int y1, int x2, int y2)
{
    // Vertical lines need their own answer: straight down is -90 degrees, a bearing of 180, which
    // the division below could put in sector 3 instead of 2. Two equal points end here as well.
    if (x1 == x2) {
        return y2 >= y1 ? 2 : 0;
    }
    // Screen y grows downwards, hence y1 - y2. The cast cuts towards zero: the neighbour at (16,
    // -12) is at 36.87 degrees and counts as 36.
    int degrees = (int)(atan2((double)(y1 - y2), (double)(x2 - x1)) * 180.0 * (1.0 / M_PI));
    // Turns the angle, counted anticlockwise from the right, into a bearing clockwise from
    // straight up, from 0 to 359. 36 degrees become 54, sector 0; 180 degrees, due left, become
    // 270, sector 4.
    int bearing = degrees <= 90 ? 90 - degrees : 450 - degrees;
    return bearing / 60 > 5 ? 5 : bearing / 60;
}

// From hexes by the four corners, of both column parities, to every hex: every screen offset
// between two hexes of the grid comes up.
TEST_F(TileTest, RotationMatchesWholeDegreesEverywhere)
{
    const int origins[] = { 0, 1, 198, 199, 39800, 39801, 39998, 39999, kMiddle };
    for (int origin : origins) {
        int x1;
        int y1;
        tileToScreenXY(origin, &x1, &y1, 0);
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            int x2;
            int y2;
            tileToScreenXY(tile, &x2, &y2, 0);
            // An assertion that stops at the first mismatch, as one wrong sector border could
            // otherwise report thousands of hexes.
            ASSERT_EQ(tileGetRotationTo(origin, tile), rotationByDegrees(x1, y1, x2, y2))
                << origin << " -> " << tile;
        }
    }
}

TEST_F(TileTest, HalfPlaneTests)
{
    struct Case {
        int rotation;
        bool inFront;
        bool toRight;
    };

    // Seen from the middle: the neighbour in each direction.
    const Case cases[] = {
        { 0, true, false },
        { 1, false, false },
        { 2, false, true },
        { 3, false, true },
        { 4, true, true },
        { 5, true, true },
    };
    // The two half planes overlap: directions 4 and 5 lie in both, direction 1 in neither.
    for (const Case &item : cases) {
        SCOPED_TRACE(item.rotation);
        int other = tileGetTileInDirection(kMiddle, item.rotation, 1);
        EXPECT_EQ(tileIsInFrontOf(kMiddle, other), item.inFront);
        EXPECT_EQ(tileIsToRightOf(kMiddle, other), item.toRight);
    }
    // A hex lies in both of its own half planes, while a hex off the grid lies in none.
    EXPECT_TRUE(tileIsInFrontOf(kMiddle, kMiddle));
    EXPECT_TRUE(tileIsToRightOf(kMiddle, kMiddle));
    EXPECT_FALSE(tileIsInFrontOf(-1, kMiddle));
    EXPECT_FALSE(tileIsToRightOf(kMiddle, HEX_GRID_SIZE));
}

TEST_F(TileTest, TileInDirectionStopsAtTheEdge)
{
    // The four corners, then a hex along each side. A walk that starts on an edge hex ends at
    // once, even in a direction that leads into the grid.
    const int edges[] = { 0, 199, 39800, 39999, 100, 20000, 20199, 39900 };
    for (int tile : edges) {
        for (int rotation = 0; rotation < 6; rotation++) {
            SCOPED_TRACE(testing::Message() << tile << " " << rotation);
            EXPECT_TRUE(tileIsEdge(tile));
            EXPECT_EQ(tileGetTileInDirection(tile, rotation, 1), tile);
            EXPECT_EQ(tileGetTileInDirection(tile, rotation, 500), tile);
        }
    }

    // Walking up from the middle stops on row 0.
    EXPECT_EQ(tileGetTileInDirection(kMiddle, 5, 1000), 100);
    // Direction 2 adds one row per step. A count of zero or less, or a rotation outside 0 to 5,
    // returns the starting hex and not an error.
    EXPECT_EQ(tileGetTileInDirection(kMiddle, 2, 3), kMiddle + 3 * HEX_GRID_WIDTH);
    EXPECT_EQ(tileGetTileInDirection(kMiddle, 2, 0), kMiddle);
    EXPECT_EQ(tileGetTileInDirection(kMiddle, 2, -4), kMiddle);
    EXPECT_EQ(tileGetTileInDirection(kMiddle, 6, 3), kMiddle);
    EXPECT_EQ(tileGetTileInDirection(kMiddle, -1, 3), kMiddle);
}

TEST_F(TileTest, EdgeHexes)
{
    EXPECT_TRUE(tileIsEdge(0));
    EXPECT_TRUE(tileIsEdge(199));
    EXPECT_TRUE(tileIsEdge(39999));
    EXPECT_TRUE(tileIsEdge(20000));
    // Row 1, column 1, the first hex that is not on an edge. A number off the grid is not an edge
    // either, so this test cannot stand in for a range check.
    EXPECT_FALSE(tileIsEdge(201));
    EXPECT_FALSE(tileIsEdge(kMiddle));
    EXPECT_FALSE(tileIsEdge(-1));
    EXPECT_FALSE(tileIsEdge(HEX_GRID_SIZE));
}

TEST_F(TileTest, LineBeyondATarget)
{
    int east = tileGetTileInDirection(kMiddle, 1, 1);
    // Two rows on is two steps in direction 2, drawn at (32, 24) from the middle.
    int south = kMiddle + 2 * HEX_GRID_WIDTH;  // straight down the screen

    struct Case {
        int from;
        int to;
        int count;
        int expected;
    };

    // Equal ends, or a count of zero or less, give the starting hex; an end off the grid gives -1.
    // The count is in hexes from the start, not from the target, so a count of 1 towards east is
    // east itself.
    const Case cases[] = {
        { kMiddle, kMiddle, 3, kMiddle },
        { kMiddle, east, 0, kMiddle },
        { kMiddle, east, -2, kMiddle },
        { kMiddle, east, 1, east },
        { kMiddle, east, 5, tileGetTileInDirection(kMiddle, 1, 5) },
        // Down the screen the line crosses the hexes in direction 2 and 3 one after another.
        { kMiddle, south, 1, tileGetTileInDirection(kMiddle, 2, 1) },
        { kMiddle, south, 2, south },
        // Long before n changes the line meets the edge: column 0, the rightmost column.
        { kMiddle, east, 1000, tileGetTileInDirection(kMiddle, 1, 1000) },
        { -1, kMiddle, 1, -1 },
        { kMiddle, HEX_GRID_SIZE, 1, -1 },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(testing::Message() << item.from << " -> " << item.to << " " << item.count);
        EXPECT_EQ(_tile_num_beyond(item.from, item.to, item.count), item.expected);
    }
    EXPECT_TRUE(tileIsEdge(_tile_num_beyond(kMiddle, east, 1000)));
}

// From an edge hex the line ends at the next edge hex it meets, whatever the count.
TEST_F(TileTest, LineFromAnEdgeHexEnds)
{
    struct Case {
        int from;
        int to;
    };

    const Case cases[] = {
        { 0, 200 },  // down the straight right side
        { 0, 1 },    // along the zigzag top row
        { 39999, 39998 },
        { 100, 300 },  // from the top row into the grid, out at the far side
        { 20000, 20001 },
        { 20199, 20198 },
        { 39900, 39700 },
    };
    for (const Case &item : cases) {
        for (int count : { 1, 2, 7, 1000000 }) {
            SCOPED_TRACE(testing::Message() << item.from << " -> " << item.to << " " << count);
            int result = _tile_num_beyond(item.from, item.to, count);
            ASSERT_GE(result, 0);
            // Unlike tileGetTileInDirection, the line does leave an edge hex: the start does not
            // count as the edge that ends it.
            EXPECT_NE(result, item.from);
            // Small counts may run out inside the grid; only the huge one is sure to reach an
            // edge.
            if (count == 1000000) {
                EXPECT_TRUE(tileIsEdge(result));
            }
        }
    }
    // Hex 200 is in column 0 and so an edge hex itself: the line ends after one step. From 100
    // towards 300 the line crosses inner hexes, and a count of 3 gives 100 + 3 * 200 = 700.
    EXPECT_EQ(_tile_num_beyond(0, 200, 1000000), 200);
    EXPECT_EQ(_tile_num_beyond(100, 300, 3), 700);
    EXPECT_EQ(_tile_num_beyond(0, -1, 1000000), -1);
    EXPECT_EQ(_tile_num_beyond(0, HEX_GRID_SIZE + 200, 1000000), -1);
}

TEST_F(TileTest, ScrollLimitKeepsThePlayerInView)
{
    Object dude = {};
    dude.tile = kMiddle;
    gDude = &dude;
    int left15 = tileGetTileInDirection(kMiddle, 4, 15);  // 480 pixels to the left
    // 14 steps of 32 pixels and one of 16 make 464, the nearest case below the 480 that is
    // refused.
    int left14 = tileGetTileInDirection(tileGetTileInDirection(kMiddle, 4, 14), 5, 1);  // 464
    int down33 = tileGetTileInDirection(kMiddle, 2, 33);  // 396 pixels down, 528 across

    struct Case {
        int dudeTile;
        int from;
        int to;
        int flags;
        bool accepted;
    };

    // The limit measures from the player, not from the old centre. The move down fails although
    // the one of 464 across passes, because 33 steps of (16, 12) also go 528 pixels sideways.
    const Case cases[] = {
        { kMiddle, kMiddle, left15, 0, false },
        { kMiddle, kMiddle, left14, 0, true },
        { kMiddle, kMiddle, down33, 0, false },
        { kMiddle, kMiddle, left15, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS, true },
        // Moving back toward the player is always allowed.
        { kMiddle, tileGetTileInDirection(kMiddle, 4, 20), left15, 0, true },
        // Without a hex the player sets no limit.
        { -1, kMiddle, left15, 0, true },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(testing::Message() << item.dudeTile << ": " << item.from << " -> " << item.to);
        dude.tile = item.dudeTile;
        // The start is set without restrictions, because the one 20 steps, or 640 pixels, from the
        // player would be refused itself.
        ASSERT_EQ(tileSetCenter(item.from, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
        EXPECT_EQ(tileSetCenter(item.to, item.flags) == 0, item.accepted);
        EXPECT_EQ(gCenterTile, item.accepted ? item.to : item.from);
    }

    // The last case left the player without a hex, which lifts the limit by itself; it must be
    // back on the grid for the switch to be what lets the move through.
    dude.tile = kMiddle;
    tileScrollLimitingDisable();
    EXPECT_FALSE(tileScrollLimitingIsEnabled());
    ASSERT_EQ(tileSetCenter(kMiddle, 0), 0);
    EXPECT_EQ(tileSetCenter(left15, 0), 0);
    tileScrollLimitingEnable();
    EXPECT_TRUE(tileScrollLimitingIsEnabled());
}

TEST_F(TileTest, ScrollRuleSwitches)
{
    EXPECT_TRUE(tileScrollBlockingIsEnabled());
    tileScrollBlockingDisable();
    EXPECT_FALSE(tileScrollBlockingIsEnabled());
    tileScrollBlockingEnable();
    EXPECT_TRUE(tileScrollBlockingIsEnabled());
    tileScrollLimitingDisable();
    // Limiting was switched off just above; setting up the grid turns it on again.
    initGrid(640, 380);
    EXPECT_TRUE(tileScrollLimitingIsEnabled());
}

TEST_F(TileTest, SquaresMapToTheScreenAndBack)
{
    // Both parities of column and row, since squares are placed relative to the centre hex.
    for (int centre : { kMiddle, kMiddle + 1, kMiddle + 200, kMiddle + 201 }) {
        ASSERT_EQ(tileSetCenter(centre, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
        for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
            int x;
            int y;
            int column;
            int row;
            ASSERT_EQ(squareTileToScreenXY(square, &x, &y, 0), 0);
            // The middle of the 80 x 36 floor image.
            ASSERT_EQ(squareTileFromScreenXY(x + 40, y + 18, 0), square) << centre << " " << square;
            squareTileScreenToCoord(x + 40, y + 18, 0, &column, &row);
            ASSERT_EQ(row * SQUARE_GRID_WIDTH + column, square);

            int roofX;
            int roofY;
            ASSERT_EQ(squareTileToRoofScreenXY(square, &roofX, &roofY, 0), 0);
            ASSERT_EQ(roofX, x);
            // Roofs are drawn 96 pixels above their floor. The roof conversion below has to undo
            // that shift to find the same square.
            ASSERT_EQ(roofY, y - 96);
            squareTileScreenToCoordRoof(roofX + 40, roofY + 18, 0, &column, &row);
            ASSERT_EQ(row * SQUARE_GRID_WIDTH + column, square);
        }
    }
}

TEST_F(TileTest, SquaresOffTheGrid)
{
    int x = 3;
    int y = 4;
    EXPECT_EQ(squareTileToScreenXY(-1, &x, &y, 0), -1);
    EXPECT_EQ(squareTileToScreenXY(SQUARE_GRID_SIZE, &x, &y, 0), -1);
    EXPECT_EQ(squareTileToRoofScreenXY(SQUARE_GRID_SIZE, &x, &y, 0), -1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);

    // The points lie past the grid's rim: 96 pixels to the right of the middle of square 0, and 48
    // pixels below the middle of the last square.
    ASSERT_EQ(squareTileToScreenXY(0, &x, &y, 0), 0);
    EXPECT_EQ(squareTileFromScreenXY(x + 40 + 96, y + 18, 0), -1);
    ASSERT_EQ(squareTileToScreenXY(SQUARE_GRID_SIZE - 1, &x, &y, 0), 0);
    EXPECT_EQ(squareTileFromScreenXY(x + 40, y + 18 + 48, 0), -1);
}

}  // namespace
