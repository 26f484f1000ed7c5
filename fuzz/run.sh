#!/bin/bash
# Runs fuzz targets for a while, each from its seeds and a corpus of its own
# that grows from run to run:
#   fuzz/run.sh TARGET SECONDS     one target (shell, screen, viewer, ...)
#   fuzz/run.sh all SECONDS        every target, one after another
# BUILD names a build folder configured with -DWADSHELL_FUZZ=ON (by default
# build-fuzz); JOBS=2 runs two targets at a time. Corpora, crash inputs and
# logs land in $BUILD/fuzz/work/TARGET. One summary line per target tells its
# runs, its corpus, its slowest input and what it found (crashes, broken
# checks, time-outs, memory; slow inputs are kept but not counted); the exit
# status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: fuzz/run.sh TARGET|all SECONDS" >&2; exit 2; }
build=$(cd "${BUILD:-build-fuzz}" && pwd)
seconds=$2
if [ "$1" = all ]; then
  targets=$(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
else
  targets=$1
fi
for t in $targets; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "no fuzz target $t in $build/fuzz" >&2; exit 2; }
done

run_one() {
  local t=$1 work="$build/fuzz/work/$1"
  mkdir -p "$work/corpus" "$work/found"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/found/" \
    "$work/corpus" "$build/fuzz/seeds/$t" 2>&1 | cat >"$work/log" || true
  # (through a pipe: a target may limit the size of the files it writes)
  local runs found slow
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  found=$(find "$work/found" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$work/log" | tail -1)
  echo "$t: ${runs:-?} runs in $seconds s, corpus $(ls "$work/corpus" | wc -l) inputs," \
    "slowest ${slow:-?} s, $found found$([ "$found" -eq 0 ] || echo " (in $work/found; log in $work/log)")"
}

running=0
for t in $targets; do
  if [ "$running" -ge "${JOBS:-1}" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait
status=0
for t in $targets; do
  [ -z "$(find "$build/fuzz/work/$t/found" -type f ! -name 'slow-unit-*')" ] || status=1
done
exit $status
