/*
 * Takes processors from construction through prepare, reset and release, and checks their
 * parameters, buses, latency, engine host and preset defaults. Each test creates the preset folder
 * before the processor, so the folder is still there when the processor is destroyed. The engine
 * host is the main thing observed: it is null on a new instance, prepare builds, keeps or drops
 * it, and its active engine shows which values arrived. The favourite-preset tests need the user
 * file in place before the code that reads it runs, whether that is the constructor or an explicit
 * reparse.
 */
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/processor/ProcessorTestRig.h"
#include "dsp/engine/ZYLPublicDSP.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/PresetControllerTestData.h"
#include "vector/fft/CAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Rig = PresetTestFolder;
using P = juce::AudioProcessor;

// Counts engine-created signals. The test that uses it drains mEditorFifo after each prepare and
// only then reads the count.
struct EngineCreatedCounter : KivSignals::Trackable
{
    int count = 0;
    void created() { ++count; }
};

// Counts only the change notifications that flag latency; other processor changes and parameter
// changes leave the count alone.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

TEST(KivAudioProcessorLifecycle, NewAudioUnitInstanceHas57ParametersAndStereoBuses)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    // make() without a wrapper argument gives an Audio Unit instance, and the tests below that
    // pass none rely on that.
    ASSERT_EQ(processor->wrapperType, P::wrapperType_AudioUnit);
    const auto& parameters = processor->getParameters();
    ASSERT_EQ(parameters.size(), 57);
    // The ID is the index written as decimal text, "0" to "56". Position and ID must stay in step,
    // because the tests below use one number to index the processor's parameters, the engine's
    // parameters and the record tables.
    for (int id = 0; id < 57; ++id)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[id]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), juce::String(id));
        EXPECT_EQ(processor->getKivParameterUIs()[size_t(id)], processor->getKivParameters()[size_t(id)]);
    }
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor->getPluginState().getInstantiationVersion(), "3.9.4");

    EXPECT_EQ(processor->getName(), "Quandrel");
    const auto names = processor->getAlternateDisplayNames();
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names[0], "Zyl Quandrel 3 B1");
    EXPECT_EQ(names[9], "Q");
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "");
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    // The published mean starts at -1 rather than 0, so a new instance can be told apart from one
    // that measured no load.
    EXPECT_EQ(processor->getCPUUsage()->mPublishedMean.load(), -1.0f);
    EXPECT_FALSE(processor->getCPUUsage()->mEnabled.load());
    // Construction builds no engine host; that waits for prepare, when rate, channels and block
    // size are known.
    EXPECT_EQ(processor->getEngineHost(), nullptr);
}

