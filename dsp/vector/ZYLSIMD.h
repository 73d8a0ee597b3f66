// The abstract kernel interface: every kernel set (one per instruction set) implements these operations
// with the same meaning, in this order. Processing code reaches the active set through `wrapper`.
#pragma once

#include "dsp/vector/ZYLTypes.h"

#include <cstddef>

/** The vector kernels over float, double and int arrays. A kernel set has no state: one object serves
    every thread. Array kernels take inputs first, outputs last and the element count n at the end; they
    accept any alignment (aligned arrays take the faster path) and any n, and n = 0 writes nothing. The
    order of the declarations is fixed: every kernel set lists the same operations in the same slots. */
class ZYLSIMD
{
  public:
    // Queries
    virtual unsigned getAlignment() const = 0;
    virtual bool getIsAligned(const float* p) const = 0;
    virtual bool getIsAligned(const double* p) const = 0;
    virtual unsigned getNumParallel(const float* p) const = 0;
    virtual unsigned getNumParallel(const double* p) const = 0;

    // Reductions (mean, mean of squares, sum of squares)
    virtual void mean(const float* a, float* r, unsigned n) const = 0;
    virtual void mean(const double* a, double* r, unsigned n) const = 0;
    virtual void meanSq(const float* a, float* r, unsigned n) const = 0;
    virtual void meanSq(const double* a, double* r, unsigned n) const = 0;
    virtual void sumSq(const float* a, float* r, unsigned n) const = 0;
    virtual void sumSq(const double* a, double* r, unsigned n) const = 0;

