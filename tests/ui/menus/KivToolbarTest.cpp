// The preset bar and the two banners: which buttons each builds, where they sit, their tooltips and
// styles, clicks through the window's peer, and the operations that change what they show.
#include "ui/menus/KivToolbar.h"
#include "ui/controls/ControlRig.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/graphics/TypefaceTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace juce;
using controlrig::Rig;

namespace
{
/** The clicks the buttons of a toolbar report, as (id, value). */
struct Reports : KivSignals::Trackable
{
    // Connects to the buttons present at this moment, so it is constructed once the toolbar has
    // built its row. It relies on the buttons staying the same objects: one created afterwards
    // would click unheard.
    explicit Reports(KivToolbar& toolbar)
    {
        // The two placeholders pass on the signal's first and second arguments in that order, so
        // the value arrives before the id.
        for (auto& [id, button] : toolbar.buttons)
            button->clicked.connectWithArgs(&Reports::onClicked, this, ArgPlaceholder<1>{},
                                            ArgPlaceholder<2>{});
    }
    // Turns the signal's (value, id) round, so that the expected lists read as {Undo, 1}. Clicks
    // pile up in order and are not cleared between checks.
    void onClicked(unsigned value, unsigned id) { clicks.emplace_back(id, value); }
    std::vector<std::pair<unsigned, unsigned>> clicks;
};

// The ids come out in the iteration order of the buttons, so comparing with a vector checks the
// order as well as the set: a missing, extra or misplaced button fails.
std::vector<KiTaskButtonId> idsOf(const KivToolbar& toolbar)
{
    std::vector<KiTaskButtonId> ids;
    for (const auto& [id, button] : toolbar.buttons)
        ids.push_back(id);
    return ids;
}

/** The first line of a state's text: its text and style (kind, size, colour). */
const KivShapedText* textOf(const KivTextButton& button, unsigned state)
{
    // A state that does not exist throws here, while one without shaped text gives null. Callers
    // that do not test for null count on the button having a glyph.
    const auto& data = button.stateData.at(state);
    if (data == nullptr || data->textCache == nullptr || data->textCache->runs.empty())
        return nullptr;
    // The pointer leads into the button's own state data, so it should be read at once and not
    // kept across a call that restyles the button.
    return &data->textCache->runs.front();
}

// The shaped text is held as UTF-8 bytes, so a glyph has to be encoded before it is compared:
// 0xE110, for example, becomes the three bytes EE 84 90.
std::string utf8(juce_wchar c)
{
    return String::charToString(c).toStdString();
}

/** A toolbar in the rig's window at its place in the editor's layout. */
template <typename T> struct Placed
{
    // The further arguments go to the toolbar's constructor: none for the preset bar, the section
    // for a banner.
    template <typename... Args>
    Placed(Rig& rigIn, Rectangle<int> bounds, Args... args) : rig(rigIn), toolbar(args...)
    {
        // The bounds come first, because the buttons' places are worked out from the toolbar's
        // position.
        toolbar.setBounds(bounds);
        rig.editor->addAndMakeVisible(toolbar);
        toolbar.update(true);
    }
    // The editor does not own the toolbar, which is a member here, so the toolbar leaves the
    // editor before it is destroyed. The rig is held by reference and has to be declared before
    // any Placed and outlive it.
    ~Placed() { rig.editor->removeChildComponent(&toolbar); }
    void click(KiTaskButtonId id) { rig.click(toolbar.button(id), Rig::centreOf(toolbar.button(id))); }
    Rig& rig;
    T toolbar;
};

// The three areas join without a gap: the preset bar ends at y 376 + 30 = 406, where both banners
// start, and the left banner ends at x 466, where the right one starts.
const Rectangle<int> presetBar{0, 376, 404, 30}, leftBanner{0, 406, 466, 22}, rightBanner{466, 406, 360, 22};
} // namespace

TEST(KivToolbarTest, EachToolbarBuildsTheRowsOfItsSectionOnly)
{
    // Has to be the first local in each test without a rig: JUCE's message manager must exist
    // before a component is created and until the last one is gone.
    ScopedJuceInitialiser_GUI framework;
    KivMainToolbar main;
    KivBannerToolbar left(LeftBanner), right(RightBanner);
    EXPECT_EQ(idsOf(main), (std::vector<KiTaskButtonId>{Undo, Redo, PrevPreset, Presets, NextPreset, ToggleA,
                                                        CopyAB, ToggleB}));
    EXPECT_EQ(idsOf(left), (std::vector<KiTaskButtonId>{Preferences, Diagnostics, Manual, SettingsURL}));
    EXPECT_EQ(idsOf(right), (std::vector<KiTaskButtonId>{EnlargeInterface, ShrinkInterface}));
    // The text lookup is separate from the buttons built: Language has a text though the left
    // banner has no such button, and an id without a text gives an empty string instead of
    // failing.
    EXPECT_EQ(left.getStringForButton(Language), "Language");
    EXPECT_EQ(left.getStringForButton(AdvancedControls), "");
}

