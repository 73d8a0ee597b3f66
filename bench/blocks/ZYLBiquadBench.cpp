// Multichannel biquad cascades (two channels, four sections, 512-sample blocks at 48 kHz) against a
// plain scalar transposed direct form II loop over the same sections. Each cascade benchmark reports
// its speed-up over the scalar loop as the counter "x_scalar", timed on the same input in the same run.
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/blocks/biquad/ZYLVSButterworth.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
// One block is 512 samples in each of two channels, so 1024 samples are filtered per iteration.
// The scalar loop and the cascade under test both take their sizes from these constants, which
// keeps their work equal.
constexpr unsigned numChannels = 2;
constexpr unsigned numSections = 4;
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;

template <typename T> struct Input
{
    std::vector<std::vector<T>> channels;
    Input()
    {
        channels.assign(numChannels, std::vector<T>(blockSize));
        // The step of 0.013 radians is a tone near 99 Hz at 48 kHz, well below the 1200 Hz corner.
        // The offset c gives the channels different phases, so they don't carry identical data.
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned i = 0; i < blockSize; ++i)
                channels[c][i] = T(std::sin(0.013 * i + c) * 0.5);
    }
};

// Flattens the design to five numbers per section, b0, b1, b2, a1, a2, each divided by a0 so that
// the filter loop needs no division. Section k starts at index 5 * k, a layout
// ScalarCascade::process relies on.
std::vector<double> designSections()
{
    std::vector<Gen::BiquadCoefs> r(numSections);
    // These specifications must match those given to addCoefsForSpecs in CascadeUnderTest, or the
    // agreement check in BM_ZYLBiquadM stops the benchmark.
    Gen::getCoefsForSpecs(r, sampleRate, 1200.0, 0.0, 0.0, 8.0, Gen::ButterworthLowPass, false);
    std::vector<double> c;
    for (const auto& s : r)
        c.insert(c.end(), {s.b0 / s.a0, s.b1 / s.a0, s.b2 / s.a0, s.a1 / s.a0, s.a2 / s.a0});
    return c;
}

// The loop a user would write by hand: one sample at a time through every section.
template <typename T> struct ScalarCascade
{
    std::vector<double> coefs = designSections();
    // Two state values per section, grouped by channel: 2 * 4 * 2 = 16 in all, with channel 1
    // starting at index 8.
    std::vector<T> state = std::vector<T>(numChannels * numSections * 2, T(0));

    void process(std::vector<std::vector<T>>& x)
    {
        for (unsigned c = 0; c < numChannels; ++c)
        {
            T* s = state.data() + c * numSections * 2;
            for (unsigned i = 0; i < blockSize; ++i)
            {
                T v = x[c][i];
                for (unsigned k = 0; k < numSections; ++k)
                {
                    const double* q = coefs.data() + 5 * k;
                    const T y = T(q[0]) * v + s[2 * k];
                    // The first state must be updated before the second, because it needs the
                    // value s[2 * k + 1] held from the previous sample.
                    s[2 * k] = T(q[1]) * v + s[2 * k + 1] - T(q[3]) * y;
                    s[2 * k + 1] = T(q[2]) * v - T(q[4]) * y;
                    v = y;
                }
                // Filtering is in place, so a repeated call takes the previous call's output as
                // its input while the state carries on.
                x[c][i] = v;
            }
        }
    }
};

template <typename T> struct CascadeUnderTest
{
    ZYLBiquadM<T> filter{numChannels, numSections, blockSize, sampleRate, false};
    CascadeUnderTest()
    {
        // Only channel 0 is designed; the other channels copy its coefficients, so a change of
        // specification belongs here alone.
        filter[0].addCoefsForSpecs(Gen::ButterworthLowPass, 1200.0, 0.0, 0.0, 8.0, false);
        for (unsigned c = 1; c < numChannels; ++c)
            filter[c].copyCoefsFrom(filter[0]);
    }
    void process(std::vector<std::vector<T>>& x)
    {
        for (unsigned c = 0; c < numChannels; ++c)
            filter[c].process(x[c].data(), blockSize);
    }
};

