// The exported periodic shapes, windows and filter responses against their formulas in double
// precision and the worked examples: sinc, normalised sine and square, the Hann window types and the
// Butterworth and Linkwitz-Riley responses at their corner frequency.
#include "ShapingTestSupport.h"

#include "dsp/vector/vZYLShaping.h"

#include <numbers>

using namespace shaping_test;

namespace
{

// Compares periodic shapes, window functions, filter magnitude responses and the complex
// exponential with closed formulas, for float and double elements. The fixture holds no state, so
// each test builds its own inputs. Exact equality is asked for where a result is a rounded level,
// an end point or a power-of-two scaling, and a few epsilons elsewhere. Some functions are handed
// a copy of their input, or the input is saved first, since the formulas need the original values
// afterwards.
template <typename T> class Shaping : public testing::Test
{
};
TYPED_TEST_SUITE(Shaping, ElementTypes);

TYPED_TEST(Shaping, SincIsOneAtZeroAndLeavesPiXInTheInput)
{
    using T = TypeParam;
    const T pi = std::numbers::pi_v<T>;
    std::vector<T> x{T(0), T(0.5), T(-1.5), T(3.25)};
    // The call replaces x with pi x, so the original inputs are kept for the reference.
    const auto x0 = x;
    std::vector<T> out(4);
    vZYL_vSincD(x.data(), out.data(), 4);
    EXPECT_EQ(out[0], T(1));
    // The slot of a zero input ends up as 1, not as 0 times pi.
    EXPECT_EQ(x[0], T(1));
    EXPECT_NEAR(out[1], T(2) / pi, 4 * std::numeric_limits<T>::epsilon());
    EXPECT_NEAR(x[1], pi / 2, 4 * std::numeric_limits<T>::epsilon());
    // Starts at 1 because the reference would be 0 / 0 for x = 0. For x = 0.5 the input becomes
    // 1.5708 and the result is 1 / 1.5708 = 0.6366.
    for (unsigned i = 1; i < 4; ++i)
    {
        const double px = std::numbers::pi * double(x0[i]);
        EXPECT_NEAR(out[i], std::sin(px) / px, 8 * std::numeric_limits<T>::epsilon()) << x0[i];
        EXPECT_EQ(x[i], x0[i] * pi);
    }
}

TYPED_TEST(Shaping, SineAndSquareShapes)
{
    using T = TypeParam;
    const T eps = 8 * std::numeric_limits<T>::epsilon();
    // 1.3 lies beyond one period and must give the same as 0.3, about 0.6545 for the normalised
    // sine.
    const std::vector<T> x{T(0), T(0.25), T(0.5), T(0.1), T(0.75), T(1.3)};
    std::vector<T> out(x.size());
    vZYL_vSineNorm(x.data(), out.data(), unsigned(x.size()));
    EXPECT_NEAR(out[0], T(0), eps);
    EXPECT_NEAR(out[1], T(0.5), eps);
    EXPECT_NEAR(out[2], T(1), eps);
    for (std::size_t i = 3; i < x.size(); ++i)
        EXPECT_NEAR(out[i], 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(x[i])), eps);

