// The fitted resonance law shared by the ladder filter and the emphasis bands: from a resonance in
// dB, the corner shift of the first-order sections and the Q of the resonance peak.
#pragma once

#include <cmath>

namespace zyl_ladder
{
/** p(|r|): 0 at 0 dB, about 0.807 at 24 dB. */
template <typename T> inline T resonanceShape(T absResoDb) noexcept
{
    const T a = absResoDb;
    return (((T(9.65911272516193e-7) * a - T(8.426848863881149e-05)) * a + T(0.001821032051426)) * a
            + T(0.025097676404604))
           * a;
}

/** Ratio between the filter frequency and the corner of the first-order sections (1.6086 at 0 dB). */
template <typename T> inline T cornerRatio(T p) noexcept
{
    return std::exp(T(-1.777998524720204) * p) * T(0.132717427465072) + T(1.475876089098149);
}

/** Q of the resonance peak; negative resonances get a broader floor. */
template <typename T> inline T peakQ(T p, bool negative) noexcept
{
    const T m = std::exp(T(1.502143669255157) * p) * T(0.570809831826749)
                + std::exp(T(14.598913161294163) * p) * T(1.699608885133215e-6);
    const T b = negative ? T(0.345486923140554) : T(0.172743461570277);
    const T s = std::sin(p * T(3.141592653589793) / T(2));
    return s * s * s * (m - b) + b;
}

/** Attenuation in dB of one first-order section at the filter frequency, for a corner ratio g. */
template <typename T> inline T sectionLossDb(T g) noexcept
{
    const T u = T(1) / g;
    return T(-8.685889638065037) * std::log(T(1) / std::sqrt(T(1) + u * u));
}
} // namespace zyl_ladder
