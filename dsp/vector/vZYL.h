// The vector library's exported free functions, `vZYL_` plus an operation name, overloaded on the
// element type: control entries, copying and converting, element-wise arithmetic and reductions, and
// (below the marked place) clipping, transcendental and shaping functions, tables and complex ones.
//
// Conventions: `v` marks a vector operand and `s` a scalar one, in argument order (`vsDiv` is vector
// by scalar, `svDiv` scalar by vector); a name without `v` reduces to one value. Inputs come first,
// then scalars, then outputs, then the element count n. Two-array forms such as vZYL_vAdd(a, b, n)
// work in place on the second array. No function checks its arguments; n = 0 writes nothing unless a
// declaration says otherwise. Arrays need no alignment; aligned ones take the kernels' fastest path.
// Every function keeps no state and allocates nothing, so any thread may call any of them at once.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "dsp/vector/vZYLControl.h"

/** Which occurrence of an extreme a position search reports: 0 the first; any other value the last. */
enum vZYL_Index_Location : int
{
    vZYL_Index_First = 0,
    vZYL_Index_Last = 1
};

/** How a conversion to integers rounds: 0 truncates toward zero; any other value rounds to nearest
    (halves to even). */
enum vZYL_RoundingMode : int
{
    vZYL_Round_Truncate = 0,
    vZYL_Round_Nearest = 1
};

/** Hann window generation: 0 doubles the generated window; any other value leaves it as generated. */
enum vZYL_vHann_Type : int
{
    vZYL_Hann_Doubled = 0,
    vZYL_Hann_AsGenerated = 1
};

/** Index sort direction: 0 passes true to the sort kernel's direction flag; any other value false. */
enum vZYL_vSortIndex_Type : int
{
    vZYL_SortIndex_FlagTrue = 0,
    vZYL_SortIndex_FlagFalse = 1
};

// ---------------------------------------------------------------------------------------------------
// Copying, converting, clearing and filling
// ---------------------------------------------------------------------------------------------------

/** dst = src, n elements; the regions must not overlap (see vZYL_vMove). */
void vZYL_vCopy(const bool* src, bool* dst, unsigned n);
void vZYL_vCopy(const char* src, char* dst, unsigned n);
void vZYL_vCopy(const short* src, short* dst, unsigned n);
void vZYL_vCopy(const int* src, int* dst, unsigned n);
void vZYL_vCopy(const unsigned int* src, unsigned int* dst, unsigned n);
void vZYL_vCopy(const unsigned long* src, unsigned long* dst, unsigned n);
void vZYL_vCopy(const float* src, float* dst, unsigned n);
void vZYL_vCopy(const double* src, double* dst, unsigned n);

/** dst[i * dstStride] = src[i * srcStride] for i < n. */
void vZYL_vCopy(const float* src, unsigned srcStride, float* dst, unsigned dstStride, unsigned n);
void vZYL_vCopy(const double* src, unsigned srcStride, double* dst, unsigned dstStride, unsigned n);

/** Exact conversion of int to float (rounded to nearest above 2^24) or double; strided forms address
    element i at p[i * stride]. */
void vZYL_vCopy(const int* src, float* dst, unsigned n);
void vZYL_vCopy(const int* src, double* dst, unsigned n);
void vZYL_vCopy(const int* src, int srcStride, float* dst, int dstStride, unsigned n);
void vZYL_vCopy(const int* src, int srcStride, double* dst, int dstStride, unsigned n);

/** Conversion to int or short: mode 0 truncates toward zero, any other mode rounds to nearest.
    Values outside the target range saturate; NaN gives 0. */
void vZYL_vCopy(const float* src, int* dst, unsigned n, vZYL_RoundingMode mode);
void vZYL_vCopy(const double* src, int* dst, unsigned n, vZYL_RoundingMode mode);
void vZYL_vCopy(const float* src, short* dst, unsigned n, vZYL_RoundingMode mode);
void vZYL_vCopy(const double* src, short* dst, unsigned n, vZYL_RoundingMode mode);

/** Strided conversion to int, truncating toward zero (saturating as above). */
void vZYL_vCopy(const float* src, int srcStride, int* dst, int dstStride, unsigned n);
void vZYL_vCopy(const double* src, int srcStride, int* dst, int dstStride, unsigned n);

/** Precision conversion: double to float rounds to nearest, float to double is exact. */
void vZYL_vCopy(const double* src, float* dst, unsigned n);
void vZYL_vCopy(const float* src, double* dst, unsigned n);

/** Each short converted unchanged (32767 gives 32767.0, no scaling to plus or minus 1). */
void vZYL_vCopy(const short* src, float* dst, unsigned n);
void vZYL_vCopy(const short* src, double* dst, unsigned n);

