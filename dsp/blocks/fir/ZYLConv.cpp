// Windowed convolution: direct sliding dot products or FFT overlap-add on packed real spectra.
#include "dsp/blocks/fir/ZYLConv.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
unsigned int nextPow2 (unsigned int n)
{
    unsigned int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

template <typename T>
ZYLConv<T>::ZYLConv (unsigned int maxKernelLength)
{
    mFftSize = nextPow2 (std::max (2 * std::max (maxKernelLength, 1u), 2u));
    mBlockSize = mFftSize / 2;
    mFft = std::make_unique<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> (mFftSize);
    mLog2N = unsigned (mFft->log2N);
    mKernelReversed = ZYLArray<T> (mBlockSize, true);
    mInput = ZYLArray<T> (mFftSize, true);
    mKernelRe = ZYLArray<T> (mFftSize, true);
    mKernelIm = ZYLArray<T> (mFftSize, true);
    mBlockRe = ZYLArray<T> (mFftSize, true);
    mBlockIm = ZYLArray<T> (mFftSize, true);
    mResults = ZYLArray<T> (2 * mFftSize, true);
    mResultPos = 0;
    mPrevTailPos = mFftSize + mBlockSize;
    const T one[1] = { T (1) };
    setH (one, 1, false);
}

template <typename T>
void ZYLConv<T>::setH (const T* h, unsigned int length, bool kernelReversed) noexcept
{
    const unsigned int B = mBlockSize;
    const unsigned int K = std::clamp (length, 1u, B);
    mKernelLength = K;
    for (unsigned int j = 0; j < K; ++j)
    {
        // An empty kernel is a single zero tap.
        const T natural = length == 0 ? T (0) : (kernelReversed ? h[K - 1 - j] : h[j]);
        mKernelReversed.data[K - 1 - j] = natural;
        mInput.data[j] = natural;
    }
    std::fill (mInput.data + K, mInput.data + mFftSize, T (0));
    accel::fftRealForwardFromSignal (*mFft->setup, mInput.data, mKernelRe.data, mKernelIm.data, mLog2N, T (0.5));
    mKernelDc = mKernelRe.data[0];
    mKernelNyquist = mKernelIm.data[0];
    mKernelRe.data[0] = T (1);
    mKernelIm.data[0] = T (0);
    mLeadZeros = B - K;

    // Cost rule: direct convolution costs about K per output, the FFT path about log2 B per output
    // with a fixed share per block. Float's direct path is twice as cheap relative to the FFT.
    const float D = sizeof (T) == sizeof (float) ? 2.0f : 1.0f;
    const float lnB = std::log (float (B));
    const float threshold = D * 8.0f * (1.0f - 2.0f * float (B)) * lnB / (8.0f * lnB - 0.6931472f * float (K));
    if (! std::isfinite (threshold) || threshold <= float (std::numeric_limits<std::int32_t>::min()))
        mDirectBelow = -1;
    else if (threshold >= float (std::numeric_limits<std::int32_t>::max()))
        mDirectBelow = std::numeric_limits<std::int32_t>::max();
    else
        mDirectBelow = std::int32_t (std::round (threshold));
}

template <typename T>
void ZYLConv<T>::process (const T* src, T* out, unsigned int count) noexcept
{
    if (count == 0)
        return;
    // A negative threshold, read unsigned, sends every run to the direct path.
    if (count < std::uint32_t (mDirectBelow))
        processDirect (src, out, count);
    else
        processFft (src, out, count);
}

template <typename T>
void ZYLConv<T>::processDirect (const T* src, T* out, unsigned int count) noexcept
{
    wrapper->vConv (src, 1, mKernelReversed.data, 1, out, 1, count, mKernelLength);
}

template <typename T>
void ZYLConv<T>::performConv() noexcept
{
    const unsigned int B = mBlockSize, N = mFftSize;
    mPrevTailPos = mResultPos + B;
    mResultPos = (mResultPos + N) % (2 * N);
    accel::fftRealForwardFromSignal (*mFft->setup, mInput.data, mBlockRe.data, mBlockIm.data, mLog2N, T (0.5));
    // Bin 0 packs DC and Nyquist, which multiply apart; the kernel's bin 0 is 1 + 0i so the complex
    // product below leaves it alone.
    mBlockRe.data[0] *= mKernelDc;
    mBlockIm.data[0] *= mKernelNyquist;
    ZYLSplitComplex<T> x { mBlockRe.data, mBlockIm.data };
    const ZYLSplitComplex<T> k { mKernelRe.data, mKernelIm.data };
    wrapper->zvMul (&x, &k, B);
    accel::fftRealInverseToSignal (*mFft->setup, mBlockRe.data, mBlockIm.data, mResults.data + mResultPos, mLog2N,
                                   T (1) / T (N));
}

template <typename T>
void ZYLConv<T>::processFft (const T* src, T* out, unsigned int count) noexcept
{
    const unsigned int B = mBlockSize, K = mKernelLength, L0 = mLeadZeros;
    const unsigned int c = unsigned ((std::uint64_t (count) + B - 1 + B - 1) / B);

    // The run is the convolution of the input preceded by B - K zeros; output m sits at index
    // B - 1 + m of it.
    std::fill (mInput.data, mInput.data + L0, T (0));
    std::copy (src, src + K, mInput.data + L0);
    performConv();
    out[0] = mResults.data[mResultPos + B - 1];

    for (unsigned int i = 0; i + 2 < c; ++i)
    {
        std::copy (src + B * (i + 1) - L0, src + B * (i + 1) - L0 + B, mInput.data);
        performConv();
        wrapper->vAdd (mResults.data + mResultPos, mResults.data + mPrevTailPos, out + 1 + i * B, B);
    }

    const unsigned int lastStart = B * std::max (c - 1, 1u);
    const unsigned int done = c >= 2 ? 1 + (c - 2) * B : 1;
    const unsigned int r = count - done;
    if (r > 0)
    {
        std::copy (src + lastStart - L0, src + lastStart - L0 + r, mInput.data);
        std::fill (mInput.data + r, mInput.data + B, T (0));
        performConv();
        wrapper->vAdd (mResults.data + mResultPos, mResults.data + mPrevTailPos, out + done, r);
    }
}

template class ZYLConv<float>;
template class ZYLConv<double>;
