// The engine host: holds the engine in use and the one prepared for the other quality mode, the input
// and output buffers around them, the bypass switch with its latency-matched dry path and the fade
// that hides an engine swap. This host runs pass-through engines at the host rate.
#pragma once

#include "core/signals/KivSignals.h"
#include "dsp/blocks/ZYLAudioBuffer.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/blocks/ZYLOnOff.h"
#include "dsp/engine/ZYLAbstractDSP.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The one object the processor processes through.

    Host thread: construction, reset(), destruction. Audio thread: setParameter(), renderBlock() and the
    swap in changeHQModeIfNeeded(); neither allocates nor frees. Both engines are built at construction
    and kept for the host's life, so a change of quality mode never builds or releases an engine while
    audio runs: it fades the engine's input and output to silence, swaps, emits mLatencySignal and then
    mEngineSignal on the audio thread, and fades back in. Before the first block, and in reset(), a
    swap happens at once without a fade.
*/
class ZYLPublicDSP
{
  public:
    /** "HQ Mode" and "Master On/Off": the entries the host itself reacts to. */
    static constexpr unsigned int hqModeId = 44;
    static constexpr unsigned int masterOnOffId = 0;
    static constexpr unsigned int stereoPhaseId = 48;

    /** @param blockSize the host's largest block; @param sampleRate the host rate in Hz;
        @param numSidechains side-chain channels (this product passes 0);
        @param hq the quality mode to start in ("HQ Mode" reads 1). */
    ZYLPublicDSP(unsigned int blockSize, double sampleRate, unsigned int numInputs, unsigned int numOutputs,
                 unsigned int numSidechains, bool hq);
    ~ZYLPublicDSP();
    ZYLPublicDSP(const ZYLPublicDSP&) = delete;
    ZYLPublicDSP& operator=(const ZYLPublicDSP&) = delete;

    /** Writes a raw value into the active engine's entry id; a change of "HQ Mode" starts a swap. With
        one input and one output channel "Tape Wow Stereo Phase" is always written as 0. The flag has
        no effect. */
    void setParameter(unsigned int id, float value, bool flag = false) noexcept;

    /** Completes a pending change of quality mode when the other engine is ready and, with
        waitForSilence, the swap fade has reached 0: swaps, sets the new latency, emits both signals.
        The second flag asks for retired engines to be released on a work thread; this host keeps
        both engines, so it has no effect. */
    void changeHQModeIfNeeded(bool waitForSilence, bool releaseOnWorker) noexcept;

    /** Processes one block of n frames (at most the block size; longer blocks are cut to it): copies
        the input by the channel rule, runs the active engine between the swap fades, applies the
        bypass switch and writes the result into the first mNumOutputs channels of output. Holds
        flush-to-zero and denormals-are-zero for the thread meanwhile. */
    void renderBlock(const ZYLAudioBuffer<float>& input, ZYLAudioBuffer<float>& output,
                     unsigned int n) noexcept;

    /** Completes a pending swap at once, makes the bypass switch jump at its next change and resets the
        active engine. */
    void reset();

    /** The latency the host must be told: the next engine's while a swap is pending and that engine
        is ready, else the active engine's, in host samples. */
    unsigned int getEffectiveLatency() const noexcept;

    /** Stores the channel types and hands them to the active engine. Host thread. */
    void setChannelTypes(const std::vector<ZYLAbstractDSP::KivChannelType>& types);

    std::shared_ptr<ZYLAbstractDSP> getActive() const noexcept { return mActive; }
    unsigned int getBlockSize() const noexcept { return mBlockSize; }
    double getSampleRate() const noexcept { return mSampleRate; }
    unsigned int getNumInputs() const noexcept { return mNumInputs; }
    unsigned int getNumOutputs() const noexcept { return mNumOutputs; }
    unsigned int getNumSidechains() const noexcept { return mNumSidechains; }
    bool isHQActive() const noexcept { return mHQActive.load(); }
    bool isPending() const noexcept { return mPending.load(); }

    /** Emitted on the audio thread after a swap, once the new latency is set. */
    KivSignals::Signal<void()> mLatencySignal;
    /** Emitted right after mLatencySignal. */
    KivSignals::Signal<void()> mEngineSignal;

    const unsigned int mBlockSize;
    const double mSampleRate;
    const unsigned int mNumInputs;
    const unsigned int mNumOutputs;
    const unsigned int mNumSidechains;
    bool mAudioStarted = false;
    std::atomic<std::uint32_t> mNextLatency{0};
    std::atomic<std::uint32_t> mActiveLatency{0};
    std::shared_ptr<ZYLAbstractDSP> mUpcoming;
    std::shared_ptr<ZYLAbstractDSP> mActive;
    std::unique_ptr<ZYLEasingFloat<float>> mFade;
    ZYLAudioBuffer<float> mInput;
    ZYLAudioBuffer<float> mInputMain;
    std::vector<ZYLAbstractDSP::KivChannelType> mChannelTypes;
    ZYLAudioBuffer<float> mOutput;
    std::unique_ptr<ZYLOnOff<float>> mBypass;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mReady{false};
    std::atomic<bool> mHQActive{false};
    std::atomic<bool> mHQRequested{false};

  private:
    static unsigned int latencyOf(const ZYLAbstractDSP& engine) noexcept;
    void applyFade(ZYLAudioBuffer<float>& buffer, unsigned int n) noexcept;
};
