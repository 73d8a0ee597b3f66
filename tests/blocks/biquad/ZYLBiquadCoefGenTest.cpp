// Checks the coefficient generator against analogue prototypes evaluated through the bilinear frequency
// mapping (prewarped for every type but the all-pass), over a table of types, corners, gains, Qs, orders
// and sample rates, plus the edge rules of the generator.
#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using Gen = ZYLBiquadCoefGen<double>;
using Coefs = Gen::BiquadCoefs;
using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

// Multiplies the sections' responses at z = e^(j 2 pi f / fs), with zi as the inverse of z. Each
// section is divided by its full denominator, so a0 need not be 1. The count is passed separately
// because the lists are longer than the number of sections in use; a count of 0 gives a response
// of 1.
cd digitalResponse(const std::vector<Coefs>& r, unsigned count, double f, double fs)
{
    const cd zi = std::polar(1.0, -2.0 * pi * f / fs);
    cd h = 1.0;
    for (unsigned i = 0; i < count; ++i)
        h *= (r[i].b0 + r[i].b1 * zi + r[i].b2 * zi * zi) / (r[i].a0 + r[i].a1 * zi + r[i].a2 * zi * zi);
    return h;
}

// The bilinear frequency mapping without its 2 fs factor, which cancels when two warped
// frequencies are divided. A quarter of the sample rate gives 1. The value grows without bound
// towards half the rate and turns negative just above it.
double warped(double f, double fs) { return std::tan(pi * f / fs); }

// Butterworth prototype of order n with corner wc; a corner gain g raises the product of the second-order
// sections' Q factors by 2^(g/6), shared equally between the sections.
cd butterworthPrototype(int n, double wc, double gainDb, bool highPass, cd s)
{
    // An order of 4 with 12 dB has two pairs, so each Q is raised by 2^(12/6/2) = 2 and their
    // product by 4. Order 1 has no pair to raise, so the gain has no effect on it.
    const int pairs = n / 2;
    const double rho = pairs > 0 ? std::pow(2.0, gainDb / 6.0 / pairs) : 1.0;
    // The high-pass is the low-pass with its frequency axis inverted, so one set of sections
    // serves both.
    const cd x = highPass ? wc / s : s / wc;
    cd h = 1.0;
    for (int k = 1; k <= pairs; ++k)
    {
        // For order 2 this gives Q = 0.7071; for order 4 it gives 1.3066 and 0.5412. These are the
        // flat Butterworth values when rho is 1.
        const double qk = rho / (2.0 * std::sin((2 * k - 1) * pi / (2.0 * n)));
        h /= x * x + x / qk + 1.0;
    }
    if (n % 2)
        h /= x + 1.0;
    return h;
}

// One row of the comparison. The order is a double, as the generator takes it, and reference()
// truncates it where a whole number is needed.
struct Spec
{
    Gen::ZYLBiquadType type;
    double f, gain, q, order;
};

