// Tests of the FIR equaliser: the identity after init, flat curves, the 75 ms crossfade and its
// gains, held curves, reset, the timing rules of both phase modes, direct versus partitioned slots,
// the window, resampling of curves given at arbitrary frequencies onto the design grid, and FIRs
// designed ahead.
#include "dsp/blocks/fir/ZYLFAMEQ.h"

#include "core/support/AllocationCounter.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

std::vector<double> flatCurve (unsigned P, double db)
{
    return std::vector<double> (P, db);
}

// A smooth presence lift: 0 dB below 1 kHz rising to +8 dB above 5 kHz.
std::vector<double> liftCurve (ZYLFAMEQ<float, double>& eq, double scale = 1.0)
{
    std::vector<double> f (eq.getFreqsLength()), c (eq.getFreqsLength());
    eq.getFreqs (f.data());
    for (size_t i = 0; i < f.size(); ++i)
        c[i] = scale * 8.0 / (1.0 + std::pow (2200.0 / std::max (f[i], 1.0), 3.0));
    return c;
}

void fillNoise (ZYLAudioBuffer<double>& b, unsigned n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (unsigned c = 0; c < b.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            b.mChannels[c][i] = dist (rng);
}

// Processes blocks of n until the crossfade has ended; returns the number of blocks.
unsigned runUntilSettled (ZYLFAMEQ<float, double>& eq, ZYLAudioBuffer<float>& buffer, unsigned n)
{
    unsigned blocks = 0;
    do
    {
        eq.processInternal (&buffer, n);
        ++blocks;
    } while (eq.isCrossfading() && blocks < 100000);
    return blocks;
}
} // namespace

TEST (ZYLFAMEQ, AfterInitTheOutputIsTheInputOrItsDelayByHalfTheLength)
{
    struct Case
    {
        unsigned L;
        bool linear;
    } cases[] = { { 4096, false }, { 4096, true }, { 256, false }, { 256, true }, { 512, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "L " << c.L << (c.linear ? " linear" : " minimum"));
        ZYLFAMEQ<float, double> eq;
        eq.init (512, fs, 2, c.L, c.linear, 1.0);
        EXPECT_EQ (eq.usesDirectFilters(), c.L <= 256);
        std::mt19937 rng (c.L);
        std::vector<double> in, out;
        ZYLAudioBuffer<double> b (2, 512);
        for (int block = 0; block < 12; ++block)
        {
            fillNoise (b, 512, rng);
            in.insert (in.end(), b.mChannels[1], b.mChannels[1] + 512);
            eq.processInternal (&b, 512);
            out.insert (out.end(), b.mChannels[1], b.mChannels[1] + 512);
        }
        const unsigned delay = c.linear ? c.L / 2 : 0;
        for (size_t t = 0; t < out.size(); ++t)
        {
            const double expected = t >= delay ? in[t - delay] : 0.0;
            if (c.linear)
                ASSERT_NEAR (out[t], expected, 1e-6) << "sample " << t; // float FFT rounding
            else
                ASSERT_EQ (out[t], expected) << "sample " << t; // the dry double samples stay
        }
    }
}

TEST (ZYLFAMEQ, CurveWithin1e6DbOfZeroIsTheIdentity)
{
    ZYLFAMEQ<float, double> eq;
    eq.init (256, fs, 1, 4096, false, 1.0);
    ZYLAudioBuffer<double> b (1, 256);
    std::mt19937 rng (1);
    fillNoise (b, 256, rng);
    eq.processInternal (&b, 256);
    auto curve = flatCurve (2048, 9.9e-7);
    curve[17] = -9.9e-7;
    eq.calcCurveWithKnownFreqs (curve.data(), 2048);
    EXPECT_TRUE (eq.newCoefs().mIsIdentity);
    eq.reset();
    for (int block = 0; block < 4; ++block)
    {
        fillNoise (b, 256, rng);
        const std::vector<double> in (b.mChannels[0], b.mChannels[0] + 256);
        eq.processInternal (&b, 256);
        for (unsigned i = 0; i < 256; ++i)
            ASSERT_EQ (b.mChannels[0][i], in[i]);
    }
    // 1e-6 dB itself is not flat.
    curve[17] = 1e-6;
    eq.calcCurveWithKnownFreqs (curve.data(), 2048);
    EXPECT_FALSE (eq.newCoefs().mIsIdentity);
}

