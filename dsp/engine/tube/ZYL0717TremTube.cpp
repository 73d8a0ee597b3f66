// Construction of the 12AX7 stage: ramp timings, band-split shelves, DC filter and the oversampled rows.
#include "dsp/engine/tube/ZYL0717TremTube.h"

#include "platform/accelerate/ArrayConvert.h"

#include <algorithm>

namespace
{
constexpr double rampRatePerSecond = 6.666666666666667; // the whole range in 150 ms
constexpr double lowShelfHz = 175.0, lowShelfDb = -12.0;
constexpr double highShelfHz = 4000.0, highShelfDb = -15.0;
constexpr double shelfSlope = 0.5;
constexpr double dcCornerHz = 10.0;

// The two shelves of the band split (the coefficient generator holds the slope to the largest the
// gain allows and the corners to 0.495 x the rate).
template <typename Filter>
void addBandSplit (Filter& filter, double sampleRate)
{
    using Gen = ZYLBiquadCoefGen<double>;
    filter.addCoefsForSpecs (Gen::LowShelf, std::min (lowShelfHz, 0.495 * sampleRate), lowShelfDb, shelfSlope, 0.0,
                             false);
    // The cap only takes effect at rates below about 8081 Hz; at 48 kHz it is 23760 Hz, so the
    // corner stays at 4000 Hz.
    filter.addCoefsForSpecs (Gen::HighShelf, std::min (highShelfHz, 0.495 * sampleRate), highShelfDb, shelfSlope,
                             0.0, false);
}
} // namespace

// The section count of 2 given to mBandSplit and mBiasCompensation matches the two shelves
// addBandSplit() adds, and mDCFilter's 1 its single high-pass; keep them in step.
ZYL0717TremTube::ZYL0717TremTube (unsigned int maxBlock, double sampleRate, unsigned int channels,
                                  ZYLResetter& resetter, std::shared_ptr<ZYL0585DSP::THD> thd,
                                  std::shared_ptr<ZYL0585DSP::SatOversampling<float>> oversampler)
    : mDrive (maxBlock, sampleRate, resetter),
      mLevel (maxBlock, sampleRate, resetter),
      mOutput (maxBlock, sampleRate, resetter),
      mR (channels, maxBlock),
      mU (channels, maxBlock),
      mBandSplit (channels, 2, maxBlock, sampleRate, false, resetter),
      mDCFilter (channels, 1, maxBlock, sampleRate, false, resetter),
      mTHD (std::move (thd)),
      mOversampler (std::move (oversampler)),
      mBias (maxBlock, sampleRate),
      mE1 (maxBlock, true),
      mE2 (maxBlock, true),
      mBiasCompensation (2, maxBlock, sampleRate, false)
{
    for (auto* ramp : { &mDrive, &mLevel })
    {
        ramp->mRange = 1.0;
        // The rate is a step per sample: at 48 kHz it is about 0.000139, so the range of 1.0 takes
        // 7200 samples.
        ramp->mRate = rampRatePerSecond / sampleRate;
    }

    // The member is tested, not the parameter, which the initialiser list has moved from and left
    // null.
    if (mOversampler)
    {
        mWV = ZYLAudioBuffer<double> (2 * channels, maxBlock);
        // The ranges are half-open: with two channels mWV has four rows, {0, 2} going to mW and
        // {2, 4} to mV.
        mW = ZYLAudioBuffer<double> (mWV, { 0, channels });
        mV = ZYLAudioBuffer<double> (mWV, { channels, 2 * channels });
        // These rows hold raised-rate samples, so the upsampler's longest output sets their
        // length, with a floor of one sample.
        mWVFloat = ZYLAudioBuffer<float> (2 * channels, std::max (1u, mOversampler->mOversampling.mUp.mMaxDestLength));
        mTableFloat = ZYLArray<float> (tubeTableLength, false);
        accel::doubleToFloat (tubeTable, 1, mTableFloat.data, 1, tubeTableLength);
    }
    else
    {
        mW = ZYLAudioBuffer<double> (channels, maxBlock);
        mV = ZYLAudioBuffer<double> (channels, maxBlock);
    }

    // Channel 0 is designed first and serves as the source for the others, so at least one channel
    // must exist.
    if (channels > 0)
    {
        addBandSplit (mBandSplit[0], sampleRate);
        mDCFilter[0].addCoefsForSpecs (ZYLBiquadCoefGen<double>::LinkwitzRileyHighPass, dcCornerHz, 0.0, 0.0, 2.0,
                                       false);
        for (unsigned int c = 1; c < channels; ++c)
        {
            mBandSplit[c].copyCoefsFrom (mBandSplit[0]);
            mDCFilter[c].copyCoefsFrom (mDCFilter[0]);
        }
    }
    // The bias path gets the same shelves as the audio channels, and needs them even with zero
    // channels, hence its place outside the check.
    addBandSplit (mBiasCompensation, sampleRate);
}
