#!/bin/sh
# Builds the project into a build folder: scripts/build.sh [FOLDER [CMAKE OPTIONS...]]
set -e
cd "$(dirname "$0")/.."
folder="${1:-build}"
[ $# -gt 0 ] && shift
# Our own builds treat warnings as errors.
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$folder" -j "$(nproc)"
