// ZYL0717FilterControls: mouse gestures on the handles, keys on the sketch and on its controls.
#include "ui/sketches/ZYL0717FilterControls.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "ui/controls/KivSketchControl.h"

#include <algorithm>
#include <cmath>

using namespace ZYL0717Sketch;
using juce::ModifierKeys;

namespace
{
// Turns a press and the drag after it into parameter changes, and arrow and tab keys into steps or
// focus moves. A press picks one handle and keeps its group and the start values of its
// parameters. Each later drag event works its values out afresh from those starts and the distance
// moved, so rounding does not build up over a long drag. Results are appended to the caller's list
// as id and normalised value, with the resonances limited last. Releasing the button or leaving
// the sketch ends the gesture through clearPress.
constexpr int shiftFlag = ModifierKeys::shiftModifier;
constexpr int altFlag = ModifierKeys::altModifier;
constexpr int commandFlag = ModifierKeys::commandModifier;
// Where the framework's command key is the ctrl key (everywhere but macOS) no separate ctrl is left:
// the right button alone asks for a context menu there.
constexpr int separateCtrlFlag =
    ModifierKeys::commandModifier != ModifierKeys::ctrlModifier ? int(ModifierKeys::ctrlModifier) : 0;
// Masked off before modifiers are compared, so that a mouse button bit does not look like a key
// change in the middle of a drag.
constexpr int buttonFlags = ModifierKeys::allMouseButtonModifiers;

// On macOS ctrl is a key of its own and rules the match out. Elsewhere separateCtrlFlag is 0 and
// that test passes at once. Shift makes no difference.
bool commandWithoutCtrlAndAlt(int flags)
{
    return (flags & commandFlag) != 0 && (flags & separateCtrlFlag) == 0 && (flags & altFlag) == 0;
}

// With mFocusMode 0 one click is enough to focus the control, otherwise it takes two. A null
// control gives false, so the result of controlFor can be passed in untested.
bool singleClickEntry(const juce::KivSketchControl* control)
{
    return control != nullptr && control->mFocusMode.load() == 0;
}

float normalised(std::uint32_t id, float raw)
{
    return ZYL0717ParameterFloatValueToPercentage(id, raw);
}

float parameterUnits(std::uint32_t id, float normalisedValue)
{
    return ZYL0717PercentageToParameterFloatValue(id, normalisedValue);
}

// The frequency parameters' law is logarithmic over 20 Hz to 20 kHz: normalised = (ln f - ln 20) /
// ln 1000. The frequency law of a drag gives ln f itself, so its normalised value needs no exp and log.
const float lnTwenty = std::log(20.0f);
const float invLnThousand = 1.0f / std::log(1000.0f);
} // namespace

// mouseEvent stops early on a pid of -1 or a null id list, so these two values mean that no handle
// is held. The anchors are matched by position to mSelectedIds, so both are dropped together.
// Zeroing mDragAxis lets the next press choose its axis anew.
void ZYL0717FilterControls::clearPress()
{
    mPressed = false;
    mSelectedPid = -1;
    mPressedControlPid = -1;
    mSelectedGroup = NoGroup;
    mSelectedIds = nullptr;
    mSelectedAnchors = {};
    mHoverScaleStrip.store(false);
    mModifiers = 0;
    mDragAxis = 0;
    mPointer.store(Position{});
    mPressPos = {};
}

void ZYL0717FilterControls::grabFocus(juce::KivSketchControl* control) const
{
    // The framework moves the keyboard focus only to a component on screen.
    if (control != nullptr && control->isShowing())
        control->grabKeyboardFocus();
}

// The table keeps defaults in parameter units while entries in changes are normalised, hence the
// conversion.
void ZYL0717FilterControls::appendReset(Changes& changes, std::uint32_t id) const
{
    changes.emplace_back(id, normalised(id, ZYL0717KivDSP_Parameters.at(id).defaultValue));
}

