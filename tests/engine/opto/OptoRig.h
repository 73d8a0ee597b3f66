// A test rig around one opto stage: the engine's resetter, its two gain-reduction records, a
// stereo block buffer and the recorded input and output streams.
#pragma once

#include "dsp/engine/opto/ZYL0717Opto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace opto_test
{
constexpr unsigned maxBlock = 512;
constexpr double pi = 3.141592653589793;

inline double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

/** The tube's plus the tape's oversampling latency that the chain engine passes at this rate. */
inline unsigned stagesLatency(bool oversampled, double rate)
{
    return oversampled ? 2 * ZYL0585DSP::SatOversampling<float>(maxBlock, rate, 2, 2).mLatency : 0;
}

struct OptoRig
{
    OptoRig(bool oversampled, double rate)
        : sampleRate(rate), opto(maxBlock, rate, 2, oversampled, stagesLatency(oversampled, rate), resetter)
    {
        meterB.mEnabled = true;
    }

    /** The intake of a first block: amount, wet, mode, then the drive share (at once). */
    void configure(float amountPercent, float mixPercent, float mode, bool satPosition = false,
                   double driveDb = 0.0)
    {
        opto.setAmount(1.0f, amountPercent);
        opto.setWet(mixPercent, satPosition);
        opto.setMode(mode);
        opto.setDrive(driveDb, 0.0);
    }

    /** Delay of the output against the input: the oversampling frame's latency. */
    unsigned latency() const { return opto.mOversampling != nullptr ? opto.mOversampling->mLatency : 0; }

    /** Runs `total` frames of f(frame, channel) in blocks of `block`, recording input and output. */
    template <typename F> void run(unsigned total, F f, bool sat = false, unsigned block = maxBlock)
    {
        for (unsigned done = 0; done < total; done += block)
        {
            const unsigned n = std::min(block, total - done);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    io.mChannels[c][i] = f(frame + i, c);
                    in[c].push_back(io.mChannels[c][i]);
                }
            for (ZYL0585DSP::CalcGR* meter : {&meterA, &meterB})
                if (meter->mEnabled)
                    for (unsigned c = 0; c < 2; ++c)
                        std::fill(meter->mReduction.mChannels[c], meter->mReduction.mChannels[c] + n, 1.0f);
            opto.process(&io, meterA, meterB, n, sat);
            for (unsigned c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), io.mChannels[c], io.mChannels[c] + n);
            frame += n;
            lastBlock = n;
        }
    }

    /** Largest output magnitude of channel 0 over the last `frames` recorded frames, in dB. */
    double peakDb(unsigned frames) const
    {
        double peak = 0.0;
        for (size_t i = out[0].size() - frames; i < out[0].size(); ++i)
            peak = std::max(peak, std::abs(out[0][i]));
        return decibels(peak);
    }

    double sampleRate;
    ZYLResetter resetter;
    ZYL0717Opto opto;
    ZYL0585DSP::CalcGR meterA{maxBlock, 2}, meterB{maxBlock, 2};
    ZYLAudioBuffer<double> io{2, maxBlock};
    std::vector<double> in[2], out[2];
    unsigned frame = 0;
    unsigned lastBlock = 0;
};

/** A sine of the given peak amplitude and frequency at the rig's rate. */
inline auto sine(double amplitude, double hz, double rate)
{
    return [=](unsigned t, unsigned) { return amplitude * std::sin(2.0 * pi * hz * t / rate); };
}

/** The two engines a test runs: the host-rate one at 48 kHz and the high-quality one of a 48 kHz host. */
struct Engine
{
    const char* name;
    bool oversampled;
    double rate;
};
inline constexpr Engine engines[] = {{"host rate, 48 kHz", false, 48000.0},
                                     {"high quality, 96 kHz", true, 96000.0}};
} // namespace opto_test
