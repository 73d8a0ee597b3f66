// Tests of the tube stage's block path in the high-quality engine: the output stays aligned with the
// oversampler's latency whether the stage is active, crossfading or inactive (mono buffers too), the
// transfer curves run on the single-precision copies at the raised rate (no aliasing), and silence
// decays once the bias rests.
#include "TubeStageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace tube_test;
using Tube = ZYL0717AnalogTube;

namespace
{
constexpr float noNoise = -std::numeric_limits<float>::infinity();

// The lag (0 .. maxLag) at which output best matches input.
unsigned correlationPeak (const std::vector<double>& in, const std::vector<double>& out, unsigned maxLag)
{
    unsigned best = 0;
    double bestValue = -1.0;
    for (unsigned lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = lag; i < out.size(); ++i)
            sum += out[i] * in[i - lag];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Magnitude of the DFT of x at frequency hz.
double magnitudeAt (const std::vector<double>& x, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * std::numbers::pi * hz * i / rate);
    return 2.0 * std::abs (sum) / x.size();
}
} // namespace

TEST (ZYL0717AnalogTubeOversampledTest, OutputStaysAlignedWithTheOversamplerLatency)
{
    struct Row
    {
        double rate;
        int mode;
        unsigned bufferChannels;
        int factor;
    };
    const Row rows[] { { 96000, 4, 2, 8 }, { 96000, 8, 2, 8 }, { 192000, 4, 2, 4 }, { 192000, 8, 2, 4 },
                       { 96000, 4, 1, 8 } };
    constexpr unsigned n = 1024;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " Hz, mode " + std::to_string (row.mode) + ", "
                      + std::to_string (row.bufferChannels) + " channel(s)");
        TubeStage s (row.rate, 2, true, n);
        auto& t = s.tube;
        ASSERT_EQ (t.mOversampler->mFactor, row.factor);
        const unsigned latency = t.mOversampler->mLatency;
        ASSERT_GT (latency, 0u);
        t.param (Tube::Mode).set (static_cast<float> (row.mode));
        t.param (Tube::NoiseLevel).set (noNoise);
        ZYL0585DSP::CalcGR gr (n, 2);
        ZYLAudioBuffer<double> buffer (row.bufferChannels, n);
        std::mt19937 engine (7u);
        std::uniform_real_distribution<double> uniform (-0.3, 0.3);

        // Runs blocks and returns the channel-0 input and output of the last `count` of them.
        const auto run = [&] (unsigned blocks, unsigned count, std::vector<double>& in, std::vector<double>& out) {
            in.clear();
            out.clear();
            for (unsigned b = 0; b < blocks; ++b)
            {
                for (unsigned c = 0; c < row.bufferChannels; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        buffer.mChannels[c][i] = uniform (engine);
                const std::vector<double> block (buffer.mChannels[0], buffer.mChannels[0] + n);
                s.process (buffer, gr, n);
                if (b + count >= blocks)
                {
                    in.insert (in.end(), block.begin(), block.end());
                    out.insert (out.end(), buffer.mChannels[0], buffer.mChannels[0] + n);
                }
            }
        };
        std::vector<double> in, out;
        run (40, 4, in, out);
        EXPECT_TRUE (t.mBypass.mValue && ! t.mBypass.mFading);
        EXPECT_EQ (correlationPeak (in, out, 3 * latency), latency) << "active";

        t.param (Tube::Amount).set (0.0f);
        run (6, 4, in, out);
        EXPECT_TRUE (t.mBypass.mFading);
        EXPECT_EQ (correlationPeak (in, out, 3 * latency), latency) << "crossfading";

        run (static_cast<unsigned> (row.rate / n), 4, in, out);
        ASSERT_FALSE (t.mBypass.mValue || t.mBypass.mFading);
        for (std::size_t i = latency; i < out.size(); ++i)
            ASSERT_EQ (out[i], in[i - latency]) << "inactive, sample " << i;
    }
}

