#!/usr/bin/env bash
# Whole-process timings of the picture of a plot (--png) on Lorenz x, m 3, t 5, e 0.9:
#   overview       N = PICTURE_N vectors (default 10^6), --png-size 2048, against the same run
#                  without the picture: the median of the ratios of each pair (target at most
#                  1.1) and each one's peak resident memory (target at most 300 MB)
#   cell by cell   N = 8192, one pixel per cell, against the same run without the picture: the
#                  median of the differences, the time of drawing and writing the picture after
#                  the scan (target under 0.3 s)
# Both on every CPU, the program's default; RUNS runs of each (default 5).
set -eu
. "$(dirname "$0")/timing.sh"

n=${PICTURE_N:-1000000}
"$build/mox_gen" lorenz $((n + 10)) > "$work/large.txt"
"$build/mox_gen" lorenz 8202 > "$work/small.txt"

: > "$work/plain"; : > "$work/drawn"; : > "$work/ratios"; : > "$work/plain_peak"; : > "$work/drawn_peak"
: > "$work/differences"
for _ in $(seq "$runs"); do
  read -r p pk <<< "$(seconds_and_peak "$build/mox" -s -i "$work/large.txt" -m 3 -t 5 -e 0.9 -o "$work/res.txt")"
  read -r d dk <<< "$(seconds_and_peak "$build/mox" -s -i "$work/large.txt" -m 3 -t 5 -e 0.9 -o "$work/res.txt" \
                        --png "$work/large.png" --png-size 2048)"
  echo "$p" >> "$work/plain"; echo "$d" >> "$work/drawn"
  echo "$pk" >> "$work/plain_peak"; echo "$dk" >> "$work/drawn_peak"
  awk -v d="$d" -v p="$p" 'BEGIN {print d / p}' >> "$work/ratios"
  small_plain=$(seconds "$build/mox" -s -i "$work/small.txt" -m 3 -t 5 -e 0.9 -o "$work/res.txt")
  small_drawn=$(seconds "$build/mox" -s -i "$work/small.txt" -m 3 -t 5 -e 0.9 -o "$work/res.txt" --png "$work/small.png")
  awk -v d="$small_drawn" -v p="$small_plain" 'BEGIN {print d - p}' >> "$work/differences"
done
printf '# --png, Lorenz x, m 3, t 5, e 0.9; medians of %s runs, wall clock\n' "$runs"
printf '%-30s %9s %9s %7s %9s %9s\n' case seconds plain_s ratio peak_MB plain_MB
printf '%-30s %9.3f %9.3f %7.3f %9d %9d\n' "N $n, --png-size 2048" "$(median < "$work/drawn")" \
  "$(median < "$work/plain")" "$(median < "$work/ratios")" $(($(sort -n "$work/drawn_peak" | tail -1) / 1024)) \
  $(($(sort -n "$work/plain_peak" | tail -1) / 1024))
printf '%-30s %9.3f %9s %7s %9s %9s\n' "N 8192, cell by cell: added" "$(median < "$work/differences")" - - - -
