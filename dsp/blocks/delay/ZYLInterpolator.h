// Polynomial interpolators for fractional delay reads: a 6-point 5th-order osculating spline, an
// 8-point 7th-order Lagrange polynomial, and a 6-point 5th-order polynomial fitted for input that is
// oversampled by two; plus the holder that picks one and, for 2x input, the equaliser that goes with it.
#pragma once

#include "dsp/blocks/biquad/ZYLBiquad.h"

#include <cstdint>
#include <memory>

template <typename T> class ZYLInterpolator;

/** The interpolation polynomials. Each takes the fraction x (0 <= x < 1) and a pointer p to its first
    tap; the interval interpolated lies between p[offset] and p[offset + 1] (offset 2 for the 6-point,
    3 for the 8-point polynomials). Straight-line arithmetic, no state. */
template <> class ZYLInterpolator<double>
{
public:
    virtual ~ZYLInterpolator() = default;

    /** 6 taps: passes through p[2] at x = 0 and p[3] at x = 1 and matches there the first and second
        derivatives estimated by five-point central differences. */
    static double spline_6p5o(double x, const double* p) noexcept;
    /** 8 taps at positions -3 .. 4: the Lagrange polynomial of degree 7 through all of them. */
    static double spline_8p7o(double x, const double* p) noexcept;
    /** 6 taps, optimised for input oversampled by 2 (z-form around the interval's centre). It does not
        pass exactly through the samples. */
    static double spline_6p5o_2x(double x, const double* p) noexcept;
};

/** The polynomial in use and its tap geometry, plus for 2x input two peaking sections that make up
    the high-frequency droop of the 2x polynomial; the delay runs them on its input before writing. */
template <typename T> class ZYLInterpolatorOS;

template <> class ZYLInterpolatorOS<double> : public ZYLInterpolator<double>
{
public:
    using Function = double (*)(double, const double*);

    /** Chooses by the input oversampling factor: below 2 the 8-point Lagrange polynomial, exactly 2 the
        2x polynomial with its equaliser (built for channels and maxBlock at sampleRate), above 2 the
        6-point spline. */
    void setup(unsigned int factor, unsigned int numChannels, unsigned int maxBlock, double sampleRate);

    /** Taps the polynomial reads (0 before setup). */
    unsigned int getNumTaps() const noexcept;

    int32_t mTapOffset = 0;
    int32_t mKind = 0;
    Function mInterpolate = nullptr;
    uint32_t mFactor = 0;
    bool mOversampled = false;
    std::unique_ptr<ZYLBiquadM<double>> mEqualiser;
};
