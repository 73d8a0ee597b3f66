// A tube stage built as the chain engine builds it, with its own resetter and compensation ramp (at
// 1), a way to load a mode as the mode fade does, one block as the chain runs it, and a test signal.
#pragma once

#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace tube_test
{
struct TubeStage
{
    explicit TubeStage (double rate = 48000.0, unsigned channels = 2, bool oversampled = false,
                        unsigned maxBlock = 512)
        : compensation (std::make_shared<ZYLEasingFloat<double>> (maxBlock, rate, resetter)),
          tube (maxBlock, rate, channels, resetter, 1234u, oversampled, compensation)
    {
        compensation->setDestWithMinPerc (1.0);
    }

    /** Makes mode the current one and loads it with the map's Amount and Mix. */
    void load (ZYL0717AnalogTube::TubeMode mode)
    {
        tube.mModeFade.mValue = mode;
        tube.updateMode (mode);
    }

    /** Advances the ramps the amount law sets by n samples, as a block does. */
    void advanceRamps (unsigned n)
    {
        for (auto* ramp : { &tube.mWetGain, &tube.mBiasDrive, &tube.mInputDrive, &tube.mOutputGain,
                            &tube.mTremTube.mDrive, &tube.mTremTube.mLevel, &tube.mTremTube.mOutput })
            ramp->vRamp (n);
    }

    /** One block as the chain runs it: its compensation ramp advanced, then the stage. */
    void process (ZYLAudioBuffer<double>& buffer, ZYL0585DSP::CalcGR& gainReduction, unsigned n)
    {
        compensation->vRamp (n);
        tube.process (&buffer, gainReduction, n);
    }

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    ZYL0717AnalogTube tube;
};

/** Writes frames [start, start + n) of a two-tone programme (110 Hz and about 2.3 kHz, a little
    different per channel) at the given peak into the first n frames of every channel. */
inline void fillTone (ZYLAudioBuffer<double>& buffer, unsigned start, unsigned n, double peak, double rate = 48000.0)
{
    for (unsigned c = 0; c < buffer.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
        {
            const double t = (start + i) / rate;
            buffer.mChannels[c][i] = peak * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t + c)
                                             + 0.4 * std::sin (2.0 * std::numbers::pi * (2300.0 + 170.0 * c) * t));
        }
}
} // namespace tube_test
