// Element-wise array arithmetic of the platform's vector library, rebuilt in plain loops over float and
// double (and int where stated): every operation rounds each step once, as IEEE arithmetic does, with
// no fused multiply-add. Outputs may be the same array as an input.
#pragma once

namespace accel
{

/** out[i*so] = a[i*sa] + b[i*sb]; element i sits at p[i * stride] (a negative stride walks back). */
template <typename T>
void addStrided(const T* a, long sa, const T* b, long sb, T* out, long so, unsigned long n) noexcept;

/** out = a + b over int, wrapping around on overflow. */
void addInt(const int* a, const int* b, int* out, unsigned long n) noexcept;

/** out = dividend / divisor: the divisor comes first, as the platform's division routine takes it. */
template <typename T> void divide(const T* divisor, const T* dividend, T* out, unsigned long n) noexcept;

/** out = a / s. */
template <typename T> void divideByScalar(const T* a, T s, T* out, unsigned long n) noexcept;

/** out = -a. */
template <typename T> void negate(const T* a, T* out, unsigned long n) noexcept;

/** out = |a|. */
template <typename T> void absolute(const T* a, T* out, unsigned long n) noexcept;

/** out = sqrt(a * a + b * b), formed literally (no rescaling against overflow). */
template <typename T> void distance(const T* a, const T* b, T* out, unsigned long n) noexcept;

/** out = (a + b) * s. */
template <typename T> void addThenScale(const T* a, const T* b, T s, T* out, unsigned long n) noexcept;

/** out = a * s + t. */
template <typename T> void scaleThenAdd(const T* a, T s, T t, T* out, unsigned long n) noexcept;

/** out = a * b - c. */
template <typename T> void mulThenSub(const T* a, const T* b, const T* c, T* out, unsigned long n) noexcept;

/** out = a + s * (b - a): s = 0 gives a, s = 1 gives b up to the rounding of (b - a) + a. */
template <typename T> void interpolate(const T* a, const T* b, T s, T* out, unsigned long n) noexcept;

/** out = correctly rounded square root of a. */
template <typename T> void squareRoot(const T* a, T* out, unsigned long n) noexcept;

/** out = 1 / sqrt(a), the square root and the quotient each rounded once. */
template <typename T> void reciprocalSquareRoot(const T* a, T* out, unsigned long n) noexcept;

/** out = |mag| with the sign bit of sign (also for zeros and NaNs). */
template <typename T> void copySign(const T* mag, const T* sign, T* out, unsigned long n) noexcept;

} // namespace accel
