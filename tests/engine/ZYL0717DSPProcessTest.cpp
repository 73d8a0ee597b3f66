// One block of the chain engine: the input copy, the meter records, the host's gain-reduction value,
// the opto's make-up outside the position "SAT", the position "SAT" itself and the routing switch.
#include "ChainEngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using namespace ChainEngineRig;

namespace
{
void fillSine(ZYLAudioBuffer<float>& in, std::size_t start, double peak, double frequency = 440.0)
{
    for (unsigned int c = 0; c < in.mNumChannels; ++c)
        for (unsigned int i = 0; i < in.mStride; ++i)
            in.mChannels[c][i] = EngineHostRig::sine(frequency, 48000.0, start + i, peak);
}

float maxAbs(const float* x, unsigned int n)
{
    float m = 0.0f;
    for (unsigned int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}
} // namespace

TEST(ZYL0717DSPProcess, AMonoInputIsProcessedAsTwoIdenticalChannels)
{
    Rig rig(48000.0, 256, 1, 2);
    for (int b = 0; b < 40; ++b)
    {
        fillSine(rig.in, std::size_t(b) * 256, 0.5);
        rig.run();
        for (unsigned int i = 0; i < 256; ++i)
            ASSERT_EQ(rig.out.mChannels[0][i], rig.out.mChannels[1][i]) << "block " << b << " frame " << i;
    }
    EXPECT_GT(maxAbs(rig.out.mChannels[0], 256), 0.1f);
}

TEST(ZYL0717DSPProcess, InputLevelRecordReadsTheLargestPeakFromPlus18ToMinus18)
{
    struct Case
    {
        double left, right; // peaks in dBFS
        float level;
    };
    for (const Case c :
         {Case{-40, -40, 18.0f}, Case{-12, -12, 0.0f}, Case{-6, -20, -6.0f}, Case{12, 0, -18.0f}})
    {
        Rig rig(48000.0, 128);
        MeterSinks sinks(*rig.engine->getMeterMessaging(), 2, 128);
        for (unsigned int i = 0; i < 128; ++i)
        {
            rig.in.mChannels[0][i] = i == 5 ? float(std::pow(10.0, c.left / 20.0)) : 0.0f;
            rig.in.mChannels[1][i] = i == 9 ? -float(std::pow(10.0, c.right / 20.0)) : 0.0f;
        }
        rig.run(100);
        sinks.drain();
        ASSERT_EQ(sinks.values[8].size(), 1u);
        const auto& record = sinks.values[8][0];
        ASSERT_EQ(record.size(), 2u);
        EXPECT_NEAR(record[0], c.level, 1e-4f) << c.left << " / " << c.right;
        EXPECT_EQ(record[1], 100.0f);
        // Record 0 is the input as the engine took it.
        EXPECT_EQ(sinks.blocks[0][0][0][5], rig.in.mChannels[0][5]);
        EXPECT_EQ(sinks.blocks[0][0][0].size(), 100u);
    }
}

TEST(ZYL0717DSPProcess, RecordsAtTheEndCarryOutputOptoReductionAndTheVUSourceOfItsMode)
{
    for (const float vuMode : {0.0f, 1.0f, 2.0f})
    {
        SCOPED_TRACE("VU Meter Mode " + std::to_string(int(vuMode)));
        Rig rig(48000.0, 256);
        rig.set(Id::VUMeterMode, vuMode);
        rig.set(Id::OptoAmount, 200);
        rig.set(Id::OptoMode, 1);
        rig.set(Id::TubeAmount, 150);
        MeterSinks sinks(*rig.engine->getMeterMessaging(), 2, 256);
        for (int b = 0; b < 20; ++b)
        {
            fillSine(rig.in, std::size_t(b) * 256, 0.9);
            rig.run();
        }
        sinks.drain();
        sinks.clear();
        rig.run();
        sinks.drain();
        for (int id : {0, 1, 2, 4, 6})
            ASSERT_EQ(sinks.blocks[id].size(), 1u) << id;
        const auto& output = sinks.blocks[1][0];
        for (unsigned int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(output[1][i], rig.out.mChannels[1][i]);
            ASSERT_EQ(sinks.blocks[6][0][1][i], rig.out.mChannels[1][i]);
            ASSERT_EQ(sinks.blocks[2][0][0][i], rig.stages().mOptoGR.mReduction.mChannels[0][i]);
        }
        EXPECT_LT(*std::min_element(sinks.blocks[2][0][0].begin(), sinks.blocks[2][0][0].end()), 0.5f)
            << "the opto reduces";

        // The VU meter's source: the drive meter (taken after the second stage, before the output
        // gain), the VU gain reduction, or the output.
        const auto& vu = sinks.blocks[4][0][0];
        const auto& tube = rig.tube().mTHD->mBuffer;
        const auto& tape = rig.tape().mTHD.mBuffer;
        const auto& reduction = rig.stages().mVuGR.mReduction;
        for (unsigned int i = 0; i < 256; ++i)
        {
            const float expected = vuMode == 0.0f   ? tape.mChannels[0][i] + tube.mChannels[0][i]
                                   : vuMode == 1.0f ? reduction.mChannels[0][i]
                                                    : rig.out.mChannels[0][i];
            ASSERT_EQ(vu[i], expected) << i;
        }
    }
}

TEST(ZYL0717DSPProcess, WowDisplayValuesTravelAsOneRecordAndTheListEmptiesEveryBlock)
{
    Rig connected(48000.0, 512), unconnected(48000.0, 512);
    for (Rig* rig : {&connected, &unconnected})
        rig->set(Id::TapeWowAmount, 60);
    MeterSinks sinks(*connected.engine->getMeterMessaging(), 2, 512);
    std::size_t values = 0;
    for (int b = 0; b < 20; ++b)
    {
        for (Rig* rig : {&connected, &unconnected})
        {
            fillSine(rig->in, std::size_t(b) * 512, 0.3);
            rig->run();
            EXPECT_TRUE(rig->engine->mWow->mViz.mValues.empty());
        }
        sinks.drain();
        for (const auto& record : sinks.values[13])
            values += record.size();
        sinks.values[13].clear();
    }
    // One value per 1/240 s: 200 values over 20 blocks of 512 at 48 kHz, give or take a window.
    EXPECT_NEAR(double(values), 20.0 * 512.0 / 200.0, 1.0);
}

// Until the editor connects, no meter work is done: the drive meter (VU Meter Mode 0) is not summed.
// Once connected, the first records carry the blocks run since, and the drive meter sums tube and tape.
TEST(ZYL0717DSPProcess, NothingIsMeteredWhileTheChannelIsUnconnected)
{
    Rig rig(48000.0, 256);
    rig.set(Id::TubeAmount, 150);
    rig.set(Id::TapeAmount, 150);
    for (int b = 0; b < 10; ++b)
    {
        fillSine(rig.in, std::size_t(b) * 256, 0.8);
        rig.run();
    }
    const auto& meter = rig.stages().mDriveMeter;
    ASSERT_GT(maxAbs(rig.tape().mTHD.mBuffer.mChannels[0], 256), 0.0f) << "the tape distorts";
    for (unsigned int c = 0; c < 2; ++c)
        EXPECT_EQ(maxAbs(meter.mChannels[c], 256), 0.0f) << "the drive meter is left alone";

    MeterSinks sinks(*rig.engine->getMeterMessaging(), 2, 256);
    fillSine(rig.in, 10 * 256, 0.8);
    rig.run();
    sinks.drain();
    for (int id : {0, 1, 2, 4, 6})
        EXPECT_EQ(sinks.blocks[id].size(), 1u) << id;
    EXPECT_EQ(sinks.values[8].size(), 1u);
    for (unsigned int i = 0; i < 256; ++i)
        ASSERT_EQ(meter.mChannels[0][i],
                  rig.tape().mTHD.mBuffer.mChannels[0][i] + rig.tube().mTHD->mBuffer.mChannels[0][i]);
}

// The stages' distortion feeds leave out their rectifying and compression while no drive meter reads
// them: a drive meter connected later reads, from its first block on, what one connected all along
// reads, and the audio is the same either way (a table tube mode and the 12AX7).
TEST(ZYL0717DSPProcess, ADriveMeterConnectedLaterReadsWhatOneConnectedAllAlongReads)
{
    for (const float tubeMode : {0.0f, 8.0f})
    {
        SCOPED_TRACE("tube mode " + std::to_string(int(tubeMode)));
        Rig always(48000.0, 256), later(48000.0, 256);
        for (Rig* rig : {&always, &later})
        {
            rig->set(Id::TubeMode, tubeMode);
            rig->set(Id::TubeAmount, 150);
            rig->set(Id::TapeAmount, 150);
        }
        MeterSinks alwaysSinks(*always.engine->getMeterMessaging(), 2, 256);
        std::unique_ptr<MeterSinks> laterSinks;
        for (int b = 0; b < 12; ++b)
        {
            if (b == 6)
                laterSinks = std::make_unique<MeterSinks>(*later.engine->getMeterMessaging(), 2, 256);
            for (Rig* rig : {&always, &later})
            {
                fillSine(rig->in, std::size_t(b) * 256, 0.8);
                rig->run();
            }
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = 0; i < 256; ++i)
                {
                    ASSERT_EQ(later.out.mChannels[c][i], always.out.mChannels[c][i])
                        << "block " << b << " frame " << i;
                    if (b >= 6)
                    {
                        ASSERT_EQ(later.stages().mDriveMeter.mChannels[c][i],
                                  always.stages().mDriveMeter.mChannels[c][i])
                            << "block " << b << " frame " << i;
                    }
                }
        }
        EXPECT_GT(maxAbs(always.stages().mDriveMeter.mChannels[0], 256), 0.01f) << "the stages distort";
    }
}

