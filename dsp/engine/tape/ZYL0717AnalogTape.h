// The tape stage of the chain engine: seven tape modes, each with its measured frequency response (a
// long minimum-phase FIR), head-bump equaliser, saturation residual with bias and DC tracking, a
// limiter on dry plus saturated signal, a low roll-off that follows the amount, modulation noise,
// hiss, level dropouts and the wow rate and depth, switching modes behind a 50 ms fade.
// This file holds the object and its set-up (ZYL0717AnalogTape.cpp, the mode records in
// ZYL0717AnalogTapeModes.cpp); the block path is in ZYL0717AnalogTapeProcess.cpp, the noise in
// ZYL0717TapeNoise.cpp and the steps around the block in ZYL0717TapeBlock.cpp.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLFaded.h"
#include "dsp/blocks/ZYLKeptPow.h"
#include "dsp/blocks/ZYLNoise.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/blocks/biquad/ZYLVSButterworth.h"
#include "dsp/blocks/fir/ZYLFAMEQ.h"
#include "dsp/engine/ZYLParameterValue.h"
#include "dsp/engine/sat/ZYL0585DSP.h"
#include "dsp/engine/tape/ZYL0717TapeDropout.h"
#include "dsp/engine/tape/ZYL0717TapeTables.h"
#include "dsp/vector/ZYLArray.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ZYL0391DSP;

/** The tape stage.

    The chain engine writes the parameter map before every block (ZYLParameterValue::set) and runs
    processTapeBlock(), which pads the level, restarts the random sources when asked, runs
    process_vibe(), sets the wow engine's rate and depth, runs it, adds the hiss and clears the map's
    change flags. Every mode record is built at construction; nothing allocates afterwards but
    prepareDesigns().
*/
class ZYL0717AnalogTape : public ZYL0717TapeTables
{
  public:
    /** Keys of the parameter map, as the chain engine writes them. */
    enum Param : std::uint32_t
    {
        Amount = 0,     ///< 0 .. 2 (200 % is 2), already times the stage's on/off switch
        NoiseLevel = 1, ///< dB, about -96 .. +24; minus infinity: no noise
        Mode = 2,       ///< a TapeMode stored as a float
        Bias = 3,       ///< 0 .. 1
        Mix = 4,        ///< master mix 0 .. 1; scales the whole effect
        WowAmount = 5,  ///< 0 .. 1 (0 while ripple and wow are off)
        Speed = 6,      ///< speed factor 0.5 .. 2
        SpeedMode = 7   ///< 0 speed moves response and wow rate, 1 the wow rate only, 2 the response only
    };

    enum TapeMode : std::int32_t
    {
        TwoTrackHi = 0,
        TwoTrackLo = 1,
        C90Hi = 2,
        C90Lo = 3,
        FE90Hi = 4,
        FE90Lo = 5,
        C90Toy = 6
    };

    using ZYLBiquadType = ZYLBiquadCoefGen<double>::ZYLBiquadType;

    /** One section of a mode's fixed equaliser, as ZYLBiquadCoefGen designs it: q is the shelf slope
        S for shelves and Q for a peak. Type 13 designs nothing. */
    struct SectionSpec
    {
        double frequency = 0.0;
        double gain = 0.0;
        double q = 0.0;
        double order = 0.0;
        ZYLBiquadType type = static_cast<ZYLBiquadType> (13);
        bool invert = false;
    };

    /** A mode's record. */
    struct TapeSpecs
    {
        double compensationLo; ///< level compensation at 100 % amount (the chain's)
        double compensationHi; ///< level compensation at 200 % amount
        double dropoutAmount;  ///< dropout depth per unit of effective amount; 0: no dropouts
        double dropoutBase;    ///< lower end of the dropout severity
        double dropoutSpan;    ///< width of the dropout severity range
        const double* responseTable;
        double driveExponent; ///< exponent base of the drive compensation
        double modulationNoiseDb;
        double hissDb;
        double outputGainDb;  ///< output gain at full amount
        double highPassFreq;  ///< roll-off in Hz at speed factor 1
        double highPassOrder; ///< roll-off order at 100 % effective amount
        const double* satTable;
        std::vector<SectionSpec> eqSections;
        float wowFrequency; ///< wow rate in Hz at speed factor 1
    };

