#include "tile.h"

#include <algorithm>
#include <iterator>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "art.h"
#include "color.h"
#include "draw.h"
#include "light.h"
#include "lit_image_cache.h"
#include "map.h"
#include "object.h"
#include "settings.h"

// The borders are measured in this view whatever the real one, so every screen size scrolls
// over the same part of the map.
static constexpr int REFERENCE_VIEW_WIDTH = 640;
static constexpr int REFERENCE_VIEW_HEIGHT = 380;
static constexpr int SCROLL_LIMIT_X = 479;  // pixels between the player and the new centre
static constexpr int SCROLL_LIMIT_Y = 399;
static constexpr int DISTANCE_NONE = 9999;

// Each square's floor remembers its last lit copy: most frames draw it as the last one did.
static std::vector<LitImageSlot> gTileFloorSlots;

// A floor image is lit through a light map of its size, one intensity per pixel.
static constexpr int INTENSITY_MAP_WIDTH = 80;
static constexpr int INTENSITY_MAP_HEIGHT = 41;
static constexpr int TILE_VERTEX_COUNT = 10;

// A lattice point of the light map and, by the parity of the floor's hex, the hex it takes its
// light from.
struct TileVertex {
    int position;  // in the light map
    int offsetEven;
    int offsetOdd;
};

struct TileTriangle {
    int a;
    int b;
    int c;
};

// The write position moves by step from where the previous row ended, then length values.
struct TileRow {
    int step;
    int length;
};

struct RoofFillTask {
    int x;
    int y;
};

static const TileVertex _verticies[TILE_VERTEX_COUNT] = {
    { 16, -1, -201 },
    { 48, -2, -2 },
    { 960, 0, 0 },
    { 992, 199, -1 },
    { 1024, 198, 198 },
    { 1936, 200, 200 },
    { 1968, 399, 199 },
    { 2000, 398, 398 },
    { 2912, 400, 400 },
    { 2944, 599, 399 },
};

static const TileTriangle _rightside_up_triangles[5] = {
    { 2, 3, 0 },
    { 3, 4, 1 },
    { 5, 6, 3 },
    { 6, 7, 4 },
    { 8, 9, 6 },
};

static const TileTriangle _upside_down_triangles[5] = {
    { 0, 3, 1 },
    { 2, 5, 3 },
    { 3, 6, 4 },
    { 5, 8, 6 },
    { 6, 9, 7 },
};

static const TileRow _rightside_up_table[13] = {
    { -1, 2 },
    { 78, 2 },
    { 76, 6 },
    { 73, 8 },
    { 71, 10 },
    { 68, 14 },
    { 65, 16 },
    { 63, 18 },
    { 61, 20 },
    { 58, 24 },
    { 55, 26 },
    { 53, 28 },
    { 50, 32 },
};

static const TileRow _upside_down_table[13] = {
    { 0, 32 },
    { 48, 32 },
    { 49, 30 },
    { 52, 26 },
    { 55, 24 },
    { 57, 22 },
    { 60, 18 },
    { 63, 16 },
    { 65, 14 },
    { 67, 12 },
    { 70, 8 },
    { 73, 6 },
    { 75, 4 },
};

// The hex outline of the grid images, as six lines.
static const int gTileGridLines[6][4] = {
    { 16, 0, 31, 4 },
    { 31, 4, 31, 12 },
    { 31, 12, 16, 15 },
    { 0, 12, 16, 15 },
    { 0, 4, 0, 12 },
    { 16, 0, 0, 4 },
};

// Screen step from a hex to its neighbour in each direction: x, then y.
static const int _off_tile[2][ROTATION_COUNT] = {
    { 16, 32, 16, -16, -32, -16 },
    { -12, 0, 12, 12, 0, -12 },
};

int gHexGridWidth;
int gHexGridHeight;
int gHexGridSize;
int gSquareGridWidth;
int gSquareGridHeight;
int gSquareGridSize;
int gCenterTile;
bool gTileBorderInitialized;
int _dir_tile[2][ROTATION_COUNT];
static unsigned char _tile_mask[HEX_CELL_HEIGHT * HEX_CELL_WIDTH];  // 0 self, 1 upper left, 2 right
static int gTileViewWidth;                                          // pixels of the map window
static int gTileViewHeight;
static int _tile_x;     // reverse column of the reference hex, even
static int _tile_y;     // its row
static int _tile_offx;  // its screen position
static int _tile_offy;
static int _square_x;
static int _square_y;
static int _square_offx;
static int _square_offy;
static int gTileBorderMinX;  // limits on the centre's reverse column and row, exclusive
static int gTileBorderMaxX;
static int gTileBorderMinY;
static int gTileBorderMaxY;
static bool gTileScrollBlockingEnabled = true;
static bool gTileScrollLimitingEnabled = true;
TileData **gTileSquares;
bool gTileGridIsVisible;
static unsigned char *gTileWindowBuffer;
static int gTileWindowWidth;
static int gTileWindowHeight;
static int gTileWindowPitch;
static Rect gTileWindowRect;
static TileWindowRefreshProc *gTileWindowRefreshProc;
static TileRefreshElevationProc *gTileWindowRefreshElevationProc;
static bool gTileEnabled = true;
static bool gTileRefreshHeld;  // a load's records: the last one draws
// One floor's light, kept as the intensity table's level (intensity >> 9) of each pixel.
static unsigned char _intensity_map[INTENSITY_MAP_WIDTH * INTENSITY_MAP_HEIGHT];
static unsigned char _tile_grid[HEX_CELL_WIDTH * HEX_CELL_HEIGHT];
static unsigned char _tile_grid_occupied[HEX_CELL_WIDTH * HEX_CELL_HEIGHT];
static unsigned char _tile_grid_blocked[HEX_CELL_WIDTH * HEX_CELL_HEIGHT];
static RoofFillTask gRoofFillStack[4 * SQUARE_GRID_SIZE + 1];  // each square pushes 4 at most
static unsigned char gGridDrawn[HEX_GRID_SIZE / 8];            // hexes a grid pass has drawn

