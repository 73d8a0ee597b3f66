// The editor opened by real plug-in hosting code (the framework's VST3 and LV2 hosts, in-process),
// at the host scale the host reports, within the display's work area.
#include "support/HostedFormats.h"
#include "tools/gltest/GLTestWindow.h"

#include <gtest/gtest.h>

#include <memory>

using quandrel::test::Kind;

namespace
{
void checkHostedEditor(Kind kind)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    juce::ScopedJuceInitialiser_GUI framework;
    auto hosted = quandrel::test::loadBundle(kind);
    ASSERT_NE(hosted.instance, nullptr);
    ASSERT_TRUE(hosted.instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(hosted.instance->createEditor());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    EXPECT_EQ(editor->getWidth(), 466);
    EXPECT_EQ(editor->getHeight(), 428);
    editor->setScaleFactor(1.5f);
    EXPECT_EQ(editor->getWidth(), 699);
    EXPECT_EQ(editor->getHeight(), 642);
    // A host scale whose window (1864 x 1712) no test screen holds: the window is the largest that
    // fits the display's work area.
    editor->setScaleFactor(4.0f);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor->getScreenBounds());
    ASSERT_NE(display, nullptr);
    const auto area = display->userArea;
    EXPECT_LE(editor->getWidth(), area.getWidth());
    EXPECT_LE(editor->getHeight(), area.getHeight());
    EXPECT_TRUE(editor->getWidth() == area.getWidth() || editor->getHeight() >= area.getHeight() - 1)
        << editor->getWidth() << " x " << editor->getHeight() << " in " << area.toString();
    EXPECT_NEAR(float(editor->getHeight()) / float(editor->getWidth()), 428.0f / 466.0f, 0.002f);
    editor.reset();
    hosted.instance.reset();
}
} // namespace

TEST(KivEditorHostedTest, TheVST3EditorOpensAndFollowsTheHostScale)
{
    checkHostedEditor(Kind::vst3);
}

TEST(KivEditorHostedTest, TheLV2EditorOpensAndFollowsTheHostScale)
{
    checkHostedEditor(Kind::lv2);
}
