/*
 * Drives the processor block by block as a host would and checks the audio, the values that reach
 * the engine, the load meter and the messages to the editor. The rig builds and prepares a
 * processor and supplies a test signal known by channel and frame, so delayed output can be
 * compared exactly. Values go from the parameters to the processor's snapshot and on to the active
 * engine during a block. Editor messages wait in two rings, which store them only once a receiver
 * is attached, and EditorInbox counts them when the rings are drained.
 */
#include "core/KivAudioProcessor.h"

#include "core/parameters/ParameterLaws.h"
#include "core/processor/KivEditorMessages.h"
#include "core/processor/ProcessorTestRig.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
using P = juce::AudioProcessor;

/** A play head that reports what a test gives it, or nothing at all. */
struct TestPlayHead : juce::AudioPlayHead
{
    // Empty until a test sets it, which models a play head that has no position to give. It holds
    // a copy, so a test that changes its own PositionInfo has to assign it here again before the
    // next block.
    std::optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!position)
            return {};
        return *position;
    }
};

/** Counts what the editor side would receive, through the installed message handlers. */
struct EditorInbox
{
    // The counters are static so that handlers without captures can reach them. They are shared by
    // the whole test program, so two inboxes alive at once would count into the same place.
    static inline int tempoMessages = 0;
    static inline int tempoRenderMessages = 0;
    static inline double lastTempo = 0.0;
    static inline int settingsMessages = 0;
    static inline int settingsRenderMessages = 0;
    static inline KivAudioSettings lastSettings{};
    static inline bool meteringChannelAlive = false;

    EditorInbox()
    {
        tempoMessages = tempoRenderMessages = settingsMessages = settingsRenderMessages = 0;
        lastTempo = 0.0;
        lastSettings = {};
        meteringChannelAlive = false;
        KivEditorMessages::tempo = [](KivEditorMessages::Editor&, double bpm, bool render)
        {
            (render ? tempoRenderMessages : tempoMessages)++;
            lastTempo = bpm;
        };
        KivEditorMessages::audioSettings = [](KivEditorMessages::Editor&, const KivAudioSettings& s)
        {
            ++settingsMessages;
            lastSettings = s;
        };
        KivEditorMessages::audioSettingsOpenGL = [](KivEditorMessages::Editor&, const KivAudioSettings& s,
                                                    const std::weak_ptr<MeterMessaging>& meters)
        {
            ++settingsRenderMessages;
            lastSettings = s;
            meteringChannelAlive = meters.lock() != nullptr;
        };
    }
    ~EditorInbox()
    {
        KivEditorMessages::tempo = nullptr;
        KivEditorMessages::audioSettings = nullptr;
        KivEditorMessages::audioSettingsOpenGL = nullptr;
    }

    /** Drains both editor rings as the editor would; the handlers never touch the editor itself. */
    static void drain(juce::KivAudioProcessor& processor)
    {
        auto* editor = reinterpret_cast<juce::KivAudioProcessorEditor*>(&processor);
        processor.mEditorFifo.processAll(editor);
        processor.mEditorGLFifo.processAll(editor);
    }
};

/** The output is the input, bit for bit. */
void expectPassThrough(const juce::AudioBuffer<float>& out, int inputs, int firstFrame,
                       const std::string& what)
{
    // ASSERT_EQ leaves only this helper, so a mismatch is reported once, with its channel and
    // frame, and the calling test runs on.
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), ProcessorTestRig::sample(inputs == 1 ? 0 : c, firstFrame + i))
                << what << ", channel " << c << ", frame " << firstFrame + i;
}

/** The first channels of out are the input delayed by latency frames (silence before it), bit for bit:
    what the engine host's bypass gives. A mono input feeds every output. */
void expectDelayedInput(const juce::AudioBuffer<float>& out, int channels, int inputs, int firstFrame,
                        int latency, const std::string& what)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // Source frame of this output frame: with latency 4, output frame 64 carries input
            // frame 60, and output frames 0 to 3 map to -4 to -1, before the input began, where
            // silence is expected.
            const int frame = firstFrame + i - latency;
            const float in = frame < 0 ? 0.0f : ProcessorTestRig::sample(inputs == 1 ? 0 : c, frame);
            ASSERT_EQ(out.getSample(c, i), in) << what << ", channel " << c << ", frame " << firstFrame + i;
        }
}
} // namespace

