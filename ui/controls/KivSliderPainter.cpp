// KivSlider::ControlPainter: the thumb of a slider on the render thread: a soft shadow, the body by
// control style, and the value text inside it.
#include "ui/controls/KivSlider.h"

#include "platform/canvas/Blur.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/PathOps.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

// Paints one slider thumb per call, taking shape, colour and style from the parameter record, and
// dark mode and text from the frame's data. skPaintControl reads the thumb rectangle, applies the
// slider's transform to the canvas, then draws shadow, body and text in that order, each over the
// one before. The control style picks the handling: 1, 6 and 10 have special cases and other
// values take the defaults. The helpers ahead of it turn the record into an opaque colour and a
// shadow. The canvas state is saved before the transform and restored at the end.
gfx::Matrix toMatrix(const AffineTransform& t)
{
    return gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12);
}

// Picks the dark or light colour of the record and packs it as ARGB with the alpha forced to 0xFF,
// so bytes 0x12, 0x34, 0x56 give 0xFF123456. Callers that want translucency replace the alpha
// themselves.
gfx::Color rgbOf(const KiParameter& record, bool dark)
{
    const ZYLRGBColor c = dark ? record.darkColor : record.color;
    return 0xFF000000u | ZYLRGBColor::toByte(c.red) << 16 | ZYLRGBColor::toByte(c.green) << 8 |
           ZYLRGBColor::toByte(c.blue);
}

struct Shadow
{
    gfx::Color colour;
    float radius;
};

// A radius of 0 means a flat, unblurred shape. Styles 1 and 6 (the latter in dark mode) tint the
// shadow with the control's own colour; the other cases use black at varying alpha.
Shadow shadowFor(std::uint32_t style, gfx::Color rgb, bool dark)
{
    switch (style)
    {
    case 1:
        return {gfx::colorWithAlpha(rgb, 0x1A), 0.0f};
    case 10:
        return {dark ? 0xB2000000u : 0x47000000u, 2.0f};
    case 6:
        return {dark ? gfx::colorWithAlpha(rgb, 0x4C) : 0x26000000u, 4.5f};
    default:
        return {0x26000000u, 6.0f};
    }
}

} // namespace

KivSlider::ControlPainter::ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue,
                                          const ImmutableData* immutableData)
    : Painter(component, 6, record, initialValue), mImmutableData(immutableData)
{
}

