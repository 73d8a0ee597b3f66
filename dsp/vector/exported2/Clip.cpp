// Exported clipping, threshold and wrapping functions: clamps, mirror and wrap folds into -1 ... 1,
// thresholds, element-wise extremes, phase wrapping and rounding, over the kernel set and the
// rounding routines of the platform layer.
#include "dsp/vector/vZYLShaping.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/VectorMath.h"

#include <cmath>

namespace
{

// |x - 2 nint(x / 2)| with the sign of x: the value reflected back into -1 ... 1 at the odd integers.
template <typename T> void clipMirror(const T* x, T* out, unsigned n)
{
    // x is read again by the subtraction and the sign copy below, so out must not be the same
    // array. For x = 1.5 the steps give 0.75, 1, 2, 0.5 and, with the sign of x, 0.5; for x =
    // -1.25 they give -0.625, -1, -2, 0.75 and finally -0.75.
    wrapper->vsMul(x, T(0.5), out, n);
    // Ties do not matter here: x = 1 halves to 0.5, and whether that rounds to 0 or to 1, the
    // distance from x to 0 or to 2 is 1.
    accel::vvnint(out, out, n);
    wrapper->vsMul(out, T(2), out, n);
    // out holds the even integer nearest to x at this point. The order of the operands has no
    // effect on the result, because the next step drops the sign of the difference.
    wrapper->vSub(out, x, out, n);
    wrapper->vAbs(out, out, n);
    // The distance alone has lost the side of zero, so the sign has to come from x: 2.5 lies 0.5
    // from 2 and gives 0.5, -2.5 gives -0.5.
    accel::copySign(out, x, out, n);
}

// x - 2 nint(x / 2): the value wrapped into -1 ... 1 with period 2.
template <typename T> void clipWrapII(const T* x, T* out, unsigned n)
{
    // As in clipMirror, x is needed again after out has been written, so the two must be separate
    // arrays. x = 1.5 runs through 0.75, 1 and -2 to -0.5; x = -2.75 runs through -1.375, -1 and 2
    // to -0.75.
    wrapper->vsMul(x, T(0.5), out, n);
    // A tie decides the sign of the result here: x = 1 halves to 0.5 and ends as 1 if that rounds
    // to 0, but as -1 if it rounds to 1.
    accel::vvnint(out, out, n);
    // The factor is negative so that the last step can be an in-place addition of x to out instead
    // of a subtraction.
    wrapper->vsMul(out, T(-2), out, n);
    wrapper->vAdd(x, out, n);
}

// Values below t are raised to t without zeroFill and replaced by 0 with it. For t = 0.5 the input
// 0.25 gives 0.5 or 0, while 0.75 stays 0.75 in both modes.
template <typename T> void threshold(const T* x, T t, T* out, unsigned n, bool zeroFill)
{
    if (!zeroFill)
    {
        // vZYL_vsMax and wrapGreaterThan use this same kernel as their maximum, so a change to its
        // behaviour reaches them too.
        wrapper->vThreshold(x, t, out, n);
        return;
    }
    // A value equal to t is kept. A NaN fails the comparison and is written as 0, and a NaN t
    // turns the whole output to 0.
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] >= t ? x[i] : T(0);
}

// Upper bound by a scalar, the counterpart of vZYL_vsMax, written as a plain loop instead of a
// kernel call.
template <typename T> void sMin(const T* x, T s, T* out, unsigned n)
{
    // The comparison is false for a NaN in x, so that element becomes s; a NaN s fills the whole
    // output with NaN. Each element is read before its own slot is written, so out may be x.
    for (unsigned i = 0; i < n; ++i)
        out[i] = x[i] < s ? x[i] : s;
}

template <typename T> void vMin(const T* a, const T* b, T* out, unsigned n)
{
    // b is taken whenever the comparison fails, so the operands are not interchangeable for NaN: a
    // NaN in a gives b[i], a NaN in b is passed on. Keep the order of the comparison if this loop
    // is rewritten.
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] < b[i] ? a[i] : b[i];
}

template <typename T> void undenormalize(const T* x, T* out, unsigned n)
{
    // Zeros, normal values, infinities and NaN pass unchanged. A negative subnormal becomes +0, so
    // its sign is lost. The test depends on T: 1e-40 is subnormal as a float and is cleared, but
    // is a normal double and is kept.
    for (unsigned i = 0; i < n; ++i)
        out[i] = std::fpclassify(x[i]) == FP_SUBNORMAL ? T(0) : x[i];
}

// p * frac(x / p), the fraction truncating so the result keeps the sign of x.
template <typename T> void phaseWrap(const T* x, T p, T* out, unsigned n)
{
    // p must not be 0, since its reciprocal scales the whole array. Only this step reads x. With p
    // = 4, x = 10 goes to 2.5, then 0.5, then 2, and x = -10 ends at -2; the result therefore
    // spans -p to p and is not centred within half a period.
    wrapper->vsMul(x, T(1) / p, out, n);
    wrapper->vFrac(out, out, n);
    wrapper->vsMul(out, p, out, n);
}

