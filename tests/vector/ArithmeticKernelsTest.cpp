// Element-wise arithmetic kernels of every kernel set this machine runs, against scalar models of their
// formulas, plus the documented examples and the IEEE results of quotients at every position.
#include "tests/vector/KernelModels.h"

using namespace kernel_harness;
using namespace kernel_models;

namespace
{
class ArithmeticKernelsTest : public testing::TestWithParam<SetUnderTest>
{
  protected:
    const ZYLSIMD& set() const { return *GetParam().set; }
};

template <typename T> using In1 = std::array<T, 1>;

template <typename T> T bitsAbs(T x)
{
    return std::signbit(x) ? -x : x;
}

/** p / d at position i of n as the set's kernel forms it: float vector lanes from the reciprocal
    estimate (one vector a step), then, where the model has one, a narrower run of leftover elements
    unless in place; IEEE elsewhere. */
template <typename T>
T modelQuotient(const KernelModel& model, T p, T d, unsigned i, unsigned n, bool inPlace = false)
{
    if constexpr (std::is_same_v<T, float>)
    {
        const unsigned w = model.lanes<T>(), nb = n / w * w;
        if (i < nb)
            return estimatedQuotient(p, d, model.estimate, model.fused);
        if (model.narrowRun != 0 && !inPlace && n - nb >= model.narrowRun && i < nb + model.narrowRun)
            return estimatedQuotient(p, d, Estimate::Rcp12, model.fused);
    }
    return p / d;
}

/** x / s at position i of n in vsDiv: float blocks as modelQuotient; after the blocks, with an odd count
    the first element divided and the others multiplied by q = 1 / s, except where q is zero, denormal
    or infinite or the product is not finite (divided). */
template <typename T> T modelScalarDivisor(const KernelModel& model, T x, T s, unsigned i, unsigned n)
{
    const unsigned block = model.lanes<T>(), nb = n / block * block;
    if (i < nb)
        return modelQuotient(model, x, s, i, n);
    const T q = T(1) / s, product = x * q;
    if (!std::isnormal(q) || ((n - nb) % 2 == 1 && i == nb) || !std::isfinite(product))
        return x / s;
    return product;
}

/** (a - b) * f + b at position i of n, blocks of two vectors of w lanes: fused, fma(-b, f, fma(a, f, b))
    in the blocks and fma(a - b, f, b) in the tail. */
template <typename T> T crossfadeModel(const KernelModel& model, T a, T b, T f, unsigned i, unsigned n)
{
    if (!model.fused)
        return (a - b) * f + b;
    const unsigned step = 2 * model.lanes<T>();
    return i < n / step * step ? std::fma(-b, f, std::fma(a, f, b)) : std::fma(a - b, f, b);
}

/** a*b + c*d at position i of n: fused, fma(a, b, c*d) in the blocks (one vector) and fma(c, d, a*b) in
    the tail. */
template <typename T> T mulMulAddModel(const KernelModel& model, T a, T b, T c, T d, unsigned i, unsigned n)
{
    if (!model.fused)
        return a * b + c * d;
    const unsigned w = model.lanes<T>();
    return i < n / w * w ? std::fma(a, b, c * d) : std::fma(c, d, a * b);
}

template <typename T> void checkArithmetic(const SetUnderTest& param)
{
    const ZYLSIMD& s = *param.set;
    const KernelModel quotients = modelOf(param, Kernel::Quotients),
                      dividend = modelOf(param, Kernel::ScalarDividend),
                      multiplyAdd = modelOf(param, Kernel::MultiplyAdd);
    const bool fused = multiplyAdd.fused;
    using A1 = std::array<const T*, 1>;
    using A2 = std::array<const T*, 2>;
    using A3 = std::array<const T*, 3>;
    using A4 = std::array<const T*, 4>;
    using O1 = std::array<T*, 1>;
    using O = std::array<T, 1>;
    const T s1 = T(1.75), s2 = T(-0.3125);

    checkKernel<T, 1, 1>(
        "vAbs", [&](A1 a, O1 c, unsigned n) { s.vAbs(a[0], c[0], n); },
        [](In1<T> x, O& r, unsigned, unsigned) { r[0] = bitsAbs(x[0]); }, {{0}});
    checkKernel<T, 1, 1>(
        "vNeg", [&](A1 a, O1 c, unsigned n) { s.vNeg(a[0], c[0], n); },
        [](In1<T> x, O& r, unsigned, unsigned) { r[0] = -x[0]; }, {{0}});
    checkKernel<T, 2, 1>(
        "vCopySign", [&](A2 a, O1 c, unsigned n) { s.vCopySign(a[0], a[1], c[0], n); },
        [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = std::copysign(x[0], x[1]); }, {{0, 1}});
    checkKernel<T, 1, 1>(
        "vAdd in place", [&](A1 a, O1 b, unsigned n) { s.vAdd(a[0], b[0], n); },
        [](In1<T> x, O& r, unsigned, unsigned) { r[0] = r[0] + x[0]; });
    checkKernel<T, 2, 1>(
        "vAdd", [&](A2 a, O1 c, unsigned n) { s.vAdd(a[0], a[1], c[0], n); },
        [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] + x[1]; }, {{0, 1}});
    checkKernel<T, 2, 1>(
        "vSub", [&](A2 a, O1 c, unsigned n) { s.vSub(a[0], a[1], c[0], n); },
        [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] - x[1]; }, {{0, 1}});
    checkKernel<T, 1, 1>(
        "vMul in place", [&](A1 a, O1 b, unsigned n) { s.vMul(a[0], b[0], n); },
        [](In1<T> x, O& r, unsigned, unsigned) { r[0] = r[0] * x[0]; });
    checkKernel<T, 2, 1>(
        "vMul", [&](A2 a, O1 c, unsigned n) { s.vMul(a[0], a[1], c[0], n); },
        [](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] * x[1]; }, {{0, 1}});
    checkKernel<T, 2, 1>(
        "vDiv", [&](A2 a, O1 c, unsigned n) { s.vDiv(a[0], a[1], c[0], n); },
        [quotients](std::array<T, 2> x, O& r, unsigned i, unsigned n)
        { r[0] = modelQuotient(quotients, x[0], x[1], i, n); },
        {{0, 1}});
    checkKernel<T, 1, 1>(
        "svDiv", [&](A1 a, O1 c, unsigned n) { s.svDiv(s1, a[0], c[0], n); },
        [dividend, s1](In1<T> x, O& r, unsigned i, unsigned n, bool inPlace)
        { r[0] = modelQuotient(dividend, s1, x[0], i, n, inPlace); },
        {{0}});
    checkKernel<T, 1, 1>(
        "vsDiv", [&](A1 a, O1 c, unsigned n) { s.vsDiv(a[0], s2, c[0], n); },
        [quotients, s2](In1<T> x, O& r, unsigned i, unsigned n)
        { r[0] = modelScalarDivisor(quotients, x[0], s2, i, n); },
        {{0}});
    checkKernel<T, 1, 1>(
        "vRec", [&](A1 a, O1 c, unsigned n) { s.vRec(a[0], c[0], n); },
        [quotients](In1<T> x, O& r, unsigned i, unsigned n) { r[0] = modelQuotient(quotients, T(1), x[0], i, n); },
        {{0}});
    checkKernel<T, 1, 1>(
        "vsAdd", [&](A1 a, O1 c, unsigned n) { s.vsAdd(a[0], s2, c[0], n); },
        [s2](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] + s2; }, {{0}});
    checkKernel<T, 1, 1>(
        "vsMul", [&](A1 a, O1 c, unsigned n) { s.vsMul(a[0], s1, c[0], n); },
        [s1](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] * s1; }, {{0}});
    checkKernel<T, 3, 1>(
        "vAddMul", [&](A3 a, O1 d, unsigned n) { s.vAddMul(a[0], a[1], a[2], d[0], n); },
        [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] + x[1]) * x[2]; }, {{0, 2}});
    checkKernel<T, 3, 1>(
        "vMulAdd", [&](A3 a, O1 d, unsigned n) { s.vMulAdd(a[0], a[1], a[2], d[0], n); },
        [fused](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], x[1], x[2], fused); },
        {{0, 2}});
    checkKernel<T, 3, 1>(
        "vMulSub", [&](A3 a, O1 d, unsigned n) { s.vMulSub(a[0], a[1], a[2], d[0], n); },
        [fused](std::array<T, 3> x, O& r, unsigned, unsigned)
        { r[0] = fused ? std::fma(x[0], x[1], -x[2]) : x[0] * x[1] - x[2]; },
        {{0, 2}});
    checkKernel<T, 3, 1>(
        "vSubMul", [&](A3 a, O1 d, unsigned n) { s.vSubMul(a[0], a[1], a[2], d[0], n); },
        [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] - x[1]) * x[2]; }, {{1, 2}});
    checkKernel<T, 2, 1>(
        "vSubsMul", [&](A2 a, O1 c, unsigned n) { s.vSubsMul(a[0], a[1], s1, c[0], n); },
        [s1](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = (x[0] - x[1]) * s1; }, {{0}});
    checkKernel<T, 3, 1>(
        "vMulMul", [&](A3 a, O1 d, unsigned n) { s.vMulMul(a[0], a[1], a[2], d[0], n); },
        [](std::array<T, 3> x, O& r, unsigned, unsigned) { r[0] = (x[0] * x[1]) * x[2]; }, {{1}});
    checkKernel<T, 4, 1>(
        "vMulMulAdd", [&](A4 a, O1 e, unsigned n) { s.vMulMulAdd(a[0], a[1], a[2], a[3], e[0], n); },
        [multiplyAdd](std::array<T, 4> x, O& r, unsigned i, unsigned n)
        { r[0] = mulMulAddModel(multiplyAdd, x[0], x[1], x[2], x[3], i, n); },
        {{3}});
    checkKernel<T, 4, 1>(
        "vMulMulSub", [&](A4 a, O1 e, unsigned n) { s.vMulMulSub(a[0], a[1], a[2], a[3], e[0], n); },
        [fused](std::array<T, 4> x, O& r, unsigned, unsigned)
        { r[0] = fused ? std::fma(x[0], x[1], -(x[2] * x[3])) : x[0] * x[1] - x[2] * x[3]; },
        {{0}});
    checkKernel<T, 2, 1>(
        "vsMulAdd", [&](A2 a, O1 c, unsigned n) { s.vsMulAdd(a[0], s1, a[1], c[0], n); },
        [s1, fused](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], s1, x[1], fused); },
        {{1}});
    checkKernel<T, 1, 1>(
        "vsMulsAdd", [&](A1 a, O1 c, unsigned n) { s.vsMulsAdd(a[0], s1, s2, c[0], n); },
        [s1, s2, fused](In1<T> x, O& r, unsigned, unsigned) { r[0] = madd(x[0], s1, s2, fused); }, {{0}});
    checkKernel<T, 2, 1>(
        "vsMulsMulAdd", [&](A2 a, O1 c, unsigned n) { s.vsMulsMulAdd(a[0], s1, a[1], s2, c[0], n); },
        [s1, s2](std::array<T, 2> x, O& r, unsigned, unsigned) { r[0] = x[0] * s1 + x[1] * s2; }, {{0}});
    checkKernel<T, 0, 1>(
        "vSq in place", [&](std::array<const T*, 0>, O1 x, unsigned n) { s.vSq(x[0], n); },
        [](std::array<T, 0>, O& r, unsigned, unsigned) { r[0] = r[0] * r[0]; });
    checkKernel<T, 1, 1>(
        "vSq", [&](A1 a, O1 c, unsigned n) { s.vSq(a[0], c[0], n); },
        [](In1<T> x, O& r, unsigned, unsigned) { r[0] = x[0] * x[0]; }, {{0}});
    checkKernel<T, 0, 2>(
        "vSwap", [&](std::array<const T*, 0>, std::array<T*, 2> x, unsigned n) { s.vSwap(x[0], x[1], n); },
        [](std::array<T, 0>, std::array<T, 2>& r, unsigned, unsigned) { std::swap(r[0], r[1]); });
    checkKernel<T, 3, 1>(
        "vCrossfade", [&](A3 a, O1 c, unsigned n) { s.vCrossfade(a[0], a[1], a[2], c[0], n); },
        [multiplyAdd](std::array<T, 3> x, O& r, unsigned i, unsigned n)
        { r[0] = crossfadeModel(multiplyAdd, x[0], x[1], x[2], i, n); },
        {{0, 1, 2}});
}
} // namespace

