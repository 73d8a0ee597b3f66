// One block of the chain engine: the input and its meters, the routing fade, the filter section and
// the emphasis pair around the gains and stages in the order the routing selects, the opto's gain
// handed back, the output gain, the host's gain-reduction value and the meters at the end.
#include "dsp/engine/ZYL0717DSP.h"

#include "dsp/blocks/meters/MeterData.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSPSteps.h"
#include "dsp/engine/ZYL0717ParameterId.h"
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"
#include "dsp/engine/ZYLRampGain.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"
#include "dsp/engine/wow/ZYL0391DSP.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/ArrayReduce.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace
{
namespace Id = ZYL0717ParameterId;
using BlockRecord = SharedMeterTypes::ZYLAudioBufferMeter<float>;
using ValuesRecord = SharedMeterTypes::DataArray<float>;

// The input level record: the peak held to -30 .. +6 dB, read as 12 dB below full scale = 0.
constexpr float lowestPeak = 0.03162278f;
constexpr float highestPeak = 1.9952621f;
constexpr float levelOffsetDb = 12.0f;

// VU Meter Mode: the drive meter, the gain reduction or the output.
constexpr float vuDriveMeter = 0.0f;
constexpr float vuGainReduction = 1.0f;
constexpr float vuOutput = 2.0f;

// The position "SAT" gives back at most 40 dB of the opto's gain reduction.
constexpr double satRestoreLimit = 0.01;
} // namespace

bool ZYL0717DSP::meteringConnected() const noexcept
{
    return mMeterMessaging != nullptr && mMeterMessaging->isConnected();
}

void ZYL0717DSP::process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output, ZYLAudioBuffer<float>*,
                         unsigned int n, bool) noexcept
{
    // With no entry changed since the last block the intake would find nothing to take up.
    if (anyParameterChanged())
    {
        mGainsStillFrames = 0;
        intake();
    }
    n = std::min(n, mBlockSize);
    if (output == nullptr || n == 0 || output->mNumChannels == 0)
        return;
    // Resting gains and a resting fade at full gain would render nothing new, and the fade would
    // multiply by 1.
    const bool gainsStill = n <= mGainsStillFrames;
    if (!gainsStill)
        renderGains(n);

    copyInput(input, output, n);

    const auto& fade = *mRouting.mFader.mRamp;
    if (!gainsStill)
        ZYLApplyRampGain(fade, &mWork, n);
    const Routing routing = mRouting.mValue;

    if (routing.filter == FilterPosition::Pre)
        mFilterWrapper->processInternal(&mWork, n);
    mFilterWrapper->processEmphasisPre(&mWork, n);
    ZYLApplyRampGain(mDriveRamp, &mWork, n);

    runStages(routing, n);

    if (routing.filter == FilterPosition::Post)
        mFilterWrapper->processInternal(&mWork, n);
    mFilterWrapper->processEmphasisPost(&mWork, n);
    auto& opto = mTubeTapeWrapper->mOpto;
    if (routing.opto == CompPosition::Post)
        opto.process(&mWork, mTubeTapeWrapper->mVuGR, mTubeTapeWrapper->mOptoGR, n, false);
    if (opto.mActive)
    {
        // Set after a block in which the opto was live, wherever it ran: it fed the collector.
        mOptoReductionAtUnity = 0;
        handBackOptoGain(routing, n);
    }

    writeOutput(fade, output, n);

    if (std::int32_t(mWrapperType) == hostMeteringWrapperType)
        reportHostGainReduction(n);
    if (meteringConnected())
        writeEndMeters(output, n);
    // The display values were sent with the end meters, or nobody reads them.
    mWow->mViz.mValues.clear();
    if (!gainsStill)
        mGainsStillFrames = gainsStillFor(n) ? n : 0;
}

void ZYL0717DSP::renderGains(unsigned int n) noexcept
{
    // Nothing the block runs before the gains apply changes these ramps or their operands, so they
    // are rendered together, each after its operands, away from the path of blocks that skip them.
    mCalibrationRamp.vRamp(n);
    mCompensationRamp->vRamp(n);
    mRouting.step(n);
    if (mRouting.mSwitchedThisBlock)
    {
        mFilterWrapper->reset();
        mTubeTapeWrapper->reset();
    }
    mDriveRamp.vRamp(n);
    mOutputRamp.vRamp(n);
}

