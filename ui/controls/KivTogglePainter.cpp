// KivToggle::ControlPainter: the segments' choice drawings and the marker stroked around the chosen
// one, or the two-position switch of style 7 (disc, ring and bar), on the render thread.
#include "ui/controls/KivToggle.h"

#include "platform/canvas/Canvas.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

// A 20 by 20 region shrunk by 4 becomes 12 by 12 around the same centre; sizes never go below
// zero.
Rectangle<float> shrunkBy(const Rectangle<float>& r, float by)
{
    return {r.getX() + by, r.getY() + by, std::max(r.getWidth() - 2.0f * by, 0.0f),
            std::max(r.getHeight() - 2.0f * by, 0.0f)};
}

// Packs the colour as opaque ARGB, one byte per channel: red 1, green 2 and blue 3 give
// 0xFF010203.
gfx::Color rgbOf(const KiParameter& record, bool dark)
{
    const ZYLRGBColor c = dark ? record.darkColor : record.color;
    return 0xFF000000u | ZYLRGBColor::toByte(c.red) << 16 | ZYLRGBColor::toByte(c.green) << 8 |
           ZYLRGBColor::toByte(c.blue);
}

} // namespace

KivToggle::ControlPainter::ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue,
                                          const ImmutableData* immutableData)
    : Painter(component, 6, record, initialValue), mImmutableData(immutableData)
{
}

// Refills the list from scratch, one drawing per value in index order, because skPaintControl
// pairs drawing i with region i.
void KivToggle::ControlPainter::cacheStringTexts(const Data& data)
{
    mChoiceDrawings.clear();
    KiDrawingData drawings;
    const int id = int(mRecord->index);
    // The first value's drawing stands for all: if it has no paths, the list stays empty and only
    // the marker is painted.
    if (drawings.StringTranslationComposite(id, 0, data.language, data.darkMode).paths.empty())
        return;
    // The opacity is the top byte of the text colour, scaled to 0..1: 0x80 gives 128 / 255, about
    // 0.5.
    const float alpha = float(KivControl::getTextColor(*mRecord, data.darkMode, data.covered) >> 24) / 255.0f;
    const int count = int(mRecord->stepCount);
    for (int i = 0; i < count; ++i)
    {
        auto composite = drawings.StringTranslationComposite(id, i, data.language, data.darkMode);
        composite.alpha = alpha;
        mChoiceDrawings.push_back(std::move(composite));
    }
}

