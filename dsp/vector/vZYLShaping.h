// The vector library's exported clipping, transcendental and shaping, table and complex functions,
// `vZYL_` plus an operation name, each for float and double. Conventions as for every exported
// function: inputs first, then scalars, then outputs, then the count n; no argument is checked; n = 0
// writes nothing; arrays need no alignment. The transcendental functions run SLEEF's vector functions
// (accel::vvexp and the like) at most 1.0 ULP from the exact result; the functions composed from them
// (vExp2, vLog2, vExpConstBase, vConstantPow, the level conversions) add the error of the composition.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "dsp/vector/vZYL.h"

// Clipping, thresholds and wrapping

/** out = x clamped to -1 ... 1. */
void vZYL_vClip(const float* x, float* out, unsigned n);
void vZYL_vClip(const double* x, double* out, unsigned n);
/** out = x clamped to lo ... hi. */
void vZYL_vClip(const float* x, float lo, float hi, float* out, unsigned n);
void vZYL_vClip(const double* x, double lo, double hi, double* out, unsigned n);
/** Folds x back into -1 ... 1 by mirroring at odd integers: |x - 2 r| with the sign of x, r = nint(x / 2). */
void vZYL_vClipMirror(const float* x, float* out, unsigned n);
void vZYL_vClipMirror(const double* x, double* out, unsigned n);
/** out = x - trunc(x): range -1 ... 1 exclusive, sign of x kept. */
void vZYL_vClipWrapI(const float* x, float* out, unsigned n);
void vZYL_vClipWrapI(const double* x, double* out, unsigned n);
/** out = x - 2 nint(x / 2): wraps into -1 ... 1 with period 2. */
void vZYL_vClipWrapII(const float* x, float* out, unsigned n);
void vZYL_vClipWrapII(const double* x, double* out, unsigned n);
/** out = x where x >= t, else 0 (zeroFill) or t. */
void vZYL_vThreshold(const float* x, float t, float* out, unsigned n, bool zeroFill);
void vZYL_vThreshold(const double* x, double t, double* out, unsigned n, bool zeroFill);
/** out = c where x >= t, else -c. */
void vZYL_vThreshSignedConst(const float* x, float t, float c, float* out, unsigned n);
void vZYL_vThreshSignedConst(const double* x, double t, double c, double* out, unsigned n);
/** out = x where x >= s, else s. */
void vZYL_vsMax(const float* x, float s, float* out, unsigned n);
void vZYL_vsMax(const double* x, double s, double* out, unsigned n);
/** out = x where x < s, else s (NaN gives s). */
void vZYL_vsMin(const float* x, float s, float* out, unsigned n);
void vZYL_vsMin(const double* x, double s, double* out, unsigned n);
/** out = the larger / smaller of a and b. */
void vZYL_vMax(const float* a, const float* b, float* out, unsigned n);
void vZYL_vMax(const double* a, const double* b, double* out, unsigned n);
void vZYL_vMin(const float* a, const float* b, float* out, unsigned n);
void vZYL_vMin(const double* a, const double* b, double* out, unsigned n);
/** out = the element of larger magnitude, as a magnitude. */
void vZYL_vMaxMag(const float* a, const float* b, float* out, unsigned n);
void vZYL_vMaxMag(const double* a, const double* b, double* out, unsigned n);
/** Splits x into its positive part (out1) and negative part or its magnitude (out2, by the flag). */
void vZYL_vSignSplit(const float* x, float* out1, float* out2, unsigned n, bool flag);
void vZYL_vSignSplit(const double* x, double* out1, double* out2, unsigned n, bool flag);
/** out = +0 where x is subnormal, else x. */
void vZYL_vUndenormalize(const float* x, float* out, unsigned n);
void vZYL_vUndenormalize(const double* x, double* out, unsigned n);
/** out = p * frac(x / p), the fraction truncating (sign of x kept); p = 0 gives NaN. */
void vZYL_vPhaseWrap(const float* x, float p, float* out, unsigned n);
void vZYL_vPhaseWrap(const double* x, double p, double* out, unsigned n);
/** The same computation as vZYL_vPhaseWrap with the modulus m. */
void vZYL_vConstantMod(const float* x, float m, float* out, unsigned n);
void vZYL_vConstantMod(const double* x, double m, double* out, unsigned n);
/** out = floor(x), x - trunc(x), nint(x) (halfway cases to even). */
void vZYL_vFloor(const float* x, float* out, unsigned n);
void vZYL_vFloor(const double* x, double* out, unsigned n);
void vZYL_vFrac(const float* x, float* out, unsigned n);
void vZYL_vFrac(const double* x, double* out, unsigned n);
void vZYL_vRound(const float* x, float* out, unsigned n);
void vZYL_vRound(const double* x, double* out, unsigned n);
/** With x0 the values on entry and m = max(x0, *t): x = x0 - m, out = x0 + *o - 2 m, *o = -*o. */
void vZYL_vWrapGreaterThan(float* x, float* t, float* o, float* out, unsigned n);
void vZYL_vWrapGreaterThan(double* x, double* t, double* o, double* out, unsigned n);

