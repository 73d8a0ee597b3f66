// The AVX-512F set's operations from vRec on (slots 80 to 139 of ZYLSIMD), each on its own vector width,
// over LowerSlots (the operations before them). KernelSet gives every operation on the fused 256-bit
// layer with the FMA sets' formulas and block lengths; this class replaces the operations that run on
// 512-bit vectors, take other block lengths or run leftover elements eight at a time. Included only by
// sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/avx512f/LowerSlots.h"

#include <cstddef>
#include <cstdint>

namespace quandrel::simd::avx512f
{

/** A step of a kernel's loop: U vectors of the layer L, B elements. Leftover marks the runs of eight
    leftover elements, which compute the leftover elements' formula. */
template <class L, unsigned Vectors, bool Leftover = false> struct Step
{
    using Layer = L;
    static constexpr unsigned U = Vectors;
    static constexpr unsigned B = Vectors * L::W;
    static constexpr bool kLeftover = Leftover;
};

/** True when the ranges of `count` elements from `first` of the outputs share no byte with those of the
    inputs or with each other: then leftover elements may run as one vector. */
template <class T, std::size_t NO, std::size_t NI>
bool leftoversApart(unsigned first, unsigned count, const T* const (&outputs)[NO],
                    const T* const (&inputs)[NI])
{
    const auto overlap = [first, count](const T* p, const T* q)
    {
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p + first),
                             b = reinterpret_cast<std::uintptr_t>(q + first), bytes = count * sizeof(T);
        return a < b + bytes && b < a + bytes;
    };
    for (std::size_t o = 0; o < NO; ++o)
    {
        for (std::size_t i = 0; i < NI; ++i)
            if (overlap(outputs[o], inputs[i]))
                return false;
        for (std::size_t p = o + 1; p < NO; ++p)
            if (overlap(outputs[o], outputs[p]))
                return false;
    }
    return true;
}

/** Runs a kernel over n elements: kernel(step, i, m) computes elements i to i + m - 1 by the kernel's
    template over step's layer and vectors. The whole blocks of Blocks; then, while eight or more are
    left and apart(first leftover) holds, runs of Run's eight elements; the rest one at a time (the
    blocks' kernel over fewer than a block). Inlined into the operation, so the blocks' loop is too. */
template <class Blocks, class Run, class Kernel, class Apart>
[[gnu::always_inline]] inline void withLeftoverRuns(unsigned n, const Kernel& kernel, const Apart& apart)
{
    const unsigned nb = n / Blocks::B * Blocks::B;
    if (nb != 0)
        kernel(Blocks{}, 0u, nb);
    unsigned i = nb;
    if (n - nb >= Run::B && apart(nb))
        for (; n - i >= Run::B; i += Run::B)
            kernel(Run{}, i, Run::B);
    if (i < n)
        kernel(Blocks{}, i, n - i);
}

/** Widths and block lengths of the operations from vRec on:
    - 512 bits (Z, Zd): vSub (B 16 / 8), float vsAdd (32), vsMul (32 / 32), vSq (16 / 8), float vRec (16),
      vsDiv (16 / 8), vTabi and vTabiExtrp (32: two vectors of floats, four of doubles, their entries
      by gathers), zvAdd (16 / 8), the in-place split zvMul (16 / 8), zvMulAdd on separate
      arrays (16 / 16) and zvMulAdd2 (16 / 8), vConvFourSums (blocks of 64 / 32 outputs); vSwap and
      vSortIndex's index fill.
    - 256 bits (KernelSet's, the FMA sets' code): double vRec, double vsAdd (16), int vsAdd and vsMul
      (32), vsMulAdd, vsMulsAdd, vsMulsMulAdd, vSubMul, vSubsMul, vThreshold, vThreshSignedConst,
      vSignSplit, vTri, vTriNorm, the interleaved and three-operand zvMul, the interleaved zvMulAdd.
    Leftover runs of eight 32-bit elements in one 256-bit vector, where the output's leftover range
    overlaps none of the inputs' (single-array vSq always): float vSub, vsAdd, vsMul, vSq, vRec (refined
    VRCPPS estimate, then divided), vsDiv (one run, multiplied by 1 / s), vsMulAdd, vSubMul,
    vThreshSignedConst, vSignSplit (the leftover rule) and the in-place split zvMul (one run each where
    named), int vsAdd and vsMul. Element results change only in float vRec and vsDiv. */
class UpperSlots : public LowerSlots
{
    using Y = Layer::F32;
    using Yd = Layer::F64;
    using I = Layer::I32;
    using Z = Layer::WideF32;
    using Zd = Layer::WideF64;
    using Run8 = Step<Y, 1, true>;
    using IntRun8 = Step<I, 1, true>;