// Bypassed from the first block, every layout and block size gives the input delayed by the latency
// the processor reports; switching to processing then colours it.
TEST(KivAudioProcessorBlock, BypassedBlocksGiveTheInputDelayedByTheReportedLatencyInEveryPath)
{
    struct Layout
    {
        int in;
        int out;
    };
    const Layout layouts[] = {{1, 1}, {1, 2}, {2, 2}};
    // A block of 1 is shorter than the latency, so the delay has to carry over several blocks; 127
    // and 441 are not powers of two. Twelve blocks of 1 still reach past the first four silent
    // frames.
    const int blocks[] = {1, 64, 127, 441};
    PresetTestFolder folder;
    for (const auto& l : layouts)
        for (const int block : blocks)
        {
            auto processor = ProcessorTestRig::make(folder);
            ASSERT_TRUE(ProcessorTestRig::prepare(*processor, l.in, l.out, 44100.0, block));
            const int latency = processor->getLatencySamples();
            EXPECT_EQ(latency, 4) << "the wow engine's delay";
            juce::MidiBuffer midi;
            int frame = 0;
            const std::string what =
                std::to_string(l.in) + "->" + std::to_string(l.out) + " block " + std::to_string(block);
            for (int b = 0; b < 12; ++b)
            {
                juce::AudioBuffer<float> buffer(l.out, block);
                ProcessorTestRig::fill(buffer, frame);
                if (l.in < l.out)
                    buffer.clear(1, 0, block); // the host's spare channel holds nothing useful
                processor->processBlockBypassed(buffer, midi);
                expectDelayedInput(buffer, l.out, l.in, frame, latency, what);
                frame += block;
            }
            bool coloured = false;
            // At least 4410 frames, 100 ms at this rate, however short the block: 4430 blocks of 1
            // or 30 blocks of 441.
            for (int b = 0; b < 4410 / block + 20; ++b)
            {
                juce::AudioBuffer<float> buffer(l.out, block);
                ProcessorTestRig::fill(buffer, frame);
                processor->processBlock(buffer, midi);
                // One differing sample anywhere is enough. The source frame cannot be negative
                // here, since twelve blocks went before: with blocks of 1 the first is 12 - 4 = 8.
                for (int i = 0; i < block; ++i)
                    coloured = coloured ||
                               buffer.getSample(0, i) != ProcessorTestRig::sample(0, frame + i - latency);
                frame += block;
            }
            EXPECT_TRUE(coloured) << what;
        }
}

TEST(KivAudioProcessorBlock, BlocksLongerThanPreparedRunInSlices)
{
    PresetTestFolder folder;
    // Measured against the 64 frames prepared, 1000 is 15 times 64 plus 40, 4096 is exactly 64
    // times 64, and 65 leaves a single frame over.
    for (const int block : {1000, 4096, 65})
    {
        auto processor = ProcessorTestRig::make(folder);
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
        juce::AudioBuffer<float> buffer(2, block);
        ProcessorTestRig::fill(buffer);
        juce::MidiBuffer midi;
        processor->processBlockBypassed(buffer, midi);
        expectDelayedInput(buffer, 2, 2, 0, processor->getLatencySamples(),
                           "block of " + std::to_string(block) + " after preparing 64");
        EXPECT_EQ(processor->getEngineHost()->getBlockSize(), 64u);
    }
}

