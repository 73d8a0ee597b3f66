// Tests of the tape block as the tube/tape wrapper runs it: at amount 0 the input comes back as the wow
// engine delays it; the wow rate and depth follow the tape settings; one seed gives one output and a
// restart repeats the noise and the dropouts; a block that finds the stage still gives the bits of one
// that takes every setting; nothing allocates in any block.
#include "engine/tape/TapeStageFixture.h"
#include "support/ExpectNoAllocation.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tape_test;

TEST (ZYL0717TapeBlockTest, AmountZeroReturnsTheInputAsTheWowEngineAndConvertersDelayIt)
{
    // At the host rate the block is the input 4 samples late. In the high-quality engine the stage
    // delays it by its converter pair's latency and the wow engine (2x interpolator) then reads it as
    // a wow engine of its own reads that delayed input.
    const struct
    {
        double rate;
        bool highQuality;
        unsigned block;
    } rows[] { { 48000.0, false, 512 }, { 96000.0, true, 1024 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        const unsigned factor = row.highQuality ? 2u : 0u;
        TapeStage s (row.rate, 2, row.highQuality, row.block);
        s.attachWow (factor);
        s.set (Tape::Amount, 0.0f);
        s.set (Tape::WowAmount, 0.4f);
        const auto x = noise (2, 8 * row.block, 0.8);
        const auto y = s.runBlocks (x, row.block);
        EXPECT_EQ (s.tape.mWowEngine->getParams()[ZYL0391DSP::kA].value, 0.0f);
        EXPECT_EQ (s.tape.mWowEngine->getLatencyInSamps(), 4u);

        const unsigned converters = row.highQuality ? s.tape.mSatOversampling->mLatency : 0u;
        EXPECT_EQ (converters > 0u, row.highQuality);
        ZYL0391DSP wow (row.block, row.rate, 2, 2, factor);
        for (const auto& [id, value] : { std::pair { ZYL0391DSP::kAoo, 0.0f }, { ZYL0391DSP::kS, 28.0f },
                                        { ZYL0391DSP::kWfs, 0.98f }, { ZYL0391DSP::kA, 0.0f } })
            wow.setParameter (id, ZYL0391DSP::snapValue (id, value));
        ZYLAudioBuffer<double> reference (2, row.block);
        for (unsigned start = 0; start < x[0].size(); start += row.block)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < row.block; ++i)
                    reference.mChannels[c][i] = start + i >= converters ? x[c][start + i - converters] : 0.0;
            wow.process (&reference, &reference, nullptr, row.block, false);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < row.block; ++i)
                {
                    ASSERT_NEAR (y[c][start + i], reference.mChannels[c][i], 1e-12) << c << " " << start + i;
                    if (! row.highQuality)
                    {
                        ASSERT_NEAR (y[c][start + i], start + i >= 4 ? x[c][start + i - 4] : 0.0, 1e-12);
                    }
                }
        }
    }
}

