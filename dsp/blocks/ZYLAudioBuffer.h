// A block of multichannel audio: per-channel pointers into one aligned allocation whose channels
// each start on a kernel-aligned address, or a view that borrows another buffer's channels.
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/ZYLTypes.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

/** Multichannel audio over float or double.

    An owning buffer holds all channels one after another in one ZYLArray; each channel's length is
    rounded up to a whole number of the kernel set's alignment, so every channel starts aligned.
    A view (built from a channel range) only borrows the channel pointers of its source and is valid
    while the source keeps its storage. Processing code indexes mChannels[c] and receives the frame
    count as an argument, so owning buffers and views are used alike.
*/
template <typename T>
class ZYLAudioBuffer
{
public:
    /** A buffer of no channels and no storage. */
    ZYLAudioBuffer() = default;

    /** An owning buffer of numChannels channels of numFrames zeroed frames. Throws
        std::out_of_range when channels are asked for with 0 frames. */
    ZYLAudioBuffer (unsigned int numChannels, unsigned int numFrames);

    /** A view of the source's channels [channels.first, channels.second). The range must lie
        within the source's channels. */
    ZYLAudioBuffer (const ZYLAudioBuffer& source, ZYLRange<unsigned int> channels);

    /** Copies storage and samples (an owning source) or the channel pointers (a view). */
    ZYLAudioBuffer (const ZYLAudioBuffer& other);
    ZYLAudioBuffer& operator= (const ZYLAudioBuffer& other);
    /** Takes the other buffer's storage or, for a view, its channel pointers; the other buffer is
        left with no channels. */
    ZYLAudioBuffer (ZYLAudioBuffer&& other) noexcept;
    /** As the copy when this buffer owns storage of the same size (its channel pointers, and views
        of it, stay valid); otherwise takes the other buffer's storage without copying. */
    ZYLAudioBuffer& operator= (ZYLAudioBuffer&& other);

    /** (Re)allocates every channel to numFrames frames and zeroes every sample. Keeps the channel
        count. Throws std::out_of_range ("ZYLArray::at() : index is out of range") when the buffer
        has channels and numFrames is 0, std::bad_alloc when the allocation fails. */
    void alloc (unsigned int numFrames);

    /** Converts the first n frames of each channel from a buffer of the other precision: channel
        by channel when the counts are equal, the single channel into every channel of a one-channel
        source, else the channels both have. n must not exceed either stride. */
    template <typename U>
    void fill (const ZYLAudioBuffer<U>* source, unsigned int n) noexcept;

    /** Copies the first n frames from a buffer of the same precision by the same channel rule. */
    void copyFrom (const ZYLAudioBuffer& source, unsigned int n) noexcept;

    /** Samples per channel that one storage stride holds for this sample type: channel starts stay
        aligned when lengths are rounded up to a multiple of it. */
    static unsigned int strideUnit() noexcept;
    /** numFrames rounded up to the stride unit (0 stays 0). */
    static std::uint32_t strideFor (std::uint32_t numFrames) noexcept;

    std::uint32_t mLength = 0;
    std::uint32_t mStride = 0;
    std::uint32_t mNumChannels = 0;
    std::vector<T*> mChannels;
    ZYLArray<T> mData;

private:
    void pointChannelsIntoStorage();
};

/** Copies n frames of each channel by the channel rule, from frame srcOffset of each source channel
    to frame dstOffset of each destination channel: equal counts channel by channel, a one-channel
    source into every destination channel, otherwise the channels both have. Works across precisions
    (rounding to nearest when narrowing). */
template <typename D, typename S>
void zylCopyChannelsAt (const S* const* src, unsigned int srcChannels, unsigned int srcOffset, D* const* dst,
                        unsigned int dstChannels, unsigned int dstOffset, unsigned int n) noexcept
{
    auto copy = [n, srcOffset, dstOffset] (const S* from, D* to) {
        if constexpr (std::is_same_v<D, S>)
            std::copy (from + srcOffset, from + srcOffset + n, to + dstOffset);
        else
            for (unsigned int i = 0; i < n; ++i)
                to[dstOffset + i] = static_cast<D> (from[srcOffset + i]);
    };
    if (srcChannels == 1 && dstChannels != 1)
    {
        for (unsigned int c = 0; c < dstChannels; ++c)
            copy (src[0], dst[c]);
        return;
    }
    const unsigned int common = srcChannels < dstChannels ? srcChannels : dstChannels;
    for (unsigned int c = 0; c < common; ++c)
        copy (src[c], dst[c]);
}

/** zylCopyChannelsAt from and to the first frame. */
/** True when the first n frames of channels 0 .. channels - 1 lie one after another (each channel
    starts n frames after the one before, as in an owning buffer whose stride is n): one run of
    channels x n values then covers them all. */
template <typename T>
bool zylRowsAdjacent(const T* const* rows, unsigned int channels, unsigned int n) noexcept
{
    for (unsigned int c = 1; c < channels; ++c)
        if (rows[c] != rows[0] + static_cast<std::size_t>(c) * n)
            return false;
    return true;
}

template <typename D, typename S>
void zylCopyChannels (const S* const* src, unsigned int srcChannels, D* const* dst,
                      unsigned int dstChannels, unsigned int n) noexcept
{
    zylCopyChannelsAt<D, S> (src, srcChannels, 0, dst, dstChannels, 0, n);
}

template <typename T>
template <typename U>
void ZYLAudioBuffer<T>::fill (const ZYLAudioBuffer<U>* source, unsigned int n) noexcept
{
    zylCopyChannels<T, U> (source->mChannels.data(), source->mNumChannels, mChannels.data(),
                           mNumChannels, n);
}
