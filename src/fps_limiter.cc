#include "fps_limiter.h"

#include "compat.h"

FpsLimiter sharedFpsLimiter(60);

FpsLimiter::FpsLimiter(uint32_t fps)
    : _fps(fps < 1 ? 1 : fps)
    , _ticks(0)
{
}

void FpsLimiter::mark()
{
    _ticks = compat_timeGetTime();
}

void FpsLimiter::throttle() const
{
    // Unsigned arithmetic keeps the tick counter's wrap-around harmless.
    uint32_t frame = 1000 / _fps;
    uint32_t elapsed = compat_timeGetTime() - _ticks;
    if (elapsed < frame) {
        // Under a test's clock this moves the clock on instead of sleeping.
        compatWait(frame - elapsed);
    }
}
