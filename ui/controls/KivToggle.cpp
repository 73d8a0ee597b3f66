// KivToggle: segment hit regions, presses and drags that pick a segment, stepping by Return and by
// the arrow keys' direction, and the marker that glides to the chosen segment.
#include "ui/controls/KivToggle.h"

#include "core/parameters/KivDSPParameter.h"
#include "ui/controls/KivClock.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{

// The value rectangles and the record's bounds share one coordinate space, so subtracting the
// bounds' corner makes each region relative to the control: x 110 inside bounds that start at 100
// becomes 10. The order is kept, because a region's position serves as its value index.
std::vector<Rectangle<float>> regionsOf(const KiParameter& record)
{
    std::vector<Rectangle<float>> regions;
    for (const auto& r : record.valueRects)
        regions.emplace_back(r.x - record.bounds.x, r.y - record.bounds.y, r.width, r.height);
    return regions;
}

// Left and top edges belong to the rectangle, right and bottom edges do not, so a point on the
// border shared by two touching segments falls in one of them only.
bool inside(const Rectangle<float>& r, Point<float> p)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}

// A negative amount grows the rectangle. Sizes stop at zero, so a width of 3 shrunk by 2 gives 0
// rather than -1.
Rectangle<float> shrunk(const Rectangle<float>& r, float by)
{
    return {r.getX() + by, r.getY() + by, std::max(r.getWidth() - 2.0f * by, 0.0f),
            std::max(r.getHeight() - 2.0f * by, 0.0f)};
}

} // namespace

KivToggle::KivToggle(KivAudioParameter& parameter, std::uint32_t index)
    : KivToggle(parameter, index, Ki_Parameters.at(index))
{
}

// The regions and flags are filled before the painter is built, because the painter keeps a
// pointer to mImmutableData and caches its drawings according to them.
KivToggle::KivToggle(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record)
    : KivControl(parameter, index, {2, false, true, false}, record)
{
    mImmutableData.param = &mRecord;
    mImmutableData.drawsChoices = mRecord.controlKind == 7 && mRecord.controlStyle != 7;
    mImmutableData.regions = regionsOf(mRecord);

    if (!mImmutableData.drawsChoices)
    {
        mFocusRing->dash = 3.0f;
        mFocusRing->gap = 2.0f;
        mFocusRing->outset = 2.0f;
    }

    mControlPainter = std::make_shared<ControlPainter>(this, &record, mValue.load(), &mImmutableData);
    if (mImmutableData.drawsChoices)
        mControlPainter->cacheStringTexts(mControlPainter->mDataMover.getStaged());
    mControlPainter->animations[Painter::valueAnimation].setDuration(markerGlideMs);
    setPainter(mControlPainter);
    // updateControl goes through mPainter as well as mControlPainter, so both are set before the
    // first update is requested.
    mPainter = mControlPainter;
    requestTextRebuild();
    update(true);
}

KivToggle::~KivToggle() = default;

int KivToggle::valueIndex(float normalisedValue) const
{
    return int(ZYL0717PercentageToParameterFloatValue(mParameterIndex, normalisedValue));
}

int KivToggle::valueCount() const
{
    return int(mRecord.stepCount);
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// The pointer refers into mImmutableData.regions, which the constructor fills.
const Rectangle<float>* KivToggle::regionOf(int index) const
{
    if (index < 0 || std::size_t(index) >= mImmutableData.regions.size())
        return nullptr;
    return &mImmutableData.regions[std::size_t(index)];
}

// Gaps between segments give -1, which select takes as nothing to do.
int KivToggle::regionAt(Point<float> point) const
{
    const auto& regions = mImmutableData.regions;
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (inside(regions[i], point))
            return int(i);
    return -1;
}

// The region index is itself the parameter value, so region 2 sets the value 2 after conversion to
// the host's normalised range. No change gesture is opened here.
void KivToggle::select(int index)
{
    if (index < 0)
        return;
    mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(mParameterIndex, float(index)));
}

