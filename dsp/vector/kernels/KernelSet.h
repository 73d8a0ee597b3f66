// The kernel set class template: implements every operation of ZYLSIMD by forwarding to the kernel
// templates, instantiated once per instruction set over that set's vector layer L (L::F32, L::F64,
// L::I32 and the control-register access). Include only from a kernel set's own source file, which is
// compiled with that set's instruction flags.
#pragma once

#include "dsp/vector/ZYLSIMD.h"
#include "dsp/vector/kernels/ArithmeticKernels.h"
#include "dsp/vector/kernels/ClipRoundKernels.h"
#include "dsp/vector/kernels/PendingKernels.h"

namespace quandrel::simd
{

template <class L> class KernelSet : public ZYLSIMD
{
    using F = typename L::F32;
    using D = typename L::F64;
    using I = typename L::I32;

  public:
    // Queries
    unsigned getAlignment() const override { return L::kAlignment; }
    bool getIsAligned(const float* p) const override { return isAligned(p); }
    bool getIsAligned(const double* p) const override { return isAligned(p); }
    unsigned getNumParallel(const float*) const override { return L::kFloatsPerVector; }
    unsigned getNumParallel(const double*) const override { return L::kDoublesPerVector; }

    // Reductions
    void mean(const float*, float*, unsigned) const override { kernelNotBuilt("mean"); }
    void mean(const double*, double*, unsigned) const override { kernelNotBuilt("mean"); }
    void meanSq(const float*, float*, unsigned) const override { kernelNotBuilt("meanSq"); }
    void meanSq(const double*, double*, unsigned) const override { kernelNotBuilt("meanSq"); }
    void sumSq(const float*, float*, unsigned) const override { kernelNotBuilt("sumSq"); }
    void sumSq(const double*, double*, unsigned) const override { kernelNotBuilt("sumSq"); }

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
    void vComplexToReal(const float*, float*, float*, unsigned) const override
    {
        kernelNotBuilt("vComplexToReal");
    }
    void vComplexToReal(const double*, double*, double*, unsigned) const override
    {
        kernelNotBuilt("vComplexToReal");
    }
    void vComplexToReal(const ZYLComplex<float>*, float*, float*, unsigned) const override
    {
        kernelNotBuilt("vComplexToReal");
    }
    void vComplexToReal(const ZYLComplex<double>*, double*, double*, unsigned) const override
    {
        kernelNotBuilt("vComplexToReal");
    }

    // Convolution
    void vConv(const float*, int, const float*, int, float*, int, unsigned, unsigned) const override
    {
        kernelNotBuilt("vConv");
    }
    void vConv(const double*, int, const double*, int, double*, int, unsigned, unsigned) const override
    {
        kernelNotBuilt("vConv");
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
    void dotProduct(const float*, const float*, float*, unsigned) const override
    {
        kernelNotBuilt("dotProduct");
    }
    void dotProduct(const double*, const double*, double*, unsigned) const override
    {
        kernelNotBuilt("dotProduct");
    }
    void dotProduct2(const float*, const float*, const float*, float*, float*, unsigned) const override
    {
        kernelNotBuilt("dotProduct2");
    }
    void dotProduct2(const double*, const double*, const double*, double*, double*, unsigned) const override
    {
        kernelNotBuilt("dotProduct2");
    }

    // Control register of the calling thread
    unsigned getCSR() const override { return L::getCSR(); }
    void setCSR(unsigned v) const override { L::setCSR(v); }
    void setDAZFTZ(bool on) const override
    {
        constexpr unsigned kDaz = 0x40, kFtz = 0x8000;
        if (on)
        {
            L::setCSR(L::getCSR() | kDaz);
            L::setCSR(L::getCSR() | kFtz);
        }
        else
        {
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
    void vDownsample(const float*, int, const float*, unsigned, float*, unsigned) const override
    {
        kernelNotBuilt("vDownsample");
    }
    void vDownsample(const double*, int, const double*, unsigned, double*, unsigned) const override
    {
        kernelNotBuilt("vDownsample");
    }
    void vDownsample2(const float*, const float*, int, const float*, unsigned, float*, float*,
                      unsigned) const override
    {
        kernelNotBuilt("vDownsample2");
    }
    void vDownsample2(const double*, const double*, int, const double*, unsigned, double*, double*,
                      unsigned) const override
    {
        kernelNotBuilt("vDownsample2");
    }

    void vFill(float* x, float v, unsigned n) const override { kernels::vFill<F>(x, v, n); }
    void vFill(double* x, double v, unsigned n) const override { kernels::vFill<D>(x, v, n); }
    void vFloor(const float* a, float* c, unsigned n) const override { kernels::vFloor<F>(a, c, n); }
    void vFloor(const double* a, double* c, unsigned n) const override { kernels::vFloor<D>(a, c, n); }
    void vFrac(const float* a, float* c, unsigned n) const override { kernels::vFrac<F>(a, c, n); }
    void vFrac(const double* a, double* c, unsigned n) const override { kernels::vFrac<D>(a, c, n); }

    // Quadratic interpolation
    void vInterpQuad(const float*, const float*, float*, unsigned) const override
    {
        kernelNotBuilt("vInterpQuad");
    }
    void vInterpQuad(const double*, const double*, double*, unsigned) const override
    {
        kernelNotBuilt("vInterpQuad");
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
    void vSignSplit(const float*, float*, float*, unsigned, bool) const override
    {
        kernelNotBuilt("vSignSplit");
    }
    void vSignSplit(const double*, double*, double*, unsigned, bool) const override
    {
        kernelNotBuilt("vSignSplit");
    }
    void vSortIndex(const float*, int*, unsigned, bool) const override { kernelNotBuilt("vSortIndex"); }
    void vSortIndex(const double*, int*, unsigned, bool) const override { kernelNotBuilt("vSortIndex"); }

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
    void vsAdd(const int* a, int s, int* c, unsigned n) const override { kernels::vsAdd<I>(a, s, c, n); }
    void vsMul(const float* a, float s, float* c, unsigned n) const override
    {
        kernels::vsMul<F>(a, s, c, n);
    }
    void vsMul(const double* a, double s, double* c, unsigned n) const override
    {
        kernels::vsMul<D>(a, s, c, n);
    }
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
    void vSq(float* x, unsigned n) const override { kernels::vSq<F>(x, x, n); }
    void vSq(double* x, unsigned n) const override { kernels::vSq<D>(x, x, n); }
    void vSq(const float* a, float* c, unsigned n) const override { kernels::vSq<F>(a, c, n); }
    void vSq(const double* a, double* c, unsigned n) const override { kernels::vSq<D>(a, c, n); }
    void vSwap(float* a, float* b, unsigned n) const override { kernels::vSwap<F>(a, b, n); }
    void vSwap(double* a, double* b, unsigned n) const override { kernels::vSwap<D>(a, b, n); }

    // Table lookup
    void vTabi(const float*, float, float, const float*, unsigned, float*, unsigned) const override
    {
        kernelNotBuilt("vTabi");
    }
    void vTabi(const double*, double, double, const double*, unsigned, double*, unsigned) const override
    {
        kernelNotBuilt("vTabi");
    }
    void vTabiExtrp(const float*, float, float, const float*, unsigned, float*, unsigned) const override
    {
        kernelNotBuilt("vTabiExtrp");
    }
    void vTabiExtrp(const double*, double, double, const double*, unsigned, double*, unsigned) const override
    {
        kernelNotBuilt("vTabiExtrp");
    }

    // Thresholds and triangle waves
    void vThreshold(const float*, float, float*, unsigned) const override { kernelNotBuilt("vThreshold"); }
    void vThreshold(const double*, double, double*, unsigned) const override { kernelNotBuilt("vThreshold"); }
    void vThreshSignedConst(const float*, float, float, float*, unsigned) const override
    {
        kernelNotBuilt("vThreshSignedConst");
    }
    void vThreshSignedConst(const double*, double, double, double*, unsigned) const override
    {
        kernelNotBuilt("vThreshSignedConst");
    }
    void vTri(const float*, float, float, float*, unsigned) const override { kernelNotBuilt("vTri"); }
    void vTri(const double*, double, double, double*, unsigned) const override { kernelNotBuilt("vTri"); }
    void vTriNorm(const float*, float*, unsigned) const override { kernelNotBuilt("vTriNorm"); }
    void vTriNorm(const double*, double*, unsigned) const override { kernelNotBuilt("vTriNorm"); }

    // Complex arithmetic
    void zvAdd(const float*, const float*, const float*, const float*, float*, float*,
               unsigned) const override
    {
        kernelNotBuilt("zvAdd");
    }
    void zvAdd(const double*, const double*, const double*, const double*, double*, double*,
               unsigned) const override
    {
        kernelNotBuilt("zvAdd");
    }
    void zvMul(const ZYLComplex<float>*, const ZYLComplex<float>*, ZYLComplex<float>*,
               unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMul(const ZYLComplex<double>*, const ZYLComplex<double>*, ZYLComplex<double>*,
               unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMul(const ZYLSplitComplex<float>*, const ZYLSplitComplex<float>*, const ZYLSplitComplex<float>*,
               unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMul(const ZYLSplitComplex<double>*, const ZYLSplitComplex<double>*, const ZYLSplitComplex<double>*,
               unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMul(ZYLSplitComplex<float>*, const ZYLSplitComplex<float>*, unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMul(ZYLSplitComplex<double>*, const ZYLSplitComplex<double>*, unsigned) const override
    {
        kernelNotBuilt("zvMul");
    }
    void zvMulAdd(const ZYLComplex<float>*, const ZYLComplex<float>*, ZYLComplex<float>*,
                  unsigned) const override
    {
        kernelNotBuilt("zvMulAdd");
    }
    void zvMulAdd(const ZYLComplex<double>*, const ZYLComplex<double>*, ZYLComplex<double>*,
                  unsigned) const override
    {
        kernelNotBuilt("zvMulAdd");
    }
    void zvMulAdd(const float*, const float*, const float*, const float*, float*, float*,
                  unsigned) const override
    {
        kernelNotBuilt("zvMulAdd");
    }
    void zvMulAdd(const double*, const double*, const double*, const double*, double*, double*,
                  unsigned) const override
    {
        kernelNotBuilt("zvMulAdd");
    }
    void zvMulAdd2(const float*, const float*, const float*, const float*, const float*, const float*, float*,
                   float*, float*, float*, unsigned) const override
    {
        kernelNotBuilt("zvMulAdd2");
    }
    void zvMulAdd2(const double*, const double*, const double*, const double*, const double*, const double*,
                   double*, double*, double*, double*, unsigned) const override
    {
        kernelNotBuilt("zvMulAdd2");
    }

  private:
    template <class P> static bool isAligned(const P* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & (L::kAlignment - 1)) == 0;
    }
};

} // namespace quandrel::simd
