// KivIndexedControl: crementer zones and their highlight, presses by control class, the momentary
// release, Return and the arrow keys, and the per-choice tooltip.
#include "ui/controls/KivIndexedControl.h"

#include "ui/controls/KivHelpers.h"

#include "ui/controls/KivClock.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

bool inside(const Rectangle<float>& r, Point<float> p)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getX() + r.getWidth() && p.y < r.getY() + r.getHeight();
}

/** The width of a crementer zone past the value rectangle's inner edge. */
float crementerWidth(const KiParameter& record)
{
    return record.controlKind == 3 ? 12.0f : 22.0f;
}

} // namespace

// Looks the record up with at(), so an index outside the table throws instead of reading past it.
KivIndexedControl::KivIndexedControl(KivAudioParameter& parameter, std::uint32_t index)
    : KivIndexedControl(parameter, index, Ki_Parameters.at(index))
{
}

KivIndexedControl::KivIndexedControl(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record)
    : KivControl(parameter, index, {2, true, false, true}, record)
{
    const auto& a = mRecord.activeArea;
    const float h1 = mRecord.bounds.height;
    mValueRect = {a.x, a.y, a.width, a.height};

    // The menu opens on the value rectangle widened by 6 above and below.
    const int ax = int(a.x);
    const int ay = int(a.y);
    const int aw = int(a.width);
    const int ah = int(a.height);
    // Starting 6 higher and adding 12 keeps the area centred: a height of 20 becomes 32. The
    // limits stop a negative width or height from reaching the bounds.
    mMenuAnchor.setBounds(ax, ay - 6, std::max(aw, 0), std::max(ah, -12) + 12);
    addChildComponent(mMenuAnchor);

    mControlPainter = std::make_shared<ControlPainter>(this, &record, mValue.load(), index);
    mControlPainter->mValueRect = mValueRect;
    setPainter(mControlPainter);
    mPainter = mControlPainter;

    const float cw = crementerWidth(mRecord);
    // Each zone runs from the control's outer side to cw inside the value rectangle, over the full
    // height. With the rectangle at x 10, 100 wide, and cw 22, decrement covers 0 to 32 and
    // increment 88 to 120.
    mDecrementRect = {0.0f, 0.0f, a.x + cw, h1};
    mIncrementRect = {a.x + a.width - cw, 0.0f, a.x + cw, h1};

    auto& animations = mControlPainter->animations;
    animations[Painter::valueAnimation].setDuration(valueChangeMs);
    animations[pressPulseAnimation].setDuration(pressPulseMs);
    animations[crementerAnimation].setDuration(crementerHoverMs);

    auto& ring = *mFocusRing;
    const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
    ring.position = {a.x, a.y - lift};
    ring.size = {a.width, a.height};
    ring.cornerRadius = mRecord.cornerRadius;
    ring.visible = true;
    // The first matching case sets the outset, and with none the ring keeps the one it had. The
    // last case covers controls with little room around the value: a height of 30 with an active
    // height of 24 leaves 6, so the outset is 2.
    if (mRecord.controlStyle == 5)
        ring.outset = 0.0f;
    else if (mRecord.controlStyle == 0 && mRecord.unitKind == KiUnitKind::onOff)
        ring.outset = 1.0f;
    else if (h1 - a.height < 10.0f)
        ring.outset = 2.0f;

    requestTextRebuild();
    update(true);
}

KivIndexedControl::~KivIndexedControl() = default;

float KivIndexedControl::currentParameterValue() const
{
    return ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
}

// Increment is tested first, so it wins where the two zones of a narrow control overlap.
KivIndexedControl::CrementerHighlight KivIndexedControl::zoneAt(Point<float> p) const
{
    if (inside(mIncrementRect, p))
        return Increment;
    if (inside(mDecrementRect, p))
        return Decrement;
    return None;
}

void KivIndexedControl::setHighlight(CrementerHighlight highlight)
{
    // exchange returns the previous zone, so the animation starts on a change and is not restarted
    // by each movement within the same zone.
    if (mControlPainter->mHighlight.exchange(highlight) != highlight)
    {
        mControlPainter->animations[crementerAnimation].start();
        mNeedsUpdate.exchange(true);
    }
}

void KivIndexedControl::mouseMove(const MouseEvent& e)
{
    if (mRecord.controlKind == 3 || mRecord.controlKind == 13)
        setHighlight(zoneAt(e.position));

    const bool overValue = inside(mValueRect, e.position);
    // The tooltip is switched only when the pointer crosses the edge of the value rectangle.
    if (overValue != mMouseOverValue)
    {
        mMouseOverValue = overValue;
        setTooltipForParamValue(currentParameterValue());
    }
    KivControl::mouseMove(e);
}

void KivIndexedControl::mouseExit(const MouseEvent& e)
{
    if (mMouseOverValue)
    {
        // The flag must be cleared first, because setTooltipForParamValue reads it to choose
        // between the parameter's name and the text of the choice.
        mMouseOverValue = false;
        setTooltipForParamValue(currentParameterValue());
    }
    setHighlight(None);
    KivControl::mouseExit(e);
}

