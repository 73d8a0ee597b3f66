// Processor time of the calling thread, and a warm-up that keeps the processor busy before anything is
// timed. On a quiet machine a processor that has just idled runs the first timed work 15-25 % slower
// (clock ramp, caches, scheduling), so a process that happened to be busy at set-up (FFT plans measured
// there take about a second) would be timed warm against one timed cold.
#pragma once

#include <time.h>

namespace bench_warm_up
{

/** Processor seconds of the calling thread: preemption by other programs does not count. */
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

/** Processor seconds of the first warm-up in a process, and of each later one (which wins back a
    processor after the waits between rows, a build on another thread, say). */
constexpr double firstWarmUpSeconds = 1.5;
constexpr double laterWarmUpSeconds = 0.25;

/** Whether this process has had its first warm-up: one flag for every caller in the process. */
inline bool& processorWarmedUp()
{
    static bool warm = false;
    return warm;
}

/** Calls work() until the calling thread has spent `seconds` of processor time on it; at least once. */
template <typename F> void keepProcessorBusy(F&& work, double seconds)
{
    const double start = threadSeconds();
    do
        work();
    while (threadSeconds() - start < seconds);
}

/** The warm-up before a benchmark row's timed part: work() called for 1.5 s of processor time the first
    time in a process, 0.25 s later on. Give it the work the row times, so that its caches are warm too. */
template <typename F> void warmUpProcessor(F&& work)
{
    keepProcessorBusy(work, processorWarmedUp() ? laterWarmUpSeconds : firstWarmUpSeconds);
    processorWarmedUp() = true;
}

} // namespace bench_warm_up
