// The wow engine's set-up and block path: engine base, sub-block lengths, latency and ring size per rate
// and factor, the value laws, the fixed latency of the wet and dry paths (bit-exact where no modulation
// moves the delay), the equal-power mix, reset and play start, split blocks, odd inputs and real time.
#include "WowTestSupport.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

using namespace wow_test;

TEST(ZYL0391DSPTest, BuildsOnTheEngineBaseWithItsOwnTable)
{
    ZYL0391DSP e(512, 48000.0, 2, 2, 0);
    EXPECT_EQ(e.getNumParams(), 27u);
    EXPECT_EQ(e.parameterCount(), 27u);
    EXPECT_TRUE(e.getHostMeterValues().empty());
    EXPECT_EQ(e.getMeterMessaging()->getNumMeters(), 10u);
    // Entries start at the rows' defaults, all changed, so the first block takes every value up.
    const float defaults[] = {1, 0, 0.55f, 6, 120, 1,  15, 0, 0, 100, 1,   100, 100, 0,
                              0, 0, 0,     0, 50,  -6, 0,  0, 1, 100, 100, 0,   0};
    for (unsigned id = 0; id < 27; ++id)
    {
        EXPECT_EQ(e.getParams()[id].value, defaults[id]) << id;
        EXPECT_TRUE(e.getParams()[id].changed) << id;
    }
}

