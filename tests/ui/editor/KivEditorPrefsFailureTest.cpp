// A preference the store cannot keep: the editor keeps the change for its life, writes nothing, tells
// the user once in a message dialog naming the file and the cause, and the diagnostics report says it
// too; a change the store takes tells nothing.
#include "EditorTestRig.h"

#include "platform/prefs/PrefsStoreFailures.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "platform/system/Clipboard.h"
#include "support/XWindowState.h"
#include "ui/controls/KivTextButton.h"
#include "ui/editor/KivMessageModal.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/menus/KivDiagnostic.h"
#include "ui/menus/KivDiagnosticPopup.h"
#include "ui/menus/KivMenuCommands.h"
#include "ui/presets/KivComponentWithLabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace juce
{
// The framework's Linux message loop step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace juce;

namespace
{
using Editor = KivAudioProcessorEditor;
using Key = KivModalViewer::ModalSettings::Key;
const std::string maker = "com.vantrelle";
const std::string product = "com.vantrelle.0717";

/** Both domains holding every key in its canonical form, so that opening the editor writes nothing. */
void plantCanonicalStore(const PrefsTestFolder& scratch)
{
    scratch.plant(maker, {{"DarkMode", 0}, {"Metering", 1}, {"DoubleClickKeyEntry", 0}, {"Scrolling", 1},
                          {"Tooltips", 1}, {"Language", "English"}, {"HoverMarkers", 1}, {"Granularity", 0},
                          {"GPUAcceleration", 1}});
    scratch.plant(product, {{"AlwaysOpenAdvPane", 0}, {"UIScale", 100}});
}

/** An editor (not on the desktop) over a scratch store, with the clipboard in memory. */
struct FailureRig
{
    explicit FailureRig(const std::function<void(const PrefsTestFolder&)>& plant = plantCanonicalStore)
        : planted((plant(scratch), true)), editor(rig.open(false))
    {
    }

    /** Runs a menu command as the editor's menu does when the item is chosen. */
    static void choose(Editor& target, MenuCommand command, std::int32_t value = 0)
    {
        PopupInfo info;
        info.menuNumber = target.lastMenuNumber;
        KivAudioProcessorEditor::popupMenuFinishedCallback(KivMenuItemIds::idFor(command, value), &target, info);
    }
    void choose(MenuCommand command, std::int32_t value = 0) { choose(editor, command, value); }
    KivMessageModal* message() { return dynamic_cast<KivMessageModal*>(editor.modalViewer->currentModal.get()); }
    /** The text a dialog's row shows. */
    static String shown(const KivTextBlock* block)
    {
        const auto graf = block != nullptr ? block->painter->graf.load() : nullptr;
        return graf != nullptr && graf->paragraph != nullptr ? String::fromUTF8(graf->paragraph->text().c_str())
                                                             : String();
    }
    /** Presses the message's OK button as Return on it would. */
    void pressOK()
    {
        for (auto& component : message()->mComponents)
            if (auto* row = dynamic_cast<KivTextButtonRow*>(component.get()))
            {
                ASSERT_EQ(row->mButtons.size(), 1u);
                row->mButtons[0]->keyPressed(KeyPress(KeyPress::returnKey));
                return;
            }
        ADD_FAILURE() << "no OK button";
    }
    void runMessages()
    {
        for (int i = 0; i < 100 && dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }
    }
    /** The full diagnostics report, as a click on the Diagnostics menu's item copies it. */
    String report()
    {
        const auto menu = editor.buildDiagSubMenu();
        for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
        {
            auto* item = dynamic_cast<KivPopupMenu::CustomComponent*>(it.getItem().customComponent.get());
            if (auto* content = item != nullptr ? dynamic_cast<TextCaches*>(item->mContent.get()) : nullptr)
            {
                const auto writes = clip.writes;
                content->mOnClick();
                EXPECT_EQ(clip.writes, writes + 1);
                return clip.text;
            }
        }
        ADD_FAILURE() << "no diagnostics item";
        return {};
    }

    PrefsTestFolder scratch;
    bool planted;
    clipboard::MemoryBackend clip;
    editortest::Rig rig;
    Editor& editor;
};

/** A preference of each domain, changed through its menu command, and what shows it applied. */
struct DomainCase
{
    const std::string& id;
    MenuCommand command;
    std::int32_t value;
    std::function<bool(Editor&)> applied;
};

bool tooltipsOff(Editor& editor)
{
    return editor.userPrefs.mTooltips.value() == KivUserPrefs::Tooltips::Off &&
           !editor.controls.front()->mTooltipsEnabled.load();
}

bool large(Editor& editor)
{
    return editor.userPrefs.mUIScale.value() == 120 &&
           std::abs(editor.getWidth() - KivWindowSize::baseWidth(false) * 120 / 100) <= 2;
}

bool dark(Editor& editor)
{
    return editor.userPrefs.mDarkMode.value() == KivUserPrefs::DarkMode::On &&
           editor.lookAndFeel->lookAndFeel.getDarkMode() == KivUserPrefs::DarkMode::On &&
           editor.mainLayout.dataMover.getStaged().darkMode == 1;
}

const DomainCase domains[] = {
    {maker, MenuCommand::ToggleTooltips, 0, tooltipsOff},
    {product, MenuCommand::SetSizeLarge, 0, large},
    {maker, MenuCommand::SetDarkMode, 1, dark},
};
} // namespace

// Each way a domain can refuse a write, for a preference of each domain, changed from the menu: the
// change applies and holds, nothing is written, and the message tells the file and the cause once in
// the editor's life (a second failure and one after the message closed add none); the diagnostics
// report ends in the same words.
TEST(KivEditorPrefsFailureTest, ARefusedChangeHoldsWritesNothingAndIsToldOnceWithTheFileAndTheCause)
{
    for (const auto& c : prefsfailure::cases)
        for (const auto& domain : domains)
        {
            SCOPED_TRACE(std::string(c.name) + " / " + domain.id);
            editortest::ScopedPrefs restore;
            FailureRig r;
            auto& editor = r.editor;
            ASSERT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
            ASSERT_FALSE(editor.userPrefs.lastStoreFailure().has_value());
            const auto names = prefsfailure::dataNames(r.scratch);

            prefsfailure::ScopedStoreFailure failure(r.scratch, c.kind, domain.id);
            if (!failure.made())
            {
                std::printf("[ SKIPPED  ] %s: permissions cannot be made to bind here\n", c.name);
                continue;
            }
            const auto refused = prefsfailure::snapshot(failure.file());
            r.choose(domain.command, domain.value);

            EXPECT_TRUE(domain.applied(editor));
            EXPECT_EQ(prefsfailure::snapshot(failure.file()), refused);
            EXPECT_EQ(prefsfailure::dataNames(r.scratch), names);

            // The message: over the whole window, closable, its title and the store's words, which
            // name the file and the cause, followed by what becomes of the change.
            const auto& stored = editor.userPrefs.lastStoreFailure();
            ASSERT_TRUE(stored.has_value());
            const auto file = r.scratch.file(domain.id).string();
            EXPECT_EQ(stored->file, file);
            EXPECT_NE(stored->message.find(file), std::string::npos) << stored->message;
            EXPECT_NE(stored->message.find(c.cause), std::string::npos) << stored->message;
            EXPECT_EQ(editor.modalState.load(), Editor::MessageDialog);
            EXPECT_EQ(editor.modalStack.size(), 1u);
            ASSERT_NE(r.message(), nullptr);
            EXPECT_TRUE(editor.modalViewer->isVisible());
            EXPECT_TRUE(editor.modalViewer->settings.closable);
            EXPECT_EQ(FailureRig::shown(dynamic_cast<KivTextBlock*>(r.message()->mComponents.front().get())),
                      "Preferences Not Saved");
            EXPECT_EQ(FailureRig::shown(r.message()->mErrorBox.get()),
                      String::fromUTF8(stored->message.c_str()) + ".\nChanged preferences apply until the window closes.");

            // A second refusal is not told again.
            auto* shownDialog = editor.modalViewer->currentModal.get();
            r.choose(domain.command, domain.value);
            EXPECT_EQ(editor.modalViewer->currentModal.get(), shownDialog);
            EXPECT_EQ(editor.modalStack.size(), 1u);

            // OK closes it, and nothing reopens it: neither another refusal nor a change that goes
            // through (the lock let go).
            r.pressOK();
            r.runMessages();
            EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
            EXPECT_FALSE(editor.modalViewer->isVisible());
            failure.releaseLock();
            r.choose(domain.command, domain.value);
            EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);

            const auto last = editor.userPrefs.lastStoreFailure()->message;
            const auto report = r.report();
            EXPECT_TRUE(report.endsWith("\nPrefs Write Failed: " + String::fromUTF8(last.c_str()))) << report;
        }
}

