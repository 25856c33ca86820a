#include "combat_ai.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "art.h"
#include "combat.h"
#include "compat.h"
#include "frm_writer.h"
#include "input.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "stat.h"
#include "thread_clock.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;
static constexpr int HOSTILE_COUNT = 10;
static constexpr int CRITTER_PID = 0x1000001;
static constexpr int DUDE_TILE = 100 * HEX_GRID_WIDTH + 100;
static constexpr int AI_ANIM_THROW_PUNCH = 16;

// Each read of the clock is a frame later, so that walks end in a few dozen frames and waits
// never sleep.
static uint32_t gAiBenchNow;

static uint32_t aiBenchClock()
{
    return gAiBenchNow += 100;
}

static int hexAt(int row, int column)
{
    return row * HEX_GRID_WIDTH + column;
}

static void writeFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

static void writeFrm(const std::string &path, const FrmSpec &spec)
{
    std::vector<unsigned char> bytes = frmBuild(spec).bytes;
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

static std::string critterArtPath(int animation)
{
    char first;
    char second;
    if (_art_get_code(animation, 0, &first, &second) != 0) {
        abort();
    }
    return std::string("art/critters/raider") + first + second + ".frm";
}

// A 200 x 200 map with a wall on every fifth hex of every fourth row, the player in the
// middle and ten hostiles around him that were hit by him; a walled-in hex for the worst search.
// The hostiles stand, walk and punch: their moves run to the end, as in a fight. With walled
// set, six walls keep them from the player.
class AiBenchWorld {
public:
    explicit AiBenchWorld(bool walled)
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
        writeArt();
        mArtCacheSize = settings.system.art_cache_size;
        settings.system.art_cache_size = 8;
        if (artInit() != 0) {
            abort();
        }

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
        if (objectSetLocation(gDude, DUDE_TILE, 0, nullptr) == -1) {
            abort();
        }
        if (walled) {
            for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
                place(OBJ_TYPE_WALL, tileGetTileInDirection(DUDE_TILE, rotation, 1));
            }
        }
        gDude->data.critter.team = 0;
        mList.push_back(gDude);
        for (int index = 0; index < HOSTILE_COUNT; index++) {
            int tile = tileGetTileInDirection(DUDE_TILE, index % 6, 8 + index);
            while (_obj_blocking_at(nullptr, tile, 0) != nullptr) {
                tile++;
            }
            Object *hostile;
            if (objectCreateWithPid(&hostile, CRITTER_PID) == -1
                || objectSetLocation(hostile, tile, 0, nullptr) == -1) {
                abort();
            }
            critterUpdateDerivedStats(hostile);
            hostile->data.critter.team = 1;
            hostile->data.critter.hitPoints = 30;
            hostile->data.critter.whoHitMe = gDude;
            mHostiles.push_back(hostile);
            mHomes.push_back(tile);
            mList.push_back(hostile);
        }
        _combat_ai_begin((int)mList.size(), mList.data());
        // The fight's frames move the walkers, as the map's ticker does in the game.
        tickersAdd(_object_animate);

        walledGoal = hexAt(150, 150);
        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            place(OBJ_TYPE_WALL, tileGetTileInDirection(walledGoal, rotation, 1));
        }
    }

    ~AiBenchWorld()
    {
        tickersRemove(_object_animate);
        _combat_ai_over();
        aiExit();
        animationExit();
        objectsExit();
        artExit();
        settings.system.art_cache_size = mArtCacheSize;
        _proto_remove_all();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    // Every hostile back home with its points, and the player whole, as at the start of a round.
    void resetRound()
    {
        animationStop();
        for (size_t index = 0; index < mHostiles.size(); index++) {
            Object *hostile = mHostiles[index];
            objectSetLocation(hostile, mHomes[index], 0, nullptr);
            hostile->data.critter.ap = 8;
            hostile->data.critter.maneuver = 0;
            hostile->data.critter.results = 0;
            hostile->data.critter.whoHitMe = gDude;
        }
        gDude->data.critter.hitPoints = 1000;
        gDude->data.critter.results = 0;
    }

    bool anyHostileMoved() const
    {
        for (size_t index = 0; index < mHostiles.size(); index++) {
            if (mHostiles[index]->tile != mHomes[index]) {
                return true;
            }
        }
        return false;
    }

    // Processor nanoseconds of one search that runs to its limit, the best of a few.
    double worstSearchNanoseconds()
    {
        unsigned char path[PATHFINDER_MAX_STEPS];
        Object *mover = mHostiles[0];
        double best = 0;
        for (int round = 0; round < 20; round++) {
            double start = benchThreadNanoseconds();
            int length =
                pathfinderFindPath(mover, mover->tile, walledGoal, path, 0, _obj_blocking_at);
            double each = benchThreadNanoseconds() - start;
            benchmark::DoNotOptimize(length);
            if (round == 0 || each < best) {
                best = each;
            }
        }
        return best;
    }

    // Processor nanoseconds of every hostile's turn in a fight.
    double playRound()
    {
        int savedState = gCombatState;
        gCombatState |= 0x01;
        double start = benchThreadNanoseconds();
        for (Object *hostile : mHostiles) {
            _combat_ai(hostile, nullptr);
        }
        double end = benchThreadNanoseconds();
        gCombatState = savedState;
        return end - start;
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

    static void writeArt()
    {
        static const char *const kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery",
            "walls", "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> list;
            if (type == OBJ_TYPE_CRITTER) {
                list = { "raider" };
            } else if (type == OBJ_TYPE_WALL) {
                list = { "wall.frm" };
            }
            std::vector<unsigned char> bytes = artListBuild(list);
            writeFile(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                std::string(bytes.begin(), bytes.end()));
        }
        writeFrm("art/walls/wall.frm", frmSingleDirection({ frmPatternFrame(32, 48) }));
        static const int kStepX[ROTATION_COUNT] = { 6, 12, 6, -6, -12, -6 };
        static const int kStepY[ROTATION_COUNT] = { -4, 0, 4, 4, 0, -4 };
        FrmSpec stand;
        FrmSpec walk;
        FrmSpec punch;
        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            stand.directions[rotation].push_back(frmPatternFrame(24, 48, rotation));
            for (int index = 0; index < 8; index++) {
                FrmFrame frame = frmPatternFrame(24, 48, index);
                frame.x = kStepX[rotation];
                frame.y = kStepY[rotation];
                walk.directions[rotation].push_back(frame);
            }
            for (int index = 0; index < 3; index++) {
                punch.directions[rotation].push_back(frmPatternFrame(24, 48, index));
            }
        }
        writeFrm(critterArtPath(0), stand);
        writeFrm(critterArtPath(1), walk);
        writeFrm(critterArtPath(AI_ANIM_THROW_PUNCH), punch);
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
    int mArtCacheSize = 0;
    std::vector<Object *> mList;
    std::vector<int> mHomes;
    std::string mFolder;
    std::filesystem::path mPrevious;
};

