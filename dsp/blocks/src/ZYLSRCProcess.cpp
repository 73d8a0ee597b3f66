// Block processing of the converter: equal-rate copy, integer up-conversion (polyphase form of the
// zero-stuffed convolution), integer down-conversion (decimating dot products) and the fractional
// polyphase path with its per-second index counters.
#include "dsp/blocks/src/ZYLSRC.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include <emmintrin.h>

namespace
{
/** out[m c + r] = runs[r stride + m] for m < groups and r < c: the phases' runs interleaved. Two
    rows of floats by unpacking register pairs; otherwise whole squares of four floats (two doubles)
    by four phases and four outputs move through registers transposed; the rest one by one. Only
    moves values, so the result is the same as a plain loop. */
template <typename T>
void interleaveRuns(const T* runs, unsigned int stride, unsigned int c, unsigned int groups, T* out) noexcept
{
    constexpr unsigned int W = sizeof(T) == 4 ? 4 : 2;
    unsigned int r0 = 0;
    const unsigned int wholeGroups = groups / W * W;
    if constexpr (W == 4)
        if (c == 2)
        {
            // Two phases of floats: four outputs of each row make eight consecutive outputs.
            for (unsigned int m = 0; m < wholeGroups; m += 4)
            {
                const __m128 a = _mm_loadu_ps(runs + m);
                const __m128 b = _mm_loadu_ps(runs + stride + m);
                _mm_storeu_ps(out + 2 * std::size_t(m), _mm_unpacklo_ps(a, b));
                _mm_storeu_ps(out + 2 * std::size_t(m) + 4, _mm_unpackhi_ps(a, b));
            }
            for (unsigned int m = wholeGroups; m < groups; ++m)
            {
                out[2 * std::size_t(m)] = runs[m];
                out[2 * std::size_t(m) + 1] = runs[stride + m];
            }
            return;
        }
    for (; r0 + W <= c; r0 += W)
    {
        const T* row = runs + std::size_t(r0) * stride;
        for (unsigned int m = 0; m < wholeGroups; m += W)
        {
            if constexpr (W == 4)
            {
                __m128 a = _mm_loadu_ps(row + m);
                __m128 b = _mm_loadu_ps(row + stride + m);
                __m128 d = _mm_loadu_ps(row + 2 * std::size_t(stride) + m);
                __m128 e = _mm_loadu_ps(row + 3 * std::size_t(stride) + m);
                _MM_TRANSPOSE4_PS(a, b, d, e);
                _mm_storeu_ps(out + std::size_t(m) * c + r0, a);
                _mm_storeu_ps(out + std::size_t(m + 1) * c + r0, b);
                _mm_storeu_ps(out + std::size_t(m + 2) * c + r0, d);
                _mm_storeu_ps(out + std::size_t(m + 3) * c + r0, e);
            }
            else
            {
                const __m128d a = _mm_loadu_pd(row + m);
                const __m128d b = _mm_loadu_pd(row + stride + m);
                _mm_storeu_pd(out + std::size_t(m) * c + r0, _mm_unpacklo_pd(a, b));
                _mm_storeu_pd(out + std::size_t(m + 1) * c + r0, _mm_unpackhi_pd(a, b));
            }
        }
        for (unsigned int r = r0; r < r0 + W; ++r)
            for (unsigned int m = wholeGroups; m < groups; ++m)
                out[std::size_t(m) * c + r] = runs[std::size_t(r) * stride + m];
    }
    for (unsigned int r = r0; r < c; ++r)
        for (unsigned int m = 0; m < groups; ++m)
            out[std::size_t(m) * c + r] = runs[std::size_t(r) * stride + m];
}
} // namespace

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processSrc(const ZYLAudioBuffer<S>* source, unsigned int sourceLength,
                                 ZYLAudioBuffer<S>* dest, unsigned int& destLength, bool)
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
    mClearedUntouched = false;

    // Buffers of the working type with this converter's channel count are used in place of the
    // block copies: the down-converter's ring fills straight from the source, the up-converter writes
    // straight into the destination (the copies would move the same values).
    bool sameLayoutIn = false, sameLayoutOut = false;
    if constexpr (std::is_same_v<S, T>)
    {
        sameLayoutIn = source->mNumChannels == mNumChannels;
        sameLayoutOut = dest->mNumChannels == mNumChannels;
    }
    destLength = 0;
    if (!mFractional && mMode == 2 && sameLayoutIn)
    {
        if constexpr (std::is_same_v<S, T>)
            processDown(source->mChannels.data(), sourceLength, destLength);
    }
    else if (!mFractional && mMode == 1 && sameLayoutIn && sameLayoutOut)
    {
        if constexpr (std::is_same_v<S, T>)
            processUp(source->mChannels.data(), sourceLength, destLength, dest->mChannels.data());
        return;
    }
    else
    {
        zylCopyChannels<T, S>(source->mChannels.data(), source->mNumChannels, mSourceBuffer.mChannels.data(),
                              mNumChannels, sourceLength);
        if (mFractional)
            processFractional(sourceLength, destLength);
        else if (mMode == 1)
        {
            if constexpr (std::is_same_v<S, T>)
                if (sameLayoutOut)
                {
                    processUp(mSourceBuffer.mChannels.data(), sourceLength, destLength,
                              dest->mChannels.data());
                    return;
                }
            processUp(mSourceBuffer.mChannels.data(), sourceLength, destLength, mDestBuffer.mChannels.data());
        }
        else
            processDown(mSourceBuffer.mChannels.data(), sourceLength, destLength);
    }

    if (destLength > 0)
        zylCopyChannels<S, T>(mDestBuffer.mChannels.data(), mNumChannels, dest->mChannels.data(),
                              dest->mNumChannels, destLength);
}

