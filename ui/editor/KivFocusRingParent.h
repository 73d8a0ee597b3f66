// KivFocusRingParent: the one component that draws the keyboard-focus ring of the editor. The timer
// hands it the focused element's ring description (KivFocusRing::Data) and moves it over that
// element; the render frame passes the description to its painter when it changed.
#pragma once

#include "ui/controls/KivFocusRing.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <array>
#include <memory>

namespace juce
{

/** Whether two ring descriptions are the same, field by field (floats as floats: a NaN never
    equals). */
bool sameFocusRing(const KivFocusRing::Data& a, const KivFocusRing::Data& b) noexcept;

/** The ring description of a focusable element of the editor (a control, a range control), or null
    for any other component. */
std::shared_ptr<KivFocusRing::Data> focusRingDataOf(Component* component);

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
        KivFocusRing::Data data; ///< written by the render frame before it rasterises the scaffold
    };

    /** Takes no clicks and no keyboard focus. */
    KivFocusRingParent();

    /** The per-tick update: with a pending description, a raised changed flag or force, marks the
        scaffold dirty, clears changed and returns true; else false. */
    bool update(bool force) override;

    bool changed = false;
    ZYLAtomicSharedPtr<KivFocusRing::Data> pending; ///< written by the timer, read by update and the frame
    KivFocusRing::Data current;                     ///< what the painter was last given (render thread)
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
