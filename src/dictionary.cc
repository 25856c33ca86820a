#include "dictionary.h"

#include <stdlib.h>

static void *dictionaryMallocDefaultImpl(size_t size);
static void *dictionaryReallocDefaultImpl(void *ptr, size_t size);
static void dictionaryFreeDefaultImpl(void *ptr);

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

void dictionarySetMemoryProcs(MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc)
{
    if (mallocProc == nullptr || reallocProc == nullptr || freeProc == nullptr) {
        mallocProc = dictionaryMallocDefaultImpl;
        reallocProc = dictionaryReallocDefaultImpl;
        freeProc = dictionaryFreeDefaultImpl;
    }
    gDictionaryMallocProc = mallocProc;
    gDictionaryReallocProc = reallocProc;
    gDictionaryFreeProc = freeProc;
}
