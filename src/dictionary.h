#pragma once
// Sorted string-keyed map with fixed-size values; configurations are built from it.
#include <stddef.h>
#include <stdint.h>

#include "memory.h"

static constexpr uint32_t DICTIONARY_MARKER = 0xFEBAFEBA;

typedef int(DictionaryReadProc)(void *stream, void *buffer, unsigned int size, int a4);
typedef int(DictionaryWriteProc)(void *stream, void *buffer, unsigned int size, int a4);

// Kept for streaming procedures that nothing calls; a dictionary made without them holds zeros.
struct DictionaryIO {
    DictionaryReadProc *readProc;
    DictionaryWriteProc *writeProc;
    int field_8;
    int field_C;
    int field_10;
};

struct DictionaryEntry {
    char *key;    // own copy
    void *value;  // own block of valueSize bytes, or null
};

// Entries sorted by key in compat_stricmp order, no two keys equal.
struct Dictionary {
    uint32_t marker;  // DICTIONARY_MARKER while initialised
    int entriesLength;
    int entriesCapacity;
    size_t valueSize;  // 0: entries carry no value
    DictionaryIO io;
    DictionaryEntry *entries;
};

int dictionaryInit(Dictionary *dictionary, int initialCapacity, size_t valueSize, DictionaryIO *io);
int dictionaryFree(Dictionary *dictionary);  // clears the structure, marker included

// Index of the entry, or -1; the caller reads or replaces the entry's value block in place.
int dictionaryGetIndexByKey(Dictionary *dictionary, const char *key);
// Copies key and valueSize bytes of value (no value block for null); -1 for a present key.
int dictionaryAddValue(Dictionary *dictionary, const char *key, const void *value);
int dictionaryRemoveValue(Dictionary *dictionary, const char *key);

// Null procedures restore the runtime library's allocator.
void dictionarySetMemoryProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc);
