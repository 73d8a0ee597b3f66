// Filter sections written out from their textbook formulas (the cookbook shelves and peak, bilinear
// Butterworth high-passes as mirrored low-passes, the first-order high-pass) and the magnitude of a
// cascade, for the tube tests to measure the stage's designs against.
#pragma once

#include "dsp/blocks/biquad/ZYLBiquad.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tube_test
{
struct Section
{
    double b0, b1, b2, a0, a1, a2;
};

inline Section shelf (bool low, double f, double gainDb, double maxSlope, double fs)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * std::min (f, 0.495 * fs) / fs;
    const double S = std::min (maxSlope, (A * A + 1.0) / ((A - 1.0) * (A - 1.0)));
    const double alpha = std::sin (w) / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
    const double c = std::cos (w), beta = 2.0 * std::sqrt (A) * alpha;
    if (low)
        return { A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
                 (A + 1) + (A - 1) * c + beta,       -2 * ((A - 1) + (A + 1) * c),   (A + 1) + (A - 1) * c - beta };
    return { A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
             (A + 1) - (A - 1) * c + beta,       2 * ((A - 1) - (A + 1) * c),      (A + 1) - (A - 1) * c - beta };
}

/** Cookbook peak with alpha = sin(w0) x alphaPerSine. */
inline Section peak (double f, double gainDb, double alphaPerSine, double fs)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * std::min (f, 0.495 * fs) / fs;
    const double alpha = std::sin (w) * alphaPerSine, c = std::cos (w);
    return { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A };
}

inline Section gain (double g) { return { g, 0, 0, 1, 0, 0 }; }

/** First-order high-pass: the bilinear low-pass at fs / 2 - f, mirrored. */
inline Section highPass1 (double f, double fs)
{
    const double t = std::tan (std::numbers::pi * (fs / 2.0 - f) / fs), k = (1.0 - t) / (1.0 + t);
    return { (1 - k) / 2, -(1 - k) / 2, 0, 1, k, 0 };
}

/** Butterworth high-pass of order 2 or 4 as mirrored bilinear low-passes. */
inline std::vector<Section> butterworthHighPass (double f, int order, double fs)
{
    const double K = std::tan (std::numbers::pi * (fs / 2.0 - f) / fs), K2 = K * K;
    const auto section = [&] (double d) { return Section { K2, -2 * K2, K2, K2 + d * K + 1, 2 - 2 * K2, K2 - d * K + 1 }; };
    if (order == 2)
        return { section (std::sqrt (2.0)) };
    return { section (0.7653668647301795), section (1.8477590650225735) };
}

inline std::complex<double> response (const Section& s, double f, double fs)
{
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * f / fs);
    return (s.b0 + s.b1 * z + s.b2 * z * z) / (s.a0 + s.a1 * z + s.a2 * z * z);
}

inline double magnitudeDb (const std::vector<Section>& sections, double f, double fs)
{
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= response (s, f, fs);
    return 20.0 * std::log10 (std::abs (h));
}

/** The designed sections of a cascade (normalised {b0, b1, b2, a1, a2} each). */
inline std::vector<Section> sectionsOf (const ZYLBiquad<double>& filter)
{
    std::vector<Section> out;
    const double* c = filter.getSectionCoefs();
    for (unsigned s = 0; s < filter.getNumStages(); ++s)
        out.push_back ({ c[5 * s], c[5 * s + 1], c[5 * s + 2], 1.0, c[5 * s + 3], c[5 * s + 4] });
    return out;
}
} // namespace tube_test
