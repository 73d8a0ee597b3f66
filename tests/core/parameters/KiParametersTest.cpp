// The description records: names, flags, discrete values, geometry, colours, dimming and marks.
#include "core/parameters/KiParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace
{
// Takes a plain function pointer, so the lambdas passed in must not capture anything. Returns the
// rows' own index members, not their positions in the table.
std::set<std::uint32_t> idsWhere(bool (*predicate)(const KiParameter&))
{
    std::set<std::uint32_t> ids;
    for (const auto& p : Ki_Parameters)
        if (predicate(p))
            ids.insert(p.index);
    return ids;
}

// Keeps letters and digits only: "Ripple/Wow On/Off" becomes "RippleWowOnOff". The two sets drop
// duplicates, so a size of 57 proves that full names and first short ids are unique.
TEST(KiParameters, HostNamesAreTheNamesWithoutBlanksAndPunctuation)
{
    std::set<std::string> names, firstShortIds;
    for (const auto& p : Ki_Parameters)
    {
        std::string stripped;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (const char* c = p.name; *c != '\0'; ++c)
            if (std::isalnum((unsigned char)*c))
                stripped += *c;
        EXPECT_EQ(stripped, p.hostName) << "id " << p.index;
        names.insert(p.name);
        firstShortIds.insert(p.shortIds.at(0));
    }
    EXPECT_EQ(names.size(), 57u);
    EXPECT_EQ(firstShortIds.size(), 57u);
    EXPECT_STREQ(Ki_Parameters[0].name, "Master On/Off");
    EXPECT_STREQ(Ki_Parameters[21].name, "Ripple/Wow On/Off");
    EXPECT_STREQ(Ki_Parameters[56].name, "Tube Ripple Filter");
}

// A row has one short id, plus a second if it is listed here: the count gives 0 or 1, and 1 is
// added. Second ids are not unique, as "frl" stands on both 25 and 28.
TEST(KiParameters, SecondShortIdsOnTheirRows)
{
    const std::pair<std::uint32_t, const char*> second[] = {
        {24, "tl"}, {25, "frl"}, {27, "fcl"}, {28, "frl"}, {30, "fch"}};
    for (const auto& p : Ki_Parameters)
        EXPECT_EQ(p.shortIds.size(), std::count_if(std::begin(second), std::end(second),
                                                   [&](auto& s) { return s.first == p.index; }) +
                                         1u)
            << "id " << p.index;
    for (const auto& [id, text] : second)
        EXPECT_STREQ(Ki_Parameters[id].shortIds.at(1), text);
}

// Pins the value these members have when a row leaves them out. A row that starts to use one fails
// here and needs a test of its own.
TEST(KiParameters, MembersThatNoRowSets)
{
    for (const auto& p : Ki_Parameters)
    {
        SCOPED_TRACE("id " + std::to_string(p.index));
        EXPECT_EQ(p.sendsPreviousValue, 0u);
        EXPECT_EQ(p.tapTempoScale, 0.0f);
        EXPECT_FALSE(p.inverted);
        EXPECT_FALSE(p.secondaryColor.isValid());
        EXPECT_EQ(p.keptAboveParameter, -1);
        EXPECT_EQ(p.keptBelowParameter, -1);
        EXPECT_EQ(p.relationFactor, -1.0f);
        EXPECT_TRUE(p.exclusiveParameters.empty() && p.metaTargets.empty() && p.metaTargetsByValue.empty());
        EXPECT_TRUE(p.translatedValueStrings.empty() && p.specialValueTexts.empty());
        EXPECT_TRUE(p.shownByValue.empty() && p.hiddenByValue.empty());
        EXPECT_FALSE(p.metaPartner.isValid());
        EXPECT_TRUE(p.metaPartnerTargets.empty() && p.valueMapsByChannelLayout.empty());
        EXPECT_TRUE(p.textInputValues.empty() && p.textInputPatterns.empty());
        EXPECT_FALSE(p.urlCondition.set);
        // Row 48 is the one exception: it alone must have entries by channel layout.
        EXPECT_EQ(p.valueByChannelLayout.empty(), p.index != 48);
    }
    EXPECT_EQ(Ki_Parameters[48].valueByChannelLayout.at(1).at(0), 0.0f);
}

TEST(KiParameters, FlagRowsAndFrequencySnapValues)
{
    EXPECT_EQ(idsWhere([](auto& p) { return p.frequencyScale == 1; }),
              (std::set<std::uint32_t>{25, 28, 35, 38}));
    EXPECT_EQ(idsWhere([](auto& p) { return p.frequencyScale == 4; }), (std::set<std::uint32_t>{45, 54}));
    EXPECT_EQ(idsWhere([](auto& p) { return p.oneDecimalBelowTen; }),
              (std::set<std::uint32_t>{15, 45, 50, 54}));
    EXPECT_EQ(idsWhere([](auto& p) { return p.dimRule == 1; }),
              (std::set<std::uint32_t>{16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(idsWhere([](auto& p) { return p.tintChoiceDrawings; }),
              (std::set<std::uint32_t>{3, 6, 8, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 47, 55, 56}));
    // The same four rows as those with frequency scale 1, so the two settings have to change
    // together.
    EXPECT_EQ(idsWhere([](auto& p) { return !p.snapValues.empty(); }),
              (std::set<std::uint32_t>{25, 28, 35, 38}));

    // The values run three to the octave: from index 8 (125) to index 23 (4000) there are 15 steps
    // for five doublings. Sorting is part of the rule.
    const auto& snaps = Ki_Parameters[25].snapValues;
    ASSERT_EQ(snaps.size(), 31u);
    EXPECT_TRUE(std::is_sorted(snaps.begin(), snaps.end()));
    EXPECT_EQ(snaps.front(), 20.0f);
    EXPECT_EQ(snaps[2], 31.0f);
    EXPECT_EQ(snaps[8], 125.0f);
    EXPECT_EQ(snaps[23], 4000.0f);
    EXPECT_EQ(snaps.back(), 20000.0f);
}

TEST(KiParameters, DiscreteValuesTextsTooltipsAndExclusions)
{
    for (const auto& p : Ki_Parameters)
    {
        SCOPED_TRACE("id " + std::to_string(p.index));
        // A row without value texts must not have tooltips, rectangles or exclusions either, since
        // those belong to single values.
        if (p.valueStrings.empty())
        {
            EXPECT_TRUE(p.valueTooltips.empty() && p.valueRects.empty() && p.excludedValues.empty());
            continue;
        }
        EXPECT_EQ(p.valueRects.size(), p.valueStrings.size());
        // Exclusion flags are optional, but where present there is one for each value, so they can
        // be indexed by it.
        if (!p.excludedValues.empty())
        {
            EXPECT_EQ(p.excludedValues.size(), p.valueStrings.size());
        }
        // Tooltips may stop early: the tube row has 32 values but only 9 tooltips, as its reserved
        // values have none.
        EXPECT_LE(p.valueTooltips.size(), p.valueStrings.size());
        // Every tooltip is "<name>: ...".
        for (const char* tip : p.valueTooltips)
            EXPECT_EQ(std::string(tip).rfind(std::string(p.name) + ": ", 0), 0u) << tip;
    }

    // Values 0 to 8 can be chosen and 9 to 31 are excluded placeholders. Value v is named
    // "Reserved" with the number v - 8, so 31 gives 23.
    const auto& tube = Ki_Parameters[3];
    ASSERT_EQ(tube.valueStrings.size(), 32u);
    EXPECT_STREQ(tube.valueStrings[3], "6L6 Lo");
    EXPECT_STREQ(tube.valueStrings[8], "12AX7");
    EXPECT_STREQ(tube.valueStrings[9], "Reserved 1");
    EXPECT_STREQ(tube.valueStrings[31], "Reserved 23");
    EXPECT_EQ(tube.valueTooltips.size(), 9u);
    EXPECT_STREQ(tube.valueTooltips[8], "Tube Mode: 12AX7 Preamp");
    for (std::size_t v = 0; v < 32; ++v)
        EXPECT_EQ(tube.excludedValues[v], v >= 9) << v;

    // Built like the tube row, but the placeholders start at 7, so value v carries the number v -
    // 6 and 31 gives 25.
    const auto& tape = Ki_Parameters[8];
    ASSERT_EQ(tape.valueStrings.size(), 32u);
    EXPECT_STREQ(tape.valueStrings[6], "C90 Toy");
    EXPECT_STREQ(tape.valueStrings[7], "Reserved 1");
    EXPECT_STREQ(tape.valueStrings[31], "Reserved 25");
    EXPECT_STREQ(tape.valueTooltips[1], "Tape Mode: 7.5 IPS");
    for (std::size_t v = 0; v < 32; ++v)
        EXPECT_EQ(tape.excludedValues[v], v >= 7) << v;

    // On/off rows keep no exclusion flags; the other choice rows have them all clear.
    EXPECT_TRUE(Ki_Parameters[0].excludedValues.empty());
    EXPECT_EQ(Ki_Parameters[14].excludedValues, std::vector<bool>(4, false));
    EXPECT_STREQ(Ki_Parameters[14].valueStrings[3], "SAT");
    EXPECT_STREQ(Ki_Parameters[47].valueTooltips[0], "Tape Wow Speed Adjustment Mode: Wow + IPS");
}

TEST(KiParameters, ChoiceRectanglesSitOnTheControlsActiveArea)
{
    for (const auto& p : Ki_Parameters)
    {
        if (p.valueRects.empty() || p.index == 43)
            continue;
        // The active area is relative to the control's bounds, while choice rectangles are
        // absolute, so the origins are added. With the geometry of id 0, 409 + 3 and 221 + 3 give
        // 412, 224 and a size of 46 by 46.
        const KiRect expected{p.bounds.x + p.activeArea.x, p.bounds.y + p.activeArea.y, p.activeArea.width,
                              p.activeArea.height};
        for (const auto& r : p.valueRects)
            EXPECT_EQ(r, expected) << "id " << p.index;
    }
    // The page selector's three choices have three widths, all inside the control.
    const auto& page = Ki_Parameters[43];
    // The choices stand in one row with gaps of 3: the first ends at 472 + 87 = 559 and the second
    // starts at 562, which ends at 627 before the third at 630.
    ASSERT_EQ(page.valueRects.size(), 3u);
    EXPECT_EQ(page.valueRects[0], (KiRect{472, 380, 87, 20}));
    EXPECT_EQ(page.valueRects[1], (KiRect{562, 380, 65, 20}));
    EXPECT_EQ(page.valueRects[2], (KiRect{630, 380, 50, 20}));
}

TEST(KiParameters, EmphasisPageMirrorsTheFilterPage)
{
    // Ids 34..42 lie 364 units right of ids 24..32, with the same sizes, areas and kinds.
    for (std::uint32_t id = 24; id <= 32; ++id)
    {
        // The partner's id is 10 higher. Colours are not compared, so the two sections may differ
        // in them.
        const auto& filter = Ki_Parameters[id];
        const auto& emphasis = Ki_Parameters[id + 10];
        SCOPED_TRACE("id " + std::to_string(id));
        EXPECT_EQ(emphasis.bounds, (KiRect{filter.bounds.x + 364, filter.bounds.y, filter.bounds.width,
                                           filter.bounds.height}));
        EXPECT_EQ(emphasis.activeArea, filter.activeArea);
        EXPECT_EQ(emphasis.cornerRadius, filter.cornerRadius);
        EXPECT_EQ(emphasis.thumbLength, filter.thumbLength);
        EXPECT_EQ(emphasis.horizontal, filter.horizontal);
        EXPECT_EQ(emphasis.controlKind, filter.controlKind);
        EXPECT_EQ(emphasis.valueMarks, filter.valueMarks);
        EXPECT_EQ(emphasis.stepCount, filter.stepCount);
    }
    // Ids 25..31 and 35..41 share one rectangle per section.
    for (std::uint32_t id = 26; id <= 31; ++id)
    {
        EXPECT_EQ(Ki_Parameters[id].bounds, Ki_Parameters[25].bounds);
        EXPECT_EQ(Ki_Parameters[id + 10].bounds, Ki_Parameters[35].bounds);
    }
    // The choices lie on top of each other, so a position inside the rectangle does not tell which
    // one is meant.
    EXPECT_EQ(Ki_Parameters[31].valueRects[0], Ki_Parameters[31].valueRects[2]);
}

TEST(KiParameters, GeometryAndColoursOfSampleRows)
{
    const auto& power = Ki_Parameters[0];
    EXPECT_EQ(power.bounds, (KiRect{409, 221, 52, 52}));
    EXPECT_EQ(power.activeArea, (KiRect{3, 3, 46, 46}));
    // Half of the active area's 46, which makes the power button a full circle.
    EXPECT_EQ(power.cornerRadius, 23.0f);
    EXPECT_EQ(power.thumbLength, 46u);
    EXPECT_EQ(power.color, (ZYLRGBColor{1.0f, 1.0f, 1.0f}));

    const auto& drive = Ki_Parameters[1];
    EXPECT_FALSE(drive.horizontal);
    EXPECT_EQ(drive.color, (ZYLRGBColor{210 / 255.0f, 45 / 255.0f, 114 / 255.0f}));
    EXPECT_EQ(drive.darkColor, ZYLRGBColor::fromBytes(185, 70, 118));
    // Held in an optional wrapper, hence get(); other rows may have no secondary colour at all.
    EXPECT_EQ(drive.darkSecondaryColor.get(), ZYLRGBColor::fromBytes(206, 126, 159));

    EXPECT_EQ(Ki_Parameters[36].color, ZYLRGBColor::fromBytes(31, 45, 173));
    EXPECT_EQ(Ki_Parameters[36].darkColor, ZYLRGBColor::fromBytes(147, 156, 236));
    EXPECT_EQ(Ki_Parameters[54].bounds, (KiRect{63, 253, 127, 31}));
    EXPECT_EQ(Ki_Parameters[54].activeArea, (KiRect{20, 0, 95, 31}));
    EXPECT_EQ(Ki_Parameters[32].horizontal, false);
    EXPECT_EQ(Ki_Parameters[42].horizontal, false);
    EXPECT_EQ(Ki_Parameters[11].horizontal, false);
    EXPECT_EQ(Ki_Parameters[11].thumbLength, 50u);

    // Without secondary colours, role 1 is the primary colour in both modes.
    for (const auto* p : {&Ki_Parameters[0], &Ki_Parameters[26]})
    {
        EXPECT_EQ(p->colorFor(false, 1), p->color);
        EXPECT_EQ(p->colorFor(true, 1), p->darkColor);
    }
    // The first argument selects dark mode, the second the role. This row has a secondary colour
    // for dark mode only, so role 1 gives that one in dark mode and falls back to the primary
    // colour in light mode.
    EXPECT_EQ(drive.colorFor(true, 1), drive.darkSecondaryColor.get());
    EXPECT_EQ(drive.colorFor(false, 1), drive.color);
    EXPECT_EQ(drive.colorFor(true, 0), drive.darkColor);
}

TEST(KiParameters, DimmingListsAgree)
{
    std::set<std::uint32_t> master(Ki_Parameters[0].dimmedParameters.begin(),
                                   Ki_Parameters[0].dimmedParameters.end());
    // The set drops duplicates, so 56 entries without id 0 mean that the master switch dims every
    // other row once and never itself.
    EXPECT_EQ(master.size(), 56u);
    EXPECT_EQ(master.count(0), 0u);
    EXPECT_EQ(Ki_Parameters[0].dimsByValue.at(0.0f).size(), 56u);

    for (const auto& p : Ki_Parameters)
    {
        SCOPED_TRACE("id " + std::to_string(p.index));
        // The same ids are kept twice, by value and as a flat list. Multisets ignore the order,
        // which does differ, but still notice an id listed twice on one side only.
        std::multiset<std::uint32_t> fromMap, walked(p.dimmedParameters.begin(), p.dimmedParameters.end());
        for (const auto& [value, ids] : p.dimsByValue)
        {
            // Dimming is tied to the value 0 alone; another key in a row's map fails here.
            EXPECT_EQ(value, 0.0f);
            fromMap.insert(ids.begin(), ids.end());
        }
        EXPECT_EQ(fromMap, walked);
    }
    // The order within the flat list is pinned too. It is neither sorted nor the same as in the
    // map: row 54 has 21, 55, 56 there and 21, 56, 55 here.
    EXPECT_EQ(Ki_Parameters[18].dimmedParameters, (std::vector<std::uint32_t>{13, 12, 14}));
    EXPECT_EQ(Ki_Parameters[54].dimsByValue.at(0.0f), (std::vector<std::uint32_t>{21, 55, 56}));
    EXPECT_EQ(Ki_Parameters[54].dimmedParameters, (std::vector<std::uint32_t>{21, 56, 55}));
    EXPECT_EQ(idsWhere([](auto& p) { return !p.dimsByValue.empty(); }).size(), 28u);
}

TEST(KiParameters, SliderMarks)
{
    for (const auto& p : Ki_Parameters)
        for (const auto& mark : p.valueMarks)
        {
            EXPECT_EQ(p.controlKind, 0u) << "id " << p.index;
            // Each mark is 16 units long. The tolerance is needed because some ends are rounded
            // thirds, such as 237.3333.
            EXPECT_NEAR(mark.to - mark.from, 16.0f, 1e-4f) << "id " << p.index;
            EXPECT_GE(mark.value, p.minValue) << "id " << p.index;
            EXPECT_LE(mark.value, p.maxValue) << "id " << p.index;
        }
    const auto& drive = Ki_Parameters[1];
    ASSERT_EQ(drive.valueMarks.size(), 9u);
    // Positions shrink as values grow: -100 is centred at 243 and 75 at 46.125, which is 1.125
    // units per step of 1.
    EXPECT_EQ(drive.valueMarks[0], (KiValueMark{-100, 235, 251}));
    EXPECT_EQ(drive.valueMarks[8], (KiValueMark{75, 38.125f, 54.125f}));
    EXPECT_EQ(Ki_Parameters[32].valueMarks[3], (KiValueMark{-12, 237.3333f, 253.3333f}));
    EXPECT_EQ(Ki_Parameters[54].valueMarks[0], (KiValueMark{10, 59.5f, 75.5f}));

    // A press exactly on a mark's from or to selects nothing.
    EXPECT_FALSE(drive.markValueAt(235.0f).isValid());
    EXPECT_FALSE(drive.markValueAt(251.0f).isValid());
    EXPECT_EQ(drive.markValueAt(240.0f).get(), -100.0f);
    // On the same scale 0 is centred at 130.5, so its mark runs from 122.5 to 138.5 and 130 falls
    // inside.
    EXPECT_EQ(drive.markValueAt(130.0f).get(), 0.0f);
}

// A copy must own its lists. If it shared them with the table, the changes made here would show up
// in row 3 for every later reader.
TEST(KiParameters, RecordsCopyDeeply)
{
    KiParameter copy = Ki_Parameters[3];
    copy.valueStrings[0] = "changed";
    copy.excludedValues[0] = true;
    EXPECT_STREQ(Ki_Parameters[3].valueStrings[0], "5751 Lo");
    EXPECT_FALSE(Ki_Parameters[3].excludedValues[0]);
    // Self-assignment must leave the lists as they are instead of emptying them before the copy.
    copy = copy;
    EXPECT_STREQ(copy.valueStrings[0], "changed");
}
} // namespace
