// Tests of the tube stage's block path at the host rate: agreement with a per-sample model in every
// mode at rest and while the settings move, silence in and out, the bias compensation's settling,
// the first block, block-size independence, one table lookup over all channels, the gain-reduction
// record, zero-length blocks, the gain curves' rows, and no allocation while audio runs.
#include "TubeBlockReference.h"
#include "TubeStageFixture.h"

#include "support/ExpectNoAllocation.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

namespace
{
// Noise level that turns the noise off, for tests that need an output of the tone alone or of
// plain silence.
constexpr float noNoise = -std::numeric_limits<float>::infinity();

// One setting change, made just before the block with its index is processed. Moves that share a
// block are applied in list order.
struct Move
{
    // Index into the run's blocks, not a sample position; an index at or past the scenario's block
    // count has no effect.
    unsigned block;
    Tube::Param key;
    float value;
};

// One run for expectAgreement: which settings move and when, how long it lasts, and what the stage
// is fed.
struct Scenario
{
    const char* name;
    std::vector<Move> moves; // the Mode key is set at block 0 by the caller
    // Blocks cycle through 256, 100, 37 and 193 samples, 586 per four blocks, so 150 blocks make
    // 22038 samples, about 459 ms at 48 kHz.
    unsigned blocks;
    bool gainReduction;
    // Channels of the audio buffer, which may be fewer than the two channels the stage and its
    // gain-reduction record are built for.
    unsigned bufferChannels;
    // Half-open range: with 110 and 125 the loud blocks are 110 to 124, and with 0 and 0 there are
    // none.
    unsigned loudFrom, loudTo; // blocks driven at a peak of 5 instead of 0.5
};

// Largest magnitude in the first n samples over the buffer's own channels; 0 when n is 0. Samples
// past n are left out because blocks are often shorter than the buffer.
double peakOf (const ZYLAudioBuffer<double>& b, unsigned n)
{
    double peak = 0.0;
    for (unsigned c = 0; c < b.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (b.mChannels[c][i]));
    return peak;
}

// Runs the stage and the model side by side from construction through the scenario, and expects
// the outputs within 1e-9 of the output's peak, and equal meter feeds and gain-reduction rows.
void expectAgreement (const Scenario& scenario, int mode, double* largestResidualInput = nullptr,
                      double* largestMiddleBand = nullptr)
{
    SCOPED_TRACE (std::string (scenario.name) + ", mode " + std::to_string (mode));
    constexpr unsigned maxBlock = 256;
    // The full capacity comes first, then odd and even lengths below it. Block indices in the
    // scenarios translate into time through these sizes, so changing them shifts where moves fall
    // relative to fades and easing.
    const unsigned sizes[] { 256, 100, 37, 193 };
    TubeStage stage (48000.0, 2, false, maxBlock);
    TubeBlockReference model (48000.0, 2, maxBlock);
    // Separate records, so that what the stage writes cannot leak into the model's rows before
    // they are compared.
    ZYL0585DSP::CalcGR stageGR (maxBlock, 2), modelGR (maxBlock, 2);
    stageGR.mEnabled = modelGR.mEnabled = scenario.gainReduction;
    ZYLAudioBuffer<double> out (scenario.bufferChannels, maxBlock), expected (scenario.bufferChannels, maxBlock);

    double largestError = 0.0, peak = 0.0, largestMeterError = 0.0, meterPeak = 0.0, largestGRError = 0.0;
    double largestFeedError = 0.0, feedPeak = 0.0;
    // Set before the loop, so a scenario's own Mode move at a later block takes over from this
    // starting mode.
    stage.tube.param (Tube::Mode).set (static_cast<float> (mode));
    model.stage().param (Tube::Mode).set (static_cast<float> (mode));
    unsigned position = 0;
    for (unsigned block = 0; block < scenario.blocks; ++block)
    {
        // Stage and model get the same moves before the same block; a move reaching one of them a
        // block later would show up as a difference in the output.
        for (const auto& move : scenario.moves)
            if (move.block == block)
            {
                stage.tube.param (move.key).set (move.value);
                model.stage().param (move.key).set (move.value);
            }
        const unsigned n = sizes[block % 4];
        const bool loud = block >= scenario.loudFrom && block < scenario.loudTo;
        // The tone is made at the running sample position, so it continues across blocks of
        // unequal length.
        fillTone (out, position, n, loud ? 5.0 : 0.5);
        // Processing is in place, so the model needs its own copy of the input before the stage
        // overwrites it.
        expected.copyFrom (out, n);
        // Both records restart at 1, meaning no reduction, so the rows compared below show the
        // effect of the current block.
        for (auto* gr : { &stageGR, &modelGR })
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (gr->mReduction.mChannels[c], n, 1.0f);

        stage.process (out, stageGR, n);
        model.process (expected, modelGR, n);
        position += n;

        // The tolerance is scaled by the model's output, not the stage's, so a stage that is far
        // too loud cannot widen its own limit.
        peak = std::max (peak, peakOf (expected, n));
        for (unsigned c = 0; c < out.mNumChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                largestError = std::max (largestError, std::abs (out.mChannels[c][i] - expected.mChannels[c][i]));
        // The meter feed: the signal handed to the meter block (the colouring at the level it leaves
        // the stage; left in the 12AX7 path's U row, which afterwards carries the linear reference R
        // as well while the gain reduction is fed), and the meter block's output by its block sum
        // (single precision, with a power law steep near zero).
        const bool active = stage.tube.mProcessedSinceReset;
        // The mode is read from the stage after the block, not from the mode argument, because
        // scenarios change it midway and the two paths keep their meter signal in different rows.
        const bool twelveAX7 = stage.tube.currentMode() == Tube::Tube12AX7;
        const auto& trem = stage.tube.mTremTube;
        for (unsigned c = 0; active && c < out.mNumChannels; ++c)
        {
            // Sums restart for each channel and block, so opposite errors in two channels or two
            // blocks cannot cancel out.
            double stageMeter = 0.0, modelMeter = 0.0;
            for (unsigned i = 0; i < n; ++i)
            {
                // With the gain reduction fed, U holds the meter signal plus R, so R is taken off
                // again: if U is 0.7 and R is 0.5, the feed is 0.2. Without it U is the feed
                // already.
                const double feed = twelveAX7 ? trem.mU.mChannels[c][i] - (stageGR.mEnabled ? trem.mR.mChannels[c][i] : 0.0)
                                              : stage.tube.mY1.mChannels[c][i];
                feedPeak = std::max (feedPeak, std::abs (model.meterFeed (c)[i]));
                largestFeedError = std::max (largestFeedError, std::abs (feed - model.meterFeed (c)[i]));
                stageMeter += stage.tube.mTHD->mBuffer.mChannels[c][i];
                modelMeter += model.stage().mTHD->mBuffer.mChannels[c][i];
                // Compared while the stage is active, like the meter feed; the rows stay at 1 in
                // both records when the gain reduction is not enabled.
                largestGRError = std::max (largestGRError, static_cast<double> (std::abs (
                                                               stageGR.mReduction.mChannels[c][i] - modelGR.mReduction.mChannels[c][i])));
            }
            meterPeak = std::max (meterPeak, modelMeter);
            largestMeterError = std::max (largestMeterError, std::abs (stageMeter - modelMeter));
        }
    }
    // Guards against an empty comparison: two silent outputs would agree perfectly and prove
    // nothing.
    EXPECT_GT (peak, 0.1);
    // Relative to the largest output of the whole run, loud blocks included: a peak of 2 allows an
    // error of 2e-9.
    EXPECT_LE (largestError, 1e-9 * peak) << "peak " << peak;
    EXPECT_LE (largestFeedError, 1e-9 * feedPeak) << "feed peak " << feedPeak;
    EXPECT_LE (largestMeterError, 1e-2 * meterPeak) << "largest block sum " << meterPeak;
    EXPECT_LE (largestGRError, 1e-6);
    // The optional results keep the maximum over several calls, so a caller can start them at 0,
    // pass them through many runs and check the coverage once at the end.
    if (largestResidualInput != nullptr)
        *largestResidualInput = std::max (*largestResidualInput, model.mLargestResidualInput);
    if (largestMiddleBand != nullptr)
        *largestMiddleBand = std::max (*largestMiddleBand, model.mLargestMiddleBand);
}

// Settings are made at block 0 and then left alone. The loud stretch starts after 110 blocks,
// which is 16178 samples or about 337 ms, later than the 250 ms a bias move takes.
const Scenario atRest { "at rest",
                        { { 0, Tube::Bias, 0.4f }, { 0, Tube::Amount, 1.3f }, { 0, Tube::NoiseLevel, noNoise } },
                        150,
                        false,
                        2,
                        110,
                        125 };

// An amount of 1 or less leaves the input drive at 1: the stage input is made in one pass then.
const Scenario atRestUnitDrive { "at rest, drive at 1",
                                 { { 0, Tube::Bias, 0.4f },
                                   { 0, Tube::Amount, 0.8f },
                                   { 0, Tube::NoiseLevel, noNoise } },
                                 150,
                                 false,
                                 2,
                                 110,
                                 125 };

// Amount goes to 1.8, 0.5 and 2.0, crossing the drive limit of 1 in both directions. The bias is
// redirected at block 75, 10099 samples after its move at block 5 and so before that move's 12000
// samples are over. The last Mix move falls inside the loud stretch.
const Scenario moving { "moving",
                        { { 0, Tube::NoiseLevel, -30.0f },
                          { 0, Tube::RippleAmount, 0.6f },
                          { 0, Tube::RippleFilter, 1.0f },
                          { 5, Tube::Bias, 1.0f },
                          { 20, Tube::Amount, 1.8f },
                          { 40, Tube::Mix, 0.7f },
                          { 60, Tube::Amount, 0.5f },
                          { 75, Tube::Bias, 0.2f },
                          { 90, Tube::Amount, 2.0f },
                          { 112, Tube::Mix, 1.0f } },
                        150,
                        true,
                        2,
                        100,
                        115 };

// The moving scenario on a one-channel buffer, while stage, model and records keep two channels.
// It is a copy, so the shared scenario stays as it is.
Scenario monoBuffer()
{
    Scenario s = moving;
    s.name = "mono buffer";
    s.bufferChannels = 1;
    return s;
}
} // namespace

TEST (ZYL0717AnalogTubeProcessTest, AgreesWithThePerSampleModelInEveryMode)
{
    double largestResidualInput = 0.0, largestMiddleBand = 0.0;
    // Nine modes with four scenarios each give 36 runs, each on a newly built stage and model, so
    // no state passes from one run to the next.
    for (int mode = 0; mode <= 8; ++mode)
        for (const auto& scenario : { atRest, atRestUnitDrive, moving, monoBuffer() })
            expectAgreement (scenario, mode, &largestResidualInput, &largestMiddleBand);
    // The loud blocks reached the residuals' extrapolated ends and the 12AX7 curve's clipped top.
    EXPECT_GT (largestResidualInput, 4.0);
    // Together with the check above it keeps the loud level honest: with a quieter tone the
    // agreement could still hold without these regions ever being reached.
    EXPECT_GT (largestMiddleBand, 0.6408);
}

TEST (ZYL0717AnalogTubeProcessTest, AgreesWithTheModelThroughModeChangesAndTheBypass)
{
    // The return to mode 3 comes four blocks after the request for mode 6, which is 586 samples or
    // about 12 ms. It has to stay that close, or the fade-out would be over and the cancelled
    // change would go untested.
    const Scenario modeChanges { "mode changes",
                                 { { 0, Tube::NoiseLevel, -40.0f },
                                   { 20, Tube::Mode, 6.0f },
                                   { 24, Tube::Mode, 3.0f }, // back during the fade-out
                                   { 60, Tube::Mode, 8.0f },
                                   { 100, Tube::Mode, 1.0f },
                                   { 103, Tube::Amount, 1.6f }, // amount moving into the fade
                                   { 140, Tube::Mode, 7.0f },
                                   { 141, Tube::Bias, 0.7f } },
                                 190,
                                 true,
                                 2,
                                 30,
                                 40 };
    // The starting mode has to be 3, because the move at block 24 is meant to return to the mode
    // still sounding.
    expectAgreement (modeChanges, 3);

    // Amount goes to 0 and back, then Mix does the same, with a mode change between the two. The
    // first gap is 140 blocks or 20510 samples, about 427 ms, which leaves time for the fade-out
    // to end and the stage to sit inactive before it is woken.
    const Scenario bypass { "bypass",
                            { { 0, Tube::Amount, 2.0f },
                              { 0, Tube::NoiseLevel, -40.0f },
                              { 10, Tube::Amount, 0.0f },
                              { 150, Tube::Amount, 1.0f },
                              { 160, Tube::Mode, 8.0f },
                              { 270, Tube::Mix, 0.0f },
                              { 380, Tube::Mix, 0.5f } },
                            450,
                            true,
                            2,
                            0,
                            0 };
    expectAgreement (bypass, 4);
}

TEST (ZYL0717AnalogTubeProcessTest, SilenceInGivesSilenceOutUntilTheCompensationIsHeldThenDecays)
{
    constexpr unsigned n = 512;
    // Blocks in at least one second: 48000 / 512 is 93 in whole numbers, plus 1 gives 94 blocks or
    // 48128 samples.
    const unsigned second = 48000 / n + 1;
    for (int mode = 0; mode <= 8; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        TubeStage s (48000.0, 2, false, n);
        ZYL0585DSP::CalcGR gr (n, 2);
        ZYLAudioBuffer<double> buffer (2, n);
        s.tube.param (Tube::Mode).set (static_cast<float> (mode));
        s.tube.param (Tube::NoiseLevel).set (noNoise);
        // The 12AX7 path keeps its own settling flag. A reference is bound, not a copy, so the
        // tests below see the value after each processed block.
        const bool& settling = mode == Tube::Tube12AX7 ? s.tube.mTremTube.mSettling : s.tube.mSettling;

        // A new stage starts settled, its compensation held from the first block; a move of the bias
        // from 0 to 1 has it recomputed while the level moves, then held again.
        double loudestWhileSettling = 0.0;
        unsigned block = 0;
        // Four seconds at most; if the flag stays up that long the loop simply ends and the
        // assertion after it reports the failure.
        for (; block < 4 * second; ++block)
        {
            if (block == 3)
                s.tube.param (Tube::Bias).set (1.0f);
            // The buffer holds the previous block's output after processing in place, so the
            // silence has to be written anew.
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (buffer.mChannels[c], n, 0.0);
            s.process (buffer, gr, n);
            if (block == 0)
            {
                EXPECT_FALSE (settling) << "a new stage starts with its compensation held";
            }
            // The flag is also down before the bias moves, hence the lower limit on the block.
            // Leaving here keeps the block in which the compensation became held out of the strict
            // limit below.
            if (block >= 3 && ! settling)
                break;
            loudestWhileSettling = std::max (loudestWhileSettling, peakOf (buffer, n));
        }
        ASSERT_FALSE (settling) << "the compensation was never held";
        // In whole numbers 250 * 48 / 512 is 23, so the hold must come later than block 26.
        EXPECT_GT (block, 3 + 250u * 48 / n); // not before the bias has come to rest
        // While the compensation is recomputed it has to cancel the bias offset down to rounding
        // error, even as the bias moves.
        EXPECT_LE (loudestWhileSettling, 1e-12);

        // A held compensation may leave a small remainder, so it gets a further second to decay,
        // and just the last block is measured.
        for (unsigned i = 0; i < second; ++i)
        {
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (buffer.mChannels[c], n, 0.0);
            s.process (buffer, gr, n);
        }
        EXPECT_LT (peakOf (buffer, n), 1e-5); // -100 dBFS
    }
}

TEST (ZYL0717AnalogTubeProcessTest, BiasCompensationFollowsTheMoveThenIsHeld)
{
    constexpr unsigned n = 256;
    TubeStage s (48000.0, 2, false, n);
    auto& t = s.tube;
    ZYL0585DSP::CalcGR gr (n, 2);
    ZYLAudioBuffer<double> buffer (2, n);
    t.param (Tube::Mode).set (static_cast<float> (Tube::Tube6L6Med));
    t.param (Tube::NoiseLevel).set (noNoise);
    unsigned position = 0;
    // Feeds the next stretch of one continuous tone; position also serves as the clock for the
    // time limit below.
    const auto block = [&] {
        fillTone (buffer, position, n, 0.3);
        position += n;
        s.process (buffer, gr, n);
    };
    // 100 blocks are 25600 samples, about 533 ms.
    for (int i = 0; i < 100; ++i) // the fade-in done and held
        block();
    ASSERT_FALSE (t.mSettling);

    t.param (Tube::Bias).set (1.0f);
    unsigned easingSamples = 0;
    // Starting points for the first difference, taken before the block that picks up the new bias.
    double previousB1 = t.mLastB1, previousB2 = t.mLastB2;
    // The loop passes through three phases: the bias easing, then the bias at rest with the
    // compensation still settling, then the hold, which is the one successful way out.
    while (true)
    {
        block();
        // Change per sample, not per block: the limit of 1e-6 used below corresponds to 2.56e-4
        // over a block of 256 samples.
        const double changeB1 = std::abs (t.mLastB1 - previousB1) / n, changeB2 = std::abs (t.mLastB2 - previousB2) / n;
        previousB1 = t.mLastB1;
        previousB2 = t.mLastB2;
        if (t.mBias.mEasing)
        {
            // Whole blocks are counted, so the total is a multiple of 256.
            easingSamples += n;
            ASSERT_TRUE (t.mSettling);
            ASSERT_GT (changeB1 + changeB2, 0.0) << "recomputed in every block while the bias moves";
            continue;
        }
        // The hold is legitimate only if both compensation values moved by less than the limit in
        // the block that triggered it.
        if (! t.mSettling)
        {
            EXPECT_LT (changeB1, 1e-6);
            EXPECT_LT (changeB2, 1e-6);
            break;
        }
        // The reverse condition: if the stage is still settling, at least one value must have
        // moved by the limit or more. Together the two checks pin the hold to the first block in
        // which both are still.
        ASSERT_TRUE (changeB1 >= 1e-6 || changeB2 >= 1e-6) << "held as soon as both are still";
        ASSERT_LT (position, 48000u * 3) << "never held";
    }
    // The offset moved from 0 to 1 over the level's 250 ms (the block of landing counts as easing).
    EXPECT_EQ (t.mBias.mLevel.mOutput, 1.0);
    // 12000 samples are 46.875 blocks; with the landing block counted that makes 47 blocks or
    // 12032 samples, well within one block of the target.
    EXPECT_NEAR (easingSamples, 12000.0, n);

    // Held: the compensation rows are no longer computed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks the rows in two ways: a block that read them would spread NaN into the output, and
    // a block that rewrote them would erase the mark checked at the end.
    std::fill_n (t.mBiasSignal.data, n, nan);
    std::fill_n (t.mBiasCopy.data, n, nan);
    for (int i = 0; i < 20; ++i)
    {
        block();
        ASSERT_TRUE (std::isfinite (buffer.mChannels[0][n - 1]) && std::isfinite (buffer.mChannels[1][0]));
    }
    EXPECT_TRUE (std::isnan (t.mBiasSignal.data[0]));
    EXPECT_FALSE (t.mSettling);
}

TEST (ZYL0717AnalogTubeProcessTest, FirstBlockIsFullyWetAtFullGainAndEveryBlockClearsTheFlags)
{
    constexpr unsigned n = 256;
    // Two stages with the same default settings; they differ only in what is done to the second
    // one's noise generator.
    TubeStage fresh, stirred;
    // A generator that has run before the first block still starts from the seed.
    ZYLAudioBuffer<double> scratch (2, n);
    // Advances the generator outside the stage, so the outputs can match only if the first block
    // restarts it.
    stirred.tube.mNoise.mGenerator.process (&scratch, n);
    ZYL0585DSP::CalcGR gr (n, 2);
    ZYLAudioBuffer<double> a (2, n), b (2, n);
    fillTone (a, 0, n, 0.5);
    b.copyFrom (a, n);
    fresh.process (a, gr, n);
    stirred.process (b, gr, n);
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ (a.mChannels[1][i], b.mChannels[1][i]) << i;

    auto& t = fresh.tube;
    // After a block no change may remain pending, and previous must have caught up with value.
    // Otherwise the next block would see an old change as a new one.
    const auto expectFlagsClear = [&] {
        for (std::size_t key = 0; key < t.mParams.size(); ++key)
        {
            const auto& value = t.mParams[key];
            EXPECT_FALSE (value.changed || value.rose || value.fell) << key;
            EXPECT_EQ (value.previous, value.value) << key;
        }
    };
    EXPECT_FALSE (t.mNoise.mRestartPending);
    EXPECT_EQ (t.mModeFade.mFader.mRamp->mOutput, 1.0); // full gain, no fade-in
    EXPECT_FALSE (t.mModeFade.mFader.mRamp->isEasing());
    EXPECT_TRUE (t.mBypass.mFading); // fading in with the ramp already at 1: fully wet
    EXPECT_FALSE (t.mBypass.mValue);
    EXPECT_EQ (t.mBypass.mRamp.mOutput, 1.0);
    EXPECT_FALSE (t.mBypass.mRamp.isEasing());
    expectFlagsClear();

    // The buffer still holds the first block's output and is fed in again as it is, since only the
    // stage's state is checked from here on. One more block ends the bypass fade that the first
    // one left open.
    fresh.process (a, gr, n);
    EXPECT_TRUE (t.mBypass.mValue);
    EXPECT_FALSE (t.mBypass.mFading);
    expectFlagsClear();

    // Inactive blocks clear them too.
    t.param (Tube::Amount).set (0.0f);
    // Runs until the stage is neither on nor fading, since the fade-out spans blocks; the limit of
    // 200 keeps a stage that fails to switch off from hanging the test.
    for (int i = 0; i < 200 && (t.mBypass.mValue || t.mBypass.mFading); ++i)
        fresh.process (a, gr, n);
    ASSERT_FALSE (t.mBypass.mValue || t.mBypass.mFading);
    t.param (Tube::Bias).set (0.5f);
    t.param (Tube::NoiseLevel).set (-12.0f);
    t.param (Tube::Mode).set (5.0f);
    fresh.process (a, gr, n);
    expectFlagsClear();
}

TEST (ZYL0717AnalogTubeProcessTest, ZeroLengthBlockChangesNothing)
{
    TubeStage s;
    ZYL0585DSP::CalcGR gr (512, 2);
    ZYLAudioBuffer<double> buffer (2, 512);
    fillTone (buffer, 0, 512, 0.5);
    const double before = buffer.mChannels[1][0];
    s.tube.param (Tube::Bias).set (0.5f);
    // Goes to the tube directly with a length of 0. The bias change made above must stay pending,
    // because a block that consumed it without processing samples would lose the move.
    s.tube.process (&buffer, gr, 0);
    EXPECT_EQ (buffer.mChannels[1][0], before);
    EXPECT_TRUE (s.tube.param (Tube::Bias).changed);
    // Amount was not set here: a new stage starts with its changes flagged, and the first real
    // block has to find them so.
    EXPECT_TRUE (s.tube.param (Tube::Amount).changed);
    EXPECT_TRUE (s.tube.mModeFade.mRequested);
    EXPECT_TRUE (s.tube.mNoise.mRestartPending);
    // The parameter is already 0.5, but the level behind it has not been given that target yet.
    EXPECT_EQ (s.tube.mBias.mLevel.mDest, 0.0);
}

TEST (ZYL0717AnalogTubeProcessTest, BlockSizesGiveTheSameOutput)
{
    // Noise off, the bias settled, nothing moving: the path is the same whatever the blocks.
    constexpr unsigned maxBlock = 512, warmUp = 60000, measured = 6000;
    // The single 512 has to stay first, because its output becomes the reference for the
    // partitions that follow in the same mode.
    const std::vector<unsigned> partitions[] { { 512 }, { 64 }, { 1 }, { 1, 7, 64, 300, 512, 13, 128 } };
    std::vector<double> reference;
    for (int mode : { 4, 8 })
        for (const auto& sizes : partitions)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", first block " + std::to_string (sizes[0]));
            TubeStage s (48000.0, 2, false, maxBlock);
            s.tube.param (Tube::Mode).set (static_cast<float> (mode));
            s.tube.param (Tube::NoiseLevel).set (noNoise);
            s.tube.param (Tube::Bias).set (0.5f);
            ZYL0585DSP::CalcGR gr (maxBlock, 2);
            ZYLAudioBuffer<double> buffer (2, maxBlock);
            // Runs in blocks of 512 for each partition, so all of them enter the measured part in
            // the same state. It takes 118 blocks or 60416 samples; the tone then restarts at
            // position 60000, the same jump for each partition.
            for (unsigned position = 0; position < warmUp; position += maxBlock)
            {
                fillTone (buffer, position, maxBlock, 0.4);
                s.process (buffer, gr, maxBlock);
            }
            ASSERT_FALSE (mode == Tube::Tube12AX7 ? s.tube.mTremTube.mSettling : s.tube.mSettling);
            std::vector<double> out;
            for (unsigned position = warmUp, k = 0; position < warmUp + measured; ++k)
            {
                // The last block is cut to end at exactly 6000 samples: with 512 it is 368 long,
                // and with the mixed list the second 512 of the sixth round... becomes 503.
                const unsigned n = std::min (sizes[k % sizes.size()], warmUp + measured - position);
                fillTone (buffer, position, n, 0.4);
                s.process (buffer, gr, n);
                out.insert (out.end(), buffer.mChannels[1], buffer.mChannels[1] + n);
                position += n;
            }
            // Replaces the reference of the previous mode and skips comparing the output with
            // itself.
            if (sizes.size() == 1 && sizes[0] == 512)
            {
                reference = out;
                continue;
            }
            double largest = 0.0;
            for (unsigned i = 0; i < measured; ++i)
                largest = std::max (largest, std::abs (out[i] - reference[i]));
            EXPECT_LE (largest, 1e-6);
        }
}