TEST (ZYLFAMEQ, DoubleBlocksFilterAsTheSingleBlocksAcrossCurvesToAndFromTheIdentity)
{
    // The double path skips a flat minimum-phase FIR at rest: it must still take up every new curve
    // in the same block as the single-precision path and crossfade from and back to the identity
    // with the same samples (those of the single path on the rounded input).
    const struct
    {
        int block;
        double scale; // the lift curve's scale set before that block; 0: flat
    } changes[] { { 0, -1.0 }, { 3, 1.0 }, { 70, 0.0 }, { 140, 0.5 } };
    for (const unsigned L : { 4096u, 1024u })
    {
        SCOPED_TRACE (testing::Message() << "L " << L);
        ZYLFAMEQ<float, double> precise, single;
        precise.init (64, fs, 2, L, false, 1.0);
        single.init (64, fs, 2, L, false, 1.0);
        ZYLAudioBuffer<double> b (2, 64);
        ZYLAudioBuffer<float> f (2, 64);
        std::mt19937 rng (L);
        for (int block = 0; block < 220; ++block)
        {
            for (const auto& change : changes)
                if (change.block == block && change.scale != -1.0)
                {
                    auto curve = change.scale == 0.0 ? flatCurve (L / 2, 0.0) : liftCurve (precise, change.scale);
                    precise.calcCurveWithKnownFreqs (curve.data(), L / 2);
                    single.calcCurveWithKnownFreqs (curve.data(), L / 2);
                }
            fillNoise (b, 64, rng);
            const std::vector<double> in (b.mChannels[1], b.mChannels[1] + 64);
            f.fill (&b, 64);
            precise.processInternal (&b, 64);
            single.processInternal (&f, 64);
            ASSERT_EQ (precise.isCrossfading(), single.isCrossfading()) << "block " << block;
            // Where the identity is in place after the block (the block that ends a fade to it
            // included) the double samples come back as they were.
            const bool passes = precise.newCoefs().mIsIdentity && ! precise.isCrossfading();
            for (unsigned i = 0; i < 64; ++i)
            {
                if (passes)
                    ASSERT_EQ (b.mChannels[1][i], in[i]) << "block " << block << " sample " << i;
                else
                    ASSERT_EQ (b.mChannels[1][i], double (f.mChannels[1][i])) << "block " << block << " sample " << i;
            }
        }
    }
}

