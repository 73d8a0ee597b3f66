// KivScrollBar: the painted scroll bar of KivViewport: a visible range inside a total range, a thumb
// that can be dragged, paging presses in the track and the wheel, drawn from one 16-byte record that
// crosses to the render thread as a single atomic value.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/graphics/KivComponent.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{

/** Message thread, except the painter's skPaint (render thread), which reads only its record, its
    hover flag and the scaffold's palette and size. A bar hides itself while everything is visible,
    whatever its owner asked for with setVisible. */
class KivScrollBar : public KivComponent
{
  public:
    /** What the painter draws from, published whole: track length, thumb start and size along the
        bar, and twice the bar's thickness, in pixels. */
    struct alignas(16) Record
    {
        std::int32_t trackLength = 0;
        std::int32_t thumbStart = 0;
        std::int32_t thumbSize = 0;
        std::int32_t doubleThickness = 0;
    };

    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        Painter(KivSkiaComponent* component, bool vertical);
        /** The track line and the rounded thumb; nothing for an empty track. */
        void skPaint(gfx::Canvas* canvas) override;
        /** The thumb colour under the pointer: red, green and blue a fifth of the way to white
            (255 - 0.8 x (255 - v)), alpha kept. */
        static Colour hoveredThumb(Colour thumb);

        void publish(Record r) noexcept { record.store(r, std::memory_order_release); }
        Record read() const noexcept { return record.load(std::memory_order_acquire); }

        const bool vertical;
        std::atomic<bool> hover{false};

      private:
        std::atomic<Record> record{};
    };

    /** Bars and their step, in pixels. */
    static constexpr int thickness = 8;
    static constexpr double stepPixels = 16.0;

    explicit KivScrollBar(bool vertical);
    ~KivScrollBar() override;

    /** The scrollable range; a different one re-applies the visible range and moves the thumb. */
    void setRangeLimits(double start, double end);
    /** Moves the range (keeping its length) inside the total range, or makes it the total range when
        it is not shorter; emits movedSignal with the new start when it changed. */
    void setCurrentRange(double start, double end);
    void setSingleStepSize(double step) noexcept { singleStepSize = step; }
    /** The thumb from the ranges, and whether the bar shows. */
    void updateThumbPosition();
    /** The owner's wish; the bar shows only when it also has something to scroll. */
    void setVisible(bool shouldBeVisible) override;

    void mouseMove(const MouseEvent& e) override;
    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    using KivComponent::mouseExit;
    /** Pages once before or after the thumb, or starts a drag on it. */
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    /** Ten steps per wheel unit, at least one step for any movement. */
    void mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel) override;
    void resized() override;

    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }
    double getTotalStart() const noexcept { return totalStart; }
    double getTotalEnd() const noexcept { return totalEnd; }
    bool isVertical() const noexcept { return vertical; }

    KivSignals::Signal<void(KivScrollBar*, double)> movedSignal;
    std::shared_ptr<Painter> painter;

    double totalStart = 0.0, totalEnd = 1.0;
    double visibleStart = 0.0, visibleEnd = 1.0;
    double singleStepSize = 0.1;
    double dragStartRange = 0.0;
    int dragStartMousePos = 0, lastMousePos = 0;
    int thumbAreaStart = 0, thumbAreaSize = 0;
    int thumbStart = 0, thumbSize = 0;
    const bool vertical;
    bool isDraggingThumb = false;
    bool userVisible = false;

  private:
    int thinSide() const noexcept { return std::min(getWidth(), getHeight()); }
    int along(const MouseEvent& e) const noexcept { return vertical ? e.y : e.x; }
    bool hasSomethingToScroll() const noexcept;
    void publishRecord();
    void setHover(bool over);
};

} // namespace juce
