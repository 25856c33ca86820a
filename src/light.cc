#include "light.h"

#include <stdint.h>

#include "art.h"
#include "geometry.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "tile.h"

static constexpr int ELEVATION_COUNT = 3;
static constexpr int WEDGE_COUNT = 6;
static constexpr int WEDGE_POSITIONS = 36;  // rows 0..7 of 8 - row steps each
static constexpr int AMBIENT_PERK_STEP = 0x3333;

// Distance of each wedge position from the light: row + step.
static const int _light_distance[WEDGE_POSITIONS] = { 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8,
    3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 5, 6, 7, 8, 6, 7, 8, 7, 8, 8 };

static int gAmbientIntensity = LIGHT_INTENSITY_MAX;  // 0x4000..0x10000
static int gTileIntensity[ELEVATION_COUNT][HEX_GRID_SIZE];
// By hex parity, wedge and position: the hex-number step from the light's hex.
static int _light_offsets[2][WEDGE_COUNT][WEDGE_POSITIONS];
// Rewritten by every spreading pass; a position beyond the radius keeps its flag.
static bool _light_blocked[WEDGE_COUNT][WEDGE_POSITIONS];
// The same flags as bits, so that a wedge with nothing blocked yet skips its rules.
static uint64_t gLightBlockedBits[WEDGE_COUNT];

static bool lightElevationIsValid(int elevation)
{
    return elevation >= 0 && elevation < ELEVATION_COUNT;
}

static int fidGetType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

static bool lightTileIsValid(int tile)
{
    return tile >= 0 && tile < HEX_GRID_SIZE;
}

int lightInit()
{
    lightResetTileIntensity();
    return 0;
}

void lightReset()
{
    lightResetTileIntensity();
}

void lightExit()
{
    lightResetTileIntensity();
}

void lightResetTileIntensity()
{
    for (int elevation = 0; elevation < ELEVATION_COUNT; elevation++) {
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            gTileIntensity[elevation][tile] = LIGHT_TILE_INTENSITY_RESET;
        }
    }
}

// Position (row, step) of wedge i lies row steps in direction i + 1, then step steps in
// direction i. Measured from the middle of the grid, where no walk meets an edge.
void lightBuildOffsetTables()
{
    int middle = gHexGridWidth * (gHexGridHeight / 2) + gHexGridWidth / 2;
    for (int parity = 0; parity < 2; parity++) {
        int origin = middle + parity;
        for (int wedge = 0; wedge < WEDGE_COUNT; wedge++) {
            int position = 0;
            for (int row = 0; row < LIGHT_DISTANCE_MAX; row++) {
                int rowStart = tileGetTileInDirection(origin, (wedge + 1) % WEDGE_COUNT, row);
                for (int step = 1; step <= LIGHT_DISTANCE_MAX - row; step++) {
                    int tile = tileGetTileInDirection(rowStart, wedge, step);
                    _light_offsets[origin & 1][wedge][position++] = tile - origin;
                }
            }
        }
    }
}

int lightGetAmbientIntensity()
{
    return gAmbientIntensity;
}

void lightSetAmbientIntensity(int intensity, bool refresh)
{
    int rank = gDude != nullptr ? perkGetRank(gDude, LIGHT_PERK) : 0;
    int value = intensity + AMBIENT_PERK_STEP * rank;
    if (value > LIGHT_INTENSITY_MAX) {
        value = LIGHT_INTENSITY_MAX;
    } else if (value < LIGHT_AMBIENT_MIN) {
        value = LIGHT_AMBIENT_MIN;
    }

    int previous = gAmbientIntensity;
    gAmbientIntensity = value;
    if (refresh && value != previous) {
        tileWindowRefresh();
    }
}

int lightGetTileIntensity(int elevation, int tile)
{
    int intensity = lightGetTrueTileIntensity(elevation, tile);
    return intensity > LIGHT_INTENSITY_MAX ? LIGHT_INTENSITY_MAX : intensity;
}

