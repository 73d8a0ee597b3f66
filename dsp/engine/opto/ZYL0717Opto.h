// The chain's optical-style compressor and limiter ("COMP" and "LIMIT"): a gain that follows a
// programme-dependent limiter envelope of its own driven input, with drive, make-down, make-up and
// a wet share; in the position "SAT" it hands back the gain it applied, delayed to line up with the
// signal behind the tube, tape and wow stages, so the chain can divide it out there.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLDelay.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLResetter.h"
#include "dsp/engine/sat/ZYL0585CalcGR.h"
#include "dsp/engine/sat/ZYL0585Lmtr.h"
#include "dsp/engine/sat/ZYL0585SatOversampling.h"
#include "dsp/vector/ZYLArray.h"

#include <array>
#include <cstdint>
#include <memory>

/** The opto stage of the chain engine.

    With wet share 1 the output is input x D x (1 + (g - 1) depth) / M x sqrt(1 / ((E - 1) depth + 1)):
    g the limiter gain of the driven input, D the input drive (+0 to +18 dB from 100 to 200 %), M the
    make-down D^0.473 ("COMP") or D^0.337 ("LIMIT"), E the drive make-up base. The engine at the host
    rate computes g at its own rate in double; the high-quality engine at 8 times its rate (4 times
    above 96 kHz) in single precision, its output delayed by the oversampling frame's latency.

    The chain engine's intake calls the setters once per block before process(); after process() it
    reads mActive and, while it is set, divides its signal behind the stages by mGainCurve (position
    "SAT") or multiplies it by mOutputGain (other positions). */
class ZYL0717Opto
{
  public:
    /** maxBlock, sampleRate, numChannels: the engine's. oversampled: the high-quality engine.
        stagesLatency: the tube's plus the tape's oversampling latency (0 in the engine at the host
        rate); the gain handed back in the position "SAT" is delayed by it plus the wow engine's
        latency. The ramps register in the engine's resetter. Starts in "LIMIT" at 100 %, wet 0.
        Allocates. */
    ZYL0717Opto(unsigned int maxBlock, double sampleRate, unsigned int numChannels, bool oversampled,
                unsigned int stagesLatency, ZYLResetter& resetter);

    /** Opto On/Off (0 or 1) and Opto Amount (0 .. 200 %): up to 100 % the depth of the reduction,
        above it full depth and an input drive of up to +18 dB. */
    void setAmount(float onOff, float amountPercent) noexcept;
    /** Master Mix in % (0 .. 100); in the position "SAT" the wet share is 1 whatever the mix. */
    void setWet(float mixPercent, bool satPosition) noexcept;
    /** Opto Mode: 0 "COMP" (slower times, arctangent detector, make-down D^0.473), any other value
        "LIMIT" (faster times, plain detector, make-down D^0.337). The limiter takes it at the next block. */
    void setMode(float optoMode) noexcept;
    /** The opto's share of the chain's drive in dB and the time in ms over which it moves (0: at once). */
    void setDrive(double driveDb, double rampMs) noexcept;

    /** Processes n <= maxBlock frames of io in place. meterA: the VU gain-reduction record (not fed in
        the position "SAT"), meterB: the opto's own; each is fed only while enabled. sat: the position
        "SAT". */
    void process(ZYLAudioBuffer<double>* io, ZYL0585DSP::CalcGR& meterA, ZYL0585DSP::CalcGR& meterB,
                 unsigned int n, bool sat) noexcept
    {
        // Inline for the idle stage at the engine's rate, as it is in most blocks: nothing to do.
        if (mIdleKept && mOversampling == nullptr)
            return;
        processAwake(io, meterA, meterB, n, sat);
    }

    /** The tube and tape wrapper's reset: unity gain in every history, the stage idle, the frame's
        dry delay cleared. */
    void reset() noexcept;

    /** The exponent factor e of the drive make-up E = 10^(e driveDb / 20) for a mode code (0 "LIMIT",
        1 "COMP") and amount (0 .. 2); the chain engine's level compensation uses the same law. */
    static double driveExponent(int32_t mode, double amount, double driveDb) noexcept;

    /** The destinations last given to mDepth and mWet. */
    double getDepthTarget() const noexcept { return mDepthTarget; }
    double getWetTarget() const noexcept { return mWetTarget; }

    uint32_t mNumChannels;
    bool mActive = false;
    std::unique_ptr<ZYL0585DSP::Lmtr<double>> mLimiter;
    std::unique_ptr<ZYL0585DSP::Lmtr<float>> mLimiterOS;
    ZYLAudioBuffer<double> mGainCurve;
    ZYLAudioBuffer<double> mMeterCurve;
    ZYLAudioBuffer<float> mOSSignal;
    ZYLEasingFloat<double> mDepth;
    ZYLEasingFloat<double> mDrive;
    ZYLEasingFloat<double> mMakeDown;
    ZYLEasingFloat<double> mWet;
    ZYLEasingFloat<double> mDriveGain;
    ZYLEasingFloat<double> mDriveExponent;
    ZYLArray<double> mOutputGain;
    /** 1 for "COMP", 0 for "LIMIT": the codes run opposite to the parameter's values. */
    int32_t mMode = 0;
    double mAmount = 1.0;
    std::unique_ptr<ZYLDelay<double>> mSatDelay;
    std::unique_ptr<ZYL0585DSP::SatOversampling<float>> mOversampling;

  private:
    /** process() apart from the idle stage at the engine's rate. */
    void processAwake(ZYLAudioBuffer<double>* io, ZYL0585DSP::CalcGR& meterA, ZYL0585DSP::CalcGR& meterB,
                      unsigned int n, bool sat) noexcept;
    static constexpr std::size_t idleRampCount = 6;
    /** The ramps' values (bits) after the last idle refresh; valid while mIdleMarked. */
    struct IdleMark
    {
        std::uint64_t current = 0;
        std::uint64_t output = 0;
    };

    /** Going idle: gain 1 in the SAT delay, the down-converter's history and the envelopes. */
    void settleAtUnity() noexcept;
    /** True when every ramp rests at the value and output of the last idle refresh. */
    bool idleRampsUnmoved(const std::array<ZYLEasingFloat<double>*, idleRampCount>& ramps) const noexcept;
    void markIdleRamps(const std::array<ZYLEasingFloat<double>*, idleRampCount>& ramps) noexcept;
    void computeGain(ZYLAudioBuffer<double>* io, unsigned int n) noexcept;
    void feedMeters(const ZYLAudioBuffer<double>& curve, ZYL0585DSP::CalcGR& meterA,
                    ZYL0585DSP::CalcGR& meterB, unsigned int n, bool sat) noexcept;
    void computeOutputGain(unsigned int n) noexcept;

    double mSampleRate;
    double mDepthTarget = 1.0;
    double mWetTarget = 0.0;
    std::array<IdleMark, idleRampCount> mIdleMarks{};
    bool mIdleMarked = false;
    /** The last block was idle and no setter or reset came since, so the ramps, the idle state and
        the settled gains are as that block left them. */
    bool mIdleKept = false;
    bool mOutputGainIsScalar = true;
};
