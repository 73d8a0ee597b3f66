// The transforms the chain runs, timed on the plans the process's planning rule gives them: with
// QUANDREL_BENCH_PLUGIN_PLANNING set, the plug-in's rule (measured plans where the user's cache holds
// them, else estimated ones); without it, plans measured at set-up, as every set-up planned before the
// cache existed. tools/bench-startup.sh runs it under each rule and compares the figures. With
// QUANDREL_BENCH_KEEP_PLANS set as well, each set-up's estimated plans are measured and kept in the
// cache, as the plug-in does once audio has run, so that a later run finds them there. With
// QUANDREL_BENCH_SAVE_WISDOM set, each row leaves the process's wisdom in the cache folder, for a
// later process to replay the plans this one measured. Every row runs its transform on a warm
// processor (a measuring set-up keeps it busy, a cached plan does not), and the float and double rows
// of each length alternate, so that neither precision always runs later in the process.
#include "ProcessorWarmUp.h"
#include "engine/ZYLEnginePlanRecord.h"
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftMeasuring.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace
{

enum Kind
{
    realForward,
    realInverse,
    complexForward
};

// Processor time per transform: the median of batches, so that a batch that loses the processor on
// a loaded machine does not weigh in.
template <typename T> void BM_FftPlanRule(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    const auto log2n = unsigned(state.range(1));
    const size_t n = size_t(1) << log2n;
    auto* setup = accel::createFftSetup<T>(log2n, kind == complexForward ? accel::FftUse::complex
                                                                           : accel::FftUse::real);
    if (setup == nullptr)
        throw std::runtime_error("no FFT set-up");
    if (std::getenv("QUANDREL_BENCH_KEEP_PLANS") != nullptr)
        accel::measurePendingFftPlans();
    keepProcessWisdom();
    std::vector<T> signal(n), re(n), im(n);
    for (size_t i = 0; i < n; ++i)
    {
        signal[i] = T(std::sin(0.37 * double(i)) + 0.25 * std::cos(1.3 * double(i)));
        re[i] = signal[i];
        im[i] = T(0.5) * signal[n - 1 - i];
    }
    const auto once = [&]
    {
        switch (kind)
        {
        case realForward:
            accel::fftRealForwardFromSignal(*setup, signal.data(), re.data(), im.data(), log2n);
            break;
        case realInverse:
            accel::fftRealInverseToSignal(*setup, re.data(), im.data(), signal.data(), log2n, T(1) / T(n));
            break;
        case complexForward:
            accel::fftComplex(*setup, re.data(), im.data(), re.data(), im.data(), log2n,
                              accel::FftDirection::forward, T(1) / T(n));
            break;
        }
        benchmark::DoNotOptimize(re[1]);
    };
    bench_warm_up::warmUpProcessor(once);
    const int batch = int(std::max<size_t>(8, (size_t(1) << 17) / n));
    std::vector<double> ns;
    for (auto _ : state)
    {
        const double start = bench_warm_up::threadSeconds();
        for (int i = 0; i < batch; ++i)
            once();
        ns.push_back((bench_warm_up::threadSeconds() - start) * 1e9 / batch);
    }
    std::sort(ns.begin(), ns.end());
    state.counters["ns_per_call"] = ns[ns.size() / 2];
    accel::destroyFftSetup(setup);
}

// Each kind and length in float, then in double.
const bool registered = []
{
    for (int kind : {realForward, realInverse, complexForward})
        for (int log2n : {8, 10, 11, 12, 13, 14})
        {
            benchmark::RegisterBenchmark("BM_FftPlanRule<float>", BM_FftPlanRule<float>)
                ->Args({kind, log2n})
                ->Iterations(41);
            benchmark::RegisterBenchmark("BM_FftPlanRule<double>", BM_FftPlanRule<double>)
                ->Args({kind, log2n})
                ->Iterations(41);
        }
    return true;
}();

} // namespace
