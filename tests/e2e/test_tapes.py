"""The demo's key tape (demo/tour.tape) played by `wadpack play` and in a real
terminal: the same screens at every step; its asciicast replayed by Debian's
asciinema into a VT (pyte) ends on the last screen; its GIF (read by Pillow)
is a frame per change, as long as the run, and ends on what `wadpack render`
draws of the last screen. And `wadshell --record`, killed half way, leaves a
recording asciinema plays."""
import os

import tmuxlib

try:
    import pyte
    from PIL import Image, ImageChops, ImageSequence
except ImportError:
    tmuxlib.hand_over_to_debian_python()
    raise

import json
import pty
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

import tapelib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
BUILD = os.path.dirname(tmuxlib.WADSHELL)
DEMO = os.path.join(BUILD, "demo", "ZOK_P1.WAD")
TOUR = os.path.join(SOURCE, "demo", "tour.tape")
WADPACK = tmuxlib.program("WADPACK")


def asciinema_cat(path):
    """What `asciinema cat` writes of a recording, and its exit status. It
    insists on a terminal, so it gets a pseudo-terminal of its own."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("asciinema", ["asciinema", "cat", path])
    out = b""
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return out, os.waitstatus_to_exitcode(status)


def events(path):
    """The header and the [seconds, code, data] events of a recording."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    return json.loads(lines[0]), [json.loads(line) for line in lines[1:]]


def pyte_rows(data):
    screen = pyte.Screen(80, 25)
    pyte.ByteStream(screen).feed(data)
    return screen.display


class TapeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="wadshell-tapes-")
        cls.screens = os.path.join(cls.folder, "screens")
        cls.cast = os.path.join(cls.folder, "tour.cast")
        cls.gif = os.path.join(cls.folder, "tour.gif")
        r = subprocess.run([WADPACK, "play", "--screens", cls.screens, "--cast", cls.cast,
                            "--gif", cls.gif, DEMO, TOUR], capture_output=True, text=True)
        assert r.returncode == 0 and r.stderr == "", r.stderr
        with open(TOUR, encoding="utf-8") as f:
            cls.steps = tapelib.tape_steps(f.read())
        # A screen before the tape and one after each line of keys or waits,
        # named by its line, as cells and as text.
        cls.lines = [0] + [step[0] for step in cls.steps]
        names = sorted(os.listdir(cls.screens))
        assert names == sorted(f"{n:05}.{kind}" for n in cls.lines for kind in ("bin", "txt")), \
            names
        cls.cells = []
        for line in cls.lines:
            with open(os.path.join(cls.screens, f"{line:05}.bin"), "rb") as f:
                cls.cells.append(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def drive_tour_live(self, options=""):
        """Plays the tour in tmux, each key once the terminal shows the screen
        before it, and checks that screen; gives the files the run left."""
        # The tape's waits only time the run: its screens do not depend on
        # them, so the test does not wait them out (the pause's Esc, typed at
        # once, waits for the pause's end here as on the tape).
        folder = tempfile.mkdtemp(prefix="wadshell-tour-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copy(DEMO, os.path.join(folder, "ZOK_P1.WAD"))
        with tmuxlib.Session(folder=folder,
                             command=f"{shlex.quote(tmuxlib.WADSHELL)} {options}".strip()) as s:
            # Under sh, whose prompt comes below the exit screen once the run is over.
            s.start(shell_first=True)
            last_key = max(n for n, step in enumerate(self.steps, 1) if step[1] == "keys")
            for number, cells in enumerate(self.cells):
                if number > 0:
                    step = self.steps[number - 1]
                    if step[1] == "keys":
                        for key in step[2]:
                            s.send(*key)
                # Once the run has ended, the exit screen keeps rows 1 to 23.
                rows = range(23) if number >= last_key else range(25)
                want = tapelib.expected_cells(cells)

                def same():
                    got = tapelib.shown_cells(s.capture(escapes=True, spaces=True))
                    return not tapelib.differences(want, got, rows)
                try:
                    s.wait_until(same, f"the screen after line {self.lines[number]}",
                                 timeout=15)
                except AssertionError:
                    got = tapelib.shown_cells(s.capture(escapes=True, spaces=True))
                    raise AssertionError(f"line {self.lines[number]}: " +
                                         "\n".join(tapelib.differences(want, got, rows)[:5]))
            s.wait_for(r"exit=0")
        return folder

    def test_the_terminal_shows_the_same_screen_after_every_step(self):
        self.drive_tour_live()

    def test_a_tour_recorded_live_as_a_tape_plays_back_to_the_same_screens(self):
        # Recorded as a cast at the same time, both with their pauses cut to a second.
        folder = self.drive_tour_live("--record live.cast --record-tape live.tape --idle-limit 1")
        header, recorded = events(os.path.join(folder, "live.cast"))
        self.assertEqual(header["idle_time_limit"], 1)
        times = [e[0] for e in recorded]
        self.assertTrue(all(b - a <= 1.0 + 1e-6 for a, b in zip(times, times[1:])), times)
        with open(os.path.join(folder, "live.tape"), encoding="utf-8") as f:
            live = f.read()
        lines = [line for line in live.splitlines() if not line.startswith("#")]
        keys = [line for line in lines if not line.startswith("wait ")]
        waits = [line for line in lines if line.startswith("wait ")]
        self.assertEqual(len(keys), sum(len(s[2]) for s in self.steps if s[1] == "keys"))
        self.assertEqual(keys[:4], ["5", "Enter", "V", "PgDn"])
        # Each wait to the 10 ms, none longer than the idle limit.
        for wait in waits:
            self.assertRegex(wait, r"^wait [0-9]*0ms$")
            self.assertLessEqual(int(wait[5:-2]), 1000)
        # Played back, the screen after each key is the one the tour shows
        # after that key (the tour's keys one a line, without its waits).
        one_a_line = []
        with open(TOUR, encoding="utf-8") as f:
            for line in f.read().splitlines():
                for step in tapelib.tape_steps(line):
                    if step[1] == "keys":
                        one_a_line += [line.split()[0]] * len(step[2]) \
                            if not line.startswith("type") else [f"type {k[-1]}" for k in step[2]]
        with open(os.path.join(folder, "keys.tape"), "w", encoding="utf-8") as f:
            f.write("\n".join(one_a_line) + "\n")
        screens = {}
        for name in ("live", "keys"):
            out = os.path.join(folder, name)
            r = subprocess.run([WADPACK, "play", "--screens", out, DEMO, f"{name}.tape"],
                               cwd=folder, capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            tape = os.path.join(folder, f"{name}.tape")
            with open(tape, encoding="utf-8") as f:
                key_lines = [n for n, line in enumerate(f.read().splitlines(), 1)
                             if line and not line.startswith(("#", "wait "))]
            screens[name] = []
            for n in key_lines:
                with open(os.path.join(out, f"{n:05}.bin"), "rb") as f:
                    screens[name].append(f.read())
        self.assertEqual(len(screens["live"]), len(screens["keys"]))
        for n, (got, want) in enumerate(zip(screens["live"], screens["keys"]), 1):
            self.assertTrue(got == want, f"the screen after key {n} ({keys[n - 1]})")

    def test_the_cast_replays_to_the_last_screen_in_the_tapes_time(self):
        header, everything = events(self.cast)
        self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
        self.assertEqual(header["title"], "ZOK_P1.WAD: tour.tape")
        times = [e[0] for e in everything]
        self.assertEqual(times, sorted(times))
        self.assertEqual({e[1] for e in everything}, {"o", "i", "m"})
        recorded = [e for e in everything if e[1] == "o"]
        # The tape's keys as input, its sections as markers.
        keys = [e[2] for e in everything if e[1] == "i"]
        self.assertEqual(len(keys), sum(len(s[2]) for s in self.steps if s[1] == "keys"))
        self.assertEqual(keys[:3], ["5", "\r", "V"])
        with open(TOUR, encoding="utf-8") as f:
            sections = [line[3:].strip() for line in f if line.startswith("## ")]
        self.assertEqual([e[2] for e in everything if e[1] == "m"], sections)
        # The tape's waits and key delays, and the Pause of three seconds the
        # tape does not wait through (it counts tenths on the clock, so it may
        # end 50 ms early).
        waits = tapelib.tape_seconds(self.steps)
        self.assertLess(abs(times[-1] - (waits + 3.0)), 0.06, (times[-1], waits))
        out, status = asciinema_cat(self.cast)
        self.assertEqual(status, 0, out[-500:])
        last = self.cells[-1]
        want = ["".join(tapelib.glyph(last[(r * 80 + c) * 2]) for c in range(80))
                for r in range(25)]
        want = [row.replace("\u00a0", " ") for row in want]
        self.assertEqual(pyte_rows(out), want)
        # The recording itself, fed straight to the VT, ends the same.
        self.assertEqual(pyte_rows("".join(e[2] for e in recorded).encode()), want)

    def test_the_cast_shows_the_cga_colours_exactly(self):
        # Replayed in pyte, the colour chart's sixteen foregrounds are the
        # CGA's own colours, each to the bit.
        _, everything = events(self.cast)
        screen = pyte.Screen(80, 25)
        stream = pyte.Stream(screen)
        for _, code, data in everything:
            if code != "o":
                continue
            stream.feed(data)
            rows = screen.display
            chart = [n for n, row in enumerate(rows) if "a b c d e f g h A B C D E F G H" in row]
            if chart:
                break
        else:
            self.fail("the cast never shows the colour chart")
        row, text = chart[0], rows[chart[0]]
        start = text.index("a b c d")
        shown = [screen.buffer[row][start + 2 * n].fg for n in range(16)]
        # The markup's letters name the colours in their own order (~b red, ~e blue).
        markup = [0, 4, 2, 6, 1, 5, 3, 7]
        want = [f"{tapelib.CGA_RGB[markup[n % 8] + 8 * (n // 8)]:06x}" for n in range(16)]
        self.assertEqual(shown, want)

    def test_the_gif_is_a_frame_per_change_and_ends_as_render_draws_it(self):
        header, everything = events(self.cast)
        recorded = [e for e in everything if e[1] == "o"]
        gif = Image.open(self.gif)
        self.assertEqual(gif.size, (640, 400))
        self.assertEqual(gif.info.get("loop"), 0)
        frames, durations = [], []
        for frame in ImageSequence.Iterator(gif):
            frames.append(frame.convert("RGB"))
            durations.append(frame.info["duration"])
        self.assertEqual(sum(durations), round(recorded[-1][0] * 100) * 10)
        for n in range(1, len(frames)):
            self.assertIsNotNone(ImageChops.difference(frames[n - 1], frames[n]).getbbox(),
                                 f"frame {n} shows what frame {n - 1} showed")
        # No change is missing: each screen the run showed for a while (10 ms
        # or more) begins a frame; the others begin where the title and the
        # chart blink.
        starts, at = set(), 0
        for d in durations:
            starts.add(at)
            at += d
        for n, (seconds, _, data) in enumerate(recorded[:-1]):
            if data and round(recorded[n + 1][0] * 100) > round(seconds * 100):
                self.assertIn(round(seconds * 100) * 10, starts, f"the frame of event {n}")
        # The viewer's three Downs come 300 ms apart: each begins a frame of its own.
        downs = [e[0] for e in everything if e[1] == "i" and e[2] == "\x1b[B"]
        self.assertEqual(len(downs), 3)
        for seconds in downs:
            self.assertIn(round(seconds * 100) * 10, starts, f"the frame of the Down at {seconds}")
        self.assertEqual(len({round(t * 100) for t in downs}), 3)
        # The last screen, drawn by wadpack render from an archive of it alone.
        folder = tempfile.mkdtemp(prefix="wadshell-last-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "last.bin"), "wb") as f:
            f.write(self.cells[-1])
        with open(os.path.join(folder, "last.toml"), "w", encoding="utf-8") as f:
            f.write('[[entry]]\ntype = "keys"\n\n[[entry]]\nname = "LAST"\ntype = "screen"\n'
                    'source = "last.bin"\n')
        for args in (["build", "last.toml", "last.wad"], ["render", "last.wad", "LAST", "last.png"]):
            r = subprocess.run([WADPACK, *args], capture_output=True, text=True, cwd=folder)
            self.assertEqual(r.returncode, 0, r.stderr)
        drawn = Image.open(os.path.join(folder, "last.png")).convert("RGB")
        self.assertIsNone(ImageChops.difference(drawn, frames[-1]).getbbox())

    def test_the_guides_example_is_the_demos_tape(self):
        # The example in the authors' guide is demo/tour.tape, with "..." for
        # what it leaves out.
        with open(os.path.join(SOURCE, "docs", "authoring.md"), encoding="utf-8") as f:
            guide = f.read()
        section = guide[guide.index("\n## Key tapes\n"):]
        example = next(block for block in section.split("```")[1::2]
                       if block.lstrip().startswith("## The start"))
        with open(TOUR, encoding="utf-8") as f:
            tape = f.read().splitlines()
        at = 0
        for line in example.strip("\n").splitlines():
            if line == "...":
                continue
            self.assertIn(line, tape[at:], "the guide's example strays from demo/tour.tape")
            at = tape.index(line, at) + 1

    def test_an_errorlevel_fails_the_play_and_stays_on_its_screens(self):
        folder = tempfile.mkdtemp(prefix="wadshell-fails-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "fails.toml"), "w", encoding="utf-8") as f:
            f.write('[[entry]]\ntype = "keys"\n\n[[key]]\nkey = "F"\ncommand = "ShowScreen"\n'
                    'arg1 = "GONE"\n[[key]]\nkey = "F"\ncommand = "ExtractFile"\narg1 = "KEYDEF"\n'
                    'arg2 = "A:B"\n')
        with open(os.path.join(folder, "fails.tape"), "w", encoding="utf-8") as f:
            f.write("5\nF\nEsc\n")
        # The build refuses what the shell would fail on unless forced.
        r = subprocess.run([WADPACK, "build", "--force", "fails.toml", "fails.wad"], cwd=folder,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = subprocess.run([WADPACK, "play", "--screens", "out", "fails.wad", "fails.tape"],
                           cwd=folder, capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("the run reported Errorlevel 64", r.stderr)
        self.assertIn("fails.tape:3: warning: the run ended before this key", r.stderr)
        with open(os.path.join(folder, "out", "00002.bin"), "rb") as f:
            self.assertTrue(f.read()[::2].startswith(b"Errorlevel 64 occurred at "))
        # A mistake in the tape is told by its line, and nothing is played.
        with open(os.path.join(folder, "bad.tape"), "w", encoding="utf-8") as f:
            f.write("5\n\nwait a while\n")
        r = subprocess.run([WADPACK, "play", "fails.wad", "bad.tape"], cwd=folder,
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr),
                         (1, "bad.tape:3: wait needs a duration such as 500ms or 2s, "
                             "not \"a while\"\n"))

    def test_a_recording_streams_into_a_pipe_it_is_named(self):
        # A FIFO or a device named as the output was once renamed over.
        folder = tempfile.mkdtemp(prefix="wadshell-stream-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        r = subprocess.run([WADPACK, "play", "--cast", "/proc/self/fd/1", DEMO, TOUR],
                           capture_output=True, cwd=folder, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.cast, "rb") as f:
            self.assertEqual(r.stdout, f.read())
        fifo = os.path.join(folder, "pipe")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        r = subprocess.run([WADPACK, "play", "--cast", fifo, DEMO, TOUR], capture_output=True,
                           cwd=folder, timeout=120)
        got = reader.communicate(timeout=120)[0]
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.cast, "rb") as f:
            self.assertEqual(got, f.read())
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(os.listdir(folder), ["pipe"])

    def test_a_pause_of_years_ends_the_play_at_once(self):
        # A blinking screen held by the longest Pause: the GIF once grew for
        # hours of virtual time; now the play fails at the hour.
        folder = tempfile.mkdtemp(prefix="wadshell-pause-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "long.toml"), "w", encoding="utf-8") as f:
            f.write('[[entry]]\ntype = "keys"\n\n[[key]]\nkey = "P"\ncommand = "PrintText"\n'
                    'arg2 = "~qBlink"\n[[key]]\nkey = "P"\ncommand = "Pause"\n'
                    'arg1 = "2147483647"\n')
        with open(os.path.join(folder, "long.tape"), "w", encoding="utf-8") as f:
            f.write("5\nP\nEsc\n")
        r = subprocess.run([WADPACK, "build", "--quiet", "long.toml", "long.wad"], cwd=folder,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = subprocess.run([WADPACK, "play", "--gif", "long.gif", "--cast", "long.cast",
                            "long.wad", "long.tape"], cwd=folder, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertTrue(r.stderr.startswith(
            os.path.join(folder, "long.gif") + ": note: a screen held longer than two minutes blinks for its first two "
            "minutes only\nlong.tape:2: the run waits more than an hour at once after this line "
            "(a long Pause?), which a play does not wait through: it ends here\n"
            "The screen then:\n"), r.stderr)
        _, cast = events(os.path.join(folder, "long.cast"))
        self.assertAlmostEqual(cast[-1][0], 3600, delta=1)


def play(folder, tape, *options):
    """Plays the demo with a tape written into `folder`: the exit status and stderr."""
    path = os.path.join(folder, "t.tape")
    with open(path, "w", encoding="utf-8") as f:
        f.write(tape)
    r = subprocess.run([WADPACK, "play", *options, DEMO, "t.tape"], cwd=folder,
                       capture_output=True, text=True)
    return r.returncode, r.stderr


class TapeCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="wadshell-expect-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def test_a_failed_expectation_exits_1_at_its_line_with_the_screen(self):
        status, err = play(self.folder, "5\nwait 1s\nexpect row 1 \"WRONG\"\nEnter\n")
        self.assertEqual(status, 1, err)
        lines = err.split("\n")
        self.assertEqual(lines[0], 't.tape:3: row 1, column 1: expected "WRONG", shown "     "')
        self.assertEqual(lines[1], "The screen then:")
        self.assertIn("Press any key to begin", err)
        self.assertEqual(len(lines[2:-1]), 25, err)
        # What the screen shows passes, and a golden written by --screens is a golden.
        status, err = play(self.folder, "5\nwait 1s\nexpect \"Press any key to begin\"\n"
                           "Enter\nwait until \"wadshell demo\"\n", "--screens", "out")
        self.assertEqual((status, err), (0, ""))
        shutil.copy(os.path.join(self.folder, "out", "00005.txt"), self.folder)
        shutil.copy(os.path.join(self.folder, "out", "00002.bin"), self.folder)
        status, err = play(self.folder, "5\nEnter\nexpect screen 00005.txt\n"
                           "expect screen 00002.bin\n")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("t.tape:4: row 1, column 1: expected "), err)

    def test_compare_names_the_first_cell_that_differs(self):
        tape = "5\nwait 1s\nEnter\nV\nPgDn\nEsc\n"
        self.assertEqual(play(self.folder, tape, "--screens", "golden"), (0, ""))
        self.assertEqual(play(self.folder, tape, "--compare", "golden"), (0, ""))
        path = os.path.join(self.folder, "golden", "00005.bin")
        with open(path, "rb") as f:
            cells = bytearray(f.read())
        at = (6 * 80 + 11) * 2  # row 7, column 12
        cells[at] = ord("#") if cells[at] != ord("#") else ord("*")
        with open(path, "wb") as f:
            f.write(cells)
        status, err = play(self.folder, tape, "--compare", "golden")
        self.assertEqual(status, 1, err)
        self.assertRegex(err.split("\n")[0],
                         r'^t\.tape:5: row 7, column 12: expected "[#*]", shown ".*" \(against ')

    def test_the_tape_without_the_digit_warns_at_its_first_key(self):
        status, err = play(self.folder, "Enter\nV\nwait 1s\nEsc\n")
        self.assertEqual(status, 0)
        self.assertTrue(err.startswith("t.tape:1: warning: Enter was refused here"), err)
        # A tape written against a terminal: the Enter after L goes to the menu.
        status, err = play(self.folder, "5\nEnter\nL\nEnter\nEsc\n")
        self.assertEqual(status, 0)
        self.assertEqual([line.split(" ")[0] for line in err.splitlines()],
                         ["t.tape:3:", "t.tape:4:"], err)
        self.assertIn("which play does not run", err)
        self.assertIn("Enter does nothing here", err)

    def test_every_bad_line_is_told(self):
        tape = "5\nPgDown\nwait soon\ntype\nEnter\nexpect row 0 \"x\"\n€\nset speed 2\n"
        status, err = play(self.folder, tape)
        self.assertEqual(status, 1)
        self.assertEqual([line.split(": ")[0] for line in err.splitlines()],
                         ["t.tape:2", "t.tape:3", "t.tape:4", "t.tape:6", "t.tape:7",
                          "t.tape:8"], err)
        self.assertIn('t.tape:7: "€" (U+20AC) is no key', err)


class RecordTest(unittest.TestCase):
    def test_a_killed_recording_plays_up_to_its_last_frame(self):
        with tmuxlib.Session(folder=tempfile.mkdtemp(prefix="wadshell-record-"),
                             command=f"{shlex.quote(tmuxlib.WADSHELL)} --record run.cast") as s:
            s.own_folder = True
            shutil.copy(DEMO, os.path.join(s.folder, "ZOK_P1.WAD"))
            s.start()
            s.to_demo_menu()
            s.send("v")
            s.wait_for(r"MANUAL")
            first_page = s.capture()
            s.send("PageDown")
            # The recording's frame is written before the terminal's.
            shown = s.wait_until(lambda: (lambda t: t if t != first_page else None)(s.capture()),
                                 "the next page")
            path = os.path.join(s.folder, "run.cast")
            before = os.path.getsize(path)
            os.kill(s.program_pid(), signal.SIGKILL)
            s.wait_exit()
            self.assertEqual(os.path.getsize(path), before)
            header, recorded = events(path)
            self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
            times = [e[0] for e in recorded]
            self.assertEqual(times, sorted(times))
            self.assertGreater(times[-1], times[0])  # real times: the keys came one by one
            out, status = asciinema_cat(path)
            self.assertEqual(status, 0, out[-500:])
            rows = [row.rstrip() for row in pyte_rows(out)]
            self.assertEqual(rows[:24], shown.split("\n")[:24])

    def test_a_recording_nobody_reads_is_dropped_and_the_run_goes_on(self):
        # A FIFO with no reader takes 64 KiB; the run must neither wait for a
        # reader nor stop answering keys and signals.
        with tmuxlib.Session(fixture="signals",
                             command=f"{shlex.quote(tmuxlib.WADSHELL)} --record rec.fifo") as s:
            os.mkfifo(os.path.join(s.folder, "rec.fifo"))
            s.start(shell_first=True)
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("SIGNALS USER SCREEN")
            s.send("v")
            s.wait_for("Manual line 1")
            # Each page a frame of a few KiB in the recording: megabytes in all.
            for _ in range(8):
                s.send(*["PageDown", "PageUp"] * 60)
            s.send("End")
            s.wait_for("Manual line 200")
            s.send("Escape")
            s.wait_for("SIGNALS USER SCREEN")
            s.send("Escape")
            s.wait_for(r"exit=0")
            # Dropped while the run went on, or at its end with frames not taken.
            said = "recording rec.fifo stopped before the run ended: its reader did not"
            # Blanks left out: the line is broken across the pane's rows.
            self.assertIn(said.replace(" ", ""), "".join(s.capture().split()))


if __name__ == "__main__":
    unittest.main()
