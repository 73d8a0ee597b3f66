// Strided copies, conversions, clearing, filling and reversing in plain loops; unit strides take a
// separate loop the compiler can vectorise. Unit-stride conversions to integers use the SSE2
// conversion instructions (rounding by the thread's rounding mode, nearest by default, or truncating),
// with the out-of-range and NaN lanes mended to the saturated results the scalar path gives.
#include "platform/accelerate/ArrayConvert.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace accel
{
namespace
{

// Saturating conversion of an already integral value (or NaN) to I: C++ leaves out-of-range
// conversions undefined, so the bounds are checked first.
template <typename I, typename T> I saturate(T v) noexcept
{
    if (!(v == v))
        return 0;
    if (v >= T(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    if (v <= T(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    return I(v);
}

template <typename In, typename Out, class F>
void mapStrided(const In* in, long inStride, Out* out, long outStride, unsigned long n, F f) noexcept
{
    if (inStride == 1 && outStride == 1)
    {
        for (unsigned long i = 0; i < n; ++i)
            out[i] = f(in[i]);
        return;
    }
    for (unsigned long i = 0; i < n; ++i)
        out[long(i) * outStride] = f(in[long(i) * inStride]);
}

// Four floats to four ints with the scalar path's saturation: the instruction gives INT_MIN for
// every lane out of range or NaN, so lanes at or above 2^31 become INT_MAX and NaN lanes 0.
template <bool Truncate> __m128i floatsToInts(__m128 x) noexcept
{
    const __m128i r = Truncate ? _mm_cvttps_epi32(x) : _mm_cvtps_epi32(x);
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(x, _mm_set1_ps(2147483648.0f)));
    const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(x, x));
    const __m128i saturated =
        _mm_or_si128(_mm_andnot_si128(high, r), _mm_and_si128(high, _mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_si128(nan, saturated);
}

// Two doubles to two ints (in the low lanes), saturating in the same way.
template <bool Truncate> __m128i doublesToInts(__m128d x) noexcept
{
    const __m128i r = Truncate ? _mm_cvttpd_epi32(x) : _mm_cvtpd_epi32(x);
    const __m128d highD = _mm_cmpge_pd(x, _mm_set1_pd(2147483647.5));
    const __m128d nanD = _mm_cmpunord_pd(x, x);
    // Narrow the 64-bit masks to the two low 32-bit lanes.
    const __m128i high = _mm_shuffle_epi32(_mm_castpd_si128(highD), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i nan = _mm_shuffle_epi32(_mm_castpd_si128(nanD), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i saturated =
        _mm_or_si128(_mm_andnot_si128(high, r), _mm_and_si128(high, _mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_si128(nan, saturated);
}

// Unit-stride conversion of the leading elements to int (or, through the saturating pack, to short);
// returns how many it converted, the rest is left to the scalar loop.
template <bool Truncate, typename T, typename I>
unsigned long convertBlocks(const T* in, I* out, unsigned long n) noexcept
{
    unsigned long i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m128i lo, hi;
        if constexpr (sizeof(T) == 4)
        {
            lo = floatsToInts<Truncate>(_mm_loadu_ps(in + i));
            hi = floatsToInts<Truncate>(_mm_loadu_ps(in + i + 4));
        }
        else
        {
            lo = _mm_unpacklo_epi64(doublesToInts<Truncate>(_mm_loadu_pd(in + i)),
                                    doublesToInts<Truncate>(_mm_loadu_pd(in + i + 2)));
            hi = _mm_unpacklo_epi64(doublesToInts<Truncate>(_mm_loadu_pd(in + i + 4)),
                                    doublesToInts<Truncate>(_mm_loadu_pd(in + i + 6)));
        }
        if constexpr (sizeof(I) == 4)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), hi);
        }
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(lo, hi));
    }
    return i;
}

template <bool Truncate, typename T, typename I>
void realToInteger(const T* in, long inStride, I* out, long outStride, unsigned long n) noexcept
{
    unsigned long done = 0;
    if (inStride == 1 && outStride == 1)
        done = convertBlocks<Truncate>(in, out, n);
    mapStrided(in + long(done) * inStride, inStride, out + long(done) * outStride, outStride, n - done,
               [](T v) { return saturate<I>(Truncate ? std::trunc(v) : std::nearbyint(v)); });
}

} // namespace

template <typename T> void copyStrided(int n, const T* x, int incX, T* y, int incY) noexcept
{
    if (n <= 0)
        return;
    long ix = incX < 0 ? long(1 - n) * incX : 0;
    long iy = incY < 0 ? long(1 - n) * incY : 0;
    for (int i = 0; i < n; ++i, ix += incX, iy += incY)
        y[iy] = x[ix];
}

template <typename T>
void intToReal(const int* in, long inStride, T* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](int v) { return T(v); });
}

template <typename T>
void realToIntTruncate(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept
{
    realToInteger<true>(in, inStride, out, outStride, n);
}

template <typename T>
void realToIntRound(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept
{
    realToInteger<false>(in, inStride, out, outStride, n);
}

template <typename T>
void realToShortTruncate(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept
{
    realToInteger<true>(in, inStride, out, outStride, n);
}

template <typename T>
void realToShortRound(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept
{
    realToInteger<false>(in, inStride, out, outStride, n);
}

void doubleToFloat(const double* in, long inStride, float* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](double v) { return float(v); });
}

void floatToDouble(const float* in, long inStride, double* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](float v) { return double(v); });
}

template <typename T> void clearStrided(T* p, long stride, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        p[long(i) * stride] = T(0);
}

void fillInt(int value, int* p, long stride, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i)
        p[long(i) * stride] = value;
}

template <typename T> void reverseInPlace(T* p, long stride, unsigned long n) noexcept
{
    if (n < 2)
        return;
    long lo = 0, hi = long(n - 1) * stride;
    for (unsigned long k = 0; k < n / 2; ++k, lo += stride, hi -= stride)
    {
        const T t = p[lo];
        p[lo] = p[hi];
        p[hi] = t;
    }
}

#define QUANDREL_ACCEL_CONVERT(T)                                                                            \
    template void copyStrided<T>(int, const T*, int, T*, int) noexcept;                                      \
    template void intToReal<T>(const int*, long, T*, long, unsigned long) noexcept;                          \
    template void realToIntTruncate<T>(const T*, long, int*, long, unsigned long) noexcept;                  \
    template void realToIntRound<T>(const T*, long, int*, long, unsigned long) noexcept;                     \
    template void realToShortTruncate<T>(const T*, long, short*, long, unsigned long) noexcept;              \
    template void realToShortRound<T>(const T*, long, short*, long, unsigned long) noexcept;                 \
    template void clearStrided<T>(T*, long, unsigned long) noexcept;                                         \
    template void reverseInPlace<T>(T*, long, unsigned long) noexcept;
QUANDREL_ACCEL_CONVERT(float)
QUANDREL_ACCEL_CONVERT(double)
#undef QUANDREL_ACCEL_CONVERT

} // namespace accel
