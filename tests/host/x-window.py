#!/usr/bin/env python3
"""What a window manager does for the host tests' Standalone case, on a display that runs none.

    x-window.py atoms      makes the window-manager atoms that the framework only looks up (on a
                           bare X server nobody has made them, and the framework would then neither
                           announce WM_DELETE_WINDOW on its windows nor know the request when it came)
    x-window.py close ID   asks window ID (decimal or 0x hex) to close as a window manager's close
                           button does: the client message WM_PROTOCOLS / WM_DELETE_WINDOW, sent to it

Through libX11 itself (no Python binding of X is installed); exits with status 1 when the display
cannot be opened, and through Xlib's own handler (status 1) on an X error, such as a window that is
gone. The display is the one DISPLAY names.
"""
import ctypes
import sys

ATOMS = ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
         "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
         "_NET_WM_WINDOW_TYPE_NORMAL")
CLIENT_MESSAGE = 33  # X.h


class ClientMessageEvent(ctypes.Structure):
    """XClientMessageEvent, its data as 32-bit values (longs)."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    """XEvent: the client message, padded to the union's 24 longs."""
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main(argv):
    if not (argv[1:] == ["atoms"] or (len(argv) == 3 and argv[1] == "close")):
        sys.stderr.write(__doc__)
        return 2
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(Event)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.stderr.write("x-window.py: cannot open the display\n")
        return 1
    if argv[1] == "atoms":
        for name in ATOMS:
            x.XInternAtom(display, name.encode(), False)
    else:
        window = int(argv[2], 0)
        event = Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        event.xclient.data[1] = 0  # CurrentTime
        if not x.XSendEvent(display, window, False, 0, ctypes.byref(event)):
            sys.stderr.write("x-window.py: the close request could not be sent\n")
            return 1
    # Every request done (an error reported) before the connection closes.
    x.XSync(display, False)
    x.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
