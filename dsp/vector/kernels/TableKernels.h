// Table lookup kernels over a set's element layer D: linear interpolation at positions A*x + B held at
// the table ends (vTabi) or continued along the end segments (vTabiExtrp), and the three-point
// Lagrange parabola at absolute positions (vInterpQuad). Blocks of vectors clamp and split the
// positions with vector arithmetic, convert the whole parts to indices and fetch the entries lane by
// lane into vectors (through scratch buffers, or the layer's gathers). Indices are clamped as integers
// too, so no position, however large, makes vTabi or vTabiExtrp read past entry len - 1.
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

/** Runs the blocks of vInterpQuad: U vectors of x per step, all loaded before any store, so out may be x.
    step(xv) gives the result vector of one input vector. */
template <class D, bool Aligned, class Step, unsigned U = 4>
inline void runLookupBlocks(unsigned nb, const Elt<D>* x, Elt<D>* out, const Step& step)
{
    for (unsigned i = 0; i < nb; i += U * D::W)
    {
        Vec<D> r[U];
        for (unsigned u = 0; u < U; ++u)
            r[u] = step(D::template load<Aligned>(x + i + u * D::W));
        for (unsigned u = 0; u < U; ++u)
            D::template store<Aligned>(out + i + u * D::W, r[u]);
    }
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

/** True when the layer fetches a vector's table entries from its whole numbers in registers (gathers). */
template <class D> constexpr bool registerEntries = requires(const Elt<D>* t, Vec<D> v, std::uint32_t last)
{
    D::tableEntries(t, v, last, v, v);
};

/** What a lookup kernel prepares once per call for its blocks: the scale, offset, zero, last index and
    (vTabiExtrp) end slopes as full vectors, the table with its last index, and, for layers that fetch
    entries lane by lane, two scratch buffers of one block each on the kernel's stack. */
template <class D> struct LookupData
{
    Vec<D> scale, offset, zero, top, s0, s1;
    const Elt<D>* table;
    std::uint32_t last;
    Elt<D>* lower;
    Elt<D>* upper;
};

/** One block of U vectors of a lookup kernel, with aligned or unaligned access to x, out and the scratch
    buffers. p = fma(x, scale, offset) is clamped to [0, top] (NaN to 0) and split into the whole part i
    and the fraction f; t[i] and t[i + 1] are fetched, the upper index clamped to the last entry (its
    weight is then 0), so no entry past the table is read. Layers with registerEntries fetch them from
    the whole numbers in registers; the others store the whole parts of the block into the first scratch
    buffer and fetch lane by lane into both. out = fma(f, t[i + 1] - t[i], base), base t[i] or,
    extrapolating, t[i] plus the parts of p below and above the table (under, over) times the end slopes:
    (over*s1 + under*s0) + t[i], fused fma(s1, over, fma(under, s0, t[i])). */
template <class D, unsigned U, bool Aligned, bool Extrapolate>
inline void lookupBlock(const LookupData<D>& data, const Elt<D>* x, Elt<D>* out)
{
    constexpr unsigned W = D::W;
    Vec<D> p[U], q[U], whole[U], lower[U], upper[U];
    for (unsigned u = 0; u < U; ++u)
    {
        p[u] = D::mulAdd(D::template load<Aligned>(x + u * W), data.scale, data.offset);
        q[u] = D::min(D::max(p[u], data.zero), data.top); // NaN becomes 0 at the max
        whole[u] = D::trunc(q[u]);
    }
    if constexpr (registerEntries<D>)
        for (unsigned u = 0; u < U; ++u)
            D::tableEntries(data.table, whole[u], data.last, lower[u], upper[u]);
    else
    {
        for (unsigned u = 0; u < U; ++u)
            D::template store<Aligned>(data.lower + u * W, whole[u]);
        for (unsigned l = 0; l < U * W; ++l)
        {
            const std::uint32_t k = clampedIndex<D>(data.lower[l], data.last);
            data.lower[l] = data.table[k];
            data.upper[l] = data.table[k < data.last ? k + 1 : data.last];
        }
        for (unsigned u = 0; u < U; ++u)
        {
            lower[u] = D::template load<Aligned>(data.lower + u * W);
            upper[u] = D::template load<Aligned>(data.upper + u * W);
        }
    }
    Vec<D> r[U];
    for (unsigned u = 0; u < U; ++u)
    {
        const Vec<D> f = D::sub(q[u], whole[u]), d = D::sub(upper[u], lower[u]);
        Vec<D> base = lower[u];
        if constexpr (Extrapolate)
        {
            const Vec<D> below = D::sub(p[u], D::max(p[u], data.zero)); // p below 0, else 0; NaN stays NaN
            const Vec<D> above = D::sub(p[u], D::min(p[u], data.top));  // p above the top, else 0
            if constexpr (fusedSet<D>())
                base = D::mulAdd(data.s1, above, D::mulAdd(below, data.s0, lower[u]));
            else
                base = D::add(D::mulAdd(above, data.s1, D::mul(below, data.s0)), lower[u]);
        }
        r[u] = D::mulAdd(f, d, base);
    }
    for (unsigned u = 0; u < U; ++u)
        D::template store<Aligned>(out + u * W, r[u]);
}

/** The block routine of the layers that fetch entries lane by lane: lookupBlock out of line, one call
    per block. */
template <class D, unsigned U, bool Aligned, bool Extrapolate>
[[gnu::noinline]] void lookupBlockRoutine(const LookupData<D>& data, const Elt<D>* x, Elt<D>* out)
{
    lookupBlock<D, U, Aligned, Extrapolate>(data, x, out);
}

template <class D, unsigned U, bool Aligned, bool Extrapolate>
inline void runTableBlocks(const LookupData<D>& data, const Elt<D>* x, Elt<D>* out, unsigned nb)
{
    for (unsigned i = 0; i < nb; i += U * D::W)
        if constexpr (registerEntries<D>)
            lookupBlock<D, U, Aligned, Extrapolate>(data, x + i, out + i); // the whole block in registers
        else
            lookupBlockRoutine<D, U, Aligned, Extrapolate>(data, x + i, out + i);
}

/** The whole blocks of U vectors of a lookup kernel, aligned when x and out both are; returns the count
    they cover. */
template <class D, unsigned U, bool Extrapolate>
unsigned lookupBlocks(const Elt<D>* x, Elt<D>* out, unsigned n, const Elt<D>* table, std::uint32_t last,
                      Elt<D> scale, Elt<D> offset, Elt<D> s0, Elt<D> s1)
{
    const unsigned nb = blockedCount<D, U>(n);
    if (nb == 0)
        return 0;
    alignas(64) Elt<D> lower[registerEntries<D> ? 1 : U * D::W], upper[registerEntries<D> ? 1 : U * D::W];
    const LookupData<D> data{D::splat(Vec<D>{}, scale),
                             D::splat(Vec<D>{}, offset),
                             zeroVec<D>(),
                             D::splat(Vec<D>{}, Elt<D>(last)),
                             D::splat(Vec<D>{}, s0),
                             D::splat(Vec<D>{}, s1),
                             table,
                             last,
                             lower,
                             upper};
    if (allAligned<D>(x, out))
        runTableBlocks<D, U, true, Extrapolate>(data, x, out, nb);
    else
        runTableBlocks<D, U, false, Extrapolate>(data, x, out, nb);
    return nb;
}

/** out = table at A*x + B by linear interpolation, t[0] below the table (and for NaN), t[len - 1] at
    and above its last entry. len >= 1. Blocks of U vectors. */
template <class D, unsigned U = 4>
void vTabi(const Elt<D>* x, Elt<D> scale, Elt<D> offset, const Elt<D>* table, unsigned len, Elt<D>* out,
           unsigned n)
{
    using T = Elt<D>;
    const std::uint32_t last = len - 1;
    const T top = T(last);
    const unsigned nb = lookupBlocks<D, U, false>(x, out, n, table, last, scale, offset, T(0), T(0));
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
    line's value in the tail. Blocks of U vectors (lookupBlock). */
template <class D, unsigned U = 4>
void vTabiExtrp(const Elt<D>* x, Elt<D> scale, Elt<D> offset, const Elt<D>* table, unsigned len, Elt<D>* out,
                unsigned n)
{
    using T = Elt<D>;
    if (n == 0)
        return; // nothing read, the table included: n = 0 may come with null arrays
    const std::uint32_t last = len - 1;
    const T top = T(last);
    const T s0 = table[1] - table[0], s1 = table[last] - table[last - 1];
    const unsigned nb = lookupBlocks<D, U, true>(x, out, n, table, last, scale, offset, s0, s1);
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
