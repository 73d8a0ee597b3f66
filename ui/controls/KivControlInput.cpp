// KivControl: mouse, wheel, keyboard and focus handling shared by every control kind. Every host
// change gesture a handler begins ends exactly once, on every path.
#include "ui/controls/KivControl.h"

#include "ui/controls/KivClock.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivKeyboardFocusKeeper.h"

#include <cmath>
#include <optional>

namespace juce
{
namespace
{

/** Wheel events this far apart (milliseconds) start from an empty accumulator; choice lists step at
    most once per this interval. */
constexpr std::int64_t wheelPauseMs = 151;

/** Opens a host change gesture and closes it when it goes out of scope. */
class ScopedGesture
{
  public:
    explicit ScopedGesture(AudioProcessorParameter& parameter) : mParameter(parameter)
    {
        mParameter.beginChangeGesture();
    }
    ~ScopedGesture() { mParameter.endChangeGesture(); }
    // A copy would close the same gesture a second time from its own destructor.
    ScopedGesture(const ScopedGesture&) = delete;
    ScopedGesture& operator=(const ScopedGesture&) = delete;

  private:
    AudioProcessorParameter& mParameter;
};

} // namespace

void KivControl::giveFocusToEditor()
{
    // The keeper is given null when no editor encloses the control, or when the editor is disabled
    // or does not want the keyboard.
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    KivKeyboardFocusKeeper::give(
        *this,
        editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled() ? editor : nullptr);
}

void KivControl::mouseMove(const MouseEvent& e)
{
    // The parameter's name shows only over the track rectangle.
    tooltipPointerMoved(controlHitTest(e.position), mTooltipsEnabled.load());
}

void KivControl::mouseEnter(const MouseEvent&)
{
    if (mPainter->mDataMover.getStaged().hoverMarkers)
    {
        // The flag is written before the fade starts because the painter takes the fade's target
        // from it: 1 on entry, 0 on exit.
        mPainter->mDataMover.write()->hover = true;
        mPainter->animations[Painter::hoverAnimation].start();
        mNeedsUpdate.exchange(true);
    }
    tooltipPointerEntered(false);
}

void KivControl::mouseExit(const MouseEvent&)
{
    if (mPainter->mDataMover.getStaged().hoverMarkers)
    {
        mPainter->mDataMover.write()->hover = false;
        mPainter->animations[Painter::hoverAnimation].start();
        mNeedsUpdate.exchange(true);
    }
    tooltipPointerLeft();
}

void KivControl::mouseDown(const MouseEvent& e)
{
    handleMouseDown(e);
}

// Does the part of a press that the kinds share. True means the press is finished: a popup click
// or a handled double click does not set mMouseActive, so the drag and release handlers ignore
// what follows. False means a drag may follow, with a host gesture open if hostGestures is set.
bool KivControl::handleMouseDown(const MouseEvent& e)
{
    mLastMouseDownTime = e.eventTime.toMilliseconds();
    tooltipPointerLeft();
    // Cleared at the start of each press, so handleOptionClickReset has to run after this method
    // for its mark to reach the drags.
    mPressConsumedByReset = false;

    // The context-menu click (the right button) belongs to the editor.
    if (e.mods.isPopupMenu())
    {
        if (e.originalComponent == this && getParentComponent() != nullptr)
            getParentComponent()->mouseDown(e.getEventRelativeTo(getParentComponent()));
        return true;
    }

    // Exactly two clicks count, so a third quick one is an ordinary press again. Entry modes 0 and
    // 2, which also refuse backspace, treat the double click as an ordinary press. In focus mode 1
    // it takes the keyboard; otherwise it resets the value.
    if (e.getNumberOfClicks() == 2 && mConfig.entryMode != 0 && mConfig.entryMode != 2)
    {
        if (mFocusMode.load() == 1)
            KivKeyboardFocusKeeper::give(*this, this);
        else
            setToDefault();
        return true;
    }

    if (mFocusMode.load() == 1 && !hasKeyboardFocus(false))
        giveFocusToEditor();

    // Stays open for the whole drag. mouseUp closes it after testing the same setting, so
    // hostGestures must not change while the button is down.
    if (mConfig.hostGestures)
        mParameter.beginChangeGesture();
    mMouseActive = true;
    mDragStarted = false;
    mDragModifiers = keyFlags(e.mods);
    mWheelAccumulator = {};
    return false;
}

bool KivControl::handleMouseDrag(const MouseEvent& e, Point<float> position)
{
    const std::int32_t keys = keyFlags(e.mods);
    // mMouseActive has to be tested before the keys are compared below, since mouseUp leaves
    // mDragModifiers empty. True tells the caller that this event moves nothing.
    if (!mMouseActive || keys == ModifierKeys::altModifier || !e.mouseWasDraggedSinceMouseDown())
        return true;

    if (keys != mDragModifiers.get())
    {
        // The event that changed the keys moves nothing; later drags are measured from here.
        mPressConsumedByReset = false;
        mDragStarted = true;
        mDragModifiers = keys;
        // Only the coordinate along the control's axis is kept, cut to a whole number: a
        // horizontal control dragged at (42.7, 10.2) is anchored at (42, 0).
        mDragAnchor = mRecord.horizontal ? Point<int>(int(position.x), 0) : Point<int>(0, int(position.y));
        // Saved together with the anchor, so that distances from the new anchor count from the
        // value reached so far.
        mDragStartValue = mValue.load();
        return true;
    }
    // A press that a modifier reset consumed never got a drag anchor from its kind: its drags move
    // nothing until the keys change.
    if (mPressConsumedByReset)
        return true;
    mDragStarted = true;
    return false;
}

// Alt alone resets to the default; shift with alt flips the sign of a bipolar parameter. The keys
// are compared for equality, so a further modifier makes this return false.
bool KivControl::handleOptionClickReset(const MouseEvent& e)
{
    const std::int32_t keys = keyFlags(e.mods);
    const bool reset = keys == ModifierKeys::altModifier;
    const bool negate = keys == (ModifierKeys::shiftModifier | ModifierKeys::altModifier) && mBipolar;
    if (!reset && !negate)
        return false;

    // A press of a control with host gestures has opened one already.
    std::optional<ScopedGesture> gesture;
    if (!mConfig.hostGestures)
        gesture.emplace(mParameter);
    if (reset)
        setToDefault();
    else
    {
        // The sign is flipped on the parameter's own scale, not on the normalised one: 12 becomes
        // -12, is coerced to the fine granularity and is then turned back into a normalised value
        // for the host.
        const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
        mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(
            mParameterIndex,
            ZYL0717CoerceValueWithGranularity(mParameterIndex, -v, ZYLParameterGranularity::Fine)));
    }
    mPressConsumedByReset = true;
    return true;
}

