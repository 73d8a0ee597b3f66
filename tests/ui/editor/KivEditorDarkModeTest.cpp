// The editor's dark mode: the choice and the system's appearance reaching the sketches, both layout
// components, the look-and-feel and every control, the stored preference, and the display
// preferences the controls are given.
#include "EditorTestRig.h"

#include "core/tables/KiInterfaceTables.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "ui/controls/KivControlPainter.h"

#include <cstdlib>
#include <filesystem>

using namespace juce;
using editortest::Rig;
using editortest::ScopedPrefs;
using Mode = KivUserPrefs::DarkMode;

namespace
{
/** The system's appearance as the tests set it, put back to "none" (as under Xvfb) afterwards. */
struct SystemAppearance
{
    // The lambda holds this object's address and reads `dark` each time the source is called, so a
    // test can flip the field at any point. An editor shows the new value once it resolves its
    // mode again, for example through darkModeSettingChanged().
    SystemAppearance() { KivAudioProcessorEditor::systemDarkModeSource() = [this] { return dark; }; }
    // The source must not outlive this object, because its lambda points into it. Tests declare
    // this before the Rig, so the editor is destroyed first.
    ~SystemAppearance() { KivAudioProcessorEditor::systemDarkModeSource() = nullptr; }
    bool dark = false;
};

/** The resolved mode each drawing part of the window holds now, -1 where the parts disagree. */
int resolvedEverywhere(KivAudioProcessorEditor& editor)
{
    const int sketches = editor.sketchHost.darkState.load();
    const int main = editor.mainLayout.dataMover.getStaged().darkMode;
    const int advanced = editor.advancedLayout.dataMover.getStaged().darkMode;
    const int lookAndFeel = int(editor.lookAndFeel->lookAndFeel.getDarkMode());
    // -1 matches neither 0 nor 1, the values the tests expect, so one part left behind fails the
    // comparison.
    if (main != sketches || advanced != sketches || lookAndFeel != sketches)
        return -1;
    for (auto& control : editor.controls)
        if (int(control->mPainter->mDataMover.getStaged().darkMode) != sketches)
            return -1;
    return sketches;
}

std::filesystem::path prefsFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"))
        return std::filesystem::path(config) / "Vantrelle";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "Vantrelle";
}

