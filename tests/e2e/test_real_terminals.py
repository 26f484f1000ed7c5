"""The shell's colours in real terminal emulators, read from screenshots: each of
the sixteen CGA colours exactly where the terminal does direct colour, the
nearest entries of the 256-colour palette where it does not.

xterm runs wherever the tests run; kitty and alacritty (drawn by Mesa's
software renderer) and foot (in weston, itself a window of the X server) where
they are installed."""
import os
import shutil
import tempfile
import unittest

import x11lib
from x11lib import CGA, Terminal, cell_problems, nearest_256, screen_entry, xterm_256_rgb
from tmuxlib import WADSHELL

DEMO = os.path.join(os.path.dirname(WADSHELL), "demo", "ZOK_P1.WAD")


def exact(cga):
    return CGA[cga]


def palette_256(cga):
    return xterm_256_rgb(nearest_256(CGA[cga]))


def chart_problems(picture, colour):
    """Where the colour chart's cells differ from `colour` of the CGA colours."""
    problems = []
    for bg in range(8):
        for fg in range(16):
            row, column = 3 + bg, 1 + 5 * fg
            if picture.centre(row, column) != colour(fg):
                problems.append(f"foreground {fg} on {bg}: #{picture.centre(row, column):06X}, "
                                f"not #{colour(fg):06X}")
            shown = set(picture.cell(row, column + 1))
            if shown != {colour(bg)}:
                problems.append(f"background {bg} beside foreground {fg}: "
                                f"{', '.join(f'#{p:06X}' for p in sorted(shown)[:3])}, "
                                f"not #{colour(bg):06X}")
    return problems


def light_cyan(rgb):
    """CGA light cyan, exactly or as the 256-colour palette has it."""
    return rgb >> 16 < 0x80 and (rgb >> 8) & 255 > 0xE0 and rgb & 255 > 0xE0


def to_irq_prompt(t):
    """Waits for the sound-card question (light cyan on row 2) and answers it."""
    t.wait_picture(lambda p: any(light_cyan(x) for c in range(2, 30) for x in p.cell(2, c)),
                   "the sound-card question on row 2")
    t.type("5")


class ResizeRequest(unittest.TestCase):
    """wadshell(1): a terminal of 24 rows is asked to grow; xterm does so only
    with allowWindowOps set, which Debian's xterm leaves off."""

    def run_at_24_rows(self, window_ops):
        def argv(command):
            args = x11lib.XTERM.argv(command)
            args[args.index("80x25")] = "80x24"
            if window_ops:
                args[1:1] = ["-xrm", "XTerm*allowWindowOps: true"]
            return args
        if not x11lib.XTERM.installed():
            self.skipTest("xterm is not installed")
        emulator = x11lib.Emulator("xterm", "XTerm", argv)
        with Terminal(emulator, fixture="colour-chart") as t:
            if window_ops:
                # The run goes on only at 25 rows: the window grew.
                to_irq_prompt(t)
                return
            # The size notice is drawn after the request, so xterm has read it by
            # then, and it stays: no sound-card question comes.
            drawn = lambda p: any(x != 0 for r in range(1, 25) for c in range(1, 81)
                                  for x in p.cell(r, c))
            picture = t.wait_picture(drawn, "the size notice")
            self.assertFalse(any(light_cyan(x) for c in range(2, 30) for x in picture.cell(2, c)))

    def test_xterm_ignores_the_request_by_default(self):
        self.run_at_24_rows(window_ops=False)

    def test_xterm_with_window_ops_grows_to_25_rows(self):
        self.run_at_24_rows(window_ops=True)


class ColourChart(unittest.TestCase):
    def chart(self, emulator, colour, env=None):
        if not emulator.installed():
            self.skipTest(f"{emulator.name} is not installed")
        with Terminal(emulator, fixture="colour-chart", env=env) as t:
            to_irq_prompt(t)
            last = []

            def right(picture):
                last[:] = chart_problems(picture, colour)
                return not last
            try:
                t.wait_picture(right, "the colour chart")
            except AssertionError as e:
                raise AssertionError(f"{emulator.name}: {e}\n" + "\n".join(last)) from None

    def test_xterm_asked_shows_the_cga_colours_exactly(self):
        # TERM names a 256-colour terminal and nothing says direct colour: the
        # shell finds it out by asking xterm.
        self.chart(x11lib.XTERM, exact, {"TERM": "xterm-256color"})

    def test_xterm_without_direct_colour_shows_the_nearest_256_colours(self):
        self.chart(x11lib.XTERM_NO_DIRECT_COLOUR, palette_256, {"TERM": "xterm-256color"})

    def test_colorterm_gives_direct_colour(self):
        self.chart(x11lib.XTERM, exact, {"TERM": "xterm-256color", "COLORTERM": "truecolor"})

    def test_kitty_asked_shows_the_cga_colours_exactly(self):
        self.chart(x11lib.KITTY, exact, {"TERM": "xterm-kitty"})

    def test_foot_asked_shows_the_cga_colours_exactly(self):
        self.chart(x11lib.FOOT, exact, {"TERM": "foot"})

    def test_alacritty_shows_the_cga_colours_exactly(self):
        # alacritty answers no colour query; it says so with COLORTERM, as it sets it.
        self.chart(x11lib.ALACRITTY, exact, {"TERM": "xterm-256color", "COLORTERM": "truecolor"})


class DemoMenu(unittest.TestCase):
    """The demo's title and menu in xterm, every cell in its colours."""

    def menu(self, emulator, colour, env):
        self.assertTrue(os.path.isfile(DEMO), "the demo archive is not built (target demo_archive)")
        title, menu = screen_entry(DEMO, "TITLE"), screen_entry(DEMO, "USERSCRN")
        folder = tempfile.mkdtemp(prefix="wadshell-x11-demo-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copy(DEMO, os.path.join(folder, "ZOK_P1.WAD"))
        with Terminal(emulator, folder=folder, env=env) as t:
            to_irq_prompt(t)
            self.wait_cells(t, title, colour, "the title", rows=range(1, 21))
            t.key("space")
            self.wait_cells(t, menu, colour, "the menu")

    def wait_cells(self, t, cells, colour, what, rows=range(1, 26)):
        last = []

        def right(picture):
            last[:] = cell_problems(picture, cells, colour, rows)
            return not last
        try:
            t.wait_picture(right, what)
        except AssertionError as e:
            raise AssertionError(f"{e}\n" + "\n".join(last[:20])) from None

    def test_menu_in_direct_colour(self):
        self.menu(x11lib.XTERM, exact, {"TERM": "xterm-256color"})

    def test_menu_in_256_colours(self):
        self.menu(x11lib.XTERM_NO_DIRECT_COLOUR, palette_256, {"TERM": "xterm-256color"})


if __name__ == "__main__":
    unittest.main()
