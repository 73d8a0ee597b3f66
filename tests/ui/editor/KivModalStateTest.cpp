// The editor's modal states: the browser and the preset dialogs over the controls, the stack that
// closing returns through, what each state covers, the viewer's size with the pane open and closed,
// and requests that cannot be made into a dialog.
#include "EditorTestRig.h"

#include "core/parameters/KiParameters.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivTextButton.h"
#include "ui/presets/KivComponentWithLabel.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetModal.h"

#include "ui/sketches/KivSketchAbstract.h"
#include "ui/sketches/KivSketchSetFactory.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <memory>

namespace juce
{
// The framework's Linux message loop step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;

namespace
{
using Editor = KivAudioProcessorEditor;
using Settings = KivModalViewer::ModalSettings;
using Type = KivPresetModal::ModalType;
using Key = Settings::Key;

// An open editor with shortcuts for driving its modal states. Members are built in declaration
// order and destroyed in reverse: the preferences are in place before the rig, and the rig exists
// before the editor reference is bound to what it opens, so keep the three in this order.
struct ModalRig
{
    ModalRig() : editor(rig.open(false)) {}

    // Builds the request for a dialog type. With withUuid it names the first preset in the
    // controller's list, so that list must not be empty.
    Settings request(Type type, bool withUuid = false)
    {
        auto settings = KivPresetModal::getModalSettingsForType(type);
        if (withUuid)
            settings.insertStringForKey(Key::UUID, editor.presetController->mPresets.front().uuid.toStdString());
        return settings;
    }
    // The cast is unchecked: call this only while the viewer holds a preset dialog.
    KivPresetModal& dialog() { return static_cast<KivPresetModal&>(*editor.modalViewer->currentModal); }
    /** Presses the dialog's Cancel button as Return on it would: the dialog asks to close from
        inside the button's own click handler. */
    void pressCancel()
    {
        for (auto& component : dialog().mComponents)
            if (auto* row = dynamic_cast<KivTextButtonRow*>(component.get()))
            {
                // The second button of the first row found is Cancel. at() throws if the row has
                // fewer buttons, so a changed layout ends the test instead of reading past the
                // end.
                row->mButtons.at(1)->keyPressed(KeyPress(KeyPress::returnKey));
                return;
            }
        ADD_FAILURE() << "no Cancel button";
    }
    // Reads the staged painter data, so a test sees the cover flag without having to draw a frame.
    bool covered(unsigned i) { return editor.controls[i]->mPainter->mDataMover.getStaged().covered; }
    void runMessages()
    {
        // Stops at the first empty queue. The limit of 100 keeps messages that post further
        // messages from holding the test forever.
        for (int i = 0; i < 100 && dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }
    }

    ScopedPrefs prefs;
    Rig rig;
    Editor& editor;
};
} // namespace

TEST(KivModalStateTest, PresetsOnTwicePushesOnce)
{
    ModalRig r;
    r.editor.toolbarButtonClicked(Presets, 1);
    r.editor.toolbarButtonClicked(Presets, 1);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
    // The one entry is the closed state that the first click left behind. A second push would make
    // closing return to the browser instead of to nothing.
    EXPECT_EQ(r.editor.modalStack.size(), 1u);
    r.editor.closeModal();
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewClosed);
    EXPECT_TRUE(r.editor.modalStack.empty());
}

TEST(KivModalStateTest, ADialogFromTheBrowserClosesBackToTheBrowserThenToNothing)
{
    ModalRig r;
    // The click handler is called directly here, so the button's own value is set by hand. Without
    // it, the check at the end that closing the browser puts the value back to 0 would prove
    // nothing.
    r.editor.mainToolbar->button(Presets).setValue(1, false);
    r.editor.toolbarButtonClicked(Presets, 1);
    r.editor.presetView->openModalSignal(r.request(Type::Save));
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetDialog);
    EXPECT_FALSE(r.editor.presetView->isVisible());
    EXPECT_TRUE(r.editor.modalViewer->isVisible());
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        EXPECT_TRUE(r.covered(i)) << "a dialog covers every control: " << i;

    // The dialog's Cancel returns to the browser, which covers the main page only; the dialog lives
    // until a later turn of the message loop.
    std::weak_ptr<KivComponent> dialog = r.editor.modalViewer->currentModal;
    r.pressCancel();
    EXPECT_FALSE(dialog.expired());
    r.runMessages();
    EXPECT_TRUE(dialog.expired());
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
    EXPECT_TRUE(r.editor.presetView->isVisible());
    EXPECT_FALSE(r.editor.modalViewer->isVisible());
    EXPECT_FALSE(r.editor.modalViewer->showing.load());
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        EXPECT_EQ(r.covered(i), Ki_Parameters[i].pane == KiPane::main) << "parameter " << i;
    // The loop above takes its expectation from the parameter table. These fixed indices do not,
    // so a parameter moved to another pane in the table shows up here.
    EXPECT_TRUE(r.covered(1) && r.covered(21) && r.covered(45) && r.covered(54));
    EXPECT_FALSE(r.covered(0) || r.covered(22) || r.covered(43));
    EXPECT_EQ(r.editor.mainToolbar->button(Presets).value, 1u);

    r.editor.presetView->closeViewSignal();
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewClosed);
    EXPECT_FALSE(r.editor.presetView->isVisible());
    EXPECT_EQ(r.editor.mainToolbar->button(Presets).value, 0u);
    for (unsigned i = 0; i < ZYL0717ParameterCount; ++i)
        EXPECT_FALSE(r.covered(i)) << i;
}

