// Tests of the interpolation polynomials (coefficient tables, exactness on polynomials, sample values)
// and of the fractional delay line built on them (fixed extra delays, fractional reads, reads held
// inside the history, the equalised 2x mode).
#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"
#include "dsp/blocks/delay/ZYLInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Interp = ZYLInterpolator<double>;

// The value of a polynomial through the unit tap p_k (all others 0), evaluated at x, from the
// coefficient table of the 6-point spline (rows c0..c5, columns p0..p5).
double spline6FromTable(int tap, double x)
{
    static const double table[6][6] = {
        {0, 0, 1, 0, 0, 0},
        {1.0 / 12, -2.0 / 3, 0, 2.0 / 3, -1.0 / 12, 0},
        {-1.0 / 24, 2.0 / 3, -5.0 / 4, 2.0 / 3, -1.0 / 24, 0},
        {-3.0 / 8, 13.0 / 8, -35.0 / 12, 11.0 / 4, -11.0 / 8, 7.0 / 24},
        {13.0 / 24, -8.0 / 3, 21.0 / 4, -31.0 / 6, 61.0 / 24, -1.0 / 2},
        {-5.0 / 24, 25.0 / 24, -25.0 / 12, 25.0 / 12, -25.0 / 24, 5.0 / 24},
    };
    double v = 0.0;
    for (int c = 5; c >= 0; --c)
        v = v * x + table[c][tap];
    return v;
}

// Writes n frames of f(t) for t = t0 .. t0 + n - 1 into every channel and fills the line with them.
void writeRamp(ZYLInterpolatedDelay<double>& line, ZYLAudioBuffer<double>& block, double t0, unsigned n,
               const std::function<double(double)>& f)
{
    for (unsigned c = 0; c < block.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            block.mChannels[c][i] = f(t0 + i);
    ASSERT_TRUE(line.fill(&block, n));
}
} // namespace

TEST(ZYLInterpolatorTest, SixPointSplineMatchesItsCoefficientTable)
{
    for (int tap = 0; tap < 6; ++tap)
        for (double x : {0.0, 0.125, 0.3, 0.5, 0.77, 0.999})
        {
            double p[6] = {0, 0, 0, 0, 0, 0};
            p[tap] = 1.0;
            EXPECT_NEAR(Interp::spline_6p5o(x, p), spline6FromTable(tap, x), 1e-14) << "tap " << tap << " x " << x;
        }
}

TEST(ZYLInterpolatorTest, SplinesMeetTheirSamplesAtTheIntervalEnds)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        double p[8];
        for (double& v : p)
            v = u(rng);
        EXPECT_EQ(Interp::spline_6p5o(0.0, p), p[2]);
        EXPECT_NEAR(Interp::spline_6p5o(1.0, p), p[3], 1e-13);
        EXPECT_EQ(Interp::spline_8p7o(0.0, p), p[3]);
        EXPECT_NEAR(Interp::spline_8p7o(1.0, p), p[4], 1e-13);
        // Continuity across a whole-sample step: the read just before the next sample meets it.
        EXPECT_NEAR(Interp::spline_6p5o(1.0 - 1e-9, p), Interp::spline_6p5o(0.0, p + 1), 1e-7);
    }
}

TEST(ZYLInterpolatorTest, EightPointIsExactOnPolynomialsUpToDegreeSeven)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int degree = 0; degree <= 7; ++degree)
    {
        std::vector<double> coefs(degree + 1);
        for (double& c : coefs)
            c = u(rng);
        auto poly = [&](double t) {
            double v = 0.0;
            for (int k = degree; k >= 0; --k)
                v = v * t + coefs[k];
            return v;
        };
        double p[8];
        for (int k = 0; k < 8; ++k)
            p[k] = poly(k - 3);
        for (double x : {0.0, 0.1, 0.25, 0.5, 0.618, 0.9})
            EXPECT_NEAR(Interp::spline_8p7o(x, p), poly(x), 1e-12) << "degree " << degree << " x " << x;
    }
    // Degree 8 is beyond it: the error shows.
    double p[8];
    for (int k = 0; k < 8; ++k)
        p[k] = std::pow(k - 3.0, 8);
    EXPECT_GT(std::abs(Interp::spline_8p7o(0.5, p) - std::pow(0.5, 8)), 1.0);
}

