/*
 * Times one pass of the animation ticker over a screen of walking critters and, for comparison, a
 * full redraw of the same view. The world class writes its own small art set to a temporary
 * folder, makes that the working folder and then starts the art, tile, object and animation
 * modules on one shared pixel buffer. Time comes from a counter that the ticker benchmark steps by
 * hand, so no pass waits on a real clock. Walkers that reach the end of their line are sent back
 * outside the timed part.
 */
#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "art.h"
#include "compat.h"
#include "frm_writer.h"
#include "object.h"
#include "settings.h"
#include "tile.h"

static constexpr int RUNNER_VIEW_WIDTH = 1920;
static constexpr int RUNNER_VIEW_HEIGHT = 1080;
static constexpr int RUNNER_MIDDLE = 20100;
static constexpr int RUNNER_WALKERS = 24;
static constexpr int RUNNER_WALK_LENGTH = 12;  // hexes, there and back

// Stands in for the system clock once the world is built. It changes only when the ticker
// benchmark adds to it, so setup and paused stretches take no animation time.
static uint32_t gRunnerBenchNow = 1000;

static uint32_t runnerBenchNow()
{
    return gRunnerBenchNow;
}

// A 1920 x 1080 view of floors with 24 critters walking back and forth across it, each with
// walk art of 8 frames a direction. The art lives in a folder removed at exit.
class RunnerBenchWorld {
public:
    RunnerBenchWorld()
    {
        char pattern[] = "/tmp/animation_runner_bench_XXXXXX";
        // The order matters: mkdtemp writes the folder's real name into pattern, and getcwd must
        // save the old folder before chdir leaves it. After this the relative "art/" paths land in
        // the new folder.
        if (mkdtemp(pattern) == nullptr || getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr
            || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        writeArt();
        settings.system.art_cache_size = 16;
        if (artInit() != 0) {
            abort();
        }
        for (int elevation = 0; elevation < 3; elevation++) {
            mSquarePointers[elevation] = &mSquares[elevation];
            // The floor at index 2 on every square, and no roof.
            for (int &square : mSquares[elevation].squares) {
                // The low 16 bits hold the floor index and the high 16 bits the roof index. Index
                // 2 is the third name in the tile list, floor.frm.
                square = 2 | (SQUARE_EMPTY_TILE << 16);
            }
        }
        tileInit(mSquarePointers, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH,
            HEX_GRID_HEIGHT, buffer.data(), RUNNER_VIEW_WIDTH, RUNNER_VIEW_HEIGHT,
            RUNNER_VIEW_WIDTH, nullptr);
        if (objectsInit(buffer.data(), RUNNER_VIEW_WIDTH, RUNNER_VIEW_HEIGHT, RUNNER_VIEW_WIDTH)
            == -1) {
            abort();
        }
        animationInit();
        compatSetTimeProc(runnerBenchNow);
        // Index 0 gets row 100 - 36 = 64 and index 23 gets row 133, three rows apart. Each walk
        // starts at column 100 - 6 = 94, so a line of 12 hexes is centred on column 100.
        for (int index = 0; index < RUNNER_WALKERS; index++) {
            // Rows spread over the view, every walker on its own line going east or west.
            int tile = (100 - 36 + 3 * index) * HEX_GRID_WIDTH + 100 - RUNNER_WALK_LENGTH / 2;
            Object *walker;
            if (objectCreateWithFidPid(&walker, buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0), -1) == -1
                || objectSetLocation(walker, tile, 0, nullptr) == -1) {
                abort();
            }
            // Both vectors need their entry before startWalk, which reads them by index.
            mWalkers.push_back(walker);
            mEnds.push_back({ tile, tileGetTileInDirection(tile, 1, RUNNER_WALK_LENGTH) });
            startWalk(index);
        }
    }

    // Shuts the modules down in the reverse of their start order, with the art last because the
    // objects use it. The old working folder comes back before the temporary one is deleted.
    ~RunnerBenchWorld()
    {
        animationExit();
        compatSetTimeProc(nullptr);
        objectsExit();
        artExit();
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::filesystem::remove_all(mFolder);
    }

    // Walkers whose walk ended turn round.
    void keepWalking()
    {
        for (int index = 0; index < RUNNER_WALKERS; index++) {
            // A walker still on its way is left alone, so the walks need not end in the same pass.
            if (animationIsBusy(mWalkers[index]) == 0) {
                startWalk(index);
            }
        }
    }

