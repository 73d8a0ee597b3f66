// The editor's typefaces: one object per shared face (also when threads ask first), the kinds that
// share faces, the family names and the font collection; the variable kinds' axis values seen in
// their glyphs (narrower, heavier, leaning); what still works without the variable font; the older
// macOS path through its seam; and the text style's defaults and order.
#include "ui/graphics/KivTypeface.h"

#include "TypefaceTestSupport.h"
#include "platform/text/TextDraw.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace juce;

namespace
{
// The kinds whose face comes from the variable font file. The other four, the two symbol and two
// number kinds, are embedded and work without it.
const std::vector<KivTypeface> variableKinds = {KivTypeface::TextRegular,     KivTypeface::TextItalic,
                                                KivTypeface::TextBold,        KivTypeface::TextBoldNarrow,
                                                KivTypeface::TextBoldNumbers, KivTypeface::TextNarrowest,
                                                KivTypeface::TextTableNumbers};

// Draws with a fixed origin, the baseline at y = 60 and the pen at x = 10, so that pictures of
// different glyphs can be compared pixel by pixel. The text must end in a null and is needed
// during the call alone.
std::unique_ptr<gfx::Surface> drawn(KivTypeface kind, const char* text, float size = 40.0f)
{
    auto surface = gfx::Surface::makeRaster(400, 80);
    gfx::drawSimpleText(*surface->getCanvas(), text, std::strlen(text), 10.0f, 60.0f,
                        KivTextStyle{kind, size, 0xFF000000, KivAlign::Left}.getFont(),
                        gfx::Paint(0xFF000000));
    return surface;
}

/** How far right the ink of the top rows lies against that of the bottom rows. */
double lean(const gfx::Surface& surface)
{
    // The picture must have ink at least four rows tall. With less, a third of the height rounds
    // to no rows and the divisions at the end have a zero weight.
    const auto ink = texttest::inkOf(surface);
    double top = 0.0, topWeight = 0.0, bottom = 0.0, bottomWeight = 0.0;
    for (int y = ink.top; y <= ink.bottom; ++y)
        for (int x = 0; x < surface.width(); ++x)
        {
            const double a = surface.pixelAt(x, y) >> 24;
            // The middle rows are left out so that the two means lie well apart. With ink from row
            // 20 to 49 a third is 9 rows: 20 to 28 count as top and 41 to 49 as bottom.
            if (y < ink.top + (ink.bottom - ink.top) / 3)
            {
                top += a * x;
                topWeight += a;
            }
            else if (y > ink.bottom - (ink.bottom - ink.top) / 3)
            {
                bottom += a * x;
                bottomWeight += a;
            }
        }
    // Each term is a mean column weighted by alpha. The difference is positive when the top lies
    // further right, as in a forward slant, and near 0 for upright stems.
    return top / topWeight - bottom / bottomWeight;
}
} // namespace

// Faces are compared by pointer: asking again must return the same object, not an equal copy, and
// kinds that share a face must share the object.
TEST(KivTypeface, EachKindHasOneSharedFace)
{
    typefacetest::ScopedFonts fonts(true, "shared");
    const auto numbers = KivTypefaceFind(KivTypeface::Numbers);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(KivTypefaceFind(KivTypeface::Symbols), numbers);
    EXPECT_EQ(KivTypefaceFind(KivTypeface::NumbersNarrow), numbers);
    for (int kind = 0; kind <= 10; ++kind)
    {
        const auto face = KivTypefaceFind(KivTypeface(kind));
        ASSERT_NE(face, nullptr) << kind;
        EXPECT_EQ(KivTypefaceFind(KivTypeface(kind)), face) << kind;
    }
    // Values outside the enum, on either side, fall back to TextRegular's face instead of giving
    // null.
    EXPECT_EQ(KivTypefaceFind(KivTypeface(11)), KivTypefaceFind(KivTypeface::TextRegular));
    EXPECT_EQ(KivTypefaceFind(KivTypeface(-1)), KivTypefaceFind(KivTypeface::TextRegular));
    EXPECT_NE(KivTypefaceFind(KivTypeface::TextBold), KivTypefaceFind(KivTypeface::TextRegular));
}

