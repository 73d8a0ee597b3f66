// Smoothed-description biquad: eased frequency (log domain), gain, Q and order; per-sample redesign
// with linear coefficient interpolation while easing, block cascade when settled. Before its first
// description it can blend two neighbouring orders (dual mode); the first type change ends that.
#include "dsp/blocks/biquad/ZYLBiquadS.h"

#include "dsp/vector/ZYLSIMDWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// This is ln 100, so at 48000 Hz and 0.5 s the frequency ramp's rate is 4.605 / 24000, about
// 0.000192 in log frequency per sample.
constexpr double lnHundred = 4.605170185988092;
// This is ln(16 + 1). The order ramp works on ln(order + 1), as processDual takes 1 off its
// exponential, so the span stands for orders 0 to 16.
constexpr double lnSeventeen = 2.833213344056216;

// Builds a ramp whose rate covers range in the given number of seconds. With exponential set,
// destinations are given as logarithms while the values read from mBuffer are already converted
// back, which is why setFromSpecs passes a log frequency and the designs read Hz.
std::unique_ptr<ZYLEasingFloat<double>> makeRamp(unsigned int blockSize, double sampleRate, double range,
                                                 double seconds, bool exponential)
{
    auto ramp = std::make_unique<ZYLEasingFloat<double>>(blockSize, sampleRate);
    ramp->mRange = range;
    ramp->mRate = range / (seconds * sampleRate);
    if (exponential)
        ramp->addPostEaseFunction(ZYLEasingFloat<double>::Exp);
    // The first destination is taken at once, as there is no earlier value to ease from.
    ramp->mJumpToNext = true;
    return ramp;
}

// Coefficients are held as b0, b1, b2, a1, a2 with a0 divided out, so a one followed by four zeros
// gives y = x.
void setPassThrough(double* c) noexcept
{
    c[0] = 1.0;
    c[1] = c[2] = c[3] = c[4] = 0.0;
}
} // namespace

// mSpecCoefs gets exactly one element. The generator never resizes its list, so this caps each
// design at one section, matching the five coefficients and the one-section cascades made below.
ZYLBiquadS<double>::ZYLBiquadS(unsigned int numChannels, unsigned int blockSize, double sampleRate,
                               ZYLResetter& resetter)
    : mNumChannels(numChannels), mBlockSize(blockSize), mSampleRate(sampleRate), mOrders(blockSize, true),
      mWeights(blockSize, true), mScratchBuffer(std::make_unique<ZYLAudioBuffer<double>>(numChannels, blockSize)),
      mFreqRamp(makeRamp(blockSize, sampleRate, lnHundred, 0.5, true)),
      mGainRamp(makeRamp(blockSize, sampleRate, 18.0, 0.5, false)),
      mQRamp(makeRamp(blockSize, sampleRate, 18.0, 0.5, false)),
      mOrderRamp(makeRamp(blockSize, sampleRate, lnSeventeen, 1.0, true)),
      mSpecCoefs(1, CoefGen::BiquadCoefs{1.0, 0.0, 0.0, 1.0, 0.0, 0.0})
{
    // The ramp holds ln(order + 1), so a floor of 0 keeps the eased order from going below 0.
    mOrderRamp->mLowerBound = 0.0;
    mOrderRamp->mHasLowerBound = true;
    // Both designs are built because the filter starts in dual mode, where A and B run side by
    // side.
    for (BiquadStruct* d : {&mDesignA, &mDesignB})
    {
        d->mVectorized.reserve(numChannels);
        d->mScalar.reserve(numChannels);
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            d->mVectorized.emplace_back(1u);
            d->mScalar.emplace_back(1u);
        }
        d->mSectionCoefs.allocateArray(5);
        setPassThrough(d->mSectionCoefs.data);
    }
    // The callbacks keep a plain this pointer, so the filter must stay at its address for as long
    // as the resetter may call them.
    resetter.addCallback([this] { clear(); });
    resetter.addCallback([this] { setToJumpToNext(); });
    clear();
    setToJumpToNext();
}