void KivToggle::ControlPainter::skPaintControl(gfx::Canvas* canvas, const Data& data)
{
    // Loaded once, so the whole frame works from one marker rectangle even if the message thread
    // stores a new one meanwhile.
    const Rectangle<float> marker = mIndicatorRect.load();
    const float x = marker.getX();
    const float y = marker.getY();
    const float w = marker.getWidth();
    const float h = marker.getHeight();
    // The control asks for a rebuild when language or appearance change and while a dialog comes or
    // goes, which turns the drawings' opacity to that of the text colour.
    if (mTextRebuild.exchange(false) && mImmutableData->drawsChoices)
        cacheStringTexts(data);

    const KiParameter& record = *mRecord;
    const gfx::Color rgb = rgbOf(record, data.darkMode == KivUserPrefs::DarkMode::On);
    const auto& regions = mImmutableData->regions;

    if (record.controlStyle == 7)
    {
        // The switch reads regions 0 (off, with the ring) and 1 (on, with the bar), so it needs
        // both.
        if (regions.size() < 2)
            return;
        // The ring is inset by 4 while updateControl insets the marker by 2, so the ring is
        // smaller than the disc: a region 20 wide gives a disc of 16 and a ring of 12.
        const auto r0 = shrunkBy(regions[0], 4.0f);
        const auto r1 = shrunkBy(regions[1], 4.0f);
        const float v = ZYL0717PercentageToParameterFloatValue(record.index, data.value);
        // Only exactly 1 counts as on; a value in between is drawn as off.
        const bool on = v == 1.0f;
        const gfx::Color fill =
            on ? rgb : gfx::Color(scaffold->findColorInPalette(KivLookAndFeel::toggleOffColorId).getARGB());

        gfx::Paint disc(fill);
        disc.antiAlias = true;
        const float cx = x + w / 2.0f;
        const float cy = y + h / 2.0f;
        // The marker's width alone sets the disc's size; its height only helps to centre it.
        const float radius = w / 2.0f;
        // The transparent colour of the off state does not matter, because the ring is then drawn
        // in clear mode, which erases whatever the source colour is.
        gfx::Paint ring(on ? rgb : gfx::Color(0));
        ring.antiAlias = true;
        ring.style = gfx::Paint::Style::stroke;
        ring.strokeWidth = 1.0f;
        const float ringRadius = r0.getWidth() / 2.0f;
        const auto ringRect = gfx::Rect::makeXYWH(r0.getCentreX() - ringRadius, r0.getCentreY() - ringRadius,
                                                  2.0f * ringRadius, 2.0f * ringRadius);
        // Centres a bar one unit wide: a shrunk region at x 10 and 12 wide puts it from 15.5 to
        // 16.5.
        const float barX = r1.getX() + (r1.getWidth() - 1.0f) / 2.0f;
        const auto bar = gfx::Rect::makeLTRB(barX, r1.getY(), barX + 1.0f, r1.getBottom());

        // The disc goes first, since the white bar must lie on top of it and the clearing ring can
        // only cut into what is already painted.
        canvas->drawOval(gfx::Rect::makeXYWH(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius), disc);
        if (on)
        {
            canvas->drawOval(ringRect, ring);
            gfx::Paint white(0xFFFFFFFFu);
            white.antiAlias = true;
            canvas->drawRect(bar, white);
        }
        else
        {
            canvas->drawRect(bar, disc);
            // With the disc resting on region 0, the ring is cut out of it as a transparent line
            // instead of being painted in a colour.
            ring.blendMode = gfx::BlendMode::clear;
            canvas->drawOval(ringRect, ring);
        }
        return;
    }

    // Stops at the shorter list, so a missing drawing or region is skipped without reading past
    // the end.
    for (std::size_t i = 0; i < mChoiceDrawings.size() && i < regions.size(); ++i)
    {
        const auto& drawing = mChoiceDrawings[i];
        Rectangle<float> parts;
        // The union starts from the first part that has an area. Starting from the default
        // rectangle at 0, 0 could stretch it to the origin and put the drawing off centre.
        bool any = false;
        for (const auto& part : drawing.paths)
        {
            if (part.bounds.isEmpty())
                continue;
            parts = any ? parts.getUnion(part.bounds) : part.bounds;
            any = true;
        }
        const auto& r = regions[i];
        // The region is rounded to whole units before the drawing is centred in it.
        const float rx = std::round(r.getX());
        const float ry = std::round(r.getY());
        const float rw = std::round(r.getWidth());
        const float rh = std::round(r.getHeight());
        // Saved and restored around each drawing, as the shifts would otherwise add up from one
        // segment to the next.
        canvas->save();
        // The document places the drawings in editor coordinates: their union's corner moves to the
        // point that centres it in the region.
        canvas->translate(rx + (rw - parts.getWidth()) / 2.0f - parts.getX(),
                          ry + (rh - parts.getHeight()) / 2.0f - parts.getY());
        drawing.skiaDraw(canvas);
        canvas->restore();
    }

    // The marker is stroked at alpha 0xBF, 191 of 255 or about three quarters.
    gfx::Paint stroke(gfx::colorWithAlpha(rgb, 0xBF));
    stroke.antiAlias = true;
    stroke.style = gfx::Paint::Style::stroke;
    stroke.strokeWidth = 2.0f;
    const float r = record.cornerRadius;
    // For kind 8 the frame moves out by one unit on each side, hence 2 more in width and height,
    // matching the focus ring's rectangle from updateControl.
    const auto frame = record.controlKind == 8
                           ? gfx::Rect::makeXYWH(x - 1.0f, y - 1.0f, std::max(w + 2.0f, 0.0f), std::max(h + 2.0f, 0.0f))
                           : gfx::Rect::makeXYWH(x, y, w, h);
    canvas->drawRoundRect(frame, r, r, stroke);
}

} // namespace juce
