// Text caches: runs from an attributed string by typeface name, sizes from font heights, bounds, the
// transform into a rectangle by justification and scale, layers only when needed; and the short
// string, symbol and numeral drawing functions' placement.
#include "ui/graphics/KivTextCache.h"

#include "TypefaceTestSupport.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
// Parts are appended in order and share one colour. The tests that pass two parts give them
// different fonts, so that the string keeps two separate attributes for the cache to turn into
// runs.
AttributedString attributed(const std::vector<std::pair<String, Font>>& parts, Colour colour = Colours::black)
{
    AttributedString text;
    for (const auto& [part, font] : parts)
        text.append(part, font, colour);
    return text;
}

// Returns the kind and hands back what the lookup wrote to standard output, since an unknown name
// shows itself in both. The capture has to end before returning: googletest allows one stdout
// capture at a time.
KivTypeface kindOf(const Font& font, std::string& printed)
{
    testing::internal::CaptureStdout();
    const KivTypeface kind = KivTextCache::kindForFont(font);
    printed = testing::internal::GetCapturedStdout();
    return kind;
}
} // namespace

TEST(KivTextCache, TwoAttributesBecomeTwoRunsOnOneBaseline)
{
    typefacetest::ScopedFonts fonts(true, "cache-runs");
    KivTextCache cache;
    // A new cache is not ready until its text has been set; drawing depends on this flag.
    EXPECT_FALSE(cache.ready.load());
    cache.setCacheInternal(
        attributed({{"Bold", Font("Bold", 20.0f, Font::plain)},
                    {"1.5", Font(KivLookAndFeel::compressedNumbersFace, 20.0f, Font::plain)}}),
        KivTextCache::Justification::Centre, false, 0);
    EXPECT_TRUE(cache.ready.load());
    // An assertion rather than an expectation, because the lines below index both runs.
    ASSERT_EQ(cache.runs.size(), 2u);
    EXPECT_EQ(cache.runs[0].text, "Bold");
    EXPECT_EQ(cache.runs[0].style.typeface, KivTypeface::TextBold);
    EXPECT_EQ(cache.runs[1].style.typeface, KivTypeface::Numbers);
    EXPECT_EQ(cache.runs[1].text, "1.5");
    // Runs lie end to end: the second starts exactly where the first one's advance stops, with no
    // gap or rounding between them.
    EXPECT_FLOAT_EQ(cache.runs[1].bounds.left, cache.runs[0].bounds.right);
    // Run bounds are measured from the baseline with y growing downwards, so the bottom is 0 and
    // the top is negative.
    EXPECT_FLOAT_EQ(cache.runs[0].bounds.bottom, 0.0f);
    EXPECT_FLOAT_EQ(cache.runs[1].bounds.bottom, 0.0f);
    const auto bounds = cache.getBounds();
    EXPECT_FLOAT_EQ(bounds.getX(), 0.0f);
    EXPECT_FLOAT_EQ(bounds.getRight(), cache.runs[1].bounds.right);
    // The smaller top is the higher one, so the whole box reaches up to the taller run.
    EXPECT_FLOAT_EQ(bounds.getY(), std::min(cache.runs[0].bounds.top, cache.runs[1].bounds.top));
}

