// Tests of the noise generator: exact repetition across runs and kernel sets, the pool recurrence,
// scaling, range and shape of both types, per-channel independence, silence and restarts kept ahead.
#include "dsp/blocks/ZYLNoise.h"

#include "KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Runs the generator over the given block lengths and strings the results together: for each
// block, first all of channel 0, then all of channel 1. The buffer holds 512 samples per channel,
// so no entry in blocks may exceed that. Two renders compare equal only when they use the same
// lengths and channel count, because the layout depends on both.
std::vector<double> render (ZYLNoise<double>& noise, unsigned channels, const std::vector<unsigned>& blocks)
{
    ZYLAudioBuffer<double> buffer (channels, 512);
    std::vector<double> out;
    for (unsigned n : blocks)
    {
        noise.process (&buffer, n);
        for (unsigned c = 0; c < channels; ++c)
            out.insert (out.end(), buffer.mChannels[c], buffer.mChannels[c] + n);
    }
    return out;
}

// Mixes full, odd, single-sample and empty blocks. The order matters as well as the lengths: how
// much of the pool advances depends on the block length, so reordering the list changes the later
// noise.
const std::vector<unsigned> blockSizes { 512, 1, 77, 256, 0, 511, 3, 512, 64 };

// The generator written out plainly: pool drawn with the standard distribution, one pool step per
// channel and block.
struct Model
{
    // The pool is filled in index order straight after seeding, so the first draw lands in slot 0.
    // Any extra draw or other order here would shift every later value away from the generator's.
    Model (unsigned maxBlock, unsigned valuesPerSample, unsigned seed)
        : v (valuesPerSample), pool (valuesPerSample * maxBlock)
    {
        engine.seed (seed);
        for (auto& x : pool)
            x = draw();
    }
    // The distribution is built afresh for each draw, so the engine carries the whole random state
    // and seeding it is enough to repeat the sequence.
    double draw() { return std::uniform_real_distribution<double> (0.0, 2147483647.0) (engine); }

    // One call stands for one channel of one block. It must be called in channel order, since all
    // channels advance the same pool.
    void channel (double* out, unsigned n)
    {
        // The index moves before it is used, so the first call refreshes slot 1, not slot 0. With
        // 64 entries, index 63 wraps to 0.
        index = index + 1 >= pool.size() ? 0 : index + 1;
        pool[index] = draw();
        // Only the first m entries advance. Entries beyond them keep their values until a longer
        // block reaches them, though one of them may still be the slot just redrawn.
        const unsigned m = v * n;
        std::vector<double> s (m);
        for (unsigned i = 0; i < m; ++i)
        {
            // A linear congruential step done in doubles: the multiplier 4.656612875245797e-10 is
            // 1 / 2147483647, so keeping the fraction and scaling back is the modulo. The
            // operations must stay separate and in this order, because the result is compared
            // exactly and another form could round differently.
            double x = pool[i] * 2147483629.0 + 2147483587.0;
            x = x * 4.656612875245797e-10;
            x = x - std::trunc (x);
            pool[i] = x * 2147483647.0;
            s[i] = pool[i] - 1073741823.0;
        }
        // This is 1 / 1073741823, which brings the centred values to about -1 to 1.
        double g = 9.313225754828403e-10;
        if (v == 2)
        {
            // Two uniform values are added per sample, which doubles the span, so the gain is
            // halved. Summing in place works because the reads at 2j and 2j + 1 are never behind
            // the write at j.
            g *= 0.5;
            for (unsigned j = 0; j < n; ++j)
                s[j] = s[2 * j] + s[2 * j + 1];
        }
        for (unsigned j = 0; j < n; ++j)
            out[j] = s[j] * g;
    }

    unsigned v;
    std::vector<double> pool;
    std::mt19937 engine;
    unsigned index = 0;
};
} // namespace

// Full blocks on both sides of the short ones check that entries the short blocks left alone are
// picked up unchanged. The model is called once per channel in the same order as the output, and
// the comparison is exact.
TEST (ZYLNoise, FollowsThePoolRecurrenceExactly)
{
    for (auto type : { ZYLNoiseUniform, ZYLNoiseTriangular })
    {
        ZYLNoise<double> noise (64, type);
        noise.reset (1234);
        Model model (64, type == ZYLNoiseUniform ? 1 : 2, 1234);
        ZYLAudioBuffer<double> buffer (2, 64);
        double expected[64];
        for (unsigned n : { 64u, 13u, 1u, 64u })
        {
            noise.process (&buffer, n);
            for (unsigned c = 0; c < 2; ++c)
            {
                model.channel (expected, n);
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.mChannels[c][i], expected[i]) << "type " << type << " ch " << c << " i " << i;
            }
        }
    }
}

TEST (ZYLNoise, SameSeedAndBlocksGiveTheSameOutputOnEveryKernelSetAndRun)
{
    // Rendered before the loop over kernel sets, so every set is measured against the same
    // triangular output. The uniform type is compared only between two instances within one set.
    std::vector<double> reference;
    {
        ZYLNoise<double> noise (512, ZYLNoiseTriangular);
        noise.reset (987654321u);
        reference = render (noise, 2, blockSizes);
    }
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        for (auto type : { ZYLNoiseUniform, ZYLNoiseTriangular })
        {
            ZYLNoise<double> a (512, type), b (512, type);
            a.reset (987654321u);
            b.reset (987654321u);
            const auto outA = render (a, 2, blockSizes);
            EXPECT_EQ (outA, render (b, 2, blockSizes));
            if (type == ZYLNoiseTriangular)
            {
                EXPECT_EQ (outA, reference);
            }

            // A reset restarts the same noise.
            a.reset (987654321u);
            EXPECT_EQ (render (a, 2, blockSizes), outA);
            a.reset (5u);
            EXPECT_NE (render (a, 2, blockSizes), outA);
        }
    });
}

