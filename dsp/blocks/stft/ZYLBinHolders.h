// The ZYLSpectrum holders: spectra of a short-time Fourier analysis held as arrays, either real and
// imaginary parts (Cartesian) or magnitudes and phases (Polar), one row of bins per channel.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"

#include <cstdint>

namespace ZYLSpectrum
{
/** Channels x bins of the first component (real parts or magnitudes), zero when made. */
template <typename T> class Base
{
public:
    Base(unsigned int numChannels, unsigned int numBins)
        : mNumChannels(numChannels), mNumBins(numBins), mFirst(numChannels, numBins)
    {
    }
    virtual ~Base() = default;

    uint32_t mNumChannels;
    uint32_t mNumBins;
    ZYLAudioBuffer<T> mFirst;
};

/** Real parts in mFirst, imaginary parts in mSecond. */
template <typename T> class Cartesian : public Base<T>
{
public:
    Cartesian(unsigned int numChannels, unsigned int numBins)
        : Base<T>(numChannels, numBins), mSecond(numChannels, numBins)
    {
    }

    ZYLAudioBuffer<T> mSecond;
};

/** Magnitudes in mFirst, phases in radians in mSecond. */
template <typename T> class Polar : public Base<T>
{
public:
    Polar(unsigned int numChannels, unsigned int numBins)
        : Base<T>(numChannels, numBins), mSecond(numChannels, numBins)
    {
    }

    /** Converts mNumBins bins of every channel both records have, starting at firstBin of the
        Cartesian record: magnitude sqrt(re^2 + im^2), phase atan2(im, re) (0 where both are 0).
        Bins past the end of the source are left unchanged. */
    void fromCartesian(const Cartesian<T>& source, unsigned int firstBin) noexcept;

    ZYLAudioBuffer<T> mSecond;
};

extern template class Base<float>;
extern template class Cartesian<float>;
extern template class Polar<float>;
} // namespace ZYLSpectrum
