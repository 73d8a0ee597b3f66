// The block routine: messages, the parameter snapshot, transport, the audio through the engine host with
// its load measurement, host meters, and the audio settings announced to the editor.
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivEditorMessages.h"
#include "core/processor/KivFrameworkTypes.h"
#include "dsp/engine/ZYLPublicDSP.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

namespace juce
{

void KivAudioProcessor::processBlock(AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal(buffer, midi, Processing);
}

void KivAudioProcessor::processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal(buffer, midi, Bypassed);
}

void KivAudioProcessor::processBlockInternal(AudioBuffer<float>& buffer, MidiBuffer&,
                                             BypassState state) noexcept
{
    mProcessorFifo.processAll(this);
    mProcessorFifo2.processAll(this);

    // Read before the values: a change stored after this read counts in the next block.
    const std::uint64_t generation = KivAudioParameter::rawValueGeneration();
    const bool sameValues = mSent.valid && mSent.generation == generation && mSent.state == state;
    if (!sameValues)
    {
        takeSnapshot();
        if (state == Bypassed)
            mCurrentValues[ZYLPublicDSP::masterOnOffId] = 0.0f;
    }

    // Before the first prepareToPlay() there is nothing to process with: the block passes unchanged.
    if (mEngineHost == nullptr || mInputBuffer == nullptr || mOutputBuffer == nullptr)
    {
        mSent.valid = false;
        return;
    }

    // Offline (a host's export) the engine host waits for engine builds instead of fading: set before
    // the values, since a value may start a build.
    mEngineHost->setNonRealtime(isNonRealtime());
    passTransport();
    const void* engine = mEngineHost->getActive().get();
    if (sameValues && engine == mSent.engine)
        resendAlwaysWritten();
    else
        sendSnapshot();
    mSent = {generation, engine, state, true};
    processAudio(buffer);
    reportHostMeters();
}

namespace
{
/** The snapped form of raw for parameter id, made again only when raw's bits differ from the last. */
template <typename Memo> float snappedOnce(Memo& memo, std::uint32_t id, float raw) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t>(raw);
    if (!memo.known || memo.rawBits != bits)
    {
        memo.snapped = ZYL0717CoerceValue(id, raw);
        memo.rawBits = bits;
        memo.known = true;
    }
    return memo.snapped;
}
} // namespace

void KivAudioProcessor::takeSnapshot() noexcept
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& parameter = *mParameters[id];
        if (Ki_Parameters[id].sendsPreviousValue == 1)
            mPreviousValues[id] = snappedOnce(mSnappedPrevious[id], id, parameter.getPreviousRawValue());
        else
            mPreviousValues[id].reset();
        mCurrentValues[id] = snappedOnce(mSnappedCurrent[id], id, parameter.getRawValue());
    }
}

void KivAudioProcessor::sendSnapshot() noexcept
{
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& previous = mPreviousValues[id];
        const auto& current = mCurrentValues[id];
        if (previous.isValid() && current.isValid() && previous.mValue != current.mValue)
            mEngineHost->setParameter(id, previous.mValue);
        if (current.isValid())
            mEngineHost->setParameter(id, current.mValue);
    }
}

void KivAudioProcessor::resendAlwaysWritten() noexcept
{
    if (mAnySendsPrevious)
    {
        sendSnapshot();
        return;
    }
    for (const std::uint32_t id : {ZYLPublicDSP::hqModeId, ZYLPublicDSP::stereoPhaseId})
        if (const auto& current = mCurrentValues[id]; current.isValid())
            mEngineHost->setParameter(id, current.mValue);
}

void KivAudioProcessor::passTransport() noexcept
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    // The framework's defaults stand for whatever the play head leaves unset.
    bool playing = false;
    double quarterNotes = 0.0;
    double bpm = 120.0;
    double seconds = 0.0;
    auto frameRate = AudioPlayHead::FrameRate().withBaseRate(24).withPullDown(true);
    if (const auto position = playHead->getPosition())
    {
        playing = position->getIsPlaying();
        quarterNotes = position->getPpqPosition().orFallback(0.0);
        bpm = position->getBpm().orFallback(120.0);
        seconds = position->getTimeInSeconds().orFallback(0.0);
        if (const auto rate = position->getFrameRate())
            frameRate = *rate;
    }

    auto& engine = *mEngineHost->mActive;
    engine.setIsPlaying(playing);
    engine.setBeatAndTempo(quarterNotes, bpm);
    engine.setFrameRate(KivFrameworkTypes::frameRateFor(frameRate));
    engine.setTime(seconds);

    // The rings drop these while no editor listens; checking first spares building the messages in
    // every block of a closed editor. A tempo goes out when it changed or an editor attached since
    // the last one, and only once the one sent before has been taken: the editor keeps it, and a
    // message in every block (a tempo ramp) would fill the render thread's ring while the editor
    // draws no frame (its window hidden), which then drops what comes next.
    for (auto [fifo, posted, renderThread] : {std::tuple{&mEditorFifo, &mPostedTempo[0], false},
                                              std::tuple{&mEditorGLFifo, &mPostedTempo[1], true}})
    {
        if (!fifo->isReceiverAttached())
            continue;
        const auto attachments = fifo->attachments();
        // A message of an earlier editor was discarded unread when this one attached.
        const bool newEditor = posted->attachments != attachments;
        if (!newEditor && (posted->bpm == bpm || posted->waiting.load(std::memory_order_acquire)))
            continue;
        posted->waiting.store(true, std::memory_order_relaxed);
        auto* waiting = &posted->waiting;
        // A structured binding is copied into a plain variable: some compilers cannot capture one.
        const bool forRenderThread = renderThread;
        const bool sent = fifo->post(
            [bpm, forRenderThread, waiting](KivAudioProcessorEditor* editor)
            {
                waiting->store(false, std::memory_order_release);
                if (const auto handler = KivEditorMessages::tempo.load(); handler != nullptr && editor != nullptr)
                    handler(*editor, bpm, forRenderThread);
            });
        // A full ring takes it in a later block.
        if (sent)
        {
            posted->attachments = attachments;
            posted->bpm = bpm;
        }
        else
            posted->waiting.store(false, std::memory_order_relaxed);
    }
}

