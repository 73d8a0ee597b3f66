// KivRangeControl: placing the two sliders on their shared track, relaying presses and keys, the
// focus order, dimming, and the band between the thumbs.
#include "ui/controls/KivRangeControl.h"

#include "platform/canvas/Canvas.h"
#include "ui/controls/KivKeyboardFocusKeeper.h"

#include <algorithm>
#include <cmath>

namespace juce
{

KivRangeControl::KivRangeControl(KivAudioParameter& lower, KivAudioParameter& upper, std::uint32_t index)
    : KivRangeControl(lower, upper, index, Ki_Parameters.at(index), Ki_Parameters.at(index + 1))
{
}

// The two parameters must be neighbours: index belongs to the lower one and index + 1 to the
// upper.
KivRangeControl::KivRangeControl(KivAudioParameter& lower, KivAudioParameter& upper, std::uint32_t index,
                                 const KiParameter& lowerRecord, const KiParameter& upperRecord)
    : mFocusRing(std::make_shared<KivFocusRing::Data>())
{
    mFocusRing->parameterIndex = index;
    mFocusRing->outset = 2.5f;

    mMinSlider = std::make_shared<KivSlider>(lower, index, KivSlider::Minimum, lowerRecord.thumbLength, lowerRecord);
    mMaxSlider =
        std::make_shared<KivSlider>(upper, index + 1, KivSlider::Maximum, upperRecord.thumbLength, upperRecord);
    addAndMakeVisible(*mMinSlider);
    addAndMakeVisible(*mMaxSlider);

    for (auto* slider : {mMinSlider.get(), mMaxSlider.get()})
    {
        // Both signals lead back here, so a change of either slider refreshes what the two share:
        // the band and whether the range takes clicks.
        slider->mThumbMoved.connectWithArgs(&KivRangeControl::updateSliderPosition, this);
        slider->enablementSignal.connectWithArgs(&KivRangeControl::rangeEnablementChanged, this);
    }
    // Called once by hand to set the initial state, as the signals only report later changes.
    rangeEnablementChanged();

    // Presses on the range itself, outside the sliders, reach both sliders this way. The false
    // leaves out events of nested children, so a slider does not hear its own presses a second
    // time.
    addMouseListener(mMinSlider.get(), false);
    addMouseListener(mMaxSlider.get(), false);
    setWantsKeyboardFocus(true);

    mPainter = std::make_shared<Painter>(this, mMinSlider->mPainter);
    setPainter(mPainter);
}

// The framework's listener list holds plain pointers, so the sliders are taken off it before the
// members owning them are released.
KivRangeControl::~KivRangeControl()
{
    removeMouseListener(mMinSlider.get());
    removeMouseListener(mMaxSlider.get());
}

// Only raises the flag; the next update does the geometry, so several moves between two updates
// cost one pass.
void KivRangeControl::updateSliderPosition()
{
    mNeedsUpdate.store(true);
}

void KivRangeControl::rangeEnablementChanged()
{
    const bool enabled = mMinSlider->isEnabled() && mMaxSlider->isEnabled();
    // One disabled slider blocks clicks for the range and for both children, since the second
    // argument covers the children.
    setInterceptsMouseClicks(enabled, enabled);
}

// While the range or one of its sliders has the keys, the order runs over the two sliders;
// otherwise the parent's order applies.
std::unique_ptr<ComponentTraverser> KivRangeControl::createKeyboardFocusTraverser()
{
    // Asked by the focused slider when Tab moves on from it.
    if (hasKeyboardFocus(true))
        return std::make_unique<KivKeyboardFocusTraverser>(mMinSlider.get(), mMaxSlider.get());
    if (auto* parent = getParentComponent())
        return parent->createKeyboardFocusTraverser();
    return Component::createKeyboardFocusTraverser();
}

// Splits the height at the track's centre line, the lower slider above and the upper one below.
// With a track at y 10 and 5 high the line is 12.5: the first slider is 12 high, the second starts
// at 12. The limits at 0 prevent negative heights when the range is too low.
void KivRangeControl::resized()
{
    const auto& track = mMinSlider->mImmutableData.track;
    const float c = track.getY() + track.getHeight() / 2.0f;
    mMinSlider->setBounds(0, 0, getWidth(), std::max(0, int(c)));
    mMaxSlider->setBounds(0, int(c), getWidth(), std::max(0, int(float(getHeight()) - c)));
}

bool KivRangeControl::update(bool force)
{
    const bool f = force || hasKeyboardFocus(false);
    // Cleared before the sliders update, so a thumb move signalled during their updates stays
    // pending for the next call.
    const bool pending = mNeedsUpdate.exchange(false);
    // Both updates run as separate statements; joined by || inside one condition, a change of the
    // first would skip the second.
    const bool minChanged = mMinSlider->update(f);
    const bool maxChanged = mMaxSlider->update(f);
    const bool changed = pending || f || minChanged || maxChanged;
    if (!changed)
    {
        // Dimming is followed even when neither slider reports a change.
        updateOpacity();
        return false;
    }

    // Finds the thumb's centre in the range's coordinates: the box around its four transformed
    // corners, whatever the transform does to them, then the slider's own offset.
    auto centreOf = [](const KivSlider& slider)
    {
        const auto t = KivSlider::getTransform(slider.mThumb, float(slider.getHeight()), slider.mImmutableData, false);
        const auto& r = slider.mThumb;
        Rectangle<float> box;
        bool first = true;
        for (const auto& corner : {r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight()})
        {
            const auto p = corner.transformedBy(t);
            box = first ? Rectangle<float>(p, p) : box.getUnion(Rectangle<float>(p, p));
            first = false;
        }
        return box.getCentre() + slider.getPosition().toFloat();
    };

    auto& data = mPainter->mData.getStaged();
    data.minCentre = centreOf(*mMinSlider);
    data.maxCentre = centreOf(*mMaxSlider);
    const auto& immutable = mMinSlider->mImmutableData;
    // The band is centred on the track: a track centre of 12.5 and a band height of 5 give 10 to
    // 15.
    const float top = immutable.track.getCentreY() - immutable.rangeBandHeight / 2.0f;
    const float bottom = top + immutable.rangeBandHeight;
    data.band[0] = data.minCentre.x;
    data.band[1] = top;
    data.band[2] = data.maxCentre.x;
    data.band[3] = bottom;
    const bool dark = mMinSlider->mPainter->mDataMover.getStaged().darkMode == KivUserPrefs::DarkMode::On;
    const auto& record = mMinSlider->mRecord;
    const ZYLRGBColor colour = dark ? record.darkColor : record.color;
    data.colour = colour.toARGB();

    auto& ring = *mFocusRing;
    // Thumbs at the same place or crossed leave no width to surround, so the ring is hidden.
    if (data.maxCentre.x > data.minCentre.x)
    {
        const float lift = ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f;
        ring.position = {data.minCentre.x, top - lift};
        ring.size = {data.maxCentre.x - data.minCentre.x, bottom - top};
        ring.cornerRadius = 0.0f;
        ring.colour = {float(ZYLRGBColor::toByte(colour.red)) / 255.0f, float(ZYLRGBColor::toByte(colour.green)) / 255.0f,
                       float(ZYLRGBColor::toByte(colour.blue)) / 255.0f, 1.0f};
        ring.visible = true;
    }
    else
        ring.visible = false;

    // Hands the staged data to the render thread's take, so every field has to be written before
    // it.
    mPainter->mData.performUpdate();
    updateOpacity();
    skiaRepaint();
    return true;
}

void KivRangeControl::updateOpacity()
{
    const float d = mMinSlider->mPainter->mDataMover.getStaged().dimAmount;
    // No dimming gives 255 and full dimming 102, that is 40 percent. Comparing in these whole
    // steps avoids setting an alpha that would round to the same one.
    const int alpha = std::clamp(int(std::lround((1.0f - 0.6f * d) * 255.0f)), 0, 255);
    const float newAlpha = float(alpha) / 255.0f;
    if (int(std::lround(getAlpha() * 255.0f)) != alpha)
        setAlpha(newAlpha);
}

void KivRangeControl::mouseDown(const MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // A popup click goes to the parent in the parent's coordinates and does not count as a
        // press here.
        if (auto* parent = getParentComponent())
            parent->mouseDown(e.getEventRelativeTo(parent));
        return;
    }
    if (!mMouseIsDown.exchange(true))
        mNeedsUpdate.store(true);
}

