// Clip, clear, fill, rounding, maximum and polynomial kernels of every kernel set this machine runs,
// against scalar models and the documented examples, and the control-register operations.
#include "tests/vector/KernelModels.h"
#include "tests/vector/KernelSlots.h"

#include <cmath>
#include <functional>
#include <xmmintrin.h>

using namespace kernel_harness;
using namespace kernel_models;
using namespace kernel_slots;

namespace
{
class ClipRoundKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

// max(x, y) = x when x > y, else y; min likewise: equal values and NaNs give the second operand.
template <typename T> T maxOf(T x, T y)
{
    return x > y ? x : y;
}
template <typename T> T minOf(T x, T y)
{
    return x < y ? x : y;
}
template <typename T> T magnitude(T x)
{
    return std::signbit(x) ? -x : x;
}

/** The polynomial in a block: by increasing powers with a running power of x. */
template <typename T> T polyBlockModel(T x, const std::vector<T>& coef, bool fused)
{
    const std::size_t n = coef.size();
    if (n == 0)
        return T(0);
    T acc = coef[n - 1], p = x;
    for (std::size_t k = n - 1; k-- > 0;)
    {
        acc = madd(p, coef[k], acc, fused);
        p = p * x;
    }
    return acc;
}

/** The polynomial after the blocks: the first (m - 1) mod 4 terms as in a block, the rest four at a
    time, their rounded products t0..t3 (increasing powers) summed as (t0 + t2) + (t1 + t3) before
    they join the running sum. */
template <typename T> T polyTailModel(T x, const std::vector<T>& coef, bool fused)
{
    const std::size_t m = coef.size();
    if (m < 2)
        return m == 0 ? T(0) : coef[0];
    T acc = coef[m - 1], p = x;
    std::size_t k = m - 1;
    for (std::size_t single = (m - 1) % 4; single > 0; --single)
    {
        --k;
        acc = madd(p, coef[k], acc, fused);
        p = p * x;
    }
    for (; k >= 4; k -= 4)
    {
        const T p1 = p * x, p2 = p1 * x, p3 = p2 * x;
        const T t0 = p * coef[k - 1], t1 = p1 * coef[k - 2], t2 = p2 * coef[k - 3], t3 = p3 * coef[k - 4];
        acc = acc + ((t0 + t2) + (t1 + t3));
        p = p3 * x;
    }
    return acc;
}

/** vPoly at position i of n. */
template <typename T>
T polyModel(T x, const std::vector<T>& coef, unsigned i, unsigned n, const KernelModel& m)
{
    return i < m.blocksEnd<T>(n) ? polyBlockModel(x, coef, m.fused) : polyTailModel(x, coef, m.fused);
}

template <typename T> void checkClipRound(const SetUnderTest& param, std::string_view kernel)
{
    const ZYLSIMD& s = *param.set;
    const Only want(kernel);
    const KernelModel poly = modelOf(param, Kernel::vPoly);
    using A1 = std::array<const T*, 1>;
    using A2 = std::array<const T*, 2>;
    using O1 = std::array<T*, 1>;
    using O = std::array<T, 1>;
    using X1 = std::array<T, 1>;
    using X2 = std::array<T, 2>;

    for (const auto& [lo, hi] : {std::pair<T, T>{-1, 1}, {T(0.25), T(1e6)}, {1, -1}, {-0.0, 0.0}})
        if (want("vClip"))
            checkKernel<T, 1, 1>(
                "vClip", [&](A1 a, O1 c, unsigned n) { s.vClip(a[0], lo, hi, c[0], n); },
                [lo = lo, hi = hi](X1 x, O& r, unsigned, unsigned) { r[0] = minOf(maxOf(x[0], lo), hi); },
                {{0}});
    if (want("vClr"))
        checkKernel<T, 0, 1>(
            "vClr", [&](std::array<const T*, 0>, O1 x, unsigned n) { s.vClr(x[0], n); },
            [](std::array<T, 0>, O& r, unsigned, unsigned) { r[0] = T(0); });
    if (want("vFill"))
        checkKernel<T, 0, 1>(
            "vFill", [&](std::array<const T*, 0>, O1 x, unsigned n) { s.vFill(x[0], T(-2.5), n); },
            [](std::array<T, 0>, O& r, unsigned, unsigned) { r[0] = T(-2.5); });
    if (want("vFloor"))
        checkKernel<T, 1, 1>(
            "vFloor", [&](A1 a, O1 c, unsigned n) { s.vFloor(a[0], c[0], n); },
            [](X1 x, O& r, unsigned, unsigned) { r[0] = std::floor(x[0]); }, {{0}});
    if (want("vFrac"))
        checkKernel<T, 1, 1>(
            "vFrac", [&](A1 a, O1 c, unsigned n) { s.vFrac(a[0], c[0], n); },
            [](X1 x, O& r, unsigned, unsigned) { r[0] = x[0] - std::trunc(x[0]); }, {{0}});
    if (want("vMax"))
        checkKernel<T, 2, 1>(
            "vMax", [&](A2 a, O1 c, unsigned n) { s.vMax(a[0], a[1], c[0], n); },
            [](X2 x, O& r, unsigned, unsigned) { r[0] = maxOf(x[0], x[1]); }, {{0, 1}});
    if (want("vMaxMag"))
        checkKernel<T, 2, 1>(
            "vMaxMag", [&](A2 a, O1 c, unsigned n) { s.vMaxMag(a[0], a[1], c[0], n); },
            [](X2 x, O& r, unsigned, unsigned) { r[0] = maxOf(magnitude(x[1]), magnitude(x[0])); }, {{0, 1}});
    if (!want("vPoly"))
        return;
    // Up to four coefficients the tail takes its terms one at a time as the blocks do; from five on
    // it groups them, 9 coefficients in two groups of four, 10 in one term and two groups, 64 the most
    // a call is built for.
    std::vector<std::vector<T>> coefficients{
        {T(5)}, {T(2), T(3), T(4)}, {T(0.5), T(-0.25), T(0.125), T(1)}, {T(0)}};
    for (std::size_t m : {5u, 9u, 10u, 64u})
    {
        std::vector<T> c(m);
        for (std::size_t k = 0; k < m; ++k)
            c[k] = T((k % 3 == 1 ? -1.0 : 1.0) * (0.75 + 0.5 / double(k + 1)));
        coefficients.push_back(c);
    }
    for (const std::vector<T>& coef : coefficients)
        checkKernel<T, 1, 1>(
            "vPoly " + std::to_string(coef.size()) + " coefficients",
            [&](A1 a, O1 c, unsigned n) { s.vPoly(a[0], coef.data(), unsigned(coef.size()), c[0], n); },
            [&coef, poly](X1 x, O& r, unsigned i, unsigned n) { r[0] = polyModel(x[0], coef, i, n, poly); },
            {{0}});
}
/** The control register of the calling thread: getCSR reads it, setCSR writes its value unchanged,
    setDAZFTZ sets or clears denormals-are-zero (0x40) and flush-to-zero (0x8000) and nothing else. */
void checkControlRegister(const SetUnderTest& param, std::string_view operation)
{
    const ZYLSIMD& s = *param.set;
    const Only want(operation);
    const unsigned saved = _mm_getcsr();
    // Round-up mode and one exception mask changed, so "every other bit" has something to keep.
    const unsigned base = (saved & ~0x8040u & ~0x6000u & ~0x3fu) | 0x4000u;
    if (want("getCSR"))
    {
        _mm_setcsr(base);
        EXPECT_EQ(s.getCSR(), base);
        _mm_setcsr(base | 0x8040u);
        EXPECT_EQ(s.getCSR(), base | 0x8040u);
    }
    if (want("setCSR"))
        for (unsigned v : {base, base | 0x8040u, base ^ 0x1f80u})
        {
            s.setCSR(v);
            EXPECT_EQ(_mm_getcsr(), v);
        }
    if (want("setDAZFTZ"))
    {
        _mm_setcsr(base);
        s.setDAZFTZ(true);
        EXPECT_EQ(_mm_getcsr(), base | 0x8040u);
        s.setDAZFTZ(false);
        EXPECT_EQ(_mm_getcsr(), base);
    }
    _mm_setcsr(saved);
}

const SlotRows rows{
    {37, "getCSR", [](const SetUnderTest& p) { checkControlRegister(p, "getCSR"); }},
    {38, "setCSR", [](const SetUnderTest& p) { checkControlRegister(p, "setCSR"); }},
    {39, "setDAZFTZ", [](const SetUnderTest& p) { checkControlRegister(p, "setDAZFTZ"); }},
    {40, "vClip float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vClip"); }},
    {41, "vClip double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vClip"); }},
    {42, "vClr float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vClr"); }},
    {43, "vClr double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vClr"); }},
    {48, "vFill float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vFill"); }},
    {49, "vFill double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vFill"); }},
    {50, "vFloor float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vFloor"); }},
    {51, "vFloor double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vFloor"); }},
    {52, "vFrac float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vFrac"); }},
    {53, "vFrac double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vFrac"); }},
    {56, "vMax float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vMax"); }},
    {57, "vMax double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vMax"); }},
    {58, "vMaxMag float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vMaxMag"); }},
    {59, "vMaxMag double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vMaxMag"); }},
    {78, "vPoly float", [](const SetUnderTest& p) { checkClipRound<float>(p, "vPoly"); }},
    {79, "vPoly double", [](const SetUnderTest& p) { checkClipRound<double>(p, "vPoly"); }},
};
} // namespace

