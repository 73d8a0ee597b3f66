// The exported clipping, threshold and wrapping functions against scalar formulas over mixed values
// (special values included) and against the worked examples: wrapping and mirroring, thresholds and
// phase wrapping.
#include "ShapingTestSupport.h"

#include "dsp/vector/vZYLShaping.h"

#include <cstring>
#include <functional>
#include <string>

using namespace shaping_test;

namespace
{

// Feeds the exported shaping functions ordinary and special inputs and compares their output
// element by element. One table checks unary functions, through small callable wrappers, against
// scalar formulas over a shared input list; a second checks some of them against literal inputs
// and results. Functions with two inputs, or with values updated through pointers, have separate
// tests. The comparisons are exact, with no tolerance, so the formulas have to round as the
// library does.
template <typename T> class Clip : public testing::Test
{
};
TYPED_TEST_SUITE(Clip, ElementTypes);

template <typename T> std::vector<T> mixedValues()
{
    using L = std::numeric_limits<T>;
    auto v = uniform<T>(97, -9, 9, 77);
    // The added values include the clip limits 1 and -1, halves that test rounding ties such as
    // 0.5 and 2.5, and subnormals: a quarter of the smallest normal number is one.
    for (T s :
         {T(0), -T(0), T(0.5), T(-0.5), T(1), T(-1), T(1.5), T(-1.5), T(2), T(-3), T(2.5), L::denorm_min(),
          -L::denorm_min(), L::min() / 4, T(1e30), L::infinity(), -L::infinity(), L::quiet_NaN()})
        v.push_back(s);
    return v;
}

template <typename T> bool same(T a, T b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Each unary function against its formula element by element (+0 and -0 compare equal).
TYPED_TEST(Clip, UnaryFunctionsMatchTheirFormulas)
{
    using T = TypeParam;
    struct Case
    {
        std::string name;
        std::function<void(const T*, T*, unsigned)> f;
        std::function<T(T)> model;
        // When set, results for infinities and NaN are not checked; x - trunc(x), for example, is
        // NaN for an infinite x.
        bool finiteOnly;
    };
    // nearbyint rounds ties to even in the default rounding mode. The mirror formula takes 1.5 to
    // 1.5 - 2 * 1 = -0.5 and then to 0.5, with the sign of x. The comparisons decide what NaN
    // gives: x >= 0.25 and x < 0.25 are both false, so vsMax and vsMin return the constant 0.25,
    // the zero-filling threshold returns 0, and the signed constant returns -3. Negative zero
    // passes x >= 0 and gives 3.
    const std::vector<Case> cases{
        {"vClip", [](const T* x, T* o, unsigned n) { vZYL_vClip(x, o, n); },
         [](T x) { return x < T(-1)  ? T(-1)
                          : x > T(1) ? T(1)
                                     : x; }, true},
        {"vClip(lo,hi)", [](const T* x, T* o, unsigned n) { vZYL_vClip(x, T(-2), T(0.5), o, n); },
         [](T x) { return x < T(-2)    ? T(-2)
                          : x > T(0.5) ? T(0.5)
                                       : x; }, true},
        {"vClipMirror", [](const T* x, T* o, unsigned n) { vZYL_vClipMirror(x, o, n); },
         [](T x) { return std::copysign(std::fabs(x - T(2) * std::nearbyint(x / T(2))), x); }, true},
        {"vClipWrapI", [](const T* x, T* o, unsigned n) { vZYL_vClipWrapI(x, o, n); },
         [](T x) { return x - std::trunc(x); }, true},
        {"vClipWrapII", [](const T* x, T* o, unsigned n) { vZYL_vClipWrapII(x, o, n); },
         [](T x) { return x - T(2) * std::nearbyint(x / T(2)); }, true},
        {"vsMax", [](const T* x, T* o, unsigned n) { vZYL_vsMax(x, T(0.25), o, n); },
         [](T x) { return x >= T(0.25) ? x : T(0.25); }, false},
        {"vsMin", [](const T* x, T* o, unsigned n) { vZYL_vsMin(x, T(0.25), o, n); },
         [](T x) { return x < T(0.25) ? x : T(0.25); }, false},
        {"vUndenormalize", [](const T* x, T* o, unsigned n) { vZYL_vUndenormalize(x, o, n); },
         [](T x) { return std::fpclassify(x) == FP_SUBNORMAL ? T(0) : x; }, false},
        {"vFloor", [](const T* x, T* o, unsigned n) { vZYL_vFloor(x, o, n); },
         [](T x) { return std::floor(x); }, false},
        {"vFrac", [](const T* x, T* o, unsigned n) { vZYL_vFrac(x, o, n); },
         [](T x) { return x - std::trunc(x); }, true},
        {"vRound", [](const T* x, T* o, unsigned n) { vZYL_vRound(x, o, n); },
         [](T x) { return std::nearbyint(x); }, false},
        {"vThreshold zeroFill", [](const T* x, T* o, unsigned n) { vZYL_vThreshold(x, T(1), o, n, true); },
         [](T x) { return x >= T(1) ? x : T(0); }, false},
        {"vThreshold", [](const T* x, T* o, unsigned n) { vZYL_vThreshold(x, T(1), o, n, false); },
         [](T x) { return x >= T(1) ? x : T(1); }, false},
        {"vThreshSignedConst",
         [](const T* x, T* o, unsigned n) { vZYL_vThreshSignedConst(x, T(0), T(3), o, n); },
         [](T x) { return x >= T(0) ? T(3) : T(-3); }, false},
        {"vPhaseWrap", [](const T* x, T* o, unsigned n) { vZYL_vPhaseWrap(x, T(2), o, n); },
         [](T x) { return T(2) * (x * T(0.5) - std::trunc(x * T(0.5))); }, true},
        {"vConstantMod", [](const T* x, T* o, unsigned n) { vZYL_vConstantMod(x, T(4), o, n); },
         [](T x) { return T(4) * (x * T(0.25) - std::trunc(x * T(0.25))); }, true},
    };
    const auto x = mixedValues<T>();
    const unsigned n = unsigned(x.size());
    for (const auto& c : cases)
    {
        std::vector<T> out(n + 4, T(-77));
        c.f(x.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            if (!c.finiteOnly || std::isfinite(x[i]))
            {
                EXPECT_TRUE(same(out[i], c.model(x[i]))) << c.name << " of " << x[i] << " gave " << out[i];
            }
        }
        for (unsigned i = n; i < n + 4; ++i)
            EXPECT_EQ(out[i], T(-77)) << c.name << " wrote past the count";
    }
}

TYPED_TEST(Clip, WorkedExamples)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        std::function<void(const T*, T*, unsigned)> f;
        std::vector<T> in, expected;
    };
    // With period 2, 7.5 is 3.75 periods; dropping the whole 3 leaves 0.75 * 2 = 1.5, and -7.5
    // gives -1.5 because truncation goes toward zero. Wrapping 1.25 gives 0.25 in the first form
    // but 1.25 - 2 = -0.75 in the second. Ties round to even, so 0.5 becomes 0 and -2.5 becomes
    // -2.
    const std::vector<Case> cases{
        {"vClipWrapI",
         [](const T* x, T* o, unsigned n) { vZYL_vClipWrapI(x, o, n); },
         {T(1.25), T(-1.25)},
         {T(0.25), T(-0.25)}},
        {"vClipWrapII",
         [](const T* x, T* o, unsigned n) { vZYL_vClipWrapII(x, o, n); },
         {T(1.25)},
         {T(-0.75)}},
        {"vClipMirror",
         [](const T* x, T* o, unsigned n) { vZYL_vClipMirror(x, o, n); },
         {T(1.5), T(-1.5)},
         {T(0.5), T(-0.5)}},
        {"vThreshold zeroFill",
         [](const T* x, T* o, unsigned n) { vZYL_vThreshold(x, T(1), o, n, true); },
         {T(0.5), T(2)},
         {T(0), T(2)}},
        {"vThreshold",
         [](const T* x, T* o, unsigned n) { vZYL_vThreshold(x, T(1), o, n, false); },
         {T(0.5), T(2)},
         {T(1), T(2)}},
        {"vPhaseWrap",
         [](const T* x, T* o, unsigned n) { vZYL_vPhaseWrap(x, T(2), o, n); },
         {T(7.5), T(-7.5)},
         {T(1.5), T(-1.5)}},
        {"vRound",
         [](const T* x, T* o, unsigned n) { vZYL_vRound(x, o, n); },
         {T(0.5), T(1.5), T(-2.5), T(2.6)},
         {T(0), T(2), T(-2), T(3)}},
    };
    for (const auto& c : cases)
    {
        std::vector<T> out(c.in.size());
        c.f(c.in.data(), out.data(), unsigned(c.in.size()));
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.name << " of " << c.in[i];
    }
}

