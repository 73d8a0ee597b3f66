// Tests of the magnitude-to-FIR designer: flat curves give a scaled unit impulse at the mode's tap,
// linear phase is symmetric, minimum phase keeps the requested magnitudes (measured by DFT at a table
// of bins), puts its energy at the start and equals the folded-cepstrum design summed directly.
#include "dsp/blocks/fir/ZYLFR2FIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// |DFT of h at bin k of an N-point transform|, summed directly.
double magnitudeAtBin (const std::vector<double>& h, unsigned k)
{
    const double N = double (h.size());
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        re += h[n] * std::cos (2.0 * pi * double (k) * double (n) / N);
        im -= h[n] * std::sin (2.0 * pi * double (k) * double (n) / N);
    }
    return std::hypot (re, im);
}

// A smooth shelf in dB: 0 dB at low bins, +9 dB at high bins, a dip of -6 dB around bin 300.
double shelfDb (unsigned k, unsigned half)
{
    const double x = double (k) / double (half);
    return 9.0 / (1.0 + std::exp (-(x - 0.3) * 20.0)) - 6.0 * std::exp (-std::pow ((double (k) - 300.0) / 60.0, 2.0));
}

std::vector<double> design (ZYLFR2FIR<double>& d, bool inDb, double (*curve) (unsigned, unsigned))
{
    for (unsigned k = 0; k < d.mHalfSize; ++k)
        d.mSpectrum.data[k] = inDb ? curve (k, d.mHalfSize) : std::pow (10.0, curve (k, d.mHalfSize) / 20.0);
    std::vector<double> out (d.mFftSize, 123.0);
    d.calc (out.data(), inDb);
    return out;
}
} // namespace

TEST (ZYLFR2FIR, FlatCurvesGiveScaledUnitImpulseAtTheModesTap)
{
    struct Case
    {
        bool linear;
        bool inDb;
        double value; // dB or linear
        double expectedTap;
    } cases[] = {
        { true, true, 0.0, 1.0 },   { false, true, 0.0, 1.0 },         { true, false, 1.0, 1.0 },
        { false, false, 1.0, 1.0 }, { true, true, 6.0, 1.9952623149688795 }, { false, true, -12.0, 0.25118864315095801 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "linear " << c.linear << " dB " << c.inDb << " value " << c.value);
        double rate = 48000.0;
        ZYLFR2FIR<double> d (&rate, 1024, c.linear);
        for (unsigned k = 0; k < d.mHalfSize; ++k)
            d.mSpectrum.data[k] = c.value;
        std::vector<double> out (1024);
        d.calc (out.data(), c.inDb);
        const unsigned peak = c.linear ? 512 : 0;
        EXPECT_NEAR (out[peak], c.expectedTap, 1e-12);
        for (unsigned i = 0; i < out.size(); ++i)
        {
            if (i == peak)
                continue;
            ASSERT_NEAR (out[i], 0.0, 1e-12) << "tap " << i;
        }
    }
}

TEST (ZYLFR2FIR, LengthRoundsUpToAPowerOfTwoAndSampleRateIsOptional)
{
    ZYLFR2FIR<double> d (nullptr, 3000, false);
    EXPECT_EQ (d.mFftSize, 4096u);
    EXPECT_EQ (d.mHalfSize, 2048u);
    EXPECT_EQ (d.mSampleRate, 0.0);
    // All 4096 values are written.
    const auto out = design (d, true, [] (unsigned, unsigned) { return 0.0; });
    EXPECT_NEAR (out[0], 1.0, 1e-12);
    EXPECT_NEAR (out[4095], 0.0, 1e-12);
}

TEST (ZYLFR2FIR, LinearPhaseIsSymmetricAboutTheCentreAndKeepsTheMagnitudes)
{
    ZYLFR2FIR<double> d (nullptr, 2048, true);
    const auto h = design (d, true, shelfDb);
    for (unsigned j = 1; j < 1024; ++j)
        ASSERT_NEAR (h[1024 + j], h[1024 - j], 1e-14) << "offset " << j;
    for (unsigned k : { 0u, 1u, 17u, 150u, 300u, 301u, 512u, 1000u })
        EXPECT_NEAR (20.0 * std::log10 (magnitudeAtBin (h, k)), shelfDb (k, 1024), 1e-9) << "bin " << k;
}