// Each example is repeated over 21 elements so that it meets block and tail positions.
TEST_P(ClipRoundKernelsTest, DocumentedExamples)
{
    const auto& s = set();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr unsigned n = 21;
    struct Row
    {
        const char* what;
        std::function<void(const double*, const double*, double*)> run;
        double a, b, expected; // compared bit for bit, so the sign of a zero counts
    };
    const auto clip = [&](double lo, double hi)
    { return [&s, lo, hi](const double* a, const double*, double* c) { s.vClip(a, lo, hi, c, n); }; };
    const auto max = [&s](const double* a, const double* b, double* c) { s.vMax(a, b, c, n); };
    const auto maxMag = [&s](const double* a, const double* b, double* c) { s.vMaxMag(a, b, c, n); };
    const auto floor = [&s](const double* a, const double*, double* c) { s.vFloor(a, c, n); };
    const auto frac = [&s](const double* a, const double*, double* c) { s.vFrac(a, c, n); };
    const Row rows[] = {
        {"vClip [-1, 1] of 0.5", clip(-1, 1), 0.5, 0, 0.5},
        {"vClip [-1, 1] of 3", clip(-1, 1), 3, 0, 1},
        {"vClip [-1, 1] of -7", clip(-1, 1), -7, 0, -1},
        {"vClip [-1, 1] of NaN", clip(-1, 1), nan, 0, -1},
        {"vClip [1, -1] of 0.5", clip(1, -1), 0.5, 0, -1},
        {"vClip [+0, 1] of -0", clip(0.0, 1), -0.0, 0, 0.0},
        {"vClip [NaN, 1] of 0.5", clip(nan, 1), 0.5, 0, 1},
        {"vMax of +0 and -0", max, 0.0, -0.0, -0.0},
        {"vMax of -0 and +0", max, -0.0, 0.0, 0.0},
        {"vMax of 1 and NaN", max, 1, nan, nan},
        {"vMax of NaN and 1", max, nan, 1, 1},
        {"vMaxMag of -3 and 2", maxMag, -3, 2, 3},
        {"vMaxMag of 2 and -3", maxMag, 2, -3, 3},
        {"vMaxMag of -2 and 2", maxMag, -2, 2, 2},
        {"vMaxMag of 2 and NaN", maxMag, 2, nan, 2},
        {"vMaxMag of NaN and 2", maxMag, nan, 2, nan},
        {"vFloor of -0.5", floor, -0.5, 0, -1},
        {"vFloor of 2", floor, 2, 0, 2},
        {"vFrac of -1.25", frac, -1.25, 0, -0.25},
        {"vFrac of 2.75", frac, 2.75, 0, 0.75},
        {"vFrac of 3", frac, 3, 0, 0.0},
        {"vFrac of 1e300", frac, 1e300, 0, 0.0},
        {"vFrac of infinity", frac, std::numeric_limits<double>::infinity(), 0, nan},
    };
    for (const auto& r : rows)
    {
        double a[n], b[n], c[n];
        for (unsigned i = 0; i < n; ++i)
        {
            a[i] = r.a;
            b[i] = r.b;
        }
        r.run(a, b, c);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(r.expected, c[i])) << r.what << " at " << i << ": " << show(c[i]);
    }
}

