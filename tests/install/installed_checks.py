"""Checks of an installed wadshell, shared by the install and package tests.

A test class mixes in InstalledChecks and sets `prefix` (the folder that holds
bin/ and share/) in setUpClass. The checks run the installed programs only:
nothing of the build tree is used but the top-level CMakeLists.txt, which
names the version. (tmuxlib wants the programs' paths in the environment,
as for the end-to-end tests; the shell started here is the installed one.)
"""
import base64
import fnmatch
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import demo_words  # noqa: E402
import tmuxlib  # noqa: E402

MAN_PAGES = {"wadshell.1.gz": "man1", "wadpack.1.gz": "man1", "wadpack-manifest.5.gz": "man5"}
DEMO_SOURCES = ["archive.toml", "title.txt", "menu.txt", "exit.txt", "picture.ans",
                "manual.txt", "gift.txt", "hello.sh"]
DOCUMENTS = ["README.md", "CHANGELOG.md", "authoring.md", "copyright", "changelog.gz"]


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(wadshell VERSION ([0-9.]+)", f.read()).group(1)


def dpkg_leaves_out(path):
    """True when dpkg's path-exclude settings keep `path` from being installed
    (slim machine images drop manuals and documents)."""
    rules = []
    for name in ["/etc/dpkg/dpkg.cfg"] + sorted(glob.glob("/etc/dpkg/dpkg.cfg.d/*")):
        try:
            with open(name, encoding="utf-8", errors="replace") as f:
                for line in f:
                    words = line.split()
                    if len(words) == 2 and words[0] in ("path-exclude", "path-include"):
                        rules.append((words[0] == "path-exclude", words[1]))
        except OSError:
            pass
    excluded = False
    for exclude, pattern in rules:
        if fnmatch.fnmatch(path, pattern):
            excluded = exclude
    return excluded


class InstalledChecks:
    prefix = None
    # True where the files came through dpkg, whose settings may leave some out.
    through_dpkg = False

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def run_installed(self, program, *args, cwd=None):
        return subprocess.run([self.installed("bin", program), *args],
                              capture_output=True, text=True, cwd=cwd)

    def wanted(self, path):
        return not (self.through_dpkg and dpkg_leaves_out(path))

    def scratch(self):
        folder = tempfile.mkdtemp(prefix="wadshell-installed-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    def test_files_are_where_they_belong(self):
        expected = [os.path.join("bin", p) for p in ("wadshell", "wadpack")]
        expected += [os.path.join("share", "doc", "wadshell", "demo", n) for n in ["ZOK_P1.WAD"] + DEMO_SOURCES]
        expected += [os.path.join("share", "man", s, p) for p, s in MAN_PAGES.items()]
        expected += [os.path.join("share", "doc", "wadshell", d) for d in DOCUMENTS]
        for relative in expected:
            path = self.installed(relative)
            if self.wanted(path):
                self.assertTrue(os.path.isfile(path), relative)
        for program in ("wadshell", "wadpack"):
            self.assertTrue(os.access(self.installed("bin", program), os.X_OK), program)
        self.assertFalse(os.path.exists(self.installed("share", "doc", "wadshell", "demo", "run.sh")))

    def test_programs_report_the_version_and_wadpack_reads_the_installed_demo(self):
        for program in ("wadshell", "wadpack"):
            r = self.run_installed(program, "--version")
            self.assertEqual((r.returncode, r.stdout), (0, f"{program} {project_version()}\n"),
                             r.stderr)
        demo = self.installed("share", "doc", "wadshell", "demo", "ZOK_P1.WAD")
        r = self.run_installed("wadpack", "list", demo)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("KEYDEF", "USERSCRN", "EXITSCRN", "MANUAL", "ViewText (10)"):
            self.assertIn(name, r.stdout)
        # The installed sources are the whole demo: they build the installed archive again.
        out = os.path.join(self.scratch(), "again.wad")
        r = self.run_installed("wadpack", "build",
                               self.installed("share", "doc", "wadshell", "demo", "archive.toml"), out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as a, open(demo, "rb") as b:
            self.assertEqual(a.read(), b.read())
        # Only render loads the picture plugin, from the installed tree.
        picture = os.path.join(self.scratch(), "menu.png")
        r = self.run_installed("wadpack", "render", demo, "USERSCRN", picture)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_installed_wadpack_makes_web_pages_when_built_with_the_player(self):
        player = self.installed("share", "wadshell", "wadshell-player.html.in")
        demo = self.installed("share", "doc", "wadshell", "demo", "ZOK_P1.WAD")
        out = os.path.join(self.scratch(), "demo.html")
        r = self.run_installed("wadpack", "web", demo, out)
        if not os.path.exists(player):
            self.assertEqual(r.returncode, 1)
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
            self.assertIn("without Emscripten", r.stderr)
            return
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, encoding="utf-8") as f:
            page = f.read()
        # The title the demo's manifest stored in the archive.
        self.assertIn("<title>wadshell demo</title>", page)
        # The archive, compressed, in base64.
        inside = re.search(r'id="archive">([^<]*)<', page)
        self.assertIsNotNone(inside)
        with open(demo, "rb") as f:
            self.assertEqual(zlib.decompress(base64.b64decode(inside.group(1))), f.read())
        self.assertTrue(os.path.isfile(self.installed("share", "doc", "wadshell", "demo", "wadshell-demo.html")))

    def test_man_pages_format_without_warnings(self):
        version = project_version()
        for page, section in MAN_PAGES.items():
            path = self.installed("share", "man", section, page)
            if not self.wanted(path):
                continue
            # Installed gzipped, as Debian wants: -9n, so no name or time inside.
            with open(path, "rb") as f:
                packed = f.read()
            self.assertEqual(packed[:2], b"\x1f\x8b", page)
            self.assertEqual(packed[4:8], b"\0\0\0\0", f"{page}: a time stored")
            source = gzip.decompress(packed).decode("utf-8")
            r = subprocess.run(["groff", "-man", "-Tutf8", "-ww"], input=source,
                               capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)
            text = re.sub(".\b", "", r.stdout)
            headings = ["NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"]
            if section == "man1":
                headings += ["OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"]
            for heading in headings:
                self.assertRegex(text, rf"(?m)^{heading}$", page)
            self.assertIn(f"wadshell {version}", text, page)
        wadshell = self.installed("share", "man", "man1", "wadshell.1.gz")
        if self.wanted(wadshell):
            with gzip.open(wadshell, "rt", encoding="utf-8") as f:
                self.assertIn("COMSPEC", f.read())

    def test_installed_shell_plays_the_installed_demo(self):
        folder = self.scratch()
        shutil.copy(self.installed("share", "doc", "wadshell", "demo", "ZOK_P1.WAD"), folder)
        with tmuxlib.Session(folder=folder, command=self.installed("bin", "wadshell")) as s:
            s.start()
            s.to_demo_menu()
            s.send("v")
            s.wait_for(r"THE WADSHELL DEMO MANUAL")
            s.send("Escape")
            s.wait_for(r"(?s)^(?!.*DEMO MANUAL).*Read the manual")
            s.send("Escape")
            s.wait_for(r"Thank you for trying the wadshell demo\.")
            s.wait_exit()
        self.assertEqual(os.listdir(folder), ["ZOK_P1.WAD"])
        # Where the user played, the commands the demo shows run as shown.
        commands = demo_words.shown_commands(self.installed("share", "doc", "wadshell", "demo"))
        self.assertGreaterEqual(len(commands), 4)
        demo_words.run_as_shown(self, commands, folder, self.installed("bin"))
