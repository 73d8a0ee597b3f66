// The tube stage of the chain engine: nine tube modes (eight table-driven ones and the 12AX7 preamp)
// with their response FIR, emphasis pair, transfer residuals, gain curves, bias and DC blocker, the
// amount and mix law, tube noise and mains ripple, a faded mode change and a bypass crossfade.
// This file holds the object and its set-up; the modes and amount law are in
// ZYL0717AnalogTubeModes.cpp, the block path in ZYL0717AnalogTubeProcess.cpp.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLFaded.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/vector/ZYLSIMD.h"
#include "dsp/blocks/ZYLSwitcheroo.h"
#include "dsp/blocks/biquad/ZYLBiquad.h"
#include "dsp/blocks/fir/ZYLFAMEQ.h"
#include "dsp/engine/ZYLParameterValue.h"
#include "dsp/engine/sat/ZYL0585DSP.h"
#include "dsp/engine/tube/ZYL0717TremTube.h"
#include "dsp/engine/tube/ZYL0717TubeComp.h"
#include "dsp/engine/tube/ZYL0717TubeFusedRows.h"
#include "dsp/engine/tube/ZYL0717TubeNoise.h"
#include "dsp/engine/tube/ZYL0717TubeRipple.h"
#include "dsp/engine/tube/ZYL0717TubeTables.h"
#include "dsp/vector/ZYLArray.h"

#include <array>
#include <cstdint>
#include <memory>

/** The tube stage.

    The chain engine writes the parameter map before every block (with ZYLParameterValue::set) and
    the stage reads each key's value and changed flag. Construction loads mode 0 with every ramp at
    the targets of Amount 1 and Mix 1; the first block switches to the mode requested then at full
    gain, fully wet. updateMode() loads a mode without ramps; setAmount() retargets everything the
    amount and mix decide. Nothing allocates after construction but prepareDesigns().
*/
class ZYL0717AnalogTube : public ZYL0717TubeTables
{
public:
    /** Keys of the parameter map, as the chain engine writes them. */
    enum Param : std::uint32_t
    {
        Amount = 0,         ///< 0 .. 2 (200 % is 2), already times the stage's on/off switch
        NoiseLevel = 1,     ///< dB; minus infinity: no noise
        Mode = 2,           ///< a TubeMode stored as a float
        Bias = 3,           ///< 0 .. 1
        Mix = 4,            ///< master mix 0 .. 1; 0 makes the stage inactive
        RippleAmount = 5,   ///< 0 .. 1 (0 while ripple is off)
        RippleFilter = 6,   ///< 0 one stage, 1 two stages
        RippleFrequency = 7 ///< mains frequency in Hz (60 or 50)
    };

    /** Tube modes (the chain maps the menu's "EL34 Lo" to 7 and "EL34 Hi" to 6). */
    enum TubeMode : std::int32_t
    {
        Tube5751Lo = 0,
        Tube5751Med = 1,
        Tube5751Hi = 2,
        Tube6L6Lo = 3,
        Tube6L6Med = 4,
        Tube6L6Hi = 5,
        TubeEL34Hi = 6,
        TubeEL34Lo = 7,
        Tube12AX7 = 8
    };

    using Comp = ZYL0717TubeComp;
    using TremTube = ZYL0717TremTube;

    /** maxBlock: longest block; sampleRate in Hz; channels: the engine's channel count; resetter:
        the engine's (every ramp built with it lands on its next destination after an engine reset);
        noiseSeed: the noise generator's restart seed; oversampled: true for the high-quality engine
        running at the raised rate (the transfer curves then run at a further raised rate in single
        precision); compensation: the chain's level-compensation ramp, which the noise is divided by.
        Throws std::bad_alloc when an allocation fails. */
    ZYL0717AnalogTube (unsigned int maxBlock, double sampleRate, unsigned int channels, ZYLResetter& resetter,
                       unsigned int noiseSeed, bool oversampled,
                       std::shared_ptr<ZYLEasingFloat<double>> compensation);

    /** Colours the first n frames (n <= maxBlock) of every channel of buffer in place. The chain
        writes the parameter map before and advances its compensation ramp; the stage feeds
        gainReduction while it is enabled and its distortion meter feed (mTHD) always, and clears
        the map's change flags at the end. The buffer should have the stage's channel count; with
        fewer (a mono buffer) or more, everything touching both runs over the channels both have.
        A block of 0 frames changes nothing, the change flags included. */
    void process (ZYLAudioBuffer<double>* buffer, ZYL0585DSP::CalcGR& gainReduction, unsigned int n) noexcept;

    /** Sets every amount-dependent target of the current mode: amount 0 .. 2, mix 0 .. 1; smooth
        false lands them at once (the 12AX7 ramps always move). */
    void setAmount (double amount, double mix, bool smooth) noexcept;

