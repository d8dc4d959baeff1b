#!/bin/sh
# Draws the histograms of diagonal and vertical line lengths of one analysis with gnuplot.
#
#   usage: plot_histograms.sh DATA PICTURE.png [MOX OPTIONS...]
#   e.g.   examples/plot_histograms.sh examples/lorenz.txt histograms.png -m 3 -t 5 -e 2.4
#
# Runs mox with the options given, writing its histogram files (-p and -q) to a temporary
# folder, and plots both counts against the line length on logarithmic axes, side by side,
# into a PNG of 900 x 400 pixels.  Lengths that never occur are left out.  Needs gnuplot
# (Debian package gnuplot-nox).  Leave -p, -q, -c and -s to the script.  Set MOX to use
# another program, e.g. MOX=mox_x86_64i.
set -u
[ $# -ge 2 ] || { echo "usage: $0 DATA PICTURE.png [MOX OPTIONS...]" >&2; exit 2; }
data=$1
picture=$2
shift 2
mox=${MOX:-mox}

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

"$mox" -s -i "$data" "$@" -p "$work/diagonal.txt" -q "$work/vertical.txt" || exit 1

gnuplot <<GNUPLOT || exit 1
set terminal png size 900,400
set output '$picture'
set multiplot layout 1,2 title 'Line lengths of $(basename "$data")'
set logscale xy
set xlabel 'length'
set ylabel 'number of lines'
set key off
set style data points
set title 'diagonal lines'
plot '$work/diagonal.txt' using 1:(\$2 > 0 ? \$2 : 1/0) pointtype 7 pointsize 0.5
set title 'vertical lines'
plot '$work/vertical.txt' using 1:(\$2 > 0 ? \$2 : 1/0) pointtype 7 pointsize 0.5
unset multiplot
GNUPLOT