void KivControl::mouseUp(const MouseEvent&)
{
    // A press that handleMouseDown finished by itself opened no gesture, so there is none to
    // close.
    if (!mMouseActive)
        return;
    mMouseActive = false;
    mDragStarted = false;
    mPressConsumedByReset = false;
    mWheelAccumulator = {};
    mDragAnchor.reset();
    mDragStartValue.reset();
    mDragModifiers.reset();
    if (mConfig.hostGestures)
        mParameter.endChangeGesture();
}

void KivControl::mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel)
{
    if (!mScrollEnabled.load())
        return;
    if (!hasKeyboardFocus(false) && getMouseClickGrabsKeyboardFocus())
        KivKeyboardFocusKeeper::give(*this, this);

    const std::int64_t now = e.eventTime.toMilliseconds();
    const std::int64_t dt = now - mLastWheelTime;
    // An event with the same time stamp as the last one is dropped. The wheel is also ignored
    // during a press, so it cannot open a second gesture inside the drag's.
    if (dt == 0 || mMouseActive)
        return;
    if (dt >= wheelPauseMs)
        mWheelAccumulator = {};
    mLastWheelTime = now;

    float deltaX = wheel.deltaX;
    float deltaY = wheel.deltaY;
    // Only the vertical delta is flipped, and the two settings cancel each other when both are on.
    if (wheel.isReversed)
        deltaY = -deltaY;
    if (mConfig.invertWheel)
        deltaY = -deltaY;

    const std::int32_t keys = keyFlags(e.mods);
    const bool coarsePreference = mCoarse.load() == 1;
    auto g = coarsePreference ? ZYLParameterGranularity::Coarse : ZYLParameterGranularity::Standard;
    float scale = 1.0f;
    // The keys must match exactly, so command and shift together scroll at the preferred
    // granularity and full scale. Shift alone swaps the preference: standard becomes coarse, and
    // coarse becomes standard.
    if (keys == ModifierKeys::commandModifier)
    {
        g = ZYLParameterGranularity::Fine;
        scale = 0.25f;
    }
    else if (keys == ModifierKeys::shiftModifier)
        g = coarsePreference ? ZYLParameterGranularity::Standard : ZYLParameterGranularity::Coarse;
    if (wheel.isInertial)
    {
        deltaX *= 0.5f;
        deltaY *= 0.5f;
    }
    deltaX *= scale;
    deltaY *= scale;

    const bool choiceList = mRecord.controlKind == 13;
    auto step = [&](float leading)
    {
        if (leading > 0.0f)
            increment(e.mods, false);
        else
            decrement(e.mods, false);
        mLastWheelStepTime = now;
    };

    if (wheel.isSmooth)
    {
        // A smooth delta of 0.01 adds 1.28. That passes the threshold of 0.5 at once, while a
        // choice list needs three such events (3.84) to pass 3.0. With command held each adds
        // 0.32, so two are needed for 0.5.
        mWheelAccumulator += Point<float>(deltaX, deltaY) * (512.0f * 0.25f);
        const float leading = std::abs(mWheelAccumulator.y) < std::abs(mWheelAccumulator.x) ? mWheelAccumulator.x
                                                                                          : mWheelAccumulator.y;
        const float threshold = choiceList ? 3.0f : 0.5f;
        if (std::abs(leading) < threshold)
            return;

        // Opened only past the threshold, so the small events before it do not reach the host as
        // empty gestures.
        ScopedGesture gesture(mParameter);
        const float v = mValue.load();
        bool stepNow = false;
        if (!choiceList)
        {
            // An unchanged result means the distance was not enough to move the value at this
            // granularity; one whole step is then taken instead.
            const float w = setValueFromDistance(v, {leading, -leading}, g);
            if (w != v)
                mWheelAccumulator = {};
            stepNow = w == v;
        }
        else if (std::isnan(v))
            mWheelAccumulator = {};
        else
            stepNow = now - mLastWheelStepTime >= wheelPauseMs;
        // While a choice list waits out its interval the accumulator keeps its distance, so a
        // later event of the same scroll can still make the step.
        if (stepNow)
        {
            step(leading);
            mWheelAccumulator = {};
        }
        // Pushing against an end does not build up.
        if ((v >= 1.0f && leading > 0.0f) || (v <= 0.0f && leading < 0.0f))
            mWheelAccumulator = {};
        return;
    }

    // A wheel event that is not smooth acts on its own, with no threshold: a vertical delta of 0.1
    // becomes a distance of 2.56.
    deltaX *= 25.6f;
    deltaY *= 25.6f;
    const float leading = std::abs(deltaY) < std::abs(deltaX) ? -deltaX : deltaY;
    if (leading == 0.0f)
    {
        mWheelAccumulator = {};
        return;
    }
    {
        ScopedGesture gesture(mParameter);
        const float v = mValue.load();
        bool stepNow = false;
        // A NaN value compares unequal even to itself, so it does not lead to a step here.
        if (!choiceList)
            stepNow = setValueFromDistance(v, {leading, -leading}, g) == v;
        else
            stepNow = !std::isnan(v) && now - mLastWheelStepTime >= wheelPauseMs;
        if (stepNow)
            step(leading);
    }
    mWheelAccumulator = {};
}

