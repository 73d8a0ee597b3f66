// KivNumberControl: the proportional and the stepped Command drag, the resize cursor and the focus
// ring; its painter's fill, edge marker and value text.
#include "ui/controls/KivNumberControl.h"

#include "core/parameters/KivDSPParameter.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/PathOps.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

/** Rounds halves away from zero. */
float roundHalfAway(float v)
{
    return std::round(v);
}

// Packs the record's colour as 0x00RRGGBB. The top byte stays zero so that the painter can OR in
// one alpha for the fill and another for the marker.
std::uint32_t accentOf(const KiParameter& record, bool dark)
{
    const ZYLRGBColor c = dark ? record.darkColor : record.color;
    return std::uint32_t(ZYLRGBColor::toByte(c.red)) << 16 | std::uint32_t(ZYLRGBColor::toByte(c.green)) << 8 |
           ZYLRGBColor::toByte(c.blue);
}

} // namespace

KivNumberControl::KivNumberControl(KivAudioParameter& parameter, std::uint32_t index)
    : KivNumberControl(parameter, index, Ki_Parameters.at(index))
{
}

KivNumberControl::KivNumberControl(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record)
    : KivControl(parameter, index, {1, false, true, false}, record)
{
    const auto& a = mRecord.activeArea;
    mValueRect = {a.x, a.y, a.width, a.height};
    // A field of 60 by 20 pixels needs a 124 pixel drag for the whole range, one 200 pixels wide
    // needs 200. The lower bound also keeps the divisions in setValueFromDistance away from zero.
    mDragLength = std::max({a.width, a.height, minimumDragLength});
    setMouseCursor(mRecord.horizontal ? MouseCursor::LeftRightResizeCursor : MouseCursor::UpDownResizeCursor);

    auto& ring = *mFocusRing;
    const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
    ring.position = {a.x, a.y - lift};
    ring.size = {a.width, a.height};
    ring.cornerRadius = mRecord.cornerRadius;
    ring.visible = true;

    // Starting the painter at the present value makes the first frame show the fill in place
    // instead of gliding up from empty.
    mControlPainter = std::make_shared<ControlPainter>(this, &record, mValue.load());
    mControlPainter->mValueRect = mValueRect;
    setPainter(mControlPainter);
    mPainter = mControlPainter;
    requestTextRebuild();
    // Must come after mPainter is set, because updateControl dereferences it.
    update(true);
}

KivNumberControl::~KivNumberControl() = default;

void KivNumberControl::mouseDown(const MouseEvent& e)
{
    // Read before the shared press handling runs, so a drag starts from the value that stood
    // before the press.
    const float pressed = mValue.load();
    if (handleMouseDown(e))
        return;
    mDragStartValue = pressed;
    if (handleOptionClickReset(e))
        return;
    mDragAnchor = e.getPosition();
}

void KivNumberControl::mouseDrag(const MouseEvent& e)
{
    if (handleMouseDrag(e, mValueRect.getCentre()))
        return;
    // The proportional drag leaves anchor and start alone and recomputes from the total distance
    // at each event, so snapping errors do not add up and moving back to the anchor returns to the
    // start value.
    const Point<int> anchor = mDragAnchor.get();
    const float start = mDragStartValue.get();
    const Point<int> d = e.getPosition() - anchor;
    const std::int32_t m = keyFlags(e.mods);
    // An exact comparison: Command together with Shift is not a stepped drag but a proportional
    // one at the standard granularity, before the swap below.
    if (m != ModifierKeys::commandModifier)
    {
        auto g = m == ModifierKeys::shiftModifier ? ZYLParameterGranularity::Coarse : ZYLParameterGranularity::Standard;
        // The coarse setting swaps the two: a plain drag becomes coarse and Shift makes it
        // standard.
        if (mCoarse.load() == 1)
            g = g == ZYLParameterGranularity::Coarse ? ZYLParameterGranularity::Standard : ZYLParameterGranularity::Coarse;
        setValueFromDistance(start, d.toFloat(), g);
        return;
    }
    commandDrag(e.getPosition());
}