  public:
    // Reciprocals and quotients by a scalar.
    void vRec(const float* a, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Z, 1>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            { kernels::vRec<typename decltype(step)::Layer>(a + i, c + i, m); },
            [=](unsigned nb) { return leftoversApart<float>(nb, n - nb, {c}, {a}); });
    }
    void vsDiv(const float* a, float s, float* c, unsigned n) const override
    {
        const unsigned nb = blockedCount<Z, 1>(n);
        kernels::vsDiv<Z>(a, s, c, nb);
        unsigned i = nb;
        if (n - nb >= Y::W && leftoversApart<float>(nb, n - nb, {c}, {a}))
        {
            kernels::scaledByReciprocal<Y>(a + i, s, c + i);
            i += Y::W;
        }
        kernels::scalarQuotientTail<Z>(a, s, c, i, n);
    }
    void vsDiv(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsDiv<Zd>(a, s, c, n);
    }

    // Sign split and index sort.
    void vSignSplit(const float* a, float* pos, float* neg, unsigned n, bool magnitude) const override
    {
        withLeftoverRuns<Step<Y, 4>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vSignSplit<typename S::Layer, S::U, S::kLeftover>(a + i, pos + i, neg + i, m,
                                                                           magnitude);
            },
            [=](unsigned nb) {
                return leftoversApart<float>(nb, n - nb, {pos, neg}, {a});
            });
    }
    void vSortIndex(const float* keys, int* index, unsigned n, bool ascending) const override
    {
        kernels::vSortIndex<Z>(keys, index, n, ascending);
    }
    void vSortIndex(const double* keys, int* index, unsigned n, bool ascending) const override
    {
        kernels::vSortIndex<Zd>(keys, index, n, ascending);
    }

    // Element-wise arithmetic.
    void vSub(const float* a, const float* b, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Z, 1>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            { kernels::vSub<typename decltype(step)::Layer>(a + i, b + i, c + i, m); },
            [=](unsigned nb) {
                return leftoversApart<float>(nb, n - nb, {c}, {a, b});
            });
    }
    void vSub(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vSub<Zd>(a, b, c, n);
    }
    void vsAdd(const float* a, float s, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Z, 2>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vsAdd<typename S::Layer, S::U>(a + i, s, c + i, m);
            },
            [=](unsigned nb) { return leftoversApart<float>(nb, n - nb, {c}, {a}); });
    }
    void vsAdd(const int* a, int s, int* c, unsigned n) const override
    {
        withLeftoverRuns<Step<I, 4>, IntRun8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vsAdd<typename S::Layer, S::U>(a + i, s, c + i, m);
            },
            [=](unsigned nb) { return leftoversApart<int>(nb, n - nb, {c}, {a}); });
    }
    void vsMul(const float* a, float s, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Z, 2>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vsMul<typename S::Layer, S::U>(a + i, s, c + i, m);
            },
            [=](unsigned nb) { return leftoversApart<float>(nb, n - nb, {c}, {a}); });
    }
    void vsMul(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsMul<Zd, 4>(a, s, c, n);
    }
    void vsMul(const int* a, int s, int* c, unsigned n) const override
    {
        withLeftoverRuns<Step<I, 4>, IntRun8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vsMul<typename S::Layer, S::U>(a + i, s, c + i, m);
            },
            [=](unsigned nb) { return leftoversApart<int>(nb, n - nb, {c}, {a}); });
    }
    void vsMulAdd(const float* a, float s, const float* b, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Y, 2>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vsMulAdd<typename S::Layer, S::U>(a + i, s, b + i, c + i, m);
            },
            [=](unsigned nb) {
                return leftoversApart<float>(nb, n - nb, {c}, {a, b});
            });
    }
    void vSubMul(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        withLeftoverRuns<Step<Y, 2>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vSubMul<typename S::Layer, S::U>(a + i, b + i, c + i, d + i, m);
            },
            [=](unsigned nb) {
                return leftoversApart<float>(nb, n - nb, {d}, {a, b, c});
            });
    }
    void vSq(float* x, unsigned n) const override
    {
        // One array: every leftover element is read before it is written.
        withLeftoverRuns<Step<Z, 1>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            { kernels::vSq<typename decltype(step)::Layer>(x + i, x + i, m); },
            [](unsigned) { return true; });
    }
    void vSq(double* x, unsigned n) const override { kernels::vSq<Zd>(x, x, n); }
    void vSq(const float* a, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Z, 1>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            { kernels::vSq<typename decltype(step)::Layer>(a + i, c + i, m); },
            [=](unsigned nb) { return leftoversApart<float>(nb, n - nb, {c}, {a}); });
    }
    void vSq(const double* a, double* c, unsigned n) const override { kernels::vSq<Zd>(a, c, n); }
    void vSwap(float* a, float* b, unsigned n) const override { kernels::vSwap<Z>(a, b, n); }
    void vSwap(double* a, double* b, unsigned n) const override { kernels::vSwap<Zd>(a, b, n); }

    // Table lookup: blocks of 32 elements.
    void vTabi(const float* x, float scale, float offset, const float* table, unsigned length, float* out,
               unsigned n) const override
    {
        kernels::vTabi<Z, 2>(x, scale, offset, table, length, out, n);
    }
    void vTabi(const double* x, double scale, double offset, const double* table, unsigned length,
               double* out, unsigned n) const override
    {
        kernels::vTabi<Zd, 4>(x, scale, offset, table, length, out, n);
    }
    void vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned length,
                    float* out, unsigned n) const override
    {
        kernels::vTabiExtrp<Z, 2>(x, scale, offset, table, length, out, n);
    }
    void vTabiExtrp(const double* x, double scale, double offset, const double* table, unsigned length,
                    double* out, unsigned n) const override
    {
        kernels::vTabiExtrp<Zd, 4>(x, scale, offset, table, length, out, n);
    }

    // Thresholds.
    void vThreshSignedConst(const float* a, float t, float k, float* c, unsigned n) const override
    {
        withLeftoverRuns<Step<Y, 4>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m)
            {
                using S = decltype(step);
                kernels::vThreshSignedConst<typename S::Layer, S::U>(a + i, t, k, c + i, m);
            },
            [=](unsigned nb) { return leftoversApart<float>(nb, n - nb, {c}, {a}); });
    }

    // Complex arithmetic.
    void zvAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
               unsigned n) const override
    {
        kernels::zvAdd<Z>(ar, ai, br, bi, cr, ci, n);
    }
    void zvAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr, double* ci,
               unsigned n) const override
    {
        kernels::zvAdd<Zd>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMul(ZYLSplitComplex<float>* x, const ZYLSplitComplex<float>* b, unsigned n) const override
    {
        float* const xr = x->realp;
        float* const xi = x->imagp;
        const float* const br = b->realp;
        const float* const bi = b->imagp;
        withLeftoverRuns<Step<Z, 1>, Run8>(
            n,
            [=](auto step, unsigned i, unsigned m) {
                kernels::zvMulSplit<typename decltype(step)::Layer>(xr + i, xi + i, br + i, bi + i, xr + i,
                                                                    xi + i, m);
            },
            [=](unsigned nb) {
                return leftoversApart<float>(nb, n - nb, {xr, xi}, {br, bi});
            });
    }
    void zvMul(ZYLSplitComplex<double>* x, const ZYLSplitComplex<double>* b, unsigned n) const override
    {
        kernels::zvMulSplit<Zd>(x->realp, x->imagp, b->realp, b->imagp, x->realp, x->imagp, n);
    }
    void zvMulAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
                  unsigned n) const override
    {
        kernels::zvMulAddSplit<Z>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMulAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
                  double* ci, unsigned n) const override
    {
        kernels::zvMulAddSplit<Zd>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMulAdd2(const float* a1r, const float* a1i, const float* a2r, const float* a2i, const float* br,
                   const float* bi, float* c1r, float* c1i, float* c2r, float* c2i, unsigned n) const override
    {
        kernels::zvMulAdd2<Z>(a1r, a1i, a2r, a2i, br, bi, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                   const double* br, const double* bi, double* c1r, double* c1i, double* c2r, double* c2i,
                   unsigned n) const override
    {
        kernels::zvMulAdd2<Zd>(a1r, a1i, a2r, a2i, br, bi, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Run(const float* a1r, const float* a1i, const float* a2r, const float* a2i, std::size_t aStride,
                      const float* br, const float* bi, std::size_t bStride, unsigned count, float* c1r,
                      float* c1i, float* c2r, float* c2i, unsigned n) const override
    {
        kernels::zvMulAdd2Run<Z>(a1r, a1i, a2r, a2i, aStride, br, bi, bStride, count, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Run(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                      std::size_t aStride, const double* br, const double* bi, std::size_t bStride,
                      unsigned count, double* c1r, double* c1i, double* c2r, double* c2i,
                      unsigned n) const override
    {
        kernels::zvMulAdd2Run<Zd>(a1r, a1i, a2r, a2i, aStride, br, bi, bStride, count, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Terms(const float* a1r, const float* a1i, const float* a2r, const float* a2i,
                        const std::size_t* aOffsets, const float* br, const float* bi, const std::size_t* bOffsets,
                        unsigned count, bool fromZero, float* c1r, float* c1i, float* c2r, float* c2i,
                        unsigned n) const override
    {
        kernels::zvMulAdd2Terms<Z>(a1r, a1i, a2r, a2i, aOffsets, br, bi, bOffsets, count, fromZero, c1r, c1i, c2r,
                                   c2i, n);
    }
    void zvMulAdd2Terms(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                        const std::size_t* aOffsets, const double* br, const double* bi, const std::size_t* bOffsets,
                        unsigned count, bool fromZero, double* c1r, double* c1i, double* c2r, double* c2i,
                        unsigned n) const override
    {
        kernels::zvMulAdd2Terms<Zd>(a1r, a1i, a2r, a2i, aOffsets, br, bi, bOffsets, count, fromZero, c1r, c1i,
                                    c2r, c2i, n);
    }

    // Correlation in four sums: on 512 bits each block of 64 float outputs is four vectors sharing their
    // input windows.
    void vConvFourSums(const float* a, const float* f, float* c, unsigned n, unsigned taps) const override
    {
        kernels::vConvFourSums<Z>(a, f, c, n, taps);
    }
    void vConvFourSums(const double* a, const double* f, double* c, unsigned n, unsigned taps) const override
    {
        kernels::vConvFourSums<Zd>(a, f, c, n, taps);
    }
};

} // namespace quandrel::simd::avx512f
