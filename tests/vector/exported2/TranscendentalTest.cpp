// Accuracy of the SLEEF-backed transcendental functions in units in the last place against libm in a
// wider type (double for float, long double for double), on both paths of the array layer and through
// the exported functions; special values, partial vectors and the composed powers and level
// conversions.
#include "ShapingTestSupport.h"

#include "dsp/vector/KernelSetRegistry.h"
#include "dsp/vector/vZYLShaping.h"
#include "platform/accelerate/VectorMath.h"
#include "platform/accelerate/VectorMathPaths.h"

#include <functional>
#include <iostream>
#include <string>

using namespace shaping_test;

namespace
{

// Measures how far vectorised elementary functions lie from libm, for float and double. paths()
// lists the implementations and whether they can run here, pick() and pick2() turn a path and
// function name into a callable, and maxUlp() and maxUlp2() run it over an array and keep the
// worst error. The accuracy and special-case tests loop over the runnable paths, and a path must
// be checked for that before its callable is invoked. The remaining tests call the exported
// functions directly, for special values, tails, in-place use and composed functions.
constexpr double kMaxUlp = 1.0; // SLEEF's bound for its _u10 functions

// One signature, input, output and count, lets the same measuring code drive every path.
template <typename T> using Unary = std::function<void(const T*, T*, unsigned)>;
template <typename T> using Binary = std::function<void(const T*, const T*, T*, unsigned)>;

// Name and availability of one implementation. The name is the key that pick() and pick2() compare
// against.
struct Path
{
    std::string name;
    // When false, the tests skip the path instead of failing.
    bool runs;
};

std::vector<Path> paths()
{
    // A new name here also needs a branch in pick() and pick2(), because names they do not know
    // fall through to the exported functions.
    return {{"sse", true},
            {"avx2", quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::AVX2FMA)},
            {"avx512", quandrel::simd::kernelSetRunsHere(quandrel::simd::KernelSetId::AVX512F)},
            {"exported", true}};
}

// Calls f once on the whole array, so vector body and tail are both measured, then takes the
// largest error. Widening x to the reference type is exact, so the reference sees the same
// argument as f. A NaN or infinity that the reference does not share counts as an infinite error
// and fails any limit.
template <typename T> double maxUlp(const Unary<T>& f, const std::vector<T>& x, Wide<T> (*ref)(Wide<T>))
{
    std::vector<T> out(x.size());
    f(x.data(), out.data(), unsigned(x.size()));
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, ulpError<T>(out[i], ref(Wide<T>(x[i]))));
    return worst;
}

// The two-operand counterpart. b must be at least as long as a, whose size sets the count.
template <typename T>
double maxUlp2(const Binary<T>& f, const std::vector<T>& a, const std::vector<T>& b,
               Wide<T> (*ref)(Wide<T>, Wide<T>))
{
    std::vector<T> out(a.size());
    f(a.data(), b.data(), out.data(), unsigned(a.size()));
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, ulpError<T>(out[i], ref(Wide<T>(a[i]), Wide<T>(b[i]))));
    return worst;
}

