// Whether the X server shows a window: the framework counts a window as showing once it asked for it
// to be mapped, but a pointer sent through the server reaches it only once the server mapped it.
#pragma once

namespace quandrel::test
{

/** True when the X window of the native handle is mapped and viewable on the display DISPLAY names,
    as seen through a connection of its own. */
bool isViewableOnDisplay(void* nativeHandle);

} // namespace quandrel::test
