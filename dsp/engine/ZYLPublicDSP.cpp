// The engine host: construction of both engines and the converters, parameter intake with the
// quality-mode change, building and releasing engines on the work thread, the swap behind the fade,
// the block operation and reset.
#include "dsp/engine/ZYLPublicDSP.h"

#include "dsp/engine/ZYL0717DSP.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "dsp/vector/vZYL_dazftzSentry.h"
#include "platform/accelerate/FftPlannerLock.h"

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{
// The swap fade covers its full range in 50 ms.
constexpr float fadeMs = 50.0f;
// The high-quality engine runs at twice the host rate up to this rate, at the host rate above.
constexpr double highestDoubledRate = 48000.0;
// Converters: the first quality row, linear phase.
constexpr ZYLSRCQuality converterQuality = 0;
constexpr ZYLSRCFilterType converterFilter = 0;

std::shared_ptr<ZYLAbstractDSP> makeChainEngine(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                                                unsigned int numOutputs, unsigned int numSidechains,
                                                unsigned int oversampling)
{
    return std::make_shared<ZYL0717DSP>(blockSize, sampleRate, numInputs, numOutputs, numSidechains, oversampling);
}

// NaN, infinities and subnormals become 0; the rest is held within +-limit (limit > 0). Clamping the
// magnitude and putting the sign back gives what clamping the sample gives, in half the vector
// operations the compiler makes of the two-sided clamp (it keeps std::min's NaN order with blends).
// in and out may be the same array: the host's block is copied and sanitised in one pass.
void sanitise(const float* in, float* out, unsigned int n, float limit) noexcept
{
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 smallest = _mm_set1_ps(FLT_MIN), largest = _mm_set1_ps(FLT_MAX), bound = _mm_set1_ps(limit);
    unsigned int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(in + i);
        const __m128 magnitude = _mm_and_ps(v, magnitudeBits);
        const __m128 keep = _mm_and_ps(_mm_cmple_ps(smallest, magnitude), _mm_cmple_ps(magnitude, largest));
        const __m128 held = _mm_or_ps(_mm_min_ps(magnitude, bound), _mm_andnot_ps(magnitudeBits, v));
        _mm_storeu_ps(out + i, _mm_and_ps(keep, held));
    }
    for (; i < n; ++i)
    {
        const float x = in[i];
        const float magnitude = std::fabs(x);
        out[i] = magnitude >= FLT_MIN && magnitude <= FLT_MAX ? std::clamp(x, -limit, limit) : 0.0f;
    }
}
} // namespace

unsigned int ZYLPublicDSP::hqFactorFor(double sampleRate) noexcept
{
    return sampleRate <= highestDoubledRate ? 2u : 1u;
}

