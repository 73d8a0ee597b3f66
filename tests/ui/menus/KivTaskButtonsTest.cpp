// The sidebar's task buttons: their places in the column, texts and settings, clicks through the
// window's peer, and the column letting clicks between its buttons through.
#include "ui/controls/ControlRig.h"
#include "ui/graphics/KivLookAndFeel.h"
#include "ui/menus/KivTaskButtons.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce;
using controlrig::Rig;

namespace
{
// In the parent's coordinates; the button bounds expected below are relative to this column's own
// corner.
const Rectangle<int> column{404, 0, 62, 428};

/** The column as the editor builds it: every section-0 row, in id order. */
void build(KivTaskButtons& buttons)
{
    // Rows of other sections are passed over, since the table holds more than this column's
    // buttons.
    for (const auto& [id, row] : Ki_TaskButtons)
        if (row.section == TaskButtons)
            buttons.createButton(id);
    buttons.setBounds(column);
}

// Records the reported clicks in order. The signal delivers the value first and the id second;
// they are stored as (id, value) so that the expected lists read by button.
struct Reports : KivSignals::Trackable
{
    explicit Reports(KivTaskButtons& buttons)
    {
        for (auto& [id, button] : buttons.buttons)
            button->clicked.connectWithArgs(&Reports::onClicked, this, ArgPlaceholder<1>{}, ArgPlaceholder<2>{});
    }
    void onClicked(unsigned value, unsigned id) { clicks.emplace_back(id, value); }
    std::vector<std::pair<unsigned, unsigned>> clicks;
};
} // namespace

TEST(KivTaskButtonsTest, ButtonsOfTheColumn)
{
    // Declared before the buttons, so the framework is up when these components are created and
    // still there when they are destroyed.
    ScopedJuceInitialiser_GUI framework;
    KivTaskButtons buttons;
    build(buttons);
    // The sizes are the nominal ones; the text run is expected 3 smaller, so 26 becomes 23 and 62
    // becomes 59.
    const struct
    {
        KiTaskButtonId id;
        Rectangle<int> bounds;
        unsigned states;
        std::string text;
        KivTypeface face;
        float size;
        bool toggles;
        std::int32_t shape;
        const char* tooltip;
    } cases[] = {
        {AdvancedControls, {11, 284, 40, 40}, 2, String::charToString(juce_wchar(0xE118)).toStdString(),
         KivTypeface::Symbols, 26, true, 0, "Advanced Controls"},
        {ShowPluginOptions, {4, 366, 54, 38}, 1, "D", KivTypeface::PluginSymbols, 46, false, 1, "Show Plugin Options"},
        {GetCurrentSettings, {0, 0, 62, 62}, 1, "A", KivTypeface::PluginSymbols, 62, false, 1, "Get Current Settings"},
    };
    ASSERT_EQ(buttons.buttons.size(), 3u);
    for (const auto& c : cases)
    {
        auto& b = *buttons.buttons.at(c.id);
        EXPECT_EQ(b.getBounds(), c.bounds) << c.id;
        EXPECT_EQ(b.numStates, c.states) << c.id;
        const auto& run = b.stateData.at(0)->textCache->runs.at(0);
        EXPECT_EQ(run.text, c.text) << c.id;
        EXPECT_EQ(run.style.typeface, c.face) << c.id;
        EXPECT_EQ(run.style.size, c.size - 3.0f) << c.id;
        EXPECT_EQ(run.style.color, Colours::white.getARGB()) << c.id;
        // The one button with two states cycles on a click and keeps the normal cursor; the
        // single-state buttons show the hand cursor instead.
        EXPECT_EQ(b.cyclesOnClick, c.toggles) << c.id;
        EXPECT_EQ(b.handCursor, !c.toggles) << c.id;
        EXPECT_EQ(b.tooltipText, c.tooltip) << c.id;
        EXPECT_FALSE(b.getWantsKeyboardFocus()) << c.id;
        const auto look = b.painter->data.getStaged();
        EXPECT_FALSE(look.dropShadow) << c.id;
        // The painter's style is compared for the other two buttons only, so the 0 in the first
        // row is not checked.
        if (c.id != AdvancedControls)
        {
            EXPECT_EQ(look.style, c.shape) << c.id;
        }
    }
    // Language has no row at all.
    EXPECT_THROW(buttons.createButton(Language), std::out_of_range);
    // The failed lookup must not leave an empty entry behind in the map.
    EXPECT_EQ(buttons.buttons.count(Language), 0u);
}

TEST(KivTaskButtonsTest, ClicksReportTheNewValueAndTheGapsLetClicksThrough)
{
    CONTROL_RIG(rig, 480, 440);
    KivTaskButtons buttons;
    build(buttons);
    rig.editor->addAndMakeVisible(buttons);
    buttons.update(true);
    Reports reports(buttons);
    auto& advanced = *buttons.buttons.at(AdvancedControls);
    auto& options = *buttons.buttons.at(ShowPluginOptions);

    // Two states, so the first click reports 1 and the second wraps round to 0. The options button
    // has a single state and reports 0 on its click.
    rig.click(advanced, Rig::centreOf(advanced));
    rig.click(advanced, Rig::centreOf(advanced));
    rig.click(options, Rig::centreOf(options));
    EXPECT_EQ(reports.clicks, (std::vector<std::pair<unsigned, unsigned>>{
                                  {AdvancedControls, 1}, {AdvancedControls, 0}, {ShowPluginOptions, 0}}));

    // Between Get Current Settings and Advanced Controls: the click reaches what lies under the column.
    const int downsBefore = rig.editor->mouseDowns;
    // In the column's coordinates. The upper button ends at y = 62 and the next starts at y = 284,
    // so y = 150 hits neither, and the editor below must count the press.
    rig.click(buttons, {31.0f, 150.0f});
    EXPECT_EQ(rig.editor->mouseDowns, downsBefore + 1);
    EXPECT_EQ(reports.clicks.size(), 3u);

    // Setting a value from code changes the button without a click report, so the count stays at
    // 3.
    buttons.setButtonValue(AdvancedControls, 1);
    EXPECT_EQ(advanced.value, 1u);
    EXPECT_EQ(reports.clicks.size(), 3u);
    rig.editor->removeChildComponent(&buttons);
}
