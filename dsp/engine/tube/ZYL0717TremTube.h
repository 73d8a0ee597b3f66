// The members of the tube stage's 12AX7 preamp: its drive, level and output ramps, the band split
// that drives a shelved middle band at full level and the rest 18 dB down into the complete transfer
// curve, the 10 Hz DC filter, its own bias with its compensation filter, and the work rows. Its
// block path is ZYL0717TremTubeProcess.cpp.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/engine/sat/ZYL0585DSP.h"
#include "dsp/engine/tube/ZYL0717TubeTables.h"
#include "dsp/vector/ZYLArray.h"

#include <memory>

/** The 12AX7 stage of the tube (the stage's `TremTube`).

    Ramp targets come from the stage's amount law: drive A = (a / 2)^2, level L = mix, output gain G.
    The band split, DC and bias-compensation filters keep their state across the stage's resets; only
    the bias fade-in restarts. Oversampled, W and V are the two channel halves of mWV and the curve
    runs on the single-precision copy mTableFloat. */
class ZYL0717TremTube : public ZYL0717TremTubeTables
{
public:
    /** maxBlock: longest block; sampleRate in Hz; channels: the stage's channel count. thd and
        oversampler are the stage's (the oversampler null unless oversampled). Allocates. */
    ZYL0717TremTube (unsigned int maxBlock, double sampleRate, unsigned int channels, ZYLResetter& resetter,
                     std::shared_ptr<ZYL0585DSP::THD> thd,
                     std::shared_ptr<ZYL0585DSP::SatOversampling<float>> oversampler);

    /** The 12AX7 path of one block in place on the first n frames of buffer, after the stage's
        intake and mode fade. dry: the stage's dry copy (buffer's channels at the stage's count),
        written here; gainReduction is fed while it is enabled. Per channel the output is
        mix(dry, G ((1 - A) x + HP10(g (T(shelf(2Ax + o)) + T(k (2Ax + o - shelf(2Ax + o))) / k - E))), L)
        with k = -18 dB, o the bias offset, g its gain and E the offset's own static effect. */
    void process (ZYLAudioBuffer<double>* buffer, ZYLAudioBuffer<double>& dry, ZYL0585DSP::CalcGR& gainReduction,
                  unsigned int n) noexcept;

    /** Puts the stage where a long silence at its settings leaves it (a new or reset tube's first
        block in this mode): the bias at its level, fully faded in; the band split and its copy on the
        compensation path at the steady state of the offset alone, the oversampler's converters full
        of the two bands it makes; the compensation computed there and held. The DC filter after the
        curve, which takes the offset's effect off again, rests at zero. */
    void settle() noexcept;

    ZYLEasingFloat<double> mDrive;  ///< A, 0..1, 150 ms for the whole range
    ZYLEasingFloat<double> mLevel;  ///< L, the master mix, 150 ms for the whole range
    ZYLEasingFloat<double> mOutput; ///< G, linear gain, default timing
    ZYLAudioBuffer<double> mW, mV;
    ZYLAudioBuffer<double> mR, mU;
    ZYLBiquadM<double> mBandSplit;
    ZYLBiquadM<double> mDCFilter;
    ZYLAudioBuffer<double> mWV;
    ZYLAudioBuffer<float> mWVFloat;
    ZYLArray<float> mTableFloat;
    std::shared_ptr<ZYL0585DSP::THD> mTHD;
    std::shared_ptr<ZYL0585DSP::SatOversampling<float>> mOversampler;
    ZYL0585DSP::Bias mBias;
    ZYLArray<double> mE1, mE2;
    ZYLBiquad<double> mBiasCompensation;
    bool mSettling = false;
    double mLast = 0.0;

private:
    void compensateBias (unsigned int n) noexcept;
    void applyCurve (ZYLAudioBuffer<double>* buffer, ZYLAudioBuffer<double>& dry, unsigned int n) noexcept;
    /** The curve on the first `raised` frames of every row of mWVFloat, in place. */
    void applyRaisedCurve (unsigned int raised) noexcept;
};
