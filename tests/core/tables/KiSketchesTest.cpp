/*
 * Verifies the sketch table and the glyph outlines held as JSON text in row 3. Row positions are
 * checked against the pane rectangle and page stride of the interface tables, so a layout change
 * there can fail here. The glyph tests split each outline into letters and numbers: one counts
 * contours, the other compares the command structure across values and bounds the coordinates. The
 * last test also prints sizes, which do not affect the result.
 */
#include "core/tables/KiSketches.h"
#include "core/tables/KiInterfaceTables.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

TEST(KiSketches, FourteenRowsKeyedByTheirIds)
{
    ASSERT_EQ(Ki_Sketches.size(), 14u);
    // The walk must give 0 to 13 in rising order without gaps, which makes 14 the first missing
    // key.
    std::int32_t expected = 0;
    for (const auto& [key, row] : Ki_Sketches)
    {
        EXPECT_EQ(key, expected++);
        EXPECT_EQ(row.id, key);
        EXPECT_TRUE(row.colorLists.empty());
    }
    EXPECT_THROW((void)Ki_Sketches.at(14), std::out_of_range);
}

TEST(KiSketches, PanesPagesAndMetering)
{
    // Compared in both directions below: a listed row must need metering and an unlisted one must
    // not.
    const std::set<std::int32_t> metered{0, 1, 2, 4, 6, 8, 10, 13};
    for (const auto& [id, row] : Ki_Sketches)
    {
        if (row.pane == Ki_SketchPaneAdvanced)
        {
            EXPECT_NE(row.advancedOnly, 0) << id;
            EXPECT_GE(row.advancedPage, 0) << id;
            EXPECT_LE(row.advancedPage, 2) << id;
            // Advanced pages lie side by side, one stride apart. Page 0 starts at 466, so page 1
            // starts at 466 + 364 = 830 and page 2 at 1194; a row must fit within its own page's
            // width.
            EXPECT_GE(row.bounds.x, Ki_Adv.x + Ki_AdvPageStride * float(row.advancedPage)) << id;
            EXPECT_LE(row.bounds.x + row.bounds.width,
                      Ki_Adv.x + Ki_AdvPageStride * float(row.advancedPage) + Ki_Adv.width)
                << id;
        }
        else
        {
            EXPECT_EQ(row.advancedOnly, 0) << id;
            // -1 marks a row that belongs to no advanced page, since 0 is a real page.
            EXPECT_EQ(row.advancedPage, -1) << id;
        }
        EXPECT_EQ(row.needsMetering != 0, metered.count(id) == 1) << id;
        // A row without a parameter must hold id 0, but 0 is also a valid parameter id. Readers
        // therefore have to test hasParameter and not the id.
        EXPECT_EQ(row.hasParameter || row.parameterId == 0, true) << id;
    }
    // Trim lines and displays start their pages; page 2 lies between 1194 and 1554.
    EXPECT_EQ(Ki_Sketches.at(5).bounds.x, 466.0f);
    EXPECT_EQ(Ki_Sketches.at(9).bounds.x, 830.0f);
    EXPECT_EQ(Ki_Sketches.at(10).bounds.x, 830.0f);
    EXPECT_EQ(Ki_Sketches.at(4).pane, Ki_SketchPaneSidebar);
    EXPECT_EQ(Ki_Sketches.at(3).darkColor, ZYLRGBColor::fromBytes(116, 74, 62));
    EXPECT_EQ(Ki_Sketches.at(7).parameterId, 32);
    EXPECT_FALSE(Ki_Sketches.at(12).hasParameter);
}

TEST(KiSketches, OnlyTheFilterDisplaysHaveAnchorsAndParameterLists)
{
    for (const auto& [id, row] : Ki_Sketches)
    {
        const bool display = id == 6 || id == 10;
        // Rows without an anchor must hold an empty string, not null, because a std::string cannot
        // be built from a null pointer.
        EXPECT_EQ(std::string(row.manualAnchor).empty(), !display) << id;
        EXPECT_EQ(row.parameterIds.size(), display ? 7u : 0u) << id;
        EXPECT_EQ(row.glyphData.empty(), id != 3) << id;
    }
    // The order is part of the check: 27 comes before 25 and 26. The list for row 10 is the same
    // sequence raised by 10.
    EXPECT_EQ(Ki_Sketches.at(6).parameterIds, (std::vector<std::uint32_t>{27, 25, 26, 28, 29, 30, 31}));
    EXPECT_EQ(Ki_Sketches.at(10).parameterIds, (std::vector<std::uint32_t>{37, 35, 36, 38, 39, 40, 41}));
    EXPECT_STREQ(Ki_Sketches.at(6).manualAnchor, "section-LadderFilter");
}

TEST(KiSketches, GlyphDataHasTheContourCountsAtEveryValue)
{
    const auto glyphs = nlohmann::json::parse(Ki_Sketches.at(3).glyphData);
    ASSERT_TRUE(glyphs.is_object());
    const std::pair<const char*, int> words[] = {{"2", 4}, {"7", 5}, {"13", 8}};
    EXPECT_EQ(glyphs.size(), 3u);
    for (const auto& [key, contours] : words)
    {
        // A const JSON object requires the key to exist when indexed with [], so a missing key has
        // to stop the test before the lookup.
        ASSERT_TRUE(glyphs.contains(key)) << key;
        const auto& outlines = glyphs[key];
        EXPECT_EQ(outlines.size(), 3u);
        for (const char* value : {"0", "100", "200"})
        {
            ASSERT_TRUE(outlines.contains(value)) << key << "/" << value;
            std::istringstream tokens(outlines[value].get<std::string>());
            std::string token;
            int moves = 0, closes = 0;
            while (tokens >> token)
            {
                // Each contour opens with one m and closes with one z, so both totals must equal
                // the contour count listed beside the key.
                moves += token == "m";
                closes += token == "z";
                if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0])))
                {
                    EXPECT_NE(std::string("mlcz").find(token), std::string::npos) << token;
                }
            }
            EXPECT_EQ(moves, contours) << key << "/" << value;
            EXPECT_EQ(closes, contours) << key << "/" << value;
        }
    }
}

