// Tests of the emphasis band: pre followed by de returns the input once settled, the pre side has
// the peak and shelf gains asked for, and a flat band bypasses itself.
#include "dsp/blocks/ladder/ZYLLadderEmphasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// The sample rate and block size passed to the band constructors below; sample counts such as 4800
// (0.1 s) and 48000 (1 s) rest on this rate.
constexpr double fs = 48000.0;
constexpr unsigned block = 128;

// Runs pre (and, when both, de) over `seconds` of gen; returns the output of channel 0.
std::vector<double> run(ZYLLadderEmphasis& band, double seconds, bool both, const std::function<double(unsigned)>& gen)
{
    // Both channels get the same signal, though only channel 0 is collected. The index given to
    // gen restarts at 0 on each call, while the band keeps its state between calls, so a test can
    // settle a band in one run and measure it in the next.
    ZYLAudioBuffer<double> buf(2, block);
    std::vector<double> out;
    const unsigned total = unsigned(seconds * fs);
    for (unsigned start = 0; start < total; start += block)
    {
        // The last block is cut short when the total is not a multiple of 128: 0.1 s is 4800
        // samples, which makes 37 full blocks and one of 64.
        const unsigned n = std::min(block, total - start);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                buf.mChannels[c][i] = gen(start + i);
        band.processPre(&buf, n);
        if (both)
            band.processPost(&buf, n);
        out.insert(out.end(), buf.mChannels[0], buf.mChannels[0] + n);
    }
    return out;
}

// Gain of the pre side alone at one frequency. A unit sine has mean square 1/2, so the root of
// twice the output's mean square is its amplitude. The 4800-sample window holds whole cycles for
// multiples of 10 Hz (100 cycles at 1 kHz, 2 at 20 Hz), so no partial cycle skews the sum.
double sineGainDb(ZYLLadderEmphasis& band, double hz)
{
    const double w = 2.0 * 3.141592653589793 * hz / fs;
    const auto out = run(band, 0.4, false, [w](unsigned i) { return std::sin(w * i); });
    double sum = 0.0;
    // Of the 19200 samples run, the first 14400 (0.3 s) are left out, so that the filter's
    // start-up transient does not count. Band parameters should already be at rest when this is
    // called.
    for (size_t i = out.size() - 4800; i < out.size(); ++i)
        sum += out[i] * out[i];
    return 20.0 * std::log10(std::sqrt(2.0 * sum / 4800.0));
}
} // namespace

TEST(ZYLLadderEmphasisTest, PreThenDeReturnsTheInputOnceSettled)
{
    struct Row
    {
        bool lowShelf;
        double hz, reso, slope;
    };
    const Row rows[] = {{false, 1000, 12, 0}, {true, 200, 0, 1}, {false, 5000, -6, -0.5}, {true, 3000, 24, 0.7}};
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Must hold as many samples as the run below asks for: 2.0 s at 48 kHz reads indices up to
    // 95999.
    std::vector<double> noise(48000 * 2);
    for (double& v : noise)
        v = u(rng);
    for (const auto& row : rows)
    {
        ZYLResetter resetter;
        ZYLLadderEmphasis band(block, fs, 2, row.lowShelf, resetter);
        band.setParameters(row.hz, row.reso, row.slope);
        const auto out = run(band, 2.0, true, [&](unsigned i) { return noise[i]; });
        double worst = 0.0;
        for (size_t i = 48000; i < out.size(); ++i) // after the ramps have settled (0.5 s at most)
            worst = std::max(worst, std::abs(out[i] - noise[i]));
        EXPECT_LT(worst, 1e-6) << "f " << row.hz << " reso " << row.reso << " slope " << row.slope;
        // Shows that the match came from two filters cancelling, not from a band that had switched
        // itself off.
        EXPECT_FALSE(band.mBypassed);
    }
}

TEST(ZYLLadderEmphasisTest, PreSideCarriesPeakAndShelf)
{
    ZYLResetter resetter;
    ZYLLadderEmphasis peak(block, fs, 2, false, resetter);
    peak.setParameters(1000, 12, 0);
    // Silence for 0.6 s lets the parameters ease to their targets, so the sines below measure the
    // settled response.
    run(peak, 0.6, false, [](unsigned) { return 0.0; });
    EXPECT_NEAR(sineGainDb(peak, 1000), 12.0, 0.1);
    EXPECT_NEAR(sineGainDb(peak, 20000), 0.0, 0.3);

    ZYLResetter resetter2;
    ZYLLadderEmphasis shelf(block, fs, 2, true, resetter2);
    shelf.setParameters(1000, 0, 1);
    run(shelf, 0.6, false, [](unsigned) { return 0.0; });
    // A slope of 1 gives the low shelf 24 dB well below its 1 kHz corner, falling back to unity
    // well above it.
    EXPECT_NEAR(sineGainDb(shelf, 20), 24.0, 0.3);
    EXPECT_NEAR(sineGainDb(shelf, 15000), 0.0, 0.3);
}

