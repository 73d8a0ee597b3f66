// Reductions and running values in plain loops. Sums keep eight partial sums so that the additions
// pipeline without reassociation by the compiler; the partials are combined as a tree of pairs.
#include "platform/accelerate/ArrayReduce.h"

#include <cmath>
#include <limits>

namespace accel
{
namespace
{

// Element i is added to partial i % 8, so for n = 10 p[0] holds terms 0 and 8. The result can
// differ in its last bits from a left-to-right sum. An empty array gives 0.
template <typename T, class Term> T sumTerms(const T* a, unsigned long n, Term term) noexcept
{
    T p[8] = {};
    unsigned long i = 0;
    for (; i + 8 <= n; i += 8)
        for (unsigned k = 0; k < 8; ++k)
            p[k] += term(a[i + k]);
    // At most seven elements remain, so k stays inside p.
    for (unsigned k = 0; i < n; ++i, ++k)
        p[k] += term(a[i]);
    // The parentheses fix the order of the additions; regrouping them changes the rounding.
    return ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
}

// The extreme of key(x) over n contiguous elements by `better` (start when none beats it), in eight
// independent lanes the compiler can keep in vector registers. Only the value is used: which of two
// equal elements (+0 and -0) a lane keeps does not matter to the position search below.
template <typename T, class Key, class Better>
T extremeValue(const T* a, T start, Key key, Better better, unsigned long n) noexcept
{
    // Each lane begins at start, so lanes that receive no element when n is below 8 cannot affect
    // the result.
    T p[8];
    for (unsigned k = 0; k < 8; ++k)
        p[k] = start;
    unsigned long i = 0;
    for (; i + 8 <= n; i += 8)
        for (unsigned k = 0; k < 8; ++k)
        {
            const T v = key(a[i + k]);
            // A NaN loses every ordered comparison, so with the comparisons passed in this file it
            // is skipped and the lane keeps its value.
            p[k] = better(v, p[k]) ? v : p[k];
        }
    // The leftovers all go to lane 0; the order in which elements are compared does not affect the
    // extreme value.
    for (; i < n; ++i)
    {
        const T v = key(a[i]);
        p[0] = better(v, p[0]) ? v : p[0];
    }
    T best = p[0];
    for (unsigned k = 1; k < 8; ++k)
        best = better(p[k], best) ? p[k] : best;
    return best;
}

// The element a scan of a[i * stride] keeping the first that beats the current best would keep: the
// first, in scan order, equal to the extreme; start and position 0 when no element beats start.
template <typename T, class Key, class Better>
void extremeWithIndex(const T* a, long stride, T start, Key key, Better better, T* value, long* position,
                      unsigned long n) noexcept
{
    *value = start;
    *position = 0;
    // The outputs are already set, so an empty array reports start and position 0.
    if (n == 0)
        return;
    T best;
    // For stride -1 the elements occupy a[-(n - 1)] to a[0], so the block search runs forwards
    // from the lowest address: n = 4 begins at a - 3. Visiting them in the opposite order is
    // harmless because only the value is taken here.
    if (stride == 1 || stride == -1)
        best = extremeValue(stride == 1 ? a : a - long(n - 1), start, key, better, n);
    else
    {
        best = start;
        for (unsigned long i = 0; i < n; ++i)
        {
            const T v = key(a[long(i) * stride]);
            best = better(v, best) ? v : best;
        }
    }
    // Nothing beat start: for example all elements are NaN, or a maximum is sought and all are
    // -infinity. Past this point best is the key of some element, so the scan below finds a match.
    if (!better(best, start))
        return;
    // Scanning again from i = 0 makes the earliest of equal elements win: 1, 5, 5 at stride 1
    // reports position 1. The position is an offset from a, not an element count, so the third
    // element at stride 2 is reported as 4, and negative strides give negative positions.
    for (unsigned long i = 0; i < n; ++i)
    {
        const T v = key(a[long(i) * stride]);
        if (v == best)
        {
            *value = v;
            *position = long(i) * stride;
            return;
        }
    }
}

} // namespace

template <typename T> T sumOf(const T* a, unsigned long n) noexcept
{
    return sumTerms(a, n, [](T x) { return x; });
}

// An empty array gives 0 / 0, which is NaN; rmsOf behaves the same way.
template <typename T> T meanOf(const T* a, unsigned long n) noexcept
{
    return sumOf(a, n) / T(n);
}

// The squares are formed in T, so large inputs can overflow to infinity before the division.
// Inputs 3 and 4 give the root of 12.5.
template <typename T> T rmsOf(const T* a, unsigned long n) noexcept
{
    return std::sqrt(sumTerms(a, n, [](T x) { return x * x; }) / T(n));
}

template <typename T> T maxOf(const T* a, unsigned long n) noexcept
{
    // This is also the result for an empty or all-NaN array, since a NaN never compares greater.
    T best = -std::numeric_limits<T>::infinity();
    for (unsigned long i = 0; i < n; ++i)
        best = a[i] > best ? a[i] : best;
    return best;
}

template <typename T> T minOf(const T* a, unsigned long n) noexcept
{
    T best = std::numeric_limits<T>::infinity();
    for (unsigned long i = 0; i < n; ++i)
        best = a[i] < best ? a[i] : best;
    return best;
}

// Starting from 0 makes an empty array give 0. The sign of the largest element is lost: -7 and 3
// give 7.
template <typename T> T maxMagOf(const T* a, unsigned long n) noexcept
{
    T best = T(0);
    for (unsigned long i = 0; i < n; ++i)
    {
        const T m = std::fabs(a[i]);
        best = m > best ? m : best;
    }
    return best;
}

template <typename T>
void maxWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept
{
    extremeWithIndex(
        a, stride, -std::numeric_limits<T>::infinity(), [](T x) { return x; }, [](T v, T b) { return v > b; },
        value, position, n);
}

// The value reported is the magnitude, not the signed element; the caller can read the sign at
// a[*position]. An array of zeros never beats the start of 0 and so reports position 0.
template <typename T>
void maxMagWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept
{
    extremeWithIndex(
        a, stride, T(0), [](T x) { return std::fabs(x); }, [](T v, T b) { return v > b; }, value, position,
        n);
}

template <typename T>
void minWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept
{
    extremeWithIndex(
        a, stride, std::numeric_limits<T>::infinity(), [](T x) { return x; }, [](T v, T b) { return v < b; },
        value, position, n);
}

// a[0] never enters the sum: 5, 1, 2 with scale 2 give 0, 2, 6. Each a[i] is read before out[i] is
// written, so out may be a.
template <typename T> void runningSum(const T* a, T scale, T* out, unsigned long n) noexcept
{
    if (n == 0)
        return;
    T s = T(0);
    out[0] = s;
    for (unsigned long i = 1; i < n; ++i)
    {
        s = s + scale * a[i];
        out[i] = s;
    }
}

// Reads n + window - 1 elements of a, not n: 1, 2, 3, 4 with n = 3 and window = 2 give 3, 5, 7.
// out must not be a, because out[i - 1] is written before a[i - 1] is subtracted.
template <typename T>
void slidingWindowSum(const T* a, T* out, unsigned long n, unsigned long window) noexcept
{
    if (n == 0)
        return;
    // An empty window sums to zero without reading a; the update below would add and subtract a[i
    // - 1] instead.
    if (window == 0)
    {
        for (unsigned long i = 0; i < n; ++i)
            out[i] = T(0);
        return;
    }
    T s = T(0);
    for (unsigned long k = 0; k < window; ++k)
        s += a[k];
    out[0] = s;
    for (unsigned long i = 1; i < n; ++i)
    {
        // Each step costs one addition and one subtraction whatever the window length. Rounding
        // carries over from step to step, so results may differ slightly from summing each window
        // afresh.
        s = s + a[i + window - 1] - a[i - 1];
        out[i] = s;
    }
}

// Callers in other source files link against these instantiations, so a new reduction has to be
// listed here for both types.
#define QUANDREL_ACCEL_REDUCE(T)                                                                             \
    template T sumOf<T>(const T*, unsigned long) noexcept;                                                   \
    template T meanOf<T>(const T*, unsigned long) noexcept;                                                  \
    template T rmsOf<T>(const T*, unsigned long) noexcept;                                                   \
    template T maxOf<T>(const T*, unsigned long) noexcept;                                                   \
    template T minOf<T>(const T*, unsigned long) noexcept;                                                   \
    template T maxMagOf<T>(const T*, unsigned long) noexcept;                                                \
    template void maxWithIndex<T>(const T*, long, T*, long*, unsigned long) noexcept;                        \
    template void maxMagWithIndex<T>(const T*, long, T*, long*, unsigned long) noexcept;                     \
    template void minWithIndex<T>(const T*, long, T*, long*, unsigned long) noexcept;                        \
    template void runningSum<T>(const T*, T, T*, unsigned long) noexcept;                                    \
    template void slidingWindowSum<T>(const T*, T*, unsigned long, unsigned long) noexcept;
QUANDREL_ACCEL_REDUCE(float)
QUANDREL_ACCEL_REDUCE(double)
#undef QUANDREL_ACCEL_REDUCE

} // namespace accel
