/*
 * Exercises a heap that hands out integer handles over one arena and may fall back to system
 * memory. The tests look straight into the Heap struct, so the block layout, the counters and the
 * exact log text are all part of what they pin down. Each test starts from a zeroed Heap in the
 * fixture, calls heapInit itself, and reaches contents by locking a handle, since an unlocked
 * block may be moved by a later allocation. Handles stay valid across such moves, addresses do
 * not. heapValidate cross-checks the counters and guards against the arena, and the closing random
 * test runs it after every step.
 */
#include "heap.h"

#include <map>
#include <random>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "memory.h"

namespace {

// Reads the size field at offset 4 of the block header, behind the begin guard. The bytes are
// copied because payload sizes need not be multiples of four, so a block may start at an unaligned
// address.
int blockPayloadSize(Heap *heap, int handleIndex)
{
    int size;
    memcpy(&size, heap->handles[handleIndex].block + 4, sizeof(size));
    return size;
}

// Gives the address without locking, so it works in any lock state, but for an unlocked block it
// holds only until an allocation moves that block.
unsigned char *payloadOf(Heap *heap, int handleIndex)
{
    return heap->handles[handleIndex].block + HEAP_BLOCK_HEADER_SIZE;
}

// Both factors are odd, so at a given offset two tags less than 256 apart give different bytes,
// and within one tag the pattern repeats only after 256 bytes. Tag 7 starts 218, 225, 232. Data
// from another block, or shifted by a few bytes, therefore does not match.
unsigned char fillByte(int tag, int offset)
{
    return (unsigned char)(tag * 31 + offset * 7 + 1);
}

void fill(unsigned char *data, int size, int tag)
{
    for (int offset = 0; offset < size; offset++) {
        data[offset] = fillByte(tag, offset);
    }
}

// Checks only the first size bytes, so a size of 0 holds trivially.
bool holds(const unsigned char *data, int size, int tag)
{
    for (int offset = 0; offset < size; offset++) {
        if (data[offset] != fillByte(tag, offset)) {
            return false;
        }
    }
    return true;
}

class HeapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Gives the heapFree in TearDown defined contents even when a test stops before its
        // heapInit succeeds.
        memset(&heap, 0, sizeof(heap));
    }

    void TearDown() override
    {
        // Also runs after a failed ASSERT and after tests that have already freed the heap, so it
        // relies on a second heapFree being harmless.
        heapFree(&heap);
    }

    // Arena-only by default, so a request that does not fit fails the test instead of quietly
    // landing in system memory.
    int allocate(int size, int arenaOnly = 1)
    {
        int handleIndex = -1;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns int. The caller therefore carries on after a failure.
        EXPECT_TRUE(heapBlockAllocate(&heap, &handleIndex, size, arenaOnly));
        return handleIndex;
    }

    Heap heap;
};

