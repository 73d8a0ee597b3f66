// KivFocusRingParent: the one component that draws the keyboard-focus ring of the editor. The timer
// hands it the focused element's ring description (KivFocusRing::Data) and moves it over that
// element; the render frame passes the description to its painter when it changed.
#pragma once

#include "ui/controls/KivFocusRing.h"
#include "ui/graphics/KivComponent.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"
#include "platform/canvas/Drawing2D.h"

#include <array>
#include <memory>

namespace juce
{

/** Whether two ring descriptions are the same (KivFocusRing::Data's equality). */
bool sameFocusRing(const KivFocusRing::Data& a, const KivFocusRing::Data& b) noexcept;

/** The ring description of a focusable element of the editor (a control, a range control), or null
    for any other component. */
std::shared_ptr<KivFocusRing::Data> focusRingDataOf(Component* component);

class KivFocusRingParent : public KivComponent
{
  public:
    /** The owner lies this far beyond the focused element on every side (editor units). */
    static constexpr float margin = 8.0f;
    /** Share of the colour's alpha the ring is stroked with. */
    static constexpr float alphaFactor = 0.65f;
    /** Fraction of a dash period the dashes move forward per paint: one period every 90 paints. */
    static constexpr float phaseStep = 0.011111112f;

    /** Holds the description the render frame last handed over; draws it on the render thread. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        explicit Painter(KivFocusRingParent* owner) : PainterBase(owner, 0) {}
        /** Draws the ring of data, its dashes one step further along than last time; draws nothing
            and keeps the phase while data.visible is clear. Render thread (or the framework's
            painting once OpenGL failed). */
        void skPaint(gfx::Canvas* canvas) override;

        float phase = 0.0f; ///< 0 down towards -1: how far the dashes have moved, in periods
        KivFocusRing::Data data; ///< written by the render frame before it rasterises the scaffold
    };

    /** The ring's outline for a description, in the element's coordinates (before its transform):
        shape 0 the rectangle grown by the outset with its corner radius grown alike, clockwise;
        shape 2 a bracket around the top, right and bottom sides, open on the left; any other shape
        the line from the rectangle's top left to its bottom right. */
    static gfx::Path ringPath(const KivFocusRing::Data& data);

    /** Dashes scaled so that a whole number of periods fits a path of the given length, at a phase
        in periods (0..-1). Null, so the ring is drawn solid, when not even one period fits (the
        path is shorter than half a period) or the lengths cannot make a pattern. */
    static std::shared_ptr<const gfx::PathEffect> fittedDashes(float pathLength, float dash, float gap,
                                                               float phase);

    /** The stroke colour: the description's colour with its alpha times alphaFactor, in 8 bits. */
    static gfx::Color strokeColour(const std::array<float, 4>& colour) noexcept;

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
