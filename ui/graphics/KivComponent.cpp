// KivComponent: click hand-over, enablement and the per-frame tick.
#include "ui/graphics/KivComponent.h"

namespace juce
{

void KivComponent::mouseDown(const MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown(e);
}

void KivComponent::enablementChanged()
{
    // isEnabled() is false when this component or any ancestor carries the disabled flag.
    const bool enabled = isEnabled();
    setInterceptsMouseClicks(enabled, enabled);
    enablementSignal();
}

bool KivComponent::update(bool)
{
    return false;
}

} // namespace juce