TEST (ZYLFAMEQ, ScaledBlocksAreTheBlocksScaledFirst)
{
    // processScaled multiplies as it converts; it must give what scaling the block and filtering it
    // gives, flat (passed through) or not, crossfading to a new curve or not, for a buffer with the
    // equaliser's channels and a mono one. A copy, where asked for, must hold what copyFrom() of the
    // filtered block gives (a mono block into every channel of a stereo copy).
    const struct
    {
        bool lift;
        bool change;
        unsigned channels;
        unsigned copyChannels;
        unsigned n;
    } rows[]{{false, false, 2, 0, 64},
             {true, false, 2, 0, 64},
             {true, false, 1, 0, 64},
             {false, false, 1, 0, 64},
             {true, false, 2, 2, 64},
             {true, true, 2, 2, 63},
             {false, false, 2, 2, 1},
             {true, false, 1, 2, 64},
             {false, true, 1, 1, 65},
             // Whole blocks: the rows of every buffer lie one after another.
             {true, false, 2, 2, 128},
             {true, true, 2, 0, 128},
             {false, true, 2, 2, 128}};
    constexpr double gain = 0.5956621435290104;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << (row.lift ? "lift" : "flat") << (row.change ? ", changing" : "") << ", "
                     << row.channels << " channels, copy " << row.copyChannels << ", n " << row.n);
        const unsigned n = row.n;
        ZYLFAMEQ<float, double> scaled, reference;
        for (auto* eq : { &scaled, &reference })
        {
            eq->init(128, fs, 2, 4096, false, 1.0);
            if (row.lift)
            {
                auto curve = liftCurve (*eq);
                eq->calcCurveWithKnownFreqs (curve.data(), 2048);
                eq->reset();
            }
        }
        ZYLAudioBuffer<double> a(row.channels, 128), b(row.channels, 128), copy(row.copyChannels, 128),
            expected(row.copyChannels, 128);
        std::mt19937 rng (row.channels);
        for (int block = 0; block < 8; ++block)
        {
            if (row.change && block == 2)
                for (auto* eq : {&scaled, &reference})
                {
                    auto curve = liftCurve(*eq, row.lift ? -0.5 : 1.0);
                    eq->calcCurveWithKnownFreqs(curve.data(), 2048);
                }
            fillNoise(a, n, rng);
            for (unsigned c = 0; c < row.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    b.mChannels[c][i] = a.mChannels[c][i] * gain;
            scaled.processScaled(&a, n, gain, row.copyChannels != 0 ? &copy : nullptr);
            reference.processInternal(&b, n);
            for (unsigned c = 0; c < row.channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ (a.mChannels[c][i], b.mChannels[c][i]) << "block " << block << " sample " << i;
            if (row.copyChannels == 0)
                continue;
            expected.copyFrom(b, n);
            for (unsigned c = 0; c < row.copyChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(copy.mChannels[c][i], expected.mChannels[c][i])
                        << "copy, block " << block << " channel " << c << " sample " << i;
        }
    }
}

TEST (ZYLFAMEQ, WindowMatchesTheKaiserFormula)
{
    // beta = 15 at 4096 taps with K = 1 (minimum phase: the falling half); 7.5 for linear phase.
    auto i0 = [] (double x) {
        double term = 1.0, sum = 1.0;
        for (int m = 1; m <= 40; ++m)
        {
            term *= x / 2.0 / m;
            sum += term * term;
        }
        return sum;
    };
    for (bool linear : { false, true })
    {
        ZYLFAMEQ<float, double> eq;
        eq.init (64, fs, 1, 4096, linear, 1.0);
        const auto& w = eq.window();
        const double beta = linear ? 7.5 : 15.0, M = 4095.0;
        for (unsigned k : { 0u, 1u, 1000u, 2047u, 2048u, 4000u, 4095u })
        {
            const double x = linear ? 2.0 * k / M - 1.0 : k / M;
            EXPECT_NEAR (w.data[k], i0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0 (beta), 1e-12)
                << (linear ? "linear " : "minimum ") << k;
        }
        if (! linear)
        {
            EXPECT_DOUBLE_EQ (w.data[0], 1.0);
            EXPECT_NEAR (w.data[4095], 1.0 / i0 (15.0), 1e-15);
        }
        else
            EXPECT_NEAR (w.data[100], w.data[4095 - 100], 1e-15);
    }
}

TEST (ZYLFAMEQ, DefaultCrossfadeTakes3600SamplesAt48kHzWithEqualPowerGains)
{
    // From the identity to a flat +6.0206 dB (a gain of 2, an impulse at tap 0): with a constant
    // input of 1 the output is (1 - r) + 2 r at position r.
    ZYLFAMEQ<float, double> eq;
    eq.init (64, fs, 2, 4096, false, 1.0);
    ZYLAudioBuffer<float> b (2, 64);
    auto setOnes = [&] {
        for (unsigned c = 0; c < 2; ++c)
            std::fill (b.mChannels[c], b.mChannels[c] + 64, 1.0f);
    };
    setOnes();
    eq.processInternal (&b, 64);
    auto curve = flatCurve (2048, 20.0 * std::log10 (2.0));
    eq.calcCurveWithKnownFreqs (curve.data(), 2048);
    EXPECT_FALSE (eq.isCrossfading());

    int reachedAt = -1;
    unsigned t = 0;
    float previous = 1.0f;
    for (int block = 0; block < 70; ++block, t += 64)
    {
        setOnes();
        eq.processInternal (&b, 64);
        const float* r = eq.crossfade().mBuffer.data;
        for (unsigned i = 0; i < 64; ++i)
        {
            ASSERT_NEAR (b.mChannels[0][i], (1.0f - r[i]) + 2.0f * r[i], 2e-6) << "sample " << t + i;
            ASSERT_GE (b.mChannels[1][i], previous - 1e-6f);
            previous = b.mChannels[1][i];
            if (reachedAt < 0 && r[i] == 1.0f)
                reachedAt = int (t + i);
        }
        if (reachedAt >= 0 && ! eq.isCrossfading())
        {
            // The swap comes in the block after the one in which the position arrived.
            EXPECT_EQ (unsigned (reachedAt) / 64 + 1, t / 64);
            break;
        }
    }
    EXPECT_EQ (reachedAt, 3600 - 1); // the 3600th sample of the crossfade is the first at 1
    EXPECT_FALSE (eq.isCrossfading());
    setOnes();
    eq.processInternal (&b, 64);
    EXPECT_NEAR (b.mChannels[0][63], 2.0f, 1e-6);
}

TEST (ZYLFAMEQ, LinearPhaseGainsAfterTheFirsFollowThePositionDelayedByHalfTheLength)
{
    // Identity (delay P) to a flat gain of 2 (an impulse of 2 at tap P): with a constant input of 1
    // the output is 1 + d, d being the position P samples earlier.
    const unsigned L = 4096, P = 2048, B = 100;
    ZYLFAMEQ<float, double> eq;
    eq.init (B, fs, 1, L, true, 1.0);
    ZYLAudioBuffer<float> b (1, B);
    for (int block = 0; block < 25; ++block) // past the identity's delay
    {
        std::fill (b.mChannels[0], b.mChannels[0] + B, 1.0f);
        eq.processInternal (&b, B);
    }
    auto curve = flatCurve (P, 20.0 * std::log10 (2.0));
    eq.calcCurveWithKnownFreqs (curve.data(), P);
    std::vector<float> positions;
    unsigned t = 0;
    do
    {
        std::fill (b.mChannels[0], b.mChannels[0] + B, 1.0f);
        eq.processInternal (&b, B);
        positions.insert (positions.end(), eq.crossfade().mBuffer.data, eq.crossfade().mBuffer.data + B);
        for (unsigned i = 0; i < B; ++i, ++t)
        {
            const float d = t >= P ? positions[t - P] : 0.0f;
            ASSERT_NEAR (b.mChannels[0][i], 1.0f + d, 1e-5) << "sample " << t;
        }
    } while (eq.isCrossfading() && t < 20000);
    // The ramp (3600 samples, 36 blocks), one block that finds it at rest, 21 blocks to count past P,
    // and the block that swaps.
    EXPECT_EQ (t, 5800u);
    EXPECT_NEAR (positions[t - P - 1], 1.0f, 0.0f);
}

TEST (ZYLFAMEQ, CurvesDuringACrossfadeAreHeldAndOnlyTheLatestCounts)
{
    ZYLFAMEQ<float, double> eq, reference;
    eq.init (128, fs, 1, 4096, false, 1.0);
    reference.init (128, fs, 1, 4096, false, 1.0);
    ZYLAudioBuffer<float> b (1, 128);
    eq.processInternal (&b, 128);
    auto first = liftCurve (eq, 1.0), second = liftCurve (eq, -0.5), third = liftCurve (eq, 0.25);
    eq.calcCurveWithKnownFreqs (first.data(), 2048);
    eq.processInternal (&b, 128);
    ASSERT_TRUE (eq.isCrossfading());
    eq.calcCurveWithKnownFreqs (second.data(), 2048);
    eq.calcCurveWithKnownFreqs (third.data(), 2048);
    EXPECT_TRUE (eq.isCurvePending());
    // reset during a crossfade changes nothing.
    eq.reset();
    EXPECT_TRUE (eq.isCrossfading());
    EXPECT_TRUE (eq.isCurvePending());
    runUntilSettled (eq, b, 128);
    EXPECT_TRUE (eq.isCurvePending()); // designed only when the next block starts
    eq.processInternal (&b, 128);
    EXPECT_FALSE (eq.isCurvePending());
    EXPECT_TRUE (eq.isCrossfading());
    reference.calcCurveWithKnownFreqs (third.data(), 2048);
    for (unsigned k = 0; k < 4096; ++k)
        ASSERT_EQ (eq.newCoefs().mCoefs.data[k], reference.newCoefs().mCoefs.data[k]) << "tap " << k;
}

TEST (ZYLFAMEQ, ResetPutsAWaitingFirInPlaceWithoutCrossfade)
{
    ZYLFAMEQ<float, double> eq;
    eq.init (128, fs, 1, 4096, false, 1.0);
    ZYLAudioBuffer<float> b (1, 128);
    eq.processInternal (&b, 128);
    auto curve = flatCurve (2048, -20.0);
    eq.calcCurveWithKnownFreqs (curve.data(), 2048);
    eq.reset();
    EXPECT_FALSE (eq.isCrossfading());
    std::fill (b.mChannels[0], b.mChannels[0] + 128, 1.0f);
    eq.processInternal (&b, 128);
    EXPECT_FALSE (eq.isCrossfading());
    for (unsigned i = 0; i < 128; ++i)
        ASSERT_NEAR (b.mChannels[0][i], 0.1f, 1e-6);
}

TEST (ZYLFAMEQ, ClearedHistoryLeavesNoTailAndKeepsTheFir)
{
    // Direct slots (128 taps) and partitioned ones (4096 taps): a click before the clear leaves
    // nothing after it, and the same click afterwards gives the same response as the first.
    const unsigned blk = 16;
    for (unsigned L : { 128u, 4096u })
    {
        ZYLFAMEQ<float, double> eq;
        eq.init (blk, fs, 1, L, false, 1.0);
        auto curve = liftCurve (eq);
        eq.calcCurveWithKnownFreqs (curve.data(), L / 2);
        ZYLAudioBuffer<double> b (1, blk);
        auto clickResponse = [&] {
            std::vector<double> out;
            for (int k = 0; k < 32; ++k)
            {
                std::fill (b.mChannels[0], b.mChannels[0] + blk, 0.0);
                b.mChannels[0][0] = k == 0 ? 1.0 : 0.0;
                eq.processInternal (&b, blk);
                out.insert (out.end(), b.mChannels[0], b.mChannels[0] + blk);
            }
            return out;
        };
        const auto first = clickResponse();
        double tail = 0.0;
        for (size_t i = blk; i < 2 * blk; ++i)
            tail = std::max (tail, std::abs (first[i]));
        EXPECT_GT (tail, 1e-6) << "L " << L; // a click rings into the next block

        std::fill (b.mChannels[0], b.mChannels[0] + blk, 0.0);
        b.mChannels[0][0] = 1.0;
        eq.processInternal (&b, blk);
        eq.clearHistory();
        std::fill (b.mChannels[0], b.mChannels[0] + blk, 0.0);
        eq.processInternal (&b, blk);
        for (unsigned i = 0; i < blk; ++i)
            ASSERT_EQ (b.mChannels[0][i], 0.0) << "L " << L << " sample " << i;
        const auto second = clickResponse();
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_NEAR (second[i], first[i], 1e-6) << "L " << L << " sample " << i;
    }
}

TEST (ZYLFAMEQ, ZeroTimingSwitchesAtOnceOrAfterHalfTheLengthInLinearPhase)
{
    struct Case
    {
        bool linear;
        unsigned L;
        unsigned block;
        unsigned expectedBlocks; // blocks processed until the new FIR is the only one
    } cases[] = {
        { false, 4096, 100, 1 }, { false, 256, 100, 1 },
        // P = 2048 more samples counted in whole blocks: 1 + ceil(2048 / 100) blocks.
        { true, 4096, 100, 22 }, { true, 256, 64, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.linear ? "linear L " : "minimum L ") << c.L);
        ZYLFAMEQ<float, double> eq;
        eq.init (c.block, fs, 1, c.L, c.linear, 1.0);
        eq.setTiming (0.0);
        ZYLAudioBuffer<float> b (1, c.block);
        eq.processInternal (&b, c.block);
        auto curve = flatCurve (c.L / 2, 6.0);
        eq.calcCurveWithKnownFreqs (curve.data(), c.L / 2);
        EXPECT_EQ (runUntilSettled (eq, b, c.block), c.expectedBlocks);
    }
}

