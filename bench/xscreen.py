# The X screen (DISPLAY) through Xlib, for the measuring scripts beside it: the display, its size,
# and the pixels of a rectangle.
import ctypes, ctypes.util, sys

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
    sys.exit("no display")
root = x11.XDefaultRootWindow(display)
width = x11.XDisplayWidth(display, 0)
height = x11.XDisplayHeight(display, 0)
_libc = ctypes.CDLL(None)
# Each grab takes and frees a screen-sized buffer (Xlib's image and its copy). By default the
# allocator hands such a buffer back to the kernel when it is freed, so the next grab touches fresh
# pages again; where a page fault is costly (virtual machines) a grab of the whole screen then took
# 70-100 ms instead of 3-5, which slowed the polling and the program measured alike. The buffers
# are kept instead (mallopt: M_TRIM_THRESHOLD -1, M_MMAP_THRESHOLD -3).
_libc.mallopt(-1, 512 << 20)
_libc.mallopt(-3, 256 << 20)


def grab(left=0, top=0, grab_width=None, grab_height=None):
    """The rectangle's pixels as (bytes, bytes per line, bytes per pixel); the whole screen by default."""
    grab_width = width - left if grab_width is None else grab_width
    grab_height = height - top if grab_height is None else grab_height
    pointer = x11.XGetImage(display, root, left, top, grab_width, grab_height, 0xFFFFFFFF, 2)  # ZPixmap
    image = XImage.from_address(pointer)
    data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    stride, bpp = image.bytes_per_line, image.bits_per_pixel // 8
    _libc.free(ctypes.c_void_p(image.data))
    _libc.free(ctypes.c_void_p(pointer))
    return data, stride, bpp