// Takes precedence in this order: the decade rule, then the finer step below ten, then the plain
// fraction. A decade parameter therefore ignores fineBelowTen.
float KivNumberControl::fineDragStep(float v) const
{
    const auto& row = ZYL0717KivDSP_Parameters.at(mParameterIndex);
    const float n = float(row.fineStep.numerator);
    float q = float(row.fineStep.denominator);
    if (row.decadeSteps[0] || row.decadeSteps[1])
    {
        // The step grows with the value's power of ten: 12345 has floor(log10) 4, so k is 10^2 =
        // 100, while 50 would give 10^-1 and is held at k = 1. Zero and negative values have no
        // logarithm and use 1. Rounding removes the error of pow.
        const float k = v > 0.0f ? roundHalfAway(std::pow(10.0f, std::max(std::floor(std::log10(v)) - 2.0f, 0.0f))) : 1.0f;
        return n * k / q;
    }
    // With a step pair of 1 and 10, values from 10 up move by 0.1 and those between -10 and 10 by
    // 0.01.
    if (row.fineBelowTen && std::fabs(v) < 10.0f)
        q *= 10.0f;
    return n / q;
}

// Turns the distance since the last applied step into a whole number of fine steps. Moves too
// short for a step leave the anchor where it is, so slow dragging still adds up.
void KivNumberControl::commandDrag(Point<int> position)
{
    const Point<int> anchor = mDragAnchor.get();
    const float start = mDragStartValue.get();
    const bool horizontal = mRecord.horizontal;
    const int d = horizontal ? position.x - anchor.x : position.y - anchor.y;
    if (d >= -1 && d <= 1)
        return;

    const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, start);
    const float u = fineDragStep(v);
    // Pixels per step: three, or three times the pixels one step spans at the drag's scale.
    const float delta = (horizontal && d > 0) || (!horizontal && d <= 0) ? u : -u;
    // Measured towards the side the pointer moves to, since the mapping need not be linear. With a
    // drag length of 124, a step worth 0.05 of the range spans 6.2 pixels and takes 18.6; one
    // worth 0.001 spans 0.124 and takes the minimum of 3.
    const float a = std::fabs(mDragLength * (ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v + delta) - start));
    const float pixels = a > 1.0f ? 3.0f * a : 3.0f;
    // The first step comes at half its distance: at 3 pixels a step, 2 pixels round to one step
    // and 5 pixels to two.
    const float steps = roundHalfAway(float(d) / pixels);
    if (steps == 0.0f)
        return;
    // Screen y grows downwards, so a vertical field subtracts: dragging up gives negative steps
    // and raises the value.
    const float w = horizontal ? v + steps * u : v - steps * u;
    if (w == v)
        return;
    const float p = ZYL0717ParameterFloatValueToPercentage(
        mParameterIndex, ZYL0717CoerceValueWithGranularity(mParameterIndex, w, ZYLParameterGranularity::Fine));
    mParameter.setValueNotifyingHost(p);
    // Later steps are measured from here.
    mDragStartValue = p;
    // Start and anchor move together; otherwise the next event would apply the same distance
    // again. It also lets the proportional drag carry on from the value reached when Command is
    // released midway.
    mDragAnchor = position;
}

float KivNumberControl::setValueFromDistance(float s, Point<float> distance, ZYLParameterGranularity g)
{
    // From 0.5 with a drag length of 124, 31 pixels to the right, or 31 up on a vertical field,
    // give 0.75.
    float p = mRecord.horizontal ? s + distance.x / mDragLength : s - distance.y / mDragLength;
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(p > 0.0f))
        p = 0.0f;
    else if (p >= 1.0f)
        p = 1.0f;

    float v = ZYL0717CoerceValueWithGranularity(mParameterIndex, ZYL0717PercentageToParameterFloatValue(mParameterIndex, p),
                                                g);
    const auto& detents = mRecord.snapValues;
    if (g == ZYLParameterGranularity::Coarse && !detents.empty())
    {
        // The search needs snapValues in ascending order. With detents 0, 10 and 20, a value of 16
        // goes to 20, 15 ties and goes to 10, and 25 lies past the end and takes 20.
        const auto above = std::upper_bound(detents.begin(), detents.end(), v);
        if (above == detents.end())
            v = detents.back();
        else if (above == detents.begin())
            v = detents.front();
        else
        {
            const float lower = *(above - 1);
            // Equal distances go to the lower detent.
            v = *above - v < v - lower ? *above : lower;
        }
    }
    v = v + 0.0f; // -0 becomes +0
    const float normalised = ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v);
    mParameter.setValueNotifyingHost(normalised);
    return normalised;
}