TEST_F(HeapTest, NewHeapIsOneFreeBlockOverTheArena)
{
    ASSERT_TRUE(heapInit(&heap, 1024));
    EXPECT_EQ(heap.arenaSize, 1025);
    EXPECT_EQ(heap.freeBlockCount, 1);
    // Every block costs 20 bytes besides its payload, the 16-byte header and a 4-byte footer
    // guard: 1025 - 20 = 1005.
    EXPECT_EQ(heap.freeBytes, 1005);
    EXPECT_EQ(heap.moveableBlockCount + heap.lockedBlockCount + heap.systemBlockCount, 0);
    EXPECT_EQ(heap.handleCount, 64);
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, SizesRoundUpPastTheNextMultipleOfFour)
{
    struct Case {
        int request;
        int payload;
    };

    // A request that is already a multiple of four still gains four bytes, so 12 becomes 16 and 16
    // becomes 20, and even a request of 0 gets a payload.
    const Case cases[] = { { 0, 4 }, { 1, 4 }, { 12, 16 }, { 13, 16 }, { 15, 16 }, { 16, 20 } };
    ASSERT_TRUE(heapInit(&heap, 4096));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        int handleIndex = allocate(c.request);
        EXPECT_EQ(blockPayloadSize(&heap, handleIndex), c.payload);
        unsigned char *data = nullptr;
        ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
        EXPECT_EQ(data, heap.handles[handleIndex].block + 16);
        ASSERT_TRUE(heapUnlock(&heap, handleIndex));
    }
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, LeftoversAbove148BytesAreSplitOff)
{
    // A heap of 500 leaves a free payload of 480, one of 501 a payload of 481; asking 331 takes
    // 332, leaving 148 and 149.
    struct Case {
        int heapSize;
        int freeBlocks;
        int moveablePayload;
        int freeBytes;
    };

    // With 480 free the leftover of 148 stays in the block, which takes all 480. With 481 the
    // leftover of 149 is split off and pays 20 bytes for its own header and footer, leaving 129
    // free.
    const Case cases[] = { { 500, 0, 480, 0 }, { 501, 1, 332, 129 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heapSize);
        ASSERT_TRUE(heapInit(&heap, c.heapSize));
        int handleIndex = allocate(331);
        EXPECT_EQ(blockPayloadSize(&heap, handleIndex), c.moveablePayload);
        EXPECT_EQ(heap.moveableBytes, c.moveablePayload);
        EXPECT_EQ(heap.freeBlockCount, c.freeBlocks);
        EXPECT_EQ(heap.freeBytes, c.freeBytes);
        EXPECT_TRUE(heapValidate(&heap));
        heapFree(&heap);
    }
}

