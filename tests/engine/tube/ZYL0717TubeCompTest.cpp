// Tests of the tube's gain curves: the follower coefficients and the level it tracks, the curve lookup at
// the ends of the envelope range (never the unweighted last entry), the pow offset, rows left alone
// without curves, and paired channels giving the results of single ones.
#include "dsp/engine/tube/ZYL0717TubeComp.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYLControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Comp = ZYL0717TubeComp;

double dbToGain (double db) { return std::exp (0.11512925464970228 * db); }

// Linear interpolation of the first 55 entries at index, held at entry 54 above it.
double curveAt (const double* table, double index)
{
    if (index >= 54.0)
        return table[54];
    const auto k = static_cast<unsigned> (index);
    return table[k] + (index - k) * (table[k + 1] - table[k]);
}
} // namespace

TEST (ZYL0717TubeCompTest, FollowerCoefficientsSettleTo5PercentInTheirTimes)
{
    Comp comp (64, 48000.0, 2);
    EXPECT_NEAR (std::pow (comp.mAttack, 0.00066 * 48000.0), 0.05, 1e-12);
    EXPECT_NEAR (std::pow (comp.mRelease, 0.02 * 48000.0), 0.05, 1e-12);
    EXPECT_EQ (comp.mStates, std::vector<double> (2, 1.9952623149688793));
    EXPECT_EQ (comp.mPreCurve, Comp::tube_5751_lo_pre);
}

TEST (ZYL0717TubeCompTest, CurvesReadAtTheEnvelopeLevelWithThePowOffset)
{
    struct Row
    {
        double envelope, index; // linear level, expected curve index
    };
    const Row rows[] { { 0.0039810717055349725, 0.282006430392414 }, // -48 dB, a silent channel
                       { 1.9952623149688793, 54.282006430392414 },   // +6 dB reads entry 54
                       { 0.1, 28.282006430392414 } };
    Comp comp (8, 48000.0, 2);
    comp.setCurves (Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow, 6.0);
    for (const auto& row : rows)
    {
        for (unsigned i = 0; i < 8; ++i)
            comp.mEnvelope.data[i] = row.envelope;
        comp.calcComps (1, 8);
        EXPECT_NEAR (comp.mPre.mChannels[1][5], dbToGain (curveAt (Comp::tube_6L6_pre, row.index)), 1e-9) << row.index;
        EXPECT_NEAR (comp.mPost.mChannels[1][5], dbToGain (curveAt (Comp::tube_6L6_post, row.index)), 1e-9) << row.index;
        EXPECT_NEAR (comp.mPow.mChannels[1][5], dbToGain (curveAt (Comp::tube_6L6_pow, row.index) + 6.0), 1e-9)
            << row.index;
        EXPECT_EQ (comp.mPre.mChannels[0][5], 1.0); // other channels untouched
    }

    comp.reset();
    comp.setCurves (nullptr, nullptr, nullptr, 0.0);
    comp.mEnvelope.data[0] = 0.5;
    comp.calcComps (0, 1);
    EXPECT_EQ (comp.mPre.mChannels[0][0], 1.0);
    EXPECT_EQ (comp.mPow.mChannels[0][0], 1.0);
    EXPECT_EQ (comp.mEnvelope.data[0], 0.5);
}

TEST (ZYL0717TubeCompTest, FollowerSettlesTo5PercentIn066MsRisingAnd20MsFalling)
{
    // From -48 dB to +6 dB (an input far above, held there) and back (silence, held at -48 dB).
    struct Row
    {
        double from, input, to, ms;
    };
    const Row rows[] { { Comp::floorEnvelope, 10.0, Comp::restingEnvelope, 0.66 },
                       { Comp::restingEnvelope, 0.0, Comp::floorEnvelope, 20.0 } };
    constexpr double rate = 48000.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.ms);
        Comp comp (2048, rate, 1);
        const std::vector<double> x (2048, row.input);
        double state = row.from;
        comp.track (x.data(), state, 2048);
        const auto remaining = [&] (unsigned i) { return std::abs (comp.mEnvelope.data[i] - row.to) / std::abs (row.from - row.to); };
        const auto settled = static_cast<unsigned> (std::ceil (row.ms * rate / 1000.0));
        EXPECT_GT (remaining (settled - 2), 0.05); // sample i is the value after i + 1 steps
        EXPECT_LE (remaining (settled - 1), 0.05 + 1e-12);
        EXPECT_EQ (state, comp.mEnvelope.data[2047]);
    }
}

