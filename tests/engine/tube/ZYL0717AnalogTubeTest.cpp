// Tests of the tube stage's object: what construction leaves at every rate, what resetVibe clears and
// what it keeps, the noise and ripple steps reading the parameter map, and that nothing allocates
// after construction.
#include "TubeFilterReference.h"
#include "TubeStageFixture.h"

#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

TEST (ZYL0717AnalogTubeTest, ResponseFIRAndGridFollowTheRate)
{
    struct Row
    {
        double rate;
        unsigned taps, points;
    };
    // Taps double with the rate band and points is half of taps, so the grid spacing rate / taps
    // stays near 11 Hz: 44100 / 4096 is 10.77 Hz, and 48000 / 4096 and 192000 / 16384 are both
    // 11.71875 Hz.
    for (const auto& row : { Row { 44100, 4096, 2048 }, Row { 48000, 4096, 2048 }, Row { 88200, 8192, 4096 },
                             Row { 96000, 8192, 4096 }, Row { 192000, 16384, 8192 } })
    {
        SCOPED_TRACE (std::to_string (row.rate));
        TubeStage s (row.rate, 2, false, 256);
        auto& t = s.tube;
        EXPECT_EQ (t.mResponseEQ.newCoefs().mLength, row.taps);
        // The lengths are asserted, not just expected, because the loops below index the curve
        // arrays up to row.points. A shorter grid must stop the test before it reads past the end.
        ASSERT_EQ (t.mCurvePoints, row.points);
        ASSERT_EQ (t.mResponseEQ.getFreqsLength(), row.points);
        for (unsigned i = 0; i < row.points; ++i)
            ASSERT_EQ (t.mCurveFreqs.data[i], i * row.rate / row.taps) << i;
        // The response table covers 0 .. 48 kHz; above it the last entry holds.
        const double top = t.mCurveFreqs.data[row.points - 1];
        // With points equal to taps / 2, the last point lies one bin below half the rate. At 48
        // kHz that is 2047 x 11.71875 = 23988.28 Hz.
        EXPECT_LT (top, row.rate / 2.0);
        // The factor is 8192 / 48000, table entries per Hz, so index 8191 is reached at about
        // 47994 Hz. The 96 kHz grid ends at 47988.28 Hz, index 8190, and never gets there. On the
        // 192 kHz grid point i falls on index 2i, so points 4096 and up must hold the last entry.
        for (unsigned i = 0; i < row.points; ++i)
            if (t.mCurveFreqs.data[i] * 0.17066666666666666 >= 8191.0)
            {
                ASSERT_EQ (t.mCurve.data[i], Tube::tube_5151_lo_fr[8191]) << i;
            }
    }
}