TEST_P(ArithmeticKernelsTest, FloatKernelsMatchTheirFormulas)
{
    checkArithmetic<float>(GetParam());
}

TEST_P(ArithmeticKernelsTest, DoubleKernelsMatchTheirFormulas)
{
    checkArithmetic<double>(GetParam());
}

TEST_P(ArithmeticKernelsTest, IntKernelsWrap)
{
    const auto& s = set();
    using A1 = std::array<const int*, 1>;
    using O1 = std::array<int*, 1>;
    using O = std::array<int, 1>;
    const int k = 123457;
    checkKernel<int, 1, 1>(
        "vsAdd int", [&](A1 a, O1 c, unsigned n) { s.vsAdd(a[0], k, c[0], n); },
        [k](In1<int> x, O& r, unsigned, unsigned) { r[0] = int(unsigned(x[0]) + unsigned(k)); }, {{0}});
    checkKernel<int, 1, 1>(
        "vsMul int", [&](A1 a, O1 c, unsigned n) { s.vsMul(a[0], k, c[0], n); },
        [k](In1<int> x, O& r, unsigned, unsigned) { r[0] = int(unsigned(x[0]) * unsigned(k)); }, {{0}});

    const int big[] = {2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
    int sum[5];
    s.vsAdd(big, 1, sum, 5);
    for (int v : sum)
        EXPECT_EQ(v, -2147483647 - 1);
}

TEST_P(ArithmeticKernelsTest, IntTimesFloatTruncatesTowardZero)
{
    const auto& s = set();
    // Lengths through several vectors, so block and tail positions both meet each case.
    const int ints[] = {7, 7, -7, 3, 1000000, -5, 0, 9, 7, 7, -7, 3, 1000000, -5, 0, 9, 7};
    const float fs[] = {-0.5f, 0.5f, 0.5f,  0.99f,  0.001f, 1.5f,  -3.0f,       1.0f / 3.0f, -0.5f,
                        0.5f,  0.5f, 0.99f, 0.001f, 1.5f,   -3.0f, 1.0f / 3.0f, -0.5f};
    const double ds[] = {-0.5, 0.5, 0.5,  0.99,  0.001, 1.5,  -3.0,      1.0 / 3.0, -0.5,
                         0.5,  0.5, 0.99, 0.001, 1.5,   -3.0, 1.0 / 3.0, -0.5};
    constexpr unsigned n = 17;
    int outF[n + 1], outD[n + 1];
    outF[n] = outD[n] = 12345;
    s.vMul(ints, fs, outF, n);
    s.vMul(ints, ds, outD, n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_EQ(outF[i], int(std::trunc(float(ints[i]) * fs[i]))) << i;
        EXPECT_EQ(outD[i], int(std::trunc(double(ints[i]) * ds[i]))) << i;
    }
    EXPECT_EQ(outF[0], -3);
    EXPECT_EQ(outD[0], -3);
    EXPECT_EQ(outF[n], 12345);
    EXPECT_EQ(outD[n], 12345);
}

// Quotients of zero, infinite and overflowing operands are the IEEE ones at every position, blocks
// included, for dividend arrays, divisor arrays and scalar divisors alike.
TEST_P(ArithmeticKernelsTest, QuotientsOfSpecialOperandsAreIEEEEverywhere)
{
    const auto& s = set();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float x, d;
    };
    const Row rows[] = {
        {1.0f, 0.0f},     {-3.0f, 0.0f},        {2.0f, -0.0f},         {0.0f, 0.0f},
        {5.0f, inf},      {-5.0f, -inf},        {inf, 2.0f},           {-inf, 0.5f},
        {inf, inf},       {0x1p120f, 0x1p-20f}, {-0x1p100f, 0x1p-30f}, {0x1p100f, 0x1p127f},
        {1.0f, 0x1p127f}, {3.0f, 0x1.8p126f},   {1.0f, 1e-40f},        {0.0f, 1e-40f},
        {-0.0f, 2.0f},    {0.0f, -2.0f},        {-0.0f, -2.0f},
    };
    for (const auto& r : rows)
    {
        constexpr unsigned n = 37;
        float x[n], d[n], q[n], sq[n], rq[n], vq[n];
        for (unsigned i = 0; i < n; ++i)
        {
            x[i] = r.x;
            d[i] = r.d;
        }
        s.vDiv(x, d, q, n);
        s.svDiv(r.x, d, sq, n);
        s.vsDiv(x, r.d, vq, n);
        s.vRec(d, rq, n);
        const float ieee = r.x / r.d, rec = 1.0f / r.d;
        const bool specialDivisor = !(std::isnormal(r.d) && std::fabs(r.d) < 0x1p126f);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_TRUE(sameResult(ieee, q[i]))
                << "vDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(q[i]);
            EXPECT_TRUE(sameResult(ieee, sq[i]))
                << "svDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(sq[i]);
            EXPECT_TRUE(sameResult(ieee, vq[i]))
                << "vsDiv " << show(r.x) << " / " << show(r.d) << " at " << i << ": " << show(vq[i]);
            if (specialDivisor)
            {
                EXPECT_TRUE(sameResult(rec, rq[i]))
                    << "vRec " << show(r.d) << " at " << i << ": " << show(rq[i]);
            }
        }
    }
}

