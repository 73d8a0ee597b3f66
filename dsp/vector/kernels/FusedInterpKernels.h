// Quadratic interpolation (vInterpQuad) with fused steps over a set's element layer D: for a position x,
// k = max(trunc(x), 1) (NaN: 1), f = x - k, s = f*f, then P = fma(s - f, t[k - 1], (s + f)*t[k + 1]),
// D = fma(s, t[k], -t[k]) and y = fma(P, 1/2, -D): the parabola through t[k - 1], t[k], t[k + 1] at f.
// Blocks of four vectors and the scalar tail take the same steps, so a position's result never depends
// on where it sits.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

#include <cstdint>

namespace quandrel::simd::kernels::fused
{

/** The entries below, at and above whole (a vector of whole numbers of at least 1): by the layer's
    gather on 32-bit indices where it has one, else one element at a time. */
template <class D>
inline void fetchNeighbours(const Elt<D>* t, Vec<D> whole, Vec<D>& below, Vec<D>& at, Vec<D>& above)
{
    if constexpr (requires { D::indicesLess1(whole); })
    {
        // Index k - 1 from each of t, t + 1 and t + 2: k - 1 is never negative, k + 1 never formed.
        const auto first = D::indicesLess1(whole);
        below = D::gatherIndexed(t, first);
        at = D::gatherIndexed(t + 1, first);
        above = D::gatherIndexed(t + 2, first);
    }
    else
    {
        std::int32_t k[D::W];
        D::toInt32(whole, k);
        std::uint32_t km[D::W], kc[D::W], kp[D::W];
        for (unsigned l = 0; l < D::W; ++l)
        {
            kc[l] = std::uint32_t(k[l]);
            km[l] = kc[l] - 1;
            kp[l] = kc[l] + 1;
        }
        below = D::gather(t, km);
        at = D::gather(t, kc);
        above = D::gather(t, kp);
    }
}

/** The steps shared by vectors and scalars, from the position x, whole = k and the three entries. */
template <class D, class X> inline X parabola(X x, X whole, X below, X at, X above)
{
    const X f = D::sub(x, whole), s = D::mul(f, f);
    const X sides = D::mulAdd(D::sub(s, f), below, D::mul(D::add(s, f), above));
    const X centre = D::mulSub(s, at, at);
    return D::mulSub(sides, D::splat(x, Elt<D>(0.5)), centre);
}

/** The block routine: elements [0, nb) in blocks of four vectors, positions loaded and results stored
    with aligned or unaligned access; all positions of a block are read before its results are stored,
    so y may be x. */
template <class D, bool Aligned>
void interpQuadBlocks(unsigned nb, const Elt<D>* t, const Elt<D>* x, Elt<D>* y)
{
    constexpr unsigned U = 4;
    const Vec<D> one = D::splat(Vec<D>{}, Elt<D>(1));
    for (unsigned i = 0; i < nb; i += U * D::W)
    {
        Vec<D> r[U];
        for (unsigned u = 0; u < U; ++u)
        {
            const Vec<D> xv = D::template load<Aligned>(x + i + u * D::W);
            const Vec<D> whole = D::max(D::trunc(xv), one); // NaN gives the second operand, 1
            Vec<D> below, at, above;
            fetchNeighbours<D>(t, whole, below, at, above);
            r[u] = parabola<D>(xv, whole, below, at, above);
        }
        for (unsigned u = 0; u < U; ++u)
            D::template store<Aligned>(y + i + u * D::W, r[u]);
    }
}

/** y = the parabola at every position; the table's length is not known here, so every position must
    lie below its last index. Exactly one call of a block routine (aligned when t, x and y all are),
    then the tail one element at a time. */
template <class D> void vInterpQuad(const Elt<D>* t, const Elt<D>* x, Elt<D>* y, unsigned n)
{
    using T = Elt<D>;
    const unsigned nb = blockedCount<D, 4>(n);
    if (allAligned<D>(t, x, y))
        interpQuadBlocks<D, true>(nb, t, x, y);
    else
        interpQuadBlocks<D, false>(nb, t, x, y);
    for (unsigned i = nb; i < n; ++i)
    {
        const T v = x[i];
        T whole = D::trunc(v);
        if (!(whole >= T(1)))
            whole = T(1);
        // Whole positions are converted through a bound, so even one far outside the caller's table
        // converts without undefined behaviour (the read itself is then the caller's fault).
        const std::uint32_t k = whole < T(0x1p31) ? std::uint32_t(whole) : 0x7fffffffu;
        y[i] = parabola<D>(v, whole, t[k - 1], t[k], t[k + 1]);
    }
}

} // namespace quandrel::simd::kernels::fused
