// Tests of the limiter gain computer in double (the engines at the host rate) and in single
// precision (the opto's oversampled detector): rest, the attack and release times, linking, the
// arctangent detector, NaN levels, and agreement with a plain sample-by-sample loop.
#include "dsp/engine/sat/ZYL0585Lmtr.h"

#include "LmtrReference.h"
#include "blocks/KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using ZYL0585DSP::Lmtr;

namespace
{
// Capacity given to each limiter built in these tests. No call to processInternal may ask for more
// samples than this, so longer signals are cut into blocks.
constexpr unsigned maxBlock = 512;

template <typename T> class ZYL0585LmtrTest : public testing::Test
{
  protected:
    // Feeds the same level to one channel for `total` samples, in blocks; returns the gains.
    static std::vector<double> constantLevel(Lmtr<T>& lim, T level, unsigned total)
    {
        std::vector<double> out;
        for (unsigned done = 0; done < total; done += maxBlock)
        {
            // The last block takes what is left: 20000 samples are 39 full blocks and one of 32.
            const unsigned n = std::min(maxBlock, total - done);
            // The levels are written again before each call because processInternal leaves gains
            // in the same buffer. Channels other than the first are fed silence.
            for (unsigned c = 0; c < lim.mNumChannels; ++c)
                std::fill(lim.mBuffer.mChannels[c], lim.mBuffer.mChannels[c] + n, c == 0 ? level : T(0));
            lim.processInternal(n);
            out.insert(out.end(), lim.mBuffer.mChannels[0], lim.mBuffer.mChannels[0] + n);
        }
        return out;
    }

    // Samples until the gain has covered 98 % of the way from `from` to `to`.
    static double samplesTo98(const std::vector<double>& gains, double from, double to)
    {
        // The limit of 2 % matches the time constant: the reference's coefficient is exp(-3.912 /
        // (time * rate)) and exp(-3.912) is 0.02, so the count found here is the time in samples,
        // rounded up. A gain that never gets there gives -1, which no expected time can match.
        for (size_t i = 0; i < gains.size(); ++i)
            if (std::abs(gains[i] - to) <= 0.02 * std::abs(from - to))
                return double(i + 1);
        return -1.0;
    }

    // Absolute bound on differences in gain, which lie between 0 and 1. Single precision resolves
    // about 1e-7 near 1, so it gets a far wider bound than double.
    static constexpr double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-12;
};
using SampleTypes = testing::Types<double, float>;
TYPED_TEST_SUITE(ZYL0585LmtrTest, SampleTypes);
} // namespace

// The comparisons are exact on purpose. With the target at 1 and the envelope already there, no
// smoothing step is due, so not even a rounding error may creep in.
TYPED_TEST(ZYL0585LmtrTest, LevelsAtOrBelowTheThresholdLeaveAllOnes)
{
    using T = TypeParam;
    Lmtr<T> lim(maxBlock, 48000.0, 2);
    lim.mThreshold = T(0.9885531);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 100; ++i)
            lim.mBuffer.mChannels[c][i] = lim.mThreshold * T(i % 4) / T(3); // 0 up to exactly the threshold
    lim.processInternal(100);
    for (unsigned c = 0; c < 2; ++c)
    {
        for (unsigned i = 0; i < 100; ++i)
            ASSERT_EQ(lim.mBuffer.mChannels[c][i], T(1)) << c << ", " << i;
        EXPECT_EQ(lim.mEnvelope[c], 1.0);
    }
}