TEST (ZYL0717AnalogTubeTest, ConstructionLeavesModeZeroAtFullAmountAndBothSwitchesRequested)
{
    TubeStage s;
    auto& t = s.tube;
    EXPECT_EQ (t.mPrimary, Tube::tube_5151_lo_sat);
    EXPECT_EQ (t.mSecondary, Tube::tube_5151_lo_sat_b);
    EXPECT_EQ (t.mBias.mLow, -1.0);

    // Ramps at the targets of Amount 1 and Mix 1.
    EXPECT_EQ (t.mInputDrive.mCurrent, 0.0);
    // mCurrent and mOutput are on different scales: a current of 0.0 goes with an output of 1.0. A
    // change to the drive ramp has to keep the two apart.
    EXPECT_EQ (t.mInputDrive.mOutput, 1.0);
    EXPECT_NEAR (t.mOutputGain.mCurrent, -0.0911409482359886, 1e-15);
    EXPECT_NEAR (t.mWetGain.mCurrent, 1.0 / 1.0026863033213806, 1e-15);
    EXPECT_EQ (t.mBiasDrive.mCurrent, 1.0);
    for (const auto* ramp : { &t.mInputDrive, &t.mOutputGain, &t.mWetGain, &t.mBiasDrive })
        EXPECT_FALSE (ramp->isEasing());

    // Bypass crossfade: inactive, active requested, 250 ms.
    EXPECT_FALSE (t.mBypass.mValue);
    // The value is still false while the request and target are true, so the switch is pending.
    // The step call at the end of this test turns it into a running fade.
    EXPECT_TRUE (t.mBypass.mRequested);
    EXPECT_TRUE (t.mBypass.mTarget);
    EXPECT_FALSE (t.mBypass.mFading);
    EXPECT_EQ (t.mBypass.mTimingMs, 250.0);
    EXPECT_EQ (t.mBypass.mMode, (ZYLCrossfaded<double, bool>::Linear));

    // Mode fade: silent, a switch to mode 0 requested, 50 ms, square-root shaped.
    const auto& fade = t.mModeFade;
    EXPECT_EQ (fade.mFader.mState, ZYLFadeInFadeOut<double>::Silent);
    EXPECT_TRUE (fade.mRequested);
    EXPECT_EQ (fade.mTarget, Tube::Tube5751Lo);
    EXPECT_EQ (fade.mValue, Tube::Tube5751Lo);
    EXPECT_EQ (fade.mTimingMs, 50.0);
    // The ramp's rate is a fraction of full scale per sample: 1 / 0.05 s is 20 per second, so 20 /
    // 48000 covers 0 to 1 in 2400 samples.
    EXPECT_EQ (fade.mFader.mRamp->mRate, 20.0 / 48000.0);
    EXPECT_EQ (fade.mFader.mRamp->mFuncTypes, std::vector<int> { ZYLEasingFloat<double>::SquareRoot });

    // All eight keys changed, first clear, at their starting values.
    const std::pair<Tube::Param, float> keys[] { { Tube::Amount, 1 }, { Tube::NoiseLevel, 0 },  { Tube::Mode, 0 },
                                                 { Tube::Bias, 0 },   { Tube::Mix, 1 },         { Tube::RippleAmount, 0 },
                                                 { Tube::RippleFilter, 0 }, { Tube::RippleFrequency, 60 } };
    // Pinning the size to the eight keys listed above makes a newly added parameter fail here
    // until it gets a row with its starting value.
    ASSERT_EQ (t.mParams.size(), 8u);
    for (const auto& [key, value] : keys)
    {
        EXPECT_EQ (t.param (key).value, value) << key;
        // The changed flag is set although nobody has moved a parameter, so the steps that read
        // only changed keys still pick up the starting values in the first block.
        EXPECT_TRUE (t.param (key).changed) << key;
        EXPECT_FALSE (t.param (key).first) << key;
    }

    // The first fade step switches at once and lands at full gain.
    t.mModeFade.step (64);
    EXPECT_TRUE (t.mModeFade.mSwitchedThisBlock);
    // 64 samples are far short of the 2400 a 50 ms ramp needs, so full gain here shows that the
    // first switch does not ramp in.
    EXPECT_EQ (t.mModeFade.mFader.mRamp->mOutput, 1.0);
    t.mBypass.step (64);
    // The crossfade still counts as fading although its ramp already reads 1.0 after 64 samples,
    // where 250 ms at 48 kHz would take 12000.
    EXPECT_TRUE (t.mBypass.mFading);
    EXPECT_EQ (t.mBypass.mRamp.mOutput, 1.0);
}

