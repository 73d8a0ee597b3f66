// Block processing of the converter: equal-rate copy, integer up-conversion (polyphase form of the
// zero-stuffed convolution), integer down-conversion (decimating dot products) and the fractional
// polyphase path with its per-second index counters.
#include "dsp/blocks/src/ZYLSRC.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processSrc(const ZYLAudioBuffer<S>* source, unsigned int sourceLength, ZYLAudioBuffer<S>* dest,
                                 unsigned int& destLength, bool)
{
    if (!mSetupSuccess)
        throw std::runtime_error("ZYLSRC: mSetupSuccess != true");
    if (sourceLength > mMaxSourceLength)
        throw std::runtime_error("ZYLSRC: sourceLength is too big");

    if (mMode == 0)
    {
        destLength = sourceLength;
        zylCopyChannels<S, S>(source->mChannels.data(), source->mNumChannels, dest->mChannels.data(),
                              dest->mNumChannels, sourceLength);
        return;
    }

    zylCopyChannels<T, S>(source->mChannels.data(), source->mNumChannels, mSourceBuffer.mChannels.data(),
                          mNumChannels, sourceLength);
    destLength = 0;
    if (mFractional)
        processFractional(sourceLength, destLength);
    else if (mMode == 1)
        processUp(sourceLength, destLength);
    else
        processDown(sourceLength, destLength);

    if (destLength > 0)
        zylCopyChannels<S, T>(mDestBuffer.mChannels.data(), mNumChannels, dest->mChannels.data(), dest->mNumChannels,
                              destLength);
}

template <typename S, typename T, bool Q> bool ZYLSRC<S, T, Q>::sourceIsSilent(unsigned int n) const noexcept
{
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        const T* x = mSourceBuffer.mChannels[c];
        for (unsigned int i = 0; i < n; ++i)
            if (x[i] != T(0))
                return false;
    }
    return true;
}

