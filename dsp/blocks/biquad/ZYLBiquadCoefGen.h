// Biquad section design from a filter description (type, frequency, gain, Q, order): bilinear-transform Butterworth and Linkwitz-Riley
// cascades (with a corner-resonance extension), the Audio EQ Cookbook shelves, peak, band-pass, low-pass,
// high-pass and notch, an unwarped first-order all-pass and a plain gain.
#pragma once

#include <cstdint>
#include <vector>

/** Turns (type, sample rate, frequency, gain, Q, order) into unnormalised biquad sections.
    Stateless and allocation-free; safe to call from any thread. Only the double form is instantiated. */
template <typename T> class ZYLBiquadCoefGen
{
public:
    /** One section (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0 is generally not 1. */
    struct BiquadCoefs
    {
        T b0, b1, b2, a0, a1, a2;
    };

    /** Response types. The numbers are stored in the tube and tape model tables: never renumber. */
    enum ZYLBiquadType : int32_t
    {
        ButterworthLowPass = 0,
        ButterworthHighPass = 1,
        LinkwitzRileyLowPass = 2,
        LinkwitzRileyHighPass = 3,
        LowShelf = 4,
        HighShelf = 5,
        Peak = 6,
        BandPass = 7,
        AllPass = 8,
        Gain = 9,
        LowPass = 10,
        HighPass = 11,
        Notch = 12,
    };

    /** Number of sections a filter description produces (0 for an unknown type). */
    static unsigned sectionCount(ZYLBiquadType type, T order);

    /** Writes the sections of a design into records from index 0 and returns how many were written.
        @param sampleRate Hz, positive.
        @param frequency  Hz; Butterworth, shelves and peak clamp it to 0.495 x sampleRate.
        @param gain       dB: shelf/peak/band-pass/gain level, or the Butterworth corner resonance.
        @param q          Q (shelf slope S for the shelves).
        @param order      filter order for the Butterworth and Linkwitz-Riley types, truncated.
        @param invert     negates the numerator of the first section (whole-cascade polarity flip).
        The list is never resized: a design that does not fit is cut to the sections that fit. */
    static unsigned getCoefsForSpecs(std::vector<BiquadCoefs>& records, T sampleRate, T frequency, T gain,
                                     T q, T order, ZYLBiquadType type, bool invert);

private:
    static unsigned butterworth(std::vector<BiquadCoefs>& records, T sampleRate, T frequency, T gain,
                                T order, bool highPass);
    static unsigned linkwitzRiley(std::vector<BiquadCoefs>& records, T sampleRate, T frequency, T gain,
                                  T order, bool highPass);
};

extern template class ZYLBiquadCoefGen<double>;
