// An engine host for tests, driven as the processor drives it: every parameter sent before every
// block, then the block. Holds the host's input and output buffers and helpers for test signals.
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/ZYLPublicDSP.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace EngineHostRig
{
namespace Id = ZYL0717ParameterId;

/** The 57 raw values at their rows' defaults. */
inline std::array<float, ZYL0717ParameterCount> defaults()
{
    std::array<float, ZYL0717ParameterCount> values{};
    for (std::size_t id = 0; id < values.size(); ++id)
        values[id] = ZYL0717KivDSP_Parameters[id].defaultValue;
    return values;
}

/** A setting through which the chain only delays: tube, tape, opto and wow at 0, filter and
    emphasis flat (their defaults). */
inline std::array<float, ZYL0717ParameterCount> flat()
{
    auto values = defaults();
    values[Id::TubeAmount] = 0.0f;
    values[Id::TapeAmount] = 0.0f;
    values[Id::OptoAmount] = 0.0f;
    values[Id::TapeWowAmount] = 0.0f;
    return values;
}

/** Every section at work: tube and tape driven, opto limiting, filter and emphasis curves, noise,
    ripple and wow. */
inline std::array<float, ZYL0717ParameterCount> everySection()
{
    auto values = defaults();
    values[Id::Drive] = 30.0f;
    values[Id::TubeAmount] = 120.0f;
    values[Id::TubeBias] = 30.0f;
    values[Id::TubeNoise] = 20.0f;
    values[Id::TapeAmount] = 120.0f;
    values[Id::TapeMode] = 2.0f;
    values[Id::TapeBias] = 30.0f;
    values[Id::TapeNoise] = 20.0f;
    values[Id::OptoAmount] = 120.0f;
    values[Id::OptoPosition] = 1.0f;
    values[Id::FilterTilt] = 3.0f;
    values[Id::FilterResonanceLow] = 6.0f;
    values[Id::FilterSlopeLow] = -50.0f;
    values[Id::FilterResonanceHigh] = 6.0f;
    values[Id::FilterSlopeHigh] = -50.0f;
    values[Id::EmphasisTilt] = 6.0f;
    values[Id::EmphasisResonanceLow] = 6.0f;
    values[Id::EmphasisResonanceHigh] = 6.0f;
    values[Id::TapeWowAmount] = 30.0f;
    values[Id::TubeRippleAmount] = 30.0f;
    values[Id::TapeWowRandomizationEnabled] = 1.0f;
    return values;
}

/** A host with its buffers; values are sent in full before every block. */
struct Rig
{
    Rig(double rate, unsigned int block, unsigned int inputs, unsigned int outputs, bool hq,
        std::array<float, ZYL0717ParameterCount> initial = defaults())
        : host(std::make_unique<ZYLPublicDSP>(block, rate, inputs, outputs, 0, hq)), in(inputs, block),
          out(outputs, block), values(initial), rate(rate), block(block)
    {
        values[Id::HQMode] = hq ? 1.0f : 0.0f;
    }

    void send()
    {
        for (unsigned int id = 0; id < values.size(); ++id)
            host->setParameter(id, values[id]);
    }

    /** One block of n frames of in (the rig's block when 0). */
    void run(unsigned int n = 0)
    {
        send();
        host->renderBlock(in, out, n == 0 ? block : n);
    }

    /** Runs the blocks a signal fills: input(channel, frame) per sample, the output appended to
        output (one vector per output channel). */
    template <typename Input>
    void render(std::size_t frames, Input input, std::vector<std::vector<float>>& output, std::size_t start = 0)
    {
        output.resize(out.mNumChannels);
        for (std::size_t done = 0; done < frames; done += block)
        {
            const unsigned int n = unsigned(std::min<std::size_t>(block, frames - done));
            for (unsigned int c = 0; c < in.mNumChannels; ++c)
                for (unsigned int i = 0; i < n; ++i)
                    in.mChannels[c][i] = input(c, start + done + i);
            run(n);
            for (unsigned int c = 0; c < out.mNumChannels; ++c)
                output[c].insert(output[c].end(), out.mChannels[c], out.mChannels[c] + n);
        }
    }

    std::unique_ptr<ZYLPublicDSP> host;
    ZYLAudioBuffer<float> in;
    ZYLAudioBuffer<float> out;
    std::array<float, ZYL0717ParameterCount> values;
    double rate;
    unsigned int block;
};

/** A sine of the given peak and frequency. */
inline float sine(double frequency, double rate, std::size_t frame, double peak)
{
    return float(peak * std::sin(6.283185307179586 * frequency * double(frame) / rate));
}

/** Decibels of a magnitude ratio. */
inline double toDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}
} // namespace EngineHostRig
