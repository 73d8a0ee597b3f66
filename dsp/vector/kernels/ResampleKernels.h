// Sliding dot products over a set's element layer D: the decimating FIR filter for one and two channels
// (vDownsample, vDownsample2), correlation/convolution (vConv, the same scheme with a factor of 1) and
// correlation in four partial sums per output (vConvFourSums, its own scheme, described there).
// Outputs are computed in blocks of W consecutive outputs. Each output of a block keeps W lane sums:
// the taps are taken a vector (a chunk) at a time, one filter load serving every output of the block,
// lane l collecting the taps k with k mod W = l. The lanes of all W outputs are summed together as a
// tree of pairs, and the taps after the last whole chunk are added one by one in order. The outputs
// after the last whole block are computed one at a time: the decimating filters in the same order as a
// block output (in the fused sets one fused step per tap, long filters in partial sums), vConv in plain
// tap order.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

#include <cstddef>

namespace quandrel::simd::kernels
{

/** The W samples p[0], p[step], ..., p[(W - 1) * step] as a vector. */
template <class D> inline Vec<D> samplesAt(const Elt<D>* p, std::ptrdiff_t step)
{
    if (step == 1)
        return D::template load<false>(p);
    Elt<D> lanes[D::W];
    for (unsigned l = 0; l < D::W; ++l)
        lanes[l] = p[std::ptrdiff_t(l) * step];
    return D::template load<false>(lanes);
}

/** One block of W outputs for NC channels (vDownsample2: two channels share each filter chunk):
    y[c][m] = sum over k < taps of tap(k) * x[c][m * step + k], for m < W. chunk(k) is the vector of
    tap(k) ... tap(k + W - 1). */
template <class D, unsigned NC, class Chunk, class Tap>
inline void firBlock(const Elt<D>* const (&x)[NC], std::ptrdiff_t step, const Chunk& chunk, const Tap& tap,
                     unsigned taps, Elt<D>* const (&y)[NC])
{
    constexpr unsigned W = D::W;
    const unsigned wholeTaps = taps / W * W;
    Vec<D> acc[NC][W];
    for (unsigned c = 0; c < NC; ++c)
        for (unsigned m = 0; m < W; ++m)
            acc[c][m] = zeroVec<D>();
    for (unsigned k = 0; k < wholeTaps; k += W)
    {
        const Vec<D> h = chunk(k);
        for (unsigned c = 0; c < NC; ++c)
            for (unsigned m = 0; m < W; ++m)
                acc[c][m] = D::mulAdd(h, D::template load<false>(x[c] + std::ptrdiff_t(m) * step + k), acc[c][m]);
    }
    for (unsigned c = 0; c < NC; ++c)
    {
        Vec<D> s = horizontalSums<D>(acc[c]);
        for (unsigned k = wholeTaps; k < taps; ++k)
            s = D::mulAdd(D::splat(s, tap(k)), samplesAt<D>(x[c] + k, step), s);
        D::template store<false>(y[c], s);
    }
}

/** One output per channel in the order of a block output: lane sums over the whole chunks, the lane
    tree, then the remaining taps one by one. */
template <class D, unsigned NC, class Chunk, class Tap>
inline void firSingle(const Elt<D>* const (&x)[NC], const Chunk& chunk, const Tap& tap, unsigned taps,
                      Elt<D> (&y)[NC])
{
    const unsigned wholeTaps = taps / D::W * D::W;
    Vec<D> acc[NC];
    for (unsigned c = 0; c < NC; ++c)
        acc[c] = zeroVec<D>();
    for (unsigned k = 0; k < wholeTaps; k += D::W)
    {
        const Vec<D> h = chunk(k);
        for (unsigned c = 0; c < NC; ++c)
            acc[c] = D::mulAdd(h, D::template load<false>(x[c] + k), acc[c]);
    }
    for (unsigned c = 0; c < NC; ++c)
    {
        Elt<D> s = horizontalSum<D>(acc[c]);
        for (unsigned k = wholeTaps; k < taps; ++k)
            s = D::mulAdd(tap(k), x[c][k], s);
        y[c] = s;
    }
}

/** The lanes of v folded in halves until one is left: for 8 lanes u_l = l_l + l_(l+4), then
    (u0 + u2) + (u1 + u3); for 4 lanes (l0 + l2) + (l1 + l3). */
template <class D> inline Elt<D> foldHalves(Vec<D> v)
{
    Elt<D> lanes[D::W];
    toLanes<D>(v, lanes);
    for (unsigned width = D::W; width > 1; width /= 2)
        for (unsigned i = 0; i < width / 2; ++i)
            lanes[i] = lanes[i] + lanes[i + width / 2];
    return lanes[0];
}

/** One output per channel as the fused sets compute a single output: the sum in tap order from +0,
    one fused step per tap; with G taps or more the taps below the last multiple of G go first into
    G partial sums (G / W vectors, lane l of vector q taking the taps j with j mod G = q*W + l), which
    are added vector by vector in order and then folded in halves. */
template <class D, unsigned NC, unsigned G>
inline void firSingleFused(const Elt<D>* const (&x)[NC], const Elt<D>* h, unsigned taps, Elt<D> (&y)[NC])
{
    constexpr unsigned NV = G / D::W;
    const unsigned grouped = taps / G * G;
    for (unsigned c = 0; c < NC; ++c)
        y[c] = Elt<D>(0);
    if (grouped != 0)
    {
        Vec<D> g[NC][NV];
        for (unsigned c = 0; c < NC; ++c)
            for (unsigned q = 0; q < NV; ++q)
                g[c][q] = zeroVec<D>();
        for (unsigned j = 0; j < grouped; j += G)
            for (unsigned q = 0; q < NV; ++q)
            {
                const Vec<D> hv = D::template load<false>(h + j + q * D::W);
                for (unsigned c = 0; c < NC; ++c)
                    g[c][q] = D::mulAdd(hv, D::template load<false>(x[c] + j + q * D::W), g[c][q]);
            }
        for (unsigned c = 0; c < NC; ++c)
        {
            Vec<D> v = g[c][0];
            for (unsigned q = 1; q < NV; ++q)
                v = D::add(v, g[c][q]);
            y[c] = foldHalves<D>(v);
        }
    }
    for (unsigned k = grouped; k < taps; ++k)
        for (unsigned c = 0; c < NC; ++c)
            y[c] = D::mulAdd(h[k], x[c][k], y[c]);
}

/** True when the set's vConv single outputs add their products two at a time, both rounded (a layer
    states kPairedConvSingles). */
template <class D> constexpr bool pairedConvSingles()
{
    if constexpr (requires { D::kPairedConvSingles; })
        return D::kPairedConvSingles;
    else
        return false;
}

/** Runs the blocks and the single outputs of a decimating filter over NC channels. The single outputs
    take the order of a block output, or in the fused sets firSingleFused with G = 4 W for one channel
    and 16 for two. */
template <class D, unsigned NC>
inline void decimate(const Elt<D>* const (&x)[NC], int factor, const Elt<D>* h, unsigned taps,
                     Elt<D>* const (&y)[NC], unsigned n)
{
    const std::ptrdiff_t step = factor;
    const auto chunk = [h](unsigned k) { return D::template load<false>(h + k); };
    const auto tap = [h](unsigned k) { return h[k]; };
    const unsigned nb = n / D::W * D::W;
    for (unsigned b = 0; b < nb; b += D::W)
    {
        const Elt<D>* in[NC];
        Elt<D>* out[NC];
        for (unsigned c = 0; c < NC; ++c)
            in[c] = x[c] + step * std::ptrdiff_t(b), out[c] = y[c] + b;
        // The channels share each filter load while their accumulators fit the registers together;
        // beyond that a block runs channel by channel (the filter chunk is then read from cache twice).
        if constexpr (NC * D::W <= 8)
            firBlock<D, NC>(in, step, chunk, tap, taps, out);
        else
            for (unsigned c = 0; c < NC; ++c)
            {
                const Elt<D>* const one[1] = {in[c]};
                Elt<D>* const oneOut[1] = {out[c]};
                firBlock<D, 1>(one, step, chunk, tap, taps, oneOut);
            }
    }
    for (unsigned j = nb; j < n; ++j)
    {
        const Elt<D>* in[NC];
        for (unsigned c = 0; c < NC; ++c)
            in[c] = x[c] + step * std::ptrdiff_t(j);
        Elt<D> s[NC];
        if constexpr (fusedSet<D>())
            firSingleFused<D, NC, NC == 1 ? 4 * D::W : 16>(in, h, taps, s);
        else
            firSingle<D, NC>(in, chunk, tap, taps, s);
        for (unsigned c = 0; c < NC; ++c)
            y[c][j] = s[c];
    }
}

/** out[j] = sum over k < taps of h[k] * x[factor*j + k], j < n. x holds at least factor*(n - 1) + taps
    values. */
template <class D>
void vDownsample(const Elt<D>* x, int factor, const Elt<D>* h, unsigned taps, Elt<D>* out, unsigned n)
{
    const Elt<D>* const in[1] = {x};
    Elt<D>* const y[1] = {out};
    decimate<D, 1>(in, factor, h, taps, y, n);
}

/** vDownsample of two channels through the same filter in one pass: each output equals vDownsample's
    for its channel. */
template <class D>
void vDownsample2(const Elt<D>* x0, const Elt<D>* x1, int factor, const Elt<D>* h, unsigned taps,
                  Elt<D>* out0, Elt<D>* out1, unsigned n)
{
    const Elt<D>* const in[2] = {x0, x1};
    Elt<D>* const y[2] = {out0, out1};
    decimate<D, 2>(in, factor, h, taps, y, n);
}

/** c[m] = sum over p < taps of a[m + p] * f[p * filterStride], m < n; filterStride -1 with f at the last
    tap is convolution. Signal and result are contiguous: their strides are accepted and not read.
    Blocks take a chunk of taps as one vector (for stride -1 the stored taps below the current one,
    reversed; for other strides lane by lane); outputs after the last block add their products in tap
    order. */
template <class D>
void vConv(const Elt<D>* a, int /*signalStride*/, const Elt<D>* f, int filterStride, Elt<D>* c,
           int /*resultStride*/, unsigned n, unsigned taps)
{
    using T = Elt<D>;
    constexpr unsigned W = D::W;
    const std::ptrdiff_t stride = filterStride;
    const auto tap = [f, stride](unsigned k) { return f[stride * std::ptrdiff_t(k)]; };
    const auto chunk = [f, stride](unsigned k)
    {
        if (stride == 1)
            return D::template load<false>(f + k);
        if (stride == -1)
            return reverseLanes<D>(D::template load<false>(f - std::ptrdiff_t(k + W - 1)));
        return samplesAt<D>(f + stride * std::ptrdiff_t(k), stride);
    };
    const unsigned nb = n / W * W;
    for (unsigned b = 0; b < nb; b += W)
    {
        const T* const in[1] = {a + b};
        T* const out[1] = {c + b};
        firBlock<D, 1>(in, 1, chunk, tap, taps, out);
    }
    for (unsigned m = nb; m < n; ++m)
    {
        T s = T(0);
        unsigned k = 0;
        if constexpr (pairedConvSingles<D>())
            for (; k + 1 < taps; k += 2)
                s = D::add(D::add(s, D::mul(tap(k), a[m + k])), D::mul(tap(k + 1), a[m + k + 1]));
        for (; k < taps; ++k)
            s = D::mulAdd(tap(k), a[m + k], s);
        c[m] = s;
    }
}

/** Four partial sums of one output or of one vector of outputs, added as (s0 + s1) + (s2 + s3). */
template <class D, class V> inline V addFourSums(const V (&s)[4])
{
    return D::add(D::add(s[0], s[1]), D::add(s[2], s[3]));
}

/** For the taps p = k0, k0 + 16, ... below taps (u = 0, 1, ...), step(sums[u mod 4], p) in rising p. The
    sums are named by constant indices, so that they stay in registers. */
template <class Sums, class Step>
inline void forFourSumsTaps(unsigned k0, unsigned taps, Sums& sums, const Step& step)
{
    constexpr unsigned kSpan = 16;
    unsigned p = k0;
    for (; p + 3 * kSpan < taps; p += 4 * kSpan)
    {
        step(sums[0], p);
        step(sums[1], p + kSpan);
        step(sums[2], p + 2 * kSpan);
        step(sums[3], p + 3 * kSpan);
    }
    if (p < taps)
    {
        step(sums[0], p);
        if (p + kSpan < taps)
        {
            step(sums[1], p + kSpan);
            if (p + 2 * kSpan < taps)
                step(sums[2], p + 2 * kSpan);
        }
    }
}

/** The NV vectors of outputs of vConvFourSums from m, m + 16, ..., m + 16 (NV - 1). At tap p + 16 a
    vector reads the window the next one reads at tap p, so each tap loads one new window and takes the
    others from the tap before. */
template <class D, unsigned NV>
inline void fourSumsVectors(const Elt<D>* a, const Elt<D>* f, Elt<D>* c, unsigned m, unsigned taps)
{
    using V = Vec<D>;
    constexpr unsigned kSpan = 16;
    V sums[4][NV];
    for (auto& row : sums)
        for (auto& sum : row)
            sum = zeroVec<D>();
    const unsigned groups = taps < kSpan ? taps : kSpan;
    for (unsigned k0 = 0; k0 < groups; ++k0)
    {
        V window[NV];
        for (unsigned v = 0; v + 1 < NV; ++v)
            window[v] = D::template load<false>(a + m + k0 + kSpan * v);
        forFourSumsTaps(k0, taps, sums,
                        [&](V (&row)[NV], unsigned p)
                        {
                            const V tap = D::splat(V{}, f[p]);
                            window[NV - 1] = D::template load<false>(a + m + kSpan * (NV - 1) + p);
                            for (unsigned v = 0; v < NV; ++v)
                                row[v] = D::mulAdd(tap, window[v], row[v]);
                            for (unsigned v = 0; v + 1 < NV; ++v)
                                window[v] = window[v + 1];
                        });
    }
    for (unsigned v = 0; v < NV; ++v)
    {
        const V four[4] = {sums[0][v], sums[1][v], sums[2][v], sums[3][v]};
        D::template store<false>(c + m + kSpan * v, addFourSums<D>(four));
    }
}

/** c[m] = sum over p < taps of a[m + p] * f[p], m < n, each output's products summed in four partial
    sums: sum q takes the taps p with (p / 16) mod 4 == q, ordered by p mod 16 and then by p, and
    c[m] = (s0 + s1) + (s2 + s3). Every output has this result wherever it lies in the array, so a set
    may run its outputs in any blocks. Here a tap is one broadcast multiplying a vector of W consecutive
    outputs' inputs, and blocks of 64 (then 32) outputs run four (two) vectors 16 apart that share
    their input windows. */
template <class D>
void vConvFourSums(const Elt<D>* a, const Elt<D>* f, Elt<D>* c, unsigned n, unsigned taps)
{
    using T = Elt<D>;
    constexpr unsigned W = D::W;
    constexpr unsigned kSpan = 16;
    static_assert(kSpan % W == 0);
    unsigned m = 0;
    for (; m + 4 * kSpan <= n; m += 4 * kSpan)
        for (unsigned v = m; v < m + kSpan; v += W)
            fourSumsVectors<D, 4>(a, f, c, v, taps);
    for (; m + 2 * kSpan <= n; m += 2 * kSpan)
        for (unsigned v = m; v < m + kSpan; v += W)
            fourSumsVectors<D, 2>(a, f, c, v, taps);
    for (; m + W <= n; m += W)
        fourSumsVectors<D, 1>(a, f, c, m, taps);
    const unsigned groups = taps < kSpan ? taps : kSpan;
    for (; m < n; ++m)
    {
        T sums[4] = {T(0), T(0), T(0), T(0)};
        for (unsigned k0 = 0; k0 < groups; ++k0)
            forFourSumsTaps(k0, taps, sums, [&](T& sum, unsigned p) { sum = D::mulAdd(f[p], a[m + p], sum); });
        c[m] = addFourSums<D>(sums);
    }
}

} // namespace quandrel::simd::kernels