// Each value at every position of 19 floats (blocks and tail): floor toward minus infinity and the
// fraction a - trunc(a), signed zeros, halves, infinities, NaN and values beyond the fraction bits.
TEST_P(ClipRoundKernelsTest, FloorAndFractionLists)
{
    const auto& s = set();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        bool floor;
        float x, expected;
    };
    const Row rows[] = {
        {true, -0.0f, -0.0f},  {true, 0.0f, 0.0f},
        {true, -0.5f, -1.0f},  {true, 0.5f, 0.0f},
        {true, -1.0f, -1.0f},  {true, inf, inf},
        {true, nan, nan},      {true, 0x1p23f + 1.0f, 0x1p23f + 1.0f},
        {false, 2.75f, 0.75f}, {false, -2.75f, -0.75f},
        {false, -3.0f, 0.0f},  {false, -0.0f, 0.0f},
        {false, 1e30f, 0.0f},  {false, -inf, nan},
    };
    constexpr unsigned n = 19;
    for (const Row& r : rows)
    {
        std::vector<float> x(n, r.x), out(n);
        if (r.floor)
            s.vFloor(x.data(), out.data(), n);
        else
            s.vFrac(x.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(r.expected, out[i]))
                << (r.floor ? "vFloor " : "vFrac ") << show(r.x) << " at " << i << ": " << show(out[i]);
    }
    const double big[5] = {0x1p24 + 0.5, 0x1p24 + 0.5, 0x1p24 + 0.5, 0x1p24 + 0.5, 0x1p24 + 0.5};
    double floors[5];
    s.vFloor(big, floors, 5);
    for (double v : floors)
        EXPECT_EQ(v, 0x1p24);
}

