#!/bin/sh
# RQA measures of every data file in a folder, gathered in one table.
#
#   usage: batch.sh FOLDER TABLE [MOX OPTIONS...]
#   e.g.   examples/batch.sh series rqa.txt -m 3 -t 5 -e 2.4 -w 20
#
# Runs mox once for each FOLDER/*.txt, in the order of the names, with the options given.
# TABLE gets the results file's header with a first column "#file" put before it, then one
# line per data file: its name, a tab, and the 19 values of the results file.  Leave -o, -d
# and -s to the script.  A file that mox cannot analyse is named on standard error and left
# out; the script then ends with exit status 1.  Set MOX to use another program, e.g.
# MOX=mox_x86_64i.
set -u
[ $# -ge 2 ] || { echo "usage: $0 FOLDER TABLE [MOX OPTIONS...]" >&2; exit 2; }
folder=$1
table=$2
shift 2
mox=${MOX:-mox}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

status=0
header=
: > "$work/lines"
for data in "$folder"/*.txt; do
    [ -f "$data" ] || continue
    # A fresh results file per run: its first line is the header, its second the values.
    rm -f "$work/one"
    if ! "$mox" -s -i "$data" "$@" -o "$work/one"; then
        echo "$0: mox failed on $data" >&2
        status=1
        continue
    fi
    [ -n "$header" ] || header=$(head -n 1 "$work/one")
    printf '%s\t%s\n' "$(basename "$data")" "$(sed -n 2p "$work/one")" >> "$work/lines"
done

if [ -z "$header" ]; then
    echo "$0: no data file analysed in $folder" >&2
    exit 1
fi
{ printf '#file\t%s\n' "${header#\#}"; cat "$work/lines"; } > "$table" || exit 1
exit $status