TEST (ZYL0717AnalogTubeProcessTest, OneLookupOverEveryChannelGivesTheBitsOfOneCallPerChannel)
{
    // The stage looks a table up once over all channels' rows when each row is a whole number of the
    // lookups' runs long: under every kernel set, that call must give each value the bits of a call
    // over its own row, inside the table, past both ends (extrapolated), at infinities (which a run
    // and the values after the last run extrapolate differently) and NaN.
    struct RestoreKernelSet
    {
        // Run by the destructor, so the default kernels come back even when a failed assertion
        // leaves the test early; later tests share the same global wrapper.
        ~RestoreKernelSet() { vZYL_wrapperReset(); }
    } restore;
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> position (-6.0, 6.0);
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        wrapper.reset (quandrel::simd::kernelSetInfo (id).create());
        // One run, two runs and a typical block, each a whole number of runs, which is the
        // condition under which the stage joins its channels.
        for (const unsigned n : { Tube::wholeLookupRun, 2 * Tube::wholeLookupRun, 512u })
        {
            SCOPED_TRACE (std::string (quandrel::simd::kernelSetInfo (id).name) + ", n " + std::to_string (n));
            constexpr unsigned channels = 3;
            std::vector<double> x (channels * n), together (channels * n), apart (channels * n);
            for (auto& v : x)
                v = position (rng);
            x[1] = -0.0;
            // The special values sit mainly at row borders. Index n - 1 ends a call made per
            // channel but lies in the middle of the joined call, so any special treatment of a
            // call's first or last values would show here.
            x[n - 1] = std::numeric_limits<double>::quiet_NaN();
            x[n] = std::numeric_limits<double>::infinity();
            x[2 * n - 1] = std::numeric_limits<double>::infinity();
            x[2 * n + 5] = -std::numeric_limits<double>::infinity();
            wrapper->vTabiExtrp (x.data(), Tube::residualScale, Tube::residualOffset, Tube::tube_6L6_sat,
                                 Tube::residualUsed, together.data(), channels * n);
            for (unsigned c = 0; c < channels; ++c)
                wrapper->vTabiExtrp (x.data() + c * n, Tube::residualScale, Tube::residualOffset, Tube::tube_6L6_sat,
                                     Tube::residualUsed, apart.data() + c * n, n);
            // Bits are compared, not values: NaN is unequal to itself, and -0.0 equals 0.0, so an
            // ordinary comparison would fail on the first and miss a lost sign on the second.
            ASSERT_EQ (std::memcmp (together.data(), apart.data(), together.size() * sizeof (double)), 0);
        }
    }
}

