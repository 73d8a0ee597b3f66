// Exported reductions and running values: sums, means, extremes and positions through the platform
// reduction layer or the kernel set, the zero and equality tests and the running maxima as own loops.
// Running sums and maxima write nothing for counts too small to hold their first elements.
#include "dsp/vector/vZYL.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayReduce.h"

#include <cmath>

namespace
{

// First occurrence: a forward scan. Last occurrence: a backward scan from a[n - 1] with stride -1,
// whose reported position (minus the steps taken) is added to n - 1. An empty array reports 0.
template <typename T, class Scan>
void extremeIndex(const T* a, T* r, int* index, vZYL_Index_Location location, unsigned n, Scan scan)
{
    long position = 0;
    if (location == 0 || n == 0)
        scan(a, 1L, r, &position, n);
    else
    {
        scan(a + (n - 1), -1L, r, &position, n);
        position += long(n) - 1;
    }
    *index = int(position);
}

template <typename T> bool countsAsZero(T v)
{
    return !(v < T(0) || v > T(0));
}

template <typename T> bool allZero(const T* a, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (!countsAsZero(a[i]))
            return false;
    return true;
}

template <typename T> bool allEqual(const T* a, const T* b, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (a[i] < b[i] || a[i] > b[i])
            return false;
    return true;
}

template <typename T> void prefixSumInPlace(T* p, unsigned n)
{
    // The platform's running sum leaves out its first input; folding p[0] into p[1] first and
    // restoring p[0] afterwards gives the inclusive prefix sum. Fewer than two elements are already
    // their own prefix sums.
    if (n < 2)
        return;
    const T first = p[0];
    p[1] = p[1] + p[0];
    accel::runningSum(p, T(1), p, n);
    p[0] = first;
}

// Forward, the plain maximum keeps the earlier value only when it is greater (a NaN input passes
// through), the magnitude form takes the new value only when it is greater (a NaN is passed over).
// Backward both take the new value only when it is greater.
template <bool NewWinsForward, typename T, class Key>
void runningMax(const T* a, T* out, unsigned n, bool reverse, Key key)
{
    if (n == 0)
        return;
    if (!reverse)
    {
        out[0] = key(a[0]);
        for (unsigned i = 1; i < n; ++i)
        {
            const T v = key(a[i]);
            if constexpr (NewWinsForward)
                out[i] = v > out[i - 1] ? v : out[i - 1];
            else
                out[i] = out[i - 1] > v ? out[i - 1] : v;
        }
    }
    else
    {
        out[n - 1] = key(a[n - 1]);
        for (unsigned i = n - 1; i-- > 0;)
        {
            const T v = key(a[i]);
            out[i] = v > out[i + 1] ? v : out[i + 1];
        }
    }
}

const auto identity = [](auto x) { return x; };
const auto magnitude = [](auto x) { return std::fabs(x); };

} // namespace

void vZYL_sum(const float* a, float* r, unsigned n)
{
    *r = accel::sumOf(a, n);
}
void vZYL_sum(const double* a, double* r, unsigned n)
{
    *r = accel::sumOf(a, n);
}

void vZYL_sumSq(const float* a, float* r, unsigned n)
{
    wrapper->sumSq(a, r, n);
}
void vZYL_sumSq(const double* a, double* r, unsigned n)
{
    wrapper->sumSq(a, r, n);
}

void vZYL_mean(const float* a, float* r, unsigned n)
{
    *r = accel::meanOf(a, n);
}
void vZYL_mean(const double* a, double* r, unsigned n)
{
    *r = accel::meanOf(a, n);
}

void vZYL_meanSq(const float* a, float* r, unsigned n)
{
    wrapper->meanSq(a, r, n);
}
void vZYL_meanSq(const double* a, double* r, unsigned n)
{
    wrapper->meanSq(a, r, n);
}

void vZYL_rms(const float* a, float* r, unsigned n)
{
    *r = accel::rmsOf(a, n);
}
void vZYL_rms(const double* a, double* r, unsigned n)
{
    *r = accel::rmsOf(a, n);
}

