/*
 * Points the dictionary code and the memory manager at the same internal allocator; the three
 * wrappers add nothing of their own to its calls.
 */
#include "game_memory.h"

#include "dictionary.h"
#include "memory.h"

int gameMemoryInit()
{
    dictionarySetMemoryProcs(internal_malloc, internal_realloc, internal_free);
    memoryManagerSetProcs(gameMemoryMalloc, gameMemoryRealloc, gameMemoryFree);
    return 0;
}

void *gameMemoryMalloc(size_t size)
{
    return internal_malloc(size);
}

void *gameMemoryRealloc(void *ptr, size_t size)
{
    return internal_realloc(ptr, size);
}

void gameMemoryFree(void *ptr)
{
    internal_free(ptr);
}
