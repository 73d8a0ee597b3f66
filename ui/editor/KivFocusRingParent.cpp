// KivFocusRingParent and KivTooltipWindow.
#include "ui/editor/KivFocusRingParent.h"

#include "ui/controls/KivControl.h"
#include "ui/controls/KivRangeControl.h"

namespace juce
{

bool sameFocusRing(const KivFocusRing::Data& a, const KivFocusRing::Data& b) noexcept
{
    return a.parameterIndex == b.parameterIndex && a.colour == b.colour && a.dash == b.dash && a.gap == b.gap
           && a.outset == b.outset && a.visible == b.visible && a.position == b.position
           && a.cornerRadius == b.cornerRadius && a.size == b.size && a.strokeWidth == b.strokeWidth
           && a.shape == b.shape && a.transform == b.transform;
}

std::shared_ptr<KivFocusRing::Data> focusRingDataOf(Component* component)
{
    if (auto* control = dynamic_cast<KivControl*>(component))
        return control->mFocusRing;
    if (auto* range = dynamic_cast<KivRangeControl*>(component))
        return range->mFocusRing;
    return nullptr;
}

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
