// KivTextButton::Painter: the shape in the blended state colours, then the current state's content,
// popped by the state-change animation and dimmed by the pulse; both animations advance every paint.
#include "ui/controls/KivTextButton.h"

#include "platform/canvas/Drawing2D.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace juce
{
namespace
{
// Draws a button frame from three inputs: the published data, the published content and the
// palette. skPaint takes the data, derives the pop and the on/off blend from the state-change
// animation, then calls paintShape and, if there is content, paintContent on top. The animations
// advance after the drawing, so everything in a frame sees the same progress. onAmount is the one
// value the painter itself carries from frame to frame. The free helpers convert JUCE colours and
// paths into their canvas counterparts and measure drawing items.
constexpr float halfPi = 1.5707964f;
constexpr float pi = 3.1415927f;

gfx::Color colorOf(Colour colour)
{
    return gfx::Color(colour.getARGB());
}

gfx::Paint fillPaint(Colour colour)
{
    gfx::Paint paint(colorOf(colour));
    paint.antiAlias = true;
    return paint;
}

gfx::Paint strokePaint(Colour colour, float width)
{
    // Starts from the fill paint and so inherits its antialiasing.
    gfx::Paint paint = fillPaint(colour);
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = width;
    return paint;
}

// Copies the path element by element; in the curve cases the last coordinate pair is the end point
// and those before it are control points.
gfx::Path toCanvasPath(const Path& path)
{
    gfx::Path result;
    for (Path::Iterator it(path); it.next();)
        switch (it.elementType)
        {
        case Path::Iterator::startNewSubPath:
            result.moveTo(it.x1, it.y1);
            break;
        case Path::Iterator::lineTo:
            result.lineTo(it.x1, it.y1);
            break;
        case Path::Iterator::quadraticTo:
            result.quadTo(it.x1, it.y1, it.x2, it.y2);
            break;
        case Path::Iterator::cubicTo:
            result.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            break;
        case Path::Iterator::closePath:
            result.close();
            break;
        }
    // The fill rule has to come along, otherwise overlapping or nested outlines could fill
    // differently from the JUCE path.
    result.setFillType(path.isUsingNonZeroWinding() ? gfx::FillType::winding : gfx::FillType::evenOdd);
    return result;
}

/** The extent of a drawing item: its bounds when they have area, else its outline's; nothing
    otherwise. */
bool extentOf(const KivDrawablePath& item, gfx::Rect& extent)
{
    // Both sides must be positive, so a perfectly horizontal or vertical line has no extent by
    // either measure and its item is left out of the union.
    if (item.bounds.getWidth() > 0.0f && item.bounds.getHeight() > 0.0f)
    {
        extent = gfx::Rect::makeXYWH(item.bounds.getX(), item.bounds.getY(), item.bounds.getWidth(),
                                     item.bounds.getHeight());
        return true;
    }
    const auto outline = item.skPath.getBounds();
    if (outline.width() > 0.0f && outline.height() > 0.0f)
    {
        extent = outline;
        return true;
    }
    return false;
}
} // namespace

// Two animation records: 0 for the state change, 1 for the pulse.
KivTextButton::Painter::Painter(KivSkiaComponent* component) : PainterBase(component, 2) {}

// The raw polygon is about 7.32 wide and 10 high, so in a box twice as wide as high the height
// sets the scale. For height 0.75 the factor is 0.075 and the tick is about 0.55 wide, centred in
// 1.5.
Path KivTextButton::Painter::getTickShape(float height)
{
    static const float points[][2] = {{6.33815f, 4.6474f}, {7.74855f, 3.9422f}, {9.71965f, 7.8844f},
                                      {8.30925f, 7.8844f}, {12.2514f, 0.0f},    {13.6618f, 0.7052f},
                                      {9.01445f, 10.0f}};
    Path tick;
    tick.startNewSubPath(points[0][0], points[0][1]);
    for (std::size_t i = 1; i < std::size(points); ++i)
        tick.lineTo(points[i][0], points[i][1]);
    tick.closeSubPath();
    tick.setUsingNonZeroWinding(true);
    tick.scaleToFit(0.0f, 0.0f, height * 2.0f, height, true);
    return tick;
}

void KivTextButton::Painter::skPaint(gfx::Canvas* canvas)
{
    const auto taken = data.take();
    if (taken.data == nullptr || canvas == nullptr)
    {
        // The animations move on even when nothing can be drawn, so a running one still makes
        // progress.
        for (auto& animation : animations)
            animation.advance();
        return;
    }
    // A reference into the taken data, so taken has to stay in scope until the painting is done.
    const Data& look = *taken.data;
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    const bool focused = scaffold->data.focus == 1;

    auto& change = animations[0];
    // The lift is 0 at both ends and reaches 1 at progress 1/3, where the inner sine is 0.5: a
    // quick rise and a slower fall. At rest it is exactly 0.
    const float lift = change.running.load() ? std::sin(pi * std::sin(change.progress.load() * halfPi)) : 0.0f;
    // The previous amount goes in and the new one comes out, so the blend continues from what was
    // last shown.
    onAmount = change.ease(look.isOn ? 1.0f : 0.0f, onAmount);

    paintShape(*canvas, look, w, h, focused);
    // The local shared pointer keeps this content alive through the paint, even if the message
    // thread stores another one meanwhile. Without content the shape stands alone.
    if (const auto content = buttonData.load())
        paintContent(*canvas, look, *content, w, h, lift);

    for (auto& animation : animations)
        animation.advance();
}

void KivTextButton::Painter::paintShape(gfx::Canvas& canvas, const Data& look, float w, float h, bool focused)
{
    // Keeps the blend factor within 0 to 1 for the colour interpolation, whatever the easing
    // returned.
    const float c = std::clamp(onAmount, 0.0f, 1.0f);
    auto fill = scaffold->findColorInPalette(offBackgroundColourId)
                    .interpolatedWith(scaffold->findColorInPalette(onBackgroundColourId), c);
    auto line = scaffold->findColorInPalette(offOutlineColourId)
                    .interpolatedWith(scaffold->findColorInPalette(onOutlineColourId), c);
    // Keyboard focus gets the same highlight as the pointer. The tick box branch below uses
    // neither of these two colours.
    if (look.hover || focused)
    {
        fill = fill.overlaidWith(scaffold->findColorInPalette(hoverBackgroundColourId));
        line = line.overlaidWith(scaffold->findColorInPalette(hoverOutlineColourId));
    }

    switch (look.style)
    {
    case rectangle:
        canvas.drawRect(gfx::Rect::makeWH(w, h), fillPaint(fill));
        break;
    case roundedRectangle:
        canvas.drawRoundRect(gfx::Rect::makeWH(w, h), 2.0f, 2.0f, fillPaint(fill));
        // Insetting by half the stroke width keeps the 1 unit line inside the component; the
        // corner radius shrinks by the same half, from 2 to 1.5, to stay concentric with the fill.
        if (look.drawOutline)
            canvas.drawRoundRect(gfx::Rect::makeLTRB(0.5f, 0.5f, w - 0.5f, h - 0.5f), 1.5f, 1.5f,
                                 strokePaint(line, 1.0f));
        break;
    case circle:
    {
        // The width alone sets the diameter: at 24 × 30 the circle is 24 across with 3 units free
        // above and below.
        const float radius = w / 2.0f;
        canvas.drawOval(gfx::Rect::makeLTRB(w / 2.0f - radius, h / 2.0f - radius, w / 2.0f + radius, h / 2.0f + radius),
                        fillPaint(fill));
        if (look.drawOutline)
        {
            // For width 24 the radius is 11.75 around x = 12, so the middle of the line runs a
            // quarter unit inside the fill's edge. The clamp keeps the radius from turning
            // negative at tiny sizes.
            const float r = std::max(w - 0.5f, 0.0f) / 2.0f;
            const float cx = r + 0.25f;
            const float cy = std::max(h - 0.5f, 0.0f) / 2.0f + 0.25f;
            canvas.drawOval(gfx::Rect::makeLTRB(cx - r, cy - r, cx + r, cy + r), strokePaint(line, 1.0f));
        }
        break;
    }
    default:
    {
        // The box grows with the height until 20, then stays at 16.5. Height 16 gives 12 × 1.1 =
        // 13.2, with y0 at 1.4.
        const float z = std::min(0.75f * h, 15.0f) * 1.1f;
        const float y0 = (h - z) / 2.0f;
        if (look.drawOutline)
        {
            const auto frame = focused ? scaffold->findColorInPalette(TextEditor::focusedOutlineColourId)
                                       : scaffold->findColorInPalette(TextEditor::outlineColourId);
            canvas.drawRoundRect(gfx::Rect::makeLTRB(0.5f, y0, 0.5f + z, y0 + z), 2.0f, 2.0f,
                                 strokePaint(frame, focused ? 2.0f : 1.0f));
        }
        // The tick follows the state directly and is not blended by onAmount, so it appears or
        // vanishes in one frame.
        if (look.isOn)
        {
            // The height passed here does not affect the result, since both axes are rescaled to
            // the target size below.
            const auto tick = getTickShape(0.75f);
            const auto from = tick.getBounds();
            // A box of 16.5 leaves 8.5 × 6.5 for the tick: 4 units free at left and right, 5 above
            // and below. The clamps stop a small box from mirroring the tick with a negative
            // scale.
            const float targetW = std::max(z - 8.0f, 0.0f);
            const float targetH = std::max(z - 10.0f, 0.0f);
            // Each axis scaled on its own, then moved onto the target's corner.
            const float sx = from.getWidth() > 0.0f ? targetW / from.getWidth() : 0.0f;
            const float sy = from.getHeight() > 0.0f ? targetH / from.getHeight() : 0.0f;
            // Scaling works about the origin, so the tick's corner is moved there first; the final
            // translation then places it exactly.
            const auto placed = AffineTransform::translation(-from.getX(), -from.getY())
                                    .scaled(sx, sy)
                                    .translated(4.5f, y0 + 5.0f);
            auto path = toCanvasPath(tick).makeTransform(
                gfx::Matrix::makeAll(placed.mat00, placed.mat01, placed.mat02, placed.mat10, placed.mat11, placed.mat12));
            canvas.drawPath(path, fillPaint(scaffold->findColorInPalette(ToggleButton::tickColourId)));
        }
        break;
    }
    }
}

void KivTextButton::Painter::paintContent(gfx::Canvas& canvas, const Data& look, const ButtonData& content, float w,
                                          float h, float lift)
{
    const int saved = canvas.save();
    const float a = look.stateAlpha * look.pulseAlpha;
    // The layer lets the content fade, or cast its shadow, as one image, so overlapping parts do
    // not show through each other. At full opacity without a shadow it is skipped.
    if (a != 1.0f || look.dropShadow)
    {
        gfx::Paint layer;
        if (look.dropShadow)
            layer.imageFilter = KivDropShadow{0x2B000000, 0.0f, 0.0f, 1.0f}.makeImageFilter();
        if (a != 1.0f)
            layer.setAlphaf(std::clamp(a, 0.0f, 1.0f));
        canvas.saveLayer(nullptr, &layer);
    }
    canvas.save();
    canvas.translate(look.contentOffset.x, look.contentOffset.y);
    // With popAmount 0.1 and the lift at its peak this is 1.1; at rest it is exactly 1, which the
    // paragraph branch tests for.
    const float s = look.popAmount * lift + 1.0f;

    if (content.textCache != nullptr)
        content.textCache->drawTextInRect(&canvas, Rectangle<float>(0.0f, 0.0f, w, h), s);
    else if (content.drawable != nullptr)
    {
        gfx::Rect united;
        bool any = false;
        for (const auto& item : content.drawable->paths)
        {
            gfx::Rect extent;
            if (!extentOf(item, extent))
                continue;
            // The first extent is taken as it is; merging it with the initial rectangle could
            // stretch the union towards a place where nothing is drawn.
            united = any ? gfx::Rect::makeLTRB(std::min(united.left, extent.left), std::min(united.top, extent.top),
                                               std::max(united.right, extent.right),
                                               std::max(united.bottom, extent.bottom))
                         : extent;
            any = true;
        }
        // The union's size is centred; the drawing keeps its own coordinates.
        canvas.save();
        // The offset is worked out from the scaled size, so the pop grows evenly around the
        // middle: width 40, union 20 and scale 1.1 give (40 - 22) / 2 = 9. The union's own left
        // and top are not subtracted, so a drawing that starts at x = 3 lands 3 × s further right.
        canvas.concat(gfx::Matrix::makeAll(s, 0.0f, (w - s * united.width()) / 2.0f, 0.0f, s,
                                           (h - s * united.height()) / 2.0f));
        content.drawable->skiaDraw(&canvas);
        canvas.restore();
    }
    else if (content.paragraph != nullptr)
    {
        const auto& paragraph = *content.paragraph;
        if (s != 1.0f)
        {
            // Moves the centre to the origin, scales, and moves it back, so the middle of the
            // button stays put during the pop.
            canvas.translate(w / 2.0f, h / 2.0f);
            canvas.scale(s, s);
            canvas.translate(-w / 2.0f, -h / 2.0f);
        }
        // Only a laid-out paragraph has a width to centre by; anything else is skipped.
        if (!paragraph.empty && paragraph.paragraph != nullptr && paragraph.laidOut)
        {
            // Width 100 and a paragraph laid out 60 wide give x = 20 before the paragraph's own
            // offset is added.
            const float x = w / 2.0f - paragraph.width / 2.0f + paragraph.offsetX;
            const float y = h / 2.0f - paragraph.paragraph->getHeight() / 2.0f + paragraph.offsetY;
            paragraph.paragraph->paint(&canvas, x, y);
        }
    }
    // The number of saves depends on whether a layer was opened, so the stack is unwound to the
    // recorded count. This also closes the layer and draws it onto the canvas.
    canvas.restoreToCount(saved);
}

} // namespace juce
