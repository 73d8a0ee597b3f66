// What the scalar models need to know of a kernel in a kernel set, per set and per kernel: elements per
// vector (lanes), vectors per step (the step ends where the tail starts), the alignment its aligned path
// needs, whether its multiply-adds round once (the fused variant) and in which order it groups its
// sums. The kernels not listed here give the same results in every set.
#pragma once

#include "dsp/vector/KernelSetRegistry.h"

#include <cstddef>

namespace kernel_shapes
{

using quandrel::simd::KernelSetId;

enum class Kernel
{
    // Products and quotients
    vAdd, vAddMul, vMul, vFill, vClr, vMulAdd, vMulSub, vMulMulAdd, vMulMulSub, vCrossfade,
    vsMulAdd, vsMulsAdd, svDiv, vDiv, vsDiv, vRec, vPoly,
    // Sums
    mean, sumSq, dotProduct, dotProduct2, vDownsample, vDownsample2, vConv,
    // Tables, sign split, complex products
    vTabi, vTabiExtrp, vInterpQuad, vSignSplit, zvMulSplit, zvMulAddSplit, zvMulAdd2,
};

/** How a kernel groups what it adds up; each model reads it its own way:
    - reductions: Sequential adds the partial sums in order, ((p0 + p1) + p2) + p3, and a whole-step
      total alone; Grouped adds four as (p0 + p2) + (p1 + p3) over whole steps, else ((p2 + p3) + p1) + p0
      (dotProduct2: ((p0 + p1) + p2) + p3), and always adds the leftover sum;
    - vPoly: Sequential evaluates the tail like a vector lane; Grouped takes the tail's terms after the
      first (m - 1) mod 4 in groups of four rounded products, (t0 + t2) + (t1 + t3);
    - vConv: Sequential sums every output in tap order; Grouped sums it as vDownsample does, with
      chunks of lanes (reversed for a negative filter stride);
    - vCrossfade, vMulMulAdd: Grouped takes the tail's own grouping (fma(a - b, f, b); fma(c, d, a*b)). */
enum class Order
{
    Sequential,
    Grouped
};

/** The float reciprocal estimate in the vector part of the division kernels. */
enum class Estimate
{
    Rcp12, // VRCPPS: relative error at most 1.5 * 2^-12
    Rcp14  // VRCP14PS: below 2^-14
};

struct Shape
{
    unsigned floatLanes, doubleLanes;
    unsigned floatVectors, doubleVectors;
    /** False for the kernels that load everything unaligned. */
    bool alignedPath;
    bool fused;
    Order order;
    Estimate estimate;
    /** svDiv: lanes of the one narrower vector run over leftover elements (out not x); 0: none. */
    unsigned narrowRun;