// One round of AI turns in a running fight: every hostile picks its target, walks towards it and
// tries to attack. With the argument 1 the player is walled off and no hostile can reach him.
// "x_worst_search" is one critter's turn (the median round's tenth) over one search that runs to
// its limit, both in the thread's processor time. A first round untimed loads the walks' art, so
// that the figure is a fight's and not the first frames' file reads, whatever the number of rounds.
static void BM_CombatAiTurns(benchmark::State &state)
{
    AiBenchWorld world(state.range(0) != 0);
    compatSetTimeProc(aiBenchClock);
    world.resetRound();
    world.playRound();
    world.resetRound();
    double worst = world.worstSearchNanoseconds();
    std::vector<double> rounds;
    for (auto _ : state) {
        state.PauseTiming();
        world.resetRound();
        state.ResumeTiming();
        rounds.push_back(world.playRound());
        if (!world.anyHostileMoved()) {
            state.SkipWithError("no hostile moved: the turns measure no walk");
            break;
        }
    }
    compatSetTimeProc(nullptr);
    state.counters["turns"] =
        benchmark::Counter((double)HOSTILE_COUNT, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_worst_search"] = benchMedian(rounds) / HOSTILE_COUNT / worst;
}

BENCHMARK(BM_CombatAiTurns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: one search that runs to its limit on the same map, towards the walled-in hex.
static void BM_CombatAiWorstPathBaseline(benchmark::State &state)
{
    AiBenchWorld world(false);
    unsigned char path[PATHFINDER_MAX_STEPS];
    Object *mover = world.mHostiles[0];
    for (auto _ : state) {
        int length =
            pathfinderFindPath(mover, mover->tile, world.walledGoal, path, 0, _obj_blocking_at);
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(BM_CombatAiWorstPathBaseline)->Unit(benchmark::kMicrosecond);
