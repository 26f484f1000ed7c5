#!/usr/bin/env python3
"""CPU used by wadshell, and how often it wakes (context switches), during a
5-second Pause and during a wait for a key, and the time from a key press to
the end of a PrintText chain on the screen.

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


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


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
            chunk = os.read(fd, 65536)
        except OSError:  # the program ended
            return data
        if b"\x1b[c" in chunk:
            # The colour question at start, answered as xterm does in 256 colours.
            os.write(fd, b"\x1bP1$r0;48:5:16m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c")
        data += chunk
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
before, woke = cpu_seconds(pid), wakeups(pid)
time.sleep(5)
idle, idle_wakes = cpu_seconds(pid) - before, wakeups(pid) - woke

os.write(fd, b"w")  # WaitKey: a blocking read
drain(fd)
before, woke = cpu_seconds(pid), wakeups(pid)
time.sleep(5)
waitkey, waitkey_wakes = cpu_seconds(pid) - before, wakeups(pid) - woke
os.write(fd, b" ")
drain(fd)

os.write(fd, b"z")  # Pause 50 tenths
before, woke = cpu_seconds(pid), wakeups(pid)
time.sleep(4.5)
pause, pause_wakes = cpu_seconds(pid) - before, wakeups(pid) - woke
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
print(f"main loop waiting for a key, 5 s:   {idle * 1000:4.0f} ms CPU, {idle_wakes:4d} wake-ups")
print(f"WaitKey, 5 s:                       {waitkey * 1000:4.0f} ms CPU, {waitkey_wakes:4d} wake-ups")
print(f"a 5-second Pause (4.5 s read):      {pause * 1000:4.0f} ms CPU, {pause_wakes:4d} wake-ups")
print(f"key press to PrintText on screen: median {timings[len(timings) // 2] * 1000:.1f} ms, "
      f"max {timings[-1] * 1000:.1f} ms (20 presses)")
