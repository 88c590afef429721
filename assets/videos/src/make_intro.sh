#!/usr/bin/env bash
# Makes the menu's intro film (assets/videos/intro.ivf) from the game itself: the game runs the
# combat yard in a window at a fixed frame time, driven by the input script next to this file,
# which takes a picture every twelfth of a second; ffmpeg (the distribution's, installed by
# scripts/setup.sh) then cuts the pictures into two shots, with a fade, the title and a title card,
# and encodes them once, at 640x360, 12 pictures a second, 5.25 seconds, as VP8 in an IVF file:
# the game's film format. A key picture every two seconds; no hidden reference pictures, so every
# frame of the file is one picture shown.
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
out=$(realpath -m "${2:-$root/assets/videos/intro.ivf}")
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
# The shots are kept losslessly until the one encoding of the film.
shot=(-c:v ffv1 -pix_fmt yuv420p -threads 1 -fflags +bitexact -flags:v +bitexact -map_metadata -1)
vp8=(-c:v libvpx -deadline good -cpu-used 0 -crf 14 -b:v 400k -g 24 -auto-alt-ref 0 -pix_fmt yuv420p
  -threads 1 -fflags +bitexact -flags:v +bitexact -map_metadata -1)
scale="scale=640:360:flags=bicubic,fps=12"

# Shot 1: the run-up, the title fading in over it. Shot 2: the fight. Shot 3: the title card.
ffmpeg "${common[@]}" -framerate 12 -i "$work/combat/shot-%03d.png" -frames:v 30 \
  -vf "$scale,fade=in:0:6,drawtext=fontfile=$font:text=IRONPAW:fontsize=72:fontcolor=0xffcc4d:x=(w-tw)/2:y=h*0.12:borderw=3:bordercolor=0x202020:alpha='min(1,t/1.5)'" \
  "${shot[@]}" "$work/a.mkv"
ffmpeg "${common[@]}" -framerate 12 -start_number 30 -i "$work/combat/shot-%03d.png" \
  -vf "$scale,drawtext=fontfile=$font:text='Drive. Run. Fight.':fontsize=40:fontcolor=white:x=(w-tw)/2:y=h*0.82:borderw=3:bordercolor=0x202020" \
  "${shot[@]}" "$work/b.mkv"
ffmpeg "${common[@]}" -f lavfi -i "color=c=0x1a2838:s=640x360:r=12:d=1.5" \
  -vf "drawtext=fontfile=$font:text=IRONPAW:fontsize=96:fontcolor=0xffcc4d:x=(w-tw)/2:y=(h-th)/2-20,drawtext=fontfile=$font:text='Choose a level to begin':fontsize=30:fontcolor=white:x=(w-tw)/2:y=h*0.68,fade=in:0:4,fade=out:14:4" \
  "${shot[@]}" "$work/c.mkv"
printf "file '%s'\n" "$work/a.mkv" "$work/b.mkv" "$work/c.mkv" >"$work/list.txt"
mkdir -p "$(dirname "$out")"
ffmpeg "${common[@]}" -f concat -safe 0 -i "$work/list.txt" "${vp8[@]}" -f ivf "$out"
echo "intro: $out ($(stat -c %s "$out") bytes)"
