#!/usr/bin/env python3
"""Plays the campaign through the game's named inputs, headless, and checks the stored progress.

Every level record of assets/levels/campaign.asset has an input script here named after the
record's file (levels/level_1.asset -> level_1.txt). A script holds the play of its level as a
person does it, from the tap on the level's button in the menu (time 0) to the tap that returns to
the menu: closing the adverts, tapping through the dialogue, the stick and the buttons. This runner
adds the menu part in front of it: the tap on the mode button of the level's block of 20 and the
tap on the level's button, so a level that is added to the campaign list is played as soon as its
script exists.

Commands (each on a new data folder):
  win     play every level in campaign order; then every level must be unlocked and completed
          with 3 stars, and the coin total must be the starting 1000 plus every finish reward
          (stars x rewardPerStar + the rounded time reward), computed from the times the runs
          report.
  lose    play the levels before LEVEL, then LEVEL's losing script (lose_LEVEL.txt: the body dies),
          check that the failure is stored (not completed, high score 1, the next level still
          locked, no coins paid), then play LEVEL's winning script again and check the win.
  screens play every level as `win` does, and before each win a window run of the same script
          that stops SECONDS after the first stick move and saves a picture of the level in play as
          OUTDIR/<level>.png (needs a display).
  slow    play every level as scripted to learn its time t, then every level again on a new data
          folder with the player standing still before the first move, 1.25 x threeStarTime - t
          seconds: each is won with 2 stars, which is its stored high score.

usage: campaign.py IRONPAW ASSETS WORK win
       campaign.py IRONPAW ASSETS WORK lose LEVEL
       campaign.py IRONPAW ASSETS WORK slow
       campaign.py IRONPAW ASSETS WORK screens OUTDIR SECONDS
"""

import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODE_BUTTONS = ["GtModeButton", "ClassicModeButton", "MegaModeButton", "MegaModeButton"]
BLOCK = 20
# When the runner taps the mode button and the level button; script times count from the second.
# The first start on a new data folder shows the menu's intro film, which is tapped away first.
INTRO_TAP, MODE_TAP, LEVEL_TAP = 0.3, 0.6, 1.0
# Seconds after the script's last action for the menu to come up.
TAIL = 4.0
FRAME_TIME = "0.005"
SEED = "11"
STARTING_COINS = 1000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def campaign_levels(assets):
    """[(position, record path, stem)] for every filled position of the campaign list."""
    lines = open(os.path.join(assets, "levels", "campaign.asset"), encoding="utf-8").read().splitlines()
    out, inside, position = [], False, 0
    for line in lines:
        text = line.split("#", 1)[0].rstrip()
        if not text.strip():
            continue
        if re.match(r"^levels:\s*$", text):
            inside = True
            continue
        if inside:
            m = re.match(r"^\s+-\s*(\S+)\s*$", text)
            if not m:
                break
            entry = m.group(1)
            if entry not in ("null", "~", "Null", "NULL"):
                out.append((position, entry, os.path.splitext(os.path.basename(entry))[0]))
            position += 1
    if not out:
        fail("the campaign list names no level")
    return out


def mode_open(assets, mode):
    """False when the menu's button of this mode is authored closed (not interactable): a player
    cannot reach the levels of that block yet."""
    text = open(os.path.join(assets, "scenes", "main_menu.scene"), encoding="utf-8").read()
    m = re.search(r"name: %s\n(.*?)(?=\n\s*- id: |\n\s*name: )" % MODE_BUTTONS[min(mode, 3)], text, re.S)
    if not m:
        return False
    return not re.search(r"interactable:\s*false", m.group(1))


def record_field(assets, record, field):
    text = open(os.path.join(assets, record), encoding="utf-8").read()
    m = re.search(r"^%s:\s*(.+)$" % re.escape(field), text, re.M)
    return m.group(1).strip() if m else None


def manager_field(assets, field):
    """An authored value of the gameplay scene's character manager."""
    text = open(os.path.join(assets, "scenes", "gameplay.scene"), encoding="utf-8").read()
    block = text[text.index("type: Game.CharacterManager"):]
    return int(re.search(r"^\s+%s:\s*(\d+)" % field, block, re.M).group(1))


def three_star_time(assets, record):
    template = record_field(assets, record, "levelTemplate")
    text = open(os.path.join(assets, template), encoding="utf-8").read()
    m = re.search(r"threeStarTime:\s*(\d+)", text)
    return int(m.group(1)) if m else None


def read_script(name):
    path = os.path.join(HERE, name)
    if not os.path.isfile(path):
        fail("no playthrough script %s" % path)
    actions = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        time, rest = text.split(None, 1)
        actions.append((float(time), rest, "%s:%d" % (name, number)))
    return actions


class Folder:
    """Whether the next run is the first start on the data folder (the menu then plays its intro)."""
    first_start = True


