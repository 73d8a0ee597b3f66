// KivSketchControl: the handle's hit area, the hand-over of every mouse event to the sketch host,
// the tooltip shown on entry, the focus on a press, the per-frame texts, and the painter that draws
// the value and unit inside the turned handle.
#include "ui/controls/KivSketchControl.h"

#include "ui/controls/KivHelpers.h"
#include "ui/controls/KivKeyboardFocusKeeper.h"

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Path.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

/** A channel brought to a whole 8-bit step, as a float again. */
float quantised(float channel)
{
    return float(ZYLRGBColor::toByte(channel)) / 255.0f;
}

} // namespace

KivControl::KivControlConfig KivSketchControl::configFor(const KiParameter& record)
{
    if (record.unitKind == KiUnitKind::hertz)
        return {3, false, true, false};
    if (record.unitKind == KiUnitKind::none)
        return {2, true, true, false};
    return {1, false, true, false};
}

KivSketchControl::KivSketchControl(KivAudioParameter& parameter, std::uint32_t index, Component* sketchHost)
    : KivSketchControl(parameter, index, sketchHost, Ki_Parameters.at(index))
{
}

KivSketchControl::KivSketchControl(KivAudioParameter& parameter, std::uint32_t index, Component* sketchHost,
                                   const KiParameter& record)
    : KivControl(parameter, index, configFor(record), record), mSketchHost(sketchHost)
{
    // Only hitTest decides which points are the handle's; the press handler takes the focus itself
    // by the focus preference.
    setInterceptsMouseClicks(false, false);
    setMouseClickGrabsKeyboardFocus(false);
    mFocusRing->outset = 2.0f;

    mControlPainter = std::make_shared<ControlPainter>(this, &record, mValue.load());
    setPainter(mControlPainter);
    mPainter = mControlPainter;
    requestTextRebuild();
}

KivSketchControl::~KivSketchControl() = default;

void KivSketchControl::mouseMove(const MouseEvent& e)
{
    if (mSketchHost != nullptr)
        mSketchHost->mouseMove(e.getEventRelativeTo(mSketchHost));
}

void KivSketchControl::mouseEnter(const MouseEvent& e)
{
    // The tooltip shows as soon as the pointer is over the handle.
    tooltipPointerEntered(mTooltipsEnabled.load());
    if (mSketchHost != nullptr)
        mSketchHost->mouseEnter(e.getEventRelativeTo(mSketchHost));
}

void KivSketchControl::mouseExit(const MouseEvent& e)
{
    tooltipPointerLeft();
    if (mSketchHost != nullptr)
        mSketchHost->mouseExit(e.getEventRelativeTo(mSketchHost));
}

void KivSketchControl::mouseDown(const MouseEvent& e)
{
    tooltipPressed();
    if (mFocusMode.load() == 0 || e.getNumberOfClicks() == 2)
        KivKeyboardFocusKeeper::give(*this, this);
    if (mSketchHost != nullptr)
        mSketchHost->mouseDown(e.getEventRelativeTo(mSketchHost));
}

void KivSketchControl::mouseDrag(const MouseEvent& e)
{
    if (mSketchHost != nullptr)
        mSketchHost->mouseDrag(e.getEventRelativeTo(mSketchHost));
}

void KivSketchControl::mouseUp(const MouseEvent& e)
{
    if (mSketchHost != nullptr)
        mSketchHost->mouseUp(e.getEventRelativeTo(mSketchHost));
}

bool KivSketchControl::hitTest(int x, int y)
{
    if (mNoHitWhileHidden.load() && mControlPainter->mHidden.load())
        return false;
    const Rectangle<float> r = mControlPainter->mHitRect.load();
    if (r.isEmpty())
        return false;
    Path outline;
    const float radius = mControlPainter->mCornerRadius.load();
    outline.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, true, true,
                                true);
    return outline.contains(float(x), float(y));
}

void KivSketchControl::setBoundingRect(Rectangle<float> rect, float cornerRadius)
{
    // The sketch places its handles each time it draws its layer; a handle placed where it already
    // is changes nothing, and must not ask for a repaint (under the framework's painting, the repaint
    // draws the layer again, which would place it again, on every tick).
    auto& ring = *mFocusRing;
    if (ring.visible && mControlPainter->mHitRect.load() == rect && mControlPainter->mCornerRadius.load() == cornerRadius)
        return;
    mControlPainter->mHitRect.store(rect);
    mControlPainter->mCornerRadius.store(cornerRadius);

    const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
    ring.position = {rect.getX(), rect.getY() - lift};
    ring.size = {rect.getWidth(), rect.getHeight()};
    ring.cornerRadius = cornerRadius;
    setFocusRingColour();
    ring.visible = true;
    mNeedsUpdate.exchange(true);
}

void KivSketchControl::setFocusRingColour()
{
    // The handles sit on the display's own background, which keeps its light look: so does the ring.
    const ZYLRGBColor c = mRecord.color;
    mFocusRing->colour = {quantised(c.red), quantised(c.green), quantised(c.blue), 1.0f};
}

void KivSketchControl::updateControl()
{
    if (mTextNeedsRebuild.exchange(false) || !mTextInput.isEmpty())
        cacheText(0.0f);

    String text = KivHelpers::latin1Text(mRecord.name);
    if (mValueInTooltip.load())
    {
        const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
        text += ": " + mParameter.getStringValueRepresentation(v, false,
                                                               mPainter->mDataMover.getStaged().language);
    }
    replaceTooltipText(text);

    // The control's tick sets the ring to the dark colour in the dark scheme just before this.
    if (mFocusRing->visible)
        setFocusRingColour();
}

KivSketchControl::ControlPainter::ControlPainter(KivSkiaComponent* component, const KiParameter* record,
                                                 float initialValue)
    : Painter(component, 6, record, initialValue)
{
}

void KivSketchControl::ControlPainter::skPaintControl(gfx::Canvas* canvas, const Data& data)
{
    const Rectangle<float> r = mDrawRect.load();
    if (mHidden.load() || !(r.getWidth() > 0.0f) || !(r.getHeight() > 0.0f))
        return;

    const int saved = canvas->save();
    const float angle = mAngle.load();
    if (angle != 0.0f || std::isnan(angle))
    {
        const float cx = r.getX() + r.getWidth() * 0.5f;
        const float cy = r.getY() + r.getHeight() * 0.5f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // A rotation about (cx, cy): translate there, turn, translate back.
        canvas->concat(gfx::Matrix::makeAll(c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy));
    }

    const Rectangle<float> q = mDrawRect.load();
    const float x = q.getX();
    const float y = q.getY();
    const float w = q.getWidth();
    const float h = q.getHeight();
    const float radius = mCornerRadius.load();
    gfx::Path outline;
    outline.addRoundRect(gfx::Rect::makeLTRB(x, y, x + w, y + h), radius, radius);
    canvas->clipPath(outline, true);

    if (data.textData != nullptr)
    {
        const Rectangle<float> valueRect(x + 4.0f, y - 4.0f, std::max(w - 8.0f, 0.0f), std::max(h, 0.0f));
        data.textData->valueText.drawTextInRect(canvas, valueRect, 1.0f);
        data.textData->unitText.drawTextInRect(canvas, valueRect.translated(0.0f, 11.5f), 1.0f);
    }
    canvas->restoreToCount(saved);
}

} // namespace juce
