// The Diagnostics menu shown on the display over an editor in a window: its load line fed by a real
// processor running blocks on another thread, a real pointer click in the shown menu window (through
// the X server), the report read back through the framework's clipboard, and the menus closing later.
#include "ui/menus/KivDiagnosticPopup.h"
#include "ui/menus/KivMenuCommands.h"
#include "ui/menus/KivSubMenus.h"

#include "core/processor/ProcessorTestRig.h"
#include "platform/system/Clipboard.h"
#include "support/MessageLoopWait.h"
#include "support/XWindowState.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/controls/KivHelpers.h"
#include "ui/editor/KivAudioProcessorEditor.h"
#include "ui/graphics/TypefaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

using namespace juce;
using Clock = std::chrono::steady_clock;

namespace
{
using quandrel::test::runMessagesUntil;

void runMessagesFor(std::chrono::milliseconds time)
{
    runMessagesUntil([] { return false; }, time);
}

/** Silence through the processor in blocks paced at real time, as a host's audio thread runs it. */
class AudioThread
{
  public:
    explicit AudioThread(KivAudioProcessor& processor) : mProcessor(processor)
    {
        mThread = std::thread(
            [this]
            {
                AudioBuffer<float> buffer(2, 512);
                MidiBuffer midi;
                const auto started = Clock::now();
                for (int b = 1; !mStop.load(); ++b)
                {
                    buffer.clear();
                    mProcessor.processBlock(buffer, midi);
                    std::this_thread::sleep_until(
                        started + std::chrono::microseconds(std::int64_t(b) * 512 * 1000000 / 48000));
                }
            });
    }
    ~AudioThread()
    {
        mStop.store(true);
        mThread.join();
    }

  private:
    KivAudioProcessor& mProcessor;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

/** The menu's one item and its panel. */
struct Panel
{
    explicit Panel(const PopupMenu& menu)
    {
        for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
            item = dynamic_cast<KivPopupMenu::CustomComponent*>(it.getItem().customComponent.get());
        content = item != nullptr ? dynamic_cast<TextCaches*>(item->mContent.get()) : nullptr;
    }
    KivPopupMenu::CustomComponent* item = nullptr;
    TextCaches* content = nullptr;
};

/** A prepared processor (VST3, 48 kHz, 512 frames, stereo) and its editor in a window on the display,
    with the preset files and fonts of the test. */
struct ShownEditor
{
    ShownEditor() : display(quandrel::gltest::ensureDisplay()), fonts(true, "menus-shown")
    {
        if (!display)
            return;
        processor = ProcessorTestRig::make(folder, AudioProcessor::wrapperType_VST3);
        ProcessorTestRig::prepare(*processor, 2, 2, 48000.0, 512);
        editor.reset(static_cast<KivAudioProcessorEditor*>(processor->createEditor()));
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The editor asked for the audio settings; the processor posts them from a block, and they
        // reach the editor with its ticks.
        AudioBuffer<float> buffer(2, 512);
        MidiBuffer midi;
        for (const quandrel::test::Deadline deadline;
             !editor->audioSettings.has_value() && !deadline.passed();)
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
            editor->timerCallback();
            runMessagesFor(std::chrono::milliseconds(10));
        }
        // The window takes the keyboard focus as a window manager would give it.
        focused = quandrel::test::takeKeyboardFocus(*editor);
    }
    ~ShownEditor()
    {
        PopupMenu::dismissAllActiveMenus();
        runMessagesFor(std::chrono::milliseconds(50));
        editor.reset();
    }

    /** What the editor hands to the report: its own members. */
    KivDiagnosticSources sources() const
    {
        KivDiagnosticSources s;
        s.wrapperType = processor->wrapperType;
        s.audioSettings = editor->audioSettings;
        s.scale = KivHelpers::getScaleForComponent(editor.get());
        s.prefs = &editor->userPrefs;
        return s;
    }

    /** Shows the menu at the editor's top-left corner; the result reaches `result`. */
    void show(PopupMenu menu)
    {
        menu.showMenuAsync(
            PopupMenu::Options().withTargetScreenArea(editor->getScreenBounds().withSize(1, 1)),
            [this](int id) { result = id; });
    }

    /** Shows the menu and waits until it takes clicks: a click reaches it once the server shows its
        window, and the menu takes it once 250 ms passed since it opened. False when the panel's
        window never showed. */
    bool showReadyForClicks(const PopupMenu& menu, Component& panelContent)
    {
        show(menu);
        if (!runMessagesUntil([&] { return panelContent.isShowing(); }))
            return false;
        if (!runMessagesUntil(
                [&] {
                    return quandrel::test::isViewableOnDisplay(
                        panelContent.getTopLevelComponent()->getWindowHandle());
                }))
            return false;
        runMessagesFor(std::chrono::milliseconds(300));
        return true;
    }

    bool display;
    ScopedJuceInitialiser_GUI framework;
    typefacetest::ScopedFonts fonts;
    PresetTestFolder folder;
    std::unique_ptr<KivAudioProcessor> processor;
    std::unique_ptr<KivAudioProcessorEditor> editor;
    std::optional<int> result;
    bool focused = false;
};

/** A left click at a screen point through the X server, as a user's pointer gives it. */
bool clickAt(Point<int> screen)
{
    const auto command =
        "xdotool mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " click 1";
    return std::system(command.c_str()) == 0;
}
} // namespace

