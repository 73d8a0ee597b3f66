// Tests of the tube's power-supply ripple: cutoff and depth law, the filter sections of both stages,
// redesign only on a new cutoff or stage, the gain's swing, mean and period at full amount, block-size
// independence, mains changes, the idle state, zero-length blocks and the restart at a start of
// playback.
#include "dsp/engine/tube/ZYL0717TubeRipple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr unsigned maxBlock = 512;

// Normalised section {b0, b1, b2, a1, a2} of the second-order Butterworth low-pass at f.
std::vector<double> butterworth2 (double f, double rate)
{
    // K is the prewarped frequency of the bilinear transform, so f must stay below half the rate.
    // The b coefficients sum to 4 * K2 / a0, as does 1 + a1 + a2, which makes the gain at DC
    // exactly 1.
    const double K = std::tan (std::numbers::pi * f / rate), K2 = K * K;
    const double a0 = K2 + std::sqrt (2.0) * K + 1.0;
    return { K2 / a0, 2.0 * K2 / a0, K2 / a0, (2.0 * K2 - 2.0) / a0, (K2 - std::sqrt (2.0) * K + 1.0) / a0 };
}

// Normalised first-order low-pass at f.
std::vector<double> firstOrder (double f, double rate)
{
    // The first-order section is padded with zeros for b2 and a2 so that it has the same
    // five-value layout as a second-order one. Its gain at DC is (1 - k) / (1 - k) = 1.
    const double t = std::tan (std::numbers::pi * f / rate), k = (1.0 - t) / (1.0 + t);
    return { (1.0 - k) / 2.0, (1.0 - k) / 2.0, 0.0, -k, 0.0 };
}

void expectSection (const ZYL0717TubeRipple& ripple, unsigned index, const std::vector<double>& expected)
{
    // Sections lie one after another, five values each, so index must be below the filter's number
    // of stages.
    const double* c = ripple.mFilter.getSectionCoefs() + 5 * index;
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_NEAR (c[i], expected[i], 1e-12 * std::max (1.0, std::abs (expected[i]))) << "section " << index << " coefficient " << i;
}

// Runs the ripple on a buffer of ones in blocks and returns the gain it applied.
std::vector<double> gains (ZYL0717TubeRipple& ripple, unsigned total, unsigned block)
{
    ZYLAudioBuffer<double> buffer (1, maxBlock);
    std::vector<double> out;
    // The last block is cut to what is left: 48000 samples in blocks of 512 give 93 full blocks
    // and one of 384. A block of 0 would never end the loop.
    for (unsigned done = 0; done < total; done += block)
    {
        const unsigned n = std::min (block, total - done);
        std::fill (buffer.mChannels[0], buffer.mChannels[0] + n, 1.0);
        // The ripple multiplies the buffer in place, so on ones the result is the gain itself; the
        // refill above keeps one block's gain out of the next.
        ripple.process (&buffer, n);
        out.insert (out.end(), buffer.mChannels[0], buffer.mChannels[0] + n);
    }
    return out;
}
} // namespace

TEST (ZYL0717TubeRippleTest, CutoffAndDepthLaw)
{
    EXPECT_NEAR (ZYL0717TubeRipple::cutoffHz (1), 2.43, 0.005);
    EXPECT_NEAR (ZYL0717TubeRipple::cutoffHz (10), 24.4, 0.05);
    EXPECT_NEAR (ZYL0717TubeRipple::cutoffHz (50), 224.0, 1.0);
    EXPECT_NEAR (ZYL0717TubeRipple::cutoffHz (100), 1880.0, 1.0);

    struct Row
    {
        float ripple, amount, mix;
        double d; // 100 x ripple x min(amount, 1) x mix
    };
    const Row rows[] { { 1.0f, 1.0f, 1.0f, 100 }, { 1.0f, 2.0f, 1.0f, 100 }, { 0.5f, 1.0f, 1.0f, 50 },
                       { 1.0f, 0.5f, 0.2f, 10 },  { 0.002f, 1.0f, 1.0f, 0.2 }, { 0.0f, 1.0f, 1.0f, 0 } };
    for (const auto& row : rows)
    {
        ZYLResetter resetter;
        ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
        ripple.setUp (row.ripple, row.amount, row.mix, 0.0f);
        const double fc = ZYL0717TubeRipple::cutoffHz (row.d);
        // Below 0.75 Hz the filter cutoff stays put and the depth shrinks in proportion instead:
        // an fc of 0.3 Hz would give a cutoff of 0.75 Hz and a depth of 0.4.
        EXPECT_NEAR (ripple.mDepth.mDest, std::min (fc / 0.75, 1.0), 1e-6) << row.d;
        EXPECT_NEAR (ripple.mCachedCutoff, std::max (fc, 0.75), 1e-4 * std::max (fc, 0.75)) << row.d;
    }
}

