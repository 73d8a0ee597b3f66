// The editor's context menu as built for a point: the parameter section found under the point
// (controls, display areas, heads-up cells), the Paste, preset and General items, walked item by
// item as the menu is handed over to show.
#include "EditorTestRig.h"

#include "core/processor/ProcessorTestRig.h"
#include "core/parameters/KiParameters.h"
#include "platform/system/Clipboard.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/menus/KivContextMenu.h"
#include "ui/menus/KivWebAddresses.h"
#include "ui/presets/KivPresetController.h"

#include <gtest/gtest.h>

#include <optional>

using namespace juce;

namespace
{
// These numbers index both Ki_Parameters and the editor's controls, so a parameter and its control
// must stand at the same place in both lists.
constexpr unsigned power = 0, tube = 2, filterTilt = 24, filterTrim = 32;
// First and second give the order within the display, not the numeric one: the lock tick of the
// display's area follows parameter 27, although 25 is the lower number.
constexpr unsigned ladderFirst = 27, ladderSecond = 25;

/** One line per item: "# text" for a title row, "---" for a separator, "text >" for a sub-menu,
    else "text #id", then " [x]" when ticked and " (disabled)" when not enabled. */
StringArray walked(const PopupMenu& menu)
{
    StringArray out;
    // The false keeps the iterator out of sub-menus, so a sub-menu gives one line, such as
    // "Preferences >", and its own items none.
    for (PopupMenu::MenuItemIterator it(menu, false); it.next();)
    {
        const auto& item = it.getItem();
        String line;
        if (item.isSeparator)
            line = "---";
        else if (dynamic_cast<KivPopupMenu::Header*>(item.customComponent.get()) != nullptr)
            line = "# " + item.text;
        else if (item.subMenu != nullptr)
            line = item.text + " >";
        else
            line = item.text + " #" + String(item.itemID);
        // The tick goes in before the disabled mark, and expected lines must use the same order to
        // match.
        if (item.isTicked)
            line << " [x]";
        // Separators are left out here so that they stay a bare "---" whatever their enabled flag
        // says.
        if (!item.isEnabled && !item.isSeparator)
            line << " (disabled)";
        out.add(line);
    }
    return out;
}

/** The lines before the first "# Plugin Settings", one text. */
std::string parameterSection(const StringArray& lines)
{
    // When the title is missing, the whole menu comes back, so a comparison fails with all its
    // lines shown. A menu that starts with the title gives an empty text.
    StringArray out;
    for (const auto& line : lines)
    {
        if (line == "# Plugin Settings")
            break;
        out.add(line);
    }
    return out.joinIntoString("\n").toStdString();
}

std::string joined(const StringArray& lines)
{
    return lines.joinIntoString("\n").toStdString();
}

String nameOf(unsigned p)
{
    // The table's names are UTF-8 bytes. JUCE's plain char constructor expects ASCII, so they are
    // converted explicitly.
    return String::fromUTF8(Ki_Parameters[p].name);
}

/** The rig's processor prepared (its engine built, so the controls are enabled) and its editor open
    on the desktop. */
KivAudioProcessorEditor& preparedEditor(editortest::Rig& rig)
{
    ProcessorTestRig::prepare(rig.processor, 2, 2, 48000.0, 512);
    return rig.open(true);
}

/** An editor on the desktop with its advanced pane open; every menu it shows is caught here. */
struct Menus
{
    Menus() : editor(preparedEditor(rig))
    {
        // A fatal assertion cannot be used in a constructor because it returns from the function,
        // so the failure is recorded and the set-up goes on.
        if (editor.audioProcessor.getEngineHost() == nullptr)
            ADD_FAILURE() << "no engine: the controls stay disabled";
        editor.setAdvancedPaneOpen(true, true);
        // The hook is shared by the whole process and captures this object, so one Menus at a time
        // can listen and the destructor has to clear it. The lines and the info are copied out, to
        // be read after the call has ended.
        KivContextMenu::shownHook() = [this](const PopupMenu& menu, const PopupInfo& info) {
            lines = walked(menu);
            shownInfo = info;
        };
        // No display handle answers the pointer unless a test places one.
        for (auto& control : editor.controls)
            if (auto* handle = dynamic_cast<KivSketchControl*>(control.get()))
                handle->mControlPainter->mHidden.store(true);
    }
    ~Menus()
    {
        // This runs before the members are destroyed: the hook lets go of lines and shownInfo, the
        // heads-up table goes back to Ki_HUD even when a test left early on a failed assertion,
        // and open menus close while their editor still exists.
        KivContextMenu::shownHook() = nullptr;
        KivContextMenu::hudTable() = &Ki_HUD;
        PopupMenu::dismissAllActiveMenus();
    }