void ZYLBiquadS<double>::setFromSpecs(double frequencyHz, double gainDb, double q, double order,
                                      ZYLBiquadType type) noexcept
{
    (void)order; // the target order is always 0: only design A's integer order runs after this call
    // Repeating the current description must not set mUpdating again, or a settled filter would
    // leave its block cascade. The target type starts at 13, which is no response type, so the
    // first real description gets past this test.
    if (frequencyHz == mTargetFreq && gainDb == mTargetGain && q == mTargetQ && mTargetOrder == 0.0 &&
        int32_t(type) == mTargetType)
        return;

    const bool typeChanged = int32_t(type) != mTargetType;
    mTargetFreq = frequencyHz;
    mTargetGain = gainDb;
    mTargetQ = q;
    mTargetOrder = 0.0;
    mTargetType = int32_t(type);
    // The floor of 1 Hz keeps the logarithm finite and at least 0: a request for 0 Hz gives ln 1 =
    // 0, which eases towards 1 Hz.
    const double logFreq = std::log(std::max(frequencyHz, 1.0));

    if (!typeChanged)
    {
        mFreqRamp->setDestWithMinPerc(logFreq, 0.0);
        mGainRamp->setDestWithMinPerc(gainDb, 0.0);
        mQRamp->setDestWithMinPerc(q, 0.0);
        mOrderRamp->setDestWithMinPerc(0.0, 0.0);
        // A settled filter has its live delays in the block cascades, so they move to the
        // per-sample ones. If an ease is already running, the per-sample delays are the live ones
        // and copying would overwrite them with old states.
        if (!mUpdating)
        {
            // The per-sample path continues the running filter.
            for (BiquadStruct* d : {&mDesignA, &mDesignB})
            {
                // Design B does not run in single mode, so it has no running state to carry over.
                if (d == &mDesignB && !mDual)
                    break;
                for (unsigned int c = 0; c < mNumChannels; ++c)
                    d->mScalar[c].copyDelays(d->mVectorized[c]);
            }
        }
    }
    else
    {
        mFreqRamp->jumpTo(logFreq);
        mGainRamp->jumpTo(gainDb);
        mQRamp->jumpTo(q);
        mOrderRamp->jumpTo(0.0);
        // Delays from another response type would not fit the new one. The block cascades need no
        // clearing here, since handOverToVectorised overwrites design A's delays before they run
        // again.
        for (BiquadStruct* d : {&mDesignA, &mDesignB})
            for (auto& s : d->mScalar)
                s.clear();
        // Nothing in the class sets this back to true, so from here on design A runs alone.
        mDual = false;
    }
    mUpdating = true;
    // A description that lands at once (the first, the first after a reset, a new type) is in force
    // from the next sample: its coefficients are made now, so that the per-sample path does not
    // glide in from the coefficients before it over its first update period. A fresh filter and one
    // that was reset then run the same coefficients.
    if (!mFreqRamp->isEasing() && !mGainRamp->isEasing() && !mQRamp->isEasing() && !mOrderRamp->isEasing())
        calcAllCoefForSpecs(mFreqRamp->mBuffer.data[0], mGainRamp->mBuffer.data[0], mQRamp->mBuffer.data[0],
                            0.0);
}

// In dual mode a fractional order becomes two neighbouring whole orders and a weight for design A.
// The even order goes to A and the odd one to B, so when the order crosses a whole number, the
// design that changes is the one whose weight is near 0.
void ZYLBiquadS<double>::calcAllCoefForSpecs(double frequencyHz, double gainDb, double q, double order) noexcept
{
    if (!mDual)
    {
        calcCoefForSpecs(mDesignA, frequencyHz, gainDb, q, std::trunc(order));
        return;
    }
    // With mMaxSections at 1, an order of 2 or more gives e = 1 and a fraction limited to 1, so A
    // runs order 2 with full weight.
    const double e = order * 0.5 >= double(mMaxSections) ? double(2 * mMaxSections - 1) : std::trunc(order);
    const double frac = std::min(order - e, 1.0);
    if (std::fmod(e, 2.0) == 0.0)
    {
        calcCoefForSpecs(mDesignA, frequencyHz, gainDb, q, e);
        calcCoefForSpecs(mDesignB, frequencyHz, gainDb, q, e + 1.0);
        // Order 0.25 gives A order 0, B order 1 and a weight of 0.75 for A.
        mWeight = 1.0 - frac;
    }
    else
    {
        calcCoefForSpecs(mDesignA, frequencyHz, gainDb, q, e + 1.0);
        calcCoefForSpecs(mDesignB, frequencyHz, gainDb, q, e);
        // Order 1.25 gives A order 2, B order 1 and a weight of 0.25 for A.
        mWeight = frac;
    }
}

