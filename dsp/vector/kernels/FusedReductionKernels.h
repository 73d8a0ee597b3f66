// Sums of products (sumSq, dotProduct, dotProduct2) over a set's element layer D, each product added
// to its sum by the layer's mulAdd (one rounding in the sets that fuse). P partial sums of D::W lanes
// over whole steps of P vectors, added together in a fixed order that depends on whether leftover
// elements follow, then the lanes by the layer's lane tree; the leftover elements go into their own sum
// from +0 in index order, added to the lane total last.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

namespace quandrel::simd::kernels::fused
{

/** The lanes of v added by the layer's own tree where it has one (D::laneSum), else pairwise. */
template <class D> inline Elt<D> laneTotal(Vec<D> v)
{
    if constexpr (requires { D::laneSum(v); })
        return D::laneSum(v);
    else
        return horizontalSum<D>(v);
}

/** How four partial sums are added when leftover elements follow: ((p2 + p3) + p1) + p0, or
    ((p0 + p1) + p2) + p3. Over whole steps alone, four are always added as (p0 + p2) + (p1 + p3). */
enum class Partials
{
    FromLast,
    FromFirst
};

template <class D, unsigned P, Partials Order> inline Vec<D> combine(const Vec<D> (&p)[P], bool wholeSteps)
{
    if constexpr (P == 1)
        return p[0];
    else if constexpr (P == 2)
        return D::add(p[0], p[1]);
    else
    {
        static_assert(P == 4);
        if (wholeSteps)
            return D::add(D::add(p[0], p[2]), D::add(p[1], p[3]));
        if constexpr (Order == Partials::FromLast)
            return D::add(D::add(D::add(p[2], p[3]), p[1]), p[0]);
        else
            return D::add(D::add(D::add(p[0], p[1]), p[2]), p[3]);
    }
}

/** For NR sums at once: total[r] = the lane total of sum r's partials over the whole steps [0, nb), where
    acc(sums, u, vectors...) adds the products of vector u of a step into partial u of every sum. */
template <class D, unsigned P, Partials Order, unsigned NR, bool Aligned, class Acc, class... Ptr>
inline void stepTotals(unsigned nb, bool wholeSteps, const Acc& acc, Elt<D> (&total)[NR], const Ptr*... in)
{
    Vec<D> partial[NR][P];
    for (unsigned r = 0; r < NR; ++r)
        for (unsigned u = 0; u < P; ++u)
            partial[r][u] = zeroVec<D>();
    for (unsigned i = 0; i < nb; i += P * D::W)
        for (unsigned u = 0; u < P; ++u)
            acc(partial, u, D::template load<Aligned>(in + i + u * D::W)...);
    for (unsigned r = 0; r < NR; ++r)
        total[r] = laneTotal<D>(combine<D, P, Order>(partial[r], wholeSteps));
}

template <class D, unsigned P, Partials Order, unsigned NR, class Acc, class... Ptr>
inline void wholeStepTotals(unsigned nb, bool wholeSteps, const Acc& acc, Elt<D> (&total)[NR], const Ptr*... in)
{
    if (allAligned<D>(in...))
        stepTotals<D, P, Order, NR, true>(nb, wholeSteps, acc, total, in...);
    else
        stepTotals<D, P, Order, NR, false>(nb, wholeSteps, acc, total, in...);
}

/** Partial sums per element type: 4 for sums of squares; for dot products 2 (float) or 4 (double). */
template <class D> constexpr unsigned kDotPartials = sizeof(Elt<D>) == 4 ? 2 : 4;

/** out = the sum of a[i]^2, four partial sums. */
template <class D> void sumSq(const Elt<D>* a, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned P = 4;
    const unsigned nb = blockedCount<D, P>(n);
    T total[1];
    wholeStepTotals<D, P, Partials::FromLast, 1>(
        nb, nb == n, [](auto& s, unsigned u, Vec<D> x) { s[0][u] = D::mulAdd(x, x, s[0][u]); }, total, a);
    T tail = T(0);
    for (unsigned i = nb; i < n; ++i)
        tail = D::mulAdd(a[i], a[i], tail);
    *out = total[0] + tail;
}

/** out = the sum of a[i] * b[i]. */
template <class D> void dotProduct(const Elt<D>* a, const Elt<D>* b, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned P = kDotPartials<D>;
    const unsigned nb = blockedCount<D, P>(n);
    T total[1];
    wholeStepTotals<D, P, Partials::FromLast, 1>(
        nb, nb == n, [](auto& s, unsigned u, Vec<D> x, Vec<D> y) { s[0][u] = D::mulAdd(x, y, s[0][u]); }, total,
        a, b);
    T tail = T(0);
    for (unsigned i = nb; i < n; ++i)
        tail = D::mulAdd(a[i], b[i], tail);
    *out = total[0] + tail;
}

/** out1 = the sum of a[i] * c[i], out2 = the sum of b[i] * c[i], in one pass; out1 is written first. */
template <class D>
void dotProduct2(const Elt<D>* a, const Elt<D>* b, const Elt<D>* c, Elt<D>* out1, Elt<D>* out2, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned P = kDotPartials<D>;
    const unsigned nb = blockedCount<D, P>(n);
    T total[2];
    wholeStepTotals<D, P, Partials::FromFirst, 2>(
        nb, nb == n,
        [](auto& s, unsigned u, Vec<D> x, Vec<D> y, Vec<D> w)
        {
            s[0][u] = D::mulAdd(x, w, s[0][u]);
            s[1][u] = D::mulAdd(y, w, s[1][u]);
        },
        total, a, b, c);
    T tail1 = T(0), tail2 = T(0);
    for (unsigned i = nb; i < n; ++i)
    {
        tail1 = D::mulAdd(a[i], c[i], tail1);
        tail2 = D::mulAdd(b[i], c[i], tail2);
    }
    *out1 = total[0] + tail1;
    *out2 = total[1] + tail2;
}

} // namespace quandrel::simd::kernels::fused