TEST(KivEditorPrefsFailureTest, ChangesTheStoreTakesTellNothing)
{
    editortest::ScopedPrefs restore;
    FailureRig r;
    for (const auto& domain : domains)
    {
        r.choose(domain.command, domain.value);
        EXPECT_TRUE(domain.applied(r.editor));
    }
    EXPECT_EQ(r.scratch.document(maker).at("Tooltips"), 0);
    EXPECT_EQ(r.scratch.document(product).at("UIScale"), 120);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewClosed);
    EXPECT_FALSE(r.editor.userPrefs.lastStoreFailure().has_value());
    const auto report = r.report();
    EXPECT_TRUE(report.endsWith("\nPrefs Test: Passed")) << report;
    EXPECT_FALSE(report.contains("Prefs Write Failed"));
}

// A store that refuses the repairs of opening (a named pipe in place of a domain file, which reads as
// empty): the editor opens with the defaults and the message already showing, once.
TEST(KivEditorPrefsFailureTest, RepairsRefusedWhileTheEditorOpensAreToldOnceAtOnce)
{
    for (const auto* id : {&maker, &product})
    {
        SCOPED_TRACE(*id);
        editortest::ScopedPrefs restore;
        FailureRig r([id](const PrefsTestFolder& scratch) {
            plantCanonicalStore(scratch);
            nonregular::plant(scratch.file(*id), nonregular::Kind::namedPipe);
        });
        EXPECT_EQ(r.editor.modalState.load(), Editor::MessageDialog);
        EXPECT_EQ(r.editor.modalStack.size(), 1u);
        ASSERT_NE(r.message(), nullptr);
        EXPECT_TRUE(FailureRig::shown(r.message()->mErrorBox.get())
                        .startsWith("The file " + String(r.scratch.file(*id).string()) +
                                    " is a named pipe, not a regular file.\n"));
        auto* shownDialog = r.editor.modalViewer->currentModal.get();
        r.choose(*id == maker ? MenuCommand::ToggleTooltips : MenuCommand::SetSizeLarge);
        EXPECT_EQ(r.editor.modalViewer->currentModal.get(), shownDialog);
        EXPECT_EQ(r.editor.modalStack.size(), 1u);
        EXPECT_EQ(prefsfailure::snapshot(r.scratch.file(*id)), "(named pipe)");
    }
}

