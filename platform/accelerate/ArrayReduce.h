// Reductions and running values of the platform's vector library over float and double: sums, mean,
// root mean square, extremes with their positions, running and sliding-window sums.
//
// Element i of a strided input sits at a[i * stride]; a negative stride walks backwards from a. A
// position is reported in the platform's way: the scan offset of the element times the stride, so a
// forward scan reports the array index and a scan with stride -1 reports minus the number of steps.
#pragma once

namespace accel
{

/** Sum of the n elements (eight partial sums, combined pairwise; 0 for n = 0). */
template <typename T> T sumOf(const T* a, unsigned long n) noexcept;

/** sumOf / n (0 / 0, a NaN, for n = 0). */
template <typename T> T meanOf(const T* a, unsigned long n) noexcept;

/** sqrt(sum of squares / n) (NaN for n = 0). */
template <typename T> T rmsOf(const T* a, unsigned long n) noexcept;

/** Largest value (-infinity for n = 0); NaNs are passed over. */
template <typename T> T maxOf(const T* a, unsigned long n) noexcept;

/** Smallest value (+infinity for n = 0); NaNs are passed over. */
template <typename T> T minOf(const T* a, unsigned long n) noexcept;

/** Largest magnitude (0 for n = 0). */
template <typename T> T maxMagOf(const T* a, unsigned long n) noexcept;

/** The extreme in scan order with its position (see above). Ties keep the first element met in the
    scan; NaNs are passed over. When no element beats the start value (-infinity for the maxima,
    0 for the magnitude, +infinity for the minimum), as for n = 0, the value is the start value and
    the position 0. */
template <typename T>
void maxWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept;
template <typename T>
void maxMagWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept;
template <typename T>
void minWithIndex(const T* a, long stride, T* value, long* position, unsigned long n) noexcept;

/** out[0] = 0, out[i] = out[i-1] + scale * a[i] for 0 < i < n (a[0] is not read). out may be a. */
template <typename T> void runningSum(const T* a, T scale, T* out, unsigned long n) noexcept;

/** out[i] = a[i] + ... + a[i + window - 1] for i < n; a holds n + window - 1 elements. The first sum is
    formed directly, later ones by adding the entering and subtracting the leaving element. A window of
    0 gives zeros. */
template <typename T>
void slidingWindowSum(const T* a, T* out, unsigned long n, unsigned long window) noexcept;

} // namespace accel