    using TapeDropout = ZYL0717TapeDropout;

    /** maxBlock: longest block; sampleRate in Hz; channels: the engine's output channels; resetter:
        the engine's; seed: restart seed of the noise and the dropout walk; withOversampling: the
        high-quality engine (the saturation table then runs at 8 times the rate, 4 above 96 kHz);
        compensationRamp: the chain's level-compensation ramp, which the hiss is divided by.
        Allocates; throws std::bad_alloc. */
    ZYL0717AnalogTape (unsigned int maxBlock, double sampleRate, unsigned int channels, ZYLResetter& resetter,
                       unsigned int seed, bool withOversampling,
                       std::shared_ptr<ZYLEasingFloat<double>> compensationRamp);
    ~ZYL0717AnalogTape();

    ZYL0717AnalogTape (const ZYL0717AnalogTape&) = delete;
    ZYL0717AnalogTape& operator= (const ZYL0717AnalogTape&) = delete;

    /** The record of a mode; any value outside 0 .. 6 gives the default record. Never allocates. */
    const TapeSpecs& getTapeSpecsForType (TapeMode mode) const noexcept;

    /** The tape block as the tube/tape wrapper runs it: -4.5 dB pad, restarts, process_vibe(), wow
        rate and depth, the wow engine, hiss, the map's flags cleared, +4.5 dB. A 0-frame block does
        nothing at all (flags and restarts wait for the next block). */
    void processTapeBlock (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction, unsigned int n) noexcept;

    /** The stage's core on n <= maxBlock frames of x times inputGain, in place; gainReduction
        receives the stage's reduction while it is enabled. */
    void process_vibe (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction, unsigned int n,
                       double inputGain = 1.0) noexcept;

    /** Designs the modulation-source, modulation-noise and hiss filters of a mode (they glide over
        0.15 s to the new coefficients). */
    void setNoiseFilterForType (TapeMode mode) noexcept;

    /** Clears the saturation path: bias fade-in restarted, distortion side signal cleared, limiter
        gains at 1, oversampling converters cleared with 0. */
    void resetVibe() noexcept;

    /** The stage's reset (the wrapper's): resetVibe(), the oversampler's dry delay cleared, the
        dropout filters cleared. Mode, map and records stay. */
    void reset() noexcept;

    /** At every start of playback: noise and dropout walk restart from the seed before the next
        block. */
    void requestRestart() noexcept { mRestartNoise = mRestartRandom = true; }

    /** Designs ahead, off the audio thread, the response FIR a first block at the map's values sets
        (the chain's intake written into the map): that block then takes it as it is. Allocates. */
    void prepareDesigns();

    /** The next block starts the stage where a long silence at its settings leaves it (after the
        chain engine's reset; a new stage asks for it itself): the dropouts' smoother and gain filter
        at the gain silence gets, and, where the branch saturates, the bias at its level, fully faded
        in, with the oversampler's converters full of its offset. */
    void settleOnNextBlock() noexcept { mSettleNext = true; }

    /** A key of the parameter map (every key exists from construction on). */
    ZYLParameterValue<float>& param (Param key) noexcept { return mParams[key]; }
    const ZYLParameterValue<float>& param (Param key) const noexcept { return mParams[key]; }

    /** The wow rate in Hz the tape block sets from the map's Mode, Speed and SpeedMode: the mode's
        own rate, times the speed factor unless SpeedMode is 2 ("IPS Only"). */
    float wowRate() const noexcept;

    /** The hiss step of the block, after the wow engine. */
    void addHiss (ZYLAudioBuffer<double>* x, unsigned int n) noexcept;

    /** Frames a block may have and still find the stage as the last tape block left it: settings
        taken, mode fade at full gain, every ramp resting with its buffer rendered, the compensation
        ramp as it was; such a block skips the settings and ramp steps, which would change nothing.
        0 when not known; a reset, the resetter and process_vibe() clear it. */
    std::uint32_t mStillFrames = 0;