TEST_F(HeapTest, AdjacentFreeBlocksJoinAtTheNextSearch)
{
    ASSERT_TRUE(heapInit(&heap, 4096));
    int a = allocate(199);
    int b = allocate(199);
    allocate(199);
    // Read while the handle is live, to show later that the joined block starts where a did.
    unsigned char *aStart = heap.handles[a].block;
    ASSERT_TRUE(heapBlockDeallocate(&heap, &a));
    ASSERT_TRUE(heapBlockDeallocate(&heap, &b));
    // Freeing does not merge neighbours, so two adjacent free blocks are a valid state and the
    // count stays at 3 until an allocation searches.
    EXPECT_EQ(heap.freeBlockCount, 3);  // a, b and the tail
    EXPECT_TRUE(heapValidate(&heap));

    // 400 fits neither a nor b alone but both joined (420), the best fit.
    int joined = allocate(399);
    EXPECT_EQ(heap.handles[joined].block, aStart);
    // Joining wins back one block's overhead: 200 + 20 + 200 = 420. The 20 bytes beyond the 400
    // needed are too few to split off, so the block keeps them all.
    EXPECT_EQ(blockPayloadSize(&heap, joined), 420);
    EXPECT_EQ(heap.freeBlockCount, 1);
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, CompactionEmptiesARunAndKeepsHandles)
{
    ASSERT_TRUE(heapInit(&heap, 4096));
    // Layout: hole(400) locked(200) run[free(300) moveable(100) free(300)] locked(200) rest.
    int hole = allocate(399);
    int lockedA = allocate(199);
    int runFreeA = allocate(299);
    int mover = allocate(99);
    int runFreeB = allocate(299);
    int lockedB = allocate(199);
    // Asking for 100 less than what is free leaves at most 100 over, too little to split, so this
    // block swallows the whole tail and only the holes freed below are available.
    int rest = allocate(heap.freeBytes - 100);
    ASSERT_EQ(heap.freeBlockCount, 0);

    unsigned char *data;
    ASSERT_TRUE(heapLock(&heap, mover, &data));
    fill(data, 100, 7);
    ASSERT_TRUE(heapUnlock(&heap, mover));
    // These three stay locked, which pins them on both sides of the run. Their handle index
    // doubles as the fill tag, so each has its own pattern to check afterwards.
    for (int handleIndex : { lockedA, lockedB, rest }) {
        ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
        fill(data, blockPayloadSize(&heap, handleIndex), handleIndex);
    }
    // Both addresses are taken before the blocks are freed, while their handles can still be
    // followed.
    unsigned char *holePayload = payloadOf(&heap, hole);
    unsigned char *runStart = heap.handles[runFreeA].block;
    // The loop variable is a copy, so the deallocation gets a pointer to that and not to the named
    // handles.
    for (int handleIndex : { hole, runFreeA, runFreeB }) {
        ASSERT_TRUE(heapBlockDeallocate(&heap, &handleIndex));
    }
    ASSERT_EQ(heap.freeBytes, 1000);

    // No single free block holds 604, the run holds 300 + 100 + 300 + 40.
    int big = -1;
    ASSERT_TRUE(heapBlockAllocate(&heap, &big, 600, 1));
    EXPECT_EQ(heap.handles[big].block, runStart);
    // Three blocks become one, which frees the overhead of two: 300 + 100 + 300 + 40 = 740. The
    // request takes 604, and the 136 left over stay in the block because they are below the split
    // limit.
    EXPECT_EQ(blockPayloadSize(&heap, big), 740);
    // Proves that the space came from compaction and not from system memory.
    EXPECT_EQ(heap.systemBlockCount, 0);

    // The mover went into the hole, which kept the leftover as a free block.
    ASSERT_TRUE(heapLock(&heap, mover, &data));
    EXPECT_EQ(data, holePayload);
    EXPECT_TRUE(holds(data, 100, 7));
    EXPECT_EQ(heap.freeBlockCount, 1);
    EXPECT_EQ(heap.freeBytes, 400 - 100 - 20);
    for (int handleIndex : { lockedA, lockedB, rest }) {
        EXPECT_TRUE(holds(
            payloadOf(&heap, handleIndex), blockPayloadSize(&heap, handleIndex), handleIndex));
    }
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, ShortTargetLeftoverStaysWithTheMovedBlock)
{
    ASSERT_TRUE(heapInit(&heap, 4096));
    // The hole is 100 bytes larger than the mover: below the 147 relocation threshold.
    int hole = allocate(199);
    int lockedA = allocate(199);
    int runFreeA = allocate(299);
    int mover = allocate(99);
    int runFreeB = allocate(299);
    // Takes the rest of the arena in the same way as above, so that emptying the run is the only
    // way to serve the big request.
    int lockedB = allocate(heap.freeBytes - 100);
    for (int handleIndex : { lockedA, lockedB }) {
        unsigned char *data;
        ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
    }
    for (int handleIndex : { hole, runFreeA, runFreeB }) {
        ASSERT_TRUE(heapBlockDeallocate(&heap, &handleIndex));
    }

    int big = -1;
    ASSERT_TRUE(heapBlockAllocate(&heap, &big, 600, 1));
    // The mover's payload grows from 100 to 200, because it takes over the whole hole instead of
    // leaving a free block behind.
    EXPECT_EQ(blockPayloadSize(&heap, mover), 200);
    EXPECT_EQ(heap.freeBlockCount, 0);
    // Only the mover and the big block are moveable, the two locked blocks being counted in
    // lockedBytes.
    EXPECT_EQ(heap.moveableBytes, 200 + 740);
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, NoRoomFallsBackToSystemMemoryUnlessArenaOnly)
{
    // Only the value 1 forbids system memory. The 7 shows that other non-zero values behave like
    // 0.
    for (int arenaOnly : { 1, 0, 7 }) {
        SCOPED_TRACE(arenaOnly);
        ASSERT_TRUE(heapInit(&heap, 1024));
        DebugCapture capture;
        int handleIndex = -1;
        bool allocated = heapBlockAllocate(&heap, &handleIndex, 2000, arenaOnly);
        // The statistics are logged whenever the arena has no room, before the outcome is decided,
        // so both branches below see them.
        EXPECT_TRUE(capture.contains("[Heap]\nTotal free blocks: 1\nTotal free size: 1005\n"));
        EXPECT_TRUE(capture.contains("Total handles: 64\nTotal heaps: 1\n"));
        if (arenaOnly == 1) {
            EXPECT_FALSE(allocated);
            EXPECT_TRUE(
                capture.contains("Heap Warning: Could not allocate block of 2004 bytes.\n"));
            EXPECT_EQ(heap.systemBlockCount, 0);
        } else {
            ASSERT_TRUE(allocated);
            EXPECT_TRUE(capture.contains("Allocating block from system memory...\n"));
            EXPECT_EQ(heap.systemBlockCount, 1);
            EXPECT_EQ(heap.systemBytes, 2004);
            unsigned char *data;
            ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
            // The state has to be read before the unlock: a system block is 6 while locked and 4
            // once unlocked, the value the random test counts.
            EXPECT_EQ(heap.handles[handleIndex].state, 6);
            // Fills the full rounded payload of 2004, not just the 2000 asked for, and the guards
            // must still be intact afterwards.
            fill(data, 2004, 3);
            EXPECT_TRUE(heapValidate(&heap));
            ASSERT_TRUE(heapUnlock(&heap, handleIndex));
            ASSERT_TRUE(heapBlockDeallocate(&heap, &handleIndex));
            EXPECT_EQ(heap.systemBlockCount, 0);
            EXPECT_EQ(heap.systemBytes, 0);
        }
        EXPECT_TRUE(heapValidate(&heap));
        heapFree(&heap);
    }
}

