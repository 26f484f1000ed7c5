"""Each event command as a user meets it in the terminal."""
import glob
import os
import re
import stat
import time
import unittest

from tmuxlib import Session

RECORDER = """#!/bin/sh
# Writes each parameter on a line of its own; the log appears whole, at once.
log="$(dirname "$0")/{log}"
for a in "$@"; do printf '%s\\n' "$a"; done > "$log.part" && mv "$log.part" "$log"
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
        """The recorder's log, once it has been written."""
        path = os.path.join(self.s.folder, name)
        self.s.wait_until(lambda: os.path.exists(path), name + " to be written")
        return read(path).decode()

    def test_print_text_colours_and_wait_key(self):
        s = self.s
        s.send("p")
        text = s.wait_for(r"Red green white on blue plain")
        line = s.capture(escapes=True).split("\n")[2]
        self.assertRegex(line, r"(38;5;203|91)m(\x1b\[[0-9;]*m)*Red")  # light red
        self.assertRegex(line, r"(38;5;83|92)m(\x1b\[[0-9;]*m)*green")  # light green
        self.assertRegex(line, r"(48;5;19|44)")  # blue background
        s.assert_stays(r"Red green")  # WaitKey holds the chain
        s.send("q")
        s.wait_gone(r"Red green")

    def test_goto_then_input_line_then_run_with_input(self):
        s = self.s
        s.send("i")
        s.wait_cursor(5, 10)  # the field is drawn: row 5, column 10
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
        s.assert_stays(r"CHILD-OUTPUT")  # the WaitKey after it draws nothing
        s.send("Space")
        s.wait_gone(r"CHILD-OUTPUT")
        s.wait_for(r"EVENTS USER SCREEN")

    def test_extract_file_byte_for_byte_and_refused_outside(self):
        s = self.s
        s.send("x")
        out = os.path.join(s.folder, "out.bin")
        s.wait_until(lambda: os.path.exists(out) and os.path.getsize(out) >= 70000,
                     "out.bin to be extracted")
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
        # Yes stops the chain: the next key reaches the main loop. Had the chain
        # gone on, its WaitKey would take the P and nothing would be printed.
        s.send("c", "y", "p")
        s.wait_for(r"Red green")
        self.assertNotIn("continued", s.capture())
        s.send("q")
        s.wait_gone(r"Red green")
        s.send("c", "n")
        s.wait_for(r"continued")
        s.send("Space")

    def test_pause(self):
        s = self.s
        # The P waits in the terminal until the pause is over; timed from the
        # key press, so a slow look at the pane can only lengthen what is seen.
        start = time.monotonic()
        s.send("z", "p")
        s.wait_for(r"Red green")
        self.assertGreater(time.monotonic() - start, 1.0)  # Pause 15: 1.5 s
        self.assertNotIn("pausing", s.capture())

    def test_play_music(self):
        s = self.s
        s.send("m")
        self.assertEqual(self.log("ktx.log"), "/C2\n/P220\n/D1\n/I5\nB\nA\n")
        s.wait_for(r"music done")
        s.send("Space")


if __name__ == "__main__":
    unittest.main()
