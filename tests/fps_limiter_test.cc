#include "fps_limiter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "input.h"

namespace {

// Measured on the engine's clock, which the limiter paces by: SDL's may round the other way.

// Runs frames of no work and returns the milliseconds they took.
uint32_t runFrames(FpsLimiter &limiter, int frames)
{
    uint32_t start = getTicks();
    for (int frame = 0; frame < frames; frame++) {
        limiter.mark();
        limiter.throttle();
    }
    return getTicks() - start;
}

// Lower bounds only: a loaded machine may run slower, never faster.
TEST(FpsLimiterTest, FramesTakeAtLeastTheirShare)
{
    struct Case {
        uint32_t fps;
        uint32_t frameMs;
    };

    const Case cases[] = { { 60, 16 }, { 30, 33 }, { 1000, 1 }, { 2000, 0 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.fps);
        FpsLimiter limiter(test.fps);
        EXPECT_GE(runFrames(limiter, 6), 6 * test.frameMs);
    }

    EXPECT_GE(runFrames(sharedFpsLimiter, 6), 6u * 16);
}

TEST(FpsLimiterTest, LongWorkIsNotPaddedFurther)
{
    // A 5 fps frame is 200 ms; work of 210 ms leaves nothing to wait for.
    FpsLimiter limiter(5);
    limiter.mark();
    SDL_Delay(210);
    uint32_t start = getTicks();
    limiter.throttle();
    EXPECT_LT(getTicks() - start, 150u);
}

TEST(FpsLimiterTest, ThrottleWaitsUntilTheFrameEndsNotAFullFrame)
{
    // 100 ms frames; 60 ms of work leaves about 40 ms.
    FpsLimiter limiter(10);
    limiter.mark();
    uint32_t marked = getTicks();
    SDL_Delay(60);
    uint32_t before = getTicks();
    limiter.throttle();
    uint32_t after = getTicks();
    EXPECT_GE(after - marked, 99u);
    EXPECT_LT(after - before, 100u);
}

}  // namespace
