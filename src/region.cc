/*
 * Collects the corners of a polygon one by one and answers whether a point lies inside it. A copy
 * of the first corner is kept behind the last, so the containment walk can read index + 1 for each
 * edge without wrapping. Adding a point leaves the box and centre as they were: _regionSetBound
 * has to run after the last point, or the quick box test will not match the outline. The functions
 * accept a null region and do nothing to it.
 */
#include "region.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "debug.h"
#include "memory.h"

// Scripts give the count; beyond this the room is made as points arrive.
static constexpr int REGION_MAX_PRESIZED_POINTS = 1 << 20;

Region *regionCreate(int pointCount)
{
    Region *region = (Region *)internal_calloc_safe(1, (int)sizeof(*region), __FILE__, __LINE__);
    region->minX = INT_MIN;
    region->minY = INT_MIN;
    region->maxX = INT_MAX;
    region->maxY = INT_MAX;

    // One place more than asked for holds the closing copy. A count of zero, below zero or above
    // the limit leaves points null, and regionAddPoint then makes the first room.
    if (pointCount > 0 && pointCount <= REGION_MAX_PRESIZED_POINTS) {
        region->capacity = pointCount + 1;
        region->points = (RegionPoint *)internal_malloc_safe(
            sizeof(*region->points) * (size_t)region->capacity, __FILE__, __LINE__);
    }
    return region;
}

// Frees the points and the region itself; userData stays with whoever set it.
void regionDelete(Region *region)
{
    if (region == nullptr) {
        debugPrint("regionDelete(): null region ptr\n");
        return;
    }
    if (region->points != nullptr) {
        internal_free_safe(region->points, __FILE__, __LINE__);
    }
    internal_free_safe(region, __FILE__, __LINE__);
}

void regionAddPoint(Region *region, int x, int y)
{
    if (region == nullptr) {
        debugPrint("regionAddPoint(): null region ptr\n");
        return;
    }

    if (region->points == nullptr) {
        region->capacity = 2;
        region->count = 0;
        region->points =
            (RegionPoint *)internal_malloc_safe(sizeof(*region->points) * 2, __FILE__, __LINE__);
    } else if (region->capacity == region->count + 1) {
        // Full means that only the closing place is left. With capacity 4 and count 3 the new
        // point takes index 3 and its closing copy needs index 4, so capacity becomes 5.
        region->capacity++;
        region->points = (RegionPoint *)internal_realloc_safe(
            region->points, sizeof(*region->points) * (size_t)region->capacity, __FILE__, __LINE__);
    }

    region->points[region->count].x = x;
    region->points[region->count].y = y;
    region->count++;
    // Written again after each append, because the new point has just overwritten the old closing
    // copy.
    region->points[region->count] = region->points[0];
}

void _regionSetBound(Region *region)
{
    if (region == nullptr) {
        return;
    }
    if (region->count < 1) {
        // An inverted box, minimum above maximum, makes regionContainsPoint reject whatever it is
        // asked.
        region->minX = INT_MAX;
        region->minY = INT_MAX;
        region->maxX = INT_MIN;
        region->maxY = INT_MIN;
        return;
    }

    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;
    // Wide sums: many far points would overflow an int, their mean never does.
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int index = 0; index < region->count; index++) {
        const RegionPoint *point = &(region->points[index]);
        minX = point->x < minX ? point->x : minX;
        minY = point->y < minY ? point->y : minY;
        maxX = point->x > maxX ? point->x : maxX;
        maxY = point->y > maxY ? point->y : maxY;
        sumX += point->x;
        sumY += point->y;
    }
    region->minX = minX;
    region->minY = minY;
    region->maxX = maxX;
    region->maxY = maxY;
    // The mean of the corners, not of the area, cut toward zero: x values 0, 0 and 10 give 3.
    region->centerX = (int)(sumX / region->count);
    region->centerY = (int)(sumY / region->count);
}

// The quadrant of a vertex around the tested point.
static int regionQuadrant(const RegionPoint *point, int x, int y)
{
    // Equal coordinates fall on the not-greater side, so a vertex has exactly one quadrant, and
    // consecutive numbers are neighbouring quadrants.
    if (point->x > x) {
        return y < point->y ? 0 : 3;
    }
    return y < point->y ? 1 : 2;
}

// Sums the quadrant changes along the closed outline; a full turn around the point is 4.
bool regionContainsPoint(Region *region, int x, int y)
{
    if (region == nullptr) {
        return false;
    }
    if (x < region->minX || x > region->maxX || y < region->minY || y > region->maxY) {
        return false;
    }
    if (region->points == nullptr || region->count < 1) {
        return false;
    }

    // For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5) the quadrants run 2, 3, 0,
    // 1, 2. The differences 1, -3, 1, 1 count as four steps of 1, so the sum is 4.
    int sum = 0;
    int previousQuadrant = regionQuadrant(&(region->points[0]), x, y);
    for (int index = 0; index < region->count; index++) {
        const RegionPoint *previous = &(region->points[index]);
        const RegionPoint *next = &(region->points[index + 1]);
        int nextQuadrant = regionQuadrant(next, x, y);
        int delta = nextQuadrant - previousQuadrant;
        switch (delta) {
            // Quadrants 0 and 3 touch, so a difference of 3 is one step back and -3 one step
            // forward.
            case 3:
                sum -= 1;
                break;
            case -3:
                sum += 1;
                break;
            case 2:
            case -2: {
                // Diagonal quadrants always differ in y, so the division is safe.
                double crossing = (double)next->x
                    - (double)(previous->x - next->x) / (double)(previous->y - next->y)
                        * (double)(next->y - y);
                // crossing is the x at which the edge meets the horizontal line through the point.
                // It tells on which side the edge passes: from quadrant 0 to 2 it goes by way of 3
                // (-2) when it passes on the right, by way of 1 (+2) otherwise.
                sum += crossing > x ? -delta : delta;
                break;
            }
            default:
                sum += delta;
                break;
        }
        previousQuadrant = nextQuadrant;
    }
    // The sign only tells the direction in which the outline was drawn; both count as inside.
    return sum == 4 || sum == -4;
}

void regionSetName(Region *region, const char *name)
{
    if (region == nullptr) {
        debugPrint("regionAddName(): null region ptr\n");
        return;
    }
    if (name == nullptr) {
        region->name[0] = '\0';
        return;
    }
    strncpy(region->name, name, REGION_NAME_SIZE - 1);
    // strncpy writes no terminator when the name fills the space, so a name is cut to 31
    // characters here.
    region->name[REGION_NAME_SIZE - 1] = '\0';
}

const char *regionGetName(Region *region)
{
    if (region == nullptr) {
        debugPrint("regionGetName(): null region ptr\n");
        return "<null>";
    }
    return region->name;
}

void *regionGetUserData(Region *region)
{
    if (region == nullptr) {
        debugPrint("regionGetUserData(): null region ptr\n");
        return nullptr;
    }
    return region->userData;
}

void regionSetUserData(Region *region, void *data)
{
    if (region == nullptr) {
        debugPrint("regionSetUserData(): null region ptr\n");
        return;
    }
    region->userData = data;
}

void regionAddFlag(Region *region, int bits)
{
    if (region != nullptr) {
        region->flags |= bits;
    }
}