// Where the set's block rounding reports an inexact result, a block of halves sets the precision flag;
// the tail never does.
TEST_P(ClipRoundKernelsTest, BlockRoundingReportsInexactWhereTheSetDoes)
{
    const auto& s = set();
    const KernelModel m = modelOf(GetParam(), Kernel::vFloor);
    constexpr unsigned kPrecision = 0x20, kFlags = 0x3f;
    const unsigned saved = s.getCSR();
    const std::vector<float> halves(m.block<float>(), 0.5f), wholes(m.block<float>(), 2.0f);
    std::vector<float> out(m.block<float>());
    const auto flagsAfter = [&](const std::vector<float>& x, unsigned n, bool floor)
    {
        s.setCSR(saved & ~kFlags);
        if (floor)
            s.vFloor(x.data(), out.data(), n);
        else
            s.vFrac(x.data(), out.data(), n);
        const unsigned flags = s.getCSR() & kFlags;
        s.setCSR(saved);
        return flags;
    };
    for (bool floor : {true, false})
    {
        EXPECT_EQ(flagsAfter(halves, m.block<float>(), floor) & kPrecision,
                  m.blocksReportInexact ? kPrecision : 0u)
            << (floor ? "vFloor" : "vFrac") << " in a block";
        EXPECT_EQ(flagsAfter(halves, m.block<float>() - 1, floor), 0u)
            << (floor ? "vFloor" : "vFrac") << " in the tail";
        EXPECT_EQ(flagsAfter(wholes, m.block<float>(), floor), 0u)
            << (floor ? "vFloor" : "vFrac") << " of whole numbers";
    }
}

