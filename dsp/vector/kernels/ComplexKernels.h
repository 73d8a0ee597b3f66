// Complex kernels over a set's element layer D: splitting interleaved values, sums, products and
// multiply-accumulates in the interleaved, split-pointer and split-array layouts. The product is the
// ordinary one, (ar*br - ai*bi) + i(ar*bi + ai*br). The interleaved forms multiply whole pairs (real
// parts duplicated times b, imaginary parts duplicated times b with its pairs swapped, combined by one
// subtract/add). Products are the same in blocks and tail; the multiply-accumulates add the accumulator
// to the real part at a place that depends on the form and, in some forms, on blocks and tail. The fused
// sets fuse the product of a's real part and, in the multiply-accumulates, the accumulator at the places
// their formulas name.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "dsp/vector/kernels/LaneOps.h"

#include <cstddef>
#include <cstdint>

namespace quandrel::simd::kernels
{

/** re[k] = in[2k], im[k] = in[2k + 1], moved bit for bit in ascending k (so overlapping arrays see each
    element written after every earlier one). */
template <class D> void vComplexToReal(const Elt<D>* in, Elt<D>* re, Elt<D>* im, unsigned n)
{
    using T = Elt<D>;
    const auto* lo = reinterpret_cast<const unsigned char*>(in);
    const auto* hi = reinterpret_cast<const unsigned char*>(in + 2 * std::size_t(n));
    const auto outside = [lo, hi, n](const T* p)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return b + n * sizeof(T) <= lo || b >= hi;
    };
    const bool apart = outside(re) && outside(im) && (re + n <= im || im + n <= re);
    if (apart)
    {
        // No array overlaps another: the loop may run in any order, and the compiler may vectorise it.
        T* __restrict r = re;
        T* __restrict m = im;
        const T* __restrict s = in;
        unsigned k = 0;
        if constexpr (requires(Vec<D> v) { D::deinterleave(v, v, v, v); })
            // A layer that splits pairs in registers takes W values a step (the sets with FMA compile
            // without the compiler's vectorisation).
            for (; k + D::W <= n; k += D::W)
            {
                Vec<D> even, odd;
                D::deinterleave(D::template load<false>(s + 2 * std::size_t(k)),
                                D::template load<false>(s + 2 * std::size_t(k) + D::W), even, odd);
                D::template store<false>(r + k, even);
                D::template store<false>(m + k, odd);
            }
        for (; k < n; ++k)
        {
            r[k] = s[2 * std::size_t(k)];
            m[k] = s[2 * std::size_t(k) + 1];
        }
    }
    else
        for (unsigned k = 0; k < n; ++k)
        {
            re[k] = in[2 * std::size_t(k)];
            im[k] = in[2 * std::size_t(k) + 1];
        }
}

template <class D> void vComplexToReal(const ZYLComplex<Elt<D>>* in, Elt<D>* re, Elt<D>* im, unsigned n)
{
    vComplexToReal<D>(reinterpret_cast<const Elt<D>*>(in), re, im, n);
}

/** out = a + b over split arrays; out may be either operand. */
template <class D>
void zvAdd(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi, Elt<D>* cr, Elt<D>* ci,
           unsigned n)
{
    Elt<D>* const out[2] = {cr, ci};
    const Elt<D>* const in[4] = {ar, ai, br, bi};
    mapKernelMulti<D, 1, 2, 4>(
        n,
        [](const auto& v, auto& r)
        {
            r[0] = D::add(v[0], v[2]);
            r[1] = D::add(v[1], v[3]);
        },
        out, in);
}

/** The parts of a*b: re = ar*br - ai*bi and im = ar*bi + ai*br, each product rounded; in the fused sets
    fma(ar, br, -[ai*bi]) and fma(ar, bi, [ai*br]). */
template <class D, class X> inline X complexProductReal(X ar, X ai, X br, X bi)
{
    if constexpr (fusedSet<D>())
        return mulSub<D>(ar, br, D::mul(ai, bi));
    else
        return D::sub(D::mul(ar, br), D::mul(ai, bi));
}
template <class D, class X> inline X complexProductImag(X ar, X ai, X br, X bi)
{
    if constexpr (fusedSet<D>())
        return D::mulAdd(ar, bi, D::mul(ai, br));
    else
        return D::add(D::mul(ar, bi), D::mul(ai, br));
}