TEST(KivMenusShown, DiagnosticsLoadLineTurnsFromLoadingIntoTheMeanAtTheNextTick)
{
    ShownEditor shown;
    if (!shown.display)
        GTEST_SKIP() << quandrel::gltest::why();
    ASSERT_TRUE(shown.focused);
    const auto usage = shown.processor->getCPUUsage();
    const auto menu = KivSubMenus::buildDiagSubMenu(*shown.editor, shown.sources(), usage);
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    shown.show(menu);
    ASSERT_TRUE(runMessagesUntil([&] { return panel.content->isShowing(); }));
    runMessagesFor(std::chrono::milliseconds(100));
    const auto size = panel.content->getBounds();
    const auto loadLine = [&] { return panel.content->mLines[4]; };
    EXPECT_EQ(loadLine(), "DSP Usage: Loading...");
    EXPECT_TRUE(panel.content->mLines.contains("Channels: 2 -> 2"));
    EXPECT_TRUE(panel.content->mLines.contains("Max Buffer Size: 512"));

    {
        AudioThread audio(*shown.processor);
        ASSERT_TRUE(runMessagesUntil([&] { return usage->mPublishedMean.load() >= 0.0f; }));
        // The panel reads the record when the item's one-second timer repaints it.
        EXPECT_TRUE(runMessagesUntil([&] { return loadLine() != "DSP Usage: Loading..."; }));
    }
    EXPECT_TRUE(std::regex_match(loadLine().toStdString(), std::regex(R"(DSP Usage: [0-9]+\.[0-9]%)")))
        << loadLine();
    EXPECT_EQ(panel.content->getBounds(), size);
}

TEST(KivMenusShown, AClickInTheShownPanelCopiesTheReportAndClosesTheMenusLater)
{
    ShownEditor shown;
    if (!shown.display)
        GTEST_SKIP() << quandrel::gltest::why();
    ASSERT_TRUE(shown.focused);
    const auto menu =
        KivSubMenus::buildDiagSubMenu(*shown.editor, shown.sources(), shown.processor->getCPUUsage());
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    SystemClipboard::copyTextToClipboard("before");
    ASSERT_TRUE(shown.showReadyForClicks(menu, *panel.content));

    ASSERT_TRUE(clickAt(panel.content->getScreenBounds().getCentre()));
    const auto clicked = Clock::now();
    ASSERT_TRUE(runMessagesUntil([&] { return panel.content->mCopied; }));
    // The notice on the 0xE6 background shows at once.
    const auto notice = panel.content->createComponentSnapshot(panel.content->getLocalBounds());
    EXPECT_EQ(notice.getPixelAt(2, 2).getAlpha(), 0xE6);

    const auto report = SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE(report.startsWith("# Quandrel Info\n")) << report;
    EXPECT_FALSE(report.endsWithChar('\n'));
    for (const char* line :
         {"\nFormat: VST3\n", "\nHiDPI: 1.00x\n", "\nSample Rate: 48 kHz\n", "\nChannels: 2 -> 2\n",
          "\nMax Buffer Size: 512\n", "\nDAW: quandrel_tests (unknown)\n"})
        EXPECT_TRUE(report.contains(line)) << line << " in\n" << report;
    EXPECT_TRUE(report.endsWith("Prefs Test: Passed")) << report;

    // Open until 850 ms after the click, closed after it, with no command. The click reaches the
    // panel only once this thread runs the message loop again after `clicked` was taken, so every
    // close comes at least 850 ms after `clicked`: a look a little before then finds the menu open,
    // unless the machine held the look back past that time.
    const auto delay = std::chrono::milliseconds(KivDiagnostic::dismissDelayMs);
    runMessagesUntil([] { return false; },
                     std::chrono::milliseconds(650) -
                         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked));
    const bool open = panel.content->isShowing() && !shown.result.has_value();
    const auto looked = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked);
    EXPECT_TRUE(open || looked >= delay) << "closed when looked at " << looked.count() << " ms after the click";
    ASSERT_TRUE(runMessagesUntil([&] { return shown.result.has_value(); }));
    const auto closedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked);
    EXPECT_GE(closedAfter, delay);
    EXPECT_EQ(*shown.result, 0);
    EXPECT_EQ(KivMenuItemIds::decode(*shown.result).command, MenuCommand::None);
}

TEST(KivMenusShown, WithoutADismissDelayAClickClosesNothing)
{
    ShownEditor shown;
    if (!shown.display)
        GTEST_SKIP() << quandrel::gltest::why();
    ASSERT_TRUE(shown.focused);
    clipboard::MemoryBackend capture;
    const auto menu =
        KivSubMenus::buildDiagSubMenu(*shown.editor, shown.sources(), shown.processor->getCPUUsage());
    const Panel panel(menu);
    ASSERT_NE(panel.content, nullptr);
    panel.item->mDismissDelayMs = 0;
    ASSERT_TRUE(shown.showReadyForClicks(menu, *panel.content));

    ASSERT_TRUE(clickAt(panel.content->getScreenBounds().getCentre()));
    ASSERT_TRUE(runMessagesUntil([&] { return panel.content->mCopied; }));
    EXPECT_EQ(capture.writes, 1);
    // Past the usual delay, with the framework's timers and messages run since: nothing closed it.
    runMessagesFor(std::chrono::milliseconds(1500));
    ASSERT_TRUE(quandrel::test::settleMessages());
    EXPECT_TRUE(panel.content->isShowing());
    EXPECT_FALSE(shown.result.has_value());
}