TEST (ZYL0717AnalogTubeProcessTest, DisabledGainReductionRecordIsLeftAloneAndTheSumIsTheSame)
{
    constexpr unsigned n = 256;
    for (int mode : { 2, 8 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        TubeStage on, off;
        ZYL0585DSP::CalcGR enabled (n, 2), disabled (n, 2);
        enabled.mEnabled = true;
        // 7 is a value the stage has no reason to write. It is filled in once, so a write in any
        // of the 40 blocks would remain visible.
        for (unsigned c = 0; c < 2; ++c)
            std::fill_n (disabled.mReduction.mChannels[c], n, 7.0f);
        for (auto* s : { &on, &off })
        {
            s->tube.param (Tube::Mode).set (static_cast<float> (mode));
            s->tube.param (Tube::Amount).set (1.7f);
        }
        ZYLAudioBuffer<double> a (2, n), b (2, n);
        bool reduced = false;
        for (unsigned block = 0; block < 40; ++block)
        {
            fillTone (a, block * n, n, 0.8);
            b.copyFrom (a, n);
            // The enabled record is set back to 1 before each block, whereas the disabled one is
            // left to prove that nobody touches it.
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (enabled.mReduction.mChannels[c], n, 1.0f);
            on.process (a, enabled, n);
            off.process (b, disabled, n);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    // Exact equality: feeding the record may not change a single output sample.
                    ASSERT_EQ (a.mChannels[c][i], b.mChannels[c][i]);
                    ASSERT_EQ (disabled.mReduction.mChannels[c][i], 7.0f);
                    ASSERT_LE (enabled.mReduction.mChannels[c][i], 1.0f);
                    // Remembers whether the reduction ever went beyond one percent; without it a
                    // record that merely stayed at 1 would pass.
                    reduced = reduced || enabled.mReduction.mChannels[c][i] < 0.99f;
                }
        }
        EXPECT_TRUE (reduced);
    }
}