TEST(ZYL0391DSPTest, SubBlockLatencyAndRingPerRateAndFactor)
{
    struct Row
    {
        double rate;
        unsigned factor, subBlock, interpLatency, pad;
    };
    const Row rows[] = {
        {44100, 0, 256, 4, 0},   {48000, 0, 256, 4, 0},   {88200, 2, 512, 3, 1},
        {96000, 2, 512, 3, 1},   {88200, 1, 512, 4, 0},   {96000, 1, 512, 4, 0},
        {176400, 1, 1024, 4, 0}, {192000, 1, 1024, 4, 0}, {192000, 0, 1024, 4, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, factor " << row.factor);
        ZYL0391DSP e(512, row.rate, 2, 2, row.factor);
        EXPECT_EQ(e.mSubBlock, row.subBlock);
        EXPECT_EQ(e.mInterpLatency, row.interpLatency);
        EXPECT_EQ(e.mPad, row.pad);
        EXPECT_EQ(e.getLatencyInSamps(), 4u);
    }
}

TEST(ZYL0391DSPTest, RingHoldsTheProductsDeepestModulationAtMultiplierOne)
{
    // Wow at 0.1 Hz, half a second and flutter at amount 2 and 1.8 Hz: 6813 + 24000 + 129 at 48 kHz,
    // plus the sub-block, the 8 taps and the line's own 4 samples.
    ZYL0391DSP e(512, 48000.0, 2, 2, 0);
    EXPECT_EQ(e.mModDelay.mCirc->mCapacity, 6813u + 24000u + 129u + 256u + 8u + 4u);
    // About 1 MB of stereo ring at 48 kHz and 2 MB at 96 kHz (every sample is stored twice).
    auto ringBytes = [](const ZYL0391DSP& engine)
    { return double(engine.mModDelay.mCirc->mCapacity) * 2 * sizeof(double) * 2; };
    EXPECT_NEAR(ringBytes(e) / 1e6, 1.0, 0.05);
    ZYL0391DSP high(1024, 96000.0, 2, 2, 2);
    EXPECT_NEAR(ringBytes(high) / 1e6, 2.0, 0.1);
}

TEST(ZYL0391DSPTest, SnappingAndNormalisingFollowTheRows)
{
    struct Snap
    {
        unsigned id;
        float value, expected;
    };
    const Snap snaps[] = {{2, 0.5549f, 0.55f},    {6, 5.55f, 5.6f},   {6, 55.5f, 56.0f},
                          {2, 25.0f, 20.0f},      {22, 0.01f, 0.1f},  {16, 400.0f, 360.0f},
                          {27, 3.3333f, 3.3333f}, {400, -7.5f, -7.5f}};
    for (const auto& s : snaps)
        EXPECT_FLOAT_EQ(ZYL0391DSP::snapValue(s.id, s.value), s.expected) << s.id << " " << s.value;

    auto law = [](unsigned id, float v) -> float
    {
        switch (id)
        {
        case 0:
        case 1:
        case 5:
        case 10:
        case 20:
            return v;
        case 2:
            return (v - 0.1f) / 19.9f;
        case 3:
            return v / 15.0f;
        case 4:
            return (v - 30.0f) / 270.0f;
        case 6:
        case 8:
        case 9:
        case 18:
            return v / 100.0f;
        case 7:
            return v / 8.0f;
        case 11:
        case 12:
        case 23:
            return v / 200.0f;
        case 13:
            return v / 2.0f;
        case 14:
        case 15:
            return (v + 24.0f) / 36.0f;
        case 16:
        case 17:
            return v / 360.0f;
        case 19:
            return (v + 96.0f) / 120.0f;
        case 21:
            return v / 7.0f;
        case 22:
            return std::pow((v - 0.1f) / 9.9f, 0.28906482f);
        case 24:
            return (v - 25.0f) / 175.0f;
        case 25:
            return std::pow(v / 500.0f, 0.43067655f);
        case 26:
            return v / 9999.0f;
        default:
            return 0.0f;
        }
    };
    for (unsigned id = 0; id < 27; ++id)
    {
        const auto& row = ZYL0391KivDSP_Parameters[id];
        for (float t : {0.0f, 0.3f, 0.75f, 1.0f})
        {
            const float v = row.minValue + t * (row.maxValue - row.minValue);
            EXPECT_NEAR(ZYL0391DSP::normaliseValue(id, v), law(id, v), 2e-6f)
                << "id " << id << " value " << v;
        }
    }
    EXPECT_EQ(ZYL0391DSP::normaliseValue(27, 5.0f), 0.0f);
    EXPECT_EQ(ZYL0391DSP::normaliseValue(1000, 5.0f), 0.0f);
}

TEST(ZYL0391DSPTest, WithoutModulationTheWetPathIsTheInputFourSamplesLateBitForBit)
{
    struct Setting
    {
        unsigned factor;
        double rate;
        float shape, wfs, stereo;
        bool synced;
    };
    const Setting settings[] = {{0, 48000, 0, 0.55f, 0, false},
                                {0, 44100, 28, 20, 180, false},
                                {0, 48000, 100, 0.1f, 90, true},
                                {1, 96000, 50, 3, 180, false},
                                {1, 192000, 28, 0.55f, 0, true}};
    for (const auto& s : settings)
    {
        SCOPED_TRACE(testing::Message()
                     << "factor " << s.factor << " rate " << s.rate << " shape " << s.shape);
        WowRun r(s.rate, s.factor);
        r.set(P::kA, 0);
        r.set(P::kS, s.shape);
        r.set(P::kWfs, s.wfs);
        r.set(P::kSp, s.stereo);
        r.set(P::kRm, s.synced ? 1.0f : 0.0f);
        const Signal in = noise(2, 3000, 3);
        const Signal out = r.run(in, 700);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 3000; ++i)
                ASSERT_EQ(out[c][i], i >= 4 ? in[c][i - 4] : 0.0) << "channel " << c << " frame " << i;
    }
}

TEST(ZYL0391DSPTest, DryOnlyOutputIsTheInputFourSamplesLateAtEveryFactor)
{
    // The dry path is read at the padded latency too, so in the high-quality engine at 88.2 and 96 kHz
    // (factor 2, pad 1) it lines up with the wet path and the reported latency. Fully wet blocks skip
    // the dry read; dry blocks after them still need the last 4 samples those took (modulated, so
    // the wet path could not stand in for them).
    for (bool wetFirst : {false, true})
        for (unsigned factor : {0u, 1u, 2u})
        {
            WowRun r(96000.0, factor);
            r.set(P::kA, 40);
            const Signal in = noise(2, 2000, wetFirst ? 9 : 4);
            const unsigned dryFrom = wetFirst ? 1000 : 0;
            Signal first(2), second(2);
            for (unsigned c = 0; c < 2; ++c)
            {
                first[c].assign(in[c].begin(), in[c].begin() + dryFrom);
                second[c].assign(in[c].begin() + dryFrom, in[c].end());
            }
            if (wetFirst)
            {
                r.set(P::kWd, 100);
                r.run(first, 100);
                r.engine.mWet.setToJumpToNext();
            }
            r.set(P::kWd, 0);
            const Signal out = r.run(second, wetFirst ? 100 : 512);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = dryFrom; i < 2000; ++i)
                    ASSERT_EQ(out[c][i - dryFrom], i >= 4 ? in[c][i - 4] : 0.0)
                        << (wetFirst ? "after wet blocks, " : "") << "factor " << factor << " frame " << i;
        }
}

