#!/usr/bin/env python3
# Drives the X screen (DISPLAY) as a person would, through the XTEST extension, and times what the
# screen shows in answer by polling frames; prints one JSON object.
#   click X Y [QUIET]     clicks at X,Y and polls the whole screen until it has not changed for QUIET
#                         ms (1000) after a change: {"clickMs", "settledMs", "changes"}; settledMs is
#                         the last change; changes is 0 when nothing changed within 20 s.
#   type X Y TEXT PACE    clicks the field at X,Y, then types TEXT (lower-case letters, digits and
#                         spaces) one key each PACE ms while polling the 600x48 pixels around X,Y:
#                         {"firstKeyMs", "lastKeyMs", "shownMs"}; lastKeyMs is when the last key was
#                         sent, shownMs when the band last changed (a second without change after a
#                         change that followed the last key), that is when the last character was
#                         shown (the caret must not blink); shownMs is firstKeyMs when nothing
#                         changed within 30 s of the last key. A change of fewer than LETTER_PIXELS
#                         pixels is no letter (a letter and the caret moving change hundreds): the
#                         focus ring's edge drawn again when the page below the field changes
#                         differs by a few pixels of its smoothing.
#   click-only X Y        clicks at X,Y and returns at once.
#   type-and-click X Y TEXT X2 Y2
#                         clicks the field at X,Y, types TEXT as fast as keys go and clicks at X2,Y2
#                         at once, as a person who types a name and clicks Save.
# Times are wall-clock milliseconds.
import ctypes, ctypes.util, json, sys, time

import xscreen
from xscreen import display, x11

xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
screen_width, screen_height = xscreen.width, xscreen.height


def now_ms():
    return time.time() * 1000


def frame(top, height, left=0, width=None):
    return hash(xscreen.grab(left, top, width, height)[0])


LETTER_PIXELS = 16


def pixels(band):
    top, height, left, width = band
    data, stride, _ = xscreen.grab(left, top, width, height)
    return [bytes(data[row * stride : row * stride + width * 4]) for row in range(height)]


def changed_pixels(before, after):
    count = 0
    for old, new in zip(before, after):
        if old != new:
            count += sum(1 for at in range(0, len(new), 4) if old[at : at + 4] != new[at : at + 4])
    return count


def click(x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)


def press(character):
    name = {" ": "space"}.get(character, character)
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    if code == 0:
        sys.exit(f"screen-input: no key for {character!r}")
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)


def last_change(top, height, since, quiet_ms, limit_ms, before=None):
    """Polls the band until it has been unchanged for quiet_ms after a change; returns the last change
    and the count (0 when nothing changed within limit_ms). The quiet time counts only once something
    has changed: on a loaded machine the first change can come later than quiet_ms after the click."""
    last = frame(top, height) if before is None else before
    changed_at, changes = since, 0
    while True:
        current = frame(top, height)
        at = now_ms()
        if current != last:
            last, changed_at, changes = current, at, changes + 1
        elif (changes > 0 and at - changed_at >= quiet_ms) or at - since >= limit_ms:
            return changed_at, changes
        time.sleep(0.002)


def main():
    command = sys.argv[1]
    x, y = int(sys.argv[2]), int(sys.argv[3])
    if command == "click-only":
        click(x, y)
        x11.XSync(display, 0)
        return
    if command == "type-and-click":
        click(x, y)
        time.sleep(0.3)
        for character in sys.argv[4]:
            press(character)
        click(int(sys.argv[5]), int(sys.argv[6]))
        x11.XSync(display, 0)
        return
    if command == "click":
        before = frame(0, screen_height)
        clicked = now_ms()
        click(x, y)
        quiet = float(sys.argv[4]) if len(sys.argv) > 4 else 1000
        settled, changes = last_change(0, screen_height, clicked, quiet, 20000, before)
        print(json.dumps({"clickMs": clicked, "settledMs": settled, "changes": changes}))
        return
    if command == "type":
        text, pace = sys.argv[4], float(sys.argv[5])
        click(x, y)
        time.sleep(0.5)
        # The field's own band: elsewhere scroll bars fade and the pointer's hover comes and goes.
        top, left = max(0, y - 24), max(0, x - 300)
        band = (top, min(48, screen_height - top), left, min(600, screen_width - left))
        last = pixels(band)
        first = now_ms()
        shown, sent, last_key = first, 0, first
        # Keys go out on time while the band is polled between them, so no change goes unseen. The
        # last key's letter is a change after the last key: until one has come (on a busy machine,
        # seconds later) the band is watched on, for at most 30 s.
        while True:
            at = now_ms()
            if sent < len(text) and at >= first + sent * pace:
                press(text[sent])
                sent += 1
                last_key = now_ms()
                continue
            current = pixels(band)
            if current != last:
                at = now_ms()
                if changed_pixels(last, current) >= LETTER_PIXELS:
                    shown = at
                last = current
            elif sent == len(text) and shown > last_key and now_ms() - shown >= 1000:
                break
            elif sent == len(text) and now_ms() - last_key >= 30000:
                break
            time.sleep(0.002)
        print(json.dumps({"firstKeyMs": first, "lastKeyMs": last_key, "shownMs": shown}))
        return
    sys.exit(f"screen-input: unknown command {command}")


main()
