/*
 * Drives the modal viewer on its own, with no editor around it. The fixture shows a fake dialog,
 * sends the viewer keys, clicks or a new size, and reads the outcome from the counter connected to
 * its close signal, from the keys the dialog recorded and from the viewer's own children. Escape
 * and the close button only ask for a close; the dialog stays until removeModal is called, and its
 * release then needs a turn of the message loop. The remaining tests paint the backdrop into a
 * raster surface and compare requests by value.
 */
#include "ui/editor/KivModalViewer.h"

#include "platform/canvas/Drawing2D.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/presets/KivPresetModal.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
// The framework's Linux message loop step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

using Settings = juce::KivModalViewer::ModalSettings;

/** A dialog that records the keys it is given and can ask the viewer to empty itself from inside its
    own handler, as a dialog's close button does. */
struct FakeDialog : juce::KivComponent
{
    std::vector<int> keys;
    juce::KivModalViewer* viewer = nullptr;
    // Points at a weak reference owned by the test, so the dialog can look at its own lifetime
    // without extending it. Null unless a test sets it.
    std::weak_ptr<FakeDialog>* self = nullptr;
    bool aliveAfterRemove = false;

    // Reports every key as handled, so a key seen here came through the viewer and goes no
    // further.
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key.getKeyCode());
        return true;
    }
    /** The dialog's own button handler: closes the viewer, then touches its own members. */
    void closeFromOwnHandler()
    {
        viewer->removeModal();
        aliveAfterRemove = self != nullptr && !self->expired();
        // Writes to a member after the removal, as a real button handler might. The -1 marks that
        // the handler ran to its end.
        keys.push_back(-1);
    }
};

struct CloseCounter : KivSignals::Trackable
{
    int closes = 0;
    void closed() { ++closes; }
};

struct KivModalViewerTest : ::testing::Test
{
    // Declared first, so the framework is up before the viewer is built and shut down only after
    // the viewer is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::KivModalViewer viewer;
    CloseCounter counter;

    void SetUp() override { viewer.closeRequested.connectWithArgs(&CloseCounter::closed, &counter); }

    // The returned pointer makes the caller an owner too. A test that watches the dialog's
    // lifetime has to let go of it first.
    std::shared_ptr<FakeDialog> show(Settings settings, int width = 466)
    {
        auto dialog = std::make_shared<FakeDialog>();
        dialog->viewer = &viewer;
        viewer.showDialog(dialog, std::move(settings), width, 428);
        return dialog;
    }
};

} // namespace

TEST_F(KivModalViewerTest, EscapeClosesAClosableDialogWhateverTheModifiers)
{
    auto dialog = show(juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save));
    const juce::ModifierKeys modifiers[] = {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::shiftModifier),
                                            juce::ModifierKeys(juce::ModifierKeys::ctrlModifier |
                                                               juce::ModifierKeys::altModifier)};
    // The counter only counts and removes nothing, so the same dialog is still showing for each of
    // the three presses.
    for (const auto& m : modifiers)
        EXPECT_TRUE(viewer.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, m, 0)));
    EXPECT_EQ(counter.closes, 3);
    EXPECT_TRUE(dialog->keys.empty());

    // Other keys go to the dialog.
    viewer.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(dialog->keys, std::vector<int>{juce::KeyPress::returnKey});
}

TEST_F(KivModalViewerTest, ARequestThatIsNotClosableShowsNoCloseButtonAndPassesEscapeOn)
{
    // Default settings are not closable and hold no entries.
    auto dialog = show(Settings{});
    EXPECT_FALSE(viewer.closeButton->isVisible());
    // The button is not merely hidden but taken out of the viewer, so it cannot be a child lying
    // over the dialog.
    EXPECT_EQ(viewer.closeButton->getParentComponent(), nullptr);
    viewer.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(counter.closes, 0);
    EXPECT_EQ(dialog->keys, std::vector<int>{juce::KeyPress::escapeKey});
}

TEST_F(KivModalViewerTest, ClosableDialogGetsTheCloseButtonOnTopInTheCorner)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> button;
    };
    // The second dialog is shown without removing the first. Two children in the second round
    // therefore mean that the first dialog was replaced, not covered.
    for (const auto& c : {Case{826, {794, 4, 28, 28}}, Case{466, {434, 4, 28, 28}}})
    {
        auto dialog = show(juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Edit), c.width);
        EXPECT_EQ(viewer.getBounds(), juce::Rectangle<int>(0, 0, c.width, 428));
        EXPECT_EQ(dialog->getBounds(), viewer.getLocalBounds());
        ASSERT_EQ(viewer.getNumChildComponents(), 2);
        EXPECT_EQ(viewer.getChildComponent(0), dialog.get());
        // Later children are drawn in front and get the mouse first, so the button has to come
        // after a dialog that fills the whole viewer.
        EXPECT_EQ(viewer.getChildComponent(1), viewer.closeButton.get());
        EXPECT_EQ(viewer.closeButton->getBounds(), c.button);
        EXPECT_TRUE(viewer.closeButton->isVisible());
        EXPECT_TRUE(viewer.showing.load());
        EXPECT_FLOAT_EQ(viewer.painter->dim.load(), 0.925f);
    }
    EXPECT_EQ(viewer.closeButton->tooltipText, juce::String("Dismiss"));
}