TEST (ZYL0717AnalogTubeOversampledTest, TransferCurvesRunOnTheSinglePrecisionCopiesAtTheRaisedRate)
{
    constexpr double rate = 96000.0;
    constexpr unsigned n = 960, blocks = 30;
    constexpr double tone = 7000.0, alias = 5000.0; // harmonics folded about 48 kHz land on 5 kHz + 7k
    // The 12AX7's middle band is shelved down at 7 kHz: it needs a louder tone to clip.
    for (const auto& [mode, peak] : { std::pair { Tube::TubeEL34Hi, 1.5 }, std::pair { Tube::Tube12AX7, 6.0 } })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        double aliasLevel[2] {};
        for (bool oversampled : { false, true })
        {
            TubeStage s (rate, 2, oversampled, n);
            s.tube.param (Tube::Mode).set (static_cast<float> (mode));
            s.tube.param (Tube::Amount).set (2.0f);
            s.tube.param (Tube::NoiseLevel).set (noNoise);
            ZYL0585DSP::CalcGR gr (n, 2);
            ZYLAudioBuffer<double> buffer (2, n);
            std::vector<double> out;
            for (unsigned b = 0; b < blocks; ++b)
            {
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        buffer.mChannels[c][i] = peak * std::sin (2.0 * std::numbers::pi * tone * (b * n + i) / rate);
                s.process (buffer, gr, n);
                if (b >= blocks - 10)
                    out.insert (out.end(), buffer.mChannels[0], buffer.mChannels[0] + n);
            }
            const double fundamental = magnitudeAt (out, tone, rate);
            ASSERT_GT (fundamental, 0.1);
            aliasLevel[oversampled] = magnitudeAt (out, alias, rate) / fundamental;
        }
        // At the host rate the folded harmonics are plainly there; at the raised rate they are gone.
        EXPECT_GT (aliasLevel[0], 1e-3);
        EXPECT_LT (aliasLevel[1], aliasLevel[0] / 100.0);
    }

    // With the float copies of a mode's residuals zeroed (after the first block, which loads the
    // mode) the colouring vanishes: at bias 0 in "6L6 Med" the offset is 0, so nothing else feeds
    // the meter.
    float meter[2] {};
    for (int zeroed = 0; zeroed < 2; ++zeroed)
    {
        TubeStage s (rate, 2, true, n);
        s.tube.param (Tube::Mode).set (static_cast<float> (Tube::Tube6L6Med));
        ZYL0585DSP::CalcGR gr (n, 2);
        ZYLAudioBuffer<double> buffer (2, n);
        for (unsigned b = 0; b < 20; ++b)
        {
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.mChannels[c][i] = 0.8 * std::sin (2.0 * std::numbers::pi * 300.0 * (b * n + i) / rate);
            s.process (buffer, gr, n);
            if (zeroed == 1 && b == 0)
            {
                std::fill_n (s.tube.mPrimaryFloat.data, s.tube.mPrimaryFloat.size, 0.0f);
                std::fill_n (s.tube.mSecondaryFloat.data, s.tube.mSecondaryFloat.size, 0.0f);
            }
        }
        const float* feed = s.tube.mTHD->mBuffer.mChannels[0];
        meter[zeroed] = *std::max_element (feed, feed + n);
    }
    EXPECT_GT (meter[0], 1e-3f);
    EXPECT_LT (meter[1], 1e-4f * meter[0]);
}

TEST (ZYL0717AnalogTubeOversampledTest, SilenceDecaysOnceTheBiasRests)
{
    constexpr unsigned n = 1024;
    constexpr double rate = 96000.0;
    for (int mode = 0; mode <= 8; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        TubeStage s (rate, 2, true, n);
        s.tube.param (Tube::Mode).set (static_cast<float> (mode));
        s.tube.param (Tube::NoiseLevel).set (noNoise);
        ZYL0585DSP::CalcGR gr (n, 2);
        ZYLAudioBuffer<double> buffer (2, n);
        const auto& bias = mode == Tube::Tube12AX7 ? s.tube.mTremTube.mBias : s.tube.mBias;
        const auto silentBlock = [&] {
            for (unsigned c = 0; c < 2; ++c)
                std::fill_n (buffer.mChannels[c], n, 0.0);
            s.process (buffer, gr, n);
        };
        unsigned block = 0;
        for (; block < 3 || bias.mEasing; ++block)
        {
            if (block == 3)
                s.tube.param (Tube::Bias).set (1.0f);
            silentBlock();
            ASSERT_LT (block, 200u);
        }
        for (unsigned i = 0; i < rate / n + 1; ++i)
            silentBlock();
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                ASSERT_LT (std::abs (buffer.mChannels[c][i]), 1e-5) << i; // -100 dBFS
    }
}
