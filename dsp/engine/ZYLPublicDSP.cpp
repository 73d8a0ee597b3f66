// The engine host: parameter intake, the quality-mode swap behind the fade, the block operation and reset.
#include "dsp/engine/ZYLPublicDSP.h"

#include "dsp/engine/ZYLPassThroughDSP.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYL_dazftzSentry.h"

#include <algorithm>

namespace
{
// The swap fade covers its full range in 50 ms.
constexpr float fadeMs = 50.0f;
} // namespace

ZYLPublicDSP::ZYLPublicDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                           unsigned int numOutputs, unsigned int numSidechains, bool hq)
    : mBlockSize(std::max(1u, blockSize)), mSampleRate(sampleRate), mNumInputs(numInputs),
      mNumOutputs(numOutputs), mNumSidechains(numSidechains)
{
    // The engine at the host rate is active; the one for the high-quality mode waits, ready.
    mActive =
        std::make_shared<ZYLPassThroughDSP>(mBlockSize, sampleRate, numInputs, numOutputs, numSidechains, 0);
    mUpcoming =
        std::make_shared<ZYLPassThroughDSP>(mBlockSize, sampleRate, numInputs, numOutputs, numSidechains, 0);

    mFade = std::make_unique<ZYLEasingFloat<float>>(mBlockSize, sampleRate);
    mFade->mRange = 1.0f;
    mFade->mRate = float(1000.0 / (double(fadeMs) * sampleRate));
    mFade->mLowerBound = 0.0f;
    mFade->mHasLowerBound = true;
    mFade->mUpperBound = 1.0f;
    mFade->mHasUpperBound = true;
    mFade->jumpTo(1.0f);

    mReady = true;
    mHQActive = false;
    mHQRequested = hq;
    mPending = hq;
    changeHQModeIfNeeded(false, false);
    mNextLatency = latencyOf(*mUpcoming);
    mActiveLatency = latencyOf(*mActive);

    const unsigned int inputChannels = numInputs + numSidechains;
    mInput = ZYLAudioBuffer<float>(std::max(1u, inputChannels), mBlockSize);
    mInputMain = ZYLAudioBuffer<float>(mInput, {0u, std::min(numInputs, mInput.mNumChannels)});
    mOutput.mNumChannels = numOutputs;
    mOutput.mChannels.assign(numOutputs, nullptr);
    const unsigned int maxLatency = std::max(latencyOf(*mActive), latencyOf(*mUpcoming));
    mBypass =
        std::make_unique<ZYLOnOff<float>>(std::max(1u, numOutputs), mBlockSize, maxLatency, &mSampleRate);
}

ZYLPublicDSP::~ZYLPublicDSP() = default;

unsigned int ZYLPublicDSP::latencyOf(const ZYLAbstractDSP& engine) noexcept
{
    const unsigned int samples = engine.getLatencyInSamps();
    const unsigned int factor = engine.getOversampling();
    return factor > 1 ? samples / factor : samples;
}

unsigned int ZYLPublicDSP::getEffectiveLatency() const noexcept
{
    return mPending.load() && mReady.load() ? mNextLatency.load() : mActiveLatency.load();
}

void ZYLPublicDSP::setChannelTypes(const std::vector<ZYLAbstractDSP::KivChannelType>& types)
{
    mChannelTypes = types;
    mActive->setChannelTypes(types);
    mUpcoming->setChannelTypes(types);
}

void ZYLPublicDSP::setParameter(unsigned int id, float value, bool) noexcept
{
    if (mNumInputs == 1 && mNumOutputs == 1 && id == stereoPhaseId)
        value = 0.0f;
    mActive->setParameter(id, value);
    if (id != hqModeId || id >= mActive->getParams().size())
        return;

    const bool hq = mActive->getParams()[id].value == 1.0f;
    if (hq == mHQRequested.load() || mPending.load())
        return;
    mHQRequested.exchange(hq);
    mPending.exchange(true);
    if (!mAudioStarted)
        changeHQModeIfNeeded(false, true);
    else
        mFade->setDestWithMinPerc(0.0f);
}

void ZYLPublicDSP::changeHQModeIfNeeded(bool waitForSilence, bool) noexcept
{
    if (!mPending.load())
        return;
    if (waitForSilence && mFade->mOutput != 0.0f)
        return;
    if (!mReady.exchange(false))
        return;

    mHQActive = mHQRequested.load();
    mUpcoming->copyParametersFrom(*mActive);
    mUpcoming->markAllParametersChanged();
    // Both engines already hold the same channel types, so the transport copy allocates nothing.
    mUpcoming->copyTransportFrom(*mActive);
    std::swap(mActive, mUpcoming);
    mActiveLatency = latencyOf(*mActive);
    mNextLatency = latencyOf(*mUpcoming);

    mLatencySignal();
    mEngineSignal();

    if (mAudioStarted)
        mFade->setDestWithMinPerc(1.0f);
    else
        mFade->jumpTo(1.0f);

    // The retired engine stays as the one prepared for the other mode: nothing to release.
    mReady = true;
    mPending = false;
}

void ZYLPublicDSP::applyFade(ZYLAudioBuffer<float>& buffer, unsigned int n) noexcept
{
    if (mFade->isEasing())
    {
        for (unsigned int c = 0; c < buffer.mNumChannels; ++c)
            wrapper->vMul(mFade->mBuffer.data, buffer.mChannels[c], buffer.mChannels[c], n);
    }
    else if (mFade->mOutput != 1.0f)
    {
        for (unsigned int c = 0; c < buffer.mNumChannels; ++c)
            wrapper->vsMul(buffer.mChannels[c], mFade->mOutput, buffer.mChannels[c], n);
    }
}

void ZYLPublicDSP::renderBlock(const ZYLAudioBuffer<float>& input, ZYLAudioBuffer<float>& output,
                               unsigned int n) noexcept
{
    n = std::min({n, mBlockSize, input.mStride, output.mStride});
    if (n == 0 || output.mNumChannels < mNumOutputs)
        return;

    zylCopyChannels<float, float>(input.mChannels.data(), input.mNumChannels, mInput.mChannels.data(),
                                  mInputMain.mNumChannels, n);
    for (unsigned int c = 0; c < mNumOutputs; ++c)
        mOutput.mChannels[c] = output.mChannels[c];
    mOutput.mLength = n;
    mOutput.mStride = n;

    const vZYL_dazftzSentry sentry;
    const auto& master = mActive->getParams()[masterOnOffId];
    if (master.changed)
        mBypass->setOn(master.value != 0.0f);
    mAudioStarted = true;
    (void)mBypass->preProcessFill(&mInputMain, n);
    changeHQModeIfNeeded(true, true);

    ZYLAbstractDSP& engine = *mActive;
    engine.tick();
    mFade->vRamp(n);
    applyFade(mInput, n);
    engine.process(&mInputMain, &mOutput, nullptr, n, false);
    engine.postProcess(&mOutput, n);
    mBypass->process(&mOutput, n, mActiveLatency.load());
    applyFade(mOutput, n);
    engine.tock();
}

void ZYLPublicDSP::reset()
{
    mAudioStarted = false;
    changeHQModeIfNeeded(false, true);
    mBypass->mSwitch.mRamp.setToJumpToNext();
    if (mBypass->mDelay != nullptr)
        mBypass->mDelay->clear();
    mActive->reset();
}