TEST(KivAudioProcessorBlock, BuffersWithFewerChannelsThanTheBusesAreServed)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> one(1, 64);
    ProcessorTestRig::fill(one);
    processor->processBlockBypassed(one, midi);
    expectDelayedInput(one, 1, 1, 0, processor->getLatencySamples(), "one channel given for two");

    juce::AudioBuffer<float> none(0, 64);
    // Nothing is asserted on this buffer beyond the call returning. It still advances the delay by
    // 64 frames of silence, which pushes out the last frames of the previous buffer; without it
    // the next check would find those instead of four silent frames.
    processor->processBlockBypassed(none, midi);

    // More channels than the buses: the extra ones are left alone.
    juce::AudioBuffer<float> four(4, 64);
    ProcessorTestRig::fill(four);
    const juce::AudioBuffer<float> copy(four);
    processor->processBlockBypassed(four, midi); // after a block of silence
    expectDelayedInput(four, 2, 2, 0, processor->getLatencySamples(), "four channels given for two");
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(four.getSample(c, i), copy.getSample(c, i));
}

TEST(KivAudioProcessorBlock, BlockBeforePrepareLeavesTheBufferAlone)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    juce::AudioBuffer<float> buffer(2, 32);
    ProcessorTestRig::fill(buffer);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    expectPassThrough(buffer, 2, 0, "unprepared");
}

TEST(KivAudioProcessorBlock, BypassSendsMasterOffWithoutTouchingTheParameter)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    const auto host = processor->getEngineHost();

    processor->processBlock(buffer, midi);
    // mBypass is on while the engine is heard and off once bypass has taken over, so on is the
    // expected state after processBlock.
    EXPECT_TRUE(host->mBypass->isOn());
    processor->processBlockBypassed(buffer, midi);
    // The snapshot and the engine get 0 for parameter 0 while the parameter itself keeps 1, so the
    // host and its automation see no change.
    EXPECT_EQ(processor->getCurrentValues()[0].get(), 0.0f);
    EXPECT_EQ(host->getActive()->getParams()[0].value, 0.0f);
    EXPECT_EQ(processor->getKivParameter(0).getRawValue(), 1.0f);
    EXPECT_EQ(processor->getKivParameter(0).getValue(), 1.0f);
    // One block of 64 frames may or may not complete the fade, so either state is accepted.
    EXPECT_TRUE(host->mBypass->isFading() || !host->mBypass->isOn());

    // Back to processing: the parameter's own value goes out again and the switch fades back on.
    for (int b = 0; b < 100; ++b)
        processor->processBlockBypassed(buffer, midi);
    EXPECT_FALSE(host->mBypass->isOn());
    processor->processBlock(buffer, midi);
    EXPECT_EQ(host->getActive()->getParams()[0].value, 1.0f);
    for (int b = 0; b < 100; ++b)
        processor->processBlock(buffer, midi);
    EXPECT_TRUE(host->mBypass->isOn());
}

TEST(KivAudioProcessorBlock, ZeroFrameBlockSendsParametersButMeasuresNothing)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    auto& cpu = *processor->getCPUUsage();
    cpu.mEnabled = true;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 64);
    processor->processBlock(buffer, midi);
    const auto count = cpu.mCount;
    const float mean = cpu.mPublishedMean.load();
    ASSERT_EQ(count, 1);

    // A change of value gives the empty block something to send, so the engine's entry shows
    // whether parameters go out although no audio does.
    processor->getKivParameter(11).setValueNotifyingHost(0.25f);
    juce::AudioBuffer<float> empty(2, 0);
    processor->processBlock(empty, midi);
    EXPECT_EQ(cpu.mCount, count);
    EXPECT_EQ(cpu.mPublishedMean.load(), mean);
    EXPECT_EQ(processor->getEngineHost()->getActive()->getParams()[11].value,
              processor->getKivParameter(11).getRawValue());
}

