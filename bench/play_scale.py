#!/usr/bin/env python3
"""wadpack play at scale: tapes of 10,000 and 100,000 steps without a wait
(the colour chart and the key that leaves it, again and again), played with
no output, with --cast and with --gif. The goals: 100,000 steps with --cast
within 1.5 s, peak memory under 20 MiB and the same for both lengths (a
recording goes to its file as the run goes, so memory does not grow with it).

Gives the median wall time and CPU time of ROUNDS runs and the largest peak
resident set among them, with the size of what was written; the run with no
output is the peer each recording is measured against.

Usage: bench/play_scale.py [BUILD_DIR] [ROUNDS]   (default: build, 5)
(or set WADPACK to the program; DEMO to the archive)
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
WADPACK = os.environ.get("WADPACK", os.path.join(BUILD, "wadpack"))
DEMO = os.environ.get("DEMO", os.path.join(BUILD, "demo", "ZOK_P1.WAD"))


def run_once(command, cwd):
    """Wall seconds, CPU seconds and peak KiB of one run of `command`."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def measure(name, command, cwd, output=None):
    runs = [run_once(command, cwd) for _ in range(ROUNDS)]
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    kib = max(r[2] for r in runs)
    size = ""
    if output:
        size = f"  {os.path.getsize(os.path.join(cwd, output)) / 1048576:8.1f} MiB written"
    print(f"  {name:12} {wall * 1000:8.0f} ms wall {cpu * 1000:8.0f} ms CPU "
          f"{kib / 1024:7.1f} MiB peak{size}")
    return wall


def main():
    for path in (WADPACK, DEMO):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build first (cmake --build {BUILD})")
    work = tempfile.mkdtemp(prefix="play-scale-")
    try:
        print(f"wadpack play ({ROUNDS} rounds each: median wall and CPU time, largest peak memory)")
        for steps in (10000, 100000):
            tape = f"{steps}.tape"
            with open(os.path.join(work, tape), "w", encoding="utf-8") as f:
                f.write("5\nEnter\n" + "C\nEnter\n" * (steps // 2 - 1) + "Esc\n")
            print(f"  {steps:,} steps without a wait:")
            measure("no output", [WADPACK, "play", DEMO, tape], work)
            measure("--cast", [WADPACK, "play", "--cast", "run.cast", DEMO, tape], work,
                    "run.cast")
            measure("--gif", [WADPACK, "play", "--gif", "run.gif", DEMO, tape], work, "run.gif")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
