// Set-up and reset of the oversampling pair.
#include "dsp/blocks/src/ZYLOversampling.h"

// Chains two converters, the second sized from the first's derived output limit, so mUp must be
// set up first; repeating a successful setup throws.
void ZYLOversampling<float>::setup(double sampleRate, unsigned int maxBlock, unsigned int numChannels,
                                   unsigned int factor, unsigned int downChannels)
{
    if (factor == 0)
        factor = sampleRate <= 96000.0 ? 8 : 4;
    // The converters throw above 1536000 Hz: 384000 Hz at factor 4 just fits.
    const double high = sampleRate * factor;
    mUp.setup(sampleRate, &maxBlock, high, nullptr, numChannels, 6, 0, false);
    const unsigned int highBlock = mUp.mMaxDestLength;
    mDown.setup(high, &highBlock, sampleRate, nullptr, downChannels != 0 ? downChannels : numChannels, 6, 0, false);
}

void ZYLOversampling<float>::clear(float downValue, float) noexcept
{
    mUp.clearHistory(0.0f);
    mDown.clearHistory(downValue);
}

double ZYLOversampling<float>::getLatency() const noexcept
{
    // mUp reports its delay at the raised rate, mDown already at the base rate, so only the first
    // is divided.
    const double factor = mUp.mMode == 1 ? mUp.mRatio : 1.0;
    return mUp.getLatency() / factor + mDown.getLatency();
}