    template <typename T> unsigned lanes() const { return sizeof(T) == 4 ? floatLanes : doubleLanes; }
    /** Bytes every array must be a multiple of for the aligned path; 0: no aligned path. */
    template <typename T> unsigned alignment() const { return alignedPath ? lanes<T>() * unsigned(sizeof(T)) : 0; }
    template <typename T> unsigned step() const
    {
        return sizeof(T) == 4 ? floatLanes * floatVectors : doubleLanes * doubleVectors;
    }
    /** The first index of the tail for n elements. */
    template <typename T> unsigned tailStart(unsigned n) const { return n / step<T>() * step<T>(); }
    /** True for 16 float or 8 double lanes, summed in the folded tree (halves added first). */
    template <typename T> bool foldedTree() const { return lanes<T>() * sizeof(T) == 64; }
};

/** Vectors per step of each kernel (float, double), the same in every set. */
struct Steps
{
    Kernel kernel;
    unsigned floatVectors, doubleVectors;
};
inline constexpr Steps kSteps[] = {
    {Kernel::vAdd, 1, 1},         {Kernel::vAddMul, 1, 1},      {Kernel::vMul, 1, 1},
    {Kernel::vFill, 1, 1},        {Kernel::vClr, 1, 1},         {Kernel::vMulAdd, 1, 1},
    {Kernel::vMulSub, 1, 1},      {Kernel::vMulMulAdd, 1, 1},   {Kernel::vMulMulSub, 1, 1},
    {Kernel::vCrossfade, 2, 2},   {Kernel::vsMulAdd, 2, 1},     {Kernel::vsMulsAdd, 1, 1},
    {Kernel::svDiv, 1, 1},        {Kernel::vDiv, 1, 1},         {Kernel::vsDiv, 1, 1},
    {Kernel::vRec, 1, 1},         {Kernel::vPoly, 1, 1},        {Kernel::mean, 1, 1},
    {Kernel::sumSq, 4, 4},        {Kernel::dotProduct, 2, 4},   {Kernel::dotProduct2, 2, 4},
    {Kernel::vDownsample, 1, 1},  {Kernel::vDownsample2, 1, 1}, {Kernel::vConv, 1, 1},
    {Kernel::vTabi, 4, 4},        {Kernel::vTabiExtrp, 4, 4},   {Kernel::vInterpQuad, 4, 4},
    {Kernel::vSignSplit, 4, 4},   {Kernel::zvMulSplit, 1, 1},   {Kernel::zvMulAddSplit, 1, 2},
    {Kernel::zvMulAdd2, 1, 1},
};

/** Every kernel of a set unless it is listed for that set below. */
struct SetDefault
{
    KernelSetId set;
    unsigned floatLanes, doubleLanes;
    bool fused;
    Order order;
};
inline constexpr SetDefault kSetDefaults[] = {
    {KernelSetId::SSE41, 4, 2, false, Order::Sequential},
    {KernelSetId::AVX, 8, 4, false, Order::Sequential},
    {KernelSetId::AVXFMA, 8, 4, true, Order::Sequential},
    {KernelSetId::AVX2FMA, 8, 4, true, Order::Sequential},
    // 256-bit vectors, fused: every kernel from vRec on runs KernelSet's templates on this layer.
    {KernelSetId::AVX512F, 8, 4, true, Order::Sequential},
};

/** Kernels of a set that depart from its default. */
struct Departure
{
    KernelSetId set;
    Kernel kernel;
    unsigned floatLanes, doubleLanes;
    Order order;
    Estimate estimate;
    unsigned narrowRun;
};
inline constexpr Departure kDepartures[] = {
    // AVX-512F on 512-bit vectors.
    {KernelSetId::AVX512F, Kernel::vAdd, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vAddMul, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vMul, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vFill, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vClr, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::dotProduct, 16, 8, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::dotProduct2, 16, 8, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vPoly, 16, 8, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vDownsample, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vDownsample2, 16, 8, Order::Sequential, Estimate::Rcp12, 0},
    // float svDiv: 16 lanes from VRCP14PS, then one run of 8 by VRCPPS; double svDiv divides on 4.
    {KernelSetId::AVX512F, Kernel::svDiv, 16, 4, Order::Sequential, Estimate::Rcp14, 8},
    // AVX-512F on 256-bit vectors with groupings of their own.
    {KernelSetId::AVX512F, Kernel::sumSq, 8, 4, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vConv, 8, 4, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vCrossfade, 8, 4, Order::Grouped, Estimate::Rcp12, 0},
    {KernelSetId::AVX512F, Kernel::vMulMulAdd, 8, 4, Order::Grouped, Estimate::Rcp12, 0},
};

/** The shape of a kernel in a set. */
constexpr Shape shapeOf(KernelSetId set, Kernel kernel)
{
    Shape s{};
    for (const auto& d : kSetDefaults)
        if (d.set == set)
            s = {d.floatLanes, d.doubleLanes, 1, 1, true, d.fused, d.order, Estimate::Rcp12, 0};
    for (const auto& st : kSteps)
        if (st.kernel == kernel)
            s.floatVectors = st.floatVectors, s.doubleVectors = st.doubleVectors;
    for (const auto& d : kDepartures)
        if (d.set == set && d.kernel == kernel)
        {
            s.floatLanes = d.floatLanes, s.doubleLanes = d.doubleLanes;
            s.order = d.order, s.estimate = d.estimate, s.narrowRun = d.narrowRun;
        }
    s.alignedPath = kernel != Kernel::vDownsample && kernel != Kernel::vDownsample2 && kernel != Kernel::vConv;
    return s;
}

} // namespace kernel_shapes
