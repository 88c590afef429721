#!/usr/bin/env python3
"""Times a game start to its first frame: from just before the process is started to the moment it
logs that its first frame is out (`--stats` logs "stats: first frame out ..."), the dynamic loader,
window and GL set-up included. The process is then left to finish on its own (not timed).

usage: first_frame.py RUNS -- COMMAND [ARG ...]   (COMMAND must run the game with --stats)
Prints one line: the median and every run in milliseconds.
"""

import statistics
import subprocess
import sys
import time


def one(command):
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    shown = None
    for line in proc.stderr:
        if shown is None and "stats: first frame out" in line:
            shown = (time.monotonic() - start) * 1000
    proc.wait()
    if shown is None:
        sys.exit(f"first_frame.py: the run logged no first frame (exit {proc.returncode}): {' '.join(command)}")
    return shown


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    times = [one(sys.argv[3:]) for _ in range(runs)]
    print(f"median {statistics.median(times):.0f} ms (runs: {', '.join(f'{t:.0f}' for t in times)} ms)")


if __name__ == "__main__":
    main()
