#pragma once
// Named closed polygons in window coordinates: bounds, centre and the point test.

struct Program;

static constexpr int REGION_NAME_SIZE = 32;

struct RegionPoint {
    int x;
    int y;
};

struct Region {
    char name[REGION_NAME_SIZE];
    RegionPoint *points;  // count points, then a closing copy of the first
    int minX;             // bounding box, edges inclusive
    int minY;
    int maxX;
    int maxY;
    int centerX;
    int centerY;
    int count;
    int capacity;  // point places allocated
    Program *program;
    int procs[4];       // press, release, on, off
    int rightProcs[2];  // right-button press, release
    int mouseInside;
    int enterPending;
    int flags;
    void *userData;
};

// A new region's box holds every point until _regionSetBound runs.
Region *regionCreate(int pointCount);
void regionDelete(Region *region);

void regionAddPoint(Region *region, int x, int y);
void _regionSetBound(Region *region);
bool regionContainsPoint(Region *region, int x, int y);

void regionSetName(Region *region, const char *name);  // null makes it empty
const char *regionGetName(Region *region);             // "<null>" for a null region
void *regionGetUserData(Region *region);
void regionSetUserData(Region *region, void *data);
void regionAddFlag(Region *region, int bits);
