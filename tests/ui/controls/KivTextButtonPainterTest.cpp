// The text button's painter, pixel by pixel: each shape against the 2D layer drawing the same
// primitive in the colour that the framework's own interpolatedWith and overlaidWith give; the tick
// box's numbers; the pulse's and the pop's effect on the content; where a drawing lands.
#include "ui/controls/ControlRig.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace juce;
using controlrig::Rig;

namespace
{
// Distinct palette colours, so that every blend and overlay shows.
const Colour offFill(0xFF204060u), offLine(0xFF10C010u), onFill(0xFFC08040u), onLine(0xFFE01010u),
    hoverFill(0x40FFFFFFu), hoverLine(0x80000000u);

// Replaces the six palette entries the shapes are drawn with: ids 0 and 1 are the off fill and
// line, 2 and 3 the on pair, 4 and 5 the hover pair. The expected colours in the tests are worked
// out from the same constants, so a changed id here breaks the comparison and not the painter.
void setPalette(KivTextButton& button)
{
    const std::pair<int, Colour> colours[] = {{0, offFill}, {1, offLine}, {2, onFill},
                                              {3, onLine},  {4, hoverFill}, {5, hoverLine}};
    for (const auto& [id, colour] : colours)
        button.scaffold->setColorInPalette(id, colour);
}

// Anti-aliasing is set by hand because the reference has to soften fractional edges as the painter
// does. A hard edge at half a pixel would differ by far more than the tolerance of 1.
gfx::Paint aa(Colour colour)
{
    gfx::Paint paint(gfx::Color(colour.getARGB()));
    paint.antiAlias = true;
    return paint;
}

gfx::Paint stroke(Colour colour, float width)
{
    auto paint = aa(colour);
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = width;
    return paint;
}

/** The reference: the 2D layer drawing primitives on a surface like the paint step's. */
std::unique_ptr<gfx::Surface> reference(int width, int height, float scale,
                                        const std::function<void(gfx::Canvas&)>& draw)
{
    // Rounding up keeps a partly covered last row or column. At the scales used here the sizes are
    // whole: 60 x 22 at scale 2 gives 120 x 44.
    auto surface = gfx::Surface::makeRaster(int(std::ceil(width * scale)), int(std::ceil(height * scale)));
    auto* canvas = surface->getCanvas();
    // Scaling comes before the drawing so that the callback works in the button's own units at
    // both scales.
    canvas->scale(scale, scale);
    canvas->clear(gfx::Color(0));
    draw(*canvas);
    return surface;
}

// Both surfaces must have the same size, since the loops take their limits from the first one. One
// result for the whole surface means that a single stray pixel is enough to fail a test.
int largestDistance(const gfx::Surface& a, const gfx::Surface& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, controlrig::pixelDistance(a.pixelAt(x, y), b.pixelAt(x, y)));
    return largest;
}

/** A drawing of one opaque square of side 10 whose path starts at (origin, origin). */
KivDrawableComposite square(float origin, std::uint32_t colour = 0xFF3366CCu)
{
    KivDrawablePath item;
    // The offset is part of the path and not a transform on the drawing, so origin 10 yields a
    // drawing whose own coordinates start away from zero.
    item.skPath.addRect(gfx::Rect::makeXYWH(origin, origin, 10.0f, 10.0f));
    item.skFillColor = colour;
    KivDrawableComposite composite;
    composite.add(item);
    return composite;
}

/** The ink of a surface: the sum of alpha over 255. */
double inkOf(const gfx::Surface& surface)
{
    // Alpha is the top byte of a pixel, so an opaque pixel counts 1 and a half covered one about
    // 0.5. The sum is thus the covered area in surface pixels: an opaque 10 x 10 square gives 100,
    // wherever it lies.
    double total = 0.0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            total += double(surface.pixelAt(x, y) >> 24) / 255.0;
    return total;
}

