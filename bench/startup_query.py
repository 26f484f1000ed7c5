#!/usr/bin/env python3
"""Start-up time with the direct-colour question beside a plain start, in tmux and in xterm.

The shell asks the terminal at start whether it does direct colour and waits
for the answer (the DA1 answer that follows the question ends the wait). This
script times, in a real tmux and a real xterm (under Xvfb), the time from
starting the shell to its first frame (the sound-card question) in two ways:

  asked:  TERM=xterm-256color and no COLORTERM: the shell asks and waits;
  plain:  COLORTERM=truecolor: the shell knows, asks nothing (as it started
          before the question existed), or with --plain PROGRAM another build.

Inside the terminal a relay (this script, --relay) starts the shell on a
pseudo-terminal of its own, passes bytes both ways between it and the
terminal (so the terminal answers the question) and notes when the first
frame has come; the shell is then ended. Runs alternate between the two ways,
so a busy moment weighs on both. The goal: asked at most 1.2 x plain.

Usage: bench/startup_query.py [--build DIR] [--runs N] [--plain PROGRAM]
"""
import argparse
import fcntl
import json
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

FIRST_FRAME = b"(usually 5 or 7):"


def one_start(argv, env, folder):
    """Starts the shell on a pty relayed to our terminal; seconds to its first frame."""
    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    elapsed = None
    deadline = started + 10
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd, 0], [], [], 1)
            if 0 in ready:
                os.write(fd, os.read(0, 4096))  # the terminal's answers
            if fd in ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    break
                os.write(1, chunk)
                seen += chunk
                if FIRST_FRAME in seen:
                    elapsed = time.monotonic() - started
                    break
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    # Whatever the terminal still sends for this run is not for the next.
    while select.select([0], [], [], 0.05)[0]:
        os.read(0, 4096)
    return elapsed


def relay(out_file, runs, wadshell, plain, folder):
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    times = {"asked": [], "plain": []}
    try:
        base = {k: v for k, v in os.environ.items() if k not in ("COLORTERM",)}
        base.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for _ in range(runs):
            times["asked"].append(one_start([wadshell], base, folder))
            if plain:
                times["plain"].append(one_start([plain], base, folder))
            else:
                times["plain"].append(one_start([wadshell], dict(base, COLORTERM="truecolor"),
                                                folder))
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    with open(out_file + ".new", "w") as f:
        json.dump(times, f)
    os.rename(out_file + ".new", out_file)


def wait_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline or (process and process.poll() is not None):
            raise SystemExit(f"the relay gave no result ({path})")
        time.sleep(0.1)
    with open(path) as f:
        return json.load(f)


def in_tmux(command, out_file, seconds):
    socket = f"startup-bench-{os.getpid()}"
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", command], check=True)
    try:
        return wait_file(out_file, None, seconds)
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


def in_xterm(command, out_file, seconds):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = ":" + pipe.readline().strip()
    env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "TMUX")}
    env["DISPLAY"] = display
    xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-e", "sh", "-c", command], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return wait_file(out_file, xterm, seconds)
    finally:
        for p in (xterm, server):
            p.terminate()
            p.wait()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--plain", help="another build's wadshell for the plain start")
    parser.add_argument("--relay", nargs=2, metavar=("OUT", "FOLDER"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    wadshell = os.path.abspath(os.path.join(args.build, "wadshell"))
    plain = os.path.abspath(args.plain) if args.plain else None
    if args.relay:
        relay(args.relay[0], args.runs, wadshell, plain, args.relay[1])
        return
    make_fixture = os.path.abspath(os.path.join(args.build, "tests", "make_fixture"))
    folder = tempfile.mkdtemp(prefix="startup-query-bench-")
    try:
        subprocess.run([make_fixture, "colour-chart", folder], check=True)
        print(f"time to the first frame, median (and best) of {args.runs} starts, ms; plain: "
              + (plain or "COLORTERM=truecolor, no question"))
        print(f"{'':8}{'asked':>16}{'plain':>16}{'ratio':>8}")
        for name, run in (("tmux", in_tmux), ("xterm", in_xterm)):
            if not shutil.which(name):
                print(f"{name:8}  not installed")
                continue
            out = os.path.join(folder, f"{name}.json")
            command = " ".join([sys.executable, os.path.abspath(__file__), "--build",
                                os.path.abspath(args.build), "--runs", str(args.runs),
                                *(["--plain", plain] if plain else []), "--relay", out, folder])
            times = run(command, out, 30 + args.runs * 2)
            cells = []
            for way in ("asked", "plain"):
                t = [x * 1000 for x in times[way] if x is not None]
                cells.append((statistics.median(t), min(t)))
            ratio = cells[0][0] / cells[1][0]
            print(f"{name:8}" + "".join(f"{m:>9.1f} ({b:4.1f})" for m, b in cells)
                  + f"{ratio:>8.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
