// The load meter's measurement and running mean.
#include "core/processor/KivCPUUsage.h"

// Turns the time between begin and end into a percentage and folds it into a mean kept in double,
// of which a float copy is published.
void KivCPUUsage::begin() noexcept
{
    if (!mEnabled.load())
        return;
    // Clearing the count is enough, because addBlock overwrites the old mean when the count is 0.
    if (mPublishedMean.load() == -1.0f)
        mCount = 0;
    mStartTime = Clock::now();
    mStarted = true;
}

void KivCPUUsage::end(unsigned int numFrames, double hostRate) noexcept
{
    // Tests mStarted, not mEnabled, so a meter switched on mid-block does not measure from an old
    // start time.
    if (!mStarted)
        return;
    mEndTime = Clock::now();
    mStarted = false;
    addBlock(mEndTime - mStartTime, numFrames, hostRate);
}

// For example, 1 ms spent on 480 frames at 48000 Hz, which last 10 ms, gives 10.
double KivCPUUsage::loadPercent(std::chrono::nanoseconds elapsed, unsigned int numFrames,
                                double hostRate) noexcept
{
    if (numFrames == 0)
        return 0.0;
    // Milliseconds per frame times frames per second, as a percentage.
    return hostRate * (double(elapsed.count()) * 1e-6 / double(numFrames)) * 0.1;
}

void KivCPUUsage::addBlock(std::chrono::nanoseconds elapsed, unsigned int numFrames, double hostRate) noexcept
{
    const double load = loadPercent(elapsed, numFrames, hostRate);
    const std::int64_t previousCount = mCount;
    mCount = previousCount + 1;
    mMean = previousCount == 0 ? load : mMean + (load - mMean) / double(previousCount + 1);
    mPublishedMean.exchange(float(mMean));
}
