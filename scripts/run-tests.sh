#!/bin/sh
# Installs what is missing, builds and runs every test: once plainly, once
# under AddressSanitizer and UndefinedBehaviorSanitizer; then runs every fuzz
# target for a minute (KX_FUZZ_SECONDS sets another time, 0 skips them).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
scripts/build.sh build
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)
scripts/build.sh build-sanitize -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --output-on-failure --timeout 600)
fuzz_seconds="${KX_FUZZ_SECONDS:-60}"
[ "$fuzz_seconds" -gt 0 ] && scripts/fuzz.sh "$fuzz_seconds"
exit 0
