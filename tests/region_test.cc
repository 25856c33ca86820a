/*
 * Tests polygon regions: their bounding box and centre, point containment, growth of the point
 * array, names, flags and the messages logged for null regions. Most shapes go through the same
 * path of create, add points, compute the bounds, query and delete. The last test checks
 * containment against a separate crossing count in exact integers, over random star-shaped
 * outlines and random probe points.
 */
#include "region.h"

#include <limits.h>
#include <random>
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "memory.h"

namespace {

struct Point {
    int x;
    int y;
};

// Builds a region that is ready to query; the caller must pass it to regionDelete. With the
// default presized of 0 the point array has to grow as points arrive.
Region *makeRegion(const std::vector<Point> &points, int presized = 0)
{
    Region *region = regionCreate(presized);
    for (const Point &point : points) {
        regionAddPoint(region, point.x, point.y);
    }
    // The box and the centre are derived from the points, so this has to follow the last
    // regionAddPoint.
    _regionSetBound(region);
    return region;
}

TEST(RegionTest, SquareCentreEdgesAndBox)
{
    Region *square = makeRegion({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    EXPECT_EQ(square->centerX, 5);
    EXPECT_EQ(square->centerY, 5);
    EXPECT_EQ(square->minX, 0);
    EXPECT_EQ(square->maxX, 10);
    EXPECT_EQ(square->maxY, 10);

    struct Case {
        int x;
        int y;
        bool inside;
    };

    // Left and top edges count as inside, right and bottom edges as outside. Two squares that
    // share an edge therefore never both claim a point on it.
    const Case cases[] = {
        { 5, 5, true },    // centre
        { 20, 5, false },  // outside the box
        { 0, 5, true },    // left edge
        { 10, 5, false },  // right edge
        { 5, 0, true },    // top edge
        { 5, 10, false },  // bottom edge
        { 0, 0, true },
        { -1, 5, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::to_string(test.x) + "," + std::to_string(test.y));
        EXPECT_EQ(regionContainsPoint(square, test.x, test.y), test.inside);
    }
    regionDelete(square);

    // The centre is the mean of the vertices in integer division: x is (0 + 3 + 3) / 3 = 2, and y
    // is (0 + 0 + 1) / 3, which drops to 0.
    Region *triangle = makeRegion({ { 0, 0 }, { 3, 0 }, { 3, 1 } });
    EXPECT_EQ(triangle->centerX, 2);
    EXPECT_EQ(triangle->centerY, 0);
    regionDelete(triangle);
}

TEST(RegionTest, DegenerateAndUnboundedRegions)
{
    Region *single = makeRegion({ { 4, 7 } });
    EXPECT_EQ(single->minX, 4);
    EXPECT_EQ(single->maxX, 4);
    EXPECT_EQ(single->minY, 7);
    EXPECT_EQ(single->maxY, 7);
    // The point lies within its own box, yet a single vertex encloses no area.
    EXPECT_FALSE(regionContainsPoint(single, 4, 7));
    regionDelete(single);

    Region *empty = regionCreate(0);
    EXPECT_EQ(empty->points, nullptr);
    EXPECT_EQ(empty->minX, INT_MIN);
    EXPECT_EQ(empty->maxX, INT_MAX);
    // With no points to narrow it, the box ends up inverted, with its minimum at INT_MAX and its
    // maximum at INT_MIN, so no point can fall in it. Before this call it spans the whole int
    // range.
    _regionSetBound(empty);
    EXPECT_EQ(empty->minX, INT_MAX);
    EXPECT_EQ(empty->maxX, INT_MIN);
    EXPECT_FALSE(regionContainsPoint(empty, 0, 0));
    regionDelete(empty);

    // Bounds never computed: the box lets everything through to the polygon test.
    Region *unbounded = regionCreate(3);
    regionAddPoint(unbounded, 0, 0);
    regionAddPoint(unbounded, 100, 0);
    regionAddPoint(unbounded, 0, 100);
    // The slanted side is the line x + y = 100: 10 + 10 lies below it and 90 + 90 beyond it.
    EXPECT_TRUE(regionContainsPoint(unbounded, 10, 10));
    EXPECT_FALSE(regionContainsPoint(unbounded, 90, 90));
    EXPECT_FALSE(regionContainsPoint(nullptr, 0, 0));
    regionDelete(unbounded);

    // Far points whose sum leaves the int range still have their mean as centre.
    Region *far = makeRegion({ { INT_MAX - 2, 0 }, { INT_MAX, 0 }, { INT_MAX - 1, 3 } });
    EXPECT_EQ(far->centerX, INT_MAX - 1);
    EXPECT_EQ(far->centerY, 1);
    regionDelete(far);
}

TEST(RegionTest, PointsGrowTheArrayAndKeepTheClosingCopy)
{
    for (int presized : { 0, 2, 5, -3 }) {
        SCOPED_TRACE(presized);
        Region *region = regionCreate(presized);
        // One slot more than asked is reserved for the closing copy, so 5 gives 6. Zero and
        // negative sizes reserve nothing.
        EXPECT_EQ(region->capacity, presized > 0 ? presized + 1 : 0);
        for (int index = 0; index < 6; index++) {
            regionAddPoint(region, index * 10, index * index);
            EXPECT_EQ(region->count, index + 1);
            // Six points outgrow each of the starting sizes, so this also checks that every growth
            // leaves room for the closing copy.
            EXPECT_GE(region->capacity, region->count + 1);
            // The slot after the last point repeats the first one, which is (0, 0) here because
            // index 0 gives 0 for both coordinates. Each added point has to move that copy along.
            EXPECT_EQ(region->points[region->count].x, 0);
            EXPECT_EQ(region->points[region->count].y, 0);
            EXPECT_EQ(region->points[index].x, index * 10);
        }
        regionDelete(region);
    }
}

TEST(RegionTest, NamesUserDataFlagsAndNullRegions)
{
    Region *region = regionCreate(1);
    EXPECT_STREQ(regionGetName(region), "");
    std::string longName(40, 'n');
    regionSetName(region, longName.c_str());
    // A name is cut to 31 characters, so 9 of the 40 are dropped.
    EXPECT_EQ(std::string(regionGetName(region)), longName.substr(0, 31));
    regionSetName(region, nullptr);
    EXPECT_STREQ(regionGetName(region), "");
    int data = 0;
    regionSetUserData(region, &data);
    EXPECT_EQ(regionGetUserData(region), &data);
    regionAddFlag(region, 0x1);
    regionAddFlag(region, 0x4);
    // Flags accumulate: 0x1 and 0x4 together give 0x5.
    EXPECT_EQ(region->flags, 0x5);
    regionDelete(region);

    struct Case {
        const char *message;
        void (*call)();
    };

    const Case cases[] = {
        { "regionAddPoint(): null region ptr\n", [] { regionAddPoint(nullptr, 1, 2); } },
        { "regionDelete(): null region ptr\n", [] { regionDelete(nullptr); } },
        { "regionAddName(): null region ptr\n", [] { regionSetName(nullptr, "x"); } },
        { "regionGetName(): null region ptr\n",
            [] { EXPECT_STREQ(regionGetName(nullptr), "<null>"); } },
        { "regionGetUserData(): null region ptr\n",
            [] { EXPECT_EQ(regionGetUserData(nullptr), nullptr); } },
        { "regionSetUserData(): null region ptr\n", [] { regionSetUserData(nullptr, nullptr); } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.message);
        // A new capture for each case, so the comparison sees only the text of this one call and
        // fails on any extra output.
        DebugCapture capture;
        test.call();
        EXPECT_EQ(capture.text(), test.message);
    }
}

// Even-odd crossing count with exact integer arithmetic; -1 when the point is on the outline.
int evenOddReference(const std::vector<Point> &polygon, int x, int y)
{
    bool inside = false;
    size_t count = polygon.size();
    for (size_t index = 0; index < count; index++) {
        const Point &a = polygon[index];
        const Point &b = polygon[(index + 1) % count];
        // Zero means that the point is on the endless line through a and b; the range checks below
        // then narrow that to the segment itself.
        int64_t cross = (int64_t)(b.x - a.x) * (y - a.y) - (int64_t)(b.y - a.y) * (x - a.x);
        if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x)
            && y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y)) {
            return -1;
        }
        // An edge counts only when exactly one of its ends has y greater than the point's. A
        // vertex shared by two edges is thus not counted twice when the outline passes through it,
        // horizontal edges drop out, and b.y - a.y cannot be 0 below.
        if ((a.y > y) != (b.y > y)) {
            // x of the crossing > x, compared without division.
            int64_t lhs = (int64_t)(x - a.x) * (b.y - a.y);
            int64_t rhs = (int64_t)(b.x - a.x) * (y - a.y);
            // Both sides were multiplied by b.y - a.y, so the comparison turns round when that is
            // negative. For a = (0, 0), b = (10, 10) and the point (3, 5), lhs is 30 and rhs is
            // 50: the crossing lies to the right and the state flips.
            if ((b.y - a.y > 0) ? lhs < rhs : lhs > rhs) {
                inside = !inside;
            }
        }
    }
    return inside ? 1 : 0;
}

