// Registers one benchmark per kernel set this machine runs for a kernel case, checks the kernel's result
// against the scalar reference before timing, and reports the speed-up over the scalar loop as the
// counter "x_scalar" (scalar time / kernel time, both per call, fixed sizes stated in the name).
#pragma once

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kernel_bench
{

/** One kernel call and the scalar loop that computes the same thing. */
struct Case
{
    std::function<void()> kernel;
    std::function<void()> scalar;
    /** True when the kernel's output matches the scalar loop's within rounding. */
    std::function<bool()> verify;
    double itemsPerCall = 0;
};

/** Best time per call over a few batches, in nanoseconds. */
inline double nsPerCall(const std::function<void()>& f)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 200;
    double best = 1e300;
    for (int r = 0; r < 7; ++r)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            f();
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kBatch);
    }
    return best;
}

/** Registers name/<set> for every runnable set; make builds the case's data once per run. */
inline void registerPerSet(const std::string& name, std::function<Case(const ZYLSIMD&)> make)
{
    for (auto id : quandrel::simd::runnableKernelSets())
    {
        const auto& info = quandrel::simd::kernelSetInfo(id);
        benchmark::RegisterBenchmark(
            (name + "/" + info.name).c_str(),
            [make, create = info.create](benchmark::State& state)
            {
                const std::unique_ptr<ZYLSIMD> set(create());
                Case c = make(*set);
                c.scalar();
                c.kernel();
                if (!c.verify())
                {
                    state.SkipWithError("kernel result differs from the scalar loop");
                    return;
                }
                for (auto _ : state)
                {
                    c.kernel();
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.itemsPerCall));
                state.counters["x_scalar"] = nsPerCall(c.scalar) / nsPerCall(c.kernel);
            });
    }
}

/** Relative closeness for results that differ only in the order of additions. */
template <typename T> bool close(T a, T b, T tolerance)
{
    return std::abs(a - b) <= tolerance * std::max<T>(T(1), std::max(std::abs(a), std::abs(b)));
}

} // namespace kernel_bench