TEST (ZYLFAMEQ, SettingTheTimingScalesTheCrossfade)
{
    for (double ms : { 10.0, 75.0, 200.0 })
    {
        ZYLFAMEQ<float, double> eq;
        eq.init (48, fs, 1, 512, false, 1.0);
        eq.setTiming (ms);
        ZYLAudioBuffer<float> b (1, 48);
        eq.processInternal (&b, 48);
        auto curve = flatCurve (256, 3.0);
        eq.calcCurveWithKnownFreqs (curve.data(), 256);
        // Ramp of ms x 48 samples, then one more block for the swap.
        const unsigned expected = unsigned (std::ceil (ms * 48.0 / 48.0)) + 1;
        EXPECT_EQ (runUntilSettled (eq, b, 48), expected) << ms << " ms";
    }
}

TEST (ZYLFAMEQ, DesignedFirFollowsTheCurveThroughThePartitionedSlots)
{
    // Minimum phase, 4096 taps: an impulse through the settled equaliser has the curve's magnitude.
    ZYLFAMEQ<float, double> eq;
    eq.init (256, fs, 1, 4096, false, 1.0);
    ZYLAudioBuffer<float> b (1, 256);
    eq.processInternal (&b, 256);
    auto curve = liftCurve (eq);
    eq.calcCurveWithKnownFreqs (curve.data(), 2048);
    eq.reset();
    std::vector<double> h;
    for (int block = 0; block < 16; ++block)
    {
        std::fill (b.mChannels[0], b.mChannels[0] + 256, 0.0f);
        if (block == 0)
            b.mChannels[0][0] = 1.0f;
        eq.processInternal (&b, 256);
        h.insert (h.end(), b.mChannels[0], b.mChannels[0] + 256);
    }
    std::vector<double> freqs (2048);
    eq.getFreqs (freqs.data());
    for (unsigned k : { 10u, 100u, 200u, 400u, 1000u, 1800u })
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < h.size(); ++n)
        {
            re += h[n] * std::cos (2.0 * M_PI * freqs[k] * double (n) / fs);
            im -= h[n] * std::sin (2.0 * M_PI * freqs[k] * double (n) / fs);
        }
        EXPECT_NEAR (20.0 * std::log10 (std::hypot (re, im)), curve[k], 0.05) << freqs[k] << " Hz";
    }
}

