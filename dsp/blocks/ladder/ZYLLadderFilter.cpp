// Per-sample design while parameters ease, block-wise processing while they rest; the oscillator's
// input gain is one smoothed value shared by all channels.
#include "dsp/blocks/ladder/ZYLLadderFilter.h"

#include "dsp/blocks/ladder/ZYLLadderLaw.h"
#include "dsp/vector/ZYLSIMDWrapper.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace
{
// Turns frequency, slope and resonance into a filter whose settings glide. The setters only give
// the ramps new destinations; process advances the ramps, lets design convert their values into
// coefficients and weights, then runs the oscillator, the peak and the slope sections, with the
// compensation gain last. While something moves this happens sample by sample, otherwise
// processResting works on whole blocks. An idle filter skips even that, and keepIdle records how
// long a block may return at once; each setter and reset cancels that record. The oscillator's
// output goes to mOscBuffer and is not mixed in here.
constexpr double pi = 3.141592653589793;
constexpr double oscOutputGain = 5.623413251903489; // +15 dB
constexpr double oscInputGain = 0.06309573444801933; // -24 dB
constexpr double dbToNeper = 0.11512925464970228;    // ln 10 / 20

std::unique_ptr<ZYLEasingFloat<double>> makeRamp(unsigned int blockSize, double sampleRate, ZYLResetter& resetter,
                                                 double range, double lower, double upper, bool bounded)
{
    auto ramp = std::make_unique<ZYLEasingFloat<double>>(blockSize, sampleRate, resetter);
    ramp->mRange = range;
    ramp->mRate = 2.0 * range / sampleRate; // a full-range change takes 0.5 s
    if (bounded)
    {
        ramp->mLowerBound = lower;
        ramp->mHasLowerBound = true;
        ramp->mUpperBound = upper;
        ramp->mHasUpperBound = true;
    }
    return ramp;
}

// Weight of the section j steps into a slope of s sections: a smooth partition of unity.
double slopeBasis(double x) noexcept
{
    // The rising and falling halves of neighbouring sections add up to 1: x = 0.5 gives 0.75 and x
    // = 1.5 gives 0.25. Below 0 and from 2 upwards the weight is 0.
    if (x <= 1.0)
        return std::max(1.0 - (1.0 - x) * (1.0 - x), 0.0);
    const double t = std::max(2.0 - x, 0.0);
    return t * t;
}
} // namespace

// mOscSmoothing is the factor per step that leaves 5% of a gap after sampleRate * 0.05 steps, 2400
// of them at 48 kHz. mOversampled is set for rates up to 80 kHz, where 20 kHz reaches a quarter of
// the rate. Buffers hold at least one element even for a zero block size or channel count.
ZYLLadderFilter::ZYLLadderFilter(unsigned int blockSize, double sampleRate, unsigned int numChannels, bool highPass,
                                 double frequencyHz, ZYLResetter& resetter)
    : mSampleRate(sampleRate), mHighPass(highPass), mOscBuffer(numChannels, std::max(blockSize, 1u)),
      mChannels(numChannels), mOscSmoothing(std::pow(0.050000000000000044, 1.0 / (sampleRate * 0.05))),
      mOscInput(std::max(blockSize, 1u), true), mOversampled(20000.0 / sampleRate >= 0.25),
      mSvfLow(std::max(numChannels, 1u), true), mSvfBand(std::max(numChannels, 1u), true)
{
    // The ramp runs on the logarithm of the frequency, so equal ratios take equal time.
    // exp(6.9078) is 1000, the ratio of 20 kHz to 20 Hz, and the Exp function added below brings
    // the values back to Hz.
    mFreqRamp = makeRamp(blockSize, sampleRate, resetter, 6.907755278982137, 0, 0, false);
    mFreqRamp->addPostEaseFunction(ZYLEasingFloat<double>::Exp);
    mSlopeRamp = makeRamp(blockSize, sampleRate, resetter, 8.0, -4.0, 8.0, true);
    mResoRamp = makeRamp(blockSize, sampleRate, resetter, 24.0, -24.0, 24.0, true);
    mGainRamp = makeRamp(blockSize, sampleRate, resetter, 6.0, -12.0, 0.0, true);
    mGainRamp->addPostEaseFunction(ZYLEasingFloat<double>::DecibelsToGain);
    setFreq(frequencyHz > 0.0 ? frequencyHz : 1000.0);
    setSlope(0.0);
    setReso(0.0);
    // The callback holds this, so the filter must stay at its address for as long as the resetter
    // can call it.
    resetter.addCallback([this] { reset(); });
    reset();
}

