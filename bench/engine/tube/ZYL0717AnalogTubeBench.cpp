// Cost of the tube's noise and active ripple (two filter stages) on a stereo block of 512 frames at
// 48 kHz through the stage's own steps, against a plain per-sample loop doing the same work (one
// noise draw pair, shelf and gain per sample and channel; a phase counter, std::sin, the wave
// polynomial and both ripple sections per sample), with the real-time factor of the stage's steps.
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include "blocks/BenchRatio.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
constexpr unsigned n = 512;
constexpr double rate = 48000.0;

// One direct-form section, run sample by sample.
struct Section
{
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator() (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Section sectionOf (const ZYLBiquad<double>& filter, unsigned index)
{
    const double* c = filter.getSectionCoefs() + 5 * index;
    return { c[0], c[1], c[2], c[3], c[4] };
}
} // namespace

static void BM_TubeNoiseAndRipple_Stereo512 (benchmark::State& state)
{
    ZYLResetter resetter;
    auto compensation = std::make_shared<ZYLEasingFloat<double>> (n, rate, resetter);
    compensation->setDestWithMinPerc (1.0);
    ZYL0717AnalogTube tube (n, rate, 2, resetter, 1u, false, compensation);
    tube.param (ZYL0717AnalogTube::NoiseLevel).set (-6.0f);
    tube.param (ZYL0717AnalogTube::RippleAmount).set (0.5f);
    tube.param (ZYL0717AnalogTube::RippleFilter).set (1.0f);
    ZYLAudioBuffer<double> buffer (2, n);
    auto ours = [&] {
        compensation->vRamp (n);
        tube.restartNoise();
        tube.addNoise (&buffer, n);
        tube.setUpRipple();
        tube.applyRipple (&buffer, n);
        for (auto& value : tube.mParams)
            value.clearFlags();
        benchmark::DoNotOptimize (buffer.mChannels[1][n - 1]);
    };
    for (int i = 0; i < 100; ++i) // past the ripple filter's crossfade: the steady state
        ours();
    if (! tube.mRipple.mActive || ! std::isfinite (buffer.mChannels[0][n - 1]) || buffer.mChannels[0][n - 1] == 0.0)
        throw std::runtime_error ("the ripple must be active and the output finite and not silent");
    for (auto _ : state)
        ours();

    // The same work written sample by sample.
    Section shelf[2] { sectionOf (tube.mNoise.mColour[0], 0), sectionOf (tube.mNoise.mColour[1], 0) };
    Section lowPass = sectionOf (tube.mRipple.mFilter, 0), upper = sectionOf (tube.mRipple.mFilter, 1);
    std::mt19937 engine (1u);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    const double noiseGain = tube.mNoise.mGain.mOutput * tube.mNoise.mGenerator.mScale;
    const double depth = tube.mRipple.mDepth.mOutput, increment = 60.0 / rate;
    double phase = 0.0;
    std::vector<double> out[2] { std::vector<double> (n), std::vector<double> (n) };
    auto scalar = [&] {
        for (unsigned i = 0; i < n; ++i)
        {
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            const double p = std::abs (std::sin (2.0 * std::numbers::pi * phase));
            const double w = upper (lowPass (-1.056118862289115 * p * p + 2.4002701415661702 * p - 1.0));
            const double g = 1.0 + depth * w;
            for (unsigned c = 0; c < 2; ++c)
                out[c][i] = (out[c][i] + shelf[c] ((uniform (engine) + uniform (engine)) * noiseGain)) * g;
        }
        benchmark::DoNotOptimize (out[1].data());
    };
    const double oursNs = blocks_bench::nsPerCall (ours, 20000);
    const double scalarNs = blocks_bench::nsPerCall (scalar, 20000);
    state.counters["x_vs_scalar"] = scalarNs / oursNs;
    state.counters["realtime_factor"] = (n / rate) / (oursNs * 1e-9);
    state.counters["us_per_block"] = oursNs * 1e-3;
    state.SetLabel ("stereo, 512 frames, 48 kHz, noise -6 dB, ripple 50 % in two stages");
}
BENCHMARK (BM_TubeNoiseAndRipple_Stereo512);