void KivIndexedControl::setTooltipForParamValue(float value)
{
    const auto& texts = mRecord.valueTooltips;
    if (texts.empty())
        return;
    const char* source = mRecord.name;
    if (mMouseOverValue)
    {
        // The whole part of the value picks the text, so 2.0 takes the third one. A value outside
        // the list, or NaN, leaves the tooltip as it was.
        if (!(value >= 0.0f && value < float(texts.size())))
            return;
        source = texts[std::size_t(value)];
    }
    // Every value update comes here: the text is built only when it changes.
    if (!KivHelpers::equalsLatin1Text(tooltipText, source))
        replaceTooltipText(KivHelpers::latin1Text(source));
}

// The general press handling and the option-click reset come first and can end the press. What
// remains depends on the control kind, and a press that no kind handles steps by the half of the
// active area it falls in.
void KivIndexedControl::mouseDown(const MouseEvent& e)
{
    if (handleMouseDown(e))
        return;
    if (handleOptionClickReset(e))
        return;

    // granularityFor compares the complete flags, so the pressed button must be removed or shift
    // and command would not be recognised.
    const ModifierKeys m = e.mods.withoutMouseButtons();
    const auto kind = mRecord.controlKind;
    if (kind == 2)
    {
        if (mRecord.controlStyle == 0)
        {
            increment(m, true);
            return;
        }
        Path shape;
        const float r = mRecord.cornerRadius;
        shape.addRoundedRectangle(mValueRect.getX(), mValueRect.getY(), mValueRect.getWidth(),
                                  mValueRect.getHeight(), r, r, true, true, true, true);
        // A press in a corner cut off by the rounding is outside the shape and goes on to the left
        // and right halves below.
        if (shape.contains(e.getPosition().toFloat()))
        {
            increment(m, true);
            return;
        }
    }
    else if (kind == 3 || kind == 13)
    {
        switch (zoneAt(e.position))
        {
        case Increment:
            increment(m, true);
            return;
        case Decrement:
            decrement(m, true);
            return;
        case None:
            setHighlight(None);
            showChoicesMenu();
            return;
        }
        return;
    }

    const auto& a = mRecord.activeArea;
    // The middle is truncated and belongs to the left half: with x 10 and width 81 it is 50, so a
    // press at 50 decrements and one at 51 increments.
    const int middle = int(a.x + a.width * 0.5f);
    const bool gesture = !isMomentary();
    if (e.getPosition().x > middle)
        increment(m, gesture);
    else
        decrement(m, gesture);
}

// Unlike setToDefault, this rounds the default to the fine grid before sending it.
void KivIndexedControl::setToRecordDefault()
{
    const float v = ZYL0717CoerceValueWithGranularity(mParameterIndex, mRecord.defaultValue,
                                                      ZYLParameterGranularity::Fine);
    mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v));
}

// A momentary control returns to its default on release. The pulse is started again only after a
// long press, since the press already started one.
void KivIndexedControl::mouseUp(const MouseEvent& e)
{
    if (isMomentary())
    {
        if ((e.eventTime - e.mouseDownTime).inMilliseconds() >= longPressMs)
            mControlPainter->animations[pressPulseAnimation].start();
        setToRecordDefault();
    }
    KivControl::mouseUp(e);
}

bool KivIndexedControl::keyPressed(const KeyPress& key)
{
    // With typed text present, Return is passed to the base class instead of opening the menu or
    // stepping.
    if (key.getKeyCode() == KeyPress::returnKey && mTextInput.isEmpty() && mConfig.entryMode == 2)
    {
        const auto kind = mRecord.controlKind;
        if (kind == 3 || kind == 13 || mRecord.stepCount != 2.0f)
        {
            // An open menu is not opened twice, but the key is still consumed.
            if (mOpenMenuCount <= 0)
                showChoicesMenu();
            return true;
        }
        // One key press stands for a full click: a momentary control steps and then goes straight
        // back to its default, with no gesture around it.
        increment({}, !isMomentary());
        if (isMomentary())
            setToRecordDefault();
        return true;
    }
    return KivControl::keyPressed(key);
}

// The pulse marks the press itself, so it runs even when the step found no allowed value.
void KivIndexedControl::increment(ModifierKeys mods, bool withGesture)
{
    KivControl::increment(mods, withGesture);
    mControlPainter->animations[pressPulseAnimation].start();
    mNeedsUpdate.exchange(true);
}

void KivIndexedControl::decrement(ModifierKeys mods, bool withGesture)
{
    KivControl::decrement(mods, withGesture);
    mControlPainter->animations[pressPulseAnimation].start();
    mNeedsUpdate.exchange(true);
}

// Calls the base class steps directly, so arrow keys change the value without the press pulse.
// Momentary controls ignore them, as no release would follow to restore the default.
void KivIndexedControl::handleArrowKey(ArrowKey key, ModifierKeys mods)
{
    if (isMomentary())
        return;
    // As in a list: Up is the previous choice, Down the next.
    if (key == ArrowKey::Left || key == ArrowKey::Up)
        KivControl::decrement(mods, true);
    else
        KivControl::increment(mods, true);
}

// Brings the tooltip in line with the new value and, while a menu is open, calls showChoicesMenu
// again.
void KivIndexedControl::onParameterUpdate()
{
    setTooltipForParamValue(currentParameterValue());
    if (mOpenMenuCount > 0)
        showChoicesMenu();
}

} // namespace juce
