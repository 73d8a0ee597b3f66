// The block operations of the shared saturation blocks allocate nothing once built.
#include "dsp/engine/sat/ZYL0585DSP.h"

#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ZYL0585DSP;
using quandrel::test::expectNoAllocation;

// The blocks are built before the measured lambda runs, so what their constructors allocate stays
// outside the check. Six blocks then pass through the same objects in order: ramps and bias first,
// then the readers of the biased signal, then both limiters and the oversampling frame.
TEST(SatBlocksRealTimeTest, BlockOperationsAllocateNothing)
{
    const unsigned block = 256;
    SatOversampling<float> frame(block, 96000.0, 2, 2);
    Bias bias(block, 96000.0);
    ZYLEasingFloat<double> amount(block, 96000.0);
    CalcGR record(block, 2);
    THD thd(block, 96000.0, 2);
    Lmtr<double> lim(block, 96000.0, 2);
    // Eight times the block length at eight times 96 kHz, so 2048 samples here span the same time
    // as 256 in the other blocks.
    Lmtr<float> limFloat(block * 8, 768000.0, 2);
    lim.mLinked = limFloat.mLinked = true;
    lim.mSoftClip = limFloat.mSoftClip = true;
    lim.mClipScale = 3.9355007545577756;
    limFloat.mClipScale = 3.9355009f;
    ZYLAudioBuffer<double> io(2, block);
    std::vector<double> ref(block, 0.5);

    expectNoAllocation("saturation blocks",
                       [&]
                       {
                           for (int b = 0; b < 6; ++b)
                           {
                               for (unsigned c = 0; c < 2; ++c)
                                   for (unsigned i = 0; i < block; ++i)
                                       io.mChannels[c][i] = 2.0 * std::sin(0.01 * (b * block + i) + c);
                               // The level's target changes on every block. The amount's is 1.5 on
                               // blocks 0 and 3 and 0.5 on the rest, so blocks 2 and 5 also cover
                               // a target that repeats.
                               bias.mLevel.setDestWithMinPerc(b % 2 == 0 ? 0.7 : 0.2);
                               amount.setDestWithMinPerc(b % 3 == 0 ? 1.5 : 0.5);
                               amount.vRamp(block);
                               bias.preProcess(&amount, block);
                               for (unsigned c = 0; c < 2; ++c)
                               {
                                   bias.process(io.mChannels[c], block);
                                   thd.copy(io.mChannels[c], c, block);
                                   record.calculate(io.mChannels[c], ref.data(), block, c);
                                   for (unsigned i = 0; i < block; ++i)
                                   {
                                       // The limiters overwrite these levels with gains, so both
                                       // buffers are filled again for every block. The faster one
                                       // gets each level held for eight samples.
                                       lim.mBuffer.mChannels[c][i] = std::abs(io.mChannels[c][i]);
                                       for (unsigned k = 0; k < 8; ++k)
                                           limFloat.mBuffer.mChannels[c][8 * i + k] =
                                               float(std::abs(io.mChannels[c][i]));
                                   }
                               }
                               lim.processInternal(block);
                               limFloat.processInternal(8 * block);
                               frame.processDry(&io, block);
                               frame.mOversampling.clear(1.0f);
                           }
                       });
}
