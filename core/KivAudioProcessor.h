// The audio processor that each plug-in wrapper creates: buses and accepted layouts, parameters, state,
// the preset controller, the engine host with its life cycle and latency, and the block routine.
#pragma once

#include "core/manager/KivParameterManager.h"
#include "core/manager/KivPresetControllerBase.h"
#include "core/messaging/MessageFifo.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ZYLChecked.h"
#include "core/processor/KivAudioSettings.h"
#include "core/processor/KivCPUUsage.h"
#include "core/processor/KivThreadStalls.h"
#include "core/signals/KivSignals.h"
#include "core/state/KivPluginState.h"
#include "core/undo/KivUndoManager.h"
#include "dsp/blocks/ZYLAudioBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZYLPublicDSP;
class KiDrawingJSON;
class KivPresetController;
class KivPresetProcessorHost;
struct KivPresetLocations;

namespace juce
{

class KivAudioProcessorEditor;

/** The plug-in's processor.

    Host thread: construction, prepareToPlay(), reset(), releaseResources(), state calls. Audio thread:
    processBlock() and processBlockBypassed(), never at the same time as the host-thread calls. The
    block routine allocates nothing, takes no lock of its own and never waits for the editor; it
    processes a block longer than the size given to prepareToPlay() in slices of at most that size,
    and copes with buffers that hold fewer channels than the buses. */
class KivAudioProcessor : public AudioProcessor, public KivSignals::Trackable
{
  public:
    using KivPluginState = juce::KivPluginState;

    /** Empty when this processor can run the plug-in; otherwise why it cannot (for example a CPU
        without SSE4.1), in which case no engine is built and audio passes through untouched. */
    static String getStartupError();
    using CPUUsage = KivCPUUsage;

    /** The mode of the block routine: bypassed by the host (0) or processing (1). */
    enum BypassState : int
    {
        Bypassed = 0,
        Processing = 1
    };

    /** Reads the user and factory preset files from their standard places. */
    KivAudioProcessor();
    /** Reads the preset files from the given places (tests give their own folders). */
    explicit KivAudioProcessor(const KivPresetLocations& presetLocations);
    ~KivAudioProcessor() override;

    const String getName() const override;
    StringArray getAlternateDisplayNames() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    void processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void reset() override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    /** A new editor window for this processor; the host owns it. */
    AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const String getProgramName(int) override { return {}; }
    void changeProgramName(int, const String&) override {}

    /** No response curve: no curve function and empty ranges. */
    CurveData getResponseCurve(CurveData::Type) const override { return {}; }

