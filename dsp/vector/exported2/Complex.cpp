// Exported complex functions over interleaved values, split records and separate real and imaginary
// arrays: format conversion, sums, products and multiply-accumulates (with the packed real layout of
// element 0 that real FFTs produce), magnitudes and the polar/Cartesian conversions.
#include "dsp/vector/vZYLShaping.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/FftSetup.h"
#include "platform/accelerate/VectorMath.h"

#include <cmath>
#include <emmintrin.h>

namespace
{

// Merges two arrays into pairs: re = {1, 2} and im = {3, 4} become 1, 3, 2, 4.
template <typename T> void realToComplex(const T* re, const T* im, ZYLComplex<T>* out, unsigned n)
{
    // The cast relies on ZYLComplex<T> being two adjacent values of type T, real part first and
    // without padding. The strides are 1 for the sources and 2 for the destination, so n counts
    // complex values and 2n scalars are written.
    accel::interleave(re, im, 1, reinterpret_cast<T*>(out), 2, n);
}

template <typename T>
void mulSplitArrays(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)
{
    // The split record holds writable pointers, hence the casts. They are sound only as long as
    // zvMul does no more than read a and b. The records live on the stack and merely point at the
    // caller's arrays; nothing is copied.
    const ZYLSplitComplex<T> a{const_cast<T*>(aRe), const_cast<T*>(aIm)};
    const ZYLSplitComplex<T> b{const_cast<T*>(bRe), const_cast<T*>(bIm)};
    const ZYLSplitComplex<T> out{outRe, outIm};
    wrapper->zvMul(&a, &b, &out, n);
}

// c += a b; with packed, element 0 carries two real values (the real parts at frequency 0, the
// imaginary parts at half the sampling rate), each multiplied and accumulated on its own.
template <typename T>
void mulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* cRe, T* cIm, unsigned n, bool packed)
{
    // The loads below touch element 0 whether or not packed is set, so an empty call has to leave
    // first.
    if (n == 0)
        return;
    // These values are saved before the kernel runs because it overwrites cIm[0], and the
    // correction needs the old one. Saving the factors as well keeps the correction right if c
    // shares an array with an input.
    const T aIm0 = aIm[0], bIm0 = bIm[0], cIm0 = cIm[0];
    wrapper->zvMulAdd(aRe, aIm, bRe, bIm, cRe, cIm, n);
    if (packed)
    {
        // The kernel has subtracted aIm bIm as part of the complex product; adding it back leaves
        // cRe + aRe bRe. With c = 0, a = (2, 3) and b = (5, 7) the kernel gives 10 - 21 = -11, and
        // adding 21 yields 10.
        cRe[0] = cRe[0] + aIm0 * bIm0;
        // The cross terms have no meaning for two independent real values, so the imaginary slot
        // is rebuilt from its saved value: in the same example the kernel's 14 + 15 = 29 is
        // replaced by 0 + 3 * 7 = 21.
        cIm[0] = cIm0 + aIm0 * bIm0;
    }
}

// c1 += a w, c2 += b w, packed as mulAdd.
template <typename T>
void mulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* wRe, const T* wIm, T* c1Re,
             T* c1Im, T* c2Re, T* c2Im, unsigned n, bool packed)
{
    // As in mulAdd, the loads of element 0 need at least one element even when packed is false.
    if (n == 0)
        return;
    // Both accumulators' old imaginary values are needed after the kernel has changed them. w is
    // shared by the two products, so one saved wIm0 serves both corrections.
    const T aIm0 = aIm[0], bIm0 = bIm[0], wIm0 = wIm[0], c1Im0 = c1Im[0], c2Im0 = c2Im[0];
    wrapper->zvMulAdd2(aRe, aIm, bRe, bIm, wRe, wIm, c1Re, c1Im, c2Re, c2Im, n);
    if (packed)
    {
        // Same repair as in mulAdd, done once for each accumulator. With a = (2, 3), b = (1, 4), w
        // = (5, 7) and empty accumulators, c1 ends at (10, 21) and c2 at (5, 28). c1Im and c2Im
        // must be different arrays, or the last assignment would discard the one made for c1.
        c1Re[0] = c1Re[0] + aIm0 * wIm0;
        c1Im[0] = c1Im0 + aIm0 * wIm0;
        c2Re[0] = c2Re[0] + bIm0 * wIm0;
        c2Im[0] = c2Im0 + bIm0 * wIm0;
    }
}

