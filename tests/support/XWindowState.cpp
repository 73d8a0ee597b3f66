#include "support/XWindowState.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace quandrel::test
{

bool isViewableOnDisplay(void* nativeHandle)
{
    // One connection for the process: the window's owner is this process, so the window outlives
    // every question asked while its component lives.
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr || nativeHandle == nullptr)
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, Window(reinterpret_cast<std::uintptr_t>(nativeHandle)), &attributes) ==
        0)
        return false;
    return attributes.map_state == IsViewable;
}

} // namespace quandrel::test
