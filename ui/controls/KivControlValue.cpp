// KivControl: value arithmetic. Steps at three granularities, drags by distance, and typed text
// (numbers, note names, ratios, choice numbers) turned into parameter values.
#include "ui/controls/KivControl.h"

#include "ui/controls/KivClock.h"
#include "ui/controls/KivControlPainter.h"
#include "ui/controls/KivTypedEntry.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

/** A wrapping search of a choice list visits every value at most once: it ends after this many
    candidates even when none is allowed. */
constexpr int maxChoiceSearch = 1 << 16;

} // namespace

// Compares the whole set of flags, so a modifier counts only when it is alone: shift with command,
// or shift with a mouse button flag still set, falls through to the last line. Shift swaps the
// preference instead of forcing coarse steps: with mCoarse at 1 a plain step is Coarse and a
// shifted one Standard.
ZYLParameterGranularity KivControl::granularityFor(ModifierKeys mods) const noexcept
{
    const bool coarsePreference = mCoarse.load() == 1;
    const int flags = mods.getRawFlags();
    if (flags == ModifierKeys::commandModifier)
        return ZYLParameterGranularity::Fine;
    if (flags == ModifierKeys::shiftModifier)
        return coarsePreference ? ZYLParameterGranularity::Standard : ZYLParameterGranularity::Coarse;
    return coarsePreference ? ZYLParameterGranularity::Coarse : ZYLParameterGranularity::Standard;
}

// Tries three rules in order: the wrap from exactly the maximum, the coarse detents, then the
// grid. The result is not clamped to the range here.
float KivControl::getNextIncrementValue(float v, ZYLParameterGranularity g) const
{
    const auto& row = ZYL0717KivDSP_Parameters[mParameterIndex];
    if (mConfig.wraps && v == row.maxValue)
        return row.minValue;
    const auto& detents = mRecord.snapValues;
    if (g == ZYLParameterGranularity::Coarse && !detents.empty())
    {
        // upper_bound skips a detent equal to v, so a value resting on one moves on. With detents
        // 0, 6, 12, a value of 6 gives 12, and 12 stays at 12.
        const auto above = std::upper_bound(detents.begin(), detents.end(), v);
        return above != detents.end() ? *above : detents.back();
    }
    // The grid point may lie on either side of v. With a step of 1, 3.7 and a grid point of 4 the
    // result is 4 itself; with 3.4 and a grid point of 3 it is 3 + 1 = 4. An off-grid value thus
    // lands on the grid and moves no further than the next point.
    const float s = ZYL0717GridPoint(mParameterIndex, v, g);
    if (s > v)
        return s;
    return s + ZYL0717StepSize(mParameterIndex, s, g);
}

float KivControl::getNextDecrementValue(float v, ZYLParameterGranularity g) const
{
    const auto& row = ZYL0717KivDSP_Parameters[mParameterIndex];
    if (mConfig.wraps && v == row.minValue)
        return row.maxValue;
    const auto& detents = mRecord.snapValues;
    if (g == ZYLParameterGranularity::Coarse && !detents.empty())
    {
        // lower_bound finds the first detent not below v, so the one before it is strictly lower.
        // With detents 0, 6, 12, both 6 and 3 give 0, and 0 stays at 0.
        const auto below = std::lower_bound(detents.begin(), detents.end(), v);
        return below != detents.begin() ? *(below - 1) : detents.front();
    }
    const float s = ZYL0717GridPoint(mParameterIndex, v, g);
    if (v > s)
        return s;
    // The step below a grid point is the one that applies just below it, so a decade boundary is
    // crossed downward with the smaller step.
    const float below = ZYL0717CoerceValueWithGranularity(
        mParameterIndex, s - ZYL0717StepSize(mParameterIndex, s, ZYLParameterGranularity::Fine),
        ZYLParameterGranularity::Fine);
    // The probe value only selects the step size; the subtraction still starts from the grid
    // point. If steps were 10 from 100 upward and 1 below it, stepping down from 100 would give
    // 99, not 90.
    return s - ZYL0717StepSize(mParameterIndex, below, g);
}

// Steps and typed entries both set the parameter here, through the conversion for entered values;
// setToDefault and drags use the plain one. No gesture is opened, so a caller that wants one must
// bracket the call.
void KivControl::applyValue(float rawValue)
{
    mParameter.setValueNotifyingHost(ZYL0717EnteredValueToPercentage(mParameterIndex, rawValue));
}

void KivControl::setToDefault()
{
    mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(mParameterIndex, mRecord.defaultValue));
}

void KivControl::increment(ModifierKeys mods, bool withGesture)
{
    stepTo(true, mods, withGesture);
}

void KivControl::decrement(ModifierKeys mods, bool withGesture)
{
    stepTo(false, mods, withGesture);
}

