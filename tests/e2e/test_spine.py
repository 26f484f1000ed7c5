"""Start-up, loading failure and quitting, as a user sees them in a terminal."""
import glob
import os
import tempfile
import unittest

import tmuxlib
from tmuxlib import Session, make_fixture


class SpineTest(unittest.TestCase):
    def test_startup_report_then_user_screen_then_exit_screen(self):
        with Session(fixture="no-user-screen") as s:
            s.start(shell_first=True)
            s.wait_for(r"Sound Card IRQ \(usually 5 or 7\):")
            s.send("x")  # refused: nothing echoed
            s.send("5")
            text = s.wait_for(r"Loading user screen and starting program run")
            lines = text.split("\n")
            self.assertEqual(lines[0], " ■ Initializing Sound Card")
            self.assertEqual(lines[1], "  Sound Card IRQ (usually 5 or 7): 5")
            self.assertEqual(lines[2], " ■ Opening ZOK_P1.WAD")
            self.assertEqual(lines[3], " ■ Checking ZOK_P1.WAD")
            self.assertEqual(lines[4], " ■ Reading 1 entries... Done")
            self.assertEqual(lines[5], "     Reading key definitions...")
            self.assertEqual(lines[6], "")
            self.assertEqual(lines[7], "     User screen not found, nothing will be displayed.")
            self.assertEqual(lines[8], " ■ Running FIRSTCMD events, if any")
            self.assertEqual(lines[9], " ■ Loading user screen and starting program run")
            s.send("C-x")
            s.wait_for(r"exit=0")

    def test_quit_key_leaves_exit_screen_and_prompt_on_row_24(self):
        with Session(fixture="basic") as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("7")
            s.wait_for(r"USER SCREEN: press A")
            s.send("a")
            s.wait_for(r"Hello")
            s.send("Space")  # ends the chain's WaitKey
            s.wait_gone(r"Hello")
            s.send("Escape")
            text = s.wait_for(r"exit=0")
            lines = text.split("\n")
            self.assertEqual(lines[0].rstrip(), "Thanks for watching")
            self.assertTrue(lines[23].startswith("exit=0"), lines[23])  # row 24 was blanked
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])

    def test_bad_archive_message_in_light_red(self):
        with Session(fixture="bad-magic") as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("5")
            text = s.wait_for(r"exit=0")
            self.assertIn("ZOK_P1.WAD   is not a valid Tavrik WAD file.", text)
            coloured = s.capture(escapes=True)
            line = [l for l in coloured.split("\n") if "Tavrik" in l][0]
            self.assertRegex(line, r"\x1b\[[0-9;]*(91|38;5;203)")  # light red
            self.assertNotIn("wadshell: no ZOK_P1.WAD", text)  # it was there
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])

    def test_missing_archive_says_where_it_looked_after_the_run(self):
        # The specified message on the screen; after the run, below it, one line
        # on standard error names the folder and how to get the demo.
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        self.addCleanup(os.rmdir, folder)
        demo = os.path.join(os.path.dirname(tmuxlib.WADSHELL), "demo", "ZOK_P1.WAD")
        with Session(folder=folder) as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("5")
            text = s.wait_for(r"exit=0")
            self.assertIn("ZOK_P1.WAD   does not exist!", text)
            hint = f"wadshell: no ZOK_P1.WAD in {os.path.realpath(folder)}; "
            if os.path.isfile(demo):
                hint += f"to play the demo: cp {os.path.normpath(demo)} . && wadshell"
            self.assertIn(hint, text.replace("\n", ""))
        self.assertEqual(os.listdir(folder), [])

    def test_archive_through_a_link(self):
        # A link to a real archive plays; a link that leads nowhere is a
        # missing archive, and the shell neither makes its target nor removes it.
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        away = os.path.join(folder, "away")
        os.mkdir(away)
        make_fixture("basic", away)
        os.symlink("away/ZOK_P1.WAD", os.path.join(folder, "ZOK_P1.WAD"))
        with Session(folder=folder) as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("7")
            s.wait_for(r"USER SCREEN: press A")
            s.send("Escape")
            s.wait_for(r"exit=0")
        os.remove(os.path.join(away, "ZOK_P1.WAD"))
        with Session(folder=folder) as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("7")
            s.wait_for(r"ZOK_P1.WAD   does not exist!")
            s.wait_for(r"exit=0")
        self.assertTrue(os.path.islink(os.path.join(folder, "ZOK_P1.WAD")))
        self.assertEqual(os.listdir(away), [])
        self.assertEqual(sorted(os.listdir(folder)), ["ZOK_P1.WAD", "away"])
        os.remove(os.path.join(folder, "ZOK_P1.WAD"))
        os.rmdir(away)
        os.rmdir(folder)


if __name__ == "__main__":
    unittest.main()
