// The wow engine's set-up: sub-block length, smoothed values, the delay lines and their latency, the
// value laws of its entries, reset, and the single-precision block form.
#include "dsp/engine/wow/ZYL0391DSP.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "dsp/blocks/ZYLRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
const auto& rows = ZYL0391KivDSP_Parameters;

/** Next power of two at or above the rate's 5 ms, rounded half away from zero. */
std::uint32_t subBlockFor(double sampleRate)
{
    const auto samples = std::uint32_t(std::max(std::round(sampleRate * 0.005), 1.0));
    std::uint32_t length = 1;
    while (length < samples)
        length *= 2;
    return length;
}

/** |1 - 2^(depth / 12)|: the delay slope of a full-depth triangle, samples per sample. */
double pitchSlope(const ZYL0391DSP::lfoSpecs& specs)
{
    return std::abs(1.0 - std::exp2(specs.depth / 12.0));
}
} // namespace

ZYL0391DSP::ZYL0391DSP(unsigned int maxBlock, double sampleRate, unsigned int numIns, unsigned int numOuts,
                       unsigned int factor)
    : ZYLAbstractDSP(maxBlock, sampleRate, numIns, numOuts, 0, factor, rows.data(), unsigned(rows.size()), 0,
                     10, &ZYL0391DSP::snapValue, &ZYL0391DSP::normaliseValue),
      mSubBlock(subBlockFor(sampleRate)), mIn(numOuts, mSubBlock),
      mConvert(numOuts, maxBlock), mWatched{kSp, kWfs, kA,   kWd, kWdly, kAm, kFa,
                                            kS,  kRm,  kTmp, kN,  kTs,   kPo, kRmo},
      mStereo(numOuts > 1), mLogRateRange(double(std::log(rows[kWfs].maxValue / rows[kWfs].minValue))),
      mLogRate(mSubBlock, sampleRate, mResetter), mPhaseOffset(mSubBlock, sampleRate, mResetter),
      mWowAmount(mSubBlock, sampleRate, mResetter), mFlutterAmount(mSubBlock, sampleRate, mResetter),
      mWet(mSubBlock, sampleRate, mResetter), mMultiplier(mSubBlock, sampleRate, mResetter),
      mShape(mSubBlock, sampleRate, mResetter), mSpecsFade(mSubBlock, sampleRate, mResetter),
      mWet1(numOuts, mSubBlock), mWet2(numOuts, mSubBlock), mShapeTri(numOuts, mSubBlock),
      mShapeCos(numOuts, mSubBlock), mMod(numOuts, mSubBlock), mModA(numOuts, mSubBlock),
      mPhaseBuf(numOuts, mSubBlock), mWork(2, mSubBlock), mViz(sampleRate, mSubBlock),
      mRandom(ZYLRandom::createEngine()), mWeights(3, mSubBlock), mRateFloor(mSubBlock, true)
{
    // The free rate glides in its logarithm, ln 0.1 .. ln 20 as single-precision values.
    retime(mLogRate, mLogRateRange, 1000.0);
    mLogRate.mHasLowerBound = mLogRate.mHasUpperBound = true;
    mLogRate.mLowerBound = double(std::log(rows[kWfs].minValue));
    mLogRate.mUpperBound = double(std::log(rows[kWfs].maxValue));
    mLogRate.addPostEaseFunction(ZYLEasingFloat<double>::Exp);

    auto bounded = [this](ZYLEasingFloat<double>& value, double ms, double upper)
    {
        retime(value, 1.0, ms);
        value.mHasLowerBound = value.mHasUpperBound = true;
        value.mLowerBound = 0.0;
        value.mUpperBound = upper;
    };
    if (mStereo)
    {
        mStereoOffset = std::make_unique<ZYLEasingFloat<double>>(mSubBlock, sampleRate, mResetter);
        bounded(*mStereoOffset, 500.0, 1.0);
    }
    bounded(mPhaseOffset, 500.0, 1.0);
    bounded(mWowAmount, 500.0, 1.0);
    bounded(mFlutterAmount, 500.0, 2.0);
    retime(mWet, 1.0, 150.0);
    retime(mMultiplier, 256.0, 1000.0);
    bounded(mShape, 1000.0, 1.0);
    retime(mSpecsFade, 1.0, 75.0);

    // Room for the deepest wow (slowest rate), half a second, and the deepest flutter (amount 2 at its
    // slowest rate), each rounded up on its own; the line adds the block, its taps and its own delay.
    const double minRate = double(rows[kWfs].minValue);
    const double half = sampleRate * 0.5;
    const double wowSamples = std::ceil(half * pitchSlope(mWowSpecs) * mMaxMultiplier / minRate);
    const double flutterSamples = std::ceil(half * pitchSlope(mFlutterSpecs) * 2.0 * mMaxMultiplier /
                                            (mFlutterSpecs.rateMultiplier * minRate));
    const auto maxDelay = unsigned(wowSamples + std::ceil(half) + flutterSamples);
    mModDelay.setup(factor, numOuts, mSubBlock, sampleRate, maxDelay);

    // With the 2x polynomial the latency is padded to a whole number of host samples.
    mInterpLatency = mModDelay.mInterpDelay;
    mPad = factor >= 2 ? factor * ((mInterpLatency + factor - 1) / factor) - mInterpLatency : 0;
    setLatency(mInterpLatency + mPad);
    mDry.init(numOuts, mSubBlock, mInterpLatency + mPad);
    mDryFromModLine = mPad == 0 && !mModDelay.mInterpolator.mOversampled;
}