// The message goes over whatever shows and closing it returns there: here the preset browser.
TEST(KivEditorPrefsFailureTest, TheMessageOverThePresetBrowserClosesBackToIt)
{
    editortest::ScopedPrefs restore;
    FailureRig r;
    auto& editor = r.editor;
    editor.toolbarButtonClicked(Presets, 1);
    ASSERT_EQ(editor.modalState.load(), Editor::PresetViewOpen);
    prefsfailure::ScopedStoreFailure failure(r.scratch, prefsfailure::Kind::folder, product);
    r.choose(MenuCommand::SetSizeLarge);
    EXPECT_EQ(editor.modalState.load(), Editor::MessageDialog);
    EXPECT_FALSE(editor.presetView->isVisible());
    // Escape closes it as the viewer's close button would.
    EXPECT_TRUE(editor.modalViewer->keyPressed(KeyPress(KeyPress::escapeKey)));
    EXPECT_EQ(editor.modalState.load(), Editor::PresetViewOpen);
    EXPECT_TRUE(editor.presetView->isVisible());
    EXPECT_EQ(editor.modalStack.size(), 1u);
}

// Told once per editor: an editor opened after one that told a refusal starts from what the store
// holds (not from the change it could not keep), says nothing while nothing fails, and tells its own
// first refusal again.
TEST(KivEditorPrefsFailureTest, TheNextEditorStartsFromTheStoreAndTellsItsOwnFirstRefusal)
{
    editortest::ScopedPrefs restore;
    FailureRig r;
    prefsfailure::ScopedStoreFailure failure(r.scratch, prefsfailure::Kind::readOnlyFolder, maker);
    if (!failure.made())
        GTEST_SKIP() << "permissions cannot be made to bind here";
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE("editor " + std::to_string(opening + 1));
        auto& editor = opening == 0 ? r.editor : r.rig.open(false);
        EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
        EXPECT_FALSE(editor.userPrefs.lastStoreFailure().has_value());
        EXPECT_EQ(editor.userPrefs.mTooltips.value(), KivUserPrefs::Tooltips::On);

        FailureRig::choose(editor, MenuCommand::ToggleTooltips);
        EXPECT_TRUE(tooltipsOff(editor));
        EXPECT_EQ(editor.modalState.load(), Editor::MessageDialog);
        EXPECT_EQ(editor.modalStack.size(), 1u);
        const auto* message = dynamic_cast<KivMessageModal*>(editor.modalViewer->currentModal.get());
        ASSERT_NE(message, nullptr);
        const auto& stored = editor.userPrefs.lastStoreFailure();
        ASSERT_TRUE(stored.has_value());
        EXPECT_NE(stored->message.find("Permission denied"), std::string::npos) << stored->message;
        EXPECT_EQ(FailureRig::shown(message->mErrorBox.get()),
                  String::fromUTF8(stored->message.c_str()) + ".\nChanged preferences apply until the window closes.");
    }
    EXPECT_EQ(r.scratch.document(maker).at("Tooltips"), 1);
}

