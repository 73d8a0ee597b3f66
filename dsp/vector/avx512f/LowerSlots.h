// The AVX-512F set's operations up to vPoly (slots 0 to 79 of ZYLSIMD), each on its own vector width.
// KernelSet over the layer gives every operation on fused 256-bit vectors (the FMA sets' formulas) with
// 64-byte alignment and 16 floats / 8 doubles reported; this class replaces the operations that run on
// 512-bit vectors, and float svDiv, which takes its leftover elements its own way. Included only by
// sources compiled with -mavx512f -mfma.
#pragma once

#include "dsp/vector/avx512f/AVX512FLayer.h"
#include "dsp/vector/kernels/KernelSet.h"

namespace quandrel::simd::avx512f
{

/** Width of every operation up to vPoly: 512 bits (Z, Zd) for vAdd, vAddMul, vMul, vFill, vClr,
    dotProduct, dotProduct2, float svDiv, vPoly, vDownsample and vDownsample2; float vConv runs two of its
    256-bit blocks of 8 outputs in the halves of one 512-bit vector (each half doing what the 256-bit block
    does, so every result is the 256-bit one); 256 bits for the rest. The
    element loops (int vMul, vMulSub, vMulMulSub, vComplexToReal) have no width of their own and no
    aligned path: they run a 512-bit vector at a time where their arrays lie apart, which changes no
    result. The operations not named below are KernelSet's on the fused 256-bit layer: mean, meanSq,
    sumSq, double svDiv, vDiv, vAbs, vNeg, vCopySign, vFloor, vFrac, vMax, vMaxMag, vClip, vMulAdd,
    vMulMul, vMulMulAdd, vCrossfade, vConv, vInterpQuad. Sums of products add their partial sums in the
    shared orders and their lanes by the layer's tree: in pairs of neighbours on 256 bits, halves first
    on 512 bits. */
class LowerSlots : public KernelSet<Layer>
{
    using Y = Layer::F32;
    using Yd = Layer::F64;
    using Z = Layer::WideF32;
    using Zd = Layer::WideF64;

  public:
    // Dot products on 512-bit vectors.
    void dotProduct(const float* a, const float* b, float* r, unsigned n) const override
    {
        kernels::dotProduct<Z>(a, b, r, n);
    }
    void dotProduct(const double* a, const double* b, double* r, unsigned n) const override
    {
        kernels::dotProduct<Zd>(a, b, r, n);
    }
    void dotProduct2(const float* a, const float* b, const float* c, float* r1, float* r2,
                     unsigned n) const override
    {
        kernels::dotProduct2<Z>(a, b, c, r1, r2, n);
    }
    void dotProduct2(const double* a, const double* b, const double* c, double* r1, double* r2,
                     unsigned n) const override
    {
        kernels::dotProduct2<Zd>(a, b, c, r1, r2, n);
    }

    // Float svDiv: VRCP14PS on 16 lanes; of the elements left, when 8 or more and out is not the input,
    // the first 8 by VRCPPS on 8 lanes; fused refinement; every other element divides.
    void svDiv(float s, const float* a, float* c, unsigned n) const override
    {
        const unsigned nb = mapBlocks<Z, 1>(
            n, [s](auto d) { return kernels::quotient<Z>(Z::splat(d, s), d); }, c, a);
        unsigned i = nb;
        if (n - nb >= Y::W && c != a)
        {
            const Y::V d = Y::load<false>(a + i);
            Y::store<false>(c + i, kernels::quotient<Y>(Y::splat(d, s), d));
            i += Y::W;
        }
        for (; i < n; ++i)
            c[i] = s / a[i];
    }

    // Plain arithmetic on 512-bit vectors.
    void vAdd(const float* a, float* b, unsigned n) const override { kernels::vAddInPlace<Z>(a, b, n); }
    void vAdd(const double* a, double* b, unsigned n) const override { kernels::vAddInPlace<Zd>(a, b, n); }
    void vAdd(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vAdd<Z>(a, b, c, n);
    }
    void vAdd(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vAdd<Zd>(a, b, c, n);
    }
    void vAddMul(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vAddMul<Z>(a, b, c, d, n);
    }
    void vAddMul(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vAddMul<Zd>(a, b, c, d, n);
    }
    void vMul(const float* a, float* b, unsigned n) const override { kernels::vMulInPlace<Z>(a, b, n); }
    void vMul(const double* a, double* b, unsigned n) const override { kernels::vMulInPlace<Zd>(a, b, n); }
    void vMul(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vMul<Z>(a, b, c, n);
    }
    void vMul(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vMul<Zd>(a, b, c, n);
    }
    void vFill(float* x, float v, unsigned n) const override { kernels::vFill<Z>(x, v, n); }
    void vFill(double* x, double v, unsigned n) const override { kernels::vFill<Zd>(x, v, n); }
    void vClr(float* x, unsigned n) const override { kernels::vFill<Z>(x, 0.0f, n); }
    void vClr(double* x, unsigned n) const override { kernels::vFill<Zd>(x, 0.0, n); }

