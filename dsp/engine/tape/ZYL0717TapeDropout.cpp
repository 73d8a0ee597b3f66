// Dropouts of the tape stage: detector, random walk, static curve, smoother and depth.
#include "dsp/engine/tape/ZYL0717TapeDropout.h"

#include "dsp/engine/tape/ZYL0717TapeFilters.h"

#include "dsp/blocks/ZYLRandom.h"
#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/accelerate/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt2 = 1.414213562373095;
// ln 10 / 20 and, below, its inverse 20 / ln 10, so exp and log stand in for powers of ten: exp
// (-6 x 0.11513) is about 0.501.
constexpr double decibelsToNepers = 0.11512925464970228;
constexpr double nepersToDecibels = 8.685889638065037;
constexpr double detectorFloor = 1.0000000000000012e-06; // -120 dB
constexpr double ln2Percent = -3.912023005428145;        // ln 0.02: 98 % of a step in the time given
constexpr double twoToMinus64 = 5.421010862427522e-20;
constexpr double ceilingDb = -12.0;
constexpr double lowestGainDb = -15.0;
constexpr double depthFullRangeMs = 75.0;

// Every channel pass-through, then channel 0's one section (normalised by its a0), copied to the rest.
void loadSection (ZYLBiquadM<double>& filter, const ZYLBiquadCoefGen<double>::BiquadCoefs& section) noexcept
{
    for (unsigned int c = 0; c < filter.getNumChannels(); ++c)
        filter[c].clearCoefs();
    filter[0].addSectionCoefs (section);
    for (unsigned int c = 1; c < filter.getNumChannels(); ++c)
        filter[c].copyCoefsFrom (filter[0]);
}
} // namespace

// mWalkStep is the largest move per frame: about 0.00208 at 48 kHz, so the walk needs at least 480
// frames to cross its range of 0 to 1.
ZYL0717TapeDropout::ZYL0717TapeDropout (unsigned int maxBlock, double sampleRate, unsigned int channels,
                                        ZYLResetter& resetter)
    : mSampleRate (sampleRate),
      mRandom (ZYLRandom::createEngine()),
      mWalkStep (100.0 / sampleRate),
      mGainDb (channels, maxBlock),
      mKnee (channels, maxBlock),
      mSmoothed (channels, 0.0),
      mDetector (channels, maxBlock),
      mDetectorHighPass (channels, 1, maxBlock, sampleRate, false, resetter),
      mGainLowPass (channels, 1, maxBlock, sampleRate, false, resetter),
      mDepth (maxBlock, sampleRate, resetter),
      mRiseCoefs (maxBlock, true),
      mFallCoefs (maxBlock, true)
{
    mDepth.mRange = 1.0;
    // Step per sample for a range of 1: at 48 kHz 1/3600, that is 3600 samples or 75 ms from 0 to
    // 1.
    mDepth.mRate = 1000.0 / (depthFullRangeMs * sampleRate);
    mDepth.mLowerBound = 0.0;
    mDepth.mHasLowerBound = true;
    mDepth.mUpperBound = 1.0;
    mDepth.mHasUpperBound = true;

    // First-order high-pass at 160 Hz (bilinear), so that bass alone barely moves the detector.
    const double hp = std::min (160.0, 0.495 * sampleRate);
    const double t = std::tan (pi * (sampleRate / 2.0 - hp) / sampleRate);
    // The pole lies at -k, about 0.979 at 48 kHz. The numerator's two terms cancel at DC and give
    // unity gain at the Nyquist frequency.
    const double k = (1.0 - t) / (1.0 + t);
    loadSection (mDetectorHighPass, { (1.0 - k) / 2.0, -(1.0 - k) / 2.0, 0.0, 1.0, k, 0.0 });

    // Second-order Butterworth low-pass at 1 kHz (bilinear) on the gain.
    const double lp = std::min (1000.0, 0.495 * sampleRate);
    // The limit of 0.495 x the rate keeps the argument below pi / 2, where the tangent would blow
    // up.
    const double K = std::tan (pi * lp / sampleRate);
    const double K2 = K * K;
    // Unity gain at DC: numerator and denominator both sum to 4 K2, so a steady gain passes the
    // filter unchanged.
    loadSection (mGainLowPass, { K2, 2.0 * K2, K2, K2 + sqrt2 * K + 1.0, 2.0 * K2 - 2.0, K2 - sqrt2 * K + 1.0 });
}

void ZYL0717TapeDropout::restart (std::uint32_t seed) noexcept
{
    mRandom.seed (seed);
    mWalk = 0.0;
}

