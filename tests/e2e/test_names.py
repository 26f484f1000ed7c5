"""Names and command lines with code page letters, as a user of the files sees them."""
import os
import stat
import unittest

from tmuxlib import Session

RECORDER = """#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done > rec.part && mv rec.part rec.log
"""
DATA = b"Gr\x81\xe1e aus dem Archiv\r\n"  # an extraction copies bytes: no conversion inside


class NamesTest(unittest.TestCase):
    def start(self, s):
        path = os.path.join(s.folder, "rec")
        with open(path, "w") as f:
            f.write(RECORDER)
        os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        s.start()
        s.wait_for(r"IRQ")
        s.send("5")
        s.wait_for(r"NAMES USER SCREEN")

    def names(self, s):
        return sorted(n for n in os.listdir(os.fsencode(s.folder))
                      if not n.startswith(b"ntem") and n not in (b"rec", b"ZOK_P1.WAD"))

    def wait_file(self, s, name, content):
        path = os.path.join(s.folder, name)
        def written():
            try:
                with open(path, "rb") as f:
                    return f.read() == content
            except FileNotFoundError:
                return False
        s.wait_until(written, f"{name} to hold {content!r}")

    def test_extraction_and_program_get_the_name_in_utf8(self):
        with Session(fixture="names") as s:
            self.start(s)
            s.send("u")
            self.wait_file(s, "MÜSIK.TXT", DATA)
            s.send("t")
            self.wait_file(s, "rec.log", "MÜSIK.TXT\n".encode())
            self.assertEqual(self.names(s), ["MÜSIK.TXT".encode(), b"rec.log"])
            s.send("Escape")
            s.wait_exit()

    def test_existing_name_in_another_case_is_replaced(self):
        with Session(fixture="names") as s:
            with open(os.path.join(s.folder, "müsik.txt"), "wb") as f:
                f.write(b"the user's old file, longer than the entry " * 4)
            self.start(s)
            s.send("u")
            # One file of that name in any case, holding the entry: the old one was found.
            def replaced():
                found = self.names(s)
                if len(found) != 1 or found[0].decode().upper() != "MÜSIK.TXT":
                    return False
                with open(os.path.join(os.fsencode(s.folder), found[0]), "rb") as f:
                    return f.read() == DATA
            s.wait_until(replaced, "müsik.txt to be replaced by the entry")
            s.send("Escape")
            s.wait_exit()

if __name__ == "__main__":
    unittest.main()
