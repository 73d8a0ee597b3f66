// Tests of the opto stage's signal path in both engines: idling, gain 1 below the threshold, the
// limited and compressed level of a loud sine against a plain loop, drive and make-down at 200 %,
// the wet share and the meters, and the gain handed back in the position "SAT".
#include "OptoRig.h"

#include "../sat/LmtrReference.h"

#include <gtest/gtest.h>

using namespace opto_test;

namespace
{
constexpr float comp = 0.0f, limit = 1.0f;
} // namespace

TEST(ZYL0717OptoTest, IdleStagePassesTheSignalAndSettlesAtUnity)
{
    struct Case
    {
        const char* what;
        float amount, mix;
    };
    for (const Engine& e : engines)
        for (const Case& c : {Case{"amount 0 %", 0.0f, 100.0f}, Case{"mix 0 %", 100.0f, 0.0f}})
        {
            SCOPED_TRACE(testing::Message() << e.name << ", " << c.what);
            OptoRig rig(e.oversampled, e.rate);
            rig.configure(100.0f, 100.0f, limit);
            const auto loud = sine(2.0, 440.0, e.rate);
            rig.run(unsigned(0.2 * e.rate), loud);
            ASSERT_TRUE(rig.opto.mActive);

            rig.opto.setAmount(1.0f, c.amount);
            rig.opto.setWet(c.mix, false);
            unsigned blocks = 0;
            while (rig.opto.mActive && blocks++ < 100)
                rig.run(maxBlock, loud);
            ASSERT_FALSE(rig.opto.mActive);

            // Every history holds unity gain, so the next activation starts at gain 1.
            const auto* lim = e.oversampled ? nullptr : rig.opto.mLimiter.get();
            for (unsigned ch = 0; ch < 2; ++ch)
                EXPECT_EQ(lim != nullptr ? lim->mEnvelope[ch] : rig.opto.mLimiterOS->mEnvelope[ch], 1.0);
            for (const auto& channel : rig.opto.mSatDelay->mCirc->mBuffers)
                for (unsigned i = 0; i < channel.size; ++i)
                    ASSERT_EQ(channel.data[i], 1.0);
            if (e.oversampled)
            {
                const auto& down = *rig.opto.mOversampling->mOversampling.mDown.mSourceCirc;
                EXPECT_EQ(down.mNumFilled, rig.opto.mOversampling->mOversampling.mDown.mHistoryLength);
                for (unsigned i = 0; i < down.mNumFilled; ++i)
                    ASSERT_EQ(down.mBuffers[0].data[down.mReadPos + i], 1.0f);
            }

            // Idle blocks pass io bit for bit, delayed by the frame's latency in the oversampled engine.
            const size_t from = rig.out[0].size();
            rig.run(3 * maxBlock, loud, false, 37);
            const unsigned latency = rig.latency();
            for (unsigned ch = 0; ch < 2; ++ch)
                for (size_t i = from; i < rig.out[ch].size(); ++i)
                    ASSERT_EQ(rig.out[ch][i], rig.in[ch][i - latency]) << i;
            EXPECT_FALSE(rig.opto.mActive);
        }
}

TEST(ZYL0717OptoTest, SineAtOrBelowTheThresholdPassesWithGainOne)
{
    for (const Engine& e : engines)
        for (float mode : {comp, limit})
        {
            SCOPED_TRACE(testing::Message() << e.name << (mode == comp ? ", COMP" : ", LIMIT"));
            OptoRig rig(e.oversampled, e.rate);
            rig.configure(100.0f, 100.0f, mode);
            rig.run(unsigned(0.5 * e.rate), sine(0.98855, 997.0, e.rate));
            ASSERT_TRUE(rig.opto.mActive);
            const unsigned latency = rig.latency();
            // Host rate: exactly 1. Oversampled: single-precision gains converted back down.
            const double tolerance = e.oversampled ? 2e-6 : 0.0;
            for (size_t i = rig.out[0].size() - 4 * maxBlock; i < rig.out[0].size(); ++i)
                ASSERT_NEAR(rig.out[1][i], rig.in[1][i - latency], tolerance) << i;
        }
}