// Returns a callable for one function on one path without running it, so asking for a path the
// processor lacks is harmless until the result is called. The last return of each block is reached
// by names not matched above it, which for the cases used here means "sincos.cos".
template <typename T> Unary<T> pick(const std::string& path, const std::string& fn)
{
    using namespace accel;
    if (path == "sse")
    {
        if (fn == "exp")
            return [](const T* x, T* o, unsigned n) { sse::exp(x, o, n); };
        if (fn == "log")
            return [](const T* x, T* o, unsigned n) { sse::log(x, o, n); };
        if (fn == "sin")
            return [](const T* x, T* o, unsigned n) { sse::sin(x, o, n); };
        if (fn == "cos")
            return [](const T* x, T* o, unsigned n) { sse::cos(x, o, n); };
        if (fn == "atan")
            return [](const T* x, T* o, unsigned n) { sse::atan(x, o, n); };
        // sincos writes two arrays, but the measuring code takes one. The unwanted half goes to a
        // scratch vector, so sine and cosine are judged in separate cases.
        if (fn == "sincos.sin")
            return [](const T* x, T* o, unsigned n)
            {
                std::vector<T> c(n);
                sse::sincos(x, o, c.data(), n);
            };
        // The mirror case: the sine goes to scratch and the cosine is returned.
        return [](const T* x, T* o, unsigned n)
        {
            std::vector<T> s(n);
            sse::sincos(x, s.data(), o, n);
        };
    }
    if (path == "avx2")
    {
        if (fn == "exp")
            return [](const T* x, T* o, unsigned n) { avx2::exp(x, o, n); };
        if (fn == "log")
            return [](const T* x, T* o, unsigned n) { avx2::log(x, o, n); };
        if (fn == "sin")
            return [](const T* x, T* o, unsigned n) { avx2::sin(x, o, n); };
        if (fn == "cos")
            return [](const T* x, T* o, unsigned n) { avx2::cos(x, o, n); };
        if (fn == "atan")
            return [](const T* x, T* o, unsigned n) { avx2::atan(x, o, n); };
        if (fn == "sincos.sin")
            return [](const T* x, T* o, unsigned n)
            {
                std::vector<T> c(n);
                avx2::sincos(x, o, c.data(), n);
            };
        return [](const T* x, T* o, unsigned n)
        {
            std::vector<T> s(n);
            avx2::sincos(x, s.data(), o, n);
        };
    }
    if (path == "avx512")
    {
        if (fn == "exp")
            return [](const T* x, T* o, unsigned n) { avx512::exp(x, o, n); };
        if (fn == "log")
            return [](const T* x, T* o, unsigned n) { avx512::log(x, o, n); };
        if (fn == "sin")
            return [](const T* x, T* o, unsigned n) { avx512::sin(x, o, n); };
        if (fn == "cos")
            return [](const T* x, T* o, unsigned n) { avx512::cos(x, o, n); };
        if (fn == "atan")
            return [](const T* x, T* o, unsigned n) { avx512::atan(x, o, n); };
        if (fn == "sincos.sin")
            return [](const T* x, T* o, unsigned n)
            {
                std::vector<T> c(n);
                avx512::sincos(x, o, c.data(), n);
            };
        return [](const T* x, T* o, unsigned n)
        {
            std::vector<T> s(n);
            avx512::sincos(x, s.data(), o, n);
        };
    }
    // Reached for "exported" and for any other path name without a block above.
    if (fn == "exp")
        return [](const T* x, T* o, unsigned n) { vZYL_vExp(x, o, n); };
    if (fn == "log")
        return [](const T* x, T* o, unsigned n) { vZYL_vLog(x, o, n); };
    if (fn == "sin")
        return [](const T* x, T* o, unsigned n) { vZYL_vSin(x, o, n); };
    if (fn == "cos")
        return [](const T* x, T* o, unsigned n) { vZYL_vCos(x, o, n); };
    if (fn == "atan")
        return [](const T* x, T* o, unsigned n) { vZYL_vAtan(x, o, n); };
    if (fn == "sincos.sin")
        return [](const T* x, T* o, unsigned n)
        {
            std::vector<T> c(n);
            vZYL_vSinCos(x, o, c.data(), n);
        };
    return [](const T* x, T* o, unsigned n)
    {
        std::vector<T> s(n);
        vZYL_vSinCos(x, s.data(), o, n);
    };
}

