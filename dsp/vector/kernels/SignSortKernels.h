// Sign split, thresholds, triangle waves and the index sort, over a set's element layer D.
// The triangle kernels measure each value's distance to its nearest whole number exactly: with
// d = |u - trunc(u)| (exact) the distance is min(d, 1 - d), and 1 - d is exact wherever it is the
// smaller one. Rounding u + 0.5 down instead would round in the addition and overshoot (to 2 for odd
// whole numbers near the precision limit, just above 1 below one half), so the results stay in range
// and blocks and tail agree.
#pragma once

#include "dsp/vector/IndexSort.h"
#include "dsp/vector/kernels/LaneOps.h"

namespace quandrel::simd::kernels
{

/** pos = max(x, 0); neg = min(0, x) (negative part, pos + neg = x) or 0 - min(0, x) (its magnitude,
    pos - neg = x). Zeros give pos +0 and neg = x (negative part) or +0 (magnitude). A NaN element gives
    pos 0 and neg NaN in a block, pos NaN and neg 0 in the tail. Blocks of U vectors; with TailRule the
    vectors follow the tail's rule (a set that runs leftover elements in vectors). */
template <class D, unsigned U = 4, bool TailRule = false>
void vSignSplit(const Elt<D>* x, Elt<D>* pos, Elt<D>* neg, unsigned n, bool magnitude)
{
    using T = Elt<D>;
    Elt<D>* const out[2] = {pos, neg};
    const Elt<D>* const in[1] = {x};
    const auto split = [](auto mag)
    {
        return [](const auto& v, auto& r)
        {
            using X = std::remove_cvref_t<decltype(v[0])>;
            const X zero = D::splat(v[0], T(0));
            if constexpr (sizeof(X) == sizeof(T))
                if (v[0] != v[0])
                {
                    r[0] = v[0];
                    r[1] = zero;
                    return;
                }
            r[0] = D::max(v[0], zero);
            const X m = D::min(zero, v[0]); // 0 for +0, positives and +infinity; x otherwise
            r[1] = decltype(mag)::value ? D::sub(zero, m) : m;
            if constexpr (TailRule && sizeof(X) != sizeof(T))
            {
                // x >= x fails only for NaN lanes: they take pos = x, neg = 0.
                r[0] = selectAtLeast<D>(v[0], v[0], r[0], v[0]);
                r[1] = selectAtLeast<D>(v[0], v[0], r[1], zero);
            }
        };
    };
    if (magnitude)
        mapKernelMulti<D, U, 2, 1>(n, split(std::true_type{}), out, in);
    else
        mapKernelMulti<D, U, 2, 1>(n, split(std::false_type{}), out, in);
}

/** out = max(x, t): raised to the threshold; NaN gives the threshold. */
template <class D> void vThreshold(const Elt<D>* x, Elt<D> t, Elt<D>* out, unsigned n)
{
    mapKernel<D, 1>(
        n, [t](auto v) { return D::max(v, D::splat(v, t)); }, out, x);
}

/** out = level where x >= t, else -level (NaN included); -level is level with its sign bit flipped.
    Blocks of U vectors. */
template <class D, unsigned U = 4>
void vThreshSignedConst(const Elt<D>* x, Elt<D> t, Elt<D> level, Elt<D>* out, unsigned n)
{
    using T = Elt<D>;
    const T below = D::neg(level);
    const Vec<D> vt = D::splat(Vec<D>{}, t), va = D::splat(Vec<D>{}, level), vb = D::splat(Vec<D>{}, below);
    mapKernel<D, U>(
        n,
        [&](auto v)
        {
            if constexpr (sizeof(v) > sizeof(T))
                return selectAtLeast<D>(v, vt, va, vb);
            else
                return v >= t ? level : below;
        },
        out, x);
}

/** |u - nearest whole number of u|, exactly; NaN for infinite or NaN u. */
template <class D, class X> inline X distanceToWhole(X u)
{
    const X d = D::abs(D::sub(u, D::trunc(u)));
    return D::min(d, D::sub(D::splat(u, Elt<D>(1)), d));
}

/** out = 2*amplitude*|x*rate - r(x*rate)|, r the nearest whole number: a triangle of period 1 in x*rate,
    0 at whole numbers and amplitude at halves. 2*amplitude is formed once per call. */
template <class D> void vTri(const Elt<D>* x, Elt<D> amplitude, Elt<D> rate, Elt<D>* out, unsigned n)
{
    const Elt<D> scale = Elt<D>(2) * amplitude;
    mapKernel<D, 1>(
        n,
        [scale, rate](auto v)
        { return D::mul(D::splat(v, scale), distanceToWhole<D>(D::mul(v, D::splat(v, rate)))); },
        out, x);
}

/** out = 2*|x - r(x)|: the triangle of period 1 with range 0 to 1. Blocks of one vector, taken two at a
    time while two are left. */
template <class D> void vTriNorm(const Elt<D>* x, Elt<D>* out, unsigned n)
{
    mapKernel<D, 1>(
        n, [](auto v) { return D::mul(D::splat(v, Elt<D>(2)), distanceToWhole<D>(v)); }, out, x);
}

/** index = the permutation 0..n-1 ordered by values[index[i]], ascending or descending, not stable, NaN
    keys last (sortIndices). The indices are counted up in the layer's integer vectors where it has them;
    the sort itself is the library's one baseline-compiled function, the same for every set. */
template <class D> void vSortIndex(const Elt<D>* values, int* index, unsigned n, bool ascending)
{
    unsigned i = 0;
    if constexpr (requires { D::countUp(index, n); })
        i = D::countUp(index, n);
    for (; i < n; ++i)
        index[i] = int(i);
    if (n >= 2)
        sortIndices(values, index, n, ascending);
}

} // namespace quandrel::simd::kernels