/** Sets n elements to zero. */
void vZYL_vClr(char* p, unsigned n);
void vZYL_vClr(short* p, unsigned n);
void vZYL_vClr(int* p, unsigned n);
void vZYL_vClr(unsigned int* p, unsigned n);
void vZYL_vClr(float* p, unsigned n);
void vZYL_vClr(double* p, unsigned n);

/** Sets p[i * stride] to zero for i < n. */
void vZYL_vClr(float* p, int stride, unsigned n);
void vZYL_vClr(double* p, int stride, unsigned n);

/** Sets n elements to value. */
void vZYL_vFill(float* p, float value, unsigned n);
void vZYL_vFill(double* p, double value, unsigned n);
void vZYL_vFill(int* p, int value, unsigned n);
void vZYL_vFill(unsigned int* p, unsigned int value, unsigned n);
void vZYL_vFill(short* p, short value, unsigned n);
void vZYL_vFill(char* p, char value, unsigned n);

/** dst = src; the regions may overlap. */
void vZYL_vMove(const float* src, float* dst, unsigned n);
void vZYL_vMove(const double* src, double* dst, unsigned n);

/** Exchanges the contents of a and b. */
void vZYL_vSwap(float* a, float* b, unsigned n);
void vZYL_vSwap(double* a, double* b, unsigned n);

/** Reverses the order of the n elements in place. */
void vZYL_vReverse(float* p, unsigned n);
void vZYL_vReverse(double* p, unsigned n);

// ---------------------------------------------------------------------------------------------------
// Element-wise arithmetic (a, b, c, d inputs, s and t scalars, out the output)
// ---------------------------------------------------------------------------------------------------

/** out = a + b; the two-array form adds into b; the int form wraps around; the strided form addresses
    element i at p[i * stride]. */
void vZYL_vAdd(const float* a, const float* b, float* out, unsigned n);
void vZYL_vAdd(const double* a, const double* b, double* out, unsigned n);
void vZYL_vAdd(const float* a, float* b, unsigned n);
void vZYL_vAdd(const double* a, double* b, unsigned n);
void vZYL_vAdd(const int* a, const int* b, int* out, unsigned n);
void vZYL_vAdd(const float* a, int strideA, const float* b, int strideB, float* out, int strideOut,
               unsigned n);
void vZYL_vAdd(const double* a, int strideA, const double* b, int strideB, double* out, int strideOut,
               unsigned n);

/** out = a - b. */
void vZYL_vSub(const float* a, const float* b, float* out, unsigned n);
void vZYL_vSub(const double* a, const double* b, double* out, unsigned n);

/** out = a * b; the two-array form multiplies into b; the int form truncates the product to int. */
void vZYL_vMul(const float* a, const float* b, float* out, unsigned n);
void vZYL_vMul(const double* a, const double* b, double* out, unsigned n);
void vZYL_vMul(const float* a, float* b, unsigned n);
void vZYL_vMul(const double* a, double* b, unsigned n);
void vZYL_vMul(const int* a, const float* b, int* out, unsigned n);
void vZYL_vMul(const int* a, const double* b, int* out, unsigned n);

/** out = a / b (IEEE division). */
void vZYL_vDiv(const float* a, const float* b, float* out, unsigned n);
void vZYL_vDiv(const double* a, const double* b, double* out, unsigned n);

/** out = a + s. */
void vZYL_vsAdd(const float* a, float s, float* out, unsigned n);
void vZYL_vsAdd(const double* a, double s, double* out, unsigned n);
void vZYL_vsAdd(const int* a, int s, int* out, unsigned n);

/** out = a * s. */
void vZYL_vsMul(const float* a, float s, float* out, unsigned n);
void vZYL_vsMul(const double* a, double s, double* out, unsigned n);
void vZYL_vsMul(const int* a, int s, int* out, unsigned n);

/** out = a / s. */
void vZYL_vsDiv(const float* a, float s, float* out, unsigned n);
void vZYL_vsDiv(const double* a, double s, double* out, unsigned n);

/** out = s / a. */
void vZYL_svDiv(float s, const float* a, float* out, unsigned n);
void vZYL_svDiv(double s, const double* a, double* out, unsigned n);

/** out = 1 / a. */
void vZYL_vRec(const float* a, float* out, unsigned n);
void vZYL_vRec(const double* a, double* out, unsigned n);

/** out = -a. */
void vZYL_vNeg(const float* a, float* out, unsigned n);
void vZYL_vNeg(const double* a, double* out, unsigned n);

/** out = |a|. */
void vZYL_vAbs(const float* a, float* out, unsigned n);
void vZYL_vAbs(const double* a, double* out, unsigned n);

