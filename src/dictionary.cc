/*
 * Implements a map as one array of entries kept sorted by key without regard to case, so lookups
 * are binary searches and inserts and removals shift the tail. The public calls that work on an
 * existing dictionary first check its marker, which is set only after a successful dictionaryInit
 * and cleared by dictionaryFree. Keys, values and the array all come from three replaceable
 * allocator procedures shared by all dictionaries.
 */
#include "dictionary.h"

#include <stdlib.h>
#include <string.h>

#include "compat.h"

static void *dictionaryMallocDefaultImpl(size_t size);
static void *dictionaryReallocDefaultImpl(void *ptr, size_t size);
static void dictionaryFreeDefaultImpl(void *ptr);

// The three must belong to one allocator, since a block from one is resized or freed by another.
static MallocProc *gDictionaryMallocProc = dictionaryMallocDefaultImpl;
static ReallocProc *gDictionaryReallocProc = dictionaryReallocDefaultImpl;
static FreeProc *gDictionaryFreeProc = dictionaryFreeDefaultImpl;

static void *dictionaryMallocDefaultImpl(size_t size)
{
    return malloc(size);
}

static void *dictionaryReallocDefaultImpl(void *ptr, size_t size)
{
    return realloc(ptr, size);
}

static void dictionaryFreeDefaultImpl(void *ptr)
{
    free(ptr);
}

