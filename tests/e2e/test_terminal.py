"""The terminal host in a real terminal: glyphs and colours, handing the
terminal back on every way out, child programs, small terminals, no terminal."""
import contextlib
import fcntl
import glob
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import unittest

import tmuxlib
from tmuxlib import WADSHELL, Session, backgrounds, state_at

# The control-code glyphs of code page 437, codes 1..31, then 127.
CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


WATCHED_FLAGS = ("icanon", "echo", "isig", "opost", "icrnl", "ixon")


def stty_flags(session):
    """Runs stty -a in the pane's shell; returns the watched flags it shows ("-echo": off)."""
    session.send_literal("stty -a | tr -s ' ;' '\\n\\n' | grep -xE -- '-?(%s)' | sed 's/^/F:/'"
                         % "|".join(WATCHED_FLAGS))
    session.send("Enter")

    def all_shown():
        flags = set(re.findall(r"F:(-?[a-z]+)", session.capture()))
        return flags if len(flags) == len(WATCHED_FLAGS) else None
    return session.wait_until(all_shown, "stty to show the terminal's flags")


class StartupRendering(unittest.TestCase):
    def test_report_shows_glyphs_and_cga_colours(self):
        with Session(fixture="no-user-screen").start() as s:
            text = s.wait_for(r"Sound Card IRQ", escapes=True)
            # Light cyan prompt: the fixed palette entry nearest #55FFFF, on black (16).
            self.assertEqual(state_at(text, "Sound Card IRQ (usually 5 or 7):"),
                             {"fg": 87, "bg": 16, "blink": False})
            s.send("5")
            s.wait_for(r" ■ Opening ZOK_P1\.WAD")
            lines = s.lines()
            self.assertEqual(lines[0], " ■ Initializing Sound Card")
            self.assertEqual(lines[1], "  Sound Card IRQ (usually 5 or 7): 5")
            self.assertTrue(lines[2].startswith(" ■ Opening ZOK_P1.WAD"), lines[2])
            # Dark grey progress text: the grey ramp entry nearest #555555.
            self.assertEqual(state_at(s.capture(escapes=True), "■ Opening")["fg"], 240)

    def test_every_character_code_is_drawn_as_its_glyph(self):
        with Session(fixture="terminal").start() as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("TERMINAL TEST SCREEN")
            lines = s.lines()
            self.assertEqual(lines[2], " " + CONTROL_GLYPHS + " !\"#$%&'()*+,-./0123456789:;<=>?")
            self.assertEqual(lines[3], "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂")
            self.assertTrue(lines[4].startswith("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"), lines[4])
            self.assertTrue(lines[5].startswith("└┴┬├─┼"), lines[5])
            self.assertIn("√ⁿ²■", lines[5])
            # Attribute bit 7 blinks.
            self.assertEqual(state_at(s.capture(escapes=True), "BLINKING"),
                             {"fg": 227, "bg": 16, "blink": True})