    /** The centre of a component in the root container's coordinates. */
    Point<int> centreOf(Component& component)
    {
        return editor.rootContainer.getLocalPoint(&component, component.getLocalBounds().getCentre());
    }
    StringArray at(Point<int> point)
    {
        // Emptied first, so that a request that shows no menu returns no lines instead of those of
        // the menu before.
        lines.clear();
        editor.triggerContextMenu({point, &editor.rootContainer});
        return lines;
    }
    /** A point of the root container that no control and no heads-up cell covers. */
    std::optional<Point<int>> background()
    {
        // The root container is scanned row by row on a grid of 6 pixels, and the first free point
        // wins. A control counts with its whole rectangle, so the area of a display is ruled out
        // even where no handle would answer. Controls that are not showing do not count.
        for (int y = 2; y < 428; y += 6)
            for (int x = 2; x < 466; x += 6)
            {
                bool covered = false;
                for (auto& control : editor.controls)
                    covered = covered || (control->isShowing()
                                          && control->getLocalBounds().contains(
                                              control->getLocalPoint(&editor.rootContainer, Point<int>(x, y))));
                if (!covered)
                    return Point<int>(x, y);
            }
        return std::nullopt;
    }
    /** A handle of the ladder filter display answering the pointer over a small square at its
        display's centre; returns that point. */
    Point<int> placeHandle(unsigned p)
    {
        // Both the at() and the reference cast throw, so a parameter without a control, or with
        // one of another kind, ends the test here.
        auto& handle = dynamic_cast<KivSketchControl&>(*editor.controls.at(p));
        const auto centre = handle.getLocalBounds().getCentre().toFloat();
        // The constructor hid the handles; this one has to be shown again before it can answer the
        // pointer.
        handle.mControlPainter->mHidden.store(false);
        // The square is 20 by 20 around the centre, so the point returned below lies 10 pixels
        // inside each of its edges.
        handle.setBoundingRect(Rectangle<float>(20.0f, 20.0f).withCentre(centre), 2.0f);
        return centreOf(handle);
    }

    clipboard::MemoryBackend clip;
    editortest::Rig rig;
    KivAudioProcessorEditor& editor;
    StringArray lines;
    PopupInfo shownInfo;
};
} // namespace