// Division and remainder rounding toward minus infinity.
static int floorDiv(int value, int divisor)
{
    int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

static int floorMod(int value, int divisor)
{
    return value - floorDiv(value, divisor) * divisor;
}

static bool tileIsValid(int tile)
{
    return tile >= 0 && tile < gHexGridSize;
}

// The grid's usual width is a constant that the compiler divides by without a division: every
// object drawn asks for its hex's place.
static int tileRow(int tile)
{
    return gHexGridWidth == HEX_GRID_WIDTH ? floorDiv(tile, HEX_GRID_WIDTH)
                                           : floorDiv(tile, gHexGridWidth);
}

// Rows and columns extend past the grid for the hexes a walk may cross just beyond the top and
// bottom rows.
static int tileParity(int tile)
{
    return (tile - tileRow(tile) * gHexGridWidth) & 1;
}

// The arithmetic of tileToScreenXY without the range test.
static void tileScreenPosition(int tile, int *screenX, int *screenY)
{
    int row = tileRow(tile);
    int delta = (gHexGridWidth - 1 - (tile - row * gHexGridWidth)) - _tile_x;
    int pairs = floorDiv(delta, 2);
    *screenX = _tile_offx + 48 * pairs + 32 * floorMod(delta, 2) + 16 * (row - _tile_y);
    *screenY = _tile_offy - 12 * pairs + 12 * (row - _tile_y);
}

// The direction is the bearing of the angle a = atan2(y1 - y2, x2 - x1) in whole degrees, cut
// toward zero, sixty degrees to a direction. Cut that way the sectors are, in degrees of a:
// 0 [31, 91), 1 (-30, 31), 2 (-90, -30], 3 (-150, -90], 4 beyond -150 or from 151, 5 [91, 151).
// Testing a against those angles with cross products gives the same answer for every pair of
// hexes without a trigonometric call; the tile tests hold it against the degree formula.
static int rotationBetweenPoints(int x1, int y1, int x2, int y2)
{
    if (x1 == x2) {
        return y2 >= y1 ? 2 : 0;
    }

    double u = x2 - x1;
    double v = y1 - y2;
    if (v > 0) {
        if (v * 0.8571673007021123 - u * 0.5150380749100542 < 0) {
            return 1;  // below 31
        }
        if (v * -0.0174524064372835 - u * 0.9998476951563913 < 0) {
            return 0;  // below 91
        }
        if (v * -0.8746197071393957 - u * 0.4848096202463371 < 0) {
            return 5;  // below 151
        }
        return 4;
    }
    if (v == 0) {
        return u > 0 ? 1 : 4;
    }
    if (v * 0.8660254037844387 + u * 0.5 > 0) {
        return 1;  // above -30
    }
    if (u > 0) {
        return 2;  // above -90
    }
    if (v * -0.8660254037844387 + u * 0.5 > 0) {
        return 3;  // above -150
    }
    return 4;
}

static void tileSetViewState(int tile)
{
    int row = tile / gHexGridWidth;
    int reverseColumn = gHexGridWidth - 1 - tile % gHexGridWidth;

    gCenterTile = tile;
    _tile_y = row;
    _tile_offx = (gTileViewWidth - HEX_CELL_WIDTH) / 2;
    _tile_offy = (gTileViewHeight - HEX_CELL_HEIGHT) / 2;
    _tile_x = reverseColumn;
    if ((reverseColumn & 1) != 0) {
        _tile_x -= 1;
        _tile_offx -= 32;
    }

    _square_x = _tile_x / 2;
    _square_y = row / 2;
    _square_offx = _tile_offx - ((row & 1) == 0 ? 16 : 32);
    _square_offy = _tile_offy - ((row & 1) == 0 ? 2 : 14);
}

static void tileBuildNeighbourTable()
{
    int width = gHexGridWidth;
    const int even[ROTATION_COUNT] = { -1, width - 1, width, width + 1, 1, -width };
    const int odd[ROTATION_COUNT] = { -width - 1, -1, width, 1, -width + 1, -width };
    memcpy(_dir_tile[0], even, sizeof(even));
    memcpy(_dir_tile[1], odd, sizeof(odd));
}

static void tileBuildMask()
{
    memset(_tile_mask, 0, sizeof(_tile_mask));
    for (int row = 0; row < 4; row++) {
        for (int x = 0; x < HEX_CELL_WIDTH; x++) {
            unsigned char owner = 0;
            if (x < 16 - 4 * row) {
                owner = 1;
            } else if (x >= 17 + 4 * row) {
                owner = 2;
            }
            _tile_mask[row * HEX_CELL_WIDTH + x] = owner;
        }
    }
}

static void tileComputeBorders(int windowWidth, int windowHeight)
{
    int middle = gHexGridWidth * (gHexGridHeight / 2) + gHexGridWidth / 2;

    gTileBorderInitialized = false;
    gTileViewWidth = REFERENCE_VIEW_WIDTH;
    gTileViewHeight = REFERENCE_VIEW_HEIGHT;
    tileSetViewState(middle);

    int topLeft = tileFromScreenXY(-320, -240, 0);
    int bottomLeft = tileFromScreenXY(-320, 620, 0);
    int spanX = abs(gHexGridWidth - 1 - bottomLeft % gHexGridWidth - _tile_x);
    gTileBorderMinX = spanX + 6;
    gTileBorderMinY = abs(_tile_y - topLeft / gHexGridWidth) + 7;
    gTileBorderMaxX = gHexGridWidth - gTileBorderMinX - 1;
    gTileBorderMaxY = gHexGridHeight - gTileBorderMinY - 1;
    if ((gTileBorderMinX & 1) == 0) {
        gTileBorderMinX = spanX + 7;
    }
    if ((gTileBorderMaxX & 1) == 0) {
        gTileBorderMinX -= 1;
    }

    gTileBorderInitialized = true;
    gTileViewWidth = windowWidth;
    gTileViewHeight = windowHeight;
    tileSetViewState(middle);
}

// The outline, the outline in blue and the hex filled in red; colour 0 is clear.
static void tileBuildGridImages()
{
    int grey = _colorTable[(4 << 10) | (4 << 5) | 4];
    int blue = _colorTable[31];
    int red = _colorTable[31 << 10];
    memset(_tile_grid, 0, sizeof(_tile_grid));
    memset(_tile_grid_occupied, 0, sizeof(_tile_grid_occupied));
    memset(_tile_grid_blocked, 0, sizeof(_tile_grid_blocked));
    for (const int *line : gTileGridLines) {
        bufferDrawLine(_tile_grid, HEX_CELL_WIDTH, line[0], line[1], line[2], line[3], grey);
        bufferDrawLine(
            _tile_grid_occupied, HEX_CELL_WIDTH, line[0], line[1], line[2], line[3], blue);
        bufferDrawLine(_tile_grid_blocked, HEX_CELL_WIDTH, line[0], line[1], line[2], line[3], red);
    }

    for (int y = 0; y < HEX_CELL_HEIGHT; y++) {
        const unsigned char *row = _tile_grid + HEX_CELL_WIDTH * y;
        int left = 0;
        while (left < HEX_CELL_WIDTH && row[left] == 0) {
            left++;
        }
        int right = HEX_CELL_WIDTH - 1;
        while (right > left && row[right] == 0) {
            right--;
        }
        if (left < HEX_CELL_WIDTH) {
            bufferDrawLine(_tile_grid_blocked, HEX_CELL_WIDTH, left, y, right, y, red);
        }
    }
}

static void tileInitDrawing(TileData **squares, unsigned char *buffer, int width, int height,
    int pitch, TileWindowRefreshProc *refreshProc)
{
    gTileSquares = squares;
    gTileWindowBuffer = buffer;
    gTileWindowWidth = width;
    gTileWindowHeight = height;
    gTileWindowPitch = pitch;
    gTileWindowRect = { 0, 0, width - 1, height - 1 };
    gTileWindowRefreshProc = refreshProc;
    gTileWindowRefreshElevationProc =
        settings.system.executable == "mapper" ? tileRefreshMapper : tileRefreshGame;
    gTileEnabled = true;
    gTileRefreshHeld = false;
    gTileGridIsVisible = false;
    tileBuildGridImages();
    litImageCacheReset();
}

int tileInit(TileData **squares, int squareGridWidth, int squareGridHeight, int hexGridWidth,
    int hexGridHeight, unsigned char *buffer, int windowWidth, int windowHeight, int windowPitch,
    TileWindowRefreshProc *windowRefreshProc)
{
    gSquareGridWidth = squareGridWidth;
    gSquareGridHeight = squareGridHeight;
    gSquareGridSize = squareGridWidth * squareGridHeight;
    gHexGridWidth = hexGridWidth;
    gHexGridHeight = hexGridHeight;
    gHexGridSize = hexGridWidth * hexGridHeight;
    gTileScrollBlockingEnabled = true;
    gTileScrollLimitingEnabled = true;

    tileBuildNeighbourTable();
    tileBuildMask();
    tileComputeBorders(windowWidth, windowHeight);
    tileInitDrawing(squares, buffer, windowWidth, windowHeight, windowPitch, windowRefreshProc);
    return 0;
}

void tileReset()
{
    litImageCacheReset();
}

void tileExit()
{
    litImageCacheExit();
    std::vector<LitImageSlot>().swap(gTileFloorSlots);
}

// The player's screen distance from the new centre may only grow up to the limit.
static bool tileScrollLimitAllows(int tile)
{
    if (gDude == nullptr || !tileIsValid(gDude->tile)) {
        return true;
    }

    int newX;
    int newY;
    int dudeX;
    int dudeY;
    tileScreenPosition(tile, &newX, &newY);
    tileScreenPosition(gDude->tile, &dudeX, &dudeY);
    int toNewX = abs(dudeX - newX);
    int toNewY = abs(dudeY - newY);
    if (abs(dudeX - _tile_offx) < toNewX || abs(dudeY - _tile_offy) < toNewY) {
        if (toNewX > SCROLL_LIMIT_X || toNewY > SCROLL_LIMIT_Y) {
            return false;
        }
    }
    return true;
}

static bool tileInsideBorders(int tile)
{
    if (!gTileBorderInitialized) {
        return true;
    }
    int reverseColumn = gHexGridWidth - 1 - tile % gHexGridWidth;
    int row = tile / gHexGridWidth;
    return reverseColumn > gTileBorderMinX && reverseColumn < gTileBorderMaxX
        && row > gTileBorderMinY && row < gTileBorderMaxY;
}

int tileSetCenter(int tile, int flags)
{
    if (!tileIsValid(tile)) {
        return -1;
    }

    if ((flags & TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS) == 0) {
        if (gTileScrollLimitingEnabled && !tileScrollLimitAllows(tile)) {
            return -1;
        }
        if (gTileScrollBlockingEnabled && _obj_scroll_blocking_at(tile, gElevation) == 0) {
            return -1;
        }
    }

    if (!tileInsideBorders(tile)) {
        return -1;
    }

    tileSetViewState(tile);

    if ((flags & TILE_SET_CENTER_REFRESH_WINDOW) != 0) {
        tileWindowRefresh();
    }
    return 0;
}

void tileScrollBlockingEnable()
{
    gTileScrollBlockingEnabled = true;
}

void tileScrollBlockingDisable()
{
    gTileScrollBlockingEnabled = false;
}

bool tileScrollBlockingIsEnabled()
{
    return gTileScrollBlockingEnabled;
}

void tileScrollLimitingEnable()
{
    gTileScrollLimitingEnabled = true;
}

void tileScrollLimitingDisable()
{
    gTileScrollLimitingEnabled = false;
}

bool tileScrollLimitingIsEnabled()
{
    return gTileScrollLimitingEnabled;
}

int tileToScreenXY(int tile, int *screenX, int *screenY, int elevation)
{
    (void)elevation;
    if (!tileIsValid(tile)) {
        return -1;
    }
    tileScreenPosition(tile, screenX, screenY);
    return 0;
}

int tileFromScreenXY(int screenX, int screenY, int elevation, bool acceptOffGrid)
{
    (void)elevation;

    int dy = screenY - _tile_offy;
    int rowSteps = floorDiv(dy, 12);
    int py = dy - 12 * rowSteps;

    int dx = screenX - _tile_offx - 16 * rowSteps;
    int pairSteps = floorDiv(dx, 64);
    int px = dx - 64 * pairSteps;
    int half = 2 * pairSteps;
    if (px >= 32) {
        px -= 32;
        half += 1;
    }

    int row = rowSteps + pairSteps + _tile_y;
    int reverseColumn = half + _tile_x;
    switch (_tile_mask[py * HEX_CELL_WIDTH + px]) {
        case 1:
            row -= 1;
            break;
        case 2:
            reverseColumn += 1;
            if ((reverseColumn & 1) != 0) {
                row -= 1;
            }
            break;
    }

    int column = gHexGridWidth - 1 - reverseColumn;
    if (!acceptOffGrid
        && (column < 0 || column >= gHexGridWidth || row < 0 || row >= gHexGridHeight)) {
        return -1;
    }
    return row * gHexGridWidth + column;
}

int tileDistanceBetween(int tile1, int tile2)
{
    if (!tileIsValid(tile1) || !tileIsValid(tile2)) {
        return DISTANCE_NONE;
    }

    int targetX;
    int targetY;
    int x;
    int y;
    tileScreenPosition(tile2, &targetX, &targetY);
    tileScreenPosition(tile1, &x, &y);

    // Every step lands on a neighbour nearer the target on the screen. Along the zigzag of the
    // top and bottom rows that neighbour may lie one row beyond the grid; the walk comes back.
    // The bound only guards the loop: no walk on the grid comes near it. The position and the
    // column parity follow the steps, so a step costs one direction.
    int distance = 0;
    int tile = tile1;
    int parity = tileParity(tile1);
    while (tile != tile2 && distance < gHexGridSize) {
        int rotation = rotationBetweenPoints(x, y, targetX, targetY);
        tile += _dir_tile[parity][rotation];
        x += _off_tile[0][rotation];
        y += _off_tile[1][rotation];
        if (rotation != 2 && rotation != 5) {
            parity ^= 1;
        }
        distance++;
    }
    return distance;
}

// The screen offset from tile1 to tile2; false when either is off the grid.
static bool tileScreenOffset(int tile1, int tile2, int *dx, int *dy)
{
    if (!tileIsValid(tile1) || !tileIsValid(tile2)) {
        return false;
    }

    int x1;
    int y1;
    int x2;
    int y2;
    tileScreenPosition(tile1, &x1, &y1);
    tileScreenPosition(tile2, &x2, &y2);
    *dx = x2 - x1;
    *dy = y2 - y1;
    return true;
}

int tileGetRotationTo(int tile1, int tile2)
{
    int dx;
    int dy;
    if (!tileScreenOffset(tile1, tile2, &dx, &dy)) {
        return 0;
    }
    return rotationBetweenPoints(0, 0, dx, dy);
}

bool tileIsInFrontOf(int tile1, int tile2)
{
    int dx;
    int dy;
    return tileScreenOffset(tile1, tile2, &dx, &dy) && -4.0 * (double)dy >= (double)dx;
}

bool tileIsToRightOf(int tile1, int tile2)
{
    int dx;
    int dy;
    return tileScreenOffset(tile1, tile2, &dx, &dy) && (4.0 / 3.0) * (double)dy >= (double)dx;
}

int tileGetTileInDirection(int tile, int rotation, int count)
{
    if (rotation < 0 || rotation >= ROTATION_COUNT) {
        return tile;
    }

    for (int step = 0; step < count; step++) {
        if (tileIsEdge(tile)) {
            break;
        }
        tile += _dir_tile[tileParity(tile)][rotation];
    }
    return tile;
}

// The pixel box that holds every hex's cell: a line that leaves it never comes back.
static void tileGridScreenBounds(Rect *bounds)
{
    const int corners[4] = { 0, gHexGridWidth - 1, gHexGridSize - gHexGridWidth, gHexGridSize - 1 };
    for (int index = 0; index < 4; index++) {
        int x;
        int y;
        tileScreenPosition(corners[index], &x, &y);
        Rect cell = { x, y, x + HEX_CELL_WIDTH - 1, y + HEX_CELL_HEIGHT - 1 };
        if (index == 0) {
            *bounds = cell;
        } else {
            rectUnion(bounds, &cell, bounds);
        }
    }
}

int _tile_num_beyond(int from, int to, int count)
{
    if (!tileIsValid(from) || !tileIsValid(to)) {
        return -1;
    }
    if (count <= 0 || from == to) {
        return from;
    }

    int x;
    int y;
    int toX;
    int toY;
    tileScreenPosition(from, &x, &y);
    tileScreenPosition(to, &toX, &toY);
    x += 16;
    y += 8;
    toX += 16;
    toY += 8;

    int dx = toX - x;
    int dy = toY - y;
    int stepX = (dx > 0) - (dx < 0);
    int stepY = (dy > 0) - (dy < 0);
    int doubleX = 2 * abs(dx);
    int doubleY = 2 * abs(dy);
    bool xMajor = abs(dx) > abs(dy);
    int error = xMajor ? doubleY - doubleX / 2 : doubleX - doubleY / 2;

    Rect bounds;
    tileGridScreenBounds(&bounds);

    int previous = from;
    int changes = 1;
    while (x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom) {
        int tile = tileFromScreenXY(x, y, 0);
        if (tile != previous) {
            if (tile == -1) {
                if (changes == count) {
                    return -1;
                }
            } else if (changes == count || tileIsEdge(tile)) {
                return tile;
            }
            changes++;
            previous = tile;
        }

        if (xMajor) {
            if (error >= 0) {
                y += stepY;
                error -= doubleX;
            }
            x += stepX;
            error += doubleY;
        } else {
            if (error >= 0) {
                x += stepX;
                error -= doubleY;
            }
            y += stepY;
            error += doubleX;
        }
    }
    return -1;
}

bool tileIsEdge(int tile)
{
    if (!tileIsValid(tile)) {
        return false;
    }
    int column = tile % gHexGridWidth;
    int row = tile / gHexGridWidth;
    return column == 0 || column == gHexGridWidth - 1 || row == 0 || row == gHexGridHeight - 1;
}

int squareTileToScreenXY(int squareTile, int *screenX, int *screenY, int elevation)
{
    (void)elevation;
    if (squareTile < 0 || squareTile >= gSquareGridSize) {
        return -1;
    }

    int reverseSteps = gSquareGridWidth - 1 - squareTile % gSquareGridWidth - _square_x;
    int rowSteps = squareTile / gSquareGridWidth - _square_y;
    *screenX = _square_offx + 48 * reverseSteps + 32 * rowSteps;
    *screenY = _square_offy - 12 * reverseSteps + 24 * rowSteps;
    return 0;
}

int squareTileToRoofScreenXY(int squareTile, int *screenX, int *screenY, int elevation)
{
    if (squareTileToScreenXY(squareTile, screenX, screenY, elevation) == -1) {
        return -1;
    }
    *screenY -= 96;
    return 0;
}

// levelShift: -48 for floors; roofs are drawn 96 pixels higher, which gives +336.
static void squareTileScreenToCoordAt(
    int screenX, int screenY, int levelShift, int *column, int *row)
{
    int x = screenX - _square_offx;
    int y = 4 * (screenY - _square_offy) + levelShift;
    *column = gSquareGridWidth - 1 - (floorDiv(3 * x - y, 192) + _square_x);
    *row = floorDiv(x + y, 128) + _square_y;
}

int squareTileFromScreenXY(int screenX, int screenY, int elevation)
{
    int column;
    int row;
    squareTileScreenToCoord(screenX, screenY, elevation, &column, &row);
    if (column < 0 || column >= gSquareGridWidth || row < 0 || row >= gSquareGridHeight) {
        return -1;
    }
    return row * gSquareGridWidth + column;
}

void squareTileScreenToCoord(int screenX, int screenY, int elevation, int *column, int *row)
{
    (void)elevation;
    squareTileScreenToCoordAt(screenX, screenY, -48, column, row);
}

void squareTileScreenToCoordRoof(int screenX, int screenY, int elevation, int *column, int *row)
{
    (void)elevation;
    squareTileScreenToCoordAt(screenX, screenY, 336, column, row);
}

void _tile_reset_() { }

void tileEnable()
{
    gTileEnabled = true;
}

void tileDisable()
{
    gTileEnabled = false;
}

void tileHoldRefresh(bool held)
{
    gTileRefreshHeld = held;
}

bool tileRoofIsVisible()
{
    return true;
}

void tileWindowRefreshRect(Rect *rect, int elevation)
{
    if (gTileEnabled && !gTileRefreshHeld && elevation == gElevation
        && gTileWindowRefreshElevationProc != nullptr) {
        gTileWindowRefreshElevationProc(rect, elevation);
    }
}

void tileWindowRefresh()
{
    if (gTileEnabled && !gTileRefreshHeld && gTileWindowRefreshElevationProc != nullptr) {
        gTileWindowRefreshElevationProc(&gTileWindowRect, gElevation);
    }
}

static bool tileRenderFloorsCovering(const Rect *rect, int elevation);

// Whether the last refresh's floors covered their rectangle: the next one then draws them
// without clearing first, and clears and draws again only if they no longer cover.
static bool gTileFloorsCovered;

// The layers of one refresh; the level-editor procedure adds the hex grid over the floors.
void tileRenderLayers(unsigned char *buffer, int pitch, Rect *area, int elevation, bool grid)
{
    auto clear = [&]() {
        bufferFill(buffer + pitch * area->top + area->left, rectGetWidth(area), rectGetHeight(area),
            pitch, 0);
    };
    // Floors draw into the view's own buffer: only there can they stand for the clear.
    bool skipClear = gTileFloorsCovered && buffer == gTileWindowBuffer && pitch == gTileWindowPitch;
    if (!skipClear) {
        clear();
    }
    bool covered = tileRenderFloorsCovering(area, elevation);
    if (skipClear && !covered) {
        clear();
        tileRenderFloorsCovering(area, elevation);
    }
    gTileFloorsCovered = covered;
    if (grid) {
        _grid_render(area, elevation);
    }
    _obj_render_pre_roof(area, elevation);
    tileRenderRoofsInRect(area, elevation);
    _obj_render_post_roof(area, elevation);
}

static int tileRefreshLayers(Rect *rect, int elevation, bool grid)
{
    Rect area;
    if (gTileWindowBuffer == nullptr || rectIntersection(rect, &gTileWindowRect, &area) == -1) {
        return -1;
    }

    tileRenderLayers(gTileWindowBuffer, gTileWindowPitch, &area, elevation, grid);
    if (gTileWindowRefreshProc != nullptr) {
        gTileWindowRefreshProc(&area);
    }
    return 0;
}

int tileRefreshGame(Rect *rect, int elevation)
{
    return tileRefreshLayers(rect, elevation, false);
}

int tileRefreshMapper(Rect *rect, int elevation)
{
    return tileRefreshLayers(rect, elevation, true);
}

static int clampSquare(int value, int limit)
{
    return value < 0 ? 0 : (value >= limit ? limit - 1 : value);
}

// The squares whose places meet rect, clamped to the grid; false when clamping cut some off.
static bool tileVisibleSquares(
    const Rect *rect, bool roof, int *minColumn, int *maxColumn, int *minRow, int *maxRow)
{
    void (*toCoord)(int, int, int, int *, int *) =
        roof ? squareTileScreenToCoordRoof : squareTileScreenToCoord;
    int unused;
    toCoord(rect->right, rect->top, 0, minColumn, &unused);
    toCoord(rect->left, rect->bottom, 0, maxColumn, &unused);
    toCoord(rect->left, rect->top, 0, &unused, minRow);
    toCoord(rect->right, rect->bottom, 0, &unused, maxRow);
    int unclamped[4] = { *minColumn, *maxColumn, *minRow, *maxRow };
    *minColumn = clampSquare(*minColumn, gSquareGridWidth);
    *maxColumn = clampSquare(*maxColumn, gSquareGridWidth);
    *minRow = clampSquare(*minRow, gSquareGridHeight);
    *maxRow = clampSquare(*maxRow, gSquareGridHeight);
    return unclamped[0] == *minColumn && unclamped[1] == *maxColumn && unclamped[2] == *minRow
        && unclamped[3] == *maxRow;
}

// The squares whose images may meet rect: an image reaches one square further than its place in
// every direction (the bottom of a floor lies in the place of the one below it).
struct TileSquares {
    int minColumn;
    int maxColumn;
    int minRow;
    int maxRow;
};

static TileSquares tileSquaresReaching(int minColumn, int maxColumn, int minRow, int maxRow)
{
    return { clampSquare(minColumn - 1, gSquareGridWidth),
        clampSquare(maxColumn + 1, gSquareGridWidth), clampSquare(minRow - 1, gSquareGridHeight),
        clampSquare(maxRow + 1, gSquareGridHeight) };
}

// Fills the light map over the lattice of the floor whose reference hex is tile.
static void tileFillIntensityMap(const int *intensities)
{
    for (const TileTriangle &triangle : _rightside_up_triangles) {
        int start = intensities[triangle.c];
        int perPixel = (intensities[triangle.b] - intensities[triangle.a]) / 32;
        int perRow = (intensities[triangle.a] - intensities[triangle.c]) / 13;
        int position = _verticies[triangle.c].position;
        for (const TileRow &row : _rightside_up_table) {
            position += row.step;
            int value = start;
            for (int index = 0; index < row.length; index++) {
                _intensity_map[position++] = (unsigned char)(value >> 9);
                value += perPixel;
            }
            start += perRow;
        }
    }

    for (const TileTriangle &triangle : _upside_down_triangles) {
        int start = intensities[triangle.a];
        int perPixel = (intensities[triangle.c] - intensities[triangle.a]) / 32;
        int perRow = (intensities[triangle.b] - intensities[triangle.a]) / 13;
        int position = _verticies[triangle.a].position;
        for (const TileRow &row : _upside_down_table) {
            position += row.step;
            int value = start;
            for (int index = 0; index < row.length; index++) {
                _intensity_map[position++] = (unsigned char)(value >> 9);
                value += perPixel;
            }
            start += perRow;
        }
    }
}

// The part of a floor image at (x, y) that the light map reaches, within visible.
static void tileLitFloorArea(int x, int y, const Rect *visible, Rect *area)
{
    // A frame larger than the light map is lit only where the map reaches.
    *area = *visible;
    if (visible->right - x >= INTENSITY_MAP_WIDTH) {
        area->right = x + INTENSITY_MAP_WIDTH - 1;
    }
    if (visible->bottom - y + 2 >= INTENSITY_MAP_HEIGHT) {
        area->bottom = y + INTENSITY_MAP_HEIGHT - 3;
    }
}

// The part `area` of a floor image at (x, y), lit per pixel from the light map into dest.
static void tileDrawLitFloor(const unsigned char *pixels, int pitch, int x, int y, const Rect *area,
    unsigned char *dest, int destPitch)
{
    for (int screenY = area->top; screenY <= area->bottom; screenY++) {
        int py = screenY - y;
        const unsigned char *src = pixels + pitch * py;
        const unsigned char *map = _intensity_map + INTENSITY_MAP_WIDTH * (py + 2);
        unsigned char *destRow = dest + destPitch * screenY;
        for (int screenX = area->left; screenX <= area->right; screenX++) {
            int px = screenX - x;
            unsigned char color = src[px];
            destRow[screenX] = color != 0 ? intensityColorTable[color][map[px]] : destRow[screenX];
        }
    }
}

static LitImageSlot *tileFloorSlot(int square)
{
    if (gTileFloorSlots.size() != (size_t)gSquareGridSize) {
        gTileFloorSlots.assign((size_t)gSquareGridSize, LitImageSlot {});
    }
    return &(gTileFloorSlots[(size_t)square]);
}

// Floor art held locked through a pass: a view shows a few floor images on many squares, and
// every lock and unlock checks the heap block's guards. A floor whose entry serves another image
// locks its own.
struct TileFloorArt {
    int fid;
    CacheEntry *handle;  // null: the entry is free
    const unsigned char *pixels;
    int width;
    int height;
    bool usable;  // it has a frame 0
};

static TileFloorArt gTileFloorArts[64];

static TileFloorArt *tileFloorArtHeld(int fid)
{
    TileFloorArt *entry = &gTileFloorArts[(unsigned int)fid % std::size(gTileFloorArts)];
    if (entry->handle != nullptr) {
        return entry->fid == fid ? entry : nullptr;
    }
    Art *art = artLock(fid, &entry->handle);
    if (art == nullptr) {
        entry->handle = nullptr;
        return nullptr;
    }
    entry->fid = fid;
    entry->pixels = artGetFrameData(art, 0, 0);
    entry->usable =
        entry->pixels != nullptr && artGetSize(art, 0, 0, &entry->width, &entry->height) == 0;
    return entry;
}

static void tileFloorArtsRelease()
{
    for (TileFloorArt &entry : gTileFloorArts) {
        if (entry.handle != nullptr) {
            artUnlock(entry.handle);
            entry.handle = nullptr;
        }
    }
}

// A floor made ready to draw: its art locked, its lit copy found (and filled when new).
struct TileFloor {
    bool drawn;          // false: nothing to draw
    CacheEntry *handle;  // the floor's own lock, if it holds one
    const unsigned char *pixels;
    const unsigned char *lit;  // null: drawn by the rules directly
    const LitImageSpan *spans;
    int x;
    int y;
    int width;
    int height;
    Rect visible;
    LitImageKey key;
    bool even;    // one light for the whole floor
    bool covers;  // every pixel of its 80 x 36 place is drawn, or the place misses the view
};

// What a pass over the floors reads for each one.
struct TileFloorPass {
    const Rect *rect;
    int elevation;
    const int *levels;  // lightTileIntensities
    int ambient;
};

// Everything but the drawing of the floor of square, whose image's top-left corner is at (x, y).
static void tileFloorPrepare(
    int square, int x, int y, const TileFloorPass &pass, TileFloor *floorDraw)
{
    const Rect *rect = pass.rect;
    int elevation = pass.elevation;
    floorDraw->drawn = false;
    floorDraw->covers = false;
    int floor = gTileSquares[elevation]->squares[square];
    if ((floor & SQUARE_FLOOR_HIDDEN) != 0) {
        return;
    }

    int fid = buildFid(OBJ_TYPE_TILE, floor & FID_INDEX_MASK, 0, 0, 0);
    CacheEntry *handle = nullptr;
    const unsigned char *pixels;
    int width = 0;
    int height = 0;
    const TileFloorArt *held = tileFloorArtHeld(fid);
    if (held != nullptr) {
        if (!held->usable) {
            return;
        }
        pixels = held->pixels;
        width = held->width;
        height = held->height;
    } else {
        Art *art = artLock(fid, &handle);
        if (art == nullptr) {
            return;
        }
        pixels = artGetFrameData(art, 0, 0);
        if (pixels == nullptr || artGetSize(art, 0, 0, &width, &height) == -1) {
            artUnlock(handle);
            return;
        }
    }
    auto letGo = [&]() {
        if (handle != nullptr) {
            artUnlock(handle);
        }
    };

    Rect image = { x, y, x + width - 1, y + height - 1 };
    int reference = tileFromScreenXY(x, y + 13, elevation);
    if (reference == -1) {
        letGo();
        return;
    }
    if (rectIntersection(&image, rect, &floorDraw->visible) == -1) {
        letGo();
        floorDraw->covers = width >= 80 && height >= 36;  // its place, inside the image, misses
        return;
    }

    int parity = (reference % gHexGridWidth) & 1;
    LitImageKey &key = floorDraw->key;
    key = { pixels, width, height, LIT_IMAGE_FLOOR, {} };
    bool even = true;
    for (int index = 0; index < TILE_VERTEX_COUNT; index++) {
        int offset = parity == 0 ? _verticies[index].offsetEven : _verticies[index].offsetOdd;
        key.light[index] =
            std::max(lightTileIntensityIn(pass.levels, reference + offset), pass.ambient);
        even = even && key.light[index] == key.light[0];
    }

    LitImageSlot *slot = tileFloorSlot(square);
    const unsigned char *lit;
    if (even) {
        lit = litImageCacheGetDarkSlotted(pixels, width, height, key.light[0], slot);
    } else {
        bool fresh;
        unsigned char *copy = litImageCacheGetSlotted(key, slot, &fresh);
        if (copy != nullptr && fresh) {
            Rect whole = { 0, 0, width - 1, height - 1 };
            Rect litArea;
            tileLitFloorArea(0, 0, &whole, &litArea);
            tileFillIntensityMap(key.light);
            tileDrawLitFloor(pixels, width, 0, 0, &litArea, copy, width);
        }
        lit = copy;
    }
    *floorDraw = { true, handle, pixels, lit, lit != nullptr ? litImageSlotSpans(slot) : nullptr, x,
        y, width, height, floorDraw->visible, key, even,
        lit != nullptr && width >= 80 && height >= 36 && litImageSlotIsOpaque(slot) };
}

// The part `part` (inside the floor's visible part) of a prepared floor.
static void tileFloorDrawPart(const TileFloor &floorDraw, const Rect *part)
{
    int x = floorDraw.x;
    int y = floorDraw.y;
    int width = floorDraw.width;
    if (floorDraw.lit != nullptr) {
        Rect area = *part;
        if (!floorDraw.even) {
            tileLitFloorArea(x, y, part, &area);
        }
        int offset = width * (area.top - y) + (area.left - x);
        objectCopyLitTrans(floorDraw.pixels + offset, floorDraw.lit + offset, rectGetWidth(&area),
            rectGetHeight(&area), width,
            gTileWindowBuffer + gTileWindowPitch * area.top + area.left, gTileWindowPitch,
            floorDraw.spans != nullptr ? floorDraw.spans + (area.top - y) : nullptr, area.left - x);
    } else if (floorDraw.even) {
        int offset = width * (part->top - y) + (part->left - x);
        _dark_trans_buf_to_buf(floorDraw.pixels + offset, rectGetWidth(part), rectGetHeight(part),
            width, gTileWindowBuffer, part->left, part->top, gTileWindowPitch,
            floorDraw.key.light[0]);
    } else {
        Rect area;
        tileLitFloorArea(x, y, part, &area);
        tileFillIntensityMap(floorDraw.key.light);
        tileDrawLitFloor(floorDraw.pixels, width, x, y, &area, gTileWindowBuffer, gTileWindowPitch);
    }
}

struct TileFloorBands {
    LitImageSpan rows[2][2][36];
};

// The rows of an 80 x 36 floor that tileFloorDraw's parts draw, by [nextCovers][belowCovers].
static constexpr TileFloorBands tileBuildFloorBands()
{
    TileFloorBands bands {};
    for (int next = 0; next < 2; next++) {
        for (int below = 0; below < 2; below++) {
            for (int row = 0; row < 36; row++) {
                int first = row >= 12 && next != 0 ? 32 : 0;
                int end = row >= 24 && below != 0 ? 32 : 80;
                bands.rows[next][below][row] = { first, std::max(first, end), true };
            }
        }
    }
    return bands;
}

static constexpr TileFloorBands gTileFloorBands = tileBuildFloorBands();

// Draws a prepared floor and lets its art go. What a floor drawn later covers whole need not be
// drawn: the next one along the row covers the lower left of an 80 x 36 floor from its 13th
// row, and the one below it the lower right from its 25th.
static void tileFloorDraw(TileFloor *floorDraw, bool nextCovers, bool belowCovers)
{
    if (!floorDraw->drawn) {
        return;
    }
    const Rect &visible = floorDraw->visible;
    int x = floorDraw->x;
    int y = floorDraw->y;
    bool whole = floorDraw->width == 80 && floorDraw->height == 36 && visible.left == x
        && visible.top == y && visible.right == x + 79 && visible.bottom == y + 35;
    if (whole && floorDraw->covers) {
        // Opaque and lit already: its parts in one copy, row by row.
        objectCopyLitTrans(floorDraw->pixels, floorDraw->lit, 80, 36, 80,
            gTileWindowBuffer + gTileWindowPitch * y + x, gTileWindowPitch,
            gTileFloorBands.rows[nextCovers][belowCovers], 0);
    } else if ((!nextCovers && !belowCovers) || floorDraw->width != 80 || floorDraw->height != 36) {
        tileFloorDrawPart(*floorDraw, &visible);
    } else {
        const Rect parts[] = {
            { x, y, x + 79, y + 11 },
            { nextCovers ? x + 32 : x, y + 12, x + 79, y + 23 },
            { nextCovers ? x + 32 : x, y + 24, belowCovers ? x + 31 : x + 79, y + 35 },
        };
        for (const Rect &part : parts) {
            Rect clipped;
            if (part.left <= part.right && rectIntersection(&part, &visible, &clipped) == 0) {
                tileFloorDrawPart(*floorDraw, &clipped);
            }
        }
    }
    if (floorDraw->handle != nullptr) {
        artUnlock(floorDraw->handle);
    }
    floorDraw->drawn = false;
}

// The floors in rect; true when they cover all of it: no square the view reaches was cut off
// by the grid's edge, and every floor covers its place. Each row is made ready before the one
// above it is drawn, so that a floor knows which of its later neighbours cover it.
static bool tileRenderFloorsCovering(const Rect *rect, int elevation)
{
    if (gTileSquares == nullptr || elevation < 0 || elevation > 2
        || gTileSquares[elevation] == nullptr || artIsObjectTypeHidden(OBJ_TYPE_TILE)) {
        return false;
    }

    litImageCacheBeginPass();
    int minColumn;
    int maxColumn;
    int minRow;
    int maxRow;
    bool covered = tileVisibleSquares(rect, false, &minColumn, &maxColumn, &minRow, &maxRow);
    // Only squares whose places meet rect can leave a hole in it.
    auto inPlace = [&](int column, int row) {
        return column >= minColumn && column <= maxColumn && row >= minRow && row <= maxRow;
    };
    TileSquares squares = tileSquaresReaching(minColumn, maxColumn, minRow, maxRow);
    static std::vector<TileFloor> rows[2];
    size_t columns = (size_t)(squares.maxColumn - squares.minColumn + 1);
    rows[0].resize(columns);
    rows[1].resize(columns);
    TileFloorPass pass = { rect, elevation, lightTileIntensities(elevation),
        lightGetAmbientIntensity() };
    auto prepare = [&](int row, std::vector<TileFloor> &floors) {
        // A step along the row moves the image 48 pixels left and 12 down. The squares are
        // clamped to the grid, so the position is always set; the zeros quiet the compiler.
        int x = 0;
        int y = 0;
        squareTileToScreenXY(row * gSquareGridWidth + squares.minColumn, &x, &y, elevation);
        for (int column = squares.minColumn; column <= squares.maxColumn;
             column++, x -= 48, y += 12) {
            TileFloor &floorDraw = floors[(size_t)(column - squares.minColumn)];
            tileFloorPrepare(row * gSquareGridWidth + column, x, y, pass, &floorDraw);
            if (inPlace(column, row)) {
                covered &= floorDraw.covers;
            }
        }
    };
    prepare(squares.minRow, rows[0]);
    for (int row = squares.minRow; row <= squares.maxRow; row++) {
        std::vector<TileFloor> &current = rows[(row - squares.minRow) % 2];
        std::vector<TileFloor> &below = rows[(row - squares.minRow + 1) % 2];
        bool hasBelow = row < squares.maxRow;
        if (hasBelow) {
            prepare(row + 1, below);
        }
        for (size_t index = 0; index < columns; index++) {
            bool nextCovers = index + 1 < columns && current[index + 1].covers;
            bool belowCovers = hasBelow && below[index].covers;
            tileFloorDraw(&current[index], nextCovers, belowCovers);
        }
    }
    tileFloorArtsRelease();
    litImageCacheEndPass();
    return covered;
}

void tileRenderFloorsInRect(Rect *rect, int elevation)
{
    tileRenderFloorsCovering(rect, elevation);
}

static void tileRenderRoof(int square, const Rect *rect, int elevation, int light)
{
    int roof = gTileSquares[elevation]->squares[square];
    int index = (roof >> 16) & FID_INDEX_MASK;
    if ((roof & SQUARE_ROOF_HIDDEN) != 0 || index == SQUARE_EMPTY_TILE) {
        return;
    }

    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_TILE, index, 0, 0, 0), &handle);
    if (art == nullptr) {
        return;
    }

    int x;
    int y;
    int width;
    int height;
    Rect visible;
    const unsigned char *pixels = artGetFrameData(art, 0, 0);
    if (pixels != nullptr && squareTileToRoofScreenXY(square, &x, &y, elevation) == 0
        && artGetSize(art, 0, 0, &width, &height) == 0) {
        Rect image = { x, y, x + width - 1, y + height - 1 };
        if (rectIntersection(&image, rect, &visible) == 0) {
            const LitImageSpan *spans;
            const unsigned char *lit = litImageCacheGetDark(pixels, width, height, light, &spans);
            objectDrawThroughEgg(pixels, width, x, y, &visible, light, gTileWindowBuffer,
                gTileWindowPitch, lit, spans);
        }
    }
    artUnlock(handle);
}

