"""The demo as a new user starts it: demo/run.sh in a terminal, up to the menu and a few keys,
and the commands it shows, run as the README says.

demo/run.sh plays in a folder of the test's own, never in the user's scratch
folder build/demo-run."""
import os
import re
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

    def test_every_key_does_what_the_manual_promises(self):
        promises = demo_words.key_promises(os.path.join(SOURCE, "demo"))
        back = (r"(?s)^(?!.*(?:Foregrounds|Waiting three|It plays on|Hello,|Extract GIFT|Your name))"
                r".*Read the manual")

        def viewer(s, promise):
            self.assertIn("ViewText", promise)
            shown = s.wait_for(r"THE WADSHELL DEMO MANUAL")
            # Row 25 is one status line: the viewer's title, then the demo's bar.
            row = shown.split("\n")[24]
            self.assertRegex(row, r"^ MANUAL +│ the demo's manual.*Esc: back to the menu")
            self.assertNotIn("press a key", row)
            s.send("Escape")

        def picture(s, promise):
            self.assertIn("ShowScreen, then WaitKey", promise)
            s.wait_for(r"(?s)^(?!.*Read the manual)")
            s.assert_stays(r"(?s)^(?!.*Read the manual)")
            s.send("Space")

        def chart(s, promise):
            self.assertIn("colour chart", promise)
            s.wait_for(r"a b c d e f g h A B C D E F G H")
            s.send("Space")

        def extract(s, promise):
            self.assertIn("extracts a file", promise)
            s.wait_for(r"Extract GIFT\.TXT into this folder\? \(Y/n\)")
            s.send("y")
            s.wait_for(r"Done: GIFT\.TXT is in this folder\.")
            s.send("Space")

        def listing(s, promise):
            # The listing shows the shell's temporary files the manual names.
            self.assertIn("ntem1.$$W", promise)
            shown = s.wait_for(r"Enter goes on\.")
            self.assertRegex(shown, r"ntem1\.\$\$W")
            s.send("Enter")

        def greeting(s, promise):
            self.assertIn("hello.sh", promise)
            s.wait_for(r"Your name:")
            s.send_literal("Ada")
            s.send("Enter")
            s.wait_for(r"Hello, Ada!")
            s.send("Enter")

        def music(s, promise):
            # The shell's own player plays; nothing is said over the screen.
            self.assertIn("plays it", promise)
            shown = s.wait_for(r"It plays on until the run ends\. Any key goes on\.")
            self.assertNotRegex(shown, r"(?i)not found|cannot find|no such")
            s.send("Space")

        def pause(s, promise):
            self.assertIn("three seconds", promise)
            s.wait_for(r"Waiting three seconds")
            return

        checks = {"V": viewer, "P": picture, "C": chart, "X": extract, "L": listing,
                  "N": greeting, "M": music, "W": pause}
        self.assertEqual(set(promises), set(checks) | {"Esc"})
        with self.session() as s:
            s.start()
            s.to_demo_menu()
            for key, check in checks.items():
                with self.subTest(key=key):
                    s.send(key.lower())
                    check(s, promises[key])
                    s.wait_for(back)
            self.assertIn("Ctrl-Q and Ctrl-X", promises["Esc"])
            s.send("Escape")
            s.wait_for(r"Thank you for trying the wadshell demo\.")
            s.wait_exit()
        # The temporary files the listing showed are gone.
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith("ntem")], [])

    def test_after_the_run_script_the_exit_screens_commands_work_as_printed(self):
        with self.session() as s:
            s.start(shell_first=True)
            s.to_demo_menu()
            s.send("Escape")
            shown = s.wait_for(r"exit=0")

            def joined():
                # The pane's rows with the terminal's own wrapping undone: a long
                # build path runs the printed line past column 80.
                return s.tmux("capture-pane", "-p", "-J", "-t", "0").stdout

            first = re.search(r"^  (cd .*)$", joined(), re.M)
            self.assertIsNotNone(first, joined())
            s.send_literal(first.group(1))
            s.send("Enter")
            s.send_literal('echo "found=$(command -v wadpack)"')
            s.send("Enter")
            found = f"found={os.path.join(BUILD, 'wadpack')}\n"
            s.wait_until(lambda: found in joined(), found)
            # The exit screen's first command, typed as it stands there.
            command = re.search(r"(wadpack unpack \S+ \S+)", shown).group(1)
            s.send_literal(f'{command}; echo "done=$?"')
            s.send("Enter")
            s.wait_for(r"done=0")
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "mine", "archive.toml")))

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
