// The tape block as the tube/tape wrapper runs it (pads, restarts, the stage, the wow engine as the
// chain sets it up, hiss), stereo, on fixed pink noise at -18 dBFS RMS. Cases at 48 kHz with 512-frame
// blocks: A "2 Track Hi" 100 % at the product's defaults (bias 0, noise off, wow amount 0); B "C90 Lo"
// 200 %, bias 50 %, noise 50 %, wow 50 %; C "C90 Toy" 100 %, noise 50 %, wow 50 %; D amount 0 at rest;
// E case A with the amount moving every block (also the slowest block and the 99.9th percentile as a
// share of the block's time). The same A to D in the high-quality engine (96 kHz, 1024 frames,
// saturation oversampled). Prints the real-time factor, its share of the chain's budget (100x normal,
// 25x high quality), its ratio to the peer tape simulator's 66x, and the response FIR alone on the
// same block (us).
#include "dsp/engine/tape/ZYL0717AnalogTape.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Tape = ZYL0717AnalogTape;

constexpr double peerRealtimeFactor = 66.0;
constexpr unsigned signalBlocks = 64;

enum class Case
{
    A,
    B,
    C,
    D,
    E
};

/** Fixed pink noise (a three-pole filter over seeded white noise), scaled to -18 dBFS RMS. */
ZYLAudioBuffer<double> pinkNoise (unsigned frames)
{
    ZYLAudioBuffer<double> out (2, frames);
    std::mt19937 rng (2024);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (unsigned c = 0; c < 2; ++c)
    {
        double b0 = 0, b1 = 0, b2 = 0, sum = 0;
        for (unsigned i = 0; i < frames; ++i)
        {
            const double w = u (rng);
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            out.mChannels[c][i] = b0 + b1 + b2 + w * 0.1848;
            sum += out.mChannels[c][i] * out.mChannels[c][i];
        }
        const double scale = std::pow (10.0, -18.0 / 20.0) / std::sqrt (sum / frames);
        for (unsigned i = 0; i < frames; ++i)
            out.mChannels[c][i] *= scale;
    }
    return out;
}

/** The chain's tape noise law at x % (dB). */
float noiseLevelDb (float percent)
{
    const float a = percent / 100.0f;
    return 8.68588924f * std::log (15.848932f * std::pow ((a + 0.718922f) * 0.5817599f, 15.848932f));
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
}

struct Rig
{
    Rig (double rate, unsigned block, bool highQuality)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (block, rate, resetter)),
          tape (block, rate, 2, resetter, 12345u, highQuality, compensation),
          gr (block, 2),
          buffer (2, block),
          block (block)
    {
        compensation->setDestWithMinPerc (1.0);
        tape.mWowEngine = std::make_shared<ZYL0391DSP> (block, rate, 2, 2, highQuality ? 2u : 0u);
        auto& wow = *tape.mWowEngine;
        wow.setParameter (ZYL0391DSP::kAoo, ZYL0391DSP::snapValue (ZYL0391DSP::kAoo, 0.0f));
        wow.setParameter (ZYL0391DSP::kS, ZYL0391DSP::snapValue (ZYL0391DSP::kS, 28.0f));
    }

    void setUp (Case which)
    {
        auto set = [this] (Tape::Param key, float v) { tape.param (key).set (v); };
        set (Tape::NoiseLevel, -std::numeric_limits<float>::infinity());
        set (Tape::WowAmount, 0.0f);
        switch (which)
        {
            case Case::A:
            case Case::E: break;
            case Case::B:
                set (Tape::Mode, 3.0f);
                set (Tape::Amount, 2.0f);
                set (Tape::Bias, 0.5f);
                set (Tape::NoiseLevel, noiseLevelDb (50.0f));
                set (Tape::WowAmount, 0.5f);
                break;
            case Case::C:
                set (Tape::Mode, 6.0f);
                set (Tape::NoiseLevel, noiseLevelDb (50.0f));
                set (Tape::WowAmount, 0.5f);
                break;
            case Case::D: set (Tape::Amount, 0.0f); break;
        }
    }

    void run (const ZYLAudioBuffer<double>& signal, unsigned index)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy (signal.mChannels[c] + index * block, signal.mChannels[c] + (index + 1) * block,
                       buffer.mChannels[c]);
        compensation->vRamp (block);
        tape.processTapeBlock (&buffer, gr, block);
        tape.mWowEngine->mViz.mValues.clear();
        benchmark::DoNotOptimize (buffer.mChannels[1][block - 1]);
    }

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    Tape tape;
    ZYL0585DSP::CalcGR gr;
    ZYLAudioBuffer<double> buffer;
    unsigned block;
};

/** Microseconds per block of the response FIR alone (the stage's size, a non-flat curve). */
double firAloneUs (double rate, unsigned block, const ZYLAudioBuffer<double>& signal)
{
    ZYLResetter resetter;
    auto compensation = std::make_shared<ZYLEasingFloat<double>> (block, rate, resetter);
    Tape shape (block, rate, 2, resetter, 1u, false, compensation);
    ZYLFAMEQ<float, double> fir;
    const unsigned taps = shape.mResponseEQ.getFreqsLength() * 2;
    fir.init (block, rate, 2, taps, false, 1.0);
    std::vector<double> curve (taps / 2);
    for (unsigned i = 0; i < taps / 2; ++i)
        curve[i] = Tape::rv_15ips_fr[std::min (i * 8192u / (taps / 2) / 2, 8191u)];
    fir.calcCurveWithKnownFreqs (curve.data(), taps / 2);
    ZYLAudioBuffer<double> buffer (2, block);
    const int reps = 400;
    double seconds = 0.0;
    for (int r = -20; r < reps; ++r)
    {
        buffer.copyFrom (signal, block);
        const double start = threadSeconds();
        fir.processInternal (&buffer, block);
        if (r >= 0)
            seconds += threadSeconds() - start;
    }
    return seconds / reps * 1e6;
}