// Drops any half-typed text, works out the target from the current value, and for a choice list
// walks on past refused choices before anything is sent to the host.
void KivControl::stepTo(bool up, ModifierKeys mods, bool withGesture)
{
    clearTextInput();
    const auto g = granularityFor(mods);
    // mValue is normalised while the step functions work in parameter units. It is read once, so
    // the whole search measures from the same start even if the value changes meanwhile.
    const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
    const auto& row = ZYL0717KivDSP_Parameters[mParameterIndex];
    auto next = [&](float from) { return up ? getNextIncrementValue(from, g) : getNextDecrementValue(from, g); };

    float w = next(v);
    if (mRecord.choiceFont == 1)
    {
        // Skip the choices that are unavailable or refused; without wrapping, give up at the end of
        // the range, and with it after one full cycle.
        int visited = 0;
        // With wrapping over 0..3, a step up from 3 where 0 is refused goes 0, then 1, and sets 1.
        // Without wrapping, a step up from 2 where 3 is refused stops at the end and leaves 2.
        while (!(mParameter.isValueAllowed(w) && isChangeAllowedForGranularity(v, w, g)))
        {
            // Reaching w == v here means the search came back to its start and that value is
            // refused too.
            const bool atEnd = up ? w >= row.maxValue : w <= row.minValue;
            if ((!mConfig.wraps && atEnd) || ++visited >= maxChoiceSearch || w == v)
                return;
            // A step that does not move, such as a coarse one at the last detent, would repeat the
            // same refused candidate, so the search ends.
            const float candidate = next(w);
            if (candidate == w)
                return;
            w = candidate;
        }
    }

    // The gesture opens after the search, so a step that finds no choice returns without leaving
    // the host an empty gesture.
    if (withGesture)
        mParameter.beginChangeGesture();
    applyValue(w);
    if (withGesture)
        mParameter.endChangeGesture();
}

// Receives the value the step started from, the candidate and the granularity. This version
// refuses nothing, so with it isValueAllowed alone decides which choices stepTo skips.
bool KivControl::isChangeAllowedForGranularity(float, float, ZYLParameterGranularity)
{
    return true;
}

void KivControl::handleArrowKey(ArrowKey key, ModifierKeys mods)
{
    if (key == ArrowKey::Right || key == ArrowKey::Up)
        increment(mods, true);
    else
        decrement(mods, true);
}

// The left and top edges belong to the area, the right and bottom ones do not, so of two areas
// that touch, one at most takes a point on their shared edge.
bool KivControl::controlHitTest(Point<float> point)
{
    const auto& r = mRecord.activeArea;
    return point.x >= r.x && point.y >= r.y && point.x < r.x + r.width && point.y < r.y + r.height;
}

// Takes the normalised value x, moves it by a drag distance and returns the normalised value it
// sent, after rounding and snapping. Dragging across the full active area covers the full range; y
// grows downward, so upward movement raises the value. On a vertical control 100 high, 0.5 and a
// distance of -25 give 0.75.
float KivControl::setValueFromDistance(float x, Point<float> distance, ZYLParameterGranularity g)
{
    // An inverted control is mirrored for the movement and mirrored back afterwards, so the drag
    // follows the drawing: 0.2 becomes 0.8, a drag worth 0.1 makes it 0.9, and the parameter gets
    // 0.1.
    if (mRecord.inverted)
        x = 1.0f - x;
    if (mRecord.horizontal)
        x = x + distance.x / mRecord.activeArea.width;
    else
        x = x - distance.y / mRecord.activeArea.height;
    // An area of zero size with no movement divides 0 by 0. clamp would pass the NaN through, so
    // it is turned into 0 first; infinities are clamped to an end.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    if (mRecord.inverted)
        x = 1.0f - x;

    float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, x);
    v = ZYL0717CoerceValueWithGranularity(mParameterIndex, v, g);

    const auto& detents = mRecord.snapValues;
    if (g == ZYLParameterGranularity::Coarse && !detents.empty())
    {
        // Coarse drags go to the nearest detent, with the lower one winning a tie. With detents 0,
        // 6, 12, a value of 9 gives 6 and 10 gives 12; values beyond the ends take the end detent.
        const auto above = std::lower_bound(detents.begin(), detents.end(), v);
        if (above == detents.begin())
            v = detents.front();
        else if (above == detents.end())
            v = detents.back();
        else
        {
            const float lower = *(above - 1);
            v = v - lower <= *above - v ? lower : *above;
        }
    }

    v = v + 0.0f; // -0 becomes +0
    const float normalised = ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v);
    mParameter.setValueNotifyingHost(normalised);
    return normalised;
}

// Does nothing in entry mode 0. In mode 2 it empties the text without requesting a rebuild or an
// update.
void KivControl::clearTextInput()
{
    if (mConfig.entryMode == 0)
        return;
    mTextInput.set({});
    if (mConfig.entryMode == 2)
        return;
    requestTextRebuild();
    mNeedsUpdate.exchange(true);
}

