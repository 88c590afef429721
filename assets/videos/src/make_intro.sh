#!/usr/bin/env bash
# Makes the menu's intro film (assets/videos/intro.mp4) from the game itself: the game runs the
# combat yard in a window at a fixed frame time, driven by the input script next to this file,
# which takes a picture every twelfth of a second; ffmpeg (the distribution's, installed by
# scripts/setup.sh) then cuts the pictures into two shots, with a fade, the title and a title card,
# at 640x360, 12 pictures a second, about 7 seconds, MPEG-4 part 2 (which every build of the
# decoding libraries plays).
#
# The same game, scripts and ffmpeg give the same pictures and the same file: the runs are
# deterministic (fixed frame time, seeded), and ffmpeg writes bit-exact output on one thread.
#
# The film is committed: rendering it needs a window (a display, or the virtual X server of the
# tests) and the built game, which a fresh checkout does not have before its first build, and the
# menu must find the film in every checkout. Run this again (after `cmake --build build`) only to
# change the film, and commit the result.
#
# usage: assets/videos/src/make_intro.sh [GAME_BINARY] [OUTPUT]
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$src/../../.." && pwd)
game=$(realpath "${1:-$root/build/bin/ironpaw}")
out=$(realpath -m "${2:-$root/assets/videos/intro.mp4}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$game" "$out"
fi

# shoot NAME SCENE SCRIPT: one window run that writes NAME-NNN.png.
shoot() {
  mkdir -p "$work/$1"
  (cd "$work/$1" && "$game" --scene "$2" --seconds 4.2 --frame-time 0.0416667 --seed 7 \
      --assets "$root/assets" --data-dir "$work/data" --input "$3" >/dev/null)
}
mkdir -p "$work/data"
export XDG_CONFIG_HOME="$work/config"
shoot combat 4 "$src/intro_combat.txt"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
common=(-hide_banner -loglevel error -y -threads 1)
enc=(-c:v mpeg4 -q:v 6 -g 24 -pix_fmt yuv420p -threads 1 -fflags +bitexact -flags:v +bitexact -map_metadata -1)
scale="scale=640:360:flags=bicubic,fps=12"

# Shot 1: the run-up, the title fading in over it. Shot 2: the fight. Shot 3: the title card.
ffmpeg "${common[@]}" -framerate 12 -i "$work/combat/shot-%03d.png" -frames:v 30 \
  -vf "$scale,fade=in:0:6,drawtext=fontfile=$font:text=IRONPAW:fontsize=72:fontcolor=0xffcc4d:x=(w-tw)/2:y=h*0.12:borderw=3:bordercolor=0x202020:alpha='min(1,t/1.5)'" \
  "${enc[@]}" "$work/a.mp4"
ffmpeg "${common[@]}" -framerate 12 -start_number 30 -i "$work/combat/shot-%03d.png" \
  -vf "$scale,drawtext=fontfile=$font:text='Drive. Run. Fight.':fontsize=40:fontcolor=white:x=(w-tw)/2:y=h*0.82:borderw=3:bordercolor=0x202020" \
  "${enc[@]}" "$work/b.mp4"
ffmpeg "${common[@]}" -f lavfi -i "color=c=0x1a2838:s=640x360:r=12:d=1.5" \
  -vf "drawtext=fontfile=$font:text=IRONPAW:fontsize=96:fontcolor=0xffcc4d:x=(w-tw)/2:y=(h-th)/2-20,drawtext=fontfile=$font:text='Choose a level to begin':fontsize=30:fontcolor=white:x=(w-tw)/2:y=h*0.68,fade=in:0:4,fade=out:14:4" \
  "${enc[@]}" "$work/c.mp4"
printf "file '%s'\n" "$work/a.mp4" "$work/b.mp4" "$work/c.mp4" >"$work/list.txt"
mkdir -p "$(dirname "$out")"
ffmpeg "${common[@]}" -f concat -safe 0 -i "$work/list.txt" -c copy -fflags +bitexact -map_metadata -1 "$out"
echo "intro: $out ($(stat -c %s "$out") bytes)"
