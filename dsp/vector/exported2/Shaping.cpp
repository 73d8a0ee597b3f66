// Exported periodic shapes, windows and filter responses: normalised sinc, sine and square shapes,
// triangles, the periodic Hann window, Butterworth and Linkwitz-Riley magnitude responses and the
// complex exponential, over the kernel set and the SLEEF-backed array routines.
#include "dsp/vector/vZYLShaping.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/VectorMath.h"

#include <cmath>
#include <numbers>

namespace
{

// Pi rounded to the element type, so the float functions pass a float factor; hann uses the double
// constant directly instead.
template <typename T> constexpr T kPi = std::numbers::pi_v<T>;

// sin(pi x) / (pi x); where pi x is zero or NaN both it and the sine are set to 1, so the quotient is 1
// at the origin and x keeps 1 there.
template <typename T> void sinc(T* x, T* out, unsigned n)
{
    // The product goes back into the caller's x because it is needed again as the divisor below. x
    // therefore does not survive the call, and out must be a separate array or the sine would
    // overwrite the divisor.
    wrapper->vsMul(x, kPi<T>, x, n);
    accel::vvsin(x, out, n);
    // Both comparisons are false for NaN as well as for zero, so the negated pair catches either;
    // a plain x[i] == 0 would let NaN through to the quotient.
    for (unsigned i = 0; i < n; ++i)
        if (!(x[i] < T(0)) && !(x[i] > T(0)))
        {
            out[i] = T(1);
            x[i] = T(1);
        }
    // For an input of 0.5 the divisor is 1.5708 and the sine 1, giving 0.6366; entries patched
    // above divide 1 by 1.
    wrapper->vDiv(out, x, out, n);
}

// 0.5 - 0.5 cos(2 pi x): 0 at whole x, 1 halfway between.
template <typename T> void sineNorm(const T* x, T* out, unsigned n)
{
    // One unit of x is one full period. The angle is built in out, which then serves as the
    // working buffer, so x stays untouched.
    wrapper->vsMul(x, T(2) * kPi<T>, out, n);
    accel::vvcos(out, out, n);
    // Maps the cosine's range of -1 to 1 onto 1 to 0. For x = 0.25 the cosine is 0 and the result
    // 0.5; for x = 0.5 the cosine is -1 and the result 1.
    wrapper->vsMulsAdd(out, T(-0.5), T(0.5), out, n);
}

// nint(frac(x + 0.25)): a square wave of period 1, high for the second and third quarters.
template <typename T> void squareNorm(const T* x, T* out, unsigned n)
{
    // The quarter-period shift puts the rounding threshold of 0.5 at x = 0.25 and the wrap back to
    // 0 at x = 0.75.
    wrapper->vsAdd(x, T(0.25), out, n);
    wrapper->vFrac(out, out, n);
    // x = 0.3 becomes 0.55 and rounds to 1; x = 0.8 becomes 1.05, wraps to 0.05 and rounds to 0.
    accel::vvnint(out, out, n);
}

// nint(triNorm(x)^e): a square wave whose duty cycle follows the exponent.
template <typename T> void squareNormBiased(const T* x, T* out, const T* e, unsigned n)
{
    // out is filled with the triangle before e is read, so the exponents must not share storage
    // with out.
    wrapper->vTriNorm(x, out, n);
    // Raising to e moves the triangle level at which the result crosses 0.5 to 0.5^(1/e): 0.5 for
    // e = 1, about 0.707 for e = 2 (narrower pulses) and 0.25 for e = 0.5 (wider ones). There is
    // one exponent per sample, so the width can vary along the block.
    accel::vvpow(out, e, out, n);
    accel::vvnint(out, out, n);
}

// The periodic Hann window 0.5 (1 - cos(2 pi i / n)), each value from its index in double precision.
template <typename T> void hann(T* out, unsigned n, vZYL_vHann_Type type)
{
    // Dividing by n and not n - 1 makes the window periodic: the closing zero would fall at i = n
    // and is left out. For n = 4 the values are 0, 0.5, 1, 0.5.
    for (unsigned i = 0; i < n; ++i)
        out[i] = T(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n))));
    // For n of at least 2 the window averages 0.5, so doubling brings its mean to 1: n = 4 gives
    // 0, 1, 2, 1. Other types keep the peak of 1.
    if (type == 0)
        wrapper->vsMul(out, T(2), out, n);
}

