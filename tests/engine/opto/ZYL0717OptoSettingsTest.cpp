// Tests of the opto stage's settings: what the chain's intake operations set, the drive share's
// ramps and make-up, a change of mode, and that none of it (nor a block) allocates.
#include "OptoRig.h"

#include "support/ExpectNoAllocation.h"

#include <gtest/gtest.h>

using namespace opto_test;

// Every check here reads the stage straight after a setter and no block is run, so eased values
// are compared through their destination and not through their current value.
TEST(ZYL0717OptoSettingsTest, IntakeOperationsSetAmountWetAndMode)
{
    ZYLResetter resetter;
    ZYL0717Opto opto(maxBlock, 48000.0, 2, false, 0, resetter);
    // Construction: "LIMIT" at 100 %, wet 0.
    EXPECT_EQ(opto.mMode, 0);
    EXPECT_EQ(opto.mAmount, 1.0);
    // The current values are read here, not the destinations: a new stage starts on its settings
    // without a ramp towards them.
    EXPECT_EQ(opto.mDepth.mCurrent, 1.0);
    EXPECT_EQ(opto.mWet.mCurrent, 0.0);
    EXPECT_EQ(opto.mMakeDown.mCurrent, 0.3374625311957465);

    struct AmountCase
    {
        float onOff, percent;
        double depth, drive;
    };
    // Amount is split in two. Up to 100 % it is depth; the part above adds drive, with 18 dB for
    // the second 100 %. So 150 % gives depth 1 and 9 dB, a factor of about 2.82, while 40 % gives
    // depth 0.4 and drive 1. Switched off, 150 % counts as 0.
    for (const AmountCase& c :
         {AmountCase{1.0f, 150.0f, 1.0, std::exp(0.5 * 18.0 * 0.11512925464970228)},
          AmountCase{1.0f, 200.0f, 1.0, std::pow(10.0, 18.0 / 20.0)},
          AmountCase{1.0f, 40.0f, double(40.0f * 0.01f), 1.0}, AmountCase{0.0f, 150.0f, 0.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << "on/off " << c.onOff << ", amount " << c.percent);
        opto.setAmount(c.onOff, c.percent);
        EXPECT_EQ(opto.mAmount, double(c.onOff * c.percent * 0.01f)); // single precision
        EXPECT_EQ(opto.mDepth.mDest, c.depth);
        EXPECT_EQ(opto.getDepthTarget(), c.depth);
        EXPECT_NEAR(opto.mDrive.mDest, c.drive, 1e-12);
    }

    opto.setWet(60.0f, false);
    EXPECT_DOUBLE_EQ(opto.getWetTarget(), 0.6);
    // With the position flag set, the 60 % is ignored and the target is full wet.
    opto.setWet(60.0f, true);
    EXPECT_EQ(opto.getWetTarget(), 1.0);

    // The numbering is crossed: argument 0 gives mMode 1, the soft-clipping "COMP", and argument 1
    // gives mMode 0, "LIMIT".
    opto.setMode(0.0f);
    EXPECT_EQ(opto.mMode, 1);
    EXPECT_TRUE(opto.mLimiter->mSoftClip);
    EXPECT_EQ(opto.mLimiter->mAttackScale, 0.065);
    EXPECT_EQ(opto.mLimiter->mAttackFloor, 0.005);
    EXPECT_EQ(opto.mLimiter->mReleaseScale, 0.59);
    EXPECT_EQ(opto.mLimiter->mReleaseFloor, 0.005);
    EXPECT_EQ(opto.mMakeDown.mDest, 0.4729189342922634);
    // Switching back must restore the "LIMIT" constants in full, or values of the other mode would
    // linger in the limiter.
    opto.setMode(1.0f);
    EXPECT_EQ(opto.mMode, 0);
    EXPECT_FALSE(opto.mLimiter->mSoftClip);
    EXPECT_EQ(opto.mLimiter->mAttackScale, 0.013);
    EXPECT_EQ(opto.mLimiter->mReleaseFloor, 0.0025);
    EXPECT_EQ(opto.mMakeDown.mDest, 0.3374625311957465);
}

TEST(ZYL0717OptoSettingsTest, HighQualityLimiterTakesTheSettingsInSinglePrecision)
{
    ZYLResetter resetter;
    ZYL0717Opto opto(maxBlock, 96000.0, 2, true, stagesLatency(true, 96000.0), resetter);
    // Only one of the two limiters exists per engine, so code that reaches for mLimiter must first
    // know which engine it has.
    ASSERT_EQ(opto.mLimiter, nullptr);
    ASSERT_NE(opto.mLimiterOS, nullptr);
    // 96000 times 8. The second stage below reaches the same 768000 from 192000 with a factor of
    // 4.
    EXPECT_EQ(opto.mLimiterOS->mSampleRate, 768000.0f);
    EXPECT_TRUE(opto.mLimiterOS->mLinked);
    EXPECT_EQ(opto.mLimiterOS->mThreshold, 0.9885531f);
    EXPECT_EQ(opto.mLimiterOS->mClipScale, 3.9355009f);
    EXPECT_EQ(opto.mOSSignal.mLength, opto.mOversampling->mOversampling.mUp.getDestBufferLength());
    opto.setMode(0.0f);
    EXPECT_TRUE(opto.mLimiterOS->mSoftClip);
    EXPECT_EQ(opto.mLimiterOS->mAttackScale, 0.065f);
    EXPECT_EQ(opto.mLimiterOS->mReleaseScale, 0.59f);

    ZYL0717Opto above(maxBlock, 192000.0, 2, true, 0, resetter);
    EXPECT_EQ(above.mLimiterOS->mSampleRate, 768000.0f); // 4 times above 96 kHz
}

TEST(ZYL0717OptoSettingsTest, DriveShareJumpsAtZeroAndOtherwiseTakesTheRampTime)
{
    OptoRig rig(false, 48000.0);
    rig.configure(100.0f, 100.0f, 1.0f);
    // Blocks of 480 frames divide the later ramp evenly: 150 ms at 48 kHz is 7200 frames, or 15
    // blocks.
    rig.run(480, sine(0.1, 100.0, 48000.0), false, 480); // the first block ends the resetter's jump
    rig.opto.setDrive(12.0, 0.0);
    EXPECT_FALSE(rig.opto.mDriveGain.isEasing());
    EXPECT_EQ(rig.opto.mDriveGain.mCurrent, 12.0);
    rig.run(480, sine(0.1, 100.0, 48000.0), false, 480);

    // 3 dB within the positive range, then 12 dB across 0, where the make-up exponent moves too.
    for (double change : {3.0, 12.0})
    {
        SCOPED_TRACE(change);
        const double from = rig.opto.mDriveGain.mCurrent;
        const double exponent = rig.opto.mDriveExponent.mCurrent;
        rig.opto.setDrive(from - change, 150.0);
        EXPECT_EQ(rig.opto.mDriveGain.mRampLength, 7200u);
        EXPECT_EQ(rig.opto.mDriveExponent.isEasing(), change == 12.0);
        if (change == 12.0)
        {
            EXPECT_EQ(rig.opto.mDriveExponent.mRampLength, 7200u);
        }
        // Fourteen of the 15 blocks: one block before its end the ramp must not have arrived yet.
        rig.run(7200 - 480, sine(0.1, 100.0, 48000.0), false, 480);
        EXPECT_NE(rig.opto.mDriveGain.mCurrent, from - change);
        rig.run(480, sine(0.1, 100.0, 48000.0), false, 480);
        EXPECT_EQ(rig.opto.mDriveGain.mCurrent, from - change);
        // The value has arrived by now; the easing flag is only asked for after one further block.
        rig.run(480, sine(0.1, 100.0, 48000.0), false, 480);
        EXPECT_FALSE(rig.opto.mDriveGain.isEasing());
        EXPECT_EQ(rig.opto.mDriveExponent.mCurrent != exponent, change == 12.0);
    }
}

TEST(ZYL0717OptoSettingsTest, DriveMakeUpGain)
{
    struct Case
    {
        const char* what;
        float amount, mode;
        double driveDb, exponent, outputGainDb;
    };
    // First row traced: 12 dB times (0.2613 - 1) is -8.86 dB, and the output gain is the inverse
    // square root of that, +4.43 dB. A last column of 0.0 means that no fixed figure is given and
    // only the formula is checked.
    const Case cases[] = {
        {"+12 dB, 100 %, LIMIT", 100.0f, 1.0f, 12.0, 0.2613073289394379 - 1.0, 4.43},
        {"+12 dB, 200 %, COMP", 200.0f, 0.0f, 12.0, 0.8654239177703857 * 0.8654239177703857 - 1.0, 1.51},
        {"-12 dB, 200 %, LIMIT", 200.0f, 1.0f, -12.0, 0.75 * 0.75 - 1.0, -2.625},
        {"-12 dB, 200 %, COMP", 200.0f, 0.0f, -12.0, 0.75 * 0.75 - 1.0, -2.625},
        {"+12 dB, 50 %, COMP", 50.0f, 0.0f, 12.0, 0.4825342893600464 - 1.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OptoRig rig(false, 48000.0);
        rig.configure(c.amount, 100.0f, c.mode, false, c.driveDb);
        // The sine is quiet enough to stay under the threshold: even 30 dB of gain would lift 0.01
        // only to about 0.32.
        rig.run(unsigned(0.3 * 48000.0), sine(0.01, 100.0, 48000.0));
        const double e = std::pow(10.0, c.driveDb * c.exponent / 20.0);
        EXPECT_NEAR(rig.opto.mDriveGain.mOutput, e, 1e-12);
        // Depth stops at 1, so 200 % blends in the make-up no further than 100 % does.
        const double depth = std::min(double(c.amount) / 100.0, 1.0);
        const double makeUpDb = decibels(std::sqrt(1.0 / ((e - 1.0) * depth + 1.0)));
        // The run ends in a partial block, 14400 = 28 x 512 + 64 frames, so the last valid gain is
        // at index 63 and not at the end of the buffer.
        EXPECT_NEAR(decibels(rig.opto.mOutputGain.data[rig.lastBlock - 1]), makeUpDb, 1e-9);
        if (c.outputGainDb != 0.0)
        {
            EXPECT_NEAR(makeUpDb, c.outputGainDb, 0.005);
        }
    }
}

TEST(ZYL0717OptoSettingsTest, CompToLimitSwitchesTheLimiterAtTheNextBlockAndRampsTheMakeDown)
{
    OptoRig rig(false, 48000.0);
    // 200 % brings the full +18 dB of drive, without which the make-down would be 1 in both modes.
    rig.configure(200.0f, 100.0f, 0.0f);
    rig.run(unsigned(0.3 * 48000.0), sine(0.3, 100.0, 48000.0));
    EXPECT_EQ(rig.opto.mMakeDown.mCurrent, 0.4729189342922634);

    rig.opto.setMode(1.0f);
    // The limiter's own settings have changed before any block runs; only the make-down exponent
    // eases.
    EXPECT_FALSE(rig.opto.mLimiter->mSoftClip);
    EXPECT_EQ(rig.opto.mLimiter->mAttackScale, 0.013);
    rig.run(maxBlock, sine(0.3, 100.0, 48000.0));
    ASSERT_TRUE(rig.opto.mMakeDown.mIsEasing);
    EXPECT_LT(rig.opto.mMakeDown.mCurrent, 0.4729189342922634);
    // A step would read 0.3375 after this block. Staying above 0.3875 shows that the ramp outlasts
    // 512 frames.
    EXPECT_GT(rig.opto.mMakeDown.mCurrent, 0.3374625311957465 + 0.05); // a ramp, not a step
    rig.run(unsigned(0.2 * 48000.0), sine(0.3, 100.0, 48000.0));
    EXPECT_EQ(rig.opto.mMakeDown.mCurrent, 0.3374625311957465);
    // At rest the make-down is D^0.337 of the +18 dB drive.
    EXPECT_NEAR(rig.opto.mMakeDown.mOutput, std::pow(10.0, 18.0 * 0.3374625311957465 / 20.0), 1e-12);
}

TEST(ZYL0717OptoSettingsTest, BlocksAndSettingsAllocateNothing)
{
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(e.name);
        OptoRig rig(e.oversampled, e.rate);
        rig.configure(150.0f, 70.0f, 0.0f);
        // The rig enables only meterB, so this makes the blocks write both records.
        rig.meterA.mEnabled = true;
        rig.run(maxBlock, sine(2.0, 440.0, e.rate)); // the recording vectors grow here, not below
        for (unsigned c = 0; c < 2; ++c)
        {
            // Thirty blocks of at most 512 frames follow, so room for 40 keeps the rig's own
            // recording from allocating inside the measured part.
            rig.in[c].reserve(rig.in[c].size() + 40 * maxBlock);
            rig.out[c].reserve(rig.out[c].size() + 40 * maxBlock);
        }
        quandrel::test::expectNoAllocation(e.name,
                                           [&]
                                           {
                                               for (int b = 0; b < 30; ++b)
                                               {
                                                   // Settings alternate every five blocks: 0, 10 and 20
                                                   // drive hard in "LIMIT", while 5, 15 and 25 take the
                                                   // amount to 0 in "COMP". The drive share swings
                                                   // between 6 and -3 dB, which moves the exponent ramp
                                                   // too.
                                                   if (b % 5 == 0)
                                                   {
                                                       rig.opto.setAmount(1.0f, b % 10 == 0 ? 180.0f : 0.0f);
                                                       rig.opto.setWet(b % 10 == 0 ? 100.0f : 40.0f, b == 20);
                                                       rig.opto.setMode(b % 10 == 0 ? 1.0f : 0.0f);
                                                       rig.opto.setDrive(b % 10 == 0 ? 6.0 : -3.0, 150.0);
                                                   }
                                                   // Every third block is a short one of 37 frames, and
                                                   // from block 20 on the stage runs in the position
                                                   // "SAT".
                                                   rig.run(b % 3 == 0 ? 37 : maxBlock,
                                                           sine(2.0, 440.0, e.rate), b >= 20);
                                                   if (b == 25)
                                                       rig.opto.reset();
                                               }
                                           });
    }
}
