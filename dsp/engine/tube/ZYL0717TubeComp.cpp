// Envelope coefficients, resets and the curve lookup of the tube stage's gain curves.
#include "dsp/engine/tube/ZYL0717TubeComp.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <cmath>

namespace
{
constexpr double lnFivePercent = -2.99573227355399; // the follower settles to 5 % in its time
constexpr double attackSeconds = 0.00066;
constexpr double releaseSeconds = 0.02;
constexpr double nepersToDecibels = 8.685889638065037;
constexpr double decibelsToNepers = 0.11512925464970228;

void toGain (double* row, unsigned int n) noexcept
{
    wrapper->vsMul (row, decibelsToNepers, row, n);
    accel::vvexp (row, row, n);
}
} // namespace

ZYL0717TubeComp::ZYL0717TubeComp (unsigned int maxBlock, double sampleRate, unsigned int channels)
    : mPre (channels, maxBlock),
      mPost (channels, maxBlock),
      mPow (channels, maxBlock),
      mAttack (std::exp (lnFivePercent / (attackSeconds * sampleRate))),
      mRelease (std::exp (lnFivePercent / (releaseSeconds * sampleRate))),
      mEnvelope (maxBlock, true),
      mStates (channels, restingEnvelope)
{
    fillGainsWithOne();
}

void ZYL0717TubeComp::setCurves (const double* pre, const double* post, const double* pow, double powOffsetDb) noexcept
{
    mPreCurve = pre;
    mPostCurve = post;
    mPowCurve = pow;
    mPowOffsetDb = powOffsetDb;
}

void ZYL0717TubeComp::fillGainsWithOne() noexcept
{
    for (auto* rows : { &mPre, &mPost, &mPow })
        for (unsigned int c = 0; c < rows->mNumChannels; ++c)
            wrapper->vFill (rows->mChannels[c], 1.0, rows->mStride);
}

void ZYL0717TubeComp::reset() noexcept
{
    for (auto& state : mStates)
        state = restingEnvelope;
    mBiasState = restingEnvelope;
    fillGainsWithOne();
}

void ZYL0717TubeComp::calcComps (unsigned int channel, unsigned int n) noexcept
{
    if (mPreCurve == nullptr && mPostCurve == nullptr && mPowCurve == nullptr)
        return;
    const ZYLSIMD& k = *wrapper;
    double* e = mEnvelope.data;
    accel::vvlog (e, e, n);
    k.vsMul (e, nepersToDecibels, e, n);

    if (mPreCurve != nullptr && mPostCurve != nullptr)
    {
        double* pre = mPre.mChannels[channel];
        double* post = mPost.mChannels[channel];
        k.vTabi (e, 1.0, gainCurveOffsetDb, mPreCurve, gainCurveUsed, pre, n);
        k.vTabi (e, 1.0, gainCurveOffsetDb, mPostCurve, gainCurveUsed, post, n);
        toGain (pre, n);
        toGain (post, n);
    }
    if (mPowCurve != nullptr)
    {
        double* pow = mPow.mChannels[channel];
        k.vTabi (e, 1.0, gainCurveOffsetDb, mPowCurve, gainCurveUsed, pow, n);
        if (mPowOffsetDb != 0.0)
            k.vsAdd (pow, mPowOffsetDb, pow, n);
        toGain (pow, n);
    }
}
