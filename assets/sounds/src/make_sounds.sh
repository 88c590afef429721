#!/usr/bin/env bash
# Synthesises the game's sound effects (assets/sounds/sfx/*.wav) with sox, one command line per
# sound. Every sound is made from sox's own generators (no recordings), at 22050 Hz, mono, 16 bit,
# and is short, so the whole set is a few hundred kilobytes. sox is run with dithering off (-D)
# and its noise generator seeded (-R), so the same sox writes the same bytes every time.
#
# The output is committed: the game and the tests load the files as ordinary assets, so a checkout
# plays without running this first. Run it again (sox comes with scripts/setup.sh) only to change
# a sound, and commit the result.
#
# usage: assets/sounds/src/make_sounds.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-sfx}"
mkdir -p "$out"
s() { sox -D -R -n -r 22050 -c 1 -b 16 "$out/$1" "${@:2}"; }

# footstep: a short thump of low-passed brown noise with a fast decay.
s footstep.wav synth 0.09 brownnoise lowpass 900 fade q 0.004 0.09 0.07 gain -n -6
# metal_step: the robot's step, a dull clank: a low square under noise, ringing briefly.
s metal_step.wav synth 0.12 square 110 synth 0.12 brownnoise mix lowpass 1400 fade q 0.003 0.12 0.1 gain -n -7
# jump: a quick upward sweep.
s jump.wav synth 0.18 sine 220-660 fade q 0.01 0.18 0.08 gain -n -5
# land: a heavier thump than a step.
s land.wav synth 0.16 brownnoise lowpass 500 fade q 0.003 0.16 0.14 gain -n -4
# hit: a punchy noise burst over a falling tone.
s hit.wav synth 0.14 whitenoise synth 0.14 sine mix 300-90 lowpass 2500 fade q 0.002 0.14 0.12 gain -n -4
# shot: a bright laser zap falling in pitch.
s shot.wav synth 0.16 square 1400-300 vol 0.5 lowpass 4000 fade q 0.002 0.16 0.12 gain -n -8
# explosion: a long rumble of brown noise, low-passed, slowly fading, with a little echo.
s explosion.wav synth 0.9 brownnoise vol 0.5 lowpass 700 fade q 0.005 0.9 0.8 echo 0.8 0.7 60 0.3 gain -n -2
# pickup: two rising notes, a coin's chime.
s pickup.wav synth 0.08 sine 988 : synth 0.16 sine 1319 fade q 0.005 0.16 0.12 gain -n -6
# door: a low sliding hum with a scrape of filtered noise.
s door.wav synth 0.6 sawtooth 70-55 synth 0.6 pinknoise mix lowpass 800 fade q 0.05 0.6 0.25 gain -n -6
# ui_tap: a soft, very short click.
s ui_tap.wav synth 0.05 sine 880 fade q 0.002 0.05 0.04 gain -n -9
# engine: the car's motor while it drives, a low sawtooth loop (fades are whole cycles).
s engine.wav synth 0.5 sawtooth 55 lowpass 400 gain -n -10
# roar: the lion's dash, a growl of low-passed noise with a falling tone under it.
s roar.wav synth 0.5 brownnoise synth 0.5 sawtooth mix 160-90 lowpass 1200 fade q 0.03 0.5 0.3 gain -n -4
