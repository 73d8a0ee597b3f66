// The limiter's gain computer: targets and both candidate coefficients of a block are computed with
// the vector functions first; only the envelope itself runs sample by sample.
#include "dsp/engine/sat/ZYL0585Lmtr.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/ArrayArithmetic.h"
#include "platform/accelerate/ArrayReduce.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace ZYL0585DSP
{
namespace
{
// (10 / ln 10)^2 and (20 / (3 ln 10))^2: ln(target)^2 times these is (target in dB / 2)^2 and
// (target in dB / 3)^2. ln 50: in time T a step is covered to 98 %. Below moveFloor the envelope
// stays. The float forms are the same constants rounded to single precision.
template <typename T> struct Constants;
template <> struct Constants<double>
{
    static constexpr double attackDepth = 18.861169701161398;
    static constexpr double releaseDepth = 8.382742089405065;
    static constexpr double logFifty = 3.912023005428145;
    static constexpr double moveFloor = 1e-6;
};
template <> struct Constants<float>
{
    static constexpr float attackDepth = 18.861168f;
    static constexpr float releaseDepth = 8.382742f;
    static constexpr float logFifty = 3.912024f;
    static constexpr float moveFloor = 1e-6f;
};

// Keeps the depth term finite for a target of 0 (an infinite level), where the time is its floor.
template <typename T> constexpr T largestDepth = T(1e30);
} // namespace

template <typename T>
Lmtr<T>::Lmtr(unsigned int maxBlock, double sampleRate, unsigned int numChannels)
    : mSampleRate(static_cast<T>(sampleRate)), mNumChannels(numChannels), mEnvelope(numChannels, 1.0),
      mBuffer(numChannels, maxBlock), mTarget(maxBlock, true), mCoefs(2 * maxBlock, true)
{
}

template <typename T> void Lmtr<T>::setEnvelopes(double value) noexcept
{
    std::fill(mEnvelope.begin(), mEnvelope.end(), value);
}

template <typename T> void Lmtr<T>::setTimes(T attackScale, T attackFloor, T releaseScale, T releaseFloor) noexcept
{
    mAttackScale = attackScale;
    mAttackFloor = attackFloor;
    mReleaseScale = releaseScale;
    mReleaseFloor = releaseFloor;
}

template <typename T> void Lmtr<T>::processInternal(unsigned int n) noexcept
{
    if (n == 0 || mNumChannels == 0)
        return;
    const ZYLSIMD& k = *wrapper;
    // A NaN level counts as silence: raised to 0 here, it asks for gain 1 and never enters the
    // envelope or wins the linked maximum.
    for (uint32_t c = 0; c < mNumChannels; ++c)
        k.vThreshold(mBuffer.mChannels[c], T(0), mBuffer.mChannels[c], n);

    const bool linked = mLinked && mNumChannels >= 2;
    T* first = mBuffer.mChannels[0];
    if (linked)
        for (uint32_t c = 1; c < mNumChannels; ++c)
            k.vMax(first, mBuffer.mChannels[c], first, n);

    const uint32_t processed = linked ? 1 : mNumChannels;
    for (uint32_t c = 0; c < processed; ++c)
        processChannel(mBuffer.mChannels[c], mEnvelope[c], n);

    if (linked)
        for (uint32_t c = 1; c < mNumChannels; ++c)
        {
            std::copy(first, first + n, mBuffer.mChannels[c]);
            mEnvelope[c] = mEnvelope[0];
        }
}

template <typename T> void Lmtr<T>::processChannel(T* x, double& envelope, unsigned int n) noexcept
{
    using K = Constants<T>;
    if (mSoftClip)
    {
        accel::divideByScalar(x, mClipScale, x, n);
        accel::vvatan(x, x, n);
        wrapper->vsMul(x, mClipScale, x, n);
    }

    // One step of the envelope toward target t with coefficient g, written as c g + t (1 - g) so
    // that the chain from one sample to the next is one multiplication and one addition.
    double c = envelope;
    const double moveFloor = K::moveFloor;
    const T threshold = mThreshold;
    const T toExponent = -K::logFifty / mSampleRate;

    if (accel::maxOf(x, n) <= threshold)
    {
        // Every target is 1 (the envelope never exceeds 1): a release with one coefficient.
        const T g = std::exp(toExponent / (mReleaseScale + mReleaseFloor));
        const double b = 1.0 - double(g);
        for (unsigned int i = 0; i < n; ++i)
        {
            if (1.0 - c > moveFloor)
                c = c * double(g) + b;
            x[i] = static_cast<T>(c);
        }
        envelope = c;
        return;
    }

    T* target = mTarget.data;
    T* attack = mCoefs.data;
    T* release = mCoefs.data + n;
    for (unsigned int i = 0; i < n; ++i)
        target[i] = x[i] > threshold ? threshold / x[i] : T(1);
    accel::vvlog(target, attack, n);
    // T = scale / u + floor with u = 1 + depth, so the exponent -ln 50 / (T fs) is
    // u (-ln 50 / fs) / (scale + floor u): one division per coefficient.
    const T as = mAttackScale, af = mAttackFloor, rs = mReleaseScale, rf = mReleaseFloor;
    for (unsigned int i = 0; i < n; ++i)
    {
        const T logTarget = attack[i];
        const T depth = std::min(logTarget * logTarget, largestDepth<T>);
        const T ua = depth * K::attackDepth + T(1);
        const T ur = depth * K::releaseDepth + T(1);
        attack[i] = ua * toExponent / (as + af * ua);
        release[i] = ur * toExponent / (rs + rf * ur);
    }
    accel::vvexp(mCoefs.data, mCoefs.data, 2 * n);

    for (unsigned int i = 0; i < n; ++i)
    {
        const double t = target[i];
        const double d = t - c;
        if (d < -moveFloor)
        {
            const double g = attack[i];
            c = c * g + (t - t * g);
        }
        else if (d > moveFloor)
        {
            const double g = release[i];
            c = c * g + (t - t * g);
        }
        x[i] = static_cast<T>(c);
    }
    envelope = c;
}

template class Lmtr<double>;
template class Lmtr<float>;
} // namespace ZYL0585DSP
