// Reduction kernels (sum of squares, mean, dot products) over a set's element layer D. Blocks of U
// vectors add into U running vector sums (vector j of a block into sum j), which are then added in
// order 0, 1, ..., U-1 and their lanes summed as a tree of pairs (horizontalSum); the elements after
// the last whole block go into a separate scalar tail sum in index order, added to the block sum last.
// Every sum stays in the element type; the layer's mulAdd fuses product and sum in the FMA sets.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

namespace quandrel::simd::kernels
{

/** Adds term(vectors of the inputs at i) into U partial sums per result over the whole blocks and
    returns the summed partials; Aligned picks the loads. NR results, NI inputs. */
template <class D, unsigned U, unsigned NR, bool Aligned, class Term, class... P>
inline void sumBlocks(unsigned nb, const Term& term, Elt<D> (&result)[NR], const P*... in)
{
    Vec<D> acc[NR][U];
    for (unsigned r = 0; r < NR; ++r)
        for (unsigned u = 0; u < U; ++u)
            acc[r][u] = zeroVec<D>();
    for (unsigned i = 0; i < nb; i += U * D::W)
        for (unsigned u = 0; u < U; ++u)
            term(acc, u, D::template load<Aligned>(in + i + u * D::W)...);
    for (unsigned r = 0; r < NR; ++r)
    {
        Vec<D> s = acc[r][0];
        for (unsigned u = 1; u < U; ++u)
            s = D::add(s, acc[r][u]);
        result[r] = horizontalSum<D>(s);
    }
}

template <class D, unsigned U, unsigned NR, class Term, class... P>
inline void sumAllBlocks(unsigned nb, const Term& term, Elt<D> (&result)[NR], const P*... in)
{
    if (allAligned<D>(in...))
        sumBlocks<D, U, NR, true>(nb, term, result, in...);
    else
        sumBlocks<D, U, NR, false>(nb, term, result, in...);
}

/** out = sum of a[i] * a[i]. U = 4. */
template <class D> void sumSq(const Elt<D>* a, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned U = 4;
    const unsigned nb = blockedCount<D, U>(n);
    T block[1];
    sumAllBlocks<D, U, 1>(
        nb, [](auto& acc, unsigned u, Vec<D> x) { acc[0][u] = D::mulAdd(x, x, acc[0][u]); }, block, a);
    if (nb == n)
    {
        *out = block[0];
        return;
    }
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
    const unsigned nb = blockedCount<D, 1>(n);
    T sum[1];
    sumAllBlocks<D, 1, 1>(
        nb, [](auto& acc, unsigned u, Vec<D> x) { acc[0][u] = D::add(acc[0][u], x); }, sum, a);
    for (unsigned i = nb; i < n; ++i)
        sum[0] = sum[0] + a[i];
    *out = sum[0] / T(n);
}

/** out = sum of a[i] * b[i]. U = 2 for float, 4 for double. */
template <class D> void dotProduct(const Elt<D>* a, const Elt<D>* b, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    constexpr unsigned U = sizeof(T) == 4 ? 2 : 4;
    const unsigned nb = blockedCount<D, U>(n);
    T block[1];
    sumAllBlocks<D, U, 1>(
        nb, [](auto& acc, unsigned u, Vec<D> x, Vec<D> y) { acc[0][u] = D::mulAdd(x, y, acc[0][u]); }, block,
        a, b);
    if (nb == n)
    {
        *out = block[0];
        return;
    }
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
    const unsigned nb = blockedCount<D, U>(n);
    T block[2];
    sumAllBlocks<D, U, 2>(
        nb,
        [](auto& acc, unsigned u, Vec<D> x, Vec<D> y, Vec<D> w)
        {
            acc[0][u] = D::mulAdd(x, w, acc[0][u]);
            acc[1][u] = D::mulAdd(y, w, acc[1][u]);
        },
        block, a, b, c);
    if (nb == n)
    {
        *out1 = block[0];
        *out2 = block[1];
        return;
    }
    T tail1 = T(0), tail2 = T(0);
    for (unsigned i = nb; i < n; ++i)
    {
        tail1 = D::mulAdd(a[i], c[i], tail1);
        tail2 = D::mulAdd(b[i], c[i], tail2);
    }
    *out1 = block[0] + tail1;
    *out2 = block[1] + tail2;
}

} // namespace quandrel::simd::kernels
