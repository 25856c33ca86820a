/*
 * Times the path search on a 200 x 200 hex map in three scenarios, with a flood fill of the same
 * map as the baseline, and the tracing of a straight line on its own. PathBenchWorld sets up the
 * tiles and the object store, places the mover and the scenario's walls, and settles the from and
 * to that the search is given. The tile and object calls work on state shared by the whole
 * process, so one world has to be destroyed before the next is built.
 */
#include <stdlib.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "animation.h"
#include "art.h"
#include "object.h"
#include "tile.h"

static constexpr int WINDOW_WIDTH = 640;
static constexpr int WINDOW_HEIGHT = 380;

static int hexAt(int row, int column)
{
    // Tiles are numbered row by row: row 100, column 195 is 100 * 200 + 195 = 20195.
    return row * HEX_GRID_WIDTH + column;
}

enum PathScenario {
    PATH_SCENARIO_OPEN_FIELD,   // the longest straight route the search finds
    PATH_SCENARIO_MAZE,         // a walled-in winding corridor walked for 1990 hexes
    PATH_SCENARIO_UNREACHABLE,  // a walled-in goal: the search runs to its limit
};

// A full 200 x 200 map of walls in the object store, and a mover that is no critter.
class PathBenchWorld {
public:
    explicit PathBenchWorld(int scenario)
    {
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }
        // The mover stands here in all scenarios, while routes begin at from; only in the
        // unreachable scenario are the two the same hex.
        mover = place(OBJ_TYPE_MISC, hexAt(100, 195));
        mover->flags |= OBJECT_NO_BLOCK;

        switch (scenario) {
            case PATH_SCENARIO_OPEN_FIELD:
                from = hexAt(150, 5);
                // The farthest goal along the screen line west (no turns) that the limits
                // still allow.
                for (int count = 1; count < 190; count++) {
                    int goal = tileGetTileInDirection(from, 4, count);
                    // A result of 0 means no route. The loop stops at the first goal that fails,
                    // so to keeps the last one that worked; no step buffer is passed because only
                    // the length matters here.
                    if (_make_path(mover, from, goal, nullptr, 0) == 0) {
                        break;
                    }
                    to = goal;
                }
                break;
            case PATH_SCENARIO_MAZE:
                buildMaze();
                break;
            case PATH_SCENARIO_UNREACHABLE:
                from = hexAt(100, 195);
                to = hexAt(100, 100);
                // Walls go on the neighbours and not on the goal itself, so the search fails
                // because the goal is enclosed, not because it is occupied.
                for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
                    place(OBJ_TYPE_WALL, tileGetTileInDirection(to, rotation, 1));
                }
                break;
        }
    }

    ~PathBenchWorld()
    {
        // Runs before the members are destroyed, so mBuffer, which was handed to the object store,
        // still exists at this point.
        objectsExit();
    }

    // Every hex reachable from `from`, breadth first, with the same blocker test; the count.
    int floodFill()
    {
        std::fill(mVisited.begin(), mVisited.end(), 0);
        int head = 0;
        int tail = 0;
        // The start is queued without a blocker test, so it counts as reached whatever stands on
        // it.
        mQueue[tail++] = from;
        mVisited[from] = 1;
        while (head < tail) {
            int tile = mQueue[head++];
            for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
                int next = tileGetTileInDirection(tile, rotation, 1);
                if (mVisited[next] != 0) {
                    continue;
                }
                // Marked before the blocker test, so a blocked hex is tested once and not again
                // from its other neighbours. It also means a hex is queued at most once, which is
                // why a queue of HEX_GRID_SIZE entries can't overflow.
                mVisited[next] = 1;
                if (_obj_blocking_at(mover, next, 0) == nullptr) {
                    mQueue[tail++] = next;
                }
            }
        }
        // Entries are never taken out of the array, only passed by head, so tail is the number of
        // hexes reached, the start included.
        return tail;
    }

    Object *mover = nullptr;
    int from = -1;
    int to = -1;