void ZYL0717TapeDropout::setUp (float a, double dropoutAmount, double dropoutBase, double dropoutSpan) noexcept
{
    mDepth.setDestWithMinPerc (std::min (a * dropoutAmount, 1.0));
    mBase = dropoutBase;
    // With the walk in 0 to 1, base plus walk x span then ends at 1 at the latest: base 0.7 and
    // span 0.5 leave a span of 0.3.
    mSpan = std::min (dropoutSpan, 1.0 - dropoutBase);
}

void ZYL0717TapeDropout::clearFilters() noexcept
{
    mDetectorHighPass.clear();
    mGainLowPass.clear();
    mActive = false;
}

void ZYL0717TapeDropout::reset() noexcept
{
    clearFilters();
    std::fill (mSmoothed.begin(), mSmoothed.end(), 0.0);
}

ZYL0717TapeDropout::CurvePoint ZYL0717TapeDropout::staticCurve (double levelDb, double thresholdDb,
                                                                double ratio) noexcept
{
    if (levelDb > ceilingDb)
        return { ceilingDb, 1.0 };
    if (levelDb >= thresholdDb)
    {
        // h(t): 0 at 0 with slope r, 1 at 1 with slope 0.
        const double t = (levelDb - thresholdDb) / (ceilingDb - thresholdDb);
        // The slope r at t = 0 continues the expansion line below the threshold without a corner,
        // and the slope 0 at t = 1 runs flat into the ceiling.
        const double h = (((ratio - 2.0) * t + (3.0 - 2.0 * ratio)) * t + ratio) * t;
        return { thresholdDb + (ceilingDb - thresholdDb) * h, t };
    }
    return { thresholdDb + (levelDb - thresholdDb) * ratio, 0.0 };
}

ZYL0717TapeDropout::Severity ZYL0717TapeDropout::severity() const noexcept
{
    const double v = mBase + std::min (std::max (mWalk * mSpan, 0.0), 1.0);
    const double r = v * v * v + 1.2;
    // For v from 0 to 1, T runs from -40 to -25 dB and r from 1.2 to 2.2. T thus stays below the
    // -12 dB ceiling, which keeps the knee's division away from zero.
    const double T = 15.0 * v - 40.0;
    const double makeup = 0.5 * std::min (std::max (-20.0 - staticCurve (-20.0, T, r).levelDb, 0.0), 12.0);
    return { T, r, makeup };
}

void ZYL0717TapeDropout::settle() noexcept
{
    clearFilters();
    // Set again because clearFilters() has just dropped it; the next advance() that finds the
    // depth resting at 0 then clears the settled low-pass.
    mActive = true;
    const double level = std::log (detectorFloor) * nepersToDecibels;
    const Severity s = severity();
    // At v = 0 the curve takes -120 dB to -40 - 80 x 1.2 = -136 dB; the gain of -16 dB is held at
    // -15 dB.
    const double gainDb = std::max (staticCurve (level, s.threshold, s.ratio).levelDb - level, lowestGainDb) + s.makeup;
    const double gain = std::exp (gainDb * decibelsToNepers);
    for (unsigned int c = 0; c < mSmoothed.size(); ++c)
    {
        mSmoothed[c] = gain;
        // The low-pass runs on gain minus 1, so its resting value is offset in the same way.
        mGainLowPass[c].settleAt (gain - 1.0);
    }
}

void ZYL0717TapeDropout::computeGains (unsigned int channels, unsigned int n) noexcept
{
    for (unsigned int i = 0; i < n; ++i)
    {
        // The walk moves by a uniform step in [-mWalkStep, mWalkStep) built from 64 random bits.
        const double w1 = static_cast<double> (mRandom());
        const double w2 = static_cast<double> (mRandom());
        const double u = (w1 + w2 * 4294967296.0) * twoToMinus64;
        const double delta = u * 2.0 * mWalkStep - mWalkStep;
        mWalk = std::min (std::max (mWalk + delta, mWalkMin), mWalkMax);

        // One severity per frame serves all channels, so they share threshold and ratio while each
        // follows its own level.
        const Severity s = severity();
        for (unsigned int c = 0; c < channels; ++c)
        {
            const double level = mDetector.mChannels[c][i];
            const CurvePoint p = staticCurve (level, s.threshold, s.ratio);
            mKnee.mChannels[c][i] = p.knee;
            // With T = -40 and r = 1.2, a level of -60 dB maps to -64 dB, a gain of -4 dB; a level
            // of +6 dB would need -18 dB and is held at -15 dB.
            mGainDb.mChannels[c][i] = std::max (p.levelDb - level, lowestGainDb) + s.makeup;
        }
    }
}

