// Timing helper for the building-block benchmarks: the average time of one call, measured outside
// the benchmark loop, so each benchmark can print its speed against a baseline as a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace blocks_bench
{
/** Average nanoseconds per call of f over reps calls (after one warm-up call). */
template <typename F>
double nsPerCall (F&& f, int reps = 2000)
{
    f();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano> (stop - start).count() / reps;
}

/** Sets the counter name to baseline time / measured time (above 1: faster than the baseline). */
template <typename F, typename G>
void reportRatio (benchmark::State& state, const char* name, F&& measured, G&& baseline)
{
    const double ours = nsPerCall (measured);
    const double theirs = nsPerCall (baseline);
    state.counters[name] = theirs / ours;
}
} // namespace blocks_bench
