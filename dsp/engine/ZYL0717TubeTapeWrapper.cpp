// Construction, tape block and reset of the tube and tape wrapper.
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"

namespace
{
// Gives 0 for a null pointer, so the latencies of several stages can be summed without testing
// each oversampler first.
template <typename Stage> unsigned int oversamplingLatency(const Stage* frame) noexcept
{
    return frame != nullptr ? frame->mLatency : 0u;
}
} // namespace

// Members are built in the order the class declares them, not the order of this list. The opto's
// latency argument reads mTape and mTube, so both must stay declared ahead of mOpto.
ZYL0717DSP::TubeTapeWrapper::TubeTapeWrapper(unsigned int maxBlock, double sampleRate, unsigned int numChannels,
                                             ZYLResetter& resetter, unsigned int seed, bool oversampled,
                                             std::shared_ptr<ZYLEasingFloat<double>> compensation)
    : mTape(maxBlock, sampleRate, numChannels, resetter, seed, oversampled, compensation),
      mTube(maxBlock, sampleRate, numChannels, resetter, seed, oversampled, compensation),
      mOpto(maxBlock, sampleRate, numChannels, oversampled,
            oversamplingLatency(mTape.mSatOversampling.get()) + oversamplingLatency(mTube.mOversampler.get()),
            resetter),
      mVuGR(maxBlock, numChannels), mOptoGR(maxBlock, numChannels), mDriveMeter(numChannels, maxBlock)
{
    mOptoGR.mEnabled = true;
}

void ZYL0717DSP::TubeTapeWrapper::processInternal(ZYLAudioBuffer<double>* buffer, unsigned int n, bool) noexcept
{
    mTape.processTapeBlock(buffer, mVuGR, n);
}

void ZYL0717DSP::TubeTapeWrapper::reset() noexcept
{
    mTape.reset();
    mTube.resetVibe();
    // The tube's dry line is cleared apart from resetVibe(), and only where an oversampler exists.
    if (mTube.mOversampler != nullptr)
        mTube.mOversampler->mDry.clear();
    mOpto.reset();
}

// Unlike the sum handed to the opto in the constructor, this one adds the opto's own oversampling
// too.
unsigned int ZYL0717DSP::TubeTapeWrapper::getStagesLatency() const noexcept
{
    return oversamplingLatency(mTape.mSatOversampling.get()) + oversamplingLatency(mTube.mOversampler.get()) +
           oversamplingLatency(mOpto.mOversampling.get());
}
