#!/usr/bin/env python3
"""The time from a save to the changed frame under "wadpack dev", on the demo.

Copies demo/ to a scratch folder, runs "wadpack dev archive.toml" there on an
80x25 pty and plays to the menu. Then, again and again, it saves menu.txt with
a new word in one of its lines and takes the time from just before the write
to the moment the word reaches the terminal (the new run's first frame,
after the rebuild, the end of the old run and the start of the new one, whose
colour question the pty answers as a terminal does), and
the same in the viewer, with the manual's text changed four lines down. Beside
them: the time of a plain "wadpack build" of the same manifest, the part of
each reload that is the build.

Usage: bench/dev_reload.py [BUILD_DIR]   (default: build; or set WADPACK)
"""
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "demo")
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
WADPACK = os.environ.get("WADPACK", os.path.join(BUILD, "wadpack"))
ROUNDS = 25


class Pty:
    def __init__(self, folder, argv):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        self.proc = subprocess.Popen(argv, cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                                     env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = bytearray()
        self.answered = 0

    def read(self):
        """Takes what came, answering each request for the device attributes
        (DA1, with which every run's colour question ends) as a VT220 would,
        at once, so that no run waits for an answer a real terminal gives."""
        self.output += os.read(self.master, 65536)
        for _ in range(self.output.count(b"\x1b[c") - self.answered):
            os.write(self.master, b"\x1b[?62;22c")
            self.answered += 1

    def wait_for(self, text, since=None, timeout=10):
        """Reads until `text` has come after byte `since` (by default: now);
        returns the monotonic time it was read."""
        start = len(self.output) if since is None else since
        deadline = time.monotonic() + timeout
        while text.encode() not in self.output[start:]:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"no {text!r} after {timeout} s")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.read()
        return time.monotonic()

    def settle(self, seconds=0.3):
        while select.select([self.master], [], [], seconds)[0]:
            self.read()

    def close(self):
        os.write(self.master, b"\x03")  # Ctrl-C ends wadpack dev
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        os.close(self.master)


def reloads(t, path, template, first_word):
    """Saves `path` ROUNDS times, each with a new word for `first_word`; the times in ms."""
    times = []
    word = first_word
    for n in range(ROUNDS):
        new = template.format(n)
        since = len(t.output)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        begun = time.monotonic()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(word, new))
        shown = t.wait_for(new, since=since)
        times.append((shown - begun) * 1000)
        word = new
        t.settle(0.15)
    return times


def describe(name, times, unit="saves"):
    times = sorted(times)
    print(f"{name:44s} median {statistics.median(times):6.1f} ms, "
          f"min {times[0]:6.1f}, max {times[-1]:6.1f} ({len(times)} {unit})")


def main():
    with tempfile.TemporaryDirectory(prefix="wadpack-dev-bench-") as folder:
        for name in os.listdir(DEMO):
            shutil.copy(os.path.join(DEMO, name), folder)
        builds = []
        for _ in range(ROUNDS):
            begun = time.monotonic()
            subprocess.run([WADPACK, "build", "archive.toml", "plain.wad"], cwd=folder, check=True)
            builds.append((time.monotonic() - begun) * 1000)
        os.remove(os.path.join(folder, "plain.wad"))

        t = Pty(folder, [WADPACK, "dev", "archive.toml"])
        try:
            t.wait_for("Sound Card IRQ", since=0)
            os.write(t.master, b"5")
            t.wait_for("Press any key to begin", since=0)
            os.write(t.master, b" ")
            t.wait_for("Read the manual", since=0)
            t.settle()
            menu = reloads(t, os.path.join(folder, "menu.txt"), "Read the M{:04d}", "Read the manual")
            os.write(t.master, b"v")
            t.wait_for("MANUAL")
            for _ in range(4):
                os.write(t.master, b"\x1b[B")
            t.settle()
            with open(os.path.join(folder, "manual.txt"), encoding="utf-8") as f:
                sixth = f.read().splitlines()[5].split()
            viewer = reloads(t, os.path.join(folder, "manual.txt"), "V{:04d}", sixth[0])
        finally:
            t.close()
    describe("plain build of the demo (wadpack build)", builds, "builds")
    describe("save to changed frame, the demo's menu", menu)
    describe("save to changed frame, the viewer at line 5", viewer)


if __name__ == "__main__":
    main()