TEST(RegionTest, AgreesWithEvenOddOnRandomStarPolygons)
{
    // A fixed seed, and the standard defines the output of mt19937, so a reported shape number can
    // be found again.
    std::mt19937 random(4112);
    int compared = 0;
    for (int shape = 0; shape < 200; shape++) {
        // A star-shaped outline: vertices at rising angles around a centre, random radii, so
        // the outline never crosses itself; every second shape runs the other way round.
        int vertexCount = 3 + (int)(random() % 12);
        int centerX = (int)(random() % 200) - 100;
        int centerY = (int)(random() % 200) - 100;
        std::vector<Point> polygon;
        for (int index = 0; index < vertexCount; index++) {
            // Each vertex stays between 0.1 and 0.9 of its own equal sector, which keeps the
            // angles strictly rising whatever the random part gives.
            double angle =
                2 * M_PI * (index + 0.1 + 0.8 * (random() % 1000) / 1000.0) / vertexCount;
            double radius = 5 + (int)(random() % 60);
            polygon.push_back(
                { centerX + (int)(radius * cos(angle)), centerY + (int)(radius * sin(angle)) });
        }
        if (shape % 2 == 1) {
            std::reverse(polygon.begin(), polygon.end());
        }
        Region *region = regionCreate(vertexCount);
        for (const Point &point : polygon) {
            regionAddPoint(region, point.x, point.y);
        }
        _regionSetBound(region);

        for (int probe = 0; probe < 200; probe++) {
            // Offsets run from -70 to 70 while radii stop at 64, so probes fall both inside and
            // outside the outline.
            int x = centerX + (int)(random() % 141) - 70;
            int y = centerY + (int)(random() % 141) - 70;
            int expected = evenOddReference(polygon, x, y);
            if (expected < 0) {
                // Points on the outline are left out: the region puts them in or out depending on
                // the edge, and the reference has no such rule.
                continue;
            }
            compared++;
            ASSERT_EQ(regionContainsPoint(region, x, y), expected == 1)
                << "shape " << shape << " point " << x << "," << y;
        }
        regionDelete(region);
    }
    // Of 200 x 200 = 40000 probes, more than 30000 must really have been compared, so the test
    // cannot pass by skipping nearly everything.
    EXPECT_GT(compared, 30000);
}

}  // namespace
