// Set-up of the saturation stages' oversampling frame and its latency-matched dry path.
#include "dsp/engine/sat/ZYL0585SatOversampling.h"

#include <cmath>

namespace ZYL0585DSP
{
namespace
{
// A converter's delay rounded half away from zero (0 while it is not set up or copies).
uint32_t roundedLatency(double latency) noexcept
{
    return static_cast<uint32_t>(std::round(latency));
}
} // namespace

template <typename T>
SatOversampling<T>::SatOversampling(unsigned int maxBlock, double sampleRate, unsigned int converterChannels,
                                    unsigned int dryChannels, unsigned int downChannels)
    : mFactor(sampleRate <= 96000.0 ? 8 : 4)
{
    mOversampling.setup(sampleRate, maxBlock, converterChannels, static_cast<unsigned int>(mFactor),
                        downChannels);
    const unsigned int shift = mFactor == 8 ? 3 : 2;
    mLatency = (roundedLatency(mOversampling.mUp.getLatency()) >> shift) +
               roundedLatency(mOversampling.mDown.getLatency());
    mDry.init(dryChannels, maxBlock, mLatency);
    mDry.mDelay = mLatency;
}

template <typename T>
void SatOversampling<T>::processDry(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    if (mDry.fill(buffer, n))
        mDry.process(0, buffer, n);
}

template class SatOversampling<float>;
} // namespace ZYL0585DSP
