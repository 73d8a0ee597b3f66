// Zero-latency partitioned convolution. Partition q (taps 128q .. 128q+127) meets the spectrum of
// input block b - q for output block b; the far part (q >= 2) for block b + 2 is accumulated once
// input block b is known and is pushed into the output FIFO while block b + 1 arrives.
#include "dsp/blocks/fir/ZYLUPConv.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
// Empties a ring (or refills a keep-full ring with zeros) without touching its storage size.
template <typename T> void resetRing(ZYLAudioCircBuffer<T>& ring) noexcept
{
    for (auto& b : ring.mBuffers)
        std::fill(b.data, b.data + b.size, T(0));
    ring.mReadPos = ring.mLastWritePos = ring.mWritePos = 0;
    ring.mLastWriteLength = 0;
    ring.mNumFilled = ring.mKeepFull ? ring.mCapacity : 0;
}

constexpr unsigned int log2Fft = 8;
} // namespace

template <typename T>
ZYLUPConv<T>::ZYLUPConv(unsigned int numChannels, unsigned int irLength, unsigned int)
    : mNumChannels(std::max(numChannels, 1u)),
      mNumPartitions(std::max(2u, unsigned(std::ceil(float(irLength) / float(partitionSize))))),
      mHeadFilter(mNumChannels, partitionSize, headLength), mInputScratch(fftSize, true),
      mKernelRe(mNumPartitions * partitionSize, true), mKernelIm(mNumPartitions * partitionSize, true),
      mAccRe(mNumChannels, partitionSize), mAccIm(mNumChannels, partitionSize),
      mTailFar(mNumChannels, partitionSize), mTailHead(mNumChannels, partitionSize),
      mStaging(mNumChannels, partitionSize), mOutputScratch(fftSize, true), mBlockRe(partitionSize, true),
      mBlockIm(partitionSize, true),
      mFft(std::make_unique<vZYL_FFT::FFTData<vZYL_FFT::RealData, T>>(fftSize)),
      mInputFifo(mNumChannels, fftSize, false), mOutputFifo(mNumChannels, fftSize, false)
{
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        mSpectrumHistory.push_back(
            std::make_unique<ZYLAudioCircBuffer<T>>(2, partitionSize * (mNumPartitions + 1), true));
        mSpectrumHistory.back()->init();
    }
    mInputFifo.init();
    mOutputFifo.init();
    (void)mOutputFifo.fillWithValue(T(0), fftSize);
    for (unsigned int c = 0; c < mNumChannels; ++c)
        mStagingPointers.push_back(mStaging.mChannels[c]);
}

template <typename T> void ZYLUPConv<T>::setH(const T* h, unsigned int count) noexcept
{
    mPassThrough = false;
    const unsigned int Q = mNumPartitions, R = partitionSize;
    const unsigned int available = std::min(count, Q * R);
    mHeadFilter.setCoefficients(h, std::min(available, headLength));
    std::fill(mOutputScratch.data, mOutputScratch.data + fftSize, T(0));
    for (unsigned int q = 0; q < Q; ++q)
    {
        const unsigned int start = q * R;
        const unsigned int k = start < available ? std::min(R, available - start) : 0;
        std::copy(h + start, h + start + k, mOutputScratch.data);
        std::fill(mOutputScratch.data + k, mOutputScratch.data + R, T(0));
        const unsigned int slot = Q - 1 - q;
        accel::fftRealForwardFromSignal(*mFft->setup, mOutputScratch.data, mKernelRe.data + slot * R,
                                        mKernelIm.data + slot * R, log2Fft, T(0.5));
    }
}

template <typename T> void ZYLUPConv<T>::clear() noexcept
{
    for (auto& history : mSpectrumHistory)
        resetRing(*history);
    mHeadFilter.clearHistory();
    resetRing(mInputFifo);
    resetRing(mOutputFifo);
    (void)mOutputFifo.fillWithValue(T(0), fftSize);
    // The overlap-add tails belong to the audio before; left in place they would be heard again
    // 128 and 256 samples into the new start.
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        std::fill(mTailFar.mChannels[c], mTailFar.mChannels[c] + partitionSize, T(0));
        std::fill(mTailHead.mChannels[c], mTailHead.mChannels[c] + partitionSize, T(0));
    }
    zeroAccumulators();
    mPending = false;
    mNextPartition = 0;
}

template <typename T> const T* ZYLUPConv<T>::historyRe(unsigned int c, unsigned int slot) const noexcept
{
    const auto& h = *mSpectrumHistory[c];
    return h.mBuffers[0].data + h.mReadPos + slot * partitionSize;
}

template <typename T> const T* ZYLUPConv<T>::historyIm(unsigned int c, unsigned int slot) const noexcept
{
    const auto& h = *mSpectrumHistory[c];
    return h.mBuffers[1].data + h.mReadPos + slot * partitionSize;
}