/** Square, in place or to out. */
void vZYL_vSq(float* a, unsigned n);
void vZYL_vSq(double* a, unsigned n);
void vZYL_vSq(const float* a, float* out, unsigned n);
void vZYL_vSq(const double* a, double* out, unsigned n);

/** out = sqrt(a), correctly rounded. */
void vZYL_vSqrt(const float* a, float* out, unsigned n);
void vZYL_vSqrt(const double* a, double* out, unsigned n);

/** out = 1 / sqrt(a). */
void vZYL_vInvSqrt(const float* a, float* out, unsigned n);
void vZYL_vInvSqrt(const double* a, double* out, unsigned n);

/** out = sqrt(a * a + b * b). */
void vZYL_vDist(const float* a, const float* b, float* out, unsigned n);
void vZYL_vDist(const double* a, const double* b, double* out, unsigned n);

/** out = magnitude of a with the sign of b. */
void vZYL_vCopySign(const float* a, const float* b, float* out, unsigned n);
void vZYL_vCopySign(const double* a, const double* b, double* out, unsigned n);

/** out = (a + b) * c. */
void vZYL_vAddMul(const float* a, const float* b, const float* c, float* out, unsigned n);
void vZYL_vAddMul(const double* a, const double* b, const double* c, double* out, unsigned n);

/** out = (a + b) * s. */
void vZYL_vAddsMul(const float* a, const float* b, float s, float* out, unsigned n);
void vZYL_vAddsMul(const double* a, const double* b, double s, double* out, unsigned n);

/** out = (a - b) * c. */
void vZYL_vSubMul(const float* a, const float* b, const float* c, float* out, unsigned n);
void vZYL_vSubMul(const double* a, const double* b, const double* c, double* out, unsigned n);

/** out = (a - b) * s. */
void vZYL_vSubsMul(const float* a, const float* b, float s, float* out, unsigned n);
void vZYL_vSubsMul(const double* a, const double* b, double s, double* out, unsigned n);

/** out = a * b + c. */
void vZYL_vMulAdd(const float* a, const float* b, const float* c, float* out, unsigned n);
void vZYL_vMulAdd(const double* a, const double* b, const double* c, double* out, unsigned n);

/** out = a * b - c. */
void vZYL_vMulSub(const float* a, const float* b, const float* c, float* out, unsigned n);
void vZYL_vMulSub(const double* a, const double* b, const double* c, double* out, unsigned n);

/** out = a * b * c. */
void vZYL_vMulMul(const float* a, const float* b, const float* c, float* out, unsigned n);
void vZYL_vMulMul(const double* a, const double* b, const double* c, double* out, unsigned n);

/** out = a * b + c * d. */
void vZYL_vMulMulAdd(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n);
void vZYL_vMulMulAdd(const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n);

/** out = a * b - c * d. */
void vZYL_vMulMulSub(const float* a, const float* b, const float* c, const float* d, float* out, unsigned n);
void vZYL_vMulMulSub(const double* a, const double* b, const double* c, const double* d, double* out,
                     unsigned n);

/** out = a * s + b. */
void vZYL_vsMulAdd(const float* a, float s, const float* b, float* out, unsigned n);
void vZYL_vsMulAdd(const double* a, double s, const double* b, double* out, unsigned n);

/** out = a * s + t. */
void vZYL_vsMulsAdd(const float* a, float s, float t, float* out, unsigned n);
void vZYL_vsMulsAdd(const double* a, double s, double t, double* out, unsigned n);

/** out = a * s + b * t. */
void vZYL_vsMulsMulAdd(const float* a, float s, const float* b, float t, float* out, unsigned n);
void vZYL_vsMulsMulAdd(const double* a, double s, const double* b, double t, double* out, unsigned n);

/** out = 1 - a. */
void vZYL_vOneMinus(const float* a, float* out, unsigned n);
void vZYL_vOneMinus(const double* a, double* out, unsigned n);

/** out = a * (1 - b), formed as -(a * b - a). */
void vZYL_vMulOneMinus(const float* a, const float* b, float* out, unsigned n);
void vZYL_vMulOneMinus(const double* a, const double* b, double* out, unsigned n);

/** out = (a - b) * f + b: f = 0 gives b, f = 1 gives a up to the rounding of (a - b) + b. */
void vZYL_vCrossfade(const float* a, const float* b, const float* f, float* out, unsigned n);
void vZYL_vCrossfade(const double* a, const double* b, const double* f, double* out, unsigned n);

/** out = b + s * (a - b). */
void vZYL_vsCrossfade(const float* a, const float* b, float s, float* out, unsigned n);
void vZYL_vsCrossfade(const double* a, const double* b, double s, double* out, unsigned n);

// ---------------------------------------------------------------------------------------------------
// Reductions and running values (*r is the one-value result)
// ---------------------------------------------------------------------------------------------------