// Names are matched exactly, and the italic flag matters just for some of them. No fonts are set
// up here, as the test looks at names and style flags rather than at loaded faces.
TEST(KivTextCache, TypefaceNamesChooseTheKind)
{
    struct Case
    {
        Font font;
        KivTypeface kind;
        // What the lookup must print: empty for a known name, one line with the name for an
        // unknown one.
        std::string printed;
    };
    const Font sans(Font::getDefaultSansSerifFontName(), 12.0f, Font::plain);
    // The last rows hold the edge cases. A change of case or a trailing space makes a name
    // unknown, and an unknown name gives TextItalic even for a plain font. "Bold" stays TextBold
    // when the font is italic, while "Pellam Text Bold" gives TextRegular or TextItalic by its
    // flag.
    const std::vector<Case> cases = {
        {Font("Zyl Symbols", 12.0f, Font::plain), KivTypeface::Symbols, ""},
        {Font("Plugin Symbols", 12.0f, Font::plain), KivTypeface::PluginSymbols, ""},
        {Font("Zyl Numbers Compressed Regular", 12.0f, Font::plain), KivTypeface::Numbers, ""},
        {Font("Zyl Numbers Super Compressed Regular", 12.0f, Font::plain), KivTypeface::NumbersNarrow, ""},
        {Font("Bold", 12.0f, Font::plain), KivTypeface::TextBold, ""},
        {sans, KivTypeface::TextRegular, ""},
        {sans.italicised(), KivTypeface::TextItalic, ""},
        {Font("Pellam Text Bold", 12.0f, Font::plain), KivTypeface::TextRegular, ""},
        {Font("Pellam Text Bold", 12.0f, Font::italic), KivTypeface::TextItalic, ""},
        {Font("Helvetica", 12.0f, Font::plain), KivTypeface::TextItalic, "defaulting:Helvetica\n"},
        {Font("zyl symbols", 12.0f, Font::plain), KivTypeface::TextItalic, "defaulting:zyl symbols\n"},
        {Font("Zyl Symbols ", 12.0f, Font::plain), KivTypeface::TextItalic, "defaulting:Zyl Symbols \n"},
        {Font("Bold", 12.0f, Font::italic), KivTypeface::TextBold, ""},
    };
    for (const Case& c : cases)
    {
        std::string printed;
        EXPECT_EQ(kindOf(c.font, printed), c.kind) << c.font.getTypefaceName();
        EXPECT_EQ(printed, c.printed);
    }
}

// A height of 16 gives a size of 13, and a height of 3 gives 0. The colour has four different
// bytes and is half transparent, so a swapped channel or a dropped alpha would show in the run's
// style.
TEST(KivTextCache, SizesAreTheFontHeightLessThree)
{
    typefacetest::ScopedFonts fonts(false, "cache-size");
    KivTextCache cache;
    cache.setCacheInternal(attributed({{"12", Font("Zyl Symbols", 16.0f, Font::plain)},
                                       {"34", Font("Zyl Symbols", 3.0f, Font::plain)}},
                                      Colour(0x80402010u)),
                           KivTextCache::Justification::Centre, false, 0);
    ASSERT_EQ(cache.runs.size(), 2u);
    EXPECT_EQ(cache.runs[0].style.size, 13.0f);
    EXPECT_EQ(cache.runs[0].style.color, 0x80402010u);
    EXPECT_EQ(cache.runs[0].style.align, KivAlign::Centre);
    // A framework font of 3 or less gives a size that draws nothing and advances nothing.
    EXPECT_EQ(cache.runs[1].style.size, 0.0f);
    EXPECT_EQ(cache.runs[1].bounds.width(), 0.0f);
    auto surface = gfx::Surface::makeRaster(60, 40);
    // Here the height is 2, less than the three taken off, so the plain subtraction would go below
    // zero. Drawing must still leave the surface blank.
    KivTextCache tiny;
    tiny.setCacheInternal(attributed({{"34", Font("Zyl Symbols", 2.0f, Font::plain)}}),
                          KivTextCache::Justification::Centre, false, 0);
    tiny.drawTextInRect(surface->getCanvas(), {0, 0, 60, 40}, 1.0f);
    EXPECT_EQ(texttest::inkOf(*surface).total, 0.0);
    // The canvas must stay usable after text that draws nothing: the green square covers pixels 1
    // to 4 each way, so (2, 2) has to be green.
    surface->getCanvas()->drawRect(gfx::Rect::makeXYWH(1, 1, 4, 4), gfx::Paint(0xFF00FF00));
    EXPECT_EQ(surface->pixelAt(2, 2), 0xFF00FF00u);
}

