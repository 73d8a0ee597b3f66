// Tests of the tilt equaliser: length scaling by sample rate, the tilt curves and their scaling
// below 12 dB, the weighting curve and the loudness offset, the emphasis pair whose curves are
// dB mirrors and whose FIRs in series give back the input, and tilts worked out ahead.
#include "dsp/blocks/tilt/ZYLTiltEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Tilt = ZYLTiltEQ<float, double>;

// The curve without its offset, in dB.
std::vector<double> shapeDb (Tilt& t, double tiltDb)
{
    const double offset = t.setTilt (tiltDb);
    std::vector<double> c (t.curveDb().data, t.curveDb().data + t.mNumPoints);
    for (auto& v : c)
        v -= offset;
    return c;
}

double weightedRms (const Tilt& t, const double* curveDb)
{
    double s = 0.0;
    for (unsigned i = 0; i < t.mNumPoints; ++i)
    {
        const double v = t.weighting().data[i] * std::pow (10.0, curveDb[i] / 20.0);
        s += v * v;
    }
    return std::sqrt (s / t.mNumPoints);
}

unsigned indexOf (const Tilt& t, double hz)
{
    return unsigned (std::lround (hz * t.mFirLength / 48000.0));
}
} // namespace

TEST (ZYLTiltEQ, LengthScalesWithTheSampleRate)
{
    const struct
    {
        double rate;
        unsigned expected;
    } cases[] = { { 44100, 4096 }, { 48000, 4096 }, { 88200, 8192 }, { 96000, 8192 }, { 176400, 16384 }, { 192000, 16384 } };
    for (const auto& c : cases)
        EXPECT_EQ (Tilt::scaledLength (c.rate, 4096), c.expected) << c.rate;
    Tilt t (64, 2, 96000.0, 4096, 1.0f);
    EXPECT_EQ (t.mFirLength, 8192u);
    EXPECT_EQ (t.mNumPoints, 4096u);
    EXPECT_EQ (t.eq().getFreqsLength(), 4096u);
    EXPECT_DOUBLE_EQ (t.freqs().data[1], 96000.0 / 8192.0);
}

TEST (ZYLTiltEQ, ZeroTiltIsTheIdentity)
{
    Tilt t (64, 2, 48000.0, 4096, 1.0f);
    EXPECT_EQ (t.setTilt (0.0), 0.0);
    for (unsigned i = 0; i < t.mNumPoints; ++i)
        ASSERT_EQ (t.curveDb().data[i], 0.0);
    EXPECT_TRUE (t.eq().newCoefs().mIsIdentity);
}

TEST (ZYLTiltEQ, CurveShapesAndTheirScaling)
{
    Tilt t (64, 1, 48000.0, 4096, 1.0f);
    const auto six = shapeDb (t, 6.0), twelve = shapeDb (t, 12.0), minusTwelve = shapeDb (t, -12.0),
               twentyFour = shapeDb (t, 24.0);
    for (unsigned i = 0; i < t.mNumPoints; ++i)
    {
        ASSERT_NEAR (six[i], 0.5 * twelve[i], 1e-12) << "point " << i;
        ASSERT_NEAR (minusTwelve[i], -twelve[i], 1e-12) << "point " << i;
    }
    // Positive tilts raise the highs. At 40960 Hz the grid steps by 10 Hz, so 20 Hz and 20 kHz are grid
    // points, where the 12 dB curve has closed forms (g = 10^(-12/20)): -10 log10(1/2 + g^3) at 20 Hz
    // and -10 log10(g^2 (1 + 1/sqrt 2)) at 20 kHz.
    {
        Tilt grid10Hz (64, 1, 40960.0, 4096, 1.0f);
        const auto curve = shapeDb (grid10Hz, 12.0);
        const double g = std::pow (10.0, -12.0 / 20.0);
        EXPECT_DOUBLE_EQ (grid10Hz.freqs().data[2], 20.0);
        EXPECT_NEAR (curve[2], -10.0 * std::log10 (0.5 + g * g * g), 1e-9);
        EXPECT_NEAR (curve[2000], -10.0 * std::log10 (g * g * (1.0 + 1.0 / std::sqrt (2.0))), 1e-9);
    }
    for (unsigned i = 2; i < t.mNumPoints; ++i)
        ASSERT_GE (twelve[i], twelve[i - 1]) << "point " << i;
    // 24 dB is steeper, not a scaled 12 dB.
    const unsigned k1 = indexOf (t, 100.0), k2 = indexOf (t, 10000.0);
    EXPECT_GT (std::abs (twentyFour[k2] - twentyFour[k1]), 2.0 * std::abs (twelve[k2] - twelve[k1]) + 0.5);
}

