// Element-wise arithmetic kernels, written once over a set's element layer D (float, double or int
// lanes). Each formula is evaluated in the order written, every product and sum rounded on its own
// unless the layer fuses mulAdd/negMulAdd (the FMA sets).
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

#include <limits>
#include <type_traits>

namespace quandrel::simd::kernels
{

/** Unroll count by element width: uf vectors per block for float, ud for double. */
template <class D> constexpr unsigned unroll(unsigned uf, unsigned ud)
{
    return sizeof(typename D::T) == 4 ? uf : ud;
}

template <class D> using Elem = typename D::T;

/** The quotient x / d from the estimate r of 1 / d refined by one correction step on q0 = x*r: with
    every step rounded q0 + r*(x - d*q0); in the fused sets e = fma(q0, d, -x), then fma(-r, e, q0).
    Lanes where that breaks down (zero, infinite or huge operands, overflow) take the IEEE quotient. */
template <class D, class X> inline X refinedQuotient(X x, X d, X r)
{
    const X q0 = D::mul(x, r);
    X q;
    if constexpr (fusedSet<D>())
        q = D::negMulAdd(r, mulSub<D>(q0, d, x), q0);
    else
        q = D::mulAdd(r, D::negMulAdd(d, q0, x), q0);
    return D::fixQuotient(q, r, x, d);
}

/** x / d: float blocks by refinedQuotient from the processor's reciprocal estimate; scalars (the tail)
    and doubles divide exactly. */
template <class D, class X> inline X quotient(X x, X d)
{
    if constexpr (isVector<D, X> && D::kEstimatedQuotient)
        return refinedQuotient<D>(x, d, D::rcp(d));
    else
        return D::div(x, d);
}

/** True when an element loop may run a vector at a time: its output is each input array itself or
    lies apart from it (an output that overlaps an input at an offset must see the elements written
    before it, one at a time). A template over the layer D, like all kernel code, so that each set's
    copy is its own. */
template <class D, class O, class... P> inline bool apart(const O* out, unsigned n, const P*... in)
{
    const auto* lo = reinterpret_cast<const unsigned char*>(out);
    const auto* hi = lo + sizeof(O) * std::size_t(n);
    const auto clear = [&](const auto* p)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return b == lo || b + sizeof(*p) * std::size_t(n) <= lo || b >= hi;
    };
    return (clear(in) && ...);
}

/** An element loop: out[i] = op(in[i]...) in increasing i, whatever the arrays' overlap; a vector at a
    time where they are apart. */
template <class D, class Op, class... P>
inline void elementLoop(unsigned n, const Op& op, typename D::T* out, const P*... in)
{
    unsigned i = 0;
    if (apart<D>(out, n, in...))
    {
        i = blockedCount<D, 1>(n);
        runBlocks<D, 1, false>(op, i, out, in...);
    }
    for (; i < n; ++i)
        out[i] = op(in[i]...);
}

template <class D> void vAbs(const Elem<D>* a, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x) { return D::abs(x); }, c, a);
}

template <class D> void vNeg(const Elem<D>* a, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x) { return D::neg(x); }, c, a);
}

template <class D> void vCopySign(const Elem<D>* a, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto s) { return D::copySign(x, s); }, c, a, b);
}

template <class D> void vAdd(const Elem<D>* a, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::add(x, y); }, c, a, b);
}

/** b = b + a. */
template <class D> void vAddInPlace(const Elem<D>* a, Elem<D>* b, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::add(y, x); }, b, a, static_cast<const Elem<D>*>(b));
}

template <class D> void vSub(const Elem<D>* a, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::sub(x, y); }, c, a, b);
}

template <class D> void vMul(const Elem<D>* a, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::mul(x, y); }, c, a, b);
}

/** b = b * a. */
template <class D> void vMulInPlace(const Elem<D>* a, Elem<D>* b, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y) { return D::mul(y, x); }, b, a, static_cast<const Elem<D>*>(b));
}

/** c = trunc(T(a) * b): an element loop, run a vector at a time with unaligned access where the arrays
    are apart. */
template <class D> void vMulInt(const int* a, const Elem<D>* b, int* c, unsigned n)
{
    unsigned i = 0;
    if (apart<D>(c, n, a, b))
        for (const unsigned nb = blockedCount<D, 1>(n); i < nb; i += D::W)
            D::mulIntTrunc(a + i, b + i, c + i);
    for (; i < n; ++i)
        c[i] = D::mulIntTrunc(a[i], b[i]);
}

template <class D> void vDiv(const Elem<D>* a, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto d) { return quotient<D>(x, d); }, c, a, b);
}

template <class D> void svDiv(Elem<D> s, const Elem<D>* a, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [s](auto d) { return quotient<D>(D::splat(d, s), d); }, c, a);
}

/** True when q = 1 / s is a normal number: zero, denormal or infinite reciprocals turn x * q into
    +-infinity, 0 or an imprecise value where x / s is finite. */
