// Biquad cascades of 1 to 8 sections on blocks of 512 samples, float and double: the block cascade
// (Vectorized) and the sample-by-sample cascade (Scalar) against a plain scalar loop over the same
// sections. Prints block_ns, scalar_ns, plain_ns per block and the speed-ups plain / ours.
#include "dsp/vector/biquad/Biquad.h"
#include "dsp/vector/biquad/Vectorized.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{

// Runs the same cascade through three implementations, checks that they agree on one block, then
// times them in turn within each benchmark iteration. The designs function supplies double
// coefficients, five per section, which the two library cascades take directly and the plain loop
// takes converted to T. All three filter in place, so the source block is copied back before each
// call.
constexpr unsigned kBlock = 512;

std::vector<double> designs(unsigned stages)
{
    std::vector<double> c;
    for (unsigned s = 0; s < stages; ++s)
    {
        // The pole radius grows from 0.6 to 0.88 at eight sections, below 1, so the sections are
        // stable; it would reach 1 at s = 10.
        const double r = 0.6 + 0.04 * s, theta = 0.25 + 0.15 * s;
        // The numerator g, 2g, g sums to 4g = 1 + a1 + a2, which gives each section a gain of 1 at
        // DC.
        const double a1 = -2 * r * std::cos(theta), a2 = r * r, g = (1 + a1 + a2) / 4;
        for (double v : {g, 2 * g, g, a1, a2})
            c.push_back(v);
    }
    return c;
}

// The loop a developer writes by hand: every sample through every section, states in an array.
template <typename T>
void plainCascade(T* __restrict x, unsigned n, const T* __restrict c, T* __restrict s, unsigned stages)
{
    for (unsigned i = 0; i < n; ++i)
    {
        T v = x[i];
        for (unsigned k = 0; k < stages; ++k)
        {
            const T* q = c + 5 * k;
            // Transposed direct form II: two states per section, and y must be computed before
            // either state is overwritten.
            const T y = q[0] * v + s[2 * k];
            // Reads s[2k + 1] from the previous sample, so it has to come before the next line
            // replaces it.
            s[2 * k] = q[1] * v + s[2 * k + 1] - q[3] * y;
            s[2 * k + 1] = q[2] * v - q[4] * y;
            v = y;
        }
        x[i] = v;
    }
}

template <typename T> void BM_BiquadCascade(benchmark::State& state)
{
    const unsigned stages = unsigned(state.range(0));
    const auto coefs = designs(stages);
    std::vector<T> c(coefs.begin(), coefs.end()), s(2 * stages, T(0));
    // The 8 matches the largest section count registered below; raise both together.
    vZYL_biquad::Vectorized<T> block(8);
    vZYL_biquad::Scalar<T> scalar(8);
    block.setCoefficients(stages, coefs.data());
    scalar.setCoefficients(stages, coefs.data());

    std::vector<T> source(kBlock), a(kBlock), b(kBlock), p(kBlock);
    for (unsigned i = 0; i < kBlock; ++i)
        source[i] = T(std::sin(0.05 * i) + 0.3 * std::sin(1.7 * i));

    // Check before timing: all three give the same block.
    a = source;
    b = source;
    p = source;
    block.process(a.data(), kBlock);
    scalar.process(b.data(), kBlock);
    plainCascade(p.data(), kBlock, c.data(), s.data(), stages);
    // The tolerance is absolute, and a mismatch throws before any timing is reported.
    for (unsigned i = 0; i < kBlock; ++i)
        if (std::abs(a[i] - p[i]) > 1e-4 || std::abs(b[i] - p[i]) > 1e-4)
            throw std::logic_error("cascade results differ");

    using Clock = std::chrono::steady_clock;
    double blockNs = 0, scalarNs = 0, plainNs = 0;
    const size_t bytes = kBlock * sizeof(T);
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        // The copy falls inside the timed span of all three variants, so each time includes it.
        std::memcpy(a.data(), source.data(), bytes);
        block.process(a.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
        auto t1 = Clock::now();
        std::memcpy(b.data(), source.data(), bytes);
        scalar.process(b.data(), kBlock);
        benchmark::DoNotOptimize(b.data());
        auto t2 = Clock::now();
        std::memcpy(p.data(), source.data(), bytes);
        plainCascade(p.data(), kBlock, c.data(), s.data(), stages);
        benchmark::DoNotOptimize(p.data());
        auto t3 = Clock::now();
        blockNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        scalarNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        plainNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    const double it = double(state.iterations());
    state.counters["block_ns"] = blockNs / it;
    state.counters["scalar_ns"] = scalarNs / it;
    state.counters["plain_ns"] = plainNs / it;
    // Both sums cover the same number of iterations, so the ratio of totals equals the ratio of
    // the means.
    state.counters["block_speedup"] = plainNs / blockNs;
    state.counters["scalar_speedup"] = plainNs / scalarNs;
    state.SetLabel("512 samples, sections = arg");
}

BENCHMARK_TEMPLATE(BM_BiquadCascade, float)->DenseRange(1, 8);
BENCHMARK_TEMPLATE(BM_BiquadCascade, double)->DenseRange(1, 8);

} // namespace