// Each block sends what the parameters hold now, snapped: a value that changes, changes back or
// steps between blocks is never answered with the snapped form of an earlier one.
TEST(KivAudioProcessorBlock, EveryBlockSendsTheParametersCurrentSnappedValues)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 64);
    // The reference stays usable because no engine swap happens in this test; after a swap it
    // would point into the old engine.
    const auto& engineParams = processor->getEngineHost()->getActive()->getParams();
    const std::uint32_t ids[] = {1, 8, 11, 24};
    // The sequence changes, goes back, repeats, jumps to both ends and settles in the middle, so a
    // stale snapped value left from an earlier block would show.
    for (const float normalised : {0.25f, 0.75f, 0.25f, 0.25f, 0.0f, 1.0f, 0.5f})
    {
        for (const auto id : ids)
            processor->getKivParameter(id).setValueNotifyingHost(normalised);
        processor->processBlock(buffer, midi);
        for (const auto id : ids)
        {
            const auto& parameter = processor->getKivParameter(id);
            const float expected = ZYL0717CoerceValue(id, parameter.getRawValue());
            EXPECT_EQ(processor->getCurrentValues()[id].get(), expected)
                << "id " << id << " at " << normalised;
            EXPECT_EQ(engineParams[id].value, expected) << "id " << id << " at " << normalised;
        }
    }
}

TEST(KivAudioProcessorBlock, LoadMeterRestartsWhenTheEditorAsks)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 44100.0, 441));
    auto& cpu = *processor->getCPUUsage();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 441);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(cpu.mCount, 0) << "a disabled meter measures nothing";

    cpu.mEnabled.exchange(true);
    // A negative published mean is how a restart is asked for. The next measured block publishes a
    // mean of its own, so only that block starts the count over, and the five blocks here count up
    // to 5.
    cpu.mPublishedMean.exchange(-1.0f);
    for (int b = 0; b < 5; ++b)
        processor->processBlock(buffer, midi);
    EXPECT_EQ(cpu.mCount, 5);
    cpu.mPublishedMean.exchange(-1.0f);
    processor->processBlock(buffer, midi);
    // 1 rather than 6: the count began again and this block is its first, so the published mean
    // covers it alone.
    EXPECT_EQ(cpu.mCount, 1);
    EXPECT_GE(cpu.mPublishedMean.load(), 0.0f);
    EXPECT_FLOAT_EQ(cpu.mPublishedMean.load(), float(cpu.mMean));
}

