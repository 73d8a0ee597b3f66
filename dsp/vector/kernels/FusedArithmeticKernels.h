// Element-wise kernels of the sets that fuse, over a set's element layer D (which provides fused
// mulAdd, negMulAdd and mulSub for vectors and scalars): each formula rounds once exactly where written
// below, and where the vector part and the tail group a formula differently, both are given.
#pragma once

#include "dsp/vector/kernels/KernelLoop.h"

#include <type_traits>

namespace quandrel::simd::kernels::fused
{

template <class D> using Elem = typename D::T;

/** out = (a - b) * f + b. Blocks of two vectors: fma(-b, f, fma(a, f, b)); tail: fma(a - b, f, b), the
    difference rounded first. */
template <class D>
void vCrossfade(const Elem<D>* a, const Elem<D>* b, const Elem<D>* f, Elem<D>* out, unsigned n)
{
    mapKernel<D, 2>(
        n,
        [](auto x, auto y, auto w)
        {
            if constexpr (isVector<D, decltype(x)>)
            {
                const auto held = D::inRegister(y);
                return D::negMulAdd(held, w, D::mulAdd(x, w, held));
            }
            else
                return D::mulAdd(D::sub(x, y), w, y);
        },
        out, a, b, f);
}

/** out = a*b + c*d. Blocks: fma(a, b, c*d); tail: fma(c, d, a*b). */
template <class D>
void vMulMulAdd(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, const Elem<D>* d, Elem<D>* out,
                unsigned n)
{
    mapKernel<D, 1>(
        n,
        [](auto w, auto x, auto y, auto z)
        {
            if constexpr (isVector<D, decltype(w)>)
                return D::mulAdd(w, x, D::mul(y, z));
            else
                return D::mulAdd(y, z, D::mul(w, x));
        },
        out, a, b, c, d);
}

/** out = fma(a, b, -(c*d)): an element loop, run a vector at a time. */
template <class D>
void vMulMulSub(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, const Elem<D>* d, Elem<D>* out,
                unsigned n)
{
    mapElements<D>(
        n, [](auto w, auto x, auto y, auto z) { return D::mulSub(w, x, D::mul(y, z)); }, out, a, b, c, d);
}

/** out = fma(a, b, -c): an element loop, run a vector at a time. */
template <class D>
void vMulSub(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* out, unsigned n)
{
    mapElements<D>(
        n, [](auto x, auto y, auto z) { return D::mulSub(x, y, z); }, out, a, b, c);
}

/** p / d: in float vectors from the reciprocal estimate r, q0 = p*r, e = fma(d, q0, -p), q = fma(-r, e, q0);
    lanes where that breaks down (zero, infinite or huge operands, overflow) take the IEEE quotient.
    Scalars and doubles divide. */
template <class D, class X> inline X quotient(X p, X d)
{
    if constexpr (sizeof(X) > sizeof(Elem<D>) && D::kEstimatedQuotient)
    {
        const X r = D::rcp(d);
        const X q0 = D::mul(p, r);
        return D::fixQuotient(D::negMulAdd(r, D::mulSub(d, q0, p), q0), r, p, d);
    }
    else
        return D::div(p, d);
}

/** out = a / b; one vector a step. */
template <class D> void vDiv(const Elem<D>* a, const Elem<D>* b, Elem<D>* out, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto d) { return quotient<D>(x, d); }, out, a, b);
}

/** out = s / x with vectors of Wide; of the elements left after them, when there are at least Narrow::W
    and out is not x, the first Narrow::W take one vector of Narrow (its own estimate). Every other
    element divides. */
template <class Wide, class Narrow> void svDiv(Elem<Wide> s, const Elem<Wide>* x, Elem<Wide>* out, unsigned n)
{
    static_assert(std::is_same_v<Elem<Wide>, Elem<Narrow>>);
    const unsigned nb = mapBlocks<Wide, 1>(
        n, [s](auto d) { return quotient<Wide>(Wide::splat(d, s), d); }, out, x);
    unsigned i = nb;
    if (n - nb >= Narrow::W && out != x)
    {
        const auto d = Narrow::template load<false>(x + i);
        Narrow::template store<false>(out + i, quotient<Narrow>(Narrow::splat(d, s), d));
        i += Narrow::W;
    }
    for (; i < n; ++i)
        out[i] = s / x[i];
}

} // namespace quandrel::simd::kernels::fused
