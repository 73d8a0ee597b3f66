// Float history rings for visualisations. The contiguous form stores every value twice, N apart, so
// that the newest N values always lie contiguous in memory, oldest first, ready to draw in one pass.
#pragma once

#include "dsp/vector/ZYLArray.h"

#include <cstdint>

/** Storage of 2N values for a ring of length N. */
template <typename T> class ZYLRealtimeCircBuffer
{
public:
    /** @param length N, the number of values the ring keeps. Allocates 2N zeroed values. */
    explicit ZYLRealtimeCircBuffer(unsigned int length);
    virtual ~ZYLRealtimeCircBuffer() = default;
    ZYLRealtimeCircBuffer(const ZYLRealtimeCircBuffer&) = delete;
    ZYLRealtimeCircBuffer& operator=(const ZYLRealtimeCircBuffer&) = delete;

    /** Zeroes the storage. */
    virtual void clear();

    unsigned int getLength() const noexcept { return mLength; }

protected:
    uint32_t mLength;
    uint32_t mStorageLength;
    ZYLArray<T> mStorage;
};

/** Ring whose last N values are always contiguous from getHead(N) (= mTail) to mHead. */
template <typename T> class ZYLRealtimeCircBufferContiguous : public ZYLRealtimeCircBuffer<T>
{
public:
    explicit ZYLRealtimeCircBufferContiguous(unsigned int length);

    /** Appends one value. */
    virtual void write(const T& value);
    /** Appends n values; of more than N only the last N are kept. */
    virtual void write(const T* values, unsigned int n);
    /** The oldest value plus k: k = 0 is the oldest of the last N. */
    virtual T* getTail(unsigned int k);
    /** The newest k values start here, oldest first; getHead(N) is the oldest of the last N. */
    virtual T* getHead(unsigned int k);
    void clear() override;

private:
    T* start() noexcept { return this->mStorage.data; }

    T* mTail = nullptr;
    T* mHead = nullptr;
};

extern template class ZYLRealtimeCircBuffer<float>;
extern template class ZYLRealtimeCircBufferContiguous<float>;
