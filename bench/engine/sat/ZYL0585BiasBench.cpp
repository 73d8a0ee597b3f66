// Cost of the bias block for a stereo block (512 samples at 48 kHz) while its level and the amount
// move (the per-sample gain and offset), and at rest, against plain loops of the same formulas.
#include "dsp/engine/sat/ZYL0585Bias.h"

#include "blocks/BenchRatio.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr unsigned block = 512;
constexpr double fs = 48000.0;

struct Rig
{
    Rig()
    {
        amount.mRange = 2.0;
        amount.mRate = 2.0 * 1000.0 / (200.0 * fs);
    }
    // Keeps the level and the amount moving when `moving`, else lets them rest.
    void block(bool moving)
    {
        if (moving && !bias.mLevel.mIsEasing)
            bias.mLevel.setDestWithMinPerc(bias.mLevel.mCurrent < 0.5 ? 0.9 : 0.1);
        if (moving && !amount.mIsEasing)
            amount.setDestWithMinPerc(amount.mCurrent < 1.0 ? 1.8 : 0.2);
        amount.vRamp(::block);
        bias.preProcess(&amount, ::block);
        for (unsigned c = 0; c < 2; ++c)
            bias.process(x[c].data(), ::block);
        benchmark::DoNotOptimize(x[1][::block - 1]);
    }
    ZYL0585DSP::Bias bias{::block, fs};
    ZYLEasingFloat<double> amount{::block, fs};
    std::vector<double> x[2] = {std::vector<double>(::block), std::vector<double>(::block)};
};

// The same gain and offset from the same ramps' blocks, one sample at a time.
void plainBias(const Rig& r, std::vector<double>* x, std::vector<double>& gain)
{
    const double* level = r.bias.mLevel.mBuffer.data;
    const double* fade = r.bias.mFade.mBuffer.data;
    const double* amount = r.amount.mBuffer.data;
    for (unsigned i = 0; i < block; ++i)
    {
        const double lf = level[i] * fade[i];
        gain[i] = std::exp(lf * lf * std::min(amount[i], 1.0) * 0.3453877639491066);
        const double offset = fade[i] * (r.bias.mLow + (r.bias.mHigh - r.bias.mLow) * level[i]);
        for (unsigned c = 0; c < 2; ++c)
            x[c][i] += offset;
    }
    benchmark::DoNotOptimize(gain[block - 1]);
}

void runBias(benchmark::State& state, bool moving, const char* label)
{
    Rig rig;
    rig.bias.mLevel.setDestWithMinPerc(0.7);
    for (int k = 0; k < (moving ? 2 : 100); ++k) // at rest: past the 250 ms fade-in
        rig.block(moving);
    std::vector<double> plain[2] = {std::vector<double>(block), std::vector<double>(block)};
    std::vector<double> gain(block);
    for (auto _ : state)
        rig.block(moving);
    blocks_bench::reportRatio(
        state, "x_vs_plain", [&] { rig.block(moving); }, [&] { plainBias(rig, plain, gain); });
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel(label);
}
} // namespace

static void BM_ZYL0585Bias_Moving(benchmark::State& state)
{
    runBias(state, true, "2 x 512 at 48 kHz, level and amount easing (ramps included on our side)");
}
BENCHMARK(BM_ZYL0585Bias_Moving);

static void BM_ZYL0585Bias_AtRest(benchmark::State& state)
{
    runBias(state, false, "2 x 512 at 48 kHz, at rest (ramps included on our side)");
}
BENCHMARK(BM_ZYL0585Bias_AtRest);
