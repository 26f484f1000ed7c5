"""Runs the real wadshell in a real terminal emulator on a private X server, as a
user would, and reads what the emulator shows back as pixels.

Each Terminal gets an X server of its own (Xvfb, its display number chosen by
the server), starts one emulator window of 80 x 25 cells in it with the shell
as its program, types with xdotool (XTEST events to the focused window, which
every emulator takes as real keys) and reads the screen with ImageMagick's
import, cut to the window. A cell's pixels are found by dividing the window
into 80 x 25 equal cells: the emulators are started without borders or
padding, so any pixels left over lie at the right and bottom edges.

The emulators that draw with OpenGL (kitty, alacritty) run on Mesa's software
renderer. foot draws only on Wayland: it runs in weston, itself a window of the
X server (weston's X11 backend, its kiosk shell showing foot full-size in an
output of exactly 80 x 25 cells), which passes xdotool's keys on. Nothing here waits a fixed time: every wait polls the pixels until a
condition holds or a deadline passes.
"""
import os
import shutil
import subprocess
import tempfile
import time

from tmuxlib import TIMEOUT, WADSHELL, make_fixture, wait_until

CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

# The monospaced font every emulator is given, drawn without anti-aliasing
# where the emulator allows (xterm), so a glyph's pixels are exactly its colours.
FONT = "DejaVu Sans Mono"