TEST (ZYL0717TubeRippleTest, FilterSectionsOfBothStages)
{
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    // At construction: 0.75 Hz first order, then the 960 Hz section.
    EXPECT_EQ (ripple.mFilter.getNumStages(), 2u);
    expectSection (ripple, 0, firstOrder (0.75, 48000.0));
    expectSection (ripple, 1, butterworth2 (960.0, 48000.0));

    struct Row
    {
        float ripple, stage;
        double rate;
    };
    // The last row forces the limit near half the rate: a cutoff of about 1880 Hz exceeds 0.495 *
    // 3000 = 1485 Hz, so both sections are expected at 1485 Hz.
    const Row rows[] { { 1.0f, 0.0f, 48000.0 }, { 0.1f, 1.0f, 48000.0 }, { 0.5f, 1.0f, 96000.0 },
                       { 1.0f, 0.0f, 3000.0 } };
    for (const auto& row : rows)
    {
        ZYLResetter r;
        ZYL0717TubeRipple rip (maxBlock, row.rate, r);
        rip.setUp (row.ripple, 1.0f, 1.0f, row.stage);
        const double f = rip.mCachedCutoff;
        // Stage 1 puts the corner at the geometric mean of 120 Hz and the cutoff: a ripple of 0.1
        // gives about 24.4 Hz, hence a corner near 54 Hz.
        const double corner = row.stage == 0.0f ? f : std::sqrt (120.0 * f);
        // This has to stop the test on failure, since expectSection would otherwise read
        // coefficients of a section that isn't there.
        ASSERT_EQ (rip.mFilter.getNumStages(), 2u);
        if (row.stage == 0.0f)
            expectSection (rip, 0, firstOrder (std::min (corner, 0.495 * row.rate), row.rate));
        else
            expectSection (rip, 0, butterworth2 (corner, row.rate));
        // The second section follows the corner once that is above 960 Hz: 1880 Hz moves it, while
        // a corner of 54 Hz leaves it at 960 Hz.
        expectSection (rip, 1, butterworth2 (std::min (std::max (corner, 960.0), 0.495 * row.rate), row.rate));
    }
}

TEST (ZYL0717TubeRippleTest, TwoStagesAt120HzKeepThe120HzCorner)
{
    // d for fc = 120 Hz solved from the cutoff law; the corner of stage 1 is sqrt(120 fc).
    double lo = 0, hi = 100;
    // Bisection: the conditional picks which end of the interval takes the midpoint. It needs a
    // cutoff that rises with d, and 200 halvings go beyond the precision of a double.
    for (int i = 0; i < 200; ++i)
        (ZYL0717TubeRipple::cutoffHz (0.5 * (lo + hi)) < 120.0 ? lo : hi) = 0.5 * (lo + hi);
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    ripple.setUp (static_cast<float> (lo / 100.0), 1.0f, 1.0f, 1.0f);
    // The ripple's own cutoff is used from here on, because the cast to float moved d slightly
    // away from the solved value.
    const double fc = ripple.mCachedCutoff;
    EXPECT_NEAR (fc, 120.0, 0.01);
    expectSection (ripple, 0, butterworth2 (std::sqrt (120.0 * fc), 48000.0));
    EXPECT_NEAR (std::sqrt (120.0 * fc), 120.0, 0.01);
}

