// Strided copies, conversions, clearing, filling and reversing in plain loops; unit strides take a
// separate loop the compiler can vectorise.
#include "platform/accelerate/ArrayConvert.h"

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

template <typename T> void intToReal(const int* in, long inStride, T* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](int v) { return T(v); });
}

template <typename T>
void realToIntTruncate(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](T v) { return saturate<int>(std::trunc(v)); });
}

template <typename T>
void realToIntRound(const T* in, long inStride, int* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](T v) { return saturate<int>(std::nearbyint(v)); });
}

template <typename T>
void realToShortTruncate(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](T v) { return saturate<short>(std::trunc(v)); });
}

template <typename T>
void realToShortRound(const T* in, long inStride, short* out, long outStride, unsigned long n) noexcept
{
    mapStrided(in, inStride, out, outStride, n, [](T v) { return saturate<short>(std::nearbyint(v)); });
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

#define QUANDREL_ACCEL_CONVERT(T)                                                                             \
    template void copyStrided<T>(int, const T*, int, T*, int) noexcept;                                        \
    template void intToReal<T>(const int*, long, T*, long, unsigned long) noexcept;                            \
    template void realToIntTruncate<T>(const T*, long, int*, long, unsigned long) noexcept;                    \
    template void realToIntRound<T>(const T*, long, int*, long, unsigned long) noexcept;                       \
    template void realToShortTruncate<T>(const T*, long, short*, long, unsigned long) noexcept;                \
    template void realToShortRound<T>(const T*, long, short*, long, unsigned long) noexcept;                   \
    template void clearStrided<T>(T*, long, unsigned long) noexcept;                                           \
    template void reverseInPlace<T>(T*, long, unsigned long) noexcept;
QUANDREL_ACCEL_CONVERT(float)
QUANDREL_ACCEL_CONVERT(double)
#undef QUANDREL_ACCEL_CONVERT

} // namespace accel