    /** Loads a mode: filters cleared and redesigned, tables, curves and constants selected, bias
        fade-in restarted, then setAmount() with the map's Amount and Mix, without ramps. */
    void updateMode (TubeMode mode) noexcept;

    /** Designs ahead, off the audio thread, the response FIR a first block at the map's values sets
        (the chain's intake written into the map): that block then takes it as it is. Allocates. */
    void prepareDesigns();

    /** Clears filter and detector states: envelopes, bias fade-ins, emphasis, de-emphasis, DC
        blocker, compensation filter, distortion meter feed, oversampler and ripple. Ramps, fades,
        noise and the 12AX7 filters keep their state. */
    void resetVibe() noexcept;

    /** The next block, when active, starts the stage where a long silence at its settings leaves it
        (after the chain engine's reset; a new stage asks for it itself): see settle(). */
    void settleOnNextBlock() noexcept { mSettleNext = true; }

    /** The chain asks at every start of playback: the noise restarts from the seed before the
        next block. */
    void requestNoiseRestart() noexcept { mNoise.requestRestart(); }

    /** The chain asks at every start of playback: the next block, when active, restarts the ripple
        from phase 0, once its settings are in (ZYL0717TubeRipple::restart()). */
    void requestRippleRestart() noexcept { mRippleRestartPending = true; }