void tileRenderRoofsInRect(Rect *rect, int elevation)
{
    if (gTileSquares == nullptr || elevation < 0 || elevation > 2
        || gTileSquares[elevation] == nullptr || artIsObjectTypeHidden(OBJ_TYPE_TILE)) {
        return;
    }

    litImageCacheBeginPass();
    int light = lightGetAmbientIntensity();
    int minColumn;
    int maxColumn;
    int minRow;
    int maxRow;
    tileVisibleSquares(rect, true, &minColumn, &maxColumn, &minRow, &maxRow);
    TileSquares squares = tileSquaresReaching(minColumn, maxColumn, minRow, maxRow);
    for (int row = squares.minRow; row <= squares.maxRow; row++) {
        for (int column = squares.minColumn; column <= squares.maxColumn; column++) {
            tileRenderRoof(row * gSquareGridWidth + column, rect, elevation, light);
        }
    }
    litImageCacheEndPass();
}

void tile_fill_roof(int x, int y, int elevation, bool show)
{
    if (gTileSquares == nullptr || elevation < 0 || elevation > 2
        || gTileSquares[elevation] == nullptr || x < 0 || x >= gSquareGridWidth || y < 0
        || y >= gSquareGridHeight) {
        return;
    }

    // Each square changes once and pushes its four neighbours only then: the stack is bounded.
    int *squares = gTileSquares[elevation]->squares;
    RoofFillTask *stack = gRoofFillStack;
    int count = 0;
    stack[count++] = { x, y };
    while (count > 0) {
        RoofFillTask task = stack[--count];
        int *square = &(squares[task.y * gSquareGridWidth + task.x]);
        if (((*square >> 16) & FID_INDEX_MASK) == SQUARE_EMPTY_TILE) {
            continue;
        }
        if (show) {
            if ((*square & SQUARE_ROOF_HIDDEN) == 0) {
                continue;
            }
            *square &= ~SQUARE_ROOF_HIDDEN;
        } else {
            if ((*square & (SQUARE_ROOF_HIDDEN | SQUARE_ROOF_ALWAYS_SHOWN)) != 0) {
                continue;
            }
            *square |= SQUARE_ROOF_HIDDEN;
        }

        const RoofFillTask neighbours[4] = { { task.x - 1, task.y }, { task.x + 1, task.y },
            { task.x, task.y - 1 }, { task.x, task.y + 1 } };
        for (const RoofFillTask &next : neighbours) {
            if (next.x >= 0 && next.x < gSquareGridWidth && next.y >= 0
                && next.y < gSquareGridHeight) {
                stack[count++] = next;
            }
        }
    }
}