def xterm_256_rgb(index):
    """The colour xterm's default palette gives entry 16..255."""
    if index >= 232:
        level = 8 + 10 * (index - 232)
        return level << 16 | level << 8 | level
    levels = [0, 95, 135, 175, 215, 255]
    i = index - 16
    return levels[i // 36] << 16 | levels[i // 6 % 6] << 8 | levels[i % 6]


def nearest_256(rgb):
    """The entry of xterm's 6x6x6 cube or grey ramp nearest to a colour."""
    def distance(a, b):
        return sum((((a >> s) & 255) - ((b >> s) & 255)) ** 2 for s in (16, 8, 0))
    return min(range(16, 256), key=lambda i: (distance(rgb, xterm_256_rgb(i)), i))


class Picture:
    """A screenshot of an 80 x 25 window: pixels as 0xRRGGBB, read by cell."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        self.cell_width, self.cell_height = width // 80, height // 25

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i] << 16 | self.rgb[i + 1] << 8 | self.rgb[i + 2]

    def cell(self, row, column, inset=1):
        """The pixels of the cell at a 1-based row and column, but for a margin
        `inset` pixels wide, where a neighbour's glyph may reach in (a font's
        full block is wider than its cell)."""
        x0, y0 = (column - 1) * self.cell_width, (row - 1) * self.cell_height
        return [self.pixel(x, y) for y in range(y0 + inset, y0 + self.cell_height - inset)
                for x in range(x0 + inset, x0 + self.cell_width - inset)]

    def centre(self, row, column):
        return self.pixel((column - 1) * self.cell_width + self.cell_width // 2,
                          (row - 1) * self.cell_height + self.cell_height // 2)


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as a Picture."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError(f"not an 8-bit PPM: {fields}")
    return Picture(width, height, data[at + 1:at + 1 + 3 * width * height])


class Emulator:
    """How to start one terminal emulator with 80 x 25 cells running a command."""

    def __init__(self, name, window_class, argv, env=None, compositor=None):
        self.name, self.window_class = name, window_class
        self.argv = argv  # a function of the command (a list) to the emulator's argv
        self.env = env or {}
        # For a Wayland emulator: a function of the socket name to the compositor's argv.
        self.compositor = compositor

    def installed(self):
        needed = [self.name] + (["weston"] if self.compositor else [])
        return all(shutil.which(program) for program in needed)


def xterm_argv(direct_colour=True):
    def argv(command):
        return ["xterm", "-b", "0", "-bw", "0", "-geometry", "80x25", "-u8",
                "-fa", FONT + ":antialias=false", "-fs", "10",
                "-xrm", f"XTerm*directColor: {'true' if direct_colour else 'false'}",
                "-e", *command]
    return argv


def kitty_argv(command):
    return ["kitty", "--config", "NONE", "-o", f"font_family={FONT}",
            "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
            "-o", "window_padding_width=0", "-o", "remember_window_size=no",
            "-o", "placement_strategy=top-left", *command]


def alacritty_argv(command):
    return ["alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=25",
            "-o", f"font.normal.family={FONT}", "-e", *command]


def foot_argv(command):
    return ["foot", "--override=font=" + FONT + ":size=10", "--override=pad=0x0", *command]


def weston_argv(socket):
    # 640 x 425 pixels: 80 x 25 cells of the font at this size (8 x 17).
    return ["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
            "--width=640", "--height=425", f"--socket={socket}", "--idle-time=0"]


SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}
XTERM = Emulator("xterm", "XTerm", xterm_argv())
XTERM_NO_DIRECT_COLOUR = Emulator("xterm", "XTerm", xterm_argv(direct_colour=False))
KITTY = Emulator("kitty", "kitty", kitty_argv, SOFTWARE_GL)
ALACRITTY = Emulator("alacritty", "Alacritty", alacritty_argv, SOFTWARE_GL)
FOOT = Emulator("foot", "weston", foot_argv, compositor=weston_argv)


class Terminal:
    """wadshell in an emulator window on an X server of its own, in a scratch folder."""

    def __init__(self, emulator, fixture=None, folder=None, env=None, command=None):
        self.emulator = emulator
        self.own_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="wadshell-x11-")
        if fixture:
            make_fixture(fixture, self.folder)
        # The shell's environment: what the test sets, with nothing of the
        # session's own terminal (no COLORTERM the test did not ask for).
        self.shell_env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.shell_env.update(env or {})
        self.command = command or [WADSHELL]
        self.config = tempfile.mkdtemp(prefix="wadshell-x11-config-")
        self.server = self.process = self.log = self.compositor = None
        self.window = None

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()  # no server or emulator outlives a start that failed
            raise

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        read_end, write_end = os.pipe()
        # -noreset: the server stays up while no client is connected (xdotool
        # comes and goes before the emulator has connected).
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "TERM", "TMUX")}
        env.update(self.emulator.env)
        env.update(DISPLAY=self.display, XDG_CONFIG_HOME=self.config, HOME=self.config)
        # The shell's variables are set by env(1) inside the emulator, after the
        # emulator has set its own (kitty and alacritty set COLORTERM).
        unset = [arg for name in ("COLORTERM",) if name not in self.shell_env
                 for arg in ("-u", name)]
        settings = [f"{k}={v}" for k, v in self.shell_env.items()]
        command = ["env", *unset, *settings, *self.command]
        self.log = open(os.path.join(self.config, "emulator.log"), "w+")
        if self.emulator.compositor:
            runtime = os.path.join(self.config, "run")
            os.mkdir(runtime, 0o700)
            env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="wadshell-test")
            self.compositor = subprocess.Popen(self.emulator.compositor("wadshell-test"),
                                               env=env, stdout=self.log,
                                               stderr=subprocess.STDOUT)
            wait_until(lambda: os.path.exists(os.path.join(runtime, "wadshell-test")),
                       "the compositor's socket")
        self.process = subprocess.Popen(self.emulator.argv(command), cwd=self.folder, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_until(self._find_window, f"the {self.emulator.name} window")
        self.xdotool("windowfocus", "--sync", self.window)
        if self.emulator.compositor:
            # The compositor draws its pointer over the window: into the last cell with it.
            x, y, width, height = self.geometry()
            self.xdotool("mousemove", str(x + width - 1), str(y + height - 1))
        return self

    def stop(self):
        for process in (self.process, self.compositor, self.server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.log:
            self.log.close()
        shutil.rmtree(self.config, ignore_errors=True)
        if self.own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout

    def _find_window(self):
        if self.process.poll() is not None:
            self.log.seek(0)
            raise AssertionError(f"{self.emulator.name} ended with {self.process.returncode}: "
                                 f"{self.log.read()[-2000:]}")
        found = self.xdotool("search", "--onlyvisible", "--class", self.emulator.window_class)
        return found.split()[0] if found.split() else None

    def geometry(self):
        """The window's x, y, width and height on the screen."""
        values = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", self.window).split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self):
        """The window's pixels as a Picture. The root window is read, cut to the
        window, so an emulator that draws with OpenGL is seen as it shows."""
        x, y, width, height = self.geometry()
        data = subprocess.run(["import", "-display", self.display, "-window", "root",
                               "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "ppm:-"],
                              check=True, capture_output=True).stdout
        return parse_ppm(data)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def key(self, *names):
        self.xdotool("key", *names)

    def wait_picture(self, condition, what, timeout=TIMEOUT):
        """Screenshots until `condition(picture)` holds and the next screenshot
        is the same (the frame is finished); returns the picture."""
        last = [None]

        def settled():
            picture = self.screenshot()
            previous, last[0] = last[0], picture
            if previous is not None and previous.rgb == picture.rgb and condition(picture):
                return picture
            return None
        return wait_until(settled, what, timeout)

    def wait_centre(self, row, column, rgb, timeout=TIMEOUT):
        """Waits until the cell's centre shows the colour; returns the picture."""
        return self.wait_picture(lambda p: p.centre(row, column) == rgb,
                                 f"#{rgb:06X} at row {row}, column {column}", timeout)

    def wait_not_black(self, row, column, timeout=TIMEOUT):
        return self.wait_picture(lambda p: p.centre(row, column) != 0,
                                 f"anything but black at row {row}, column {column}", timeout)


def screen_entry(archive, name):
    """The cells of a screen entry of an archive file: 2000 (code, attribute) pairs."""
    with open(archive, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little", signed=True)
    for i in range(count):
        record = data[8 + 20 * i:28 + 20 * i]
        if record[:8].rstrip(b" \0").decode("latin-1") == name:
            size = int.from_bytes(record[12:16], "little", signed=True)
            position = int.from_bytes(record[16:20], "little", signed=True)
            image = data[position - 1:position - 1 + size][7:]  # after the memory-image header
            return [(image[2 * k], image[2 * k + 1]) for k in range(2000)]
    raise KeyError(f"{archive} has no entry {name}")


def cell_problems(picture, cells, colour, rows=range(1, 26)):
    """The cells of `rows` whose pixels are not their colours: a blank only its
    background, any other cell nothing but its foreground and background
    (the font is drawn without anti-aliasing). `colour` maps a CGA colour to
    the colour expected on the screen. Returns a list of texts."""
    problems = []
    for row in rows:
        for column in range(1, 81):
            code, attr = cells[(row - 1) * 80 + column - 1]
            fg, bg = colour(attr & 15), colour((attr >> 4) & 7)
            seen = set(picture.cell(row, column))
            allowed = {bg} if code in (0, 32) else {fg, bg}
            if not seen <= allowed:
                extra = ", ".join(f"#{p:06X}" for p in sorted(seen - allowed)[:3])
                problems.append(f"row {row}, column {column} (code {code}, attribute "
                                f"{attr:#04x}): {extra} beside #{fg:06X} on #{bg:06X}")
    return problems