TEST(KivModalStateTest, ReplaceOnSaveClosingTwoLevelsReturnsToTheStateBeforeTheSave)
{
    ModalRig r;
    r.editor.toolbarButtonClicked(Presets, 1);
    // The second argument asks for the current state to be pushed before the change. The stack now
    // holds the closed state and the browser, and the Save dialog is current.
    r.editor.changeModalState(Editor::PresetDialog, true, r.request(Type::Save));
    auto replace = r.request(Type::Replace, true);
    replace.insertStringForKey(Key::Name, "Mine");
    replace.insertStringForKey(Key::Note, "");
    replace.entries[Key::MakeDefault] = var(false);
    r.dialog().openModalSignal(replace);
    EXPECT_EQ(r.editor.modalSettings, replace);
    // From the bottom: closed, browser, Save request. The Replace dialog is the current state and
    // is not on the stack itself.
    ASSERT_EQ(r.editor.modalStack.size(), 3u);

    // The first level returns to Save and the second to the browser, which leaves only the closed
    // state on the stack. The browser carries no request, so the settings are back to their
    // defaults.
    r.dialog().closeModalsSignal(2u);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
    EXPECT_EQ(r.editor.modalSettings, Settings{});
    EXPECT_EQ(r.editor.modalStack.size(), 1u);

    // More closes than levels end in state 0; none at all changes nothing.
    r.editor.closeMultipleModals(0);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
    // One entry is left, so the first close uses it up and the other four find an empty stack.
    r.editor.closeMultipleModals(5);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewClosed);
    EXPECT_TRUE(r.editor.modalStack.empty());
}

TEST(KivModalStateTest, ADialogUnderAnotherIsMadeAnewFromItsRequest)
{
    ModalRig r;
    const auto save = r.request(Type::Save);
    r.editor.changeModalState(Editor::PresetDialog, true, save);
    // Held weakly, so that the test does not keep the first dialog alive and the expiry check at
    // the end means something.
    std::weak_ptr<KivComponent> first = r.editor.modalViewer->currentModal;
    auto& firstSave = static_cast<KivPresetSaveModal&>(r.dialog());
    // This text exists only in the dialog's editor. A dialog rebuilt from the stacked request
    // cannot show it, which is how the test tells a rebuilt dialog from a kept one.
    firstSave.mNameEditor->mEditor->setText("typed, not in the request");

    r.editor.openModal(Editor::PresetDialog, r.request(Type::Delete, true));
    r.editor.closeModal();
    EXPECT_EQ(r.editor.modalSettings, save);
    auto* again = dynamic_cast<KivPresetSaveModal*>(&r.dialog());
    ASSERT_NE(again, nullptr);
    // If the first dialog is already gone, lock() gives null, which also differs from the dialog
    // now shown, so the check holds in both cases.
    EXPECT_NE(r.editor.modalViewer->currentModal, first.lock()) << "a new dialog";
    EXPECT_EQ(again->mNameEditor->mEditor->getTotalNumChars(), 0) << "what the old one held is gone";
    r.runMessages();
    EXPECT_TRUE(first.expired()) << "the old dialogs are released on a later turn of the loop";
}

