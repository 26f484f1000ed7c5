"""The start-up colour question on a pseudo-terminal of the test's own, which
answers as late as the test chooses: an answer never reaches whoever reads
the terminal after the run (the user's shell, the next run), and an answer
that never ends holds no key."""
import fcntl
import os
import signal
import struct
import termios
import tty
import unittest

from test_stuck_terminal import QUICK, PtyRun
from tmuxlib import wait_until

QUESTION = b"\x1b[c"
ANSWERS = b"\x1bP1$r0;48:5:16m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"


def waiting_input(fd):
    """The bytes typed into the terminal that no one has read yet (in
    canonical mode only whole lines count, so it is read in raw mode)."""
    mode = termios.tcgetattr(fd)
    tty.setraw(fd, termios.TCSANOW)  # not the default TCSAFLUSH, which drops them
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, mode)


class LateAnswers(unittest.TestCase):
    def run_on_pty(self):
        run = PtyRun()
        self.addCleanup(run.close)
        return run

    def test_a_run_ended_before_the_answer_came_takes_it_before_it_goes(self):
        run = self.run_on_pty()
        run.to_user_screen()
        self.assertIn(QUESTION, run.seen)
        # The terminal answers after the shell's wait at start, and once the
        # run is on its way out (its temporary files gone, the terminal not yet handed back).
        self.assertTrue(run.temp_files())
        os.kill(run.process.pid, signal.SIGTERM)
        wait_until(lambda: not run.temp_files(), "the temporary files to go", QUICK)
        os.write(run.master, ANSWERS)
        self.assertTrue(run.ended_within(QUICK))
        # Handed back only once the answer came, in the mode from before.
        self.assertEqual(termios.tcgetattr(run.slave), run.mode_before)
        self.assertEqual(waiting_input(run.slave), 0,
                         "the answer was left for the next reader of the terminal")

    def test_keys_after_an_answer_that_never_ends_arrive_at_once(self):
        run = self.run_on_pty()
        run.to_user_screen()
        # A string that starts as the DECRQSS answer and never ends, then a key.
        run.send(b"\x1bP1$r0;48:5:")
        run.send(b"a")
        run.read_until("HELLO", QUICK)


if __name__ == "__main__":
    unittest.main()
