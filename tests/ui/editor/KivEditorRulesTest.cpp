// The editor's small rules: which OpenGL versions it runs on, how it reads the stored pane state,
// where the focus ring goes, which audio settings need a new sketch set and how wide the advanced
// strip is.
#include "ui/editor/KivAudioProcessorEditor.h"

#include <gtest/gtest.h>

using juce::KivAudioProcessorEditor;

TEST(KivEditorRulesTest, OpenGLVersionsFromThreePointTwoPass)
{
    // The least version that passes is 3.2, so 3.1 and 3.2 pin both sides of the limit. Text after
    // the number does not matter, and a string without a number, an empty one or null counts as
    // unusable.
    const std::pair<const char*, bool> cases[] = {
        {"2.1 Mesa 22.3.6", false}, {"2.1 Mesa", false}, {"3.1", false}, {"3.2", true}, {"4.1", true},
        {"4.5 (Core Profile) Mesa 22.3.6", true}, {"", false}, {"Mesa", false}, {nullptr, false}};
    // A null version is replaced in the message, because streaming a null char pointer is
    // undefined.
    for (const auto& [version, usable] : cases)
        EXPECT_EQ(KivAudioProcessorEditor::glVersionIsUsable(version), usable) << (version ? version : "null");
}

TEST(KivEditorRulesTest, ThePaneAttributeOpensOnItsFirstNonBlankCharacter)
{
    // Leading spaces and tabs are skipped and letter case is ignored. Among the digits tried only
    // 1 opens, and blank text leaves the pane closed.
    const std::pair<const char*, bool> cases[] = {{" y", true}, {"Yes", true}, {"T", true}, {"1", true},
                                                  {"true", true}, {"0", false}, {"2", false}, {"no", false},
                                                  {"", false}, {"   ", false}, {"\t1", true}};
    for (const auto& [text, open] : cases)
        EXPECT_EQ(KivAudioProcessorEditor::attributeSaysOpen(text), open) << "'" << text << "'";
}

TEST(KivEditorRulesTest, TheRingGoesEightUnitsBeyondItsElement)
{
    // Even an empty element gets a ring: 100 - 8 = 92, 50 - 8 = 42, and 0 + 2 * 8 = 16 each way.
    EXPECT_EQ(KivAudioProcessorEditor::ringBoundsAround({100, 50, 0, 0}), juce::Rectangle<int>(92, 42, 16, 16));
    EXPECT_EQ(KivAudioProcessorEditor::ringBoundsAround({10, 20, 40, 30}), juce::Rectangle<int>(2, 12, 56, 46));
    // Here -20 + 16 would give -4, so the width has to stop at 0.
    EXPECT_EQ(KivAudioProcessorEditor::ringBoundsAround({0, 0, -20, -15}).getWidth(), 0);
}

TEST(KivEditorRulesTest, OnlyTheFieldsSketchesReadAskForANewSet)
{
    const KivAudioSettings base{512, 512, 48000.0, 48000.0, 2, 2, 0};
    auto hostOnly = base;
    hostOnly.hostBlockSize = 1024;
    hostOnly.hostSampleRate = 96000.0;
    EXPECT_FALSE(KivAudioProcessorEditor::audioSettingsDiffer(base, hostOnly));
    for (int field = 0; field < 5; ++field)
    {
        // A fresh copy each time leaves one field different, so a field missing from the
        // comparison cannot hide behind another.
        auto other = base;
        switch (field)
        {
        case 0: other.engineBlockSize = 256; break;
        case 1: other.engineSampleRate = 44100.0; break;
        case 2: other.numInputs = 1; break;
        case 3: other.numOutputs = 1; break;
        default: other.latencySamples = 10; break;
        }
        EXPECT_TRUE(KivAudioProcessorEditor::audioSettingsDiffer(base, other)) << "field " << field;
    }
}

TEST(KivEditorRulesTest, TheStripIsTheFrameAndTwoPagesWide)
{
    EXPECT_EQ(KivAudioProcessorEditor::stripWidthFor(826, 1.0), 1554);
    // Twice the width at twice the scale doubles the strip: 2 * 1554 = 3108.
    EXPECT_EQ(KivAudioProcessorEditor::stripWidthFor(1652, 2.0), 3108);
}
