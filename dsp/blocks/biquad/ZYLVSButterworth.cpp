// Variable-slope Butterworth: two smoothed cascades of neighbouring orders and an eased blend weight.
#include "dsp/blocks/biquad/ZYLVSButterworth.h"

#include "dsp/vector/ZYLSIMDWrapper.h"
#include "platform/ipp/BiquadIir.h"

#include <algorithm>
#include <cmath>

namespace
{
// Two second-order sections are enough for a fourth-order response.
constexpr unsigned int sectionsPerCascade = 2;
constexpr double weightRatePerSecond = 6.666666666666667; // full 0-to-1 travel in 0.15 s
} // namespace

ZYLVSButterworth<double>::ZYLVSButterworth(unsigned int numChannels, unsigned int blockSize, double sampleRate,
                                           ZYLResetter& resetter)
    : mFilterA(std::make_unique<ZYLBiquadM<double>>(numChannels, sectionsPerCascade, blockSize, sampleRate, true)),
      mFilterB(std::make_unique<ZYLBiquadM<double>>(numChannels, sectionsPerCascade, blockSize, sampleRate, true)),
      mScratch(blockSize, true), mScratchSecond(blockSize, true), mWeightRamp(std::make_unique<ZYLEasingFloat<double>>(blockSize, sampleRate)),
      mNumChannels(numChannels)
{
    mWeightRamp->mRange = 1.0;
    // At 48000 Hz this is about 0.000139 per sample.
    mWeightRamp->mRate = weightRatePerSecond / sampleRate;
    mWeightRamp->mJumpToNext = true;
    // Keeps direct pointers to the A and B cascades of the first two channels for
    // processTwoChannelsInFull, so the filters must not be replaced after construction. A mono
    // filter fills one entry.
    for (unsigned int c = 0; c < std::min(numChannels, 2u); ++c)
        mFirstChannels[c] = {&(*mFilterA)[c], &(*mFilterB)[c]};
    // A reset clears the filter states but leaves the blend weight and the designs as they are.
    resetter.addCallback([this] { clear(); });
    clear();
}

// Redesigns a cascade only when type, order or frequency differs from what it holds, and returns
// whether it did, so that setFromSpecs can tell a real change from a repeat.
bool ZYLVSButterworth<double>::design(ZYLBiquadM<double>& filter, Design& held, unsigned int order,
                                      double frequencyHz) noexcept
{
    // Without channels there is no filter[0] to design.
    if (mNumChannels == 0)
        return false;
    if (held.valid && held.type == mType && held.order == order && held.frequencyHz == frequencyHz)
        return false;
    held = {true, mType, order, frequencyHz};
    ZYLBiquad<double>& first = filter[0];
    first.clearCoefs();
    first.addCoefsForSpecs(mType, frequencyHz, 0.0, 0.0, double(order), false);
    // The design is worked out once on channel 0 and copied, so the channels share identical
    // coefficients.
    for (unsigned int c = 1; c < mNumChannels; ++c)
        filter[c].copyCoefsFrom(first);
    return true;
}

// Splits a fractional order into two neighbouring whole orders and cascade A's weight. Cascade A
// always takes the even order, so crossing a whole number redesigns the cascade whose weight is
// near 0. The third argument is ignored.
void ZYLVSButterworth<double>::setFromSpecs(double frequencyHz, double order, double) noexcept
{
    // Written as a negated comparison so that NaN becomes 0 along with negative orders.
    if (!(order >= 0.0))
        order = 0.0;
    // At or above mMaxOrder the base stays one below it and the fraction is limited to 1, which
    // gives the highest order full weight.
    const double c = order < double(mMaxOrder) ? std::trunc(order) : double(mMaxOrder - 1);
    const double frac = std::min(order - c, 1.0);
    const auto whole = unsigned(c);
    double weightA;
    if (whole % 2 == 0)
    {
        mOrderA = whole;
        mOrderB = whole + 1;
        // Order 2.25 runs A at order 2 and B at order 3, with a weight of 0.75 for A.
        weightA = 1.0 - frac;
    }
    else
    {
        mOrderA = whole + 1;
        mOrderB = whole;
        // Order 3.25 runs A at order 4 and B at order 3, with a weight of 0.25 for A.
        weightA = frac;
    }
    // The same design and weight again (the owner sets them whenever its settings move) leave the
    // filter as it was, and a rest it keeps.
    const bool weightMoves =
        weightA != mWeightRamp->mCurrent || mWeightRamp->isEasing() || mWeightRamp->mJumpToNext;
    // Both results are stored before they are combined, because calling design() inside the ||
    // below could skip cascade B.
    const bool redesignedA = design(*mFilterA, mDesignA, mOrderA, frequencyHz);
    const bool redesignedB = design(*mFilterB, mDesignB, mOrderB, frequencyHz);
    mWeightRamp->setDestWithMinPerc(weightA, 0.0);
    if (weightMoves || redesignedA || redesignedB)
        touch();
}