TEST (ZYLFAMEQ, CurveAtArbitraryFrequenciesIsSampledOnTheDesignGrid)
{
    ZYLFAMEQ<float, double> eq, reference;
    eq.init (64, fs, 1, 4096, false, 1.0);
    reference.init (64, fs, 1, 4096, false, 1.0);
    double freqs[] = { 100.0, 1000.0 }, values[] = { 0.0, 10.0 };
    eq.calcCurveWithFreqs (freqs, values, 2);
    std::vector<double> grid (2048), expected (2048);
    reference.getFreqs (grid.data());
    for (unsigned i = 0; i < 2048; ++i)
    {
        const double f = std::max (grid[i], 1.0);
        expected[i] = f <= 100.0 ? 0.0 : (f >= 1000.0 ? 10.0 : 10.0 * std::log10 (f / 100.0));
    }
    reference.calcCurveWithKnownFreqs (expected.data(), 2048);
    for (unsigned k = 0; k < 4096; ++k)
        ASSERT_NEAR (eq.newCoefs().mCoefs.data[k], reference.newCoefs().mCoefs.data[k], 1e-7) << "tap " << k;

    // Frequencies outside 1 Hz .. Nyquist are clipped in the caller's array.
    double wide[] = { 0.0, 30000.0 }, ends[] = { -3.0, 3.0 };
    eq.calcCurveWithFreqs (wide, ends, 2);
    EXPECT_EQ (wide[0], 1.0);
    EXPECT_EQ (wide[1], 24000.0);
}

