#pragma once
// What a wait on the real clock cost: the wall time it took and the CPU time the calling thread
// spent in it. A sleeping wait costs next to no CPU; a spinning one costs about its wall time
// (less on a busy machine, so bounds on it are only ever generous).
#include <time.h>

struct WaitCost {
    double wallMs;
    double cpuMs;
};

inline double waitCostClockMs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

template <typename Wait> WaitCost waitCost(Wait wait)
{
    double wall = waitCostClockMs(CLOCK_MONOTONIC);
    double cpu = waitCostClockMs(CLOCK_THREAD_CPUTIME_ID);
    wait();
    return { waitCostClockMs(CLOCK_MONOTONIC) - wall,
        waitCostClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu };
}
