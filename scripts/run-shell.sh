#!/bin/sh
# Installs what is missing, builds, and starts the host shell on a demo
# company file (made on first use in the host's data folder).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
exec build/bin/kxhost --demo "$@"