TYPED_TEST(ZYL0585LmtrTest, AttackAndReleaseTakeTheirTimes)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        double envelope, level, seconds;
    };
    // Worked through for half gain: 20 log10(0.5) is -6.02 dB, halved and squared 9.06, so the
    // time is 0.013 / 10.06 + 0.00025 = 1.542 ms, or 74.02 samples at 48 kHz. The deeper the
    // target, the shorter the attack.
    const double stepTime = 0.013 / (1.0 + std::pow(20.0 * std::log10(0.5) / 2.0, 2.0)) + 0.00025;
    const double nearTime = 0.013 / (1.0 + std::pow(20.0 * std::log10(1.0 / 1.001) / 2.0, 2.0)) + 0.00025;
    // The release time follows from the target, not from the envelope, so both releases last 0.295
    // + 0.0025 s although one starts at 0.9999 and the other at 0.25. The start at 0.9999 still
    // leaves 2e-6 to go at the 98 % point, outside the 1e-6 band in which the reference stops
    // moving.
    const Case cases[] = {
        {"step from 0 to twice the threshold: 1.54 ms", 1.0, 2.0, stepTime},
        {"attack just above the threshold: 13.25 ms", 1.0, 1.001, nearTime},
        {"release toward 1: 297.5 ms", 0.9999, 0.0, 0.2975},
        {"release from deep: 297.5 ms / (1 + 0) as the target is 1", 0.25, 0.5, 0.2975},
    };
    EXPECT_NEAR(stepTime, 0.00154, 0.000005);
    EXPECT_NEAR(nearTime, 0.01325, 0.00002);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lmtr<T> lim(maxBlock, 48000.0, 1);
        // Setting the envelope directly starts the release cases from a chosen gain without an
        // attack before them.
        lim.mEnvelope[0] = c.envelope;
        // The level is rounded to T first, so the target is the one the limiter derives from the
        // value it is really fed.
        const double target = c.level > 1.0 ? 1.0 / double(T(c.level)) : 1.0;
        const auto gains = this->constantLevel(lim, T(c.level), 20000);
        // Single precision holds a coefficient just below 1 to about 1e-7, a few 1e-4 of the time.
        const double slack = std::is_same_v<T, float> ? 1.0 + 5e-4 * c.seconds * 48000.0 : 1.0;
        // The slack of one sample covers rounding up to a whole sample, as 74.02 is counted as 75.
        // The release lasts 14280 samples, well within the 20000 fed, and single precision may
        // miss it by about 8.
        EXPECT_NEAR(this->samplesTo98(gains, c.envelope, target), c.seconds * 48000.0, slack);
    }
}

TYPED_TEST(ZYL0585LmtrTest, LinkedChannelsShareTheGainOfTheLoudest)
{
    using T = TypeParam;
    Lmtr<T> lim(maxBlock, 48000.0, 2);
    lim.mLinked = true;
    for (unsigned c = 0; c < 2; ++c)
        std::fill(lim.mBuffer.mChannels[c], lim.mBuffer.mChannels[c] + 64, T(0.1));
    // One loud sample on the second channel while the first stays quiet, so a lower gain on the
    // first can come from the link alone.
    lim.mBuffer.mChannels[1][10] = T(4);
    lim.processInternal(64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ(lim.mBuffer.mChannels[0][i], lim.mBuffer.mChannels[1][i]) << i;
    EXPECT_EQ(lim.mBuffer.mChannels[0][9], T(1));
    // The gain drops on the very sample that is loud, to about 0.905 with a target of 0.25. The
    // release is so slow that it has reached only about 0.906 by sample 63, hence the check below
    // it.
    EXPECT_LT(lim.mBuffer.mChannels[0][10], T(1));
    EXPECT_LT(lim.mBuffer.mChannels[0][63], T(1));
    EXPECT_EQ(lim.mEnvelope[0], lim.mEnvelope[1]);
    EXPECT_LT(lim.mEnvelope[0], 1.0);
}

// One limiter takes the arctangent itself and the other is fed levels that already went through
// it, so their gains must agree. At the peak a level of 3 reads as about 2.56, which puts the
// target at 0.39 instead of 0.33.
TYPED_TEST(ZYL0585LmtrTest, SoftClipReadsTheArctangentOfTheLevel)
{
    using T = TypeParam;
    const T scale = T(3.9355009);
    Lmtr<T> clipped(maxBlock, 48000.0, 1), plain(maxBlock, 48000.0, 1);
    clipped.mSoftClip = true;
    clipped.mClipScale = scale;
    for (unsigned i = 0; i < 256; ++i)
    {
        const T level = T(3) * T(std::abs(std::sin(0.05 * i)));
        clipped.mBuffer.mChannels[0][i] = level;
        plain.mBuffer.mChannels[0][i] = scale * std::atan(level / scale);
    }
    clipped.processInternal(256);
    plain.processInternal(256);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_NEAR(clipped.mBuffer.mChannels[0][i], plain.mBuffer.mChannels[0][i], this->tolerance) << i;
    // Keeps the comparison from passing with both limiters at rest, where every gain would be 1.
    EXPECT_LT(clipped.mEnvelope[0], 0.9);
}

TYPED_TEST(ZYL0585LmtrTest, NanLevelsCountAsSilence)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        Lmtr<T> withNan(maxBlock, 48000.0, 2), withZero(maxBlock, 48000.0, 2);
        for (Lmtr<T>* lim : {&withNan, &withZero})
        {
            lim->mLinked = linked;
            // Starting below 1 gives the silent channel a release to perform. From 1, an envelope
            // frozen by NaN would look the same as one that treats it as silence.
            lim->setEnvelopes(0.5);
            for (unsigned i = 0; i < 300; ++i)
            {
                lim->mBuffer.mChannels[0][i] = lim == &withNan ? nan : T(0);
                // The peaks of 3 at samples 50, 150 and 250 must still be heard when the channels
                // are linked and the other one holds NaN.
                lim->mBuffer.mChannels[1][i] = i % 100 == 50 ? T(3) : T(0.2);
            }
            lim->processInternal(300);
        }
        for (unsigned c = 0; c < 2; ++c)
        {
            // Equality also fails when a gain is NaN, since NaN equals nothing.
            for (unsigned i = 0; i < 300; ++i)
                ASSERT_EQ(withNan.mBuffer.mChannels[c][i], withZero.mBuffer.mChannels[c][i])
                    << c << ", " << i;
            EXPECT_FALSE(std::isnan(withNan.mEnvelope[c]));
            EXPECT_EQ(withNan.mEnvelope[c], withZero.mEnvelope[c]);
        }
        // With linking, the shared envelope is also pulled toward 1/3 by the peaks of the second
        // channel, so this bound is asked only of separate channels.
        if (!linked)
        {
            EXPECT_GT(withNan.mEnvelope[0], 0.5); // released as for silence
        }
    }
}

