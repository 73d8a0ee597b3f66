// Cost of the tube stage's block on a stereo signal, as real-time factors at the host rate (48 kHz,
// 512-frame host blocks): the normal engine runs the stage at 48 kHz on 512 frames, the high-quality
// engine at 96 kHz, oversampled, on 1024 frames (512 host frames). Each case gets a fresh stage,
// warmed up (its blocks run until the processor is busy and warm) and checked for a finite, non-silent
// output before it is timed. Alongside: the time of the response FIR alone and (high quality) of the
// converter pair alone on the same blocks, as shares of the stage's time.
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include "ProcessorWarmUp.h"
#include "blocks/BenchRatio.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{
using Tube = ZYL0717AnalogTube;

constexpr double hostRate = 48000.0;
constexpr unsigned hostBlock = 512;
constexpr float noiseAtHalf = -23.318666f; // the chain's tube noise level for 50 %

struct Case
{
    Tube::TubeMode mode;
    float bias, noiseDb, ripple;
    bool amountMoving;
};

struct Stage
{
    Stage (double rate, unsigned n, bool oversampled)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (n, rate, resetter)),
          tube (n, rate, 2, resetter, 1u, oversampled, compensation),
          gr (n, 2),
          input (2, n),
          buffer (2, n),
          frames (n)
    {
        compensation->setDestWithMinPerc (1.0);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
            {
                const double t = i / rate;
                input.mChannels[c][i] = 0.5 * std::sin (2.0 * std::numbers::pi * 440.0 * t + c)
                                        + 0.2 * std::sin (2.0 * std::numbers::pi * 3125.0 * t);
            }
    }

    void block()
    {
        if (amountMoving)
        {
            step = (step + 1) % 40;
            tube.param (Tube::Amount).set (0.6f + 0.02f * static_cast<float> (step));
        }
        buffer.copyFrom (input, frames);
        compensation->vRamp (frames);
        tube.process (&buffer, gr, frames);
        benchmark::DoNotOptimize (buffer.mChannels[1][frames - 1]);
    }

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    Tube tube;
    ZYL0585DSP::CalcGR gr;
    ZYLAudioBuffer<double> input, buffer;
    unsigned frames;
    bool amountMoving = false;
    unsigned step = 0;
};

void BM_TubeBlock (benchmark::State& state, const Case& settings, bool highQuality)
{
    const double rate = highQuality ? 2.0 * hostRate : hostRate;
    const unsigned n = highQuality ? 2 * hostBlock : hostBlock;
    Stage s (rate, n, highQuality);
    auto& t = s.tube;
    t.param (Tube::Mode).set (static_cast<float> (settings.mode));
    t.param (Tube::Bias).set (settings.bias);
    t.param (Tube::NoiseLevel).set (settings.noiseDb);
    t.param (Tube::RippleAmount).set (settings.ripple);
    t.param (Tube::RippleFilter).set (settings.ripple > 0.0f ? 1.0f : 0.0f);
    s.amountMoving = settings.amountMoving;
    for (int i = 0; i < 200; ++i)
        s.block();
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < n; ++i)
        {
            if (! std::isfinite (s.buffer.mChannels[c][i]))
                throw std::runtime_error ("the tube's output must be finite");
            peak = std::max (peak, std::abs (s.buffer.mChannels[c][i]));
        }
    if (peak < 1e-3)
        throw std::runtime_error ("the tube's output must not be silent");

    // The processor busy with the case's own blocks before anything is timed (clock, caches).
    bench_warm_up::warmUpProcessor ([&] { s.block(); });
    for (auto _ : state)
        s.block();

    const double stageNs = blocks_bench::nsPerCall ([&] { s.block(); }, 3000);
    state.counters["realtime_factor"] = (hostBlock / hostRate) / (stageNs * 1e-9);
    state.counters["us_per_512_host"] = stageNs * 1e-3;

    // The response FIR alone: the same length and curve on the same blocks (the 12AX7 path skips it).
    if (settings.mode != Tube::Tube12AX7)
    {
        ZYLFAMEQ<float, double> fir;
        fir.init (n, rate, 2, 2 * t.mCurvePoints, false, 1.0);
        fir.calcCurveWithKnownFreqs (t.mCurve.data, t.mCurvePoints);
        ZYLAudioBuffer<double> rows (2, n);
        const double firNs = blocks_bench::nsPerCall ([&] {
            rows.copyFrom (s.input, n);
            fir.processInternal (&rows, n);
            benchmark::DoNotOptimize (rows.mChannels[1][n - 1]);
        }, 3000);
        state.counters["fir_share"] = firNs / stageNs;
    }
    // The converter pair alone, on the stage's four rows (two per channel).
    if (highQuality)
    {
        ZYLOversampling<float> pair;
        pair.setup (rate, n, 4);
        ZYLAudioBuffer<float> rows (4, pair.mUp.mMaxDestLength);
        const double pairNs = blocks_bench::nsPerCall ([&] {
            for (unsigned c = 0; c < 4; ++c)
                for (unsigned i = 0; i < n; ++i)
                    rows.mChannels[c][i] = static_cast<float> (s.input.mChannels[c % 2][i]);
            unsigned raised = 0, lowered = 0;
            pair.mUp.processSrc (&rows, n, &rows, raised);
            pair.mDown.processSrc (&rows, raised, &rows, lowered);
            benchmark::DoNotOptimize (rows.mChannels[3][0]);
        }, 3000);
        state.counters["converter_share"] = pairNs / stageNs;
    }
    state.SetLabel (highQuality ? "stereo, 96 kHz oversampled x8, 1024 frames" : "stereo, 48 kHz, 512 frames");
}

const Case defaults5751 { Tube::Tube5751Lo, 0.0f, -std::numeric_limits<float>::infinity(), 0.0f, false };
const Case busy6L6 { Tube::Tube6L6Med, 0.5f, noiseAtHalf, 0.5f, false };
const Case busyEL34 { Tube::TubeEL34Hi, 0.5f, noiseAtHalf, 0.5f, false };
const Case defaults12AX7 { Tube::Tube12AX7, 0.0f, -std::numeric_limits<float>::infinity(), 0.0f, false };
const Case moving5751 { Tube::Tube5751Lo, 0.0f, -std::numeric_limits<float>::infinity(), 0.0f, true };
} // namespace

// Targets, normal engine: 250x, 200x, 200x, 500x, 120x; high quality: 50x, 40x, 40x, 70x, 25x.
BENCHMARK_CAPTURE (BM_TubeBlock, Normal_5751Lo_Defaults, defaults5751, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, Normal_6L6Med_Busy, busy6L6, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, Normal_EL34Hi_Busy, busyEL34, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, Normal_12AX7_Defaults, defaults12AX7, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, Normal_5751Lo_AmountMoving, moving5751, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, HighQuality_5751Lo_Defaults, defaults5751, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, HighQuality_6L6Med_Busy, busy6L6, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, HighQuality_EL34Hi_Busy, busyEL34, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, HighQuality_12AX7_Defaults, defaults12AX7, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TubeBlock, HighQuality_5751Lo_AmountMoving, moving5751, true)->Unit (benchmark::kMicrosecond);