// Returns true when the character was consumed. Digits in mode 2 collect into a choice number;
// everything else must leave a text that KivTypedEntry accepts as a whole.
bool KivControl::handleTypedCharacter(juce_wchar c)
{
    if (mConfig.entryMode == 2 && c >= '0' && c <= '9')
    {
        // The highest choice a user can pick decides whether one digit names every choice.
        std::int64_t highest = std::int64_t(ZYL0717KivDSP_Parameters[mParameterIndex].maxValue);
        const auto& hidden = mRecord.excludedValues;
        if (std::find(hidden.begin(), hidden.end(), true) != hidden.end())
        {
            // Only hidden choices at the top of the list lower the limit. With a maximum of 11 and
            // 9, 10 and 11 hidden, highest ends at 8.
            while (highest > 0 && std::size_t(highest) < hidden.size() && hidden[std::size_t(highest)])
                --highest;
        }
        mTextInput.set(mTextInput.get() + String::charToString(c));
        requestTextRebuild();
        mCaretPhase.store(0.0f);
        // highest counts from 0 but choices are typed from 1, so an index of 8 is typed as 9 and
        // one digit is enough to commit at once. From index 9 on, a 1 may be the start of 10, so
        // the commit is left pending with the time of the last key.
        if (highest < 9)
            parseTextInput();
        else
        {
            mLastKeyTime = KivClock::steadyNanoseconds();
            mTypedCommitPending = true;
        }
        return true;
    }

    // Leading whitespace is not consumed, so a space pressed outside text entry remains available
    // to others.
    if (mTextInput.isEmpty() && CharacterFunctions::isWhitespace(c))
        return false;
    const String candidate = mTextInput.get() + String::charToString(c);
    if (c != 0 && KivTypedEntry::accepts(mConfig.entryMode, candidate))
    {
        mTextInput.set(candidate);
        requestTextRebuild();
        mCaretPhase.store(0.0f);
        return true;
    }
    // Refused: swallowed while typing, left to the host or the parent otherwise.
    return !mTextInput.isEmpty();
}

// Choices are typed from 1: "3" means index 2, and "0" is held at index 0. A refused index gives
// way to the nearest allowed one. The result is empty when the text has no number or no choice is
// allowed.
ZYLChecked<float> KivControl::parseChoiceNumber() const
{
    const auto number = KivTypedEntry::readLeadingNumber(mTextInput.get());
    if (!number)
        return {};
    const float typed = number.get();
    const float index = typed - 1.0f > 0.0f ? typed - 1.0f : 0.0f;
    const float c = ZYL0717CoerceValueWithGranularity(mParameterIndex, index, ZYLParameterGranularity::Fine);
    if (mParameter.isValueAllowed(c))
        return c;

    const auto& row = ZYL0717KivDSP_Parameters[mParameterIndex];
    ZYLChecked<float> lower, upper;
    for (float v = c - 1.0f; v >= row.minValue; v -= 1.0f)
        if (mParameter.isValueAllowed(v))
        {
            lower = v;
            break;
        }
    for (float v = c + 1.0f; v <= row.maxValue; v += 1.0f)
        if (mParameter.isValueAllowed(v))
        {
            upper = v;
            break;
        }
    // The comparison is strict, so the upper choice wins a tie: for index 4 with 3 and 5 allowed
    // the result is 5, but with 3 and 6 it is 3.
    if (lower.isValid() && upper.isValid())
        return c - lower.get() < upper.get() - c ? lower : upper;
    return lower.isValid() ? lower : upper;
}

// Commits the typed text. In mode 2 any non-empty text counts as handled, even if no choice
// results; in other modes true means a value was set.
bool KivControl::parseTextInput()
{
    if (mTextInput.isEmpty())
        return false;

    if (mConfig.entryMode == 2)
    {
        const auto choice = parseChoiceNumber();
        mTextInput.set({});
        if (choice.isValid())
            applyValue(choice.get());
        // With no choice (none of them may be picked) the value stays and is shown again.
        requestTextRebuild();
        mNeedsUpdate.exchange(true);
        if (choice.isValid() && mPainter->numAnimations > 2)
            mPainter->animations[Painter::choiceCommitAnimation].start();
        return true;
    }

    const auto& row = ZYL0717KivDSP_Parameters[mParameterIndex];
    const auto value = KivTypedEntry::parseValue(mRecord, mTextInput.get(), row.minValue, row.maxValue);
    if (!value.isValid())
    {
        // Nothing to set: discard the text without opening a gesture.
        clearTextInput();
        return false;
    }
    mParameter.beginChangeGesture();
    // The text is emptied before the value is set, so code that runs during the host notification
    // no longer finds the committed text.
    mTextInput.set({});
    applyValue(value.get());
    requestTextRebuild();
    mNeedsUpdate.exchange(true);
    mParameter.endChangeGesture();
    return true;
}

} // namespace juce
