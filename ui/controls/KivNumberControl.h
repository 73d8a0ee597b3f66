// KivNumberControl: the control kind for a numeric readout changed by dragging along one axis, a
// field that fills in proportion to the value; and its painter (fill, edge marker, value text).
#pragma once

#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"

#include <cstdint>
#include <memory>

namespace juce
{

/** A drag of mDragLength pixels along the record's axis spans the whole range (dragging up raises a
    vertical field); with Command alone the drag steps by the parameter's fine step, a few pixels a
    step. Geometry and colours come from the record. Message thread, apart from the painter. */
class KivNumberControl : public KivControl
{
  public:
    class ControlPainter;

    /** The shortest drag that spans the whole range, in pixels. */
    static constexpr float minimumDragLength = 124.0f;
    /** Milliseconds the fill takes to follow a new value. */
    static constexpr float fillGlideMs = 150.0f;

    KivNumberControl(KivAudioParameter& parameter, std::uint32_t index);
    /** The same over a record of the caller's (which must outlive the control and its painter). */
    KivNumberControl(KivAudioParameter& parameter, std::uint32_t index, const KiParameter& record);
    ~KivNumberControl() override;

    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    /** The fill's glide time, and the value text when asked for. */
    void updateControl() override;
    /** From a normalised start value by a distance in pixels (dx along a horizontal field, -dy along
        a vertical one) over mDragLength, clamped, snapped at g and, when coarse, to the nearest
        detent (the lower one on a tie); sets the parameter without a gesture of its own and returns
        the normalised value set. */
    float setValueFromDistance(float value, Point<float> distance, ZYLParameterGranularity g) override;

    /** The unit step of the Command drag at a value (parameter units), from the parameter's fine step
        pair, its decade flags and its finer-below-ten flag. */
    float fineDragStep(float value) const;

    Rectangle<float> mValueRect;
    float mDragLength;
    std::shared_ptr<ControlPainter> mControlPainter;

  private:
    void commandDrag(Point<int> position);
};

class KivNumberControl::ControlPainter : public KivControl::Painter
{
  public:
    ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue);

    /** Fill, marker (cut around the value text) and value text. Render thread. */
    void skPaintControl(gfx::Canvas* canvas, const Data& data) override;

    Rectangle<float> mValueRect;
    std::int32_t mVertical;
    /** The eased fill fraction, 0..1. */
    float mFill;
};

} // namespace juce
