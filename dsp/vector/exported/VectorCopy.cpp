// Exported copying, converting, clearing and filling: block copies and clears through the C library,
// conversions and strided forms through the platform conversion layer, fills through the kernel set.
#include "dsp/vector/vZYL.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayConvert.h"

#include <cstring>

namespace
{
// Moves, converts and fills arrays, choosing the route by element type and layout. Contiguous
// copies and clears of one type become byte operations in the small templates here, which skip the
// C library call when n is 0 because it requires valid pointers even for zero bytes. Conversions
// and strided forms go to accel, except short to real, which is a plain loop. Float and double
// fills and swaps use the shared wrapper, which must be set up first.
template <typename T> void blockCopy(const T* src, T* dst, unsigned n)
{
    if (n != 0)
        std::memcpy(dst, src, std::size_t(n) * sizeof(T));
}

// Clearing bytes works for these types because all-zero bits are 0 for integers and +0.0 for IEEE
// floating point.
template <typename T> void blockClear(T* p, unsigned n)
{
    if (n != 0)
        std::memset(p, 0, std::size_t(n) * sizeof(T));
}

// Serves element types wider than a byte, where memset could only repeat one byte value through
// the whole element.
template <typename T> void storeLoop(T* p, T value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        p[i] = value;
}

template <typename T> void toInt(const T* src, int* dst, unsigned n, vZYL_RoundingMode mode)
{
    // Mode 0 drops the fraction, so 2.7 becomes 2 and -2.7 becomes -2; every other mode value
    // takes the rounding routine, which makes them 3 and -3.
    if (mode == 0)
        accel::realToIntTruncate(src, 1, dst, 1, n);
    else
        accel::realToIntRound(src, 1, dst, 1, n);
}

template <typename T> void toShort(const T* src, short* dst, unsigned n, vZYL_RoundingMode mode)
{
    if (mode == 0)
        accel::realToShortTruncate(src, 1, dst, 1, n);
    else
        accel::realToShortRound(src, 1, dst, 1, n);
}

template <typename T> void fromShort(const short* src, T* dst, unsigned n)
{
    // Exact for both targets, since a 16-bit integer fits in the 24-bit significand of a float.
    for (unsigned i = 0; i < n; ++i)
        dst[i] = T(src[i]);
}
} // namespace

// The same-type copies rest on memcpy, so source and destination must not overlap; vZYL_vMove is
// the form for that.
void vZYL_vCopy(const bool* src, bool* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const char* src, char* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const short* src, short* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const int* src, int* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const unsigned int* src, unsigned int* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const unsigned long* src, unsigned long* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const float* src, float* dst, unsigned n)
{
    blockCopy(src, dst, n);
}
void vZYL_vCopy(const double* src, double* dst, unsigned n)
{
    blockCopy(src, dst, n);
}

void vZYL_vCopy(const float* src, unsigned srcStride, float* dst, unsigned dstStride, unsigned n)
{
    // The routine takes its count first and uses int throughout, so count and strides must not
    // exceed INT_MAX.
    accel::copyStrided(int(n), src, int(srcStride), dst, int(dstStride));
}
void vZYL_vCopy(const double* src, unsigned srcStride, double* dst, unsigned dstStride, unsigned n)
{
    accel::copyStrided(int(n), src, int(srcStride), dst, int(dstStride));
}

void vZYL_vCopy(const int* src, float* dst, unsigned n)
{
    // A float holds integers exactly only up to 16777216 in magnitude; 16777217 becomes 16777216.
    // The double overload is exact for every 32-bit int.
    accel::intToReal(src, 1, dst, 1, n);
}
void vZYL_vCopy(const int* src, double* dst, unsigned n)
{
    accel::intToReal(src, 1, dst, 1, n);
}
void vZYL_vCopy(const int* src, int srcStride, float* dst, int dstStride, unsigned n)
{
    accel::intToReal(src, srcStride, dst, dstStride, n);
}
void vZYL_vCopy(const int* src, int srcStride, double* dst, int dstStride, unsigned n)
{
    accel::intToReal(src, srcStride, dst, dstStride, n);
}

