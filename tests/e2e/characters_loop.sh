#!/usr/bin/env bash
# Characters end to end, headless, on a fresh data folder: the menu's coins, a refused purchase,
# a rewarded advert, the purchase and selection of the second character, then level 1 played with
# its robot, which loses hit points in the fire spout's lane, turns into the car on the car pad and
# into the lion on the lion pad, each new body taking over the hit points of the last, and wins at
# the beacon within its 3-star time. The store must then hold
# the selection and the coin total that the reward formula gives: 0 left after the purchase, plus
# 3 stars x 350 plus 300 / playing time (rounded half to even), the time as the run logs it.
#
# usage: characters_loop.sh IRONPAW ASSETS WORK_DIR SCRIPT_DIR
set -u
bin="$1"; assets="$2"; work="$3"; scripts="$4"
command -v sqlite3 >/dev/null || { echo "FAIL: sqlite3 is not installed (scripts/setup.sh installs it)"; exit 1; }

rm -rf "$work"; mkdir -p "$work/data" "$work/config"
export XDG_CONFIG_HOME="$work/config"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bin" --headless --seconds 30 --frame-time 0.002 --seed 11 --assets "$assets" --data-dir "$work/data" \
        --input "$scripts/characters_loop.txt" 2>&1)
code=$?
echo "$out"
[ $code -eq 0 ] || fail "exit code $code"
grep -q " errors=0 " <<<"$out" || fail "errors were logged"

# The bodies in the order they came, with the hit points each took over.
spawns=$(grep -o "Body spawned: [a-z]* with [0-9.e+-]* hit points" <<<"$out" | awk '{print $3, $5}')
kinds=$(awk '{printf "%s ", $1}' <<<"$spawns")
[ "$kinds" = "robot car lion " ] || fail "bodies spawned: '$kinds', expected robot, car, lion"
robot_hp=$(awk 'NR == 1 {print $2}' <<<"$spawns")
car_hp=$(awk 'NR == 2 {print $2}' <<<"$spawns")
lion_hp=$(awk 'NR == 3 {print $2}' <<<"$spawns")
# The robot comes with the full 100; the spout's fireballs take some; the car starts with what
# the robot had left (not a fresh 100), and the lion with what the car had left.
python3 -c "import sys; r, c, l = map(float, sys.argv[1:]); sys.exit(0 if r == 100 and 0 < c < 100 and 0 < l <= c else 1)" \
    "$robot_hp" "$car_hp" "$lion_hp" || fail "hit points robot=$robot_hp car=$car_hp lion=$lion_hp did not carry over"

db=$(find "$work/data" "$work/config" -name '*.db' -type f 2>/dev/null | head -n 1)
[ -n "$db" ] || fail "no preference store was written"
int() { sqlite3 "$db" "SELECT value FROM prefs WHERE key = 'InTEgeR$1InTEgeR';"; }

selected=$(int selectedCharacterIndex)
[ "$selected" = 1 ] || fail "selectedCharacterIndex is '$selected', expected 1"
stars=$(int leVEl0HighsCOrE)
[ "$stars" = 3 ] || fail "level 1 high score is '$stars', expected 3 stars"
coins=$(int ToTAl_-_CoINs)
[ -n "$coins" ] || fail "no coin total stored"
# The level's playing time, as the character manager logs it at the win.
won=$(grep -o "Level won: 3 stars after [0-9.e+-]* s" <<<"$out" | head -n 1)
[ -n "$won" ] || fail "the win with 3 stars was not logged"
seconds=$(awk '{print $6}' <<<"$won")
# 3 stars x 350 plus 300 / t rounded to the nearest, a tie to even; nothing was left after the
# purchase, so the store holds exactly the reward.
expected=$(python3 -c "import sys; t = float(sys.argv[1]); print(3 * 350 + round(300 / t))" "$seconds")
[ "$coins" = "$expected" ] || fail "coin total $coins, expected $expected for a win in $seconds s"
time_reward=$((coins - 3 * 350))
echo "characters loop passed: coins=$coins (time reward $time_reward), selected=$selected, stars=$stars, hit points robot=$robot_hp car=$car_hp lion=$lion_hp"
