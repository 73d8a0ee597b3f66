// Helpers for the wow engine's tests: an engine with snapped parameter writes, fixed noise, and runs
// of whole signals through the engine in blocks of a chosen length.
#pragma once

#include "dsp/engine/wow/ZYL0391DSP.h"

#include <cmath>
#include <random>
#include <vector>

namespace wow_test
{
using Signal = std::vector<std::vector<double>>; // [channel][frame]
using P = ZYL0391DSP::Param;

/** Uniform noise in [-0.5, 0.5), a different stream per channel, fixed by the seed. */
inline Signal noise(unsigned channels, unsigned frames, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    Signal s(channels, std::vector<double>(frames));
    for (auto& ch : s)
        for (double& v : ch)
            v = u(rng);
    return s;
}

/** An engine with its channel count, run block by block on double buffers. */
struct WowRun
{
    WowRun(double sampleRate, unsigned factor = 0, unsigned channels = 2, unsigned maxBlock = 4096)
        : engine(maxBlock, sampleRate, channels, channels, factor), channels(channels), maxBlock(maxBlock)
    {
    }

    /** Writes an entry as the chain does: snapped first. */
    void set(unsigned id, float value) { engine.setParameter(id, ZYL0391DSP::snapValue(id, value)); }

    /** Runs the signal in blocks of block frames (each at most maxBlock); returns the output. */
    Signal run(const Signal& in, unsigned block)
    {
        const unsigned frames = unsigned(in[0].size());
        Signal out(channels, std::vector<double>(frames));
        ZYLAudioBuffer<double> buffer(channels, maxBlock);
        for (unsigned start = 0; start < frames; start += block)
        {
            const unsigned n = std::min(block, frames - start);
            for (unsigned c = 0; c < channels; ++c)
                std::copy(in[c].begin() + start, in[c].begin() + start + n, buffer.mChannels[c]);
            engine.process(&buffer, &buffer, nullptr, n, false);
            for (unsigned c = 0; c < channels; ++c)
                std::copy(buffer.mChannels[c], buffer.mChannels[c] + n, out[c].begin() + start);
        }
        return out;
    }

    /** Runs silence for the given number of frames (blocks of one sub-block). */
    void runSilence(unsigned frames)
    {
        run(Signal(channels, std::vector<double>(frames, 0.0)), engine.mSubBlock);
    }

    ZYL0391DSP engine;
    unsigned channels;
    unsigned maxBlock;
};

/** The wow waveforms of phase p (cycles): parabola, raised cosine, triangle, each 0 at p = 0, 1 at 1/2. */
inline double parabola(double p)
{
    const double q = std::abs(p - std::round(p));
    return q <= 0.25 ? 8.0 * q * q : 1.0 - 2.0 * (1.0 - 2.0 * q) * (1.0 - 2.0 * q);
}
inline double raisedCosine(double p)
{
    return (1.0 - std::cos(6.283185307179586 * p)) / 2.0;
}
inline double triangle(double p)
{
    return 2.0 * std::abs(p - std::round(p));
}

/** Peak delay in samples of one modulator: amount x multiplier x |2^(D/12) - 1| x fs / (2 k rate). */
inline double peakDelay(double amount, double multiplier, double depth, double k, double fs, double rate)
{
    return amount * multiplier * std::abs(std::exp2(depth / 12.0) - 1.0) * fs / (2.0 * k * rate);
}
} // namespace wow_test
