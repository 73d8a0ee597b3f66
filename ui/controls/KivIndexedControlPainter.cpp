// KivIndexedControl::ControlPainter: the crementer glyphs with their eased hover, the background shape
// of the control style with the press pulse, and the current choice's drawing (or its value string).
#include "ui/controls/KivIndexedControl.h"

#include "platform/canvas/Blur.h"
#include "platform/canvas/Canvas.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivShapedText.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

constexpr float pi = 3.1415927f;

/** An ARGB word of an RGB word (alpha 0) and an opacity 0..1, quantised to an 8-bit step. */
gfx::Color withOpacity(std::uint32_t rgb, float opacity)
{
    // The mask drops whatever sits in the top byte of rgb, so only the opacity decides the alpha;
    // an opacity of 0 gives a fully transparent colour.
    return std::uint32_t(ZYLRGBColor::toByte(opacity)) << 24 | (rgb & 0x00FFFFFFu);
}

gfx::Paint paintOf(gfx::Color colour, bool stroke)
{
    gfx::Paint paint(colour);
    paint.antiAlias = true;
    if (stroke)
    {
        paint.style = gfx::Paint::Style::stroke;
        paint.strokeWidth = 1.0f;
    }
    return paint;
}

} // namespace

// The 6 equals pressPulseAnimation | crementerAnimation (2 | 4), the two animations that the paint
// code below reads.
KivIndexedControl::ControlPainter::ControlPainter(KivSkiaComponent* component, const KiParameter* record,
                                                  float initialValue, std::uint32_t parameterIndex)
    : Painter(component, 6, record, initialValue), mParameterIndex(parameterIndex)
{
}

KivIndexedControl::ControlPainter::Glyph KivIndexedControl::ControlPainter::shapeCrementerGlyph(bool increment)
{
    // The black passed to the shaping never shows: only the outline and its box are kept, and
    // drawCrementers fills the outline with the accent colour.
    KivShapedText shaped;
    shaped.shape(increment ? "\xEE\xA0\x8D" : "\xEE\xA0\x8C", {KivTypeface::Symbols, 18.0f, 0xFF000000u, KivAlign::Centre},
                 {0.0f, 0.0f});
    return {shaped.asPath({0.0f, 0.0f}), shaped.bounds};
}

void KivIndexedControl::ControlPainter::skPaintControl(gfx::Canvas* canvas, const Data& data)
{
    const KiParameter& record = *mRecord;
    // The cast truncates, so a converted value of 2.9 still selects choice 2.
    const int current = int(ZYL0717PercentageToParameterFloatValue(mParameterIndex, data.value));
    // The exchange clears the request before the rebuild starts, so one raised meanwhile is kept
    // for the next paint. Without a request the drawing or text of the last rebuild is painted
    // again, even if current has changed.
    if (mTextRebuild.exchange(false))
        rebuildValue(data, current);

    const ZYLRGBColor c = data.darkMode == KivUserPrefs::DarkMode::On ? record.darkColor : record.color;
    // Packed as 0x00RRGGBB; the alpha byte stays 0 because withOpacity supplies it for each use.
    const std::uint32_t accent = std::uint32_t(ZYLRGBColor::toByte(c.red)) << 16 |
                                 std::uint32_t(ZYLRGBColor::toByte(c.green)) << 8 | ZYLRGBColor::toByte(c.blue);

    if (record.controlKind == 3 || record.controlKind == 13)
        drawCrementers(canvas, accent);

    const auto& pulse = animations[pressPulseAnimation];
    // With no pulse running, t = 1 and b = 0 give the resting look. During a pulse b follows half
    // a sine: 0 at the start, 1 at t = 0.5 and back to 0 at the end, so shape and value return to
    // their normal size without a jump.
    float t = 1.0f;
    float b = 0.0f;
    if (pulse.running.load())
    {
        t = pulse.progress.load();
        b = std::sin(pi * t);
    }
    // A momentary control fades with the pulse, others switch at once. At t = 0.25 a non-zero
    // value gives on = 0.5 and a zero value about 0.87; at t = 1 they reach 1 and 0, which match
    // the resting state.
    float on = current != 0 ? 1.0f : 0.0f;
    if (record.momentary != 0)
        on = current != 0 ? std::sqrt(t) : std::sqrt(1.0f - t);

    // The shape goes before the value, since an opaque fill would otherwise cover it.
    drawBackground(canvas, accent, b, on);
    drawValue(canvas, data, b);
}