TEST(KivToolbarTest, ButtonsSitAtTheirRowsLessTheToolbarsPosition)
{
    ScopedJuceInitialiser_GUI framework;
    KivMainToolbar main;
    KivBannerToolbar left(LeftBanner), right(RightBanner);
    // No window and no update(true) are involved here, so setting the bounds must be enough to
    // place the buttons.
    main.setBounds(presetBar);
    left.setBounds(leftBanner);
    right.setBounds(rightBanner);
    // Expected places are relative to the toolbar. Undo at y 0 is at 376 in the editor, and
    // Enlarge at x 336 of the right banner is at 466 + 336 = 802. Shrink ends at 316 + 20 = 336,
    // exactly where Enlarge begins.
    EXPECT_EQ(main.button(Undo).getBounds(), Rectangle<int>(5, 0, 25, 30));
    EXPECT_EQ(main.button(Presets).getBounds(), Rectangle<int>(85, 0, 230, 30));
    EXPECT_EQ(main.button(ToggleB).getBounds(), Rectangle<int>(379, 3, 21, 24));
    EXPECT_EQ(left.button(SettingsURL).getBounds(), Rectangle<int>(147, 0, 19, 22));
    EXPECT_EQ(right.button(EnlargeInterface).getBounds(), Rectangle<int>(336, 0, 20, 22));
    EXPECT_EQ(right.button(ShrinkInterface).getBounds(), Rectangle<int>(316, 0, 20, 22));
}

TEST(KivToolbarTest, TooltipsOfEveryButton)
{
    ScopedJuceInitialiser_GUI framework;
    KivMainToolbar main;
    KivBannerToolbar left(LeftBanner), right(RightBanner);
    // CopyAB is left out of the table because its tooltip depends on the A/B state; it is checked
    // for both states after the loop.
    const struct
    {
        KivToolbar& toolbar;
        KiTaskButtonId id;
        const char* tooltip;
    } cases[] = {
        {main, Undo, "Undo"},
        {main, Redo, "Redo"},
        {main, PrevPreset, "Prev Preset"},
        {main, Presets, "Presets"},
        {main, NextPreset, "Next Preset"},
        {main, ToggleA, "Toggle A/B"},
        {main, ToggleB, "Toggle A/B"},
        {left, Preferences, "Preferences"},
        {left, Diagnostics, "Diagnostics"},
        {left, Manual, "Manual"},
        {left, SettingsURL, "Settings URL"},
        {right, ShrinkInterface, "Shrink Interface"},
        {right, EnlargeInterface, "Enlarge Interface"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.toolbar.button(c.id).tooltipText, c.tooltip) << c.id;
        // The free label function and the tooltip must give the same text, so a change to one
        // alone fails.
        EXPECT_EQ(String(Ki_TaskButtonLabel(c.id)), c.tooltip) << c.id;
    }
    main.setABState(KivParameterManager::A);
    EXPECT_EQ(main.button(CopyAB).tooltipText, "Copy A to B");
    main.setABState(KivParameterManager::B);
    EXPECT_EQ(main.button(CopyAB).tooltipText, "Copy B to A");
}