void vZYL_max(const float* a, float* r, unsigned n)
{
    *r = accel::maxOf(a, n);
}
void vZYL_max(const double* a, double* r, unsigned n)
{
    *r = accel::maxOf(a, n);
}
void vZYL_min(const float* a, float* r, unsigned n)
{
    *r = accel::minOf(a, n);
}
void vZYL_min(const double* a, double* r, unsigned n)
{
    *r = accel::minOf(a, n);
}

void vZYL_maxMag(const float* a, float* r, unsigned n)
{
    *r = accel::maxMagOf(a, n);
}
void vZYL_maxMag(const double* a, double* r, unsigned n)
{
    *r = accel::maxMagOf(a, n);
}

void vZYL_maxIndex(const float* a, float* r, int* index, vZYL_Index_Location location, unsigned n)
{
    extremeIndex(a, r, index, location, n, accel::maxWithIndex<float>);
}
void vZYL_maxIndex(const double* a, double* r, int* index, vZYL_Index_Location location, unsigned n)
{
    extremeIndex(a, r, index, location, n, accel::maxWithIndex<double>);
}
void vZYL_maxMagIndex(const float* a, float* r, int* index, vZYL_Index_Location location, unsigned n)
{
    extremeIndex(a, r, index, location, n, accel::maxMagWithIndex<float>);
}
void vZYL_maxMagIndex(const double* a, double* r, int* index, vZYL_Index_Location location, unsigned n)
{
    extremeIndex(a, r, index, location, n, accel::maxMagWithIndex<double>);
}

void vZYL_minIndex(const float* a, float* r, int* index, unsigned n)
{
    extremeIndex(a, r, index, vZYL_Index_First, n, accel::minWithIndex<float>);
}
void vZYL_minIndex(const double* a, double* r, int* index, unsigned n)
{
    extremeIndex(a, r, index, vZYL_Index_First, n, accel::minWithIndex<double>);
}

void vZYL_dotProduct(const float* a, const float* b, float* r, unsigned n)
{
    wrapper->dotProduct(a, b, r, n);
}
void vZYL_dotProduct(const double* a, const double* b, double* r, unsigned n)
{
    wrapper->dotProduct(a, b, r, n);
}

void vZYL_dotProduct2(const float* a, const float* b, const float* c, float* r1, float* r2, unsigned n)
{
    wrapper->dotProduct2(a, b, c, r1, r2, n);
}
void vZYL_dotProduct2(const double* a, const double* b, const double* c, double* r1, double* r2, unsigned n)
{
    wrapper->dotProduct2(a, b, c, r1, r2, n);
}

bool vZYL_isZero(const float* a, unsigned n)
{
    return allZero(a, n);
}
bool vZYL_isZero(const double* a, unsigned n)
{
    return allZero(a, n);
}

bool vZYL_equals(const float* a, const float* b, unsigned n)
{
    return allEqual(a, b, n);
}
bool vZYL_equals(const double* a, const double* b, unsigned n)
{
    return allEqual(a, b, n);
}

void vZYL_vRunningSum(const float* a, float s, float* out, unsigned n)
{
    accel::runningSum(a, s, out, n);
}
void vZYL_vRunningSum(const double* a, double s, double* out, unsigned n)
{
    accel::runningSum(a, s, out, n);
}

void vZYL_vrsumMod(float* p, unsigned n)
{
    prefixSumInPlace(p, n);
}
void vZYL_vrsumMod(double* p, unsigned n)
{
    prefixSumInPlace(p, n);
}

void vZYL_vRunningMax(const float* a, float* out, unsigned n, bool reverse)
{
    runningMax<false>(a, out, n, reverse, identity);
}
void vZYL_vRunningMax(const double* a, double* out, unsigned n, bool reverse)
{
    runningMax<false>(a, out, n, reverse, identity);
}

void vZYL_vRunningMaxMag(const float* a, float* out, unsigned n, bool reverse)
{
    runningMax<true>(a, out, n, reverse, magnitude);
}
void vZYL_vRunningMaxMag(const double* a, double* out, unsigned n, bool reverse)
{
    runningMax<true>(a, out, n, reverse, magnitude);
}

void vZYL_vSlideWinSum(const float* a, float* out, unsigned n, unsigned window)
{
    accel::slidingWindowSum(a, out, n, window);
}
void vZYL_vSlideWinSum(const double* a, double* out, unsigned n, unsigned window)
{
    accel::slidingWindowSum(a, out, n, window);
}
