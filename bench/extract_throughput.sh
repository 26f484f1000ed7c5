#!/usr/bin/env bash
# Throughput of ExtractEntry against dd copying the same bytes in pieces of
# the same size, and the peak memory of an extraction for two entry sizes.
#
# Usage: bench/extract_throughput.sh [BUILD_DIR] [SIZE_MB] [ROUNDS]
#   BUILD_DIR  a build folder holding bench/extract_bench (default: build)
#   SIZE_MB    the entry size for the throughput runs (default: 100)
#   ROUNDS     runs of each copy; the median counts (default: 5)
#
# Both copies read the archive from the page cache (it is read once first)
# and write a new file in the same scratch folder, so the figures compare the
# copy loops, not the disk.
set -euo pipefail

build=${1:-build}
size_mb=${2:-100}
rounds=${3:-5}
bench=$build/bench/extract_bench
[[ -x $bench ]] || { echo "no $bench: build the extract_bench target first" >&2; exit 2; }
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")

work=$(mktemp -d /tmp/extract-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

header=1048576                       # bytes before the entry
size=$((size_mb * 1048576))
position=$((header + 1))             # 1-based, as in the directory
head -c $((header + size + 4096)) /dev/urandom > ARCH.BIN
cat ARCH.BIN > /dev/null

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

extract_times=() dd_times=()
for ((i = 1; i <= rounds; i++)); do
  rm -f OUT.BIN DD.BIN
  t0=$(now); "$bench" ARCH.BIN $position $size OUT.BIN > /dev/null; t1=$(now)
  extract_times+=("$(seconds "$t0" "$t1")")
  t0=$(now)
  dd if=ARCH.BIN of=DD.BIN bs=32000 iflag=skip_bytes,count_bytes skip=$header count=$size \
     status=none
  t1=$(now)
  dd_times+=("$(seconds "$t0" "$t1")")
done
cmp OUT.BIN DD.BIN || { echo "the copies differ" >&2; exit 1; }

extract_s=$(printf '%s\n' "${extract_times[@]}" | median)
dd_s=$(printf '%s\n' "${dd_times[@]}" | median)
mb=$(echo "$size / 1048576" | bc -l)
printf 'entry %d MiB, %d rounds, median wall time\n' "$size_mb" "$rounds"
printf '  ExtractEntry  %7.3f s  %8.1f MiB/s\n' "$extract_s" "$(echo "$mb / $extract_s" | bc -l)"
printf '  dd bs=32000   %7.3f s  %8.1f MiB/s\n' "$dd_s" "$(echo "$mb / $dd_s" | bc -l)"
printf '  ratio ExtractEntry / dd: %.3f\n' "$(echo "$extract_s / $dd_s" | bc -l)"

# Peak memory must not grow with the entry: the copy holds one piece at a time.
for mib in 10 "$size_mb"; do
  rm -f OUT.BIN
  rss=$(/usr/bin/time -f %M "$bench" ARCH.BIN $position $((mib * 1048576)) OUT.BIN 2>&1 >/dev/null)
  printf '  peak RSS, %3d MiB entry: %s KiB\n' "$mib" "$rss"
done
