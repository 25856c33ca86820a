/*
 * Two heap layers share this code. The guarded one wraps malloc in a header and a footer, keeps
 * block and byte statistics, and reports failure with null. The fail-stop one calls through three
 * replaceable function pointers, which are plain malloc, realloc and free until
 * memoryManagerSetProcs changes them, and ends the process when a request cannot be met. By
 * default it adds no guards, so a block must go back through the layer that allocated it.
 */
#include "memory.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "debug.h"
#include "fatal.h"

// A guarded block, one malloc each:
//   +0  u32 total size (header, payload, slack and footer)
//   +4  u32 0xFEEDFACE
//   +8  payload: n bytes, then 1..4 bytes of slack
//   +total-4  u32 0xBEEFCAFE

static constexpr size_t MEMORY_HEADER_SIZE = 8;
// The size word is 32-bit: larger requests cannot be described.
static constexpr size_t MEMORY_MAX_PAYLOAD = UINT32_MAX - 16;

static void *memoryManagerDefaultMallocImpl(size_t size);
static void *memoryManagerDefaultReallocImpl(void *ptr, size_t size);
static void memoryManagerDefaultFreeImpl(void *ptr);

int gMemoryBlocksCurrentCount;
int gMemoryBlockMaximumCount;
uint32_t gMemoryBlocksCurrentSize;
uint32_t gMemoryBlocksMaximumSize;

// The three pointers form one set: a block from the first must be acceptable to the other two.
static MallocProc *gMemoryManagerMallocProc = memoryManagerDefaultMallocImpl;
static ReallocProc *gMemoryManagerReallocProc = memoryManagerDefaultReallocImpl;
static FreeProc *gMemoryManagerFreeProc = memoryManagerDefaultFreeImpl;
// Holds the last message after memoryManagerPrintError returns, so that fatalExit can be given the
// same text that was printed.
static char gMemoryManagerErrorText[256];

// Going through memcpy makes the read valid whatever the alignment or type of the memory.
static uint32_t readWord(const unsigned char *at)
{
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

static void writeWord(unsigned char *at, uint32_t value)
{
    memcpy(at, &value, sizeof(value));
}

// Rounds so that the footer lands on a multiple of 4 with at least one slack byte before it: 3
// bytes give (15 & ~3) + 4 = 16, slack 1; 4 bytes give 16 + 4 = 20, slack 4. Callers check
// MEMORY_MAX_PAYLOAD first, which keeps the result within 32 bits.
uint32_t memoryBlockTotalSize(size_t payloadSize)
{
    return (uint32_t)(((payloadSize + 12) & ~(size_t)3) + 4);
}

// Needed after a realloc too, since the size word and the footer's place change with the block.
static void *memoryBlockStamp(unsigned char *block, uint32_t total)
{
    writeWord(block, total);
    writeWord(block + 4, MEMORY_HEADER_GUARD);
    writeWord(block + total - 4, MEMORY_FOOTER_GUARD);
    return block + MEMORY_HEADER_SIZE;
}

// Leaves the block count to internal_malloc, because a realloc changes the bytes but not the
// number of blocks.
static void memoryStatsAdd(uint32_t total)
{
    gMemoryBlocksCurrentSize += total;
    if (gMemoryBlocksCurrentSize > gMemoryBlocksMaximumSize) {
        gMemoryBlocksMaximumSize = gMemoryBlocksCurrentSize;
    }
}

// Returns the block's total size when its header can be trusted, else 0. The size word
// of a stomped header may be anything, so the footer is only looked for behind a good one.
static uint32_t memoryBlockCheck(unsigned char *block)
{
    if (readWord(block + 4) != MEMORY_HEADER_GUARD) {
        debugPrint("Memory header stomped.\n");
        return 0;
    }

    uint32_t total = readWord(block);
    if (readWord(block + total - 4) != MEMORY_FOOTER_GUARD) {
        debugPrint("Memory footer stomped.\n");
    }
    // Footer damage is logged, yet the size is still returned, so the caller can take the block
    // out of the statistics.
    return total;
}

void *internal_malloc(size_t size)
{
    if (size == 0 || size > MEMORY_MAX_PAYLOAD) {
        return nullptr;
    }

    uint32_t total = memoryBlockTotalSize(size);
    unsigned char *block = (unsigned char *)malloc(total);
    if (block == nullptr) {
        return nullptr;
    }

    // Counted only once malloc has succeeded, so a failed request leaves the statistics alone.
    gMemoryBlocksCurrentCount++;
    if (gMemoryBlocksCurrentCount > gMemoryBlockMaximumCount) {
        gMemoryBlockMaximumCount = gMemoryBlocksCurrentCount;
    }
    memoryStatsAdd(total);
    return memoryBlockStamp(block, total);
}

void internal_free(void *ptr)
{
    if (ptr == nullptr) {
        return;
    }

    // The caller holds start + 8; free needs the start that malloc returned.
    unsigned char *block = (unsigned char *)ptr - MEMORY_HEADER_SIZE;
    uint32_t total = memoryBlockCheck(block);
    gMemoryBlocksCurrentSize -= total;
    gMemoryBlocksCurrentCount--;
    free(block);
}

// Null acts as internal_malloc and size 0 as internal_free. When the request is too large or
// realloc fails, the old block, its guards and the statistics stay as they were.
void *internal_realloc(void *ptr, size_t size)
{
    if (ptr == nullptr) {
        return internal_malloc(size);
    }

    if (size == 0) {
        internal_free(ptr);
        return nullptr;
    }

    if (size > MEMORY_MAX_PAYLOAD) {
        debugPrint("%s,%u: ", __FILE__, __LINE__);
        debugPrint("Realloc failure.\n");
        return nullptr;
    }

    unsigned char *block = (unsigned char *)ptr - MEMORY_HEADER_SIZE;
    // Must be read before realloc, which may release the old block.
    uint32_t oldTotal = memoryBlockCheck(block);
    uint32_t total = memoryBlockTotalSize(size);
    unsigned char *resized = (unsigned char *)realloc(block, total);
    if (resized == nullptr) {
        debugPrint("%s,%u: ", __FILE__, __LINE__);
        debugPrint("Realloc failure.\n");
        return nullptr;
    }

    // Old bytes go out before the new ones come in, so growing from 16 to 20 raises the total by 4
    // and the maximum does not count both blocks.
    gMemoryBlocksCurrentSize -= oldTotal;
    memoryStatsAdd(total);
    return memoryBlockStamp(resized, total);
}

// The copy is a guarded block and is released with internal_free.
char *internal_strdup(const char *string)
{
    if (string == nullptr) {
        return nullptr;
    }

    size_t length = strlen(string);
    char *copy = (char *)internal_malloc(length + 1);
    if (copy != nullptr) {
        memcpy(copy, string, length + 1);
    }
    return copy;
}

static void *memoryManagerDefaultMallocImpl(size_t size)
{
    return malloc(size);
}

static void *memoryManagerDefaultReallocImpl(void *ptr, size_t size)
{
    return realloc(ptr, size);
}

static void memoryManagerDefaultFreeImpl(void *ptr)
{
    free(ptr);
}

static int memoryManagerDefaultPrintErrorImpl(const char *text)
{
    return printf("%s", text);
}

// Text beyond 255 characters is cut off in the buffer; the returned length is that of the uncut
// text.
static int memoryManagerPrintError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int length = vsnprintf(gMemoryManagerErrorText, sizeof(gMemoryManagerErrorText), format, args);
    va_end(args);
    memoryManagerDefaultPrintErrorImpl(gMemoryManagerErrorText);
    return length;
}

