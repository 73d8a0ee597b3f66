// The engine host as the engine benchmarks drive it: stereo at 48 kHz, the "Default" setting (every
// parameter at its default) or every section at work, fed a music-like input with every parameter
// sent before each block, as the processor does.
#pragma once

#include "core/parameters/KivDSPParameter.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/ZYLPublicDSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine_bench
{
namespace Id = ZYL0717ParameterId;
using Values = std::array<float, ZYL0717ParameterCount>;

constexpr double hostRate = 48000.0;

inline Values defaults()
{
    Values v{};
    for (std::size_t id = 0; id < v.size(); ++id)
        v[id] = ZYL0717KivDSP_Parameters[id].defaultValue;
    return v;
}

/** Every section at work: tube and tape driven, opto, filter and emphasis curves, noise, ripple, wow. */
inline Values everySection()
{
    Values v = defaults();
    for (const auto& [id, value] :
         {std::pair{Id::Drive, 30.0f}, {Id::TubeAmount, 120.0f}, {Id::TubeBias, 30.0f}, {Id::TubeNoise, 20.0f},
          {Id::TapeAmount, 120.0f}, {Id::TapeMode, 2.0f}, {Id::TapeBias, 30.0f}, {Id::TapeNoise, 20.0f},
          {Id::OptoAmount, 120.0f}, {Id::OptoPosition, 1.0f}, {Id::FilterTilt, 3.0f},
          {Id::FilterResonanceLow, 6.0f}, {Id::FilterSlopeLow, -50.0f}, {Id::FilterResonanceHigh, 6.0f},
          {Id::FilterSlopeHigh, -50.0f}, {Id::EmphasisTilt, 6.0f}, {Id::EmphasisResonanceLow, 6.0f},
          {Id::EmphasisResonanceHigh, 6.0f}, {Id::TapeWowAmount, 30.0f}, {Id::TubeRippleAmount, 30.0f},
          {Id::TapeWowRandomizationEnabled, 1.0f}})
        v[id] = value;
    return v;
}

/** A music-like stereo input, two tones, a pulse and a little noise, made once so that the timing
    holds the engine host's work alone; its length is a whole number of blocks of 64 and 512. */
inline const std::vector<std::vector<float>>& musicInput()
{
    static const std::vector<std::vector<float>> music = []
    {
        constexpr std::size_t frames = 512 * 94;
        std::vector<std::vector<float>> x(2, std::vector<float>(frames));
        std::uint32_t noise = 1u;
        for (unsigned int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < frames; ++i)
            {
                const double t = double(i) / hostRate;
                noise = noise * 1664525u + 1013904223u;
                x[c][i] = float(0.3 * std::sin(6.283185307179586 * 110.0 * (c + 1) * t) +
                                0.1 * std::sin(6.283185307179586 * 2637.0 * t) + (i % 12000 < 600 ? 0.3 : 0.0) +
                                0.01 * (double(noise) / 4294967296.0 - 0.5));
            }
        return x;
    }();
    return music;
}

/** Feeds a stereo host made for blocks of `block` frames the music input from its start, block after
    block, for `seconds` of audio at `rate` (at least one block), with no parameter sent; returns the
    first block's output, channel after channel, for a result to check. */
inline std::vector<float> feedMusic(ZYLPublicDSP& host, unsigned int block, double rate, double seconds)
{
    const auto& music = musicInput();
    ZYLAudioBuffer<float> in(2, block), out(2, block);
    std::vector<float> first;
    for (std::size_t frame = 0; first.empty() || double(frame) < seconds * rate; frame += block)
    {
        for (unsigned int c = 0; c < 2; ++c)
            std::copy_n(music[c].begin() + long(frame % (music[c].size() - block)), block, in.mChannels[c]);
        host.renderBlock(in, out, block);
        if (first.empty())
            for (unsigned int c = 0; c < 2; ++c)
                first.insert(first.end(), out.mChannels[c], out.mChannels[c] + block);
    }
    return first;
}

/** A stereo host fed the music input, every parameter sent before each block as the processor does. */
struct HostRun
{
    HostRun(unsigned int block, bool hq, const Values& values)
        : host(block, hostRate, 2, 2, 0, hq), in(2, block), out(2, block), values(values), block(block)
    {
        this->values[Id::HQMode] = hq ? 1.0f : 0.0f;
    }

    void run()
    {
        const auto& music = musicInput();
        if (frame + block > music[0].size())
            frame = 0;
        for (unsigned int c = 0; c < 2; ++c)
            std::copy_n(music[c].data() + frame, block, in.mChannels[c]);
        frame += block;
        for (unsigned int id = 0; id < values.size(); ++id)
            host.setParameter(id, values[id]);
        host.renderBlock(in, out, block);
    }

    ZYLPublicDSP host;
    ZYLAudioBuffer<float> in, out;
    Values values;
    unsigned int block;
    std::size_t frame = 0;
};

} // namespace engine_bench