void ZYL0717FilterControls::appendFrequency(Changes& changes, std::uint32_t id, const DragAnchor& start,
                                            float u) const
{
    // The frequency under the start's x moved by u units, as its logarithm.
    const float x = start.x + u;
    const float lnFrequency = x / mWidth * mLnSpan + mLnMin;
    changes.emplace_back(id, (lnFrequency - lnTwenty) * invLnThousand);
}

// The full height stands for twice the gain range, and y grows downwards, hence the minus. With a
// range of 33 and a height of 330, u = -50 adds 2 * 33 * 50 / 330 = 10 dB to the start value.
void ZYL0717FilterControls::appendResonance(Changes& changes, std::uint32_t id, const DragAnchor& start,
                                            float u) const
{
    const float r0 = start.units;
    changes.emplace_back(id, normalised(id, r0 - 2.0f * mGainRange.load() * u / mHeight));
}

// Works on the normalised value directly. The change is the share of a span from -m to m that
// appendResonance would cover for the same u, with m the resonance's maximum. For a range of 33, a
// height of 330 and m = 22, u = -22 adds 33 * 22 / (22 * 330) = 0.1.
void ZYL0717FilterControls::appendSlope(Changes& changes, std::uint32_t slopeId, const DragAnchor& start,
                                        std::uint32_t resoId, float u) const
{
    const float m = ZYL0717KivDSP_Parameters.at(resoId).maxValue;
    changes.emplace_back(slopeId, start.start - mGainRange.load() * u / (m * mHeight));
}

// Focus moves only if the press began on the control of this band's frequency; the caller picks
// which of the band's controls receives it. The empty test has to come first because ids[Freq]
// reads the list.
void ZYL0717FilterControls::focusRule(const std::vector<std::uint32_t>& ids, std::uint32_t id,
                                      const juce::MouseEvent& event) const
{
    if (ids.empty() || mPressedControlPid != std::int32_t(ids[Freq]))
        return;
    auto* control = controlFor(id);
    if (singleClickEntry(control) || event.getNumberOfClicks() == 2)
        grabFocus(control);
}

void ZYL0717FilterControls::anchorDrag()
{
    // The laws start from the snapped value in parameter units and, for a frequency, from its x;
    // both are worked out here once rather than on every drag event.
    for (auto& [id, anchor] : mDragStart)
    {
        anchor.start = normalised(id, mValues.at(id).load());
        anchor.units = parameterUnits(id, anchor.start);
        // The logarithm needs a positive value, so a resonance of -6 dB gets x = 0. That does not
        // disturb its drag, since appendFrequency alone reads x.
        anchor.x = anchor.units > 0.0f ? (std::log(anchor.units) - mLnMin) / mLnSpan * mWidth : 0.0f;
    }
}

// Works only on entries from index from onwards, so changes already in the caller's list keep
// their values. Parameters other than the two resonances are passed over.
void ZYL0717FilterControls::limitResonances(Changes& changes, std::size_t from)
{
    const float gain = mGainRange.load();
    // The converted limits are kept until the gain range changes. The negated equality also holds
    // when either side is NaN, so a NaN in mLimit.gain forces the calculation.
    if (!(gain == mLimit.gain))
    {
        // Rounds down to a whole multiple of 6 dB: a range of 33 gives 30, 16.5 gives 12 and 8.25
        // gives 6.
        const float limit = std::floor(gain / 6.0f) * 6.0f;
        mLimit = {gain,
                  limit,
                  {normalised(mLowResoId, -limit), normalised(mLowResoId, limit)},
                  {normalised(mHighResoId, -limit), normalised(mHighResoId, limit)}};
    }
    for (std::size_t i = from; i < changes.size(); ++i)
    {
        auto& [id, value] = changes[i];
        const bool low = id == mLowResoId;
        if (!low && id != mHighResoId)
            continue;
        // Within the limit the value is left as it is: the host snaps it to the parameter's step,
        // which the limit lies on, so snapping cannot carry it past the limit, and a value within a
        // rounding error of the limit snaps onto it: the host receives what the snapped and
        // clamped value gives.
        const auto& span = low ? mLimit.low : mLimit.high;
        if (value >= span[0] && value <= span[1])
            continue;
        // The clamp is done in dB and converted back: with a limit of 12, a drag that reaches 15
        // dB is sent as the normalised value of 12 dB.
        const float db = std::clamp(parameterUnits(id, value), -mLimit.limit, mLimit.limit);
        value = normalised(id, db);
    }
}

