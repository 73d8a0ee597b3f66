// The tape-wow engine: its input read back from a fractional delay line whose delay follows a slow wow
// modulator and a flutter modulator 18 times faster, the waveform morphing from parabola through raised
// cosine to triangle, with stereo phase, tempo lock, random drift and an equal-power wet/dry mix.
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLDelay.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/delay/ZYLInterpolatedDelay.h"
#include "dsp/engine/ZYLAbstractDSP.h"
#include "dsp/engine/wow/ZYL0391WowPitchShiftViz.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

/** The wow engine, run by the chain engine as a child (transport, tick, reset and play start reach it
    through the engine base).

    Per block the owner writes entries with setParameter() (values snapped with snapValue()) and calls
    process(), in place if it likes. Wet and dry paths lag the input by getLatencyInSamps() samples,
    fixed at construction. After each block the owner reads the display values in mViz.mValues and
    empties the vector. Work runs in sub-blocks of about 5 ms; parameter changes glide. */
class ZYL0391DSP : public ZYLAbstractDSP
{
  public:
    /** Entry ids, named after the rows' short ids ("rm", "wfs", ...). */
    enum Param : unsigned int
    {
        kPower,
        kRm,  ///< rate mode: 0 free (Hz), 1 synced to a note value at a tempo
        kWfs, ///< free rate, Hz, 0.1 .. 20
        kN,   ///< note value index 0 .. 15 (whole note .. 1/32)
        kTmp, ///< tempo of the synced rate, BPM, 30 .. 300
        kTs,  ///< 1: the synced phase follows the host's beat while it plays
        kA,   ///< amount, %, 0 .. 100
        kAm,  ///< depth multiplier exponent 0 .. 8 (depth times 2^am)
        kS,   ///< shape, %: 0 parabola, 50 raised cosine, 100 triangle
        kWd,  ///< wet share, %
        kAoo,
        kAco,
        kAsa,
        kAmo,
        kIg,
        kOg,
        kSp, ///< stereo phase of the second channel, degrees 0 .. 360
        kPo, ///< phase offset of both channels, degrees 0 .. 360
        kFa, ///< flutter amount, % (the flutter depth is 2 fa a / 100^2)
        kAng,
        kHq,
        kRmo, ///< drift: 0 off, 1 rate, 2 amount, 3 shape, 4 stereo phase, 5 phase, 6 rate + amount, 7 none
        kRsp, ///< drift steps per second, 0.1 .. 10
        kRam, ///< drift span, % of the target's range, 0 .. 200
        kRsm, ///< drift glide time, % of a step, 25 .. 200
        kWdly,
        kRsd, ///< drift seed 1 .. 9999 (with the host time); 0 keeps the engine's own random seed
        kNumParams
    };

    /** One modulator: depth in semitones and rate multiplier. */
    struct lfoSpecs
    {
        double depth;
        double rateMultiplier;
    };

    /** Tempo-sync settings: sync on, tempo (BPM), beat lock, note length (whole notes), synced rate (Hz). */
    struct lfoSyncParams
    {
        float syncOn = 0.0f;
        float tempo = 120.0f;
        float beatLock = 1.0f;
        float noteLength = 0.25f;
        float syncedRate = 2.0f;
    };

    using WowPitchShiftViz = ZYL0391WowPitchShiftViz;

    /** The targets the random drift moves. */
    struct DriftTargets
    {
        bool rate = false, amount = false, shape = false, stereo = false, phase = false;
    };

    /** The random drift: every step period each target with its mode flag set draws a new value around
        its parameter and glides there. */
    struct Drift
    {
        bool on = false;
        DriftTargets modes;
        /** Targets that glided back to their parameter this period: no drift step until the next. */
        DriftTargets done;
        /** Samples since the last step (the step is due when the period is at or below it). */
        std::uint64_t counter = 0;
        /** Clear until the first sub-block after a reseed has ended: a step then lands at once. */
        bool firstStepTaken = false;
        float span = 0.0f;
        float stepsPerSecond = 0.0f;
        /** Step period in samples. */
        float period = 0.0f;
        /** Glide time as a share of the step period. */
        float smoothing = 1.0f;
        bool reseedRequested = true;
        /** Whether the last reseed was made offline (with a fixed seed when the seed entry is 0). */
        bool nonRealtimeSeed = false;
    };