TEST (ZYL0717TubeCompTest, PairedFollowersAndCurvesGiveTheResultsOfSingleOnes)
{
    // Block lengths around the vector widths, in rows of exactly the block's length (the pair's rows
    // lie one after the other and share the exponential's calls) and in longer rows (one call each),
    // with every set of curves a mode has (the rows the exponential runs over differ).
    struct Case
    {
        unsigned maxBlock, n;
    };
    struct Curves
    {
        const double *pre, *post, *pow;
    };
    const Case cases[] { { 1, 1 }, { 64, 63 }, { 64, 64 }, { 72, 65 }, { 300, 300 }, { 512, 512 } };
    const Curves curveSets[] { { Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow },
                               { Comp::tube_6L6_pre, Comp::tube_6L6_post, nullptr },
                               { nullptr, nullptr, Comp::tube_6L6_pow } };
    for (const auto& row : cases)
        for (const auto& curves : curveSets)
        {
            SCOPED_TRACE (::testing::Message() << "maxBlock " << row.maxBlock << ", n " << row.n << ", curves"
                                               << (curves.pre != nullptr ? " pre post" : "")
                                               << (curves.pow != nullptr ? " pow" : ""));
            const unsigned n = row.n;
            // The two inputs one after the other, as the stage's rows of a block that fills their stride.
            std::vector<double> x (2 * n);
            double* x0 = x.data();
            double* x1 = x0 + n;
            for (unsigned i = 0; i < n; ++i)
            {
                x0[i] = 0.9 * std::sin (0.03 * i) * std::exp (-0.01 * i);
                x1[i] = i % 50 < 10 ? 1.5 : 0.001;
            }
            Comp paired (row.maxBlock, 48000.0, 2), single (row.maxBlock, 48000.0, 2);
            for (auto* comp : { &paired, &single })
                comp->setCurves (curves.pre, curves.post, curves.pow, 12.0);
            paired.trackPair (x0, x1, paired.mStates[0], paired.mStates[1], n);
            paired.calcCompsPair (0, n);
            for (unsigned c = 0; c < 2; ++c)
            {
                single.track (c == 0 ? x0 : x1, single.mStates[c], n);
                single.calcComps (c, n);
                EXPECT_EQ (paired.mStates[c], single.mStates[c]);
                for (const auto rows : { &Comp::mPre, &Comp::mPost, &Comp::mPow })
                    for (unsigned i = 0; i < n; ++i)
                        ASSERT_EQ ((paired.*rows).mChannels[c][i], (single.*rows).mChannels[c][i]) << c << " " << i;
            }
        }
}

TEST (ZYL0717TubeCompTest, FollowerTracksTheMagnitudeAsTheClipKernelHoldsIt)
{
    // The level the follower tracks is |x| within -48 .. +6 dB as vAbs and vClip give it, signed zeros,
    // NaN (the floor), infinities and values on and past both bounds included, under every kernel set.
    const std::vector<double> x { 0.0, -0.0, std::nan (""), -std::numeric_limits<double>::infinity(), 1e-300,
                                  Comp::floorEnvelope, -Comp::restingEnvelope, 0.3, -0.7, 2.5, 1.999, -0.004 };
    const auto n = static_cast<unsigned> (x.size());
    struct RestoreKernelSet
    {
        ~RestoreKernelSet() { vZYL_wrapperReset(); }
    } restore;
    for (const auto id : quandrel::simd::runnableKernelSets())
    {
        SCOPED_TRACE (quandrel::simd::kernelSetInfo (id).name);
        wrapper.reset (quandrel::simd::kernelSetInfo (id).create());
        std::vector<double> level (n);
        wrapper->vAbs (x.data(), level.data(), n);
        wrapper->vClip (level.data(), Comp::floorEnvelope, Comp::restingEnvelope, level.data(), n);
        Comp comp (n, 48000.0, 2);
        double expected = comp.mStates[0];
        std::vector<double> reversed (x.rbegin(), x.rend());
        comp.trackPair (x.data(), reversed.data(), comp.mStates[0], comp.mStates[1], n);
        for (unsigned i = 0; i < n; ++i)
        {
            expected = level[i] + (expected - level[i]) * (level[i] <= expected ? comp.mRelease : comp.mAttack);
            ASSERT_EQ (comp.mEnvelope.data[i], expected) << i;
        }
        double state = Comp::restingEnvelope;
        comp.track (reversed.data(), state, n);
        EXPECT_EQ (state, comp.mStates[1]);
    }
}

TEST (ZYL0717TubeCompTest, ABlockReadsTheCurvesAsSampleBySampleCalls)
{
    // Levels at and past both ends, on and between entries, NaN: a block reads two samples at a time,
    // a call of one sample reads it alone; the exponential is the same function at every position.
    const std::vector<double> levels { 0.0039810717055349725, 1.9952623149688793, 0.1, 0.5, 2.5, 0.0, -1.0,
                                       std::nan (""), 1e-300, 0.031622776601683794, 1.0, 0.7, 0.3 };
    const auto n = static_cast<unsigned> (levels.size());
    Comp block (n, 48000.0, 1), single (n, 48000.0, 1);
    for (auto* comp : { &block, &single })
        comp->setCurves (Comp::tube_6L6_pre, Comp::tube_6L6_post, Comp::tube_6L6_pow, 6.0);
    std::copy (levels.begin(), levels.end(), block.mEnvelope.data);
    block.calcComps (0, n);
    for (unsigned i = 0; i < n; ++i)
    {
        single.mEnvelope.data[0] = levels[i];
        single.calcComps (0, 1);
        EXPECT_EQ (block.mPre.mChannels[0][i], single.mPre.mChannels[0][0]) << levels[i];
        EXPECT_EQ (block.mPost.mChannels[0][i], single.mPost.mChannels[0][0]) << levels[i];
        EXPECT_EQ (block.mPow.mChannels[0][i], single.mPow.mChannels[0][0]) << levels[i];
    }
}
