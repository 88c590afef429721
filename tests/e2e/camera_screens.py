#!/usr/bin/env python3
"""Checks the pictures of camera_screens.sh (1280x720, y from the top).

Finish screen: while it animates, the first two stars are fully in, the third is partly grown and
the reward has started counting; at the end all three are in and the number is longer.
Orbit camera: the drag turns the view so that the blue marker east of the stand comes into sight
while the billboard sign stays in view; after the fall-back the view is the starting one again;
the wheel zooms in, so the stand's grey turntable covers more of the picture.
usage: camera_screens.py DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from picture_checks import count, count_where, read_png, rgb  # noqa: E402


# Lit surfaces change with the angle to the sun, so the 3D checks go by hue rather than colour.
def bluish(r, g, b):
    return b > r + 100 and b > g + 70  # the marker; the sky is a paler blue


def yellowish(r, g, b):
    return r > 120 and g > 100 and b < 100 and r - b > 60


STAR = rgb(1, 0.8, 0.15)
STAR_BOXES = [(505, 335, 595, 425), (595, 335, 685, 425), (685, 335, 775, 425)]
FULL_STAR = 2400  # a lit 52 x 52 diamond is about 2700 pixels
REWARD_BOX = (600, 420, 720, 456)
REWARD = rgb(1, 0.85, 0.3)
WHOLE = (0, 0, 1280, 720)
SIGN_BOX = (400, 120, 880, 240)  # above the stand: the 3D models stay below it
TURNTABLE = rgb(0.3, 0.3, 0.34)


def main(folder):
    shots = {}
    for name in ('finish-animating', 'finish-done', 'yard-start', 'yard-dragged', 'yard-back', 'yard-zoomed'):
        path = os.path.join(folder, name + '.png')
        if not os.path.exists(path):
            print(f'FAIL: no picture {path}')
            return 1
        shots[name] = read_png(path)
    failures = []

    def check(ok, what):
        print(('ok   ' if ok else 'FAIL ') + what)
        if not ok:
            failures.append(what)

    mid = [count(shots['finish-animating'], b, STAR, 30) for b in STAR_BOXES]
    end = [count(shots['finish-done'], b, STAR, 30) for b in STAR_BOXES]
    check(mid[0] >= FULL_STAR and mid[1] >= FULL_STAR, f'two stars in while animating {mid[:2]}')
    check(200 <= mid[2] < FULL_STAR - 100, f'the third star partly in {mid[2]}')
    check(min(end) >= FULL_STAR, f'all three stars in at the end {end}')
    reward_mid = count(shots['finish-animating'], REWARD_BOX, REWARD, 30)
    reward_end = count(shots['finish-done'], REWARD_BOX, REWARD, 30)
    check(reward_mid >= 150, f'the reward is counting {reward_mid}')
    check(reward_end > reward_mid, f'the final reward has more digits {reward_end} > {reward_mid}')

    blue = {k: count_where(shots[k], WHOLE, bluish) for k in ('yard-start', 'yard-dragged', 'yard-back')}
    check(blue['yard-start'] < 50, f'the east marker is out of sight at the start {blue["yard-start"]}')
    check(blue['yard-dragged'] > 1500, f'the drag turned the view to the east marker {blue["yard-dragged"]}')
    check(blue['yard-back'] < 50, f'the view eased back after 2 s {blue["yard-back"]}')
    sign = count_where(shots['yard-dragged'], SIGN_BOX, yellowish)
    check(sign > 5000, f'the billboard sign faces the turned camera {sign}')
    table = {k: count(shots[k], WHOLE, TURNTABLE, 12) for k in ('yard-back', 'yard-zoomed')}
    check(table['yard-zoomed'] > table['yard-back'] * 1.6, f'the wheel zoomed in {table}')
    print(f'{len(failures)} failed' if failures else 'all pictures as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
