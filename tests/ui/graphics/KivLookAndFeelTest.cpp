/*
 * Pins the look-and-feel's colours and fonts to literal tables. The palette is tested as a shared
 * colour set plus a light or a dark one, and a change of appearance must reach both the palette
 * and the framework's own colour table. Fonts are chosen either from a control's record or from
 * the first character of a text. Theme colours come from the parameter table, by control and
 * appearance. The shared wrapper makes this look-and-feel the framework's default for as long as
 * it is held.
 */
#include "ui/graphics/KivLookAndFeel.h"

#include "ui/controls/KivControl.h"

#include <gtest/gtest.h>

using namespace juce;
using DarkMode = KivUserPrefs::DarkMode;
using Words = std::vector<std::pair<int, std::uint32_t>>;

namespace
{

/** A control of the plainest kind with a host parameter of its own, at the record's default. */
struct BoundControl
{
    struct Kind : KivControl
    {
        Kind(KivAudioParameter& p, std::uint32_t id) : KivControl(p, id, {}) {}
    };
    // The parameter is declared before the control and so is made first and destroyed last, which
    // matters because the control is given a reference to it. The id must be an index into
    // Ki_Parameters.
    explicit BoundControl(std::uint32_t id) : parameter(id, Ki_Parameters[id].defaultValue), control(parameter, id) {}
    KivAudioParameter parameter;
    Kind control;
};
Words words(const std::vector<KivColorPalette::ColorPair>& pairs)
{
    Words out;
    for (const auto& [id, colour] : pairs)
        out.emplace_back(id, colour.getARGB());
    return out;
}

// The palette holds its pairs by ascending id, so an expected list in set order has to be sorted
// before the two compare.
Words sorted(Words w)
{
    std::stable_sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return w;
}

// The colour sets in their order, as ids and ARGB words.
const Words shared{
    {0x3000001, 0xffd22d72}, {0x3000002, 0xff7e1b45}, {0x3000003, 0xf2ffffff},
    {0x3000004, 0xbfffffff}, {0x1006502, 0xffffffff}, {0x1000205, 0xffdb578e},
    {0x1000206, 0xffffffff}, {0x1000201, 0xffffffff}, {0x1000202, 0x6642a1c7},
};
// The light and dark sets name the same 15 ids in the same order, none of them in the shared set.
// So a switch overwrites each of them and leaves no colour of the other appearance behind, and 9 +
// 15 gives the 24 entries.
const Words light{
    {0x3000005, 0xd9000000}, {0x3000006, 0xfff2f2f2}, {0x300000b, 0xfff7f7f7}, {0x3000007, 0x8cff99c4},
    {0x3000008, 0xfff2f2f2}, {0x3000009, 0xfff2f2f2}, {0x300000a, 0xffb8b8b8}, {0x1000600, 0xd9000000},
    {0x1000800, 0xd9000000}, {0x1000900, 0x4c3388ff}, {0x1000700, 0xfff2f2f2}, {0x1001b00, 0xfff2f2f2},
    {0x1001c00, 0xd9000000}, {0x1000401, 0x26000000}, {0x1000400, 0xff737373},
};
const Words dark{
    {0x3000005, 0xd9ffffff}, {0x3000006, 0xff0d0d0d}, {0x300000b, 0xff1a1a1a}, {0x3000007, 0x8cff378a},
    {0x3000008, 0xff393939}, {0x3000009, 0xff2a2a2a}, {0x300000a, 0xff858585}, {0x1000600, 0xd9ffffff},
    {0x1000800, 0xd9ffffff}, {0x1000900, 0xa6408fff}, {0x1000700, 0xff2a2a2a}, {0x1001b00, 0xff383838},
    {0x1001c00, 0xd9ffffff}, {0x1000401, 0x26ffffff}, {0x1000400, 0xffa6a6a6},
};

Words plus(Words a, const Words& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/** Every palette id as the framework colour table holds it. */
Words frameworkTable(const KivLookAndFeel& lookAndFeel)
{
    Words out;
    for (const auto& [id, colour] : lookAndFeel.getPalette().getAllColors())
        out.emplace_back(id, lookAndFeel.findColour(id).getARGB());
    return out;
}

struct FontOf
{
    String name;
    float height;
    int style;
};

void expectFont(const Font& font, const FontOf& expected, const std::string& what)
{
    EXPECT_EQ(font.getTypefaceName(), expected.name) << what;
    EXPECT_FLOAT_EQ(font.getHeight(), expected.height) << what;
    EXPECT_EQ(font.getStyleFlags(), expected.style) << what;
}
} // namespace

TEST(KivLookAndFeel, ColourSetsOfEachModeInOrder)
{
    // Without a mode just the shared set comes back, not a full palette.
    EXPECT_EQ(words(KivLookAndFeel::getColorsForDarkMode({})), shared);
    struct Case
    {
        int mode;
        const Words& colours;
    };
    // Among these values 1 alone gives the dark set; 0, 2 and 5 all give the light one, so dark is
    // the case that is picked out.
    for (const Case c : {Case{0, light}, Case{2, light}, Case{5, light}, Case{1, dark}})
        EXPECT_EQ(words(KivLookAndFeel::getColorsForDarkMode(DarkMode(c.mode))), c.colours) << c.mode;
}

TEST(KivLookAndFeel, StartsLightAndSwitchingToDarkAndBackRestoresEveryColour)
{
    KivLookAndFeel lookAndFeel;
    const auto initial = sorted(plus(shared, light));
    ASSERT_EQ(initial.size(), 24u);
    EXPECT_EQ(lookAndFeel.getDarkMode(), DarkMode::Auto);
    EXPECT_EQ(words(lookAndFeel.getPalette().getAllColors()), initial);
    // findColour() reads the framework's table, which components use. It is separate from the
    // palette, so both are compared after each switch.
    EXPECT_EQ(frameworkTable(lookAndFeel), initial);

    lookAndFeel.setDarkMode(DarkMode::On);
    EXPECT_EQ(lookAndFeel.getDarkMode(), DarkMode::On);
    EXPECT_EQ(words(lookAndFeel.getPalette().getAllColors()), sorted(plus(shared, dark)));
    EXPECT_EQ(frameworkTable(lookAndFeel), sorted(plus(shared, dark)));
    EXPECT_EQ(lookAndFeel.getPalette().getColor(KivLookAndFeel::themeColorId).getARGB(), 0xffd22d72u);

    lookAndFeel.setDarkMode(DarkMode::Off);
    EXPECT_EQ(lookAndFeel.getDarkMode(), DarkMode::Off);
    EXPECT_EQ(words(lookAndFeel.getPalette().getAllColors()), initial);
    EXPECT_EQ(frameworkTable(lookAndFeel), initial);
}

TEST(KivLookAndFeel, WrapperIsTheFrameworkDefaultWhileHeld)
{
    ScopedJuceInitialiser_GUI framework;
    const auto isOurs = []
    { return dynamic_cast<KivLookAndFeel*>(&LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    // Holds just as long as nothing else still has a pointer to the wrapper.
    EXPECT_FALSE(isOurs());
    {
        SharedResourcePointer<KivLookAndFeelWrapper> first;
        EXPECT_EQ(&LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
        {
            // A second pointer shares the one wrapper, and its end must not take the default away
            // while the first is still held.
            SharedResourcePointer<KivLookAndFeelWrapper> second;
            EXPECT_EQ(&second->lookAndFeel, &first->lookAndFeel);
        }
        EXPECT_EQ(&LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
        // A framework component without a look-and-feel of its own finds the palette's colours.
        EXPECT_EQ(TextEditor().findColour(TextEditor::outlineColourId).getARGB(), 0xffdb578eu);
    }
    EXPECT_FALSE(isOurs());
    EXPECT_NE(TextEditor().findColour(TextEditor::outlineColourId).getARGB(), 0xffdb578eu);
}

TEST(KivLookAndFeel, ValueFontsByValueTypeControlClassAndStyle)
{
    ScopedJuceInitialiser_GUI framework; // controls are components
    const String numbers = KivLookAndFeel::compressedNumbersFace;
    const String narrowNumbers = KivLookAndFeel::superCompressedNumbersFace;
    const String bold = KivLookAndFeel::boldTextFace;
    const String symbols = KivLookAndFeel::symbolsFace;
    const String standard = Font().getTypefaceName();
    const float standardHeight = Font().getHeight();
    struct Case
    {
        std::uint32_t valueType, controlClass, controlStyle;
        FontOf font;
    };
    // The value type picks the face: 0 numbers, 1 bold, 2 symbols, 3 the default font. Style 10
    // swaps the number face for the narrower one. The class sets the size: in these rows class 8
    // gives 24, and classes 3 and 7 give 18, or 14 with style 7. Otherwise the face's usual size
    // holds, 21, 19 or 36. So type 1, class 7, style 7 is bold at 14.
    const Case cases[] = {
        {0, 0, 0, {numbers, 21, Font::plain}},  {0, 0, 10, {narrowNumbers, 21, Font::plain}},
        {0, 8, 0, {numbers, 24, Font::plain}},  {0, 8, 10, {narrowNumbers, 24, Font::plain}},
        {0, 3, 7, {numbers, 14, Font::plain}},  {0, 7, 1, {numbers, 18, Font::plain}},
        {0, 12, 0, {numbers, 21, Font::plain}}, {1, 0, 0, {bold, 19, Font::plain}},
        {1, 13, 1, {bold, 19, Font::plain}},    {1, 7, 7, {bold, 14, Font::plain}},
        {1, 3, 0, {bold, 18, Font::plain}},     {2, 0, 0, {symbols, 36, Font::plain}},
        {2, 8, 0, {symbols, 24, Font::plain}},  {3, 0, 0, {standard, standardHeight, Font::plain}},
        {3, 7, 0, {standard, 18, Font::plain}},
    };
    for (const auto& c : cases)
        expectFont(KivLookAndFeel::valueFont(c.valueType, c.controlClass, c.controlStyle), c.font,
                   std::to_string(c.valueType) + "/" + std::to_string(c.controlClass) + "/" +
                       std::to_string(c.controlStyle));

    // The control slot reads the control's own record, whatever the text and flags.
    const KivLookAndFeel lookAndFeel;
    BoundControl choiceHolder(6); // Tube/Tape Order: choice texts, an indexed control
    KivControl& choice = choiceHolder.control;
    // An empty text, a number, a word and a private-use character all give the same font here,
    // though the lookup by first character would tell them apart.
    for (const char* text : {"", "-3", "Tape", "\xee\x80\x81"})
        expectFont(lookAndFeel.getFontForValueString(String::fromUTF8(text), choice, true, true),
                   {bold, 19, Font::plain}, text);
    // Changing the control's own copy changes the font: choice font 2 gives the symbols at 36, as
    // value type 2 does in the table above.
    choice.mRecord.choiceFont = 2;
    expectFont(lookAndFeel.getFontForValueString("Tape", choice, false, false), {symbols, 36, Font::plain},
               "the control's copy");
}

TEST(KivLookAndFeel, ValueFontsByFirstCharacterAndTheFixedFonts)
{
    KivLookAndFeel lookAndFeel;
    const String symbols = KivLookAndFeel::symbolsFace;
    const String bold = KivLookAndFeel::boldTextFace;
    const String standard = Font().getTypefaceName();
    struct Case
    {
        const char* text; // UTF-8
        bool boldText, forceSymbols;
        FontOf font;
    };
    // The rules apply in this order. A first character from U+E000 to U+F8FF gives the symbols at
    // 36, even with symbols forced. Then a digit, a sign or the force flag gives symbols at 21,
    // ahead of bold: "9k" with bold stays in symbols. Then bold gives 19, and what is left, the
    // empty text included, is the default face in italics at 19.
    const Case cases[] = {
        {"+3.0", false, false, {symbols, 21, Font::plain}},
        {"-12 dB", false, false, {symbols, 21, Font::plain}},
        {"0", false, false, {symbols, 21, Font::plain}},
        {"9k", true, false, {symbols, 21, Font::plain}},
        {"\xee\x80\x80", false, false, {symbols, 36, Font::plain}},   // U+E000
        {"\xef\xa3\xbf", false, false, {symbols, 36, Font::plain}},   // U+F8FF
        {"\xef\xa4\x80", false, false, {standard, 19, Font::italic}}, // U+F900, past the private range
        {"Off", false, false, {standard, 19, Font::italic}},
        {"Off", true, false, {bold, 19, Font::plain}},
        {"Off", false, true, {symbols, 21, Font::plain}},
        {"Off", true, true, {symbols, 21, Font::plain}},
        {"\xee\x80\x80", false, true, {symbols, 36, Font::plain}},
        {"", false, false, {standard, 19, Font::italic}},
        {"", false, true, {symbols, 21, Font::plain}},
    };
    for (const auto& c : cases)
    {
        const auto text = String::fromUTF8(c.text);
        const auto what =
            std::string(c.text) + (c.boldText ? " bold" : "") + (c.forceSymbols ? " symbols" : "");
        expectFont(lookAndFeel.getFontForValueStringInternal(text, c.boldText, c.forceSymbols), c.font, what);
        const KivControl::LookAndFeelMethods& methods = lookAndFeel;
        expectFont(methods.getFontForValueString(text, c.boldText, c.forceSymbols), c.font, what + " (slot)");
    }

    expectFont(lookAndFeel.getFontForSuffixString("dB"),
               {KivLookAndFeel::compressedNumbersFace, 21, Font::plain}, "suffix");
    expectFont(lookAndFeel.getPopupMenuFont(), {bold, 17, Font::plain}, "popup menu");
    TextButton button;
    // The font is 0.7 of the button's height, so 20 gives 14 and 30 gives 21; a height of 0 ends
    // at 0.1, not at 0.
    for (const auto& [height, font] : {std::pair{0, 0.1f}, std::pair{20, 14.0f}, std::pair{30, 21.0f}})
        expectFont(lookAndFeel.getTextButtonFont(button, height), {standard, font, Font::plain},
                   "button " + std::to_string(height));
}

TEST(KivLookAndFeel, ThemeColoursFollowTheTableAndTheAppearance)
{
    ScopedJuceInitialiser_GUI framework; // controls are components
    KivLookAndFeel lookAndFeel;
    BoundControl driveHolder(1);      // an alternative dark colour only
    BoundControl resonanceHolder(26); // no alternative colours
    KivControl& drive = driveHolder.control;
    KivControl& resonance = resonanceHolder.control;
    struct Case
    {
        int mode; // -1: as made (Auto)
        std::uint32_t drivePrimary, driveSecondary, resonanceBoth;
    };
    const Case cases[] = {
        {-1, 0xffd22d72, 0xffd22d72, 0xff7a1f45},
        {1, 0xffb94676, 0xffce7e9f, 0xffd65c8f},
        {0, 0xffd22d72, 0xffd22d72, 0xff7a1f45},
    };
    // The rows share one look-and-feel and build on each other: the first has to run before
    // setDarkMode() is called, and the last shows that going back to light restores the colours.
    for (const auto& c : cases)
    {
        if (c.mode >= 0)
            lookAndFeel.setDarkMode(DarkMode(c.mode));
        EXPECT_EQ(lookAndFeel.getThemeColor(drive, KiThemeColor::primary).getARGB(), c.drivePrimary)
            << c.mode;
        EXPECT_EQ(lookAndFeel.getThemeColor(drive, KiThemeColor::secondary).getARGB(), c.driveSecondary)
            << c.mode;
        // The dark row shows what getSecondaryColor() returns: the primary theme colour
        // 0xffb94676, not the secondary 0xffce7e9f. In the light rows the two are equal and could
        // not tell.
        EXPECT_EQ(lookAndFeel.getSecondaryColor(drive).getARGB(), c.drivePrimary) << c.mode;
        EXPECT_EQ(lookAndFeel.getThemeColor(resonance, KiThemeColor::primary).getARGB(), c.resonanceBoth)
            << c.mode;
        EXPECT_EQ(lookAndFeel.getThemeColor(resonance, KiThemeColor::secondary).getARGB(), c.resonanceBoth)
            << c.mode;
    }

    // The colours come from the table, not from the control's copy of its record.
    drive.mRecord.color = ZYLRGBColor{0.0f, 0.0f, 0.0f};
    // Mode 0 was set last, so the light colour is expected here, with the control's black ignored.
    EXPECT_EQ(lookAndFeel.getThemeColor(drive, KiThemeColor::primary).getARGB(), 0xffd22d72u);

    // The secondary colour is asked for through the virtual slot, so a derived look-and-feel's
    // theme colour serves it.
    struct Tinted : KivLookAndFeel
    {
        Colour getThemeColor(const KivControl&, KiThemeColor which) const override
        {
            return Colour(which == KiThemeColor::primary ? 0xff123456u : 0xff654321u);
        }
    };
    EXPECT_EQ(Tinted().getSecondaryColor(drive).getARGB(), 0xff123456u);
}
