// The one test clock: getTicks, the keyboard's and the colour cycling's clocks follow the
// replaceable clock; under the test clock waits jump instead of taking wall time.
#include <time.h>

#include <gtest/gtest.h>

#include "compat.h"
#include "fps_limiter.h"
#include "input.h"

namespace {

long long wallMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

uint32_t gFixed = 5000;

uint32_t fixedClock()
{
    return gFixed;
}

class TestClockTest : public testing::Test {
protected:
    void SetUp() override
    {
        compatUseTestClock(1000);
        mWallStart = wallMs();
    }

    void TearDown() override
    {
        compatSetTimeProc(nullptr);
        // None of these waits may cost wall time.
        EXPECT_LT(wallMs() - mWallStart, 2000);
    }

    long long mWallStart = 0;
};

TEST_F(TestClockTest, EveryReadMovesOnAndAllClocksAgree)
{
    EXPECT_TRUE(compatTestClockIsActive());
    unsigned int first = getTicks();
    unsigned int second = compat_timeGetTime();
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(second, first + COMPAT_TEST_CLOCK_STEP_MS);

    // A busy wait on the clock ends.
    unsigned int start = getTicks();
    while (getTicksSince(start) < 5000) { }
    EXPECT_GE(getTicks(), start + 5000);
}

TEST_F(TestClockTest, WaitsJumpByTheirLength)
{
    struct Case {
        const char *name;
        unsigned int (*wait)(unsigned int);
        unsigned int ms;
    };

    const Case cases[] = { { "block", inputBlockForTocks, 120000 },
        { "pause", inputPauseForTocks, 10000 }, { "block 0", inputBlockForTocks, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int ticksBefore = getTicks();
        uint32_t compatBefore = compat_timeGetTime();
        unsigned int elapsed = c.wait(c.ms);
        unsigned int ticksMoved = getTicks() - ticksBefore;
        uint32_t compatMoved = compat_timeGetTime() - compatBefore;
        EXPECT_GE(elapsed, c.ms);
        EXPECT_LT(elapsed, c.ms + 20);
        EXPECT_GE(ticksMoved, c.ms);
        EXPECT_LT(ticksMoved, c.ms + 20);
        EXPECT_GE(compatMoved, c.ms);
        EXPECT_LT(compatMoved, c.ms + 20);
    }
}

TEST_F(TestClockTest, TheFrameLimiterMovesTheClockInsteadOfSleeping)
{
    FpsLimiter limiter(60);
    uint32_t before = compat_timeGetTime();
    for (int frame = 0; frame < 600; frame++) {  // ten seconds of frames
        limiter.mark();
        limiter.throttle();
    }
    uint32_t moved = compat_timeGetTime() - before;
    EXPECT_GE(moved, 600u * 16);
    EXPECT_LT(moved, 600u * 16 + 600 * 4);
}

TEST_F(TestClockTest, AClockThatStandsStillEndsWaitsWithoutMoving)
{
    // A test's own clock is left where its test put it; the waits count as done.
    gFixed = 5000;
    compatSetTimeProc(fixedClock);
    EXPECT_FALSE(compatTestClockIsActive());
    EXPECT_EQ(inputBlockForTocks(3000), 3000u);
    EXPECT_EQ(inputPauseForTocks(2000), 2000u);
    FpsLimiter limiter(60);
    limiter.mark();
    limiter.throttle();
    EXPECT_EQ(getTicks(), 5000u);
    EXPECT_EQ(compat_timeGetTime(), 5000u);
}

}  // namespace