// 1 / sqrt(1 + r^(2 order)), the power taken as e^(2 order ln r): f = 0 gives 1 for the low-pass and 0
// for the high-pass.
template <typename T> void butterworth(T fc, T order, bool highPass, const T* f, T* out, unsigned n)
{
    // r is fc / f for the high-pass and f / fc for the low-pass, so the two responses mirror each
    // other about fc and share the steps below. The low-pass takes one scalar reciprocal and
    // multiplies by it, which needs a non-zero fc.
    if (highPass)
        wrapper->svDiv(fc, f, out, n);
    else
        wrapper->vsMul(f, T(1) / fc, out, n);
    // At f = 0 the logarithm is minus infinity for the low-pass and plus infinity for the
    // high-pass, and the exponential turns these into 0 and infinity. This relies on a positive
    // order, since infinity times 0 would give NaN.
    accel::vvlog(out, out, n);
    wrapper->vsMul(out, T(2) * order, out, n);
    accel::vvexp(out, out, n);
    wrapper->vsAdd(out, T(1), out, n);
    // Low-pass of order 2 at f = 2 fc: r^4 = 16, plus 1 is 17, result 0.2425. At f = fc the sum is
    // 2 whatever the order, result 0.7071.
    accel::reciprocalSquareRoot(out, out, n);
}

template <typename T> void linkwitzRiley(T fc, T order, bool highPass, const T* f, T* out, unsigned n)
{
    butterworth(fc, order * T(0.5), highPass, f, out, n);
    // Squaring cancels the square root: order 4 at f = 2 fc has a Butterworth value of 0.2425 and
    // ends at 1 / 17, about 0.0588.
    wrapper->vSq(out, n);
}

// Computes e^(re + i im) as e^re times (cos im + i sin im). The magnitude e^re is left in expOut
// as a result of its own. The three outputs must be distinct, and expOut must not overlap im,
// which is read after expOut is written.
template <typename T> void expComplex(const T* re, const T* im, T* expOut, T* reOut, T* imOut, unsigned n)
{
    accel::vvexp(re, expOut, n);
    // The sine output comes first in this call, hence imOut before reOut; swapping them would
    // exchange the real and imaginary parts.
    accel::vvsincos(im, imOut, reOut, n);
    wrapper->vMul(expOut, reOut, n);
    wrapper->vMul(expOut, imOut, n);
}

} // namespace

// Defines the exported functions for one element type as plain overloads that forward to the
// templates above or straight to the kernels. The templates have internal linkage, so these
// overloads are how other code reaches them. A // comment inside the body would swallow the
// continued lines after it.
#define QV_SHAPING_FUNCTIONS(T)                                                                              \
    void vZYL_vSincD(T* x, T* out, unsigned n)                                                               \
    {                                                                                                        \
        sinc(x, out, n);                                                                                     \
    }                                                                                                        \
    void vZYL_vSineNorm(const T* x, T* out, unsigned n)                                                      \
    {                                                                                                        \
        sineNorm(x, out, n);                                                                                 \
    }                                                                                                        \
    void vZYL_vSquareNorm(T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        squareNorm(x, out, n);                                                                               \
    }                                                                                                        \
    void vZYL_vSquareNormBiased(T* x, T* out, T* e, unsigned n)                                              \
    {                                                                                                        \
        squareNormBiased(x, out, e, n);                                                                      \
    }                                                                                                        \
    void vZYL_vTri(const T* x, T a, T b, T* out, unsigned n)                                                 \
    {                                                                                                        \
        wrapper->vTri(x, a, b, out, n);                                                                      \
    }                                                                                                        \
    void vZYL_vTriNorm(const T* x, T* out, unsigned n)                                                       \
    {                                                                                                        \
        wrapper->vTriNorm(x, out, n);                                                                        \
    }                                                                                                        \
    void vZYL_vHann(T* out, unsigned n, vZYL_vHann_Type type)                                                \
    {                                                                                                        \
        hann(out, n, type);                                                                                  \
    }                                                                                                        \
    void vZYL_vButterworthResp(T fc, T order, bool highPass, const T* f, T* out, unsigned n)                 \
    {                                                                                                        \
        butterworth(fc, order, highPass, f, out, n);                                                         \
    }                                                                                                        \
    void vZYL_vLinkwitzRileyResp(T fc, T order, bool highPass, const T* f, T* out, unsigned n)               \
    {                                                                                                        \
        linkwitzRiley(fc, order, highPass, f, out, n);                                                       \
    }                                                                                                        \
    void vZYL_vExpComplex(const T* re, const T* im, T* expOut, T* reOut, T* imOut, unsigned n)               \
    {                                                                                                        \
        expComplex(re, im, expOut, reOut, imOut, n);                                                         \
    }

// The two expansions differ in their pointer or scalar types, which is how a call selects its
// precision.
QV_SHAPING_FUNCTIONS(float)
QV_SHAPING_FUNCTIONS(double)
