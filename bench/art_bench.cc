// Lending a cached image against a bare cache lock of the same key, and loading a critter file
// of 6 directions and 30 frames against reading its bytes alone.
#include "art.h"

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cache.h"
#include "dat_writer.h"
#include "db.h"
#include "frm_writer.h"
#include "memory.h"
#include "search_path_scope.h"
#include "settings.h"
#include "xfile.h"

namespace {

constexpr int FRAME_COUNT = 30;
constexpr const char *CRITTER_PATH = "art\\critters\\qbenchaa.frm";
const int CRITTER_FID = 0x01000000;

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/ashvale-art-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const char *folders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
            "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        for (const char *name : folders) {
            std::filesystem::create_directories(folder + "/art/" + name);
            std::vector<std::string> lines;
            if (std::string(name) == "critters") {
                lines = { "qbench" };
            }
            datWrite(folder + "/art/" + name + "/" + name + ".lst", artListBuild(lines));
        }

        // Frames of odd sizes, so every direction after the first is shifted.
        FrmSpec spec;
        for (int direction = 0; direction < ROTATION_COUNT; direction++) {
            for (int frame = 0; frame < FRAME_COUNT; frame++) {
                spec.directions[direction].push_back(
                    frmPatternFrame(61 + frame % 3, 87 + direction, frame));
            }
        }
        bytes = frmBuild(spec).bytes;
        datWrite(folder + "/art/critters/qbenchaa.frm", bytes);
    }

    ~Fixture()
    {
        std::filesystem::remove_all(folder);
    }

    // Other benchmarks may change the search path; put the folder back in front.
    void useFolder()
    {
        xbaseOpen(folder.c_str());
        settings.system.art_cache_size = 8;
        settings.system.language = "english";
    }

    std::string folder;
    std::vector<unsigned char> bytes;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

int benchSize(int key, int *sizePtr)
{
    (void)key;
    *sizePtr = (int)fixture().bytes.size();
    return 0;
}

int benchRead(int key, int *sizePtr, unsigned char *buffer)
{
    (void)key;
    (void)sizePtr;
    buffer[0] = 0;
    return 0;
}

void BM_ArtBaselineCacheLockHit(benchmark::State &state)
{
    Cache cache;
    cacheInit(&cache, benchSize, benchRead, nullptr, 8 << 20);
    void *data;
    CacheEntry *entry;
    cacheLock(&cache, CRITTER_FID, &data, &entry);
    cacheUnlock(&cache, entry);
    for (auto _ : state) {
        cacheLock(&cache, CRITTER_FID, &data, &entry);
        benchmark::DoNotOptimize(data);
        cacheUnlock(&cache, entry);
    }
    state.SetItemsProcessed(state.iterations());
    cacheFree(&cache);
}

BENCHMARK(BM_ArtBaselineCacheLockHit);

// The lists and the art cache over the fixture folder, with the critter image lent once.
bool startArt(benchmark::State &state)
{
    fixture().useFolder();
    CacheEntry *handle;
    if (artInit() != 0 || artLock(CRITTER_FID, &handle) == nullptr) {
        state.SkipWithError("no critter image");
        artExit();
        return false;
    }
    artUnlock(handle);
    return true;
}

void BM_ArtLockHit(benchmark::State &state)
{
    SearchPathScope searchPath;
    if (!startArt(state)) {
        return;
    }
    for (auto _ : state) {
        CacheEntry *handle;
        Art *art = artLock(CRITTER_FID, &handle);
        benchmark::DoNotOptimize(art);
        artUnlock(handle);
    }
    state.SetItemsProcessed(state.iterations());
    artExit();
}

BENCHMARK(BM_ArtLockHit);

// What a miss must do at least: open the file and read its bytes.
void BM_ArtBaselineFileRead(benchmark::State &state)
{
    SearchPathScope searchPath;
    fixture().useFolder();
    std::vector<unsigned char> buffer(fixture().bytes.size());
    for (auto _ : state) {
        XFile *stream = fileOpen(CRITTER_PATH, "rb");
        size_t read = fileRead(buffer.data(), 1, buffer.size(), stream);
        fileClose(stream);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size());
}

BENCHMARK(BM_ArtBaselineFileRead);

// Each lend misses: the image is flushed after it is given back.
void BM_ArtLockMiss(benchmark::State &state)
{
    SearchPathScope searchPath;
    if (!startArt(state)) {
        return;
    }
    for (auto _ : state) {
        artCacheFlush();
        CacheEntry *handle;
        Art *art = artLock(CRITTER_FID, &handle);
        benchmark::DoNotOptimize(art);
        artUnlock(handle);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)fixture().bytes.size());
    artExit();
}

BENCHMARK(BM_ArtLockMiss);

}  // namespace
