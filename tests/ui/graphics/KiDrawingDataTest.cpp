// Building composites from drawing items and drawing them: the items' edge cases as one table, each
// kind of item against Cairo called directly, composite opacity layers and the choice-text lookup.
#include "ui/graphics/KiDrawingData.h"

#include "DrawingTestSupport.h"
#include "platform/canvas/PixelReference.h"
#include "support/NonRegularFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using drawingtest::ScopedEmbeddedDocument;
using drawingtest::ScratchSupportFolder;
using json = nlohmann::json;

namespace
{
// Malformed text throws from the parser, so a typing mistake in a case fails the test before any
// composite is made.
KivDrawableComposite build(const std::string& items, const std::string& style = "default")
{
    return KiDrawingData::getDrawableComposite(json::parse(items), style);
}

// Width and height are pixels while the items are in units, so a caller that scales must enlarge
// the surface too: 20 units at scale 2 need 40 pixels.
std::unique_ptr<gfx::Surface> draw(const KivDrawableComposite& composite, int width, int height,
                                   float scale = 1.0f)
{
    auto surface = gfx::Surface::makeRaster(width, height);
    surface->getCanvas()->scale(scale, scale);
    composite.skiaDraw(surface->getCanvas());
    return surface;
}

std::vector<char> jpegOf(juce::Colour colour)
{
    // JPEG has no alpha, hence an RGB image. A single flat colour at full quality keeps the loss
    // small, yet callers still compare decoded pixels with a tolerance or against loose limits.
    juce::Image picture(juce::Image::RGB, 16, 16, true);
    picture.clear(picture.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality(1.0f);
    format.writeImageToStream(picture, out);
    const auto* bytes = static_cast<const char*>(out.getData());
    // The bytes are copied into the vector here, because the stream that owns them ends with this
    // function.
    return {bytes, bytes + out.getDataSize()};
}

// Covers 2 to 12 on both axes, so pixel (6, 6) lies well inside and (6, 2) lies on the top edge.
// It has no braces, and the cases join it to their own style.
const char* const square = R"("sk_pts": [[2, 2], [12, 2], [12, 12], [2, 12]], "sk_verbs": [0, 1, 1, 1, 5])";
} // namespace

TEST(KiDrawingDataTest, ItemEdgeCases)
{
    ScratchSupportFolder support("items");
    // The two pictures differ in colour, red for the plain one and blue for the dark one, so a
    // drawn pixel tells which file was used.
    support.write(".assets/pattern.jpg", jpegOf(juce::Colour(0xFFFF0000)));
    support.write(".assets/pattern_dark.jpg", jpegOf(juce::Colour(0xFF0000FF)));
    struct Case
    {
        const char* name;
        std::string items;
        std::string style;
        std::function<void(const KivDrawableComposite&)> check;
    };
    const Case cases[] = {
        {"a missing dark style falls back to default",
         std::string(R"([{"default": {"fill": ["f", 4291611852]}, )") + square + "}]", "dark",
         [](const KivDrawableComposite& c)
         {
             EXPECT_EQ(c.paths[0].skFillColor, 0xFFCCCCCCu);
             EXPECT_EQ(draw(c, 16, 16)->pixelAt(6, 6), 0xFFCCCCCCu);
         }},
        {"a transparent fill with a stroke",
         std::string(R"([{"default": {"fill": ["f", 0], "stroke": [4282400832, 1]}, )") + square + "}]",
         "default",
         [](const KivDrawableComposite& c)
         {
             const KivDrawablePath& p = c.paths[0];
             EXPECT_EQ(p.skFillColor, 0u);
             ASSERT_TRUE(p.skStroke.isValid());
             EXPECT_EQ(p.skStroke.get().width, 1.0f);
             EXPECT_EQ(p.skStroke.get().color, 0xFF404040u);
             // The stroke is held in two forms, skStroke and stroke, and both must be set from the
             // one entry.
             ASSERT_TRUE(p.stroke.isValid());
             auto s = draw(c, 16, 16);
             EXPECT_EQ(s->pixelAt(6, 6), 0u);         // no fill inside
             EXPECT_EQ(s->pixelAt(6, 2) >> 24, 128u); // half of the 1-unit line lies in row 2
             // The line is centred on y = 2 and covers 1.5 to 2.5, so rows 1 and 2 each get half:
             // 0.5 x 255 = 127.5, stored as 128.
             EXPECT_EQ(s->pixelAt(6, 1) >> 24, 128u);
         }},
        {"a gradient from black at the top to white at 10",
         R"([{"default": {"fill": ["g", [[4278190080, [0, 0]], [4294967295, [0, 10]]]]}, "sk_pts": [[0, 0], [8, 0], [8, 14], [0, 14]], "sk_verbs": [0, 1, 1, 1, 5]}])",
         "default",
         [](const KivDrawableComposite& c)
         {
             EXPECT_NE(c.paths[0].skShader, nullptr);
             EXPECT_EQ(c.paths[0].skFillColor, 0u);
             auto s = draw(c, 8, 14);
             for (int y = 0; y < 14; ++y)
             {
                 // Each row is sampled at its centre: row 0 gives 0.05 x 255 = 12.75 and row 9
                 // gives 0.95 x 255 = 242.25. The outline runs on to 14, past the last stop at 10,
                 // so rows 10 to 13 check that the end colour is held.
                 const double level = 255.0 * std::min(1.0, (y + 0.5) / 10.0);
                 EXPECT_EQ(s->pixelAt(3, y) >> 24, 255u) << y;
                 EXPECT_NEAR(double(s->pixelAt(3, y) & 0xFF), level, 1.0) << y;
             }
         }},
        {"a shadow replaces the fill and takes its alpha from the opacity",
         std::string(
             R"([{"default": {"fill": ["f", 4294901760], "shadow": [4, 0.3, [0, 0.0, 404.0, 406.0], 4278190080]}, )") +
             square + "}]",
         "default",
         [](const KivDrawableComposite& c)
         {
             const KivDrawablePath& p = c.paths[0];
             EXPECT_EQ(p.skFillColor, 0u);
             // The fill also exists in two forms, and the shadow has to clear both.
             EXPECT_EQ(p.fill.colour.getARGB(), 0u);
             ASSERT_TRUE(p.shadow.isValid());
             // The listed colour is opaque black, but its alpha is replaced: 0.3 x 255 = 76.5,
             // which goes to the even neighbour 76, or 0x4C.
             EXPECT_EQ(p.shadow.get().colour.getARGB(), 0x4C000000u);
             EXPECT_EQ(p.shadow.get().radius, 4);
             EXPECT_EQ(p.shadowClip, juce::Rectangle<int>(0, 0, 404, 406));
         }},
        {"a shadow radius of 1.5 reads as 1",
         std::string(R"([{"default": {"shadow": [1.5, 0.5, [0, 0, 8, 8], 4278190080]}, )") + square + "}]",
         "default",
         [](const KivDrawableComposite& c)
         {
             EXPECT_EQ(c.paths[0].shadow.get().radius, 1);
             // 0.5 x 255 = 127.5 goes to the even 128, or 0x80. The radius loses its fraction, the
             // opacity does not.
             EXPECT_EQ(c.paths[0].shadow.get().colour.getARGB(), 0x80000000u);
         }},
        {"a pattern uses the installed picture at its opacity",
         std::string(R"([{"default": {"pattern": [0.5]}, )") + square + "}]", "default",
         [](const KivDrawableComposite& c)
         {
             // With a pattern the paint is white and carries only the opacity, 128 = 0x80; the
             // colour itself comes from the picture.
             EXPECT_EQ(c.paths[0].skFillColor, 0x80FFFFFFu);
             EXPECT_NE(c.paths[0].skShader, nullptr);
             const auto px = draw(c, 16, 16)->pixelAt(6, 6);
             EXPECT_NEAR(double(px >> 24), 128.0, 1.0);
             // Pixels are premultiplied, so full red at this opacity reads about 128 and not 255.
             EXPECT_GT((px >> 16) & 0xFF, 110u); // red picture
             EXPECT_LT(px & 0xFF, 20u);
         }},
        {"dark takes the dark picture even without a dark style",
         std::string(R"([{"default": {"pattern": [1]}, )") + square + "}]", "dark",
         [](const KivDrawableComposite& c)
         {
             // The item has just a default style, so the style falls back while the choice of
             // picture still follows the requested name.
             const auto px = draw(c, 16, 16)->pixelAt(6, 6);
             EXPECT_GT(px & 0xFF, 230u); // blue picture
             EXPECT_LT((px >> 16) & 0xFF, 20u);
         }},
        {"one point for a move and a line gives an empty outline",
         R"([{"default": {"fill": ["f", 4278190080]}, "sk_pts": [[1, 1]], "sk_verbs": [0, 1]}])", "default",
         [](const KivDrawableComposite& c) { EXPECT_TRUE(c.paths[0].skPath.isEmpty()); }},
        {"three points for move, line, close draw one line",
         R"([{"default": {"fill": ["f", 0], "stroke": [4278190080, 2]}, "sk_pts": [[2, 4], [12, 4], [7, 14]], "sk_verbs": [0, 1, 5]}])",
         "default",
         [](const KivDrawableComposite& c)
         {
             // A close takes no point, so move and line use two of the three.
             EXPECT_EQ(c.paths[0].skPath.countPoints(), 2);
             auto s = draw(c, 16, 16);
             // The line is 2 wide and centred on y = 4, so it fills rows 3 and 4 completely.
             EXPECT_EQ(s->pixelAt(7, 4) >> 24, 255u);
             EXPECT_EQ(s->pixelAt(7, 10), 0u); // the third point is not used
         }},
        {"an item list given as an object draws its values in key order",
         R"({"b": {"default": {"fill": ["f", 2]}}, "a": {"default": {"fill": ["f", 1]}}, "c": {"default": {"fill": ["f", 3]}}})",
         "default",
         [](const KivDrawableComposite& c)
         {
             // The text lists b, a, c with fills 2, 1, 3. The JSON library keeps object keys
             // sorted, so the paths come out as 1, 2, 3.
             ASSERT_EQ(c.paths.size(), 3u);
             EXPECT_EQ(c.paths[0].skFillColor, 1u);
             EXPECT_EQ(c.paths[1].skFillColor, 2u);
             EXPECT_EQ(c.paths[2].skFillColor, 3u);
             EXPECT_EQ(c.alpha, 1.0f);
         }},
        {"null gives an empty composite", "null", "default",
         [](const KivDrawableComposite& c) { EXPECT_TRUE(c.paths.empty()); }},
        {"an item without a style draws nothing but keeps its bounds",
         R"([{"sk_pts": [], "sk_verbs": [], "bounds": [20, 5, 30.2, 10]}])", "default",
         [](const KivDrawableComposite& c)
         {
             EXPECT_EQ(c.paths[0].skFillColor, 0u);
             EXPECT_EQ(c.paths[0].bounds, juce::Rectangle<float>(20, 5, 30.2f, 10));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KivDrawableComposite composite = build(c.items, c.style);
        c.check(composite);
    }

    // Earlier cases have already used the pictures. Expecting no shader after the folder is gone
    // means that a build must not fall back on a picture loaded before.
    std::filesystem::remove_all(support.folder() / ".assets");
    const auto without =
        build(std::string(R"([{"default": {"fill": ["f", 4294901760], "pattern": [0.5]}, )") + square + "}]");
    EXPECT_EQ(without.paths[0].skShader, nullptr); // no picture: the pattern is skipped
    EXPECT_EQ(without.paths[0].skFillColor, 0xFFFF0000u);
}

TEST(KiDrawingDataTest, OpacityBytesRoundHalvesToEven)
{
    // Both products end in one half, 76.5 and 127.5. The first goes down and the second up because
    // the even neighbour wins; plain rounding up would give 77 for 0.3.
    EXPECT_EQ(gfx::alphaByteTiesToEven(0.3f), 76u);
    EXPECT_EQ(gfx::alphaByteTiesToEven(0.5f), 128u);
    // Input outside 0 to 1 is held at the ends, and a value that is not a number counts as fully
    // transparent.
    EXPECT_EQ(gfx::alphaByteTiesToEven(-0.1f), 0u);
    EXPECT_EQ(gfx::alphaByteTiesToEven(NAN), 0u);
    EXPECT_EQ(gfx::alphaByteTiesToEven(1.5f), 255u);
}

TEST(KiDrawingDataTest, CompositeOpacityDrawsInsideOneLayer)
{
    // Two overlapping opaque squares: inside one layer the overlap composites once.
    const std::string items =
        R"([{"default": {"fill": ["f", 4294901760]}, "sk_pts": [[0, 0], [6, 0], [6, 4], [0, 4]], "sk_verbs": [0, 1, 1, 1, 5]},
                                  {"default": {"fill": ["f", 4294901760]}, "sk_pts": [[2, 0], [8, 0], [8, 4], [2, 4]], "sk_verbs": [0, 1, 1, 1, 5]}])";
    struct Case
    {
        float alpha;
        int layers;
        std::uint32_t overlap;
    };
    // At 0.5 a premultiplied red pixel is 0x80 in both alpha and red. At 1 no layer is needed. NAN
    // still opens a layer, but its opacity byte is 0, so nothing shows.
    const Case cases[] = {{0.5f, 1, 0x80800000u}, {1.0f, 0, 0xFFFF0000u}, {NAN, 1, 0u}};
    for (const Case& c : cases)
    {
        KivDrawableComposite composite = build(items);
        composite.alpha = c.alpha;
        auto surface = gfx::Surface::makeRaster(8, 4);
        gfx::Canvas& canvas = *surface->getCanvas();
        canvas.translate(0.0f, 0.0f);
        composite.skiaDraw(&canvas);
        EXPECT_EQ(canvas.layersOpened(), c.layers) << c.alpha;
        // The layer must be closed again by the draw itself, leaving the caller's canvas at its
        // starting depth.
        EXPECT_EQ(canvas.getSaveCount(), 1) << c.alpha;
        EXPECT_EQ(surface->pixelAt(4, 2), c.overlap) << c.alpha;
        // Column 4 lies in both squares and column 1 in the first alone, and the two must match.
        // Applying 0.5 to each square separately would give the overlap an alpha of about 0.75
        // instead.
        EXPECT_EQ(surface->pixelAt(1, 2), c.overlap) << c.alpha;
    }
}

TEST(KiDrawingDataTest, EachKindOfItemMatchesCairoDirectly)
{
    ScratchSupportFolder support("cairo");
    support.write(".assets/pattern.jpg", jpegOf(juce::Colour(0xFF30A050)));
    // A glyph-like outline: quadratic and cubic curves, a line, two contours.
    const std::string outline =
        R"("sk_pts": [[3, 3], [12, 1], [17, 9], [14, 17], [6, 18], [2, 12], [9.5, 7.25], [12, 9.5], [9.5, 12], [13, 13]],
                                   "sk_verbs": [0, 2, 4, 1, 5, 0, 1, 1, 5])";
    auto cairoOutline = [](cairo_t* cr)
    {
        // Cairo has no quadratic curve, so it is raised to a cubic whose control points lie two
        // thirds of the way from each end to the quadratic's control point. From (3, 3) by (12, 1)
        // to (17, 9) they are (9, 1.67) and (13.67, 3.67).
        auto quad = [cr](double x0, double y0, double qx, double qy, double x1, double y1)
        {
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0),
                           x1 + 2.0 / 3.0 * (qx - x1), y1 + 2.0 / 3.0 * (qy - y1), x1, y1);
        };
        cairo_move_to(cr, 3, 3);
        quad(3, 3, 12, 1, 17, 9);
        cairo_curve_to(cr, 14, 17, 6, 18, 2, 12);
        cairo_line_to(cr, 9.5, 7.25);
        cairo_close_path(cr);
        cairo_move_to(cr, 12, 9.5);
        cairo_line_to(cr, 9.5, 12);
        cairo_line_to(cr, 13, 13);
        cairo_close_path(cr);
    };
    struct Case
    {
        const char* name;
        std::string style;
        // Draws in item units, since the context is already scaled when this is called.
        std::function<void(cairo_t*)> direct;
    };
    const Case cases[] = {
        {"fill", R"({"fill": ["f", 3426130480]})",
         [&](cairo_t* cr)
         {
             cairoOutline(cr);
             // 3426130480 is 0xCC369A30. Cairo takes the channels unmultiplied and applies the
             // alpha itself.
             cairo_set_source_rgba(cr, 0x36 / 255.0, 0x9A / 255.0, 0x30 / 255.0, 0xCC / 255.0);
             cairo_fill(cr);
         }},
        {"stroke", R"({"fill": ["f", 0], "stroke": [4282400832, 1]})",
         [&](cairo_t* cr)
         {
             cairoOutline(cr);
             cairo_set_source_rgba(cr, 0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0, 1.0);
             cairo_set_line_width(cr, 1.0);
             // Cairo's own default limit is 10, which would leave longer spikes at sharp corners
             // than the drawing code makes.
             cairo_set_miter_limit(cr, 4.0);
             cairo_stroke(cr);
         }},
        {"gradient", R"({"fill": ["g", [[4294901760, [2, 2]], [2147483903, [16, 14]]]]})",
         [&](cairo_t* cr)
         {
             cairoOutline(cr);
             cairo_pattern_t* g = cairo_pattern_create_linear(2, 2, 16, 14);
             cairo_pattern_add_color_stop_rgba(g, 0, 1, 0, 0, 1);
             // 2147483903 is 0x800000FF, so the gradient goes from opaque red to half-transparent
             // blue and its alpha changes along with its colour.
             cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 1, 0x80 / 255.0);
             cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
             cairo_set_source(cr, g);
             cairo_fill(cr);
             // The context holds its own reference to the pattern, so the local one can be
             // released here.
             cairo_pattern_destroy(g);
         }},
        {"pattern", R"({"pattern": [0.75]})",
         [&](cairo_t* cr)
         {
             const auto bytes = jpegOf(juce::Colour(0xFF30A050));
             auto picture = gfx::Image::decode(bytes.data(), bytes.size());
             cairo_pattern_t* p = cairo_pattern_create_for_surface(picture->cairoSurface());
             cairo_matrix_t m;
             // A pattern matrix maps drawing units to picture pixels, the inverse of the local
             // scale. One unit advances 4 pixels, so the 16-pixel picture spans 4 units and must
             // repeat to fill the outline.
             cairo_matrix_init_scale(&m, 4, 4); // a local scale of 0.25
             cairo_pattern_set_matrix(p, &m);
             cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
             cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
             cairoOutline(cr);
             cairo_clip(cr);
             cairo_set_source(cr, p);
             cairo_paint_with_alpha(cr, 191 / 255.0); // 0.75 x 255 = 191.25
             cairo_pattern_destroy(p);
         }},
        {"clip (a shadow of radius 0 draws unblurred in the shadow colour)",
         R"({"shadow": [0, 0.5, [4, 0, 7, 20], 4278190335]})",
         [&](cairo_t* cr)
         {
             cairo_rectangle(cr, 4, 0, 7, 20);
             // The rectangle runs from x = 4 to 11, narrower than the outline, so the clip visibly
             // cuts both sides.
             cairo_clip(cr);
             cairoOutline(cr);
             cairo_set_source_rgba(cr, 0, 0, 1, 128 / 255.0);
             cairo_fill(cr);
         }},
    };
    for (const Case& c : cases)
        for (float scale : {1.0f, 2.0f})
        {
            const int side = int(20 * scale);
            auto surface =
                draw(build(R"([{"default": )" + c.style + ", " + outline + "}]"), side, side, scale);
            cairo_surface_t* direct = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
            cairo_t* cr = cairo_create(direct);
            // Scaling before the direct drawing enlarges line widths and pattern steps as well as
            // points, as the canvas scale does on the other side.
            cairo_scale(cr, scale, scale);
            c.direct(cr);
            cairo_destroy(cr);
            // Pending drawing must be flushed before the pixel memory is read. The plain index
            // below works because rows of 32-bit pixels have no padding in Cairo.
            cairo_surface_flush(direct);
            const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(direct));
            double worst = 0.0;
            for (int i = 0; i < side * side; ++i)
                worst = std::max(worst, canvastest::channelDistance(surface->pixelAt(i % side, i / side),
                                                                    canvastest::channels(data[i])));
            // One level of difference per channel is allowed for rounding; the worst pixel
            // decides, so a local error cannot be averaged away.
            EXPECT_LE(worst, 1.0) << c.name << " at scale " << scale;
            cairo_surface_destroy(direct);
        }
}