bool _square_roof_intersect(int x, int y, int elevation)
{
    if (gTileSquares == nullptr || elevation < 0 || elevation > 2
        || gTileSquares[elevation] == nullptr) {
        return false;
    }

    int column;
    int row;
    squareTileScreenToCoordRoof(x, y, elevation, &column, &row);
    if (column < 0 || column >= gSquareGridWidth || row < 0 || row >= gSquareGridHeight) {
        return false;
    }

    int square = row * gSquareGridWidth + column;
    int roof = gTileSquares[elevation]->squares[square];
    int index = (roof >> 16) & FID_INDEX_MASK;
    if (index == SQUARE_EMPTY_TILE || (roof & SQUARE_ROOF_HIDDEN) != 0) {
        return false;
    }

    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_TILE, index, 0, 0, 0), &handle);
    if (art == nullptr) {
        return false;
    }

    bool hit = false;
    int roofX;
    int roofY;
    int width;
    int height;
    const unsigned char *pixels = artGetFrameData(art, 0, 0);
    if (pixels != nullptr && squareTileToRoofScreenXY(square, &roofX, &roofY, elevation) == 0
        && artGetSize(art, 0, 0, &width, &height) == 0) {
        int px = x - roofX;
        int py = y - roofY;
        hit = px >= 0 && px < width && py >= 0 && py < height && pixels[width * py + px] != 0;
    }
    artUnlock(handle);
    return hit;
}

