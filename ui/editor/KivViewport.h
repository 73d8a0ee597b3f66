// KivViewport: shows part of a larger component and scrolls it with the wheel and two painted scroll
// bars of 8 pixels on the right and at the bottom, which hide while the content fits.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/editor/KivScrollBar.h"
#include "ui/graphics/KivSkiaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{

/** Message thread only. The viewport takes no clicks itself; its children (the bars and, through the
    content holder, the content) do. It shares the content with whoever supplied it. */
class KivViewport : public KivSkiaComponent, public KivSignals::Trackable, public ComponentListener
{
  public:
    /** One wheel unit scrolls 14 steps of 16 pixels. */
    static constexpr double wheelPixelsPerUnit = 14.0 * KivScrollBar::stepPixels;

    KivViewport();
    ~KivViewport() override;

    /** Replaces the content (nothing when it is the current one): the new one is shown from its top
        left and followed as it moves or changes size. */
    void setViewedComponent(std::shared_ptr<Component> newContent);
    Component* getViewedComponent() const noexcept { return content.get(); }
    /** Which bars may show at all; the visible area is computed again. */
    void setScrollBarsShown(bool vertical, bool horizontal);
    /** Puts content's point (x, y) at the holder's top left, as far as the content reaches. */
    void setViewPosition(int x, int y);
    /** The part of the content shown, in the content's coordinates. */
    Rectangle<int> getViewArea() const noexcept { return lastVisibleArea; }

    /** Lays out the holder and the bars from the content's bounds and places the content. */
    void updateVisibleArea();
    /** A bar's visible range moved to start: the content follows on that bar's axis. */
    void scrollBarMoved(KivScrollBar* bar, double start);

    void mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel) override;
    void resized() override;
    void componentMovedOrResized(Component& component, bool wasMoved, bool wasResized) override;

    KivScrollBar verticalBar{true};
    KivScrollBar horizontalBar{false};
    Component contentHolder;
    std::shared_ptr<Component> content;
    Rectangle<int> lastVisibleArea;
    bool showHorizontalBar = true;
    bool showVerticalBar = true;

  private:
    /** Set while the bars take their ranges from the layout: their moves are the layout's own. */
    bool mLayingOut = false;
};

} // namespace juce
