// Bias ramps, the bias gain and the offset added to the signal.
#include "dsp/engine/sat/ZYL0585Bias.h"

#include "dsp/blocks/ZYLAudioBuffer.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace ZYL0585DSP
{
namespace
{
constexpr double fullBiasGain = 1.412537544622754;     // 10^(3/20)
constexpr double logFullBiasGain = 0.3453877639491066; // ln 10^(3/20)
constexpr double fullRangeMs = 250.0;

// Both ramps run between 0 and 1 and cross that range in 250 ms: at 48000 Hz the rate is 1000 /
// (250 * 48000) = 1/12000, so a full rise takes 12000 samples.
void setUpRamp(ZYLEasingFloat<double>& ramp, double sampleRate) noexcept
{
    ramp.mRange = 1.0;
    ramp.mRate = 1000.0 / (fullRangeMs * sampleRate);
    ramp.mLowerBound = 0.0;
    ramp.mHasLowerBound = true;
    ramp.mUpperBound = 1.0;
    ramp.mHasUpperBound = true;
}
} // namespace

Bias::Bias(unsigned int maxBlock, double sampleRate)
    : mLevel(maxBlock, sampleRate), mFade(maxBlock, sampleRate), mGain(maxBlock, true),
      mScratch(maxBlock, true)
{
    setUpRamp(mLevel, sampleRate);
    setUpRamp(mFade, sampleRate);
    // mEasing starts false, so this one entry is the gain read before the first preProcess().
    mGain.data[0] = 1.0;
    mFade.setDestWithMinPerc(1.0);
}

void Bias::restartFade() noexcept
{
    mFade.mCurrent = mFade.mPrevious = mFade.mOutput = 0.0;
    mFade.setDestWithMinPerc(1.0);
}

void Bias::settle() noexcept
{
    mLevel.jumpTo(mLevel.mDest);
    mFade.jumpTo(mFade.mDest);
}

void Bias::preProcess(ZYLEasingFloat<double>* amount, unsigned int n) noexcept
{
    mLevel.vRamp(n);
    mFade.vRamp(n);
    // A moving amount alone is enough for a per-sample gain, yet process() then still adds the
    // resting offset, which does not depend on amount.
    if (!mLevel.isEasing() && !amount->isEasing() && !mFade.isEasing())
    {
        // At rest the fade is complete and does not enter.
        mEasing = false;
        const double level = mLevel.mOutput;
        // Amount 2 and level 0.5 give the exponent 1 * 0.25, so 0.75 dB or about 1.09; amounts
        // above 1 add no gain.
        mGain.data[0] = mRestingGain(fullBiasGain, std::min(amount->mOutput, 1.0) * level * level);
        return;
    }

    computeMovingGain(amount, n);
}

void Bias::computeMovingGain(const ZYLEasingFloat<double>* amount, unsigned int n) noexcept
{
    mEasing = true;
    const ZYLSIMD& k = *wrapper;
    double* gain = mGain.data;
    double* share = mScratch.data;
    // One moving ramp leads here, but the buffers of all three are read, so those at rest must
    // hold n values too.
    k.vMul(mLevel.mBuffer.data, mFade.mBuffer.data, gain, n);
    k.vSq(gain, n);
    const double* a = amount->mBuffer.data;
    for (unsigned int i = 0; i < n; ++i)
        share[i] = std::min(a[i], 1.0);
    k.vMul(share, gain, n);
    // The gain row holds the exponent until now; scaled by ln 10^(3/20), it lets one exponential
    // replace a power per sample.
    k.vsMul(gain, logFullBiasGain, gain, n);
    accel::vvexp(gain, gain, n);
}

void Bias::processChannels(double* const* x, unsigned int channels, unsigned int n) noexcept
{
    if (!mLevel.isEasing() && !mFade.isEasing())
    {
        // Rows that lie one after another take the offset in one call.
        const double offset = restingOffset();
        if (zylRowsAdjacent(x, channels, n))
            wrapper->vsAdd(x[0], offset, x[0], channels * n);
        else
            for (unsigned int c = 0; c < channels; ++c)
                wrapper->vsAdd(x[c], offset, x[c], n);
        return;
    }
    // process() does not advance the ramps, so every channel gets the same moving offset; n must
    // not exceed the count given to preProcess().
    for (unsigned int c = 0; c < channels; ++c)
        process(x[c], n);
}

void Bias::process(double* x, unsigned int n) noexcept
{
    if (!mLevel.isEasing() && !mFade.isEasing())
    {
        wrapper->vsAdd(x, restingOffset(), x, n);
        return;
    }
    addMovingOffset(x, n);
}

void Bias::addMovingOffset(double* x, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    double* offset = mScratch.data;
    // With mLow -0.2, mHigh 0.6 and level 0.5 this gives 0.8 * 0.5 - 0.2 = 0.2, which a fade of
    // 0.5 then halves to 0.1.
    accel::scaleThenAdd(mLevel.mBuffer.data, mHigh - mLow, mLow, offset, n);
    if (mFade.isEasing())
        k.vMul(mFade.mBuffer.data, offset, n);
    else if (mFade.mOutput != 1.0)
        k.vsMul(offset, mFade.mOutput, offset, n);
    k.vAdd(offset, x, n);
}
} // namespace ZYL0585DSP
