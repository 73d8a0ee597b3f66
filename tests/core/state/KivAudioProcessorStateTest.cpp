/*
 * Runs whole juce::KivAudioProcessor instances through saving and restoring their state, and
 * through the undo, message ring and preset controller links that hang on the processor. State
 * travels as a block: an eight-byte header, XML text and a closing zero byte. xmlOf and blockOf
 * convert between such a block and its text, and valuesOf takes the snapshot of normalised values
 * that is compared around a load. Where a load must take effect, the target usually differs
 * beforehand; where it must be refused, the snapshot has to stay equal.
 */
#include "core/KivAudioProcessor.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "support/BuildPaths.h"
#include "ui/presets/KivPresetController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Needs a block of at least nine bytes: it skips the eight of the header and leaves out the
// closing zero. With fewer, the end of the range would lie before its start.
std::string xmlOf(const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*>(block.getData());
    return {bytes + 8, bytes + block.getSize() - 1};
}

// Lays a block out by hand: magic, length of the text without its closing zero, text, zero.
// writeInt writes the low byte first, so the magic lands as 56 43 32 21. A text of 28 bytes gives
// 8 + 28 + 1 = 37 bytes.
juce::MemoryBlock blockOf(const std::string& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(int(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    // The stream may enlarge the block by more than was written. Flushing trims it to the written
    // size, which the callers pass on through getSize().
    out.flush();
    return block;
}

// Keeps the order of getKivParameters(), so two snapshots compare parameter by parameter with a
// plain ==.
std::vector<float> valuesOf(juce::KivAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getKivParameters())
        values.push_back(parameter->getValue());
    return values;
}

} // namespace

TEST(KivAudioProcessorState, NewInstanceStateReadsBack)
{
    juce::KivAudioProcessor processor;
    EXPECT_EQ(processor.getPluginState().getInstantiationVersion(), "3.9.4");

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto root = juce::parseXML(juce::String(xmlOf(block)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "MYPLUGINSETTINGS");
    // Fatal on a mismatch, because the loop reads attribute names by position. It also fixes the
    // order: attribute 0 is "_0", attribute 56 is "_56".
    ASSERT_EQ(root->getNumAttributes(), 57);
    for (int id = 0; id < 57; ++id)
    {
        EXPECT_EQ(root->getAttributeName(id), "_" + juce::String(id));
        // Compared exactly: the text of each value must carry enough digits to give the same float
        // back.
        EXPECT_EQ(float(root->getDoubleAttribute("_" + juce::String(id))), processor.getKivParameter(id).getValue()) << id;
    }
    const auto* state = root->getChildByName("PluginState");
    ASSERT_NE(state, nullptr);
    // A new instance starts on its favourite preset and records it.
    const auto presets = processor.getPresetController();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(state->getStringAttribute("LastPresetRecorded"), presets->getPresetUUID(presets->mFavoriteIndex));
    EXPECT_EQ(state->getStringAttribute("AdvancedPaneIsOpen"), "0");
    EXPECT_EQ(state->getStringAttribute("InstantiationVersion"), "3.9.4");

    juce::KivAudioProcessor other;
    // Moves one value first, so that the equality below does not rest on two new instances being
    // alike.
    other.getKivParameter(4).setValueNotifyingHost(0.9f);
    other.setStateInformation(block.getData(), int(block.getSize()));
    EXPECT_EQ(valuesOf(other), valuesOf(processor));
}

TEST(KivAudioProcessorState, ValuesAreMappedSnappedAndClamped)
{
    juce::KivAudioProcessor processor;
    auto& freqLow = processor.getKivParameter(25);
    freqLow.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(25, 400.0f));
    // Read back instead of assuming 400, since the setter may have snapped the value to a nearby
    // step.
    const float freqBefore = freqLow.getRawValue();

    // "_2" lies above the normalised range, "_4" falls at an uneven position, and "_25" is left
    // out so that its parameter must keep freqBefore.
    const auto block = blockOf(R"(<MYPLUGINSETTINGS _2="1.5" _4="0.5012"/>)");
    processor.setStateInformation(block.getData(), int(block.getSize()));
    EXPECT_EQ(juce::String(Ki_Parameters[2].name), "Tube Amount");
    // 1.5 is held at 1.0, which maps to the top of this parameter's raw range, 200.
    EXPECT_FLOAT_EQ(processor.getKivParameter(2).getRawValue(), 200.0f);
    EXPECT_FLOAT_EQ(freqLow.getRawValue(), freqBefore);
    EXPECT_EQ(juce::String(Ki_Parameters[25].name), "Filter Freq Low");
    // Raw values are snapped in fine mode whatever the state holds.
    const float raw4 = processor.getKivParameter(4).getRawValue();
    // Coercing a value that is already snapped must not move it, so this holds only if the load
    // left the raw value on a step.
    EXPECT_FLOAT_EQ(raw4, ZYL0717CoerceValue(4, raw4));
}