TEST(KivModalStateTest, TheViewerSpansTheWindowWithThePaneOpenOrClosed)
{
    ModalRig r;
    // The viewer's bounds are in the editor's coordinates and the button's in the viewer's. The 28
    // pixel button keeps 4 pixels from the top and right edges: 826 - 28 - 4 = 794 with the pane
    // open, 466 - 28 - 4 = 434 with it closed.
    struct Case
    {
        bool pane;
        Rectangle<int> viewer, button;
    };
    for (const auto& c : {Case{true, {0, 0, 826, 428}, {794, 4, 28, 28}}, Case{false, {0, 0, 466, 428}, {434, 4, 28, 28}}})
    {
        r.editor.setAdvancedPaneOpen(c.pane, true);
        r.editor.changeModalState(Editor::PresetDialog, true, r.request(Type::Save));
        EXPECT_EQ(r.editor.modalViewer->getBounds(), c.viewer);
        EXPECT_EQ(r.editor.modalViewer->currentModal->getBounds(), c.viewer.withZeroOrigin());
        EXPECT_EQ(r.editor.modalViewer->closeButton->getBounds(), c.button);
        EXPECT_TRUE(r.editor.modalViewer->closeButton->isVisible());
        EXPECT_FLOAT_EQ(r.editor.modalViewer->painter->dim.load(), 0.925f);
        // Returns to the closed state, so that the next case opens its dialog at the new width
        // from the same start.
        r.editor.closeModal();
    }
}

TEST(KivModalStateTest, EscapeClosesOnlyAClosableRequest)
{
    ModalRig r;
    struct Case
    {
        bool closable;
        Editor::KivModalState after;
    };
    for (const auto& c : {Case{true, Editor::PresetViewClosed}, Case{false, Editor::PresetDialog}})
    {
        auto request = r.request(Type::Save);
        // The flag travels with the request, so the same Save dialog can be shown with and without
        // a way to dismiss it.
        request.closable = c.closable;
        r.editor.changeModalState(Editor::PresetDialog, true, request);
        EXPECT_EQ(r.editor.modalViewer->closeButton->isVisible(), c.closable);
        const KeyPress escape(KeyPress::escapeKey, ModifierKeys(ModifierKeys::shiftModifier), 0);
        // Not closable: the key goes to the dialog, which leaves Escape to its parents.
        EXPECT_EQ(r.editor.modalViewer->keyPressed(escape), c.closable);
        EXPECT_EQ(r.editor.modalState.load(), c.after) << "closable " << c.closable;
        // Clears up for the next case. The closable dialog is already closed by now and the other
        // is one level deep; closes beyond the last level do no harm.
        r.editor.closeMultipleModals(3);
    }
}

TEST(KivModalStateTest, ARequestNoDialogCanBeMadeFromKeepsTheState)
{
    ModalRig r;
    r.editor.toolbarButtonClicked(Presets, 1);
    auto unknown = r.request(Type::Save);
    // 7 matches no dialog type.
    unknown.entries[Key::Type] = var(7);
    auto noType = r.request(Type::Save);
    noType.entries.erase(Key::Type);
    auto editNobody = r.request(Type::Edit);
    editNobody.insertStringForKey(Key::UUID, "no-such-preset");
    // Two requests have a bad or absent type, Update and Delete lack the preset id they need, and
    // the Edit request has an id that matches no preset.
    const Settings refused[] = {unknown, noType, r.request(Type::Update), r.request(Type::Delete), editNobody};
    for (const auto& request : refused)
    {
        // Each refusal must leave the browser as it was, because the next request in the loop
        // starts from that same state with no reset between them.
        EXPECT_NO_THROW(r.editor.changeModalState(Editor::PresetDialog, true, request));
        EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
        EXPECT_EQ(r.editor.modalStack.size(), 1u) << "nothing pushed";
        EXPECT_TRUE(r.editor.presetView->isVisible());
        EXPECT_FALSE(r.editor.modalViewer->isVisible());
    }
}

TEST(KivModalStateTest, ACloseSkipsADialogBelowThatCanNoLongerBeMade)
{
    ModalRig r;
    r.editor.toolbarButtonClicked(Presets, 1);
    // An Edit dialog of a preset, with a Delete dialog over it that removes that preset.
    auto edit = r.request(Type::Edit);
    edit.insertStringForKey(Key::UUID, "gone-meanwhile");
    // The stack is filled by hand, as the Edit request could not be opened in the normal way: its
    // preset does not exist. With the closed state from the click it now holds closed, browser,
    // Edit.
    r.editor.modalStack.emplace_back(Editor::PresetViewOpen, Settings{});
    r.editor.modalStack.emplace_back(Editor::PresetDialog, edit);
    // Passing false changes the state without a push, which keeps the three entries above as they
    // are.
    r.editor.changeModalState(Editor::PresetDialog, false, r.request(Type::Save));
    // The close takes Edit off the stack, cannot build it, and goes on to the browser below. Two
    // entries are used by one close, so one is left.
    r.editor.closeModal();
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewOpen);
    EXPECT_EQ(r.editor.modalStack.size(), 1u);
}

