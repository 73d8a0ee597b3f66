// The limiter's gain computer: targets and both candidate coefficients of a block are computed with
// the vector functions first; only the envelope itself runs sample by sample.
#include "dsp/engine/sat/ZYL0585Lmtr.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
} // namespace

template <typename T>
Lmtr<T>::Lmtr(unsigned int maxBlock, double sampleRate, unsigned int numChannels)
    : mSampleRate(static_cast<T>(sampleRate)), mNumChannels(numChannels), mEnvelope(numChannels, 1.0),
      mBuffer(numChannels, maxBlock), mTarget(maxBlock, true), mCoefs(2 * maxBlock, true),
      mWork(maxBlock, true)
{
}

template <typename T> void Lmtr<T>::setEnvelopes(double value) noexcept
{
    std::fill(mEnvelope.begin(), mEnvelope.end(), value);
}

template <typename T>
void Lmtr<T>::setTimes(T attackScale, T attackFloor, T releaseScale, T releaseFloor) noexcept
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
    processCheckedLevels(n);
}

template <typename T> void Lmtr<T>::processCheckedLevels(unsigned int n) noexcept
{
    if (n == 0 || mNumChannels == 0)
        return;
    const ZYLSIMD& k = *wrapper;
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
    const ZYLSIMD& k = *wrapper;
    if (mSoftClip)
    {
        k.vsDiv(x, mClipScale, x, n);
        accel::vvatan(x, x, n);
        k.vsMul(x, mClipScale, x, n);
    }

    // One step of the envelope toward target t with coefficient g, written as c g + (t - t g) so that
    // the chain from one sample to the next is one multiplication and one addition.
    double c = envelope;
    const double moveFloor = K::moveFloor;
    const T toExponent = -K::logFifty / mSampleRate; // the exponent is toExponent / T

    unsigned int above = 0; // a count rather than a flag: the compiler vectorises this loop
    for (unsigned int i = 0; i < n; ++i)
        above += x[i] > mThreshold;
    if (above == 0)
    {
        // Every target is 1 (the envelope never exceeds 1): a release with one coefficient.
        const double g = mRestingRelease(toExponent / (mReleaseScale + mReleaseFloor));
        const double b = 1.0 - g;
        for (unsigned int i = 0; i < n; ++i)
        {
            if (1.0 - c > moveFloor)
                c = c * g + b;
            x[i] = static_cast<T>(c);
        }
        envelope = c;
        return;
    }

    // target = threshold / max(x, threshold): 1 at or below the threshold (at most 1 where the
    // division is refined from an estimate), and above the smallest normal number even for an
    // infinite level, so that its logarithm stays finite.
    T* target = mTarget.data;
    k.vThreshold(x, mThreshold, target, n);
    k.svDiv(mThreshold, target, target, n);
    k.vClip(target, std::numeric_limits<T>::min(), T(1), target, n);

    // Per row, with u = 1 + ln(target)^2 K: T = scale / u + floor, and the exponent toExponent / T is
    // toExponent u / (scale + floor u), one division.
    T* attack = mCoefs.data;
    T* release = mCoefs.data + n;
    T* work = mWork.data;
    accel::vvlog(target, work, n);
    k.vSq(work, n);
    // The release row first, the attack row serving as its work row; then the attack row, the
    // depth row becoming its work row.
    k.vsMulsAdd(work, K::releaseDepth, T(1), attack, n);
    k.vsMulsAdd(attack, mReleaseFloor, mReleaseScale, release, n);
    k.vsMul(attack, toExponent, attack, n);
    k.vDiv(attack, release, release, n);
    k.vsMulsAdd(work, K::attackDepth, T(1), work, n);
    k.vsMulsAdd(work, mAttackFloor, mAttackScale, attack, n);
    k.vsMul(work, toExponent, work, n);
    k.vDiv(work, attack, attack, n);
    accel::vvexp(mCoefs.data, mCoefs.data, 2 * n);

    // Two samples per turn: when the second sample moves the same way as the first (nearly always),
    // c two samples on is c g0 g1 + (b0 g1 + b1), so the chain from one pair to the next is still one
    // multiplication and one addition; the first sample's value is computed beside it.
    auto coefficient = [&](double d, unsigned int i) {
        return d < -moveFloor ? double(attack[i]) : d > moveFloor ? double(release[i]) : 1.0;
    };
    unsigned int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const double t0 = target[i], t1 = target[i + 1];
        const double d0 = t0 - c;
        const double g0 = coefficient(d0, i);
        const double b0 = t0 - t0 * g0;
        const double c1 = c * g0 + b0;
        const double d1 = t1 - c1;
        const bool sameWay =
            g0 == 1.0 ? (d1 >= -moveFloor && d1 <= moveFloor) : (d0 < 0.0 ? d1 < -moveFloor : d1 > moveFloor);
        if (sameWay)
        {
            const double g1 = g0 == 1.0 ? 1.0 : d0 < 0.0 ? double(attack[i + 1]) : double(release[i + 1]);
            c = c * (g0 * g1) + (b0 * g1 + (t1 - t1 * g1));
        }
        else
        {
            const double g1 = coefficient(d1, i + 1);
            c = c1 * g1 + (t1 - t1 * g1);
        }
        x[i] = static_cast<T>(c1);
        x[i + 1] = static_cast<T>(c);
    }
    if (i < n)
    {
        const double t = target[i];
        const double g = coefficient(t - c, i);
        c = c * g + (t - t * g);
        x[i] = static_cast<T>(c);
    }
    envelope = c;
}

template class Lmtr<double>;
template class Lmtr<float>;
} // namespace ZYL0585DSP
