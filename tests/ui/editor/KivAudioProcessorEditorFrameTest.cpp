// The editor's OpenGL frames on the framework's render thread (Xvfb, Mesa): when the sketch set is
// made and with what, new audio settings, the layout images during a resize, giving OpenGL up for
// the framework's painting, and closing the window in the middle of a frame.
#include "EditorTestRig.h"
#include "FramePicture.h"

#include "core/parameters/ParameterLaws.h"
#include "core/tables/KiInterfaceTables.h"
#include "core/tables/KiSketches.h"
#include "dsp/blocks/meters/MeterData.h"
#include "dsp/blocks/meters/MeterMessaging.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/sketches/KivSketchSetFactory.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace juce;
using namespace editortest;

namespace
{
struct MadeSet
{
    ZYLSketch::VisualParams visual;
    ZYLSketch::AudioParams audio;
    bool withChannel = false;
    int framesBefore = 0;
};

/** Records every set the factory makes, with the number of frames completed at the time. */
struct RecordingFactory
{
    explicit RecordingFactory(Rig& rig)
    {
        KivSketchSetFactory::testMaker() = [this, &rig](const ZYLSketch::VisualParams& visual,
                                                         const ZYLSketch::AudioParams& audio,
                                                         std::shared_ptr<MeterMessaging> channel)
        {
            std::lock_guard lock(mutex);
            made.push_back({visual, audio, channel != nullptr,
                            rig.editor != nullptr ? rig.editor->framesCompleted.load() : -1});
            return std::make_unique<KivSketchAbstract>(visual, audio, std::move(channel));
        };
    }
    ~RecordingFactory() { KivSketchSetFactory::testMaker() = nullptr; }
    std::vector<MadeSet> sets()
    {
        std::lock_guard lock(mutex);
        return made;
    }
    std::mutex mutex;
    std::vector<MadeSet> made;
};

/** Runs a message on the render thread through the processor's render-side ring and waits for it. */
bool runOnRenderThread(Rig& rig, std::function<void(KivAudioProcessorEditor&)> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<std::function<void(KivAudioProcessorEditor&)>>(std::move(work));
    rig.processor.mEditorGLFifo.post(
        [done, shared](KivAudioProcessorEditor* editor)
        {
            (*shared)(*editor);
            done->store(true);
        });
    return rig.tickUntil([&] { return done->load(); });
}
} // namespace

TEST(KivAudioProcessorEditorFrameTest, TheFirstFrameMakesNoSetTheSecondMakesTheDefaultOne)
{
    Rig rig;
    RecordingFactory factory(rig);
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(rig.tickUntil([&] { return !factory.sets().empty(); }));
    const auto made = factory.sets().front();
    EXPECT_EQ(made.framesBefore, 1) << "made during the second frame";
    EXPECT_EQ(made.visual.width, 826);
    EXPECT_EQ(made.visual.height, 428);
    EXPECT_EQ(made.audio.engineBlockSize, 64u);
    EXPECT_EQ(made.audio.engineSampleRate, 44100.0);
    EXPECT_EQ(made.audio.numInputs, 2u);
    EXPECT_EQ(made.audio.numOutputs, 2u);
    EXPECT_EQ(made.audio.latencySamples, 0u);
    EXPECT_FALSE(made.withChannel);
}