TEST (ZYL0717AnalogTubeProcessTest, GainCurveRowsFollowTheEnvelopeAndModesWithoutCurvesKeepOnes)
{
    constexpr unsigned n = 512;
    // The factor is ln(10) / 20, so 6 dB gives exp(0.6908), about 1.995.
    const auto dbToGain = [] (double db) { return std::exp (0.11512925464970228 * db); };
    // Entries 0 and 1 of a curve at index 0.282: a channel silent for long sits at -48 dB.
    const auto atFloor = [] (const double* curve) {
        // Linear interpolation between the first two entries: values of 2 and 4 would give 2 +
        // 0.282 * 2, about 2.564.
        const double f = 0.282006430392414;
        return curve[0] + f * (curve[1] - curve[0]);
    };
    for (int mode : { 3, 6, 7, 8 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        TubeStage s (48000.0, 2, false, n);
        auto& t = s.tube;
        t.param (Tube::Mode).set (static_cast<float> (mode));
        ZYL0585DSP::CalcGR gr (n, 2);
        ZYLAudioBuffer<double> buffer (2, n);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (unsigned block = 0; block < 50; ++block)
        {
            fillTone (buffer, block * n, n, 0.5);
            // Channel 0 is silenced after the tone is written, so its envelope falls to the floor
            // over 25600 samples while channel 1 stays busy.
            std::fill_n (buffer.mChannels[0], n, 0.0);
            // Refilled before each block, so the mark is fresh and a single write by the stage
            // would be caught.
            if (mode == Tube::TubeEL34Hi)
                std::fill_n (t.mY2.mChannels[1], n, nan);
            s.process (buffer, gr, n);
            if (mode == Tube::TubeEL34Hi)
            {
                // No secondary table: no lookup into Y2 and a secondary compensation of 0.
                ASSERT_TRUE (std::isnan (t.mY2.mChannels[1][n - 1]));
                ASSERT_EQ (t.mLastB2, 0.0);
            }
        }
        const auto& comp = t.mComp;
        if (mode == Tube::Tube6L6Lo)
        {
            const double pre = dbToGain (atFloor (Tube::Comp::tube_6L6_pre));
            const double post = dbToGain (atFloor (Tube::Comp::tube_6L6_post));
            // The power curve carries an extra 6 dB on top of its table value, which the other two
            // curves do not.
            const double pow = dbToGain (atFloor (Tube::Comp::tube_6L6_pow) + 6.0);
            EXPECT_NEAR (comp.mPre.mChannels[0][n - 1], pre, 1e-12 * pre);
            EXPECT_NEAR (comp.mPost.mChannels[0][n - 1], post, 1e-12 * post);
            EXPECT_NEAR (comp.mPow.mChannels[0][n - 1], pow, 1e-12 * pow);
            // Shows that the envelopes are kept per channel: with a shared one, both channels
            // would read the same gain.
            EXPECT_NE (comp.mPre.mChannels[1][n - 1], comp.mPre.mChannels[0][n - 1]); // the busy channel
            continue;
        }
        // Exactly 1 over the whole row, so that multiplying by it leaves the signal's bits
        // unchanged.
        for (const auto* rows : { &comp.mPre, &comp.mPost, &comp.mPow })
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ (rows->mChannels[c][i], 1.0);
    }
}

TEST (ZYL0717AnalogTubeProcessTest, NothingAllocatesWhileAudioRuns)
{
    for (bool oversampled : { false, true })
    {
        SCOPED_TRACE (oversampled ? "oversampled" : "host rate");
        constexpr unsigned n = 512;
        // Stage, record and buffers are built outside the checked section, since construction may
        // allocate.
        TubeStage s (oversampled ? 96000.0 : 48000.0, 2, oversampled, n);
        auto& t = s.tube;
        ZYL0585DSP::CalcGR gr (n, 2);
        gr.mEnabled = true;
        ZYLAudioBuffer<double> stereo (2, n), mono (1, n);
        t.param (Tube::RippleAmount).set (0.5f);
        quandrel::test::expectNoAllocation ("tube blocks", [&] {
            for (unsigned block = 0; block < 400; ++block)
            {
                // One block in seven is mono, starting with block 3, so the channel count changes
                // while the stage runs.
                auto& buffer = block % 7 == 3 ? mono : stereo;
                fillTone (buffer, block * n, n, 0.6);
                // Fires at blocks 5, 45 and so on up to 365, requesting modes 0 to 8 in turn and
                // then 0 again.
                if (block % 40 == 5)
                    t.param (Tube::Mode).set (static_cast<float> ((block / 40) % 9));
                // Climbs from 0.5 to 1.67 and passes 1 at block 117, so the input drive starts to
                // move partway through.
                if (block >= 100 && block < 140)
                    t.param (Tube::Amount).set (0.5f + 0.03f * (block - 100)); // automation every block
                // Alternates between 0.2 and 0.7, so there is a real bias move every 50 blocks.
                if (block % 50 == 20)
                    t.param (Tube::Bias).set ((block % 100) / 100.0f);
                if (block % 60 == 30)
                    t.requestNoiseRestart();
                if (block == 200)
                    t.param (Tube::Amount).set (0.0f); // deactivation
                if (block == 300)
                    t.param (Tube::Amount).set (1.0f); // reactivation
                // Every eleventh block is cut to 170 samples, mixing short blocks with full ones.
                s.process (buffer, gr, block % 11 == 0 ? n / 3 : n);
            }
        });
        // The stage must be active again at the end; had it stayed off after block 200, much of
        // the run would have tested nothing.
        EXPECT_TRUE (t.mBypass.mValue);
    }
}

TEST (ZYL0717AnalogTubeProcessTest, StepsOverEveryChannelAtOnceGiveTheBitsOfStepsPerChannel)
{
    // A block that fills the rows' stride runs the element-wise steps once over both channels' rows;
    // a stage whose rows have a longer stride runs them per channel. Under every kernel set, both
    // must give the same bits through rests, moving settings (ramps easing, the bias compensation
    // settling), a mode change, block lengths other than the stride, and the gain reduction fed.
    struct RestoreKernelSet
    {
        ~RestoreKernelSet() { vZYL_wrapperReset(); }
    } restore;
    const Move moves[] { { 0, Tube::Bias, 0.4f },     { 0, Tube::NoiseLevel, noNoise }, { 30, Tube::Amount, 1.6f },
                         { 60, Tube::Bias, 0.9f },    { 90, Tube::Amount, 0.7f },       { 120, Tube::Mode, 6.0f },
                         { 180, Tube::Mix, 0.6f } };
    // The full 64 fills the stride and allows joined steps; 63, 1 and 32 do not, so the first
    // stage keeps switching between the two ways with its state carried over.
    const unsigned sizes[] { 64, 64, 63, 64, 1, 64, 32, 64 };
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        wrapper.reset (quandrel::simd::kernelSetInfo (id).create());
        for (const int mode : { 0, 3, 7 })
            for (const bool feedReduction : { false, true })
            {
                SCOPED_TRACE (std::string (quandrel::simd::kernelSetInfo (id).name) + ", mode " + std::to_string (mode)
                              + (feedReduction ? ", gain reduction fed" : ""));
                // The two stages differ in nothing but their largest block, which sets the stride
                // of their rows.
                TubeStage joined (48000.0, 2, false, 64), apart (48000.0, 2, false, 72);
                // Checks the premise: the first stage's channel rows lie directly one after the
                // other at 64 samples, the second's do not. If the row layout changed, both stages
                // might take the same way and the comparison would be empty.
                ASSERT_EQ (joined.tube.mY1.mChannels[1], joined.tube.mY1.mChannels[0] + 64);
                ASSERT_NE (apart.tube.mY1.mChannels[1], apart.tube.mY1.mChannels[0] + 64);
                ZYL0585DSP::CalcGR joinedGR (72, 2), apartGR (72, 2);
                joinedGR.mEnabled = apartGR.mEnabled = feedReduction;
                ZYLAudioBuffer<double> joinedOut (2, 64), apartOut (2, 72);
                unsigned position = 0;
                // 240 blocks are 30 rounds of 416 samples, 12480 in total or 260 ms.
                for (unsigned block = 0; block < 240; ++block)
                {
                    for (auto* s : { &joined, &apart })
                    {
                        // Set ahead of the moves in the same block, so the mode move at block 120
                        // is a change from a mode already running.
                        if (block == 0)
                            s->tube.param (Tube::Mode).set (static_cast<float> (mode));
                        for (const auto& move : moves)
                            if (move.block == block)
                                s->tube.param (move.key).set (move.value);
                    }
                    const unsigned n = sizes[block % std::size (sizes)];
                    fillTone (joinedOut, position, n, 0.8);
                    fillTone (apartOut, position, n, 0.8);
                    for (auto* gr : { &joinedGR, &apartGR })
                        for (unsigned c = 0; c < 2; ++c)
                            std::fill_n (gr->mReduction.mChannels[c], n, 1.0f);
                    joined.process (joinedOut, joinedGR, n);
                    apart.process (apartOut, apartGR, n);
                    position += n;
                    for (unsigned c = 0; c < 2; ++c)
                    {
                        // Output, meter feed and gain reduction are compared after each block, so
                        // a failure names the first block and channel where the two ways part.
                        ASSERT_EQ (std::memcmp (joinedOut.mChannels[c], apartOut.mChannels[c], n * sizeof (double)), 0)
                            << "block " << block << ", channel " << c;
                        const auto& joinedFeed = joined.tube.mTHD->mBuffer;
                        const auto& apartFeed = apart.tube.mTHD->mBuffer;
                        ASSERT_EQ (std::memcmp (joinedFeed.mChannels[c], apartFeed.mChannels[c], n * sizeof (float)), 0)
                            << "meter feed, block " << block << ", channel " << c;
                        ASSERT_EQ (std::memcmp (joinedGR.mReduction.mChannels[c], apartGR.mReduction.mChannels[c],
                                                n * sizeof (float)),
                                   0)
                            << "gain reduction, block " << block << ", channel " << c;
                    }
                }
            }
    }
}
