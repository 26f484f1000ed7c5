"""Pictures as the art world draws them: unpacked and exported screens opened
by the reference renderer (Debian's ansilove, where installed), wadpack's own
pictures compared with its drawings pixel by pixel, and the way back from an
archive to art and to the same archive."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import tmuxlib

try:
    from PIL import Image, ImageChops, ImageSequence
except ImportError:
    tmuxlib.hand_over_to_debian_python()
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
DEMO_MANIFEST = os.path.join(SOURCE, "demo", "archive.toml")
WADPACK = tmuxlib.program("WADPACK")
ANSILOVE = shutil.which("ansilove")
needs_ansilove = unittest.skipUnless(ANSILOVE, "Debian's ansilove is not installed")


# The CGA's backgrounds as the renderer draws them.
CGA = [(0, 0, 0), (0, 0, 0xAA), (0, 0xAA, 0), (0, 0xAA, 0xAA), (0xAA, 0, 0), (0xAA, 0, 0xAA),
       (0xAA, 0x55, 0), (0xAA, 0xAA, 0xAA)]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def cells(pairs):
    """4000 bytes of cells from (character, attribute) pairs, repeated to fill the screen."""
    out = bytearray()
    while len(out) < 4000:
        for ch, attr in pairs:
            out += bytes([ch, attr])
    return bytes(out[:4000])


# Pieces made here: block art, the line-drawing range 0xC0..0xDF and its
# neighbours, text in every colour, and blinking cells, which the reference
# renderer draws as wadpack does only as iCE colours (without, it draws a
# blinking cell on black on dark grey, where the shell shows black).
PIECES = {
    "BLOCKS": cells([(ch, fg | bg << 4) for ch in (0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF)
                     for fg, bg in ((15, 1), (12, 0), (2, 6))]),
    "LINES": cells([(ch, 0x07 + (ch % 7) * 16) for ch in range(0xB0, 0xE0)]),
    "TEXT": cells([(ord(c), attr) for attr in range(16) for c in "Hello, wadshell! 0123 "]),
    "BLINK": cells([(ch, 0x80 | bg << 4 | 14) for bg in range(8) for ch in (0xDB, 0x20, 0xDC, 0x41)]),
}


class PicturesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wadpack-pictures-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def run_ok(self, *command):
        r = subprocess.run(command, capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 0, f"{command}: {r.stdout}{r.stderr}")
        return r

    def wadpack(self, *args):
        return self.run_ok(WADPACK, *args)

    def assert_same_pixels(self, ours, theirs):
        a = Image.open(self.path(ours)).convert("RGB")
        b = Image.open(self.path(theirs)).convert("RGB")
        self.assertEqual(a.size, b.size, (ours, theirs))
        self.assertIsNone(ImageChops.difference(a, b).getbbox(), (ours, theirs))

    def pieces_archive(self):
        manifest = '[[entry]]\ntype = "keys"\n'
        for name, data in PIECES.items():
            with open(self.path(name.lower() + ".bin"), "wb") as f:
                f.write(data)
            manifest += f'[[entry]]\nname = "{name}"\ntype = "screen"\nsource = "{name.lower()}.bin"\n'
        with open(self.path("pieces.toml"), "w") as f:
            f.write(manifest)
        self.wadpack("build", "--quiet", "--force", "pieces.toml", "pieces.wad")

    def test_unpacked_screens_are_art_and_build_back_byte_for_byte(self):
        self.wadpack("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        self.wadpack("unpack", "demo.wad", "mine")
        screens = sorted(n for n in os.listdir(self.path("mine")) if n.endswith(".bin"))
        self.assertGreaterEqual(len(screens), 5, screens)
        for name in screens:
            with open(self.path("mine", name), "rb") as f:
                art = f.read()
            # The cells, the end-of-file mark, and a record saying 80 x 25 binary text.
            self.assertEqual(len(art), 4000 + 1 + 128, name)
            self.assertEqual(art[4000:4008], b"\x1aSAUCE00", name)
            self.assertEqual(art[4001 + 94:4001 + 100], bytes([5, 40, 80, 0, 25, 0]), name)
            if ANSILOVE:
                self.run_ok(ANSILOVE, "-q", "-S", "-o", name + ".png", os.path.join("mine", name))
                self.assertEqual(png_size(self.path(name + ".png")), (640, 400), name)
        self.wadpack("build", "--quiet", "mine/archive.toml", "again.wad")
        with open(self.path("demo.wad"), "rb") as a, open(self.path("again.wad"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        # A folder that holds files is refused and left alone; --force replaces.
        with open(self.path("mine", "title.bin"), "ab") as f:
            f.write(b"edited")
        edited = os.path.getsize(self.path("mine", "title.bin"))
        r = subprocess.run([WADPACK, "unpack", "demo.wad", "mine"], capture_output=True,
                           text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        held = sorted(os.listdir(self.path("mine")))
        self.assertEqual(r.stderr, "mine: holds files already (%s and %d more): unpack into a "
                                   "new or empty folder, or add --force to replace the files of "
                                   "the names it writes\n" % (", ".join(held[:3]), len(held) - 3))
        self.assertEqual(os.path.getsize(self.path("mine", "title.bin")), edited)
        self.wadpack("unpack", "--quiet", "--force", "demo.wad", "mine")
        self.assertEqual(os.path.getsize(self.path("mine", "title.bin")), 4129)

    @needs_ansilove
    def test_pictures_are_the_reference_renderers_pixel_for_pixel(self):
        self.pieces_archive()
        # wadpack's options, and the reference renderer's for the same drawing.
        styles = [([], ["-b", "8"]),
                  (["--font", "vga9"], ["-b", "9"]),
                  (["--font", "vga9", "--aspect", "dos"], ["-b", "9", "-d"]),
                  (["--font", "vga9", "--ice"], ["-b", "9", "-i"]),
                  (["--ice"], ["-b", "8", "-i"])]
        for name in PIECES:
            for n, (ours, theirs) in enumerate(styles):
                if name == "BLINK" and "-i" not in theirs:
                    continue
                with self.subTest(piece=name, options=ours):
                    self.wadpack("render", "--quiet", *ours, "pieces.wad", name, f"{name}{n}.png")
                    self.run_ok(ANSILOVE, "-q", "-c", "80", *theirs, "-o", f"{name}{n}-ref.png",
                                name.lower() + ".bin")
                    self.assert_same_pixels(f"{name}{n}.png", f"{name}{n}-ref.png")

    def test_blinking_cells_are_drawn_on_their_background(self):
        self.pieces_archive()
        self.wadpack("render", "--quiet", "pieces.wad", "BLINK", "blink.png")
        picture = Image.open(self.path("blink.png")).convert("RGB")
        blink = PIECES["BLINK"]
        for cell in range(32):
            attr = blink[2 * cell + 1]
            if blink[2 * cell] == 0x20:  # a blank shows only its background
                self.assertEqual(picture.getpixel((cell * 8 + 3, 8)), CGA[attr >> 4 & 7], cell)

    def test_nine_pixel_cells_and_the_dos_aspect(self):
        self.pieces_archive()
        sizes = {(): (640, 400), ("--font", "vga9"): (720, 400),
                 ("--aspect", "dos"): (640, 480), ("--font", "vga9", "--aspect", "dos"): (720, 540)}
        for options, size in sizes.items():
            with self.subTest(options=options):
                self.wadpack("render", "--quiet", *options, "pieces.wad", "LINES", "lines.png")
                self.assertEqual(png_size(self.path("lines.png")), size)
        # The ninth column of a cell repeats the eighth for 0xC0..0xDF, and is blank for others.
        self.wadpack("render", "--quiet", "--font", "vga9", "pieces.wad", "LINES", "lines.png")
        picture = Image.open(self.path("lines.png")).convert("RGB")
        line = PIECES["LINES"]
        for cell in range(48):
            ch, attr = line[2 * cell], line[2 * cell + 1]
            for y in range(16):
                eighth, ninth = (picture.getpixel((cell * 9 + x, y)) for x in (7, 8))
                if 0xC0 <= ch <= 0xDF:
                    self.assertEqual(ninth, eighth, (hex(ch), y))
                else:
                    self.assertEqual(ninth, CGA[attr >> 4 & 7], (hex(ch), y))
        # The 640 x 480 picture draws one row of pixels in five twice: rows stay whole.
        self.wadpack("render", "--quiet", "pieces.wad", "TEXT", "square.png")
        self.wadpack("render", "--quiet", "--aspect", "dos", "pieces.wad", "TEXT", "tall.png")
        square = Image.open(self.path("square.png")).convert("RGB")
        tall = Image.open(self.path("tall.png")).convert("RGB")
        for y in range(480):
            source = y * 400 // 480
            self.assertIsNone(ImageChops.difference(tall.crop((0, y, 640, y + 1)),
                                                    square.crop((0, source, 640, source + 1)))
                              .getbbox(), y)
        r = subprocess.run([WADPACK, "render", "--font", "vga10", "pieces.wad", "TEXT", "x.png"],
                           capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn('unknown font "vga10" (vga8 or vga9)', r.stderr)

    def test_gifs_end_as_render_draws_the_last_screen_in_each_style(self):
        self.wadpack("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        with open(self.path("title.tape"), "w") as f:
            f.write("5\nwait 2s\n")
        styles = [(["--font", "vga9"], (720, 400)), (["--aspect", "dos"], (640, 480)),
                  (["--ice"], (640, 400)), (["--font", "vga9", "--aspect", "dos"], (720, 540))]
        for n, (options, size) in enumerate(styles):
            with self.subTest(options=options):
                self.wadpack("play", *options, "--gif", f"run{n}.gif", "--screens", f"s{n}",
                             "demo.wad", "title.tape")
                last = sorted(name for name in os.listdir(self.path(f"s{n}")) if name.endswith(".bin"))[-1]
                shutil.copy(self.path(f"s{n}", last), self.path("last.bin"))
                with open(self.path("last.toml"), "w") as f:
                    f.write('[[entry]]\ntype = "keys"\n[[entry]]\nname = "LAST"\ntype = "screen"\n'
                            'source = "last.bin"\n')
                self.wadpack("build", "--quiet", "--force", "last.toml", "last.wad")
                self.wadpack("render", "--quiet", *options, "last.wad", "LAST", f"last{n}.png")
                gif = Image.open(self.path(f"run{n}.gif"))
                self.assertEqual(gif.size, size)
                frames = [frame.convert("RGB") for frame in ImageSequence.Iterator(gif)]
                if "--ice" in options:
                    self.assertEqual(len(frames), 1, "iCE colours do not blink")
                if size != (720, 540):  # the 720 x 540 picture is resampled, the GIF's by whole rows
                    drawn = Image.open(self.path(f"last{n}.png")).convert("RGB")
                    self.assertIsNone(ImageChops.difference(drawn, frames[-1]).getbbox())

    @needs_ansilove
    def test_ice_art_converts_to_what_the_reference_draws_as_ice(self):
        # Block art in bright backgrounds: blanks, full and half blocks, and a
        # few letters, which cannot be shown without blinking.
        art = bytearray()
        for i in range(2000):
            row, column = divmod(i, 80)
            bg = 0x80 | (row % 8) << 4
            if row == 12 and column < 40:
                art += bytes([ord("A") + column % 26, bg | 0x0E])
            else:
                art += bytes([(0x20, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF)[(row + column) % 6],
                              bg | (column % 8)])
        with open(self.path("ice.bin"), "wb") as f:
            f.write(art)
        with open(self.path("ice.toml"), "w") as f:
            f.write('[[entry]]\ntype = "keys"\n[[entry]]\nname = "ICE"\ntype = "screen"\n'
                    'source = "ice.bin"\nice = "convert"\n')
        r = subprocess.run([WADPACK, "build", "--force", "ice.toml", "ice.wad"],
                           capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        left = [(12, column) for column in range(40)]
        warning = [line for line in r.stderr.splitlines() if "bright-background" in line]
        self.assertEqual(warning, ["ice.bin: warning: 40 of 2000 bright-background cells cannot be "
                                   "shown without blinking, and blink: " +
                                   "; ".join(f"row 13, column {c + 1}" for c in range(8)) +
                                   "; and 32 more"])
        self.assertGreaterEqual(1 - len(left) / 2000, 0.95)
        self.wadpack("render", "--quiet", "ice.wad", "ICE", "converted.png")
        self.run_ok(ANSILOVE, "-q", "-i", "-c", "80", "-o", "meant.png", "ice.bin")
        converted = Image.open(self.path("converted.png")).convert("RGB")
        meant = Image.open(self.path("meant.png")).convert("RGB")
        for row in range(25):
            for column in range(80):
                if (row, column) in left:
                    continue
                box = (column * 8, row * 16, column * 8 + 8, row * 16 + 16)
                self.assertIsNone(ImageChops.difference(converted.crop(box), meant.crop(box))
                                  .getbbox(), (row + 1, column + 1))

    def test_a_cast_at_2400_baud_sends_240_bytes_a_second(self):
        self.wadpack("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        with open(self.path("title.tape"), "w") as f:
            f.write("5\nwait 2s\n")
        self.wadpack("play", "--baud", "2400", "--cast", "slow.cast", "demo.wad", "title.tape")
        self.wadpack("play", "--cast", "fast.cast", "demo.wad", "title.tape")

        def output(name):
            with open(self.path(name), encoding="utf-8") as f:
                events = [json.loads(line) for line in f.read().splitlines()[1:]]
            return [(t, data) for t, code, data in events if code == "o" and data]
        slow, fast = output("slow.cast"), output("fast.cast")
        # The same bytes, in pieces of a thirtieth of a second, whole characters each.
        self.assertEqual("".join(d for _, d in slow), "".join(d for _, d in fast))
        sent = 0
        for t, data in slow:
            sent += len(data.encode("utf-8"))
            # Both screens come at once; the line then sends without a pause.
            self.assertAlmostEqual(t, sent / 240, delta=1 / 30)
        self.assertGreater(slow[-1][0], 10)
        r = subprocess.run([WADPACK, "play", "--baud", "100", "--cast", "x.cast", "demo.wad",
                            "title.tape"], capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn('--baud takes a rate from 300 to 115200, not "100"', r.stderr)

    def test_a_screen_keeping_its_record_is_drawn_as_the_record_says(self):
        with open(self.path("lines.bin"), "wb") as f:
            f.write(PIECES["LINES"])
        with open(self.path("kept.toml"), "w") as f:
            f.write('[[entry]]\ntype = "keys"\n[[entry]]\nname = "KEPT"\ntype = "screen"\n'
                    'source = "lines.bin"\nfont = "vga9"\naspect = "dos"\n')
        self.wadpack("build", "--quiet", "--force", "kept.toml", "kept.wad")
        for options, size in (([], (720, 540)), (["--font", "vga8"], (640, 480)),
                              (["--aspect", "square"], (720, 400))):
            with self.subTest(options=options):
                self.wadpack("render", "--quiet", *options, "kept.wad", "KEPT", "kept.png")
                self.assertEqual(png_size(self.path("kept.png")), size)

    def test_export_writes_art_text_and_pictures(self):
        self.wadpack("build", "--quiet", DEMO_MANIFEST, "demo.wad")
        for entry in ("USERSCRN", "PICTURE", "EXITSCRN"):
            with self.subTest(entry=entry):
                r = self.wadpack("export", "demo.wad", entry, entry + ".ans")
                self.assertRegex(r.stdout, r"^wrote %s\.ans \(ANSI art, \d+ bytes\) from entry \d "
                                           r"\(%s\)\n$" % (entry, entry))
                self.wadpack("render", "--quiet", "demo.wad", entry, entry + ".png")
                self.wadpack("export", "--quiet", "--font", "vga9", "demo.wad", entry,
                             entry + "-9.png")
                self.assertEqual(png_size(self.path(entry + "-9.png")), (720, 400))
                if ANSILOVE:
                    # The reference renderer draws the exported ANSI art as wadpack draws the screen.
                    self.run_ok(ANSILOVE, "-q", "-S", "-o", entry + "-ans.png", entry + ".ans")
                    self.assert_same_pixels(entry + ".png", entry + "-ans.png")
        self.wadpack("export", "--quiet", "demo.wad", "MANUAL", "manual.txt")
        with open(self.path("manual.txt"), encoding="utf-8") as f, \
                open(os.path.join(SOURCE, "demo", "manual.txt"), encoding="utf-8") as g:
            self.assertEqual(f.read(), g.read())
        self.wadpack("export", "--quiet", "demo.wad", "USERSCRN", "menu.txt")
        with open(self.path("menu.txt"), encoding="utf-8") as f:
            self.assertIn("Read the manual in the text viewer", f.read())
        r = subprocess.run([WADPACK, "export", "demo.wad", "MANUAL", "manual.png"],
                           capture_output=True, text=True, cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr),
                         (1, "manual.png: cannot hold entry 7 (MANUAL), a text entry: export it "
                             "as .txt\n"))
        self.assertFalse(os.path.exists(self.path("manual.png")))


if __name__ == "__main__":
    unittest.main()