    virtual void svDiv(float s, const float* a, float* c, unsigned n) const = 0;
    virtual void svDiv(double s, const double* a, double* c, unsigned n) const = 0;
    virtual void vAbs(const float* a, float* c, unsigned n) const = 0;
    virtual void vAbs(const double* a, double* c, unsigned n) const = 0;
    virtual void vAdd(const float* a, float* b, unsigned n) const = 0;
    virtual void vAdd(const double* a, double* b, unsigned n) const = 0;
    virtual void vAdd(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vAdd(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vAddMul(const float* a, const float* b, const float* c, float* d, unsigned n) const = 0;
    virtual void vAddMul(const double* a, const double* b, const double* c, double* d, unsigned n) const = 0;

    // Complex to real and imaginary parts
    virtual void vComplexToReal(const float* in, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal(const double* in, double* re, double* im, unsigned n) const = 0;
    virtual void vComplexToReal(const ZYLComplex<float>* in, float* re, float* im, unsigned n) const = 0;
    virtual void vComplexToReal(const ZYLComplex<double>* in, double* re, double* im, unsigned n) const = 0;

    // Convolution
    virtual void vConv(const float* a, int strideA, const float* f, int strideF, float* c, int strideC,
                       unsigned n, unsigned nf) const = 0;
    virtual void vConv(const double* a, int strideA, const double* f, int strideF, double* c, int strideC,
                       unsigned n, unsigned nf) const = 0;

    virtual void vCopySign(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vCopySign(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vCrossfade(const float* a, const float* b, const float* t, float* c, unsigned n) const = 0;
    virtual void vCrossfade(const double* a, const double* b, const double* t, double* c,
                            unsigned n) const = 0;
    virtual void vDiv(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vDiv(const double* a, const double* b, double* c, unsigned n) const = 0;

    // Dot products
    virtual void dotProduct(const float* a, const float* b, float* r, unsigned n) const = 0;
    virtual void dotProduct(const double* a, const double* b, double* r, unsigned n) const = 0;
    virtual void dotProduct2(const float* a, const float* b, const float* c, float* r1, float* r2,
                             unsigned n) const = 0;
    virtual void dotProduct2(const double* a, const double* b, const double* c, double* r1, double* r2,
                             unsigned n) const = 0;

    // Control register of the calling thread
    virtual unsigned getCSR() const = 0;
    virtual void setCSR(unsigned v) const = 0;
    virtual void setDAZFTZ(bool on) const = 0;

    virtual void vClip(const float* a, float lo, float hi, float* c, unsigned n) const = 0;
    virtual void vClip(const double* a, double lo, double hi, double* c, unsigned n) const = 0;
    virtual void vClr(float* x, unsigned n) const = 0;
    virtual void vClr(double* x, unsigned n) const = 0;

    // Downsampling through a filter
    virtual void vDownsample(const float* in, int factor, const float* filter, unsigned filterLength,
                             float* out, unsigned n) const = 0;
    virtual void vDownsample(const double* in, int factor, const double* filter, unsigned filterLength,
                             double* out, unsigned n) const = 0;
    virtual void vDownsample2(const float* inA, const float* inB, int factor, const float* filter,
                              unsigned filterLength, float* outA, float* outB, unsigned n) const = 0;
    virtual void vDownsample2(const double* inA, const double* inB, int factor, const double* filter,
                              unsigned filterLength, double* outA, double* outB, unsigned n) const = 0;

    virtual void vFill(float* x, float v, unsigned n) const = 0;
    virtual void vFill(double* x, double v, unsigned n) const = 0;
    virtual void vFloor(const float* a, float* c, unsigned n) const = 0;
    virtual void vFloor(const double* a, double* c, unsigned n) const = 0;
    virtual void vFrac(const float* a, float* c, unsigned n) const = 0;
    virtual void vFrac(const double* a, double* c, unsigned n) const = 0;

    // Quadratic interpolation
    virtual void vInterpQuad(const float* table, const float* x, float* out, unsigned n) const = 0;
    virtual void vInterpQuad(const double* table, const double* x, double* out, unsigned n) const = 0;

    virtual void vMax(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vMax(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vMaxMag(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vMaxMag(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vMul(const float* a, float* b, unsigned n) const = 0;
    virtual void vMul(const double* a, double* b, unsigned n) const = 0;
    virtual void vMul(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vMul(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vMul(const int* a, const float* b, int* c, unsigned n) const = 0;
    virtual void vMul(const int* a, const double* b, int* c, unsigned n) const = 0;
    virtual void vMulAdd(const float* a, const float* b, const float* c, float* d, unsigned n) const = 0;
    virtual void vMulAdd(const double* a, const double* b, const double* c, double* d, unsigned n) const = 0;
    virtual void vMulMul(const float* a, const float* b, const float* c, float* d, unsigned n) const = 0;
    virtual void vMulMul(const double* a, const double* b, const double* c, double* d, unsigned n) const = 0;
    virtual void vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* e,
                            unsigned n) const = 0;
    virtual void vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* e,
                            unsigned n) const = 0;
    virtual void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* e,
                            unsigned n) const = 0;
    virtual void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* e,
                            unsigned n) const = 0;
    virtual void vMulSub(const float* a, const float* b, const float* c, float* d, unsigned n) const = 0;
    virtual void vMulSub(const double* a, const double* b, const double* c, double* d, unsigned n) const = 0;
    virtual void vNeg(const float* a, float* c, unsigned n) const = 0;
    virtual void vNeg(const double* a, double* c, unsigned n) const = 0;
    virtual void vPoly(const float* x, const float* coef, unsigned ncoef, float* out, unsigned n) const = 0;
    virtual void vPoly(const double* x, const double* coef, unsigned ncoef, double* out,
                       unsigned n) const = 0;
    virtual void vRec(const float* a, float* c, unsigned n) const = 0;
    virtual void vRec(const double* a, double* c, unsigned n) const = 0;
    virtual void vsDiv(const float* a, float s, float* c, unsigned n) const = 0;
    virtual void vsDiv(const double* a, double s, double* c, unsigned n) const = 0;

    // Sign split and index sort
    virtual void vSignSplit(const float* a, float* pos, float* neg, unsigned n, bool flag) const = 0;
    virtual void vSignSplit(const double* a, double* pos, double* neg, unsigned n, bool flag) const = 0;
    virtual void vSortIndex(const float* keys, int* index, unsigned n, bool ascending) const = 0;
    virtual void vSortIndex(const double* keys, int* index, unsigned n, bool ascending) const = 0;

    virtual void vSub(const float* a, const float* b, float* c, unsigned n) const = 0;
    virtual void vSub(const double* a, const double* b, double* c, unsigned n) const = 0;
    virtual void vsAdd(const float* a, float s, float* c, unsigned n) const = 0;
    virtual void vsAdd(const double* a, double s, double* c, unsigned n) const = 0;
    virtual void vsAdd(const int* a, int s, int* c, unsigned n) const = 0;
    virtual void vsMul(const float* a, float s, float* c, unsigned n) const = 0;
    virtual void vsMul(const double* a, double s, double* c, unsigned n) const = 0;
    virtual void vsMul(const int* a, int s, int* c, unsigned n) const = 0;
    virtual void vsMulAdd(const float* a, float s, const float* b, float* c, unsigned n) const = 0;
    virtual void vsMulAdd(const double* a, double s, const double* b, double* c, unsigned n) const = 0;
    virtual void vsMulsAdd(const float* a, float s1, float s2, float* c, unsigned n) const = 0;
    virtual void vsMulsAdd(const double* a, double s1, double s2, double* c, unsigned n) const = 0;
    virtual void vsMulsMulAdd(const float* a, float s1, const float* b, float s2, float* c,
                              unsigned n) const = 0;
    virtual void vsMulsMulAdd(const double* a, double s1, const double* b, double s2, double* c,
                              unsigned n) const = 0;
    virtual void vSubMul(const float* a, const float* b, const float* c, float* d, unsigned n) const = 0;
    virtual void vSubMul(const double* a, const double* b, const double* c, double* d, unsigned n) const = 0;
    virtual void vSubsMul(const float* a, const float* b, float s, float* c, unsigned n) const = 0;
    virtual void vSubsMul(const double* a, const double* b, double s, double* c, unsigned n) const = 0;
    virtual void vSq(float* x, unsigned n) const = 0;
    virtual void vSq(double* x, unsigned n) const = 0;
    virtual void vSq(const float* a, float* c, unsigned n) const = 0;
    virtual void vSq(const double* a, double* c, unsigned n) const = 0;
    virtual void vSwap(float* a, float* b, unsigned n) const = 0;
    virtual void vSwap(double* a, double* b, unsigned n) const = 0;

    // Table lookup with linear interpolation
    /** The lookups take whole runs of this many values of type T (four vectors of the widest set),
        then the values after them one by one: over a multiple of it no value is left over in any
        set, so one call over rows side by side gives every value what a call per row gives. */
    template <typename T> static constexpr unsigned tableLookupRun = 256 / sizeof(T);
    virtual void vTabi(const float* x, float scale, float offset, const float* table, unsigned length,
                       float* out, unsigned n) const = 0;
    virtual void vTabi(const double* x, double scale, double offset, const double* table, unsigned length,
                       double* out, unsigned n) const = 0;
    virtual void vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned length,
                            float* out, unsigned n) const = 0;
    virtual void vTabiExtrp(const double* x, double scale, double offset, const double* table,
                            unsigned length, double* out, unsigned n) const = 0;

    // Thresholds and triangle waves
    virtual void vThreshold(const float* a, float t, float* c, unsigned n) const = 0;
    virtual void vThreshold(const double* a, double t, double* c, unsigned n) const = 0;
    virtual void vThreshSignedConst(const float* a, float t, float k, float* c, unsigned n) const = 0;
    virtual void vThreshSignedConst(const double* a, double t, double k, double* c, unsigned n) const = 0;
    virtual void vTri(const float* a, float amplitude, float frequency, float* c, unsigned n) const = 0;
    virtual void vTri(const double* a, double amplitude, double frequency, double* c, unsigned n) const = 0;
    virtual void vTriNorm(const float* a, float* c, unsigned n) const = 0;
    virtual void vTriNorm(const double* a, double* c, unsigned n) const = 0;

    // Complex arithmetic
    virtual void zvAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr,
                       float* ci, unsigned n) const = 0;
    virtual void zvAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
                       double* ci, unsigned n) const = 0;
    virtual void zvMul(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* c,
                       unsigned n) const = 0;
    virtual void zvMul(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* c,
                       unsigned n) const = 0;
    virtual void zvMul(const ZYLSplitComplex<float>* a, const ZYLSplitComplex<float>* b,
                       const ZYLSplitComplex<float>* c, unsigned n) const = 0;
    virtual void zvMul(const ZYLSplitComplex<double>* a, const ZYLSplitComplex<double>* b,
                       const ZYLSplitComplex<double>* c, unsigned n) const = 0;
    virtual void zvMul(ZYLSplitComplex<float>* x, const ZYLSplitComplex<float>* b, unsigned n) const = 0;
    virtual void zvMul(ZYLSplitComplex<double>* x, const ZYLSplitComplex<double>* b, unsigned n) const = 0;
    virtual void zvMulAdd(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* c,
                          unsigned n) const = 0;
    virtual void zvMulAdd(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* c,
                          unsigned n) const = 0;
    virtual void zvMulAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr,
                          float* ci, unsigned n) const = 0;
    virtual void zvMulAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
                          double* ci, unsigned n) const = 0;
    virtual void zvMulAdd2(const float* a1r, const float* a1i, const float* a2r, const float* a2i,
                           const float* br, const float* bi, float* c1r, float* c1i, float* c2r, float* c2i,
                           unsigned n) const = 0;
    virtual void zvMulAdd2(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                           const double* br, const double* bi, double* c1r, double* c1i, double* c2r,
                           double* c2i, unsigned n) const = 0;
    /** count calls of zvMulAdd2 in order, call j reading a1 and a2 at j * aStride and b at
        j * bStride, into the same c1 and c2: the same sums bit for bit, the accumulators kept in
        registers between the calls. */
    virtual void zvMulAdd2Run(const float* a1r, const float* a1i, const float* a2r, const float* a2i,
                              std::size_t aStride, const float* br, const float* bi, std::size_t bStride,
                              unsigned count, float* c1r, float* c1i, float* c2r, float* c2i,
                              unsigned n) const = 0;
    virtual void zvMulAdd2Run(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                              std::size_t aStride, const double* br, const double* bi, std::size_t bStride,
                              unsigned count, double* c1r, double* c1i, double* c2r, double* c2i,
                              unsigned n) const = 0;

    /** count calls of zvMulAdd2 in order, call j reading a1 and a2 at aOffsets[j] and b at wOffsets[j],
        into the same c1 and c2, which start from 0 when fromZero (else from their values): the same
        sums bit for bit as zeroing them (when fromZero) and making those calls. */
    virtual void zvMulAdd2Terms(const float* a1r, const float* a1i, const float* a2r, const float* a2i,
                                const std::size_t* aOffsets, const float* br, const float* bi,
                                const std::size_t* bOffsets, unsigned count, bool fromZero, float* c1r, float* c1i,
                                float* c2r, float* c2i, unsigned n) const = 0;
    virtual void zvMulAdd2Terms(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                                const std::size_t* aOffsets, const double* br, const double* bi,
                                const std::size_t* bOffsets, unsigned count, bool fromZero, double* c1r,
                                double* c1i, double* c2r, double* c2i, unsigned n) const = 0;

    /** Correlation in four partial sums per output: c[m] = sum over p < taps of a[m + p] * f[p], m < n,
        output m's products summed in four sums (sum q the taps p with (p / 16) mod 4 == q, ordered by
        p mod 16 and then by p) added as (s0 + s1) + (s2 + s3). The same bits in every set whose mulAdd
        rounds alike, wherever an output lies; a holds n + taps - 1 values. */
    virtual void vConvFourSums(const float* a, const float* f, float* c, unsigned n, unsigned taps) const = 0;
    virtual void vConvFourSums(const double* a, const double* f, double* c, unsigned n,
                               unsigned taps) const = 0;

    // Defined in the library's baseline source, so the interface's own code is never compiled with one
    // kernel set's instruction flags.
    virtual ~ZYLSIMD();

  protected:
    // Defined in the baseline source like the destructor: an inline constructor would be compiled into
    // every set's objects (unoptimised builds keep it out of line), and the linker would keep one set's
    // copy for all of them.
    ZYLSIMD() noexcept;
};
