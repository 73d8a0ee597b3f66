// Tests of the doubled ring and the delay line built on it: wrap-around, contiguous reads, refused
// writes, per-channel and per-sample delays, against a plain model of a delay line.
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/blocks/ZYLDelay.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace
{
// Writes the values v0, v0 + 1, ... into channel 0 and 100 more into channel 1.
void writeBlock (ZYLDelay<double>& delay, ZYLAudioBuffer<double>& block, double v0, unsigned n)
{
    for (unsigned c = 0; c < block.mNumChannels; ++c)
        for (unsigned i = 0; i < n; ++i)
            block.mChannels[c][i] = v0 + i + 100.0 * c;
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void; after a
    // refused write the calling test still runs on, with the failure recorded.
    ASSERT_TRUE (delay.fill (&block, n));
}

// Asks for delay d over the n newest samples and returns one channel as a vector, so a test can
// compare a whole block at once. The scratch buffer limits n to 16 and channel to 0 or 1.
std::vector<double> readBlock (ZYLDelay<double>& delay, unsigned d, unsigned n, unsigned channel = 0)
{
    ZYLAudioBuffer<double> out (2, 16);
    delay.process (d, &out, n);
    return std::vector<double> (out.mChannels[channel], out.mChannels[channel] + n);
}

// Checks the rule that makes contiguous reads possible: each sample is stored twice, mCapacity
// apart, so a run of up to mCapacity samples from any position in the first copy needs no wrap. A
// NaN in the ring would count as a mismatch, as it differs from itself.
template <typename T>
bool mirrored (const ZYLAudioCircBuffer<T>& ring)
{
    for (const auto& channel : ring.mBuffers)
        for (unsigned i = 0; i < ring.mCapacity; ++i)
            if (channel.data[i] != channel.data[i + ring.mCapacity])
                return false;
    return true;
}
} // namespace

TEST (ZYLDelay, ReadsTheInputDelayedByWholeSamples)
{
    ZYLDelay<double> delay;
    // Two channels, blocks of up to 4 and delays of up to 6, so the ring has to keep 10 samples.
    ASSERT_TRUE (delay.init (2, 4, 6));
    ZYLAudioBuffer<double> block (2, 4);

    writeBlock (delay, block, 1.0, 4);
    // Only 1 to 4 are written, so 6 samples back lies wholly in the zeros from before the first
    // write.
    EXPECT_EQ (readBlock (delay, 6, 4), (std::vector<double> { 0, 0, 0, 0 }));
    writeBlock (delay, block, 5.0, 4);
    writeBlock (delay, block, 9.0, 4);
    // The newest block is 9 to 12, and 6 back from it gives 3 to 6. These are the four oldest of
    // the 10 samples still held, so the longest delay works with the longest block.
    EXPECT_EQ (readBlock (delay, 6, 4), (std::vector<double> { 3, 4, 5, 6 }));
    EXPECT_EQ (readBlock (delay, 6, 4, 1), (std::vector<double> { 103, 104, 105, 106 }));
    EXPECT_EQ (readBlock (delay, 0, 4), (std::vector<double> { 9, 10, 11, 12 }));

    // The base delay adds to the delay asked for.
    delay.mDelay = 3;
    EXPECT_EQ (readBlock (delay, 2, 4), (std::vector<double> { 4, 5, 6, 7 }));
    delay.mDelay = 0;
    EXPECT_EQ (readBlock (delay, 5, 4), (std::vector<double> { 4, 5, 6, 7 }));

    // Per-channel delays.
    ZYLAudioBuffer<double> out (2, 4);
    // Channel 0 starts at 9 - 1 = 8 and channel 1 at 109 - 4 = 105.
    delay.process (std::vector<unsigned> { 1, 4 }, &out, 4);
    EXPECT_EQ (out.mChannels[0][0], 8.0);
    EXPECT_EQ (out.mChannels[1][0], 105.0);
}

TEST (ZYLDelay, BlockEndingExactlyAtTheCapacityWrapsToZero)
{
    ZYLDelay<double> delay;
    delay.init (1, 4, 4); // capacity 8
    ZYLAudioBuffer<double> block (1, 4);
    writeBlock (delay, block, 1.0, 4);
    writeBlock (delay, block, 5.0, 4);
    // 4 + 4 reaches the capacity of 8, and the write position must then be 0, not 8.
    EXPECT_EQ (delay.mCirc->mWritePos, 0u);
    for (unsigned d = 0; d <= 4; ++d)
    {
        auto got = readBlock (delay, d, 4);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ (got[i], 5.0 + i - d) << "delay " << d;
    }
    EXPECT_TRUE (mirrored (*delay.mCirc));
}

