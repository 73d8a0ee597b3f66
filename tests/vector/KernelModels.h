// Helpers for scalar models of the summing, dividing and table kernels: each kernel's shape in a set
// (lanes, step, fused variant, grouping: KernelShapes.h), the multiply-adds rounded once or twice, the
// lane trees, the reciprocal estimates, and arrays placed against an unreadable page so that a read
// past their end (or before their start) faults at once.
#pragma once

#include "tests/vector/KernelHarness.h"
#include "tests/vector/KernelShapes.h"

#include <immintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace kernel_models
{

using kernel_harness::SetUnderTest;
using kernel_shapes::Estimate;
using kernel_shapes::Kernel;
using kernel_shapes::Order;
using kernel_shapes::Shape;

/** The shape of a kernel in the set under test. */
inline Shape shape(const SetUnderTest& s, Kernel kernel)
{
    return kernel_shapes::shapeOf(s.id, kernel);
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

/** The lane tree of a vector: 512-bit vectors (16 floats, 8 doubles) first add their halves,
    w_j = l_j + l_(j + W/2), then the pairs of w; narrower vectors add pairs of neighbours. */
template <typename T> T laneTreeSum(std::vector<T> lanes)
{
    if (lanes.size() * sizeof(T) == 64)
    {
        const std::size_t half = lanes.size() / 2;
        std::vector<T> w(half);
        for (std::size_t j = 0; j < half; ++j)
            w[j] = lanes[j] + lanes[j + half];
        return pairwiseSum(w);
    }
    return pairwiseSum(lanes);
}

/** VRCP14PS on one float; the tests are compiled for any x86-64 processor, this one function for the
    processors that run the AVX-512F set. */
__attribute__((target("avx512f"))) inline float reciprocalEstimate14(float d)
{
    return _mm512_cvtss_f32(_mm512_maskz_rcp14_ps(0xffff, _mm512_set1_ps(d)));
}

/** The processor's reciprocal estimate of d. */
inline float reciprocalEstimate(float d, Estimate estimate)
{
    return estimate == Estimate::Rcp14 ? reciprocalEstimate14(d) : _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
}

/** Single-precision p / d as a vector lane forms it: q0 = p * r from the estimate r, refined by
    q0 + r * (p - d * q0) with every step rounded, or q0 - r * fma(d, q0, -p) fused; where that cannot
    give the right answer (zero, infinite, huge or overflowing operands; the fused step would give a
    zero dividend the sign +0) the IEEE quotient. */
inline float estimatedQuotient(float p, float d, Estimate estimate, bool fused)
{
    const float r = reciprocalEstimate(d, estimate);
    const float q0 = p * r;
    const float q = fused ? std::fma(-r, std::fma(d, q0, -p), q0) : q0 + r * (p - d * q0);
    if (!(std::fabs(q) < 0x1p127f) || std::fabs(r) < 0x1p-126f || p == 0.0f)
        return p / d;
    return q;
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