    std::shared_ptr<ZYL0391DSP> mWowEngine;
    double mSampleRate;
    /** The settings by key, side by side: every block reads and clears their flags. */
    std::array<ZYLParameterValue<float>, SpeedMode + 1> mParams;
    std::uint32_t mSeed;
    /** Modes 0 .. 6 and, last, the default record; built at construction, never changed. */
    std::array<TapeSpecs, 8> mSpecsCache;
    std::int32_t mMode = TwoTrackHi;
    std::int32_t mPendingMode = TwoTrackHi;
    const double* mSatTable = nullptr;
    bool mSatActive = false;
    ZYLFadeInFadeOut<double> mModeFade;
    ZYLArray<double> mResponseFreqs;
    ZYLArray<double> mResponseCurve;
    ZYLFAMEQ<float, double> mResponseEQ;
    ZYLArray<double> mDriveComp;
    ZYLEasingFloat<double> mDriveRamp, mWetRamp, mAmountRamp;
    ZYLArray<double> mExponent;
    ZYLEasingFloat<double> mMixRamp;
    double mOutputGain = 1.0;
    double mExponentBase = 1.0;
    ZYLEasingFloat<double> mTableInRamp;
    ZYLAudioBuffer<double> mWet, mWetOut;
    ZYLAudioBuffer<float> mOversampledIn, mOversampledOut;
    ZYLArray<float> mSatTableFloat;
    ZYLBiquadM<double> mModeEQ;
    ZYLVSButterworth<double> mWetHighPass, mDryHighPass;
    std::unique_ptr<ZYL0585DSP::SatOversampling<float>> mSatOversampling;
    std::shared_ptr<ZYLEasingFloat<double>> mCompensationRamp;
    ZYLAudioBuffer<double> mNoise;
    ZYLEasingFloat<double> mModNoiseRamp, mHissRamp;
    ZYLNoise<double> mNoiseGen;
    ZYLBiquadM<double> mHissFilter;
    ZYLAudioBuffer<double> mModSource, mModNoise;
    ZYLBiquadM<double> mModSourceFilter, mModNoiseFilter;
    bool mRestartNoise = true;
    bool mHissActive = false;
    /** The modulation noise was added in the previous block. */
    bool mModNoiseActive = false;
    bool mRestartRandom = true;
    /** The next block settles the stage first (true after construction). */
    bool mSettleNext = true;
    ZYL0585DSP::Bias mBias;
    ZYLArray<double> mBiasOut;
    ZYLArray<double> mZeros;
    bool mTrackBiasDc = false;
    double mBiasDc = 0.0;
    ZYL0585DSP::THD mTHD;
    ZYL0585DSP::Lmtr<double> mLimiter;
    TapeDropout mDropout;

  private:
    static std::array<TapeSpecs, 8> buildSpecs();

    /** The stage's core; still: the block found the stage still (mStillFrames), so the settings and
        ramp steps are left out. */
    void processVibe(ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction, unsigned int n,
                     double inputGain, bool still) noexcept;
    /** What a block takes from the settings before its audio: the mode fade, changed settings, the
        dropout depth, the modulation noise's level, the path's ramps and the compensation divisor. */
    void advanceSettings(unsigned int n) noexcept;
    /** The block about to run (n frames, flags as the owner wrote them) finds the stage still. */
    bool stillNow(unsigned int n) const noexcept;
    /** After a block of n frames: a following block of up to n frames with no setting changed would
        find every ramp and the mode fade as they are, so its settings steps would change nothing. */
    bool stillFor(unsigned int n) const noexcept;
    /** The colour filter, the hiss ramp and the sum of the hiss into x, after addHiss() found it
        sounding. */
    void mixHiss(ZYLAudioBuffer<double>* x, unsigned int n) noexcept;