// After the blocks, an odd count divides its first element by s and multiplies the others by 1 / s:
// 10 / 3 is 3.3333332538604736 divided and 3.3333334922790527 multiplied in float,
// 3.3333333333333335 and 3.333333333333333 in double.
TEST_P(ArithmeticKernelsTest, ScalarDivisorTailMultipliesByTheReciprocal)
{
    const auto& s = set();
    const KernelModel model = modelOf(GetParam(), Kernel::Quotients);
    const unsigned wf = model.floatLanes, wd = model.doubleLanes; // the elements before the tail
    const std::vector<float> tenF(wf + 3, 10.0f);
    const std::vector<double> ten(wd + 3, 10.0);
    std::vector<float> f(wf + 3);
    std::vector<double> d(wd + 3);
    s.vsDiv(tenF.data(), 3.0f, f.data(), wf + 3);
    EXPECT_EQ(double(f[wf]), 3.3333332538604736);
    EXPECT_EQ(double(f[wf + 1]), 3.3333334922790527);
    EXPECT_EQ(double(f[wf + 2]), 3.3333334922790527);
    s.vsDiv(tenF.data(), 3.0f, f.data(), wf + 2);
    EXPECT_EQ(double(f[wf]), 3.3333334922790527);
    EXPECT_EQ(double(f[wf + 1]), 3.3333334922790527);
    // Where 1 / s overflows, x * (1 / s) would be infinite for a finite x / s: those are divided.
    const std::vector<double> tiny(wd + 3, 1e-300);
    s.vsDiv(tiny.data(), 1e-310, d.data(), wd + 3);
    for (unsigned i = 0; i < wd + 3; ++i)
        EXPECT_EQ(d[i], 1e-300 / 1e-310) << i;
    if (wd < 4)
        return; // a tail of at most one double
    s.vsDiv(ten.data(), 3.0, d.data(), wd + 3);
    EXPECT_EQ(d[wd], 3.3333333333333335);
    EXPECT_EQ(d[wd + 1], 3.333333333333333);
    EXPECT_EQ(d[wd + 2], 3.333333333333333);
    s.vsDiv(ten.data(), 3.0, d.data(), 3); // every element in the tail
    EXPECT_EQ(d[0], 3.3333333333333335);
    EXPECT_EQ(d[1], 3.333333333333333);
}

