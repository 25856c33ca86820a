#pragma once
// Paces a loop to a number of frames per second: mark at the start of a pass, throttle at
// the end.
#include <stdint.h>

class FpsLimiter {
public:
    explicit FpsLimiter(uint32_t fps = 60);  // fps below 1 counts as 1
    void mark();                             // remembers compat_timeGetTime()
    void throttle() const;                   // waits out the rest of the frame (compatWait)

private:
    uint32_t _fps;
    uint32_t _ticks;
};

// The one limiter every loop of the game shares; 60 frames per second.
extern FpsLimiter sharedFpsLimiter;