void KivAudioProcessor::processAudio(AudioBuffer<float>& buffer) noexcept
{
    const auto n = unsigned(jmax(0, buffer.getNumSamples()));
    if (n == 0)
        return;

    auto& input = *mInputBuffer;
    auto& output = *mOutputBuffer;
    // Only the channels that the bus, the host's buffer and our own buffer all have are touched.
    const auto hostChannels = unsigned(jmax(0, buffer.getNumChannels()));
    const unsigned int inChannels =
        std::min({unsigned(jmax(0, getMainBusNumInputChannels())), hostChannels, input.mNumChannels});
    const unsigned int outChannels =
        std::min({unsigned(jmax(0, getMainBusNumOutputChannels())), hostChannels, output.mNumChannels});
    // A block longer than the size given to prepareToPlay() runs in slices that fit the buffers.
    const unsigned int sliceLength = std::min({mEngineHost->getBlockSize(), input.mStride, output.mStride});
    if (sliceLength == 0)
        return;

    auto& cpu = *mCPUUsage;
    cpu.begin();
    for (unsigned int offset = 0; offset < n; offset += sliceLength)
    {
        const unsigned int length = std::min(sliceLength, n - offset);
        for (unsigned int c = 0; c < inChannels; ++c)
            std::memcpy(input.mChannels[c], buffer.getReadPointer(int(c), int(offset)),
                        length * sizeof(float));
        for (unsigned int c = inChannels; c < input.mNumChannels; ++c)
            std::memset(input.mChannels[c], 0, length * sizeof(float));

        mEngineHost->renderBlock(input, output, length);

        for (unsigned int c = 0; c < outChannels; ++c)
            std::memcpy(buffer.getWritePointer(int(c), int(offset)), output.mChannels[c],
                        length * sizeof(float));
    }

    cpu.end(n, mEngineHost->getSampleRate());
}

void KivAudioProcessor::reportHostMeters() noexcept
{
    if (wrapperType != wrapperType_AAX || mHostMeterParameters.empty())
        return;
    const auto& values = mEngineHost->mActive->getHostMeterValues();
    const std::size_t count = std::min(values.size(), mHostMeterParameters.size());
    for (std::size_t i = 0; i < count; ++i)
        mHostMeterParameters[i]->setValueNotifyingHost(jlimit(0.0f, 1.0f, values[i]));
}

KivAudioSettings KivAudioProcessor::getAudioSettings() const
{
    KivAudioSettings settings;
    if (mEngineHost == nullptr)
        return settings;
    const std::shared_ptr<ZYLAbstractDSP> engine = mEngineHost->getActive();
    if (engine == nullptr)
        return settings;
    const unsigned int factor = engine->getOversampling() == 0 ? 1u : engine->getOversampling();
    settings.engineBlockSize = engine->getBlockSize();
    settings.hostBlockSize = engine->getBlockSize() / factor;
    settings.engineSampleRate = engine->getSampleRate();
    settings.hostSampleRate = engine->getSampleRate() / double(factor);
    settings.numInputs = engine->getNumInputs();
    settings.numOutputs = engine->getNumOutputs();
    settings.latencySamples = mEngineHost->getEffectiveLatency();
    return settings;
}

void KivAudioProcessor::updateAudioSettings(bool force)
{
    const KivAudioSettings settings = getAudioSettings();
    std::weak_ptr<MeterMessaging> meters;
    if (mEngineHost != nullptr)
        if (const auto engine = mEngineHost->getActive())
            meters = engine->getMeterMessaging();

    const EditorFifo::InterThreadMessage toRenderThread = [settings, meters](KivAudioProcessorEditor* editor)
    {
        if (const auto handler = KivEditorMessages::audioSettingsOpenGL.load();
            handler != nullptr && editor != nullptr)
            handler(*editor, settings, meters);
    };
    const EditorFifo::InterThreadMessage toMessageThread = [settings](KivAudioProcessorEditor* editor)
    {
        if (const auto handler = KivEditorMessages::audioSettings.load();
            handler != nullptr && editor != nullptr)
            handler(*editor, settings);
    };
    if (force)
    {
        mEditorGLFifo.postForced(toRenderThread);
        mEditorFifo.postForced(toMessageThread);
    }
    else
    {
        mEditorGLFifo.post(toRenderThread);
        mEditorFifo.post(toMessageThread);
    }
}

} // namespace juce
