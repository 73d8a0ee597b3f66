// ZYL0717FilterControls: construction, binding and views of the section's controls, the handle
// geometry, the focus ring, the drawing of the handles and the per-frame update.
#include "ui/sketches/ZYL0717FilterControls.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/KivDSPParameter.h"
#include "core/tables/KiSketches.h"
#include "platform/NeverDestroyed.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/controls/KivSketchControl.h"
#include "ui/sketches/KivJuceToSkia.h"

#include <algorithm>
#include <cmath>

using namespace ZYL0717Sketch;

namespace
{
gfx::Color opaque(const ZYLRGBColor& c)
{
    return c.toARGB();
}

/** The handles' drop shadow: a soft black outline whose blur keeps its size in device pixels. */
gfx::Paint shadowPaint()
{
    // Never destroyed: the render thread may still draw while the exit handlers run.
    static const NeverDestroyed<std::shared_ptr<const gfx::MaskFilter>> blur{
        gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal, gfx::blurRadiusToSigma(4.0f), false)};
    // Alpha 64 of 255 is about a quarter, and the stroke is 1 wide. Callers draw this outline
    // first and the fill over it, so mainly the blur outside the shape stays visible.
    gfx::Paint paint(gfx::colorARGB(64, 0, 0, 0));
    paint.antiAlias = true;
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    paint.maskFilter = blur.get();
    return paint;
}

gfx::Paint fillPaint(gfx::Color c)
{
    gfx::Paint paint(c);
    paint.antiAlias = true;
    return paint;
}

// A null dash leaves the line solid. The slope connector relies on that default, while the line
// down to the curve passes a dash effect.
gfx::Paint linePaint(gfx::Color c, const std::shared_ptr<const gfx::PathEffect>& dash = nullptr)
{
    gfx::Paint paint(c);
    paint.antiAlias = true;
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 0.5f;
    paint.pathEffect = dash;
    return paint;
}
} // namespace

// The control list passed in is not used here; the bound controls arrive through
// addSketchComponents. The row's bounds and the frequency range are read once into constants, so
// the axis mapping stays fixed for the object's life.
ZYL0717FilterControls::ZYL0717FilterControls(std::int32_t id,
                                             const std::vector<std::shared_ptr<juce::KivSketchControl>>&,
                                             ZYLRange<float> freqRange, bool isEmphasis)
    : ZYLSketch(id, Input::Mouse), mFreqRange(freqRange), mIsEmphasis(isEmphasis), mWidth(row->bounds.width),
      mHeight(row->bounds.height), mLnMin(std::log(freqRange.first)),
      mLnSpan(std::log(freqRange.second) - std::log(freqRange.first))
{
    // The ids come first, because the value maps, band() and the resonance ids below are all
    // looked up through them.
    mPids.set(isEmphasis ? emphasisPids : filterPids);
    mCurveY = {mHeight / 2.0f, mHeight / 2.0f};
    // Both maps get all their keys here. try_emplace builds each entry in place, which the atomics
    // need as they cannot be copied or moved.
    for (const auto pid : mPids.allPids)
    {
        // An id past the end of the parameter table starts at 0, so the table is not indexed
        // beyond its count.
        const float value = pid < ZYL0717ParameterCount ? ZYL0717KivDSP_Parameters[pid].defaultValue : 0.0f;
        mValues.try_emplace(pid, value);
        mDragStart.try_emplace(pid);
    }
    mLowResoId = band(LowBand).at(Reso);
    mHighResoId = band(HighBand).at(Reso);
    // The anchors copy the current values, so this has to follow the loop that fills in the
    // defaults.
    anchorDrag();
    layer = 10;
}

ZYL0717FilterControls::~ZYL0717FilterControls() = default;

// The lookup uses find, not operator[], so an unknown id cannot insert an entry and change a map
// that another thread may be reading.
void ZYL0717FilterControls::setValue(std::uint32_t id, float value)
{
    if (const auto it = mValues.find(id); it != mValues.end())
        it->second.exchange(value);
}

// An id outside the section reads as 0. For a frequency that gives a logarithm of minus infinity,
// so callers should pass ids of the section.
float ZYL0717FilterControls::getValue(std::uint32_t id) const
{
    const auto it = mValues.find(id);
    return it != mValues.end() ? it->second.load() : 0.0f;
}

