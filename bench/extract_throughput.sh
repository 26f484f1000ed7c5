#!/usr/bin/env bash
# Throughput of ExtractEntry against dd copying the same bytes in pieces of
# 32000 (the shell's piece size) and cp copying a file of the entry's size,
# for each entry size in one run; then the peak memory of an extraction for
# a small and the largest entry.
#
# Usage: bench/extract_throughput.sh [BUILD_DIR] [SIZES_MB] [ROUNDS]
#   BUILD_DIR  a build folder holding bench/extract_bench (default: build)
#   SIZES_MB   entry sizes in MiB, blank-separated (default: "100 1024")
#   ROUNDS     runs of each copy per size; the median counts (default: 5)
#
# Every copy reads from the page cache (the sources are read once first) and
# writes a new file in the same scratch folder, so the figures compare the
# copy loops, not the disk. ExtractEntry and dd copy a range that starts 1 MiB
# into the archive, as an entry does; cp copies a file holding just that range.
set -euo pipefail

build=${1:-build}
sizes_mb=${2:-"100 1024"}
rounds=${3:-5}
bench=$build/bench/extract_bench
[[ -x $bench ]] || { echo "no $bench: build the extract_bench target first" >&2; exit 2; }
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")

work=$(mktemp -d "${TMPDIR:-/tmp}/extract-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

header=1048576                       # bytes before the entry
position=$((header + 1))             # 1-based, as in the directory
largest=0
for mb in $sizes_mb; do ((mb > largest)) && largest=$mb; done

head -c $((header + largest * 1048576 + 4096)) /dev/urandom > ARCH.BIN
cat ARCH.BIN > /dev/null

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
extract() { "$bench" "$@" > /dev/null; }
timed() { local t0 t1; t0=$(now); "$@"; t1=$(now); seconds "$t0" "$t1"; }
line() { printf '  %-14s %7.3f s  %8.1f MiB/s  %5.2fx dd\n' "$1" "$2" "$(echo "$3 / $2" | bc -l)" \
                "$(echo "$4 / $2" | bc -l)"; }

echo "$(uname -sr), $(df -T . | awk 'NR == 2 {print $2}') scratch folder, $rounds rounds, median wall time"
for mb in $sizes_mb; do
  size=$((mb * 1048576))
  dd if=ARCH.BIN of=ENTRY.BIN bs=1M iflag=skip_bytes,count_bytes skip=$header count=$size \
     status=none
  cat ENTRY.BIN > /dev/null
  extract_times=() dd_times=() cp_times=()
  for ((i = 1; i <= rounds; i++)); do
    rm -f OUT.BIN DD.BIN CP.BIN
    extract_times+=("$(timed extract ARCH.BIN $position $size OUT.BIN)")
    dd_times+=("$(timed dd if=ARCH.BIN of=DD.BIN bs=32000 iflag=skip_bytes,count_bytes \
                  skip=$header count=$size status=none)")
    cp_times+=("$(timed cp ENTRY.BIN CP.BIN)")
  done
  cmp OUT.BIN DD.BIN && cmp OUT.BIN CP.BIN || { echo "the copies differ" >&2; exit 1; }
  extract_s=$(printf '%s\n' "${extract_times[@]}" | median)
  dd_s=$(printf '%s\n' "${dd_times[@]}" | median)
  cp_s=$(printf '%s\n' "${cp_times[@]}" | median)
  printf 'entry %d MiB\n' "$mb"
  line ExtractEntry "$extract_s" "$mb" "$dd_s"
  line "dd bs=32000" "$dd_s" "$mb" "$dd_s"
  line cp "$cp_s" "$mb" "$dd_s"
  rm -f OUT.BIN DD.BIN CP.BIN ENTRY.BIN
done

# Peak memory must not grow with the entry: the copy holds at most one piece.
for mib in 10 "$largest"; do
  rm -f OUT.BIN
  rss=$(/usr/bin/time -f %M "$bench" ARCH.BIN $position $((mib * 1048576)) OUT.BIN 2>&1 >/dev/null)
  printf '  peak RSS, %4d MiB entry: %s KiB\n' "$mib" "$rss"
done
