// KivViewport: the visible-area rules, view positions, bar moves and the wheel.
#include "ui/editor/KivViewport.h"

#include <algorithm>
#include <cmath>

namespace juce
{

KivViewport::KivViewport()
{
    // The holder and the viewport itself let clicks through and only their children take them, so
    // a press beside the content reaches whatever lies behind the viewport.
    contentHolder.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(contentHolder);
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    addChildComponent(verticalBar);
    addChildComponent(horizontalBar);
    // Both bars share one handler, which tells them apart by the pointer they pass.
    verticalBar.movedSignal.connectWithArgs(&KivViewport::scrollBarMoved, this, ArgPlaceholder<1>(), ArgPlaceholder<2>());
    horizontalBar.movedSignal.connectWithArgs(&KivViewport::scrollBarMoved, this, ArgPlaceholder<1>(),
                                              ArgPlaceholder<2>());
    updateVisibleArea();
}

KivViewport::~KivViewport()
{
    // The content is shared and may outlive the viewport, so it must not keep a pointer to this
    // listener.
    if (content != nullptr)
    {
        content->removeComponentListener(this);
        contentHolder.removeChildComponent(content.get());
        content.reset();
    }
}

// Null is accepted and leaves the viewport empty; passing the current content again changes
// nothing, not even the scroll position.
void KivViewport::setViewedComponent(std::shared_ptr<Component> newContent)
{
    if (newContent == content)
        return;
    if (content != nullptr)
    {
        content->removeComponentListener(this);
        contentHolder.removeChildComponent(content.get());
        content.reset();
    }
    content = std::move(newContent);
    if (content != nullptr)
    {
        content->setVisible(true);
        contentHolder.addChildComponent(content.get());
        // Done before the listener is added, so this move starts no layout pass of its own; the
        // call at the end does one for the finished state. That call needs the listener in place,
        // because updateVisibleArea relies on it when it moves the content.
        setViewPosition(0, 0);
        content->addComponentListener(this);
    }
    updateVisibleArea();
}

void KivViewport::setScrollBarsShown(bool vertical, bool horizontal)
{
    showVerticalBar = vertical;
    showHorizontalBar = horizontal;
    updateVisibleArea();
}

// Takes the content offset to show at the top left and limits it so that no gap opens past the
// content's end. With a holder 300 wide and content 1000 wide, x = 900 gives left = -700 and x =
// -50 gives 0; content narrower than the holder stays at 0. Bars and lastVisibleArea follow
// through componentMovedOrResized.
void KivViewport::setViewPosition(int x, int y)
{
    if (content == nullptr)
        return;
    const int left = std::max(std::min(0, contentHolder.getWidth() - content->getWidth()), std::min(0, -x));
    const int top = std::max(std::min(0, contentHolder.getHeight() - content->getHeight()), std::min(0, -y));
    Point<int> position(left, top);
    // The limited position is in the holder's coordinates, but setTopLeftPosition takes the
    // position before the transform, so it is mapped back through the inverse.
    if (content->isTransformed())
    {
        auto transform = content->getTransform();
        const float determinant = transform.getDeterminant();
        if (std::abs(determinant) > 1.0e-6f)
            transform = transform.inverted();
        position = position.transformedBy(transform);
    }
    if (content->getPosition() != position)
        content->setTopLeftPosition(position);
}

void KivViewport::updateVisibleArea()
{
    constexpr int t = KivScrollBar::thickness;
    const int w = getWidth();
    const int h = getHeight();
    // Leaves at least one pixel for the content once a bar has taken its thickness.
    const bool canShowBars = w > t && h > t;
    const bool canShowHorizontal = canShowBars && showHorizontalBar;
    const bool canShowVertical = canShowBars && showVerticalBar;

    Rectangle<int> area(0, 0, w, h);
    bool horizontalNeeded = false;
    bool verticalNeeded = false;
    if (content != nullptr && !area.contains(content->getBounds()))
    {
        const auto bounds = content->getBounds();
        horizontalNeeded = canShowHorizontal && (bounds.getX() < 0 || bounds.getRight() > w);
        verticalNeeded = canShowVertical && (bounds.getY() < 0 || bounds.getBottom() > h);
        if (verticalNeeded)
            area.setWidth(w - t);
        if (horizontalNeeded)
            area.setHeight(h - t);
        // One bar's thickness can make the other necessary. With t = 10, a 200 x 200 viewport and
        // content of 195 x 300 at 0, 0, the height calls for the vertical bar; the width left is
        // 190, less than 195, so the horizontal bar is needed too.
        if (!area.contains(bounds))
        {
            if (!horizontalNeeded && canShowHorizontal && bounds.getRight() > area.getWidth())
            {
                horizontalNeeded = true;
                area.setHeight(h - t);
            }
            if (!verticalNeeded && canShowVertical && bounds.getBottom() > area.getHeight())
            {
                verticalNeeded = true;
                area.setWidth(w - t);
            }
        }
    }
    contentHolder.setBounds(area);

    const auto contentBounds = content != nullptr ? content->getBoundsInParent() : Rectangle<int>();
    Point<int> origin = -contentBounds.getPosition();
    {
        // The bars take their ranges from this pass; it places the content itself at the end.
        const ScopedValueSetter<bool> layingOut(mLayingOut, true);
        horizontalBar.setBounds(0, area.getHeight(), area.getWidth(), t);
        horizontalBar.setRangeLimits(0.0, double(std::max(contentBounds.getWidth(), 0)));
        horizontalBar.setCurrentRange(double(origin.x), double(origin.x + area.getWidth()));
        horizontalBar.setSingleStepSize(KivScrollBar::stepPixels);
        verticalBar.setBounds(area.getWidth(), 0, t, area.getHeight());
        verticalBar.setRangeLimits(0.0, double(std::max(contentBounds.getHeight(), 0)));
        verticalBar.setCurrentRange(double(origin.y), double(origin.y + area.getHeight()));
        verticalBar.setSingleStepSize(KivScrollBar::stepPixels);
    }
    // An axis that may have a bar but needs none returns to 0: content that fits but sits at x =
    // 20 is moved back. Where bars are not allowed, the offset is kept here.
    if (canShowHorizontal && !horizontalNeeded)
        origin.x = 0;
    if (canShowVertical && !verticalNeeded)
        origin.y = 0;
    horizontalBar.setVisible(horizontalNeeded);
    verticalBar.setVisible(verticalNeeded);

    if (content != nullptr && content->getPosition() != -origin)
    {
        // The move brings the viewport back here through componentMovedOrResized.
        content->setTopLeftPosition(-origin);
        // The nested pass has already stored lastVisibleArea, and going on would overwrite it with
        // this pass's older values.
        return;
    }
    const Rectangle<int> visible(origin.x, origin.y, std::min(contentBounds.getWidth() - origin.x, area.getWidth()),
                                 std::min(contentBounds.getHeight() - origin.y, area.getHeight()));
    if (visible != lastVisibleArea)
        lastVisibleArea = visible;
    // Applies the limits for the holder's new size. If content 1000 wide is at offset 800 and the
    // area grows from 200 to 300, left becomes -700, and that move starts another pass.
    if (content != nullptr)
        setViewPosition(roundToInt(horizontalBar.getVisibleStart()), lastVisibleArea.getY());
}

void KivViewport::scrollBarMoved(KivScrollBar* bar, double start)
{
    // Ranges set during a layout pass must not scroll the content halfway through it.
    if (mLayingOut || content == nullptr)
        return;
    const int p = int(std::round(start));
    if (bar == &horizontalBar)
        setViewPosition(p, lastVisibleArea.getY());
    else if (bar == &verticalBar)
        setViewPosition(lastVisibleArea.getX(), p);
}

void KivViewport::mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown())
        return Component::mouseWheelMove(e, wheel);
    const bool horizontalShown = horizontalBar.isVisible();
    const bool verticalShown = verticalBar.isVisible();
    if (!horizontalShown && !verticalShown)
        return Component::mouseWheelMove(e, wheel);

    // A nonzero delta moves at least one pixel, so slow wheels and trackpads still scroll: a
    // product of 0.2 gives 1, -0.2 gives -1 and 2.6 gives 3.
    const auto pixels = [](float d)
    {
        if (d == 0.0f)
            return 0;
        const double moved = double(d) * wheelPixelsPerUnit;
        return int(std::round(d < 0.0f ? std::min(moved, -1.0) : std::max(moved, 1.0)));
    };
    const int dx = pixels(wheel.deltaX);
    const int dy = pixels(wheel.deltaY);
    int x = lastVisibleArea.getX();
    int y = lastVisibleArea.getY();
    // Diagonal movement needs both deltas and both bars. Otherwise a horizontal delta comes first,
    // and a vertical one scrolls sideways when shift is held or only the horizontal bar is shown.
    // Events that fit no case go on to the base class.
    if (dx != 0 && dy != 0 && horizontalShown && verticalShown)
    {
        x -= dx;
        y -= dy;
    }
    else if (horizontalShown && dx != 0)
        x -= dx;
    else if (horizontalShown && (e.mods.isShiftDown() || !verticalShown))
    {
        if (dy == 0)
            return Component::mouseWheelMove(e, wheel);
        x -= dy;
    }
    else if (verticalShown && dy != 0)
        y -= dy;
    else
        return Component::mouseWheelMove(e, wheel);
    // The event counts as used even when the limits leave the content where it was, so the parent
    // does not scroll at the end of the range.
    setViewPosition(x, y);
}

void KivViewport::resized()
{
    updateVisibleArea();
}

void KivViewport::componentMovedOrResized(Component& component, bool, bool)
{
    if (&component == content.get())
        updateVisibleArea();
}

} // namespace juce
