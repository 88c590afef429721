#!/usr/bin/env python3
"""The model showcase in a window: the game draws assets/scenes/model_showcase.scene (from a copy
of the asset folder whose build list holds only it) and the picture must show the imported models
in their own colours and the particle effects.

usage: model_showcase.py IRONPAW_BINARY ASSETS_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from png_reader import read_png  # noqa: E402


def main():
    binary, assets, work = sys.argv[1:4]
    root = os.path.join(work, 'assets')
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(assets, root)
    with open(os.path.join(root, 'build.yaml'), 'w') as f:
        f.write('scenes:\n  - scenes/model_showcase.scene\n')
    shot = os.path.join(work, 'showcase.png')
    run = subprocess.run([binary, '--scene', '0', '--seconds', '1.2', '--assets', root, '--data-dir', work,
                          '--screenshot', shot], cwd=work, capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, XDG_CACHE_HOME=os.path.join(work, 'cache')))
    print(run.stdout + run.stderr)
    if run.returncode != 0:
        sys.exit(f'exit code {run.returncode} (run under xvfb-run when there is no display)')
    picture = read_png(shot)
    pixels = [tuple(picture.pixel(x, y)) for y in range(0, picture.height, 2) for x in range(0, picture.width, 2)]
    counts = {
        # The car's red paint.
        'car red': sum(1 for r, g, b in pixels if r > 170 and g < 60 and b < 60),
        # The lion's tan fur.
        'lion fur': sum(1 for r, g, b in pixels if 160 < r < 245 and 110 < g < 195 and 40 < b < 115 and r - b > 90),
        # The robot's blue-grey steel (brighter than the sky, bluer than the wall).
        'robot steel': sum(1 for r, g, b in pixels if 100 < r < 190 and b > r + 12 and b < 230),
        # The crate's textured planks (light boards with darker seams).
        'crate planks': sum(1 for r, g, b in pixels if r > 180 and 120 < g < 175 and 60 < b < 120),
        # Particles: the hot core of the flame jet and the glint over the key.
        'particle glow': sum(1 for r, g, b in pixels if r > 240 and g > 225 and b > 140),
    }
    print(', '.join(f'{k} {v} px' for k, v in counts.items()))
    floor = {'car red': 1200, 'lion fur': 800, 'robot steel': 600, 'crate planks': 600, 'particle glow': 300}
    missing = [k for k, v in counts.items() if v < floor[k]]
    if missing:
        sys.exit('not in the picture: ' + ', '.join(missing))


if __name__ == '__main__':
    main()