bool ZYL0717DSP::gainsStillFor(unsigned int n) const noexcept
{
    // A fade that has landed at full gain stays there until the intake requests a switch.
    const auto& fade = *mRouting.mFader.mRamp;
    if (mRouting.mFading || mRouting.mRequested ||
        mRouting.mFader.mState != decltype(mRouting.mFader)::Full || fade.mOutput != 1.0)
        return false;
    const ZYLEasingFloat<double>* const ramps[] = {&mCalibrationRamp, mCompensationRamp.get(), &fade,
                                                   &mDriveRamp, &mOutputRamp};
    return std::all_of(std::begin(ramps), std::end(ramps),
                       [n](const ZYLEasingFloat<double>* ramp) { return ramp->vRampChangesNothing(n); });
}

void ZYL0717DSP::copyInput(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                           unsigned int n) noexcept
{
    const bool ownInput = input != nullptr && input != output && input->mNumChannels > 0;
    const bool metered = meteringConnected();
    // Without the meters, and with as many channels in all three buffers, the input goes straight
    // into the work buffer: the same samples reach it.
    if (ownInput && !metered && input->mNumChannels == mWork.mNumChannels &&
        output->mNumChannels == mWork.mNumChannels)
    {
        for (unsigned int c = 0; c < mWork.mNumChannels; ++c)
            ZYL0717DSPSteps::widenedIntoWork(input->mChannels[c], mWork.mChannels[c], n);
        return;
    }
    copyInputThroughOutput(ownInput ? input : nullptr, output, metered, n);
}