TEST(KivAudioProcessorBlock, TransportReachesTheEngineAndTheTempoTheEditorWhenItChanges)
{
    PresetTestFolder folder;
    EditorInbox inbox;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    // Both rings need a receiver, or the tempo would not be stored and no message could be
    // counted.
    processor->mEditorFifo.attachReceiver();
    processor->mEditorGLFifo.attachReceiver();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 64);
    const auto engine = processor->getEngineHost()->getActive();

    // Without a play head: no transport, no tempo; parameters as usual.
    processor->getKivParameter(11).setValueNotifyingHost(0.25f);
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::tempoMessages + EditorInbox::tempoRenderMessages, 0);
    EXPECT_EQ(int(engine->getFrameRate()), 0);
    EXPECT_EQ(engine->getParams()[11].value, processor->getKivParameter(11).getRawValue());

    TestPlayHead playHead;
    processor->setPlayHead(&playHead);
    // A play head that reports nothing gives the framework's defaults.
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(engine->getTempo(), 120.0);
    EXPECT_EQ(int(engine->getFrameRate()), 1);
    EXPECT_FALSE(engine->getIsPlaying().value);
    // 120 is the first tempo the processor has seen, so it counts as a change although the play
    // head gave no position.
    EXPECT_EQ(EditorInbox::tempoMessages, 1);
    EXPECT_EQ(EditorInbox::tempoRenderMessages, 1);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(97.5);
    info.setPpqPosition(12.25);
    info.setTimeInSeconds(7.5);
    info.setIsPlaying(true);
    // 30 with pull-down and drop frames is 29.97 drop, which the engine stores as 5.
    info.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(30).withPullDown().withDrop());
    playHead.position = info;
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(engine->getTempo(), 97.5);
    EXPECT_EQ(engine->getBeat(), 12.25);
    EXPECT_EQ(engine->getTime(), 7.5);
    EXPECT_TRUE(engine->getIsPlaying().value);
    EXPECT_EQ(int(engine->getFrameRate()), 5);
    EXPECT_EQ(EditorInbox::lastTempo, 97.5);
    EXPECT_EQ(EditorInbox::tempoMessages, 2);
    EXPECT_EQ(EditorInbox::tempoRenderMessages, 2);

    // The same tempo again sends nothing (the editor keeps it); a new editor, for which the rings are
    // attached again, hears it in the next block.
    for (int b = 0; b < 10; ++b)
        processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::tempoMessages, 2);
    EXPECT_EQ(EditorInbox::tempoRenderMessages, 2);
    // Detaching and attaching again is what closing and reopening the editor looks like to the
    // rings. The tempo is still 97.5, so the third message comes from the new receiver and not
    // from a change.
    for (auto* fifo : {&processor->mEditorFifo, &processor->mEditorGLFifo})
    {
        fifo->detachReceiver();
        fifo->attachReceiver();
    }
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::tempoMessages, 3);
    EXPECT_EQ(EditorInbox::tempoRenderMessages, 3);

    // A tempo ramp while the editor takes nothing from its rings (a hidden window draws no frame):
    // one message waits in each ring, and the editor hears the newest tempo once it reads again.
    for (int b = 0; b < 300; ++b)
    {
        // Rises from 100 to 174.75 in steps of 0.25, a new tempo in every block, so an unlimited
        // queue would hold 300 messages in each ring.
        info.setBpm(100.0 + 0.25 * b);
        playHead.position = info;
        processor->processBlock(buffer, midi);
    }
    EXPECT_EQ(processor->mEditorGLFifo.ring().size(), 1u);
    EXPECT_EQ(processor->mEditorFifo.ring().size(), 1u);
    EditorInbox::drain(*processor);
    // The drain before it emptied the rings, so this block can send the newest tempo even though
    // the tempo has not moved since the last one. That gives the total of 5: three before the
    // ramp, the one that waited, and this one.
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::lastTempo, 100.0 + 0.25 * 299);
    EXPECT_EQ(EditorInbox::tempoRenderMessages, 5);

    info.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(23));
    playHead.position = info;
    processor->processBlock(buffer, midi);
    EXPECT_EQ(int(engine->getFrameRate()), 0);
    // playHead is declared after the processor and so destroyed before it; clearing the pointer
    // keeps the processor from holding one to a dead object.
    processor->setPlayHead(nullptr);
}

TEST(KivAudioProcessorBlock, WithTheEditorClosedNothingIsStoredInItsRings)
{
    PresetTestFolder folder;
    EditorInbox inbox;
    auto processor = ProcessorTestRig::make(folder);
    TestPlayHead playHead;
    processor->setPlayHead(&playHead);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 64);
    // The play head's default tempo would be sent here as a first change if the rings had
    // receivers, so the blocks do have something to send.
    for (int b = 0; b < 10; ++b)
        processor->processBlock(buffer, midi);
    processor->reset();
    // Whatever the rings held would run now.
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::tempoMessages + EditorInbox::tempoRenderMessages, 0);
    EXPECT_EQ(EditorInbox::settingsMessages + EditorInbox::settingsRenderMessages, 0);
    processor->setPlayHead(nullptr);
}

TEST(KivAudioProcessorBlock, AudioSettingsRequestIsAnsweredAtTheNextBlock)
{
    PresetTestFolder folder;
    EditorInbox inbox;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 1, 2, 44100.0, 256));
    // The editor's constructor asks for the settings; no editor ring has a receiver yet.
    processor->mProcessorFifo.post([](juce::KivAudioProcessor* p) { p->updateAudioSettings(true); });
    // Posting alone delivers nothing: the request waits in the processor's own ring until a block
    // runs it, so this drain has to come up empty.
    EditorInbox::drain(*processor);
    EXPECT_EQ(EditorInbox::settingsMessages, 0);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 256);
    processor->processBlock(buffer, midi);
    EditorInbox::drain(*processor);
    // The test attaches no receiver itself, yet one message arrives through each ring: answering
    // the request is enough for them to get through.
    EXPECT_EQ(EditorInbox::settingsMessages, 1);
    EXPECT_EQ(EditorInbox::settingsRenderMessages, 1);
    const KivAudioSettings expected{256, 256, 44100.0, 44100.0, 1, 2, 4};
    EXPECT_EQ(EditorInbox::lastSettings, expected);
    EXPECT_TRUE(EditorInbox::meteringChannelAlive);
    EXPECT_EQ(processor->getAudioSettings(), expected);
}