ZYLPublicDSP::ZYLPublicDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs,
                           unsigned int numOutputs, unsigned int numSidechains, bool hq, EngineFactory factory)
    : mBlockSize(std::max(1u, blockSize)), mSampleRate(sampleRate), mNumInputs(numInputs),
      mNumOutputs(numOutputs), mNumSidechains(numSidechains), mHQFactor(hqFactorFor(sampleRate)),
      mFactory(factory ? std::move(factory) : EngineFactory(&makeChainEngine))
{
    if (!servesRate(sampleRate))
        throw std::runtime_error("the engines do not serve a rate of " + std::to_string(sampleRate) + " Hz");
    // The engines' and converters' FFT set-ups are made together, ahead of any measurement of plans
    // beside the audio (another instance's, or another copy's in the process).
    const accel::FftSetUpScope settingUp;
    // The engine at the host rate is active.
    mActive = makeEngine(false);
    takeActiveEntries();
    mBuildValues.assign(mActiveEntryCount, 0.0f);
    mUpcoming = mActive;

    mConverters = std::make_unique<Converters>();
    const double raisedRate = sampleRate * mHQFactor;
    const unsigned int raisedBlock = mBlockSize * mHQFactor;
    const unsigned int inputChannels = std::max(1u, numInputs);
    mConverters->mUp.setup(sampleRate, &mBlockSize, raisedRate, nullptr, inputChannels, converterQuality,
                           converterFilter, false);
    if (numSidechains > 0)
        mConverters->mSidechainUp.setup(sampleRate, &mBlockSize, raisedRate, nullptr, numSidechains,
                                        converterQuality, converterFilter, false);
    mConverterLatency = mConverters->mUp.getLatency() / mHQFactor;
    mConverters->mDown.setup(raisedRate, &raisedBlock, sampleRate, nullptr, std::max(1u, numOutputs),
                             converterQuality, converterFilter, false);
    mConverterLatency += mConverters->mDown.getLatency();

    // The high-quality engine waits, ready.
    mUpcoming = makeEngine(true);
    const unsigned int maxLatency = std::max(latencyOf(*mActive), latencyOf(*mUpcoming));

    const unsigned int raisedFrames = std::max(raisedBlock, mConverters->mUp.getDestBufferLength());
    mHQInput = ZYLAudioBuffer<float>(numSidechains + inputChannels, raisedFrames);
    mHQOutput = ZYLAudioBuffer<float>(std::max(1u, numOutputs), raisedFrames);
    mHQInputMain = ZYLAudioBuffer<float>(mHQInput, {0u, inputChannels});
    if (numSidechains > 0)
        mHQInputSidechain = ZYLAudioBuffer<float>(mHQInput, {inputChannels, inputChannels + numSidechains});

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
    mNextLatency = mActiveLatency = latencyOf(*mActive);

    mInput = ZYLAudioBuffer<float>(inputChannels + numSidechains, mBlockSize);
    mInputMain = ZYLAudioBuffer<float>(mInput, {0u, inputChannels});
    if (numSidechains > 0)
        mInputSidechain = ZYLAudioBuffer<float>(mInput, {inputChannels, inputChannels + numSidechains});
    mOutput.mNumChannels = numOutputs;
    mOutput.mChannels.assign(numOutputs, nullptr);
    mBypass = std::make_unique<ZYLOnOff<float>>(std::max(1u, numOutputs), mBlockSize, maxLatency, &mSampleRate);

    // A process that only opens the plug-in (a host's scan) never measures plans; one that runs audio
    // measures them, away from the audio and work threads, for the processes that follow.
    if (accel::hasPendingFftPlans())
        mFramesBeforePlanMeasuring =
            std::max<std::uint64_t>(1, std::uint64_t(planMeasureAfterSeconds * std::max(sampleRate, 1.0)));
}

ZYLPublicDSP::~ZYLPublicDSP() = default;

std::shared_ptr<ZYLAbstractDSP> ZYLPublicDSP::makeEngine(bool hq) const
{
    if (hq)
        return mFactory(mBlockSize * mHQFactor, mSampleRate * mHQFactor, mNumInputs, mNumOutputs, mNumSidechains,
                        mHQFactor);
    return mFactory(mBlockSize, mSampleRate, mNumInputs, mNumOutputs, mNumSidechains, 0);
}

unsigned int ZYLPublicDSP::latencyOf(const ZYLAbstractDSP& engine) const noexcept
{
    const unsigned int samples = engine.getLatencyInSamps();
    if (!engine.isOversampled())
        return samples;
    return static_cast<unsigned int>(double(samples) / double(mHQFactor) + mConverterLatency);
}

unsigned int ZYLPublicDSP::getEffectiveLatency() const noexcept
{
    return mPending.load() && mReady.load() ? mNextLatency.load() : mActiveLatency.load();
}

void ZYLPublicDSP::setChannelTypes(const std::vector<ZYLAbstractDSP::KivChannelType>& types)
{
    mChannelTypes = types;
    mActive->setChannelTypes(types);
    // An engine waiting for its swap takes them now, so the swap copies without allocating.
    if (mUpcoming != nullptr && mUpcoming != mActive && mReady.load())
        mUpcoming->setChannelTypes(types);
}

void ZYLPublicDSP::takeActiveEntries() noexcept
{
    const auto& entries = mActive->getParams();
    mActiveEntries = entries.data();
    mActiveEntryCount = static_cast<unsigned int>(entries.size());
}