// Runs one channel. The weight ramp is shared and moves on channel 0 alone, so a block must start
// with channel 0 and use the same n for the others, which reuse its row.
void ZYLVSButterworth<double>::process(double* x, unsigned int channel, unsigned int n) noexcept
{
    touch();
    n = std::min(n, mScratch.size);
    if (n == 0 || channel >= mNumChannels)
        return;
    if (channel == 0)
        mWeightRamp->vRamp(n);

    double* scratch = mScratch.data;
    // Both cascades need the same input, and cascade A overwrites x in place.
    std::copy_n(x, n, scratch);
    (*mFilterA)[channel].processPair((*mFilterB)[channel], x, scratch, n);
    blend(x, scratch, n);
}

// Filters one channel of two filters together, x with this one and y with the other. As in
// process(), channel 0 has to come first in each block.
void ZYLVSButterworth<double>::processWith(ZYLVSButterworth& other, double* x, double* y,
                                           unsigned int channel, unsigned int n) noexcept
{
    touch();
    other.touch();
    // Pairing a filter with itself would run the same cascades twice in one call, and process()
    // does its own clamping of long blocks and skipping of bad channels, so such cases go there.
    if (&other == this || n == 0 || n > mScratch.size || n > other.mScratch.size || channel >= mNumChannels ||
        channel >= other.mNumChannels)
    {
        process(x, channel, n);
        other.process(y, channel, n);
        return;
    }
    if (channel == 0)
    {
        mWeightRamp->vRamp(n);
        other.mWeightRamp->vRamp(n);
    }
    std::copy_n(x, n, mScratch.data);
    std::copy_n(y, n, other.mScratch.data);
    (*mFilterA)[channel].processTwoPairs((*mFilterB)[channel], (*other.mFilterA)[channel],
                                         (*other.mFilterB)[channel], x, mScratch.data, y, other.mScratch.data,
                                         n);
    blend(x, mScratch.data, n);
    other.blend(y, other.mScratch.data, n);
}

void ZYLVSButterworth<double>::processWith(ZYLVSButterworth& other, double* const* x, double* const* y,
                                           unsigned int channels, unsigned int n) noexcept
{
    // At rest, as most blocks are: what the full block below comes to, without its checks and the
    // ramps' calls that would change nothing.
    if (channels == 2 && n > 0 && restsWith(other, n))
    {
        // Each channel takes four lanes: this filter's A and B, then the partner's A and B. The B
        // outputs therefore sit at 4 * c + 1 and 4 * c + 3, where the blends below read them.
        double* signals[8] = {x[0], mScratch.data,       y[0], other.mScratch.data,
                              x[1], mScratchSecond.data, y[1], other.mScratchSecond.data};
        iir::filterBiquadFourPairsKept(signals, int(n), mKept.pack, true);
        for (unsigned int c = 0; c < 2; ++c)
        {
            if (mStillBlends)
                blend(x[c], signals[4 * c + 1], n);
            if (mStillPartnerBlends)
                other.blend(y[c], signals[4 * c + 3], n);
        }
        return;
    }
    if (channels != 2 || &other == this || n == 0 || n > mScratch.size || n > other.mScratch.size ||
        mNumChannels < 2 || other.mNumChannels < 2)
    {
        // Channels go in ascending order so that channel 0 moves the ramps before the others read
        // them.
        for (unsigned int c = 0; c < channels; ++c)
            processWith(other, x[c], y[c], c, n);
        return;
    }
    processTwoChannelsInFull(other, x, y, n);
}

