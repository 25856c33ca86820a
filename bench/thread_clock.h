#pragma once
// Timing by the thread's own processor time, for ratios measured inside one benchmark: what other
// programs run on a busy machine counts to neither side.
#include <algorithm>
#include <time.h>
#include <vector>

inline double benchThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

template <typename Run> double benchNanoseconds(Run &&run)
{
    double start = benchThreadNanoseconds();
    run();
    return benchThreadNanoseconds() - start;
}

inline double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