// Only "atan2" is compared, so any other function name selects pow.
template <typename T> Binary<T> pick2(const std::string& path, const std::string& fn)
{
    using namespace accel;
    // The two lambdas have different types, and wrapping both in Binary<T> gives the conditional
    // one common type.
    if (path == "sse")
        return fn == "atan2"
                   ? Binary<T>([](const T* a, const T* b, T* o, unsigned n) { sse::atan2(a, b, o, n); })
                   : Binary<T>([](const T* a, const T* b, T* o, unsigned n) { sse::pow(a, b, o, n); });
    if (path == "avx2")
        return fn == "atan2"
                   ? Binary<T>([](const T* a, const T* b, T* o, unsigned n) { avx2::atan2(a, b, o, n); })
                   : Binary<T>([](const T* a, const T* b, T* o, unsigned n) { avx2::pow(a, b, o, n); });
    if (path == "avx512")
        return fn == "atan2"
                   ? Binary<T>([](const T* a, const T* b, T* o, unsigned n) { avx512::atan2(a, b, o, n); })
                   : Binary<T>([](const T* a, const T* b, T* o, unsigned n) { avx512::pow(a, b, o, n); });
    return fn == "atan2"
               ? Binary<T>([](const T* a, const T* b, T* o, unsigned n) { vZYL_vAtan2(a, b, o, n); })
               : Binary<T>([](const T* a, const T* b, T* o, unsigned n) { vZYL_vPow(a, b, o, n); });
}

// The standard functions are overload sets. These templates give one plain function for each wide
// type, which can be passed as the ref pointer.
template <typename W> W wExp(W x)
{
    return std::exp(x);
}
template <typename W> W wLog(W x)
{
    return std::log(x);
}
template <typename W> W wSin(W x)
{
    return std::sin(x);
}
template <typename W> W wCos(W x)
{
    return std::cos(x);
}
template <typename W> W wAtan(W x)
{
    return std::atan(x);
}
// Takes y before x, the same order in which pick2() passes its operands.
template <typename W> W wAtan2(W y, W x)
{
    return std::atan2(y, x);
}
template <typename W> W wPow(W a, W b)
{
    return std::pow(a, b);
}

template <typename T> class Transcendental : public testing::Test
{
};
TYPED_TEST_SUITE(Transcendental, ElementTypes);

