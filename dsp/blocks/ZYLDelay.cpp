// Whole-sample delay reads from the doubled ring storage: one contiguous copy per channel.
#include "dsp/blocks/ZYLDelay.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

// Keeps a history of past samples per channel in a keep-full ring and answers delayed reads by
// copying out of it. After init() builds the ring, each block goes in through fill(), and a
// process() call then takes the read position and the span to that newest block and lets
// processDelayForCh() step back from there. Because process() measures from the latest write, it
// must follow the fill() of the same block. The public calls do nothing or return false while
// mCirc is null.
template <typename T>
bool ZYLDelay<T>::init (unsigned int numChannels, unsigned int maxBlockSize, unsigned int maxDelay)
{
    ZYLArray<T> scratch (maxBlockSize, true);
    mScratch = scratch;
    // The capacity is the sum of both limits so that a block of maxBlockSize still leaves maxDelay
    // older samples before it: with 512 and 1000 the span after a full block is 1512 - 512 = 1000.
    auto ring = std::make_unique<ZYLAudioCircBuffer<T>> (numChannels, maxBlockSize + maxDelay, true);
    ring->init();
    mCirc = std::move (ring);
    mInitialised = true;
    return true;
}

template <typename T>
void ZYLDelay<T>::clear() noexcept
{
    if (mCirc == nullptr)
        return;
    auto& ring = *mCirc;
    ring.mReadPos = ring.mLastWritePos = ring.mWritePos = ring.mNumFilled = 0;
    ring.mLastWriteLength = 0;
    // The fill covers the whole doubled array, so both copies of each sample stay equal. Setting
    // mNumFilled back to the capacity marks those zeros as history, which a keep-full ring needs.
    for (auto& channel : ring.mBuffers)
        wrapper->vFill (channel.data, T (0), channel.size);
    ring.mNumFilled = ring.mCapacity;
}

template <typename T>
void ZYLDelay<T>::fillWithValue (T value) noexcept
{
    if (mCirc != nullptr)
        (void) mCirc->fillWithValue (value, mCirc->mCapacity);
}

template <typename T>
bool ZYLDelay<T>::fill (const ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept
{
    return mCirc != nullptr && mCirc->fill (buffer, n);
}

template <typename T>
bool ZYLDelay<T>::fill (const ZYLArray<T>& array, unsigned int n) noexcept
{
    // Only a one-channel line takes an array: it has no source for further channels.
    if (mCirc == nullptr || mCirc->mNumChannels != 1 || array.size < n)
        return false;
    // fillOffset() expects an array of channel pointers; the address of this one pointer serves as
    // such an array because the line has exactly one channel.
    const T* source = array.data;
    return mCirc->fillOffset (&source, 0, n);
}

template <typename T>
const T* ZYLDelay<T>::readStart (unsigned int c) const noexcept
{
    return mCirc->mBuffers[c].data + mCirc->mReadPos;
}

template <typename T>
void ZYLDelay<T>::process (unsigned int delay, ZYLAudioBuffer<T>* out, unsigned int n) noexcept
{
    if (mCirc == nullptr)
        return;
    const unsigned int span = mCirc->spanToLastWrite();
    const unsigned int channels = std::min (out->mNumChannels, mCirc->mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
        processDelayForCh (readStart (c), span, delay, out->mChannels[c], n);
}

template <typename T>
void ZYLDelay<T>::process (const std::vector<unsigned int>& delays, ZYLAudioBuffer<T>* out,
                           unsigned int n) noexcept
{
    if (mCirc == nullptr)
        return;
    const unsigned int span = mCirc->spanToLastWrite();
    // Channels without an entry in delays are left unwritten in out.
    const unsigned int channels = std::min ({ out->mNumChannels, mCirc->mNumChannels,
                                              static_cast<std::uint32_t> (delays.size()) });
    for (unsigned int c = 0; c < channels; ++c)
        processDelayForCh (readStart (c), span, delays[c], out->mChannels[c], n);
}

template <typename T>
void ZYLDelay<T>::process (unsigned int delay, ZYLArray<T>& out, unsigned int n) noexcept
{
    if (mCirc == nullptr || mCirc->mNumChannels == 0)
        return;
    processDelayForCh (readStart (0), mCirc->spanToLastWrite(), delay, out.data, std::min (n, out.size));
}

template <typename T>
void ZYLDelay<T>::processDelayForCh (const T* src, unsigned int span, unsigned int delay, T* dst,
                                     unsigned int n) noexcept
{
    // A delay past the history reads its oldest sample instead of memory before the ring.
    const std::uint64_t total = std::uint64_t (delay) + mDelay;
    // The sum is 64 bits wide so that two large delays cannot wrap round to a small one. With span
    // 1000 and a total of 320, reading starts at src + 680; a total of 1200 is held to 1000 and
    // starts at src.
    const unsigned int back = total > span ? span : static_cast<unsigned int> (total);
    const T* from = src + (span - back);
    std::copy (from, from + n, dst);
}

template <typename T>
void ZYLDelay<T>::processDelaysForCh (const T* src, T offset, const T* delays, T* dst,
                                      unsigned int n) noexcept
{
    if (mCirc == nullptr || n == 0)
        return;
    const unsigned int count = std::min (n, mScratch.size);
    T* index = mScratch.data;
    for (unsigned int i = 0; i < count; ++i)
        index[i] = static_cast<T> (i);
    wrapper->vSub (index, delays, index, count);
    wrapper->vsAdd (index, offset - static_cast<T> (mDelay), index, count);

    // Indices relative to src that stay inside the doubled storage of the channel.
    const T lowest = -static_cast<T> (mCirc->mReadPos);
    // The array has 2 C elements and src points at element mReadPos. With C = 8 and mReadPos = 3,
    // the allowed indices run from -3 to 12.
    const T highest = static_cast<T> (2 * mCirc->mCapacity - 1) - static_cast<T> (mCirc->mReadPos);
    for (unsigned int i = 0; i < count; ++i)
    {
        T p = index[i];
        // The negated test also catches NaN, which must not reach the integer conversion below.
        if (! (p >= lowest))
            p = lowest;
        else if (p > highest)
            p = highest;
        dst[i] = src[static_cast<std::int64_t> (p)];
    }
}

template class ZYLDelay<float>;
template class ZYLDelay<double>;
