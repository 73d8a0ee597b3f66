// The wow engine alone, stereo, on fixed pink noise in host blocks: at rest (amount 0, the product's
// default), modulated as the chain drives it (amount 50, flutter 50, shape 28, stereo phase 180, drift
// mode 5 at randomisation 0.5) and while sync settings crossfade without pause, at 48 kHz (512-frame
// blocks) and in the high-quality engine (96 kHz, factor 2, 1024 frames). Prints the real-time factor
// and the ratio against a plain per-sample loop: std::cos modulators and the same 8-point read over a
// plain ring.
#include "dsp/blocks/delay/ZYLInterpolator.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace
{
using P = ZYL0391DSP::Param;

enum class Case
{
    atRest,
    modulated,
    crossfading
};

/** Fixed pink noise (Kellet's three-pole filter over seeded white noise), about -12 dBFS. */
ZYLAudioBuffer<double> pinkNoise(unsigned frames)
{
    ZYLAudioBuffer<double> out(2, frames);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0;
        for (unsigned i = 0; i < frames; ++i)
        {
            const double w = u(rng);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            out.mChannels[c][i] = 0.05 * (b0 + b1 + b2 + w * 0.1848);
        }
    }
    return out;
}

void setUp(ZYL0391DSP& e, Case which)
{
    auto set = [&e](unsigned id, float v) { e.setParameter(id, ZYL0391DSP::snapValue(id, v)); };
    set(P::kAoo, 0);
    set(P::kS, 28);
    set(P::kA, 0);
    if (which == Case::atRest)
        return;
    // The chain's drift at randomisation b = 0.5: span 200 b, steps wfs (1 + 4 b^2), glide 200 - 125 b^2.
    const float b = 0.5f, wfs = 0.55f;
    set(P::kA, 50);
    set(P::kFa, 50);
    set(P::kSp, 180);
    set(P::kWd, 100);
    set(P::kRmo, 5);
    set(P::kRam, 200.0f * b);
    set(P::kRsp, wfs * (1.0f + 4.0f * b * b));
    set(P::kRsm, 200.0f - 125.0f * b * b);
}

/** The plain form of the modulated case: per sample and channel, two std::cos modulators blended
    with the parabola, a write into a ring and the 8-point read at the summed delay. */
struct PlainWow
{
    PlainWow(double fs, unsigned ringFrames)
        : fs(fs), size(ringFrames), ring(2, std::vector<double>(ringFrames))
    {
    }

    static double shape(double p)
    {
        const double q = std::abs(p - std::round(p));
        const double parabola = q <= 0.25 ? 8.0 * q * q : 1.0 - 2.0 * (1.0 - 2.0 * q) * (1.0 - 2.0 * q);
        return 0.44 * parabola + 0.56 * (1.0 - std::cos(6.283185307179586 * p)) * 0.5;
    }

    void process(ZYLAudioBuffer<double>& x, unsigned n)
    {
        const double rate = 0.55, wowInc = rate / fs, flutterInc = 18.0 * rate / fs;
        const double wowPeak = 0.5 * 0.028383356479855015 * fs / (2.0 * rate);
        const double flutterPeak = 0.5 * 0.004823150369352325 * fs / (2.0 * 18.0 * rate);
        for (unsigned i = 0; i < n; ++i)
        {
            wowPhase = std::fmod(wowPhase + wowInc, 1.0);
            flutterPhase = std::fmod(flutterPhase + flutterInc, 1.0);
            for (unsigned c = 0; c < 2; ++c)
            {
                const double offset = c == 0 ? 0.0 : 0.5;
                const double delay =
                    wowPeak * shape(wowPhase + offset) + flutterPeak * shape(flutterPhase + offset);
                ring[c][write] = x.mChannels[c][i];
                const double pos = double(write) - delay - 4.0 + double(size);
                const double whole = std::floor(pos);
                double taps[8];
                for (int t = 0; t < 8; ++t)
                    taps[t] = ring[c][(unsigned(whole) - 3 + unsigned(t)) % size];
                x.mChannels[c][i] = ZYLInterpolator<double>::spline_8p7o(pos - whole, taps);
            }
            write = (write + 1) % size;
        }
    }

    double fs;
    unsigned size, write = 0;
    double wowPhase = 0.0, flutterPhase = 0.0;
    std::vector<std::vector<double>> ring;
};

/** Processor time of the calling thread, in seconds. */
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void runCase(benchmark::State& state, double fs, unsigned factor, unsigned block, Case which)
{
    ZYL0391DSP engine(block, fs, 2, 2, factor);
    setUp(engine, which);
    const unsigned blocks = 64;
    const ZYLAudioBuffer<double> noise = pinkNoise(block * blocks);
    ZYLAudioBuffer<double> buffer(2, block);
    unsigned next = 0;
    float rateMode = 0.0f;
    auto run = [&]
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy(noise.mChannels[c] + next * block, noise.mChannels[c] + (next + 1) * block,
                      buffer.mChannels[c]);
        next = (next + 1) % blocks;
        if (which == Case::crossfading && !engine.mSpecsChanged)
        {
            rateMode = 1.0f - rateMode; // queues the next crossfade while one runs
            engine.setParameter(P::kRm, rateMode);
        }
        engine.process(&buffer, &buffer, nullptr, block, false);
        benchmark::DoNotOptimize(buffer.mChannels[1][block - 1]);
    };
    for (int i = 0; i < 200; ++i) // past the first glides
        run();
    const double cpuStart = threadSeconds();
    for (auto _ : state)
        run();
    const double cpuSeconds = threadSeconds() - cpuStart;

    PlainWow plain(fs, 65536);
    ZYLAudioBuffer<double> plainBuffer(2, block);
    auto scalar = [&]
    {
        plainBuffer.copyFrom(buffer, block);
        plain.process(plainBuffer, block);
        benchmark::DoNotOptimize(plainBuffer.mChannels[1][block - 1]);
    };
    // Seconds of audio per second of this thread's processor time over the timed loop (steadier than
    // wall-clock time on a shared machine).
    state.counters["realtime_factor"] = double(state.iterations()) * double(block) / fs / cpuSeconds;
    state.counters["x_vs_scalar"] = blocks_bench::nsPerCall(scalar, 100) / blocks_bench::nsPerCall(run, 400);
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.SetLabel("stereo, pink noise, " + std::to_string(int(fs)) + " Hz, " + std::to_string(block) +
                   " frames");
}

void BM_ZYL0391DSP_48k_AtRest(benchmark::State& s)
{
    runCase(s, 48000.0, 0, 512, Case::atRest);
}
void BM_ZYL0391DSP_48k_Modulated(benchmark::State& s)
{
    runCase(s, 48000.0, 0, 512, Case::modulated);
}
void BM_ZYL0391DSP_48k_Crossfading(benchmark::State& s)
{
    runCase(s, 48000.0, 0, 512, Case::crossfading);
}
void BM_ZYL0391DSP_HQ96k_AtRest(benchmark::State& s)
{
    runCase(s, 96000.0, 2, 1024, Case::atRest);
}
void BM_ZYL0391DSP_HQ96k_Modulated(benchmark::State& s)
{
    runCase(s, 96000.0, 2, 1024, Case::modulated);
}
} // namespace

BENCHMARK(BM_ZYL0391DSP_48k_AtRest);
BENCHMARK(BM_ZYL0391DSP_48k_Modulated);
BENCHMARK(BM_ZYL0391DSP_48k_Crossfading);
BENCHMARK(BM_ZYL0391DSP_HQ96k_AtRest);
BENCHMARK(BM_ZYL0391DSP_HQ96k_Modulated);
