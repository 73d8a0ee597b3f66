// A tape stage built as the chain engine builds it, with its own resetter, a compensation ramp at 1 and
// a gain-reduction collector, plus the signals and helpers the tape tests share.
#pragma once

#include "dsp/engine/tape/ZYL0717AnalogTape.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace tape_test
{
using Tape = ZYL0717AnalogTape;

struct TapeStage
{
    explicit TapeStage (double rate = 48000.0, unsigned channels = 2, bool oversampled = false, unsigned maxBlock = 512,
                        unsigned seed = 1234u)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (maxBlock, rate, resetter)),
          tape (maxBlock, rate, channels, resetter, seed, oversampled, compensation),
          gr (maxBlock, channels),
          buffer (channels, maxBlock),
          maxBlock (maxBlock)
    {
        compensation->setDestWithMinPerc (1.0);
        compensation->vRamp (1);
        // The product's default: tape noise off.
        set (Tape::NoiseLevel, -std::numeric_limits<float>::infinity());
    }

    /** Writes a key as the chain engine does. */
    void set (Tape::Param key, float value) { tape.param (key).set (value); }

    /** process_vibe on buffer, then the map's flags cleared as the block does. */
    void vibe (unsigned n)
    {
        compensation->vRamp (n);
        tape.process_vibe (&buffer, gr, n);
        for (auto& [key, value] : tape.mParams)
            value.clearFlags();
    }

    /** Runs process_vibe over a whole signal per channel in blocks of `block`, returning the output. */
    std::vector<std::vector<double>> run (const std::vector<std::vector<double>>& in, unsigned block)
    {
        std::vector<std::vector<double>> out (in.size(), std::vector<double> (in[0].size()));
        for (std::size_t start = 0; start < in[0].size(); start += block)
        {
            const auto n = static_cast<unsigned> (std::min<std::size_t> (block, in[0].size() - start));
            for (std::size_t c = 0; c < in.size(); ++c)
                std::copy (in[c].begin() + start, in[c].begin() + start + n, buffer.mChannels[c]);
            vibe (n);
            for (std::size_t c = 0; c < in.size(); ++c)
                std::copy (buffer.mChannels[c], buffer.mChannels[c] + n, out[c].begin() + start);
        }
        return out;
    }

    void fill (double value)
    {
        for (unsigned c = 0; c < buffer.mNumChannels; ++c)
            std::fill (buffer.mChannels[c], buffer.mChannels[c] + buffer.mStride, value);
    }

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    Tape tape;
    ZYL0585DSP::CalcGR gr;
    ZYLAudioBuffer<double> buffer;
    unsigned maxBlock;
};

/** A sine per channel (channel c shifted by c x 0.3 rad). */
inline std::vector<std::vector<double>> sine (unsigned channels, unsigned frames, double hz, double amplitude,
                                              double rate = 48000.0)
{
    std::vector<std::vector<double>> x (channels, std::vector<double> (frames));
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i)
            x[c][i] = amplitude * std::sin (2.0 * 3.141592653589793 * hz * i / rate + 0.3 * c);
    return x;
}

/** Uniform noise per channel from a fixed seed. */
inline std::vector<std::vector<double>> noise (unsigned channels, unsigned frames, double amplitude, unsigned seed = 7)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<double> u (-amplitude, amplitude);
    std::vector<std::vector<double>> x (channels, std::vector<double> (frames));
    for (auto& channel : x)
        for (auto& v : channel)
            v = u (engine);
    return x;
}
} // namespace tape_test
