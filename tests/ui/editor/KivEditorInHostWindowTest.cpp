// The editor embedded in a host's window the way the LV2 hosts embed it: a wrapper window inside the
// host's follows the editor's size and hands its own size back to the editor as a bounds request, and
// the host's container resizes the wrapper window to its allocation within the window's size hints.
// A host window that stays larger after Shrink must not stretch the editor back; under the LV2
// wrapper such a request keeps the window size.
#include "EditorTestRig.h"

#include "core/processor/ProcessorTestRig.h"
#include "support/MessageLoopWait.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
/** The framework's LV2 wrapper in small: the editor's size becomes the window's, and a size the
    window is given becomes a bounds request to the editor. */
struct Wrapper : Component, private ComponentListener
{
    explicit Wrapper(AudioProcessorEditor& e) : editor(e)
    {
        setSize(editor.getWidth(), editor.getHeight());
        addAndMakeVisible(editor);
        editor.addComponentListener(this);
    }
    ~Wrapper() override
    {
        editor.removeComponentListener(this);
        removeChildComponent(&editor);
    }
    void resized() override
    {
        const ScopedValueSetter<bool> scope(fromWindow, true);
        editor.setBoundsConstrained(getLocalBounds());
    }
    void componentMovedOrResized(Component&, bool, bool wasResized) override
    {
        if (wasResized && !fromWindow)
            setSize(editor.getWidth(), editor.getHeight());
    }
    AudioProcessorEditor& editor;
    bool fromWindow = false;
};

/** The host's container laying out its child window over an allocation, as the LV2 hosts' X11
    embedding does: the allocation bounded by the window's minimum and maximum size hints. */
void layOutContainer(::Window window, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display, window, &hints, &supplied);
    if ((hints.flags & PMaxSize) != 0)
    {
        width = std::min(width, hints.max_width);
        height = std::min(height, hints.max_height);
    }
    if ((hints.flags & PMinSize) != 0)
    {
        width = std::max(width, hints.min_width);
        height = std::max(height, hints.min_height);
    }
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XSync(display, False);
    XCloseDisplay(display);
}
} // namespace

TEST(KivEditorInHostWindow, AHostWindowLeftLargerAfterShrinkDoesNotStretchTheEditorBack)
{
    ScopedPrefs restore;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(false);
    Component host;
    host.setBounds(0, 0, 900, 800);
    host.addToDesktop(0);
    host.setVisible(true);
    Wrapper wrapper(editor);
    wrapper.addToDesktop(0, host.getWindowHandle());
    wrapper.setVisible(true);
    const auto window = ::Window(reinterpret_cast<std::uintptr_t>(wrapper.getWindowHandle()));
    ASSERT_EQ(editor.hostWindowHints.window(), window);

    // A host window made larger than the editor (once the window has been painted) holds it at its
    // size.
    ASSERT_TRUE(quandrel::test::settleMessages());
    layOutContainer(window, 600, 560);
    ASSERT_TRUE(quandrel::test::settleMessages());
    EXPECT_EQ(editor.getWidth(), 466);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 100);

    editor.setUIScale(120.0f);
    ASSERT_EQ(wrapper.getWidth(), 559);
    layOutContainer(window, 559, 513);
    ASSERT_TRUE(quandrel::test::settleMessages());

    // The host window keeps its size: its container lays the smaller window out over 559 x 513.
    editor.setUIScale(100.0f);
    layOutContainer(window, 559, 513);
    ASSERT_TRUE(quandrel::test::settleMessages());
    EXPECT_EQ(editor.getWidth(), 466);
    EXPECT_EQ(wrapper.getWidth(), 466);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 100);

    // Enlarging grows the window; the host's window grows beyond it.
    editor.setUIScale(140.0f);
    layOutContainer(window, 700, 640);
    ASSERT_TRUE(quandrel::test::settleMessages());
    EXPECT_EQ(editor.getWidth(), 652);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 140);

    wrapper.removeFromDesktop();
}

TEST(KivEditorInHostWindow, AWindowOfItsOwnKeepsTheFrameworksHints)
{
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(false);
    editor.addToDesktop(0);
    EXPECT_EQ(editor.hostWindowHints.window(), 0u) << "the editor alone";
    editor.removeFromDesktop();
    Wrapper wrapper(editor);
    wrapper.addToDesktop(0);
    EXPECT_EQ(editor.hostWindowHints.window(), 0u) << "a top-level window on the screen";
    wrapper.removeFromDesktop();
}

TEST(KivEditorInHostWindow, UnderTheLV2WrapperABoundsRequestKeepsTheWindowSize)
{
    ScopedPrefs restore;
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;
    PresetTestFolder folder;
    for (const auto wrapper : {AudioProcessor::wrapperType_LV2, AudioProcessor::wrapperType_VST3})
    {
        auto processor = ProcessorTestRig::make(folder, wrapper);
        std::unique_ptr<KivAudioProcessorEditor> editor(
            static_cast<KivAudioProcessorEditor*>(processor->createEditor()));
        editor->setUIScale(120.0f);
        editor->applyBoundsToComponent(*editor, {0, 0, 600, 100});
        const bool lv2 = wrapper == AudioProcessor::wrapperType_LV2;
        EXPECT_EQ(editor->getWidth(), lv2 ? 559 : 601) << wrapper;
        EXPECT_EQ(editor->getHeight(), lv2 ? 513 : 551) << wrapper;
        EXPECT_EQ(KivUserPrefs().mUIScale.value(), lv2 ? 120 : 129) << wrapper;
        // A size chosen in the window still applies.
        editor->setUIScale(100.0f);
        EXPECT_EQ(editor->getWidth(), 466) << wrapper;
    }
}