TEST_P(ArithmeticKernelsTest, OrdinaryFloatQuotientsAreNearlyExact)
{
    const auto& s = set();
    constexpr unsigned n = 1000;
    std::vector<float> x(n), d(n), q(n);
    ValueSource<float> src(7);
    for (unsigned i = 0; i < n; ++i)
    {
        x[i] = std::ldexp(1.0f + float(i % 97) / 97.0f, int(i % 40) - 20);
        d[i] = std::ldexp(1.0f + float(i % 89) / 89.0f, int(i % 30) - 15);
    }
    s.vDiv(x.data(), d.data(), q.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        const double exact = double(x[i]) / double(d[i]);
        EXPECT_LE(std::fabs(q[i] - exact) / exact, 0x1p-22) << i;
    }
}

TEST_P(ArithmeticKernelsTest, SignBitExamples)
{
    const auto& s = set();
    const float in[] = {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f};
    float out[5];
    s.vAbs(in, out, 5);
    for (float v : out)
        EXPECT_FALSE(std::signbit(v));
    const float plus[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    s.vNeg(plus, out, 5);
    for (float v : out)
        EXPECT_TRUE(std::signbit(v) && v == 0.0f);
    const float mags[] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    s.vCopySign(mags, in, out, 5);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[4], -2.0f);
}

TEST_P(ArithmeticKernelsTest, CrossfadeEnds)
{
    const auto& s = set();
    constexpr unsigned n = 13;
    double a[n], b[n], zero[n], one[n], out[n];
    for (unsigned i = 0; i < n; ++i)
    {
        a[i] = 0.1 * i + 0.3;
        b[i] = -1.7 / (i + 1);
        zero[i] = 0.0;
        one[i] = 1.0;
    }
    s.vCrossfade(a, b, zero, out, n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], b[i]);
    s.vCrossfade(a, b, one, out, n);
    const KernelModel model = modelOf(GetParam(), Kernel::MultiplyAdd);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ(out[i], crossfadeModel(model, a[i], b[i], 1.0, i, n));
}

INSTANTIATE_TEST_SUITE_P(KernelSets, ArithmeticKernelsTest, testing::ValuesIn(runnableSets()), SetName());