TEST (ZYL0717AnalogTubeTest, TwelveAX7Members)
{
    for (bool oversampled : { false, true })
    {
        const double rate = oversampled ? 96000.0 : 48000.0;
        TubeStage s (rate, 2, oversampled);
        const auto& trem = s.tube.mTremTube;
        for (unsigned c = 0; c < 2; ++c)
        {
            const auto split = sectionsOf (trem.mBandSplit[c]);
            EXPECT_NEAR (magnitudeDb (split, 0.0, rate), -12.0, 1e-9);
            EXPECT_NEAR (magnitudeDb (split, 0.45 * rate, rate), -15.0, 0.1);
            // -6.0206 dB is a factor of one half, the expected gain of the DC filter at 10 Hz for
            // both rates.
            EXPECT_NEAR (magnitudeDb (sectionsOf (trem.mDCFilter[c]), 10.0, rate), -6.0206, 1e-3);
        }
        EXPECT_EQ (sectionsOf (trem.mBiasCompensation).size(), 2u);
        // The bias offset has to see the same gain as the signal path, so the compensation must
        // match the band split. It is compared at 1 kHz with almost no tolerance.
        EXPECT_NEAR (magnitudeDb (sectionsOf (trem.mBiasCompensation), 1000.0, rate),
                     magnitudeDb (sectionsOf (trem.mBandSplit[0]), 1000.0, rate), 1e-12);
        // 6.666... per second is 1 / 0.15 s, so a full-scale move takes 150 ms at either rate:
        // 7200 samples at 48 kHz, 14400 at 96 kHz.
        EXPECT_EQ (trem.mDrive.mRate, 6.666666666666667 / rate);
        EXPECT_EQ (trem.mBias.mLow, 0.0);
        EXPECT_EQ (trem.mBias.mHigh, 1.0);
        EXPECT_FALSE (trem.mSettling);
        if (oversampled)
        {
            ASSERT_EQ (trem.mTableFloat.size, 4752u);
            for (unsigned i = 0; i < 4752; ++i)
                ASSERT_EQ (trem.mTableFloat.data[i], static_cast<float> (Tube::TremTube::tubeTable[i])) << i;
            // Pointers are compared, not contents: mW and mV are views into the channels of mWV,
            // with W at the front and V's second channel at index 3. Giving either its own storage
            // would break this.
            EXPECT_EQ (trem.mW.mChannels[0], trem.mWV.mChannels[0]);
            EXPECT_EQ (trem.mV.mChannels[1], trem.mWV.mChannels[3]);
            EXPECT_EQ (trem.mOversampler.get(), s.tube.mOversampler.get());
        }
        // The 12AX7 path holds the same THD object as the stage, not a second one, so clearing it
        // through the stage clears it here too.
        EXPECT_EQ (trem.mTHD.get(), s.tube.mTHD.get());
    }
}