// A message request without its text makes no dialog: nothing changes, as for a preset request that
// cannot be made.
TEST(KivEditorPrefsFailureTest, AMessageRequestWithoutItsTextChangesNothing)
{
    editortest::ScopedPrefs restore;
    FailureRig r;
    auto request = KivMessageModal::getModalSettings("Title", "Text");
    request.entries.erase(Key::Message);
    r.editor.openModal(Editor::MessageDialog, request);
    EXPECT_EQ(r.editor.modalState.load(), Editor::PresetViewClosed);
    EXPECT_TRUE(r.editor.modalStack.empty());
    EXPECT_FALSE(r.editor.modalViewer->isVisible());
}

// A message shown as the editor opens, before its window can take the keyboard focus, takes it when
// the window gets it, whether the editor takes the focus on a click or leaves it to double-clicks:
// Escape then closes it, as does Return on its OK button, as for a dialog opened in a focused window.
TEST(KivEditorPrefsFailureTest, AMessageShownAsTheEditorOpensTakesTheFocusWithTheWindow)
{
    for (const int doubleClickEntry : {0, 1})
        for (const auto& key : {KeyPress(KeyPress::escapeKey), KeyPress(KeyPress::returnKey)})
        {
            SCOPED_TRACE("DoubleClickKeyEntry " + std::to_string(doubleClickEntry) + ", " +
                         key.getTextDescription().toStdString());
            editortest::ScopedPrefs restore;
            PrefsTestFolder scratch;
            plantCanonicalStore(scratch);
            auto document = scratch.document(maker);
            document["DoubleClickKeyEntry"] = doubleClickEntry;
            scratch.plant(maker, document);
            nonregular::plant(scratch.file(product), nonregular::Kind::namedPipe);
            editortest::Rig rig;
            if (!rig.display)
                GTEST_SKIP() << "no display";
            auto& editor = rig.open(true);
            ASSERT_EQ(editor.userPrefs.mDoubleClickKeyEntry.value(), KivUserPrefs::DoubleClickKeyEntry(doubleClickEntry));
            ASSERT_EQ(editor.modalState.load(), Editor::MessageDialog);
            ASSERT_TRUE(rig.takeWindowFocus());
            auto* focused = Component::getCurrentlyFocusedComponent();
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(editor.modalViewer->currentModal->isParentOf(focused));
            editor.getPeer()->handleKeyPress(key);
            quandrel::test::settleMessages();
            EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
            EXPECT_FALSE(editor.modalViewer->isVisible());
        }
}

