/*
 * Checks the constant interface tables by their relations as well as by fixed values. The pane
 * rectangles must fill the window, each button must lie in the bar its section selects, the tab
 * order must be a permutation, and theme colours must convert back to whole bytes. The tests only
 * read the tables and sort copies, so they do not depend on each other's order.
 */
#include "core/tables/KiInterfaceTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Shared edges count as inside, so a rectangle lies inside itself.
bool inside(const KiRect& inner, const KiRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
} // namespace

TEST(KiInterfaceTables, RectanglesTileTheWindow)
{
    EXPECT_EQ(Ki_Adv.x + Ki_Adv.width, 826.0f);
    EXPECT_EQ(Ki_MainBanner.y + Ki_MainBanner.height, 428.0f);
    EXPECT_EQ(Ki_AdvPageStride, 364.0f);
    // Left column: main pane over the preset bar; then the sidebar, then the advanced pane.
    EXPECT_EQ(Ki_Main.y + Ki_Main.height, Ki_PresetBar.y);
    EXPECT_EQ(Ki_PresetBar.y + Ki_PresetBar.height, Ki_MainBanner.y);
    EXPECT_EQ(Ki_Main.width, Ki_PresetBar.width);
    EXPECT_EQ(Ki_Main.x + Ki_Main.width, Ki_Sidebar.x);
    EXPECT_EQ(Ki_Sidebar.x + Ki_Sidebar.width, Ki_Adv.x);
    EXPECT_EQ(Ki_Sidebar.height, Ki_Adv.height);
    EXPECT_EQ(Ki_MainBanner.x + Ki_MainBanner.width, Ki_AdvBanner.x);
    EXPECT_EQ(Ki_AdvBanner.x + Ki_AdvBanner.width, 826.0f);
    EXPECT_EQ(Ki_AdvBanner.y, Ki_Adv.y + Ki_Adv.height);
    // The modal covers exactly the main pane, so it is left out of the tiles below; including it
    // would count that area twice.
    EXPECT_EQ(Ki_PresetModal, Ki_Main);
    const KiRect tiles[] = {Ki_Main, Ki_PresetBar, Ki_Sidebar, Ki_Adv, Ki_MainBanner, Ki_AdvBanner};
    float area = 0.0f;
    for (const auto& r : tiles)
        area += r.width * r.height;
    // Equal area alone would not rule out an overlap balanced by a gap, so this relies on the edge
    // checks above. The total, 826 x 428 = 353528, is small enough for a float to hold exactly.
    EXPECT_EQ(area, 826.0f * 428.0f);
}

TEST(KiInterfaceTables, TaskButtonsLieInsideTheirBars)
{
    EXPECT_EQ(Ki_TaskButtons.size(), 17u);
    // Not every id has a button, so code that looks one up must allow for a missing entry.
    EXPECT_EQ(Ki_TaskButtons.count(Language), 0u);
    EXPECT_EQ(Ki_TaskButtons.count(KiTaskButtonId(1)), 0u);
    // The order matters because the section value is the index: 0 sidebar, 1 preset bar, 2 main
    // banner, 3 advanced banner.
    const KiRect bars[] = {Ki_Sidebar, Ki_PresetBar, Ki_MainBanner, Ki_AdvBanner};
    for (const auto& [id, button] : Ki_TaskButtons)
    {
        // These two are assertions because a section outside 0 to 3 would read past the array
        // below.
        ASSERT_GE(int(button.section), 0);
        ASSERT_LE(int(button.section), 3);
        EXPECT_TRUE(inside(button.bounds, bars[button.section])) << "button " << int(id);
        EXPECT_GT(button.glyphSize, 0);
    }
    EXPECT_STREQ(Ki_TaskButtonLabel(GetCurrentSettings), "Get Current Settings");
    EXPECT_STREQ(Ki_TaskButtonLabel(CopyAB), "");
    EXPECT_STREQ(Ki_TaskButtonLabel(ToggleB), "Toggle A/B");
    EXPECT_EQ(Ki_TaskButtons.at(Presets).bounds, (KiRect{85, 376, 230, 30}));
    EXPECT_EQ(Ki_TaskButtons.at(EnlargeInterface).section, RightBanner);
}

