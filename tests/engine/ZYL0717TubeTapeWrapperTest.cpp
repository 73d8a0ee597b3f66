// The tube and tape wrapper: the opto lined up with the tape's, the tube's and the wow engine's
// latency, the collectors, and the reset that returns all three stages to a clean state.
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"

#include "dsp/engine/wow/ZYL0391DSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** A wrapper built as the chain engine builds it, with its wow engine and a compensation ramp at 0 dB. */
struct WrapperRig
{
    WrapperRig(double rate, unsigned int block, bool oversampled)
        : compensation(std::make_shared<ZYLEasingFloat<double>>(block, rate, resetter)),
          wrapper(block, rate, 2, resetter, 277482880u, oversampled, compensation), buffer(2, block), block(block)
    {
        compensation->addPostEaseFunction(ZYLEasingFloat<double>::DecibelsToGain);
        compensation->setDestWithMinPerc(0.0);
        compensation->vRamp(1);
        wrapper.mTape.mWowEngine =
            std::make_shared<ZYL0391DSP>(block, rate, 2, 2, oversampled ? (rate <= 96000.0 ? 2u : 1u) : 0u);
    }

    /** The opto in front of the stages in the position "SAT", then tube and tape, as the chain runs them. */
    void satBlock(double peak, std::size_t start)
    {
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < block; ++i)
                buffer.mChannels[c][i] = peak * std::sin(0.05 * double(start + i) + c);
        wrapper.mOpto.process(&buffer, wrapper.mVuGR, wrapper.mOptoGR, block, true);
        wrapper.mTube.process(&buffer, wrapper.mVuGR, block);
        wrapper.processInternal(&buffer, block);
    }

    ZYLResetter resetter;
    std::shared_ptr<ZYLEasingFloat<double>> compensation;
    ZYL0717DSP::TubeTapeWrapper wrapper;
    ZYLAudioBuffer<double> buffer;
    unsigned int block;
};
} // namespace

TEST(ZYL0717TubeTapeWrapper, TheOptoLinesUpWithTheStagesAndTheWowEngine)
{
    for (const bool oversampled : {false, true})
    {
        WrapperRig rig(48000.0, 256, oversampled);
        auto& w = rig.wrapper;
        const unsigned int tape = oversampled ? w.mTape.mSatOversampling->mLatency : 0u;
        const unsigned int tube = oversampled ? w.mTube.mOversampler->mLatency : 0u;
        EXPECT_EQ(oversampled, tape > 0 && tube > 0);
        EXPECT_EQ(w.mOpto.mSatDelay->mDelay, tape + tube + 4u) << "the wow engine's 4 samples";
        const unsigned int opto = oversampled ? w.mOpto.mOversampling->mLatency : 0u;
        EXPECT_EQ(w.getStagesLatency(), tape + tube + opto);
        EXPECT_TRUE(w.mOptoGR.mEnabled);
        EXPECT_FALSE(w.mVuGR.mEnabled);
    }
}

TEST(ZYL0717TubeTapeWrapper, ResetLeavesTheStagesCleanAndTheOptoIdleAtUnityGain)
{
    for (const bool oversampled : {false, true})
    {
        SCOPED_TRACE(oversampled ? "high-quality engine" : "engine at the host rate");
        WrapperRig rig(48000.0, 256, oversampled);
        auto& w = rig.wrapper;
        w.mOpto.setAmount(1.0f, 200.0f);
        w.mOpto.setWet(100.0f, true);
        w.mOpto.setMode(1.0f);
        w.mOpto.setDrive(12.0, 0.0);
        w.mTape.param(ZYL0717AnalogTape::Mode).set(6.0f); // C90 Toy drops out
        for (int b = 0; b < 40; ++b)
            rig.satBlock(2.0, std::size_t(b) * 256);
        ASSERT_TRUE(w.mOpto.mActive);
        ASSERT_LT(w.mOpto.mGainCurve.mChannels[0][255], 0.7) << "in reduction";
        ASSERT_TRUE(w.mTape.mDropout.mActive);

        w.reset();
        EXPECT_FALSE(w.mOpto.mActive);
        EXPECT_FALSE(w.mTape.mDropout.mActive);
        EXPECT_LT(w.mTube.mBias.mFade.mCurrent, 1e-12);
        EXPECT_LT(w.mTape.mBias.mFade.mCurrent, 1e-12);
        // Whichever limiter the opto has holds every envelope at unity gain.
        const auto& envelopes = oversampled ? w.mOpto.mLimiterOS->mEnvelope : w.mOpto.mLimiter->mEnvelope;
        for (const double envelope : envelopes)
            EXPECT_EQ(envelope, 1.0);

        // Silence through the dry lines of the three oversampling frames comes out silent: they were
        // cleared, not left holding the loud signal.
        if (oversampled)
            for (auto* frame : {w.mTape.mSatOversampling.get(), w.mTube.mOversampler.get(), w.mOpto.mOversampling.get()})
            {
                ZYLAudioBuffer<double> silence(frame->mDry.mCirc->mNumChannels, 256);
                frame->processDry(&silence, 256);
                for (unsigned int c = 0; c < silence.mNumChannels; ++c)
                    for (unsigned int i = 0; i < 256; ++i)
                        ASSERT_EQ(silence.mChannels[c][i], 0.0);
            }

        // The gain handed back is 1 until the delay holds gains of the new blocks.
        rig.satBlock(2.0, 0);
        const unsigned int delay = w.mOpto.mSatDelay->mDelay;
        ASSERT_LT(delay, 256u);
        for (unsigned int c = 0; c < 2; ++c)
        {
            for (unsigned int i = 0; i < delay; ++i)
                ASSERT_EQ(w.mOpto.mGainCurve.mChannels[c][i], 1.0) << c << " " << i;
            EXPECT_NE(w.mOpto.mGainCurve.mChannels[c][255], 1.0);
        }
    }
}
