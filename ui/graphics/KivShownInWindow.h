// Whether a component shows in its window, read from the component tree alone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** Whether component and every parent are visible and the top one is on the desktop: the
    framework's isShowing without its question to the window system whether the window is
    minimised, a round trip to the X server on every call (the editor's tick asks for many
    containers every 16 ms). Message thread. */
inline bool isShownInWindow(const Component& component) noexcept
{
    const Component* c = &component;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return c->isVisible() && c->isOnDesktop();
}

} // namespace juce