ZYL0391DSP::~ZYL0391DSP() = default;

float ZYL0391DSP::snapValue(unsigned int id, float value) noexcept
{
    if (id >= rows.size())
        return value;
    return KivDSPCoerceValue(rows[id], value, ZYLParameterGranularity::Fine);
}

float ZYL0391DSP::normaliseValue(unsigned int id, float value) noexcept
{
    if (id >= rows.size())
        return 0.0f;
    // Linear over each row's range; the drift rate and the watched delay follow power laws.
    const auto& row = rows[id];
    const float linear = (value - row.minValue) / (row.maxValue - row.minValue);
    if (id == kRsp)
        return std::pow(linear, 0.28906482f);
    if (id == kWdly)
        return std::pow(linear, 0.43067655f);
    return linear;
}

void ZYL0391DSP::reset()
{
    // The reset makes every smoothed value jump at its next destination, which a still sub-block
    // would leave unrendered.
    mStillFrames = 0;
    mModDelay.clear();
    // The dry line also pads the input to the oversampling factor, so it is in the signal path.
    mDry.clear();
    ZYLAbstractDSP::reset();
}

void ZYL0391DSP::resetOnPlayback()
{
    mWowPhase = mWowPhaseB = mFlutterPhase = mFlutterPhaseB = 0.0;
    mDrift.reseedRequested = true;
}

void ZYL0391DSP::process(ZYLAudioBuffer<float>* in, ZYLAudioBuffer<float>* out, ZYLAudioBuffer<float>*,
                         unsigned int n, bool flag) noexcept
{
    const unsigned int slice = std::max(mConvert.mLength, 1u);
    for (unsigned int offset = 0; offset < n;)
    {
        const unsigned int m = std::min(n - offset, slice);
        if (in != nullptr)
            zylCopyChannelsAt<double, float>(in->mChannels.data(), in->mNumChannels, offset,
                                             mConvert.mChannels.data(), mConvert.mNumChannels, 0, m);
        process(&mConvert, &mConvert, nullptr, m, flag);
        if (out != nullptr)
            zylCopyChannelsAt<float, double>(mConvert.mChannels.data(), mConvert.mNumChannels, 0,
                                             out->mChannels.data(), out->mNumChannels, offset, m);
        offset += m;
    }
}

void ZYL0391DSP::retime(ZYLEasingFloat<double>& value, double range, double ms) const noexcept
{
    value.mRange = range;
    value.mRate = range * 1000.0 / (ms * mSampleRate);
}
