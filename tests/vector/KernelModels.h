// Helpers for scalar models of the summing, dividing and table kernels: how each set computes each
// such kernel (a per-set, per-kernel table: lanes, fused formulas, order of single outputs, reciprocal
// estimate), the lane trees the kernels use, the estimated quotients, and arrays placed against an
// unreadable page so that a read past their end (or before their start) faults at once.
#pragma once

#include "tests/vector/KernelHarness.h"

#include <immintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kernel_models
{

using kernel_harness::SetUnderTest;
using quandrel::simd::KernelSetId;

/** The kernels whose results depend on the set beyond their formula. */
enum class Kernel
{
    SumSq,
    Mean,
    DotProduct,
    DotProduct2,
    Quotients,      // vDiv, vsDiv, vRec
    ScalarDividend, // svDiv
    Poly,
    Downsample,
    Downsample2,
    Conv,
    ComplexProducts, // zvMul, zvMulAdd, zvMulAdd2
    MultiplyAdd,     // the multiply-add family of the element-wise kernels
    Tables,          // vTabi, vTabiExtrp, vInterpQuad
    SignRules,       // vSignSplit, vThreshSignedConst
    Rounding,        // vFloor, vFrac
};

/** How a single output of a filter kernel (after the last whole block) adds its products. */
enum class SingleOutputs
{
    BlockOrder, // lane sums over whole chunks, the lane tree, then the remaining taps: as a block output
    TapOrder,   // one sum in tap order from +0
};

/** The float reciprocal estimate a division kernel's vector part refines. */
enum class Estimate
{
    Rcp12, // VRCPPS: relative error at most 1.5 * 2^-12
    Rcp14, // VRCP14PS: below 2^-14
};

/** What the models need to know of one kernel in one set. The step of a kernel is its lanes times the
    vectors it takes per step (the same in every set); its aligned path needs every array on a multiple
    of its vector's bytes, lanes times the element size. */
struct KernelModel
{
    unsigned floatLanes = 0, doubleLanes = 0;
    /** The kernel's fused formulas (one rounding where they fuse), else every step rounded. */
    bool fused = false;
    SingleOutputs singles = SingleOutputs::BlockOrder;
    /** Tap-order single outputs with at least this many taps (float, double) sum the taps below the last
        multiple of it in that many partial sums first; 0: never. */
    unsigned floatGroups = 0, doubleGroups = 0;
    /** Double single outputs add their products in pairs, both rounded. */
    bool pairedDoubleSingles = false;
    /** Rounding in the blocks reports an inexact result in the status flags (the tail's never does). */
    bool blocksReportInexact = false;
    Estimate estimate = Estimate::Rcp12;
    /** Leftover float elements of svDiv taken as one vector of this many lanes by VRCPPS (when out is not
        the input); 0: none. */
    unsigned narrowRun = 0;

    template <typename T> unsigned lanes() const { return sizeof(T) == 4 ? floatLanes : doubleLanes; }
    template <typename T> unsigned groups() const { return sizeof(T) == 4 ? floatGroups : doubleGroups; }
};

/** A set's kernels: what all of them do, and the kernels that differ from it. */
struct SetModel
{
    KernelSetId id;
    KernelModel every;
    std::vector<std::pair<Kernel, KernelModel>> differing;
};

inline const std::vector<SetModel>& setModels()
{
    using S = SingleOutputs;
    static const std::vector<SetModel> models{
        {KernelSetId::SSE41, {4, 2, false}, {{Kernel::Conv, {4, 2, false, S::TapOrder}}}},
        {KernelSetId::AVX, {8, 4, false}, {{Kernel::Conv, {8, 4, false, S::TapOrder}}}},
        {KernelSetId::AVXFMA,
         {8, 4, true},
         {{Kernel::Rounding, {8, 4, true, S::BlockOrder, 0, 0, false, true}},
          {Kernel::Downsample, {8, 4, true, S::TapOrder, 32, 16}},
          {Kernel::Downsample2, {8, 4, true, S::TapOrder, 16, 16}},
          {Kernel::Conv, {8, 4, true, S::TapOrder, 0, 0, true}}}},
        {KernelSetId::AVX2FMA,
         {8, 4, true},
         {{Kernel::Rounding, {8, 4, true, S::BlockOrder, 0, 0, false, true}},
          {Kernel::Downsample, {8, 4, true, S::TapOrder, 32, 16}},
          {Kernel::Downsample2, {8, 4, true, S::TapOrder, 16, 16}},
          {Kernel::Conv, {8, 4, true, S::TapOrder}}}},
        // 256-bit vectors unless named; from vRec on every kernel is the FMA sets' on its fused 256-bit
        // layer. Single outputs of the decimating filters as the FMA sets take them, with its own lanes.
        {KernelSetId::AVX512F,
         {8, 4, true},
         {{Kernel::DotProduct, {16, 8, true}},
          {Kernel::DotProduct2, {16, 8, true}},
          {Kernel::Poly, {16, 8, true}},
          {Kernel::Downsample, {16, 8, true, S::TapOrder, 64, 32}},
          {Kernel::Downsample2, {16, 8, true, S::TapOrder, 16, 16}},
          {Kernel::Conv, {8, 4, true, S::TapOrder}},
          {Kernel::ScalarDividend, {16, 4, true, S::BlockOrder, 0, 0, false, false, Estimate::Rcp14, 8}}}},
    };
    return models;
}

/** The model of kernel k in the set under test. */
inline KernelModel modelOf(const SetUnderTest& s, Kernel k)
{
    for (const auto& set : setModels())
        if (set.id == s.id)
        {
            for (const auto& [kernel, model] : set.differing)
                if (kernel == k)
                    return model;
            return set.every;
        }
    ADD_FAILURE() << "no test model for " << s.name;
    return {};
}

/** a * b + c, rounded once when fused. */
template <typename T> T madd(T a, T b, T c, bool fused)
{
    return fused ? std::fma(a, b, c) : a * b + c;
}

/** The lanes added as a balanced tree of pairs. */
template <typename T> T pairwiseSum(std::vector<T> lanes)
{
    for (std::size_t width = lanes.size(); width > 1; width /= 2)
        for (std::size_t i = 0; i < width / 2; ++i)
            lanes[i] = lanes[2 * i] + lanes[2 * i + 1];
    return lanes[0];
}

/** The lane tree of one vector: 512-bit vectors (16 floats, 8 doubles) first add their halves,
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

/** VRCP14PS on one float. The tests are compiled for any x86-64 processor, this function for those that
    run the AVX-512F set. */
__attribute__((target("avx512f"))) inline float reciprocalEstimate14(float d)
{
    return _mm512_cvtss_f32(_mm512_maskz_rcp14_ps(0xffff, _mm512_set1_ps(d)));
}

/** Single-precision x / d as a vector lane forms it: q0 = x * r from the reciprocal estimate r, refined
    by q0 + r * (x - d * q0) with every step rounded, or fused as fma(-r, fma(q0, d, -x), q0). Where that
    cannot give the right answer (zero, infinite, huge or overflowing operands; a zero dividend, whose
    sign the refinement loses) the IEEE quotient. */
inline float estimatedQuotient(float x, float d, Estimate estimate, bool fused)
{
    const float r =
        estimate == Estimate::Rcp14 ? reciprocalEstimate14(d) : _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    const float q0 = x * r;
    const float q = fused ? std::fma(-r, std::fma(q0, d, -x), q0) : q0 + r * (x - d * q0);
    if (!(std::fabs(q) < 0x1p127f) || std::fabs(r) < 0x1p-126f || x == 0.0f)
        return x / d;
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
