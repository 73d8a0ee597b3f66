// Tests of audio buffers: strides by kernel alignment, zeroing, views, copies and conversions.
#include "dsp/blocks/ZYLAudioBuffer.h"

#include "KernelSetLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
template <typename T>
bool allZero (const ZYLAudioBuffer<T>& b)
{
    for (std::uint32_t i = 0; i < b.mData.size; ++i)
        if (b.mData.data[i] != T (0))
            return false;
    return true;
}

template <typename T>
void fillRamp (ZYLAudioBuffer<T>& b, T start)
{
    for (std::uint32_t c = 0; c < b.mNumChannels; ++c)
        for (std::uint32_t i = 0; i < b.mLength; ++i)
            b.mChannels[c][i] = start + T (100 * c + i);
}
} // namespace

TEST (ZYLAudioBuffer, StridesFollowTheKernelAlignment)
{
    struct Case { unsigned alignment; unsigned frames; unsigned floatStride; unsigned doubleStride; };
    const Case cases[] = {
        { 16, 5, 8, 6 },   { 16, 1, 4, 2 },   { 16, 8, 8, 8 },
        { 32, 5, 8, 8 },   { 32, 1, 8, 4 },   { 32, 9, 16, 12 },
        { 64, 5, 16, 8 },  { 64, 1, 16, 8 },  { 64, 17, 32, 24 },
    };
    blocks_test::forEachKernelSet ([&] (const std::string&) {
        const unsigned alignment = wrapper->getAlignment();
        int matched = 0;
        for (const auto& c : cases)
        {
            if (c.alignment != alignment)
                continue;
            ++matched;
            SCOPED_TRACE ("frames " + std::to_string (c.frames));
            ZYLAudioBuffer<float> f (2, c.frames);
            ZYLAudioBuffer<double> d (2, c.frames);
            EXPECT_EQ (f.mStride, c.floatStride);
            EXPECT_EQ (d.mStride, c.doubleStride);
            EXPECT_EQ (f.mLength, c.frames);
            EXPECT_EQ (f.mData.size, 2 * c.floatStride);
            EXPECT_EQ (f.mChannels[1] - f.mChannels[0], (std::ptrdiff_t) c.floatStride);
            EXPECT_EQ (d.mChannels[1] - d.mChannels[0], (std::ptrdiff_t) c.doubleStride);
            for (auto* p : f.mChannels)
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u);
            for (auto* p : d.mChannels)
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u);
            EXPECT_TRUE (allZero (f));
            EXPECT_TRUE (allZero (d));
        }
        EXPECT_GT (matched, 0) << "no case for alignment " << alignment;
    });
}

TEST (ZYLAudioBuffer, AllocZeroesWhetherOrNotItReallocates)
{
    ZYLAudioBuffer<float> b (2, 16);
    fillRamp (b, 1.0f);
    const float* before = b.mData.data;
    b.alloc (16); // same total size: the block stays, the samples are cleared
    EXPECT_EQ (b.mData.data, before);
    EXPECT_TRUE (allZero (b));

    fillRamp (b, 1.0f);
    b.alloc (100);
    EXPECT_EQ (b.mLength, 100u);
    EXPECT_GE (b.mStride, 100u);
    EXPECT_EQ (b.mNumChannels, 2u);
    EXPECT_EQ (b.mChannels[0], b.mData.data);
    EXPECT_EQ (b.mChannels[1], b.mData.data + b.mStride);
    EXPECT_TRUE (allZero (b));
}

TEST (ZYLAudioBuffer, NoChannelsAndZeroFrames)
{
    ZYLAudioBuffer<double> none (0, 1000);
    EXPECT_EQ (none.mData.size, 0u);
    EXPECT_EQ (none.mData.data, nullptr);
    EXPECT_NO_THROW (none.alloc (7));

    ZYLAudioBuffer<float> two (2, 4);
    try
    {
        two.alloc (0);
        FAIL() << "alloc(0) with channels must throw";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "ZYLArray::at() : index is out of range");
    }
    EXPECT_EQ (two.mLength, 0u);
    EXPECT_THROW ((ZYLAudioBuffer<double> (1, 0)), std::out_of_range);
}

TEST (ZYLAudioBuffer, ChannelRangeViewBorrowsTheSourceChannels)
{
    ZYLAudioBuffer<double> source (4, 10);
    ZYLAudioBuffer<double> view (source, ZYLRange<unsigned int> { 1, 3 });
    EXPECT_EQ (view.mNumChannels, 2u);
    EXPECT_EQ (view.mChannels[0], source.mChannels[1]);
    EXPECT_EQ (view.mChannels[1], source.mChannels[2]);
    EXPECT_EQ (view.mLength, 0u);
    EXPECT_EQ (view.mStride, source.mStride);
    EXPECT_EQ (view.mData.size, 0u);
    view.mChannels[1][3] = 42.0;
    EXPECT_EQ (source.mChannels[2][3], 42.0);
}

TEST (ZYLAudioBuffer, CopyOfAnOwnerIsIndependentCopyOfAViewIsAView)
{
    ZYLAudioBuffer<float> source (3, 9);
    fillRamp (source, 0.5f);

    ZYLAudioBuffer<float> copy (1, 1);
    copy = source;
    ASSERT_EQ (copy.mNumChannels, 3u);
    EXPECT_EQ (copy.mLength, 9u);
    for (unsigned c = 0; c < 3; ++c)
    {
        EXPECT_EQ (copy.mChannels[c], copy.mData.data + c * copy.mStride);
        EXPECT_NE (copy.mChannels[c], source.mChannels[c]);
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ (copy.mChannels[c][i], source.mChannels[c][i]);
    }
    copy.mChannels[0][0] = -1.0f;
    EXPECT_EQ (source.mChannels[0][0], 0.5f);

    ZYLAudioBuffer<float> view (source, ZYLRange<unsigned int> { 0, 2 });
    ZYLAudioBuffer<float> viewCopy (2, 4);
    viewCopy = view;
    EXPECT_EQ (viewCopy.mData.size, 0u);
    EXPECT_EQ (viewCopy.mChannels, view.mChannels);

    const auto* keep = copy.mChannels[0];
    copy = copy;
    EXPECT_EQ (copy.mChannels[0], keep);
}

