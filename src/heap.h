#pragma once
// Handle heap: one arena of blocks reached only through handle indexes, so unlocked blocks
// can move when a request needs a bigger free block; system memory backs what the arena can't.

// Block and handle states; bit 2 is the lock bit, bit 4 the system bit.
static constexpr int HEAP_HANDLE_STATE_UNUSED = -1;
static constexpr int HEAP_BLOCK_STATE_FREE = 0;
static constexpr int HEAP_BLOCK_STATE_MOVEABLE = 1;
static constexpr int HEAP_BLOCK_STATE_LOCKED = 2;
static constexpr int HEAP_BLOCK_STATE_SYSTEM = 4;

// Block layout, in the arena and for system blocks alike (the arena is walked by it):
// u32 0xDEADC0DE, i32 payload size, i32 state, i32 handle index (-1 when free), payload,
// u32 0xACDCACDC. Blocks lie back to back and may sit at any byte address.
static constexpr unsigned int HEAP_BLOCK_HEADER_GUARD = 0xDEADC0DE;
static constexpr unsigned int HEAP_BLOCK_FOOTER_GUARD = 0xACDCACDC;
static constexpr int HEAP_BLOCK_HEADER_SIZE = 16;
static constexpr int HEAP_BLOCK_OVERHEAD = 20;

struct HeapHandle {
    int state;
    unsigned char *block;  // the block's header; null when unused
};

struct Heap {
    int arenaSize;
    int freeBlockCount;
    int moveableBlockCount;
    int lockedBlockCount;
    int systemBlockCount;
    int handleCount;
    int freeBytes;  // payload sums per state
    int moveableBytes;
    int lockedBytes;
    int systemBytes;
    HeapHandle *handles;
    unsigned char *arena;
};

// The arena takes size + size / 1024 bytes. False for a null heap or when memory runs out.
bool heapInit(Heap *heap, int size);
bool heapFree(Heap *heap);

// Sizes round up to the next multiple of 4 above them (12 takes 16). arenaOnly 1 forbids a
// system block; any other value allows one. The new block is unlocked and may move at any later
// allocation in the same heap.
bool heapBlockAllocate(Heap *heap, int *handleIndexPtr, int size, int arenaOnly);

// Frees an unlocked block and its handle; *handleIndexPtr itself is left as it was.
bool heapBlockDeallocate(Heap *heap, int *handleIndexPtr);

// The payload address holds until the block is unlocked.
bool heapLock(Heap *heap, int handleIndex, unsigned char **dataPtr);
bool heapUnlock(Heap *heap, int handleIndex);

// Walks the arena and the system blocks and logs the first inconsistency found.
bool heapValidate(Heap *heap);
