// The spectrum's bars over sound they show, frame by frame (Xvfb, Mesa): the audio is processed on
// the test's thread in step with the ticks and the clock the editor reads, so that every run hands
// the same samples to the same frames. Each run's pictures (the bars' colours over black, a row a
// step) are held against the ones kept under fixtures/, which were taken from the editor that
// analysed the spectrum inside its frame.
#include "EditorTestRig.h"
#include "FramePicture.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/state/KivPluginState.h"
#include "core/tables/KiInterfaceTables.h"
#include "support/BuildPaths.h"
#include "tools/host/DemoSignal.h"
#include "ui/presets/KivPresetController.h"
#include "ui/sketches/ZYL0717ColorBars.h"
#include "ui/sketches/ZYL0717KivSketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

using namespace juce;

namespace
{
constexpr unsigned advPage = 43;
constexpr double rate = 48000.0;
/** Two blocks a step: the 800 samples one frame of the bars moves on at 48 kHz. */
constexpr int blockSize = 400;
constexpr int stepsRecorded = 100;

/** The editor over a processor whose blocks the test runs itself, with the clock the editor reads
    moving 16 ms a step. */
struct LockstepEditor
{
    explicit LockstepEditor(float page)
    {
        previousClock = KivAudioProcessorEditor::steadyClock();
        KivAudioProcessorEditor::steadyClock() = [this] { return clockNs.load(); };
        // Which frames began after a tick: a frame already under way when the tick asked for one
        // (the framework draws on its own too) does not show what the tick handed over.
        KivAudioProcessorEditor::frameHook() = [this] { frameBegun.store(framesBegun.fetch_add(1) + 1); };
        KivAudioProcessorEditor::frameDrawnHook() = [this](int width, int height)
        {
            if (grabbing.load())
                lastDrawn = editortest::readWindowFrame(width, height);
            lastDrawnBegun.store(frameBegun.load());
        };
        if (!rig.display)
            return;
        ProcessorTestRig::prepare(rig.processor, 2, 2, rate, blockSize);
        // Offline, a change of engine is waited for instead of faded over real time.
        rig.processor.setNonRealtime(true);
        rig.processor.getPluginState().setAttribute(KivPluginState::Attributes::advancedPaneIsOpen, "1");
        rig.processor.getKivParameter(advPage).setValueNotifyingHost(page);
        editor = &rig.open(true);
        for (int i = 0; i < 3000 && editor->glStatus.load() == KivAudioProcessorEditor::glNotStarted; ++i)
            step();
        started = editor->glStatus.load() == KivAudioProcessorEditor::glRunning;
    }
    ~LockstepEditor()
    {
        rig.close();
        KivAudioProcessorEditor::frameHook() = nullptr;
        KivAudioProcessorEditor::frameDrawnHook() = nullptr;
        KivAudioProcessorEditor::steadyClock() = previousClock;
    }
    LockstepEditor(const LockstepEditor&) = delete;
    LockstepEditor& operator=(const LockstepEditor&) = delete;