// Clip and larger magnitude pick a fixed operand on NaN and on equal values, the same at every one of
// 40 positions (blocks of four vectors and the tail): the lower bound first, then the upper.
TEST_P(ClipRoundKernelsTest, SelectionsHaveTheSameWinnerAtEveryIndex)
{
    const auto& s = set();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        std::function<void(const float*, const float*, float*, unsigned)> run;
        float a, b, expected;
    };
    const Row rows[] = {
        {"vClip [-1, 1] of NaN gives the lower bound",
         [&s](const float* a, const float*, float* c, unsigned n) { s.vClip(a, -1.0f, 1.0f, c, n); }, nan, 0,
         -1},
        {"vClip [+0, 1] of -0 gives +0",
         [&s](const float* a, const float*, float* c, unsigned n) { s.vClip(a, 0.0f, 1.0f, c, n); }, -0.0f, 0,
         0.0f},
        {"vClip with a NaN lower bound gives the upper bound",
         [&s, nan](const float* a, const float*, float* c, unsigned n) { s.vClip(a, nan, 1.0f, c, n); }, 0.5f,
         0, 1.0f},
        {"vMaxMag of NaN and -2 gives NaN",
         [&s](const float* a, const float* b, float* c, unsigned n) { s.vMaxMag(a, b, c, n); }, nan, -2.0f,
         nan},
        {"vMaxMag of -2 and NaN gives 2",
         [&s](const float* a, const float* b, float* c, unsigned n) { s.vMaxMag(a, b, c, n); }, -2.0f, nan,
         2.0f},
        {"vMax of +0 and -0 gives -0",
         [&s](const float* a, const float* b, float* c, unsigned n) { s.vMax(a, b, c, n); }, 0.0f, -0.0f,
         -0.0f},
        {"vCopySign of NaN and -1 gives -NaN",
         [&s](const float* a, const float* b, float* c, unsigned n) { s.vCopySign(a, b, c, n); }, nan, -1.0f,
         -nan},
    };
    constexpr unsigned n = 40;
    for (const Row& r : rows)
    {
        const std::vector<float> a(n, r.a), b(n, r.b);
        std::vector<float> c(n);
        r.run(a.data(), b.data(), c.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(sameResult(r.expected, c[i]) && std::signbit(r.expected) == std::signbit(c[i]))
                << r.what << " at " << i << ": " << show(c[i]);
    }
}

