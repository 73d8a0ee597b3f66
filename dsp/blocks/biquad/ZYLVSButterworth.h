// A Butterworth filter of continuously variable order (0 to 4, so 0 to 24 dB per octave): two cascades
// of neighbouring integer orders run side by side and a smoothed weight blends them. At every integer
// order the cascade whose order changes carries weight 0, so the order glides without steps.
#pragma once

#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/vector/ZYLArray.h"

#include <array>
#include <cstdint>
#include <memory>

template <typename T> class ZYLVSButterworth;

template <> class ZYLVSButterworth<double>
{
public:
    using ZYLBiquadType = ZYLBiquadCoefGen<double>::ZYLBiquadType;

    /** Registers clear in the resetter (a reset clears the delays only). */
    ZYLVSButterworth(unsigned int numChannels, unsigned int blockSize, double sampleRate, ZYLResetter& resetter);

    /** Corner in Hz and order 0..4 (fractions allowed; above 4 acts as 4, negative as 0). A changed
        design fades in over 0.15 s inside each cascade (a cascade whose type, order and corner stay
        keeps running untouched); the weight eases over 0.15 s. */
    void setFromSpecs(double frequencyHz, double order, double unused = 0.0) noexcept;

    /** Filters n <= blockSize samples of one channel in place. Call channel 0 first in every block:
        that call advances the weight for all channels. */
    void process(double* samples, unsigned int channel, unsigned int n) noexcept;

    /** process(x, channel, n) here and other.process(y, channel, n), bit for bit; the four cascades
        run as two interleaved pairs where they can. */
    void processWith(ZYLVSButterworth& other, double* x, double* y, unsigned int channel,
                     unsigned int n) noexcept;

    /** processWith(other, x[c], y[c], c, n) for every channel c < channels in turn, bit for bit; two
        channels run their eight cascades together. */
    void processWith(ZYLVSButterworth& other, double* const* x, double* const* y, unsigned int channels,
                     unsigned int n) noexcept;
    /** processWith(other, x, y, 2, n) would run the eight cascades straight from their kept pack
        with both weights resting, as the last such call with other did: nothing changed either
        filter since. */
    bool restsWith(const ZYLVSButterworth& other, unsigned int n) const noexcept
    {
        return n <= mStillFrames && &other == mStillPartner && other.mTouches == mStillPartnerTouches;
    }

    void clear() noexcept;

    /** Response type of both cascades; the owner may change it before setFromSpecs. */
    ZYLBiquadType mType = ZYLBiquadCoefGen<double>::ButterworthHighPass;

    double getWeightDestination() const noexcept { return mWeightRamp->mDest; }
    double getWeight() const noexcept { return mWeightRamp->mOutput; }
    unsigned int getOrderA() const noexcept { return mOrderA; }
    unsigned int getOrderB() const noexcept { return mOrderB; }

private:
    /** The design a cascade holds, so that setting it again starts no fade. */
    struct Design
    {
        bool valid = false;
        ZYLBiquadType type = ZYLBiquadCoefGen<double>::ButterworthHighPass;
        unsigned int order = 0;
        double frequencyHz = 0.0;
    };

    /** Loads the cascades of filter with the design unless held already has it; returns whether it did. */
    bool design(ZYLBiquadM<double>& filter, Design& held, unsigned int order, double frequencyHz) noexcept;
    /** Blends the two cascades' outputs (x from A, b from B) by the weight. */
    void blend(double* x, const double* b, unsigned int n) noexcept;
    /** The weight rests at 1: blend() leaves cascade A's output as it is. */
    bool restsOnA() const noexcept;
    /** Something other than a resting two-channel block with the same partner may have changed the
        filter: a kept rest with or beside it ends. */
    void touch() noexcept
    {
        ++mTouches;
        mStillFrames = 0;
    }
    /** The two-channel block of processWith in full; notes in mStillFrames where the next ones rest. */
    void processTwoChannelsInFull(ZYLVSButterworth& other, double* const* x, double* const* y,
                                  unsigned int n) noexcept;

    std::unique_ptr<ZYLBiquadM<double>> mFilterA;
    std::unique_ptr<ZYLBiquadM<double>> mFilterB;
    ZYLArray<double> mScratch;
    /** Cascade B's output of the second channel when two channels run together. */
    ZYLArray<double> mScratchSecond;
    std::unique_ptr<ZYLEasingFloat<double>> mWeightRamp;
    uint32_t mMaxOrder = 4;
    uint32_t mNumChannels;
    uint32_t mOrderA = 0;
    uint32_t mOrderB = 0;
    Design mDesignA, mDesignB;
    /** Cascades A and B of channels 0 and 1 (null past the channel count), as the two-channel path
        runs them in every block. */
    std::array<std::array<ZYLBiquad<double>*, 2>, 2> mFirstChannels{};
    /** The coefficients of the eight cascades two channels of this and another filter run together,
        kept from block to block. */
    ZYLBiquad<double>::FourPairsKept mKept;
    /** Counts the calls that may have changed this filter other than resting blocks (touch()). */
    uint64_t mTouches = 0;
    /** Two-channel blocks with mStillPartner of up to this many frames rest (restsWith); 0 otherwise.
        mStillPartnerTouches is the partner's count when it was noted. */
    uint32_t mStillFrames = 0;
    const ZYLVSButterworth* mStillPartner = nullptr;
    uint64_t mStillPartnerTouches = 0;
    /** Whether resting blocks blend this filter's cascades (its weight rests off 1), and the
        partner's. */
    bool mStillBlends = false;
    bool mStillPartnerBlends = false;
};
