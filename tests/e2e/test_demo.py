"""The demo as a new user starts it: demo/run.sh in a terminal, up to the menu and a few keys,
and the commands it shows, run as the README says.

demo/run.sh plays in a folder of the test's own, never in the user's scratch
folder build/demo-run."""
import os
import shlex
import shutil
import tempfile
import unittest

import demo_words
import tmuxlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
BUILD = os.path.dirname(tmuxlib.WADSHELL)  # demo/run.sh looks for the program and archive there
RUN = os.path.join(SOURCE, "demo", "run.sh")


class DemoTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(os.path.join(BUILD, "demo", "ZOK_P1.WAD")),
                        "the demo archive is not built (target demo_archive)")
        self.folder = tempfile.mkdtemp(prefix="wadshell-demo-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def session(self):
        return tmuxlib.Session(
            command=f"env WADSHELL_BUILD={shlex.quote(BUILD)} {shlex.quote(RUN)} "
                    f"{shlex.quote(self.folder)}")

    def test_run_script_reaches_the_menu_and_keys_work(self):
        with self.session() as s:
            s.start()
            menu = s.to_demo_menu()
            rows = menu.split("\n")
            self.assertTrue(rows[0].startswith("╔═"), rows[0])
            self.assertIn("[Esc]  Leave the demo", menu)

            s.send("c")
            chart = s.wait_for(r"Foregrounds ~a\.\.~h and ~A\.\.~H:")
            self.assertIn("a b c d e f g h A B C D E F G H", chart)
            s.send("Space")
            s.wait_for(r"(?s)^(?!.*Foregrounds).*Read the manual")

            s.send("x")
            s.wait_for(r"Extract GIFT\.TXT into this folder\? \(Y/n\)")
            s.send("y")
            s.wait_for(r"Done: GIFT\.TXT is in this folder\.")
            names = {n.upper() for n in os.listdir(self.folder)}
            self.assertIn("GIFT.TXT", names)
            s.send("Space")
            s.wait_for(r"(?s)^(?!.*Done:).*Read the manual")

            s.send("Escape")
            goodbye = s.wait_for(r"Thank you for trying the wadshell demo\.")
        # The scratch folder took the extracted file; the source tree did not.
        left = [n for n in os.listdir(os.path.join(SOURCE, "demo")) if n == "GIFT.TXT" or n.startswith("ntem")]
        self.assertEqual(left, [])

        # The commands the manual and the exit screen show run as shown where the
        # demo played, with the build on PATH as the README says for the build tree.
        commands = demo_words.shown_commands(os.path.join(SOURCE, "demo"))
        self.assertIn("wadpack render ZOK_P1.WAD USERSCRN menu", commands)
        self.assertIn("wadpack unpack ZOK_P1.WAD mine", commands)
        self.assertIn("wadpack build mine/archive.toml ZOK_P1.WAD", goodbye)
        demo_words.run_as_shown(self, commands, self.folder, BUILD)
        for made in ("mine/archive.toml", "MINE.WAD", "menu.png", "menu.html"):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, made)), made)

    def test_alt_v_on_the_menu_is_no_esc(self):
        # Alt-V reaches the shell as Esc and v in one read: the Alt key, which
        # the menu has no use for, and not the Esc that would end the run.
        with self.session() as s:
            s.start()
            s.to_demo_menu()
            s.send("M-v")
            s.assert_stays(r"Read the manual in the text viewer")
            self.assertFalse(s.pane_dead())
            # The keys that follow still work: V opens the manual.
            s.send("v")
            s.wait_for(r"THE WADSHELL DEMO MANUAL")


if __name__ == "__main__":
    unittest.main()
