# Shared by the whole-process benchmarks (sourced): the build folder from the first argument,
# RUNS runs per case, a work folder removed at the end, and three helpers.
build=${1:-build}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

seconds() {  # the wall-clock seconds of one run of the command
  local TIMEFORMAT=%R
  sync  # the files of earlier runs reach the disk before the clock starts, not during the run
  { time "$@" >/dev/null 2>&1; } 2>&1
}

seconds_and_peak() {  # "seconds peak_kB" of one run of the command: wall clock, peak resident memory
  sync
  /usr/bin/time -o "$work/usr-bin-time" -f '%e %M' "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  tail -n 1 "$work/usr-bin-time"
}
