// The range control over a fixture pair of horizontal slider records bound to Tube Bias and Tube Noise:
// the split at the track, presses in the band reaching both sliders, keys moving both, the focus
// order, context clicks, enablement, dimming, the focus ring and the band's colours.
#include "SliderHost.h"

#include "ui/controls/KivRangeControl.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace controltest;
using juce::KivRangeControl;
using juce::ModifierKeys;
using juce::Point;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t lowerId = 4; // Tube Bias, 0..100
constexpr std::uint32_t upperId = 5; // Tube Noise, 0..100

// Takes a copy of the table's record and moves it to the fixture's place, so the shared table
// keeps its own geometry. Both sliders get the same bounds and active area.
KiParameter rangeRecord(std::uint32_t id)
{
    KiParameter record = Ki_Parameters[id];
    record.bounds = {20, 20, 240, 60};
    // The 200 pixels of width span the range 0..100, so one pixel of drag is worth 0.5.
    record.activeArea = {20, 20, 200, 20};
    record.valueMarks = {};
    return record;
}

// Packs the colour as the surface stores its pixels: alpha on top and each channel scaled by
// alpha. White at alpha 64 gives 255 * 64 / 255 = 64 in every channel, so 0x40404040.
std::uint32_t premultiplied(juce::Colour c)
{
    const unsigned a = c.getAlpha();
    auto channel = [&](std::uint8_t v) { return std::uint32_t(std::lround(double(v) * a / 255.0)); };
    return std::uint32_t(a) << 24 | channel(c.getRed()) << 16 | channel(c.getGreen()) << 8 | channel(c.getBlue());
}

// Puts one control on the editor and drives it by hand, since its sliders see host values only
// through tickRange. The records are declared before the pointer, so they exist when the
// constructor passes them on and are destroyed after the session's reference to the control.
struct RangeSession : KindSession
{
    explicit RangeSession(controlrig::Rig& rigIn) : KindSession(rigIn)
    {
        range = std::make_shared<KivRangeControl>(rig.processor->getKivParameter(lowerId),
                                                  rig.processor->getKivParameter(upperId), lowerId, lowerRecord,
                                                  upperRecord);
        range->setBounds(20, 20, 240, 60);
        rig.editor->addAndMakeVisible(*range);
        range->update(true);
    }
    // The body runs before the members are destroyed, so the control leaves the editor while it
    // still exists.
    ~RangeSession() { rig.editor->removeChildComponent(range.get()); }

    // Hands each slider its new host value, if there is one, and updates the range last, so that
    // it works from two current sliders.
    void tickRange()
    {
        for (auto* slider : {range->mMinSlider.get(), range->mMaxSlider.get()})
        {
            float value = 0.0f;
            if (rig.processor->getKivParameterUIs()[slider->mParameterIndex]->getValueIfUpdated(value))
                slider->updateParameterValue(value);
        }
        range->update(false);
    }
    // Runs 30 ticks of 16 ms, 480 ms on the rig's clock, and paints both sliders after each tick.
    void settleRange()
    {
        for (int i = 0; i < 30; ++i)
        {
            rig.clock.advanceMs(16);
            tickRange();
            controlrig::Rig::paint(*range->mMinSlider, 1.0f);
            controlrig::Rig::paint(*range->mMaxSlider, 1.0f);
        }
    }
    // Takes plain values and normalises them, because the host call expects 0..1. It returns only
    // after settling, so a test can press or read straight away.
    void setBoth(float lower, float upper)
    {
        rig.processor->getKivParameter(lowerId).setValueNotifyingHost(normalised(lowerId, lower));
        rig.processor->getKivParameter(upperId).setValueNotifyingHost(normalised(upperId, upper));
        settleRange();
    }

    KiParameter lowerRecord = rangeRecord(lowerId);
    KiParameter upperRecord = rangeRecord(upperId);
    std::shared_ptr<KivRangeControl> range;
};

} // namespace

