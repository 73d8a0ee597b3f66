// Cost of the harmonic side signal of a stereo block (512 samples at 48 kHz per channel) against a
// plain scalar loop of the same high-pass, rectifier and power law with libm's logarithm and
// exponential.
#include "dsp/engine/sat/ZYL0585THD.h"

#include "blocks/BenchRatio.h"

#include <cmath>
#include <vector>

namespace
{
constexpr unsigned block = 512;

// The same steps one sample at a time: the section on float input with double states (as the side
// signal keeps them), |y|, logf, scale, expf, level.
struct ScalarSide
{
    explicit ScalarSide(const double* taps)
        : b0(float(taps[0])), b1(float(taps[1])), b2(float(taps[2])), a1(float(taps[3])), a2(float(taps[4]))
    {
    }
    void copy(const double* x, float* out, unsigned c, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            const double v = float(x[i]);
            const double y = b0 * v + z1[c];
            z1[c] = b1 * v + z2[c] - a1 * y;
            z2[c] = b2 * v - a2 * y;
            out[i] = std::exp(std::log(std::abs(float(y))) * 0.70710677f) * 0.25118867f;
        }
    }
    double b0, b1, b2, a1, a2;
    double z1[2] = {}, z2[2] = {};
};
} // namespace

static void BM_ZYL0585THD_Copy(benchmark::State& state)
{
    ZYL0585DSP::THD thd(block, 48000.0, 2);
    ScalarSide scalar(thd.mHighPass[0].getSectionCoefs());
    std::vector<double> x[2];
    std::vector<float> plain(block);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block; ++i)
            x[c].push_back(0.8 * std::sin(0.05 * i + c) + 0.1 * std::sin(0.7 * i));

    // Verify: both give the same side signal.
    double worst = 0.0;
    for (int k = 0; k < 20; ++k)
    {
        thd.copy(x[0].data(), 0, block);
        scalar.copy(x[0].data(), plain.data(), 0, block);
        for (unsigned i = 0; i < block; ++i)
            worst = std::max(worst, double(std::abs(thd.mBuffer.mChannels[0][i] - plain[i])));
    }
    if (worst > 1e-5)
        state.SkipWithError("the side signal and the scalar loop disagree");

    auto ours = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            thd.copy(x[c].data(), c, block);
        benchmark::DoNotOptimize(thd.mBuffer.mChannels[1][block - 1]);
    };
    auto theirs = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            scalar.copy(x[c].data(), plain.data(), c, block);
        benchmark::DoNotOptimize(plain[block - 1]);
    };
    for (auto _ : state)
        ours();
    blocks_bench::reportRatio(state, "x_vs_scalar", ours, theirs);
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel("2 x 512 at 48 kHz");
}
BENCHMARK(BM_ZYL0585THD_Copy);
