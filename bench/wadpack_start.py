#!/usr/bin/env python3
"""Start-up cost of wadpack's commands beside a plain program, and unpacking
a 2000-entry archive beside tar, in one run.

Measures, as the median wall time of ROUNDS runs and the peak memory (maximum
resident set) of one:
  1. /bin/true, a plain program's start;
  2. wadpack --version, list and build of the demo (list and build must not
     load the image libraries, which only render needs);
  3. wadpack render of the demo's menu as a PNG (the one command that does);
  4. wadpack unpack of an archive of 2000 entries (the test fixture
     entries-2000: two screens, the key table and 1997 entries of 16 bytes)
     into a new folder, against tar xf of the same files and against tar xf
     with one sync of the file system after it;
  5. the same archive with its 1998 entries all of one name (same-named-2000),
     against the 2000 distinct names.

The unpack figures depend on the disk: into a new or empty folder unpack
writes every file at once into a hidden folder beside it and renames that
into place, with no sync (nothing of the user's is at stake), as tar does;
into a folder of files it syncs its data once before replacing any, and
that sync also waits for whatever else the machine has written but not yet
flushed. The scratch folders lie in the build folder (on
disk, as an author's files would), not in /tmp.

Usage: bench/wadpack_start.py [BUILD_DIR] [ROUNDS]   (default: build, 30)
(or set WADPACK and MAKE_FIXTURE to the programs)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 30
WADPACK = os.environ.get("WADPACK", os.path.join(BUILD, "wadpack"))
MAKE_FIXTURE = os.environ.get("MAKE_FIXTURE", os.path.join(BUILD, "tests", "make_fixture"))
DEMO = os.path.join(BUILD, "demo", "ZOK_P1.WAD")
DEMO_MANIFEST = os.path.join(SOURCE, "demo", "archive.toml")
GNU_TIME = shutil.which("time") or "/usr/bin/time"


def walls(commands, cwd, prepare=None):
    """The median wall time in ms of each of `commands` (name to command),
    run in turn ROUNDS times, so a busy moment of the machine weighs on all
    alike (stdout dropped); `prepare` runs before each run, outside the timing."""
    times = {name: [] for name in commands}
    for _ in range(ROUNDS):
        for name, command in commands.items():
            if prepare:
                prepare()
            start = time.perf_counter()
            subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
            times[name].append((time.perf_counter() - start) * 1000)
    return {name: statistics.median(t) for name, t in times.items()}


def peak_kib(command, cwd, prepare=None):
    """The maximum resident set of one run, in KiB, as GNU time reports it."""
    if prepare:
        prepare()
    r = subprocess.run([GNU_TIME, "-f", "%M", *command], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])


def libraries(program):
    r = subprocess.run(["ldd", program], capture_output=True, text=True)
    return len([line for line in r.stdout.splitlines() if "=>" in line or "ld-linux" in line])


def report(commands, cwd, baseline, prepare=None):
    """Prints time, peak memory and the ratio to the baseline command of each."""
    ms = walls(commands, cwd, prepare)
    for name, command in commands.items():
        kib = peak_kib(command, cwd, prepare)
        ratio = f"  {ms[name] / ms[baseline]:4.1f}x" if name != baseline else ""
        print(f"  {name:34} {ms[name]:8.2f} ms {kib / 1024:7.1f} MiB{ratio}")


def main():
    for path in (WADPACK, DEMO, MAKE_FIXTURE):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build first (cmake --build {BUILD})")
    work = tempfile.mkdtemp(prefix="wadpack-bench-", dir=BUILD)
    try:
        print(f"wadpack start-up ({ROUNDS} rounds each, median wall time, peak memory; "
              f"ratio to /bin/true)")
        print(f"  wadpack loads {libraries(WADPACK)} shared objects at start")
        report({"/bin/true": ["/bin/true"],
                "wadpack --version": [WADPACK, "--version"],
                "wadpack list demo": [WADPACK, "list", DEMO],
                "wadpack build demo": [WADPACK, "build", DEMO_MANIFEST, "out.wad"],
                "wadpack render demo USERSCRN (PNG)": [WADPACK, "render", DEMO, "USERSCRN",
                                                       "menu.png"]},
               work, "/bin/true")

        # The 2000-entry archive and a tar of the very files unpack writes.
        subprocess.run([MAKE_FIXTURE, "entries-2000", work], check=True)
        subprocess.run([WADPACK, "unpack", "ZOK_P1.WAD", "once"], cwd=work, check=True)
        subprocess.run(["tar", "cf", "big.tar", "-C", "once", "."], cwd=work, check=True)

        def fresh():
            for name in ("out", "tarred"):
                shutil.rmtree(os.path.join(work, name), ignore_errors=True)
            os.mkdir(os.path.join(work, "tarred"))

        print("2000 entries into a new folder (ratio to tar xf)")
        report({"tar xf": ["tar", "xf", "big.tar", "-C", "tarred"],
                "tar xf, then sync": ["sh", "-c", "tar xf big.tar -C tarred && sync -f tarred"],
                "wadpack unpack": [WADPACK, "unpack", "ZOK_P1.WAD", "out"]},
               work, "tar xf", fresh)

        os.mkdir(os.path.join(work, "same"))
        subprocess.run([MAKE_FIXTURE, "same-named-2000", os.path.join(work, "same")], check=True)
        print("2000 entries, 1998 of one name (ratio to 2000 distinct names)")
        report({"distinct names": [WADPACK, "unpack", "ZOK_P1.WAD", "out"],
                "one name": [WADPACK, "unpack", "same/ZOK_P1.WAD", "out"]},
               work, "distinct names", fresh)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
