// KivFocusRingParent and KivTooltipWindow.
#include "ui/editor/KivFocusRingParent.h"

#include "ui/controls/KivControl.h"
#include "ui/controls/KivRangeControl.h"
#include "platform/canvas/PathOps.h"

#include <algorithm>
#include <cmath>

namespace juce
{

bool sameFocusRing(const KivFocusRing::Data& a, const KivFocusRing::Data& b) noexcept
{
    return a == b;
}

std::shared_ptr<KivFocusRing::Data> focusRingDataOf(Component* component)
{
    // A null component fails both casts as well, so it ends in the same null result as a component
    // without a ring.
    if (auto* control = dynamic_cast<KivControl*>(component))
        return control->mFocusRing;
    if (auto* range = dynamic_cast<KivRangeControl*>(component))
        return range->mFocusRing;
    return nullptr;
}

KivFocusRingParent::KivFocusRingParent() : painter(std::make_shared<Painter>(this))
{
    // The ring lies on top of the focused element, so clicks have to fall through to it.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setPainter(painter);
}

bool KivFocusRingParent::update(bool force)
{
    // This only looks at pending and never empties it, so each tick repaints and returns true
    // until pending is cleared elsewhere.
    if (pending.load() != nullptr || changed || force)
    {
        skiaRepaint();
        changed = false;
        return true;
    }
    return false;
}

gfx::Path KivFocusRingParent::ringPath(const KivFocusRing::Data& data)
{
    const float x = data.position.x, y = data.position.y;
    const float w = data.size.x, h = data.size.y;
    const float r = data.cornerRadius, d = data.outset;
    gfx::Path path;
    if (data.shape == 0)
    {
        const float radius = r + d;
        path.addRoundRect(gfx::Rect::makeLTRB(x - d, y - d, x + w + d, y + h + d), radius, radius);
    }
    else if (data.shape == 2)
    {
        // The left edge stays at x without the outset, and the corners use r ungrown, unlike shape
        // 0.
        const float right = x + w + d, top = y - d, bottom = y + h + d;
        path.moveTo(x, top);
        path.lineTo(right - r, top);
        gfx::conicTo(path, right, top, right, top + r, 0.5f);
        path.lineTo(right, bottom - r);
        gfx::conicTo(path, right, bottom, right - r, bottom, 0.5f);
        path.lineTo(x, bottom);
    }
    else
    {
        path.moveTo(x, y);
        path.lineTo(x + w, y + h);
    }
    return path;
}

std::shared_ptr<const gfx::PathEffect> KivFocusRingParent::fittedDashes(float pathLength, float dash, float gap,
                                                                        float phase)
{
    const float period = dash + gap;
    // Length 100 with dash 4 and gap 3 gives 14.29 periods, rounded to 14; k is then 100 / 98, and
    // fourteen periods of about 7.14 end exactly at the path's end.
    const float periods = std::round(pathLength / period);
    // Written as a negation so that NaN (zero length over zero period) is refused too; isfinite
    // catches a zero period under a real length.
    if (!(periods >= 1.0f) || !std::isfinite(periods))
        return nullptr;
    const float k = pathLength / (periods * period);
    const float intervals[2] = {dash * k, gap * k};
    return gfx::PathEffect::makeDash(intervals, 2, (intervals[0] + intervals[1]) * phase);
}

gfx::Color KivFocusRingParent::strokeColour(const std::array<float, 4>& colour) noexcept
{
    // NaN passes through clamp unchanged and has no defined conversion to unsigned, so it becomes
    // 0 first.
    const auto byte = [](float v)
    { return unsigned(std::floor(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f + 0.5f)); };
    return gfx::colorARGB(byte(colour[3] * alphaFactor), byte(colour[0]), byte(colour[1]), byte(colour[2]));
}

void KivFocusRingParent::Painter::skPaint(gfx::Canvas* canvas)
{
    if (canvas == nullptr || !data.visible)
        return;
    const int saved = canvas->save();
    canvas->translate(margin, margin);
    // fmod keeps the sign of its first operand, so the phase wraps within -1 to 0.
    phase = std::fmod(phase - phaseStep, 1.0f);

    gfx::Paint paint(strokeColour(data.colour));
    paint.antiAlias = true;
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = data.strokeWidth;

    const auto path = ringPath(data);
    // The length is measured before the transform below, which then scales path and dashes
    // together.
    paint.pathEffect = fittedDashes(gfx::pathLength(path), data.dash, data.gap, phase);

    const auto& t = data.transform;
    canvas->concat(gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12));
    canvas->drawPath(path, paint);
    canvas->restoreToCount(saved);
}

bool KivTooltipWindow::hitTest(int x, int y)
{
    // A width of 100 leaves x from 12 to 87; below 25 right equals 12, so no x passes the test.
    const int right = getWidth() >= 25 ? getWidth() - 12 : 12;
    const int bottom = getHeight() >= 25 ? getHeight() - 12 : 12;
    if (x < 12 || y < 12 || x >= right || y >= bottom)
        return false;
    return TooltipWindow::hitTest(x, y);
}

} // namespace juce
