#!/usr/bin/env bash
# Whole-process timings of the program on generated series, as a user runs it:
#   mox -s -i FILE -m 3 -t T -e E -o res.txt
# Prints the median of several runs and the peak resident memory of one run.
set -eu
build=${1:-build}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

time_run() {  # prints the wall-clock seconds of one run
  local TIMEFORMAT=%R
  { time "$@" >/dev/null 2>&1; } 2>&1
}

printf '%-7s %8s %7s %9s %8s\n' system N e median_s peak_MB
for run_case in "lorenz 20000 5 2.4" "noise 20000 1 0.254" "lorenz 20000 5 6.3" "lorenz 200000 5 0.9" "lorenz 20000 5 0.9"; do
  set -- $run_case
  data="$work/$1-$2.txt"
  [ -f "$data" ] || "$build/mox_gen" "$1" $(($2 + 2 * $3)) > "$data"
  for _ in $(seq "$runs"); do
    rm -f "$work/res.txt"
    time_run "$build/mox" -s -i "$data" -m 3 -t "$3" -e "$4" -o "$work/res.txt"
  done | median > "$work/median"
  peak=$( { /usr/bin/time -f '%M' "$build/mox" -s -i "$data" -m 3 -t "$3" -e "$4" -o "$work/res.txt" >/dev/null; } 2>&1 | tail -1)
  printf '%-7s %8s %7s %9.3f %8d\n' "$1" "$2" "$4" "$(cat "$work/median")" $((peak / 1024))
done
