// A tape stage built as the chain engine builds it, with its own resetter, a compensation ramp at 1 and
// a gain-reduction collector, plus the signals and helpers the tape tests share.
#pragma once

#include "dsp/engine/tape/ZYL0717AnalogTape.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include <algorithm>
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
        if (gr.mEnabled)
            for (unsigned c = 0; c < gr.mReduction.mNumChannels; ++c)
                std::fill (gr.mReduction.mChannels[c], gr.mReduction.mChannels[c] + n, 1.0f);
        tape.process_vibe (&buffer, gr, n);
        for (auto& value : tape.mParams)
            value.clearFlags();
    }

    /** Gives the stage a wow engine set up as the chain engine sets it up (factor: the engine's
        oversampling factor, 0 at the host rate). */
    void attachWow (unsigned factor = 0)
    {
        tape.mWowEngine = std::make_shared<ZYL0391DSP> (maxBlock, tape.mSampleRate, buffer.mNumChannels,
                                                        buffer.mNumChannels, factor);
        tape.mWowEngine->setParameter (ZYL0391DSP::kAoo, ZYL0391DSP::snapValue (ZYL0391DSP::kAoo, 0.0f));
        tape.mWowEngine->setParameter (ZYL0391DSP::kS, ZYL0391DSP::snapValue (ZYL0391DSP::kS, 28.0f));
    }

    /** The whole tape block on buffer, as the wrapper runs it (the gain-reduction record refilled with
        ones first, as the chain does while it is enabled). */
    void block (unsigned n)
    {
        compensation->vRamp (n);
        if (gr.mEnabled)
            for (unsigned c = 0; c < gr.mReduction.mNumChannels; ++c)
                std::fill (gr.mReduction.mChannels[c], gr.mReduction.mChannels[c] + n, 1.0f);
        tape.processTapeBlock (&buffer, gr, n);
        if (tape.mWowEngine)
            tape.mWowEngine->mViz.mValues.clear();
    }

    /** Runs the whole tape block over a signal in blocks of `block` frames. */
    std::vector<std::vector<double>> runBlocks (const std::vector<std::vector<double>>& in, unsigned frames)
    {
        std::vector<std::vector<double>> out (in.size(), std::vector<double> (in[0].size()));
        for (std::size_t start = 0; start < in[0].size(); start += frames)
        {
            const auto n = static_cast<unsigned> (std::min<std::size_t> (frames, in[0].size() - start));
            for (std::size_t c = 0; c < in.size(); ++c)
                std::copy (in[c].begin() + start, in[c].begin() + start + n, buffer.mChannels[c]);
            block (n);
            for (std::size_t c = 0; c < in.size(); ++c)
                std::copy (buffer.mChannels[c], buffer.mChannels[c] + n, out[c].begin() + start);
        }
        return out;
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
