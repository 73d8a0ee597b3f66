// Cost of the tube's amount law and mode loading per call, against the response FIR's redesign alone
// (the part of both that dominates), and as a share of the time a 512-frame block lasts. 48 kHz is
// the normal engine (4096 taps); 96 kHz is the high-quality engine's oversampled stage (8192 taps).
#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include "blocks/BenchRatio.h"

#include <memory>
#include <vector>

namespace
{
constexpr unsigned maxBlock = 512;

struct Stage
{
    Stage (double rate, bool oversampled)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (maxBlock, rate, resetter)),
          tube (maxBlock, rate, 2, resetter, 1u, oversampled, compensation)
    {
    }
    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    ZYL0717AnalogTube tube;
};

// The FIR redesign alone: the same equaliser, a new curve of the same size per call.
struct Redesign
{
    explicit Redesign (const ZYL0717AnalogTube& tube, double rate)
        : curve (tube.mCurve.data, tube.mCurve.data + tube.mCurvePoints)
    {
        eq.init (maxBlock, rate, 2, 2 * tube.mCurvePoints, false, 1.0);
    }
    void operator() ()
    {
        scale = scale == 1.0 ? 0.5 : 1.0;
        std::vector<double>& c = scale == 1.0 ? curve : half;
        if (half.empty())
            for (double v : curve)
                half.push_back (0.5 * v);
        eq.calcCurveWithKnownFreqs (c.data(), static_cast<unsigned> (c.size()));
        benchmark::DoNotOptimize (eq.newCoefs().mCoefs.data[1]);
    }
    ZYLFAMEQ<float, double> eq;
    std::vector<double> curve, half;
    double scale = 1.0;
};

void report (benchmark::State& state, double ours, double redesign, double rate)
{
    state.counters["cost_vs_FIR_redesign"] = ours / redesign;
    state.counters["share_of_512_block"] = ours * 1e-9 / (maxBlock / rate);
    state.counters["us_per_call"] = ours * 1e-3;
    state.counters["us_FIR_redesign"] = redesign * 1e-3;
}

void setAmount (benchmark::State& state, double rate, bool oversampled)
{
    Stage s (rate, oversampled);
    auto& t = s.tube;
    s.tube.setAmount (1.0, 1.0, false);
    double amount = 1.0;
    auto ours = [&] {
        amount = amount == 1.0 ? 0.5 : 1.0; // a new curve every call, so every call designs
        t.setAmount (amount, 1.0, true);
        benchmark::DoNotOptimize (t.mResponseEQ.newCoefs().mCoefs.data[1]);
    };
    for (auto _ : state)
        ours();
    Redesign redesign (t, rate);
    report (state, blocks_bench::nsPerCall (ours, 500), blocks_bench::nsPerCall (redesign, 500), rate);
    state.SetLabel (oversampled ? "oversampled, 8192 taps" : "4096 taps");
}

void updateMode (benchmark::State& state, double rate, bool oversampled)
{
    Stage s (rate, oversampled);
    auto& t = s.tube;
    int mode = 0;
    auto ours = [&] {
        mode = (mode + 1) % 8; // the table-driven modes: each load designs filters and a FIR
        t.mModeFade.mValue = static_cast<ZYL0717AnalogTube::TubeMode> (mode);
        t.updateMode (t.mModeFade.mValue);
        benchmark::DoNotOptimize (t.mResponseEQ.newCoefs().mCoefs.data[1]);
    };
    for (auto _ : state)
        ours();
    Redesign redesign (t, rate);
    report (state, blocks_bench::nsPerCall (ours, 500), blocks_bench::nsPerCall (redesign, 500), rate);
    state.SetLabel (oversampled ? "oversampled, 8192 taps" : "4096 taps");
}
} // namespace

static void BM_TubeSetAmount_48k (benchmark::State& state) { setAmount (state, 48000.0, false); }
static void BM_TubeSetAmount_96kOversampled (benchmark::State& state) { setAmount (state, 96000.0, true); }
static void BM_TubeUpdateMode_48k (benchmark::State& state) { updateMode (state, 48000.0, false); }
static void BM_TubeUpdateMode_96kOversampled (benchmark::State& state) { updateMode (state, 96000.0, true); }
BENCHMARK (BM_TubeSetAmount_48k)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TubeSetAmount_96kOversampled)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TubeUpdateMode_48k)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TubeUpdateMode_96kOversampled)->Unit (benchmark::kMicrosecond);
