// A resonant low- or high-pass built from eight blended first-order sections (slope), a peaking
// section carrying the resonance with a fitted Q and corner law, and above 18 dB of resonance a
// soft-limited state-variable oscillator at the filter frequency with matching gain compensation.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquadCoefGen.h"
#include "dsp/blocks/ladder/ZYLBiquadMagResp.h"
#include "dsp/vector/ZYLArray.h"
#include "dsp/vector/biquad/Biquad.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

/** The filter section's resonant ladder-like filter over double samples.

    After process() the oscillator's contribution for the block sits in mOscBuffer; the owner adds it
    to the signal, channel by channel, whenever mOscOutput is set. Parameters ease over 0.5 s for a
    full-range change; while none moves the design is kept and the filter runs block-wise. */
class ZYLLadderFilter
{
public:
    using BiquadCoefs = ZYLBiquadCoefGen<double>::BiquadCoefs;

    /** frequencyHz is the initial frequency until setFreq() is called. Registers reset() in the
        resetter after the ramps and ends in reset(). */
    ZYLLadderFilter(unsigned int blockSize, double sampleRate, unsigned int numChannels, bool highPass,
                    double frequencyHz, ZYLResetter& resetter);

    /** Filter frequency in Hz (20 .. 20000 in use). */
    void setFreq(double frequencyHz) noexcept;
    /** Resonance in dB, -24 .. 24; above 18 dB the oscillator joins and the output is lowered. */
    void setReso(double resonanceDb) noexcept;
    /** Slope as a fraction -1 .. 1: -1 gives eight first-order sections (48 dB/oct), +1 four full
        6 dB shelf boosts on the far side of the corner. */
    void setSlope(double slope) noexcept;

    /** Filters the first n <= blockSize frames of every channel in place. */
    void process(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** Clears every state; the oscillator's input gain jumps to its target. */
    void reset() noexcept;
    /** process() on blocks of up to n frames of a buffer of numChannels channels would change
        nothing (no samples, no state, no oscillator output), until a setter or reset is called. */
    bool idleFor(unsigned int n, unsigned int numChannels) const noexcept
    {
        return n <= mIdleLimit &&
               std::min<unsigned int>(numChannels, unsigned(mChannels.size())) == mIdleChannels;
    }

    /** The query for a display curve: set frequency, slope, resonance and the flags, then call
        getFreqResp(); output holds the linear magnitude per grid point. */
    struct FreqRespStruct
    {
        FreqRespStruct(const float* grid, unsigned int n, double sampleRate);

        const float* mGrid;
        uint32_t mNumPoints;
        float mFrequency = 1000.0f;
        float mSlope = 0.0f;
        float mResonance = 0.0f;
        ZYLArray<float> mOutput;
        bool mHighPass = false;
        ZYLArray<float> mSlopeCurve;
        std::unique_ptr<ZYLBiquadMagResp<double>> mMagResp;
        ZYLArray<double> mPeakCurve;
        ZYLArray<float> mWork1, mWork2;
        bool mShelf = false;
    };
    /** The magnitude curve of a filter at the struct's settings. It leaves out the oscillator and
        the gain compensation above 18 dB. Touches only the struct. */
    static void getFreqResp(FreqRespStruct& resp) noexcept;

    struct PerChannel
    {
        ZYLArray<double> mXHistory{8, true};
        ZYLArray<double> mYHistory{8, true};
        vZYL_biquad::Scalar<double> mPeak{1};
        uint32_t mPeakState = 0; // 0 peak active, 1 flat but decaying, 2 idle
        bool mSlopeActive = false;
    };

    double mSampleRate;
    bool mHighPass;
    bool mOscOutput = false;
    ZYLAudioBuffer<double> mOscBuffer;
    ZYLArray<double> mSlopeWeights{9, true};
    double mOnePoleB0 = 1.0, mOnePoleB1 = 0.0, mOnePoleA1 = 0.0;
    std::vector<BiquadCoefs> mPeakCoefs{BiquadCoefs{1, 0, 0, 1, 0, 0}};
    std::unique_ptr<ZYLEasingFloat<double>> mFreqRamp, mSlopeRamp, mResoRamp, mGainRamp;
    std::vector<PerChannel> mChannels;
    double mOscSmoothing;
    bool mOscRunning = true;
    ZYLArray<double> mOscInput;
    double mSvfF = 0.0, mSvfQ = 0.0;
    double mOscAmount = 0.0;
    bool mOversampled;
    ZYLArray<double> mSvfLow, mSvfBand;
    double mOscGainTarget = 0.0, mOscGain = 0.0;

private:
    void design(double frequencyHz, double slope, double resoDb) noexcept;
    double oscillatorStep(unsigned int channel, double v) noexcept;
    double slopeStep(PerChannel& ch, double x, double s) noexcept;
    /** A flat peak (state 1) whose delays have decayed below 1e-9 goes idle (state 2). */
    static void settlePeak(PerChannel& ch) noexcept;
    void slopeBlock(PerChannel& ch, double* x, unsigned int n, double s) noexcept;
    /** slopeBlock of two channels in the two lanes of a vector, bit for bit as each alone: the
        eight one-pole recurrences of the two overlap in the pipeline. */
    void slopeBlockPair(PerChannel& a, PerChannel& b, double* xa, double* xb, unsigned int n, double s) noexcept;
    /** process() while no parameter moves: the oscillator, the peaks and the slope sections, block-wise,
        at slope s. */
    void processResting(ZYLAudioBuffer<double>* buffer, unsigned int numChannels, unsigned int n,
                        double s) noexcept;
    /** After an idle block: sets mIdleLimit where the next such block would change nothing. */
    void keepIdle(unsigned int numChannels, unsigned int n) noexcept;

    double mDesignSlope = 0.0;
    /** Blocks of up to this many frames over mIdleChannels channels change nothing, as the last one
        did: the filter was idle (no oscillator, every peak idle, no slope section holding state),
        its gain at 1, and its ramps' calls would change nothing; no setter or reset came since.
        0 otherwise. */
    unsigned int mIdleLimit = 0;
    unsigned int mIdleChannels = 0;
};