def compose(position, actions, dawdle=0.0):
    """The full input of one run: the menu taps, then the level's script from the level tap on.
    `dawdle` seconds are inserted before the script's first stick movement."""
    mode, index = divmod(position, BLOCK)
    lines = ["%.3f tap IntroScreen" % INTRO_TAP] if Folder.first_start else []
    lines += ["%.3f tap %s" % (MODE_TAP, MODE_BUTTONS[min(mode, 3)]),
             "%.3f tap Level%dButton" % (LEVEL_TAP, index + 1)]
    first_move = next((t for t, rest, _ in actions if rest.startswith("axis ")), None)
    end = LEVEL_TAP
    for t, rest, where in actions:
        if dawdle and first_move is not None and t >= first_move:
            t += dawdle
        lines.append("%.3f %s  # %s" % (LEVEL_TAP + t, rest, where))
        end = max(end, LEVEL_TAP + t)
    return "\n".join(lines) + "\n", end + TAIL


RESULT = re.compile(r"Level (won|failed): (\d) stars? after ([0-9.eE+-]+) s")


def screenshot(ironpaw, assets, work, name, position, actions, after, picture):
    """A window run of the level's script up to `after` seconds past the first stick move."""
    first_move = next(t for t, rest, _ in actions if rest.startswith("axis "))
    shot = [(t, rest, where) for t, rest, where in actions if t < first_move + after]
    shot.append((first_move + after, "screenshot " + picture, "screenshot"))
    text, _ = compose(position, shot)
    script = os.path.join(work, name + ".screens.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)
    command = [ironpaw, "--seconds", "%.3f" % (LEVEL_TAP + first_move + after + 0.1), "--frame-time", "0.02",
               "--seed", SEED, "--assets", assets, "--data-dir", os.path.join(work, "data"), "--input", script]
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    Folder.first_start = False
    if done.returncode != 0 or not os.path.isfile(picture):
        print((done.stdout + done.stderr)[-3000:])
        fail("no picture of %s" % name)
    print("%-12s picture %s" % (name, picture))


def run(ironpaw, assets, work, name, position, actions, dawdle=0.0):
    """Runs one level from the menu; returns [(outcome, stars, seconds)] it reported."""
    text, seconds = compose(position, actions, dawdle)
    script = os.path.join(work, name + ".input.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)
    command = [ironpaw, "--headless", "--seconds", "%.3f" % seconds, "--frame-time", FRAME_TIME, "--seed", SEED,
               "--assets", assets, "--data-dir", os.path.join(work, "data"), "--input", script]
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    Folder.first_start = False
    out = done.stdout + done.stderr
    with open(os.path.join(work, name + ".log"), "w", encoding="utf-8") as f:
        f.write(out)
    results = [(m.group(1), int(m.group(2)), float(m.group(3))) for m in RESULT.finditer(out)]
    print("%-12s %s" % (name, ", ".join("%s %d stars %.2f s" % r for r in results) or "no result"))
    if done.returncode != 0:
        print(out[-4000:])
        fail("%s: exit code %d" % (name, done.returncode))
    if not re.search(r"^scenes: main_menu$", out, re.M):
        print(out[-4000:])
        fail("%s did not end in the main menu" % name)
    if not re.search(r" errors=0 ", out):
        print(out[-4000:])
        fail("errors were logged while playing %s" % name)
    return results


class Store:
    def __init__(self, work):
        paths = [os.path.join(d, f) for base in ("data", "config")
                 for d, _, files in os.walk(os.path.join(work, base)) for f in files if f.endswith(".db")]
        if not paths:
            fail("the game wrote no preference store")
        self.db = sqlite3.connect(paths[0])

    def value(self, key):
        row = self.db.execute("SELECT value FROM prefs WHERE key = ?", (key,)).fetchone()
        return None if row is None else int(row[0])

    def flag(self, key):
        return self.value("bOOl%sbOOl" % key)

    def integer(self, key):
        return self.value("InTEgeR%sInTEgeR" % key)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s is %s, expected %s" % (what, got, wanted))


def time_reward(numerator, seconds):
    """The finish screen's time reward: numerator / time in single precision, rounded half to even."""
    f32 = lambda v: struct.unpack("f", struct.pack("f", v))[0]
    return round(f32(f32(numerator) / f32(seconds)))


def fresh(work):
    Folder.first_start = True
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "data"))
    os.makedirs(os.path.join(work, "config"))


def win_one(ironpaw, assets, work, position, record, stem, rewards):
    results = run(ironpaw, assets, work, stem, position, read_script(stem + ".txt"))
    wins = [r for r in results if r[0] == "won"]
    if len(results) != 1 or not wins:
        fail("%s: expected one win, the run reported %s" % (stem, results or "nothing"))
    _, stars, seconds = wins[0]
    limit = three_star_time(assets, record)
    if stars != 3:
        fail("%s was won with %d stars in %.2f s (3 stars take at most %s s)" % (stem, stars, seconds, limit))
    per_star, numerator = rewards
    return stars * per_star + time_reward(numerator, seconds)