TEST(KivRangeControl, SplitsAtTheTrackAndPressesInTheBandReachBothSliders)
{
    CONTROL_RIG(rig, 900, 420);
    RangeSession session(rig);
    auto& range = *session.range;
    EXPECT_EQ(range.mMinSlider->getBounds(), juce::Rectangle<int>(0, 0, 240, 30));
    EXPECT_EQ(range.mMaxSlider->getBounds(), juce::Rectangle<int>(0, 30, 240, 30));
    EXPECT_EQ(range.mFocusRing->outset, 2.5f);
    // The 11-pixel band along the track takes no clicks in either slider.
    EXPECT_FALSE(range.mMinSlider->hitTest(100, 25));
    EXPECT_TRUE(range.mMinSlider->hitTest(100, 24));
    // The upper slider counts rows from its own top at 30, so its rows 5 and 6 are the control's
    // 35 and 36. The band is therefore rows 25 to 35.
    EXPECT_FALSE(range.mMaxSlider->hitTest(100, 5));
    EXPECT_TRUE(range.mMaxSlider->hitTest(100, 6));

    session.setBoth(20.0f, 60.0f);
    session.log.gestureTaking = true;
    // The press alone must change nothing: neither value jumps to the pointer.
    rig.press(range, {120, 30});
    EXPECT_EQ(session.raw(lowerId), 20.0f);
    EXPECT_EQ(session.raw(upperId), 60.0f);
    EXPECT_TRUE(range.mMouseIsDown.load());
    rig.clock.advanceMs(16);
    rig.dragTo(range, {140, 30});
    rig.release(range, {140, 30});
    // 20 of 200 pixels is a tenth of the range, so both values rise by 10 and their distance of 40
    // stays.
    EXPECT_EQ(session.raw(lowerId), 30.0f);
    EXPECT_EQ(session.raw(upperId), 70.0f);
    EXPECT_FALSE(range.mMouseIsDown.load());
    EXPECT_TRUE(session.log.balanced());
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    session.log.gestureTaking = false;

    // A right click goes to the editor and sets no mouse-down flag.
    const int before = rig.editor->mouseDowns;
    rig.click(range, {120, 30}, {}, ModifierKeys::rightButtonModifier);
    EXPECT_EQ(rig.editor->mouseDowns, before + 1);
    EXPECT_FALSE(range.mMouseIsDown.load());

    // Disabling either slider makes the control ignore clicks.
    bool intercepts = false;
    bool children = false;
    range.getInterceptsMouseClicks(intercepts, children);
    EXPECT_TRUE(intercepts);
    // The second flag must turn false too, otherwise the slider that is still enabled would go on
    // taking clicks.
    range.mMaxSlider->setEnabled(false);
    range.getInterceptsMouseClicks(intercepts, children);
    EXPECT_FALSE(intercepts);
    EXPECT_FALSE(children);
    range.mMaxSlider->setEnabled(true);
    range.getInterceptsMouseClicks(intercepts, children);
    EXPECT_TRUE(intercepts);
}

