#!/usr/bin/env python3
"""Asks the windows of process PID to close, the way a window manager does when
the user clicks the close button: a WM_DELETE_WINDOW client message.

    close_window.py PID [TITLE]   (on $DISPLAY; only windows titled TITLE if given;
                                   exit 1 if there is no such window)
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                           ctypes.POINTER(XEvent)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def window_pid(dpy, win, net_wm_pid):
    actual_type, actual_format = Atom(), ctypes.c_int()
    n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(dpy, win, net_wm_pid, 0, 1, 0, 6,  # XA_CARDINAL
                              ctypes.byref(actual_type), ctypes.byref(actual_format),
                              ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    if not data.value:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if n.value else None
    x11.XFree(data)
    return pid


def window_title(dpy, win):
    name = ctypes.c_char_p()
    if not x11.XFetchName(dpy, win, ctypes.byref(name)) or not name.value:
        return None
    return name.value.decode("utf-8", "replace")


def main():
    pid = int(sys.argv[1])
    title = sys.argv[2] if len(sys.argv) > 2 else None
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open display")
    root = x11.XDefaultRootWindow(dpy)
    net_wm_pid = x11.XInternAtom(dpy, b"_NET_WM_PID", 0)
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    root_ret, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    x11.XQueryTree(dpy, root, ctypes.byref(root_ret), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(count))
    sent = 0
    for i in range(count.value):
        win = children[i]
        if window_pid(dpy, win, net_wm_pid) != pid:
            continue
        if title is not None and window_title(dpy, win) != title:
            continue
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = win
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.l[0] = delete
        x11.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
        sent += 1
    if children:
        x11.XFree(children)
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)
    sys.exit(0 if sent else 1)


if __name__ == "__main__":
    main()
