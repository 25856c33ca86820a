#pragma once
// Small integer handles for pointers, for callback interfaces that carry a file as an int.
#include <unordered_map>

class PointerRegistry {
public:
    static PointerRegistry *shared();

    int store(void *ptr);  // 0 for null; handles start at 1 and are never reused
    // Null for 0 or an unknown handle; with remove the handle is forgotten after the look-up.
    void *fetch(int ref, bool remove = false);

private:
    std::unordered_map<int, void *> mMap;
    int mNextRef = 1;
};

int ptrToInt(void *ptr);
void *intToPtr(int ref, bool remove = false);
