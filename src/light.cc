#include "light.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdint.h>
#include <string.h>
#include <utility>
#include <vector>

#include "art.h"
#include "geometry.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "tile.h"

static constexpr int ELEVATION_COUNT = 3;
static constexpr unsigned int ELEVATION_BITS = 0x7;  // one bit per elevation
static_assert(HEX_GRID_SIZE % 64 == 0);              // whole words of gObjectTileOccupied
static constexpr int WEDGE_COUNT = 6;
static constexpr int WEDGE_POSITIONS = 36;  // rows 0..7 of 8 - row steps each
static constexpr int AMBIENT_PERK_STEP = 0x3333;
static constexpr int LIGHT_FLAG_NEXT = WEDGE_POSITIONS;  // flag refs: Bq is q, Nq is 36 + q
static constexpr int LIGHT_FLAG_TRUE = 2 * WEDGE_POSITIONS;
static constexpr int LIGHT_FLAG_COUNT = LIGHT_FLAG_TRUE + 1;
static constexpr unsigned char LIGHT_ALL_WEDGES = 0x3F;
static constexpr int LIGHT_WALL_CLASS_MEMO_SIZE = 64;  // a power of 2

struct LightWallClassMemo {
    int pid;
    bool known;
    unsigned char wallClass;
};

// Distance of each wedge position from the light: row + step.
static constexpr int _light_distance[WEDGE_POSITIONS] = { 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7,
    8, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 5, 6, 7, 8, 6, 7, 8, 7, 8, 8 };

static int gAmbientIntensity = LIGHT_INTENSITY_MAX;  // 0x4000..0x10000
static int gTileIntensity[ELEVATION_COUNT][HEX_GRID_SIZE];
// By hex parity, position and wedge: the hex-number step from the light's hex.
static int _light_offsets[2][WEDGE_POSITIONS][WEDGE_COUNT];
// Elevations whose levels may differ from 655: a reset fills only those.
static bool gLightElevationTouched[ELEVATION_COUNT] = { true, true, true };
// Scratch of _obj_rebuild_all_light: the shade of every hex at each elevation, the lights in
// hex-list order, and the wall classes of prototypes already looked up.
static unsigned char gLightHexShade[ELEVATION_COUNT][HEX_GRID_SIZE];
static std::vector<Object *> gLightSources;
static LightWallClassMemo gLightWallClassMemo[LIGHT_WALL_CLASS_MEMO_SIZE];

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
    std::vector<Object *>().swap(gLightSources);
}

void lightResetTileIntensity()
{
    for (int elevation = 0; elevation < ELEVATION_COUNT; elevation++) {
        if (gLightElevationTouched[elevation]) {
            std::fill_n(gTileIntensity[elevation], HEX_GRID_SIZE, LIGHT_TILE_INTENSITY_RESET);
            gLightElevationTouched[elevation] = false;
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
                    _light_offsets[origin & 1][position++][wedge] = tile - origin;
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
    return lightTileIntensityIn(lightTileIntensities(elevation), tile);
}

int lightGetTrueTileIntensity(int elevation, int tile)
{
    if (!lightElevationIsValid(elevation) || !lightTileIsValid(tile)) {
        return 0;
    }
    return gTileIntensity[elevation][tile];
}

const int *lightTileIntensities(int elevation)
{
    return lightElevationIsValid(elevation) ? gTileIntensity[elevation] : nullptr;
}

void lightSetTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gLightElevationTouched[elevation] = true;
        gTileIntensity[elevation][tile] = intensity;
    }
}

void lightIncreaseTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gLightElevationTouched[elevation] = true;
        gTileIntensity[elevation][tile] += intensity;
    }
}

