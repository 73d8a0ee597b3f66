// The per-channel read loops of the fractional delay line, in a plain form and in forms that work on
// several outputs per pass for the instruction sets that have them; the best one the processor runs is
// chosen once.
#pragma once

/** One set of read loops. Every set gives the same values bit for bit. The 8-point read evaluates the
    polynomial in its Lagrange form (within a few units in the last place of the power form that
    ZYLInterpolator<double>::spline_8p7o evaluates), the 6-point reads in the functions' own form.

    A fractional read of n outputs: q = (base - delays[i]) + i, held to [lowest, highest] (NaN gives
    lowest), then dst[i] = the polynomial at q - floor(q) over the taps that start mTapOffset samples
    before src[floor(q)]. The whole read of the 2x polynomial: dst[i] = the polynomial at fraction 0 over
    the six taps first[i .. i + 5]. */
struct ZYLFractionalRead
{
    using Read = void (*)(const double* src, const double* delays, double base, double lowest, double highest,
                          double* dst, unsigned int n);
    using WholeRead = void (*)(const double* first, double* dst, unsigned int n);

    const char* name;
    Read lagrange8;
    Read spline6;
    Read twoTimes6;
    WholeRead twoTimes6Whole;

    /** The plain loops (any processor). */
    static const ZYLFractionalRead& scalar() noexcept;
    /** The AVX2 loops, or null when this processor does not run them. */
    static const ZYLFractionalRead* avx2() noexcept;
    /** The AVX-512F loops, or null when this processor does not run them. */
    static const ZYLFractionalRead* avx512() noexcept;
    /** The fastest set this processor runs; the first call chooses (call it off the audio thread). */
    static const ZYLFractionalRead& chosen() noexcept;
};

/** The AVX2 and AVX-512F sets, each built in its own translation unit with that instruction set's flags. */
const ZYLFractionalRead& zylFractionalReadAVX2() noexcept;
const ZYLFractionalRead& zylFractionalReadAVX512() noexcept;