TEST(KiInterfaceTables, TabOrderIsAPermutationOfAllParameters)
{
    auto sorted = Ki_TabIndexToPid;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, a permutation has i at place i, so a duplicate or gap shows: 0, 1, 1 fails at
    // place 2. The table itself is checked for order afterwards, since sorting the copy loses it.
    for (std::uint32_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], i);
    EXPECT_EQ(Ki_TabIndexToPid.front(), 1u);
    EXPECT_EQ(Ki_TabIndexToPid[24], 0u);
    EXPECT_EQ(Ki_TabIndexToPid.back(), 44u);
}

TEST(KiInterfaceTables, LanguagesNamesMetersAndRoles)
{
    ASSERT_EQ(Ki_LanguageSupport.size(), 1u);
    EXPECT_EQ(Ki_LanguageSupport[0], KivLanguage::English);
    auto languages = OrderedAvailableLanguages;
    // Positions are checked before the sort; afterwards the copy can only show that each value
    // from 0 up occurs once.
    EXPECT_EQ(languages[1], KivLanguage::Spanish);
    EXPECT_EQ(languages[8], KivLanguage::Hebrew);
    std::sort(languages.begin(), languages.end());
    for (std::uint32_t i = 0; i < languages.size(); ++i)
        EXPECT_EQ(std::uint32_t(languages[i]), i);

    ASSERT_EQ(Ki_HostMeters.size(), 1u);
    EXPECT_STREQ(Ki_HostMeters[0].name, "Gain Reduction");
    EXPECT_EQ(Ki_HostMeters[0].meterKind, 2);

    // Names run from longest to shortest, and neighbours of equal length may stand in either
    // order.
    for (std::size_t i = 1; i < Ki_PluginSortedNames.size(); ++i)
        EXPECT_LE(std::strlen(Ki_PluginSortedNames[i]), std::strlen(Ki_PluginSortedNames[i - 1])) << i;
    EXPECT_STREQ(Ki_PluginSortedNames.back(), "Q");

    EXPECT_EQ(Ki_AdvPaginator.get(), 43u);
    EXPECT_EQ(Ki_HQModeParam.get(), 44u);
    EXPECT_FALSE(Ki_HostSync_PowerParam.isValid());
    EXPECT_FALSE(Ki_HostSync_TempoParam.isValid());
    EXPECT_FALSE(Ki_HostSync_TransportParam.isValid());
    EXPECT_TRUE(Ki_ColorMaps.empty());
    EXPECT_TRUE(Ki_RuntimeI18NStrings.empty());
}

TEST(KiInterfaceTables, ThemeColoursRoundTripToTheirBytes)
{
    struct Case
    {
        ZYLRGBColor colour;
        int r, g, b;
    };
    const Case cases[] = {
        {Ki_ThemeColor, 210, 45, 114},
        {Ki_ModalBackgroundColor, 126, 27, 69},
        {Ki_WashColor, 247, 247, 247},
        {Ki_ThemeColor_Dark, 168, 36, 91},
        {Ki_ModalBackgroundColor_Dark, 84, 18, 46},
        {Ki_WashColor_Dark, 26, 26, 26},
    };
    // Rounding rather than truncating absorbs float error: 0.17647 x 255 is 44.99985, which must
    // give 45 and not 44. Values outside 0 to 1 are clamped.
    auto toByte = [](float v) { return v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(std::lround(v * 255.0f)); };
    for (const auto& c : cases)
    {
        EXPECT_EQ(toByte(c.colour.red), c.r);
        EXPECT_EQ(toByte(c.colour.green), c.g);
        EXPECT_EQ(toByte(c.colour.blue), c.b);
    }
}
