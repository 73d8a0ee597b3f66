// Helpers for scalar models of the kernels: how each set computes each kernel (a per-set, per-kernel
// table: lanes and so alignment, block length, fused formulas, leftover runs, order of single outputs,
// reciprocal estimate), the lane trees the kernels use, the estimated quotients, and arrays placed
// against an unreadable page so that a read past their end (or before their start) faults at once.
#pragma once

#include "tests/vector/KernelHarness.h"

#include <immintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace kernel_models
{

using kernel_harness::SetUnderTest;
using quandrel::simd::KernelSetId;

/** The kernels by name: one entry for both element types of a name, the in-place, int and complex
    forms apart where their shapes differ. */
enum class Kernel
{
    mean,
    meanSq,
    sumSq,
    svDiv,
    vAbs,
    vAddInPlace,
    vAdd,
    vAddMul,
    vComplexToReal,
    vConv,
    vCopySign,
    vCrossfade,
    vDiv,
    dotProduct,
    dotProduct2,
    vClip,
    vClr,
    vDownsample,
    vDownsample2,
    vFill,
    vFloor,
    vFrac,
    vInterpQuad,
    vMax,
    vMaxMag,
    vMulInPlace,
    vMul,
    vMulInt,
    vMulAdd,
    vMulMul,
    vMulMulAdd,
    vMulMulSub,
    vMulSub,
    vNeg,
    vPoly,
    vRec,
    vsDiv,
    vSignSplit,
    vSortIndex,
    vSub,
    vsAdd,
    vsMul,
    vsMulAdd,
    vsMulsAdd,
    vsMulsMulAdd,
    vSubMul,
    vSubsMul,
    vSqInPlace,
    vSq,
    vSwap,
    vTabi,
    vTabiExtrp,
    vThreshold,
    vThreshSignedConst,
    vTri,
    vTriNorm,
    zvAdd,
    zvMulInterleaved,
    zvMulSplit,
    zvMulInPlace,
    zvMulAddInterleaved,
    zvMulAddSplit,
    zvMulAdd2,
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

/** Leftover elements (after the whole blocks) taken eight at a time in one 256-bit vector, where the
    output's leftover range overlaps none of the inputs' (never in place). */
enum class LeftoverRuns
{
    None,
    One,     // the first eight leftovers: the refined VRCPPS estimate (svDiv, vRec), x * (1 / s) (vsDiv)
    Repeated // every eight: the leftover formula in a vector, the same values as one at a time
};

/** How one kernel is computed in one set. Its vector part runs vectors of `lanes` elements (their bytes
    are the alignment its aligned path needs) in steps of B elements; the leftover n mod B elements
    take the leftover formula, some of them in runs. */
struct KernelModel
{
    unsigned floatLanes = 0, doubleLanes = 0, intLanes = 0;
    /** The kernel's fused formulas (one rounding where they fuse), else every step rounded. */
    bool fused = false;
    /** B per element type; 0: the lanes times the kernel's usual vectors per step (usualVectors). */
    unsigned floatBlock = 0, doubleBlock = 0, intBlock = 0;
    LeftoverRuns runs = LeftoverRuns::None;
    Estimate estimate = Estimate::Rcp12;
    SingleOutputs singles = SingleOutputs::BlockOrder;
    /** Tap-order single outputs with at least this many taps (float, double) sum the taps below the last
        multiple of it in that many partial sums first; 0: never. */
    unsigned floatGroups = 0, doubleGroups = 0;
    /** Double single outputs add their products in pairs, both rounded. */
    bool pairedDoubleSingles = false;
    /** Rounding in the blocks reports an inexact result in the status flags (the tail's never does). */
    bool blocksReportInexact = false;

    template <typename T> unsigned lanes() const
    {
        return std::is_same_v<T, float> ? floatLanes : std::is_same_v<T, double> ? doubleLanes : intLanes;
    }
    /** B: the elements of one step of the vector part. */
    template <typename T> unsigned block() const
    {
        return std::is_same_v<T, float> ? floatBlock : std::is_same_v<T, double> ? doubleBlock : intBlock;
    }
    /** Elements [0, blocksEnd) take the vector formula. */
    template <typename T> unsigned blocksEnd(unsigned n) const { return n / block<T>() * block<T>(); }
    /** Bytes every array must be a multiple of for the aligned path. */
    template <typename T> unsigned alignment() const { return lanes<T>() * unsigned(sizeof(T)); }
    template <typename T> unsigned groups() const { return sizeof(T) == 4 ? floatGroups : doubleGroups; }
};

/** A set: what it reports (alignment, lanes per vector), how its kernels compute by default and the
    kernels that differ from that. */
struct SetModel
{
    KernelSetId id;
    unsigned alignment, floatsPerVector, doublesPerVector;
    KernelModel every;
    std::vector<std::pair<Kernel, KernelModel>> differing;
};

/** Vectors per step of the vector part, float, double and int, as the shared kernel source takes them
    (a set's row may give B itself). The interleaved complex forms count elements of T (two per complex
    value). */
struct VectorsPerStep
{
    unsigned floats = 1, doubles = 1, ints = 1;
};

inline VectorsPerStep usualVectors(Kernel k)
{
    switch (k)
    {
    case Kernel::sumSq:
    case Kernel::meanSq:
    case Kernel::vsMul:
    case Kernel::vThreshSignedConst:
    case Kernel::vSignSplit:
    case Kernel::vTabi:
    case Kernel::vTabiExtrp:
    case Kernel::vInterpQuad:
    case Kernel::vClip:
        return {4, 4, 4};
    case Kernel::dotProduct:
    case Kernel::dotProduct2:
        return {2, 4, 1};
    case Kernel::vsAdd:
        return {2, 4, 4};
    case Kernel::vsMulAdd:
        return {2, 1, 1};
    case Kernel::zvMulAddSplit:
        return {1, 2, 1};
    case Kernel::vCrossfade:
    case Kernel::vMulMul:
    case Kernel::vSubMul:
    case Kernel::zvMulInterleaved:
    case Kernel::zvMulAddInterleaved:
        return {2, 2, 2};
    default:
        return {};
    }
}

inline const std::vector<SetModel>& setModels()
{
    using S = SingleOutputs;
    using K = Kernel;
    using R = LeftoverRuns;
    // The AVX-512F set: 256-bit vectors (the FMA sets' code) unless named; 512-bit kernels have 16
    // float, 8 double lanes.
    const auto wide = [](unsigned floatBlock = 0, unsigned doubleBlock = 0, R runs = R::None)
    {
        return KernelModel{.floatLanes = 16,
                           .doubleLanes = 8,
                           .intLanes = 16,
                           .fused = true,
                           .floatBlock = floatBlock,
                           .doubleBlock = doubleBlock,
                           .runs = runs};
    };
    const auto narrow = [](unsigned floatBlock, unsigned doubleBlock, unsigned intBlock, R runs)
    {
        return KernelModel{.floatLanes = 8,
                           .doubleLanes = 4,
                           .intLanes = 8,
                           .fused = true,
                           .floatBlock = floatBlock,
                           .doubleBlock = doubleBlock,
                           .intBlock = intBlock,
                           .runs = runs};
    };
    static const std::vector<SetModel> models{
        {KernelSetId::SSE41,
         16,
         4,
         2,
         {.floatLanes = 4, .doubleLanes = 2, .intLanes = 4},
         {{K::vConv, {.floatLanes = 4, .doubleLanes = 2, .singles = S::TapOrder}}}},
        {KernelSetId::AVX,
         32,
         8,
         4,
         {.floatLanes = 8, .doubleLanes = 4, .intLanes = 4},
         {{K::vConv, {.floatLanes = 8, .doubleLanes = 4, .singles = S::TapOrder}}}},
        {KernelSetId::AVXFMA,
         32,
         8,
         4,
         {.floatLanes = 8, .doubleLanes = 4, .intLanes = 4, .fused = true},
         {{K::vFloor, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .blocksReportInexact = true}},
          {K::vFrac, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .blocksReportInexact = true}},
          {K::vDownsample,
           {.floatLanes = 8,
            .doubleLanes = 4,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 32,
            .doubleGroups = 16}},
          {K::vDownsample2,
           {.floatLanes = 8,
            .doubleLanes = 4,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 16,
            .doubleGroups = 16}},
          {K::vConv,
           {.floatLanes = 8,
            .doubleLanes = 4,
            .fused = true,
            .singles = S::TapOrder,
            .pairedDoubleSingles = true}}}},
        {KernelSetId::AVX2FMA,
         32,
         8,
         4,
         {.floatLanes = 8, .doubleLanes = 4, .intLanes = 8, .fused = true},
         {{K::vFloor, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .blocksReportInexact = true}},
          {K::vFrac, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .blocksReportInexact = true}},
          {K::vDownsample,
           {.floatLanes = 8,
            .doubleLanes = 4,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 32,
            .doubleGroups = 16}},
          {K::vDownsample2,
           {.floatLanes = 8,
            .doubleLanes = 4,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 16,
            .doubleGroups = 16}},
          {K::vConv, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .singles = S::TapOrder}}}},
        {KernelSetId::AVX512F,
         64,
         16,
         8,
         {.floatLanes = 8, .doubleLanes = 4, .intLanes = 8, .fused = true},
         {// Up to vPoly.
          {K::vAddInPlace, wide()},
          {K::vAdd, wide()},
          {K::vAddMul, wide()},
          {K::vMulInPlace, wide()},
          {K::vMul, wide()},
          {K::vFill, wide()},
          {K::vClr, wide()},
          {K::dotProduct, wide()},
          {K::dotProduct2, wide()},
          {K::vPoly, wide()},
          {K::vMulInt, wide()}, // element loops: vectors only where the arrays lie apart, no block length
          {K::vMulSub, wide()},
          {K::vMulMulSub, wide()},
          {K::vComplexToReal, wide()},
          {K::svDiv,
           {.floatLanes = 16, .doubleLanes = 4, .fused = true, .runs = R::One, .estimate = Estimate::Rcp14}},
          {K::vDownsample,
           {.floatLanes = 16,
            .doubleLanes = 8,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 64,
            .doubleGroups = 32}},
          {K::vDownsample2,
           {.floatLanes = 16,
            .doubleLanes = 8,
            .fused = true,
            .singles = S::TapOrder,
            .floatGroups = 16,
            .doubleGroups = 16}},
          {K::vConv, {.floatLanes = 8, .doubleLanes = 4, .fused = true, .singles = S::TapOrder}},
          // From vRec on.
          {K::vRec,
           {.floatLanes = 16, .doubleLanes = 4, .fused = true, .runs = R::One, .estimate = Estimate::Rcp14}},
          {K::vsDiv,
           {.floatLanes = 16, .doubleLanes = 8, .fused = true, .runs = R::One, .estimate = Estimate::Rcp14}},
          {K::vSub, wide(16, 8, R::Repeated)},
          {K::vsAdd,
           {.floatLanes = 16,
            .doubleLanes = 4,
            .intLanes = 8,
            .fused = true,
            .floatBlock = 32,
            .doubleBlock = 16,
            .intBlock = 32,
            .runs = R::Repeated}},
          {K::vsMul,
           {.floatLanes = 16,
            .doubleLanes = 8,
            .intLanes = 8,
            .fused = true,
            .floatBlock = 32,
            .doubleBlock = 32,
            .intBlock = 32,
            .runs = R::Repeated}},
          {K::vSqInPlace, wide(16, 8, R::Repeated)},
          {K::vSq, wide(16, 8, R::Repeated)},
          {K::vSwap, wide()}, // an element loop
          {K::vsMulAdd, narrow(16, 4, 0, R::One)},
          {K::vSubMul, narrow(16, 8, 0, R::One)},
          {K::vThreshSignedConst, narrow(32, 16, 0, R::Repeated)},
          {K::vSignSplit, narrow(32, 16, 0, R::Repeated)},
          {K::vTabi, wide(32, 32)},
          {K::vTabiExtrp, wide(32, 32)},
          {K::vSortIndex, wide()}, // the index fill
          {K::zvAdd, wide()},
          {K::zvMulInPlace, wide(16, 8, R::One)},
          {K::zvMulAddSplit, wide(16, 16)},
          {K::zvMulAdd2, wide(16, 8)}}},
    };
    return models;
}

