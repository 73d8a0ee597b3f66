// One-shot convolution of an input run with a kernel: the outputs for which the whole kernel
// overlaps the input, by direct sliding dot products for short runs and by FFT overlap-add with
// B-sample blocks (transform size 2B) for long ones; a cost rule picks the path.
#pragma once

#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/fft/FFTData.h"

#include <cstdint>
#include <memory>

/** Windowed convolution over float or double.

    After setH(h, K), process(src, out, count) writes out[m] = sum over j < K of h[j] src[K-1+m-j]
    for m < count; src holds count + K - 1 samples. Every call is complete in itself. Set-up
    allocates; process allocates nothing.
*/
template <typename T>
class ZYLConv
{
public:
    /** Kernels of up to maxKernelLength taps (at least 1): B = the smallest power of two at or
        above maxKernelLength, transform size N = 2B. Throws std::bad_alloc when memory fails. */
    explicit ZYLConv (unsigned int maxKernelLength);

    /** Sets the kernel of length K (1 <= K <= B; longer kernels are cut to B taps, length 0 gives
        one zero tap). With kernelReversed, h holds the last tap first. */
    void setH (const T* h, unsigned int length, bool kernelReversed) noexcept;

    /** count >= 1 outputs from count + K - 1 input samples. */
    void process (const T* src, T* out, unsigned int count) noexcept;

    /** The run length below which process() convolves directly (negative: always direct). */
    std::int32_t directBelow() const noexcept { return mDirectBelow; }

    std::uint32_t mFftSize = 0;
    std::uint32_t mBlockSize = 0;
    std::uint32_t mKernelLength = 0;

private:
    void performConv() noexcept;
    void processDirect (const T* src, T* out, unsigned int count) noexcept;
    void processFft (const T* src, T* out, unsigned int count) noexcept;

    std::unique_ptr<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> mFft;
    unsigned int mLog2N = 0;
    ZYLArray<T> mKernelReversed;
    ZYLArray<T> mInput;
    ZYLArray<T> mKernelRe, mKernelIm;
    T mKernelDc = T (0);
    T mKernelNyquist = T (0);
    ZYLArray<T> mBlockRe, mBlockIm;
    std::uint32_t mLeadZeros = 0;
    std::int32_t mDirectBelow = 0;
    std::uint32_t mResultPos = 0;
    std::uint32_t mPrevTailPos = 0;
    ZYLArray<T> mResults;
};
