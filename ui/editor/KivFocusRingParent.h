// KivFocusRingParent: the one component that draws the keyboard-focus ring of the editor. The timer
// hands it the focused element's ring description and moves it over that element; the render frame
// passes the description to its painter when it changed. KivFocusRingData is that description, and
// KivFocusRingElement what a focusable element of the editor carries.
#pragma once

#include "ui/graphics/KivComponent.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <array>
#include <memory>

namespace juce
{

/** The ring around one focused element, in the ring component's coordinates through transform. */
struct KivFocusRingData
{
    int id = -1; ///< the element the ring belongs to, -1 for none
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 0.0f}; ///< red, green, blue, alpha, 0..1
    float dashOn = 4.0f;
    float dashOff = 3.0f;
    float outset = 3.0f;
    bool visible = false;
    float x = 0.0f;
    float y = 0.0f;
    float cornerRadius = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float strokeWidth = 2.0f;
    int shape = 0; ///< 0 rounded rectangle, 2 bracket open on the left, else a straight line
    std::array<float, 6> transform{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}; ///< m00 m01 m02 m10 m11 m12

    /** Every field equal, floats compared as floats (a NaN never equals). */
    bool operator==(const KivFocusRingData&) const = default;
};

/** Base of an element that can show the focus ring: it keeps its ring description shared, so the
    timer can hand the very object to the render frame. */
class KivFocusRingElement
{
  public:
    virtual ~KivFocusRingElement() = default;
    std::shared_ptr<KivFocusRingData> focusRingData = std::make_shared<KivFocusRingData>();
};

class KivFocusRingParent : public KivComponent
{
  public:
    /** Holds the description the render frame last handed over; draws it on the render thread. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivFocusRingParent* owner) : PainterBase(owner, 0) {}
        /** Draws nothing while data.visible is clear. */
        void skPaint(gfx::Canvas*) override {}

        float phase = 0.0f;
        KivFocusRingData data; ///< written by the render frame before it rasterises the scaffold
    };

    /** Takes no clicks and no keyboard focus. */
    KivFocusRingParent();

    /** The per-tick update: with a pending description, a raised changed flag or force, marks the
        scaffold dirty, clears changed and returns true; else false. */
    bool update(bool force) override;

    bool changed = false;
    ZYLAtomicSharedPtr<KivFocusRingData> pending; ///< written by the timer, read by update and the frame
    KivFocusRingData current;                     ///< what the painter was last given (render thread)
    std::shared_ptr<Painter> painter;
};

/** The framework's tooltip window, letting mouse hits through within 12 units of its edges. */
class KivTooltipWindow : public TooltipWindow
{
  public:
    KivTooltipWindow(Component* parent, int delayMs) : TooltipWindow(parent, delayMs) {}
    bool hitTest(int x, int y) override;
};

} // namespace juce
