// Envelope coefficients, resets and the curve lookup of the tube stage's gain curves.
#include "dsp/engine/tube/ZYL0717TubeComp.h"

#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"
#include "dsp/engine/tube/ZYL0717TubeRows.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace
{
constexpr double lnFivePercent = -2.99573227355399; // the follower settles to 5 % in its time
constexpr double attackSeconds = 0.00066;
constexpr double releaseSeconds = 0.02;
constexpr double nepersToDecibels = 8.685889638065037;
constexpr double decibelsToNepers = 0.11512925464970228;

void toExponents (const double* curveDb, double offsetDb, std::array<double, ZYL0717TubeComp::gainCurveUsed>& out) noexcept
{
    if (curveDb == nullptr)
        return;
    for (unsigned int k = 0; k < out.size(); ++k)
        out[k] = (curveDb[k] + offsetDb) * decibelsToNepers;
}

double lerp (const std::array<double, ZYL0717TubeComp::gainCurveUsed>& t, unsigned int k, double f) noexcept
{
    return t[k] + f * (t[k + 1] - t[k]);
}
} // namespace

ZYL0717TubeComp::ZYL0717TubeComp (unsigned int maxBlock, double sampleRate, unsigned int channels)
    : mGains (3 * channels, maxBlock),
      mPre (mGains, { 0, channels }),
      mPost (mGains, { channels, 2 * channels }),
      mPow (mGains, { 2 * channels, 3 * channels }),
      mAttack (std::exp (lnFivePercent / (attackSeconds * sampleRate))),
      mRelease (std::exp (lnFivePercent / (releaseSeconds * sampleRate))),
      mEnvelope (2 * maxBlock, true),
      mStates (channels, restingEnvelope)
{
    setCurves (mPreCurve, mPostCurve, mPowCurve, mPowOffsetDb);
    fillGainsWithOne();
}

