// Lane-level helpers shared by the reduction, table, resampling, sign and complex kernels, written over
// a set's element layer D: moving a vector to and from its lanes, the horizontal sum in a fixed order,
// and the compare, select and pair shuffles. A layer that has its own instruction for one of these
// provides it as a member and is used; otherwise the lane-by-lane form below gives the same result.
#pragma once

#include "dsp/vector/kernels/KernelLoop.h"

#include <cstdint>
#include <type_traits>

namespace quandrel::simd::kernels
{

template <class D> using Vec = typename D::V;
template <class D> using Elt = typename D::T;

template <class D> inline Vec<D> zeroVec()
{
    return D::splat(Vec<D>{}, Elt<D>(0));
}

/** Writes the W lanes of v to lanes[0..W). */
template <class D> inline void toLanes(Vec<D> v, Elt<D>* lanes)
{
    D::template store<false>(lanes, v);
}

/** The lanes of v added as a balanced tree of pairs: for 4 lanes (l0 + l1) + (l2 + l3); for 8 lanes
    ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)). Every kernel that sums lanes uses this order, so
    results do not depend on where an element sits in the array. A layer whose set adds its lanes in
    another order defines its own horizontalSum. */
template <class D> inline Elt<D> horizontalSum(Vec<D> v)
{
    if constexpr (requires { D::horizontalSum(v); })
        return D::horizontalSum(v);
    else
    {
        Elt<D> lanes[D::W];
        toLanes<D>(v, lanes);
        for (unsigned width = D::W; width > 1; width /= 2)
            for (unsigned i = 0; i < width / 2; ++i)
                lanes[i] = lanes[2 * i] + lanes[2 * i + 1];
        return lanes[0];
    }
}

/** Lane m of the result is horizontalSum(v[m]): W vectors reduced together, in registers where the
    layer has an instruction for it (pairwise adds across registers keep the order of the tree). */
template <class D> inline Vec<D> horizontalSums(const Vec<D> (&v)[D::W])
{
    if constexpr (requires { D::horizontalSums(v); })
        return D::horizontalSums(v);
    else
    {
        Elt<D> sums[D::W];
        for (unsigned m = 0; m < D::W; ++m)
            sums[m] = horizontalSum<D>(v[m]);
        return D::template load<false>(sums);
    }
}

/** a*b - c in the even lanes, a*b + c in the odd lanes, each by the layer's mulAdd. */
template <class D> inline Vec<D> mulSubAdd(Vec<D> a, Vec<D> b, Vec<D> c)
{
    if constexpr (requires { D::mulSubAdd(a, b, c); })
        return D::mulSubAdd(a, b, c);
    else
    {
        Elt<D> la[D::W], lb[D::W], lc[D::W];
        toLanes<D>(a, la), toLanes<D>(b, lb), toLanes<D>(c, lc);
        for (unsigned i = 0; i < D::W; ++i)
            la[i] = D::mulAdd(la[i], lb[i], i % 2 == 0 ? D::neg(lc[i]) : lc[i]);
        return D::template load<false>(la);
    }
}

/** The lanes of a in reverse order. */
template <class D> inline Vec<D> reverseLanes(Vec<D> a)
{
    if constexpr (requires { D::reverseLanes(a); })
        return D::reverseLanes(a);
    else
    {
        Elt<D> l[D::W], r[D::W];
        toLanes<D>(a, l);
        for (unsigned i = 0; i < D::W; ++i)
            r[i] = l[D::W - 1 - i];
        return D::template load<false>(r);
    }
}

/** Per lane: a where x >= t, b elsewhere (also where x or t is NaN). */
template <class D> inline Vec<D> selectAtLeast(Vec<D> x, Vec<D> t, Vec<D> a, Vec<D> b)
{
    if constexpr (requires { D::selectAtLeast(x, t, a, b); })
        return D::selectAtLeast(x, t, a, b);
    else
    {
        Elt<D> lx[D::W], lt[D::W], la[D::W], lb[D::W];
        toLanes<D>(x, lx), toLanes<D>(t, lt), toLanes<D>(a, la), toLanes<D>(b, lb);
        for (unsigned i = 0; i < D::W; ++i)
            la[i] = lx[i] >= lt[i] ? la[i] : lb[i];
        return D::template load<false>(la);
    }
}

/** Lane 2k of a copied into lanes 2k and 2k + 1 (the real parts of interleaved pairs). */
template <class D> inline Vec<D> dupEven(Vec<D> a)
{
    if constexpr (requires { D::dupEven(a); })
        return D::dupEven(a);
    else
    {
        Elt<D> l[D::W];
        toLanes<D>(a, l);
        for (unsigned i = 0; i < D::W; i += 2)
            l[i + 1] = l[i];
        return D::template load<false>(l);
    }
}

/** Lane 2k + 1 of a copied into lanes 2k and 2k + 1 (the imaginary parts of interleaved pairs). */
template <class D> inline Vec<D> dupOdd(Vec<D> a)
{
    if constexpr (requires { D::dupOdd(a); })
        return D::dupOdd(a);
    else
    {
        Elt<D> l[D::W];
        toLanes<D>(a, l);
        for (unsigned i = 0; i < D::W; i += 2)
            l[i] = l[i + 1];
        return D::template load<false>(l);
    }
}

/** Lanes 2k and 2k + 1 exchanged. */
template <class D> inline Vec<D> swapPairs(Vec<D> a)
{
    if constexpr (requires { D::swapPairs(a); })
        return D::swapPairs(a);
    else
    {
        Elt<D> l[D::W];
        toLanes<D>(a, l);
        for (unsigned i = 0; i < D::W; i += 2)
        {
            const Elt<D> t = l[i];
            l[i] = l[i + 1];
            l[i + 1] = t;
        }
        return D::template load<false>(l);
    }
}

/** a - b in the even lanes, a + b in the odd lanes. */
template <class D> inline Vec<D> subAdd(Vec<D> a, Vec<D> b)
{
    if constexpr (requires { D::subAdd(a, b); })
        return D::subAdd(a, b);
    else
    {
        Elt<D> la[D::W], lb[D::W];
        toLanes<D>(a, la), toLanes<D>(b, lb);
        for (unsigned i = 0; i < D::W; i += 2)
        {
            la[i] = la[i] - lb[i];
            la[i + 1] = la[i + 1] + lb[i + 1];
        }
        return D::template load<false>(la);
    }
}

/** The loop scheme for kernels with several outputs: op(x, r) maps the inputs x[0..NI) of one position
    (vectors in blocks of U, scalars in the tail) to the outputs r[0..NO). Every array takes part in the
    alignment test; within a block all loads precede the stores, and in the tail all inputs of an
    element are read before its outputs are written. */
template <class D, unsigned U, unsigned NO, unsigned NI, bool Aligned, class Op>
inline void runBlocksMulti(const Op& op, unsigned nb, Elt<D>* const (&out)[NO], const Elt<D>* const (&in)[NI])
{
    for (unsigned i = 0; i < nb; i += U * D::W)
    {
        Vec<D> r[U][NO];
        for (unsigned u = 0; u < U; ++u)
        {
            Vec<D> x[NI];
            for (unsigned k = 0; k < NI; ++k)
                x[k] = D::template load<Aligned>(in[k] + i + u * D::W);
            op(x, r[u]);
        }
        for (unsigned u = 0; u < U; ++u)
            for (unsigned o = 0; o < NO; ++o)
                D::template store<Aligned>(out[o] + i + u * D::W, r[u][o]);
    }
}

template <class D, unsigned U, unsigned NO, unsigned NI, class Op>
inline void mapKernelMulti(unsigned n, const Op& op, Elt<D>* const (&out)[NO], const Elt<D>* const (&in)[NI])
{
    std::uintptr_t bits = 0;
    for (const auto* p : out)
        bits |= reinterpret_cast<std::uintptr_t>(p);
    for (const auto* p : in)
        bits |= reinterpret_cast<std::uintptr_t>(p);
    const unsigned nb = blockedCount<D, U>(n);
    if ((bits & (D::A - 1)) == 0)
        runBlocksMulti<D, U, NO, NI, true>(op, nb, out, in);
    else
        runBlocksMulti<D, U, NO, NI, false>(op, nb, out, in);
    for (unsigned i = nb; i < n; ++i)
    {
        Elt<D> x[NI], r[NO];
        for (unsigned k = 0; k < NI; ++k)
            x[k] = in[k][i];
        op(x, r);
        for (unsigned o = 0; o < NO; ++o)
            out[o][i] = r[o];
    }
}

} // namespace quandrel::simd::kernels
