"""Each event command as a user meets it in the terminal."""
import glob
import os
import re
import stat
import time
import unittest

from tmuxlib import Session

RECORDER = """#!/bin/sh
# Writes each parameter on a line of its own.
for a in "$@"; do printf '%s\\n' "$a"; done >> "$(dirname "$0")/{log}"
"""


def write_script(folder, name, log):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(RECORDER.replace("{log}", log))
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class EventsTest(unittest.TestCase):
    def setUp(self):
        self.s = Session(fixture="events")
        write_script(self.s.folder, "rec", "rec.log")
        os.mkdir(os.path.join(self.s.folder, "bin"))
        write_script(os.path.join(self.s.folder, "bin"), "KTX", "../ktx.log")
        # The player is found on PATH, as a user's would be.
        self.s.command = "env PATH=%s:%s %s" % (os.path.join(self.s.folder, "bin"), os.environ["PATH"],
                                               self.s.command)
        self.s.start(shell_first=True)
        self.s.wait_for(r"IRQ")
        self.s.send("5")
        self.s.wait_for(r"EVENTS USER SCREEN")

    def tearDown(self):
        self.s.stop()

    def log(self, name):
        path = os.path.join(self.s.folder, name)
        deadline = time.time() + 5
        while time.time() < deadline and not os.path.exists(path):
            time.sleep(0.05)
        return read(path).decode() if os.path.exists(path) else None

    def test_print_text_colours_and_wait_key(self):
        s = self.s
        s.send("p")
        text = s.wait_for(r"Red green white on blue plain")
        line = s.capture(escapes=True).split("\n")[2]
        self.assertRegex(line, r"(38;5;203|91)m(\x1b\[[0-9;]*m)*Red")  # light red
        self.assertRegex(line, r"(38;5;83|92)m(\x1b\[[0-9;]*m)*green")  # light green
        self.assertRegex(line, r"(48;5;19|44)")  # blue background
        time.sleep(0.3)
        self.assertIn("Red green", s.capture())  # WaitKey holds the chain
        s.send("q")
        s.wait_gone(r"Red green")

    def test_goto_then_input_line_then_run_with_input(self):
        s = self.s
        s.send("i")
        time.sleep(0.3)
        typed = "a;touch pwned $(touch pwned2) `touch pwned3` |x >y"
        s.send_literal(typed)
        text = s.wait_for(re.escape(typed[:20]))
        row = text.split("\n")[4]
        self.assertEqual(row.index("a;touch"), 9)  # the field starts at row 5, column 10
        s.send("Enter")
        log = self.log("rec.log")
        self.assertEqual(log.split("\n")[:-1], typed.split())
        for name in ("pwned", "pwned2", "pwned3", "y"):
            self.assertFalse(os.path.exists(os.path.join(s.folder, name)), name)

    def test_run_program(self):
        self.s.send("r")
        self.assertEqual(self.log("rec.log"), "one\ntwo\n")
        self.s.wait_for(r"EVENTS USER SCREEN")  # repainted after the child

    def test_program_output_stays_until_the_shell_draws_again(self):
        s = self.s
        s.send("o")
        s.wait_for(r"CHILD-OUTPUT")
        time.sleep(0.3)
        self.assertIn("CHILD-OUTPUT", s.capture())  # the WaitKey after it draws nothing
        s.send("Space")
        s.wait_gone(r"CHILD-OUTPUT")
        s.wait_for(r"EVENTS USER SCREEN")

    def test_extract_file_byte_for_byte_and_refused_outside(self):
        s = self.s
        s.send("x")
        out = os.path.join(s.folder, "out.bin")
        deadline = time.time() + 5
        while time.time() < deadline and (not os.path.exists(out) or os.path.getsize(out) < 70000):
            time.sleep(0.05)
        data = read(out)
        self.assertEqual(len(data), 70000)
        self.assertEqual(data, bytes(((i * 7 + i // 256) & 0xFF) for i in range(70000)))
        s.send("y")
        s.wait_for(r"Errorlevel 64 occurred at \d\d:\d\d:\d\d on \d\d-\d\d-\d{4}!")
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(s.folder), "escape.bin")))
        s.wait_for(r"exit=0")  # the error trap ended the run
        self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])

    def test_lost_user_screen_file_is_error_53(self):
        s = self.s
        os.remove(os.path.join(s.folder, "ntem1.$$W"))
        s.wait_for(r"Errorlevel 53 occurred at")
        s.wait_for(r"exit=0")
        self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])

    def test_show_screen_then_user_screen_back(self):
        s = self.s
        s.send("s")
        s.wait_for(r"THE OTHER SCREEN")
        s.send("Space")
        s.wait_for(r"EVENTS USER SCREEN")

    def test_confirm_stops_the_chain(self):
        s = self.s
        s.send("c")
        time.sleep(0.2)
        s.send("y")
        time.sleep(0.5)
        self.assertNotIn("continued", s.capture())
        s.send("c")
        time.sleep(0.2)
        s.send("n")
        s.wait_for(r"continued")
        s.send("Space")

    def test_pause(self):
        s = self.s
        s.send("z")
        s.wait_for(r"pausing")
        start = time.time()
        s.wait_gone(r"pausing", timeout=5)
        self.assertGreater(time.time() - start, 1.0)

    def test_play_music(self):
        s = self.s
        s.send("m")
        self.assertEqual(self.log("ktx.log"), "/C2\n/P220\n/D1\n/I5\nB\nA\n")
        s.wait_for(r"music done")
        s.send("Space")


if __name__ == "__main__":
    unittest.main()
