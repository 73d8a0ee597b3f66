// Table lookup kernels over a set's element layer D: linear interpolation at positions A*x + B held at
// the table ends (vTabi) or continued along the end segments (vTabiExtrp), and the three-point
// Lagrange parabola at absolute positions (vInterpQuad). Blocks of four vectors clamp and split the
// positions with vector arithmetic, convert the whole parts to indices and fetch the entries lane by
// lane into vectors (the layer's gather; SSE4.1 and AVX have none and load each entry). Indices are
// clamped as integers too, so no position, however large, makes vTabi or vTabiExtrp read past entry
// len - 1.
#pragma once

#include "dsp/vector/kernels/LaneOps.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace quandrel::simd::kernels
{

/** Integer index of a non-negative whole value v of the element type, at most last. */
template <class D> inline std::uint32_t clampedIndex(Elt<D> v, std::uint32_t last)
{
    // v is at most the table's top index converted to T, which may round above last (up to 2^32) for
    // tables beyond 2^24 float entries; converted through 64 bits and clamped as an integer, every read
    // stays inside the table.
    const std::int64_t k = std::int64_t(v);
    return k < std::int64_t(last) ? std::uint32_t(k) : last;
}

/** Runs the blocks of a lookup kernel: four vectors of x per step, all loaded before any store, so out
    may be x. step(xv) gives the result vector of one input vector. */
template <class D, bool Aligned, class Step>
inline void runLookupBlocks(unsigned nb, const Elt<D>* x, Elt<D>* out, const Step& step)
{
    constexpr unsigned U = 4;
    for (unsigned i = 0; i < nb; i += U * D::W)
    {
        Vec<D> r[U];
        for (unsigned u = 0; u < U; ++u)
            r[u] = step(D::template load<Aligned>(x + i + u * D::W));
        for (unsigned u = 0; u < U; ++u)
            D::template store<Aligned>(out + i + u * D::W, r[u]);
    }
}

template <class D, class Step>
inline void runLookup(unsigned nb, const Elt<D>* x, Elt<D>* out, const Step& step)
{
    if (allAligned<D>(x, out))
        runLookupBlocks<D, true>(nb, x, out, step);
    else
        runLookupBlocks<D, false>(nb, x, out, step);
}

/** The vector of table[index[l]] for the W lanes: the layer's gather where it has one, else entry by
    entry. */
template <class D> inline Vec<D> gatherEntries(const Elt<D>* table, const std::uint32_t* index)
{
    if constexpr (requires { D::gather(table, index); })
        return D::gather(table, index);
    else
    {
        Elt<D> lanes[D::W];
        for (unsigned l = 0; l < D::W; ++l)
            lanes[l] = table[index[l]];
        return D::template load<false>(lanes);
    }
}

/** A clamped position split into the fraction and the two entries around it. */
template <class D> struct Segment
{
    Vec<D> fraction, lower, upper;
};

/** Splits the clamped position q (in [0, top]) into whole part and fraction and fetches the entries at
    the whole part and after it. */
template <class D> inline Segment<D> fetchSegment(Vec<D> q, const Elt<D>* table, std::uint32_t last)
{
    const Vec<D> whole = D::trunc(q);
    std::uint32_t lo[D::W], hi[D::W];
    if constexpr (requires(std::int32_t * p) { D::toInt32(whole, p); })
    {
        // Whole parts of 2^31 and more convert to INT32_MIN, which the clamp maps to the last entry.
        std::int32_t converted[D::W];
        D::toInt32(whole, converted);
        for (unsigned l = 0; l < D::W; ++l)
            lo[l] = std::min(std::uint32_t(converted[l]), last);
    }
    else
    {
        Elt<D> lanes[D::W];
        toLanes<D>(whole, lanes);
        for (unsigned l = 0; l < D::W; ++l)
            lo[l] = clampedIndex<D>(lanes[l], last);
    }
    // At the top clamp the fraction is 0: the upper entry is weighted by 0 and must not be read past
    // the table, so it repeats the last entry.
    for (unsigned l = 0; l < D::W; ++l)
        hi[l] = lo[l] + (lo[l] < last ? 1u : 0u);
    return {D::sub(q, whole), gatherEntries<D>(table, lo), gatherEntries<D>(table, hi)};
}

/** out = table at A*x + B by linear interpolation, t[0] below the table (and for NaN), t[len - 1] at
    and above its last entry. len >= 1. */
template <class D>
void vTabi(const Elt<D>* x, Elt<D> scale, Elt<D> offset, const Elt<D>* table, unsigned len, Elt<D>* out,
           unsigned n)
{
    using T = Elt<D>;
    const std::uint32_t last = len - 1;
    const T top = T(last);
    const Vec<D> vScale = D::splat(Vec<D>{}, scale), vOffset = D::splat(Vec<D>{}, offset),
                 vTop = D::splat(Vec<D>{}, top), vZero = zeroVec<D>();
    const unsigned nb = blockedCount<D, 4>(n);
    runLookup<D>(nb, x, out,
                 [&](Vec<D> xv)
                 {
                     const Vec<D> p = D::mulAdd(xv, vScale, vOffset);
                     const Vec<D> q = D::min(D::max(p, vZero), vTop); // NaN becomes 0 at the max
                     const Segment<D> s = fetchSegment<D>(q, table, last);
                     return D::mulAdd(s.fraction, D::sub(s.upper, s.lower), s.lower);
                 });
    for (unsigned i = nb; i < n; ++i)
    {
        const T p = D::mulAdd(x[i], scale, offset);
        if (!(p >= T(0)))
            out[i] = table[0];
        else if (p >= top)
            out[i] = table[last];
        else
        {
            const T whole = D::trunc(p);
            const std::uint32_t k = clampedIndex<D>(whole, last);
            const T t0 = table[k], t1 = table[k < last ? k + 1 : last];
            out[i] = D::mulAdd(p - whole, D::sub(t1, t0), t0);
        }
    }
}

/** As vTabi inside the table; below it p*s0 + t[0], above it (p - (len - 1))*s1 + t[len - 1], with the
    end slopes s0 = t[1] - t[0] and s1 = t[len - 1] - t[len - 2] taken once per call. len >= 2. A NaN
    position gives NaN. Infinite positions give NaN in blocks (infinity minus itself) and the extended
    line's value in the tail. Blocks add the parts below and above the table (under, over) to the lower
    entry t[i]: (over*s1 + under*s0) + t[i], or in the fused sets fma(s1, over, fma(under, s0, t[i])). */
template <class D>
void vTabiExtrp(const Elt<D>* x, Elt<D> scale, Elt<D> offset, const Elt<D>* table, unsigned len, Elt<D>* out,
                unsigned n)
{
    using T = Elt<D>;
    if (n == 0)
        return; // nothing read, the table included: n = 0 may come with null arrays
    const std::uint32_t last = len - 1;
    const T top = T(last);
    const T s0 = table[1] - table[0], s1 = table[last] - table[last - 1];
    const Vec<D> vScale = D::splat(Vec<D>{}, scale), vOffset = D::splat(Vec<D>{}, offset),
                 vTop = D::splat(Vec<D>{}, top), vZero = zeroVec<D>(), vS0 = D::splat(Vec<D>{}, s0),
                 vS1 = D::splat(Vec<D>{}, s1);
    const unsigned nb = blockedCount<D, 4>(n);
    runLookup<D>(nb, x, out,
                 [&](Vec<D> xv)
                 {
                     const Vec<D> p = D::mulAdd(xv, vScale, vOffset);
                     const Vec<D> below = D::sub(p, D::max(p, vZero)); // p below 0, else 0; NaN stays NaN
                     const Vec<D> above = D::sub(p, D::min(p, vTop));  // p above the top, else 0
                     const Vec<D> q = D::min(D::max(p, vZero), vTop);
                     const Segment<D> s = fetchSegment<D>(q, table, last);
                     const Vec<D> d = D::sub(s.upper, s.lower);
                     if constexpr (fusedSet<D>())
                         return D::mulAdd(s.fraction, d, D::mulAdd(vS1, above, D::mulAdd(below, vS0, s.lower)));
                     else
                     {
                         const Vec<D> e = D::mulAdd(above, vS1, D::mul(below, vS0));
                         return D::mulAdd(s.fraction, d, D::add(e, s.lower));
                     }
                 });
    for (unsigned i = nb; i < n; ++i)
    {
        const T p = D::mulAdd(x[i], scale, offset);
        if (!(p >= T(0)))
            out[i] = D::mulAdd(p, s0, table[0]);
        else if (p >= top)
            out[i] = D::mulAdd(p - top, s1, table[last]);
        else
        {
            const T whole = D::trunc(p);
            const std::uint32_t k = clampedIndex<D>(whole, last);
            const T t0 = table[k], t1 = table[k < last ? k + 1 : last];
            out[i] = D::mulAdd(p - whole, D::sub(t1, t0), t0);
        }
    }
}

/** The parabola through tm, tc, tp (entries i - 1, i, i + 1) at the offset f from entry i, as the fused
    sets form it in blocks and tail alike: s = f*f, d = s - f, e = s + f (rounded), p = e*tp (rounded),
    q = fma(d, tm, p), r = fma(s, tc, -tc), out = fma(q, 0.5, -r). */
template <class D, class X> inline X fusedParabola(X f, X tm, X tc, X tp, X half)
{
    const X sq = D::mul(f, f);
    const X q = D::mulAdd(D::sub(sq, f), tm, D::mul(D::add(sq, f), tp));
    const X r = mulSub<D>(sq, tc, tc);
    return mulSub<D>(q, half, r);
}

/** out = the parabola through t[i - 1], t[i], t[i + 1] at x, i = max(trunc(x), 1) (NaN: 1), f = x - i:
    (1 - f*f)*t[i] + 0.5*((f + f*f)*t[i + 1] + (f*f - f)*t[i - 1]). Blocks form the centre term as
    t[i] - f*f*t[i]; the fused sets take fusedParabola in blocks and tail. The table has no length here:
    every position must lie below its last index. */
template <class D> void vInterpQuad(const Elt<D>* table, const Elt<D>* x, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    const Vec<D> vOne = D::splat(Vec<D>{}, T(1)), vHalf = D::splat(Vec<D>{}, T(0.5));
    // Whole positions are converted through a bound, so even a position far outside the caller's table
    // converts without undefined behaviour (the read itself is then the caller's fault).
    const auto index = [](T whole) -> std::uint32_t
    { return whole < T(0x1p31) ? std::uint32_t(whole) : 0x7fffffffu; };
    const unsigned nb = blockedCount<D, 4>(n);
    const auto step = [&](Vec<D> xv)
    {
        const Vec<D> whole = D::max(D::trunc(xv), vOne); // NaN becomes 1
        Vec<D> below, c, above;
        if constexpr (requires { D::entriesAround(table, whole, below, c, above); })
            // The layer fetches the three entries from the whole numbers in its registers (gathers).
            D::entriesAround(table, whole, below, c, above);
        else
        {
            T lanes[D::W];
            toLanes<D>(whole, lanes);
            std::uint32_t km[D::W], kc[D::W], kp[D::W];
            for (unsigned l = 0; l < D::W; ++l)
            {
                kc[l] = index(lanes[l]);
                km[l] = kc[l] - 1;
                kp[l] = kc[l] + 1;
            }
            c = gatherEntries<D>(table, kc);
            below = gatherEntries<D>(table, km), above = gatherEntries<D>(table, kp);
        }
        const Vec<D> f = D::sub(xv, whole), f2 = D::mul(f, f);
        if constexpr (fusedSet<D>())
            return fusedParabola<D>(f, below, c, above, vHalf);
        const Vec<D> centre = D::negMulAdd(f2, c, c);
        const Vec<D> sides = D::mulAdd(D::sub(f2, f), below, D::mul(D::add(f, f2), above));
        return D::mulAdd(vHalf, sides, centre);
    };
    if (allAligned<D>(table, x, out))
        runLookupBlocks<D, true>(nb, x, out, step);
    else
        runLookupBlocks<D, false>(nb, x, out, step);
    for (unsigned i = nb; i < n; ++i)
    {
        const T v = x[i];
        T whole = D::trunc(v);
        if (!(whole >= T(1)))
            whole = T(1);
        const std::uint32_t k = index(whole);
        const T f = v - whole, f2 = f * f;
        if constexpr (fusedSet<D>())
        {
            out[i] = fusedParabola<D>(f, table[k - 1], table[k], table[k + 1], T(0.5));
            continue;
        }
        const T centre = D::mul(T(1) - f2, table[k]);
        const T sides = D::mulAdd(f2 - f, table[k - 1], D::mul(f + f2, table[k + 1]));
        out[i] = D::mulAdd(T(0.5), sides, centre);
    }
}

} // namespace quandrel::simd::kernels
