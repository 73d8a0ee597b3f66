// The engine host: the engine in use, the one prepared for the other quality mode and the one just
// replaced; the converters around the high-quality engine; the buffers between host, converters and
// engine; the bypass switch with its latency-matched dry path; the fade that hides an engine swap;
// and the work thread on which replacement engines are built and retired ones released.
#pragma once

#include "core/signals/KivSignals.h"
#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLOnOff.h"
#include "dsp/blocks/src/ZYLSRC.h"
#include "dsp/engine/ZYLAbstractDSP.h"
#include "dsp/engine/ZYLSingleFunctionWorkThread.h"
#include "platform/accelerate/FftMeasuring.h"
#include "platform/accelerate/FftSetup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The one object the processor processes through.

    Host thread: construction, reset(), destruction. Audio thread: setParameter(), renderBlock() and
    the swap in changeHQModeIfNeeded(); neither allocates, frees, builds or destroys an engine. A
    change of quality mode fades the engine's input and output to silence while the work thread
    builds the engine for the new mode, swaps in the first block that is silent with the new engine
    ready, emits mLatencySignal and then mEngineSignal, fades back in and hands the retired engine to
    the work thread for release. Before the first block, and in reset(), a ready engine swaps at
    once without a fade.

    Non-realtime processing (a host's export) never fades for a swap: the audio thread waits for the
    work thread (a pending release, then the build it hands over), swaps at once and has the new
    latency told before the block returns, so the output depends on the input, the values, the rate
    and the block sizes alone, never on how fast the work thread ran. A wait that passes
    offlineWaitLimit goes on as in real time, and says so once on the error stream. Nor does it depend
    on real-time blocks before it: the first non-realtime block after an engine ran in real time
    swaps in a new engine of the mode in force (built and waited for as a change of mode is), with the
    bypass switch landed and its dry history cleared, so what those blocks left in motion (a fade of a
    mode or of the routing, a ramp, a crossfade, the stages' and converters' histories) never reaches
    the render, which is that of a new engine host rendering offline from its first block.

    The high-quality engine runs at twice a host rate of 48 kHz or less, between an up- and a
    down-converter; above 48 kHz at the host rate behind converters that pass the audio through.
*/
class ZYLPublicDSP
{
  public:
    /** "HQ Mode", "Master On/Off" and "Tape Wow Stereo Phase": the entries the host itself reads. */
    static constexpr unsigned int hqModeId = 44;
    static constexpr unsigned int masterOnOffId = 0;
    static constexpr unsigned int stereoPhaseId = 48;
    /** Input samples are held within +-1000 (+60 dBFS). */
    static constexpr float inputLimit = 1000.0f;
    /** Output samples are held within +-100 (+40 dBFS): with every gain at its top the chain (above
        all in the position "SAT", which gives back what the opto took) goes far beyond anything a
        host should pass on to ears and speakers. */
    static constexpr float outputLimit = 100.0f;

    /** How long non-realtime processing waits for the work thread before it goes on as in real
        time. */
    static constexpr std::chrono::milliseconds offlineWaitLimit{10000};
    /** Seconds of audio after which FFT plans that were estimated for want of measured ones are
        measured, on a thread of their own that no engine host waits for, for the engines built in
        later processes. */
    static constexpr double planMeasureAfterSeconds = 2.0;

    /** The host rates the engines serve, in Hz: the converters take rates from 8 kHz, and the
        stages' oversampling by 4 above 96 kHz reaches the converters' highest, 1536 kHz, at 384 kHz. */
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 384000.0;
    static bool servesRate(double sampleRate) noexcept
    {
        return sampleRate >= lowestRate && sampleRate <= highestRate;
    }

    /** Builds an engine: (block size, rate, inputs, outputs, side-chains, oversampling factor, 0 at
        the host rate). */
    using EngineFactory = std::function<std::shared_ptr<ZYLAbstractDSP>(unsigned int, double, unsigned int,
                                                                        unsigned int, unsigned int, unsigned int)>;

    /** @param blockSize the host's largest block; @param sampleRate the host rate in Hz;
        @param numSidechains side-chain channels (this product passes 0);
        @param hq the quality mode to start in ("HQ Mode" reads 1);
        @param factory builds the engines; empty: the product's chain engine.
        Builds both engines. Throws std::runtime_error for a rate it does not serve (servesRate),
        before it allocates anything: what the stages allocate grows with the rate, and a host may
        name any. Throws std::runtime_error when a converter or stage cannot be set up otherwise,
        std::bad_alloc when memory runs out. */
    ZYLPublicDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs, unsigned int numOutputs,
                 unsigned int numSidechains, bool hq, EngineFactory factory = {});
    ~ZYLPublicDSP();
    ZYLPublicDSP(const ZYLPublicDSP&) = delete;
    ZYLPublicDSP& operator=(const ZYLPublicDSP&) = delete;

    /** The high-quality factor for a host rate: 2 at 48 kHz or less, else 1. */
    static unsigned int hqFactorFor(double sampleRate) noexcept;

    /** Writes a raw value into the active engine's entry id; a change of "HQ Mode" starts a swap (or
        releases an engine prepared for a mode no longer wanted). With one input and one output
        channel "Tape Wow Stereo Phase" is always written as 0. The flag has no effect. */
    void setParameter(unsigned int id, float value, bool flag = false) noexcept
    {
        // The processor sends entries before every block, nearly all unchanged (and "HQ Mode" and the
        // stereo phase always): a value the active engine's entry already holds changes nothing
        // there. The stereo phase is compared as the entry takes it; an unchanged "HQ Mode" may
        // still start or drop a change of engine, unless none is pending, none is prepared and the
        // entry asks for the mode last requested.
        if (id < mActiveEntryCount && !mActiveEntries[id].first)
        {
            const float taken = id == stereoPhaseId && mNumInputs == 1 && mNumOutputs == 1 ? 0.0f : value;
            if (mActiveEntries[id].value == taken &&
                (id != hqModeId ||
                 (!mPending.load() && !mReady.load() && (taken == 1.0f) == mHQRequested.load())))
                return;
        }
        writeParameter(id, value, flag);
    }

    /** Non-realtime processing on or off (the host's offline mode); the processor sets it before the
        values of every block. Audio thread. */
    void setNonRealtime(bool nonRealtime) noexcept { mNonRealtime = nonRealtime; }
    bool isNonRealtime() const noexcept { return mNonRealtime; }

    /** Runs on the work thread before every function handed to it (tests slow the thread with it).
        Host thread, before audio runs. */
    void setWorkDelay(std::function<void()> delay) { mWorkDelay = std::move(delay); }

    /** Replaces offlineWaitLimit (tests shorten it). Host thread, before audio runs. */
    void setOfflineWaitLimit(std::chrono::milliseconds limit) noexcept { mOfflineWaitLimit = limit; }

    /** Completes a pending change of quality mode when the new engine is ready and, with
        waitForSilence, the swap fade has reached 0: swaps, sets the new latency, emits both
        signals, fades in (or lands at full gain before the first block) and releases the retired
        engine, on the work thread with releaseOnWorker, else at once. */
    [[gnu::noinline]] void changeHQModeIfNeeded(bool waitForSilence, bool releaseOnWorker) noexcept;

    /** Processes one block of n frames (at most the block size; longer blocks are cut to it): copies
        the input by the channel rule, with non-finite and subnormal samples as 0 and the rest
        within +-inputLimit; runs the active engine between the swap fades (between the converters in
        high-quality mode); applies the bypass switch; writes the first mNumOutputs channels of
        output, held within +-outputLimit. Holds flush-to-zero and denormals-are-zero for the thread
        meanwhile. */
    void renderBlock(const ZYLAudioBuffer<float>& input, ZYLAudioBuffer<float>& output,
                     unsigned int n) noexcept;

    /** Waits for the work thread, clears the converters' stream state, completes a pending swap at
        once, makes the bypass switch jump at its next change and resets the active engine. */
    void reset();

    /** The latency the host must be told: the next engine's while a swap is pending and that engine
        is ready, else the active engine's, in host samples. */
    unsigned int getEffectiveLatency() const noexcept;

    /** The latency of an engine in host samples: its own at the host rate; oversampled, divided by
        the factor, plus the converters', truncated. */
    unsigned int latencyOf(const ZYLAbstractDSP& engine) const noexcept;

    /** Stores the channel types for every engine built later and hands them to the engines that
        exist. Host thread, before audio runs. */
    void setChannelTypes(const std::vector<ZYLAbstractDSP::KivChannelType>& types);

    /** The active engine. While audio runs only the audio thread may read it. */
    const std::shared_ptr<ZYLAbstractDSP>& getActive() const noexcept { return mActive; }
    unsigned int getBlockSize() const noexcept { return mBlockSize; }
    double getSampleRate() const noexcept { return mSampleRate; }
    unsigned int getNumInputs() const noexcept { return mNumInputs; }
    unsigned int getNumOutputs() const noexcept { return mNumOutputs; }
    unsigned int getNumSidechains() const noexcept { return mNumSidechains; }
    unsigned int getHQFactor() const noexcept { return mHQFactor; }
    double getConverterLatency() const noexcept { return mConverterLatency; }
    bool isHQActive() const noexcept { return mHQActive.load(); }
    bool isPending() const noexcept { return mPending.load(); }
    bool isReady() const noexcept { return mReady.load(); }

    /** The rate converters of the high-quality path; the side-chain converter is set up only when
        there are side-chain channels. */
    struct Converters
    {
        ZYLSRC<float, double, false> mUp;
        ZYLSRC<float, double, false> mDown;
        ZYLSRC<float, float, true> mSidechainUp;
    };

    /** Emitted after every engine swap, once the new latency is set. */
    KivSignals::Signal<void()> mLatencySignal;
    /** Emitted right after mLatencySignal. */
    KivSignals::Signal<void()> mEngineSignal;

    const unsigned int mBlockSize;
    const double mSampleRate;
    const unsigned int mNumInputs;
    const unsigned int mNumOutputs;
    const unsigned int mNumSidechains;
    const unsigned int mHQFactor;
    bool mAudioStarted = false;
    std::atomic<std::uint32_t> mNextLatency{0};
    std::atomic<std::uint32_t> mActiveLatency{0};
    double mConverterLatency = 0.0;
    std::shared_ptr<ZYLAbstractDSP> mUpcoming;
    std::shared_ptr<ZYLAbstractDSP> mActive;
    std::shared_ptr<ZYLAbstractDSP> mPrevious;
    std::unique_ptr<ZYLEasingFloat<float>> mFade;
    std::unique_ptr<Converters> mConverters;
    ZYLAudioBuffer<float> mHQInput;
    ZYLAudioBuffer<float> mHQOutput;
    ZYLAudioBuffer<float> mInput;
    ZYLAudioBuffer<float> mInputMain;
    std::vector<ZYLAbstractDSP::KivChannelType> mChannelTypes;
    ZYLAudioBuffer<float> mInputSidechain;
    ZYLAudioBuffer<float> mOutput;
    std::unique_ptr<ZYLOnOff<float>> mBypass;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mReady{false};
    std::atomic<bool> mHQActive{false};
    std::atomic<bool> mHQRequested{false};
    /** Set by a build that failed; the audio thread then fades back in. */
    std::atomic<bool> mBuildFailed{false};
    ZYLAudioBuffer<float> mHQInputMain;
    ZYLAudioBuffer<float> mHQInputSidechain;

  private:
    /** Points mActiveEntries and mActiveEntryCount at the entries of mActive (their storage stays
        where the engine made it). Every assignment of mActive calls it. */
    void takeActiveEntries() noexcept;
    /** The active engine's entries and their count, read by the check before every write without
        going through the engine and its vector. */
    const ZYLParameterValue<float>* mActiveEntries = nullptr;
    unsigned int mActiveEntryCount = 0;
    /** The active engine's values when a build was handed to the work thread, for the build to
        prepare the new engine with (written by the audio thread only while no build runs). */
    std::vector<float> mBuildValues;
    /** setParameter() for a value that may change the entry. */
    void writeParameter(unsigned int id, float value, bool flag) noexcept;
    std::shared_ptr<ZYLAbstractDSP> makeEngine(bool hq) const;
    /** The work thread's build of the engine for the requested mode; a failure drops the change. */
    void buildUpcoming() noexcept;
    /** Empties mUpcoming and mPrevious, then clears mPending. */
    void releaseRetired() noexcept;
    void clearConverters() noexcept;
    void copyInput(const ZYLAudioBuffer<float>& input, unsigned int n) noexcept;
    void runEngine(ZYLAbstractDSP& engine, unsigned int n, unsigned int& outFrames) noexcept;
    [[gnu::noinline]] void applyFade(ZYLAudioBuffer<float>& buffer, unsigned int n) noexcept;
    /** The first n frames of the output held within +-outputLimit, where the engine did not hold them.
        Out of line, as are the fade and the swap: blocks at rest run none of them. */
    [[gnu::noinline]] void holdOutput(unsigned int n) noexcept;
    enum class WorkerJob
    {
        build,
        release
    };
    /** Hands building the upcoming engine, or releasing the retired ones, to the work thread, behind
        the work delay. */
    void runOnWorker(WorkerJob job);
    /** Non-realtime: waits for the work thread, bounded by the wait limit; false when the limit
        passed (reported once), after which the pending change runs as in real time. */
    bool awaitWorker() noexcept;
    /** Whether a change that ran out of waiting still runs as in real time (until nothing is pending
        and the fade is back at full gain). */
    bool offlineRunsAsRealTime() noexcept;
    /** Non-realtime: waits for a pending build or release and completes a ready swap at once. */
    void settleOffline() noexcept;
    /** Counts frames of audio towards measuring the pending FFT plans and hands that over when due. */
    void countTowardsPlanMeasuring(unsigned int n) noexcept;
    /** Non-realtime, at the start of a block: settles a pending change, starts afresh after real-time
        blocks (renewAfterRealTime()) and lands the swap fade. */
    void settleOfflineBlock() noexcept;
    /** Non-realtime, nothing pending, and the active engine ran in real time: builds a new engine of
        the mode in force, waits for it and swaps it in at once; lands the bypass switch and clears its
        dry history. */
    void renewAfterRealTime() noexcept;

    EngineFactory mFactory;
    /** Keeps the FFT plans this host's engines and converters made, so that a later build (another
        instance's, a mode switch) makes them again without the planner. */
    accel::FftPlanKeeper mPlanKeeper;
    /** Keeps the measurement of pending FFT plans going while this host lives, never waited for. */
    accel::FftMeasuringClaim mPlanMeasuring;
    /** Frames of audio left before the measurement is asked for; 0 when no plan was pending as the
        engines were built, or once it has been asked for. */
    std::uint64_t mFramesBeforePlanMeasuring = 0;
    std::function<void()> mWorkDelay;
    std::chrono::milliseconds mOfflineWaitLimit = offlineWaitLimit;
    bool mNonRealtime = false;
    /** The active engine processed a block in real time (cleared by every swap): the next
        non-realtime block renews it. */
    bool mActiveRanRealTime = false;
    /** Set when a non-realtime wait passed the limit; that change then runs as in real time until
        the fade is back at full gain. */
    bool mOfflineGaveUp = false;
    bool mOfflineWaitReported = false;
    // Declared last, so it stops before anything it may touch is released.
    ZYLSingleFunctionWorkThread mWorkThread;
};