// Copies a 32 x 16 grid image clipped to rect, at the hex's screen position.
static void tileDrawGridImage(
    const unsigned char *image, int x, int y, const Rect *rect, bool translucent)
{
    Rect cell = { x, y, x + HEX_CELL_WIDTH - 1, y + HEX_CELL_HEIGHT - 1 };
    Rect visible;
    if (rectIntersection(&cell, rect, &visible) == -1) {
        return;
    }

    const unsigned char *src = image + HEX_CELL_WIDTH * (visible.top - y) + (visible.left - x);
    int width = rectGetWidth(&visible);
    int height = rectGetHeight(&visible);
    if (translucent) {
        _translucent_trans_buf_to_buf(src, width, height, HEX_CELL_WIDTH, gTileWindowBuffer,
            visible.left, visible.top, gTileWindowPitch, _wallBlendTable, _commonGrayTable);
    } else {
        blitBufferToBufferTrans(src, width, height, HEX_CELL_WIDTH,
            gTileWindowBuffer + gTileWindowPitch * visible.top + visible.left, gTileWindowPitch);
    }
}

void _grid_render(Rect *rect, int elevation)
{
    if (!gTileGridIsVisible) {
        return;
    }

    // Neighbouring scan points find the same hex: each is drawn once.
    unsigned char *drawn = gGridDrawn;
    memset(gGridDrawn, 0, sizeof(gGridDrawn));
    for (int y = rect->top - 12; y <= rect->bottom + 11; y += 6) {
        for (int x = rect->left - 32; x <= rect->right + 31; x += 16) {
            int tile = tileFromScreenXY(x, y, elevation);
            if (tile == -1 || (drawn[tile / 8] & (1 << (tile % 8))) != 0) {
                continue;
            }
            drawn[tile / 8] |= (unsigned char)(1 << (tile % 8));

            int tileX;
            int tileY;
            tileToScreenXY(tile, &tileX, &tileY, elevation);
            if (_obj_blocking_at(nullptr, tile, elevation) != nullptr) {
                tileDrawGridImage(_tile_grid_blocked, tileX, tileY, rect, false);
            } else if (_obj_occupied(tile, elevation)) {
                tileDrawGridImage(_tile_grid_occupied, tileX, tileY, rect, false);
            } else {
                tileDrawGridImage(_tile_grid, tileX, tileY, rect, true);
            }
        }
    }
}

