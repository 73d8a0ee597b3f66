// The window within the screen's work area: the size rule's windows where the screen holds them, the
// largest window of the same shape where it does not, Enlarge disabled where its next step would not
// fit, Shrink stepping to a size that changes the window, and the window size chosen kept as chosen.
#include "EditorTestRig.h"

#include "core/tables/KiInterfaceTables.h"
#include "ui/editor/KivWindowSize.h"
#include "ui/menus/KivMenuCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace juce;
using editortest::Rig;

namespace
{
struct ScreenCase
{
    int screenWidth, screenHeight;
    float hostScale;
    int percent;
    bool open;
    int width, height;
    bool canEnlarge;
};

// Where the window fits, the size rule's own examples (host scale 1 at every size, 2 at 100 %);
// elsewhere the widest window whose width and height both fit, its height following its width.
const ScreenCase screenCases[] = {
    {1920, 1200, 1.0f, 80, false, 372, 341, true},     {1920, 1200, 1.0f, 80, true, 660, 341, true},
    {1920, 1200, 1.0f, 100, false, 466, 428, true},    {1920, 1200, 1.0f, 100, true, 826, 428, true},
    {1920, 1200, 1.0f, 120, false, 559, 513, true},    {1920, 1200, 1.0f, 120, true, 991, 513, true},
    {1920, 1200, 1.0f, 140, false, 652, 598, true},    {1920, 1200, 1.0f, 140, true, 1156, 598, true},
    {1920, 1200, 1.0f, 200, false, 932, 856, false},   {1920, 1200, 1.0f, 200, true, 1652, 856, false},
    {1920, 1200, 1.5f, 80, false, 559, 513, true},     {1920, 1200, 1.5f, 80, true, 991, 513, true},
    {1920, 1200, 1.5f, 100, false, 699, 642, true},    {1920, 1200, 1.5f, 100, true, 1239, 642, true},
    {1920, 1200, 1.5f, 140, false, 978, 898, false},   {1920, 1200, 1.5f, 140, true, 1734, 898, false},
    {1920, 1200, 1.5f, 200, false, 1307, 1200, false}, {1920, 1200, 1.5f, 200, true, 1920, 994, false},
    {1920, 1200, 2.0f, 80, false, 745, 684, true},     {1920, 1200, 2.0f, 80, true, 1321, 684, true},
    {1920, 1200, 2.0f, 100, false, 932, 856, true},    {1920, 1200, 2.0f, 100, true, 1652, 856, false},
    {1920, 1200, 2.0f, 120, false, 1118, 1026, true},  {1920, 1200, 2.0f, 120, true, 1920, 994, false},
    {1920, 1200, 2.0f, 140, false, 1304, 1197, false}, {1920, 1200, 2.0f, 140, true, 1920, 994, false},
    {1920, 1200, 2.0f, 200, false, 1307, 1200, false}, {1920, 1200, 2.0f, 200, true, 1920, 994, false},
    {1280, 800, 1.0f, 140, false, 652, 598, false},    {1280, 800, 1.0f, 200, false, 872, 800, false},
    {1280, 800, 1.0f, 200, true, 1280, 663, false},    {1280, 800, 2.0f, 80, true, 1280, 663, false},
    {1024, 768, 1.0f, 140, true, 1024, 530, false},    {1024, 768, 1.5f, 100, false, 699, 642, false},
    {1024, 768, 2.0f, 200, false, 837, 768, false},
};

KivBannerToolbar& sizeBanner(KivAudioProcessorEditor& editor)
{
    for (auto& banner : editor.bannerToolbars)
        if (banner->buttons.count(EnlargeInterface) != 0)
            return *banner;
    throw std::runtime_error("no banner holds the size buttons");
}

std::string describe(const ScreenCase& c)
{
    return std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight) + ", host scale " +
           std::to_string(c.hostScale) + ", " + std::to_string(c.percent) + " %, pane " + (c.open ? "open" : "closed");
}

void click(KivAudioProcessorEditor& editor, KiTaskButtonId id)
{
    editor.toolbarButtonClicked(id, 1);
}
} // namespace