    // One byte per pixel, 2,073,600 in all. As a member it exists before the constructor body
    // hands its address to the tile and object modules, and it outlives the destructor body that
    // closes them.
    std::vector<unsigned char> buffer =
        std::vector<unsigned char>(RUNNER_VIEW_WIDTH * RUNNER_VIEW_HEIGHT);

private:
    void startWalk(int index)
    {
        Object *walker = mWalkers[index];
        // Only a walker standing on the second end heads for the first; from anywhere else it goes
        // to the second. A new walker stands on the first end, so its first walk goes out and the
        // next one back.
        int to = walker->tile == mEnds[index].second ? mEnds[index].first : mEnds[index].second;
        if (reg_anim_begin(ANIMATION_REQUEST_RESERVED) == -1
            || animationRegisterMoveToTile(walker, to, 0, -1, 0) == -1 || reg_anim_end() == -1) {
            abort();
        }
    }

    void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before artInit reads it.
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    }

    void writeArt()
    {
        // Indexed by object type, so the names must stay in the order of the type constants.
        static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        // Pixel offset of each walk frame by rotation. Rotation 1, the direction of the walk
        // lines, moves 12 across and 0 down, so its 8 frames cover 96 pixels; rotation 4 mirrors
        // it for the way back.
        static const int kStepX[ROTATION_COUNT] = { 6, 12, 6, -6, -12, -6 };
        static const int kStepY[ROTATION_COUNT] = { -4, 0, 4, 4, 0, -4 };
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> list;
            if (type == OBJ_TYPE_CRITTER) {
                list = { "c0" };
            } else if (type == OBJ_TYPE_TILE) {
                // Position in the list is the art index: moving floor.frm would break the 2 stored
                // in every square.
                list = { "grid000.frm", "empty.frm", "floor.frm" };
            }
            writeFile(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                artListBuild(list));
        }
        writeFile("art/tiles/grid000.frm",
            frmBuild(frmSingleDirection({ frmPatternFrame(32, 16) })).bytes);
        writeFile(
            "art/tiles/floor.frm", frmBuild(frmSingleDirection({ frmPatternFrame(80, 36) })).bytes);
        writeFile("art/critters/c0aa.frm",
            frmBuild(frmSingleDirection({ frmPatternFrame(40, 72) })).bytes);
        // Unlike the other images, the walk needs frames of its own for all six rotations, because
        // the offsets differ in each.
        FrmSpec walk;
        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            for (int index = 0; index < 8; index++) {
                FrmFrame frame = frmPatternFrame(40, 72, index);
                frame.x = kStepX[rotation];
                frame.y = kStepY[rotation];
                walk.directions[rotation].push_back(frame);
            }
        }
        writeFile("art/critters/c0ab.frm", frmBuild(walk).bytes);
    }

    std::string mFolder;
    // getcwd returns null for a path that does not fit here, and the constructor then aborts.
    char mSavedFolder[4096];
    TileData mSquares[3];
    // Points into mSquares of this same object, so a copied or moved world would still refer to
    // the old one's squares.
    TileData *mSquarePointers[3];
    std::vector<Object *> mWalkers;
    std::vector<std::pair<int, int>> mEnds;
};

// One ticker pass in which every walker takes a frame, with the refreshes it asks for.
static void BM_AnimationObjectAnimatePass(benchmark::State &state)
{
    RunnerBenchWorld world;
    for (auto _ : state) {
        // The step comes before the pass, so that each pass finds the clock 100 further on than
        // the last.
        gRunnerBenchNow += 100;
        _object_animate();
        benchmark::DoNotOptimize(world.buffer.data());
        // Any count other than 24 means that some walk has ended. Restarting walks is setup, so
        // the timer stops for it, and it stops only in those iterations because pausing has a cost
        // of its own.
        if (animationGetSadCount() != RUNNER_WALKERS) {
            state.PauseTiming();
            world.keepWalking();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_AnimationObjectAnimatePass)->Unit(benchmark::kMicrosecond);

// Baseline: one full redraw of the same map window.
static void BM_AnimationFullRedrawBaseline(benchmark::State &state)
{
    RunnerBenchWorld world;
    // The right and lower edges are inclusive: 1919 and 1079.
    Rect rect = { 0, 0, RUNNER_VIEW_WIDTH - 1, RUNNER_VIEW_HEIGHT - 1 };
    for (auto _ : state) {
        tileRefreshGame(&rect, 0);
        benchmark::DoNotOptimize(world.buffer.data());
    }
}

BENCHMARK(BM_AnimationFullRedrawBaseline)->Unit(benchmark::kMicrosecond);
