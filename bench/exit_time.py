#!/usr/bin/env python3
"""The time wadshell takes to end, beside less, on an 80x25 pty.

wadshell plays the signals fixture to its user screen (the main loop waits
there watching the user screen's temporary file) and is ended with Ctrl-Q,
or with SIGTERM; less shows a text and is ended with q. Each time runs from
just before the key (or the signal) to the moment the program has ended and
its terminal is closed: the pty reads end of file (EIO) and the process is
reaped. The pty answers the shell's start-up question as xterm does.

Usage: bench/exit_time.py [BUILD_DIR]   (default: build; or set WADSHELL and MAKE_FIXTURE)
"""
import fcntl
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
WADSHELL = os.environ.get("WADSHELL", os.path.join(BUILD, "wadshell"))
MAKE_FIXTURE = os.environ.get("MAKE_FIXTURE", os.path.join(BUILD, "tests", "make_fixture"))
ROUNDS = 30
ANSWERS = b"\x1bP1$r0;48:5:16m\x1b\\"
DA1_ANSWER = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"


class Pty:
    def __init__(self, folder, argv):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "STY", "COLORTERM")}
        env.update(TERM="xterm-256color", LANG="C.UTF-8", LESSHISTFILE="-")
        self.proc = subprocess.Popen(argv, cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                                     env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = bytearray()

    def read(self):
        chunk = os.read(self.master, 65536)
        if b"\x1bP$qm" in chunk:
            os.write(self.master, ANSWERS)
        if b"\x1b[c" in chunk:
            os.write(self.master, DA1_ANSWER)
        self.output += chunk
        return chunk

    def wait_for(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"no {text!r} after {timeout} s")
            if select.select([self.master], [], [], left)[0]:
                self.read()

    def settle(self, seconds=0.2):
        while select.select([self.master], [], [], seconds)[0]:
            self.read()

    def ended(self):
        """Reads until the terminal is closed; then reaps the program."""
        while True:
            select.select([self.master], [], [], 10)
            try:
                if not self.read():
                    break
            except OSError:  # EIO: no one holds the terminal any more
                break
        self.proc.wait(10)
        os.close(self.master)


def measure(start, end):
    times = []
    for _ in range(ROUNDS):
        t = start()
        begun = time.monotonic()
        end(t)
        t.ended()
        times.append((time.monotonic() - begun) * 1000)
    return times


def describe(name, times):
    times = sorted(times)
    print(f"{name:34s} median {statistics.median(times):6.2f} ms, "
          f"min {times[0]:6.2f}, max {times[-1]:6.2f} ({len(times)} runs)")


def main():
    with tempfile.TemporaryDirectory(prefix="wadshell-exit-bench-") as folder:
        subprocess.run([MAKE_FIXTURE, "signals", folder], check=True)
        text = os.path.join(folder, "text.txt")
        with open(text, "w") as f:
            f.write("".join(f"line {n}\n" for n in range(1000)))

        def wadshell():
            t = Pty(folder, [WADSHELL])
            t.wait_for(b"Sound Card IRQ")
            os.write(t.master, b"5")
            t.wait_for(b"SIGNALS USER SCREEN")
            t.settle()
            return t

        def less():
            t = Pty(folder, ["less", text])
            t.wait_for(b"line 20")
            t.settle()
            return t

        describe("wadshell, Ctrl-Q at the user screen", measure(wadshell, lambda t: os.write(t.master, b"\x11")))
        describe("wadshell, SIGTERM at the user screen",
                 measure(wadshell, lambda t: os.kill(t.proc.pid, signal.SIGTERM)))
        describe("less, q", measure(less, lambda t: os.write(t.master, b"q")))


if __name__ == "__main__":
    main()