template <typename T>
void ZYLUPConv<T>::accumulate(unsigned int c, unsigned int kernelSlot, unsigned int historySlot) noexcept
{
    const unsigned int R = partitionSize;
    const T* kr = mKernelRe.data + kernelSlot * R;
    const T* ki = mKernelIm.data + kernelSlot * R;
    const T* xr = historyRe(c, historySlot);
    const T* xi = historyIm(c, historySlot);
    T* ar = mAccRe.mChannels[c];
    T* ai = mAccIm.mChannels[c];
    // Packed bin 0: DC times DC and Nyquist times Nyquist.
    ar[0] += kr[0] * xr[0];
    ai[0] += ki[0] * xi[0];
    wrapper->zvMulAdd(xr + 1, xi + 1, kr + 1, ki + 1, ar + 1, ai + 1, R - 1);
}

template <typename T> void ZYLUPConv<T>::accumulateHead(unsigned int historySlot) noexcept
{
    // The head's two partitions (kernel slots Q - 2 and Q - 1) against history slots historySlot and
    // historySlot + 1, in that order, as two accumulate() calls per channel; channel pairs in one
    // kernel call that keeps the accumulators in registers between the partitions.
    const unsigned int Q = mNumPartitions, R = partitionSize;
    const T* kr = mKernelRe.data + (Q - 2) * R;
    const T* ki = mKernelIm.data + (Q - 2) * R;
    unsigned int c = 0;
    for (; c + 1 < mNumChannels; c += 2)
    {
        const T* x1r = historyRe(c, historySlot);
        const T* x1i = historyIm(c, historySlot);
        const T* x2r = historyRe(c + 1, historySlot);
        const T* x2i = historyIm(c + 1, historySlot);
        T* a1r = mAccRe.mChannels[c];
        T* a1i = mAccIm.mChannels[c];
        T* a2r = mAccRe.mChannels[c + 1];
        T* a2i = mAccIm.mChannels[c + 1];
        // Packed bin 0: DC times DC and Nyquist times Nyquist.
        for (unsigned int j = 0; j < 2; ++j)
        {
            const std::size_t at = std::size_t(j) * R;
            a1r[0] += kr[at] * x1r[at];
            a1i[0] += ki[at] * x1i[at];
            a2r[0] += kr[at] * x2r[at];
            a2i[0] += ki[at] * x2i[at];
        }
        wrapper->zvMulAdd2Run(x1r + 1, x1i + 1, x2r + 1, x2i + 1, R, kr + 1, ki + 1, R, 2, a1r + 1, a1i + 1,
                              a2r + 1, a2i + 1, R - 1);
    }
    if (c < mNumChannels)
    {
        accumulate(c, Q - 2, historySlot);
        accumulate(c, Q - 1, historySlot + 1);
    }
}

template <typename T> void ZYLUPConv<T>::inverseAccumulator(unsigned int c) noexcept
{
    accel::fftRealInverseToSignal(*mFft->setup, mAccRe.mChannels[c], mAccIm.mChannels[c], mOutputScratch.data,
                                  log2Fft, T(1) / T(fftSize));
}

template <typename T> void ZYLUPConv<T>::zeroAccumulators() noexcept
{
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        std::fill(mAccRe.mChannels[c], mAccRe.mChannels[c] + partitionSize, T(0));
        std::fill(mAccIm.mChannels[c], mAccIm.mChannels[c] + partitionSize, T(0));
    }
}

template <typename T> void ZYLUPConv<T>::forwardFFT() noexcept
{
    const unsigned int R = partitionSize;
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        const T* src = mInputFifo.mBuffers[c].data + mInputFifo.mReadPos;
        std::copy(src, src + R, mInputScratch.data);
        accel::fftRealForwardFromSignal(*mFft->setup, mInputScratch.data, mBlockRe.data, mBlockIm.data,
                                        log2Fft, T(0.5));
        const T* spectrum[2] = {mBlockRe.data, mBlockIm.data};
        (void)mSpectrumHistory[c]->fillOffset(spectrum, 0, R);
    }
    mInputFifo.consume(R);
}