TEST(ZYLLadderEmphasisTest, FlatBandBypassesItselfAfterSettling)
{
    ZYLResetter resetter;
    ZYLLadderEmphasis band(block, fs, 2, true, resetter);
    band.setParameters(500, 6, 0.3);
    run(band, 0.6, true, [](unsigned i) { return std::sin(0.01 * i); });
    band.setParameters(500, 0, 0);
    // Setting flat parameters does not bypass the band at once; that happens during processing,
    // after the old gains have eased out.
    EXPECT_FALSE(band.mBypassed);
    run(band, 1.0, true, [](unsigned i) { return std::sin(0.01 * i); });
    EXPECT_TRUE(band.mBypassed);
    const auto out = run(band, 0.1, true, [](unsigned i) { return 0.25 * std::cos(0.02 * i); });
    // Exact equality, because a bypassed band must leave the samples untouched on both the pre and
    // the de side; even a flat filter could round.
    for (unsigned i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.25 * std::cos(0.02 * i));
}

TEST(ZYLLadderEmphasisTest, BothBandsTogetherGiveWhatEachBandGivesInTurn)
{
    // Settings for (low, high): frequency, resonance dB, slope. Both move once, a quarter second in,
    // so that the bands run sample by sample while they ease and block-wise before and after; the
    // fourth row turns a band flat, so that it bypasses itself, the fifth both, and the last starts
    // with both bypassed and brings one back. Three channels: a pair and one alone.
    struct Setting
    {
        double f, r, x;
    };
    // low0 and high0 apply from the first block, low1 and high1 from the change on.
    struct Row
    {
        Setting low0, high0, low1, high1;
    };
    const Row rows[] = {{{200, 6, 0}, {5000, 6, 0}, {300, 9, 0}, {4000, -6, 0}},
                        {{200, 6, 0.5}, {5000, -3, -0.5}, {200, 6, 0.5}, {5000, -3, 0.25}},
                        {{200, 0, 0}, {5000, 6, 0}, {200, 0, 0}, {5000, 6, 0}},
                        {{150, 12, 0}, {8000, 3, 0}, {150, 0, 0}, {8000, 3, 0}},
                        {{150, 12, 0}, {8000, 3, 0}, {150, 0, 0}, {8000, 0, 0}},
                        {{200, 0, 0}, {5000, 0, 0}, {200, 6, 0}, {5000, 0, 0}}};
    for (const auto& row : rows)
    {
        ZYLResetter resetter;
        // low and high go through the joint call, lowApart and highApart through the separate
        // ones. The two pairs are built and set alike, so a difference in output can come only
        // from how they are run.
        ZYLLadderEmphasis low(block, fs, 3, true, resetter), high(block, fs, 3, false, resetter);
        ZYLLadderEmphasis lowApart(block, fs, 3, true, resetter), highApart(block, fs, 3, false, resetter);
        ZYLAudioBuffer<double> together(3, block), apart(3, block);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        for (unsigned b = 0; b < unsigned(0.8 * fs) / block; ++b)
        {
            // The change falls on a whole block: 12000 / 128 truncates to 93, so it comes at
            // sample 11904, out of 300 blocks in all.
            const bool second = b >= unsigned(0.25 * fs) / block;
            if (b == 0 || b == unsigned(0.25 * fs) / block)
                for (auto* pair : {&low, &lowApart})
                    pair->setParameters(second ? row.low1.f : row.low0.f, second ? row.low1.r : row.low0.r,
                                        second ? row.low1.x : row.low0.x);
            if (b == 0 || b == unsigned(0.25 * fs) / block)
                for (auto* pair : {&high, &highApart})
                    pair->setParameters(second ? row.high1.f : row.high0.f,
                                        second ? row.high1.r : row.high0.r,
                                        second ? row.high1.x : row.high0.x);
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned i = 0; i < block; ++i)
                    together.mChannels[c][i] = apart.mChannels[c][i] = noise(rng);
            // The last argument picks the half: true matches processPre on low then high, false
            // matches processPost in that same order. Bit-for-bit equality depends on keeping this
            // order in the separate calls.
            ZYLLadderEmphasis::processBands(low, high, &together, block, true);
            lowApart.processPre(&apart, block);
            highApart.processPre(&apart, block);
            // Something non-linear between the halves, as the stages are.
            for (auto* buf : {&together, &apart})
                for (unsigned c = 0; c < 3; ++c)
                    for (unsigned i = 0; i < block; ++i)
                        buf->mChannels[c][i] = std::tanh(buf->mChannels[c][i]);
            ZYLLadderEmphasis::processBands(low, high, &together, block, false);
            lowApart.processPost(&apart, block);
            highApart.processPost(&apart, block);
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned i = 0; i < block; ++i)
                    ASSERT_EQ(together.mChannels[c][i], apart.mChannels[c][i])
                        << "row " << (&row - rows) << " block " << b << " channel " << c << " sample " << i;
            // Compared after each block, so both pairs must enter and leave bypass on the same
            // block, not merely end in the same state.
            ASSERT_EQ(low.mBypassed, lowApart.mBypassed);
            ASSERT_EQ(high.mBypassed, highApart.mBypassed);
        }
    }
}
