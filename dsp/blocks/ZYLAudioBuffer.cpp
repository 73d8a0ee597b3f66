// Allocation, views and copies of multichannel audio buffers.
#include "dsp/blocks/ZYLAudioBuffer.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

// Lays all channels out in one allocation, a stride apart, and keeps mChannels pointing into it.
// alloc() works out the stride and sets the pointers. Copying an owning buffer rebuilds them,
// because copied pointers would still lead into the other buffer's storage. A buffer whose mData
// is empty counts as a view, and its borrowed pointers are passed on as they are.
template <typename T>
unsigned int ZYLAudioBuffer<T>::strideUnit() noexcept
{
    const unsigned int alignment = wrapper->getAlignment();
    // Converts bytes to samples: an alignment of 32 gives 8 for float and 4 for double.
    return alignment / std::gcd (alignment, static_cast<unsigned int> (sizeof (T)));
}

template <typename T>
std::uint32_t ZYLAudioBuffer<T>::strideFor (std::uint32_t numFrames) noexcept
{
    const std::uint32_t u = strideUnit();
    // With a unit of 8, 100 frames become (107 / 8) * 8 = 104.
    return ((numFrames + u - 1) / u) * u;
}

template <typename T>
ZYLAudioBuffer<T>::ZYLAudioBuffer (unsigned int numChannels, unsigned int numFrames)
    : mNumChannels (numChannels), mChannels (numChannels, nullptr)
{
    alloc (numFrames);
}

// mData stays empty, which marks the view, and mLength stays 0, so a view's frame count must come
// from elsewhere.
template <typename T>
ZYLAudioBuffer<T>::ZYLAudioBuffer (const ZYLAudioBuffer& source, ZYLRange<unsigned int> channels)
    : mLength (0),
      mStride (source.mStride),
      mNumChannels (channels.second - channels.first),
      mChannels (source.mChannels.begin() + channels.first, source.mChannels.begin() + channels.second)
{
}

template <typename T>
ZYLAudioBuffer<T>::ZYLAudioBuffer (const ZYLAudioBuffer& other)
{
    *this = other;
}

template <typename T>
void ZYLAudioBuffer<T>::pointChannelsIntoStorage()
{
    mChannels.resize (mNumChannels);
    for (std::uint32_t c = 0; c < mNumChannels; ++c)
        mChannels[c] = &mData.at (static_cast<unsigned int> (std::uint64_t (c) * mStride));
}

template <typename T>
void ZYLAudioBuffer<T>::alloc (unsigned int numFrames)
{
    // Cleared first, so a failed allocation leaves length and stride at 0 rather than at stale
    // values.
    mLength = 0;
    mStride = 0;
    const std::uint32_t stride = strideFor (numFrames);
    // Multiplied in 64 bits: 2 channels of 2^31 samples would wrap to 0 in 32 bits and pass the
    // check below.
    const std::uint64_t total = std::uint64_t (mNumChannels) * stride;
    if (total > 0xffffffffu)
        throw std::bad_alloc();
    // Storage of the same size is kept (views of this buffer stay valid) and zeroed; other sizes
    // get fresh zeroed storage, moved in rather than copied.
    if (mData.size == total && total > 0)
        std::fill (mData.data, mData.data + total, T (0));
    else
        mData = ZYLArray<T> (static_cast<unsigned int> (total), true);
    mStride = stride;
    mLength = numFrames;
    for (std::uint32_t c = 0; c < mNumChannels; ++c)
    {
        const std::uint64_t start = std::uint64_t (c) * stride;
        // Reached with 0 frames: the storage is empty, so even channel 0 starts at its end.
        if (start >= mData.size)
            throw std::out_of_range ("ZYLArray::at() : index is out of range");
        mChannels[c] = mData.data + start;
    }
}

template <typename T>
ZYLAudioBuffer<T>& ZYLAudioBuffer<T>::operator= (const ZYLAudioBuffer& other)
{
    if (this == &other)
        return *this;
    mData = other.mData;
    mLength = other.mLength;
    mStride = other.mStride;
    mNumChannels = other.mNumChannels;
    if (mData.size > 0)
        pointChannelsIntoStorage();
    else
        mChannels = other.mChannels;
    return *this;
}

template <typename T>
ZYLAudioBuffer<T>::ZYLAudioBuffer (ZYLAudioBuffer&& other) noexcept
    : mLength (other.mLength),
      mStride (other.mStride),
      mNumChannels (other.mNumChannels),
      mChannels (std::move (other.mChannels)),
      mData (std::move (other.mData))
{
    // Moving leaves plain integers unchanged, so they are zeroed to match the emptied channel
    // list.
    other.mLength = other.mStride = other.mNumChannels = 0;
    other.mChannels.clear();
}

template <typename T>
ZYLAudioBuffer<T>& ZYLAudioBuffer<T>::operator= (ZYLAudioBuffer&& other)
{
    if (this == &other)
        return *this;
    // Equal size does not mean equal layout: 2 channels of stride 8 and 1 of stride 16 both hold
    // 16 samples. Stride and count are therefore taken over and the pointers rebuilt, while the
    // other buffer keeps its contents.
    if (mData.size > 0 && mData.size == other.mData.size)
    {
        // Same-size storage is kept, as a copy keeps it: its pages are resident already.
        std::copy (other.mData.data, other.mData.data + mData.size, mData.data);
        mLength = other.mLength;
        mStride = other.mStride;
        mNumChannels = other.mNumChannels;
        pointChannelsIntoStorage();
        return *this;
    }
    mData = std::move (other.mData);
    mChannels = std::move (other.mChannels);
    mLength = other.mLength;
    mStride = other.mStride;
    mNumChannels = other.mNumChannels;
    other.mLength = other.mStride = other.mNumChannels = 0;
    other.mChannels.clear();
    return *this;
}

template <typename T>
void ZYLAudioBuffer<T>::copyFrom (const ZYLAudioBuffer& source, unsigned int n) noexcept
{
    zylCopyChannels<T, T> (source.mChannels.data(), source.mNumChannels, mChannels.data(), mNumChannels, n);
}

// The member definitions live in this file, so only the sample types instantiated here can be
// linked from elsewhere.
template class ZYLAudioBuffer<float>;
template class ZYLAudioBuffer<double>;
