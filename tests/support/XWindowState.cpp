#include "support/XWindowState.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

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

int topLevelWindowsOfClient(void* nativeHandle)
{
    auto* const display = quandrel::test::display();
    if (display == nullptr || nativeHandle == nullptr)
        return -1;
    // The server hands every connection its own range of resource IDs: the IDs' bits outside the
    // mask, the same for every connection, name the connection.
    const XID mask = display->resource_mask;
    const XID client = XID(reinterpret_cast<std::uintptr_t>(nativeHandle)) & ~mask;
    XSync(display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n) == 0)
        return -1;
    int count = 0;
    for (unsigned int i = 0; i < n; ++i)
        count += (children[i] & ~mask) == client;
    if (children != nullptr)
        XFree(children);
    return count;
}

bool focusIsWithin(void* nativeHandle)
{
    auto* const display = quandrel::test::display();
    if (display == nullptr || nativeHandle == nullptr)
        return false;
    const auto window = Window(reinterpret_cast<std::uintptr_t>(nativeHandle));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot name no window; the walk ends at the root, whose parent is none.
    while (focus != None && focus != PointerRoot)
    {
        if (focus == window)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &n) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        focus = parent;
    }
    return false;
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