int lightGetTrueTileIntensity(int elevation, int tile)
{
    if (!lightElevationIsValid(elevation) || !lightTileIsValid(tile)) {
        return 0;
    }
    return gTileIntensity[elevation][tile];
}

void lightSetTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gTileIntensity[elevation][tile] = intensity;
    }
}

void lightIncreaseTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gTileIntensity[elevation][tile] += intensity;
    }
}

void lightDecreaseTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gTileIntensity[elevation][tile] -= intensity;
    }
}

int objectGetLightIntensity(Object *object)
{
    int intensity = lightGetTrueTileIntensity(object->elevation, object->tile);
    if (object == gDude) {
        intensity -= gDude->lightIntensity;
    }
    if (intensity < gAmbientIntensity) {
        return gAmbientIntensity;
    }
    return intensity > LIGHT_INTENSITY_MAX ? LIGHT_INTENSITY_MAX : intensity;
}

// Whether position p of a wedge lies in the shadow of what blocked nearer positions of the same
// wedge (B) and of the next one clockwise (N). Every rule reads nearer positions only, so a
// position beyond the radius never needs a flag of this pass, and every term needs a B flag of a
// lower position, so a wedge with none of those set is never blocked.
static bool lightPositionIsBlocked(int p, const bool *B, const bool *N)
{
    switch (p) {
        case 0:
            return false;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return B[p - 1];
        case 8:
            return B[0] && N[0];
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            return B[p - 8] && B[p - 1];
        case 15:
            return B[8] && N[1];
        case 16:
            return B[8] || (B[9] && B[15]);
        case 17:
            return (B[10] && B[16]) || (B[8] && B[10]) || (B[9] && B[10]) || (B[9] && B[15])
                || (B[9] && B[16]) || (B[8] && B[9]);
        case 18:
            return B[9] || (B[0] && B[17]) || (B[10] && B[16]) || (B[10] && B[17])
                || (B[11] && B[17]);
        case 19:
            return B[10] || B[9] || (B[11] && B[17]) || (B[11] && B[18]) || (B[12] && B[18]);
        case 20:
            return B[10] || (B[11] && B[16]) || (B[11] && B[17]) || (B[11] && B[18])
                || (B[11] && B[19]) || (B[8] && B[11]) || (B[9] && B[11]) || (B[8] && B[12])
                || (B[9] && B[12]) || (B[2] && B[8]) || (B[2] && B[9]);
        case 21:
            return (B[15] && N[2]) || (B[8] && N[1]);
        case 22:
            return (B[15] && B[16]) || (B[15] && B[21]) || (B[8] && B[15]) || (B[9] && B[15])
                || (B[16] && B[21]) || (B[8] && B[21]) || (B[8] && N[1]);
        case 23:
            return B[16] || B[3] || (B[9] && B[15]) || (B[17] && B[22]);
        case 24:
            return B[8] || (B[0] && B[16]) || (B[10] && B[16]) || (B[15] && B[17])
                || (B[9] && B[15]) || (B[16] && B[17]) || (B[16] && B[18]) || (B[9] && B[16])
                || (B[17] && B[22]) || (B[17] && B[23]) || (B[18] && B[23]) || (B[9] && B[23]);
        case 25:
            return B[17] || (B[0] && B[24]) || (B[1] && B[8]) || (B[10] && B[16])
                || (B[10] && B[24]) || (B[8] && B[10]) || (B[9] && B[15]) || (B[16] && B[18])
                || (B[9] && B[16]) || (B[18] && B[23]) || (B[18] && B[24]) || (B[8] && B[18])
                || (B[19] && B[24]) || (B[9] && B[23]) || (B[9] && B[24]) || (B[8] && B[9]);
        case 26:
            return (B[15] && N[2]) || (B[21] && N[3]) || (B[8] && N[1]);
        case 27:
            return B[15] || (B[16] && B[21]) || (B[21] && B[22]) || (B[8] && B[21])
                || (B[22] && B[26]) || (B[22] && N[0]) || (B[8] && N[1]);
        case 28:
            return B[8] || (B[15] && B[16]) || (B[15] && B[23]) || (B[9] && B[15])
                || (B[16] && B[21]) || (B[16] && B[22]) || (B[16] && B[27]) || (B[16] && N[0])
                || (B[17] && B[22]) || (B[22] && B[23]) || (B[9] && B[22]) || (B[23] && B[27]);
        case 29:
            return B[16] || B[23] || B[8] || (B[9] && B[15]) || (B[17] && B[22])
                || (B[24] && B[28]);
        case 30:
            return (B[15] && N[2]) || (B[21] && N[3]) || (B[26] && N[4]) || (B[8] && N[1]);
        case 31:
            return B[15] || B[21] || (B[22] && B[26]) || (B[26] && B[27]) || (B[8] && B[26])
                || (B[27] && B[30]) || (B[8] && N[1]);
        case 32:
            return B[22] || (B[0] && B[28]) || (B[15] && B[16]) || (B[15] && B[23])
                || (B[15] && B[28]) || (B[8] && B[15]) || (B[9] && B[15]) || (B[16] && B[21])
                || (B[16] && B[27]) || (B[21] && B[28]) || (B[8] && B[21]) || (B[23] && B[27])
                || (B[27] && B[28]) || (B[8] && B[27]) || (B[28] && B[31]) || (B[8] && N[1]);
        case 33:
            return (B[15] && N[2]) || (B[21] && N[3]) || (B[26] && N[4]) || (B[30] && N[5])
                || (B[8] && N[1]);
        case 34:
            return B[21] || (B[15] && B[26]) || (B[15] && B[30]) || (B[15] && N[2])
                || (B[16] && B[26]) || (B[22] && B[26]) || (B[26] && B[27]) || (B[26] && B[31])
                || (B[8] && B[26]) || (B[8] && B[30]) || (B[8] && N[2]);
        case 35:
            return (B[15] && N[2]) || (B[21] && N[3]) || (B[26] && N[4]) || (B[30] && N[5])
                || (B[33] && N[6]) || (B[8] && N[1]);
    }
    return false;
}