void ZYL0717DSP::copyInputThroughOutput(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                                        bool metered, unsigned int n) noexcept
{
    if (input != nullptr)
        output->copyFrom(*input, n);
    mWork.fill(output, n);
    if (!metered)
        return;

    (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(InputMeter, 0, output, n);
    float peak = 0.0f;
    for (unsigned int c = 0; c < output->mNumChannels; ++c)
        peak = std::max(peak, accel::maxMagOf(output->mChannels[c], n));
    peak = std::clamp(peak, lowestPeak, highestPeak);
    const float level[2] = {-20.0f * std::log10(peak) - levelOffsetDb, float(n)};
    (void)mMeterMessaging->SourceMeterDSP<ValuesRecord>(InputLevelMeter, 0, level, 2u);
}

void ZYL0717DSP::writeOutput(const ZYLEasingFloat<double>& fade, ZYLAudioBuffer<float>* output,
                             unsigned int n) noexcept
{
    // At rest both gains and the conversion are one pass per channel (a gain of 1 multiplies exactly).
    if (!fade.isEasing() && !mOutputRamp.isEasing() && output->mNumChannels == mWork.mNumChannels)
    {
        // The host's limit, where offered, holds the samples as they are written.
        for (unsigned int c = 0; c < mWork.mNumChannels; ++c)
            if (mOutputLimit > 0.0f)
                ZYL0717DSPSteps::gainedIntoOutputHeld(mWork.mChannels[c], fade.mOutput, mOutputRamp.mOutput,
                                                      -mOutputLimit, mOutputLimit, output->mChannels[c], n);
            else
                ZYL0717DSPSteps::gainedIntoOutput(mWork.mChannels[c], fade.mOutput, mOutputRamp.mOutput,
                                                  output->mChannels[c], n);
        mOutputHeld = mOutputLimit > 0.0f;
        return;
    }
    writeOutputInPasses(fade, output, n);
}

void ZYL0717DSP::writeOutputInPasses(const ZYLEasingFloat<double>& fade, ZYLAudioBuffer<float>* output,
                                     unsigned int n) noexcept
{
    ZYLApplyRampGain(fade, &mWork, n);
    ZYLApplyRampGain(mOutputRamp, &mWork, n);
    output->fill(&mWork, n);
}

void ZYL0717DSP::runStages(const Routing& routing, unsigned int n) noexcept
{
    auto& stages = *mTubeTapeWrapper;
    auto& vu = stages.mVuGR;
    auto& optoGR = stages.mOptoGR;
    // The stages' distortion feeds are read only for the drive meter of a connected editor.
    const bool driveMetered = mParams[Id::VUMeterMode].value == vuDriveMeter && meteringConnected();
    stages.mTape.mTHD.mRead = driveMetered;
    stages.mTube.mTHD->mRead = driveMetered;
    // The stages multiply their gain changes into the collectors during the block. The opto's
    // collector still holds 1 where no live opto block fed it since its last fill.
    if (vu.mEnabled || (optoGR.mEnabled && mOptoReductionAtUnity < n))
        refillCollectors(n);

    if (routing.opto == CompPosition::Pre || routing.opto == CompPosition::Sat)
        stages.mOpto.process(&mWork, vu, optoGR, n, routing.opto == CompPosition::Sat);

    const bool tapeFirst = routing.order == TubeTapeOrder::TapeThenTube;
    if (tapeFirst)
        stages.processInternal(&mWork, n);
    else
        stages.mTube.process(&mWork, vu, n);
    if (routing.filter == FilterPosition::Btw)
        mFilterWrapper->processInternal(&mWork, n);
    if (routing.opto == CompPosition::Btw)
        stages.mOpto.process(&mWork, vu, optoGR, n, false);
    if (tapeFirst)
        stages.mTube.process(&mWork, vu, n);
    else
        stages.processInternal(&mWork, n);

    if (driveMetered)
        meterDrive(n);
}

void ZYL0717DSP::refillCollectors(unsigned int n) noexcept
{
    auto& stages = *mTubeTapeWrapper;
    auto& optoGR = stages.mOptoGR;
    for (auto* collector : {&stages.mVuGR, &optoGR})
    {
        const bool atUnity = collector == &optoGR && mOptoReductionAtUnity >= n;
        if (!collector->mEnabled || atUnity)
            continue;
        for (unsigned int c = 0; c < collector->mReduction.mNumChannels; ++c)
            wrapper->vFill(collector->mReduction.mChannels[c], 1.0f, n);
        if (collector == &optoGR)
            mOptoReductionAtUnity = n;
    }
}

void ZYL0717DSP::meterDrive(unsigned int n) noexcept
{
    auto& stages = *mTubeTapeWrapper;
    const auto& tape = stages.mTape.mTHD.mBuffer;
    const auto& tube = stages.mTube.mTHD->mBuffer;
    auto& meter = stages.mDriveMeter;
    for (unsigned int c = 0; c < meter.mNumChannels; ++c)
        wrapper->vAdd(tape.mChannels[c], tube.mChannels[c], meter.mChannels[c], n);
    ZYLAudioBuffer<float>* block = &meter;
    (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(VUMeter, 0, block, n);
}

void ZYL0717DSP::handBackOptoGain(const Routing& routing, unsigned int n) noexcept
{
    auto& opto = mTubeTapeWrapper->mOpto;
    if (!opto.mActive)
        return;
    const unsigned int channels = std::min(mWork.mNumChannels, opto.mGainCurve.mNumChannels);
    for (unsigned int c = 0; c < channels; ++c)
    {
        // In the position "SAT" the opto's gain, delayed to meet the signal behind the stages, is
        // taken out again, so the stages saw a level-controlled signal but the output keeps the
        // input's dynamics. Elsewhere its make-up gain applies once more.
        if (routing.opto == CompPosition::Sat)
        {
            // At most 40 dB of reduction is given back: a deeper one would raise what the stages
            // add of their own (noise, ripple, bias) by as much, and a gain of 0 would give no
            // finite result.
            double* gain = opto.mGainCurve.mChannels[c];
            wrapper->vClip(gain, satRestoreLimit, DBL_MAX, gain, n);
            accel::divide(gain, mWork.mChannels[c], mWork.mChannels[c], n);
        }
        else
            wrapper->vMul(opto.mOutputGain.data, mWork.mChannels[c], n);
    }
}

void ZYL0717DSP::reportHostGainReduction(unsigned int n) noexcept
{
    if (std::int32_t(mWrapperType) != hostMeteringWrapperType || mHostMeterValues.empty())
        return;
    if (int(mParams[Id::OptoPosition].value) == int(CompPosition::Sat))
    {
        mHostMeterValues[0] = 0.0f;
        return;
    }
    const auto& reduction = mTubeTapeWrapper->mOptoGR.mReduction;
    float g = 1.0f;
    for (unsigned int c = 0; c < reduction.mNumChannels; ++c)
        g = std::min(g, accel::minOf(reduction.mChannels[c], n));
    mHostMeterValues[0] = 1.0f - std::clamp(g, 0.0f, 1.0f);
}

void ZYL0717DSP::writeEndMeters(ZYLAudioBuffer<float>* output, unsigned int n) noexcept
{
    const auto& viz = mWow->mViz.mValues;
    auto& stages = *mTubeTapeWrapper;
    (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(OutputMeter, 0, output, n);
    const float vuMode = mParams[Id::VUMeterMode].value;
    if (vuMode == vuGainReduction)
    {
        ZYLAudioBuffer<float>* block = &stages.mVuGR.mReduction;
        (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(VUMeter, 0, block, n);
    }
    else if (vuMode == vuOutput)
        (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(VUMeter, 0, output, n);
    (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(SpectrumMeter, 0, output, n);
    ZYLAudioBuffer<float>* reduction = &stages.mOptoGR.mReduction;
    (void)mMeterMessaging->SourceMeterDSP<BlockRecord>(OptoReductionMeter, 0, reduction, n);
    if (!viz.empty())
        (void)mMeterMessaging->SourceMeterDSP<ValuesRecord>(WowDisplayMeter, 0, viz.data(),
                                                            unsigned(viz.size()));
}