private:
    Object *place(int type, int tile)
    {
        Object *object;
        // The object is placed only if it was created. Either failure aborts, since a map with a
        // wall missing would give a different timing.
        if (objectCreateWithFidPid(&object, buildFid(type, 0, 0, 0, 0), -1) == -1
            || objectSetLocation(object, tile, 0, nullptr) == -1) {
            abort();
        }
        return object;
    }

    // Rows 60, 62, ... 92 from column 40 to 159 joined at alternate ends, walled in all round.
    void buildMaze()
    {
        std::vector<char> open(HEX_GRID_SIZE, 0);
        std::vector<int> corridor;
        for (int leg = 0; leg < 17; leg++) {
            int row = 60 + 2 * leg;
            for (int index = 0; index < 120; index++) {
                // Even legs run from column 159 down to 40 and odd legs back up, so each leg
                // begins at the column where the one before it ended.
                corridor.push_back(hexAt(row, leg % 2 == 0 ? 159 - index : 40 + index));
            }
            // The hex between two legs: leg 0 in row 60 ends at column 40, and row 61, column 40
            // leads to row 62. Each leg thus adds 121 hexes, 2057 in all; the one after the last
            // leg is a dead end in row 93.
            corridor.push_back(hexAt(row + 1, leg % 2 == 0 ? 40 : 159));
        }
        for (int tile : corridor) {
            open[tile] = 1;
        }
        // The block reaches beyond the corridor on all sides, so its outer hexes are all walls. It
        // has 37 * 122 = 4514 hexes, of which 2457 get a wall.
        for (int row = 59; row <= 95; row++) {
            for (int column = 39; column <= 160; column++) {
                if (open[hexAt(row, column)] == 0) {
                    place(OBJ_TYPE_WALL, hexAt(row, column));
                }
            }
        }
        from = corridor[0];
        // 1990 is 16 * 121 + 54, so the goal is in the last leg at row 92, column 159 - 54 = 105.
        to = corridor[1990];
    }

    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
    // The visited marks and the queue are kept between calls, so the timed fill allocates nothing.
    std::vector<char> mVisited = std::vector<char>(HEX_GRID_SIZE);
    std::vector<int> mQueue = std::vector<int>(HEX_GRID_SIZE);
};

static void BM_PathfinderFindPath(benchmark::State &state)
{
    PathBenchWorld world((int)state.range(0));
    unsigned char path[PATHFINDER_MAX_STEPS];
    int length = 0;
    for (auto _ : state) {
        length = _make_path(world.mover, world.from, world.to, path, 0);
        benchmark::DoNotOptimize(length);
    }
    // Reports the length from the last pass, which is 0 when there is no route.
    state.counters["steps"] = length;
}

BENCHMARK(BM_PathfinderFindPath)
    ->Arg(PATH_SCENARIO_OPEN_FIELD)
    ->Arg(PATH_SCENARIO_MAZE)
    ->Arg(PATH_SCENARIO_UNREACHABLE)
    ->Unit(benchmark::kMicrosecond);

// The baseline: a breadth-first flood fill of the same map from the same start.
static void BM_PathfinderFloodFillBaseline(benchmark::State &state)
{
    PathBenchWorld world((int)state.range(0));
    int reached = 0;
    for (auto _ : state) {
        reached = world.floodFill();
        benchmark::DoNotOptimize(reached);
    }
    state.counters["hexes"] = reached;
}

BENCHMARK(BM_PathfinderFloodFillBaseline)
    ->Arg(PATH_SCENARIO_OPEN_FIELD)
    ->Arg(PATH_SCENARIO_MAZE)
    ->Arg(PATH_SCENARIO_UNREACHABLE)
    ->Unit(benchmark::kMicrosecond);

// 66 rows straight down the screen: 793 points, 199 nodes at a node every 4 pixels, blockers
// tested.
static void BM_StraightPath(benchmark::State &state)
{
    PathBenchWorld world(PATH_SCENARIO_OPEN_FIELD);
    int from = hexAt(60, 100);
    int to = from;
    for (int pair = 0; pair < 33; pair++) {
        // Rotations 2 and 3 in turn cancel each other's sideways shift, so 33 pairs lead straight
        // down.
        to = tileGetTileInDirection(tileGetTileInDirection(to, 2, 1), 3, 1);
    }
    StraightPathNode nodes[STRAIGHT_PATH_MAX_NODES];
    int count = 0;
    for (auto _ : state) {
        // Cleared on each pass, so a blocker found in one pass isn't carried into the next.
        Object *blocker = nullptr;
        count = _make_straight_path(world.mover, from, to, nodes, &blocker, 4);
        benchmark::DoNotOptimize(count);
    }
    state.counters["nodes"] = count;
}

BENCHMARK(BM_StraightPath)->Unit(benchmark::kMicrosecond);