TEST(KivAudioProcessorBlock, AnEngineSwapAnnouncesTheSettingsTwice)
{
    PresetTestFolder folder;
    EditorInbox inbox;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 128));
    processor->mEditorFifo.attachReceiver();
    processor->mEditorGLFifo.attachReceiver();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 128);
    // The rings are drained only after the swap, so the counts below take in this block too: a
    // plain block must announce no settings.
    processor->processBlock(buffer, midi);

    // The high-quality engine is built on the engine host's work thread while the blocks fade out.
    processor->getKivParameter(44).setValueNotifyingHost(1.0f);
    // The swap goes along with a fade in the audio, so the loop keeps processing, and it sleeps 2
    // ms between blocks to leave the work thread time. The deadline ends the wait for a swap that
    // never comes, and the assertion after the loop reports it.
    for (const quandrel::test::Deadline deadline;
         !deadline.passed() && !processor->getEngineHost()->isHQActive();)
    {
        processor->processBlock(buffer, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(processor->getEngineHost()->isHQActive());
    EditorInbox::drain(*processor);
    // Once from the latency notice, once from the engine notice, in each ring.
    EXPECT_EQ(EditorInbox::settingsMessages, 2);
    EXPECT_EQ(EditorInbox::settingsRenderMessages, 2);
    EXPECT_EQ(EditorInbox::lastSettings.hostSampleRate, 48000.0);
    EXPECT_EQ(processor->getLatencySamples(), int(processor->getEngineHost()->getEffectiveLatency()));
    EXPECT_GT(processor->getLatencySamples(), 4);
}

// Blocks in which no value changed send only what acts beyond the engine's entries; a new engine still
// ends up holding every value, and a change made between unchanged blocks arrives in the next one.
TEST(KivAudioProcessorBlock, UnchangedBlocksKeepEveryEngineEntryInStepAcrossASwap)
{
    PresetTestFolder folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 64);
    const auto host = processor->getEngineHost();
    auto expectEngineHoldsTheSnapshot = [&](const char* when)
    {
        // Fetched anew in each call, because a swap puts another engine, with entries of its own,
        // in place of the old.
        const auto& engineParams = host->getActive()->getParams();
        for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        {
            // Entries that hold no value have not been sent, so there is nothing to compare them
            // with.
            if (const auto& sent = processor->getCurrentValues()[id]; sent.isValid())
            {
                EXPECT_EQ(engineParams[id].value, sent.get()) << "id " << id << " " << when;
            }
        }
    };

    processor->getKivParameter(11).setValueNotifyingHost(0.25f);
    // The first block carries the change and the three after it carry none, so a value lost or
    // overwritten in an unchanged block would show.
    for (int b = 0; b < 4; ++b)
        processor->processBlock(buffer, midi);
    expectEngineHoldsTheSnapshot("before the swap");

    processor->getKivParameter(44).setValueNotifyingHost(1.0f);
    // Kept only to compare addresses after the swap; it must not be read through, since the old
    // engine may be gone by then.
    const auto* before = host->getActive().get();
    for (const quandrel::test::Deadline deadline; !deadline.passed() && !host->isHQActive();)
    {
        processor->processBlock(buffer, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(host->isHQActive());
    ASSERT_NE(host->getActive().get(), before);
    // No parameter has changed since 44 was set, so the value given to parameter 11 before the
    // swap has to reach the new engine without a change to trigger it.
    processor->processBlock(buffer, midi);
    expectEngineHoldsTheSnapshot("after the swap");

    processor->getKivParameter(11).setValueNotifyingHost(0.75f);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(host->getActive()->getParams()[11].value,
              ZYL0717CoerceValue(11, processor->getKivParameter(11).getRawValue()));
    expectEngineHoldsTheSnapshot("after a change");
}
