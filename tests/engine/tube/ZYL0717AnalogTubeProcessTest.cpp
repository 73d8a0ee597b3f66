// Tests of the tube stage's block path at the host rate: agreement with a per-sample model in every
// mode at rest and while the settings move, silence in and out, the bias compensation's settling,
// the first block, block-size independence, the gain-reduction record and zero-length blocks.
#include "TubeBlockReference.h"
#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

namespace
{
constexpr float noNoise = -std::numeric_limits<float>::infinity();

struct Move
{
    unsigned block;
    Tube::Param key;
    float value;
};

struct Scenario
{
    const char* name;
    std::vector<Move> moves; // the Mode key is set at block 0 by the caller
    unsigned blocks;
    bool gainReduction;
    unsigned bufferChannels;
    unsigned loudFrom, loudTo; // blocks driven at a peak of 5 instead of 0.5
};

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
    const unsigned sizes[] { 256, 100, 37, 193 };
    TubeStage stage (48000.0, 2, false, maxBlock);
    TubeBlockReference model (48000.0, 2, maxBlock);
    ZYL0585DSP::CalcGR stageGR (maxBlock, 2), modelGR (maxBlock, 2);
    stageGR.mEnabled = modelGR.mEnabled = scenario.gainReduction;
    ZYLAudioBuffer<double> out (scenario.bufferChannels, maxBlock), expected (scenario.bufferChannels, maxBlock);

    double largestError = 0.0, peak = 0.0, largestMeterError = 0.0, meterPeak = 0.0, largestGRError = 0.0;
    double largestFeedError = 0.0, feedPeak = 0.0;
    stage.tube.param (Tube::Mode).set (static_cast<float> (mode));
    model.stage().param (Tube::Mode).set (static_cast<float> (mode));
    unsigned position = 0;
    for (unsigned block = 0; block < scenario.blocks; ++block)
    {
        for (const auto& move : scenario.moves)
            if (move.block == block)
            {
                stage.tube.param (move.key).set (move.value);
                model.stage().param (move.key).set (move.value);
            }
        const unsigned n = sizes[block % 4];
        const bool loud = block >= scenario.loudFrom && block < scenario.loudTo;
        fillTone (out, position, n, loud ? 5.0 : 0.5);
        expected.copyFrom (out, n);
        for (auto* gr : { &stageGR, &modelGR })
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (gr->mReduction.mChannels[c], n, 1.0f);

        stage.process (out, stageGR, n);
        model.process (expected, modelGR, n);
        position += n;

        peak = std::max (peak, peakOf (expected, n));
        for (unsigned c = 0; c < out.mNumChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                largestError = std::max (largestError, std::abs (out.mChannels[c][i] - expected.mChannels[c][i]));
        // The meter feed: the signal handed to the meter block (the colouring at the level it leaves
        // the stage; left in the 12AX7 path's U row, which afterwards carries the linear reference R
        // as well while the gain reduction is fed), and the meter block's output by its block sum
        // (single precision, with a power law steep near zero).
        const bool active = stage.tube.mProcessedSinceReset;
        const bool twelveAX7 = stage.tube.currentMode() == Tube::Tube12AX7;
        const auto& trem = stage.tube.mTremTube;
        for (unsigned c = 0; active && c < out.mNumChannels; ++c)
        {
            double stageMeter = 0.0, modelMeter = 0.0;
            for (unsigned i = 0; i < n; ++i)
            {
                const double feed = twelveAX7 ? trem.mU.mChannels[c][i] - (stageGR.mEnabled ? trem.mR.mChannels[c][i] : 0.0)
                                              : stage.tube.mY1.mChannels[c][i];
                feedPeak = std::max (feedPeak, std::abs (model.meterFeed (c)[i]));
                largestFeedError = std::max (largestFeedError, std::abs (feed - model.meterFeed (c)[i]));
                stageMeter += stage.tube.mTHD->mBuffer.mChannels[c][i];
                modelMeter += model.stage().mTHD->mBuffer.mChannels[c][i];
                largestGRError = std::max (largestGRError, static_cast<double> (std::abs (
                                                               stageGR.mReduction.mChannels[c][i] - modelGR.mReduction.mChannels[c][i])));
            }
            meterPeak = std::max (meterPeak, modelMeter);
            largestMeterError = std::max (largestMeterError, std::abs (stageMeter - modelMeter));
        }
    }
    EXPECT_GT (peak, 0.1);
    EXPECT_LE (largestError, 1e-9 * peak) << "peak " << peak;
    EXPECT_LE (largestFeedError, 1e-9 * feedPeak) << "feed peak " << feedPeak;
    EXPECT_LE (largestMeterError, 1e-2 * meterPeak) << "largest block sum " << meterPeak;
    EXPECT_LE (largestGRError, 1e-6);
    if (largestResidualInput != nullptr)
        *largestResidualInput = std::max (*largestResidualInput, model.mLargestResidualInput);
    if (largestMiddleBand != nullptr)
        *largestMiddleBand = std::max (*largestMiddleBand, model.mLargestMiddleBand);
}

const Scenario atRest { "at rest",
                        { { 0, Tube::Bias, 0.4f }, { 0, Tube::Amount, 1.3f }, { 0, Tube::NoiseLevel, noNoise } },
                        150,
                        false,
                        2,
                        110,
                        125 };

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
    for (int mode = 0; mode <= 8; ++mode)
        for (const auto& scenario : { atRest, moving, monoBuffer() })
            expectAgreement (scenario, mode, &largestResidualInput, &largestMiddleBand);
    // The loud blocks reached the residuals' extrapolated ends and the 12AX7 curve's clipped top.
    EXPECT_GT (largestResidualInput, 4.0);
    EXPECT_GT (largestMiddleBand, 0.6408);
}

TEST (ZYL0717AnalogTubeProcessTest, AgreesWithTheModelThroughModeChangesAndTheBypass)
{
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
    expectAgreement (modeChanges, 3);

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
