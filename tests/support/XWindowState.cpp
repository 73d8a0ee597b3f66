#include "support/XWindowState.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace quandrel::test
{
namespace
{
/** One connection of the tests' own for the process. */
Display* display()
{
    static Display* const opened = XOpenDisplay(nullptr);
    return opened;
}
} // namespace

bool isViewableOnDisplay(void* nativeHandle)
{
    // The window's owner is this process, so the window outlives every question asked while its
    // component lives.
    auto* const display = quandrel::test::display();
    if (display == nullptr || nativeHandle == nullptr)
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, Window(reinterpret_cast<std::uintptr_t>(nativeHandle)), &attributes) ==
        0)
        return false;
    return attributes.map_state == IsViewable;
}

bool warpPointerOnDisplay(int x, int y)
{
    auto* const display = quandrel::test::display();
    if (display == nullptr)
        return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
    return true;
}

bool parkPointerOnDisplay()
{
    auto* const display = quandrel::test::display();
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    return warpPointerOnDisplay(DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1);
}

} // namespace quandrel::test
