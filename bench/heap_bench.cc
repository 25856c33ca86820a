/*
 * Times the handle-based heap in three situations: allocating and freeing in a fragmented arena,
 * locking and unlocking one block, and an allocation that succeeds only after blocks are moved
 * together. The first and last have a baseline doing comparable work with internal_malloc or
 * memmove. The compaction case needs a fresh heap for each iteration, because one successful
 * request uses up the layout it depends on.
 */
#include "heap.h"

#include <string.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "memory.h"

// A heap with live blocks around, so searches walk a realistic arena.
static void fillHeap(Heap *heap, std::vector<int> *handles)
{
    for (int index = 0; index < 64; index++) {
        int handleIndex;
        heapBlockAllocate(heap, &handleIndex, 100 + index * 8, 1);
        handles->push_back(handleIndex);
    }
    // Every second block goes, which leaves 32 live blocks of 108 to 604 bytes and frees 32 of 100
    // to 596. A request for 4096 bytes therefore fits none of the freed blocks alone.
    for (size_t index = 0; index < handles->size(); index += 2) {
        heapBlockDeallocate(heap, &(*handles)[index]);
    }
}

static void BM_HeapBaselineMallocFree(benchmark::State &state)
{
    size_t size = (size_t)state.range(0);
    for (auto _ : state) {
        void *block = internal_malloc(size);
        // Keeps the compiler from removing the allocation and its free as a pair without effect.
        benchmark::DoNotOptimize(block);
        internal_free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HeapBaselineMallocFree)->Range(16, 4096);

static void BM_HeapAllocateFree(benchmark::State &state)
{
    Heap heap;
    heapInit(&heap, 1 << 20);
    std::vector<int> handles;
    fillHeap(&heap, &handles);
    int size = (int)state.range(0);
    for (auto _ : state) {
        int handleIndex;
        if (!heapBlockAllocate(&heap, &handleIndex, size, 1)) {
            state.SkipWithError("allocation failed");
            break;
        }
        // Freeing within the iteration keeps the arena from filling up, however many iterations
        // run.
        heapBlockDeallocate(&heap, &handleIndex);
    }
    state.SetItemsProcessed(state.iterations());
    heapFree(&heap);
}

BENCHMARK(BM_HeapAllocateFree)->Range(16, 4096);

static void BM_HeapLockUnlock(benchmark::State &state)
{
    Heap heap;
    heapInit(&heap, 1 << 16);
    int handleIndex;
    heapBlockAllocate(&heap, &handleIndex, 256, 1);
    for (auto _ : state) {
        unsigned char *data;
        heapLock(&heap, handleIndex, &data);
        benchmark::DoNotOptimize(data);
        heapUnlock(&heap, handleIndex);
    }
    state.SetItemsProcessed(state.iterations());
    heapFree(&heap);
}

BENCHMARK(BM_HeapLockUnlock);

// Holes of 100 bytes between locked blocks, then a run of `count` free and `count` moveable
// 64-byte blocks: a request for the whole run moves every moveable block into a hole.
static int buildCompactionScenario(Heap *heap, int count)
{
    // Each step of count takes 232 bytes of block data (100 + 4 + 64 + 64); the rest of the 400
    // leaves room for bookkeeping, and the filler block below takes what remains.
    heapInit(heap, count * 400 + 4096);
    std::vector<int> holes;
    std::vector<int> runFree;
    for (int index = 0; index < count; index++) {
        int handleIndex;
        heapBlockAllocate(heap, &handleIndex, 99, 1);
        holes.push_back(handleIndex);
        heapBlockAllocate(heap, &handleIndex, 3, 1);
        unsigned char *data;
        // These small blocks stay locked, so they cannot move and neighbouring holes cannot merge.
        heapLock(heap, handleIndex, &data);
    }
    for (int index = 0; index < count; index++) {
        int handleIndex;
        heapBlockAllocate(heap, &handleIndex, 63, 1);
        runFree.push_back(handleIndex);
        heapBlockAllocate(heap, &handleIndex, 63, 1);
    }
    int rest;
    // Takes all but 100 of the free bytes and is then locked, so the end of the arena cannot serve
    // the request, which is at least 1024 bytes for the counts used here.
    heapBlockAllocate(heap, &rest, heap->freeBytes - 100, 1);
    unsigned char *data;
    heapLock(heap, rest, &data);
    // Freed only now: earlier, the later allocations could have landed in these holes instead of
    // forming the run.
    for (int handleIndex : holes) {
        heapBlockDeallocate(heap, &handleIndex);
    }
    for (int handleIndex : runFree) {
        heapBlockDeallocate(heap, &handleIndex);
    }
    // Each pair in the run gives 64 + 64 bytes, so count 8 asks for 1024. No free piece is that
    // large until the moveable blocks have left for the holes, where 64 bytes fit into 100.
    return count * 128;
}

static void BM_HeapCompaction(benchmark::State &state)
{
    int count = (int)state.range(0);
    Heap keeper;  // keeps the shared scratch arrays alive between iterations
    heapInit(&keeper, 1024);
    for (auto _ : state) {
        state.PauseTiming();
        Heap heap;
        int request = buildCompactionScenario(&heap, count);
        state.ResumeTiming();
        int handleIndex;
        bool allocated = heapBlockAllocate(&heap, &handleIndex, request, 1);
        state.PauseTiming();
        // The iteration counts only if the request succeeded and the heap reports no system
        // blocks; otherwise the time would not be that of a compaction.
        if (!allocated || heap.systemBlockCount != 0) {
            state.SkipWithError("no compaction");
        }
        heapFree(&heap);
        state.ResumeTiming();
    }
    state.counters["moved_blocks"] = count;
    heapFree(&keeper);
}

BENCHMARK(BM_HeapCompaction)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// The bytes a compaction of that many blocks copies, moved with plain memmove.
static void BM_HeapBaselineMoveBlocks(benchmark::State &state)
{
    int count = (int)state.range(0);
    std::vector<unsigned char> from((size_t)count * 84, 1);
    std::vector<unsigned char> to(from.size());
    for (auto _ : state) {
        for (int index = 0; index < count; index++) {
            // One call per block, as separate moves would be; count 64 copies 5376 bytes in 64
            // calls.
            memmove(to.data() + index * 84, from.data() + index * 84, 84);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_HeapBaselineMoveBlocks)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