void ZYL0717TubeComp::setCurves (const double* pre, const double* post, const double* pow, double powOffsetDb) noexcept
{
    mPreCurve = pre;
    mPostCurve = post;
    mPowCurve = pow;
    mPowOffsetDb = powOffsetDb;
    toExponents (pre, 0.0, mPreExponents);
    toExponents (post, 0.0, mPostExponents);
    toExponents (pow, powOffsetDb, mPowExponents);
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

void ZYL0717TubeComp::track (const double* x, double& state, unsigned int n) noexcept
{
    double* e = mEnvelope.data;
    mFusedSteps(*wrapper).clippedMagnitude(x, floorEnvelope, restingEnvelope, e, n);
    // A one-pole follower: each sample depends on the one before, so this stays a plain loop.
    double q = state;
    for (unsigned int i = 0; i < n; ++i)
    {
        const double level = e[i];
        q = level + (q - level) * (level <= q ? mRelease : mAttack);
        e[i] = q;
    }
    state = q;
}

void ZYL0717TubeComp::trackPair (const double* x0, const double* x1, double& state0, double& state1,
                                  unsigned int n) noexcept
{
    double* e0 = mEnvelope.data;
    double* e1 = e0 + n;
    const auto& steps = mFusedSteps(*wrapper);
    // Inputs one after the other, as the two halves of the envelope are: one pass over both.
    if (x1 == x0 + n)
        steps.clippedMagnitude (x0, floorEnvelope, restingEnvelope, e0, 2 * n);
    else
    {
        steps.clippedMagnitude (x0, floorEnvelope, restingEnvelope, e0, n);
        steps.clippedMagnitude (x1, floorEnvelope, restingEnvelope, e1, n);
    }
    double q0 = state0, q1 = state1;
    for (unsigned int i = 0; i < n; ++i)
    {
        const double level0 = e0[i], level1 = e1[i];
        q0 = level0 + (q0 - level0) * (level0 <= q0 ? mRelease : mAttack);
        q1 = level1 + (q1 - level1) * (level1 <= q1 ? mRelease : mAttack);
        e0[i] = q0;
        e1[i] = q1;
    }
    state0 = q0;
    state1 = q1;
}

void ZYL0717TubeComp::calcComps (unsigned int channel, unsigned int n) noexcept
{
    if (! hasPrePost() && mPowCurve == nullptr)
        return;
    double* e = mEnvelope.data;
    accel::vvlog (e, e, n);
    lerpExponents (e, channel, n);
    exponentiate (channel, 1, n);
}

void ZYL0717TubeComp::calcCompsPair (unsigned int channel, unsigned int n) noexcept
{
    if (! hasPrePost() && mPowCurve == nullptr)
        return;
    // Every routine here works value by value (the lerp's pairs of values as its single values), so
    // one call over both halves gives each value the bits of a call over its own half.
    double* e = mEnvelope.data;
    accel::vvlog (e, e, 2 * n);
    if (mPre.mChannels[channel + 1] == mPre.mChannels[channel] + n)
    {
        // Each curve's two rows lie one after the other, as the two halves of the envelope do.
        lerpExponents (e, channel, 2 * n);
    }
    else
    {
        lerpExponents (e, channel, n);
        lerpExponents (e + n, channel + 1, n);
    }
    exponentiate (channel, 2, n);
}

void ZYL0717TubeComp::exponentiate (unsigned int channel, unsigned int count, unsigned int n) noexcept
{
    // Rows of every channel at once, all of them lying one after the other: the present curves'
    // rows (pre and post, pow, or all three) are then one run.
    if (count == mPre.mNumChannels && gainRowsAdjacentAt (n))
    {
        double* first = hasPrePost() ? mPre.mChannels[0] : mPow.mChannels[0];
        const unsigned int curves = (hasPrePost() ? 2u : 0u) + (mPowCurve != nullptr ? 1u : 0u);
        accel::vvexp (first, first, curves * count * n);
        return;
    }
    // The present curves' rows of these channels in storage order (pre, post, pow: the views' order
    // in mGains); rows that start where the one before ends join its call.
    double* run = nullptr;
    unsigned int runLength = 0;
    const auto add = [&] (double* row)
    {
        if (run != nullptr && row == run + runLength)
        {
            runLength += n;
            return;
        }
        if (run != nullptr)
            accel::vvexp (run, run, runLength);
        run = row;
        runLength = n;
    };
    for (auto* gains : { &mPre, &mPost, &mPow })
    {
        if (gains == &mPow ? mPowCurve == nullptr : ! hasPrePost())
            continue;
        for (unsigned int c = 0; c < count; ++c)
            add (gains->mChannels[channel + c]);
    }
    if (run != nullptr)
        accel::vvexp (run, run, runLength);
}

bool ZYL0717TubeComp::checkGainRows (unsigned int n) noexcept
{
    mGainsCheckedAt = n;
    mGainsAdjacent = ZYL0717TubeRows::adjacent (mGains, mGains.mNumChannels, n);
    return mGainsAdjacent;
}

void ZYL0717TubeComp::lerpExponents (const double* e, unsigned int channel, unsigned int n) noexcept
{
    const bool prePost = hasPrePost();
    const bool withPow = mPowCurve != nullptr;

    // One index per sample serves all three curves: the level in dB, 48.28... dB above entry 0,
    // held to entries 0 .. 54 (a NaN reads entry 0).
    double* pre = mPre.mChannels[channel];
    double* post = mPost.mChannels[channel];
    double* pow = mPow.mChannels[channel];
    constexpr double top = gainCurveUsed - 1;
    constexpr unsigned int lastIndex = gainCurveUsed - 2;
    // Two samples at a time in SSE2 lanes, every operation the one the sample-by-sample form does
    // (product and sum unfused, the clamp's NaN to 0, the lerp's difference, product and sum).
    const __m128d toDb = _mm_set1_pd (nepersToDecibels), offset = _mm_set1_pd (gainCurveOffsetDb);
    const __m128d zero = _mm_setzero_pd(), highest = _mm_set1_pd (top);
    unsigned int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        __m128d p = _mm_add_pd (_mm_mul_pd (toDb, _mm_loadu_pd (e + i)), offset);
        p = _mm_min_pd (_mm_max_pd (p, zero), highest); // maxpd gives its second operand for a NaN
        const __m128i whole = _mm_cvttpd_epi32 (p);
        const auto k0 = std::min (static_cast<unsigned int> (_mm_cvtsi128_si32 (whole)), lastIndex);
        const auto k1 = std::min (static_cast<unsigned int> (_mm_cvtsi128_si32 (_mm_srli_si128 (whole, 4))),
                                  lastIndex);
        const __m128d f = _mm_sub_pd (p, _mm_set_pd (k1, k0));
        const auto lerp2 = [&] (const std::array<double, gainCurveUsed>& t, double* out) {
            // Entries k and k + 1 lie side by side: one load per sample, then both lows and both highs.
            const __m128d at0 = _mm_loadu_pd (t.data() + k0), at1 = _mm_loadu_pd (t.data() + k1);
            const __m128d a = _mm_unpacklo_pd (at0, at1), b = _mm_unpackhi_pd (at0, at1);
            _mm_storeu_pd (out + i, _mm_add_pd (a, _mm_mul_pd (f, _mm_sub_pd (b, a))));
        };
        if (prePost)
        {
            lerp2 (mPreExponents, pre);
            lerp2 (mPostExponents, post);
        }
        if (withPow)
            lerp2 (mPowExponents, pow);
    }
    for (; i < n; ++i)
    {
        double p = nepersToDecibels * e[i] + gainCurveOffsetDb;
        p = p > 0.0 ? (p < top ? p : top) : 0.0;
        const auto k = std::min (static_cast<unsigned int> (p), lastIndex);
        const double f = p - k;
        if (prePost)
        {
            pre[i] = lerp (mPreExponents, k, f);
            post[i] = lerp (mPostExponents, k, f);
        }
        if (withPow)
            pow[i] = lerp (mPowExponents, k, f);
    }
}
