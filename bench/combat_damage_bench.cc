/*
 * Times how an explosion collects extra targets against a bare walk over the same hexes. Each
 * benchmark builds a world first, outside the timed loop, with an attacker, critters in rings
 * round a centre hex and the rocket radius set to match. One loop then passes that centre to the
 * explosion code, while the baseline asks each ring hex for a blocking object. Any failure to
 * create or place an object aborts the run.
 */
#include <stdlib.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "combat.h"
#include "item.h"
#include "object.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int BLAST_RADIUS = 8;
static constexpr int BLAST_CRITTERS = 30;

// A blast at the middle of the map with 30 critters within radius 8: living ones on the outer
// rings, so the walk goes a long way before it has its six extras, and dead ones nearer in.
class BlastBenchWorld {
public:
    BlastBenchWorld()
    {
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }
        centre = 100 * HEX_GRID_WIDTH + 100;
        // Twenty hexes out keeps the attacker well beyond the blast radius of 8.
        attacker = place(tileGetTileInDirection(centre, 3, 20));
        for (int index = 0; index < BLAST_CRITTERS; index++) {
            // Goes out to a corner of the ring, then along its side by fewer steps than the ring
            // number, which keeps the hex on that ring. Index 9 gives ring 4, direction 3, then 1
            // step in direction 5.
            int ring = 2 + index % 7;
            int tile = tileGetTileInDirection(
                tileGetTileInDirection(centre, index % 6, ring), (index % 6 + 2) % 6, index % ring);
            if (objectGetTileList(tile) != nullptr) {
                continue;
            }
            Object *critter = place(tile);
            // Rings 7 and 8 stay alive: at most eight critters, from indexes 5, 6, 12, 13, 19, 20,
            // 26 and 27.
            if (ring < 7) {
                critter->data.critter.results |= 0x80;
            }
        }
        weaponSetRocketExplosionRadius(BLAST_RADIUS);
    }

    ~BlastBenchWorld()
    {
        // The radius is kept outside this object, so a later benchmark would otherwise inherit 8.
        weaponSetRocketExplosionRadius(3);
        objectsExit();
    }

    Object *place(int tile)
    {
        Object *object;
        if (objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0), -1) == -1
            || objectSetLocation(object, tile, 0, nullptr) == -1) {
            abort();
        }
        return object;
    }

    int centre = 0;
    Object *attacker = nullptr;

private:
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
};

static void BM_CombatExplosionOnExtras(benchmark::State &state)
{
    BlastBenchWorld world;
    for (auto _ : state) {
        Attack attack;
        attackInit(&attack, world.attacker, nullptr, 4, 3);
        attack.tile = world.centre;
        _compute_explosion_on_extras(&attack, false, false, true);
        benchmark::DoNotOptimize(attack.extrasLength);
    }
}

BENCHMARK(BM_CombatExplosionOnExtras)->Unit(benchmark::kMicrosecond);

// Baseline: the same rings walked with the blocking object of every hex asked for, nothing else.
static void BM_CombatExplosionRingWalkBaseline(benchmark::State &state)
{
    BlastBenchWorld world;
    for (auto _ : state) {
        int found = 0;
        for (int ring = 1; ring <= BLAST_RADIUS; ring++) {
            int tile = tileGetTileInDirection(world.centre, 0, ring);
            int rotation = 2;
            // A ring has six sides of ring steps each, so radius 8 visits 216 hexes.
            for (int step = 0; step < 6 * ring; step++) {
                if (_obj_blocking_at(nullptr, tile, 0) != nullptr) {
                    found++;
                }
                tile = tileGetTileInDirection(tile, rotation, 1);
                if ((step + 1) % ring == 0) {
                    rotation = (rotation + 1) % 6;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_CombatExplosionRingWalkBaseline)->Unit(benchmark::kMicrosecond);