TEST(KivAudioProcessorEditorFrameTest, OnlyTheSettingsSketchesReadMakeANewSet)
{
    Rig rig;
    RecordingFactory factory(rig);
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(rig.tickUntil([&] { return !factory.sets().empty(); }));
    auto channel = std::make_shared<MeterMessaging>(16u);
    auto token = std::make_shared<int>(0);
    const KivAudioSettings settings{512, 512, 48000.0, 48000.0, 2, 2, 0};
    ASSERT_TRUE(runOnRenderThread(rig, [&](KivAudioProcessorEditor& e) { e.updateAudioSettingsOpenGL(settings, channel); }));
    EXPECT_EQ(factory.sets().size(), 2u);

    auto hostOnly = settings;
    hostOnly.hostBlockSize = 1024;
    hostOnly.hostSampleRate = 96000.0;
    ASSERT_TRUE(runOnRenderThread(rig, [&](KivAudioProcessorEditor& e) { e.updateAudioSettingsOpenGL(hostOnly, channel); }));
    EXPECT_EQ(factory.sets().size(), 2u);

    // A sink on the old and on the new channel: a new engine block size disconnects both.
    auto next = std::make_shared<MeterMessaging>(16u);
    ASSERT_TRUE(runOnRenderThread(rig, [&](KivAudioProcessorEditor&) {
        channel->AddMeterSink<SharedMeterTypes::DataArray<float>>(0, 0, [token](const MeterData&) {}, 2u);
        next->AddMeterSink<SharedMeterTypes::DataArray<float>>(0, 0, [token](const MeterData&) {}, 2u);
    }));
    EXPECT_EQ(token.use_count(), 3);
    auto bigger = settings;
    bigger.engineBlockSize = 1024;
    ASSERT_TRUE(runOnRenderThread(rig, [&](KivAudioProcessorEditor& e) { e.updateAudioSettingsOpenGL(bigger, next); }));
    EXPECT_EQ(factory.sets().size(), 3u);
    EXPECT_TRUE(factory.sets().back().withChannel);
    EXPECT_EQ(token.use_count(), 1);

    auto unusable = bigger;
    unusable.engineBlockSize = 0;
    ASSERT_TRUE(runOnRenderThread(rig, [&](KivAudioProcessorEditor& e) { e.updateAudioSettingsOpenGL(unusable, next); }));
    std::lock_guard lock(editor.sketchHost.mutex);
    EXPECT_EQ(editor.sketchHost.set, nullptr);
}

TEST(KivAudioProcessorEditorFrameTest, NoLayoutRebuildWhileResizingAndOneAfter)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    ASSERT_TRUE(rig.tickUntil([&] { return editor.layoutRebuilds.load() >= 1; }));
    const int before = editor.layoutRebuilds.load();
    editor.resizeStart();
    editor.setUIScale(140.0f);
    ASSERT_TRUE(rig.drawFrames(5));
    EXPECT_EQ(editor.layoutRebuilds.load(), before);
    editor.resizeEnd();
    ASSERT_TRUE(rig.tickUntil([&] { return editor.layoutRebuilds.load() > before; }));
    ASSERT_TRUE(rig.drawFrames(5));
    EXPECT_EQ(editor.layoutRebuilds.load(), before + 1);
    editor.setUIScale(100.0f);
}

TEST(KivAudioProcessorEditorFrameTest, AFailedFrameHandsThePaintingToTheFramework)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    editor.timerCallback();
    EXPECT_TRUE(editor.glDetached);
    EXPECT_FALSE(editor.openGLContext.isAttached());
    const int published = editor.framesPublished.load();
    for (int i = 0; i < 5; ++i)
        editor.timerCallback();
    EXPECT_EQ(editor.framesPublished.load(), published);

    // The framework's painting shows the artwork: not the bare clear colour everywhere.
    const auto snapshot = editor.createComponentSnapshot(editor.getLocalBounds());
    int differing = 0;
    for (int y = 0; y < snapshot.getHeight(); y += 4)
        for (int x = 0; x < snapshot.getWidth(); x += 4)
            if (snapshot.getPixelAt(x, y) != Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f))
                ++differing;
    EXPECT_GT(differing, snapshot.getWidth() * snapshot.getHeight() / 64);
}

namespace
{
/** The clock the editor reads, standing still at a time the test sets, for the test's whole length
    (declare it before the rig: the render thread reads it until the editor closes). */
struct StillClock
{
    StillClock() : previous(KivAudioProcessorEditor::steadyClock())
    {
        KivAudioProcessorEditor::steadyClock() = [this] { return nowNs.load(); };
    }
    ~StillClock() { KivAudioProcessorEditor::steadyClock() = previous; }
    StillClock(const StillClock&) = delete;
    StillClock& operator=(const StillClock&) = delete;