// The reference points into mPids and stays valid as long as the sketch does. A missing group
// throws from at().
const std::vector<std::uint32_t>& ZYL0717FilterControls::band(Primary group) const
{
    return mPids.groups.at(group);
}

std::uint32_t ZYL0717FilterControls::linkId() const noexcept
{
    return mIsEmphasis ? emphasisLinkId : filterLinkId;
}

std::uint32_t ZYL0717FilterControls::scaleId() const
{
    return mPids.groups.at(Scale).at(0);
}

bool ZYL0717FilterControls::isBandId(std::int32_t id) const
{
    // Negative ids mean no parameter. They are rejected before the cast, which would turn them
    // into large unsigned ids.
    if (id < 0)
        return false;
    const auto group = mPids.findGroupOf(std::uint32_t(id)).first;
    return group == LowBand || group == HighBand;
}

// The pointer is borrowed from mControls, and null means that no control is bound for the id.
// Callers have to test for it, since views can be set before or without a binding.
juce::KivSketchControl* ZYL0717FilterControls::controlFor(std::uint32_t id) const
{
    for (const auto& control : mControls)
        if (control->mParameterIndex == id)
            return control.get();
    return nullptr;
}

void ZYL0717FilterControls::addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components)
{
    const auto& listed = row->parameterIds;
    // Components of another type fail the cast and are skipped, as are sketch controls whose id
    // the row does not list. The accepted ones are appended with shared ownership.
    for (const auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::KivSketchControl>(component))
            if (std::find(listed.begin(), listed.end(), control->mParameterIndex) != listed.end())
                mControls.push_back(std::move(control));
    // The default views come after the binding loop, because they reach the controls through
    // mControls and would find none before it.
    setDefaultView(band(LowBand));
    setDefaultView(band(HighBand));
}

// Applies one of three fixed combinations of label visibility and hit testing to a band. The
// states are indexed by the handle's position in the band's id list, so that list must keep the
// order frequency, resonance, slope.
void ZYL0717FilterControls::setView(const std::vector<std::uint32_t>& bandPids, View view)
{
    struct State
    {
        bool hidden;
        bool noHitWhileHidden;
    };
    // Frequency, resonance, slope; exactly one of the two band-handle controls takes clicks, the
    // slope control always does.
    State states[3];
    switch (view)
    {
    // Frequency and resonance controls lie on the same band handle with the same hit area, so one
    // of them must ignore clicks. Here that is the frequency control; in the other two views it is
    // the resonance control.
    case View::Resonance:
        states[0] = {true, true};
        states[1] = {false, false};
        states[2] = {true, false};
        break;
    case View::Slope:
        // The frequency label is hidden but still takes clicks, so the band handle can be grabbed
        // while the slope label is showing.
        states[0] = {true, false};
        states[1] = {true, true};
        states[2] = {false, false};
        break;
    default:
        states[0] = {false, false};
        states[1] = {true, true};
        states[2] = {true, false};
        break;
    }
    for (const std::size_t position : {std::size_t(Reso), std::size_t(Slope), std::size_t(Freq)})
    {
        // A band with fewer than three ids, or one with unbound controls, simply skips those
        // positions.
        if (position >= bandPids.size())
            continue;
        auto* control = controlFor(bandPids[position]);
        if (control == nullptr)
            continue;
        const auto& state = states[position];
        // exchange returns the previous flags, so a control is asked to update only when one of
        // them really changed. Setting the same view again costs no redraw here.
        const bool wasHidden = control->mControlPainter->mHidden.exchange(state.hidden);
        const bool wasNoHit = control->mNoHitWhileHidden.exchange(state.noHitWhileHidden);
        if (wasHidden != state.hidden || wasNoHit != state.noHitWhileHidden)
            control->mNeedsUpdate.exchange(true);
        // Only the change from shown to hidden drops the tooltip; a control that was already
        // hidden is left alone.
        if (state.hidden && !wasHidden)
            dropTooltip(bandPids[position]);
    }
}