namespace
{
/** Magnitude in dB of the wet path at f Hz, from its impulse response. */
double wetResponseDb(const Signal& impulseResponse, double f, double fs)
{
    std::complex<double> sum = 0.0;
    const auto& h = impulseResponse[0];
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -6.283185307179586 * f * double(i) / fs);
    return 20.0 * std::log10(std::abs(sum));
}
} // namespace

TEST(ZYL0391DSPTest, TwoTimesReadWithoutModulationIsFlatToTwentyKilohertz)
{
    for (const auto& [fs, tolerance] : {std::pair{96000.0, 0.02}, std::pair{88200.0, 0.05}})
    {
        WowRun r(fs, 2, 1);
        r.set(P::kA, 0);
        Signal in(1, std::vector<double>(4096, 0.0));
        in[0][0] = 1.0;
        const Signal h = r.run(in, 1024);
        for (double f = 20.0; f <= 20000.0; f *= 1.25)
            EXPECT_NEAR(wetResponseDb(h, f, fs), 0.0, tolerance) << fs << " Hz, at " << f << " Hz";
    }
}

TEST(ZYL0391DSPTest, EqualPowerMixOfWetAndDry)
{
    // Wet only at 100 %, dry only at 0 %, both at 0.7071 at 50 %: three engines on the same input.
    auto runAt = [](float wd)
    {
        WowRun r(48000.0);
        r.set(P::kA, 60);
        r.set(P::kSp, 90);
        r.set(P::kWd, wd);
        return r.run(noise(2, 2048, 6), 256);
    };
    const Signal wet = runAt(100), dry = runAt(0), half = runAt(50);
    const double g = std::sin(3.141592653589793 / 4.0);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 2048; ++i)
            ASSERT_NEAR(half[c][i], g * wet[c][i] + g * dry[c][i], 1e-12) << c << " " << i;
}

TEST(ZYL0391DSPTest, HalfWetTwentyKilohertzToneAddsInPhaseInTheHighQualityEngine)
{
    // With wet and dry one sample apart a 20 kHz tone at 96 kHz rose by only 1.8 dB; aligned, the
    // equal-power sum of two equal paths rises by 3 dB less the 2x read's small ripple.
    WowRun r(96000.0, 2, 1);
    r.set(P::kA, 0);
    r.set(P::kWd, 50);
    Signal in(1, std::vector<double>(19200));
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = std::sin(6.283185307179586 * 20000.0 * double(i) / 96000.0);
    const Signal out = r.run(in, 1024);
    double peak = 0.0;
    for (size_t i = 9600; i < out[0].size(); ++i)
        peak = std::max(peak, std::abs(out[0][i]));
    EXPECT_NEAR(20.0 * std::log10(peak), 2.9, 0.15);
}

TEST(ZYL0391DSPTest, ResetClearsBothDelayLines)
{
    // Wet and dry: after a reset neither line gives back the input from before it (the dry line pads
    // the oversampled input, so it is in the signal path even fully wet).
    for (const auto& [wd, oversampling] : {std::pair{100.0f, 0u}, {0.0f, 0u}, {100.0f, 2u}})
    {
        WowRun r(oversampling != 0 ? 96000.0 : 48000.0, oversampling, 1);
        r.set(P::kA, 0);
        r.set(P::kWd, wd);
        const Signal in = noise(1, 1000, 8);
        r.run(in, 500);
        r.engine.reset();
        const Signal out = r.run(Signal(1, std::vector<double>(64, 0.0)), 64);
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ(out[0][i], 0.0) << "wd " << wd << " oversampling " << oversampling << " frame " << i;
    }
}