    /** Runs two blocks of the signal (silence past its end), moves the clock on and ticks; a frame
        the tick asked for is waited for (one begun after the tick). False when it did not come
        within 20 s. */
    bool step()
    {
        AudioBuffer<float> block(2, blockSize);
        MidiBuffer midi;
        for (int b = 0; b < 2; ++b)
        {
            block.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (position + i < signal.getNumSamples())
                        block.setSample(c, i, signal.getSample(c, position + i));
            position += blockSize;
            rig.processor.processBlock(block, midi);
        }
        clockNs.fetch_add(16'000'000);
        const int requested = editor->framesRequested.load();
        const int begun = framesBegun.load();
        editor->timerCallback();
        const bool asked = editor->framesRequested.load() != requested;
        for (int i = 0; i < 20000; ++i)
        {
            if (!asked || lastDrawnBegun.load() > begun)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    /** Steps until `count` steps in a row drew no frame (at most 600 steps). */
    bool stepUntilQuiet(int count)
    {
        int quiet = 0;
        for (int i = 0; i < 600 && quiet < count; ++i)
        {
            const int completed = editor->framesCompleted.load();
            if (!step())
                return false;
            quiet = editor->framesCompleted.load() == completed ? quiet + 1 : 0;
        }
        return quiet >= count;
    }

    ZYL0717ColorBars& bars() const
    {
        return *dynamic_cast<ZYL0717KivSketch&>(*editor->sketchHost.set).spectrum;
    }

    /** The bars as the last frame drew them, one pixel a bar: its colour times its opacity. Read
        between steps, while the render thread waits. */
    void appendRow(Image& picture, int row) const
    {
        const auto& bars = this->bars();
        for (std::uint32_t i = 0; i < bars.mBarCount && int(i) < picture.getWidth(); ++i)
        {
            const float* v = bars.mVertices.data + 12 * i;
            const auto byte = [&](int k) { return uint8(std::lround(255.0f * std::clamp(v[2 + k] * v[5], 0.0f, 1.0f))); };
            picture.setPixelAt(int(i), row, Colour(byte(0), byte(1), byte(2)));
        }
    }

    editortest::Rig rig;
    KivAudioProcessorEditor* editor = nullptr;
    bool started = false;
    AudioBuffer<float> signal;
    int position = 0;
    std::atomic<std::int64_t> clockNs{1'000'000'000};
    /** Frames begun so far, the number of the one under way, and of the last one drawn whole. */
    std::atomic<int> framesBegun{0};
    std::atomic<int> frameBegun{0};
    std::atomic<int> lastDrawnBegun{0};
    std::function<std::int64_t()> previousClock;
    /** While set, each frame drawn leaves its picture of the window in lastDrawn (read between
        steps, while the render thread waits). */
    std::atomic<bool> grabbing{false};
    editortest::Picture lastDrawn;
};

/** Makes the preset of that name current; false when there is none. */
bool selectPreset(KivAudioProcessor& processor, const char* name)
{
    auto presets = processor.getPresetController();
    for (unsigned i = 0; presets != nullptr && i < presets->getNumPresets(); ++i)
        if (presets->getPresetName(i) == name)
            return presets->SelectPresetAt(i, KivPresetControllerBase::Broadcast, true);
    return false;
}
} // namespace

TEST(KivEditorBars, SoundTheBarsShowMovesThemFrameForFrameAsBefore)
{
    // The plug-in's own hum and hiss that the displays show, and music; on FILTER+CAL, and the
    // cassette on EMPHASIS, where the bars stand under the de-emphasis curve.
    const struct
    {
        const char* file;
        const char* preset;
        float page;
        bool music;
    } runs[] = {
        {"hum-filter", "12AX7 Hum", 0.0f, false},
        {"cassette-filter", "C90 Cassette", 0.0f, false},
        {"cassette-emphasis", "C90 Cassette", 0.5f, false},
        {"dusty-filter", "FE90 Dusty", 0.0f, false},
        {"music-filter", nullptr, 0.0f, true},
    };
    // QUANDREL_WRITE_BARS_PICTURES=folder writes the pictures there instead of comparing them.
    const char* writeTo = std::getenv("QUANDREL_WRITE_BARS_PICTURES");
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.file);
        LockstepEditor s(run.page);
        if (!s.rig.display)
            GTEST_SKIP() << "no display";
        if (!s.started)
            GTEST_SKIP() << "the OpenGL context did not start";
        auto& editor = *s.editor;
        ASSERT_TRUE(s.stepUntilQuiet(30)) << "silence comes to rest first";
        if (run.preset != nullptr)
            ASSERT_TRUE(selectPreset(s.rig.processor, run.preset));
        s.rig.processor.getKivParameter(advPage).setValueNotifyingHost(run.page);
        if (run.music)
            s.signal = quandrel::host::makeDemoSignal(rate, 2.0, 2);
        s.position = 0;
        // Every run starts from the same state: the engine as silence leaves it, and the bars with
        // nothing collected or held (at rest, how much they held depended on when they came to rest).
        // The render thread waits between steps.
        s.rig.processor.reset();
        auto& bars = s.bars();
        bars.reset();
        std::fill(bars.mBarHeld.data, bars.mBarHeld.data + bars.mBarCount, 0.0f);

        const int completed = editor.framesCompleted.load();
        Image picture(Image::RGB, int(s.bars().mBarCount), stepsRecorded, true);
        for (int row = 0; row < stepsRecorded; ++row)
        {
            ASSERT_TRUE(s.step()) << "step " << row;
            s.appendRow(picture, row);
        }
        EXPECT_GE(editor.framesCompleted.load() - completed, stepsRecorded / 2);
        int moving = 0;
        for (int row = 1; row < stepsRecorded; ++row)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt(x, row) != picture.getPixelAt(x, row - 1))
                {
                    ++moving;
                    break;
                }
        EXPECT_GE(moving, stepsRecorded / 2) << "the bars move in most steps";