// Runs every case on each available path and requires the worst error to stay within kMaxUlp. The
// one-operand functions come from the case table, while atan2 and pow need two inputs and follow
// separately.
TYPED_TEST(Transcendental, WithinOneUlpOfLibmOnEveryPath)
{
    using T = TypeParam;
    using W = Wide<T>;
    constexpr unsigned n = 20011; // not a multiple of any width: the padded tail is measured too
    const bool isFloat = std::is_same_v<T, float>;
    // The limits run from results at the smallest subnormal to just below overflow: e^88.7 still
    // fits in a float, whose largest value is about e^88.72.
    const double expLo = isFloat ? -103.0 : -745.0, expHi = isFloat ? 88.7 : 709.7;
    // One measurement: the name given to pick(), the inputs and the matching reference.
    struct Case
    {
        const char* fn;
        std::vector<T> x;
        W (*ref)(W);
    };
    // Functions appear more than once because wide and narrow ranges stress different things. Sine
    // arguments up to 10000 need reduction by thousands of quarter turns, while logarithms between
    // 0.5 and 2 pass through zero, where an error in ulps is hardest to keep small. The exponents
    // -149 and -1074 reach the smallest subnormals.
    const std::vector<Case> cases{
        {"exp", uniform<T>(n, expLo, expHi, 1), wExp<W>},
        {"exp", uniform<T>(n, -1, 1, 2), wExp<W>},
        {"log", logUniform<T>(n, isFloat ? -149 : -1074, isFloat ? 127.9 : 1023.9, 3), wLog<W>},
        {"log", uniform<T>(n, 0.5, 2, 4), wLog<W>},
        {"sin", uniform<T>(n, -10000, 10000, 5), wSin<W>},
        {"sin", uniform<T>(n, -4, 4, 6), wSin<W>},
        {"cos", uniform<T>(n, -10000, 10000, 7), wCos<W>},
        {"cos", uniform<T>(n, -4, 4, 8), wCos<W>},
        {"sincos.sin", uniform<T>(n, -100, 100, 9), wSin<W>},
        {"sincos.cos", uniform<T>(n, -100, 100, 10), wCos<W>},
        {"atan", uniform<T>(n, -50, 50, 11), wAtan<W>},
        {"atan", logUniform<T>(n, -60, 60, 12), wAtan<W>},
    };
    for (const auto& path : paths())
    {
        // Must come before any call, since the callables for this path would use instructions the
        // processor may not have.
        if (!path.runs)
            continue;
        for (const auto& c : cases)
        {
            const double ulp = maxUlp<T>(pick<T>(path.name, c.fn), c.x, c.ref);
            // Printed even when the check passes, so that a loss of accuracy below the limit can
            // still be seen.
            std::cout << "[ ULP      ] " << (isFloat ? "float " : "double ") << path.name << " " << c.fn
                      << ": " << ulp << "\n";
            EXPECT_LE(ulp, kMaxUlp) << path.name << " " << c.fn;
        }
        // The seeds are fixed, so every path is measured on the same numbers. Both signs in x and
        // y cover all four quadrants.
        const auto y = uniform<T>(n, -1000, 1000, 13), x = uniform<T>(n, -1000, 1000, 14);
        // Bases are positive so that fractional exponents give real results. These stay within
        // 2^-96 to 2^96, inside the normal range of float.
        const auto base = logUniform<T>(n, -8, 8, 15), e = uniform<T>(n, -12, 12, 16);
        const double atan2Ulp = maxUlp2<T>(pick2<T>(path.name, "atan2"), y, x, wAtan2<W>);
        // Powers over the whole range, into overflow and the subnormal results.
        const auto wideBase = logUniform<T>(n, -30, 30, 17), wideE = uniform<T>(n, -8, 8, 18);
        // Bases near 1 with large exponents stress the logarithm's relative accuracy.
        const auto nearOne = uniform<T>(n, 0.97, 1.03, 19), bigE = uniform<T>(n, -2500, 2500, 20);
        // One figure for the three input sets. In the last set an error in the logarithm is
        // multiplied by an exponent of up to 2500, while results such as 1.03^2500, about 2^107,
        // still fit in a float.
        const double powUlp = std::max({maxUlp2<T>(pick2<T>(path.name, "pow"), base, e, wPow<W>),
                                        maxUlp2<T>(pick2<T>(path.name, "pow"), wideBase, wideE, wPow<W>),
                                        maxUlp2<T>(pick2<T>(path.name, "pow"), nearOne, bigE, wPow<W>)});
        std::cout << "[ ULP      ] " << (isFloat ? "float " : "double ") << path.name
                  << " atan2: " << atan2Ulp << ", pow: " << powUlp << "\n";
        EXPECT_LE(atan2Ulp, kMaxUlp) << path.name;
        EXPECT_LE(powUlp, kMaxUlp) << path.name;
    }
}

TYPED_TEST(Transcendental, SpecialValues)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    const T inf = L::infinity(), nan = L::quiet_NaN();
    // The checks below refer to these entries by index, so a new value belongs at the end.
    const std::vector<T> x{T(0), -T(0), inf, -inf, nan, T(1), T(-1)};
    const unsigned n = unsigned(x.size());
    std::vector<T> out(n);

    vZYL_vExp(x.data(), out.data(), n);
    EXPECT_EQ(out[0], T(1));
    EXPECT_EQ(out[2], inf);
    EXPECT_EQ(out[3], T(0));
    EXPECT_TRUE(std::isnan(out[4]));

    vZYL_vLog(x.data(), out.data(), n);
    EXPECT_EQ(out[0], -inf);
    EXPECT_EQ(out[2], inf);
    EXPECT_TRUE(std::isnan(out[4]));
    EXPECT_TRUE(std::isnan(out[6])); // not positive: NaN, as the logarithm gives
    EXPECT_EQ(out[5], T(0));

    vZYL_vAtan(x.data(), out.data(), n);
    // The limit at infinity is pi / 2, which is not representable, so a few epsilons are allowed.
    EXPECT_NEAR(out[2], std::numbers::pi_v<T> / 2, 4 * L::epsilon());
    EXPECT_NEAR(out[3], -std::numbers::pi_v<T> / 2, 4 * L::epsilon());
}

