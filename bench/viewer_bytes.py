#!/usr/bin/env python3
"""Terminal output of the text viewer against less, on the same 16384 lines.

Both programs run in an 80x25 pseudo-terminal (TERM=xterm-256color). For each
key the script counts the bytes the program writes until its output has been
quiet for a while, and the time from the key to the last byte of that burst.

  wadshell: answer the IRQ prompt, press V (opens the viewer), Down, PgDn, Esc;
            once in 256 colours, once in direct colour (the pty answers the
            shell's colour question as xterm does, with and without it).
  less:     starts on the same lines (the start counts as the opening key),
            then Down, PgDn, q; once more with j and space for Down and PgDn.

Then the same on prose, the demo's manual (its menu's V opens it), against
less on the same lines. The rows "in tmux" run both with TERM=tmux-256color
and TMUX set, the pty answering as tmux does (DA1, and its name when asked).

Usage: bench/viewer_bytes.py [--build DIR] [--runs N]
The build folder must hold wadshell, tests/make_fixture and demo/ZOK_P1.WAD.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.25  # seconds without output that end a burst
PAGE_DOWN = b"\x1b[6~"
APPLICATION_CURSOR_KEYS = b"\x1b[?1h"  # after it, the terminal sends Down as ESC O B


DA1_QUESTION = b"\x1b[c"
DA1_ANSWER = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
SGR_QUESTION = b"\x1bP$qm\x1b\\"
SGR_ANSWERS = {True: b"\x1bP1$r0;48:2::1:2:3m\x1b\\", False: b"\x1bP1$r0;48:5:16m\x1b\\"}
VERSION_QUESTION = b"\x1b[>q"
TMUX_DA1_ANSWER = b"\x1b[?1;2c"
TMUX_VERSION_ANSWER = b"\x1bP>|tmux 3.3a\x1b\\"


class Pty:
    def __init__(self, argv, cwd, env, direct_colour=False):
        self.direct_colour = direct_colour
        self.tmux = "TMUX" in env
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.seen = b""  # everything written so far, to tell the cursor key mode
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.started = time.monotonic()

    def read(self):
        """One read of the program's output; questions in it are answered as xterm does."""
        chunk = os.read(self.fd, 65536)
        if self.tmux:
            # tmux knows no DECRQSS; it names itself, and answers DA1.
            if VERSION_QUESTION in chunk or b"\x1b[>0q" in chunk:
                os.write(self.fd, TMUX_VERSION_ANSWER)
            if DA1_QUESTION in chunk:
                os.write(self.fd, TMUX_DA1_ANSWER)
            return chunk
        if SGR_QUESTION in chunk:
            os.write(self.fd, SGR_ANSWERS[self.direct_colour])
        if DA1_QUESTION in chunk:
            os.write(self.fd, DA1_ANSWER)
        return chunk

    def burst(self, since=None, timeout=10.0):
        """Reads until the output goes quiet; returns (bytes, seconds to the last byte)."""
        since = time.monotonic() if since is None else since
        data = b""
        last = since
        deadline = since + timeout
        while time.monotonic() < deadline:
            wait = QUIET if data else deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(0.0, wait))
            if not ready:
                if data:
                    break
                continue
            try:
                chunk = self.read()
            except OSError:
                break
            if not chunk:
                break
            data += chunk
            last = time.monotonic()
        self.seen += data
        return data, last - since

    def key(self, keys):
        """Sends keys; returns the burst they cause."""
        self.drain()
        t = time.monotonic()
        os.write(self.fd, keys)
        return self.burst(since=t)

    def down(self):
        """Down as the terminal would send it in the mode the program chose."""
        mode = self.seen.rfind(APPLICATION_CURSOR_KEYS) > self.seen.rfind(b"\x1b[?1l")
        return self.key(b"\x1bOB" if mode else b"\x1b[B")

    def drain(self):
        while select.select([self.fd], [], [], 0.05)[0]:
            try:
                chunk = self.read()
            except OSError:
                return
            if not chunk:
                return
            self.seen += chunk

    def wait_for(self, needle, timeout=10.0):
        deadline = time.monotonic() + timeout
        data = b""
        while time.monotonic() < deadline and needle not in data:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data += self.read()
                except OSError:
                    break
        self.seen += data
        if needle not in data:
            raise RuntimeError(f"never saw {needle!r}; got {data[-400:]!r}")

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def manual_lines(archive):
    """The lines of the entry MANUAL, read from the archive as the viewer reads them."""
    count = struct.unpack_from("<i", archive, 4)[0]
    for i in range(count):
        name, _, size, position = struct.unpack_from("<8s4sii", archive, 8 + 20 * i)
        if name.rstrip(b" ") == b"MANUAL":
            p = position - 1
            n = struct.unpack_from("<i", archive, p + 17)[0]
            q = p + 21
            lines = []
            for _ in range(n):
                length = archive[q]
                lines.append(archive[q + 1:q + 1 + length])
                q += 1 + length
            return lines
    raise RuntimeError("no MANUAL entry")


