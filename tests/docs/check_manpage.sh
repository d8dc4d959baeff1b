#!/bin/sh
# Checks the manual page: groff and man render it without a single warning, it has an entry
# for every option of the help text and every column of the results file, and the README's
# table of measures names every column too.
#
#   usage: check_manpage.sh SOURCE_DIR MOX_BINARY
# Exit status 0 when all holds, 1 otherwise, 77 when groff or man is missing.
set -u
source=$1
mox=$2
page=$source/doc/mox.1
for tool in groff man; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh as root"; exit 77; }
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

groff -man -ww -z "$page" 2> "$work/groff"
[ -s "$work/groff" ] && fail "groff -man -ww warns:" && cat "$work/groff"
MANPAGER=cat MANWIDTH=80 man --warnings=w -l "$page" > "$work/page" 2> "$work/man"
[ -s "$work/man" ] && fail "man -l warns:" && cat "$work/man"
grep -q '^ *-J  *Compute' "$work/page" || fail "man -l did not render the options"

# Every option letter of the help text has its entry: .B, .BI or .BR with the letter first.
"$mox" -h 2> "$work/help"
letters=$(sed -n 's/^    -\(.\).*/\1/p' "$work/help")
[ -n "$letters" ] || fail "no options in the help text of $mox"
for letter in $letters; do
    grep -Eq "^\.(B|BI|BR) \\\\-[$letter]( |$)" "$page" || fail "no entry for the option -$letter"
done

# Every column of the results file is described in the page and in the README's table.
"$mox" -s -i "$source/examples/lorenz.txt" -o "$work/results" || fail "$mox failed"
labels=$(head -n 1 "$work/results" | tr '\t' ' ')
[ "$(echo "$labels" | wc -w)" -eq 19 ] || fail "the results file has not 19 columns: $labels"
for label in $labels; do
    grep -Fqx ".B $label" "$page" || fail "the manual page does not describe the column $label"
    grep -Fq "| \`$label\` |" "$source/README.md" || fail "the README's table lacks the column $label"
done

if [ $failures -eq 0 ]; then
    echo "manual page: no warnings, all $(echo "$letters" | wc -w) options and 19 columns described"
    exit 0
fi
exit 1