// The analogue model of each cookbook type at the normalised frequency s = j tan(w/2) / tan(w0/2).
cd reference(const Spec& sp, double fs, double fe)
{
    // Only some cases use the clamped corner. The others read sp.f directly, and swapping the two
    // would break the comparison for corners near or above half the sample rate.
    const double clampedF = std::min(sp.f, 0.495 * fs);
    const cd sAt = cd(0.0, warped(fe, fs));
    // The square root of the linear gain, so a * a is the full gain: 12 dB gives a of about 1.995
    // and a * a of about 3.98.
    const double a = std::pow(10.0, sp.gain / 40.0);
    switch (sp.type)
    {
    case Gen::ButterworthLowPass:
    case Gen::ButterworthHighPass:
        return butterworthPrototype(int(sp.order), warped(clampedF, fs), sp.gain,
                                    sp.type == Gen::ButterworthHighPass, sAt);
    case Gen::LinkwitzRileyLowPass:
    case Gen::LinkwitzRileyHighPass:
    {
        const bool hp = sp.type == Gen::LinkwitzRileyHighPass;
        // Order 2 is a case of its own: the corner is not clamped, the gain is ignored and the
        // denominator is (s + 1)^2. At the corner its magnitude is 1/2, about -6 dB.
        if (sp.order == 2.0)
        {
            const cd s = sAt / warped(sp.f, fs);
            return (hp ? s * s : 1.0) / (s * s + 2.0 * s + 1.0);
        }
        // Other orders are a Butterworth of half the order, squared. The half is truncated: 3
        // gives two first-order filters, 5 gives two of order 2, and 1 gives order 0, whose
        // response is 1.
        const cd h = butterworthPrototype(int(sp.order * 0.5), warped(clampedF, fs), sp.gain, hp, sAt);
        return h * h;
    }
    case Gen::LowShelf:
    case Gen::HighShelf:
    {
        // Shelves read q as a slope. The cap keeps the expression under the next square root from
        // going negative. At -12 dB it is about 5.03, above the largest table value of 3. At 0 dB
        // the divisor is zero and the cap infinite, so q stands.
        const double slope = std::min(sp.q, (a * a + 1) / ((a - 1) * (a - 1)));
        const double invQ = std::sqrt((a + 1 / a) * (1 / slope - 1) + 2);
        const cd s = sAt / warped(clampedF, fs);
        const cd m = std::sqrt(a) * invQ * s;
        // The low shelf tends to a * a at DC and to 1 at high frequencies. The high shelf swaps
        // the two ends.
        if (sp.type == Gen::LowShelf)
            return a * (s * s + m + a) / (a * s * s + m + 1.0);
        return a * (a * s * s + m + 1.0) / (s * s + m + a);
    }
    case Gen::Peak:
    {
        const cd s = sAt / warped(clampedF, fs);
        // At the corner s = j the squared terms cancel the ones, leaving (a / q) / (1 / (a q)) = a
        // * a, the full gain. Far from it on either side the response returns to 1.
        return (s * s + s * (a / sp.q) + 1.0) / (s * s + s / (a * sp.q) + 1.0);
    }
    case Gen::BandPass:
    {
        // The corner is not clamped. At s = j the fraction is 1, so the peak equals the gain
        // whatever q is.
        const cd s = sAt / warped(sp.f, fs);
        return std::pow(10.0, sp.gain / 20.0) * (s / sp.q) / (s * s + s / sp.q + 1.0);
    }
    case Gen::AllPass:
    {
        // Here the 2 fs factor is needed, because the corner w is a plain analogue frequency that
        // has not been prewarped and nothing would cancel the factor.
        const cd s = 2.0 * fs * sAt;
        const double w = 2.0 * pi * sp.f;
        return (s - w) / (s + w);
    }
    case Gen::Gain:
        return std::pow(10.0, sp.gain / 20.0);
    case Gen::LowPass:
    case Gen::HighPass:
    case Gen::Notch:
    {
        // These three share a denominator and an unclamped corner, and none of them uses the gain.
        const cd s = sAt / warped(sp.f, fs);
        const cd den = s * s + s / sp.q + 1.0;
        if (sp.type == Gen::LowPass)
            return 1.0 / den;
        if (sp.type == Gen::HighPass)
            return s * s / den;
        return (s * s + 1.0) / den;
    }
    }
    return 0.0;
}

const char* typeName(Gen::ZYLBiquadType t)
{
    // Indexed by the enumerator's value, so the names must keep the enum's order. There are 13 of
    // them, for values 0 to 12.
    static const char* names[] = {"ButterworthLowPass", "ButterworthHighPass", "LinkwitzRileyLowPass",
                                  "LinkwitzRileyHighPass", "LowShelf", "HighShelf", "Peak", "BandPass",
                                  "AllPass", "Gain", "LowPass", "HighPass", "Notch"};
    return names[int(t)];
}
} // namespace

