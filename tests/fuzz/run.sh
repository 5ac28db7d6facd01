#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, in parallel; fails on any crash, leak, hang or
# out-of-memory. Usage: tests/fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/fuzz}
seconds=${2:-60}
targets=(fuzz_integer_text fuzz_secret_file fuzz_differential)

mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"
pids=()
for t in "${targets[@]}"; do
  # New inputs go to the build's own corpus; the seeds in the tree are only read.
  mkdir -p "$build/fuzz-corpus/$t"
  # GMP has no frame pointers: the fast unwinder records a new bogus stack for nearly every
  # allocation it makes, and the stack depot grows without end; the differential target, all
  # GMP, keeps no allocation stacks (replay a crash without this to get them).
  options=${ASAN_OPTIONS:-}
  [ "$t" = fuzz_differential ] && options=${options:+$options:}malloc_context_size=0
  ASAN_OPTIONS=$options "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" \
    "$build/fuzz-corpus/$t" "tests/fuzz/corpus/$t" >"$build/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
passed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=0; else status=$?; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $t: ok, ${runs:-?} executions in ${seconds} s"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FAILED (status $status); log $build/fuzz-logs/$t.log, artifacts $build/fuzz-artifacts/"
    tail -n 40 "$build/fuzz-logs/$t.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
