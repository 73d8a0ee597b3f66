// Magnitude response to FIR impulse response: linear phase (zero-phase design rotated by half its
// length) or minimum phase (homomorphic method: fold the real cepstrum of the log magnitude).
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/fft/FFTData.h"

#include <cstdint>
#include <memory>

/** Designs N-tap FIRs from N/2 magnitudes (N = the smallest power of two at or above the length).

    Value k of the input is the magnitude of DFT bin k, that is of frequency k x sampleRate / N. The
    caller writes the magnitudes into the first N/2 values of mSpectrum and calls calc(), which
    writes N taps. All work space is made by the constructor; calc() allocates nothing.
*/
template <typename T>
class ZYLFR2FIR
{
public:
    /** sampleRate may be null (then mSampleRate is 0; the design does not use it). length >= 2.
        Throws std::bad_alloc when memory fails. */
    ZYLFR2FIR (const double* sampleRate, unsigned int length, bool linearPhase);

    /** Reads the N/2 magnitudes from mSpectrum (in dB when inputIsDb, else linear and positive) and
        writes the N-tap impulse response to out[0 .. N-1]. The input is consumed. */
    void calc (T* out, bool inputIsDb) noexcept;

    bool mLinearPhase = true;
    std::uint32_t mFftSize = 0;
    std::uint32_t mHalfSize = 0;
    double mSampleRate = 0.0;
    /** Input magnitudes in the first half, then work space of real parts. */
    ZYLArray<T> mSpectrum;

private:
    void mirror() noexcept;
    void inverseComplexScaled() noexcept;

    ZYLArray<T> mImag;
    ZYLArray<T> mFolded;
    ZYLArray<T> mFoldedImag;
    std::unique_ptr<vZYL_FFT::FFTData<vZYL_FFT::ComplexData, T>> mComplex;
    std::unique_ptr<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> mReal;
    unsigned int mLog2N = 0;
};