        const std::string name = std::string("bars-") + run.file + ".png";
        if (writeTo != nullptr)
        {
            File out = File(writeTo).getChildFile(name);
            out.deleteFile();
            FileOutputStream stream(out);
            ASSERT_TRUE(stream.openedOk());
            ASSERT_TRUE(PNGImageFormat().writeImageToStream(picture, stream));
            continue;
        }
        const auto bytes = quandrel::test::fixture("ui/editor/fixtures/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        const Image expected = ImageFileFormat::loadFrom(bytes.data(), bytes.size());
        ASSERT_EQ(expected.getWidth(), picture.getWidth());
        ASSERT_EQ(expected.getHeight(), picture.getHeight());
        // Rounding of the analysis may differ by a step of a colour channel between machines.
        int worst = 0, worstX = 0, worstRow = 0;
        for (int row = 0; row < picture.getHeight(); ++row)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto a = picture.getPixelAt(x, row);
                const auto b = expected.getPixelAt(x, row);
                const int d = std::max({std::abs(int(a.getRed()) - int(b.getRed())),
                                        std::abs(int(a.getGreen()) - int(b.getGreen())),
                                        std::abs(int(a.getBlue()) - int(b.getBlue()))});
                if (d > worst)
                    worst = d, worstX = x, worstRow = row;
            }
        EXPECT_LE(worst, 2) << "bar " << worstX << " of step " << worstRow;
    }
}

TEST(KivEditorBars, SilenceAfterSoundLeavesNoBarsDrawnUnderThePresetBrowser)
{
    // With the preset browser over the main page nothing but the bars moves in the window: the frames
    // their falling asks for must draw them, or the window keeps the last bars another frame drew.
    LockstepEditor s(0.0f);
    if (!s.rig.display)
        GTEST_SKIP() << "no display";
    if (!s.started)
        GTEST_SKIP() << "the OpenGL context did not start";
    auto& editor = *s.editor;
    editor.toolbarButtonClicked(Presets, 1);
    ASSERT_EQ(editor.modalState.load(), KivAudioProcessorEditor::PresetViewOpen);
    s.grabbing.store(true);
    ASSERT_TRUE(s.stepUntilQuiet(30)) << "silence comes to rest first";
    const auto resting = s.lastDrawn;
    ASSERT_GT(resting.width, 0);

    // The hum the preset adds, then the default preset's silence until the window is quiet.
    ASSERT_TRUE(selectPreset(s.rig.processor, "12AX7 Hum"));
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(s.step()) << "step " << i;
    ASSERT_TRUE(selectPreset(s.rig.processor, "Default"));
    ASSERT_TRUE(s.stepUntilQuiet(30)) << "silence comes to rest again";
    const auto& bars = s.bars();
    for (std::uint32_t i = 0; i < bars.mBarCount; ++i)
        ASSERT_EQ(bars.mVertices.data[12 * i + 5], 0.0f) << "bar " << i << " has come to rest";

    // The display's rectangle (the sketch row of the bars), in window pixels at the scale drawn.
    const auto& r = bars.row->bounds;
    const float scale = float(resting.width) / 826.0f;
    const int x0 = int(r.x * scale), x1 = int((r.x + r.width) * scale);
    const int y0 = int(r.y * scale), y1 = int((r.y + r.height) * scale);
    ASSERT_EQ(s.lastDrawn.width, resting.width);
    ASSERT_EQ(s.lastDrawn.height, resting.height);
    int differing = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            differing += s.lastDrawn.at(x, y) != resting.at(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels of the display that still show bars";
}