namespace
{
/** A sketch set that counts its frame steps. */
struct CountingSet : KivSketchAbstract
{
    using KivSketchAbstract::KivSketchAbstract;
    // Counts before handing on to the base class, so the set still behaves as an ordinary one. The
    // counter must have been assigned before the first frame step.
    void prepareForDrawing(float seconds) override
    {
        steps->fetch_add(1);
        KivSketchAbstract::prepareForDrawing(seconds);
    }
    // Null after construction, as the inherited constructors know nothing of it; the maker in the
    // test fills it in. It is shared so that the test can go on reading it whatever happens to the
    // set, and atomic because steps and reads may come from different threads.
    std::shared_ptr<std::atomic<int>> steps;
};

/** Runs work on the render thread at the start of a frame and waits for it. */
bool onRenderThread(Rig& rig, std::function<void(Editor&)> work)
{
    // The flag and the work are shared with the posted closure, so both stay valid even if the
    // wait below gives up before the closure has run.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<std::function<void(Editor&)>>(std::move(work));
    rig.processor.mEditorGLFifo.post([done, shared](Editor* editor) {
        (*shared)(*editor);
        // Set last: once the waiting thread reads true, everything the work wrote is visible to
        // it, plain variables included.
        done->store(true);
    });
    return rig.tickUntil([&] { return done->load(); });
}
} // namespace

TEST(KivModalFrameTest, WhileADialogShowsSketchesRestAndTheBackdropIsDimmedTo236)
{
    ScopedPrefs prefs;
    Rig rig;
    auto steps = std::make_shared<std::atomic<int>>(0);
    // Installed before the editor is opened, so that the sketch sets it asks for are counting
    // ones.
    KivSketchSetFactory::testMaker() = [steps](const ZYLSketch::VisualParams& visual,
                                               const ZYLSketch::AudioParams& audio,
                                               std::shared_ptr<MeterMessaging> channel) {
        auto set = std::make_unique<CountingSet>(visual, audio, std::move(channel));
        set->steps = steps;
        return set;
    };
    // Takes the maker out again on every way out of the test, including the skips and failed
    // assertions, so that later tests get ordinary sketch sets. Declared after the rig, it runs
    // before the rig is destroyed.
    struct Reset
    {
        ~Reset() { KivSketchSetFactory::testMaker() = nullptr; }
    } reset;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    // A context that never leaves the not-started status skips the test; one that ends in some
    // status other than running fails it.
    if (!rig.tickUntil([&] { return editor.glStatus.load() != Editor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), Editor::glRunning);
    // Asks for a repaint on each poll until more than two steps are counted. This proves that the
    // sketches do step without a dialog; otherwise the check for no steps would pass with sketches
    // that never ran.
    ASSERT_TRUE(rig.tickUntil([&] {
        editor.mainToolbar->skiaRepaint();
        return steps->load() > 2;
    }));

    const auto framesOn = [&](int count) { return rig.drawFrames(count); };
    editor.changeModalState(Editor::PresetDialog, true, KivPresetModal::getModalSettingsForType(Type::Save));
    // Lets a frame that was already under way when the dialog opened finish, as it may still step
    // the sketches, before the count is taken.
    ASSERT_TRUE(framesOn(2));
    const int stepsWhileShown = steps->load();
    ASSERT_TRUE(framesOn(5)) << "frames still complete: backgrounds and components are drawn";
    EXPECT_EQ(steps->load(), stepsWhileShown) << "no sketch steps while the viewer shows";

    // The viewer's own layer as the frame painted it: the backdrop alone, every pixel of the
    // viewer's area at alpha 236 (the surface may be a pixel larger for sub-pixel placement).
    int pixels = 0, wrong = 0;
    // With no surface the work returns early and pixels stays 0, which the size check below
    // reports as a failure.
    ASSERT_TRUE(onRenderThread(rig, [&](Editor& e) {
        const auto& scaffold = *e.modalViewer->scaffold;
        if (scaffold.surface == nullptr)
            return;
        // The surface is in physical pixels, so the logical size is scaled and rounded. The loops
        // stop at the smaller of this and the surface's size, which keeps every read inside it.
        const int w = int(std::lround(e.modalViewer->getWidth() * scaffold.allocatedScale));
        const int h = int(std::lround(e.modalViewer->getHeight() * scaffold.allocatedScale));
        for (int y = 0; y < std::min(h, scaffold.surface->height()); ++y)
            for (int x = 0; x < std::min(w, scaffold.surface->width()); ++x, ++pixels)
                wrong += (scaffold.surface->pixelAt(x, y) >> 24) != 236u;
    }));
    // At scale 1 this is exactly 466 x 428 = 199448 pixels. A larger scale gives more, hence the
    // lower bound rather than equality.
    EXPECT_GE(pixels, 466 * 428);
    EXPECT_EQ(wrong, 0);

    editor.closeModal();
    ASSERT_TRUE(framesOn(3));
    EXPECT_GT(steps->load(), stepsWhileShown) << "the sketches step again";
}