// An infinite level gives a target of 0, whose logarithm is minus infinity; squared in the divisor
// it removes the scaled part of the attack time and leaves the floor. After 32 samples the gain is
// near 3e-5, still above 0.
TYPED_TEST(ZYL0585LmtrTest, InfiniteLevelPullsTheGainDownWithoutLeavingTheNumbers)
{
    using T = TypeParam;
    Lmtr<T> lim(maxBlock, 48000.0, 1);
    for (unsigned i = 0; i < 64; ++i)
        lim.mBuffer.mChannels[0][i] = i < 32 ? std::numeric_limits<T>::infinity() : T(0);
    lim.processInternal(64);
    for (unsigned i = 0; i < 64; ++i)
    {
        const T g = lim.mBuffer.mChannels[0][i];
        // Written as comparisons that must hold, so a NaN gain fails as well.
        ASSERT_TRUE(g > T(0) && g <= T(1)) << i << ": " << g;
    }
    EXPECT_LT(lim.mBuffer.mChannels[0][31], T(0.01)); // the attack floor of 0.25 ms: 12 samples
    EXPECT_GT(lim.mBuffer.mChannels[0][63], lim.mBuffer.mChannels[0][32]); // releasing
}

TYPED_TEST(ZYL0585LmtrTest, AgreesWithAPlainSampleBySampleLoop)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        bool linked, softClip;
        double attackScale, attackFloor, releaseScale, releaseFloor;
    };
    for (const Case& c : {Case{"limit, linked", true, false, 0.013, 0.00025, 0.295, 0.0025},
                          Case{"compress, linked, soft clip", true, true, 0.065, 0.005, 0.59, 0.005},
                          Case{"limit, two channels apart", false, false, 0.013, 0.00025, 0.295, 0.0025}})
    {
        SCOPED_TRACE(c.what);
        // The settings are rounded to T once and handed to both sides, so a difference in the
        // gains cannot stem from differently rounded constants.
        lmtr_reference::Settings<T> s;
        s.sampleRate = T(96000);
        s.threshold = T(0.9885531);
        s.clipScale = T(3.9355009);
        s.linked = c.linked;
        s.softClip = c.softClip;
        s.attackScale = T(c.attackScale);
        s.attackFloor = T(c.attackFloor);
        s.releaseScale = T(c.releaseScale);
        s.releaseFloor = T(c.releaseFloor);
        Lmtr<T> lim(maxBlock, 96000.0, 2);
        lim.mThreshold = s.threshold;
        lim.mClipScale = s.clipScale;
        lim.mLinked = s.linked;
        lim.mSoftClip = s.softClip;
        lim.setTimes(s.attackScale, s.attackFloor, s.releaseScale, s.releaseFloor);

        // The reference starts from the envelope of a fresh limiter, 1, and keeps its state here
        // from block to block, as the limiter does in mEnvelope.
        std::vector<double> env(2, 1.0);
        double worst = 0.0;
        unsigned t = 0;
        // Bursts of a 110 Hz sine at +6 dBFS between quiet stretches, in blocks of varying length.
        for (unsigned b = 0; b < 120; ++b)
        {
            // Lengths run 1, 98, 195, 292 and so on. As 97 is odd and the modulus is 512, no
            // length repeats within the 120 blocks.
            const unsigned n = 1 + (b * 97) % maxBlock;
            std::vector<std::vector<T>> x(2, std::vector<T>(n));
            for (unsigned i = 0; i < n; ++i, ++t)
            {
                // The level switches every 6000 samples, 62.5 ms, and t runs on across blocks, so
                // attacks and releases fall at varying places within them.
                const double level = (t / 6000) % 2 == 0 ? 2.0 : 0.3;
                x[0][i] = T(std::abs(level * std::sin(2.0 * 3.141592653589793 * 110.0 * t / 96000.0)));
                // Half the level at another frequency: alone this channel barely passes the
                // threshold in a burst, but it is the louder one whenever the first is near a zero
                // crossing, so linking has to switch between them.
                x[1][i] = T(std::abs(0.5 * level * std::cos(2.0 * 3.141592653589793 * 230.0 * t / 96000.0)));
                lim.mBuffer.mChannels[0][i] = x[0][i];
                lim.mBuffer.mChannels[1][i] = x[1][i];
            }
            lim.processInternal(n);
            // The reference overwrites x with gains, so the limiter's buffer has to be filled from
            // it before this call.
            lmtr_reference::run(s, x, env);
            for (unsigned c2 = 0; c2 < 2; ++c2)
                for (unsigned i = 0; i < n; ++i)
                    worst =
                        std::max(worst, std::abs(double(lim.mBuffer.mChannels[c2][i]) - double(x[c2][i])));
        }
        EXPECT_LT(worst, this->tolerance);
        EXPECT_LT(std::abs(lim.mEnvelope[0] - env[0]), this->tolerance);
    }
}