TEST(ZYLBiquadCoefGen, EveryTypeMatchesItsAnaloguePrototypeAcrossRatesCornersGainsAndQs)
{
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    const double corners[] = {30.0, 1000.0, 12000.0, 40000.0};
    const double gains[] = {-12.0, 0.0, 7.5};
    const double qs[] = {0.4, 0.7071, 3.0};
    const double evals[] = {10.0, 100.0, 777.0, 1000.0, 5000.0, 15000.0, 20000.0};
    // Reused for every case without clearing, so only the first n sections belong to the current
    // one. Order 8, the largest in the table, needs 4.
    std::vector<Coefs> r(16);
    int checked = 0;

    for (int t = 0; t <= 12; ++t)
    {
        const auto type = Gen::ZYLBiquadType(t);
        // Types 0 to 3 are the Butterworth and Linkwitz-Riley filters, the ones whose section
        // count depends on the order. The rest run once with order 0.
        const bool usesOrder = t <= 3;
        const std::vector<double> orders = usesOrder ? std::vector<double>{1, 2, 3, 4, 5, 8} : std::vector<double>{0};
        for (double fs : rates)
            for (double f : corners)
                for (double g : gains)
                    for (double q : qs)
                        for (double order : orders)
                        {
                            // Unclamped types are only meaningful below Nyquist.
                            if (f >= 0.5 * fs && (t == 2 || t == 3 || t >= 7))
                                continue;
                            // Corners of 40000 Hz at 44100 and 48000 Hz still get here for types
                            // 0, 1, 4, 5 and 6, and check the clamp to 21829.5 and 23760 Hz.
                            const Spec sp{type, f, g, q, order};
                            const unsigned n = Gen::getCoefsForSpecs(r, fs, f, g, q, order, type, false);
                            ASSERT_EQ(n, Gen::sectionCount(type, order)) << typeName(type) << " order " << order;
                            for (double fe : evals)
                            {
                                // Keeps the mapping below its pole at half the sample rate. The
                                // present frequencies stop at 20000 Hz, under half of even the
                                // lowest rate.
                                if (fe >= 0.5 * fs)
                                    continue;
                                const cd hd = digitalResponse(r, n, fe, fs);
                                const cd ha = reference(sp, fs, fe);
                                // Comparing complex values checks phase as well as magnitude. The
                                // absolute term is needed where the reference is close to zero, as
                                // at the centre of a notch, because a purely relative limit would
                                // vanish there.
                                ASSERT_LE(std::abs(hd - ha), 1e-6 * std::abs(ha) + 1e-12)
                                    << typeName(type) << " fs " << fs << " f " << f << " gain " << g << " q " << q
                                    << " order " << order << " at " << fe << " Hz: " << hd << " vs " << ha;
                                ++checked;
                            }
                        }
    }
    // Fails if a change to the tables or the skips leaves too few comparisons to mean anything.
    // One Butterworth type alone contributes 5 x 4 x 3 x 3 x 6 x 7 = 7560.
    EXPECT_GT(checked, 10000);
}

TEST(ZYLBiquadCoefGen, FlatButterworthIsMaximallyFlat)
{
    std::vector<Coefs> r(8);
    for (double fs : {44100.0, 96000.0})
        for (int order : {1, 2, 3, 4, 7})
            for (bool hp : {false, true})
            {
                const double fc = 2000.0;
                const unsigned n = Gen::getCoefsForSpecs(r, fs, fc, 0.0, 0.0, order,
                                                         hp ? Gen::ButterworthHighPass : Gen::ButterworthLowPass,
                                                         false);
                for (double fe : {50.0, 1000.0, 2000.0, 3000.0, 12000.0})
                {
                    const double ratio = warped(fe, fs) / warped(fc, fs);
                    const double x = hp ? 1.0 / ratio : ratio;
                    // The closed Butterworth formula, independent of how the order is split into
                    // sections. At the corner x is 1, so every order gives 0.7071.
                    const double expected = 1.0 / std::sqrt(1.0 + std::pow(x, 2.0 * order));
                    EXPECT_NEAR(std::abs(digitalResponse(r, n, fe, fs)), expected, 1e-9)
                        << "order " << order << (hp ? " HP" : " LP") << " at " << fe;
                }
            }

    // Order 2 without gain: the section's damping term c x D is sqrt(2).
    Gen::getCoefsForSpecs(r, 48000.0, 1000.0, 0.0, 0.0, 2.0, Gen::ButterworthLowPass, false);
    // The denominator's first term is 1 + c k + k * k, so the next line solves it for c. This
    // relies on a0 being left unnormalised.
    const double k = std::tan(pi * 1000.0 / 48000.0);
    EXPECT_NEAR((r[0].a0 - 1.0 - k * k) / k, std::sqrt(2.0), 1e-12);
}

TEST(ZYLBiquadCoefGen, ResonanceRaisesTheCornerByAboutTheGain)
{
    std::vector<Coefs> r(4);
    for (double g : {3.0, 6.0, 12.0})
    {
        // At the corner a second-order section's magnitude equals its Q, so raising Q by 2^(g/6)
        // raises the level there directly.
        const unsigned n = Gen::getCoefsForSpecs(r, 48000.0, 1000.0, g, 0.0, 2.0, Gen::ButterworthLowPass, false);
        const double atCornerDb = 20.0 * std::log10(std::abs(digitalResponse(r, n, 1000.0, 48000.0)));
        // Flat order 2 sits at -3.01 dB; each dB of gain adds 20 log10(2^(1/6)) = 1.0034 dB.
        EXPECT_NEAR(atCornerDb, -3.0103 + g * 1.0034, 1e-3) << g;
    }
}