// Which wedges an upright wall leaves lit, by the way its prototype says it faces.
static bool lightWallKeepsLit(int wallFlags, int wedge, int position)
{
    if ((wallFlags & (WALL_ORIENTATION_40000000 | WALL_ORIENTATION_08000000)) != 0) {
        return wedge == 4 || wedge == 5 || (wedge == 0 && position < 8)
            || (wedge == 3 && position >= 16);
    }
    if ((wallFlags & WALL_ORIENTATION_10000000) != 0) {
        return wedge == 0 || wedge == 5;
    }
    if ((wallFlags & WALL_ORIENTATION_20000000) != 0) {
        return wedge == 0 || wedge == 1 || wedge == 4 || wedge == 5
            || (wedge == 3 && position >= 16);
    }
    return wedge == 0 || wedge == 1 || (wedge == 5 && position >= 8);
}

static int lightWallFlags(Object *wall)
{
    Proto *proto;
    return protoGetProto(wall->pid, &proto) == 0 ? proto->extendedFlags : 0;
}

// The walk over one hex of a wedge: whether the hex takes the light, and whether it stops the
// light behind it. Objects of the light's elevation join their rectangles to touched.
static void lightWalkTile(
    int tile, int elevation, int wedge, int position, Rect *touched, bool *lit, bool *blocks)
{
    *lit = true;
    *blocks = false;
    for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
        Object *object = node->obj;
        if ((object->flags & OBJECT_HIDDEN) != 0 || object->elevation < elevation) {
            continue;
        }
        if (object->elevation > elevation) {
            break;
        }

        if (touched != nullptr) {
            Rect rect;
            objectGetRect(object, &rect);
            rectUnion(touched, &rect, touched);
        }

        bool through = (object->flags & OBJECT_LIGHT_THROUGH) != 0;
        bool wall = fidGetType(object->fid) == OBJ_TYPE_WALL;
        if (wall && (object->flags & OBJECT_FLAT) == 0) {
            if (!lightWallKeepsLit(lightWallFlags(object), wedge, position)) {
                *lit = false;
            }
        }
        if (through) {
            continue;
        }

        *blocks = true;
        if (!wall && wedge >= 1 && wedge <= 3) {
            *lit = false;
        }
        break;
    }
}

