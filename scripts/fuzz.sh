#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all of them at once, each for a
# bounded time, from the seed corpora in fuzz/corpus.  Fails on any crash,
# leak, undefined behaviour or input that takes too long; the input that
# failed is kept in FOLDER/fuzz-artifacts.  Prints the executions each
# target ran.
#   scripts/fuzz.sh [SECONDS [FOLDER]]     (default: 60 seconds, build-fuzz)
set -e
cd "$(dirname "$0")/.."
seconds="${1:-${KX_FUZZ_SECONDS:-60}}"
folder="${2:-build-fuzz}"
targets="replies dom_load request_builder testserver_requests scanlist migration_status"

scripts/install-deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_BUILD_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
built=""
for t in $targets; do built="$built fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$folder" -j "$(nproc)" --target $built

mkdir -p "$folder/fuzz-artifacts" "$folder/fuzz-logs"
# The targets' own run folders: emptied before and after the runs.
runs="$(cd "$folder" && pwd)/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"
export KX_FUZZ_RUN_DIR="$runs"
pids=""
for t in $targets; do
  work="$folder/fuzz-corpus/$t"
  mkdir -p "$work"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$folder/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$folder/fuzz-artifacts/$t-" "$work" "fuzz/corpus/$t" \
    >"$folder/fuzz-logs/$t.log" 2>&1 &
  pids="$pids $!"
done

failed=0
set -- $targets
for pid in $pids; do
  t="$1"
  shift
  if wait "$pid"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$folder/fuzz-logs/$t.log" | tail -n 1)"
    echo "fuzz_$t: ${runs:-?} executions in $seconds s, no fault"
  else
    failed=1
    echo "fuzz_$t: FAILED (log: $folder/fuzz-logs/$t.log)"
    tail -n 40 "$folder/fuzz-logs/$t.log"
  fi
done
rm -rf "$runs"
exit "$failed"