void ZYLPublicDSP::writeParameter(unsigned int id, float value, bool) noexcept
{
    if (mNumInputs == 1 && mNumOutputs == 1 && id == stereoPhaseId)
        value = 0.0f;
    mActive->setParameter(id, value);
    if (id != hqModeId || id >= mActive->getParams().size())
        return;
    // Offline, a change never waits for a block that depends on how fast the work thread ran.
    if (mNonRealtime && mPending.load())
        settleOffline();
    if (mPending.load())
        return;

    const bool hq = mActive->getParams()[id].value == 1.0f;
    if (hq != mHQRequested.load())
    {
        mHQRequested.exchange(hq);
        mPending.exchange(true);
        if (mReady.load() && (!mAudioStarted || mNonRealtime))
        {
            changeHQModeIfNeeded(false, true);
            return;
        }
        if (!mNonRealtime || offlineRunsAsRealTime())
            mFade->setDestWithMinPerc(0.0f);
        // Every build runs on the work thread, also before the first block and after a reset, when
        // this may be the audio thread; reset() waits for the build and swaps at once, and so does
        // non-realtime processing here. The build prepares the new engine for the values in force.
        if (!mReady.load())
        {
            for (unsigned int i = 0; i < mActiveEntryCount && i < mBuildValues.size(); ++i)
                mBuildValues[i] = mActiveEntries[i].value;
            runOnWorker(WorkerJob::build);
        }
        if (mNonRealtime)
            settleOffline();
    }
    else if (mReady.load())
    {
        // An engine was prepared for a mode that is no longer wanted.
        mPending.exchange(true);
        mReady.exchange(false);
        runOnWorker(WorkerJob::release);
    }
}

void ZYLPublicDSP::runOnWorker(WorkerJob job)
{
    // Each function object captures only this, which std::function holds without allocating: the
    // audio thread hands these over.
    if (job == WorkerJob::build)
        mWorkThread.RunFunction(
            [this]
            {
                if (mWorkDelay)
                    mWorkDelay();
                buildUpcoming();
            });
    else
        mWorkThread.RunFunction(
            [this]
            {
                if (mWorkDelay)
                    mWorkDelay();
                releaseRetired();
            });
}

bool ZYLPublicDSP::offlineRunsAsRealTime() noexcept
{
    // The change that ran out of waiting is over once nothing is pending and the fade is back.
    if (mOfflineGaveUp && !mPending.load() && !mFade->isEasing() && mFade->mOutput == 1.0f)
        mOfflineGaveUp = false;
    return mOfflineGaveUp;
}

bool ZYLPublicDSP::awaitWorker() noexcept
{
    if (offlineRunsAsRealTime())
        return false;
    if (mWorkThread.waitUntilIdleFor(mOfflineWaitLimit))
        return true;
    mOfflineGaveUp = true;
    if (!mOfflineWaitReported)
    {
        mOfflineWaitReported = true;
        std::fprintf(stderr,
                     "Quandrel: offline processing waited longer than %lld ms for an engine change; going on "
                     "as in real time, with the output faded around the change\n",
                     static_cast<long long>(mOfflineWaitLimit.count()));
    }
    // As in real time: the swap waits behind the fade for the build.
    mFade->setDestWithMinPerc(0.0f);
    return false;
}

void ZYLPublicDSP::settleOffline() noexcept
{
    if (!awaitWorker())
        return;
    if (mPending.load() && mReady.load())
        changeHQModeIfNeeded(false, true);
    if (mBuildFailed.exchange(false))
        mFade->jumpTo(1.0f);
}

void ZYLPublicDSP::buildUpcoming() noexcept
{
    try
    {
        const bool hq = mHQRequested.load();
        std::shared_ptr<ZYLAbstractDSP> engine;
        {
            const accel::FftSetUpScope settingUp;
            engine = makeEngine(hq);
            // Its first block, at the values taken when the change came (unless they move meanwhile),
            // then finds its long designs done.
            engine->prepareForValues(mBuildValues.data(), unsigned(mBuildValues.size()));
        }
        if (hq)
            clearConverters();
        engine->setChannelTypes(mChannelTypes);
        mNextLatency = latencyOf(*engine);
        mUpcoming = std::move(engine);
        mReady = true;
    }
    catch (...)
    {
        // The change is dropped: the mode in use stays and the audio thread fades back in.
        mBuildFailed = true;
        mPending = false;
    }
}

void ZYLPublicDSP::releaseRetired() noexcept
{
    mUpcoming.reset();
    mPrevious.reset();
    mPending = false;
}

void ZYLPublicDSP::clearConverters() noexcept
{
    mConverters->mUp.clearHistory(0.0);
    if (mNumSidechains > 0)
        mConverters->mSidechainUp.clearHistory(0.0f);
    mConverters->mDown.clearHistory(0.0);
}

