/*
 * Hands out memory by handle index instead of by pointer, so that unlocked blocks can be moved to
 * make room. Each heap owns one arena tiled without gaps by free, moveable and locked blocks, plus
 * system blocks that may be allocated on their own when the arena can't serve a request.
 * heapBlockAllocate gives an index, heapLock pins the block and yields its data pointer, and
 * heapUnlock must come before heapBlockDeallocate. A block's state is kept both in its header and
 * in its handle, and the heap's counters follow every change, which heapValidate cross-checks.
 */
#include "heap.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "debug.h"
#include "memory.h"

// A run of adjacent free and moveable blocks that compaction may turn into one free block.
struct HeapMoveableExtent {
    unsigned char *block;  // header of the run's first block
    int blockCount;
    int moveableBlockCount;
    int size;  // payload sum
};

// Scratch arrays shared by every heap: made with the first heap, freed with the last.
static unsigned char **gHeapFreeBlocks;
static int gHeapFreeBlocksLength;
static HeapMoveableExtent *gHeapMoveableExtents;
static int gHeapMoveableExtentsLength;
static unsigned char **gHeapMoveableBlocks;
static int gHeapMoveableBlocksLength;
// Entry i is the index in gHeapFreeBlocks of the block that gHeapMoveableBlocks[i] will move into.
static int *gHeapReservedFreeBlockIndexes;
static int gHeapReservedFreeBlockIndexesLength;
// Live heaps, those with an arena; at 0 the next heapInit makes the scratch arrays anew.
static int gHeapsCount;

static constexpr int HEAP_HANDLES_INITIAL_LENGTH = 64;
static constexpr int HEAP_FREE_BLOCKS_INITIAL_LENGTH = 128;
static constexpr int HEAP_MOVEABLE_EXTENTS_INITIAL_LENGTH = 64;
static constexpr int HEAP_MOVEABLE_BLOCKS_INITIAL_LENGTH = 64;
static constexpr int HEAP_RESERVED_FREE_BLOCK_INDEXES_INITIAL_LENGTH = 64;

// Leftovers above these are split off as a free block: one byte apart, as stored arenas expect.
static constexpr unsigned int HEAP_ALLOCATION_SPLIT_THRESHOLD = 148;
// With a leftover of exactly 148 bytes, a relocation splits the block and an allocation leaves it
// whole.
static constexpr unsigned int HEAP_RELOCATION_SPLIT_THRESHOLD = 147;

// Byte offsets of the header's int fields. The payload starts HEAP_BLOCK_HEADER_SIZE bytes into
// the block, and a guard int follows it.
static constexpr int HEAP_FIELD_GUARD = 0;
static constexpr int HEAP_FIELD_SIZE = 4;
static constexpr int HEAP_FIELD_STATE = 8;
// Leads from a block back to its handle, which compaction must update after a move; -1 while the
// block is free.
static constexpr int HEAP_FIELD_HANDLE_INDEX = 12;

// Blocks may start at any byte, so every header and footer access goes through memcpy.
static int blockField(const unsigned char *block, int offset)
{
    int value;
    memcpy(&value, block + offset, sizeof(value));
    return value;
}

static void blockSetField(unsigned char *block, int offset, int value)
{
    memcpy(block + offset, &value, sizeof(value));
}

static unsigned int blockHeaderGuard(const unsigned char *block)
{
    return (unsigned int)blockField(block, HEAP_FIELD_GUARD);
}

static int blockSize(const unsigned char *block)
{
    return blockField(block, HEAP_FIELD_SIZE);
}

static int blockState(const unsigned char *block)
{
    return blockField(block, HEAP_FIELD_STATE);
}

// The footer is found through the stored size, so a damaged size sends this read elsewhere. For
// arena blocks the size has to be checked first, as heapBlockFooterIntact and heapValidate do.
static unsigned int blockFooterGuard(const unsigned char *block)
{
    unsigned int guard;
    memcpy(&guard, block + HEAP_BLOCK_HEADER_SIZE + blockSize(block), sizeof(guard));
    return guard;
}

// Size and footer are written together because the footer's place depends on the size. An old
// footer is not erased; it simply becomes payload bytes when a block grows.
static void blockSetSizeAndFooter(unsigned char *block, int size)
{
    blockSetField(block, HEAP_FIELD_SIZE, size);
    unsigned int guard = HEAP_BLOCK_FOOTER_GUARD;
    memcpy(block + HEAP_BLOCK_HEADER_SIZE + size, &guard, sizeof(guard));
}

static void blockWrite(unsigned char *block, int size, int state, int handleIndex)
{
    blockSetField(block, HEAP_FIELD_GUARD, (int)HEAP_BLOCK_HEADER_GUARD);
    blockSetField(block, HEAP_FIELD_STATE, state);
    blockSetField(block, HEAP_FIELD_HANDLE_INDEX, handleIndex);
    blockSetSizeAndFooter(block, size);
}

// After the arena's last block this gives the arena's end, which is no block, so walks must test
// the result before reading it.
static unsigned char *blockNext(unsigned char *block)
{
    return block + blockSize(block) + HEAP_BLOCK_OVERHEAD;
}

static unsigned char *heapArenaEnd(Heap *heap)
{
    return heap->arena + heap->arenaSize;
}