TEST(KivToolbarTest, StyleOfEveryButton)
{
    ScopedJuceInitialiser_GUI framework;
    KivMainToolbar main;
    KivBannerToolbar left(LeftBanner), right(RightBanner);
    // The text colour is read from the toolbar's own palette, so the expectations hold in
    // whichever mode the look and feel is in.
    const Colour f = main.scaffold->findColorInPalette(KivLookAndFeel::textColorId);
    // This is white with zero alpha, which does not compare equal to transparent black although
    // neither can be seen. The cast selects the byte overload of withAlpha; a plain int would be
    // ambiguous between the byte and the float one.
    const Colour clear = Colours::white.withAlpha(std::uint8_t(0));
    const Colour white80 = Colours::white.withAlpha(std::uint8_t(0x80));
    using Slots = std::vector<std::pair<int, Colour>>;
    constexpr auto symbols = KivTypeface::Symbols;
    const struct
    {
        KivToolbar& toolbar;
        KiTaskButtonId id;
        juce_wchar glyph;
        float size; ///< points of the font (the text cache shapes at 3 less)
        Colour off, on;
        std::int32_t shape;
        bool outline, toggles, disabledAtZero;
        // Lists only the slots to check. An empty list means that none is looked at, as for
        // ToggleB, not that the button has no colours of its own.
        Slots palette;
    } cases[] = {
        {main, Undo, 0xE110, 17, f.withAlpha(std::uint8_t(0x59)), f, 3, false, false, true,
         Slots{{0, clear}, {2, clear}}},
        {main, Redo, 0xE111, 17, f.withAlpha(std::uint8_t(0x59)), f, 3, false, false, true,
         Slots{{0, clear}, {2, clear}}},
        {main, PrevPreset, 0xE80A, 21, f, f, 3, false, false, false,
         Slots{{4, f.withAlpha(std::uint8_t(0x26))}}},
        {main, NextPreset, 0xE80B, 21, f, f, 3, false, false, false,
         Slots{{4, f.withAlpha(std::uint8_t(0x26))}}},
        {main, ToggleA, 'A', 18, f.withAlpha(std::uint8_t(0x59)), f, 1, true, false, false,
         Slots{{0, clear},
               {2, clear},
               {1, f.withAlpha(std::uint8_t(0))},
               {3, f.withAlpha(std::uint8_t(0x80))},
               {4, f.withAlpha(std::uint8_t(0x26))}}},
        {main, ToggleB, 'B', 18, f.withAlpha(std::uint8_t(0x59)), f, 1, true, false, false, Slots{}},
        {left, Preferences, 0xE104, 17, white80, white80, 1, false, true, false, Slots{}},
        {left, Diagnostics, 0xE11E, 17, white80, white80, 1, false, true, false, Slots{}},
        {left, Manual, 0xE11B, 17, white80, white80, 1, false, false, false, Slots{}},
        {left, SettingsURL, 0xE11D, 17, white80, white80, 1, false, false, false, Slots{}},
        {right, EnlargeInterface, 0xE23B, 17, Colours::white.withAlpha(std::uint8_t(0x40)), white80, 1, false,
         false, true, Slots{{0, clear}, {2, clear}}},
        {right, ShrinkInterface, 0xE23A, 17, Colours::white.withAlpha(std::uint8_t(0x40)), white80, 1, false,
         false, true, Slots{{0, clear}, {2, clear}}},
    };
    for (const auto& c : cases)
    {
        auto& b = c.toolbar.button(c.id);
        // State 0 is the look at value 0 and state 1 the look at value 1. Glyph, face and size
        // must agree in both; only the colour may differ.
        for (unsigned state = 0; state < 2; ++state)
        {
            const auto* text = textOf(b, state);
            // An assertion and not an expectation, because the next lines dereference the pointer.
            ASSERT_NE(text, nullptr) << c.id;
            EXPECT_EQ(text->text, utf8(c.glyph)) << c.id;
            EXPECT_EQ(text->style.typeface, symbols) << c.id;
            // Sizes 17, 18 and 21 give 14, 15 and 18, which a float holds exactly, so comparing
            // for equality is sound.
            EXPECT_EQ(text->style.size, c.size - 3.0f) << c.id;
            EXPECT_EQ(text->style.color, (state == 0 ? c.off : c.on).getARGB()) << c.id << " state " << state;
        }
        const auto look = b.painter->data.getStaged();
        EXPECT_EQ(look.style, c.shape) << c.id;
        EXPECT_EQ(look.drawOutline, c.outline) << c.id;
        EXPECT_EQ(b.cyclesOnClick, c.toggles) << c.id;
        EXPECT_FALSE(b.getWantsKeyboardFocus()) << c.id;
        // A button that lists 0 among its disabled values ignores clicks while its value is 0,
        // which the click test below exercises through the window.
        EXPECT_EQ(std::find(b.disabledValues.begin(), b.disabledValues.end(), 0u) != b.disabledValues.end(),
                  c.disabledAtZero)
            << c.id;
        for (const auto& [slot, colour] : c.palette)
            EXPECT_EQ(b.scaffold->findColorInPalette(slot), colour) << c.id << " slot " << slot;
    }
    // The copy button's symbol follows the A/B state; the preset button takes a click's toggle.
    main.setABState(KivParameterManager::B);
    // Each A/B state is read through a different button state, 0 here and 1 below, so the symbol
    // cannot have been set for one of them only.
    EXPECT_EQ(textOf(main.button(CopyAB), 0)->text, utf8(0xE208));
    main.setABState(KivParameterManager::A);
    EXPECT_EQ(textOf(main.button(CopyAB), 1)->text, utf8(0xE207));
    EXPECT_EQ(textOf(main.button(CopyAB), 1)->style.color, f.getARGB());
    EXPECT_TRUE(main.button(Presets).cyclesOnClick);
    EXPECT_EQ(main.button(Presets).scaffold->findColorInPalette(2), f.withAlpha(std::uint8_t(0x26)));
}

