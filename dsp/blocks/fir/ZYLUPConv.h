// Zero-latency partitioned FFT convolution for long impulse responses on multichannel audio. The
// first 128 taps run as a direct FIR whenever the host's blocks do not line up with the 128-sample
// partitions, and in the frequency domain when they do; the taps after them are cut into partitions
// that grow along the response (128, then 512, ... samples, each size in its own frequency-domain
// delay line), so that a long tail costs few spectrum products per sample. Every part adds its
// overlap-add output into one output ring ahead of time; nothing waits in a FIFO.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/fft/FFTData.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Streaming convolution of C channels with one impulse response of up to irLength taps.

    A new convolver passes audio unchanged (mPassThrough) until setH(). process() takes blocks of
    any length and cuts them at the 128-sample partition boundaries; output sample t is exactly the
    convolution at t (no latency). Nothing allocates after construction but transformKernel().
*/
template <typename T> class ZYLUPConv
{
  public:
    static constexpr unsigned int partitionSize = 128;
    static constexpr unsigned int headLength = 128;

    /** numChannels >= 1; irLength: the longest response (at least one partition of 128 taps). */
    ZYLUPConv(unsigned int numChannels, unsigned int irLength, unsigned int unused = 0);

    /** Installs h: the first count taps (at most the response length) are read, the rest taken as 0.
        Leaves pass-through. Histories are not touched (clear() first for a new start). */
    void setH(const T* h, unsigned int count) noexcept;

    /** A response transformed ahead: the head's taps and every partition's spectrum, as setH()
        installs them. */
    struct Kernel
    {
        ZYLArray<T> headReversed;
        std::vector<ZYLArray<T>> re, im;
    };
    /** Transforms h as setH(h, count) would into kernel, whose storage it sizes (allocates), for
        swapKernel() later: the transforms of a long response are then done where time allows. Uses
        the convolver's own transform and scratch, so never while another thread processes it. */
    void transformKernel(const T* h, unsigned int count, Kernel& kernel);
    /** setH() of a response transformed by transformKernel() on this convolver (or one built alike):
        takes kernel's storage in exchange for its own, so nothing is copied; kernel then holds the
        kernel this convolver had. */
    void swapKernel(Kernel& kernel) noexcept;

    /** Back to silence: input and spectrum histories, the head's history and the output ring. The
        kernel stays. A convolver that has processed nothing since the last clear is silent already
        and is left as it is. */
    void clear() noexcept;

    /** Convolves n frames of in into out (may be the same buffer). With pass-through, copies in to
        out by the channel rule. Both buffers need C channels (else nothing is done). */
    void process(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept;

    /** One uniformly partitioned part of the response: count partitions of size taps each, the first
        starting at tap start, transforms of 2 x size points. */
    struct Layout
    {
        unsigned int size = 0;
        unsigned int start = 0;
        unsigned int count = 0;
    };
    /** The parts, shortest partitions first; the first part starts at tap 0 with 128-tap partitions
        (its partition 0 is the head). */
    std::vector<Layout> layout() const;

    std::uint32_t mNumChannels = 0;
    std::uint32_t mIrLength = 0;
    /** No kernel: audio passes unchanged. The owner may set it after clear() instead of setH(). */
    bool mPassThrough = true;

  private:
    struct Level
    {
        Layout part;
        unsigned int log2Fft = 0;
        /** Partition j's packed spectrum at j x size. */
        ZYLArray<T> kernelRe, kernelIm;
        /** Per channel, the spectra of the last count input blocks of this size, a ring of slots:
            block b - i at slot (newest + i) mod count. */
        std::vector<ZYLArray<T>> historyRe, historyIm;
        unsigned int newest = 0;
    };

    void processPiece(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n,
                      unsigned int offset) noexcept;
    void pushBlock(Level& level) noexcept;
    /** Appends the terms partition kernelFirst + i times history slot historyFirst + i (modulo the
        ring), i < count, to the term list. */
    void addTerms(const Level& level, unsigned int kernelFirst, unsigned int historyFirst,
                  unsigned int count) noexcept;
    /** Sums the listed terms into the accumulators (from zero when fromZero) and empties the list. */
    void accumulateTerms(const Level& level, bool fromZero) noexcept;
    void inverseIntoRing(const Level& level, std::uint64_t time) noexcept;
    void addHeadTail(T sign) noexcept;

    /** Channel c's input ring: sample t at t mod mInputLength from this pointer on; the headLength
        samples before it mirror the ring's last headLength, so that every head window is contiguous. */
    T* inputRing(unsigned int c) noexcept { return mInput[c].data + headLength; }

    std::vector<Level> mLevels;
    /** The head's taps, last first: the direct head is a sliding dot product over the input ring. */
    ZYLArray<T> mHeadReversed;
    std::unique_ptr<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>> mFft;
    /** Transform input (one block, then zeros) and inverse output, 2 x the largest partition. */
    ZYLArray<T> mTimeScratch;
    /** The terms of the next accumulation: history and kernel offsets of each partition product. */
    std::vector<std::size_t> mTermHistory, mTermKernel;
    unsigned int mTermCount = 0;
    /** Spectral accumulators per channel, the largest partition's bins. */
    std::vector<ZYLArray<T>> mAccRe, mAccIm;
    /** Per channel the last mInputLength input samples (a power of two, at least two partitions, so
        that a piece never overwrites the samples its head reads), behind a mirror of the ring's end. */
    std::vector<ZYLArray<T>> mInput;
    std::uint32_t mInputLength = 0;
    /** Per channel the sums of the partitioned parts for the samples ahead, sample t at t mod
        mRingLength (a power of two); read and zeroed as the samples go out. */
    std::vector<ZYLArray<T>> mRing;
    std::uint32_t mRingLength = 0;
    /** The ring holds the head's tail over the last completed block (it ran in the spectrum). */
    bool mHeadInSpectrum = false;
    /** Samples since the last clear(). */
    std::uint64_t mTime = 0;
    /** Nothing processed since construction or the last clear(): every history is zero. */
    bool mSilent = true;

    /** The transforms of setH() into headReversed and, level by level, the arrays spectraOf(level
        index) gives (a pair of real and imaginary parts). */
    template <typename SpectraOf>
    void transformInto(const T* h, unsigned int count, T* headReversed, SpectraOf&& spectraOf) noexcept;
};
