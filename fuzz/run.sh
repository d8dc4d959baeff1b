#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: fuzz/run.sh BUILD_DIR SECONDS
# Each target starts from its committed seeds (fuzz/corpus/<body>/) and keeps what it
# learns in BUILD_DIR/corpus/<target>/; an input that fails is kept in
# BUILD_DIR/artifacts/<target>/ and belongs, once the fault is mended, in
# fuzz/regressions/<body>/, where the test suite replays it.  Whole runs are fuzzed in both
# flavours, from the same seeds.
set -u
build=${1:?build directory}
seconds=${2:-60}
cd "$(dirname "$0")/.."
status=0
summary=""
for target in datafile options run run_x86_64i; do
  body=${target%_x86_64i}
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz-$target.log"
  seeds=("fuzz/corpus/$body")
  [ -d "fuzz/regressions/$body" ] && seeds+=("fuzz/regressions/$body")
  marker="$build/fuzz-$target.started"
  touch "$marker"
  echo "fuzzing $target for $seconds s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=700 -len_control=0 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1
  result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$artifacts" -type f -newer "$marker" | wc -l)
  line="$target: ${runs:-?} executions, $found failing inputs in $artifacts (log $log)"
  summary+="$line"$'\n'
  if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m 5 -E 'ERROR|property failed|SUMMARY' "$log"
  fi
done
printf '%s' "$summary"
exit $status
