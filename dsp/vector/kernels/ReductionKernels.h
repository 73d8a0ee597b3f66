// Reduction kernels (sum of squares, mean, dot products) over a set's element layer D. Blocks of U
// vectors add into U running vector sums (vector j of a block into sum j); the sums are added together
// in a fixed order that depends on whether the blocks cover every element, their lanes summed as a tree
// of pairs (horizontalSum); the elements after the last whole block go into a separate scalar tail sum
// in index order, added to the block sum last, also when it is empty (+0: a block sum of -0, which a
// fused product that underflows can give, becomes +0). Every sum stays in the element type; the
// layer's mulAdd fuses product and sum in the FMA sets.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

namespace quandrel::simd::kernels
{

/** How four partial sums are added when elements are left after the whole blocks: ((p2 + p3) + p1) + p0
    (sumSq, dotProduct) or ((p0 + p1) + p2) + p3 (dotProduct2). With no elements left they are always
    added as (p0 + p2) + (p1 + p3). */
enum class LeftoverOrder
{
    Descending,
    Ascending
};

/** The U partial sums added into one vector in the order of the reduction (U is 1, 2 or 4). */
template <class D, unsigned U> inline Vec<D> combinePartials(const Vec<D> (&p)[U], bool whole, LeftoverOrder order)
{
    if constexpr (U == 1)
        return p[0];
    else if constexpr (U == 2)
        return D::add(p[0], p[1]);
    else
    {
        static_assert(U == 4, "reductions keep one, two or four partial sums");
        if (whole)
            return D::add(D::add(p[0], p[2]), D::add(p[1], p[3]));
        if (order == LeftoverOrder::Descending)
            return D::add(D::add(D::add(p[2], p[3]), p[1]), p[0]);
        return D::add(D::add(D::add(p[0], p[1]), p[2]), p[3]);
    }
}

/** Adds term(vectors of the inputs at i) into U partial sums per result over the whole blocks [0, nb)
    and returns each result's combined, lane-summed total; Aligned picks the loads. NR results. */
template <class D, unsigned U, unsigned NR, bool Aligned, class Term, class... P>
inline void sumBlocks(unsigned nb, bool whole, LeftoverOrder order, const Term& term, Elt<D> (&result)[NR],
                      const P*... in)
{
    Vec<D> acc[NR][U];
    for (unsigned r = 0; r < NR; ++r)
        for (unsigned u = 0; u < U; ++u)
            acc[r][u] = zeroVec<D>();
    for (unsigned i = 0; i < nb; i += U * D::W)
        for (unsigned u = 0; u < U; ++u)
            term(acc, u, D::template load<Aligned>(in + i + u * D::W)...);
    for (unsigned r = 0; r < NR; ++r)
        result[r] = horizontalSum<D>(combinePartials<D, U>(acc[r], whole, order));
}

/** The block sums of a reduction over n elements: nb, the count the whole blocks cover, is returned. */
template <class D, unsigned U, unsigned NR, class Term, class... P>
inline unsigned sumAllBlocks(unsigned n, LeftoverOrder order, const Term& term, Elt<D> (&result)[NR],
                             const P*... in)
{
    const unsigned nb = blockedCount<D, U>(n);
    if (allAligned<D>(in...))
        sumBlocks<D, U, NR, true>(nb, nb == n, order, term, result, in...);
    else
        sumBlocks<D, U, NR, false>(nb, nb == n, order, term, result, in...);
    return nb;
}

/** out = sum of a[i] * a[i]. U = 4. */
template <class D> void sumSq(const Elt<D>* a, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    T block[1];
    const unsigned nb = sumAllBlocks<D, 4, 1>(
        n, LeftoverOrder::Descending, [](auto& acc, unsigned u, Vec<D> x) { acc[0][u] = D::mulAdd(x, x, acc[0][u]); },
        block, a);
    T tail = T(0);
    for (unsigned i = nb; i < n; ++i)
        tail = D::mulAdd(a[i], a[i], tail);
    *out = block[0] + tail;
}

/** out = (sum of a[i]) / n, one partial sum; the tail elements are added to the block sum one by one.
    n = 0 gives 0 / 0, a NaN. */
template <class D> void mean(const Elt<D>* a, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    T sum[1];
    const unsigned nb = sumAllBlocks<D, 1, 1>(
        n, LeftoverOrder::Descending, [](auto& acc, unsigned u, Vec<D> x) { acc[0][u] = D::add(acc[0][u], x); },
        sum, a);
    for (unsigned i = nb; i < n; ++i)
        sum[0] = sum[0] + a[i];
    *out = sum[0] / T(n);
}

/** out = sum of a[i] * b[i]. U = 2 for float, 4 for double. */
template <class D> void dotProduct(const Elt<D>* a, const Elt<D>* b, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned U = sizeof(T) == 4 ? 2 : 4;
    T block[1];
    const unsigned nb = sumAllBlocks<D, U, 1>(
        n, LeftoverOrder::Descending,
        [](auto& acc, unsigned u, Vec<D> x, Vec<D> y) { acc[0][u] = D::mulAdd(x, y, acc[0][u]); }, block, a, b);
    T tail = T(0);
    for (unsigned i = nb; i < n; ++i)
        tail = D::mulAdd(a[i], b[i], tail);
    *out = block[0] + tail;
}

/** out1 = sum of a[i] * c[i], out2 = sum of b[i] * c[i] in one pass over c. */
template <class D>
void dotProduct2(const Elt<D>* a, const Elt<D>* b, const Elt<D>* c, Elt<D>* out1, Elt<D>* out2, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned U = sizeof(T) == 4 ? 2 : 4;
    T block[2];
    const unsigned nb = sumAllBlocks<D, U, 2>(
        n, LeftoverOrder::Ascending,
        [](auto& acc, unsigned u, Vec<D> x, Vec<D> y, Vec<D> w)
        {
            acc[0][u] = D::mulAdd(w, x, acc[0][u]);
            acc[1][u] = D::mulAdd(w, y, acc[1][u]);
        },
        block, a, b, c);
    T tail1 = T(0), tail2 = T(0);
    for (unsigned i = nb; i < n; ++i)
    {
        tail1 = D::mulAdd(c[i], a[i], tail1);
        tail2 = D::mulAdd(c[i], b[i], tail2);
    }
    *out1 = block[0] + tail1;
    *out2 = block[1] + tail2;
}

} // namespace quandrel::simd::kernels