void ZYL0717FilterControls::dropTooltip(std::uint32_t id) const
{
    // Views change on the render thread, tooltips belong to the message thread: the control is
    // handed there by a weak reference, and drops its tooltip only if it is still alive and hidden.
    for (const auto& control : mControls)
        if (control->mParameterIndex == id)
        {
            std::weak_ptr<juce::KivSketchControl> weak = control;
            const auto drop = [weak]
            {
                if (const auto alive = weak.lock(); alive != nullptr && alive->mControlPainter->mHidden.load())
                    alive->hideTooltip();
            };
            // On the message thread the drop happens before this returns. Otherwise it is queued,
            // and the hidden flag is read again when it runs, so a control shown again in the
            // meantime keeps its tooltip.
            if (juce::MessageManager::existsAndIsCurrentThread())
                drop();
            else
                juce::MessageManager::callAsync(drop);
            return;
        }
}

void ZYL0717FilterControls::setDefaultView(const std::vector<std::uint32_t>& bandPids)
{
    setView(bandPids, View::Default);
    // Unlike setView, this requests an update for each bound control on every call, even if
    // nothing changed.
    for (const auto pid : bandPids)
        if (auto* control = controlFor(pid))
        {
            control->mValueInTooltip.exchange(true);
            control->mNeedsUpdate.exchange(true);
        }
    if (bandPids.size() > std::size_t(Slope))
        if (auto* slope = controlFor(bandPids[Slope]))
            slope->mFocusRing->outset = 1.0f;
}

// Frequency maps logarithmically across the width, resonance linearly around the middle. With a
// range of 20 to 20000, 200 lies at ln 10 / ln 1000, a third of the width. With a gain range of
// 12, a resonance of 6 gives (1 - 0.5) * height / 2, a quarter of the way down; 0 is the middle
// and -12 the bottom edge.
ZYL0717FilterControls::Position ZYL0717FilterControls::bandCentre(Primary group) const
{
    const auto& ids = mPids.groups.at(group);
    const float x = (std::log(getValue(ids.at(Freq))) - mLnMin) / mLnSpan * mWidth;
    const float y = (1.0f - getValue(ids.at(Reso)) / mGainRange.load()) * mHeight / 2.0f;
    return {x, y};
}

juce::Path ZYL0717FilterControls::getRectForControl(Primary group, Secondary handle) const
{
    const auto& ids = mPids.groups.at(group);
    // A position the group does not have reads as 0 instead of throwing; only a missing group
    // throws.
    const auto value = [&](std::size_t position) { return position < ids.size() ? getValue(ids[position]) : 0.0f; };
    const float f = value(0);
    const float r = value(1);
    const float s = value(2);
    const float x = (std::log(f) - mLnMin) / mLnSpan * mWidth;
    const float y = (1.0f - r / mGainRange.load()) * mHeight / 2.0f;
    juce::Path path;
    // A 36 by 36 square with a corner radius of 18 is a circle. Frequency and resonance share it,
    // since one handle stands for both values.
    if (handle == Freq || handle == Reso)
        path.addRoundedRectangle(x - 18.0f, y - 18.0f, 36.0f, 36.0f, 18.0f);
    else if (handle == Slope)
    {
        // The slope handle sits 29 units outside its band handle, left for the low band and right
        // for the high band. It rises 0.29 per unit of slope, so a slope of 100 lifts it 29 units
        // and puts it on the diagonal.
        const float cx = group == LowBand ? x - 29.0f : x + 29.0f;
        const float cy = y - 0.29f * s;
        path.addRoundedRectangle(cx - 6.5f, cy - 6.5f, 13.0f, 13.0f, 2.0f);
    }
    return path;
}

// The bar spans the two centres in either order. When they are closer than 10 it is widened evenly
// around their midpoint: centres at 100 and 104 give d = 4, w = 10 and a left edge of 100 - 3 =
// 97, so the bar runs from 97 to 107.
juce::Rectangle<float> ZYL0717FilterControls::linkBarRect() const
{
    const float c0 = bandCentre(LowBand).x;
    const float c1 = bandCentre(HighBand).x;
    const float d = std::abs(c0 - c1);
    const float w = std::max(d, 10.0f);
    return {std::min(c0, c1) + (d - w) / 2.0f, mHeight - 15.0f, w, 10.0f};
}