TYPED_TEST(Transcendental, PartialVectorsWriteNothingPastTheCount)
{
    using T = TypeParam;
    // Covers the empty call, every partial fill of vectors with up to 16 lanes, and one element
    // beyond a full vector of 16.
    for (unsigned n = 0; n <= 17; ++n)
    {
        // Eight extra elements follow the count. The outputs are filled with -7, a value none of
        // the three functions returns for these inputs, so an overrun by any call stays visible at
        // the end.
        std::vector<T> x(n + 8, T(0.5)), y(n + 8, T(2)), a(n + 8, T(-7)), b(n + 8, T(-7));
        vZYL_vExp(x.data(), a.data(), n);
        // Overwrites the exponentials in a, and the cosines in b are in turn replaced by the
        // powers. The final contents are therefore sin 0.5 and 0.5^2.
        vZYL_vSinCos(x.data(), a.data(), b.data(), n);
        vZYL_vPow(x.data(), y.data(), b.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_NEAR(a[i], std::sin(T(0.5)), 2 * std::numeric_limits<T>::epsilon());
            // 0.5^2 is exactly representable, so no error is accepted.
            EXPECT_EQ(b[i], T(0.25));
        }
        for (unsigned i = n; i < n + 8; ++i)
        {
            EXPECT_EQ(a[i], T(-7)) << n;
            EXPECT_EQ(b[i], T(-7)) << n;
        }
    }
}

TYPED_TEST(Transcendental, InPlace)
{
    using T = TypeParam;
    // 37 is 32 + 5, so the in-place run has both full vectors and a tail.
    auto x = uniform<T>(37, -5, 5, 21);
    // The call destroys its input, and the reference needs the old values.
    const auto original = x;
    vZYL_vExp(x.data(), x.data(), 37);
    for (unsigned i = 0; i < 37; ++i)
        EXPECT_NEAR(x[i], std::exp(original[i]), std::exp(original[i]) * relTol<T>());
}