TEST(KivTypeface, ThreadsAskingFirstGetTheSameFace)
{
    // A race shows up only now and then, so it is tried ten times, each with the fonts set up anew
    // to make the threads' request a first one.
    for (int round = 0; round < 10; ++round)
    {
        typefacetest::ScopedFonts fonts(true, "race");
        std::shared_ptr<const gfx::Typeface> a, b;
        // Each thread writes its own pointer, and the joins below make both safe to read here.
        std::thread first([&a] { a = KivTypefaceFind(KivTypeface::TextBoldNarrow); });
        std::thread second([&b] { b = KivTypefaceFind(KivTypeface::TextBoldNarrow); });
        first.join();
        second.join();
        // Null is ruled out first, because two failed lookups would also compare equal.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
    }
}

// Pins down exactly which characters the embedded fonts map, so that replacing a font cannot
// silently lose or add a symbol.
TEST(KivTypeface, TheEmbeddedFontsHoldTheirRepertoire)
{
    typefacetest::ScopedFonts fonts(false, "embedded");
    const auto numbers = KivTypefaceFind(KivTypeface::Numbers);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->glyphCount(), 107);
    std::vector<char32_t> mapped;
    // The plain characters give 44 code points, the single ones below 12 and the ranges 35, which
    // makes the 91 checked further down.
    for (char c : std::string(" %+-./0123456789:ABCDEFGIKLMOPRSTUXbdfiknotx"))
        mapped.push_back(char32_t(c));
    for (char32_t c :
         {0x00B0, 0x2009, 0x2206, 0x266D, 0x266F, 0x2714, 0xE100, 0xE104, 0xE906, 0xE907, 0xE23A, 0xE23B})
        mapped.push_back(c);
    for (auto [from, to] : {std::pair{0xE110, 0xE115},
                            {0xE118, 0xE11E},
                            {0xE202, 0xE204},
                            {0xE207, 0xE208},
                            {0xE236, 0xE238},
                            {0xE800, 0xE80D}})
        for (char32_t c = char32_t(from); c <= char32_t(to); ++c)
            mapped.push_back(c);
    // Guards the list itself: an edit here that adds or drops a code point has to change the count
    // too.
    ASSERT_EQ(mapped.size(), 91u);
    std::size_t found = 0;
    // Glyph 0 means that the font lacks the character. The count over the whole 16-bit range is 91
    // and each of the 91 listed characters is found, so no others are mapped in that range.
    for (char32_t c = 0; c < 0x10000; ++c)
        found += numbers->glyphForCodePoint(c) != 0;
    EXPECT_EQ(found, 91u);
    for (char32_t c : mapped)
        EXPECT_NE(numbers->glyphForCodePoint(c), 0) << std::hex << unsigned(c);

    const auto symbols = KivTypefaceFind(KivTypeface::PluginSymbols);
    ASSERT_NE(symbols, nullptr);
    // "OTTO" is the tag that opens an OpenType font with CFF outlines.
    EXPECT_EQ(std::memcmp(symbols->data(), "OTTO", 4), 0);
    // Six letters, A to F, and the glyph for missing characters make seven; G therefore has to map
    // to 0.
    EXPECT_EQ(symbols->glyphCount(), 7);
    for (char c = 'A'; c <= 'F'; ++c)
        EXPECT_NE(symbols->glyphForCodePoint(char32_t(c)), 0) << c;
    EXPECT_EQ(symbols->glyphForCodePoint('G'), 0);
}

