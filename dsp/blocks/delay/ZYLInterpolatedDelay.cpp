// Fractional reads: position = span - base delay - delay per sample, split into whole index and
// fraction, the polynomial evaluated over the taps around that index. Every index is held inside the
// ring's history.
#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"

#include "dsp/blocks/delay/ZYLFractionalRead.h"

#include <algorithm>
#include <cmath>

void ZYLInterpolatedDelay<double>::setup(unsigned int factor, unsigned int numChannels, unsigned int maxBlock,
                                         double sampleRate, unsigned int maxDelay)
{
    (void)ZYLFractionalRead::chosen(); // chooses the read loops here, off the audio thread
    mInterpolator.setup(factor, numChannels, maxBlock, sampleRate);
    static constexpr uint32_t interpDelays[] = {3, 4, 4};
    const int32_t kind = mInterpolator.mKind;
    mInterpDelay = (kind >= 2 && kind <= 4) ? interpDelays[kind - 2] : 0;
    // Room for the modulated delay, the fixed extra delay and the taps around the read position.
    init(numChannels, maxBlock, maxDelay + mInterpolator.getNumTaps() + mInterpDelay);
    if (mInterpolator.mOversampled)
        mEqBuffer = ZYLAudioBuffer<double>(numChannels, maxBlock);
    else
        mEqBuffer = ZYLAudioBuffer<double>();
}

void ZYLInterpolatedDelay<double>::clear() noexcept
{
    ZYLDelay<double>::clear();
    // The equaliser's state holds the last input; left in place it would ring into the next reads.
    if (mInterpolator.mEqualiser != nullptr)
        mInterpolator.mEqualiser->clear();
}

bool ZYLInterpolatedDelay<double>::fill(const ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (mCirc == nullptr || buffer == nullptr)
        return false;
    if (!mInterpolator.mOversampled || mInterpolator.mEqualiser == nullptr)
        return mCirc->fill(buffer, n);
    if (n > mEqBuffer.mLength)
        return false;
    mEqBuffer.copyFrom(*buffer, n);
    auto& eq = *mInterpolator.mEqualiser;
    const unsigned int channels = std::min(mEqBuffer.mNumChannels, eq.getNumChannels());
    // Channels in pairs: two cascades side by side take about the time of one.
    unsigned int c = 0;
    for (; c + 1 < channels; c += 2)
        eq[c].processPair(eq[c + 1], mEqBuffer.mChannels[c], mEqBuffer.mChannels[c + 1], n);
    if (c < channels)
        eq[c].process(mEqBuffer.mChannels[c], n);
    return mCirc->fill(&mEqBuffer, n);
}

namespace
{
using Interp = ZYLInterpolator<double>;

/** The read loop that evaluates this polynomial inline, or null for a polynomial it does not know. */
ZYLFractionalRead::Read readFor(ZYLInterpolatorOS<double>::Function f) noexcept
{
    const auto& reads = ZYLFractionalRead::chosen();
    if (f == &Interp::spline_8p7o)
        return reads.lagrange8;
    if (f == &Interp::spline_6p5o)
        return reads.spline6;
    if (f == &Interp::spline_6p5o_2x)
        return reads.twoTimes6;
    return nullptr;
}
} // namespace

void ZYLInterpolatedDelay<double>::processDelaysForCh(const double* src, double offset, const double* delays,
                                                      double* dst, unsigned int n) noexcept
{
    const auto interpolate = mInterpolator.mInterpolate;
    if (mCirc == nullptr || interpolate == nullptr || n == 0)
        return;
    n = std::min(n, mScratch.size);
    const double base = offset - double(mDelay) - double(mInterpDelay);

    // Interval starts (relative to src) whose taps all lie in the history src[0 .. C - 1]: the
    // leftmost tap at or after the oldest sample, the rightmost at or before the newest.
    const double taps = mInterpolator.getNumTaps();
    const double tapOffset = mInterpolator.mTapOffset;
    const double lowest = tapOffset;
    const double highest = double(mCirc->mCapacity) - taps + tapOffset;
    if (const auto read = readFor(interpolate))
    {
        read(src, delays, base, lowest, highest, dst, n);
        return;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        double q = (base - delays[i]) + double(i);
        if (!(q >= lowest)) // also catches NaN
            q = lowest;
        else if (q > highest)
            q = highest;
        const double whole = std::floor(q);
        const auto index = static_cast<std::int64_t>(whole) - mInterpolator.mTapOffset;
        dst[i] = interpolate(q - whole, src + index);
    }
}

void ZYLInterpolatedDelay<double>::processDelayForCh(const double* src, unsigned int span, unsigned int delay,
                                                     double* dst, unsigned int n) noexcept
{
    if (mCirc == nullptr || n == 0)
        return;
    if (readsAsStored())
    {
        const std::int64_t k = storedRunStart(span, delay, n);
        std::copy(src + k, src + k + n, dst);
        return;
    }
    const std::int64_t capacity = mCirc->mCapacity;
    std::int64_t k = std::int64_t(span) - (std::int64_t(delay) + mDelay + mInterpDelay);
    const std::int64_t tapOffset = mInterpolator.mTapOffset;
    const std::int64_t taps = mInterpolator.getNumTaps();
    k = std::clamp<std::int64_t>(k, tapOffset, std::max<std::int64_t>(capacity - n - taps + 1 + tapOffset, tapOffset));
    if (mInterpolator.mInterpolate == &Interp::spline_6p5o_2x)
    {
        ZYLFractionalRead::chosen().twoTimes6Whole(src + k - tapOffset, dst, n);
        return;
    }
    for (unsigned int i = 0; i < n; ++i)
        dst[i] = mInterpolator.mInterpolate(0.0, src + k + i - tapOffset);
}

std::int64_t ZYLInterpolatedDelay<double>::storedRunStart(unsigned int span, unsigned int delay,
                                                          unsigned int n) const noexcept
{
    // The copied run src[k .. k + n - 1] stays inside the history.
    const std::int64_t k = std::int64_t(span) - (std::int64_t(delay) + mDelay + mInterpDelay);
    return std::clamp<std::int64_t>(k, 0, std::max<std::int64_t>(std::int64_t(mCirc->mCapacity) - n, 0));
}

void ZYLInterpolatedDelay<double>::readWhole(unsigned int delay, ZYLAudioBuffer<double>* out,
                                             unsigned int n) noexcept
{
    if (mCirc == nullptr || n == 0)
        return;
    if (!readsAsStored())
    {
        process(delay, out, n);
        return;
    }
    const std::int64_t k = storedRunStart(mCirc->spanToLastWrite(), delay, n);
    const unsigned int channels = std::min(out->mNumChannels, mCirc->mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        const double* from = readStart(c) + k;
        std::copy(from, from + n, out->mChannels[c]);
    }
}

void ZYLInterpolatedDelay<double>::processDelays(unsigned int channel, const double* delays, double* dst,
                                                 unsigned int n) noexcept
{
    if (mCirc == nullptr || channel >= mCirc->mNumChannels)
        return;
    processDelaysForCh(readStart(channel), double(mCirc->spanToLastWrite()), delays, dst, n);
}
