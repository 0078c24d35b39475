#!/bin/sh
# Installs the Debian packages the build needs, when any is missing.
#   scripts/install-deps.sh [fuzz]   (fuzz: also clang and its sanitizer and
#                                     libFuzzer libraries)
set -e
PACKAGES="cmake ninja-build g++ pkg-config libsqlite3-dev libpugixml-dev libcurl4-openssl-dev \
libcpp-httplib-dev libssl-dev openssl curl libgtest-dev libgmock-dev libbenchmark-dev"
[ "$1" = "fuzz" ] && PACKAGES="$PACKAGES clang libclang-rt-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