// Moving takes the storage (no second allocation, no copy), except into an owner of the same size,
// whose storage and the views of it must stay valid as they do under a copy.
TEST (ZYLAudioBuffer, MoveTakesStorageUnlessTheTargetOwnsTheSameSize)
{
    ZYLAudioBuffer<float> source (3, 9);
    fillRamp (source, 0.5f);
    const std::vector<float*> sourceChannels = source.mChannels;

    ZYLAudioBuffer<float> built (std::move (source));
    EXPECT_EQ (built.mChannels, sourceChannels);
    EXPECT_EQ (built.mLength, 9u);
    EXPECT_EQ (built.mChannels[2][8], 0.5f + 208.0f);
    EXPECT_EQ (source.mNumChannels, 0u);
    EXPECT_EQ (source.mData.size, 0u);
    EXPECT_TRUE (source.mChannels.empty());

    struct Case
    {
        unsigned int channels, frames; // the target before the move
        bool keepsStorage;
    };
    // One channel as long as three strides of 9 frames has storage of the same size as 3 x 9.
    const unsigned int threeStrides = 3 * ZYLAudioBuffer<float>::strideFor (9);
    for (const Case& k : { Case { 0, 0, false }, Case { 2, 4, false }, Case { 3, 9, true }, Case { 1, threeStrides, true } })
    {
        ZYLAudioBuffer<float> from (3, 9);
        fillRamp (from, 2.0f);
        const std::vector<float*> fromChannels = from.mChannels;
        ZYLAudioBuffer<float> target = k.channels > 0 ? ZYLAudioBuffer<float> (k.channels, k.frames)
                                                      : ZYLAudioBuffer<float>();
        const bool sameSize = target.mData.size == from.mData.size;
        ASSERT_EQ (sameSize, k.keepsStorage) << k.channels << " x " << k.frames;
        const float* storage = target.mData.data;
        ZYLAudioBuffer<float> view (target, ZYLRange<unsigned int> { 0, k.channels });

        target = std::move (from);
        ASSERT_EQ (target.mNumChannels, 3u);
        EXPECT_EQ (target.mLength, 9u);
        for (unsigned c = 0; c < 3; ++c)
        {
            EXPECT_EQ (target.mChannels[c], target.mData.data + c * target.mStride);
            for (unsigned i = 0; i < 9; ++i)
                EXPECT_EQ (target.mChannels[c][i], 2.0f + float (100 * c + i));
        }
        if (k.keepsStorage)
        {
            EXPECT_EQ (target.mData.data, storage);
            if (k.channels > 0)
            {
                EXPECT_EQ (view.mChannels[0], storage); // the view still reads the target's samples
            }
        }
        else
        {
            EXPECT_EQ (target.mChannels, fromChannels);
            EXPECT_EQ (from.mData.size, 0u);
        }
    }

    ZYLAudioBuffer<float> owner (2, 5);
    ZYLAudioBuffer<float> view (owner, ZYLRange<unsigned int> { 1, 2 });
    ZYLAudioBuffer<float> movedView (std::move (view));
    EXPECT_EQ (movedView.mData.size, 0u);
    ASSERT_EQ (movedView.mNumChannels, 1u);
    EXPECT_EQ (movedView.mChannels[0], owner.mChannels[1]);
}

TEST (ZYLAudioBuffer, ConversionsBetweenPrecisionsFollowTheChannelRule)
{
    ZYLAudioBuffer<double> mono (1, 4);
    const double samples[4] = { 0.1, -0.7, 1.0 / 3.0, 1e-40 };
    for (int i = 0; i < 4; ++i)
        mono.mChannels[0][i] = samples[i];

    ZYLAudioBuffer<float> stereo (2, 4);
    stereo.fill (&mono, 4);
    for (unsigned c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (stereo.mChannels[c][i], static_cast<float> (samples[i])) << c << " " << i;

    ZYLAudioBuffer<double> three (3, 4);
    fillRamp (three, 0.25);
    ZYLAudioBuffer<float> two (2, 4);
    two.fill (&three, 3);
    for (unsigned c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (two.mChannels[c][i], static_cast<float> (three.mChannels[c][i]));
        EXPECT_EQ (two.mChannels[c][3], 0.0f); // frames past n are untouched
    }

    // A two-channel source into three channels: the third keeps its samples.
    ZYLAudioBuffer<float> src (2, 4);
    fillRamp (src, 2.0f);
    ZYLAudioBuffer<double> dst (3, 4);
    dst.mChannels[2][0] = 9.0;
    dst.fill (&src, 4);
    EXPECT_EQ (dst.mChannels[0][1], 3.0);
    EXPECT_EQ (dst.mChannels[1][1], 103.0);
    EXPECT_EQ (dst.mChannels[2][0], 9.0);

    // Widening is exact, narrowing rounds to nearest.
    ZYLAudioBuffer<float> f (1, 1);
    f.mChannels[0][0] = 0.1f;
    ZYLAudioBuffer<double> back (1, 1);
    back.fill (&f, 1);
    EXPECT_EQ (back.mChannels[0][0], static_cast<double> (0.1f));
}