TEST(KivTypeface, ButtonSymbolsAreDistinctPicturesAndUnitsAreWords)
{
    typefacetest::ScopedFonts fonts(false, "embedded");
    // The temporary string lives until the drawing has returned, so passing its raw UTF-8 pointer
    // is fine.
    const auto glyph = [](char32_t c) {
        return drawn(KivTypeface::Symbols, String::charToString(juce_wchar(c)).toRawUTF8());
    };
    // Every button's symbol (undo, redo, preset steps, A/B copy, banner and browser buttons, the
    // sections' triangles, the default mark) must be told apart from every other one.
    const std::vector<char32_t> buttons = {0xE104, 0xE110, 0xE111, 0xE113, 0xE114, 0xE118, 0xE11B, 0xE11D, 0xE11E,
                                           0xE207, 0xE208, 0xE23A, 0xE23B, 0xE80A, 0xE80B, 0xE906, 0xE907};
    std::vector<std::unique_ptr<gfx::Surface>> pictures;
    for (char32_t c : buttons)
    {
        pictures.push_back(glyph(c));
        EXPECT_GT(texttest::inkOf(*pictures.back()).total, 0.0) << std::hex << unsigned(c);
    }
    // Each pair is compared once: 17 symbols give 136 pairs.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
        {
            // Counts pixels whose alpha differs by more than 64 of 255, which passes over slight
            // antialiasing differences. More than 20 of them are needed for two symbols to count
            // as distinct.
            int differing = 0;
            for (int y = 0; y < pictures[i]->height(); ++y)
                for (int x = 0; x < pictures[i]->width(); ++x)
                    differing += std::abs(int(pictures[i]->pixelAt(x, y) >> 24) - int(pictures[j]->pixelAt(x, y) >> 24)) > 64;
            EXPECT_GT(differing, 20) << std::hex << unsigned(buttons[i]) << " and " << unsigned(buttons[j]);
        }

    // Units are set as their letters: a longer unit is a wider word, "dB" wider than it is tall.
    const auto width = [&](char32_t c) {
        // The ink edges are inclusive, so the width is the difference plus 1.
        const auto ink = texttest::inkOf(*glyph(c));
        return ink.right - ink.left + 1;
    };
    const auto dB = texttest::inkOf(*glyph(0xE803));
    EXPECT_GT(dB.right - dB.left, dB.bottom - dB.top);
    EXPECT_GT(width(0xE800), width(0xE801)); // "dB/Oct", "kHz"
    EXPECT_GT(width(0xE801), width(0xE802)); // "kHz", "Hz"
    EXPECT_GT(width(0xE808), width(0xE806)); // "BPM", "ms"
    EXPECT_GT(width(0xE806), width(0xE805)); // "ms", "s"
}

// Names are looked up by kind, and the collection must return the very faces that the kinds use.
TEST(KivTypeface, FamilyNamesAndTheFontCollection)
{
    // Ten names serve eleven kinds. Kind 10 has a face but no name of its own, so it takes
    // TextRegular's name, as values outside the enum do.
    EXPECT_EQ(TypeFaceNames.size(), 10u);
    EXPECT_EQ(KivTypefaceFamilyName(KivTypeface::TextRegular), "KivTextRegular");
    EXPECT_EQ(KivTypefaceFamilyName(KivTypeface::NumbersNarrow), "KivNumbersNarrow");
    EXPECT_EQ(KivTypefaceFamilyName(KivTypeface::TextNarrowest), "KivTextNarrowest");
    for (int kind : {10, 11, -1, 1000})
        EXPECT_EQ(KivTypefaceFamilyName(KivTypeface(kind)), "KivTextRegular") << kind;

    typefacetest::ScopedFonts fonts(true, "collection");
    const auto collection = GlobalFontCollection();
    EXPECT_EQ(GlobalFontCollection(), collection);
    const auto narrow = collection->findTypefaces({"KivNumbersNarrow"}, {});
    const auto symbols = collection->findTypefaces({"KivSymbols"}, {});
    ASSERT_EQ(narrow.size(), 1u);
    ASSERT_EQ(symbols.size(), 1u);
    // Two family names may lead to one face, just as their kinds share it.
    EXPECT_EQ(narrow[0], symbols[0]);
    for (int kind = 0; kind <= 9; ++kind)
    {
        // The kind is also the index into the name table, so the order of the names has to follow
        // the enum.
        const auto found = collection->findTypefaces({TypeFaceNames[std::size_t(kind)]}, {});
        ASSERT_EQ(found.size(), 1u) << kind;
        EXPECT_EQ(found[0], KivTypefaceFind(KivTypeface(kind))) << kind;
    }
    EXPECT_TRUE(collection->findTypefaces({"KivTextTableNumbers"}, {}).empty());
}

