#!/usr/bin/env bash
# The window screenshot test run twice, through desktop OpenGL 3.3 core and through OpenGL ES 3.0
# (--gles), and the two runs' pictures compared: the phone's graphics path must draw what the
# desktop draws, within a small tolerance.
set -u
bin="$1"; assets="$2"; data="$3"; script="$4"
here=$(dirname "$0")
support=$(realpath "$here/../support")
bash "$here/../e2e/window_screenshot.sh" "$bin" "$assets" "$data/core" "$script" || { echo "FAIL: desktop run"; exit 1; }
out=$(bash "$here/../e2e/window_screenshot.sh" "$bin" "$assets" "$data/es" "$script" --gles) || { echo "$out"; echo "FAIL: ES run"; exit 1; }
echo "$out"
echo "$out" | grep -q "OpenGL ES" || { echo "FAIL: the --gles run did not get an OpenGL ES context"; exit 1; }
python3 - "$data" "$support" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from png_reader import read_png
data = sys.argv[1]
for shot in ('demo-ui.png', 'last.png'):
    a = read_png(f'{data}/core/{shot}')
    b = read_png(f'{data}/es/{shot}')
    assert (a.width, a.height) == (b.width, b.height), f'{shot}: sizes differ'
    differing, worst, total = 0, 0, 0
    for y in range(a.height):
        for x in range(a.width):
            pa, pb = a.pixel(x, y), b.pixel(x, y)
            d = max(abs(int(pa[i]) - int(pb[i])) for i in range(3))  # RGB only: alpha differs by path
            total += 1
            worst = max(worst, d)
            if d > 24:
                differing += 1
    share = differing / total
    print(f'{shot}: {share * 100:.3f} % of pixels differ by more than 24 levels (largest difference {worst})')
    assert share < 0.005, f'{shot}: the OpenGL ES picture differs from the desktop one'
PY