TEST_P(ClipRoundKernelsTest, FloorIgnoresTheRoundingMode)
{
    const auto& s = set();
    const unsigned saved = s.getCSR();
    s.setCSR((saved & ~0x6000u) | 0x6000u); // round toward zero
    const float in[9] = {-0.5f, 1.5f, -2.25f, 7.75f, -0.5f, 1.5f, -2.25f, 7.75f, -0.5f};
    float out[9];
    s.vFloor(in, out, 9);
    s.setCSR(saved);
    const float expected[9] = {-1, 1, -3, 7, -1, 1, -3, 7, -1};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST_P(ClipRoundKernelsTest, PolynomialExamples)
{
    const auto& s = set();
    constexpr unsigned n = 19;
    double x[n], out[n];
    const double c3[] = {2, 3, 4};
    for (double& v : x)
        v = 10;
    s.vPoly(x, c3, 3, out, n);
    for (double v : out)
        EXPECT_EQ(v, 234.0);

    const double c1[] = {5};
    x[3] = std::numeric_limits<double>::quiet_NaN();
    s.vPoly(x, c1, 1, out, n);
    for (double v : out)
        EXPECT_EQ(v, 5.0);

    // A zero coefficient does not hide an overflowing power: 0 * infinity is NaN.
    const double hidden[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (double& v : x)
        v = 1e30;
    s.vPoly(x, hidden, 21, out, n);
    for (double v : out)
        EXPECT_TRUE(std::isnan(v));
}

// More than 64 coefficients are all used, and none give 0; both stay inside the arrays (the guard
// after the output and the exact coefficient count are checked by the harness and the model).
TEST_P(ClipRoundKernelsTest, PolynomialWithManyOrNoCoefficients)
{
    const auto& s = set();
    const KernelModel poly = modelOf(GetParam(), Kernel::vPoly);
    using A1 = std::array<const double*, 1>;
    std::vector<double> many(100);
    for (std::size_t k = 0; k < many.size(); ++k)
        many[k] = 1.0 / double(k + 1);
    checkKernel<double, 1, 1>(
        "vPoly 100 coefficients",
        [&](A1 a, std::array<double*, 1> c, unsigned n) { s.vPoly(a[0], many.data(), 100, c[0], n); },
        [&](std::array<double, 1> x, std::array<double, 1>& r, unsigned i, unsigned n)
        { r[0] = polyModel(x[0], many, i, n, poly); },
        {{0}});
    const std::vector<double> none;
    checkKernel<double, 1, 1>(
        "vPoly no coefficients",
        [&](A1 a, std::array<double*, 1> c, unsigned n) { s.vPoly(a[0], nullptr, 0, c[0], n); },
        [](std::array<double, 1>, std::array<double, 1>& r, unsigned, unsigned) { r[0] = 0.0; });

    // At x = 1 the sum of 1/k over 100 coefficients: every one of them was used.
    std::vector<float> ones(33, 1.0f), out(33);
    std::vector<float> manyF(many.begin(), many.end());
    s.vPoly(ones.data(), manyF.data(), 100, out.data(), 33);
    for (unsigned i = 0; i < 33; ++i)
    {
        EXPECT_NEAR(out[i], 5.187f, 1e-3f) << i;
        EXPECT_EQ(out[i], polyModel(1.0f, manyF, i, 33, poly)) << i;
    }
}

// Two coefficients: c[1] + x*c[0], one fused step in the fused sets: with x = c[0] = 1 + 2^-12 and
// c[1] = -1, 2^-11 + 2^-24 there and 2^-11 (the product rounded first) elsewhere, at every position.
TEST_P(ClipRoundKernelsTest, LinearPolynomialRoundsAsTheSetFusesIt)
{
    const KernelModel m = modelOf(GetParam(), Kernel::vPoly);
    const unsigned n = m.block<float>() + 3;
    const float c[2] = {1.0f + 0x1p-12f, -1.0f};
    std::vector<float> x(n, 1.0f + 0x1p-12f), out(n);
    set().vPoly(x.data(), c, 2, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], m.fused ? 0x1p-11f + 0x1p-24f : 0x1p-11f) << i;
}

// With five or more coefficients the tail adds its terms in groups of four: (x - 1)^4 at 1 + 2^-12
// (exactly 2^-48) is -2^-23 in blocks and 2^-21 in the tail.
TEST_P(ClipRoundKernelsTest, PolynomialTailGroupsItsTerms)
{
    const auto& s = set();
    const unsigned n = modelOf(GetParam(), Kernel::vPoly).block<float>() + 1; // one block, one tail element
    const float c5[] = {1, -4, 6, -4, 1};
    std::vector<float> x(n, 1.0f + 0x1p-12f), out(n);
    s.vPoly(x.data(), c5, 5, out.data(), n);
    for (unsigned i = 0; i + 1 < n; ++i)
        EXPECT_EQ(out[i], -0x1p-23f) << i;
    EXPECT_EQ(out[n - 1], 0x1p-21f);
    // Four coefficients: the tail takes them as the blocks do.
    const float c4[] = {1, -3, 3, -1};
    s.vPoly(x.data(), c4, 4, out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], out[0]) << i;
}

TEST_P(ClipRoundKernelsTest, ClearAndFillWithZeroCountWriteNothing)
{
    const auto& s = set();
    float f[4] = {1, 2, 3, 4};
    double d[4] = {1, 2, 3, 4};
    s.vClr(f, 0);
    s.vFill(f, 9.0f, 0);
    s.vClr(d, 0);
    s.vFill(d, 9.0, 0);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(d[0], 1.0);
}

TEST_P(ClipRoundKernelsTest, FlushToZeroAppliesToKernels)
{
    const auto& s = set();
    const unsigned saved = s.getCSR();
    const float tiny[5] = {1e-20f, 1e-20f, 1e-20f, 1e-20f, 1e-20f};
    float out[5];
    s.setDAZFTZ(true);
    s.vMul(tiny, tiny, out, 5);
    s.setCSR(saved);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    s.vMul(tiny, tiny, out, 5);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_GT(out[4], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(KernelSets, ClipRoundKernelsTest, testing::ValuesIn(runnableSets()), SetName());