// The first tap only arms. A later one within 5 seconds sets tapTempoScale divided by the seconds
// since the previous tap, so taps 0.5 s apart give twice the scale. After a longer gap the value
// stays, and the next tap is measured from this one.
bool KivControl::handleTapTempo()
{
    const std::int64_t now = KivClock::steadyNanoseconds();
    if (mTapArmed)
    {
        const double dt = double(now - mLastTapTime) * 1.0e-9;
        if (dt <= 5.0)
        {
            const float v = ZYL0717CoerceValueWithGranularity(mParameterIndex, float(mRecord.tapTempoScale / dt),
                                                              ZYLParameterGranularity::Fine);
            mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v));
        }
    }
    mLastTapTime = now;
    mTapArmed = true;
    return true;
}

bool KivControl::keyPressed(const KeyPress& key)
{
    if (!hasKeyboardFocus(true))
        return false;

    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    if (code == KeyPress::tabKey)
    {
        // The text is committed before the focus moves, because focusLost throws typed text away.
        // Shift alone goes backwards; any other modifiers go forwards.
        parseTextInput();
        moveKeyboardFocusToSibling(mods.getRawFlags() != ModifierKeys::shiftModifier);
        return true;
    }
    if (code == KeyPress::returnKey)
    {
        const int focusMode = mFocusMode.load();
        const bool committed = parseTextInput();
        if (focusMode == 1)
        {
            giveFocusToEditor();
            return true;
        }
        // Outside focus mode 1, a Return that committed nothing is left to the parent components.
        return committed;
    }
    if (code == KeyPress::escapeKey)
    {
        clearTextInput();
        giveFocusToEditor();
        return true;
    }
    if (code == KeyPress::upKey || code == KeyPress::downKey || code == KeyPress::leftKey ||
        code == KeyPress::rightKey)
    {
        clearTextInput();
        const ArrowKey arrow = code == KeyPress::upKey     ? ArrowKey::Up
                               : code == KeyPress::downKey ? ArrowKey::Down
                               : code == KeyPress::leftKey ? ArrowKey::Left
                                                           : ArrowKey::Right;
        handleArrowKey(arrow, mods);
        return true;
    }
    if (code == KeyPress::backspaceKey)
    {
        if (mConfig.entryMode == 0 || mConfig.entryMode == 2 || mTextInput.isEmpty())
            return false;
        const String& text = mTextInput.get();
        mTextInput.set(text.dropLastCharacters(1));
        // Restarting the phase shows the caret at once, since setTextCache draws it visibly in the
        // first half of its cycle.
        mCaretPhase.store(0.0f);
        requestTextRebuild();
        mNeedsUpdate.exchange(true);
        return true;
    }

    const juce_wchar c = key.getTextCharacter();
    // The backtick and t act as commands only while nothing has been typed; after that they go on
    // as typed characters.
    if (mTextInput.isEmpty())
    {
        if (c == '`')
        {
            parseTextInput();
            moveKeyboardFocusToSibling(false);
            return true;
        }
        if (c == 't' && mRecord.tapTempoScale > 0.0f)
            return handleTapTempo();
    }
    return handleTypedCharacter(c);
}

void KivControl::focusGained(FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        mFocusClickTime = KivClock::wallMilliseconds();
    mNeedsUpdate.exchange(true);
    // Last: the keeper may give the keys back to the control that held them.
    if (auto* keeper = KivKeyboardFocusKeeper::of(*this))
        keeper->focusGainedBy(*this, cause);
}

void KivControl::focusLost(FocusChangeType cause)
{
    clearTextInput();
    mNeedsUpdate.exchange(true);
    if (auto* keeper = KivKeyboardFocusKeeper::of(*this))
        keeper->focusLostBy(*this, cause);
}

} // namespace juce
