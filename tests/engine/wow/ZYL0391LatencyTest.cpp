// The wow engine's fixed latency, known before any engine is built, is what every engine reports: the
// delay line's own delay, padded to a multiple of the oversampling factor in the raised-rate engine.
#include "dsp/engine/wow/ZYL0391Latency.h"

#include "dsp/engine/wow/ZYL0391DSP.h"

#include <gtest/gtest.h>

TEST(ZYL0391LatencyTest, EveryEngineRateDelaysByTheSameFourSamples)
{
    EXPECT_EQ(zylWowLatencySamples, 4u);
    struct Row
    {
        double rate;
        unsigned factor;
    };
    for (const Row& row : {Row{44100, 0}, Row{48000, 0}, Row{88200, 2}, Row{96000, 2}, Row{96000, 1},
                           Row{192000, 1}})
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, factor " << row.factor);
        ZYL0391DSP engine(512, row.rate, 2, 2, row.factor);
        EXPECT_EQ(engine.getLatencyInSamps(), zylWowLatencySamples);
    }
}