// The magnitude of one value when the magnitude array is one of the inputs: float takes the
// reciprocal square root estimate with one Newton step, double the exact square root.
inline float magnitudeInPlace(float s)
{
    // 0x1p-126 is the smallest normal float. The estimate is infinite for zero and for subnormal
    // inputs, and 0 times infinity would give NaN. As s is a sum of squares, magnitudes below
    // 2^-63 come out as 0.
    if (s < 0x1p-126f)
        return 0.0f;
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
    // The Newton step for 1 / sqrt(s) is already multiplied by s, which gives sqrt(s). With s = 4
    // and a rough e of 0.49, s * e alone would be 1.96, while this gives 0.98 * (3 - 0.9604),
    // about 1.9988. The real estimate is far closer, but its last bits can differ between
    // processors.
    return 0.5f * s * e * (3.0f - s * e * e);
}

// Chosen by the argument type in cartToPolar. It needs no guard, because the square root of 0 is
// 0, and it has no cutoff for small values.
inline double magnitudeInPlace(double s)
{
    return std::sqrt(s);
}

template <typename T> void cartToPolar(const T* re, const T* im, T* mag, T* phase, unsigned n)
{
    // The array route computes all magnitudes before it reads the inputs again for the phase, so
    // it would work on overwritten data if mag were re or im. Only equal start addresses are
    // detected; arrays that overlap with an offset still take this route. phase needs no test
    // against the inputs, as it is written last.
    if (mag != re && mag != im)
    {
        accel::distance(re, im, mag, n);
        // The imaginary part comes first, in the argument order of atan2(y, x).
        accel::vvatan2(im, re, phase, n);
        return;
    }
    // Element by element: both inputs are read before either output is written.
    for (unsigned i = 0; i < n; ++i)
    {
        const T r = re[i], m = im[i];
        // With both parts zero the phase is set to 0 rather than left to atan2, which returns pi
        // for a real part of -0 and an imaginary part of +0. The comparisons are false for NaN
        // too, so the phase is also 0 when each part is NaN or zero.
        const T p = (r < T(0) || r > T(0) || m < T(0) || m > T(0)) ? std::atan2(m, r) : T(0);
        // re[i] or im[i] may be overwritten here, which is why the phase was computed first. For
        // (3, 4) the sum is 25 and the magnitude 5, up to rounding of the float estimate.
        mag[i] = magnitudeInPlace(r * r + m * m);
        phase[i] = p;
    }
}

// Unlike cartToPolar this has no route for shared arrays: mag is read after both outputs have been
// filled, so it must not be reOut or imOut.
template <typename T> void polarToCart(const T* mag, const T* phase, T* reOut, T* imOut, unsigned n)
{
    // The sine goes to imOut and the cosine to reOut, which then serve as their own work space and
    // are scaled in place. Magnitude 2 at phase pi / 2 first gives about (0, 1), then about (0,
    // 2).
    accel::vvsincos(phase, imOut, reOut, n);
    wrapper->vMul(mag, reOut, n);
    wrapper->vMul(mag, imOut, n);
}

} // namespace

