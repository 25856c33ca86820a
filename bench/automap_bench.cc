// Storing the current level's automap in a database of 100 entries, the level holding 5,000
// seen walls and scenery, against its least work: compressing the 10000 bytes and copying the
// database once.
#include "automap.h"

#include <filesystem>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "lzss.h"
#include "map.h"
#include "object.h"
#include "settings.h"
#include "tile.h"

namespace {

constexpr int ENTRY_COUNT = 100;
constexpr int OBJECT_COUNT = 5000;
// The maps are numbered 3 to 102 and this is 3 + 50 = 53, which has 50 entries below it and 49
// above.
constexpr int REWRITTEN_MAP = 3 + ENTRY_COUNT / 2;
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 380;

// Holds a temporary database and the level that is stored in it. It changes the global settings
// and map header, so it copies both first and puts them back at the end.
class AutomapBenchWorld {
public:
    AutomapBenchWorld()
    {
        mSystem = settings.system;
        std::string pattern = (std::filesystem::temp_directory_path() / "automap-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            abort();
        }
        mFolder = pattern;
        // Must be set before automapReset and the saves, so that the database is made under the
        // temporary folder, where mDatabase looks for it.
        settings.system.master_patches = mFolder;
        mHeader = gMapHeader;

        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_WIDTH) == -1) {
            abort();
        }
        // The fixed seed gives the same level in every run, which keeps the compressed size and
        // the timings comparable.
        std::mt19937 random(11);
        for (int index = 0; index < OBJECT_COUNT; index++) {
            int type = random() % 2 == 0 ? OBJ_TYPE_WALL : OBJ_TYPE_SCENERY;
            Object *object;
            if (objectCreateWithFidPid(&object, buildFid(type, 1, 0, 0, 0), -1) == -1) {
                abort();
            }
            object->flags |= OBJECT_SEEN;
            // Hexes are drawn independently, so several objects may share one.
            if (objectSetLocation(object, (int)(random() % HEX_GRID_SIZE), 0, nullptr) == -1) {
                abort();
            }
        }

        // The objects were placed on elevation 0, and the baseline loads its entry from there too.
        gElevation = 0;
        if (automapReset() != 0) {
            abort();
        }
        // Each save goes under the index in gMapHeader, so changing only the index stores the same
        // level 100 times, as 100 entries.
        for (int map = 3; map < 3 + ENTRY_COUNT; map++) {
            gMapHeader.index = map;
            if (automapSaveCurrent() != 1) {
                abort();
            }
        }
        // Leaves the header on an entry that already exists, so the timed saves replace it and the
        // database stays at 100 entries.
        gMapHeader.index = REWRITTEN_MAP;
        mDatabase = mFolder + "/MAPS/AUTOMAP.DB";
    }

    // The object and tile modules close while mBuffer still exists, since members are destroyed
    // only after this body.
    ~AutomapBenchWorld()
    {
        objectsExit();
        tileExit();
        gMapHeader = mHeader;
        settings.system = mSystem;
        std::filesystem::remove_all(mFolder);
    }

    std::string mFolder;
    std::string mDatabase;

private:
    SystemSettings mSystem;
    MapHeader mHeader;
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(WINDOW_WIDTH * WINDOW_HEIGHT);
};

void BM_AutomapSaveCurrent(benchmark::State &state)
{
    AutomapBenchWorld world;
    for (auto _ : state) {
        if (automapSaveCurrent() != 1) {
            state.SkipWithError("not stored");
            break;
        }
    }
    // Has to be read while world is alive, because its destructor deletes the file.
    state.counters["file_bytes"] = (double)std::filesystem::file_size(world.mDatabase);
}

BENCHMARK(BM_AutomapSaveCurrent)->Unit(benchmark::kMicrosecond);

// The floor: the entry's compression and one copy of the database through stdio.
void BM_AutomapCompressAndCopy(benchmark::State &state)
{
    AutomapBenchWorld world;
    if (automapLoadEntry(REWRITTEN_MAP, 0) != 0) {
        abort();
    }
    // Takes the loaded picture out of the global entry once, so that loading and unpacking are not
    // part of the timed loop.
    std::vector<unsigned char> raw(gAutomapEntry.data, gAutomapEntry.data + AUTOMAP_DATA_SIZE);
    std::vector<unsigned char> compressed(AUTOMAP_BUFFER_SIZE);
    // Size of one read, not a limit on the file. A database of 100,000 bytes would take reads of
    // 65,535 and 34,465, and then one of 0 that ends the loop.
    std::vector<unsigned char> copy(65535);
    std::string target = world.mFolder + "/copy.db";
    for (auto _ : state) {
        benchmark::DoNotOptimize(graphCompress(raw.data(), compressed.data(), AUTOMAP_DATA_SIZE));
        FILE *from = fopen(world.mDatabase.c_str(), "rb");
        // Opening with "wb" empties the last copy, so each iteration writes the whole file again.
        FILE *to = fopen(target.c_str(), "wb");
        size_t read;
        while ((read = fread(copy.data(), 1, copy.size(), from)) > 0) {
            fwrite(copy.data(), 1, read, to);
        }
        fclose(from);
        fclose(to);
    }
}

BENCHMARK(BM_AutomapCompressAndCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