/** The bounds of the pixels with any alpha, in surface pixels. */
Rectangle<int> inkBounds(const gfx::Surface& surface)
{
    // A surface without ink returns this empty rectangle unchanged. The first inked pixel replaces
    // it, and later ones widen it.
    Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if ((surface.pixelAt(x, y) >> 24) != 0)
            {
                const Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    return bounds;
}

// A two-state button with the test palette, placed in the rig's editor with its opening animation
// already over, so that a test sees only the motion it starts itself. The rig is held by reference
// and must outlive this object.
struct Painted
{
    Painted(Rig& rigIn, int width, int height) : rig(rigIn), button(1, 2)
    {
        setPalette(button);
        button.setWantsKeyboardFocus(true);
        button.setBounds(10, 10, width, height);
        rig.editor->addAndMakeVisible(button);
        // The order matters: the update passes the initial state on, the paint consumes it, and
        // the second update follows up on the finished run before a test touches the animations.
        button.update(false);
        Rig::paint(button, 1.0f); // the construction's start lands and ends
        button.update(false);
    }
    // The destructor body runs before the members are destroyed, so the button leaves the editor
    // while it is still whole.
    ~Painted() { rig.editor->removeChildComponent(&button); }
    // The tests below tie the style numbers to shapes: 0 is a circle, 1 a rounded rectangle, 2 the
    // tick box and 3 a plain rectangle.
    void look(std::int32_t style, bool outline, bool hover)
    {
        auto data = button.editPainterData();
        data->style = style;
        data->drawOutline = outline;
        data->hover = hover;
    }
    Rig& rig;
    KivTextButton button;
};
} // namespace

// Paints each row at two scales and compares the whole surface with primitives drawn directly. The
// value is set without animation, so an on button shows the finished blend in its first paint.
TEST(KivTextButtonPainterTest, EachShapeIsTheSamePrimitiveInTheBlendedColours)
{
    CONTROL_RIG(rig, 200, 120);
    // The two uneven circles pin down that the diameter follows the width and not the shorter
    // side. At 31 x 24 the circle spans y from -3.5 to 27.5 and is cut off at the top and bottom.
    const struct
    {
        std::int32_t style;
        int width, height;
        bool on, hover, focus;
    } cases[] = {
        {3, 60, 22, false, false, false}, {3, 60, 22, true, false, false}, {3, 60, 22, true, true, false},
        {3, 60, 22, false, false, true},  {1, 60, 22, false, false, false}, {1, 60, 22, true, true, false},
        {1, 60, 22, true, false, true},   {0, 24, 24, false, false, false}, {0, 24, 30, true, true, false},
        {0, 31, 24, true, false, false},
    };
    for (const auto& row : cases)
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(testing::Message() << "style " << row.style << " " << row.width << "x" << row.height << " on "
                                            << row.on << " hover " << row.hover << " focus " << row.focus
                                            << " scale " << scale);
            Painted p(rig, row.width, row.height);
            // The outline is requested for the plain rectangle too, although its reference has no
            // line, so those rows also check that style 3 ignores the flag.
            p.look(row.style, true, row.hover);
            p.button.setValue(row.on ? 1 : 0, false);
            // Focus is global to the framework, so both branches set it explicitly and no row
            // depends on what the previous one left behind.
            if (row.focus)
                p.button.grabKeyboardFocus();
            else
                Component::unfocusAllComponents();
            const auto painted = Rig::paint(p.button, scale);

            auto fill = row.on ? offFill.interpolatedWith(onFill, 1.0f) : offFill;
            auto line = row.on ? offLine.interpolatedWith(onLine, 1.0f) : offLine;
            // Hover and focus bring the same overlay, laid on after the on/off blend. For the on
            // fill, red 192 under white at alpha 64 becomes about 208.
            if (row.hover || row.focus)
            {
                fill = fill.overlaidWith(hoverFill);
                line = line.overlaidWith(hoverLine);
            }
            const float w = float(row.width), h = float(row.height);
            const auto expected = reference(row.width, row.height, scale,
                                            [&](gfx::Canvas& c)
                                            {
                                                if (row.style == 3)
                                                    c.drawRect(gfx::Rect::makeWH(w, h), aa(fill));
                                                else if (row.style == 1)
                                                {
                                                    c.drawRoundRect(gfx::Rect::makeWH(w, h), 2, 2, aa(fill));
                                                    c.drawRoundRect(gfx::Rect::makeLTRB(0.5f, 0.5f, w - 0.5f, h - 0.5f),
                                                                    1.5f, 1.5f, stroke(line, 1));
                                                }
                                                else
                                                {
                                                    // The circle is as wide as the button and centred on
                                                    // its height: at 24 x 30 it runs from y = 3 to y =
                                                    // 27.
                                                    c.drawOval(gfx::Rect::makeLTRB(0, h / 2 - w / 2, w, h / 2 + w / 2),
                                                               aa(fill));
                                                    // The outline is inset by a quarter unit only. At 24
                                                    // x 30, r is 11.75 and cy is 15, so the line's
                                                    // centre runs from 0.25 to 23.75 across and its
                                                    // outermost quarter unit is cut off at the left and
                                                    // right edges.
                                                    const float r = (w - 0.5f) / 2;
                                                    const float cy = (h - 0.5f) / 2 + 0.25f;
                                                    c.drawOval(gfx::Rect::makeLTRB(0.25f, cy - r, 0.25f + 2 * r, cy + r),
                                                               stroke(line, 1));
                                                }
                                            });
            EXPECT_LE(largestDistance(*painted, *expected), 1);
            if (row.style == 3)
            {
                // Analytically: the centre is the blended colour, premultiplied.
                const auto centre = controlrig::colourOfPixel(painted->pixelAt(painted->width() / 2, painted->height() / 2));
                EXPECT_LE(std::abs(int(centre.getRed()) - int(fill.getRed())), 1);
                EXPECT_LE(std::abs(int(centre.getGreen()) - int(fill.getGreen())), 1);
                // Alpha has to match exactly because these fills are opaque, with or without the
                // overlay; only the colour channels get room for rounding.
                EXPECT_EQ(centre.getAlpha(), fill.getAlpha());
            }
        }
    Component::unfocusAllComponents();
}

