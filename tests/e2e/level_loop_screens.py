#!/usr/bin/env python3
"""Checks the level-loop screenshots for the texts each screen must show.

A text is present when enough pixels of its authored colour lie in the rectangle where the layout
puts it (1280x720 pictures, y from the top). Pictures from the same Mesa build are identical, but
the counts leave room for other font rasterisers.
usage: level_loop_screens.py DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from picture_checks import WHITE, check_layout, read_png, rgb  # noqa: E402

# (picture, what, box, colour, at least): boxes follow the authored layout at 1280x720.
CHECKS = [
    ('menu', 'title IRONPAW', (190, 30, 1090, 130), rgb(1, 0.8, 0.3), 4000),
    ('menu', 'level 1 number', (270, 290, 490, 352), WHITE, 200),
    ('menu', 'LOCKED on level 2', (530, 290, 750, 444), rgb(0.9, 0.75, 0.3), 350),
    ('menu', 'LOCKED on level 3', (790, 290, 1010, 444), rgb(0.9, 0.75, 0.3), 350),
    ('menu', 'mode button labels', (310, 160, 970, 210), WHITE, 450),
    ('interstitial', 'close button', (1160, 20, 1260, 120), (230, 230, 230), 3500),
    ('gameplay', 'level title', (24, 20, 624, 68), rgb(1, 0.85, 0.35), 330),
    ('gameplay', 'current quest', (24, 74, 560, 114), WHITE, 300),
    ('gameplay', 'quest counter', (560, 74, 644, 114), rgb(0.6, 1, 0.7), 60),
    ('finish', 'Level complete!', (260, 154, 1020, 224), rgb(1, 0.85, 0.3), 2000),
    ('finish', 'level name', (260, 240, 1020, 284), WHITE, 270),
    ('finish', 'button labels', (290, 482, 990, 554), WHITE, 900),
    ('loading', 'Loading...', (240, 260, 1040, 340), WHITE, 1200),
    ('loading', 'bar', (320, 386, 960, 414), rgb(0.95, 0.65, 0.2), 8000),
    ('failure', 'Level failed', (260, 154, 1020, 224), rgb(1, 0.45, 0.4), 1500),
    ('failure', 'button labels', (400, 482, 880, 554), WHITE, 480),
]
# Places where a screen must not show a colour (catches a screen left over from the one before).
ABSENT = [
    # (either side of the middle, where the destination's marker shows over the path)
    ('gameplay', 'finish title', (260, 154, 560, 224), rgb(1, 0.85, 0.3)),
    ('gameplay', 'finish title', (720, 154, 1020, 224), rgb(1, 0.85, 0.3)),
    ('loading', 'finish title', (260, 154, 1020, 224), rgb(1, 0.85, 0.3)),
    ('menu', 'loading bar', (320, 386, 960, 414), rgb(0.95, 0.65, 0.2)),
    ('interstitial', 'menu title', (190, 30, 1090, 130), rgb(1, 0.8, 0.3)),
]


def main():
    folder = sys.argv[1]
    pictures = {}
    for name in sorted({c[0] for c in CHECKS}):
        pictures[name] = read_png(f'{folder}/level-loop-{name}.png')
    failures = check_layout(pictures, CHECKS, ABSENT)
    if failures:
        raise SystemExit('missing on screen: ' + ', '.join(failures))
    print('every screen shows its texts')


main()