TEST(KiSketches, EmptyHeadsUpDisplayAndFilterGroups)
{
    EXPECT_TRUE(Ki_HUD.cells.empty());
    EXPECT_EQ(Ki_HUD.bounds, (KiRect{0, 0, 0, 0}));

    using namespace ZYL0717Sketch;
    // The emphasis ids are the filter ids plus 10 in the same groups, for example 25 to 35 and 32
    // to 42. ExtraControl breaks the pattern with 58 and 59, so it cannot be derived that way.
    EXPECT_EQ(filterPids.at(LowBand), (std::vector<std::uint32_t>{25, 26, 27}));
    EXPECT_EQ(filterPids.at(HighBand), (std::vector<std::uint32_t>{28, 29, 30}));
    EXPECT_EQ(filterPids.at(Tilt), (std::vector<std::uint32_t>{24}));
    EXPECT_EQ(filterPids.at(Trim), (std::vector<std::uint32_t>{32}));
    EXPECT_EQ(filterPids.at(Scale), (std::vector<std::uint32_t>{31}));
    EXPECT_EQ(filterPids.at(ExtraControl), (std::vector<std::uint32_t>{58}));
    EXPECT_EQ(emphasisPids.at(LowBand), (std::vector<std::uint32_t>{35, 36, 37}));
    EXPECT_EQ(emphasisPids.at(HighBand), (std::vector<std::uint32_t>{38, 39, 40}));
    EXPECT_EQ(emphasisPids.at(Tilt), (std::vector<std::uint32_t>{34}));
    EXPECT_EQ(emphasisPids.at(Trim), (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(emphasisPids.at(Scale), (std::vector<std::uint32_t>{41}));
    EXPECT_EQ(emphasisPids.at(ExtraControl), (std::vector<std::uint32_t>{59}));
}

TEST(KiSketches, GlyphWordsShareTheirStructureAndStayInThePane)
{
    const auto glyphs = nlohmann::json::parse(Ki_Sketches.at(3).glyphData);
    struct Box
    {
        // The limits start inverted so that the first coordinate replaces both ends.
        float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    };
    std::vector<Box> boxes;
    for (const char* key : {"2", "7", "13"})
    {
        std::vector<std::string> firstShape;
        // One box gathers all three values of a word, so the final comparison covers its full
        // extent.
        Box box;
        for (const char* value : {"0", "100", "200"})
        {
            std::istringstream tokens(glyphs[key][value].get<std::string>());
            std::string token, command;
            std::vector<std::string> shape; // each command with its count of numbers
            int run = 0, commands = 0, numbers = 0;
            // Finishes the current command: "m 10 20 l 30 40 z" yields m2, l2, z0. It runs at each
            // letter and once more after the loop, because no letter follows the last command. The
            // empty check covers the call made before the first command.
            auto endRun = [&] {
                if (!command.empty())
                    shape.push_back(command + std::to_string(run));
                // A cubic segment takes three points, or six numbers, so a run of 12 is two
                // segments. The limit of 300 allows fifty segments in one command.
                EXPECT_TRUE(command != "c" || (run <= 300 && run % 6 == 0)) << key << "/" << value << " " << run;
            };
            while (tokens >> token)
            {
                // A minus sign is not a letter, so a negative number goes on to be parsed and
                // fails the lower bound.
                if (std::isalpha(static_cast<unsigned char>(token[0])))
                {
                    endRun();
                    command = token;
                    run = 0;
                    ++commands;
                    continue;
                }
                const auto point = token.find('.');
                // At most two decimals are allowed: "12.25" leaves 5 - 2 - 1 = 2 and passes, while
                // "1.125" leaves 3 and fails.
                ASSERT_TRUE(point == std::string::npos || token.size() - point - 1 <= 2) << token;
                const float v = std::stof(token);
                // Numbers alternate x and y, and the count restarts at each command, so an even
                // position is an x.
                const bool isX = run % 2 == 0;
                EXPECT_GE(v, 0.0f) << token;
                EXPECT_LE(v, isX ? 404.0f : 376.0f) << token;
                if (isX)
                {
                    box.left = std::min(box.left, v);
                    box.right = std::max(box.right, v);
                }
                else
                {
                    box.top = std::min(box.top, v);
                    box.bottom = std::max(box.bottom, v);
                }
                ++run;
                ++numbers;
            }
            endRun();
            // The first value sets the reference; the others may move points but must keep the
            // same commands with the same number counts.
            if (firstShape.empty())
            {
                firstShape = shape;
                std::printf("word %s: %d commands, %d numbers\n", key, commands, numbers);
            }
            else
                EXPECT_EQ(shape, firstShape) << key << "/" << value;
        }
        boxes.push_back(box);
    }
    // y grows downwards, so each word's largest y must be strictly less than the next word's
    // smallest. Curve control points count towards these limits as well.
    for (std::size_t i = 1; i < boxes.size(); ++i)
        EXPECT_LT(boxes[i - 1].bottom, boxes[i].top) << "word " << i << " lies below the one before";
    std::printf("glyph document: %zu bytes\n", Ki_Sketches.at(3).glyphData.size());
}