TEST (ZYL0717TapeBlockTest, WowRateAndDepthFollowTheTapeSettings)
{
    const struct
    {
        float mode, speed, speedMode, amount, mix, wow;
        float wfs, a;
    } rows[] {
        { 0, 1.0f, 0, 1.0f, 1.0f, 0.4f, 0.98f, 40.0f },   // the mode's own rate
        { 0, 2.0f, 0, 1.0f, 1.0f, 0.4f, 1.95f, 40.0f },   // "Wow + IPS"
        { 0, 2.0f, 1, 1.0f, 1.0f, 0.4f, 1.95f, 40.0f },   // "Wow Only"
        { 0, 2.0f, 2, 1.0f, 1.0f, 0.4f, 0.98f, 40.0f },   // "IPS Only"
        { 6, 0.5f, 0, 1.0f, 1.0f, 0.4f, 7.08f, 40.0f },
        { 1, 1.0f, 0, 0.5f, 1.0f, 0.4f, 2.32f, 20.0f },   // 50 %: the depth follows the amount
        { 1, 1.0f, 0, 1.5f, 1.0f, 0.4f, 2.32f, 40.0f },   // above 100 % it stays
        { 2, 1.0f, 0, 0.5f, 0.5f, 1.0f, 8.55f, 25.0f },
        { 3, 1.0f, 0, 1.0f, 1.0f, 0.0f, 6.84f, 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << row.mode << " speed " << row.speed << " speed mode "
                                           << row.speedMode << " amount " << row.amount);
        TapeStage s (48000.0, 2, false, 256);
        s.attachWow();
        s.set (Tape::Mode, row.mode);
        s.set (Tape::Speed, row.speed);
        s.set (Tape::SpeedMode, row.speedMode);
        s.set (Tape::Amount, row.amount);
        s.set (Tape::Mix, row.mix);
        s.set (Tape::WowAmount, row.wow);
        s.fill (0.0);
        s.block (256);
        const auto& params = s.tape.mWowEngine->getParams();
        EXPECT_EQ (params[ZYL0391DSP::kWfs].value, ZYL0391DSP::snapValue (ZYL0391DSP::kWfs, row.wfs));
        EXPECT_NEAR (params[ZYL0391DSP::kWfs].value, row.wfs, 1e-6);
        EXPECT_EQ (params[ZYL0391DSP::kA].value, row.a);
    }

    // Changes the wow engine hears about: only the keys that feed each entry move it.
    TapeStage s (48000.0, 2, false, 256);
    s.attachWow();
    s.set (Tape::WowAmount, 0.4f);
    s.block (256);
    s.set (Tape::Bias, 0.5f);
    s.set (Tape::NoiseLevel, -20.0f);
    s.block (256);
    EXPECT_EQ (s.tape.mWowEngine->getParams()[ZYL0391DSP::kWfs].value, 0.98f);
    EXPECT_EQ (s.tape.mWowEngine->getParams()[ZYL0391DSP::kA].value, 40.0f);
    s.set (Tape::Amount, 0.25f);
    s.block (256);
    EXPECT_EQ (s.tape.mWowEngine->getParams()[ZYL0391DSP::kA].value, 10.0f);
}

TEST (ZYL0717TapeBlockTest, OneSeedOneOutputAndARestartRepeatsTheNoiseAndDropouts)
{
    // "C90 Toy" with noise, so both random sources take part; no wow (its own drift is its own).
    const auto x = noise (2, 512 * 24, 0.3);
    auto make = [] (TapeStage& s) {
        s.set (Tape::Mode, 6.0f);
        s.set (Tape::NoiseLevel, -12.0f);
    };
    TapeStage a (48000.0, 2, false, 512, 777u), b (48000.0, 2, false, 512, 777u), other (48000.0, 2, false, 512, 778u);
    for (auto* s : { &a, &b, &other })
        make (*s);
    const auto ya = a.runBlocks (x, 512), yb = b.runBlocks (x, 512), yo = other.runBlocks (x, 512);
    EXPECT_EQ (ya, yb);
    EXPECT_NE (ya, yo);

    // After a play start the noise generator and the dropout walk repeat from the seed, block by block.
    struct Step
    {
        double walk;
        std::mt19937 noiseEngine;
        std::vector<double> pool;
        bool operator== (const Step&) const = default;
    };
    auto capture = [&] (TapeStage& s) {
        std::vector<Step> trace;
        for (unsigned k = 0; k < 12; ++k)
        {
            for (unsigned c = 0; c < 2; ++c)
                std::copy (x[c].begin() + k * 512, x[c].begin() + (k + 1) * 512, s.buffer.mChannels[c]);
            s.block (512);
            const auto& gen = s.tape.mNoiseGen;
            trace.push_back ({ s.tape.mDropout.mWalk, gen.mEngine,
                               std::vector<double> (gen.mPool.data, gen.mPool.data + gen.mPool.size) });
        }
        return trace;
    };
    a.tape.requestRestart();
    const auto first = capture (a);
    a.tape.requestRestart();
    const auto second = capture (a);
    EXPECT_TRUE (first == second);
    EXPECT_NE (first.front().walk, first.back().walk);
}