/** out = a * b over split arrays (ar, ai, br, bi): re = ar*br - ai*bi, im = ar*bi + ai*br. */
template <class D>
void zvMulSplit(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi, Elt<D>* cr,
                Elt<D>* ci, unsigned n)
{
    Elt<D>* const out[2] = {cr, ci};
    const Elt<D>* const in[4] = {ar, ai, br, bi};
    mapKernelMulti<D, 1, 2, 4>(
        n,
        [](const auto& v, auto& r)
        {
            // Each operand meets two products: held in a register, it is loaded once.
            const auto xr = inRegister<D>(v[0]), xi = inRegister<D>(v[1]), yr = inRegister<D>(v[2]),
                       yi = inRegister<D>(v[3]);
            r[0] = complexProductReal<D>(xr, xi, yr, yi);
            r[1] = complexProductImag<D>(xr, xi, yr, yi);
        },
        out, in);
}

/** Where the accumulator joins the real part of c + a*b: with the first product, (ar*br + cr) - ai*bi,
    or after the product, (ar*br - ai*bi) + cr. The imaginary part is always (ar*bi + ai*br) + ci. */
enum class RealGrouping
{
    AccumulatorFirst,
    ProductFirst
};

/** One complex multiply-accumulate c = c + a*b, every product and sum rounded on its own. */
template <class D, class X> inline void mulAccumulate(X ar, X ai, X br, X bi, X& cr, X& ci, RealGrouping real)
{
    cr = real == RealGrouping::AccumulatorFirst ? D::sub(D::add(D::mul(ar, br), cr), D::mul(ai, bi))
                                                : D::add(D::sub(D::mul(ar, br), D::mul(ai, bi)), cr);
    ci = D::add(D::add(D::mul(ar, bi), D::mul(ai, br)), ci);
}

/** One complex multiply-accumulate of the split forms in the fused sets: ci = fma(ar, bi, fma(ai, br, ci))
    everywhere; cr = fma(ar, br, -fma(ai, bi, -cr)) in blocks, fma(-ai, bi, fma(ar, br, cr)) in the
    tail. */
template <class D, class X> inline void fusedMulAccumulate(X ar, X ai, X br, X bi, X& cr, X& ci)
{
    ar = inRegister<D>(ar), ai = inRegister<D>(ai), br = inRegister<D>(br), bi = inRegister<D>(bi);
    if constexpr (isVector<D, X>)
        cr = mulSub<D>(ar, br, mulSub<D>(ai, bi, cr));
    else
        cr = D::negMulAdd(ai, bi, D::mulAdd(ar, br, cr));
    ci = D::mulAdd(ar, bi, D::mulAdd(ai, br, ci));
}

/** c = c + a * b over split arrays. Blocks of one vector (float) or two (double). The real parts are
    grouped accumulator first, except in the double blocks (product first). */
template <class D>
void zvMulAddSplit(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi, Elt<D>* cr,
                   Elt<D>* ci, unsigned n)
{
    Elt<D>* const out[2] = {cr, ci};
    const Elt<D>* const in[6] = {ar, ai, br, bi, cr, ci};
    mapKernelMulti<D, sizeof(Elt<D>) == 4 ? 1 : 2, 2, 6>(
        n,
        [](const auto& v, auto& r)
        {
            using X = std::remove_cvref_t<decltype(v[0])>;
            const RealGrouping real = isVector<D, X> && sizeof(Elt<D>) == 8 ? RealGrouping::ProductFirst
                                                                            : RealGrouping::AccumulatorFirst;
            r[0] = v[4];
            r[1] = v[5];
            if constexpr (fusedSet<D>())
                fusedMulAccumulate<D>(v[0], v[1], v[2], v[3], r[0], r[1]);
            else
                mulAccumulate<D>(v[0], v[1], v[2], v[3], r[0], r[1], real);
        },
        out, in);
}

/** One position of zvMulAdd2: r = (c1r, c1i, c2r, c2i) gains v[0..1] * v[4..5] and v[2..3] * v[4..5].
    Real parts accumulator first, except c2 in the blocks (product first). */
template <class D, class X> inline void mulAdd2Step(const X (&v)[6], X (&r)[4])
{
    if constexpr (fusedSet<D>())
    {
        fusedMulAccumulate<D>(v[0], v[1], v[4], v[5], r[0], r[1]);
        fusedMulAccumulate<D>(v[2], v[3], v[4], v[5], r[2], r[3]);
    }
    else
    {
        mulAccumulate<D>(v[0], v[1], v[4], v[5], r[0], r[1], RealGrouping::AccumulatorFirst);
        mulAccumulate<D>(v[2], v[3], v[4], v[5], r[2], r[3],
                         isVector<D, X> ? RealGrouping::ProductFirst : RealGrouping::AccumulatorFirst);
    }
}