int _obj_adjust_light(Object *object, int remove, Rect *rect)
{
    if (object == nullptr || object->lightIntensity <= 0 || (object->flags & OBJECT_HIDDEN) != 0
        || (object->flags & OBJECT_LIGHT_ON) == 0 || !lightTileIsValid(object->tile)
        || !lightElevationIsValid(object->elevation)) {
        return -1;
    }

    // Cut before the own hex gets its share, so that taking the light back takes the same.
    // A negative radius would divide by zero below.
    if (object->lightDistance > LIGHT_DISTANCE_MAX) {
        object->lightDistance = LIGHT_DISTANCE_MAX;
    } else if (object->lightDistance < 0) {
        object->lightDistance = 0;
    }
    if (object->lightIntensity > LIGHT_INTENSITY_MAX) {
        object->lightIntensity = LIGHT_INTENSITY_MAX;
    }

    int radius = object->lightDistance;
    int intensity = object->lightIntensity;
    int sign = remove == 0 ? 1 : -1;
    int *levels = gTileIntensity[object->elevation];
    levels[object->tile] += sign * intensity;

    Rect touched;
    Rect *touchedPtr = nullptr;
    if (rect != nullptr) {
        objectGetRect(object, &touched);
        touchedPtr = &touched;
    }

    int step = (intensity - LIGHT_TILE_INTENSITY_RESET) / (radius + 1);
    const int(*offsets)[WEDGE_POSITIONS] = _light_offsets[object->tile & 1];
    for (int position = 0; position < WEDGE_POSITIONS; position++) {
        int distance = _light_distance[position];
        if (distance > radius) {
            continue;
        }

        int value = sign * (intensity - step * distance);
        uint64_t bit = (uint64_t)1 << position;
        for (int wedge = 0; wedge < WEDGE_COUNT; wedge++) {
            bool *blocked = _light_blocked[wedge];
            bool blocks = false;
            if ((gLightBlockedBits[wedge] & (bit - 1)) != 0
                && lightPositionIsBlocked(
                    position, blocked, _light_blocked[(wedge + 1) % WEDGE_COUNT])) {
                blocks = true;
            } else {
                int tile = object->tile + offsets[wedge][position];
                if (lightTileIsValid(tile)) {
                    bool lit;
                    lightWalkTile(
                        tile, object->elevation, wedge, position, touchedPtr, &lit, &blocks);
                    if (lit) {
                        levels[tile] += value;
                    }
                }
            }

            blocked[position] = blocks;
            if (blocks) {
                gLightBlockedBits[wedge] |= bit;
            } else {
                gLightBlockedBits[wedge] &= ~bit;
            }
        }
    }

    if (rect != nullptr) {
        int x;
        int y;
        tileToScreenXY(object->tile, &x, &y, object->elevation);
        int width = 96 + 64 * radius;
        int height = 42 + 32 * radius;
        rect->left = x + 16 - width / 2;
        rect->top = y + 8 - height / 2;
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        rectUnion(rect, &touched, rect);
    }
    return 0;
}

void _obj_rebuild_all_light()
{
    lightResetTileIntensity();
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
            _obj_adjust_light(node->obj, 0, nullptr);
        }
    }
}
