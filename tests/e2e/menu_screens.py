#!/usr/bin/env python3
"""Checks the menu screenshots for what each screen must show.

A thing is present when enough pixels of its authored colour lie in the rectangle where the layout
puts it (1280x720 pictures, y from the top), as in level_loop_screens.py.
usage: menu_screens.py DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from picture_checks import WHITE, check_layout, read_png, rgb  # noqa: E402

GOLD = rgb(1, 0.8, 0.3)
GOLD_STAR = rgb(1, 0.82, 0.25)
RESULT = rgb(0.85, 0.9, 1)
# (picture, what, box, colour, at least): boxes follow the authored layout at 1280x720.
CHECKS = [
    ('intro', 'the skip hint', (1000, 650, 1262, 710), (191, 191, 191), 200),
    ('levels', 'title IRONPAW', (190, 30, 1090, 110), GOLD, 3000),
    ('levels', 'the coin total', (80, 30, 180, 75), rgb(1, 0.85, 0.35), 250),
    ('levels', 'the marker under GT', (335, 211, 485, 220), GOLD, 600),
    ('levels', 'three stars on level 1', (300, 350, 460, 388), GOLD_STAR, 3 * 100),
    ('levels', 'two stars on level 2', (560, 350, 660, 388), GOLD_STAR, 2 * 100),
    ('levels', 'the best of level 1', (270, 388, 490, 416), RESULT, 200),
    ('levels', 'level 3 not won yet', (790, 388, 1010, 416), RESULT, 200),
    ('characters', 'title', (390, 30, 890, 110), GOLD, 2500),
    ('characters', 'SELECTED', (540, 462, 740, 505), rgb(0.5, 0.95, 0.55), 300),
    ('characters', 'the select button', (410, 534, 630, 606), rgb(0.2, 0.6, 0.3), 8000),
    ('characters-locked', 'LOCKED', (470, 458, 640, 510), rgb(0.9, 0.75, 0.3), 300),
    ('characters-locked', 'the price', (660, 458, 820, 510), rgb(1, 0.85, 0.35), 250),
    ('characters-locked', 'the buy button', (410, 534, 630, 606), rgb(0.85, 0.6, 0.15), 8000),
    ('settings', 'title', (260, 70, 1020, 145), GOLD, 1500),
    ('settings', 'shadows on', (772, 238, 808, 274), rgb(0.2, 0.7, 0.3), 800),
    ('settings', 'sound on', (772, 370, 808, 406), rgb(0.2, 0.7, 0.3), 800),
    ('settings', 'music on', (772, 436, 808, 472), rgb(0.2, 0.7, 0.3), 800),
]
# Places where a screen must not show a colour.
ABSENT = [
    ('intro', 'the settings button under the film', (1060, 28, 1250, 80), rgb(0.3, 0.32, 0.38)),
    ('levels', 'a third star on level 2', (662, 350, 700, 388), GOLD_STAR),
    ('levels', 'stars on level 3 (not won)', (820, 350, 980, 388), GOLD_STAR),
    ('levels', 'LOCKED on an open level', (265, 292, 1015, 350), rgb(0.9, 0.75, 0.3)),
    ('characters', 'the buy button', (410, 534, 630, 606), rgb(0.85, 0.6, 0.15)),
]


def main():
    folder = sys.argv[1]
    pictures = {}
    for name in sorted({c[0] for c in CHECKS + ABSENT}):
        pictures[name] = read_png(f'{folder}/menu-{name}.png')
    failures = check_layout(pictures, CHECKS, ABSENT)
    if failures:
        raise SystemExit('missing on screen: ' + ', '.join(failures))
    print('every menu screen shows what it must')


if __name__ == '__main__':
    main()