TEST(ZYLInterpolatorTest, TwoTimesPolynomialOnConstantsAndImpulse)
{
    const double ones[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_NEAR(Interp::spline_6p5o_2x(0.5, ones), 0.99999994, 1e-8);
    for (double x : {0.0, 0.2, 0.8})
        EXPECT_NEAR(Interp::spline_6p5o_2x(x, ones), 1.0, 1e-5);
    const double impulse[6] = {0, 0, 1, 0, 0, 0};
    EXPECT_GT(std::abs(Interp::spline_6p5o_2x(0.0, impulse) - 1.0), 1e-3);
}

TEST(ZYLInterpolatorTest, OversamplingFactorChoosesPolynomialAndGeometry)
{
    struct Row
    {
        unsigned factor;
        ZYLInterpolatorOS<double>::Function f;
        int kind, tapOffset;
        unsigned taps, interpDelay;
        bool oversampled;
    };
    const Row rows[] = {
        {1, &Interp::spline_8p7o, 4, 3, 8, 4, false},
        {2, &Interp::spline_6p5o_2x, 2, 2, 6, 3, true},
        {4, &Interp::spline_6p5o, 2, 2, 6, 3, false},
        {8, &Interp::spline_6p5o, 2, 2, 6, 3, false},
    };
    for (const auto& row : rows)
    {
        ZYLInterpolatedDelay<double> line;
        line.setup(row.factor, 2, 16, 96000.0, 100);
        SCOPED_TRACE(row.factor);
        EXPECT_EQ(line.mInterpolator.mInterpolate, row.f);
        EXPECT_EQ(line.mInterpolator.mKind, row.kind);
        EXPECT_EQ(line.mInterpolator.mTapOffset, row.tapOffset);
        EXPECT_EQ(line.mInterpolator.getNumTaps(), row.taps);
        EXPECT_EQ(line.mInterpDelay, row.interpDelay);
        EXPECT_EQ(line.mInterpolator.mOversampled, row.oversampled);
        EXPECT_EQ(line.mInterpolator.mEqualiser != nullptr, row.oversampled);
        EXPECT_EQ(line.mInterpolator.mFactor, row.factor);
    }
}

TEST(ZYLInterpolatedDelayTest, WholeSampleReadsLagByTheFixedExtraDelay)
{
    for (unsigned factor : {1u, 4u})
    {
        ZYLInterpolatedDelay<double> line;
        line.setup(factor, 2, 8, 48000.0, 32);
        const unsigned extra = line.mInterpDelay;
        ZYLAudioBuffer<double> block(2, 8), out(2, 8);
        for (int b = 0; b < 6; ++b)
        {
            writeRamp(line, block, 8.0 * b, 8, [](double t) { return t + 1.0; });
            for (unsigned d : {0u, 5u})
            {
                line.process(d, &out, 8);
                for (unsigned i = 0; i < 8; ++i)
                {
                    const double expected = std::max(0.0, 8.0 * b + i - d - extra + 1.0);
                    EXPECT_EQ(out.mChannels[1][i], expected) << "factor " << factor << " delay " << d;
                }
            }
        }
    }
}

TEST(ZYLInterpolatedDelayTest, FractionalReadsInterpolateBetweenSamples)
{
    // A cubic signal: both splines reproduce it (the 8-point exactly, the 6-point spline to within
    // its difference estimates), so reads at any fraction give the signal at the delayed time.
    for (unsigned factor : {1u, 4u})
    {
        ZYLInterpolatedDelay<double> line;
        line.setup(factor, 1, 16, 48000.0, 64);
        const double extra = line.mInterpDelay;
        auto f = [](double t) { return 0.01 * t + 0.002 * t * t - 1e-5 * t * t * t; };
        ZYLAudioBuffer<double> block(1, 16);
        std::vector<double> delays(16), out(16);
        for (int b = 0; b < 8; ++b)
        {
            writeRamp(line, block, 16.0 * b, 16, f);
            if (b < 5)
                continue;
            for (unsigned i = 0; i < 16; ++i)
                delays[i] = 10.0 + 0.37 * i + (i % 3) * 0.5;
            line.processDelays(0, delays.data(), out.data(), 16);
            for (unsigned i = 0; i < 16; ++i)
            {
                const double t = 16.0 * b + i - delays[i] - extra;
                EXPECT_NEAR(out[i], f(t), factor == 1 ? 1e-9 : 1e-4) << "factor " << factor << " i " << i;
            }
        }
        // Delays 2.0 and 1.999999 give nearly the same value; 0.5 lies halfway on a straight line.
        std::vector<double> two(16, 2.0), almost(16, 1.999999), outTwo(16), outAlmost(16);
        line.processDelays(0, two.data(), outTwo.data(), 16);
        line.processDelays(0, almost.data(), outAlmost.data(), 16);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_NEAR(outTwo[i], outAlmost[i], 1e-5);
    }
    ZYLInterpolatedDelay<double> line;
    line.setup(1, 1, 4, 48000.0, 16);
    ZYLAudioBuffer<double> block(1, 4);
    for (int b = 0; b < 6; ++b)
        writeRamp(line, block, 4.0 * b, 4, [](double t) { return 3.0 * t; });
    std::vector<double> half(4, 0.5), out(4);
    line.processDelays(0, half.data(), out.data(), 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], 3.0 * (20.0 + i - 0.5 - 4.0), 1e-10);
}

