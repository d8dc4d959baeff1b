#!/usr/bin/env bash
# The recurrence-plot community's public speed test, run with mox on this machine:
#   bench/speedtest.sh BUILD_DIR
# The series is the x component of the Roessler system as the test makes it (bench/roessler.py,
# which needs python3-scipy: installed here when missing and run as root); for each published
# length N up to SPEEDTEST_MAX (default 946303, the whole list) it times the whole run
#   mox -s -i FILE -m 3 -t 6 -e 1.2 -w 0 -o res.txt      (-w 0: the line of identity counts)
# on every CPU: the median of SPEEDTEST_RUNS runs (default 3), one run above SPEEDTEST_ONCE
# (default 600000), wall clock and peak resident memory.  Each row shows beside it the
# published times of the other tools at that N (bench/speedtest/published_times.csv).  Then
# the values check (bench/speedtest_values.py): RR, DET, L, L_entr, LAM and TT against the
# published values (bench/speedtest/published_values.csv), to every printed digit up to
# N = 8934 (the series follows the published one closely for about the first 10,000
# samples), as relative differences beyond; it fails only on a fault of mox.
set -eu
. "$(dirname "$0")/timing.sh"
here=$(dirname "$0")
max=${SPEEDTEST_MAX:-946303}
runs=${SPEEDTEST_RUNS:-3}
once=${SPEEDTEST_ONCE:-600000}
exact_max=8934
times="$here/speedtest/published_times.csv"

python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import numpy, scipy' 2>/dev/null; then python=$candidate; break; fi
done
if [ -z "$python" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the speed test needs python3-scipy (run as root, or install it with apt-get): skipped" >&2
    exit 0
  fi
  echo "installing python3-scipy for the speed test's series" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends python3-scipy >/dev/null
  python=/usr/bin/python3
fi

lengths=$(awk -F, -v max="$max" '!/^#/ && $1 ~ /^[0-9]+$/ && $1 + 0 <= max + 0 {print $1}' "$times")
[ -n "$lengths" ] || { echo "no published length up to SPEEDTEST_MAX=$max" >&2; exit 1; }
"$python" "$here/roessler.py" "$(echo "$lengths" | tail -n 1)" > "$work/roessler.txt"

cpus=$(nproc)
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
printf '\n# the public speed test: Roessler x, m 3, delay 6, Euclidean, e 1.2, l_min 2, line of identity counted\n'
printf '# mox: this machine, %s CPUs (%s), whole runs, median of %s (one run above N = %s), wall clock\n' \
  "$cpus" "${model:-unknown}" "$runs" "$once"
printf '# the others as published (seconds, mean of 10): one AMD EPYC 9554 (64 cores, 128 threads), H100 GPU\n'
printf '# (-: the tool did not reach that N)\n'
printf '%7s %7s %7s | %10s %10s %10s %10s %10s %10s %10s %10s\n' N mox_s mox_MB \
  AccRQA_128 AccRQA_GPU DSjl_1thr DSjl_thr OpenMP_C++ PyRQA_GPU pyunicorn Python
cases=()
for n in $lengths; do
  head -n "$n" "$work/roessler.txt" > "$work/x.txt"
  count=$([ "$n" -gt "$once" ] && echo 1 || echo "$runs")
  : > "$work/secs"; peak=0
  for _ in $(seq "$count"); do
    rm -f "$work/res.txt"
    read -r s kb <<< "$(seconds_and_peak "$build/mox" -s -i "$work/x.txt" -m 3 -t 6 -e 1.2 -w 0 -o "$work/res.txt")"
    echo "$s" >> "$work/secs"
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  mv "$work/res.txt" "$work/res-$n.txt"
  case_=$n:$work/res-$n.txt
  if [ "$n" -le "$exact_max" ]; then  # the line histogram for the exact check, untimed
    "$build/mox" -s -i "$work/x.txt" -m 3 -t 6 -e 1.2 -w 0 -o "$work/hist-res.txt" -p "$work/hist-$n.txt"
    case_=$case_:$work/hist-$n.txt
  fi
  cases+=("$case_")
  awk -F, -v n="$n" -v s="$(median < "$work/secs")" -v mb=$((peak / 1024)) '
    function cell(v) { return v == "" ? "-" : sprintf("%.3g", v) }
    !/^#/ && $1 == n {
      printf "%7d %7.2f %7d |", n, s, mb
      for (i = 2; i <= 9; i++) printf " %10s", cell($i)
      printf "\n"
    }' "$times"
done

"$python" "$here/speedtest_values.py" "$here/speedtest/published_values.csv" "$exact_max" "${cases[@]}"