TEST (ZYLTiltEQ, WeightingPeaksInTheLowMidsAndTheOffsetKeepsTheWeightedLevel)
{
    Tilt t (64, 1, 48000.0, 4096, 1.0f);
    const auto& w = t.weighting();
    unsigned peak = 1;
    for (unsigned i = 1; i < t.mNumPoints; ++i)
        if (w.data[i] > w.data[peak])
            peak = i;
    EXPECT_GE (t.freqs().data[peak], 250.0);
    EXPECT_LE (t.freqs().data[peak], 550.0);
    EXPECT_LT (w.data[indexOf (t, 50.0)], 0.5 * w.data[peak]);
    EXPECT_LT (w.data[indexOf (t, 8000.0)], 0.5 * w.data[peak]);
    // Value at 1 kHz from the formula.
    const double f = t.freqs().data[indexOf (t, 1000.0)];
    const double expected = std::sqrt (1 / (std::pow (63 / f, 2.7) + 1)) * std::sqrt (1 / (std::pow (500 / f, 2.0) + 1))
                            * std::sqrt (1 / (std::pow (f / 5000, 4.8) + 1)) * std::sqrt (1 / (std::pow (f / 100, 1.5) + 1));
    EXPECT_NEAR (w.data[indexOf (t, 1000.0)], expected, 1e-15);

    std::vector<double> flat (t.mNumPoints, 0.0);
    const double reference = weightedRms (t, flat.data());
    for (double e : { -24.0, -6.0, 3.0, 12.0, 18.0 })
    {
        const double offset = t.setTilt (e);
        EXPECT_NEAR (weightedRms (t, t.curveDb().data), reference, reference * 1e-12) << e << " dB";
        // Tilting up the highs lowers the level elsewhere, and the reverse.
        EXPECT_EQ (offset < 0.0, e > 0.0) << e << " dB";
    }
    // +e and -e are not mirrors once each has its own offset.
    const double up = t.setTilt (12.0), down = t.setTilt (-12.0);
    EXPECT_GT (std::abs (up + down), 0.1);
}

TEST (ZYLTiltEQ, EmphasisPairMirrorsAndCancelsInSeries)
{
    // Pre-emphasis and de-emphasis at 4096 taps, window parameter 0.1, as the chain uses them.
    const unsigned B = 256;
    Tilt pre (B, 1, 48000.0, 4096, 0.1f), de (B, 1, 48000.0, 4096, 0.1f);
    const double e = 9.0;
    const double offset = pre.setTilt (e);
    de.setTiltWithOffset (-e, -offset);
    for (unsigned i = 0; i < pre.mNumPoints; ++i)
        ASSERT_NEAR (de.curveDb().data[i], -pre.curveDb().data[i], 1e-12) << "point " << i;
    pre.eq().reset();
    de.eq().reset();

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    ZYLAudioBuffer<double> b (1, B);
    std::vector<double> in, out;
    for (int block = 0; block < 96; ++block)
    {
        for (unsigned i = 0; i < B; ++i)
            b.mChannels[0][i] = dist (rng);
        in.insert (in.end(), b.mChannels[0], b.mChannels[0] + B);
        pre.eq().processInternal (&b, B);
        de.eq().processInternal (&b, B);
        out.insert (out.end(), b.mChannels[0], b.mChannels[0] + B);
    }
    EXPECT_FALSE (pre.eq().isCrossfading());
    double worst = 0.0, power = 0.0, errorPower = 0.0;
    for (size_t t = 8192; t < out.size(); ++t)
    {
        worst = std::max (worst, std::abs (out[t] - in[t]));
        power += in[t] * in[t];
        errorPower += (out[t] - in[t]) * (out[t] - in[t]);
    }
    // Two minimum-phase FIRs with opposite log magnitudes have opposite phases too; what remains is
    // the windowing, the truncation to 4096 taps and float arithmetic (measured: largest error 1.0e-5
    // on noise of +-0.5, error level -96 dB).
    EXPECT_LT (worst, 3e-5);
    EXPECT_LT (10.0 * std::log10 (errorPower / power), -85.0);
}

TEST (ZYLTiltEQ, APreparedTiltIsTakenBySettingItsValuesAndGivesWhatWorkingThemOutGives)
{
    // Prepared for one setting, set to that or to another: offset, curve and filtering are those of
    // a tilt that was never prepared.
    const struct
    {
        double preparedDb;
        bool computedOffset;
        double preparedOffsetDb, setDb, setOffsetDb;
    } cases[] = { { 7.0, true, 0.0, 7.0, 0.0 },     { 7.0, true, 0.0, 5.0, 0.0 },     { 30.0, true, 0.0, 30.0, 0.0 },
                  { -14.0, false, 1.5, -14.0, 1.5 }, { -14.0, false, 1.5, -14.0, 2.0 }, { 0.0, true, 0.0, -0.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.preparedDb << " dB prepared, " << c.setDb << " dB set");
        Tilt prepared (64, 2, 48000.0, 4096, 1.0f), plain (64, 2, 48000.0, 4096, 1.0f);
        if (c.computedOffset)
        {
            (void) prepared.prepareTilt (c.preparedDb);
            EXPECT_EQ (prepared.setTilt (c.setDb), plain.setTilt (c.setDb));
        }
        else
        {
            prepared.prepareTiltWithOffset (c.preparedDb, c.preparedOffsetDb);
            prepared.setTiltWithOffset (c.setDb, c.setOffsetDb);
            plain.setTiltWithOffset (c.setDb, c.setOffsetDb);
        }
        for (unsigned i = 0; i < plain.mNumPoints; ++i)
            ASSERT_EQ (prepared.curveDb().data[i], plain.curveDb().data[i]) << i;
        ZYLAudioBuffer<double> a (2, 64), b (2, 64);
        std::mt19937 rng (9);
        std::uniform_real_distribution<double> dist (-0.5, 0.5);
        for (int block = 0; block < 100; ++block)
        {
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned i = 0; i < 64; ++i)
                    a.mChannels[ch][i] = b.mChannels[ch][i] = dist (rng);
            prepared.eq().processInternal (&a, 64);
            plain.eq().processInternal (&b, 64);
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned i = 0; i < 64; ++i)
                    ASSERT_EQ (a.mChannels[ch][i], b.mChannels[ch][i]) << "block " << block << " sample " << i;
        }
    }
}