class HandingBack(unittest.TestCase):
    def test_quit_leaves_exit_screen_and_prompt_on_row_24(self):
        with Session(fixture="basic").start(shell_first=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("USER SCREEN")
            s.send("Escape")
            s.wait_for(r"exit=0")
            lines = s.lines()
            self.assertEqual(lines[0], "Thanks for watching")
            self.assertEqual(lines[23], "exit=0")
            self.assertEqual(lines[24], "$")
            flags = stty_flags(s)
            self.assertTrue({"icanon", "echo", "isig", "opost", "icrnl"} <= flags, flags)

    def test_control_keys_arrive_as_characters(self):
        with Session(fixture="basic").start(shell_first=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("USER SCREEN")
            # Ctrl-C and Ctrl-S are plain keys here: had one interrupted the run
            # or frozen the output, the A after them would print nothing.
            s.send("C-c")
            s.send("C-s")
            s.send("a")
            s.wait_for("Hello")
            self.assertNotIn("exit=", s.capture())
            s.send("x")  # the key the chain waits for
            s.send("C-q")
            s.wait_for(r"exit=0")

    def test_sigterm_ends_the_run_and_restores_the_terminal(self):
        with Session(fixture="basic").start(shell_first=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("USER SCREEN")
            self.assertTrue(glob.glob(os.path.join(s.folder, "ntem*.$$W")))
            os.kill(s.program_pid(), signal.SIGTERM)
            s.wait_for(r"exit=0")
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*.$$W")), [])
            flags = stty_flags(s)
            self.assertTrue({"icanon", "echo", "isig", "ixon"} <= flags, flags)

    def test_sigterm_while_a_child_runs(self):
        with Session(fixture="terminal").start(shell_first=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("TERMINAL TEST SCREEN")
            program = s.program_pid()
            s.send("s")

            def children():
                out = subprocess.run(["pgrep", "-P", str(program)], capture_output=True, text=True)
                return out.stdout.split()
            child = s.wait_until(children, "the child to start")
            os.kill(program, signal.SIGTERM)
            # The child sleeps 30 s: the run must end well before it would.
            s.wait_for(r"exit=0", timeout=20)
            self.assertFalse(os.path.exists(f"/proc/{child[0]}"), "the child outlived the run")
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*.$$W")), [])
            flags = stty_flags(s)
            self.assertTrue({"icanon", "echo"} <= flags, flags)


class ChildPrograms(unittest.TestCase):
    def test_child_gets_normal_mode_and_the_screen_is_repainted_after(self):
        with Session(fixture="terminal").start() as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("TERMINAL TEST SCREEN")
            s.send("r")
            # The child's stty sees the cooked mode the terminal had before the run,
            # and the child then reads a line, as only cooked mode hands it one.
            s.wait_for(r"(?m)^ icanon")
            s.send("Enter")
            # After it ends, the whole picture is drawn again over what it printed.
            s.wait_gone("icanon")
            self.assertEqual(s.lines()[0], "TERMINAL TEST SCREEN")
            self.assertIn("√ⁿ²■", s.lines()[5])


class Sizes(unittest.TestCase):
    def test_small_terminal_shows_a_notice_until_enlarged(self):
        with Session(fixture="basic", width=60, height=20).start() as s:
            text = s.wait_for(r"needs 80 × 25")
            self.assertIn("wadshell needs 80 × 25, this terminal is 60 × 20.", " ".join(text.split()))
            self.assertIn("Ctrl-C ends the run", " ".join(text.split()))
            self.assertNotIn("Sound Card", text)
            s.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
            s.wait_for("Sound Card IRQ")
            self.assertNotIn("needs 80", s.capture())
            s.send("5")
            s.wait_for("USER SCREEN")

    def test_keys_behind_the_notice_do_nothing(self):
        # 80 x 24, where most terminals open (tmux does not honour the request to grow).
        with Session(fixture="basic", width=80, height=24).start() as s:
            s.wait_for(r"needs 80 × 25, this terminal is 80 × 24\.")

            def bell():
                flag = s.tmux("display-message", "-p", "-t", "0", "#{window_bell_flag}")
                return flag.stdout.strip() == "1"
            self.assertFalse(bell())
            # The digit, A (a chain that prints and waits) and Esc (quit) all go
            # nowhere; they only beep.
            s.send("5")
            s.send("a")
            s.send("Escape")
            s.send("q")
            s.wait_until(bell, "the bell")
            s.assert_stays(r"needs 80 × 25")
            self.assertFalse(s.pane_dead())
            s.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
            # The question still waits for its digit: none of the keys reached it.
            text = s.wait_for(r"Sound Card IRQ \(usually 5 or 7\): *\n")
            self.assertNotIn("Opening", text)
            s.send("5")
            s.wait_for("USER SCREEN")

    def test_ctrl_c_behind_the_notice_ends_the_run_on_a_clear_terminal(self):
        with Session(fixture="basic", width=80, height=24).start(shell_first=True) as s:
            s.wait_for(r"needs 80 × 25")
            s.send("5")
            s.send("C-c")
            s.wait_for(r"exit=0")
            text = s.capture()
            self.assertNotIn("needs 80", text)
            self.assertNotIn("Ctrl-C", text)
            self.assertEqual(s.lines()[0], "exit=0")
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])
            flags = stty_flags(s)
            self.assertTrue({"icanon", "echo", "isig"} <= flags, flags)

    def test_a_terminal_that_honours_the_resize_request_grows(self):
        # A terminal of our own on a pseudo-terminal: 80 x 24 until the shell
        # asks for 80 x 25, then grown as xterm grows its window.
        folder = tempfile.mkdtemp(prefix="wadshell-e2e-")
        try:
            tmuxlib.make_fixture("basic", folder)
            pid, master = pty.fork()
            if pid == 0:
                os.chdir(folder)
                os.execve(WADSHELL, [WADSHELL], {"TERM": "xterm", "LANG": "C.UTF-8"})
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            seen = b""

            def read_for(pattern):
                nonlocal seen
                def found():
                    nonlocal seen
                    if select.select([master], [], [], 0.05)[0]:
                        seen += os.read(master, 65536)
                    return pattern in seen
                tmuxlib.wait_until(found, repr(pattern), describe=lambda: repr(seen[-400:]))
            read_for(b"\x1b[8;25;80t")
            self.assertEqual(seen.count(b"\x1b[8;"), 1)
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            read_for(b"Sound Card IRQ")
            os.write(master, b"\x03")  # at full size a plain key: it answers nothing
            os.write(master, b"5")
            read_for(b"USER SCREEN")
            os.write(master, b"\x1b")

            def ended():
                # Reading on keeps the program from blocking on a full terminal.
                try:
                    if select.select([master], [], [], 0.05)[0]:
                        os.read(master, 65536)
                except OSError:
                    pass
                done, status = os.waitpid(pid, os.WNOHANG)
                return (done, status) if done else None
            _, status = tmuxlib.wait_until(ended, "the program to end")
            self.assertEqual(os.waitstatus_to_exitcode(status), 0)
            self.assertEqual(seen.count(b"\x1b[8;"), 1, "asked only once")
            os.close(master)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_not_a_terminal_is_a_clear_error(self):
        # A program that waited for a terminal would run into the timeout.
        result = subprocess.run([WADSHELL], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^wadshell: .*terminal")


class Capabilities(unittest.TestCase):
    def test_terminal_without_cursor_addressing_is_refused(self):
        # tmux sets TERM in its panes, so the command sets it for the program.
        with Session(fixture="basic", command=f"env TERM=dumb {WADSHELL}").start(
                shell_first=True) as s:
            text = s.wait_for(r"exit=1")
            self.assertIn("wadshell: needs a terminal that can move its cursor, and TERM=dumb "
                          "cannot", " ".join(text.split()))
            self.assertNotIn("Sound Card", text)
            self.assertEqual(glob.glob(os.path.join(s.folder, "ntem*")), [])

    @contextlib.contextmanager
    def in_gnu_screen(self, environment):
        """A session whose wadshell runs inside GNU screen with `environment`
        (words for env); screen inside tmux hands tmux the colours it shows,
        which capture-pane then reveals."""
        self.assertIsNotNone(shutil.which("screen"), "GNU screen is needed: scripts/install-deps.sh")
        screen_dir = tempfile.mkdtemp(prefix="wadshell-screens-")
        # Without autodetach, screen ends with its terminal instead of living on detached.
        config = os.path.join(screen_dir, "screenrc")
        with open(config, "w") as f:
            f.write("autodetach off\nstartup_message off\n")
        name = os.path.basename(screen_dir)
        command = (f"env -u TMUX SCREENDIR={screen_dir} screen -c {config} -q -S {name} "
                   f"env {environment} {WADSHELL}")
        try:
            with Session(fixture="terminal", command=command).start() as s:
                s.wait_for("Sound Card IRQ")
                s.send("5")
                s.wait_for("TERMINAL TEST SCREEN")
                yield s
        finally:
            subprocess.run(["screen", "-S", name, "-X", "quit"], env={**os.environ,
                           "SCREENDIR": screen_dir}, capture_output=True, check=False)
            shutil.rmtree(screen_dir, ignore_errors=True)

    def test_gnu_screen_shows_blanks_in_their_colours(self):
        # GNU screen fills erased and scrolled-in cells with its own default
        # colours; the shell writes blanks there instead.
        with self.in_gnu_screen("TERM=screen") as s:
            # The black rows below the character table: black (ANSI 0) in
            # every cell, not screen's default colours.
            rows = backgrounds(s.capture(escapes=True, spaces=True))
            self.assertEqual({bg for row in rows[10:24] for bg in row}, {0}, s.describe())
            # The viewer: its text area scrolled by the terminal, the new rows in black.
            s.send("v")
            s.wait_for(r"Line 1 of the manual")
            for _ in range(5):
                s.send("Down")
            s.wait_for(r"(?m)^\S\S?Line 27 of the manual")
            rows = backgrounds(s.capture(escapes=True, spaces=True))
            for n in range(22):
                self.assertEqual(set(rows[n][2:]), {0}, f"row {n + 1}\n{s.describe()}")

    def test_colorterm_from_outside_gnu_screen_is_not_believed(self):
        # COLORTERM comes from the terminal screen runs in; screen itself
        # drops direct colours, so the screen would lose every colour.
        with self.in_gnu_screen("TERM=screen-256color COLORTERM=truecolor") as s:
            rows = backgrounds(s.capture(escapes=True, spaces=True))
            self.assertEqual({bg for row in rows[10:24] for bg in row}, {("256", 16)},
                             s.describe())

    def test_tmux_gets_the_erase_its_terminfo_entry_leaves_out(self):
        # tmux-256color lists no ech, but tmux understands ECH: inside it the
        # viewer erases with it rather than writing blanks.
        with Session(fixture="terminal",
                     command=f"sh -c 'read line; exec env TERM=tmux-256color {WADSHELL}'") as s:
            s.start()
            log = os.path.join(s.folder, "bytes.log")
            s.tmux("pipe-pane", "-O", "-t", "0", f"cat > {log}")
            s.send("Enter")  # the shell starts only once its bytes are recorded
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("TERMINAL TEST SCREEN")
            s.send("v")
            s.wait_for(r"Line 1 of the manual")
            s.send("NPage")
            s.wait_for(r"(?m)^..Line 23 of")

            def erased_with_ech():
                with open(log, "rb") as f:
                    return re.search(rb"\x1b\[[0-9]*X", f.read())
            s.wait_until(erased_with_ech, "an ECH among the bytes")


class Progress(unittest.TestCase):
    def test_on_a_slow_disk_the_counter_counts_up_in_place(self):
        # Every read of the archive waits 2 ms: reading 2000 entries takes
        # seconds, and the report is drawn meanwhile, the counter in place.
        slow = tmuxlib.program("SLOW_READS")
        # A sanitizer build lets a preloaded library come before its runtime.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        env = {"LD_PRELOAD": slow, "SLOW_READS_MS": "2", "ASAN_OPTIONS": asan}
        with Session(fixture="entries-2000", env=env).start() as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            counts = []

            def loaded():
                rows = s.lines()
                match = re.match(r" ■ Reading 2000 entries\.\.\. *(\d+) *$", rows[4])
                if match and (not counts or counts[-1] != int(match.group(1))):
                    counts.append(int(match.group(1)))
                return rows[0].startswith("USER SCREEN OF 2000 ENTRIES")
            s.wait_until(loaded, "the user screen after loading")
            self.assertGreaterEqual(len(counts), 3, counts)
            self.assertEqual(counts, sorted(counts), counts)
            self.assertTrue(all(0 < n <= 2000 for n in counts), counts)


if __name__ == "__main__":
    unittest.main()