TYPED_TEST(Clip, PairwiseExtremesAndSignSplit)
{
    using T = TypeParam;
    const std::vector<T> a{T(1), T(-4), T(3), T(-0.5)}, b{T(2), T(3), T(-5), T(0.25)};
    std::vector<T> out(4), neg(4);
    vZYL_vMax(a.data(), b.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<T>{T(2), T(3), T(3), T(0.25)}));
    vZYL_vMin(a.data(), b.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<T>{T(1), T(-4), T(-5), T(-0.5)}));
    // Unlike the two calls before, this stores a magnitude: for 3 and -5 the result is 5, not -5.
    vZYL_vMaxMag(a.data(), b.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<T>{T(2), T(4), T(5), T(0.5)}));
    vZYL_vSignSplit(a.data(), out.data(), neg.data(), 4, false);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(out[i] + neg[i], a[i]);
}

TYPED_TEST(Clip, PhaseWrapWithPeriodZeroGivesNaN)
{
    using T = TypeParam;
    const T x[2] = {T(1), T(-3)};
    T out[2];
    // The wrapping formula in the table scales by the reciprocal of the period; for period 0 that
    // is infinite, and infinity minus its own truncation is NaN.
    vZYL_vPhaseWrap(x, T(0), out, 2);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
}

TYPED_TEST(Clip, WrapGreaterThanFollowsItsSequence)
{
    using T = TypeParam;
    std::vector<T> x{T(-2), T(0.5), T(3)};
    // The call changes x as well as out, so the expected values come from this copy.
    const auto x0 = x;
    T t = T(1), o = T(0.25);
    std::vector<T> out(3);
    vZYL_vWrapGreaterThan(x.data(), &t, &o, out.data(), 3);
    for (unsigned i = 0; i < 3; ++i)
    {
        // The larger of the input and the starting t of 1. For x = 3, m is 3: x becomes 0 and out
        // is 3 + 0.25 - 6 = -2.75. For x = 0.5, m is 1: x becomes -0.5 and out is -1.25.
        const T m = std::max(x0[i], T(1));
        EXPECT_EQ(x[i], x0[i] - m);
        EXPECT_EQ(out[i], x0[i] + T(0.25) - T(2) * m);
    }
    // o is written back through its pointer and changes from 0.25 to -0.25, while t comes back as
    // 1.
    EXPECT_EQ(o, T(-0.25));
    EXPECT_EQ(t, T(1));
}

} // namespace