TEST(KivTypeface, VariableKindsShowTheirAxisValues)
{
    typefacetest::ScopedFonts fonts(true, "axes");
    const auto width = [](KivTypeface kind) {
        // Measures the advance of all ten digits without drawing, so the colour of 0 does not
        // matter.
        return KivTextStyle{kind, 20.0f, 0, KivAlign::Left}.getFont().measureText("0123456789", 10);
    };
    EXPECT_LT(width(KivTypeface::TextBoldNumbers),
              width(KivTypeface::TextBold) * 0.6f); // wdth 50 against 100
    // The word and the size are the same, so more ink means heavier strokes.
    EXPECT_GT(texttest::inkOf(*drawn(KivTypeface::TextBold, "Heavy")).total,
              texttest::inkOf(*drawn(KivTypeface::TextRegular, "Heavy")).total *
                  1.15);                                            // wght 800 against 600
    // A row of plain stems shows the slant best. At 10 degrees a stem moves about 0.18 columns per
    // row, so some 18 rows between the middles of the thirds shift it by more than 3.
    EXPECT_GT(lean(*drawn(KivTypeface::TextItalic, "lllll")), 3.0); // slnt -10
    EXPECT_NEAR(lean(*drawn(KivTypeface::TextRegular, "lllll")), 0.0, 0.5);
    const auto italic = KivTypefaceFind(KivTypeface::TextItalic);
    // The values are in a fixed order with the slant last, and the size is asserted before they
    // are indexed.
    ASSERT_EQ(italic->position().size(), 3u);
    EXPECT_EQ(italic->position()[0].value, 500.0f);
    EXPECT_EQ(italic->position()[1].value, 90.0f);
    EXPECT_EQ(italic->position()[2].value, -10.0f);
}

// A missing font file is an ordinary state: the text kinds give null and the embedded kinds go on
// working.
TEST(KivTypeface, WithoutTheVariableFontTheTextKindsAreEmpty)
{
    typefacetest::ScopedFonts fonts(false, "none");
    for (KivTypeface kind : variableKinds)
        EXPECT_EQ(KivTypefaceFind(kind), nullptr) << int(kind);
    for (KivTypeface kind :
         {KivTypeface::Symbols, KivTypeface::Numbers, KivTypeface::NumbersNarrow, KivTypeface::PluginSymbols})
        EXPECT_NE(KivTypefaceFind(kind), nullptr) << int(kind);

    // The font still draws, in the default sans face, at the size asked for.
    const gfx::Font font = KivTextStyle{KivTypeface::TextBold, 30.0f, 0, KivAlign::Left}.getFont();
    // The font keeps its null typeface; the default face is chosen when the text is drawn.
    EXPECT_EQ(font.getTypeface(), nullptr);
    EXPECT_EQ(font.getSize(), 30.0f);
    const auto ink = texttest::inkOf(*drawn(KivTypeface::TextBold, "H", 30.0f));
    const auto sans = gfx::FontManager::refDefault()->defaultTypeface();
    // A capital H is as tall as the cap height, so its ink should be the size times cap height
    // over units per em. A cap height of 1400 in 2000 units, for example, gives 21 pixels at size
    // 30.
    EXPECT_NEAR(ink.bottom - ink.top + 1, 30.0 * sans->metrics().capHeight / sans->metrics().unitsPerEm, 1.5);

    // Families registered without a face are passed over: paragraphs use the default face.
    const auto found = GlobalFontCollection()->findTypefaces({"KivTextRegular"}, {});
    // The lookup leaves the family out rather than returning an entry with a null face.
    EXPECT_TRUE(found.empty());
}