    std::atomic<std::int64_t> nowNs{1'000'000'000};
    std::function<std::int64_t()> previous;
};

/** Holds the thread that calls wait() until the test releases it or the editor gives OpenGL up:
    the tick that gives it up detaches the context, which waits for the frame in progress. */
struct Hold
{
    void wait()
    {
        held.store(true);
        while (!release.load() && !givenUp())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool givenUp() const
    {
        const auto* shown = editor.load();
        return shown != nullptr && shown->glStatus.load() == KivAudioProcessorEditor::glFailed;
    }

    std::atomic<const KivAudioProcessorEditor*> editor{nullptr};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
};

/** Holds every frame of the render thread before it starts (before the editor notes its start
    time), for the test's whole length like the clock. */
struct StartHold : Hold
{
    StartHold() { KivAudioProcessorEditor::frameHook() = [this] { wait(); }; }
    ~StartHold() { KivAudioProcessorEditor::frameHook() = nullptr; }
    StartHold(const StartHold&) = delete;
    StartHold& operator=(const StartHold&) = delete;
};

/** Waits, without ticking, until done() or about 30 s passed; true when done. */
bool waitWithoutTicks(const std::function<bool()>& done)
{
    for (int i = 0; i < 30000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}
} // namespace

TEST(KivAudioProcessorEditorFrameTest, WithoutAFirstFrameTheFrameworkPaintsAfterTheTimeLimit)
{
    // The render thread is held at the start of its first frame through both ticks, so no frame
    // starts before the editor decides; it goes on only once the editor gave OpenGL up.
    StillClock clock;
    StartHold start;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    start.editor.store(&editor);
    const ScopeGuard letGo{[&] { start.release.store(true); }};
    editor.timerCallback();
    ASSERT_EQ(editor.firstShownTime, clock.nowNs.load());
    if (!rig.tickUntil([&] { return start.held.load(); }))
        GTEST_SKIP() << "the OpenGL context did not start";

    clock.nowNs += KivAudioProcessorEditor::firstFrameTimeoutNs;
    editor.timerCallback();
    EXPECT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glNotStarted) << "at the limit";
    EXPECT_FALSE(editor.glDetached);

    clock.nowNs += 1;
    editor.timerCallback();
    EXPECT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glFailed);
    EXPECT_TRUE(editor.glDetached);
    EXPECT_FALSE(editor.openGLContext.isAttached());
}

TEST(KivAudioProcessorEditorFrameTest, AFirstFrameThatStartsJustAfterTheTimeLimitKeepsOpenGLAndPaints)
{
    // The first frame starts just after the limit, and a message on the render-side ring holds it
    // after its start while the tick runs: a frame under way is let finish, and OpenGL goes on.
    StillClock clock;
    StartHold start;
    Hold inside;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    start.editor.store(&editor);
    inside.editor.store(&editor);
    const ScopeGuard letGo{[&] {
        start.release.store(true);
        inside.release.store(true);
    }};
    editor.timerCallback();
    ASSERT_EQ(editor.firstShownTime, clock.nowNs.load());
    if (!rig.tickUntil([&] { return start.held.load(); }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_TRUE(rig.processor.mEditorGLFifo.post([&](KivAudioProcessorEditor*) { inside.wait(); }));

    clock.nowNs += KivAudioProcessorEditor::firstFrameTimeoutNs + 1;
    start.release.store(true);
    ASSERT_TRUE(waitWithoutTicks([&] { return inside.held.load(); }));
    EXPECT_EQ(editor.frameStartTime.load(), clock.nowNs.load()) << "started after the limit";
    editor.timerCallback();
    EXPECT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glNotStarted);
    EXPECT_FALSE(editor.glDetached);

    // The clock moves on with each tick from here, so that the tick wakes the render thread for
    // the frames it asks for.
    inside.release.store(true);
    const int completed = editor.framesCompleted.load();
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            clock.nowNs += 16'000'000;
            editor.mainToolbar->skiaRepaint();
            return editor.framesCompleted.load() - completed >= 3;
        }));
    EXPECT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glRunning);
    EXPECT_FALSE(editor.glDetached);
    EXPECT_TRUE(editor.openGLContext.isAttached());
}

