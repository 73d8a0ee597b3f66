// Tests of the ladder filter: the resonance law, slope weights, pass-through at rest, bounded
// self-oscillation above 18 dB, gain compensation, and the display curve against its formula and
// against the running filter.
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "dsp/blocks/ladder/ZYLLadderLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr unsigned block = 256;

// Runs the filter over `seconds` of the signal gen(t), returning the output (oscillator added).
std::vector<double> run(ZYLLadderFilter& filter, unsigned channels, double seconds,
                        const std::function<double(unsigned)>& gen, std::vector<double>* oscOut = nullptr)
{
    ZYLAudioBuffer<double> buf(channels, block);
    std::vector<double> out;
    const unsigned total = unsigned(seconds * fs);
    for (unsigned start = 0; start < total; start += block)
    {
        const unsigned n = std::min(block, total - start);
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < n; ++i)
                buf.mChannels[c][i] = gen(start + i);
        filter.process(&buf, n);
        for (unsigned i = 0; i < n; ++i)
        {
            const double osc = filter.mOscOutput ? filter.mOscBuffer.mChannels[0][i] : 0.0;
            out.push_back(buf.mChannels[0][i] + osc);
            if (oscOut)
                oscOut->push_back(osc);
        }
    }
    return out;
}

double rmsTail(const std::vector<double>& x, size_t count)
{
    double sum = 0.0;
    for (size_t i = x.size() - count; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / double(count));
}
} // namespace

TEST(ZYLLadderFilterTest, ResonanceLawValues)
{
    using namespace zyl_ladder;
    EXPECT_EQ(resonanceShape(0.0), 0.0);
    EXPECT_NEAR(resonanceShape(24.0), 0.807, 1e-3);
    EXPECT_NEAR(cornerRatio(0.0), 1.6086, 1e-4);
    EXPECT_NEAR(peakQ(resonanceShape(12.0), false), 0.4106, 1e-4);
    // At 0 dB the Q is the floor b, twice as wide for negative resonance.
    EXPECT_NEAR(peakQ(0.0, false), 0.172743461570277, 1e-15);
    EXPECT_NEAR(peakQ(0.0, true), 0.345486923140554, 1e-15);
    EXPECT_NEAR(sectionLossDb(1.0), 3.0103, 1e-4);
}