TEST (ZYLFAMEQ, LengthThatIsNotAPowerOfTwoIsRefused)
{
    ZYLFAMEQ<float, double> eq;
    EXPECT_THROW (eq.init (64, fs, 1, 3000, false, 1.0), std::runtime_error);
}

TEST (ZYLFAMEQ, CurvesCrossfadesAndProcessingAllocateNothing)
{
    ASSERT_TRUE (quandrel::test::AllocationCounter::isActive());
    REQUIRE_C_ALLOCATION_COUNTING();
    for (bool linear : { false, true })
    {
        ZYLFAMEQ<float, double> eq;
        eq.init (300, fs, 2, 4096, linear, 1.0);
        ZYLAudioBuffer<double> b (2, 300);
        std::mt19937 rng (5);
        auto lift = liftCurve (eq), cut = liftCurve (eq, -1.0);
        double freqs[] = { 100.0, 1000.0, 8000.0 }, values[] = { -2.0, 3.0, 0.0 };
        const long cBefore = cAllocationCount();
        quandrel::test::AllocationCounter allocations;
        for (int block = 0; block < 80; ++block)
        {
            if (block % 20 == 1)
                eq.calcCurveWithKnownFreqs ((block / 20) % 2 ? cut.data() : lift.data(), 2048);
            if (block == 45)
                eq.calcCurveWithFreqs (freqs, values, 3);
            fillNoise (b, block % 3 == 0 ? 300 : 37, rng);
            eq.processInternal (&b, block % 3 == 0 ? 300 : 37);
        }
        eq.reset();
        EXPECT_EQ (allocations.allocations(), 0u) << (linear ? "linear" : "minimum");
        EXPECT_EQ (cAllocationCount() - cBefore, 0) << (linear ? "linear" : "minimum");
    }
}

