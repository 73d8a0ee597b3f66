// KivFocusRingParent and KivTooltipWindow.
#include "ui/editor/KivFocusRingParent.h"

namespace juce
{

KivFocusRingParent::KivFocusRingParent() : painter(std::make_shared<Painter>(this))
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setPainter(painter);
}

bool KivFocusRingParent::update(bool force)
{
    if (pending.load() != nullptr || changed || force)
    {
        skiaRepaint();
        changed = false;
        return true;
    }
    return false;
}

bool KivTooltipWindow::hitTest(int x, int y)
{
    const int right = getWidth() >= 25 ? getWidth() - 12 : 12;
    const int bottom = getHeight() >= 25 ? getHeight() - 12 : 12;
    if (x < 12 || y < 12 || x >= right || y >= bottom)
        return false;
    return TooltipWindow::hitTest(x, y);
}

} // namespace juce