// Returns false for a context click and for a press that hits nothing, and true otherwise, even
// when no change was appended. Values go to the caller through changes alone; the held handle and
// its anchors carry over from one event to the next in the members.
bool ZYL0717FilterControls::mouseEvent(MouseEventType type, const juce::MouseEvent& event, Changes& changes)
{
    const auto position = event.position;
    mPointer.store(Position{position.x, position.y});
    const int flags = event.mods.getRawFlags();
    const int keys = flags & ~buttonFlags;

    switch (type)
    {
    case Exit:
        clearPress();
        break;
    case Up:
        // Must run before clearPress, which forgets the pressed control. A control that already
        // has the focus is left alone.
        if (mPressedControlPid >= 0)
            if (auto* control = controlFor(std::uint32_t(mPressedControlPid)))
                if (!control->hasKeyboardFocus(false)
                    && (singleClickEntry(control) || event.getNumberOfClicks() == 2))
                    grabFocus(control);
        clearPress();
        break;
    case Move:
        mHoverScaleStrip.store(position.x >= mWidth - 20.0f);
        break;
    case Drag:
        // Comparing with the stored keys makes the re-anchoring happen once per key change.
        // Repeating it on each drag event would keep the distance at zero and the handle would not
        // move.
        if (std::uint32_t(keys) != mModifiers)
        {
            mModifiers = std::uint32_t(keys);
            // Pressing command re-anchors the drag, so the handle continues from where it is.
            if (commandWithoutCtrlAndAlt(keys))
            {
                mPressPos = {position.x, position.y};
                anchorDrag();
            }
        }
        break;
    case Down:
    {
        // A right click, or a ctrl click on macOS, is left to the caller unless shift, alt or
        // command is held as well; with one of those it goes on as an ordinary press.
        const bool contextClick = (flags & (separateCtrlFlag | ModifierKeys::rightButtonModifier)) != 0;
        if (contextClick && (flags & (shiftFlag | altFlag | commandFlag)) == 0)
            return false;
        auto* origin = dynamic_cast<juce::KivSketchControl*>(event.originalComponent);
        // The press may arrive through a control lying on the sketch. Any other origin gives -1,
        // which keeps focusRule and the release from focusing anything.
        mPressedControlPid = origin != nullptr ? std::int32_t(origin->mParameterIndex) : -1;
        mPressed = true;
        mPressPos = {event.mouseDownPosition.x, event.mouseDownPosition.y};
        mModifiers = std::uint32_t(keys);
        anchorDrag();

        const auto& low = band(LowBand);
        const auto& high = band(HighBand);
        std::int32_t hit = -1;
        // Left and top edges count as inside, right and bottom edges do not. The bounding box is
        // tested here, while the slope handles and the link bar are tested by their own shape.
        const auto inBox = [&](Primary group)
        {
            const auto box = getRectForControl(group, Freq).getBounds();
            return position.x >= box.getX() && position.y >= box.getY() && position.x < box.getRight()
                   && position.y < box.getBottom();
        };
        // The order settles overlaps: frequency handles come before slope handles, low before high
        // within each kind, and the link bar last.
        if (inBox(LowBand))
            hit = std::int32_t(low[Freq]);
        else if (inBox(HighBand))
            hit = std::int32_t(high[Freq]);
        else if (getRectForControl(LowBand, Slope).contains(position))
            hit = std::int32_t(low[Slope]);
        else if (getRectForControl(HighBand, Slope).contains(position))
            hit = std::int32_t(high[Slope]);
        else if (linkBarRect().contains(position))
            hit = std::int32_t(linkId());

        if (hit >= 0)
        {
            mSelectedPid = hit;
            // The handle's group, and where its values start, stay the same for the whole press (a
            // re-anchoring rewrites the anchors in place).
            const auto [group, ids] = mPids.findGroupOf(std::uint32_t(hit));
            mSelectedGroup = group;
            // The pair returned by findGroupOf holds a reference, so this address is that of the
            // list inside mPids and outlives the pair. The groups must not be replaced while a
            // press is held.
            mSelectedIds = &ids;
            mSelectedAnchors = {};
            for (std::size_t i = 0; i < ids.size() && i < mSelectedAnchors.size(); ++i)
                mSelectedAnchors[i] = &mDragStart.at(ids[i]);
            mHoverScaleStrip.store(false);
            mRingPid.exchange(hit);
        }
        else if (position.x >= mWidth - 20.0f)
        {
            // The rightmost 20 units of the display act as a button that steps the scale. The
            // return skips the drag code, and since no handle is selected, later drags do nothing.
            mRingPid.exchange(std::int32_t(scaleId()));
            if (auto* scale = controlFor(scaleId()))
                scale->increment(event.mods, true);
            return true;
        }
        else
        {
            mHoverScaleStrip.store(false);
            return false;
        }
        break;
    }
    default:
        break;
    }

    const float dx = position.x - mPressPos.x;
    const float dy = position.y - mPressPos.y;
    // The axis is settled once, as soon as one direction leads by more than 0.5, and then stays
    // for the press: dx = 3 and dy = 1 give e = 2 and axis 1. Smaller leads leave it undecided.
    if (mPressed && mDragAxis == 0)
    {
        const float e = std::abs(dx) - std::abs(dy);
        if (e > 0.5f)
            mDragAxis = 1;
        else if (e < -0.5f)
            mDragAxis = 2;
    }
    if (mSelectedPid == -1 || mSelectedIds == nullptr)
        return true;

    const auto selected = std::uint32_t(mSelectedPid);
    const auto group = mSelectedGroup;
    const auto& ids = *mSelectedIds;
    const int m = int(mModifiers);
    const bool shift = (m & shiftFlag) != 0;
    const bool alt = (m & altFlag) != 0;
    const bool command = (m & commandFlag) != 0;
    const bool commandAlt = command && alt;
    // Command alone makes a fine drag, in which 10 units of travel count as 2. With alt added it
    // selects another gesture at full speed.
    const float k = command && !alt ? 0.2f : 1.0f;
    const bool down = type == Down;
    const int clicks = event.getNumberOfClicks();
    // Marks where this event's entries begin, for limitResonances at the end.
    const std::size_t from = changes.size();

    if (group == ExtraControl)
    {
        const auto& low = band(LowBand);
        const auto& high = band(HighBand);
        if (alt)
        {
            // Alt on the link bar resets both bands, once, on the press; dragging on with alt held
            // changes nothing. Shift spares the frequencies and command adds the slopes.
            if (down)
            {
                if (!shift)
                {
                    appendReset(changes, low[Freq]);
                    appendReset(changes, high[Freq]);
                }
                appendReset(changes, low[Reso]);
                appendReset(changes, high[Reso]);
                if (command)
                {
                    appendReset(changes, low[Slope]);
                    appendReset(changes, high[Slope]);
                }
            }
            return true;
        }
        // Both bands get the same normalised shift from their own starts. As the law is
        // logarithmic, this keeps the ratio of the two frequencies: a shift of 0.1 multiplies each
        // by about 2, so 100 Hz and 5 kHz become about 200 Hz and 10 kHz.
        changes.emplace_back(high[Freq], mDragStart.at(high[Freq]).start + dx / mWidth);
        changes.emplace_back(low[Freq], mDragStart.at(low[Freq]).start + dx / mWidth);
    }
    else if (selected == ids[Freq])
    {
        bool reset = false;
        // Command with alt moves the slope along with the resonance. The minus makes them run in
        // opposite directions: dragging up raises the resonance and lowers the slope.
        if (commandAlt)
            appendSlope(changes, ids[Slope], anchorOf(Slope), ids[Reso], -dy * k);
        else if (alt || (clicks == 2 && singleClickEntry(controlFor(ids[Reso]))))
        {
            // Set on drags too, not just on the press, so that a small movement after the reset
            // does not overwrite the defaults. A double click resets only where one click already
            // focuses; in the other mode it is needed for focusing.
            reset = true;
            if (down)
            {
                appendReset(changes, ids[Reso]);
                if (!shift)
                    appendReset(changes, ids[Freq]);
            }
        }
        if (!reset)
        {
            // Without shift both axes act at once. With shift only the leading axis does, and
            // until that is settled nothing is appended, except that command with alt goes
            // straight to the resonance.
            if (!shift)
            {
                appendFrequency(changes, ids[Freq], anchorOf(Freq), dx * k);
                focusRule(ids, ids[Freq], event);
                appendResonance(changes, ids[Reso], anchorOf(Reso), dy * k);
            }
            else if (commandAlt || mDragAxis == 2)
            {
                focusRule(ids, ids[Reso], event);
                appendResonance(changes, ids[Reso], anchorOf(Reso), dy * k);
            }
            else if (mDragAxis == 1)
            {
                auto* control = controlFor(ids[Freq]);
                if (singleClickEntry(control) || clicks == 2)
                    grabFocus(control);
                appendFrequency(changes, ids[Freq], anchorOf(Freq), dx * k);
            }
        }
    }
    else if (selected == ids[Slope])
    {
        bool reset = false;
        // The mirror of the frequency handle: the slope follows the pointer below, and here the
        // resonance goes the other way.
        if (commandAlt)
            appendResonance(changes, ids[Reso], anchorOf(Reso), -dy * k);
        else if (alt || (clicks == 2 && singleClickEntry(controlFor(ids[Slope]))))
        {
            reset = true;
            if (down)
            {
                appendReset(changes, ids[Slope]);
                if (command)
                    appendReset(changes, ids[Reso]);
            }
        }
        if (!reset)
            appendSlope(changes, ids[Slope], anchorOf(Slope), ids[Reso], dy * k);
    }
    limitResonances(changes, from);
    return true;
}