// Redesigns one design for the given values. The response type is read from mTargetType instead of
// a parameter, so that must be set before the call.
void ZYLBiquadS<double>::calcCoefForSpecs(BiquadStruct& d, double frequencyHz, double gainDb, double q,
                                          double order) noexcept
{
    // The comparison is exact, so eased values that have stopped moving cost no further redesign.
    if (frequencyHz == d.mFreq && gainDb == d.mGain && order == d.mOrder && q == d.mQ && mTargetType == d.mType)
        return;
    // States left by another order do not suit the new section. Only the per-sample delays are
    // cleared, as the block cascades receive theirs at the hand-over.
    if (order != d.mOrder)
        for (auto& s : d.mScalar)
            s.clear();

    // If the generator returns no section, as for an unknown type, these values stay and the
    // design passes its input through.
    setPassThrough(d.mSectionCoefs.data);
    d.mNumSections = 1;
    d.mFreq = frequencyHz;
    d.mGain = gainDb;
    d.mQ = q;
    d.mOrder = order;
    d.mType = mTargetType;

    const unsigned int n = CoefGen::getCoefsForSpecs(mSpecCoefs, mSampleRate, frequencyHz, gainDb, q, order,
                                                     ZYLBiquadType(mTargetType), false);
    d.mNumSections = n;
    if (n > 0)
    {
        // The generator's a0 is generally not 1, so it is divided out here: b0 = 1 with a0 = 2 is
        // stored as 0.5.
        const auto& r = mSpecCoefs[0];
        double* c = d.mSectionCoefs.data;
        c[0] = r.b0 / r.a0;
        c[1] = r.b1 / r.a0;
        c[2] = r.b2 / r.a0;
        c[3] = r.a1 / r.a0;
        c[4] = r.a2 / r.a0;
    }
}

// Extra channels in the buffer stay unfiltered, and extra channels in the filter keep their
// states.
unsigned int ZYLBiquadS<double>::channelsOf(const ZYLAudioBuffer<double>* buffer) const noexcept
{
    return std::min<unsigned int>(buffer->mNumChannels, mNumChannels);
}

void ZYLBiquadS<double>::copyToScratch(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    const unsigned int theirs = buffer->mNumChannels;
    if (theirs == 0)
        return;
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        // A mono buffer feeds each scratch channel. Otherwise channels map one to one, and the
        // loop stops where the buffer runs out.
        const unsigned int source = theirs == 1 ? 0 : c;
        if (source >= theirs)
            break;
        std::copy_n(buffer->mChannels[source], n, mScratchBuffer->mChannels[c]);
    }
}

// Gives the block cascades the design's coefficients and the per-sample delays, so that the signal
// continues without a break when mUpdating goes false.
void ZYLBiquadS<double>::handOverToVectorised(BiquadStruct& d) noexcept
{
    const double* k = d.mSectionCoefs.data;
    // When the numerator equals the denominator exactly, the section's response is 1. A tiny
    // rounding difference fails the test and the section is simply run.
    d.mIdentity = d.mNumSections == 1 && k[0] == 1.0 && k[1] == k[3] && k[2] == k[4];
    for (unsigned int c = 0; c < mNumChannels; ++c)
    {
        d.mVectorized[c].setCoefficients(d.mNumSections, d.mSectionCoefs.data);
        d.mVectorized[c].copyDelays(d.mScalar[c]);
    }
}

// mIdentity dates from the last hand-over, so the answer is meaningful only while the filter is
// settled; outside callers should check runsBlockwise() first.
bool ZYLBiquadS<double>::restsAtIdentity(unsigned int channels) const noexcept
{
    // From zero states such a section gives y = 1 x + 0 and new states b1 x - a1 y = 0 and
    // b2 x - a2 y = 0 exactly, sample after sample.
    if (!mDesignA.mIdentity)
        return false;
    for (unsigned int c = 0; c < channels; ++c)
    {
        double d[2];
        mDesignA.mVectorized[c].getDelays(d);
        // Any nonzero state still has a tail to play out, so the skip waits until both delays are
        // exactly zero.
        if (d[0] != 0.0 || d[1] != 0.0)
            return false;
    }
    return true;
}

