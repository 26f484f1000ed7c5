#!/usr/bin/env python3
"""Start-up time with the direct-colour question beside a plain start, in tmux and in xterm.

The shell asks the terminal at start whether it does direct colour and waits
for the answer (the DA1 answer that follows the question ends the wait). This
script times, in a real tmux and a real xterm (under Xvfb), the time from
starting the shell to its first frame (the sound-card question) in two ways:

  asked:  TERM=xterm-256color and no COLORTERM: the shell asks and waits;
  plain:  COLORTERM=truecolor: the shell knows, asks nothing (as it started
          before the question existed), or with --plain PROGRAM another build.

Inside the terminal a driver (this script, --driver) starts the shell on the
terminal itself, a way at a time, and tells the bench when; the bench reads
what the terminal received as a stream (tmux's pipe-pane, xterm's log), notes
when the first frame came and ends the shell. The two ways alternate, so a
busy moment weighs on both. The goal: asked at most 1.2 x plain.

Usage: bench/startup_query.py [--build DIR] [--runs N] [--plain PROGRAM]
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_FRAME = b"(usually 5 or 7):"


def driver(control, runs, wadshell, plain, folder):
    """Runs in the terminal: starts the shell there, a way at a time, and
    tells the bench each start's time and process; the bench ends each run."""
    base = {k: v for k, v in os.environ.items() if k not in ("COLORTERM",)}
    base.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    ways = {"asked": ([wadshell], base),
            "plain": ([plain], base) if plain else ([wadshell], dict(base, COLORTERM="truecolor"))}
    with open(control, "w") as out:
        for _ in range(runs):
            for way, (argv, env) in ways.items():
                started = time.monotonic()
                child = subprocess.Popen(argv, cwd=folder, env=env)
                out.write(f"{way} {started!r} {child.pid}\n")
                out.flush()
                child.wait()
        out.write("end\n")


def measure(control, output, expected):
    """Reads the driver's starts and the terminal's output stream; returns the
    seconds from each start to its first frame, by way. A frame may come
    before the driver's word on its start has been read: its time is kept."""
    times = {"asked": [], "plain": []}
    lines, seen, current, frame_at = b"", b"", None, None
    deadline = time.monotonic() + 60 + expected
    while time.monotonic() < deadline:
        ready, _, _ = select.select([control, output], [], [], 1)
        now = time.monotonic()
        if output in ready:
            seen += os.read(output, 65536)
            if frame_at is None and FIRST_FRAME in seen:
                frame_at = now
        if control in ready:
            lines += os.read(control, 4096)
        if b"\n" in lines and current is None:
            line, lines = lines.split(b"\n", 1)
            if line == b"end":
                return times
            way, started, pid = line.decode().split()
            current = (way, float(started), int(pid))
        if current and frame_at is not None:
            way, started, pid = current
            times[way].append(frame_at - started)
            os.kill(pid, signal.SIGTERM)
            # What the shell writes as it ends holds no first frame.
            current, seen, frame_at = None, b"", None
    raise SystemExit("the driver did not finish")


def in_tmux(command, control, output_fifo, runs):
    socket = f"startup-bench-{os.getpid()}"
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    # The pane starts with a shell that waits, so the output is piped before the driver runs.
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25",
                           f"read line; exec {command}"], check=True)
    try:
        subprocess.run(tmux + ["pipe-pane", "-O", "-t", "0", f"cat > {output_fifo}"], check=True)
        output = os.open(output_fifo, os.O_RDONLY)
        subprocess.run(tmux + ["send-keys", "-t", "0", "Enter"], check=True)
        with open(control, "rb", buffering=0) as c:
            return measure(c.fileno(), output, runs)
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


def in_xterm(command, control, output_fifo, runs):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = ":" + pipe.readline().strip()
    env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "TMUX")}
    env["DISPLAY"] = display
    # xterm logs what the shell writes to it into the fifo as it reads it.
    xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-l", "-lf", output_fifo,
                              "-e", "sh", "-c", command], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        output = os.open(output_fifo, os.O_RDONLY)
        with open(control, "rb", buffering=0) as c:
            return measure(c.fileno(), output, runs)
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
    parser.add_argument("--driver", nargs=2, metavar=("CONTROL", "FOLDER"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    wadshell = os.path.abspath(os.path.join(args.build, "wadshell"))
    plain = os.path.abspath(args.plain) if args.plain else None
    if args.driver:
        driver(args.driver[0], args.runs, wadshell, plain, args.driver[1])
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
            control = os.path.join(folder, f"{name}.control")
            output = os.path.join(folder, f"{name}.output")
            os.mkfifo(control)
            os.mkfifo(output)
            command = " ".join([sys.executable, os.path.abspath(__file__), "--build",
                                os.path.abspath(args.build), "--runs", str(args.runs),
                                *(["--plain", plain] if plain else []),
                                "--driver", control, folder])
            times = run(command, control, output, args.runs)
            cells = []
            for way in ("asked", "plain"):
                t = [x * 1000 for x in times[way]]
                cells.append((statistics.median(t), min(t)))
            ratio = cells[0][0] / cells[1][0]
            print(f"{name:8}" + "".join(f"{m:>9.1f} ({b:4.1f})" for m, b in cells)
                  + f"{ratio:>8.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