TEST(KivEditorScreenTest, TheWindowKeepsTheRulesSizeWhereTheScreenHoldsItAndTheLargestThatFitsElsewhere)
{
    editortest::ScopedPrefs restore;
    Rig rig;
    auto& editor = rig.open(false);
    for (const auto& c : screenCases)
    {
        rig.screen.set({0, 0, c.screenWidth, c.screenHeight});
        editor.setAdvancedPaneOpen(c.open, false);
        editor.setScaleFactor(c.hostScale);
        editor.setUIScale(float(c.percent));
        EXPECT_EQ(editor.getWidth(), c.width) << describe(c);
        EXPECT_EQ(editor.getHeight(), c.height) << describe(c);
        EXPECT_FLOAT_EQ(editor.effectiveScale.load(),
                        float(c.width) / float(KivWindowSize::baseWidth(c.open)) / c.hostScale)
            << describe(c);
        EXPECT_EQ(KivUserPrefs().mUIScale.value(), c.percent) << "stored as chosen: " << describe(c);
        auto& banner = sizeBanner(editor);
        EXPECT_EQ(banner.button(EnlargeInterface).value, c.canEnlarge ? 1u : 0u) << describe(c);
        EXPECT_EQ(banner.button(ShrinkInterface).value, c.percent > 80 ? 1u : 0u) << describe(c);
    }
}

TEST(KivEditorScreenTest, TheHostScaleThePaneAndTheMenusSizesStayWithinTheScreenAndKeepTheSizeChosen)
{
    editortest::ScopedPrefs restore;
    Rig rig;
    rig.screen.set({0, 0, 1920, 1200});
    auto& editor = rig.open(false);
    editor.setUIScale(200.0f);
    ASSERT_EQ(editor.getWidth(), 932);

    // The host doubles its scale: the 1864 x 1712 window the size rule gives does not fit.
    editor.setScaleFactor(2.0f);
    EXPECT_EQ(editor.getWidth(), 1307);
    EXPECT_EQ(editor.getHeight(), 1200);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 200);

    // The pane opens and closes: the screen holds the wide window smaller, and the narrow one gets
    // the scale it had back, as a pane switch that the screen does not limit gives it.
    editor.setUIScale(120.0f);
    EXPECT_EQ(editor.getWidth(), 1118);
    const float chosenScale = editor.effectiveScale.load();
    editor.setAdvancedPaneOpen(true, false);
    EXPECT_EQ(editor.getWidth(), 1920);
    EXPECT_EQ(editor.getHeight(), 994);
    EXPECT_EQ(sizeBanner(editor).button(EnlargeInterface).value, 0u);
    editor.setAdvancedPaneOpen(false, false);
    const auto unlimited = KivWindowSize::forEffectiveScale(2.0f, chosenScale, false, false);
    EXPECT_EQ(editor.getWidth(), unlimited.width);
    EXPECT_EQ(editor.getHeight(), unlimited.height);
    EXPECT_GE(editor.getWidth(), 1117) << "not the scale of the window the screen held";
    EXPECT_FLOAT_EQ(editor.effectiveScale.load(), chosenScale);
    EXPECT_EQ(sizeBanner(editor).button(EnlargeInterface).value, 1u);

    // The menu's largest size with the pane open: stored as chosen, shown as large as fits.
    editor.setAdvancedPaneOpen(true, false);
    KivAudioProcessorEditor::popupMenuFinishedCallback(KivMenuItemIds::idFor(MenuCommand::SetSizeXXL, 0), &editor,
                                                       PopupInfo{});
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 200);
    EXPECT_EQ(editor.getWidth(), 1920);
    EXPECT_EQ(editor.getHeight(), 994);

    // Shrink from there: 140 % and 120 % would show the same window; it goes on to 100 %.
    click(editor, ShrinkInterface);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 100);
    EXPECT_EQ(editor.getWidth(), 1652);
    EXPECT_EQ(editor.getHeight(), 856);
    EXPECT_EQ(sizeBanner(editor).button(EnlargeInterface).value, 0u) << "120 % would not fit";

    // The host's scale back at 1: every size fits again, the window is the size rule's.
    editor.setUIScale(200.0f);
    editor.setScaleFactor(1.0f);
    EXPECT_EQ(editor.getWidth(), 1652);
    EXPECT_EQ(editor.getHeight(), 856);
    EXPECT_FLOAT_EQ(editor.effectiveScale.load(), 2.0f);
    click(editor, ShrinkInterface);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 140) << "where the window fits, Shrink takes its own steps";
    EXPECT_EQ(sizeBanner(editor).button(EnlargeInterface).value, 1u);
    click(editor, EnlargeInterface);
    EXPECT_EQ(KivUserPrefs().mUIScale.value(), 200);
}
