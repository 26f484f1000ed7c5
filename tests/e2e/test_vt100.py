"""A session on a terminal that has only a VT100's sequences (TERM=vt100): the
bytes the shell writes hold no erase-characters, line insert or delete, row or
column move, and played on a terminal model of their own (pyte) they show what
tmux shows, screen after screen."""
import os
import re
import sys
import unittest

# pyte comes as a Debian package, for Debian's own Python; a Python of another
# installation ahead of it on PATH hands the test over to it.
try:
    import pyte
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
            os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

from tmuxlib import WADSHELL, Session

# ECH, IL, DL, VPA and HPA (as CHA), and the cursor's mode, which a VT100 does not have.
UNSUPPORTED = re.compile(rb"\x1b\[[0-9;]*[XLMdG]|\x1b\[\?25[hl]")


class Vt100Session(unittest.TestCase):
    def test_viewer_and_screens_use_only_vt100_sequences(self):
        # tmux sets TERM in its panes itself; env sets it for the shell alone.
        with Session(fixture="terminal",
                     command=f"sh -c 'read line; exec env TERM=vt100 {WADSHELL}'") as s:
            s.start()
            log = os.path.join(s.folder, "bytes.log")
            s.tmux("pipe-pane", "-O", "-t", "0", f"cat > {log}")
            s.send("Enter")  # the shell starts only once its bytes are recorded

            def replay_matches():
                with open(log, "rb") as f:
                    data = f.read()
                screen = pyte.Screen(80, 25)
                pyte.ByteStream(screen).feed(data)
                shown = [row.rstrip() for row in s.capture().split("\n")[:25]]
                played = [row.rstrip() for row in screen.display]
                return data if played == shown else None

            def step(pattern, *keys):
                s.wait_for(pattern)
                data = s.wait_until(replay_matches, "the replayed bytes to show the pane")
                found = UNSUPPORTED.search(data)
                self.assertIsNone(found, found and data[max(0, found.start() - 40):found.end()])
                if keys:
                    s.send(*keys)

            step(r"IRQ", "5")
            step(r"TERMINAL TEST SCREEN", "v")
            step(r"Line 1 of the manual", "Down")
            step(r"(?m)^..Line 2 of", "Down", "Down", "NPage")
            step(r"(?m)^..Line 26 of", "Up", "PPage")
            step(r"(?m)^..Line 3 of", "End")
            step(r"(?m)^..Line 279 of", "Home")
            step(r"(?m)^..Line 1 of", "Escape")
            step(r"TERMINAL TEST SCREEN")


if __name__ == "__main__":
    unittest.main()