void ZYL0717TapeDropout::smooth (unsigned int channels, unsigned int n) noexcept
{
    // Rising gains settle in 1 ms (below the threshold) to 50 ms (above -12 dB), falling ones in 15 ms
    // to 4 ms. Both candidate coefficients are computed over the block; the recursion picks one per
    // sample.
    const double perSecond = ln2Percent / mSampleRate;
    double* rise = mRiseCoefs.data;
    double* fall = mFallCoefs.data;
    for (unsigned int c = 0; c < channels; ++c)
    {
        const double* knee = mKnee.mChannels[c];
        for (unsigned int i = 0; i < n; ++i)
        {
            // At knee 0 and 48 kHz this gives exp (-3.912 / 48), about 0.922, which leaves 2 % of
            // a step after 48 samples.
            rise[i] = perSecond / (0.001 + 0.049 * knee[i]);
            fall[i] = perSecond / (0.015 - 0.011 * knee[i]);
        }
        accel::vvexp (rise, rise, n);
        accel::vvexp (fall, fall, n);

        double s = mSmoothed[c];
        double* g = mGainDb.mChannels[c];
        for (unsigned int i = 0; i < n; ++i)
        {
            // The coefficient is the share of the old distance kept: from 0.5 towards 1 with 0.92
            // the gain moves to 0.54.
            s = g[i] + (s - g[i]) * (s < g[i] ? rise[i] : fall[i]);
            g[i] = s;
        }
        // Carried into the next block, so the gain runs on without a jump at the block boundary.
        mSmoothed[c] = s;
    }
}

void ZYL0717TapeDropout::process (ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    if (advance (n))
        apply (x, n);
}

bool ZYL0717TapeDropout::advance (unsigned int n) noexcept
{
    // Rendered before acting() is asked, which reads the ramp's new state; apply() later uses the
    // same buffer.
    mDepth.vRamp (n);
    if (!acting())
    {
        if (mActive)
            clearFilters();
        return false;
    }
    return n != 0;
}

void ZYL0717TapeDropout::apply (ZYLAudioBuffer<double>* x, unsigned int n) noexcept
{
    mActive = true;
    const ZYLSIMD& k = *wrapper;
    // Channels of x beyond the detector's count are left as they are.
    const unsigned int channels = std::min (x->mNumChannels, mDetector.mNumChannels);
    // The detector works on a copy, since x must stay unfiltered until the gain multiplies it at
    // the end.
    mDetector.copyFrom (*x, n);
    zylFilterChannels (mDetectorHighPass, mDetector.mChannels.data(), channels, n);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* d = mDetector.mChannels[c];
        k.vAbs (d, d, n);
        // Keeps the logarithm finite: a sample of 0 reads as -120 dB.
        k.vThreshold (d, detectorFloor, d, n);
        accel::vvlog (d, d, n);
        k.vsMul (d, nepersToDecibels, d, n);
    }

    computeGains (channels, n);
    for (unsigned int c = 0; c < channels; ++c)
    {
        // mGainDb changes its meaning from here on: dB from computeGains(), then linear gain for
        // the smoother, then the deviation from 1 for the low-pass and the depth.
        k.vsMul (mGainDb.mChannels[c], decibelsToNepers, mGainDb.mChannels[c], n);
        accel::vvexp (mGainDb.mChannels[c], mGainDb.mChannels[c], n);
    }
    smooth (channels, n);

    // As a deviation from 1, a cleared filter means unity gain, and scaling by the depth fades
    // towards the untouched signal, not towards silence.
    for (unsigned int c = 0; c < channels; ++c)
        k.vsAdd (mGainDb.mChannels[c], -1.0, mGainDb.mChannels[c], n);
    zylFilterChannels (mGainLowPass, mGainDb.mChannels.data(), channels, n);
    for (unsigned int c = 0; c < channels; ++c)
    {
        double* g = mGainDb.mChannels[c];
        if (mDepth.isEasing())
            k.vMul (mDepth.mBuffer.data, g, n);
        else if (mDepth.mOutput != 1.0)
            k.vsMul (g, mDepth.mOutput, g, n);
        // A filtered gain of 0.5 at depth 0.4 becomes -0.5 x 0.4 + 1 = 0.8.
        k.vsAdd (g, 1.0, g, n);
        k.vMul (g, x->mChannels[c], n);
    }
}
