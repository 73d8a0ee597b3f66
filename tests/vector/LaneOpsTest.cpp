// The lane-by-lane forms of the optional layer operations (compare and select, pair shuffles,
// subtract/add, lane sums of several vectors, lane reversal, the fused multiply-subtract-add) that a
// layer without its own instructions for them gets: the kernels instantiated over a plain-array layer
// of the SSE4.1 widths (fused: of the AVX2+FMA widths) must give that set's results bit for bit.
#include "dsp/vector/kernels/ComplexKernels.h"
#include "dsp/vector/kernels/ReductionKernels.h"
#include "dsp/vector/kernels/ResampleKernels.h"
#include "dsp/vector/kernels/SignSortKernels.h"
#include "dsp/vector/kernels/TableKernels.h"
#include "tests/vector/KernelHarness.h"

#include <cmath>
#include <cstring>

namespace
{

/** A layer of W lanes of T held in a plain array, with only the required operations. */
template <typename Element, unsigned Lanes> struct PlainLayer
{
    using T = Element;
    using V = std::array<T, Lanes>;
    static constexpr unsigned W = Lanes;
    // Alignment in bytes is one whole vector: 16 for 4 floats or 2 doubles, 32 for 8 floats or 4
    // doubles.
    static constexpr unsigned A = Lanes * sizeof(T);

    // The bool parameter is ignored here and in store: memcpy copies whole vectors to or from any
    // address, so both values of the flag behave alike.
    template <bool> static V load(const T* p)
    {
        V v;
        std::memcpy(v.data(), p, sizeof(V));
        return v;
    }
    template <bool> static void store(T* p, V v) { std::memcpy(p, v.data(), sizeof(V)); }
    // The by-value a doubles as the result: lane i is read before it is overwritten, and no lane
    // depends on another. One-operand callers pass their vector twice and ignore the second value.
    template <class Op> static V each(V a, V b, Op op)
    {
        for (unsigned i = 0; i < W; ++i)
            a[i] = op(a[i], b[i]);
        return a;
    }
    // The first argument only selects between the vector and scalar overloads; its value is never
    // read.
    static V splat(V, T s)
    {
        V v;
        v.fill(s);
        return v;
    }
    static T splat(T, T s) { return s; }
    static V add(V a, V b)
    {
        return each(a, b, [](T x, T y) { return x + y; });
    }
    static T add(T a, T b) { return a + b; }
    static V sub(V a, V b)
    {
        return each(a, b, [](T x, T y) { return x - y; });
    }
    static T sub(T a, T b) { return a - b; }
    static V mul(V a, V b)
    {
        return each(a, b, [](T x, T y) { return x * y; });
    }
    static T mul(T a, T b) { return a * b; }
    // Product and sum are two separate operations, as the unfused SSE4.1 set forms them;
    // PlainFusedLayer replaces all four multiply-add overloads.
    static V mulAdd(V a, V b, V c) { return add(mul(a, b), c); }
    static T mulAdd(T a, T b, T c) { return a * b + c; }
    static V negMulAdd(V a, V b, V c) { return sub(c, mul(a, b)); }
    static T negMulAdd(T a, T b, T c) { return c - a * b; }
    // Operand order matters for bit equality: like MINPS, the second operand is returned on a tie
    // or a NaN. min(NaN, 1) is 1, min(1, NaN) is NaN, and min(-0, +0) is +0. max follows the same
    // rule.
    static V min(V a, V b)
    {
        return each(a, b, [](T x, T y) { return x < y ? x : y; });
    }
    static T min(T a, T b) { return a < b ? a : b; }
    static V max(V a, V b)
    {
        return each(a, b, [](T x, T y) { return x > y ? x : y; });
    }
    static T max(T a, T b) { return a > b ? a : b; }
    // Testing the sign bit instead of a < 0 also turns -0 into +0, since -0 < 0 is false.
    static T abs(T a) { return std::signbit(a) ? -a : a; }
    static V abs(V a)
    {
        return each(a, a, [](T x, T) { return abs(x); });
    }
    // Negation flips the sign of zero too; 0 - a would give +0 for a = +0.
    static T neg(T a) { return -a; }
    static V neg(V a)
    {
        return each(a, a, [](T x, T) { return -x; });
    }
    static T trunc(T a) { return std::trunc(a); }
    static V trunc(V a)
    {
        return each(a, a, [](T x, T) { return std::trunc(x); });
    }
};

using namespace kernel_harness;
namespace k = quandrel::simd::kernels;

// Runs each kernel over the plain layer into got and through the set into want, on the same
// inputs. W has to be the set's own lane count, because sums are grouped by lane and another width
// could round differently.
template <typename T, unsigned W> void compareWithSSE41(const ZYLSIMD& s)
{
    using P = PlainLayer<T, W>;
    // Covers no elements, whole steps and leftovers: with dotProduct's step of 8 elements in both
    // types, 3 is all tail, 16 is two steps, 21 leaves 5 and 67 leaves 3.
    for (unsigned n : {0u, 3u, 16u, 21u, 67u})
    {
        ValueSource<T> v(n + 1);
        // n complex values take 2n reals; the extra element keeps the arrays non-empty at n = 0.
        std::vector<T> a(2 * n + 1), b(2 * n + 1), c(2 * n + 1), d(2 * n + 1);
        for (unsigned i = 0; i < 2 * n + 1; ++i)
            a[i] = v.next(i), b[i] = v.next(i + 1), c[i] = v.next(i + 2), d[i] = v.next(i + 3);
        std::vector<T> got(2 * n + 1), want(2 * n + 1), got2(n + 1), want2(n + 1);
        const auto same =
            [&](const char* what, const std::vector<T>& x, const std::vector<T>& y, std::size_t count)
        {
            // A failed ASSERT leaves only this lambda, so one mismatch ends its own comparison
            // while the later kernels still run.
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_TRUE(sameResult(y[i], x[i])) << what << " n=" << n << " at " << i;
        };

        k::vThreshSignedConst<P>(a.data(), T(0.25), T(0.5), got.data(), n);
        s.vThreshSignedConst(a.data(), T(0.25), T(0.5), want.data(), n);
        same("vThreshSignedConst", got, want, n);

        k::vSignSplit<P>(a.data(), got.data(), got2.data(), n, true);
        s.vSignSplit(a.data(), want.data(), want2.data(), n, true);
        same("vSignSplit pos", got, want, n);
        same("vSignSplit neg", got2, want2, n);

        k::vTriNorm<P>(a.data(), got.data(), n);
        s.vTriNorm(a.data(), want.data(), n);
        same("vTriNorm", got, want, n);

        // The casts rely on ZYLComplex<T> being two adjacent T, so both sides see the same
        // interleaved reals.
        const auto* ca = reinterpret_cast<const ZYLComplex<T>*>(a.data());
        const auto* cb = reinterpret_cast<const ZYLComplex<T>*>(b.data());
        k::zvMulInterleaved<P, false>(a.data(), b.data(), got.data(), n);
        s.zvMul(ca, cb, reinterpret_cast<ZYLComplex<T>*>(want.data()), n);
        same("zvMul interleaved", got, want, 2 * n);
        // The accumulating form adds to what the output already holds, so both sides must start
        // from identical contents.
        got = c, want = c;
        k::zvMulInterleaved<P, true>(a.data(), b.data(), got.data(), n);
        s.zvMulAdd(ca, cb, reinterpret_cast<ZYLComplex<T>*>(want.data()), n);
        same("zvMulAdd interleaved", got, want, 2 * n);

        // Different starting values make the check fail if neither side writes its result.
        T r1 = 0, r2 = 1;
        k::dotProduct<P>(a.data(), b.data(), &r1, n);
        s.dotProduct(a.data(), b.data(), &r2, n);
        ASSERT_TRUE(sameResult(r2, r1)) << "dotProduct n=" << n;

        const std::vector<T> table{1, 3, -2, 5, 8};
        k::vTabiExtrp<P>(a.data(), T(0.5), T(2), table.data(), 5, got.data(), n);
        s.vTabiExtrp(a.data(), T(0.5), T(2), table.data(), 5, want.data(), n);
        same("vTabiExtrp", got, want, n);

        // Blocks of lane sums reduced together, and filter chunks reversed for stride -1.
        if (n >= 10)
        {
            // Ten taps fit at n - 9 positions of n samples, 7 for n = 16. The guard above keeps
            // the unsigned subtraction from wrapping at n = 0 and 3.
            const unsigned outputs = n - 9;
            // The filter pointer starts at b[9] and steps back to b[0]. Output starts at element
            // 1, one past the start of the array.
            k::vConv<P>(a.data(), 1, b.data() + 9, -1, 1 + got.data(), 1, outputs, 10);
            s.vConv(a.data(), 1, b.data() + 9, -1, 1 + want.data(), 1, outputs, 10);
            // The extra element is got[0], which lies before the output and still holds the
            // earlier table result, so a stray write there by one side shows up.
            same("vConv", got, want, outputs + 1);
            // With 7 taps and a step of 2, n / 2 - 3 outputs stay within n samples: n = 16 gives
            // 5, the last reading a[8] to a[14].
            k::vDownsample<P>(a.data(), 2, b.data(), 7, got.data(), n / 2 - 3);
            s.vDownsample(a.data(), 2, b.data(), 7, want.data(), n / 2 - 3);
            same("vDownsample", got, want, n / 2 - 3);
        }
    }
}

/** PlainLayer with fused multiply-adds. */
template <typename Element, unsigned Lanes> struct PlainFusedLayer : PlainLayer<Element, Lanes>
{
    using Base = PlainLayer<Element, Lanes>;
    using typename Base::T;
    using typename Base::V;
    static constexpr bool kFused = true;
    // Declaring mulAdd here hides both base overloads, so the scalar form must be redeclared as
    // well; the same goes for negMulAdd. std::fma rounds once, after the sum.
    static V mulAdd(V a, V b, V c)
    {
        for (unsigned i = 0; i < Lanes; ++i)
            a[i] = std::fma(a[i], b[i], c[i]);
        return a;
    }
    static T mulAdd(T a, T b, T c) { return std::fma(a, b, c); }
    static V negMulAdd(V a, V b, V c)
    {
        // Negating a factor is exact, so c - a * b still rounds once. Negating a finished a * b -
        // c instead would give -0 where the terms cancel, not +0.
        for (unsigned i = 0; i < Lanes; ++i)
            a[i] = std::fma(-a[i], b[i], c[i]);
        return a;
    }
    static T negMulAdd(T a, T b, T c) { return std::fma(-a, b, c); }
};

// Repeats only the accumulating interleaved product, this time with fused arithmetic at the set's
// widths.
template <typename T, unsigned W> void compareWithAVX2FMA(const ZYLSIMD& s)
{
    using P = PlainFusedLayer<T, W>;
    for (unsigned n : {0u, 3u, 16u, 21u, 67u})
    {
        ValueSource<T> v(n + 1);
        std::vector<T> a(2 * n + 1), b(2 * n + 1), c(2 * n + 1);
        for (unsigned i = 0; i < 2 * n + 1; ++i)
            a[i] = v.next(i), b[i] = v.next(i + 1), c[i] = v.next(i + 2);
        const auto* ca = reinterpret_cast<const ZYLComplex<T>*>(a.data());
        const auto* cb = reinterpret_cast<const ZYLComplex<T>*>(b.data());
        std::vector<T> got(c), want(c);
        k::zvMulInterleaved<P, true>(a.data(), b.data(), got.data(), n);
        s.zvMulAdd(ca, cb, reinterpret_cast<ZYLComplex<T>*>(want.data()), n);
        // Unlike the lambda in compareWithSSE41, this ASSERT leaves the whole function, so a
        // mismatch also skips the remaining lengths.
        for (unsigned i = 0; i < 2 * n; ++i)
            ASSERT_TRUE(sameResult(want[i], got[i])) << "zvMulAdd interleaved n=" << n << " at " << i;
    }
}
} // namespace

TEST(LaneOps, LaneByLaneFormsMatchTheSSE41Instructions)
{
    const auto& info = quandrel::simd::kernelSetInfo(quandrel::simd::KernelSetId::SSE41);
    // The skip returns before create() and any kernel call, so the set's instructions are not run
    // on a machine without them.
    if (!quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::SSE41))
        GTEST_SKIP() << "no SSE4.1 here";
    const std::unique_ptr<ZYLSIMD> sse41(info.create());
    // Both instantiations fill a 16-byte SSE vector.
    compareWithSSE41<float, 4>(*sse41);
    compareWithSSE41<double, 2>(*sse41);
}

TEST(LaneOps, LaneByLaneFusedFormsMatchTheAVX2FMAInstructions)
{
    const auto& info = quandrel::simd::kernelSetInfo(quandrel::simd::KernelSetId::AVX2FMA);
    if (!quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::AVX2FMA))
        GTEST_SKIP() << "no AVX2 and FMA here";
    const std::unique_ptr<ZYLSIMD> set(info.create());
    // Both instantiations fill a 32-byte AVX vector.
    compareWithAVX2FMA<float, 8>(*set);
    compareWithAVX2FMA<double, 4>(*set);
}
