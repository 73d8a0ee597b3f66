/*
 * Checks the palette as a table from ids to colours. The ids are put in ascending order when it is
 * built, and getColor() and setColor() then find the slot by id. The slots are fixed from then on:
 * an unknown id reads as transparent black and cannot be set.
 */
#include "ui/graphics/KivColorPalette.h"

#include <gtest/gtest.h>

using juce::Colour;
using juce::KivColorPalette;

namespace
{
// Turns the pairs into ids and ARGB words, which compare exactly and print readably.
std::vector<std::pair<int, std::uint32_t>> words(const std::vector<KivColorPalette::ColorPair>& pairs)
{
    std::vector<std::pair<int, std::uint32_t>> out;
    for (const auto& [id, colour] : pairs)
        out.emplace_back(id, colour.getARGB());
    return out;
}
} // namespace

TEST(KivColorPalette, PairsInAnyOrderComeBackAscending)
{
    const KivColorPalette palette({{0x3000009, Colour(0xff000009u)},
                                   {0x3000005, Colour(0xff000005u)},
                                   {0x1000700, Colour(0xff000700u)},
                                   {-4, Colour(0x00000004u)}});
    // The ids compare as signed numbers, so -4 comes before the positive ones.
    EXPECT_EQ(
        words(palette.getAllColors()),
        (std::vector<std::pair<int, std::uint32_t>>{
            {-4, 0x00000004}, {0x1000700, 0xff000700}, {0x3000005, 0xff000005}, {0x3000009, 0xff000009}}));
    EXPECT_EQ(palette.getColor(0x3000005).getARGB(), 0xff000005u);
    EXPECT_EQ(palette.getColor(-4).getARGB(), 0x00000004u);
}

TEST(KivColorPalette, RepeatedIdsKeepOneSlotEachAndTheFirstHoldsTheLastColour)
{
    KivColorPalette palette({{7, Colour(0xff0000a1u)},
                             {3, Colour(0xff0000b2u)},
                             {7, Colour(0xff0000c3u)},
                             {7, Colour(0xff0000d4u)}});
    // Id 7 came three times and keeps three slots. The first takes the last colour given,
    // 0xff0000d4, and the other two are cleared to 0.
    EXPECT_EQ(words(palette.getAllColors()),
              (std::vector<std::pair<int, std::uint32_t>>{{3, 0xff0000b2}, {7, 0xff0000d4}, {7, 0}, {7, 0}}));
    EXPECT_EQ(palette.getColor(7).getARGB(), 0xff0000d4u);
    EXPECT_TRUE(palette.setColor(7, Colour(0xff0000e5u)));
    EXPECT_EQ(words(palette.getAllColors())[1].second, 0xff0000e5u);
    EXPECT_EQ(words(palette.getAllColors())[2].second, 0u);
}

TEST(KivColorPalette, AbsentIdsGiveTransparentBlackAndNeverGrowThePalette)
{
    const KivColorPalette empty;
    EXPECT_EQ(empty.getColor(0).getARGB(), 0u);
    EXPECT_EQ(empty.getColor(0x3000001).getARGB(), 0u);

    KivColorPalette palette({{10, Colour(0xff101010u)}, {20, Colour(0xff202020u)}});
    // Ids just below, between and just above 10 and 20 catch a search that accepts its nearest
    // neighbour.
    for (const int absent : {9, 11, 19, 21, -1})
    {
        EXPECT_EQ(palette.getColor(absent).getARGB(), 0u) << absent;
        EXPECT_FALSE(palette.setColor(absent, Colour(0xffffffffu))) << absent;
    }
    EXPECT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette.getColor(20).getARGB(), 0xff202020u);
}