// The step is worked out in parameter units as the fraction n / q, adjusted to the size of the
// current value, and the result is converted back to a normalised value for the host.
void KivToggle::toggle(bool withGesture)
{
    if (withGesture)
        mParameter.beginChangeGesture();
    const float p = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
    const auto& row = ZYL0717KivDSP_Parameters.at(mParameterIndex);
    float n = float(row.standardStep.numerator);
    float q = float(row.standardStep.denominator);
    // From 1000 upwards the step grows tenfold per decade: 2500 has a floored logarithm of 3, less
    // 2 is 1, so the step is multiplied by 10. Smaller values keep a factor of 1, and zero or
    // negative ones skip the logarithm, which is undefined there.
    if (row.decadeSteps[0] || row.decadeSteps[1])
        n *= p > 0.0f ? std::round(std::pow(10.0f, std::max(std::floor(std::log10(p)) - 2.0f, 0.0f))) : 1.0f;
    else if (row.fineBelowTen)
    {
        // Multiplying the denominator by ten makes the step a tenth: a standard step of 1/1 at
        // value 5 leads to 5.1.
        if (std::fabs(p) < 10.0f)
            q *= 10.0f;
    }
    else if ((row.fineBelowOne[0] || row.fineBelowOne[1]) && std::fabs(p) < 1.0f &&
             !(n / (10.0f * q) < float(row.fineStep.numerator) / float(row.fineStep.denominator)))
        q *= 10.0f;
    float next = p + n / q;
    // Passing the maximum lands exactly on the minimum, without carrying the excess over. With
    // values 0 and 1 and a step of 1, this makes 1 go back to 0.
    if (next > row.maxValue)
        next = row.minValue;
    const float coerced = ZYL0717CoerceValueWithGranularity(mParameterIndex, next, ZYLParameterGranularity::Fine);
    mParameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(mParameterIndex, coerced));
    if (withGesture)
        mParameter.endChangeGesture();
}

// The tooltip follows the segment under the mouse. Over a gap, or a segment without a text, the
// previous tooltip stays.
void KivToggle::mouseMove(const MouseEvent& e)
{
    if (!mRecord.valueTooltips.empty())
    {
        const int i = regionAt(e.position);
        if (i >= 0 && std::size_t(i) < mRecord.valueTooltips.size())
            replaceTooltipText(String(mRecord.valueTooltips[std::size_t(i)]));
    }
    KivControl::mouseMove(e);
}

void KivToggle::mouseDown(const MouseEvent& e)
{
    // Read before the shared handling runs, so the drag start is the value from before this press
    // had any effect.
    const float s = mValue.load();
    if (handleMouseDown(e))
        return;
    mDragStartValue = s;
    if (handleOptionClickReset(e))
        return;
    // A press on the segment already chosen changes nothing yet; with two values, mouseUp may
    // still flip it.
    if (const auto* current = regionOf(valueIndex(mDragStartValue.get())); current != nullptr &&
                                                                           inside(*current, e.position))
        return;
    // The switch flips for a press anywhere outside its current region, so no target region is
    // looked up.
    if (mRecord.controlStyle == 7)
    {
        toggle(false);
        return;
    }
    select(regionAt(e.position));
}

void KivToggle::mouseDrag(const MouseEvent& e)
{
    if (handleMouseDrag(e, {0.0f, 0.0f}))
        return;
    select(regionAt(e.position));
}

void KivToggle::mouseUp(const MouseEvent& e)
{
    // The flip on release needs an unchanged value. If the value is 0 and the press on segment 1
    // already set 1, a second flip would undo it; a press on segment 0 left it at 0, so the
    // release moves it to 1.
    if (valueCount() == 2 && !e.mouseWasDraggedSinceMouseDown() && mDragStartValue.isValid() &&
        mDragStartValue.get() == mValue.load())
    {
        const std::int64_t pressTime = e.mouseDownTime.toMilliseconds();
        // A press less than 51 ms after mFocusClickTime does not flip the value: with 1000, a
        // press at 1050 is ignored and one at 1051 counts. Zero means there is no such time to
        // wait for.
        const bool focusClickLongAgo = mFocusClickTime == 0 || pressTime - mFocusClickTime >= 51;
        if (focusClickLongAgo && regionAt(e.mouseDownPosition) >= 0)
            toggle(false);
    }
    KivControl::mouseUp(e);
}

