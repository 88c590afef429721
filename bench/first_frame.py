#!/usr/bin/env python3
"""Times a game start to its first frame: from just before the process is started to the moment it
logs that its first frame is out (`--stats` logs "stats: first frame out ..."), the dynamic loader,
window and GL set-up included. The process is then left to finish on its own (not timed).

usage: first_frame.py RUNS [--first-start] -- COMMAND [ARG ...]   (COMMAND must run the game with --stats)
  --first-start  every run is a first start after install: it gets an empty cache folder of its own
                 (XDG_CACHE_HOME: no compiled programs) and an empty data folder, which replaces
                 every "{data}" in COMMAND (no save file, no preferences: the intro film plays).
Prints one line: the median, the spread and every run in milliseconds.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def one(command, env):
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    shown = None
    for line in proc.stderr:
        if shown is None and "stats: first frame out" in line:
            shown = (time.monotonic() - start) * 1000
    proc.wait()
    if shown is None:
        sys.exit(f"first_frame.py: the run logged no first frame (exit {proc.returncode}): {' '.join(command)}")
    return shown


def first_start(command):
    folder = tempfile.mkdtemp(prefix="first_frame_")
    try:
        cache, data = os.path.join(folder, "cache"), os.path.join(folder, "data")
        os.mkdir(cache, 0o700)
        os.mkdir(data, 0o700)
        env = dict(os.environ, XDG_CACHE_HOME=cache)
        return one([arg.replace("{data}", data) for arg in command], env)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = sys.argv[1:]
    fresh = "--first-start" in args[:2]
    if fresh:
        args.remove("--first-start")
    if len(args) < 3 or args[1] != "--" or not args[0].isdigit() or int(args[0]) < 1:
        sys.exit(__doc__)
    runs, command = int(args[0]), args[2:]
    times = [first_start(command) if fresh else one(command, None) for _ in range(runs)]
    print(
        f"median {statistics.median(times):.0f} ms, {min(times):.0f} to {max(times):.0f} "
        f"(runs: {', '.join(f'{t:.0f}' for t in times)} ms)"
    )


if __name__ == "__main__":
    main()
