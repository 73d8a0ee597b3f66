// The chain engine's two tone-shaping sections: the filter section (low and high ladder filters,
// trim, tilt), scaled by the master mix and run before, between or after the stages; and the
// emphasis pair, which re-weights the spectrum in front of the stages and undoes it behind them.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/ladder/ZYLLadderEmphasis.h"
#include "dsp/blocks/ladder/ZYLLadderFilter.h"
#include "dsp/blocks/tilt/ZYLTiltEQ.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "dsp/engine/ZYLParameterValue.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The filter and emphasis sections of the chain engine, over the engine's double work buffer.

    Per block the engine calls intake() with its parameter entries, then, at the places its routing
    gives: processEmphasisPre() in front of the stages, processInternal() at the filter position, and
    processEmphasisPost() behind the stages (after the filter at the last position). reset() clears
    every filter's audio state; the ramps land through the engine's resetter. */
class ZYL0717DSP::FilterWrapper
{
  public:
    /** The emphasis pair: two ladder emphasis bands and two tilt equalisers whose curves mirror
        each other, so that the two halves in series leave the spectrum flat. */
    class Emphasis
    {
      public:
        /** Keys of the settings the intake writes and the first half reads. */
        enum class Param : int
        {
            SlopeLow = 0,  ///< fraction -1 .. 1
            FreqLow = 1,   ///< Hz
            ResoLow = 2,   ///< dB
            SlopeHigh = 3, ///< fraction -1 .. 1
            FreqHigh = 4,  ///< Hz
            ResoHigh = 5,  ///< dB
            Tilt = 6       ///< dB before doubling
        };

        /** Builds both bands, both tilts (4096 taps at 48 kHz, window 0.1) and the tilt ramp
            (18 dB in 400 ms). Allocates. */
        Emphasis(unsigned int maxBlockSize, double sampleRate, unsigned int numChannels,
                 ZYLResetter& resetter);

