/*
 * Drives the mouse cursor manager without real images or real time and checks its cache, its
 * animation steps and its refusal of bad animation files. A fake loader counts its calls in
 * gReads, and a fake clock returns gNow, which the tests move by hand between updates. Animation
 * files are written to the data folder of a temporary directory and give each frame its own hot
 * spot, so reading the hot spot tells which frame is shown. A test first sets a shape or frame,
 * then calls mouseManagerUpdate and advances the clock to let the next step fall due.
 */
#include "mouse_manager.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datafile.h"
#include "db.h"
#include "debug_capture.h"
#include "memory.h"
#include "mouse.h"
#include "temp_dir.h"

namespace {

// Counts the calls of the loader, so an unchanged count shows that a cursor came from the cache.
int gReads;
// The clock in milliseconds. It stands still unless a test moves it.
int gNow;

// "pN.img" is a 2 x 2 image of colour N, "wide.img" 3 x 2; anything else does not load.
unsigned char *fakeLoader(const char *path, unsigned char *palette, int *widthPtr, int *heightPtr)
{
    // Counted before the name is looked at, so failed loads count as well.
    gReads++;
    int colour = 0;
    int width = 2;
    // sscanf returns 1 as soon as the number is read, whatever follows it, so "p3.mou" also gives
    // an image of colour 3.
    if (strcmp(path, "wide.img") == 0) {
        width = 3;
    } else if (sscanf(path, "p%d.img", &colour) != 1) {
        return nullptr;
    }
    memset(palette, colour, DATAFILE_PALETTE_SIZE);
    unsigned char *pixels = (unsigned char *)internal_malloc(width * 2);
    memset(pixels, colour, width * 2);
    *widthPtr = width;
    *heightPtr = 2;
    return pixels;
}

int fakeClock()
{
    return gNow;
}

// Installs the fakes and opens the data folder for each test. The manager, the loader and the
// clock are global, so what is set here must be taken out again.
class MouseManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        gReads = 0;
        gNow = 1000;
        datafileSetLoader(fakeLoader);
        mouseManagerSetTimeProvider(fakeClock);
        // Opened before the tests write their files into the folder; a file added later is still
        // found when it is loaded.
        ASSERT_EQ(dbOpen("data", 0, nullptr, 0), 0);
    }

    void TearDown() override
    {
        // The manager shuts down first, while the loader, the clock and the database it was using
        // are still in place.
        mouseManagerExit();
        mouseManagerSetTimeProvider(nullptr);
        datafileSetLoader(nullptr);
        dbExit();
    }

    // Frame i of the animations has the hot spot (i, 10 + i), which tells the frame shown.
    void writeAnimation(const std::string &name, int count, const char *cycle = "1.0")
    {
        // The header holds the frame count and the cycle in seconds, and each further line an
        // image name with its hot spot. Two frames give "anim 2 1.0", "p1.img 0 10" and "p2.img 1
        // 11".
        std::string text = "anim " + std::to_string(count) + " " + cycle + "\n";
        for (int frame = 0; frame < count; frame++) {
            text += "p" + std::to_string(frame + 1) + ".img " + std::to_string(frame) + " "
                + std::to_string(10 + frame) + "\n";
        }
        mDir.write("data/" + name, text);
    }

    static int shownFrame(const char *name)
    {
        // Starts at -1, which is no frame, so a lookup that leaves it unset cannot pass for frame
        // 0.
        int hotX = -1;
        EXPECT_NE(
            mouseManagerFindCacheEntry(name, nullptr, &hotX, nullptr, nullptr, nullptr, nullptr),
            nullptr);
        return hotX;
    }

    // The hot spot that the mouse layer was given: the image's offset from the pointer.
    static void layerHotSpot(int *hotX, int *hotY)
    {
        int x;
        int y;
        Rect rect;
        mouseGetPosition(&x, &y);
        mouseGetRect(&rect);
        *hotX = x - rect.left;
        *hotY = y - rect.top;
    }

    // The order matters: mChdir is built from the path of mDir, and as the later member it is
    // destroyed first, which leaves the directory before it is removed.
    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
    DebugCapture mLog;
};

