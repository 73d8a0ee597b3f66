// Exported transcendental functions and level conversions: e^x, ln x, the circular functions, powers
// and the exponentials and logarithms to other bases, over the SLEEF-backed array routines of the
// platform layer and scalings by the kernel set.
#include "dsp/vector/vZYLShaping.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <cmath>
#include <numbers>

namespace
{

// ln 2 in the element type: the factor that turns a power of 2 into a power of e, and the divisor
// that turns ln into log2.
template <typename T> constexpr T kLn2 = std::numbers::ln2_v<T>;
// ln 10 in the element type, used in both directions between decibels and amplitude.
template <typename T> constexpr T kLn10 = std::numbers::ln10_v<T>;

// e^(x * factor): powers of another base and decibels to amplitude.
template <typename T> void scaledExp(const T* x, T factor, T* out, unsigned n)
{
    // Rests on b^x = e^(x ln b), so the caller passes ln b as the factor. For base 2 and x = 3 the
    // product is 3 * 0.6931 = 2.0794, and the exponential brings it to 8.
    wrapper->vsMul(x, factor, out, n);
    // Runs in place on the scaled values, so no scratch buffer is needed and x itself is left
    // unchanged.
    accel::vvexp(out, out, n);
}

// Uses log2 x = ln x / ln 2. Zero gives minus infinity, and negative input has no real logarithm
// and gives NaN; neither is filtered out here.
template <typename T> void log2(const T* x, T* out, unsigned n)
{
    accel::vvlog(x, out, n);
    // For x = 8 this is 2.0794 / 0.6931 = 3. The results are rounded, so exact powers of two need
    // not come out as exact whole numbers.
    wrapper->vsDiv(out, kLn2<T>, out, n);
}

// Raises the whole block to one scalar power through x^p = e^(p ln x). It is meant for positive x:
// a negative x yields NaN even for a whole p such as 2, because the logarithm is taken first.
// vZYL_vPow takes its exponents from an array and goes through vvpow instead.
template <typename T> void constantPow(const T* x, T p, T* out, unsigned n)
{
    // x = 0 becomes minus infinity here, which a positive p carries through to a final result of
    // 0.
    accel::vvlog(x, out, n);
    // Multiplying the logarithm by p is the step that applies the power: x = 4 with p = 0.5 turns
    // 1.3863 into 0.6931.
    wrapper->vsMul(out, p, out, n);
    // Undoes the logarithm, which takes the 0.6931 of that example back to 2, the square root of
    // 4.
    accel::vvexp(out, out, n);
}

// 20 log10 x as ln x * (20 / ln 10).
template <typename T> void ampToDecibels(const T* x, T* out, unsigned n)
{
    // The sign is not removed first, so the input must already be a magnitude; a negative sample
    // gives NaN. Silence gives minus infinity, as no lower limit is applied.
    accel::vvlog(x, out, n);
    // The factor is about 8.6859 and is worked out once per call. Amplitude 10 gives 2.3026 *
    // 8.6859 = 20 dB, and amplitude 0.5 gives -0.6931 * 8.6859 = -6.02 dB.
    wrapper->vsMul(out, T(20) / kLn10<T>, out, n);
}

} // namespace

// Defines the exported functions for one element type, either passing straight to an array routine
// or through the helpers above. Three of them share scaledExp and differ in the factor: ln 2 for
// vZYL_vExp2, ln base for vZYL_vExpConstBase, and ln 10 / 20 for vZYL_vDecibelsToAmp, the
// reciprocal of the factor in ampToDecibels. So 20 dB becomes e^2.3026 = 10. The base must be
// positive, and its logarithm is taken once per call, not per sample.
#define QV_TRANSCENDENTAL_FUNCTIONS(T)                                                                       \
    void vZYL_vExp(const T* x, T* out, unsigned n)                                                           \
    {                                                                                                        \
        accel::vvexp(x, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vLog(const T* x, T* out, unsigned n)                                                           \
    {                                                                                                        \
        accel::vvlog(x, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vSin(const T* x, T* out, unsigned n)                                                           \
    {                                                                                                        \
        accel::vvsin(x, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vCos(const T* x, T* out, unsigned n)                                                           \
    {                                                                                                        \
        accel::vvcos(x, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vAtan(const T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        accel::vvatan(x, out, n);                                                                            \
    }                                                                                                        \
    void vZYL_vSinCos(const T* x, T* sinOut, T* cosOut, unsigned n)                                          \
    {                                                                                                        \
        accel::vvsincos(x, sinOut, cosOut, n);                                                               \
    }                                                                                                        \
    void vZYL_vAtan2(const T* y, const T* x, T* out, unsigned n)                                             \
    {                                                                                                        \
        accel::vvatan2(y, x, out, n);                                                                        \
    }                                                                                                        \
    void vZYL_vPow(const T* a, const T* b, T* out, unsigned n)                                               \
    {                                                                                                        \
        accel::vvpow(a, b, out, n);                                                                          \
    }                                                                                                        \
    void vZYL_vExp2(const T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        scaledExp(x, kLn2<T>, out, n);                                                                       \
    }                                                                                                        \
    void vZYL_vLog2(const T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        log2(x, out, n);                                                                                     \
    }                                                                                                        \
    void vZYL_vExpConstBase(T base, const T* x, T* out, unsigned n)                                          \
    {                                                                                                        \
        scaledExp(x, std::log(base), out, n);                                                                \
    }                                                                                                        \
    void vZYL_vConstantPow(const T* x, T p, T* out, unsigned n)                                              \
    {                                                                                                        \
        constantPow(x, p, out, n);                                                                           \
    }                                                                                                        \
    void vZYL_vAmpToDecibels(const T* x, T* out, unsigned n)                                                 \
    {                                                                                                        \
        ampToDecibels(x, out, n);                                                                            \
    }                                                                                                        \
    void vZYL_vDecibelsToAmp(const T* x, T* out, unsigned n)                                                 \
    {                                                                                                        \
        scaledExp(x, kLn10<T> / T(20), out, n);                                                              \
    }

// Each expansion produces ordinary function definitions, so no semicolon follows. A function added
// to the macro body gains both precisions at once, provided its helpers are templates on the
// element type.
QV_TRANSCENDENTAL_FUNCTIONS(float)
QV_TRANSCENDENTAL_FUNCTIONS(double)