    void getStateInformation(MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** One block: drains the processor rings, snapshots the parameters, passes the transport and the
        values to the engine host and runs the audio through it. */
    void processBlockInternal(AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState state) noexcept;

    /** Posts the engine host's audio settings to both editor rings; force posts them even while no
        editor is attached. */
    void updateAudioSettings(bool force);

    /** Reports the engine host's effective latency to the host when it changed. */
    void latencyChanged();

    /** Makes each parameter's default the favourite preset's value (the record's default where the
        preset holds none), within the parameter's range. Current values stay. */
    void favoritePresetChanged();

    /** The audio settings of the engine in use, all zero before the first prepareToPlay(). */
    KivAudioSettings getAudioSettings() const;

    /** The host parameter of an id (0..56); the framework owns it. */
    KivAudioParameter& getKivParameter(std::uint32_t id) const { return *mParameters.at(id); }
    /** The 57 host parameters in id order. */
    const std::array<KivAudioParameter*, ZYL0717ParameterCount>& getKivParameters() const noexcept
    {
        return mParameters;
    }
    /** The same parameters as the editor polls them. */
    const std::array<KivAudioParameterUI*, ZYL0717ParameterCount>& getKivParameterUIs() const noexcept
    {
        return mParameterUIs;
    }

    /** Replaces the preset controller the processor made (tests hand their own): stores it in the
        parameter manager, connects its preset-change bracket to the parameter manager, its
        current-preset announcement to "LastPresetRecorded" and its favourite to the defaults. */
    void attachPresetController(const std::shared_ptr<KivPresetControllerBase>& presets);
    /** The preset controller the processor made; null after another one was attached. */
    std::shared_ptr<KivPresetController> getPresetController() const noexcept { return mPresetController; }

    KivPluginState& getPluginState() noexcept { return mPluginState; }
    KivUndoManager& getUndoManager() noexcept { return mUndoManager; }
    KivParameterManager& getParameterManager() noexcept { return mParameterManager; }
    const std::shared_ptr<CPUUsage>& getCPUUsage() const noexcept { return mCPUUsage; }
    /** The engine host; empty before the first prepareToPlay(). */
    const std::shared_ptr<ZYLPublicDSP>& getEngineHost() const noexcept { return mEngineHost; }

    /** Takes one reference to the drawing document's holder, on the first call only, and keeps it
        until the processor is destroyed, so that editors opened and closed in turn parse the document
        once. The editor calls it first thing. */
    void initDrawingJSON();

    /** The values the block routine sent last, as snapped raw values. */
    const std::array<ZYLChecked<float>, ZYL0717ParameterCount>& getCurrentValues() const noexcept
    {
        return mCurrentValues;
    }

  private:
    std::shared_ptr<ZYLPublicDSP> mEngineHost;

  public:
    /** Emitted on the message thread after a new engine host was built. */
    KivSignals::Signal<void()> mEngineCreated;

    // Rings towards the editor drop posts while no editor is attached, and release what a message
    // captured on the editor's side; rings towards the processor keep posts. The editor drains
    // mEditorFifo on its timer and mEditorGLFifo on the render thread; the processor drains its two at
    // the start of every block and at the end of a prepareToPlay() that built an engine host.
    using EditorFifo = MessageFifo<KivAudioProcessorEditor* const>;
    EditorFifo mEditorFifo{true, EditorFifo::Release::afterRun};
    EditorFifo mEditorGLFifo{true, EditorFifo::Release::afterRun};
    MessageFifo<KivAudioProcessor* const> mProcessorFifo{false};
    MessageFifo<KivAudioProcessor* const> mProcessorFifo2{false};

  private:
    void takeSnapshot() noexcept;
    void sendSnapshot() noexcept;
    /** sendSnapshot() for a block whose snapshot and engine are those of the last block: only the
        entries whose writes act beyond the engine's entry ("HQ Mode", the stereo phase) and the
        previous values go out again; every other write would find the entry holding its value. */
    void resendAlwaysWritten() noexcept;
    void passTransport() noexcept;
    void processAudio(AudioBuffer<float>& buffer) noexcept;
    void reportHostMeters() noexcept;
    void applyChannelLayoutRules(unsigned int numIn, unsigned int numOut);
    void connectPresetController(KivPresetControllerBase& presets);
    float favouriteDefault(std::uint32_t id,
                           const std::optional<std::vector<ZYLChecked<float>>>& favourite) const;
    std::optional<std::vector<ZYLChecked<float>>> favouritePresetValues() const;

    std::unique_ptr<ZYLAudioBuffer<float>> mInputBuffer;
    std::unique_ptr<ZYLAudioBuffer<float>> mOutputBuffer;
    std::array<KivAudioParameter*, ZYL0717ParameterCount> mParameters{};
    std::array<KivAudioParameterUI*, ZYL0717ParameterCount> mParameterUIs{};
    std::vector<AudioProcessorParameter*> mHostMeterParameters;
    KivPluginState mPluginState;
    KivUndoManager mUndoManager;
    KivParameterManager mParameterManager{*this, mUndoManager};
    std::unique_ptr<KivPresetProcessorHost> mPresetHost;
    std::shared_ptr<KivPresetController> mPresetController;
    std::shared_ptr<KivPresetControllerBase> mAttachedPresets;
    std::shared_ptr<CPUUsage> mCPUUsage = std::make_shared<CPUUsage>();
    std::array<ZYLChecked<float>, ZYL0717ParameterCount> mCurrentValues{};
    std::array<ZYLChecked<float>, ZYL0717ParameterCount> mPreviousValues{};
    /** A raw value's bits and the snapped value made from them: the snapshot snaps a raw value again
        only when its bits changed (snapping is a pure function of parameter and raw value). */
    struct SnappedRaw
    {
        std::uint32_t rawBits = 0;
        float snapped = 0.0f;
        bool known = false;
    };
    std::array<SnappedRaw, ZYL0717ParameterCount> mSnappedCurrent{};
    std::array<SnappedRaw, ZYL0717ParameterCount> mSnappedPrevious{};
    /** What the last block's snapshot was taken from and sent to: a block that finds no raw value
        changed since, the same bypass state and the same active engine skips the snapshot. Cleared
        wherever the values are sent outside the block routine. */
    struct SentSnapshot
    {
        std::uint64_t generation = 0;
        const void* engine = nullptr;
        BypassState state = Processing;
        bool valid = false;
    };
    SentSnapshot mSent;
    /** The last tempo posted to each editor ring (the message thread's, the render thread's), with the
        ring's attachment count at the time (audio thread), and whether that message still waits in
        the ring (set by the audio thread, cleared by the message when it runs). */
    struct PostedTempo
    {
        std::uint32_t attachments = 0;
        double bpm = 0.0;
        std::atomic<bool> waiting{false};
    };
    std::array<PostedTempo, 2> mPostedTempo{};
    /** Whether any parameter sends its previous value (fixed by the parameter table). */
    bool mAnySendsPrevious = false;
    /** Test seam: seeded stalls of the message thread, made only when the environment asks. */
    std::unique_ptr<KivThreadStalls> mThreadStalls;
    std::once_flag mDrawingJSONOnce;
    std::unique_ptr<SharedResourcePointer<KiDrawingJSON>> mDrawingJSON;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KivAudioProcessor)
};

} // namespace juce