// frequencyHz must be above 0, as its logarithm becomes the destination. Clearing mIdleLimit is
// what lets the new value take effect: otherwise process would return before advancing the ramps.
void ZYLLadderFilter::setFreq(double frequencyHz) noexcept
{
    mIdleLimit = 0;
    mFreqRamp->setDestWithMinPerc(std::log(frequencyHz));
}

void ZYLLadderFilter::setReso(double resonanceDb) noexcept
{
    mIdleLimit = 0;
    mResoRamp->setDestWithMinPerc(resonanceDb);
    // Output compensation in dB: 18 or less gives 0, 20 gives -2 and 24 gives -6.
    mGainRamp->setDestWithMinPerc(-std::max(resonanceDb - 18.0, 0.0));
}

void ZYLLadderFilter::setSlope(double x) noexcept
{
    // Cutting side: (25^-x - 1) / 3 sections, eight at x = -1; boosting side: -4 x (four shelves).
    mIdleLimit = 0;
    // Examples: x = -0.5 gives (5 - 1) / 3 = 1.33 sections, and x = 0.5 gives -2, which means two
    // shelves. The sign of s later selects between the two structures in slopeStep.
    const double s = x <= 0.0 ? (std::exp(x * -3.2188758248682006) - 1.0) * 2.0 / 6.0 : -4.0 * x;
    mSlopeRamp->setDestWithMinPerc(s);
}

void ZYLLadderFilter::reset() noexcept
{
    mIdleLimit = 0;
    for (auto& ch : mChannels)
    {
        ch.mPeak.clear();
        std::fill(ch.mXHistory.data, ch.mXHistory.data + 8, 0.0);
        std::fill(ch.mYHistory.data, ch.mYHistory.data + 8, 0.0);
    }
    std::fill(mSvfLow.data, mSvfLow.data + mSvfLow.size, 0.0);
    std::fill(mSvfBand.data, mSvfBand.data + mSvfBand.size, 0.0);
    mOscGain = mOscGainTarget;
}

