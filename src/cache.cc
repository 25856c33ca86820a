/*
 * Serves elements by integer key within a byte budget, reading them through the caller's
 * procedures on a miss. A lock finds the entry by binary search or loads it, pins its heap block
 * on the first reference and stamps it; the last unlock lets the block move again. Room is made by
 * marking unreferenced entries, least used first, and then sweeping them. The entry array has to
 * stay sorted by key, and usedBytes has to follow each insertion and sweep, since the search and
 * the room test depend on them.
 */
#include "cache.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "memory.h"
#include "sound.h"

// Newly loaded entries over all caches, modulo 4: streamed sounds get fed every fourth load.
static int _lock_sound_ticker;

static constexpr int CACHE_ENTRIES_INITIAL_CAPACITY = 100;
static constexpr int CACHE_ENTRIES_GROW_BY = 50;
static constexpr int CACHE_HEAP_ALLOCATE_ATTEMPTS = 10;

// Binary search over the sorted entries. On a miss the index is where the key has to be inserted:
// with keys 10, 20 and 30, a search for 25 ends at 30 with below set and gives 2. An empty cache
// gives 0.
static bool cacheFindIndex(Cache *cache, int key, int *indexPtr)
{
    int low = 0;
    int high = cache->entryCount - 1;
    int middle = 0;
    bool below = false;
    while (low <= high) {
        middle = (low + high) / 2;
        int middleKey = cache->entries[middle]->key;
        if (key == middleKey) {
            *indexPtr = middle;
            return true;
        }
        below = key < middleKey;
        if (below) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    *indexPtr = cache->entryCount == 0 ? 0 : (below ? middle : middle + 1);
    return false;
}

// Puts the best candidates for eviction first: unreferenced before referenced, then fewer hits,
// then the older lock stamp.
static int cacheEntriesCompareByUsage(const void *a1, const void *a2)
{
    const CacheEntry *entry1 = *(CacheEntry *const *)a1;
    const CacheEntry *entry2 = *(CacheEntry *const *)a2;

    bool referenced1 = entry1->referenceCount != 0;
    bool referenced2 = entry2->referenceCount != 0;
    if (referenced1 != referenced2) {
        return referenced1 ? 1 : -1;
    }
    if (entry1->hits != entry2->hits) {
        return entry1->hits < entry2->hits ? -1 : 1;
    }
    if (entry1->lastLockStamp != entry2->lastLockStamp) {
        return entry1->lastLockStamp < entry2->lastLockStamp ? -1 : 1;
    }
    return 0;
}

// Compares instead of subtracting, because the difference of two far apart unsigned stamps would
// take the wrong sign as an int.
static int cacheEntriesCompareByLastLockStamp(const void *a1, const void *a2)
{
    const CacheEntry *entry1 = *(CacheEntry *const *)a1;
    const CacheEntry *entry2 = *(CacheEntry *const *)a2;
    return (entry1->lastLockStamp > entry2->lastLockStamp)
        - (entry1->lastLockStamp < entry2->lastLockStamp);
}

// A copy of the entry pointers for sorting; null when empty or out of memory.
static CacheEntry **cacheCopyEntries(Cache *cache)
{
    if (cache->entryCount == 0) {
        return nullptr;
    }
    CacheEntry **copy = (CacheEntry **)internal_malloc(sizeof(*copy) * (size_t)cache->entryCount);
    if (copy != nullptr) {
        memcpy(copy, cache->entries, sizeof(*copy) * (size_t)cache->entryCount);
    }
    return copy;
}

static void cacheEntryFree(Cache *cache, CacheEntry *entry)
{
    // The data pointer stays set after the block is unlocked, so here it only tells that the entry
    // ever got a block. usedBytes is left to the caller, as an entry that was not inserted yet has
    // not been counted.
    if (entry->data != nullptr) {
        heapBlockDeallocate(&(cache->heap), &(entry->heapHandle));
    }
    internal_free(entry);
}

// Evicts the marked entries without references; referenced ones only lose their mark.
static void cacheSweep(Cache *cache)
{
    // Survivors are moved down in place and in their old order, which keeps the array sorted by
    // key.
    int kept = 0;
    for (int index = 0; index < cache->entryCount; index++) {
        CacheEntry *entry = cache->entries[index];
        if (entry->flags & CACHE_ENTRY_MARKED_FOR_EVICTION) {
            if (entry->referenceCount != 0) {
                entry->flags &= ~CACHE_ENTRY_MARKED_FOR_EVICTION;
            } else {
                cache->usedBytes -= entry->size;
                cacheEntryFree(cache, entry);
                continue;
            }
        }
        cache->entries[kept++] = entry;
    }
    cache->entryCount = kept;
}

// Evicts the least used unreferenced entries, aiming a fifth of the bytes in use beyond `size`;
// gives whether `size` bytes now fit.
static bool cacheEnsureSize(Cache *cache, int size)
{
    // The extra fifth leaves some room for the next loads: asking for 100 bytes with 1000 in use
    // aims at 300.
    int target = size + (int)(cache->usedBytes * 0.2);

    CacheEntry **copy = cacheCopyEntries(cache);
    if (copy != nullptr) {
        qsort(copy, cache->entryCount, sizeof(*copy), cacheEntriesCompareByUsage);

        int sum = 0;
        bool marked = false;
        for (int index = 0; index < cache->entryCount; index++) {
            CacheEntry *entry = copy[index];
            if (entry->referenceCount != 0) {
                continue;
            }
            // One entry that covers the target alone is enough. The smaller ones passed before it
            // were only summed, not marked, so they survive.
            if (entry->size >= target) {
                entry->flags |= CACHE_ENTRY_MARKED_FOR_EVICTION;
                marked = true;
                break;
            }
            sum += entry->size;
            // Together the entries seen so far cover the target: for 300 bytes, sizes 120, 100 and
            // 90 add up to 310 at the third, and all three go.
            if (sum >= target) {
                for (int prior = 0; prior <= index; prior++) {
                    if (copy[prior]->referenceCount == 0) {
                        copy[prior]->flags |= CACHE_ENTRY_MARKED_FOR_EVICTION;
                    }
                }
                marked = true;
                break;
            }
        }
        // The target is out of reach even with every unreferenced entry, so all of those are given
        // up; the size itself, smaller than the target, may still fit.
        if (!marked && sum != 0) {
            for (int index = 0; index < cache->entryCount; index++) {
                if (copy[index]->referenceCount == 0) {
                    copy[index]->flags |= CACHE_ENTRY_MARKED_FOR_EVICTION;
                }
            }
        }
        internal_free(copy);
    }

    cacheSweep(cache);
    // Written as a subtraction so that a large size cannot overflow the sum.
    return size <= cache->maxBytes - cache->usedBytes;
}

// Replaces the stamps by their rank, which keeps the order of use while making the numbers small:
// 7, 900 and 0xFFFFFFFF become 0, 1 and 2, and the counter goes on from 3.
static void cacheRenumberLockStamps(Cache *cache)
{
    CacheEntry **copy = cacheCopyEntries(cache);
    if (copy == nullptr) {
        return;
    }
    qsort(copy, cache->entryCount, sizeof(*copy), cacheEntriesCompareByLastLockStamp);
    for (int index = 0; index < cache->entryCount; index++) {
        copy[index]->lastLockStamp = (unsigned int)index;
    }
    cache->lockStamp = (unsigned int)cache->entryCount;
    internal_free(copy);
}

bool cacheInit(Cache *cache, CacheSizeProc *sizeProc, CacheReadProc *readProc,
    CacheFreeProc *freeProc, int maxBytes)
{
    // The heap comes first; when the entry array cannot be allocated afterwards, the heap is
    // released again.
    if (cache == nullptr || !heapInit(&(cache->heap), maxBytes)) {
        return false;
    }

    cache->usedBytes = 0;
    cache->maxBytes = maxBytes;
    cache->entryCount = 0;
    cache->entryCapacity = CACHE_ENTRIES_INITIAL_CAPACITY;
    cache->lockStamp = 0;
    cache->entries =
        (CacheEntry **)internal_malloc(sizeof(*cache->entries) * CACHE_ENTRIES_INITIAL_CAPACITY);
    cache->sizeProc = sizeProc;
    cache->readProc = readProc;
    cache->freeProc = freeProc;

    if (cache->entries == nullptr) {
        heapFree(&(cache->heap));
        return false;
    }
    memset(cache->entries, 0, sizeof(*cache->entries) * CACHE_ENTRIES_INITIAL_CAPACITY);
    return true;
}

bool cacheFree(Cache *cache)
{
    if (cache == nullptr) {
        return false;
    }

    // References are dropped first because the flush passes over referenced entries. One heap
    // unlock per entry is enough whatever its count, since the heap lock is taken only when the
    // count leaves 0.
    for (int index = 0; index < cache->entryCount; index++) {
        CacheEntry *entry = cache->entries[index];
        if (entry->referenceCount != 0) {
            heapUnlock(&(cache->heap), entry->heapHandle);
            entry->referenceCount = 0;
        }
    }
    cacheFlush(cache);
    heapFree(&(cache->heap));

    cache->usedBytes = 0;
    cache->maxBytes = 0;
    cache->entryCount = 0;
    cache->entryCapacity = 0;
    cache->lockStamp = 0;
    internal_free(cache->entries);
    cache->entries = nullptr;
    cache->sizeProc = nullptr;
    cache->readProc = nullptr;
    cache->freeProc = nullptr;
    return true;
}

// Reads a missing element into a new entry and inserts it; null on any failure, with the cache
// as it was apart from evictions made for room.
static CacheEntry *cacheLoad(Cache *cache, int key)
{
    if (cache->sizeProc == nullptr || cache->readProc == nullptr) {
        return nullptr;
    }

    CacheEntry *entry = (CacheEntry *)internal_malloc(sizeof(*entry));
    if (entry == nullptr) {
        return nullptr;
    }
    memset(entry, 0, sizeof(*entry));

    // The size of an oversized or unreadable element is refused before anything is read.
    int size;
    if (cache->sizeProc(key, &size) != 0 || size < 0 || size > cache->maxBytes) {
        internal_free(entry);
        return nullptr;
    }
    if (size > cache->maxBytes - cache->usedBytes && !cacheEnsureSize(cache, size)) {
        internal_free(entry);
        return nullptr;
    }

    bool allocated = false;
    // The heap can refuse a block although the byte count says it fits. Each refusal raises the
    // target by a quarter of the size and evicts up to it: for 400 bytes the targets are 500, 600,
    // 700 and so on, until one passes maxBytes or cannot be met.
    int target = size;
    for (int attempt = 0; attempt < CACHE_HEAP_ALLOCATE_ATTEMPTS; attempt++) {
        if (heapBlockAllocate(&(cache->heap), &(entry->heapHandle), size, 1)) {
            allocated = true;
            break;
        }
        target = (int)(target + size * 0.25);
        if (target > cache->maxBytes) {
            break;
        }
        if (target > cache->maxBytes - cache->usedBytes && !cacheEnsureSize(cache, target)) {
            break;
        }
    }

    // Last resort: everything unreferenced goes, and the block is asked for once with each value
    // of the last argument.
    if (!allocated) {
        cacheFlush(cache);
        if (!heapBlockAllocate(&(cache->heap), &(entry->heapHandle), size, 1)
            && !heapBlockAllocate(&(cache->heap), &(entry->heapHandle), size, 0)) {
            internal_free(entry);
            return nullptr;
        }
    }

    if (!heapLock(&(cache->heap), entry->heapHandle, &(entry->data))) {
        heapBlockDeallocate(&(cache->heap), &(entry->heapHandle));
        internal_free(entry);
        return nullptr;
    }

    // A read procedure that claims more than the buffer it was given is not believed.
    int readSize = size;
    if (cache->readProc(key, &readSize, entry->data) != 0 || readSize < 0 || readSize > size) {
        heapUnlock(&(cache->heap), entry->heapHandle);
        heapBlockDeallocate(&(cache->heap), &(entry->heapHandle));
        internal_free(entry);
        return nullptr;
    }
    // The new entry has no reference yet, so its block must not stay locked; cacheLock locks it
    // again and fetches the address afresh.
    heapUnlock(&(cache->heap), entry->heapHandle);

    // The entry counts with the bytes really read, which may be fewer than the block holds.
    entry->size = readSize;
    entry->key = key;

    // Evictions during the load shift the array, so the position is found afresh; a read
    // procedure that locked the same key meanwhile already inserted it.
    int index;
    if (cacheFindIndex(cache, key, &index)) {
        cacheEntryFree(cache, entry);
        return nullptr;
    }

    // Grows while one slot is still free: at 99 entries of 100 the capacity becomes 150. The old
    // array stays in use when the growth fails.
    if (cache->entryCount == cache->entryCapacity - 1) {
        int capacity = cache->entryCapacity + CACHE_ENTRIES_GROW_BY;
        CacheEntry **entries =
            (CacheEntry **)internal_realloc(cache->entries, sizeof(*entries) * (size_t)capacity);
        if (entries == nullptr) {
            cacheEntryFree(cache, entry);
            return nullptr;
        }
        cache->entries = entries;
        cache->entryCapacity = capacity;
    }

    memmove(cache->entries + index + 1, cache->entries + index,
        sizeof(*cache->entries) * (size_t)(cache->entryCount - index));
    cache->entries[index] = entry;
    cache->entryCount++;
    cache->usedBytes += entry->size;

    _lock_sound_ticker = (_lock_sound_ticker + 1) % 4;
    if (_lock_sound_ticker == 0) {
        soundContinueAll();
    }

    return entry;
}

bool cacheLock(Cache *cache, int key, void **dataPtr, CacheEntry **entryPtr)
{
    if (cache == nullptr || dataPtr == nullptr || entryPtr == nullptr) {
        return false;
    }
    *entryPtr = nullptr;

    CacheEntry *entry;
    int index;
    if (cacheFindIndex(cache, key, &index)) {
        entry = cache->entries[index];
        // Counted only on a hit, so a freshly loaded entry starts with 0.
        entry->hits++;
    } else {
        entry = cacheLoad(cache, key);
        if (entry == nullptr) {
            return false;
        }
    }

    // The block may have moved while nobody held it, so the first reference locks it and refreshes
    // the data pointer. Further references share that lock.
    if (entry->referenceCount == 0) {
        if (!heapLock(&(cache->heap), entry->heapHandle, &(entry->data))) {
            return false;
        }
    }
    entry->referenceCount++;

    cache->lockStamp++;
    entry->lastLockStamp = cache->lockStamp;
    // The stamps are renumbered at the last value, before the counter could wrap and make the
    // newest entry look like the oldest. This entry already has its stamp and so keeps its place
    // in the order.
    if (cache->lockStamp == 0xFFFFFFFF) {
        cacheRenumberLockStamps(cache);
    }

    *dataPtr = entry->data;
    *entryPtr = entry;
    return true;
}

bool cacheUnlock(Cache *cache, CacheEntry *entry)
{
    // A surplus unlock is refused, which keeps the count from going negative and the block from
    // being unlocked twice.
    if (cache == nullptr || entry == nullptr || entry->referenceCount == 0) {
        return false;
    }

    entry->referenceCount--;
    if (entry->referenceCount == 0) {
        heapUnlock(&(cache->heap), entry->heapHandle);
    }
    return true;
}

bool cacheFlush(Cache *cache)
{
    if (cache == nullptr) {
        return false;
    }

    for (int index = 0; index < cache->entryCount; index++) {
        CacheEntry *entry = cache->entries[index];
        if (entry->referenceCount == 0) {
            entry->flags |= CACHE_ENTRY_MARKED_FOR_EVICTION;
        }
    }
    cacheSweep(cache);

    // Shrinks the array when more than 50 slots are free: 20 entries in 100 slots leave a capacity
    // of 70. A failed shrink is no error, as the larger array still serves.
    if (cache->entryCount + CACHE_ENTRIES_GROW_BY < cache->entryCapacity) {
        int capacity = cache->entryCount + CACHE_ENTRIES_GROW_BY;
        CacheEntry **entries =
            (CacheEntry **)internal_realloc(cache->entries, sizeof(*entries) * (size_t)capacity);
        if (entries != nullptr) {
            cache->entries = entries;
            cache->entryCapacity = capacity;
        }
    }
    return true;
}

bool cachePrintStats(Cache *cache, char *buffer, unsigned long bufferSize)
{
    if (cache == nullptr || buffer == nullptr) {
        return false;
    }
    snprintf(buffer, bufferSize, "Cache stats are disabled.%s", "\n");
    return true;
}
