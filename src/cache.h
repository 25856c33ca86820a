#pragma once
// Keyed cache of variable-sized elements, each in one block of the cache's own handle heap:
// locked while referenced, moveable otherwise. Unreferenced elements are evicted by usage.
#include "heap.h"

// Bit 0 of CacheEntry::flags: marked for eviction.
static constexpr unsigned int CACHE_ENTRY_MARKED_FOR_EVICTION = 0x01;

// Procedures give 0 for success.
typedef int(CacheSizeProc)(int key, int *sizePtr);
// Reads into a buffer of *sizePtr bytes; may lower *sizePtr, and the entry keeps what it leaves.
typedef int(CacheReadProc)(int key, int *sizePtr, unsigned char *buffer);
// Stored only; element memory belongs to the heap, so the cache never calls it.
typedef void(CacheFreeProc)(void *data);

struct CacheEntry {
    int key;
    int size;
    unsigned char *data;  // valid while referenceCount is above 0; the block may move otherwise
    int referenceCount;
    unsigned int hits;  // locks that found the entry already cached
    unsigned int flags;
    unsigned int lastLockStamp;
    int heapHandle;
};

struct Cache {
    int usedBytes;  // sum of the entries' sizes, never above maxBytes
    int maxBytes;
    int entryCount;
    int entryCapacity;
    unsigned int lockStamp;  // bumped at every successful lock
    CacheEntry **entries;    // sorted by key, ascending, keys unique
    CacheSizeProc *sizeProc;
    CacheReadProc *readProc;
    CacheFreeProc *freeProc;
    Heap heap;
};

bool cacheInit(Cache *cache, CacheSizeProc *sizeProc, CacheReadProc *readProc,
    CacheFreeProc *freeProc, int maxBytes);
// Ends every outstanding reference: entry handles held by callers are invalid afterwards.
bool cacheFree(Cache *cache);

// Takes a reference; loads the element on a miss, evicting unreferenced ones to make room.
// *entryPtr is the handle to give back to cacheUnlock; it is null after a failure.
bool cacheLock(Cache *cache, int key, void **dataPtr, CacheEntry **entryPtr);
bool cacheUnlock(Cache *cache, CacheEntry *entry);

// Evicts every unreferenced entry.
bool cacheFlush(Cache *cache);
bool cachePrintStats(Cache *cache, char *buffer, unsigned long bufferSize);