// The text's box is mapped through the transform and compared with the target's edges and centre,
// which tests scaling and placement together.
TEST(KivTextCache, TheTransformCentresVerticallyAndJustifiesHorizontally)
{
    typefacetest::ScopedFonts fonts(false, "cache-transform");
    KivTextCache cache;
    cache.setCacheInternal(attributed({{"4.00", Font("Zyl Numbers Compressed Regular", 24.0f, Font::plain)}}),
                           KivTextCache::Justification::Centre, false, 0);
    // The centre is at (110, 45), the left edge at 10 and the right edge at 210.
    const Rectangle<float> target(10.0f, 20.0f, 200.0f, 50.0f);
    for (const float scale : {0.5f, 1.0f, 2.0f, 3.25f})
    {
        SCOPED_TRACE(scale);
        // Bounds are in the cache's own unscaled units; the scale enters through the transform
        // alone.
        const auto bounds = cache.getBounds();
        const auto mapped = [&](int justification)
        {
            // Justification is read when the transform is asked for, so it can change without
            // setting the text again.
            cache.justification = KivTextCache::Justification(justification);
            return bounds.transformedBy(cache.getTransformForRect(target, scale));
        };
        // Values 0, 1 and 2 all centre the text, 3 puts it at the left edge and 4 at the right
        // edge.
        const auto centred = mapped(0);
        EXPECT_EQ(mapped(1), centred);
        EXPECT_EQ(mapped(2), centred);
        EXPECT_NEAR(centred.getCentreX(), target.getCentreX(), 1e-3);
        EXPECT_NEAR(centred.getCentreY(), target.getCentreY(), 1e-3);
        EXPECT_NEAR(centred.getWidth(), bounds.getWidth() * scale, 1e-3);
        EXPECT_NEAR(mapped(3).getX(), target.getX(), 1e-3);
        EXPECT_NEAR(mapped(4).getRight(), target.getRight(), 1e-3);
    }
    // An empty string still makes the cache ready, with an empty box. Nothing is left to offset,
    // so the translation is the anchor itself: the right edge, 210, and the vertical centre, 45,
    // whatever the scale.
    KivTextCache empty;
    empty.setCacheInternal(AttributedString(), KivTextCache::Justification::Right, false, 0);
    EXPECT_TRUE(empty.ready.load());
    EXPECT_EQ(empty.getBounds(), Rectangle<float>());
    const auto t = empty.getTransformForRect(target, 2.0f);
    EXPECT_FLOAT_EQ(t.getTranslationX(), target.getRight());
    EXPECT_FLOAT_EQ(t.getTranslationY(), target.getCentreY());
}

// Opacity below 1 and a shadow each need one layer, and both together share a single one. Opaque
// text without a shadow is drawn straight onto the canvas.
TEST(KivTextCache, ALayerOnlyForOpacityOrShadow)
{
    typefacetest::ScopedFonts fonts(false, "cache-layer");
    KivTextCache cache;
    cache.setCacheInternal(attributed({{"0.5", Font("Zyl Numbers Compressed Regular", 24.0f, Font::plain)}}),
                           KivTextCache::Justification::Centre, false, 0);
    struct Case
    {
        float opacity;
        bool shadow;
        int layers;
    };
    for (const Case c :
         {Case{1.0f, false, 0}, Case{0.5f, false, 1}, Case{1.0f, true, 1}, Case{0.25f, true, 1}})
    {
        // Both fields are read at drawing time, so the same cached runs serve every case.
        cache.opacity = c.opacity;
        cache.hasShadow = c.shadow;
        // A new surface for each case starts the layer count and the ink afresh.
        auto surface = gfx::Surface::makeRaster(100, 50);
        cache.drawTextInRect(surface->getCanvas(), {0, 0, 100, 50}, 1.0f);
        EXPECT_EQ(surface->getCanvas()->layersOpened(), c.layers) << c.opacity << " " << c.shadow;
        // A save count of 1 with and without a layer shows that whatever the drawing saved was
        // restored.
        EXPECT_EQ(surface->getCanvas()->getSaveCount(), 1);
        EXPECT_GT(texttest::inkOf(*surface).total, 0.0);
    }
    // The runs are still there, but a cache that is not ready must draw nothing. This is what
    // keeps a painter away from text that has not been set.
    cache.ready.store(false);
    auto surface = gfx::Surface::makeRaster(100, 50);
    cache.drawTextInRect(surface->getCanvas(), {0, 0, 100, 50}, 1.0f);
    EXPECT_EQ(texttest::inkOf(*surface).total, 0.0);
}