// A corrupted size must not send a walk outside the arena.
static bool heapBlockInArena(Heap *heap, unsigned char *block)
{
    unsigned char *end = heapArenaEnd(heap);
    if (block < heap->arena || end - block < HEAP_BLOCK_OVERHEAD) {
        return false;
    }
    int size = blockSize(block);
    // The size is compared with the room left, not added to the pointer, so a huge damaged size
    // can't overflow. A block that ends exactly at the arena's end passes.
    return size >= 0 && size <= end - block - HEAP_BLOCK_OVERHEAD;
}

// Reads an arena block's footer only when its size keeps it inside the arena.
static bool heapBlockFooterIntact(Heap *heap, unsigned char *block)
{
    // A block outside the arena is a system block with no known bounds, so its own size has to be
    // relied on.
    bool inArena = block >= heap->arena && block < heapArenaEnd(heap);
    if (inArena && !heapBlockInArena(heap, block)) {
        return false;
    }
    return blockFooterGuard(block) == HEAP_BLOCK_FOOTER_GUARD;
}

// Also cleans up when heapInternalsInit got only some of the arrays. Pointers and lengths are
// reset together, so a later first heap starts from nothing.
static void heapInternalsFree()
{
    internal_free(gHeapReservedFreeBlockIndexes);
    gHeapReservedFreeBlockIndexes = nullptr;
    gHeapReservedFreeBlockIndexesLength = 0;

    internal_free(gHeapMoveableBlocks);
    gHeapMoveableBlocks = nullptr;
    gHeapMoveableBlocksLength = 0;

    internal_free(gHeapMoveableExtents);
    gHeapMoveableExtents = nullptr;
    gHeapMoveableExtentsLength = 0;

    internal_free(gHeapFreeBlocks);
    gHeapFreeBlocks = nullptr;
    gHeapFreeBlocksLength = 0;
}

static bool heapInternalsInit()
{
    gHeapFreeBlocks = (unsigned char **)internal_malloc(
        sizeof(*gHeapFreeBlocks) * HEAP_FREE_BLOCKS_INITIAL_LENGTH);
    gHeapMoveableExtents = (HeapMoveableExtent *)internal_malloc(
        sizeof(*gHeapMoveableExtents) * HEAP_MOVEABLE_EXTENTS_INITIAL_LENGTH);
    gHeapMoveableBlocks = (unsigned char **)internal_malloc(
        sizeof(*gHeapMoveableBlocks) * HEAP_MOVEABLE_BLOCKS_INITIAL_LENGTH);
    gHeapReservedFreeBlockIndexes = (int *)internal_malloc(
        sizeof(*gHeapReservedFreeBlockIndexes) * HEAP_RESERVED_FREE_BLOCK_INDEXES_INITIAL_LENGTH);
    if (gHeapFreeBlocks == nullptr || gHeapMoveableExtents == nullptr
        || gHeapMoveableBlocks == nullptr || gHeapReservedFreeBlockIndexes == nullptr) {
        heapInternalsFree();
        return false;
    }

    gHeapFreeBlocksLength = HEAP_FREE_BLOCKS_INITIAL_LENGTH;
    gHeapMoveableExtentsLength = HEAP_MOVEABLE_EXTENTS_INITIAL_LENGTH;
    gHeapMoveableBlocksLength = HEAP_MOVEABLE_BLOCKS_INITIAL_LENGTH;
    gHeapReservedFreeBlockIndexesLength = HEAP_RESERVED_FREE_BLOCK_INDEXES_INITIAL_LENGTH;
    return true;
}

// Grows a scratch array to at least `length` elements; a failure keeps the old array.
static bool heapScratchReserve(void **array, int *arrayLength, int length, size_t elementSize)
{
    if (length <= *arrayLength) {
        return true;
    }
    void *grown = internal_realloc(*array, elementSize * (size_t)length);
    if (grown == nullptr) {
        return false;
    }
    *array = grown;
    *arrayLength = length;
    return true;
}

static bool heapHandleListInit(Heap *heap)
{
    heap->handles =
        (HeapHandle *)internal_malloc(sizeof(*heap->handles) * HEAP_HANDLES_INITIAL_LENGTH);
    if (heap->handles == nullptr) {
        debugPrint("Heap Error : Could not initialize handles.\n");
        return false;
    }
    for (int index = 0; index < HEAP_HANDLES_INITIAL_LENGTH; index++) {
        heap->handles[index].state = HEAP_HANDLE_STATE_UNUSED;
        heap->handles[index].block = nullptr;
    }
    heap->handleCount = HEAP_HANDLES_INITIAL_LENGTH;
    return true;
}

