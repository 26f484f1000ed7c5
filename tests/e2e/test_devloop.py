"""The author's loop: "wadpack new" makes a starter that builds and plays at
once, and "wadpack dev" plays an archive and brings each save onto the screen
where the author was, a failed build as its file:line message over it."""
import os
import resource
import shutil
import tempfile
import time
import unittest

import tmuxlib
from tmuxlib import Session

WADPACK = tmuxlib.program("WADPACK")
# Both programs by their names, as an author who installed them runs them.
PATH = os.pathsep.join([os.path.dirname(WADPACK), os.path.dirname(tmuxlib.WADSHELL),
                        os.environ.get("PATH", "/usr/bin:/bin")])
MENU_LINE = "Read the guide in the text viewer"


SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))


def on_path(command, tmpdir=None):
    """The command line typed with both programs on the PATH (tmux keeps its
    own PATH), and TMPDIR for the scratch folder of wadpack dev when given."""
    scratch = f"export TMPDIR='{tmpdir}'; " if tmpdir else ""
    return f"export PATH='{PATH}'; {scratch}clear; {command}"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class StarterTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-new-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_new_then_build_then_wadshell_plays_the_starter(self):
        with Session(folder=self.dir,
                     command=on_path("wadpack new x && cd x && wadpack build && wadshell")) as s:
            s.start(shell_first=True)
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for(MENU_LINE)
            s.send("v")
            s.wait_for("This text is guide.txt")
            s.send("Escape")
            s.wait_for(MENU_LINE)
            s.send("h")
            s.wait_for("HANDOUT.TXT is in this folder now.")
            self.assertIn("H key's ExtractFile", read(os.path.join(self.dir, "x", "HANDOUT.TXT")))
            s.send("Space")
            s.wait_gone("is in this folder now")
            s.send("Escape")
            s.wait_for("Goodbye!")
            s.wait_for(r"exit=0")

    def test_build_without_arguments_makes_the_archive_beside_the_manifest(self):
        run = tmuxlib.subprocess.run
        self.assertEqual(run([WADPACK, "new", "x"], cwd=self.dir, capture_output=True).returncode, 0)
        x = os.path.join(self.dir, "x")
        r = run([WADPACK, "build"], cwd=x, capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))  # the starter builds without a warning
        with open(os.path.join(x, "ZOK_P1.WAD"), "rb") as f:
            archive = f.read()
        os.remove(os.path.join(x, "ZOK_P1.WAD"))
        # One argument: that manifest, into ZOK_P1.WAD beside it.
        r = run([WADPACK, "build", "x/archive.toml"], cwd=self.dir, capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        with open(os.path.join(x, "ZOK_P1.WAD"), "rb") as f:
            self.assertEqual(f.read(), archive)
        # Without a manifest there, the one it looked for is named.
        r = run([WADPACK, "build"], cwd=self.dir, capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("archive.toml", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "ZOK_P1.WAD")))

    def test_new_refuses_a_folder_that_holds_anything_and_leaves_it_alone(self):
        folder = os.path.join(self.dir, "taken")
        os.mkdir(folder)
        write(os.path.join(folder, "mine.txt"), "keep me")
        r = tmuxlib.subprocess.run([WADPACK, "new", folder], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertIn(f"{folder}: is not empty", r.stderr)
        self.assertEqual(os.listdir(folder), ["mine.txt"])
        self.assertEqual(read(os.path.join(folder, "mine.txt")), "keep me")
        # An empty folder is filled.
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        r = tmuxlib.subprocess.run([WADPACK, "new", empty], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # It tells the next two commands, named as this wadpack was started:
        # by its path, which holds in that folder too, and by its name from the PATH.
        beside = os.path.join(os.path.dirname(os.path.realpath(WADPACK)), "wadshell")
        self.assertIn(f"\n  {os.path.realpath(WADPACK)} build    makes ZOK_P1.WAD from "
                      f"archive.toml\n  {beside}", r.stdout)
        self.assertIn(f'(or "{os.path.realpath(WADPACK)} dev"', r.stdout)
        shutil.rmtree(empty)
        r = tmuxlib.subprocess.run(["wadpack", "new", empty], capture_output=True, text=True,
                                   env=dict(os.environ, PATH=PATH))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"\n  wadpack build +makes ZOK_P1.WAD from archive.toml\n"
                                   r"  wadshell +plays it\n")
        self.assertEqual(sorted(os.listdir(empty)),
                         ["archive.toml", "guide.txt", "menu.txt", "notes.txt"])


class DevTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-dev-")
        r = tmuxlib.subprocess.run([WADPACK, "new", os.path.join(self.dir, "mine")],
                                   capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.folder = os.path.join(self.dir, "mine")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def edit(self, name, old, new):
        path = os.path.join(self.folder, name)
        text = read(path)
        self.assertIn(old, text)
        write(path, text.replace(old, new))

    def test_each_save_comes_back_where_the_author_was(self):
        scratch = os.path.join(self.dir, "tmp")
        os.mkdir(scratch)
        with Session(folder=self.folder,
                     command=on_path("wadpack dev archive.toml", scratch)) as s:
            s.start(shell_first=True)
            s.wait_for("Sound Card IRQ")
            s.send("7")
            s.wait_for(MENU_LINE)

            # A screen's source changed: the new text on the same screen, no question asked.
            self.edit("menu.txt", "Press a key:", "Press a key, any key:")
            text = s.wait_for("Press a key, any key:")
            self.assertNotIn("Sound Card IRQ", text)
            self.assertIn(MENU_LINE, text)

            # In the viewer, three lines down: the changed text at the same line.
            s.send("v")
            s.wait_for("This text is guide.txt")
            for _ in range(3):
                s.send("Down")
            s.wait_until(lambda: "This text is guide.txt" in s.lines()[0], "line 4 on row 1")
            self.edit("guide.txt", "This text is guide.txt", "This text, guide.txt,")
            s.wait_until(lambda: "This text, guide.txt," in s.lines()[0], "the new line 4 on row 1")
            text = s.capture()
            self.assertNotIn("The starter archive", text)
            self.assertNotIn("Sound Card IRQ", text)
            s.send("Escape")
            s.wait_for(MENU_LINE)

            # A save that changes no byte of the archive leaves the run alone:
            # what the H key printed stays (a new run would show the bare menu).
            s.send("h")
            s.wait_for("HANDOUT.TXT is in this folder now.")
            menu = os.path.join(self.folder, "menu.txt")
            write(menu, read(menu))
            s.assert_stays("HANDOUT.TXT is in this folder now.", seconds=1.0)
            s.send("Space")
            s.wait_gone("is in this folder now")

            # A broken manifest: its file:line message over the screen, the run goes on.
            manifest = os.path.join(self.folder, "archive.toml")
            good = read(manifest)
            write(manifest, good.replace('command = "ViewText"', 'command = "ViewTxt"'))
            text = s.wait_for(r'archive\.toml:\d+: unknown command "ViewTxt"')
            self.assertIn(MENU_LINE, text)
            s.send("h")
            s.wait_for("HANDOUT.TXT is in this folder now.")
            self.assertRegex(s.capture(), r"archive\.toml:\d+: unknown command")
            s.send("Space")
            # Fixed: the message goes.
            write(manifest, good)
            s.wait_gone("unknown command")
            s.wait_for(MENU_LINE)

            # Ctrl-C ends it all, and the scratch folder goes with it.
            s.send("C-c")
            s.wait_for(r"exit=0")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["archive.toml", "guide.txt", "menu.txt", "notes.txt"])
        self.assertEqual(os.listdir(scratch), [])

    def test_a_screen_over_the_user_screen_comes_back_until_a_key(self):
        demo = os.path.join(self.dir, "demo")
        shutil.copytree(os.path.join(SOURCE, "demo"), demo)
        with Session(folder=demo, command=on_path("wadpack dev")) as s:
            s.start(shell_first=True)
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("Press any key to begin")  # the start-up definitions' title screen
            title = os.path.join(demo, "title.txt")
            write(title, read(title).replace("comes from one archive", "comes from ONE archive"))
            text = s.wait_for("comes from ONE archive")
            # The same screen without the question, and without the start-up
            # definitions, whose text is not printed again.
            self.assertNotIn("Sound Card IRQ", text)
            self.assertNotIn("Press any key to begin", text)
            s.send("Space")
            s.wait_for("Read the manual in the text viewer")
            s.send("C-c")
            # The terminal comes back cleared: the prompt is not left inside the menu.
            text = s.wait_for(r"exit=0")
            self.assertNotIn("Read the manual in the text viewer", text)
            self.assertEqual(text.strip().splitlines()[0].strip(), "exit=0", text)

    def test_without_a_terminal_or_a_wadshell_it_ends_with_the_reason(self):
        run = tmuxlib.subprocess.run
        scratch = os.path.join(self.dir, "tmp")
        os.mkdir(scratch)
        env = dict(os.environ, TMPDIR=scratch)
        r = run([WADPACK, "dev"], cwd=self.folder, capture_output=True, text=True, timeout=30,
                stdin=tmuxlib.subprocess.DEVNULL, env=env)
        self.assertEqual(r.returncode, 1)
        self.assertIn("wadshell: needs a terminal", r.stderr)
        # A wadpack with no wadshell beside it or on the PATH.
        lonely = os.path.join(self.dir, "bin")
        os.mkdir(lonely)
        shutil.copy(WADPACK, lonely)
        r = run([os.path.join(lonely, "wadpack"), "dev"], cwd=self.folder, capture_output=True,
                text=True, timeout=30, env=dict(env, PATH=lonely))
        self.assertEqual(r.returncode, 1)
        self.assertIn("wadpack: cannot run wadshell: No such file or directory", r.stderr)
        self.assertEqual(os.listdir(scratch), [])
        # Too few descriptors for the set-up (the watch and the signals' pipe
        # beside the three standard ones): its scratch folder once stayed behind.
        for most in (4, 5):
            with self.subTest(descriptors=most):
                r = run([WADPACK, "dev"], cwd=self.folder, capture_output=True, text=True,
                        timeout=30, stdin=tmuxlib.subprocess.DEVNULL, env=env,
                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                              (most, most)))
                self.assertEqual((r.returncode, r.stderr),
                                 (1, "wadpack: cannot watch the sources: Too many open files\n"))
                self.assertEqual(os.listdir(scratch), [])
        r = run([WADPACK, "dev", "a.toml", "b.toml"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn("Usage: wadpack dev [MANIFEST]", r.stderr)
        # A manifest that is not there ends it at once, with or without a terminal.
        for stdin in (tmuxlib.subprocess.DEVNULL, None):
            r = run([WADPACK, "dev", "nonexist.toml"], cwd=self.folder, capture_output=True,
                    text=True, timeout=30, stdin=stdin, env=env)
            self.assertEqual(r.returncode, 2)
            self.assertIn("wadpack: nonexist.toml is no manifest here", r.stderr)
        self.assertEqual(os.listdir(scratch), [])

    def test_a_first_build_that_fails_waits_for_a_good_save(self):
        manifest = os.path.join(self.folder, "archive.toml")
        good = read(manifest)
        write(manifest, good + "\n[[bogus]]\n")
        with Session(folder=self.folder, command=on_path("wadpack dev")) as s:
            s.start(shell_first=True)
            s.wait_for(r"archive\.toml:\d+: ")
            s.wait_for("waiting for a save that builds")
            write(manifest, good)
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for(MENU_LINE)
            s.send("Escape")
            s.wait_for(r"exit=0")


class DevWatchTest(unittest.TestCase):
    """Every file the build read is watched where it really is."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-dev-")
        r = tmuxlib.subprocess.run([WADPACK, "new", os.path.join(self.dir, "mine")],
                                   capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.folder = os.path.join(self.dir, "mine")
        self.manifest = os.path.join(self.folder, "archive.toml")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def source(self, old, new):
        """Names the menu's source `new` in the manifest instead of `old`."""
        text = read(self.manifest)
        self.assertIn(f'source = "{old}"', text)
        write(self.manifest, text.replace(f'source = "{old}"', f'source = "{new}"'))

    def at_the_menu(self, s):
        s.start(shell_first=True)
        s.wait_for("Sound Card IRQ")
        s.send("5")
        s.wait_for(MENU_LINE)

    def change(self, s, path, old, new):
        write(path, read(path).replace(old, new))
        s.wait_for(new)

    def end(self, s):
        s.send("C-c")
        s.wait_for(r"exit=0")

    def test_absolute_and_relative_names_of_one_folder(self):
        # Two names of one folder: each file's saves count by either.
        self.source("guide.txt", os.path.join(self.folder, "guide.txt"))
        with Session(folder=self.folder, command=on_path("wadpack dev archive.toml")) as s:
            self.at_the_menu(s)
            menu = os.path.join(self.folder, "menu.txt")
            self.change(s, menu, "Press a key:", "Press a key, any key:")
            s.send("v")
            s.wait_for("This text is guide.txt")
            self.change(s, os.path.join(self.folder, "guide.txt"), "This text is guide.txt",
                        "This text, guide.txt,")
            self.end(s)

    def test_a_folder_of_sources_replaced(self):
        art = os.path.join(self.folder, "art")
        os.mkdir(art)
        os.rename(os.path.join(self.folder, "menu.txt"), os.path.join(art, "menu.txt"))
        self.source("menu.txt", "art/menu.txt")
        with Session(folder=self.folder, command=on_path("wadpack dev archive.toml")) as s:
            self.at_the_menu(s)
            # As a checkout does: the folder made anew beside, then put in its place.
            fresh = os.path.join(self.folder, "art.new")
            shutil.copytree(art, fresh)
            menu = os.path.join(fresh, "menu.txt")
            write(menu, read(menu).replace("Press a key:", "Press a new key:"))
            os.rename(art, os.path.join(self.folder, "art.old"))
            os.rename(fresh, art)
            s.wait_for("Press a new key:")
            # The new folder is the one watched now.
            self.change(s, os.path.join(art, "menu.txt"), "Press a new key:", "Press the key:")
            # Gone for a while (the build meanwhile fails), then back: watched again.
            shutil.copytree(art, fresh)
            write(os.path.join(fresh, "menu.txt"),
                  read(os.path.join(fresh, "menu.txt")).replace("Press the key:", "Press it:"))
            shutil.rmtree(os.path.join(self.folder, "art.old"))
            os.rename(art, os.path.join(self.folder, "art.old"))
            s.wait_for(r"art/menu\.txt")
            os.rename(fresh, art)
            s.wait_for("Press it:")
            self.change(s, os.path.join(art, "menu.txt"), "Press it:", "Press on:")
            self.end(s)

    def test_a_source_that_is_a_link_into_another_folder(self):
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        menu = os.path.join(self.folder, "menu.txt")
        os.rename(menu, os.path.join(elsewhere, "menu.txt"))
        os.symlink(os.path.join("..", "elsewhere", "menu.txt"), menu)
        with Session(folder=self.folder, command=on_path("wadpack dev archive.toml")) as s:
            self.at_the_menu(s)
            # Written where it really is, in place.
            target = os.path.join(elsewhere, "menu.txt")
            with open(target, "r+", encoding="utf-8") as f:
                text = f.read()
                f.seek(0)
                f.write(text.replace("Press a key:", "Press a KEY:"))
            s.wait_for("Press a KEY:")
            self.end(s)


class DevJobControlTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-dev-")
        r = tmuxlib.subprocess.run([WADPACK, "new", os.path.join(self.dir, "mine")],
                                   capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.folder = os.path.join(self.dir, "mine")
        manifest = os.path.join(self.folder, "archive.toml")
        write(manifest, read(manifest) + '\n[[key]]\nkey = "R"\ncommand = "RunProgram"\n'
                                         'arg1 = "echo"\narg2 = "CHILD READS; read line"\n')

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_ctrl_z_in_a_program_stops_the_session_and_fg_goes_on(self):
        with Session(folder=self.folder, command=on_path("wadpack dev archive.toml")) as s:
            s.start(shell_first=True)
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for(MENU_LINE)
            s.send("r")
            s.wait_for("CHILD READS")
            s.send("C-z")
            # The user's shell has the terminal: the whole session is a stopped job.
            s.wait_for(r"Stopped")
            s.send_literal("fg")
            s.send("Enter")
            s.wait_for(r"\$ fg")
            # The program has the terminal again and reads its line; then the run goes on.
            s.send("Enter")
            s.send("v")
            s.wait_for("This text is guide.txt")
            # Ctrl-C ends it all (the shell said the job's status at the stop already).
            s.send("C-c")
            s.wait_until(lambda: not tmuxlib.subprocess.run(
                ["pgrep", "-P", str(s.pane_pid())], capture_output=True).stdout,
                "the session to end")


if __name__ == "__main__":
    unittest.main()