TEST(KivAudioProcessorEditorFrameTest, ClosingInTheMiddleOfAFrameWaitsForTheFrame)
{
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    std::atomic<bool> inside{false};
    std::atomic<bool> frameDone{false};
    KivAudioProcessorEditor::frameHook() = [&] {
        if (inside.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        frameDone.store(true);
    };
    ASSERT_TRUE(rig.tickUntil([&] { return inside.load(); }));
    rig.close();
    EXPECT_TRUE(frameDone.load());
    KivAudioProcessorEditor::frameHook() = nullptr;
}

TEST(KivAudioProcessorEditorFrameTest, UnderOpenGL21TheFrameworkPaints)
{
    if (std::getenv("QUANDREL_EDITOR_GL21_CHILD") != nullptr)
    {
        Rig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        auto& editor = rig.open(true);
        ASSERT_TRUE(rig.tickUntil([&] { return editor.glDetached; }));
        const int published = editor.framesPublished.load();
        editor.timerCallback();
        EXPECT_EQ(editor.framesPublished.load(), published);
        EXPECT_EQ(editor.framesCompleted.load(), 0);
        return;
    }
    const auto self = File::getSpecialLocation(File::currentExecutableFile).getFullPathName();
    const auto command = "QUANDREL_EDITOR_GL21_CHILD=1 MESA_GL_VERSION_OVERRIDE=2.1 \"" + self
                         + "\" --gtest_filter=KivAudioProcessorEditorFrameTest.UnderOpenGL21TheFrameworkPaints";
    EXPECT_EQ(std::system(command.toRawUTF8()), 0);
}

namespace
{
/** A sketch on the sidebar meter's row that fills its rectangle, or throws while drawing. */
struct FillingSketch : ZYLSketch
{
    explicit FillingSketch(bool throwsIn) : ZYLSketch(4), throws(throwsIn) {}
    void updateSkiaBackground(gfx::Canvas* canvas) override
    {
        ++draws;
        if (throws)
            throw std::runtime_error("drawing failed");
        canvas->drawRect(gfx::Rect::makeWH(row->bounds.width, row->bounds.height), gfx::Paint(0xFF00C000u));
    }
    bool shouldDraw(Layer) override { return true; }
    const bool throws;
    int draws = 0;
};

/** Every set the factory makes holds one filling sketch. */
struct FillingFactory
{
    explicit FillingFactory(bool throws)
    {
        KivSketchSetFactory::testMaker() = [this, throws](const ZYLSketch::VisualParams& visual,
                                                          const ZYLSketch::AudioParams& audio,
                                                          std::shared_ptr<MeterMessaging> channel)
        {
            auto set = std::make_unique<KivSketchAbstract>(visual, audio, std::move(channel));
            sketch = std::make_shared<FillingSketch>(throws);
            set->addSketch(sketch);
            return set;
        };
    }
    ~FillingFactory() { KivSketchSetFactory::testMaker() = nullptr; }
    std::shared_ptr<FillingSketch> sketch;
};

/** The editor's own painting, as the framework paints the window. */
Image paintedWindow(KivAudioProcessorEditor& editor)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST(KivAudioProcessorEditorFrameTest, TheFrameworksPaintingDrawsTheSketchesLayers)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    FillingFactory factory(false);
    // Never shown: no OpenGL frame runs, the framework paints from the first tick on.
    auto& editor = rig.open(false);
    editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    editor.timerCallback();
    ASSERT_TRUE(editor.glDetached);
    ASSERT_NE(factory.sketch, nullptr) << "the tick makes the set when the framework paints";
    const auto& r = factory.sketch->row->bounds;
    const auto image = paintedWindow(editor);
    EXPECT_EQ(image.getPixelAt(int(r.x + r.width / 2), int(r.y + r.height / 2)).getARGB(), 0xFF00C000u);
    EXPECT_NE(image.getPixelAt(int(r.x + r.width / 2), int(r.y + r.height + 3)).getARGB(), 0xFF00C000u)
        << "only inside its row";
    EXPECT_GT(factory.sketch->draws, 0);
    EXPECT_FALSE(factory.sketch->dirty);
}

TEST(KivAudioProcessorEditorFrameTest, ASketchThatThrowsInTheFrameworksPaintingIsLeftOut)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    FillingFactory factory(true);
    auto& editor = rig.open(false);
    editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    editor.timerCallback();
    ASSERT_NE(factory.sketch, nullptr);
    paintedWindow(editor);
    paintedWindow(editor);
    EXPECT_EQ(factory.sketch->draws, 1) << "tried once, then left out";
    EXPECT_EQ(editor.sketchHost.set->failedIds.count(4), 1u);
}