TEST(KivAudioProcessorLifecycle, AaxInstanceAddsTheGainReductionMeter)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder, P::wrapperType_AAX);
    const auto& parameters = processor->getParameters();
    // The meter is appended as index 57, so the 57 parameters before it keep the indices they have
    // in the other formats.
    ASSERT_EQ(parameters.size(), 58);
    auto* meter = dynamic_cast<juce::AudioParameterFloat*>(parameters[57]);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getParameterID(), "57");
    EXPECT_EQ(meter->getName(100), "Gain Reduction");
    EXPECT_EQ(meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    EXPECT_EQ(meter->get(), 0.0f);

    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    // The meter already reads 0 at this point. Setting it to 0.5 first means that the 0 found
    // after the block was written by processBlock and is not left over from construction.
    meter->setValueNotifyingHost(0.5f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    EXPECT_EQ(meter->get(), 0.0f); // the engine reports no gain reduction
}

TEST(KivAudioProcessorLifecycle, LayoutsAcceptedPerWrapper)
{
    struct Case
    {
        P::WrapperType wrapper;
        int in;
        int out;
        bool accepted;
    };
    // Mono to mono and stereo to stereo pass for both formats that try them. Mono to stereo passes
    // everywhere except in VST3. Stereo to mono and six channels are refused, checked here for
    // Audio Unit only.
    const Case cases[] = {
        {P::wrapperType_AudioUnit, 1, 1, true},  {P::wrapperType_AudioUnit, 1, 2, true},
        {P::wrapperType_AudioUnit, 2, 2, true},  {P::wrapperType_AudioUnit, 2, 1, false},
        {P::wrapperType_AudioUnit, 6, 6, false}, {P::wrapperType_VST3, 1, 2, false},
        {P::wrapperType_VST3, 1, 1, true},       {P::wrapperType_VST3, 2, 2, true},
        {P::wrapperType_LV2, 1, 2, true},        {P::wrapperType_Standalone, 1, 2, true},
    };
    Rig folder;
    for (const auto& c : cases)
    {
        auto processor = ProcessorTestRig::make(folder, c.wrapper);
        EXPECT_EQ(processor->checkBusesLayoutSupported(ProcessorTestRig::layout(c.in, c.out)), c.accepted)
            << P::getWrapperTypeDescription(c.wrapper) << " " << c.in << " -> " << c.out;
    }
}

// Prepares twice and compares the two engine hosts. The first prepare is always 2 in, 2 out at
// 48000 Hz with blocks of 512, and each case changes at most one aspect of that.
TEST(KivAudioProcessorLifecycle, PrepareKeepsTheEngineHostOnlyWhileRateChannelsAndBlockFit)
{
    struct Case
    {
        const char* what;
        int in;
        int out;
        double rate;
        int block;
        bool kept;
    };
    // A block fits when it is no larger than the one the host was built for: 256 fits in 512,
    // while 513 is one sample too many. The nextafter case is the closest double below 48000, so
    // it shows that the rate is compared exactly, with no tolerance.
    const Case cases[] = {
        {"same settings", 2, 2, 48000.0, 512, true},
        {"smaller block", 2, 2, 48000.0, 256, true},
        {"larger block", 2, 2, 48000.0, 513, false},
        {"other rate", 2, 2, 44100.0, 512, false},
        {"rate one step lower", 2, 2, std::nextafter(48000.0, 0.0), 512, false},
        {"mono output", 1, 1, 48000.0, 512, false},
        {"mono input", 1, 2, 48000.0, 512, false},
    };
    Rig folder;
    for (const auto& c : cases)
    {
        // A new processor and counter for each case, so the first prepare brings the count to
        // exactly 1 whatever the previous case did.
        auto processor = ProcessorTestRig::make(folder);
        EngineCreatedCounter counter;
        processor->mEngineCreated.connectWithArgs(&EngineCreatedCounter::created, &counter);
        // The receiver is attached before the first prepare, so that the message about the first
        // engine is there to be drained.
        processor->mEditorFifo.attachReceiver();
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512));
        const auto first = processor->getEngineHost();
        ASSERT_NE(first, nullptr);
        processor->mEditorFifo.processAll(nullptr);
        ASSERT_EQ(counter.count, 1);

        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, c.in, c.out, c.rate, c.block));
        processor->mEditorFifo.processAll(nullptr);
        const auto second = processor->getEngineHost();
        EXPECT_EQ(second == first, c.kept) << c.what;
        // A kept host announces nothing new, so the count stays at 1; a replaced host announces
        // its engine and makes it 2.
        EXPECT_EQ(counter.count, c.kept ? 1 : 2) << c.what;
        EXPECT_EQ(second->getNumInputs(), unsigned(c.in)) << c.what;
        EXPECT_EQ(second->getNumOutputs(), unsigned(c.out)) << c.what;
        // At least, not equal: after the "smaller block" case the kept host still has room for 512
        // samples while only 256 were asked for.
        EXPECT_GE(second->getBlockSize(), unsigned(c.block)) << c.what;
        EXPECT_EQ(second->getSampleRate(), c.kept ? 48000.0 : c.rate) << c.what;
    }
}

TEST(KivAudioProcessorLifecycle, PrepareHandsChannelTypesAndWrapperToTheEngine)
{
    struct Case
    {
        P::WrapperType wrapper;
        int in;
        std::vector<int> channelTypes;
        int wrapperNumber;
    };
    // Channel types follow the input side: every case has two outputs, yet one input still gives
    // {3} and two inputs give {1, 2}. The wrapper numbers are spelled out for each format rather
    // than cast from the JUCE enumerator, so a change in the mapping shows up here.
    const Case cases[] = {
        {P::wrapperType_AudioUnit, 2, {1, 2}, 3}, {P::wrapperType_AudioUnit, 1, {3}, 3},
        {P::wrapperType_VST3, 2, {1, 2}, 2},      {P::wrapperType_LV2, 2, {1, 2}, 0},
        {P::wrapperType_Standalone, 1, {3}, 7},
    };
    Rig folder;
    for (const auto& c : cases)
    {
        auto processor = ProcessorTestRig::make(folder, c.wrapper);
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, c.in, 2, 44100.0, 128));
        const auto engine = processor->getEngineHost()->getActive();
        std::vector<int> types;
        for (const auto type : engine->getChannelTypes())
            types.push_back(int(type));
        EXPECT_EQ(types, c.channelTypes) << P::getWrapperTypeDescription(c.wrapper);
        EXPECT_EQ(int(engine->getWrapperType()), c.wrapperNumber) << P::getWrapperTypeDescription(c.wrapper);
    }
}