// Counts the framework's look-and-feel notifications, which travel down the component tree from
// parent to child.
struct LookAndFeelProbe : Component
{
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

TEST(KivEditorDarkModeTest, AutoFollowsTheSystemWhileTheStoredChoiceStaysAuto)
{
    ScopedPrefs prefs;
    SystemAppearance system;
    // Stored before the editor opens, so that Auto is already the choice when it does.
    KivUserPrefs().mDarkMode.set(Mode::Auto);
    Rig rig;
    auto& editor = rig.open(false);
    // resolvedEverywhere() loops over the controls and would pass over an empty list, so their
    // number is pinned first.
    ASSERT_EQ(editor.controls.size(), 57u);
    EXPECT_EQ(resolvedEverywhere(editor), 0);

    // The editor starts light, so dark, light, dark makes every step a real change of appearance.
    for (const bool dark : {true, false, true})
    {
        system.dark = dark;
        // Both flags are cleared first, so finding them set below proves that this switch raised
        // them.
        editor.sketchHost.darkStateChanged.store(false);
        editor.layoutImagesDirty.store(false);
        editor.darkModeSettingChanged();
        EXPECT_EQ(resolvedEverywhere(editor), dark ? 1 : 0) << dark;
        EXPECT_TRUE(editor.sketchHost.darkStateChanged.load());
        EXPECT_TRUE(editor.layoutImagesDirty.load());
        // A separate preferences object is asked here, and the editor's own on the next line:
        // resolving Auto to dark or light must overwrite neither.
        EXPECT_EQ(KivUserPrefs().mDarkMode.value(), Mode::Auto) << "the stored choice is kept";
        EXPECT_EQ(editor.userPrefs.mDarkMode.value(), Mode::Auto);
    }
}

TEST(KivEditorDarkModeTest, OffAndOnIgnoreTheSystemAppearance)
{
    ScopedPrefs prefs;
    SystemAppearance system;
    for (const Mode choice : {Mode::Off, Mode::On})
    {
        Rig rig;
        auto& editor = rig.open(false);
        editor.setDarkMode(choice);
        const int expected = choice == Mode::On ? 1 : 0;
        // One of the two appearances contradicts each choice: On must stay 1 under a light system,
        // Off must stay 0 under a dark one.
        for (const bool dark : {true, false})
        {
            system.dark = dark;
            editor.darkModeSettingChanged();
            EXPECT_EQ(resolvedEverywhere(editor), expected) << int(choice) << " system " << dark;
            EXPECT_EQ(KivUserPrefs().mDarkMode.value(), choice);
        }
    }
}

TEST(KivEditorDarkModeTest, EveryChoiceIsWrittenToTheMakersDomainAtOnce)
{
    ScopedPrefs prefs;
    SystemAppearance system;
    system.dark = true;
    Rig rig;
    auto& editor = rig.open(false);
    // Watching starts after the editor has opened, so writes made while opening do not count
    // towards the first choice.
    DomainWriteWatch writes(prefsFolder());
    // The system is dark, so Auto resolves to 1. The repeated Auto changes nothing but must still
    // be written.
    const std::pair<Mode, int> cases[] = {{Mode::On, 1}, {Mode::Off, 0}, {Mode::Auto, 1}, {Mode::Auto, 1}};
    for (const auto& [choice, resolved] : cases)
    {
        editor.setDarkMode(choice);
        // The whole list is compared: one write for each choice, and to no other domain.
        EXPECT_EQ(writes.take(), std::vector<std::string>{"com.vantrelle"}) << int(choice);
        EXPECT_EQ(KivUserPrefs().mDarkMode.value(), choice);
        EXPECT_EQ(resolvedEverywhere(editor), resolved) << int(choice);
    }
}

TEST(KivEditorDarkModeTest, TheLookAndFeelChangeReachesTheEditorsChildren)
{
    ScopedPrefs prefs;
    Rig rig;
    auto& editor = rig.open(false);
    LookAndFeelProbe probe;
    editor.mainPane.addChildComponent(probe);
    editor.setDarkMode(Mode::On);
    // At least one, because the number of notifications per switch is not part of the rule.
    EXPECT_GE(probe.changes, 1);
    EXPECT_EQ(editor.lookAndFeel->lookAndFeel.getDarkMode(), Mode::On);
    editor.mainPane.removeChildComponent(&probe);
}

TEST(KivEditorDarkModeTest, ControlsGetASupportedLanguageTheResolvedModeAndHoverMarkers)
{
    ScopedPrefs prefs;
    SystemAppearance system;
    system.dark = true;
    Rig rig;
    auto& editor = rig.open(false);
    struct Case
    {
        // `language` and `choice` are what the user picked; `shown` and `resolved` are what every
        // painter must then be handed.
        KivLanguage::Language language;
        KivLanguage::Language shown;
        Mode choice;
        Mode resolved;
        KivUserPrefs::HoverMarkers markers;
    };
    // With the dark system set above, Auto gives On in the first row. Spanish and Japanese are not
    // supported and fall back to English.
    const Case cases[] = {
        {KivLanguage::English, KivLanguage::English, Mode::Auto, Mode::On, KivUserPrefs::HoverMarkers::On},
        {KivLanguage::Spanish, KivLanguage::English, Mode::Off, Mode::Off, KivUserPrefs::HoverMarkers::Off},
        {KivLanguage::Japanese, KivLanguage::English, Mode::On, Mode::On, KivUserPrefs::HoverMarkers::On},
    };
    // The `shown` column holds only while English is the sole supported language; once another is
    // added, this stops the test before misleading failures below.
    ASSERT_EQ(Ki_LanguageSupport, std::vector<KivLanguage::Language>{KivLanguage::English});
    for (const auto& c : cases)
    {
        editor.userPrefs.mLanguage.set(c.language);
        editor.userPrefs.mHoverMarkers.set(c.markers);
        // Set directly on the editor's preferences rather than through setDarkMode(), so the
        // values can reach the controls only by the call that follows.
        editor.userPrefs.mDarkMode.set(c.choice);
        editor.updateControlDisplayPrefs();
        for (auto& control : editor.controls)
        {
            const auto& staged = control->mPainter->mDataMover.getStaged();
            ASSERT_EQ(staged.language, c.shown) << control->mParameterIndex;
            ASSERT_EQ(staged.darkMode, c.resolved) << control->mParameterIndex;
            ASSERT_EQ(staged.hoverMarkers, c.markers == KivUserPrefs::HoverMarkers::On) << control->mParameterIndex;
        }
    }
    editor.userPrefs.mLanguage.set(KivLanguage::English);
    editor.userPrefs.mHoverMarkers.set(KivUserPrefs::HoverMarkers::On);
}

TEST(KivEditorDarkModeTest, TheFrameworksPaintingTurnsDark)
{
    ScopedPrefs prefs;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    // Pretending that OpenGL failed makes the next tick detach it, which leaves the drawing to the
    // framework's own painting that the snapshot captures.
    editor.glStatus.store(KivAudioProcessorEditor::glFailed);
    editor.timerCallback();
    ASSERT_TRUE(editor.glDetached);

    // The mean brightness of the window, from a sparse grid of its pixels.
    const auto brightness = [&editor]
    {
        const auto snapshot = editor.createComponentSnapshot(editor.getLocalBounds());
        double sum = 0.0;
        int n = 0;
        // Every fifth pixel in both directions, about one in 25, is enough for a mean.
        for (int y = 0; y < snapshot.getHeight(); y += 5)
            for (int x = 0; x < snapshot.getWidth(); x += 5, ++n)
                sum += snapshot.getPixelAt(x, y).getBrightness();
        // An empty snapshot gives 0 instead of a division by zero.
        return sum / std::max(n, 1);
    };
    editor.setDarkMode(Mode::Off);
    editor.timerCallback();
    const double light = brightness();
    editor.setDarkMode(Mode::On);
    editor.timerCallback();
    const double dark = brightness();
    // Brightness runs from 0 to 1, so a light mean of 0.8 needs a dark one below 0.7; a slight
    // difference does not pass.
    EXPECT_LT(dark, light - 0.1) << "light " << light << ", dark " << dark;
}

TEST(KivEditorDarkModeTest, EachSwitchRebuildsTheLayoutImagesOnceOnTheNextFrames)
{
    ScopedPrefs prefs;
    Rig rig;
    if (!rig.display)
        GTEST_SKIP() << "no display";
    auto& editor = rig.open(true);
    // A context that never leaves glNotStarted skips the test, while one that started and failed
    // is caught by the assertion below.
    if (!rig.tickUntil([&] { return editor.glStatus.load() != KivAudioProcessorEditor::glNotStarted; }))
        GTEST_SKIP() << "the OpenGL context did not start";
    ASSERT_EQ(editor.glStatus.load(), KivAudioProcessorEditor::glRunning);
    // The first build must be over before counting, or it would be taken for the first switch's
    // rebuild.
    ASSERT_TRUE(rig.tickUntil([&] { return editor.layoutRebuilds.load() >= 1; }));
    for (const Mode choice : {Mode::On, Mode::Off})
    {
        const int before = editor.layoutRebuilds.load();
        editor.setDarkMode(choice);
        ASSERT_TRUE(rig.tickUntil([&] { return editor.layoutRebuilds.load() > before; }));
        // Five more frames give a needless second rebuild time to show: from a count of 1 the
        // switch must end at 2, and 3 would mean the images were built again.
        ASSERT_TRUE(rig.drawFrames(5));
        EXPECT_EQ(editor.layoutRebuilds.load(), before + 1) << int(choice);
        EXPECT_FALSE(editor.sketchHost.darkStateChanged.load()) << "the frame handed the mode to the sketches";
    }
}
