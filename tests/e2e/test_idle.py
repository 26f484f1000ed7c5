"""The main loop between keys: it sleeps until a key comes, yet the user
screen's file is still watched, so a file changed, replaced or removed while
the shell waits shows at once (error 53 when it is gone)."""
import os
import struct
import unittest

from tmuxlib import Session

USER_FILE = "ntem1.$$W"  # the first temporary file holds the user screen


def screen_image(text):
    """A memory image of the colour text screen with `text` at the top left."""
    cells = bytearray(b" \x1f" * 2000)
    for i, ch in enumerate(text.encode("ascii")):
        cells[2 * i] = ch
    return bytes([0xFD]) + struct.pack("<HHH", 0xB800, 0, 4000) + bytes(cells)


class UserScreenFile(unittest.TestCase):
    def test_changes_while_waiting_show_at_once(self):
        with Session(fixture="signals").start(shell_first=True) as s:
            s.wait_for("Sound Card IRQ")
            s.send("5")
            s.wait_for("SIGNALS USER SCREEN")
            path = os.path.join(s.folder, USER_FILE)
            with open(path, "r+b") as f:  # written in place
                f.write(screen_image("WRITTEN IN PLACE"))
            s.wait_for("WRITTEN IN PLACE")
            with open(path + ".new", "wb") as f:  # another file renamed over it
                f.write(screen_image("RENAMED OVER"))
            os.rename(path + ".new", path)
            s.wait_for("RENAMED OVER")
            # What a chain draws is still replaced as soon as the chain ends.
            s.send("a")
            s.wait_for("HELLO")
            s.send("x")
            s.wait_gone("HELLO")
            self.assertIn("RENAMED OVER", s.capture())
            os.remove(path)
            s.wait_for(r"Errorlevel 53 occurred at")
            s.wait_for(r"exit=0")


if __name__ == "__main__":
    unittest.main()
