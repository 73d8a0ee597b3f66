// Writes into the doubled ring storage: at most three copies per channel, wrapping at C.
#include "dsp/blocks/ZYLAudioCircBuffer.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>

template <typename T>
ZYLAudioCircBuffer<T>::ZYLAudioCircBuffer(unsigned int numChannels, unsigned int capacity,
                                          bool keepFull) noexcept
    : mNumChannels(numChannels), mCapacity(capacity), mKeepFull(keepFull)
{
}

template <typename T> void ZYLAudioCircBuffer<T>::init()
{
    mBuffers.clear();
    mBuffers.reserve(mNumChannels);
    for (std::uint32_t c = 0; c < mNumChannels; ++c)
        mBuffers.emplace_back(2 * mCapacity, true);
    mReadPos = mLastWritePos = mWritePos = mNumFilled = 0;
    mLastWriteLength = 0;
    if (mKeepFull)
        mNumFilled = mCapacity;
}

template <typename T> void ZYLAudioCircBuffer<T>::consume(unsigned int k) noexcept
{
    k = std::min(k, mNumFilled);
    if (k == 0)
        return;
    // The read position and k are each below the capacity (k <= mNumFilled <= C), so one
    // subtraction wraps what a remainder would: the division costs more than a short block's
    // bookkeeping.
    std::uint32_t position = mReadPos + k;
    if (!mLinear && position >= mCapacity)
        position -= mCapacity;
    mReadPos = position;
    mNumFilled -= k;
}

template <typename T>
template <typename Writer>
bool ZYLAudioCircBuffer<T>::write(unsigned int n, Writer&& writeRun) noexcept
{
    if (n == 0)
        return true;

    // Refuse before dropping anything, so a write that does not fit leaves the history intact.
    const std::uint32_t room = mKeepFull ? mCapacity : mCapacity - mNumFilled;
    if (n > room)
        return false;
    if (mKeepFull)
        consume(n);

    const std::uint32_t C = mCapacity;
    if (mLinear)
    {
        // The waiting samples move to the front when the write would run past the storage.
        if (mReadPos + mNumFilled + n > 2 * C)
        {
            for (std::uint32_t c = 0; c < mNumChannels; ++c)
            {
                T* line = mBuffers[c].data;
                std::copy(line + mReadPos, line + mReadPos + mNumFilled, line);
            }
            mReadPos = 0;
        }
        const std::uint32_t at = mReadPos + mNumFilled;
        for (std::uint32_t c = 0; c < mNumChannels; ++c)
            writeRun(c, 0u, mBuffers[c].data + at, n);
        mLastWritePos = at;
        mWritePos = at + n;
        mNumFilled += n;
        mLastWriteLength = n;
        return true;
    }
    // The whole run lands contiguously from W (its part beyond C in the second copy); the part
    // before C is mirrored into the second copy and the wrapped part into the first. The lengths
    // are worked out once for every channel.
    const std::uint32_t W = mWritePos;
    const std::uint32_t E = W + n;
    const std::uint32_t mirrored = E < C ? n : C - W;
    const std::uint32_t wrapped = n - mirrored;
    for (std::uint32_t c = 0; c < mNumChannels; ++c)
    {
        T* ring = mBuffers[c].data;
        writeRun(c, 0u, ring + W, n);
        if (mirrored > 0)
            writeRun(c, 0u, ring + C + W, mirrored);
        if (wrapped > 0)
            writeRun(c, mirrored, ring, wrapped);
    }
    mLastWritePos = W; // below C: every write position is wrapped as it is stored
    mWritePos = E < C ? E : E - C;
    mNumFilled += n;
    mLastWriteLength = n;
    return true;
}

template <typename T>
bool ZYLAudioCircBuffer<T>::fillOffset(const T* const* sources, unsigned int offset, unsigned int n) noexcept
{
    return write(n,
                 [sources, offset](std::uint32_t c, std::uint32_t from, T* to, std::uint32_t count)
                 {
                     const T* src = sources[c] + offset + from;
                     std::copy(src, src + count, to);
                 });
}

template <typename T>
bool ZYLAudioCircBuffer<T>::fill(const ZYLAudioBuffer<T>* buffer, unsigned int n) noexcept
{
    if (buffer == nullptr || buffer->mNumChannels < mNumChannels)
        return false;
    return fillOffset(buffer->mChannels.data(), 0, n);
}

template <typename T> bool ZYLAudioCircBuffer<T>::fillWithValue(T value, unsigned int n) noexcept
{
    return write(n, [value](std::uint32_t, std::uint32_t, T* to, std::uint32_t count)
                 { wrapper->vFill(to, value, count); });
}

template <typename T> unsigned int ZYLAudioCircBuffer<T>::spanToLastWrite() const noexcept
{
    if (mLinear)
        return mLastWritePos > mReadPos ? mLastWritePos - mReadPos : 0;
    // In a full ring the last write starts at the read position both before any write (the whole
    // history lies before it) and after a write of C samples (nothing lies before it).
    if (mLastWritePos > mReadPos)
        return mLastWritePos - mReadPos;
    if (mLastWritePos == mReadPos && mLastWriteLength == mCapacity && mCapacity > 0)
        return 0;
    return mLastWritePos + mCapacity - mReadPos;
}

template class ZYLAudioCircBuffer<float>;
template class ZYLAudioCircBuffer<double>;