TEST(ZYL0717DSPProcess, HostGainReductionOnlyForWrapperKind6AndZeroInSat)
{
    struct Case
    {
        int wrapper;
        float position;
        bool reported;
    };
    for (const Case c :
         {Case{6, 0, true}, Case{6, 2, true}, Case{6, 3, false}, Case{0, 0, false}, Case{2, 0, false}})
    {
        Rig rig(48000.0, 256);
        rig.engine->setWrapperType(ZYLAbstractDSP::KivWrapperType(c.wrapper));
        rig.set(Id::OptoAmount, 200);
        rig.set(Id::OptoMode, 1);
        rig.set(Id::OptoPosition, c.position);
        float largest = 0.0f;
        for (int b = 0; b < 20; ++b)
        {
            fillSine(rig.in, std::size_t(b) * 256, 0.9);
            rig.run();
            const float value = rig.engine->getHostMeterValues()[0];
            largest = std::max(largest, value);
            if (c.reported)
            {
                const auto& reduction = rig.stages().mOptoGR.mReduction;
                const float g =
                    std::min(*std::min_element(reduction.mChannels[0], reduction.mChannels[0] + 256),
                             *std::min_element(reduction.mChannels[1], reduction.mChannels[1] + 256));
                ASSERT_EQ(value, 1.0f - std::clamp(g, 0.0f, 1.0f));
            }
        }
        EXPECT_EQ(largest > 0.1f, c.reported) << c.wrapper << " position " << c.position;
    }
}