void ZYLPublicDSP::changeHQModeIfNeeded(bool waitForSilence, bool releaseOnWorker) noexcept
{
    if (!mPending.load())
        return;
    if (waitForSilence && mFade->mOutput != 0.0f)
        return;
    if (!mReady.exchange(false))
        return;

    mHQActive = mHQRequested.load();
    if (mUpcoming != mActive)
        mUpcoming->copyParametersFrom(*mActive);
    mUpcoming->markAllParametersChanged();
    // Both engines hold channel types of the same length, so the copy allocates nothing.
    mUpcoming->copyTransportFrom(*mActive);
    mPrevious = mActive;
    mActive = mUpcoming;
    mActiveRanRealTime = false;
    takeActiveEntries();
    mActiveLatency = latencyOf(*mActive);

    mLatencySignal();
    mEngineSignal();

    if (mAudioStarted && (!mNonRealtime || mOfflineGaveUp))
        mFade->setDestWithMinPerc(1.0f);
    else
        mFade->jumpTo(1.0f);

    if (releaseOnWorker)
        runOnWorker(WorkerJob::release);
    else
        releaseRetired();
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

void ZYLPublicDSP::copyInput(const ZYLAudioBuffer<float>& input, unsigned int n) noexcept
{
    // One bad sample would otherwise stay in every filter's state until a reset. The channels the
    // input feeds (a mono input feeds every channel, unless side-chains follow it) are sanitised
    // as they are copied; any others in place.
    const unsigned int channels = mInputMain.mNumChannels;
    const bool monoToAll = mNumSidechains == 0 && input.mNumChannels == 1 && channels != 1;
    const unsigned int fed = monoToAll ? channels : std::min(input.mNumChannels, channels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        float* to = mInputMain.mChannels[c];
        sanitise(c < fed ? input.mChannels[monoToAll ? 0 : c] : to, to, n, inputLimit);
    }
}

void ZYLPublicDSP::runEngine(ZYLAbstractDSP& engine, unsigned int n, unsigned int& outFrames) noexcept
{
    ZYLAudioBuffer<float>* sidechain = mNumSidechains > 0 ? &mInputSidechain : nullptr;
    if (!mHQActive.load())
    {
        engine.process(&mInputMain, &mOutput, sidechain, n, false);
        outFrames = n;
        return;
    }

    auto& up = mConverters->mUp;
    auto& down = mConverters->mDown;
    unsigned int m = 0;
    if (up.mSetupSuccess && n <= up.mMaxSourceLength)
        up.processSrc(&mInputMain, n, &mHQInputMain, m, false);
    ZYLAudioBuffer<float>* hqSidechain = nullptr;
    if (mNumSidechains > 0)
    {
        auto& sideUp = mConverters->mSidechainUp;
        unsigned int sideFrames = 0;
        if (sideUp.mSetupSuccess && n <= sideUp.mMaxSourceLength)
            sideUp.processSrc(&mInputSidechain, n, &mHQInputSidechain, sideFrames, false);
        hqSidechain = &mHQInputSidechain;
    }
    engine.process(&mHQInputMain, &mHQOutput, hqSidechain, m, false);
    unsigned int k = m;
    if (down.mSetupSuccess && m <= down.mMaxSourceLength)
        down.processSrc(&mHQOutput, m, &mOutput, k, false);
    k = std::min(k, n);
    // Frames the converters did not deliver carry silence, never what the host's buffer held.
    for (unsigned int c = 0; c < mOutput.mNumChannels; ++c)
        std::fill(mOutput.mChannels[c] + k, mOutput.mChannels[c] + n, 0.0f);
    outFrames = k;
}

void ZYLPublicDSP::countTowardsPlanMeasuring(unsigned int n) noexcept
{
    mFramesBeforePlanMeasuring -= std::min<std::uint64_t>(n, mFramesBeforePlanMeasuring);
    if (mFramesBeforePlanMeasuring == 0)
        mPlanMeasuring.requestMeasuring();
}

void ZYLPublicDSP::settleOfflineBlock() noexcept
{
    // A change that ran out of waiting runs as in real time until it has faded back in.
    if (offlineRunsAsRealTime())
        return;
    if (mPending.load())
        settleOffline();
    if (mActiveRanRealTime && !mPending.load())
        renewAfterRealTime();
    // A fade left from real-time processing lands at once: an offline block is never faded for a swap.
    if (!mPending.load() && (mFade->isEasing() || mFade->mOutput != 1.0f))
        mFade->jumpTo(1.0f);
}

void ZYLPublicDSP::renewAfterRealTime() noexcept
{
    // Once: a build that fails leaves the engine in use as it is.
    mActiveRanRealTime = false;
    // A build of the mode in force, prepared for the values in force, as a change of mode builds one.
    mHQRequested.exchange(mHQActive.load());
    for (unsigned int i = 0; i < mActiveEntryCount && i < mBuildValues.size(); ++i)
        mBuildValues[i] = mActiveEntries[i].value;
    // An engine still waiting, prepared at construction for the other mode, is replaced by the build.
    mReady.exchange(false);
    mPending.exchange(true);
    runOnWorker(WorkerJob::build);
    settleOffline();
    // The switch as a new one starts: a crossfade in progress lands, the next change lands at once,
    // and the dry path holds no audio from before.
    auto& bypass = mBypass->mSwitch;
    if (bypass.mFading)
        bypass.mRamp.jumpTo(1.0f);
    bypass.mRamp.setToJumpToNext();
    if (mBypass->mDelay != nullptr)
        mBypass->mDelay->clear();
}

void ZYLPublicDSP::renderBlock(const ZYLAudioBuffer<float>& input, ZYLAudioBuffer<float>& output,
                               unsigned int n) noexcept
{
    n = std::min({n, mBlockSize, input.mStride, output.mStride});
    if (n == 0 || output.mNumChannels < mNumOutputs)
        return;

    copyInput(input, n);
    for (unsigned int c = 0; c < mNumOutputs; ++c)
        mOutput.mChannels[c] = output.mChannels[c];
    mOutput.mLength = n;
    mOutput.mStride = n;

    const vZYL_dazftzSentry sentry;
    if (mNonRealtime)
        settleOfflineBlock();
    // A plain load first: the locked exchange costs a block more than the flag it clears.
    if (mBuildFailed.load(std::memory_order_relaxed) && mBuildFailed.exchange(false))
        mFade->setDestWithMinPerc(1.0f);
    const auto& master = mActive->getParams()[masterOnOffId];
    if (master.changed)
        mBypass->setOn(master.value != 0.0f);
    mAudioStarted = true;
    if (mFramesBeforePlanMeasuring > 0)
        countTowardsPlanMeasuring(n);
    (void)mBypass->preProcessFill(&mInputMain, n);
    if (mPending.load())
        changeHQModeIfNeeded(true, true);

    ZYLAbstractDSP& engine = *mActive;
    if (engine.isNonRealtime() != mNonRealtime)
        engine.setNonRealtime(mNonRealtime);
    if (!mNonRealtime)
        mActiveRanRealTime = true;
    engine.tick();
    mFade->vRamp(n);
    // The swap fade at rest at full gain leaves input and output as they are.
    const bool fadeAtUnity = !mFade->isEasing() && mFade->mOutput == 1.0f;
    if (!fadeAtUnity)
        applyFade(mInput, n);
    // On and not fading, the bypass switch leaves the output as it is. Where the converters, the
    // bypass switch and the fade do, the engine may hold it within the limit as it writes it.
    const bool bypassPasses = mBypass->isOn() && !mBypass->isFading();
    const bool outputAsWritten = !mHQActive.load() && bypassPasses && fadeAtUnity;
    engine.offerOutputLimit(outputAsWritten ? outputLimit : 0.0f);
    unsigned int k = n;
    runEngine(engine, n, k);
    engine.postProcess(&mOutput, k);
    if (!bypassPasses)
        mBypass->process(&mOutput, n, mActiveLatency.load());
    if (!fadeAtUnity)
        applyFade(mOutput, k);
    if (!engine.outputHeld())
        holdOutput(n);
    engine.tock();
}

void ZYLPublicDSP::holdOutput(unsigned int n) noexcept
{
    for (unsigned int c = 0; c < mOutput.mNumChannels; ++c)
        wrapper->vClip(mOutput.mChannels[c], -outputLimit, outputLimit, mOutput.mChannels[c], n);
}

void ZYLPublicDSP::reset()
{
    mWorkThread.waitUntilIdle();
    mAudioStarted = false;
    clearConverters();
    changeHQModeIfNeeded(false, true);
    if (mBuildFailed.exchange(false))
        mFade->jumpTo(1.0f);
    mBypass->mSwitch.mRamp.setToJumpToNext();
    if (mBypass->mDelay != nullptr)
        mBypass->mDelay->clear();
    mActive->reset();
}
