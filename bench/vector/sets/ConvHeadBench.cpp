// The convolvers' direct head: 64 outputs of 128 taps, on a signal that starts 0, 3, 8 or 13 floats past
// a cache line (the head's window moves with the host's block), by vConvFourSums (second argument 1),
// which the head calls, and by float vConv with filter stride 1 (0), the same sums in another order.
// Rows for the AVX-512F set and for the AVX2+FMA set, whose results it equals; time per call.
#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMD.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr unsigned kOutputs = 64, kTaps = 128;

void BM_ConvHead(benchmark::State& state, quandrel::simd::KernelSetId id)
{
    if (!quandrel::simd::kernelSetRunsHere(id))
    {
        state.SkipWithError("this processor does not run the kernel set");
        return;
    }
    const std::unique_ptr<ZYLSIMD> set(quandrel::simd::kernelSetInfo(id).create());
    const auto offset = std::size_t(state.range(0));
    // The signal starts `offset` floats past a 64-byte boundary of its storage.
    std::vector<float> storage(kOutputs + kTaps + 32);
    auto* base = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 63) &
                                          ~std::uintptr_t(63));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    std::vector<float> taps(kTaps), out(kOutputs);
    for (float& t : taps)
        t = v(rng);
    float* x = base + offset;
    for (unsigned i = 0; i < kOutputs + kTaps - 1; ++i)
        x[i] = v(rng);
    for (auto _ : state)
    {
        if (state.range(1) != 0)
            set->vConvFourSums(x, taps.data(), out.data(), kOutputs, kTaps);
        else
            set->vConv(x, 1, taps.data(), 1, out.data(), 1, kOutputs, kTaps);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK_CAPTURE(BM_ConvHead, AVX512F, quandrel::simd::KernelSetId::AVX512F)
    ->ArgsProduct({{0, 3, 8, 13}, {0, 1}});
BENCHMARK_CAPTURE(BM_ConvHead, AVX2FMA, quandrel::simd::KernelSetId::AVX2FMA)
    ->ArgsProduct({{0, 3, 8, 13}, {0, 1}});