    // Element loops.
    void vMul(const int* a, const float* b, int* c, unsigned n) const override
    {
        kernels::vMulInt<Z>(a, b, c, n);
    }
    void vMul(const int* a, const double* b, int* c, unsigned n) const override
    {
        kernels::vMulInt<Zd>(a, b, c, n);
    }
    void vComplexToReal(const float* in, float* re, float* im, unsigned n) const override
    {
        kernels::vComplexToReal<Z>(in, re, im, n);
    }
    void vComplexToReal(const double* in, double* re, double* im, unsigned n) const override
    {
        kernels::vComplexToReal<Zd>(in, re, im, n);
    }
    void vComplexToReal(const ZYLComplex<float>* in, float* re, float* im, unsigned n) const override
    {
        kernels::vComplexToReal<Z>(in, re, im, n);
    }
    void vComplexToReal(const ZYLComplex<double>* in, double* re, double* im, unsigned n) const override
    {
        kernels::vComplexToReal<Zd>(in, re, im, n);
    }

    void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* e,
                    unsigned n) const override
    {
        kernels::vMulMulSub<Z>(a, b, c, d, e, n);
    }
    void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* e,
                    unsigned n) const override
    {
        kernels::vMulMulSub<Zd>(a, b, c, d, e, n);
    }
    void vMulSub(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vMulSub<Z>(a, b, c, d, n);
    }
    void vMulSub(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vMulSub<Zd>(a, b, c, d, n);
    }

    void vPoly(const float* x, const float* coef, unsigned ncoef, float* out, unsigned n) const override
    {
        kernels::vPoly<Z>(x, coef, ncoef, out, n);
    }
    void vPoly(const double* x, const double* coef, unsigned ncoef, double* out, unsigned n) const override
    {
        kernels::vPoly<Zd>(x, coef, ncoef, out, n);
    }

    // Float convolution: pairs of 8-output blocks side by side, the rest as on 256 bits.
    void vConv(const float* a, int ia, const float* f, int jf, float* c, int ic, unsigned n,
               unsigned nf) const override
    {
        const unsigned paired = jf == 1 || jf == -1 ? n / (2 * Y::W) * (2 * Y::W) : 0;
        for (unsigned b = 0; b < paired; b += 2 * Y::W)
            convBlockPair(a + b, f, jf, c + b, nf);
        kernels::vConv<Y>(a + paired, ia, f, jf, c + paired, ic, n - paired, nf);
    }

    // Decimation in blocks of 16 float or 8 double outputs.
    void vDownsample(const float* in, int factor, const float* h, unsigned taps, float* out,
                     unsigned n) const override
    {
        kernels::vDownsample<Z>(in, factor, h, taps, out, n);
    }
    void vDownsample(const double* in, int factor, const double* h, unsigned taps, double* out,
                     unsigned n) const override
    {
        kernels::vDownsample<Zd>(in, factor, h, taps, out, n);
    }
    void vDownsample2(const float* inA, const float* inB, int factor, const float* h, unsigned taps,
                      float* outA, float* outB, unsigned n) const override
    {
        kernels::vDownsample2<Z>(inA, inB, factor, h, taps, outA, outB, n);
    }
    void vDownsample2(const double* inA, const double* inB, int factor, const double* h, unsigned taps,
                      double* outA, double* outB, unsigned n) const override
    {
        kernels::vDownsample2<Zd>(inA, inB, factor, h, taps, outA, outB, n);
    }

  private:
    /** Outputs 0 .. 15 of vConv with filter stride 1 or -1: lane l of accumulator m holds the lane sum
        l of output m in the lower half and of output m + 8 in the upper half, each tap chunk loaded
        once for both. Both halves then take the 256-bit block's lane tree at once (the same sums of
        the same pairs, in 512-bit registers) and its tail taps. */
    static void convBlockPair(const float* x, const float* f, int stride, float* y, unsigned taps)
    {
        constexpr unsigned W = Y::W;
        const unsigned wholeTaps = taps / W * W;
        const auto tap = [f, stride](unsigned k) { return f[std::ptrdiff_t(stride) * std::ptrdiff_t(k)]; };
        __m512 acc[W];
        for (unsigned m = 0; m < W; ++m)
            acc[m] = _mm512_setzero_ps();
        if (stride == 1)
            accumulateChunks<1>(x, f, wholeTaps, acc);
        else
            accumulateChunks<-1>(x, f, wholeTaps, acc);
        __m512 s = laneTreeInBothHalves(acc);
        for (unsigned k = wholeTaps; k < taps; ++k)
            s = _mm512_fmadd_ps(_mm512_set1_ps(tap(k)), _mm512_loadu_ps(x + k), s);
        _mm512_storeu_ps(y, s);
    }

    /** The 256-bit horizontalSums of the lower halves of v (outputs 0 .. 7) and of the upper halves
        (outputs 8 .. 15), side by side: each pairwise add of a lane tree within 128-bit lanes, then
        the two 128-bit halves of each 256-bit result added. */
    static __m512 laneTreeInBothHalves(const __m512 (&v)[Y::W])
    {
        // Within each 128-bit lane: a0 + a1, a2 + a3, b0 + b1, b2 + b3.
        const auto pairSums = [](__m512 a, __m512 b)
        {
            return _mm512_add_ps(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        const __m512 lo = pairSums(pairSums(v[0], v[1]), pairSums(v[2], v[3]));
        const __m512 hi = pairSums(pairSums(v[4], v[5]), pairSums(v[6], v[7]));
        // 128-bit lanes: lo0 + lo1, lo2 + lo3, hi0 + hi1, hi2 + hi3; then outputs 0-3, 4-7, 8-11, 12-15.
        const __m512 sums = _mm512_add_ps(_mm512_shuffle_f32x4(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
                                          _mm512_shuffle_f32x4(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm512_shuffle_f32x4(sums, sums, _MM_SHUFFLE(3, 1, 2, 0));
    }

    /** The taps k .. k + 7 in both halves (for stride -1 the stored taps below f - k, reversed). */
    template <int Stride> static __m512 chunkInBothHalves(const float* f, unsigned k)
    {
        if constexpr (Stride == 1)
            return _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(f + k))));
        else
        {
            const __m512 stored = _mm512_castpd_ps(
                _mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(f - std::ptrdiff_t(k + Y::W - 1)))));
            return _mm512_permutexvar_ps(_mm512_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0),
                                         stored);
        }
    }

    /** acc[m] += chunk k times the 16 inputs from x + k + m, for the whole chunks k < wholeTaps in order.
        Nearly every such unaligned 64-byte load crosses a cache line, and the loads, not the multiply-adds,
        bound the loop; so only the windows at even m are loaded, and each odd one is taken from the two
        loaded around it by a two-source permute (its lanes 0 .. 14 are the lower window's lanes 1 .. 15,
        lane 15 the upper window's lane 14). The window at m = 8 is the next chunk's first. The last
        chunk loads all eight: the window after it would read past the input. */
    template <int Stride>
    static void accumulateChunks(const float* x, const float* f, unsigned wholeTaps, __m512 (&acc)[Y::W])
    {
        constexpr unsigned W = Y::W;
        const __m512i oddWindow = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 30);
        unsigned k = 0;
        if (wholeTaps > W)
        {
            __m512 first = _mm512_loadu_ps(x);
            for (; k + W < wholeTaps; k += W)
            {
                __m512 window[W + 1];
                window[0] = first;
                for (unsigned m = 2; m <= W; m += 2)
                    window[m] = _mm512_loadu_ps(x + k + m);
                for (unsigned m = 1; m < W; m += 2)
                    window[m] = _mm512_permutex2var_ps(window[m - 1], oddWindow, window[m + 1]);
                const __m512 both = chunkInBothHalves<Stride>(f, k);
                for (unsigned m = 0; m < W; ++m)
                    acc[m] = _mm512_fmadd_ps(both, window[m], acc[m]);
                first = window[W];
            }
        }
        for (; k < wholeTaps; k += W)
        {
            const __m512 both = chunkInBothHalves<Stride>(f, k);
            for (unsigned m = 0; m < W; ++m)
                acc[m] = _mm512_fmadd_ps(both, _mm512_loadu_ps(x + k + m), acc[m]);
        }
    }
};

} // namespace quandrel::simd::avx512f
