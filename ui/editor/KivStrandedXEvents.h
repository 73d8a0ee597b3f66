// KivStrandedXEvents: runs the framework's X event handler for events that wait in Xlib's queue while
// the display connection looks idle.
#pragma once

namespace KivStrandedXEvents
{

/** The framework handles X events when its display connection becomes readable. An Xlib call on
    another thread (the OpenGL context's buffer swap waits for replies) can read events off the
    connection into Xlib's queue, after which the connection is not readable and those events wait
    for the next one to arrive: a pointer that left the window leaves a hover mark, a click opens no
    menu. When the queue holds events, this runs the handler now and returns how many were waiting
    (0 without an X display). Message thread. */
int dispatch();

} // namespace KivStrandedXEvents
