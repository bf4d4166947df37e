#!/usr/bin/env python3
# Watches the X screen (DISPLAY) and prints, as "<wall-clock ms> <colours>", every change in how many
# distinct colours a grid of sampled pixels shows, until it shows at least <colours> or the time is up
# (a blank window shows one or two; a screen with text and pictures, hundreds).
# With a folder as third argument, each changed screen is kept there as raw BGRA bytes
# (convert -size <width>x<height> -depth 8 bgra:<file> <file>.png shows it).
# usage: screen-watch.py <colours> <seconds> [folder]
import os, sys, time

import xscreen

enough, seconds = int(sys.argv[1]), float(sys.argv[2])
keep = sys.argv[3] if len(sys.argv) > 3 else None
width, height = xscreen.width, xscreen.height
step = 4
last = None
deadline = time.time() + seconds
while time.time() < deadline:
    now_ms = time.time() * 1000
    data, stride, bpp = xscreen.grab()
    colours = set()
    for y in range(0, height, step):
        row = data[y * stride:(y + 1) * stride]
        colours.update(row[x:x + 3] for x in range(0, width * bpp, step * bpp))
    if len(colours) != last:
        last = len(colours)
        print(f"{now_ms:.0f} {last}", flush=True)
        if keep:
            with open(os.path.join(keep, f"{now_ms:.0f}-{last}-{width}x{height}.bgra"), "wb") as out:
                out.write(data)
    if last >= enough:
        break
    time.sleep(0.02)
