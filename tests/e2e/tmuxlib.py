"""Runs the real wadshell in a private tmux server, as a user would.

Each Session gets its own tmux socket (-L), no configuration (-f /dev/null),
a fixed 80x25 window and a scratch folder as the current directory.

The programs under test come from the build: ctest passes their paths in the
environment (WADSHELL, MAKE_FIXTURE, WADPACK), so no test guesses a folder.

Nothing here waits a fixed time: every wait polls for what the pane shows (or
another condition) until a deadline, and a timeout fails with the pane's
contents. The deadlines are generous because the machines that run the tests
are often busy with builds; a passing test never waits for them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

TIMEOUT = 30.0  # seconds any wait may take before the test fails
POLL = 0.05  # seconds between two looks at the pane


def program(variable):
    """The absolute path of a built program that ctest names in `variable`."""
    path = os.environ.get(variable)
    if not path:
        raise SystemExit(f"{variable} is not set: run the end-to-end tests through ctest, "
                         f"or set {variable} to the built program")
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{variable}={path} is not an executable program: build it first")
    return os.path.abspath(path)


def hand_over_to_debian_python():
    """For a test whose modules come as Debian packages, for Debian's own
    Python (pyte, Pillow), and failed to import: run by a Python of another
    installation ahead of it on PATH, the test starts again under Debian's;
    under that one this returns, and the import error stands."""
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
            os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])


STTY_BEFORE, STTY_AFTER = ".stty-before", ".stty-after"  # written by start(record_stty=True)


def state_at(capture, marker):
    """Foreground, background and blink in force where `marker` starts, replaying
    the capture's SGRs (a blank shows no foreground, so tmux may carry any there)."""
    state = {"fg": None, "bg": None, "blink": False}
    for params in re.findall(r"\x1b\[([0-9;]*)m", capture[:capture.index(marker)]):
        p = [int(x) if x else 0 for x in params.split(";")]
        i = 0
        while i < len(p):
            if p[i] == 0:
                state = {"fg": None, "bg": None, "blink": False}
            elif p[i] in (5, 25):
                state["blink"] = p[i] == 5
            elif p[i] in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
                state["fg" if p[i] == 38 else "bg"] = p[i + 2]
                i += 2
            elif p[i] in (39, 49):
                state["fg" if p[i] == 39 else "bg"] = None
            elif 30 <= p[i] <= 37 or 90 <= p[i] <= 97:
                state["fg"] = ("ansi", p[i])
            elif 40 <= p[i] <= 47 or 100 <= p[i] <= 107:
                state["bg"] = ("ansi", p[i])
            i += 1
    return state


WADSHELL = program("WADSHELL")
MAKE_FIXTURE = program("MAKE_FIXTURE")


def make_fixture(name, directory):
    """Writes the named fixture archive as directory/ZOK_P1.WAD."""
    subprocess.run([MAKE_FIXTURE, name, directory], check=True)


