// Float history rings: mirrored storage and its write pointers.
#include "dsp/blocks/meters/ZYLRealtimeCircBuffer.h"

#include <algorithm>

template <typename T>
ZYLRealtimeCircBuffer<T>::ZYLRealtimeCircBuffer(unsigned int length)
    : mLength(length), mStorageLength(2 * length), mStorage(2 * length, true)
{
}

template <typename T> void ZYLRealtimeCircBuffer<T>::clear()
{
    std::fill(mStorage.data, mStorage.data + mStorage.size, T(0));
}

template <typename T>
ZYLRealtimeCircBufferContiguous<T>::ZYLRealtimeCircBufferContiguous(unsigned int length)
    : ZYLRealtimeCircBuffer<T>(length)
{
    mTail = start();
    mHead = start() + this->mLength;
}

template <typename T> void ZYLRealtimeCircBufferContiguous<T>::write(const T& value)
{
    if (this->mLength == 0)
        return;
    *mTail++ = value;
    *mHead++ = value;
    if (mTail == start() + this->mLength)
    {
        mTail = start();
        mHead = start() + this->mLength;
    }
}

template <typename T> void ZYLRealtimeCircBufferContiguous<T>::write(const T* values, unsigned int n)
{
    const unsigned int length = this->mLength;
    if (n > length)
    {
        values += n - length;
        n = length;
    }
    if (n == 0)
        return;

    // The values run from mTail on; where they pass the end of the first half they already form the
    // mirror of the part that wraps round to the start.
    std::copy(values, values + n, mTail);
    const auto room = unsigned(start() + length - mTail);
    if (room <= n)
    {
        // A block that ends exactly at the end of the first half wraps too, so that the next write
        // starts at the beginning again instead of past the end of the storage.
        std::copy(values, values + room, mHead);
        std::copy(values + room, values + n, start());
        mTail = start() + (n - room);
    }
    else
    {
        std::copy(values, values + n, mHead);
        mTail += n;
    }
    mHead = mTail + length;
}

template <typename T> T* ZYLRealtimeCircBufferContiguous<T>::getTail(unsigned int k)
{
    return mTail + std::min(k, this->mLength);
}

template <typename T> T* ZYLRealtimeCircBufferContiguous<T>::getHead(unsigned int k)
{
    return mHead - std::min(k, this->mLength);
}

template <typename T> void ZYLRealtimeCircBufferContiguous<T>::clear()
{
    ZYLRealtimeCircBuffer<T>::clear();
    mTail = start();
    mHead = start() + this->mLength;
}

template class ZYLRealtimeCircBuffer<float>;
template class ZYLRealtimeCircBufferContiguous<float>;
