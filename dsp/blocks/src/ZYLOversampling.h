// The pair of converters that an oversampled non-linear stage runs around itself: up to the raised
// rate and back, with one reset that primes both histories.
#pragma once

#include "dsp/blocks/src/ZYLSRC.h"

template <typename T> class ZYLOversampling;

/** Up- and down-converter by one factor. The owner sets both up (or calls setup()) and runs their
    processSrc() directly around its stage. */
template <> class ZYLOversampling<float>
{
public:
    /** The saturation stages' set-up: quality 6, linear phase, factor 8 up to 96 kHz and 4 above (or
        the factor given), the up-converter's largest output as the down-converter's largest input.
        downChannels: channels of the down-converter when it carries fewer than the up-converter
        (0: numChannels). */
    void setup(double sampleRate, unsigned int maxBlock, unsigned int numChannels, unsigned int factor = 0,
               unsigned int downChannels = 0);

    /** Resets each converter that is set up and not at equal rates: its history is refilled with
        zeros (up) or with downValue (down), the silence count and index counters restart. The
        second argument has no effect. */
    void clear(float downValue, float unused = 0.0f) noexcept;

    /** Total delay of the pair in samples of the base rate. */
    double getLatency() const noexcept;

    ZYLSRC<float, float, false> mUp;
    ZYLSRC<float, float, false> mDown;
};