TYPED_TEST(ZYL0585LmtrTest, ChannelsLimitedTogetherGetTheGainsOfEachLimitedAlone)
{
    // Channels above the threshold in one block share the coefficient kernels over rows side by
    // side: each must still get the bits a limiter of its own gives it, whatever the block length
    // (around every set's vector width) and whichever channels limit.
    using T = TypeParam;
    struct Row
    {
        const char* what;
        double peak[3]; // per channel; at or below 1 the channel rests
    };
    // A resting channel in the middle leaves the two limiting rows apart, and the last case leaves
    // a single row that is not the first.
    const Row rows[] = {{"all three limit", {2.0, 3.5, 1.7}},
                        {"the middle one rests", {2.0, 0.5, 1.7}},
                        {"only the last limits", {0.9, 0.5, 4.0}}};
    blocks_test::forEachKernelSet(
        [&](const std::string&)
        {
            for (const Row& row : rows)
                for (const unsigned n : {1u, 63u, 64u, 65u, 512u})
                {
                    SCOPED_TRACE(testing::Message() << row.what << ", n " << n);
                    // Built anew for each kernel set, case and length, so the combined and the
                    // single limiters start from equal envelopes.
                    Lmtr<T> together(maxBlock, 48000.0, 3);
                    std::vector<std::unique_ptr<Lmtr<T>>> alone;
                    for (unsigned c = 0; c < 3; ++c)
                        alone.push_back(std::make_unique<Lmtr<T>>(maxBlock, 48000.0, 1));
                    for (unsigned block = 0; block < 4; ++block)
                    {
                        for (unsigned c = 0; c < 3; ++c)
                            for (unsigned i = 0; i < n; ++i)
                            {
                                // The phase continues from block to block, and c shifts the
                                // channels by one radian each so that they do not peak together.
                                const double phase = 0.013 * double(block * n + i) + c;
                                const T level = T(std::abs(row.peak[c] * std::sin(phase)));
                                together.mBuffer.mChannels[c][i] = level;
                                alone[c]->mBuffer.mChannels[0][i] = level;
                            }
                        together.processInternal(n);
                        for (unsigned c = 0; c < 3; ++c)
                        {
                            alone[c]->processInternal(n);
                            ASSERT_EQ(std::memcmp(together.mBuffer.mChannels[c],
                                                  alone[c]->mBuffer.mChannels[0], n * sizeof(T)),
                                      0)
                                << "channel " << c << ", block " << block;
                            // The envelope is what the next block starts from, so it is compared
                            // along with the gains after each of the four blocks.
                            ASSERT_EQ(together.mEnvelope[c], alone[c]->mEnvelope[0]) << "channel " << c;
                        }
                    }
                }
        });
}