TEST(KivAudioProcessorEditorFrameTest, WithoutAnyOpenGLFrameThePaintersStillKnowTheirSize)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(false);
    editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    editor.timerCallback();
    ASSERT_TRUE(editor.glDetached);
    // The preset name is centred in its button; a painter that never got its frame description would
    // centre it on the button's left edge.
    auto& button = *editor.mainToolbar->buttons.at(Presets);
    const auto area = editor.getLocalArea(&button, button.getLocalBounds());
    const auto image = paintedWindow(editor);
    const auto background = image.getPixelAt(area.getX() + 2, area.getY() + 2);
    int left = area.getRight(), right = area.getX() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getBrightness() - background.getBrightness()) > 0.3f)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_LE(left, right) << "the name shows";
    EXPECT_NEAR((left + right) / 2.0, area.getCentreX(), 8.0);
}

namespace
{
bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)) > tolerance)
            return false;
    return true;
}

/** Takes the next frame the render thread draws from its framebuffer. Installed for a test's whole
    length (declare it before the rig), so the render thread never reads a hook being replaced. */
struct FrameGrabber
{
    FrameGrabber()
    {
        KivAudioProcessorEditor::frameDrawnHook() = [this](int width, int height)
        {
            if (holdAtEnd.exchange(false))
            {
                heldAtEnd.store(true);
                while (!releaseAtEnd.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!wanted.load())
                return;
            auto picture = readWindowFrame(width, height);
            std::lock_guard lock(mutex);
            grabbed = std::move(picture);
            wanted.store(false);
        };
    }
    ~FrameGrabber() { KivAudioProcessorEditor::frameDrawnHook() = nullptr; }

    /** The next frame after a few that settle what changed; an empty picture when none came. */
    Picture next(Rig& rig)
    {
        if (!rig.tickFor(0.3, 4))
            return {};
        wanted.store(true);
        // The editor draws only when its picture changes: a repaint asks for the frame.
        if (!tickUntilGrabbed(rig, wanted))
            return {};
        std::lock_guard lock(mutex);
        return grabbed;
    }

    std::atomic<bool> wanted{false};
    std::mutex mutex;
    Picture grabbed;
    /** Holds the next frame drawn at its end (before it is shown) until released. */
    std::atomic<bool> holdAtEnd{false};
    std::atomic<bool> heldAtEnd{false};
    std::atomic<bool> releaseAtEnd{false};
};

/** Holds the render thread in one of the editor's hooks, the next time it runs, until released:
    the frame hook (a frame's start, its viewport already set) or the context-made hook (before the
    first frame). Installed for a test's whole length, like FrameGrabber. */
struct HookHold
{
    explicit HookHold(std::function<void()>& installed) : hook(installed)
    {
        hook = [this]
        {
            if (!hold.exchange(false))
                return;
            held.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~HookHold() { hook = nullptr; }

    std::function<void()>& hook;
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
};

/** Points of the unscaled window (pixel centres of a picture at scale 1) whose colour is even over
    the 5 x 5 pixels around them, and the same in a second picture (nothing moves there). */
std::vector<Point<int>> evenPoints(const Picture& first, const Picture& second, int width)
{
    std::vector<Point<int>> points;
    for (int y = 2; y < first.height - 2; y += 3)
        for (int x = 2; x < width - 2; x += 3)
        {
            bool even = near(first.at(x, y), second.at(x, y), 2);
            for (int dy = -2; even && dy <= 2; ++dy)
                for (int dx = -2; even && dx <= 2; ++dx)
                    even = near(first.at(x + dx, y + dy), first.at(x, y), 3);
            if (even)
                points.emplace_back(x, y);
        }
    return points;
}

/** The share of the points whose colour in the picture, at the pixel where a click on the point's
    centre lands, is that of the unscaled picture. */
double agreeing(KivAudioProcessorEditor& editor, const Picture& unscaled, const std::vector<Point<int>>& points,
                const Picture& picture)
{
    const float pixelsPerLogical = float(picture.width) / float(editor.getWidth());
    int agree = 0;
    for (const auto p : points)
    {
        const auto clicked = editor.getLocalPoint(&editor.rootContainer, p.toFloat() + Point<float>(0.5f, 0.5f));
        const int x = int(clicked.x * pixelsPerLogical), y = int(clicked.y * pixelsPerLogical);
        if (x < picture.width && y < picture.height && near(picture.at(x, y), unscaled.at(p.x, p.y), 8))
            ++agree;
    }
    return points.empty() ? 0.0 : double(agree) / double(points.size());
}

/** Has the editor give OpenGL up as after a failed frame and ticks until it detached the context. A
    frame still being drawn when the failure is set completes its checks and sets the status back
    to running, as any frame does, so the failure is set again before each tick until it holds. */
bool giveUpOpenGL(Rig& rig)
{
    return rig.tickUntil(
        [&]
        {
            if (!rig.editor->glDetached)
                rig.editor->glStatus.store(KivAudioProcessorEditor::glFailed);
            return rig.editor->glDetached;
        });
}
} // namespace

TEST(KivAudioProcessorEditorFrameTest, TheFrameAndTheFrameworksPaintingShowTheWindowWhereClicksLandAtEveryHostScale)
{
    editortest::ScopedPrefs restore;
    FrameGrabber grab;
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    const auto page = Ki_AdvPaginator.get();
    auto setPage = [&](float value)
    {
        rig.processor.getKivParameter(page).setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(page, value));
        return rig.tickUntil([&] { return editor.advPagePosition == value; });
    };

