// The wow engine's fixed latency matches its delay line: the interpolator's own delay, padded to a
// multiple of the oversampling factor in the raised-rate engine.
#include "dsp/engine/wow/ZYL0391Latency.h"

#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"

#include <gtest/gtest.h>

TEST(ZYL0391LatencyTest, EveryEngineRateDelaysByTheSameFourSamples)
{
    for (unsigned factor : {0u, 2u})
    {
        SCOPED_TRACE(factor);
        ZYLInterpolatedDelay<double> line;
        line.setup(factor, 2, 64, factor == 0 ? 48000.0 : 96000.0, 100);
        const unsigned interp = line.mInterpDelay;
        const unsigned padded = factor >= 2 ? factor * ((interp + factor - 1) / factor) : interp;
        EXPECT_EQ(padded, zylWowLatencySamples);
    }
}
