#!/usr/bin/env python3
"""Saves what the display shows of process PID's window as a PNG: the pixels
the user sees, read from the X server (the web view's own snapshot needs GPU
compositing, which the app turns off where there is no GPU).

    screenshot.py PID OUT.png   (on $DISPLAY; exit 1 if PID has no mapped window)
"""
import ctypes
import struct
import sys
import zlib

from x11 import Window, XWindowAttributes, app_windows, open_display, x11

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    pid, out = int(sys.argv[1]), sys.argv[2]
    dpy = open_display()
    root = x11.XDefaultRootWindow(dpy)
    screen = x11.XDefaultScreen(dpy)
    screen_w, screen_h = x11.XDisplayWidth(dpy, screen), x11.XDisplayHeight(dpy, screen)
    for win in app_windows(dpy, pid):
        attrs = XWindowAttributes()
        if not x11.XGetWindowAttributes(dpy, win, ctypes.byref(attrs)) or attrs.map_state != IS_VIEWABLE:
            continue
        # Read from the root window, clipped to the screen: a window partly
        # off it (or larger) cannot be read whole.
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        if not x11.XTranslateCoordinates(dpy, win, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                         ctypes.byref(child)):
            continue
        left, top = max(0, x.value), max(0, y.value)
        right, bottom = min(screen_w, x.value + attrs.width), min(screen_h, y.value + attrs.height)
        if right <= left or bottom <= top:
            continue
        image = x11.XGetImage(dpy, root, left, top, right - left, bottom - top, ALL_PLANES, Z_PIXMAP)
        if not image:
            continue
        img = image.contents
        if img.bits_per_pixel != 32 or img.byte_order != 0:  # 32-bit LSB-first (BGRX), as Xvfb at depth 24
            sys.exit(f"unexpected pixel format: {img.bits_per_pixel} bpp, byte order {img.byte_order}")
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        rows = []
        for y in range(img.height):
            line = data[y * img.bytes_per_line: y * img.bytes_per_line + img.width * 4]
            rgb = bytearray(img.width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(rgb))
        with open(out, "wb") as f:
            f.write(png(img.width, img.height, rows))
        x11.XFree(img.data)
        x11.XFree(image)
        x11.XCloseDisplay(dpy)
        return
    sys.exit(f"process {pid} has no window on the display")


if __name__ == "__main__":
    main()
