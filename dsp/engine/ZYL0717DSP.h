// The product's chain engine: filter, emphasis, opto, tube, tape, ripple and wow stages in the order
// the routing selects, with the drive, calibration, compensation and output gains and the meter taps.
// Its two section wrappers are nested in it and defined apart: the filter and emphasis wrapper
// (dsp/engine/filter/) and the tube and tape wrapper (ZYL0717TubeTapeWrapper.h).
#pragma once

#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLFaded.h"
#include "dsp/engine/ZYLAbstractDSP.h"

#include <cstdint>
#include <memory>

class ZYL0391DSP;

/** The chain engine.

    The engine host builds it (on the host's thread or its work thread), writes its 57 parameter
    entries and drives it once per block: tick(), process(), tock(). process() first turns the
    changed entries into settings of the stages and ramps (the intake), then runs the signal path on
    a double work buffer. Nothing allocates after construction. */
class ZYL0717DSP : public ZYLAbstractDSP
{
  public:
    /** The filter section and the emphasis pair around the saturating stages. */
    class FilterWrapper;
    /** The tape, tube and opto stages with their gain-reduction collectors and the drive meter. */
    class TubeTapeWrapper;

    enum class TubeTapeOrder : std::int32_t
    {
        TubeThenTape = 0,
        TapeThenTube = 1
    };
    enum class CompPosition : std::int32_t
    {
        Pre = 0,
        Btw = 1,
        Post = 2,
        Sat = 3
    };
    enum class FilterPosition : std::int32_t
    {
        Pre = 0,
        Btw = 1,
        Post = 2
    };

    /** The three routing switches, changed together behind one fade. */
    struct Routing
    {
        TubeTapeOrder order = TubeTapeOrder::TubeThenTape;
        CompPosition opto = CompPosition::Pre;
        FilterPosition filter = FilterPosition::Pre;
        bool operator==(const Routing&) const = default;
    };

    /** Meter ids of the engine's channel. */
    enum MeterId : int
    {
        InputMeter = 0,
        OutputMeter = 1,
        OptoReductionMeter = 2,
        VUMeter = 4,
        SpectrumMeter = 6,
        InputLevelMeter = 8,
        WowDisplayMeter = 13,
        NumMeterIds = 14
    };

    /** The wrapper kind for which the engine reports gain reduction to the host. */
    static constexpr std::int32_t hostMeteringWrapperType = 6;

    /** maxBlock, sampleRate, channel counts and the oversampling factor (0 at the host rate) as the
        engine base takes them; every stage is built for numOutputs channels. Allocates; throws
        std::bad_alloc or a stage's error. */
    ZYL0717DSP(unsigned int maxBlock, double sampleRate, unsigned int numInputs, unsigned int numOutputs,
               unsigned int numSidechains, unsigned int oversampling);
    ~ZYL0717DSP() override;

    /** The block: the intake of the changed entries, then the signal path on n <= maxBlock frames.
        The input is read once, so input and output may be the same buffer. */
    void process(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output, ZYLAudioBuffer<float>* sidechain,
                 unsigned int n, bool flag) noexcept override;
    using ZYLAbstractDSP::process;
    /** Clears every filter and stage, then lands every ramp at once (the base's reset). */
    void reset() override;
    /** Tube noise, tape noise and dropouts restart from the seed, and the mains ripple from phase 0,
        at the next block. */
    void resetOnPlayback() override;
    /** Designs the long FIRs (filter and emphasis tilts, tube and tape responses) a first block at
        these values sets, so that such a block takes them as they are; leaves every entry, stage
        setting and state as it was. */
    void prepareForValues(const float* values, unsigned int count) override;
    unsigned int parameterCount() override { return 57; }

    /** The snap function the engine hands its base: the parameter's fine step, clamped. */
    static float snapValue(unsigned int id, float value);
    /** The normalise function: the raw value mapped to 0..1. */
    static float normaliseValue(unsigned int id, float value);
    /** The noise seed: the sum of the entries' normalised values as 32-bit fractions. */
    std::uint32_t getNoiseSeed() const noexcept { return mNoiseSeed; }