// Sets the coefficients shared by all channels from one set of values. It leaves filter histories
// alone, so it can be called between any two samples of a running block.
void ZYLLadderFilter::design(double f, double s, double r) noexcept
{
    using namespace zyl_ladder;
    r = std::clamp(r, -24.0, 24.0);
    // Share of the oscillator: 0 up to 18 dB, 0.5 at 21 dB, 1 at 24 dB.
    const double k = std::clamp((r - 18.0) / 6.0, 0.0, 1.0);

    // State-variable oscillator: coefficient capped below a quarter of its own rate.
    const double os = mOversampled ? 2.0 : 1.0;
    const double rho = f / (mSampleRate * os);
    // The constant equals pi * 0.2475, so the angle does not jump where the cap sets in.
    const double angle = rho > 0.2475 ? 0.7775441817634738 : pi * rho;
    mSvfF = 2.0 * std::sin(angle);
    const double d0 = k < 1.0 ? 2.0 / std::pow(10.0, 4.5 * k) : 0.0;
    // Damping falls from 2 at k = 0 to about 0.011 at k = 0.5 and to 0 at k = 1, where the
    // oscillation sustains itself. The middle term is the stability bound of this integrator form;
    // at the capped mSvfF of about 1.40 it limits the damping to about 0.72.
    mSvfQ = std::min({d0, 2.0 / mSvfF - 0.5 * mSvfF, 2.0});
    mOscAmount = k;
    mOscGainTarget = k > 0.0 ? oscInputGain : 0.0;
    // An input gain that is still fading keeps the oscillator running after k has returned to 0;
    // process stops it once the gain has reached 0.
    if (k > 0.0 || mOscGain > 0.0)
        mOscRunning = true;

    // Resonance law.
    const double a = std::abs(r);
    const double p = resonanceShape(a);
    const double g = cornerRatio(p);
    const double fc = mHighPass ? f / g : f * g;
    const double q = peakQ(p, r < 0.0);
    const double loss = sectionLossDb(g);
    const double sign = r > 0.0 ? 1.0 : (r < 0.0 ? -1.0 : 0.0);
    // Raises the peak by what the slope sections take away, in proportion to the resonance. With a
    // loss of 3 dB, s = 2 and r = 12 this is 12 + 6 * 0.5 = 15 dB, and r = -12 gives -15 dB.
    const double gainDb = (a + std::max(loss * s, 0.0) * std::min(std::max(a / 24.0, 0.0), 1.0)) * sign;

    // First-order sections (bilinear, prewarped).
    double fcc = std::min(fc, mSampleRate * 0.5 * 0.99);
    // The high-pass is a low-pass mirrored about a quarter of the sample rate: at 48 kHz a 1 kHz
    // corner is designed at 23 kHz, and flipping the signs of b1 and a1 below moves it back to 1
    // kHz. The 0.99 limit keeps the tangent finite and the mirrored corner above 0.
    if (mHighPass)
        fcc = mSampleRate / 2.0 - fcc;
    const double kk = std::tan(pi * fcc / mSampleRate);
    const double pp = (1.0 - kk) / (1.0 + kk);
    const double g1 = (1.0 - pp) / 2.0;
    mOnePoleB0 = g1;
    mOnePoleB1 = mHighPass ? -g1 : g1;
    mOnePoleA1 = mHighPass ? pp : -pp;

    // Resonance peak.
    if (gainDb != 0.0)
    {
        ZYLBiquadCoefGen<double>::getCoefsForSpecs(mPeakCoefs, mSampleRate, std::min(f, mSampleRate * 0.5 * 0.99),
                                                   gainDb, q, 0.0, ZYLBiquadCoefGen<double>::Peak, false);
        const auto& c = mPeakCoefs[0];
        // The section takes b0, b1, b2, a1, a2 with a0 equal to 1, hence the division.
        const double norm[5] = {c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0};
        for (auto& ch : mChannels)
        {
            // Also wakes a peak that had gone idle, so that the processing loops run it again.
            ch.mPeakState = 0;
            ch.mPeak.setCoefficients(1, norm);
        }
    }
    else
    {
        static constexpr double flat[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
        for (auto& ch : mChannels)
        {
            // State 1 and not 2, because the delays may still hold the tail of an earlier peak;
            // settlePeak decides when it is gone.
            ch.mPeakState = 1;
            ch.mPeak.setCoefficients(1, flat);
        }
    }

    // Slope weights.
    double* w = mSlopeWeights.data;
    if (s >= 0.0)
    {
        // Blends the outputs after j sections: s = 1.33 gives w[1] = 0.44 and w[2] = 0.56 with all
        // others 0, and s = 8 leaves only w[8] = 1. The weights add up to 1, so the level is kept
        // where the sections pass everything.
        for (int j = 0; j <= 8; ++j)
            w[j] = slopeBasis(s - j + 1.0);
    }
    else
    {
        const double beta = -6.0 * s;
        w[0] = 0.0;
        // Spreads the boost over shelves of at most 6 dB each. s = -1.5 is 9 dB: w[1] is 0.995 for
        // 6 dB, w[2] is 0.41 for the remaining 3 dB, and the rest clamp to 0.
        for (int j = 1; j <= 8; ++j)
            w[j] = std::max(std::exp(std::min(beta - 6.0 * (j - 1), 6.0) * dbToNeper) - 1.0, 0.0);
    }
    mDesignSlope = s;
}

// Advances one channel by one sample. The order matters: low moves first from the old band, then
// band moves using the new low, and the stability bound in design belongs to this order.
double ZYLLadderFilter::oscillatorStep(unsigned int c, double v) noexcept
{
    double& low = mSvfLow.data[c];
    double& band = mSvfBand.data[c];
    low += mSvfF * band;
    band += mSvfF * (v - mSvfQ * band - low);
    double o = band;
    if (mOversampled)
    {
        // A second step on the same input makes up the doubled rate. The two band values are
        // added, and the single-step case doubles its one value, so both come out at the same
        // level.
        low += mSvfF * band;
        band += mSvfF * (v - mSvfQ * band - low);
        o += band;
    }
    else
        o = 2.0 * band;
    // The soft limit that holds a self-oscillation at a steady level.
    band = double(std::atan(float(band * 1.000083723939945)));
    return mOscAmount * oscOutputGain * o;
}

// Runs one sample through the structure chosen by the sign of s, with the weights from the last
// design. s must therefore be the slope that design was given.
double ZYLLadderFilter::slopeStep(PerChannel& ch, double x, double s) noexcept
{
    double* xh = ch.mXHistory.data;
    double* yh = ch.mYHistory.data;
    const double* w = mSlopeWeights.data;
    auto section = [&](int j, double in) {
        const double y = mOnePoleB0 * in + mOnePoleB1 * xh[j] - mOnePoleA1 * yh[j];
        xh[j] = in;
        yh[j] = y;
        return y;
    };
    if (s > 0.0)
    {
        double y = x, sum = w[0] * x;
        // Every section runs even where its weight is 0, which keeps the histories current, so a
        // moving slope can bring a section in without a jump.
        for (int j = 1; j <= 8; ++j)
        {
            y = section(j - 1, y);
            sum += w[j] * y;
        }
        ch.mSlopeActive = true;
        return sum;
    }
    if (s < 0.0)
    {
        for (int j = 1; j <= 8; ++j)
            x = x + w[j] * (x - section(j - 1, x));
        ch.mSlopeActive = true;
        return x;
    }
    // At slope 0 the histories are wiped once, and the flag saves doing it on each sample. A later
    // slope then starts from zero and not from old samples.
    if (ch.mSlopeActive)
    {
        std::fill(xh, xh + 8, 0.0);
        std::fill(yh, yh + 8, 0.0);
        ch.mSlopeActive = false;
    }
    return x;
}

void ZYLLadderFilter::slopeBlock(PerChannel& ch, double* x, unsigned int n, double s) noexcept
{
    if (s == 0.0)
    {
        // Called only to clear the histories; its result is dropped and the samples stay as they
        // are.
        slopeStep(ch, 0.0, 0.0);
        return;
    }
    for (unsigned int i = 0; i < n; ++i)
        x[i] = slopeStep(ch, x[i], s);
}

void ZYLLadderFilter::slopeBlockPair(PerChannel& a, PerChannel& b, double* xa, double* xb, unsigned int n,
                                     double s) noexcept
{
    // The test also sends a NaN slope to the scalar route. The same channel passed twice must not
    // share the lanes, since each would keep its own copy of one history.
    if (!(s > 0.0 || s < 0.0) || &a == &b)
    {
        slopeBlock(a, xa, n, s);
        slopeBlock(b, xb, n, s);
        return;
    }
    // Lane 0 channel a, lane 1 channel b; every lane rounds each product and sum as slopeStep does.
    __m128d xh[8], yh[8], w[9];
    for (int j = 0; j < 8; ++j)
    {
        xh[j] = _mm_set_pd(b.mXHistory.data[j], a.mXHistory.data[j]);
        yh[j] = _mm_set_pd(b.mYHistory.data[j], a.mYHistory.data[j]);
    }
    for (int j = 0; j <= 8; ++j)
        w[j] = _mm_set1_pd(mSlopeWeights.data[j]);
    const __m128d b0 = _mm_set1_pd(mOnePoleB0), b1 = _mm_set1_pd(mOnePoleB1), a1 = _mm_set1_pd(mOnePoleA1);
    // y = b0 in + b1 x[-1] - a1 y[-1], as ((b0 in) + (b1 x[-1])) - (a1 y[-1]).
    const auto section = [&](int j, __m128d in)
    {
        const __m128d y = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(b0, in), _mm_mul_pd(b1, xh[j])), _mm_mul_pd(a1, yh[j]));
        xh[j] = in;
        yh[j] = y;
        return y;
    };
    if (s > 0.0)
        for (unsigned int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_set_pd(xb[i], xa[i]);
            __m128d y = x, sum = _mm_mul_pd(w[0], x);
            for (int j = 1; j <= 8; ++j)
            {
                y = section(j - 1, y);
                sum = _mm_add_pd(sum, _mm_mul_pd(w[j], y));
            }
            _mm_store_sd(xa + i, sum);
            _mm_storeh_pd(xb + i, sum);
        }
    else
        for (unsigned int i = 0; i < n; ++i)
        {
            __m128d x = _mm_set_pd(xb[i], xa[i]);
            // Sections whose weight is 0 are still computed here, as in slopeStep, so that the
            // histories agree with it.
            for (int j = 1; j <= 8; ++j)
                x = _mm_add_pd(x, _mm_mul_pd(w[j], _mm_sub_pd(x, section(j - 1, x))));
            _mm_store_sd(xa + i, x);
            _mm_storeh_pd(xb + i, x);
        }
    // Stores the histories back, so the next block may continue through slopeStep or with another
    // pairing.
    for (int j = 0; j < 8; ++j)
    {
        _mm_store_sd(a.mXHistory.data + j, xh[j]);
        _mm_storeh_pd(b.mXHistory.data + j, xh[j]);
        _mm_store_sd(a.mYHistory.data + j, yh[j]);
        _mm_storeh_pd(b.mYHistory.data + j, yh[j]);
    }
    a.mSlopeActive = b.mSlopeActive = true;
}

