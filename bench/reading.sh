#!/usr/bin/env bash
# The reading of a large data file: 10^7 values, one a line as "%.9g" writes them (114 MB),
# read by `mox -i FILE -m 3 -t 5000000 -e 1`, which stops right after reading (the series is
# too short for that delay).  Prints the median wall time, processor time (user and system,
# which a busy machine inflates less) and peak resident memory of RUNS runs (at least 3), beside the same for the program as it was at commit 88a31ae (the
# string-by-string reader), built once into BUILD/baseline, and the median of the ratios of
# each pair of runs.  Without git or that commit, only this program is timed.
set -eu
. "$(dirname "$0")/timing.sh"
[ "$runs" -lt 3 ] && runs=3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
baseline_commit=88a31ae
baseline="$build/baseline"

if [ ! -x "$baseline/build/mox" ] && command -v git >/dev/null &&
   git -C "$source_dir" cat-file -e "$baseline_commit^{commit}" 2>/dev/null; then
  echo "building mox of $baseline_commit once, into $baseline" >&2
  rm -rf "$baseline"
  mkdir -p "$baseline"
  git -C "$source_dir" archive --prefix=source/ "$baseline_commit" | tar -x -C "$baseline"
  cmake -S "$baseline/source" -B "$baseline/build" -DCMAKE_BUILD_TYPE=Release -DMOX_TESTS=OFF >/dev/null
  cmake --build "$baseline/build" -j "${JOBS:-2}" --target mox >/dev/null
fi

data="$work/values.txt"
awk 'BEGIN { srand(1); for (i = 0; i < 10000000; i++) printf "%.9g\n", rand() * 40 - 20 }' > "$data"
args=(-i "$data" -m 3 -t 5000000 -e 1)
expected="ERROR: data too short for embedding dimension and delay"

run() {  # one run of a program: "seconds peak_KB cpu_seconds"; stops the benchmark if it read otherwise
  local out
  out=$( { sync; /usr/bin/time -f '%e %M %U %S' "$1" "${args[@]}" 2>&1 >/dev/null; } 2>&1 ) || true  # it ends with status 1
  [ "$(printf '%s\n' "$out" | head -n 1)" = "$expected" ] || { echo "unexpected output of $1: $out" >&2; exit 1; }
  printf '%s\n' "$out" | tail -n 1 | awk '{print $1, $2, $3 + $4}'
}

: > "$work/new"; : > "$work/old"; : > "$work/ratios"; : > "$work/newpeak"; : > "$work/oldpeak"
: > "$work/newcpu"; : > "$work/oldcpu"
for _ in $(seq "$runs"); do
  read -r s peak cpu < <(run "$build/mox")
  echo "$s" >> "$work/new"; echo "$peak" >> "$work/newpeak"; echo "$cpu" >> "$work/newcpu"
  if [ -x "$baseline/build/mox" ]; then
    read -r b bpeak bcpu < <(run "$baseline/build/mox")
    echo "$b" >> "$work/old"; echo "$bpeak" >> "$work/oldpeak"; echo "$bcpu" >> "$work/oldcpu"
    awk -v b="$b" -v s="$s" 'BEGIN {print b / s}' >> "$work/ratios"
  fi
done

printf '# reading 10^7 values ("%%.9g", %s MB): medians of %s runs, wall clock\n' \
  "$(($(stat -c %s "$data") / 1000000))" "$runs"
printf '%-10s %9s %9s %8s\n' program seconds cpu_s peak_MB
printf '%-10s %9.3f %9.3f %8d\n' mox "$(median < "$work/new")" "$(median < "$work/newcpu")" \
  $(($(median < "$work/newpeak") / 1024))
if [ -s "$work/old" ]; then
  printf '%-10s %9.3f %9.3f %8d\n' "$baseline_commit" "$(median < "$work/old")" "$(median < "$work/oldcpu")" \
    $(($(median < "$work/oldpeak") / 1024))
  printf 'ratio %.1f\n' "$(median < "$work/ratios")"
fi