void ZYLVSButterworth<double>::processTwoChannelsInFull(ZYLVSButterworth& other, double* const* x,
                                                        double* const* y, unsigned int n) noexcept
{
    // Both filters are touched before any state changes, so a rest recorded earlier does not
    // outlive this block.
    touch();
    other.touch();
    mWeightRamp->vRamp(n);
    other.mWeightRamp->vRamp(n);
    double* scratch[2] = {mScratch.data, mScratchSecond.data};
    double* otherScratch[2] = {other.mScratch.data, other.mScratchSecond.data};
    ZYLBiquad<double>* cascades[8];
    double* signals[8];
    // Cascade B of each filter takes cascade A's input, which the call reads for both.
    for (unsigned int c = 0; c < 2; ++c)
    {
        ZYLBiquad<double>* four[4] = {mFirstChannels[c][0], mFirstChannels[c][1], other.mFirstChannels[c][0],
                                      other.mFirstChannels[c][1]};
        double* lanes[4] = {x[c], scratch[c], y[c], otherScratch[c]};
        // Channel 0 fills entries 0 to 3 and channel 1 entries 4 to 7, the same lane order
        // processWith uses at rest.
        std::copy_n(four, 4, cascades + 4 * c);
        std::copy_n(lanes, 4, signals + 4 * c);
    }
    ZYLBiquad<double>::processFourPairs(cascades, signals, n, &mKept, true);
    // A weight resting at 1 keeps cascade A's output as it is, as blend() would.
    const bool blendsX = !restsOnA(), blendsY = !other.restsOnA();
    for (unsigned int c = 0; c < 2; ++c)
    {
        if (blendsX)
            blend(x[c], scratch[c], n);
        if (blendsY)
            other.blend(y[c], otherScratch[c], n);
    }
    // The next blocks rest while nothing changes either filter: the weights' calls would change
    // nothing and the eight cascades would go straight to their kept pack.
    if (mWeightRamp->vRampChangesNothing(n) && other.mWeightRamp->vRampChangesNothing(n) &&
        ZYLBiquad<double>::fourPairsRestOn(cascades, n, mKept))
    {
        mStillFrames = n;
        mStillPartner = &other;
        // Taken after other.touch() above, so a count that has moved since then shows that the
        // partner was touched after this block.
        mStillPartnerTouches = other.mTouches;
        mStillBlends = blendsX;
        mStillPartnerBlends = blendsY;
    }
}

// Both conditions matter: a ramp that is still easing may start its row at 1 and then leave it.
bool ZYLVSButterworth<double>::restsOnA() const noexcept
{
    return !mWeightRamp->isEasing() && mWeightRamp->mBuffer.data[0] == 1.0;
}

// Expects cascade A's output in x and B's in scratch, and writes the mix to x. The weight row must
// already have been advanced for this block.
void ZYLVSButterworth<double>::blend(double* x, const double* scratch, unsigned int n) noexcept
{
    if (mWeightRamp->isEasing())
    {
        wrapper->vCrossfade(x, scratch, mWeightRamp->mBuffer.data, x, n);
        return;
    }
    // A resting weight is the same for the whole block. At 1, x already holds the result; at 0,
    // B's output replaces it; at 0.75 with A = 2 and B = 1 the mix is 1.75.
    const double w = mWeightRamp->mBuffer.data[0];
    if (w == 0.0)
        std::copy_n(scratch, n, x);
    else if (w != 1.0)
        for (unsigned int i = 0; i < n; ++i)
            x[i] = scratch[i] + w * (x[i] - scratch[i]);
}

void ZYLVSButterworth<double>::clear() noexcept
{
    // Clearing changes the delays the cascades run from, so a recorded rest must not carry on past
    // it.
    touch();
    mFilterA->clear();
    mFilterB->clear();
}