[[noreturn]] static void memoryManagerFatalAllocationError(
    const char *name, size_t size, const char *file, int line)
{
    memoryManagerPrintError("%s: Error allocating block of size %ld (%x), %s %d\n", name,
        (long)size, (unsigned)size, file, line);
    // Pushes the buffered message out before the process ends.
    fflush(stdout);
    fatalExit(1, gMemoryManagerErrorText);
}

// A request of no bytes still gets a block, so a valid call never reads as exhaustion.
static size_t memoryManagerRequestSize(size_t size)
{
    return size != 0 ? size : 1;
}

// The caller's own size, not the adjusted one, goes into the error text, so a failed request for 0
// bytes reports 0.
void *internal_malloc_safe(size_t size, const char *file, int line)
{
    void *ptr = gMemoryManagerMallocProc(memoryManagerRequestSize(size));
    if (ptr == nullptr) {
        memoryManagerFatalAllocationError("malloc", size, file, line);
    }
    return ptr;
}

// Unlike internal_realloc, size 0 does not free: it becomes 1 byte, since realloc may answer 0
// with null, which would look like a failure here.
void *internal_realloc_safe(void *ptr, size_t size, const char *file, int line)
{
    ptr = gMemoryManagerReallocProc(ptr, memoryManagerRequestSize(size));
    if (ptr == nullptr) {
        memoryManagerFatalAllocationError("realloc", size, file, line);
    }
    return ptr;
}

// Null ends the process here, whereas internal_free ignores it.
void internal_free_safe(void *ptr, const char *file, int line)
{
    if (ptr == nullptr) {
        memoryManagerPrintError("free: free of a null ptr, %s %d\n", file, line);
        fflush(stdout);
        fatalExit(1, gMemoryManagerErrorText);
    }
    gMemoryManagerFreeProc(ptr);
}

// The division tests the product without computing it: for 70000 items of 40000 bytes, INT_MAX /
// 40000 is 53687, so the request is refused. Testing size for 0 first avoids dividing by zero.
void *internal_calloc_safe(int count, int size, const char *file, int line)
{
    // Negative or overflowing products would otherwise become a small block.
    if (count < 0 || size < 0 || (size != 0 && count > INT_MAX / size)) {
        memoryManagerFatalAllocationError("calloc", (size_t)count * (size_t)size, file, line);
    }

    size_t bytes = (size_t)count * (size_t)size;
    void *ptr = gMemoryManagerMallocProc(memoryManagerRequestSize(bytes));
    if (ptr == nullptr) {
        memoryManagerFatalAllocationError("calloc", bytes, file, line);
    }
    memset(ptr, 0, bytes);
    return ptr;
}

// The string must not be null. Its size includes the terminator and so is at least 1, which is why
// it needs no adjusting.
char *strdup_safe(const char *string, const char *file, int line)
{
    size_t size = strlen(string) + 1;
    char *copy = (char *)gMemoryManagerMallocProc(size);
    if (copy == nullptr) {
        memoryManagerFatalAllocationError("strdup", size, file, line);
    }
    memcpy(copy, string, size);
    return copy;
}

// Blocks already handed out will be resized and freed by the new functions, so switch before the
// first allocation or to a compatible set. None may be null, as they are called without a check.
void memoryManagerSetProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc)
{
    gMemoryManagerMallocProc = mallocProc;
    gMemoryManagerReallocProc = reallocProc;
    gMemoryManagerFreeProc = freeProc;
}
