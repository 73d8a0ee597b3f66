// Zero-latency uniformly partitioned FFT convolution for long impulse responses on multichannel
// audio: 128-sample partitions, 256-point transforms and a frequency-domain delay line. The first two
// partitions (the head) run as a direct 256-tap FIR whenever the host's blocks do not line up with
// the partitions, and in the frequency domain when they do; the rest (the far part) is computed one
// block ahead and reaches the output through a FIFO primed with 256 zeros.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLAudioCircBuffer.h"
#include "dsp/blocks/fir/ZYLFIRFilter.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/fft/FFTData.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Streaming convolution of C channels with one impulse response of up to Q x 128 taps.

    A new convolver passes audio unchanged (mPassThrough) until setH(). process() takes blocks of
    any length and cuts them at the partition boundaries; output sample t is exactly the
    convolution at t (no latency). Nothing allocates after construction.
*/
template <typename T> class ZYLUPConv
{
  public:
    static constexpr unsigned int partitionSize = 128;
    static constexpr unsigned int fftSize = 256;
    static constexpr unsigned int headLength = 256;

    /** numChannels >= 1; irLength: the longest response (Q = ceil(irLength / 128), at least 2). */
    ZYLUPConv(unsigned int numChannels, unsigned int irLength, unsigned int unused = 0);

    /** Installs h: Q x 128 taps are read, the first count of them from h, the rest taken as 0.
        Leaves pass-through. Histories and FIFOs are not touched (clear() first for a new start). */
    void setH(const T* h, unsigned int count) noexcept;

    /** Back to silence: spectrum histories, head history, overlap-add tails, accumulators, input
        FIFO, output FIFO (refilled with its 256 zeros) and the far part's schedule. The kernel
        stays. */
    void clear() noexcept;

    /** Convolves n frames of in into out (may be the same buffer). With pass-through, copies in to
        out by the channel rule. Both buffers need C channels (else nothing is done). */
    void process(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept;

    /** Far-part blocks that found the output FIFO full. The block schedule keeps this at 0; a
        refused block is not lost silently: the oldest waiting samples make room and this counts. */
    std::uint64_t outputOverflows() const noexcept { return mOutputOverflows; }
    /** Samples waiting in the output FIFO (at most 256 between calls). */
    unsigned int outputFifoCount() const noexcept { return mOutputFifo.mNumFilled; }

    std::uint32_t mNumChannels = 0;
    std::uint32_t mNumPartitions = 0;
    /** No kernel: audio passes unchanged. The owner may set it after clear() instead of setH(). */
    bool mPassThrough = true;

  private:
    void processFrame(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n,
                      unsigned int offset) noexcept;
    void forwardFFT() noexcept;
    void convAndInverseFFT(unsigned int filled) noexcept;
    void accumulate(unsigned int c, unsigned int kernelSlot, unsigned int historySlot) noexcept;
    void accumulateHead(unsigned int historySlot) noexcept;
    void inverseAccumulator(unsigned int c) noexcept;
    void zeroAccumulators() noexcept;
    const T* historyRe(unsigned int c, unsigned int slot) const noexcept;
    const T* historyIm(unsigned int c, unsigned int slot) const noexcept;

    ZYLFIRFilter<T> mHeadFilter;
    ZYLArray<T> mInputScratch;
    ZYLArray<T> mKernelRe, mKernelIm;
    ZYLAudioBuffer<T> mAccRe, mAccIm;
    ZYLAudioBuffer<T> mTailFar, mTailHead;
    bool mPartialMode = false;
    ZYLAudioBuffer<T> mStaging;
    bool mPending = false;
    std::uint32_t mNextPartition = 0;
    ZYLArray<T> mOutputScratch;
    ZYLArray<T> mBlockRe, mBlockIm;
    std::unique_ptr<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> mFft;
    std::vector<std::unique_ptr<ZYLAudioCircBuffer<T>>> mSpectrumHistory;
    ZYLAudioCircBuffer<T> mInputFifo;
    ZYLAudioCircBuffer<T> mOutputFifo;
    std::vector<const T*> mStagingPointers;
    std::uint64_t mOutputOverflows = 0;
};
