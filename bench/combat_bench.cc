#include "combat.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "art.h"
#include "item.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int TARGET_DISTANCE = 40;
static constexpr int CRITTERS_IN_LINE = 10;

// The player with a rifle (one weapon proto on disk) aiming at a target 40 hexes away, with ten
// standing critters in the line of fire.
class ToHitBenchWorld {
public:
    ToHitBenchWorld()
    {
        char pattern[] = "/tmp/combat_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::create_directories(mFolder + "/proto/items");
        ProFixture rifle;
        rifle.pid = 1;
        rifle.subtype = ITEM_TYPE_WEAPON;
        rifle.extendedFlags = 6;  // single shots
        rifle.dataWords = { 0, 10, 10, 0, 50, 50, -1, 1, 4, 4, 0, -1, 0, 0, -1, 0 };
        std::vector<unsigned char> bytes = proFixtureBytes(rifle);
        std::ofstream(mFolder + "/proto/items/rifle.pro", std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        std::ofstream(mFolder + "/proto/items/items.lst") << "rifle.pro\n";
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);

        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }
        from = 100 * HEX_GRID_WIDTH + 80;
        if (objectSetLocation(gDude, from, 0, nullptr) == -1) {
            abort();
        }
        gDude->data.critter.ap = 10;
        to = tileGetTileInDirection(from, 2, TARGET_DISTANCE);
        // The target last, the others every third hex on the way.
        for (int index = 1; index <= CRITTERS_IN_LINE + 1; index++) {
            int tile = index <= CRITTERS_IN_LINE ? tileGetTileInDirection(from, 2, index * 3) : to;
            if (objectCreateWithFidPid(&target, buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0), -1) == -1
                || objectSetLocation(target, tile, 0, nullptr) == -1) {
                abort();
            }
            target->data.critter.hitPoints = 10;
        }
        Object *weapon;
        if (objectCreateWithFidPid(&weapon, buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0), 1) == -1
            || _obj_disconnect(weapon, nullptr) == -1 || itemAdd(gDude, weapon, 1) == -1) {
            abort();
        }
        weapon->flags |= OBJECT_IN_RIGHT_HAND;
        combat_reset_hit_location_penalty();
    }

    ~ToHitBenchWorld()
    {
        objectsExit();
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    int from = 0;
    int to = 0;
    Object *target = nullptr;

private:
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
    std::string mFolder;
    std::filesystem::path mPrevious;
};

// What the in-game mouse asks on every move: the bad-shot checks, then the chance. The interface
// bar is not there to name the hit mode, so the two steps of _combat_to_hit are called with it.
static void BM_CombatToHit(benchmark::State &state)
{
    ToHitBenchWorld world;
    int hitMode = HIT_MODE_RIGHT_WEAPON_PRIMARY;
    int crittersInLine = 0;
    _combat_is_shot_blocked(gDude, world.from, world.to, world.target, &crittersInLine);
    if (_combat_check_bad_shot(gDude, world.target, hitMode, false) != 0
        || crittersInLine != CRITTERS_IN_LINE) {
        state.SkipWithError("not the shot the benchmark is about");
        return;
    }
    for (auto _ : state) {
        int accuracy = -1;
        if (_combat_check_bad_shot(gDude, world.target, hitMode, false) == 0) {
            accuracy = _determine_to_hit(gDude, world.target, HIT_LOCATION_UNCALLED, hitMode);
        }
        benchmark::DoNotOptimize(accuracy);
    }
}

BENCHMARK(BM_CombatToHit)->Unit(benchmark::kMicrosecond);

// Baseline: one straight-path trace of the same line, nodes kept, nothing asked of the hexes.
static void BM_CombatToHitStraightPathBaseline(benchmark::State &state)
{
    ToHitBenchWorld world;
    std::vector<StraightPathNode> nodes(STRAIGHT_PATH_MAX_NODES);
    for (auto _ : state) {
        int count = _make_straight_path_func(
            gDude, world.from, world.to, nodes.data(), nullptr, 32, _obj_shoot_blocking_at);
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(nodes.data());
    }
}

BENCHMARK(BM_CombatToHitStraightPathBaseline)->Unit(benchmark::kMicrosecond);