def wait_until(condition, what, timeout=TIMEOUT, describe=lambda: ""):
    """Polls `condition` until it returns something true and returns that; after
    `timeout` seconds fails, saying what was awaited and what `describe` tells."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}\n{describe()}")
        time.sleep(POLL)


class Session:
    def __init__(self, folder=None, fixture=None, width=80, height=25, env=None, command=None):
        self.socket = "wadtest-" + uuid.uuid4().hex[:10]
        self.own_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="wadshell-e2e-")
        if fixture:
            make_fixture(fixture, self.folder)
        self.width, self.height = width, height
        environment = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        self.env_args = []
        for key, value in environment.items():
            self.env_args += ["-e", f"{key}={value}"]
        self.command = command or WADSHELL

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=check, capture_output=True, text=True)

    def start(self, shell_first=False, record_stty=False):
        """Starts the program; with shell_first, starts sh and types the command,
        so the pane survives the program's end and the prompt can be checked.
        With record_stty too, the terminal's settings are saved before the
        program starts and after it ends (or stops), for handback_problems."""
        # The options are set before the session exists, so the program starts
        # in a pane of the final size rather than meeting a resize at once.
        options = ["start-server", ";", "set-option", "-g", "status", "off", ";"]
        if not shell_first:
            options += ["set-option", "-g", "remain-on-exit", "on", ";"]
        self.tmux(*options, "new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "-c", self.folder, *self.env_args, "sh" if shell_first else self.command)
        if shell_first:
            # Typed ahead: the terminal keeps it until sh reads it.
            before, after = "", ""
            if record_stty:
                before = f"stty -g >{STTY_BEFORE}; rm -f {STTY_AFTER}; "
                after = f"; stty -g >{STTY_AFTER}.new; mv {STTY_AFTER}.new {STTY_AFTER}"
            self.send_literal(f"PS1='$ '; cd {self.folder}; {before}{self.command}; "
                              f"echo \"exit=$?\"{after}")
            self.send("Enter")
        return self

    def send(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def send_literal(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def capture(self, escapes=False, spaces=False):
        """The pane's text; with `escapes` its colours as SGRs, with `spaces`
        the blanks at each row's end too."""
        args = ["capture-pane", "-p", "-t", "0"]
        if escapes:
            args.append("-e")
        if spaces:
            args.append("-N")
        return self.tmux(*args).stdout

    def lines(self):
        return self.capture().split("\n")

    def describe(self):
        """The pane as a failure message shows it: numbered rows and the cursor."""
        rows = self.capture().split("\n")[:self.height]
        row, column, visible = self.cursor()
        shown = "\n".join(f"{n:2}|{text}" for n, text in enumerate(rows, 1))
        return (f"pane ({self.width}x{self.height}, cursor at row {row}, column {column}, "
                f"{'shown' if visible else 'hidden'}):\n{shown}")

    def to_demo_menu(self):
        """Plays the demo archive from its start to its menu: the sound-card
        answer, then a key on the title. Returns the capture of the menu."""
        self.wait_for(r"Sound Card IRQ")
        self.send("5")
        self.wait_for(r"Press any key to begin")
        self.send("Space")
        return self.wait_for(r"Read the manual in the text viewer")

    def wait_until(self, condition, what, timeout=TIMEOUT):
        """Polls `condition` until it returns something true; returns that. A
        timeout fails with `what` and the pane's contents."""
        return wait_until(condition, what, timeout, self.describe)

    def wait_for(self, pattern, timeout=TIMEOUT, escapes=False):
        """Waits until the pane shows text matching the regular expression; returns the capture."""
        def shown():
            text = self.capture(escapes)
            return text if re.search(pattern, text) else None
        return self.wait_until(shown, f"{pattern!r} on the pane", timeout)

    def wait_gone(self, pattern, timeout=TIMEOUT):
        """Waits until no part of the pane matches the regular expression; returns the capture."""
        def gone():
            text = self.capture()
            return text if not re.search(pattern, text) else None
        return self.wait_until(gone, f"{pattern!r} to leave the pane", timeout)

    def cursor(self):
        """The cursor's 1-based row and column, and whether it is shown."""
        out = self.tmux("display-message", "-p", "-t", "0",
                        "#{cursor_y} #{cursor_x} #{cursor_flag}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1, out[2] == "1"

    def wait_cursor(self, row, column, timeout=TIMEOUT):
        """Waits until the cursor is shown at the 1-based row and column."""
        self.wait_until(lambda: self.cursor() == (row, column, True),
                        f"the cursor shown at row {row}, column {column}", timeout)

    def assert_stays(self, pattern, seconds=0.5):
        """Watches the pane for `seconds` and fails as soon as `pattern` leaves it.
        This checks that nothing happens without a key; it synchronises nothing,
        and a slow machine can only make it watch less closely, never fail it."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not re.search(pattern, self.capture()):
                raise AssertionError(f"{pattern!r} left the pane unprompted\n{self.describe()}")
            time.sleep(POLL)

    def handback_problems(self):
        """After the program has ended or stopped under start(shell_first=True,
        record_stty=True), and the sh after it has printed "exit=N": what is not
        as the program found it. An empty list means the terminal was handed back sane."""
        path = os.path.join(self.folder, STTY_AFTER)
        self.wait_until(lambda: os.path.exists(path), "the settings after the run")
        problems = []
        with open(os.path.join(self.folder, STTY_BEFORE)) as f:
            before = f.read().strip()
        with open(path) as f:
            after = f.read().strip()
        if before != after:
            problems.append(f"stty settings changed: {before} -> {after}")
        out = self.tmux("display-message", "-p", "-t", "0",
                        "#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower} "
                        "#{alternate_on}", check=False).stdout.split()
        if len(out) != 4:
            return problems + ["the pane is gone"]
        if out[0] != "1":
            problems.append("cursor hidden")
        if (int(out[1]), int(out[2])) != (0, self.height - 1):
            problems.append(f"scroll region {int(out[1]) + 1}..{int(out[2]) + 1}")
        if out[3] != "0":
            problems.append("alternate screen on")
        capture = self.capture(escapes=True)
        marks = re.findall(r"exit=\d+", capture)
        if marks:
            # The SGR state carries over from line to line in a capture.
            colours = state_at(capture[:capture.rindex(marks[-1])] + "\0", "\0")
            if colours != {"fg": None, "bg": None, "blink": False}:
                problems.append(f"colours left set: {colours}")
        else:
            problems.append("no exit line")
        return problems

    def pane_pid(self):
        return int(self.tmux("display-message", "-p", "-t", "0", "#{pane_pid}").stdout.strip())

    def program_pid(self):
        """The wadshell process in the pane (the pane's process, or its child under sh)."""
        pid = self.pane_pid()
        out = subprocess.run(["pgrep", "-P", str(pid), "-f", "wadshell"], capture_output=True, text=True)
        pids = [int(p) for p in out.stdout.split()]
        return pids[0] if pids else pid

    def pane_dead(self):
        return self.tmux("display-message", "-p", "-t", "0", "#{pane_dead}").stdout.strip() == "1"

    def wait_exit(self, timeout=TIMEOUT):
        self.wait_until(self.pane_dead, "the program to end", timeout)

    def stop(self):
        self.tmux("kill-server", check=False)
        if self.own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


ANSI_BASE = {30: 0, 31: 1, 32: 2, 33: 3, 34: 4, 35: 5, 36: 6, 37: 7}


def backgrounds(capture):
    """The background of every cell of a `capture_pane(escapes=True, spaces=True)`,
    row by row: an ANSI colour 0..15, ("256", n) for a palette entry, or None
    for the terminal's own default. tmux writes only the changes, so its SGRs
    are replayed across the whole capture."""
    rows, bg = [], None
    for text in capture.split("\n"):
        row = []
        for part in re.split(r"(\x1b\[[0-9;:]*m)", text):
            if not part.startswith("\x1b["):
                row += [bg] * len(part)
                continue
            p = [int(x) if x else 0 for x in re.split(r"[;:]", part[2:-1])]
            i = 0
            while i < len(p):
                if p[i] in (0, 49):
                    bg = None
                elif 40 <= p[i] <= 47:
                    bg = p[i] - 40
                elif 100 <= p[i] <= 107:
                    bg = p[i] - 100 + 8
                elif p[i] in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
                    if p[i] == 48:
                        bg = ("256", p[i + 2])
                    i += 2
                i += 1
        # Cells the terminal never wrote since it erased them are left out.
        rows.append(row + [None] * max(0, 80 - len(row)))
    return rows
