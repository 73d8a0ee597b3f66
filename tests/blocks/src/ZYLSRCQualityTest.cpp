// Measured quality of the converter in the configurations the system runs: 2x at quality 0 from
// 44.1 and 48 kHz (double inside), 8x at quality 6 from 88.2 and 96 kHz and 4x at quality 6 from
// 176.4 and 192 kHz (float inside). Pass-band ripple, image and alias rejection on sines, and the
// round trip on sweeps and impulses against the reported latency.
#include "dsp/blocks/src/ZYLSRC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Runs a whole signal through a converter in blocks of `block` input frames.
template <typename Src> std::vector<double> convert(Src& src, const std::vector<double>& x, unsigned block)
{
    ZYLAudioBuffer<float> in(1, block), out(1, src.getDestBufferLength());
    std::vector<double> y;
    for (size_t start = 0; start < x.size(); start += block)
    {
        const auto n = unsigned(std::min<size_t>(block, x.size() - start));
        for (unsigned i = 0; i < n; ++i)
            in.mChannels[0][i] = float(x[start + i]);
        unsigned m = 0;
        src.processSrc(&in, n, &out, m);
        y.insert(y.end(), out.mChannels[0], out.mChannels[0] + m);
    }
    return y;
}

// Amplitude of the component at hz in x[from ..] (rate fs), through a Kaiser window of beta 20
// whose side lobes lie far below the figures measured here.
double amplitude(const std::vector<double>& x, size_t from, double fs, double hz)
{
    const size_t n = x.size() - from;
    static std::vector<double> window;
    if (window.size() != n)
    {
        window.resize(n);
        const double beta = 20.0, i0 = std::cyl_bessel_i(0.0, beta);
        for (size_t i = 0; i < n; ++i)
        {
            const double r = 2.0 * double(i) / double(n - 1) - 1.0;
            window[i] = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
        }
    }
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = window[i];
        const double ph = 2.0 * pi * hz * double(i) / fs;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

double db(double v)
{
    return 20.0 * std::log10(std::max(v, 1e-20));
}

std::vector<double> sine(double hz, double fs, size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(2.0 * pi * hz * double(i) / fs);
    return x;
}

struct Config
{
    double rate;
    unsigned factor, quality;
    double passEdgeHz;    // top of the pass band of the design
    double minRejectionDb; // images and aliases must lie at least this far down
    double maxRippleDb;
};

template <typename Src> void measure(const Config& cfg)
{
    SCOPED_TRACE(std::to_string(cfg.rate) + " x" + std::to_string(cfg.factor));
    const unsigned block = 256;
    const double high = cfg.rate * cfg.factor;
    const size_t n = size_t(cfg.rate * 0.25);
    Src up, down;
    ASSERT_EQ(up.setup(cfg.rate, &block, high, nullptr, 1, cfg.quality, 0), 0);
    const unsigned highBlock = up.mMaxDestLength;
    ASSERT_EQ(down.setup(high, &highBlock, cfg.rate, nullptr, 1, cfg.quality, 0), 0);

    // Ripple over the audio band (to 20 kHz or the pass-band edge); the droop at the edge itself is
    // printed: the length estimate trades transition width for ratio.
    double ripple = 0.0, edgeDb = 0.0, worstImage = -400.0, worstAlias = -400.0;
    const double audioTop = std::min(20000.0, cfg.passEdgeHz);
    for (double hz : {100.0, 1000.0, 5000.0, 10000.0, audioTop * 0.7, audioTop, cfg.passEdgeHz})
    {
        const bool inAudioBand = hz <= audioTop;
        // Up: the tone at unit gain, its images at k fs +- f far down.
        Src u;
        u.setup(cfg.rate, &block, high, nullptr, 1, cfg.quality, 0);
        const auto y = convert(u, sine(hz, cfg.rate, n), block);
        const double upDb = db(amplitude(y, 4096, high, hz));
        if (inAudioBand)
            ripple = std::max(ripple, std::abs(upDb));
        else
            edgeDb = upDb;
        for (unsigned k = 1; k < cfg.factor; ++k)
            for (double image : {k * cfg.rate - hz, k * cfg.rate + hz})
                if (image < high / 2)
                    worstImage = std::max(worstImage, db(amplitude(y, 4096, high, image)));

        // Down: a tone in the pass band comes through; its mirror above the low Nyquist aliases
        // onto it and must be rejected.
        Src d, da;
        d.setup(high, &highBlock, cfg.rate, nullptr, 1, cfg.quality, 0);
        da.setup(high, &highBlock, cfg.rate, nullptr, 1, cfg.quality, 0);
        const auto z = convert(d, sine(hz, high, n * cfg.factor), highBlock);
        if (inAudioBand)
            ripple = std::max(ripple, std::abs(db(amplitude(z, 1024, cfg.rate, hz))));
        const auto za = convert(da, sine(cfg.rate - hz, high, n * cfg.factor), highBlock);
        worstAlias = std::max(worstAlias, db(amplitude(za, 1024, cfg.rate, hz)));
    }
    std::printf("[ quality  ] %.1f kHz x%u q%u: ripple to %.1f kHz %.2e dB, at %.1f kHz %.3f dB, worst image %.1f dB, "
                "worst alias %.1f dB\n",
                cfg.rate / 1000.0, cfg.factor, cfg.quality, audioTop / 1000.0, ripple, cfg.passEdgeHz / 1000.0, edgeDb,
                worstImage, worstAlias);
    EXPECT_LT(ripple, cfg.maxRippleDb);
    EXPECT_LT(worstImage, -cfg.minRejectionDb);
    EXPECT_LT(worstAlias, -cfg.minRejectionDb);

    // Round trip: an impulse comes back peaking exactly at the sum of the reported latencies, and a
    // sweep through the pass band comes back as itself delayed by that many samples.
    const double latency = up.getLatency() / cfg.factor + down.getLatency();
    EXPECT_EQ(latency, std::round(latency));
    const auto lat = size_t(latency);
    std::vector<double> impulse(4096, 0.0);
    impulse[100] = 1.0;
    const auto back = convert(down, convert(up, impulse, block), highBlock);
    const auto peak = size_t(std::max_element(back.begin(), back.end()) - back.begin());
    EXPECT_EQ(peak, 100 + lat);

    Src up2, down2;
    up2.setup(cfg.rate, &block, high, nullptr, 1, cfg.quality, 0);
    down2.setup(high, &highBlock, cfg.rate, nullptr, 1, cfg.quality, 0);
    std::vector<double> sweep(n);
    const double f0 = 20.0, f1 = cfg.passEdgeHz * 0.9, T = double(n) / cfg.rate;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / cfg.rate;
        sweep[i] = 0.5 * std::sin(2.0 * pi * f0 * T / std::log(f1 / f0) * (std::exp(t / T * std::log(f1 / f0)) - 1.0));
    }
    const auto swept = convert(down2, convert(up2, sweep, block), highBlock);
    double worst = 0.0;
    for (size_t i = 2048; i + lat < swept.size() && i < n - 2048; ++i)
        worst = std::max(worst, std::abs(swept[i + lat] - sweep[i]));
    std::printf("[ quality  ] %.1f kHz x%u: round trip %zu samples (reported %.1f), sweep error %.1f dB\n",
                cfg.rate / 1000.0, cfg.factor, lat, latency, db(worst / 0.5));
    EXPECT_LT(db(worst / 0.5), -60.0);
}
} // namespace

TEST(ZYLSRCQualityTest, TwoTimesAtQuality0From44And48kHz)
{
    for (double rate : {44100.0, 48000.0})
        measure<ZYLSRC<float, double, false>>({rate, 2, 0, 20000.0, 120.0, 0.001});
}

TEST(ZYLSRCQualityTest, EightTimesAtQuality6From88And96kHz)
{
    for (double rate : {88200.0, 96000.0})
        measure<ZYLSRC<float, float, false>>({rate, 8, 6, 26500.0, 110.0, 0.01});
}

TEST(ZYLSRCQualityTest, FourTimesAtQuality6From176And192kHz)
{
    for (double rate : {176400.0, 192000.0})
        measure<ZYLSRC<float, float, false>>({rate, 4, 6, 0.5 * rate / 2.0 * 0.999, 110.0, 0.01});
}