template <typename S, typename T, bool Q> void ZYLSRC<S, T, Q>::processUp(unsigned int sourceLength, unsigned int& destLength)
{
    const auto c = static_cast<uint32_t>(mRatio);
    bool silent = false;
    if constexpr (Q)
    {
        silent = sourceIsSilent(sourceLength);
        if (silent)
            mSilentCount += sourceLength;
        else
            mSilentCount = 0;
    }
    if (!silent)
        for (uint32_t ch = 0; ch < mNumChannels; ++ch)
            wrapper->vsMul(mSourceBuffer.mChannels[ch], T(mRatio), mSourceBuffer.mChannels[ch], sourceLength);

    auto& ring = *mSourceCirc;
    // Each block consumes what it adds, so a block of at most the maximum length always fits.
    if (!ring.fill(&mSourceBuffer, sourceLength))
        return;

    const std::int64_t d = (std::int64_t(ring.mNumFilled) - mHistoryLength) * c;
    if (d < 1)
        return;
    if (d > std::int64_t(mDestBufferLength))
        throw std::runtime_error("ZYLSRC: processSrc(), destLength too big");
    destLength = static_cast<unsigned int>(d);

    if constexpr (Q)
    {
        if (silent && mSilentCount >= ring.mNumFilled)
        {
            for (uint32_t ch = 0; ch < mNumChannels; ++ch)
                wrapper->vClr(mDestBuffer.mChannels[ch], destLength);
            mSilentCount = std::min(mSilentCount, ring.mCapacity);
            ring.consume(destLength / c);
            return;
        }
    }

    // out[j] = sum over i < K of kernel[i] x stuffed[j + i], where only every c-th stuffed sample is
    // non-zero. The outputs j = c m + r of one residue r meet one kernel phase ph = (c - r) mod c,
    // whose taps line up with consecutive stored samples from m + (r > 0): each residue is a plain
    // FIR over the stored samples, run as one correlation and spread to every c-th output. The
    // block's input copy is free by now and holds each residue's run. This skips the zero products
    // that a convolution of the zero-stuffed run (even through the FFT) pays for: measured 1.2 to 3
    // times faster for the system's ratios and kernels (bench/blocks/ZYLSRCBench.cpp).
    for (uint32_t ch = 0; ch < mNumChannels; ++ch)
    {
        const T* x = ring.mBuffers[ch].data + ring.mReadPos;
        T* out = mDestBuffer.mChannels[ch];
        T* run = mSourceBuffer.mChannels[ch];
        for (uint32_t r = 0; r < c && r < destLength; ++r)
        {
            const uint32_t ph = (c - r) % c;
            const auto& taps = mPhaseTaps[ph];
            const unsigned int count = (destLength - r + c - 1) / c;
            wrapper->vConv(x + (r > 0 ? 1 : 0), 1, taps.data, 1, run, 1, count, taps.size);
            for (unsigned int m = 0; m < count; ++m)
                out[m * c + r] = run[m];
        }
    }
    ring.consume(destLength / c);
}

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processDown(unsigned int sourceLength, unsigned int& destLength)
{
    auto& ring = *mSourceCirc;
    if (ring.mCapacity - ring.mNumFilled < sourceLength)
        throw std::runtime_error("ZYLSRC: processSrc(), mSourceCirc not enough free space");
    (void) ring.fill(&mSourceBuffer, sourceLength);

    const auto c = static_cast<std::int64_t>(mRatio);
    const std::int64_t K = mKernelLength;
    const std::int64_t d = (std::int64_t(ring.mNumFilled) - K) / c;
    if (d < 1)
        return;
    destLength = static_cast<unsigned int>(d);

    // Output j weighs the K samples from r + c + 1 + j c: the offset of c + 1 makes an up- and a
    // down-converter by c add up to a whole number of low-rate samples. The last window of a block
    // would end one sample past the newest; its farthest tap, the window's edge value (below -100 dB
    // of the centre), is left out for every output, so only written samples are read.
    const unsigned int taps = mFilterType == 1 ? mKernelLength : mKernelLength - 1;
    const T* kernel = mKernel.data;
    const std::uint32_t start = ring.mReadPos + static_cast<std::uint32_t>(c) + 1;
    if (mFilterType == 1)
    {
        // The minimum-phase kernel carries its weight at that end: hold the last output back
        // instead when its window is not complete yet.
        if (std::int64_t(ring.mNumFilled) < c + 1 + (d - 1) * c + K)
            destLength = static_cast<unsigned int>(d - 1);
        if (destLength == 0)
            return;
    }
    uint32_t ch = 0;
    for (; ch + 1 < mNumChannels; ch += 2)
        wrapper->vDownsample2(ring.mBuffers[ch].data + start, ring.mBuffers[ch + 1].data + start, int(c), kernel, taps,
                              mDestBuffer.mChannels[ch], mDestBuffer.mChannels[ch + 1], destLength);
    if (ch < mNumChannels)
        wrapper->vDownsample(ring.mBuffers[ch].data + start, int(c), kernel, taps, mDestBuffer.mChannels[ch],
                             destLength);
    ring.consume(static_cast<unsigned int>(c) * destLength);
}

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processFractional(unsigned int sourceLength, unsigned int& destLength)
{
    auto& ring = *mSourceCirc;
    if (!ring.fill(&mSourceBuffer, sourceLength))
        return;

    const uint32_t L = mUpFactor, M = mDownFactor, K = mKernelLength;
    const uint32_t D = mSourceIndex, h = mDestIndex;
    const double numerator = double(uint32_t(L * D)) + double(uint32_t(L * ring.mNumFilled)) - double(K)
                             - double(uint32_t(M * h));
    const double nOut = std::ceil(numerator / double(M));
    if (nOut < 1.0)
        return;
    const auto n = static_cast<uint32_t>(std::min(nOut, double(mDestBufferLength)));
    destLength = n;
    const auto consumed = static_cast<std::int64_t>(std::ceil(double(std::uint64_t(h + n) * M) / double(L))) - D;

    for (uint32_t i = 0; i < L && i < n; ++i)
    {
        const std::uint64_t u0 = h + i;
        const std::uint64_t w0 = (u0 * M + L - 1) / L;
        const uint32_t v = static_cast<uint32_t>(L * w0 - u0 * M);
        const uint32_t o = v < K ? (K - v) / L : 0;
        for (uint32_t t = 0; t < o; ++t)
            mWork.data[t] = mKernel.data[v + t * L];
        for (uint32_t ch = 0; ch < mNumChannels; ++ch)
        {
            const T* x = ring.mBuffers[ch].data + ring.mReadPos;
            T* out = mDestBuffer.mChannels[ch];
            for (std::uint64_t u = u0; u < std::uint64_t(h) + n; u += L)
            {
                const std::uint64_t w = (u * M + L - 1) / L;
                wrapper->dotProduct(mWork.data, x + (w - D), out + (u - h), o);
            }
        }
    }
    for (uint32_t ch = 0; ch < mNumChannels; ++ch)
        wrapper->vsMul(mDestBuffer.mChannels[ch], T(L), mDestBuffer.mChannels[ch], n);

    mDestIndex = h + n;
    ring.consume(static_cast<unsigned int>(std::max<std::int64_t>(consumed, 0)));
    mSourceIndex = static_cast<uint32_t>(D + consumed);
    if (mDestIndex > static_cast<uint32_t>(mDestRate))
    {
        mSourceIndex %= static_cast<uint32_t>(mSourceRate);
        mDestIndex %= static_cast<uint32_t>(mDestRate);
    }
}

template class ZYLSRC<float, double, false>;
template class ZYLSRC<float, float, false>;
template class ZYLSRC<float, float, true>;
