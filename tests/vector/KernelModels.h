// Helpers for scalar models of the summing and table kernels: the lane count and fused multiply-add of
// a set, the pairwise lane sum the kernels use, and arrays placed against an unreadable page so that a
// read past their end (or before their start) faults at once.
#pragma once

#include "tests/vector/KernelHarness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace kernel_models
{

using kernel_harness::SetUnderTest;

/** True for the sets whose multiply-adds round once. */
inline bool fusesMulAdd(const SetUnderTest& s)
{
    using quandrel::simd::KernelSetId;
    return s.id == KernelSetId::AVXFMA || s.id == KernelSetId::AVX2FMA || s.id == KernelSetId::AVX512F;
}

template <typename T> unsigned lanes(const ZYLSIMD& s)
{
    return s.getNumParallel(static_cast<const T*>(nullptr));
}

/** a * b + c, rounded once when fused. */
template <typename T> T madd(T a, T b, T c, bool fused)
{
    return fused ? std::fma(a, b, c) : a * b + c;
}

/** c - a * b, rounded once when fused. */
template <typename T> T nmadd(T a, T b, T c, bool fused)
{
    return fused ? std::fma(-a, b, c) : c - a * b;
}

/** The lanes added as a balanced tree of pairs. */
template <typename T> T pairwiseSum(std::vector<T> lanes)
{
    for (std::size_t width = lanes.size(); width > 1; width /= 2)
        for (std::size_t i = 0; i < width / 2; ++i)
            lanes[i] = lanes[2 * i] + lanes[2 * i + 1];
    return lanes[0];
}

/** Storage whose elements [0, n) end exactly at an inaccessible page (AtEnd) or start exactly after
    one (AtStart): any access beyond that edge is a segmentation fault. */
template <typename T> class FencedArray
{
  public:
    enum Edge
    {
        AtEnd,
        AtStart
    };

    FencedArray(std::size_t n, Edge edge) : count(n)
    {
        page = std::size_t(sysconf(_SC_PAGESIZE));
        dataPages = (n * sizeof(T) + page - 1) / page + 1;
        mapped =
            mmap(nullptr, (dataPages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto* base = static_cast<unsigned char*>(mapped);
        if (edge == AtEnd)
        {
            mprotect(base + dataPages * page, page, PROT_NONE);
            first = reinterpret_cast<T*>(base + dataPages * page) - n;
        }
        else
        {
            mprotect(base, page, PROT_NONE);
            first = reinterpret_cast<T*>(base + page);
        }
    }
    ~FencedArray() { munmap(mapped, (dataPages + 1) * page); }
    FencedArray(const FencedArray&) = delete;
    FencedArray& operator=(const FencedArray&) = delete;

    T* data() { return first; }
    T& operator[](std::size_t i) { return first[i]; }
    std::size_t size() const { return count; }

  private:
    std::size_t count, page = 0, dataPages = 0;
    void* mapped = nullptr;
    T* first = nullptr;
};

} // namespace kernel_models
