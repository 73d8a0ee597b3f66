// KivSketchControl: the control kind for a handle of the filter and emphasis displays. It gives the
// handle a hit area, a tooltip, keyboard focus, the keys and typed entry of every control and the value
// text drawn inside the handle; every mouse event goes on to the sketch host, which does the dragging.
#pragma once

#include "ui/controls/KivAtomicRect.h"
#include "ui/controls/KivControl.h"
#include "ui/controls/KivControlPainter.h"

#include <atomic>
#include <memory>

namespace juce
{

/** All sketch controls of one display share the display's rectangle as bounds; the hit test keeps
    them from covering each other and the display. The display writes the painter's draw rectangle,
    angle and hidden flag and the two flags below, and calls setBoundingRect when it places the
    handle (it sets mNeedsUpdate after each change). Message thread, apart from the painter. */
class KivSketchControl : public KivControl
{
  public:
    class ControlPainter;

    /** Over the record of a parameter of control class 12. sketchHost (not owned, may be null) gets
        every mouse event, relative to itself. */
    KivSketchControl(KivAudioParameter& parameter, std::uint32_t index, Component* sketchHost);
    /** The same over a record of the caller's (which must outlive the control and its painter). */
    KivSketchControl(KivAudioParameter& parameter, std::uint32_t index, Component* sketchHost,
                     const KiParameter& record);
    ~KivSketchControl() override;

    void mouseMove(const MouseEvent& e) override;
    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    using KivControl::mouseExit;
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    /** Inside the rounded hit rectangle; nothing while hidden and mNoHitWhileHidden is set. */
    bool hitTest(int x, int y) override;
    /** Rebuilds the value and unit texts when asked or while typing, and keeps the tooltip text
        (with the value when mValueInTooltip is set) and the focus ring's light colour. */
    void updateControl() override;

    /** Places the hit area (control coordinates) with its corner radius, and the focus ring around
        it in the light accent colour. Called by the display. */
    void setBoundingRect(Rectangle<float> rect, float cornerRadius);

    /** The configuration a record's unit kind gives: note names on frequencies, wrapping choice
        numbers on choices, numbers otherwise; always with host gestures. */
    static KivControlConfig configFor(const KiParameter& record);

    std::shared_ptr<ControlPainter> mControlPainter;
    std::atomic<bool> mValueInTooltip{false};
    std::atomic<bool> mNoHitWhileHidden{true};
    Component* mSketchHost;

  private:
    void setFocusRingColour();
};

/** Draws the value text and unit inside the handle's rectangle, turned with the handle and cut by
    its rounded outline. Every field is written from outside the paint (the display and
    setBoundingRect); rectangles cross as one 16-byte atomic. */
class KivSketchControl::ControlPainter : public KivControl::Painter
{
  public:
    ControlPainter(KivSkiaComponent* component, const KiParameter* record, float initialValue);

    /** Render thread. */
    void skPaintControl(gfx::Canvas* canvas, const Data& data) override;

    KivAtomicRect mDrawRect;
    KivAtomicRect mHitRect;
    std::atomic<bool> mHidden{false};
    std::atomic<float> mCornerRadius{0.0f};
    /** Radians, about the draw rectangle's centre. */
    std::atomic<float> mAngle{0.0f};
};

} // namespace juce
