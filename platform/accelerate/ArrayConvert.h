// Strided array copies and conversions between integer and floating-point arrays, clearing, filling
// and reversing: the platform's copy and conversion routines, rebuilt in plain loops.
//
// Stride conventions: the routines taking `long` strides address element i at p[i * stride], so a
// negative stride walks backwards from the pointer given. copyStrided follows the BLAS convention
// instead (count first; with a negative increment the walk starts at the far end of the vector).
#pragma once

namespace accel
{

/** y[i * incY] = x[i * incX] for i < n, BLAS style: a negative increment starts at element
    (1 - n) * inc, so the vector is read or written in reverse order. n <= 0 does nothing. */
template <typename T> void copyStrided(int n, const T* x, int incX, T* y, int incY) noexcept;

/** out = in converted exactly (every int is representable in double; float rounds to nearest). */
template <typename T>
void intToReal(const int* in, long inStride, T* out, long outStride, unsigned long n) noexcept;

/** out = in truncated toward zero. Values outside the int range saturate; NaN gives 0. */
template <typename T>
void realToIntTruncate(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept;

/** out = in rounded to the nearest integer in the thread's rounding mode (by default halves to even).
    Saturates; NaN gives 0. */
template <typename T>
void realToIntRound(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept;

/** 16-bit forms of the two conversions above, saturating to -32768 .. 32767. */
template <typename T>
void realToShortTruncate(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept;
template <typename T>
void realToShortRound(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept;

/** Double to float, rounding to nearest (out-of-range values become infinities). */
void doubleToFloat(const double* in, long inStride, float* out, long outStride, unsigned long n) noexcept;

/** Float to double, exact. */
void floatToDouble(const float* in, long inStride, double* out, long outStride, unsigned long n) noexcept;

/** p[i * stride] = 0 for i < n. */
template <typename T> void clearStrided(T* p, long stride, unsigned long n) noexcept;

/** p[i * stride] = value for i < n. */
void fillInt(int value, int* p, long stride, unsigned long n) noexcept;

/** Reverses the n elements p[0], p[stride], ..., p[(n - 1) * stride] in place. */
template <typename T> void reverseInPlace(T* p, long stride, unsigned long n) noexcept;

} // namespace accel