TEST(KivContextMenuTest, BackgroundMenuHasNoParameterSectionAndNoLeadingSeparator)
{
    Menus m;
    const auto point = m.background();
    ASSERT_TRUE(point.has_value());
    auto& controller = *m.editor.presetController;
    // The preset at index 3 is used below, so the list needs at least four.
    ASSERT_GT(controller.mPresets.size(), 3u);
    // The quoted name in the menu comes from the preset recorded in the plug-in's state, looked up
    // by its uuid, and not from the current selection.
    m.editor.audioProcessor.getPluginState().setLastPresetRecorded(controller.mPresets[3].uuid);
    const auto quoted = String::fromUTF8("\xe2\x80\x9c") + controller.mPresets[3].name + String::fromUTF8("\xe2\x80\x9d");
    const StringArray expected{
        "# Plugin Settings",
        "Copy as URL to Clipboard #1",
        "Paste From Clipboard #3 (disabled)",
        "Reset to Factory Defaults #6",
        "---",
        "# Presets",
        "Reset to " + quoted + " Preset #10 (disabled)",
        "Update " + quoted + " Preset #21 (disabled)",
        "Create New Preset #15",
        "---",
        "# General",
        "Preferences >",
        "Diagnostics >",
        "---",
        "Read Quandrel Manual #351",
    };
    // The menu is compared as one text, so an extra, missing or moved item fails as well as a
    // wrong one.
    EXPECT_EQ(joined(m.at(*point)), joined(expected));
    EXPECT_FALSE(m.shownInfo.parameterIndex.isValid());
    EXPECT_EQ(m.shownInfo.component, &m.editor.rootContainer);
    EXPECT_TRUE(m.editor.isPopupShowing());
}

TEST(KivContextMenuTest, ParameterSectionsFoundUnderThePoint)
{
    const auto lockLine = String("Lock When Switching Presets #276");
    // Builds the expected section: title, manual item, reset item, the lock item unless its text
    // is empty, and the separator that parts it from the plug-in's settings.
    const auto section = [](const String& name, const String& reset, const String& lock) {
        StringArray lines{"# " + name, "Show in Plugin Manual #36", reset};
        if (lock.isNotEmpty())
            lines.add(lock);
        lines.add("---");
        return lines;
    };
    // A section for one parameter says Value; one for a display, whose reset covers several
    // parameters, says Values.
    const auto single = String("Reset to Factory Default Value #28");
    const auto plural = String("Reset to Factory Default Values #28");
    const auto ladderName = String::fromUTF8(Ki_Sketches.at(6).displayName);

    // Each setUp changes the editor as its case needs and returns the point to ask at. The sketch
    // is given just for the cases where the menu belongs to a display's area instead of one
    // parameter.
    const struct
    {
        const char* what;
        std::function<Point<int>(Menus&)> setUp;
        StringArray expected;
        std::optional<int> sketch;
    } cases[] = {
        {"a plain control", [](Menus& m) { return m.centreOf(*m.editor.controls[tube]); },
         section(nameOf(tube), single, lockLine), {}},
        {"a locked plain control",
         [](Menus& m) {
             m.editor.toggleParameterLockState(tube);
             return m.centreOf(*m.editor.controls[tube]);
         },
         section(nameOf(tube), single, lockLine + " [x]"), {}},
        {"the power switch, which offers no lock", [](Menus& m) { return m.centreOf(*m.editor.controls[power]); },
         section(nameOf(power), single, {}), {}},
        {"a disabled control",
         [](Menus& m) {
             // Disabling takes away the reset alone: the title, the manual item and the lock stay
             // as they were.
             m.editor.controls[tube]->setEnabled(false);
             return m.centreOf(*m.editor.controls[tube]);
         },
         section(nameOf(tube), single + " (disabled)", lockLine), {}},
        {"a control in a disabled container",
         [](Menus& m) {
             // The control's own flag stays set here. JUCE's isEnabled() also asks the parents, so
             // the reset must be disabled all the same.
             m.editor.controls[tube]->getParentComponent()->setEnabled(false);
             return m.centreOf(*m.editor.controls[tube]);
         },
         section(nameOf(tube), single + " (disabled)", lockLine), {}},
        {"a display handle that answers the pointer", [](Menus& m) { return m.placeHandle(ladderSecond); },
         section(nameOf(ladderSecond), single, {}), {}},
        {"a display area off its handles, first parameter locked",
         [](Menus& m) {
             // With the handles hidden by the constructor, the point falls through to the
             // display's area, and the tick shows the lock of its first parameter.
             m.editor.toggleParameterLockState(ladderFirst);
             return m.centreOf(*m.editor.controls[ladderFirst]);
         },
         section(ladderName, plural, lockLine + " [x]"), 6},
        {"a display area off its handles, only a later parameter locked",
         [](Menus& m) {
             // A lock on a later parameter leaves the item unticked, because the tick does not
             // stand for the whole group.
             m.editor.toggleParameterLockState(ladderSecond);
             return m.centreOf(*m.editor.controls[ladderFirst]);
         },
         section(ladderName, plural, lockLine), 6},
        {"a plain control before the display in the list, over its area",
         [](Menus& m) {
             // Parameter 24 comes before the display's 25 and 27 in the list, so even a search
             // that stops at its first hit would find this control.
             auto& plain = *m.editor.controls[filterTilt];
             const auto point = m.centreOf(*m.editor.controls[ladderFirst]);
             // setBounds works in the parent's coordinates, so the point has to be converted from
             // the root container's first.
             const auto inParent = plain.getParentComponent()->getLocalPoint(&m.editor.rootContainer, point);
             plain.setBounds(Rectangle<int>(10, 10).withCentre(inParent));
             return point;
         },
         section(nameOf(filterTilt), single, lockLine), {}},
        {"a plain control after the display in the list, over its area",
         [](Menus& m) {
             // Parameter 32 comes after the display's 25 and 27. A search in list order that took
             // the display's area at once would miss this control, so plain controls must win
             // wherever they stand.
             auto& plain = *m.editor.controls[filterTrim];
             const auto point = m.centreOf(*m.editor.controls[ladderFirst]);
             const auto inParent = plain.getParentComponent()->getLocalPoint(&m.editor.rootContainer, point);
             plain.setBounds(Rectangle<int>(10, 10).withCentre(inParent));
             return point;
         },
         section(nameOf(filterTrim), single, lockLine), {}},
    };
    for (const auto& c : cases)
    {
        // A new editor for each case keeps locks, disabled states and moved bounds from reaching
        // the next one.
        Menus m;
        const auto point = c.setUp(m);
        EXPECT_EQ(parameterSection(m.at(point)), joined(c.expected)) << c.what;
        EXPECT_EQ(m.shownInfo.sketchId.isValid(), c.sketch.has_value()) << c.what;
        // The id is read where both sides have one; a missing id has already been reported by the
        // check above.
        if (c.sketch.has_value() && m.shownInfo.sketchId.isValid())
        {
            EXPECT_EQ(m.shownInfo.sketchId.get(), *c.sketch) << c.what;
        }
    }
}