    // The unscaled pictures, each taken twice: the pane closed, and open on its middle page (the
    // strip shown through its offset).
    struct Unscaled
    {
        Picture picture;
        std::vector<Point<int>> points;
    };
    auto unscaled = [&](bool open) -> Unscaled
    {
        editor.setScaleFactor(1.0f);
        editor.setUIScale(100.0f);
        editor.setAdvancedPaneOpen(open, false);
        rig.tickFor(1.0, 10);
        const auto first = grab.next(rig);
        const auto second = grab.next(rig);
        if (first.width != KivWindowSize::baseWidth(open) || second.width != first.width)
            return {};
        return {first, evenPoints(first, second, first.width)};
    };
    ASSERT_TRUE(setPage(1.0f));
    const auto closed = unscaled(false);
    const auto open = unscaled(true);
    ASSERT_GT(closed.points.size(), 2000u);
    ASSERT_GT(open.points.size(), 4000u);

    const struct
    {
        float hostScale;
        float percent;
        bool open;
    } cases[] = {{1.5f, 100.0f, false}, {2.0f, 100.0f, false}, {3.0f, 100.0f, false}, {2.0f, 80.0f, false},
                 {1.5f, 120.0f, false}, {1.0f, 200.0f, false}, {2.0f, 100.0f, true}, {1.5f, 80.0f, true}};
    for (const auto& c : cases)
    {
        editor.setAdvancedPaneOpen(c.open, false);
        editor.setScaleFactor(c.hostScale);
        editor.setUIScale(c.percent);
        const auto& reference = c.open ? open : closed;
        const auto frame = grab.next(rig);
        ASSERT_EQ(frame.width, editor.getWidth()) << c.hostScale;
        EXPECT_GT(agreeing(editor, reference.picture, reference.points, frame), 0.98)
            << "host scale " << c.hostScale << ", " << c.percent << " %, pane " << (c.open ? "open" : "closed");
    }

