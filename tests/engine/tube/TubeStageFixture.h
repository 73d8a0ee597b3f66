// A tube stage built as the chain engine builds it, with its own resetter and compensation ramp (at
// 1), and a way to load a mode as the mode fade does.
#pragma once

#include "dsp/engine/tube/ZYL0717AnalogTube.h"

#include <memory>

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

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    ZYL0717AnalogTube tube;
};
} // namespace tube_test
