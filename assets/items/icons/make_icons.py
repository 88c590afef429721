#!/usr/bin/env python3
"""Writes the 64 x 64 slot icons of the items (key, tool, weapon, coin) beside this script.

Run it again after changing a shape; the PNG files are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402

SIZE = 64


def draw(inside, colour):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            u, v = (x + 0.5) / SIZE * 2 - 1, 1 - (y + 0.5) / SIZE * 2
            row += colour if inside(u, v) else (0, 0, 0, 0)
        rows.append(row)
    return rows


def key(u, v):
    ring = 0.12 < math.hypot(u + 0.45, v) < 0.38
    shaft = -0.1 < u < 0.85 and abs(v) < 0.08
    teeth = (0.45 < u < 0.58 or 0.68 < u < 0.8) and -0.3 < v < 0
    return ring or shaft or teeth


def tool(u, v):
    s, c = math.sin(math.pi / 4), math.cos(math.pi / 4)
    a, b = u * c + v * s, -u * s + v * c
    handle = abs(b) < 0.1 and -0.85 < a < 0.4
    head = 0.3 < a < 0.75 and abs(b) < 0.32 and not (a > 0.5 and abs(b) < 0.12)
    return handle or head


def weapon(u, v):
    s, c = math.sin(math.pi / 4), math.cos(math.pi / 4)
    a, b = u * c + v * s, -u * s + v * c
    blade = -0.35 < a < 0.85 and abs(b) < 0.1 * (1 - max(0, a - 0.6) / 0.25)
    guard = -0.45 < a < -0.35 and abs(b) < 0.32
    grip = -0.85 < a < -0.45 and abs(b) < 0.07
    return blade or guard or grip


def coin(u, v):
    r = math.hypot(u, v)
    return r < 0.8 and not (0.55 < r < 0.62)


here = os.path.dirname(os.path.abspath(__file__))
for name, shape, colour in [
    ("key", key, (242, 196, 48, 255)),
    ("tool", tool, (160, 170, 184, 255)),
    ("weapon", weapon, (214, 70, 60, 255)),
    ("coin", coin, (250, 214, 70, 255)),
]:
    write_png(os.path.join(here, name + ".png"), draw(shape, colour), SIZE, SIZE)
