#pragma once
// Light: the ambient level, the level of every hex of every elevation, and the spreading of
// object lights into them through fixed wedge patterns. Levels are fixed-point: 0x10000 is full.
#include "tile.h"

struct Object;
struct Rect;

static constexpr int LIGHT_INTENSITY_MAX = 0x10000;
static constexpr int LIGHT_AMBIENT_MIN = 0x4000;
static constexpr int LIGHT_TILE_INTENSITY_RESET = 655;
static constexpr int LIGHT_DISTANCE_MAX = 8;
static constexpr int LIGHT_PERK = 9;  // each rank adds 0x3333 to the ambient level

// Wall-orientation bits of a prototype's extended flags, read by the light walk and hit tests.
static constexpr int WALL_ORIENTATION_08000000 = 0x08000000;
static constexpr int WALL_ORIENTATION_10000000 = 0x10000000;
static constexpr int WALL_ORIENTATION_20000000 = 0x20000000;
static constexpr int WALL_ORIENTATION_40000000 = 0x40000000;
static constexpr int WALL_ORIENTATION_80000000 = (int)0x80000000;

// Every hex level to 655; the ambient level is kept. 0.
int lightInit();
void lightReset();
void lightExit();
void lightResetTileIntensity();
// The hex-number offsets of the wedge positions, from the grid's middle; needs tileInit.
void lightBuildOffsetTables();

int lightGetAmbientIntensity();
// Adds 0x3333 per rank of the player's light perk, then keeps it in 0x4000..0x10000; refresh
// redraws the map view when the level changed.
void lightSetAmbientIntensity(int intensity, bool refresh);

// 0 for an elevation outside 0..2 or a hex outside 0..39999; the setters ignore those.
int lightGetTileIntensity(int elevation, int tile);  // at most 0x10000
int lightGetTrueTileIntensity(int elevation, int tile);
// The uncapped levels of the elevation's HEX_GRID_SIZE hexes, for drawing loops that read many;
// null for an elevation outside 0..2.
const int *lightTileIntensities(int elevation);

// lightGetTileIntensity read from those.
inline int lightTileIntensityIn(const int *levels, int tile)
{
    if (levels == nullptr || tile < 0 || tile >= HEX_GRID_SIZE) {
        return 0;
    }
    return levels[tile] > LIGHT_INTENSITY_MAX ? LIGHT_INTENSITY_MAX : levels[tile];
}

void lightSetTileIntensity(int elevation, int tile, int intensity);
void lightIncreaseTileIntensity(int elevation, int tile, int intensity);
void lightDecreaseTileIntensity(int elevation, int tile, int intensity);

// The level at the object's hex, between the ambient level and 0x10000; the player's own light
// does not count for the player.
int objectGetLightIntensity(Object *object);

// remove 0 adds the object's light, anything else takes it back along the same walk. -1 when
// there is nothing to spread (null, no intensity, hidden, switched off, off the map); else 0 with
// the touched screen area in rect (may be null). A radius or intensity out of range is cut in
// the object first.
int _obj_adjust_light(Object *object, int remove, Rect *rect);
// Every hex level back to 655, then every light of the hex lists spread again.
void _obj_rebuild_all_light();
