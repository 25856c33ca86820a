// wmWorldMap_init over 160 maps, 50 encounter tables of 40 entries and 100 tiles, against
// reading the same three files with configRead alone (the baseline): the figure is the ratio.
#include "worldmap.h"

#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include <benchmark/benchmark.h>

#include "config.h"
#include "db.h"
#include "worldmap_writer.h"

// The files in a folder of their own, entered for the benchmark's lifetime.
class WorldmapBenchFiles {
public:
    WorldmapBenchFiles()
    {
        char pattern[] = "/tmp/worldmap_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        WorldmapFixtureSize size;
        size.maps = 160;
        size.tables = 50;
        size.entriesPerTable = 40;
        size.tiles = 100;
        size.tilesPerRow = 10;
        worldmapFixtureWrite(mFolder, worldmapFixtureDefault(size));
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);
    }

    ~WorldmapBenchFiles()
    {
        std::filesystem::current_path(mPrevious);
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

private:
    std::string mFolder;
    std::filesystem::path mPrevious;
};

static void BM_WorldmapConfigReadBaseline(benchmark::State &state)
{
    WorldmapBenchFiles files;
    for (auto _ : state) {
        for (const char *path : { "data\\maps.txt", "data\\city.txt", "data\\worldmap.txt" }) {
            Config config;
            configInit(&config);
            benchmark::DoNotOptimize(configRead(&config, path, true));
            configFree(&config);
        }
    }
}

BENCHMARK(BM_WorldmapConfigReadBaseline)->Unit(benchmark::kMillisecond);

static void BM_WorldmapInit(benchmark::State &state)
{
    WorldmapBenchFiles files;
    for (auto _ : state) {
        if (wmWorldMap_init() != 0) {
            state.SkipWithError("wmWorldMap_init failed");
            break;
        }
        benchmark::DoNotOptimize(wmEncounterTableList);
        wmWorldMap_exit();
    }
}

BENCHMARK(BM_WorldmapInit)->Unit(benchmark::kMillisecond);

// Handler 19 over the same set: the record saved and loaded back through the file layer, as a
// save and a load of a game do (and a new game with "worldmap.dat").
static void BM_WorldmapRecordSaveLoad(benchmark::State &state)
{
    WorldmapBenchFiles files;
    if (wmWorldMap_init() != 0) {
        state.SkipWithError("wmWorldMap_init failed");
        return;
    }
    for (auto _ : state) {
        XFile *stream = fileOpen("record.sav", "wb");
        int saved = stream != nullptr ? wmWorldMap_save(stream) : -1;
        if (stream != nullptr) {
            fileClose(stream);
        }
        stream = fileOpen("record.sav", "rb");
        int loaded = stream != nullptr ? wmWorldMap_load(stream) : -1;
        if (stream != nullptr) {
            fileClose(stream);
        }
        if (saved != 0 || loaded != 0) {
            state.SkipWithError("the record did not go round");
            break;
        }
    }
    wmWorldMap_exit();
}

BENCHMARK(BM_WorldmapRecordSaveLoad)->Unit(benchmark::kMicrosecond);

static void BM_WorldmapNewGame(benchmark::State &state)
{
    WorldmapBenchFiles files;
    if (wmWorldMap_init() != 0) {
        state.SkipWithError("wmWorldMap_init failed");
        return;
    }
    for (auto _ : state) {
        wmWorldMap_reset();
    }
    wmWorldMap_exit();
}

BENCHMARK(BM_WorldmapNewGame)->Unit(benchmark::kMicrosecond);