        /** In front of the stages: band settings, the tilt ramp and its designs, the pre-emphasis
            filters and the pre-emphasis tilt, on the first n frames in place. */
        void processFirstHalf(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
        /** Behind the stages: the de-emphasis filters and tilt; then clears the settings' flags. */
        void processSecondHalf(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
        /** A key's entry of mParams. */
        ZYLParameterValue<double>& param(Param key) noexcept
        {
            return mParams[static_cast<std::size_t>(key)];
        }
        const ZYLParameterValue<double>& param(Param key) const noexcept
        {
            return mParams[static_cast<std::size_t>(key)];
        }
        /** Clears both bands and the history of both tilts. */
        void reset() noexcept;
        /** Both halves would leave the samples and every state as they are on blocks of up to n
            frames, but for the tilts' passes: no setting waiting, both bands bypassed, the tilt
            ramp resting where the curves were designed, with no design due. */
        bool restsFlat(unsigned int n) const noexcept;

        /** Samples between two tilt designs while the tilt glides: ceil(rate / 10), 100 ms. */
        std::int32_t mDesignInterval;
        /** The settings by key, side by side: every block reads their flags. */
        std::array<ZYLParameterValue<double>, static_cast<std::size_t>(Param::Tilt) + 1> mParams;
        std::unique_ptr<ZYLTiltEQ<float, double>> mPreTilt;
        std::unique_ptr<ZYLTiltEQ<float, double>> mDeTilt;
        /** The emphasis tilt in dB. */
        ZYLEasingFloat<double> mTiltRamp;
        /** Samples until the next tilt design may run. */
        std::int32_t mCountdown = 0;
        /** The tilt value (dB, before doubling) of the curves in force; NaN before the first design. */
        double mDesignedTilt = std::numeric_limits<double>::quiet_NaN();
        ZYLLadderEmphasis mLow;
        ZYLLadderEmphasis mHigh;

      private:
        void designTilts(unsigned int n) noexcept;
    };

    /** maxBlockSize, sampleRate and numChannels as the engine's; oversampled: the high-quality
        engine, whose filter tilt is twice as long. Allocates. */
    FilterWrapper(unsigned int maxBlockSize, double sampleRate, unsigned int numChannels, bool oversampled,
                  ZYLResetter& resetter);

    /** Turns the changed entries among the engine's parameter entries (indexed by parameter id,
        all 57 of them; fewer leave everything as it is) into settings of both sections. Each
        setting is written only when one of the parameters it depends on changed. */
    void intake(const std::vector<ZYLParameterValue<float>>& params);

    /** Designs ahead, off the audio thread, the tilt curves a block that takes these parameter
        entries (all 57) as new designs: such a block then takes them as they are. Allocates. */
    void prepareDesigns(const std::vector<ZYLParameterValue<float>>& params);

    /** The filter section on the first n frames in place: low filter, high filter, their
        oscillators, trim, tilt. Inline for the section at rest and flat, as it is in most blocks:
        only the tilt's own check runs. */
    void processInternal(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
    {
        if (filterSectionRests(buffer, n))
        {
            mTilt->eq().processInternal(buffer, n);
            return;
        }
        processInternalInFull(buffer, n);
    }
    /** The emphasis pair's first half, then the emphasis trim. Inline for the pair at rest and flat,
        as processInternal is. */
    void processEmphasisPre(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
    {
        if (emphasisRests(n))
        {
            mEmphasis.mPreTilt->eq().processInternal(buffer, n);
            return;
        }
        processEmphasisPreInFull(buffer, n);
    }
    /** The emphasis pair's second half, then the emphasis trim taken out again. */
    void processEmphasisPost(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept
    {
        if (emphasisRests(n))
        {
            mEmphasis.mDeTilt->eq().processInternal(buffer, n);
            return;
        }
        processEmphasisPostInFull(buffer, n);
    }

    /** Clears both ladder filters, both emphasis bands and the three tilt equalisers, so that they
        start from silence (engine reset and routing switch). Ramps are left to the resetter. */
    void reset() noexcept;

    std::unique_ptr<ZYLTiltEQ<float, double>> mTilt;
    ZYLLadderFilter mHighFilter;
    ZYLLadderFilter mLowFilter;
    /** The filter trim as a linear gain. */
    ZYLEasingFloat<double> mTrim;
    /** The emphasis trim as a linear gain, applied in front of the stages and taken out behind. */
    ZYLEasingFloat<double> mEmphasisTrim;
    /** The filter tilt in dB before doubling. */
    ZYLParameterValue<float> mTiltValue{0.0f, true};
    Emphasis mEmphasis;

    /** processInternal, processEmphasisPre and processEmphasisPost without their resting checks:
        every step runs, with the same results. */
    void processInternalInFull(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void processEmphasisPreInFull(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void processEmphasisPostInFull(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** processInternal on the first n > 0 frames of buffer would leave everything as it is but for
        the tilt's pass, which checks itself (an empty block leaves out the tilt too). */
    bool filterSectionRests(const ZYLAudioBuffer<double>* buffer, unsigned int n) const noexcept
    {
        return n > 0 && n <= mInternalStillFrames && buffer->mNumChannels == mInternalStillChannels;
    }
    /** The same for both emphasis halves and their tilts' passes. */
    bool emphasisRests(unsigned int n) const noexcept { return n <= mEmphasisStillFrames; }

  private:
    /** A setting was written or the engine reset: the sections may move again. */
    void settingsMoved() noexcept { mInternalStillFrames = mEmphasisStillFrames = 0; }

    /** Blocks of up to this many frames over mInternalStillChannels channels leave the filter
        section's samples and state as they are, but for the tilt's own pass (which checks itself):
        both ladders idle without oscillators, the trim resting at 1, the tilt's setting unchanged,
        since the last full block, with no setting written and no reset since. 0 otherwise. */
    unsigned int mInternalStillFrames = 0;
    unsigned int mInternalStillChannels = 0;
    /** The same for both emphasis halves: both bands bypassed, the tilt ramp resting where the
        curves were designed with no design due, the emphasis trim resting at 1. */
    unsigned int mEmphasisStillFrames = 0;
};