TEST(ZYLInterpolatedDelayTest, ReadsStayInsideTheHistoryWhateverTheDelay)
{
    // Sentinels around the ring would be read by an index outside the history; every read must give
    // a value the signal actually held (bounded by its range).
    for (unsigned factor : {1u, 2u, 4u})
    {
        ZYLInterpolatedDelay<double> line;
        line.setup(factor, 1, 8, 48000.0, 20);
        ZYLAudioBuffer<double> block(1, 8);
        for (int b = 0; b < 10; ++b)
            writeRamp(line, block, 0.0, 8, [](double) { return 1.0; });
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> delays = {-1e9, -50.0, -3.5, 1e9, 500.25, nan, inf, -inf};
        std::vector<double> out(8, 0.0);
        line.processDelays(0, delays.data(), out.data(), 8);
        for (unsigned i = 0; i < 8; ++i)
        {
            EXPECT_TRUE(std::isfinite(out[i])) << "factor " << factor << " delay " << delays[i];
            EXPECT_NEAR(out[i], 1.0, 0.01) << "factor " << factor << " delay " << delays[i];
        }
        ZYLAudioBuffer<double> whole(1, 8);
        for (unsigned d : {0u, 100000u, 4000000000u})
        {
            line.process(d, &whole, 8);
            for (unsigned i = 0; i < 8; ++i)
                EXPECT_NEAR(whole.mChannels[0][i], 1.0, 0.01) << "factor " << factor << " delay " << d;
        }
    }
}

TEST(ZYLInterpolatedDelayTest, ReadWholeGivesWhatProcessGives)
{
    // Host rate (copied runs), 2x (the polynomial at fraction 0) and 4x; block lengths that fill the
    // ring unevenly; delays inside, at the edge of and far past the history.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    for (unsigned factor : {1u, 2u, 4u})
    {
        ZYLInterpolatedDelay<double> line;
        line.setup(factor, 2, 9, 48000.0, 20);
        ZYLAudioBuffer<double> block(2, 9), viaProcess(2, 9), viaReadWhole(2, 9);
        for (unsigned n : {1u, 9u, 7u, 8u, 9u, 3u, 9u, 9u, 9u})
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    block.mChannels[c][i] = sample(random);
            ASSERT_TRUE(line.fill(&block, n));
            for (unsigned d : {0u, 3u, 25u, 4000000000u})
            {
                line.process(d, &viaProcess, n);
                line.readWhole(d, &viaReadWhole, n);
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        ASSERT_EQ(viaReadWhole.mChannels[c][i], viaProcess.mChannels[c][i])
                            << "factor " << factor << " block " << n << " delay " << d << " channel " << c
                            << " frame " << i;
            }
        }
    }
}

TEST(ZYLInterpolatedDelayTest, TwoTimesModeEqualisesAndSmoothsAWholeSampleRead)
{
    ZYLInterpolatedDelay<double> line;
    line.setup(2, 1, 16, 96000.0, 32);
    ZYLAudioBuffer<double> block(1, 16), out(1, 16);
    block.mChannels[0][0] = 1.0;
    ASSERT_TRUE(line.fill(&block, 16));
    line.process(0u, &out, 16);
    // Not the bare impulse: equalised and smoothed, but still unit gain at DC.
    double sum = 0.0;
    bool bare = true;
    for (unsigned i = 0; i < 16; ++i)
    {
        sum += out.mChannels[0][i];
        if (std::abs(out.mChannels[0][i] - (i == 3 ? 1.0 : 0.0)) > 1e-3)
            bare = false;
    }
    EXPECT_FALSE(bare);
    // Unit DC gain of the cookbook peaks and of the polynomial, up to the energy still ringing on.
    for (int b = 0; b < 40; ++b)
    {
        writeRamp(line, block, 0.0, 16, [](double) { return 0.5; });
        line.process(0u, &out, 16);
    }
    EXPECT_NEAR(out.mChannels[0][15], 0.5, 1e-6);
    EXPECT_NE(sum, 0.0);
}
