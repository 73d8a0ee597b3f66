// The audio-thread operations of the converter, the oversampling pair, the ladder filter, the emphasis
// band and the fractional delay allocate nothing once set up (counted through operator new and the C
// allocation functions).
#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"
#include "dsp/blocks/ladder/ZYLLadderEmphasis.h"
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "dsp/blocks/src/ZYLOversampling.h"
#include "dsp/blocks/src/ZYLSRC.h"

#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using quandrel::test::expectNoAllocation;

TEST(BlocksRealTimeTest, ConvertersAllocateNothingPerBlock)
{
    const unsigned block = 256;
    ZYLSRC<float, double, false> up, down, frac;
    ZYLSRC<float, float, true> side;
    up.setup(44100, &block, 88200, nullptr, 2, 0, 0);
    const unsigned highBlock = up.mMaxDestLength;
    down.setup(88200, &highBlock, 44100, nullptr, 2, 0, 0);
    frac.setup(44100, &block, 48000, nullptr, 2, 0, 0);
    side.setup(44100, &block, 88200, nullptr, 2, 0, 0);
    ZYLOversampling<float> pair;
    pair.setup(96000, block, 2);
    ZYLAudioBuffer<float> in(2, block), high(2, 4096), out(2, 4096);
    for (unsigned i = 0; i < block; ++i)
        in.mChannels[0][i] = in.mChannels[1][i] = float(std::sin(0.1 * i));
    expectNoAllocation("converters", [&] {
        for (int b = 0; b < 8; ++b)
        {
            unsigned n = 0, m = 0;
            up.processSrc(&in, block - b, &high, n);
            down.processSrc(&high, n, &out, m);
            frac.processSrc(&in, block - b, &out, m);
            side.processSrc(&in, block, &out, m);
            pair.mUp.processSrc(&in, block, &high, n);
            pair.mDown.processSrc(&high, n, &out, m);
            pair.clear(0.0f);
        }
    });
}

TEST(BlocksRealTimeTest, LadderEmphasisAndDelayAllocateNothingPerBlock)
{
    const unsigned block = 128;
    ZYLResetter resetter;
    ZYLLadderFilter filter(block, 48000.0, 2, true, 500.0, resetter);
    ZYLLadderEmphasis band(block, 48000.0, 2, false, resetter);
    ZYLInterpolatedDelay<double> delay;
    delay.setup(2, 2, block, 96000.0, 64);
    ZYLAudioBuffer<double> buf(2, block), out(2, block);
    std::vector<double> delays(block, 10.25);
    expectNoAllocation("ladder, emphasis, delay", [&] {
        for (int b = 0; b < 20; ++b)
        {
            if (b == 5)
            {
                filter.setReso(22.0);
                filter.setSlope(-0.6);
                band.setParameters(2000.0, 12.0, 0.5);
            }
            filter.process(&buf, block);
            band.processPre(&buf, block);
            band.processPost(&buf, block);
            (void) delay.fill(&buf, block);
            delay.processDelays(0, delays.data(), out.mChannels[0], block);
            delay.process(3u, &out, block);
        }
        resetter.reset();
    });
}