template <typename S, typename T, bool Q>
bool ZYLSRC<S, T, Q>::sourceIsSilent(const T* const* inChannels, unsigned int n) const noexcept
{
    for (uint32_t c = 0; c < mNumChannels; ++c)
    {
        const T* x = inChannels[c];
        for (unsigned int i = 0; i < n; ++i)
            if (x[i] != T(0))
                return false;
    }
    return true;
}

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processUp(const T* const* inChannels, unsigned int sourceLength,
                                unsigned int& destLength, T* const* outChannels)
{
    const auto c = static_cast<uint32_t>(mRatio);
    bool silent = false;
    if constexpr (Q)
    {
        silent = sourceIsSilent(inChannels, sourceLength);
        if (silent)
            mSilentCount += sourceLength;
        else
            mSilentCount = 0;
    }

    auto& ring = *mSourceCirc;
    // Each block consumes what it adds, so a block of at most the maximum length always fits. The
    // block lands in the history's line as it is and is raised by the factor there (one pass over
    // the samples fewer than raising it in a copy first).
    if (!ring.fillOffset(inChannels, 0, sourceLength))
        return;
    if (!silent)
        for (uint32_t ch = 0; ch < mNumChannels; ++ch)
        {
            T* block = ring.mBuffers[ch].data + ring.mLastWritePos;
            wrapper->vsMul(block, T(mRatio), block, sourceLength);
        }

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
                wrapper->vClr(outChannels[ch], destLength);
            mSilentCount = std::min(mSilentCount, ring.mCapacity);
            ring.consume(destLength / c);
            return;
        }
    }

    // out[j] = sum over i < K of kernel[i] x stuffed[j + i], where only every c-th stuffed sample is
    // non-zero. The outputs j = c m + r of one residue r meet one kernel phase ph = (c - r) mod c,
    // whose taps line up with consecutive stored samples from m + (r > 0): each residue is a plain
    // FIR over the stored samples, run as one correlation and spread to every c-th output. This
    // skips the zero products that a convolution of the zero-stuffed run (even through the FFT) pays
    // for: measured 1.2 to 3 times faster for the system's ratios and kernels
    // (bench/blocks/ZYLSRCBench.cpp). Each residue's run goes to a row of its own; the rows are then
    // interleaved in one pass. The output count is a whole number of groups of c.
    const unsigned int groups = destLength / c;
    for (uint32_t ch = 0; ch < mNumChannels; ++ch)
    {
        const T* x = ring.mBuffers[ch].data + ring.mReadPos;
        for (uint32_t r = 0; r < c; ++r)
        {
            const uint32_t ph = (c - r) % c;
            const auto& taps = mPhaseTaps[ph];
            wrapper->vConv(x + (r > 0 ? 1 : 0), 1, taps.data, 1, mRuns.data + std::size_t(r) * mRunStride, 1,
                           groups, taps.size);
        }
        interleaveRuns(mRuns.data, mRunStride, c, groups, outChannels[ch]);
    }
    ring.consume(destLength / c);
}

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processDown(const T* const* inChannels, unsigned int sourceLength,
                                  unsigned int& destLength)
{
    auto& ring = *mSourceCirc;
    if (ring.mCapacity - ring.mNumFilled < sourceLength)
        throw std::runtime_error("ZYLSRC: processSrc(), mSourceCirc not enough free space");

    // The waiting samples (the history) followed by the block form the run the outputs read.
    const auto c = static_cast<std::int64_t>(mRatio);
    const std::int64_t K = mKernelLength;
    const std::int64_t waiting = ring.mNumFilled;
    const std::int64_t total = waiting + sourceLength;
    const std::int64_t d = (total - K) / c;
    std::int64_t outputs = d;
    // Output j weighs the K samples from r + c + 1 + j c: the offset of c + 1 makes an up- and a
    // down-converter by c add up to a whole number of low-rate samples. The last window of a block
    // would end one sample past the newest; its farthest tap, the window's edge value (below -100 dB
    // of the centre), is left out for every output, so only written samples are read.
    const unsigned int taps = mFilterType == 1 ? mKernelLength : mKernelLength - 1;
    // The minimum-phase kernel carries its weight at that end: hold the last output back instead
    // when its window is not complete yet.
    if (d >= 1 && mFilterType == 1 && total < c + 1 + (d - 1) * c + K)
        outputs = d - 1;
    if (outputs < 1)
    {
        (void)ring.fillOffset(inChannels, 0, sourceLength);
        return;
    }
    destLength = static_cast<unsigned int>(outputs);

    // Outputs whose windows start inside the block read it where it lies; only the outputs before
    // them, whose windows begin in the history, read the history joined with the block's first
    // samples in the ring. The split falls on a multiple of 16 outputs, a whole number of the
    // kernels' output groups in every kernel set, so each output is computed exactly as in one call
    // over the joined run.
    const std::int64_t firstInBlock = waiting <= c + 1 ? 0 : (waiting - c - 1 + c - 1) / c;
    const std::int64_t joined = std::min<std::int64_t>((firstInBlock + 15) / 16 * 16, outputs);
    // Samples of the block the joined outputs read: up to the end of the last joined window.
    std::int64_t prefix = sourceLength;
    if (joined < outputs)
        prefix = joined == 0
                     ? 0
                     : std::clamp<std::int64_t>(c + 1 + (joined - 1) * c + taps - waiting, 0, sourceLength);
    (void)ring.fillOffset(inChannels, 0, static_cast<unsigned int>(prefix));

    const T* kernel = mKernel.data;
    // Outputs first .. first + count - 1, reading each channel's run from the ring or the block.
    auto decimate = [&](bool fromRing, std::int64_t offset, std::int64_t first, std::int64_t count)
    {
        auto run = [&](uint32_t ch) { return (fromRing ? ring.mBuffers[ch].data : inChannels[ch]) + offset; };
        uint32_t ch = 0;
        for (; ch + 1 < mNumChannels; ch += 2)
            wrapper->vDownsample2(run(ch), run(ch + 1), int(c), kernel, taps,
                                  mDestBuffer.mChannels[ch] + first, mDestBuffer.mChannels[ch + 1] + first,
                                  unsigned(count));
        if (ch < mNumChannels)
            wrapper->vDownsample(run(ch), int(c), kernel, taps, mDestBuffer.mChannels[ch] + first,
                                 unsigned(count));
    };
    if (joined > 0)
        decimate(true, std::int64_t(ring.mReadPos) + c + 1, 0, joined);
    if (joined < outputs)
        decimate(false, c + 1 + joined * c - waiting, joined, outputs - joined);

    // What stays waiting: the run from the first sample the next output reads.
    const std::int64_t consumed = c * outputs;
    ring.consume(static_cast<unsigned int>(std::min(consumed, waiting + prefix)));
    const std::int64_t from = std::max(prefix, consumed - waiting);
    (void)ring.fillOffset(inChannels, static_cast<unsigned int>(from),
                          static_cast<unsigned int>(sourceLength - from));
}

template <typename S, typename T, bool Q>
void ZYLSRC<S, T, Q>::processFractional(unsigned int sourceLength, unsigned int& destLength)
{
    auto& ring = *mSourceCirc;
    if (!ring.fill(&mSourceBuffer, sourceLength))
        return;

    const uint32_t L = mUpFactor, M = mDownFactor, K = mKernelLength;
    const uint32_t D = mSourceIndex, h = mDestIndex;
    const double numerator =
        double(uint32_t(L * D)) + double(uint32_t(L * ring.mNumFilled)) - double(K) - double(uint32_t(M * h));
    const double nOut = std::ceil(numerator / double(M));
    if (nOut < 1.0)
        return;
    const auto n = static_cast<uint32_t>(std::min(nOut, double(mDestBufferLength)));
    destLength = n;
    const auto consumed =
        static_cast<std::int64_t>(std::ceil(double(std::uint64_t(h + n) * M) / double(L))) - D;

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
