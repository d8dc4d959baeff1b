#!/usr/bin/env bash
# The MPI program's overhead on one plain analysis, as a user runs it:
#   mox_mpi -s -i FILE -m 3 -t 5 -e 0.9 -o r.txt    on N rows of Lorenz x (RR about 0.9 %)
# run as `mpirun -n 2` with one thread per rank against `mpirun -n 1` with two threads (the
# same two cores shared out by MPI instead of by threads), and mox itself with two threads.
# Prints the medians of RUNS runs (default 3), the median of the ratios of each set of runs
# (the machine's speed may drift between sets), and the peak resident memory and CPU time of
# each rank (of the last run: the CPU times tell how evenly the columns were shared);
# stops if the runs wrote different results.  N defaults to 10^6 (about a minute a run on two
# cores); N=200000 tries it quickly.
#   usage: bench/mpi.sh BUILD
set -eu
. "$(dirname "$0")/timing.sh"
runs=${RUNS:-3}
n=${N:-1000000}
command -v mpirun >/dev/null || { echo "mpirun is missing: no MPI benchmark"; exit 0; }
[ -x "$build/mox_mpi" ] || { echo "$build/mox_mpi is not built: no MPI benchmark"; exit 0; }

data="$work/lorenz-$n.txt"
"$build/mox_gen" lorenz $((n + 10)) > "$data"
args=(-s -i "$data" -m 3 -t 5 -e 0.9 -o "$work/r.txt")
# Open MPI binds a rank to one core by default where it starts few of them: unbound, the two
# threads of one rank get the two cores.
mpi=(mpirun --allow-run-as-root --oversubscribe --bind-to none)

# One timed run: its seconds on stdout, each rank's peak memory in kB and CPU seconds into
# $work/peak.RANK.
timed() {  # threads, ranks (0: mox itself)
  local threads=$1 ranks=$2
  rm -f "$work/r.txt" "$work"/peak.*
  if [ "$ranks" = 0 ]; then
    MOX_THREADS=$threads seconds /usr/bin/time -f "%M %U" -o "$work/peak.0" "$build/mox" "${args[@]}"
  else
    MOX_THREADS=$threads seconds "${mpi[@]}" -x MOX_THREADS -n "$ranks" \
      sh -c '/usr/bin/time -f "%M %U" -o "$0/peak.$OMPI_COMM_WORLD_RANK" "$@"' "$work" "$build/mox_mpi" "${args[@]}"
  fi
}
peaks() {  # MB/MB/... CPU_s/CPU_s/...
  for f in "$work"/peak.*; do tail -n 1 "$f"; done | awk '{m = m s int($1 / 1024); c = c s $2; s = "/"} END {print m, c}'
}

: > "$work/one"; : > "$work/two"; : > "$work/mox"; : > "$work/ratios"
for _ in $(seq "$runs"); do
  a=$(timed 2 1); echo "$a" >> "$work/one"; mv "$work/r.txt" "$work/one.r.txt"; peakOne=$(peaks)
  b=$(timed 1 2); echo "$b" >> "$work/two"; peakTwo=$(peaks)
  cmp -s "$work/one.r.txt" "$work/r.txt" || { echo "1 rank and 2 ranks wrote different results" >&2; exit 1; }
  m=$(timed 2 0); echo "$m" >> "$work/mox"; peakMox=$(peaks)
  cmp -s "$work/one.r.txt" "$work/r.txt" || { echo "mox and mox_mpi wrote different results" >&2; exit 1; }
  awk -v a="$a" -v b="$b" 'BEGIN {print b / a}' >> "$work/ratios"
done
printf '# one analysis, N = %s Lorenz x, m 3, t 5, e 0.9; medians of %s runs, wall clock\n' "$n" "$runs"
printf '%-36s %9s %14s %14s\n' run seconds peak_MB/rank CPU_s/rank
printf '%-36s %9.3f %14s %14s\n' "mox, 2 threads" "$(median < "$work/mox")" $peakMox
printf '%-36s %9.3f %14s %14s\n' "mpirun -n 1 mox_mpi, 2 threads" "$(median < "$work/one")" $peakOne
printf '%-36s %9.3f %14s %14s\n' "mpirun -n 2 mox_mpi, 1 thread each" "$(median < "$work/two")" $peakTwo
printf '2 ranks x 1 thread against 1 rank x 2 threads: %.2f\n' "$(median < "$work/ratios")"