TEST (ZYLDelay, MatchesAPlainDelayLineForVaryingBlocksAndDelays)
{
    struct Config { unsigned maxBlock; unsigned maxDelay; };
    // A line without delay room reads blocks as long as its whole ring: the read must stay inside.
    const Config configs[] = { { 4, 6 }, { 7, 0 }, { 1, 3 }, { 16, 1 }, { 5, 13 } };
    // The fixed seed gives the same blocks and delays on every run, so a failure can be repeated.
    std::mt19937 rng (7);
    for (auto cfg : configs)
    {
        SCOPED_TRACE ("maxBlock " + std::to_string (cfg.maxBlock) + " maxDelay " + std::to_string (cfg.maxDelay));
        ZYLDelay<float> delay;
        delay.init (2, cfg.maxBlock, cfg.maxDelay);
        ZYLAudioBuffer<float> in (2, cfg.maxBlock), out (2, cfg.maxBlock);
        // The model keeps a constant length, one sample popped for each pushed. The furthest index
        // back is maxBlock + maxDelay from the end, which the 64 spare entries keep well inside.
        std::deque<float> history (cfg.maxBlock + cfg.maxDelay + 64, 0.0f);
        // Samples count up in whole numbers, at most 300 * 16 = 4800 per configuration. A float
        // holds these exactly, so the comparisons below need no tolerance.
        float next = 1.0f;
        for (int b = 0; b < 300; ++b)
        {
            const unsigned n = 1 + rng() % cfg.maxBlock;
            const unsigned d = cfg.maxDelay == 0 ? 0 : rng() % (cfg.maxDelay + 1);
            for (unsigned i = 0; i < n; ++i)
            {
                in.mChannels[0][i] = next;
                // The negated copy makes mixed-up channels show.
                in.mChannels[1][i] = -next;
                history.push_back (next);
                history.pop_front();
                next += 1.0f;
            }
            ASSERT_TRUE (delay.fill (&in, n));
            delay.process (d, &out, n);
            for (unsigned i = 0; i < n; ++i)
            {
                // The newest n samples start at size - n, and the delay moves that start d further
                // back: n 4 and d 6 begin 10 from the end.
                const float expected = history[history.size() - n + i - d];
                ASSERT_EQ (out.mChannels[0][i], expected) << "block " << b << " n " << n << " d " << d;
                ASSERT_EQ (out.mChannels[1][i], -expected);
            }
            ASSERT_TRUE (mirrored (*delay.mCirc));
            // The read position trails the write position by the filled count. Adding the capacity
            // before subtracting keeps the unsigned sum from going below zero; in a full ring both
            // positions are equal.
            ASSERT_EQ (delay.mCirc->mReadPos,
                       (delay.mCirc->mWritePos + delay.mCirc->mCapacity - delay.mCirc->mNumFilled)
                           % delay.mCirc->mCapacity);
        }
    }
}

TEST (ZYLDelay, FillWithValueClearAndPerSampleDelays)
{
    ZYLDelay<double> delay;
    delay.init (2, 4, 6);
    ZYLAudioBuffer<double> block (2, 4);

    delay.fillWithValue (1.0);
    EXPECT_EQ (readBlock (delay, 6, 4), (std::vector<double> (4, 1.0)));
    writeBlock (delay, block, 1.0, 4);
    EXPECT_EQ (readBlock (delay, 6, 4), (std::vector<double> (4, 1.0)));
    // Two samples back from the block 1, 2, 3, 4 come two preset ones, then the written 1 and 2.
    EXPECT_EQ (readBlock (delay, 2, 4), (std::vector<double> { 1.0, 1.0, 1.0, 2.0 }));

    writeBlock (delay, block, 5.0, 4);
    // A fractional delay of 1.5 reads the sample 2 back.
    const double delays[4] = { 1.5, 1.5, 1.5, 1.5 };
    const auto& ring = *delay.mCirc;
    double dst[4];
    // This call works on raw memory: it gets the oldest sample's address and the span from there
    // to the last write. With 5 to 8 newest, reading 2 back gives 3 to 6.
    delay.processDelaysForCh (ring.mBuffers[0].data + ring.mReadPos,
                              static_cast<double> (ring.spanToLastWrite()), delays, dst, 4);
    EXPECT_EQ (std::vector<double> (dst, dst + 4), (std::vector<double> { 3, 4, 5, 6 }));

    // Per-sample delays far beyond the ring stay inside it.
    const double wild[4] = { 1e9, -1e9, std::nan (""), 0.0 };
    // Only the last result is checked: delay 0 at the end of the block is the newest sample, 8.
    // The values for the huge and NaN delays are left open.
    delay.processDelaysForCh (ring.mBuffers[0].data + ring.mReadPos,
                              static_cast<double> (ring.spanToLastWrite()), wild, dst, 4);
    EXPECT_EQ (dst[3], 8.0);

    delay.clear();
    EXPECT_EQ (readBlock (delay, 3, 4), (std::vector<double> (4, 0.0)));
    // A cleared line counts as full of zeros, not as empty.
    EXPECT_EQ (delay.mCirc->mNumFilled, delay.mCirc->mCapacity);
}

