// The transforms the chain runs, timed on the plans the process's planning rule gives them: with
// QUANDREL_BENCH_PLUGIN_PLANNING set, the plug-in's rule (measured plans where the user's cache holds
// them, else estimated ones); without it, plans measured at set-up, as every set-up planned before the
// cache existed. tools/bench-startup.sh runs it under each rule and compares the figures. With
// QUANDREL_BENCH_KEEP_PLANS set as well, each set-up's estimated plans are measured and kept in the
// cache, as the plug-in does once audio has run, so that a later run finds them there.
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/FftWisdom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace
{

double threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * double(t.tv_sec) + double(t.tv_nsec);
}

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
        accel::measureEstimatedFftPlans();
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
    const int batch = int(std::max<size_t>(8, (size_t(1) << 17) / n));
    std::vector<double> ns;
    for (auto _ : state)
    {
        const double start = threadNs();
        for (int i = 0; i < batch; ++i)
            once();
        ns.push_back((threadNs() - start) / batch);
    }
    std::sort(ns.begin(), ns.end());
    state.counters["ns_per_call"] = ns[ns.size() / 2];
    accel::destroyFftSetup(setup);
}

void lengths(benchmark::internal::Benchmark* b)
{
    for (int kind : {realForward, realInverse, complexForward})
        for (int log2n : {8, 10, 11, 12, 13, 14})
            b->Args({kind, log2n});
    b->Iterations(41);
}

} // namespace

BENCHMARK_TEMPLATE(BM_FftPlanRule, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FftPlanRule, double)->Apply(lengths);