void KivSlider::ControlPainter::skPaintControl(gfx::Canvas* canvas, const Data& data)
{
    // Loaded once, so that all four edges used in this paint come from the same rectangle.
    const Rectangle<float> thumb = mThumbRect.load();
    const float x = thumb.getX();
    const float y = thumb.getY();
    const float w = thumb.getWidth();
    const float h = thumb.getHeight();
    const float L = x;
    const float T = y;
    const float R = x + w;
    const float B = y + h;
    const KiParameter& record = *mRecord;
    const float r = record.cornerRadius;
    const std::uint32_t style = record.controlStyle;
    const bool dark = data.darkMode == KivUserPrefs::DarkMode::On;
    const gfx::Color rgb = rgbOf(record, dark);

    gfx::Rect body = gfx::Rect::makeLTRB(L, T, R, B);
    gfx::Path path;
    path.addRoundRect(body, r, r);

    const int saved = canvas->save();
    const float height = float(scaffold->data.bounds.getHeight());
    canvas->concat(toMatrix(KivSlider::getTransform(thumb, height, *mImmutableData, true)));
    // This inner save confines the clip that style 6 sets for its shadow; without the matching
    // restore the tab's body would be clipped away as well.
    canvas->save();

    const Shadow shadow = shadowFor(style, rgb, dark);
    if (style == 6)
    {
        // A tab: square left corners, rounded right ones; its shadow shows only outside it.
        const float l = L + 1.0f;
        // The tab is narrower than the thumb: edges at 10 and 50 give a body from 11 to 44.
        const float rr = R - 6.0f;
        body = gfx::Rect::makeLTRB(l, T, rr, B);
        path.reset();
        path.moveTo(l, T).lineTo(rr - r, T);
        // A quarter circle would need a conic weight of about 0.707; 0.5 bends less towards the
        // corner point, so these corners are flatter than circular ones.
        gfx::conicTo(path, rr, T, rr, T + r, 0.5f);
        path.lineTo(rr, B - r);
        gfx::conicTo(path, rr, B, rr - r, B, 0.5f);
        path.lineTo(l, B).close();
        // The tab's wash is translucent, so a shadow left underneath would show through it.
        gfx::clipOutPath(*canvas, path, true);
    }
    {
        gfx::Paint paint(shadow.colour);
        paint.antiAlias = true;
        if (shadow.radius > 0.0f)
            paint.maskFilter =
                gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(shadow.radius), true);
        canvas->drawPath(path, paint);
    }
    canvas->restore();

    if (style == 1)
    {
        // Clear mode erases what is already on the canvas within the body, the flat shadow
        // included, so the translucent wash below does not add to it.
        gfx::Paint clear(0x00000000u);
        clear.blendMode = gfx::BlendMode::clear;
        canvas->drawRoundRect(body, r, r, clear);

        gfx::Paint outline(gfx::colorWithAlpha(rgb, 0xBF));
        outline.antiAlias = true;
        outline.style = gfx::Paint::Style::stroke;
        outline.strokeWidth = 1.0f;
        canvas->drawRoundRect(body, r, r, outline);

        gfx::Paint wash(gfx::colorWithAlpha(scaffold->findColorInPalette(KivLookAndFeel::washColorId).getARGB(), 0xBF));
        wash.antiAlias = true;
        canvas->drawPath(path, wash);
    }
    else if (style == 6)
    {
        gfx::Paint wash(gfx::colorWithAlpha(scaffold->findColorInPalette(KivLookAndFeel::washColorId).getARGB(), 0x59));
        wash.antiAlias = true;
        canvas->drawPath(path, wash);

        // The diamond reaches 5 units each way from its centre, so it spans L + 3.25 to L + 13.25.
        const float cx = L + 8.25f;
        const float cy = (T + B) / 2.0f - 0.5f;
        gfx::Path diamond;
        diamond.moveTo(cx, cy - 5.0f).lineTo(cx - 5.0f, cy).lineTo(cx, cy + 5.0f).lineTo(cx + 5.0f, cy).close();
        gfx::Paint mark(KivControl::getTextColor(record, data.darkMode, data.covered));
        mark.antiAlias = true;
        canvas->drawPath(diamond, mark);
    }
    else
    {
        gfx::Paint fill(rgb);
        fill.antiAlias = true;
        canvas->drawRoundRect(body, r, r, fill);
    }

    if (data.textData != nullptr)
    {
        const auto& text = data.textData->valueText;
        const float textWidth = text.getBounds().getWidth();
        if (style == 10)
        {
            // Here a value that does not fit is left out rather than cut; one exactly as wide as
            // the thumb is still drawn.
            if (mShowValue.load() && textWidth <= w)
                text.drawTextInRect(canvas, {x, y, w, h}, 1.0f);
        }
        else if (style == 6)
            text.drawTextInRect(canvas, {x, y, w - std::min(w, 12.0f), h}, 1.0f);
        else if (textWidth > body.width())
        {
            // An over-wide text is cut at the thumb's outline; the text cache centres it on the
            // thumb already, so it needs no shift of its own.
            canvas->save();
            gfx::Path clip;
            clip.addRoundRect(body, r, r);
            canvas->clipPath(clip, true);
            text.drawTextInRect(canvas, {x, y, w, h}, 1.0f);
            canvas->restore();
        }
        else
            text.drawTextInRect(canvas, {x, y, w, h}, 1.0f);
    }

    canvas->restoreToCount(saved);
}

} // namespace juce
