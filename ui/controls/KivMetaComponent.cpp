// KivMetaComponent and KivGenericForm: owned children, their updates and repaints, and form rows.
#include "ui/controls/KivMetaComponent.h"

#include "ui/graphics/KivShownInWindow.h"

namespace juce
{

KivMetaComponent::~KivMetaComponent()
{
    // The framework children are the owned ones (or rows the form keeps): detach them before they
    // are released, so none is destroyed while still listed as a child.
    removeAllChildren();
    mChildren.clear();
}

void KivMetaComponent::resized()
{
    for (auto* child : getChildren())
        child->resized();
}

bool KivMetaComponent::update(bool force)
{
    if (!force && !juce::isShownInWindow(*this))
        return false;
    bool changed = false;
    for (const auto& child : mChildren)
        changed = child->update(false) || changed;
    return changed;
}

void KivMetaComponent::addKivComponent(std::shared_ptr<KivComponent> component, bool visible)
{
    if (component == nullptr)
        return;
    mChildren.push_back(component);
    if (visible)
        component->setVisible(true);
    addChildComponent(component.get(), -1);
}

void KivMetaComponent::skiaRepaintChildren()
{
    for (const auto& child : mChildren)
    {
        if (auto* container = dynamic_cast<KivMetaComponent*>(child.get()))
            container->skiaRepaintChildren();
        else
            child->skiaRepaint();
    }
    skiaRepaint();
}

void KivGenericForm::addComponents(std::vector<std::shared_ptr<Component>> rows)
{
    while (getNumChildComponents() > 0)
        removeChildComponent(getNumChildComponents() - 1);
    // The earlier rows are no longer children, so they are no longer updated or repainted either.
    mChildren.clear();
    while (!mRows.empty())
        mRows.pop_back();
    mRows = std::move(rows);
    for (const auto& row : mRows)
    {
        if (row == nullptr)
            continue;
        if (auto painted = std::dynamic_pointer_cast<KivComponent>(row))
            addKivComponent(std::move(painted), true);
        else
        {
            row->setVisible(true);
            addChildComponent(row.get(), -1);
        }
    }
    skiaRepaintChildren();
}

} // namespace juce
