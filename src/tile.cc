#include "tile.h"

#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "map.h"
#include "object.h"

// The borders are measured in this view whatever the real one, so every screen size scrolls
// over the same part of the map.
static constexpr int REFERENCE_VIEW_WIDTH = 640;
static constexpr int REFERENCE_VIEW_HEIGHT = 380;
static constexpr int SCROLL_LIMIT_X = 479;  // pixels between the player and the new centre
static constexpr int SCROLL_LIMIT_Y = 399;
static constexpr int DISTANCE_NONE = 9999;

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

// Rows and columns extend past the grid for the hexes a walk may cross just beyond the top and
// bottom rows.
static int tileParity(int tile)
{
    return floorMod(tile, gHexGridWidth) & 1;
}

// The arithmetic of tileToScreenXY without the range test.
static void tileScreenPosition(int tile, int *screenX, int *screenY)
{
    int row = floorDiv(tile, gHexGridWidth);
    int delta = (gHexGridWidth - 1 - floorMod(tile, gHexGridWidth)) - _tile_x;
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
    // The squares, the window and the refresh procedure serve the map view's drawing.
    (void)squares;
    (void)buffer;
    (void)windowPitch;
    (void)windowRefreshProc;
    gTileScrollBlockingEnabled = true;
    gTileScrollLimitingEnabled = true;

    tileBuildNeighbourTable();
    tileBuildMask();
    tileComputeBorders(windowWidth, windowHeight);
    return 0;
}

void tileReset() { }

void tileExit() { }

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

void tileWindowRefresh() { }
