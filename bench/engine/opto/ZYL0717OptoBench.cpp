// Real-time factor of the opto stage on a moving gain (a 110 Hz sine at +6 dBFS, "COMP" at 200 %,
// stereo, wet 1): the engine at the host rate of 48 kHz (512-frame blocks) and the high-quality
// engine of a 48 kHz host (1024-frame blocks at 96 kHz, detector at 768 kHz).
#include "dsp/engine/opto/ZYL0717Opto.h"

#include "blocks/BenchRatio.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

void runOpto(benchmark::State& state, bool oversampled, double rate, unsigned block, const char* label)
{
    ZYLResetter resetter;
    const unsigned stages =
        oversampled ? 2 * ZYL0585DSP::SatOversampling<float>(block, rate, 2, 2).mLatency : 0;
    ZYL0717Opto opto(block, rate, 2, oversampled, stages, resetter);
    opto.setAmount(1.0f, 200.0f);
    opto.setWet(100.0f, false);
    opto.setMode(0.0f);
    opto.setDrive(0.0, 0.0);
    ZYL0585DSP::CalcGR meterA(block, 2), meterB(block, 2);
    meterB.mEnabled = true;

    // One second of the programme, fed block by block.
    const double amplitude = std::pow(10.0, 6.0 / 20.0);
    std::vector<double> programme(static_cast<size_t>(rate));
    for (size_t i = 0; i < programme.size(); ++i)
        programme[i] = amplitude * std::sin(2.0 * pi * 110.0 * double(i) / rate);
    ZYLAudioBuffer<double> io(2, block);
    size_t pos = 0;
    auto process = [&]
    {
        if (pos + block > programme.size())
            pos = 0;
        for (unsigned c = 0; c < 2; ++c)
            std::copy(programme.begin() + long(pos), programme.begin() + long(pos + block), io.mChannels[c]);
        pos += block;
        opto.process(&io, meterA, meterB, block, false);
        benchmark::DoNotOptimize(io.mChannels[1][block - 1]);
    };

    // Verify: once the ramps rest the stage is active and reduces the gain.
    for (unsigned k = 0; k < unsigned(rate) / block; ++k)
        process();
    float least = 1.0f;
    for (unsigned i = 0; i < block; ++i)
        least = std::min(least, meterB.mReduction.mChannels[0][i]);
    if (!opto.mActive || least > 0.5f)
        state.SkipWithError("the opto does not reduce the gain");

    for (auto _ : state)
        process();
    state.counters["x_realtime"] = double(block) / rate * 1e9 / blocks_bench::nsPerCall(process);
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel(label);
}
} // namespace

static void BM_ZYL0717Opto_HostRate48k(benchmark::State& state)
{
    runOpto(state, false, 48000.0, 512, "stereo 512 at 48 kHz, COMP 200 %, 110 Hz at +6 dBFS");
}
BENCHMARK(BM_ZYL0717Opto_HostRate48k);

static void BM_ZYL0717Opto_HighQuality96k(benchmark::State& state)
{
    runOpto(state, true, 96000.0, 1024, "stereo 1024 at 96 kHz (48 kHz host), detector at 768 kHz");
}
BENCHMARK(BM_ZYL0717Opto_HighQuality96k);
