#!/usr/bin/env python3
"""Asks the windows of process PID to close, the way a window manager does when
the user clicks the close button: a WM_DELETE_WINDOW client message.

    close_window.py PID [TITLE]   (on $DISPLAY; only windows titled TITLE if given;
                                   exit 1 if there is no such window)
"""
import ctypes
import sys

from x11 import XEvent, app_windows, open_display, x11


def main():
    pid = int(sys.argv[1])
    title = sys.argv[2] if len(sys.argv) > 2 else None
    dpy = open_display()
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    windows = app_windows(dpy, pid, title)
    for win in windows:
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = win
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.l[0] = delete
        x11.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)
    sys.exit(0 if windows else 1)


if __name__ == "__main__":
    main()
