// KivKeyboardFocusKeeper: who holds the keys of the window, and the framework's window focus
// handling undone where it takes them from that component.
#include "ui/controls/KivKeyboardFocusKeeper.h"

namespace juce
{

KivKeyboardFocusKeeper::KivKeyboardFocusKeeper(Component& window) : mWindow(window) {}

KivKeyboardFocusKeeper* KivKeyboardFocusKeeper::of(Component& component)
{
    if (auto* keeper = dynamic_cast<KivKeyboardFocusKeeper*>(&component))
        return keeper;
    return component.findParentComponentOfClass<KivKeyboardFocusKeeper>();
}

void KivKeyboardFocusKeeper::give(Component& from, Component* target)
{
    // A target that holds the keys already reported them when it took them.
    auto* keeper = of(from);
    if (keeper != nullptr && (target == nullptr || !target->hasKeyboardFocus(false)))
    {
        keeper->mHolder = target;
        keeper->mHolderReports = false;
        keeper->mNoHolder = target == nullptr;
    }
    if (target != nullptr)
        target->grabKeyboardFocus();
    else
        Component::unfocusAllComponents();
}

void KivKeyboardFocusKeeper::focusGainedBy(Component& component, Component::FocusChangeType cause)
{
    if (!mMoving && cause == Component::focusChangedDirectly && isWindowsGiveBack(component))
    {
        const ScopedValueSetter<bool> moving(mMoving, true);
        if (mNoHolder)
            Component::unfocusAllComponents();
        else
            mHolder->grabKeyboardFocus();
        return;
    }
    mHolder = &component;
    mHolderReports = true;
    mNoHolder = false;
}

void KivKeyboardFocusKeeper::focusLostBy(Component&, Component::FocusChangeType cause)
{
    if (auto* focused = Component::getCurrentlyFocusedComponent())
    {
        // Taken by another component; a reporting one says so next.
        mHolder = focused;
        mHolderReports = false;
        mNoHolder = false;
    }
    else if (cause != Component::focusChangedByMouseClick && !mNoHolder)
    {
        // Taken from every component by something that did not say why (a component hidden).
        // The framework's window focus loss (a "mouse click" without a component taking them) leaves
        // the holder as it is.
        mHolder = nullptr;
        mHolderReports = false;
    }
}

void KivKeyboardFocusKeeper::focusLeftWindow(Component::FocusChangeType cause)
{
    // The framework takes the keys from the window's component, as a mouse click and to no
    // component, only when the window lost the window focus.
    if (mMoving || cause != Component::focusChangedByMouseClick ||
        Component::getCurrentlyFocusedComponent() != nullptr)
        return;
    auto* peer = mWindow.getPeer();
    if (peer == nullptr)
        return;
    // The framework gives the window focus back to the component it took the keys from; a window
    // focus it gave nobody (that component cannot take it) would go through its default instead, and
    // take the window focus from the host's window.
    auto* taken = peer->getLastFocusedSubcomponent();
    if (taken == &peer->getComponent() || !takesKeys(*taken) || !hostKeepsWindowFocus())
        return;
    const ScopedValueSetter<bool> moving(mMoving, true);
    peer->handleFocusGain();
}

bool KivKeyboardFocusKeeper::isWindowsGiveBack(const Component& component) const
{
    auto* peer = mWindow.getPeer();
    if (peer == nullptr || peer->getLastFocusedSubcomponent() != &component)
        return false;
    if (mNoHolder)
        return true;
    return mHolder != nullptr && mHolder != &component && mHolderReports && takesKeys(*mHolder);
}

bool KivKeyboardFocusKeeper::takesKeys(const Component& c) const
{
    return (&c == &mWindow || mWindow.isParentOf(&c)) && c.isShowing() && c.isEnabled() &&
           c.getWantsKeyboardFocus();
}

} // namespace juce