    /** factor: the engine host's oversampling factor of this engine (0 at the host rate, 1 or 2 for the
        raised-rate engine); with 2 the delay line reads through the 2x polynomial and the latency is
        padded to a multiple of 2. numOuts channels are processed. Allocates; throws std::bad_alloc. */
    ZYL0391DSP(unsigned int maxBlock, double sampleRate, unsigned int numIns, unsigned int numOuts,
               unsigned int factor);
    ~ZYL0391DSP() override;

    /** The value snapped to its row's fine step and held within the row's range; an id outside 0..26
        returns the value unchanged. */
    static float snapValue(unsigned int id, float value) noexcept;
    /** The value mapped to 0..1 by the id's law; 0 for an id outside 0..26. */
    static float normaliseValue(unsigned int id, float value) noexcept;

    /** Any block length; in and out may be the same buffer. The sidechain and the flag are not used. */
    void process(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out, ZYLAudioBuffer<double>* sidechain,
                 unsigned int n, bool flag) noexcept override;
    /** Converts through mConvert, in slices of at most the maximum block. */
    void process(ZYLAudioBuffer<float>* in, ZYLAudioBuffer<float>* out, ZYLAudioBuffer<float>* sidechain,
                 unsigned int n, bool flag) noexcept override;
    /** Clears the modulated line's history (not the dry line's), then the base's reset. */
    void reset() override;
    /** The four modulator phases restart at 0; the drift reseeds at the next block. */
    void resetOnPlayback() override;
    unsigned int parameterCount() override { return kNumParams; }

    /** Renders one modulator for m samples into mMod (one row per channel, in samples of delay) and
        advances phase. amount is the modulator's depth ramp. */
    void wfModulate(const lfoSpecs& specs, double& phase, const lfoSyncParams& sync,
                    ZYLEasingFloat<double>* amount, unsigned int m) noexcept;

    std::uint32_t mSubBlock;
    ZYLAudioBuffer<double> mIn;
    ZYLAudioBuffer<double> mConvert;
    /** Ids whose change runs the intake. */
    std::vector<std::uint32_t> mWatched;
    lfoSpecs mWowSpecs{0.484538, 1.0};
    lfoSpecs mFlutterSpecs{0.0832993, 18.0};
    double mWowPhase = 0.0, mWowPhaseB = 0.0, mFlutterPhase = 0.0, mFlutterPhaseB = 0.0;
    /** The largest depth multiplier the delay line holds: the product never raises "am", so the line
        is sized for 1; deeper settings read the oldest history held. */
    double mMaxMultiplier = 1.0;
    lfoSyncParams mSyncA, mSyncB, mSyncPending;
    bool mStereo;
    bool mSpecsChanged = false, mSpecsFading = false;
    /** ln 200, the span of the free rate's range in its logarithm. */
    double mLogRateRange;
    ZYLEasingFloat<double> mLogRate;
    /** Stereo engines only: phase offset of the second channel in cycles, 1 - sp / 360. */
    std::unique_ptr<ZYLEasingFloat<double>> mStereoOffset;
    ZYLEasingFloat<double> mPhaseOffset;
    ZYLEasingFloat<double> mWowAmount;
    ZYLEasingFloat<double> mFlutterAmount;
    ZYLEasingFloat<double> mWet;
    ZYLEasingFloat<double> mMultiplier;
    ZYLEasingFloat<double> mShape;
    ZYLEasingFloat<double> mSpecsFade;
    ZYLAudioBuffer<double> mWet1, mWet2, mShapeTri, mShapeCos;
    ZYLAudioBuffer<double> mMod, mModA;
    /** The first samples of every row of mMod that hold 0 since a still block cleared them (0 once a
        modulator writes the rows). */
    std::uint32_t mModZeroLength = 0;
    /** Longest sub-block that may take the still path: set after a sub-block that ended with every
        smoothed value resting as it was rendered, no modulation, the mix fully wet and no crossfade
        due, at the host rate; 0 once the intake or a reset may have changed any of that. */
    std::uint32_t mStillFrames = 0;
    ZYLAudioBuffer<double> mPhaseBuf;
    ZYLAudioBuffer<double> mWork;
    ZYLDelay<double> mDry;
    ZYLInterpolatedDelay<double> mModDelay;
    /** At the host rate (no padding, no equalised input) the modulated line holds the input itself,
        so the dry path is read from it at whole samples and mDry is neither written nor read. */
    bool mDryFromModLine = false;
    std::uint32_t mInterpLatency;
    std::uint32_t mPad;
    WowPitchShiftViz mViz;
    std::mt19937 mRandom;
    Drift mDrift;