// Transcendental functions, level conversions and periodic shapes (SLEEF, 1.0 ULP where stated)

/** e^x, ln x, sin x, cos x, atan x: at most 1.0 ULP. */
void vZYL_vExp(const float* x, float* out, unsigned n);
void vZYL_vExp(const double* x, double* out, unsigned n);
void vZYL_vLog(const float* x, float* out, unsigned n);
void vZYL_vLog(const double* x, double* out, unsigned n);
void vZYL_vSin(const float* x, float* out, unsigned n);
void vZYL_vSin(const double* x, double* out, unsigned n);
void vZYL_vCos(const float* x, float* out, unsigned n);
void vZYL_vCos(const double* x, double* out, unsigned n);
void vZYL_vAtan(const float* x, float* out, unsigned n);
void vZYL_vAtan(const double* x, double* out, unsigned n);
void vZYL_vSinCos(const float* x, float* sinOut, float* cosOut, unsigned n);
void vZYL_vSinCos(const double* x, double* sinOut, double* cosOut, unsigned n);
/** out = atan2(y, x) (1.0 ULP). */
void vZYL_vAtan2(const float* y, const float* x, float* out, unsigned n);
void vZYL_vAtan2(const double* y, const double* x, double* out, unsigned n);
/** out = a^b (1.0 ULP). */
void vZYL_vPow(const float* a, const float* b, float* out, unsigned n);
void vZYL_vPow(const double* a, const double* b, double* out, unsigned n);
/** 2^x as e^(x ln 2); ln x / ln 2. */
void vZYL_vExp2(const float* x, float* out, unsigned n);
void vZYL_vExp2(const double* x, double* out, unsigned n);
void vZYL_vLog2(const float* x, float* out, unsigned n);
void vZYL_vLog2(const double* x, double* out, unsigned n);
/** base^x as e^(x ln base). */
void vZYL_vExpConstBase(float base, const float* x, float* out, unsigned n);
void vZYL_vExpConstBase(double base, const double* x, double* out, unsigned n);
/** x^p as e^(p ln x); x must be positive. */
void vZYL_vConstantPow(const float* x, float p, float* out, unsigned n);
void vZYL_vConstantPow(const double* x, double p, double* out, unsigned n);
/** 20 log10 x, and its inverse e^(x ln 10 / 20). */
void vZYL_vAmpToDecibels(const float* x, float* out, unsigned n);
void vZYL_vAmpToDecibels(const double* x, double* out, unsigned n);
void vZYL_vDecibelsToAmp(const float* x, float* out, unsigned n);
void vZYL_vDecibelsToAmp(const double* x, double* out, unsigned n);
/** out = sin(pi x) / (pi x), 1 at x = 0; x is left holding pi x (1 where that was zero or NaN). */
void vZYL_vSincD(float* x, float* out, unsigned n);
void vZYL_vSincD(double* x, double* out, unsigned n);
/** out = 0.5 - 0.5 cos(2 pi x). */
void vZYL_vSineNorm(const float* x, float* out, unsigned n);
void vZYL_vSineNorm(const double* x, double* out, unsigned n);
/** out = nint(frac(x + 0.25)); x is left unchanged. */
void vZYL_vSquareNorm(float* x, float* out, unsigned n);
void vZYL_vSquareNorm(double* x, double* out, unsigned n);
/** out = nint(triNorm(x)^e) with e an array of exponents; x and e are left unchanged. */
void vZYL_vSquareNormBiased(float* x, float* out, float* e, unsigned n);
void vZYL_vSquareNormBiased(double* x, double* out, double* e, unsigned n);
/** Triangle waves: the kernels vTri and vTriNorm. */
void vZYL_vTri(const float* x, float a, float b, float* out, unsigned n);
void vZYL_vTri(const double* x, double a, double b, double* out, unsigned n);
void vZYL_vTriNorm(const float* x, float* out, unsigned n);
void vZYL_vTriNorm(const double* x, double* out, unsigned n);
/** Periodic Hann window 0.5 (1 - cos(2 pi i / n)); type 0 doubles it (peak 2). */
void vZYL_vHann(float* out, unsigned n, vZYL_vHann_Type type);
void vZYL_vHann(double* out, unsigned n, vZYL_vHann_Type type);
/** 1 / sqrt(1 + r^(2 order)), r = f / fc (fc / f for a high-pass). */
void vZYL_vButterworthResp(float fc, float order, bool highPass, const float* f, float* out, unsigned n);
void vZYL_vButterworthResp(double fc, double order, bool highPass, const double* f, double* out, unsigned n);
/** The Butterworth response of half the order, squared. */
void vZYL_vLinkwitzRileyResp(float fc, float order, bool highPass, const float* f, float* out, unsigned n);
void vZYL_vLinkwitzRileyResp(double fc, double order, bool highPass, const double* f, double* out,
                             unsigned n);