TEST(ZYLBiquadCoefGen, SectionCountsAndOrderTruncation)
{
    // The nines are a marker: a call that returns 0 must leave the list as it was, even with
    // inversion requested.
    std::vector<Coefs> r(8, Coefs{9, 9, 9, 9, 9, 9});
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 0, Gen::ZYLBiquadType(13), true), 0u);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 0, Gen::ZYLBiquadType(-1), false), 0u);
    EXPECT_EQ(r[0].b0, 9.0);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 0, Gen::ButterworthLowPass, false), 0u);
    EXPECT_EQ(r[0].b0, 9.0);

    ASSERT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 1, Gen::ButterworthLowPass, false), 1u);
    EXPECT_EQ(r[0].b2, 0.0);
    EXPECT_EQ(r[0].a2, 0.0);
    EXPECT_EQ(r[0].a0, 1.0);

    // An order of 2.9 is truncated, not rounded, so it gives exactly the coefficients of order 2.
    std::vector<Coefs> two(8), twoNine(8);
    ASSERT_EQ(Gen::getCoefsForSpecs(two, 48000, 1000, 3, 1, 2.0, Gen::ButterworthHighPass, false), 1u);
    ASSERT_EQ(Gen::getCoefsForSpecs(twoNine, 48000, 1000, 3, 1, 2.9, Gen::ButterworthHighPass, false), 1u);
    EXPECT_EQ(two[0].a1, twoNine[0].a1);
    EXPECT_EQ(two[0].a0, twoNine[0].a0);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 4, Gen::ButterworthLowPass, false), 2u);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 8, Gen::LinkwitzRileyLowPass, false), 4u);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000, 1000, 0, 1, 3, Gen::LinkwitzRileyLowPass, false), 2u);
    EXPECT_EQ(r[0].b2, 0.0); // order 3 is two first-order sections
    EXPECT_EQ(r[1].a1, r[0].a1);
}

TEST(ZYLBiquadCoefGen, ClampingAppliesOnlyToTheTypesThatClamp)
{
    const double fs = 48000.0;
    std::vector<Coefs> high(4), edge(4);
    for (int t = 0; t <= 12; ++t)
    {
        const auto type = Gen::ZYLBiquadType(t);
        // The plain gain does not depend on frequency, so both calls would agree without any
        // clamp.
        if (t == 9)
            continue;
        // Linkwitz-Riley needs order 4 here, because its order 2 uses the corner unclamped and
        // would fail the expectation below.
        const double order = (t == 2 || t == 3) ? 4.0 : 2.0;
        Gen::getCoefsForSpecs(high, fs, 0.6 * fs, 3.0, 0.8, order, type, false);
        Gen::getCoefsForSpecs(edge, fs, 0.495 * fs, 3.0, 0.8, order, type, false);
        const bool clamps = t <= 6;
        EXPECT_EQ(high[0].a1 == edge[0].a1 && high[0].b0 == edge[0].b0, clamps) << typeName(type);
    }
}

TEST(ZYLBiquadCoefGen, LinkwitzRileyOrderTwoIsOneCriticallyDampedSectionAtTheUnclampedFrequency)
{
    // Above half the sample rate, so a clamp on either side would show as different coefficients.
    const double fs = 48000.0, f = 30000.0;
    std::vector<Coefs> lr(4), lp(4);
    for (auto [lrType, plain] : {std::pair{Gen::LinkwitzRileyLowPass, Gen::LowPass},
                                 std::pair{Gen::LinkwitzRileyHighPass, Gen::HighPass}})
    {
        // The gain of 9 and the Q of 7 must have no influence: the result has to equal the plain
        // filter with a Q of 0.5.
        ASSERT_EQ(Gen::getCoefsForSpecs(lr, fs, f, 9.0, 7.0, 2.0, lrType, false), 1u);
        ASSERT_EQ(Gen::getCoefsForSpecs(lp, fs, f, 0.0, 0.5, 0.0, plain, false), 1u);
        EXPECT_EQ(lr[0].b0, lp[0].b0);
        EXPECT_EQ(lr[0].a1, lp[0].a1);
        EXPECT_EQ(lr[0].a2, lp[0].a2);
    }
    // Order 4 does clamp, so both of its sections must match an order 2 Butterworth placed at
    // 0.495 fs.
    ASSERT_EQ(Gen::getCoefsForSpecs(lr, fs, f, 0.0, 0.7, 4.0, Gen::LinkwitzRileyLowPass, false), 2u);
    Gen::getCoefsForSpecs(lp, fs, 0.495 * fs, 0.0, 0.7, 2.0, Gen::ButterworthLowPass, false);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(lr[i].a0, lp[0].a0);
        EXPECT_EQ(lr[i].a1, lp[0].a1);
    }
}

