#!/usr/bin/env python3
"""CPU used by wadshell during a 5-second Pause and during a wait for a key, and
the time from a key press to the end of a PrintText chain on the screen.

Runs the real binary in a pseudo-terminal of 80 x 25 on the "timing" fixture.
Usage: bench/events_cpu.py [BUILD_DIR]
"""
import fcntl
import os
import pty
import select
import struct
import sys
import tempfile
import termios
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
wadshell = os.path.abspath(os.path.join(build, "wadshell"))
make_fixture = os.path.abspath(os.path.join(build, "tests", "make_fixture"))
tick = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def drain(fd, quiet=0.2, until=None, timeout=10):
    """Reads output until it has been quiet for `quiet` seconds (or `until` appears)."""
    data = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            if until is None:
                return data
            continue
        try:
            data += os.read(fd, 65536)
        except OSError:  # the program ended
            return data
        if until is not None and until in data:
            return data
    return data


folder = tempfile.mkdtemp(prefix="wadshell-bench-")
os.system(f"{make_fixture} timing {folder}")
pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.environ["TERM"] = "xterm-256color"
    os.execv(wadshell, [wadshell])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
drain(fd, until=b"IRQ")
os.write(fd, b"5")
drain(fd, until=b"TIMING")
drain(fd)

# A wait for a key: the main loop idles, polling.
before = cpu_seconds(pid)
time.sleep(5)
idle = cpu_seconds(pid) - before

os.write(fd, b"w")  # WaitKey: a blocking read
drain(fd)
before = cpu_seconds(pid)
time.sleep(5)
waitkey = cpu_seconds(pid) - before
os.write(fd, b" ")
drain(fd)

os.write(fd, b"z")  # Pause 50 tenths
before = cpu_seconds(pid)
time.sleep(4.5)
pause = cpu_seconds(pid) - before
# The key waits in the terminal until the pause is over; its mark shows the end.
os.write(fd, b"p")
drain(fd, until=b"MARK-PRINTED")
os.write(fd, b" ")
drain(fd)

timings = []
for _ in range(20):
    start = time.perf_counter()
    os.write(fd, b"p")
    drain(fd, until=b"MARK-PRINTED")
    timings.append(time.perf_counter() - start)
    os.write(fd, b" ")
    drain(fd, quiet=0.1)
timings.sort()

os.write(fd, b"\x1b")
drain(fd, quiet=0.3)
os.waitpid(pid, 0)
print(f"CPU while the main loop waits for a key, 5 s: {idle * 1000:.0f} ms")
print(f"CPU during WaitKey, 5 s:                     {waitkey * 1000:.0f} ms")
print(f"CPU during a 5-second Pause (4.5 s read):     {pause * 1000:.0f} ms")
print(f"key press to PrintText on screen: median {timings[len(timings) // 2] * 1000:.1f} ms, "
      f"max {timings[-1] * 1000:.1f} ms (20 presses)")
