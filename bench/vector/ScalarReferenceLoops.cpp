// The scalar reference loops, with the vectoriser switched off for this file alone (g++ vectorises plain
// loops at -O2 and -O3).
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

#include "bench/vector/ScalarReferenceLoops.h"

namespace scalar_reference
{

// Gives the expected results and the baseline times for the reduction, table, decimation and
// complex kernels. The functions keep no state and work on arrays owned by the caller. The
// reductions return their sum, which is 0 for n = 0, while the two zv functions add to what the
// output already holds.
float sumSq(const float* a, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * a[i];
    return s;
}

float dotProduct(const float* a, const float* b, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

double dotProduct(const double* a, const double* b, unsigned n)
{
    double s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

void vTabi(const double* x, double scale, double offset, const double* table, unsigned len, double* out,
           unsigned n)
{
    const double top = double(len - 1);
    for (unsigned i = 0; i < n; ++i)
    {
        const double p = x[i] * scale + offset;
        // Written as a negation so that NaN also lands here and never reaches the conversion to
        // unsigned.
        if (!(p >= 0))
            out[i] = table[0];
        else if (p >= top)
            out[i] = table[len - 1];
        else
        {
            // Here p < len - 1, so k + 1 is still inside the table.
            const unsigned k = unsigned(p);
            out[i] = table[k] + (p - double(k)) * (table[k + 1] - table[k]);
        }
    }
}

// Beyond the ends it continues the slope of the outermost segment, so the table needs at least two
// entries. At p = -1 the result is table[0] - (table[1] - table[0]).
void vTabiExtrp(const float* x, float scale, float offset, const float* table, unsigned len, float* out,
                unsigned n)
{
    const float top = float(len - 1);
    for (unsigned i = 0; i < n; ++i)
    {
        const float p = x[i] * scale + offset;
        if (!(p >= 0))
            out[i] = p * (table[1] - table[0]) + table[0];
        else if (p >= top)
            out[i] = (p - top) * (table[len - 1] - table[len - 2]) + table[len - 1];
        else
        {
            const unsigned k = unsigned(p);
            out[i] = table[k] + (p - float(k)) * (table[k + 1] - table[k]);
        }
    }
}

// Reads factor * (n - 1) + taps input samples; the taps are applied in forward order.
void vDownsample(const float* x, int factor, const float* h, unsigned taps, float* out, unsigned n)
{
    for (unsigned j = 0; j < n; ++j)
    {
        const float* xj = x + long(factor) * long(j);
        float s = 0;
        for (unsigned k = 0; k < taps; ++k)
            s += h[k] * xj[k];
        out[j] = s;
    }
}

void zvMulAdd(const float* ar, const float* ai, const float* br, const float* bi, float* cr, float* ci,
              unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        cr[i] += ar[i] * br[i] - ai[i] * bi[i];
        ci[i] += ar[i] * bi[i] + ai[i] * br[i];
    }
}

// Here n counts complex values, so each array holds 2 * n floats as real, imaginary pairs.
void zvMulAddInterleaved(const float* a, const float* b, float* c, unsigned n)
{
    for (unsigned i = 0; i < 2 * n; i += 2)
    {
        c[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
        c[i + 1] += a[i] * b[i + 1] + a[i + 1] * b[i];
    }
}

} // namespace scalar_reference