TEST (ZYLDelay, RefusedWritesAreReportedAndLoseNoHistory)
{
    ZYLDelay<double> delay;
    delay.init (2, 4, 2); // capacity 6
    ZYLAudioBuffer<double> block (2, 8);
    writeBlock (delay, block, 1.0, 4);
    // Twelve values cover both copies of the 6-sample ring, so a change to either one would be
    // noticed.
    const auto before = std::vector<double> (delay.mCirc->mBuffers[0].data, delay.mCirc->mBuffers[0].data + 12);
    const auto readPos = delay.mCirc->mReadPos;

    EXPECT_FALSE (delay.fill (&block, 7)); // longer than the ring
    EXPECT_EQ (delay.mCirc->mReadPos, readPos);
    // The count is 6 after writing only 4, since the line's ring is kept full.
    EXPECT_EQ (delay.mCirc->mNumFilled, 6u);
    EXPECT_EQ (std::vector<double> (delay.mCirc->mBuffers[0].data, delay.mCirc->mBuffers[0].data + 12), before);

    ZYLAudioBuffer<double> mono (1, 4);
    EXPECT_FALSE (delay.fill (&mono, 4)); // fewer channels than the line

    ZYLDelay<double> unbuilt;
    EXPECT_FALSE (unbuilt.fill (&block, 4));
    ZYLArray<double> array (4, true);
    EXPECT_FALSE (delay.fill (array, 4)); // an array feeds one-channel lines only
    ZYLDelay<double> one;
    one.init (1, 4, 0);
    EXPECT_TRUE (one.fill (array, 4));
}

TEST (ZYLAudioCircBuffer, RingWithoutKeepFullRefusesWhatDoesNotFit)
{
    ZYLAudioCircBuffer<float> ring (1, 8, false);
    ring.init();
    EXPECT_EQ (ring.mNumFilled, 0u);
    std::vector<float> src { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const float* sources[1] = { src.data() };

    ASSERT_TRUE (ring.fillOffset (sources, 0, 6));
    // Leaves one sample, the 6 at position 5, and puts the write position at 6, so that the next
    // write of 4 has to cross the end.
    ring.consume (5);
    ASSERT_TRUE (ring.fillOffset (sources, 6, 4)); // wraps: 6, 7 | 8, 9 ... stored from position 6
    ring.consume (0);
    ASSERT_TRUE (ring.fillOffset (sources, 0, 1));
    // 6 - 5 + 4 - 0 + 1 = 6 of 8 places are taken.
    EXPECT_EQ (ring.mNumFilled, 6u);

    // Full but for two places: a write of 3 is refused and changes nothing.
    const auto state = std::make_tuple (ring.mReadPos, ring.mWritePos, ring.mNumFilled, ring.mLastWritePos);
    EXPECT_FALSE (ring.fillOffset (sources, 0, 3));
    EXPECT_EQ (std::make_tuple (ring.mReadPos, ring.mWritePos, ring.mNumFilled, ring.mLastWritePos), state);

    // The writer makes room for one more sample; then the write fits.
    ring.consume (1);
    EXPECT_TRUE (ring.fillOffset (sources, 0, 3));
    EXPECT_EQ (ring.mNumFilled, 8u);

    // Any run from the read position is contiguous: 7, 8, 9, 10, 1, 1, 2, 3.
    const float* run = ring.mBuffers[0].data + ring.mReadPos;
    // The run starts at position 6 and goes on past the capacity into the second copy.
    EXPECT_EQ (std::vector<float> (run, run + 8), (std::vector<float> { 7, 8, 9, 10, 1, 1, 2, 3 }));
    EXPECT_TRUE (mirrored (ring));

    // The ring is full here, yet a write of no samples still succeeds, while one sample is
    // refused.
    EXPECT_TRUE (ring.fillWithValue (5.0f, 0));
    EXPECT_FALSE (ring.fillWithValue (5.0f, 1));
}
