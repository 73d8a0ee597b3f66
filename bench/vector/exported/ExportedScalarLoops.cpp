// The scalar loops, with the vectoriser switched off for this file alone.
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

#include "bench/vector/exported/ExportedScalarLoops.h"

#include <cmath>

namespace exported_scalar
{
// Supplies the expected output and the baseline time for the exported vector functions. The
// functions are stateless and write to caller-owned arrays or return a single value. Most handle
// elements independently, while the sums, the running maximum and the sliding window combine
// several inputs.
void div(const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] / b[i];
}
void sqrt(const float* a, float* out, unsigned n)
{
    // The std:: prefix is needed because the function's own name hides the library one.
    for (unsigned i = 0; i < n; ++i)
        out[i] = std::sqrt(a[i]);
}
void invSqrt(const float* a, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = 1.0f / std::sqrt(a[i]);
}
void abs(const float* a, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = std::fabs(a[i]);
}
void add(const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}
// s = 1 gives a and s = 0 gives b, up to rounding.
void crossfade(const float* a, const float* b, float s, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = b[i] + s * (a[i] - b[i]);
}
void mulOneMinus(const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] * (1.0f - b[i]);
}
// lrint follows the current rounding mode; under the default, 2.5 becomes 2 and 3.5 becomes 4.
void toIntRounded(const float* a, int* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = int(std::lrint(a[i]));
}
void fromInt(const int* a, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = float(a[i]);
}
float sum(const float* a, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i];
    return s;
}
float rms(const float* a, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * a[i];
    return std::sqrt(s / float(n));
}
// Reads a[0] before the loop, so the input needs at least one element. Inputs 1, 3, 2 give 1, 3,
// 3.
void runningMax(const float* a, float* out, unsigned n)
{
    float m = a[0];
    for (unsigned i = 0; i < n; ++i)
        out[i] = m = a[i] > m ? a[i] : m;
}
// Looks forward from i, so a must hold n + window - 1 elements. Each window is summed afresh, so
// no rounding error carries over from one output to the next.
void slideWinSum(const float* a, float* out, unsigned n, unsigned window)
{
    for (unsigned i = 0; i < n; ++i)
    {
        float s = 0;
        for (unsigned k = 0; k < window; ++k)
            s += a[i + k];
        out[i] = s;
    }
}
} // namespace exported_scalar