def check_won(store, position, levels, stem):
    expect("%s completed" % stem, store.flag("leVEl%dCOMPLEteD" % position), 1)
    expect("%s unlocked" % stem, store.flag("leVEl%dUNLOCked" % position), 1)
    expect("%s high score" % stem, store.integer("leVEl%dHighsCOrE" % position), 3)


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        sys.exit(2)
    ironpaw, assets, work, command = sys.argv[1:5]
    levels = campaign_levels(assets)
    rewards = (manager_field(assets, "rewardPerStar"), manager_field(assets, "threeStarTimeReward"))
    for _, record, stem in levels:
        for field in ("levelName", "description"):
            value = record_field(assets, record, field)
            if not value or value in ('""', "''"):
                fail("%s has no %s" % (record, field))
    reachable = []
    for level in levels:
        if mode_open(assets, level[0] // BLOCK):
            reachable.append(level)
        else:
            print("SKIPPED %s: the menu's %s is closed, so no player can reach it yet" %
                  (level[2], MODE_BUTTONS[min(level[0] // BLOCK, 3)]))
    levels = reachable
    fresh(work)

    if command == "win":
        paid = 0
        for position, record, stem in levels:
            paid += win_one(ironpaw, assets, work, position, record, stem, rewards)
        store = Store(work)
        for position, record, stem in levels:
            check_won(store, position, levels, stem)
        expect("the coin total", store.integer("ToTAl_-_CoINs"), STARTING_COINS + paid)
        print("campaign won: %d levels, %d coins paid" % (len(levels), paid))
    elif command == "screens":
        outdir, after = os.path.abspath(sys.argv[5]), float(sys.argv[6])
        os.makedirs(outdir, exist_ok=True)
        for position, record, stem in levels:
            actions = read_script(stem + ".txt")
            screenshot(ironpaw, assets, work, stem, position, actions, after, os.path.join(outdir, stem + ".png"))
            win_one(ironpaw, assets, work, position, record, stem, rewards)
    elif command == "lose":
        target = sys.argv[5]
        order = [stem for _, _, stem in levels]
        if target not in order:
            fail("%s is not in the campaign" % target)
        paid = 0
        for position, record, stem in levels[:order.index(target)]:
            paid += win_one(ironpaw, assets, work, position, record, stem, rewards)
        position, record, stem = levels[order.index(target)]
        results = run(ironpaw, assets, work, "lose_" + stem, position, read_script("lose_%s.txt" % stem))
        if results != [r for r in results if r[0] == "failed"] or len(results) != 1 or results[0][1] != 1:
            fail("the losing run of %s reported %s, expected one failure with 1 star" % (stem, results))
        store = Store(work)
        expect("%s completed after the loss" % stem, store.flag("leVEl%dCOMPLEteD" % position), 0)
        expect("%s high score after the loss" % stem, store.integer("leVEl%dHighsCOrE" % position), 1)
        expect("%s unlocked after the loss" % stem, store.flag("leVEl%dUNLOCked" % position), 1)
        following = [p for p, _, _ in levels if p == position + 1]
        if following:
            expect("the level after %s after the loss" % stem, store.flag("leVEl%dUNLOCked" % following[0]), 0)
        expect("the coin total after the loss", store.integer("ToTAl_-_CoINs"), STARTING_COINS + paid)
        store.db.close()
        paid += win_one(ironpaw, assets, work, position, record, stem, rewards)
        store = Store(work)
        check_won(store, position, levels, stem)
        if following:
            expect("the level after %s after the retry" % stem, store.flag("leVEl%dUNLOCked" % following[0]), 1)
        expect("the coin total after the retry", store.integer("ToTAl_-_CoINs"), STARTING_COINS + paid)
        print("%s lost, stored as a failure, then won" % stem)
    elif command == "slow":
        # Every level once as scripted, to learn its time t; then, on a new data folder, every level
        # again with the player standing still before the first move for 1.25 x threeStarTime - t
        # seconds: each must be won with 2 stars, and 2 must be its stored high score.
        times = []
        for position, record, stem in levels:
            results = run(ironpaw, assets, work, stem, position, read_script(stem + ".txt"))
            if len(results) != 1 or results[0][0] != "won":
                fail("%s: expected one win, the run reported %s" % (stem, results or "nothing"))
            times.append(results[0][2])
        fresh(work)
        for (position, record, stem), seconds in zip(levels, times):
            limit = three_star_time(assets, record)
            dawdle = 1.25 * limit - seconds
            results = run(ironpaw, assets, work, "slow_" + stem, position, read_script(stem + ".txt"), dawdle)
            if len(results) != 1 or results[0][0] != "won" or results[0][1] != 2:
                fail("%s played %.1f s slower reported %s, expected a win with 2 stars (3 stars take at most %d s)"
                     % (stem, dawdle, results, limit))
        store = Store(work)
        for position, record, stem in levels:
            expect("%s high score after the slow run" % stem, store.integer("leVEl%dHighsCOrE" % position), 2)
        print("every level played slowly: 2 stars each")
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