// Only the split and separate-array forms of vZYL_zvMulAdd and vZYL_zvMulAdd2 take the packed
// flag. The vZYL_zvMul forms and the interleaved multiply-accumulate have none, so with them
// element 0 of a packed spectrum has to be handled by the caller. The forms that unpack a split
// record read its pointers before looking at n, so the record must exist even for an empty call.
#define QV_COMPLEX_FUNCTIONS(T)                                                                              \
    void vZYL_vComplexToReal(const T* interleaved, T* re, T* im, unsigned n)                                 \
    {                                                                                                        \
        wrapper->vComplexToReal(interleaved, re, im, n);                                                     \
    }                                                                                                        \
    void vZYL_vComplexToReal(const ZYLComplex<T>* z, T* re, T* im, unsigned n)                               \
    {                                                                                                        \
        wrapper->vComplexToReal(z, re, im, n);                                                               \
    }                                                                                                        \
    void vZYL_vComplexToReal(const ZYLComplex<T>* z, ZYLSplitComplex<T>* out, unsigned n)                    \
    {                                                                                                        \
        wrapper->vComplexToReal(z, out->realp, out->imagp, n);                                               \
    }                                                                                                        \
    void vZYL_vRealToComplex(const T* re, const T* im, ZYLComplex<T>* out, unsigned n)                       \
    {                                                                                                        \
        realToComplex(re, im, out, n);                                                                       \
    }                                                                                                        \
    void vZYL_zvAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)  \
    {                                                                                                        \
        wrapper->zvAdd(aRe, aIm, bRe, bIm, outRe, outIm, n);                                                 \
    }                                                                                                        \
    void vZYL_zvMul(const ZYLComplex<T>* a, const ZYLComplex<T>* b, ZYLComplex<T>* out, unsigned n)          \
    {                                                                                                        \
        wrapper->zvMul(a, b, out, n);                                                                        \
    }                                                                                                        \
    void vZYL_zvMul(const ZYLSplitComplex<T>* a, const ZYLSplitComplex<T>* b, const ZYLSplitComplex<T>* out, \
                    unsigned n)                                                                              \
    {                                                                                                        \
        wrapper->zvMul(a, b, out, n);                                                                        \
    }                                                                                                        \
    void vZYL_zvMul(ZYLSplitComplex<T>* a, const ZYLSplitComplex<T>* b, unsigned n)                          \
    {                                                                                                        \
        wrapper->zvMul(a, b, n);                                                                             \
    }                                                                                                        \
    void vZYL_zvMul(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* outRe, T* outIm, unsigned n)  \
    {                                                                                                        \
        mulSplitArrays(aRe, aIm, bRe, bIm, outRe, outIm, n);                                                 \
    }                                                                                                        \
    void vZYL_zvMulAdd(const ZYLComplex<T>* a, const ZYLComplex<T>* b, ZYLComplex<T>* c, unsigned n)         \
    {                                                                                                        \
        wrapper->zvMulAdd(a, b, c, n);                                                                       \
    }                                                                                                        \
    void vZYL_zvMulAdd(const T* aRe, const T* aIm, const T* bRe, const T* bIm, T* cRe, T* cIm, unsigned n,   \
                       bool packed)                                                                          \
    {                                                                                                        \
        mulAdd(aRe, aIm, bRe, bIm, cRe, cIm, n, packed);                                                     \
    }                                                                                                        \
    void vZYL_zvMulAdd(const ZYLSplitComplex<T>* a, const ZYLSplitComplex<T>* b,                             \
                       const ZYLSplitComplex<T>* c, unsigned n, bool packed)                                 \
    {                                                                                                        \
        mulAdd<T>(a->realp, a->imagp, b->realp, b->imagp, c->realp, c->imagp, n, packed);                    \
    }                                                                                                        \
    void vZYL_zvMulAdd2(const T* aRe, const T* aIm, const T* bRe, const T* bIm, const T* wRe, const T* wIm,  \
                        T* c1Re, T* c1Im, T* c2Re, T* c2Im, unsigned n, bool packed)                         \
    {                                                                                                        \
        mulAdd2(aRe, aIm, bRe, bIm, wRe, wIm, c1Re, c1Im, c2Re, c2Im, n, packed);                            \
    }                                                                                                        \
    void vZYL_zvAbs(const T* re, const T* im, T* out, unsigned n)                                            \
    {                                                                                                        \
        accel::distance(re, im, out, n);                                                                     \
    }                                                                                                        \
    void vZYL_vCartToPolar(const T* re, const T* im, T* mag, T* phase, unsigned n)                           \
    {                                                                                                        \
        cartToPolar(re, im, mag, phase, n);                                                                  \
    }                                                                                                        \
    void vZYL_vPolarToCart(const T* mag, const T* phase, T* reOut, T* imOut, unsigned n)                     \
    {                                                                                                        \
        polarToCart(mag, phase, reOut, imOut, n);                                                            \
    }                                                                                                        \
    void vZYL_vRect(const T* mag, const T* phase, T* reOut, T* imOut, unsigned n)                            \
    {                                                                                                        \
        polarToCart(mag, phase, reOut, imOut, n);                                                            \
    }

// The type also selects the magnitudeInPlace overload, so shared arrays in vZYL_vCartToPolar use
// the estimate for float and the exact root for double. An expansion for a further type would need
// an overload of its own.
QV_COMPLEX_FUNCTIONS(float)
QV_COMPLEX_FUNCTIONS(double)
