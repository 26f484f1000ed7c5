#!/usr/bin/env python3
"""The layers hold: the checks behind the layers.* tests.

  check_layers.py includes LAYERS_DIR SOURCE_DIR
      every project include of a placed file names its folder ("model/screen.h"),
      since a quoted include also searches the including file's own folder, where
      "files.h" or "../driver/shell.h" would slip past the include scopes; test
      code may include a header beside it, and climbs out of no folder;
  check_layers.py scope LAYERS_DIR LAYER COMPILER
      compiled with LAYER's own include scope and definitions, every header of
      LAYER and of the layers it may use compiles, and every header of any
      other layer is not found;
  check_layers.py devices LAYERS_DIR SOURCE_DIR
      no placed file outside posix/ and terminal/ includes a device header
      (termios, poll, signals, inotify, ioctl, wait) or changes the process's
      folder: those are the POSIX layer's and the terminal device's alone; and
      no file of the shell's layers or of the hosts in memory and in the browser
      includes a header that touches files, since they reach files only through
      the host's file system (console/file_system.h).

LAYERS_DIR is build/layers, written by cmake/layers.cmake: placement.txt
("layer file" a line), uses.txt ("layer used..." a line), and LAYER.scope and
LAYER.definitions, the target's include folders and definitions.
"""
import os
import re
import subprocess
import sys
import tempfile

# Headers the build writes; the programs' entry points include them by name.
GENERATED = {"wadshell_version.h"}
TEST_FOLDERS = ["tests", "fuzz", "bench"]
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"', re.MULTILINE)


def read_placement(layers_dir):
    placement = {}
    with open(os.path.join(layers_dir, "placement.txt")) as f:
        for line in f:
            layer, file = line.split()
            placement.setdefault(layer, []).append(file)
    return placement


def check_includes(layers_dir, source_dir):
    faults = []
    placed = [file for files in read_placement(layers_dir).values() for file in files]
    # The test code is no layer: a header beside the test is fine, but no
    # path climbs out of its folder to what the test program does not link.
    tests = []
    for folder in TEST_FOLDERS:
        for root, _, names in os.walk(os.path.join(source_dir, folder)):
            tests += [os.path.relpath(os.path.join(root, n), source_dir) for n in names
                      if n.endswith((".h", ".cpp"))]
    for file in sorted(placed) + sorted(tests):
        with open(os.path.join(source_dir, file), encoding="utf-8") as f:
            text = f.read()
        for name in QUOTED_INCLUDE.findall(text):
            parts = name.split("/")
            beside = os.path.join(os.path.dirname(file), name)
            if name in GENERATED or (file in tests and len(parts) == 1
                                     and os.path.isfile(os.path.join(source_dir, beside))):
                continue
            if len(parts) < 2 or name.startswith("/") or ".." in parts or "." in parts:
                faults.append(f'{file}: #include "{name}" must name its folder from the root')
            elif not os.path.isfile(os.path.join(source_dir, name)):
                faults.append(f'{file}: #include "{name}" names no file of the project')
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) not folder-qualified")
    return 1 if faults else 0


# The folders that may talk to devices and signals, the headers that do, and
# the calls that change the folder of the whole process.
DEVICE_FOLDERS = ("posix/", "terminal/")
DEVICE_HEADER = re.compile(
    r"^\s*#\s*include\s*<(sys/wait\.h|sys/ioctl\.h|poll\.h|sys/poll\.h|signal\.h|csignal|"
    r"termios\.h|sys/inotify\.h)>", re.MULTILINE)
FOLDER_CHANGE = re.compile(r"\bf?chdir\s*\(")
FILE_LAYERS = {"wadmodel", "wadservices", "wadtesthost", "wadformat", "wadcore", "wadweb"}
FILE_HEADER = re.compile(
    r"^\s*#\s*include\s*<(fcntl\.h|unistd\.h|dirent\.h|sys/stat\.h|sys/file\.h|fstream|"
    r"filesystem)>", re.MULTILINE)


def check_devices(layers_dir, source_dir):
    faults = []
    placement = read_placement(layers_dir)
    placed = [file for files in placement.values() for file in files]
    for layer in sorted(FILE_LAYERS & set(placement)):
        for file in sorted(placement[layer]):
            with open(os.path.join(source_dir, file), encoding="utf-8") as f:
                for header in FILE_HEADER.findall(f.read()):
                    faults.append(f"{file}: includes <{header}>; {layer} reaches files only "
                                  "through the host's file system")
    for file in sorted(placed):
        if file.startswith(DEVICE_FOLDERS):
            continue
        with open(os.path.join(source_dir, file), encoding="utf-8") as f:
            text = f.read()
        for header in DEVICE_HEADER.findall(text):
            faults.append(f"{file}: includes <{header}>, which only posix/ and terminal/ may")
        if FOLDER_CHANGE.search(text):
            faults.append(f"{file}: changes the process's folder, which only posix/ and "
                          "terminal/ may")
    for fault in faults:
        print(fault)
    print(f"{len(placed)} placed file(s), {len(faults)} device or file use(s) out of place")
    return 1 if faults else 0


def read_lines(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def compile_probe(compiler, flags, text):
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w") as f:
            f.write(text)
        done = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", *flags, probe],
                              capture_output=True, text=True, cwd=scratch)
    return done.returncode, done.stderr


def check_scope(layers_dir, layer, compiler):
    placement = read_placement(layers_dir)
    uses = {}
    for line in read_lines(os.path.join(layers_dir, "uses.txt")):
        names = line.split()
        uses[names[0]] = names[1:]
    flags = ["-I" + folder for folder in read_lines(os.path.join(layers_dir, layer + ".scope"))]
    flags += ["-D" + d for d in read_lines(os.path.join(layers_dir, layer + ".definitions"))]

    def headers(of):
        return [f for f in placement.get(of, []) if f.endswith(".h")]

    allowed = [h for used in [layer, *uses[layer]] for h in headers(used)]
    forbidden = [(other, h) for other in uses if other != layer and other not in uses[layer]
                 for h in headers(other)]
    faults = []
    # Together, so one header that needs what the scope lacks shows.
    status, errors = compile_probe(compiler, flags,
                                   "".join(f'#include "{h}"\n' for h in allowed))
    if status != 0:
        faults.append(f"{layer}'s own headers and its uses' do not compile in its scope:\n"
                      + errors)
    for other, h in forbidden:
        status, errors = compile_probe(compiler, flags, f'#include "{h}"\n')
        # Not found at the probe's own line: found, and failing deeper, it leaked.
        missing = re.search(r"probe\.cpp:1:\d+: fatal error: '?" + re.escape(h)
                            + r"'?(: No such file| file not found)", errors)
        if status == 0 or not missing:
            faults.append(f'{layer} may not use {other}, but #include "{h}" '
                          + ("compiles" if status == 0 else "fails otherwise:\n" + errors))
    for fault in faults:
        print(fault)
    print(f"{layer}: {len(allowed)} header(s) in scope, {len(forbidden)} shut out, "
          f"{len(faults)} fault(s)")
    return 1 if faults else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "includes":
        return check_includes(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "devices":
        return check_devices(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "scope":
        return check_scope(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
