// Cost of the chain engine's filter section and emphasis pair, stereo, every curve non-flat (filter
// tilt 6 dB, both ladders at 6 dB resonance and -50 % slope, emphasis tilt 6 dB, both bands at 6 dB
// resonance and -50 % slope): the real-time factor at rest in blocks of 512 and 64 at 48 kHz
// (target: at least 200x for each section at 512), and the longest single block while the emphasis
// tilt glides and Filter Tilt changes every block, as a share of the block's real-time budget
// (target: at most 100 % for 64-frame blocks at 44.1 and 48 kHz; 96 and 192 kHz printed).
#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
namespace Id = ZYL0717ParameterId;

struct Setup
{
    Setup(double rate, unsigned block)
        : wrapper(block, rate, 2, false, resetter), buffer(2, block), input(2, block), rate(rate),
          block(block)
    {
        for (const auto& row : ZYL0717KivDSP_Parameters)
            params.emplace_back(row.defaultValue, true);
        const std::pair<Id::Id, float> values[] = {{Id::FilterTilt, 6},
                                                   {Id::FilterResonanceHigh, 6},
                                                   {Id::FilterSlopeHigh, -50},
                                                   {Id::FilterResonanceLow, 6},
                                                   {Id::FilterSlopeLow, -50},
                                                   {Id::EmphasisTilt, 6},
                                                   {Id::EmphasisResonanceHigh, 6},
                                                   {Id::EmphasisSlopeHigh, -50},
                                                   {Id::EmphasisResonanceLow, 6},
                                                   {Id::EmphasisSlopeLow, -50}};
        for (const auto& [id, v] : values)
            params[id].set(v);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < block; ++i)
                input.mChannels[c][i] = 0.5 * std::sin(0.031 * i + c) + 0.25 * std::sin(0.71 * i);
    }

    void intake()
    {
        wrapper.intake(params);
        for (auto& p : params)
            p.clearFlags();
    }
    /** Runs blocks of the given work on the input until every ramp, band and crossfade rests. */
    template <typename F> void settle(F&& work)
    {
        intake();
        for (unsigned k = 0; k < unsigned(2.0 * rate / block) + 1; ++k)
        {
            buffer.copyFrom(input, block);
            work();
        }
    }
    bool outputDiffersFromInput() const
    {
        for (unsigned i = 0; i < block; ++i)
            if (std::isfinite(buffer.mChannels[0][i]) &&
                std::abs(buffer.mChannels[0][i] - input.mChannels[0][i]) > 1e-3)
                return true;
        return false;
    }

    ZYLResetter resetter;
    ZYL0717DSP::FilterWrapper wrapper;
    std::vector<ZYLParameterValue<float>> params;
    ZYLAudioBuffer<double> buffer, input;
    double rate;
    unsigned block;
};

void reportRealTime(benchmark::State& state, const Setup& s)
{
    // Seconds of audio per second of processing.
    state.counters["rt_factor"] =
        benchmark::Counter(double(s.block) / s.rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(int64_t(state.iterations()) * s.block);
}
} // namespace

static void BM_ZYL0717FilterWrapper_FilterSection(benchmark::State& state)
{
    Setup s(48000.0, unsigned(state.range(0)));
    auto work = [&] { s.wrapper.processInternal(&s.buffer, s.block); };
    s.settle(work);
    for (auto _ : state)
    {
        s.buffer.copyFrom(s.input, s.block);
        work();
        benchmark::DoNotOptimize(s.buffer.mChannels[1][s.block - 1]);
    }
    if (!s.outputDiffersFromInput())
        state.SkipWithError("the section left the signal as it was");
    reportRealTime(state, s);
    state.SetLabel("stereo 48 kHz, at rest; target >= 200x at 512");
}
BENCHMARK(BM_ZYL0717FilterWrapper_FilterSection)->Arg(512)->Arg(64);

static void BM_ZYL0717FilterWrapper_EmphasisHalves(benchmark::State& state)
{
    Setup s(48000.0, unsigned(state.range(0)));
    auto work = [&]
    {
        s.wrapper.processEmphasisPre(&s.buffer, s.block);
        s.wrapper.processEmphasisPost(&s.buffer, s.block);
    };
    s.settle(work);
    for (auto _ : state)
    {
        s.buffer.copyFrom(s.input, s.block);
        work();
        benchmark::DoNotOptimize(s.buffer.mChannels[1][s.block - 1]);
    }
    // The halves cancel: the check is that they do, to within a small error.
    double worst = 0.0;
    for (unsigned i = 0; i < s.block; ++i)
        worst = std::max(worst, std::abs(s.buffer.mChannels[0][i] - s.input.mChannels[0][i]));
    if (!(worst < 0.05))
        state.SkipWithError("the two halves do not cancel");
    reportRealTime(state, s);
    state.SetLabel("stereo 48 kHz, both halves at rest; target >= 200x at 512");
}
BENCHMARK(BM_ZYL0717FilterWrapper_EmphasisHalves)->Arg(512)->Arg(64);

// One glide of the emphasis tilt (0 to 12 dB or back, 400 ms x 12 / 18) plus 100 ms, with Filter
// Tilt stepping every block; every block runs the whole wrapper. Each iteration is one glide; the
// time of a block is the least over the iterations of that block (so that a preempted run does not
// count), and the counter is the largest of those, in percent of the block's real-time budget.
static void BM_ZYL0717FilterWrapper_LongestGlideBlock(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const unsigned block = 64;
    Setup s(rate, block);
    auto work = [&]
    {
        s.wrapper.processEmphasisPre(&s.buffer, block);
        s.wrapper.processInternal(&s.buffer, block);
        s.wrapper.processEmphasisPost(&s.buffer, block);
    };
    s.settle(work);
    const unsigned blocks = unsigned(0.4 * rate / block) + 1;
    std::vector<double> least(blocks, 1e30);
    bool up = true;
    for (auto _ : state)
    {
        s.params[Id::EmphasisTilt].set(up ? 12.0f : 0.0f);
        up = !up;
        for (unsigned b = 0; b < blocks; ++b)
        {
            s.params[Id::FilterTilt].set(float(b % 2 == 0 ? 6.0 : 5.5));
            s.buffer.copyFrom(s.input, block);
            const auto start = std::chrono::steady_clock::now();
            s.intake();
            work();
            const auto stop = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(s.buffer.mChannels[1][block - 1]);
            least[b] = std::min(least[b], std::chrono::duration<double>(stop - start).count());
        }
    }
    if (s.wrapper.mEmphasis.mTiltRamp.isEasing())
        state.SkipWithError("the glide did not end within the run");
    const double longest = *std::max_element(least.begin(), least.end());
    state.counters["longest_block_pct"] = 100.0 * longest / (block / rate);
    state.counters["longest_block_us"] = 1e6 * longest;
    state.SetLabel(rate <= 48000.0 ? "stereo, 64 frames; target <= 100 %" : "stereo, 64 frames; no target");
}
BENCHMARK(BM_ZYL0717FilterWrapper_LongestGlideBlock)
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
