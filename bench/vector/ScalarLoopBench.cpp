// Placeholder-free baseline: a plain scalar multiply loop, the reference every kernel benchmark prints
// its ratio against.
#include <benchmark/benchmark.h>

#include <vector>

static void BM_ScalarMultiplyLoop(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<float> a(n, 1.5f), b(n, 0.5f), out(n);
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_ScalarMultiplyLoop)->RangeMultiplier(4)->Range(64, 4096);