    ZYLAudioBuffer<double> mWork;
    /** Drive in dB; its output is the gain into the stages, times the calibration gain. */
    ZYLEasingFloat<double> mDriveRamp;
    /** Output gain in dB; its output is the gain behind the stages, times the compensation. */
    ZYLEasingFloat<double> mOutputRamp;
    /** Calibration level in dB: moves the level at which the stages work. */
    ZYLEasingFloat<double> mCalibrationRamp;
    /** Level compensation in dB, divided by the calibration; shared with the tube and tape stages,
        which divide their noise by it. */
    std::shared_ptr<ZYLEasingFloat<double>> mCompensationRamp;
    ZYLFaded<double, Routing> mRouting;
    std::unique_ptr<TubeTapeWrapper> mTubeTapeWrapper;
    std::unique_ptr<FilterWrapper> mFilterWrapper;
    std::shared_ptr<ZYL0391DSP> mWow;
    /** Longest block that may leave the four gain ramps and the routing fade unrendered: set after a
        block in which each of them rested as rendered, with the fade at full gain and no switch
        pending; 0 once an intake or a reset may have changed any of them. */
    std::uint32_t mGainsStillFrames = 0;

  private:
    void intake() noexcept;
    void intakeTube() noexcept;
    void intakeTape() noexcept;
    void intakeRouting() noexcept;
    void intakeOpto() noexcept;
    void intakeWow() noexcept;
    void compensate() noexcept;
    /** The wow engine's entry id set to value snapped by its rows, when that differs. */
    void setWowEntry(unsigned int id, float value) noexcept;

    /** The input into the work buffer (through the output buffer, where the input meters read it, while
        they are connected or the input is not a buffer of its own) and the input meters. */
    void copyInput(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output, unsigned int n) noexcept;
    /** copyInput() where the input does not go straight into the work buffer: the input (when not
        null) into the output buffer, that into the work buffer, and the input meters when metered.
        Out of line, as is writeOutputInPasses(): blocks at rest run neither. */
    [[gnu::noinline]] void copyInputThroughOutput(ZYLAudioBuffer<float>* input, ZYLAudioBuffer<float>* output,
                                                  bool metered, unsigned int n) noexcept;
    /** The work buffer times the routing fade and the output gain into the output buffer. */
    void writeOutput(const ZYLEasingFloat<double>& fade, ZYLAudioBuffer<float>* output, unsigned int n) noexcept;
    /** writeOutput() while a gain eases or the channel counts differ: the gains in place, then the copy. */
    [[gnu::noinline]] void writeOutputInPasses(const ZYLEasingFloat<double>& fade,
                                               ZYLAudioBuffer<float>* output, unsigned int n) noexcept;
    void runStages(const Routing& routing, unsigned int n) noexcept;
    /** The gain-reduction collectors that need it back at 1 for n frames. Out of line, as is
        meterDrive(): blocks at rest run neither. */
    [[gnu::noinline]] void refillCollectors(unsigned int n) noexcept;
    /** The stages' distortion feeds summed into the drive meter's block and sent. */
    [[gnu::noinline]] void meterDrive(unsigned int n) noexcept;
    void handBackOptoGain(const Routing& routing, unsigned int n) noexcept;
    void reportHostGainReduction(unsigned int n) noexcept;
    /** The records at the end of a block, for a connected editor: output, VU source, spectrum, opto
        reduction and the wow display's values. */
    [[gnu::noinline]] void writeEndMeters(ZYLAudioBuffer<float>* output, unsigned int n) noexcept;
    bool meteringConnected() const noexcept;
    /** The gain ramps and the routing fade for n frames, and the switched block's resets. */
    [[gnu::noinline]] void renderGains(unsigned int n) noexcept;
    /** Whether a block of n frames rendered now would find the gains as mGainsStillFrames requires. */
    bool gainsStillFor(unsigned int n) const noexcept;

    std::uint32_t mNoiseSeed = 0;
    /** Frames of every channel of the opto's gain-reduction collector that hold 1 from a fill that
        no opto block multiplied into since (only a live opto block feeds the collector). */
    std::uint32_t mOptoReductionAtUnity = 0;
};