void ZYLLadderFilter::settlePeak(PerChannel& ch) noexcept
{
    // A flat peak runs until what it still holds has died away, then rests.
    if (ch.mPeakState != 1)
        return;
    double d[2] = {0.0, 0.0};
    ch.mPeak.getDelays(d);
    if (std::abs(d[0]) + std::abs(d[1]) < 1e-9)
        ch.mPeakState = 2;
}

void ZYLLadderFilter::processResting(ZYLAudioBuffer<double>* buffer, unsigned int numChannels, unsigned int n,
                                     double s) noexcept
{
    // The oscillators go first because they are fed from the unfiltered input, which the peaks
    // overwrite in place.
    for (unsigned int c = 0; c < numChannels; ++c)
    {
        double* x = buffer->mChannels[c];
        if (mOscRunning)
        {
            double* in = mOscInput.data;
            for (unsigned int i = 0; i < n; ++i)
            {
                if (mOscGain != mOscGainTarget)
                {
                    mOscGain = (mOscGain - mOscGainTarget) * mOscSmoothing + mOscGainTarget;
                    // The snap makes the gain land exactly on its target; process compares it with
                    // 0.0 before it stops the oscillator.
                    if (std::abs(mOscGain - mOscGainTarget) < 1e-6)
                        mOscGain = mOscGainTarget;
                }
                in[i] = x[i] * mOscGain;
            }
            double* out = mOscBuffer.mChannels[c];
            for (unsigned int i = 0; i < n; ++i)
                out[i] = oscillatorStep(c, in[i]);
            mOscOutput = true;
        }
    }
    // The peaks, then the slope sections, two channels at a time: each channel's depend on its
    // own samples only.
    unsigned int c = 0;
    for (; c + 1 < numChannels; c += 2)
    {
        auto &a = mChannels[c], &b = mChannels[c + 1];
        // The joint call would also run an idle peak, so it is used only when both are awake.
        if (a.mPeakState != 2 && b.mPeakState != 2)
            a.mPeak.processPair(b.mPeak, buffer->mChannels[c], buffer->mChannels[c + 1], n);
        else
        {
            if (a.mPeakState != 2)
                a.mPeak.process(buffer->mChannels[c], n);
            if (b.mPeakState != 2)
                b.mPeak.process(buffer->mChannels[c + 1], n);
        }
        settlePeak(a);
        settlePeak(b);
    }
    if (c < numChannels && mChannels[c].mPeakState != 2)
    {
        mChannels[c].mPeak.process(buffer->mChannels[c], n);
        settlePeak(mChannels[c]);
    }
    c = 0;
    for (; c + 1 < numChannels; c += 2)
        slopeBlockPair(mChannels[c], mChannels[c + 1], buffer->mChannels[c], buffer->mChannels[c + 1], n, s);
    if (c < numChannels)
        slopeBlock(mChannels[c], buffer->mChannels[c], n, s);
}

