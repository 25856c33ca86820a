#pragma once
// Guarded heap blocks with running statistics, and the fail-stop allocators.
#include <stddef.h>
#include <stdint.h>

typedef void *(MallocProc)(size_t size);
typedef void *(ReallocProc)(void *ptr, size_t size);
typedef void(FreeProc)(void *ptr);

// Layout of a guarded block: u32 total size, u32 0xFEEDFACE, payload with 1..4 bytes of slack,
// u32 0xBEEFCAFE at start + total - 4. Callers get start + 8.
static constexpr uint32_t MEMORY_HEADER_GUARD = 0xFEEDFACE;
static constexpr uint32_t MEMORY_FOOTER_GUARD = 0xBEEFCAFE;

// For inspection only; sizes count whole blocks (header, slack and footer).
extern int gMemoryBlocksCurrentCount;
extern int gMemoryBlockMaximumCount;
extern uint32_t gMemoryBlocksCurrentSize;
extern uint32_t gMemoryBlocksMaximumSize;

void *internal_malloc(size_t size);                 // null for 0 bytes or on failure
void *internal_realloc(void *ptr, size_t size);     // size 0 frees; failure keeps ptr valid
void internal_free(void *ptr);                      // null is ignored; damaged guards are logged
char *internal_strdup(const char *string);          // null for null
uint32_t memoryBlockTotalSize(size_t payloadSize);  // bytes a guarded block of that payload takes

// These end the process with a message instead of returning null.
void *internal_malloc_safe(size_t size, const char *file, int line);
void *internal_realloc_safe(void *ptr, size_t size, const char *file, int line);
void internal_free_safe(void *ptr, const char *file, int line);
void *internal_calloc_safe(int count, int size, const char *file, int line);
char *strdup_safe(const char *string, const char *file, int line);

void memoryManagerSetProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc);
