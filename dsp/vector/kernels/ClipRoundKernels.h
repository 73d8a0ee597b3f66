// Clip, clear, fill, rounding, maximum and polynomial kernels over a set's element layer D.
// max(x, y) is x when x > y and y otherwise (min likewise), so equal values (+0 against -0) and
// NaNs give the second operand, in blocks and tail alike.
#pragma once

#include "dsp/vector/kernels/KernelLoop.h"

#include <cstring>
#include <type_traits>

namespace quandrel::simd::kernels
{

template <class D>
void vClip(const typename D::T* a, typename D::T lo, typename D::T hi, typename D::T* c, unsigned n)
{
    mapKernel<D, 4>(
        n, [lo, hi](auto x) { return D::min(D::max(x, D::splat(x, lo)), D::splat(x, hi)); }, c, a);
}

template <class D> void vClr(typename D::T* x, unsigned n)
{
    // All-zero bit patterns (+0): a byte fill gives the same result at any alignment.
    if (n != 0)
        std::memset(x, 0, sizeof(typename D::T) * n);
}

/** Stores v into x[0..nb), nb a multiple of W, four vectors a pass while they last (a store each
    is all the work, so the loop's own instructions would otherwise cost as much as the stores). */
template <class D, bool Aligned> inline void fillBlocks(typename D::T* x, typename D::V vv, unsigned nb)
{
    unsigned i = 0;
    for (; i + 4 * D::W <= nb; i += 4 * D::W)
        for (unsigned u = 0; u < 4; ++u)
            D::template store<Aligned>(x + i + u * D::W, vv);
    for (; i < nb; i += D::W)
        D::template store<Aligned>(x + i, vv);
}

template <class D> void vFill(typename D::T* x, typename D::T v, unsigned n)
{
    using V = typename D::V;
    const V vv = D::splat(V{}, v);
    const unsigned nb = blockedCount<D, 1>(n);
    if (allAligned<D>(x))
        fillBlocks<D, true>(x, vv, nb);
    else
        fillBlocks<D, false>(x, vv, nb);
    for (unsigned i = nb; i < n; ++i)
        x[i] = v;
}

/** Round toward minus infinity whatever the rounding mode. */
template <class D> void vFloor(const typename D::T* a, typename D::T* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x) { return D::floor(x); }, c, a);
}

/** a - trunc(a): the fraction keeps the sign of the input; integral values give +0. */
template <class D> void vFrac(const typename D::T* a, typename D::T* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x) { return D::sub(x, D::trunc(x)); }, c, a);
}

template <class D> void vMax(const typename D::T* a, const typename D::T* b, typename D::T* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::max(x, y); }, c, a, b);
}

/** The larger magnitude, never negative: |b| when |b| > |a|, else |a|. */
template <class D> void vMaxMag(const typename D::T* a, const typename D::T* b, typename D::T* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::max(D::abs(y), D::abs(x)); }, c, a, b);
}

/** The polynomial at one tail element z, ncoef >= 2: acc = coef[ncoef-1] and p = z; the first
    (ncoef - 1) mod 4 terms one at a time as the blocks take them (acc += p*coef[k], p *= z), the rest
    four at a time: with the next coefficient c[k] and p1 = p*z, p2 = p1*z, p3 = p2*z (rounded), the
    rounded products t0 = p*c[k], t1 = p1*c[k-1], t2 = p2*c[k-2], t3 = p3*c[k-3] are added as
    (t0 + t2) + (t1 + t3) and that sum to acc; p becomes p3*z. Up to four coefficients this is the
    block formula. */
template <class D> inline typename D::T polyTail(typename D::T z, const typename D::T* coef, unsigned ncoef)
{
    using T = typename D::T;
    T acc = coef[ncoef - 1], p = z;
    unsigned k = ncoef - 1; // terms left; the next one takes coef[k - 1]
    for (unsigned single = (ncoef - 1) % 4; single > 0; --single)
    {
        --k;
        acc = D::mulAdd(p, coef[k], acc);
        p = D::mul(p, z);
    }
    for (; k >= 4; k -= 4)
    {
        const T p1 = D::mul(p, z), p2 = D::mul(p1, z), p3 = D::mul(p2, z);
        const T t0 = D::mul(p, coef[k - 1]), t1 = D::mul(p1, coef[k - 2]), t2 = D::mul(p2, coef[k - 3]),
                t3 = D::mul(p3, coef[k - 4]);
        acc = D::add(acc, D::add(D::add(t0, t2), D::add(t1, t3)));
        p = D::mul(p3, z);
    }
    return acc;
}

