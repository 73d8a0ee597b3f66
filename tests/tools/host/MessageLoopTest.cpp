// The host tool's message loop delivers X events that an Xlib call outside the event handler read off
// the framework's display connection: the embedded LV2 view's container stayed at 1 x 1 and showed
// nothing when the events that would size it waited in Xlib's queue.
#include <gtest/gtest.h>
// The framework's X declarations, after the test framework (X's macros clash with its names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoopWait.h"
#include "tools/gltest/GLTestWindow.h"
#include "tools/host/MessageLoop.h"
#include "ui/editor/KivStrandedXEvents.h"

#include <functional>

using namespace juce;

namespace
{
/** Resizes window through a display connection of its own, as another program (or a plug-in with a
    framework copy of its own) resizes a window the host watches, and waits until the server did. */
void resizeFromAnotherConnection(::Window window, int width, int height)
{
    ::Display* other = ::XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    ::XResizeWindow(other, window, unsigned(width), unsigned(height));
    ::XSync(other, False);
    ::XCloseDisplay(other);
}

/** A reply awaited on the framework's connection outside its event handler (as a host looks up a
    window's attributes while it follows a view's size): the events sent before it, the resize's
    ConfigureNotify among them, are read into Xlib's queue and the connection has nothing left. */
void roundTripOnFrameworkConnection()
{
    auto* display = XWindowSystem::getInstance()->getDisplay();
    XWindowSystemUtilities::ScopedXLock lock;
    ::XSync(display, False);
}

/** Events in Xlib's queue of the framework's connection, read nothing more. */
int eventsInXlibsQueue()
{
    XWindowSystemUtilities::ScopedXLock lock;
    return ::XEventsQueued(XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}
} // namespace

TEST(HostMessageLoop, EventsReadIntoXlibsQueueOutsideTheHandlerAreDelivered)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;

    const struct
    {
        const char* loop;
        std::function<void()> run;
    } loops[] = {
        {"runMessagesFor", [] { quandrel::host::runMessagesFor(std::chrono::milliseconds(300)); }},
        {"runMessagesUntilQuiet",
         [] {
             quandrel::host::runMessagesUntilQuiet(std::chrono::milliseconds(100),
                                                   std::chrono::milliseconds(300));
         }},
        {"deliverPendingMessages", [] { quandrel::host::deliverPendingMessages(); }},
    };
    for (const auto& loop : loops)
    {
        SCOPED_TRACE(loop.loop);
        // A window that is not shown: it paints nothing, so no traffic of its own wakes the loop.
        Component window;
        window.setBounds(0, 0, 120, 80);
        window.addToDesktop(ComponentPeer::windowIsTemporary);
        // The window's own start-up traffic is handled first.
        quandrel::test::runMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
        KivStrandedXEvents::dispatch();
        ASSERT_EQ(KivStrandedXEvents::dispatch(), 0);
        ASSERT_EQ(window.getWidth(), 120);

        resizeFromAnotherConnection(::Window(window.getWindowHandle()), 200, 150);
        roundTripOnFrameworkConnection();
        ASSERT_GT(eventsInXlibsQueue(), 0);
        loop.run();
        EXPECT_EQ(window.getWidth(), 200);
        EXPECT_EQ(window.getHeight(), 150);
    }
}