TEST(KiDrawingDataTest, ChoiceTextsFallBackToEnglishAndEmptyChoicesDrawNothing)
{
    ScopedEmbeddedDocument document(R"({"param-string-translations": {"14": {
        "0": {"en": [{"default": {"fill": ["f", 1]}, "dark": {"fill": ["f", 2]}}],
              "fr": [{"default": {"fill": ["f", 3]}}]},
        "1": {}}}})");
    ScratchSupportFolder support("choices"); // no translation file
    // Created while the document and the folder are in place, and both outlive it.
    KiDrawingData data;
    struct Case
    {
        int id, choice;
        KivLanguage::Language language;
        juce::KivUserPrefs::DarkMode darkMode;
        std::vector<std::uint32_t> fills;
    };
    using Dark = juce::KivUserPrefs::DarkMode;
    // Auto gives the light fill 1 here. Korean has no entry, so the English dark fill 2 is used,
    // and the out-of-range language 99 also ends in English. A choice with no texts, an unlisted
    // choice and an unknown id all give an empty list.
    const Case cases[] = {
        {14, 0, KivLanguage::English, Dark::Off, {1}},      {14, 0, KivLanguage::English, Dark::On, {2}},
        {14, 0, KivLanguage::English, Dark::Auto, {1}},     {14, 0, KivLanguage::French, Dark::Off, {3}},
        {14, 0, KivLanguage::Korean, Dark::On, {2}},        {14, 1, KivLanguage::English, Dark::Off, {}},
        {14, 7, KivLanguage::English, Dark::Off, {}},       {-1, 0, KivLanguage::English, Dark::Off, {}},
        {14, 0, KivLanguage::Language(99), Dark::Off, {1}},
    };
    for (const Case& c : cases)
    {
        const KivDrawableComposite composite =
            data.StringTranslationComposite(c.id, c.choice, c.language, c.darkMode);
        std::vector<std::uint32_t> fills;
        for (const auto& p : composite.paths)
            fills.push_back(p.skFillColor);
        EXPECT_EQ(fills, c.fills) << c.id << "/" << c.choice << " language " << c.language << " dark "
                                  << int(c.darkMode);
    }
}

