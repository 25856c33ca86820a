#include "fps_limiter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "compat.h"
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

// How long the limiter waits, on the engine's test clock, whose waits move it on as sleeps
// would and whose every read moves it on 1 ms: an upper bound on the real clock is one a
// loaded machine can always break.
class FpsLimiterWaitTest : public testing::Test {
protected:
    void TearDown() override
    {
        compatSetTimeProc(nullptr);
    }
};

TEST_F(FpsLimiterWaitTest, WaitsOnlyForWhatIsLeftOfTheFrame)
{
    struct Case {
        uint32_t fps;
        uint32_t workMs;
        uint32_t endsAt;  // the clock after the throttle
    };

    // Marked at 5000, a frame ends at its end (and the throttle's own read), or at once when
    // the work outlasted it: a 5 fps frame is 200 ms.
    const Case cases[] = { { 10, 60, 5101 }, { 10, 0, 5101 }, { 5, 210, 5213 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.fps << " fps, " << test.workMs << " ms");
        compatUseTestClock(5000);
        FpsLimiter limiter(test.fps);
        limiter.mark();
        compatWait(test.workMs);
        compat_timeGetTime();
        limiter.throttle();
        EXPECT_EQ(compat_timeGetTime(), test.endsAt);
    }
}

}  // namespace