TEST_F(HeapTest, StateMisusesAreRefusedAndLogged)
{
    ASSERT_TRUE(heapInit(&heap, 1024));
    int handleIndex = allocate(40);
    unsigned char *data;
    DebugCapture capture;

    // A new block starts out unlocked, so this very first unlock is already a misuse. It logs two
    // lines, the specific cause and then the general failure.
    ASSERT_TRUE(heapUnlock(&heap, handleIndex) == false);
    EXPECT_EQ(capture.text(),
        "Heap Error: Attempt to unlock a previously unlocked block.\n"
        "Heap Error: Could not unlock block.\n");

    ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
    capture.clear();
    EXPECT_FALSE(heapLock(&heap, handleIndex, &data));
    EXPECT_EQ(capture.text(), "Heap Error: Attempt to lock a previously locked block.");

    capture.clear();
    EXPECT_FALSE(heapBlockDeallocate(&heap, &handleIndex));
    EXPECT_EQ(capture.text(), "Heap Error: Attempt to deallocate locked block.\n");
    EXPECT_EQ(heap.lockedBlockCount, 1);

    ASSERT_TRUE(heapUnlock(&heap, handleIndex));
    int kept = handleIndex;
    ASSERT_TRUE(heapBlockDeallocate(&heap, &handleIndex));
    // Deallocation leaves the caller's variable alone, so it still names the dead slot. State -1
    // is what lets the later calls recognise it.
    EXPECT_EQ(handleIndex, kept);
    EXPECT_EQ(heap.handles[kept].state, -1);

    // A handle already given back is refused instead of followed.
    capture.clear();
    EXPECT_FALSE(heapBlockDeallocate(&heap, &handleIndex));
    EXPECT_FALSE(heapLock(&heap, handleIndex, &data));
    EXPECT_TRUE(capture.contains("Heap Error: Could not deallocate block.\n"));
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, DamagedGuardsAreFoundByLockAndValidate)
{
    ASSERT_TRUE(heapInit(&heap, 1024));
    int first = allocate(40);
    int second = allocate(40);
    unsigned char *data;
    ASSERT_TRUE(heapLock(&heap, first, &data));
    // A request of 40 gets a payload of 44, so writing 48 bytes covers exactly the 4-byte footer
    // guard and stops short of the next block's header.
    memset(data, 0x55, 48);  // overruns into the footer guard
    // Unlocking succeeds despite the damage, which only comes to light at the next lock or
    // validation.
    ASSERT_TRUE(heapUnlock(&heap, first));

    DebugCapture capture;
    EXPECT_FALSE(heapValidate(&heap));
    EXPECT_TRUE(capture.contains("Bad guard end detected during validate.\n"));
    capture.clear();
    EXPECT_FALSE(heapLock(&heap, first, &data));
    EXPECT_EQ(capture.text(), "Heap Error: Bad guard end detected during lock.\n");

    // Flipping every bit of the first byte is sure to change the begin guard, whatever its value.
    heap.handles[second].block[0] ^= 0xFF;
    capture.clear();
    EXPECT_FALSE(heapLock(&heap, second, &data));
    EXPECT_EQ(capture.text(), "Heap Error: Bad guard begin detected during lock.\n");
}

