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
    """The header and the [seconds, "o", data] events of a recording."""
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
        names = sorted(os.listdir(cls.screens))
        assert names == [f"{n:05}.bin" for n in range(len(cls.steps) + 1)], names
        cls.cells = []
        for name in names:
            with open(os.path.join(cls.screens, name), "rb") as f:
                cls.cells.append(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_terminal_shows_the_same_screen_after_every_step(self):
        # Each key goes once the terminal shows the screen before it. The
        # tape's waits only time the run: its screens do not depend on them,
        # so the test does not wait them out (the pause's Esc, typed at once,
        # waits for the pause's end here as on the tape).
        with tmuxlib.Session(folder=tempfile.mkdtemp(prefix="wadshell-tour-")) as s:
            s.own_folder = True
            shutil.copy(DEMO, os.path.join(s.folder, "ZOK_P1.WAD"))
            # Under sh, whose prompt comes below the exit screen once the run is over.
            s.start(shell_first=True)
            last_key = max(n for n, (kind, _) in enumerate(self.steps, 1) if kind == "keys")
            for number, cells in enumerate(self.cells):
                if number > 0:
                    kind, what = self.steps[number - 1]
                    if kind == "keys":
                        s.send(*what)
                # Once the run has ended, the exit screen keeps rows 1 to 23.
                rows = range(23) if number >= last_key else range(25)
                want = tapelib.expected_cells(cells)

                def same():
                    got = tapelib.shown_cells(s.capture(escapes=True, spaces=True))
                    return not tapelib.differences(want, got, rows)
                try:
                    s.wait_until(same, f"the screen after step {number}", timeout=15)
                except AssertionError:
                    got = tapelib.shown_cells(s.capture(escapes=True, spaces=True))
                    raise AssertionError(f"step {number}: " +
                                         "\n".join(tapelib.differences(want, got, rows)[:5]))

    def test_the_cast_replays_to_the_last_screen_in_the_tapes_time(self):
        header, recorded = events(self.cast)
        self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
        times = [e[0] for e in recorded]
        self.assertEqual(times, sorted(times))
        self.assertTrue(all(e[1] == "o" for e in recorded))
        # The tape's waits, and the Pause of three seconds the tape does not
        # wait through (it counts tenths on the clock, so it may end 50 ms early).
        waits = sum(what for kind, what in self.steps if kind == "wait")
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

    def test_the_gif_is_a_frame_per_change_and_ends_as_render_draws_it(self):
        header, recorded = events(self.cast)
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
                       if block.lstrip().startswith("# The sound card"))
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

    def test_a_pause_of_years_ends_the_play_at_once(self):
        # A blinking screen held by the longest Pause: the GIF once grew for
        # hours of virtual time; now the play ends at the hour and writes nothing.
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
        self.assertEqual(r.stderr, "long.tape:2: the run waits more than an hour at once after "
                         "this step (a long Pause?): the play ends here and writes no "
                         "recording\n")
        self.assertEqual(sorted(os.listdir(folder)), ["long.tape", "long.toml", "long.wad"])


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


if __name__ == "__main__":
    unittest.main()
