/*
 * Times a rebuild of the light of the whole map, next to a bare loop that does a comparable number
 * of additions. Both benchmarks build their world from one fixed seed, so they deal with the same
 * 200 light tiles, and both count lights as items, so their rates compare directly. The world
 * starts the tile and object systems over its own pixel buffer and shuts the objects down when it
 * goes out of scope.
 */
#include "light.h"

#include <random>
#include <stdlib.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "object.h"
#include "tile.h"

static constexpr int LIGHT_COUNT = 200;
static constexpr int OBJECT_COUNT = 2000;  // lights included
static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;

// 200 scenery lights of radius 8 among walls, scenery and items spread over the map but for a
// border of 10 hexes. The walls have no prototype: they shade as walls facing no
// particular way.
class LightBenchWorld {
public:
    LightBenchWorld()
    {
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }

        std::mt19937 random(5);
        const int types[3] = { OBJ_TYPE_WALL, OBJ_TYPE_SCENERY, OBJ_TYPE_ITEM };
        for (int index = 0; index < OBJECT_COUNT; index++) {
            // Row and column both fall in 10 to 189, so a light of radius 8 keeps its hexes off
            // the map's edge. Tiles may repeat.
            int tile = HEX_GRID_WIDTH * (10 + (int)(random() % 180)) + 10 + (int)(random() % 180);
            bool light = index < LIGHT_COUNT;
            int type = light ? OBJ_TYPE_SCENERY : types[random() % 3];
            Object *object;
            if (objectCreateWithFidPid(&object, buildFid(type, 1, 0, 0, 0), -1) == -1) {
                abort();
            }
            if (light) {
                objectSetLight(object, 8, LIGHT_INTENSITY_MAX, nullptr);
                tiles.push_back(tile);
            }
            if (random() % 4 == 0) {
                object->flags |= OBJECT_LIGHT_THROUGH;
            }
            if (objectSetLocation(object, tile, 0, nullptr) == -1) {
                abort();
            }
        }
    }

    ~LightBenchWorld()
    {
        objectsExit();
    }

    std::vector<int> tiles;  // of the lights

private:
    // The initializer runs before the constructor's body, which hands this memory to the tile and
    // object systems; the buffer is freed after objectsExit has run.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
};

static void BM_LightRebuildAll(benchmark::State &state)
{
    LightBenchWorld world;
    for (auto _ : state) {
        _obj_rebuild_all_light();
        benchmark::DoNotOptimize(lightGetTrueTileIntensity(0, world.tiles[0]));
    }
    state.SetItemsProcessed(state.iterations() * LIGHT_COUNT);
}

BENCHMARK(BM_LightRebuildAll)->Unit(benchmark::kMicrosecond);

// The baseline: the same 200 x 217 additions through a precomputed list of hex offsets and
// values, with no blocking, no object walk and no reset.
static void BM_LightBaselineOffsetAdd(benchmark::State &state)
{
    LightBenchWorld world;
    std::vector<int> offsets[2];
    std::vector<int> values;
    // Dividing by 9, one more than the radius, leaves the outermost ring at least one step above
    // the reset level.
    int step = (LIGHT_INTENSITY_MAX - LIGHT_TILE_INTENSITY_RESET) / 9;
    for (int parity = 0; parity < 2; parity++) {
        int origin = 20100 + parity;
        offsets[parity].push_back(0);
        // Six wedges of 8 + 7 + ... + 1 = 36 hexes give 216, and the centre makes 217. Row 2 at
        // distance 3 lies on ring 5 and gets the maximum less 5 steps.
        for (int wedge = 0; wedge < 6; wedge++) {
            for (int row = 0; row < 8; row++) {
                int rowStart = tileGetTileInDirection(origin, (wedge + 1) % 6, row);
                for (int distance = 1; row + distance <= 8; distance++) {
                    offsets[parity].push_back(
                        tileGetTileInDirection(rowStart, wedge, distance) - origin);
                    if (parity == 0) {
                        values.push_back(LIGHT_INTENSITY_MAX - step * (row + distance));
                    }
                }
            }
        }
    }
    // The centre's value goes in front to line up with the offset 0 that was pushed first in both
    // lists.
    values.insert(values.begin(), LIGHT_INTENSITY_MAX);

    std::vector<int> levels(HEX_GRID_SIZE, LIGHT_TILE_INTENSITY_RESET);
    for (auto _ : state) {
        for (int tile : world.tiles) {
            // A hex's neighbours lie at different offsets for even and odd tiles, hence two lists.
            const std::vector<int> &list = offsets[tile & 1];
            for (size_t index = 0; index < list.size(); index++) {
                levels[tile + list[index]] += values[index];
            }
        }
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LIGHT_COUNT);
}

BENCHMARK(BM_LightBaselineOffsetAdd)->Unit(benchmark::kMicrosecond);