    auto sq = x;
    vZYL_vSquareNorm(sq.data(), out.data(), unsigned(x.size()));
    EXPECT_EQ(out[3], T(0)); // frac(0.35) rounds to 0
    EXPECT_EQ(out[2], T(1)); // frac(0.75) rounds to 1
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // The reference repeats the steps in T so that ties match. x = 0.25 gives exactly 0.5,
        // which nearbyint rounds to the even value 0 in the default rounding mode.
        const T f = (x[i] + T(0.25)) - std::trunc(x[i] + T(0.25));
        EXPECT_EQ(out[i], std::nearbyint(f)) << x[i];
    }

    // Biased square: triNorm(x)^e rounded; with e = 1 it is the rounded triangle itself.
    auto bx = x;
    std::vector<T> e(x.size(), T(1)), tri(x.size());
    vZYL_vTriNorm(x.data(), tri.data(), unsigned(x.size()));
    vZYL_vSquareNormBiased(bx.data(), out.data(), e.data(), unsigned(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // Twice the distance to the nearest integer: 0.25 gives 0.5, 0.5 gives 1 and 1.3 gives
        // 0.6.
        EXPECT_EQ(tri[i], T(2) * std::fabs(x[i] - std::nearbyint(x[i])));
        EXPECT_EQ(out[i], std::nearbyint(tri[i]));
    }
    std::fill(e.begin(), e.end(), T(4)); // 0.8^4 = 0.41 rounds down
    // The triangle at 0.4 is 0.8, which would round to 1 with exponent 1, so a 0 here shows that
    // the exponent was applied.
    T x8 = T(0.4);
    vZYL_vSquareNormBiased(&x8, out.data(), e.data(), 1);
    EXPECT_EQ(out[0], T(0));

    // With these arguments the result is twice the normalised triangle, so x = 0.25 gives 1 and x
    // = 0.5 gives 2.
    vZYL_vTri(x.data(), T(2), T(1), out.data(), unsigned(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(out[i], T(4) * std::fabs(x[i] - std::nearbyint(x[i])), eps);
}

TYPED_TEST(Shaping, HannWindowTypes)
{
    using T = TypeParam;
    // A length of 1 has only the zero at the start, and 1001 has no middle sample, which is why
    // the peak is checked for even lengths only.
    for (unsigned n : {1u, 8u, 64u, 1001u})
    {
        std::vector<T> doubled(n), plain(n);
        vZYL_vHann(doubled.data(), n, vZYL_vHann_Type(0));
        vZYL_vHann(plain.data(), n, vZYL_vHann_Type(1));
        for (unsigned i = 0; i < n; ++i)
        {
            // Divides by n, not n - 1, so the window is periodic and does not end in a second
            // zero: for n = 8 the last value is 0.146, the same as at i = 1.
            const double w = 0.5 * (1 - std::cos(2 * std::numbers::pi * i / n));
            EXPECT_NEAR(plain[i], w, 2 * std::numeric_limits<T>::epsilon());
            // Doubling is exact in binary floating point, so the two types must match without a
            // tolerance.
            EXPECT_EQ(doubled[i], T(2) * plain[i]);
        }
        EXPECT_EQ(plain[0], T(0));
        if (n % 2 == 0)
        {
            EXPECT_EQ(plain[n / 2], T(1));
            EXPECT_EQ(doubled[n / 2], T(2));
        }
    }
}

TYPED_TEST(Shaping, ButterworthAndLinkwitzRileyResponses)
{
    using T = TypeParam;
    const T fc = T(1000);
    const std::vector<T> f{T(0), T(125), T(500), T(1000), T(2000), T(16000)};
    const unsigned n = unsigned(f.size());
    std::vector<T> out(n);
    const T tol = std::is_same_v<T, float> ? T(2e-6) : T(1e-13);
    for (T order : {T(1), T(2), T(4), T(8)})
        for (bool highPass : {false, true})
        {
            vZYL_vButterworthResp(fc, order, highPass, f.data(), out.data(), n);
            for (unsigned i = 0; i < n; ++i)
            {
                // High-pass is the low-pass formula with the ratio inverted. At f = 0 that ratio
                // is infinite and the expected response becomes 0. For order 1 low-pass at 2000
                // Hz, r = 2 gives 1 / sqrt 5 = 0.447.
                const double r = highPass ? double(fc) / double(f[i]) : double(f[i]) / double(fc);
                const double expected = 1.0 / std::sqrt(1.0 + std::pow(r, 2.0 * double(order)));
                EXPECT_NEAR(out[i], expected, tol)
                    << "order " << order << " hp " << highPass << " f " << f[i];
            }
            EXPECT_NEAR(out[3], std::numbers::sqrt2_v<T> / 2, tol); // corner: 1/sqrt 2 for any order
            EXPECT_EQ(out[0], highPass ? T(0) : T(1));

            // A Linkwitz-Riley filter of order 2N is two Butterworth filters of order N in series,
            // so its response is the square of theirs. That is why the order is doubled here and
            // bw is squared below.
            vZYL_vLinkwitzRileyResp(fc, order * 2, highPass, f.data(), out.data(), n);
            EXPECT_NEAR(out[3], T(0.5), tol); // corner: one half
            for (unsigned i = 0; i < n; ++i)
            {
                const double r = highPass ? double(fc) / double(f[i]) : double(f[i]) / double(fc);
                const double bw = 1.0 / std::sqrt(1.0 + std::pow(r, 2.0 * double(order)));
                EXPECT_NEAR(out[i], bw * bw, tol);
            }
        }
}

TYPED_TEST(Shaping, ComplexExponential)
{
    using T = TypeParam;
    const std::vector<T> re{T(0), T(1), T(-2), T(0.5)}, im{T(0), std::numbers::pi_v<T> / 2, T(3), T(-1)};
    std::vector<T> e(4), outRe(4), outIm(4);
    vZYL_vExpComplex(re.data(), im.data(), e.data(), outRe.data(), outIm.data(), 4);
    for (unsigned i = 0; i < 4; ++i)
    {
        const double m = std::exp(double(re[i]));
        EXPECT_NEAR(e[i], m, m * relTol<T>());
        // The tolerance scales with the modulus, not with the part itself: at im = pi / 2 the real
        // part is almost 0 and a bound relative to it would leave no room for rounding.
        EXPECT_NEAR(outRe[i], m * std::cos(double(im[i])), m * relTol<T>());
        EXPECT_NEAR(outIm[i], m * std::sin(double(im[i])), m * relTol<T>());
    }
}

} // namespace
