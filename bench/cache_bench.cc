/*
 * Times a cache lock that finds its element and one that has to load it, each next to a baseline
 * that does the least comparable work. Two callbacks supply elements of 4096 bytes from a static
 * array, so no file access enters the figures. The hit case fills a cache with room to spare and
 * cycles over its keys, while the miss case cycles over more keys than its cache can hold.
 */
#include "cache.h"

#include <map>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "memory.h"

static constexpr int ELEMENT_SIZE = 4096;
static unsigned char gElementSource[ELEMENT_SIZE];

static int benchSize(int key, int *sizePtr)
{
    (void)key;
    *sizePtr = ELEMENT_SIZE;
    return 0;
}

// Copies as many bytes as *sizePtr says, so the caller must set it first, to 4096 at most.
static int benchRead(int key, int *sizePtr, unsigned char *buffer)
{
    memcpy(buffer, gElementSource, (size_t)*sizePtr);
    // Comes after the copy, which would otherwise overwrite it. Only the low 8 bits are kept: key
    // 300 gives 44.
    buffer[0] = (unsigned char)key;
    return 0;
}

static void BM_CacheBaselineMapFind(benchmark::State &state)
{
    std::map<int, std::vector<unsigned char>> elements;
    for (int key = 0; key < 1000; key++) {
        // The keys are 0, 3, 6 and so on to 2997, the same set that the hit benchmark locks.
        elements[key * 3].resize(16);
    }
    int key = 0;
    for (auto _ : state) {
        auto it = elements.find(key * 3);
        benchmark::DoNotOptimize(it);
        key = (key + 1) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CacheBaselineMapFind);

static void BM_CacheLockHit(benchmark::State &state)
{
    Cache cache;
    // 8,388,608 bytes against 1000 elements of 4096, or 4,096,000 bytes, so the filled elements
    // all fit and the timed locks find them.
    cacheInit(&cache, benchSize, benchRead, nullptr, 8 << 20);
    for (int key = 0; key < 1000; key++) {
        void *data;
        CacheEntry *entry;
        cacheLock(&cache, key * 3, &data, &entry);
        cacheUnlock(&cache, entry);
    }
    int key = 0;
    for (auto _ : state) {
        void *data;
        CacheEntry *entry;
        if (!cacheLock(&cache, key * 3, &data, &entry)) {
            state.SkipWithError("lock failed");
            // Leaves only the loop, so cacheFree below still runs.
            break;
        }
        benchmark::DoNotOptimize(data);
        cacheUnlock(&cache, entry);
        key = (key + 1) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
    cacheFree(&cache);
}

BENCHMARK(BM_CacheLockHit);

// What a miss must do at least: get memory and read the element into it.
static void BM_CacheBaselineMallocRead(benchmark::State &state)
{
    int key = 0;
    for (auto _ : state) {
        unsigned char *buffer = (unsigned char *)internal_malloc(ELEMENT_SIZE);
        // benchRead takes the length from this variable, as it does when the cache calls it.
        int size = ELEMENT_SIZE;
        benchRead(key++, &size, buffer);
        benchmark::DoNotOptimize(buffer);
        internal_free(buffer);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * ELEMENT_SIZE);
}

BENCHMARK(BM_CacheBaselineMallocRead);

// Keys cycle over four times what fits, so every lock misses and evicts.
static void BM_CacheMissEvict(benchmark::State &state)
{
    Cache cache;
    // 262,144 bytes is room for at most 64 elements, while the loop uses 256 keys.
    cacheInit(&cache, benchSize, benchRead, nullptr, 256 << 10);
    int key = 0;
    for (auto _ : state) {
        void *data;
        CacheEntry *entry;
        if (!cacheLock(&cache, key, &data, &entry)) {
            state.SkipWithError("lock failed");
            break;
        }
        // Giving the entry back before the next lock leaves it free to be evicted when later keys
        // need the room.
        cacheUnlock(&cache, entry);
        key = (key + 1) % 256;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * ELEMENT_SIZE);
    cacheFree(&cache);
}

BENCHMARK(BM_CacheMissEvict);
