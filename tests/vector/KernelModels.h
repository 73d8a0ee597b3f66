// Helpers for scalar models of the summing, dividing and table kernels: how each set computes each
// such kernel (a per-set, per-kernel table: lanes, fused formulas, order of single outputs), the pairwise
// lane sum the kernels use, and arrays placed against an unreadable page so that a read past their end
// (or before their start) faults at once.
#pragma once

#include "tests/vector/KernelHarness.h"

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
    Quotients, // vDiv, svDiv, vsDiv, vRec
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

/** What the models need to know of one kernel in one set. */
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
