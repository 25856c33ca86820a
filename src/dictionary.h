#pragma once
// Sorted string-keyed map with fixed-size values; configurations are built from it.
#include "memory.h"

// Null procedures restore the runtime library's allocator.
void dictionarySetMemoryProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc);