// When this fails, *heap is left zeroed, unless the scratch arrays could not be made: then it
// returns before touching *heap.
bool heapInit(Heap *heap, int size)
{
    if (heap == nullptr) {
        return false;
    }

    if (gHeapsCount == 0) {
        if (!heapInternalsInit()) {
            return false;
        }
    }

    memset(heap, 0, sizeof(*heap));

    // The arena gets 1/1024 more than asked for: 1048576 becomes 1049600. The bound is tested
    // before the sum so that it can't overflow, and the handle table is made only for a valid
    // size.
    if (size >= 0 && size <= INT_MAX - (size >> 10) && heapHandleListInit(heap)) {
        int arenaSize = size + (size >> 10);
        if (arenaSize >= HEAP_BLOCK_OVERHEAD) {
            heap->arena = (unsigned char *)internal_malloc((size_t)arenaSize);
        }
        if (heap->arena != nullptr) {
            gHeapsCount++;
            heap->arenaSize = arenaSize;
            heap->freeBlockCount = 1;
            // The arena starts as one free block. From here on the payloads in freeBytes,
            // moveableBytes and lockedBytes plus HEAP_BLOCK_OVERHEAD for each arena block add up
            // to arenaSize, so every split takes one overhead from freeBytes and every join gives
            // one back.
            heap->freeBytes = arenaSize - HEAP_BLOCK_OVERHEAD;
            blockWrite(heap->arena, heap->freeBytes, HEAP_BLOCK_STATE_FREE, -1);
            return true;
        }
        internal_free(heap->handles);
        memset(heap, 0, sizeof(*heap));
    }

    if (gHeapsCount == 0) {
        heapInternalsFree();
    }
    return false;
}

bool heapFree(Heap *heap)
{
    if (heap == nullptr) {
        return false;
    }

    // Locked system blocks are freed too: the arena, locked blocks and all, goes with the heap.
    for (int index = 0; index < heap->handleCount; index++) {
        HeapHandle *handle = &(heap->handles[index]);
        // System blocks lie outside the arena, so each needs its own free, and that must happen
        // before the handle table is gone.
        if (handle->state != HEAP_HANDLE_STATE_UNUSED && (handle->state & HEAP_BLOCK_STATE_SYSTEM)
            && handle->block != nullptr) {
            internal_free(handle->block);
        }
    }

    // Only a heap with an arena was counted. Freeing a zeroed heap, such as one freed before, must
    // not lower gHeapsCount, or the scratch arrays would vanish under the heaps still alive.
    bool wasLive = heap->arena != nullptr;
    internal_free(heap->handles);
    internal_free(heap->arena);
    memset(heap, 0, sizeof(*heap));

    if (wasLive) {
        gHeapsCount--;
        if (gHeapsCount == 0) {
            heapInternalsFree();
        }
    }
    return true;
}

// qsort passes pointers to the array's elements, which are block pointers themselves, hence the
// double indirection. The two comparisons give -1, 0 or 1 with no subtraction that could overflow.
static int heapBlockCompareBySize(const void *a1, const void *a2)
{
    const unsigned char *block1 = *(unsigned char *const *)a1;
    const unsigned char *block2 = *(unsigned char *const *)a2;
    int size1 = blockSize(block1);
    int size2 = blockSize(block2);
    return (size1 > size2) - (size1 < size2);
}

static int heapMoveableExtentsCompareBySize(const void *a1, const void *a2)
{
    const HeapMoveableExtent *extent1 = (const HeapMoveableExtent *)a1;
    const HeapMoveableExtent *extent2 = (const HeapMoveableExtent *)a2;
    return (extent1->size > extent2->size) - (extent1->size < extent2->size);
}

static void heapPrintStats(Heap *heap)
{
    char stats[512];
    snprintf(stats, sizeof(stats),
        "[Heap]\nTotal free blocks: %d\nTotal free size: %d\nTotal moveable blocks: %d\nTotal "
        "moveable size: %d\nTotal locked blocks: %d\nTotal locked size: %d\nTotal system blocks: "
        "%d\nTotal system size: %d\nTotal handles: %d\nTotal heaps: %d",
        heap->freeBlockCount, heap->freeBytes, heap->moveableBlockCount, heap->moveableBytes,
        heap->lockedBlockCount, heap->lockedBytes, heap->systemBlockCount, heap->systemBytes,
        heap->handleCount, gHeapsCount);
    debugPrint("\n%s\n", stats);
}

// Lists every free block of the arena into gHeapFreeBlocks, joining runs of free blocks on the
// way; gives the number listed, or -1 when the list can't grow.
static int heapListFreeBlocks(Heap *heap)
{
    if (!heapScratchReserve((void **)&gHeapFreeBlocks, &gHeapFreeBlocksLength, heap->freeBlockCount,
            sizeof(*gHeapFreeBlocks))) {
        return -1;
    }

    unsigned char *end = heapArenaEnd(heap);
    unsigned char *block = heap->arena;
    int listed = 0;
    while (listed < heap->freeBlockCount && heapBlockInArena(heap, block)) {
        if (blockState(block) == HEAP_BLOCK_STATE_FREE) {
            unsigned char *next = blockNext(block);
            while (next < end && heapBlockInArena(heap, next)
                && blockState(next) == HEAP_BLOCK_STATE_FREE) {
                // The next block's header and footer turn into payload: free blocks of 100 and 60
                // bytes become one of 160 + HEAP_BLOCK_OVERHEAD. blockNext then looks past the
                // joined block, so a run of any length collapses into its first block.
                blockSetSizeAndFooter(
                    block, blockSize(block) + blockSize(next) + HEAP_BLOCK_OVERHEAD);
                heap->freeBytes += HEAP_BLOCK_OVERHEAD;
                heap->freeBlockCount--;
                next = blockNext(block);
            }
            gHeapFreeBlocks[listed++] = block;
        }
        block = blockNext(block);
    }
    return listed;
}

