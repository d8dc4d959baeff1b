#!/bin/sh
# mox's RQA values on the speed test's series equal the published ones to every printed digit
# at the eleven published lengths up to N = 1125, as bench/speedtest_values.py checks them in
# `make bench`; and that check fails on a value that is off while the plot is the same.
# tests/data/roessler_x_1125.txt is the first 1125 lines of `bench/roessler.py` (made with
# scipy 1.10.1, numpy 1.24.2), so this test needs neither.
#   check_values.sh SOURCE_DIR MOX PYTHON3
set -eu
source=$1 mox=$2 python=$3
command -v "$python" >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=
for n in 200 238 283 336 399 474 564 670 796 946 1125; do
  head -n "$n" "$source/tests/data/roessler_x_1125.txt" > "$work/x.txt"
  "$mox" -s -i "$work/x.txt" -m 3 -t 6 -e 1.2 -w 0 -o "$work/res-$n.txt" -p "$work/hist-$n.txt"
  cases="$cases $n:$work/res-$n.txt:$work/hist-$n.txt"
done
check() {
  # shellcheck disable=SC2086
  "$python" "$source/bench/speedtest_values.py" "$source/bench/speedtest/published_values.csv" 1125 $cases \
    > "$work/out" 2>&1
}
# here the plots must have the published numbers of points too: no mismatch at all
if ! check || grep -q MISMATCH "$work/out"; then
  cat "$work/out"; echo "mox's values differ from the published ones" >&2; exit 1
fi

# TT off in its 4th digit at N = 946, where the plot has the published number of points
awk -F '\t' 'BEGIN { OFS = FS } NR == 2 { $11 += 0.001 } { print }' "$work/res-946.txt" > "$work/t"
mv "$work/t" "$work/res-946.txt"
if check; then
  cat "$work/out"; echo "the check missed a wrong TT" >&2; exit 1
fi
grep -q "MISMATCH at N = 946: TT .*a fault" "$work/out" || { cat "$work/out"; exit 1; }
