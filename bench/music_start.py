#!/usr/bin/env python3
"""How soon a tune is heard: the demo's M key in wadshell (in tmux) beside the
xmp player started on the same module, each into a private PulseAudio
server's null sink, whose monitor is recorded. The figure is the time from
the key (or xmp's start) to the first loud sample on the monitor, median of
RUNS runs; the monitor's own latency (20 ms asked) is in both.

Usage: bench/music_start.py [BUILD_DIR]   (default: build)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
os.environ.setdefault("WADSHELL", os.path.join(BUILD, "wadshell"))
os.environ.setdefault("MAKE_FIXTURE", os.path.join(BUILD, "tests", "make_fixture"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import tmuxlib  # noqa: E402
from test_music import RATE, SoundServer  # noqa: E402

RUNS = 10
LOUD = 500


def frames_recorded(server):
    return os.path.getsize(server.recording) // 4


def onset_after(server, start_frame, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        left = server.samples()[0::2]
        for i in range(start_frame, len(left)):
            if abs(left[i]) > LOUD:
                return (i - start_frame) / RATE
        time.sleep(0.05)
    raise RuntimeError("no sound")


def wadshell_once(server, folder):
    with tmuxlib.Session(folder=folder, env=server.env) as s:
        s.start()
        s.to_demo_menu()
        tmuxlib.wait_until(lambda: frames_recorded(server) > RATE // 10, "the recording")
        start = frames_recorded(server)
        s.send("m")
        latency = onset_after(server, start)
        s.send("Space")
        s.send("Escape")
        s.wait_exit()
    tmuxlib.wait_until(lambda: server.playing() == 0, "the stream to end")
    return latency


def xmp_once(server, module):
    tmuxlib.wait_until(lambda: frames_recorded(server) > RATE // 10, "the recording")
    start = frames_recorded(server)
    player = subprocess.Popen(["xmp", "-q", "-d", "pulseaudio", module], env=server.environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    latency = onset_after(server, start)
    player.terminate()
    player.wait()
    tmuxlib.wait_until(lambda: server.playing() == 0, "the stream to end")
    return latency


def main():
    folder = tempfile.mkdtemp(prefix="wadshell-music-bench-")
    shutil.copy(os.path.join(BUILD, "demo", "ZOK_P1.WAD"), folder)
    module = os.path.join(HERE, "..", "demo", "tune.mod")
    results = {"wadshell M": [], "xmp": []}
    for _ in range(RUNS):
        # A server of its own for each run, so no stream's buffer carries over.
        server = SoundServer()
        try:
            results["wadshell M"].append(wadshell_once(server, folder))
            if shutil.which("xmp"):
                results["xmp"].append(xmp_once(server, module))
        finally:
            server.close()
    shutil.rmtree(folder, ignore_errors=True)
    for name, values in results.items():
        if values:
            print(f"{name:12} key or start to sound: median {statistics.median(values) * 1000:6.1f} ms"
                  f" (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f}, {len(values)} runs)")


if __name__ == "__main__":
    main()