void ZYLBiquadS<double>::process(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    // The ramp rows and the scratch buffer hold mBlockSize frames, so frames beyond that are left
    // unfiltered.
    n = std::min(n, mBlockSize);
    if (buffer == nullptr || n == 0)
        return;
    if (mDual)
        processDual(buffer, n);
    else
        processSingle(buffer, n);
}

bool ZYLBiquadS<double>::landedOnCoefficientsInForce(const double* freq, const double* gain,
                                                     const double* q) noexcept
{
    // The description's values hold over the block: the per-sample path redesigns them at its first
    // sample and then runs one set of coefficients, the redesigned one (no update period) or, lagging
    // a period behind, the one in force, which it gives again when the description landed on it.
    BiquadStruct& a = mDesignA;
    double before[5];
    std::copy_n(a.mSectionCoefs.data, 5, before);
    calcAllCoefForSpecs(freq[0], gain[0], q[0], 0.0);
    // Comparing bits tells 0.0 from -0.0 and lets a NaN match itself, so equal means the very same
    // coefficients.
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (mUpdateInterval == 0 || std::equal(before, before + 5, a.mSectionCoefs.data, same))
        return true;
    std::copy_n(before, 5, a.mSectionCoefs.data);
    return false;
}

void ZYLBiquadS<double>::processSingle(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    const unsigned int channels = channelsOf(buffer);
    if (!mUpdating)
    {
        if (restsAtIdentity(channels))
            return;
        // Channels in pairs: a lone section is bound by the latency of its own recurrence.
        unsigned int c = 0;
        // Written as c + 1 < channels because channels - 1 would wrap round for zero channels.
        // Three channels run as the pair 0 and 1, then channel 2 alone.
        for (; c + 1 < channels; c += 2)
            mDesignA.mVectorized[c].processPair(mDesignA.mVectorized[c + 1], buffer->mChannels[c],
                                                buffer->mChannels[c + 1], n);
        if (c < channels)
            mDesignA.mVectorized[c].process(buffer->mChannels[c], n);
        return;
    }

    // Read before the ramps advance: a ramp that lands within this block no longer eases
    // afterwards, though its row still holds changing values.
    const bool moving = mFreqRamp->isEasing() || mGainRamp->isEasing() || mQRamp->isEasing();
    mFreqRamp->vRamp(n);
    mGainRamp->vRamp(n);
    mQRamp->vRamp(n);
    const double* freq = mFreqRamp->mBuffer.data;
    const double* gain = mGainRamp->mBuffer.data;
    const double* q = mQRamp->mBuffer.data;
    BiquadStruct& a = mDesignA;
    const uint32_t period = mUpdateInterval;
    // Where one set of coefficients would run over the whole block, the block cascade runs it (the
    // first block after a description landed at once).
    if (!moving && !mFreqRamp->isEasing() && !mGainRamp->isEasing() && !mQRamp->isEasing() &&
        landedOnCoefficientsInForce(freq, gain, q))
    {
        // Cleared before the call below, so that processSingle takes its settled branch and
        // recurses just once.
        mUpdating = false;
        handOverToVectorised(a);
        processSingle(buffer, n);
        return;
    }

    // k runs from 0 to period, so redesigns are period + 1 samples apart: a period of 3 redesigns
    // at samples 0, 4 and 8. It starts over in each block, which puts a redesign on the first
    // sample.
    uint32_t k = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        // With no period there is nothing to glide across: each sample runs the coefficients
        // designed from its own eased values.
        if (period == 0)
        {
            calcAllCoefForSpecs(freq[i], gain[i], q[i], 0.0);
            for (unsigned int c = 0; c < channels; ++c)
            {
                a.mScalar[c].setCoefficients(a.mNumSections, a.mSectionCoefs.data);
                a.mScalar[c].processSample(buffer->mChannels[c] + i);
            }
            continue;
        }
        if (k > period)
            k = 0;
        if (k == 0)
        {
            // The coefficients follow the eased values one period late, moving linearly within it.
            std::copy_n(a.mSectionCoefs.data, 5, a.mPrevCoefs);
            std::copy_n(a.mSectionCoefs.data, 5, a.mInterpCoefs);
            calcAllCoefForSpecs(freq[i], gain[i], q[i], 0.0);
        }
        else
        {
            // With a period of 3, t is 1/4, 2/4 and 3/4, and the next redesign starts from the
            // full target, which completes the line.
            const double t = double(k) / double(period + 1);
            for (int j = 0; j < 5; ++j)
                a.mInterpCoefs[j] = a.mPrevCoefs[j] + t * (a.mSectionCoefs.data[j] - a.mPrevCoefs[j]);
        }
        for (unsigned int c = 0; c < channels; ++c)
        {
            // One section is run even if the design produced none, as its coefficients are then
            // the pass-through values.
            a.mScalar[c].setCoefficients(1, a.mInterpCoefs);
            a.mScalar[c].processSample(buffer->mChannels[c] + i);
        }
        ++k;
    }

    // The switch happens at the end of a block, so a ramp that lands midway still finishes the
    // block sample by sample.
    if (mFreqRamp->isEasing() || mGainRamp->isEasing() || mQRamp->isEasing())
        return;
    mUpdating = false;
    handOverToVectorised(a);
}

