#!/usr/bin/env bash
# The game's speed and memory figures on its busiest content, each printed with what it measures:
#
#   frame     CPU time of a gameplay frame, all systems, the whole process held to one core
#             (headless: logic, physics, animation, navigation, UI; window: the same plus building
#             and submitting the frame to GL). Aim: <= 2 ms.
#   headless  simulated seconds per wall second of a headless run, start-up apart (the wall time of
#             a 70 s run is taken from that of a 250 s run: on one core the level's navigation
#             mesh, baked on a worker, is done only some 60 simulated seconds in, so a shorter
#             first run would leave part of the load in the span). Aim: >= 1000.
#   load      a level load from the tap to the first playable frame, and the longest frame of
#             its asynchronous part, with real frames at 60 per second (level_load). Aim:
#             <= 300 ms, no frame over 16 ms.
#   cold      start of the process to its first menu frame out (bench/first_frame.py), on one
#             core: the first start after install (empty caches, the intro film) and later ones
#             (warm caches). Aim: <= 300 ms (<= 500 ms for the first).
#   draws     draw calls per frame in play (mean and max). Aim: <= 200.
#   memory    peak resident memory of the window in play (median of MEMORY_RUNS runs, default 1).
#             Aim: <= 150 MB.
#
# Usage: bench/game_figures.sh [SCENE ...]   (default: 4 1, the combat yard and the gameplay scene)
# Environment: BUILD (default build), CORE (the core runs are held to, default 2), MEMORY_RUNS. Window figures
# need a display; without one the script starts a virtual X server (Xvfb) for them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
core=${CORE:-2}
bin="$build/bin/ironpaw"
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(4 1)
work=$(mktemp -d "${TMPDIR:-/tmp}/ironpaw_figures.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x720x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    sleep 1
    break
  done
fi
# The caches live in a folder of this run: the first start is really cold.
export XDG_CACHE_HOME="$work/cache"
one() { taskset -c "$core" "$@"; }
stat_field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | head -1; }
wall_of() { sed -n 's/^wall time: \([0-9.]*\) s.*/\1/p'; }

for scene in "${scenes[@]}"; do
  echo "== scene $scene"
  data="$work/data$scene"
  mkdir -p "$data"
  out=$(one "$bin" --headless --scene "$scene" --seconds 60 --stats --data-dir "$data" 2>&1)
  line=$(grep '^stats:' <<<"$out")
  echo "frame (headless, one core): cpu_ms median=$(stat_field median <<<"$line") p99=$(stat_field p99 <<<"$line") max=$(stat_field 'p99=[0-9.]* max' <<<"$line")"
  w70=$(one "$bin" --headless --scene "$scene" --seconds 70 --data-dir "$data" 2>&1 | wall_of)
  w250=$(one "$bin" --headless --scene "$scene" --seconds 250 --data-dir "$data" 2>&1 | wall_of)
  python3 -c "print(f'headless (one core): {180 / max($w250 - $w70, 1e-6):.0f} simulated s per wall s over 180 s, start-up apart (70 s run {$w70:.3f} s, 250 s run {$w250:.3f} s of wall time)')"
  shopt -s lastpipe
  # The window figures are those of every start after the first: a short run first fills the
  # shader caches (compiling from source costs the driver 8 to 13 MiB more and slows the first
  # frames; the cold start below measures that case).
  one "$bin" --scene "$scene" --frames 120 --frame-time 0.0166667 --data-dir "$data" >/dev/null 2>&1 || true
  /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$core" "$bin" --scene "$scene" --seconds 20 --frame-time 0.0166667 \
    --stats --data-dir "$data" >"$work/window.log" 2>&1 || true
  line=$(grep '^stats:' "$work/window.log" || echo "stats: (window run failed)")
  echo "frame (window, one core): cpu_ms median=$(stat_field median <<<"$line") p99=$(stat_field p99 <<<"$line")"
  echo "draws: draw_calls mean=$(stat_field 'draw_calls mean' <<<"$line") max=$(stat_field 'draw_calls mean=[0-9.]* max' <<<"$line")"
  # Peak resident memory is steady from the first frames of play on, but a run can differ from
  # the next by a few MiB (the driver's threads and the loader's timing): MEMORY_RUNS more window
  # runs, memory only, give the median of all.
  rss=("$(tail -1 "$work/rss")")
  for _ in $(seq 2 "${MEMORY_RUNS:-1}"); do
    /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$core" "$bin" --scene "$scene" --seconds 20 \
      --frame-time 0.0166667 --data-dir "$data" >/dev/null 2>&1 || true
    rss+=("$(tail -1 "$work/rss")")
  done
  python3 - "${rss[@]}" <<'PY'
import sys, statistics
kb = [int(x) for x in sys.argv[1:] if x.isdigit()]
if not kb:
    print("memory (window, in play, 20 s): window run failed")
elif len(kb) == 1:
    print(f"memory (window, in play, 20 s, warm caches): peak resident {kb[0] / 1024:.1f} MiB")
else:
    print(f"memory (window, in play, 20 s, warm caches): peak resident median {statistics.median(kb) / 1024:.1f} MiB of {len(kb)} runs "
          f"({min(kb) / 1024:.1f} to {max(kb) / 1024:.1f})")
PY
done

echo "== level load"
one "$build/bin/level_load" "${scenes[@]}" 2>/dev/null || echo "load: level_load failed or is not built (cmake --build $build --target level_load)"

echo "== cold start to the menu (window)"
# To the first menu frame out of the process (bench/first_frame.py), held to one core. The first
# start after install has empty caches and a new data folder, so the intro film plays; later
# starts find the caches warm and the film seen.
rm -rf "$XDG_CACHE_HOME"
first=$(python3 bench/first_frame.py 1 -- taskset -c "$core" "$bin" --scene 0 --frames 1 --stats \
  --data-dir "$work/cold" 2>&1)
echo "0.3 tap IntroScreen" >"$work/intro_tap.txt"
"$bin" --headless --scene 0 --seconds 1 --input "$work/intro_tap.txt" --data-dir "$work/cold" >/dev/null 2>&1 || true
warm=$(python3 bench/first_frame.py 7 -- taskset -c "$core" "$bin" --scene 0 --frames 1 --stats \
  --data-dir "$work/cold" 2>&1)
echo "cold: first start after install (empty caches, intro film) $first; later starts $warm"
