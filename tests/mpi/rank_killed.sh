#!/usr/bin/env bash
# A rank killed during its part of the columns: the job must end with a non-zero status,
# write no output file, and leave a results file it would have added to as it was, on 2 and
# 3 ranks.  Rank 1 kills itself two seconds after it starts, long before its part is done.
#
#   usage: rank_killed.sh MOX_MPI MOX_GEN
# Exit status 0 when it does, 1 otherwise, 77 when mpirun is missing.
. "$(dirname "$0")/failing_rank.sh"
# Minutes of scanning on one core: no machine gets through its share in two seconds.
"$gen" noise 300000 > a.txt && [ -s a.txt ] || { echo "no data"; exit 1; }
cat > killed.sh <<'SCRIPT'
#!/bin/sh
if [ "$OMPI_COMM_WORLD_RANK" = 1 ]; then (sleep 2; kill -9 $$) & fi
exec "$@"
SCRIPT
chmod +x killed.sh

failures=0
for ranks in 2 3; do
  rm -f h.txt
  printf 'an earlier result\n' > r.txt
  timeout 120 mpirun --allow-run-as-root --oversubscribe -n "$ranks" ./killed.sh "$mpi" -s -i a.txt -m 3 -e 0.254 \
    -o r.txt -q h.txt > stdout 2> stderr
  status=$?
  # The job ends for the kill (mpirun names the signal), not for an error of the run itself.
  if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || ! grep -q 'signal 9' stderr || grep -q '^ERROR: ' stderr ||
     [ -e h.txt ] || [ "$(cat r.txt)" != "an earlier result" ]; then
    echo "on $ranks ranks: status $status, histogram file: $(ls h.txt 2>/dev/null), results: $(cat r.txt)"
    cat stderr
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "a killed rank ends the job with a failure and no output" && exit 0
exit 1