// Reads the clock only before and after the whole run, which spreads the cost of the two reads
// over all blocks. The count must be above zero, since the total is divided by it.
template <typename F> double nanosPerBlock(F&& body, int blocks)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        body();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / blocks;
}

// Builds its own cascade and input, so the baseline starts from zero state whatever the calling
// benchmark has already filtered.
template <typename T> double scalarNanosPerBlock()
{
    ScalarCascade<T> scalar;
    Input<T> in;
    auto x = in.channels;
    return nanosPerBlock(
        [&]
        {
            scalar.process(x);
            benchmark::DoNotOptimize(x[0].data());
        },
        4000);
}

template <typename T> void BM_BiquadCascadeScalarLoop(benchmark::State& state)
{
    ScalarCascade<T> scalar;
    Input<T> in;
    auto x = in.channels;
    for (auto _ : state)
    {
        scalar.process(x);
        benchmark::DoNotOptimize(x[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blockSize * numChannels);
}

template <typename T> void BM_ZYLBiquadM(benchmark::State& state)
{
    CascadeUnderTest<T> cascade;
    ScalarCascade<T> scalar;
    Input<T> in;

    // Verify before timing: the cascade and the scalar loop agree on the same block.
    auto a = in.channels, b = in.channels;
    cascade.process(a);
    scalar.process(b);
    // Both filters start from rest on equal copies, so channel 0 can be compared sample by sample.
    // Rounding may differ between them, hence a tolerance that depends on the precision of T.
    for (unsigned i = 0; i < blockSize; ++i)
        if (std::abs(double(a[0][i] - b[0][i])) > (sizeof(T) == 4 ? 1e-4 : 1e-10))
        {
            state.SkipWithError("cascade and scalar loop disagree");
            return;
        }

    // Takes a fresh copy of the input because the check has overwritten a and b.
    auto x = in.channels;
    for (auto _ : state)
    {
        cascade.process(x);
        benchmark::DoNotOptimize(x[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blockSize * numChannels);

    // Times the cascade again with the helper the scalar loop uses, so that both sides of the
    // ratio are measured the same way.
    const double ours = nanosPerBlock(
        [&]
        {
            cascade.process(x);
            benchmark::DoNotOptimize(x[0].data());
        },
        4000);
    state.counters["x_scalar"] = scalarNanosPerBlock<T>() / ours;
    // Share of the real-time budget of one block at 48 kHz.
    state.counters["rt_share"] = ours / (1e9 * blockSize / sampleRate);
}

// One filter object serves both channels, told apart by the channel index. The baseline is still
// the four-section 1200 Hz cascade in double, so x_scalar sets this filter's cost against that
// fixed yardstick, not against a scalar version of itself.
void BM_ZYLVSButterworth(benchmark::State& state)
{
    ZYLResetter resetter;
    ZYLVSButterworth<double> filter(numChannels, blockSize, sampleRate, resetter);
    filter.setFromSpecs(80.0, 2.5);
    Input<double> in;
    auto x = in.channels;
    auto body = [&]
    {
        for (unsigned c = 0; c < numChannels; ++c)
            filter.process(x[c].data(), c, blockSize);
        benchmark::DoNotOptimize(x[0].data());
    };
    for (auto _ : state)
    {
        body();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * blockSize * numChannels);
    const double ours = nanosPerBlock(body, 4000);
    state.counters["x_scalar"] = scalarNanosPerBlock<double>() / ours;
    // A block lasts 1e9 * 512 / 48000, about 10.67 million ns, so a cost of 10,667 ns gives a
    // share of about 0.001.
    state.counters["rt_share"] = ours / (1e9 * blockSize / sampleRate);
}
} // namespace

BENCHMARK_TEMPLATE(BM_BiquadCascadeScalarLoop, float);
BENCHMARK_TEMPLATE(BM_BiquadCascadeScalarLoop, double);
BENCHMARK_TEMPLATE(BM_ZYLBiquadM, float);
BENCHMARK_TEMPLATE(BM_ZYLBiquadM, double);
BENCHMARK(BM_ZYLVSButterworth);
