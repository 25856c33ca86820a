#pragma once
// The hex grid and the square grid of floors and roofs: numbering, directions, the mapping to
// and from pixels of the map view for the current view centre, distances, and the rules that
// decide whether the view centre may move.
#include "geometry.h"

// Hexes: row * width + column, columns drawn right to left. Squares cover two by two hexes.
static constexpr int HEX_GRID_WIDTH = 200;
static constexpr int HEX_GRID_HEIGHT = 200;
static constexpr int HEX_GRID_SIZE = HEX_GRID_WIDTH * HEX_GRID_HEIGHT;
static constexpr int SQUARE_GRID_WIDTH = 100;
static constexpr int SQUARE_GRID_HEIGHT = 100;
static constexpr int SQUARE_GRID_SIZE = SQUARE_GRID_WIDTH * SQUARE_GRID_HEIGHT;

// A hex's image cell; its screen position is the cell's top-left corner.
static constexpr int HEX_CELL_WIDTH = 32;
static constexpr int HEX_CELL_HEIGHT = 16;

// One elevation's square words (floor in the low half, roof in the high half); the map's.
struct TileData {
    int squares[SQUARE_GRID_SIZE];
};

typedef void(TileWindowRefreshProc)(Rect *rect);

extern int gHexGridWidth;
extern int gHexGridHeight;
extern int gHexGridSize;
extern int gSquareGridWidth;
extern int gSquareGridHeight;
extern int gSquareGridSize;
extern int gCenterTile;
// Neighbour offsets by column parity and direction; columns 0 and width - 1 wrap around.
extern int _dir_tile[2][6];
// Set once tileInit has computed the view borders; until then only the grid limits the centre.
extern bool gTileBorderInitialized;

// Sets the grid sizes, the neighbour table, the hex mask and the view borders, then centres the
// view on the middle hex. The map view adds its drawing set-up here. 0.
int tileInit(TileData **squares, int squareGridWidth, int squareGridHeight, int hexGridWidth,
    int hexGridHeight, unsigned char *buffer, int windowWidth, int windowHeight, int windowPitch,
    TileWindowRefreshProc *windowRefreshProc);
void tileReset();
void tileExit();

// Flag 1: redraw the whole view; flag 2: skip the scroll limit and blocking (not the borders).
static constexpr int TILE_SET_CENTER_REFRESH_WINDOW = 0x01;
static constexpr int TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS = 0x02;
int tileSetCenter(int tile, int flags);  // -1 when refused, nothing changed

void tileScrollBlockingEnable();
void tileScrollBlockingDisable();
bool tileScrollBlockingIsEnabled();
void tileScrollLimitingEnable();
void tileScrollLimitingDisable();
bool tileScrollLimitingIsEnabled();

// Screen positions are the top-left corner of a hex's cell; the elevation is not used.
int tileToScreenXY(int tile, int *screenX, int *screenY, int elevation);  // -1 off the grid
// -1 off the grid unless acceptOffGrid, which answers row * width + column regardless.
int tileFromScreenXY(int screenX, int screenY, int elevation, bool acceptOffGrid = false);
// Length of the greedy walk that steps toward the target's screen angle; 9999 off the grid.
int tileDistanceBetween(int tile1, int tile2);
int tileGetRotationTo(int tile1, int tile2);  // 0..5; 0 off the grid
bool tileIsInFrontOf(int tile1, int tile2);   // false off the grid
bool tileIsToRightOf(int tile1, int tile2);   // false off the grid
// Stops on an edge hex; the hex itself for count <= 0 or a rotation outside 0..5.
int tileGetTileInDirection(int tile, int rotation, int count);
// The hex met after count changes of hex along the line from's centre -> to's centre; -1 when
// the line runs off the grid first, or for hexes outside it.
int _tile_num_beyond(int from, int to, int count);
bool tileIsEdge(int tile);

int squareTileToScreenXY(int squareTile, int *screenX, int *screenY, int elevation);
int squareTileToRoofScreenXY(int squareTile, int *screenX, int *screenY, int elevation);
int squareTileFromScreenXY(int screenX, int screenY, int elevation);  // -1 off the squares
void squareTileScreenToCoord(int screenX, int screenY, int elevation, int *column, int *row);
void squareTileScreenToCoordRoof(int screenX, int screenY, int elevation, int *column, int *row);

// Map view drawing: black, floors, (the hex grid in the level editor,) objects, roofs, objects
// above the roofs and floating text, then the hand-over to the window manager.

// Square word bits: the floor's art index 0-11, floor flags 12-15, the roof's art index 16-27,
// roof flags 28-31.
static constexpr int SQUARE_FLOOR_HIDDEN = 0x1000;
static constexpr int SQUARE_ROOF_HIDDEN = 0x10000000;        // set by the roof fill
static constexpr int SQUARE_ROOF_ALWAYS_SHOWN = 0x20000000;  // the roof fill never hides it
static constexpr int SQUARE_EMPTY_TILE = 1;                  // art index of no floor or roof

typedef int(TileRefreshElevationProc)(Rect *rect, int elevation);

extern TileData **gTileSquares;  // the map's three elevations, as tileInit was given them
extern bool gTileGridIsVisible;  // nothing sets it: the level editor's hex grid overlay

void _tile_reset_();
void tileEnable();
void tileDisable();
// While held, the view is not drawn; tileEnable and tileDisable leave the hold as it is.
void tileHoldRefresh(bool held);
bool tileRoofIsVisible();  // always true
// Redraws rect when drawing is enabled and elevation is the one shown.
void tileWindowRefreshRect(Rect *rect, int elevation);
void tileWindowRefresh();  // the whole view
// The layer procedures: 0, or -1 when rect misses the window.
// Clears area (already inside the view) in buffer and draws every layer of the map view into it.
void tileRenderLayers(unsigned char *buffer, int pitch, Rect *area, int elevation, bool grid);
int tileRefreshGame(Rect *rect, int elevation);
int tileRefreshMapper(Rect *rect, int elevation);
void tileRenderFloorsInRect(Rect *rect, int elevation);
void tileRenderRoofsInRect(Rect *rect, int elevation);
// The roof region around square column x, row y: show true shows it again, false hides it.
// Empty squares and always-shown roofs bound the region.
void tile_fill_roof(int x, int y, int elevation, bool show);
// A drawn roof pixel lies under the screen point.
bool _square_roof_intersect(int x, int y, int elevation);
void _grid_render(Rect *rect, int elevation);

// _tile_scroll_to flags: go back to the starting centre when the walk stops short (-1 then);
// redraw the whole view at the end.
static constexpr int TILE_SCROLL_TO_GO_BACK = 0x01;
static constexpr int TILE_SCROLL_TO_REFRESH = 0x02;
// Walks the view centre hex by hex along the screen line towards tile, applying the scroll
// rules at every hex, at most 199 hexes. 0, or -1 when tile is the centre or (go back) the walk
// stopped short.
int _tile_scroll_to(int tile, int flags);
