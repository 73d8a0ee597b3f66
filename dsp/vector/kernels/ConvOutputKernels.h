// vConv with filter stride 1 computed with each output in a lane of its own (vConvOutputs): the same
// lane sums, lane tree and tail taps as the block outputs of vConv, formed over vectors of consecutive
// outputs instead of vectors of taps, so no horizontal reduction is needed. For filters of one or two
// chunks (the polyphase rows of the integer up-converter) the reduction costs as much as the products.
#pragma once

#include "dsp/vector/kernels/ResampleKernels.h"

namespace quandrel::simd::kernels
{

/** Outputs y[0 .. L::W) of a vConv block over D, with the outputs in the lanes of layer L (same element
    type): accumulator l holds lane sum l of every output (taps k with k mod D::W = l, chunk by chunk
    from zero, as firBlock keeps them), the accumulators are added as D's lane tree adds lanes (pairs of
    neighbours, generic horizontalSum), then the taps after the last whole chunk one by one. */
template <class D, class L>
inline void convOutputLanes(const Elt<D>* x, const Elt<D>* f, unsigned taps, unsigned wholeTaps, Elt<D>* y)
{
    constexpr unsigned W = D::W;
    Vec<L> acc[W];
    for (unsigned l = 0; l < W; ++l)
        acc[l] = zeroVec<L>();
    for (unsigned k = 0; k < wholeTaps; k += W)
        for (unsigned l = 0; l < W; ++l)
            acc[l] = L::mulAdd(L::splat(acc[l], f[k + l]), L::template load<false>(x + k + l), acc[l]);
    for (unsigned width = W; width > 1; width /= 2)
        for (unsigned i = 0; i < width / 2; ++i)
            acc[i] = L::add(acc[2 * i], acc[2 * i + 1]);
    Vec<L> s = acc[0];
    for (unsigned k = wholeTaps; k < taps; ++k)
        s = L::mulAdd(L::splat(s, f[k]), L::template load<false>(x + k), s);
    L::template store<false>(y, s);
}

/** c[m] = sum over p < taps of a[m + p] * f[p], m < n: vConv<D>(a, 1, f, 1, c, 1, n, taps) bit for bit,
    its block outputs (below the last multiple of D::W) computed L::W at a time with the outputs in
    lanes (L may be wider than D), the single outputs by vConv itself. Only for layers whose lane tree is
    the generic one of pairs of neighbours. */
template <class D, class L = D>
void vConvOutputs(const Elt<D>* a, const Elt<D>* f, Elt<D>* c, unsigned n, unsigned taps)
{
    static_assert(L::W % D::W == 0, "the wide layer holds whole blocks of the lane-order layer");
    const unsigned wholeTaps = taps / D::W * D::W;
    const unsigned nb = n / D::W * D::W;
    unsigned m = 0;
    for (; m + L::W <= nb; m += L::W)
        convOutputLanes<D, L>(a + m, f, taps, wholeTaps, c + m);
    for (; m < nb; m += D::W)
        convOutputLanes<D, D>(a + m, f, taps, wholeTaps, c + m);
    vConv<D>(a + nb, 1, f, 1, c + nb, 1, n - nb, taps);
}

} // namespace quandrel::simd::kernels
