// Magnitude-to-impulse-response design by inverse DFT (linear phase) or by the folded real
// cepstrum (minimum phase, three inverse real transforms).
#include "dsp/blocks/fir/ZYLFR2FIR.h"

#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
unsigned int nextPow2 (unsigned int n)
{
    unsigned int p = 2;
    while (p < n)
        p <<= 1;
    return p;
}

// ln 10 / 20 as the linear-phase and the minimum-phase design each write it.
constexpr double dbToLnLinear = 0.11512925464970228;
constexpr double dbToLnMinimum = 0.11512925464970229;
} // namespace

template <typename T>
ZYLFR2FIR<T>::ZYLFR2FIR (const double* sampleRate, unsigned int length, bool linearPhase)
    : mLinearPhase (linearPhase),
      mFftSize (nextPow2 (length)),
      mHalfSize (mFftSize / 2),
      mSampleRate (sampleRate != nullptr ? *sampleRate : 0.0),
      mSpectrum (mFftSize, true),
      mImag (mFftSize, true)
{
    // Each set-up plans only the transform calc() runs on it, at the full length: the minimum-phase
    // design runs only inverse real transforms, the linear-phase design one complex transform.
    if (! linearPhase)
    {
        mFolded = ZYLArray<T> (mFftSize, true);
        mFoldedImag = ZYLArray<T> (mFftSize, true);
        mReal = std::make_unique<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> (mFftSize,
                                                                             accel::FftUse::realInverseOwnLength);
        mLog2N = unsigned (mReal->log2N);
        return;
    }
    mComplex = std::make_unique<vZYL_FFT::FFTData<vZYL_FFT::ComplexData, T>> (mFftSize,
                                                                               accel::FftUse::complexOwnLength);
    mLog2N = unsigned (mComplex->log2N);
}

template <typename T>
void ZYLFR2FIR<T>::mirror() noexcept
{
    // An even spectrum: m[N - k] = m[k]; the Nyquist bin repeats the bin below it.
    T* m = mSpectrum.data;
    const unsigned int N = mFftSize, H = mHalfSize;
    for (unsigned int k = 1; k < H; ++k)
        m[N - k] = m[k];
    m[H] = m[H - 1];
}

template <typename T>
void ZYLFR2FIR<T>::inverseComplexScaled() noexcept
{
    accel::fftComplex (*mComplex->setup, mSpectrum.data, mImag.data, mSpectrum.data, mImag.data, mLog2N,
                       accel::FftDirection::inverse, T (1) / T (mFftSize));
}

template <typename T>
void ZYLFR2FIR<T>::calc (T* out, bool inputIsDb) noexcept
{
    const unsigned int N = mFftSize, H = mHalfSize;
    T* m = mSpectrum.data;
    if (mLinearPhase)
    {
        // The spectrum is real and even; the imaginary part starts from zero for every design.
        std::fill (mImag.data, mImag.data + N, T (0));
        if (inputIsDb)
            for (unsigned int k = 0; k < H; ++k)
                m[k] = std::exp (T (dbToLnLinear) * m[k]);
        mirror();
        inverseComplexScaled();
        std::copy (m + H, m + N, out);
        std::copy (m, m + H, out + H);
        return;
    }

    for (unsigned int k = 0; k < H; ++k)
        m[k] = inputIsDb ? T (dbToLnMinimum) * m[k] : std::log (m[k]);
    // The real cepstrum: the log spectrum is real and even (its Nyquist bin repeats the bin below),
    // so the real inverse transform of its first half gives what the complex one would, for half
    // the work.
    std::fill (mImag.data + 1, mImag.data + H, T (0));
    mImag.data[0] = m[H - 1];
    accel::fftRealInverseToSignal (*mReal->setup, m, mImag.data, m, mLog2N, T (1) / T (N));

    // The minimum-phase spectrum is the transform of the cepstrum folded onto its causal half (c[0]
    // kept, c[1 .. N/2-1] doubled, the rest zero). That sequence is real, so its log magnitude (the
    // real part) is the cosine sum of the folded values and its phase (the imaginary part) minus
    // their sine sum. One inverse real transform of c[k] (1 + i) for 0 < k < N/2, c[0] at DC and 0 at
    // Nyquist gives both at once: the cosine sum is the even part of its output, the sine sum the odd
    // part. (Half the work of the forward complex transform of the folded sequence.)
    std::copy (m + 1, m + H, mImag.data + 1);
    mImag.data[0] = T (0);
    accel::fftRealInverseToSignal (*mReal->setup, m, mImag.data, m, mLog2N, T (1));
    mFolded.data[0] = m[0];
    mFoldedImag.data[0] = T (0);
    for (unsigned int k = 1; k < H; ++k)
    {
        mFolded.data[k] = T (0.5) * (m[k] + m[N - k]);
        mFoldedImag.data[k] = T (0.5) * (m[k] - m[N - k]);
    }
    mFolded.data[H] = m[H];
    mFoldedImag.data[H] = T (0);
    // Magnitudes and phase terms over whole arrays (the vector library's functions, within 1 ULP);
    // the cepstrum's arrays are free for the sines and cosines.
    T* sines = mImag.data;
    T* cosines = m;
    accel::vvsincos (mFoldedImag.data, sines, cosines, H + 1);
    accel::vvexp (mFolded.data, mFolded.data, H + 1);
    for (unsigned int k = 0; k <= H; ++k)
    {
        const T magnitude = mFolded.data[k];
        mFolded.data[k] = magnitude * cosines[k];
        mFoldedImag.data[k] = magnitude * sines[k];
    }
    mFoldedImag.data[0] = mFolded.data[H]; // packed Nyquist
    accel::fftRealInverseToSignal (*mReal->setup, mFolded.data, mFoldedImag.data, out, mLog2N, T (1) / T (N));
}

template class ZYLFR2FIR<double>;