// Acts on both bands at once: left and right step the two frequencies, up and down the two
// resonances. The key counts as handled even if a band has no control for it.
bool ZYL0717FilterControls::sketchKeyPressed(const juce::KeyPress& key)
{
    const auto& low = band(LowBand);
    const auto& high = band(HighBand);
    const auto mods = key.getModifiers();
    const auto step = [&](std::size_t position, bool up)
    {
        for (const auto* ids : {&low, &high})
            if (auto* control = controlFor((*ids)[position]))
            {
                if (up)
                    control->increment(mods, true);
                else
                    control->decrement(mods, true);
            }
        return true;
    };
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)
        return step(Freq, false);
    if (code == juce::KeyPress::rightKey)
        return step(Freq, true);
    if (code == juce::KeyPress::upKey)
        return step(Reso, true);
    if (code == juce::KeyPress::downKey)
        return step(Reso, false);
    if (code == juce::KeyPress::tabKey)
    {
        // Shift must be the only modifier for going backwards to the low band; any other
        // combination goes to the high one. Mouse buttons are ignored.
        const bool backwards = mods.withoutMouseButtons() == ModifierKeys(ModifierKeys::shiftModifier);
        grabFocus(controlFor(backwards ? low[Freq] : high[Freq]));
        return true;
    }
    return false;
}

// Lets the arrows cross between a band's two controls: up or down on the frequency goes to the
// resonance, left or right on the resonance goes to the frequency. Other keys and groups return
// false and stay with the caller.
bool ZYL0717FilterControls::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    auto* control = dynamic_cast<juce::KivSketchControl*>(origin);
    if (control == nullptr)
        return false;
    const auto id = control->mParameterIndex;
    const auto [group, ids] = mPids.findGroupOf(id);
    if (group != LowBand && group != HighBand)
        return false;
    const int code = key.getKeyCode();
    juce::KivSketchControl* next = nullptr;
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && id == ids[Freq])
        next = controlFor(ids[Reso]);
    else if ((code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) && id == ids[Reso])
        next = controlFor(ids[Freq]);
    if (next == nullptr)
        return false;
    // Focus moves first, then the same key is handed on, so one press both changes the control and
    // acts on it.
    grabFocus(next);
    return next->keyPressed(key);
}
