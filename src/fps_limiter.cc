#include "fps_limiter.h"

#include <SDL.h>

FpsLimiter sharedFpsLimiter(60);

FpsLimiter::FpsLimiter(uint32_t fps)
    : _fps(fps < 1 ? 1 : fps)
    , _ticks(0)
{
}

void FpsLimiter::mark()
{
    _ticks = SDL_GetTicks();
}

void FpsLimiter::throttle() const
{
    // Unsigned arithmetic keeps the tick counter's wrap-around harmless.
    uint32_t frame = 1000 / _fps;
    uint32_t elapsed = SDL_GetTicks() - _ticks;
    if (elapsed < frame) {
        SDL_Delay(frame - elapsed);
    }
}