// Empties one run of free and moveable blocks into free blocks outside it; the run becomes one
// free block, stored in *blockPtr. Moved blocks keep their handles.
static bool heapCompactExtent(
    Heap *heap, HeapMoveableExtent *extent, int freeBlocksLength, unsigned char **blockPtr)
{
    // Works in two passes: first every moveable block gets a target, and only then is anything
    // moved. A failure in the first pass thus leaves the arena and the handles untouched, and the
    // caller can try another run.
    if (!heapScratchReserve((void **)&gHeapMoveableBlocks, &gHeapMoveableBlocksLength,
            extent->moveableBlockCount, sizeof(*gHeapMoveableBlocks))) {
        return false;
    }

    int moveableBlocksLength = 0;
    unsigned char *block = extent->block;
    for (int index = 0; index < extent->blockCount; index++) {
        if (blockState(block) == HEAP_BLOCK_STATE_MOVEABLE) {
            gHeapMoveableBlocks[moveableBlocksLength++] = block;
        }
        block = blockNext(block);
    }
    unsigned char *runEnd = block;

    qsort(gHeapMoveableBlocks, moveableBlocksLength, sizeof(*gHeapMoveableBlocks),
        heapBlockCompareBySize);

    // gHeapFreeBlocks arrives sorted by size, so its last entry is the largest. A moveable block
    // bigger than that ends the attempt without a scan.
    int largestFreeSize =
        freeBlocksLength > 0 ? blockSize(gHeapFreeBlocks[freeBlocksLength - 1]) : -1;
    for (int index = 0; index < moveableBlocksLength; index++) {
        int size = blockSize(gHeapMoveableBlocks[index]);
        int target = -1;
        if (size <= largestFreeSize) {
            for (int freeIndex = 0; freeIndex < freeBlocksLength; freeIndex++) {
                unsigned char *freeBlock = gHeapFreeBlocks[freeIndex];
                if (blockSize(freeBlock) < size) {
                    continue;
                }
                // A free block inside the run can't take part, because the whole run is about to
                // be overwritten as one free block.
                if (freeBlock >= extent->block && freeBlock < runEnd) {
                    continue;
                }
                bool reserved = false;
                // Each target takes one block only, even when more would fit. With moveable blocks
                // of 40 and 50 bytes and free blocks of 60 and 200, the 40 reserves the 60 and the
                // 50 has to take the 200.
                for (int reservedIndex = 0; reservedIndex < index; reservedIndex++) {
                    if (gHeapReservedFreeBlockIndexes[reservedIndex] == freeIndex) {
                        reserved = true;
                        break;
                    }
                }
                if (!reserved) {
                    target = freeIndex;
                    break;
                }
            }
        }
        if (target == -1) {
            return false;
        }
        gHeapReservedFreeBlockIndexes[index] = target;
    }

    for (int index = 0; index < moveableBlocksLength; index++) {
        unsigned char *moveableBlock = gHeapMoveableBlocks[index];
        unsigned char *target = gHeapFreeBlocks[gHeapReservedFreeBlockIndexes[index]];
        // Read before the copy, which overwrites the target's header and with it this size.
        int targetSize = blockSize(target);
        int size = blockSize(moveableBlock);

        // Copies header, payload and footer in one go. The target lies outside the run, so the two
        // can't overlap, and the copied header still carries the handle index needed to point the
        // handle at the new place. A data pointer from an earlier lock is stale after this.
        memcpy(target, moveableBlock, (size_t)size + HEAP_BLOCK_OVERHEAD);
        int handleIndex = blockField(target, HEAP_FIELD_HANDLE_INDEX);
        heap->handles[handleIndex].block = target;

        if (targetSize > size) {
            unsigned int leftover = (unsigned int)(targetSize - size);
            // A leftover of 300 becomes a free block with a payload of 300 - HEAP_BLOCK_OVERHEAD.
            // One of 100 stays in the moved block, which then has more payload than before.
            if (leftover > HEAP_RELOCATION_SPLIT_THRESHOLD) {
                blockWrite(target + size + HEAP_BLOCK_OVERHEAD, (int)leftover - HEAP_BLOCK_OVERHEAD,
                    HEAP_BLOCK_STATE_FREE, -1);
                heap->freeBlockCount++;
                heap->freeBytes -= HEAP_BLOCK_OVERHEAD;
            } else {
                blockSetSizeAndFooter(target, targetSize);
                heap->moveableBytes += (int)leftover;
                heap->freeBytes -= (int)leftover;
            }
        }
    }

    // The headers and footers between the run's blocks become payload. Blocks of 100, 40 and 60
    // bytes give 200 + 2 * HEAP_BLOCK_OVERHEAD.
    int runSize = extent->size + HEAP_BLOCK_OVERHEAD * (extent->blockCount - 1);
    blockWrite(extent->block, runSize, HEAP_BLOCK_STATE_FREE, -1);
    // Covers the targets too: each moved block used up one free block outside the run. For two
    // free and one moveable block, three free blocks go and one comes, which is 1 - 3 = -2.
    heap->freeBlockCount += 1 - extent->blockCount;
    heap->freeBytes += HEAP_BLOCK_OVERHEAD * (extent->blockCount - 1);
    *blockPtr = extent->block;
    return true;
}