    // The framework paints the same window once OpenGL is given up.
    ASSERT_TRUE(giveUpOpenGL(rig));
    for (const auto& c : cases)
    {
        editor.setAdvancedPaneOpen(c.open, false);
        editor.setScaleFactor(c.hostScale);
        editor.setUIScale(c.percent);
        for (int i = 0; i < 3; ++i)
            editor.timerCallback();
        const auto& reference = c.open ? open : closed;
        const auto painted = pictureOf(paintedWindow(editor));
        EXPECT_GT(agreeing(editor, reference.picture, reference.points, painted), 0.98)
            << "painted: host scale " << c.hostScale << ", " << c.percent << " %, pane " << (c.open ? "open" : "closed");
    }
    ASSERT_TRUE(setPage(0.0f));
}

namespace
{
/** The window at host scale 1 and 100 % with the pane open or closed, and its points of even
    colour (none when its pictures did not come). */
struct WindowPicture
{
    Picture picture;
    std::vector<Point<int>> points;
};

WindowPicture windowAtScaleOne(Rig& rig, FrameGrabber& grab, bool open)
{
    auto& editor = *rig.editor;
    editor.setAdvancedPaneOpen(open, false);
    editor.setScaleFactor(1.0f);
    editor.setUIScale(100.0f);
    if (!rig.tickFor(1.0, 10))
        return {};
    const auto first = grab.next(rig);
    const auto second = grab.next(rig);
    if (first.width != KivWindowSize::baseWidth(open) || second.width != first.width)
        return {};
    return {first, evenPoints(first, second, first.width)};
}
} // namespace

TEST(KivAudioProcessorEditorFrameTest, AFrameDrawnBetweenAHostScaleAndAWindowSizeChangeLeavesNoArtworkAtItsScale)
{
    // The host doubles its scale and the user halves the window size right after: the window ends at
    // the pixel size it had before, at twice the host scale. A frame that began at that size and
    // read the scale between the two changes paints the artwork at twice the scale; the next frames
    // have the same pixel size, and must not keep that artwork.
    editortest::ScopedPrefs restore;
    HookHold start(KivAudioProcessorEditor::frameHook());
    FrameGrabber grab;
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    const auto [first, points] = windowAtScaleOne(rig, grab, true);
    ASSERT_GT(points.size(), 4000u);

    editor.setUIScale(200.0f);
    ASSERT_TRUE(rig.drawFrames(3));
    const auto before = editor.getBounds();
    start.hold.store(true);
    ASSERT_TRUE(rig.tickUntil(
        [&]
        {
            editor.mainToolbar->skiaRepaint();
            return start.held.load();
        }));
    editor.setScaleFactor(2.0f);
    grab.holdAtEnd.store(true);
    start.release.store(true);
    ASSERT_TRUE(rig.tickUntil([&] { return grab.heldAtEnd.load(); }));
    editor.setUIScale(100.0f);
    grab.releaseAtEnd.store(true);
    ASSERT_EQ(editor.getBounds(), before) << "the same pixel size";

    const auto frame = grab.next(rig);
    ASSERT_EQ(frame.width, editor.getWidth());
    EXPECT_GT(agreeing(editor, first, points, frame), 0.98);
}

TEST(KivAudioProcessorEditorFrameTest, TheFirstFrameAtANewWindowSizeAsksForAnother)
{
    // The window system may hand the first frame at a new window size buffers of the old size, and
    // that frame then shows distorted; a resting editor would leave it on screen. Whatever else
    // the frame wants, it asks for the next one.
    editortest::ScopedPrefs restore;
    struct Frames
    {
        explicit Frames(std::function<bool()> wantsAnother_) : wantsAnother(std::move(wantsAnother_))
        {
            KivAudioProcessorEditor::frameDrawnHook() = [this](int width, int height)
            {
                std::lock_guard lock(mutex);
                drawn.push_back({{width, height}, wantsAnother()});
            };
        }
        ~Frames() { KivAudioProcessorEditor::frameDrawnHook() = nullptr; }
        /** Whether the first frame at the size asked for another; empty before one was drawn. */
        std::optional<bool> firstAt(Point<int> size)
        {
            std::lock_guard lock(mutex);
            for (const auto& frame : drawn)
                if (frame.first == size)
                    return frame.second;
            return std::nullopt;
        }
        std::function<bool()> wantsAnother;
        std::mutex mutex;
        std::vector<std::pair<Point<int>, bool>> drawn;
    };
    std::atomic<KivAudioProcessorEditor*> shown{nullptr};
    Frames frames(
        [&]
        {
            auto* editor = shown.load();
            return editor != nullptr && editor->frameWantsAnother.load();
        });
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    editor.setUIScale(100.0f);
    ASSERT_TRUE(rig.tickFor(0.5, 4));
    shown.store(&editor);
    for (const float percent : {200.0f, 80.0f, 140.0f})
    {
        editor.setUIScale(percent);
        const Point<int> size(editor.getWidth(), editor.getHeight());
        ASSERT_TRUE(rig.tickUntil([&] { return frames.firstAt(size).has_value(); })) << percent << " %";
        EXPECT_TRUE(*frames.firstAt(size)) << percent << " %";
    }
    shown.store(nullptr);
}

TEST(KivAudioProcessorEditorFrameTest, AFrameThatBeganBeforeTheHostToldItsScaleDrawsAtTheScaleOfItsSize)
{
    // A host tells its scale right after it shows the window, while the first frame begins: the
    // framework took the frame's size from the window before the change. The frame is held there
    // through the frame hooks, and let go with the change made whole (the window at its new size,
    // the frame's at the old one), and with the change made half (the host's scale stored, the
    // window's size not yet: while the editor asks for the screen's work area). The frame drawn
    // next shows the window where clicks land, at whichever size it has.
    editortest::ScopedPrefs restore;
    HookHold start(KivAudioProcessorEditor::frameHook());
    FrameGrabber grab;
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    const auto [reference, points] = windowAtScaleOne(rig, grab, true);
    ASSERT_GT(points.size(), 4000u);

    for (const bool halfMade : {false, true})
    {
        editor.setScaleFactor(1.0f);
        ASSERT_TRUE(rig.drawFrames(3));
        start.held.store(false);
        start.release.store(false);
        start.hold.store(true);
        ASSERT_TRUE(rig.tickUntil(
            [&]
            {
                editor.mainToolbar->skiaRepaint();
                return start.held.load();
            }));
        grab.wanted.store(true);
        if (halfMade)
        {
            bool first = true;
            KivAudioProcessorEditor::workAreaSource() = [&](const Component&)
            {
                if (std::exchange(first, false))
                {
                    EXPECT_EQ(editor.hostScale.load(), 2.0f);
                    start.release.store(true);
                    for (int i = 0; i < 30000 && grab.wanted.load(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return editortest::unlimitedScreen();
            };
            editor.setScaleFactor(2.0f);
            rig.screen.set(editortest::unlimitedScreen());
        }
        else
        {
            editor.setScaleFactor(2.0f);
            start.release.store(true);
        }
        ASSERT_TRUE(rig.tickUntil([&] { return !grab.wanted.load(); }));
        std::lock_guard lock(grab.mutex);
        EXPECT_GT(agreeing(editor, reference, points, grab.grabbed), 0.98)
            << (halfMade ? "half made" : "made whole") << ": a frame " << grab.grabbed.width << " pixels wide";
    }
}

TEST(KivAudioProcessorEditorFrameTest, AFirstFrameAtASizeTheWindowTookAfterTheContextWasMadeShowsTheWholeWindow)
{
    // The window system gives the context buffers of the window's size when it is made, and the
    // first frame draws into them. A host that tells its scale right after it shows the window
    // changes the size between the two: held there through the hook, the first frame begins at the
    // new size. The frame drawn next shows the window where clicks land.
    editortest::ScopedPrefs restore;
    HookHold made(KivAudioProcessorEditor::contextMadeHook());
    FrameGrabber grab;
    Rig rig;
    WindowPicture window;
    {
        OPEN_RUNNING_EDITOR(rig, editor);
        window = windowAtScaleOne(rig, grab, false);
        ASSERT_GT(window.points.size(), 2000u);
    }
    rig.close();

    made.hold.store(true);
    auto& editor = rig.open(true);
    ASSERT_TRUE(rig.tickUntil([&] { return made.held.load(); }));
    editor.setScaleFactor(2.0f);
    grab.wanted.store(true);
    made.release.store(true);
    ASSERT_TRUE(rig.tickUntil([&] { return !grab.wanted.load(); }));
    {
        std::lock_guard lock(grab.mutex);
        EXPECT_GT(agreeing(editor, window.picture, window.points, grab.grabbed), 0.98)
            << "a frame " << grab.grabbed.width << " x " << grab.grabbed.height << " pixels";
    }
}

TEST(KivAudioProcessorEditorFrameTest, TheFrameThatPaintsTheArtworkShowsTheWindowWhereClicksLand)
{
    // Painting the artwork's images moves the viewport to theirs; the frame that painted them goes on
    // in the window, with the pane closed (the strip hidden under the main artwork) and open.
    editortest::ScopedPrefs restore;
    FrameGrabber grab;
    Rig rig;
    OPEN_RUNNING_EDITOR(rig, editor);
    for (const bool open : {false, true})
    {
        const auto [reference, points] = windowAtScaleOne(rig, grab, open);
        ASSERT_GT(points.size(), 2000u);

        const int rebuilds = editor.layoutRebuilds.load();
        grab.wanted.store(true);
        editor.layoutImagesDirty.store(true);
        ASSERT_TRUE(rig.tickUntil([&] { return !grab.wanted.load(); }));
        std::lock_guard lock(grab.mutex);
        ASSERT_EQ(editor.layoutRebuilds.load(), rebuilds + 1);
        EXPECT_GT(agreeing(editor, reference, points, grab.grabbed), 0.98) << "pane " << (open ? "open" : "closed");
    }
}