TEST (ZYL0717TapeBlockTest, NoBlockAllocates)
{
    for (bool highQuality : { false, true })
    {
        SCOPED_TRACE (highQuality);
        const double rate = highQuality ? 96000.0 : 48000.0;
        TapeStage s (rate, 2, highQuality, 512);
        s.attachWow (highQuality ? 2u : 0u);
        s.set (Tape::WowAmount, 0.5f);
        const auto x = noise (2, 512, 0.5);
        auto run = [&] (unsigned blocks) {
            for (unsigned b = 0; b < blocks; ++b)
            {
                for (unsigned c = 0; c < 2; ++c)
                    std::copy (x[c].begin(), x[c].end(), s.buffer.mChannels[c]);
                s.block (512);
            }
        };
        run (2);
        quandrel::test::expectNoAllocation ("every mode, switches, noise on and off", [&] {
            for (int mode : { 1, 2, 3, 4, 5, 6, 0, 9, 6, 3 })
            {
                s.set (Tape::Mode, float (mode));
                s.set (Tape::NoiseLevel, mode % 2 == 0 ? -6.0f : -std::numeric_limits<float>::infinity());
                s.set (Tape::Amount, mode % 3 == 0 ? 2.0f : 0.7f);
                s.set (Tape::Bias, mode % 4 == 0 ? 0.5f : 0.0f);
                s.set (Tape::Speed, mode % 2 == 0 ? 2.0f : 1.0f);
                s.tape.requestRestart();
                run (12); // through the fade-out, the switch and the fade-in
            }
            s.set (Tape::Amount, 0.0f);
            run (20);
            s.tape.reset();
            run (2);
        });
    }
}

TEST(ZYL0717TapeBlockTest, StillBlocksGiveTheBitsOfBlocksThatTakeEverySetting)
{
    // A block that finds nothing changed since the last one leaves out the settings and ramp steps.
    // Under every kernel set, a stage that may do so and one made to take every step must give the
    // same bits through rests with the hiss and modulation noise sounding and silent, a moving
    // amount, bias and mix, a mode change (faded) into a mode with dropouts, a moving compensation,
    // the resetter, a restart, and block lengths around the stride and longer than the block before.
    struct RestoreKernelSet
    {
        ~RestoreKernelSet() { vZYL_wrapperReset(); }
    } restore;
    constexpr float off = -std::numeric_limits<float>::infinity();
    enum Action
    {
        Set,
        Compensation,
        Reset,
        Restart
    };
    const struct
    {
        unsigned block;
        Action action;
        Tape::Param key;
        float value;
    } moves[]{{250, Set, Tape::NoiseLevel, 0.0f},
              {700, Set, Tape::Amount, 1.6f},
              {950, Set, Tape::Bias, 0.5f},
              {1150, Set, Tape::Mode, 5.0f},
              {1500, Set, Tape::Mix, 0.5f},
              {1700, Compensation, {}, 0.8f},
              {1900, Reset, {}, 0.0f},
              {2000, Restart, {}, 0.0f},
              {2100, Set, Tape::NoiseLevel, off}};
    const unsigned sizes[]{64, 64, 63, 64, 1, 64, 65, 64, 512, 64};
    constexpr unsigned blocks = 2500;
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        wrapper.reset(quandrel::simd::kernelSetInfo(id).create());
        SCOPED_TRACE(quandrel::simd::kernelSetInfo(id).name);
        TapeStage still, full;
        for (auto* s : {&still, &full})
            s->attachWow();
        unsigned stillBlocks = 0, stillHissing = 0, stillDropouts = 0;
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> d(-0.8, 0.8);
        for (unsigned block = 0; block < blocks; ++block)
        {
            for (const auto& move : moves)
                if (move.block == block)
                    for (auto* s : {&still, &full})
                        switch (move.action)
                        {
                        case Set:
                            s->set(move.key, move.value);
                            break;
                        case Compensation:
                            s->compensation->setDestWithMinPerc(move.value);
                            break;
                        case Reset:
                            s->resetter.reset();
                            break;
                        case Restart:
                            s->tape.requestRestart();
                            break;
                        }
            const unsigned n = sizes[block % std::size(sizes)];
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    still.buffer.mChannels[c][i] = full.buffer.mChannels[c][i] = d(rng);
            if (n <= still.tape.mStillFrames)
            {
                ++stillBlocks;
                stillHissing += still.tape.mHissActive ? 1 : 0;
                stillDropouts += still.tape.mDropout.acting() ? 1 : 0;
            }
            full.tape.mStillFrames = 0;
            still.block(n);
            full.block(n);
            for (unsigned c = 0; c < 2; ++c)
                ASSERT_EQ(
                    std::memcmp(still.buffer.mChannels[c], full.buffer.mChannels[c], n * sizeof(double)), 0)
                    << "block " << block << ", channel " << c;
        }
        // The stage was found still with the hiss and the dropouts on, not only with everything off.
        EXPECT_GT(stillBlocks, blocks / 2);
        EXPECT_GT(stillHissing, 100u);
        EXPECT_GT(stillDropouts, 100u);
    }
}
