// KivSlider: thumb geometry and its glide, presses on and off the thumb, the proportional and the fine
// stepped drag, the value display of the small round thumbs and the focus ring around the thumb.
#include "ui/controls/KivSlider.h"

#include "ui/controls/KivHelpers.h"

#include "core/parameters/KivDSPParameter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace juce
{
namespace
{

// The choice of entry mode: a hertz record with frequencyScale 1 gets mode 3, unit kind 10 gets
// mode 4, and the rest, hertz with another scale included, get mode 1.
KivControl::KivControlConfig sliderConfig(const KiParameter& record)
{
    std::uint32_t entryMode = 1;
    if (record.unitKind == KiUnitKind::hertz && record.frequencyScale == 1)
        entryMode = 3;
    else if (record.unitKind == 10)
        entryMode = 4;
    return {entryMode, false, true, false};
}

// Halves go away from zero (2.5 gives 3, -2.5 gives -3), so equal drags in opposite directions
// take the same number of steps.
float roundHalfAway(float v)
{
    return std::round(v);
}

/** The fine step (numerator, denominator) of a row at a value, by the drag's rules. */
KivDSPParameterStep fineDragStep(const KivDSPParameter& row, float p)
{
    KivDSPParameterStep step = row.fineStep;
    if (row.decadeSteps[0] || row.decadeSteps[1])
    {
        // The factor grows with the decades of p from 1000 up: for p = 5000, floor(log10) is 3,
        // less 2 is 1, so the step becomes ten times as large. Below 1000 the exponent is held at
        // 0 and the factor stays 1; for zero and negative values, which have no usable logarithm,
        // the power is skipped.
        float r = 1.0f;
        if (p > 0.0f)
            r = roundHalfAway(std::pow(10.0f, std::max(std::floor(std::log10(p)) - 2.0f, 0.0f)));
        step.numerator = std::int32_t(float(step.numerator) * r);
    }
    else if (row.fineBelowTen && std::fabs(p) < 10.0f)
        step.denominator *= 10;
    return step;
}

} // namespace

KivSlider::KivSlider(KivAudioParameter& parameter, std::uint32_t index, RangeType rangeType, std::uint32_t thumbSize)
    : KivSlider(parameter, index, rangeType, thumbSize, Ki_Parameters.at(index))
{
}

KivSlider::KivSlider(KivAudioParameter& parameter, std::uint32_t index, RangeType rangeType, std::uint32_t thumbSize,
                     const KiParameter& record)
    : KivControl(parameter, index, sliderConfig(record), record)
{
    const bool style10 = mRecord.controlStyle == 10;
    mImmutableData.param = &mRecord;
    mImmutableData.rangeType = rangeType;
    mImmutableData.thumbWidth = float(thumbSize);
    mImmutableData.thumbHeight = style10 ? float(thumbSize) : 20.0f;
    const auto& a = mRecord.activeArea;
    mImmutableData.track = {a.x, a.y, a.width, a.height};
    mImmutableData.rangeBandHeight = rangeType != None ? 11.0f : 0.0f;

    mThumb = {0.0f, 0.0f, mImmutableData.thumbWidth, mImmutableData.thumbHeight};

    // The range outset is a default; the style tests after it overwrite it, so a range slider of
    // style 10 ends with 2, not 2.5.
    if (rangeType != None)
        mFocusRing->outset = 2.5f;
    if (mRecord.controlStyle == 6)
        mFocusRing->outset = 1.0f;
    else if (style10)
        mFocusRing->outset = 2.0f;

    mControlPainter = std::make_shared<ControlPainter>(this, &record, mValue.load(), &mImmutableData);
    setPainter(mControlPainter);
    // Gives the painter a rectangle of the real thumb size before the first update computes the
    // position.
    mControlPainter->mThumbRect.store(mThumb);
    mPainter = mControlPainter;
    requestTextRebuild();

    // The first placement lands at once (a fresh controller's start jumps to its end).
    mPainter->animations[Painter::valueAnimation].start();
    update(true);
}

KivSlider::~KivSlider() = default;

// The thumb frame already holds control coordinates along the track, so apart from the inward pull
// and the turn, this just supplies the across-track offset. Painting, hit testing and the focus
// ring must share this mapping, or clicks and ring drift away from the visible thumb.
AffineTransform KivSlider::getTransform(Rectangle<float> thumb, float componentHeight, const ImmutableData& data,
                                        bool pullInward)
{
    const float w = thumb.getWidth();
    const float h = thumb.getHeight();
    const auto& record = *data.param;
    switch (data.rangeType)
    {
    case Minimum:
    case Maximum:
    {
        float f = 0.0f;
        // f runs from 1 at the track's left end through 0 in the middle to -1 at the right end. A
        // thumb 20 wide is therefore shifted by 20 * 0.5 * 0.33 = 3.3 to the right at the left
        // end, and by as much to the left at the right end.
        if (pullInward)
            f = (data.track.getCentreX() - thumb.getCentreX()) / (data.track.getWidth() / 2.0f);
        const float tx = w * f * 0.5f * 0.33f;
        const float d = record.controlStyle == 10 ? 12.0f : 4.0f;
        // Half the band, a gap of 5 and a share of the thumb height, measured from the top for
        // Maximum and from the bottom for Minimum. With a band of 11, a height of 20 and d = 4,
        // the thumb's centre line lies 15.5 from that edge.
        const float ty = data.rangeType == Maximum ? data.rangeBandHeight / 2.0f + 5.0f + h / d
                                                   : componentHeight - data.rangeBandHeight / 2.0f - 5.0f - h / d;
        return AffineTransform::translation(tx, ty);
    }
    case None:
        // The frame is centred on 0 across the track, so moving by half a width less than the
        // track's right edge puts the thumb's right side flush with that edge.
        if (record.controlStyle == 6)
            return AffineTransform::translation(data.track.getRight() - w / 2.0f, 0.0f);
        if (record.horizontal)
        {
            const float angle = record.controlStyle == 10 ? 0.0f : turnedThumbAngle;
            // The turn comes first, while the thumb's centre still lies on y = 0; moving it down
            // to the track beforehand would swing it around a distant point.
            return AffineTransform::rotation(angle, thumb.getCentreX(), 0.0f)
                .translated(0.0f, data.track.getCentreY());
        }
        return AffineTransform::translation(data.track.getCentreX(), 0.0f);
    }
    return {};
}

// Built anew from mThumb at each call, so during a glide the clickable outline follows the thumb's
// present place, not its target.
Path KivSlider::thumbOutline() const
{
    Path outline;
    outline.addRoundedRectangle(mThumb, mRecord.cornerRadius);
    outline.applyTransform(getTransform(mThumb, float(getHeight()), mImmutableData, true));
    return outline;
}

Point<float> KivSlider::thumbCentre() const
{
    return mThumb.getCentre().transformedBy(getTransform(mThumb, float(getHeight()), mImmutableData, true));
}

void KivSlider::showValue(bool show)
{
    // Value display and typed text are separate reasons to show the text: hiding one leaves the
    // text visible while the other holds.
    mValueShown = show;
    mControlPainter->mShowValue.store(show || mTypedTextShown);
    // The animation is restarted because updateControl resizes the thumb just while this
    // controller runs or when style 10 refreshes its text.
    auto& controller = mPainter->animations[Painter::valueAnimation];
    controller.skipStart = true;
    controller.start();
}

void KivSlider::updateControl()
{
    const bool style10 = isStyle10();
    const bool textPending = !mTextInput.isEmpty();
    bool textRefreshed = false;
    // The exchange stands first so that the rebuild flag is cleared even when pending typed text
    // would have caused the refresh anyway.
    if (mTextNeedsRebuild.exchange(false) || textPending)
    {
        // Must come before the thumb size is worked out, since the widened style 10 thumb is
        // measured from these bounds.
        mTextBounds = cacheText(0.0f);
        textRefreshed = true;
        if (style10)
        {
            const float v = ZYL0717PercentageToParameterFloatValue(mParameterIndex, mValue.load());
            const auto language = mPainter->mDataMover.getStaged().language;
            replaceTooltipText(KivHelpers::latin1Text(mRecord.name) + ": " +
                               mParameter.getStringValueRepresentation(v, false, language));
        }
    }

    auto& controller = mPainter->animations[Painter::valueAnimation];
    if (controller.running.load() || (style10 && textRefreshed))
    {
        float w = mImmutableData.thumbWidth;
        float h = mImmutableData.thumbHeight;
        if (style10 && (mValueShown || mTypedTextShown))
        {
            // Text 20 wide with a corner radius of 8 gives a thumb 30 wide; the padding is at
            // least 6 and the height at least 19, so short texts still get a proper thumb.
            w = std::max(mRecord.cornerRadius + 2.0f, 6.0f) + mTextBounds.getWidth();
            h = std::max(mTextBounds.getHeight() + 6.0f, 19.0f);
        }
        const auto& track = mImmutableData.track;
        float v = mValue.load();
        Point<float> target;
        // The value grows upwards: on a track starting at 10 with height 100, a value of 0.25 puts
        // the thumb's centre at 85.
        if (!mRecord.horizontal)
            target = {-w / 2.0f, (1.0f - v) * track.getHeight() + track.getY() - h / 2.0f};
        else
        {
            // The end correction uses the value before inversion.
            float c = 0.0f;
            if (style10)
            {
                // Keeps thumb and ring inside the control when the track ends too near its edge.
                // On a track that isn't inverted, with m = 17 and a gap g = 10, the centre moves 7
                // inwards at either end, fading linearly to 0 in the middle.
                const float m = mFocusRing->outset + w / 2.0f;
                const float g = std::min(track.getX(), mRecord.bounds.width - track.getRight());
                if (g < m)
                    c = (v - 0.5f) * -2.0f * (m - g);
            }
            if (mRecord.inverted)
                v = 1.0f - v;
            target = {track.getX() + v * track.getWidth() - w / 2.0f + c, -h / 2.0f};
        }

        controller.setDuration(mDragStarted ? 50.0f : 100.0f);
        // Once the controller has stopped or reached its end, the thumb takes the exact target
        // instead of keeping a remainder of the glide.
        const bool easing = controller.running.load() && controller.progress.load() < 1.0f;
        // decay is the share of the distance left after this tick: with 0.25, going from 100 to
        // 200 lands on 175.
        const float decay = controller.decay.load();
        auto ease = [&](float current, float goal)
        { return current == goal || !easing ? goal : goal + decay * (current - goal); };

        const float newW = ease(mThumb.getWidth(), w);
        const float newH = ease(mThumb.getHeight(), h);
        // The centre is eased, not the corner, so a thumb that changes size while moving grows
        // evenly about its centre. Across the track the centre is set directly.
        const Point<float> targetCentre = target + Point<float>(w / 2.0f, h / 2.0f);
        Point<float> centre = mThumb.getCentre();
        if (mRecord.horizontal)
            centre = {easing ? targetCentre.x + decay * (centre.x - targetCentre.x) : targetCentre.x, targetCentre.y};
        else
            centre = {targetCentre.x, easing ? targetCentre.y + decay * (centre.y - targetCentre.y) : targetCentre.y};
        mThumb = {centre.x - newW / 2.0f, centre.y - newH / 2.0f, newW, newH};
        mControlPainter->mThumbRect.store(mThumb);
        // Emitted after the store, so listeners that read the thumb find the new rectangle.
        mThumbMoved();
    }

    // Runs on every call, even with the thumb at rest, because the component height and the colour
    // scheme can change without a value animation.
    auto& ring = *mFocusRing;
    ring.transform = getTransform(mThumb, float(getHeight()), mImmutableData, true);
    ring.visible = true;
    ring.cornerRadius = mRecord.cornerRadius;
    const auto& staged = mPainter->mDataMover.getStaged();
    const bool dark = staged.darkMode == KivUserPrefs::DarkMode::On;
    if (mRecord.controlStyle == 6)
    {
        ring.shape = 2;
        ring.position = mThumb.getPosition();
        // Takes 6 off the width, but no more than the width itself: 40 becomes 34, and 4 becomes 0
        // rather than negative.
        ring.size = {mThumb.getWidth() - std::min(mThumb.getWidth(), 6.0f), mThumb.getHeight()};
        const std::uint32_t argb = getTextColor(mRecord, staged.darkMode, staged.covered);
        ring.colour = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                       float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    }
    else
    {
        const ZYLRGBColor colour = dark ? mRecord.darkColor : mRecord.color;
        ring.colour = {float(ZYLRGBColor::toByte(colour.red)) / 255.0f, float(ZYLRGBColor::toByte(colour.green)) / 255.0f,
                       float(ZYLRGBColor::toByte(colour.blue)) / 255.0f, 1.0f};
        const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
        ring.position = {mThumb.getX(), mThumb.getY() - lift};
        ring.size = {mThumb.getWidth(), mThumb.getHeight()};
    }
}

void KivSlider::mouseDown(const MouseEvent& e)
{
    // Read before handleMouseDown so that the drag starts from the value as it was at the press,
    // whatever that call does.
    const float s = mValue.load();
    if (handleMouseDown(e))
        return;
    mDragStartValue = s;
    if (handleOptionClickReset(e))
        return;

    // The button flags are removed so that the equality test against the command modifier below
    // can match; with the pressed button left in, it would fail.
    const auto mods = e.mods.withoutMouseButtons();
    if (isStyle10() && (mods.isShiftDown() || mods.isCommandDown()) && !mValueShown)
        showValue(true);

    const auto mouse = e.position;
    const Point<int> mouseInt(int(mouse.x), int(mouse.y));
    // A press on the thumb just sets the anchor and leaves the value alone. In a range control, a
    // press that began on another component is treated as such a grab too, so it causes no jump.
    if (thumbOutline().contains(mouse) || (e.originalComponent != this && mImmutableData.rangeType != None))
    {
        mDragAnchor = mouseInt;
        return;
    }

    // Anchoring at the thumb's centre turns the distance to the pointer into the jump that brings
    // the thumb there.
    const auto centreAnchor = [this]
    {
        const auto c = mThumb.getCentre();
        return mRecord.horizontal ? Point<int>(int(c.x), 0) : Point<int>(0, int(c.y));
    };
    // Command alone skips the value marks, so a press inside a mark's zone can still go to the
    // exact place.
    if (mods.getRawFlags() == ModifierKeys::commandModifier)
        mDragAnchor = centreAnchor();
    else
    {
        const auto mark = mRecord.markValueAt(mRecord.horizontal ? mouse.x : mouse.y);
        if (mark.isValid())
        {
            const float v = ZYL0717CoerceValueWithGranularity(mParameterIndex, mark.get(), ZYLParameterGranularity::Fine);
            const float normalisedValue = ZYL0717ParameterFloatValueToPercentage(mParameterIndex, v);
            mParameter.setValueNotifyingHost(normalisedValue);
            mDragStartValue = normalisedValue;
            mDragAnchor = mouseInt;
            return;
        }
        mDragAnchor = centreAnchor();
    }

    const Point<float> distance = mouse - mDragAnchor.get().toFloat();
    if (distance.isOrigin())
        return;
    // Start value and anchor move together; if one stayed behind, the first drag event would count
    // the jump a second time.
    mDragStartValue = setValueFromDistance(mDragStartValue.get(), distance, granularityFor(mods));
    mDragAnchor = mouseInt;
}

void KivSlider::mouseDrag(const MouseEvent& e)
{
    if (handleMouseDrag(e, mThumb.getCentre()))
        return;
    const auto mods = e.mods.withoutMouseButtons();
    const auto g = granularityFor(mods);
    if (isStyle10() && !mValueShown && !mTypedTextShown && (mods.isShiftDown() || mods.isCommandDown()))
        showValue(true);

    const Point<int> mouse(int(e.position.x), int(e.position.y));
    const Point<int> d = mouse - mDragAnchor.get();
    if (g != ZYLParameterGranularity::Fine)
    {
        // Start value and anchor stay fixed here, so each event is worked out from the whole
        // distance and rounding doesn't build up.
        setValueFromDistance(mDragStartValue.get(), d.toFloat(), g);
        return;
    }

    // A stepped drag: whole fine steps, each needing at least 3 pixels or 3 times its own size.
    const int a = mRecord.horizontal ? d.x : d.y;
    if (a >= -1 && a <= 1)
        return;
    const float dragValue = mDragStartValue.get();
    const float p = ZYL0717PercentageToParameterFloatValue(mParameterIndex, dragValue);
    // The row is looked up by mParameterIndex, also for a slider built over a caller's record.
    const auto& row = ZYL0717KivDSP_Parameters.at(mParameterIndex);
    const auto step = fineDragStep(row, p);
    const float n = float(step.numerator);
    const float q = float(step.denominator);
    const bool positive = mRecord.horizontal ? a > 0 : a <= 0;
    const float s = positive ? n / q : -n / q;
    const float trackLength = mRecord.horizontal ? mImmutableData.track.getWidth() : mImmutableData.track.getHeight();
    // The length of one step on the track in pixels. A step of 0.01 on a track of 200 covers 2
    // pixels and gives a divisor of 6; one of 0.002 covers 0.4 and gets the minimum of 3.
    const float e1 = std::fabs((ZYL0717ParameterFloatValueToPercentage(mParameterIndex, p + s) - dragValue) * trackLength);
    const float divisor = e1 > 1.0f ? 3.0f * e1 : 3.0f;
    // Rounding makes half the divisor enough for a step: with 6, a move of 10 pixels gives 2 steps
    // and a move of 2 gives none. In the latter case the anchor stays, so slow movement adds up
    // until it counts.
    const float k = roundHalfAway(float(a) / divisor);
    if (k == 0.0f)
        return;
    // Screen y grows downwards, so a vertical drag subtracts: moving up raises the value.
    const float newValue = mRecord.horizontal ? p + k * n / q : p - k * n / q;
    if (newValue == p)
        return;
    const float coerced = ZYL0717CoerceValueWithGranularity(mParameterIndex, newValue, ZYLParameterGranularity::Fine);
    const float normalisedValue = ZYL0717ParameterFloatValueToPercentage(mParameterIndex, coerced);
    mParameter.setValueNotifyingHost(normalisedValue);
    // The next step is counted from the value and pointer position reached here; pixels beyond the
    // whole steps are dropped.
    mDragStartValue = normalisedValue;
    mDragAnchor = mouse;
}

void KivSlider::mouseUp(const MouseEvent& e)
{
    // With the keyboard focus held, or in another focus mode, the value stays visible after the
    // release and focusLost hides it.
    if (isStyle10() && mValueShown && mFocusMode.load() == 1 && !hasKeyboardFocus(false))
        showValue(false);
    KivControl::mouseUp(e);
}

void KivSlider::focusLost(FocusChangeType cause)
{
    if (isStyle10() && mValueShown)
        showValue(false);
    KivControl::focusLost(cause);
}

void KivSlider::handleArrowKey(ArrowKey key, ModifierKeys mods)
{
    // Lets the first key press reveal the number that it changes.
    if (isStyle10() && !mValueShown)
        showValue(true);
    if (key == ArrowKey::Left || key == ArrowKey::Down)
        decrement(mods, true);
    else
        increment(mods, true);
}

void KivSlider::onTextChange(const String& text)
{
    if (!isStyle10())
        return;
    // Typed text needs no animation restart: while input is pending, updateControl refreshes the
    // text, and for style 10 that also resizes the thumb.
    mTypedTextShown = text.isNotEmpty();
    mControlPainter->mShowValue.store(mTypedTextShown || mValueShown);
}

bool KivSlider::hitTest(int x, int y)
{
    if (!Component::hitTest(x, y))
        return false;
    // Leaves the band between the two sliders to neither: with a centre of 30 and a band of 11,
    // Minimum takes y up to 24. Maximum subtracts its own top, so at getY() = 20 it takes local y
    // from 16 on.
    const float trackCentre = mImmutableData.track.getCentreY();
    const float band = mImmutableData.rangeBandHeight / 2.0f;
    switch (mImmutableData.rangeType)
    {
    case Minimum:
        return x >= 0 && y >= 0 && x < getWidth() && float(y) < trackCentre - band;
    case Maximum:
        return x >= 0 && x < getWidth() && float(y) >= trackCentre + band - float(getY()) && y < getHeight();
    case None:
        break;
    }
    return true;
}

bool KivSlider::controlHitTest(Point<float> point)
{
    return thumbOutline().contains(point);
}

} // namespace juce
