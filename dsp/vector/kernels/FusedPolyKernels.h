// Polynomial evaluation (vPoly) over a set's element layer D, the terms added in order of increasing
// power with a running power of x: acc = c[m - 1], p = x; for k = m - 2 down to 0: acc = acc + p*c[k]
// (the layer's mulAdd, fused in the sets that fuse), p = p*x. Elements after the last whole vector take
// the first (m - 1) mod 4 terms the same way and the rest four at a time, as rounded products summed
// (t0 + t2) + (t1 + t3) and added to acc with one rounding.
#pragma once

#include "dsp/vector/kernels/ClipRoundKernels.h"
#include "dsp/vector/kernels/LaneOps.h"

namespace quandrel::simd::kernels::fused
{

/** Coefficient vectors broadcast once per call; coefficients beyond them are broadcast as used. */
constexpr unsigned kPolyTable = 64;

/** The vector part over [0, nb) for M coefficients known here, or m of them when M is 0. */
template <class D, unsigned M, bool Aligned>
inline void polyBlocks(const Elt<D>* x, const Vec<D>* table, const Elt<D>* c, unsigned m, Elt<D>* out,
                       unsigned nb)
{
    const unsigned count = M != 0 ? M : m;
    const auto coefficient = [table, c](unsigned k)
    { return k < kPolyTable ? table[k] : D::splat(Vec<D>{}, c[k]); };
    runBlocks<D, 1, Aligned>(
        [&](Vec<D> z)
        {
            Vec<D> acc = coefficient(count - 1), p = z;
            for (unsigned k = count - 1; k-- > 0;)
            {
                acc = D::mulAdd(p, coefficient(k), acc);
                p = D::mul(p, z);
            }
            return acc;
        },
        nb, out, x);
}

template <class D, unsigned M>
inline void polyVectorPart(const Elt<D>* x, const Vec<D>* table, const Elt<D>* c, unsigned m, Elt<D>* out,
                           unsigned nb)
{
    if (allAligned<D>(x, out))
        polyBlocks<D, M, true>(x, table, c, m, out, nb);
    else
        polyBlocks<D, M, false>(x, table, c, m, out, nb);
}

/** One element after the last whole vector, m >= 2: singles first, then groups of four whose products
    are rounded (never fused) and summed pairwise before they meet acc. */
template <class D> inline Elt<D> polyLeftover(Elt<D> z, const Elt<D>* c, unsigned m)
{
    using T = Elt<D>;
    T acc = c[m - 1], p = z;
    unsigned k = m - 1; // the next coefficient is c[k - 1]
    for (unsigned single = (m - 1) % 4; single > 0; --single)
    {
        --k;
        acc = D::mulAdd(p, c[k], acc);
        p = p * z;
    }
    for (; k > 0; k -= 4)
    {
        const T p1 = p * z, p2 = p1 * z, p3 = p2 * z;
        const T t0 = p * c[k - 1], t1 = p1 * c[k - 2], t2 = p2 * c[k - 3], t3 = p3 * c[k - 4];
        acc = acc + ((t0 + t2) + (t1 + t3));
        p = p3 * z;
    }
    return acc;
}

/** out = c[0]*x^(m-1) + ... + c[m-1]; out may be x. No coefficients give 0; one gives c[0] without
    reading x. */
template <class D> void vPoly(const Elt<D>* x, const Elt<D>* c, unsigned m, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    if (m == 0)
        return kernels::vFill<D>(out, T(0), n);
    if (m == 1)
        return kernels::vFill<D>(out, c[0], n);
    alignas(64) Vec<D> table[kPolyTable];
    for (unsigned k = 0; k < m && k < kPolyTable; ++k)
        table[k] = D::splat(Vec<D>{}, c[k]);
    const unsigned nb = blockedCount<D, 1>(n);
    // The callers' short polynomials keep their coefficients in registers.
    switch (m)
    {
    case 2:
        polyVectorPart<D, 2>(x, table, c, m, out, nb);
        break;
    case 3:
        polyVectorPart<D, 3>(x, table, c, m, out, nb);
        break;
    case 4:
        polyVectorPart<D, 4>(x, table, c, m, out, nb);
        break;
    case 5:
        polyVectorPart<D, 5>(x, table, c, m, out, nb);
        break;
    default:
        polyVectorPart<D, 0>(x, table, c, m, out, nb);
        break;
    }
    for (unsigned i = nb; i < n; ++i)
        out[i] = polyLeftover<D>(x[i], c, m);
}

} // namespace quandrel::simd::kernels::fused