void KivIndexedControl::ControlPainter::drawCrementers(gfx::Canvas* canvas, std::uint32_t accent)
{
    if (!mGlyphsShaped || !mKeepGlyphs)
    {
        mGlyphs[0] = shapeCrementerGlyph(false);
        mGlyphs[1] = shapeCrementerGlyph(true);
        mGlyphsShaped = true;
    }
    const float x2 = mValueRect.getX();
    const float w2 = mValueRect.getWidth();
    const bool inner = mRecord->controlKind == 13;
    // Left and right edges of two boxes 4 wide. With x2 = 100 and w2 = 50, class 13 gets 104..108
    // and 142..146 inside the rectangle, class 3 gets 90..94 and 156..160 outside it.
    const float boxes[2][2] = {{inner ? x2 + 4.0f : x2 - 10.0f, inner ? x2 + 8.0f : x2 - 6.0f},
                               {inner ? x2 + w2 - 8.0f : x2 + w2 + 6.0f, inner ? x2 + w2 - 4.0f : x2 + w2 + 10.0f}};
    const float cy = mValueRect.getY() + mValueRect.getHeight() * 0.5f;
    const auto highlight = mHighlight.load();
    const auto& hover = animations[crementerAnimation];

    for (int i = 0; i < 2; ++i)
    {
        const auto which = i == 0 ? Decrement : Increment;
        float& amount = mHighlightAmounts[which];
        // The stored amount is fed back in at each paint with a target of 1 or 0, so both arrows
        // must pass through here every time, including the one that is not highlighted.
        amount = hover.ease(highlight == which ? 1.0f : 0.0f, amount);

        const Glyph& glyph = mGlyphs[i];
        const float cx = (boxes[i][0] + boxes[i][1]) * 0.5f;
        // Full hover enlarges the glyph to 1.5 times its size, while its opacity below rises from
        // 0.25 to 1.
        const float s = 1.0f + 0.5f * amount;
        // For a glyph centre at 9 and cx = 92, dx is 83. At s = 1.5 the matrix offset is -46 +
        // 124.5 = 78.5, and 1.5 * 9 + 78.5 = 92, so the centre stays put while the glyph grows.
        const float dx = cx - (glyph.bounds.left + glyph.bounds.right) * 0.5f;
        const float dy = cy - (glyph.bounds.top + glyph.bounds.bottom) * 0.5f;
        // Centre the shaped box on the crementer box, then scale about that centre.
        const auto placed = gfx::Matrix::makeAll(s, 0.0f, (1.0f - s) * cx + s * dx, 0.0f, s, (1.0f - s) * cy + s * dy);
        const int saved = canvas->save();
        canvas->concat(placed);
        canvas->drawPath(glyph.outline, paintOf(withOpacity(accent, amount * 0.75f + 0.25f), false));
        canvas->restoreToCount(saved);
    }
}

void KivIndexedControl::ControlPainter::drawBackground(gfx::Canvas* canvas, std::uint32_t accent, float b, float on)
{
    const KiParameter& record = *mRecord;
    const float x2 = mValueRect.getX();
    const float y2 = mValueRect.getY();
    // The pulse pushes each edge out by up to 3 units: at b = 1 a 40 x 20 rectangle is drawn as 46
    // x 26 about the same centre. The corner radius does not grow with it.
    const auto shape = gfx::Rect::makeXYWH(x2 - 3.0f * b, y2 - 3.0f * b, std::max(mValueRect.getWidth() + 6.0f * b, 0.0f),
                                           std::max(mValueRect.getHeight() + 6.0f * b, 0.0f));
    const float r = record.cornerRadius;
    auto stroke = [&](gfx::Color colour) { canvas->drawRoundRect(shape, r, r, paintOf(colour, true)); };
    auto fill = [&](gfx::Color colour) { canvas->drawRoundRect(shape, r, r, paintOf(colour, false)); };

    // Styles 2 and 3 look the same for every value; only styles 1 and 4 use on. A style without a
    // case draws no shape.
    switch (record.controlStyle)
    {
    case 1:
        if (record.momentary != 0)
        {
            // Outline and fill cross-fade: at on = 0 there is only a half-opaque outline, at on =
            // 1 only the fill, held to 0.3 here but fully opaque for a switch.
            stroke(withOpacity(accent, (1.0f - on) * 0.5f));
            fill(withOpacity(accent, on * 0.3f));
        }
        else if (record.controlKind == 1)
        {
            stroke(withOpacity(accent, (1.0f - on) * 0.5f));
            fill(withOpacity(accent, on));
        }
        else
            stroke(withOpacity(accent, 128.0f / 255.0f));
        break;
    case 2:
        fill(withOpacity(accent, 1.0f));
        break;
    case 3:
    {
        fill(withOpacity(accent, 1.0f));
        // Black at alpha 43 of 255, blurred and drawn over the fill as a soft edge.
        auto edge = paintOf(0x2B000000u, true);
        edge.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(0.5f), true);
        canvas->drawRoundRect(shape, r, r, edge);
        break;
    }
    case 4:
        if (record.controlKind == 1 && on != 0.0f)
            fill(withOpacity(accent, on));
        break;
    default:
        break;
    }
}

