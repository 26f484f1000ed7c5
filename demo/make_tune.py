#!/usr/bin/env python3
"""Writes the demo's tune, a four-channel tracker module, from the notes and
the sampled waves below: nothing in it comes from anywhere else.

  make_tune.py OUT.MOD

The module is of the oldest kind ("M.K.", 31 samples, 64 rows a pattern), so
every tracker and player reads it. The same script always writes the same
bytes; the demo's tune.mod is its output, and a test holds the two together.
"""
import math
import random
import struct
import sys

# Periods of the middle octave (C-2 .. B-2 in tracker terms); an octave up halves them.
PERIODS = {"C": 428, "C#": 404, "D": 381, "D#": 360, "E": 339, "F": 320, "F#": 302,
           "G": 285, "G#": 269, "A": 254, "A#": 240, "B": 226}
CYCLE = 32  # bytes a cycle of the looping waves


def period(note):
    name, octave = note[:-1], int(note[-1])
    return PERIODS[name] >> (octave - 2) if octave >= 2 else PERIODS[name] << (2 - octave)


def lead_wave():
    # A soft square: the fundamental with a little of the odd harmonics.
    return [round(80 * math.sin(2 * math.pi * i / CYCLE) + 20 * math.sin(6 * math.pi * i / CYCLE))
            for i in range(CYCLE)]


def bass_wave():
    return [round(100 * (1 - 2 * i / CYCLE)) for i in range(CYCLE)]  # a saw


def drum_wave():
    noise = random.Random(1)  # the same noise every time
    return [round(110 * math.exp(-i / 300) * (noise.random() * 2 - 1)) for i in range(1600)]


SAMPLES = [("lead", lead_wave(), 48, True), ("bass", bass_wave(), 40, True),
           ("drum", drum_wave(), 36, False)]

# The melody, a note a row pair ("-" holds, "." is silence); bass and drum follow.
MELODY = ("C3 - E3 - G3 - E3 - F3 - A3 - C4 - A3 - G3 - - - E3 - C3 - D3 - E3 - F3 - "
          "G3 - - - B2 - D3 - C3 - - - - - . -").split()
BASS = "C2 . . . F2 . . . G2 . . . C2 . . .".split()


def cell(sample, note, effect=0, parameter=0):
    p = period(note) if note else 0
    return bytes([(sample & 0xF0) | (p >> 8), p & 0xFF, ((sample & 0x0F) << 4) | effect,
                  parameter])


def silence():
    return cell(0, None, 0xC, 0)  # volume 0 on the channel


def pattern():
    rows = []
    for row in range(64):
        step = MELODY[row // 2] if row % 2 == 0 else "-"
        lead = (cell(1, step) if step not in "-." else silence() if step == "." else bytes(4))
        # The bass and the drum come in after the first bar, so the tune
        # begins with its melody alone.
        bass = cell(2, BASS[(row // 4) % len(BASS)]) if row >= 16 and row % 4 == 0 and \
            BASS[(row // 4) % len(BASS)] != "." else bytes(4)
        drum = cell(3, "C3") if row >= 16 and row % 8 == 4 else bytes(4)
        speed = cell(0, None, 0xF, 5) if row == 0 else bytes(4)  # a little faster than 6
        rows.append(lead + bass + drum + speed)
    return b"".join(rows)


def module():
    out = bytearray(b"wadshell demo tune".ljust(20, b"\0"))
    for i in range(31):
        if i < len(SAMPLES):
            name, wave, volume, loops = SAMPLES[i]
            words = len(wave) // 2
            out += name.encode().ljust(22, b"\0")
            out += struct.pack(">HBBHH", words, 0, volume, 0, words if loops else 1)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([1, 127]) + bytes(128) + b"M.K."
    out += pattern()
    for _, wave, _, _ in SAMPLES:
        out += bytes((v + 256) % 256 for v in wave)
    return bytes(out)


# The first note the tune plays, and the frequency a player gives it (the
# wave's cycle at the rate of an Amiga's clock for that period).
FIRST_NOTE = MELODY[0]
AMIGA_CLOCK = 7093789.2 / 2


def first_frequency():
    return AMIGA_CLOCK / period(FIRST_NOTE) / CYCLE


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_tune.py OUT.MOD")
    with open(sys.argv[1], "wb") as f:
        f.write(module())
