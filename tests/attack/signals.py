#!/usr/bin/env python3
"""Sends signals to the shell in every kind of wait and counts how often the
terminal came back sane and the temporary files were gone.

For each of SIGTERM, SIGINT, SIGHUP, SIGQUIT and a SIGTSTP/SIGCONT pair, and
for each phase (loading the catalogue, the sound-card question, the viewer,
a child program, a pause, line editing), RUNS runs each start the shell in a
tmux pane under sh, bring it to the phase and send the signal from outside.

A run counts as sane when, after the shell has ended:
  - the terminal's settings (stty -g) are as before the run;
  - the cursor is shown, the scroll region is the whole pane, no alternate
    screen is on and the colours are reset (what sh prints next is plain);
  - no temporary file is left, and no process of a child program.
For the stop and continue pair, the shell must also have handed the
terminal back that way while stopped, redrawn its screen after `fg` (over a
cleared pane) and answered a key in raw mode; it is ended afterwards with
SIGTERM or its quit key.

Loading is slowed by the slow-disk library of the tests (2 ms a read of an
archive of 2000 entries), so the signal comes while the report counts.

Usage: tests/attack/signals.py [BUILD_DIR] [--runs N] [--jobs N] [-v]
Prints a table of sane runs; the exit status is 1 when any run was not sane.
"""
import argparse
import concurrent.futures
import glob
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
parser.add_argument("--runs", type=int, default=20)
parser.add_argument("--jobs", type=int, default=4)
parser.add_argument("-v", action="store_true", help="tell every run that was not sane")
args = parser.parse_args()
build = os.path.abspath(args.build)
os.environ.setdefault("WADSHELL", os.path.join(build, "wadshell"))
os.environ.setdefault("MAKE_FIXTURE", os.path.join(build, "tests", "make_fixture"))
SLOW_READS = os.environ.get("SLOW_READS", os.path.join(build, "tests", "libslow_reads.so"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import tmuxlib  # noqa: E402  (the programs' paths are set above)
from tmuxlib import Session  # noqa: E402

TIMEOUT = 20  # seconds any one wait of a run may take


def group_alive(pgrp):
    """Whether a process of the group still runs (a zombie runs no more)."""
    for entry in os.listdir("/proc"):
        fields = stat_fields(entry) if entry.isdigit() else None
        if fields and int(fields[2]) == pgrp and fields[0] != "Z":
            return True
    return False


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


class Run:
    """One run: the shell brought to a phase in a fresh pane."""

    def __init__(self, phase):
        self.phase = phase
        fixture, env = "signals", {}
        if phase == "loading":
            fixture = "entries-2000"
            env = {"LD_PRELOAD": SLOW_READS, "SLOW_READS_MS": "2"}
        self.session = Session(fixture=fixture, env=env)
        self.child_group = None

    def wait(self, pattern):
        return self.session.wait_for(pattern, timeout=TIMEOUT)

    def reach(self):
        """Brings the shell to its phase; returns the text that shows it is there."""
        s = self.session
        s.start(shell_first=True, record_stty=True)
        self.wait("Sound Card IRQ")
        self.program = s.program_pid()
        if self.phase == "question":
            return "Sound Card IRQ"
        s.send("5")
        if self.phase == "loading":
            self.wait(r"Reading 2000 entries\.\.\. *\d")
            return "Reading 2000 entries"
        self.wait("SIGNALS USER SCREEN")
        if self.phase == "viewer":
            s.send("v")
            self.wait("Manual line 1")
            s.send("Down")  # a scroll: the renderer sets a scroll region
            self.wait("Manual line 23")
            return "Manual line 23"
        if self.phase == "child":
            s.send("s")
            child = s.wait_until(lambda: children(self.program), "the child", TIMEOUT)[0]
            self.child_group = child  # the child leads a group of its own
            return None
        if self.phase == "pause":
            s.send("z")
            self.wait("PAUSING")
            return "PAUSING"
        if self.phase == "editing":
            s.send("i")
            self.wait("TYPE:")
            s.send_literal("abc")
            self.wait("abc")
            return "abc"
        raise ValueError(self.phase)

    def probe(self):
        """A key that only raw mode passes at once, and what it must show."""
        s = self.session
        if self.phase == "question":
            s.send("5")
            self.wait("SIGNALS USER SCREEN")
        elif self.phase == "loading":
            self.wait("USER SCREEN OF 2000 ENTRIES")
            s.send("a")  # no key of that archive: it must simply be taken
        elif self.phase == "viewer":
            s.send("Escape")
            self.wait("SIGNALS USER SCREEN")
        elif self.phase == "editing":
            s.send("x")
            self.wait("abcx")
        elif self.phase == "child":
            s.wait_until(lambda: terminal_group(self.program) == self.child_group,
                         "the child to have the terminal again", TIMEOUT)

    def ended(self):
        return process_state(self.program) in (None, "Z")

    def end_checks(self):
        """What is not sane once the shell has ended."""
        s = self.session
        problems = list(s.handback_problems())
        left = glob.glob(os.path.join(s.folder, "ntem*.$$W"))
        if left:
            problems.append(f"temporary files left: {left}")
        if self.child_group and group_alive(self.child_group):
            problems.append("a child program outlived the run")
        return problems

    def record_after(self):
        """Has sh note the terminal's settings again (the run's own line has gone by)."""
        s = self.session
        os.remove(os.path.join(s.folder, tmuxlib.STTY_AFTER))
        s.send_literal(f'clear; echo "exit=$?"; stty -g >{tmuxlib.STTY_AFTER}.new; '
                       f"mv {tmuxlib.STTY_AFTER}.new {tmuxlib.STTY_AFTER}")
        s.send("Enter")


def stat_fields(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def process_state(pid):
    fields = stat_fields(pid)
    return fields[0] if fields else None


def terminal_group(pid):
    """The foreground process group of the process's terminal."""
    fields = stat_fields(pid)
    return int(fields[5]) if fields else None


def attempt(signo, phase):
    """One run; the list of what was not sane (empty: sane)."""
    run = Run(phase)
    s = run.session
    try:
        marker = run.reach()
        if signo != "TSTP/CONT":
            os.kill(run.program, signo)
            run.wait(r"exit=\d+")
            s.wait_until(run.ended, "the run to end", TIMEOUT)
            return run.end_checks()
        os.kill(run.program, signal.SIGTSTP)
        run.wait(r"Stopped")
        run.wait(r"exit=\d+")
        problems = [f"while stopped: {p}" for p in s.handback_problems()]
        s.send_literal("clear; fg")
        s.send("Enter")
        if marker:
            run.wait(marker)  # the whole screen again, over the cleared pane
        run.probe()
        os.kill(run.program, signal.SIGTERM)
        s.wait_until(run.ended, "the run to end", TIMEOUT)
        run.record_after()
        return problems + run.end_checks()
    except Exception as e:  # a run that breaks the pane counts, it does not end the count
        return [f"{type(e).__name__}: {str(e).splitlines()[0]}"]
    finally:
        if run.child_group:
            try:
                os.killpg(run.child_group, signal.SIGKILL)  # nothing may outlive a failed run
            except OSError:
                pass
        s.stop()


def main():
    signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, "TSTP/CONT"]
    phases = ["loading", "question", "viewer", "child", "pause", "editing"]
    tasks = [(sig, phase) for sig in signals for phase in phases for _ in range(args.runs)]
    sane = {}
    failures = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda t: (t, attempt(*t)), tasks)
        for (sig, phase), problems in results:
            key = (sig if isinstance(sig, str) else sig.name, phase)
            sane[key] = sane.get(key, 0) + (0 if problems else 1)
            if problems:
                failures.append((key, problems))
    names = [sig if isinstance(sig, str) else sig.name for sig in signals]
    print(f"sane runs of {args.runs} ({time.monotonic() - started:.0f} s)")
    print(f"{'':10s}" + "".join(f"{p:>10s}" for p in phases))
    for name in names:
        print(f"{name:10s}" + "".join(f"{sane[(name, p)]:>10d}" for p in phases))
    total = sum(sane.values())
    print(f"{total} of {len(tasks)} runs sane")
    if args.v:
        for (name, phase), problems in failures:
            print(f"{name} in {phase}: {'; '.join(problems)}")
    return 0 if total == len(tasks) else 1


if __name__ == "__main__":
    sys.exit(main())