// Best fit over the free blocks, else compaction of the cheapest run that can hold `size`,
// else (unless arenaOnly is 1) a system block.
static bool heapFindFreeBlock(Heap *heap, int size, unsigned char **blockPtr, int arenaOnly)
{
    if (heap->freeBlockCount != 0) {
        int freeBlocksLength = heapListFreeBlocks(heap);
        // heapListFreeBlocks joins neighbours first, which raises freeBytes, so the total is
        // compared only afterwards. If the total is too small, compaction isn't tried.
        if (freeBlocksLength > 0 && heap->freeBytes >= size) {
            qsort(gHeapFreeBlocks, freeBlocksLength, sizeof(*gHeapFreeBlocks),
                heapBlockCompareBySize);

            if (blockSize(gHeapFreeBlocks[freeBlocksLength - 1]) >= size) {
                for (int index = 0; index < freeBlocksLength; index++) {
                    if (blockSize(gHeapFreeBlocks[index]) >= size) {
                        *blockPtr = gHeapFreeBlocks[index];
                        return true;
                    }
                }
            }

            // Each run holds at least one of these blocks, so this bounds the number of runs. With
            // two or fewer no compaction is tried.
            int candidates = heap->freeBlockCount + heap->moveableBlockCount;
            if (candidates <= 2) {
                debugPrint("<[couldn't build moveable list]>\n");
            } else if (heapScratchReserve((void **)&gHeapMoveableExtents,
                           &gHeapMoveableExtentsLength, candidates,
                           sizeof(*gHeapMoveableExtents))) {
                int extentsLength = 0;
                int longestRun = 0;
                unsigned char *block = heap->arena;
                while (heapBlockInArena(heap, block)) {
                    int state = blockState(block);
                    if (state != HEAP_BLOCK_STATE_FREE && state != HEAP_BLOCK_STATE_MOVEABLE) {
                        block = blockNext(block);
                        continue;
                    }
                    if (extentsLength == gHeapMoveableExtentsLength) {
                        break;
                    }
                    HeapMoveableExtent *extent = &(gHeapMoveableExtents[extentsLength++]);
                    extent->block = block;
                    extent->blockCount = 0;
                    extent->moveableBlockCount = 0;
                    extent->size = 0;
                    while (heapBlockInArena(heap, block)) {
                        state = blockState(block);
                        if (state != HEAP_BLOCK_STATE_FREE && state != HEAP_BLOCK_STATE_MOVEABLE) {
                            break;
                        }
                        extent->blockCount++;
                        if (state == HEAP_BLOCK_STATE_MOVEABLE) {
                            extent->moveableBlockCount++;
                        }
                        extent->size += blockSize(block);
                        block = blockNext(block);
                    }
                    if (extent->blockCount > longestRun) {
                        longestRun = extent->blockCount;
                    }
                }

                // A run can't hold more moveable blocks than its block count, so the longest run
                // gives heapCompactExtent enough room for its targets.
                if (heapScratchReserve((void **)&gHeapReservedFreeBlockIndexes,
                        &gHeapReservedFreeBlockIndexesLength, longestRun,
                        sizeof(*gHeapReservedFreeBlockIndexes))) {
                    qsort(gHeapMoveableExtents, extentsLength, sizeof(*gHeapMoveableExtents),
                        heapMoveableExtentsCompareBySize);

                    for (int index = 0; index < extentsLength; index++) {
                        HeapMoveableExtent *extent = &(gHeapMoveableExtents[index]);
                        int runSize = extent->size + HEAP_BLOCK_OVERHEAD * extent->blockCount
                            - HEAP_BLOCK_OVERHEAD;
                        if (runSize < size) {
                            continue;
                        }
                        // The first run that can be emptied is used, which is the one with the
                        // least payload among those large enough. A failed try changes nothing
                        // that the next one relies on.
                        if (heapCompactExtent(heap, extent, freeBlocksLength, blockPtr)) {
                            return true;
                        }
                    }
                }
            }
        }
    }

    heapPrintStats(heap);

    // Only the exact value 1 forbids a system block; any other value lets the request leave the
    // arena.
    if (arenaOnly == 1) {
        return false;
    }

    debugPrint("Allocating block from system memory...\n");
    unsigned char *block = (unsigned char *)internal_malloc((size_t)size + HEAP_BLOCK_OVERHEAD);
    if (block == nullptr) {
        debugPrint("fatal error: internal_malloc() failed in heap_find_free_block()!\n");
        return false;
    }
    // Uses the arena's block layout, so that locking, guard checks and sizes work alike. The
    // handle index stays -1 until heapBlockAllocate has a handle.
    blockWrite(block, size, HEAP_BLOCK_STATE_SYSTEM, -1);
    *blockPtr = block;
    return true;
}

