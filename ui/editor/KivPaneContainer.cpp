// KivPaneContainer: the editor's containers.
#include "ui/editor/KivPaneContainer.h"

namespace juce
{

KivPaneContainer::KivPaneContainer()
{
    setInterceptsMouseClicks(false, true);
    setOpaque(false);
}

void KivPaneContainer::addKivComponent(std::shared_ptr<KivComponent> child, bool show)
{
    if (child == nullptr)
        return;
    // The component tree keeps a plain pointer, so this shared one keeps the child alive.
    owned.push_back(child);
    child->setVisible(show);
    addChildComponent(child.get());
}

void KivPaneContainer::enablementChanged()
{
    setInterceptsMouseClicks(false, isEnabled());
    enablementSignal();
}

bool KivPaneContainer::update(bool force)
{
    if (!force && !isShowing())
        return false;
    bool any = false;
    // The child's update stands left of the ||, so one that returned true never keeps later
    // children from being ticked.
    for (auto* child : getChildren())
        if (auto* kiv = dynamic_cast<KivComponent*>(child))
            any = kiv->update(force) || any;
    return any;
}

} // namespace juce
