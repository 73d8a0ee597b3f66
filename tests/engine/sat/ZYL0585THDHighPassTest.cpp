// Tests of the side signal's block high-pass against the section run sample by sample in double:
// whole blocks, odd lengths and uneven splits, DC, and silence.
#include "dsp/engine/sat/ZYL0585THDHighPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using ZYL0585DSP::THDHighPass;

namespace
{
constexpr double pi = 3.141592653589793;

// The 20 Hz Butterworth high-pass at 48 kHz, b0, b1, b2, a1, a2.
std::vector<double> section20Hz()
{
    const double c = 1.0 / std::tan(pi * 20.0 / 48000.0);
    const double a0 = c * c + std::sqrt(2.0) * c + 1.0;
    return {c * c / a0, -2.0 * c * c / a0, c * c / a0, 2.0 * (1.0 - c * c) / a0,
            (c * c - std::sqrt(2.0) * c + 1.0) / a0};
}

// The section on its single-precision coefficients, sample by sample in double.
std::vector<double> reference(const std::vector<double>& coefs, const std::vector<float>& x)
{
    const double b0 = float(coefs[0]), b1 = float(coefs[1]), b2 = float(coefs[2]), a1 = float(coefs[3]),
                 a2 = float(coefs[4]);
    double s1 = 0.0, s2 = 0.0;
    std::vector<double> y;
    for (float v : x)
    {
        const double out = b0 * v + s1;
        s1 = b1 * v + s2 - a1 * out;
        s2 = b2 * v - a2 * out;
        y.push_back(out);
    }
    return y;
}
} // namespace

TEST(ZYL0585THDHighPassTest, AgreesWithTheSectionWhateverTheSplit)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned> calls; // lengths, repeated until the signal is used up
    };
    const Case cases[] = {{"whole blocks of 512", {512}},
                          {"one sample at a time", {1}},
                          {"odd lengths", {3, 1, 7, 5, 2}},
                          {"a multiple of four and a remainder", {509, 4, 6}}};
    const auto coefs = section20Hz();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.8 * std::sin(2.0 * pi * 31.0 * double(i) / 48000.0) + 0.3) + noise(rng);
    const auto expected = reference(coefs, x);

    for (const auto& c : cases)
    {
        THDHighPass hp(2);
        hp.setSection(coefs.data());
        std::vector<float> y = x;
        size_t done = 0;
        for (size_t k = 0; done < y.size(); ++k)
        {
            const unsigned n = unsigned(std::min<size_t>(c.calls[k % c.calls.size()], y.size() - done));
            hp.process(y.data() + done, 1, n);
            done += n;
        }
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max(worst, std::abs(double(y[i]) - expected[i]));
        // Single-precision rounding of outputs near 1; a float state would be off by about 1e-3.
        EXPECT_LT(worst, 1e-6) << c.name;
    }
}

TEST(ZYL0585THDHighPassTest, RemovesDirectCurrentAndKeepsSilenceExact)
{
    const auto coefs = section20Hz();
    THDHighPass hp(1);
    hp.setSection(coefs.data());
    std::vector<float> zeros(257, 0.0f);
    hp.process(zeros.data(), 0, unsigned(zeros.size()));
    for (float v : zeros)
        ASSERT_EQ(v, 0.0f);

    std::vector<float> dc(512);
    for (int b = 0; b < 200; ++b)
    {
        std::fill(dc.begin(), dc.end(), 1.0f);
        hp.process(dc.data(), 0, unsigned(dc.size()));
    }
    for (float v : dc)
        ASSERT_LT(std::abs(v), 1e-6f);

    // Cleared states start from silence again.
    hp.clear();
    hp.process(zeros.data(), 0, unsigned(zeros.size()));
    for (float v : zeros)
        ASSERT_EQ(v, 0.0f);
}

TEST(ZYL0585THDHighPassTest, AllChannelsInOneCallMatchOneCallPerChannel)
{
    // Lengths around the groups of four, including a lone remainder, over several blocks so that
    // the states carry; bit for bit as process() on each channel.
    const unsigned lengths[] = {1, 3, 4, 63, 64, 65, 512};
    const auto coefs = section20Hz();
    for (unsigned n : lengths)
    {
        THDHighPass together(2), apart(2);
        together.setSection(coefs.data());
        apart.setSection(coefs.data());
        std::vector<float> a(2 * n), b(2 * n), extra(n, 0.5f);
        for (unsigned block = 0; block < 5; ++block)
        {
            for (unsigned i = 0; i < 2 * n; ++i)
                a[i] = b[i] = float(std::sin(0.05 * double(block * 2 * n + i)) + 0.25);
            // A third row asks for a channel the filter does not have: it is left as it is.
            float* rows[3] = {a.data(), a.data() + n, extra.data()};
            together.processChannels(rows, 3, n);
            apart.process(b.data(), 0, n);
            apart.process(b.data() + n, 1, n);
            for (unsigned i = 0; i < 2 * n; ++i)
                ASSERT_EQ(a[i], b[i]) << "n " << n << ", block " << block << ", sample " << i;
            ASSERT_EQ(extra[0], 0.5f);
        }
    }
}