    void switchModes (unsigned int n) noexcept;
    void applyPendingMode() noexcept;
    void takeSettings() noexcept;
    /** Reads the response curve of mResponseSettings and hands it to the response FIR. */
    void designResponse() noexcept;
    /** What the response curve of a tape mode is read from at the map's amount, mix and speed. */
    struct ResponseSettings;
    ResponseSettings responseSettingsOf (std::int32_t mode) const noexcept;
    /** The tape speed factor the map gives (1 where the speed mode ignores it). */
    double speed() const noexcept;
    /** mResponseCurve from r. */
    void readResponseCurve (const ResponseSettings& r) noexcept;
    void takeDrive() noexcept;
    void setNoiseLevels() noexcept;
    /** This block's noise (which the hiss shares), after advanceSettings(); true when the modulation
        noise adds to the signal in this block. */
    bool takeModulationNoise(unsigned int n) noexcept;
    /** Adds the modulation noise to the block (after takeModulationNoise() returned true). */
    void addModulationNoise (ZYLAudioBuffer<double>* x, unsigned int n) noexcept;
    void computeCompensation (unsigned int n) noexcept;
    void trackBiasDc (unsigned int n) noexcept;
    /** The branch through the table and the limiter. Its resting path, every channel in one call per
        step, stays short; the per-channel and moving steps are kept out of line. */
    void saturate (ZYLAudioBuffer<double>* x, unsigned int n) noexcept;
    /** The branch's table lookup at the raised rate and the dry signal's matching delay. */
    [[gnu::noinline]] void lookUpOversampled(ZYLAudioBuffer<double>* x, unsigned int n) noexcept;
    /** The lookups themselves: the first `raised` frames of mOversampledIn into mOversampledOut. */
    void lookUpRaisedRows(unsigned int raised) noexcept;
    /** The branch runs through the table in this block (its amount or drive is not at rest at 0 dB). */
    bool saturating() const noexcept;
    /** See settleOnNextBlock(); after the block's settings are in. */
    void settle() noexcept;
    /** The residual into the branch and the limiter's level, channel by channel. */
    [[gnu::noinline]] void branchIntoLimiter(ZYLAudioBuffer<double>* x, unsigned int channels,
                                             bool restingBranch, unsigned int n) noexcept;
    /** The limited branch less the dry signal, times the amount, channel by channel. */
    [[gnu::noinline]] void limitBranch(ZYLAudioBuffer<double>* x, unsigned int channels,
                                       unsigned int n) noexcept;
    /** Roll-off, then dry plus branch with the bias gain, output gain and compensation. */
    void mixOut (ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction, unsigned int n) noexcept;
    /** mixOut()'s sum channel by channel, or with the gain-reduction record, a moving gain or a
        compensation to divide by. */
    [[gnu::noinline]] void sumInSteps(ZYLAudioBuffer<double>* x, ZYL0585DSP::CalcGR& gainReduction,
                                      unsigned int channels, bool restingSum, bool gainPerSample, double gain,
                                      unsigned int n) noexcept;
    void setWowRateAndDepth() noexcept;

    /** Every channel's first n samples times gain (skipped at 1). */
    static void scaleChannels (ZYLAudioBuffer<double>* x, double gain, unsigned int n) noexcept;

    /** The fade's gain block (after its square root) times every channel's first n samples. */
    void applyFade (ZYLAudioBuffer<double>* buffer, unsigned int n) const noexcept;

    unsigned int mChannels;
    /** What the response curve is read from: table, index per Hz, dB scale; flat: all 0 dB. */
    struct ResponseSettings
    {
        const double* table = nullptr;
        double entriesPerHz = 0.0;
        double scale = 0.0;
        bool flat = true;
    } mResponseSettings;
    /** Settings arrived while the response FIR crossfaded; their curve is read when the fade ends. */
    bool mResponseWaiting = false;
    /** The settings prepareDesigns() made the response FIR for, and the equaliser's number for it. */
    ResponseSettings mPreparedResponse;
    unsigned int mPreparedResponseNumber = 0;
    /** True when the block's compensation divisor is per sample (mDriveComp), else mDriveCompValue. */
    bool mDriveCompPerSample = false;
    double mDriveCompValue = 1.0;
    /** The powers of settings at rest (compensation exponent and divisor, output gain), kept while
        the settings stay where they are. */
    ZYLKeptPow mRestingExponent, mRestingDriveComp, mRestingOutputGain;
    /** The compensation ramp's output when mStillFrames was set: the hiss ramp divides by it. */
    double mStillCompensation = 0.0;
};