TEST(ZYL0717DSPProcess, TheOptoReductionIsOneInEveryFrameOnceTheOptoIsIdle)
{
    // Live blocks of 256 frames feed the collector; idle blocks of 200 and then of 256 frames must
    // find it at exactly 1 in all their frames, wherever the opto sits.
    for (float position : {0.0f, 1.0f, 2.0f, 3.0f})
    {
        Rig rig(48000.0, 256);
        rig.set(Id::OptoAmount, 200);
        rig.set(Id::OptoPosition, position);
        const auto& reduction = rig.stages().mOptoGR.mReduction;
        std::size_t start = 0;
        float lowest = 1.0f;
        for (int b = 0; b < 10; ++b, start += 256)
        {
            fillSine(rig.in, start, 0.9);
            rig.run();
            lowest =
                std::min(lowest, *std::min_element(reduction.mChannels[0], reduction.mChannels[0] + 256));
        }
        ASSERT_LT(lowest, 0.9f) << "position " << position;
        rig.set(Id::OptoAmount, 0);
        for (int b = 0; b < 200; ++b)
        {
            const unsigned int n = b < 150 ? 200 : 256;
            fillSine(rig.in, start, 0.9);
            rig.run(n);
            start += n;
            if (b < 100)
                continue;
            ASSERT_FALSE(rig.opto().mActive) << "position " << position << ", block " << b;
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = 0; i < n; ++i)
                    ASSERT_EQ(reduction.mChannels[c][i], 1.0f)
                        << "position " << position << ", block " << b << ", channel " << c << ", frame " << i;
        }
    }
}