  private:
    void takeDriftSettings() noexcept;
    void reseed() noexcept;
    bool intakeDue() const noexcept;
    void intake() noexcept;
    void startSpecsCrossfade() noexcept;
    void endDriftStep(unsigned int m) noexcept;

    /** u uniform in [-0.5, 0.5) times the span around the entry's normalised value, in the entry's unit. */
    float drawDrifted(unsigned int id) noexcept;
    /** Glides to dest in seconds (0: lands at once), whatever the distance. */
    void glideTo(ZYLEasingFloat<double>& value, double dest, double seconds) noexcept;
    /** Full-range travel of range in ms for the next destination. */
    void retime(ZYLEasingFloat<double>& value, double range, double ms) const noexcept;
    double driftGlideSeconds() const noexcept;

    void processSubBlock(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out, unsigned int offset,
                         unsigned int m) noexcept;
    /** The sub-block while mStillFrames allows it: what processSubBlock() does then, without
        rendering the resting values or asking which path they select. */
    void processStillSubBlock(ZYLAudioBuffer<double>* in, ZYLAudioBuffer<double>* out, unsigned int offset,
                              unsigned int m) noexcept;
    /** Whether a sub-block of m frames rendered now would find everything as mStillFrames requires. */
    bool stillFor(unsigned int m) const noexcept;
    /** The still branch of modulateAndRead(): phases advanced, the display's zeros, the line read at
        whole samples into wet. */
    void readStill(double& wowPhase, double& flutterPhase, const lfoSyncParams& sync,
                   ZYLAudioBuffer<double>& wet, bool toDisplay, unsigned int m) noexcept;
    /** Wow plus flutter for one set of phases and sync settings, read from the line into wet. */
    void modulateAndRead(double& wowPhase, double& flutterPhase, const lfoSyncParams& sync,
                         ZYLAudioBuffer<double>& wet, bool toDisplay, unsigned int m) noexcept;
    void blendCrossfade(unsigned int m) noexcept;
    /** Sub-block m frames from offset of the input into mIn by the channel rule (channels that no
        input feeds silent). */
    void takeInput(const ZYLAudioBuffer<double>* in, unsigned int offset, unsigned int m) noexcept;
    bool modulationIsZero() const noexcept;

    /** The first phase of the sub-block and the per-sample increment, or false while the free rate
        glides (the increments then vary). */
    bool phaseStart(double k, double phase, const lfoSyncParams& sync, double& first,
                    double& increment) const noexcept;
    /** Row 0 of mPhaseBuf: the modulator's phases for m samples; advances phase. */
    void renderPhases(double k, double& phase, const lfoSyncParams& sync, unsigned int m) noexcept;
    /** Advances phase as renderPhases() does, rendering the row only when the increments vary. */
    void advancePhase(double k, double& phase, const lfoSyncParams& sync, unsigned int m) noexcept;
    /** The waveform of phases p by the shape's weights into out (p is overwritten). */
    void renderShape(double* p, double* tri, double* cosine, double* out, unsigned int m) noexcept;

    /** Beat position at the start of the sub-block. */
    double mSubBlockBeat = 0.0;
    /** Three rows: per-sample shape weights while the shape glides. */
    ZYLAudioBuffer<double> mWeights;
    /** max(rate, 0.001) per sample while the free rate glides. */
    ZYLArray<double> mRateFloor;
};