TEST(KivAudioProcessorState, RefusedStateChangesNothing)
{
    juce::KivAudioProcessor processor;
    processor.getKivParameter(7).setValueNotifyingHost(0.25f);
    processor.getPluginState().setLastPresetRecorded("keep");
    const auto before = valuesOf(processor);
    // A right magic and a length field of 1, but no text behind them: the block ends with its
    // header.
    const unsigned char eightBytes[8] = {0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0};
    processor.setStateInformation(eightBytes, 8);
    auto wrongMagic = blockOf(R"(<MYPLUGINSETTINGS _7="0.9"/>)");
    // The rest of the block is well formed and would set parameter 7 to 0.9, so the changed first
    // byte is the one reason to refuse it.
    static_cast<char*>(wrongMagic.getData())[0] = 'W';
    processor.setStateInformation(wrongMagic.getData(), int(wrongMagic.getSize()));
    EXPECT_EQ(valuesOf(processor), before);
    EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), "keep");
}

TEST(KivAudioProcessorState, AnInstanceRestoredFromItsOwnStateHoldsTheSameValues)
{
    // A fuzzing find: "_30" (-100..100) just below the middle snapped to -0, which the saved state gave
    // back as 0. Compared bit for bit, so that a sign or a NaN never passes for the same value.
    const auto found = quandrel::test::fixture("core/state/fixtures/value-snapping-to-minus-zero.state");
    // Pins the fixture's size, so that a file altered on its way, for instance by line ending
    // conversion, fails here and not in a puzzling check further down.
    ASSERT_EQ(found.size(), 2491u);
    juce::KivAudioProcessor processor;
    processor.setStateInformation(found.data(), int(found.size()));
    EXPECT_EQ(processor.getKivParameter(30).getRawValue(), 0.0f);
    // Needed beside the comparison above, because -0.0f == 0.0f is true.
    EXPECT_FALSE(std::signbit(processor.getKivParameter(30).getRawValue()));

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    juce::KivAudioProcessor restored;
    restored.setStateInformation(saved.getData(), int(saved.getSize()));
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const float a = processor.getKivParameter(id).getRawValue();
        const float b = restored.getKivParameter(id).getRawValue();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "id " << id << ": " << a << " and " << b;
    }
}

TEST(KivAudioProcessorState, PluginStateWithTextBeforeAnElementIsRefusedAndSavingStillWorks)
{
    // A fuzzing find: kept as it was read, such an element crashed the next save, where the
    // framework's writer passes a null line ending to strlen.
    const auto found = quandrel::test::fixture("core/state/fixtures/text-before-an-element.state");
    ASSERT_EQ(found.size(), 2453u);
    juce::KivAudioProcessor processor;
    processor.getKivParameter(7).setValueNotifyingHost(0.25f);
    const auto before = valuesOf(processor);
    processor.setStateInformation(found.data(), int(found.size()));
    EXPECT_EQ(valuesOf(processor), before);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    // The refused element must not have reached the plug-in state, or it would turn up in the text
    // saved here.
    EXPECT_EQ(xmlOf(saved).find("<a>"), std::string::npos);

    // Character data inside an element, or after the last one, is kept and saved back.
    const auto kept = blockOf(R"(<MYPLUGINSETTINGS _7="0.5"><PluginState LastPresetRecorded="p"><b>text</b><c d="1"><e/></c>tail</PluginState></MYPLUGINSETTINGS>)");
    processor.setStateInformation(kept.getData(), int(kept.getSize()));
    EXPECT_FLOAT_EQ(processor.getKivParameter(7).getValue(), 0.5f);
    processor.getStateInformation(saved);
    // Searching for the whole run up to the closing tag also checks that order and nesting survive
    // and that no white space is put between the pieces.
    EXPECT_NE(xmlOf(saved).find(R"(<b>text</b><c d="1"><e/></c>tail</PluginState>)"), std::string::npos) << xmlOf(saved);
}