TEST(KiDrawingDataTest, DropShadowDescriptionMakesTheFilterFromTheFullRadius)
{
    const KivDropShadow shadow{0x2B000000u, 1.5f, -2.0f, 1.0f};
    const auto filter = shadow.makeImageFilter();
    ASSERT_NE(filter, nullptr);
    // The expected value fits 0.57735 x radius + 0.5 with the radius of 1 taken whole: 1.07735.
    EXPECT_NEAR(filter->sigmaX(), 1.0774f, 1e-4);
    EXPECT_EQ(filter->sigmaY(), filter->sigmaX());
    EXPECT_EQ(filter->dx(), 1.5f);
    EXPECT_EQ(filter->dy(), -2.0f);
    EXPECT_EQ(filter->color(), 0x2B000000u);
}

TEST(KiDrawingDataTest, ShadowItemsBlurByTheSigmaOfHalfTheirWholeRadiusInsideTheirClip)
{
    struct Case
    {
        const char* radius;
        double sigma; // of half the radius read as a whole number
        float scale;
    };
    // The radius is first cut to a whole number and then halved. 4 gives 0.57735 x 2 + 0.5 =
    // 1.6547, and 1.5 gives 0.57735 x 0.5 + 0.5 = 0.7887.
    const Case cases[] = {
        {"4", 1.6547, 1.0f}, {"4", 1.6547, 2.0f}, {"1.5", 0.7887, 1.0f}, {"1.5", 0.7887, 2.0f}};
    for (const Case& c : cases)
    {
        const std::string items =
            std::string(R"([{"default": {"fill": ["f", 4294901760], "shadow": [)") + c.radius +
            R"(, 0.3, [0, 0, 14, 20], 4278190080]}, "sk_pts": [[6, 5], [18, 5], [18, 15], [6, 15]], "sk_verbs": [0, 1, 1, 1, 5]}])";
        const int side = int(24 * c.scale);
        auto surface = draw(build(items), side, side, c.scale);
        // The reference begins as the sharp rectangle drawn at the final scale, with the blur
        // applied to it afterwards as a separate step.
        const auto coverage = canvastest::cairoCoverage(side, side,
                                                        [&](cairo_t* cr)
                                                        {
                                                            cairo_scale(cr, c.scale, c.scale);
                                                            cairo_rectangle(cr, 6, 5, 12, 10);
                                                            cairo_fill(cr);
                                                        });
        // The sigma is in item units and the blur works in pixels, so it grows with the scale:
        // 1.6547 becomes 3.3094 at scale 2.
        const auto blurred = canvastest::gaussian2D(coverage, side, side, c.sigma * c.scale);
        double worst = 0.0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // The clip ends at x = 14 while the shape reaches 18, so the cut goes through the
                // shape itself. Cutting before the blur would soften this edge and fail the
                // comparison.
                const bool inside = x < int(14 * c.scale) && y < int(20 * c.scale);
                // 76 is the opacity byte of 0.3, so a fully covered pixel is expected at 76 and
                // not at 255.
                const double expected = inside ? blurred[std::size_t(y * side + x)] * 76.0 / 255.0 : 0.0;
                worst = std::max(worst, std::fabs(double(surface->pixelAt(x, y) >> 24) - expected));
                EXPECT_EQ(surface->pixelAt(x, y) & 0x00FFFFFFu, 0u); // black, the fill cleared
            }
        EXPECT_LE(worst, 3.0) << "radius " << c.radius << " scale " << c.scale;
    }
}

TEST(KiDrawingDataTest, ANonRegularFileInPlaceOfThePatternPictureIsRefusedAtOnceAndSkipped)
{
    ScratchSupportFolder support("nonregular-pattern");
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        const auto picture = support.folder() / ".assets" / "pattern.jpg";
        nonregular::plant(picture, c.kind);
        // Declared outside the lambda so that the result can be examined after the guarded call
        // has returned.
        KivDrawableComposite composite;
        nonregular::returnsWithoutWaitingOnAPipe(
            [&] { composite = build(std::string(R"([{"default": {"fill": ["f", 4294901760], "pattern": [0.5]}, )") + square + "}]"); },
            {picture});
        EXPECT_EQ(composite.paths[0].skShader, nullptr);
        // The unusable picture costs the item its pattern alone; the solid fill beside it stays.
        EXPECT_EQ(composite.paths[0].skFillColor, 0xFFFF0000u);
        EXPECT_TRUE(nonregular::intact(picture, c.kind));
    }
}