// The alignment argument chooses the vertical placement too: Right sets the baseline on the bottom
// edge, while Left and Centre both go around the middle.
TEST(KivTextCache, SimpleStringsSitOnTheBottomOrAroundTheMiddle)
{
    typefacetest::ScopedFonts fonts(false, "simple");
    const gfx::Rect target = gfx::Rect::makeLTRB(10, 10, 110, 50);
    // The style says Right for all three drawings, so the differences between them come from the
    // separate alignment argument.
    const KivTextStyle style{KivTypeface::Numbers, 20.0f, 0xFF000000, KivAlign::Right};
    auto bottom = gfx::Surface::makeRaster(120, 60);
    KivDrawSimpleString(bottom->getCanvas(), target, "111", style, KivAlign::Right);
    // The threshold of 127 leaves out faint antialiased edge pixels, which would blur the measured
    // rows and columns.
    const auto ink = texttest::inkOf(*bottom, 127);
    // The target ends at 50, which is exclusive, so the last inked row is 49.
    EXPECT_EQ(ink.bottom, 49); // the baseline on the bottom edge
    EXPECT_NEAR(ink.right, 109, 1);

    auto left = gfx::Surface::makeRaster(120, 60), centre = gfx::Surface::makeRaster(120, 60);
    KivDrawSimpleString(left->getCanvas(), target, "111", style, KivAlign::Left);
    KivDrawSimpleString(centre->getCanvas(), target, "111", style, KivAlign::Centre);
    // Left does not move the text to the left edge; it gives the same pixels as Centre.
    EXPECT_EQ(texttest::alphaPlane(*left), texttest::alphaPlane(*centre));
    const float cap = style.getFont().getMetrics().capHeight;
    const auto centred = texttest::inkOf(*centre, 127);
    // Ink rows are inclusive, hence the 1 added: rows 23 to 36 are 14 pixels tall and centre on
    // (23 + 36 + 1) / 2 = 30, the middle of 10 to 50.
    EXPECT_NEAR((centred.top + centred.bottom + 1) * 0.5, 30.0, 1.0);
    EXPECT_NEAR(centred.bottom + 1 - centred.top, cap, 1.0);
}

// Both functions take an alignment, but it must not change a single pixel.
TEST(KivTextCache, SymbolsAndNumeralsAreCentredWhateverTheAlignment)
{
    typefacetest::ScopedFonts fonts(false, "symbols");
    const gfx::Rect target = gfx::Rect::makeLTRB(20, 0, 60, 30);
    for (const bool symbol : {true, false})
    {
        std::vector<std::vector<double>> planes;
        for (const KivAlign align : {KivAlign::Left, KivAlign::Centre, KivAlign::Right})
        {
            auto surface = gfx::Surface::makeRaster(80, 30);
            if (symbol)
                KivDrawSymbol(surface->getCanvas(), target, "\xE2\x9C\x94", 16.0f, 0xFF000000, align);
            else
                KivDrawMonospaceText(surface->getCanvas(), target, "12", 12.0f, 0xFF000000, align);
            const auto ink = texttest::inkOf(*surface);
            EXPECT_GT(ink.total, 0.0);
            // The target runs from 20 to 60, so its middle is 40. The tolerance allows for a glyph
            // whose ink is not centred within its advance.
            EXPECT_NEAR(ink.centreX, 40.0, 2.0) << symbol;
            planes.push_back(texttest::alphaPlane(*surface));
        }
        // Comparing neighbours is enough: if the first equals the second and the second the third,
        // all three are the same.
        EXPECT_EQ(planes[0], planes[1]);
        EXPECT_EQ(planes[1], planes[2]);
    }
}
