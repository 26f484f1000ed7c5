"""The command line: --help and --version answer without touching the screen;
any other argument is a one-line usage error with status 2."""
import os
import re
import subprocess
import tempfile
import unittest

import tmuxlib
from tmuxlib import Session

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
USAGE = ("usage: wadshell [--record FILE.cast] [--record-tape FILE.tape] [--overwrite] "
         "[--idle-limit SECONDS] | --dev FILE | -h | --help | --version")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(wadshell VERSION ([0-9.]+)", f.read()).group(1)


def wadshell(*args):
    """Runs the shell with no terminal at all: a run would refuse to start."""
    with tempfile.TemporaryDirectory(prefix="wadshell-args-") as folder:
        tmuxlib.make_fixture("basic", folder)
        r = subprocess.run([tmuxlib.WADSHELL, *args], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, cwd=folder, timeout=30)
        left = sorted(os.listdir(folder))
    return r, left


class ArgumentsTest(unittest.TestCase):
    def test_help_and_version_print_and_exit_0(self):
        r, left = wadshell("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"wadshell {project_version()}\n", ""))
        for option in ("--help", "-h"):
            r, left = wadshell(option)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertTrue(r.stdout.startswith(
                "Usage: wadshell [--record FILE.cast] [--record-tape FILE.tape] [--overwrite]\n"),
                r.stdout)
            for word in ("ZOK_P1.WAD", "80 x 25", "COMSPEC", "--version", "asciicast v2",
                         "--dev FILE", "wadpack dev", "--idle-limit S", "--overwrite"):
                self.assertIn(word, r.stdout)
            self.assertNotIn("\x1b", r.stdout)
            self.assertEqual(left, ["ZOK_P1.WAD"])  # no temporary file: no run began

    def test_any_other_argument_is_a_usage_error(self):
        cases = [(["-H"], "-H"), (["--Help"], "--Help"), (["ZOK_P1.WAD"], "ZOK_P1.WAD"),
                 ([""], ""), (["--help", "--version"], "--version"), (["-h", "-h"], "-h"), (["x", "--help"], "x"),
                 (["--Dev", "state"], "--Dev")]
        for args, named in cases:
            with self.subTest(args=args):
                r, left = wadshell(*args)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertEqual(r.stderr, f'wadshell: unexpected argument "{named}"; {USAGE}\n')
                self.assertEqual(left, ["ZOK_P1.WAD"])

    def test_a_state_file_that_is_no_regular_file_is_refused_at_once(self):
        # /dev/zero was once read without end, deaf to SIGTERM meanwhile.
        with tempfile.TemporaryDirectory(prefix="wadshell-state-") as folder:
            os.mkfifo(os.path.join(folder, "pipe"))
            for state in ("/dev/zero", os.path.join(folder, "pipe")):
                with self.subTest(state=state):
                    r, left = wadshell("--dev", state)
                    self.assertEqual((r.returncode, r.stdout), (1, ""))
                    self.assertEqual(r.stderr, f"wadshell: {state} is not a regular file (a FIFO, "
                                     "a device or a socket), so it is no state\n")
                    self.assertEqual(left, ["ZOK_P1.WAD"])

    def test_control_characters_in_an_argument_are_shown_escaped(self):
        r, left = wadshell("\x1b]0;owned\x07\x1b[2J")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, 'wadshell: unexpected argument "\\x1b]0;owned\\x07\\x1b[2J"; '
                         f"{USAGE}\n")

    def test_record_and_dev_take_one_file_and_still_need_a_terminal(self):
        cases = [(["--record"], "--record needs the file to record into"),
                 (["--record", ""], "--record needs the file to record into"),
                 (["--record", "a.cast", "b"], "too many arguments"),
                 (["--dev"], "--dev needs the file of the run's state"),
                 (["--dev", ""], "--dev needs the file of the run's state"),
                 (["--dev", "state", "--record"], "too many arguments"),
                 (["--dev", "state", "--record", "a.cast"], "too many arguments"),
                 (["--record-tape"], "--record-tape needs the file to record into"),
                 (["--record", "a.cast", "--idle-limit"],
                  "--idle-limit needs the longest pause in seconds"),
                 (["--record", "a.cast", "--idle-limit", "0"],
                  '--idle-limit takes seconds (more than 0, at most a day), not "0"'),
                 (["--record", "a.cast", "--idle-limit", "soon"],
                  '--idle-limit takes seconds (more than 0, at most a day), not "soon"')]
        for args, problem in cases:
            with self.subTest(args=args):
                r, left = wadshell(*args)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertEqual(r.stderr, f"wadshell: {problem}; {USAGE}\n")
                self.assertEqual(left, ["ZOK_P1.WAD"])
        # Without a terminal nothing runs, and nothing is recorded either.
        for args in (["--record", "run.cast"], ["--dev", "state"]):
            r, left = wadshell(*args)
            self.assertEqual(r.returncode, 1)
            self.assertIn("needs a terminal", r.stderr)
            self.assertEqual(left, ["ZOK_P1.WAD"])  # the state file is written by a run alone

    def test_help_in_a_terminal_leaves_the_screen_and_its_mode_alone(self):
        with Session(fixture="basic", command=f"{tmuxlib.WADSHELL} --help") as s:
            s.start(shell_first=True)
            text = s.wait_for(r"exit=0")
            self.assertNotIn("Sound Card IRQ", text)
            # The line typed to start it is still there, the help below it. The
            # line is typed ahead, so the terminal may echo it before sh's first
            # prompt ("# " or "$ "), which then stands before the help.
            self.assertRegex(text, r"(?s)PS1='\$ '.*\n([#$] )?Usage: wadshell ")
            # The terminal still echoes and takes lines: it was never put in raw mode.
            s.send_literal("echo still-$((6*7))")
            s.send("Enter")
            s.wait_for(r"(?m)^still-42$")


if __name__ == "__main__":
    unittest.main()