/** mulAdd2Step's formula for the scalar tail, on elements or lane by lane on vectors: every lane of a
    vector rounds exactly as the tail does one element. */
template <class D, class X> inline void mulAdd2TailStep(const X (&v)[6], X (&r)[4])
{
    if constexpr (fusedSet<D>())
        for (unsigned k = 0; k < 4; k += 2)
        {
            const X ar = inRegister<D>(v[k]), ai = inRegister<D>(v[k + 1]), br = inRegister<D>(v[4]),
                    bi = inRegister<D>(v[5]);
            r[k] = D::negMulAdd(ai, bi, D::mulAdd(ar, br, r[k]));
            r[k + 1] = D::mulAdd(ar, bi, D::mulAdd(ai, br, r[k + 1]));
        }
    else
    {
        mulAccumulate<D>(v[0], v[1], v[4], v[5], r[0], r[1], RealGrouping::AccumulatorFirst);
        mulAccumulate<D>(v[2], v[3], v[4], v[5], r[2], r[3], RealGrouping::AccumulatorFirst);
    }
}

/** c1 = c1 + a * w and c2 = c2 + b * w in one pass. */
template <class D>
void zvMulAdd2(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi, const Elt<D>* wr,
               const Elt<D>* wi, Elt<D>* c1r, Elt<D>* c1i, Elt<D>* c2r, Elt<D>* c2i, unsigned n)
{
    Elt<D>* const out[4] = {c1r, c1i, c2r, c2i};
    const Elt<D>* const in[10] = {ar, ai, br, bi, wr, wi, c1r, c1i, c2r, c2i};
    mapKernelMulti<D, 1, 4, 10>(
        n,
        [](const auto& v, auto& r)
        {
            using X = std::remove_cvref_t<decltype(v[0])>;
            const X x[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
            X acc[4] = {v[6], v[7], v[8], v[9]};
            mulAdd2Step<D>(x, acc);
            r[0] = acc[0], r[1] = acc[1], r[2] = acc[2], r[3] = acc[3];
        },
        out, in);
}

/** count calls of zvMulAdd2 in order, call j on a + j * abStride, b + j * abStride and
    w + j * wStride, into the same accumulators c1 and c2: bit for bit the same sums, with the
    accumulators held in registers across the calls instead of stored and loaded for each. */
template <class D>
void zvMulAdd2Run(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi, std::size_t abStride,
                  const Elt<D>* wr, const Elt<D>* wi, std::size_t wStride, unsigned count, Elt<D>* c1r,
                  Elt<D>* c1i, Elt<D>* c2r, Elt<D>* c2i, unsigned n)
{
    using V = Vec<D>;
    using T = Elt<D>;
    const unsigned nb = blockedCount<D, 1>(n);
    // The tail, when there is one and n >= W: one vector ending at n with the tail's own (scalar)
    // formula in every lane, of which only the lanes from nb on are kept (the others may read sums
    // a block is still changing).
    const bool tailVector = nb != n && n >= D::W;
    const unsigned base = tailVector ? n - D::W : 0;
    // U vectors of bins side by side, and the tail vector with the last block when Tail: each
    // accumulator's steps depend on its previous step, so independent sums run together to keep
    // more of them in flight; every lane adds as it would alone.
    const auto blocks = [&]<unsigned U, bool Tail>(unsigned start)
    {
        V r[U + 1][4], t[4];
        if constexpr (U > 0)
            for (unsigned u = 0; u < U; ++u)
            {
                const unsigned at = start + u * D::W;
                r[u][0] = D::template load<false>(c1r + at), r[u][1] = D::template load<false>(c1i + at);
                r[u][2] = D::template load<false>(c2r + at), r[u][3] = D::template load<false>(c2i + at);
            }
        if constexpr (Tail)
        {
            t[0] = D::template load<false>(c1r + base), t[1] = D::template load<false>(c1i + base);
            t[2] = D::template load<false>(c2r + base), t[3] = D::template load<false>(c2i + base);
        }
        for (unsigned j = 0; j < count; ++j)
        {
            if constexpr (U > 0)
                for (unsigned u = 0; u < U; ++u)
                {
                    const std::size_t a = j * abStride + start + u * D::W, w = j * wStride + start + u * D::W;
                    const V v[6] = {D::template load<false>(ar + a), D::template load<false>(ai + a),
                                    D::template load<false>(br + a), D::template load<false>(bi + a),
                                    D::template load<false>(wr + w), D::template load<false>(wi + w)};
                    mulAdd2Step<D>(v, r[u]);
                }
            if constexpr (Tail)
            {
                const std::size_t a = j * abStride + base, w = j * wStride + base;
                const V v[6] = {D::template load<false>(ar + a), D::template load<false>(ai + a),
                                D::template load<false>(br + a), D::template load<false>(bi + a),
                                D::template load<false>(wr + w), D::template load<false>(wi + w)};
                mulAdd2TailStep<D>(v, t);
            }
        }
        if constexpr (U > 0)
            for (unsigned u = 0; u < U; ++u)
            {
                const unsigned at = start + u * D::W;
                D::template store<false>(c1r + at, r[u][0]);
                D::template store<false>(c1i + at, r[u][1]);
                D::template store<false>(c2r + at, r[u][2]);
                D::template store<false>(c2i + at, r[u][3]);
            }
        if constexpr (Tail)
        {
            T lanes[4][D::W];
            Elt<D>* const c[4] = {c1r, c1i, c2r, c2i};
            for (unsigned k = 0; k < 4; ++k)
            {
                D::template store<false>(lanes[k], t[k]);
                for (unsigned i = nb; i < n; ++i)
                    c[k][i] = lanes[k][i - base];
            }
        }
    };
    unsigned first = 0;
    for (; first + 2 * D::W <= nb; first += 2 * D::W)
        blocks.template operator()<2, false>(first);
    if (first < nb && tailVector)
        blocks.template operator()<1, true>(first);
    else if (first < nb)
        blocks.template operator()<1, false>(first);
    else if (tailVector)
        blocks.template operator()<0, true>(first);
    if (nb == n || tailVector)
        return;
    for (unsigned i = nb; i < n; ++i)
    {
        T r[4] = {c1r[i], c1i[i], c2r[i], c2i[i]};
        for (unsigned j = 0; j < count; ++j)
        {
            const std::size_t a = j * abStride + i, w = j * wStride + i;
            const T v[6] = {ar[a], ai[a], br[a], bi[a], wr[w], wi[w]};
            mulAdd2Step<D>(v, r);
        }
        c1r[i] = r[0], c1i[i] = r[1], c2r[i] = r[2], c2i[i] = r[3];
    }
}

/** count calls of zvMulAdd2 in order, call j on a + aOffsets[j], b + aOffsets[j] and w + wOffsets[j],
    into the same accumulators c1 and c2, which start from +0 when fromZero (their old values are not
    read then): bit for bit the sums of those calls (after zeroing c1 and c2 when fromZero). The terms
    may lie anywhere, in any order, so a ring of partitions that wraps, or partitions taken out of
    order, is one call. The tail vector is stored before the last block, which overwrites the lanes
    both cover, so no lane is copied one by one. */
template <class D>
void zvMulAdd2Terms(const Elt<D>* ar, const Elt<D>* ai, const Elt<D>* br, const Elt<D>* bi,
                    const std::size_t* aOffsets, const Elt<D>* wr, const Elt<D>* wi, const std::size_t* wOffsets,
                    unsigned count, bool fromZero, Elt<D>* c1r, Elt<D>* c1i, Elt<D>* c2r, Elt<D>* c2i, unsigned n)
{
    using V = Vec<D>;
    using T = Elt<D>;
    Elt<D>* const c[4] = {c1r, c1i, c2r, c2i};
    const unsigned nb = blockedCount<D, 1>(n);
    const bool tailVector = nb != n && n >= D::W;
    const unsigned base = tailVector ? n - D::W : 0;
    const auto start = [&](unsigned at, V (&r)[4])
    {
        for (unsigned k = 0; k < 4; ++k)
            r[k] = fromZero ? D::splat(V{}, T(0)) : D::template load<false>(c[k] + at);
    };
    // U vectors of bins side by side, and the tail vector when Tail (then the last block is among the
    // U): independent sums in flight together, every lane adding as it would alone.
    const auto blocks = [&]<unsigned U, bool Tail>(unsigned first)
    {
        V r[U][4], t[4];
        for (unsigned u = 0; u < U; ++u)
            start(first + u * D::W, r[u]);
        if constexpr (Tail)
            start(base, t);
        for (unsigned j = 0; j < count; ++j)
        {
            const std::size_t aj = aOffsets[j], wj = wOffsets[j];
            for (unsigned u = 0; u < U; ++u)
            {
                const std::size_t a = aj + first + u * D::W, w = wj + first + u * D::W;
                const V v[6] = {D::template load<false>(ar + a), D::template load<false>(ai + a),
                                D::template load<false>(br + a), D::template load<false>(bi + a),
                                D::template load<false>(wr + w), D::template load<false>(wi + w)};
                mulAdd2Step<D>(v, r[u]);
            }
            if constexpr (Tail)
            {
                const std::size_t a = aj + base, w = wj + base;
                const V v[6] = {D::template load<false>(ar + a), D::template load<false>(ai + a),
                                D::template load<false>(br + a), D::template load<false>(bi + a),
                                D::template load<false>(wr + w), D::template load<false>(wi + w)};
                mulAdd2TailStep<D>(v, t);
            }
        }
        if constexpr (Tail)
            for (unsigned k = 0; k < 4; ++k)
                D::template store<false>(c[k] + base, t[k]);
        for (unsigned u = 0; u < U; ++u)
            for (unsigned k = 0; k < 4; ++k)
                D::template store<false>(c[k] + first + u * D::W, r[u][k]);
    };
    // With a tail vector the last block goes with it: its lanes from base on are the tail's to
    // overwrite, and the tail's below nb are its to overwrite.
    const unsigned plain = tailVector ? nb - D::W : nb;
    unsigned first = 0;
    for (; first + 2 * D::W <= plain; first += 2 * D::W)
        blocks.template operator()<2, false>(first);
    if (first < plain)
    {
        blocks.template operator()<1, false>(first);
        first += D::W;
    }
    if (tailVector)
    {
        blocks.template operator()<1, true>(first);
        return;
    }
    for (unsigned i = nb; i < n; ++i)
    {
        T r[4] = {T(0), T(0), T(0), T(0)};
        if (!fromZero)
            r[0] = c1r[i], r[1] = c1i[i], r[2] = c2r[i], r[3] = c2i[i];
        for (unsigned j = 0; j < count; ++j)
        {
            const std::size_t a = aOffsets[j] + i, w = wOffsets[j] + i;
            const T v[6] = {ar[a], ai[a], br[a], bi[a], wr[w], wi[w]};
            mulAdd2Step<D>(v, r);
        }
        c1r[i] = r[0], c1i[i] = r[1], c2r[i] = r[2], c2i[i] = r[3];
    }
}

/** Interleaved products over n complex values (2n elements) in blocks of two vectors: out = a * b, or
    out = c + a * b when Accumulate (c is out's old value). */
template <class D, bool Accumulate>
void zvMulInterleaved(const Elt<D>* a, const Elt<D>* b, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    const std::size_t count = 2 * std::size_t(n);
    const std::size_t nb = count / (2 * D::W) * (2 * D::W);
    const auto block = [&](auto aligned)
    {
        constexpr bool A = decltype(aligned)::value;
        for (std::size_t i = 0; i < nb; i += 2 * D::W)
        {
            Vec<D> r[2];
            for (unsigned u = 0; u < 2; ++u)
            {
                const Vec<D> x = inRegister<D>(D::template load<A>(a + i + u * D::W)),
                             y = inRegister<D>(D::template load<A>(b + i + u * D::W));
                // The imaginary parts' products rounded, the real parts' fused with them in the fused sets.
                const Vec<D> im = D::mul(dupOdd<D>(x), swapPairs<D>(y));
                if constexpr (fusedSet<D>())
                    r[u] = mulSubAdd<D>(dupEven<D>(x), y, im);
                else
                    r[u] = subAdd<D>(D::mul(dupEven<D>(x), y), im);
                if constexpr (Accumulate)
                    r[u] = D::add(D::template load<A>(out + i + u * D::W), r[u]);
            }
            for (unsigned u = 0; u < 2; ++u)
                D::template store<A>(out + i + u * D::W, r[u]);
        }
    };
    if (allAligned<D>(a, b, out))
        block(std::true_type{});
    else
        block(std::false_type{});
    for (std::size_t i = nb; i < count; i += 2)
    {
        const T ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
        if constexpr (Accumulate)
        {
            T re = out[i], im = out[i + 1];
            if constexpr (fusedSet<D>())
            {
                re = D::negMulAdd(ai, bi, D::mulAdd(ar, br, re));
                im = D::mulAdd(ar, bi, D::mulAdd(ai, br, im));
            }
            else
                mulAccumulate<D>(ar, ai, br, bi, re, im, RealGrouping::AccumulatorFirst);
            out[i] = re;
            out[i + 1] = im;
        }
        else
        {
            const T re = complexProductReal<D>(ar, ai, br, bi), im = complexProductImag<D>(ar, ai, br, bi);
            out[i] = re;
            out[i + 1] = im;
        }
    }
}

} // namespace quandrel::simd::kernels
