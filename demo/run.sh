#!/bin/sh
# Starts the shell on the demo archive in a scratch folder, build/demo-run/
# (or the folder given), so the files it extracts and its temporary files stay
# out of the source tree; after the run, says how to get to that folder with
# wadpack on the PATH.
# Build first: cmake -S . -B build && cmake --build build -j
# Usage: demo/run.sh [FOLDER]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${WADSHELL_BUILD:-$root/build}"
if [ ! -x "$build/wadshell" ] || [ ! -f "$build/demo/ZOK_P1.WAD" ]; then
  echo "demo/run.sh: build first: cmake -S . -B build && cmake --build build -j" >&2
  exit 1
fi
folder="${1:-$build/demo-run}"
mkdir -p "$folder"
cp "$build/demo/ZOK_P1.WAD" "$folder/ZOK_P1.WAD"
cd "$folder"
folder=$(pwd)
status=0
"$build/wadshell" || status=$?
# The commands the demo shows (wadpack unpack ZOK_P1.WAD mine, ...) run in the
# folder it played in, with wadpack on the PATH: say so first thing, in a line
# to paste as it stands.
if [ "$status" -eq 0 ]; then
  quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
  echo "To try the wadpack commands the demo showed, first type:"
  echo "  cd $(quote "$folder") && PATH=$(quote "$build"):\"\$PATH\""
fi
exit "$status"