TEST(KivRangeControl, KeysMoveBothBoundsAndLeadTheFocus)
{
    CONTROL_RIG(rig, 900, 420);
    RangeSession session(rig);
    auto& range = *session.range;
    // The bounds start crossed, lower at 40 and upper at 30, so the keys are shown to move both
    // the same way in that order too.
    session.setBoth(40.0f, 30.0f);
    rig.editor->setWantsKeyboardFocus(true);

    // The focus has to come from a click here, because a direct grab is passed on to the editor,
    // as checked further down.
    range.setMouseClickGrabsKeyboardFocus(true);
    rig.click(range, {120, 30});
    ASSERT_TRUE(range.hasKeyboardFocus(false));
    const auto steps = session.steps();
    EXPECT_TRUE(rig.key(juce::KeyPress::upKey));
    EXPECT_GT(session.raw(lowerId), 40.0f);
    EXPECT_GT(session.raw(upperId), 30.0f);
    EXPECT_EQ(session.steps(), steps + 1) << "one undo step for both";
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    // One step left cancels the step up and the second goes below the start, which is why both
    // values are compared with 40 and 30 again.
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    EXPECT_LT(session.raw(lowerId), 40.0f);
    EXPECT_LT(session.raw(upperId), 30.0f);

    // Escape hands the focus to the editor.
    EXPECT_TRUE(rig.key(juce::KeyPress::escapeKey));
    EXPECT_TRUE(rig.editor->hasKeyboardFocus(false));
    // So does a focus that arrives directly.
    range.grabKeyboardFocus();
    EXPECT_TRUE(rig.editor->hasKeyboardFocus(false));

    // Tab leads from the lower slider to the upper one; Shift-Tab and the backtick lead back.
    range.mMinSlider->grabKeyboardFocus();
    ASSERT_TRUE(range.mMinSlider->hasKeyboardFocus(false));
    rig.key(juce::KeyPress::tabKey);
    EXPECT_TRUE(range.mMaxSlider->hasKeyboardFocus(false));
    rig.key(juce::KeyPress::tabKey, ModifierKeys::shiftModifier);
    EXPECT_TRUE(range.mMinSlider->hasKeyboardFocus(false));
    // Starts from the upper slider again, so the backtick has the same way back to go as Shift-Tab
    // had.
    range.mMaxSlider->grabKeyboardFocus();
    rig.key('`', {}, '`');
    EXPECT_TRUE(range.mMinSlider->hasKeyboardFocus(false));
}

TEST(KivRangeControl, FocusRingDimmingAndBandColours)
{
    CONTROL_RIG(rig, 900, 420);
    RangeSession session(rig);
    auto& range = *session.range;
    session.setBoth(20.0f, 70.0f);
    range.update(true);
    const auto& data = range.mPainter->mData.getStaged();
    EXPECT_GT(data.maxCentre.x, data.minCentre.x);
    EXPECT_TRUE(range.mFocusRing->visible);
    // The ring's width is the upper centre minus the lower one. With crossed bounds that would be
    // negative, and the ring is hidden then.
    EXPECT_FLOAT_EQ(range.mFocusRing->size.x, data.maxCentre.x - data.minCentre.x);
    EXPECT_FLOAT_EQ(data.band[1], 30.0f - 5.5f);
    EXPECT_FLOAT_EQ(data.band[3], 30.0f + 5.5f);

    // The band, drawn without anti-aliasing in the overlaid colour.
    range.mPainter->mLabelPainter = nullptr;
    auto surface = gfx::Surface::makeRaster(240, 60);
    range.mPainter->skPaint(surface->getCanvas());
    const juce::Colour base(data.colour);
    // The expected fill is the base colour under half-transparent white, with its alpha then
    // replaced by 64.
    const auto fill = base.overlaidWith(juce::Colour(0x80FFFFFFu)).withAlpha(std::uint8_t(0x40));
    const int mid = int((data.minCentre.x + data.maxCentre.x) / 2.0f);
    // A difference of 1 allows for rounding in the premultiplied channels. Row 20 lies above the
    // band's top edge at 24.5, so it must stay fully transparent.
    EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(mid, 30), premultiplied(fill)), 1);
    EXPECT_EQ(surface->pixelAt(mid, 20), 0u);

    // Crossed bounds: the ring hides.
    session.setBoth(70.0f, 20.0f);
    range.update(true);
    EXPECT_FALSE(range.mFocusRing->visible);

    // Full dimming: alpha 102.
    range.mMinSlider->mDimFlags[0].store(true);
    range.mMinSlider->updateDim();
    // Only the lower slider is dimmed, and the whole control has to follow. The rounds of update
    // and paint let the slider's dimming take effect before the range reads it; 102 of 255 is an
    // opacity of 0.4.
    for (int i = 0; i < 5; ++i)
    {
        range.mMinSlider->update(true);
        controlrig::Rig::paint(*range.mMinSlider, 1.0f);
    }
    range.update(false);
    EXPECT_EQ(int(std::lround(range.getAlpha() * 255.0f)), 102);
}
