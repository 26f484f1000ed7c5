"""The authoring tool from the command line: round trips, mistakes, pictures and help."""
import fcntl
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

import tmuxlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
DEMO_MANIFEST = os.path.join(SOURCE, "demo", "archive.toml")


WADPACK = tmuxlib.program("WADPACK")


def wadpack(*args, cwd=None):
    return subprocess.run([WADPACK, *args], capture_output=True, text=True, cwd=cwd)


class WadpackTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def ok(self, *args):
        r = wadpack(*args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def test_demo_round_trip_is_byte_for_byte(self):
        self.ok("build", DEMO_MANIFEST, "first.wad")
        self.ok("unpack", "first.wad", "unpacked")
        self.assertTrue(os.path.isfile(self.path("unpacked", "archive.toml")))
        self.ok("build", "unpacked/archive.toml", "second.wad")
        self.assertEqual(self.read("first.wad"), self.read("second.wad"))

    def test_writer_archive_round_trip_keeps_listing(self):
        tmuxlib.make_fixture("basic", self.dir)
        self.ok("unpack", "ZOK_P1.WAD", "basic")
        self.ok("build", "basic/archive.toml", "again.wad")
        before = self.ok("list", "ZOK_P1.WAD").stdout.split("\n", 1)[1]
        after = self.ok("list", "again.wad").stdout.split("\n", 1)[1]
        self.assertEqual(before, after)
        self.assertIn("PrintText (5)", before)
        self.assertIn("screen image", before)

    def test_mistake_is_one_line_and_leaves_output_alone(self):
        self.write("m.toml", '[[entry]]\ntype = "keys"\n[[key]]\nkey = "A"\ncommand = "Jump"\n')
        self.write("out.wad", "previous")
        r = wadpack("build", "m.toml", "out.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertTrue(lines[0].startswith('m.toml:5: unknown command "Jump"'), lines[0])
        self.assertEqual(self.read("out.wad"), b"previous")
        self.assertEqual(sorted(os.listdir(self.dir)), ["m.toml", "out.wad"])

        r = wadpack("build", "missing.toml", "new.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(), "missing.toml: no such file")
        self.assertFalse(os.path.exists(self.path("new.wad")))

    def test_warnings_build_and_verbose_tells_the_pictures(self):
        sauce = (b"SAUCE00" + b"Sunrise".ljust(35) + b"Ann".ljust(20) + b"Dawn".ljust(20)
                 + b"20240101" + bytes(4) + bytes([1, 1]) + struct.pack("<HHHH", 80, 30, 0, 0)
                 + bytes(24))
        art = b"".join(b"\x1b[0;3%dmline %d\r\n" % (n % 8, n) for n in range(1, 31))
        with open(self.path("tall.ans"), "wb") as f:
            f.write(art + b"\x1a" + sauce)
        self.write("notes.txt", "notes\n")
        self.write("m.toml", '[[entry]]\ntype = "keys"\n'
                   '[[entry]]\ntype = "screen"\nsource = "tall.ans"\npages = "SUN"\n'
                   '[[entry]]\nname = "NOTES"\ntype = "text"\nsource = "notes.txt"\n'
                   '[[key]]\nkey = "N"\ncommand = "ShowScreen"\narg1 = "NOTES"\n')
        # What the shell cannot show stops the build; --force makes it a warning.
        r = wadpack("build", "--verbose", "m.toml", "out.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, 'm.toml:11: ShowScreen names "NOTES", which is a '
                                   'text entry, not a screen image\n')
        self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.exists(self.path("out.wad")))
        r = wadpack("build", "--verbose", "--force", "m.toml", "out.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('m.toml:11: warning: ShowScreen names "NOTES", which is a '
                      'text entry, not a screen image\n', r.stderr)
        self.assertEqual(r.stdout, 'tall.ans: title "Sunrise", artist "Ann", group "Dawn"; '
                                   '30 rows -> "SUN1" (rows 1-25) "SUN2" (rows 26-50)\n'
                                   'wrote out.wad: 4 entries, 1 key, 8249 bytes\n')
        listing = self.ok("list", "out.wad").stdout
        self.assertIn('"SUN2"        4007        4216  screen image, rows 26-50 of a 30-row picture',
                      listing)

    def test_bad_usage_and_bad_archives(self):
        r = wadpack("build", "one", "two", "three", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("Usage: wadpack build [--verbose] [--quiet] [--force] [MANIFEST [OUTPUT]]",
                      r.stderr)
        r = wadpack("build", "--frobnicate", "a.toml", "b.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("wadpack: unknown option --frobnicate\n"), r.stderr)
        r = wadpack("frobnicate", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.write("junk.wad", "not an archive")
        r = wadpack("list", "junk.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(),
                         'junk.wad: is not a WAD archive (it does not begin with "UKOR")')

    def test_endless_and_blocking_inputs_are_refused_at_once(self):
        # Before the refusal /dev/zero was read until memory ran out and a FIFO
        # blocked for ever: the address space is bounded (where no sanitizer
        # needs it unbounded) and every run has a deadline, so a relapse fails
        # the test rather than the machine.
        def bounded():
            if not os.environ.get("WADSHELL_SANITIZE") and "ASAN_OPTIONS" not in os.environ:
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        def run(*args):
            return subprocess.run([WADPACK, *args], capture_output=True, text=True,
                                  cwd=self.dir, timeout=10, preexec_fn=bounded)

        os.mkfifo(self.path("pipe"))
        keys = '[[entry]]\ntype = "keys"\n\n'
        for source, told in [
                ("/dev/zero", '"/dev/zero" is not a regular file'),
                ("pipe", '"pipe" is not a regular file'),
                ("link", '"link" is not a regular file')]:
            with self.subTest(source=source):
                if source == "link":
                    os.symlink("pipe", self.path("link"))
                self.write("m.toml", keys + '[[entry]]\nname = "Z"\ntype = "file"\n'
                           'source = "%s"\n' % source)
                r = run("build", "m.toml", "out.wad")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.strip(),
                                 "m.toml:7: source file %s (a FIFO, a device or a socket), "
                                 "so it is not read" % told)
                self.assertFalse(os.path.exists(self.path("out.wad")))
        for command in (["list", "pipe"], ["unpack", "pipe", "out"], ["build", "pipe", "x.wad"],
                        ["list", "/dev/zero"]):
            with self.subTest(command=command):
                r = run(*command)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.strip(), command[1] + ": is not a regular file "
                                 "(a FIFO, a device or a socket), so it is not read")

    def test_success_is_one_line_unless_quiet(self):
        r = self.ok("build", DEMO_MANIFEST, "demo.wad")
        size = os.path.getsize(self.path("demo.wad"))
        listing = self.ok("list", "demo.wad").stdout
        entries, keys = map(int, re.search(r"(\d+) entries, (\d+) key definitions",
                                           listing).groups())
        counts = "%d entries, %d keys, %d bytes" % (entries, keys, size)
        self.assertEqual((r.stdout, r.stderr), ("wrote demo.wad: %s\n" % counts, ""))
        r = self.ok("unpack", "demo.wad", "out")
        self.assertEqual(r.stdout, "wrote out/archive.toml and %d source files: %s\n"
                         % (entries - 1, counts))
        r = self.ok("render", "demo.wad", "USERSCRN", "menu.html")
        self.assertEqual(r.stdout, "wrote menu.html (%d bytes) from entry 3 (USERSCRN)\n"
                         % os.path.getsize(self.path("menu.html")))
        r = wadpack("web", "demo.wad", "demo.html", cwd=self.dir)
        if "built without Emscripten" not in r.stderr:
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, "wrote demo.html (%d bytes): %s\n"
                             % (os.path.getsize(self.path("demo.html")), counts))
            r = self.ok("web", "--quiet", "demo.wad", "quiet.html")
            self.assertEqual((r.stdout, r.stderr), ("", ""))
        for command in (["build", "-q", DEMO_MANIFEST, "quiet.wad"],
                        ["unpack", "--quiet", "demo.wad", "out2"],
                        ["render", "--quiet", "demo.wad", "USERSCRN", "menu2.html"]):
            with self.subTest(command=command):
                r = self.ok(*command)
                self.assertEqual((r.stdout, r.stderr), ("", ""))

    def test_the_docs_give_the_demos_own_figures(self):
        # What the build of the demo says, as authoring.md and wadpack(1) quote it.
        r = self.ok("build", DEMO_MANIFEST, "demo.wad")
        m = re.fullmatch(r"wrote demo\.wad: (\d+) entries, (\d+) keys, (\d+) bytes\n", r.stdout)
        self.assertIsNotNone(m, r.stdout)
        entries, keys, size = m.groups()
        with open(os.path.join(SOURCE, "docs", "authoring.md"), encoding="utf-8") as f:
            guide = f.read()
        with open(os.path.join(SOURCE, "docs", "man", "wadpack.1.in"), encoding="utf-8") as f:
            manual = f.read()
        # (Its size in bytes changes with every edit of a source; the docs give it as an example.)
        said = f"{entries} entries, {keys} keys, "
        self.assertTrue(said in " ".join(guide.split()),
                        f"docs/authoring.md does not give the demo as {said!r}")
        self.assertTrue(said in manual, f"wadpack(1) does not give the demo as {said!r}")
        # The guide's table of the demo: every source of its manifest, and its key count.
        with open(DEMO_MANIFEST, encoding="utf-8") as f:
            sources = re.findall(r'^source = "([^"]+)"', f.read(), re.M)
        table = guide[guide.index("\n## The demo\n"):]
        for source in sources:
            self.assertTrue(f"| `{source}` |" in table, f"the guide's demo table leaves out {source}")
        self.assertTrue(f"the entries and {keys} key definitions" in table,
                        f"the guide's demo table does not give {keys} key definitions")

    def test_check_exit_codes_and_lines(self):
        # The demo is clean, as a manifest and as an archive.
        self.ok("build", "-q", DEMO_MANIFEST, "demo.wad")
        for target in (DEMO_MANIFEST, "demo.wad"):
            r = self.ok("check", target)
            self.assertEqual((r.stdout, r.stderr), (f"{target}: no findings\n", ""))
            r = self.ok("check", "-q", target)
            self.assertEqual((r.stdout, r.stderr), ("", ""))
        # Without an argument, as build and dev: archive.toml here.
        shutil.copytree(os.path.dirname(DEMO_MANIFEST), os.path.join(self.dir, "demo"))
        r = wadpack("check", cwd=os.path.join(self.dir, "demo"))
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "archive.toml: no findings\n", ""))
        # A row the shell refuses is an error naming its Errorlevel; exit 1.
        self.write("menu.txt", "[1] go  [Esc] leave\n")
        self.write("m.toml", '[[entry]]\ntype = "keys"\n'
                   '[[entry]]\nname = "USERSCRN"\ntype = "screen"\nsource = "menu.txt"\n'
                   '[[key]]\nkey = "1"\ncommand = "GotoXY"\narg1 = 1\narg2 = 26\n')
        error = ("GotoXY's row is 26, outside 1..25: the shell stops with Errorlevel 5 "
                 "(an argument out of range)")
        r = wadpack("check", "m.toml", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "m.toml:7: error: " + error + "\n", ""))
        r = wadpack("build", "m.toml", "out.wad", cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (1, "m.toml:7: " + error + "\n"))
        self.ok("build", "--force", "m.toml", "out.wad")
        r = wadpack("check", "out.wad", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout),
                         (1, "out.wad: key 1 (definition 1): error: " + error + "\n"))
        # Warnings alone exit 0; --web adds what the page does not run.
        self.write("m.toml", '[[entry]]\ntype = "keys"\n'
                   '[[entry]]\nname = "USERSCRN"\ntype = "screen"\nsource = "menu.txt"\n'
                   '[[key]]\nkey = "1"\ncommand = "RunProgram"\narg1 = "no-such-prog"\n')
        r = wadpack("check", "m.toml", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout),
                         (0, 'm.toml:7: warning: RunProgram runs "no-such-prog", which is '
                             "not found on this PATH (the audience's PATH may differ)\n"))
        r = wadpack("check", "--web", "m.toml", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(len(r.stdout.splitlines()), 2, r.stdout)
        self.assertIn("does not run in the browser page", r.stdout)
        # An archive the shell refuses at start-up; wrong use.
        self.write("junk.wad", "not an archive")
        r = wadpack("check", "junk.wad", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout),
                         (1, 'junk.wad: error: is not a WAD archive (it does not begin with '
                             '"UKOR"), so the shell stops at start-up\n'))
        for args in (["a.wad", "b.wad"], ["--frobnicate", "a.wad"]):
            with self.subTest(args=args):
                r = wadpack("check", *args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertIn("Usage: wadpack check", r.stderr)

    def test_messages_show_the_files_control_characters_escaped(self):
        # Each once wrote the file's escape sequences raw to the terminal.
        self.write("ok.toml", '[[entry]]\ntype = "keys"\n')
        self.ok("build", "--quiet", "ok.toml", "a.wad")
        cases = [
            ("build", "m.toml", '[[entry]]\ntype = "keys"\n[[key]]\nkey = "A"\n'
             'command = "\\u001b[2J"\n', 'm.toml:5: unknown command "\\x1b[2J"'),
            ("build", "m.toml", '[[entry]]\ntype = "\u009b2J"\n',
             'm.toml:2: unknown entry type "\\u009b2J"'),
            ("build", "m.toml", 'x = 1\n\x1b[31m = 2\n', "m.toml:2: "),
            ("play", "t.tape", "5\n\x1b]0;owned\x07\n", 't.tape:2: "\\x1b]0;owned\\x07" is no key'),
            ("play", "t.tape", "wait \x1b[5n\n", 't.tape:1: wait needs a duration such as '
             '500ms or 2s, not "\\x1b[5n"'),
        ]
        for command, name, text, told in cases:
            with self.subTest(text=text):
                with open(self.path(name), "w", encoding="utf-8", newline="") as f:
                    f.write(text)
                args = ["build", name, "out.wad"] if command == "build" else \
                    ["play", "a.wad", name]
                r = subprocess.run([WADPACK, *args], capture_output=True, cwd=self.dir)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(r.stderr.decode().startswith(told), r.stderr)
                self.assertNotIn(b"\x1b", r.stderr)
                self.assertNotIn("\u009b".encode(), r.stderr)

    def test_a_file_size_limit_fails_the_write_and_leaves_nothing(self):
        # SIGXFSZ once killed wadpack and left its hidden half-written file.
        scratch = self.path("tmp")
        os.mkdir(scratch)
        self.write("big.dat", "x" * 256 * 1024)
        self.write("m.toml", '[[entry]]\ntype = "keys"\n[[entry]]\nname = "BIG"\n'
                   'type = "file"\nsource = "big.dat"\n')
        self.ok("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        tour = os.path.join(SOURCE, "demo", "tour.tape")
        before = sorted(os.listdir(self.dir))
        for args, output in [(["build", "m.toml", "out.wad"], "out.wad"),
                             (["play", "--gif", "out.gif", "demo.wad", tour],
                              self.path("out.gif"))]:
            with self.subTest(command=args[0]):
                r = subprocess.run(
                    [WADPACK, *args], capture_output=True, text=True, cwd=self.dir,
                    env=dict(os.environ, TMPDIR=scratch), timeout=120,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                          (64 * 1024, 64 * 1024)))
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.splitlines()[-1],
                                 output + ": cannot be written: File too large")
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                self.assertEqual(os.listdir(scratch), [])

    def test_a_stop_signal_while_writing_removes_what_was_half_made(self):
        # A play whose GIF goes into a pipe nobody empties: it waits with its
        # hidden cast file, which a stop signal once left behind.
        scratch = self.path("tmp")
        os.mkdir(scratch)
        self.ok("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        tour = os.path.join(SOURCE, "demo", "tour.tape")
        os.mkfifo(self.path("pipe"))
        for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signo.name):
                reader = os.open(self.path("pipe"), os.O_RDONLY | os.O_NONBLOCK)
                fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
                play = subprocess.Popen(
                    [WADPACK, "play", "--cast", "out.cast", "--gif", "pipe", "demo.wad", tour],
                    cwd=self.dir, env=dict(os.environ, TMPDIR=scratch),
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                hidden = lambda: [n for n in os.listdir(self.dir) if n.startswith(".out.cast.")]
                tmuxlib.wait_until(hidden, "the hidden file")
                play.send_signal(signo)
                _, err = play.communicate(timeout=60)
                os.close(reader)
                self.assertEqual(play.returncode, 128 + signo, err)
                self.assertEqual(hidden(), [])
                self.assertEqual(os.listdir(scratch), [])
                self.assertFalse(os.path.exists(self.path("out.cast")))

    def test_an_output_over_an_input_or_another_output_is_refused(self):
        # Each once replaced its input (or its first output) and exited 0.
        menu = "~FHello"
        self.write("m.toml", '[[entry]]\ntype = "keys"\n[[entry]]\nname = "USERSCRN"\n'
                   'type = "screen"\nsource = "menu.txt"\n')
        self.write("menu.txt", menu)
        self.ok("build", "--quiet", "m.toml", "a.wad")
        self.write("t.tape", "5\nEsc\n")
        os.mkdir(self.path("sub"))
        os.symlink("../menu.txt", self.path("sub", "menu-link"))
        for copy in ("site.wad", "shot.png", "sub/archive.toml"):
            shutil.copy(self.path("a.wad"), self.path(copy))
        cases = [
            (["build", "m.toml", "m.toml"], "m.toml is also the input m.toml"),
            (["build", "m.toml", "menu.txt"], "menu.txt is also the input menu.txt"),
            (["build", "m.toml", "sub/menu-link"], "sub/menu-link is also the input menu.txt"),
            (["build", "m.toml", "./sub/../m.toml"], "./sub/../m.toml is also the input m.toml"),
            (["play", "--cast", "a.wad", "a.wad", "t.tape"],
             self.path("a.wad") + " is also the input a.wad"),
            (["play", "--gif", "t.tape", "a.wad", "t.tape"],
             self.path("t.tape") + " is also the input t.tape"),
            (["play", "--cast", "x.out", "--gif", "sub/../x.out", "a.wad", "t.tape"],
             self.path("sub/../x.out") + " and " + self.path("x.out") + " are one file"),
            (["render", "shot.png", "USERSCRN", "shot"], "shot.png is also the input shot.png"),
            (["unpack", "--force", "sub/archive.toml", "sub"],
             "sub/archive.toml is also the input sub/archive.toml"),
        ]
        if "without Emscripten" not in wadpack("web", "a.wad", "probe.html", cwd=self.dir).stderr:
            os.remove(self.path("probe.html"))
            cases += [
                (["web", "a.wad", "a.wad"], "a.wad is also the input a.wad"),
                (["web", "--separate", "a.wad", "site.js"], "site.js and site.js are one file"),
                (["web", "--separate", "site.wad", "site.html"],
                 "site.wad is also the input site.wad"),
            ]
        def tree():
            return {os.path.relpath(os.path.join(d, n), self.dir): self.read(os.path.join(d, n))
                    for d, _, names in os.walk(self.dir) for n in names}

        before = tree()
        for args, told in cases:
            with self.subTest(args=args):
                r = wadpack(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.startswith("wadpack: " + told), r.stderr)
                self.assertIn("\n\nUsage: wadpack " + args[0], r.stderr)
                self.assertEqual(tree(), before)

    def test_render_draws_png_and_html(self):
        self.ok("build", DEMO_MANIFEST, "demo.wad")
        self.ok("render", "demo.wad", "userscrn", "menu")
        png = self.read("menu.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (640, 400))
        html = self.read("menu.html").decode("utf-8")
        self.assertIn("Read the manual in the text viewer", html)
        self.assertIn("╔═", html)
        self.ok("render", "demo.wad", "#2", "title.html")
        self.assertIn("a full-screen presentation shell", self.read("title.html").decode("utf-8"))
        self.assertFalse(os.path.exists(self.path("title.html.png")))
        r = wadpack("render", "demo.wad", "MANUAL", "m.png", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is not a screen image", r.stderr)

    def test_web_refuses_what_it_cannot_make_a_page_of(self):
        # Pages themselves are played in a browser by web/test/player_test.mjs.
        r = wadpack("web", "only-one.wad", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("Usage: wadpack web", r.stderr)
        r = wadpack("web", "a.wad", "out.html", "--title", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.write("junk.wad", "not an archive")
        r = wadpack("web", "junk.wad", "out.html", cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertFalse(os.path.exists(self.path("out.html")))
        if "without Emscripten" in r.stderr:
            return
        # An archive the checks find an error in makes no page (the page would
        # freeze where the shell stops), unless --force publishes it anyway.
        self.ok("build", DEMO_MANIFEST, "demo.wad")
        with open(self.path("demo.wad"), "rb") as f:
            whole = f.read()
        with open(self.path("cut.wad"), "wb") as f:
            f.write(whole[:2000])
        r = wadpack("web", "cut.wad", "cut.html", cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(": error: ", r.stderr)
        self.assertIn("--force", r.stderr)
        self.assertFalse(os.path.exists(self.path("cut.html")))
        r = wadpack("web", "--force", "cut.wad", "cut.html", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(": error: ", r.stderr)
        # Its title is the one the manifest stored; an archive without one
        # takes its folder's name, never the fixed file name.
        self.ok("web", "demo.wad", "demo.html")
        self.assertIn(b"<title>wadshell demo</title>", self.read("demo.html"))
        self.write("plain.toml", '[[entry]]\ntype = "keys"\n\n[[key]]\nkey = "Esc"\ncommand = "WaitKey"\n')
        os.mkdir(self.path("My Show"))
        self.ok("build", "plain.toml", os.path.join("My Show", "ZOK_P1.WAD"))
        self.ok("web", os.path.join("My Show", "ZOK_P1.WAD"), "plain.html")
        self.assertIn(b"<title>My Show</title>", self.read("plain.html"))

    def test_a_plugin_that_cannot_load_is_told_by_the_loaders_reason(self):
        # A copy of wadpack beside a damaged plugin (as one that does not fit in
        # the address space left): the loader's words, never "No such file".
        self.ok("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        shutil.copy(WADPACK, self.path("wadpack"))
        self.write("wadpack-png.so", "not a library")
        r = subprocess.run([self.path("wadpack"), "render", "demo.wad", "userscrn", "menu.png"],
                           capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, "menu.png: cannot be drawn: wadpack's picture plugin cannot be "
                         "loaded (%s: file too short)\n" % self.path("wadpack-png.so"))
        self.assertFalse(os.path.exists(self.path("menu.png")))

    def test_only_render_loads_the_image_libraries(self):
        env = dict(os.environ, LD_DEBUG="files")  # the loader tells each object it loads
        self.ok("build", DEMO_MANIFEST, "demo.wad")
        loaded = {}
        self.write("tour.tape", "5\nEnter\nwait 1s\nEsc\n")
        for name, command in (("build", ["build", DEMO_MANIFEST, "again.wad"]),
                              ("list", ["list", "demo.wad"]),
                              ("render", ["render", "demo.wad", "USERSCRN", "menu.png"]),
                              ("play", ["play", "--cast", "t.cast", "demo.wad", "tour.tape"]),
                              ("gif", ["play", "--gif", "t.gif", "demo.wad", "tour.tape"])):
            r = subprocess.run([WADPACK, *command], capture_output=True, text=True, cwd=self.dir,
                               env=env)
            self.assertEqual(r.returncode, 0, r.stderr)
            loaded[name] = r.stderr
        for name in ("build", "list", "play"):
            self.assertNotIn("wadpack-png", loaded[name])
            self.assertNotIn("libansilove", loaded[name])
        for name in ("render", "gif"):
            self.assertIn("wadpack-png", loaded[name])
            self.assertIn("libansilove", loaded[name])

    def commands(self):
        # The overview is written from the table of commands.
        r = self.ok("--help")
        listed = r.stdout.split("Commands:\n", 1)[1].split("\n\n", 1)[0].splitlines()
        return [line.split()[0] for line in listed]

    def test_every_command_refuses_what_it_does_not_know(self):
        # Before anything runs: nothing is written, no folder made, no loop started.
        commands = self.commands()
        self.assertIn("new", commands)
        for command in commands:
            for args, named in ((["--bogus"], "unknown option --bogus"),
                                (["a", "--bogus", "b"], "unknown option --bogus"),
                                (["a", "b", "c", "d", "e"], f"{command} takes ")):
                with self.subTest(command=command, args=args):
                    r = subprocess.run([WADPACK, command, *args], capture_output=True, text=True,
                                       cwd=self.dir, timeout=60)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertTrue(r.stderr.startswith("wadpack: " + named), r.stderr)
                    self.assertIn("\nUsage: wadpack " + command, r.stderr)
                    self.assertEqual(os.listdir(self.dir), [])
        r = wadpack("play", "--gf", "x.gif", "a.wad", "t.tape", cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("wadpack: unknown option --gf\n"), r.stderr)

    def test_help_explains_each_command_and_version_is_the_builds(self):
        # The overview lists the commands wadpack has; each explains itself,
        # and the man page and the authors' guide name it.
        commands = self.commands()
        self.assertIn("build", commands)
        self.assertIn("play", commands)
        with open(os.path.join(SOURCE, "docs/man/wadpack.1.in"), encoding="utf-8") as f:
            page = f.read()
        with open(os.path.join(SOURCE, "docs/authoring.md"), encoding="utf-8") as f:
            guide = f.read()
        for command in commands:
            sub = self.ok(command, "--help")
            self.assertTrue(sub.stdout.startswith("Usage: wadpack " + command + " "), sub.stdout)
            self.assertIn(".B wadpack " + command + "\n", page)
            self.assertIn("\nwadpack " + command + " ", guide)
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(wadshell VERSION ([0-9.]+)", f.read()).group(1)
        r = self.ok("--version")
        self.assertEqual((r.stdout, r.stderr), (f"wadpack {version}\n", ""))


if __name__ == "__main__":
    unittest.main()
