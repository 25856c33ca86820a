/*
 * Turns pointers into integers and back through one process-wide map: ptrToInt stores, intToPtr
 * looks up. The map holds the bare address, so an entry stays until a fetch with remove, whatever
 * happens to the object.
 */
#include "pointer_registry.h"

PointerRegistry *PointerRegistry::shared()
{
    static PointerRegistry sharedRegistry;
    return &sharedRegistry;
}

int PointerRegistry::store(void *ptr)
{
    if (ptr == nullptr) {
        return 0;
    }
    int ref = mNextRef++;
    mMap[ref] = ptr;
    return ref;
}

void *PointerRegistry::fetch(int ref, bool remove)
{
    if (ref == 0) {
        return nullptr;
    }
    auto it = mMap.find(ref);
    if (it == mMap.end()) {
        return nullptr;
    }
    void *ptr = it->second;
    if (remove) {
        mMap.erase(it);
    }
    return ptr;
}

int ptrToInt(void *ptr)
{
    return PointerRegistry::shared()->store(ptr);
}

void *intToPtr(int ref, bool remove)
{
    return PointerRegistry::shared()->fetch(ref, remove);
}