TEST(ZYLLadderFilterTest, SlopeWeightsFollowTheSlopeLaw)
{
    struct Row
    {
        double x;
        std::vector<double> w; // w0 .. w8 (w0 unused on the boosting side)
    };
    const double b = std::pow(10.0, 0.3) - 1.0;
    const std::vector<Row> rows = {
        {0.0, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-std::log(4.0) / std::log(25.0), {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {-std::log(2.5) / std::log(25.0), {0.25, 0.75, 0, 0, 0, 0, 0, 0, 0}},
        {-1.0, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {1.0, {0, b, b, b, b, 0, 0, 0, 0}},
        {0.125, {0, std::pow(10.0, 0.15) - 1.0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows)
    {
        ZYLResetter resetter;
        ZYLLadderFilter filter(block, fs, 1, false, 1000.0, resetter);
        filter.setSlope(row.x);
        run(filter, 1, 0.01, [](unsigned) { return 0.0; });
        for (int j = 0; j <= 8; ++j)
            EXPECT_NEAR(filter.mSlopeWeights.data[j], row.w[j], 1e-9) << "x " << row.x << " j " << j;
    }
}

TEST(ZYLLadderFilterTest, ZeroResonanceAndSlopePassAudioUnchanged)
{
    for (bool highPass : {false, true})
    {
        ZYLResetter resetter;
        ZYLLadderFilter filter(block, fs, 2, highPass, 1000.0, resetter);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> in(48000);
        for (double& v : in)
            v = u(rng);
        const auto out = run(filter, 2, 1.0, [&](unsigned i) { return in[i]; });
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], in[i], 1e-15) << "sample " << i;
        EXPECT_FALSE(filter.mOscRunning); // stopped in the first steady block
    }
}

TEST(ZYLLadderFilterTest, SelfOscillationAbove18dBIsBoundedAndCompensated)
{
    for (double sampleRate : {48000.0, 96000.0})
    {
        ZYLResetter resetter;
        ZYLLadderFilter filter(block, sampleRate, 1, false, 1000.0, resetter);
        EXPECT_EQ(filter.mOversampled, sampleRate <= 80000.0);
        filter.setReso(24.0);
        std::vector<double> osc;
        // A short burst of noise, then silence: the oscillator keeps ringing on its own.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const auto out = run(filter, 1, 3.0, [&](unsigned i) { return i < 2000 ? u(rng) : 0.0; }, &osc);
        double peak = 0.0;
        for (double v : osc)
        {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_LT(peak, 5.623413251903489 * 2.0 * 1.6); // atan limits the band state to pi / 2
        EXPECT_GT(rmsTail(osc, 4800), 0.1) << "the oscillation must sustain at " << sampleRate;
        EXPECT_NEAR(filter.mGainRamp->mOutput, std::pow(10.0, -6.0 / 20.0), 1e-9);
        EXPECT_EQ(filter.mSvfQ, 0.0);
    }
}

TEST(ZYLLadderFilterTest, OscillatorSilentAtOrBelow18dBAndStopsAfterLowering)
{
    ZYLResetter resetter;
    ZYLLadderFilter filter(block, fs, 1, false, 1000.0, resetter);
    filter.setReso(18.0);
    std::vector<double> osc;
    run(filter, 1, 0.5, [](unsigned i) { return std::sin(0.1 * i); }, &osc);
    for (double v : osc)
        ASSERT_EQ(v, 0.0);
    filter.setReso(22.0);
    run(filter, 1, 1.0, [](unsigned i) { return std::sin(0.1 * i); });
    EXPECT_TRUE(filter.mOscRunning);
    filter.setReso(10.0);
    run(filter, 1, 3.0, [](unsigned i) { return std::sin(0.1 * i); });
    EXPECT_FALSE(filter.mOscRunning);
    EXPECT_EQ(filter.mOscGain, 0.0);
}

TEST(ZYLLadderFilterTest, FreqRespAtRestIsFlatAndFollowsTheFormula)
{
    std::vector<float> grid = {20, 100, 500, 1000, 2000, 5000, 10000, 20000};
    ZYLLadderFilter::FreqRespStruct resp(grid.data(), unsigned(grid.size()), fs);
    resp.mFrequency = 1000.0f;
    ZYLLadderFilter::getFreqResp(resp);
    for (unsigned i = 0; i < grid.size(); ++i)
        EXPECT_FLOAT_EQ(resp.mOutput.data[i], 1.0f);

    // Slope -100 % on the low-pass: eight analogue first-order sections at f x 1.6086.
    resp.mSlope = -1.0f;
    ZYLLadderFilter::getFreqResp(resp);
    const double fc = 1000.0 * zyl_ladder::cornerRatio(0.0);
    for (unsigned i = 0; i < grid.size(); ++i)
    {
        const double r = grid[i] / fc;
        EXPECT_NEAR(resp.mOutput.data[i], std::pow(1.0 / std::sqrt(1.0 + r * r), 8.0), 1e-5) << grid[i];
    }
    // Slope +100 % on the high-pass: four shelves of the opposite (low-pass) kind, +24 dB at DC.
    resp.mHighPass = true;
    resp.mSlope = 1.0f;
    ZYLLadderFilter::getFreqResp(resp);
    EXPECT_NEAR(20.0 * std::log10(resp.mOutput.data[0]), 24.08, 0.05);
    EXPECT_NEAR(resp.mOutput.data[7], 1.0, 0.01);
    // Shelf flag with a cutting slope mirrors the boost.
    resp.mShelf = true;
    resp.mSlope = -1.0f;
    ZYLLadderFilter::getFreqResp(resp);
    EXPECT_NEAR(20.0 * std::log10(resp.mOutput.data[0]), -24.08, 0.05);
}

TEST(ZYLLadderFilterTest, FreqRespApproximatesTheRunningFilter)
{
    // Settings without the oscillator: the curve and the measured gain of sines agree within the
    // analogue-versus-bilinear difference at these frequencies.
    struct Row
    {
        bool highPass;
        double slope, reso;
    };
    const Row rows[] = {{false, -std::log(7.0) / std::log(25.0), 6.0}, {true, 0.0, 12.0}, {false, 0.5, -6.0}};
    const std::vector<float> probes = {250, 700, 1000, 1500, 3000};
    for (const auto& row : rows)
    {
        std::vector<float> grid = probes;
        ZYLLadderFilter::FreqRespStruct resp(grid.data(), unsigned(grid.size()), fs);
        resp.mFrequency = 1000.0f;
        resp.mSlope = float(row.slope);
        resp.mResonance = float(row.reso);
        resp.mHighPass = row.highPass;
        ZYLLadderFilter::getFreqResp(resp);
        for (unsigned k = 0; k < probes.size(); ++k)
        {
            ZYLResetter resetter;
            ZYLLadderFilter filter(block, fs, 1, row.highPass, 1000.0, resetter);
            filter.setSlope(row.slope);
            filter.setReso(row.reso);
            const double w = 2.0 * 3.141592653589793 * probes[k] / fs;
            const auto out = run(filter, 1, 0.5, [w](unsigned i) { return std::sin(w * i); });
            const double measured = rmsTail(out, 9600) * std::sqrt(2.0);
            EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(resp.mOutput.data[k]), 0.5)
                << "hp " << row.highPass << " slope " << row.slope << " reso " << row.reso << " f " << probes[k];
        }
    }
}

TEST(ZYLLadderFilterTest, StereoSlopeSectionsGiveEachChannelWhatAMonoFilterGivesBitForBit)
{
    // The slope sections of a channel pair run side by side; each channel must come out as a mono
    // filter fed the same signal gives it, for boosting and cutting slopes, with the slope moving and
    // at rest, and three channels (a pair and one alone).
    for (const double slope : {0.7, -0.5, -1.0})
    {
        SCOPED_TRACE("slope " + std::to_string(slope));
        ZYLResetter stereoResetter, monoResetter[3];
        ZYLLadderFilter stereo(block, fs, 3, false, 800.0, stereoResetter);
        std::vector<std::unique_ptr<ZYLLadderFilter>> mono;
        for (unsigned c = 0; c < 3; ++c)
            mono.push_back(std::make_unique<ZYLLadderFilter>(block, fs, 1, false, 800.0, monoResetter[c]));
        ZYLAudioBuffer<double> buf(3, block), one(1, block);
        std::vector<std::vector<double>> monoOut(3);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (int b = 0; b < 80; ++b)
        {
            // Moving for ten blocks, then left alone so that the ramps come to rest.
            const double s = slope * std::min(b + 1, 10) / 10.0;
            if (b < 10)
            {
                stereo.setSlope(s);
                stereo.setReso(6.0);
            }
            for (unsigned c = 0; c < 3; ++c)
            {
                if (b < 10)
                {
                    mono[c]->setSlope(s);
                    mono[c]->setReso(6.0);
                }
                for (unsigned i = 0; i < block; ++i)
                    buf.mChannels[c][i] = dist(rng);
                std::copy_n(buf.mChannels[c], block, one.mChannels[0]);
                mono[c]->process(&one, block);
                monoOut[c].assign(one.mChannels[0], one.mChannels[0] + block);
            }
            stereo.process(&buf, block);
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned i = 0; i < block; ++i)
                    ASSERT_EQ(buf.mChannels[c][i], monoOut[c][i]) << "block " << b << " channel " << c << " frame " << i;
        }
    }
}

TEST(ZYLLadderFilterTest, AnIdleFilterThatSkipsItsBlocksTakesUpEveryChangeAsOneThatRunsThem)
{
    // An idle filter leaves out blocks that would change nothing. The reference runs the same blocks
    // but alternates one and two channels while idle, which makes it run each of them; from the change
    // on both run alike, and every sample must agree bit for bit. A setter or a reset the skip missed
    // would leave a change out (or, after a reset, let the next one jump instead of ease).
    struct Row
    {
        const char* name;
        std::function<void(ZYLLadderFilter&, ZYLResetter&, int)> change; // called at blocks 20 to 24
    };
    const Row rows[] = {
        {"frequency",
         [](ZYLLadderFilter& f, ZYLResetter&, int b)
         {
             if (b == 20)
             {
                 f.setFreq(3000.0);
                 f.setSlope(-0.5);
             }
         }},
        {"resonance",
         [](ZYLLadderFilter& f, ZYLResetter&, int b)
         {
             if (b == 20)
                 f.setReso(21.0);
         }},
        {"slope",
         [](ZYLLadderFilter& f, ZYLResetter&, int b)
         {
             if (b == 20)
                 f.setSlope(0.6);
         }},
        {"reset, then slope",
         [](ZYLLadderFilter& f, ZYLResetter& r, int b)
         {
             if (b == 20)
                 r.reset();
             if (b == 24)
                 f.setSlope(-0.8);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ZYLResetter skipsResetter, runsResetter;
        ZYLLadderFilter skips(64, fs, 2, true, 500.0, skipsResetter),
            runs(64, fs, 2, true, 500.0, runsResetter);
        ZYLAudioBuffer<double> a(2, 64), b(2, 64), mono(1, 64);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (int k = 0; k < 60; ++k)
        {
            row.change(skips, skipsResetter, k);
            row.change(runs, runsResetter, k);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 64; ++i)
                    a.mChannels[c][i] = b.mChannels[c][i] = dist(rng);
            skips.process(&a, 64);
            if (k < 20 && k % 2 == 1)
            {
                std::copy_n(b.mChannels[0], 64, mono.mChannels[0]);
                runs.process(&mono, 64);
                std::copy_n(mono.mChannels[0], 64, b.mChannels[0]);
            }
            else
                runs.process(&b, 64);
            ASSERT_EQ(skips.mOscOutput, runs.mOscOutput) << "block " << k;
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 64; ++i)
                {
                    const double osc = skips.mOscOutput ? skips.mOscBuffer.mChannels[c][i] : 0.0;
                    const double oscRef = runs.mOscOutput ? runs.mOscBuffer.mChannels[c][i] : 0.0;
                    ASSERT_EQ(a.mChannels[c][i] + osc, b.mChannels[c][i] + oscRef)
                        << "block " << k << " channel " << c << " frame " << i;
                }
        }
    }
}
