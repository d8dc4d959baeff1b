#!/usr/bin/env bash
# Whole-process timings of the long options on generated series:
#   threshold by rate   mox -s -i FILE -m 3 -t 5 --rr 0.05 against a plain run at the e it
#                       finds (N = 20,000 Lorenz x): the median of the ratios of each pair
#   windows             mox -s -i FILE -m 3 -t 5 -e 2.4 --window 1000 --step 100 -o res.txt
#                       over 100,000 rows of Lorenz x (991 windows): the median time
set -eu
. "$(dirname "$0")/timing.sh"

"$build/mox_gen" lorenz 20010 > "$work/l20k.txt"
"$build/mox_gen" lorenz 100000 > "$work/l100k.txt"
"$build/mox" -s -i "$work/l20k.txt" -m 3 -t 5 --rr 0.05 -o "$work/rate.txt"
e=$(tail -n 1 "$work/rate.txt" | cut -f 22)

: > "$work/rate"; : > "$work/plain"; : > "$work/ratios"; : > "$work/windows"
for _ in $(seq "$runs"); do
  r=$(seconds "$build/mox" -s -i "$work/l20k.txt" -m 3 -t 5 --rr 0.05)
  p=$(seconds "$build/mox" -s -i "$work/l20k.txt" -m 3 -t 5 -e "$e")
  echo "$r" >> "$work/rate"; echo "$p" >> "$work/plain"
  awk -v r="$r" -v p="$p" 'BEGIN {print r / p}' >> "$work/ratios"
  rm -f "$work/res.txt"
  seconds "$build/mox" -s -i "$work/l100k.txt" -m 3 -t 5 -e 2.4 --window 1000 --step 100 -o "$work/res.txt" \
    >> "$work/windows"
done
printf '# long options, medians of %s runs, wall clock\n' "$runs"
printf '%-34s %8s %8s %7s\n' case seconds plain_s ratio
printf '%-34s %8.3f %8.3f %7.1f\n' "--rr 0.05, N 20000 (e $e)" "$(median < "$work/rate")" \
  "$(median < "$work/plain")" "$(median < "$work/ratios")"
printf '%-34s %8.3f %8s %7s\n' "--window 1000 --step 100, 100000" "$(median < "$work/windows")" - -