// The buffer itself runs through design A and a scratch copy through design B, then the two are
// blended by A's weight.
void ZYLBiquadS<double>::processDual(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
{
    const unsigned int channels = channelsOf(buffer);
    // The copy must come before any filtering, because design A overwrites the buffer in place.
    copyToScratch(buffer, n);
    double* const* copy = mScratchBuffer->mChannels.data();

    if (!mUpdating)
    {
        for (unsigned int c = 0; c < channels; ++c)
        {
            mDesignA.mVectorized[c].process(buffer->mChannels[c], n);
            mDesignB.mVectorized[c].process(copy[c], n);
            double* x = buffer->mChannels[c];
            // This is B + w (A - B): with w = 0.25, A = 2 and B = 1 the result is 1.25.
            for (unsigned int i = 0; i < n; ++i)
                x[i] = copy[c][i] + mWeight * (x[i] - copy[c][i]);
        }
        return;
    }

    mFreqRamp->vRamp(n);
    mGainRamp->vRamp(n);
    mQRamp->vRamp(n);
    mOrderRamp->vRamp(n);
    const double* freq = mFreqRamp->mBuffer.data;
    const double* gain = mGainRamp->mBuffer.data;
    const double* q = mQRamp->mBuffer.data;
    // The ramp delivers order + 1, so 1 is taken off to get the order itself.
    wrapper->vsAdd(mOrderRamp->mBuffer.data, -1.0, mOrders.data, n);

    uint32_t counter = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        if (counter == 0)
            calcAllCoefForSpecs(freq[i], gain[i], q[i], mOrders.data[i]);
        // Coefficients hold still between redesigns here. Intervals 0 and 1 both redesign on each
        // sample, while 4 does so on samples 0, 4 and 8.
        if (++counter >= mUpdateInterval)
            counter = 0;
        // The weight changes along with the designs, so it is recorded per sample for the
        // crossfade after the loop.
        mWeights.data[i] = mWeight;
        for (unsigned int c = 0; c < channels; ++c)
        {
            mDesignA.mScalar[c].setCoefficients(mDesignA.mNumSections, mDesignA.mSectionCoefs.data);
            mDesignB.mScalar[c].setCoefficients(mDesignB.mNumSections, mDesignB.mSectionCoefs.data);
            mDesignA.mScalar[c].processSample(buffer->mChannels[c] + i);
            mDesignB.mScalar[c].processSample(copy[c] + i);
        }
    }
    for (unsigned int c = 0; c < channels; ++c)
        wrapper->vCrossfade(buffer->mChannels[c], copy[c], mWeights.data, buffer->mChannels[c], n);

    if (mFreqRamp->isEasing() || mGainRamp->isEasing() || mQRamp->isEasing() || mOrderRamp->isEasing())
        return;
    mUpdating = false;
    handOverToVectorised(mDesignA);
    handOverToVectorised(mDesignB);
}

// Either set of delays may be the live one, so both are cleared. Coefficients, targets and ramp
// positions stay.
void ZYLBiquadS<double>::clear() noexcept
{
    for (BiquadStruct* d : {&mDesignA, &mDesignB})
    {
        for (auto& v : d->mVectorized)
            v.clear();
        for (auto& s : d->mScalar)
            s.clear();
    }
}

// The next description that differs from the current target then lands at once instead of easing.
void ZYLBiquadS<double>::setToJumpToNext() noexcept
{
    mFreqRamp->setToJumpToNext();
    mGainRamp->setToJumpToNext();
    mQRamp->setToJumpToNext();
    mOrderRamp->setToJumpToNext();
}
