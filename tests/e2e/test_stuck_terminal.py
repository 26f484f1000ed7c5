"""Terminals that stop reading or go away without a word, on a pseudo-terminal
of the test's own (tmux reads everything a pane writes and sends SIGHUP when
it closes, so it can show neither):

  - a terminal that stops reading (a hung ssh session, a paused pane): one
    SIGTERM ends the run promptly, the terminal's mode is handed back although
    the bytes before it never arrive, and the temporary files are gone;
  - a terminal that closes during a long Pause with no SIGHUP delivered (the
    run has no controlling terminal): the run notices at once and ends.
"""
import fcntl
import glob
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from tmuxlib import WADSHELL, make_fixture, wait_until

PROMPT = 30.0  # seconds a run may take to show what a step waits for (busy machines)
QUICK = 5.0  # seconds within which a run must end once it should


class PtyRun:
    """The shell on a pseudo-terminal of 80 x 25 that the test reads when it
    chooses. The shell runs in a session of its own without a controlling
    terminal, so closing the terminal sends it no SIGHUP."""

    def __init__(self, fixture="signals"):
        self.folder = tempfile.mkdtemp(prefix="wadshell-pty-")
        make_fixture(fixture, self.folder)
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.mode_before = termios.tcgetattr(self.slave)
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.process = subprocess.Popen([WADSHELL], cwd=self.folder, stdin=self.slave,
                                        stdout=self.slave, stderr=self.slave, env=env,
                                        start_new_session=True)
        self.seen = b""

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        shutil.rmtree(self.folder, ignore_errors=True)

    def read_until(self, text, timeout=PROMPT):
        """Reads the terminal until `text` has come (escape sequences taken out)."""
        deadline = time.monotonic() + timeout
        while text.encode() not in self.plain():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {text!r}; "
                                     f"the terminal got {self.plain()[-400:]!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.seen += os.read(self.master, 65536)

    def plain(self):
        import re
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][0-9AB]|\x1b.", b"", self.seen)

    def send(self, data):
        """Types without waiting: what the terminal's input queue cannot take is dropped."""
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            os.write(self.master, data)
        except BlockingIOError:
            pass
        finally:
            fcntl.fcntl(self.master, fcntl.F_SETFL, flags)

    def to_user_screen(self):
        self.read_until("Sound Card IRQ")
        self.send(b"5")
        self.read_until("SIGNALS USER SCREEN")

    def temp_files(self):
        return glob.glob(os.path.join(self.folder, "ntem*.$$W"))

    def ended_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def blocked_writing(self):
        """Whether the shell sleeps with output the terminal has not taken."""
        with open(f"/proc/{self.process.pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state == "S" and select.select([self.master], [], [], 0)[0]


class StuckTerminal(unittest.TestCase):
    def run_on_pty(self):
        run = PtyRun()
        self.addCleanup(run.close)
        run.to_user_screen()
        return run

    def test_one_signal_ends_a_run_whose_terminal_stopped_reading(self):
        for signo in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=signo.name):
                run = self.run_on_pty()
                run.send(b"v")
                run.read_until("Manual line 1")
                # Pages down and up, each a screenful of new text, which the
                # terminal no longer reads: the shell's writes fill it and block.
                run.send(b"\x1b[6~\x1b[5~" * 300)
                time.sleep(1.0)
                wait_until(run.blocked_writing, "the shell blocked on its writes", PROMPT)
                os.kill(run.process.pid, signo)
                self.assertTrue(run.ended_within(QUICK),
                                f"one {signo.name} did not end the run within {QUICK:g} s")
                # Handed back at once, not after the bytes before it drain.
                self.assertEqual(termios.tcgetattr(run.slave), run.mode_before)
                self.assertEqual(run.temp_files(), [])

    def test_a_terminal_that_closes_during_a_pause_ends_the_run(self):
        run = self.run_on_pty()
        run.send(b"z")
        run.read_until("PAUSING")
        self.assertNotEqual(run.temp_files(), [], "the fixture makes temporary files")
        os.close(run.master)
        run.master = None
        self.assertTrue(run.ended_within(QUICK),
                        "the run slept on in its Pause after the terminal closed")
        self.assertEqual(run.temp_files(), [])


if __name__ == "__main__":
    unittest.main()
