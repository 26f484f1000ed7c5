"""Browsing a text entry in the viewer, as a user sees it in a terminal."""
import unittest

from tmuxlib import Session

HELP = " Up/Dn, PgUp/PgDn, and Home/End move around... go figure, huh? -Pelko "


def line(n):
    return f"Manual line {n:03d} of 100"


class ViewerTest(unittest.TestCase):
    def assert_page(self, s, top):
        """Waits until the text area starts at line `top`, then checks all 22 rows."""
        text = s.wait_for(r"\A.." + line(top))  # on the first row, not any
        rows = text.split("\n")
        for row in range(22):
            n = top + row
            if n <= 100:
                self.assertTrue(rows[row][2:].startswith(line(n)), (row + 1, rows[row]))
            else:
                self.assertEqual(rows[row][2:].strip(), "", row + 1)
        return rows

    def thumb_row(self, rows):
        marks = [r for r in range(1, 21) if rows[r][0] == "█"]
        self.assertEqual(len(marks), 1, rows[:22])
        return marks[0] + 1

    def test_open_page_through_and_leave(self):
        with Session(fixture="manual") as s:
            s.start(shell_first=True)
            s.wait_for(r"IRQ")
            s.send("5")
            s.wait_for(r"USER SCREEN: press V")
            s.send("v")
            rows = self.assert_page(s, 1)
            self.assertEqual(rows[0][:2], "↑▌")
            self.assertEqual(rows[21][:2], "↓▌")
            self.assertEqual(rows[22], "▀" * 80)
            self.assertEqual(rows[23], "▀█▓▒░" + HELP + "░▒▓█▀")
            self.assertEqual(rows[24][1:7], "MANUAL")
            self.assertEqual(self.thumb_row(rows), 2)

            s.send("NPage")
            rows = self.assert_page(s, 23)
            self.assertEqual(self.thumb_row(rows), 5)  # 23 / 100 * 20 = 4.6
            s.send("Down")
            self.assert_page(s, 24)
            s.send("NPage")
            rows = self.assert_page(s, 46)
            # Line 50 is cut to 77 characters: columns 3..79, column 80 blank.
            long_row = rows[4]
            self.assertEqual(len(long_row.rstrip()), 79, long_row)
            s.send("End")
            rows = self.assert_page(s, 79)
            self.assertEqual(self.thumb_row(rows), 21)
            s.send("Up")
            self.assert_page(s, 78)
            s.send("Home")
            self.assert_page(s, 1)

            s.send("Escape")
            s.wait_for(r"USER SCREEN: press V")
            s.send("Escape")
            s.wait_for(r"exit=0")


if __name__ == "__main__":
    unittest.main()
