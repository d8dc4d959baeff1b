#!/usr/bin/env bash
# A rank that runs out of memory in its work: rank 1 is started with a memory limit (ulimit -v)
# too small for its part of a distance plot's points, for a window of two million rows, or for
# its part of a counting scan of a threshold search on two million rows; the others without.
# Rank 0 must write one "ERROR: not enough memory" line, no output file, and the job must end
# with a non-zero status, on 2 and 3 ranks.
#
#   usage: rank_out_of_memory.sh MOX_MPI MOX_GEN
# Exit status 0 when it does, 1 otherwise, 77 when mpirun is missing or a rank cannot start
# within the limit.
. "$(dirname "$0")/failing_rank.sh"
"$gen" lorenz 4000 1 > a.txt
# 100 MB of address space: enough to start a rank, not for its share of the 16 million points
# (192 MB of them in all). One malloc arena: each further arena reserves 64 MB of address space,
# and whether a thread of the MPI library gets one depends on timing, so without it a rank
# would now and then fail inside MPI_Init.
cat > limited.sh <<'SCRIPT'
#!/bin/sh
if [ "$OMPI_COMM_WORLD_RANK" = 1 ]; then ulimit -v 100000 || exit 1; export MALLOC_ARENA_MAX=1; fi
exec "$@"
SCRIPT
chmod +x limited.sh

# The limit must leave room to start a rank and scan a small plot, or the test proves nothing.
"$gen" lorenz 300 1 > small.txt
if ! mpirun --allow-run-as-root --oversubscribe -n 2 ./limited.sh "$mpi" -i small.txt -m 2 -e -1 -o small.out \
    > /dev/null 2>&1; then
  echo "a rank cannot even start within the limit here: not tested"
  exit 77
fi

"$gen" noise 2000000 1 > long.txt
failures=0
while IFS='|' read -r name args; do
  for ranks in 2 3; do
    rm -f plot.txt r.txt
    # shellcheck disable=SC2086
    mpirun --allow-run-as-root --oversubscribe -n "$ranks" ./limited.sh "$mpi" $args -o r.txt < /dev/null > stdout 2> stderr
    status=$?
    errors=$(grep -o 'ERROR: [^-]*' stderr)
    if [ "$status" -eq 0 ] || [ "$errors" != "ERROR: not enough memory" ] || [ -e plot.txt ] || [ -e r.txt ]; then
      echo "$name on $ranks ranks: status $status, errors '$errors', files: $(ls plot.txt r.txt 2>/dev/null)"
      failures=$((failures + 1))
    fi
  done
done <<'CASES'
the columns of a distance plot|-i a.txt -m 2 -e -1 -r plot.txt
a window|-i long.txt --window 2000000 -e 0.001
a threshold search|-i long.txt --rr 0.000001
CASES
[ $failures -eq 0 ] && echo "a rank out of memory ends the run with one ERROR line and no output" && exit 0
exit 1
