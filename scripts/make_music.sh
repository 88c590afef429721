#!/usr/bin/env bash
# Synthesises the game's background music (assets/sounds/*.wav) with sox: a short melody over a
# bass line, made to loop seamlessly (every note fades in and out, and the loop is a whole number
# of bars). The output is committed; run this again only to change the music.
#
# usage: scripts/make_music.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-assets/sounds}"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=22050

# note NAME SECONDS WAVE FILE: one note with a soft attack and release (rests are "-").
note() {
  if [ "$1" = "-" ]; then
    sox -D -n -r $rate -c 1 -b 16 "$4" trim 0 "$2"
  else
    sox -D -n -r $rate -c 1 -b 16 "$4" synth "$2" "$3" "$1" fade q 0.02 "$2" 0.08 vol 0.5
  fi
}

# line WAVE BEAT NOTES... FILE: concatenates one note per beat.
line() {
  local wave=$1 beat=$2; shift 2
  local file=${!#} parts=() i=0
  for n in "${@:1:$#-1}"; do
    note "$n" "$beat" "$wave" "$work/part$i.wav"
    parts+=("$work/part$i.wav")
    i=$((i + 1))
  done
  sox -D "${parts[@]}" "$file"
  rm -f "${parts[@]}"
}

# theme NAME BEAT MELODY BASS: melody in eighths over a bass in halves (8 melody notes per bass
# pair), mixed and normalised.
theme() {
  local name=$1 beat=$2 melody=$3 bass=$4
  # shellcheck disable=SC2086
  line triangle "$beat" $melody "$work/melody.wav"
  # shellcheck disable=SC2086
  line sine "$(echo "$beat * 4" | bc -l)" $bass "$work/bass.wav"
  sox -D -m -v 0.5 "$work/melody.wav" -v 0.5 "$work/bass.wav" "$work/mix.wav"
  sox -D "$work/mix.wav" "$out/$name.wav" norm -3
}

theme menu_theme 0.25 \
  "E4 G4 A4 G4 E4 D4 C4 D4  E4 G4 A4 C5 B4 A4 G4 -   A4 C5 D5 C5 A4 G4 E4 G4  A4 G4 E4 D4 C4 D4 C4 -" \
  "C2 G2 A2 E2 F2 C2 G2 G2"
theme gameplay_theme 0.2 \
  "A3 C4 E4 A4 G4 E4 C4 E4  F4 A4 C5 A4 G4 E4 D4 E4  A3 C4 E4 A4 B4 A4 G4 E4  F4 E4 D4 C4 B3 C4 A3 -" \
  "A1 A1 F1 F1 A1 A1 E1 E1"