TEST (ZYL0717TubeRippleTest, RedesignsOnlyWhenCutoffOrStageChange)
{
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    ripple.setUp (0.5f, 1.0f, 1.0f, 0.0f);
    gains (ripple, 4800, 480); // the first design lands at once
    EXPECT_FALSE (ripple.mFilter.isFading());

    ripple.setUp (0.5f, 2.0f, 1.0f, 0.0f); // 200 % ripples as 100 %: same cutoff
    // One block has to run before the check, so that a redesign caused by setUp would have begun
    // its crossfade.
    gains (ripple, 480, 480);
    EXPECT_FALSE (ripple.mFilter.isFading());

    ripple.setUp (0.5f, 1.0f, 1.0f, 1.0f); // a new stage crossfades in over 150 ms
    unsigned samples = 0;
    // The body runs first because the fade is looked for after a processed block. The limit of
    // 20000 ends the loop if the fade doesn't; a fade that never starts leaves 480 samples, and
    // both cases fail the check below.
    do
    {
        gains (ripple, 480, 480);
        samples += 480;
    } while (ripple.mFilter.isFading() && samples < 20000);
    EXPECT_NEAR (samples, 7200.0, 480.0);
}

TEST (ZYL0717TubeRippleTest, FullAmountSwingsFromZeroTo1344AtTwiceTheMains)
{
    for (double mains : { 60.0, 50.0 })
    {
        ZYLResetter resetter;
        ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
        ripple.setMainsFrequency (mains);
        ripple.setUp (1.0f, 1.0f, 1.0f, 0.0f);
        const auto g = gains (ripple, 48000, 512);
        // Twice the mains gives 400 samples per period at 60 Hz and 480 at 50 Hz, both whole
        // numbers, so the cast loses nothing and the shifted comparison lines up.
        const auto period = static_cast<unsigned> (48000.0 / (2.0 * mains));
        // Half a second is skipped for settling. 40 whole periods keep the mean free of a partial
        // cycle, and at 50 Hz they end at sample 43200, inside the 48000 available.
        const std::vector<double> settled (g.begin() + 24000, g.begin() + 24000 + 40 * period);
        const auto [lo, hi] = std::minmax_element (settled.begin(), settled.end());
        EXPECT_NEAR (*lo, 0.0, 0.1) << mains; // the low-pass rounds the cusp a little
        EXPECT_NEAR (*hi, 1.344, 0.02) << mains;
        double mean = 0.0;
        for (double v : settled)
            mean += v;
        // A mean of 1 says that the ripple moves the level around its old value without making it
        // louder or softer on average.
        EXPECT_NEAR (mean / settled.size(), 1.0, 1e-3) << mains;
        for (std::size_t i = 0; i + period < settled.size(); ++i)
            ASSERT_NEAR (settled[i + period], settled[i], 1e-6) << mains << " at " << i;
    }
}

TEST (ZYL0717TubeRippleTest, BlockSizesAgree)
{
    std::vector<std::vector<double>> runs;
    // These lengths divide 24576 without remainder, so the change of settings falls on the same
    // sample in the three runs.
    for (unsigned block : { 1u, 64u, 512u })
    {
        ZYLResetter resetter;
        ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
        ripple.setUp (0.3f, 1.0f, 1.0f, 1.0f);
        auto g = gains (ripple, 24576, block);
        ripple.setUp (0.8f, 1.0f, 0.9f, 0.0f); // a new depth ramp and filter crossfade
        ripple.setMainsFrequency (50.0);
        const auto more = gains (ripple, 24576, block);
        g.insert (g.end(), more.begin(), more.end());
        runs.push_back (g);
    }
    // The run of single samples is the reference. The small tolerance leaves room for rounding
    // that differs with the block length.
    for (std::size_t r = 1; r < runs.size(); ++r)
        for (std::size_t i = 0; i < runs[0].size(); ++i)
            ASSERT_NEAR (runs[r][i], runs[0][i], 1e-9) << "run " << r << " at " << i;
}

TEST (ZYL0717TubeRippleTest, MainsChangeTouchesNeitherFilterNorPhase)
{
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    ripple.setUp (1.0f, 1.0f, 1.0f, 0.0f);
    gains (ripple, 1000, 500);
    const double phase = ripple.mPhase;
    // The phase counts mains cycles and wraps at 1: 1000 samples at 60 Hz are 1.25 cycles, which
    // leaves 0.25.
    EXPECT_NEAR (phase, std::fmod (1000 * 60.0 / 48000.0, 1.0), 1e-12);
    ripple.setMainsFrequency (50.0);
    EXPECT_EQ (ripple.mPhase, phase);
    EXPECT_FALSE (ripple.mFilter.isFading());
    gains (ripple, 100, 100);
    // The phase goes on from its old value at the new rate: 0.25 plus 100 * 50 / 48000 is about
    // 0.354. Starting again at 0 would make the gain jump.
    EXPECT_NEAR (ripple.mPhase, std::fmod (phase + 100 * 50.0 / 48000.0, 1.0), 1e-12);
    EXPECT_FALSE (ripple.mFilter.isFading());
}