// Repeats the painter's ease step by step. Each paint closes a fixed share of the gap to 1, so
// with a decay of 0.5 the amounts would be 0.5, 0.75 and 0.875.
TEST(KivTextButtonPainterTest, TheStateChangeBlendsFromTheOffColoursWithTheEase)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 60, 22);
    p.look(3, false, false);
    p.button.setValue(1, true);
    // The animated change reaches the painter through this update, so it has to come before the
    // animation is inspected and painted.
    p.button.update(false);
    auto& change = p.button.painter->animations[0];
    ASSERT_TRUE(change.running.load());
    float onAmount = 0.0f;
    for (int paint = 0; paint < 3; ++paint)
    {
        // Starts from 0, the off colour, and applies the step before the paint, because a paint
        // already shows the amount it has just advanced to.
        onAmount = 1.0f + change.decay.load() * (onAmount - 1.0f);
        const auto surface = Rig::paint(p.button, 1.0f);
        const auto expected = offFill.interpolatedWith(onFill, onAmount);
        const auto centre = controlrig::colourOfPixel(surface->pixelAt(30, 11));
        EXPECT_LE(std::abs(int(centre.getRed()) - int(expected.getRed())), 1) << "paint " << paint;
        EXPECT_LE(std::abs(int(centre.getBlue()) - int(expected.getBlue())), 1) << "paint " << paint;
    }
    // Pixels are rounded to 8 bits and would hide a small drift, so the painter's own running
    // amount is compared as well.
    EXPECT_NEAR(p.button.painter->onAmount, onAmount, 1e-6);
}

// Tests the tick and the frame separately: first on without an outline, which leaves only the
// tick, then off with an outline, which leaves only the frame.
TEST(KivTextButtonPainterTest, TickBoxesOfHeight10And20)
{
    CONTROL_RIG(rig, 200, 120);
    const Colour tick(0xFF40E040u), frame(0xFF8080FFu), focusedFrame(0xFFFFFF00u);
    for (const int height : {10, 20})
        for (const bool focused : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "height " << height << " focused " << focused);
            Painted p(rig, 80, height);
            // The tick box takes its colours from the palette under the framework's own ids, not
            // under 0 to 5, so setPalette does not cover them.
            p.button.scaffold->setColorInPalette(ToggleButton::tickColourId, tick);
            p.button.scaffold->setColorInPalette(TextEditor::outlineColourId, frame);
            p.button.scaffold->setColorInPalette(TextEditor::focusedOutlineColourId, focusedFrame);
            p.look(2, false, false);
            p.button.setValue(1, false);
            if (focused)
                p.button.grabKeyboardFocus();
            else
                Component::unfocusAllComponents();

            // The box side is three quarters of the height, capped at 15, then enlarged by a
            // tenth. Height 10 gives 8.25 with a top margin of 0.875; height 20 just reaches the
            // cap and gives 16.5 with a margin of 1.75.
            const float z = std::min(0.75f * float(height), 15.0f) * 1.1f;
            const float y0 = (float(height) - z) / 2.0f;
            const auto tickOnly = Rig::paint(p.button, 1.0f);
            if (height == 10)
            {
                EXPECT_FLOAT_EQ(z, 8.25f);
                EXPECT_FLOAT_EQ(y0, 0.875f);
                EXPECT_EQ(inkOf(*tickOnly), 0.0) << "a tick of height 0 shows nothing";
            }
            else
            {
                // At height 20 the tick may occupy x from 4.5 to 13 and y from 6.75 to 13.25.
                // Rounded outwards to whole pixels, that is 4 to 13 and 6 to 14.
                const auto ink = inkBounds(*tickOnly);
                EXPECT_GT(inkOf(*tickOnly), 5.0);
                // Inside (4.5, y0 + 5) and 8.5 x 6.5, whole pixels touched.
                EXPECT_GE(ink.getX(), 4);
                EXPECT_GE(float(ink.getY()), std::floor(y0 + 5.0f));
                EXPECT_LE(float(ink.getRight()), std::ceil(4.5f + 8.5f));
                EXPECT_LE(float(ink.getBottom()), std::ceil(y0 + 5.0f + 6.5f));
                // The most covered pixel carries the tick colour.
                std::uint32_t densest = 0;
                // Edge pixels are only partly covered and lose precision, so the colour is read
                // from the pixel with the highest alpha. On a tie the first one found stays.
                for (int y = 0; y < tickOnly->height(); ++y)
                    for (int x = 0; x < tickOnly->width(); ++x)
                        if ((tickOnly->pixelAt(x, y) >> 24) > (densest >> 24))
                            densest = tickOnly->pixelAt(x, y);
                const auto colour = controlrig::colourOfPixel(densest);
                EXPECT_GT(colour.getAlpha(), 128);
                EXPECT_LE(std::abs(int(colour.getGreen()) - int(tick.getGreen())), 3);
                EXPECT_LE(std::abs(int(colour.getRed()) - int(tick.getRed())), 3);
            }

            // The frame: 2 wide in the focused colour when focused, else 1 in the outline colour.
            p.look(2, true, false);
            p.button.setValue(0, false);
            const auto framed = Rig::paint(p.button, 2.0f);
            const auto expected = reference(80, height, 2.0f,
                                            [&](gfx::Canvas& c)
                                            {
                                                c.drawRoundRect(gfx::Rect::makeLTRB(0.5f, y0, 0.5f + z, y0 + z), 2, 2,
                                                                stroke(focused ? focusedFrame : frame, focused ? 2 : 1));
                                            });
            EXPECT_LE(largestDistance(*framed, *expected), 1);
        }
    Component::unfocusAllComponents();
}

