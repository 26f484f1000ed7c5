#!/bin/sh
# Starts the shell on the demo archive in a scratch folder, build/demo-run/,
# so the files it extracts and its temporary files stay out of the source tree.
# Build first: cmake -S . -B build && cmake --build build -j
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${WADSHELL_BUILD:-$root/build}"
if [ ! -x "$build/wadshell" ] || [ ! -f "$build/demo/ZOK_P1.WAD" ]; then
  echo "demo/run.sh: build first: cmake -S . -B build && cmake --build build -j" >&2
  exit 1
fi
mkdir -p "$build/demo-run"
cp "$build/demo/ZOK_P1.WAD" "$build/demo-run/ZOK_P1.WAD"
cd "$build/demo-run"
exec ../wadshell