def environment(tmux=False):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LESS") and k not in ("TMUX", "STY", "COLORTERM")}
    env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                "LESSHISTFILE": "-", "COLUMNS": "80", "LINES": "25"})
    if tmux:
        env.update({"TERM": "tmux-256color", "TMUX": "/tmp/tmux-bench/default,1,0"})
    return env


def run_wadshell(wadshell, folder, direct_colour=False, demo=False, tmux=False):
    p = Pty([wadshell], folder, environment(tmux), direct_colour)
    try:
        p.wait_for(b"(usually 5 or 7):")  # the blank after it may come as an erase
        p.drain()
        os.write(p.fd, b"5")
        p.wait_for(b"Press")  # the user screen (the demo's title): the catalogue is loaded
        if demo:
            p.drain()
            os.write(p.fd, b" ")
            p.wait_for(b"Leave the demo")
            p.drain()
        opened = p.key(b"V")
        down = p.down()
        page = p.key(PAGE_DOWN)
        if b"Pelko" not in opened[0]:
            raise RuntimeError("the viewer did not open: " + repr(opened[0][-300:]))
        p.key(b"\x1b")
        return opened, down, page
    finally:
        p.close()


def run_less(text_file, folder, own_keys=False, tmux=False):
    """With own_keys, less gets its one-letter commands j and space instead of
    the cursor keys, whose escape sequences it echoes while it reads them."""
    p = Pty(["less", text_file], folder, environment(tmux))
    try:
        opened = p.burst(since=p.started)
        down = p.key(b"j") if own_keys else p.down()
        page = p.key(b" ") if own_keys else p.key(PAGE_DOWN)
        p.key(b"q")
        return opened, down, page
    finally:
        p.close()


def compare(wadshell, folder, text_file, runs_wanted, demo):
    """Prints the table: wadshell in 256 colours and in direct colour, less with either keys."""
    results = {}
    for name, run in (("wadshell", lambda: run_wadshell(wadshell, folder, False, demo)),
                      ("wad direct", lambda: run_wadshell(wadshell, folder, True, demo)),
                      ("less", lambda: run_less(text_file, folder)),
                      ("less j/spc", lambda: run_less(text_file, folder, True)),
                      ("wad tmux", lambda: run_wadshell(wadshell, folder, False, demo, True)),
                      ("less tmux", lambda: run_less(text_file, folder, False, True)),
                      ("less j tmux", lambda: run_less(text_file, folder, True, True))):
        results[name] = [run() for _ in range(runs_wanted)]
    print(f"{'':12}{'open ms':>10}{'open bytes':>12}{'Down bytes':>12}{'PgDn bytes':>12}"
          f"{'Down ms':>10}{'PgDn ms':>10}")
    for name, runs in results.items():
        best = lambda i: min(r[i][1] for r in runs) * 1000
        last = runs[-1]
        print(f"{name:12}{best(0):>10.1f}{len(last[0][0]):>12}{len(last[1][0]):>12}"
              f"{len(last[2][0]):>12}{best(1):>10.1f}{best(2):>10.1f}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    wadshell = os.path.abspath(os.path.join(args.build, "wadshell"))
    make_fixture = os.path.abspath(os.path.join(args.build, "tests", "make_fixture"))
    if not shutil.which("less"):
        sys.exit("less is not installed")

    folder = tempfile.mkdtemp(prefix="viewer-bench-")
    try:
        if os.spawnv(os.P_WAIT, make_fixture, [make_fixture, "viewer-bench", folder]) != 0:
            sys.exit("make_fixture failed")
        with open(os.path.join(folder, "ZOK_P1.WAD"), "rb") as f:
            lines = manual_lines(f.read())
        text_file = os.path.join(folder, "manual.txt")
        with open(text_file, "wb") as f:
            f.write(b"".join(line + b"\n" for line in lines))
        print(f"{len(lines)} lines, {os.path.getsize(text_file)} bytes of text; "
              f"best of {args.runs} runs (times) and bytes of the last run")

        compare(wadshell, folder, text_file, args.runs, demo=False)

        # Prose: the demo's manual, in a folder of its own.
        prose = tempfile.mkdtemp(prefix="viewer-bench-prose-", dir=folder)
        demo = os.path.join(args.build, "demo", "ZOK_P1.WAD")
        if not os.path.isfile(demo):
            sys.exit(f"{demo} is not built")
        shutil.copy(demo, os.path.join(prose, "ZOK_P1.WAD"))
        with open(demo, "rb") as f:
            lines = manual_lines(f.read())
        prose_file = os.path.join(prose, "manual.txt")
        with open(prose_file, "wb") as f:
            f.write(b"".join(line + b"\n" for line in lines))
        print(f"\nProse: the demo's manual, {len(lines)} lines, {os.path.getsize(prose_file)} bytes")
        compare(wadshell, prose, prose_file, args.runs, demo=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
