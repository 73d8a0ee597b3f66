// Vectorised transcendental and rounding routines over whole arrays (the vForce-like layer of the
// vector library), in float and double. The transcendental ones run SLEEF's 1.0-ULP vector functions
// (the float power on AVX-512F our own, below 1.0 ULP as well) on the widest path the processor and OS
// run: sixteen floats or eight doubles per step with AVX-512F, eight or four with AVX2 and FMA, else
// four or two with SSE. Arguments: inputs, then outputs, then the count; an output may be one of
// the inputs (in place). None allocates, locks or keeps state.
#pragma once

namespace accel
{

// e^x, ln x, sin x, cos x, atan x: at most 1.0 ULP from the exact result.
void vvexp(const float* x, float* out, unsigned n) noexcept;
void vvexp(const double* x, double* out, unsigned n) noexcept;
void vvlog(const float* x, float* out, unsigned n) noexcept;
void vvlog(const double* x, double* out, unsigned n) noexcept;
void vvsin(const float* x, float* out, unsigned n) noexcept;
void vvsin(const double* x, double* out, unsigned n) noexcept;
void vvcos(const float* x, float* out, unsigned n) noexcept;
void vvcos(const double* x, double* out, unsigned n) noexcept;
void vvatan(const float* x, float* out, unsigned n) noexcept;
void vvatan(const double* x, double* out, unsigned n) noexcept;

/** sinOut = sin x, cosOut = cos x in one pass (1.0 ULP). */
void vvsincos(const float* x, float* sinOut, float* cosOut, unsigned n) noexcept;
void vvsincos(const double* x, double* sinOut, double* cosOut, unsigned n) noexcept;

/** out = atan2(y, x), the angle of the point (x, y) (1.0 ULP). */
void vvatan2(const float* y, const float* x, float* out, unsigned n) noexcept;
void vvatan2(const double* y, const double* x, double* out, unsigned n) noexcept;

/** out = base^exponent (1.0 ULP). */
void vvpow(const float* base, const float* exponent, float* out, unsigned n) noexcept;
void vvpow(const double* base, const double* exponent, double* out, unsigned n) noexcept;

/** out = x rounded to the nearest integer, halfway cases to even; NaN and infinities pass. */
void vvnint(const float* x, float* out, unsigned n) noexcept;
void vvnint(const double* x, double* out, unsigned n) noexcept;

/** out[i] = start + i * step, each element computed from i (no accumulated error). */
void vramp(float start, float step, float* out, unsigned n) noexcept;
void vramp(double start, double step, double* out, unsigned n) noexcept;

/** The path in use on this processor: "avx512", "avx2" or "sse". */
const char* vectorMathPath() noexcept;

} // namespace accel