/** expOut = e^re, reOut = expOut cos(im), imOut = expOut sin(im). */
void vZYL_vExpComplex(const float* re, const float* im, float* expOut, float* reOut, float* imOut,
                      unsigned n);
void vZYL_vExpComplex(const double* re, const double* im, double* expOut, double* reOut, double* imOut,
                      unsigned n);

// Tables, interpolation, resampling and generation

/** Linear interpolation in table (m values) at scale x + offset mapping range in onto range pos;
    positions are held inside the table. */
void vZYL_vTabi(const float* x, ZYLRange<float> in, ZYLRange<float> pos, const float* table, unsigned m,
                float* out, unsigned n);
void vZYL_vTabi(const double* x, ZYLRange<double> in, ZYLRange<double> pos, const double* table, unsigned m,
                double* out, unsigned n);
void vZYL_vTabi(const float* x, float scale, float offset, const float* table, unsigned m, float* out,
                unsigned n);
void vZYL_vTabi(const double* x, double scale, double offset, const double* table, unsigned m, double* out,
                unsigned n);
/** As vZYL_vTabi, continuing the end segments beyond the table. */
void vZYL_vTabiExtrp(const float* x, ZYLRange<float> in, ZYLRange<float> pos, const float* table, unsigned m,
                     float* out, unsigned n);
void vZYL_vTabiExtrp(const double* x, ZYLRange<double> in, ZYLRange<double> pos, const double* table,
                     unsigned m, double* out, unsigned n);
/** Interpolates table at the fractional positions: type 0 linear, 1 quadratic; others throw
    std::runtime_error "vZYL_vInterp: Unsupported Type". Positions must lie inside the table. */
void vZYL_vInterp(const float* table, const float* positions, float* out, unsigned n, int type);
void vZYL_vInterp(const double* table, const double* positions, double* out, unsigned n, int type);
/** out = table[trunc(position)]. */
void vZYL_vIndex(const float* table, const float* positions, float* out, unsigned n);
void vZYL_vIndex(const double* table, const double* positions, double* out, unsigned n);
/** Decimation through a filter (kernels vDownsample, vDownsample2). */
void vZYL_vDownsample(const float* x, int factor, const float* filter, unsigned filterLength, float* out,
                      unsigned n);
void vZYL_vDownsample(const double* x, int factor, const double* filter, unsigned filterLength, double* out,
                      unsigned n);
void vZYL_vDownsample2(const float* x1, const float* x2, int factor, const float* filter,
                       unsigned filterLength, float* out1, float* out2, unsigned n);
void vZYL_vDownsample2(const double* x1, const double* x2, int factor, const double* filter,
                       unsigned filterLength, double* out1, double* out2, unsigned n);
/** out[i] = sum over p < filterLength of x[(i + p) xStride] filter[p filterStride]. */
void vZYL_vConv(const float* x, int xStride, const float* filter, int filterStride, float* out, int outStride,
                unsigned n, unsigned filterLength);
void vZYL_vConv(const double* x, int xStride, const double* filter, int filterStride, double* out,
                int outStride, unsigned n, unsigned filterLength);
/** Polynomial in x, highest power first. */
void vZYL_vPoly(const float* x, const float* coefficients, unsigned coefficientCount, float* out, unsigned n);
void vZYL_vPoly(const double* x, const double* coefficients, unsigned coefficientCount, double* out,
                unsigned n);
/** Maps range in linearly onto range to. */
void vZYL_vScale(const float* x, ZYLRange<float> in, float* out, ZYLRange<float> to, unsigned n);
void vZYL_vScale(const double* x, ZYLRange<double> in, double* out, ZYLRange<double> to, unsigned n);
/** n values from r.first to r.second in equal steps; n = 1 gives r.first. */
void vZYL_vLinSpace(float* out, ZYLRange<float> r, unsigned n);
void vZYL_vLinSpace(double* out, ZYLRange<double> r, unsigned n);
/** out[i] = start + i step. */
void vZYL_vRamp(float start, float step, float* out, unsigned n);
void vZYL_vRamp(double start, double step, double* out, unsigned n);
/** index = the positions of x in sorted order: ascending for type 0, else descending. */
void vZYL_vSortIndex(const float* x, int* index, unsigned n, vZYL_vSortIndex_Type type);
void vZYL_vSortIndex(const double* x, int* index, unsigned n, vZYL_vSortIndex_Type type);