// Must follow the gain ramp's own step for the block, since it looks at the gain's output. A later
// block longer than n is not covered and takes the full route again.
void ZYLLadderFilter::keepIdle(unsigned int numChannels, unsigned int n) noexcept
{
    const bool settled = mGainRamp->mOutput == 1.0 && mGainRamp->vRampChangesNothing(n) &&
                         mFreqRamp->vRampChangesNothing(n) && mSlopeRamp->vRampChangesNothing(n) &&
                         mResoRamp->vRampChangesNothing(n) && !mFreqRamp->mChanged && !mSlopeRamp->mChanged &&
                         !mResoRamp->mChanged;
    mIdleLimit = settled ? n : 0;
    mIdleChannels = numChannels;
}

void ZYLLadderFilter::process(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    // mOscInput was sized from blockSize, so longer requests are cut to what the buffers hold.
    n = std::min(n, mOscInput.size);
    // Cleared before the early returns, so the owner does not add a previous block's mOscBuffer
    // again.
    mOscOutput = false;
    if (n == 0)
        return;
    const unsigned int numChannels = std::min<unsigned int>(buffer->mNumChannels, unsigned(mChannels.size()));
    // Idle and untouched since an idle block: this one would change nothing either.
    if (n <= mIdleLimit && numChannels == mIdleChannels)
        return;
    // Withdrawn while this block runs; keepIdle grants it anew at the end if the block turns out
    // idle.
    mIdleLimit = 0;
    mFreqRamp->vRamp(n);
    mSlopeRamp->vRamp(n);
    mResoRamp->vRamp(n);

    bool idleBlock = false;
    // mChanged catches a value that landed at once, which isEasing alone would miss and which
    // still needs a design.
    const bool moving = mFreqRamp->isEasing() || mSlopeRamp->isEasing() || mResoRamp->isEasing()
                        || mFreqRamp->mChanged || mSlopeRamp->mChanged || mResoRamp->mChanged;
    if (moving)
    {
        mFreqRamp->mChanged = mSlopeRamp->mChanged = mResoRamp->mChanged = false;
        const double* freq = mFreqRamp->mBuffer.data;
        const double* slope = mSlopeRamp->mBuffer.data;
        const double* reso = mResoRamp->mBuffer.data;
        const bool freqMoves = mFreqRamp->isEasing(), slopeMoves = mSlopeRamp->isEasing(),
                   resoMoves = mResoRamp->isEasing();
        // A setting that landed at once (a new or reset filter's first block) designs once: the
        // design depends on its three values alone, and nothing in the loop changes what it sets.
        const bool easing = freqMoves || slopeMoves || resoMoves;
        if (!easing)
            design(mFreqRamp->mOutput, mSlopeRamp->mOutput, mResoRamp->mOutput);
        for (unsigned int i = 0; i < n; ++i)
        {
            // A ramp that is not easing contributes its single output value and its buffer is not
            // read.
            const double s = slopeMoves ? slope[i] : mSlopeRamp->mOutput;
            if (easing)
                design(freqMoves ? freq[i] : mFreqRamp->mOutput, s, resoMoves ? reso[i] : mResoRamp->mOutput);
            for (unsigned int c = 0; c < numChannels; ++c)
            {
                double x = buffer->mChannels[c][i];
                double osc = 0.0;
                if (mOscRunning)
                {
                    mOscGain = (mOscGain - mOscGainTarget) * mOscSmoothing + mOscGainTarget;
                    osc = oscillatorStep(c, x * mOscGain);
                    mOscOutput = true;
                }
                // Written even when the oscillator is off: design may start it in the middle of a
                // block, and the frames before that must hold 0.
                mOscBuffer.mChannels[c][i] = osc;
                auto& ch = mChannels[c];
                if (ch.mPeakState != 2)
                    ch.mPeak.processSample(&x);
                buffer->mChannels[c][i] = slopeStep(ch, x, s);
            }
        }
    }
    else
    {
        const double s = mSlopeRamp->mOutput;
        // Stops only when amount, target and gain are all exactly 0. The state is cleared so that
        // a later start does not begin from an old oscillation.
        if (mOscRunning && mOscAmount == 0.0 && mOscGainTarget == 0.0 && mOscGain == 0.0)
        {
            mOscRunning = false;
            std::fill(mSvfLow.data, mSvfLow.data + mSvfLow.size, 0.0);
            std::fill(mSvfBand.data, mSvfBand.data + mSvfBand.size, 0.0);
            mOscGain = mOscGainTarget;
        }
        // With the oscillator stopped, every peak idle and no slope section holding state, the
        // resting pass would leave every sample and state as it is: most ladders rest so.
        bool idle = !mOscRunning && s == 0.0;
        // One peak still decaying or one slope history not yet wiped is enough to require the
        // resting pass.
        for (unsigned int c = 0; c < numChannels; ++c)
            idle = idle && mChannels[c].mPeakState == 2 && !mChannels[c].mSlopeActive;
        if (!idle)
            processResting(buffer, numChannels, n, s);
        idleBlock = idle;
    }

    // Advanced in idle blocks too, so that a compensation gain still on its way reaches its
    // destination. It scales only the buffer; mOscBuffer is left as it is.
    mGainRamp->vRamp(n);
    if (mGainRamp->isEasing())
    {
        for (unsigned int c = 0; c < numChannels; ++c)
            wrapper->vMul(mGainRamp->mBuffer.data, buffer->mChannels[c], n);
    }
    else if (mGainRamp->mOutput != 1.0)
    {
        for (unsigned int c = 0; c < numChannels; ++c)
            wrapper->vsMul(buffer->mChannels[c], mGainRamp->mOutput, buffer->mChannels[c], n);
    }
    if (idleBlock)
        keepIdle(numChannels, n);
}