// Outside the position "SAT" the opto's make-up gain, which it has applied already, applies once more
// at the end. With tube and tape at 0 the chain's drive and compensation cancel, and a quiet sine
// leaves the limiter at unity: the output is the input times the make-up squared.
TEST(ZYL0717DSPProcess, OutsideSatTheOptoMakeUpAppliesOnceMore)
{
    Rig rig(48000.0, 512);
    rig.set(Id::TubeAmount, 0);
    rig.set(Id::TapeAmount, 0);
    rig.set(Id::Drive, 50);
    rig.set(Id::OptoAmount, 100);
    rig.set(Id::OptoMode, 1);
    std::vector<float> in, out;
    for (int b = 0; b < 60; ++b)
    {
        fillSine(rig.in, std::size_t(b) * 512, 0.01, 200.0);
        rig.run();
        in.insert(in.end(), rig.in.mChannels[0], rig.in.mChannels[0] + 512);
        out.insert(out.end(), rig.out.mChannels[0], rig.out.mChannels[0] + 512);
    }
    const double makeUp = rig.opto().mOutputGain.data[0];
    ASSERT_TRUE(rig.opto().mActive);
    EXPECT_NEAR(EngineHostRig::toDb(makeUp), 4.43, 0.01) << "sqrt(1 / 10^(-0.739 x 12 / 20))";
    const unsigned int latency = rig.engine->getLatencyInSamps();
    for (std::size_t i = 25000; i < out.size(); ++i)
        ASSERT_NEAR(out[i], in[i - latency] * makeUp * makeUp, 1e-6) << i;
}

TEST(ZYL0717DSPProcess, SatLimitsTheStagesInputButGivesBackTheInputDelayed)
{
    for (const bool hq : {false, true})
    {
        auto values = EngineHostRig::defaults();
        values[Id::TubeAmount] = 0;
        values[Id::TapeAmount] = 0;
        values[Id::TapeWowAmount] = 0;
        values[Id::OptoPosition] = 3;
        values[Id::OptoAmount] = 200;
        values[Id::OptoMode] = 1;
        EngineHostRig::Rig rig(48000.0, 512, 2, 2, hq, values);
        auto input = [](unsigned int c, std::size_t i)
        {
            // A +6 dBFS burst from 0.5 s to 0.7 s, with 10 ms raised-cosine edges, in a -20 dBFS tone.
            const double t = double(i) / 48000.0;
            const double edge = std::clamp(std::min(t - 0.5, 0.7 - t) / 0.01, 0.0, 1.0);
            const double peak = 0.1 + 1.9 * 0.5 * (1.0 - std::cos(3.141592653589793 * edge));
            return EngineHostRig::sine(300.0 + 20.0 * c, 48000.0, i, peak);
        };
        const auto& channel = rig.host->getActive()->getMeterMessaging();
        MeterSinks sinks(*channel, 2, rig.host->getActive()->getBlockSize());
        std::vector<std::vector<float>> out;
        float deepest = 1.0f;
        for (int b = 0; b < 100; ++b)
        {
            rig.render(512, input, out, std::size_t(b) * 512);
            sinks.drain();
            for (const auto& record : sinks.blocks[2])
                for (const auto& ch : record)
                    deepest = std::min(deepest, *std::min_element(ch.begin(), ch.end()));
            sinks.blocks.clear();
        }
        const unsigned int latency = rig.host->getEffectiveLatency();
        double residual = 0.0;
        for (unsigned int c = 0; c < 2; ++c)
            for (std::size_t i = 12000; i < out[c].size(); ++i)
                residual = std::max(residual, std::fabs(double(out[c][i]) - input(c, i - latency)));
        const double residualDb = EngineHostRig::toDb(residual / 2.0);
        std::printf("position SAT, %s: residual %.1f dB below the burst's peak, opto reduction %.1f dB\n",
                    hq ? "high quality" : "host rate", -residualDb, -EngineHostRig::toDb(deepest));
        EXPECT_LE(EngineHostRig::toDb(deepest), -10.0) << "the burst is limited in front of the stages";
        if (!hq)
        {
            EXPECT_LE(residualDb, -80.0);
        }
    }
}