TEST_F(HeapTest, ValidateReportsCountsThatDisagreeWithTheArena)
{
    struct Case {
        int Heap::*field;
        const char *message;
    };

    // One counter is put out of step per pass, so each message is tied to its own field.
    const Case cases[] = {
        { &Heap::freeBytes, "Invalid size of free blocks.\n" },
        { &Heap::moveableBytes, "Invalid size of moveable blocks.\n" },
        { &Heap::lockedBytes, "Invalid size of locked blocks.\n" },
        { &Heap::systemBlockCount, "Invalid number of system blocks.\n" },
        { &Heap::systemBytes, "Invalid size of system blocks.\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(heapInit(&heap, 1024));
        allocate(40);
        // The member access binds tighter than the pointer-to-member operator, so this reads as
        // heap.*(c.field).
        heap.*c.field += 4;
        DebugCapture capture;
        EXPECT_FALSE(heapValidate(&heap));
        EXPECT_TRUE(capture.contains(c.message));
        heap.*c.field -= 4;
        // Passing again once the counter is restored shows that the counter alone caused the
        // failure and that validation changed nothing.
        EXPECT_TRUE(heapValidate(&heap));
        heapFree(&heap);
    }
}

TEST_F(HeapTest, HandlesGrowAndHeapsShareTheirScratchSpace)
{
    Heap other;
    ASSERT_TRUE(heapInit(&heap, 64 << 10));
    ASSERT_TRUE(heapInit(&other, 4096));
    std::vector<int> handles;
    for (int index = 0; index < 100; index++) {
        handles.push_back(allocate(index));
    }
    // The table starts with 64 slots, so the 65th allocation has to enlarge it while the handles
    // given out earlier stay valid.
    EXPECT_EQ(heap.handleCount, 128);
    EXPECT_EQ(handles[99], 99);

    // Freeing one heap leaves the other's searches working.
    ASSERT_TRUE(heapFree(&other));
    for (int index = 0; index < 100; index += 2) {
        ASSERT_TRUE(heapBlockDeallocate(&heap, &handles[index]));
    }
    int again = allocate(1000);
    // All even slots were freed, and the lowest of them is reused first.
    EXPECT_EQ(again, 0);  // the first unused slot
    EXPECT_TRUE(heapValidate(&heap));
}

TEST_F(HeapTest, FreeReleasesEveryBlockIncludingSystemOnes)
{
    // The test compares against this starting count rather than zero, as blocks may already be
    // held elsewhere. It is taken before heapInit, so everything the heap obtains must be given
    // back.
    int before = gMemoryBlocksCurrentCount;
    ASSERT_TRUE(heapInit(&heap, 1024));
    // 5000 bytes cannot fit in an arena of 1025, so both blocks come from system memory. One is
    // locked below, so that heapFree meets both states.
    int unlockedSystem = allocate(5000, 0);
    int lockedSystem = allocate(5000, 0);
    unsigned char *data;
    ASSERT_TRUE(heapLock(&heap, lockedSystem, &data));
    EXPECT_EQ(heap.systemBlockCount, 2);
    ASSERT_TRUE(heapFree(&heap));
    EXPECT_EQ(gMemoryBlocksCurrentCount, before);
    EXPECT_TRUE(heapFree(&heap));  // twice is harmless
    EXPECT_FALSE(heapFree(nullptr));
    EXPECT_FALSE(heapInit(nullptr, 1024));
    (void)unlockedSystem;
}

// Many random operations with the heap checked after each: contents survive every move.
TEST_F(HeapTest, RandomOperationsKeepTheHeapConsistent)
{
    for (int seed : { 1, 2, 3 }) {
        SCOPED_TRACE(seed);
        // The standard fixes the output of mt19937 for a given seed, and plain remainders keep the
        // derived values the same everywhere, so a failing step can be replayed.
        std::mt19937 random((unsigned)seed);
        ASSERT_TRUE(heapInit(&heap, 32 << 10));

        // The test's own record of a live block. lockedAt counts only while locked is true, and
        // unlockedAt is the payload address at the last unlock, against which a move is noticed.
        struct Block {
            int size;
            int tag;
            bool locked;
            unsigned char *lockedAt;
            unsigned char *unlockedAt;
        };

        std::map<int, Block> blocks;
        int nextTag = 1;
        int moves = 0;
        int systemAllocations = 0;

        for (int step = 0; step < 3000; step++) {
            int choice = (int)(random() % 10);
            // Choices 0 to 3 allocate, 4 to 6 toggle the lock and 7 to 9 free. With no blocks to
            // pick from, every choice allocates.
            if (choice < 4 || blocks.empty()) {
                // One request in eight ranges up to 5999 bytes, to force compaction and system
                // memory, and the others stay below 400.
                int size = (int)(random() % 8 == 0 ? random() % 6000 : random() % 400);
                int arenaOnly = (int)(random() % 4 != 0);
                int handleIndex = -1;
                if (heapBlockAllocate(&heap, &handleIndex, size, arenaOnly)) {
                    // A handle still in use must not be given out a second time.
                    ASSERT_EQ(blocks.count(handleIndex), 0u);
                    unsigned char *data;
                    ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
                    fill(data, size, nextTag);
                    ASSERT_TRUE(heapUnlock(&heap, handleIndex));
                    blocks[handleIndex] = { size, nextTag++, false, nullptr, data };
                    systemAllocations += heap.handles[handleIndex].state == 4;
                } else {
                    // Without the arena-only restriction a request is expected to succeed, through
                    // system memory if need be.
                    ASSERT_EQ(arenaOnly, 1);
                }
            } else {
                auto it = blocks.begin();
                std::advance(it, random() % blocks.size());
                int handleIndex = it->first;
                Block &block = it->second;
                if (choice < 7) {
                    if (block.locked) {
                        ASSERT_TRUE(holds(block.lockedAt, block.size, block.tag));
                        ASSERT_TRUE(heapUnlock(&heap, handleIndex));
                        block.locked = false;
                        block.unlockedAt = block.lockedAt;
                    } else {
                        unsigned char *data;
                        ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
                        ASSERT_TRUE(holds(data, block.size, block.tag));
                        // Adds one if the block was moved at some point since its last unlock.
                        moves += data != block.unlockedAt;
                        block.locked = true;
                        block.lockedAt = data;
                    }
                } else if (!block.locked) {
                    ASSERT_TRUE(heapBlockDeallocate(&heap, &handleIndex));
                    // The erase comes last because it invalidates both the iterator and the block
                    // reference.
                    blocks.erase(it);
                }
            }
            ASSERT_TRUE(heapValidate(&heap)) << "step " << step;

            // Locked blocks never move.
            for (auto &[handleIndex, block] : blocks) {
                if (block.locked) {
                    ASSERT_EQ(payloadOf(&heap, handleIndex), block.lockedAt);
                }
            }
        }

        for (auto &[handleIndex, block] : blocks) {
            // A block that is already locked would refuse a second lock, so its recorded address
            // is used instead.
            unsigned char *data = block.lockedAt;
            if (!block.locked) {
                ASSERT_TRUE(heapLock(&heap, handleIndex, &data));
            }
            EXPECT_TRUE(holds(data, block.size, block.tag));
        }
        // These two checks keep the test from passing without having exercised the fallback and
        // the moves at all.
        EXPECT_GT(systemAllocations, 0);
        EXPECT_GT(moves, 0);
        // By now every remaining block is locked, and heapFree must still release them all before
        // the next seed starts over.
        heapFree(&heap);
    }
}

}  // namespace