// The composed functions add the rounding of their scaling step; they are checked relatively.
TYPED_TEST(Transcendental, ComposedPowersAndLevels)
{
    using T = TypeParam;
    const T tol = std::is_same_v<T, float> ? T(2e-6) : T(1e-14);
    const std::vector<T> x{T(-3), T(-0.5), T(0), T(0.25), T(1), T(10)};
    const std::vector<T> pos{T(1e-3), T(0.5), T(1), T(2), T(10), T(1000)};
    const unsigned n = unsigned(x.size());
    std::vector<T> out(n);
    // Captures out by reference and so judges the most recent call. The reference comes as a
    // function of the index, because each use combines different inputs.
    auto check = [&](auto exact, const char* what)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            const double e = exact(i);
            // Relative to the expected value. The floor of 1e-30 keeps the tolerance above zero if
            // that value is 0.
            EXPECT_NEAR(out[i], e, std::max(1e-30, std::fabs(e)) * tol) << what << " at " << i;
        }
    };
    vZYL_vExp2(x.data(), out.data(), n);
    check([&](unsigned i) { return std::exp2(double(x[i])); }, "vExp2");
    // Needs positive inputs, hence pos. The tolerance is absolute because log2 1 is 0, where a
    // relative one would allow nothing.
    vZYL_vLog2(pos.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR(out[i], std::log2(double(pos[i])), 4 * tol) << "vLog2 at " << i;
    // The base is fixed and x is the exponent, so x = -3 gives 0.001.
    vZYL_vExpConstBase(T(10), x.data(), out.data(), n);
    check([&](unsigned i) { return std::pow(10.0, double(x[i])); }, "vExpConstBase");
    // The other way round: the exponent is fixed and the array holds the bases, which must not be
    // negative for 1.5.
    vZYL_vConstantPow(pos.data(), T(1.5), out.data(), n);
    check([&](unsigned i) { return std::pow(double(pos[i]), 1.5); }, "vConstantPow");

    // Decibel conversions: 1 is 0 dB, 10 is 20 dB, 0.5 about -6.0206 dB; -20 dB is 0.1.
    const std::vector<T> amps{T(1), T(10), T(0.5), T(0.001)};
    // Matches amps entry by entry: 20 log10(0.001) is -60.
    const std::vector<T> dbs{T(0), T(20), T(-6.0205999132796239), T(-60)};
    std::vector<T> r(4);
    vZYL_vAmpToDecibels(amps.data(), r.data(), 4);
    // The tolerance grows with the level but never drops below that of 1 dB, so the 0 dB entry
    // still has room for rounding.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], dbs[i], 8 * tol * std::max(T(1), std::fabs(dbs[i]))) << i;
    // Starts from the exact levels and not from r, so errors of the first conversion do not carry
    // over.
    vZYL_vDecibelsToAmp(dbs.data(), r.data(), 4);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], amps[i], tol * amps[i]) << i;
    const T zero = T(0);
    // Silence maps to minus infinity, with no lower limit on the level.
    vZYL_vAmpToDecibels(&zero, r.data(), 1);
    EXPECT_EQ(r[0], -std::numeric_limits<T>::infinity());
}

// Zero, negative, infinite and NaN operands follow the C library's pow on every path.
TYPED_TEST(Transcendental, PowerSpecialCases)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    const T inf = L::infinity(), nan = L::quiet_NaN();
    // Some results depend on the type: 2^200 overflows in float but not in double, 2^-160 becomes
    // 0 in float, and 0.5^149 is the smallest float subnormal. Others follow special rules, such
    // as 1^NaN = 1, NaN^0 = 1 and (-1)^inf = 1.
    const std::vector<std::pair<T, T>> cases{
        {T(-2), T(3)},   {T(-2), T(0.5)},  {T(0), T(-1)}, {-T(0), T(-3)}, {T(0), T(2)},   {T(1), nan},
        {nan, T(0)},     {inf, T(-1)},     {-inf, T(3)},  {T(0.5), inf},  {T(2), -inf},   {T(2), T(200)},
        {T(2), T(-160)}, {T(0.5), T(149)}, {T(-1), inf},  {T(3), T(2)},   {T(10), T(-2)}, {nan, nan}};
    const unsigned n = unsigned(cases.size());
    std::vector<T> a(n), b(n), out(n);
    for (unsigned i = 0; i < n; ++i)
        std::tie(a[i], b[i]) = cases[i];
    for (const auto& path : paths())
    {
        if (!path.runs)
            continue;
        pick2<T>(path.name, "pow")(a.data(), b.data(), out.data(), n);
        for (unsigned i = 0; i < n; ++i)
        {
            // Computed in T and not in the wider type, so overflow and underflow happen at the
            // limits of T.
            const T expected = std::pow(a[i], b[i]);
            // Two NaNs count as equal here, so (-2)^0.5 passes when both give NaN.
            EXPECT_LE(ulpError<T>(out[i], Wide<T>(expected)), kMaxUlp)
                << path.name << " pow(" << a[i] << ", " << b[i] << ") = " << out[i] << ", libm " << expected;
            // The sign of a NaN carries no meaning, so it is not compared. For other results this
            // tells -0 from +0, which have no distance in ulps: inf^-1 must be +0.
            if (!std::isnan(expected))
            {
                EXPECT_EQ(std::signbit(out[i]), std::signbit(expected))
                    << path.name << " " << a[i] << " " << b[i];
            }
        }
    }
}

} // namespace
