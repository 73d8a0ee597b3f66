// KivSlider: the control kind for continuous parameters, a thumb moving along a straight track, and
// its painter, which draws the thumb (shadow, body, value text) on the render thread.
#pragma once

#include "ui/controls/KivAtomicRect.h"
#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

/** Geometry comes from the record: the track is its active area, the thumb corner radius its corner
    radius, the click zones its value marks. The thumb rectangle lives in a "thumb frame" whose
    across-track coordinate is centred on 0; getTransform places it in the control. Everything runs
    on the message thread apart from the painter. */
class KivSlider : public KivControl
{
  public:
    enum RangeType : std::uint32_t
    {
        None = 0,    ///< a slider on its own
        Minimum = 1, ///< the lower-value slider of a range control, above the shared track
        Maximum = 2  ///< the upper-value slider of a range control, below the shared track
    };

    /** Set once by the constructor. */
    struct ImmutableData
    {
        const KiParameter* param = nullptr;
        RangeType rangeType = None;
        float thumbWidth = 0.0f;
        /** thumbWidth for style 10, 20 for every other style. */
        float thumbHeight = 0.0f;
        Rectangle<float> track;
        /** 11 in a range control: the band along the shared track where neither slider takes clicks. */
        float rangeBandHeight = 0.0f;
    };

    class ControlPainter;

    /** The angle a horizontal slider's thumb is turned by (every style but 10). */
    static constexpr float turnedThumbAngle = -0.767944872f;

    KivSlider(KivAudioParameter& parameter, std::uint32_t index, RangeType rangeType, std::uint32_t thumbSize);
    /** The same over a record of the caller's (which must outlive the slider and its painter). */
    KivSlider(KivAudioParameter& parameter, std::uint32_t index, RangeType rangeType, std::uint32_t thumbSize,
              const KiParameter& record);
    ~KivSlider() override;

    /** From the thumb frame to control coordinates, from its arguments alone. pullInward draws a
        range slider's thumb towards the track's middle near the ends. */
    static AffineTransform getTransform(Rectangle<float> thumb, float componentHeight, const ImmutableData& data,
                                        bool pullInward);

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void focusLost(FocusChangeType cause) override;
    void updateControl() override;
    void handleArrowKey(ArrowKey key, ModifierKeys mods) override;
    void onTextChange(const String& text) override;
    /** Whether the turned, rounded thumb outline contains the point. */
    bool controlHitTest(Point<float> point) override;

    /** The thumb's outline in control coordinates. */
    Path thumbOutline() const;
    /** The thumb's centre in control coordinates. */
    Point<float> thumbCentre() const;

    /** Emitted each time a new thumb rectangle is published. */
    KivSignals::Signal<void()> mThumbMoved;
    ImmutableData mImmutableData;
    std::shared_ptr<ControlPainter> mControlPainter;
    bool mTypedTextShown = false;
    bool mValueShown = false;
    Rectangle<float> mThumb;
    Rectangle<float> mTextBounds;

  private:
    void showValue(bool show);
    bool isStyle10() const noexcept { return mRecord.controlStyle == 10; }
};

class KivSlider::ControlPainter : public KivControl::Painter
{
  public:
    ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue,
                   const ImmutableData* immutableData);

    /** Shadow, body and value text of the thumb. Render thread. */
    void skPaintControl(gfx::Canvas* canvas, const Data& data) override;

    const ImmutableData* mImmutableData;
    KivAtomicRect mThumbRect;
    std::atomic<bool> mShowValue{false};
};

} // namespace juce
