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
USAGE = "usage: wadshell [-h | --help | --version | --dev FILE]"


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
            self.assertTrue(
                r.stdout.startswith("Usage: wadshell [-h | --help | --version | --dev FILE]\n"),
                r.stdout)
            for word in ("ZOK_P1.WAD", "80 x 25", "COMSPEC", "--version", "--dev FILE",
                         "wadpack dev"):
                self.assertIn(word, r.stdout)
            self.assertNotIn("\x1b", r.stdout)
            self.assertEqual(left, ["ZOK_P1.WAD"])  # no temporary file: no run began

    def test_any_other_argument_is_a_usage_error(self):
        cases = [(["-H"], "-H"), (["--Help"], "--Help"), (["ZOK_P1.WAD"], "ZOK_P1.WAD"),
                 ([""], ""), (["--help", "--version"], "--version"), (["-h", "-h"], "-h"),
                 (["x", "--help"], "x"), (["--dev", "state", "x"], "x"), (["--Dev", "state"], "--Dev")]
        for args, named in cases:
            with self.subTest(args=args):
                r, left = wadshell(*args)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertEqual(r.stderr, f'wadshell: unexpected argument "{named}"; {USAGE}\n')
                self.assertEqual(left, ["ZOK_P1.WAD"])
        r, left = wadshell("--dev")
        self.assertEqual((r.returncode, r.stdout), (2, ""))
        self.assertEqual(r.stderr, f"wadshell: --dev needs a file; {USAGE}\n")

    def test_dev_without_a_terminal_refuses_like_a_plain_run(self):
        r, left = wadshell("--dev", "state")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("needs a terminal", r.stderr)
        self.assertEqual(left, ["ZOK_P1.WAD"])  # the state file is written only by a run

    def test_help_in_a_terminal_leaves_the_screen_and_its_mode_alone(self):
        with Session(fixture="basic", command=f"{tmuxlib.WADSHELL} --help") as s:
            s.start(shell_first=True)
            text = s.wait_for(r"exit=0")
            self.assertNotIn("Sound Card IRQ", text)
            # The line typed to start it is still there, the help below it.
            self.assertRegex(text, r"(?s)PS1='\$ '.*\nUsage: wadshell ")
            # The terminal still echoes and takes lines: it was never put in raw mode.
            s.send_literal("echo still-$((6*7))")
            s.send("Enter")
            s.wait_for(r"(?m)^still-42$")


if __name__ == "__main__":
    unittest.main()