void KivRangeControl::mouseUp(const MouseEvent&)
{
    if (mMouseIsDown.exchange(false))
        mNeedsUpdate.store(true);
}

// Gives the keys to the editor if it wants them and is enabled, otherwise takes them from every
// component. Going through give tells the keeper, so a later return of the window focus does not
// undo it.
void KivRangeControl::passFocusOn()
{
    auto* editor = findParentComponentOfClass<AudioProcessorEditor>();
    KivKeyboardFocusKeeper::give(
        *this,
        editor != nullptr && editor->getWantsKeyboardFocus() && editor->isEnabled() ? editor : nullptr);
}

bool KivRangeControl::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    if (code == KeyPress::escapeKey)
    {
        passFocusOn();
        return true;
    }
    if (code == KeyPress::downKey || code == KeyPress::leftKey)
    {
        // With the range itself focused, an arrow key moves both ends, so the range shifts instead
        // of changing one limit.
        mMinSlider->decrement(mods, true);
        mMaxSlider->decrement(mods, true);
        return true;
    }
    if (code == KeyPress::upKey || code == KeyPress::rightKey)
    {
        mMinSlider->increment(mods, true);
        mMaxSlider->increment(mods, true);
        return true;
    }
    if (code == KeyPress::tabKey)
    {
        // Only Shift alone goes backwards; Tab with no modifier or with other combinations goes
        // forwards.
        moveKeyboardFocusToSibling(mods.getRawFlags() != ModifierKeys::shiftModifier);
        return true;
    }
    if (key.getTextCharacter() == '`')
    {
        moveKeyboardFocusToSibling(false);
        return true;
    }
    return false;
}