TEST (ZYL0717AnalogTubeTest, ResetVibeClearsDetectorsAndFiltersAndKeepsTheRest)
{
    for (bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "host rate");
        TubeStage s (oversampled ? 96000.0 : 48000.0, 2, oversampled);
        auto& t = s.tube;
        const unsigned n = 512;
        std::vector<double> signal (n);
        // The constant 0.1 under the sine gives the DC blockers something to store, so a reset
        // that skipped them would show.
        for (unsigned i = 0; i < n; ++i)
            signal[i] = 0.8 * std::sin (0.05 * i) + 0.1;
        auto work = signal;

        // Put every state into motion.
        for (auto& state : t.mComp.mStates)
            state = 0.01;
        t.mComp.mBiasState = 0.02;
        t.mComp.mPre.mChannels[1][3] = 3.0;
        // 300 blocks of 512 samples are 3.2 s at 48 kHz and 1.6 s at 96 kHz, long enough for both
        // bias fades to move well away from their start before the reset.
        for (int i = 0; i < 300; ++i)
        {
            t.mBias.preProcess (&t.mBiasDrive, n);
            t.mTremTube.mBias.preProcess (&t.mTremTube.mDrive, n);
        }
        // The filters work in place, so work is refilled from signal for each call. The 12AX7 band
        // split is driven as well, but it is the one expected to keep its state, which the end of
        // the test checks.
        for (auto* filter : { &t.mEmphasis, &t.mDeEmphasis, &t.mDCBlocker, &t.mTremTube.mBandSplit })
            for (unsigned c = 0; c < 2; ++c)
                (*filter)[c].process ((work = signal).data(), n);
        t.mBiasCompensation.process ((work = signal).data(), n);
        t.mTHD->copy (signal.data(), 1, n);
        t.mRipple.setUp (1.0f, 1.0f, 1.0f, 0.0f);
        ZYLAudioBuffer<double> buffer (2, n);
        t.mRipple.process (&buffer, n);
        // Without this assertion, the check after the reset that the ripple is inactive would also
        // pass for a ripple that had never started.
        ASSERT_TRUE (t.mRipple.mActive);
        t.mProcessedSinceReset = true;
        t.mSettling = false;
        t.mModeFade.step (n);
        t.mBypass.step (n);
        // Any pending restart is carried out first, so the engine copied on the next line is the
        // exact state the reset must leave alone.
        t.mNoise.restartIfRequested();
        const auto engine = t.mNoise.mGenerator.mEngine;
        const double wet = t.mWetGain.mCurrent;

        t.resetVibe();

        // The followers rest at +6 dB, 10^(6/20) = 1.99526, and not at zero, so a reset that
        // simply zeroed them would fail here.
        for (double state : t.mComp.mStates)
            EXPECT_EQ (state, 1.9952623149688793);
        EXPECT_EQ (t.mComp.mBiasState, 1.9952623149688793);
        EXPECT_EQ (t.mComp.mPre.mChannels[1][3], 1.0);
        for (auto* bias : { &t.mBias, &t.mTremTube.mBias })
        {
            EXPECT_EQ (bias->mFade.mCurrent, 0.0);
            EXPECT_TRUE (bias->mFade.isEasing());
        }
        const std::vector<double> zeros (n, 0.0);
        // Silence in gives exact silence out only when the filter memory is empty, so comparing
        // with zeros tests the state without reading the members.
        for (auto* filter : { &t.mEmphasis, &t.mDeEmphasis, &t.mDCBlocker })
            for (unsigned c = 0; c < 2; ++c)
            {
                (*filter)[c].process ((work = zeros).data(), n);
                EXPECT_EQ (work, zeros);
            }
        t.mBiasCompensation.process ((work = zeros).data(), n);
        EXPECT_EQ (work, zeros);
        for (unsigned i = 0; i < t.mTHD->mBuffer.mStride; ++i)
            ASSERT_EQ (t.mTHD->mBuffer.mChannels[1][i], 0.0f);
        // After the buffer itself is found clear, silence is copied in again to show that the copy
        // step brings back nothing of the earlier signal.
        t.mTHD->copy (zeros.data(), 1, n);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (t.mTHD->mBuffer.mChannels[1][i], 0.0f);
        EXPECT_FALSE (t.mRipple.mActive);
        EXPECT_EQ (t.mRipple.mPhase, 0.0);
        EXPECT_FALSE (t.mProcessedSinceReset);
        if (oversampled)
        {
            ZYLAudioBuffer<float> in (4, n), up (4, 8192), down (4, 8192);
            unsigned u = 0, m = 0;
            // processSrc writes the number of samples it produced into its last argument, so the
            // way down must be given u, the count from the way up, and not n.
            t.mOversampler->mOversampling.mUp.processSrc (&in, n, &up, u);
            t.mOversampler->mOversampling.mDown.processSrc (&up, u, &down, m);
            for (unsigned i = 0; i < m; ++i)
                ASSERT_EQ (down.mChannels[0][i], 0.0f) << i;
        }

        // Kept: the fades, the ramps, the noise generator, the settling state, the 12AX7 filters.
        EXPECT_EQ (t.mModeFade.mFader.mState, ZYLFadeInFadeOut<double>::Full);
        EXPECT_EQ (t.mModeFade.mValue, Tube::Tube5751Lo);
        EXPECT_TRUE (t.mBypass.mFading);
        EXPECT_EQ (t.mWetGain.mCurrent, wet);
        EXPECT_TRUE (t.mNoise.mGenerator.mEngine == engine);
        EXPECT_FALSE (t.mSettling);
        t.mTremTube.mBandSplit[0].process ((work = zeros).data(), n);
        EXPECT_NE (work, zeros); // still ringing out the signal it saw
    }
}

