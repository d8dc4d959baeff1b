#!/usr/bin/env bash
# Whole-process timings of the program on generated series, as a user runs it:
#   mox -s -i FILE -m 3 -t T -e E -o res.txt      (or -e -1 -r plot.txt for a distance plot)
# Each case runs the program on one thread (MOX_THREADS=1) and, up to N = 20000, the same
# program with the all-pairs scan only (mox_allpairs), in turn; it prints their medians, the
# median of the ratios of each pair of runs (the machine's speed may drift between pairs) and
# the peak resident memory of the program, and stops if the two wrote different files.  Then
# the program on every CPU (its default) against one thread, likewise, and its peak memory.
# MILLION=1 adds N = 10^6 (about two minutes a run on one core), on every CPU only.
set -eu
. "$(dirname "$0")/timing.sh"

printf '# m = 3, Euclidean norm, w = 1; medians of %s runs, wall clock\n' "$runs"
printf '%-7s %7s %5s %9s %11s %7s %8s\n' system N e mox_s allpairs_s ratio peak_MB
prepare() {  # data file and arguments of a case: system N t e
  data="$work/$1-$2.txt"
  [ -f "$data" ] || "$build/mox_gen" "$1" $(($2 + 2 * $3)) > "$data"
  if [ "$4" = -1 ]; then out=plot.txt; output=(-r "$work/plot.txt"); else out=res.txt; output=(-o "$work/res.txt"); fi
  args=(-s -i "$data" -m 3 -t "$3" -e "$4" "${output[@]}")
}

for run_case in "lorenz 20000 5 2.4" "noise 20000 1 0.254" "lorenz 20000 5 6.3" "noise 20000 1 0.437" \
                "lorenz 20000 5 0.9" "lorenz 200000 5 0.9" "lorenz 5000 5 -1"; do
  set -- $run_case
  prepare "$@"
  plain=$([ "$2" -le 20000 ] && echo yes || echo no)
  : > "$work/fast"; : > "$work/plain"; : > "$work/ratios"
  for _ in $(seq "$runs"); do
    rm -f "$work/$out"
    f=$(MOX_THREADS=1 seconds "$build/mox" "${args[@]}")
    echo "$f" >> "$work/fast"
    if [ "$plain" = yes ]; then
      mv "$work/$out" "$work/fast.$out"
      a=$(seconds "$build/bench/mox_allpairs" "${args[@]}")
      echo "$a" >> "$work/plain"
      awk -v a="$a" -v f="$f" 'BEGIN {print a / f}' >> "$work/ratios"
      cmp -s "$work/fast.$out" "$work/$out" || { echo "the programs wrote different $out for: $run_case" >&2; exit 1; }
    fi
  done
  fast=$(median < "$work/fast")
  if [ "$plain" = yes ]; then
    allpairs=$(median < "$work/plain")
    ratio=$(median < "$work/ratios" | awk '{printf "%.1f", $1}')
  else
    allpairs=-; ratio=-
  fi
  peak=$( { MOX_THREADS=1 /usr/bin/time -f '%M' "$build/mox" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
  printf '%-7s %7s %5s %9.3f %11s %7s %8d\n' "$1" "$2" "$4" "$fast" "$allpairs" "$ratio" $((peak / 1024))
done

cpus=$(nproc)
printf '\n# the same program on every CPU (%s) against one thread; medians of %s runs, wall clock\n' "$cpus" "$runs"
printf '%-7s %7s %5s %9s %9s %7s %8s\n' system N e one_s all_s speedup peak_MB
cases=("lorenz 50000 5 2.4" "noise 50000 1 0.254")
[ "${MILLION:-0}" = 1 ] && cases+=("lorenz 1000000 5 0.9")
for run_case in "${cases[@]}"; do
  set -- $run_case
  prepare "$@"
  if [ "$2" -gt 200000 ]; then  # one run, timed and measured at once
    read -r all peak <<< "$(seconds_and_peak "$build/mox" "${args[@]}")"
    printf '%-7s %7s %5s %9s %9.3f %7s %8d\n' "$1" "$2" "$4" - "$all" - $((peak / 1024))
    continue
  fi
  : > "$work/one"; : > "$work/all"; : > "$work/ratios"
  for _ in $(seq "$runs"); do
    rm -f "$work/$out"
    o=$(MOX_THREADS=1 seconds "$build/mox" "${args[@]}")
    mv "$work/$out" "$work/one.$out"
    echo "$o" >> "$work/one"
    a=$(seconds "$build/mox" "${args[@]}")
    echo "$a" >> "$work/all"
    awk -v a="$a" -v o="$o" 'BEGIN {print o / a}' >> "$work/ratios"
    cmp -s "$work/one.$out" "$work/$out" || { echo "one thread and every CPU wrote different $out for: $run_case" >&2; exit 1; }
  done
  one=$(median < "$work/one")
  all=$(median < "$work/all")
  speedup=$(median < "$work/ratios" | awk '{printf "%.2f", $1}')
  peak=$( { /usr/bin/time -f '%M' "$build/mox" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
  printf '%-7s %7s %5s %9.3f %9.3f %7s %8d\n' "$1" "$2" "$4" "$one" "$all" "$speedup" $((peak / 1024))
done
