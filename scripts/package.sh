#!/usr/bin/env bash
# Builds the Debian package build/voren8_<version>_amd64.deb (set-up and
# build first, as scripts/setup.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd "${BUILD_DIR:-build}"
cpack -G DEB
ls -1 "$PWD"/voren8_*_amd64.deb