void KivNumberControl::updateControl()
{
    mPainter->animations[Painter::valueAnimation].setDuration(fillGlideMs);
    // The exchange clears the request before the text is built, so one that arrives during
    // cacheText stays set for the next update.
    if (mTextNeedsRebuild.exchange(false))
        cacheText(0.0f);
}

KivNumberControl::ControlPainter::ControlPainter(KivSkiaComponent* component, const KiParameter* record,
                                                 float initialValue)
    : Painter(component, 6, record, initialValue), mVertical(record->horizontal ? 0 : 1), mFill(initialValue)
{
}

void KivNumberControl::ControlPainter::skPaintControl(gfx::Canvas* canvas, const Data& data)
{
    // Eases from the fraction drawn last time, kept in mFill, towards the published value; the
    // limits below keep the edge inside the field.
    float f = animations[valueAnimation].ease(data.value, mFill);
    if (!(f > 0.0f))
        f = 0.0f;
    else if (f >= 1.0f)
        f = 1.0f;
    mFill = f;

    const std::uint32_t accent = accentOf(*mRecord, data.darkMode == KivUserPrefs::DarkMode::On);
    const float x2 = mValueRect.getX();
    const float y2 = mValueRect.getY();
    const float w2 = mValueRect.getWidth();
    const float h2 = mValueRect.getHeight();
    const float r = mRecord->cornerRadius;
    const bool vertical = mVertical != 0;

    const int saved = canvas->save();
    gfx::Path field;
    field.addRoundRect(gfx::Rect::makeXYWH(x2, y2, w2, h2), r, r);
    canvas->clipPath(field, true);

    gfx::Paint fill(0x26000000u | accent);
    // The vertical rectangle keeps the full height and runs out below the field, where the clip
    // cuts it: at f = 0.25 and a height of 40 it starts 30 down and 10 remain visible.
    canvas->drawRect(vertical ? gfx::Rect::makeXYWH(x2, y2 + h2 * (1.0f - f), w2, h2)
                              : gfx::Rect::makeLTRB(x2, y2, x2 + w2 * f, y2 + h2),
                     fill);

    // The marker along the fill's moving edge, with a dot that grows towards the ends; cut around the
    // value text's box so that it never covers the text.
    const KivTextCache* text = data.textData != nullptr ? &data.textData->valueText : nullptr;
    // A nested save, undone before the text is drawn; with the cut-out still in force the text
    // itself would be clipped away.
    canvas->save();
    if (text != nullptr && text->ready.load())
    {
        const auto box = text->getBounds().transformedBy(text->getTransformForRect(mValueRect, 1.0f));
        const float grow = vertical ? 3.0f : 2.0f;
        gfx::Path cut;
        cut.addRoundRect(gfx::Rect::makeLTRB(box.getX() - 4.0f, box.getY() - grow, box.getRight() + 4.0f,
                                             box.getBottom() + grow),
                         2.0f, 2.0f);
        gfx::clipOutPath(*canvas, cut, true);
    }
    // The radius is 2 in the middle (f = 0.5) and 4 at either end.
    const float radius = 2.0f * std::sqrt(std::fabs(1.0f - 2.0f * f)) + 2.0f;
    gfx::Path marker;
    if (vertical)
    {
        const float e = y2 + h2 * (1.0f - f);
        marker.addRect(gfx::Rect::makeLTRB(x2, e - 0.5f, x2 + w2, e + 0.5f));
        const float cx = x2 + w2 / 2.0f;
        marker.addOval(gfx::Rect::makeLTRB(cx - radius, e - radius, cx + radius, e + radius));
    }
    else
    {
        const float e = x2 + w2 * f;
        marker.addRect(gfx::Rect::makeLTRB(e - 0.5f, y2, e + 0.5f, y2 + h2));
        const float cy = y2 + h2 / 2.0f;
        marker.addOval(gfx::Rect::makeLTRB(e - radius, cy - radius, e + radius, cy + radius));
    }
    gfx::Paint markerPaint((vertical ? 0xB2000000u : 0xCC000000u) | accent);
    markerPaint.antiAlias = true;
    // Line and dot share one path and one draw, so the translucent paint is not laid twice where
    // they overlap.
    canvas->drawPath(marker, markerPaint);
    canvas->restore();

    if (text != nullptr)
        text->drawTextInRect(canvas, mValueRect, 1.0f);
    canvas->restoreToCount(saved);
}

} // namespace juce
