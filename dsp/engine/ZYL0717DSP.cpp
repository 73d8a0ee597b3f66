// Construction, reset and the value functions of the chain engine.
#include "dsp/engine/ZYL0717DSP.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "dsp/blocks/fir/ZYLFR2FIRShare.h"
#include "dsp/engine/ZYL0717TubeTapeWrapper.h"
#include "dsp/engine/filter/ZYL0717FilterWrapper.h"
#include "dsp/engine/wow/ZYL0391DSP.h"

#include <cstdint>

namespace
{
// Drive, output and calibration: 12 dB in 100 ms. Compensation: 24 dB in 250 ms.
constexpr double gainRange = 12.0;
constexpr double gainRatePerSecond = 120.0;
constexpr double compensationRange = 24.0;
constexpr double compensationRatePerSecond = 96.0;
// The routing fade: 50 ms each way, its gain the square root of a linear ramp.
constexpr double routingFadeMs = 50.0;
constexpr double routingInitialTimingMs = 100.0;
// The wow engine's settings this product never changes: its own on/off and a shape between the
// parabola and the raised cosine.
constexpr float wowOnOff = 0.0f;
constexpr float wowShape = 28.0f;

void retime(ZYLEasingFloat<double>& ramp, double range, double ratePerSecond, double sampleRate) noexcept
{
    ramp.mRange = range;
    ramp.mRate = ratePerSecond / sampleRate;
}
} // namespace

float ZYL0717DSP::snapValue(unsigned int id, float value)
{
    return ZYL0717CoerceValueWithGranularity(id, value, ZYLParameterGranularity::Fine);
}

float ZYL0717DSP::normaliseValue(unsigned int id, float value)
{
    return ZYL0717ParameterFloatValueToPercentage(id, value);
}

ZYL0717DSP::ZYL0717DSP(unsigned int maxBlock, double sampleRate, unsigned int numInputs, unsigned int numOutputs,
                       unsigned int numSidechains, unsigned int oversampling)
    : ZYLAbstractDSP(maxBlock, sampleRate, numInputs, numOutputs, numSidechains, oversampling,
                     ZYL0717KivDSP_Parameters.data(), unsigned(ZYL0717KivDSP_Parameters.size()), 1, NumMeterIds,
                     &ZYL0717DSP::snapValue, &ZYL0717DSP::normaliseValue),
      mWork(numOutputs, maxBlock), mDriveRamp(maxBlock, sampleRate, mResetter),
      mOutputRamp(maxBlock, sampleRate, mResetter), mCalibrationRamp(maxBlock, sampleRate, mResetter),
      mCompensationRamp(std::make_shared<ZYLEasingFloat<double>>(maxBlock, sampleRate, mResetter)),
      mRouting(maxBlock, sampleRate)
{
    mRouting.setTiming(routingInitialTimingMs);
    // The engine's equalisers design one after another on the thread that runs the engine, so they
    // share one designer per length (its transform work space is most of an equaliser's memory).
    ZYLFR2FIRShare<double> designers;
    const ZYLFR2FIRShare<double>::Scope shareDesigners(designers);

    // The seed depends on the parameter defaults only, so every engine of every instance shares it.
    for (unsigned int id = 0; id < mNumParams; ++id)
    {
        const float fraction = mNormaliseFunction(id, mParams[id].value) * 4294967296.0f;
        if (fraction > 0.0f && fraction < 18446744073709551616.0f)
            mNoiseSeed += static_cast<std::uint32_t>(static_cast<std::uint64_t>(fraction));
    }

    mTubeTapeWrapper = std::make_unique<TubeTapeWrapper>(maxBlock, sampleRate, numOutputs, mResetter, mNoiseSeed,
                                                         mIsOversampled, mCompensationRamp);
    mFilterWrapper = std::make_unique<FilterWrapper>(maxBlock, sampleRate, numOutputs, mIsOversampled, mResetter);

    mWow = std::make_shared<ZYL0391DSP>(maxBlock, sampleRate, numOutputs, numOutputs, oversampling);
    mTubeTapeWrapper->mTape.mWowEngine = mWow;
    addChild(mWow);
    mWow->setParameter(ZYL0391DSP::kAoo, ZYL0391DSP::snapValue(ZYL0391DSP::kAoo, wowOnOff));
    mWow->setParameter(ZYL0391DSP::kS, ZYL0391DSP::snapValue(ZYL0391DSP::kS, wowShape));

    retime(mDriveRamp, gainRange, gainRatePerSecond, sampleRate);
    retime(mOutputRamp, gainRange, gainRatePerSecond, sampleRate);
    retime(mCalibrationRamp, gainRange, gainRatePerSecond, sampleRate);
    retime(*mCompensationRamp, compensationRange, compensationRatePerSecond, sampleRate);
    using Ease = ZYLEasingFloat<double>;
    for (Ease* ramp : {&mDriveRamp, &mOutputRamp, &mCalibrationRamp, mCompensationRamp.get()})
        ramp->addPostEaseFunction(Ease::DecibelsToGain);
    mDriveRamp.addPostEaseFunction(Ease::TimesOperand, &mCalibrationRamp);
    mCompensationRamp->addPostEaseFunction(Ease::DividedByOperand, &mCalibrationRamp);
    mOutputRamp.addPostEaseFunction(Ease::TimesOperand, mCompensationRamp.get());

    // The default routing; the fader starts silent, so the first block switches at once at full gain.
    mRouting.forceRequest({TubeTapeOrder::TubeThenTape, CompPosition::Post, FilterPosition::Pre});
    auto& fader = *mRouting.mFader.mRamp;
    fader.mRange = 1.0;
    fader.mRate = 1000.0 / (routingFadeMs * sampleRate);
    mRouting.mTimingMs = routingFadeMs;
    fader.addPostEaseFunction(Ease::SquareRoot);

    // Only the high-quality engine's stages oversample; the wow engine adds its own latency as a child.
    if (const unsigned int latency = mTubeTapeWrapper->getStagesLatency(); latency != 0)
        setLatency(latency);
}

ZYL0717DSP::~ZYL0717DSP()
{
    // The wow engine's share goes first; the tape and the base's child list hold the others.
    mWow.reset();
}

void ZYL0717DSP::reset()
{
    // The reset makes every ramp jump at its next destination, which a block with still gains would
    // leave unrendered.
    mGainsStillFrames = 0;
    mFilterWrapper->reset();
    mTubeTapeWrapper->reset();
    // The stages' response equalisers are long FIRs outside the resetter: their histories would
    // carry the audio from before the reset into the first 85 ms after it.
    mTubeTapeWrapper->mTape.mResponseEQ.clearHistory();
    mTubeTapeWrapper->mTube.mResponseEQ.clearHistory();
    // A reset stage starts where a long silence leaves it, as a new one does.
    mTubeTapeWrapper->mTube.settleOnNextBlock();
    mTubeTapeWrapper->mTape.settleOnNextBlock();
    ZYLAbstractDSP::reset();
}

void ZYL0717DSP::resetOnPlayback()
{
    mTubeTapeWrapper->mTape.requestRestart();
    mTubeTapeWrapper->mTube.requestNoiseRestart();
    mTubeTapeWrapper->mTube.requestRippleRestart();
}