TEST (ZYLFAMEQ, APreparedFirTakenFiltersAsItsCurveHandedOverWouldAndAnOutdatedOneIsRefused)
{
    // Partitioned and direct slots, both phase modes: the prepared FIR taken before the first block
    // lands at once, one taken later crossfades in; while a crossfade runs, and for the number of an
    // earlier preparation, nothing is taken.
    for (const unsigned L : { 4096u, 256u })
        for (const bool linear : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "L " << L << (linear ? " linear" : " minimum"));
            ZYLFAMEQ<float, double> prepared, handed;
            prepared.init (64, fs, 2, L, linear, 1.0);
            handed.init (64, fs, 2, L, linear, 1.0);
            const auto lift = liftCurve (prepared), cut = liftCurve (prepared, -1.0), half = liftCurve (prepared, 0.5);
            ZYLAudioBuffer<double> a (2, 64), b (2, 64);
            std::mt19937 rng (L);
            const auto runBlocks = [&] (int blocks)
            {
                for (int block = 0; block < blocks; ++block)
                {
                    fillNoise (a, 64, rng);
                    b.copyFrom (a, 64);
                    prepared.processInternal (&a, 64);
                    handed.processInternal (&b, 64);
                    for (unsigned c = 0; c < 2; ++c)
                        for (unsigned i = 0; i < 64; ++i)
                            ASSERT_EQ (a.mChannels[c][i], b.mChannels[c][i]) << "block " << block << " sample " << i;
                }
            };

            const unsigned first = prepared.prepareCurve (lift.data());
            ASSERT_TRUE (prepared.takePrepared (first));
            handed.calcCurveWithKnownFreqs (const_cast<double*> (lift.data()), L / 2);
            runBlocks (20);

            const unsigned second = prepared.prepareCurve (cut.data());
            EXPECT_FALSE (prepared.takePrepared (first)) << "an earlier preparation";
            prepared.calcCurveWithKnownFreqs (const_cast<double*> (half.data()), L / 2);
            handed.calcCurveWithKnownFreqs (const_cast<double*> (half.data()), L / 2);
            runBlocks (1);
            ASSERT_TRUE (prepared.isCrossfading());
            EXPECT_FALSE (prepared.takePrepared (second)) << "while a crossfade runs";
            runBlocks (120);
            ASSERT_FALSE (prepared.isCrossfading());

            ASSERT_TRUE (prepared.takePrepared (second));
            handed.calcCurveWithKnownFreqs (const_cast<double*> (cut.data()), L / 2);
            runBlocks (120);
        }
}
