// Events that wait in Xlib's queue of the framework's display, with nothing left to read on the
// connection, reach their windows when the editor's tick hands them over.
#include <gtest/gtest.h>
// The test itself puts events into the queue: the framework's X declarations, after the test
// framework (X's macros clash with its names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoopWait.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/editor/KivStrandedXEvents.h"

using namespace juce;

namespace
{
/** A desktop window that counts the window manager's requests to close it. */
struct CloseRequests : Component
{
    void userTriedToCloseWindow() override { ++requests; }
    int requests = 0;
};

/** A window manager's close request for window, put straight into Xlib's queue: as when another
    thread's Xlib call read it off the connection, nothing is left to read there. */
void strandCloseRequest(::Window window)
{
    auto* windowSystem = XWindowSystem::getInstance();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = windowSystem->getDisplay();
    event.xclient.window = window;
    event.xclient.message_type = windowSystem->getAtoms().protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        long(windowSystem->getAtoms().protocolList[XWindowSystemUtilities::Atoms::DELETE_WINDOW]);
    XWindowSystemUtilities::ScopedXLock lock;
    ::XPutBackEvent(windowSystem->getDisplay(), &event);
}
} // namespace

TEST(KivStrandedXEvents, WaitingEventsReachTheirWindowOnceAndAnEmptyQueueDoesNothing)
{
    if (!quandrel::gltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ScopedJuceInitialiser_GUI framework;
    CloseRequests window;
    window.setSize(120, 80);
    window.addToDesktop(ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    // The window's own start-up traffic is handled first.
    quandrel::test::runMessagesUntil([] { return false; }, std::chrono::milliseconds(200));
    KivStrandedXEvents::dispatch();
    ASSERT_EQ(KivStrandedXEvents::dispatch(), 0);

    strandCloseRequest(::Window(window.getWindowHandle()));
    strandCloseRequest(::Window(window.getWindowHandle()));
    EXPECT_EQ(window.requests, 0);
    EXPECT_EQ(KivStrandedXEvents::dispatch(), 2);
    EXPECT_EQ(window.requests, 2);
    EXPECT_EQ(KivStrandedXEvents::dispatch(), 0);
    EXPECT_EQ(window.requests, 2);
}