TEST(ZYLBiquadCoefGen, ZeroGainShelvesAndPeakAreFlatAndOppositeGainsAreInverses)
{
    std::vector<Coefs> r(2), inv(2);
    for (auto type : {Gen::LowShelf, Gen::HighShelf, Gen::Peak})
    {
        // At 0 dB a is 1 and the numerator and denominator become the same polynomial, so the
        // filter passes the signal unchanged.
        Gen::getCoefsForSpecs(r, 44100.0, 3000.0, 0.0, 0.9, 0.0, type, false);
        EXPECT_DOUBLE_EQ(r[0].b0, r[0].a0) << typeName(type);
        EXPECT_DOUBLE_EQ(r[0].b1, r[0].a1) << typeName(type);
        EXPECT_DOUBLE_EQ(r[0].b2, r[0].a2) << typeName(type);

        for (double g : {4.0, 15.0})
        {
            Gen::getCoefsForSpecs(r, 44100.0, 3000.0, g, 0.9, 0.0, type, false);
            Gen::getCoefsForSpecs(inv, 44100.0, 3000.0, -g, 0.9, 0.0, type, false);
            for (double fe : {20.0, 500.0, 3000.0, 9000.0, 20000.0})
            {
                // Changing the sign of the gain turns a into 1 / a, which swaps the roles of
                // numerator and denominator, so the two filters in series must give 1 in both
                // magnitude and phase.
                const cd prod = digitalResponse(r, 1, fe, 44100.0) * digitalResponse(inv, 1, fe, 44100.0);
                EXPECT_NEAR(std::abs(prod - 1.0), 0.0, 1e-12) << typeName(type) << " " << g << " at " << fe;
            }
        }
    }
}

TEST(ZYLBiquadCoefGen, AllPassRunsFromMinusOneAtDcToPlusOneAtNyquist)
{
    std::vector<Coefs> r(1);
    ASSERT_EQ(Gen::getCoefsForSpecs(r, 48000.0, 500.0, 0.0, 0.0, 0.0, Gen::AllPass, false), 1u);
    // At DC zi is 1, so the coefficients simply add; at Nyquist zi is -1, so the second one
    // changes sign. Leaving out b2 and a2 treats the section as first order.
    EXPECT_NEAR((r[0].b0 + r[0].b1) / (r[0].a0 + r[0].a1), -1.0, 1e-12);
    EXPECT_NEAR((r[0].b0 - r[0].b1) / (r[0].a0 - r[0].a1), 1.0, 1e-12);
}

// Negating one numerator inverts the whole chain. If every section were negated, the signs would
// cancel in the two-section filters used here.
TEST(ZYLBiquadCoefGen, InvertFlipsOnlyTheFirstNumerator)
{
    std::vector<Coefs> plain(4), flipped(4);
    for (auto type : {Gen::ButterworthLowPass, Gen::LinkwitzRileyHighPass, Gen::Peak, Gen::Gain})
    {
        const unsigned n = Gen::getCoefsForSpecs(plain, 48000.0, 800.0, 2.0, 1.0, 4.0, type, false);
        ASSERT_EQ(Gen::getCoefsForSpecs(flipped, 48000.0, 800.0, 2.0, 1.0, 4.0, type, true), n);
        EXPECT_EQ(flipped[0].b0, -plain[0].b0);
        EXPECT_EQ(flipped[0].b1, -plain[0].b1);
        EXPECT_EQ(flipped[0].b2, -plain[0].b2);
        EXPECT_EQ(flipped[0].a1, plain[0].a1);
        for (unsigned i = 1; i < n; ++i)
            EXPECT_EQ(flipped[i].b0, plain[i].b0) << typeName(type) << " section " << i;
    }
}

TEST(ZYLBiquadCoefGen, AListTooShortIsNeverWrittenPast)
{
    // Both orders need four sections but only two fit, so the returned count is what was written,
    // not what the filter needs.
    std::vector<Coefs> r(2);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000.0, 1000.0, 0.0, 1.0, 8.0, Gen::ButterworthLowPass, false), 2u);
    EXPECT_EQ(Gen::getCoefsForSpecs(r, 48000.0, 1000.0, 0.0, 1.0, 6.0, Gen::LinkwitzRileyLowPass, false), 2u);
    std::vector<Coefs> none;
    // Inversion is requested on an empty list, so the generator must return before it touches a
    // first section.
    EXPECT_EQ(Gen::getCoefsForSpecs(none, 48000.0, 1000.0, 0.0, 1.0, 0.0, Gen::Peak, true), 0u);
}