// Binary search; on a miss *indexPtr is the insertion index that keeps the order.
static bool dictionaryFind(Dictionary *dictionary, const char *key, int *indexPtr)
{
    // Searching "d" in a, c, e: mid 1 is smaller, so low becomes 2; mid 2 is larger, so high
    // becomes 1. The loop ends with low at 2, the place before "e".
    int low = 0;
    int high = dictionary->entriesLength - 1;
    while (low <= high) {
        // Written this way, the sum can't overflow as low + high could.
        int mid = low + (high - low) / 2;
        int cmp = compat_stricmp(key, dictionary->entries[mid].key);
        if (cmp == 0) {
            *indexPtr = mid;
            return true;
        }
        if (cmp < 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    *indexPtr = low;
    return false;
}

// Sets up an empty dictionary; whatever the structure held before is overwritten, not freed.
// Capacity 0 allocates nothing and leaves the first block to dictionaryAddValue.
int dictionaryInit(Dictionary *dictionary, int initialCapacity, size_t valueSize, DictionaryIO *io)
{
    if (dictionary == nullptr || initialCapacity < 0) {
        return -1;
    }

    // Stays 0 until the end, so after a failed allocation the other calls reject the structure.
    dictionary->marker = 0;
    dictionary->entriesLength = 0;
    dictionary->entriesCapacity = initialCapacity;
    dictionary->valueSize = valueSize;
    if (io != nullptr) {
        dictionary->io = *io;
    } else {
        memset(&(dictionary->io), 0, sizeof(dictionary->io));
    }
    dictionary->entries = nullptr;

    if (initialCapacity != 0) {
        if ((size_t)initialCapacity > SIZE_MAX / sizeof(DictionaryEntry)) {
            return -1;
        }
        dictionary->entries = (DictionaryEntry *)gDictionaryMallocProc(
            sizeof(DictionaryEntry) * (size_t)initialCapacity);
        if (dictionary->entries == nullptr) {
            return -1;
        }
    }

    dictionary->marker = DICTIONARY_MARKER;
    return 0;
}

int dictionaryFree(Dictionary *dictionary)
{
    if (dictionary == nullptr || dictionary->marker != DICTIONARY_MARKER) {
        return -1;
    }

    for (int index = 0; index < dictionary->entriesLength; index++) {
        DictionaryEntry *entry = &(dictionary->entries[index]);
        gDictionaryFreeProc(entry->key);
        if (entry->value != nullptr) {
            gDictionaryFreeProc(entry->value);
        }
    }

    if (dictionary->entries != nullptr) {
        gDictionaryFreeProc(dictionary->entries);
    }

    // With the marker gone, a second call returns -1 instead of freeing again.
    memset(dictionary, 0, sizeof(*dictionary));
    return 0;
}

// The index holds only until the next add or removal, which may shift the entries.
int dictionaryGetIndexByKey(Dictionary *dictionary, const char *key)
{
    if (dictionary == nullptr || key == nullptr || dictionary->marker != DICTIONARY_MARKER) {
        return -1;
    }

    int index;
    if (!dictionaryFind(dictionary, key, &index)) {
        return -1;
    }
    return index;
}

// Inserts a new key and never overwrites: a key that differs only in case counts as present. All
// allocation comes before the shift, so a failure leaves the entries as they were, though the
// capacity may have grown.
int dictionaryAddValue(Dictionary *dictionary, const char *key, const void *value)
{
    if (dictionary == nullptr || key == nullptr || dictionary->marker != DICTIONARY_MARKER) {
        return -1;
    }

    int newIndex;
    if (dictionaryFind(dictionary, key, &newIndex)) {
        return -1;
    }

    if (dictionary->entriesLength == dictionary->entriesCapacity) {
        // The largest length let through is 1073741822, which doubles to 2147483646 and still fits
        // an int.
        if (dictionary->entriesLength > (INT32_MAX - 2) / 2) {
            return -1;
        }
        // Capacity grows 0, 2, 6, 14; the added 2 gets it off zero.
        int newCapacity = dictionary->entriesLength * 2 + 2;
        if ((size_t)newCapacity > SIZE_MAX / sizeof(DictionaryEntry)) {
            return -1;
        }
        DictionaryEntry *entries = (DictionaryEntry *)gDictionaryReallocProc(
            dictionary->entries, sizeof(DictionaryEntry) * (size_t)newCapacity);
        if (entries == nullptr) {
            return -1;
        }
        dictionary->entries = entries;
        dictionary->entriesCapacity = newCapacity;
    }

    size_t keyLength = strlen(key);
    char *keyCopy = (char *)gDictionaryMallocProc(keyLength + 1);
    if (keyCopy == nullptr) {
        return -1;
    }
    memcpy(keyCopy, key, keyLength + 1);

    void *valueCopy = nullptr;
    if (value != nullptr && dictionary->valueSize != 0) {
        valueCopy = gDictionaryMallocProc(dictionary->valueSize);
        if (valueCopy == nullptr) {
            gDictionaryFreeProc(keyCopy);
            return -1;
        }
        memcpy(valueCopy, value, dictionary->valueSize);
    }

    // Opens a gap at the insertion index. The ranges overlap, hence memmove; at the end of the
    // array it moves nothing.
    memmove(&(dictionary->entries[newIndex + 1]), &(dictionary->entries[newIndex]),
        sizeof(DictionaryEntry) * (size_t)(dictionary->entriesLength - newIndex));
    dictionary->entries[newIndex].key = keyCopy;
    dictionary->entries[newIndex].value = valueCopy;
    dictionary->entriesLength++;
    return 0;
}

// Frees the entry's blocks and closes the gap. The capacity stays, so a later add can reuse the
// room.
int dictionaryRemoveValue(Dictionary *dictionary, const char *key)
{
    if (dictionary == nullptr || key == nullptr || dictionary->marker != DICTIONARY_MARKER) {
        return -1;
    }

    int index;
    if (!dictionaryFind(dictionary, key, &index)) {
        return -1;
    }

    DictionaryEntry *entry = &(dictionary->entries[index]);
    gDictionaryFreeProc(entry->key);
    if (entry->value != nullptr) {
        gDictionaryFreeProc(entry->value);
    }

    memmove(&(dictionary->entries[index]), &(dictionary->entries[index + 1]),
        sizeof(DictionaryEntry) * (size_t)(dictionary->entriesLength - index - 1));
    dictionary->entriesLength--;
    return 0;
}

// Call this before any dictionary holds memory: live blocks would otherwise go to a different
// allocator's free.
void dictionarySetMemoryProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc)
{
    // One missing procedure replaces all three, so defaults and custom ones are never mixed.
    if (mallocProc == nullptr || reallocProc == nullptr || freeProc == nullptr) {
        mallocProc = dictionaryMallocDefaultImpl;
        reallocProc = dictionaryReallocDefaultImpl;
        freeProc = dictionaryFreeDefaultImpl;
    }
    gDictionaryMallocProc = mallocProc;
    gDictionaryReallocProc = reallocProc;
    gDictionaryFreeProc = freeProc;
}
