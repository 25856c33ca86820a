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

// The median of timed runs of `measured` over that of `baseline`, the two in turn over `rounds`
// rounds, so that a machine whose load changes slows both alike. Each side runs once untimed
// before it is timed, so that both are timed with the caches they leave, as in a run of frames.
template <typename Measured, typename Baseline>
double benchInterleavedRatio(int rounds, Measured &&measured, Baseline &&baseline)
{
    std::vector<double> measuredTimes;
    std::vector<double> baselineTimes;
    for (int round = 0; round < rounds; round++) {
        measured();
        measuredTimes.push_back(benchNanoseconds(measured));
        baseline();
        baselineTimes.push_back(benchNanoseconds(baseline));
    }
    return benchMedian(measuredTimes) / benchMedian(baselineTimes);
}
