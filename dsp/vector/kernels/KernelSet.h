// The kernel set class template: implements every operation of ZYLSIMD by forwarding to the kernel
// templates, instantiated once per instruction set over that set's vector layer L (L::F32, L::F64,
// L::I32 and the control-register access). Include only from a kernel set's own source file, which is
// compiled with that set's instruction flags.
#pragma once

#include "dsp/vector/ZYLSIMD.h"
#include "dsp/vector/kernels/ArithmeticKernels.h"
#include "dsp/vector/kernels/ClipRoundKernels.h"
#include "dsp/vector/kernels/ComplexKernels.h"
#include "dsp/vector/kernels/ReductionKernels.h"
#include "dsp/vector/kernels/ResampleKernels.h"
#include "dsp/vector/kernels/SignSortKernels.h"
#include "dsp/vector/kernels/TableKernels.h"

namespace quandrel::simd
{

// Turns a virtual call on a whole array into a kernel compiled for one element layer: the overload
// chosen by pointer type picks F, D or I, and the arguments go on to a template instantiated over
// it. Virtual dispatch thus costs one call per array, while the loop inside is resolved at compile
// time. The class declares no data members; what it can change besides the caller's arrays is the
// control register behind L, and setDAZFTZ there affects how later arithmetic on that thread
// treats subnormal numbers. The bodies here add no checks on pointers or counts, so the kernels'
// own preconditions pass straight to the caller.
template <class L> class KernelSet : public ZYLSIMD
{
    using F = typename L::F32;
    using D = typename L::F64;
    using I = typename L::I32;

  public:
    // Queries
    unsigned getAlignment() const override { return L::kAlignment; }
    // Measures against L::kAlignment for float and double alike, so the answer depends on the
    // address and the set, not on the element size.
    bool getIsAligned(const float* p) const override { return isAligned(p); }
    bool getIsAligned(const double* p) const override { return isAligned(p); }
    // The pointer is unnamed and never read; its type alone selects the overload. A typed null
    // pointer is therefore fine, but a bare nullptr would be ambiguous between the two.
    unsigned getNumParallel(const float*) const override { return L::kFloatsPerVector; }
    unsigned getNumParallel(const double*) const override { return L::kDoublesPerVector; }

    // Reductions
    void mean(const float* a, float* r, unsigned n) const override { kernels::mean<F>(a, r, n); }
    void mean(const double* a, double* r, unsigned n) const override { kernels::mean<D>(a, r, n); }
    // Through the interface, so that a derived set's sumSq serves meanSq too.
    void meanSq(const float* a, float* r, unsigned n) const override
    {
        // r holds the undivided sum until the next statement divides it in place: for {1, 2, 3} it
        // is 14 first, then 14/3. Writing kernels::sumSq or KernelSet::sumSq here would bypass
        // virtual dispatch. With n = 0 the divisor is 0, so a sum of 0 becomes NaN.
        sumSq(a, r, n);
        *r = *r / float(n);
    }
    void meanSq(const double* a, double* r, unsigned n) const override
    {
        // Same two steps as the float form, but double(n) is exact for every 32-bit count, whereas
        // float(n) rounds once n passes 2^24: 16777217 becomes 16777216.
        sumSq(a, r, n);
        *r = *r / double(n);
    }
    void sumSq(const float* a, float* r, unsigned n) const override { kernels::sumSq<F>(a, r, n); }
    void sumSq(const double* a, double* r, unsigned n) const override { kernels::sumSq<D>(a, r, n); }

    // The scalar comes before the array here and after it in vsDiv. The two reach different
    // kernels, so keep the position of s when adding or editing a forward.
    void svDiv(float s, const float* a, float* c, unsigned n) const override
    {
        kernels::svDiv<F>(s, a, c, n);
    }
    void svDiv(double s, const double* a, double* c, unsigned n) const override
    {
        kernels::svDiv<D>(s, a, c, n);
    }
    void vAbs(const float* a, float* c, unsigned n) const override { kernels::vAbs<F>(a, c, n); }
    void vAbs(const double* a, double* c, unsigned n) const override { kernels::vAbs<D>(a, c, n); }
    // With two arrays, b is both the second operand and the destination, hence the non-const
    // pointer and the separate in-place kernel. The three-array overloads below leave b const and
    // write to c.
    void vAdd(const float* a, float* b, unsigned n) const override { kernels::vAddInPlace<F>(a, b, n); }
    void vAdd(const double* a, double* b, unsigned n) const override { kernels::vAddInPlace<D>(a, b, n); }
    void vAdd(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vAdd<F>(a, b, c, n);
    }
    void vAdd(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vAdd<D>(a, b, c, n);
    }
    void vAddMul(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vAddMul<F>(a, b, c, d, n);
    }
    void vAddMul(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vAddMul<D>(a, b, c, d, n);
    }

    // Complex to real
    void vComplexToReal(const float* in, float* re, float* im, unsigned n) const override
    {
        kernels::vComplexToReal<F>(in, re, im, n);
    }
    void vComplexToReal(const double* in, double* re, double* im, unsigned n) const override
    {
        kernels::vComplexToReal<D>(in, re, im, n);
    }
    void vComplexToReal(const ZYLComplex<float>* in, float* re, float* im, unsigned n) const override
    {
        // The complex pointer goes down as it is, without asElements, so kernels::vComplexToReal
        // has to accept both a plain element pointer and a ZYLComplex pointer. The zvMul forms for
        // interleaved data convert before the call instead.
        kernels::vComplexToReal<F>(in, re, im, n);
    }
    void vComplexToReal(const ZYLComplex<double>* in, double* re, double* im, unsigned n) const override
    {
        kernels::vComplexToReal<D>(in, re, im, n);
    }

    // Convolution
    void vConv(const float* a, int ia, const float* f, int jf, float* c, int ic, unsigned n,
               unsigned nf) const override
    {
        // The steps ia, jf and ic are signed, the counts n and nf unsigned, and all convert to one
        // another silently. A swapped pair would still compile, so check the order by hand against
        // the kernel's parameters.
        kernels::vConv<F>(a, ia, f, jf, c, ic, n, nf);
    }
    void vConv(const double* a, int ia, const double* f, int jf, double* c, int ic, unsigned n,
               unsigned nf) const override
    {
        kernels::vConv<D>(a, ia, f, jf, c, ic, n, nf);
    }

    void vCopySign(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vCopySign<F>(a, b, c, n);
    }
    void vCopySign(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vCopySign<D>(a, b, c, n);
    }
    void vCrossfade(const float* a, const float* b, const float* t, float* c, unsigned n) const override
    {
        kernels::vCrossfade<F>(a, b, t, c, n);
    }
    void vCrossfade(const double* a, const double* b, const double* t, double* c, unsigned n) const override
    {
        kernels::vCrossfade<D>(a, b, t, c, n);
    }
    void vDiv(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vDiv<F>(a, b, c, n);
    }
    void vDiv(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vDiv<D>(a, b, c, n);
    }

    // Dot products
    void dotProduct(const float* a, const float* b, float* r, unsigned n) const override
    {
        kernels::dotProduct<F>(a, b, r, n);
    }
    void dotProduct(const double* a, const double* b, double* r, unsigned n) const override
    {
        kernels::dotProduct<D>(a, b, r, n);
    }
    void dotProduct2(const float* a, const float* b, const float* c, float* r1, float* r2,
                     unsigned n) const override
    {
        kernels::dotProduct2<F>(a, b, c, r1, r2, n);
    }
    void dotProduct2(const double* a, const double* b, const double* c, double* r1, double* r2,
                     unsigned n) const override
    {
        kernels::dotProduct2<D>(a, b, c, r1, r2, n);
    }

    // Control register of the calling thread
    unsigned getCSR() const override { return L::getCSR(); }
    // Hands v over as the complete new value, with no merging here. A caller that wants to change
    // one bit starts from getCSR, and one that changes the mode for a while keeps the old value to
    // put back.
    void setCSR(unsigned v) const override { L::setCSR(v); }
    // Sets or clears both modes outright and remembers nothing, so calls do not nest: an inner
    // on/off pair leaves the modes off even if an outer caller had turned them on. Where the
    // previous state matters, save it with getCSR and restore it with setCSR.
    void setDAZFTZ(bool on) const override
    {
        // Bits 6 and 15 of the x86 MXCSR register. Denormals-are-zero makes SSE and AVX arithmetic
        // read subnormal inputs as zero; flush-to-zero replaces subnormal results with zero. They
        // are independent, so both are needed to keep subnormals out of a calculation.
        constexpr unsigned kDaz = 0x40, kFtz = 0x8000;
        if (on)
        {
            // Each line is a full read, modify and write, which keeps the rounding mode, exception
            // masks and status flags. The second read must follow the first write, or the DAZ bit
            // would be lost: from 0x1F80 the register goes to 0x1FC0, then to 0x9FC0.
            L::setCSR(L::getCSR() | kDaz);
            L::setCSR(L::getCSR() | kFtz);
        }
        else
        {
            // The complement masks clear one bit at a time and leave the rest alone: 0x9FC0
            // becomes 0x9F80, then 0x1F80. Clearing a bit that is already 0 changes nothing, so a
            // call without an earlier matching one is harmless.
            L::setCSR(L::getCSR() & ~kDaz);
            L::setCSR(L::getCSR() & ~kFtz);
        }
    }

    void vClip(const float* a, float lo, float hi, float* c, unsigned n) const override
    {
        kernels::vClip<F>(a, lo, hi, c, n);
    }
    void vClip(const double* a, double lo, double hi, double* c, unsigned n) const override
    {
        kernels::vClip<D>(a, lo, hi, c, n);
    }
    void vClr(float* x, unsigned n) const override { kernels::vClr<F>(x, n); }
    void vClr(double* x, unsigned n) const override { kernels::vClr<D>(x, n); }

    // Downsampling
    void vDownsample(const float* in, int factor, const float* h, unsigned taps, float* out,
                     unsigned n) const override
    {
        kernels::vDownsample<F>(in, factor, h, taps, out, n);
    }
    void vDownsample(const double* in, int factor, const double* h, unsigned taps, double* out,
                     unsigned n) const override
    {
        kernels::vDownsample<D>(in, factor, h, taps, out, n);
    }
    void vDownsample2(const float* inA, const float* inB, int factor, const float* h, unsigned taps,
                      float* outA, float* outB, unsigned n) const override
    {
        // Both inputs share one factor, one filter h and one tap count. The arrays are paired by
        // position, inA with outA and inB with outB, and since the types match, the compiler would
        // not notice a crossed pair.
        kernels::vDownsample2<F>(inA, inB, factor, h, taps, outA, outB, n);
    }
    void vDownsample2(const double* inA, const double* inB, int factor, const double* h, unsigned taps,
                      double* outA, double* outB, unsigned n) const override
    {
        kernels::vDownsample2<D>(inA, inB, factor, h, taps, outA, outB, n);
    }

    // The fused vPoly also relies on kernels::vFill, for polynomials with no coefficients (fills
    // 0) or just one (fills c[0]), so a change to that kernel reaches polynomial evaluation too.
    void vFill(float* x, float v, unsigned n) const override { kernels::vFill<F>(x, v, n); }
    void vFill(double* x, double v, unsigned n) const override { kernels::vFill<D>(x, v, n); }
    void vFloor(const float* a, float* c, unsigned n) const override { kernels::vFloor<F>(a, c, n); }
    void vFloor(const double* a, double* c, unsigned n) const override { kernels::vFloor<D>(a, c, n); }
    void vFrac(const float* a, float* c, unsigned n) const override { kernels::vFrac<F>(a, c, n); }
    void vFrac(const double* a, double* c, unsigned n) const override { kernels::vFrac<D>(a, c, n); }

    // Quadratic interpolation
    void vInterpQuad(const float* table, const float* x, float* out, unsigned n) const override
    {
        // No table length is passed, so nothing below this call can tell where the table ends; the
        // caller has to keep positions within it. In the fused form, table {0, 1, 4, 9} at x = 1.5
        // gives k = 1 and f = 0.5, then P = 3 and D = -0.75, and the result 3/2 + 0.75 = 2.25.
        kernels::vInterpQuad<F>(table, x, out, n);
    }
    void vInterpQuad(const double* table, const double* x, double* out, unsigned n) const override
    {
        kernels::vInterpQuad<D>(table, x, out, n);
    }

    void vMax(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vMax<F>(a, b, c, n);
    }
    void vMax(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vMax<D>(a, b, c, n);
    }
    void vMaxMag(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vMaxMag<F>(a, b, c, n);
    }
    void vMaxMag(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vMaxMag<D>(a, b, c, n);
    }
    // In-place form: b supplies the second factor and receives the product, as with the two-array
    // vAdd.
    void vMul(const float* a, float* b, unsigned n) const override { kernels::vMulInPlace<F>(a, b, n); }
    void vMul(const double* a, double* b, unsigned n) const override { kernels::vMulInPlace<D>(a, b, n); }
    void vMul(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vMul<F>(a, b, c, n);
    }
    void vMul(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vMul<D>(a, b, c, n);
    }
    void vMul(const int* a, const float* b, int* c, unsigned n) const override
    {
        kernels::vMulInt<F>(a, b, c, n);
    }
    void vMul(const int* a, const double* b, int* c, unsigned n) const override
    {
        kernels::vMulInt<D>(a, b, c, n);
    }
    void vMulAdd(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vMulAdd<F>(a, b, c, d, n);
    }
    void vMulAdd(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vMulAdd<D>(a, b, c, d, n);
    }
    void vMulMul(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vMulMul<F>(a, b, c, d, n);
    }
    void vMulMul(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vMulMul<D>(a, b, c, d, n);
    }
    void vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* e,
                    unsigned n) const override
    {
        // Four inputs, then the output e. Const keeps an input from being passed as the output,
        // but the inputs can be interchanged without a compile error, so their order has to match
        // the kernel's.
        kernels::vMulMulAdd<F>(a, b, c, d, e, n);
    }
    void vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* e,
                    unsigned n) const override
    {
        kernels::vMulMulAdd<D>(a, b, c, d, e, n);
    }
    void vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* e,
                    unsigned n) const override
    {
        kernels::vMulMulSub<F>(a, b, c, d, e, n);
    }
    void vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* e,
                    unsigned n) const override
    {
        kernels::vMulMulSub<D>(a, b, c, d, e, n);
    }
    void vMulSub(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vMulSub<F>(a, b, c, d, n);
    }
    void vMulSub(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vMulSub<D>(a, b, c, d, n);
    }
    void vNeg(const float* a, float* c, unsigned n) const override { kernels::vNeg<F>(a, c, n); }
    void vNeg(const double* a, double* c, unsigned n) const override { kernels::vNeg<D>(a, c, n); }
    void vPoly(const float* x, const float* coef, unsigned ncoef, float* out, unsigned n) const override
    {
        // In the fused form the coefficients run from the highest power down: {2, 3, 4} at x = 10
        // starts from 4, adds 10*3 to reach 34, then 100*2 to reach 234. Note that ncoef comes
        // before the output and n after it, both unsigned.
        kernels::vPoly<F>(x, coef, ncoef, out, n);
    }
    void vPoly(const double* x, const double* coef, unsigned ncoef, double* out, unsigned n) const override
    {
        kernels::vPoly<D>(x, coef, ncoef, out, n);
    }
    void vRec(const float* a, float* c, unsigned n) const override { kernels::vRec<F>(a, c, n); }
    void vRec(const double* a, double* c, unsigned n) const override { kernels::vRec<D>(a, c, n); }
    void vsDiv(const float* a, float s, float* c, unsigned n) const override
    {
        kernels::vsDiv<F>(a, s, c, n);
    }
    void vsDiv(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsDiv<D>(a, s, c, n);
    }

    // Sign split and index sort
    void vSignSplit(const float* a, float* pos, float* neg, unsigned n, bool magnitude) const override
    {
        kernels::vSignSplit<F>(a, pos, neg, n, magnitude);
    }
    void vSignSplit(const double* a, double* pos, double* neg, unsigned n, bool magnitude) const override
    {
        kernels::vSignSplit<D>(a, pos, neg, n, magnitude);
    }
    void vSortIndex(const float* keys, int* index, unsigned n, bool ascending) const override
    {
        // The keys are const, so the resulting order can leave only through index. Its entries are
        // int and can number elements up to 2147483647, although n itself could be larger.
        kernels::vSortIndex<F>(keys, index, n, ascending);
    }
    void vSortIndex(const double* keys, int* index, unsigned n, bool ascending) const override
    {
        kernels::vSortIndex<D>(keys, index, n, ascending);
    }

    void vSub(const float* a, const float* b, float* c, unsigned n) const override
    {
        kernels::vSub<F>(a, b, c, n);
    }
    void vSub(const double* a, const double* b, double* c, unsigned n) const override
    {
        kernels::vSub<D>(a, b, c, n);
    }
    void vsAdd(const float* a, float s, float* c, unsigned n) const override
    {
        kernels::vsAdd<F>(a, s, c, n);
    }
    void vsAdd(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsAdd<D>(a, s, c, n);
    }
    // Runs on the integer layer. Where that layer builds on Int128 or Int256, sums wrap in the
    // vectors and in the tail alike, the scalar add going through unsigned to keep overflow
    // defined: 2147483647 + 1 gives -2147483648.
    void vsAdd(const int* a, int s, int* c, unsigned n) const override { kernels::vsAdd<I>(a, s, c, n); }
    void vsMul(const float* a, float s, float* c, unsigned n) const override
    {
        kernels::vsMul<F>(a, s, c, n);
    }
    void vsMul(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsMul<D>(a, s, c, n);
    }
    // As for the int vsAdd, a layer built on Int128 or Int256 keeps the low 32 bits of a product:
    // 65536 * 32768 gives -2147483648 and 65536 * 65536 gives 0.
    void vsMul(const int* a, int s, int* c, unsigned n) const override { kernels::vsMul<I>(a, s, c, n); }
    void vsMulAdd(const float* a, float s, const float* b, float* c, unsigned n) const override
    {
        kernels::vsMulAdd<F>(a, s, b, c, n);
    }
    void vsMulAdd(const double* a, double s, const double* b, double* c, unsigned n) const override
    {
        kernels::vsMulAdd<D>(a, s, b, c, n);
    }
    void vsMulsAdd(const float* a, float s1, float s2, float* c, unsigned n) const override
    {
        kernels::vsMulsAdd<F>(a, s1, s2, c, n);
    }
    void vsMulsAdd(const double* a, double s1, double s2, double* c, unsigned n) const override
    {
        kernels::vsMulsAdd<D>(a, s1, s2, c, n);
    }
    void vsMulsMulAdd(const float* a, float s1, const float* b, float s2, float* c, unsigned n) const override
    {
        // Here each scalar follows the array it is listed with, a then s1, b then s2, whereas
        // vsMulsAdd has one array followed by both scalars.
        kernels::vsMulsMulAdd<F>(a, s1, b, s2, c, n);
    }
    void vsMulsMulAdd(const double* a, double s1, const double* b, double s2, double* c,
                      unsigned n) const override
    {
        kernels::vsMulsMulAdd<D>(a, s1, b, s2, c, n);
    }
    void vSubMul(const float* a, const float* b, const float* c, float* d, unsigned n) const override
    {
        kernels::vSubMul<F>(a, b, c, d, n);
    }
    void vSubMul(const double* a, const double* b, const double* c, double* d, unsigned n) const override
    {
        kernels::vSubMul<D>(a, b, c, d, n);
    }
    void vSubsMul(const float* a, const float* b, float s, float* c, unsigned n) const override
    {
        kernels::vSubsMul<F>(a, b, s, c, n);
    }
    void vSubsMul(const double* a, const double* b, double s, double* c, unsigned n) const override
    {
        kernels::vSubsMul<D>(a, b, s, c, n);
    }
    // Uses the two-array kernel with x as input and output, not a separate in-place kernel as vAdd
    // and vMul do. kernels::vSq must therefore keep working when both pointers are equal, which
    // means loading a block before storing it, as runBlocks does.
    void vSq(float* x, unsigned n) const override { kernels::vSq<F>(x, x, n); }
    void vSq(double* x, unsigned n) const override { kernels::vSq<D>(x, x, n); }
    void vSq(const float* a, float* c, unsigned n) const override { kernels::vSq<F>(a, c, n); }
    void vSq(const double* a, double* c, unsigned n) const override { kernels::vSq<D>(a, c, n); }
    void vSwap(float* a, float* b, unsigned n) const override { kernels::vSwap<F>(a, b, n); }
    void vSwap(double* a, double* b, unsigned n) const override { kernels::vSwap<D>(a, b, n); }

    // Table lookup
    void vTabi(const float* x, float scale, float offset, const float* table, unsigned length, float* out,
               unsigned n) const override
    {
        // Unlike vInterpQuad, the table arrives with its length, so the kernel has what it needs
        // to bound an index. vTabiExtrp takes an identical parameter list and differs only in the
        // kernel it names.
        kernels::vTabi<F>(x, scale, offset, table, length, out, n);
    }
    void vTabi(const double* x, double scale, double offset, const double* table, unsigned length,
               double* out, unsigned n) const override
    {
        kernels::vTabi<D>(x, scale, offset, table, length, out, n);
    }
    void vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned length,
                    float* out, unsigned n) const override
    {
        kernels::vTabiExtrp<F>(x, scale, offset, table, length, out, n);
    }
    void vTabiExtrp(const double* x, double scale, double offset, const double* table, unsigned length,
                    double* out, unsigned n) const override
    {
        kernels::vTabiExtrp<D>(x, scale, offset, table, length, out, n);
    }

    // Thresholds and triangle waves
    void vThreshold(const float* a, float t, float* c, unsigned n) const override
    {
        kernels::vThreshold<F>(a, t, c, n);
    }
    void vThreshold(const double* a, double t, double* c, unsigned n) const override
    {
        kernels::vThreshold<D>(a, t, c, n);
    }
    void vThreshSignedConst(const float* a, float t, float k, float* c, unsigned n) const override
    {
        kernels::vThreshSignedConst<F>(a, t, k, c, n);
    }
    void vThreshSignedConst(const double* a, double t, double k, double* c, unsigned n) const override
    {
        kernels::vThreshSignedConst<D>(a, t, k, c, n);
    }
    void vTri(const float* a, float amplitude, float frequency, float* c, unsigned n) const override
    {
        // Amplitude comes before frequency, and both have the element type, so exchanging them
        // would go unnoticed by the compiler.
        kernels::vTri<F>(a, amplitude, frequency, c, n);
    }
    void vTri(const double* a, double amplitude, double frequency, double* c, unsigned n) const override
    {
        kernels::vTri<D>(a, amplitude, frequency, c, n);
    }
    void vTriNorm(const float* a, float* c, unsigned n) const override { kernels::vTriNorm<F>(a, c, n); }
    void vTriNorm(const double* a, double* c, unsigned n) const override { kernels::vTriNorm<D>(a, c, n); }

    // Complex arithmetic
    void zvAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
               unsigned n) const override
    {
        kernels::zvAdd<F>(ar, ai, br, bi, cr, ci, n);
    }
    void zvAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr, double* ci,
               unsigned n) const override
    {
        kernels::zvAdd<D>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMul(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* c,
               unsigned n) const override
    {
        // The casts change how the arrays are viewed, not the count: n still counts complex
        // values, so the element pointers cover 2n numbers. The false argument is the sole
        // difference from the interleaved zvMulAdd, so an edit to zvMulInterleaved affects both.
        kernels::zvMulInterleaved<F, false>(asElements(a), asElements(b), asElements(c), n);
    }
    void zvMul(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* c,
               unsigned n) const override
    {
        kernels::zvMulInterleaved<D, false>(asElements(a), asElements(b), asElements(c), n);
    }
    void zvMul(const ZYLSplitComplex<float>* a, const ZYLSplitComplex<float>* b,
               const ZYLSplitComplex<float>* c, unsigned n) const override
    {
        // c can be the output despite its const, because const protects the two pointers in the
        // structure and not the arrays they point to. The members are read here even when n is 0,
        // so a, b and c must point to real structures.
        kernels::zvMulSplit<F>(a->realp, a->imagp, b->realp, b->imagp, c->realp, c->imagp, n);
    }
    void zvMul(const ZYLSplitComplex<double>* a, const ZYLSplitComplex<double>* b,
               const ZYLSplitComplex<double>* c, unsigned n) const override
    {
        kernels::zvMulSplit<D>(a->realp, a->imagp, b->realp, b->imagp, c->realp, c->imagp, n);
    }
    void zvMul(ZYLSplitComplex<float>* x, const ZYLSplitComplex<float>* b, unsigned n) const override
    {
        // x is operand and result, so the kernel must have read both parts of a value before it
        // stores either. For (1 + 2i)(3 + 4i) the result is -5 + 10i; storing -5 first and then
        // computing the imaginary part from it would give -5*4 + 2*3 = -14.
        kernels::zvMulSplit<F>(x->realp, x->imagp, b->realp, b->imagp, x->realp, x->imagp, n);
    }
    void zvMul(ZYLSplitComplex<double>* x, const ZYLSplitComplex<double>* b, unsigned n) const override
    {
        kernels::zvMulSplit<D>(x->realp, x->imagp, b->realp, b->imagp, x->realp, x->imagp, n);
    }
    void zvMulAdd(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* c,
                  unsigned n) const override
    {
        kernels::zvMulInterleaved<F, true>(asElements(a), asElements(b), asElements(c), n);
    }
    void zvMulAdd(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* c,
                  unsigned n) const override
    {
        kernels::zvMulInterleaved<D, true>(asElements(a), asElements(b), asElements(c), n);
    }
    void zvMulAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
                  unsigned n) const override
    {
        // The split form takes loose pointers instead of ZYLSplitComplex and has its own kernel,
        // so a change to zvMulSplit does not carry over to it.
        kernels::zvMulAddSplit<F>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMulAdd(const double* ar, const double* ai, const double* br, const double* bi, double* cr,
                  double* ci, unsigned n) const override
    {
        kernels::zvMulAddSplit<D>(ar, ai, br, bi, cr, ci, n);
    }
    void zvMulAdd2(const float* a1r, const float* a1i, const float* a2r, const float* a2i, const float* br,
                   const float* bi, float* c1r, float* c1i, float* c2r, float* c2i, unsigned n) const override
    {
        // Two a operands share a single b, and the results go to c1 and c2. Const separates the
        // six inputs from the four outputs, but a real part exchanged with an imaginary one would
        // still compile.
        kernels::zvMulAdd2<F>(a1r, a1i, a2r, a2i, br, bi, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                   const double* br, const double* bi, double* c1r, double* c1i, double* c2r, double* c2i,
                   unsigned n) const override
    {
        kernels::zvMulAdd2<D>(a1r, a1i, a2r, a2i, br, bi, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Run(const float* a1r, const float* a1i, const float* a2r, const float* a2i, std::size_t aStride,
                      const float* br, const float* bi, std::size_t bStride, unsigned count, float* c1r,
                      float* c1i, float* c2r, float* c2i, unsigned n) const override
    {
        // The strides are std::size_t, so unlike the int steps of vConv they cannot express a
        // negative step. Each stands right after the arrays it belongs to, and count comes before
        // the outputs while n comes last.
        kernels::zvMulAdd2Run<F>(a1r, a1i, a2r, a2i, aStride, br, bi, bStride, count, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Run(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                      std::size_t aStride, const double* br, const double* bi, std::size_t bStride,
                      unsigned count, double* c1r, double* c1i, double* c2r, double* c2i,
                      unsigned n) const override
    {
        kernels::zvMulAdd2Run<D>(a1r, a1i, a2r, a2i, aStride, br, bi, bStride, count, c1r, c1i, c2r, c2i, n);
    }
    void zvMulAdd2Terms(const float* a1r, const float* a1i, const float* a2r, const float* a2i,
                        const std::size_t* aOffsets, const float* br, const float* bi, const std::size_t* bOffsets,
                        unsigned count, bool fromZero, float* c1r, float* c1i, float* c2r, float* c2i,
                        unsigned n) const override
    {
        // Separate offset lists for the a and b arrays replace the fixed strides of zvMulAdd2Run.
        // fromZero stays a run-time argument, unlike the template flag of zvMulInterleaved, so one
        // instantiation per layer handles both values.
        kernels::zvMulAdd2Terms<F>(a1r, a1i, a2r, a2i, aOffsets, br, bi, bOffsets, count, fromZero, c1r, c1i, c2r,
                                   c2i, n);
    }
    void zvMulAdd2Terms(const double* a1r, const double* a1i, const double* a2r, const double* a2i,
                        const std::size_t* aOffsets, const double* br, const double* bi, const std::size_t* bOffsets,
                        unsigned count, bool fromZero, double* c1r, double* c1i, double* c2r, double* c2i,
                        unsigned n) const override
    {
        kernels::zvMulAdd2Terms<D>(a1r, a1i, a2r, a2i, aOffsets, br, bi, bOffsets, count, fromZero, c1r, c1i,
                                    c2r, c2i, n);
    }

    void vConvFourSums(const float* a, const float* f, float* c, unsigned n, unsigned taps) const override
    {
        // n comes before taps here, as in vConv, while vDownsample puts taps before the output and
        // n last. Both are unsigned, so a mix-up would compile.
        kernels::vConvFourSums<F>(a, f, c, n, taps);
    }
    void vConvFourSums(const double* a, const double* f, double* c, unsigned n, unsigned taps) const override
    {
        kernels::vConvFourSums<D>(a, f, c, n, taps);
    }

  private:
    /** An interleaved complex array as its 2n elements (real, imaginary, real, ...). */
    template <class T> static const T* asElements(const ZYLComplex<T>* p)
    {
        // Depends on ZYLComplex<T> being two adjacent T values, real part first, with no padding:
        // complex value i is then elements 2i and 2i + 1, so value 3 sits at 6 and 7. Adding a
        // member or reordering the parts would break the interleaved products.
        return reinterpret_cast<const T*>(p);
    }
    // Chosen when the argument is not const, so outputs stay writable while inputs keep their
    // const, with no const_cast at the calls.
    template <class T> static T* asElements(ZYLComplex<T>* p) { return reinterpret_cast<T*>(p); }

    // The mask works because an alignment is a power of two: with 32 it is 31, so address 0x1040
    // leaves 0 and passes, while 0x1044 leaves 4 and fails. This answers callers only; the loop
    // scheme makes its own test against the layer's D::A in allAligned, so unaligned arrays still
    // take the unaligned path there.
    template <class P> static bool isAligned(const P* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & (L::kAlignment - 1)) == 0;
    }
};

} // namespace quandrel::simd