TEST(KivContextMenuTest, HeadsUpCellsAreFoundAlsoForAMenuFromAButton)
{
    Menus m;
    KiHud hud;
    KiHudCell cell;
    cell.parameterId = tube;
    // The cell covers x from 400 to 420 and y from 400 to 410, so the point (408, 404) used below
    // lies inside it.
    cell.bounds = {400.0f, 400.0f, 20.0f, 10.0f};
    hud.cells.push_back(cell);

    // The Show Plugin Options button's point, with no component: only the heads-up cells count.
    EXPECT_EQ(parameterSection(m.at({408, 404})), "");
    // The same point is asked for before the table is replaced, so that the section found
    // afterwards can come from nothing but the new cell.
    m.editor.triggerContextMenu({{408, 404}, nullptr});
    EXPECT_EQ(parameterSection(m.lines), "");
    KivContextMenu::hudTable() = &hud;
    m.editor.triggerContextMenu({{408, 404}, nullptr});
    const StringArray expected{"# " + nameOf(tube), "Show in Plugin Manual #36",
                               "Reset to Factory Default Value #28", "Lock When Switching Presets #276", "---"};
    EXPECT_EQ(parameterSection(m.lines), joined(expected));
    EXPECT_EQ(m.shownInfo.component, nullptr);
    // Right and bottom edges are outside the cell.
    m.editor.triggerContextMenu({{420, 404}, nullptr});
    // 420 is 400 + 20, so the cell takes x up to but not including 420. The y of 404 is well
    // inside, which leaves the right edge alone to decide.
    EXPECT_EQ(parameterSection(m.lines), "");
}