bool KivToggle::keyPressed(const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::returnKey)
    {
        toggle(false);
        return true;
    }
    return KivControl::keyPressed(key);
}

void KivToggle::resized()
{
    update(true);
}

void KivToggle::handleArrowKey(ArrowKey key, ModifierKeys mods)
{
    // With two values each arrow key leads to the other one, whatever its direction, inside a host
    // gesture.
    if (valueCount() == 2)
    {
        toggle(true);
        return;
    }
    if (mRecord.controlKind == 8)
    {
        KivControl::handleArrowKey(key, mods);
        return;
    }
    const auto& row = ZYL0717KivDSP_Parameters.at(mParameterIndex);
    const int c = valueIndex(mValue.load());
    const auto* here = regionOf(c);
    if (here == nullptr)
        return;
    const bool vertical = key == ArrowKey::Up || key == ArrowKey::Down;
    const float direction = key == ArrowKey::Down || key == ArrowKey::Right ? 1.0f : -1.0f;
    // Tells where a neighbouring value's segment lies along the key's axis: 1 ahead in the key's
    // direction, -1 behind, 0 when there is no region or the centres are within one unit.
    auto count = [&](int index)
    {
        const auto* r = regionOf(index);
        if (r == nullptr)
            return 0;
        const float d = vertical ? r->getCentreY() - here->getCentreY() : r->getCentreX() - here->getCentreX();
        if (d * direction > 1.0f)
            return 1;
        if (d * direction < -1.0f)
            return -1;
        return 0;
    };
    // At either end of the range the missing neighbour counts as 0, as if it lay on neither side.
    const int prev = float(c) == row.minValue ? 0 : count(c - 1);
    const int next = float(c) == row.maxValue ? 0 : count(c + 1);
    // In a left-to-right row, Right at a middle value finds prev -1 and next 1, so it increments.
    // At the last segment prev is -1 and next 0: they differ but neither is ahead, so the value
    // stays.
    if (prev != next)
    {
        if (prev == 1)
            decrement(mods, true);
        else if (next == 1)
            increment(mods, true);
        return;
    }
    // Position does not decide here, for example with Up or Down in a single horizontal row where
    // both are 0, so the keys follow value order: Down and Left lower it, Up and Right raise it.
    if (key == ArrowKey::Down || key == ArrowKey::Left)
        decrement(mods, true);
    else
        increment(mods, true);
}

void KivToggle::updateControl()
{
    const auto* region = regionOf(valueIndex(mValue.load()));
    if (mImmutableData.regions.empty() || region == nullptr)
        return;
    const Rectangle<float> target = mRecord.controlStyle == 7 ? shrunk(*region, 2.0f) : *region;
    const auto& controller = mPainter->animations[Painter::valueAnimation];
    // The eased result is stored as the marker, so the next call starts from where this one left
    // it.
    mIndicator = {controller.ease(target.getX(), mIndicator.getX()), controller.ease(target.getY(), mIndicator.getY()),
                  controller.ease(target.getWidth(), mIndicator.getWidth()),
                  controller.ease(target.getHeight(), mIndicator.getHeight())};
    // Hands the rectangle to the render thread, where skPaintControl loads it.
    mControlPainter->mIndicatorRect.store(mIndicator);

    auto& ring = *mFocusRing;
    const bool dark = mPainter->mDataMover.getStaged().darkMode == KivUserPrefs::DarkMode::On;
    const ZYLRGBColor colour = dark ? mRecord.darkColor : mRecord.color;
    ring.colour = {float(ZYLRGBColor::toByte(colour.red)) / 255.0f, float(ZYLRGBColor::toByte(colour.green)) / 255.0f,
                   float(ZYLRGBColor::toByte(colour.blue)) / 255.0f, 1.0f};
    ring.cornerRadius = mRecord.cornerRadius;
    // Kind 8 has its marker frame drawn one unit outside the indicator, and the focus ring uses
    // the same enlarged rectangle.
    const Rectangle<float> r = mRecord.controlKind == 8 ? shrunk(mIndicator, -1.0f) : mIndicator;
    const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
    ring.position = {r.getX(), r.getY() - lift};
    ring.size = {r.getWidth(), r.getHeight()};
    ring.visible = true;
}

} // namespace juce
