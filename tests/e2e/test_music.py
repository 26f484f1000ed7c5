"""The demo's M key heard: the shell's own player plays the demo's tune into
a private PulseAudio server's null sink, whose monitor the test records.

The tune's first note sounds alone on the left channel for its first fifth of
a second, so its fundamental is the frequency of that note; without a sound
server the run is the same and says why once it has ended."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

import tmuxlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
DEMO = os.path.join(os.path.dirname(tmuxlib.WADSHELL), "demo", "ZOK_P1.WAD")
sys.path.insert(0, os.path.join(SOURCE, "demo"))
import make_tune  # noqa: E402

RATE = 44100
AUDIO_LIBRARIES = ("libxmp", "libpulse", "libasound", "wadshell-sound")


class SoundServer:
    """A PulseAudio server of the test's own with one null sink, and a
    recording of that sink's monitor."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="wadshell-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.env = {"HOME": self.folder, "XDG_RUNTIME_DIR": self.folder,
                    "PULSE_SERVER": "unix:" + self.socket}
        environment = dict(os.environ, **self.env)
        self.log = open(os.path.join(self.folder, "log"), "w")
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "-L", "module-null-sink sink_name=wadtest rate=44100"],
            env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        tmuxlib.wait_until(lambda: self.answers(environment), "the sound server to answer")
        self.recording = os.path.join(self.folder, "monitor.raw")
        self.recorder = subprocess.Popen(
            ["parec", "-d", "wadtest.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=20", self.recording], env=environment)
        self.environment = environment

    @staticmethod
    def answers(environment):
        return subprocess.run(["pactl", "info"], env=environment, capture_output=True).returncode == 0

    def playing(self):
        """How many streams play into the server now."""
        out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.environment,
                             capture_output=True, text=True).stdout
        return len([line for line in out.splitlines() if line.strip()])

    def samples(self):
        with open(self.recording, "rb") as f:
            data = f.read()
        data = data[:len(data) // 4 * 4]
        return struct.unpack(f"<{len(data) // 2}h", data)

    def close(self):
        for process in (self.recorder, self.server):
            process.send_signal(signal.SIGTERM)
            process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def fundamental(left, start, seconds):
    """The frequency of a wave without extra zero crossings: upward crossings a second."""
    window = left[start:start + int(seconds * RATE)]
    ups = [i for i in range(1, len(window)) if window[i - 1] < 0 <= window[i]]
    return (len(ups) - 1) / ((ups[-1] - ups[0]) / RATE)


def audio_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    return sorted({name for name in AUDIO_LIBRARIES if name in maps})


@unittest.skipUnless(shutil.which("pulseaudio") and shutil.which("parec"),
                     "PulseAudio's server and parec are not installed (scripts/install-deps.sh)")
class MusicTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="wadshell-music-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        shutil.copy(DEMO, self.folder)

    def test_m_plays_the_tune_until_the_run_ends(self):
        server = SoundServer()
        self.addCleanup(server.close)
        with tmuxlib.Session(folder=self.folder, env=server.env) as s:
            s.start()
            s.to_demo_menu()
            pid = s.program_pid()
            self.assertEqual(audio_libraries(pid), [], "an audio library before any music")
            s.send("m")
            s.wait_for(r"It plays on until the run ends\.")
            s.wait_until(server.playing, "the tune's stream")
            self.assertEqual(audio_libraries(pid), sorted(AUDIO_LIBRARIES))
            # The first note is a fifth of a second; wait for the recording to hold it.
            left = s.wait_until(lambda: self.sounding(server), "the first note in the recording")
            s.send("Space")
            s.wait_for(r"Read the manual")
            self.assertEqual(server.playing(), 1, "the tune plays on over the menu")
            s.send("Escape")
            s.wait_exit()
            s.wait_until(lambda: server.playing() == 0, "the stream to end with the run")
        onset = next(i for i, v in enumerate(left) if abs(v) > 500)
        expected = make_tune.first_frequency()
        heard = fundamental(left, onset + RATE // 50, 0.15)
        self.assertLess(abs(heard - expected) / expected, 0.02, (heard, expected))

    @staticmethod
    def sounding(server):
        left = server.samples()[0::2]
        loud = [i for i, v in enumerate(left) if abs(v) > 500]
        return left if loud and len(left) - loud[0] > RATE // 4 else None

    def test_without_a_sound_device_the_run_goes_on_and_says_why_after(self):
        errors = os.path.join(self.folder, "errors.txt")
        env = {"PULSE_SERVER": "unix:" + os.path.join(self.folder, "no-server"),
               "ALSA_CONFIG_PATH": os.path.join(self.folder, "no-alsa.conf")}
        with open(env["ALSA_CONFIG_PATH"], "w") as f:
            f.write("pcm.!default { type hw card 99 }\n")
        command = f"{tmuxlib.WADSHELL} 2>{errors}"
        with tmuxlib.Session(folder=self.folder, env=env, command=command) as s:
            s.start()
            s.to_demo_menu()
            s.send("m")
            s.wait_for(r"It plays on until the run ends\.")
            s.send("Space")
            s.wait_for(r"Read the manual")
            s.send("Escape")
            s.wait_exit()
        with open(errors) as f:
            said = f.read()
        self.assertRegex(said, r"^wadshell: music: DEMO\.MOD is not played: no sound device")
        self.assertEqual(len(said.splitlines()), 1, said)

    def test_over_ssh_nothing_plays_unless_asked(self):
        errors = os.path.join(self.folder, "errors.txt")
        command = f"{tmuxlib.WADSHELL} 2>{errors}"
        with tmuxlib.Session(folder=self.folder, env={"SSH_CONNECTION": "10.0.0.1 2 10.0.0.2 22"},
                             command=command) as s:
            s.start()
            s.to_demo_menu()
            pid = s.program_pid()
            s.send("m")
            s.wait_for(r"It plays on until the run ends\.")
            self.assertEqual(audio_libraries(pid), [])
            s.send("Space")
            s.send("Escape")
            s.wait_exit()
        with open(errors) as f:
            self.assertIn("over SSH", f.read())


WAV_TAPE = """5
wait 1500ms
Enter
wait 1s
X
wait 500ms
Q
wait 500ms
n
wait 500ms
M
wait 2s
Esc
"""


class WavTest(unittest.TestCase):
    """wadpack play --wav: the run's sound on the tape's clock."""

    def play(self, folder, name):
        subprocess.run([tmuxlib.program("WADPACK"), "play", "--wav", name, DEMO, "t.tape"],
                       cwd=folder, check=True, capture_output=True)
        with wave.open(os.path.join(folder, name)) as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, RATE))
            frames = w.readframes(w.getnframes())
        return frames, struct.unpack(f"<{len(frames) // 2}h", frames)[0::2]

    def test_tunes_and_tones_at_their_moments_the_same_every_time(self):
        folder = tempfile.mkdtemp(prefix="wadshell-wav-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "t.tape"), "w") as f:
            f.write(WAV_TAPE)
        first, left = self.play(folder, "one.wav")
        second, _ = self.play(folder, "two.wav")
        self.assertEqual(first, second, "two plays of one tape give other samples")
        self.assertEqual(len(left), 6 * RATE, "the run ends with Esc at 6 s")
        sounding = [i for i, v in enumerate(left) if v != 0]
        # The refused Q at 3 s beeps: 14000, 2000, 14000 and 2000 Hz, a tick each.
        tick = RATE / 18.2
        self.assertEqual(sounding[0], 3 * RATE)
        for n, expected in enumerate((14000, 2000, 14000, 2000)):
            start = 3 * RATE + round(n * tick)
            window = left[start + 5:start + round(tick) - 5]
            flips = sum(1 for a, b in zip(window, window[1:]) if (a < 0) != (b < 0))
            heard = flips / 2 / (len(window) / RATE)
            self.assertLess(abs(heard - expected) / expected, 0.05, (n, heard, expected))
        self.assertTrue(all(v == 0 for v in left[3 * RATE + round(4 * tick) + 1:4 * RATE]))
        # M at 4 s: the tune from that moment, its first note at its frequency.
        onset = next(i for i in range(4 * RATE - 10, len(left)) if abs(left[i]) > 500)
        self.assertLess(onset - 4 * RATE, RATE // 100)
        expected = make_tune.first_frequency()
        heard = fundamental(left, onset + RATE // 50, 0.15)
        self.assertLess(abs(heard - expected) / expected, 0.02, (heard, expected))


class TuneTest(unittest.TestCase):
    def test_the_demo_tune_is_what_its_script_writes(self):
        with open(os.path.join(SOURCE, "demo", "tune.mod"), "rb") as f:
            self.assertEqual(f.read(), make_tune.module(),
                             "run demo/make_tune.py demo/tune.mod after changing the script")


if __name__ == "__main__":
    unittest.main()
