#!/bin/sh
# Starts the shell on the demo archive in a scratch folder, build/demo-run/
# (or the folder given), so the files it extracts and its temporary files stay
# out of the source tree.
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
exec "$build/wadshell"