TEST_F(MouseManagerTest, StaticCursorIsReadOnceAndTakesEachCallsHotSpot)
{
    char name[] = "p3.mou";
    // The first call reads the image with hot spot (1, 0). The second finds it in the cache but
    // passes (0, 1), and that is what the mouse layer must get.
    ASSERT_TRUE(mouseManagerSetMouseShape(name, 1, 0));
    ASSERT_TRUE(mouseManagerSetMouseShape(name, 0, 1));
    EXPECT_EQ(gReads, 1);

    int hotX;
    int hotY;
    layerHotSpot(&hotX, &hotY);
    EXPECT_EQ(hotX, 0);
    EXPECT_EQ(hotY, 1);

    // Through the pointer call a cached static cursor takes its own (first) hot spot.
    char upper[] = "P3.MOU";
    // The upper-case name finds the same entry. The result is (1, 0) again, so the second call
    // above did not overwrite the hot spot stored in the cache.
    ASSERT_TRUE(mouseManagerSetMousePointer(upper));
    layerHotSpot(&hotX, &hotY);
    EXPECT_EQ(hotX, 1);
    EXPECT_EQ(hotY, 0);
    EXPECT_EQ(gReads, 1);
}

TEST_F(MouseManagerTest, UnreadableImageCachesNothing)
{
    char name[] = "missing.mou";
    EXPECT_FALSE(mouseManagerSetMouseShape(name, 0, 0));
    // With null for each output, the lookup only answers whether the name is cached.
    EXPECT_EQ(
        mouseManagerFindCacheEntry(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(MouseManagerTest, CacheReplacesByNameAndEvictsTheOldest)
{
    unsigned char palette[MOUSE_MANAGER_PALETTE_SIZE] = {};
    // Builds a cursor with a one-byte image and returns the slot it was put into. The cache takes
    // the data over, so the test does not free it.
    auto insert = [&](const std::string &name) {
        MouseManagerStaticData *data = (MouseManagerStaticData *)internal_malloc_safe(
            sizeof(MouseManagerStaticData), __FILE__, __LINE__);
        *data = { (unsigned char *)internal_malloc(1), 0, 0, 1, 1 };
        return mouseManagerInsertCacheEntry(
            data, MOUSE_MANAGER_MOUSE_TYPE_STATIC, palette, name.c_str());
    };

    // An empty cache fills its slots in order, which ties each name to a known slot for the checks
    // below.
    for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
        EXPECT_EQ(insert("c" + std::to_string(index)), index);
    }
    // A name already cached (any case) takes its own slot back.
    EXPECT_EQ(insert("C5"), 5);

    // The 33rd evicts the oldest insertion, slot 0; the next one slot 1.
    EXPECT_EQ(insert("new1"), 0);
    EXPECT_EQ(
        mouseManagerFindCacheEntry("c0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(insert("new2"), 1);

    // Names match on their first 31 characters.
    std::string longName(31, 'x');
    // The stored name is cut to the 31 x's, so "-first" is lost and a lookup ending in "-other"
    // finds this entry.
    EXPECT_EQ(insert(longName + "-first"), 2);
    EXPECT_NE(mouseManagerFindCacheEntry((longName + "-other").c_str(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(MouseManagerTest, AnimationTakesTheShorterWayRound)
{
    writeAnimation("spin.ani", 4);
    char name[] = "spin.ani";

    // Loaded by the pointer call it rests on frame 0.
    ASSERT_TRUE(mouseManagerSetMousePointer(name));
    EXPECT_EQ(gReads, 4);
    // A frame lasts 250 ms here, so each of these updates is late enough for a step. Without a
    // target the animation must still not move.
    for (int step = 0; step < 3; step++) {
        mouseManagerUpdate();
        gNow += 1000;
    }
    EXPECT_EQ(shownFrame(name), 0);

    struct Case {
        int start;
        int target;
        std::vector<int> frames;  // shown after each due update
    };

    // With four frames, 0 to 3 is one step down through the wrap but three steps up. From 0 to 2
    // both ways take two steps, and so do they from 3 to 1. The repeated last frames check that
    // the animation stops at its target.
    const Case cases[] = {
        { 0, 3, { 3, 3 } },     // down, wrapping
        { 0, 2, { 3, 2, 2 } },  // a tie below the target goes down
        { 3, 1, { 0, 1, 1 } },  // a tie above the target goes up
        { 1, 2, { 2 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target);
        ASSERT_TRUE(mouseManagerSetFrame(name, c.start));
        // Two steps are the longest way between four frames, so four updates are enough to reach
        // the start frame before the real target is set.
        for (int step = 0; step < 4; step++) {
            mouseManagerUpdate();
            gNow += 1000;
        }
        ASSERT_EQ(shownFrame(name), c.start);

        ASSERT_TRUE(mouseManagerSetFrame(name, c.target));
        for (int frame : c.frames) {
            // An update moves one frame at most, even though the clock has gone on by four frame
            // times. That is why 0 to 2 shows frame 3 first.
            mouseManagerUpdate();
            gNow += 1000;
            EXPECT_EQ(shownFrame(name), frame);
        }
    }
    EXPECT_EQ(gReads, 4);  // the frames stay cached
}

TEST_F(MouseManagerTest, FrameTimeIsCycleOverCount)
{
    writeAnimation("tick.ani", 5, "0.5");
    char name[] = "tick.ani";
    // The first call loads the animation and shows frame 0; the second one, on the cached entry,
    // only sets the target to walk to.
    ASSERT_TRUE(mouseManagerSetFrame(name, 0));
    gNow = 2000;
    ASSERT_TRUE(mouseManagerSetFrame(name, 2));

    mouseManagerUpdate();  // due at once
    EXPECT_EQ(shownFrame(name), 1);
    // Half a second over five frames makes 100 ms a frame, so 99 ms after the last step is too
    // early and one more is enough.
    gNow += 99;
    mouseManagerUpdate();
    EXPECT_EQ(shownFrame(name), 1);
    gNow += 1;
    mouseManagerUpdate();
    EXPECT_EQ(shownFrame(name), 2);

    int hotX;
    int hotY;
    // The mouse layer must have been given the hot spot of frame 2, which is (2, 12), not just the
    // cache entry.
    layerHotSpot(&hotX, &hotY);
    EXPECT_EQ(hotX, 2);
    EXPECT_EQ(hotY, 12);
}

int hugeRate()
{
    return 2147483647;
}

TEST_F(MouseManagerTest, CyclesUpToAnHourStep)
{
    char name[] = "slow.ani";
    // 3600 seconds is the longest cycle accepted, in either direction, and zero is allowed as
    // well. In each case the first step is due at once.
    for (const char *cycle : { "3600", "-3600", "0" }) {
        SCOPED_TRACE(cycle);
        writeAnimation(name, 2, cycle);
        ASSERT_TRUE(mouseManagerSetFrame(name, 1));
        mouseManagerUpdate();
        EXPECT_EQ(shownFrame(name), 1);
        // The next round reuses the name with another cycle. Without the flush the cached
        // animation would be used and the new file would not be read.
        mouseManagerFlushCache();
    }

    // A rate provider's factor cannot push the next step past the clock's range.
    mouseManagerSetRateProvider(hugeRate);
    writeAnimation(name, 5, "3600");
    ASSERT_TRUE(mouseManagerSetFrame(name, 0));
    ASSERT_TRUE(mouseManagerSetFrame(name, 2));
    mouseManagerUpdate();
    EXPECT_EQ(shownFrame(name), 1);
    // One millisecond before the largest int. The step must still be waiting; a sum that had
    // overflowed would be negative and already due.
    gNow = 2147483646;
    mouseManagerUpdate();
    EXPECT_EQ(shownFrame(name), 1) << "the next step is due at the end of time";
    // TearDown does not reset the rate provider, so the test has to do it, or later tests would
    // run with this factor.
    mouseManagerSetRateProvider(nullptr);
}

TEST_F(MouseManagerTest, BadAnimationFilesAreRefused)
{
    struct Case {
        const char *text;
        const char *log;
    };

    // In several cases the first frame is good and the second is not, so what was already loaded
    // has to be discarded again. A list without any frame is refused, while one that is merely
    // short is accepted elsewhere. 3600.5 lies just past the longest cycle allowed, and "8NAN"
    // shows that no blank is needed between count and cycle.
    const Case cases[] = {
        { "anim\n", "" },
        { "anim x y\np1.img 0 0\n", "Bad header" },
        { "anim 200 1.0\np1.img 0 0\n", "Bad frame count 200" },
        { "anim 0 1.0\n", "Bad frame count 0" },
        { "anim 2 1.0\np1.img 0 0\nnoblank\n", "Bad line noblank" },
        { "anim 2 1.0\np1.img 0 0\nwide.img 0 0\n", "is 3 x 2, not 2 x 2" },
        { "anim 2 1.0\np1.img 0 0\nnone.img 0 0\n", "Can't read frame none.img" },
        { "anim 2 1.0\n", "Not enough frames in bad.ani, got 0, needed 2" },
        // Frame times that would not fit an int once in milliseconds (with the frame count
        // that a short list leaves).
        { "ANIM 8NAN\np1.img 0 0\n", "Bad cycle time nan" },
        { "anim 1 inf\np1.img 0 0\n", "Bad cycle time inf" },
        { "anim 1 -inf\np1.img 0 0\n", "Bad cycle time -inf" },
        { "anim 1 1e30\np1.img 0 0\n", "Bad cycle time 1e+30" },
        { "anim 1 -1e30\np1.img 0 0\n", "Bad cycle time -1e+30" },
        { "anim 5 4000000\np1.img 0 0\n", "Bad cycle time 4e+06" },
        { "anim 1 3600.5\np1.img 0 0\n", "Bad cycle time 3600.5" },
        // Frame names stay inside the game's folders.
        { "anim 2 1.0\np1.img 0 0\n../p1.img 0 0\n", "Frame name ../p1.img in bad.ani leaves" },
        { "anim 1 1.0\nart\\..\\..\\p1.img 0 0\n", "Frame name art\\..\\..\\p1.img in" },
        { "anim 1 1.0\n/etc/p1.img 0 0\n", "Frame name /etc/p1.img in" },
        { "anim 1 1.0\n\\p1.img 0 0\n", "Frame name \\p1.img in" },
        { "anim 1 1.0\nc:p1.img 0 0\n", "Frame name c:p1.img in" },
    };
    char name[] = "bad.ani";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        mDir.write("data/bad.ani", std::string(c.text));
        // Clears the messages of the case before, which could otherwise satisfy the search below.
        mLog.clear();
        EXPECT_FALSE(mouseManagerSetFrame(name, 0));
        EXPECT_NE(mLog.text().find(c.log), std::string::npos) << mLog.text();
        // The refused file must not leave a half-built entry behind under its name.
        EXPECT_EQ(
            mouseManagerFindCacheEntry(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
    }

    // Both calls fail for a missing file, but each logs its own message.
    char missing[] = "none.ani";
    EXPECT_FALSE(mouseManagerSetFrame(missing, 0));
    EXPECT_NE(mLog.text().find("mouseSetFrame: couldn't find none.ani"), std::string::npos);
    EXPECT_FALSE(mouseManagerSetMousePointer(missing));
    EXPECT_NE(mLog.text().find("Can't find none.ani"), std::string::npos);

    // The file exists and can be read but is no animation, so the pointer call has to refuse it.
    mDir.write("data/other.txt", std::string("hello\n"));
    char other[] = "other.txt";
    EXPECT_FALSE(mouseManagerSetMousePointer(other));
}

TEST_F(MouseManagerTest, ShortFrameListPlaysTheFramesItHas)
{
    mDir.write("data/short.ani", std::string("anim 4 1.0\np1.img 0 10\np2.img 1 11\n"));
    char name[] = "short.ani";
    ASSERT_TRUE(mouseManagerSetFrame(name, 0));
    EXPECT_NE(
        mLog.text().find("Not enough frames in short.ani, got 2, needed 4"), std::string::npos);

    // Two frames were found where four were announced, and the count drops to two. Valid frames
    // are now 0 and 1, so a target of 3 would never be reached.
    EXPECT_FALSE(mouseManagerSetFrame(name, 3));  // no such frame now
    ASSERT_TRUE(mouseManagerSetFrame(name, 1));
    for (int frame : { 1, 1 }) {
        mouseManagerUpdate();
        gNow += 1000;
        EXPECT_EQ(shownFrame(name), frame);
    }
}

TEST_F(MouseManagerTest, EvictingTheRunningAnimationStopsIt)
{
    writeAnimation("run.ani", 3);
    char name[] = "run.ani";
    ASSERT_TRUE(mouseManagerSetFrame(name, 0));
    // Leaves a step pending, so the animation is still running when its entry is pushed out of the
    // cache.
    ASSERT_TRUE(mouseManagerSetFrame(name, 1));

    // The animation is the oldest entry, so as many insertions as the cache has slots are sure to
    // evict it.
    for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
        std::string cursor = "c" + std::to_string(index) + ".mou";
        std::vector<char> buffer(cursor.begin(), cursor.end());
        buffer.push_back('\0');
        // Images named like this do not load; insert them directly.
        unsigned char palette[MOUSE_MANAGER_PALETTE_SIZE] = {};
        MouseManagerStaticData *data = (MouseManagerStaticData *)internal_malloc_safe(
            sizeof(MouseManagerStaticData), __FILE__, __LINE__);
        *data = { (unsigned char *)internal_malloc(1), 0, 0, 1, 1 };
        mouseManagerInsertCacheEntry(data, MOUSE_MANAGER_MOUSE_TYPE_STATIC, palette, buffer.data());
    }
    EXPECT_EQ(
        mouseManagerFindCacheEntry(name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        nullptr);

    // The sanitizer sees any step of the freed frames.
    mLog.clear();
    // Eviction has to clear the running animation too. This update would otherwise step through
    // frames that no longer exist.
    mouseManagerUpdate();
    EXPECT_EQ(mLog.text(), "");
}

}  // namespace