void KivRangeControl::focusGained(FocusChangeType cause)
{
    if (auto* keeper = KivKeyboardFocusKeeper::of(*this))
        keeper->focusGainedBy(*this, cause);
    // The keeper hears of the gain first and may move the keys, hence the second look at the
    // focus. Keys that came by a direct call, not by a click or Tab, are passed on.
    if (cause == focusChangedDirectly && hasKeyboardFocus(false))
        passFocusOn();
}

void KivRangeControl::focusLost(FocusChangeType cause)
{
    // update forces a refresh only while the focus is here, so one more has to be requested when
    // it goes.
    mNeedsUpdate.store(true);
    if (auto* keeper = KivKeyboardFocusKeeper::of(*this))
        keeper->focusLostBy(*this, cause);
}

void KivRangeControl::Painter::skPaint(gfx::Canvas* canvas)
{
    const auto taken = mData.take();
    if (taken.data == nullptr)
        return;
    const Data& data = *taken.data;
    if (mLabelPainter != nullptr)
        mLabelPainter->skiaDrawLabel(canvas, {});

    const Colour base(data.colour);
    const auto [left, top, right, bottom] = data.band;
    gfx::Paint band(base.overlaidWith(Colour(0x80FFFFFFu)).withAlpha(std::uint8_t(0x40)).getARGB());
    canvas->drawRect(gfx::Rect::makeLTRB(left, top, right, bottom), band);

    gfx::Path edges;
    edges.moveTo(left, top).lineTo(right, top).moveTo(left, bottom).lineTo(right, bottom);
    gfx::Paint edge(base.overlaidWith(Colour(0x40FFFFFFu)).withAlpha(std::uint8_t(0x59)).getARGB());
    edge.style = gfx::Paint::Style::stroke;
    edge.strokeWidth = 0.0f;
    canvas->drawPath(edges, edge);

    gfx::Path stems;
    // The band's left and right are the thumbs' centre x values, so both stems are vertical.
    stems.moveTo(left, bottom + 0.5f)
        .lineTo(data.minCentre.x, data.minCentre.y)
        .moveTo(right, top - 0.5f)
        .lineTo(data.maxCentre.x, data.maxCentre.y);
    gfx::Paint stem(base.overlaidWith(Colours::grey.withAlpha(std::uint8_t(0x59))).getARGB());
    stem.style = gfx::Paint::Style::stroke;
    stem.strokeWidth = 2.0f;
    canvas->drawPath(stems, stem);
}

} // namespace juce
