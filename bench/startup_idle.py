#!/usr/bin/env python3
"""Start-up time, idle CPU and idle output of wadshell on a pseudo-terminal.

Runs the real binary on an 80x25 pty and measures:
  1. the time from start to the first frame (the sound-card question), and
     from the answer to the frame that shows the user screen of an archive
     with 2000 entries (the catalogue loads in between);
  2. the CPU time (utime + stime from /proc/PID/stat) and the wake-ups (the
     voluntary and involuntary context switches of /proc/PID/status) of the
     idle main loop over 30 seconds, beside less idling on a text in a pty of
     its own over the same 30 seconds, and the same figures for the viewer
     waiting for a key;
  3. the bytes written to the terminal by the idle main loop after the
     first frame has settled;
  4. the bytes one Down key writes in the text viewer, and those of a full repaint.

Usage: bench/startup_idle.py [BUILD_DIR]   (default: build; or set WADSHELL and MAKE_FIXTURE)
"""
import fcntl
import os
import select
import signal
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
IDLE_SECONDS = 30
VIEWER_IDLE_SECONDS = 10
QUIET_SECONDS = 1.0


class Pty:
    """wadshell on a pseudo-terminal, with everything it writes collected."""

    def __init__(self, folder, argv=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv or [WADSHELL], cwd=folder, stdin=slave, stdout=slave,
                                     stderr=slave, env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = bytearray()

    def pump(self, seconds):
        """Collects output for `seconds`; returns the bytes that came."""
        start = len(self.output)
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    break
                if b"\x1b[c" in chunk:
                    # The colour question at start, answered as xterm does in 256 colours.
                    os.write(self.master, b"\x1bP1$r0;48:5:16m\x1b\\"
                                          b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c")
                self.output += chunk
        return bytes(self.output[start:])

    def wait_for(self, text, timeout=10):
        """Collects output until `text` appears after the current point; returns the time it took."""
        start = len(self.output)
        begun = time.monotonic()
        while text.encode() not in self.output[start:]:
            if time.monotonic() - begun > timeout:
                raise RuntimeError(f"no {text!r} after {timeout} s")
            self.pump(0.005)
        return time.monotonic() - begun

    def settle(self):
        """Waits until the program has written nothing for a while."""
        while self.pump(QUIET_SECONDS):
            pass

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wakeups(self):
        """How often the process has been switched in after sleeping or being preempted."""
        with open(f"/proc/{self.proc.pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f)
        return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        os.close(self.master)


def idle_side_by_side(ptys, seconds):
    """Lets every program idle for the same `seconds`, collecting what they
    write; by name: wake-ups, CPU seconds, wall seconds and bytes written."""
    before = {name: (p.wakeups(), p.cpu_seconds(), len(p.output)) for name, p in ptys.items()}
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        for p in ptys.values():
            p.pump(0.05)
    wall = time.monotonic() - start
    return {name: (p.wakeups() - before[name][0], p.cpu_seconds() - before[name][1], wall,
                   len(p.output) - before[name][2]) for name, p in ptys.items()}


def main():
    with tempfile.TemporaryDirectory(prefix="wadshell-bench-") as folder:
        subprocess.run([MAKE_FIXTURE, "entries-2000", folder], check=True)
        t = Pty(folder)
        try:
            t.wait_for("Sound Card IRQ")
            first_frame = time.monotonic() - t.started
            t.send(b"5")
            loaded = t.wait_for("USER SCREEN OF 2000 ENTRIES")
            t.settle()
            print(f"start to first frame:              {first_frame * 1000:8.1f} ms")
            print(f"answer to user screen (2000 entries):{loaded * 1000:6.1f} ms")

            # The peer: less on a text, waiting for a key on a terminal of its own.
            text = os.path.join(folder, "text.txt")
            with open(text, "w") as f:
                f.writelines(f"line {i} of a text for less\n" for i in range(1, 500))
            peer = Pty(folder, ["less", text])
            try:
                peer.wait_for("line 1 of")
                peer.settle()
                print(f"idle over {IDLE_SECONDS} s, side by side:  wake-ups   CPU        bytes out")
                for name, (wakes, cpu, wall, out) in idle_side_by_side(
                        {"wadshell main loop": t, "less": peer}, IDLE_SECONDS).items():
                    print(f"  {name:20s} {wakes:8d} {cpu:8.3f} s ({100 * cpu / wall:.2f} %) {out:6d}")
            finally:
                peer.close()
        finally:
            t.close()

        subprocess.run([MAKE_FIXTURE, "terminal", folder], check=True)
        t = Pty(folder)
        try:
            t.wait_for("Sound Card IRQ")
            t.send(b"5")
            t.wait_for("TERMINAL TEST SCREEN")
            t.settle()
            t.send(b"v")
            t.wait_for("MANUAL")
            t.settle()
            wakes, cpu, wall, out = idle_side_by_side({"viewer": t}, VIEWER_IDLE_SECONDS)["viewer"]
            print(f"viewer waiting for a key over {wall:4.1f} s: {wakes} wake-ups, "
                  f"{cpu:.3f} s CPU, {out} bytes out")
            sizes = []
            for _ in range(20):
                t.send(b"\x1b[B")
                sizes.append(len(t.pump(0.15)))
            sizes.sort()
            print(f"viewer Down: median {sizes[len(sizes) // 2]} bytes, max {sizes[-1]} bytes")
            t.send(b"\x1b[6~")
            print(f"viewer PgDn (22 new lines): {len(t.pump(0.3))} bytes")
            t.send(b"\x1b")
            t.settle()
            # A resize redraws everything.
            fcntl.ioctl(t.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.killpg(t.proc.pid, signal.SIGWINCH)
            print(f"full repaint (resize): {len(t.pump(0.5))} bytes")
        finally:
            t.close()


if __name__ == "__main__":
    main()
