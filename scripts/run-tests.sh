#!/bin/sh
# Installs what is missing, builds and runs every test: once plainly, once
# under AddressSanitizer and UndefinedBehaviorSanitizer (in the Debug build
# type, which is quickest to build and so also shows that Debug builds);
# builds the project as a user's plain "cmake" would, in the Release build
# type; then runs every fuzz target for a minute (KX_FUZZ_SECONDS sets
# another time, 0 skips them).  Each step's time is shown as it ends.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

# Every test makes a home and data folder of its own: the suites run with a
# home folder that must still be empty when they end.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
run_tests() {
  (cd "$1" && shift && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    -u XDG_RUNTIME_DIR HOME="$home" "$@")
  if [ -n "$(ls -A "$home")" ]; then
    echo "The tests wrote into the home folder:" >&2
    find "$home" >&2
    exit 1
  fi
}

started="$(date +%s)"
step() {
  echo "== $1: done after $(($(date +%s) - started)) s"
}

scripts/build.sh build
step "build"
run_tests build ctest -j "$jobs" --output-on-failure --timeout 300
step "tests"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
step "sanitizer build"
run_tests build-sanitize env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --output-on-failure --timeout 600
step "sanitizer tests"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$jobs"
step "Release build"

fuzz_seconds="${KX_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh "$fuzz_seconds"
  step "fuzzing"
fi