TEST(ZYL0717DSPProcess, ARoutingChangeFadesOutSwitchesInOneBlockAndFadesIn)
{
    Rig rig(48000.0, 512);
    rig.set(Id::OptoPosition, 2);
    rig.run();
    EXPECT_TRUE(rig.engine->mRouting.mSwitchedThisBlock) << "a new engine takes its first routing at once";
    EXPECT_EQ(rig.engine->mRouting.mFader.mRamp->mOutput, 1.0);
    EXPECT_FALSE(rig.engine->mRouting.mFader.mRamp->isEasing());

    rig.set(Id::OptoPosition, 0);
    int fadingOut = 0, switched = 0, fadingIn = 0;
    for (int b = 0; b < 20; ++b)
    {
        rig.run();
        const auto& routing = rig.engine->mRouting;
        const bool easing = routing.mFader.mRamp->isEasing();
        if (routing.mSwitchedThisBlock)
        {
            ++switched;
            EXPECT_EQ(routing.mValue.opto, ZYL0717DSP::CompPosition::Pre);
        }
        else if (easing && switched == 0)
        {
            ++fadingOut;
            EXPECT_EQ(routing.mValue.opto, ZYL0717DSP::CompPosition::Post) << "the old order runs";
        }
        else if (easing)
            ++fadingIn;
    }
    // 50 ms is 2400 samples: the fade-out ends in the fifth block, the switch comes in the next one,
    // which starts the fade-in; four more blocks finish it.
    EXPECT_EQ(fadingOut, 5);
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(fadingIn, 4);
    EXPECT_EQ(rig.engine->mRouting.mFader.mRamp->mOutput, 1.0);
}

TEST(ZYL0717DSPProcess, TheSwitchedBlockClearsTheFilterSectionAndTheEmphasis)
{
    // A click at the start of the fade-out, silence after it: when the switch comes 50 ms later the
    // tilt equalisers still hold its tail unless the switch clears them. (Tube and tape at 0 pass
    // their input untouched.)
    Rig rig(48000.0, 512);
    for (const auto& [id, value] : {std::pair{Id::FilterTilt, 6.0f}, std::pair{Id::EmphasisTilt, 6.0f},
                                    std::pair{Id::FilterResonanceLow, 12.0f}, std::pair{Id::TubeAmount, 0.0f},
                                    std::pair{Id::TapeAmount, 0.0f}})
        rig.set(id, value);
    for (int b = 0; b < 20; ++b)
    {
        for (unsigned int c = 0; c < 2; ++c)
            for (unsigned int i = 0; i < 512; ++i)
                rig.in.mChannels[c][i] = float(((b * 512 + i) * 7919 + c * 31) % 2001) / 1000.0f - 1.0f;
        rig.run();
    }
    rig.set(Id::FilterPosition, 2);
    for (unsigned int c = 0; c < 2; ++c)
    {
        std::fill(rig.in.mChannels[c], rig.in.mChannels[c] + 512, 0.0f);
        rig.in.mChannels[c][0] = 1.0f;
    }
    int afterSwitch = 0;
    double largest = 0.0;
    for (int b = 0; b < 12; ++b)
    {
        rig.run();
        for (unsigned int c = 0; c < 2; ++c)
            rig.in.mChannels[c][0] = 0.0f;
        if (rig.engine->mRouting.mSwitchedThisBlock || afterSwitch > 0)
        {
            ++afterSwitch;
            for (unsigned int c = 0; c < 2; ++c)
                largest = std::max(largest, double(maxAbs(rig.out.mChannels[c], 512)));
        }
    }
    ASSERT_GT(afterSwitch, 0);
    // About 1e-6 when the tails are left in.
    EXPECT_LT(largest, 1e-7);
}

