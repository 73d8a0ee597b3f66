// The lettering in the real editor window under Xvfb: the tube word drawn heavier on screen at Tube
// Amount 200 than at 0.
#include "core/processor/ProcessorTestRig.h"
#include "core/tables/KiSketches.h"
#include "support/BuildPaths.h"
#include "ui/editor/EditorTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace
{
juce::Image screenshot(const juce::File& file)
{
    file.deleteFile();
    const auto command =
        "import -window root " + file.getFullPathName().quoted().toStdString() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom(file);
}
} // namespace

TEST(ZYL0717LetteringWindowTest, TheTubeWordIsHeavierAtTubeAmount200)
{
    editortest::Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    editortest::ScopedPrefs restore;
    {
        juce::KivUserPrefs prefs;
        prefs.setUIScale(100);
    }
    ASSERT_TRUE(ProcessorTestRig::prepare(rig.processor, 2, 2, 48000.0, 512));
    auto& editor = rig.open(true);
    if (!rig.tickUntil([&] { return editor.glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), juce::KivAudioProcessorEditor::glRunning);
    const auto folder = juce::File((quandrel::test::buildDir() / "pictures" / "sketches").string());
    folder.createDirectory();
    juce::Image shots[2];
    for (int i = 0; i < 2; ++i)
    {
        rig.processor.getKivParameter(2).setValueNotifyingHost(i == 0 ? 0.0f : 1.0f);
        // The tick hands the value to the control; the frames drawn after it show the new word.
        ASSERT_TRUE(rig.tickFor(0.6, 10)) << "frames drawn";
        shots[i] = screenshot(folder.getChildFile(i == 0 ? "window-tube-0.png" : "window-tube-200.png"));
    }
    if (!shots[0].isValid() || !shots[1].isValid())
        GTEST_SKIP() << "no screenshot (import)";
    // The word's extra weight shows as pixels darker than at weight 0, inside the heavy outline's box
    // (main-pane units, one pixel a unit). The Tube Amount slider's thumb, which leaves that box at 200,
    // takes some ink away.
    const auto glyphs = juce::JSON::parse(juce::String(Ki_Sketches.at(3).glyphData));
    juce::Path heavy;
    heavy.restoreFromString(glyphs.getProperty("2", {}).getProperty("200", {}).toString());
    const auto word = heavy.getBounds().getSmallestIntegerContainer().expanded(2);
    ASSERT_FALSE(word.isEmpty());
    int darker = 0, lighter = 0;
    for (int y = word.getY(); y < word.getBottom(); ++y)
        for (int x = word.getX(); x < word.getRight(); ++x)
        {
            const float a = shots[0].getPixelAt(x, y).getBrightness();
            const float b = shots[1].getPixelAt(x, y).getBrightness();
            darker += b < a - 0.05f;
            lighter += b > a + 0.05f;
        }
    EXPECT_GT(darker, 200) << "ink added";
    EXPECT_GT(darker, 4 * lighter) << "more ink added than taken away";
}