static constexpr int TILE_SCROLL_PATH_MAX = 200;  // hexes, the starting centre included

// Appends the hex under a point of the line unless it repeats one of the last two; true when
// the walk ends there.
static bool tileScrollPathAdd(int *path, int *length, int tile, int target)
{
    if (tile == target) {
        path[(*length)++] = tile;
        return true;
    }
    if (tile == path[*length - 1] || (*length >= 2 && tile == path[*length - 2])) {
        return false;
    }
    path[(*length)++] = tile;
    return *length == TILE_SCROLL_PATH_MAX;
}

int _tile_scroll_to(int tile, int flags)
{
    int start = gCenterTile;
    if (tile == start) {
        return -1;
    }

    int from[2] = { 0, 0 };
    int to[2] = { 0, 0 };
    tileToScreenXY(start, &from[0], &from[1], gElevation);
    tileToScreenXY(tile, &to[0], &to[1], gElevation);
    int point[2] = { from[0] + 16, from[1] + 8 };
    int end[2] = { to[0] + 16, to[1] + 8 };
    int delta[2] = { abs(end[0] - point[0]), abs(end[1] - point[1]) };
    int step[2] = { (end[0] > point[0]) - (end[0] < point[0]),
        (end[1] > point[1]) - (end[1] < point[1]) };
    int major = delta[0] > delta[1] ? 0 : 1;
    int minor = 1 - major;

    int path[TILE_SCROLL_PATH_MAX];
    int length = 1;
    path[0] = start;
    int error = 2 * delta[minor] - delta[major];
    while (!tileScrollPathAdd(path, &length, tileFromScreenXY(point[0], point[1], gElevation), tile)
        && point[major] != end[major]) {
        if (error >= 0) {
            point[minor] += step[minor];
            error -= 2 * delta[major];
        }
        point[major] += step[major];
        error += 2 * delta[minor];
    }

    int rc = 0;
    for (int index = 1; index < length; index++) {
        if (tileSetCenter(path[index], 0) == -1) {
            if ((flags & TILE_SCROLL_TO_GO_BACK) != 0) {
                tileSetCenter(start, 0);
                rc = -1;
            }
            break;
        }
    }

    if ((flags & TILE_SCROLL_TO_REFRESH) != 0) {
        tileWindowRefresh();
    }
    return rc;
}