TEST(ZYL0717OptoTest, LoudSineSettlesWhereAPlainLoopOfTheRecurrencePutsIt)
{
    // +6 dBFS at 1 kHz, 100 %, wet 1, drive 0 dB: the envelope releases between the peaks, so the
    // peaks stand above the static levels -0.1 dBFS ("LIMIT") and about +0.57 dBFS ("COMP").
    struct Case
    {
        const char* what;
        float mode;
        double expectedDb;
    };
    const double amplitude = std::pow(10.0, 6.0 / 20.0);
    const double staticComp = decibels(amplitude * 0.9885531 / (3.9355 * std::atan(amplitude / 3.9355)));
    EXPECT_NEAR(staticComp, 0.57, 0.01);
    for (const Case& c : {Case{"LIMIT", limit, 0.16}, Case{"COMP", comp, 1.10}})
    {
        SCOPED_TRACE(c.what);
        double peaks[2];
        for (const Engine& e : engines)
        {
            OptoRig rig(e.oversampled, e.rate);
            rig.configure(100.0f, 100.0f, c.mode);
            rig.run(unsigned(2.0 * e.rate), sine(amplitude, 1000.0, e.rate));
            peaks[e.oversampled ? 1 : 0] = rig.peakDb(unsigned(0.1 * e.rate));
        }

        lmtr_reference::Settings<double> s;
        s.sampleRate = 48000.0;
        s.threshold = 0.9885530946569389;
        s.clipScale = 3.9355007545577756;
        s.linked = true;
        s.softClip = c.mode == comp;
        if (c.mode == comp)
        {
            s.attackScale = 0.065;
            s.attackFloor = 0.005;
            s.releaseScale = 0.59;
            s.releaseFloor = 0.005;
        }
        std::vector<double> env(1, 1.0);
        std::vector<std::vector<double>> x(1, std::vector<double>(96000));
        std::vector<double> signal(96000);
        for (unsigned i = 0; i < 96000; ++i)
        {
            signal[i] = amplitude * std::sin(2.0 * pi * 1000.0 * i / 48000.0);
            x[0][i] = std::abs(signal[i]);
        }
        lmtr_reference::run(s, x, env);
        double reference = 0.0;
        for (unsigned i = 96000 - 4800; i < 96000; ++i)
            reference = std::max(reference, std::abs(signal[i] * x[0][i]));

        EXPECT_NEAR(peaks[0], decibels(reference), 0.05);
        EXPECT_NEAR(peaks[0], c.expectedDb, 0.05);
        EXPECT_NEAR(peaks[1], peaks[0], 0.05) << "the oversampled engine";
        EXPECT_GT(peaks[0], c.mode == comp ? staticComp : -0.1);
    }
}

TEST(ZYL0717OptoTest, AtTwoHundredPercentDriveAndMakeDownLeaveTheRestOfEighteenDecibels)
{
    // -30 dBFS stays below the threshold after +18 dB, so only D / M remains: D^(1 - exponent).
    struct Case
    {
        const char* what;
        float mode;
        double riseDb;
    };
    for (const Engine& e : engines)
        for (const Case& c : {Case{"COMP", comp, 18.0 - 8.51}, Case{"LIMIT", limit, 18.0 - 6.07}})
        {
            SCOPED_TRACE(testing::Message() << e.name << ", " << c.what);
            OptoRig rig(e.oversampled, e.rate);
            rig.configure(200.0f, 100.0f, c.mode);
            EXPECT_NEAR(rig.opto.mDrive.mDest, std::pow(10.0, 18.0 / 20.0), 1e-12);
            rig.run(unsigned(0.4 * e.rate), sine(std::pow(10.0, -30.0 / 20.0), 1000.0, e.rate));
            const double rise = rig.peakDb(unsigned(0.05 * e.rate)) + 30.0;
            EXPECT_NEAR(rise, c.riseDb, 0.01);
            const double exponent = c.mode == comp ? 0.4729189342922634 : 0.3374625311957465;
            EXPECT_NEAR(rise, 18.0 * (1.0 - exponent), e.oversampled ? 0.002 : 1e-4);
        }
}