TEST(ZYL0717DSPProcess, TheSwitchedBlockResetsTheStages)
{
    Rig rig(48000.0, 512);
    for (int b = 0; b < 30; ++b)
    {
        fillSine(rig.in, std::size_t(b) * 512, 0.5);
        rig.run();
    }
    ASSERT_EQ(rig.tube().mBias.mFade.mCurrent, 1.0);
    ASSERT_EQ(rig.tape().mBias.mFade.mCurrent, 1.0);
    rig.set(Id::TubeTapeOrder, 1);
    int switched = 0;
    for (int b = 0; b < 12; ++b)
    {
        rig.run();
        if (rig.engine->mRouting.mSwitchedThisBlock)
        {
            ++switched;
            // The bias fade-in starts again: one block into its 250 ms.
            EXPECT_LT(rig.tube().mBias.mFade.mCurrent, 0.1);
            EXPECT_LT(rig.tape().mBias.mFade.mCurrent, 0.1);
        }
    }
    EXPECT_EQ(switched, 1);
}

TEST(ZYL0717DSPProcess, StillGainsGiveTheBitsOfRenderedGains)
{
    // While the gain ramps and the routing fade rest the engine leaves them unrendered. A twin that
    // renders them in every block must give the same output through rest, drive, routing, output and
    // calibration changes and a reset, at block lengths around the vector widths and at the largest.
    constexpr unsigned int frames = 26000;
    for (unsigned int block : {1u, 63u, 64u, 65u, 512u})
    {
        Rig still(48000.0, 512), rendered(48000.0, 512);
        unsigned int stillBlocks = 0, movingBlocks = 0;
        for (unsigned int start = 0; start < frames; start += block)
        {
            const unsigned int n = std::min(block, frames - start);
            const auto at = [&](unsigned int frame) { return start <= frame && frame < start + n; };
            for (Rig* rig : {&still, &rendered})
            {
                if (at(4000))
                    rig->set(Id::Drive, 6.0f);
                if (at(9000))
                    rig->set(Id::OptoPosition, 0.0f);
                if (at(16000))
                    rig->set(Id::OutputGain, -3.0f);
                if (at(20000))
                    rig->engine->reset();
                if (at(21000))
                    rig->set(Id::CalibrationTrim, 2.0f);
                fillSine(rig->in, start, 0.5);
            }
            (n <= still.engine->mGainsStillFrames ? stillBlocks : movingBlocks) += 1;
            rendered.engine->mGainsStillFrames = 0;
            still.run(n);
            rendered.run(n);
            for (unsigned int c = 0; c < 2; ++c)
                for (unsigned int i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(still.out.mChannels[c][i]),
                              std::bit_cast<std::uint32_t>(rendered.out.mChannels[c][i]))
                        << "block " << block << ", channel " << c << ", frame " << start + i;
        }
        EXPECT_GT(stillBlocks, 0u) << block;
        EXPECT_GT(movingBlocks, 0u) << block;
    }
}