// Draws 400 x 512 = 204800 samples per type, enough for the shares below to settle well inside
// their tolerances.
TEST (ZYLNoise, RangeAndShapeOfBothTypes)
{
    const unsigned blocks = 400, n = 512;
    for (auto type : { ZYLNoiseUniform, ZYLNoiseTriangular })
    {
        ZYLNoise<double> noise (n, type);
        const auto out = render (noise, 1, std::vector<unsigned> (blocks, n));
        double sum = 0, lo = 0, hi = 0;
        unsigned inner = 0;
        std::vector<unsigned> bins (10, 0);
        for (double x : out)
        {
            sum += x;
            lo = std::min (lo, x);
            hi = std::max (hi, x);
            inner += std::abs (x) < 0.5 ? 1 : 0;
            // Maps -1 to 1 onto ten bins: x = -0.3 gives 3.5 and lands in bin 3. The cap puts x =
            // 1.0, which would give 10, into the last bin.
            bins[std::min (9u, static_cast<unsigned> ((x + 1.0) * 5.0))]++;
        }
        const double count = static_cast<double> (out.size());
        EXPECT_GE (lo, -1.0);
        // The small allowance is needed because centring is off by a half: the upper limit
        // 2147483647 - 1073741823 = 1073741824, times the gain, is about 1 + 9.3e-10.
        EXPECT_LE (hi, 1.0 + 1e-9);
        EXPECT_NEAR (sum / count, 0.0, 0.01);
        if (type == ZYLNoiseUniform)
        {
            EXPECT_NEAR (inner / count, 0.5, 0.01);
            // Only the uniform type is asked to come this close to 1. About 102 of its samples are
            // expected above 0.999, but a triangular run expects only about 0.1.
            EXPECT_GT (hi, 0.999);
            for (unsigned b : bins)
                EXPECT_NEAR (b / count, 0.1, 0.01);
        }
        else
        {
            // Triangular on [-1, 1]: P(|x| < 0.5) = 0.75; tenths hold 2, 6, 10, 14, 18 % up to the
            // middle and the same down again.
            EXPECT_NEAR (inner / count, 0.75, 0.01);
            const double tenths[10] = { 0.02, 0.06, 0.10, 0.14, 0.18, 0.18, 0.14, 0.10, 0.06, 0.02 };
            for (unsigned b = 0; b < 10; ++b)
                EXPECT_NEAR (bins[b] / count, tenths[b], 0.004) << "tenth " << b;
        }
    }
}

TEST (ZYLNoise, ChannelsAreIndependentAndLevelScales)
{
    ZYLNoise<double> noise (256, ZYLNoiseTriangular);
    ZYLAudioBuffer<double> buffer (2, 256);
    double cross = 0, e0 = 0, e1 = 0;
    for (int b = 0; b < 200; ++b)
    {
        noise.process (&buffer, 256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_NE (buffer.mChannels[0][i], buffer.mChannels[1][i]);
            cross += buffer.mChannels[0][i] * buffer.mChannels[1][i];
            e0 += buffer.mChannels[0][i] * buffer.mChannels[0][i];
            e1 += buffer.mChannels[1][i] * buffer.mChannels[1][i];
        }
    }
    // Channel 1 takes the pool one step after channel 0: different noise, only weakly related.
    EXPECT_LT (std::abs (cross / std::sqrt (e0 * e1)), 0.1);

    // Neither instance is reset, so this comparison relies on two new generators starting from the
    // same state.
    ZYLNoise<double> full (64, ZYLNoiseUniform), quiet (64, ZYLNoiseUniform);
    quiet.mLevel = 0.25;
    ZYLAudioBuffer<double> a (1, 64), q (1, 64);
    full.process (&a, 64);
    quiet.process (&q, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_DOUBLE_EQ (q.mChannels[0][i], a.mChannels[0][i] * 0.25);
}

TEST (ZYLNoise, SilentZeroesTheWholeStride)
{
    ZYLNoise<double> noise (64, ZYLNoiseTriangular);
    EXPECT_FALSE (noise.mSilent);
    // The whole stride, which can be longer than the 61 samples asked for, is filled with ones
    // first. Silence must then clear all of it although only 10 samples are processed.
    ZYLAudioBuffer<double> buffer (2, 61);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < buffer.mStride; ++i)
            buffer.mChannels[c][i] = 1.0;
    noise.mSilent = true;
    noise.process (&buffer, 10);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < buffer.mStride; ++i)
            ASSERT_EQ (buffer.mChannels[c][i], 0.0);
}

TEST (ZYLNoise, ARestartKeptAheadRestartsTheSameNoiseAndKeepingItChangesNothingMeanwhile)
{
    for (auto type : { ZYLNoiseUniform, ZYLNoiseTriangular })
    {
        ZYLNoise<double> kept (512, type), plain (512, type);
        kept.reset (11u);
        plain.reset (11u);
        // Moves both generators away from their starting state, so the next comparison covers a
        // restart kept while the noise is already running.
        EXPECT_EQ (render (kept, 2, { 77, 3 }), render (plain, 2, { 77, 3 }));
        kept.keepRestart (987654321u);
        EXPECT_EQ (render (kept, 2, blockSizes), render (plain, 2, blockSizes)) << "running on";
        // Covers a restart from the kept seed, then from one that was not kept, then from the
        // first again after the other has intervened.
        for (unsigned seed : { 987654321u, 5u, 987654321u })
        {
            kept.reset (seed);
            plain.reset (seed);
            EXPECT_EQ (render (kept, 2, blockSizes), render (plain, 2, blockSizes)) << "restarted from " << seed;
        }
    }
}