TEST(ZYL0391DSPTest, PlayStartRestartsThePhases)
{
    WowRun r(48000.0);
    r.set(P::kA, 50);
    r.runSilence(5000);
    ASSERT_NE(r.engine.mWowPhase, 0.0);
    ASSERT_NE(r.engine.mFlutterPhase, 0.0);
    r.engine.mWowPhaseB = r.engine.mFlutterPhaseB = 0.5;
    r.engine.setIsPlaying(true);
    r.engine.tick();
    EXPECT_EQ(r.engine.mWowPhase, 0.0);
    EXPECT_EQ(r.engine.mWowPhaseB, 0.0);
    EXPECT_EQ(r.engine.mFlutterPhase, 0.0);
    EXPECT_EQ(r.engine.mFlutterPhaseB, 0.0);
}

TEST(ZYL0391DSPTest, SplitBlocksAgreeWithOneBlock)
{
    // Modulated, both channels apart, the shape and amount still gliding; drift off.
    auto make = []
    {
        auto r = std::make_unique<WowRun>(48000.0);
        r->set(P::kA, 50);
        r->set(P::kFa, 50);
        r->set(P::kS, 28);
        r->set(P::kSp, 180);
        return r;
    };
    const Signal in = noise(2, 5120, 10);
    auto whole = make(), split = make(), ragged = make();
    const Signal a = whole->run(in, 512);
    Signal b(2, std::vector<double>(5120));
    ZYLAudioBuffer<double> buffer(2, 4096);
    const unsigned cuts[] = {100, 412, 0, 3000, 1, 1607};
    unsigned start = 0;
    for (unsigned n : cuts)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy(in[c].begin() + start, in[c].begin() + start + n, buffer.mChannels[c]);
        split->engine.process(&buffer, &buffer, nullptr, n, false);
        for (unsigned c = 0; c < 2; ++c)
            std::copy(buffer.mChannels[c], buffer.mChannels[c] + n, b[c].begin() + start);
        start += n;
    }
    ASSERT_EQ(start, 5120u);
    const Signal d = ragged->run(in, 37);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 5120; ++i)
        {
            ASSERT_NEAR(b[c][i], a[c][i], 1e-9) << c << " " << i;
            ASSERT_NEAR(d[c][i], a[c][i], 1e-9) << c << " " << i;
        }
}

TEST(ZYL0391DSPTest, StillSubBlocksGiveTheBitsOfTheFullPath)
{
    // While nothing moves the engine leaves its resting values unrendered. A twin kept off that path
    // must give the same samples, phases and display values through rest, a rate change at rest, a
    // modulation gliding in and out, a mix change, a reset with a glide after it and a play start, at
    // every block length up to one sub-block.
    constexpr unsigned frames = 67200;
    const Signal in = noise(2, frames, 21);
    for (unsigned block : {1u, 63u, 64u, 65u, 512u})
    {
        WowRun still(96000.0), full(96000.0);
        ASSERT_EQ(still.engine.mSubBlock, 512u);
        ZYLAudioBuffer<double> a(2, block), b(2, block);
        unsigned stillBlocks = 0, movingBlocks = 0;
        for (unsigned start = 0; start < frames; start += block)
        {
            const unsigned n = std::min(block, frames - start);
            const auto at = [&](unsigned frame) { return start <= frame && frame < start + n; };
            for (WowRun* r : {&still, &full})
            {
                if (at(0))
                    r->set(P::kA, 0);
                if (at(3000))
                    r->set(P::kWfs, 5);
                if (at(9600))
                    r->set(P::kA, 30);
                if (at(19200))
                    r->set(P::kA, 0);
                if (at(36000))
                    r->set(P::kWd, 60);
                if (at(48000))
                    r->set(P::kWd, 100);
                if (at(54000))
                    r->engine.reset();
                if (at(56400))
                    r->set(P::kA, 20);
                if (at(60000))
                    r->engine.setIsPlaying(true);
                r->engine.tick();
            }
            for (unsigned c = 0; c < 2; ++c)
            {
                std::copy_n(in[c].begin() + start, n, a.mChannels[c]);
                std::copy_n(in[c].begin() + start, n, b.mChannels[c]);
            }
            (still.engine.mStillFrames >= n ? stillBlocks : movingBlocks) += 1;
            full.engine.mStillFrames = 0;
            still.engine.process(&a, &a, nullptr, n, false);
            full.engine.process(&b, &b, nullptr, n, false);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.mChannels[c][i]),
                              std::bit_cast<std::uint64_t>(b.mChannels[c][i]))
                        << "block " << block << ", channel " << c << ", frame " << start + i;
        }
        EXPECT_GT(stillBlocks, 0u) << block;
        EXPECT_GT(movingBlocks, 0u) << block;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(still.engine.mWowPhase),
                  std::bit_cast<std::uint64_t>(full.engine.mWowPhase))
            << block;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(still.engine.mFlutterPhase),
                  std::bit_cast<std::uint64_t>(full.engine.mFlutterPhase))
            << block;
        EXPECT_EQ(still.engine.mViz.mValues, full.engine.mViz.mValues) << block;
    }
}