TEST(KivToolbarTest, UndoRedoEnlargeAndShrinkTakeClicksOnlyAtValueOne)
{
    CONTROL_RIG(rig, 900, 460);
    Placed<KivMainToolbar> main(rig, presetBar);
    Placed<KivBannerToolbar> right(rig, rightBanner, RightBanner);
    // Declared after the toolbars, so the receivers are destroyed before the buttons they listen
    // to.
    Reports mainReports(main.toolbar), rightReports(right.toolbar);

    // Nothing has been enabled yet, so all four buttons are still at 0 and these clicks must go
    // unreported. They have to come before the update calls below.
    main.click(Undo);
    main.click(Redo);
    right.click(EnlargeInterface);
    right.click(ShrinkInterface);
    EXPECT_TRUE(mainReports.clicks.empty());
    EXPECT_TRUE(rightReports.clicks.empty());

    main.toolbar.updateUndoRedoEnable(true, false);
    main.click(Undo);
    main.click(Redo);
    // Only Undo was raised to 1. It does not cycle on a click, so it reports that 1, while Redo is
    // still at 0 and adds nothing.
    EXPECT_EQ(mainReports.clicks, (std::vector<std::pair<unsigned, unsigned>>{{Undo, 1}}));

    // Enlarge dim and deaf, Shrink bright and clicking; the left banner ignores the call.
    right.toolbar.updateZoomEnable(false, true);
    right.click(EnlargeInterface);
    right.click(ShrinkInterface);
    // The first argument of updateZoomEnable goes to Enlarge and the second to Shrink. The
    // different values would show the two being swapped.
    EXPECT_EQ(right.toolbar.button(EnlargeInterface).value, 0u);
    EXPECT_EQ(right.toolbar.button(ShrinkInterface).value, 1u);
    EXPECT_EQ(rightReports.clicks, (std::vector<std::pair<unsigned, unsigned>>{{ShrinkInterface, 1}}));
    KivBannerToolbar left(LeftBanner);
    // The left banner has neither zoom button, and asking it for a button it lacks throws, so this
    // call has to pass over the missing ones and leave the others at 0.
    left.updateZoomEnable(true, true);
    for (const auto& [id, button] : left.buttons)
        EXPECT_EQ(button->value, 0u) << id;
}

TEST(KivToolbarTest, PreferencesAndDiagnosticsStayLitAfterAClick)
{
    CONTROL_RIG(rig, 900, 460);
    Placed<KivBannerToolbar> left(rig, leftBanner, LeftBanner);
    Reports reports(left.toolbar);
    left.click(Preferences);
    left.click(Diagnostics);
    left.click(Manual);
    // A cycling button moves on before it reports: Preferences goes from 0 to 1 and sends 1.
    // Manual does not cycle, so it sends the 0 it keeps.
    EXPECT_EQ(reports.clicks,
              (std::vector<std::pair<unsigned, unsigned>>{{Preferences, 1}, {Diagnostics, 1}, {Manual, 0}}));
    EXPECT_EQ(left.toolbar.button(Preferences).value, 1u);
    EXPECT_EQ(left.toolbar.button(Diagnostics).value, 1u);
    EXPECT_EQ(left.toolbar.button(Manual).value, 0u);
}

TEST(KivToolbarTest, ABStateLightsOneLetter)
{
    ScopedJuceInitialiser_GUI framework;
    KivMainToolbar main;
    // Going to B and then back to A checks both directions, whichever state the toolbar starts in.
    main.setABState(KivParameterManager::B);
    EXPECT_EQ(main.button(ToggleA).value, 0u);
    EXPECT_EQ(main.button(ToggleB).value, 1u);
    main.setABState(KivParameterManager::A);
    EXPECT_EQ(main.button(ToggleA).value, 1u);
    EXPECT_EQ(main.button(ToggleB).value, 0u);
    KivBannerToolbar left(LeftBanner);
    // Asking for a button of another section throws; it neither gives null nor creates the button.
    EXPECT_THROW(left.button(CopyAB), std::out_of_range);
}