TEST(ZYL0717OptoTest, WetShareCrossfadesTheOutputAndScalesTheMeters)
{
    // Two stages on the same input, one fully wet: at rest and while the wet share eases, the other
    // gives wet x the wet result + (1 - wet) x the input, and meters 1 + (g - 1) depth wet.
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(e.name);
        OptoRig full(e.oversampled, e.rate), part(e.oversampled, e.rate);
        full.configure(150.0f, 100.0f, comp);
        part.configure(150.0f, 60.0f, comp);
        const auto programme = [&](unsigned t, unsigned ch)
        {
            return (1.0 + 0.8 * std::sin(2.0 * pi * 3.0 * t / e.rate)) *
                   std::sin(2.0 * pi * (300.0 + 50 * ch) * t / e.rate);
        };
        for (int phase = 0; phase < 2; ++phase)
        {
            if (phase == 1)
                part.opto.setWet(20.0f, false);
            for (int b = 0; b < 20; ++b)
            {
                full.run(maxBlock, programme);
                part.run(maxBlock, programme);
                if (b == 0)
                {
                    ASSERT_EQ(part.opto.mWet.isEasing(), phase == 1);
                }
                const double* wet = part.opto.mWet.mBuffer.data;
                const size_t start = part.out[0].size() - maxBlock;
                for (unsigned ch = 0; ch < 2; ++ch)
                    for (unsigned i = 0; i < maxBlock; ++i)
                    {
                        const size_t k = start + i;
                        const double w = wet[i];
                        const double dry = k >= part.latency() ? part.in[ch][k - part.latency()] : 0.0;
                        ASSERT_NEAR(part.out[ch][k], w * full.out[ch][k] + (1.0 - w) * dry, 1e-12) << k;
                        const double meterFull = full.meterB.mReduction.mChannels[ch][i];
                        ASSERT_NEAR(part.meterB.mReduction.mChannels[ch][i], 1.0 + (meterFull - 1.0) * w,
                                    2e-7)
                            << k;
                    }
            }
        }
        EXPECT_LT(*std::min_element(full.meterB.mReduction.mChannels[0],
                                    full.meterB.mReduction.mChannels[0] + maxBlock),
                  0.9f);
    }
}

TEST(ZYL0717OptoTest, SatPositionHoldsWetAtOneAndFeedsOnlyItsOwnMeter)
{
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(e.name);
        OptoRig rig(e.oversampled, e.rate);
        rig.configure(100.0f, 0.0f, limit, true);
        EXPECT_EQ(rig.opto.getWetTarget(), 1.0);
        rig.meterA.mEnabled = true;
        rig.run(unsigned(0.1 * e.rate), sine(2.0, 440.0, e.rate), true);
        ASSERT_TRUE(rig.opto.mActive);
        EXPECT_EQ(rig.opto.mWet.mOutput, 1.0);
        for (unsigned i = 0; i < rig.lastBlock; ++i)
            ASSERT_EQ(rig.meterA.mReduction.mChannels[0][i], 1.0f);
        EXPECT_LT(*std::min_element(rig.meterB.mReduction.mChannels[0],
                                    rig.meterB.mReduction.mChannels[0] + rig.lastBlock),
                  0.7f);

        // A disabled record is never touched.
        rig.meterB.mEnabled = false;
        std::fill(rig.meterB.mReduction.mChannels[0], rig.meterB.mReduction.mChannels[0] + maxBlock, 0.25f);
        rig.run(maxBlock, sine(2.0, 440.0, e.rate), false);
        for (unsigned i = 0; i < maxBlock; ++i)
            ASSERT_EQ(rig.meterB.mReduction.mChannels[0][i], 0.25f);
    }
}

TEST(ZYL0717OptoTest, SatGainHandedBackIsTheAppliedGainDelayedBehindTheStagesAndTheWow)
{
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(e.name);
        OptoRig rig(e.oversampled, e.rate);
        rig.configure(150.0f, 30.0f, limit, true, 6.0);
        const unsigned opto = rig.latency();
        const unsigned behind = stagesLatency(e.oversampled, e.rate) + 4;
        EXPECT_EQ(rig.opto.mSatDelay->mDelay, behind);
        std::vector<double> handedBack;
        // Never zero, so that output over input is defined; loud enough to move the gain quickly.
        const auto programme = [&](unsigned t, unsigned ch)
        { return 0.3 + 1.7 * std::abs(std::sin(2.0 * pi * (7.0 + ch) * t / e.rate)); };
        for (unsigned b = 0; b < 40; ++b)
        {
            rig.run(maxBlock, programme, true);
            handedBack.insert(handedBack.end(), rig.opto.mGainCurve.mChannels[1],
                              rig.opto.mGainCurve.mChannels[1] + maxBlock);
        }
        for (size_t i = 0; i < handedBack.size(); ++i)
        {
            if (i < behind)
            {
                ASSERT_EQ(handedBack[i], 1.0) << i; // the delay starts filled with unity gain
                continue;
            }
            if (i < behind + opto)
            {
                // While the frame's latency passes, the gains come from the down-converter's
                // history, which starts at unity too: nothing near 0 for the chain to divide by.
                ASSERT_GT(handedBack[i], 0.5) << i;
                continue;
            }
            const size_t k = i - behind;
            const double applied = rig.out[1][k] / rig.in[1][k - opto];
            ASSERT_NEAR(handedBack[i], applied, 1e-14 * applied) << i;
        }
        EXPECT_LT(*std::min_element(handedBack.begin(), handedBack.end()), 0.6);
    }
}