TEST (ZYL0717AnalogTubeTest, NoiseAndRippleStepsReadTheParameterMap)
{
    TubeStage s;
    auto& t = s.tube;
    ZYLAudioBuffer<double> buffer (2, 512);

    // The first block: every key changed, the noise at 0 dB, no ripple.
    s.compensation->vRamp (512);
    t.restartNoise();
    t.addNoise (&buffer, 512);
    t.setUpRipple();
    EXPECT_NEAR (t.mNoise.mGain.mDest, 1.0, 1e-7);
    EXPECT_EQ (t.mRipple.mDepth.mDest, 0.0);
    EXPECT_NE (buffer.mChannels[0][100], 0.0);
    // The flags have to be cleared by hand here. Left set, the next addNoise would read the noise
    // level again and overwrite the marker value of 0.5.
    for (auto& value : t.mParams)
        value.clearFlags();

    // Unchanged keys set nothing; changed ones retarget.
    t.mNoise.mGain.mDest = 0.5;
    t.addNoise (&buffer, 512);
    EXPECT_EQ (t.mNoise.mGain.mDest, 0.5);
    // Minus infinity in decibels must become a gain target of exactly 0.0, so the check below uses
    // equality and not a tolerance.
    t.param (Tube::NoiseLevel).set (-std::numeric_limits<float>::infinity());
    t.param (Tube::RippleAmount).set (1.0f);
    t.param (Tube::RippleFrequency).set (50.0f);
    t.addNoise (&buffer, 512);
    t.setUpRipple();
    EXPECT_EQ (t.mNoise.mGain.mDest, 0.0);
    EXPECT_EQ (t.mRipple.mDepth.mDest, 1.0);
    EXPECT_EQ (t.mRipple.mMainsHz, 50.0);
    // The cutoff follows twice the mains frequency: 50 Hz set above gives cutoffHz (100.0).
    EXPECT_NEAR (t.mRipple.mCachedCutoff, ZYL0717TubeRipple::cutoffHz (100.0), 1e-9);

    for (unsigned i = 0; i < 512; ++i)
        buffer.mChannels[0][i] = buffer.mChannels[1][i] = 1.0;
    t.applyRipple (&buffer, 512);
    EXPECT_TRUE (t.mRipple.mActive);
    // With 1.0 on both inputs the output is the ripple's gain itself. Equal channels mean one
    // modulation shared by both, and a value other than 1.0 means it is acting.
    EXPECT_EQ (buffer.mChannels[0][511], buffer.mChannels[1][511]);
    EXPECT_NE (buffer.mChannels[0][511], 1.0);
}

TEST (ZYL0717AnalogTubeTest, NothingAllocatesAfterConstruction)
{
    for (bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "host rate");
        TubeStage s (oversampled ? 96000.0 : 48000.0, 2, oversampled);
        auto& t = s.tube;
        ZYLAudioBuffer<double> buffer (2, 512);
        t.param (Tube::RippleAmount).set (0.7f);
        // The stage and the buffer are built outside the lambda because construction may allocate;
        // the calls inside it may not.
        quandrel::test::expectNoAllocation ("mode loads, amount law, noise, ripple, reset", [&] {
            for (int mode = 0; mode <= 8; ++mode)
            {
                s.load (static_cast<Tube::TubeMode> (mode));
                for (double amount : { 0.0, 0.3, 1.0, 1.6, 2.0 })
                    t.setAmount (amount, 0.8, true);
                t.setAmount (1.0, 0.0, false);
                s.compensation->vRamp (512);
                t.restartNoise();
                t.addNoise (&buffer, 512);
                t.setUpRipple();
                // The filter setting is changed after setUpRipple, so the next pass reads it: mode
                // 0 sets 1.0, which mode 1 picks up. Alternating it keeps the retarget path in use
                // on every pass after the first.
                t.param (Tube::RippleFilter).set (mode % 2 == 0 ? 1.0f : 0.0f);
                t.applyRipple (&buffer, 512);
                // The request stays pending until restartNoise in the next pass, so restarting the
                // generator is covered by the allocation check as well.
                t.requestNoiseRestart();
                t.resetVibe();
            }
        });
    }
}
