// Display values of the wow engine: per-window means of the delay's slope.
#include "dsp/engine/wow/ZYL0391WowPitchShiftViz.h"

#include "platform/accelerate/ArrayReduce.h"

#include <algorithm>
#include <cmath>

ZYL0391WowPitchShiftViz::ZYL0391WowPitchShiftViz(double sampleRate, unsigned int maxSubBlock)
    : mSampleRate(float(sampleRate)), mWindow(std::int32_t(std::round(sampleRate / 240.0))),
      mDiff(maxSubBlock + 1, true)
{
    mDiff.data[0] = 0.0f;
    mValues.reserve(maxValues);
}

template <typename Mean> void ZYL0391WowPitchShiftViz::averageSlopes(unsigned int m, Mean&& mean) noexcept
{
    const auto window = std::uint32_t(mWindow);
    unsigned int c = 0;
    if (mPartialCount != 0)
    {
        c = std::min(window - mPartialCount, m);
        mPartialMean =
            (float(c) * mean(0u, c) + float(mPartialCount) * mPartialMean) / float(c + mPartialCount);
        mPartialCount += c;
        if (mPartialCount >= window)
        {
            addToAverages(mPartialMean);
            mPartialMean = 0.0f;
            mPartialCount = 0;
        }
    }
    for (; c + window <= m; c += window)
        addToAverages(mean(c, window));
    if (c < m)
    {
        mPartialMean = mean(c, m - c);
        mPartialCount = m - c;
    }
}

void ZYL0391WowPitchShiftViz::process(const double* modulation, unsigned int m) noexcept
{
    if (m == 0 || m + 1 > mDiff.size || mWindow <= 0)
        return;
    float* d = mDiff.data;
    // Element i becomes the slope from sample i - 1 to sample i, straight from the modulation: a
    // second pass over the just-written floats at an offset of one would read stores still in flight,
    // and each such read waits for its stores to drain.
    d[0] = float(modulation[0]) - d[0];
    for (unsigned int i = 1; i < m; ++i)
        d[i] = float(modulation[i]) - float(modulation[i - 1]);
    const float last = float(modulation[m - 1]);

    averageSlopes(m, [d](unsigned int start, unsigned int count) { return accel::meanOf(d + start, count); });
    d[0] = last; // the last sample, for the next call
}

void ZYL0391WowPitchShiftViz::processZeros(const double* zeros, unsigned int m) noexcept
{
    if (mDiff.data[0] != 0.0f)
    {
        process(zeros, m);
        return;
    }
    if (m == 0 || m + 1 > mDiff.size || mWindow <= 0)
        return;
    mDiff.data[0] = 0.0f;
    if (mPartialCount == 0 || mPartialMean == 0.0f)
    {
        // An open window whose mean is 0 (of either sign) keeps a mean of +0 as zeros join it, and
        // every window the zeros finish has the mean +0: only the count moves.
        const auto window = std::uint32_t(mWindow);
        std::uint32_t count = mPartialCount + m;
        for (; count >= window; count -= window)
            addToAverages(0.0f);
        mPartialCount = count;
        mPartialMean = 0.0f;
        return;
    }
    // Every slope is +0, and so is the sum of any run of them: the means need no pass.
    averageSlopes(m, [](unsigned int, unsigned int) { return 0.0f; });
}

void ZYL0391WowPitchShiftViz::addToAverages(float slope) noexcept
{
    if (mValues.size() >= maxValues)
        mValues.erase(mValues.begin());
    mValues.push_back(mSampleRate * -0.5f / 2400.0f * slope);
}