// Messages posted before prepare must have run by the time it returns, since nothing else in the
// test could run them.
TEST(KivAudioProcessorLifecycle, PrepareRunsWaitingProcessorMessagesAndReportsAnUnchangedLatencyToNobody)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    LatencyListener listener;
    processor->addListener(&listener);
    int ran = 0;
    // The two queues add different amounts, so the total tells them apart: 1 + 10 = 11 means each
    // message ran once, while 1 or 10 alone would show that a queue was skipped.
    processor->mProcessorFifo.post([&ran](juce::KivAudioProcessor*) { ++ran; });
    processor->mProcessorFifo2.post([&ran](juce::KivAudioProcessor*) { ran += 10; });
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 256));
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(processor->getLatencySamples(), int(processor->getEngineHost()->getEffectiveLatency()));
    EXPECT_EQ(processor->getLatencySamples(), 4);
    // The first prepare sets the latency to 4 samples and is the one change the listener hears.
    EXPECT_EQ(listener.latencyChanges, 1);
    // A new engine host for a larger block has the same latency: nobody hears of it again.
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512));
    EXPECT_EQ(listener.latencyChanges, 1);
    // JUCE keeps a plain pointer to the listener. The listener is declared after the processor and
    // so is destroyed first, which is why it has to be taken off the list here.
    processor->removeListener(&listener);
}

TEST(KivAudioProcessorLifecycle, RatesTheConvertersCannotServeLeaveAudioUntouched)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    ASSERT_NE(processor->getEngineHost(), nullptr);
    // Below 8 kHz the converters refuse the rate; above 384 kHz the stages' oversampling does.
    for (const double rate : {4000.0, 400000.0})
    {
        // Prepare itself still succeeds at a rate that is not served; the null engine host is what
        // marks the state.
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, rate, 64)) << rate;
        EXPECT_EQ(processor->getEngineHost(), nullptr) << rate;
        // The 4 samples of latency from an earlier served rate must not linger, since audio that
        // is left untouched is not delayed either.
        EXPECT_EQ(processor->getLatencySamples(), 0) << rate;
        juce::AudioBuffer<float> buffer(2, 64);
        ProcessorTestRig::fill(buffer);
        // A deep copy, needed because processBlock works in place on the buffer.
        const juce::AudioBuffer<float> copy(buffer);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        // Both processBlock and reset have to cope with a null engine host.
        processor->reset();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(buffer.getSample(c, i), copy.getSample(c, i)) << rate;
    }
    // The state is not final: the next prepare at a served rate builds a host again.
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 44100.0, 64));
    EXPECT_NE(processor->getEngineHost(), nullptr);
}