static int heapAcquireHandle(Heap *heap)
{
    for (int index = 0; index < heap->handleCount; index++) {
        // Returns a slot without claiming it: it stays unused until the caller sets its state.
        if (heap->handles[index].state == HEAP_HANDLE_STATE_UNUSED) {
            return index;
        }
    }

    if (heap->handleCount > INT_MAX - HEAP_HANDLES_INITIAL_LENGTH) {
        return -1;
    }
    int handleCount = heap->handleCount + HEAP_HANDLES_INITIAL_LENGTH;
    HeapHandle *handles =
        (HeapHandle *)internal_realloc(heap->handles, sizeof(*handles) * (size_t)handleCount);
    // The old table stays in place until the larger one exists. Growth can move the table, so a
    // HeapHandle pointer must not be kept across an allocation; the index stays valid.
    if (handles == nullptr) {
        return -1;
    }
    for (int index = heap->handleCount; index < handleCount; index++) {
        handles[index].state = HEAP_HANDLE_STATE_UNUSED;
        handles[index].block = nullptr;
    }
    int handleIndex = heap->handleCount;
    heap->handles = handles;
    heap->handleCount = handleCount;
    return handleIndex;
}

bool heapBlockAllocate(Heap *heap, int *handleIndexPtr, int size, int arenaOnly)
{
    // Always grows, even from a multiple of 4: stored arenas were laid out this way.
    if (size >= 0 && size <= INT_MAX - 2 * HEAP_BLOCK_OVERHEAD) {
        // 10 becomes 12, 12 becomes 16 and 0 becomes 4, so no block allocated here is empty.
        size = size - size % 4 + 4;
    }

    // Tests the range again since rounding may have pushed size over it. The limit leaves room for
    // adding a block's overhead without overflow.
    if (heap != nullptr && handleIndexPtr != nullptr && size >= 0
        && size <= INT_MAX - 2 * HEAP_BLOCK_OVERHEAD) {
        unsigned char *block;
        if (heapFindFreeBlock(heap, size, &block, arenaOnly)) {
            int state = blockState(block);
            int handleIndex = heapAcquireHandle(heap);
            if (handleIndex == -1) {
                debugPrint("Heap Error: Could not acquire handle for new block.\n");
                // An arena block needs no undoing, as it is still marked and counted as free; a
                // system block has no other owner.
                if (state == HEAP_BLOCK_STATE_SYSTEM) {
                    internal_free(block);
                }
            } else if (state == HEAP_BLOCK_STATE_SYSTEM) {
                blockSetField(block, HEAP_FIELD_HANDLE_INDEX, handleIndex);
                heap->handles[handleIndex].state = HEAP_BLOCK_STATE_SYSTEM;
                heap->handles[handleIndex].block = block;
                heap->systemBlockCount++;
                heap->systemBytes += size;
                *handleIndexPtr = handleIndex;
                return true;
            } else if (state == HEAP_BLOCK_STATE_FREE) {
                int freeSize = blockSize(block);
                // The search gave a block of at least size bytes, so the difference isn't
                // negative. 1000 free bytes and a size of 100 leave 900, which is split off.
                if ((unsigned int)(freeSize - size) > HEAP_ALLOCATION_SPLIT_THRESHOLD) {
                    // Shrinks the block first, because blockNext finds the leftover's place
                    // through the new size.
                    blockSetSizeAndFooter(block, size);
                    blockWrite(blockNext(block), freeSize - size - HEAP_BLOCK_OVERHEAD,
                        HEAP_BLOCK_STATE_FREE, -1);
                    heap->freeBlockCount++;
                    heap->freeBytes -= HEAP_BLOCK_OVERHEAD;
                }
                // Read back because an unsplit block keeps its whole size: 200 free bytes for a
                // request of 100 leave 100, too few to split, so all 200 count as moveable.
                int payload = blockSize(block);
                blockSetField(block, HEAP_FIELD_STATE, HEAP_BLOCK_STATE_MOVEABLE);
                blockSetField(block, HEAP_FIELD_HANDLE_INDEX, handleIndex);
                heap->handles[handleIndex].state = HEAP_BLOCK_STATE_MOVEABLE;
                heap->handles[handleIndex].block = block;
                heap->moveableBytes += payload;
                heap->freeBytes -= payload;
                heap->moveableBlockCount++;
                heap->freeBlockCount--;
                *handleIndexPtr = handleIndex;
                return true;
            } else {
                heap->handles[handleIndex].state = HEAP_HANDLE_STATE_UNUSED;
                heap->handles[handleIndex].block = nullptr;
                debugPrint("Heap Error: Unknown block state during allocation.\n");
                debugPrint("Heap Error: Could not acquire handle for new block.\n");
            }
        }
    }

    debugPrint("Heap Warning: Could not allocate block of %d bytes.\n", size);
    return false;
}

// A handle index that no allocation gave is a caller's bug; refuse it rather than follow it.
static HeapHandle *heapHandleInUse(Heap *heap, int handleIndex)
{
    if (handleIndex < 0 || handleIndex >= heap->handleCount) {
        return nullptr;
    }
    HeapHandle *handle = &(heap->handles[handleIndex]);
    if (handle->state == HEAP_HANDLE_STATE_UNUSED || handle->block == nullptr) {
        return nullptr;
    }
    return handle;
}