// Chooses the views that go with the focused id. A band id opens its own view and returns the
// other band to the default, so at most one band departs from it.
void ZYL0717FilterControls::setFocus(std::int32_t id)
{
    const auto found = mPids.findGroupOf(id >= 0 ? std::uint32_t(id) : std::uint32_t(0xFFFFFFFFu));
    if (found.first != LowBand && found.first != HighBand)
    {
        // Focus is going to something other than a band handle. The views are reset and redrawn
        // only if the ring id still names a band control; otherwise just the new focus is
        // recorded.
        if (isBandId(mRingPid.load()))
        {
            setDefaultView(band(LowBand));
            setDefaultView(band(HighBand));
            focus = id;
            markDirty();
        }
        else
            focus = id;
        return;
    }
    const auto& ids = found.second;
    if (ids.size() > std::size_t(Slope) && std::uint32_t(id) == ids[Slope])
        setView(ids, View::Slope);
    else if (ids.size() > std::size_t(Reso) && std::uint32_t(id) == ids[Reso])
        setView(ids, View::Resonance);
    else
        setDefaultView(ids);
    setDefaultView(band(found.first == LowBand ? HighBand : LowBand));
    focus = id;
    // A redraw is needed even if no view changed, because the band handle's fill colour depends on
    // focus.
    markDirty();
}

ZYLSketch::FocusRingData ZYL0717FilterControls::getFocusRingData()
{
    // The ring id is atomic and is read once, so every decision below concerns the same control
    // even if it changes meanwhile.
    const std::int32_t id = mRingPid.load();
    if (id == -1 || id == std::int32_t(scaleId()))
        return {};
    FocusRingData ring;
    ring.parameterId = id;
    ring.colour = row->color.toARGB();
    // The link belongs to neither band and has no handle outline, so its ring is taken from the
    // bar and returned before the group lookup.
    if (std::uint32_t(id) == linkId())
    {
        const auto bar = linkBarRect();
        ring.x = bar.getX();
        ring.y = bar.getY();
        ring.w = bar.getWidth();
        ring.h = bar.getHeight();
        return ring;
    }
    const auto [group, ids] = mPids.findGroupOf(std::uint32_t(id));
    // The index of the id within its band doubles as the handle kind, the same convention that
    // setView and getRectForControl follow.
    const auto position = Secondary(std::find(ids.begin(), ids.end(), std::uint32_t(id)) - ids.begin());
    const auto box = getRectForControl(group, position).getBounds();
    ring.x = box.getX();
    ring.y = box.getY();
    ring.w = box.getWidth();
    ring.h = box.getHeight();
    // Half the width makes the ring round: the 36 wide band handle gives 18.
    ring.cornerRadius = box.getWidth() / 2.0f;
    return ring;
}

// Finds the height of the response curve at each band's frequency, which updateSkiaBackground uses
// as the end of the dashed line. The curve is read up to index trunc(mWidth), so it must hold one
// value more than that; a width of 300 needs 301.
void ZYL0717FilterControls::prepareForDrawing(const float* curve, float, bool valuesChanged, bool curveChanged)
{
    if (!valuesChanged && !curveChanged)
        return;
    markDirty();
    const float last = std::trunc(mWidth);
    for (const auto group : {LowBand, HighBand})
    {
        const float x = bandCentre(group).x;
        const float cx = x > 0.0f ? std::min(x, last) : 0.0f; // a value that is not a number: the left edge
        const float i = std::floor(cx);
        // At the right edge both neighbours are the last column, which keeps the second read
        // within the curve.
        const float j = std::min(i + 1.0f, last);
        const float a = curve[std::size_t(i)];
        const float b = curve[std::size_t(j)];
        // Interpolates between two columns and flips the result, since curve heights count upwards
        // and y counts downwards. With cx = 10.25, a = 40, b = 44 and a height of 100, the curve
        // is 41 high and y is 59. The group's value serves as the array index.
        mCurveY[std::size_t(group)] = mHeight - (a + (b - a) * (cx - i));
    }
}

