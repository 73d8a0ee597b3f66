// Speed of the exported transcendental functions (SLEEF-backed, 1.0 ULP) against a plain libm loop
// over the same arrays, at 64 to 4096 elements. Each benchmark times the vector function and reports
// "x_libm": the libm loop's time per call divided by the vector function's (above 1: faster).
#include "blocks/BenchRatio.h"

#include "dsp/vector/vZYLShaping.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Inputs and outputs for one benchmark case, all of length n. `a` is drawn from the caller's range
// and `b` from a fixed -4 to 4, which serves as the second operand where a function takes two.
template <typename T> struct Arrays
{
    explicit Arrays(unsigned n, double lo, double hi) : a(n), b(n), out(n), out2(n)
    {
        // The fixed seed gives every run the same data. Values are drawn as doubles and then
        // converted, so the float and double cases see the same numbers up to rounding.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> d(lo, hi), e(-4, 4);
        for (unsigned i = 0; i < n; ++i)
        {
            a[i] = T(d(rng));
            b[i] = T(e(rng));
        }
    }
    std::vector<T> a, b, out, out2;
};

// Runs `ours` in the timing loop and sets x_libm from `libm` against `ours`.
template <typename Ours, typename Libm> void run(benchmark::State& state, Ours ours, Libm libm)
{
    // Only `ours` runs inside the timed loop. Both callables hold references to arrays in the
    // caller's frame, so copying them here copies no data.
    for (auto _ : state)
    {
        ours();
        // Makes the compiler treat the written output as observed, so the stores of `ours` cannot
        // be dropped as dead.
        benchmark::ClobberMemory();
    }
    blocks_bench::reportRatio(state, "x_libm", ours, libm);
    // Counts elements rather than calls, so throughput can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A macro rather than a template because FN and LIBM are overload sets: each is resolved at its
// call from the element type, so float rows use the float overload of the libm function. The two
// sides write to different arrays, `out` and `out2`. The sizes run are 64, 256, 1024 and 4096.
#define QV_UNARY_BENCH(NAME, T, FN, LIBM, LO, HI)                                                            \
    void NAME(benchmark::State& state)                                                                       \
    {                                                                                                        \
        const unsigned n = unsigned(state.range(0));                                                         \
        Arrays<T> v(n, LO, HI);                                                                              \
        run(                                                                                                 \
            state, [&] { FN(v.a.data(), v.out.data(), n); },                                                 \
            [&]                                                                                              \
            {                                                                                                \
                for (unsigned i = 0; i < n; ++i)                                                             \
                    v.out2[i] = LIBM(v.a[i]);                                                                \
                benchmark::DoNotOptimize(v.out2.data());                                                     \
            });                                                                                              \
    }                                                                                                        \
    BENCHMARK(NAME)->RangeMultiplier(4)->Range(64, 4096);

// The ranges keep results finite and normal even in float: exp(20) is about 4.9e8 and exp(-20)
// about 2.1e-9. The log inputs stay above zero.
QV_UNARY_BENCH(BM_vExp_float, float, vZYL_vExp, std::exp, -20, 20)
QV_UNARY_BENCH(BM_vLog_float, float, vZYL_vLog, std::log, 1e-3, 1e3)
QV_UNARY_BENCH(BM_vSin_float, float, vZYL_vSin, std::sin, -10, 10)
QV_UNARY_BENCH(BM_vCos_float, float, vZYL_vCos, std::cos, -10, 10)
QV_UNARY_BENCH(BM_vAtan_float, float, vZYL_vAtan, std::atan, -10, 10)
QV_UNARY_BENCH(BM_vExp_double, double, vZYL_vExp, std::exp, -20, 20)
QV_UNARY_BENCH(BM_vLog_double, double, vZYL_vLog, std::log, 1e-3, 1e3)
QV_UNARY_BENCH(BM_vSin_double, double, vZYL_vSin, std::sin, -10, 10)
QV_UNARY_BENCH(BM_vCos_double, double, vZYL_vCos, std::cos, -10, 10)
QV_UNARY_BENCH(BM_vAtan_double, double, vZYL_vAtan, std::atan, -10, 10)

template <typename T> void BM_vSinCos(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    Arrays<T> v(n, -10, 10);
    // There are two results per element, so both sides write to the same `out` and `out2`; neither
    // reads them back.
    run(
        state, [&] { vZYL_vSinCos(v.a.data(), v.out.data(), v.out2.data(), n); },
        [&]
        {
            for (unsigned i = 0; i < n; ++i)
            {
                v.out[i] = std::sin(v.a[i]);
                v.out2[i] = std::cos(v.a[i]);
            }
            benchmark::DoNotOptimize(v.out.data());
            benchmark::DoNotOptimize(v.out2.data());
        });
}
BENCHMARK(BM_vSinCos<float>)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BM_vSinCos<double>)->RangeMultiplier(4)->Range(64, 4096);

// `a` is the y argument and `b` the x argument. Both ranges straddle zero, so all four quadrants
// occur.
template <typename T> void BM_vAtan2(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    Arrays<T> v(n, -10, 10);
    run(
        state, [&] { vZYL_vAtan2(v.a.data(), v.b.data(), v.out.data(), n); },
        [&]
        {
            for (unsigned i = 0; i < n; ++i)
                v.out2[i] = std::atan2(v.a[i], v.b[i]);
            benchmark::DoNotOptimize(v.out2.data());
        });
}
BENCHMARK(BM_vAtan2<float>)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BM_vAtan2<double>)->RangeMultiplier(4)->Range(64, 4096);

template <typename T> void BM_vPow(benchmark::State& state)
{
    const unsigned n = unsigned(state.range(0));
    // The bases are positive because a negative base with a fractional exponent gives NaN. With
    // exponents within -4 to 4, results stay between about 1e-8 and 1e8, which float holds as
    // normal numbers.
    Arrays<T> v(n, 1e-2, 1e2);
    run(
        state, [&] { vZYL_vPow(v.a.data(), v.b.data(), v.out.data(), n); },
        [&]
        {
            for (unsigned i = 0; i < n; ++i)
                v.out2[i] = std::pow(v.a[i], v.b[i]);
            benchmark::DoNotOptimize(v.out2.data());
        });
}
BENCHMARK(BM_vPow<float>)->RangeMultiplier(4)->Range(64, 4096);
BENCHMARK(BM_vPow<double>)->RangeMultiplier(4)->Range(64, 4096);

} // namespace
