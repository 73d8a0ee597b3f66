// Text helpers and the display scale rule.
#include "ui/controls/KivHelpers.h"

#include <gtest/gtest.h>

using namespace juce;

// Matching is exact, so case and a trailing space both count: "Hz" becomes one glyph while "hz"
// and "Hz " come back as they went in.
TEST(KivHelpersTest, UnitTextsMapToTheirSymbolGlyphsAndEverythingElseComesBack)
{
    const struct
    {
        const char* text;
        juce_wchar glyph; // 0: comes back unchanged
    } cases[] = {
        {"dB/Oct", 0xE800}, {"kHz", 0xE801}, {"Hz", 0xE802}, {"dB", 0xE803}, {"BPM", 0xE808},
        {"s", 0xE805},      {"ms", 0xE806},  {"x", 0xE809},  {"#", 0x266F}, {"b", 0x266D},
        {"B", 0},           {"Hz ", 0},      {"hz", 0},      {"HZ", 0},     {"%", 0},
        {"", 0},            {"dB/oct", 0},   {"bpm", 0},     {"S", 0},      {"X", 0},
    };
    for (const auto& row : cases)
    {
        const auto result = KivHelpers::lookupSymbolEquivalentForString(String::fromUTF8(row.text));
        if (row.glyph == 0)
            EXPECT_EQ(result, String::fromUTF8(row.text)) << "'" << row.text << "'";
        else
        {
            // A wrong length ends the whole test here, so the glyph comparison below only runs on
            // a one-character result.
            ASSERT_EQ(result.length(), 1) << row.text;
            EXPECT_EQ(result[0], row.glyph) << row.text;
        }
    }
    // Nothing in the table stands on the glyph that BPM once had.
    EXPECT_NE(KivHelpers::lookupSymbolEquivalentForString("BPM")[0], juce_wchar(0xE804));
}

TEST(KivHelpersTest, CurlyQuotesWrapTheTextAndStandAloneAroundNothing)
{
    const auto empty = KivHelpers::wrapWithCurlyQuotes({});
    ASSERT_EQ(empty.length(), 2);
    EXPECT_EQ(empty[0], juce_wchar(0x201C));
    EXPECT_EQ(empty[1], juce_wchar(0x201D));
    // The escapes are the UTF-8 bytes of U+201C and U+201D. The first run ends at 9C because W is
    // not a hex digit.
    EXPECT_EQ(KivHelpers::wrapWithCurlyQuotes("Warm Tape").toStdString(), "\xE2\x80\x9CWarm Tape\xE2\x80\x9D");
}

// The same letter has different byte lengths on the two sides: U+00E9 is C3 A9 in UTF-8 but the
// single byte E9 in Latin-1, so comparing raw bytes would fail the "caf\xe9" row.
TEST(KivHelpersTest, ATextEqualsLatin1BytesOnlyWhenEveryCodePointMatches)
{
    const struct
    {
        const char* text; // UTF-8
        const char* latin1;
        bool equal;
    } cases[] = {
        {"Drive", "Drive", true},   {"Driv", "Drive", false}, {"Drive!", "Drive", false},
        {"", nullptr, true},        {"x", nullptr, false},    {"caf\xc3\xa9", "caf\xe9", true},
        {"cafe", "caf\xe9", false}, {"caf\xc3\xa9", "cafe", false},
    };
    for (const auto& k : cases)
    {
        const auto text = String::fromUTF8(k.text);
        EXPECT_EQ(KivHelpers::equalsLatin1Text(text, k.latin1), k.equal) << k.text;
        // The direct comparison must agree with converting first and comparing afterwards, also
        // for a null pointer, which has to match the empty text and nothing else.
        EXPECT_EQ(KivHelpers::equalsLatin1Text(text, k.latin1), text == KivHelpers::latin1Text(k.latin1)) << k.text;
    }
}

TEST(KivHelpersTest, TheDisplayShowingMostOfTheBoundsGivesTheScale)
{
    using Area = KivHelpers::DisplayArea;
    // The displays meet at x = 1000. Bounds from 900 to 1050 show 100 columns on the first and 50
    // on the second, giving 1.0; from 950 to 1100 the shares swap, giving 2.0.
    const std::vector<Area> sideBySide{{{0, 0, 1000, 800}, 1.0}, {{1000, 0, 1000, 800}, 2.0}};
    const struct
    {
        const char* what;
        Rectangle<int> bounds;
        std::vector<Area> displays;
        float scale;
    } cases[] = {
        {"inside the first", {100, 100, 200, 100}, sideBySide, 1.0f},
        {"inside the second", {1100, 100, 200, 100}, sideBySide, 2.0f},
        {"straddling, more on the first", {900, 100, 150, 100}, sideBySide, 1.0f},
        {"straddling, more on the second", {950, 100, 150, 100}, sideBySide, 2.0f},
        {"exact tie: the later display", {900, 100, 200, 100}, sideBySide, 2.0f},
        {"exact tie, order swapped", {900, 100, 200, 100}, {sideBySide[1], sideBySide[0]}, 1.0f},
        {"no overlap: the last display", {5000, 5000, 10, 10}, {sideBySide[1], sideBySide[0]}, 1.0f},
        {"empty bounds: the last display", {10, 10, 0, 0}, {{{0, 0, 5, 5}, 1.5}, {{0, 0, 5, 5}, 3.0}}, 3.0f},
        {"no displays", {0, 0, 10, 10}, {}, 0.0f},
    };
    // Ties go to the later list entry, not to a position on the desktop. Bounds that are empty or
    // overlap nothing tie at zero area everywhere, so the last entry wins there too.
    for (const auto& row : cases)
        EXPECT_EQ(KivHelpers::getScaleForBounds(row.bounds, row.displays), row.scale) << row.what;
    // A null component gives the same 0 as an empty display list.
    EXPECT_EQ(KivHelpers::getScaleForComponent(nullptr), 0.0f);
}