void lightDecreaseTileIntensity(int elevation, int tile, int intensity)
{
    if (lightElevationIsValid(elevation) && lightTileIsValid(tile)) {
        gLightElevationTouched[elevation] = true;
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

// The blocking rule of each wedge position: the position gets no light in a wedge when one of
// its terms (joined by |) holds, a term being one or two flags joined by &. Bq is the blocked
// flag of position q of the same wedge, Nq that of the next wedge clockwise, both already set in
// this pass: every flag named is of a nearer position.
static constexpr const char *LIGHT_RULES[WEDGE_POSITIONS] = {
    "",
    "B0",
    "B1",
    "B2",
    "B3",
    "B4",
    "B5",
    "B6",
    "B0&N0",
    "B1&B8",
    "B2&B9",
    "B3&B10",
    "B4&B11",
    "B5&B12",
    "B6&B13",
    "B8&N1",
    "B8|B9&B15",
    "B10&B16|B8&B10|B9&B10|B9&B15|B9&B16|B8&B9",
    "B9|B0&B17|B10&B16|B10&B17|B11&B17",
    "B10|B9|B11&B17|B11&B18|B12&B18",
    "B10|B11&B16|B11&B17|B11&B18|B11&B19|B8&B11|B9&B11|B8&B12|B9&B12|B2&B8|B2&B9",
    "B15&N2|B8&N1",
    "B15&B16|B15&B21|B8&B15|B9&B15|B16&B21|B8&B21|B8&N1",
    "B16|B3|B9&B15|B17&B22",
    "B8|B0&B16|B10&B16|B15&B17|B9&B15|B16&B17|B16&B18|B9&B16|B17&B22|B17&B23|B18&B23|B9&B23",
    "B17|B0&B24|B1&B8|B10&B16|B10&B24|B8&B10|B9&B15|B16&B18|B9&B16|B18&B23|B18&B24|B8&B18"
    "|B19&B24|B9&B23|B9&B24|B8&B9",
    "B15&N2|B21&N3|B8&N1",
    "B15|B16&B21|B21&B22|B8&B21|B22&B26|B22&N0|B8&N1",
    "B8|B15&B16|B15&B23|B9&B15|B16&B21|B16&B22|B16&B27|B16&N0|B17&B22|B22&B23|B9&B22|B23&B27",
    "B16|B23|B8|B9&B15|B17&B22|B24&B28",
    "B15&N2|B21&N3|B26&N4|B8&N1",
    "B15|B21|B22&B26|B26&B27|B8&B26|B27&B30|B8&N1",
    "B22|B0&B28|B15&B16|B15&B23|B15&B28|B8&B15|B9&B15|B16&B21|B16&B27|B21&B28|B8&B21|B23&B27"
    "|B27&B28|B8&B27|B28&B31|B8&N1",
    "B15&N2|B21&N3|B26&N4|B30&N5|B8&N1",
    "B21|B15&B26|B15&B30|B15&N2|B16&B26|B22&B26|B26&B27|B26&B31|B8&B26|B8&B30|B8&N2",
    "B15&N2|B21&N3|B26&N4|B30&N5|B33&N6|B8&N1",
};

static constexpr int LIGHT_RULE_TERMS_MAX = 16;

// A term holds when both its flags are set; a term of one flag has LIGHT_FLAG_TRUE as second.
struct LightTerm {
    unsigned char first;
    unsigned char second;
};

struct LightRule {
    int count;
    LightTerm terms[LIGHT_RULE_TERMS_MAX];
};

struct LightRuleTable {
    LightRule rules[WEDGE_POSITIONS];
};

static constexpr LightRuleTable lightParseRules()
{
    LightRuleTable table {};
    for (int position = 0; position < WEDGE_POSITIONS; position++) {
        LightRule &rule = table.rules[position];
        const char *text = LIGHT_RULES[position];
        int flags[2] = { LIGHT_FLAG_TRUE, LIGHT_FLAG_TRUE };
        int flagCount = 0;
        for (int index = 0;; index++) {
            char c = text[index];
            if (c == 'B' || c == 'N') {
                int flag = 0;
                while (text[index + 1] >= '0' && text[index + 1] <= '9') {
                    flag = flag * 10 + (text[++index] - '0');
                }
                flags[flagCount++] = c == 'B' ? flag : LIGHT_FLAG_NEXT + flag;
            } else if (c == '|' || c == '\0') {
                if (flagCount != 0) {
                    rule.terms[rule.count++] = { (unsigned char)flags[0], (unsigned char)flags[1] };
                }
                flags[0] = LIGHT_FLAG_TRUE;
                flags[1] = LIGHT_FLAG_TRUE;
                flagCount = 0;
                if (c == '\0') {
                    break;
                }
            }
        }
    }
    return table;
}

static constexpr LightRuleTable gLightRules = lightParseRules();

// Every flag a rule names is of a nearer position, and every term names a flag of its own wedge.
static constexpr bool lightRulesReadNearerFlags()
{
    for (int position = 0; position < WEDGE_POSITIONS; position++) {
        const LightRule &rule = gLightRules.rules[position];
        for (int index = 0; index < rule.count; index++) {
            int first = rule.terms[index].first;
            int second = rule.terms[index].second;
            if (first >= position
                || (second != LIGHT_FLAG_TRUE && second % WEDGE_POSITIONS >= position)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(lightRulesReadNearerFlags());

// The wedges (one bit each) in which a position is blocked by its rule. flags holds, per flag
// ref, the wedges whose flag is set: Bq as stored, Nq the same turned so that each wedge sees
// the next one's. The rules are the same in every wedge, so one pass serves all six. Each rule
// is unrolled into its own function: a loop over the terms costs more than the terms.
using LightRuleEval = unsigned char (*)(const unsigned char *flags);

template <int Position, int... Terms>
static unsigned char lightEvalTerms(
    const unsigned char *flags, std::integer_sequence<int, Terms...>)
{
    constexpr const LightRule &rule = gLightRules.rules[Position];
    return (0 | ... | (flags[rule.terms[Terms].first] & flags[rule.terms[Terms].second]));
}

template <int Position> static unsigned char lightEvalRule(const unsigned char *flags)
{
    return lightEvalTerms<Position>(
        flags, std::make_integer_sequence<int, gLightRules.rules[Position].count>());
}

template <int... Positions>
static constexpr std::array<LightRuleEval, WEDGE_POSITIONS> lightBuildRuleEvals(
    std::integer_sequence<int, Positions...>)
{
    return { &lightEvalRule<Positions>... };
}

static constexpr std::array<LightRuleEval, WEDGE_POSITIONS> gLightRuleEvals =
    lightBuildRuleEvals(std::make_integer_sequence<int, WEDGE_POSITIONS>());

// A rule reads only flags of positions nearer the light than its own, so every flag it reads
// was written by the same pass: a pass needs no flags left from an earlier light.
static constexpr bool lightRulesReadCloserPositions()
{
    for (int position = 0; position < WEDGE_POSITIONS; position++) {
        const LightRule &rule = gLightRules.rules[position];
        for (int index = 0; index < rule.count; index++) {
            int refs[2] = { rule.terms[index].first, rule.terms[index].second };
            for (int ref : refs) {
                if (ref != LIGHT_FLAG_TRUE
                    && _light_distance[ref % WEDGE_POSITIONS] >= _light_distance[position]) {
                    return false;
                }
            }
        }
    }
    return true;
}

static_assert(lightRulesReadCloserPositions());

// Orientation classes of upright walls, in the order the prototype's flags are tested.
enum LightWallClass {
    LIGHT_WALL_CLASS_48,  // 0x40000000 or 0x08000000
    LIGHT_WALL_CLASS_10,
    LIGHT_WALL_CLASS_20,
    LIGHT_WALL_CLASS_OTHER,
    LIGHT_WALL_CLASS_COUNT,
};

// What the objects of one hex do to light at one elevation, whatever the wedge: the wall classes
// met (bits 0-3, one each), whether something stops the light, and whether that is not a wall
// (then wedges 1..3 leave the hex itself dark too).
static constexpr unsigned int LIGHT_SHADE_BLOCKS = 0x10;
static constexpr unsigned int LIGHT_SHADE_BLOCKS_SHIFT = 4;
static constexpr unsigned int LIGHT_SHADE_STOPPED_BY_OBJECT = 0x20;
static constexpr int LIGHT_SHADE_COUNT = 0x40;
static constexpr unsigned char LIGHT_WEDGES_1_TO_3 = 0x0E;

static int lightWallClass(int wallFlags)
{
    if ((wallFlags & (WALL_ORIENTATION_40000000 | WALL_ORIENTATION_08000000)) != 0) {
        return LIGHT_WALL_CLASS_48;
    }
    if ((wallFlags & WALL_ORIENTATION_10000000) != 0) {
        return LIGHT_WALL_CLASS_10;
    }
    return (wallFlags & WALL_ORIENTATION_20000000) != 0 ? LIGHT_WALL_CLASS_20
                                                        : LIGHT_WALL_CLASS_OTHER;
}

// Which wedges an upright wall leaves lit, by the way its prototype says it faces.
static constexpr bool lightWallKeepsLit(int wallClass, int wedge, int position)
{
    switch (wallClass) {
        case LIGHT_WALL_CLASS_48:
            return wedge == 4 || wedge == 5 || (wedge == 0 && position < 8)
                || (wedge == 3 && position >= 16);
        case LIGHT_WALL_CLASS_10:
            return wedge == 0 || wedge == 5;
        case LIGHT_WALL_CLASS_20:
            return wedge == 0 || wedge == 1 || wedge == 4 || wedge == 5
                || (wedge == 3 && position >= 16);
        default:
            return wedge == 0 || wedge == 1 || (wedge == 5 && position >= 8);
    }
}

struct LightShadeTable {
    unsigned char unlit[LIGHT_SHADE_COUNT][WEDGE_POSITIONS];
};

// By shade and position: the wedges (one bit each) in which the hex itself stays dark.
static constexpr LightShadeTable lightBuildShadeTable()
{
    LightShadeTable table {};
    for (int shade = 0; shade < LIGHT_SHADE_COUNT; shade++) {
        for (int position = 0; position < WEDGE_POSITIONS; position++) {
            unsigned char unlit =
                (shade & LIGHT_SHADE_STOPPED_BY_OBJECT) != 0 ? LIGHT_WEDGES_1_TO_3 : 0;
            for (int wedge = 0; wedge < WEDGE_COUNT; wedge++) {
                for (int wallClass = 0; wallClass < LIGHT_WALL_CLASS_COUNT; wallClass++) {
                    if ((shade & (1 << wallClass)) != 0
                        && !lightWallKeepsLit(wallClass, wedge, position)) {
                        unlit |= (unsigned char)(1 << wedge);
                    }
                }
            }
            table.unlit[shade][position] = unlit;
        }
    }
    return table;
}

static constexpr LightShadeTable gLightShades = lightBuildShadeTable();

static int lightWallFlags(Object *wall)
{
    Proto *proto;
    return protoGetProto(wall->pid, &proto) == 0 ? proto->extendedFlags : 0;
}

// The walk over the objects of one hex at the light's elevation. Objects of that elevation join
// their rectangles to touched (may be null).
static unsigned int lightWalkTile(ObjectListNode *node, int elevation, Rect *touched)
{
    unsigned int shade = 0;
    for (; node != nullptr; node = node->next) {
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

        bool wall = fidGetType(object->fid) == OBJ_TYPE_WALL;
        if (wall && (object->flags & OBJECT_FLAT) == 0) {
            shade |= 1u << lightWallClass(lightWallFlags(object));
        }
        if ((object->flags & OBJECT_LIGHT_THROUGH) == 0) {
            shade |= LIGHT_SHADE_BLOCKS | (wall ? 0 : LIGHT_SHADE_STOPPED_BY_OBJECT);
            break;
        }
    }
    return shade;
}

// The wall class of a prototype, looked up once per rebuild: the protos do not change while
// the lights spread.
static int lightMemoWallClass(int pid)
{
    LightWallClassMemo &memo =
        gLightWallClassMemo[(unsigned int)pid & (LIGHT_WALL_CLASS_MEMO_SIZE - 1)];
    if (!memo.known || memo.pid != pid) {
        Proto *proto;
        memo.pid = pid;
        memo.known = true;
        memo.wallClass = (unsigned char)lightWallClass(
            protoGetProto(pid, &proto) == 0 ? proto->extendedFlags : 0);
    }
    return memo.wallClass;
}

// One walk over a hex list gives its shade at every elevation (byte e for elevation e), as
// lightWalkTile would at each, and collects the lights. Few branches: kinds of object mix at
// random, so branches on them would mostly be mispredicted.
static uint32_t lightShadeHexForRebuild(ObjectListNode *node)
{
    uint32_t shades = 0;
    unsigned int ended = 0;  // elevations (one bit each) whose walk has stopped
    for (; node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->lightIntensity > 0) {
            gLightSources.push_back(object);
        }
        unsigned int flags = object->flags;
        int elevation = object->elevation;
        unsigned int visible = (flags & OBJECT_HIDDEN) == 0 ? ELEVATION_BITS : 0;
        unsigned int own = lightElevationIsValid(elevation) ? 1u << elevation : 0;
        // An object above an elevation ends the walk there.
        unsigned int below =
            elevation < 0 ? 0 : (elevation < ELEVATION_COUNT ? own - 1 : ELEVATION_BITS);
        unsigned int active = own & ~ended & visible;
        bool wall = fidGetType(object->fid) == OBJ_TYPE_WALL;
        bool through = (flags & OBJECT_LIGHT_THROUGH) != 0;
        ended |= (below & visible) | (through ? 0 : active);
        if (active == 0) {
            continue;
        }
        unsigned int shade =
            through ? 0 : LIGHT_SHADE_BLOCKS | (wall ? 0 : LIGHT_SHADE_STOPPED_BY_OBJECT);
        if (wall && (flags & OBJECT_FLAT) == 0) {
            shade |= 1u << lightMemoWallClass(object->pid);
        }
        shades |= shade << (8 * elevation);
    }
    return shades;
}

// Adds sign x the object's light to the levels: from the rebuild's shades (kCached), else
// walking the hex lists and joining what they hold to touched (may be null).
template <bool kCached> static void lightSpread(Object *object, int sign, Rect *touched)
{
    const int origin = object->tile;
    const int radius = object->lightDistance;
    const int intensity = object->lightIntensity;
    const int elevation = object->elevation;
    int *levels = gTileIntensity[elevation];
    const unsigned char *shades = gLightHexShade[elevation];
    gLightElevationTouched[elevation] = true;
    levels[origin] += sign * intensity;

    // Per flag ref (Bq, then Nq, then always set) the wedges, one bit each, whose position q is
    // blocked.
    unsigned char flags[LIGHT_FLAG_COUNT] = {};
    flags[LIGHT_FLAG_TRUE] = LIGHT_ALL_WEDGES;

    const int step = (intensity - LIGHT_TILE_INTENSITY_RESET) / (radius + 1);
    const int(*offsets)[WEDGE_COUNT] = _light_offsets[origin & 1];
    for (int position = 0; position < WEDGE_POSITIONS; position++) {
        int distance = _light_distance[position];
        if (distance > radius) {
            continue;
        }

        const int value = sign * (intensity - step * distance);
        unsigned int blocked = gLightRuleEvals[position](flags);
        const unsigned int open = LIGHT_ALL_WEDGES & ~blocked;
        // Branch-free for the rebuild: shaded hexes lie at random among the lit ones.
        for (int wedge = 0; wedge < WEDGE_COUNT; wedge++) {
            if (!kCached && (open & (1u << wedge)) == 0) {
                continue;
            }
            int tile = origin + offsets[position][wedge];
            if (!lightTileIsValid(tile)) {
                continue;
            }
            unsigned int shade;
            if constexpr (kCached) {
                shade = shades[tile];
            } else {
                ObjectListNode *node = gObjectListHeadByTile[tile];
                shade = node != nullptr ? lightWalkTile(node, elevation, touched) : 0;
            }
            unsigned int lit = ((open & ~gLightShades.unlit[shade][position]) >> wedge) & 1;
            levels[tile] += value & -(int)lit;
            blocked |= ((shade >> LIGHT_SHADE_BLOCKS_SHIFT) & (open >> wedge) & 1) << wedge;
        }
        flags[position] = (unsigned char)blocked;
        // Wedge i reads wedge i + 1 as its next.
        flags[LIGHT_FLAG_NEXT + position] =
            (unsigned char)((blocked >> 1) | ((blocked & 1) << (WEDGE_COUNT - 1)));
    }
}

// -1 when the object has no light to spread; else cuts its radius and intensity into range.
static int lightPrepare(Object *object)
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
    return 0;
}

int _obj_adjust_light(Object *object, int remove, Rect *rect)
{
    if (lightPrepare(object) == -1) {
        return -1;
    }

    Rect touched;
    if (rect != nullptr) {
        objectGetRect(object, &touched);
    }
    lightSpread<false>(object, remove == 0 ? 1 : -1, rect != nullptr ? &touched : nullptr);

    if (rect != nullptr) {
        int x;
        int y;
        tileToScreenXY(object->tile, &x, &y, object->elevation);
        int radius = object->lightDistance;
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

// The shades of every hex are worked out first, in one walk over the occupied hexes, and the
// lights are spread after: the walk costs more than the spreading it saves from walking again.
void _obj_rebuild_all_light()
{
    lightResetTileIntensity();

    gLightSources.clear();
    for (LightWallClassMemo &memo : gLightWallClassMemo) {
        memo.known = false;
    }
    memset(gLightHexShade, 0, sizeof(gLightHexShade));
    for (int word = 0; word < HEX_GRID_SIZE / 64; word++) {
        for (uint64_t bits = gObjectTileOccupied[word]; bits != 0; bits &= bits - 1) {
            int tile = word * 64 + std::countr_zero(bits);
            uint32_t shades = lightShadeHexForRebuild(gObjectListHeadByTile[tile]);
            for (int elevation = 0; elevation < ELEVATION_COUNT; elevation++) {
                gLightHexShade[elevation][tile] = (unsigned char)(shades >> (8 * elevation));
            }
        }
    }

    for (Object *light : gLightSources) {
        if (lightPrepare(light) == 0) {
            lightSpread<true>(light, 1, nullptr);
        }
    }
}