// Complex functions

void vZYL_vComplexToReal(const float* interleaved, float* re, float* im, unsigned n);
void vZYL_vComplexToReal(const double* interleaved, double* re, double* im, unsigned n);
void vZYL_vComplexToReal(const ZYLComplex<float>* z, float* re, float* im, unsigned n);
void vZYL_vComplexToReal(const ZYLComplex<double>* z, double* re, double* im, unsigned n);
void vZYL_vComplexToReal(const ZYLComplex<float>* z, ZYLSplitComplex<float>* out, unsigned n);
void vZYL_vComplexToReal(const ZYLComplex<double>* z, ZYLSplitComplex<double>* out, unsigned n);
void vZYL_vRealToComplex(const float* re, const float* im, ZYLComplex<float>* out, unsigned n);
void vZYL_vRealToComplex(const double* re, const double* im, ZYLComplex<double>* out, unsigned n);
void vZYL_zvAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                float* outIm, unsigned n);
void vZYL_zvAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                double* outIm, unsigned n);
void vZYL_zvMul(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* out, unsigned n);
void vZYL_zvMul(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* out,
                unsigned n);
void vZYL_zvMul(const ZYLSplitComplex<float>* a, const ZYLSplitComplex<float>* b,
                const ZYLSplitComplex<float>* out, unsigned n);
void vZYL_zvMul(const ZYLSplitComplex<double>* a, const ZYLSplitComplex<double>* b,
                const ZYLSplitComplex<double>* out, unsigned n);
/** a = a b in place. */
void vZYL_zvMul(ZYLSplitComplex<float>* a, const ZYLSplitComplex<float>* b, unsigned n);
void vZYL_zvMul(ZYLSplitComplex<double>* a, const ZYLSplitComplex<double>* b, unsigned n);
void vZYL_zvMul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                float* outIm, unsigned n);
void vZYL_zvMul(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* outRe,
                double* outIm, unsigned n);
/** c = c + a b. With packed, element 0 holds two real values (frequency 0 in the real part, half the
    sampling rate in the imaginary part) that are multiplied and accumulated separately. */
void vZYL_zvMulAdd(const ZYLComplex<float>* a, const ZYLComplex<float>* b, ZYLComplex<float>* c, unsigned n);
void vZYL_zvMulAdd(const ZYLComplex<double>* a, const ZYLComplex<double>* b, ZYLComplex<double>* c,
                   unsigned n);
void vZYL_zvMulAdd(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* cRe,
                   float* cIm, unsigned n, bool packed);
void vZYL_zvMulAdd(const double* aRe, const double* aIm, const double* bRe, const double* bIm, double* cRe,
                   double* cIm, unsigned n, bool packed);
void vZYL_zvMulAdd(const ZYLSplitComplex<float>* a, const ZYLSplitComplex<float>* b,
                   const ZYLSplitComplex<float>* c, unsigned n, bool packed);
void vZYL_zvMulAdd(const ZYLSplitComplex<double>* a, const ZYLSplitComplex<double>* b,
                   const ZYLSplitComplex<double>* c, unsigned n, bool packed);
/** c1 = c1 + a w and c2 = c2 + b w in one pass, packed as for vZYL_zvMulAdd. */
void vZYL_zvMulAdd2(const float* aRe, const float* aIm, const float* bRe, const float* bIm, const float* wRe,
                    const float* wIm, float* c1Re, float* c1Im, float* c2Re, float* c2Im, unsigned n,
                    bool packed);
void vZYL_zvMulAdd2(const double* aRe, const double* aIm, const double* bRe, const double* bIm,
                    const double* wRe, const double* wIm, double* c1Re, double* c1Im, double* c2Re,
                    double* c2Im, unsigned n, bool packed);
/** out = |re + i im|. */
void vZYL_zvAbs(const float* re, const float* im, float* out, unsigned n);
void vZYL_zvAbs(const double* re, const double* im, double* out, unsigned n);
/** mag = |re + i im|, phase = atan2(im, re) (0 for 0 + 0i); mag may be the array re or im. */
void vZYL_vCartToPolar(const float* re, const float* im, float* mag, float* phase, unsigned n);
void vZYL_vCartToPolar(const double* re, const double* im, double* mag, double* phase, unsigned n);
/** reOut = mag cos(phase), imOut = mag sin(phase); vZYL_vRect is the same. */
void vZYL_vPolarToCart(const float* mag, const float* phase, float* reOut, float* imOut, unsigned n);
void vZYL_vPolarToCart(const double* mag, const double* phase, double* reOut, double* imOut, unsigned n);
void vZYL_vRect(const float* mag, const float* phase, float* reOut, float* imOut, unsigned n);
void vZYL_vRect(const double* mag, const double* phase, double* reOut, double* imOut, unsigned n);