void vZYL_vCopy(const float* src, int* dst, unsigned n, vZYL_RoundingMode mode)
{
    toInt(src, dst, n, mode);
}
void vZYL_vCopy(const double* src, int* dst, unsigned n, vZYL_RoundingMode mode)
{
    toInt(src, dst, n, mode);
}
void vZYL_vCopy(const float* src, short* dst, unsigned n, vZYL_RoundingMode mode)
{
    toShort(src, dst, n, mode);
}
void vZYL_vCopy(const double* src, short* dst, unsigned n, vZYL_RoundingMode mode)
{
    toShort(src, dst, n, mode);
}

// The strided form has no mode parameter and truncates in every case, like mode 0 of the
// contiguous form.
void vZYL_vCopy(const float* src, int srcStride, int* dst, int dstStride, unsigned n)
{
    accel::realToIntTruncate(src, srcStride, dst, dstStride, n);
}
void vZYL_vCopy(const double* src, int srcStride, int* dst, int dstStride, unsigned n)
{
    accel::realToIntTruncate(src, srcStride, dst, dstStride, n);
}

void vZYL_vCopy(const double* src, float* dst, unsigned n)
{
    accel::doubleToFloat(src, 1, dst, 1, n);
}
void vZYL_vCopy(const float* src, double* dst, unsigned n)
{
    accel::floatToDouble(src, 1, dst, 1, n);
}

void vZYL_vCopy(const short* src, float* dst, unsigned n)
{
    fromShort(src, dst, n);
}
void vZYL_vCopy(const short* src, double* dst, unsigned n)
{
    fromShort(src, dst, n);
}

void vZYL_vClr(char* p, unsigned n)
{
    blockClear(p, n);
}
void vZYL_vClr(short* p, unsigned n)
{
    blockClear(p, n);
}
void vZYL_vClr(int* p, unsigned n)
{
    blockClear(p, n);
}
void vZYL_vClr(unsigned int* p, unsigned n)
{
    blockClear(p, n);
}
void vZYL_vClr(float* p, unsigned n)
{
    blockClear(p, n);
}
void vZYL_vClr(double* p, unsigned n)
{
    blockClear(p, n);
}

void vZYL_vClr(float* p, int stride, unsigned n)
{
    // Only the elements on the stride are zeroed; those between them keep their values, which a
    // memset over the range would not allow.
    accel::clearStrided(p, stride, n);
}
void vZYL_vClr(double* p, int stride, unsigned n)
{
    accel::clearStrided(p, stride, n);
}

void vZYL_vFill(float* p, float value, unsigned n)
{
    wrapper->vFill(p, value, n);
}
void vZYL_vFill(double* p, double value, unsigned n)
{
    wrapper->vFill(p, value, n);
}
void vZYL_vFill(int* p, int value, unsigned n)
{
    // The value comes before the pointer here, the reverse of this function's own order, and the 1
    // is the stride.
    accel::fillInt(value, p, 1, n);
}
void vZYL_vFill(unsigned int* p, unsigned int value, unsigned n)
{
    storeLoop(p, value, n);
}
void vZYL_vFill(short* p, short value, unsigned n)
{
    storeLoop(p, value, n);
}
void vZYL_vFill(char* p, char value, unsigned n)
{
    if (n != 0)
        std::memset(p, static_cast<unsigned char>(value), n);
}

// Handles overlapping ranges, such as shifting a buffer by one with dst = src + 1, where memcpy
// would be undefined.
void vZYL_vMove(const float* src, float* dst, unsigned n)
{
    if (n != 0)
        std::memmove(dst, src, std::size_t(n) * sizeof(float));
}
void vZYL_vMove(const double* src, double* dst, unsigned n)
{
    if (n != 0)
        std::memmove(dst, src, std::size_t(n) * sizeof(double));
}

void vZYL_vSwap(float* a, float* b, unsigned n)
{
    wrapper->vSwap(a, b, n);
}
void vZYL_vSwap(double* a, double* b, unsigned n)
{
    wrapper->vSwap(a, b, n);
}

void vZYL_vReverse(float* p, unsigned n)
{
    // The 1 is the stride, so neighbouring elements are reversed; the array is both input and
    // output.
    accel::reverseInPlace(p, 1, n);
}
void vZYL_vReverse(double* p, unsigned n)
{
    accel::reverseInPlace(p, 1, n);
}
