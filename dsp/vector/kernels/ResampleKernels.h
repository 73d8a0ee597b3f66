// Sliding dot products over a set's element layer D: the decimating FIR filter for one and two channels
// (vDownsample, vDownsample2) and correlation/convolution (vConv).
// Decimation: every output is one sum over the taps. Its taps are taken a vector at a time into lane
// partial sums (one filter load shared by a group of outputs), the lanes added as a tree of pairs, and
// the last L mod W taps added one by one in order. Outputs after the last whole group use the very
// same order, so an output's value does not depend on its position.
// Convolution runs across the outputs instead: a vector of neighbouring outputs takes one tap at a
// time, so every output is the plain sum in tap order, for any filter stride.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

#include <cstddef>

namespace quandrel::simd::kernels
{

/** Sums of h[k] * x_c[start_c + k] over k < taps for NC inputs at once (NC outputs of a group or NC
    channels), sharing each filter vector. */
template <class D, unsigned NC>
inline void firSums(const Elt<D>* const (&starts)[NC], const Elt<D>* h, unsigned taps, Elt<D> (&sums)[NC])
{
    const unsigned vectorTaps = taps / D::W * D::W;
    Vec<D> acc[NC];
    for (unsigned c = 0; c < NC; ++c)
        acc[c] = zeroVec<D>();
    for (unsigned k = 0; k < vectorTaps; k += D::W)
    {
        const Vec<D> hv = D::template load<false>(h + k);
        for (unsigned c = 0; c < NC; ++c)
            acc[c] = D::mulAdd(hv, D::template load<false>(starts[c] + k), acc[c]);
    }
    for (unsigned c = 0; c < NC; ++c)
    {
        Elt<D> s = horizontalSum<D>(acc[c]);
        for (unsigned k = vectorTaps; k < taps; ++k)
            s = D::mulAdd(h[k], starts[c][k], s);
        sums[c] = s;
    }
}

/** Outputs computed together: 4 for float, 2 for double per channel. */
template <class D> constexpr unsigned kFirGroup = sizeof(Elt<D>) == 4 ? 4 : 2;

/** out[j] = sum over k < L of h[k] * x[D*j + k], j < n. x holds at least D*(n - 1) + L values. */
template <class D>
void vDownsample(const Elt<D>* x, int factor, const Elt<D>* h, unsigned taps, Elt<D>* out, unsigned n)
{
    constexpr unsigned G = kFirGroup<D>;
    const std::ptrdiff_t step = factor;
    const unsigned ng = n / G * G;
    for (unsigned j = 0; j < ng; j += G)
    {
        const Elt<D>* starts[G];
        for (unsigned g = 0; g < G; ++g)
            starts[g] = x + step * std::ptrdiff_t(j + g);
        Elt<D> sums[G];
        firSums<D, G>(starts, h, taps, sums);
        for (unsigned g = 0; g < G; ++g)
            out[j + g] = sums[g];
    }
    for (unsigned j = ng; j < n; ++j)
    {
        const Elt<D>* starts[1] = {x + step * std::ptrdiff_t(j)};
        Elt<D> sums[1];
        firSums<D, 1>(starts, h, taps, sums);
        out[j] = sums[0];
    }
}

/** vDownsample of two channels through the same filter in one pass. */
template <class D>
void vDownsample2(const Elt<D>* x0, const Elt<D>* x1, int factor, const Elt<D>* h, unsigned taps,
                  Elt<D>* out0, Elt<D>* out1, unsigned n)
{
    constexpr unsigned G = kFirGroup<D>;
    const std::ptrdiff_t step = factor;
    const unsigned ng = n / G * G;
    for (unsigned j = 0; j < ng; j += G)
    {
        const Elt<D>* starts[2 * G];
        for (unsigned g = 0; g < G; ++g)
        {
            starts[g] = x0 + step * std::ptrdiff_t(j + g);
            starts[G + g] = x1 + step * std::ptrdiff_t(j + g);
        }
        Elt<D> sums[2 * G];
        firSums<D, 2 * G>(starts, h, taps, sums);
        for (unsigned g = 0; g < G; ++g)
        {
            out0[j + g] = sums[g];
            out1[j + g] = sums[G + g];
        }
    }
    for (unsigned j = ng; j < n; ++j)
    {
        const Elt<D>* starts[2] = {x0 + step * std::ptrdiff_t(j), x1 + step * std::ptrdiff_t(j)};
        Elt<D> sums[2];
        firSums<D, 2>(starts, h, taps, sums);
        out0[j] = sums[0];
        out1[j] = sums[1];
    }
}

/** c[m] = sum over p < taps of a[m + p] * f[p * filterStride], m < n; filterStride -1 with f at the last
    tap is convolution. Signal and result are contiguous: their strides are accepted and not read. */
template <class D>
void vConv(const Elt<D>* a, int /*signalStride*/, const Elt<D>* f, int filterStride, Elt<D>* c,
           int /*resultStride*/, unsigned n, unsigned taps)
{
    using T = Elt<D>;
    constexpr unsigned U = 4;
    const std::ptrdiff_t stride = filterStride;
    const unsigned nb = blockedCount<D, U>(n);
    for (unsigned m = 0; m < nb; m += U * D::W)
    {
        Vec<D> acc[U];
        for (unsigned u = 0; u < U; ++u)
            acc[u] = zeroVec<D>();
        for (unsigned p = 0; p < taps; ++p)
        {
            const Vec<D> tap = D::splat(Vec<D>{}, f[stride * std::ptrdiff_t(p)]);
            for (unsigned u = 0; u < U; ++u)
                acc[u] = D::mulAdd(D::template load<false>(a + m + u * D::W + p), tap, acc[u]);
        }
        for (unsigned u = 0; u < U; ++u)
            D::template store<false>(c + m + u * D::W, acc[u]);
    }
    for (unsigned m = nb; m < n; ++m)
    {
        T s = T(0);
        for (unsigned p = 0; p < taps; ++p)
            s = D::mulAdd(a[m + p], f[stride * std::ptrdiff_t(p)], s);
        c[m] = s;
    }
}

} // namespace quandrel::simd::kernels