TEST (ZYLFR2FIR, MinimumPhaseKeepsTheMagnitudesWithItsEnergyAtTheStart)
{
    for (bool inDb : { true, false })
    {
        SCOPED_TRACE (inDb ? "dB input" : "linear input");
        ZYLFR2FIR<double> d (nullptr, 4096, false);
        const auto h = design (d, inDb, shelfDb);
        // The folded cepstrum of a smooth curve aliases very little.
        for (unsigned k : { 0u, 1u, 5u, 100u, 300u, 614u, 1000u, 2047u })
            EXPECT_NEAR (20.0 * std::log10 (magnitudeAtBin (h, k)), shelfDb (k, 2048), 1e-3) << "bin " << k;
        double total = 0.0, head = 0.0;
        for (unsigned i = 0; i < h.size(); ++i)
        {
            total += h[i] * h[i];
            if (i < 64)
                head += h[i] * h[i];
        }
        EXPECT_GT (head / total, 0.999);
        // Most of it at tap 0 and falling: the largest tap is the first.
        EXPECT_GT (std::abs (h[0]), std::abs (h[1]));
    }
}

TEST (ZYLFR2FIR, RepeatedDesignsGiveTheSameResponse)
{
    ZYLFR2FIR<double> d (nullptr, 1024, false);
    const auto first = design (d, true, shelfDb);
    const auto second = design (d, true, shelfDb);
    for (unsigned i = 0; i < first.size(); ++i)
        ASSERT_EQ (first[i], second[i]) << "tap " << i;
}

TEST (ZYLFR2FIR, MinimumPhaseEqualsTheFoldedCepstrumSummedDirectly)
{
    // The design in plain sums: cepstrum of the even log spectrum (its Nyquist bin repeats the bin
    // below), folded onto its causal half, forward transform, complex exponential, inverse transform.
    using C = std::complex<long double>;
    const long double tau = 2.0L * 3.14159265358979323846264338327950288L;
    for (unsigned N : { 16u, 128u })
    {
        SCOPED_TRACE (N);
        const unsigned H = N / 2;
        ZYLFR2FIR<double> d (nullptr, N, false);
        const auto h = design (d, true, [] (unsigned k, unsigned half) { return shelfDb (k * 1024 / half, 1024); });

        std::vector<long double> logSpectrum (N), folded (N, 0.0L);
        for (unsigned k = 0; k < H; ++k)
            logSpectrum[k] = 0.11512925464970229L * shelfDb (k * 1024 / H, 1024);
        logSpectrum[H] = logSpectrum[H - 1];
        for (unsigned k = 1; k < H; ++k)
            logSpectrum[N - k] = logSpectrum[k];
        for (unsigned n = 0; n < H; ++n)
        {
            long double c = 0.0L;
            for (unsigned k = 0; k < N; ++k)
                c += logSpectrum[k] * std::cos (tau * k * n / N);
            folded[n] = (n == 0 ? 1.0L : 2.0L) * c / N;
        }
        std::vector<C> spectrum (N);
        for (unsigned k = 0; k < N; ++k)
        {
            C sum = 0.0L;
            for (unsigned n = 0; n < H; ++n)
                sum += folded[n] * std::polar (1.0L, -tau * k * n / N);
            spectrum[k] = std::exp (sum);
        }
        for (unsigned n = 0; n < N; ++n)
        {
            C sum = 0.0L;
            for (unsigned k = 0; k < N; ++k)
                sum += spectrum[k] * std::polar (1.0L, tau * k * n / N);
            ASSERT_NEAR (h[n], double (sum.real() / N), 1e-13) << "tap " << n;
        }
    }
}
