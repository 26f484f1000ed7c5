#!/usr/bin/env python3
"""wadpack play: a 60-second tour of the demo exported to GIF (the goal: under
2 s and under 50 MB peak memory), to asciicast and to screen files, and the
steps a second of a tape without waits.

The tour is made here from the demo's own tour (demo/tour.tape): the sound
card and the title, then its visits to the viewer, the picture, the colour
chart, the gift and the pause, again and again until the tape's waits and the
pauses come to 60 seconds, then Esc and two seconds on the exit screen. The
quick tape is 10,000 steps: the colour chart and the key that leaves it, 5,000
times, with no wait anywhere.

Measures the median wall time of ROUNDS runs and the peak memory (maximum
resident set, GNU time) of one, with the size of what was written.

Usage: bench/tape_export.py [BUILD_DIR] [ROUNDS]   (default: build, 10)
(or set WADPACK to the program)
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
WADPACK = os.environ.get("WADPACK", os.path.join(BUILD, "wadpack"))
DEMO = os.path.join(BUILD, "demo", "ZOK_P1.WAD")
TOUR = os.path.join(SOURCE, "demo", "tour.tape")
GNU_TIME = shutil.which("time") or "/usr/bin/time"


def seconds(lines):
    """The length of a tape's run: its waits (the visits' pause runs within one)."""
    total = 0.0
    for line in lines:
        m = re.fullmatch(r"wait\s+([0-9.]+)\s*(ms|s)", line.strip())
        if m:
            total += float(m.group(1)) / (1000 if m.group(2) == "ms" else 1)
    return total


def sixty_second_tour():
    """The demo's tour with its middle repeated up to 60 seconds."""
    with open(TOUR, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines()
                 if line.strip() and not line.startswith("#")]
    start = lines.index("V")      # the visits begin with the viewer
    end = lines.index("W")        # and end with the pause, waited through here
    opening, visits = lines[:start], lines[start:end] + ["W", "wait 3500ms"]
    tape = list(opening)
    while seconds(tape) + seconds(visits) <= 58:
        tape += visits
    tape += ["wait %dms" % round((58 - seconds(tape)) * 1000), "Esc", "wait 2s"]
    return tape


def run(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def measure(name, command, cwd, output=None):
    walls = [run(command, cwd) for _ in range(ROUNDS)]
    r = subprocess.run([GNU_TIME, "-f", "%M", *command], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    kib = int(r.stderr.strip().splitlines()[-1])
    size = ""
    if output:
        path = os.path.join(cwd, output)
        if os.path.isdir(path):
            size = f"  {len(os.listdir(path))} files"
        else:
            size = f"  {os.path.getsize(path) / 1024:8.1f} KiB"
    median = statistics.median(walls)
    print(f"  {name:28} {median * 1000:8.1f} ms {kib / 1024:7.1f} MiB{size}")
    return median


def main():
    for path in (WADPACK, DEMO):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build first (cmake --build {BUILD})")
    work = tempfile.mkdtemp(prefix="tape-bench-", dir=BUILD)
    try:
        tour = sixty_second_tour()
        with open(os.path.join(work, "tour.tape"), "w", encoding="utf-8") as f:
            f.write("\n".join(tour) + "\n")
        with open(os.path.join(work, "quick.tape"), "w", encoding="utf-8") as f:
            f.write("5\nEnter\n" + "C\nEnter\n" * 4999 + "Esc\n")
        print(f"wadpack play ({ROUNDS} rounds each, median wall time, peak memory, output)")
        print(f"  a {seconds(tour):.0f}-second tour of the demo, {len(tour)} steps:")
        measure("no output", [WADPACK, "play", DEMO, "tour.tape"], work)
        gif = measure("--gif (goal: < 2 s, 50 MB)",
                      [WADPACK, "play", "--gif", "tour.gif", DEMO, "tour.tape"], work, "tour.gif")
        measure("--cast", [WADPACK, "play", "--cast", "tour.cast", DEMO, "tour.tape"], work,
                "tour.cast")
        measure("--screens", [WADPACK, "play", "--screens", "steps", DEMO, "tour.tape"], work,
                "steps")
        print("  10,000 steps without a wait:")
        quick = measure("no output", [WADPACK, "play", DEMO, "quick.tape"], work)
        print(f"  {10000 / quick:,.0f} steps a second; the GIF took {gif:.2f} s for 60 s")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
