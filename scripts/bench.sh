#!/bin/sh
# Builds the benchmarks in the Release build type, runs every one, one after
# another, and prints a table of each comparison: its goal, the minimum and
# median of its per-round ratio, and the other figures it measures.
#   scripts/bench.sh [FOLDER]
# FOLDER is the build folder (build-bench by default); KX_JOBS sets the
# build's jobs (6 by default).  Each benchmark's whole output is kept in
# FOLDER/bench-output/.  Not part of CI: a run takes a few minutes and wants
# a quiet machine.
set -e
cd "$(dirname "$0")/.."
folder="${1:-build-bench}"
jobs="${KX_JOBS:-6}"
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_WARNINGS_AS_ERRORS=ON -DKX_BUILD_TESTS=OFF \
  -DKX_BUILD_BENCH=ON >/dev/null
cmake --build "$folder" -j "$jobs"

out="$folder/bench-output"
mkdir -p "$out"
: >"$out/summary.txt"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
failed=0
# Each line: a program in bench/ and its arguments.
while read -r program arguments; do
  log="$out/$program$(echo "$arguments" | tr -c 'a-z0-9\n' '-').txt"
  echo "== $program $arguments" >&2
  # shellcheck disable=SC2086 # the arguments are words
  if ! "$folder/bin/$program" $arguments >"$log" 2>&1; then
    echo "$program $arguments failed: see $log" >&2
    failed=1
  fi
  grep '^summary|' "$log" >>"$out/summary.txt" || true
done <<EOF
localstorage_store
onlinesync
doccenter_list
upload_document
upload_document --base64
reconcile
migration_download
parser_queryresults
transport_query
transport_download
EOF

echo
echo "Release build; $(nproc) processors, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after."
echo "Ratios are the module's time over the baseline's (goal: at most) or the module's throughput over the"
echo "baseline's (goal: at least), per alternating round."
echo
echo "| benchmark | goal | min | median | verdict | other figures |"
echo "| --- | --- | --- | --- | --- | --- |"
sed 's/^summary//' "$out/summary.txt"
exit "$failed"