// Draws the link bar and both bands, then moves the bound controls onto the handles just drawn.
// Geometry is computed from the current parameter values, so controls follow a changed value when
// the layer is next drawn.
void ZYL0717FilterControls::updateSkiaBackground(gfx::Canvas* canvas)
{
    canvas->clipRect(gfx::Rect::makeWH(std::trunc(mWidth), std::trunc(mHeight)));
    const gfx::Color colour = opaque(row->color);
    const gfx::Paint shadow = shadowPaint();

    const auto bar = linkBarRect();
    const auto barRect = gfx::Rect::makeXYWH(bar.getX(), bar.getY(), bar.getWidth(), bar.getHeight());
    canvas->drawRect(barRect, shadow);
    canvas->drawRect(barRect, fillPaint(colour));

    static const float dashIntervals[2] = {2.0f, 2.0f};
    static const NeverDestroyed<std::shared_ptr<const gfx::PathEffect>> dash{
        gfx::PathEffect::makeDash(dashIntervals, 2, 0.0f)};
    // The high band is drawn second and so covers the low band where their handles overlap.
    for (const auto group : {LowBand, HighBand})
    {
        const auto& ids = band(group);
        const int saved = canvas->save();
        const auto bandOutline = getRectForControl(group, Freq);
        const auto slopeOutline = getRectForControl(group, Slope);
        const auto centre = bandOutline.getBounds().getCentre();
        const auto slopeCentre = slopeOutline.getBounds().getCentre();

        // Both lines end at the centre of the band handle and are drawn before the handles, whose
        // fills then cover the line ends.
        canvas->drawLine(centre.x, mCurveY[std::size_t(group)], centre.x, centre.y,
                         linePaint(colour, dash.get()));
        canvas->drawLine(slopeCentre.x, slopeCentre.y, centre.x, centre.y, linePaint(colour));

        const auto slopePath = juce::JuceToSkia(slopeOutline);
        canvas->drawPath(slopePath, shadow);
        canvas->drawPath(slopePath, fillPaint(opaque(Ki_Parameters.at(ids[Slope]).color)));

        // The band handle takes the colour of the band parameter whose control has the focus.
        std::uint32_t shown = ids[Freq];
        // Focus on the frequency, on the other band or on nothing leaves the frequency parameter's
        // colour.
        if (focus == std::int32_t(ids[Reso]) || focus == std::int32_t(ids[Slope]))
            shown = std::uint32_t(focus);
        const auto bandPath = juce::JuceToSkia(bandOutline);
        canvas->drawPath(bandPath, shadow);
        canvas->drawPath(bandPath, fillPaint(opaque(Ki_Parameters.at(shown).color)));
        canvas->restoreToCount(saved);
    }

    // Place the controls on their handles: the label on the band handle, turned for a slope control
    // along the line between the band's two handles; the hit area on the control's own handle.
    for (const auto& control : mControls)
    {
        const auto id = control->mParameterIndex;
        // The scale control does not sit on a handle and keeps its place. The group test below
        // likewise passes over ids outside the two bands.
        if (id == scaleId())
            continue;
        const auto [group, ids] = mPids.findGroupOf(id);
        if (group != LowBand && group != HighBand)
            continue;
        const auto position = Secondary(std::find(ids.begin(), ids.end(), id) - ids.begin());
        const auto bandBox = getRectForControl(group, Freq).getBounds();
        auto& painter = *control->mControlPainter;
        if (!bandBox.isEmpty())
        {
            float angle = 0.0f;
            if (position == Slope)
            {
                const auto c = bandBox.getCentre();
                const auto s = getRectForControl(group, Slope).getBounds().getCentre();
                // The vector runs from the left handle to the right one in both bands, so its x is
                // positive and the label never turns upside down. The stored angle is half that of
                // the line: a low band slope of 100 gives (29, 29), 0.785 radians, stored as about
                // 0.393.
                const auto v = group == LowBand ? c - s : s - c;
                angle = 0.5f * std::atan2(v.y, v.x);
            }
            // Only a label that moved or turned is drawn again.
            if (painter.mDrawRect.load() != bandBox || !(painter.mAngle.load() == angle))
            {
                painter.mDrawRect.store(bandBox);
                painter.mAngle.store(angle);
                control->mNeedsUpdate.exchange(true);
            }
        }
        // The hit area is set on every draw, whether or not the label moved.
        const auto own = getRectForControl(group, position).getBounds();
        if (!own.isEmpty())
        {
            if (position == Slope)
            {
                // The slope's hit area reaches one unit beyond its handle on each side, 15 by 15
                // instead of 13 by 13.
                const auto grown = own.expanded(1.0f);
                control->setBoundingRect(grown.withSize(std::max(grown.getWidth(), 0.0f), std::max(grown.getHeight(), 0.0f)),
                                         2.0f);
            }
            else
                control->setBoundingRect(bandBox, bandBox.getWidth() / 2.0f);
        }
    }
}
