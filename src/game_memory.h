#pragma once
// Start-up glue: from here on every allocator of the engine hands out guarded blocks.
#include <stddef.h>

int gameMemoryInit();  // always 0
void *gameMemoryMalloc(size_t size);
void *gameMemoryRealloc(void *ptr, size_t size);
void gameMemoryFree(void *ptr);
