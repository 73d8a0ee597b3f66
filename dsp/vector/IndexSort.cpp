// The baseline-compiled index sort of the kernel sets.
#include "dsp/vector/IndexSort.h"

#include <algorithm>

namespace
{
template <typename T> void sortBy(const T* values, int* index, unsigned n, bool ascending)
{
    const auto before = [values, ascending](int a, int b)
    {
        const T x = values[a], y = values[b];
        // Only NaN differs from itself: a number goes before a NaN key, two NaNs tie, and a NaN x
        // against a number falls through to a comparison that is false in either direction.
        if (y != y)
            return x == x;
        return ascending ? x < y : x > y;
    };
    std::sort(index, index + n, before);
}
} // namespace

void quandrel::simd::sortIndices(const float* values, int* index, unsigned n, bool ascending)
{
    sortBy(values, index, n, ascending);
}

void quandrel::simd::sortIndices(const double* values, int* index, unsigned n, bool ascending)
{
    sortBy(values, index, n, ascending);
}