namespace
{
/** Opens an editor over a store whose product file is a named pipe, so that the message shows as it
    opens, with keys entered on a click or on a double click; in a window of its own or in one as the
    plug-in wrappers show it (in the host's window given, or on the desktop). */
Editor& openOverAPipe(editortest::Rig& rig, PrefsTestFolder& scratch, int doubleClickEntry, bool inWrapper,
                      void* hostWindow = nullptr)
{
    plantCanonicalStore(scratch);
    auto document = scratch.document(maker);
    document["DoubleClickKeyEntry"] = doubleClickEntry;
    scratch.plant(maker, document);
    nonregular::plant(scratch.file(product), nonregular::Kind::namedPipe);
    return inWrapper ? rig.openInWrapper(hostWindow) : rig.open(true);
}
} // namespace

// A click anywhere on a message gives it the keys: on its title, its text or the dimmed backdrop
// around it, Escape closes it, and so does Return (its OK). In a window of its own the window has the
// focus before the click; in the one the plug-in wrappers show the editor in, the click brings it, as
// in a host that keeps the focus itself until then (jalv); keys entered on a click or on a double
// click alike.
TEST(KivEditorPrefsFailureTest, AClickAnywhereOnAMessageGivesItTheKeys)
{
    enum Spot
    {
        title,
        text,
        backdrop
    };
    const std::pair<Spot, int> clicks[] = {{title, KeyPress::escapeKey},
                                           {text, KeyPress::returnKey},
                                           {backdrop, KeyPress::escapeKey},
                                           {backdrop, KeyPress::returnKey}};
    for (const bool inWrapper : {false, true})
        for (const int doubleClickEntry : {0, 1})
            for (const auto& [spot, key] : clicks)
            {
                SCOPED_TRACE(std::string(inWrapper ? "wrapper" : "own window") + ", DoubleClickKeyEntry " +
                             std::to_string(doubleClickEntry) + ", spot " + std::to_string(int(spot)) + ", " +
                             KeyPress(key).getTextDescription().toStdString());
                editortest::ScopedPrefs restore;
                PrefsTestFolder scratch;
                editortest::Rig rig;
                if (!rig.display)
                    GTEST_SKIP() << "no display";
                auto& editor = openOverAPipe(rig, scratch, doubleClickEntry, inWrapper);
                ASSERT_EQ(editor.modalState.load(), Editor::MessageDialog);
                if (!inWrapper)
                {
                    ASSERT_TRUE(rig.takeWindowFocus());
                }
                auto* message = dynamic_cast<KivMessageModal*>(editor.modalViewer->currentModal.get());
                ASSERT_NE(message, nullptr);
                Component* target = editor.modalViewer.get();
                auto at = Point<float>(12.0f, float(editor.modalViewer->getHeight() - 12));
                if (spot != backdrop)
                {
                    target = spot == title ? message->mComponents.front().get() : message->mErrorBox.get();
                    at = target->getLocalBounds().toFloat().getCentre();
                }
                editortest::clickAt(*target, at);
                quandrel::test::settleMessages();
                EXPECT_EQ(editor.modalState.load(), Editor::MessageDialog)
                    << "the click itself closes nothing";
                auto* focused = Component::getCurrentlyFocusedComponent();
                EXPECT_TRUE(focused != nullptr &&
                            (focused == editor.modalViewer.get() || editor.modalViewer->isParentOf(focused)));
                editor.getPeer()->handleKeyPress(KeyPress(key));
                quandrel::test::settleMessages();
                EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
                EXPECT_FALSE(editor.modalViewer->isVisible());
            }
}