TEST(ZYL0391DSPTest, ZeroFramesDoNothing)
{
    WowRun r(48000.0);
    r.set(P::kA, 50);
    r.runSilence(1000);
    r.set(P::kS, 100);
    const double phase = r.engine.mWowPhase;
    ZYLAudioBuffer<double> buffer(2, 16);
    buffer.mChannels[0][0] = 0.25;
    r.engine.process(&buffer, &buffer, nullptr, 0, false);
    EXPECT_EQ(r.engine.mWowPhase, phase);
    EXPECT_TRUE(r.engine.getParams()[P::kS].changed);
    EXPECT_EQ(buffer.mChannels[0][0], 0.25);
}

TEST(ZYL0391DSPTest, FloatFormRunsLongBlocksInSlicesOfTheLargestBlock)
{
    // Largest block 64: a float block of 1000 frames runs in slices and matches the double form on the
    // same input to single precision.
    WowRun reference(48000.0, 0, 2, 1000);
    ZYL0391DSP sliced(64, 48000.0, 2, 2, 0);
    for (auto* e : {&reference.engine, &sliced})
    {
        e->setParameter(P::kA, 70);
        e->setParameter(P::kSp, 90);
    }
    const Signal in = noise(2, 1000, 12);
    const Signal want = reference.run(in, 1000);
    ZYLAudioBuffer<float> buffer(2, 1000);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 1000; ++i)
            buffer.mChannels[c][i] = float(in[c][i]);
    sliced.process(&buffer, &buffer, nullptr, 1000, false);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 1000; ++i)
            ASSERT_NEAR(buffer.mChannels[c][i], want[c][i], 1e-6) << c << " " << i;
}

TEST(ZYL0391DSPTest, MonoInputFeedsBothChannelsAndNoOutputChannelsRenderNothing)
{
    ZYL0391DSP e(256, 48000.0, 1, 2, 0);
    e.setParameter(P::kA, 0);
    ZYLAudioBuffer<double> in(1, 256), out(2, 256);
    in.mChannels[0][0] = 1.0;
    e.process(&in, &out, nullptr, 256, false);
    EXPECT_EQ(out.mChannels[0][4], 1.0);
    EXPECT_EQ(out.mChannels[1][4], 1.0);

    ZYL0391DSP none(256, 48000.0, 2, 0, 0);
    ZYLAudioBuffer<double> stereo(2, 256);
    ZYLAudioBuffer<float> floats(2, 256);
    for (int b = 0; b < 40; ++b)
    {
        none.process(&stereo, &stereo, nullptr, 256, false);
        none.process(&floats, &floats, nullptr, 256, false);
    }
    EXPECT_TRUE(none.mViz.mValues.empty());
}

TEST(ZYL0391DSPTest, AudioThreadAllocatesNothing)
{
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    WowRun r(48000.0);
    r.set(P::kA, 50);
    r.set(P::kS, 28);
    r.set(P::kSp, 180);
    r.set(P::kRmo, 5);
    r.set(P::kRsd, 77);
    ZYLAudioBuffer<double> buffer(2, 512);
    ZYLAudioBuffer<float> floats(2, 512);
    r.runSilence(48000); // the display holds its 60 values from here on
    ASSERT_EQ(r.engine.mViz.mValues.size(), 60u);

    quandrel::test::AllocationCounter counter;
    const long before = cAllocationCount();
    for (int b = 0; b < 200; ++b)
    {
        if (b == 20)
            r.set(P::kRm, 1); // crossfade of sync settings
        if (b == 60)
        {
            r.engine.setIsPlaying(true); // drift reseed
            r.engine.tick();
        }
        if (b == 90)
            r.set(P::kWfs, 7);
        r.engine.process(&buffer, &buffer, nullptr, 512, false);
        r.engine.process(&floats, &floats, nullptr, 512, false);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(cAllocationCount() - before, 0);
}
