#!/bin/sh
# RQA measures of one data file for a series of thresholds, gathered in one table.
#
#   usage: sweep.sh DATA TABLE E1 [E2 ...] [-- MOX OPTIONS...]
#   e.g.   examples/sweep.sh examples/lorenz.txt sweep.txt 1 2 3 4 -- -m 3 -t 5 -w 20
#          examples/sweep.sh data.txt sweep.txt $(seq 0.5 0.5 5)
#
# Runs mox once per threshold.  TABLE gets the results file's header with a first column
# "#e" put before it, then one line per threshold: the threshold as given, a tab, and the 19
# values of the results file.  Leave -e, -o, -d and -s to the script.  Set MOX to use another
# program, e.g. MOX=mox_x86_64i.
set -u
[ $# -ge 3 ] || { echo "usage: $0 DATA TABLE E1 [E2 ...] [-- MOX OPTIONS...]" >&2; exit 2; }
data=$1
table=$2
shift 2
mox=${MOX:-mox}

# Split the arguments at "--": thresholds before it, options for mox after it.
thresholds=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    thresholds="$thresholds $1"
    shift
done
[ $# -gt 0 ] && shift

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

: > "$work/lines"
header=
for e in $thresholds; do
    rm -f "$work/one"
    "$mox" -s -i "$data" "$@" -e "$e" -o "$work/one" || exit 1
    [ -n "$header" ] || header=$(head -n 1 "$work/one")
    printf '%s\t%s\n' "$e" "$(sed -n 2p "$work/one")" >> "$work/lines"
done
{ printf '#e\t%s\n' "${header#\#}"; cat "$work/lines"; } > "$table"