// A host may prepare the plug-in at any rate. At one it leaves untouched it builds nothing, so that
// what it asks of memory stays what a rate it serves asks, or less, however absurd the rate (what
// the engines allocate grows with the rate: at 10 MHz they would take about a gigabyte).
TEST(KivAudioProcessorLifecycle, RatesLeftUntouchedAskForNoMoreMemoryThanAServedRate)
{
    REQUIRE_C_ALLOCATION_COUNTING();
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    // What a prepare at a served rate asks for, after a first one made what is made once.
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 44100.0, 512));
    // The step from 44100 to 48000 Hz changes the rate and so forces a new engine host. The
    // difference in bytes is therefore the cost of a full rebuild, not of a prepare that keeps its
    // host.
    const auto before = cAllocatedBytes();
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512));
    const auto served = cAllocatedBytes() - before;
    ASSERT_NE(processor->getEngineHost(), nullptr);

    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        bool servedRate;
    };
    // The limits are inclusive: 8000 and 384000 Hz are served, while 7999 and 384001 Hz are not.
    // NaN has a row of its own because every ordered comparison with it is false, so a check that
    // only rejects rates below the minimum or above the maximum would let it through.
    const Case cases[] = {
        {8000.0, true},   {384000.0, true},      {7999.0, false},       {384001.0, false}, {768000.0, false},
        {10.0e6, false},  {2147483647.0, false}, {1.0, false},          {0.0, false},      {-48000.0, false},
        {1.0e300, false}, {inf, false},          {std::nan(""), false},
    };
    for (const auto& c : cases)
    {
        // From a served rate each time: the engine host in place is replaced or let go.
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512));
        // Read after the 48 kHz prepare, so that only the prepare at the rate under test is
        // counted.
        const auto start = cAllocatedBytes();
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, c.rate, 512)) << c.rate;
        const auto asked = cAllocatedBytes() - start;
        EXPECT_EQ(processor->getEngineHost() != nullptr, c.servedRate) << c.rate << " Hz";
        // Only rates left untouched are held to the 48 kHz figure; a served rate such as 384 kHz
        // may well need more.
        if (!c.servedRate)
        {
            EXPECT_LE(asked, served) << c.rate << " Hz asked for " << asked << " bytes, 48 kHz for "
                                     << served;
            EXPECT_EQ(processor->getLatencySamples(), 0) << c.rate << " Hz";
        }
    }
}

TEST(KivAudioProcessorLifecycle, NoAcceptedLayoutFixesAParameter)
{
    PresetTestFolder folder;
    // These are the three layouts that the Audio Unit rows of LayoutsAcceptedPerWrapper accept.
    for (const auto& [in, out] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}})
    {
        auto processor = ProcessorTestRig::make(folder);
        ASSERT_TRUE(ProcessorTestRig::prepare(*processor, in, out, 48000.0, 64));
        for (std::uint32_t id = 0; id < 57; ++id)
            EXPECT_TRUE(processor->getKivParameter(id).isSettable()) << id << " in " << in << " -> " << out;
    }
}

TEST(KivAudioProcessorLifecycle, ResetResendsEveryParameterButMasterOnOff)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 64));
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // One block first, so the engine holds the switched-on value 1 that the reset below must leave
    // alone.
    processor->processBlock(buffer, midi);
    const auto engine = processor->getEngineHost()->getActive();
    ASSERT_EQ(engine->getParams()[0].value, 1.0f);

    // These calls change the processor's side only. The engine learns of a new value at the next
    // reset or block, and the switch in parameter 0 must wait for the block.
    processor->getKivParameter(0).setValueNotifyingHost(0.0f);
    processor->getKivParameter(11).setValueNotifyingHost(0.75f);
    processor->reset();
    EXPECT_EQ(engine->getParams()[0].value, 1.0f) << "reset must not switch the plug-in off";
    EXPECT_EQ(engine->getParams()[11].value, processor->getKivParameter(11).getRawValue());
    // Guards the line above: if 0.75 happened to map to the default value, the engine would match
    // even without a resend.
    EXPECT_NE(engine->getParams()[11].value, Ki_Parameters[11].defaultValue);

    // The next block sends the switch as usual.
    processor->processBlock(buffer, midi);
    EXPECT_EQ(engine->getParams()[0].value, 0.0f);
}

TEST(KivAudioProcessorLifecycle, ResetBeforePrepareAndReleaseAreHarmless)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder);
    processor->reset();
    processor->releaseResources();
    EXPECT_EQ(processor->getEngineHost(), nullptr);
    ASSERT_TRUE(ProcessorTestRig::prepare(*processor, 1, 1, 96000.0, 32));
    processor->releaseResources();
    // Releasing resources does not drop the engine host.
    EXPECT_NE(processor->getEngineHost(), nullptr);
}

namespace
{
// Builds the text of a user preset file with one section and one preset, which is also the
// favourite because both carry the uuid "u-fav". The values map a parameter's ID, as text, to its
// raw value.
std::string userFileWithFavourite(const nlohmann::json& values)
{
    // nlohmann reads a brace list of pairs that start with a string as an object, so the lists of
    // sections and presets name json::array explicitly.
    nlohmann::json doc = {
        {"QDB1",
         {{"favorite", "u-fav"},
          {"sections",
           nlohmann::json::array(
               {{{"section", "User"},
                 {"presets",
                  nlohmann::json::array({{{"name", "Fav"}, {"uuid", "u-fav"}, {"values", values}}})}}})}}}};
    return doc.dump();
}
} // namespace

