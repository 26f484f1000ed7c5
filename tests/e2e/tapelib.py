"""Key tapes on a real terminal, and screens compared cell by cell.

A tape is played in tmux key by key; the screen after each step is compared
with the one `wadpack play --screens` wrote for it: the 4000 bytes of
character and attribute pairs, read as the terminal shows them (the code page
437 glyph, the 256-colour palette entries the renderer picks for the CGA
colours, blink).
"""
import re

# The glyphs of codes 0..31 and 127; the others are Python's code page 437.
LOW_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph(code):
    if code < 32:
        return LOW_GLYPHS[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


CGA_RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def palette_entry(cga):
    """The xterm palette entry (16..255) nearest to a CGA colour, as the renderer picks it."""
    rgb = CGA_RGB[cga & 15]
    r, g, b = rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF
    levels = [0, 95, 135, 175, 215, 255]
    best, best_distance = 16, 1 << 30
    for ri in range(6):
        for gi in range(6):
            for bi in range(6):
                d = (r - levels[ri]) ** 2 + (g - levels[gi]) ** 2 + (b - levels[bi]) ** 2
                if d < best_distance:
                    best, best_distance = 16 + 36 * ri + 6 * gi + bi, d
    for k in range(24):
        level = 8 + 10 * k
        d = (r - level) ** 2 + (g - level) ** 2 + (b - level) ** 2
        if d < best_distance:
            best, best_distance = 232 + k, d
    return best


BLACK = palette_entry(0)


def expected_cells(cells):
    """Rows of (glyph, fg, bg, blink) that a terminal shows for 4000 bytes of cells."""
    rows = []
    for r in range(25):
        row = []
        for c in range(80):
            ch, attr = cells[(r * 80 + c) * 2], cells[(r * 80 + c) * 2 + 1]
            row.append((glyph(ch), palette_entry(attr & 15), palette_entry((attr >> 4) & 7),
                        bool(attr & 0x80)))
        rows.append(row)
    return rows


def shown_cells(capture):
    """Rows of (glyph, fg, bg, blink) of `capture(escapes=True, spaces=True)`.
    tmux writes only the changes of colour, so its SGRs are replayed across
    the whole capture."""
    rows, fg, bg, blink = [], None, None, False
    for text in capture.split("\n")[:25]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;:]*m)", text):
            if not part.startswith("\x1b["):
                row += [(ch, fg, bg, blink) for ch in part]
                continue
            p = [int(x) if x else 0 for x in re.split(r"[;:]", part[2:-1])]
            i = 0
            while i < len(p):
                if p[i] == 0:
                    fg, bg, blink = None, None, False
                elif p[i] in (5, 25):
                    blink = p[i] == 5
                elif p[i] == 39:
                    fg = None
                elif p[i] == 49:
                    bg = None
                elif p[i] in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
                    if p[i] == 38:
                        fg = p[i + 2]
                    else:
                        bg = p[i + 2]
                    i += 2
                i += 1
        rows.append(row + [(" ", None, None, False)] * max(0, 80 - len(row)))
    return rows


def differences(want, got, rows=range(25)):
    """The cells where `got` does not show `want`, as text; a blank shows only its background."""
    problems = []
    for r in rows:
        for c in range(80):
            w, g = want[r][c], got[r][c]
            blank = w[0] in " \u00a0"
            # tmux leaves the colours of cells erased in black out of a capture.
            background = g[2] == w[2] or (blank and g[2] is None and w[2] == BLACK)
            same = (g[0] == w[0] or (blank and g[0] in " \u00a0")) and background and \
                (blank or (g[1] == w[1] and g[3] == w[3]))
            if not same:
                problems.append(f"row {r + 1} column {c + 1}: shows {g}, wants {w}")
    return problems


# The tape's key names as tmux's send-keys names them.
TMUX_KEYS = {"enter": "Enter", "esc": "Escape", "escape": "Escape", "space": "Space",
             "tab": "Tab", "backspace": "BSpace", "up": "Up", "down": "Down", "left": "Left",
             "right": "Right", "pgup": "PageUp", "pgdn": "PageDown", "home": "Home",
             "end": "End", "ins": "IC", "del": "DC"}


def _seconds(number, unit):
    return float(number) / (1000 if unit == "ms" else 1)


def _tmux_key(name):
    lower = name.lower()
    if lower in TMUX_KEYS:
        return [TMUX_KEYS[lower]]
    if re.fullmatch(r"f([1-9]|1[0-2])", lower):
        return [name.upper()]
    if re.fullmatch(r"ctrl-[a-z]", lower):
        return ["C-" + lower[5]]
    if re.fullmatch(r"alt-.", lower):
        return ["M-" + lower[4]]
    if len(name) == 1:
        return ["-l", name]
    return None


def tape_steps(text):
    """The lines of a tape that have a screen of their own, in order, as
    (line, "keys", [[send-keys arguments] for each key], seconds before each
    key) or (line, "wait", seconds): enough of the tape format for the tapes
    the tests play. Expectations, settings and sections have no screen."""
    steps, delay = [], 0.0
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip(" \t\r")
        if not line or line.startswith("#") or line.startswith("expect"):
            continue
        m = re.fullmatch(r"set key-delay\s+([0-9.]+)\s*(ms|s)", line)
        if m:
            delay = _seconds(*m.groups())
            continue
        m = re.fullmatch(r"type(?:@([0-9.]+)\s*(ms|s))? (.*)", line)
        if m:
            pace = _seconds(m.group(1), m.group(2)) if m.group(1) else delay
            steps.append((number, "keys", [["-l", ch] for ch in m.group(3)], pace))
            continue
        if re.fullmatch(r"wait\s+until\s+.*", line):
            steps.append((number, "wait", 0.0))
            continue
        m = re.fullmatch(r"wait\s+([0-9.]+)\s*(ms|s)", line)
        if m:
            steps.append((number, "wait", _seconds(*m.groups())))
            continue
        m = re.fullmatch(r"(\S+)\s+([0-9]+)", line)
        name, times = (m.group(1), int(m.group(2))) if m else (line, 1)
        key = _tmux_key(name)
        if key is None:
            raise ValueError(f"the tests do not play the key {line!r}")
        steps.append((number, "keys", [key] * times, delay))
    return steps


def tape_seconds(steps):
    """The time a tape's waits and key delays take, when the run is never busy."""
    return sum(s[2] if s[1] == "wait" else s[3] * len(s[2]) for s in steps)