TEST (ZYL0717TubeRippleTest, DepthZeroClearsTheFilterOnceThenLeavesTheBufferAlone)
{
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    ripple.setUp (1.0f, 1.0f, 1.0f, 0.0f);
    gains (ripple, 4800, 480);
    EXPECT_TRUE (ripple.mActive);

    ripple.setUp (0.0f, 1.0f, 1.0f, 0.0f);
    unsigned samples = 0;
    // The ripple stays active while its depth runs down, so the idle state is waited for, with a
    // limit in case it doesn't come.
    while (ripple.mActive && samples < 20000)
    {
        gains (ripple, 480, 480);
        samples += 480;
    }
    EXPECT_FALSE (ripple.mActive);
    EXPECT_LE (samples, 7200u + 480u);

    const double phase = ripple.mPhase;
    const auto idle = gains (ripple, 4800, 480);
    // Exact equality, as an idle ripple must not touch the samples, not even with a gain of almost
    // 1.
    EXPECT_EQ (idle, std::vector<double> (4800, 1.0));
    EXPECT_EQ (ripple.mPhase, phase);
}

TEST (ZYL0717TubeRippleTest, ZeroLengthBlockAndResetLeaveTheDefinedState)
{
    ZYLResetter resetter;
    ZYL0717TubeRipple ripple (maxBlock, 48000.0, resetter);
    ripple.setUp (1.0f, 1.0f, 1.0f, 0.0f);
    gains (ripple, 333, 333);
    // New settings leave a depth ramp and a redesign pending, so a block of length 0 that moved
    // anything would have something to move.
    ripple.setUp (0.4f, 1.0f, 1.0f, 1.0f);
    const double phase = ripple.mPhase, depth = ripple.mDepth.mCurrent;
    const auto rampPos = ripple.mDepth.mRampPos;
    ZYLAudioBuffer<double> buffer (1, maxBlock);
    ripple.process (&buffer, 0);
    EXPECT_EQ (ripple.mPhase, phase);
    EXPECT_EQ (ripple.mDepth.mCurrent, depth);
    EXPECT_EQ (ripple.mDepth.mRampPos, rampPos);

    ripple.reset();
    EXPECT_FALSE (ripple.mActive);
    EXPECT_EQ (ripple.mPhase, 0.0);
    ripple.process (&buffer, 1);
    // The first sample after the reset advances the phase by one step of 60 Hz, 0.00125 cycles,
    // counted from 0.
    EXPECT_NEAR (ripple.mPhase, 60.0 / 48000.0, 1e-15);
}

TEST (ZYL0717TubeRippleTest, ARestartRunsOnAsANewSettledRippleUnlessARedesignCrossfades)
{
    // One ripple new and settled; another that ran for a while first, then restarted: from the restart
    // on both give the same gains, to the bit.
    ZYLResetter freshResetter, usedResetter;
    // Separate resetters let the two ripples be reset independently of each other.
    ZYL0717TubeRipple fresh (maxBlock, 48000.0, freshResetter), used (maxBlock, 48000.0, usedResetter);
    for (auto* ripple : { &fresh, &used })
        ripple->setUp (0.6f, 1.0f, 1.0f, 1.0f);
    freshResetter.reset();
    usedResetter.reset();
    fresh.settle();
    const auto expected = gains (fresh, 4800, 480);
    gains (used, 3333, 333);
    // After 3333 samples the phase is about 0.166. Were it 0 here, the check after the restart
    // would prove nothing.
    ASSERT_NE (used.mPhase, 0.0);
    used.restart();
    EXPECT_EQ (used.mPhase, 0.0);
    EXPECT_EQ (gains (used, 4800, 480), expected);

    // A redesign crossfading at the restart: the phase starts again, the crossfade runs on.
    used.setUp (0.9f, 1.0f, 1.0f, 1.0f);
    // One block covers 480 of the crossfade's 7200 samples, so the restart falls in the middle of
    // it.
    gains (used, 480, 480);
    ASSERT_TRUE (used.mFilter.isFading());
    used.restart();
    EXPECT_EQ (used.mPhase, 0.0);
    EXPECT_TRUE (used.mFilter.isFading());
}
