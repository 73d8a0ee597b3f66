// Cost of rendering a smoothed gain (decibels ramped, then converted to gain) for one block of 512
// samples at 48 kHz, against a plain scalar loop of the same cubic and JUCE's SmoothedValue.
#include "dsp/blocks/ZYLEasingFloat.h"

#include "BenchRatio.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace
{
// All three ramps render blocks of this length at this rate, so their times per block compare
// directly.
constexpr unsigned blockSize = 512;
constexpr double fs = 48000.0;

// A ramp that keeps easing: the destination flips whenever it has been reached.
struct MovingRamp
{
    MovingRamp() : ramp (blockSize, fs)
    {
        ramp.mRange = 24.0;
        // This comes to 24000 / 9,600,000 = 0.0025. The 12 dB trip divided by it is 4800, the ramp
        // length in ScalarRamp.
        ramp.mRate = 24.0 * 1000.0 / (200.0 * fs);
        ramp.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
        ramp.setDestWithMinPerc (-12.0);
    }
    void block()
    {
        // The threshold lies midway between the two destinations, so a ramp resting at -12 turns
        // to 0 and one at 0 turns to -12. The test runs once per block, so a ramp that ends inside
        // a block turns at the next one.
        if (! ramp.mIsEasing)
            ramp.setDestWithMinPerc (ramp.mCurrent < -6.0 ? 0.0 : -12.0);
        ramp.vRamp (blockSize);
        benchmark::DoNotOptimize (ramp.mBuffer.data[blockSize - 1]);
    }
    ZYLEasingFloat<double> ramp;
};

// The same cubic and conversion, one sample at a time.
struct ScalarRamp
{
    void block()
    {
        for (unsigned i = 0; i < blockSize; ++i)
        {
            if (pos >= length)
            {
                from = to;
                to = to < -6.0 ? 0.0 : -12.0;
                pos = 0;
            }
            // Incrementing first makes t run from 1/4800 to exactly 1, so the last sample of a
            // ramp lands on its destination.
            const double t = static_cast<double> (++pos) / length;
            const double d = to - from;
            // The cubic is flat at both ends. Halfway, t = 0.5 gives 0.25 * 2 = 0.5, so a ramp
            // from 0 to -12 is at -6.
            const double x = from + d * t * t * (3.0 - 2.0 * t);
            // The factor is ln(10) / 20, which turns decibels into gain: -6 gives about 0.501.
            out[i] = std::exp (x * 0.11512925464970228);
        }
        benchmark::DoNotOptimize (out.data());
    }
    std::vector<double> out = std::vector<double> (blockSize);
    double from = 0.0, to = -12.0;
    unsigned pos = 0, length = 4800;
};

struct JuceRamp
{
    JuceRamp()
    {
        // A ramp of 0.1 s is 4800 steps, as in ScalarRamp, but it is linear in decibels, without
        // the cubic. The length must be set before setTargetValue starts the first ramp.
        smoothed.reset (fs, 0.1);
        smoothed.setCurrentAndTargetValue (0.0);
        smoothed.setTargetValue (-12.0);
    }
    void block()
    {
        for (unsigned i = 0; i < blockSize; ++i)
        {
            if (! smoothed.isSmoothing())
                smoothed.setTargetValue (smoothed.getCurrentValue() < -6.0 ? 0.0 : -12.0);
            // The floor of -1000 dB lies far below the ramp's range, so the conversion to zero
            // gain never applies.
            out[i] = juce::Decibels::decibelsToGain (smoothed.getNextValue(), -1000.0);
        }
        benchmark::DoNotOptimize (out.data());
    }
    juce::SmoothedValue<double> smoothed;
    std::vector<double> out = std::vector<double> (blockSize);
};
} // namespace

// Each ratio runs about 2000 blocks per side, over a million samples or some 213 scalar ramps, so
// the averages include the turns.
static void BM_ZYLEasingFloat_EasingDecibelsToGain (benchmark::State& state)
{
    MovingRamp ours;
    for (auto _ : state)
        ours.block();
    ScalarRamp scalar;
    JuceRamp juceRamp;
    blocks_bench::reportRatio (state, "x_vs_scalar", [&] { ours.block(); }, [&] { scalar.block(); });
    blocks_bench::reportRatio (state, "x_vs_juce", [&] { ours.block(); }, [&] { juceRamp.block(); });
    state.SetItemsProcessed (int64_t (state.iterations()) * blockSize);
    state.SetLabel ("512 samples, 48 kHz, dB ramp to gain");
}
BENCHMARK (BM_ZYLEasingFloat_EasingDecibelsToGain);

// The baseline keeps easing while this value rests, so the ratio shows what resting saves against
// full per-sample work.
static void BM_ZYLEasingFloat_AtRest (benchmark::State& state)
{
    ZYLEasingFloat<double> ramp (blockSize, fs);
    ramp.addPostEaseFunction (ZYLEasingFloat<double>::DecibelsToGain);
    ramp.setToJumpToNext();
    ramp.setDestWithMinPerc (-6.0);
    for (auto _ : state)
    {
        ramp.vRamp (blockSize);
        benchmark::DoNotOptimize (ramp.mOutput);
    }
    // Starts a ramp at 0 heading for -12, which turns round for as long as it is called.
    ScalarRamp scalar;
    blocks_bench::reportRatio (
        state, "x_vs_scalar",
        [&] {
            ramp.vRamp (blockSize);
            benchmark::DoNotOptimize (ramp.mOutput);
        },
        [&] { scalar.block(); });
    state.SetItemsProcessed (int64_t (state.iterations()) * blockSize);
    state.SetLabel ("512 samples, value at rest");
}
BENCHMARK (BM_ZYLEasingFloat_AtRest);