TEST(KivContextMenuTest, PasteIsOfferedForTextHoldingTheProductAddress)
{
    Menus m;
    const auto point = *m.background();
    const String address(ProductPageAddress);
    // The address may stand anywhere in the text, and one with ".com" cut to ".co" is accepted
    // too. The match is case-sensitive, and parameters without the address are not enough.
    const struct
    {
        String text;
        bool offered;
    } cases[] = {
        {"see " + address + "/3.9.4?drv=25 for my mix", true},
        {address.replace(".com", ".co") + "/3.9.4", true},
        {address.toUpperCase(), false},
        {"drv=25&tb=150", false},
        {{}, false},
    };
    for (const auto& c : cases)
    {
        m.clip.text = c.text;
        const auto lines = m.at(point);
        // contains() compares whole lines, so the enabled line does not match the one ending in
        // "(disabled)". The two checks together demand exactly the expected form.
        EXPECT_EQ(lines.contains("Paste From Clipboard #3"), c.offered) << c.text;
        EXPECT_EQ(lines.contains("Paste From Clipboard #3 (disabled)"), !c.offered) << c.text;
    }
}

TEST(KivContextMenuTest, PresetItemsFollowTheDirtyFlagAndTheKindOfPreset)
{
    const String empty = String::fromUTF8("\xe2\x80\x9c\xe2\x80\x9d");
    // Reset follows the dirty flag alone. Update also needs a selection that is not a factory
    // preset: an index past the list passes, no selection at all does not.
    const struct
    {
        const char* what;
        bool dirty;
        int selection; ///< -1 none, -2 past the list, -3 a user preset added for the test, else a factory index
        bool resetEnabled, updateEnabled;
    } cases[] = {
        {"clean factory preset", false, 0, false, false},
        {"clean user preset", false, -3, false, false},
        {"modified factory preset", true, 0, true, false},
        {"modified user preset", true, -3, true, true},
        {"modified, selection past the list", true, -2, true, true},
        {"modified, no selection (empty list)", true, -1, true, false},
    };
    for (const auto& c : cases)
    {
        Menus m;
        auto& controller = *m.editor.presetController;
        // The factory cases select index 0, so the first preset has to be a factory one for them
        // to mean anything.
        ASSERT_EQ(controller.mPresets[0].source, PresetSource::Factory);
        if (c.selection == -3)
        {
            KivPreset mine;
            mine.name = "Mine";
            mine.uuid = "00000000-0000-0000-0000-000000000001";
            mine.source = PresetSource::User;
            controller.mPresets.push_back(mine);
            // The added preset is the last: with 10 factory presets it would be the eleventh, at
            // index 10, which is size() - 1.
            controller.mCurrentSelection = std::uint32_t(controller.mPresets.size() - 1);
        }
        else if (c.selection == -2)
            controller.mCurrentSelection = std::uint32_t(controller.mPresets.size());
        else if (c.selection == -1)
            controller.mCurrentSelection.reset();
        else
            controller.mCurrentSelection = std::uint32_t(c.selection);
        controller.setDirty(c.dirty);
        // A recorded preset that no listed preset has shows an empty name.
        m.editor.audioProcessor.getPluginState().setLastPresetRecorded("11111111-2222-3333-4444-555555555555");

        const auto lines = m.at(*m.background());
        const auto reset = "Reset to " + empty + " Preset #10";
        const auto update = "Update " + empty + " Preset #21";
        EXPECT_TRUE(lines.contains(c.resetEnabled ? reset : reset + " (disabled)")) << c.what;
        EXPECT_TRUE(lines.contains(c.updateEnabled ? update : update + " (disabled)")) << c.what;
    }
}
