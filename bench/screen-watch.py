#!/usr/bin/env python3
# Watches the X screen (DISPLAY) and prints, as "<wall-clock ms> <colours>", every change in how many
# distinct colours a grid of sampled pixels shows, until it shows at least <colours> or the time is up
# (a blank window shows one or two; a screen with text and pictures, hundreds).
# With a folder as third argument, each changed screen is kept there as raw BGRA bytes
# (convert -size <width>x<height> -depth 8 bgra:<file> <file>.png shows it).
# usage: screen-watch.py <colours> <seconds> [folder]
import ctypes, ctypes.util, os, sys, time

enough, seconds = int(sys.argv[1]), float(sys.argv[2])
keep = sys.argv[3] if len(sys.argv) > 3 else None
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screen-watch: no display")
root = x11.XDefaultRootWindow(display)
width = x11.XDisplayWidth(display, 0)
height = x11.XDisplayHeight(display, 0)
libc = ctypes.CDLL(None)
step = 4
last = None
deadline = time.time() + seconds
while time.time() < deadline:
    now_ms = time.time() * 1000
    pointer = x11.XGetImage(display, root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    image = XImage.from_address(pointer)
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    stride, bpp = image.bytes_per_line, image.bits_per_pixel // 8
    colours = set()
    for y in range(0, height, step):
        row = data[y * stride:(y + 1) * stride]
        colours.update(row[x:x + 3] for x in range(0, width * bpp, step * bpp))
    libc.free(ctypes.c_void_p(image.data))
    libc.free(ctypes.c_void_p(pointer))
    if len(colours) != last:
        last = len(colours)
        print(f"{now_ms:.0f} {last}", flush=True)
        if keep:
            with open(os.path.join(keep, f"{now_ms:.0f}-{last}-{width}x{height}.bgra"), "wb") as out:
                out.write(data)
    if last >= enough:
        break
    time.sleep(0.02)