TEST(KivAudioProcessorState, OwnsTheFourRings)
{
    juce::KivAudioProcessor processor;
    EXPECT_TRUE(processor.mEditorFifo.dropsWhenNoReceiver());
    EXPECT_TRUE(processor.mEditorGLFifo.dropsWhenNoReceiver());
    EXPECT_TRUE(processor.mEditorFifo.releasesAfterRun());
    EXPECT_TRUE(processor.mEditorGLFifo.releasesAfterRun());
    EXPECT_FALSE(processor.mProcessorFifo.releasesAfterRun());
    EXPECT_FALSE(processor.mProcessorFifo.dropsWhenNoReceiver());
    EXPECT_FALSE(processor.mProcessorFifo2.dropsWhenNoReceiver());
    EXPECT_EQ(processor.mEditorFifo.ring().getCapacity(), 100u);
    EXPECT_EQ(processor.mProcessorFifo2.ring().getCapacity(), 100u);

    bool ran = false;
    // The message receives the pointer that processAll is given, so ran turns true only if the
    // message was run and was handed a processor.
    processor.mProcessorFifo.post([&ran](juce::KivAudioProcessor* p) { ran = p != nullptr; });
    processor.mProcessorFifo.processAll(&processor);
    EXPECT_TRUE(ran);
}

TEST(KivAudioProcessorState, GestureOnAHostParameterBecomesAnUndoStep)
{
    juce::KivAudioProcessor processor;
    auto& tube = processor.getKivParameter(2);
    const float start = tube.getValue();
    // The begin and end calls bracket the change, which makes it one step: undo goes back to the
    // value from before the gesture, redo to 0.75.
    tube.beginChangeGesture();
    tube.setValueNotifyingHost(0.75f);
    tube.endChangeGesture();
    ASSERT_TRUE(processor.getUndoManager().canUndo());
    processor.getUndoManager().undo();
    EXPECT_FLOAT_EQ(tube.getValue(), start);
    processor.getUndoManager().redo();
    EXPECT_FLOAT_EQ(tube.getValue(), 0.75f);

    // A state load neither adds nor removes a step.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    processor.setStateInformation(block.getData(), int(block.getSize()));
    // The one set is the gesture from above, still there after the load.
    EXPECT_EQ(processor.getUndoManager().getActionSets().size(), 1u);
}

TEST(KivAudioProcessorState, PresetControllerAnnouncesTheCurrentPreset)
{
    struct Presets : KivPresetControllerBase
    {
        unsigned int getNumPresets() const override { return 0; }
        juce::String getPresetName(unsigned int) const override { return {}; }
        juce::String getPresetUUID(unsigned int) const override { return {}; }
        void SetCurrentSelection(unsigned int, SelectionBroadcast, bool) override {}
    };
    auto presets = std::make_shared<Presets>();
    {
        // The inner scope ends the processor's life while the test's own shared pointer keeps the
        // controller alive for the signals fired afterwards.
        juce::KivAudioProcessor processor;
        processor.attachPresetController(presets);
        presets->mLastPreset("uuid-1");
        EXPECT_EQ(processor.getPluginState().getLastPresetRecorded(), "uuid-1");

        presets->mPresetChangeStart("uuid-1");
        // Changed between the start and end signals and without a gesture, so the single undo step
        // counted below comes from the preset change.
        processor.getKivParameter(3).setValueNotifyingHost(0.5f);
        presets->mPresetChangeEnd("uuid-2");
        EXPECT_EQ(processor.getUndoManager().getActionSets().size(), 1u);
    }
    // The processor is gone: its connections went with it.
    presets->mLastPreset("uuid-3");
    presets->mPresetChangeStart("uuid-3");
}
