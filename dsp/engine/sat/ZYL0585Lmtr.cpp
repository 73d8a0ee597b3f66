// The limiter's gain computer: targets and both candidate coefficients of a block are computed with
// the vector functions first; only the envelope itself runs sample by sample.
#include "dsp/engine/sat/ZYL0585Lmtr.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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
      mBuffer(numChannels, maxBlock), mTarget(maxBlock * std::max(numChannels, 1u), true),
      mCoefs(2 * maxBlock * std::max(numChannels, 1u), true),
      mWork(maxBlock * std::max(numChannels, 1u), true), mLimiting(numChannels, 0u)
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

    // Channels that rest take a release with one coefficient, the same for all of them; those whose
    // levels rise above the threshold go to limit().
    const uint32_t processed = linked ? 1 : mNumChannels;
    const double g = restingReleaseCoefficient();
    uint32_t limiting = 0;
    for (uint32_t c = 0; c < processed; ++c)
    {
        T* x = mBuffer.mChannels[c];
        if (mSoftClip)
            softClip(x, n);
        unsigned int above = 0; // a count rather than a flag: the compiler vectorises this loop
        for (unsigned int i = 0; i < n; ++i)
            above += x[i] > mThreshold;
        if (above == 0)
            release(x, mEnvelope[c], g, n);
        else
            mLimiting[limiting++] = c;
    }
    if (limiting > 0)
        limit(limiting, n);

    if (linked)
        for (uint32_t c = 1; c < mNumChannels; ++c)
        {
            std::copy(first, first + n, mBuffer.mChannels[c]);
            mEnvelope[c] = mEnvelope[0];
        }
}

template <typename T> [[gnu::noinline]] void Lmtr<T>::softClip(T* x, unsigned int n) noexcept
{
    const ZYLSIMD& k = *wrapper;
    k.vsDiv(x, mClipScale, x, n);
    accel::vvatan(x, x, n);
    k.vsMul(x, mClipScale, x, n);
}

template <typename T> [[gnu::noinline]] void Lmtr<T>::limit(uint32_t limiting, unsigned int n) noexcept
{
    // The limited channels share one run of the coefficient kernels over their rows side by side,
    // where a call per channel would repeat each kernel's fixed cost. In single precision the
    // kernels' division refines a reciprocal estimate, which rounds a sample by its place in the
    // run: there each channel keeps a run of its own.
    const ZYLSIMD& k = *wrapper;
    const uint32_t joined = std::is_same_v<T, double> ? limiting : 1;
    for (uint32_t start = 0; start < limiting; start += joined)
    {
        for (uint32_t j = 0; j < joined; ++j)
            k.vThreshold(mBuffer.mChannels[mLimiting[start + j]], mThreshold, mTarget.data + j * n, n);
        computeCoefficients(joined * n);
        for (uint32_t j = 0; j < joined; ++j)
            follow(mBuffer.mChannels[mLimiting[start + j]], mEnvelope[mLimiting[start + j]],
                   mTarget.data + j * n, mCoefs.data + j * n, mCoefs.data + (joined + j) * n, n);
    }
}

template <typename T> double Lmtr<T>::restingReleaseCoefficient() noexcept
{
    // Every target 1: the release time at gain 1, as an exponent toExponent / T.
    using K = Constants<T>;
    const T toExponent = -K::logFifty / mSampleRate;
    return mRestingRelease(toExponent / (mReleaseScale + mReleaseFloor));
}

template <typename T> void Lmtr<T>::release(T* x, double& envelope, double g, unsigned int n) noexcept
{
    // Every target is 1 (the envelope never exceeds 1): a release with one coefficient.
    const double moveFloor = Constants<T>::moveFloor;
    const double b = 1.0 - g;
    double c = envelope;
    for (unsigned int i = 0; i < n; ++i)
    {
        if (1.0 - c > moveFloor)
            c = c * g + b;
        x[i] = static_cast<T>(c);
    }
    envelope = c;
}

template <typename T> void Lmtr<T>::computeCoefficients(unsigned int m) noexcept
{
    using K = Constants<T>;
    const ZYLSIMD& k = *wrapper;
    const T toExponent = -K::logFifty / mSampleRate;
    // target = threshold / max(x, threshold): 1 at or below the threshold (at most 1 where the
    // division is refined from an estimate), and above the smallest normal number even for an
    // infinite level, so that its logarithm stays finite.
    T* target = mTarget.data;
    k.svDiv(mThreshold, target, target, m);
    k.vClip(target, std::numeric_limits<T>::min(), T(1), target, m);

    // Per row, with u = 1 + ln(target)^2 K: T = scale / u + floor, and the exponent toExponent / T is
    // toExponent u / (scale + floor u), one division.
    T* attack = mCoefs.data;
    T* release = mCoefs.data + m;
    T* work = mWork.data;
    accel::vvlog(target, work, m);
    k.vSq(work, m);
    // The release row first, the attack row serving as its work row; then the attack row, the
    // depth row becoming its work row.
    k.vsMulsAdd(work, K::releaseDepth, T(1), attack, m);
    k.vsMulsAdd(attack, mReleaseFloor, mReleaseScale, release, m);
    k.vsMul(attack, toExponent, attack, m);
    k.vDiv(attack, release, release, m);
    k.vsMulsAdd(work, K::attackDepth, T(1), work, m);
    k.vsMulsAdd(work, mAttackFloor, mAttackScale, attack, m);
    k.vsMul(work, toExponent, work, m);
    k.vDiv(work, attack, attack, m);
    accel::vvexp(mCoefs.data, mCoefs.data, 2 * m);
}

template <typename T>
void Lmtr<T>::follow(T* x, double& envelope, const T* target, const T* attack, const T* release,
                     unsigned int n) noexcept
{
    using K = Constants<T>;
    const double moveFloor = K::moveFloor;
    double c = envelope;
    // One step of the envelope toward target t with coefficient g, written as c g + (t - t g) so that
    // the chain from one sample to the next is one multiplication and one addition.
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