// Sets the pulse's progress by hand and checks both the alpha staged by the update and the alpha
// that ends up in the pixels.
TEST(KivTextButtonPainterTest, ThePulseDimsTheContentByCosineSquared)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 40, 40);
    p.look(3, false, false);
    // With the off fill transparent, the alpha read at the centre comes from the drawing alone.
    // The 10 x 10 square covers 15 to 25 both ways, so pixel (20, 20) is well inside it.
    p.button.scaffold->setColorInPalette(0, Colour());
    p.button.setButtonDrawable(0, square(0.0f), false);
    const auto full = Rig::paint(p.button, 1.0f);
    ASSERT_EQ(full->pixelAt(20, 20) >> 24, 255u);

    auto& pulse = p.button.painter->animations[1];
    for (const float progress : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        pulse.running = true;
        pulse.progress = progress;
        p.button.update(false);
        // The four steps give 1, 0.675, 0.35 and 1, or pixel alphas near 255, 172, 89 and 255.
        // Both ends are 1, so the content does not jump when a pulse starts or stops.
        const float expected = 0.35f + 0.65f * std::pow(std::cos(3.1415927f * progress), 2.0f);
        EXPECT_NEAR(p.button.painter->data.getStaged().pulseAlpha, expected, 1e-6) << progress;
        pulse.progress = progress; // the paint reads the same progress
        const auto surface = Rig::paint(p.button, 1.0f);
        EXPECT_NEAR(double(surface->pixelAt(20, 20) >> 24), std::round(expected * 255.0), 1.0) << progress;
    }
}

TEST(KivTextButtonPainterTest, ThePopScalesTheContentMidRunAndNotWithoutAnimation)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 60, 40);
    p.look(3, false, false);
    p.button.scaffold->setColorInPalette(0, Colour());
    p.button.setButtonDrawable(0, square(0.0f), false);
    const float popAmount = p.button.painter->data.getStaged().popAmount;
    // The pop is tied to the button's size: 5 / sqrt(2400) is about 0.102, so the content grows by
    // at most a tenth here.
    ASSERT_FLOAT_EQ(popAmount, float(5.0 / std::sqrt(60.0 * 40.0)));
    EXPECT_NEAR(inkOf(*Rig::paint(p.button, 1.0f)), 100.0, 0.5);

    auto& change = p.button.painter->animations[0];
    change.running = true;
    change.progress = 0.5f;
    // The inner sine eases the progress from 0 to 1, and the outer one turns that into a rise and
    // a return to 0. Halfway through, the lift is about 0.796, so s is about 1.081 and the ink
    // about 116.9 at scale 1, or 467.6 at scale 2.
    const float lift = std::sin(3.1415927f * std::sin(0.5f * 1.5707964f));
    const float s = 1.0f + popAmount * lift;
    for (const float scale : {1.0f, 2.0f})
    {
        // A paint moves the progress on, so the run is put back to its middle before each scale;
        // otherwise the second surface would show a later moment.
        change.running = true;
        change.progress = 0.5f;
        const auto surface = Rig::paint(p.button, scale);
        EXPECT_NEAR(inkOf(*surface), 100.0 * s * s * scale * scale, 0.5 * scale * scale) << scale;
    }
    // Without animation the content stays put.
    change.animates = false;
    // Asks for an animated change even so, and the square must still measure 100. The value stays
    // 0 because the drawing belongs to state 0.
    p.button.setValue(0, true);
    EXPECT_NEAR(inkOf(*Rig::paint(p.button, 1.0f)), 100.0, 0.5);
}