TEST(ZYL0717OptoTest, AnIdleStageThatSkipsItsBlocksTakesUpEverySetterAsOneThatRunsThem)
{
    // An idle stage leaves out blocks that would change nothing until a setter or reset comes. The
    // reference is given setters that change nothing in every block, so it runs each of them. Both
    // start live and go idle once the amount set to 0 at block 2 has eased out; after each row's
    // changes (at blocks 31 and 34) the two must give the same output and ramp values, bit for bit.
    // A setter the skip missed would leave a ramp where it was.
    struct Row
    {
        const char* what;
        void (*change)(ZYL0717Opto&, int block);
    };
    const Row rows[] = {
        {"amount",
         [](ZYL0717Opto& o, int b)
         {
             if (b == 31)
                 o.setAmount(1.0f, 100.0f);
         }},
        {"wet, then amount",
         [](ZYL0717Opto& o, int b)
         {
             if (b == 31)
                 o.setWet(30.0f, false);
             if (b == 34)
                 o.setAmount(1.0f, 150.0f);
         }},
        {"drive while idle, then amount",
         [](ZYL0717Opto& o, int b)
         {
             if (b == 31)
                 o.setDrive(6.0, 20.0);
             if (b == 34)
                 o.setAmount(1.0f, 120.0f);
         }},
        {"mode while idle, then amount",
         [](ZYL0717Opto& o, int b)
         {
             if (b == 31)
                 o.setMode(comp);
             if (b == 34)
                 o.setAmount(1.0f, 120.0f);
         }},
        {"reset, then amount",
         [](ZYL0717Opto& o, int b)
         {
             if (b == 31)
                 o.reset();
             if (b == 34)
                 o.setAmount(1.0f, 100.0f);
         }},
    };
    for (const Engine& e : engines)
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << e.name << ", " << row.what);
            OptoRig skips(e.oversampled, e.rate), runs(e.oversampled, e.rate);
            const auto loud = sine(2.0, 440.0, e.rate);
            for (OptoRig* rig : {&skips, &runs})
                rig->configure(100.0f, 100.0f, limit);
            for (int b = 0; b < 42; ++b)
            {
                if (b == 2)
                    for (OptoRig* rig : {&skips, &runs})
                        rig->opto.setAmount(1.0f, 0.0f);
                if (b == 30)
                {
                    ASSERT_FALSE(skips.opto.mActive);
                }
                row.change(skips.opto, b);
                row.change(runs.opto, b);
                // Setters that change nothing while their own ramp rests: two, so that a setter the
                // skip missed is still caught by the other.
                const ZYL0717Opto& o = runs.opto;
                if (!o.mWet.isEasing())
                    runs.opto.setWet(float(o.getWetTarget() * 100.0), false);
                if (!o.mMakeDown.isEasing())
                    runs.opto.setMode(o.mMode == 1 ? comp : limit);
                skips.run(maxBlock, loud);
                runs.run(maxBlock, loud);
                for (unsigned c = 0; c < 2; ++c)
                    for (size_t i = 0; i < skips.out[c].size(); ++i)
                        ASSERT_EQ(skips.out[c][i], runs.out[c][i])
                            << "block " << b << " channel " << c << " frame " << i;
                const ZYLEasingFloat<double>* a[] = {&skips.opto.mDepth,     &skips.opto.mDrive,
                                                     &skips.opto.mMakeDown,  &skips.opto.mWet,
                                                     &skips.opto.mDriveGain, &skips.opto.mDriveExponent};
                const ZYLEasingFloat<double>* r[] = {&runs.opto.mDepth,     &runs.opto.mDrive,
                                                     &runs.opto.mMakeDown,  &runs.opto.mWet,
                                                     &runs.opto.mDriveGain, &runs.opto.mDriveExponent};
                for (int k = 0; k < 6; ++k)
                {
                    ASSERT_EQ(a[k]->mOutput, r[k]->mOutput) << "block " << b << " ramp " << k;
                    ASSERT_EQ(a[k]->mCurrent, r[k]->mCurrent) << "block " << b << " ramp " << k;
                }
            }
        }
}
