// Shared pieces of the exported vector function tests: deterministic inputs in chosen ranges, the
// lengths tried (around the kernel sets' block sizes) and arrays with guard elements after the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace exported_test
{

/** Counts tried: 0, 1, around the vector widths and unroll blocks of every set, and a few longer. */
inline const std::vector<unsigned>& lengths()
{
    static const std::vector<unsigned> v{0,  1,  2,  3,  4,  5,  7,  8,  9,   15,
                                         16, 17, 31, 32, 33, 63, 64, 65, 100, 257};
    return v;
}

/** n values uniformly in [lo, hi), from a fixed seed. */
template <typename T> std::vector<T> uniform(unsigned n, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(d(rng));
    return v;
}

/** An output array of n elements, one element off the natural alignment when asked, followed by
    guard elements holding a marker that no function under test produces. */
template <typename T> class Guarded
{
  public:
    static constexpr unsigned kGuards = 16;
    static constexpr T kMarker = T(-12345.5);

    Guarded(unsigned n, bool misaligned)
        : storage(n + kGuards + 1, kMarker), offset(misaligned ? 1 : 0), count(n)
    {
    }

    T* data() { return storage.data() + offset; }
    T& operator[](unsigned i) { return data()[i]; }

    bool guardsIntact() const
    {
        for (unsigned g = 0; g < kGuards; ++g)
            if (std::memcmp(&storage[offset + count + g], &kMarker, sizeof(T)) != 0)
                return false;
        return true;
    }

  private:
    std::vector<T> storage;
    unsigned offset;
    unsigned count;
};

/** A copy of v placed one element off the allocation's start when misaligned is set. */
template <typename T> std::vector<T> placed(const std::vector<T>& v, bool misaligned)
{
    std::vector<T> out(v.size() + 1);
    std::copy(v.begin(), v.end(), out.begin() + (misaligned ? 1 : 0));
    return out;
}

} // namespace exported_test
