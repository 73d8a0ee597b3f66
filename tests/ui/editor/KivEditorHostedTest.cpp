// The editor opened by real plug-in hosting code (the framework's VST3 and LV2 hosts, in-process),
// at the host scale the host reports.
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
    editor->setScaleFactor(2.0f);
    EXPECT_EQ(editor->getWidth(), 932);
    EXPECT_EQ(editor->getHeight(), 856);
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