// The sequence kept for callers that rely on it: with m = max(x0, t),
// x = x0 - m, out = x0 + o - 2 m and the offset negated.
template <typename T> void wrapGreaterThan(T* x, T* t, T* o, T* out, unsigned n)
{
    // x and out each hold part of the result between the steps, so they must be different arrays.
    // With x0 = 3, t = 1 and o = 2, out becomes 3, -3 and -1, x becomes 2 and then 0, and out ends
    // at -1. With x0 = 0.5 it is 1, -1 and 1, x becomes 1.5 and then -0.5, and out ends at 0.5.
    wrapper->vThreshold(x, *t, out, n);
    wrapper->vNeg(out, out, n);
    wrapper->vsAdd(out, *o, out, n);
    // This call accumulates into its second argument: x now holds x0 + o - m, while out keeps o -
    // m for the final sum.
    wrapper->vAdd(out, x, n);
    *o = -*o;
    // The offset was negated just before, so adding it takes o out of x again and leaves x0 - m.
    // The caller's offset stays negated after the return, even for n = 0, and a second call with
    // the same variable works with the opposite sign.
    wrapper->vsAdd(x, *o, x, n);
    wrapper->vAdd(x, out, out, n);
}

} // namespace

// One expansion defines the whole exported set for one type. Some names share a routine:
// vZYL_vPhaseWrap and vZYL_vConstantMod both run phaseWrap, vZYL_vClipWrapI and vZYL_vFrac both
// call vFrac. The former pair must keep its sign-preserving result for both uses. Inside the body
// a line comment would swallow the continued lines after it, so notes belong above the macro.
#define QV_CLIP_FUNCTIONS(T)                                                                                 \
    void vZYL_vClip(const T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        wrapper->vClip(x, T(-1), T(1), out, n);                                                              \
    }                                                                                                        \
    void vZYL_vClip(const T* x, T lo, T hi, T* out, unsigned n)                                              \
    {                                                                                                        \
        wrapper->vClip(x, lo, hi, out, n);                                                                   \
    }                                                                                                        \
    void vZYL_vClipMirror(const T* x, T* out, unsigned n)                                                    \
    {                                                                                                        \
        clipMirror(x, out, n);                                                                               \
    }                                                                                                        \
    void vZYL_vClipWrapI(const T* x, T* out, unsigned n)                                                     \
    {                                                                                                        \
        wrapper->vFrac(x, out, n);                                                                           \
    }                                                                                                        \
    void vZYL_vClipWrapII(const T* x, T* out, unsigned n)                                                    \
    {                                                                                                        \
        clipWrapII(x, out, n);                                                                               \
    }                                                                                                        \
    void vZYL_vThreshold(const T* x, T t, T* out, unsigned n, bool zeroFill)                                 \
    {                                                                                                        \
        threshold(x, t, out, n, zeroFill);                                                                   \
    }                                                                                                        \
    void vZYL_vThreshSignedConst(const T* x, T t, T c, T* out, unsigned n)                                   \
    {                                                                                                        \
        wrapper->vThreshSignedConst(x, t, c, out, n);                                                        \
    }                                                                                                        \
    void vZYL_vsMax(const T* x, T s, T* out, unsigned n)                                                     \
    {                                                                                                        \
        wrapper->vThreshold(x, s, out, n);                                                                   \
    }                                                                                                        \
    void vZYL_vsMin(const T* x, T s, T* out, unsigned n)                                                     \
    {                                                                                                        \
        sMin(x, s, out, n);                                                                                  \
    }                                                                                                        \
    void vZYL_vMax(const T* a, const T* b, T* out, unsigned n)                                               \
    {                                                                                                        \
        wrapper->vMax(a, b, out, n);                                                                         \
    }                                                                                                        \
    void vZYL_vMin(const T* a, const T* b, T* out, unsigned n)                                               \
    {                                                                                                        \
        vMin(a, b, out, n);                                                                                  \
    }                                                                                                        \
    void vZYL_vMaxMag(const T* a, const T* b, T* out, unsigned n)                                            \
    {                                                                                                        \
        wrapper->vMaxMag(a, b, out, n);                                                                      \
    }                                                                                                        \
    void vZYL_vSignSplit(const T* x, T* out1, T* out2, unsigned n, bool flag)                                \
    {                                                                                                        \
        wrapper->vSignSplit(x, out1, out2, n, flag);                                                         \
    }                                                                                                        \
    void vZYL_vUndenormalize(const T* x, T* out, unsigned n)                                                 \
    {                                                                                                        \
        undenormalize(x, out, n);                                                                            \
    }                                                                                                        \
    void vZYL_vPhaseWrap(const T* x, T p, T* out, unsigned n)                                                \
    {                                                                                                        \
        phaseWrap(x, p, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vConstantMod(const T* x, T m, T* out, unsigned n)                                              \
    {                                                                                                        \
        phaseWrap(x, m, out, n);                                                                             \
    }                                                                                                        \
    void vZYL_vFloor(const T* x, T* out, unsigned n)                                                         \
    {                                                                                                        \
        wrapper->vFloor(x, out, n);                                                                          \
    }                                                                                                        \
    void vZYL_vFrac(const T* x, T* out, unsigned n)                                                          \
    {                                                                                                        \
        wrapper->vFrac(x, out, n);                                                                           \
    }                                                                                                        \
    void vZYL_vRound(const T* x, T* out, unsigned n)                                                         \
    {                                                                                                        \
        accel::vvnint(x, out, n);                                                                            \
    }                                                                                                        \
    void vZYL_vWrapGreaterThan(T* x, T* t, T* o, T* out, unsigned n)                                         \
    {                                                                                                        \
        wrapGreaterThan(x, t, o, out, n);                                                                    \
    }

// The expansions are ordinary overloads, not templates, so the array pointers pick the version and
// a scalar of another type is converted: a double limit passed with float arrays is narrowed to
// float. They have to follow the helper templates, which they call by name.
QV_CLIP_FUNCTIONS(float)
QV_CLIP_FUNCTIONS(double)
