// The host tool's turn of the framework's message loop, run the way a host's toolkit runs its own:
// X events already read off the display connection are handled before the loop waits on it.
#pragma once

#include <chrono>

namespace quandrel::host
{

/** Delivers the X events that wait in Xlib's queue of the framework's display, else one pending
    message; with none of either, waits for one unless returnIfNone. Returns whether anything was
    delivered. The framework's loop waits only for its connection to become readable, but any Xlib
    call that waits for a reply (a window's attributes or properties looked up while the host's window
    follows the view's size) reads the events that came before the reply into Xlib's queue, where
    nothing wakes the loop for them: an LV2 view embedded through the framework's hosting then keeps
    its container's 1 x 1 size until some other event comes, and shows nothing. Message thread. */
bool dispatchNextMessage(bool returnIfNone);

/** Runs the framework's messages for the given time. */
void runMessagesFor(std::chrono::milliseconds time);

/** Runs the framework's messages until none has come for quiet, or for at most limit in all. */
void runMessagesUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

/** Delivers every message that is already waiting, without blocking. */
void deliverPendingMessages();

} // namespace quandrel::host
