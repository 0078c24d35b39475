#!/bin/sh
# Installs what is missing, builds and runs every test: once plainly, once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
scripts/build.sh build
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)
scripts/build.sh build-sanitize -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --output-on-failure --timeout 600)
