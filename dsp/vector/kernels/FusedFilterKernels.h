// Sliding dot products in blocks of outputs over a set's element layer D of W lanes: the decimating FIR
// filter (vDownsample, vDownsample2) and correlation/convolution (vConv). Outputs go in blocks of W; each
// has an accumulator whose lane l takes the taps k = l mod W over the whole chunks of W taps (one load of
// a chunk serves the block), each tap by the layer's mulAdd. The block's W accumulators are reduced by
// the layer's lane tree all together (D::laneSums), then the taps after the last whole chunk are added
// one by one in order. Outputs after the last whole block are each computed as a block output alone, in
// the same order, so an output's value never depends on its position.
#pragma once

#include "dsp/vector/kernels/FusedReductionKernels.h"

#include <cstddef>

namespace quandrel::simd::kernels::fused
{

/** Filters C channels at once: y_c[j] = sum over k < taps of f[k * fs] * x_c[j * step + k] for j < n,
    where chunk(k) is the vector of the W coefficients of taps k to k + W - 1 in lane order. */
template <class D, unsigned C, class Chunk>
inline void firBlocks(const Elt<D>* const (&x)[C], std::ptrdiff_t step, const Elt<D>* f, std::ptrdiff_t fs,
                      unsigned taps, Elt<D>* const (&y)[C], unsigned n, const Chunk& chunk)
{
    using T = Elt<D>;
    constexpr unsigned W = D::W;
    const unsigned wholeTaps = taps / W * W, nb = n / W * W;
    for (unsigned b = 0; b < nb; b += W)
    {
        Vec<D> acc[C][W];
        for (unsigned c = 0; c < C; ++c)
            for (unsigned m = 0; m < W; ++m)
                acc[c][m] = zeroVec<D>();
        for (unsigned k = 0; k < wholeTaps; k += W)
        {
            const Vec<D> coefficients = chunk(k);
            for (unsigned c = 0; c < C; ++c)
                for (unsigned m = 0; m < W; ++m)
                    acc[c][m] = D::mulAdd(
                        coefficients, D::template load<false>(x[c] + std::ptrdiff_t(b + m) * step + k), acc[c][m]);
        }
        for (unsigned c = 0; c < C; ++c)
        {
            Vec<D> sums = D::laneSums(acc[c]);
            if (wholeTaps < taps && step == 1)
                // The windows of the block's outputs are neighbours: tap k of every output in one vector.
                for (unsigned k = wholeTaps; k < taps; ++k)
                    sums = D::mulAdd(D::splat(sums, f[std::ptrdiff_t(k) * fs]),
                                     D::template load<false>(x[c] + b + k), sums);
            else if (wholeTaps < taps)
            {
                T lanes[W];
                D::template store<false>(lanes, sums);
                for (unsigned m = 0; m < W; ++m)
                {
                    const T* window = x[c] + std::ptrdiff_t(b + m) * step;
                    for (unsigned k = wholeTaps; k < taps; ++k)
                        lanes[m] = D::mulAdd(f[std::ptrdiff_t(k) * fs], window[k], lanes[m]);
                }
                sums = D::template load<false>(lanes);
            }
            D::template store<false>(y[c] + b, sums);
        }
    }
    for (unsigned j = nb; j < n; ++j)
        for (unsigned c = 0; c < C; ++c)
        {
            const T* window = x[c] + std::ptrdiff_t(j) * step;
            Vec<D> acc = zeroVec<D>();
            for (unsigned k = 0; k < wholeTaps; k += W)
                acc = D::mulAdd(chunk(k), D::template load<false>(window + k), acc);
            T sum = laneTotal<D>(acc);
            for (unsigned k = wholeTaps; k < taps; ++k)
                sum = D::mulAdd(f[std::ptrdiff_t(k) * fs], window[k], sum);
            y[c][j] = sum;
        }
}

/** y[j] = sum over k < taps of h[k] * x[j * factor + k], j < n. */
template <class D>
void vDownsample(const Elt<D>* x, int factor, const Elt<D>* h, unsigned taps, Elt<D>* y, unsigned n)
{
    const Elt<D>* const in[1] = {x};
    Elt<D>* const out[1] = {y};
    firBlocks<D, 1>(in, factor, h, 1, taps, out, n, [h](unsigned k) { return D::template load<false>(h + k); });
}

/** vDownsample of two channels through the same filter. A block of the narrower layers keeps both
    channels' accumulators in registers; with 16 lanes that would be 32 vectors, so each channel's block
    runs by itself (the sums are the same either way). */
template <class D>
void vDownsample2(const Elt<D>* x0, const Elt<D>* x1, int factor, const Elt<D>* h, unsigned taps, Elt<D>* y0,
                  Elt<D>* y1, unsigned n)
{
    const auto chunk = [h](unsigned k) { return D::template load<false>(h + k); };
    if constexpr (D::W <= 8)
    {
        const Elt<D>* const in[2] = {x0, x1};
        Elt<D>* const out[2] = {y0, y1};
        firBlocks<D, 2>(in, factor, h, 1, taps, out, n, chunk);
    }
    else
    {
        vDownsample<D>(x0, factor, h, taps, y0, n);
        vDownsample<D>(x1, factor, h, taps, y1, n);
    }
}

/** c[j] = sum over k < taps of a[j + k] * f[k * filterStride], j < n: correlation with stride +1,
    convolution with stride -1 and f at the filter's last element. A chunk of taps is one vector of
    neighbouring coefficients in the stride's direction (reversed for a negative stride); the taps after
    the last whole chunk read f[k * filterStride]. Signal and result are contiguous: their strides are
    accepted and not read. */
template <class D>
void vConv(const Elt<D>* a, int /*signalStride*/, const Elt<D>* f, int filterStride, Elt<D>* c,
           int /*resultStride*/, unsigned n, unsigned taps)
{
    const Elt<D>* const in[1] = {a};
    Elt<D>* const out[1] = {c};
    if (filterStride < 0)
        firBlocks<D, 1>(in, 1, f, filterStride, taps, out, n,
                        [f](unsigned k) { return D::reverse(D::template load<false>(f - (k + D::W - 1))); });
    else
        firBlocks<D, 1>(in, 1, f, filterStride, taps, out, n,
                        [f](unsigned k) { return D::template load<false>(f + k); });
}

} // namespace quandrel::simd::kernels::fused
