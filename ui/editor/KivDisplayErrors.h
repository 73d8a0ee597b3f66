// KivDisplayErrors: keeps the X server's error replies on the plug-in's display connections away from
// Xlib's process-wide error handler, which belongs to the host.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace KivDisplayErrors
{

/** Xlib hands an error reply to one handler per process, whichever connection it came on. In a
    plug-in that handler is the host's: GTK2's, and Xlib's default one while GTK3 holds no trap, end
    the process on any error they did not expect. A request of the plug-in's can fail through no fault
    of its own: a window manager unmaps the host's window between the framework's check that the
    editor's window can be seen and its focus request (BadMatch), a host destroys its window while the
    editor still writes to it (BadWindow). From this call on, every error that arrives on the display
    is counted and dropped before Xlib reaches the process-wide handler, which is never replaced and so
    stays the host's throughout. A second call for the same display does nothing; the display forgets
    the setting when it is closed. Any thread. */
void keepFromProcessHandler(_XDisplay* display);

/** The same for the framework's display connection, on which the editor's windows live; nothing
    without one. Message thread. */
void keepFrameworkDisplayFromProcessHandler();

/** How many errors were dropped on the display since it was kept (0 for a display never kept). */
std::uint64_t dropped(_XDisplay* display);

} // namespace KivDisplayErrors