TEST(KivToolbarTest, ADirtyPresetShowsItsNameInTheItalicFace)
{
    ScopedJuceInitialiser_GUI framework;
    // The variable text font, whose italic axis gives the italic face its own widths.
    typefacetest::ScopedFonts fonts(true, "toolbar-italic");
    // Created while the test fonts are in place, so the preset name is shaped with them.
    KivMainToolbar main;
    // Fetches the paragraph anew on each call, because changing the name or its dirty state may
    // replace it. A reference kept from an earlier call could dangle.
    const auto paragraph = [&main]() -> const gfx::Paragraph&
    { return *main.button(Presets).stateData.at(0)->paragraph->paragraph; };
    main.setPresetName("Warm Tape Bus", false);
    ASSERT_NE(main.button(Presets).stateData.at(0)->paragraph, nullptr);
    EXPECT_EQ(paragraph().text(), "Warm Tape Bus");
    // The width stands in for the face: the text stays the same, so a different width can only
    // come from other glyph widths.
    const float regular = paragraph().getLongestLine();
    main.setPresetDirty(true);
    EXPECT_EQ(paragraph().text(), "Warm Tape Bus");
    EXPECT_NE(paragraph().getLongestLine(), regular);
    main.setPresetDirty(false);
    // Shaping the same text in the same face again gives the same float, so no tolerance is
    // needed.
    EXPECT_EQ(paragraph().getLongestLine(), regular);
    // Both button states show the same data, so the name looks alike whether the button is off or
    // on.
    EXPECT_EQ(main.button(Presets).stateData.at(1), main.button(Presets).stateData.at(0));
}

TEST(KivToolbarTest, ADarkModeSwitchRestylesInPlaceKeepingValuesStateAndName)
{
    ScopedJuceInitialiser_GUI framework;
    // The look and feel is one object shared by its users in the process, so its mode is set to
    // light before the toolbars are created and they start from a known colour.
    SharedResourcePointer<KivLookAndFeelWrapper> laf;
    laf->lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::Off);
    KivMainToolbar main;
    KivBannerToolbar right(RightBanner);
    main.updateUndoRedoEnable(true, false);
    main.setABState(KivParameterManager::B);
    main.setPresetName("Warm", false);
    right.updateZoomEnable(false, true);
    // The address is kept to show that restyling reuses the button: receivers connected to a
    // replaced button would be lost.
    const auto* undoBefore = &main.button(Undo);
    // The colour is copied out as a value, since restyling changes the text it was read from.
    const auto lightColour = textOf(main.button(Undo), 1)->style.color;

    laf->lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::On);
    // Neither toolbar has a parent to pass the change on, so each one is told separately.
    main.sendLookAndFeelChange();
    right.sendLookAndFeelChange();
    const auto dark = main.scaffold->findColorInPalette(KivLookAndFeel::textColorId);
    // The shared mode goes back before the checks, which still find dark buttons: changing the
    // mode alone restyles nothing until the next look and feel change is sent.
    laf->lookAndFeel.setDarkMode(KivUserPrefs::DarkMode::Off);

    EXPECT_EQ(&main.button(Undo), undoBefore);
    EXPECT_EQ(textOf(main.button(Undo), 1)->style.color, dark.getARGB());
    EXPECT_NE(textOf(main.button(Undo), 1)->style.color, lightColour);
    // Restyling must carry over what the earlier calls set. Undo at 1 and Redo at 0 would show
    // values being reset or exchanged.
    EXPECT_EQ(main.button(Undo).value, 1u);
    EXPECT_EQ(main.button(Redo).value, 0u);
    EXPECT_EQ(main.button(ToggleB).value, 1u);
    EXPECT_EQ(main.button(CopyAB).tooltipText, "Copy B to A");
    EXPECT_EQ(main.presetName, "Warm");
    EXPECT_EQ(main.button(Presets).stateData.at(0)->paragraph->paragraph->text(), "Warm");
    EXPECT_EQ(right.button(EnlargeInterface).value, 0u);
    EXPECT_EQ(right.button(ShrinkInterface).value, 1u);
    EXPECT_EQ(textOf(main.button(CopyAB), 0)->style.color, dark.getARGB());

    // Back to light: every text that follows the colour follows it back; a second change to the
    // same mode leaves the buttons as they are.
    main.sendLookAndFeelChange();
    EXPECT_EQ(textOf(main.button(Undo), 1)->style.color, lightColour);
    EXPECT_EQ(textOf(main.button(CopyAB), 0)->style.color, lightColour);
    EXPECT_EQ(textOf(main.button(ToggleB), 1)->style.color, lightColour);
    const auto shownName = main.button(Presets).stateData.at(0);
    main.sendLookAndFeelChange();
    // Compares the data held by the state and not just its text, so building an equal name again
    // would fail as well.
    EXPECT_EQ(main.button(Presets).stateData.at(0), shownName);
    EXPECT_EQ(main.button(Presets).stateData.at(0)->paragraph->paragraph->text(), "Warm");
}