void KivIndexedControl::ControlPainter::rebuildValue(const Data& data, int current)
{
    KiDrawingData drawings;
    mValueDrawing = drawings.StringTranslationComposite(int(mRecord->index), current, data.language, data.darkMode);
    // Emptied before the early returns, so that a choice without a string shows nothing instead of
    // the previous choice's text.
    mValueParagraph = KivParagraph();
    if (!mValueDrawing.paths.empty())
        return;
    const auto& strings = mRecord->valueStrings;
    // The negative test has to come first, because the cast to size_t would turn -1 into a huge
    // index.
    if (current < 0 || std::size_t(current) >= strings.size() || strings[std::size_t(current)] == nullptr)
        return;
    const ZYLRGBColor c = data.darkMode == KivUserPrefs::DarkMode::On ? mRecord->darkColor : mRecord->color;
    mValueParagraph.reset(true);
    // Colour and layout width are fixed here and drawValue does not renew them, so a change of
    // appearance or of mValueRect reaches the text only through another rebuild.
    mValueParagraph.append(strings[std::size_t(current)],
                           {KivTypeface::TextRegular, 14.0f, c.toARGB() | 0xFF000000u, KivAlign::Centre});
    mValueParagraph.layout(mValueRect.getWidth());
}

void KivIndexedControl::ControlPainter::drawValue(gfx::Canvas* canvas, const Data& data, float b)
{
    const float x2 = mValueRect.getX();
    const float y2 = mValueRect.getY();
    const float w2 = mValueRect.getWidth();
    const float h2 = mValueRect.getHeight();
    if (!mValueDrawing.paths.empty())
    {
        const float s = 1.0f + 0.15f * b;
        // With x2 = 100, w2 = 50 and an extent from 20 to 50, tx is 90 at s = 1, which puts the
        // drawing at 110..140. At s = 1.15 tx is 84.75 and the middle, 35, still lands on 125.
        const Rectangle<float> u = mValueDrawing.extent().value_or(Rectangle<float>());
        // The document places a choice's drawing where it sits in the editor: its extent's corner moves
        // to the point that centres it in the value rectangle, scaled about the rectangle's centre.
        const float tx = (1.0f - s) * (x2 + w2 / 2.0f) + s * (x2 + (w2 - u.getWidth()) / 2.0f - u.getX());
        const float ty = (1.0f - s) * (y2 + h2 / 2.0f) + s * (y2 + (h2 - u.getHeight()) / 2.0f - u.getY());
        const int saved = canvas->save();
        canvas->concat(gfx::Matrix::makeAll(s, 0.0f, tx, 0.0f, s, ty));
        // A dimAmount of 1 leaves the drawing at 0.75 opacity. Neither this nor the pulse scaling
        // applies to the text below.
        mValueDrawing.alpha = 1.0f - 0.25f * data.dimAmount;
        mValueDrawing.skiaDraw(canvas);
        canvas->restoreToCount(saved);
        return;
    }
    const auto& graf = mValueParagraph;
    if (graf.empty || graf.paragraph == nullptr || !graf.laidOut)
        return;
    // The paragraph is centred by its laid-out width and height, then shifted by its own offsets.
    const float x = x2 + (w2 - graf.width) / 2.0f + graf.offsetX;
    const float y = y2 + (h2 - graf.paragraph->getHeight()) / 2.0f + graf.offsetY;
    graf.paragraph->paint(canvas, x, y);
}

} // namespace juce