template <class D> inline bool reciprocalUsable(Elem<D> q)
{
    using T = Elem<D>;
    // Constants, not calls: the library's functions would be instantiated outside the layer's set.
    constexpr T smallest = std::numeric_limits<T>::min(), largest = std::numeric_limits<T>::max();
    return D::abs(q) >= smallest && D::abs(q) <= largest;
}

/** The elements nb..n-1 of c = a / s: with an odd count the first of them is divided, every other one
    multiplied by q = 1 / s (one division per call). Where q is not usable, and where a product is not
    finite, x * q would miss a finite x / s (or give a finite value for an overflowing one): those
    elements are divided. */
template <class D> void scalarQuotientTail(const Elem<D>* a, Elem<D> s, Elem<D>* c, unsigned nb, unsigned n)
{
    using T = Elem<D>;
    constexpr T largest = std::numeric_limits<T>::max();
    const T q = T(1) / s;
    const bool usable = reciprocalUsable<D>(q);
    for (unsigned i = nb; i < n; ++i)
    {
        const T x = a[i];
        T y = x * q;
        if (!usable || (i == nb && (n - nb) % 2 == 1) || !(D::abs(y) <= largest))
            y = x / s;
        c[i] = y;
    }
}

/** c[0..W) = a[0..W) * q, q = 1 / s, as one vector: the multiplied elements of scalarQuotientTail, with
    the same lanes divided (every lane when q is not usable, else those whose product is not finite). */
template <class D> void scaledByReciprocal(const Elem<D>* a, Elem<D> s, Elem<D>* c)
{
    using T = Elem<D>;
    using V = typename D::V;
    constexpr T largest = std::numeric_limits<T>::max();
    const T q = T(1) / s;
    const V x = D::template load<false>(a), d = D::splat(x, s);
    V y;
    if (!reciprocalUsable<D>(q))
        y = D::div(x, d);
    else
    {
        const V product = D::mul(x, D::splat(x, q));
        // The product where |product| <= the largest finite value (never for NaN), else the quotient.
        y = selectAtLeast<D>(D::splat(x, largest), D::abs(product), product, D::div(x, d));
    }
    D::template store<false>(c, y);
}

/** c = a / s. Float blocks take one estimate of 1/s for the whole call; the tail follows
    scalarQuotientTail. */
template <class D> void vsDiv(const Elem<D>* a, Elem<D> s, Elem<D>* c, unsigned n)
{
    using V = typename D::V;
    const V d = D::splat(V{}, s);
    unsigned nb;
    if constexpr (D::kEstimatedQuotient)
    {
        const V r = D::rcp(d);
        nb = mapBlocks<D, 1>(
            n, [d, r](V x) { return refinedQuotient<D>(x, d, r); }, c, a);
    }
    else
        nb = mapBlocks<D, 1>(
            n, [d](V x) { return D::div(x, d); }, c, a);
    scalarQuotientTail<D>(a, s, c, nb, n);
}

/** c = 1 / a: float blocks refine the reciprocal estimate r (q0 = r); elsewhere divided. */
template <class D> void vRec(const Elem<D>* a, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n,
        [](auto x)
        {
            using X = decltype(x);
            const X one = D::splat(x, Elem<D>(1));
            if constexpr (isVector<D, X> && D::kEstimatedQuotient)
                return refinedQuotient<D>(one, x, D::rcp(x));
            else
                return D::div(one, x);
        },
        c, a);
}

/** c = a + s in blocks of U vectors (by default four for ints and doubles, two for floats). */
template <class D, unsigned U = (std::is_integral_v<Elem<D>> ? 4 : unroll<D>(2, 4))>
void vsAdd(const Elem<D>* a, Elem<D> s, Elem<D>* c, unsigned n)
{
    mapKernel<D, U>(
        n, [s](auto x) { return D::add(x, D::splat(x, s)); }, c, a);
}

/** c = a * s in blocks of U vectors. */
template <class D, unsigned U = 4> void vsMul(const Elem<D>* a, Elem<D> s, Elem<D>* c, unsigned n)
{
    mapKernel<D, U>(
        n, [s](auto x) { return D::mul(x, D::splat(x, s)); }, c, a);
}

template <class D> void vAddMul(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* d, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y, auto z) { return D::mul(D::add(x, y), z); }, d, a, b, c);
}

template <class D> void vMulAdd(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* d, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x, auto y, auto z) { return D::mulAdd(x, y, z); }, d, a, b, c);
}

/** d = a*b - c, an element loop; fused sets fma(a, b, -c). */
template <class D> void vMulSub(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* d, unsigned n)
{
    elementLoop<D>(
        n,
        [](auto x, auto y, auto z)
        {
            if constexpr (fusedSet<D>())
                return mulSub<D>(x, y, z);
            else
                return D::sub(D::mul(x, y), z);
        },
        d, a, b, c);
}

/** d = (a - b) * c in blocks of U vectors. */
template <class D, unsigned U = 2>
void vSubMul(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* d, unsigned n)
{
    mapKernel<D, U>(
        n, [](auto x, auto y, auto z) { return D::mul(D::sub(x, y), z); }, d, a, b, c);
}

