#include "tile.h"

#include <benchmark/benchmark.h>

static constexpr int MIDDLE = 20100;

static void benchGridInit()
{
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        nullptr, 640, 380, 640, nullptr);
}

// Two hexes 100 steps apart: 0, straight along direction 2; 1, 50 steps in direction 1 then 50
// in direction 2, so the walk changes direction on the way. Items are steps of the walk.
static void BM_TileDistanceBetween(benchmark::State &state)
{
    benchGridInit();
    int from = tileGetTileInDirection(MIDDLE, 5, 50);
    int to = state.range(0) == 0
        ? tileGetTileInDirection(MIDDLE, 2, 50)
        : tileGetTileInDirection(tileGetTileInDirection(from, 1, 50), 2, 50);
    int steps = tileDistanceBetween(from, to);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tileDistanceBetween(from, to));
    }
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["steps"] = steps;
}

BENCHMARK(BM_TileDistanceBetween)->Arg(0)->Arg(1);

// The baseline: one direction, which is what each step of the walk costs.
static void BM_TileGetRotationTo(benchmark::State &state)
{
    benchGridInit();
    int from = tileGetTileInDirection(MIDDLE, 5, 50);
    int to = tileGetTileInDirection(tileGetTileInDirection(from, 1, 50), 2, 50);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tileGetRotationTo(from, to));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TileGetRotationTo);