TEST_F(KivModalViewerTest, CloseButtonClickAsksToClose)
{
    show(juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Delete));
    viewer.closeButton->clicked(0u, 0u);
    EXPECT_EQ(counter.closes, 1);
}

TEST_F(KivModalViewerTest, ResizeGivesTheDialogTheWholeViewerAndLeavesTheCloseButton)
{
    auto dialog = show(juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save));
    const auto button = viewer.closeButton->getBounds();
    viewer.setSize(600, 300);
    EXPECT_EQ(dialog->getBounds(), juce::Rectangle<int>(0, 0, 600, 300));
    // A resize does not move the button: it stays where showing at width 466 put it, at x = 434.
    EXPECT_EQ(viewer.closeButton->getBounds(), button);
}

TEST_F(KivModalViewerTest, ADialogClosedFromItsOwnHandlerLivesUntilTheNextLoopTurn)
{
    std::weak_ptr<FakeDialog> watch;
    {
        // The block ends the test's own ownership, leaving only the weak reference.
        auto dialog = show(juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save));
        watch = dialog;
        dialog->self = &watch;
    }
    watch.lock()->closeFromOwnHandler();
    // Gone from the screen at once, still alive for the rest of its handler.
    EXPECT_EQ(viewer.getNumChildComponents(), 0);
    EXPECT_EQ(viewer.currentModal, nullptr);
    EXPECT_FALSE(viewer.settings.closable);
    EXPECT_TRUE(viewer.settings.entries.empty());
    // The temporary owner from lock() ended with its statement, so what keeps the dialog alive
    // here is the viewer's list of retired dialogs.
    ASSERT_FALSE(watch.expired());
    EXPECT_TRUE(watch.lock()->aliveAfterRemove);

    // Runs the pending messages, among them the one that empties that list.
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(viewer.retiredModals.empty());
}

TEST_F(KivModalViewerTest, BackdropPixelsCarryTheDimmedPaletteColour)
{
    viewer.scaffold->setColorInPalette(juce::KivModalViewer::backdropColourId, juce::Colour(0xFF204060));
    // 0.925 x 255 = 235.875, which rounds to the alpha of 236 expected below. Blending over the
    // opaque white would have left 255.
    viewer.painter->dim.store(0.925f);
    auto surface = gfx::Surface::makeRaster(40, 30);
    surface->getCanvas()->clear(gfx::Color(0xFFFFFFFF)); // the fill replaces whatever lay there
    viewer.painter->skPaint(surface->getCanvas());
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9)
        {
            const auto pixel = surface->pixelAt(x, y);
            EXPECT_EQ(pixel >> 24, 236u) << x << "," << y;
            // Premultiplied: 0x20 x 236 / 255 rounds to 30 (0x1E).
            EXPECT_NEAR(int((pixel >> 16) & 0xFF), 0x20 * 236 / 255, 1);
        }

    // Values outside 0 to 1 are clamped, and 0.5 x 255 = 127.5 rounds up to 128. The surface is
    // not cleared between rounds, so alpha 0 also shows that the fill replaces earlier pixels.
    const std::pair<float, std::uint32_t> alphas[] = {{-1.0f, 0u}, {0.0f, 0u}, {0.5f, 128u}, {1.0f, 255u}, {2.0f, 255u}};
    for (const auto& [dim, alpha] : alphas)
    {
        viewer.painter->dim.store(dim);
        viewer.painter->skPaint(surface->getCanvas());
        EXPECT_EQ(surface->pixelAt(3, 3) >> 24, alpha) << dim;
    }
}

TEST(KivModalSettings, RequestsCompareByFlagKeysAndValues)
{
    using Key = Settings::Key;
    const auto save = juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save);
    auto withUuid = save;
    withUuid.insertStringForKey(Key::UUID, "a");
    auto otherUuid = save;
    otherUuid.insertStringForKey(Key::UUID, "b");
    // This request and the next have the same number of entries and the same text, and differ only
    // in the key it is stored under. A comparison of sizes or values alone would call them equal.
    auto named = save;
    named.insertStringForKey(Key::Name, "a");
    auto noted = save;
    noted.insertStringForKey(Key::Note, "a");
    auto notClosable = save;
    notClosable.closable = false;
    auto textType = save;
    textType.entries[Key::Type] = juce::var("0");

    EXPECT_EQ(save, juce::KivPresetModal::getModalSettingsForType(juce::KivPresetModal::ModalType::Save));
    EXPECT_NE(save, withUuid);
    EXPECT_NE(withUuid, otherUuid);
    EXPECT_NE(named, noted) << "as many entries, other keys";
    EXPECT_NE(save, notClosable);
    EXPECT_NE(Settings{}, save);
    EXPECT_EQ(Settings{}, Settings{});
    // The framework's var equality: the integer 0 and the text "0" are equal.
    EXPECT_EQ(save, textType);
}