    /** Block steps around the mode's path. restartNoise() first in the block; addNoise() after the
        fades have stepped, in every block (active or not); setUpRipple() after the bias intake;
        applyRipple() after an active block's path, before the fade gain. */
    void restartNoise() noexcept { mNoise.restartIfRequested(); }
    void addNoise (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void setUpRipple() noexcept;
    void applyRipple (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept { mRipple.process (buffer, n); }

    /** A key of the parameter map (every key exists from construction on). */
    ZYLParameterValue<float>& param (Param key) noexcept { return mParams[key]; }

    /** The table lookups run whole runs of this many values and take what is left after them one by
        one, under every kernel set: a length that is a multiple of it leaves nothing over. */
    static constexpr unsigned int wholeLookupRun = ZYLSIMD::tableLookupRun<double>;

    /** The mode in force (the mode fade's current value). */
    TubeMode currentMode() const noexcept { return mModeFade.mValue; }

    /** Remaining time of a ramp's present move in ms (0 when it rests). */
    static double remainingMs (const ZYLEasingFloat<double>& ramp) noexcept;

    double mSampleRate;
    /** The settings by key, side by side: every block reads and clears their flags. */
    std::array<ZYLParameterValue<float>, RippleFrequency + 1> mParams;
    bool mProcessedSinceReset = false;
    /** The next active block settles the stage first (true after construction). */
    bool mSettleNext = true;
    /** The next block restarts the ripple (a start of playback). */
    bool mRippleRestartPending = false;
    ZYLFaded<double, TubeMode> mModeFade;
    const double* mPrimary = tube_5151_lo_sat;
    const double* mSecondary = tube_5151_lo_sat_b;
    ZYLArray<float> mPrimaryFloat, mSecondaryFloat; ///< oversampled only: the first 8191 entries
    double mTableScale = 1.0;
    ZYLFAMEQ<float, double> mResponseEQ;
    ZYLEasingFloat<double> mWetGain;
    ZYLAudioBuffer<double> mDry;
    // Work rows: emphasised input X, stage input S, primary and secondary table outputs Y1 and Y2.
    // Oversampled, X and S are the channel halves of mXS, Y1 and Y2 those of mY12, and the float
    // buffers carry the raised-rate rows.
    ZYLAudioBuffer<double> mX, mS, mXS;
    ZYLAudioBuffer<float> mXSFloat;
    ZYLAudioBuffer<double> mY1, mY2, mY12;
    ZYLAudioBuffer<float> mY12Float;
    ZYLBiquadM<double> mEmphasis, mDeEmphasis, mDCBlocker;
    std::uint32_t mCurvePoints = 0;
    ZYLArray<double> mCurve, mCurveFreqs;
    /** The response table read on the grid at full strength, and the table it was read from: an amount
        change only scales it (the lookup runs again when the mode's table differs). */
    ZYLArray<double> mFullCurve;
    const double* mFullCurveOf = nullptr;
    std::shared_ptr<ZYL0585DSP::THD> mTHD;
    std::shared_ptr<ZYL0585DSP::SatOversampling<float>> mOversampler;
    std::shared_ptr<ZYLEasingFloat<double>> mCompensation;
    Comp mComp;
    ZYL0585DSP::Bias mBias;
    ZYLArray<double> mTableScratch, mBiasSignal, mBiasCopy;
    /** The table-mode path's operands that hold for a block, as rows for its fused steps: as long as
        a block of every channel, so that a step over all channels' rows at once reads them too. */
    struct HeldRows
    {
        explicit HeldRows (unsigned int maxBlock)
            : drive (maxBlock), tableScale (maxBlock), ones (maxBlock), offset1 (maxBlock), offset2 (maxBlock),
              wet (maxBlock), biasGain (maxBlock), outputGain (maxBlock)
        {
        }
        ZYL0717TubeFusedRows::HeldRow drive, tableScale, ones, offset1, offset2, wet, biasGain, outputGain;
    } mHeldRows;
    ZYLBiquad<double> mBiasCompensation;
    bool mSettling = false;
    double mLastB1 = 0.0, mLastB2 = 0.0;
    ZYLEasingFloat<double> mBiasDrive;
    ZYLEasingFloat<double> mInputDrive; ///< dB, post-eased to gain
    ZYLEasingFloat<double> mOutputGain; ///< dB, post-eased to gain
    ZYLCrossfaded<double, bool> mBypass;
    ZYL0717TubeNoise mNoise;
    TremTube mTremTube;
    ZYL0717TubeRipple mRipple;

private:
    unsigned int mRowsJoinedAt = 0;
    bool mRowsJoin = false;
    ZYL0717TubeFusedRows::KeptSteps mFusedSteps;

    void processTableMode (ZYLAudioBuffer<double>* buffer, ZYL0585DSP::CalcGR& gainReduction,
                           unsigned int n) noexcept;
    /** mCurve: the response table (the default one for none) on the grid, strength times its dB. */
    void responseCurve (const double* response, double strength) noexcept;
    /** The table a mode's response (none: the default) is read from. */
    static const double* responseOrDefault (const double* response) noexcept
    {
        return response != nullptr ? response : tube_5151_lo_fr;
    }
    /** Where prepareDesigns() made the response FIR of this table and strength, the FIR becomes the
        response equaliser's new one, as handing over its curve would make it: true. */
    bool takePreparedResponse (const double* response, double strength) noexcept;
    /** The float copies of a mode's tables prepareDesigns() made, and the tables they copy (none
        once taken). */
    struct PreparedTables
    {
        const double* primary = nullptr;
        const double* secondary = nullptr;
        ZYLArray<float> primaryFloat, secondaryFloat;
    } mPreparedTables;
    /** The response FIR prepareDesigns() made: table, strength and the equaliser's number for it. */
    struct PreparedResponse
    {
        const double* response = nullptr;
        double strength = 0.0;
        unsigned int number = 0;
    } mPreparedResponse;
    /** Puts the current mode's path where a long silence leaves it, once the block's settings are
        in: its bias at its level, fully faded in; every filter ahead of the transfer curves at the
        steady state of the bias offset alone, the level followers at that offset's level, and the
        oversampler's converters full of it; the bias compensation computed there and held. What
        follows the curves, which take the offset's effect off again, rests at zero as cleared. */
    void settle() noexcept;
    /** The stage input S and its copy X while the drive or the bias moves, or the caller's buffer
        has another channel count: out of line, so that a block at rest fetches less code. */
    [[gnu::noinline]] void makeStageInput(ZYLAudioBuffer<double>* buffer, bool unitDrive,
                                          const double* tableScale, unsigned int n) noexcept;
    /** The colouring summed into the buffer channel by channel while the gain reduction is fed
        (out of line, as makeStageInput). */
    [[gnu::noinline]] void sumWithGainReduction(ZYLAudioBuffer<double>* buffer,
                                                ZYL0585DSP::CalcGR& gainReduction, const double* ones,
                                                const double* offset2, const double* wet,
                                                unsigned int channels, unsigned int n) noexcept;
    void compensateBias (unsigned int n) noexcept;
    void lookUpResiduals (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** The oversampled stage's lookups at the raised rate (out of line, as makeStageInput). */
    [[gnu::noinline]] void lookUpRaised(ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    /** The raised lookups themselves: the first `raised` frames of mXSFloat into mY12Float. */
    void lookUpRaisedRows (unsigned int raised) noexcept;
    /** True when the stage has two channels or more and the first n frames of its work rows and of
        its gain rows each lie one after the other (n is their stride). The rows stay where they are,
        so the answer is kept by n; checkStageRows() works it out. */
    bool stageRowsJoinAt (unsigned int n) noexcept { return n == mRowsJoinedAt ? mRowsJoin : checkStageRows (n); }
    bool checkStageRows (unsigned int n) noexcept;
    void applyModeFade (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void mixWithDry (ZYLAudioBuffer<double>* buffer, unsigned int n) noexcept;
    void setTwelveAX7Amount (double a, double mix) noexcept;
    void setBypassTiming (double ms) noexcept;
};