// Keys a message answers reach it whichever of the editor's components the window gives the focus to
// while it shows: the editor itself, or a control that had the focus when the window lost it and that
// the window gives it back to (covered by the message).
TEST(KivEditorPrefsFailureTest, TheKeysOfAMessageReachItWhicheverComponentTheWindowFocuses)
{
    for (const bool toControl : {false, true})
        for (const int key : {int(KeyPress::escapeKey), int(KeyPress::returnKey)})
        {
            SCOPED_TRACE(std::string(toControl ? "Drive" : "the editor") + ", " +
                         KeyPress(key).getTextDescription().toStdString());
            editortest::ScopedPrefs restore;
            PrefsTestFolder scratch;
            plantCanonicalStore(scratch);
            editortest::Rig rig;
            if (!rig.display)
                GTEST_SKIP() << "no display";
            rig.processor.setPlayConfigDetails(2, 2, 44100.0, 256);
            rig.processor.prepareToPlay(44100.0, 256);
            auto& editor = rig.open(true);
            ASSERT_TRUE(rig.takeWindowFocus());
            auto& drive = *editor.controls.at(1);
            auto* peer = editor.getPeer();
            if (toControl)
            {
                drive.grabKeyboardFocus();
                ASSERT_TRUE(drive.hasKeyboardFocus(false));
                peer->handleFocusLoss();
            }
            editor.openModal(Editor::MessageDialog, KivMessageModal::getModalSettings("Title", "Text"));
            ASSERT_EQ(editor.modalState.load(), Editor::MessageDialog);
            if (toControl)
            {
                peer->handleFocusGain();
                ASSERT_TRUE(drive.hasKeyboardFocus(false)) << "the window gives the control its focus back";
            }
            else
            {
                editor.grabKeyboardFocus();
                ASSERT_TRUE(editor.hasKeyboardFocus(false));
            }
            quandrel::test::settleMessages();
            peer->handleKeyPress(KeyPress(key));
            quandrel::test::settleMessages();
            EXPECT_EQ(editor.modalState.load(), Editor::PresetViewClosed);
        }
}

namespace
{
/** A host's own top-level window on the desktop (jalv's, Ardour's plug-in window): it holds the
    window the plug-in wrappers show the editor in, and keeps the keyboard focus it is given itself. */
struct HostWindow : Component
{
    explicit HostWindow(Rectangle<int> area)
    {
        setOpaque(true);
        setBounds(area);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(Graphics& g) override { g.fillAll(Colours::grey); }
};

/** Gives a window the display's keyboard focus, as a window manager does, and waits until the
    server did. */
bool focusOnDisplay(Component& window)
{
    const auto handle = std::to_string(reinterpret_cast<std::uintptr_t>(window.getWindowHandle()));
    return std::system(("xdotool windowfocus --sync " + handle + " >/dev/null 2>&1").c_str()) == 0;
}
} // namespace

// A message shown as the editor opens in a host's window that keeps the keyboard focus itself (jalv,
// Ardour) takes the keys from that window once it has the focus and the editor can be seen: Escape or
// Return pressed on the display closes it, without a click first. While another window holds the
// focus the message leaves it there.
TEST(KivEditorPrefsFailureTest, AMessageShownAsTheEditorOpensTakesTheKeysFromTheHostsWindow)
{
    for (const char* key : {"Escape", "Return"})
    {
        SCOPED_TRACE(key);
        editortest::ScopedPrefs restore;
        PrefsTestFolder scratch;
        editortest::Rig rig;
        if (!rig.display)
            GTEST_SKIP() << "no display";
        quandrel::test::parkPointerOnDisplay();
        HostWindow other({900, 0, 200, 200});
        HostWindow host({0, 0, 600, 600});
        // The editor's window goes before the host's window it lies in.
        const ScopeGuard closeFirst{[&] { rig.close(); }};
        ASSERT_TRUE(quandrel::test::runMessagesUntil(
            [&] {
                return quandrel::test::isViewableOnDisplay(host.getWindowHandle()) &&
                       quandrel::test::isViewableOnDisplay(other.getWindowHandle());
            }));
        ASSERT_TRUE(focusOnDisplay(other));
        auto& editor = openOverAPipe(rig, scratch, 1, true, host.getWindowHandle());
        ASSERT_EQ(editor.modalState.load(), Editor::MessageDialog);
        auto* window = rig.wrapper->getPeer();
        ASSERT_TRUE(rig.tickUntil([&] {
            return quandrel::test::isViewableOnDisplay(rig.wrapper->getWindowHandle()) &&
                   editor.windowVisibility.isVisible();
        }));
        editor.timerCallback();
        EXPECT_FALSE(editor.modalViewer->hasKeyboardFocus(true)) << "taken from another window";
        EXPECT_TRUE(other.getPeer()->isFocused());

        ASSERT_TRUE(focusOnDisplay(host));
        EXPECT_TRUE(rig.tickUntil([&] { return editor.modalViewer->hasKeyboardFocus(true); }));
        EXPECT_TRUE(window->isFocused());
        (void)std::system((std::string("xdotool key ") + key + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(quandrel::test::runMessagesUntil(
            [&] { return editor.modalState.load() == Editor::PresetViewClosed; }));
        EXPECT_FALSE(editor.modalViewer->isVisible());
    }
}
