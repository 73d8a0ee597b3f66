// KivStrandedXEvents: reads the framework's display queue without I/O and hands waiting events to the
// event loop's handler for the connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/editor/KivStrandedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
// After the module: the event loop's internal header takes its declarations from it.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace KivStrandedXEvents
{

int dispatch()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
    }
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
            juce::X11Symbols::getInstance()->xConnectionNumber(display));
    return waiting;
}

} // namespace KivStrandedXEvents
