// Owning heap array aligned for the active kernel set, so that kernels take their aligned path.
#pragma once

#include "dsp/vector/vZYLControl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

/** Makes the whole pages inside [data, data + bytes) resident and writable in one request to the
    system, before the caller writes them. Fresh memory is otherwise made resident one page at a
    time on first write, each by a fault that costs far more than the zeroing it precedes; set-up code
    that zeroes or fills large buffers calls this first. Below a few pages, where the saving is
    nothing, and where the system lacks the request, it does nothing and the writes fault the pages
    in as before. Contents are never changed. */
void zylPrefault(void* data, std::size_t bytes) noexcept;

/** An aligned array of T (float, double, unsigned int, char): size, then the data pointer. Storage
    comes from posix_memalign at the active kernel set's alignment and is released with free; an
    empty array owns none. size and data are read directly by the code that holds the array. */
template <typename T> class ZYLArray
{
  public:
    std::uint32_t size = 0;
    T* data = nullptr;

    ZYLArray() = default;

    /** count elements, zero-filled when clear is set; count 0 gives an empty array. A cleared
        array's pages are all resident when the constructor returns. */
    explicit ZYLArray(unsigned int count, bool clear = true)
    {
        allocateArray(count);
        if (clear && data != nullptr)
        {
            zylPrefault(data, std::size_t(size) * sizeof(T));
            for (std::uint32_t i = 0; i < size; ++i)
                data[i] = T(0);
        }
    }

    ZYLArray(const ZYLArray& other) { *this = other; }

    /** Takes the other array's storage; the other array is left empty. */
    ZYLArray(ZYLArray&& other) noexcept : size(other.size), data(other.data)
    {
        other.size = 0;
        other.data = nullptr;
    }

    ZYLArray& operator=(ZYLArray&& other) noexcept
    {
        if (this != &other)
        {
            release();
            size = other.size;
            data = other.data;
            other.size = 0;
            other.data = nullptr;
        }
        return *this;
    }

    ~ZYLArray() { release(); }

    /** Same size: copies over the existing storage. Otherwise reallocates at the active alignment
        (or releases when other is empty) and copies. */
    ZYLArray& operator=(const ZYLArray& other)
    {
        if (this == &other)
            return *this;
        if (size != other.size)
        {
            size = 0;
            release();
            if (other.size > 0)
            {
                allocateArray(other.size);
                zylPrefault(data, std::size_t(size) * sizeof(T));
            }
        }
        for (std::uint32_t i = 0; i < size; ++i)
            data[i] = other.data[i];
        return *this;
    }

    /** Releases the storage, then allocates n uncleared elements and returns 0; for n = 0 leaves the
        array empty and returns 1. Throws std::bad_alloc when the allocation fails, leaving the array
        empty. */
    int allocateArray(unsigned int n)
    {
        release();
        size = 0;
        if (n == 0)
            return 1;
        void* p = nullptr;
        if (posix_memalign(&p, vZYL_alignment(), std::size_t(n) * sizeof(T)) != 0 || p == nullptr)
            throw std::bad_alloc();
        data = static_cast<T*>(p);
        size = n;
        return 0;
    }

    /** Element i; throws std::out_of_range when i is not below size. */
    T& at(unsigned int i)
    {
        checkIndex(i);
        return data[i];
    }
    const T& at(unsigned int i) const
    {
        checkIndex(i);
        return data[i];
    }

  private:
    void checkIndex(unsigned int i) const
    {
        if (i >= size)
            throw std::out_of_range("ZYLArray::at() : index is out of range");
    }

    void release() noexcept
    {
        std::free(data);
        data = nullptr;
    }
};