/** *r = sum of a (0 for n = 0). */
void vZYL_sum(const float* a, float* r, unsigned n);
void vZYL_sum(const double* a, double* r, unsigned n);

/** *r = sum of squares. */
void vZYL_sumSq(const float* a, float* r, unsigned n);
void vZYL_sumSq(const double* a, double* r, unsigned n);

/** *r = mean (NaN for n = 0). */
void vZYL_mean(const float* a, float* r, unsigned n);
void vZYL_mean(const double* a, double* r, unsigned n);

/** *r = mean of squares (NaN for n = 0). */
void vZYL_meanSq(const float* a, float* r, unsigned n);
void vZYL_meanSq(const double* a, double* r, unsigned n);

/** *r = square root of the mean of squares (NaN for n = 0). */
void vZYL_rms(const float* a, float* r, unsigned n);
void vZYL_rms(const double* a, double* r, unsigned n);

/** *r = largest or smallest value (-infinity or +infinity for n = 0). */
void vZYL_max(const float* a, float* r, unsigned n);
void vZYL_max(const double* a, double* r, unsigned n);
void vZYL_min(const float* a, float* r, unsigned n);
void vZYL_min(const double* a, double* r, unsigned n);

/** *r = largest magnitude (0 for n = 0). */
void vZYL_maxMag(const float* a, float* r, unsigned n);
void vZYL_maxMag(const double* a, double* r, unsigned n);

/** *r = largest value or magnitude, *index = its first (location 0) or last (any other location)
    position; NaNs are passed over. When no element is above -infinity (above 0 for the magnitude),
    *r is that bound and *index 0 for the first, n - 1 for the last occurrence; n = 0 gives index 0. */
void vZYL_maxIndex(const float* a, float* r, int* index, vZYL_Index_Location location, unsigned n);
void vZYL_maxIndex(const double* a, double* r, int* index, vZYL_Index_Location location, unsigned n);
void vZYL_maxMagIndex(const float* a, float* r, int* index, vZYL_Index_Location location, unsigned n);
void vZYL_maxMagIndex(const double* a, double* r, int* index, vZYL_Index_Location location, unsigned n);

/** *r = smallest value, *index = the position of its first occurrence. */
void vZYL_minIndex(const float* a, float* r, int* index, unsigned n);
void vZYL_minIndex(const double* a, double* r, int* index, unsigned n);

/** *r = sum of a * b. */
void vZYL_dotProduct(const float* a, const float* b, float* r, unsigned n);
void vZYL_dotProduct(const double* a, const double* b, double* r, unsigned n);

/** *r1 = sum of a * c, *r2 = sum of b * c, in one pass over c. */
void vZYL_dotProduct2(const float* a, const float* b, const float* c, float* r1, float* r2, unsigned n);
void vZYL_dotProduct2(const double* a, const double* b, const double* c, double* r1, double* r2, unsigned n);

/** True when no element is below or above zero (so -0 and NaN count as zero); true for n = 0. */
bool vZYL_isZero(const float* a, unsigned n);
bool vZYL_isZero(const double* a, unsigned n);

/** True when no pair has a[i] < b[i] or a[i] > b[i] (a NaN on either side counts as equal). */
bool vZYL_equals(const float* a, const float* b, unsigned n);
bool vZYL_equals(const double* a, const double* b, unsigned n);

/** out[0] = 0, out[i] = out[i-1] + s * a[i]; a[0] is not used. */
void vZYL_vRunningSum(const float* a, float s, float* out, unsigned n);
void vZYL_vRunningSum(const double* a, double s, double* out, unsigned n);

/** In place: p[i] becomes p[0] + ... + p[i]. */
void vZYL_vrsumMod(float* p, unsigned n);
void vZYL_vrsumMod(double* p, unsigned n);

/** Running maximum from the start, or from the end when reverse is true. */
void vZYL_vRunningMax(const float* a, float* out, unsigned n, bool reverse);
void vZYL_vRunningMax(const double* a, double* out, unsigned n, bool reverse);

/** Running maximum of the magnitudes, from the start or from the end. */
void vZYL_vRunningMaxMag(const float* a, float* out, unsigned n, bool reverse);
void vZYL_vRunningMaxMag(const double* a, double* out, unsigned n, bool reverse);

/** out[i] = a[i] + ... + a[i + window - 1] for i < n; a holds n + window - 1 elements. */
void vZYL_vSlideWinSum(const float* a, float* out, unsigned n, unsigned window);
void vZYL_vSlideWinSum(const double* a, double* out, unsigned n, unsigned window);

// ===================================================================================================
// Clipping and thresholds, transcendental and shaping functions, table lookup and generation, and
// complex functions are declared in vZYLShaping.h, included here so that this header declares every
// exported function.
#include "dsp/vector/vZYLShaping.h"
