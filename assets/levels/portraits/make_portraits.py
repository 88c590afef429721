#!/usr/bin/env python3
"""Writes the 96 x 96 dialogue portraits of the later campaign levels beside this script.

Each portrait is a round badge with a simple face: a robot (square head, visor), a foreman (round
face, helmet), a radio operator (headset) and a lion (mane). Run it again after changing a face; the
PNG files are committed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from png_writer import write_png  # noqa: E402

SIZE = 96


def circle(cx, cy, r):
    return lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def box(x0, y0, x1, y1):
    return lambda u, v: x0 <= u <= x1 and y0 <= v <= y1


def draw(background, layers):
    """layers: (shape, rgb) painted in order over a round badge; outside the badge is clear."""
    rows = []
    badge = circle(0, 0, 0.97)
    rim = circle(0, 0, 0.9)
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            u, v = (x + 0.5) / SIZE * 2 - 1, 1 - (y + 0.5) / SIZE * 2
            if not badge(u, v):
                row += [0, 0, 0, 0]
                continue
            colour = background if rim(u, v) else (240, 240, 235)
            if rim(u, v):
                for shape, rgb in layers:
                    if shape(u, v):
                        colour = rgb
            row += [*colour, 255]
        rows.append(row)
    return rows


FACES = {
    "robot": ((60, 90, 140), [
        (box(-0.45, -0.45, 0.45, 0.4), (150, 162, 180)),
        (box(-0.35, 0.0, 0.35, 0.18), (255, 140, 30)),
        (box(-0.2, -0.3, 0.2, -0.22), (60, 60, 70)),
        (box(-0.04, 0.4, 0.04, 0.62), (150, 162, 180)),
        (circle(0, 0.66, 0.07), (255, 80, 60)),
        (box(-0.6, -0.95, 0.6, -0.55), (150, 162, 180)),
    ]),
    "foreman": ((150, 110, 60), [
        (box(-0.55, -0.95, 0.55, -0.55), (70, 90, 150)),
        (circle(0, -0.05, 0.42), (235, 190, 150)),
        (box(-0.5, 0.22, 0.5, 0.32), (250, 200, 40)),
        (circle(0, 0.3, 0.42), (250, 200, 40)),
        (box(-0.6, -0.2, 0.6, 0.22), (0, 0, 0, )),
    ]),
    "operator": ((40, 120, 110), [
        (box(-0.55, -0.95, 0.55, -0.55), (200, 60, 60)),
        (circle(0, -0.02, 0.42), (200, 150, 115)),
        (circle(0, 0.25, 0.36), (60, 40, 30)),
        (box(-0.5, -0.1, -0.4, 0.15), (30, 30, 35)),
        (box(0.4, -0.1, 0.5, 0.15), (30, 30, 35)),
        (box(0.3, -0.3, 0.45, -0.22), (30, 30, 35)),
    ]),
    "lion": ((120, 70, 40), [
        (circle(0, 0, 0.6), (200, 120, 40)),
        (circle(0, -0.05, 0.4), (235, 180, 90)),
        (circle(-0.15, 0.05, 0.06), (30, 30, 30)),
        (circle(0.15, 0.05, 0.06), (30, 30, 30)),
        (box(-0.08, -0.2, 0.08, -0.1), (90, 50, 40)),
    ]),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (background, layers) in FACES.items():
        # The foreman's face is drawn again over the helmet's lower half.
        if name == "foreman":
            layers = [l for l in layers if len(l[1]) == 3 and l[1] != (0, 0, 0)]
            layers.append((circle(0, -0.08, 0.36), (235, 190, 150)))
            layers.append((circle(-0.14, -0.02, 0.05), (40, 30, 30)))
            layers.append((circle(0.14, -0.02, 0.05), (40, 30, 30)))
        else:
            layers = layers + [(circle(-0.15, 0.02, 0.05), (20, 20, 25)), (circle(0.15, 0.02, 0.05), (20, 20, 25))] \
                if name == "operator" else layers
        write_png(os.path.join(here, name + ".png"), draw(background, layers), SIZE, SIZE)


if __name__ == "__main__":
    main()