bool heapBlockDeallocate(Heap *heap, int *handleIndexPtr)
{
    HeapHandle *handle = nullptr;
    if (heap != nullptr && handleIndexPtr != nullptr) {
        handle = heapHandleInUse(heap, *handleIndexPtr);
    }
    if (handle == nullptr) {
        debugPrint("Heap Error: Could not deallocate block.\n");
        return false;
    }

    unsigned char *block = handle->block;
    // Damage is only logged here and the release goes on, while heapLock refuses the block in the
    // same cases.
    if (blockHeaderGuard(block) != HEAP_BLOCK_HEADER_GUARD) {
        debugPrint("Heap Error: Bad guard begin detected during deallocate.\n");
    }
    if (!heapBlockFooterIntact(heap, block)) {
        debugPrint("Heap Error: Bad guard end detected during deallocate.\n");
    }
    if (blockState(block) != handle->state) {
        debugPrint("Heap Error: Mismatched block states detected during deallocate.\n");
    }

    // A locked block may still be in use through its data pointer, so it is kept, with its handle,
    // until heapUnlock.
    if (handle->state & HEAP_BLOCK_STATE_LOCKED) {
        debugPrint("Heap Error: Attempt to deallocate locked block.\n");
        return false;
    }

    // Read now, because a system block's header is gone after internal_free.
    int size = blockSize(block);
    if (handle->state == HEAP_BLOCK_STATE_MOVEABLE) {
        // Free neighbours are not joined here; that waits for the next heapListFreeBlocks.
        blockSetField(block, HEAP_FIELD_STATE, HEAP_BLOCK_STATE_FREE);
        blockSetField(block, HEAP_FIELD_HANDLE_INDEX, -1);
        heap->freeBlockCount++;
        heap->moveableBlockCount--;
        heap->freeBytes += size;
        heap->moveableBytes -= size;
    } else if (handle->state == HEAP_BLOCK_STATE_SYSTEM) {
        internal_free(block);
        heap->systemBlockCount--;
        heap->systemBytes -= size;
    } else {
        debugPrint("Heap Error: Unknown block state during deallocation.\n");
        return false;
    }

    // The slot may now go to the next allocation, while *handleIndexPtr keeps the old number, so
    // the caller must stop using it.
    handle->state = HEAP_HANDLE_STATE_UNUSED;
    handle->block = nullptr;
    return true;
}

bool heapLock(Heap *heap, int handleIndex, unsigned char **dataPtr)
{
    HeapHandle *handle = heap != nullptr ? heapHandleInUse(heap, handleIndex) : nullptr;
    if (handle == nullptr || dataPtr == nullptr) {
        debugPrint("Heap Error: Could not lock block");
        return false;
    }

    unsigned char *block = handle->block;
    // All checks come before the first change, so a refused lock leaves block, handle and counters
    // as they were.
    if (blockHeaderGuard(block) != HEAP_BLOCK_HEADER_GUARD) {
        debugPrint("Heap Error: Bad guard begin detected during lock.\n");
        return false;
    }
    if (!heapBlockFooterIntact(heap, block)) {
        debugPrint("Heap Error: Bad guard end detected during lock.\n");
        return false;
    }
    if (blockState(block) != handle->state) {
        debugPrint("Heap Error: Mismatched block states detected during lock.\n");
        return false;
    }
    if (handle->state & HEAP_BLOCK_STATE_LOCKED) {
        debugPrint("Heap Error: Attempt to lock a previously locked block.");
        return false;
    }

    int size = blockSize(block);
    if (handle->state == HEAP_BLOCK_STATE_MOVEABLE) {
        // A locked block ends a run in heapFindFreeBlock and is not picked for moving, so the data
        // pointer holds until heapUnlock.
        handle->state = HEAP_BLOCK_STATE_LOCKED;
        heap->moveableBlockCount--;
        heap->lockedBlockCount++;
        heap->moveableBytes -= size;
        heap->lockedBytes += size;
    } else if (handle->state == HEAP_BLOCK_STATE_SYSTEM) {
        // No counters change, since systemBlockCount and systemBytes cover locked and unlocked
        // system blocks alike.
        handle->state = HEAP_BLOCK_STATE_SYSTEM | HEAP_BLOCK_STATE_LOCKED;
    } else {
        debugPrint("Heap Error: Unknown block state during lock.\n");
        return false;
    }
    // Header and handle must agree, or the next lock of this block is refused as a mismatch.
    blockSetField(block, HEAP_FIELD_STATE, handle->state);

    *dataPtr = block + HEAP_BLOCK_HEADER_SIZE;
    return true;
}

bool heapUnlock(Heap *heap, int handleIndex)
{
    HeapHandle *handle = heap != nullptr ? heapHandleInUse(heap, handleIndex) : nullptr;
    if (handle == nullptr) {
        debugPrint("Heap Error: Could not unlock block.\n");
        return false;
    }

    unsigned char *block = handle->block;
    if (blockHeaderGuard(block) != HEAP_BLOCK_HEADER_GUARD) {
        debugPrint("Heap Error: Bad guard begin detected during unlock.\n");
    }
    if (!heapBlockFooterIntact(heap, block)) {
        debugPrint("Heap Error: Bad guard end detected during unlock.\n");
    }
    if (blockState(block) != handle->state) {
        debugPrint("Heap Error: Mismatched block states detected during unlock.\n");
    }

    if (!(handle->state & HEAP_BLOCK_STATE_LOCKED)) {
        debugPrint("Heap Error: Attempt to unlock a previously unlocked block.\n");
        debugPrint("Heap Error: Could not unlock block.\n");
        return false;
    }

    int size = blockSize(block);
    // Tested as a bit because a locked system block carries both flags.
    if (handle->state & HEAP_BLOCK_STATE_SYSTEM) {
        handle->state = HEAP_BLOCK_STATE_SYSTEM;
    } else {
        // The block may be moved by a later allocation, so the pointer from heapLock must not be
        // used after this.
        handle->state = HEAP_BLOCK_STATE_MOVEABLE;
        heap->moveableBlockCount++;
        heap->lockedBlockCount--;
        heap->lockedBytes -= size;
        heap->moveableBytes += size;
    }
    blockSetField(block, HEAP_FIELD_STATE, handle->state);
    return true;
}

