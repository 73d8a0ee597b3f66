// Whether the X server shows a window (the framework counts a window as showing once it asked for it
// to be mapped, but a pointer sent through the server reaches it only once the server mapped it), and
// the server's real pointer moved.
#pragma once

namespace quandrel::test
{

/** True when the X window of the native handle is mapped and viewable on the display DISPLAY names,
    as seen through a connection of its own. */
bool isViewableOnDisplay(void* nativeHandle);

/** The display's top-level windows made through the same connection as the window of the native
    handle: on a shared display other programs and test processes put windows of their own there. */
int topLevelWindowsOfClient(void* nativeHandle);

/** True when the display's keyboard focus lies in the X window of the native handle or in a window
    inside it, as seen through a connection of its own. */
bool focusIsWithin(void* nativeHandle);

/** Moves the display's real pointer to a point of the screen and returns once the server has done
    so; false without a display. */
bool warpPointerOnDisplay(int x, int y);

/** Rests the display's real pointer in the screen's bottom right corner, away from the windows and
    menus tests open near the top left. The framework's menus read the real pointer as well as the
    events a test sends them: a pointer an earlier test left where a menu opens would make the menu
    take a click sent elsewhere as its own, or move its highlight. */
bool parkPointerOnDisplay();

} // namespace quandrel::test
