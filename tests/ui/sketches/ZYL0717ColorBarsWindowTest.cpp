// The colour bars in the real editor window (Xvfb): the processor's editor with its advanced pane open,
// its engine fed a 1 kHz sine on an audio thread of the test's own, the screen read back on the filter
// page and on the emphasis page with metering on and off: bars below the curve where the sine is,
// nothing where there is no sound.
#include "core/parameters/ParameterLaws.h"
#include "core/processor/ProcessorTestRig.h"
#include "support/BuildPaths.h"
#include "ui/editor/EditorTestRig.h"
#include "ui/sketches/SineAudioThread.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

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

int differingRows(const juce::Image& a, const juce::Image& b, int x, int top, int bottom)
{
    int rows = 0;
    for (int y = top; y < bottom; ++y)
        if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
            ++rows;
    return rows;
}

// The largest channel difference between the two pictures in column x.
int largestDifference(const juce::Image& a, const juce::Image& b, int x, int top, int bottom)
{
    int largest = 0;
    for (int y = top; y < bottom; ++y)
    {
        const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
        largest = std::max({largest, std::abs(int(p.getRed()) - int(q.getRed())),
                            std::abs(int(p.getGreen()) - int(q.getGreen())),
                            std::abs(int(p.getBlue()) - int(q.getBlue()))});
    }
    return largest;
}

// The window x of a frequency in a section display at x = 466 (20 Hz and 20 kHz 39 units inside).
int columnOf(double hz)
{
    return int(466.0 + 39.0 + 240.0 * std::log(hz / 20.0) / std::log(1000.0));
}
} // namespace

TEST(ZYL0717ColorBarsWindowTest, BarsStandUnderTheCurveOnTheFilterAndEmphasisPages)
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
    editor.setAdvancedPaneOpen(true, false);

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

    const auto folder = juce::File((quandrel::test::buildDir() / "pictures" / "sketches").string());
    folder.createDirectory();
    struct Shots
    {
        juce::Image on, off;
    };
    std::vector<Shots> pages;
    for (const float page : {0.0f, 1.0f})
    {
        rig.processor.getKivParameter(43).setValueNotifyingHost(
            ZYL0717ParameterFloatValueToPercentage(43, page));
        KivSketchPublic::publish(editor.sketchHost.metering, editor.sketchHost.meteringChanged, true);
        ASSERT_TRUE(wait(1.5, 60)) << "blocks and frames with metering on";
        const auto name = "window-spectrum-page" + juce::String(int(page));
        Shots shots;
        shots.on = screenshot(folder.getChildFile(name + "-on.png"));
        KivSketchPublic::publish(editor.sketchHost.metering, editor.sketchHost.meteringChanged, false);
        ASSERT_TRUE(wait(0.5, 20)) << "blocks and frames with metering off";
        shots.off = screenshot(folder.getChildFile(name + "-off.png"));
        pages.push_back(shots);
    }
    audio.stop();
    for (std::size_t p = 0; p < pages.size(); ++p)
    {
        const auto& [on, off] = pages[p];
        if (!on.isValid() || !off.isValid())
            GTEST_SKIP() << "no screenshot (import)";
        ASSERT_NEAR(editor.effectiveScale.load(), 1.0f, 1e-6f) << "one pixel a unit";
        // Below the flat curve (y = 62 + 136) down to the display's bottom edge (y = 334): the sine's
        // bar fills the column at 1 kHz in a strong colour; at 50 Hz, four octaves below, only the
        // engine's noise floor, all but transparent.
        EXPECT_GT(differingRows(on, off, columnOf(1000.0), 62 + 140, 334), 120) << "page " << p;
        EXPECT_GT(largestDifference(on, off, columnOf(1000.0), 62 + 140, 334), 100) << "page " << p;
        EXPECT_LE(largestDifference(on, off, columnOf(50.0), 62 + 150, 334), 4) << "page " << p;
    }
}
