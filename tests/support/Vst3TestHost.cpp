/*
 * Runs a loaded VST3 plug-in one block at a time and counts the C allocations and frees made
 * during each process call. The constructor loads and prepares the plug-in through the framework,
 * takes its audio processor interface and starts the audio thread last. setParameter() fills the
 * input queues; process() then publishes a block through one shared pointer, sleeps until the
 * audio thread sets it back to null, and empties the queues. Apart from ok(), the calls need a
 * constructor that succeeded.
 */
#include "support/Vst3TestHost.h"

#include "support/HostedFormats.h"
#include "support/Vst3HostObjects.h"
#include "vector/fft/CAllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace quandrel::test
{
namespace
{
using namespace Steinberg;

constexpr int parameterCount = 57;
constexpr double sampleRate = 48000.0;

} // namespace

struct Vst3TestHost::Impl
{
    // Members are destroyed in reverse order, so the framework set up here outlives the hosted
    // plug-in declared after it.
    juce::ScopedJuceInitialiser_GUI gui;
    Hosted hosted;
    Vst::IAudioProcessor* processor = nullptr;
    int maxFrames = 0;
    std::array<Vst::ParamID, parameterCount> ids{};

    std::vector<float> input[2], output[2];
    std::array<float*, 2> inputPointers{}, outputPointers{};
    Vst::AudioBusBuffers inputBus{}, outputBus{};
    Vst::ProcessContext context{};
    ValueChanges inputChanges, outputChanges;

    // The audio thread processes the block handed over to it while the thread that handed it over
    // waits.
    std::mutex handOverLock;
    std::condition_variable handedOver;
    // Non-null from the hand-over until the block is done. It points at a local of process(),
    // which stays alive because process() waits for null.
    Vst::ProcessData* due = nullptr;
    ProcessCounts counts;
    bool end = false;
    std::thread audioThread;

    void runAudioThread()
    {
        std::unique_lock lock(handOverLock);
        for (;;)
        {
            handedOver.wait(lock, [this] { return due != nullptr || end; });
            if (end)
                return;
            // The plug-in runs without the lock; process() still sleeps meanwhile, as its
            // condition needs due to be null.
            lock.unlock();
            const long allocationsBefore = cAllocationCount();
            const long freesBefore = cFreeCount();
            processor->process(*due);
            const ProcessCounts processed{cAllocationCount() - allocationsBefore, cFreeCount() - freesBefore};
            lock.lock();
            counts = processed;
            due = nullptr;
            // One condition variable serves both directions, and each side's own condition tells
            // it whether the wake-up is meant for it.
            handedOver.notify_all();
        }
    }
};

Vst3TestHost::Vst3TestHost(int maxFrames) : mImpl(std::make_unique<Impl>())
{
    auto& m = *mImpl;
    m.maxFrames = maxFrames;
    m.hosted = loadBundle(Kind::vst3);
    // An early return leaves processor null, so ok() is false, and starts no thread for the
    // destructor to join.
    if (m.hosted.instance == nullptr)
        return;
    auto& instance = *m.hosted.instance;
    const auto ids = vst3ParameterIds(instance, parameterCount);
    if (ids.empty())
        return;
    std::copy(ids.begin(), ids.end(), m.ids.begin());

    // Buses, processing set-up, activation and the start of processing, as the framework's hosting
    // does them.
    instance.prepareToPlay(sampleRate, maxFrames);
    if (instance.getTotalNumInputChannels() != 2 || instance.getTotalNumOutputChannels() != 2)
        return;
    auto* component = vst3Component(instance);
    if (component == nullptr ||
        component->queryInterface(Vst::IAudioProcessor_iid, reinterpret_cast<void**>(&m.processor)) !=
            kResultOk)
    {
        m.processor = nullptr;
        return;
    }

    for (int c = 0; c < 2; ++c)
    {
        m.input[c].resize(std::size_t(maxFrames));
        m.output[c].assign(std::size_t(maxFrames), 0.0f);
        // The right channel runs 11 frames ahead, about 36 degrees at 440 Hz, so the channels
        // differ. The buffers are filled only here, so the sine starts again at frame 0 with every
        // block.
        for (int i = 0; i < maxFrames; ++i)
            m.input[c][std::size_t(i)] =
                0.25f * float(std::sin(2.0 * std::numbers::pi * 440.0 * (i + 11 * c) / sampleRate));
        m.inputPointers[std::size_t(c)] = m.input[c].data();
        m.outputPointers[std::size_t(c)] = m.output[c].data();
    }
    m.inputBus.numChannels = 2;
    m.inputBus.channelBuffers32 = m.inputPointers.data();
    m.outputBus.numChannels = 2;
    m.outputBus.channelBuffers32 = m.outputPointers.data();

    // A host playing at 120 beats per minute in 4/4 from the start of the project.
    m.context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                      Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid;
    m.context.sampleRate = sampleRate;
    m.context.tempo = 120.0;
    m.context.timeSigNumerator = 4;
    m.context.timeSigDenominator = 4;
    // Started once everything the thread reads is set. The captured Impl lives on the heap and is
    // freed only after the destructor has joined the thread.
    m.audioThread = std::thread([&m] { m.runAudioThread(); });
}

Vst3TestHost::~Vst3TestHost()
{
    if (mImpl->audioThread.joinable())
    {
        {
            // Set under the lock, so the thread cannot miss the wake-up between testing its
            // condition and going to sleep.
            const std::scoped_lock lock(mImpl->handOverLock);
            mImpl->end = true;
        }
        mImpl->handedOver.notify_all();
        mImpl->audioThread.join();
    }
    // Gives back the reference queryInterface took, after the join, since the thread calls through
    // this pointer.
    if (mImpl->processor != nullptr)
        mImpl->processor->release();
    if (mImpl->hosted.instance != nullptr)
        mImpl->hosted.instance->releaseResources();
}

bool Vst3TestHost::ok() const noexcept
{
    return mImpl->processor != nullptr;
}

void Vst3TestHost::reset()
{
    mImpl->hosted.instance->reset();
}

void Vst3TestHost::setParameter(int index, double normalised)
{
    int32 queueIndex = 0;
    // The index is not checked here and must be 0 to 56; without a queue the value is dropped
    // silently.
    if (auto* queue = mImpl->inputChanges.addParameterData(mImpl->ids[std::size_t(index)], queueIndex))
    {
        int32 pointIndex = 0;
        queue->addPoint(0, normalised, pointIndex);
    }
}

Vst3TestHost::ProcessCounts Vst3TestHost::process(int frames)
{
    auto& m = *mImpl;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = std::min(frames, m.maxFrames);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &m.inputBus;
    data.outputs = &m.outputBus;
    data.inputParameterChanges = &m.inputChanges;
    data.outputParameterChanges = &m.outputChanges;
    data.processContext = &m.context;
    // Musical position in quarter notes: at frame 24000, 24000 / 48000 * 120 / 60 = 1.
    m.context.projectTimeMusic = double(m.context.projectTimeSamples) / sampleRate * m.context.tempo / 60.0;
    m.outputChanges.clear();

    ProcessCounts counts;
    {
        std::unique_lock lock(m.handOverLock);
        m.due = &data;
        m.handedOver.notify_all();
        m.handedOver.wait(lock, [&m] { return m.due == nullptr; });
        counts = m.counts;
    }

    // Cleared only once the block is done, so that each value reaches one block and is not sent
    // again with the next.
    m.inputChanges.clear();
    // Advances by the frames processed, not those asked for: with maxFrames 512, a request for 600
    // moves it by 512.
    m.context.projectTimeSamples += data.numSamples;
    return counts;
}

int Vst3TestHost::latency() const
{
    return int(mImpl->processor->getLatencySamples());
}

} // namespace quandrel::test