TEST(KivAudioProcessorLifecycle, NewInstanceStartsOnTheFavouritePresetClampedToTheRange)
{
    Rig folder;
    const auto& outputGain = ZYL0717KivDSP_Parameters[11];
    // Written before the processor is made, because the favourite is applied during construction.
    // Output gain is stored 100 above its maximum and must come out as the maximum, for both the
    // value and the default, which is 1.0 on the normalised scale.
    PresetTestFolder::write(folder.file("home/Music/Vantrelle/ZylUserPresets.json"),
                            userFileWithFavourite({{"11", outputGain.maxValue + 100.0f}, {"13", 40.0}}));
    auto processor = ProcessorTestRig::make(folder, P::wrapperType_AudioUnit, PresetTestData::factoryText());

    EXPECT_EQ(processor->getKivParameter(11).getRawValue(), outputGain.maxValue);
    EXPECT_EQ(processor->getKivParameter(11).getDefaultRawValue(), outputGain.maxValue);
    EXPECT_EQ(processor->getKivParameter(11).getDefaultValue(), 1.0f);
    EXPECT_EQ(processor->getKivParameter(13).getRawValue(), ZYL0717CoerceValue(13, 40.0f));
    // Parameters the favourite leaves out start at the record's default.
    EXPECT_EQ(processor->getKivParameter(1).getRawValue(), Ki_Parameters[1].defaultValue);
    EXPECT_EQ(processor->getPluginState().getLastPresetRecorded(), "u-fav");
}

TEST(KivAudioProcessorLifecycle, ChangingTheFavouriteMovesDefaultsButNotValues)
{
    Rig folder;
    auto processor = ProcessorTestRig::make(folder, P::wrapperType_AudioUnit, PresetTestData::factoryText());
    auto presets = processor->getPresetController();
    ASSERT_NE(presets, nullptr);
    // The starting point: with no favourite chosen, each default is the record's value after
    // coercion.
    for (std::uint32_t id = 0; id < 57; ++id)
        ASSERT_EQ(processor->getKivParameter(id).getDefaultRawValue(),
                  ZYL0717CoerceValue(id, Ki_Parameters[id].defaultValue))
            << id;

    const float valueBefore = processor->getKivParameter(11).getRawValue();
    // SetFavoritePreset takes an index, so the preset's position is looked up from its uuid.
    unsigned bright = 0;
    while (bright < presets->getNumPresets() && presets->getPresetUUID(bright) != "f-bright")
        ++bright;
    ASSERT_TRUE(presets->SetFavoritePreset(bright).wasOk());
    // The favourite's stored values, 6 for parameter 11 and 1000 for parameter 25, become the
    // defaults, while parameter 1 stays on the record's default.
    EXPECT_EQ(processor->getKivParameter(11).getDefaultRawValue(), 6.0f);
    EXPECT_EQ(processor->getKivParameter(25).getDefaultRawValue(), 1000.0f);
    EXPECT_EQ(processor->getKivParameter(1).getDefaultRawValue(), Ki_Parameters[1].defaultValue);
    EXPECT_EQ(processor->getKivParameter(11).getRawValue(), valueBefore);
}

TEST(KivAudioProcessorLifecycle, AFavouriteOutsideTheRangeGivesADefaultInsideIt)
{
    Rig folder;
    const auto& outputGain = ZYL0717KivDSP_Parameters[11];
    auto processor = ProcessorTestRig::make(folder, P::wrapperType_AudioUnit, PresetTestData::factoryText());
    auto presets = processor->getPresetController();
    // The processor already exists here, so writing the file is not enough. The controller has to
    // reparse it, and the signal is then raised by hand so that the defaults are worked out again.
    // A stored value of the minimum minus 50 becomes the minimum, 0.0 normalised.
    PresetTestFolder::write(folder.file("home/Music/Vantrelle/ZylUserPresets.json"),
                            userFileWithFavourite({{"11", outputGain.minValue - 50.0f}}));
    presets->ReparseCurrentFiles();
    presets->mFavoriteChanged();
    EXPECT_EQ(processor->getKivParameter(11).getDefaultRawValue(), outputGain.minValue);
    EXPECT_EQ(processor->getKivParameter(11).getDefaultValue(), 0.0f);
}