TEST(KivTypeface, ANonRegularFileInPlaceOfTheVariableFontIsRefusedAtOnceAsAMissingFontIs)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        typefacetest::ScopedFonts fonts(false, "nonregular");
        const auto file = fonts.folder().folder() / KivTypefaceStore::variableFontFile;
        // The file has to be in place before the first request for a text kind, since that request
        // is what opens it.
        nonregular::plant(file, c.kind);
        std::shared_ptr<const gfx::Typeface> face;
        // The load must return without blocking, because opening a pipe for reading can otherwise
        // wait for a writer that never comes.
        nonregular::returnsWithoutWaitingOnAPipe([&] { face = KivTypefaceFind(KivTypeface::TextRegular); },
                                                 {file});
        EXPECT_EQ(face, nullptr);
        EXPECT_NE(KivTypefaceFind(KivTypeface::Numbers), nullptr) << "the embedded faces serve as ever";
        // Refusing the file must leave it as it was, neither removed nor replaced.
        EXPECT_TRUE(nonregular::intact(file, c.kind));
    }
}

// The last argument supplies the system version in place of the real one, so both paths can be
// tested on any machine.
TEST(KivTypeface, OlderMacOSUsesTheFaceWithoutAxesForEveryTextKind)
{
    typefacetest::ScopedFonts fonts(true, "older", [] { return SystemStats::MacOSX_10_13; });
    // The variable font is present as well, so the family name and the empty axis position prove
    // that the version decided which file was used.
    fonts.folder().write(KivTypefaceStore::olderTextFontFile, texttest::fileBytes(texttest::dejaVuSans()));
    for (KivTypeface kind : variableKinds)
    {
        const auto face = KivTypefaceFind(kind);
        ASSERT_NE(face, nullptr) << int(kind);
        EXPECT_EQ(face->familyName(), "DejaVu Sans");
        EXPECT_TRUE(face->position().empty());
    }
    // 10.14 is the first version tested on the variable path and shows where the boundary lies.
    // This scope is nested in the older one and ends before it.
    typefacetest::ScopedFonts newer(true, "newer", [] { return SystemStats::MacOSX_10_14; });
    EXPECT_EQ(KivTypefaceFind(KivTypeface::TextRegular)->position().size(), 3u);
}

// The order has to be strict and consistent for styles to serve as sorted keys, so pairs are
// checked in both directions.
TEST(KivTypeface, TextStyleDefaultsAndOrder)
{
    const KivTextStyle made;
    EXPECT_EQ(made.typeface, KivTypeface::TextRegular);
    EXPECT_EQ(made.size, 24.0f);
    EXPECT_EQ(made.color, 0xFF111111u);
    EXPECT_EQ(made.align, KivAlign::Centre);

    const KivTextStyle italicLeft{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Left};
    const KivTextStyle italicCentre{KivTypeface::TextItalic, 14.0f, 0xFFFFFFFF, KivAlign::Centre};
    const KivTextStyle regularRight{KivTypeface::TextRegular, 99.0f, 0xFFFFFFFF, KivAlign::Right};
    // These two differ in alignment alone, so it is what decides when the other fields are equal.
    EXPECT_TRUE(italicLeft < italicCentre);
    EXPECT_FALSE(italicCentre < italicLeft);
    // The typeface is compared before size and alignment: the regular style comes first despite
    // its size of 99 against 14 and its later alignment.
    EXPECT_TRUE(regularRight < italicLeft);
    EXPECT_FALSE(italicLeft < regularRight);
    // Kinds compare as signed numbers, colours as unsigned ones.
    EXPECT_TRUE((KivTextStyle{KivTypeface(-1), 99.0f, 0, KivAlign::Right} < made));
    // Read as a signed number, 0x80000000 would be negative and sort before 0x7FFFFFFF.
    EXPECT_TRUE((KivTextStyle{KivTypeface::TextRegular, 24.0f, 0x7FFFFFFF, KivAlign::Centre} <
                 KivTextStyle{KivTypeface::TextRegular, 24.0f, 0x80000000, KivAlign::Centre}));

    const gfx::Font font = made.getFont();
    // Subpixel placement and no hinting let glyphs sit at fractional positions with their outlines
    // unchanged.
    EXPECT_EQ(font.getEdging(), gfx::Font::Edging::subpixelAntiAlias);
    EXPECT_EQ(font.getHinting(), gfx::Font::Hinting::none);
    EXPECT_TRUE(font.isSubpixel());
}