// Only the drawing's size is used for centring; where its path starts is kept as an extra offset.
// At scale 1 the square from (0, 0) lands at (25, 15), and the one from (10, 10) at (35, 25).
TEST(KivTextButtonPainterTest, ADrawingKeepsItsOwnCoordinatesInsideTheCentredPlace)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 60, 40);
    p.look(3, false, false);
    p.button.scaffold->setColorInPalette(0, Colour());
    for (const float scale : {1.0f, 2.0f})
    {
        p.button.setButtonDrawable(0, square(0.0f), false);
        const auto atOrigin = inkBounds(*Rig::paint(p.button, scale));
        p.button.setButtonDrawable(0, square(10.0f), false);
        const auto shifted = inkBounds(*Rig::paint(p.button, scale));
        // The size is centred: (60 - 10) / 2 and (40 - 10) / 2.
        EXPECT_EQ(atOrigin, Rectangle<int>(int(25 * scale), int(15 * scale), int(10 * scale), int(10 * scale)));
        EXPECT_EQ(shifted, atOrigin.translated(int(10 * scale), int(10 * scale)));
    }
}

// Starts the state change and the pulse on a button without text or drawing. Their progress must
// not depend on having content to move, or a run on an empty button would not reach its end.
TEST(KivTextButtonPainterTest, APaintWithoutContentDrawsOnlyTheShapeAndAdvancesBoth)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 60, 22);
    p.look(3, false, false);
    auto& change = p.button.painter->animations[0];
    auto& pulse = p.button.painter->animations[1];
    p.button.setValue(1, true);
    p.button.startPulse();
    p.button.update(false);
    const auto surface = Rig::paint(p.button, 1.0f);
    EXPECT_GT(change.progress.load(), 0.0f);
    EXPECT_GT(pulse.progress.load(), 0.0f);
    const auto expected = reference(60, 22, 1.0f,
                                    [&](gfx::Canvas& c)
                                    {
                                        // This is the ease's first step from 0: 1 + decay * (0 -
                                        // 1), which is 1 - decay.
                                        c.drawRect(gfx::Rect::makeWH(60, 22),
                                                   aa(offFill.interpolatedWith(onFill, 1.0f - change.decay.load())));
                                    });
    EXPECT_LE(largestDistance(*surface, *expected), 1);

    // All colours transparent: nothing visible, and the animations still move.
    for (int id = 0; id < 6; ++id)
        p.button.scaffold->setColorInPalette(id, Colour());
    // The pulse is partway through after one paint, so a further paint has to raise its progress
    // even though nothing is visible.
    const float before = pulse.progress.load();
    EXPECT_EQ(inkOf(*Rig::paint(p.button, 1.0f)), 0.0);
    EXPECT_GT(pulse.progress.load(), before);
}

TEST(KivTextButtonPainterTest, AParagraphWithoutALayoutIsSkippedByThePainter)
{
    CONTROL_RIG(rig, 200, 120);
    Painted p(rig, 60, 22);
    p.look(3, false, false);
    // A transparent fill and opaque white text mean that even one drawn glyph would leave ink, so
    // a sum of zero proves the paragraph was passed over.
    p.button.scaffold->setColorInPalette(0, Colour());
    auto content = std::make_shared<KivTextButton::ButtonData>();
    content->paragraph = std::make_unique<KivParagraph>();
    content->paragraph->reset(false);
    content->paragraph->append("Default", {KivTypeface::TextBold, 14.0f, 0xFFFFFFFF, KivAlign::Centre});
    // Handed over past the button's own check, as a careless owner could.
    p.button.painter->buttonData.store(content);
    EXPECT_EQ(inkOf(*Rig::paint(p.button, 1.0f)), 0.0);
}