template <class D> void vSubsMul(const Elem<D>* a, const Elem<D>* b, Elem<D> s, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [s](auto x, auto y) { return D::mul(D::sub(x, y), D::splat(x, s)); }, c, a, b);
}

template <class D> void vMulMul(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, Elem<D>* d, unsigned n)
{
    mapKernel<D, 2>(
        n, [](auto x, auto y, auto z) { return D::mul(D::mul(x, y), z); }, d, a, b, c);
}

/** a*b + c*d: fused sets fma(a, b, [c*d]) in blocks and fma(c, d, [a*b]) in the tail. */
template <class D, class X> inline X twoProducts(X a, X b, X c, X d)
{
    if constexpr (!fusedSet<D>())
        return D::add(D::mul(a, b), D::mul(c, d));
    else if constexpr (isVector<D, X>)
        return D::mulAdd(a, b, D::mul(c, d));
    else
        return D::mulAdd(c, d, D::mul(a, b));
}

template <class D>
void vMulMulAdd(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, const Elem<D>* d, Elem<D>* e,
                unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto w, auto x, auto y, auto z) { return twoProducts<D>(w, x, y, z); }, e, a, b, c, d);
}

/** e = a*b - c*d, an element loop; fused sets fma(a, b, -[c*d]). */
template <class D>
void vMulMulSub(const Elem<D>* a, const Elem<D>* b, const Elem<D>* c, const Elem<D>* d, Elem<D>* e,
                unsigned n)
{
    elementLoop<D>(
        n,
        [](auto w, auto x, auto y, auto z)
        {
            if constexpr (fusedSet<D>())
                return mulSub<D>(w, x, D::mul(y, z));
            else
                return D::sub(D::mul(w, x), D::mul(y, z));
        },
        e, a, b, c, d);
}

/** c = a * s + b in blocks of U vectors (by default two for floats, one for doubles). */
template <class D, unsigned U = unroll<D>(2, 1)>
void vsMulAdd(const Elem<D>* a, Elem<D> s, const Elem<D>* b, Elem<D>* c, unsigned n)
{
    mapKernel<D, U>(
        n, [s](auto x, auto y) { return D::mulAdd(x, D::splat(x, s), y); }, c, a, b);
}

template <class D> void vsMulsAdd(const Elem<D>* a, Elem<D> s1, Elem<D> s2, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [s1, s2](auto x) { return D::mulAdd(x, D::splat(x, s1), D::splat(x, s2)); }, c, a);
}

template <class D>
void vsMulsMulAdd(const Elem<D>* a, Elem<D> s1, const Elem<D>* b, Elem<D> s2, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [s1, s2](auto x, auto y) { return twoProducts<D>(x, D::splat(x, s1), y, D::splat(y, s2)); }, c, a,
        b);
}

template <class D> void vSq(const Elem<D>* a, Elem<D>* c, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto x) { return D::mul(x, x); }, c, a);
}

/** c = (a - b) * t + b; fused sets fma([a - b], t, b) in the tail and fma(-b, t, fma(a, t, b)) in
    blocks. */
template <class D>
void vCrossfade(const Elem<D>* a, const Elem<D>* b, const Elem<D>* t, Elem<D>* c, unsigned n)
{
    mapKernel<D, 2>(
        n,
        [](auto x, auto y, auto f)
        {
            const auto held = inRegister<D>(y);
            if constexpr (fusedSet<D>() && isVector<D, decltype(x)>)
            {
                const auto weight = inRegister<D>(f);
                return D::negMulAdd(held, weight, D::mulAdd(x, weight, held));
            }
            else
                return D::mulAdd(D::sub(x, held), f, held);
        },
        c, a, b, t);
}

/** Exchanges the bit patterns of a and b: an element loop, run two vectors at a time where the arrays
    are apart. */
template <class D> void vSwap(Elem<D>* a, Elem<D>* b, unsigned n)
{
    const std::size_t nb = apart<D>(a, n, b) ? blockedCount<D, 1>(n) : 0;
    std::size_t i = 0;
    for (; i + 2 * D::W <= nb; i += 2 * D::W)
    {
        const auto x0 = D::template load<false>(a + i);
        const auto x1 = D::template load<false>(a + i + D::W);
        const auto y0 = D::template load<false>(b + i);
        const auto y1 = D::template load<false>(b + i + D::W);
        D::template store<false>(a + i, y0);
        D::template store<false>(a + i + D::W, y1);
        D::template store<false>(b + i, x0);
        D::template store<false>(b + i + D::W, x1);
    }
    for (; i < nb; i += D::W)
    {
        const auto x = D::template load<false>(a + i);
        const auto y = D::template load<false>(b + i);
        D::template store<false>(a + i, y);
        D::template store<false>(b + i, x);
    }
    for (; i < n; ++i)
    {
        const auto x = a[i];
        a[i] = b[i];
        b[i] = x;
    }
}

} // namespace quandrel::simd::kernels