/** The set's row, or null. */
inline const SetModel* setModelOf(KernelSetId id)
{
    for (const auto& set : setModels())
        if (set.id == id)
            return &set;
    return nullptr;
}

/** The model of kernel k in the set under test, block lengths filled in. */
inline KernelModel modelOf(const SetUnderTest& s, Kernel k)
{
    const SetModel* set = setModelOf(s.id);
    if (set == nullptr)
    {
        ADD_FAILURE() << "no test model for " << s.name;
        return {};
    }
    KernelModel m = set->every;
    for (const auto& [kernel, model] : set->differing)
        if (kernel == k)
            m = model;
    const VectorsPerStep v = usualVectors(k);
    m.floatBlock = m.floatBlock != 0 ? m.floatBlock : m.floatLanes * v.floats;
    m.doubleBlock = m.doubleBlock != 0 ? m.doubleBlock : m.doubleLanes * v.doubles;
    m.intBlock = m.intBlock != 0 ? m.intBlock : m.intLanes * v.ints;
    return m;
}

/** True when element i of n comes from a run of eight leftover elements (separate arrays only). */
template <typename T> bool inLeftoverRun(const KernelModel& m, unsigned i, unsigned n, bool inPlace)
{
    const unsigned nb = m.blocksEnd<T>(n);
    return m.runs != LeftoverRuns::None && !inPlace && i >= nb && n - nb >= 8 &&
           (m.runs == LeftoverRuns::Repeated ? i < nb + (n - nb) / 8 * 8 : i < nb + 8);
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