template <typename T> void ZYLUPConv<T>::convAndInverseFFT(unsigned int filled) noexcept
{
    if (!mPending)
        return;
    const unsigned int Q = mNumPartitions, R = partitionSize;
    if (mNextPartition + 2 < Q)
    {
        // Partitions first .. Q - 3 against history slots first + 3 .. Q: each accumulator gains
        // the products in the order of the partitions.
        const unsigned int first = mNextPartition, count = Q - 2 - first;
        const T* kr = mKernelRe.data + first * R;
        const T* ki = mKernelIm.data + first * R;
        unsigned int c = 0;
        for (; c + 1 < mNumChannels; c += 2)
        {
            const T* x1r = historyRe(c, first + 3);
            const T* x1i = historyIm(c, first + 3);
            const T* x2r = historyRe(c + 1, first + 3);
            const T* x2i = historyIm(c + 1, first + 3);
            T* a1r = mAccRe.mChannels[c];
            T* a1i = mAccIm.mChannels[c];
            T* a2r = mAccRe.mChannels[c + 1];
            T* a2i = mAccIm.mChannels[c + 1];
            // Packed bin 0: DC times DC and Nyquist times Nyquist.
            for (unsigned int j = 0; j < count; ++j)
            {
                const std::size_t at = std::size_t(j) * R;
                a1r[0] += kr[at] * x1r[at];
                a1i[0] += ki[at] * x1i[at];
                a2r[0] += kr[at] * x2r[at];
                a2i[0] += ki[at] * x2i[at];
            }
            wrapper->zvMulAdd2Run(x1r + 1, x1i + 1, x2r + 1, x2i + 1, R, kr + 1, ki + 1, R, count, a1r + 1,
                                  a1i + 1, a2r + 1, a2i + 1, R - 1);
        }
        if (c < mNumChannels)
            for (unsigned int j = first; j + 3 <= Q; ++j)
                accumulate(c, j, j + 3);
        mNextPartition = Q - 2;
    }

    // The far block waits until more than half of the next input block has arrived, which spreads
    // the accumulation and the inverse transform over two calls when host blocks are short.
    if (2 * filled > R)
    {
        mPending = false;
        for (unsigned int c = 0; c < mNumChannels; ++c)
        {
            inverseAccumulator(c);
            wrapper->vAdd(mOutputScratch.data, mTailFar.mChannels[c], mStaging.mChannels[c], R);
            std::copy(mOutputScratch.data + R, mOutputScratch.data + fftSize, mTailFar.mChannels[c]);
        }
        if (!mOutputFifo.fillOffset(mStagingPointers.data(), 0, R))
        {
            // Not reachable with the block schedule of process(); should it ever happen, the oldest
            // waiting samples give way so that the newest far block is kept, and the event is counted.
            ++mOutputOverflows;
            mOutputFifo.consume(R - (mOutputFifo.mCapacity - mOutputFifo.mNumFilled));
            (void)mOutputFifo.fillOffset(mStagingPointers.data(), 0, R);
        }
        zeroAccumulators();
    }
}

template <typename T>
void ZYLUPConv<T>::processFrame(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n,
                                unsigned int offset) noexcept
{
    const unsigned int Q = mNumPartitions, R = partitionSize;
    const unsigned int before = mInputFifo.mNumFilled;
    (void)mInputFifo.fillOffset(in->mChannels.data(), offset, n);
    const unsigned int filled = mInputFifo.mNumFilled;
    convAndInverseFFT(filled);

    const unsigned int fromFifo = std::min(n, unsigned(mOutputFifo.mNumFilled));
    if (before == 0 && filled == R && n == R)
    {
        forwardFFT();
        mPending = true;
        mNextPartition = 0;
        for (int s = mPartialMode ? -1 : 0; s <= 0; ++s)
        {
            zeroAccumulators();
            accumulateHead(unsigned(int(Q) - 1 + s));
            for (unsigned int c = 0; c < mNumChannels; ++c)
            {
                inverseAccumulator(c);
                if (s == 0)
                    wrapper->vAdd(mOutputScratch.data, mTailHead.mChannels[c], mStaging.mChannels[c], R);
                std::copy(mOutputScratch.data + R, mOutputScratch.data + fftSize, mTailHead.mChannels[c]);
            }
        }
        zeroAccumulators();
        mPartialMode = false;
        for (unsigned int c = 0; c < mNumChannels; ++c)
        {
            mHeadFilter.appendHistory(c, in->mChannels[c] + offset, R);
            T* o = out->mChannels[c] + offset;
            std::copy(mStaging.mChannels[c], mStaging.mChannels[c] + R, o);
            wrapper->vAdd(mOutputFifo.mBuffers[c].data + mOutputFifo.mReadPos, o, fromFifo);
        }
        mOutputFifo.consume(fromFifo);
        return;
    }

    if (filled >= R)
    {
        forwardFFT();
        mPending = true;
        mNextPartition = 0;
    }
    mPartialMode = true;
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        T* o = out->mChannels[c] + offset;
        mHeadFilter.filterChannel(c, in->mChannels[c] + offset, o, n);
        wrapper->vAdd(mOutputFifo.mBuffers[c].data + mOutputFifo.mReadPos, o, fromFifo);
    }
    mOutputFifo.consume(fromFifo);
}

template <typename T>
void ZYLUPConv<T>::process(const ZYLAudioBuffer<T>* in, ZYLAudioBuffer<T>* out, unsigned int n) noexcept
{
    if (n == 0)
        return;
    if (mPassThrough)
    {
        if (in != out)
            out->copyFrom(*in, n);
        return;
    }
    if (in->mNumChannels < mNumChannels || out->mNumChannels < mNumChannels)
        return;
    const unsigned int R = partitionSize;
    if (n <= R)
    {
        processFrame(in, out, n, 0);
        return;
    }
    unsigned int offset = 0;
    const unsigned int filled = mInputFifo.mNumFilled % R;
    if (filled != 0)
    {
        processFrame(in, out, R - filled, 0);
        offset = R - filled;
    }
    while (n - offset >= R)
    {
        processFrame(in, out, R, offset);
        offset += R;
    }
    if (offset < n)
        processFrame(in, out, n - offset, offset);
}

template class ZYLUPConv<float>;