/** The block formula with ncoef coefficients from table (broadcast vectors) over the vector xv. */
template <class D, class Coef>
inline typename D::V polyBlock(typename D::V xv, const Coef& table, unsigned ncoef)
{
    using V = typename D::V;
    V acc = table(ncoef - 1), p = xv;
    for (unsigned k = ncoef - 1; k-- > 0;)
    {
        acc = D::mulAdd(p, table(k), acc);
        p = D::mul(p, xv);
    }
    return acc;
}

/** The blocks [0, nb) of a polynomial whose coefficient count is known only at run time, four vectors
    a pass while they last: their terms are taken side by side, so four chains of multiply-adds overlap
    where one would wait for the last. Each vector's result is polyBlock's. */
template <class D, bool Aligned, class Coef>
inline void polyBlocks(const typename D::T* x, const Coef& table, unsigned ncoef, typename D::T* out, unsigned nb)
{
    using V = typename D::V;
    constexpr unsigned G = 4;
    unsigned i = 0;
    for (; i + G * D::W <= nb; i += G * D::W)
    {
        V z[G], acc[G], p[G];
        for (unsigned g = 0; g < G; ++g)
        {
            z[g] = p[g] = D::template load<Aligned>(x + i + g * D::W);
            acc[g] = table(ncoef - 1);
        }
        for (unsigned k = ncoef - 1; k-- > 0;)
        {
            const V c = table(k);
            for (unsigned g = 0; g < G; ++g)
            {
                acc[g] = D::mulAdd(p[g], c, acc[g]);
                p[g] = D::mul(p[g], z[g]);
            }
        }
        for (unsigned g = 0; g < G; ++g)
            D::template store<Aligned>(out + i + g * D::W, acc[g]);
    }
    for (; i < nb; i += D::W)
        D::template store<Aligned>(out + i, polyBlock<D>(D::template load<Aligned>(x + i), table, ncoef));
}

/** Polynomial with a fixed count N of coefficients, all held in registers. */
template <class D, unsigned N>
void polyFixed(const typename D::T* x, const typename D::T* coef, typename D::T* out, unsigned n)
{
    using V = typename D::V;
    V table[N];
    for (unsigned k = 0; k < N; ++k)
        table[k] = D::splat(V{}, coef[k]);
    // Four vectors in flight: each one is a chain of N - 1 dependent multiply-adds.
    const unsigned nb = mapBlocks<D, 1, 4>(
        n, [&](V xv) { return polyBlock<D>(xv, [&](unsigned k) { return table[k]; }, N); }, out, x);
    for (unsigned i = nb; i < n; ++i)
        out[i] = polyTail<D>(x[i], coef, N);
}

/** out = coef[0]*x^(N-1) + ... + coef[N-1]. Blocks add the terms in order of increasing power with a
    running power of x: acc = coef[N-1]; p = x; for k = N-2 down to 0: acc += coef[k]*p, p *= x. The
    tail groups them as polyTail does. The first 64 coefficients are broadcast into a table once per
    call; any beyond that are broadcast as they are used. No coefficients give 0; one gives coef[0]
    without reading x. */
template <class D>
void vPoly(const typename D::T* x, const typename D::T* coef, unsigned ncoef, typename D::T* out, unsigned n)
{
    using T = typename D::T;
    using V = typename D::V;
    constexpr unsigned kTable = 64;
    if (ncoef == 0)
    {
        vFill<D>(out, T(0), n);
        return;
    }
    if (ncoef == 1)
    {
        vFill<D>(out, coef[0], n);
        return;
    }
    switch (ncoef)
    {
    case 2:
        return polyFixed<D, 2>(x, coef, out, n);
    case 3:
        return polyFixed<D, 3>(x, coef, out, n);
    case 4:
        return polyFixed<D, 4>(x, coef, out, n);
    case 5:
        return polyFixed<D, 5>(x, coef, out, n);
    case 6:
        return polyFixed<D, 6>(x, coef, out, n);
    default:
        break;
    }
    alignas(64) V table[kTable];
    const unsigned inTable = ncoef < kTable ? ncoef : kTable;
    for (unsigned k = 0; k < inTable; ++k)
        table[k] = D::splat(V{}, coef[k]);
    const auto coefficient = [&](unsigned k) { return k < kTable ? table[k] : D::splat(V{}, coef[k]); };
    const unsigned nb = blockedCount<D, 1>(n);
    if (allAligned<D>(out, x))
        polyBlocks<D, true>(x, coefficient, ncoef, out, nb);
    else
        polyBlocks<D, false>(x, coefficient, ncoef, out, nb);
    for (unsigned i = nb; i < n; ++i)
        out[i] = polyTail<D>(x[i], coef, ncoef);
}

} // namespace quandrel::simd::kernels