void runCase (benchmark::State& state, double rate, unsigned block, bool highQuality, Case which)
{
    Rig rig (rate, block, highQuality);
    rig.setUp (which);
    const ZYLAudioBuffer<double> signal = pinkNoise (block * signalBlocks);
    unsigned next = 0;
    float amount = 1.0f;
    std::vector<double> blockSeconds;
    if (which == Case::E)
        blockSeconds.reserve (1 << 20);
    auto step = [&] {
        if (which == Case::E)
        {
            // A slow sweep between 50 % and 150 %, a new value every block.
            amount = amount >= 1.5f ? 0.5f : amount + 0.01f;
            rig.tape.param (Tape::Amount).set (amount);
        }
        rig.run (signal, next);
        next = (next + 1) % signalBlocks;
    };
    for (int i = 0; i < 400; ++i) // past the first glides and the bias fade-in
        step();

    // Seconds of audio per second of this thread's processor time over the timed loop (steadier than
    // wall-clock time on a shared machine), and for case E the slowest block's processor time.
    const double cpuStart = threadSeconds();
    for (auto _ : state)
    {
        if (which != Case::E)
        {
            step();
            continue;
        }
        const double start = threadSeconds();
        step();
        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back (threadSeconds() - start);
    }
    const double cpuSeconds = threadSeconds() - cpuStart;

    const double factor = double (state.iterations()) * block / rate / cpuSeconds;
    const double budget = highQuality ? 25.0 : 100.0;
    state.counters["realtime_factor"] = factor;
    state.counters["chain_budget_pct"] = 100.0 * budget / factor;
    state.counters["x_vs_peer_66x"] = factor / peerRealtimeFactor;
    state.counters["fir_alone_us"] = firAloneUs (rate, block, signal);
    state.counters["block_us"] = cpuSeconds / double (state.iterations()) * 1e6;
    if (which == Case::E && ! blockSeconds.empty())
    {
        // The slowest block and the 99.9th percentile (a shared machine adds rare outliers of its own).
        std::sort (blockSeconds.begin(), blockSeconds.end());
        const double blockTime = block / rate;
        state.counters["slowest_block_pct"] = 100.0 * blockSeconds.back() / blockTime;
        state.counters["p999_block_pct"] = 100.0 * blockSeconds[blockSeconds.size() * 999 / 1000] / blockTime;
    }
    state.SetItemsProcessed (int64_t (state.iterations()) * block);
    state.SetLabel ("stereo pink -18 dBFS, " + std::to_string (int (rate)) + " Hz, " + std::to_string (block)
                    + " frames" + (highQuality ? ", oversampled" : ""));
}

void BM_TapeBlock_48k_A_TwoTrackHi (benchmark::State& s) { runCase (s, 48000.0, 512, false, Case::A); }
void BM_TapeBlock_48k_B_C90Lo200 (benchmark::State& s) { runCase (s, 48000.0, 512, false, Case::B); }
void BM_TapeBlock_48k_C_C90Toy (benchmark::State& s) { runCase (s, 48000.0, 512, false, Case::C); }
void BM_TapeBlock_48k_D_AmountZero (benchmark::State& s) { runCase (s, 48000.0, 512, false, Case::D); }
void BM_TapeBlock_48k_E_AmountMoving (benchmark::State& s) { runCase (s, 48000.0, 512, false, Case::E); }
void BM_TapeBlock_HQ96k_A_TwoTrackHi (benchmark::State& s) { runCase (s, 96000.0, 1024, true, Case::A); }
void BM_TapeBlock_HQ96k_B_C90Lo200 (benchmark::State& s) { runCase (s, 96000.0, 1024, true, Case::B); }
void BM_TapeBlock_HQ96k_C_C90Toy (benchmark::State& s) { runCase (s, 96000.0, 1024, true, Case::C); }
void BM_TapeBlock_HQ96k_D_AmountZero (benchmark::State& s) { runCase (s, 96000.0, 1024, true, Case::D); }
} // namespace

BENCHMARK (BM_TapeBlock_48k_A_TwoTrackHi);
BENCHMARK (BM_TapeBlock_48k_B_C90Lo200);
BENCHMARK (BM_TapeBlock_48k_C_C90Toy);
BENCHMARK (BM_TapeBlock_48k_D_AmountZero);
BENCHMARK (BM_TapeBlock_48k_E_AmountMoving);
BENCHMARK (BM_TapeBlock_HQ96k_A_TwoTrackHi);
BENCHMARK (BM_TapeBlock_HQ96k_B_C90Lo200);
BENCHMARK (BM_TapeBlock_HQ96k_C_C90Toy);
BENCHMARK (BM_TapeBlock_HQ96k_D_AmountZero);