bool heapValidate(Heap *heap)
{
    debugPrint("Validating heap...\n");
    if (heap == nullptr || heap->arena == nullptr) {
        return false;
    }

    // System blocks are left out: they are not in the arena and are checked through their handles
    // at the end.
    int blocksCount = heap->freeBlockCount + heap->moveableBlockCount + heap->lockedBlockCount;
    int freeBlocks = 0;
    int freeSize = 0;
    int moveableBlocks = 0;
    int moveableSize = 0;
    int lockedBlocks = 0;
    int lockedSize = 0;

    unsigned char *end = heapArenaEnd(heap);
    unsigned char *block = heap->arena;
    for (int index = 0; index < blocksCount; index++) {
        // The checks are ordered by what they read: room for a header, the header guard, then the
        // size, and the footer only once the size is known to stay inside.
        if (end - block < HEAP_BLOCK_OVERHEAD) {
            debugPrint("Ran off end of heap during validate!\n");
            return false;
        }
        if (blockHeaderGuard(block) != HEAP_BLOCK_HEADER_GUARD) {
            debugPrint("Bad guard begin detected during validate.\n");
            return false;
        }
        if (!heapBlockInArena(heap, block)) {
            debugPrint("Ran off end of heap during validate!\n");
            return false;
        }
        if (blockFooterGuard(block) != HEAP_BLOCK_FOOTER_GUARD) {
            debugPrint("Bad guard end detected during validate.\n");
            return false;
        }

        int size = blockSize(block);
        // A block in any other state is not counted, so at least one of the counts below falls
        // short and the heap fails.
        switch (blockState(block)) {
            case HEAP_BLOCK_STATE_FREE:
                freeBlocks++;
                freeSize += size;
                break;
            case HEAP_BLOCK_STATE_MOVEABLE:
                moveableBlocks++;
                moveableSize += size;
                break;
            case HEAP_BLOCK_STATE_LOCKED:
                lockedBlocks++;
                lockedSize += size;
                break;
        }

        unsigned char *next = blockNext(block);
        // Only the last expected block may end at the arena's end.
        if (index < blocksCount - 1 && next >= end) {
            debugPrint("Ran off end of heap during validate!\n");
            return false;
        }
        block = next;
    }

    if (freeBlocks != heap->freeBlockCount) {
        debugPrint("Invalid number of free blocks.\n");
        return false;
    }
    if (freeSize != heap->freeBytes) {
        debugPrint("Invalid size of free blocks.\n");
        return false;
    }
    if (moveableBlocks != heap->moveableBlockCount) {
        debugPrint("Invalid number of moveable blocks.\n");
        return false;
    }
    if (moveableSize != heap->moveableBytes) {
        debugPrint("Invalid size of moveable blocks.\n");
        return false;
    }
    if (lockedBlocks != heap->lockedBlockCount) {
        debugPrint("Invalid number of locked blocks.\n");
        return false;
    }
    if (lockedSize != heap->lockedBytes) {
        debugPrint("Invalid size of locked blocks.\n");
        return false;
    }

    // Speaks for the arena only; the system blocks can still make the result false.
    debugPrint("Heap is O.K.\n");

    int systemBlocks = 0;
    int systemSize = 0;
    for (int index = 0; index < heap->handleCount; index++) {
        HeapHandle *handle = &(heap->handles[index]);
        // System blocks can be reached only through the handle table, so the table is walked,
        // unused slots being skipped before the state is read as bits.
        if (handle->state == HEAP_HANDLE_STATE_UNUSED
            || !(handle->state & HEAP_BLOCK_STATE_SYSTEM)) {
            continue;
        }
        unsigned char *systemBlock = handle->block;
        if (blockHeaderGuard(systemBlock) != HEAP_BLOCK_HEADER_GUARD) {
            debugPrint("Bad guard begin detected in system block during validate.\n");
            return false;
        }
        if (blockFooterGuard(systemBlock) != HEAP_BLOCK_FOOTER_GUARD) {
            debugPrint("Bad guard end detected in system block during validate.\n");
            return false;
        }
        systemBlocks++;
        systemSize += blockSize(systemBlock);
    }

    if (systemBlocks != heap->systemBlockCount) {
        debugPrint("Invalid number of system blocks.\n");
        return false;
    }
    if (systemSize != heap->systemBytes) {
        debugPrint("Invalid size of system blocks.\n");
        return false;
    }
    return true;
}
