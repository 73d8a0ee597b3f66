// A one-section multichannel biquad whose filter description (frequency, gain, Q, order) is itself smoothed.
// While the description eases, the section is redesigned from the eased values every update period,
// with the coefficients moving linearly in between, and runs sample by sample; once it has settled, the
// block cascade takes over with the same delays.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/biquad/Vectorized.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class ZYLBiquadS;

/** Double-precision form, the one the emphasis filters use. Only descriptions that give one section
    belong here: types 4 to 12, and 0 to 3 with an order of at most 2. */
template <> class ZYLBiquadS<double>
{
public:
    using CoefGen = ZYLBiquadCoefGen<double>;
    using ZYLBiquadType = CoefGen::ZYLBiquadType;

    /** One design: a block cascade and a per-sample cascade per channel, and its coefficients. */
    struct BiquadStruct
    {
        std::vector<vZYL_biquad::Vectorized<double>> mVectorized;
        std::vector<vZYL_biquad::Scalar<double>> mScalar;
        ZYLArray<double> mSectionCoefs;
        uint32_t mNumSections = 1;
        double mPrevCoefs[5] = {1, 0, 0, 0, 0};
        double mInterpCoefs[5] = {1, 0, 0, 0, 0};
        double mFreq = 0, mGain = 0, mQ = 0, mOrder = 0;
        int32_t mType = 13;
        /** The handed-over section passes its input unchanged (b0 = 1, b1 = a1, b2 = a2: a shelf or
            peak of 0 dB): while its states are zero, filtering changes nothing and is skipped. */
        bool mIdentity = false;
    };

    /** Registers clear and setToJumpToNext in the resetter; the first description lands at once. */
    ZYLBiquadS(unsigned int numChannels, unsigned int blockSize, double sampleRate, ZYLResetter& resetter);

    /** New target: frequency in Hz, gain in dB, Q, order (0 in this system), response type. A changed
        type lands at once and restarts the filter from silence; other changes ease over 0.5 s (1 s for
        the order), the frequency in the logarithmic domain. */
    void setFromSpecs(double frequencyHz, double gainDb, double q, double order, ZYLBiquadType type) noexcept;

    /** Filters the first n <= blockSize frames of every channel in place. */
    void process(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;

    void calcAllCoefForSpecs(double frequencyHz, double gainDb, double q, double order) noexcept;
    void calcCoefForSpecs(BiquadStruct& design, double frequencyHz, double gainDb, double q, double order) noexcept;
    /** Single mode, updating, with the ramps' rows (freq, gain, q) constant over the block: true
        when the per-sample path would run one set of coefficients over it, which are then in force;
        else nothing changes. */
    bool landedOnCoefficientsInForce(const double* freq, const double* gain, const double* q) noexcept;

    void clear() noexcept;
    void setToJumpToNext() noexcept;

    /** Samples between redesigns while easing, minus one (0: every sample). */
    uint32_t mUpdateInterval = 0;

    bool isUpdating() const noexcept { return mUpdating; }
    /** Settled on one design: process() only runs each channel's block cascade (blockCascade). */
    bool runsBlockwise() const noexcept { return !mDual && !mUpdating; }
    /** The block cascade of a channel, for owners that run several filters' cascades as one. */
    vZYL_biquad::Vectorized<double>& blockCascade(unsigned int channel) noexcept
    {
        return mDesignA.mVectorized[channel];
    }
    unsigned int getNumChannels() const noexcept { return mNumChannels; }
    /** Design A is an identity section at rest and the states of channels 0 .. channels - 1 are zero:
        filtering them changes nothing. */
    bool restsAtIdentity(unsigned int channels) const noexcept;
    bool isDual() const noexcept { return mDual; }
    const BiquadStruct& getDesignA() const noexcept { return mDesignA; }

private:
    void processSingle(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void processDual(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void copyToScratch(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void handOverToVectorised(BiquadStruct& design) noexcept;
    unsigned int channelsOf(const ZYLAudioBuffer<double>* buffer) const noexcept;

    bool mUpdating = true;
    bool mDual = true;
    uint32_t mMaxSections = 1;
    uint32_t mNumChannels;
    uint32_t mBlockSize;
    double mSampleRate;
    ZYLArray<double> mOrders;
    ZYLArray<double> mWeights;
    double mWeight = 1.0;
    std::unique_ptr<ZYLAudioBuffer<double>> mScratchBuffer;
    std::unique_ptr<ZYLEasingFloat<double>> mFreqRamp;
    std::unique_ptr<ZYLEasingFloat<double>> mGainRamp;
    std::unique_ptr<ZYLEasingFloat<double>> mQRamp;
    std::unique_ptr<ZYLEasingFloat<double>> mOrderRamp;
    double mTargetFreq = 0, mTargetGain = 0, mTargetQ = 0, mTargetOrder = 0;
    int32_t mTargetType = 13;
    BiquadStruct mDesignA;
    BiquadStruct mDesignB;
    std::vector<CoefGen::BiquadCoefs> mSpecCoefs;
};
