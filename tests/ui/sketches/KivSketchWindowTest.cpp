// The meters in the real editor window: the processor's editor on the desktop (Xvfb), its engine fed a
// 1 kHz sine of amplitude 0.5 at 48 kHz on an audio thread of the test's own, and the screen read back
// as a user would see it, with metering on and then off.
#include "core/processor/ProcessorTestRig.h"
#include "support/BuildPaths.h"
#include "ui/editor/EditorTestRig.h"
#include "ui/sketches/SineAudioThread.h"

#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYLLevelMeter.h"
#include "ui/sketches/ZYLVUMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
/** The whole screen, as `import -window root` saves it. */
juce::Image screenshot(const juce::File& file)
{
    file.deleteFile();
    const auto command =
        "import -window root " + file.getFullPathName().quoted().toStdString() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom(file);
}

/** Rows of column x, from bottom up to top, whose pixel differs between the two pictures. */
int differingRows(const juce::Image& a, const juce::Image& b, int x, int top, int bottom)
{
    int rows = 0;
    for (int y = top; y < bottom; ++y)
        if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
            ++rows;
    return rows;
}

bool areasDiffer(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return true;
    return false;
}
} // namespace

TEST(KivSketchWindowTest, TheMetersFollowTheAudioOnScreen)
{
    editortest::Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    editortest::ScopedPrefs restore;
    {
        juce::KivUserPrefs prefs;
        prefs.mMetering.set(juce::KivUserPrefs::Metering::On);
        prefs.setUIScale(100);
    }
    ASSERT_TRUE(ProcessorTestRig::prepare(rig.processor, 2, 2, 48000.0, 512));
    auto& editor = rig.open(true);
    if (!rig.tickUntil([&] { return editor.glStatus.load() != juce::KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), juce::KivAudioProcessorEditor::glRunning);

    SineAudioThread audio(rig.processor);
    const auto wait = [&](double seconds, int frames) { return audio.heardAndDrawn(rig, seconds, frames); };
    const bool made = rig.tickUntil(
        [&]
        {
            std::lock_guard lock(editor.sketchHost.mutex);
            return dynamic_cast<ZYL0717KivSketch*>(editor.sketchHost.set.get()) != nullptr &&
                   editor.sketchHost.meterChannel != nullptr;
        });
    ASSERT_TRUE(made) << "the product's set on the engine's channel";
    ASSERT_TRUE(wait(1.0, 40)) << "blocks and frames with metering on";
    const auto folder = juce::File((quandrel::test::buildDir() / "pictures" / "sketches").string());
    folder.createDirectory();
    const auto on = screenshot(folder.getChildFile("window-metering-on.png"));
    float needle = 0.0f, grFullness = 0.0f;
    {
        std::lock_guard lock(editor.sketchHost.mutex);
        auto* set = dynamic_cast<ZYL0717KivSketch*>(editor.sketchHost.set.get());
        needle = set->vuMeter->mPositions[0];
        grFullness = 1.0f - set->gainReductionMeter->mPosition;
    }

    KivSketchPublic::publish(editor.sketchHost.metering, editor.sketchHost.meteringChanged, false);
    ASSERT_TRUE(wait(0.3, 10)) << "blocks and frames with metering off";
    const auto off = screenshot(folder.getChildFile("window-metering-off.png"));
    audio.stop();
    if (!on.isValid() || !off.isValid())
        GTEST_SKIP() << "no screenshot (import)";
    ASSERT_NEAR(editor.effectiveScale.load(), 1.0f, 1e-6f) << "one pixel a unit";

    // The input bar: 8 units wide from x = 27.5, from y = 243 up.
    const int input = differingRows(on, off, 31, 18, 243);
    EXPECT_NEAR(input, 84.3, 1.5) << "-6.02 dB of 225 units";
    EXPECT_EQ(differingRows(on, off, 26, 18, 243), 0) << "nothing beside the bar";
    const int output = differingRows(on, off, 341 + 31, 18, 243);
    EXPECT_GT(output, 0) << "the output bar off rest";
    EXPECT_GT(needle, 0.0f) << "the needle off rest";
    EXPECT_TRUE(areasDiffer(on, off, {411, 68, 48, 38})) << "the needle drawn";
    if (grFullness > 0.01f)
    {
        EXPECT_TRUE(areasDiffer(on, off, {90 + 16, 284 + 12, 192, 18})) << "the gain-reduction bar drawn";
    }
}
