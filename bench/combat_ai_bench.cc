#include "combat_ai.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "art.h"
#include "combat.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "stat.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int HOSTILE_COUNT = 20;
static constexpr int CRITTER_PID = 0x1000001;

static int hexAt(int row, int column)
{
    return row * HEX_GRID_WIDTH + column;
}

static void writeFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A 200 x 200 map with a wall on every fifth hex of every fourth row, the player in the
// middle and 20 hostiles around him that were hit by him; a walled-in hex for the worst search.
// Without critter art every animation ends at once, so a turn is its decisions and searches.
class AiBenchWorld {
public:
    AiBenchWorld()
    {
        char pattern[] = "/tmp/combat_ai_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        ProFixture critter;
        critter.pid = CRITTER_PID;
        critter.fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
        critter.aiPacket = 1;
        critter.team = 1;
        critter.dataWords.assign(PROTO_CRITTER_DATA_WORDS, 0);
        for (int stat = 0; stat < 7; stat++) {
            critter.dataWords[1 + stat] = 6;
        }
        std::vector<unsigned char> bytes = proFixtureBytes(critter);
        writeFile(mFolder + "/proto/critters/critters.lst", "raider.pro\n");
        writeFile(mFolder + "/proto/critters/raider.pro", std::string(bytes.begin(), bytes.end()));
        writeFile(mFolder + "/data/ai.txt", aiText());
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);

        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1
            || animationInit() == -1) {
            abort();
        }
        aiInit();
        for (int row = 2; row < 198; row += 4) {
            for (int column = row % 8 == 2 ? 1 : 3; column < 199; column += 5) {
                place(OBJ_TYPE_WALL, hexAt(row, column));
            }
        }
        if (objectSetLocation(gDude, hexAt(100, 100), 0, nullptr) == -1) {
            abort();
        }
        gDude->data.critter.team = 0;
        mList.push_back(gDude);
        for (int index = 0; index < HOSTILE_COUNT; index++) {
            int tile = tileGetTileInDirection(hexAt(100, 100), index % 6, 8 + index);
            while (_obj_blocking_at(nullptr, tile, 0) != nullptr) {
                tile++;
            }
            Object *hostile;
            if (objectCreateWithPid(&hostile, CRITTER_PID) == -1
                || objectSetLocation(hostile, tile, 0, nullptr) == -1) {
                abort();
            }
            critterUpdateDerivedStats(hostile);
            hostile->data.critter.hitPoints = 30;
            hostile->data.critter.whoHitMe = gDude;
            mHostiles.push_back(hostile);
            mHomes.push_back(tile);
            mList.push_back(hostile);
        }
        _combat_ai_begin((int)mList.size(), mList.data());

        walledGoal = hexAt(150, 150);
        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            place(OBJ_TYPE_WALL, tileGetTileInDirection(walledGoal, rotation, 1));
        }
    }

    ~AiBenchWorld()
    {
        _combat_ai_over();
        aiExit();
        animationExit();
        objectsExit();
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    // Every hostile back home with its points, as at the start of a round.
    void resetRound()
    {
        for (size_t index = 0; index < mHostiles.size(); index++) {
            Object *hostile = mHostiles[index];
            animationStop();
            objectSetLocation(hostile, mHomes[index], 0, nullptr);
            hostile->data.critter.ap = 8;
            hostile->data.critter.maneuver = 0;
            hostile->data.critter.whoHitMe = gDude;
        }
    }

    std::vector<Object *> mHostiles;
    int walledGoal = -1;

private:
    static std::string aiText()
    {
        static const char *const kKeys[] = { "max_dist", "min_to_hit", "min_hp", "aggression",
            "secondary_freq", "called_freq", "font", "color", "outline_color", "chance",
            "run_start", "run_end", "move_start", "move_end", "attack_start", "attack_end",
            "miss_start", "miss_end", "hit_head_start", "hit_head_end", "hit_left_arm_start",
            "hit_left_arm_end", "hit_right_arm_start", "hit_right_arm_end", "hit_torso_start",
            "hit_torso_end", "hit_right_leg_start", "hit_right_leg_end", "hit_left_leg_start",
            "hit_left_leg_end", "hit_eyes_start", "hit_eyes_end", "hit_groin_start",
            "hit_groin_end" };
        std::string text = "[Raider]\npacket_num=1\ndistance=charge\n";
        for (const char *key : kKeys) {
            text += std::string(key) + "=" + (std::string(key) == "max_dist" ? "50" : "0") + "\n";
        }
        return text;
    }

    void place(int type, int tile)
    {
        Object *object;
        if (objectCreateWithFidPid(&object, buildFid(type, 0, 0, 0, 0), -1) == -1
            || objectSetLocation(object, tile, 0, nullptr) == -1) {
            abort();
        }
    }

    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
    std::vector<Object *> mList;
    std::vector<int> mHomes;
    std::string mFolder;
    std::filesystem::path mPrevious;
};

// One round of AI turns: every hostile picks its target, closes in and tries to attack.
static void BM_CombatAiTurns(benchmark::State &state)
{
    AiBenchWorld world;
    for (auto _ : state) {
        world.resetRound();
        for (Object *hostile : world.mHostiles) {
            _combat_ai(hostile, nullptr);
        }
        benchmark::DoNotOptimize(world.mHostiles.data());
    }
    state.counters["turns"] =
        benchmark::Counter((double)HOSTILE_COUNT, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CombatAiTurns)->Unit(benchmark::kMicrosecond);

// Baseline: one search that runs to its limit on the same map, towards the walled-in hex.
static void BM_CombatAiWorstPathBaseline(benchmark::State &state)
{
    AiBenchWorld world;
    unsigned char path[PATHFINDER_MAX_STEPS];
    Object *mover = world.mHostiles[0];
    for (auto _ : state) {
        int length =
            pathfinderFindPath(mover, mover->tile, world.walledGoal, path, 0, _obj_blocking_at);
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(BM_CombatAiWorstPathBaseline)->Unit(benchmark::kMicrosecond);
