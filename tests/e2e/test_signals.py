"""Signals from outside, job control and child programs on a real terminal:
every way out hands the terminal back sane and removes the temporary files,
a stopped run gives the terminal back and takes it again when continued,
and no child program outlives the run."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import tmuxlib
from tmuxlib import MAKE_FIXTURE, WADSHELL, Session, wait_until


def temp_files(session):
    return glob.glob(os.path.join(session.folder, "ntem*.$$W"))


def started(session, key=None, shown=None):
    """Answers the sound-card question and waits for the user screen; then
    presses `key` and waits for `shown`."""
    session.wait_for("Sound Card IRQ")
    session.send("5")
    session.wait_for("SIGNALS USER SCREEN")
    if key:
        session.send(key)
        session.wait_for(shown)
    return session


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def stat_fields(pid):
    """pid, process group and the terminal's foreground group of a process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return {"state": fields[0], "pgrp": int(fields[2]), "tpgid": int(fields[5])}


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline") as f:
            return f.read().replace("\0", " ").strip()
    except OSError:
        return ""


def group_members(pgrp):
    """The processes of a group that still run (a zombie runs no more)."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = stat_fields(int(entry))
                if fields["pgrp"] == pgrp and fields["state"] != "Z":
                    members.append(int(entry))
            except (OSError, IndexError):
                pass
    return members


class WaysOut(unittest.TestCase):
    def test_each_stop_signal_ends_the_run_through_shutdown(self):
        for signo in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signo.name), \
                    Session(fixture="signals").start(shell_first=True, record_stty=True) as s:
                # In the viewer, which sets a scroll region and hides the cursor.
                started(s, "v", "Manual line 1")
                s.send("Down")
                s.wait_for("Manual line 23")
                self.assertTrue(temp_files(s))
                os.kill(s.program_pid(), signo)
                s.wait_for(r"exit=0")
                self.assertEqual(s.handback_problems(), [])
                self.assertEqual(temp_files(s), [])

    def test_a_stop_during_a_chain_of_extractions_comes_at_once(self):
        # Three files of 32 MiB, each written a piece a slowed read: the stop
        # comes while the first is written, and neither it nor the rest of the
        # chain is ever put in place.
        slow = tmuxlib.program("SLOW_READS")
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        env = {"LD_PRELOAD": slow, "SLOW_READS_MS": "2", "ASAN_OPTIONS": asan}
        with Session(fixture="extractions", env=env).start(shell_first=True,
                                                           record_stty=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("EXTRACTIONS USER SCREEN")
            s.send("x")
            s.wait_until(lambda: glob.glob(os.path.join(s.folder, ".wadshell-*")),
                         "the first file to be written")
            os.kill(s.program_pid(), signal.SIGTERM)
            s.wait_for(r"exit=0")
            self.assertEqual(s.handback_problems(), [])
            left = [n for n in os.listdir(s.folder) if not n.startswith(".stty-")]
            self.assertEqual(left, ["ZOK_P1.WAD"])

    def test_a_file_size_limit_is_a_full_disk_and_ends_nothing(self):
        # Under ulimit -f, SIGXFSZ once killed the run raw and left its files.
        # sh counts the limit in blocks of 512 bytes: 1 MiB, then 4 KiB (a
        # screen's temporary file fits, the recording does not).
        command = f"ulimit -f 2048; {tmuxlib.WADSHELL}"
        with Session(fixture="extractions", command=command).start(shell_first=True,
                                                                  record_stty=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("EXTRACTIONS USER SCREEN")
            s.send("x")
            s.wait_for("Errorlevel 61 occurred")
            s.wait_for(r"exit=0")
            self.assertEqual(s.handback_problems(), [])
            left = [n for n in os.listdir(s.folder) if not n.startswith(".stty-")]
            self.assertEqual(left, ["ZOK_P1.WAD"])
        command = f"ulimit -f 8; {tmuxlib.WADSHELL} --record run.cast"
        with Session(fixture="signals", command=command).start(shell_first=True,
                                                              record_stty=True) as s:
            started(s, "v", "Manual line 1")
            for line in range(24, 200, 23):
                s.send("PgDn")
                s.wait_for(f"Manual line {line}")
            os.kill(s.program_pid(), signal.SIGTERM)
            s.wait_for(r"exit=0")
            self.assertIn("the recording run.cast stopped before the run ended: File too large",
                          s.capture())
            self.assertEqual(s.handback_problems(), [])
            self.assertEqual(temp_files(s), [])


class JobControl(unittest.TestCase):
    def test_stop_hands_the_terminal_back_and_continue_takes_it_again(self):
        with Session(fixture="signals").start(shell_first=True, record_stty=True) as s:
            started(s, "v", "Manual line 1")
            s.send("Down")
            s.wait_for("Manual line 23")
            program = s.program_pid()
            os.kill(program, signal.SIGTSTP)
            # sh goes on with the rest of its line once the job has stopped.
            s.wait_for(r"Stopped")
            s.wait_for(r"exit=\d+")
            self.assertEqual(s.handback_problems(), [])
            s.send_literal("clear; fg")
            s.send("Enter")
            # The whole screen comes back over the cleared pane, in raw mode:
            # Esc leaves the viewer at once, without waiting for Enter.
            s.wait_for("Manual line 23")
            s.send("Escape")
            s.wait_for("SIGNALS USER SCREEN")
            s.send("a")
            s.wait_for("HELLO")
            s.send("x")
            s.send("Escape")
            s.wait_until(lambda: not os.path.exists(f"/proc/{program}"), "the run to end")
            self.assertEqual(temp_files(s), [])

    def test_a_stop_during_long_work_comes_at_once(self):
        # Every read of the archive waits 2 ms: loading 2000 entries takes
        # seconds, and the stop comes while the report still counts.
        slow = tmuxlib.program("SLOW_READS")
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        env = {"LD_PRELOAD": slow, "SLOW_READS_MS": "2", "ASAN_OPTIONS": asan}
        with Session(fixture="entries-2000", env=env).start(shell_first=True,
                                                            record_stty=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for(r"Reading 2000 entries\.\.\. *\d")
            os.kill(s.program_pid(), signal.SIGTSTP)
            s.wait_for(r"Stopped")
            self.assertEqual(s.handback_problems(), [])
            s.send_literal("clear; fg")
            s.send("Enter")
            s.wait_for(r"Reading 2000 entries")
            s.wait_for("USER SCREEN OF 2000 ENTRIES")

    def test_ctrl_z_at_the_keyboard_is_a_key(self):
        with Session(fixture="signals").start() as s:
            started(s, "C-z", "CTRL-Z KEY")
            self.assertFalse(s.pane_dead())

    def test_a_stopped_child_stops_the_run_and_continues_with_it(self):
        # Ctrl-Z at the keyboard reaches the child, which has the terminal; a
        # stop sent to the shell from outside is passed on to the child.
        for how in ("keyboard", "outside"):
            with self.subTest(how=how), Session(fixture="signals").start(shell_first=True) as s:
                started(s, "r", "CHILD READS")
                program = s.program_pid()
                child = s.wait_until(lambda: children(program), "the child to start")[0]
                if how == "keyboard":
                    s.send("C-z")
                else:
                    os.kill(program, signal.SIGTSTP)
                s.wait_for(r"Stopped")
                s.send_literal("fg")
                s.send("Enter")
                # The child has the terminal again in its own mode: its read ends with Enter.
                s.wait_until(lambda: stat_fields(program)["tpgid"] == child,
                             "the child to have the terminal again")
                s.send("Enter")
                # The child's output stays over the user screen, so nothing on
                # the pane tells its end: the child's going does (reaped, since
                # a zombie keeps its /proc entry), and the shell's having the
                # terminal back in raw mode, where Esc alone ends the run.
                s.wait_until(lambda: not os.path.exists(f"/proc/{child}"), "the child to be reaped")
                s.wait_until(lambda: stat_fields(program)["tpgid"] == stat_fields(program)["pgrp"],
                             "the shell to take the terminal back")
                s.send("Escape")
                s.wait_until(lambda: not os.path.exists(f"/proc/{program}"), "the run to end")


class ChildPrograms(unittest.TestCase):
    def test_a_child_runs_as_a_job_of_its_own_with_the_terminal(self):
        with Session(fixture="signals").start() as s:
            started(s)
            program = s.program_pid()
            s.send("g")
            s.wait_for(r"\(sh\) ")
            child = s.wait_until(lambda: children(program), "the child to start")[0]
            inner = stat_fields(child)
            self.assertEqual(inner["pgrp"], child)
            self.assertEqual(inner["tpgid"], child)
            self.assertNotEqual(inner["pgrp"], stat_fields(program)["pgrp"])
            s.send("Enter")
            # The user screen still stands on the pane from before the child
            # ran, so what tells the end is the child's going.
            s.wait_until(lambda: not children(program), "the child to end")
            # The terminal is the shell's again.
            s.wait_until(lambda: stat_fields(program)["tpgid"] == stat_fields(program)["pgrp"],
                         "the shell to take the terminal back")

    def test_a_child_deaf_to_sigterm_does_not_outlive_the_run(self):
        with Session(fixture="signals").start(shell_first=True, record_stty=True) as s:
            started(s)
            program = s.program_pid()
            s.send("t")
            child = s.wait_until(lambda: children(program), "the child to start")[0]
            s.wait_until(lambda: any(command_of(p) == "sleep 60" for p in group_members(child)),
                         "the deaf sleep to start")
            os.kill(program, signal.SIGTERM)
            s.wait_for(r"exit=0")
            self.assertEqual(group_members(child), [])
            self.assertEqual(s.handback_problems(), [])
            self.assertEqual(temp_files(s), [])

    def test_a_child_that_cannot_start_is_a_run_time_error(self):
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        os.chmod(folder, 0o777)  # the run may be nobody's
        # No process left to make: a limit of 0 processes. Root is exempt, so
        # as root the run is nobody's, from a copy of the program nobody can
        # reach wherever the build lies.
        program = WADSHELL
        limited = f"prlimit --nproc=0 {program}"
        if os.geteuid() == 0:
            program = os.path.join(folder, "wadshell")
            shutil.copy(WADSHELL, program)
            os.chmod(program, 0o755)
            limited = ("setpriv --reuid=nobody --regid=nogroup --clear-groups "
                       f"prlimit --nproc=0 {program}")
        # A leak check at the end would want a thread of its own.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        cases = [("no processes", {"ASAN_OPTIONS": asan}, limited, "7"),
                 ("no interpreter", {"COMSPEC": "/nonexistent/interpreter"}, WADSHELL, "53")]
        try:
            for name, env, command, number in cases:
                with self.subTest(name), Session(folder=folder, env=env, command=command) as s:
                    subprocess.run([MAKE_FIXTURE, "signals", folder], check=True)
                    os.chmod(os.path.join(folder, "ZOK_P1.WAD"), 0o644)
                    started(s.start(shell_first=True), "s", rf"Errorlevel {number} occurred at")
                    s.wait_for(r"exit=0")
                    self.assertEqual(temp_files(s), [])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


# Runs the shell on a fresh pseudo-terminal in a process group that is in the
# background and orphaned (its parent has gone), where the terminal refuses
# every change of mode; "status" gets its exit status and "err" what it said.
ORPHANED_RUN = r"""
import fcntl, os, select, sys, termios, time
wadshell, folder = sys.argv[1:]
master, slave = os.openpty()
leader = os.fork()
if leader == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    done_r, done_w = os.pipe()
    middle = os.fork()
    if middle == 0:
        os.setpgid(0, 0)
        parent = os.getpid()
        if os.fork() == 0:
            while os.getppid() == parent:
                time.sleep(0.01)
            os.dup2(slave, 0)
            os.dup2(slave, 1)
            os.set_inheritable(done_w, True)
            os.chdir(folder)
            os.execv("/bin/sh", ["sh", "-c", f"'{wadshell}' 2>err; echo $? >status"])
        os._exit(0)
    os.close(done_w)
    os.waitpid(middle, 0)
    # Until the run has ended; a run that waits on is ended, so nothing is left behind.
    if not select.select([done_r], [], [], 20)[0]:
        os.killpg(middle, 9)
    os._exit(0)
os.close(slave)
while os.waitpid(leader, os.WNOHANG) == (0, 0):
    if select.select([master], [], [], 0.05)[0]:
        try:
            os.read(master, 65536)
        except OSError:
            time.sleep(0.01)
"""


class StartUp(unittest.TestCase):
    def test_a_terminal_that_refuses_raw_mode_is_a_clear_error(self):
        with tempfile.TemporaryDirectory(prefix="wadshell-e2e-") as folder:
            subprocess.run([MAKE_FIXTURE, "signals", folder], check=True)
            subprocess.run([sys.executable, "-c", ORPHANED_RUN, WADSHELL, folder], timeout=60)
            status = os.path.join(folder, "status")
            wait_until(lambda: os.path.exists(status) and os.path.getsize(status), "the status")
            with open(status) as f:
                self.assertEqual(f.read().strip(), "1")
            with open(os.path.join(folder, "err")) as f:
                self.assertRegex(f.read(), r"^wadshell: the terminal refuses .*raw mode")


if __name__ == "__main__":
    unittest.main()
